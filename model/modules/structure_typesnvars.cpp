#include "model/modules/structure_typesnvars.h"

namespace structure_typesnvars {
structur_type* gpstrc = nullptr;
}  // namespace structure_typesnvars
