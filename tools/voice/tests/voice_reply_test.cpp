// What the voice sends back to the driver over the same socket: the greeting
// and the count of finished says (docs/wire-protocol.md), and the bound on
// its queue.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "frame_decoder.h"
#include "line_ends.h"
#include "speaker.h"
#include "transcript.h"
#include "voice_server.h"

namespace voice {
namespace {

namespace fs = std::filesystem;
using namespace voice::testing;

std::string say(const std::string& text) { return encode_frame('S', text); }
const std::string kHello = encode_frame('H', "");
const std::string kStop = encode_frame('X', "");

std::string counts(std::initializer_list<unsigned> n) {
    std::string out;
    for (unsigned c : n) out += char(0x80 | (c & 0x7F));
    return out;
}

std::string long_line() {
    std::string line;
    while (line.size() < 255) line += "The quick brown fox jumps over the lazy dog. ";
    line.resize(255);
    return line;
}

class VoiceReply : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "voice-reply-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (fd_ >= 0) ::close(fd_);
        if (server_) {
            server_->shutdown();
            serving_.join();
            speaker_->close();
            server_.reset();
            speaker_.reset();
            transcript_.reset();
            std::fclose(file_);
        }
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // paced: says take as long as playing them would.
    void start(bool paced) {
        file_ = std::fopen((dir_ / "transcript.txt").c_str(), "w");
        transcript_ = std::make_unique<Transcript>(file_);
        speaker_ = std::make_unique<Speaker>();
        std::string note;
        ASSERT_TRUE(speaker_->open({SpeakerOptions::Output::wav, (dir_ / "wav").string(), paced}, note)) << note;
        server_ = std::make_unique<VoiceServer>(*speaker_, *transcript_);
        std::string error;
        ASSERT_TRUE(server_->listen(0, error)) << error;
        serving_ = std::thread([this] { server_->run(); });
        fd_ = connect_tcp(server_->port());
        ASSERT_GE(fd_, 0);
    }
    void send(const std::string& bytes) { ASSERT_EQ(send_within(fd_, bytes, milliseconds(5000)), bytes.size()); }
    std::string transcript() const { return read_text(dir_ / "transcript.txt"); }

    fs::path dir_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<Transcript> transcript_;
    std::unique_ptr<Speaker> speaker_;
    std::unique_ptr<VoiceServer> server_;
    std::thread serving_;
    int fd_ = -1;
};

TEST_F(VoiceReply, GreetsWhenTheLineOpensAndAnswersEveryHello) {
    start(false);
    EXPECT_EQ(receive(fd_, 1), "H") << "greeted as soon as the connection is taken";
    send(kHello);
    EXPECT_EQ(receive(fd_, 1), "H");
    send(kHello + kHello);
    EXPECT_EQ(receive(fd_, 2), "HH");
    EXPECT_TRUE(wait_for([&] { return transcript().find("hello\n") != std::string::npos; }));
    EXPECT_EQ(receive(fd_, 1, milliseconds(300)), "") << "nothing more without says";
}

TEST_F(VoiceReply, FinishedSaysAreCountedInOrderEmptyOnesIncludedFromEachGreeting) {
    start(false);
    ASSERT_EQ(receive(fd_, 1), "H");
    // Empty texts and texts with nothing to say finish as they reach the
    // head of the queue, in their turn.
    send(say("one") + say("") + say("two") + say("  \xC4\xC4 ") + say("three"));
    EXPECT_EQ(receive(fd_, 5), counts({1, 2, 3, 4, 5}));
    send(kHello + say("again"));
    EXPECT_EQ(receive(fd_, 2), "H" + counts({1})) << "a hello starts the count afresh";

    // The count is sent in its low 7 bits, and goes on past 127.
    std::string many, want;
    for (unsigned i = 1; i <= 130; ++i) many += say(""), want += counts({i + 1});
    send(many);
    EXPECT_EQ(receive(fd_, want.size()), want);
}

TEST_F(VoiceReply, AStopCountsEverythingReceivedOnce) {
    start(true);
    ASSERT_EQ(receive(fd_, 1), "H");
    send(say(long_line()) + say("queued") + say("") + say("queued too"));
    ASSERT_TRUE(speaker_->wait_sound(1, std::chrono::seconds(20)));
    send(kStop);
    EXPECT_EQ(receive(fd_, 1), counts({4}));
    EXPECT_EQ(receive(fd_, 1, milliseconds(500)), "") << "the cut line's end counts nothing more";
    send(kStop);
    EXPECT_EQ(receive(fd_, 1), counts({4})) << "a stop with nothing outstanding is answered too";
    send(say(""));
    EXPECT_EQ(receive(fd_, 1), counts({5}));
}

TEST_F(VoiceReply, AFullQueueDropsItsOldestSaysAndSaysSo) {
    start(true);
    ASSERT_EQ(receive(fd_, 1), "H");
    const unsigned total = Speaker::kQueueLimit + 50;
    std::string flood = say(long_line());
    for (unsigned i = 2; i <= total; ++i) flood += say("word " + std::to_string(i));
    send(flood);
    ASSERT_TRUE(wait_for([&] { return transcript().find("queue full") != std::string::npos; }));
    std::smatch m;
    const std::string text = transcript();
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(queue full: (\d+) oldest says dropped)"))) << text;
    // The first line was taken by the speaker before the flood filled the queue, or not.
    const unsigned dropped = unsigned(std::stoul(m[1]));
    EXPECT_GE(dropped, total - Speaker::kQueueLimit - 1);
    EXPECT_LE(dropped, total - Speaker::kQueueLimit);
    // Dropped says count as finished (dropping the second finishes the first,
    // still being spoken): all but the queue's worth.
    const std::string sent = receive(fd_, 1000, milliseconds(500));
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(unsigned(uint8_t(sent.back()) & 0x7F), (total - Speaker::kQueueLimit) & 0x7F);
    send(kStop);
    EXPECT_TRUE(wait_for([&] {
        const std::string more = receive(fd_, 1, milliseconds(100));
        return !more.empty() && more.back() == char(0x80 | (total & 0x7F));
    }));
}

}  // namespace
}  // namespace voice
