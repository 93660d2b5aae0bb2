#include "model/windturb/windturb_tshadow_pot2.h"

#include <string>

#include "logging.h"
#include "quenmarglobals.h"

namespace windturb_tshadow_pot2 {

namespace {

void not_available(const std::string& name) {
    quenmarglobals::not_available(name);
}

}  // namespace

void tshadow_pot2_calc(const vec3& pos_g, const vec3& wsp_g, pot2_tower_type& tower, vec3& fact) {
    (void)pos_g;
    (void)wsp_g;
    (void)tower;
    (void)fact;
    not_available("tshadow_pot2_calc");
}

void tshadow_pot2_init(pot2_tower_type& tower) {
    (void)tower;
    not_available("tshadow_pot2_init");
}

}  // namespace windturb_tshadow_pot2
