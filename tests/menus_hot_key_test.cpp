// The main menu reached the user's way: the program made resident from the DOS
// prompt, then Ctrl+Alt+1 while another program runs.
#include "pc_fixture.h"

using namespace pc_test;

namespace {

class MenusHotKey : public Pc {
protected:
    void SetUp() override {
        start();
        sim::fill_screen(' ');
        sim::put_text(1, 1, "C:\\>edit notes.txt");
        sim::put_text(12, 30, "a program's own screen", 0x1E);
        sim::set_cursor(8, 12);
        before = sim::screen_dump();
        sim::clear_events();
    }
    void pop_up() {
        sim::press("Ctrl+Alt+1");
        sim::tick();
    }
    std::vector<std::string> before;
};

TEST_F(MenusHotKey, OpensTheMenuAndPutsTheProgramBack) {
    pop_up();
    EXPECT_EQ(row_text(1), "QUORVANT MAIN MENU.");
    EXPECT_TRUE(requests.menu_active);
    sim::press("5");
    EXPECT_FALSE(requests.menu_active);
    EXPECT_EQ(sim::screen_dump(), before);
    EXPECT_EQ(sim::attribute_at(12, 30), 0x1E);
    uint8_t column, row;
    sim::cursor(column, row);
    EXPECT_EQ(column, 8);
    EXPECT_EQ(row, 12);
    const std::vector<std::string> said = sim::utterances();
    ASSERT_GE(said.size(), 2u);
    EXPECT_EQ(said.front(), "In quorvant main.");
    EXPECT_EQ(said.back(), "Out of quorvant main.");
}

TEST_F(MenusHotKey, AHeldKeyDoesNotCutTheOpening) {
    // Installation made the driver's key routine answer, and a key held down
    // waits in the keyboard buffer when the menu announces itself.
    sim::hold("x", 2);
    ASSERT_GT(sim::keys_waiting(), 0);
    pop_up();
    ASSERT_EQ(row_text(1), "QUORVANT MAIN MENU.");
    const std::vector<std::string> events = sim::events();
    bool opened = false;
    for (size_t i = 0; i < events.size(); ++i) {
        if (events[i] != "say \"In quorvant main.\"") continue;
        opened = true;
        EXPECT_TRUE(i + 1 == events.size() || events[i + 1] != "stop");
    }
    EXPECT_TRUE(opened);
    sim::release("x");
    sim::press("5");
    EXPECT_FALSE(requests.menu_active);
}

TEST_F(MenusHotKey, ChatterSwitchedOnInTheMenuHearsTheProgramAfterwards) {
    pop_up();
    sim::press("C");
    sim::bios_teletype("Hidden."); // still inside the menu: the hook goes in on leaving
    sim::press("5");
    sim::bios_teletype("Heard.");
    // Chatter closes each BIOS call with an empty text; only the words count here.
    std::vector<std::string> words;
    for (const std::string& said : sim::utterances())
        if (!said.empty()) words.push_back(said);
    EXPECT_EQ(words, (std::vector<std::string>{"In quorvant main.", "Out of quorvant main.", "Heard."}));
}

} // namespace
