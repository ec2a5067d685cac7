// The keyboard: keys by name turned into make and break codes; the
// controller that hands them out one byte at a time, each with its keyboard
// interrupt through the INT 9 chain; and the BIOS handler at its end that
// reads the byte, offers it to INT 15h 4Fh, keeps the shift byte and fills
// the keyboard buffer.
#include <ctype.h>
#include <deque>

#include "pc/key_codes.h"
#include "pc/machine.h"
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

// The controller as DOSBox emulates it: a key's bytes wait in the keyboard;
// the next goes into port 60h, with its interrupt requested, only once the
// byte there has been read and time has passed (0.3 ms there; here, the next
// time time moves, or when nothing runs).
std::deque<uint8_t> waiting_bytes;
uint8_t port_60 = 0;
bool unread = false;

void next_byte() {
    port_60 = waiting_bytes.front();
    waiting_bytes.pop_front();
    unread = true;
    // The program a key interrupts must find its own EMS pages mapped.
    ems_interrupt_check();
    request_irq(1);
}

uint8_t controller_read() {
    unread = false;
    // DOSBox-X takes the byte's interrupt back when it is read: a byte read
    // inside the interrupt of the one before it has none of its own.
    if (sim::setup().keyboard_read_takes_request) withdraw_irq(1);
    return port_60;
}

// The scan code the system's outermost keyboard handler read, while one runs.
uint8_t handlers_running = 0;
uint8_t handlers_code = 0;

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
    {scan::home, 0x77, 0x97},  {scan::up, 0x8D, 0x98},        {scan::page_up, 0x84, 0x99},
    {scan::left, 0x73, 0x9B},  {scan::right, 0x74, 0x9D},     {scan::end, 0x75, 0x9F},
    {scan::down, 0x91, 0xA0},  {scan::page_down, 0x76, 0xA1}, {scan::insert, 0x92, 0xA2},
    {scan::del, 0x93, 0xA3},
};
// The keypad's operator keys: with Ctrl they give codes of their own, with Alt
// their own scan code and the enhanced keyboard's mark.
constexpr Extended operator_keys[] = {
    {scan::grey_minus, 0x8E, scan::grey_minus},
    {scan::grey_plus, 0x90, scan::grey_plus},
    {scan::grey_star, 0x96, scan::grey_star},
};
// The character the BIOS keeps with keys only the enhanced keyboard has
// (INT 16h function 00h passes over them, 10h gives them with 00h).
constexpr uint8_t enhanced_mark = 0xF0;

// The main block's punctuation keys: with Alt, their scan code and the mark.
bool alt_punctuation(uint8_t key) {
    switch (key) {
    case scan::left_bracket: case scan::right_bracket: case scan::semicolon: case scan::apostrophe:
    case scan::back_quote: case scan::backslash: case scan::comma: case scan::full_stop:
    case scan::slash:
        return true;
    default:
        return false;
    }
}

uint16_t word(uint8_t scan, uint8_t ascii) { return static_cast<uint16_t>(scan << 8 | ascii); }

// The buffer word for a make code, or 0 for a key that puts nothing there.
uint16_t translate(uint8_t code, bool grey, uint8_t shifts) {
    const bool shift = shifts & (left_shift | right_shift);
    if (code >= scan::f1 && code <= scan::f10) {
        const uint8_t n = static_cast<uint8_t>(code - scan::f1);
        if (shifts & alt) return word(static_cast<uint8_t>(0x68 + n), 0);
        if (shifts & ctrl) return word(static_cast<uint8_t>(0x5E + n), 0);
        if (shift) return word(static_cast<uint8_t>(0x54 + n), 0);
        return word(code, 0);
    }
    if (code == scan::f11 || code == scan::f12) {
        const uint8_t n = static_cast<uint8_t>(code - scan::f11);
        if (shifts & alt) return word(static_cast<uint8_t>(0x8B + n), 0);
        if (shifts & ctrl) return word(static_cast<uint8_t>(0x89 + n), 0);
        if (shift) return word(static_cast<uint8_t>(0x87 + n), 0);
        return word(static_cast<uint8_t>(0x85 + n), 0);
    }
    for (const Extended& k : cursor_keys) {
        if (k.scan != code) continue;
        const uint8_t ascii = grey ? 0xE0 : 0;
        if (shifts & alt) return grey ? word(k.alt_scan, 0) : 0;
        if (shifts & ctrl) return word(k.ctrl_scan, ascii);
        return word(code, ascii);
    }
    if (!grey)
        for (const Extended& k : operator_keys) {
            if (k.scan != code) continue;
            if (shifts & alt) return word(k.alt_scan, enhanced_mark);
            if (shifts & ctrl) return word(k.ctrl_scan, 0);
            break;
        }
    if (code == scan::grey_minus) return word(code, '-');
    if (code == scan::grey_plus) return word(code, '+');
    if (code == scan::keypad_5) return 0;
    if (code >= sizeof plain_keys - 1) return 0;
    const uint8_t c = static_cast<uint8_t>(plain_keys[code]);
    if (c == 0) return 0;
    if (grey) {   // keypad Enter and keypad slash
        if (shifts & alt) return word(code == scan::enter ? 0xA6 : 0xA4, 0);
        if (shifts & ctrl) return code == scan::enter ? word(0xE0, 0x0A) : word(0x95, 0);
        return word(0xE0, c);
    }
    const bool letter = c >= 'a' && c <= 'z';
    if (shifts & alt) {
        if (code >= scan::digit_1 && code <= scan::equals) return word(static_cast<uint8_t>(0x76 + code), 0);
        if (letter) return word(code, 0);
        if (alt_punctuation(code) || code == scan::escape || code == scan::backspace || code == scan::enter)
            return word(code, enhanced_mark);
        if (code == scan::tab) return word(0xA5, 0);
        if (code == scan::space) return word(code, ' ');
        return 0;
    }
    if (shifts & ctrl) {
        if (letter) return word(code, static_cast<uint8_t>(c - 'a' + 1));
        switch (c) {
        case '\x1b': return word(code, 0x1B);
        case '\b': return word(code, 0x7F);
        case '\t': return word(0x94, 0);
        case '\r': return word(code, 0x0A);
        case '2': return word(code, 0);
        case '6': return word(code, 0x1E);
        case '-': return word(code, 0x1F);
        case '[': return word(code, 0x1B);
        case ']': return word(code, 0x1D);
        case '\\': return word(code, 0x1C);
        case ' ': return word(code, ' ');
        default: return 0;
        }
    }
    bool upper = shift;
    if (letter && (bda8(0x17) & 0x40)) upper = !upper;   // Caps Lock
    if (upper) {
        if (code == scan::tab) return word(code, 0);   // Shift+Tab
        return word(code, static_cast<uint8_t>(shifted_keys[code]));
    }
    return word(code, c);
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
void keyboard_byte(uint8_t byte) {
    const uint8_t flags = bda8(0x96);
    const bool grey = flags & after_e0;
    if (byte == scan::grey_prefix || byte == scan::pause_prefix) {
        set_bda8(0x96, flags | after_e0);
        return;
    }
    set_bda8(0x96, flags & ~after_e0);
    const bool make = !(byte & scan::released);
    const uint8_t code = byte & ~scan::released;
    uint8_t shifts = bda8(0x17);
    uint8_t bit = 0;
    switch (code) {
    case scan::left_shift: bit = grey ? 0 : left_shift; break;   // E0 2A is a fake shift
    case scan::right_shift: bit = grey ? 0 : right_shift; break;
    case scan::ctrl: bit = ctrl; break;
    case scan::alt: bit = alt; break;
    default: break;
    }
    if (bit) {
        set_bda8(0x17, make ? (shifts | bit) : (shifts & ~bit));
        return;
    }
    if (code == scan::left_shift || code == scan::right_shift) return;
    if (!make) return;
    if (code == scan::caps_lock || code == scan::num_lock || code == scan::scroll_lock) {
        const uint8_t lock = code == scan::caps_lock ? 0x40 : code == scan::num_lock ? 0x20 : 0x10;
        set_bda8(0x17, shifts ^ lock);
        return;
    }
    if (code == scan::grey_star && (grey || (shifts & (left_shift | right_shift)))) {
        Registers r{};
        bios_call(0x05, r);   // Print Screen
        return;
    }
    const uint16_t w = translate(code, grey, shifts);
    if (w) put_word(w);
}

// As DOSBox's: the byte read, offered to INT 15h 4Fh with carry set, and
// kept as that call hands it back unless it cleared carry.
void bios_keyboard(Registers&) {
    Registers r{};
    r.ax = static_cast<uint16_t>(0x4F00 | controller_read());
    r.flags |= carry_flag;
    bios_call(0x15, r);
    if (r.flags & carry_flag) keyboard_byte(low_byte(r.ax));
    port_write(0x20, 0x20); // end of interrupt
}

// Hands out the waiting bytes, each with its interrupt, until the keyboard
// has nothing more or nobody read the byte in port 60h.
void run_controller() {
    while (!unread && !waiting_bytes.empty()) {
        next_byte();
        take_irq_requests();
    }
}

// At the DOS prompt, DOS's console input waits for the next key and makes
// idle calls while it does: each key typed there is followed by one.
void keys_done() {
    full_screen_keys();
    if (at_dos_prompt()) dos_idle_call();
}

struct Named {
    const char* name;
    uint8_t scan;
    bool grey;
};
constexpr Named named_keys[] = {
    {"Enter", scan::enter, false},
    {"Esc", scan::escape, false},
    {"Escape", scan::escape, false},
    {"Space", scan::space, false},
    {"Backspace", scan::backspace, false},
    {"Tab", scan::tab, false},
    {"Up", scan::up, true},
    {"Down", scan::down, true},
    {"Left", scan::left, true},
    {"Right", scan::right, true},
    {"Home", scan::home, true},
    {"End", scan::end, true},
    {"PgUp", scan::page_up, true},
    {"PgDn", scan::page_down, true},
    {"Ins", scan::insert, true},
    {"Del", scan::del, true},
    {"Ctrl", scan::ctrl, false},
    {"Alt", scan::alt, false},
    {"LShift", scan::left_shift, false},
    {"Shift", scan::left_shift, false},
    {"RShift", scan::right_shift, false},
    {"CapsLock", scan::caps_lock, false},
    {"NumLock", scan::num_lock, false},
    {"ScrollLock", scan::scroll_lock, false},
    {"F11", scan::f11, false},
    {"F12", scan::f12, false},
    {"Grey+", scan::grey_plus, false},
    {"Grey-", scan::grey_minus, false},
    {"Grey*", scan::grey_star, false},
    {"Keypad5", scan::keypad_5, false},
    {"KeypadEnter", scan::enter, true},
    {"Keypad/", scan::slash, true},
    // The keypad's own cursor keys, without the E0h prefix.
    {"Keypad7", scan::home, false},
    {"Keypad8", scan::up, false},
    {"Keypad9", scan::page_up, false},
    {"Keypad4", scan::left, false},
    {"Keypad6", scan::right, false},
    {"Keypad1", scan::end, false},
    {"Keypad2", scan::down, false},
    {"Keypad3", scan::page_down, false},
    {"Keypad0", scan::insert, false},
    {"Keypad.", scan::del, false},
};

// One key of a combination: its make bytes and break bytes.
struct Key {
    std::vector<uint8_t> make, release;
    bool shifted = false;   // the character needs Shift
    bool known = false;
};

Key key_named(const std::string& name) {
    Key k;
    auto simple = [&k](uint8_t code, bool grey) {
        if (grey) k.make.push_back(scan::grey_prefix);
        k.make.push_back(code);
        if (grey) k.release.push_back(scan::grey_prefix);
        k.release.push_back(static_cast<uint8_t>(code | scan::released));
        k.known = true;
    };
    if (name == "PrintScreen") {   // a fake shift, then the grey star
        k.make = {scan::grey_prefix, scan::left_shift, scan::grey_prefix, scan::grey_star};
        k.release = {scan::grey_prefix, scan::grey_star | scan::released, scan::grey_prefix,
                     scan::left_shift | scan::released};
        k.known = true;
        return k;
    }
    for (const Named& n : named_keys)
        if (name == n.name) {
            simple(n.scan, n.grey);
            return k;
        }
    if (name == "F10") {
        simple(scan::f10, false);
        return k;
    }
    if (name.size() == 2 && name[0] == 'F' && name[1] >= '1' && name[1] <= '9') {
        simple(static_cast<uint8_t>(scan::f1 + name[1] - '1'), false);
        return k;
    }
    if (name.size() != 1) return k;
    const char c = name[0];
    for (uint8_t code = 1; code < sizeof plain_keys - 1; ++code) {
        if (code == scan::grey_star) continue;   // named Grey*
        if (plain_keys[code] == c && c != 0) {
            simple(code, false);
            return k;
        }
        if (shifted_keys[code] == c && c != 0 && plain_keys[code] != c) {
            simple(code, false);
            k.shifted = true;
            return k;
        }
    }
    if (c == '\n') simple(scan::enter, false);
    return k;
}

// "Ctrl+Alt+1" -> modifiers and the key; "+" and "Ctrl++" name the plus key,
// and a "+" that ends a name belongs to it ("Grey+", "Ctrl+Grey+").
bool parse(const std::string& combination, std::vector<Key>& modifiers, Key& key) {
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < combination.size(); ++i) {
        if (combination[i] == '+' && !part.empty() && i + 1 < combination.size()) {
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
    for (uint8_t c : codes) waiting_bytes.push_back(c);
    run_controller();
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
    keys_done();
}

void unknown(const std::string& name) { sim::add_event("crash \"no key is named " + sim::escape(name) + "\""); }

} // namespace

void hardware_key(uint8_t code) { send({code}); }

void keyboard_time_passed() {
    if (!unread && !waiting_bytes.empty()) next_byte();
}

Routine keyboard_entry(InterruptBody body) {
    return [body](Registers& r) {
        if (handlers_running == 0) handlers_code = controller_read();
        ++handlers_running;
        keyboard_depth = static_cast<uint8_t>(keyboard_depth + 1);
        const FarPtr next = body(r);
        keyboard_depth = static_cast<uint8_t>(keyboard_depth - 1);
        --handlers_running;
        return next;
    };
}

uint8_t intercepted_scan_code(uint8_t bios_code) { return handlers_running ? handlers_code : bios_code; }

void keyboard_install() {
    waiting_bytes.clear();
    port_60 = 0;
    unread = false;
    handlers_running = handlers_code = 0;
    place_plain_routine(bios_address(0x09), bios_keyboard);
}

} // namespace sim::detail

using namespace sim::detail;

// Inside the system's keyboard handlers, the code their interrupt began with.
uint8_t port_read(uint16_t port) {
    if (port != 0x60) return 0xFF;
    return handlers_running ? handlers_code : controller_read();
}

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
        keys_done();
    });
}

void hold(const std::string& combination, int repeats) {
    std::vector<Key> modifiers;
    Key key;
    if (!parse(combination, modifiers, key)) return unknown(combination);
    submit([modifiers, key, repeats] {
        for (const Key& m : modifiers) send(m.make);
        for (int i = 0; i < repeats; ++i) send(key.make);
        keys_done();
    });
}

void release(const std::string& combination) {
    std::vector<Key> modifiers;
    Key key;
    if (!parse(combination, modifiers, key)) return unknown(combination);
    submit([modifiers, key] { send_all(modifiers, key, false, true); });
}

} // namespace sim
