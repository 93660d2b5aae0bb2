#include "model/modules/modalsys.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace modalsys {

void modalsys_do_structure(std::string_view, bool, int) {
    logging::log_info_c("modalsys::modalsys_do_structure is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace modalsys
