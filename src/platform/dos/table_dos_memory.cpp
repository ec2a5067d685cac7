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

DOS_TABLES_CODE void transfer(Table table, uint16_t offset, FarPtr other, uint16_t count, bool into) {
    FarPtr at = data_address(review_snapshot_bytes + offset, count);
    if (table != Table::review_snapshot) {
        at = FarPtr{static_cast<uint16_t>(table == Table::dictionary ? offset : menu_snapshot_at + offset), block};
        if (block == 0) {
            transfer_nowhere(table, offset, other, count, into);
            return;
        }
    }
    if (into)
        far_move(at.segment, at.offset, other.segment, other.offset, count);
    else
        far_move(other.segment, other.offset, at.segment, at.offset, count);
}

// The block and the review snapshot are each one segment's span.
DOS_TABLES_CODE void move(Table table, uint16_t to, uint16_t from, uint16_t count) {
    FarPtr at = data_address(review_snapshot_bytes, table_size(Table::review_snapshot));
    if (table != Table::review_snapshot) {
        if (block == 0) return;
        at = FarPtr{static_cast<uint16_t>(table == Table::dictionary ? 0 : menu_snapshot_at), block};
    }
    far_move(at.segment, static_cast<uint16_t>(at.offset + to), at.segment, static_cast<uint16_t>(at.offset + from),
             count);
}

DOS_TABLES_CODE void release() {
    if (block == 0) return;
    Registers registers = {};
    registers.ax = 0x4900;
    registers.es = block;
    bios_call(0x21, registers);
    block = 0;
}

} // namespace

const TablePlaceRoutines dos_memory_routines = {transfer, move, release};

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
