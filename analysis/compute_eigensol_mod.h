// Kind of the next eigen-solution.
#pragma once

#include <string>

namespace compute_eigensol_mod {

// "STRUCTURAL" or "AEROELASTIC" (16 characters in the files of the system).
extern std::string type_eigensol;
// Degrees of freedom and reduced coordinates of the modal problem.
extern int ndofs_modal;
extern int nphis_modal;

}  // namespace compute_eigensol_mod
