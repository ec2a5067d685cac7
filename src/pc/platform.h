// The one interface between the system and the PC it runs on.
//
// Everything outside the program's own data (vector table, BIOS data area, video
// memory, other programs, ports, speaker, files, the speech driver) is reached
// through these routines. Two implementations exist, chosen at link time:
// platform/dos (real mode) and platform/sim (the simulated PC). The PC services
// both share (the console, the command tail, the screen geometry, the resident
// kit: pc/kit.h) are built on these routines in src/pc.
#pragma once
#include <stdint.h>
#include <stddef.h>
#include "pc/entry_numbers.h"
#include "pc/register_block.h"

// Marks a routine that runs only before the program goes resident, or in a
// second start: the DOS build places it in the start-up room (below), so it
// needs no memory of its own. Nothing resident may call it afterwards.
// STARTUP_TEXT marks a constant only such routines read, placed beside them.
// STARTUP_ROOM marks the buffer that holds both until the program is
// resident: one that is always written before it is read, and first used
// once the program is resident. TABLES_ROOM marks the big tables' room in the
// program's data (pc/table.h), placed above what stays resident when a memory
// manager holds the tables instead. XMS_CODE and EMS_CODE mark what only the
// tables in extended or in expanded memory run: both run in one room after
// the rest of the resident code (the XMS code is stored there, the EMS code
// copied over it when the tables go to expanded memory), so that neither
// keeps the other's. DOS_TABLES_CODE marks what only the tables in DOS
// memory run, placed last, kept only when no manager holds them. FAR_TEXT marks a constant text used only now and then (the menus'
// lines and messages): it stays with the start-up texts, and once the big
// tables have their place it is read from there (pc/table.h).
#if defined(QUORVANT_16BIT)
#define FAR_TEXT [[gnu::section(".far_texts")]]
#define XMS_CODE [[gnu::section(".xms_code"), gnu::noinline]]
#define EMS_CODE [[gnu::section(".ems_code"), gnu::noinline]]
#define DOS_TABLES_CODE [[gnu::section(".dos_tables_code"), gnu::noinline]]
#define STARTUP_ONLY [[gnu::section(".transient"), gnu::noinline]]
#define STARTUP_TEXT [[gnu::section(".transient_data")]]
#define STARTUP_ROOM [[gnu::section(".startup_room")]]
#define TABLES_ROOM [[gnu::section(".tables")]]
#else
#define FAR_TEXT [[gnu::section("far_texts")]]
#define XMS_CODE
#define EMS_CODE
#define DOS_TABLES_CODE
#define STARTUP_ONLY
#define STARTUP_TEXT
#define STARTUP_ROOM
#define TABLES_ROOM
#endif

// A real-mode far address, laid out as in the interrupt vector table.
struct FarPtr {
    uint16_t offset;
    uint16_t segment;
};

inline bool is_null(FarPtr p) { return p.offset == 0 && p.segment == 0; }
inline bool same_address(FarPtr a, FarPtr b) {
    return a.offset == b.offset && a.segment == b.segment;
}

// The registers an interrupt handler or BIOS call sees.
struct Registers {
    uint16_t ax, bx, cx, dx, si, di, bp, ds, es, flags;
};
// Bits of Registers::flags that BIOS and DOS calls answer in.
constexpr uint16_t carry_flag = 0x01;
constexpr uint16_t zero_flag = 0x40;
// The DOS build's interrupt entry (entries.S) and interrupt call (machine.S)
// build and read this block by hand at the offsets of register_block.h; the
// entry also finds the interrupted stack's pointer just past it.
static_assert(offsetof(Registers, ax) == REGISTERS_AX);
static_assert(offsetof(Registers, bx) == REGISTERS_BX);
static_assert(offsetof(Registers, cx) == REGISTERS_CX);
static_assert(offsetof(Registers, dx) == REGISTERS_DX);
static_assert(offsetof(Registers, si) == REGISTERS_SI);
static_assert(offsetof(Registers, di) == REGISTERS_DI);
static_assert(offsetof(Registers, bp) == REGISTERS_BP);
static_assert(offsetof(Registers, ds) == REGISTERS_DS);
static_assert(offsetof(Registers, es) == REGISTERS_ES);
static_assert(offsetof(Registers, flags) == REGISTERS_FLAGS);
static_assert(sizeof(Registers) == REGISTERS_SIZE);

inline uint8_t high_byte(uint16_t w) { return static_cast<uint8_t>(w >> 8); }
inline uint8_t low_byte(uint16_t w) { return static_cast<uint8_t>(w); }

// ---- memory outside the program -------------------------------------------
// Unmangled names here and below where the DOS build writes the routine in
// assembly (machine.S).
extern "C" {
uint8_t far_read8(uint16_t segment, uint16_t offset);
uint16_t far_read16(uint16_t segment, uint16_t offset);
void far_write8(uint16_t segment, uint16_t offset, uint8_t value);
void far_write16(uint16_t segment, uint16_t offset, uint16_t value);
// Block moves between far memory and the program's data (one block move each).
void far_copy_in(void* destination, uint16_t segment, uint16_t offset, uint16_t count);
void far_copy_out(uint16_t segment, uint16_t offset, const void* source, uint16_t count);
// Between any two real-mode addresses, one block move. Spans in one segment
// may overlap: they move as memmove moves them.
void far_move(uint16_t to_segment, uint16_t to_offset, uint16_t from_segment, uint16_t from_offset,
              uint16_t count);
}

FarPtr get_vector(uint8_t interrupt_number);
void set_vector(uint8_t interrupt_number, FarPtr routine);

// The far address of an object of `size` bytes in the program's own data
// (DS:offset); what is reached through it must stay inside those bytes.
FarPtr data_address(const void* object, uint16_t size);

// ---- interrupt entries of the system -----------------------------------------
// Each handler body gets the interrupted registers. It returns where the
// interrupt continues: a null address means "return from the interrupt", any
// other address means "jump there with the registers and flags restored".
using InterruptBody = FarPtr (*)(Registers& registers);

// dos_output (INT 21h) and fast_console (INT 29h) are entered only for DOS's
// console output: INT 21h functions 02h, 06h, 09h and 40h, and INT 29h
// outside such a call; everything else goes straight to the previous handler
// (old_int21, old_int29). While DOS carries out a call entered so,
// dos_output_running is set.
enum class Entry : uint8_t {
    keyboard = ENTRY_KEYBOARD,
    print_screen = ENTRY_PRINT_SCREEN,
    video = ENTRY_VIDEO,
    dos_output = ENTRY_DOS_OUTPUT,
    fast_console = ENTRY_FAST_CONSOLE,
};
// The entries of video, dos_output and fast_console may pass calls straight
// on while chatter is deaf (chatter.h); from their next call they look at it
// again. Called at a timer tick.
void entries_look_again();
// The far address, storable in a vector, at which the platform enters the
// handler body bound to `entry` (see the handler table in the platform file).
FarPtr entry_address(Entry entry);

// ---- entered by the machine ------------------------------------------------------
// The system's bodies bound to the entries, in Entry's order, and what the
// entries of video, dos_output and fast_console read to pass a call on
// without them. The system defines these (src/core, src/chatter); a platform
// names them only here.
FarPtr keyboard_handler(Registers& registers);     // INT 9
FarPtr print_screen_handler(Registers& registers); // INT 5
FarPtr int10_hook(Registers& registers);           // INT 10h; continues at old_int10
FarPtr dos_output_hook(Registers& registers);      // INT 21h, the four functions only
FarPtr fast_console_hook(Registers& registers);    // INT 29h outside a DOS output call
extern FarPtr old_int10;
extern FarPtr old_int21;
extern FarPtr old_int29;
extern volatile bool dos_output_running;
extern volatile bool chatter_deaf; // chatter.h says when
// The program's entry; returns the exit code unless the program stays resident.
extern "C" int quorvant_main();

// Calls a routine the way an INT instruction would (flags pushed, far call), so
// that its interrupt return comes back here.
void call_interrupt_routine(FarPtr routine, Registers& registers);

// A BIOS or DOS software interrupt with a register block, through the vector table.
void bios_call(uint8_t interrupt_number, Registers& registers);

// ---- hardware -------------------------------------------------------------------
extern "C" uint8_t port_read(uint16_t port);
// Sounds the PC speaker for `milliseconds`, then silence.
void speaker_tone(uint16_t frequency, uint16_t milliseconds);
// `*count -= 1` with the keyboard interrupt held off around it.
extern "C" void decrement_indivisibly(volatile uint8_t* count);

// ---- DOS --------------------------------------------------------------------------
// Record files. Failures are silent: a failed create/open gives -1, and
// read/write on -1 move nothing.
int16_t file_create(const char* path);
int16_t file_open(const char* path, uint8_t access_mode);
void file_seek(int16_t handle, uint32_t position);
uint16_t file_read(int16_t handle, void* buffer, uint16_t count);
uint16_t file_write(int16_t handle, const void* buffer, uint16_t count);
// False when DOS reports a failure (a close can fail to write what it held).
bool file_close(int16_t handle);
bool file_delete(const char* path);
// Fails when `to` exists, as DOS's rename does.
bool file_rename(const char* from, const char* to);
// Whether the running DOS has a character device of that name (a driver it
// loaded, such as an EMS manager's EMMXXXX0).
bool dos_device_present(const char* name);

// The program's memory block: its PSP segment and the segment just above its
// data, stacks and code (what must stay resident: the big tables' room in
// our data too, unless set_tables_in_manager said they are elsewhere).
uint16_t program_segment();
uint16_t program_top_segment();
// The segment just above all the program holds while it starts (its start-up
// code and the tables' room included), at least program_top_segment().
uint16_t program_start_up_top_segment();

// ---- memory managers ------------------------------------------------------------------
// Which managers the big tables (pc/table.h) may go to: the platform can call
// that manager safely (a tick never starts a run while the foreground program
// is inside it: manager_busy, pc/machine.h) and leaves the tables out of what
// stays resident when one takes them. Constants, so that a build keeps none
// of the code of a manager it never calls.
extern const bool tables_may_use_xms;
extern const bool tables_may_use_ems;
// Told when the tables go to a manager's memory and when they come back:
// program_top_segment() then ends below their room in our data.
void set_tables_in_manager(bool in_manager);
// Puts the code only the tables in expanded memory run (EMS_CODE) where it
// runs, over the XMS code: called before the EMS manager is first called.
void load_expanded_memory_code();
// Keeps where the XMS driver's code goes on from its entry and gives the far
// address of a guard that other programs' calls reach (our far jump at the
// driver's entry leads there): while a call through it is inside the driver,
// manager_busy counts it.
FarPtr xms_guarded_entry(FarPtr driver_entry);
// The guarded filter for INT 67h (the EMS manager): it goes on to `previous`
// and counts a call in manager_busy while it is inside the manager. It lies
// in a segment of its own whose offset 0Ah holds the manager's name, where
// programs look for a manager. Gives its far address.
FarPtr ems_guarded_filter(FarPtr previous);
// A far call to a routine that returns with RETF (the XMS driver's entry),
// with the registers in and out.
void far_call_routine(FarPtr routine, Registers& registers);

// ---- the speech driver --------------------------------------------------------------
// One far call to the driver's entry: BP pushed, SP saved, the words pushed in
// the order given, AX as given (AL the command), far call, SP restored, BP popped.
// The result is AX as the driver left it.
uint16_t driver_far_call(FarPtr entry, uint16_t ax, const uint16_t* words, uint8_t count);
