// An XMS driver as the DOSBox one answers: INT 2Fh 4300h (present) and
// 4310h (the entry), and at the entry the functions the program calls
// (00h version, 08h free memory, 09h allocate, 0Ah free, 0Bh move), with the
// errors a real driver gives (odd length A7h, bad handle A2h/A3h/A5h,
// outside the block A4h/A6h/A7h).
#include <cstring>
#include <functional>
#include <vector>

#include "pc/machine.h"
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

// The entry begins with a short jump over three NOPs to the driver's code,
// as real drivers' entries do so that programs can hook them.
constexpr FarPtr entry = {0x0010, 0xC900};
constexpr FarPtr code = {0x0015, 0xC900};
// The program's guarded entry for others (xms_guarded_entry).
constexpr FarPtr guarded = {0x0040, 0xC900};
FarPtr guarded_target = {};
ManagerCalls calls{"XMS driver", 0, nullptr};

struct Block {
    bool used;
    uint32_t base;   // byte offset in extended memory
    uint32_t bytes;
};
std::vector<Block> blocks;   // handle h at blocks[h - 1]

void fail(Registers& r, uint8_t code) {
    r.ax = 0;
    r.bx = static_cast<uint16_t>((r.bx & 0xFF00) | code);
}

Block* block_of(uint16_t handle) {
    if (handle == 0 || handle > blocks.size() || !blocks[handle - 1].used) return nullptr;
    return &blocks[handle - 1];
}

uint32_t free_at(uint32_t bytes) {
    // First fit between the blocks in use.
    const uint32_t limit = static_cast<uint32_t>(sim::setup().xms_kilobytes) * 1024u;
    for (uint32_t at = 0; at + bytes <= limit;) {
        bool clear = true;
        for (const Block& b : blocks) {
            if (b.used && at < b.base + b.bytes && b.base < at + bytes) {
                at = b.base + b.bytes;
                clear = false;
                break;
            }
        }
        if (clear) return at;
    }
    return UINT32_MAX;
}

uint32_t largest_free() {
    for (uint32_t kb = sim::setup().xms_kilobytes; kb > 0; --kb)
        if (free_at(kb * 1024u) != UINT32_MAX) return kb;
    return 0;
}

// One end of a move: extended memory of a handle, or real-mode memory.
struct End {
    uint16_t handle;
    uint32_t offset;
};

bool resolve(const End& end, uint32_t length, uint8_t bad_handle, uint8_t bad_offset,
             Registers& r, uint8_t*& extended, uint32_t& linear_address) {
    extended = nullptr;
    if (end.handle == 0) {
        linear_address = linear(static_cast<uint16_t>(end.offset >> 16), static_cast<uint16_t>(end.offset));
        return true;
    }
    Block* b = block_of(end.handle);
    if (!b) {
        fail(r, bad_handle);
        return false;
    }
    if (end.offset > b->bytes || length > b->bytes - end.offset) {
        fail(r, bad_offset);
        return false;
    }
    extended = shared->extended + b->base + end.offset;
    return true;
}

void carry_out(Registers& r);

void move(Registers& r) {
    const uint32_t at = linear(r.ds, r.si);
    const uint32_t length = read16(at) | static_cast<uint32_t>(read16(at + 2)) << 16;
    const End source{read16(at + 4), read16(at + 6) | static_cast<uint32_t>(read16(at + 8)) << 16};
    const End target{read16(at + 10), read16(at + 12) | static_cast<uint32_t>(read16(at + 14)) << 16};
    if (length % 2 != 0) return fail(r, 0xA7);
    uint8_t *from_extended, *to_extended;
    uint32_t from_linear = 0, to_linear = 0;
    if (!resolve(source, length, 0xA3, 0xA4, r, from_extended, from_linear)) return;
    if (!resolve(target, length, 0xA5, 0xA6, r, to_extended, to_linear)) return;
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i)
        bytes[i] = from_extended ? from_extended[i] : read8((from_linear + i) % memory_size);
    for (uint32_t i = 0; i < length; ++i) {
        if (to_extended)
            to_extended[i] = bytes[i];
        else
            write8((to_linear + i) % memory_size, bytes[i]);
    }
    r.ax = 1;
}

void driver(Registers& r) { calls.enter(r, carry_out); }

void carry_out(Registers& r) {
    switch (high_byte(r.ax)) {
    case 0x00:
        r.ax = 0x0300;
        r.bx = 0x0301;
        r.dx = 0;   // no HMA, as DOSBox with EMS on or off
        break;
    case 0x08:
        r.ax = static_cast<uint16_t>(largest_free());
        r.dx = r.ax;
        r.bx = 0;
        break;
    case 0x09: {
        const uint32_t bytes = static_cast<uint32_t>(r.dx) * 1024u;
        const uint32_t base = free_at(bytes);
        if (base == UINT32_MAX) return fail(r, 0xA0);
        std::memset(shared->extended + base, 0x5A, bytes);   // what was there before
        size_t h = 0;
        while (h < blocks.size() && blocks[h].used) ++h;
        if (h == blocks.size()) blocks.push_back({});
        blocks[h] = Block{true, base, bytes};
        r.ax = 1;
        r.dx = static_cast<uint16_t>(h + 1);
        break;
    }
    case 0x0A: {
        Block* b = block_of(r.dx);
        if (!b) return fail(r, 0xA2);
        b->used = false;
        r.ax = 1;
        break;
    }
    case 0x0B: move(r); break;
    default: fail(r, 0x80); break;
    }
}

void multiplex(Registers& r) {
    if (r.ax == 0x4300) {
        r.ax = 0x4380;
    } else if (r.ax == 0x4310) {
        r.es = entry.segment;
        r.bx = entry.offset;
    }
}

} // namespace

void xms_install() {
    blocks.clear();
    calls.reset();
    if (sim::setup().xms_kilobytes == 0) return;
    const uint8_t hookable[] = {0xEB, 0x03, 0x90, 0x90, 0x90};
    const uint8_t plain[] = {0xEB, 0x03, 0xFA, 0xFB, 0x90};   // jmp, cli, sti, nop
    const uint8_t* jump = sim::setup().xms_entry_hookable ? hookable : plain;
    for (uint16_t i = 0; i < sizeof hookable; ++i) write8(linear(entry.segment, static_cast<uint16_t>(entry.offset + i)), jump[i]);
    place_plain_routine(code, driver);
    place_plain_routine(bios_address(0x2F), multiplex);
}

} // namespace sim::detail

FarPtr xms_guarded_entry(FarPtr driver_entry) {
    sim::detail::guarded_target = driver_entry;
    sim::detail::place_plain_routine(sim::detail::guarded, [](Registers& r) {
        manager_busy = static_cast<uint8_t>(manager_busy + 1);
        sim::detail::far_call(sim::detail::guarded_target, r);
        manager_busy = static_cast<uint8_t>(manager_busy - 1);
    });
    return sim::detail::guarded;
}

void sim::xms_during_next_call(const std::function<void()>& action) { sim::detail::calls.during_next = action; }

int sim::xms_handles_open() {
    int n = 0;
    for (const auto& b : sim::detail::blocks) n += b.used ? 1 : 0;
    return n;
}
