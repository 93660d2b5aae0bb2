#include "model/windturb/windturb_tshadow_jet2.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "logging.h"
#include "string_utils.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/windturb/windturb_tshadow_pot.h"
#include "model/windturb/windturb_tshadow_pot2.h"

namespace windturb_tshadow_jet2 {

namespace {

const vec3 end_turn_axis{0.0, 1.0, 0.0};
constexpr double jet_start = 5.840000152587891;  // tower radii before the jet's origin
constexpr double sigma = 7.67;

}  // namespace

bool tshadow_jet2_input(masterfile_type*& masterfile, std::shared_ptr<tsj2_input_type>& tsj_input) {
    tsj_input = std::make_shared<tsj2_input_type>();
    tsj2_input_type& in = *tsj_input;
    line_type line;
    command_words_type words;
    bool nsec_given = false, radius_given = false, link_given = false;
    const windturb_tshadow_pot::tower_table_guard table_guard(in.sec, in.nsec);
    bool cut_off = false;
    int rows = 0;
    double v[3];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string w1(stringutils::trim_trailing_blanks(input_tools::word(words, 1)));
        if (w1 == "nsec") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            in.nsec = input_tools::nint(v[0]);
            in.sec = farray<tsj2_sec_type, 1>{};
            in.sec.allocate(std::min(std::max(in.nsec, 0), windturb_tshadow_pot::tower_rows_at_once));
            rows = 0;
            nsec_given = true;
        } else if (w1 == "radius") {
            genout_tools::get_parameters(words, 2, 3, v, masterfile);
            if (!nsec_given) {
                input_tools::log_text("*** ERROR ***  in tower shadow jet2 input - nsec not specifyed before radius");
                return false;
            }
            ++rows;
            if (rows > in.nsec) {
                // The table holds nsec rows: a row beyond it is refused.
                input_tools::log_at_line("*** ERROR *** Tower shadow radius beyond nsec rows in command line ",
                                         masterfile);
            } else {
                windturb_tshadow_pot::tower_table_row(in.sec, rows, in.nsec) = tsj2_sec_type{v[0], v[1], v[2]};
                if (v[0] < 0.0) {
                    input_tools::log_text("*** ERROR ***  in tower shadow jet2 input - Z coordinate negative!");
                    return false;
                }
            }
            radius_given = true;
        } else if (w1 == "tower_mbdy_link") {
            in.tower_mbdy_link = std::string(stringutils::trim_trailing_blanks(input_tools::word(words, 2)));
            link_given = true;
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            break;
        } else {
            input_tools::log_error_in_command_line(masterfile);
            // The model file ended inside the sub-block: no end line can come.
            if (w1 == "exit") {
                cut_off = true;
                break;
            }
        }
    }
    return windturb_tshadow_pot::close_tower_block(!cut_off && nsec_given && radius_given && link_given &&
                                                       rows == in.nsec &&
                                                       windturb_tshadow_pot::tower_table_usable(in.sec, in.nsec),
                                                   "jet2 flow");
}

void inc_tj2v_all(farray<jet2_tower_type, 1>& tj2v_all, int& ntj2v) {
    tj2v_all.grow(ntj2v + 1);
    ++ntj2v;
}

void tshadow_jet2_init(jet2_tower_type& tower) {
    logging::log_info_c("Initialization of tower shadow jet 2 model");
    windturb_tshadow_pot2::init_tower_frame(tower.tsj_input->tower_mbdy_link, tower.t_c2, tower.body_nr);
}

void gettower_radius_cd(double z, const tsj2_input_type& tsj_input, double& r, double& cd) {
    const int n = tsj_input.nsec;
    if (n < 1) {
        r = 0.0;
        cd = 0.0;
        return;
    }
    if (z > tsj_input.sec(n).z || n == 1) {
        r = tsj_input.sec(n).radius;
        cd = tsj_input.sec(n).cd;
        return;
    }
    if (z < tsj_input.sec(1).z) {
        r = tsj_input.sec(1).radius;
        cd = tsj_input.sec(1).cd;
        return;
    }
    int i = n;
    for (int j = 1; j <= n - 1; ++j)
        if (!(tsj_input.sec(j).z < z)) {
            i = j;
            break;
        }
    const int k = std::max(1, i - 1);
    const tsj2_sec_type& a = tsj_input.sec(k);
    const tsj2_sec_type& b = tsj_input.sec(k + 1);
    r = aeroload_tools::intpol_r8(z, a.z, b.z, a.radius, b.radius);
    cd = aeroload_tools::intpol_r8(z, a.z, b.z, a.cd, b.cd);
}

void tshadow_jet2_calc(const vec3& pos_g, const vec3& wsp_g, jet2_tower_type& tower, vec3& fact) {
    windturb_tshadow_pot2::refresh_tower_frame(tower.body_nr, tower.time_last, tower.first_refresh, tower.qall_ref,
                                               tower.amat_ref, tower.t_c2, tower.t_t2g, tower.t_gt2);
    if (!tower.tsj_input || tower.tsj_input->nsec < 2) return;
    const tsj2_input_type& in = *tower.tsj_input;
    const vec3 wsp_t2 = utils::matmul(tower.t_gt2, wsp_g);
    const double alpha = std::atan2(-wsp_t2(1), wsp_t2(2));
    const vec3 axis{tower.t_t2g(1, 3), tower.t_t2g(2, 3), tower.t_t2g(3, 3)};
    const mat33 t_t3g = utils::rotate_mat(tower.t_t2g, axis, alpha);
    const vec3 wsp_t3 = utils::matmul_t(t_t3g, wsp_g);
    const vec3 rel{pos_g(1) - tower.qall_ref(1), pos_g(2) - tower.qall_ref(2), pos_g(3) - tower.qall_ref(3)};
    const vec3 pos_t3 = utils::matmul_t(t_t3g, rel);
    const double x = pos_t3(1), y = pos_t3(2), z = pos_t3(3);
    const double z_1 = in.sec(1).z, z_top = in.sec(in.nsec).z;
    double r = 0.0, cd = 0.0, phi = 0.0, d = 0.0;
    if (z > z_top) {
        gettower_radius_cd(z_top, in, r, cd);
        phi = std::atan2(z - z_top, x);
        d = std::sqrt(x * x + (z - z_top) * (z - z_top));
    } else if (z < z_1) {
        gettower_radius_cd(z_1, in, r, cd);
        phi = std::atan2(z - z_1, x);
        d = std::sqrt(x * x + (z - z_1) * (z - z_1));
    } else {
        gettower_radius_cd(z, in, r, cd);
        d = -x;
    }
    // No jet where the table gives no positive radius.
    if (!(r > 0.0)) return;
    const double w = d / r;
    const double xe = std::abs(y) / r + jet_start;
    const vec3 wsp_l = utils::rotate(wsp_t3, end_turn_axis, phi);
    const double v = std::sqrt(wsp_l(1) * wsp_l(1) + wsp_l(2) * wsp_l(2));
    double f = 0.0;
    if (r > std::sqrt(d * d + y * y)) {
        input_tools::log_text("*** WARNING *** Wind speed requested inside tubular tower ...");
        f = -1.0;
    } else if (y < 0.0) {
        f = 0.0;
    } else {
        const double pi = global_vars::global.pi;
        const double t = std::tanh(sigma * w / xe);
        f = -0.8660254037844386 * std::sqrt((1.0 / pi) * (16.0 / (3.0 * pi) + 0.125) * cd * cd * sigma / xe) *
            (1.0 - t * t);
    }
    const vec3 tshadow_t3{0.0, f * v, 0.0};
    const vec3 tshadow_g = utils::matmul(t_t3g, tshadow_t3);
    windturb_tshadow_pot::apply_shadow_factors(wsp_g, tshadow_g, fact);
}

}  // namespace windturb_tshadow_jet2
