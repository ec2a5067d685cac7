// What the user sees on the main menu, the dictionary menu and the window
// form, checked cell by cell against dumps kept in tests/golden/. Any change
// to these screens shows up in review as a change to those files.
//
// To write the dumps afresh after a deliberate change:
//   QUORVANT_UPDATE_GOLDEN=1 ctest -R menus_screens
#include "pc_fixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace pc_test;

namespace {

char attribute_mark(uint8_t attribute) {
    switch (attribute) {
    case heading_attribute: return '#';
    case text_attribute: return '.';
    case 0x07: return '-';
    default: return '?';
    }
}

// Characters between bars, then one mark per cell for its attribute.
std::string dump() {
    std::ostringstream out;
    out << "characters\n";
    const std::vector<std::string> rows = sim::screen_dump();
    for (const std::string& row : rows) out << '|' << row << "|\n";
    out << "attributes (# heading, . text, - grey, ? other)\n";
    for (size_t r = 0; r < rows.size(); ++r) {
        out << '|';
        for (size_t c = 0; c < rows[r].size(); ++c)
            out << attribute_mark(sim::attribute_at(static_cast<uint8_t>(r + 1), static_cast<uint8_t>(c + 1)));
        out << "|\n";
    }
    return out.str();
}

void check_against(const std::string& name) {
    const std::string path = std::string(QUORVANT_SOURCE_DIR) + "/tests/golden/" + name;
    const std::string now = dump();
    if (std::getenv("QUORVANT_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << now;
        return;
    }
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << "no dump " << path << "; write it with QUORVANT_UPDATE_GOLDEN=1";
    std::stringstream kept;
    kept << file.rdbuf();
    EXPECT_EQ(now, kept.str()) << "the screen differs from tests/golden/" << name;
}

class MenusScreen : public AtStartUp {};

TEST_F(MenusScreen, MainMenuScreen) {
    begin([] { popup_routine(); });
    check_against("main_menu.txt");
}

// The editor and the form as the user meets them: opened from the main menu.
TEST_F(MenusScreen, DictionaryMenuScreen) {
    begin([] { popup_routine(); });
    sim::press("2");
    check_against("dictionary_menu.txt");
}

TEST_F(MenusScreen, WindowFormScreen) {
    begin([] { popup_routine(); });
    press_all({"1", "Esc", "2", "6", "Esc"}); // one bound offered, one refused, one offered
    check_against("window_form.txt");
}

} // namespace
