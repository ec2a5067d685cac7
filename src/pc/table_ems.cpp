// The big tables in three pages of expanded memory. A page is mapped into the
// page frame only while one move uses it, and the foreground program's own
// mapping (it may use EMS itself) is saved before and put back after every
// use, with interrupts held off in between: a program may read its own
// pages in its timer handler, and a tick then would find ours. So every
// transfer goes by pieces of at most a record, each mapped on its own.
// INT 67h goes through a filter of ours meanwhile, so that no run of ours
// starts while another program is inside the manager.
#include "pc/machine.h"
#include "pc/table_backend.h"
#include "pc/platform.h"

namespace {

constexpr uint8_t ems_interrupt = 0x67;
constexpr uint8_t get_status = 0x40;
constexpr uint8_t get_frame = 0x41;
constexpr uint8_t allocate_pages = 0x43;
constexpr uint8_t map_page = 0x44;
constexpr uint8_t free_pages = 0x45;
constexpr uint8_t save_map = 0x47;
constexpr uint8_t restore_map = 0x48;

constinit uint16_t handle = 0;
constinit uint16_t frame = 0;

} // namespace

// INT 67h's filter of ours while the tables are in expanded memory, and what
// it replaced (a second start reads both out of the resident copy).
constinit FarPtr ems_filter = {};
constinit FarPtr ems_filter_replaced = {};

namespace {

// AH of the answer: 0 when the manager did it.
EMS_CODE uint8_t call(uint8_t function, uint16_t bx, uint16_t& dx) {
    Registers r = {};
    r.ax = static_cast<uint16_t>(function << 8);
    r.bx = bx;
    r.dx = dx;
    bios_call(ems_interrupt, r);
    dx = r.dx;
    if (function == get_frame) frame = r.bx;
    return high_byte(r.ax);
}

EMS_CODE uint8_t call(uint8_t function, uint16_t bx = 0) {
    uint16_t dx = handle;
    return call(function, bx, dx);
}

// The table's page in physical page 0 of the frame, the foreground's map
// saved, interrupts off (the flags before in `flags`); false (nothing to put
// back) when the manager refused.
EMS_CODE bool map(Table table, uint16_t& flags) {
    flags = interrupts_off();
    if (call(save_map) == 0) {
        if (call(map_page, static_cast<uint16_t>(table_start(table) / ems_page_bytes)) == 0) return true;
        call(restore_map);
    }
    restore_interrupts(flags);
    return false;
}

EMS_CODE void unmap(uint16_t flags) {
    call(restore_map);
    restore_interrupts(flags);
}

EMS_CODE uint16_t frame_offset(Table table, uint16_t offset) {
    return static_cast<uint16_t>(table_start(table) % ems_page_bytes + offset);
}

// By pieces, the page mapped for each: interrupts stay off no longer than
// one piece's move.
EMS_CODE void transfer(Table table, uint16_t offset, FarPtr other, uint16_t count, bool into) {
    constexpr uint16_t piece_bytes = table_record_limit;
    while (count != 0) {
        const uint16_t piece = count < piece_bytes ? count : piece_bytes;
        uint16_t flags;
        if (!map(table, flags)) return;
        const uint16_t at = frame_offset(table, offset);
        if (into)
            far_move(frame, at, other.segment, other.offset, piece);
        else
            far_move(other.segment, other.offset, frame, at, piece);
        unmap(flags);
        offset = static_cast<uint16_t>(offset + piece);
        other.offset = static_cast<uint16_t>(other.offset + piece);
        count = static_cast<uint16_t>(count - piece);
    }
}

EMS_CODE void release() {
    call(free_pages);
    handle = 0;
    // A removing start has put the vector back already.
    if (same_address(get_vector(ems_interrupt), ems_filter)) set_vector(ems_interrupt, ems_filter_replaced);
    ems_filter = FarPtr{0, 0};
    ems_filter_replaced = FarPtr{0, 0};
}

// A manager is a driver whose device name stands 10 bytes into the segment
// INT 67h points to, and a device of the DOS running now: a DOS booted over
// another (FreeDOS inside DOSBox) can find the other's manager still on
// INT 67h, with memory the new DOS does not keep apart for it.
constexpr char manager_name[] = "EMMXXXX0";

STARTUP_ONLY bool manager_present() {
    const FarPtr vector = get_vector(ems_interrupt);
    if (is_null(vector) || !dos_device_present(manager_name)) return false;
    for (uint8_t i = 0; i < 8; ++i)
        if (far_read8(vector.segment, static_cast<uint16_t>(10 + i)) != static_cast<uint8_t>(manager_name[i]))
            return false;
    return true;
}

} // namespace

const TablePlaceRoutines ems_routines = {transfer, move_through_buffer, release};

STARTUP_ONLY bool ems_take() {
    if (!manager_present() || call(get_status) != 0 || call(get_frame) != 0) return false;
    uint16_t dx = 0;
    if (call(allocate_pages, static_cast<uint16_t>(tables_bytes / ems_page_bytes), dx) != 0) return false;
    handle = dx;
    ems_filter_replaced = get_vector(ems_interrupt);
    ems_filter = ems_guarded_filter(ems_filter_replaced);
    set_vector(ems_interrupt, ems_filter);
    return true;
}
