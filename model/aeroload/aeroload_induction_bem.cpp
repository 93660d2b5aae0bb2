#include "model/aeroload/aeroload_induction_bem.h"

#include <string_view>

#include "COMMON_LIB/quenmarglobals.h"
#include "logging.h"

namespace aeroload_induction_bem {
namespace {

void not_available(std::string_view name) {
    logging::log_info_c(std::string(name) + " is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace

void get_induction_bem_init(rotor_type&, aeinp_type&) {
    not_available("aeroload_induction_bem::get_induction_bem_init");
}

void get_induction_bem_post_init(rotor_type&, aeinp_type&) {
    not_available("aeroload_induction_bem::get_induction_bem_post_init");
}

void get_induction_bem_update(rotor_type&, aeinp_type&, bool, const vec3&) {
    not_available("aeroload_induction_bem::get_induction_bem_update");
}

void get_induction_bem_quasi(rotor_type&, aeinp_type&, const vec3&) {
    not_available("aeroload_induction_bem::get_induction_bem_quasi");
}

}  // namespace aeroload_induction_bem
