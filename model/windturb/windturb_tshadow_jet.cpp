#include "model/windturb/windturb_tshadow_jet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "string_utils.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "model/windturb/windturb_tshadow_pot.h"
#include "model/windturb/windturb_typesnvars.h"

namespace windturb_tshadow_jet {

tsj_input_type tsj_input;

namespace {

const vec3 down_axis{0.0, 0.0, -1.0};
constexpr double jet_start = 2.921999931335449;  // tower diameters before the jet's origin
constexpr double sigma = 7.67;

}  // namespace

bool tshadow_jet_input(masterfile_type*& masterfile) {
    line_type line;
    command_words_type words;
    bool nsec_given = false, radius_given = false;
    const windturb_tshadow_pot::tower_table_guard table_guard(tsj_input.sec, tsj_input.nsec);
    int rows = 0;
    double v[3];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string w1(stringutils::trim_trailing_blanks(input_tools::word(words, 1)));
        if (w1 == "nsec") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            tsj_input.nsec = input_tools::nint(v[0]);
            tsj_input.sec = farray<tsj_sec_type, 1>{};
            tsj_input.sec.allocate(std::min(std::max(tsj_input.nsec, 0), windturb_tshadow_pot::tower_rows_at_once));
            nsec_given = true;
        } else if (w1 == "tower_offset") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            tsj_input.tower_offset = v[0];
        } else if (w1 == "radius") {
            genout_tools::get_parameters(words, 2, 3, v, masterfile);
            if (!nsec_given) {
                input_tools::log_text("*** ERROR ***  in tower shadow input - nsec not specifyed before radius");
                return false;
            }
            ++rows;
            if (rows > tsj_input.nsec)
                input_tools::log_at_line("*** ERROR *** Tower shadow radius beyond nsec rows in command line ",
                                         masterfile);
            else
                windturb_tshadow_pot::tower_table_row(tsj_input.sec, rows, tsj_input.nsec) = tsj_sec_type{v[0], v[1], v[2]};
            radius_given = true;
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            break;
        } else {
            input_tools::log_error_in_command_line(masterfile);
            // The model file ended inside the sub-block.
            if (w1 == "exit") return windturb_tshadow_pot::close_tower_block(false, "jet model");
        }
    }
    return windturb_tshadow_pot::close_tower_block(nsec_given && radius_given && rows == tsj_input.nsec &&
                                                       windturb_tshadow_pot::tower_table_usable(tsj_input.sec,
                                                                                                tsj_input.nsec),
                                                   "jet model");
}

void gettower_radius_cd(double z, double& r, double& cd) {
    const int n = tsj_input.nsec;
    if (n < 2 || z < tsj_input.sec(n).z) {
        r = 1.0e-5;
        cd = 0.0;
        return;
    }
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
        const double xe = 2.0 * jet_start * r + std::abs(y);
        // Outside the tower xe is at least the radius times 2 * 2.922: never zero for a positive radius.
        if (!(xe > 0.0)) return;
        const double rho = windturb_typesnvars::gwsd.density;
        const double pi = global_vars::global.pi;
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
