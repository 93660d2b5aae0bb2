#include "model/aeroload/aeroload_dynstall_ateflap.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "logging.h"

namespace aeroload_dynstall_ateflap {

void dynstall_ateflap_init(aero_section_type&, dsateflap_input_type&, const fixed_array<int, 2>&) {
    logging::log_info_c("aeroload_dynstall_ateflap::dynstall_ateflap_init is not available in this build.");
    quenmarglobals::error_flag = true;
}

void dynstall_ateflap_calc(aero_section_type&, bool, dsateflap_input_type&) {
    logging::log_info_c("aeroload_dynstall_ateflap::dynstall_ateflap_calc is not available in this build.");
    quenmarglobals::error_flag = true;
}

void dynstall_ateflap_setbeta(rotor_type&, int, int, dsateflap_input_type&, double) {
    logging::log_info_c("aeroload_dynstall_ateflap::dynstall_ateflap_setbeta is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace aeroload_dynstall_ateflap
