// The simulated PC: what tests and quorvant-sim use to set up a machine, drive
// it (keys, ticks, DOS-idle moments, BIOS output, program starts) and read what
// came out (events, screen, memory, files).
//
// All system code runs on the simulated CPU, a thread of its own that runs only
// while the caller waits: every call below hands the CPU the new input and
// returns once the CPU is waiting for more (a key, a tick) or has nothing to do.
// So a test can press a key while review mode waits for one and look at what
// was spoken before pressing the next.
#pragma once
#include <functional>
#include <stdint.h>
#include <string>
#include <vector>

#include "pc/platform.h"

namespace sim {

// The voice at the host end of the driver's serial line.
enum class Voice {
    none,        // none connected, or one that never answers: nothing is paced
    answering,   // greets the driver and tells it when each say has been spoken
    deaf,        // greets the driver, then never tells it anything
};

struct Setup {
    uint8_t rows = 25;
    uint8_t columns = 80;
    uint8_t mode = 3;
    uint8_t page = 0;
    // Vector holding the speech driver's signature; 0 means no driver.
    uint8_t driver_vector = 0x61;
    // Whether the driver removes its arguments on return (retf n) or not.
    bool driver_pops_arguments = false;
    // Whether INT 7Eh points at the driver's key-waiting routine (with its
    // marker); false leaves INT 7Eh 0000:0000.
    bool driver_key_routine = true;
    Voice voice = Voice::none;
    // How long the answering voice takes over each character of a say.
    uint16_t voice_milliseconds_per_character = 60;
    uint16_t printer_port = 0x378;
    // Host folder standing for the root of the current drive; empty: a fresh
    // temporary folder.
    std::string root;
    // Makes DoTsrInit fail (it returns 1), as when DOS cannot keep the program.
    bool tsr_init_fails = false;
    // How DOS writes the console: false as DOSBox's own DOS (into video memory,
    // not through INT 10h), true as FreeDOS and MS-DOS (INT 29h, then INT 10h).
    bool dos_through_bios = false;
    // A drive that can only be read (a CD-ROM, a write-protected floppy):
    // create, rename, delete and opening for writing fail.
    bool read_only_drive = false;
    // The drive's size in bytes: the files in the root together never grow
    // past it, and a write that would only writes what fits. 0: no limit.
    uint32_t disk_bytes = 0;
    // Whether DOS runs its calls on stacks of its own, as FreeDOS and MS-DOS
    // do (false: as DOSBox's own DOS, on the caller's). See set_dos_call_ending.
    bool dos_own_stacks = false;
    // Whether reading port 60h takes back the keyboard's interrupt request
    // for the byte read, as DOSBox-X does: a byte that came and was read
    // while the interrupt of the byte before it ran has none of its own.
    // DOSBox 0.74 keeps the request and takes it after that interrupt.
    bool keyboard_read_takes_request = false;
    // An XMS driver (INT 2Fh 4300h/4310h) with this much extended memory,
    // in kilobytes; 0: none.
    uint16_t xms_kilobytes = 0;
    // Whether its entry begins with a short jump and three NOPs, as real
    // drivers' entries do so that they can be hooked.
    bool xms_entry_hookable = true;
    // An EMS manager (INT 67h, page frame E000h) with this many 16 KB
    // pages; 0: none.
    uint16_t ems_pages = 0;
    // Whether DOS knows that manager as its device EMMXXXX0. False: INT 67h
    // and the name are there, left by a DOS that was booted over (FreeDOS
    // booted inside DOSBox finds DOSBox's).
    bool ems_device = true;
};

// A fresh machine: memory cleared, BIOS data area and vectors set up, events
// emptied. Any earlier machine (and the CPU thread) is discarded.
void power_on(const Setup& setup = Setup());
const Setup& setup();

// ---- events: one line each, in the order they happened --------------------------
//   init                          driver command 1
//   voice T F P S                 driver command 2: tone, fourth, pitch, speed
//   say "text"                    driver command 7; bytes outside 32..126 and
//                                 the characters " and \ escaped as \xNN
//   tone F MS                     PC speaker
//   beep                          the kit's beep: its seven falling tones
//                                 (1056 Hz down to 768 Hz, 55 ms each), named once
//   console "text"                a line written at the cursor through INT 10h,
//                                 ended by a move to the next row's start
//   print                         the BIOS Print Screen routine ran
//   stop                          a key press stopped speech (the driver's stop frame)
//   driver N                      a driver command other than 1, 2 and 7
//   exit N | resident | crash "why"
std::vector<std::string> events();
void clear_events();
void add_event(const std::string& line);
// Just the texts of the say events, in order.
std::vector<std::string> utterances();
// The texts of the says the driver dropped (its ring was full and the caller
// would rather lose them than wait), in order.
std::vector<std::string> dropped_utterances();
// Escapes a text as a say event shows it.
std::string escape(const std::string& text);

// ---- screen ----------------------------------------------------------------------------
// Writes text straight into video memory of the active page (1-based).
void put_text(uint8_t row, uint8_t column, const std::string& text, uint8_t attribute = 0x07);
void fill_screen(uint8_t character, uint8_t attribute = 0x07);
// The BIOS cursor of the active page (1-based).
void set_cursor(uint8_t column, uint8_t row);
void cursor(uint8_t& column, uint8_t& row);
void cursor_shape(uint8_t& start_line, uint8_t& end_line);
std::string screen_row(uint8_t row);
uint8_t attribute_at(uint8_t row, uint8_t column);
// The whole active page, one string per row.
std::vector<std::string> screen_dump();
// Changes the BIOS view of the screen without a mode set (tests of odd geometry).
void set_geometry(uint8_t rows, uint16_t columns);
void set_video_mode(uint8_t mode);
void set_active_page(uint8_t page);

// ---- keyboard ----------------------------------------------------------------------------
// Presses and releases a key by name: "a", "A", "1", "Enter", "Esc", "Space",
// "Backspace", "Tab", "Up", "Down", "Left", "Right", "Home", "End", "PgUp",
// "PgDn", "Ins", "Del", "F1".."F12", "PrintScreen", "Ctrl", "Alt", "LShift",
// "RShift", "+", "-", "?", "/", ... and combinations "Ctrl+Alt+1", "Alt+N",
// "Shift+Up". Make and break codes (E0h prefixes for grey keys) go through
// the INT 9 chain.
void press(const std::string& key);
// Types each character of text as a key.
void type(const std::string& text);
// Scan codes straight into the INT 9 chain (one keyboard interrupt each).
void scan_codes(const std::vector<uint8_t>& codes);
// Holds a key down: its make code repeated `repeats` times, no break.
void hold(const std::string& key, int repeats);
void release(const std::string& key);
// Keys to press, one after the other, while the driver has the `say`-th text
// from now on its way to the voice (just after its say event): keys pressed
// in the middle of speech. Replaces keys armed before.
void press_during_say(const std::vector<std::string>& keys, int say);
// Whether keys are still armed, waiting for their text; disarm drops them.
bool keys_armed();
void disarm_keys();
// Keys waiting in the BIOS keyboard buffer.
int keys_waiting();

// ---- time -----------------------------------------------------------------------------------
void tick(int count = 1);   // timer interrupts
// DOS-idle moments of the foreground program: the idle call (INT 28h) DOS's
// console input makes while it waits, InDOS raised by one around it. Each key
// typed at the DOS prompt (no program waiting) is followed by one.
void idle(int count = 1);
// The foreground program's InDOS flag (busy DOS: no runs start).
void set_dos_busy(bool busy);
// With Setup::dos_own_stacks: the foreground stopped in the last steps of a
// DOS call, which has counted itself out of InDOS (0) but still runs on its
// stack in DOS's data, the caller's stack pointer the one thing left on it
// (FreeDOS's INT 21h, interrupts allowed). A DOS call that moves to that
// stack now starts at its top, over what the stopped call still needs: the
// machine crashes.
void set_dos_call_ending(bool ending);
uint32_t ticks();

// ---- programs ---------------------------------------------------------------------------------
constexpr int stayed_resident = -1000;
// Runs the program from the DOS prompt with a command tail such as "/U".
// Returns its exit code, or stayed_resident. A second copy runs in a process
// of its own, as it has memory of its own in DOS.
int start(const std::string& arguments);
// Runs a function on the simulated CPU (tests and the runner enter system
// routines this way, for instance review mode on the current screen).
void run(const std::function<void()>& routine);

// ---- a full-screen foreground program -----------------------------------------------------
// Starts (or ends) a program that writes straight into video memory: a menu
// with a highlight bar (Up, Down; Enter opens a dialog box, Esc or Enter
// closes it), three lines of text with the cursor in them (Tab switches
// between the two; arrows, Ctrl+Left/Right, Home, End, typing), and a clock
// on the bottom row that counts the seconds on ticks.
void full_screen_program(bool on);

// ---- a foreground program writing through INT 10h -----------------------------------------
void bios_teletype(const std::string& text, uint8_t page = 0);                       // 0Eh
void bios_write_char(uint8_t function, uint8_t character, uint16_t count, uint8_t page = 0); // 09h/0Ah
void bios_write_string(uint8_t write_mode, const std::string& bytes, uint8_t page = 0);    // 13h
void bios_video_call(Registers& registers);

// ---- a foreground program writing through DOS (Setup::dos_through_bios) ------------------
void dos_call(Registers& registers);                        // INT 21h
void dos_write_char(uint8_t function, uint8_t character);   // 02h or 06h, DL = character
void dos_print(const std::string& text);                    // 09h; the "$" is added
void dos_write(uint16_t handle, const std::string& bytes);  // 40h
void fast_console(const std::string& text);                 // INT 29h, one call a character
// Standard output (handle 1, and so 02h, 06h, 09h) to a file, as DIR > FILE.
void redirect_output(bool to_file);
std::string redirected_output();

// ---- memory managers ---------------------------------------------------------------------------
// Runs an action while the next call to the XMS driver is inside it, as a
// tick landing there would. A call into the driver from inside another is
// a "crash" event.
void xms_during_next_call(const std::function<void()>& action);
// The same for the next call to the EMS manager.
void ems_during_next_call(const std::function<void()>& action);
// Handles of extended and expanded memory not given back.
int xms_handles_open();
int ems_handles_open();
// A foreground program using EMS itself: it takes pages of its own, maps
// them into the four pages of the frame and marks each; from then on every
// timer tick and keyboard interrupt checks that the frame still shows them.
void ems_foreground_maps_its_pages();
// Interrupts at which the frame showed another mapping than the
// foreground's, and interrupts checked.
int ems_wrong_interrupts();
int ems_checked_interrupts();

// ---- memory, vectors, files -------------------------------------------------------------------
uint8_t peek8(uint16_t segment, uint16_t offset);
uint16_t peek16(uint16_t segment, uint16_t offset);
void poke8(uint16_t segment, uint16_t offset, uint8_t value);
void poke16(uint16_t segment, uint16_t offset, uint16_t value);
FarPtr vector(uint8_t interrupt_number);
void set_vector_of(uint8_t interrupt_number, FarPtr routine);
// Puts raw bytes in memory (e.g. a fake signature) and returns nothing.
void poke_bytes(uint16_t segment, uint16_t offset, const std::vector<uint8_t>& bytes);
// Registers a host routine as the code at a far address, to be reached by
// interrupts or far calls (another program's handler, a printer routine).
void install_routine_at(FarPtr address, const std::function<void(Registers&)>& routine);
// Whether the answering voice still has says to speak (time passes by ticks).
bool voice_speaking();
// The voice's end of the line goes away, with no word to the driver (no link
// between): what is sent meanwhile is lost, pings too. Coming back, a voice
// that greets (answering or deaf) greets the driver again.
void voice_goes();
void voice_comes_back();
// The speech driver as set up: where its signature lies and its INT 7Eh routine.
FarPtr driver_address();
FarPtr driver_key_routine();
// The simulated stack pointer (driver calls must leave it as they found it).
uint16_t stack_pointer();
uint16_t stack_segment();

// Drive C:'s folder, the one the machine was set up with.
std::string root_folder();
// Another drive (A: to Z:): a fresh empty folder of its own the first time,
// and whether it can only be read (C: included). False for no drive letter.
bool add_drive(char letter, bool read_only);
// DOS's current drive, where names without a drive are; false for a drive
// that is not there. Every machine starts on C:.
bool set_current_drive(char letter);
// Names are relative to the root of the current drive, e.g. "quorvant.dat",
// or of the drive they name, e.g. "B:quorvant.dat".
bool file_exists(const std::string& name);
std::string read_file(const std::string& name);
void write_file(const std::string& name, const std::string& bytes);
void remove_file(const std::string& name);
// DOS's read-only attribute (the host file's write permission stands for it).
void set_read_only(const std::string& name, bool read_only);

// Memory DOS keeps resident for programs, in paragraphs (0 when none).
uint16_t resident_paragraphs();

} // namespace sim
