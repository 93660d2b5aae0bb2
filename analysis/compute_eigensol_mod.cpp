#include "compute_eigensol_mod.h"

namespace compute_eigensol_mod {

std::string type_eigensol;
int ndofs_modal = 0;
int nphis_modal = 0;

}  // namespace compute_eigensol_mod
