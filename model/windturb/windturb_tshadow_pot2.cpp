#include "model/windturb/windturb_tshadow_pot2.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "logging.h"
#include "string_utils.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/body_typesnvars.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "model/windturb/windturb_tshadow_pot.h"

namespace windturb_tshadow_pot2 {

namespace {

const vec3 end_turn_axis{0.0, -1.0, 0.0};

}  // namespace

void refresh_tower_frame(int body_nr, double& time_last, bool& first_refresh, vec3& qall_ref, mat33& amat_ref,
                         const mat33& t_c2, mat33& t_t2g, mat33& t_gt2) {
    const double t = global_vars::global.time;
    if (!(t > time_last)) return;
    time_last = t;
    if (body_nr < 1 || body_nr > static_cast<int>(body_typesnvars::bodies.size())) return;
    const body_type& body = body_typesnvars::bodies(body_nr);
    const vec3 q{body.qall(1), body.qall(2), body.qall(3)};
    mat33 a;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = body.amat(i, j);
    bool refresh = first_refresh;
    first_refresh = false;
    if (!refresh) {
        double dq = 0.0, da = 0.0;
        for (int i = 1; i <= 3; ++i) dq += std::abs(q(i) - qall_ref(i));
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) da += std::abs(a(i, j) - amat_ref(i, j));
        refresh = dq > 1.0e-6 || da > 1.0e-6;
    }
    if (!refresh) return;
    qall_ref = q;
    amat_ref = a;
    t_t2g = utils::matmul(a, t_c2);
    t_gt2 = utils::transpose(t_t2g);
}

void init_tower_frame(const std::string& tower_mbdy_link, mat33& t_c2, int& body_nr) {
    topologi_typesnvars::main_body_input_type& mbdy =
        topologi_mainbody_typesnvars::get_main_body_input_by_name(tower_mbdy_link);
    if (!mbdy.c2def_input)
        logging::log_error_c("Tower main body has no centre line, name: " + tower_mbdy_link);
    if (mbdy.nbody_nr_vec < 1)
        logging::log_error_c("Tower main body has no bodies, name: " + tower_mbdy_link);
    vec3 pos;
    topologi_c2def::get_body_posnorientation(*mbdy.c2def_input, 1.0, pos, t_c2);
    body_nr = mbdy.body_nr_vec(1);
}

bool tshadow_pot2_input(masterfile_type*& masterfile, std::shared_ptr<tsp2_input_type>& tsp_input) {
    tsp_input = std::make_shared<tsp2_input_type>();
    tsp2_input_type& in = *tsp_input;
    const windturb_tshadow_pot::tower_table_guard table_guard(in.sec, in.nsec);
    line_type line;
    command_words_type words;
    bool nsec_given = false, radius_given = false, link_given = false;
    bool cut_off = false;
    int rows = 0;
    double v[2];
    for (;;) {
        input_tools::next_line(masterfile, line, words);
        const std::string w1(stringutils::trim_trailing_blanks(input_tools::word(words, 1)));
        if (w1 == "nsec") {
            genout_tools::get_parameters(words, 2, 1, v, masterfile);
            in.nsec = input_tools::nint(v[0]);
            in.sec = farray<tsp_sec_type, 1>{};
            in.sec.allocate(std::min(std::max(in.nsec, 0), windturb_tshadow_pot::tower_rows_at_once));
            rows = 0;
            nsec_given = true;
        } else if (w1 == "radius") {
            genout_tools::get_parameters(words, 2, 2, v, masterfile);
            if (!nsec_given) {
                input_tools::log_text("*** ERROR ***  in tower shadow2 input - nsec not specifyed before radius");
                return false;
            }
            ++rows;
            if (rows > in.nsec) {
                // The table holds nsec rows: a row beyond it is refused.
                input_tools::log_at_line("*** ERROR *** Tower shadow radius beyond nsec rows in command line ",
                                         masterfile);
            } else {
                windturb_tshadow_pot::tower_table_row(in.sec, rows, in.nsec) = tsp_sec_type{v[0], v[1]};
                if (v[0] < 0.0) {
                    input_tools::log_text("*** ERROR ***  in tower shadow2 input - Z coordinate negative!");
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
                                                   "potential2 flow");
}

void inc_tp2v_all(farray<pot2_tower_type, 1>& tp2v_all, int& ntp2v) {
    tp2v_all.grow(ntp2v + 1);
    ++ntp2v;
}

void tshadow_pot2_init(pot2_tower_type& tower) {
    logging::log_info_c("Initialization of tower shadow pot 2 model");
    init_tower_frame(tower.tsp_input->tower_mbdy_link, tower.t_c2, tower.body_nr);
}

double gettower_radius(double z, const tsp2_input_type& tsp_input) {
    const int n = tsp_input.nsec;
    if (n < 2) return n == 1 && z == tsp_input.sec(1).z ? tsp_input.sec(1).radius : 0.0;
    if (z > tsp_input.sec(n).z || z < tsp_input.sec(1).z) return 0.0;
    int i = n;
    for (int j = 1; j <= n - 1; ++j)
        if (!(tsp_input.sec(j).z < z)) {
            i = j;
            break;
        }
    const int k = i == 1 ? 1 : i - 1;
    return aeroload_tools::intpol_r8(z, tsp_input.sec(k).z, tsp_input.sec(k + 1).z, tsp_input.sec(k).radius,
                                     tsp_input.sec(k + 1).radius);
}

void tshadow_pot2_calc(const vec3& pos_g, const vec3& wsp_g, pot2_tower_type& tower, vec3& fact) {
    refresh_tower_frame(tower.body_nr, tower.time_last, tower.first_refresh, tower.qall_ref, tower.amat_ref,
                        tower.t_c2, tower.t_t2g, tower.t_gt2);
    if (!tower.tsp_input || tower.tsp_input->nsec < 2) return;
    const tsp2_input_type& in = *tower.tsp_input;
    const vec3 wsp_t2 = utils::matmul(tower.t_gt2, wsp_g);
    const double theta = std::atan2(-wsp_t2(1), wsp_t2(2));
    const double u = std::sqrt(wsp_t2(1) * wsp_t2(1) + wsp_t2(2) * wsp_t2(2));
    const vec3 axis{tower.t_t2g(1, 3), tower.t_t2g(2, 3), tower.t_t2g(3, 3)};
    const mat33 t_t3g = utils::rotate_mat(tower.t_t2g, axis, theta);
    const vec3 rel{pos_g(1) - tower.qall_ref(1), pos_g(2) - tower.qall_ref(2), pos_g(3) - tower.qall_ref(3)};
    const vec3 pos_t3 = utils::matmul_t(t_t3g, rel);
    const double x = pos_t3(1), z = pos_t3(3);
    const double z_1 = in.sec(1).z, z_top = in.sec(in.nsec).z;
    double r = 0.0, phi = 0.0, xs = 0.0;
    if (z > z_top) {
        r = gettower_radius(z_top, in);
        phi = std::atan2(z - z_top, x);
        xs = std::sqrt(x * x + (z - z_top) * (z - z_top)) / r;
    } else if (z < z_1) {
        r = gettower_radius(z_1, in);
        phi = std::atan2(z - z_1, x);
        xs = std::sqrt(x * x + (z - z_1) * (z - z_1)) / r;
    } else {
        r = gettower_radius(z, in);
        xs = x / r;
    }
    // No cylinder where the table gives no positive radius.
    if (!(r > 0.0)) return;
    const double ys = pos_t3(2) / r;
    const double rho = std::sqrt(xs * xs + ys * ys);
    double dx = 0.0, dy = -1.0;
    if (rho < 1.0) {
        input_tools::log_text("*** WARNING *** Wind speed requested inside tubular tower ...");
    } else {
        const double rho4 = rho * rho * rho * rho;
        dx = -2.0 * xs * ys / rho4;
        dy = (xs * xs - ys * ys) / rho4;
    }
    vec3 tshadow_t3{u * dx, u * dy, 0.0};
    // Beyond an end the cross-wind part turns towards the query point.
    if (phi != 0.0) tshadow_t3 = utils::rotate(tshadow_t3, end_turn_axis, phi);
    const vec3 tshadow_g = utils::matmul(t_t3g, tshadow_t3);
    windturb_tshadow_pot::apply_shadow_factors(wsp_g, tshadow_g, fact);
}

}  // namespace windturb_tshadow_pot2
