#include "model/windturb/windturb_mann.h"

#include <string>

#include "logging.h"
#include "quenmarglobals.h"

namespace windturb_mann {

namespace {

void not_available(const std::string& name) {
    quenmarglobals::not_available(name);
}

}  // namespace

void get_turb_mann(const vec3& posm, const mann_input_type& mann_input, mann_runtime_type& mann_state, vec3& turb) {
    (void)posm;
    (void)mann_input;
    (void)mann_state;
    turb = vec3{0.0, 0.0, 0.0};
    not_available("get_turb_mann");
}

void turb_mann_init(mann_input_type& mann_input, mann_runtime_type& mann_state, double tint, const global_vars::global_type& global, double scale_time_start) {
    (void)mann_input;
    (void)mann_state;
    (void)tint;
    (void)global;
    (void)scale_time_start;
    not_available("turb_mann_init");
}

void close_turb_mann(mann_input_type& mann_input) {
    (void)mann_input;
    not_available("close_turb_mann");
}

}  // namespace windturb_mann
