// Braille: the window over an utterance, and the voice as a BrlAPI client of
// a real brltty whose display is its TTY driver on a pseudo-terminal of the
// test's (no hardware): what the driver draws there is what the display shows,
// and what the test types there are the display's keys. Its BrlAPI server
// listens on 127.0.0.1 only. Skipped when brltty is not installed.
#include <fcntl.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "braille_window.h"
#include "frame_decoder.h"
#include "line_ends.h"

namespace voice {
namespace {

namespace fs = std::filesystem;
using namespace voice::testing;

TEST(VoiceBraille, TheWindowMovesAWholeDisplayAlongAndStopsAtTheEnds) {
    BrailleWindow w(4);
    w.show("abcdefghij");
    struct Step {
        char move;  // f forward, b back, - none
        bool moved;
        const char* cells;
    } steps[] = {
        {'-', false, "abcd"}, {'b', false, "abcd"}, {'f', true, "efgh"}, {'f', true, "ij  "},
        {'f', false, "ij  "}, {'b', true, "efgh"},  {'b', true, "abcd"},
    };
    for (const Step& s : steps) {
        const bool moved = s.move == 'f' ? w.forward() : s.move == 'b' ? w.back() : false;
        EXPECT_EQ(moved, s.moved) << s.cells;
        EXPECT_EQ(w.cells(), s.cells);
    }
    w.show("xy");
    EXPECT_EQ(w.cells(), "xy  ") << "a new text starts at its beginning";
    EXPECT_FALSE(w.forward());
    w.show("");
    EXPECT_EQ(w.cells(), "    ");
}

class VoiceBrailleDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists("/usr/sbin/brltty") && !fs::exists("/usr/bin/brltty")) GTEST_SKIP() << "no brltty";
        std::string pattern = (fs::temp_directory_path() / "voice-braille-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal_, 0);
        ASSERT_EQ(grantpt(terminal_), 0);
        ASSERT_EQ(unlockpt(terminal_), 0);
        fcntl(terminal_, F_SETFL, fcntl(terminal_, F_GETFL) | O_NONBLOCK);
        // Held open, so that the terminal stays there between the driver's writes.
        other_end_ = ::open(ptsname(terminal_), O_RDWR | O_NOCTTY);
        ASSERT_GE(other_end_, 0);
        // BrlAPI's port is 4101 plus the display number: take one that is free.
        for (int n = 40; n < 200 && host_.empty(); ++n) {
            const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(uint16_t(4101 + n));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) host_ = "127.0.0.1:" + std::to_string(n);
            ::close(probe);
        }
        ASSERT_FALSE(host_.empty());
        const std::string brltty = fs::exists("/usr/sbin/brltty") ? "/usr/sbin/brltty" : "/usr/bin/brltty";
        service_ = std::make_unique<Child>(
            std::vector<std::string>{brltty, "-n", "-e", "-q", "-b", "tt", "-d", std::string("serial:") + ptsname(terminal_),
                                     "-x", "no", "-s", "no", "-A", "auth=none,host=" + host_, "-f", "/dev/null",
                                     "-P", (dir_ / "pid").string(), "-U", (dir_ / "updatable").string(), "-W",
                                     (dir_ / "writable").string()},
            dir_ / "brltty.log");
        ASSERT_TRUE(shown("no screen")) << "brltty's display came up\n" << service_->said();
        voice_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/env", "BRLAPI_HOST=" + host_, "BRLAPI_AUTH=none",
                                     QUORVANT_VOICE_PROGRAM, "--braille", "--no-audio", "--fast", "--port", "0"},
            dir_ / "voice.log");
        const int port = voice_->port();
        ASSERT_NE(port, 0) << voice_->said();
        fd_ = connect_tcp(port);
        ASSERT_GE(fd_, 0);
    }
    void TearDown() override {
        if (fd_ >= 0) ::close(fd_);
        voice_.reset();
        service_.reset();
        if (other_end_ >= 0) ::close(other_end_);
        if (terminal_ >= 0) ::close(terminal_);
        std::error_code ec;
        if (!dir_.empty() && !getenv("KEEP")) fs::remove_all(dir_, ec);
    }
    // Until the driver draws text on the display (in its latest drawing).
    bool shown(const std::string& text) {
        return wait_for([&] {
            char buffer[8192];
            for (ssize_t n; (n = ::read(terminal_, buffer, sizeof buffer)) > 0;) drawn_.append(buffer, size_t(n));
            const size_t last = drawn_.rfind("\x1b[J");  // each drawing clears, then writes
            return last != std::string::npos && drawn_.find(text, last) != std::string::npos;
        }, milliseconds(5000));
    }
    void press(const char* key) { ASSERT_GT(::write(terminal_, key, std::strlen(key)), 0); }

    fs::path dir_;
    int terminal_ = -1, other_end_ = -1, fd_ = -1;
    std::string host_, drawn_;
    std::unique_ptr<Child> service_, voice_;
};

TEST_F(VoiceBrailleDisplay, TheLatestUtteranceIsShownAsSentAndScrolledWithTheDisplaysKeys) {
    send_within(fd_, encode_frame('S', "first") + encode_frame('S', "Caf\x82 au lait, and more text than the display holds."),
                milliseconds(1000));
    // The driver shows the text as UTF-8: code page 437's 82h is e acute.
    EXPECT_TRUE(shown("Caf\xc3\xa9 au lait, and more text than the ")) << drawn_;
    press("\x1bOC");  // the next window
    EXPECT_TRUE(shown("play holds.")) << drawn_;
    press("\x1bOD");  // and back
    EXPECT_TRUE(shown("Caf\xc3\xa9 au lait")) << drawn_;
    send_within(fd_, encode_frame('S', "") + encode_frame('S', "Newer."), milliseconds(1000));
    EXPECT_TRUE(shown("Newer.")) << "an empty say leaves the display alone, the next text replaces it\n" << drawn_;
}

}  // namespace
}  // namespace voice
