// The big tables: the pronunciation dictionary and the two screen snapshots.
// Each is used only now and then (no idle tick touches one), so they are
// reached through moves alone, never through a pointer: that lets them live
// outside the program's own data. Every move is cut to its table's size, so
// no offset or count can reach beyond it.
#pragma once
#include <stdint.h>

enum class Table : uint8_t { dictionary, review_snapshot, menu_snapshot };
constexpr uint8_t table_count = 3;

constexpr uint16_t table_size(Table table) {
    return table == Table::dictionary ? 250u * 57u : 8000u;
}

// Between a table and the program's own data.
void table_read(Table table, uint16_t offset, void* destination, uint16_t count);
void table_write(Table table, uint16_t offset, const void* source, uint16_t count);
// Between a table and memory outside the program (video memory).
void table_copy_in(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count);
void table_copy_out(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count);
// Within one table; the two spans may overlap.
void table_move(Table table, uint16_t to, uint16_t from, uint16_t count);
