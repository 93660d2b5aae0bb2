// Helpers shared by the writers of filehandling_mod: opening result files,
// reporting missing results, and reading the blade of the analysis model
// without running past what the model holds.
#pragma once

#include <string>
#include <string_view>

#include "utils/utils/farray.h"

namespace filehandling_mod::detail {

// Opens a result file for writing on a free unit (an existing file is
// replaced). A file that cannot be opened ends the run with exit status 1.
int open_write(const std::string& name);
// The same for an unformatted file (records framed by their lengths).
int open_write_unformatted(const std::string& name);

// Logs the plain line "Error in saving <what>: <reason>" and sets
// quenmarglobals::error_flag.
void report_missing(std::string_view what, std::string_view reason);

// Writes a line to a unit; a write that fails ends the run.
void put_line(int unit, const std::string& line);

// The array is allocated with at least these upper bounds in its first
// dimensions (lower bounds 1 for the counted dimensions).
template <class A>
bool covers(const A& a, int n1) {
    return a.allocated() && (n1 <= 0 || (a.lbound(1) <= 1 && a.ubound(1) >= n1));
}
template <class A>
bool covers(const A& a, int n1, int n2) {
    if (!a.allocated()) return false;
    if (n1 > 0 && (a.lbound(1) > 1 || a.ubound(1) < n1)) return false;
    if (n2 > 0 && (a.lbound(2) > 1 || a.ubound(2) < n2)) return false;
    return true;
}
template <class A>
bool covers(const A& a, int n1, int n2, int n3) {
    if (!covers(a, n1, n2)) return false;
    if (n1 > 0 && n2 > 0 && n3 > 0 && (a.lbound(3) > 1 || a.ubound(3) < n3)) return false;
    return true;
}

// The blade body of the analysis model, the last body of substructure 3:
// its number nb and its counts of aerodynamic sections n and elements ne
// (0 when negative). False when the model holds no such body, or fewer
// section or element records than its counts.
bool blade_body(int& nb, int& n, int& ne);
// The operational states first..last of substructure 3 exist and hold the
// kinematics of the blade body with ne elements and the states of its n
// sections (true when last < first).
bool blade_states(int first, int last, int nb, int ne, int n);

// The stem of `name` for the per-point and per-section files; false (and
// an error logged, the flag set) when it is longer than `max_len`.
bool stem_within(const std::string& name, std::size_t max_len, std::string_view what, std::string& stem);

// The builders of the linear motion matrices that the mode-shape writers run
// for each point (a body, a whole substructure). Replaceable, so that the
// writers can be run on motion matrices filled by hand.
using body_motion_fn = void (*)(int isub, int iop, int ibody);
using substructure_motion_fn = void (*)(int isub, int iop);
extern body_motion_fn body_motion;
extern substructure_motion_fn substructure_motion;

}  // namespace filehandling_mod::detail
