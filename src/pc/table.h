// The big tables: the pronunciation dictionary and the two screen snapshots.
// Each is used only now and then (no idle tick touches one), so they are
// reached through moves alone, never through a pointer: that lets them live
// outside the program's own data, in extended (XMS) or expanded (EMS)
// memory when a manager is there. Every move is cut to its table's size, so
// no offset or count can reach beyond it.
#pragma once
#include <stdint.h>

#include "pc/platform.h"

enum class Table : uint8_t { dictionary, review_snapshot, menu_snapshot, texts };

constexpr uint16_t dictionary_bytes = 250u * 57u;
// Room for the texts kept with the tables (FAR_TEXT).
constexpr uint16_t texts_capacity = 4096u;
constexpr uint16_t table_size(Table table) {
    return table == Table::dictionary ? dictionary_bytes : table == Table::texts ? texts_capacity : 8000u;
}

// Between a table and the program's own data, at most a record (256 bytes)
// at a time.
constexpr uint16_t table_record_limit = 256;
void table_read(Table table, uint16_t offset, void* destination, uint16_t count);
void table_write(Table table, uint16_t offset, const void* source, uint16_t count);
// Between a table and memory outside the program (video memory), in words:
// an odd last byte is not moved.
void table_copy_in(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count);
void table_copy_out(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count);
// Within one table; the two spans may overlap.
void table_move(Table table, uint16_t to, uint16_t from, uint16_t count);

// A counted text to read: `counted_text` itself, or, when it is one of the
// FAR_TEXT texts and those are with the tables already, `buffer` with the
// text read into it (at most 80 characters).
using TextBuffer = uint8_t[81];
const uint8_t* readable_text(const uint8_t* counted_text, TextBuffer& buffer);
// `count` bytes from `object` on: a FAR_TEXT object's from where its texts
// are, any other's from itself.
void readable_copy(const void* object, void* into, uint16_t count);
// The FAR_TEXT texts, as the program holds them until going resident (the
// DOS build's linker script places them; elsewhere the linker's own names).
#if defined(QUORVANT_16BIT)
extern "C" const uint8_t far_texts_start[], far_texts_end[];
#else
extern "C" const uint8_t far_texts_start[] __asm__("__start_far_texts");
extern "C" const uint8_t far_texts_end[] __asm__("__stop_far_texts");
#endif

// Where the tables live: the program's own data until going resident, then
// extended memory when an XMS driver gives it, else expanded memory, else
// still the program's data.
enum class TablePlace : uint8_t { dos_memory, xms, ems };
TablePlace table_place();
// Takes a manager's memory for the tables (emptied) when there is one; false
// when there is none and DOS has not the memory they need.
bool table_choose_place();
// A start: the tables in the program's data, no manager's memory ours yet.
void table_reset_place();
// In a second start: the resident copy's INT 67h filter and what it replaced
// (both null when it has none on). The removal puts that vector back.
void table_resident_ems_filter(FarPtr& filter, FarPtr& replaced);
// In a second start: false when the resident copy's far jump at the XMS
// driver's entry is no longer there (another program hooked the entry after
// it, and would jump into freed memory after a removal).
bool table_resident_xms_hook_intact();
// Gives that memory back (removal, or a failed start); the tables then read
// as zeros and keep nothing written.
void table_release_place();
