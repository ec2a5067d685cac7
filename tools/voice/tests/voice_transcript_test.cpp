// A transcript that cannot be written costs the transcript and never the
// speech: the reason is spoken and logged once, and every utterance is still
// spoken. A missing folder fails at the start; a full disk (/dev/full) at the
// first write.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "voice_fixture.h"

namespace voice {
namespace {

namespace fs = std::filesystem;
using namespace voice::testing;

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

size_t wavs(const fs::path& dir) {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) n += e.path().extension() == ".wav";
    return n;
}

TEST(TranscriptFailure, AFullDiskIsReportedOnceAndLinesAreStillTaken) {
    std::FILE* full = std::fopen("/dev/full", "a");
    ASSERT_NE(full, nullptr);
    std::atomic<int> reports{0};
    std::string why;
    {
        Transcript transcript(full);
        transcript.on_failure([&](const std::string& reason) {
            if (reports++ == 0) why = reason;
        });
        // Batch after batch, each one refused.
        for (int batch = 0; batch < 5; ++batch) {
            for (int i = 0; i < 100; ++i) transcript.line("say \"a line the disk has no room for\"");
            ASSERT_TRUE(wait_for([&] { return reports.load() >= 1; }));
        }
    }
    std::fclose(full);
    EXPECT_EQ(reports.load(), 1);
    EXPECT_EQ(why, std::strerror(ENOSPC));
}

class VoiceWithoutItsTranscript : public TestFolder {};

TEST_F(VoiceWithoutItsTranscript, SaysWhyOnceAndSpeaksEveryUtterance) {
    struct Case {
        const char* what;
        fs::path transcript;
    } cases[] = {
        {"a folder that is not there", dir_ / "missing" / "t.txt"},
        {"a disk with no room", "/dev/full"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path wav_dir = dir_ / "wav";
        fs::remove_all(wav_dir);
        fs::create_directory(wav_dir);
        const fs::path log = dir_ / "voice.log";
        fs::remove(log);
        Child voice({QUORVANT_VOICE_PROGRAM, "--port", "0", "--wav-dir", wav_dir, "--fast", "--transcript",
                     c.transcript},
                    log);
        const int port = voice.port();
        ASSERT_NE(port, 0) << "the voice did not start\n" << voice.said();
        const int m = connect_tcp(port);
        ASSERT_GE(m, 0);
        EXPECT_EQ(receive(m, 1), "H");
        for (unsigned round = 1; round <= 3; ++round) {
            const std::string frames = say("utterance " + std::to_string(round)) + ping(round);
            ASSERT_EQ(send_within(m, frames, milliseconds(5000)), frames.size());
            EXPECT_EQ(receive(m, 1), std::string(1, char(0x80 | round))) << voice.said();
        }
        // The report is an utterance of its own, beside the three.
        EXPECT_TRUE(wait_for([&] { return wavs(wav_dir) >= 4; })) << voice.said();
        ::close(m);
        voice.signal(SIGTERM);
        const int status = voice.wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << voice.said();
        EXPECT_EQ(count(voice.said(), "cannot be written"), 1u) << voice.said();
        EXPECT_EQ(wavs(wav_dir), 4u) << "three utterances and one report";
    }
}

}  // namespace
}  // namespace voice
