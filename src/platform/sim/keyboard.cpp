// The keyboard: keys by name turned into make and break codes, one keyboard
// interrupt per byte through the INT 9 chain, and the BIOS handler at its end
// that keeps the shift byte and fills the keyboard buffer.
#include <ctype.h>

#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

uint8_t port_60 = 0;

constexpr uint8_t right_shift = 0x01, left_shift = 0x02, ctrl = 0x04, alt = 0x08;
constexpr uint8_t after_e0 = 0x02;   // bit of 0040:0096: the last byte was E0h

// US layout: what the main keys type, unshifted and shifted, scan 00h-39h.
constexpr char plain_keys[] = "\0\x1b" "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
constexpr char shifted_keys[] = "\0\x1b" "!@#$%^&*()_+\b\0QWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";

struct Extended {
    uint8_t scan, ctrl_scan, alt_scan;
};
// Cursor keys: their Ctrl and Alt (grey) codes.
constexpr Extended cursor_keys[] = {
    {0x47, 0x77, 0x97}, {0x48, 0x8D, 0x98}, {0x49, 0x84, 0x99}, {0x4B, 0x73, 0x9B},
    {0x4D, 0x74, 0x9D}, {0x4F, 0x75, 0x9F}, {0x50, 0x91, 0xA0}, {0x51, 0x76, 0xA1},
    {0x52, 0x92, 0xA2}, {0x53, 0x93, 0xA3},
};

uint16_t word(uint8_t scan, uint8_t ascii) { return static_cast<uint16_t>(scan << 8 | ascii); }

// The buffer word for a make code, or 0 for a key that puts nothing there.
uint16_t translate(uint8_t scan, bool grey, uint8_t shifts) {
    const bool shift = shifts & (left_shift | right_shift);
    if (scan >= 0x3B && scan <= 0x44) {   // F1-F10
        const uint8_t n = static_cast<uint8_t>(scan - 0x3B);
        if (shifts & alt) return word(static_cast<uint8_t>(0x68 + n), 0);
        if (shifts & ctrl) return word(static_cast<uint8_t>(0x5E + n), 0);
        if (shift) return word(static_cast<uint8_t>(0x54 + n), 0);
        return word(scan, 0);
    }
    if (scan == 0x57 || scan == 0x58) {   // F11, F12
        const uint8_t n = static_cast<uint8_t>(scan - 0x57);
        if (shifts & alt) return word(static_cast<uint8_t>(0x8B + n), 0);
        if (shifts & ctrl) return word(static_cast<uint8_t>(0x89 + n), 0);
        if (shift) return word(static_cast<uint8_t>(0x87 + n), 0);
        return word(static_cast<uint8_t>(0x85 + n), 0);
    }
    for (const Extended& k : cursor_keys) {
        if (k.scan != scan) continue;
        const uint8_t ascii = grey ? 0xE0 : 0;
        if (shifts & alt) return grey ? word(k.alt_scan, 0) : 0;
        if (shifts & ctrl) return word(k.ctrl_scan, ascii);
        return word(scan, ascii);
    }
    if (scan == 0x4A) return word(scan, '-');
    if (scan == 0x4E) return word(scan, '+');
    if (scan == 0x4C) return 0;
    if (scan >= sizeof plain_keys - 1) return 0;
    const uint8_t c = static_cast<uint8_t>(plain_keys[scan]);
    if (c == 0) return 0;
    if (grey) {   // keypad Enter and keypad slash
        return word(0xE0, c);
    }
    const bool letter = c >= 'a' && c <= 'z';
    if (shifts & alt) {
        if (scan >= 0x02 && scan <= 0x0D) return word(static_cast<uint8_t>(0x76 + scan), 0);
        if (letter) return word(scan, 0);
        if (scan == 0x01 || scan == 0x0E || scan == 0x1C) return word(scan, 0);
        if (scan == 0x0F) return word(0xA5, 0);
        return 0;
    }
    if (shifts & ctrl) {
        if (letter) return word(scan, static_cast<uint8_t>(c - 'a' + 1));
        switch (c) {
        case '\x1b': return word(scan, 0x1B);
        case '\b': return word(scan, 0x7F);
        case '\t': return word(0x94, 0);
        case '\r': return word(scan, 0x0A);
        case '2': return word(scan, 0);
        case '6': return word(scan, 0x1E);
        case '-': return word(scan, 0x1F);
        case '[': return word(scan, 0x1B);
        case ']': return word(scan, 0x1D);
        case '\\': return word(scan, 0x1C);
        case ' ': return word(scan, ' ');
        default: return 0;
        }
    }
    bool upper = shift;
    if (letter && (bda8(0x17) & 0x40)) upper = !upper;   // Caps Lock
    if (upper) {
        if (scan == 0x0F) return word(scan, 0);   // Shift+Tab
        return word(scan, static_cast<uint8_t>(shifted_keys[scan]));
    }
    return word(scan, c);
}

void put_word(uint16_t w) {
    const uint16_t tail = bda16(0x1C);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= bda16(0x82)) next = bda16(0x80);
    if (next == bda16(0x1A)) return;   // full: the key is lost
    set_bda16(tail, w);
    set_bda16(0x1C, next);
}

// The BIOS keyboard handler, at the end of the INT 9 chain.
void bios_keyboard(Registers&) {
    const uint8_t code = port_60;
    const uint8_t flags = bda8(0x96);
    const bool grey = flags & after_e0;
    if (code == 0xE0 || code == 0xE1) {
        set_bda8(0x96, flags | after_e0);
        return;
    }
    set_bda8(0x96, flags & ~after_e0);
    const bool make = !(code & 0x80);
    const uint8_t scan = code & 0x7F;
    uint8_t shifts = bda8(0x17);
    uint8_t bit = 0;
    switch (scan) {
    case 0x2A: bit = grey ? 0 : left_shift; break;   // E0 2A is a fake shift
    case 0x36: bit = grey ? 0 : right_shift; break;
    case 0x1D: bit = ctrl; break;
    case 0x38: bit = alt; break;
    default: break;
    }
    if (bit) {
        set_bda8(0x17, make ? (shifts | bit) : (shifts & ~bit));
        return;
    }
    if (scan == 0x2A || scan == 0x36) return;
    if (!make) return;
    if (scan == 0x3A || scan == 0x45 || scan == 0x46) {   // the lock keys
        const uint8_t lock = scan == 0x3A ? 0x40 : scan == 0x45 ? 0x20 : 0x10;
        set_bda8(0x17, shifts ^ lock);
        return;
    }
    if (scan == 0x37 && (grey || (shifts & (left_shift | right_shift)))) {
        Registers r{};
        bios_call(0x05, r);   // Print Screen
        return;
    }
    const uint16_t w = translate(scan, grey, shifts);
    if (w) put_word(w);
}

struct Named {
    const char* name;
    uint8_t scan;
    bool grey;
};
constexpr Named named_keys[] = {
    {"Enter", 0x1C, false},     {"Esc", 0x01, false},        {"Escape", 0x01, false},
    {"Space", 0x39, false},     {"Backspace", 0x0E, false},  {"Tab", 0x0F, false},
    {"Up", 0x48, true},         {"Down", 0x50, true},        {"Left", 0x4B, true},
    {"Right", 0x4D, true},      {"Home", 0x47, true},        {"End", 0x4F, true},
    {"PgUp", 0x49, true},       {"PgDn", 0x51, true},        {"Ins", 0x52, true},
    {"Del", 0x53, true},        {"Ctrl", 0x1D, false},       {"Alt", 0x38, false},
    {"LShift", 0x2A, false},    {"Shift", 0x2A, false},      {"RShift", 0x36, false},
    {"CapsLock", 0x3A, false},  {"NumLock", 0x45, false},    {"ScrollLock", 0x46, false},
    {"F11", 0x57, false},       {"F12", 0x58, false},        {"Grey+", 0x4E, false},
    {"Grey-", 0x4A, false},     {"Grey*", 0x37, false},      {"Keypad5", 0x4C, false},
    {"KeypadEnter", 0x1C, true}, {"Keypad/", 0x35, true},
    // The keypad's own cursor keys, without the E0h prefix.
    {"Keypad7", 0x47, false},   {"Keypad8", 0x48, false},    {"Keypad9", 0x49, false},
    {"Keypad4", 0x4B, false},   {"Keypad6", 0x4D, false},    {"Keypad1", 0x4F, false},
    {"Keypad2", 0x50, false},   {"Keypad3", 0x51, false},    {"Keypad0", 0x52, false},
    {"Keypad.", 0x53, false},
};

// One key of a combination: its make bytes and break bytes.
struct Key {
    std::vector<uint8_t> make, release;
    bool shifted = false;   // the character needs Shift
    bool known = false;
};

Key key_named(const std::string& name) {
    Key k;
    auto simple = [&k](uint8_t scan, bool grey) {
        if (grey) k.make.push_back(0xE0);
        k.make.push_back(scan);
        if (grey) k.release.push_back(0xE0);
        k.release.push_back(static_cast<uint8_t>(scan | 0x80));
        k.known = true;
    };
    if (name == "PrintScreen") {
        k.make = {0xE0, 0x2A, 0xE0, 0x37};
        k.release = {0xE0, 0xB7, 0xE0, 0xAA};
        k.known = true;
        return k;
    }
    for (const Named& n : named_keys)
        if (name == n.name) {
            simple(n.scan, n.grey);
            return k;
        }
    if (name.size() >= 2 && name[0] == 'F' && isdigit(static_cast<unsigned char>(name[1]))) {
        const int n = std::stoi(name.substr(1));
        if (n >= 1 && n <= 10) simple(static_cast<uint8_t>(0x3A + n), false);
        return k;
    }
    if (name.size() != 1) return k;
    const char c = name[0];
    for (uint8_t scan = 1; scan < sizeof plain_keys - 1; ++scan) {
        if (scan == 0x37) continue;   // keypad * is named Grey*
        if (plain_keys[scan] == c && c != 0) {
            simple(scan, false);
            return k;
        }
        if (shifted_keys[scan] == c && c != 0 && plain_keys[scan] != c) {
            simple(scan, false);
            k.shifted = true;
            return k;
        }
    }
    if (c == '\n') simple(0x1C, false);
    return k;
}

// "Ctrl+Alt+1" -> modifiers and the key; "+" and "Ctrl++" name the plus key.
bool parse(const std::string& combination, std::vector<Key>& modifiers, Key& key) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < combination.size(); ++i) {
        if (combination[i] == '+' && !part.empty()) {
            parts.push_back(part);
            part.clear();
        } else {
            part += combination[i];
        }
    }
    parts.push_back(part);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        Key m = key_named(parts[i]);
        if (!m.known) return false;
        modifiers.push_back(m);
    }
    key = key_named(parts.back());
    if (!key.known) return false;
    // With Ctrl or Alt a capital names the letter key itself ("Alt+N").
    const bool letter = parts.back().size() == 1 && isalpha(static_cast<unsigned char>(parts.back()[0]));
    if (key.shifted && !(letter && !modifiers.empty())) {
        bool have_shift = false;
        for (const std::string& p : parts)
            if (p == "Shift" || p == "LShift" || p == "RShift") have_shift = true;
        if (!have_shift) modifiers.push_back(key_named("LShift"));
    }
    return true;
}

void send(const std::vector<uint8_t>& codes) {
    for (uint8_t c : codes) hardware_key(c);
}

void send_all(const std::vector<Key>& modifiers, const Key& key, bool make, bool release) {
    if (make) {
        for (const Key& m : modifiers) send(m.make);
        send(key.make);
    }
    if (release) {
        send(key.release);
        for (size_t i = modifiers.size(); i-- > 0;) send(modifiers[i].release);
    }
    kit_after_keys();
}

void unknown(const std::string& name) { sim::add_event("crash \"no key is named " + sim::escape(name) + "\""); }

} // namespace

void hardware_key(uint8_t code) {
    port_60 = code;
    Registers r{};
    bios_call(0x09, r);
}

void keyboard_install() {
    port_60 = 0;
    place_plain_routine(bios_address(0x09), bios_keyboard);
}

} // namespace sim::detail

using namespace sim::detail;

uint8_t port_read(uint16_t port) { return port == 0x60 ? port_60 : 0xFF; }

namespace sim {

void press(const std::string& combination) {
    std::vector<Key> modifiers;
    Key key;
    if (!parse(combination, modifiers, key)) return unknown(combination);
    submit([modifiers, key] { send_all(modifiers, key, true, true); });
}

void type(const std::string& text) {
    for (char c : text) {
        const std::string name = c == '\r' || c == '\n' ? "Enter"
                                 : c == '\x1b'          ? "Esc"
                                 : c == '\b'            ? "Backspace"
                                 : c == '\t'            ? "Tab"
                                 : c == ' '             ? "Space"
                                 : c == '+'             ? "+"
                                                        : std::string(1, c);
        press(name);
    }
}

void scan_codes(const std::vector<uint8_t>& codes) {
    submit([codes] {
        send(codes);
        kit_after_keys();
    });
}

void hold(const std::string& combination, int repeats) {
    std::vector<Key> modifiers;
    Key key;
    if (!parse(combination, modifiers, key)) return unknown(combination);
    submit([modifiers, key, repeats] {
        for (const Key& m : modifiers) send(m.make);
        for (int i = 0; i < repeats; ++i) send(key.make);
        kit_after_keys();
    });
}

void release(const std::string& combination) {
    std::vector<Key> modifiers;
    Key key;
    if (!parse(combination, modifiers, key)) return unknown(combination);
    submit([modifiers, key] { send_all(modifiers, key, false, true); });
}

} // namespace sim
