#include "misc_fcn_mod.h"

#include <algorithm>
#include <limits>
#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "utils/io/logging.h"

namespace misc_fcn_mod {

namespace {
double unavailable(const char* what) {
    quenmarglobals::not_available(std::string("Airfoil coefficient function ") + what);
    return std::numeric_limits<double>::quiet_NaN();
}
}  // namespace

double cl(int, double) { return unavailable("cl"); }
double cd(int, double) { return unavailable("cd"); }
double cm(int, double) { return unavailable("cm"); }
double clp(int, double) { return unavailable("clp"); }
double cdp(int, double) { return unavailable("cdp"); }
double cmp(int, double) { return unavailable("cmp"); }

opstate_type initial_opstate_copy(const opstate_type& opstate, int isub) {
    const auto& sub = model_data::substructure(isub);
    opstate_type out;
    out.lead_values = opstate.lead_values;
    out.body_kine.allocate(std::max(0, sub.nbodies));
    for (int b = 1; b <= sub.nbodies; ++b) {
        const auto& from = opstate.body_kine(b);
        auto& to = out.body_kine(b);
        to.rotation = from.rotation;
        to.rotation_sub = from.rotation_sub;
        to.position_sub = from.position_sub;
        const int nelem = sub.body_data(b).nelem;
        to.element_kine.allocate(std::max(0, nelem));
        for (int e = 1; e <= nelem; ++e) {
            const auto& ef = from.element_kine(e);
            auto& et = to.element_kine(e);
            et.rotation_rel = ef.rotation_rel;
            et.steady_dofs = ef.steady_dofs;
            et.defl_rotations = ef.defl_rotations;
            et.rotation = ef.rotation;
            et.position = ef.position;
        }
    }
    return out;
}

}  // namespace misc_fcn_mod
