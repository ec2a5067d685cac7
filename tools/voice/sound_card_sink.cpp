// ALSA is opened with dlopen so that the voice builds without its development
// files and runs, silently, on a machine with no sound at all.
#include <dlfcn.h>

#include <cerrno>

#include "audio_sink.h"

namespace voice {
namespace {

// The few libasound entry points used, with their stable ABI values.
constexpr int kStreamPlayback = 0;
constexpr int kNonBlock = 1;
constexpr int kFormatS16Le = 2;
constexpr int kAccessInterleaved = 3;
// In microseconds, as snd_pcm_set_params takes its latency: 60 ms, which is 1323 samples at 22050
// Hz.
constexpr unsigned kBufferMicroseconds = 60000;

// Handles are plain void pointers and the library's enums plain ints, so no ALSA header is needed;
// each signature must match the library's own, since dlsym checks nothing.
struct Alsa {
    int (*open)(void**, const char*, int, int);
    int (*nonblock)(void*, int);
    int (*set_params)(void*, int, int, unsigned, unsigned, int, unsigned);
    long (*writei)(void*, const void*, unsigned long);
    int (*recover)(void*, int, int);
    int (*drop)(void*);
    int (*prepare)(void*);
    int (*close)(void*);
    const char* (*strerror)(int);
    int (*set_error_handler)(void (*)(const char*, int, const char*, int, const char*, ...));
};

void quiet(const char*, int, const char*, int, const char*, ...) {}

// F is deduced from the field, so the symbol is cast to exactly the type declared in Alsa. False
// when the library has no such symbol.
template <typename F>
bool bind(void* lib, const char* name, F& f) {
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

class SoundCardSink final : public AudioSink {
public:
    // Takes over pcm, which must already be open and configured; the destructor closes it.
    SoundCardSink(Alsa a, void* pcm) : alsa_(a), pcm_(pcm) {}
    ~SoundCardSink() override { alsa_.close(pcm_); }

    void write(const int16_t* s, size_t n) override {
        while (n > 0) {
            // Blocks while the device's buffer is full and may take fewer frames than offered. The
            // stream is mono, so a frame is one sample and done can advance s directly.
            long done = alsa_.writei(pcm_, s, n);
            if (done < 0) {
                // After an underrun or a suspend the stream is made ready again and the same
                // samples are retried; on an error that recover cannot clear, the rest of this
                // piece is dropped.
                if (alsa_.recover(pcm_, int(done), 1) < 0) return;
                continue;
            }
            s += done;
            n -= size_t(done);
        }
    }
    void silence() override {
        // Drop throws away what is still buffered instead of playing it out, but leaves the stream
        // stopped; without prepare the next write would fail.
        alsa_.drop(pcm_);
        alsa_.prepare(pcm_);
    }
    // Speaker::open then turns its own clock pacing off, as the blocking writes already hold it to
    // real time.
    bool paced_by_device() const override { return true; }

private:
    Alsa alsa_;
    void* pcm_;
};

}  // namespace

std::unique_ptr<AudioSink> make_sound_card_sink(int rate, std::string& why) {
    void* lib = dlopen("libasound.so.2", RTLD_NOW);
    if (!lib) {
        why = "libasound.so.2 is not installed";
        return nullptr;
    }
    Alsa a{};
    if (!bind(lib, "snd_pcm_open", a.open) || !bind(lib, "snd_pcm_nonblock", a.nonblock) ||
        !bind(lib, "snd_pcm_set_params", a.set_params) || !bind(lib, "snd_pcm_writei", a.writei) ||
        !bind(lib, "snd_pcm_recover", a.recover) || !bind(lib, "snd_pcm_drop", a.drop) ||
        !bind(lib, "snd_pcm_prepare", a.prepare) || !bind(lib, "snd_pcm_close", a.close) ||
        !bind(lib, "snd_strerror", a.strerror) ||
        !bind(lib, "snd_lib_error_set_handler", a.set_error_handler)) {
        why = "libasound.so.2 lacks the playback functions";
        return nullptr;
    }
    // Set before the open, since a failed open would otherwise print the library's messages to
    // stderr.
    a.set_error_handler(quiet);
    void* pcm = nullptr;
    // Opened without blocking: a busy device must not hang the voice's start.
    int err = a.open(&pcm, "default", kStreamPlayback, kNonBlock);
    if (err < 0) {
        why = std::string("no sound card (") + a.strerror(err) + ")";
        return nullptr;
    }
    // Back to blocking once the device is ours: write() relies on writei waiting for room.
    err = a.nonblock(pcm, 0);
    if (err >= 0) err = a.set_params(pcm, kFormatS16Le, kAccessInterleaved, 1, unsigned(rate), 1,
                                     kBufferMicroseconds);
    // Reached by a failure of either call; no sink owns pcm yet, so it is closed here.
    if (err < 0) {
        why = std::string("the sound card refused the format (") + a.strerror(err) + ")";
        a.close(pcm);
        return nullptr;
    }
    return std::make_unique<SoundCardSink>(a, pcm);
}

}  // namespace voice
