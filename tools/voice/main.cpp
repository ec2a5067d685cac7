// quorvant-voice: speaks what the DOS speech driver sends over the emulator's
// serial line, and keeps a transcript of it.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "measure.h"
#include "private_socket.h"
#include "settings_file.h"
#include "speaker.h"
#include "transcript.h"
#include "voice_server.h"

namespace {

constexpr uint16_t kDefaultPort = 5577;
// How long an engine started before its link waits for it to appear.
constexpr auto kLinkPatience = std::chrono::seconds(30);
voice::VoiceServer* serving = nullptr;

void on_signal(int) {
    if (serving) serving->shutdown();
}

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: quorvant-voice [--link PATH | --port N] [--transcript FILE] [--log-replies] [--braille]\n"
                 "                      [--speech-dispatcher | --wav-dir DIR | --no-audio] [--fast] [--measure]\n"
                 "  --speech-dispatcher  speak through speech-dispatcher (espeak-ng when it is not there)\n"
                 "  --braille          also show each utterance on a braille display, through BrlAPI\n"
                 "  --link PATH        attach to quorvant-link's socket at PATH; end when the link goes\n"
                 "  --port N           listen on 127.0.0.1 port N (default %u)\n"
                 "  --transcript FILE  add the transcript to the end of FILE instead of standard output\n"
                 "  --log-replies      also write a transcript line for each byte sent back\n"
                 "  --wav-dir DIR      write each utterance to DIR/0001.wav, 0002.wav, ... instead of playing it\n"
                 "  --no-audio         speak to nowhere (the transcript is still written)\n"
                 "  --fast             with --wav-dir or --no-audio, do not take real time over speaking\n"
                 "  --measure          send frames to itself and print the latencies, then exit\n"
                 "  --capitals pitch|word|beep|none   how a capital letter spoken alone is heard (default pitch)\n"
                 "  --punctuation none|some|most|all  which symbols of running text are named (default some)\n"
                 "  --settings FILE    the settings file (default %s)\n"
                 "  --save-settings    write the settings these options give to the settings file, then exit\n"
                 "  --show-settings    print the settings in force, then exit\n",
                 unsigned(kDefaultPort), voice::default_settings_path().c_str());
}

}  // namespace

int main(int argc, char** argv) {
    voice::SpeakerOptions options;
    unsigned long port = kDefaultPort;
    const char* transcript_path = nullptr;
    const char* link_path = nullptr;
    bool measure = false, log_replies = false, save_settings = false, show_settings = false;
    // The settings file first: the options after it override what it says.
    std::filesystem::path settings_path = voice::default_settings_path();
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--settings") == 0) settings_path = argv[i + 1];
    voice::VoicePreferences preferences;
    std::vector<std::string> problems;
    if (!voice::read_settings(settings_path, preferences, problems))
        problems.push_back("cannot read " + settings_path.string() + ": " + std::strerror(errno));
    for (const std::string& problem : problems) std::fprintf(stderr, "quorvant-voice: %s\n", problem.c_str());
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
        } else if (a == "--link" && has_value) {
            link_path = argv[++i];
        } else if (a == "--log-replies") {
            log_replies = true;
        } else if (a == "--transcript" && has_value) {
            transcript_path = argv[++i];
        } else if (a == "--wav-dir" && has_value) {
            options.output = voice::SpeakerOptions::Output::wav;
            options.wav_dir = argv[++i];
        } else if (a == "--braille") {
            preferences.braille = true;
        } else if (a == "--speech-dispatcher") {
            preferences.speech_dispatcher = true;
        } else if (a == "--capitals" && has_value) {
            if (!voice::parse(argv[++i], preferences.style.capitals)) {
                std::fprintf(stderr, "quorvant-voice: --capitals takes pitch, word, beep or none, not %s\n", argv[i]);
                return 2;
            }
        } else if (a == "--punctuation" && has_value) {
            if (!voice::parse(argv[++i], preferences.style.punctuation)) {
                std::fprintf(stderr, "quorvant-voice: --punctuation takes none, some, most or all, not %s\n", argv[i]);
                return 2;
            }
        } else if (a == "--settings" && has_value) {
            ++i;  // read above
        } else if (a == "--save-settings") {
            save_settings = true;
        } else if (a == "--show-settings") {
            show_settings = true;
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
    options.speech_dispatcher = preferences.speech_dispatcher;
    const bool braille = preferences.braille;
    if (show_settings) {
        std::printf("capitals = %s\npunctuation = %s\nspeech-dispatcher = %s\nbraille = %s\n",
                    voice::name_of(preferences.style.capitals), voice::name_of(preferences.style.punctuation),
                    preferences.speech_dispatcher ? "yes" : "no", braille ? "yes" : "no");
        return 0;
    }
    if (save_settings) {
        std::string why;
        if (settings_path.empty() || !voice::write_settings(settings_path, preferences, why)) {
            std::fprintf(stderr, "quorvant-voice: settings not saved: %s\n",
                         settings_path.empty() ? "no place for them (set HOME or XDG_CONFIG_HOME)" : why.c_str());
            return 2;
        }
        std::fprintf(stderr, "quorvant-voice: settings saved to %s\n", settings_path.c_str());
        return 0;
    }
    if (measure) return voice::measure(options);

    voice::Speaker speaker;
    std::string note;
    if (!speaker.open(options, note)) {
        std::fprintf(stderr, "quorvant-voice: %s\n", note.c_str());
        return 1;
    }
    if (!note.empty()) std::fprintf(stderr, "quorvant-voice: %s\n", note.c_str());
    speaker.set_style(preferences.style);

    // A transcript that cannot be had costs the transcript, never the speech:
    // the user hears why once, and the log says it too.
    const std::string shown = transcript_path ? transcript_path : "on standard output";
    const auto transcript_lost = [&speaker, shown](const std::string& why) {
        std::fprintf(stderr, "quorvant-voice: the transcript %s cannot be written (%s); speaking on without it\n",
                     shown.c_str(), why.c_str());
        speaker.say("The transcript cannot be written: " + why + ".", voice::Clock::now());
    };
    std::FILE* out = stdout;
    // Closed after the transcript, whose writer may still be writing to it.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> owned(nullptr, std::fclose);
    if (transcript_path) {
        // Appended to: engines started one after another in a session (the
        // link outlives them) keep one transcript.
        out = std::fopen(transcript_path, "a");
        owned.reset(out);
        if (!out) transcript_lost(std::strerror(errno));
    }
    voice::Transcript transcript(out);
    if (out) transcript.on_failure(transcript_lost);

    std::unique_ptr<voice::BrailleDisplay> display;
    if (braille) {
        std::string why;
        display = voice::BrailleDisplay::open(why);
        if (!display) std::fprintf(stderr, "quorvant-voice: %s; going on without braille\n", why.c_str());
    }
    voice::VoiceServer server(speaker, transcript);
    server.log_replies(log_replies);
    server.show_on(display.get());
    std::string error;
    serving = &server;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    std::signal(SIGPIPE, SIG_IGN);
    int code = 0;
    if (link_path) {
        int connection = -1;
        const auto give_up = voice::Clock::now() + kLinkPatience;
        for (bool retry = true; connection < 0 && retry;) {
            connection = voice::attach_private(link_path, retry, error);
            if (connection < 0 && retry) {
                if (voice::Clock::now() >= give_up) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (connection < 0) {
            std::fprintf(stderr, "quorvant-voice: %s\n", error.c_str());
            code = 3;
        } else {
            std::fprintf(stderr, "quorvant-voice: attached to the link at %s\n", link_path);
            if (server.serve(connection)) std::fprintf(stderr, "quorvant-voice: the link went; ending\n");
        }
    } else if (!server.listen(uint16_t(port), error)) {
        std::fprintf(stderr, "quorvant-voice: %s\n", error.c_str());
        code = 3;
    } else {
        std::fprintf(stderr, "quorvant-voice: listening on 127.0.0.1 port %u\n", unsigned(server.port()));
        server.run();
    }
    serving = nullptr;
    speaker.close();
    return code;
}
