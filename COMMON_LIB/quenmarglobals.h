// Run status of the process, shared by the program and the libraries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quenmarglobals {

// Failure of the last computation or file read: the caller clears it before
// the call and tests it afterwards; the callee sets it on failure.
extern bool error_flag;
// True while a computation of the analysis library runs; the loops over
// operational points go on only while it is true.
extern bool runcomputation;
// A steady state has been computed in this run.
extern bool steadystate_computed;
// The results of the last eigenvalue, pole-plot or transfer-function
// computation are complete.
extern bool can_draw;
// Progress counter of the frequency-response and pole-plot computations.
extern std::int16_t iprog;
// Version text composed by the driver (empty until then).
extern std::string textversion;

// A routine of this system that the build does not hold yet: logs
// "<name> is not available in this build." and sets the error flag, so that
// its caller reports the failure instead of going on with no result.
void not_available(std::string_view name);

}  // namespace quenmarglobals
