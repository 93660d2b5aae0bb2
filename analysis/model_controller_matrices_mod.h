// State-space matrices of the controller at an operational point.
#pragma once

namespace model_controller_matrices_mod {

// Releases the controller matrices Ac, Bc, Cc and Dc, each only when allocated.
void deallocate_controller_matrices();

}  // namespace model_controller_matrices_mod
