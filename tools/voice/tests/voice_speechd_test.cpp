// The speech-dispatcher backend against a speech-dispatcher of the test's
// own: its espeak-ng module, its audio into a raw file through ALSA's file
// plugin (so the sound can be looked at), its socket in the test's folder.
// Skipped when speech-dispatcher or its espeak-ng module is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "frame_decoder.h"
#include "voice_fixture.h"

// libspeechd keeps a string of its own when it cannot connect; the leak checker
// of the sanitizer run is told so, and given whole stacks to match it by
// (the functions are unused otherwise).
extern "C" const char* __lsan_default_suppressions() { return "leak:spd_open2\n"; }
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

namespace voice {
namespace {

namespace fs = std::filesystem;
using namespace voice::testing;

const char* const kService = "/usr/bin/speech-dispatcher";
const char* const kModule = "/etc/speech-dispatcher/modules/espeak-ng.conf";

class VoiceSpeechd : public ServedVoice {
protected:
    void SetUp() override {
        if (!fs::exists(kService) || !fs::exists(kModule)) GTEST_SKIP() << "speech-dispatcher is not installed";
        ServedVoice::SetUp();
        fs::create_directories(dir_ / "conf" / "modules");
        fs::create_directories(dir_ / "home");
        fs::create_directories(dir_ / "run");
        fs::copy_file(kModule, dir_ / "conf" / "modules" / "espeak-ng.conf");
        std::ofstream(dir_ / "conf" / "speechd.conf") << "LogLevel 2\nLogDir \"" << dir_.string()
                                                        << "\"\nAudioOutputMethod \"alsa\"\n"
                                                           "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
                                                           "DefaultModule espeak-ng\n";
        std::ofstream(dir_ / "home" / ".asoundrc")
            << "pcm.!default { type file slave.pcm \"null\" file \"" << audio().string() << "\" format \"raw\" }\n";
        setenv("HOME", (dir_ / "home").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", (dir_ / "run").c_str(), 1);
        const std::string socket = (dir_ / "run" / "speechd.sock").string();
        setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).c_str(), 1);
        service_ = std::make_unique<Child>(
            std::vector<std::string>{kService, "-s", "-t", "0", "-C", (dir_ / "conf").string(), "-c", "unix_socket",
                                     "-S", socket, "-L", dir_.string()},
            dir_ / "service.log");
        ASSERT_TRUE(wait_for([&] { return fs::exists(socket); })) << service_->said();
    }
    void TearDown() override {
        if (fd_ >= 0) ::close(fd_);
        stop();
        service_.reset();
        ServedVoice::TearDown();
    }
    fs::path audio() const { return dir_ / "audio.raw"; }
    size_t audio_bytes() const {
        std::error_code ec;
        const auto n = fs::file_size(audio(), ec);
        return ec ? 0 : size_t(n);
    }
    // A voice on the service, on a loopback port, and the line to it.
    void start(std::string* note_out = nullptr) {
        SpeakerOptions options;
        options.output = SpeakerOptions::Output::none;
        options.speech_dispatcher = true;
        std::string note;
        serve(options, dir_ / "transcript.txt", &note);
        if (note_out) *note_out = note;
        else ASSERT_EQ(note, "");
        fd_ = connect_tcp(server_->port());
        ASSERT_GE(fd_, 0);
        ASSERT_EQ(receive(fd_, 1), "H");
    }
    void send(const std::string& bytes) { ASSERT_EQ(send_within(fd_, bytes, milliseconds(5000)), bytes.size()); }
    // The audio one say makes, as bytes of the service's output: all there
    // is once the ping behind it is echoed.
    size_t sound_of(const std::string& frames, unsigned& sequence) {
        const size_t before = audio_bytes();
        ++sequence;
        send(frames + ping(sequence));
        const std::string got = receive(fd_, 1, milliseconds(10000));
        EXPECT_EQ(got, std::string(1, char(0x80 | (sequence & 0x7F))));
        const size_t at_echo = audio_bytes();
        std::this_thread::sleep_for(milliseconds(300));
        EXPECT_EQ(audio_bytes(), at_echo) << "echoed while the say was still sounding";
        return at_echo - before;
    }

    std::unique_ptr<Child> service_;
    int fd_ = -1;
};

const std::string kSentence = "The quick brown fox jumps over the lazy dog.";

TEST_F(VoiceSpeechd, SaysAreSpokenAndPingsEchoedFromTheServicesNotifications) {
    start();
    send(say("one") + ping(1) + say("") + ping(2) + say("two") + ping(3));
    EXPECT_EQ(receive(fd_, 3, milliseconds(10000)), "\x81\x82\x83");
    EXPECT_GT(audio_bytes(), 4000u) << "the service made sound";
}

TEST_F(VoiceSpeechd, SpeedPitchAndToneChangeTheSound) {
    start();
    unsigned sequence = 0;
    const size_t normal = sound_of(say(kSentence), sequence);
    const size_t slow = sound_of(encode_voice(1, 5, 5, 0) + say(kSentence), sequence);
    const size_t fast = sound_of(encode_voice(1, 5, 5, 9) + say(kSentence), sequence);
    EXPECT_GT(slow, normal * 5 / 4) << "speed 0";
    EXPECT_LT(fast * 5 / 4, normal) << "speed 9";
    // Pitch and tone leave the length about the same and the samples not.
    const auto samples_of = [&](const std::string& frames) {
        const size_t from = audio_bytes();
        sound_of(frames, sequence);
        const std::string all = read_text(audio());
        return all.substr(from);
    };
    const std::string base = samples_of(encode_voice(1, 5, 5, 5) + say(kSentence));
    const std::string high = samples_of(encode_voice(1, 5, 9, 5) + say(kSentence));
    const std::string tone0 = samples_of(encode_voice(0, 5, 5, 5) + say(kSentence));
    EXPECT_NE(base, high) << "pitch 9";
    EXPECT_NE(base, tone0) << "tone 0";
}

TEST_F(VoiceSpeechd, AStopCancelsAtOnce) {
    start();
    std::string line;
    while (line.size() < 255) line += kSentence + " ";
    line.resize(255);
    send(say(line) + ping(1) + say("queued") + ping(2));
    ASSERT_TRUE(speaker_->wait_sound(1, std::chrono::seconds(10)));
    send(encode_frame('X', ""));
    EXPECT_EQ(receive(fd_, 1, milliseconds(1000)), "\x82") << "the latest ping echoed at once";
    speaker_->wait_idle();
    const Figures f = speaker_->take_figures();
    ASSERT_EQ(f.stop.size(), 1u) << "the line was cut, not played out";
    EXPECT_LT(f.stop[0], 200) << "the service confirmed the cancel after " << f.stop[0] << " ms";
    EXPECT_EQ(receive(fd_, 1, milliseconds(300)), "") << "the cut line's end echoes nothing more";
    send(say("after") + ping(3));
    EXPECT_EQ(receive(fd_, 1, milliseconds(10000)), "\x83") << "a stop does not silence what follows";
}

TEST_F(VoiceSpeechd, WithoutTheServiceEspeakNgSpeaksAndSaysSoInOneLine) {
    service_.reset();
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + (dir_ / "run" / "nothing.sock").string()).c_str(), 1);
    std::string note;
    start(&note);
    EXPECT_NE(note.find("speech-dispatcher is not there"), std::string::npos) << note;
    EXPECT_NE(note.find("speaking with espeak-ng instead"), std::string::npos) << note;
    EXPECT_EQ(note.find('\n'), std::string::npos) << note;
    send(say("still spoken") + ping(1));
    EXPECT_EQ(receive(fd_, 1, milliseconds(10000)), "\x81");
}

}  // namespace
}  // namespace voice
