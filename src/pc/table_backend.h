// What a place for the big tables gives the table layer: one transfer
// between a table and real-mode memory (the program's data or video memory)
// and a move within a table, on spans the layer has already cut to the
// table. Private to the table layer.
#pragma once
#include "pc/table.h"
#include "pc/platform.h"

struct TablePlaceRoutines {
    // `count` bytes between the table at `offset` and `other`: into the table
    // when `into` is true, out of it otherwise.
    void (*transfer)(Table table, uint16_t offset, FarPtr other, uint16_t count, bool into);
    // Within one table, the spans possibly overlapping.
    void (*move)(Table table, uint16_t to, uint16_t from, uint16_t count);
    // Gives the manager's memory back.
    void (*release)();
};

// INT 67h's filter of ours and what it replaced, while the tables are in
// expanded memory (null otherwise).
extern FarPtr ems_filter;
extern FarPtr ems_filter_replaced;

// A transfer where no table is: reads find zeros, writes keep nothing.
void transfer_nowhere(Table table, uint16_t offset, FarPtr other, uint16_t count, bool into);

// A move within a table made of transfers of the place in use, through a
// small buffer.
void move_through_buffer(Table table, uint16_t to, uint16_t from, uint16_t count);

extern const TablePlaceRoutines dos_memory_routines;
extern const TablePlaceRoutines xms_routines;
extern const TablePlaceRoutines ems_routines;

// Each takes the memory the tables need from its manager: false when there
// is no manager or not enough memory. Called only before going resident, but
// not placed with the start-up code: a build that never calls a manager then
// drops them with the rest of its code.
bool xms_take();
bool ems_take();
// With no manager: what the tables need in DOS memory beside the program's
// data (the DOS build's own block); false when DOS has not enough.
bool dos_memory_take();

// Where each table starts in a manager's memory (its own pages in EMS: no
// table crosses a 16 KB page), and how much memory they need together.
constexpr uint16_t ems_page_bytes = 0x4000;
constexpr uint32_t table_start(Table table) {
    return table == Table::dictionary        ? 0
           : table == Table::review_snapshot ? ems_page_bytes
           : table == Table::menu_snapshot   ? ems_page_bytes + table_size(Table::review_snapshot)
                                             : 2u * ems_page_bytes;
}
constexpr uint32_t tables_bytes = 3u * ems_page_bytes;
static_assert(table_start(Table::menu_snapshot) + table_size(Table::menu_snapshot) <= 2u * ems_page_bytes);
static_assert(table_size(Table::texts) <= ems_page_bytes);
