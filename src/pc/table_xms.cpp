// The big tables in one block of extended memory, reached through the XMS
// driver's moves: nothing of it is ever mapped where the foreground program
// could see it. Every other program's call into the driver goes through a
// guard of ours, so that no run of ours starts while one is inside it: a
// driver begins its entry with a short jump and three NOPs so that it can be
// hooked, and a far jump to the guard there covers programs that asked for
// the entry before we went resident too. A driver whose entry does not begin
// so is not used.
#include "pc/kit.h"
#include "pc/machine.h"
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

// The driver's entry while our far jump is there (null otherwise), the jump
// and the five bytes it replaced.
constexpr uint8_t hook_bytes = 5;
constexpr uint8_t short_jump = 0xEB;
constexpr uint8_t nop = 0x90;
constexpr uint8_t far_jump = 0xEA;
constinit FarPtr hooked = {};
constinit uint8_t our_jump[hook_bytes] = {};
constinit uint8_t replaced[hook_bytes] = {};

STARTUP_ONLY bool entry_holds(FarPtr at, const uint8_t* bytes) {
    for (uint8_t i = 0; i < hook_bytes; ++i)
        if (far_read8(at.segment, static_cast<uint16_t>(at.offset + i)) != bytes[i]) return false;
    return true;
}

XMS_CODE void write_entry(FarPtr at, const uint8_t* bytes) {
    const uint16_t flags = interrupts_off();
    for (uint8_t i = 0; i < hook_bytes; ++i) far_write8(at.segment, static_cast<uint16_t>(at.offset + i), bytes[i]);
    restore_interrupts(flags);
}

// Our far jump over the driver's short jump; our own calls then go straight
// to where that jump led. False when the entry does not begin so.
STARTUP_ONLY bool hook_entry() {
    for (uint8_t i = 0; i < hook_bytes; ++i)
        replaced[i] = far_read8(entry.segment, static_cast<uint16_t>(entry.offset + i));
    if (replaced[0] != short_jump || replaced[2] != nop || replaced[3] != nop || replaced[4] != nop) return false;
    const FarPtr onward{static_cast<uint16_t>(entry.offset + 2 + static_cast<int8_t>(replaced[1])), entry.segment};
    const FarPtr guard = xms_guarded_entry(onward);
    our_jump[0] = far_jump;
    our_jump[1] = low_byte(guard.offset);
    our_jump[2] = high_byte(guard.offset);
    our_jump[3] = low_byte(guard.segment);
    our_jump[4] = high_byte(guard.segment);
    write_entry(entry, our_jump);
    hooked = entry;
    entry = onward;
    return true;
}

// The driver's move structure: length, then the source and the target, each
// a handle and an offset (handle 0: the offset is a real-mode segment:offset).
struct Side {
    uint16_t handle;
    uint16_t offset_low, offset_high;
};
struct Move {
    uint16_t length_low, length_high;
    Side source, target;
};
static_assert(sizeof(Move) == 16);
constinit Move move = {};

XMS_CODE uint16_t call(uint8_t function, uint16_t dx) {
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
XMS_CODE void block_move(Table table, uint16_t offset, FarPtr other, uint16_t count, bool into) {
    const uint32_t at = table_start(table) + offset;
    const Side in_block{handle, static_cast<uint16_t>(at), static_cast<uint16_t>(at >> 16)};
    const Side outside{0, other.offset, other.segment};
    move = into ? Move{count, 0, outside, in_block} : Move{count, 0, in_block, outside};
    call(move_block, 0);
}

// The driver moves only even counts: an odd last byte goes through a word
// of ours (the block has room past every table for its second byte).
constinit uint8_t word[2] = {};

XMS_CODE void transfer(Table table, uint16_t offset, FarPtr other, uint16_t count, bool into) {
    const uint16_t even = static_cast<uint16_t>(count & ~1u);
    if (even != 0) block_move(table, offset, other, even, into);
    if (count == even) return;
    const uint16_t last = static_cast<uint16_t>(offset + even);
    const FarPtr byte{static_cast<uint16_t>(other.offset + even), other.segment};
    const FarPtr through = data_address(word, sizeof word);
    block_move(table, last, through, 2, false);
    if (!into) {
        far_write8(byte.segment, byte.offset, word[0]);
        return;
    }
    word[0] = far_read8(byte.segment, byte.offset);
    block_move(table, last, through, 2, true);
}

XMS_CODE void release() {
    call(free_block, handle);
    handle = 0;
    // A removing start has checked that the jump is still ours.
    if (!is_null(hooked)) write_entry(hooked, replaced);
    hooked = FarPtr{0, 0};
}

} // namespace

const TablePlaceRoutines xms_routines = {transfer, move_through_buffer, release};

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
    if (hook_entry()) return true;
    release();
    return false;
}

STARTUP_ONLY bool table_resident_xms_hook_intact() {
    FarPtr at{0, 0};
    uint8_t jump[hook_bytes];
    resident_copy_in(&at, &hooked, sizeof at);
    resident_copy_in(jump, our_jump, sizeof jump);
    return is_null(at) || entry_holds(at, jump);
}
