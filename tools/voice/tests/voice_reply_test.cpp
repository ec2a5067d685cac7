// What the voice sends back to the driver over the same socket: the greeting,
// and the echo of each ping once everything before it has finished
// (docs/wire-protocol.md); and the bound on its queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "frame_decoder.h"
#include "voice_fixture.h"

namespace voice {
namespace {

namespace fs = std::filesystem;
using namespace voice::testing;

const std::string kHello = encode_frame('H', "");
const std::string kStop = encode_frame('X', "");

std::string echoes(std::initializer_list<unsigned> sequences) {
    std::string out;
    for (unsigned s : sequences) out += char(0x80 | (s & 0x7F));
    return out;
}

// How long a WAV file the voice wrote plays, in seconds.
double wav_seconds(const fs::path& file) {
    const std::string wav = read_text(file);
    if (wav.size() < 44) return 0;
    const auto byte = [&](size_t i) { return uint32_t(uint8_t(wav[i])); };
    const uint32_t rate = byte(24) | byte(25) << 8 | byte(26) << 16 | byte(27) << 24;
    return rate ? double(wav.size() - 44) / 2 / rate : 0;
}

std::string long_line() {
    std::string line;
    while (line.size() < 255) line += "The quick brown fox jumps over the lazy dog. ";
    line.resize(255);
    return line;
}

class VoiceReply : public ServedVoice {
protected:
    void TearDown() override {
        if (fd_ >= 0) ::close(fd_);
        ServedVoice::TearDown();
    }
    // paced: says take as long as playing them would.
    void start(bool paced) {
        serve({SpeakerOptions::Output::wav, (dir_ / "wav").string(), paced}, dir_ / "transcript.txt");
        fd_ = connect_tcp(server_->port());
        ASSERT_GE(fd_, 0);
    }
    void send(const std::string& bytes) { ASSERT_EQ(send_within(fd_, bytes, milliseconds(5000)), bytes.size()); }
    std::string transcript() const { return read_text(dir_ / "transcript.txt"); }

    int fd_ = -1;
};

TEST_F(VoiceReply, GreetsWhenTheLineOpensAndAnswersEveryHelloButNoSay) {
    start(false);
    EXPECT_EQ(receive(fd_, 1), "H") << "greeted as soon as the connection is taken";
    send(kHello);
    EXPECT_EQ(receive(fd_, 1), "H");
    send(kHello + say("one") + say("") + kHello);
    EXPECT_EQ(receive(fd_, 2), "HH");
    EXPECT_TRUE(wait_for([&] { return transcript().find("say \"one\"\n") != std::string::npos; }));
    speaker_->wait_idle();
    EXPECT_EQ(receive(fd_, 1, milliseconds(300)), "") << "says are not answered";
}

TEST_F(VoiceReply, PingsAreEchoedInOrderWithTheirOwnSequence) {
    start(false);
    ASSERT_EQ(receive(fd_, 1), "H");
    // Empty texts and texts with nothing to say finish as they reach the
    // head of the queue, in their turn.
    send(say("one") + ping(1) + say("") + ping(2) + say("  \xC4\xC4 ") + ping(3) + ping(3) + say("") + ping(9));
    EXPECT_EQ(receive(fd_, 5), echoes({1, 2, 3, 3, 9}));
    EXPECT_TRUE(wait_for([&] { return transcript().find("ping 9\n") != std::string::npos; }));

    // Only the low 7 bits go back, under the top bit.
    send(ping(0) + ping(127) + ping(128) + ping(255));
    EXPECT_EQ(receive(fd_, 4), "\x80\xFF\x80\xFF");
}

TEST_F(VoiceReply, APingWaitsForTheLineBeforeItToBeSpokenAndAHelloChangesNothing) {
    start(true);
    ASSERT_EQ(receive(fd_, 1), "H");
    const auto sent = std::chrono::steady_clock::now();
    send(say("The quick brown fox jumps over the lazy dog.") + ping(5) + kHello + say("") + ping(6));
    EXPECT_EQ(receive(fd_, 1, milliseconds(1000)), "H") << "the hello is answered at once, ahead of the echoes";
    EXPECT_EQ(receive(fd_, 2, milliseconds(20000)), echoes({5, 6}));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    const double line = wav_seconds(dir_ / "wav" / "0001.wav");
    EXPECT_GT(line, 1.0) << "the line is long enough to tell";
    EXPECT_GE(waited, line - 0.02) << "echoed before the line could have been heard to its end";
}

TEST_F(VoiceReply, AStopEchoesTheLatestPingAtOnce) {
    start(true);
    ASSERT_EQ(receive(fd_, 1), "H");
    send(kStop);
    EXPECT_EQ(receive(fd_, 1, milliseconds(300)), "") << "no ping yet: nothing to echo";
    send(say(long_line()) + ping(1) + say("queued") + ping(2) + say("queued too"));
    ASSERT_TRUE(speaker_->wait_sound(1, std::chrono::seconds(20)));
    EXPECT_EQ(receive(fd_, 1, milliseconds(200)), "") << "the line is still being spoken";
    send(kStop);
    EXPECT_EQ(receive(fd_, 1, milliseconds(1000)), echoes({2})) << "the cut line's ping and the one after it";
    EXPECT_EQ(receive(fd_, 1, milliseconds(500)), "") << "the cut line's end echoes nothing more";
    send(kStop);
    EXPECT_EQ(receive(fd_, 1, milliseconds(1000)), echoes({2})) << "each stop is answered";
    send(say("") + ping(3));
    EXPECT_EQ(receive(fd_, 1, milliseconds(1000)), echoes({3}));
}

TEST_F(VoiceReply, AFullQueueDropsItsOldestAndEchoesADroppedPing) {
    start(true);
    ASSERT_EQ(receive(fd_, 1), "H");
    const unsigned words = Speaker::kQueueLimit + 50;
    std::string flood = say(long_line()) + ping(1);
    for (unsigned i = 1; i <= words; ++i) flood += say("word " + std::to_string(i));
    flood += ping(2);
    send(flood);
    EXPECT_EQ(receive(fd_, 1, milliseconds(5000)), echoes({1})) << "dropped, long before the line ends";
    ASSERT_TRUE(wait_for([&] { return transcript().find("queue full") != std::string::npos; }));
    std::smatch m;
    const std::string text = transcript();
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(queue full: (\d+) oldest says dropped)"))) << text;
    // The line was taken by the speaker before the flood filled the queue, or
    // it was dropped too; the ping is not counted among the says.
    const unsigned dropped = unsigned(std::stoul(m[1]));
    const unsigned items = words + 3;
    EXPECT_GE(dropped, items - Speaker::kQueueLimit - 2);
    EXPECT_LE(dropped, items - Speaker::kQueueLimit - 1);
    EXPECT_EQ(receive(fd_, 1, milliseconds(300)), "") << "the last ping still waits its turn";
    send(kStop);
    EXPECT_EQ(receive(fd_, 1, milliseconds(1000)), echoes({2}));
}

}  // namespace
}  // namespace voice
