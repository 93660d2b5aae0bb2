#include "model/windturb/windturb_plyx.h"

#include <string>

#include "logging.h"
#include "quenmarglobals.h"

namespace windturb_plyx {

namespace {

void not_available(const std::string& name) {
    quenmarglobals::not_available(name);
}

}  // namespace

void get_turb_plyx(const vec3& posm, vec3& turb) {
    (void)posm;
    turb = vec3{0.0, 0.0, 0.0};
    not_available("get_turb_plyx");
}

void turb_plyx_init() {
    not_available("turb_plyx_init");
}

void close_turb_plyx() {
    not_available("close_turb_plyx");
}

}  // namespace windturb_plyx
