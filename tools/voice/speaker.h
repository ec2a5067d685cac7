// Speaks the driver's utterances in order (with the synthesiser in this
// process, or through a speech service of the user's), one at a time, on a
// worker of its own so that a stop frame is seen while a line is being spoken.
// Pings from the driver wait in the same queue, and are echoed as they reach
// its head: everything before them has then finished (docs/wire-protocol.md).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "audio_sink.h"
#include "speech_style.h"
#include "speech_service.h"
#include "voice_map.h"

namespace voice {

using Clock = std::chrono::steady_clock;

struct SpeakerOptions {
    enum class Output { sound_card, none, wav };
    Output output = Output::sound_card;
    std::string wav_dir;  // for Output::wav
    // With no device to set the pace (no audio, WAV), take as long as playing
    // would, so that a stop cuts what a listener would still be hearing.
    bool paced = true;
    // espeak-ng in this process (the default), or speech-dispatcher, the
    // user's own speech service (its output replaces Output; when it cannot
    // be reached, espeak-ng speaks instead and the open note says so).
    bool speech_dispatcher = false;
    // On Windows: "screen-reader" or "sapi" speaks through that one only;
    // empty tries the user's running screen reader, then SAPI.
    std::string system_voice = {};
    // The screen reader's client library (empty: its usual name, beside the
    // program and then on the system's search path).
    std::string screen_reader_client = {};
};

// What the voice measured, in milliseconds.
struct Figures {
    std::vector<double> start;  // a say frame's arrival to its first sample
    std::vector<double> stop;   // a stop frame's arrival to silence
};

class Speaker {
public:
    Speaker() = default;
    ~Speaker() { close(); }
    Speaker(const Speaker&) = delete;
    Speaker& operator=(const Speaker&) = delete;

    // Starts espeak-ng and the output. A sound card that cannot be opened falls
    // back to no audio, and note says so. False only when espeak-ng cannot start.
    bool open(const SpeakerOptions& options, std::string& note);
    void close();

    void set_voice(const VoiceSettings& settings);  // for the utterances after it
    void set_style(const SpeechStyle& style);       // for the utterances after it
    // A text as the driver sent it (code page 437, phonetic markers included).
    // A text with nothing to say makes no sound and no WAV; it is finished when
    // it reaches the head of the queue. When the queue already holds
    // kQueueLimit items, the oldest waiting one is dropped (a ping dropped so
    // is echoed): what the screen shows now matters more than what it showed.
    void say(std::string_view text, Clock::time_point arrival);
    // Queued like a say with no sound: echoed when what came before it has
    // finished (spoken to its end, cut, or dropped).
    void ping(uint8_t sequence, Clock::time_point arrival);
    // Drops what is queued and cuts the utterance being spoken: every ping
    // received is then finished, and the latest one is echoed at once (when
    // there was one), so the driver knows the stop was heard.
    void stop(Clock::time_point arrival);
    // A new connection: pings from an earlier one are echoed no more. Says
    // from before it still play.
    void attach();

    static constexpr size_t kQueueLimit = 256;
    // The pause between utterances of a group, when speaking in real time.
    static constexpr std::chrono::milliseconds kGroupPause{150};
    // The sequence bytes of the pings finished since the last call, in
    // order, and how many says the bound dropped since the last call.
    std::vector<uint8_t> take_echoes();
    unsigned long take_dropped();
    // Called, on any thread, whenever take_echoes() has something new.
    void on_progress(std::function<void()> notify);

    void wait_idle();           // until everything queued has been spoken
    bool wait_sound(unsigned count, std::chrono::milliseconds limit);  // until count utterances began
    Figures take_figures();
    unsigned utterances_begun();

    // The synthesiser's samples land here: 1 cuts the synthesis short.
    int on_samples(const short* wav, int count);

private:
    struct Item {
        std::string text;  // UTF-8, ready for the synthesiser; empty: no sound
        VoiceSettings voice;
        Clock::time_point arrival;
        bool ping = false;
        bool beep_first = false;      // a capital letter, heard by a beep before it
        bool raised_pitch = false;    // a capital letter, heard by its pitch
        uint8_t sequence = 0;         // ping: the byte to echo
        unsigned long connection = 0;  // ping: the connection it came on
    };

    void run();
    void speak(const Item& item);
    bool cut() const { return generation_.load() != item_generation_; }
    void pace(double seconds_ahead_allowed);
    void note_silence();
    void enqueue(Item item);
    void echo(uint8_t sequence);  // under the lock

    void speak_through_service(const Item& item);

    std::unique_ptr<AudioSink> sink_;
    std::unique_ptr<SpeechService> service_;
    bool paced_ = true;
    int rate_ = 22050;

    std::mutex mutex_;
    std::condition_variable wake_;   // the worker: work, stop, quit
    std::condition_variable idle_;   // waiters: an utterance began or ended
    std::deque<Item> queue_;
    VoiceSettings voice_;
    SpeechStyle style_;
    bool busy_ = false;
    bool silence_due_ = false;
    bool quit_ = false;
    Clock::time_point stop_arrival_;
    Figures figures_;
    unsigned begun_ = 0;
    unsigned long connection_ = 0;
    bool pinged_ = false;        // a ping came on this connection
    uint8_t latest_ping_ = 0;    // the sequence byte of the last one
    std::vector<uint8_t> echoes_;  // not yet taken
    unsigned long dropped_ = 0;
    std::function<void()> notify_;
    std::atomic<unsigned long> generation_{0};
    std::thread worker_;

    bool pauses_ = true;
    bool after_utterance_ = false;  // the last item spoke, and no group end or stop came since
    Clock::time_point last_end_;

    // Worker only.
    unsigned long item_generation_ = 0;
    const Item* item_ = nullptr;
    bool first_sample_ = false;
    bool began_ = false;
    size_t sent_ = 0;
    Clock::time_point item_start_;
};

}  // namespace voice
