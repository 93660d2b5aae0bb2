#include "compute_steadystate_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace compute_steadystate_mod {

void compute_steadystate() {
    logging::log_info_c("Steady-state computation is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace compute_steadystate_mod
