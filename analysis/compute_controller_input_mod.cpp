#include "compute_controller_input_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace compute_controller_input_mod {

void compute_controller_regions() {
    logging::log_info_c("Controller operating regions are not available in this build.");
    quenmarglobals::error_flag = true;
}

void compute_controller_input() {
    quenmarglobals::not_available("Controller tuning");
}

}  // namespace compute_controller_input_mod
