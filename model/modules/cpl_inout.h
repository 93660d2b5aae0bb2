// Coupling with an outside flow solver.
#pragma once

namespace cpl_inout {
// Flags of the coupling; nothing in the system sets them.
extern bool is_fsi;
extern bool is_velnor;
}  // namespace cpl_inout
