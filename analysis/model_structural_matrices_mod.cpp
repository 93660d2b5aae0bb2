#include "model_structural_matrices_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace model_structural_matrices_mod {

void setup_structural_matrices_3b(int& k) {
    logging::log_info_ci("Structural matrices are not available in this build; operational point", k);
    quenmarglobals::error_flag = true;
}

}  // namespace model_structural_matrices_mod
