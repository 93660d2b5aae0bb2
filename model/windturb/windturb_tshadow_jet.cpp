/*
 * Reduces the wind around a tower on the global z axis by a plane jet profile. tshadow_jet_input
 * fills the shared table tsj_input, and tshadow_jet_calc then turns the point into a wind-aligned
 * frame, looks up radius and drag, and multiplies the resulting deficit into the caller's factors.
 * With fewer than two rows the factors stay as they were.
 */
#include "model/windturb/windturb_tshadow_jet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/modules/utils.h"
#include "model/windturb/windturb_tshadow_pot.h"
#include "model/windturb/windturb_typesnvars.h"

namespace windturb_tshadow_jet {

tsj_input_type tsj_input;

namespace {

const vec3 down_axis{0.0, 0.0, -1.0};
constexpr double jet_start = 2.921999931335449;  // tower diameters before the jet's origin
// Sets how narrow the jet is: at a sideways distance of xe / sigma the deficit is down to 0.42 of
// its centre value.
constexpr double sigma = 7.67;

}  // namespace

bool tshadow_jet_input(masterfile_type*& masterfile) {
    return windturb_tshadow_pot::read_tower_block(masterfile, tsj_input, "tower shadow", "jet model");
}

void gettower_radius_cd(double z, double& r, double& cd) {
    const int n = tsj_input.nsec;
    if (n < 2 || z < tsj_input.sec(n).z) {
        r = 1.0e-5;
        cd = 0.0;
        return;
    }
    // Heights fall from row to row, so this finds the first row not above z in value. With rows at
    // 0, -40 and -80, z = -50 stops at row 3 and rows 2 and 3 are used.
    int i = 1;
    while (tsj_input.sec(i).z > z && i < n) ++i;
    const int k = std::max(1, i - 1);
    const tsj_sec_type& a = tsj_input.sec(k);
    const tsj_sec_type& b = tsj_input.sec(k + 1);
    r = aeroload_tools::intpol_r8(z, a.z, b.z, a.radius, b.radius);
    cd = aeroload_tools::intpol_r8(z, a.z, b.z, a.cd, b.cd);
}

void tshadow_jet_calc(const vec3& pos_g, const vec3& wsp_g, vec3& fact) {
    if (tsj_input.nsec < 2) return;
    const double a = std::atan2(-wsp_g(1), wsp_g(2));
    const double v = std::sqrt(wsp_g(1) * wsp_g(1) + wsp_g(2) * wsp_g(2));
    const vec3 pos_l = utils::rotate(pos_g, down_axis, a);
    const double x = pos_l(1), y = pos_l(2), z = pos_l(3) - tsj_input.tower_offset;
    const double z_top = tsj_input.sec(tsj_input.nsec).z;
    double r = 0.0, cd = 0.0, w = 0.0;
    if (z_top > z) {
        gettower_radius_cd(z_top, r, cd);
        // Beyond the top the distance is measured from the top's centre, which rounds off the
        // shadow there.
        w = std::sqrt(x * x + (z - z_top) * (z - z_top));
    } else {
        gettower_radius_cd(z, r, cd);
        w = x;
    }
    double du = 0.0;
    if (r > std::sqrt(w * w + y * y)) {
        input_tools::log_text("*** WARNING *** Wind speed requested inside tubular tower ...");
        du = -v;
    } else {
        // The absolute value makes the deficit the same ahead of the tower and behind it.
        const double xe = 2.0 * jet_start * r + std::abs(y);
        // Outside the tower xe is at least the radius times 2 * 2.922: never zero for a positive radius.
        if (!(xe > 0.0)) return;
        const double rho = windturb_typesnvars::gwsd.density;
        const double pi = global_vars::global.pi;
        // The density cancels in uc, leaving a deficit proportional to v. With v = 10, r = 2, cd =
        // 1, y = 10 and w = 0, xe is 21.7, uc 11.1 and du -5.5.
        const double m = v * v * r * rho / pi * (16.0 / (3.0 * pi) + 0.125) * cd * cd;
        const double uc = std::sqrt(m * 3.0 / rho * sigma / xe);
        const double t = std::tanh(sigma * w / xe);
        du = -0.5 * uc * (1.0 - t * t);
    }
    const vec3 tshadow_l{0.0, du, 0.0};
    const vec3 tshadow_g = utils::rotate(tshadow_l, down_axis, -a);
    windturb_tshadow_pot::apply_shadow_factors(wsp_g, tshadow_g, fact);
}

void reset_state() {
    tsj_input = tsj_input_type{};
}

}  // namespace windturb_tshadow_jet
