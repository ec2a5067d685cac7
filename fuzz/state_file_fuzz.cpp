// Fuzz target: any bytes as quorvant.dat while a copy is resident, then a
// second start with "/U", then a key, a tick and an idle moment.
//
// A second copy started through sim::start runs in a forked process, whose
// coverage the fuzzer never sees, so the second start runs here, in-process:
// the same entry (quorvant_main) on the same machine, with the kit reporting
// the resident copy, reads the same file through the same code. Afterwards
// the genuine record removes the copy, so that every input meets a machine in
// the same state.
//
// Input: one byte of choices, then the file. Choice bit 0 writes the resident
// copy's number over the record's first word, bit 1 points the record's patch
// fields at the speech driver's key routine, bit 2 takes the genuine record's
// first bytes for as many as the input has, so that records close to the
// genuine one are tried. Only the genuine record itself may change anything:
// any other leaves every vector, the patched word and the copy as they were.
#include <algorithm>
#include <stdint.h>
#include <string.h>
#include <string>

#include "core/core.h"
#include "fuzz/harness.h"
#include "platform/sim/sim.h"

namespace {

fuzz::MachineClock clock_;
std::string genuine_record;
FarPtr genuine_vectors[3];
constexpr uint8_t restored[3] = {5, 9, 0x10};
uint16_t genuine_key_word = 0;

uint16_t word_of(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

void put_word(std::string& bytes, size_t at, uint16_t value) {
    if (at + 1 >= bytes.size()) return;
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// The command tail of the next in-process start.
void put_tail(const char* tail) {
    const uint8_t length = static_cast<uint8_t>(strlen(tail));
    sim::poke8(program_segment(), 0x80, length);
    for (uint8_t i = 0; i < length; ++i)
        sim::poke8(program_segment(), static_cast<uint16_t>(0x81 + i), static_cast<uint8_t>(tail[i]));
    sim::poke8(program_segment(), static_cast<uint16_t>(0x81 + length), 0x0D);
}

void second_start_here(const std::string& record) {
    sim::write_file("quorvant.dat", record);
    put_tail("/U");
    sim::run([] { quorvant_main(); });
}

void key_routine_word(uint16_t value) {
    const FarPtr routine = sim::driver_key_routine();
    sim::poke16(routine.segment, static_cast<uint16_t>(routine.offset + 34), value);
}

// Powers on (when due) and makes a copy resident, keeping what it recorded.
void install() {
    if (sim::resident_paragraphs() != 0) fuzz::fail("a copy is still resident");
    if (sim::start("") != sim::stayed_resident) fuzz::fail("the first copy did not stay resident");
    genuine_record = sim::read_file("quorvant.dat");
    if (genuine_record.size() != 20) fuzz::fail("no state record at installation");
}

void remove_and_restore() {
    if (sim::resident_paragraphs() != 0) {
        second_start_here(genuine_record);
        sim::idle();
        if (sim::resident_paragraphs() != 0) fuzz::fail("the genuine record did not remove the copy");
    }
    // A hostile record may have let the kit go with its own vectors in place.
    for (int i = 0; i < 3; ++i) sim::set_vector_of(restored[i], genuine_vectors[i]);
    key_routine_word(genuine_key_word);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (clock_.fresh_machine_due()) {
        sim::power_on();
        for (int i = 0; i < 3; ++i) genuine_vectors[i] = sim::vector(restored[i]);
        const FarPtr routine = sim::driver_key_routine();
        genuine_key_word = sim::peek16(routine.segment, static_cast<uint16_t>(routine.offset + 34));
        clock_.powered_on();
    }
    install();
    fuzz::Reader in(data, size);
    const uint8_t choices = in.byte();
    std::string record(reinterpret_cast<const char*>(in.rest()), in.left());
    if (choices & 1) put_word(record, 0, word_of(genuine_record, 0));
    if (choices & 2) {
        const FarPtr routine = sim::driver_key_routine();
        put_word(record, 14, routine.segment);
        put_word(record, 16, routine.offset);
    }
    if (choices & 4) record.replace(0, std::min(record.size(), genuine_record.size()), genuine_record, 0,
                                    std::min(record.size(), genuine_record.size()));
    FarPtr before[3];
    for (int i = 0; i < 3; ++i) before[i] = sim::vector(restored[i]);
    const FarPtr routine = sim::driver_key_routine();
    const uint16_t word_before = sim::peek16(routine.segment, static_cast<uint16_t>(routine.offset + 34));
    sim::clear_events();
    second_start_here(record);
    // Only record 0, the first 20 bytes, is ever read.
    if (record.compare(0, 20, genuine_record) != 0) {
        for (int i = 0; i < 3; ++i)
            if (!same_address(sim::vector(restored[i]), before[i])) fuzz::fail("a foreign record moved a vector");
        if (sim::peek16(routine.segment, static_cast<uint16_t>(routine.offset + 34)) != word_before)
            fuzz::fail("a foreign record wrote the key routine's word");
        if (sim::resident_paragraphs() == 0) fuzz::fail("a foreign record removed the copy");
    }
    // The machine goes on: a key through INT 9, a tick, a background chance.
    sim::press("a");
    sim::tick();
    sim::idle();
    remove_and_restore();
    sim::clear_events();
    clock_.check_threads();
    return 0;
}
