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

#include "command_line.h"
#include "measure.h"
#include "private_socket.h"
#include "settings_file.h"
#include "socket_layer.h"
#include "speaker.h"
#include "transcript.h"
#include "voice_server.h"

namespace {

// The same default as quorvant-link's, so the machine connects to the same place whether the link
// or the voice holds the line.
constexpr uint16_t kDefaultPort = 5577;
// How long an engine started before its link waits for it to appear.
constexpr auto kLinkPatience = std::chrono::seconds(30);
// Points at main's local server from just before the handlers are installed until serving ends. It
// is null at other times, and the handler then does nothing.
voice::VoiceServer* serving = nullptr;

void on_signal(int) {
    if (serving) serving->shutdown();
}

}  // namespace

// Merges the settings file with the options, then either does one short job (show, save, measure)
// or opens the speaker, transcript and braille display and serves. Past the option parsing, it
// returns 0 after a normal end, 1 when the speaker cannot be opened or the measurement fails, 2
// for a bad style value or settings not saved, and 3 when the link cannot be attached or the port
// cannot be listened on.
int main(int argc, char** argv) {
    voice::start_sockets();
    voice::SpeakerOptions options;
    uint16_t port = kDefaultPort;
    std::string transcript_file, link_file, settings_file, capitals, punctuation, wav_dir;
    bool measure = false, log_replies = false, save_settings = false, show_settings = false;
    bool braille = false, speech_dispatcher = false, no_audio = false, fast = false;
    CLI::App app("quorvant-voice: speaks what the DOS speech driver sends over the emulator's serial line",
                 "quorvant-voice");
    auto* link = app.add_option("--link", link_file, "attach to quorvant-link at PATH; end when the link goes");
    // With --link the voice attaches and never listens, so a port given beside it would have no
    // effect; the parser refuses the pair.
    app.add_option("--port", port, "listen on 127.0.0.1 port N (default " + std::to_string(kDefaultPort) + ")")
        ->excludes(link);
    app.add_option("--transcript", transcript_file, "add the transcript to the end of FILE instead of standard output");
    app.add_flag("--log-replies", log_replies, "also write a transcript line for each byte sent back");
    app.add_flag("--braille", braille, "also show each utterance on a braille display, through BrlAPI");
    auto* wav = app.add_option("--wav-dir", wav_dir, "write each utterance to DIR/0001.wav, 0002.wav, ... instead of playing it");
    // Only the Windows block below uses the variable silent, hence maybe_unused for the other
    // builds.
    [[maybe_unused]] auto* silent = app.add_flag("--no-audio", no_audio, "speak to nowhere (the transcript is still written)")->excludes(wav);
#ifdef _WIN32
    bool screen_reader = false, sapi = false;
    auto* through_reader = app.add_flag("--screen-reader", screen_reader,
                                        "speak through the running screen reader only (default: it, else SAPI)");
    auto* through_sapi = app.add_flag("--sapi", sapi, "speak through SAPI only")->excludes(through_reader);
    for (CLI::Option* sink : {wav, silent}) {
        through_reader->excludes(sink);
        through_sapi->excludes(sink);
    }
    app.add_option("--screen-reader-client", options.screen_reader_client,
                   "the screen reader's client library (default: its usual name, beside this program)");
#else
    app.add_flag("--speech-dispatcher", speech_dispatcher, "speak through speech-dispatcher (espeak-ng when it is not there)");
#endif
    app.add_flag("--fast", fast, "with --wav-dir or --no-audio, do not take real time over speaking");
    app.add_flag("--measure", measure, "send frames to itself and print the latencies, then exit");
    auto* capitals_option = app.add_option("--capitals", capitals, "how a capital letter spoken alone is heard: pitch (default), word, beep or none");
    auto* punctuation_option = app.add_option("--punctuation", punctuation, "which symbols of running text are named: none, some (default), most or all");
    app.add_option("--settings", settings_file,
                   "the settings file (default " + voice::default_settings_path().string() + ")");
    auto* save = app.add_flag("--save-settings", save_settings, "write the settings these options give to the settings file, then exit");
    app.add_flag("--show-settings", show_settings, "print the settings in force, then exit")->excludes(save);
    // Zero or more is an exit code and ends the program here; a negative value means that it
    // should go on.
    if (const int code = voice::parse_command_line(app, argc, argv, "quorvant-voice"); code >= 0) return code;

    // The settings file first: the options given override what it says.
    std::filesystem::path settings_path = settings_file.empty() ? voice::default_settings_path()
                                                                : std::filesystem::path(settings_file);
    voice::VoicePreferences preferences;
    // Problems with the settings file are printed and do not stop the program, which goes on with
    // whatever preferences holds.
    std::vector<std::string> problems;
    if (!voice::read_settings(settings_path, preferences, problems))
        problems.push_back("cannot read " + settings_path.string() + ": " + std::strerror(errno));
    for (const std::string& problem : problems) std::fprintf(stderr, "quorvant-voice: %s\n", problem.c_str());
    // The count is zero when the option was not given, and the file's value then stands. A given
    // value goes straight into preferences, so --show-settings and --save-settings see it as well.
    if (capitals_option->count() && !voice::parse(capitals.c_str(), preferences.style.capitals)) {
        std::fprintf(stderr, "quorvant-voice: --capitals takes pitch, word, beep or none, not %s\n", capitals.c_str());
        return 2;
    }
    if (punctuation_option->count() && !voice::parse(punctuation.c_str(), preferences.style.punctuation)) {
        std::fprintf(stderr, "quorvant-voice: --punctuation takes none, some, most or all, not %s\n",
                     punctuation.c_str());
        return 2;
    }
    // These two flags can only turn a setting on: when the file says yes, leaving out --braille
    // does not turn braille off.
    if (braille) preferences.braille = true;
    if (speech_dispatcher) preferences.speech_dispatcher = true;
    if (!wav_dir.empty()) {
        options.output = voice::SpeakerOptions::Output::wav;
        options.wav_dir = wav_dir;
    }
    if (no_audio) options.output = voice::SpeakerOptions::Output::none;
    if (fast) options.paced = false;
#ifdef _WIN32
    if (screen_reader) options.system_voice = "screen-reader";
    if (sapi) options.system_voice = "sapi";
#endif
    const char* transcript_path = transcript_file.empty() ? nullptr : transcript_file.c_str();
    const char* link_path = link_file.empty() ? nullptr : link_file.c_str();
    // Both values are taken from preferences, not from the flags, so that a yes in the settings
    // file counts as much as the option.
    options.speech_dispatcher = preferences.speech_dispatcher;
    braille = preferences.braille;
    // Answered after file and options are merged but before a speaker or port is opened, so it
    // needs neither.
    if (show_settings) {
        std::printf("capitals = %s\npunctuation = %s\nspeech-dispatcher = %s\nbraille = %s\n",
                    voice::name_of(preferences.style.capitals), voice::name_of(preferences.style.punctuation),
                    preferences.speech_dispatcher ? "yes" : "no", braille ? "yes" : "no");
        return 0;
    }
    if (save_settings) {
        std::string why;
        // The empty path is tested first, so write_settings is never called without a place to
        // write to and the message can say what to set.
        if (settings_path.empty() || !voice::write_settings(settings_path, preferences, why)) {
            std::fprintf(stderr, "quorvant-voice: settings not saved: %s\n",
                         settings_path.empty() ? "no place for them (set HOME or XDG_CONFIG_HOME)" : why.c_str());
            return 2;
        }
        std::fprintf(stderr, "quorvant-voice: settings saved to %s\n", settings_path.string().c_str());
        return 0;
    }
    // The measurement opens a speaker and a server of its own, so it must leave before those below
    // are made. Only options reaches it: the style, transcript, link and port given have no effect
    // on it.
    if (measure) return voice::measure(options);

    voice::Speaker speaker;
    // Holds the reason when open fails. After a success it may hold a remark, which is printed
    // while the program goes on.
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
    // Copies shown but refers to speaker, which is declared before the transcript and so is
    // destroyed after it.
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
        // When fopen failed, both the old and the new pointer are null, so nothing is called and
        // errno still holds the reason for the next line. Standard output is never put in owned,
        // so it is not closed here.
        owned.reset(out);
        if (!out) transcript_lost(std::strerror(errno));
    }
    voice::Transcript transcript(out);
    // After a failed open out is null and the loss has already been told, so no second report is
    // set up.
    if (out) transcript.on_failure(transcript_lost);

    std::unique_ptr<voice::BrailleDisplay> display;
    if (braille) {
        std::string why;
        display = voice::BrailleDisplay::open(why);
        if (!display) std::fprintf(stderr, "quorvant-voice: %s; going on without braille\n", why.c_str());
    }
    voice::VoiceServer server(speaker, transcript);
    server.log_replies(log_replies);
    // Null when braille is off or no display could be opened. The display stays owned here; being
    // declared before the server, it outlives it.
    server.show_on(display.get());
    std::string error;
    // Set before the handlers are installed, so that the first signal they catch already finds the
    // server.
    serving = &server;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
#ifdef SIGPIPE
    // Writing to a connection that the other side has closed then gives an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    int code = 0;
    if (link_path) {
        voice::Socket connection = voice::kNoSocket;
        const auto give_up = voice::Clock::now() + kLinkPatience;
        // Ends with a connection, when attach_private leaves retry false, or when the patience
        // runs out. The clock is looked at only after an attempt, so at least one is made; with
        // 100 ms between attempts, 30 seconds allow about 300 at most.
        for (bool retry = true; connection == voice::kNoSocket && retry;) {
            connection = voice::attach_private(link_path, retry, error);
            if (connection == voice::kNoSocket && retry) {
                if (voice::Clock::now() >= give_up) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (connection == voice::kNoSocket) {
            std::fprintf(stderr, "quorvant-voice: %s\n", error.c_str());
            code = 3;
        } else {
            std::fprintf(stderr, "quorvant-voice: attached to the link at %s\n", link_path);
            // True means that the link closed the connection. Any other end is passed over without
            // a message, and the exit code is 0 in both cases.
            if (server.serve(connection)) std::fprintf(stderr, "quorvant-voice: the link went; ending\n");
        }
    } else if (!server.listen(uint16_t(port), error)) {
        std::fprintf(stderr, "quorvant-voice: %s\n", error.c_str());
        code = 3;
    } else {
        // Asks the server for the port instead of printing the option, since --port 0 lets the
        // system choose one.
        std::fprintf(stderr, "quorvant-voice: listening on 127.0.0.1 port %u\n", unsigned(server.port()));
        server.run();
    }
    // Cleared before the speaker closes and before the server is destroyed on return, so a late
    // signal does not reach either.
    serving = nullptr;
    speaker.close();
    return code;
}
