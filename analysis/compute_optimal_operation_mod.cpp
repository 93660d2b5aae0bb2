#include "compute_optimal_operation_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace compute_optimal_operation_mod {

void compute_optimal_operation() {
    logging::log_info_c("Optimal operation computation is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace compute_optimal_operation_mod
