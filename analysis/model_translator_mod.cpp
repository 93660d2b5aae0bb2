#include "model_translator_mod.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace model_translator_mod {

void tarvik2_model_translation() {
    logging::log_info_c("Model translation into the analysis model is not available in this build.");
    quenmarglobals::error_flag = true;
}

void deallocate_matrices() {
    logging::log_info_c("Release of the analysis matrices is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace model_translator_mod
