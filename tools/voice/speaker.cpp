#include "speaker.h"

#include <cmath>
#include <cstring>

#include "pronunciation.h"
#include "synthesiser.h"

namespace voice {
namespace {

// Samples are handed on in pieces of about 5 ms, and a stop is looked for
// between pieces: that bounds how long a cut takes.
constexpr size_t kPiece = 110;
// How far the paced output may run ahead of the clock, as a device buffer would.
constexpr double kLead = 0.06;
// Echoes waiting for the socket's thread; the oldest go first, as they tell least.
constexpr size_t kEchoBacklog = 512;

// A capital letter's pitch: three of the driver's steps above the voice's own
// (below it when the voice is already near the top), so that it always differs.
VoiceSettings raised(VoiceSettings v) {
    v.pitch = v.pitch + 3 <= 9 ? uint16_t(v.pitch + 3) : uint16_t(v.pitch >= 3 ? v.pitch - 3 : 0);
    return v;
}

// The beep before a capital letter: 40 ms of a soft 1500 Hz tone, 20 ms rest.
std::vector<short> capital_beep(int rate) {
    std::vector<short> samples(size_t(rate) * 60 / 1000, 0);
    const size_t tone = size_t(rate) * 40 / 1000;
    for (size_t i = 0; i < tone; ++i)
        samples[i] = short(6000 * std::sin(2 * 3.14159265358979 * 1500 * double(i) / rate));
    return samples;
}

double ms_since(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

bool Speaker::open(const SpeakerOptions& options, std::string& note) {
    rate_ = start_synthesiser(note);
    if (rate_ <= 0) return false;
    paced_ = options.paced;
    pauses_ = options.paced;
    int output = int(options.output);
    service_ = open_speech_service(options, output, note);
    if (service_) pauses_ = true;  // the service always speaks in real time
    after_utterance_ = false;
    switch (service_ ? SpeakerOptions::Output::none : SpeakerOptions::Output(output)) {
    case SpeakerOptions::Output::sound_card: {
        std::string why;
        sink_ = make_sound_card_sink(rate_, why);
        if (!sink_) {
            note = why + "; going on without audio";
            sink_ = make_null_sink();
        }
        break;
    }
    case SpeakerOptions::Output::wav: sink_ = make_wav_sink(options.wav_dir, rate_); break;
    case SpeakerOptions::Output::none: sink_ = make_null_sink(); break;
    }
    if (sink_->paced_by_device()) paced_ = false;
    quit_ = false;
    worker_ = std::thread([this] { run(); });
    return true;
}

void Speaker::close() {
    if (!worker_.joinable()) return;
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        queue_.clear();
        ++generation_;
    }
    wake_.notify_all();
    if (service_) service_->interrupt();
    worker_.join();
    sink_.reset();
    service_.reset();
}

void Speaker::set_voice(const VoiceSettings& settings) {
    std::lock_guard lock(mutex_);
    voice_ = settings;
}

void Speaker::say(std::string_view text, Clock::time_point arrival) {
    // speech-dispatcher's synthesiser here is espeak-ng too: the same table.
    std::string prepared = speakable(strip_markers(pronounce(text, Backend::espeak_ng)));
    Item item;
    item.arrival = arrival;
    SpeechStyle style;
    {
        std::lock_guard lock(mutex_);
        style = style_;
    }
    if (capital_letter(prepared)) {
        // The voice is taken when the item is queued (enqueue): a raised
        // pitch is marked here and applied there.
        switch (style.capitals) {
        case Capitals::pitch: item.raised_pitch = true; break;
        // speech-dispatcher gives no way to put a tone before its speech.
        case Capitals::beep: item.beep_first = !service_; [[fallthrough]];
        case Capitals::word:
            if (prepared.size() == 1 && !item.beep_first) prepared = "cap " + prepared;
            break;
        case Capitals::none: break;
        }
    } else {
        prepared = punctuate(prepared, style.punctuation);
    }
    if (!has_sound(prepared)) prepared.clear();
    item.text = std::move(prepared);
    enqueue(std::move(item));
}

void Speaker::set_style(const SpeechStyle& style) {
    std::lock_guard lock(mutex_);
    style_ = style;
}

void Speaker::ping(uint8_t sequence, Clock::time_point arrival) {
    Item item;
    item.arrival = arrival;
    item.ping = true;
    item.sequence = sequence;
    enqueue(std::move(item));
}

void Speaker::enqueue(Item item) {
    {
        std::lock_guard lock(mutex_);
        if (queue_.size() >= kQueueLimit) {
            // A ping dropped is finished: what came before it is being
            // spoken or done with.
            const Item& oldest = queue_.front();
            if (!oldest.ping) ++dropped_;
            else if (oldest.connection == connection_) echo(oldest.sequence);
            queue_.pop_front();
        }
        item.voice = item.raised_pitch ? raised(voice_) : voice_;
        item.connection = connection_;
        if (item.ping) {
            pinged_ = true;
            latest_ping_ = item.sequence;
        }
        queue_.push_back(std::move(item));
    }
    wake_.notify_all();
}

void Speaker::stop(Clock::time_point arrival) {
    {
        std::lock_guard lock(mutex_);
        queue_.clear();
        stop_arrival_ = arrival;
        after_utterance_ = false;  // what comes next is new speech: no pause before it
        ++generation_;
        silence_due_ = true;  // also for the device's last few milliseconds
        // Every ping waiting is finished, and the latest one says so for all
        // of them; it is echoed even when it was already, so that a driver
        // waiting for an echo lost in a flood is answered.
        if (pinged_) echo(latest_ping_);
    }
    wake_.notify_all();
    // The worker cancels: the service's cancel takes milliseconds to answer,
    // and this is the socket's reading thread.
    if (service_) service_->interrupt();
}

void Speaker::attach() {
    std::lock_guard lock(mutex_);
    ++connection_;
    pinged_ = false;
    echoes_.clear();
}

void Speaker::echo(uint8_t sequence) {
    if (echoes_.size() >= kEchoBacklog) echoes_.erase(echoes_.begin());
    echoes_.push_back(sequence);
    if (notify_) notify_();
}

std::vector<uint8_t> Speaker::take_echoes() {
    std::lock_guard lock(mutex_);
    std::vector<uint8_t> out;
    out.swap(echoes_);
    return out;
}

unsigned long Speaker::take_dropped() {
    std::lock_guard lock(mutex_);
    const unsigned long n = dropped_;
    dropped_ = 0;
    return n;
}

void Speaker::on_progress(std::function<void()> notify) {
    std::lock_guard lock(mutex_);
    notify_ = std::move(notify);
}

void Speaker::wait_idle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

bool Speaker::wait_sound(unsigned count, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, limit, [&] { return begun_ >= count; });
}

Figures Speaker::take_figures() {
    std::lock_guard lock(mutex_);
    Figures f = std::move(figures_);
    figures_ = {};
    return f;
}

unsigned Speaker::utterances_begun() {
    std::lock_guard lock(mutex_);
    return begun_;
}

void Speaker::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return quit_ || silence_due_ || !queue_.empty(); });
        if (silence_due_) {
            silence_due_ = false;
            lock.unlock();
            sink_->silence();
            lock.lock();
        }
        if (quit_) break;
        if (queue_.empty()) continue;
        Item item = std::move(queue_.front());
        queue_.pop_front();
        if (item.ping) {
            // Everything before it has finished; it makes no sound and leaves
            // the group as it was.
            if (item.connection == connection_) echo(item.sequence);
            idle_.notify_all();
            continue;
        }
        busy_ = true;
        item_generation_ = generation_.load();
        if (item.text.empty()) {
            after_utterance_ = false;  // the group ended
        } else {
            // Utterances handed over one after another ("1", "End row=") would
            // run together: within a group, one that waited for the last to
            // end waits a moment more. The first of a group, and one that
            // finds the voice silent, never waits.
            if (pauses_ && after_utterance_ && item.arrival < last_end_)
                wake_.wait_until(lock, last_end_ + kGroupPause, [this] { return cut() || quit_; });
            lock.unlock();
            speak(item);
            lock.lock();
            last_end_ = Clock::now();
            after_utterance_ = !cut();
        }
        busy_ = false;
        idle_.notify_all();
    }
}

void Speaker::speak_through_service(const Item& item) {
    const bool whole = service_->speak(
        item.text, item.voice,
        [&] {
            std::lock_guard lock(mutex_);
            ++begun_;
            figures_.start.push_back(ms_since(item.arrival));
            idle_.notify_all();
        },
        [this] { return cut(); });
    if (!whole && cut()) {
        std::lock_guard lock(mutex_);
        figures_.stop.push_back(ms_since(stop_arrival_));
    }
}

void Speaker::speak(const Item& item) {
    if (service_) {
        speak_through_service(item);
        return;
    }
    item_ = &item;
    first_sample_ = false;
    began_ = false;
    sent_ = 0;
    if (!cut()) {
        synthesise(item.text, item.voice, [this](const short* wav, int count) { return on_samples(wav, count) != 0; });
        if (!cut() && began_) pace(0);  // the tail, as a device would play it out
    }
    if (cut()) note_silence();
    if (began_) sink_->end();
    item_ = nullptr;
}

int Speaker::on_samples(const short* wav, int count) {
    Speaker* self = this;
    if (!item_) return 1;
    if (!wav) return 0;
    for (int i = 0; i < count;) {
        if (self->cut()) return 1;
        const size_t piece = std::min(kPiece, size_t(count - i));
        if (!self->began_) {
            self->began_ = true;
            self->item_start_ = Clock::now();
            self->sink_->begin();
            if (self->item_->beep_first) {
                const std::vector<short> beep = capital_beep(self->rate_);
                self->sink_->write(beep.data(), beep.size());
                self->sent_ += beep.size();
            }
            std::lock_guard lock(self->mutex_);
            ++self->begun_;
            self->figures_.start.push_back(ms_since(self->item_->arrival));
            self->idle_.notify_all();
        }
        self->sink_->write(wav + i, piece);
        self->sent_ += piece;
        i += int(piece);
        self->pace(kLead);
    }
    return self->cut() ? 1 : 0;
}

// Waits until the samples handed on are no more than ahead seconds ahead of the
// clock, or until a stop.
void Speaker::pace(double ahead) {
    if (!paced_) return;
    const auto due = item_start_ + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(double(sent_) / rate_ - ahead));
    std::unique_lock lock(mutex_);
    wake_.wait_until(lock, due, [this] { return cut(); });
}

void Speaker::note_silence() {
    sink_->silence();
    std::lock_guard lock(mutex_);
    figures_.stop.push_back(ms_since(stop_arrival_));
}

}  // namespace voice
