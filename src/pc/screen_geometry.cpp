// The screen geometry from the BIOS data area.
#include "pc/screen_geometry.h"

#include "pc/bios_data.h"
#include "pc/platform.h"

// Each call reads the BIOS data area again and keeps no copy.
uint8_t video_mode() { return far_read8(bios_data::segment, bios_data::video_mode); }
uint16_t screen_columns() { return far_read16(bios_data::segment, bios_data::screen_columns); }
uint8_t active_page() { return far_read8(bios_data::segment, bios_data::active_page); }

uint8_t screen_rows() {
    return rows_by_row_byte(far_read8(bios_data::segment, bios_data::screen_rows_less_one));
}

// With a row byte of 0 this gives 24 while screen_rows() gives 1; with 24 they give 24 and 25.
uint8_t bottom_row() {
    return bottom_row_by_row_byte(far_read8(bios_data::segment, bios_data::screen_rows_less_one));
}
