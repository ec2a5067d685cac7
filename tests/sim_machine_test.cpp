// The simulated PC's own behaviour: addressing, video memory, the keyboard
// chain, the console, files and the speech driver's calling convention.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/platform.h"
#include "platform/sim/sim.h"

namespace {

// Filters the event log without clearing it and keeps the log's order. The match is a plain
// prefix, so "print" takes in any event that begins with those letters; an event shorter than the
// prefix never matches.
std::vector<std::string> events_starting(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& e : sim::events())
        if (e.compare(0, prefix.size(), prefix) == 0) out.push_back(e);
    return out;
}

TEST(Memory, RealModeAddressesMeetAtTheSameByte) {
    sim::power_on();
    struct Case {
        uint16_t segment, offset, same_segment, same_offset;
    };
    // Both halves of a row give the same linear address, segment * 16 + offset: 1234h:0010h is
    // 12340h + 10h = 12350h, which is also 1235h:0000h. FFFFh:0010h adds up to 100000h, one past
    // the last byte, and so lands on 0.
    const Case cases[] = {
        {0x0040, 0x001A, 0x0000, 0x041A},
        {0x1234, 0x0010, 0x1235, 0x0000},
        {0xFFFF, 0x0010, 0x0000, 0x0000},   // wraps at 1 MiB
        {0xB800, 0x0FA0, 0xB8FA, 0x0000},
    };
    for (const Case& c : cases) {
        sim::poke8(c.segment, c.offset, 0x5A);
        EXPECT_EQ(sim::peek8(c.same_segment, c.same_offset), 0x5A)
            << std::hex << c.segment << ":" << c.offset;
        // Clears the byte so that a 5Ah left by one row cannot satisfy a later one.
        sim::poke8(c.segment, c.offset, 0);
    }
    // A word at offset FFFFh takes its high byte from offset 0 of the segment.
    sim::poke8(0x3000, 0xFFFF, 0x34);
    // The low byte 34h sits at linear 3FFFFh. Carrying on without the 16-bit offset wrap would
    // fetch the high byte from 40000h instead of 30000h.
    sim::poke8(0x3000, 0x0000, 0x12);
    EXPECT_EQ(sim::peek16(0x3000, 0xFFFF), 0x1234);
}

TEST(Memory, DataAddressLeadsBackToTheObject) {
    sim::power_on();
    static uint8_t text[] = {3, 'a', 'b', 'c'};
    static uint8_t other[] = {1, 'z'};
    const FarPtr t = data_address(text, sizeof text);
    const FarPtr o = data_address(other, sizeof other);
    EXPECT_EQ(t.segment, program_segment());
    EXPECT_FALSE(same_address(t, o));
    // Index 0 holds the length, so offset + 2 is the second letter.
    EXPECT_EQ(sim::peek8(t.segment, static_cast<uint16_t>(t.offset + 2)), 'b');
    EXPECT_EQ(sim::peek8(o.segment, static_cast<uint16_t>(o.offset + 1)), 'z');
    // Writing through the far address changes the C++ array itself, so the machine sees the live
    // object and not a copy taken when the address was made.
    sim::poke8(t.segment, static_cast<uint16_t>(t.offset + 3), 'x');
    EXPECT_EQ(text[3], 'x');
    EXPECT_TRUE(same_address(data_address(text, sizeof text), t)) << "the same object keeps its address";
}

TEST(Video, PagesAndModesLieWhereTheBiosPutsThem) {
    struct Case {
        uint8_t mode, rows, columns, page;
        uint16_t segment, offset;
    };
    // A page starts at a multiple of the rounded-up screen size. 80 x 25 cells of two bytes are
    // 4000 bytes (0FA0h), rounded to 1000h, so page 3 starts at 3000h; 80 x 50 is 8000 bytes
    // (1F40h), rounded to 2000h.
    const Case cases[] = {
        {3, 25, 80, 0, 0xB800, 0x0000}, {3, 25, 80, 1, 0xB800, 0x1000},
        {3, 25, 80, 3, 0xB800, 0x3000}, {7, 25, 80, 0, 0xB000, 0x0000},
        {1, 25, 40, 1, 0xB800, 0x1000}, {3, 50, 80, 1, 0xB800, 0x2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " page " << int(c.page));
        sim::Setup setup;
        setup.mode = c.mode;
        setup.rows = c.rows;
        setup.columns = c.columns;
        setup.page = c.page;
        sim::power_on(setup);
        sim::put_text(2, 3, "Hi", 0x1E);
        // Row 2, column 3 counts from 1, so the cell index is one full row plus 2, and each cell
        // takes two bytes, character then attribute. With 80 columns that is 82 * 2 = A4h, or
        // 10A4h on page 1.
        const uint16_t cell = static_cast<uint16_t>(c.offset + (c.columns + 2) * 2);
        EXPECT_EQ(sim::peek8(c.segment, cell), 'H');
        EXPECT_EQ(sim::peek8(c.segment, static_cast<uint16_t>(cell + 1)), 0x1E);
        EXPECT_EQ(sim::screen_row(2).substr(2, 2), "Hi");
        Registers r{};
        // Function 0Fh in AH asks for the current video state: the mode comes back in AL, the
        // columns in AH and the active page in BH.
        r.ax = 0x0F00;
        sim::bios_video_call(r);
        EXPECT_EQ(low_byte(r.ax), c.mode);
        EXPECT_EQ(high_byte(r.ax), c.columns);
        EXPECT_EQ(high_byte(r.bx), c.page);
    }
}

TEST(Video, TeletypeWrapsAndScrollsAtTheBottom) {
    sim::power_on();
    sim::put_text(1, 1, "top row");
    // The cursor takes column before row, while put_text takes row before column. "a" and "b" fill
    // columns 79 and 80, the wrap below row 25 scrolls everything up one row, and "c" starts the
    // new bottom row, leaving the cursor in column 2.
    sim::set_cursor(79, 25);
    sim::bios_teletype("abc");
    EXPECT_EQ(sim::screen_row(24).substr(78), "ab");
    EXPECT_EQ(sim::screen_row(25).substr(0, 2), "c ");
    EXPECT_EQ(sim::screen_row(1).substr(0, 7), "       ") << "row 1 scrolled away";
    uint8_t column, row;
    sim::cursor(column, row);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 25);
}

// A hook ahead of the BIOS handler records what reaches INT 9.
class Keyboard : public ::testing::Test {
protected:
    // Static members let the hook below reach them without capturing the fixture. They outlive a
    // single test, so SetUp has to reset them.
    static inline std::vector<uint8_t> seen;
    static inline FarPtr bios_handler;
    // Tests with a table call this again for each row, so it must put everything back: a freshly
    // started machine, an empty record and the hook in place.
    void SetUp() override {
        sim::power_on();
        seen.clear();
        // Has to be read before the hook goes in; taken afterwards it would be the hook's own
        // address, and the hook would call itself without end.
        bios_handler = sim::vector(9);
        // FarPtr takes the offset first, so this is 6000h:0000h.
        const FarPtr hook{0x0000, 0x6000};
        sim::install_routine_at(hook, [](Registers& r) {
            // Notes the scan code, then passes control on. Without the second step the BIOS
            // handler would never see the key, and neither the shift byte nor the buffer would
            // change.
            seen.push_back(port_read(0x60));
            call_interrupt_routine(bios_handler, r);
        });
        sim::set_vector_of(9, hook);
    }
    // Walks the key ring from head (40h:1Ah) to tail (40h:1Ch) without taking anything out. Equal
    // pointers mean an empty ring. The slots run from 1Eh to 3Ch, so the step after 3Ch gives 3Eh,
    // which wraps to 1Eh.
    static std::vector<uint16_t> buffer_words() {
        std::vector<uint16_t> words;
        for (uint16_t at = sim::peek16(0x40, 0x1A); at != sim::peek16(0x40, 0x1C);
             at = static_cast<uint16_t>(at + 2 == 0x3E ? 0x1E : at + 2))
            words.push_back(sim::peek16(0x40, at));
        return words;
    }
};

TEST_F(Keyboard, KeysBecomeScanCodesAndBufferWords) {
    struct Case {
        const char* key;
        std::vector<uint8_t> codes;
        std::vector<uint16_t> words;
    };
    // A release code is the press code plus 80h, and a grey key puts E0h before both. Modifiers go
    // down in the order named and come up in reverse, as in Ctrl+Alt+1. A buffer word holds the
    // scan code high and the character low: 1E61h is key 1Eh with "a" (61h).
    const Case cases[] = {
        {"a", {0x1E, 0x9E}, {0x1E61}},
        {"A", {0x2A, 0x1E, 0x9E, 0xAA}, {0x1E41}},
        {"Ctrl+C", {0x1D, 0x2E, 0xAE, 0x9D}, {0x2E03}},
        {"Alt+N", {0x38, 0x31, 0xB1, 0xB8}, {0x3100}},
        {"Enter", {0x1C, 0x9C}, {0x1C0D}},
        {"F1", {0x3B, 0xBB}, {0x3B00}},
        {"Up", {0xE0, 0x48, 0xE0, 0xC8}, {0x48E0}},
        {"Del", {0xE0, 0x53, 0xE0, 0xD3}, {0x53E0}},
        {"?", {0x2A, 0x35, 0xB5, 0xAA}, {0x353F}},
        {"Ctrl+Alt+1", {0x1D, 0x38, 0x02, 0x82, 0xB8, 0x9D}, {0x7800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Both comparisons below are exact, so each row needs an empty record and an empty buffer.
        SetUp();
        sim::press(c.key);
        EXPECT_EQ(seen, c.codes);
        EXPECT_EQ(buffer_words(), c.words);
        EXPECT_EQ(sim::peek8(0x40, 0x17) & 0x0F, 0) << "every shift released";
    }
}

// Names with a "+" of their own, and the keys only the enhanced keyboard has,
// kept as DOSBox's BIOS keeps them (as seen in DOSBox 0.74): F0h marks Alt
// with Esc or a punctuation key or a keypad operator, codes past 84h are new.
// INT 16h function 10h gives them all (F0h as 00h); function 00h passes over
// them to the next key ("z" here) and hands grey keys on as plain ones.
TEST_F(Keyboard, EnhancedKeysAsTheBiosKeepsAndHandsThemOn) {
    constexpr uint16_t z = 0x2C7A;
    // A marker for the table, not a key word: the check at the end of the loop turns it into an
    // expected "z".
    constexpr uint16_t passed_over = 0;
    struct Case {
        const char* key;
        std::vector<uint8_t> codes;
        uint16_t kept, extended, plain;
    };
    // The last three columns are the word in the buffer, then what functions 10h and 00h return.
    // Alt+] is kept as 1BF0h and read as 1B00h by function 10h, while function 00h skips it. Up
    // stays 48E0h for function 10h but becomes 4800h for function 00h.
    const Case cases[] = {
        {"Grey+", {0x4E, 0xCE}, 0x4E2B, 0x4E2B, 0x4E2B},
        {"+", {0x2A, 0x0D, 0x8D, 0xAA}, 0x0D2B, 0x0D2B, 0x0D2B},
        {"Ctrl+Grey+", {0x1D, 0x4E, 0xCE, 0x9D}, 0x9000, 0x9000, passed_over},
        {"Alt+Grey-", {0x38, 0x4A, 0xCA, 0xB8}, 0x4AF0, 0x4A00, passed_over},
        {"Alt+Grey*", {0x38, 0x37, 0xB7, 0xB8}, 0x37F0, 0x3700, passed_over},
        {"Alt+]", {0x38, 0x1B, 0x9B, 0xB8}, 0x1BF0, 0x1B00, passed_over},
        {"Alt+[", {0x38, 0x1A, 0x9A, 0xB8}, 0x1AF0, 0x1A00, passed_over},
        {"Alt+;", {0x38, 0x27, 0xA7, 0xB8}, 0x27F0, 0x2700, passed_over},
        {"Alt+/", {0x38, 0x35, 0xB5, 0xB8}, 0x35F0, 0x3500, passed_over},
        {"Alt+Esc", {0x38, 0x01, 0x81, 0xB8}, 0x01F0, 0x0100, passed_over},
        {"Alt+Space", {0x38, 0x39, 0xB9, 0xB8}, 0x3920, 0x3920, 0x3920},
        {"Alt+N", {0x38, 0x31, 0xB1, 0xB8}, 0x3100, 0x3100, 0x3100},
        {"Alt+KeypadEnter", {0x38, 0xE0, 0x1C, 0xE0, 0x9C, 0xB8}, 0xA600, 0xA600, passed_over},
        {"Ctrl+Keypad/", {0x1D, 0xE0, 0x35, 0xE0, 0xB5, 0x9D}, 0x9500, 0x9500, passed_over},
        {"Ctrl+Up", {0x1D, 0xE0, 0x48, 0xE0, 0xC8, 0x9D}, 0x8DE0, 0x8DE0, passed_over},
        {"Ctrl+Tab", {0x1D, 0x0F, 0x8F, 0x9D}, 0x9400, 0x9400, passed_over},
        {"F11", {0x57, 0xD7}, 0x8500, 0x8500, passed_over},
        {"F10", {0x44, 0xC4}, 0x4400, 0x4400, 0x4400},
        {"Up", {0xE0, 0x48, 0xE0, 0xC8}, 0x48E0, 0x48E0, 0x4800},
        {"KeypadEnter", {0xE0, 0x1C, 0xE0, 0x9C}, 0xE00D, 0xE00D, 0x1C0D},
    };
    // Goes through vector 16h as a program would, with the function number in AH, and hands back
    // the whole AX: scan code high, character low.
    auto read_with = [](uint8_t function) {
        uint16_t ax = 0;
        sim::run([function, &ax] {
            Registers r{};
            r.ax = static_cast<uint16_t>(function << 8);
            call_interrupt_routine(sim::vector(0x16), r);
            ax = r.ax;
        });
        return ax;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        SetUp();
        sim::press(c.key);
        EXPECT_EQ(seen, c.codes);
        // The "z" behind the key gives function 00h something to return when it passes over the
        // first word.
        sim::press("z");
        EXPECT_EQ(buffer_words(), (std::vector<uint16_t>{c.kept, z}));
        EXPECT_EQ(read_with(0x10), c.extended);
        // Function 10h has already taken the key, so the machine is restarted and the same two
        // keys pressed again for function 00h.
        SetUp();
        sim::press(c.key);
        sim::press("z");
        EXPECT_EQ(read_with(0x00), c.plain == passed_over ? z : c.plain);
    }
}

// A name nobody knows sends nothing and says so; it never stops the machine.
TEST_F(Keyboard, UnknownNamesSendNothing) {
    // Covers a prefix with no key after it, a modifier with nothing to modify, function key
    // numbers too low and too large, and trailing letters. "Ctrl+Frob" starts with a valid
    // modifier, so the empty record shows that the whole name is resolved before the first code
    // goes out.
    for (const char* key : {"Grey", "Ctrl+", "F0", "F1x", "F99999999999", "Ctrl+Frob"}) {
        SCOPED_TRACE(key);
        SetUp();
        sim::press(key);
        EXPECT_TRUE(seen.empty());
        EXPECT_EQ(events_starting("crash"),
                  std::vector<std::string>{"crash \"no key is named " + std::string(key) + "\""});
    }
}

// Rows share one machine here, so each release must clear its bit before the next key goes down,
// and the buffer check at the end covers all four keys.
TEST_F(Keyboard, ShiftByteFollowsHeldKeys) {
    struct Case {
        const char* key;
        uint8_t bits;
    };
    const Case cases[] = {{"RShift", 0x01}, {"LShift", 0x02}, {"Ctrl", 0x04}, {"Alt", 0x08}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        sim::hold(c.key, 3);
        EXPECT_EQ(sim::peek8(0x40, 0x17) & 0x0F, c.bits);
        sim::release(c.key);
        EXPECT_EQ(sim::peek8(0x40, 0x17) & 0x0F, 0);
    }
    EXPECT_TRUE(buffer_words().empty()) << "shift keys type nothing";
}

// A console read that yields 0 is only half a key; the caller must read again for the scan code.
// "x" takes one read, Left (4Bh) and F10 (44h) two each, which makes the five reads, and the final
// 0 says that no key is waiting.
TEST_F(Keyboard, ExtendedKeysReadAsZeroThenTheScanCode) {
    std::vector<int> read;
    sim::type("x");
    sim::press("Left");
    sim::press("F10");
    sim::run([&read] {
        for (int i = 0; i < 5; ++i) read.push_back(console_read_key());
        read.push_back(console_key_waiting());
    });
    EXPECT_EQ(read, (std::vector<int>{'x', 0, 0x4B, 0, 0x44, 0}));
}

TEST_F(Keyboard, PrintScreenGoesToInt5AndNotToTheBuffer) {
    sim::press("PrintScreen");
    EXPECT_EQ(seen, (std::vector<uint8_t>{0xE0, 0x2A, 0xE0, 0x37, 0xE0, 0xB7, 0xE0, 0xAA}));
    EXPECT_EQ(events_starting("print"), std::vector<std::string>{"print"});
    EXPECT_TRUE(buffer_words().empty());
    EXPECT_EQ(sim::peek8(0x40, 0x17) & 0x0F, 0) << "the fake shifts around it change nothing";

    // A handler on INT 5 takes the key instead of the BIOS routine.
    int taken = 0;
    // Placed at 6000h:0010h, clear of the keyboard hook at 6000h:0000h.
    sim::install_routine_at(FarPtr{0x0010, 0x6000}, [&taken](Registers&) { ++taken; });
    sim::set_vector_of(5, FarPtr{0x0010, 0x6000});
    // The "print" from the first press is still in the log and would defeat the last check.
    sim::clear_events();
    // Sends the key without the fake shifts, press and release; a count of 1 shows that only the
    // press raises INT 5.
    sim::scan_codes({0xE0, 0x37, 0xE0, 0xB7});
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(events_starting("print").empty());
}

// Twenty letters are typed and the first 15 stay; later ones are dropped and do not overwrite
// older ones. One slot remains unused because a full ring would otherwise have equal head and
// tail, just like an empty one.
TEST_F(Keyboard, AFullBufferDropsFurtherKeys) {
    sim::type("abcdefghijklmnopqrst");
    EXPECT_EQ(sim::keys_waiting(), 15) << "a 16-word ring holds 15 keys";
    EXPECT_EQ(buffer_words().front(), 0x1E61);
}

TEST(Console, MovesOffTheScreenAreIgnored) {
    sim::power_on();
    struct Case {
        uint8_t column, row;
        bool moves;
    };
    const Case cases[] = {{1, 1, true},   {80, 25, true}, {0, 5, false},
                          {5, 0, false},  {81, 5, false}, {5, 26, false}};
    // The first move sets a known place. An ignored move must leave both coordinates at 10: for
    // (5, 0) the valid column is not applied on its own.
    for (const Case& c : cases) {
        uint8_t column = 0, row = 0;
        sim::run([&] {
            console_goto(10, 10);
            console_goto(c.column, c.row);
            console_where(column, row);
        });
        EXPECT_EQ(column, c.moves ? c.column : 10) << int(c.column) << "," << int(c.row);
        EXPECT_EQ(row, c.moves ? c.row : 10) << int(c.column) << "," << int(c.row);
    }
}

TEST(Console, WritesWrapClearAndEndLines) {
    sim::power_on();
    // Filling with "#" makes the clear visible: any cell it missed would not read as a space
    // later.
    sim::fill_screen('#');
    sim::run([] {
        console_set_attribute(0x4E);
        console_clear();
        // "w", "r" and "a" fill columns 78 to 80 and "p" wraps to row 2. Ending the line moves to
        // row 3, where "z" leaves the cursor in column 2.
        console_goto(78, 1);
        const uint8_t text[] = {'w', 'r', 'a', 'p'};
        console_write(text, 4);
        console_end_line();
        console_write_char('z');
    });
    EXPECT_EQ(sim::screen_row(1).substr(77), "wra");
    EXPECT_EQ(sim::screen_row(2).substr(0, 2), "p ");
    EXPECT_EQ(sim::screen_row(3).substr(0, 2), "z ");
    EXPECT_EQ(sim::attribute_at(25, 80), 0x4E) << "clear fills with the attribute";
    EXPECT_EQ(sim::screen_row(25), std::string(80, ' '));
    // A console event is logged when the line is ended, not where the screen wraps, so "wrap"
    // stays whole and the unfinished "z" is absent.
    EXPECT_EQ(events_starting("console"), std::vector<std::string>{"console \"wrap\""});
    uint8_t column, row;
    sim::cursor(column, row);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 3);
}

TEST(Console, EndLineAtTheBottomScrolls) {
    sim::power_on();
    sim::put_text(1, 1, "first");
    sim::put_text(25, 1, "last");
    sim::run([] {
        console_goto(1, 25);
        console_end_line();
    });
    EXPECT_EQ(sim::screen_row(24).substr(0, 4), "last");
    // "last" was put straight into video memory, so ending the line has no console text to report.
    EXPECT_TRUE(events_starting("console").empty()) << "nothing was written on that line";
}

TEST(Console, ReadLineEchoesKeepsAndErases) {
    sim::power_on();
    uint8_t line[6] = {};
    // The program starts before any key is typed and waits inside the read; the keys sent
    // afterwards carry it on. The buffer is captured by reference and so must outlive this call.
    // It needs one length byte plus the four characters allowed.
    sim::run([&line] {
        console_goto(1, 3);
        console_read_line(line, 4);
    });
    // Backspace removes the "X", "c" and "d" bring the line to its limit of 4, "e" and "f" are
    // refused, Left adds nothing and Enter ends the read.
    sim::type("abX");
    sim::press("Backspace");
    sim::type("cdef");
    sim::press("Left");
    sim::press("Enter");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(line + 1), line[0]), "abcd");
    EXPECT_EQ(sim::screen_row(3).substr(0, 6), "abcd  ");
    EXPECT_TRUE(events_starting("console").empty()) << "the echo is not a console line";
}

TEST(Files, FailuresAreSilentAndReadsShort) {
    sim::power_on();
    int16_t missing = 0, handle = 0;
    // Starts at 1 so that the expected 0 can only come from the read itself.
    uint16_t from_missing = 1, written = 0, first = 0, second = 0;
    uint8_t buffer[8] = {};
    sim::run([&] {
        missing = file_open("\\absent.dat", 2);
        from_missing = file_read(missing, buffer, 8);
        file_close(missing);
        handle = file_create("\\QUORVANT.DAT");
        written = file_write(handle, "abcde", 5);
        // From position 3 only "d" and "e" remain, so a request for 8 bytes returns 2, and the
        // next one, at the end of the file, returns 0.
        file_seek(handle, 3);
        first = file_read(handle, buffer, 8);
        second = file_read(handle, buffer, 8);
        file_close(handle);
    });
    EXPECT_EQ(missing, -1);
    EXPECT_EQ(from_missing, 0);
    EXPECT_GE(handle, 0);
    EXPECT_EQ(written, 5);
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(buffer[0], 'd');
    EXPECT_EQ(sim::read_file("quorvant.dat"), "abcde") << "names are kept in lower case";

    // Create truncates; a handle already closed moves nothing.
    sim::run([&] {
        // The lower-case name reaches the file created in upper case above, and creating it again
        // empties it.
        handle = file_create("\\quorvant.dat");
        file_close(handle);
        written = file_write(handle, "x", 1);
    });
    EXPECT_EQ(written, 0);
    EXPECT_EQ(sim::read_file("quorvant.dat"), "");
}

// The driver reads its arguments above the return address; a call leaves the
// stack as it found it whether or not the driver pops them.
TEST(Driver, CallsLeaveTheStackAsTheyFoundIt) {
    for (bool pops : {false, true}) {
        SCOPED_TRACE(pops ? "retf n" : "retf");
        sim::Setup setup;
        setup.driver_pops_arguments = pops;
        sim::power_on(setup);
        const FarPtr d = sim::driver_address();
        // The first four bytes at the driver's address are its signature, so calls enter just past
        // them. The offset comes first in FarPtr.
        const FarPtr entry{static_cast<uint16_t>(d.offset + 4), d.segment};
        const uint16_t before = sim::stack_pointer();
        // A length byte, then five characters. The quote is there to show that the event log
        // escapes it as \x22 while the utterance list keeps it as it is.
        static uint8_t text[] = {5, 'h', 'e', '"', 'l', 'o'};
        sim::run([entry] {
            driver_far_call(entry, 1, nullptr, 0);
            const uint16_t voice[] = {0, 1, 5, 7, 3};   // mode, tone, fourth, pitch, speed
            driver_far_call(entry, 2, voice, 5);
            const FarPtr at = data_address(text, static_cast<uint16_t>(text[0] + 1));
            // The driver takes the text's address as two words, segment before offset. The size
            // passed above is the length plus 1, to include the length byte.
            const uint16_t say[] = {at.segment, at.offset};
            driver_far_call(entry, 7, say, 2);
        });
        EXPECT_EQ(sim::stack_pointer(), before);
        // The voice event leaves out the first argument, the mode, so five words show up as four
        // numbers.
        EXPECT_EQ(sim::events(), (std::vector<std::string>{"init", "voice 1 5 7 3", "say \"he\\x22lo\""}));
        EXPECT_EQ(sim::utterances(), std::vector<std::string>{"he\"lo"});
    }
}

TEST(Driver, SignatureVectorAndKeyRoutineAsSetUp) {
    sim::Setup setup;
    setup.driver_vector = 0xFC;
    sim::power_on(setup);
    const FarPtr d = sim::driver_address();
    EXPECT_TRUE(same_address(sim::vector(0xFC), d));
    EXPECT_TRUE(is_null(sim::vector(0x61)));
    // Words are stored low byte first, so the two checks together read the bytes 3Ch, 0Bh, 3Ch,
    // FBh.
    EXPECT_EQ(sim::peek16(d.segment, d.offset), 0x0B3C);
    EXPECT_EQ(sim::peek16(d.segment, static_cast<uint16_t>(d.offset + 2)), 0xFB3C);
    const FarPtr k = sim::driver_key_routine();
    EXPECT_TRUE(same_address(sim::vector(0x7E), k));
    std::string marker;
    for (uint16_t i = 2; i < 10; ++i) marker += static_cast<char>(sim::peek8(k.segment, static_cast<uint16_t>(k.offset + i)));
    EXPECT_EQ(marker, "QVSPEECH");
    // EBh is the x86 short jump, two bytes long with its distance. Putting two no-operation bytes
    // (90h) over it is what patches the routine in the next test.
    EXPECT_EQ(sim::peek8(k.segment, static_cast<uint16_t>(k.offset + 34)), 0xEB);

    // Changes to the setup take effect only at the next power_on. With vector 0 the driver is
    // hooked to neither FCh's earlier place nor 61h.
    setup.driver_vector = 0;
    setup.driver_key_routine = false;
    sim::power_on(setup);
    EXPECT_TRUE(is_null(sim::vector(0x7E)));
    EXPECT_TRUE(is_null(sim::vector(0x61)));
}

// The key routine answers "key waiting" only once patched; from then on the
// driver stops speech the moment a key press reaches the BIOS buffer, and
// when Ctrl goes down; Shift and Alt alone stop nothing.
TEST(Driver, KeyRoutineAnswersOnlyOncePatchedAndKeyPressesThenStopSpeech) {
    sim::power_on();
    const FarPtr k = sim::driver_key_routine();
    const FarPtr d = sim::driver_address();
    const FarPtr entry{static_cast<uint16_t>(d.offset + 4), d.segment};
    static uint8_t text[] = {2, 'h', 'i'};
    auto say = [&] {
        sim::run([&] {
            const FarPtr at = data_address(text, static_cast<uint16_t>(text[0] + 1));
            const uint16_t words[] = {at.segment, at.offset};
            driver_far_call(entry, 7, words, 2);
        });
    };
    auto ask = [] {
        // Starts at 1, so an answer of 0 shows that the call ran and returned.
        uint16_t answer = 1;
        sim::run([&answer] {
            Registers r{};
            bios_call(0x7E, r);
            answer = r.ax;
        });
        return answer;
    };
    say();
    sim::type("q");
    EXPECT_EQ(ask(), 0) << "unpatched";
    EXPECT_EQ(sim::events(), std::vector<std::string>{"say \"hi\""}) << "unpatched, typing stops nothing";
    // Takes the "q" out again; left in the buffer it would still be waiting when the table below
    // starts.
    sim::run([] { console_read_key(); });

    sim::poke16(k.segment, static_cast<uint16_t>(k.offset + 34), 0x9090);
    struct Case {
        const char* key;
        bool stops;
    };
    // Ctrl puts no word in the buffer, yet it stops speech just as "q" and Down do.
    for (const Case c : {Case{"q", true}, Case{"Down", true}, Case{"Ctrl", true}, Case{"LShift", false},
                         Case{"Alt", false}}) {
        SCOPED_TRACE(c.key);
        sim::clear_events();
        say();
        sim::press(c.key);
        const std::vector<std::string> said{"say \"hi\""};
        const std::vector<std::string> stopped{"say \"hi\"", "stop"};
        EXPECT_EQ(sim::events(), c.stops ? stopped : said);
        // Empties the buffer for the next row. A single read would not do for Down, which comes as
        // 0 and then its scan code.
        sim::run([] {
            while (console_key_waiting()) console_read_key();
        });
    }
    sim::type("q");
    EXPECT_EQ(ask(), 0x00FF);
    sim::run([] { console_read_key(); });
    EXPECT_EQ(ask(), 0) << "no key waiting";
}

TEST(Machine, UnknownCodeIsReportedNotRun) {
    sim::power_on();
    sim::poke_bytes(0x7000, 0x0000, {0x31, 0xC0, 0xCF});
    sim::poke_bytes(0x7000, 0x0010, {0x90, 0x90});
    uint16_t ax = 0;
    // AX starts at 1234h, so the 0 must come from the code at 7000h:0000h. It is saved before the
    // second call, which goes to bytes the machine does not recognise.
    sim::run([&ax] {
        Registers r{};
        r.ax = 0x1234;
        call_interrupt_routine(FarPtr{0x0000, 0x7000}, r);
        ax = r.ax;
        call_interrupt_routine(FarPtr{0x0010, 0x7000}, r);
    });
    EXPECT_EQ(ax, 0) << "xor ax,ax; iret";
    // Exactly one event means that the first routine raised no complaint. ASSERT ends the test
    // here on a mismatch, since the next line needs an element to index.
    ASSERT_EQ(sim::events().size(), 1u);
    EXPECT_EQ(sim::events()[0].rfind("crash ", 0), 0u);
}

} // namespace
