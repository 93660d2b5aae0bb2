#include "model/windturb/windturb_tshadow_pot.h"

#include <string>

#include "logging.h"
#include "quenmarglobals.h"

namespace windturb_tshadow_pot {

namespace {

void not_available(const std::string& name) {
    quenmarglobals::not_available(name);
}

}  // namespace

void tshadow_pot_calc(const vec3& pos_g, const vec3& wsp_g, vec3& fact) {
    (void)pos_g;
    (void)wsp_g;
    (void)fact;
    not_available("tshadow_pot_calc");
}

}  // namespace windturb_tshadow_pot
