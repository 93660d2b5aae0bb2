#include "model/modules/cpl_inout.h"

namespace cpl_inout {
bool is_fsi = false;
bool is_velnor = false;
}  // namespace cpl_inout
