#include "save_system_matrices_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace save_system_matrices_mod {

std::string matrix_filename;

void save_openloop_matrices() {
    logging::log_info_c("Open-loop system matrices are not available in this build.");
    quenmarglobals::error_flag = true;
}

void save_closedloop_matrices() {
    logging::log_info_c("Closed-loop system matrices are not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace save_system_matrices_mod
