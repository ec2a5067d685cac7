// Scripted runs of the simulated PC, as quorvant-sim and the script tests use
// them. The script language is described in docs/quorvant-sim.md.
#pragma once
#include <iosfwd>
#include <string>

namespace sim {

// Runs a script line by line and writes its events and reports, one per line,
// to `out`. `folder` is where paths in the script are taken from. Returns 0,
// or 2 after writing "error: line N: why" to `errors` for a line it cannot run.
int run_script(std::istream& in, std::ostream& out, std::ostream& errors, const std::string& folder);

} // namespace sim
