/*
 * Changes the wind near a tower that moves with a structural body, using the potential flow round
 * a cylinder of the tower's local radius. A tower is read from the input, added to the list and
 * tied to a body; after that each query follows the body, sees the point in a frame turned into
 * the wind, looks up the radius and turns the disturbance back to global axes. The tower record
 * carries the frame from one query to the next, so initialisation has to come before the first
 * query.
 */
#include "model/windturb/windturb_tshadow_pot2.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "logging.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/modules/body_typesnvars.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "model/windturb/windturb_tshadow_pot.h"

namespace windturb_tshadow_pot2 {

namespace {

// With a right-handed rotation about -y, a positive phi turns +x towards +z, which is the sense of
// the atan2 in place_tower_point.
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
    // The comparison is with the pose of the last accepted refresh, not of the last time step, so
    // slow drift adds up: at 4e-7 m per step the third step reaches 1.2e-6 and renews the frame.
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
    // Centre line to body comes first, then body to global; the product is a pure rotation, so its
    // transpose serves as the inverse.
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
    return windturb_tshadow_pot::read_tower_block(masterfile, *tsp_input, "tower shadow2", "potential2 flow");
}

void inc_tp2v_all(farray<pot2_tower_type, 1>& tp2v_all, int& ntp2v) {
    tp2v_all.grow(ntp2v + 1);
    ++ntp2v;
}

void tshadow_pot2_init(pot2_tower_type& tower) {
    logging::log_info_c("Initialization of tower shadow pot 2 model");
    init_tower_frame(tower.tsp_input->tower_mbdy_link, tower.t_c2, tower.body_nr);
}

// Takes the first row not below z and interpolates from the row before it: with rows at 0, 10 and
// 20 m, z = 12 stops at row 3 and uses rows 2 and 3. At the lowest height the first two rows
// serve. A one-row table has a radius at exactly its own height.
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

void place_tower_point(const vec3& pos_g, const vec3& wsp_g, const mat33& t_t2g, const mat33& t_gt2,
                       const vec3& qall_ref, double z_1, double z_top, tower_point_type& p) {
    p.wsp_t2 = utils::matmul(t_gt2, wsp_g);
    // The angle that turns +y onto the cross-axis wind: for wind along +x it is atan2(-1, 0),
    // which is -90 degrees.
    const double theta = std::atan2(-p.wsp_t2(1), p.wsp_t2(2));
    const vec3 axis{t_t2g(1, 3), t_t2g(2, 3), t_t2g(3, 3)};
    p.t_t3g = utils::rotate_mat(t_t2g, axis, theta);
    const vec3 rel{pos_g(1) - qall_ref(1), pos_g(2) - qall_ref(2), pos_g(3) - qall_ref(3)};
    p.pos_t3 = utils::matmul_t(p.t_t3g, rel);
    const double x = p.pos_t3(1), z = p.pos_t3(3);
    p.beyond_end = z > z_top || z < z_1;
    if (!p.beyond_end) {
        p.z_table = z;
        p.phi = 0.0;
        p.end_distance = 0.0;
        return;
    }
    // With x = 3 and a point 4 above the top row, phi is 53.1 degrees and the distance 5, so the
    // cylinder flow is evaluated at x = 5.
    const double z_end = z > z_top ? z_top : z_1;
    p.z_table = z_end;
    p.phi = std::atan2(z - z_end, x);
    p.end_distance = std::sqrt(x * x + (z - z_end) * (z - z_end));
}

// The factors are changed in the last step alone; on each early return fact stays as the caller
// passed it.
void tshadow_pot2_calc(const vec3& pos_g, const vec3& wsp_g, pot2_tower_type& tower, vec3& fact) {
    refresh_tower_frame(tower.body_nr, tower.time_last, tower.first_refresh, tower.qall_ref, tower.amat_ref,
                        tower.t_c2, tower.t_t2g, tower.t_gt2);
    if (!tower.tsp_input || tower.tsp_input->nsec < 2) return;
    const tsp2_input_type& in = *tower.tsp_input;
    tower_point_type p;
    place_tower_point(pos_g, wsp_g, tower.t_t2g, tower.t_gt2, tower.qall_ref, in.sec(1).z, in.sec(in.nsec).z, p);
    const double u = std::sqrt(p.wsp_t2(1) * p.wsp_t2(1) + p.wsp_t2(2) * p.wsp_t2(2));
    const double r = gettower_radius(p.z_table, in);
    // No cylinder where the table gives no positive radius.
    if (!(r > 0.0)) return;
    const double xs = (p.beyond_end ? p.end_distance : p.pos_t3(1)) / r;
    const double ys = p.pos_t3(2) / r;
    double dx = 0.0, dy = 0.0;
    if (!windturb_tshadow_pot::cylinder_disturbance(xs, ys, dx, dy)) return;
    vec3 tshadow_t3{u * dx, u * dy, 0.0};
    // Beyond an end the cross-wind part turns towards the query point.
    if (p.phi != 0.0) tshadow_t3 = utils::rotate(tshadow_t3, end_turn_axis, p.phi);
    const vec3 tshadow_g = utils::matmul(p.t_t3g, tshadow_t3);
    windturb_tshadow_pot::apply_shadow_factors(wsp_g, tshadow_g, fact);
}

}  // namespace windturb_tshadow_pot2
