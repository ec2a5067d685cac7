// DOS's console output (INT 21h functions 02h, 06h, 09h, 40h and 4400h, and
// INT 29h) as the two kinds of DOS the system meets do it. DOSBox's own DOS
// writes the characters into video memory itself, never through the INT 10h
// vector; FreeDOS and MS-DOS send each one through INT 29h, whose routine
// calls the BIOS teletype through INT 10h (DOSBox's INT 29h does that too).
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

bool output_redirected = false;
std::string redirected;
uint8_t last_written = 0;

constexpr uint16_t console_device = 0x80D3; // device, console in and out, fast output
constexpr uint16_t file_on_c = 0x0002;

bool is_console(uint16_t handle) { return handle <= 2 && !(handle == 1 && output_redirected); }

void teletype_through_bios(uint8_t character) {
    Registers r{};
    r.ax = static_cast<uint16_t>(0x0E00 | character);
    r.bx = 0x0007;
    bios_call(0x10, r);
}

void console_character(uint8_t character) {
    if (sim::setup().dos_through_bios) {
        Registers r{};
        r.ax = character;
        bios_call(0x29, r);
        return;
    }
    // DOSBox's console device: the BIOS routine's own code, not its vector,
    // and a carriage return before a line feed that lacks one.
    auto direct = [](uint8_t c) {
        Registers r{};
        r.ax = static_cast<uint16_t>(0x0E00 | c);
        r.bx = static_cast<uint16_t>(bda8(0x62) << 8 | 0x07);
        video_interrupt(r);
    };
    if (character == '\n' && last_written != '\r') direct('\r');
    direct(character);
    last_written = character;
}

void write_handle(uint16_t handle, uint8_t character) {
    if (is_console(handle))
        console_character(character);
    else
        redirected += static_cast<char>(character);
}

void dos_services(Registers& r) {
    dos_call_entered(high_byte(r.ax));
    r.flags &= static_cast<uint16_t>(~carry_flag);
    switch (high_byte(r.ax)) {
    case 0x02:
        write_handle(1, low_byte(r.dx));
        break;
    case 0x06:
        if (low_byte(r.dx) == 0xFF) {
            r.ax &= 0xFF00; // no key: AL 0 (and ZF set, not modelled)
            break;
        }
        write_handle(1, low_byte(r.dx));
        break;
    case 0x09:
        for (uint16_t at = r.dx, n = 0; n < 0xFFFF; ++n, ++at) {
            const uint8_t c = far_read8(r.ds, at);
            if (c == '$') break;
            write_handle(1, c);
        }
        break;
    case 0x40:
        for (uint16_t n = 0; n < r.cx; ++n) write_handle(r.bx, far_read8(r.ds, static_cast<uint16_t>(r.dx + n)));
        r.ax = r.cx;
        break;
    case 0x44:
        if (low_byte(r.ax) == 0x00 && r.bx < 20) {
            r.dx = is_console(r.bx) ? console_device : file_on_c;
            break;
        }
        r.ax = 1;
        r.flags |= carry_flag;
        break;
    default:
        dos_process_services(r);
        break;
    }
}

// The program's bytes lie in its own data.
void place_text(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size() && i < 0xFFFF; ++i)
        far_write8(foreground_segment, static_cast<uint16_t>(i), static_cast<uint8_t>(bytes[i]));
}

} // namespace

void dos_console_install() {
    output_redirected = false;
    redirected.clear();
    last_written = 0;
    place_plain_routine(bios_address(0x21), dos_services);
    place_plain_routine(bios_address(0x29), [](Registers& r) { teletype_through_bios(low_byte(r.ax)); });
}

} // namespace sim::detail

using namespace sim::detail;

namespace sim {

void dos_call(Registers& registers) {
    submit([&registers] { bios_call(0x21, registers); });
}

void dos_write_char(uint8_t function, uint8_t character) {
    submit([function, character] {
        Registers r{};
        r.ax = static_cast<uint16_t>(function << 8);
        r.dx = character;
        bios_call(0x21, r);
    });
}

void dos_print(const std::string& text) {
    submit([text] {
        place_text(text + "$");
        Registers r{};
        r.ax = 0x0900;
        r.ds = foreground_segment;
        bios_call(0x21, r);
    });
}

void dos_write(uint16_t handle, const std::string& bytes) {
    submit([handle, bytes] {
        place_text(bytes);
        Registers r{};
        r.ax = 0x4000;
        r.bx = handle;
        r.cx = static_cast<uint16_t>(bytes.size());
        r.ds = foreground_segment;
        bios_call(0x21, r);
    });
}

void fast_console(const std::string& text) {
    submit([text] {
        for (unsigned char c : text) {
            Registers r{};
            r.ax = c;
            bios_call(0x29, r);
        }
    });
}

void redirect_output(bool to_file) { output_redirected = to_file; }
std::string redirected_output() { return redirected; }

} // namespace sim
