// The voice never stops reading the emulator's line: not for an output that
// does not drain, not for a flood of says, not for a frame that never ends.
// (When it stopped, DOSBox's nullmodem send blocked and the emulator froze.)
// The program itself is run, as the run command and the link run it.
#include <gtest/gtest.h>

#include <string>

#include "frame_decoder.h"
#include "voice_fixture.h"

namespace voice {
namespace {

namespace fs = std::filesystem;
using namespace voice::testing;

using VoiceStall = TestFolder;

TEST_F(VoiceStall, AStandardOutputNobodyReadsNeverStopsTheReading) {
    int out[2];
    ASSERT_EQ(::pipe(out), 0);  // the transcript goes here, and nobody reads it
    Child voice({QUORVANT_VOICE_PROGRAM, "--no-audio", "--fast", "--port", "0"}, dir_ / "voice.log", out[1]);
    ::close(out[1]);
    const int port = voice.port();
    ASSERT_NE(port, 0) << voice.said();
    const int fd = connect_tcp(port);
    ASSERT_GE(fd, 0);
    // Many times what the pipe and both socket buffers can hold.
    std::string flood;
    const std::string line = encode_frame('S', std::string(250, 'w')) + encode_frame('P', "\x05");
    while (flood.size() < (32u << 20)) flood += line;
    EXPECT_EQ(send_within(fd, flood, milliseconds(30000)), flood.size()) << "the voice stopped reading";
    receive(fd, 1 << 20, milliseconds(200));  // the echoes sent back so far
    ASSERT_EQ(send_within(fd, encode_frame('H', ""), milliseconds(1000)), 4u);
    EXPECT_TRUE(wait_for([&] { return receive(fd, 1 << 16, milliseconds(100)).find('H') != std::string::npos; },
                         milliseconds(5000)))
        << "still answering";
    ::close(fd);
    ::close(out[0]);
}

TEST_F(VoiceStall, AFrameThatNeverEndsIsGivenUpAndTheFramesAfterItAreTaken) {
    const fs::path transcript = dir_ / "transcript.txt";
    Child voice({QUORVANT_VOICE_PROGRAM, "--no-audio", "--fast", "--port", "0", "--transcript", transcript},
                dir_ / "voice.log");
    const int port = voice.port();
    ASSERT_NE(port, 0) << voice.said();
    // The length byte promises 40 bytes; 5 come.
    const std::string broken = encode_frame('S', std::string(40, 'x')).substr(0, 8);
    struct Case {
        const char* what;
        bool pause;  // the next frame comes later, or in the same burst
    } cases[] = {{"the next frame a second later", true}, {"the next frame right behind", false}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string later = "later " + std::to_string(++n);
        const int fd = connect_tcp(port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send_within(fd, broken + (c.pause ? "" : encode_frame('S', later)), milliseconds(1000)),
                  broken.size() + (c.pause ? 0 : later.size() + 4));
        if (c.pause) {
            std::this_thread::sleep_for(milliseconds(1000));
            send_within(fd, encode_frame('S', later), milliseconds(1000));
        }
        const std::string want = "say \"" + later + "\"";
        EXPECT_TRUE(wait_for([&] { return read_text(transcript).find(want) != std::string::npos; },
                             milliseconds(3000)))
            << c.what << ":\n" << read_text(transcript);
        const std::string text = read_text(transcript);
        const size_t error = text.rfind("error incomplete frame", text.find(want));
        EXPECT_NE(error, std::string::npos) << c.what << ": reported before the frame behind it\n" << text;
        ::close(fd);
    }
}

}  // namespace
}  // namespace voice
