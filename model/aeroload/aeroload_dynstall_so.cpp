#include "model/aeroload/aeroload_dynstall_so.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "logging.h"

namespace aeroload_dynstall_so {

void dynstall_so_init(aero_section_type&, const dsso_input_type&) {
    logging::log_info_c("aeroload_dynstall_so::dynstall_so_init is not available in this build.");
    quenmarglobals::error_flag = true;
}

void dynstall_so_calc(aero_section_type&, bool, const dsso_input_type&) {
    logging::log_info_c("aeroload_dynstall_so::dynstall_so_calc is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace aeroload_dynstall_so
