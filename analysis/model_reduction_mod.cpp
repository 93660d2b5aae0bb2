#include "model_reduction_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace model_reduction_mod {

bool model_red_error = false;

void setup_phi_indices() {
    logging::log_info_c("Set-up of the reduced coordinates is not available in this build.");
    model_red_error = true;
    quenmarglobals::error_flag = true;
}

}  // namespace model_reduction_mod
