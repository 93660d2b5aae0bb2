// The steady-state files: the power table and the induction, nodal load and
// deflection files of every operational point.
#include <cmath>
#include <set>
#include <string>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_fcn_mod.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_dynamic_stall_mod.h"
#include "analysis/model_structural_matrices_mod.h"
#include "driver/filehandling_detail.h"
#include "driver/filehandling_mod.h"
#include "model/modules/utils.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace filehandling_mod {

namespace {

using detail::covers;
using detail::put_line;

// Rotation angle and unit axis of a rotation matrix.
void angle_axis(const mat33& m, double& angle, vec3& axis) {
    misc_mat_fcn_mod::quaternion q;
    misc_mat_fcn_mod::m2q(m, q);
    misc_mat_fcn_mod::q2av(q, axis, angle);
}

const char* const power_titles[29] = {
    "V [m/s]  1",         "P [kW]  2",          "T [kN]  3",          "Cp [-]  4",
    "Ct [-]  5",          "Pitch Q [Nm]  6",    "Flap M [kNm]  7",    "Edge M [kNm]  8",
    "Pitch [deg]  9",     "Speed [rpm] 10",     "Tip x [m] 11",       "Tip y [m] 12",
    "Tip z [m] 13",       "J_rot [kg*m^2] 14",  "J_DT [kg*m^2] 15",   "dQ/dt [kNm/deg] 16",
    "dQ/dV [kNm*s/m] 17", "dQ/dO [kNm/rpm] 18", "dT/dt [kN/deg] 19",  "dT/dV [kN*s/m] 20",
    "dT/dO [kN/rpm] 21",  "dQ/dt [kNm/deg] 22", "dQ/dV [kNm*s/m] 23", "dQ/dO [kNm/rpm] 24",
    "dT/dt [kN/deg] 25",  "dT/dV [kN*s/m] 26",  "dT/dO [kN/rpm] 27",  "Tors. [rad] 28",
    "Torque [kNm]  29"};

// Field widths of the power file: the first title field, the other title
// fields, and the data fields with their digits.
struct power_layout {
    int w1, w, dw, dd;
};

power_layout power_layout_of(bool grads, bool full) {
    power_layout l{};
    if (!grads) {
        l.w1 = full ? 26 : 18;
        l.w = full ? 28 : 20;
    } else {
        l.w1 = full ? 28 : 18;
        l.w = full ? 30 : 20;
    }
    l.dw = full ? (grads ? 30 : 28) : 20;
    l.dd = full ? 16 : 10;
    return l;
}

// The title lines: with gradients a line naming the gradient groups above
// all 29 column titles, without them the titles of columns 1 to 15, 28 and 29.
void write_power_titles(int unit, bool grads, const power_layout& l) {
    if (grads) {
        std::string l1 = ffmt::a("#", 2) + ffmt::a("", l.w1);
        for (int k = 0; k < 14; ++k) l1 += ffmt::a("", l.w);
        for (int k = 0; k < 3; ++k) l1 += ffmt::a("CP grad:", l.w);
        for (int k = 0; k < 3; ++k) l1 += ffmt::a("CT grad:", l.w);
        for (int k = 0; k < 6; ++k) l1 += ffmt::a("FW grad:", l.w);
        put_line(unit, l1);
        std::string l2 = ffmt::a("#", 2) + ffmt::a(power_titles[0], l.w1);
        for (int k = 1; k < 29; ++k) l2 += ffmt::a(power_titles[k], l.w);
        put_line(unit, l2);
    } else {
        std::string line = ffmt::a("#", 2) + ffmt::a(power_titles[0], l.w1);
        for (int k = 1; k < 15; ++k) line += ffmt::a(power_titles[k], l.w);
        line += ffmt::a(power_titles[27], l.w) + ffmt::a(power_titles[28], l.w);
        put_line(unit, line);
    }
}

// The drivetrain inertia of point k, when the steady state left it zero: it
// needs the structural matrices of the whole turbine at this point; the
// blade-only switch is restored after.
void complete_drivetrain_inertia(int k) {
    if (model_data::substructure(3).opstate(k).generator_inertia != 0.0) return;
    const bool blade_only = system_data::blade_only;
    system_data::blade_only = false;
    int kk = k;
    model_structural_matrices_mod::setup_structural_matrices_3b(kk);
    system_data::blade_only = blade_only;
}

// Torsion of the tip section: its rotation angle from the initial state
// times the axis component along the blade.
double tip_torsion(const aerosec_state_type& tip) {
    const mat33 rmat = utils::matmul(tip.rotation, utils::transpose(tip.rotation_init));
    double phi = 0.0;
    vec3 axis;
    angle_axis(rmat, phi, axis);
    return phi * axis(3);
}

// The values of one power file row, in file units.
std::vector<double> power_row(const opstate_type& o, double tors, bool grads) {
    const double area = (o.rotor_radius * o.rotor_radius) * constants::pi;
    const double v = o.wind_speed;
    std::vector<double> row = {v,
                               o.aero_power * 0.001,
                               o.thrust * 0.001,
                               2.0 * o.aero_power / model_data::rho / area / (v * v * v),
                               2.0 * o.thrust / model_data::rho / area / (v * v),
                               o.pitch_moment,
                               o.flap_moment * 0.001,
                               o.edge_moment * 0.001,
                               -(o.pitch * constants::raddeg),
                               o.rotor_speed * constants::radrpm,
                               o.tip_position(1),
                               o.tip_position(2),
                               o.tip_position(3),
                               o.rotor_inertia,
                               o.generator_inertia};
    if (grads) {
        for (const auto* g : {&o.gradients, &o.gradients_fw}) {
            row.push_back(-((*g)(1) * 0.001 / constants::raddeg));
            row.push_back((*g)(2) * 0.001);
            row.push_back((*g)(3) * 0.001 / constants::radrpm);
            row.push_back(-((*g)(4) * 0.001 / constants::raddeg));
            row.push_back((*g)(5) * 0.001);
            row.push_back((*g)(6) * 0.001 / constants::radrpm);
        }
    }
    row.push_back(tors);
    row.push_back(o.torque * 0.001);
    return row;
}

}  // namespace

void savepower_cmdline() {
    if (!file_opened) return;
    const int np = model_data::nopstate;
    int nb = 0, n = 0, ne = 0;
    if (!detail::blade_body(nb, n, ne)) {
        detail::report_missing("power data", "the analysis model holds no blade substructure");
        return;
    }
    if (n < 1) {
        detail::report_missing("power data", "the blade holds no aerodynamic section");
        return;
    }
    if (!detail::blade_states(1, np, nb, 0, n)) {
        detail::report_missing("power data", "no steady state for " + std::to_string(np) + " operational points");
        return;
    }

    const bool grads = system_data::compute_grads;
    const power_layout l = power_layout_of(grads, system_data::precision);
    const int unit = detail::open_write(std::string(stringutils::trim_blanks(filename)));
    write_power_titles(unit, grads, l);
    for (int k = 1; k <= np; ++k) {
        complete_drivetrain_inertia(k);
        const auto& o = model_data::substructure(3).opstate(k);
        const double tors = tip_torsion(o.body_aero_state(nb).aerosec_state(n));
        std::string line;
        for (double x : power_row(o, tors, grads)) line += ffmt::e(x, l.dw, l.dd);
        put_line(unit, line);
    }
    units::close(unit);
}

std::string speed_tag(double wind_speed) {
    const double x = 1000.0 * wind_speed;
    if (!std::isfinite(x) || std::fabs(x) > 1.0e15) return {};
    return std::to_string(std::llround(x));
}

namespace {

const char* const induction_titles_head[38] = {
    "s [m] 1",       "A [-] 2",        "AP [-] 3",       "PHI0 [rad] 4",   "ALPHA0 [rad] 5", "U0 [m/s] 6",
    "FX0 [N/m] 7",   "FY0 [N/m] 8",    "M0 [Nm/m] 9",    "UX0 [m] 10",     "UY0 [m] 11",     "UZ0 [m] 12",
    "Twist[rad] 13", "X_AC0 [m] 14",   "Y_AC0 [m] 15",   "Z_AC0 [m] 16",   "CL0 [-] 17",     "CD0 [-] 18",
    "CM0 [-] 19",    "CLp0[1/rad]20",  "CDp0[1/rad]21",  "CMp0[1/rad]22",  "F0 [-] 23",      "F'[1/rad] 24",
    "CL_FS0 [-] 25", "CLFS'[1/rad]26", "V_a [m/s] 27",   "V_t [m/s] 28",   "Tors. [rad] 29", "vx [m/s] 30",
    "vy [m/s] 31",   "chord [m] 32",   "CT [-] 33",      "CP [-] 34",      "angle [rad] 35", "v_1 [-] 36",
    "v_2 [-] 37",    "v_3 [-] 38"};
const char* const induction_titles_flap[4] = {"flapID [-] 39", "dcldb [-] 40", "dcddb [-] 41", "dcmdb [-] 42"};
const char* const induction_titles_tail[3] = {"CL_dyn0 [-]", "CD_dyn0 [-]", "CM_dyn0 [-]"};

const char* const fext_titles[14] = {"s [m] 1",     "Node [-] 2",  "Fx_e [N]  3", "Fy_e [N]  4", "Fz_e [N]  5",
                                     "Mx_e [Nm]  6", "My_e [Nm]  7", "Mz_e [Nm]  8", "Fx_r [N]  9", "Fy_r [N] 10",
                                     "Fz_r [N] 11", "Mx_r [Nm] 12", "My_r [Nm] 13", "Mz_r [Nm] 14"};

const char* const defl_titles[18] = {
    "s [m] 1",          "Element no [-] 2",      "pos_xR [m] 3",      "pos_yR [m] 4",
    "pos_zR [m] 5",     "Elem angle [rad] 6",    "Elem v_1 [-] 7",    "Elem v_2 [-] 8",
    "Elem v_3 [-] 9",   "Node 1 angle [rad] 10", "Node 1 v_1 [-] 11", "Node 1 v_2 [-] 12",
    "Node 1 v_3 [-] 13", "Node 2 angle [rad] 14", "Node 2 v_1 [-] 15", "Node 2 v_2 [-] 16",
    "Node 2 v_3 [-] 17", "Elongation [m] 18"};

mat33 node_rotation(const element_kine_type& e, int node) {
    mat33 m;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) m(i, j) = e.defl_rotations(i, j, node);
    return m;
}

const std::string induction_what = "induction data";

// The blade of the induction files, found in the analysis model: its body
// nb with n sections and ne elements, and the largest degree-of-freedom
// number of its elements.
struct induction_blade {
    int nb = 0, n = 0, ne = 0, max_dof = 0;
};

// The blade body exists, its elements are numbered and every one of the np
// points holds its steady state and load vector; false after the message.
bool induction_blade_ready(int np, induction_blade& b) {
    if (!detail::blade_body(b.nb, b.n, b.ne)) {
        detail::report_missing(induction_what, "the analysis model holds no blade substructure");
        return false;
    }
    const auto& s3 = model_data::substructure(3);
    const auto& body = s3.body_data(b.nb);
    if (!detail::blade_states(1, np, b.nb, b.ne, b.n)) {
        detail::report_missing(induction_what,
                               "no steady state of the blade for " + std::to_string(np) + " operational points");
        return false;
    }
    for (int k = 1; k <= b.ne; ++k) {
        const auto& idof = body.element_data(k).idof_global;
        bool numbered = covers(idof, 6);
        for (int d = 1; numbered && d <= 6; ++d) {
            numbered = idof(d) >= 1;
            b.max_dof = std::max(b.max_dof, idof(d));
        }
        if (!numbered) {
            detail::report_missing(induction_what, "the blade elements have no degree-of-freedom numbers");
            return false;
        }
    }
    for (int g = 1; g <= np && b.ne > 0; ++g)
        if (!covers(s3.opstate(g).fext, b.max_dof)) {
            detail::report_missing(induction_what, "no steady load vector at operational point " + std::to_string(g));
            return false;
        }
    return true;
}

// The title line of a point file: "#", the first title in `w1` characters,
// the others in `w`.
std::string point_file_titles(const std::vector<const char*>& titles, int w1, int w) {
    std::string title = ffmt::a("#", 2) + ffmt::a(titles.front(), w1);
    for (std::size_t c = 1; c < titles.size(); ++c) title += ffmt::a(titles[c], w);
    return title;
}

// Aerodynamic coefficients of a section at its angle of attack, with their
// slopes and the separation function; the error flag tells whether the
// airfoil functions could be evaluated.
struct section_coefficients {
    double cl, cd, cm, clp, cdp, cmp, f, df, clfs, dclfs;
};

section_coefficients coefficients_of_section(int i, double aoa) {
    model_dynamic_stall_mod::iap = i;
    double alpha = aoa;
    section_coefficients c{};
    c.cl = misc_fcn_mod::cl(i, alpha);
    c.cd = misc_fcn_mod::cd(i, alpha);
    c.cm = misc_fcn_mod::cm(i, alpha);
    c.clp = misc_fcn_mod::clp(i, alpha);
    c.cdp = misc_fcn_mod::cdp(i, alpha);
    c.cmp = misc_fcn_mod::cmp(i, alpha);
    c.f = model_dynamic_stall_mod::f_point(alpha);
    c.df = model_dynamic_stall_mod::dfda(alpha);
    c.clfs = model_dynamic_stall_mod::cl_fullsep(alpha);
    c.dclfs = model_dynamic_stall_mod::dclfs_da(alpha);
    return c;
}

// The values of the induction table row of section i at point o.
std::vector<double> induction_row(const opstate_type& o, const aerosec_data_type& sd, const aerosec_state_type& st,
                                  const section_coefficients& c, bool flaps) {
    const mat33 m = utils::matmul(st.rotation, utils::transpose(st.rotation_init));
    double psi = 0.0;
    vec3 k;
    angle_axis(m, psi, k);
    std::vector<double> row = {sd.s,
                               st.axial_induction,
                               st.tangential_induction,
                               st.phi,
                               st.aoa,
                               st.v_rel,
                               st.force_sub(1),
                               st.force_sub(2),
                               st.moment,
                               st.position(1) - st.position_init(1),
                               st.position(2) - st.position_init(2),
                               st.position(3) - st.position_init(3),
                               -o.pitch - sd.twist,
                               st.position(1),
                               st.position(2),
                               st.position(3),
                               c.cl,
                               c.cd,
                               c.cm,
                               c.clp,
                               c.cdp,
                               c.cmp,
                               c.f,
                               c.df,
                               c.clfs,
                               c.dclfs,
                               st.v_axial_induced,
                               st.v_tangential_induced,
                               k(3) * psi,
                               st.v_rel_chord(1),
                               st.v_rel_chord(2),
                               sd.chord,
                               st.ct_local,
                               st.cp_local,
                               psi,
                               k(1),
                               k(2),
                               k(3)};
    if (flaps) {
        row.push_back(static_cast<double>(sd.iflap));
        row.push_back(st.dcl_dbeta);
        row.push_back(st.dcd_dbeta);
        row.push_back(st.dcm_dbeta);
    }
    row.push_back(st.cl_total);
    row.push_back(st.cd_total);
    row.push_back(st.cm_total);
    return row;
}

// The induction table of point o: one row per aerodynamic section. False
// (after the message, the file deleted) when the airfoil functions could not
// be evaluated, so that no table with values not computed is left behind.
bool write_induction_table(const std::string& name, const opstate_type& o, const induction_blade& b, bool full,
                           bool flaps) {
    const auto& aero = model_data::substructure(3).body_aero_data(b.nb);
    const int unit = detail::open_write(name);
    const int wt = full ? 28 : 14, wt1 = full ? 26 : 12, dd = full ? 16 : 6;
    std::vector<const char*> titles(std::begin(induction_titles_head), std::end(induction_titles_head));
    if (flaps) titles.insert(titles.end(), std::begin(induction_titles_flap), std::end(induction_titles_flap));
    titles.insert(titles.end(), std::begin(induction_titles_tail), std::end(induction_titles_tail));
    put_line(unit, point_file_titles(titles, wt1, wt));
    for (int i = 1; i <= b.n; ++i) {
        const auto& st = o.body_aero_state(b.nb).aerosec_state(i);
        const section_coefficients c = coefficients_of_section(i, st.aoa);
        if (quenmarglobals::error_flag) {
            units::close_delete(unit);
            detail::report_missing(induction_what,
                                   "the airfoil functions of section " + std::to_string(i) + " could not be evaluated");
            return false;
        }
        std::string line;
        for (double x : induction_row(o, aero.aerosec_data(i), st, c, flaps)) line += ffmt::e(x, wt, dd);
        put_line(unit, line);
    }
    units::close(unit);
    return true;
}

// The nodal load file of point o: per element its end position, node number
// and the steady load at its outer node in element and in rotor axes.
void write_nodal_load_file(const std::string& name, const opstate_type& o, const induction_blade& b, bool full) {
    const auto& body = model_data::substructure(3).body_data(b.nb);
    const auto& bk = o.body_kine(b.nb);
    const int unit = detail::open_write(name);
    const int wt = full ? 28 : 14, wt1 = full ? 26 : 12, dd = full ? 16 : 6;
    put_line(unit, point_file_titles({std::begin(fext_titles), std::end(fext_titles)}, wt1, wt));
    const int ne = b.ne;
    for (int k = 1; k <= ne; ++k) {
        const auto& ed = body.element_data(k);
        vec3 f, q;
        for (int d = 1; d <= 3; ++d) {
            f(d) = o.fext(ed.idof_global(d));
            q(d) = o.fext(ed.idof_global(d + 3));
        }
        const mat33 s_t = utils::transpose(bk.element_kine(k < ne ? k + 1 : k).rotation_rel);
        const mat33& r = bk.element_kine(k).rotation;
        const vec3 fe = utils::matmul(s_t, f), qe = utils::matmul(s_t, q), fr = utils::matmul(r, f),
                   qr = utils::matmul(r, q);
        std::string line = ffmt::e(ed.s_end, wt, dd) + ffmt::i(k + 1, wt);
        for (const vec3* v : {&fe, &qe, &fr, &qr})
            for (int d = 1; d <= 3; ++d) line += ffmt::e((*v)(d), wt, dd);
        put_line(unit, line);
    }
    units::close(unit);
}

// The deflection file of point o: per element its position in the blade
// body's axes and the rotation angles and axes of the element and its nodes.
void write_deflection_file(const std::string& name, const opstate_type& o, const induction_blade& b, bool full) {
    const auto& body = model_data::substructure(3).body_data(b.nb);
    const auto& bk = o.body_kine(b.nb);
    const int unit = detail::open_write(name);
    const int wt = full ? 28 : 22, wt1 = full ? 26 : 20, dd = full ? 16 : 6;
    put_line(unit, point_file_titles({std::begin(defl_titles), std::end(defl_titles)}, wt1, wt));
    const mat33 at = utils::transpose(bk.rotation_sub);
    const vec3& pb = bk.position_sub;
    for (int m = 1; m <= b.ne; ++m) {
        const auto& ek = bk.element_kine(m);
        vec3 dp;
        for (int d = 1; d <= 3; ++d) dp(d) = ek.position(d) - pb(d);
        const vec3 p = utils::matmul(at, dp);
        double ag = 0.0, a1 = 0.0, a2 = 0.0;
        vec3 vg, v1, v2;
        angle_axis(utils::matmul(at, ek.rotation), ag, vg);
        angle_axis(node_rotation(ek, 1), a1, v1);
        angle_axis(node_rotation(ek, 2), a2, v2);
        std::string line = ffmt::e(body.element_data(m).s_end, wt, dd) + ffmt::i(m, wt);
        const double vals[16] = {p(1),  p(2),  p(3),  ag, vg(1), vg(2), vg(3), a1,
                                 v1(1), v1(2), v1(3), a2, v2(1), v2(2), v2(3), ek.steady_dofs(1)};
        for (double x : vals) line += ffmt::e(x, wt, dd);
        put_line(unit, line);
    }
    units::close(unit);
}

}  // namespace

void saveinduction_cmdline() {
    if (!file_opened) return;
    std::string stem;
    if (!detail::stem_within(filename, max_stem_eigen, induction_what, stem)) return;
    const std::string ext = path_utils::extension_of(filename, 3);
    const int np = model_data::nopstate;
    if (np <= 0) return;
    induction_blade b;
    if (!induction_blade_ready(np, b)) return;

    const bool full = system_data::precision;
    const bool flaps = system_data::nflaps_dof > 0;
    const bool flag_on_entry = quenmarglobals::error_flag;
    quenmarglobals::error_flag = false;
    std::set<std::string> used_tags;
    for (int g = 1; g <= np; ++g) {
        const auto& o = model_data::substructure(3).opstate(g);
        // Points whose speeds round to the same tag (or that have no tag) get
        // the point number added, so that no point's files replace another's.
        std::string tag = speed_tag(o.wind_speed);
        if (tag.empty() || used_tags.count(tag)) tag += "_" + std::to_string(g);
        used_tags.insert(tag);

        if (!write_induction_table(stem + "_u" + tag + "." + ext, o, b, full, flaps)) return;
        write_nodal_load_file(stem + "_fext_u" + tag + "." + ext, o, b, full);
        write_deflection_file(stem + "_defl_u" + tag + "." + ext, o, b, full);
    }
    quenmarglobals::error_flag = flag_on_entry;
}

}  // namespace filehandling_mod
