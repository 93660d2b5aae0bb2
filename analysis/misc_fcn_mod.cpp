/*
 * Evaluates the airfoil coefficients of the blade sections from cubic splines and copies
 * operational states. The coefficient functions are thin fronts of one evaluator that picks the
 * spline and the order of derivative; they take the angle by reference and can change the caller's
 * variable. Of the two copy functions, one fills a state whose records exist already, while the
 * other builds a new state with its own records.
 */
#include "misc_fcn_mod.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "NUM_LIB/source/imsl_cs.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace misc_fcn_mod {

namespace {

enum class curve { lift, drag, moment };

// The section record of the blade body that carries the aerodynamic sections.
const aerosec_data_type& section(int isec) {
    const auto& sub = model_data::substructure(3);
    return sub.body_aero_data(sub.nbodies).aerosec_data(isec);
}

// Value (order 0) or slope (order 1 or more) of one coefficient spline of
// section isec; the angle is shifted by pi into [-pi, pi] and written back.
double coefficient(int isec, double& aoa, curve which, int order, const char* name) {
    const auto& sd = section(isec);
    // One cubic piece needs two breakpoints. The NaN carries through later sums, so a missing
    // table cannot pass for a coefficient of zero.
    if (sd.npoints < 2 || !sd.aoa_break.allocated()) {
        // A section the translation left without an airfoil table has no coefficient to give.
        logging::log_plain_line("Error: no airfoil coefficients at aerodynamic point no. " + ffmt::i(isec, 3));
        quenmarglobals::error_flag = true;
        return std::numeric_limits<double>::quiet_NaN();
    }
    if (std::abs(aoa) > constants::pi) aoa = aoa > 0.0 ? aoa - constants::pi : aoa + constants::pi;
    if (aoa < sd.aoa_min || aoa > sd.aoa_max)
        logging::log_plain_line("AOA = " + ffmt::f(aoa, 6, 3) + " is out of range in " + name +
                                " at aerodynamic point no. " + ffmt::i(isec, 3));
    const farray<double, 2>& cs = which == curve::lift ? sd.cl_cs : which == curve::drag ? sd.cd_cs : sd.cm_cs;
    // The pieces lie between neighbouring breakpoints: 5 breakpoints give 4 cubics. Lift, drag and
    // moment share the same breakpoints.
    const int nintv = sd.npoints - 1;
    if (order == 0) return imsl_cs::dcsval(aoa, nintv, sd.aoa_break.data(), cs.data());
    return imsl_cs::dcsder(order, aoa, nintv, sd.aoa_break.data(), cs.data());
}

}  // namespace

double cl(int isec, double& aoa) { return coefficient(isec, aoa, curve::lift, 0, "cl"); }
double cd(int isec, double& aoa) { return coefficient(isec, aoa, curve::drag, 0, "cd"); }
double cm(int isec, double& aoa) { return coefficient(isec, aoa, curve::moment, 0, "cm"); }
double clp(int isec, double& aoa) { return coefficient(isec, aoa, curve::lift, 1, "clp"); }
double clpp(int isec, double& aoa) { return coefficient(isec, aoa, curve::lift, 2, "clpp"); }
double cdp(int isec, double& aoa) { return coefficient(isec, aoa, curve::drag, 1, "cdp"); }
double cmp(int isec, double& aoa) { return coefficient(isec, aoa, curve::moment, 1, "cmp"); }

void copy_opstate_body_kine(const opstate_type& opstate_from, opstate_type& opstate_to, int isub) {
    const auto& sub = model_data::substructure(isub);
    for (int b = 1; b <= sub.nbodies; ++b) {
        // The loop bounds come from the model, not from the states, so both states must already
        // hold a record for every body and element of the substructure; nothing is allocated here.
        const int nelem = sub.body_data(b).nelem;
        for (int e = 1; e <= nelem; ++e) {
            const auto& ef = opstate_from.body_kine(b).element_kine(e);
            auto& et = opstate_to.body_kine(b).element_kine(e);
            et.rotation_rel = ef.rotation_rel;
            et.steady_dofs = ef.steady_dofs;
            et.defl_rotations = ef.defl_rotations;
        }
    }
}

opstate_type initial_opstate_copy(const opstate_type& opstate, int isub) {
    const auto& sub = model_data::substructure(isub);
    opstate_type out;
    out.lead_values = opstate.lead_values;
    // A default state has no body or element records, so they are allocated before being filled; a
    // negative count is treated as zero.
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
            // Unlike copy_opstate_body_kine, this copy takes the element frame and origin too, so
            // the new state is consistent with its deflections without a recomputation.
            et.rotation = ef.rotation;
            et.position = ef.position;
        }
    }
    return out;
}

}  // namespace misc_fcn_mod
