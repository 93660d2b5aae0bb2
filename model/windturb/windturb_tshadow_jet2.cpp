/*
 * Computes the jet wake of towers that move with a main body. Each tower has its own record,
 * holding its table and its frames, so several towers can act on the same wind by multiplying into
 * the same factors. The table is read first, tshadow_jet2_init then ties the tower to its body,
 * and tshadow_jet2_calc refreshes the frame, places the point relative to the tower axis and
 * applies the deficit.
 */
#include "model/windturb/windturb_tshadow_jet2.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "logging.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/windturb/windturb_tshadow_pot.h"
#include "model/windturb/windturb_tshadow_pot2.h"

namespace windturb_tshadow_jet2 {

namespace {

const vec3 end_turn_axis{0.0, 1.0, 0.0};
constexpr double jet_start = 5.840000152587891;  // tower radii before the jet's origin
constexpr double sigma = 7.67;

}  // namespace

bool tshadow_jet2_input(masterfile_type*& masterfile, std::shared_ptr<tsj2_input_type>& tsj_input) {
    // A new record is made for each sub-block, so a tower still holding an earlier table keeps it
    // unchanged.
    tsj_input = std::make_shared<tsj2_input_type>();
    return windturb_tshadow_pot::read_tower_block(masterfile, *tsj_input, "tower shadow jet2", "jet2 flow");
}

void inc_tj2v_all(farray<jet2_tower_type, 1>& tj2v_all, int& ntj2v) {
    tj2v_all.grow(ntj2v + 1);
    // The count rises after the array has grown, so it does not run ahead of the records held.
    ++ntj2v;
}

void tshadow_jet2_init(jet2_tower_type& tower) {
    logging::log_info_c("Initialization of tower shadow jet 2 model");
    // The table must already be attached, since the name of the main body is taken from it without
    // a test.
    windturb_tshadow_pot2::init_tower_frame(tower.tsj_input->tower_mbdy_link, tower.t_c2, tower.body_nr);
}

void gettower_radius_cd(double z, const tsj2_input_type& tsj_input, double& r, double& cd) {
    const int n = tsj_input.nsec;
    if (n < 1) {
        r = 0.0;
        cd = 0.0;
        return;
    }
    // Heights rise from row to row here. Testing for the single row first ensures that the
    // interpolation below has two rows.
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
    // Finds the first row at or above z. With rows at 0, 40 and 80, z = 50 stops at row 3 and uses
    // rows 2 and 3; z = 0 stops at row 1 and uses rows 1 and 2.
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
    tower_point_type p;
    windturb_tshadow_pot2::place_tower_point(pos_g, wsp_g, tower.t_t2g, tower.t_gt2, tower.qall_ref, in.sec(1).z,
                                             in.sec(in.nsec).z, p);
    const vec3 wsp_t3 = utils::matmul_t(p.t_t3g, wsp_g);
    const double y = p.pos_t3(2);
    const double phi = p.phi;
    double r = 0.0, cd = 0.0;
    gettower_radius_cd(p.z_table, in, r, cd);
    // The sign does not matter, as d enters only squared or through the square of tanh.
    const double d = p.beyond_end ? p.end_distance : -p.pos_t3(1);
    // No jet where the table gives no positive radius.
    if (!(r > 0.0)) return;
    const double w = d / r;
    const double xe = std::abs(y) / r + jet_start;
    // The turn is about the y axis, so it leaves the y component of the wind alone. For the same
    // reason the disturbance below, which lies along y, needs no turning back by phi.
    const vec3 wsp_l = utils::rotate(wsp_t3, end_turn_axis, phi);
    const double v = std::sqrt(wsp_l(1) * wsp_l(1) + wsp_l(2) * wsp_l(2));
    // Unlike the jet on the global axis: downstream only, in tower radii, scaled by the wind, no density.
    double f = 0.0;
    if (r > std::sqrt(d * d + y * y)) {
        input_tools::log_text("*** WARNING *** Wind speed requested inside tubular tower ...");
        // Minus the whole speed v along y.
        f = -1.0;
    } else if (y < 0.0) {
        f = 0.0;
    } else {
        const double pi = global_vars::global.pi;
        const double t = std::tanh(sigma * w / xe);
        // 0.866 is half the square root of 3. With cd = 1, w = 0 and y at 5 radii, xe is 10.84 and
        // f is -0.555, so just over half of v is lost.
        f = -0.8660254037844386 * std::sqrt((1.0 / pi) * (16.0 / (3.0 * pi) + 0.125) * cd * cd * sigma / xe) *
            (1.0 - t * t);
    }
    const vec3 tshadow_t3{0.0, f * v, 0.0};
    const vec3 tshadow_g = utils::matmul(p.t_t3g, tshadow_t3);
    windturb_tshadow_pot::apply_shadow_factors(wsp_g, tshadow_g, fact);
}

}  // namespace windturb_tshadow_jet2
