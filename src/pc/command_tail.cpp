// The command tail at PSP:80h: a length byte, the characters, a carriage
// return. DOS keeps at most 126 characters; the length byte is trusted no
// further than the 127 bytes of the area, whoever wrote it.
#include "pc/command_tail.h"

#include "pc/platform.h"

namespace {
constexpr uint16_t tail_length = 0x80;
constexpr uint16_t tail_text = 0x81;
constexpr uint8_t tail_area = 127; // 81h to FFh
} // namespace

STARTUP_ONLY void command_tail(uint8_t* counted_text, uint8_t capacity) {
    const uint16_t psp = program_segment();
    uint8_t length = far_read8(psp, tail_length);
    if (length > tail_area) length = tail_area;
    if (length > capacity) length = capacity;
    far_copy_in(counted_text + 1, psp, tail_text, length);
    counted_text[0] = length;
}
