/*
 * Writes audio as mono 16-bit WAV files, one for each begin() that can open its file, numbered
 * upwards within a folder. begin() writes a header with zero sizes, write() appends samples and
 * counts them, and end() goes back to fill in the sizes from that count. While file_ is null,
 * before a begin() or after a failed open, write() and end() do nothing.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include "audio_sink.h"

namespace voice {
namespace {

void put16(unsigned char* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void put32(unsigned char* p, uint32_t v) { put16(p, v); put16(p + 2, v >> 16); }

class WavSink final : public AudioSink {
public:
    WavSink(std::string dir, int rate) : dir_(std::move(dir)), rate_(rate) {
        std::error_code ec;
        std::filesystem::create_directories(dir_, ec);
        // A voice started again into the same folder goes on after the files
        // there, so a session's utterances stay in order across restarts.
        for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) {
            const std::string name = e.path().filename().string();
            unsigned n = 0;
            char tail = 0;
            // The count reaches 2 only when a character follows ".wa"; a literal "v" after the
            // last conversion could fail to match unnoticed. If 0007.wav is the highest, the next
            // is 0008.wav.
            if (std::sscanf(name.c_str(), "%u.wa%c", &n, &tail) == 2 && tail == 'v' && n > number_) number_ = n;
        }
    }
    ~WavSink() override { end(); }

    void begin() override {
        end();
        char name[32];
        std::snprintf(name, sizeof name, "%04u.wav", ++number_);
        file_ = std::fopen((std::filesystem::path(dir_) / name).string().c_str(), "wb");
        if (!file_) {
            std::fprintf(stderr, "quorvant-voice: cannot write %s in %s\n", name, dir_.c_str());
            return;
        }
        samples_ = 0;
        header();
    }
    void write(const int16_t* s, size_t n) override {
        if (!file_) return;
        for (size_t i = 0; i < n; ++i) {
            unsigned char b[2];
            put16(b, uint16_t(s[i]));
            std::fwrite(b, 1, 2, file_);
        }
        samples_ += n;
    }
    void end() override {
        if (!file_) return;
        // The header is always 44 bytes, so this overwrites the first one and leaves the samples
        // alone.
        std::fseek(file_, 0, SEEK_SET);
        header();
        std::fclose(file_);
        file_ = nullptr;
    }

private:
    void header() {
        // Two bytes a sample: 1000 samples give 2000 here and 2036 in the RIFF size field.
        const uint32_t data = uint32_t(samples_ * 2);
        unsigned char h[44] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E',
                               'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0};
        put32(h + 4, 36 + data);
        put32(h + 24, uint32_t(rate_));
        put32(h + 28, uint32_t(rate_ * 2));
        put16(h + 32, 2);
        put16(h + 34, 16);
        h[36] = 'd'; h[37] = 'a'; h[38] = 't'; h[39] = 'a';
        put32(h + 40, data);
        std::fwrite(h, 1, sizeof h, file_);
    }

    std::string dir_;
    int rate_;
    unsigned number_ = 0;
    std::FILE* file_ = nullptr;
    size_t samples_ = 0;
};

}  // namespace

std::unique_ptr<AudioSink> make_wav_sink(const std::string& dir, int rate) {
    return std::make_unique<WavSink>(dir, rate);
}

}  // namespace voice
