// What a place for the big tables gives the table layer: the moves, on spans
// the layer has already cut to the table. Private to the table layer.
#pragma once
#include "pc/table.h"

namespace table_dos_memory {

void read(Table table, uint16_t offset, void* destination, uint16_t count);
void write(Table table, uint16_t offset, const void* source, uint16_t count);
void copy_in(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count);
void copy_out(Table table, uint16_t offset, uint16_t segment, uint16_t far_offset, uint16_t count);
void move(Table table, uint16_t to, uint16_t from, uint16_t count);

} // namespace table_dos_memory
