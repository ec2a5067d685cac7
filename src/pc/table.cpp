// The table layer: every move cut to its table, then handed to the place the
// tables live in.
#include "pc/table.h"
#include "pc/kit.h"
#include "pc/table_backend.h"
#include "pc/platform.h"

namespace {

// Carries out table moves through `routines`, the function set of the memory in use, so that
// callers need not know where a table lies. table_choose_place sets `place` and `routines` first,
// then clears the new memory and stores the far texts through the ordinary table_write. From then
// on readable_text and readable_copy fetch those texts from the table. table_release_place ends
// this by switching to stubs.
constinit TablePlace place = TablePlace::dos_memory;
// Agrees with `place` except after table_release_place, when `place` says dos_memory but the stubs
// of `nowhere` are in use.
constinit const TablePlaceRoutines* routines = &dos_memory_routines;

} // namespace

namespace {

// The part of `count` bytes from `offset` that lies inside the table.
uint16_t inside(Table table, uint16_t offset, uint16_t count) {
    const uint16_t size = table_size(table);
    // Without this the subtraction below could wrap. For the 14250-byte dictionary, offset 14208
    // with count 64 leaves room for 42.
    if (offset >= size) return 0;
    const uint16_t room = static_cast<uint16_t>(size - offset);
    return count < room ? count : room;
}

// The caller is not told of a cut, so a longer copy must loop in pieces, as readable_copy does.
uint16_t record_inside(Table table, uint16_t offset, uint16_t count) {
    count = inside(table, offset, count);
    return count < table_record_limit ? count : table_record_limit;
}

uint16_t words_inside(Table table, uint16_t offset, uint16_t count) {
    return static_cast<uint16_t>(inside(table, offset, count) & ~1u);
}

STARTUP_ONLY void empty_tables() {
    constexpr uint8_t zeros[64] = {};
    for (uint8_t t = 0; t < 3; ++t) {
        const Table table = static_cast<Table>(t);
        // The size need not be a multiple of 64: the dictionary's last piece starts at 14208 and
        // table_write cuts it to 42 bytes.
        for (uint16_t offset = 0; offset < table_size(table); offset += sizeof zeros)
            table_write(table, offset, zeros, sizeof zeros);
    }
}

// Set once the texts are with the tables; until then they are read where
// they stand.
constinit bool texts_placed = false;

STARTUP_ONLY void place_texts() {
    const uint16_t length = static_cast<uint16_t>(far_texts_end - far_texts_start);
    for (uint16_t offset = 0; offset < length; offset = static_cast<uint16_t>(offset + table_record_limit)) {
        const uint16_t left = static_cast<uint16_t>(length - offset);
        table_write(Table::texts, offset, far_texts_start + offset, left < table_record_limit ? left : table_record_limit);
    }
    // From here on readable_copy reads the table instead of the original bytes, so the pieces must
    // all be written by now.
    texts_placed = true;
}

} // namespace

void table_read(Table table, uint16_t offset, void* destination, uint16_t count) {
    count = record_inside(table, offset, count);
    if (count != 0) routines->transfer(table, offset, data_address(destination, count), count, false);
}

void table_write(Table table, uint16_t offset, const void* source, uint16_t count) {
    count = record_inside(table, offset, count);
    if (count != 0) routines->transfer(table, offset, data_address(source, count), count, true);
}

void table_copy_in(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count) {
    count = words_inside(table, offset, count);
    if (count != 0) routines->transfer(table, offset, FarPtr{far_offset, segment}, count, true);
}

void table_copy_out(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count) {
    count = words_inside(table, offset, count);
    if (count != 0) routines->transfer(table, offset, FarPtr{far_offset, segment}, count, false);
}

void table_move(Table table, uint16_t to, uint16_t from, uint16_t count) {
    // Source and destination are cut in turn: moving 8000 bytes of a snapshot from 0 to 160 passes
    // the first cut whole and leaves the second as 7840.
    count = inside(table, from, count);
    count = inside(table, to, count);
    if (count != 0 && to != from) routines->move(table, to, from, count);
}

// From the end when the bytes move up, so that an overlapping span is read
// before it is written over.
void transfer_nowhere(Table, uint16_t, FarPtr other, uint16_t count, bool into) {
    if (!into)
        for (uint16_t i = 0; i < count; ++i) far_write8(other.segment, static_cast<uint16_t>(other.offset + i), 0);
}

void move_through_buffer(Table table, uint16_t to, uint16_t from, uint16_t count) {
    uint8_t buffer[64] = {};
    const FarPtr through = data_address(buffer, sizeof buffer);
    const bool upward = to > from;
    while (count != 0) {
        const uint16_t piece = count < sizeof buffer ? count : sizeof buffer;
        count = static_cast<uint16_t>(count - piece);
        // Moving up, count is already reduced, so 100 bytes go as 64 at offset 36, then 36 at
        // offset 0. Moving down, the offset stays 0 and from and to advance instead.
        const uint16_t at = upward ? count : static_cast<uint16_t>(0);
        routines->transfer(table, static_cast<uint16_t>(from + at), through, piece, false);
        routines->transfer(table, static_cast<uint16_t>(to + at), through, piece, true);
        if (!upward) {
            from = static_cast<uint16_t>(from + piece);
            to = static_cast<uint16_t>(to + piece);
        }
    }
}

namespace {

// Once a manager's memory is given back (the removal, or a failed start):
// reads find zeros, writes keep nothing, and no place's code is called, as
// the resident copy may no longer hold it.
void move_nowhere(Table, uint16_t, uint16_t, uint16_t) {}
// Lets table_release_place run again without giving the same memory back twice.
void release_nothing() {}
constexpr TablePlaceRoutines nowhere = {transfer_nowhere, move_nowhere, release_nothing};

} // namespace

TablePlace table_place() { return place; }

STARTUP_ONLY bool table_choose_place() {
    if (place != TablePlace::dos_memory) return true;
    if (tables_may_use_xms && xms_take()) {
        place = TablePlace::xms;
        routines = &xms_routines;
    } else if (tables_may_use_ems && (load_expanded_memory_code(), ems_take())) {
        place = TablePlace::ems;
        routines = &ems_routines;
    } else {
        // The texts stay where they are, in what the program keeps.
        return dos_memory_take();
    }
    set_tables_in_manager(true);
    // Needs `routines` set already, since table_write goes through it.
    empty_tables();
    place_texts();
    return true;
}

namespace {

bool placed_far_text(const void* object) {
    const uint8_t* at = static_cast<const uint8_t*>(object);
    return texts_placed && at >= far_texts_start && at < far_texts_end;
}

} // namespace

void readable_copy(const void* object, void* into, uint16_t count) {
    if (!placed_far_text(object)) {
        __builtin_memcpy(into, object, count);
        return;
    }
    uint16_t at = static_cast<uint16_t>(static_cast<const uint8_t*>(object) - far_texts_start);
    uint8_t* to = static_cast<uint8_t*>(into);
    while (count != 0) {
        const uint16_t piece = count < table_record_limit ? count : table_record_limit;
        table_read(Table::texts, at, to, piece);
        at = static_cast<uint16_t>(at + piece);
        to += piece;
        count = static_cast<uint16_t>(count - piece);
    }
}

const uint8_t* readable_text(const uint8_t* counted_text, TextBuffer& buffer) {
    if (!placed_far_text(counted_text)) return counted_text;
    readable_copy(counted_text, buffer, sizeof buffer);
    // A length byte of 81 or more becomes 80, the characters the buffer can hold after it.
    if (buffer[0] >= sizeof buffer) buffer[0] = sizeof buffer - 1;
    return buffer;
}

STARTUP_ONLY void table_reset_place() {
    place = TablePlace::dos_memory;
    routines = &dos_memory_routines;
}

void table_release_place() {
    // Must come before `routines` changes, or the stub would run and the manager's memory would
    // stay taken.
    routines->release();
    place = TablePlace::dos_memory;
    routines = &nowhere;
    set_tables_in_manager(false);
}

STARTUP_ONLY void table_resident_ems_filter(FarPtr& filter, FarPtr& replaced) {
    // Our own variable only names the object; the value comes from the resident copy.
    resident_copy_in(&filter, &ems_filter, sizeof filter);
    resident_copy_in(&replaced, &ems_filter_replaced, sizeof replaced);
}
