// The table layer in each place the tables can live: the program's own data,
// extended memory through an XMS driver, expanded memory through an EMS
// manager. The same behaviour is checked in every place.
#include <cstring>
#include <vector>

#include "pc_fixture.h"
#include "pc/machine.h"
#include "pc/table.h"

using namespace pc_test;

namespace {

struct PlaceCase {
    const char* name;
    uint16_t xms_kilobytes;
    uint16_t ems_pages;
    TablePlace place;
    bool ems_device = true;
    bool xms_entry_hookable = true;
};

const PlaceCase place_cases[] = {
    {"NoManager", 0, 0, TablePlace::dos_memory},
    {"Xms", 1024, 0, TablePlace::xms},
    {"Ems", 0, 16, TablePlace::ems},
    {"XmsBeforeEms", 1024, 16, TablePlace::xms},
    // 49 KB of extended memory are needed, three pages of expanded memory.
    {"XmsTooSmallSoEms", 32, 16, TablePlace::ems},
    {"NeitherHasRoom", 48, 2, TablePlace::dos_memory},
    // INT 67h answers, but from a DOS booted over: not trusted.
    {"EmsOfAnotherDos", 0, 16, TablePlace::dos_memory, false},
    // An XMS driver whose entry cannot be hooked cannot be guarded.
    {"XmsNotHookableSoEms", 1024, 16, TablePlace::ems, true, false},
};

void PrintTo(const PlaceCase& c, std::ostream* out) { *out << c.name; }

sim::Setup setup_of(const PlaceCase& c) {
    sim::Setup setup;
    setup.xms_kilobytes = c.xms_kilobytes;
    setup.ems_pages = c.ems_pages;
    setup.ems_device = c.ems_device;
    setup.xms_entry_hookable = c.xms_entry_hookable;
    return setup;
}

class TablePlaces : public Pc, public testing::WithParamInterface<PlaceCase> {
protected:
    void SetUp() override { start(setup_of(GetParam())); }
};

constexpr Table tables[] = {Table::dictionary, Table::review_snapshot, Table::menu_snapshot};

uint8_t pattern(Table t, uint32_t i) { return static_cast<uint8_t>(i * 7 + static_cast<uint8_t>(t) * 91 + 3); }

// Every byte of a table, read back a record at a time.
std::vector<uint8_t> contents(Table t) {
    std::vector<uint8_t> bytes(table_size(t));
    for (uint16_t at = 0; at < bytes.size(); at = static_cast<uint16_t>(at + 57))
        table_read(t, at, bytes.data() + at, static_cast<uint16_t>(std::min<size_t>(57, bytes.size() - at)));
    return bytes;
}

TEST_P(TablePlaces, GoingResidentTakesTheFirstManagerWithRoom) {
    EXPECT_EQ(table_place(), GetParam().place);
    EXPECT_EQ(sim::xms_handles_open(), GetParam().place == TablePlace::xms ? 1 : 0);
    EXPECT_EQ(sim::ems_handles_open(), GetParam().place == TablePlace::ems ? 1 : 0);
    // The tables start empty wherever they are.
    sim::run([] {
        for (Table t : tables) {
            const std::vector<uint8_t> bytes = contents(t);
            EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(bytes.size()));
        }
    });
}

TEST_P(TablePlaces, MovesReachEveryByteOfTheirTableAndNoOther) {
    sim::run([] {
        // Odd records at odd offsets: a driver that moves only words must
        // still get each byte right.
        std::vector<std::vector<uint8_t>> model;
        for (Table t : tables) {
            std::vector<uint8_t> bytes(table_size(t));
            for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = pattern(t, i);
            for (uint16_t at = 0; at < bytes.size(); at = static_cast<uint16_t>(at + 57))
                table_write(t, at, bytes.data() + at, static_cast<uint16_t>(std::min<size_t>(57, bytes.size() - at)));
            model.push_back(bytes);
        }
        for (size_t n = 0; n < 3; ++n) EXPECT_EQ(contents(tables[n]), model[n]) << "table " << n;

        // Overlapping moves, up and down, as dictionary insert and delete make.
        std::vector<uint8_t>& d = model[0];
        table_move(Table::dictionary, 57 * 3, 57 * 2, 57 * 200);
        std::memmove(d.data() + 57 * 3, d.data() + 57 * 2, 57 * 200);
        table_move(Table::dictionary, 57, 57 * 4, 57 * 100 + 1);
        std::memmove(d.data() + 57, d.data() + 57 * 4, 57 * 100 + 1);
        EXPECT_EQ(contents(Table::dictionary), d);

        // Cut at the table's end: one byte written, nothing read past it.
        const uint8_t five[5] = {1, 2, 3, 4, 5};
        const uint16_t last = static_cast<uint16_t>(table_size(Table::review_snapshot) - 1);
        table_write(Table::review_snapshot, last, five, 5);
        model[1][last] = 1;
        uint8_t got[4] = {9, 9, 9, 9};
        table_read(Table::review_snapshot, table_size(Table::review_snapshot), got, 4);
        EXPECT_EQ(got[0], 9);
        table_move(Table::review_snapshot, last, 0, 100);
        model[1][last] = model[1][0];
        for (size_t n = 0; n < 3; ++n) EXPECT_EQ(contents(tables[n]), model[n]) << "table " << n;
    });
}

TEST_P(TablePlaces, ScreensGoIntoATableAndBack) {
    for (uint16_t i = 0; i < 8000; ++i) sim::poke8(0xB800, i, static_cast<uint8_t>(i * 13 + 5));
    sim::run([] { table_copy_in(Table::menu_snapshot, 0, 0xB800, 0, 8000); });
    for (uint16_t i = 0; i < 8001; ++i) sim::poke8(0xB800, i, 0);
    sim::run([] { table_copy_out(Table::menu_snapshot, 0, 0xB800, 0, 8000); });
    bool same = true;
    for (uint16_t i = 0; i < 8000; ++i) same = same && sim::peek8(0xB800, i) == static_cast<uint8_t>(i * 13 + 5);
    EXPECT_TRUE(same);
    EXPECT_EQ(sim::peek8(0xB800, 8000), 0) << "nothing past the snapshot";
}

TEST_P(TablePlaces, ReviewModeReadsTheScreenAsItWasFrozen) {
    sim::fill_screen(' ');
    sim::put_text(1, 1, "first row");
    sim::put_text(2, 1, "second row");
    sim::set_cursor(1, 1);
    sim::press("PrintScreen");
    background_run(2);
    ASSERT_TRUE(was_said("In screen review mode."));
    sim::put_text(2, 1, "changed since");
    sim::press("Down");
    EXPECT_EQ(spoken().back(), "second row ") << testing::PrintToString(spoken());
    sim::press("Esc");
}

TEST_P(TablePlaces, TheMenuPutsTheScreenBack) {
    sim::put_text(7, 3, "the program's own screen");
    sim::press("Ctrl+Alt+1");
    ASSERT_NE(sim::screen_row(7).find("the program's own screen"), 0u);
    sim::press("5");
    EXPECT_EQ(sim::screen_row(7).find("the program's own screen"), 2u);
}

TEST_P(TablePlaces, TheDictionaryIsSavedLoadedAndSpoken) {
    sim::press("Ctrl+Alt+1");
    sim::press("2");
    for (const char* word : {"zebra", "cat", "moose"}) {
        sim::press("1");
        sim::type(word);
        sim::press("Enter");
        sim::type("P" + std::string(word));
        sim::press("Enter");
    }
    sim::press("4");
    sim::run([] {
        dictionary_delete(1);
        EXPECT_EQ(dictionary_count, 2);
    });
    sim::press("5");
    sim::press("Esc");
    sim::press("5");
    sim::run([] {
        ASSERT_EQ(dictionary_count, 3);
        EXPECT_TRUE(dictionary_slot(1).word.equals("cat"));
        EXPECT_TRUE(dictionary_slot(3).phonetic.equals("Pzebra"));
    });
    sim::clear_events();
    sim::run([] { speak(counted("a cat and a moose")); });
    EXPECT_EQ(spoken(), (std::vector<std::string>{"a <<~Pcat>> and a <<~Pmoose>>"}));
}

FAR_TEXT constexpr auto far_sample = counted("a text kept with the tables");
constexpr auto near_sample = counted("a text of the program's own");

// With a manager the texts are read from the tables (what the table holds is
// what is read, cut to the buffer); without one, where they stand.
TEST_P(TablePlaces, TextsKeptWithTheTablesAreReadFromThere) {
    sim::run([] {
        TextBuffer buffer;
        EXPECT_EQ(readable_text(near_sample.raw(), buffer), near_sample.raw());
        const uint8_t* read = readable_text(far_sample.raw(), buffer);
        EXPECT_EQ(std::string(read + 1, read + 1 + read[0]), "a text kept with the tables");
        if (table_place() == TablePlace::dos_memory) {
            EXPECT_EQ(read, far_sample.raw());
            return;
        }
        EXPECT_EQ(read, buffer);
        const uint8_t changed[] = {200, 'x'};
        table_write(Table::texts, static_cast<uint16_t>(far_sample.raw() - far_texts_start), changed, sizeof changed);
        read = readable_text(far_sample.raw(), buffer);
        EXPECT_EQ(read[0], 80);
        EXPECT_EQ(read[1], 'x');
    });
    sim::clear_events();
    sim::press("Ctrl+Alt+1");
    EXPECT_NE(sim::screen_row(1).find("QUORVANT MAIN MENU."), std::string::npos);
    const std::vector<std::string> said = spoken();
    EXPECT_NE(std::find(said.begin(), said.end(), "In quorvant main."), said.end());
    sim::press("2");
    EXPECT_NE(sim::screen_row(1).find("DICTIONARY MENU OPTIONS."), std::string::npos);
}

TEST_P(TablePlaces, RemovalGivesTheManagersMemoryBack) {
    ASSERT_EQ(sim::start("/U"), 1);
    EXPECT_EQ(sim::xms_handles_open(), 0);
    EXPECT_EQ(sim::ems_handles_open(), 0);
}

INSTANTIATE_TEST_SUITE_P(Places, TablePlaces, testing::ValuesIn(place_cases),
                         [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

// A foreground program that uses EMS itself keeps its own pages in the
// frame at every interrupt while the tables in EMS are read and written.
TEST(TablesInEms, TheForegroundsPagesStayMappedAtEveryInterrupt) {
    sim::Setup setup;
    setup.ems_pages = 16;
    ASSERT_TRUE(start_resident(setup));
    ASSERT_EQ(table_place(), TablePlace::ems);
    sim::ems_foreground_maps_its_pages();
    sim::fill_screen(' ');
    sim::put_text(3, 1, "words on row three");
    sim::set_cursor(1, 1);

    sim::press("PrintScreen");
    background_run(2);
    for (const char* key : {"Down", "Down", "Right", "Right", "Left", "+", "Esc"}) sim::press(key);
    sim::press("Ctrl+Alt+1");
    sim::press("2");
    sim::press("1");
    sim::type("row");
    sim::press("Enter");
    sim::type("roe");
    sim::press("Enter");
    sim::press("3");
    sim::press("Esc");
    sim::press("4");
    sim::press("5");
    sim::press("Esc");
    sim::press("5");
    sim::set_cursor(1, 2);
    sim::press("PrintScreen");
    background_run(2);
    sim::press("Down");
    sim::press("Esc");
    background_run(3);

    EXPECT_GT(sim::ems_checked_interrupts(), 40);
    EXPECT_EQ(sim::ems_wrong_interrupts(), 0);
    EXPECT_TRUE(was_said("words on <<~roe>> three ")) << testing::PrintToString(spoken());
}

} // namespace

namespace {

// A program that asks for the XMS driver's entry once we are resident gets
// a guarded one: a tick that lands while that program is inside the driver
// starts no run of ours, whose dictionary lookup would call the driver again.
TEST(TablesInXms, ATickInsideAnotherProgramsDriverCallStartsNothing) {
    sim::Setup setup;
    setup.xms_kilobytes = 1024;
    ASSERT_TRUE(start_resident(setup));
    ASSERT_EQ(table_place(), TablePlace::xms);
    sim::run([] {
        key_echo.on = true;
        dictionary_insert(CountedString<2>{2, {'a', 'y'}}.raw(), CountedString<2>{2, {'e', 'h'}}.raw());
    });
    sim::clear_events();
    std::vector<std::string> said_inside;
    sim::xms_during_next_call([&] {
        sim::press("a");
        background_run(3);
        said_inside = spoken();
    });
    uint16_t free_kilobytes = 0;
    sim::run([&] {
        Registers r{};
        r.ax = 0x4310;
        bios_call(0x2F, r);
        Registers query{};
        query.ax = 0x0800;
        far_call_routine(FarPtr{r.bx, r.es}, query);
        free_kilobytes = query.ax;
    });
    EXPECT_TRUE(said_inside.empty()) << testing::PrintToString(said_inside);
    EXPECT_GT(free_kilobytes, 0) << "the driver's answer comes back through the guarded entry";
    EXPECT_EQ(crash_event(), "");
    background_run(2);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"<<~eh>>"}));
}

} // namespace

namespace {

// Our far jump at the driver's entry guards every caller, also a program
// that asked for the entry before we went resident; removal puts the
// driver's bytes back, and is refused while another program's jump stands
// there over ours (it would lead into freed memory).
TEST(TablesInXms, TheDriversEntryLeadsThroughOurGuardUntilRemoval) {
    sim::Setup setup;
    setup.xms_kilobytes = 1024;
    sim::power_on(setup);
    FarPtr entry{0, 0};
    sim::run([&] {
        Registers r{};
        r.ax = 0x4310;
        bios_call(0x2F, r);
        entry = FarPtr{r.bx, r.es};
    });
    const auto entry_bytes = [&] {
        std::vector<int> bytes;
        for (uint16_t i = 0; i < 5; ++i) bytes.push_back(sim::peek8(entry.segment, static_cast<uint16_t>(entry.offset + i)));
        return bytes;
    };
    const std::vector<int> driver_bytes = entry_bytes();
    ASSERT_EQ(sim::start(""), sim::stayed_resident);
    EXPECT_EQ(entry_bytes()[0], 0xEA);
    sim::run([] {
        dictionary_insert(CountedString<2>{2, {'a', 'y'}}.raw(), CountedString<2>{2, {'e', 'h'}}.raw());
    });
    int busy_inside = -1;
    sim::xms_during_next_call([&] { busy_inside = manager_busy; });
    uint16_t version = 0;
    sim::run([&] {
        Registers query{};
        far_call_routine(entry, query);   // the entry asked for before
        version = query.ax;
    });
    EXPECT_EQ(busy_inside, 1) << "a call through the old entry counts as inside the driver";
    EXPECT_EQ(version, 0x0300);
    EXPECT_EQ(manager_busy, 0);

    const std::vector<int> ours = entry_bytes();
    for (uint16_t i = 0; i < 5; ++i)
        sim::poke8(entry.segment, static_cast<uint16_t>(entry.offset + i), static_cast<uint8_t>(i == 0 ? 0xEA : 0x42));
    EXPECT_EQ(sim::start("/U"), 2) << "not removed";
    EXPECT_EQ(sim::xms_handles_open(), 1) << "still resident";
    for (uint16_t i = 0; i < 5; ++i) sim::poke8(entry.segment, static_cast<uint16_t>(entry.offset + i), static_cast<uint8_t>(ours[i]));
    EXPECT_EQ(sim::start("/U"), 1);
    EXPECT_EQ(sim::xms_handles_open(), 0);
    EXPECT_EQ(entry_bytes(), driver_bytes);
    EXPECT_EQ(crash_event(), "");
}

// INT 67h goes through a filter of ours while the tables are in expanded
// memory: a tick that lands while another program is inside the manager
// starts no run of ours, whose dictionary lookup would call it again. The
// filter keeps the manager's name where programs look for one.
TEST(TablesInEms, ATickInsideAnotherProgramsManagerCallStartsNothing) {
    sim::Setup setup;
    setup.ems_pages = 16;
    ASSERT_TRUE(start_resident(setup));
    ASSERT_EQ(table_place(), TablePlace::ems);
    const FarPtr filter = sim::vector(0x67);
    std::string name;
    for (uint16_t i = 0; i < 8; ++i) name += static_cast<char>(sim::peek8(filter.segment, static_cast<uint16_t>(10 + i)));
    EXPECT_EQ(name, "EMMXXXX0");
    sim::run([] {
        key_echo.on = true;
        dictionary_insert(CountedString<2>{2, {'a', 'y'}}.raw(), CountedString<2>{2, {'e', 'h'}}.raw());
    });
    sim::clear_events();
    std::vector<std::string> said_inside;
    sim::ems_during_next_call([&] {
        sim::press("a");
        background_run(3);
        said_inside = spoken();
    });
    uint16_t total_pages = 0;
    sim::run([&] {
        Registers r{};
        r.ax = 0x4200;
        bios_call(0x67, r);
        total_pages = r.dx;
    });
    EXPECT_TRUE(said_inside.empty()) << testing::PrintToString(said_inside);
    EXPECT_EQ(total_pages, 16) << "the manager's answer comes back through the filter";
    EXPECT_EQ(crash_event(), "");
    background_run(2);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"<<~eh>>"}));
}

TEST(TablesInEms, RemovalPutsInt67hBackAndIsRefusedWhenAnotherProgramHookedIt) {
    sim::Setup setup;
    setup.ems_pages = 16;
    sim::power_on(setup);
    const FarPtr manager = sim::vector(0x67);
    ASSERT_EQ(sim::start(""), sim::stayed_resident);
    const FarPtr filter = sim::vector(0x67);
    ASSERT_FALSE(filter == manager);

    // Another program on top of ours: removing would cut it out.
    const FarPtr other{0x0100, 0x6000};
    sim::install_routine_at(other, [](Registers&) {});
    sim::set_vector_of(0x67, other);
    EXPECT_EQ(sim::start("/U"), 2) << "not removed";
    EXPECT_EQ(sim::ems_handles_open(), 1) << "still resident";
    EXPECT_EQ(sim::vector(0x67), other);

    sim::set_vector_of(0x67, filter);
    EXPECT_EQ(sim::start("/U"), 1);
    EXPECT_EQ(sim::ems_handles_open(), 0);
    EXPECT_EQ(sim::vector(0x67), manager);
}

} // namespace
