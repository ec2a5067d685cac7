// Who runs a process, on Windows: the user's security identifier in the
// process's token, compared with ours. And whether we run under wine, whose
// tables and pipes name no owners (the host's own tables do).
#pragma once

#include <string>

namespace voice {

// True when process pid runs as this process's user. False for a process
// that cannot be opened (gone, or another user's that we may not look at).
bool process_is_mine(unsigned long pid);

// Our user's identifier as text ("S-1-5-21-..."), empty when it cannot be had.
std::string my_sid_text();

// Whether this program runs under wine (its ntdll says so).
bool under_wine();

}  // namespace voice
