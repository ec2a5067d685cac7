// The big tables in DOS memory, where they are when no memory manager takes
// them (the DOS build's version of pc/table_dos_memory.cpp). The review
// snapshot holds the start-up code until the program is resident; the
// dictionary and the menu's screen copy lie in a memory block of their own,
// taken only then: with a manager there (DOSBox's default), the program
// neither loads with them nor keeps them, and its data segment stays below
// 64 KB whatever the tables add.
#include "pc/table_backend.h"
#include "pc/platform.h"

namespace {

// Every reader takes the review snapshot before reading it (review mode), so
// it can hold the start-up code until the program is resident.
STARTUP_ROOM constinit uint8_t review_snapshot_bytes[table_size(Table::review_snapshot)] = {};

constexpr uint16_t menu_snapshot_at = (table_size(Table::dictionary) + 15u) & ~15u;
constexpr uint16_t block_paragraphs = (menu_snapshot_at + table_size(Table::menu_snapshot) + 15u) / 16u;
} // namespace

// For the build's size report: never read by the program.
extern "C" [[gnu::used]] STARTUP_TEXT const uint16_t tables_block_paragraphs = block_paragraphs;

namespace {

// 0 until the block is taken: the far tables then read as zeros and keep
// nothing written (the start-up state empties the dictionary before).
constinit uint16_t block = 0;

uint16_t block_offset(Table table, uint16_t offset) {
    return static_cast<uint16_t>(table == Table::dictionary ? offset : menu_snapshot_at + offset);
}

void read(Table table, uint16_t offset, void* destination, uint16_t count) {
    if (table == Table::review_snapshot)
        __builtin_memcpy(destination, review_snapshot_bytes + offset, count);
    else if (block == 0)
        __builtin_memset(destination, 0, count);
    else
        far_copy_in(destination, block, block_offset(table, offset), count);
}

void write(Table table, uint16_t offset, const void* source, uint16_t count) {
    if (table == Table::review_snapshot)
        __builtin_memcpy(review_snapshot_bytes + offset, source, count);
    else if (block != 0)
        far_copy_out(block, block_offset(table, offset), source, count);
}

// Between the block and other memory outside the program, through a small
// buffer (the platform copies between far memory and the program's data).
constexpr uint16_t piece_bytes = 64;

void copy_in(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count) {
    if (table == Table::review_snapshot) {
        far_copy_in(review_snapshot_bytes + offset, segment, far_offset, count);
        return;
    }
    uint8_t buffer[piece_bytes];
    for (uint16_t done = 0; done < count; done = static_cast<uint16_t>(done + piece_bytes)) {
        const uint16_t piece = count - done < piece_bytes ? static_cast<uint16_t>(count - done) : piece_bytes;
        far_copy_in(buffer, segment, static_cast<uint16_t>(far_offset + done), piece);
        write(table, static_cast<uint16_t>(offset + done), buffer, piece);
    }
}

void copy_out(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count) {
    if (table == Table::review_snapshot) {
        far_copy_out(segment, far_offset, review_snapshot_bytes + offset, count);
        return;
    }
    uint8_t buffer[piece_bytes];
    for (uint16_t done = 0; done < count; done = static_cast<uint16_t>(done + piece_bytes)) {
        const uint16_t piece = count - done < piece_bytes ? static_cast<uint16_t>(count - done) : piece_bytes;
        read(table, static_cast<uint16_t>(offset + done), buffer, piece);
        far_copy_out(segment, static_cast<uint16_t>(far_offset + done), buffer, piece);
    }
}

void move(Table table, uint16_t to, uint16_t from, uint16_t count) {
    if (table == Table::review_snapshot)
        __builtin_memmove(review_snapshot_bytes + to, review_snapshot_bytes + from, count);
    else
        move_through_buffer(table, to, from, count);
}

void release() {
    if (block == 0) return;
    Registers registers = {};
    registers.ax = 0x4900;
    registers.es = block;
    bios_call(0x21, registers);
    block = 0;
}

} // namespace

const TablePlaceRoutines dos_memory_routines = {read, write, copy_in, copy_out, move, release};

STARTUP_ONLY bool dos_memory_take() {
    Registers registers = {};
    registers.ax = 0x4800;
    registers.bx = block_paragraphs;
    bios_call(0x21, registers);
    if (registers.flags & carry_flag) return false;
    block = registers.ax;
    for (uint16_t offset = 0; offset < block_paragraphs * 16u; offset = static_cast<uint16_t>(offset + 2))
        far_write16(block, offset, 0);
    return true;
}
