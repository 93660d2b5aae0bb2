#include "model_total_system_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "analysis/model_reduction_mod.h"
#include "utils/io/logging.h"

namespace model_total_system_mod {

void setup_total_system_dims(int, int, int) {
    logging::log_info_c("Dimensions of the total system are not available in this build.");
    quenmarglobals::error_flag = true;
}

void setup_total_system_matrices_3b(int, int, int, int, int, bool, bool) {
    logging::log_info_c("Matrices of the total system are not available in this build.");
    quenmarglobals::error_flag = true;
    model_reduction_mod::model_red_error = true;
}

}  // namespace model_total_system_mod
