// The text screen of the moment, as the BIOS data area describes it. Read
// afresh at every use: a program may change mode, size or page at any time.
#pragma once
#include <stdint.h>

// The row byte holds the rows less one. FFh would wrap to a screen of no
// rows; 255 is the most a row number can be.
constexpr uint8_t rows_by_row_byte(uint8_t row_byte) {
    return row_byte == 0xFF ? row_byte : static_cast<uint8_t>(row_byte + 1);
}
// The bottom row (0-based) that output wraps and scrolls at. BIOSes before
// the EGA keep no row count and leave the byte 0 on their 25-row screens.
constexpr uint8_t bottom_row_by_row_byte(uint8_t row_byte) { return row_byte != 0 ? row_byte : 24; }

uint8_t video_mode();      // 0040:0049
uint16_t screen_columns(); // 0040:004A
uint8_t active_page();     // 0040:0062
// Rows as the row byte gives them (0040:0084 plus 1), for what reads the
// screen: the snapshot's pages, the read windows, the forms' bounds.
uint8_t screen_rows();
// The console's bottom row (0-based), where it scrolls.
uint8_t bottom_row();
