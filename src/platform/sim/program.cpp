// Program starts from the DOS prompt. The first copy runs in this process; a
// copy started while another is resident runs in a forked process, since in
// DOS it would have memory (and globals) of its own. The memory image (and
// with it DOS's and the BIOS's data) and the event log are shared with it; a
// routine of the resident copy that it calls runs in the resident copy's
// process, on that copy's data.
#include <memory>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/machine.h"
#include "platform/sim/machine.h"

extern "C" {
// The running copy's PSP; a program's code and data lie in its PSP's segment.
uint16_t psp_segment = sim::detail::first_program_segment;
uint16_t data_segment = sim::detail::first_program_segment;
uint16_t code_segment = sim::detail::first_program_segment;
}

namespace sim::detail {

void mark_second_copy();

namespace {

void place_program(uint16_t segment) { psp_segment = data_segment = code_segment = segment; }

// The command tail as DOS keeps it at PSP:80h: length, text, carriage return.
void put_tail(const std::string& arguments) {
    const uint8_t length = static_cast<uint8_t>(arguments.size() > 126 ? 126 : arguments.size());
    far_write8(psp_segment, 0x80, length);
    for (uint8_t i = 0; i < length; ++i)
        far_write8(psp_segment, static_cast<uint16_t>(0x81 + i), static_cast<uint8_t>(arguments[i]));
    far_write8(psp_segment, static_cast<uint16_t>(0x81 + length), 0x0D);
}

int run_copy(const std::string& arguments) {
    put_tail(arguments);
    console_reset();   // each copy's console starts afresh
    kit_fresh_state(); // and its kit: a program's data start as its file has them
    dos_start_program(psp_segment);
    int code = 0;
    if (!run_as_program([&code] { code = quorvant_main(); })) {
        sim::add_event("resident");
        return sim::stayed_resident;
    }
    dos_end_program();
    sim::add_event("exit " + std::to_string(code));
    return code;
}

// Exit statuses a second copy reports besides its own exit code.
constexpr int status_resident = 250;

// The second copy's end of its line to the resident copy's process, which
// reads the resident memory a DOS program would read through a far pointer.
int resident_line = -1;

struct Request {
    char kind;   // 'R' read bytes, 'C' run a routine
    const void* object;
    uint16_t count;
    FarPtr routine;
    Registers registers;
};

struct Answer {
    Registers registers;
    FarPtr next;
};

bool move_all(int descriptor, void* bytes, size_t count, bool sending) {
    auto* p = static_cast<uint8_t*>(bytes);
    while (count > 0) {
        const ssize_t n = sending ? ::write(descriptor, p, count) : ::read(descriptor, p, count);
        if (n <= 0) return false;
        p += n;
        count -= static_cast<size_t>(n);
    }
    return true;
}

// The resident side, while the second copy runs: answers until it ends.
void serve_second_copy(int line) {
    Request q;
    while (move_all(line, &q, sizeof q, false)) {
        if (q.kind == 'R') {
            if (!move_all(line, const_cast<void*>(q.object), q.count, true)) return;
        } else {
            Answer a{q.registers, FarPtr{0, 0}};
            if (!run_routine_at(q.routine, a.registers, a.next)) {
                sim::add_event("crash \"the resident copy has no code at its own address\"");
                a.next = FarPtr{0, 0};
            }
            if (!move_all(line, &a, sizeof a, true)) return;
        }
    }
}

int run_second_copy(const std::string& arguments) {
    fflush(nullptr);
    int line[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, line) != 0) {
        sim::add_event("crash \"no line to a second copy\"");
        return -1;
    }
    const pid_t child = fork();
    if (child < 0) {
        sim::add_event("crash \"no process for a second copy\"");
        close(line[0]);
        close(line[1]);
        return -1;
    }
    if (child == 0) {
        close(line[0]);
        resident_line = line[1];
        mark_second_copy();
        place_program(second_program_segment);
        forget_data_window();
        const int code = run_copy(arguments);
        fflush(nullptr);
        _exit(code == sim::stayed_resident ? status_resident : (code & 0xFF));
    }
    close(line[1]);
    serve_second_copy(line[0]);
    close(line[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        return code == status_resident ? sim::stayed_resident : code;
    }
    sim::add_event("crash \"second copy ended by signal " +
                   std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0) + "\"");
    return -1;
}

} // namespace

void program_reset() { place_program(first_program_segment); }

// A copy started in this process (the fuzz targets' second start) reads the
// resident copy's objects, which are its own, directly.
void resident_read(void* destination, const void* object, uint16_t count) {
    if (resident_line < 0) {
        memmove(destination, object, count);
        return;
    }
    Request q{'R', object, count, FarPtr{0, 0}, Registers{}};
    if (!move_all(resident_line, &q, sizeof q, true) || !move_all(resident_line, destination, count, false))
        memset(destination, 0, count);
}

FarPtr resident_routine(FarPtr address, Registers& registers) {
    Request q{'C', nullptr, 0, address, registers};
    Answer a{};
    publish_data_window();
    if (!move_all(resident_line, &q, sizeof q, true) || !move_all(resident_line, &a, sizeof a, false)) {
        sim::add_event("crash \"the line to the resident copy broke\"");
        return FarPtr{0, 0};
    }
    absorb_data_window();
    registers = a.registers;
    return a.next;
}

} // namespace sim::detail

using namespace sim::detail;

uint16_t program_segment() { return psp_segment; }
uint16_t program_top_segment() { return static_cast<uint16_t>(psp_segment + program_paragraphs); }
uint16_t program_start_up_top_segment() { return program_top_segment(); }

namespace sim {

int start(const std::string& arguments) {
    // The program may still wait for keys when this returns: the action owns its data.
    auto code = std::make_shared<int>(0);
    submit([code, arguments] {
        *code = program_kept() ? run_second_copy(arguments) : run_copy(arguments);
    });
    return *code;
}

} // namespace sim
