// The table layer: every move cut to its table, then handed to the place the
// tables live in.
#include "pc/table.h"
#include "pc/table_backend.h"

namespace {

// The part of `count` bytes from `offset` that lies inside the table.
uint16_t inside(Table table, uint16_t offset, uint16_t count) {
    const uint16_t size = table_size(table);
    if (offset >= size) return 0;
    const uint16_t room = static_cast<uint16_t>(size - offset);
    return count < room ? count : room;
}

} // namespace

void table_read(Table table, uint16_t offset, void* destination, uint16_t count) {
    count = inside(table, offset, count);
    if (count != 0) table_dos_memory::read(table, offset, destination, count);
}

void table_write(Table table, uint16_t offset, const void* source, uint16_t count) {
    count = inside(table, offset, count);
    if (count != 0) table_dos_memory::write(table, offset, source, count);
}

void table_copy_in(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count) {
    count = inside(table, offset, count);
    if (count != 0) table_dos_memory::copy_in(table, offset, segment, far_offset, count);
}

void table_copy_out(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count) {
    count = inside(table, offset, count);
    if (count != 0) table_dos_memory::copy_out(table, offset, segment, far_offset, count);
}

void table_move(Table table, uint16_t to, uint16_t from, uint16_t count) {
    count = inside(table, from, count);
    count = inside(table, to, count);
    if (count != 0 && to != from) table_dos_memory::move(table, to, from, count);
}
