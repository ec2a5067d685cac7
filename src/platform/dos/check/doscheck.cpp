// DOSCHECK.COM: checks this platform on a real DOS machine (or DOSBox) without
// the system: console, files, far memory, interrupt entries, the far call,
// timing and the kit's check for a resident copy. Writes one line per check
// to DOSCHECK.TXT and to the screen; the exit code is the number of failures.
#include "pc/bios_data.h"
#include "pc/command_tail.h"
#include "pc/console.h"
#include "pc/kit.h"
#include "platform/dos/dos.h"

namespace {
int16_t log_file = -1;
uint8_t failures;

uint8_t length_of(const char* text) {
    uint8_t n = 0;
    while (text[n] != 0) ++n;
    return n;
}

void put(const char* text) {
    console_write(reinterpret_cast<const uint8_t*>(text), length_of(text));
    file_write(log_file, text, length_of(text));
}

void put_number(uint32_t value) {
    char digits[11];
    uint8_t i = sizeof digits - 1;
    digits[i] = 0;
    do {
        digits[--i] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    put(digits + i);
}

void end_line() {
    console_end_line();
    file_write(log_file, "\r\n", 2);
}

void check(bool ok, const char* what) {
    put(ok ? "ok   " : "FAIL ");
    put(what);
    end_line();
    if (!ok) ++failures;
}

// ---- handler bodies behind the interrupt entries -------------------------------------
Registers seen;
FarPtr chain_nine;
uint8_t key_mode;  // 0 plain, 1 call then iret, 2 jump
FarPtr keyboard_body(Registers& r) {
    if (key_mode == 1) {
        port_read(0x60);
        speaker_tone(880, 1);
        call_interrupt_routine(chain_nine, r);
        return FarPtr{0, 0};
    }
    if (key_mode == 2) return chain_nine;
    seen = r;
    r.ax = static_cast<uint16_t>(r.ax + 1);
    r.flags |= carry_flag;
    return FarPtr{0, 0};
}
uint16_t chained_to;
bool video_answers_in_carry;
FarPtr print_screen_body(Registers&) { return entry_address(Entry::video); }
FarPtr video_body(Registers& r) {
    chained_to = r.ax;
    r.bx = 0x5678;
    if (video_answers_in_carry) r.flags |= carry_flag;
    return FarPtr{0, 0};
}
} // namespace

FarPtr keyboard_handler(Registers& r) { return keyboard_body(r); }
FarPtr print_screen_handler(Registers& r) { return print_screen_body(r); }
FarPtr int10_hook(Registers& r) { return video_body(r); }
// The DOS output entries of the platform are not checked here.
FarPtr old_int21 = {0, 0};
FarPtr old_int29 = {0, 0};
volatile bool dos_output_running = false;
volatile bool chatter_deaf = false;   // the video entry always reaches its body
FarPtr old_int10 = {0, 0};
FarPtr dos_output_hook(Registers&) { return old_int21; }
FarPtr fast_console_hook(Registers&) { return old_int29; }

namespace {
void check_console() {
    console_set_attribute(0x1F);
    console_clear();
    uint8_t column, row;
    console_where(column, row);
    check(column == 1 && row == 1, "clear puts the cursor at 1,1");
    console_goto(79, 3);
    console_write(reinterpret_cast<const uint8_t*>("abc"), 3);
    console_where(column, row);
    check(column == 2 && row == 4, "writing wraps at the right edge");
    uint16_t video = far_read8(bios_data::segment, bios_data::video_mode) == 7 ? 0xB000 : 0xB800;
    check(far_read8(video, (2 * 80 + 78) * 2) == 'a' && far_read8(video, (2 * 80 + 79) * 2) == 'b' &&
              far_read8(video, (3 * 80) * 2) == 'c' && far_read8(video, (3 * 80) * 2 + 1) == 0x1F,
          "characters and attribute land in video memory");
    console_goto(5, 5);
    console_goto(0, 1);
    console_goto(81, 1);
    console_goto(1, 26);
    console_goto(1, 0);
    console_where(column, row);
    check(column == 5 && row == 5, "moves off the screen are ignored");
    console_goto(80, 25);
    console_write_char('z');
    console_where(column, row);
    check(column == 1 && row == 25 && far_read8(video, (23 * 80 + 79) * 2) == 'z',
          "the bottom right corner scrolls the screen up");
    console_set_attribute(0x07);
    console_clear();
}

void check_files() {
    static const char name[] = "DOSCHECK.DAT";
    static const uint8_t record[20] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    int16_t h = file_create(name);
    check(h >= 0, "create a file");
    check(file_write(h, record, 20) == 20 && file_write(h, record, 20) == 20, "write two records");
    file_close(h);
    h = file_open(name, 2);
    uint8_t back[20] = {};
    file_seek(h, 20);
    check(h >= 0 && file_read(h, back, 20) == 20 && back[0] == 1 && back[19] == 20, "seek and read a record");
    check(file_read(h, back, 20) == 0, "read at the end moves nothing");
    file_close(h);
    check(file_open("NOSUCH.XYZ", 2) == -1, "opening a missing file gives -1");
    check(file_read(-1, back, 20) == 0 && file_write(-1, back, 20) == 0, "no handle moves nothing");
}

void check_memory() {
    static uint8_t block[6] = {'p', 'q', 'r', 's', 't', 'u'};
    uint16_t video = far_read8(bios_data::segment, bios_data::video_mode) == 7 ? 0xB000 : 0xB800;
    far_copy_out(video, 3000, block, 6);
    uint8_t back[6] = {};
    far_copy_in(back, video, 3000, 6);
    check(back[0] == 'p' && back[5] == 'u' && far_read16(video, 3002) == ('s' << 8 | 'r'),
          "far block copies both ways");
    volatile uint8_t count = 5;
    decrement_indivisibly(&count);
    check(count == 4, "indivisible decrement");
    FarPtr here = data_address(block, sizeof block);
    check(here.segment == data_segment && far_read8(here.segment, here.offset + 2) == 'r',
          "data address reaches our own data");
    check(program_segment() == psp_segment && far_read16(psp_segment, 0) == 0x20CD &&
              program_top_segment() > data_segment,
          "program segment is the PSP");
}

void check_entries() {
    FarPtr saved60 = get_vector(0x60), saved61 = get_vector(0x61);
    set_vector(0x60, entry_address(Entry::keyboard));
    check(same_address(get_vector(0x60), entry_address(Entry::keyboard)), "set and get a vector");
    Registers r{};
    r.ax = 0x1233;
    r.bx = 0x2222;
    r.cx = 0x3333;
    r.dx = 0x4444;
    r.si = 0x5555;
    r.di = 0x6666;
    r.bp = 0x7777;
    r.ds = 0x8888;
    r.es = 0x9999;
    bios_call(0x60, r);
    check(seen.ax == 0x1233 && seen.bx == 0x2222 && seen.cx == 0x3333 && seen.dx == 0x4444 &&
              seen.si == 0x5555 && seen.di == 0x6666 && seen.bp == 0x7777 && seen.ds == 0x8888 &&
              seen.es == 0x9999,
          "the body sees the caller's registers");
    check(r.ax == 0x1234 && !(r.flags & carry_flag) && r.bx == 0x2222 && r.bp == 0x7777 && r.ds == 0x8888,
          "the body's registers come back, the caller's flags stay");
    r.ax = 0x1233;
    r.flags = carry_flag | zero_flag;
    bios_call(0x60, r);
    check(r.ax == 0x1234 && (r.flags & (carry_flag | zero_flag)) == (carry_flag | zero_flag),
          "the caller's carry and zero stay set");
    set_vector(0x60, entry_address(Entry::video));
    video_answers_in_carry = true;
    r.flags = 0;
    bios_call(0x60, r);
    video_answers_in_carry = false;
    check((r.flags & carry_flag) && r.bx == 0x5678, "a service's carry comes back");
    set_vector(0x61, entry_address(Entry::print_screen));
    r.ax = 0x4321;
    r.bx = 0;
    bios_call(0x61, r);
    check(chained_to == 0x4321 && r.bx == 0x5678 && r.ax == 0x4321, "a body can pass the interrupt on");
    set_vector(0x60, saved60);
    set_vector(0x61, saved61);
}

// A driver made of a few instructions in our data: it stores AL and the word
// at SP+4 (the last pushed), then returns with or without its arguments.
uint8_t driver_code[16];
uint16_t driver_saw_word;
uint8_t driver_saw_command;

void check_driver_call(bool pops) {
    uint16_t word_at = code_offset(&driver_saw_word), command_at = code_offset(&driver_saw_command);
    const uint8_t code[] = {
        0xA2, low_byte(command_at), high_byte(command_at),   // mov [command], al
        0x55, 0x89, 0xE5, 0x8B, 0x46, 0x06,                 // push bp; mov bp,sp; mov ax,[bp+6]
        0xA3, low_byte(word_at), high_byte(word_at),         // mov [word], ax
        0x5D,                                                // pop bp
        static_cast<uint8_t>(pops ? 0xCA : 0xCB), 10, 0};    // retf 10 / retf
    for (uint8_t i = 0; i < sizeof code; ++i) driver_code[i] = code[i];
    const uint16_t words[5] = {0, 1, 5, 5, 9};
    driver_far_call(data_address(driver_code, sizeof driver_code), 2, words, 5);
    driver_far_call(data_address(driver_code, sizeof driver_code), 7, words, 2);
    check(driver_saw_command == 7 && driver_saw_word == 1,
          pops ? "driver call, driver removes its arguments" : "driver call, driver leaves its arguments");
}

void check_timing() {
    // Reported, not judged: 550 ms should be about 10 ticks of 55 ms.
    uint16_t start = far_read16(bios_data::segment, bios_data::tick_count);
    while (far_read16(bios_data::segment, bios_data::tick_count) == start) {}
    start = far_read16(bios_data::segment, bios_data::tick_count);
    speaker_tone(0, 550);
    uint16_t ticks = static_cast<uint16_t>(far_read16(bios_data::segment, bios_data::tick_count) - start);
    put("info 550 ms rest took ");
    put_number(ticks);
    put(" ticks");
    end_line();
    start = far_read16(bios_data::segment, bios_data::tick_count);
    for (uint16_t i = 0; i < 110; ++i) speaker_tone(880, 5);
    ticks = static_cast<uint16_t>(far_read16(bios_data::segment, bios_data::tick_count) - start);
    put("info 110 tones of 5 ms took ");
    put_number(ticks);
    put(" ticks");
    end_line();
    uint16_t flags = interrupts_off();
    speaker_tone(1000, 20);
    restore_interrupts(flags);
    check(true, "a tone with interrupts off ends");
}

int run_checks();

void check_kit() {
    kit_startup();
    static const uint8_t name[8] = {'D', 'O', 'S', 'C', 'H', 'E', 'C', 'K'};
    int16_t id = 99;
    check(kit_check_resident(name, id) == 0 && id == 0, "no resident copy answers");
}

// "/S n": the screen as it stands, one line per row, into SCREENn.TXT.
void dump_screen(uint8_t digit) {
    char name[] = "SCREEN0.TXT";
    name[6] = static_cast<char>(digit);
    int16_t h = file_create(name);
    uint16_t video = far_read8(bios_data::segment, bios_data::video_mode) == 7 ? 0xB000 : 0xB800;
    uint8_t line[82];
    for (uint16_t row = 0; row < 25; ++row) {
        for (uint16_t column = 0; column < 80; ++column)
            line[column] = far_read8(video, static_cast<uint16_t>((row * 80 + column) * 2));
        line[80] = '\r';
        line[81] = '\n';
        file_write(h, line, sizeof line);
    }
    file_close(h);
}

// "/W": lets a few timer ticks pass (a resident copy acts at ticks).
void wait_ticks() {
    uint16_t start = far_read16(bios_data::segment, bios_data::tick_count);
    while (static_cast<uint16_t>(far_read16(bios_data::segment, bios_data::tick_count) - start) < 6) {}
}

// The PSP of the resident copy: the memory block that owns itself and bears
// the program's name (DOS writes it at offset 8 of the block's header when
// it loads a program); 0 when there is none.
uint16_t resident_copy() {
    static const uint8_t name[8] = {'Q', 'U', 'O', 'R', 'V', 'A', 'N', 'T'};
    Registers r{};
    r.ax = 0x5200;  // list of lists: the first block's segment is at ES:BX-2
    bios_call(0x21, r);
    uint16_t block = far_read16(r.es, static_cast<uint16_t>(r.bx - 2));
    for (;;) {
        const uint8_t kind = far_read8(block, 0);
        if (kind != 'M' && kind != 'Z') return 0;
        uint8_t i = 0;
        while (i < 8 && far_read8(block, static_cast<uint16_t>(8 + i)) == name[i]) ++i;
        const uint16_t owner = far_read16(block, 1);
        if (i == 8 && owner == block + 1) return owner;
        const uint16_t next = static_cast<uint16_t>(block + far_read16(block, 3) + 1);
        if (kind == 'Z' || next <= block) return 0;  // the end, or a chain that wraps
        block = next;
    }
}

// "/M": every memory block, conventional and upper, into MEMORY.TXT: its
// header's segment, owner, paragraphs and name, then the free paragraphs of
// upper memory (blocks from A000h), in all and the largest. The upper blocks
// are linked into the chain for the walk and the link is put back after.
void list_memory() {
    Registers r{};
    r.ax = 0x5802;
    bios_call(0x21, r);
    const uint8_t was_linked = low_byte(r.ax);
    r = Registers{};
    r.ax = 0x5803;
    r.bx = 1;
    bios_call(0x21, r);
    r = Registers{};
    r.ax = 0x5200;
    bios_call(0x21, r);
    uint16_t block = far_read16(r.es, static_cast<uint16_t>(r.bx - 2));
    uint32_t upper_free = 0;
    uint16_t largest = 0;
    log_file = file_create("MEMORY.TXT");
    for (uint16_t n = 0; n < 1000; ++n) {
        const uint8_t kind = far_read8(block, 0);
        if (kind != 'M' && kind != 'Z') break;
        const uint16_t owner = far_read16(block, 1);
        const uint16_t size = far_read16(block, 3);
        put("block ");
        put_number(block);
        put(" owner ");
        put_number(owner);
        put(" paragraphs ");
        put_number(size);
        put(" name ");
        for (uint16_t i = 8; i < 16; ++i) {
            const uint8_t c = far_read8(block, i);
            if (c < '!' || c > '~') break;
            const char text[2] = {static_cast<char>(c), 0};
            put(text);
        }
        end_line();
        if (owner == 0 && block >= 0xA000) {
            upper_free += size;
            if (size > largest) largest = size;
        }
        const uint16_t next = static_cast<uint16_t>(block + size + 1);
        if (kind == 'Z' || next <= block) break;
        block = next;
    }
    put("upper free ");
    put_number(upper_free);
    put(" largest ");
    put_number(largest);
    end_line();
    file_close(log_file);
    r = Registers{};
    r.ax = 0x5803;
    r.bx = was_linked;
    bios_call(0x21, r);
}

// "/D": the resident copy's whole data segment (64 KB from its PSP) into
// DATA.BIN, for reading how deep its stacks have been; false, and no file,
// when no copy is resident.
bool dump_resident_data() {
    const uint16_t segment = resident_copy();
    if (segment == 0) return false;
    static uint8_t chunk[512];
    int16_t h = file_create("DATA.BIN");
    uint16_t offset = 0;
    do {
        far_copy_in(chunk, segment, offset, sizeof chunk);
        file_write(h, chunk, sizeof chunk);
        offset = static_cast<uint16_t>(offset + sizeof chunk);
    } while (offset != 0);
    file_close(h);
    return true;
}
} // namespace

// Never resident: all of it may sit with the start-up code.
extern "C" STARTUP_ONLY int quorvant_main() {
    uint8_t mode[8];
    command_tail(mode, 7);
    if (mode[0] >= 4 && mode[2] == '/' && mode[3] == 'S') {
        dump_screen(mode[4]);
        return 0;
    }
    if (mode[0] >= 4 && mode[2] == '/' && mode[3] == 'K') {
        key_mode = static_cast<uint8_t>(mode[4] - '0');
        chain_nine = get_vector(9);
        set_vector(9, entry_address(Entry::keyboard));
        // As the kit does: the BIOS is given the scan code our entry read.
        FarPtr chain_fifteen = get_vector(0x15);
        far_write16(code_segment, code_offset(dos_old_int15), chain_fifteen.offset);
        far_write16(code_segment, static_cast<uint16_t>(code_offset(dos_old_int15) + 2),
                    chain_fifteen.segment);
        if (mode[0] >= 5 && mode[5] == 'I') set_vector(0x15, code_address(dos_intercept_entry));
        int16_t h = file_create("KEYS.TXT");
        for (uint8_t i = 0; i < 4; ++i) {
            uint8_t k = console_read_key();
            file_write(h, &k, 1);
        }
        file_close(h);
        set_vector(9, chain_nine);
        set_vector(0x15, chain_fifteen);
        return 0;
    }
    if (mode[0] >= 3 && mode[2] == '/' && mode[3] == 'V') {
        // "/V": the vectors a resident copy hooks, and the tick count, into VECTORS.TXT.
        log_file = file_create("VECTORS.TXT");
        static const uint8_t numbers[] = {0x08, 0x09, 0x10, 0x13, 0x15, 0x16, 0x1C, 0x28, 0x2F, 0x7E};
        for (uint8_t n : numbers) {
            FarPtr v = get_vector(n);
            put_number(n);
            put(" ");
            put_number(v.segment);
            put(":");
            put_number(v.offset);
            end_line();
        }
        put("ticks ");
        put_number(far_read16(bios_data::segment, bios_data::tick_count));
        end_line();
        file_close(log_file);
        return 0;
    }
    if (mode[0] >= 3 && mode[2] == '/' && mode[3] == 'M') {
        list_memory();
        return 0;
    }
    if (mode[0] >= 3 && mode[2] == '/' && mode[3] == 'W') {
        wait_ticks();
        return 0;
    }
    if (mode[0] >= 3 && mode[2] == '/' && mode[3] == 'D') return dump_resident_data() ? 0 : 1;
    return run_checks();
}

namespace {
int run_checks() {
    log_file = file_create("DOSCHECK.TXT");
    check_console();
    uint8_t tail[40];
    command_tail(tail, 39);
    put("info command tail [");
    tail[tail[0] + 1] = 0;
    put(reinterpret_cast<const char*>(tail + 1));
    put("]");
    end_line();
    check_files();
    check_memory();
    check_entries();
    check_driver_call(false);
    check_driver_call(true);
    check_timing();
    check_kit();
    put(failures == 0 ? "all passed" : "failures: ");
    if (failures != 0) put_number(failures);
    end_line();
    file_close(log_file);
    return failures;
}
} // namespace
