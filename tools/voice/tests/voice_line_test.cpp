// The voice as the emulator's serial line meets it: frames over a real loopback
// socket in, transcript lines and WAV files out.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "frame_decoder.h"
#include "speaker.h"
#include "transcript.h"
#include "voice_fixture.h"
#include "voice_server.h"

namespace voice {
namespace {

namespace fs = std::filesystem;
using Samples = std::vector<int16_t>;

// Drives a voice server over a loopback connection and judges it by what it leaves behind: a
// transcript and numbered WAV files. A test calls start, sends frames, waits in next_lines until
// the server has logged them, and then calls wavs, which waits for the speaker to fall idle before
// it reads. That order matters, because an idle speaker says nothing about frames still on their
// way through the socket. The clips are then compared by count, length, peak and pitch.
constexpr int kRate = 22050;

// Expects the plain 44-byte header, with the data size at offset 40 and samples from 44 on. A
// shorter file fails the test and gives no samples, which keeps the reads below inside the buffer.
// The checks are EXPECT because ASSERT only works in functions returning void.
Samples read_wav(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_GE(bytes.size(), 44u) << file;
    if (bytes.size() < 44) return {};
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(bytes.substr(36, 4), "data");
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + 40, 4);
    EXPECT_EQ(size, bytes.size() - 44) << "data size in the header of " << file;
    Samples s((bytes.size() - 44) / 2);
    std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
    return s;
}

// The peak is an int because the lowest sample, -32768, has a size that int16_t cannot hold. An
// empty clip gives 0.
int loudest(const Samples& s) {
    int peak = 0;
    for (int16_t v : s) peak = std::max(peak, std::abs(int(v)));
    return peak;
}

// Holds for one channel at kRate: 33075 samples are 1.5 seconds.
double seconds(const Samples& s) { return double(s.size()) / kRate; }

// The median fundamental frequency of the voiced stretches, by autocorrelation.
double fundamental(const Samples& s) {
    // A window of 1024 samples is about 46 ms at kRate.
    const int n = 1024;
    std::vector<double> found;
    // The spare 400 samples keep at + i + lag inside the clip at the longest lag. The sum stands
    // on the left because s.size() is unsigned, and subtracting from it would wrap on a short
    // clip.
    for (size_t at = 0; at + n + 400 < s.size(); at += n) {
        double energy = 0;
        for (int i = 0; i < n; ++i) energy += double(s[at + i]) * s[at + i];
        // A mean square under 1e5, an RMS of about 316, is taken as silence and gets no vote in
        // the median.
        if (energy / n < 1e5) continue;
        int best = 0;
        // A lag must correlate better than 0.5 to count, so a noisy window leaves best at 0 and is
        // dropped.
        double best_r = 0.5;
        // These lags search from 22050 / 40 = 551 Hz down to 22050 / 400 = 55 Hz.
        for (int lag = 40; lag <= 400; ++lag) {
            double c = 0, a = 0, b = 0;
            for (int i = 0; i < n; ++i) {
                c += double(s[at + i]) * s[at + i + lag];
                a += double(s[at + i]) * s[at + i];
                b += double(s[at + i + lag]) * s[at + i + lag];
            }
            // Dividing by the energy of both stretches makes r independent of loudness. The + 1
            // avoids 0 / 0 when the shifted stretch is all zeros.
            const double r = c / std::sqrt(a * b + 1);
            if (r > best_r) best_r = r, best = lag;
        }
        if (best) found.push_back(double(kRate) / best);
    }
    if (found.empty()) return 0;
    std::sort(found.begin(), found.end());
    // The median keeps a few windows that locked on to a multiple of the true period from moving
    // the result.
    return found[found.size() / 2];
}

class VoiceLine : public voice::testing::ServedVoice {
protected:
    // A voice writing WAVs into dir_/wavs, and its transcript into dir_.
    void start(bool paced, const std::string& wavs = "wavs") {
        // The name serves for both the folder and the transcript, "cut" giving cut/ and cut.txt,
        // and next_lines builds the transcript's path from wav_dir_. A second start in one test
        // therefore passes another name.
        wav_dir_ = dir_ / wavs;
        serve({SpeakerOptions::Output::wav, wav_dir_.string(), paced}, dir_ / (wavs + ".txt"));
        lines_seen_ = 0;
    }

    int connect_line() {
        const int fd = voice::testing::connect_tcp(server_->port());
        EXPECT_GE(fd, 0);
        return fd;
    }
    static void send_bytes(int fd, const std::string& bytes) {
        // MSG_NOSIGNAL turns a connection closed at the far end into a failed check, where SIGPIPE
        // would end the whole test program. A failed ASSERT leaves only this helper, not the test
        // that called it.
        ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    // Waits until the transcript holds count more lines and returns them without
    // their times, which must count up.
    std::vector<std::string> next_lines(size_t count) {
        const auto give_up = Clock::now() + std::chrono::seconds(20);
        std::vector<std::string> all;
        while (Clock::now() < give_up) {
            // Each pass rereads the file from its start, so the lines of the pass before must go
            // first.
            all.clear();
            std::ifstream in(dir_ / (wav_dir_.filename().string() + ".txt"));
            for (std::string line; std::getline(in, line);) all.push_back(line);
            if (all.size() >= lines_seen_ + count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_GE(all.size(), lines_seen_ + count) << "transcript lines";
        const std::regex timed(R"(^(\d+\.\d{3}) (.*)$)");
        std::vector<std::string> out;
        double last = 0;
        // Hands out every new line, even beyond count, so that an unexpected extra one already
        // written breaks the caller's comparison. Times are compared within one call, and equal
        // ones pass.
        for (size_t i = lines_seen_; i < all.size(); ++i) {
            std::smatch m;
            EXPECT_TRUE(std::regex_match(all[i], m, timed)) << all[i];
            // Without a match there is no time to convert, and std::stod would throw on the empty
            // text.
            if (m.empty()) continue;
            const double t = std::stod(m[1]);
            EXPECT_GE(t, last) << all[i];
            last = t;
            out.push_back(m[2]);
        }
        lines_seen_ = all.size();
        return out;
    }

    // Returns the clips of every utterance since start, not just the new ones, in the order of
    // their numbers.
    std::vector<Samples> wavs() {
        speaker_->wait_idle();
        std::vector<fs::path> files;
        // The folder may be absent when nothing has been spoken, and directory_iterator would
        // throw on it.
        if (fs::exists(wav_dir_))
            for (const auto& e : fs::directory_iterator(wav_dir_)) files.push_back(e.path());
        std::sort(files.begin(), files.end());
        std::vector<Samples> out;
        for (size_t i = 0; i < files.size(); ++i) {
            char name[32];
            // Names must run from 0001.wav without a gap. The zero padding makes the sort by path
            // a sort by number.
            std::snprintf(name, sizeof name, "%04zu.wav", i + 1);
            EXPECT_EQ(files[i].filename(), name);
            out.push_back(read_wav(files[i]));
        }
        return out;
    }

    fs::path wav_dir_;
    size_t lines_seen_ = 0;
};

using voice::testing::say;

const std::string kSentence = "The quick brown fox jumps over the lazy dog, twice over.";

TEST_F(VoiceLine, FramesBecomeTranscriptLinesAndOneWavPerUtterance) {
    start(false);
    const int fd = connect_line();
    send_bytes(fd, encode_frame('I', "") + encode_voice(1, 5, 5, 5) + say("Hello there") + say("") +
                       say("Quorvant \"ready\"") + encode_voice(0, 5, 7, 2));
    // Quotes inside a text are logged with a backslash before them, and the empty text still gets
    // its line.
    EXPECT_EQ(next_lines(6), (std::vector<std::string>{"init", "voice 1 5 5 5", "say \"Hello there\"", "say \"\"",
                                                       "say \"Quorvant \\\"ready\\\"\"", "voice 0 5 7 2"}));
    const std::vector<Samples> audio = wavs();
    ASSERT_EQ(audio.size(), 2u) << "the empty text ends a group and makes no sound";
    for (const Samples& s : audio) EXPECT_GT(loudest(s), 2000);
    ::close(fd);
}

TEST_F(VoiceLine, TextPitchSpeedAndToneEachChangeTheSound) {
    start(false);
    const int fd = connect_line();
    // The settings of a voice frame stay in force for later says, so "default" speaks with the 1 5
    // 5 5 sent by the step before it. Each later step changes one value from that.
    struct Step {
        const char* what;
        std::string frames;
    } steps[] = {
        {"one word", encode_voice(1, 5, 5, 5) + say("Hello")},
        {"default", say(kSentence)},
        {"slowest", encode_voice(1, 5, 5, 0) + say(kSentence)},
        {"fastest", encode_voice(1, 5, 5, 9) + say(kSentence)},
        {"lowest", encode_voice(1, 5, 0, 5) + say(kSentence)},
        {"highest", encode_voice(1, 5, 9, 5) + say(kSentence)},
        {"tone 0", encode_voice(0, 5, 5, 5) + say(kSentence)},
    };
    size_t frames = 0;
    for (const Step& s : steps) {
        send_bytes(fd, s.frames);
        // The second byte tells whether a step opens with a voice frame, which logs a line of its
        // own. The seven steps make 2 + 1 + 5 * 2 = 13 lines.
        frames += s.frames[1] == 'V' ? 2 : 1;
    }
    next_lines(frames);
    const std::vector<Samples> a = wavs();
    ASSERT_EQ(a.size(), std::size(steps));
    // Must follow the order of steps, since the names index the clips.
    enum { word, normal, slow, fast, low, high, tone0 };
    EXPECT_GT(seconds(a[normal]), 3 * seconds(a[word])) << "longer text, longer audio";
    EXPECT_GT(seconds(a[slow]), 1.5 * seconds(a[normal]));
    EXPECT_GT(seconds(a[normal]), 1.4 * seconds(a[fast]));
    const double f_low = fundamental(a[low]), f_normal = fundamental(a[normal]), f_high = fundamental(a[high]);
    EXPECT_GT(f_normal, 1.15 * f_low) << f_low << " Hz to " << f_normal << " Hz";
    EXPECT_GT(f_high, 1.15 * f_normal) << f_normal << " Hz to " << f_high << " Hz";
    EXPECT_NE(a[low], a[high]);
    const double f_tone0 = fundamental(a[tone0]);
    // The tone may move the pitch either way: with tone 1 at 100 Hz, tone 0 must lie above 130 Hz
    // or below about 77 Hz.
    EXPECT_TRUE(f_tone0 > 1.3 * f_normal || f_tone0 < f_normal / 1.3)
        << "tone 0 at " << f_tone0 << " Hz, tone 1 at " << f_normal << " Hz";
    ::close(fd);
}

TEST_F(VoiceLine, PhoneticMarkersAreNotSpoken) {
    start(false);
    const int fd = connect_line();
    // One sentence with the word marked, written plainly and left out, so that the lengths show
    // which parts were spoken.
    send_bytes(fd, say("the <<~kyoo>> moves") + say("the kyoo moves") + say("the  moves"));
    next_lines(3);
    const std::vector<Samples> a = wavs();
    ASSERT_EQ(a.size(), 3u);
    // The synthesiser varies by a few samples from one call to the next; spoken
    // markers would add more than half a second.
    EXPECT_NEAR(seconds(a[0]), seconds(a[1]), 0.05 * seconds(a[1]))
        << "the replacement is spoken as written, the markers not at all";
    EXPECT_GT(seconds(a[0]), seconds(a[2]) + 0.15) << "the replacement is spoken";
    ::close(fd);
}

TEST_F(VoiceLine, StopCutsTheLineAtOnceAndDropsWhatIsQueued) {
    std::string line;
    while (line.size() < 255) line += kSentence + " ";
    // Five copies of 57 characters make 285, which are cut to exactly 255.
    line.resize(255);

    // Speaks the line to its end first, unpaced, to learn the full length that the cut one is
    // measured against.
    start(false, "whole");
    int fd = connect_line();
    send_bytes(fd, say(line));
    next_lines(1);
    const std::vector<Samples> whole = wavs();
    ASSERT_EQ(whole.size(), 1u);
    ::close(fd);
    stop();

    start(true, "cut");  // at the pace of playing, the line is still going when the stop comes
    fd = connect_line();
    send_bytes(fd, say(line) + say("queued one") + say("queued two"));
    // The stop must meet a line already sounding. Sent sooner, it could drop the line from the
    // queue and leave no WAV to measure.
    ASSERT_TRUE(speaker_->wait_sound(1, std::chrono::seconds(20)));
    send_bytes(fd, encode_frame('X', ""));
    // Three says and the stop: a text is logged when it arrives, even if it is dropped later.
    next_lines(4);
    const std::vector<Samples> cut = wavs();
    ASSERT_EQ(cut.size(), 1u) << "the queued texts are never spoken";
    EXPECT_LT(seconds(cut[0]), seconds(whole[0]) / 4) << "cut after " << seconds(cut[0]) << " s of "
                                                      << seconds(whole[0]) << " s";
    const Figures f = speaker_->take_figures();
    EXPECT_EQ(f.stop.size(), 1u);

    send_bytes(fd, say("still here"));
    EXPECT_EQ(next_lines(1), std::vector<std::string>{"say \"still here\""});
    EXPECT_EQ(wavs().size(), 2u) << "a stop does not silence what comes after it";
    ::close(fd);
}

TEST_F(VoiceLine, UtterancesOfAGroupArePausedBetweenAndTheFirstIsNotHeldBack) {
    // Paced, so that the second say has to wait while the first plays and the gap between them can
    // be measured.
    start(true);
    const int fd = connect_line();
    const double pause = std::chrono::duration<double, std::milli>(Speaker::kGroupPause).count();
    struct Round {
        const char* what;
        std::string frames;
        bool paused;
    } rounds[] = {
        {"one group", say("1") + say("End row="), true},
        {"a group ended between", say("1") + say("") + say("End row="), false},
    };
    size_t files = 0;
    for (const Round& r : rounds) {
        speaker_->take_figures();
        send_bytes(fd, r.frames);
        next_lines(r.paused ? 2 : 3);
        const std::vector<Samples> audio = wavs();
        // The clips of earlier rounds are still in the folder, so this round's first clip is at
        // index files.
        ASSERT_EQ(audio.size(), files + 2);
        const double first_ms = 1000 * seconds(audio[files]);
        files = audio.size();
        const Figures f = speaker_->take_figures();
        ASSERT_EQ(f.start.size(), 2u) << r.what;
        EXPECT_LT(f.start[0], pause / 2) << r.what << ": the first sample is not held back";
        // Both arrived together: the second began when the first had played, and a pause later.
        const double gap = f.start[1] - f.start[0] - first_ms;
        // Starts at 10 and 510 ms around a clip of 300 ms leave a gap of 200 ms. The paused round
        // allows 25 ms of slack.
        if (r.paused)
            EXPECT_GT(gap, pause - 25) << r.what;
        else
            EXPECT_LT(gap, pause / 2) << r.what;
    }
    ::close(fd);
}

TEST_F(VoiceLine, AMalformedFrameIsReportedAndSkippedAndTheConnectionKept) {
    start(false);
    const int fd = connect_line();
    std::string damaged = say("damaged");
    // One flipped bit in the last byte spoils the check but not the length, so the next frame is
    // still found.
    damaged.back() = char(damaged.back() ^ 0x40);
    send_bytes(fd, damaged + say("after it"));
    EXPECT_EQ(next_lines(2), (std::vector<std::string>{"error bad check", "say \"after it\""}));
    send_bytes(fd, "junk" + say("later"));
    // The four stray bytes make one report, which names the first of them, 'j'.
    EXPECT_EQ(next_lines(2), (std::vector<std::string>{"error stray byte 0x6A", "say \"later\""}));
    EXPECT_EQ(wavs().size(), 2u);
    ::close(fd);
}

TEST_F(VoiceLine, AfterAClosedConnectionTheNextOneIsServed) {
    start(false);
    int fd = connect_line();
    send_bytes(fd, say("first") + say("cut off").substr(0, 5));
    EXPECT_EQ(next_lines(1), std::vector<std::string>{"say \"first\""});
    ::close(fd);
    // Half a frame may still be completed while the connection is open, so it becomes an error
    // only at the close.
    EXPECT_EQ(next_lines(1), std::vector<std::string>{"error incomplete frame"});

    fd = connect_line();
    send_bytes(fd, say("second"));
    EXPECT_EQ(next_lines(1), std::vector<std::string>{"say \"second\""});
    EXPECT_EQ(wavs().size(), 2u);
    ::close(fd);
}

TEST_F(VoiceLine, APortAlreadyTakenIsReportedClearly) {
    start(false);
    const std::string port = std::to_string(server_->port());

    VoiceServer second(*speaker_, *transcript_);
    std::string error;
    EXPECT_FALSE(second.listen(server_->port(), error));
    EXPECT_NE(error.find("port " + port + " on 127.0.0.1 is taken"), std::string::npos) << error;

    const fs::path said = dir_ / "stderr.txt";
    const std::string command = std::string(QUORVANT_VOICE_PROGRAM) + " --no-audio --port " + port + " 2>" +
                                said.string() + " >/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    std::ifstream in(said);
    std::stringstream text;
    text << in.rdbuf();
    // A shell that could not start the program would also exit with a non-zero status, so the
    // message is what proves the cause.
    EXPECT_NE(text.str().find("is taken"), std::string::npos) << text.str();
}

}  // namespace
}  // namespace voice
