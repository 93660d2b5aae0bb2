// Text files of the open-loop and closed-loop system matrices per
// operational point.
#pragma once

#include <string>

namespace save_system_matrices_mod {

// Name from which the matrix files are named (256 characters).
extern std::string matrix_filename;

void save_openloop_matrices();
void save_closedloop_matrices();

}  // namespace save_system_matrices_mod
