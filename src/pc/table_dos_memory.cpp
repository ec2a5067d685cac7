// The big tables in the program's own data, where they are when no memory
// manager takes them.
#include "pc/table_backend.h"
#include "pc/platform.h"

namespace {

// Above what stays resident when a manager holds the tables.
TABLES_ROOM constinit uint8_t dictionary_bytes[table_size(Table::dictionary)] = {};
// Every reader takes the review snapshot before reading it (review mode), so
// it can hold the start-up code until the program is resident; the room lies
// above what stays resident when a manager holds the tables, too.
STARTUP_ROOM constinit uint8_t review_snapshot_bytes[table_size(Table::review_snapshot)] = {};
TABLES_ROOM constinit uint8_t menu_snapshot_bytes[table_size(Table::menu_snapshot)] = {};

uint8_t* bytes_of(Table table) {
    switch (table) {
    case Table::dictionary: return dictionary_bytes;
    case Table::review_snapshot: return review_snapshot_bytes;
    default: return menu_snapshot_bytes;
    }
}

void transfer(Table table, uint16_t offset, FarPtr other, uint16_t count, bool into) {
    uint8_t* at = bytes_of(table) + offset;
    if (into)
        far_copy_in(at, other.segment, other.offset, count);
    else
        far_copy_out(other.segment, other.offset, at, count);
}

void move(Table table, uint16_t to, uint16_t from, uint16_t count) {
    uint8_t* bytes = bytes_of(table);
    __builtin_memmove(bytes + to, bytes + from, count);
}

void release() {}

} // namespace

// Here every table is in the program's data already.
bool dos_memory_take() { return true; }

const TablePlaceRoutines dos_memory_routines = {transfer, move, release};
