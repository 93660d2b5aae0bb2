#include "compute_eigensol_mod.h"

namespace compute_eigensol_mod {

std::string type_eigensol;

}  // namespace compute_eigensol_mod
