// Memory managers in the DOS build. The tables stay in the program's own
// data for now: a call into the XMS driver or the EMS manager first needs a
// guard against a tick that lands while the foreground program is inside
// it, and the resident image would still hold the tables' room.
#include "platform/dos/dos.h"

extern "C" void dos_far_call(uint32_t routine, Registers* registers);

extern const bool tables_may_leave_dos_memory = false;

void far_call_routine(FarPtr routine, Registers& registers) {
    dos_far_call(static_cast<uint32_t>(routine.segment) << 16 | routine.offset, &registers);
}
