// quorvant-link between a machine (a TCP client, as DOSBox's nullmodem and
// QEMU's serial socket are) and engines (the real voice, or a bare socket
// standing for one), run as programs.
#include <grp.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "frame_decoder.h"
#include "voice_fixture.h"
#include "private_socket.h"

namespace voice {
namespace {

namespace fs = std::filesystem;
using namespace voice::testing;

// Runs the link as a separate program and checks from both ends what passes through it. A test
// starts the link, connects a machine over TCP and attaches engines at the Unix socket, either
// bare sockets it reads and writes itself or real voices. Connecting can return before the link
// has dealt with the newcomer, so where order matters a test waits for the link's log to note it.
// Descriptors gather in fds_ for TearDown to close; a test that closes one itself must take it
// out.
class LinkTest : public TestFolder {
protected:
    void SetUp() override {
        TestFolder::SetUp();
        socket_ = dir_ / "link" / "engines";
    }
    void TearDown() override {
        for (int fd : fds_) ::close(fd);
        // ~Child kills and reaps a program still running, so none is left writing into the folder
        // when it is removed.
        engines_.clear();
        link_.reset();
        TestFolder::TearDown();
    }
    void start_link() {
        link_ = std::make_unique<Child>(
            std::vector<std::string>{QUORVANT_LINK_PROGRAM, "--port", "0", "--socket", socket_}, dir_ / "link.log");
        port_ = link_->port();
        ASSERT_NE(port_, 0) << link_->said();
    }
    int machine() {
        const int fd = connect_tcp(port_);
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        return fd;
    }
    // A bare socket where an engine would be.
    int bare_engine() {
        bool retry = false;
        std::string error;
        const int fd = attach_private(socket_, retry, error);
        EXPECT_GE(fd, 0) << error;
        fds_.push_back(fd);
        return fd;
    }
    Child& engine() {
        // Engines share one log and one transcript. The returned reference outlives a later call,
        // because a growing vector moves the pointers and not the Child they own.
        engines_.push_back(std::make_unique<Child>(
            std::vector<std::string>{QUORVANT_VOICE_PROGRAM, "--link", socket_, "--no-audio", "--fast",
                                     "--transcript", dir_ / "transcript.txt"},
            dir_ / "engine.log"));
        return *engines_.back();
    }
    static void send(int fd, const std::string& bytes) {
        ASSERT_EQ(send_within(fd, bytes, milliseconds(5000)), bytes.size());
    }
    std::string transcript() const { return read_text(dir_ / "transcript.txt"); }
    // Until the link has noted what it is told, so that the next step meets it done.
    bool link_noted(const std::string& what, size_t times = 1) {
        // The log is counted from its start, so a second event of a kind needs times = 2; with 1
        // the first note would end the wait at once.
        return wait_for([&] {
            const std::string text = link_->said();
            size_t n = 0;
            for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
            return n >= times;
        });
    }

    fs::path socket_;
    std::unique_ptr<Child> link_;
    std::vector<std::unique_ptr<Child>> engines_;
    std::vector<int> fds_;
    int port_ = 0;
};

TEST_F(LinkTest, PassesEveryByteBothWaysUnchanged) {
    start_link();
    // The machine comes first: if it joined a link that already had an engine, the engine would be
    // sent an H frame ahead of the bytes compared here.
    const int m = machine();
    ASSERT_TRUE(link_noted("the machine connected"));
    const int e = bare_engine();
    ASSERT_TRUE(link_noted("an engine attached"));
    std::string all;
    // 16384 bytes. Each round holds every byte value but starts one further on (round 1 runs 1 to
    // 255, then 0), so a lost or swapped block shows.
    for (int round = 0; round < 64; ++round)
        for (int b = 0; b < 256; ++b) all += char(b + round);
    send(m, all);
    EXPECT_EQ(receive(e, all.size()), all);
    send(e, all);
    EXPECT_EQ(receive(m, all.size()), all);
}

TEST_F(LinkTest, GoneWhenTheEngineGoesAndNothingKeptForTheNext) {
    start_link();
    const int m = machine();
    ASSERT_TRUE(link_noted("the machine connected"));
    int e = bare_engine();
    ASSERT_TRUE(link_noted("an engine attached"));
    send(e, "x");
    ::close(e);
    // The next descriptor opened may get the same number, which TearDown would then close twice.
    fds_.erase(std::find(fds_.begin(), fds_.end(), e));
    EXPECT_EQ(receive(m, 2), "xG");
    send(m, "said to nobody");
    // Gives the link time to read and drop the bytes while no engine is there; read later, they
    // could reach the next one.
    std::this_thread::sleep_for(milliseconds(200));
    e = bare_engine();
    ASSERT_TRUE(link_noted("an engine attached", 2));
    send(m, "heard");
    // Asks for 64 bytes where 5 are due, so that leftovers would show.
    EXPECT_EQ(receive(e, 64, milliseconds(500)), "heard") << "bytes from while no engine was attached are dropped";
}

TEST_F(LinkTest, AnEngineKilledAndAnotherStartedIsGreetedThroughAndHeard) {
    start_link();
    const int m = machine();
    ASSERT_TRUE(link_noted("the machine connected"));
    Child& first = engine();
    EXPECT_EQ(receive(m, 1), "H") << "the engine greets as it attaches\n" << first.said();
    // A hello brings H and a ping its number plus 0x80, so 1 returns as 0x81; says bring nothing.
    // The pings follow the says, so \x82 shows the engine has got past "one" before it is killed.
    send(m, encode_frame('H', "") + say("one") + ping(1) + say("") + ping(2));
    EXPECT_EQ(receive(m, 3), "H\x81\x82");
    first.signal(SIGKILL);  // as a crash would
    EXPECT_EQ(receive(m, 1), "G");
    Child& second = engine();
    EXPECT_EQ(receive(m, 1), "H") << second.said();
    send(m, say("two") + ping(3));
    EXPECT_EQ(receive(m, 1), "\x83") << "echoed by the new engine";
    EXPECT_TRUE(wait_for([&] { return transcript().find("say \"two\"") != std::string::npos; }));
    const std::string text = transcript();
    // find gives npos, the largest size_t, for a missing line, so this also fails if the second
    // engine wiped what the first wrote.
    EXPECT_LT(text.find("say \"one\""), text.find("say \"two\"")) << "both engines write one transcript\n" << text;
}

TEST_F(LinkTest, AnEngineWaitsForItsLinkAndEndsWithIt) {
    Child& early = engine();
    std::this_thread::sleep_for(milliseconds(500));
    start_link();
    const int m = machine();
    // The engine may attach before the machine connects; the link then asks
    // it to greet the machine.
    EXPECT_EQ(receive(m, 1), "H") << early.said() << link_->said();
    link_->signal(SIGTERM);
    const int status = early.wait();
    // wait() gives -1 on a timeout, which WIFEXITED does not take for an exit, so an engine that
    // stays on fails here too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << early.said();
    EXPECT_FALSE(fs::exists(socket_)) << "the link takes its socket away";
}

TEST_F(LinkTest, OneEngineAndOneMachineAtATime) {
    start_link();
    const int m = machine();
    ASSERT_TRUE(link_noted("the machine connected"));
    const int first = bare_engine();
    ASSERT_TRUE(link_noted("an engine attached"));
    const int second = bare_engine();
    EXPECT_TRUE(closed(second)) << "a second engine is turned away";
    const int other = connect_tcp(port_);
    fds_.push_back(other);
    EXPECT_TRUE(closed(other)) << "a second machine is turned away";
    send(m, "still");
    EXPECT_EQ(receive(first, 5), "still");
    send(first, "yes");
    EXPECT_EQ(receive(m, 3), "yes");

    // A machine that drops and connects again (QEMU's reconnecting socket):
    // the engine is asked to greet it.
    ::close(m);
    fds_.erase(std::find(fds_.begin(), fds_.end(), m));
    ASSERT_TRUE(link_noted("the machine disconnected"));
    const int again = machine();
    EXPECT_EQ(receive(first, 4), encode_frame('H', ""));
    send(first, "H");
    EXPECT_EQ(receive(again, 1), "H");
}

TEST_F(LinkTest, KeepsReadingEachSideWhenTheOtherDoesNotRead) {
    start_link();
    const int m = machine();
    ASSERT_TRUE(link_noted("the machine connected"));
    const int e = bare_engine();
    ASSERT_TRUE(link_noted("an engine attached"));
    // Far more than the link holds and the sockets buffer, with nobody reading.
    const std::string flood(48u << 20, '\x01');
    // 48 MiB each way: if the link stopped reading, the socket buffers would fill and the count
    // sent would fall short.
    EXPECT_EQ(send_within(m, flood, milliseconds(30000)), flood.size()) << "the link stopped reading the machine";
    EXPECT_EQ(send_within(e, flood, milliseconds(30000)), flood.size()) << "the link stopped reading the engine";
    ASSERT_TRUE(link_noted("the engine does not read"));
    ASSERT_TRUE(link_noted("the machine does not read"));
    // What it held is bounded: it is all there is to read, and then the
    // engine's going still arrives.
    const std::string held = receive(e, 8u << 20, milliseconds(1000));
    // 64 KiB plus 4 MiB, or 4259840 bytes; the read asks for 8 MiB so that an excess would show.
    EXPECT_LE(held.size(), 64u * 1024 + (8u << 20) / 2) << "held for the engine";
    // Empties the machine's side, or the next byte read would be the flood's 01 and not G.
    receive(m, 16u << 20, milliseconds(1000));
    ::close(e);
    fds_.erase(std::find(fds_.begin(), fds_.end(), e));
    EXPECT_EQ(receive(m, 1), "G");
}

TEST_F(LinkTest, TheEnginesSocketIsOnlyForThisUser) {
    start_link();
    struct stat st{};
    ASSERT_EQ(::stat(socket_.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "its directory";
    ASSERT_EQ(::stat(socket_.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the socket";

    if (::getuid() == 0) {
        // Another user cannot attach.
        const pid_t child = ::fork();
        if (child == 0) {
            // The user id goes last, since the two calls before it need root's rights. Exit 2
            // tells a failed change from 1, an attach that held. Leaving by _exit keeps the child
            // out of the fixture's teardown, which would kill the link and remove the folder.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
            bool retry = false;
            std::string error;
            const int fd = attach_private(socket_, retry, error);
            ::_exit(fd < 0 || closed(fd, milliseconds(2000)) ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(link_->said().find("an engine attached"), std::string::npos);
    }

    // A directory others may enter is refused.
    const fs::path open_dir = dir_ / "open";
    fs::create_directory(open_dir);
    fs::permissions(open_dir, fs::perms(0755));
    Child refused({QUORVANT_LINK_PROGRAM, "--port", "0", "--socket", open_dir / "engines"}, dir_ / "refused.log");
    const int status = refused.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    EXPECT_NE(refused.said().find("0700"), std::string::npos) << refused.said();
}

TEST_F(LinkTest, NothingListensBeyondLoopback) {
    start_link();
    Child voice({QUORVANT_VOICE_PROGRAM, "--no-audio", "--port", "0"}, dir_ / "voice.log");
    ASSERT_NE(voice.port(), 0);
    for (Child* c : {link_.get(), &voice}) {
        const std::vector<std::string> found = listening_addresses(c->pid());
        // Keeps the loop below from passing on an empty list. The engines' socket is a Unix one,
        // so it is not in the TCP tables.
        EXPECT_EQ(found.size(), 1u);
        for (const std::string& a : found) EXPECT_EQ(a.rfind("127.0.0.1:", 0), 0u) << a;
    }
}

}  // namespace
}  // namespace voice
