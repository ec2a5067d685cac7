// The snapshot, the geometry, char_at, the cursor services and centred lines.
#include <cstring>
#include <string>

#include "pc_fixture.h"

using namespace pc_test;

namespace {

// Checks the screen services against a simulated PC: a test powers the simulator on, sets the
// geometry or cursor, calls the services inside sim::run and compares the results. The snapshot is
// a shared buffer of 8000 bytes, character and attribute by turns, so it holds 4000 cells whatever
// the screen's size. take_snapshot fills it from video memory, restore_snapshot writes it back,
// and char_at finds a cell by the column count in force at the call. The table-driven tests name
// the failing case through SCOPED_TRACE.
struct CharAtCase {
    uint16_t columns;
    uint8_t row, column;
    int offset;   // snapshot byte read, or -1 for a cell beyond the snapshot
};

// A cell's offset is ((row - 1) * columns + column - 1) * 2. With 132 columns, row 31 column 40
// gives (3960 + 39) * 2 = 7998, the last character byte; one column on gives 8000, which must read
// as a blank.
TEST(ScreenCharAt, ReadsTheCharacterByteOfTheCellAtTheWidthOfTheMoment) {
    const CharAtCase cases[] = {
        {80, 1, 1, 0},     {80, 1, 80, 158},  {80, 2, 1, 160},  {80, 25, 80, 3998},
        {40, 2, 1, 80},    {80, 50, 80, 7998},
        // A column past the width runs on into the next row, as the index does.
        {80, 1, 81, 160},
        // 132 columns: row 31 column 40 is the last cell held, 41 lies beyond.
        {132, 31, 40, 7998}, {132, 31, 41, -1}, {132, 60, 132, -1},
        {255, 255, 255, -1}, {80, 0, 1, -1},
    };
    sim::power_on();
    for (const CharAtCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, row " << int(c.row) << " column "
                                        << int(c.column));
        uint8_t got = 0;
        sim::set_geometry(50, c.columns);
        sim::run([&] {
            // The filler exposes a wrong read: a stray cell gives 'x', neither the 'C' planted at
            // the expected offset nor the blank due beyond the snapshot.
            fill_snapshot('x');
            if (c.offset >= 0) {
                set_snapshot_byte(static_cast<uint16_t>(c.offset), 'C');
                set_snapshot_byte(static_cast<uint16_t>(c.offset + 1), 'A');   // the attribute is never read
            }
            got = char_at(c.row, c.column);
        });
        EXPECT_EQ(got, c.offset >= 0 ? 'C' : ' ');
    }
}

// The segment and offset tell where the page on view must start. The offsets agree with the page
// number times the page size rounded up to a multiple of 1000h: 43 rows of 80 columns take 6880
// bytes, so page 1 starts at 2000h; 25 rows of 40 take 2000 bytes, so page 1 starts at 1000h.
struct SnapshotCase {
    uint8_t mode, page, rows;
    uint16_t columns;
    uint16_t segment, offset;
};

TEST(ScreenSnapshot, CopiesTheEightThousandBytesOfThePageOnViewAndBack) {
    const SnapshotCase cases[] = {
        {7, 0, 25, 80, 0xB000, 0},      {3, 0, 25, 80, 0xB800, 0},
        {2, 0, 25, 80, 0xB800, 0},      {0x13, 0, 25, 40, 0xB800, 0},
        {3, 1, 25, 80, 0xB800, 0x1000}, {3, 3, 25, 80, 0xB800, 0x3000},
        {1, 1, 25, 40, 0xB800, 0x1000}, {3, 1, 50, 80, 0xB800, 0x2000},
        {3, 1, 43, 80, 0xB800, 0x2000},
    };
    for (const SnapshotCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " page " << int(c.page) << " "
                                        << int(c.rows) << "x" << c.columns);
        sim::power_on();
        sim::set_video_mode(c.mode);
        sim::set_geometry(c.rows, c.columns);
        sim::set_active_page(c.page);
        // Multiplying by 7 makes neighbouring bytes differ and repeats the pattern only after 256
        // bytes, so a copy shifted by a byte or a row does not match.
        for (uint16_t i = 0; i < 8000; ++i)
            sim::poke8(c.segment, static_cast<uint16_t>(c.offset + i), static_cast<uint8_t>(i * 7 + 1));
        // A marker just past the 8000 bytes, which restore_snapshot must leave alone.
        sim::poke8(c.segment, static_cast<uint16_t>(c.offset + 8000), 0xEE);
        bool same = true;
        sim::run([&] {
            take_snapshot(review_snapshot);
            for (uint16_t i = 0; i < 8000; ++i)
                same = same && snapshot_byte(i) == static_cast<uint8_t>(i * 7 + 1);
            // Both ends are changed in the snapshot alone, after the comparison, so finding them
            // in video memory shows that the restore wrote the block from first byte to last.
            set_snapshot_byte(0, 'R');
            set_snapshot_byte(7999, 'Z');
            restore_snapshot(review_snapshot);
        });
        EXPECT_TRUE(same);
        EXPECT_EQ(sim::peek8(c.segment, c.offset), 'R');
        EXPECT_EQ(sim::peek8(c.segment, static_cast<uint16_t>(c.offset + 7999)), 'Z');
        EXPECT_EQ(sim::peek8(c.segment, static_cast<uint16_t>(c.offset + 8000)), 0xEE);
    }
}

// A page of 132 by 60 cells takes 15840 bytes, so page 7 would start at 110880 at the least, more
// than a 16-bit offset holds.
TEST(ScreenSnapshot, AnImpossiblePageNeverRunsPastTheVideoSegment) {
    // Page 7 of 132 by 60 lies beyond the segment: the first page is copied.
    sim::power_on();
    sim::set_geometry(60, 132);
    sim::set_active_page(7);
    sim::poke8(0xB800, 0, 'F');
    uint8_t first = 0;
    sim::run([&] {
        take_snapshot(review_snapshot);
        first = snapshot_byte(0);
        restore_snapshot(review_snapshot);
    });
    EXPECT_EQ(first, 'F');
}

// No set-up call stands between the change of geometry and the second read, so a value kept from
// the first would still give 25 by 80.
TEST(ScreenGeometry, ComesFromTheBiosDataAreaAtEveryUse) {
    sim::power_on();
    uint8_t rows = 0, mode = 0;
    uint16_t columns = 0;
    sim::run([&] { rows = screen_rows(); columns = screen_columns(); mode = video_mode(); });
    EXPECT_EQ(rows, 25);
    EXPECT_EQ(columns, 80);
    EXPECT_EQ(mode, 3);
    sim::set_geometry(43, 132);
    sim::run([&] { rows = screen_rows(); columns = screen_columns(); });
    EXPECT_EQ(rows, 43);
    EXPECT_EQ(columns, 132);
}

TEST(ScreenCursor, ReadsTheBiosCursorOneBasedAndSetsTheShape) {
    sim::power_on();
    const std::pair<int, int> places[] = {{1, 1}, {70, 3}, {80, 25}};
    for (auto [column, row] : places) {
        sim::set_cursor(static_cast<uint8_t>(column), static_cast<uint8_t>(row));
        uint8_t c = 0, r = 0, start = 0, end = 0;
        sim::run([&] { read_cursor(c, r, start, end); });
        EXPECT_EQ(c, column);
        EXPECT_EQ(r, row);
        EXPECT_EQ(start, 6);
        EXPECT_EQ(end, 7);
    }
    sim::run([] { set_cursor_shape(0, 13); });
    uint8_t start = 0, end = 0;
    sim::cursor_shape(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 13);
}

struct CentredCase {
    uint16_t columns;
    size_t length;
    int column;   // where the text starts; 0: where the cursor stood
};

// The start is (columns - length) / 2, rounded down: 47 characters on 80 columns give 33 / 2 = 16.
// A result of 40 becomes column 1, as for 51 or 52 characters on 132 columns. When 0 or less is
// left, from 79 characters up on 80 columns, the text goes where the cursor stood.
TEST(ScreenWriteCentred, StartsAtHalfTheSpareColumnsExceptForColumnForty) {
    const CentredCase cases[] = {
        {80, 20, 30}, {80, 47, 16}, {80, 1, 39}, {80, 0, 1}, {80, 2, 39},
        {80, 79, 0},  {80, 80, 0},  {80, 100, 0},
        {132, 51, 1}, {132, 52, 1}, {132, 50, 41}, {132, 53, 39},
        {40, 10, 15}, {40, 0, 20},
    };
    for (const CentredCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.columns << " columns, " << c.length << " characters");
        sim::power_on();
        sim::set_geometry(25, c.columns);
        sim::set_cursor(5, 2);
        std::string text;
        for (size_t i = 0; i < c.length; ++i) text += static_cast<char>('a' + i % 26);
        sim::run([&] {
            CountedString<255> counted_text{};
            counted_text.append(text.c_str());
            write_centred(10, counted_text);
        });
        const uint8_t row = c.column == 0 ? 2 : 10;
        const size_t from = c.column == 0 ? 4 : static_cast<size_t>(c.column - 1);
        const std::string shown = sim::screen_row(row).substr(from);
        // Text written at the cursor can pass the end of its row: 80 characters from column 5 find
        // room for 76, so the comparison stops at the shorter length.
        EXPECT_EQ(shown.substr(0, std::min(text.size(), shown.size())),
                  text.substr(0, std::min(text.size(), shown.size())));
        EXPECT_EQ(shown.substr(std::min(text.size(), shown.size())),
                  std::string(shown.size() - std::min(text.size(), shown.size()), ' '));
        if (c.column == 0) {
            EXPECT_EQ(sim::screen_row(10), std::string(c.columns, ' '));
        }
        // An empty text leaves nothing on the screen to find, so the cursor shows where it would
        // have started: column 1 on 80 columns, column 20 on 40.
        if (c.length == 0) {
            uint8_t column, cursor_row;
            sim::cursor(column, cursor_row);
            EXPECT_EQ(column, c.column);
            EXPECT_EQ(cursor_row, 10);
        }
    }
}

} // namespace
