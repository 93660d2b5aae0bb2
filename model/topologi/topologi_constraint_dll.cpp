#include "model/topologi/topologi_constraint_dll.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace topologi_constraint_dll {

void constraint_dll_init(structur_type&, farray<constraint_dll_type, 1>&, int) {
    logging::log_info_c("constraint_dll_init is not available in this build.");
    quenmarglobals::error_flag = true;
}

void constraint_dll_update(double, int) {
    logging::log_info_c("constraint_dll_update is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace topologi_constraint_dll
