// The 1 MiB memory image, real-mode addressing and the window through which
// far addresses of the program's own data lead back to host objects.
#include <string.h>

#include "pc/machine.h"
#include "platform/sim/machine.h"

namespace sim::detail {

Shared* shared = nullptr;

namespace {

// Each object handed to data_address gets a slot of 256 bytes in the window
// (room for any counted text); only the object's own bytes lead back to host
// memory, the rest of the slot is plain memory. The least recently used slot
// is reused.
constexpr uint16_t slot_size = 256;
constexpr int slot_count = (window_end - window_start) / slot_size;
struct Slot {
    const uint8_t* host;
    uint16_t size;
    uint64_t used;
};
Slot slots[slot_count];
uint64_t use_clock = 0;

uint32_t window_base() { return linear(program_segment(), window_start); }

// The host byte behind a window address, or null outside the window.
uint8_t* window_byte(uint32_t address) {
    const uint32_t base = window_base();
    if (address < base || address >= base + (window_end - window_start)) return nullptr;
    Slot& s = slots[(address - base) / slot_size];
    const uint32_t inside = (address - base) % slot_size;
    if (!s.host || inside >= s.size) return nullptr;
    s.used = ++use_clock;
    return const_cast<uint8_t*>(s.host) + inside;
}

} // namespace

void forget_data_window() {
    for (Slot& s : slots) s = Slot{nullptr, 0, 0};
    use_clock = 0;
}

void publish_data_window() {
    const uint32_t base = window_base();
    for (int i = 0; i < slot_count; ++i)
        if (slots[i].host) memcpy(shared->memory + base + i * slot_size, slots[i].host, slots[i].size);
}

// Only bytes that changed are written: an object may be a constant.
void absorb_data_window() {
    const uint32_t base = window_base();
    for (int i = 0; i < slot_count; ++i) {
        if (!slots[i].host) continue;
        const uint8_t* there = shared->memory + base + i * slot_size;
        for (uint16_t b = 0; b < slots[i].size; ++b)
            if (slots[i].host[b] != there[b]) const_cast<uint8_t*>(slots[i].host)[b] = there[b];
    }
}

// An 8086 wraps at 1 MiB.
uint32_t linear(uint16_t segment, uint16_t offset) {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & (memory_size - 1);
}

uint8_t read8(uint32_t address) {
    if (!shared) sim::power_on();
    address &= memory_size - 1;
    if (uint8_t* host = window_byte(address)) return *host;
    return shared->memory[address];
}

void write8(uint32_t address, uint8_t value) {
    if (!shared) sim::power_on();
    address &= memory_size - 1;
    if (uint8_t* host = window_byte(address)) {
        *host = value;
        return;
    }
    shared->memory[address] = value;
}

uint16_t read16(uint32_t address) {
    return static_cast<uint16_t>(read8(address) | (read8(address + 1) << 8));
}

void write16(uint32_t address, uint16_t value) {
    write8(address, low_byte(value));
    write8(address + 1, high_byte(value));
}

} // namespace sim::detail

using namespace sim::detail;

// ---- platform.h --------------------------------------------------------------------

// Offsets wrap within the segment, as a 16-bit offset register does.
uint8_t far_read8(uint16_t segment, uint16_t offset) { return read8(linear(segment, offset)); }
uint16_t far_read16(uint16_t segment, uint16_t offset) {
    return static_cast<uint16_t>(far_read8(segment, offset) |
                                 (far_read8(segment, static_cast<uint16_t>(offset + 1)) << 8));
}
void far_write8(uint16_t segment, uint16_t offset, uint8_t value) {
    write8(linear(segment, offset), value);
}
void far_write16(uint16_t segment, uint16_t offset, uint16_t value) {
    far_write8(segment, offset, low_byte(value));
    far_write8(segment, static_cast<uint16_t>(offset + 1), high_byte(value));
}

void far_copy_in(void* destination, uint16_t segment, uint16_t offset, uint16_t count) {
    uint8_t* d = static_cast<uint8_t*>(destination);
    for (uint16_t i = 0; i < count; ++i) d[i] = far_read8(segment, static_cast<uint16_t>(offset + i));
}

void far_copy_out(uint16_t segment, uint16_t offset, const void* source, uint16_t count) {
    const uint8_t* s = static_cast<const uint8_t*>(source);
    for (uint16_t i = 0; i < count; ++i) far_write8(segment, static_cast<uint16_t>(offset + i), s[i]);
}

void far_move(uint16_t to_segment, uint16_t to_offset, uint16_t from_segment, uint16_t from_offset,
              uint16_t count) {
    const bool downward = to_segment == from_segment && to_offset > from_offset;
    for (uint16_t n = 0; n < count; ++n) {
        const uint16_t i = downward ? static_cast<uint16_t>(count - 1 - n) : n;
        far_write8(to_segment, static_cast<uint16_t>(to_offset + i),
                   far_read8(from_segment, static_cast<uint16_t>(from_offset + i)));
    }
}

FarPtr get_vector(uint8_t n) {
    return FarPtr{read16(n * 4u), read16(n * 4u + 2)};
}

void set_vector(uint8_t n, FarPtr routine) {
    write16(n * 4u, routine.offset);
    write16(n * 4u + 2, routine.segment);
}

uint32_t read_vector(uint8_t number) { return packed(get_vector(number)); }
void write_vector(uint8_t number, uint32_t routine) { set_vector(number, unpacked(routine)); }

// The simulated PC calls either manager as the program does; its program's
// block has one size, wherever the tables are.
extern const bool tables_may_use_xms = true;
extern const bool tables_may_use_ems = true;
void set_tables_in_manager(bool) {}
void load_expanded_memory_code() {}

FarPtr data_address(const void* object, uint16_t size) {
    const uint8_t* host = static_cast<const uint8_t*>(object);
    int chosen = 0;
    for (int i = 0; i < slot_count; ++i) {
        if (slots[i].host == host) {
            chosen = i;
            break;
        }
        if (slots[i].used < slots[chosen].used) chosen = i;
    }
    if (size > slot_size) size = slot_size;
    slots[chosen] = Slot{host, size, ++use_clock};
    return FarPtr{static_cast<uint16_t>(window_start + chosen * slot_size), program_segment()};
}

// ---- sim.h ---------------------------------------------------------------------------
namespace sim {

uint8_t peek8(uint16_t segment, uint16_t offset) { return far_read8(segment, offset); }
uint16_t peek16(uint16_t segment, uint16_t offset) { return far_read16(segment, offset); }
void poke8(uint16_t segment, uint16_t offset, uint8_t value) { far_write8(segment, offset, value); }
void poke16(uint16_t segment, uint16_t offset, uint16_t value) { far_write16(segment, offset, value); }
FarPtr vector(uint8_t interrupt_number) { return get_vector(interrupt_number); }
void set_vector_of(uint8_t interrupt_number, FarPtr routine) { set_vector(interrupt_number, routine); }

void poke_bytes(uint16_t segment, uint16_t offset, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
        far_write8(segment, static_cast<uint16_t>(offset + i), bytes[i]);
}

} // namespace sim
