#include "model/modules/force_class.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace force_class {

void force_class_initialise(force_class_type&) {
    logging::log_info_c("force_class::force_class_initialise is not available in this build.");
    quenmarglobals::error_flag = true;
}

void force_class_update_all(double) {
    if (force_data::nforce_classs < 1) return;
    logging::log_info_c("force_class::force_class_update_all is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace force_class
