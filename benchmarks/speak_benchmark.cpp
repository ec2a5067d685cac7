// How much the preparation of one utterance costs: speak of a full 255-character
// line against a full 250-word dictionary, one dictionary_lookup, and a plain
// copy of the line as the yardstick. Figures are printed as ratios to the copy.
//
// The machine is powered on without a speech driver, so every driver call
// returns at once and only the system's own work is measured; nothing then
// touches the simulated PC, so the routines are called directly.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "dictionary/dictionary.h"
#include "platform/sim/sim.h"
#include "speech/speech.h"
#include "support/machine.h"

namespace {

CountedString<255> line = {};
CountedString<255> key = {};

CountedString<255> counted_text(const std::string& s) {
    CountedString<255> c{};
    c.append_bytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint8_t>(s.size()));
    return c;
}

// 250 words "baa" .. of three to five letters, each with a long phonetic text.
std::string nth_word(int n) {
    std::string w = "xxaaa";
    w[0] = static_cast<char>('b' + n / 26 % 24);
    w[1] = static_cast<char>('a' + n % 26);
    w.resize(3 + n % 3);
    return w;
}

void prepare_machine() {
    sim::Setup setup;
    setup.driver_vector = 0;
    pc_test::power_on_at_start_up(setup);
    sim::run([] {
        for (int i = 0; dictionary_count < dictionary_capacity; ++i) {
            const auto word = counted_text(nth_word(i));
            uint8_t index = 0;
            if (dictionary_lookup(word.raw(), index)) continue;
            const auto phonetic = counted_text(std::string(20 + i % 16, 'p'));
            dictionary_insert(word.raw(), phonetic.raw());
        }
    });
    // Dictionary words in mixed case, a few that miss, punctuation and tabs.
    std::string text;
    for (int i = 0; text.size() < 255; i += 7) {
        std::string w = nth_word(i % 300);
        if (i % 2) w[0] = static_cast<char>(w[0] - 32);
        text += w;
        text += (i % 5 == 0) ? ",\t " : " ";
    }
    text.resize(255);
    line = counted_text(text);
    key = counted_text(nth_word(137));
}

void BM_copy_line(benchmark::State& state) {
    CountedString<255> copy{};
    for (auto _ : state) {
        copy.assign(line);
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_copy_line);

void BM_speak_full_line(benchmark::State& state) {
    for (auto _ : state) {
        speak(line);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_speak_full_line);

void BM_dictionary_lookup(benchmark::State& state) {
    for (auto _ : state) {
        uint8_t index = 0;
        benchmark::DoNotOptimize(dictionary_lookup(key.raw(), index));
        benchmark::DoNotOptimize(index);
    }
}
BENCHMARK(BM_dictionary_lookup);

// The console report, then each figure as a multiple of the plain copy.
// With repetitions the means are compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_None) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                times_[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto copy = times_.find("BM_copy_line");
        if (copy == times_.end() || copy->second <= 0) return;
        for (const auto& [name, time] : times_)
            std::printf("ratio %-24s %9.3f x plain copy\n", name.c_str(), time / copy->second);
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    prepare_machine();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
