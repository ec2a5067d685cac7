// An EMS 4.0 manager as the DOSBox one answers: a driver named EMMXXXX0 at
// INT 67h, a page frame of four 16 KB pages at E000h, and the functions
// 40h-48h and 4Eh. A page of the frame shows the logical page mapped there
// (copied in when mapped, back out when another takes its place).
#include <array>
#include <cctype>
#include <cstring>
#include <string>
#include <functional>
#include <vector>

#include "pc/machine.h"
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

// Simulates expanded memory by copying 16 KB blocks between a backing store and the page frame. A
// call enters at manager, passes through calls to carry_out, which picks the function from AH and
// leaves a status there. The handle table, the page_used flags and the frame map have to agree, so
// mapping changes after installation go through set_mapping. ems_install must run first, since it
// creates handle 0 and sizes page_used. Once the foreground program has mapped its pages,
// ems_interrupt_check counts how often they are not in place.
constexpr uint16_t manager_segment = 0xC800;
constexpr uint16_t frame_segment = 0xE000;
constexpr uint32_t page_bytes = 0x4000;
constexpr uint16_t unmapped = 0xFFFF;

struct Mapping {
    uint16_t handle = 0;   // 0: nothing mapped
    uint16_t logical = unmapped;
};
using Map = std::array<Mapping, 4>;

struct Handle {
    bool used = false;
    std::vector<uint16_t> pages;   // its logical pages' page numbers in expanded memory
    bool saved = false;
    // The whole frame as it stood at the save, other handles' pages included; only the map is
    // kept, not the bytes.
    Map saved_map;
};

std::vector<Handle> handles;   // handle h at handles[h] (handle 0 belongs to the system)
std::vector<bool> page_used;
Map frame;

ManagerCalls calls{"EMS manager", 0, nullptr};

// The program's guarded filter (ems_guarded_filter) and where it goes on to.
constexpr uint16_t filter_segment = 0xC880;
FarPtr filter_previous = {};

// The foreground program's own pages, when it maps them.
uint16_t foreground = 0;
// Goes up at most once per check, however many pages are wrong, so it never exceeds
// checked_interrupts.
int wrong_interrupts = 0;
int checked_interrupts = 0;

// Unchecked: the handle must be in use and the logical page in range. With pages {5, 6, 9},
// logical page 2 lies at 9 * 4000h = 24000h.
uint8_t* page_memory(const Mapping& m) {
    return shared->expanded + handles[m.handle].pages[m.logical] * page_bytes;
}
uint8_t* frame_memory(int physical) {
    return shared->memory + linear(frame_segment, 0) + physical * page_bytes;
}

// The old page is copied out before the new one overwrites the frame, or the program's writes
// would be lost. Mapping the same page again therefore keeps its contents, and unmapping leaves
// the frame's bytes as they are.
void set_mapping(int physical, Mapping m) {
    const Mapping old = frame[physical];
    if (old.handle != 0) std::memcpy(page_memory(old), frame_memory(physical), page_bytes);
    frame[physical] = m;
    if (m.handle != 0) std::memcpy(frame_memory(physical), page_memory(m), page_bytes);
}

// True for handle 0 as well, so a release has to exclude it separately.
bool valid(uint16_t h) { return h < handles.size() && handles[h].used; }

void carry_out(Registers& r);

void manager(Registers& r) { calls.enter(r, carry_out); }

void carry_out(Registers& r) {
    const uint8_t function = high_byte(r.ax);
    uint8_t status = 0;
    switch (function) {
    case 0x40: break;
    case 0x41: r.bx = frame_segment; break;
    case 0x42: {
        int free = 0;
        for (bool used : page_used) free += used ? 0 : 1;
        r.bx = static_cast<uint16_t>(free);
        r.dx = static_cast<uint16_t>(page_used.size());
        break;
    }
    case 0x43: {
        int free = 0;
        for (bool used : page_used) free += used ? 0 : 1;
        // Both refusals come before anything is taken, so a failed request leaves the tables
        // unchanged.
        if (r.bx == 0) { status = 0x89; break; }
        if (r.bx > free) { status = 0x88; break; }
        // Takes the lowest released number before growing the table: with 1 and 2 open and 1
        // released, the next handle is 1.
        size_t h = 1;
        while (h < handles.size() && handles[h].used) ++h;
        if (h == handles.size()) handles.emplace_back();
        handles[h] = Handle{};
        handles[h].used = true;
        // Takes the first free pages, which need not be adjacent; the check against free ensures
        // there are enough.
        for (size_t p = 0; p < page_used.size() && handles[h].pages.size() < r.bx; ++p) {
            if (page_used[p]) continue;
            page_used[p] = true;
            // A new page holds neither zeros nor its last owner's data, so a program relying on
            // either shows it.
            std::memset(shared->expanded + p * page_bytes, 0xA5, page_bytes);
            handles[h].pages.push_back(static_cast<uint16_t>(p));
        }
        r.dx = static_cast<uint16_t>(h);
        break;
    }
    case 0x44: {
        const uint8_t physical = low_byte(r.ax);
        if (!valid(r.dx)) { status = 0x83; break; }
        if (physical > 3) { status = 0x8B; break; }
        // Must precede the range check, which would refuse FFFFh as a page number. Unmapping still
        // needs a valid handle.
        if (r.bx == unmapped) { set_mapping(physical, Mapping{}); break; }
        if (r.bx >= handles[r.dx].pages.size()) { status = 0x8A; break; }
        set_mapping(physical, Mapping{r.dx, r.bx});
        break;
    }
    case 0x45: {
        if (!valid(r.dx) || r.dx == 0) { status = 0x83; break; }
        if (handles[r.dx].saved) { status = 0x86; break; }
        // Unmap while the handle still has its page list: set_mapping copies out through it, and
        // the reset below empties it.
        for (int p = 0; p < 4; ++p)
            if (frame[p].handle == r.dx) set_mapping(p, Mapping{});
        for (uint16_t page : handles[r.dx].pages) page_used[page] = false;
        handles[r.dx] = Handle{};
        break;
    }
    // Returns at once because the answer is in AL, with AH 0 as success; the common ending would
    // put back the caller's AL.
    case 0x46: r.ax = 0x0040; return;
    case 0x47:
        if (!valid(r.dx)) { status = 0x83; break; }
        if (handles[r.dx].saved) { status = 0x8D; break; }
        handles[r.dx].saved = true;
        handles[r.dx].saved_map = frame;
        break;
    case 0x48:
        if (!valid(r.dx)) { status = 0x83; break; }
        if (!handles[r.dx].saved) { status = 0x8E; break; }
        handles[r.dx].saved = false;
        // Goes through set_mapping so that pages mapped since the save are copied out first.
        for (int p = 0; p < 4; ++p) set_mapping(p, handles[r.dx].saved_map[p]);
        break;
    case 0x4E: {
        const uint8_t sub = low_byte(r.ax);
        if (sub == 3) { r.ax = 16; return; }
        // Subfunction 2 does both halves, storing the current map before loading the new one. An
        // entry is two words, handle then logical page, so page 2's is at offset 8 and four take
        // the 16 bytes subfunction 3 reports.
        if (sub == 0 || sub == 2)
            for (int p = 0; p < 4; ++p) {
                write16(linear(r.es, static_cast<uint16_t>(r.di + 4 * p)), frame[p].handle);
                write16(linear(r.es, static_cast<uint16_t>(r.di + 4 * p + 2)), frame[p].logical);
            }
        if (sub == 1 || sub == 2)
            for (int p = 0; p < 4; ++p) {
                Mapping m{read16(linear(r.ds, static_cast<uint16_t>(r.si + 4 * p))),
                          read16(linear(r.ds, static_cast<uint16_t>(r.si + 4 * p + 2)))};
                // Handle 0 passes unchecked because it means unmapped. A bad entry ends the loop,
                // and the entries before it stay mapped.
                if (m.handle != 0 && (!valid(m.handle) || m.logical >= handles[m.handle].pages.size())) {
                    status = 0xA3;
                    break;
                }
                set_mapping(p, m);
            }
        if (sub > 3) status = 0x8F;
        break;
    }
    default: status = 0x84; break;
    }
    r.ax = static_cast<uint16_t>(status << 8 | low_byte(r.ax));
}

// What the foreground program writes into each of its pages.
uint8_t foreground_mark(int physical) { return static_cast<uint8_t>(0xF0 + physical); }

} // namespace

void ems_install() {
    handles.assign(1, Handle{});
    handles[0].used = true;   // the system handle, no pages
    page_used.assign(sim::setup().ems_pages, false);
    frame = Map{};
    foreground = 0;
    wrong_interrupts = checked_interrupts = 0;
    calls.reset();
    // Without pages the tables are still reset, but no routine or vector is placed.
    if (sim::setup().ems_pages == 0) return;
    const char name[] = "EMMXXXX0";
    // The name lies at offset 10 of the segment the vector points to, where programs look for it
    // to recognise a manager.
    for (int i = 0; i < 8; ++i) write8(linear(manager_segment, static_cast<uint16_t>(10 + i)), name[i]);
    const FarPtr at{0x0020, manager_segment};
    place_plain_routine(at, manager);
    set_vector(0x67, at);
}

void ems_interrupt_check() {
    if (foreground == 0) return;
    ++checked_interrupts;
    for (int p = 0; p < 4; ++p) {
        // Tests the map and the frame's bytes: page 2 must be the foreground's logical page 2 and
        // begin with F2h.
        const bool mine = frame[p].handle == foreground && frame[p].logical == p &&
                          frame_memory(p)[0] == foreground_mark(p);
        if (!mine) {
            ++wrong_interrupts;
            return;
        }
    }
}

} // namespace sim::detail

using namespace sim::detail;

int sim::ems_handles_open() {
    int n = 0;
    for (size_t h = 1; h < handles.size(); ++h) n += handles[h].used ? 1 : 0;
    return n;
}

void sim::ems_foreground_maps_its_pages() {
    Registers r{};
    r.ax = 0x4300;
    r.bx = 4;
    manager(r);
    // If four pages are not free, carry_out leaves DX 0, and with foreground 0 the interrupt check
    // counts nothing.
    foreground = r.dx;
    for (uint16_t p = 0; p < 4; ++p) {
        r = Registers{};
        r.ax = static_cast<uint16_t>(0x4400 | p);
        r.bx = p;
        r.dx = foreground;
        manager(r);
        // Written after mapping, since the copy into the frame would overwrite an earlier mark.
        frame_memory(p)[0] = foreground_mark(p);
    }
}

// Returns the address without setting the vector; that is left to the caller. One previous routine
// is remembered, so a second call redirects the filter. The name fills offsets 10 to 17, and the
// routine starts right behind it at 12h.
FarPtr ems_guarded_filter(FarPtr previous) {
    filter_previous = previous;
    const char name[] = "EMMXXXX0";
    for (int i = 0; i < 8; ++i) write8(linear(filter_segment, static_cast<uint16_t>(10 + i)), name[i]);
    const FarPtr at{0x0012, filter_segment};
    place_plain_routine(at, [](Registers& r) {
        // Counted up and down instead of set and cleared, so a nested call does not end the busy
        // state of the outer one.
        manager_busy = static_cast<uint8_t>(manager_busy + 1);
        call_interrupt_routine(filter_previous, r);
        manager_busy = static_cast<uint8_t>(manager_busy - 1);
    });
    return at;
}

// The one device the simulated DOS has: the EMS manager's, when it loaded it.
bool dos_device_present(const char* name) {
    std::string lower;
    for (const char* c = name; *c; ++c) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
    // With ems_device off, the manager can answer at INT 67h while its device name is not found.
    return lower == "emmxxxx0" && sim::setup().ems_pages != 0 && sim::setup().ems_device;
}

void sim::ems_during_next_call(const std::function<void()>& action) { calls.during_next = action; }

int sim::ems_wrong_interrupts() { return wrong_interrupts; }
int sim::ems_checked_interrupts() { return checked_interrupts; }
