// Memory managers in the DOS build: the tables may go to extended memory.
// A call into the XMS driver by another program comes through our guarded
// entry (xms_ems.S) once we are resident, so no run of ours starts inside
// it. Expanded memory is not used yet: INT 67h would need a guarded filter
// that keeps the manager's device name at its segment's offset 0Ah, where
// programs look for it.
#include "platform/dos/dos.h"

extern "C" {
void dos_far_call(uint32_t routine, Registers* registers);
extern uint8_t xms_guard[];
extern uint8_t xms_driver_entry[];
}

extern const bool tables_may_use_xms = true;
extern const bool tables_may_use_ems = false;

constinit bool tables_in_manager = false;

void set_tables_in_manager(bool in_manager) { tables_in_manager = in_manager; }

void far_call_routine(FarPtr routine, Registers& registers) {
    dos_far_call(static_cast<uint32_t>(routine.segment) << 16 | routine.offset, &registers);
}

STARTUP_ONLY FarPtr xms_guarded_entry(FarPtr driver_entry) {
    const uint16_t at = code_offset(xms_driver_entry);
    far_write16(code_segment, at, driver_entry.offset);
    far_write16(code_segment, static_cast<uint16_t>(at + 2), driver_entry.segment);
    return code_address(xms_guard);
}
