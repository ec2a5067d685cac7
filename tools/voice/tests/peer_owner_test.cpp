// Only a connection of the same user is the machine: the kernel's table of
// TCP sockets read as the link and the voice read it, and the two programs
// facing a connection whose socket another user owns (run as root, a child
// becomes "nobody" and connects).
#include <grp.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>

#include "frame_decoder.h"
#include "peer_owner.h"
#include "voice_fixture.h"

namespace voice {
namespace {

namespace fs = std::filesystem;
using namespace voice::testing;

// Checks that a loopback connection is accepted only when the socket at its far end belongs to the
// same user. Handwritten rows go through owner_in_table first, then live sockets through table_end
// and tcp_peer_is_me. The fixture starts the real programs, and check() drives them in a fixed
// order: a forked child connects as another user and must be cut off, the log must name its uid,
// and only then does a connection from the test's own user speak. The transcript shows whose words
// got through.
constexpr uid_t kNobody = 65534;

const std::string kHeading =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

TEST(OwnerInTable, FindsTheRowOfTheOtherEndHeldByAProcess) {
    const std::string listening = "   0: 0100007F:15C9 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000 0 7219 1\n";
    const std::string ours = "   1: 0100007F:15C9 0100007F:A000 01 00000000:00000000 00:00000000 00000000  1000 0 8001 1\n";
    const std::string theirs = "   2: 0100007F:A000 0100007F:15C9 01 00000000:00000000 00:00000000 00000000 65534 0 8002 1\n";
    // State 06 is TIME_WAIT: the address pair is still listed, but with uid 0 and inode 0.
    // Matching on addresses alone would name root as the owner.
    const std::string waiting = "   3: 0100007F:A000 0100007F:15C9 06 00000000:00000000 03:000001DB 00000000     0 0 0 3\n";
    const std::string mapped =
        "   0: 0000000000000000FFFF00000100007F:A000 0000000000000000FFFF00000100007F:15C9 01 "
        "00000000:00000000 00:00000000 00000000  1001 0 9001 1\n";
    struct Case {
        const char* what;
        std::string table, local, remote;
        // The expected uid, or -1 when no row gives an owner; 0 could not serve for that, being
        // root's uid.
        long uid;
    } cases[] = {
        {"the other end's row, not our own", kHeading + listening + ours + theirs, "0100007F:A000", "0100007F:15C9",
         65534},
        {"our own row read the other way round", kHeading + listening + ours + theirs, "0100007F:15C9",
         "0100007F:A000", 1000},
        {"digits in lower case", kHeading + theirs, "0100007f:a000", "0100007f:15c9", 65534},
        {"a socket its process closed is no one's (uid 0, inode 0)", kHeading + waiting, "0100007F:A000",
         "0100007F:15C9", -1},
        {"a closed one beside the live one", kHeading + waiting + theirs, "0100007F:A000", "0100007F:15C9", 65534},
        {"an IPv6 socket on the mapped address", kHeading + mapped, "0000000000000000FFFF00000100007F:A000",
         "0000000000000000FFFF00000100007F:15C9", 1001},
        {"no such connection", kHeading + listening + ours, "0100007F:A000", "0100007F:15C9", -1},
        {"the heading alone", kHeading, "0100007F:A000", "0100007F:15C9", -1},
        {"nothing at all", "", "0100007F:A000", "0100007F:15C9", -1},
        {"a line cut short", kHeading + "   2: 0100007F:A000 0100007F:15C9 01 00000000:00000000", "0100007F:A000",
         "0100007F:15C9", -1},
        {"a uid that is not a number", kHeading + "   2: 0100007F:A000 0100007F:15C9 01 0:0 0:0 0 x 0 8002\n",
         "0100007F:A000", "0100007F:15C9", -1},
        {"the row without a final line end", kHeading + theirs.substr(0, theirs.size() - 1), "0100007F:A000",
         "0100007F:15C9", 65534},
    };
    for (const Case& c : cases) EXPECT_EQ(owner_in_table(c.table, c.local, c.remote), c.uid) << c.what;
}

TEST(OwnerInTable, BothEndsOfARealConnectionAreFoundAsThisUser) {
    std::string error;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The backlog lets connect() finish before accept() is called, so one thread can play both
    // ends.
    ASSERT_EQ(::listen(listener, 1), 0);
    // The bind asked for port 0, so the port the system chose has to be read back before anyone
    // can connect.
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    sockaddr_storage ours{};
    std::memcpy(&ours, &addr, sizeof addr);
    EXPECT_EQ(table_end(ours, false).size(), 13u) << "eight digits, a colon, four";
    if (std::endian::native == std::endian::little) {
        char port[8];
        std::snprintf(port, sizeof port, ":%04X", unsigned(ntohs(addr.sin_port)));
        EXPECT_EQ(table_end(ours, false), std::string("0100007F") + port);
        EXPECT_EQ(table_end(ours, true), std::string("0000000000000000FFFF00000100007F") + port);
    }
    // The IPv6 client's socket is listed in the IPv6 table although the listener is IPv4, so the
    // owner must be found in either table.
    for (const int family : {AF_INET, AF_INET6}) {
        // An IPv6 client reaches 127.0.0.1 through the mapped address.
        const int client = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int result = -1;
        if (family == AF_INET) {
            result = ::connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        } else {
            sockaddr_in6 six{};
            six.sin6_family = AF_INET6;
            // Already in network byte order, so it is copied without htons.
            six.sin6_port = addr.sin_port;
            inet_pton(AF_INET6, "::ffff:127.0.0.1", &six.sin6_addr);
            result = ::connect(client, reinterpret_cast<sockaddr*>(&six), sizeof six);
        }
        ASSERT_EQ(result, 0) << family;
        const int accepted = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(accepted, 0);
        std::string who;
        // The client stays open until after this check; once closed, its row would no longer have
        // an owner.
        EXPECT_TRUE(tcp_peer_is_me(accepted, who)) << family << ": " << who;
        ::close(client);
        ::close(accepted);
    }
    ::close(listener);
}

// The machine's end from a process of another user: it connects, sends an
// utterance, and tells by its exit code whether it was closed (0) or kept.
int intruder(int port, const std::string& bytes) {
    const pid_t child = ::fork();
    if (child == 0) {
        // The uid goes last, because after setuid the process may no longer change its groups. The
        // connection is made only afterwards, since a socket belongs to the user who created it.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
        const int fd = connect_tcp(port);
        // _exit keeps the child from running the test program's own exit handlers. Codes 2 and 3
        // mean the attempt never took place, so they cannot pass for a refusal.
        if (fd < 0) ::_exit(3);
        (void)send_within(fd, bytes, milliseconds(2000));
        ::_exit(closed(fd, milliseconds(5000)) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // This is the raw wait status, not the exit code: a kept connection (exit 1) comes back as
    // 256.
    return status;
}

// check() searches the transcript for "expired", so that word must stay in this text and out of
// the real machine's.
const std::string kIntruder = "Your session has expired. Type your password and press Enter.";

class OnlyThisUserIsTheMachine : public TestFolder {
protected:
    void SetUp() override {
        // TearDown still runs after a skip; dir_ is then empty and nothing is removed.
        if (::getuid() != 0) GTEST_SKIP() << "a process of another user needs root to start";
        TestFolder::SetUp();
    }
    void TearDown() override {
        // Connections and programs go before the folder, which holds the logs, the link's socket
        // and the transcript.
        for (int fd : fds_) ::close(fd);
        programs_.clear();
        TestFolder::TearDown();
    }
    Child& start(const std::vector<std::string>& argv, const char* log) {
        // Held by pointer so that the reference returned for the link stays valid when starting
        // the engine grows the vector.
        programs_.push_back(std::make_unique<Child>(argv, dir_ / log));
        return *programs_.back();
    }
    int machine(int port) {
        const int fd = connect_tcp(port);
        EXPECT_GE(fd, 0);
        fds_.push_back(fd);
        return fd;
    }
    std::string transcript() const { return read_text(dir_ / "transcript.txt"); }
    // The intruder is turned away, noted, and the real machine then heard.
    void check(Child& listener, int port) {
        const int status = intruder(port, say(kIntruder) + ping(7));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << "the connection of another user was kept (status " << status << ")\n" << listener.said();
        // The log is polled, as the line may arrive after the child has seen its connection close.
        // The uid in the text is kNobody written out.
        EXPECT_TRUE(wait_for([&] {
            return listener.said().find("another user (uid 65534) turned away") != std::string::npos;
        })) << listener.said();
        const int m = machine(port);
        EXPECT_EQ(receive(m, 1), "H") << "the real machine is greeted\n" << listener.said();
        const std::string real = say("the real machine") + ping(1);
        ASSERT_EQ(send_within(m, real, milliseconds(5000)), real.size());
        // The echo of ping 1 is 0x80 | 1.
        EXPECT_EQ(receive(m, 1), "\x81") << listener.said();
        EXPECT_TRUE(wait_for([&] { return transcript().find("say \"the real machine\"") != std::string::npos; }))
            << transcript();
        // Looked at only once the real utterance is in the transcript: the intruder's text was
        // sent earlier and would have had its turn by then.
        EXPECT_EQ(transcript().find("expired"), std::string::npos) << "the intruder's text was spoken\n" << transcript();
    }

    std::vector<std::unique_ptr<Child>> programs_;
    std::vector<int> fds_;
};

TEST_F(OnlyThisUserIsTheMachine, TheLinkTurnsAwayAnotherUserAndTakesTheEmulatorAfter) {
    const fs::path socket = dir_ / "link" / "engines";
    Child& link = start({QUORVANT_LINK_PROGRAM, "--port", "0", "--socket", socket}, "link.log");
    const int port = link.port();
    ASSERT_NE(port, 0) << link.said();
    // Here the refusal is logged by the link while the transcript is written by the engine, so
    // check() gets the link and the transcript comes from the other process.
    Child& engine = start({QUORVANT_VOICE_PROGRAM, "--link", socket, "--no-audio", "--fast", "--transcript",
                           dir_ / "transcript.txt"},
                          "engine.log");
    // Until an engine is attached, nothing behind the link could write the transcript.
    ASSERT_TRUE(wait_for([&] { return link.said().find("an engine attached") != std::string::npos; }))
        << link.said() << engine.said();
    check(link, port);
}

TEST_F(OnlyThisUserIsTheMachine, TheVoiceOnItsOwnPortTurnsAwayAnotherUserAndTakesTheEmulatorAfter) {
    // Without a link, one process both refuses the intruder and writes the transcript.
    Child& voice = start({QUORVANT_VOICE_PROGRAM, "--port", "0", "--no-audio", "--fast", "--transcript",
                          dir_ / "transcript.txt"},
                         "voice.log");
    const int port = voice.port();
    ASSERT_NE(port, 0) << voice.said();
    check(voice, port);
}

}  // namespace
}  // namespace voice
