// The big tables in one block of extended memory, reached through the XMS
// driver's moves: nothing of it is ever mapped where the foreground program
// could see it.
#include "pc/table_backend.h"
#include "pc/platform.h"

namespace {

constexpr uint16_t xms_multiplex = 0x4300;
constexpr uint16_t xms_entry_query = 0x4310;
constexpr uint8_t xms_present = 0x80;
constexpr uint8_t allocate_block = 0x09;
constexpr uint8_t free_block = 0x0A;
constexpr uint8_t move_block = 0x0B;

constinit FarPtr entry = {};
constinit uint16_t handle = 0;

// The driver's move structure: length, source handle and offset, target
// handle and offset (handle 0: the offset is a real-mode segment:offset).
struct Move {
    uint16_t length_low, length_high;
    uint16_t source_handle;
    uint16_t source_offset, source_segment;
    uint16_t target_handle;
    uint16_t target_offset, target_segment;
};
static_assert(sizeof(Move) == 16);
constinit Move move = {};

uint16_t call(uint8_t function, uint16_t dx) {
    Registers r = {};
    r.ax = static_cast<uint16_t>(function << 8);
    r.dx = dx;
    const FarPtr at = data_address(&move, sizeof move);
    r.ds = at.segment;
    r.si = at.offset;
    far_call_routine(entry, r);
    return r.ax == 1 ? r.dx : 0;
}

// One move of an even count between the block and real-mode memory.
void to_block(Table table, uint16_t offset, FarPtr from, uint16_t count) {
    const uint32_t at = table_start(table) + offset;
    move = Move{count, 0, 0, from.offset, from.segment, handle,
                static_cast<uint16_t>(at), static_cast<uint16_t>(at >> 16)};
    call(move_block, 0);
}

void from_block(Table table, uint16_t offset, FarPtr to, uint16_t count) {
    const uint32_t at = table_start(table) + offset;
    move = Move{count, 0, handle, static_cast<uint16_t>(at), static_cast<uint16_t>(at >> 16), 0,
                to.offset, to.segment};
    call(move_block, 0);
}

// The driver moves only even counts: an odd last byte goes through a word
// of ours (the block has room past every table for its second byte).
constinit uint8_t word[2] = {};

void read(Table table, uint16_t offset, void* destination, uint16_t count) {
    const uint16_t even = static_cast<uint16_t>(count & ~1u);
    if (even != 0) from_block(table, offset, data_address(destination, even), even);
    if (count == even) return;
    from_block(table, static_cast<uint16_t>(offset + even), data_address(word, 2), 2);
    static_cast<uint8_t*>(destination)[even] = word[0];
}

void write(Table table, uint16_t offset, const void* source, uint16_t count) {
    const uint16_t even = static_cast<uint16_t>(count & ~1u);
    if (even != 0) to_block(table, offset, data_address(source, even), even);
    if (count == even) return;
    const uint16_t last = static_cast<uint16_t>(offset + even);
    from_block(table, last, data_address(word, 2), 2);
    word[0] = static_cast<const uint8_t*>(source)[even];
    to_block(table, last, data_address(word, 2), 2);
}

void copy_in(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count) {
    to_block(table, offset, FarPtr{far_offset, segment}, count);
}

void copy_out(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count) {
    from_block(table, offset, FarPtr{far_offset, segment}, count);
}

void release() {
    call(free_block, handle);
    handle = 0;
}

} // namespace

const TablePlaceRoutines xms_routines = {read, write, copy_in, copy_out, move_through_buffer, release};

bool xms_take() {
    Registers r = {};
    r.ax = xms_multiplex;
    bios_call(0x2F, r);
    if (low_byte(r.ax) != xms_present) return false;
    r = {};
    r.ax = xms_entry_query;
    bios_call(0x2F, r);
    entry = FarPtr{r.bx, r.es};
    if (is_null(entry)) return false;
    // One more kilobyte than the tables need: room for the odd byte's word.
    handle = call(allocate_block, static_cast<uint16_t>(tables_bytes / 1024 + 1));
    if (handle == 0) return false;
    xms_answer = xms_guarded_entry(entry);
    return true;
}
