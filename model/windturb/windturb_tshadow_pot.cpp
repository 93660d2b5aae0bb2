/*
 * Disturbs the wind by the potential flow round a tower on the global z axis, and holds the factor
 * rule and closing message that the jet models use too. tshadow_pot_input fills the shared table
 * tsp_input; tshadow_pot_calc turns the point into a wind-aligned frame, scales it by the local
 * radius, takes the unit-cylinder disturbance and turns it back. The factors are left alone while
 * the table has fewer than two rows.
 */
#include "model/windturb/windturb_tshadow_pot.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/aeroload/aeroload_tools.h"
#include "model/genout/input_tools.h"
#include "model/modules/utils.h"

namespace windturb_tshadow_pot {

tsp_input_type tsp_input;

namespace {

const vec3 down_axis{0.0, 0.0, -1.0};
const vec3 along_wind{0.0, 1.0, 0.0};

}  // namespace

void apply_shadow_factors(const vec3& wsp_g, const vec3& tshadow_g, vec3& fact) {
    // Factors multiply, so several shadows combine: wind 10, disturbance -2 and a factor of 0.9
    // give 0.72. A component near zero keeps its factor, as dividing by it would blow the factor
    // up.
    for (int i = 1; i <= 3; ++i)
        if (std::abs(wsp_g(i)) > 1.0e-6) fact(i) = (wsp_g(i) + tshadow_g(i)) * fact(i) / wsp_g(i);
}

bool close_tower_block(bool complete, std::string_view model) {
    if (complete)
        input_tools::log_text("Tower shadow (" + std::string(model) + ") commands read with succes");
    else
        input_tools::log_text("*** ERROR *** Not all needed Tower shadow (" + std::string(model) +
                              ") commands present - error");
    return complete;
}

bool tshadow_pot_input(masterfile_type*& masterfile) {
    return read_tower_block(masterfile, tsp_input, "tower shadow", "potential flow");
}

bool cylinder_disturbance(double x, double y, double& dx, double& dy) {
    const double rho = std::sqrt(x * x + y * y);
    // The quotients below would give no number.
    if (!std::isfinite(rho)) return false;
    dx = 0.0;
    dy = -1.0;
    if (rho < 1.0) {
        input_tools::log_text("*** WARNING *** Wind speed requested inside tubular tower ...");
    } else {
        // On the surface the stream stops at (0, 1), where dy = -1, and doubles at (1, 0), where
        // dy = 1; at (0, 2) dy is -0.25. A finite rho keeps the numerators finite, so an
        // overflowing rho4 just gives 0.
        const double rho4 = rho * rho * rho * rho;
        dx = -2.0 * x * y / rho4;
        dy = (x * x - y * y) / rho4;
    }
    return true;
}

double gettower_radius(double z) {
    const int n = tsp_input.nsec;
    if (n < 1) return 0.0;
    if (z < tsp_input.sec(n).z) return 0.0;
    // Heights fall from row to row; the first row at or below z in value closes the interval. With
    // rows at 0, -40 and -80, z = -50 falls through to row 3 and uses rows 2 and 3.
    int i = n;
    for (int j = 1; j <= n - 1; ++j)
        if (tsp_input.sec(j).z <= z) {
            i = j;
            break;
        }
    int k = i == 1 ? 1 : i - 1;
    // A table of one row has no interval to interpolate in.
    if (k + 1 > n) return tsp_input.sec(k).radius;
    return aeroload_tools::intpol_r8(z, tsp_input.sec(k).z, tsp_input.sec(k + 1).z, tsp_input.sec(k).radius,
                                     tsp_input.sec(k + 1).radius);
}

void tshadow_pot_calc(const vec3& pos_g, const vec3& wsp_g, vec3& fact) {
    if (tsp_input.nsec < 2) return;
    const double theta = std::atan2(-wsp_g(1), wsp_g(2));
    const double u = std::sqrt(wsp_g(1) * wsp_g(1) + wsp_g(2) * wsp_g(2));
    vec3 pos_l = utils::rotate(pos_g, down_axis, theta);
    pos_l(3) -= tsp_input.tower_offset;
    // Not place_tower_point: this table runs down from its top, which alone is rounded and which is inclusive.
    const double z_top = tsp_input.sec(tsp_input.nsec).z;
    double r = 0.0, alpha = 0.0, x = 0.0, y = 0.0;
    if (z_top >= pos_l(3)) {
        r = gettower_radius(z_top);
        // Past the top the flow is taken in the plane tilted by alpha about the wind axis. A point
        // 3 beyond the top and 4 sideways, with r = 2, has x = 2.5 and alpha = 36.9 degrees.
        alpha = std::atan2(z_top - pos_l(3), pos_l(1));
        x = std::sqrt(pos_l(1) * pos_l(1) + (pos_l(3) - z_top) * (pos_l(3) - z_top)) / r;
        y = pos_l(2) / r;
    } else {
        r = gettower_radius(pos_l(3));
        x = pos_l(1) / r;
        y = pos_l(2) / r;
    }
    // No cylinder where the table gives no positive radius.
    if (!(r > 0.0)) return;
    // A point so far from the tower that its distance overflows lies beyond
    // any shadow.
    double dx = 0.0, dy = 0.0;
    if (!cylinder_disturbance(x, y, dx, dy)) return;
    vec3 tshadow_l{u * dx, u * dy, 0.0};
    // The tilt is undone before the turn to the wind direction, the reverse of the order in which
    // the point was treated.
    if (alpha != 0.0) tshadow_l = utils::rotate(tshadow_l, along_wind, alpha);
    const vec3 tshadow_g = utils::rotate(tshadow_l, down_axis, -theta);
    apply_shadow_factors(wsp_g, tshadow_g, fact);
}

void reset_state() {
    tsp_input = tsp_input_type{};
}

}  // namespace windturb_tshadow_pot
