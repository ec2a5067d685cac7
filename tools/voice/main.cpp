// quorvant-voice: speaks what the DOS speech driver sends over the emulator's
// serial line, and keeps a transcript of it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "measure.h"
#include "speaker.h"
#include "transcript.h"
#include "voice_server.h"

namespace {

constexpr uint16_t kDefaultPort = 5577;
voice::VoiceServer* serving = nullptr;

void on_signal(int) {
    if (serving) serving->shutdown();
}

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: quorvant-voice [--port N] [--transcript FILE] [--wav-dir DIR | --no-audio]\n"
                 "                      [--fast] [--measure]\n"
                 "  --port N           listen on 127.0.0.1 port N (default %u)\n"
                 "  --transcript FILE  write the transcript to FILE instead of standard output\n"
                 "  --wav-dir DIR      write each utterance to DIR/0001.wav, 0002.wav, ... instead of playing it\n"
                 "  --no-audio         speak to nowhere (the transcript is still written)\n"
                 "  --fast             with --wav-dir or --no-audio, do not take real time over speaking\n"
                 "  --measure          send frames to itself and print the latencies, then exit\n",
                 unsigned(kDefaultPort));
}

}  // namespace

int main(int argc, char** argv) {
    voice::SpeakerOptions options;
    unsigned long port = kDefaultPort;
    const char* transcript_path = nullptr;
    bool measure = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--port" && has_value) {
            char* end = nullptr;
            port = std::strtoul(argv[++i], &end, 10);
            if (*end || port > 65535) {
                std::fprintf(stderr, "quorvant-voice: bad port %s\n", argv[i]);
                return 2;
            }
        } else if (a == "--transcript" && has_value) {
            transcript_path = argv[++i];
        } else if (a == "--wav-dir" && has_value) {
            options.output = voice::SpeakerOptions::Output::wav;
            options.wav_dir = argv[++i];
        } else if (a == "--no-audio") {
            options.output = voice::SpeakerOptions::Output::none;
        } else if (a == "--fast") {
            options.paced = false;
        } else if (a == "--measure") {
            measure = true;
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "quorvant-voice: unknown or incomplete option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (measure) return voice::measure(options);

    std::FILE* out = stdout;
    if (transcript_path) {
        out = std::fopen(transcript_path, "w");
        if (!out) {
            std::fprintf(stderr, "quorvant-voice: cannot write %s: %s\n", transcript_path, std::strerror(errno));
            return 2;
        }
    }
    voice::Transcript transcript(out);
    voice::Speaker speaker;
    std::string note;
    if (!speaker.open(options, note)) {
        std::fprintf(stderr, "quorvant-voice: %s\n", note.c_str());
        return 1;
    }
    if (!note.empty()) std::fprintf(stderr, "quorvant-voice: %s\n", note.c_str());

    voice::VoiceServer server(speaker, transcript);
    std::string error;
    if (!server.listen(uint16_t(port), error)) {
        std::fprintf(stderr, "quorvant-voice: %s\n", error.c_str());
        return 3;
    }
    std::fprintf(stderr, "quorvant-voice: listening on 127.0.0.1 port %u\n", unsigned(server.port()));
    serving = &server;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGPIPE, SIG_IGN);
    server.run();
    serving = nullptr;
    speaker.close();
    if (out != stdout) std::fclose(out);
    return 0;
}
