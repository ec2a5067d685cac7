// The resident kit as a program sees it: the slots and when each runs, the
// check for a resident copy, pop-ups and their refusal, call-user and release.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/console.h"
#include "platform/platform.h"
#include "platform/sim/sim.h"

namespace {

std::vector<std::string> calls;
uint16_t pending = 0;
bool wait_in_background = false;
bool call_user_in_background = false;
bool request_in_background = false;
int16_t own_number = 0;
const uint8_t identifier[8] = {'K', 'I', 'T', 'T', 'E', 'S', 'T', '!'};

void tick_slot() { calls.push_back("tick"); }
void background_slot() {
    calls.push_back("background");
    pending = 0;
    if (call_user_in_background) kit_call_user(own_number, FarPtr{0, 0});
    if (request_in_background) kit_request_popup(own_number);
    if (wait_in_background) console_read_key();
}
void popup_slot() {
    calls.push_back("popup");
    kit_call_user(own_number, FarPtr{0x22, 0x11});
}
uint16_t query_slot() { return pending; }
void user_slot(FarPtr p) { calls.push_back("user " + std::to_string(p.segment) + ":" + std::to_string(p.offset)); }
void install_slot(uint8_t how) { calls.push_back("install " + std::to_string(how)); }

class Kit : public ::testing::Test {
protected:
    int16_t check_answer = 0, number = 0, tsr_result = 0;

    void SetUp() override { go_resident(sim::Setup()); }

    void go_resident(const sim::Setup& setup) {
        sim::power_on(setup);
        calls.clear();
        pending = 0;
        wait_in_background = call_user_in_background = request_in_background = false;
        sim::run([this] {
            kit_startup();
            kit_set_routine(KitSlot::tick, tick_slot);
            kit_set_routine(KitSlot::background, background_slot);
            kit_set_routine(KitSlot::popup, popup_slot);
            kit_set_routine(KitSlot::pending, query_slot);
            kit_set_routine(KitSlot::user_call, user_slot);
            kit_set_routine(KitSlot::install, install_slot);
            check_answer = kit_check_resident(identifier, number);
            own_number = number;
            tsr_result = DoTsrInit(2, 12, 4464, 0x0123);
            calls.push_back("DoTsrInit returned");
        });
    }
};

TEST_F(Kit, GoingResidentRunsSlotFiveAndNeverReturns) {
    EXPECT_EQ(check_answer, 0);
    EXPECT_EQ(calls, std::vector<std::string>{"install 0"});
    EXPECT_EQ(sim::events(), std::vector<std::string>{"resident"});
    EXPECT_EQ(sim::resident_paragraphs(), 0x0123);

    int16_t again = 0, asked_number = 0;
    sim::run([&] { again = kit_check_resident(identifier, asked_number); });
    EXPECT_EQ(again, -1);
    EXPECT_EQ(asked_number, number) << "the resident copy's number";

    const uint8_t stranger[8] = {'O', 'T', 'H', 'E', 'R', ' ', ' ', ' '};
    sim::run([&] { again = kit_check_resident(stranger, asked_number); });
    EXPECT_EQ(again, 0);
    EXPECT_NE(asked_number, number);
}

TEST_F(Kit, AFailedInitReturnsAndStaysOut) {
    sim::Setup setup;
    setup.tsr_init_fails = true;
    go_resident(setup);
    EXPECT_EQ(tsr_result, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"DoTsrInit returned"});
    EXPECT_EQ(sim::resident_paragraphs(), 0);
    calls.clear();
    sim::tick();
    EXPECT_TRUE(calls.empty()) << "nothing hooked";
}

TEST_F(Kit, TicksIdleMomentsAndTheQuery) {
    calls.clear();
    sim::tick(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"tick", "tick"}));
    EXPECT_EQ(sim::ticks(), 2u) << "the BIOS still counts";

    calls.clear();
    sim::idle();
    EXPECT_TRUE(calls.empty()) << "the query answered 0";
    pending = 1;
    sim::set_dos_busy(true);
    sim::idle();
    EXPECT_TRUE(calls.empty()) << "DOS is busy";
    sim::set_dos_busy(false);
    sim::idle(2);
    EXPECT_EQ(calls, std::vector<std::string>{"background"});
}

TEST_F(Kit, HotKeyPopsUpAndIsSwallowed) {
    calls.clear();
    sim::press("Ctrl+Alt+1");
    EXPECT_EQ(calls, (std::vector<std::string>{"popup", "user 17:34"}));
    EXPECT_EQ(sim::keys_waiting(), 0) << "the hot key never reaches the buffer";

    calls.clear();
    sim::press("Alt+1");
    sim::press("1");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(sim::keys_waiting(), 2);

    sim::set_dos_busy(true);
    sim::run([] { kit_request_popup(own_number); });
    sim::tick();
    EXPECT_EQ(calls, std::vector<std::string>{"tick"}) << "not while DOS is busy";
    sim::set_dos_busy(false);
    sim::tick();
    EXPECT_EQ(calls, (std::vector<std::string>{"tick", "tick", "popup", "user 17:34"}));
}

TEST_F(Kit, GraphicsModesRefuseThePopUpWithABeep) {
    for (uint8_t mode : {0x04, 0x12, 0x13}) {
        SCOPED_TRACE(int(mode));
        SetUp();
        sim::set_video_mode(mode);
        calls.clear();
        sim::press("Ctrl+Alt+1");
        sim::tick();
        EXPECT_EQ(calls, std::vector<std::string>{"tick"}) << "dropped, not kept for later";
        EXPECT_EQ(sim::events(), (std::vector<std::string>{"resident", "beep"}));
    }
    for (uint8_t mode : {0x03, 0x07}) {
        SetUp();
        sim::set_video_mode(mode);
        calls.clear();
        sim::press("Ctrl+Alt+1");
        EXPECT_EQ(calls.front(), "popup") << int(mode);
    }
}

// The background run asks for the pop-up; the kit gives it once the run is over.
TEST_F(Kit, PopUpAskedForInABackgroundRunComesAfterIt) {
    pending = 1;
    calls.clear();
    request_in_background = wait_in_background = true;
    sim::idle();
    EXPECT_EQ(calls, std::vector<std::string>{"background"}) << "no pop-up inside a background run";
    sim::tick();
    pending = 1;
    sim::idle();
    EXPECT_EQ(calls, (std::vector<std::string>{"background", "tick"})) << "no background run nests";
    sim::press("x");
    EXPECT_EQ(calls, (std::vector<std::string>{"background", "tick", "popup", "user 17:34"}));
}

TEST_F(Kit, CallUserNeverDuringABackgroundRun) {
    calls.clear();
    sim::run([] { kit_call_user(own_number, FarPtr{5, 6}); });
    EXPECT_EQ(calls, std::vector<std::string>{"user 6:5"});
    calls.clear();
    pending = 1;
    call_user_in_background = true;
    sim::idle();
    EXPECT_EQ(calls, std::vector<std::string>{"background"});
}

TEST_F(Kit, KeyWaitsAreIdleMomentsForBackgroundRuns) {
    calls.clear();
    pending = 1;
    int key = 0;
    sim::run([&key] { key = console_read_key(); });
    EXPECT_EQ(calls, std::vector<std::string>{"background"});
    sim::tick();
    pending = 1;
    sim::press("k");
    EXPECT_EQ(key, 'k');
}

TEST_F(Kit, ReleaseWaitsUntilEveryVectorPointsBack) {
    const FarPtr kit_keyboard = sim::vector(9);
    const FarPtr other{0x0000, 0x6000};
    sim::install_routine_at(other, [kit_keyboard](Registers& r) { call_interrupt_routine(kit_keyboard, r); });
    sim::set_vector_of(9, other);
    sim::run([this] { kit_release(number); });
    calls.clear();
    sim::idle(2);
    EXPECT_TRUE(calls.empty()) << "INT 9 no longer points to the kit";
    EXPECT_EQ(sim::resident_paragraphs(), 0x0123);

    sim::set_vector_of(9, kit_keyboard);
    sim::idle();
    EXPECT_EQ(calls, std::vector<std::string>{"install 1"});
    EXPECT_EQ(sim::resident_paragraphs(), 0);
    EXPECT_FALSE(same_address(sim::vector(9), kit_keyboard)) << "the BIOS handler is back";
    int16_t again = 0, asked = 0;
    sim::run([&] { again = kit_check_resident(identifier, asked); });
    EXPECT_EQ(again, 0) << "the registry forgot the copy";
    calls.clear();
    sim::tick();
    sim::press("Ctrl+Alt+1");
    EXPECT_TRUE(calls.empty());
}

TEST_F(Kit, BeepIsOneEvent) {
    sim::clear_events();
    sim::run([] { kit_beep(); });
    EXPECT_EQ(sim::events(), std::vector<std::string>{"beep"});
}

} // namespace
