// What the fuzz targets share: one simulated PC for the whole run, and the
// checks that an input left the machine as sound as it found it.
//
// The simulated PC parks the CPU thread of every machine it discards, so a
// target that powered on for each input would pile up one thread per input.
// Each target therefore keeps one machine and puts back, through sim.h, the
// little state an input changes; it powers on afresh only every
// `inputs_per_machine` inputs, which bounds the parked threads of a long run.
#pragma once
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>

#include "platform/sim/sim.h"
#include "support/machine.h"

namespace fuzz {

constexpr int inputs_per_machine = 20000;

[[noreturn]] inline void fail(const char* why) {
    fprintf(stderr, "fuzz: %s\n", why);
    fflush(stderr);
    abort();
}

inline int thread_count() {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return 0;
    int count = 0;
    while (const dirent* entry = readdir(tasks))
        if (entry->d_name[0] != '.') ++count;
    closedir(tasks);
    return count;
}

// Counts inputs and says when a fresh machine is due. Between power-ons the
// number of threads must stay where it was: an input that leaves a routine
// waiting is a finding, not something to hide behind another power-on.
class MachineClock {
public:
    bool fresh_machine_due() { return inputs_++ % inputs_per_machine == 0; }
    void powered_on() { threads_ = thread_count(); }
    void check_threads() const {
        if (thread_count() > threads_) fail("an input left a thread behind");
    }

private:
    long inputs_ = 0;
    int threads_ = 0;
};

// Ends the run at the first crash event: with only keys or files as input,
// always a fault of the system.
inline void expect_no_crash() {
    const std::string crash = pc_test::crash_event();
    if (crash.empty()) return;
    fprintf(stderr, "fuzz: %s\n", crash.c_str());
    fail("the simulated machine crashed");
}

// Reads bytes off an input; past its end, zeros.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    size_t left() const { return size_ - at_; }
    const uint8_t* rest() const { return data_ + at_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

} // namespace fuzz
