#include "model_ateflap_inp_mod.h"

#include "COMMON_LIB/quenmarglobals.h"

namespace model_ateflap_inp_mod {

std::shared_ptr<flapinp_all_type> aero_flapinp_all;

void init_atef_inp(const dsateflap_input_type*, flapinp_all_type&) {
    quenmarglobals::not_available("model_ateflap_inp_mod::init_atef_inp");
}

}  // namespace model_ateflap_inp_mod
