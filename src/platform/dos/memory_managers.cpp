// Memory managers in the DOS build: the tables may go to extended memory
// (expanded memory: see below). A call into the XMS driver or the EMS
// manager by another program comes through our guarded entry or INT 67h
// filter (xms_ems.S) once we are resident, so no run of ours starts inside
// it.
#include "platform/dos/dos.h"

extern "C" {
void dos_far_call(uint32_t routine, Registers* registers);
extern uint8_t xms_guard[];
extern uint8_t xms_driver_entry[];
extern uint8_t ems_filter_block[];
extern uint8_t ems_filter_previous[];
extern uint8_t ems_filter_data[];
extern uint8_t ems_filter_offset[];
// From the linker: where the EMS code runs, where it waits, its size.
extern uint8_t manager_code_start[];
extern uint8_t ems_code_load[];
extern uint8_t ems_code_size[];
}

extern const bool tables_may_use_xms = true;
extern const bool tables_may_use_ems = true;

constinit bool tables_in_manager = false;

void set_tables_in_manager(bool in_manager) {
    tables_in_manager = in_manager;
}

STARTUP_ONLY void load_expanded_memory_code() {
    far_move(code_segment, code_offset(manager_code_start), data_segment, code_offset(ems_code_load),
             code_offset(ems_code_size));
}

void far_call_routine(FarPtr routine, Registers& registers) {
    dos_far_call(static_cast<uint32_t>(routine.segment) << 16 | routine.offset, &registers);
}

STARTUP_ONLY FarPtr xms_guarded_entry(FarPtr driver_entry) {
    const uint16_t at = code_offset(xms_driver_entry);
    far_write16(code_segment, at, driver_entry.offset);
    far_write16(code_segment, static_cast<uint16_t>(at + 2), driver_entry.segment);
    return code_address(xms_guard);
}

STARTUP_ONLY FarPtr ems_guarded_filter(FarPtr previous) {
    const uint16_t at = code_offset(ems_filter_previous);
    far_write16(code_segment, at, previous.offset);
    far_write16(code_segment, static_cast<uint16_t>(at + 2), previous.segment);
    far_write16(code_segment, code_offset(ems_filter_data), data_segment);
    return FarPtr{code_offset(ems_filter_offset),
                  static_cast<uint16_t>(code_segment + code_offset(ems_filter_block) / 16)};
}
