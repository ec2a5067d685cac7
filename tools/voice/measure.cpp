/*
 * Measures the voice from inside one process: a thread runs a real server and speaker while the
 * calling thread plays the machine over a loopback connection. Each frame is sent only after the
 * speaker has finished with the one before, and the figures the speaker gathered are printed at
 * the end. The server must listen before the client connects, and its thread must be joined before
 * the speaker closes.
 */
#include "measure.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "frame_decoder.h"
#include "loopback_listener.h"
#include "voice_server.h"

namespace voice {
namespace {

constexpr int kRounds = 10;

// Offers the rest again until all of it is taken. A result of 0 leaves done as it was, so the same
// bytes are tried after a pause; a negative one gives up.
bool send_all(Socket fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const long n = send_some(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) return false;
        if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));  // full: the voice reads on
        done += size_t(n);
    }
    return true;
}

// Takes a copy, because it sorts. For an even count the median is the upper of the two middle
// values: with 10 runs, v[5], the sixth smallest.
void print(const char* what, std::vector<double> v) {
    if (v.empty()) {
        std::printf("%-36s no figures\n", what);
        return;
    }
    std::sort(v.begin(), v.end());
    std::printf("%-36s median %7.2f ms   max %7.2f ms   (%zu runs)\n", what, v[v.size() / 2], v.back(),
                v.size());
}

// Five rounds of the nine words make 224 characters, and the next six, up to "over", make exactly
// 255. The resize therefore cuts nothing now, but would hold the length if the words changed.
std::string long_line() {
    std::string s;
    const char* words[] = {"The", "quick", "brown", "fox", "jumps", "over", "the", "lazy", "dog."};
    for (int i = 0; s.size() < 255; ++i) {
        if (!s.empty()) s += ' ';
        s += words[i % 9];
    }
    s.resize(255);
    return s;
}

}  // namespace

int measure(SpeakerOptions options) {
    options.paced = true;  // a stop must find speech still going, as with a device
    Speaker speaker;
    std::string note;
    if (!speaker.open(options, note)) {
        std::fprintf(stderr, "quorvant-voice: %s\n", note.c_str());
        return 1;
    }
    if (!note.empty()) std::fprintf(stderr, "quorvant-voice: %s\n", note.c_str());
#ifdef _WIN32
    std::FILE* quiet = std::fopen("NUL", "w");
#else
    std::FILE* quiet = std::fopen("/dev/null", "w");
#endif
    Transcript transcript(quiet);
    VoiceServer server(speaker, transcript);
    std::string error;
    // Port 0, so that the check can run while another voice or the link holds the usual port.
    if (!server.listen(0, error)) {
        std::fprintf(stderr, "quorvant-voice: %s\n", error.c_str());
        return 1;
    }
    std::thread serving([&] { server.run(); });

    const Socket fd = connect_loopback(server.port());
    int code = 0;
    if (fd == kNoSocket) {
        std::fprintf(stderr, "quorvant-voice: cannot connect to itself on 127.0.0.1 port %u\n",
                     unsigned(server.port()));
        code = 1;
    } else {
        send_all(fd, encode_voice(1, 5, 5, 5));
        // Utterances are awaited by number: each round waits for the one after the last counted,
        // so an earlier sound cannot be mistaken for it.
        unsigned begun = speaker.utterances_begun();
        for (int i = 0; i < kRounds; ++i) {
            send_all(fd, encode_frame('S', "Hello"));
            speaker.wait_sound(++begun, std::chrono::seconds(10));
            speaker.wait_idle();
        }
        Figures word = speaker.take_figures();
        const std::string line = long_line();
        for (int i = 0; i < kRounds; ++i) {
            send_all(fd, encode_frame('S', line));
            speaker.wait_sound(++begun, std::chrono::seconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));  // well into the line
            send_all(fd, encode_frame('X', ""));
            speaker.wait_idle();
        }
        Figures cut = speaker.take_figures();
        // A note after a successful open is tested first, because what was opened may then differ
        // from what the options asked for.
        const char* through = !note.empty() ? "espeak-ng, no audio device"
                              : options.speech_dispatcher ? "speech-dispatcher"
                              : options.output == SpeakerOptions::Output::sound_card ? "espeak-ng, sound card"
                                                                                    : "espeak-ng, no audio device";
        std::printf("quorvant-voice latency (%s)\n", through);
        print("say, one word -> first sample", word.start);
        print("say, 255 characters -> first sample", cut.start);
        print("stop -> silence", cut.stop);
    }
    close_socket(fd);
    // run() goes on until shutdown, so the join must follow it; destroying a thread that was not
    // joined would end the program.
    server.shutdown();
    serving.join();
    speaker.close();
    std::fclose(quiet);
    return code;
}

}  // namespace voice
