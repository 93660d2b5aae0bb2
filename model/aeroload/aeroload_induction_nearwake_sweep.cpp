#include "model/aeroload/aeroload_induction_nearwake_sweep.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "logging.h"

namespace aeroload_induction_nearwake_sweep {

void get_induction_nearwake_sweep_init(rotor_type&) {
    logging::log_info_c(
        "aeroload_induction_nearwake_sweep::get_induction_nearwake_sweep_init is not available in this build.");
    quenmarglobals::error_flag = true;
}

void get_induction_nearwake_sweep_update(rotor_type&, aeinp_type&, bool) {
    logging::log_info_c(
        "aeroload_induction_nearwake_sweep::get_induction_nearwake_sweep_update is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace aeroload_induction_nearwake_sweep
