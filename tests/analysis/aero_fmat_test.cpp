// Linear aerodynamic force matrices of an operational point: the placement
// of the blade-DOF columns in the collective, cosine and sine blocks, the
// inflow derivatives of a pitching blade in closed form and of a bent blade
// against central differences of its own kinematics, the columns of tower
// and shaft DOFs, the state, wind and flap inputs, the switches and the
// timing line.
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_aerodynamic_force_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_shape_functions_mod.h"
#include "analysis/model_translator_mod.h"
#include "model/modules/utils.h"
#include "tests/analysis/blade_aero_model.h"
#include "tests/support/kinematics_fd.h"
#include "tests/support/test_files.h"

namespace {

namespace afm = model_aerodynamic_force_mod;
using matrix = farray<double, 2>;

// Every matrix the routine fills, by name.
struct named_matrix {
    const char* name;
    matrix* m;
};
std::vector<named_matrix> all_fmats() {
    using namespace system_data;
    return {{"AERO_FMAT_DISPL", &aero_fmat_displ},
            {"AERO_FMAT_VEL", &aero_fmat_vel},
            {"AERO_FMAT_DS", &aero_fmat_ds},
            {"AERO_FMAT_DI", &aero_fmat_di},
            {"AERO_FMAT_WIND", &aero_fmat_wind},
            {"AERO_FMAT_WIND_LOC_V", &aero_fmat_wind_loc_v},
            {"AERO_FMAT_BETA", &aero_fmat_beta},
            {"AERO_B2DS_WIND", &aero_b2ds_wind},
            {"AERO_B2DS_WIND_LOC_V", &aero_b2ds_wind_loc_v},
            {"AERO_B2DI_WIND", &aero_b2di_wind},
            {"AERO_B2DI_WIND_LOC_V", &aero_b2di_wind_loc_v},
            {"AERO_B2DI_BETA", &aero_b2di_beta},
            {"AERO_KU2DS", &aero_ku2ds},
            {"AERO_CU2DS", &aero_cu2ds},
            {"AERO_KU2DI", &aero_ku2di},
            {"AERO_CU2DI", &aero_cu2di}};
}

model_substructure_type& rotor() { return model_data::substructure(3); }
int blade_no() { return rotor().nbodies; }
aerosec_data_type& sec(int i) { return rotor().body_aero_data(blade_no()).aerosec_data(i); }
aerosec_state_type& sst(int i) { return rotor().opstate(1).body_aero_state(blade_no()).aerosec_state(i); }

// The blade model of blade_aero_model.h with four dynamic-stall and two
// inflow states per section, nflaps flaps, the shape functions of every
// section and the matrices sized as the translation sizes them. bend runs
// before the kinematics.
void build_fmat_model(int nelem, double elem_length, const std::vector<double>& s, int nflaps = 0,
                      const std::function<void()>& bend = {}, bool hub = false) {
    test_support::build_blade_aero_model(nelem, elem_length, s, 1, 1, hub);
    if (bend) bend();
    using namespace system_data;
    const int n = static_cast<int>(s.size());
    auto& ad = rotor().body_aero_data(blade_no());
    ad.nds_states = 4;
    ad.ndi_states = 2;
    ad.nflaps = nflaps;
    naerostates_ds_bld = 4 * n;
    naerostates_di_bld = 2 * n;
    naerostates_ds = 12 * n;
    naerostates_di = 6 * n;
    nflaps_dof = 3 * nflaps;
    nbearings = 0;
    for (int k = 1; k <= 3; ++k) nbearings += model_data::substructure(k).nbear;
    opstate_mat.deallocate();
    opstate_mat.allocate(bnd{0, 1});
    for (int iop = 0; iop <= 1; ++iop) model_kinematics_mod::element_position_rotation(iop);
    model_translator_mod::allocate_matrices();
    const auto& body = rotor().body_data(blade_no());
    for (int i = 1; i <= n; ++i) {
        sec(i).nsb_mat = model_shape_functions_mod::nsb_shape_fcn(body.element_data(sec(i).ielem), sec(i).zrel);
        auto& st = sst(i);
        st.tmat_fx.allocate(3, 4);
        st.tmat_xv_ac.allocate(4, 3);
        st.tmat_xv_34.allocate(4, 3);
        st.tmat_xdott.allocate(4);
    }
    model_kinematics_mod::update_chord_systems(1);
    dyninflow = 2;
    blade_only = false;
    verbose = 0;
}

class AeroFmat : public ::testing::Test {
protected:
    void TearDown() override {
        system_data::blade_only = false;
        system_data::dyninflow = 0;
        system_data::verbose = 0;
    }
};

// ---- Blade DOFs: a pitching straight blade in closed form -------------------

struct pitch_case {
    const char* name;
    double omega;
    bool blade_only;
    int dyninflow;
};

void PrintTo(const pitch_case& c, std::ostream* os) { *os << c.name; }

class AeroFmatPitch : public AeroFmat, public ::testing::WithParamInterface<pitch_case> {};

// One blade element of 4 m on a pitch bearing, sections at 1 m and 3 m; the
// tower has 6 DOFs and the shaft 7, so the bearing is DOF 14 and the blade's
// 7 DOFs have their cosine partners 7 and their sine partners 14 further on.
// Only section 2 carries gradients. Pitch turns the chord frame about e3:
// the steady inflow (-(1 + a') Omega r, (1 - a) U, (1 + a') Omega xa) changes
// in the frame by P = ((1 - a) U, (1 + a') Omega r, 0) per radian, and the aerodynamic centre (xa, ya, r)
// moves by Q = (-ya, xa, 0) per radian (the three-quarter-chord point likewise).
TEST_P(AeroFmatPitch, BearingColumnsInTheirMultiBladeBlocks) {
    const pitch_case c = GetParam();
    build_fmat_model(1, 4.0, {1.0, 3.0});
    ASSERT_EQ(rotor().idof_first, 14);
    ASSERT_EQ(rotor().ndofs, 7);
    ASSERT_EQ(rotor().body_data(blade_no()).bear_data(1).idof_global, 14);
    system_data::blade_only = c.blade_only;
    system_data::dyninflow = c.dyninflow;
    const double u = 10.0, a = 0.3, ap = 0.05, xa = 0.2, ya = -0.1, x34 = 0.7, y34 = 0.15, r = 3.0;
    auto& op = rotor().opstate(1);
    op.wind_speed = u;
    op.rotor_speed = c.omega;
    sec(2).offset = vec3{xa, ya, 0.0};
    sec(2).aero_offset = vec3{x34, y34, 0.0};
    auto& st = sst(2);
    st.axial_induction = a;
    st.tangential_induction = ap;
    for (int k = 1; k <= 3; ++k) {
        st.tmat_fv_alpha(k, k) = 1.0;
        st.tmat_fv_ac(k, k) = 2.0;
    }
    st.tvec_f_dott = vec3{0.0, 0.0, 5.0};
    for (int k = 1; k <= 3; ++k) st.tmat_xv_ac(k, k) = 1.0;
    st.tmat_xv_34(4, 1) = 1.0;
    st.tmat_xdott(4) = 3.0;
    st.tmat_div_ac(1, 1) = 1.0;
    st.tmat_div_ac(2, 2) = 1.0;
    st.tmat_div_34(2, 3) = 1.0;
    st.tvec_di_dott(2) = 7.0;

    afm::setup_aero_fmat(1);

    const double w = c.omega;
    const double p[3] = {(1.0 - a) * u, (1.0 + ap) * w * r, 0.0};
    const double q[3] = {-ya, xa, 0.0};
    const double q34[3] = {-y34, x34, 0.0};
    // Expected columns 14 (collective), 21 (cosine) and 28 (sine).
    const int cols[3] = {14, 21, 28};
    matrix fd, fv, kds, cds, kdi, cdi;
    for (auto* m : {&fd, &fv}) m->allocate(18, 3);
    for (auto* m : {&kds, &cds}) m->allocate(24, 3);
    for (auto* m : {&kdi, &cdi}) m->allocate(12, 3);
    const int nblocks = c.blade_only ? 1 : 3;
    const int frow[3] = {3, 9, 15};   // section 2's load rows 4-6, 10-12, 16-18
    const int srow[3] = {4, 12, 20};  // its dynamic-stall rows 5-8, 13-16, 21-24
    const int irow[3] = {2, 6, 10};   // its inflow rows 3-4, 7-8, 11-12
    for (int b = 0; b < nblocks; ++b) {
        for (int k = 1; k <= 3; ++k) {
            fd(frow[b] + k, b + 1) = p[k - 1];
            fv(frow[b] + k, b + 1) = -2.0 * q[k - 1] + (k == 3 ? 5.0 : 0.0);  // pitch rate 1 per radian/s
        }
        // Dynamic stall: inputs (v1, v2, v3, v1 at 3/4 chord), pitch rate into state 4.
        for (int k = 1; k <= 3; ++k) kds(srow[b] + k, b + 1) = -p[k - 1];
        kds(srow[b] + 4, b + 1) = -p[0];
        for (int k = 1; k <= 3; ++k) cds(srow[b] + k, b + 1) = q[k - 1];
        cds(srow[b] + 4, b + 1) = -(3.0 - q34[0]);
        if (c.dyninflow != 0) {
            kdi(irow[b] + 1, b + 1) = -p[0];
            kdi(irow[b] + 2, b + 1) = -(p[1] + p[2]);
            cdi(irow[b] + 1, b + 1) = q[0];
            cdi(irow[b] + 2, b + 1) = -(7.0 - q[1] - q34[2]);
        }
    }
    if (!c.blade_only) {
        // A cosine displacement a1 is seen by the blades as the sine
        // velocity -Omega a1, a sine displacement b1 as the cosine velocity
        // +Omega b1: every load and state input per velocity (centre,
        // three-quarter chord and pitch rate alike) couples the blocks.
        for (int b = 1; b <= 2; ++b) {
            const int from = b == 1 ? 2 : 3;  // the cosine, then the sine column
            const int to = b == 1 ? 2 : 1;    // into the sine, then the cosine rows
            const double s = b == 1 ? -w : w;
            for (int k = 1; k <= 3; ++k) fd(frow[to] + k, from) = s * fv(frow[0] + k, 1);
            for (int k = 1; k <= 4; ++k) kds(srow[to] + k, from) = s * cds(srow[0] + k, 1);
            if (c.dyninflow != 0)
                for (int k = 1; k <= 2; ++k) kdi(irow[to] + k, from) = s * cdi(irow[0] + k, 1);
        }
    }
    const struct {
        const char* name;
        const matrix& got;
        const matrix& want;
    } checks[] = {{"AERO_FMAT_DISPL", system_data::aero_fmat_displ, fd}, {"AERO_FMAT_VEL", system_data::aero_fmat_vel, fv},
                  {"AERO_KU2DS", system_data::aero_ku2ds, kds},           {"AERO_CU2DS", system_data::aero_cu2ds, cds},
                  {"AERO_KU2DI", system_data::aero_ku2di, kdi},           {"AERO_CU2DI", system_data::aero_cu2di, cdi}};
    for (const auto& m : checks) {
        ASSERT_EQ(m.got.size(1), m.want.size(1)) << m.name;
        for (int b = 1; b <= 3; ++b)
            for (int i = 1; i <= m.want.size(1); ++i)
                EXPECT_NEAR(m.got(i, cols[b - 1]), m.want(i, b), 1e-12)
                    << c.name << " " << m.name << " row " << i << " column " << cols[b - 1];
    }
    if (c.omega == 0.0) {
        // At standstill the frame sees the wind alone: no cross block.
        EXPECT_EQ(system_data::aero_fmat_displ(16, 21), 0.0);
        EXPECT_EQ(system_data::aero_fmat_displ(10, 28), 0.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AeroFmatPitch,
                         ::testing::Values(pitch_case{"turning", 1.2, false, 2}, pitch_case{"standstill", 0.0, false, 2},
                                           pitch_case{"blade_only", 1.2, true, 2},
                                           pitch_case{"frozen_inflow", 1.2, false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Blade DOFs of a bent blade against central differences -----------------

// Aerodynamic centre, three-quarter-chord point and aerodynamic frame of a
// section from its element's frame and the element's nine local DOFs x0.
struct section_pose {
    vec3 p_ac;
    vec3 p_34;
    mat33 t_c;
};
section_pose pose_from_local_dofs(int i, const model_kinematics_mod::nodal_dofs_type& x0) {
    const auto& ek = rotor().opstate(1).body_kine(blade_no()).element_kine(sec(i).ielem);
    const auto& ed = rotor().body_data(blade_no()).element_data(sec(i).ielem);
    model_kinematics_mod::deflection_type u0;
    mat33 ts;
    mat66 du;
    const double z = ed.length * sec(i).zrel;  // undeformed: x0 carries the elongation
    model_kinematics_mod::steady_state_deflection(sec(i).nsb_mat, z, x0, u0, ts, du);
    auto point = [&](const vec3& o) {
        const vec3 v{o(1), o(2), 0.0};
        vec3 q;
        const vec3 tv = utils::matmul(ts, v);
        for (int k = 1; k <= 3; ++k) q(k) = u0(k) + tv(k);
        vec3 p;
        const vec3 tq = utils::matmul(ek.rotation, q);
        for (int k = 1; k <= 3; ++k) p(k) = ek.position(k) + tq(k);
        return p;
    };
    return {point(sec(i).offset), point(sec(i).aero_offset),
            utils::matmul(ek.rotation, utils::matmul(ts, sec(i).chord_mat))};
}

// The pose of section i with DOF j moved by amount h: a DOF of the section's
// own element through its local DOFs, any other DOF through the forward
// kinematics of the model and the chord systems it updates.
section_pose moved_pose(int i, int j, double h) {
    const auto& ed = rotor().body_data(blade_no()).element_data(sec(i).ielem);
    if (j >= ed.idof_global(1) && j <= ed.idof_global(6)) {
        const auto& g = model_data::global_dof_data(j);
        auto x0 = model_kinematics_mod::steady_state_nodal_dofs(
            rotor().opstate(1).body_kine(blade_no()).element_kine(sec(i).ielem));
        x0(3 * (g.dof_type - 2) + g.idir + 3) += h;
        return pose_from_local_dofs(i, x0);
    }
    const auto saved = model_data::substructure;
    test_support::apply_dof(j, h, 1);
    model_kinematics_mod::element_position_rotation(1);
    const section_pose p = pose_from_local_dofs(i, model_kinematics_mod::steady_state_nodal_dofs(
                                                       rotor().opstate(1).body_kine(blade_no()).element_kine(sec(i).ielem)));
    model_data::substructure = saved;
    return p;
}

void check_bent_blade(bool hub);

TEST_F(AeroFmat, BentBladeDerivativesMatchCentralDifferences) {
    // With a hub body, whose element numbers repeat those of the blade, the
    // hub's DOFs move the blade's sections as a whole.
    for (const bool hub : {false, true}) {
        SCOPED_TRACE(hub ? "with hub" : "blade alone");
        check_bent_blade(hub);
    }
}

void check_bent_blade(bool hub) {
    // Three elements with bent joints, elongations and steady node angles,
    // offset sections with turned chord frames, an off-axis rotor.
    build_fmat_model(3, 2.0, {0.7, 2.5, 5.1}, 0, [] {
        auto& sub = rotor();
        sub.unit_vectors = misc_mat_fcn_mod::t_matrix(vec3{0.2, -0.1, 0.3});
        auto& bk = sub.opstate(1).body_kine(blade_no());
        bk.rotation = misc_mat_fcn_mod::t_matrix(vec3{0.1, 0.05, -0.2});
        for (int e = 1; e <= 3; ++e) {
            auto& ek = bk.element_kine(e);
            ek.rotation_rel = misc_mat_fcn_mod::t_matrix(vec3{0.04 * e, -0.06 * e, 0.03});
            ek.elongation() = 0.002 * e;
            ek.set_theta_node1(vec3{0.01 * e, -0.02, 0.015});
            ek.set_theta_node2(vec3{-0.03, 0.02 * e, 0.05});
        }
        for (int i = 1; i <= 3; ++i) {
            sec(i).offset = vec3{0.3 - 0.1 * i, 0.05 * i, 0.0};
            sec(i).aero_offset = vec3{-0.4 + 0.05 * i, 0.02, 0.0};
            sec(i).chord_mat = misc_mat_fcn_mod::t_matrix(vec3{0.02, -0.05, 0.3 * i});
        }
    }, hub);
    const double u = 9.0, w = 1.1;
    auto& op = rotor().opstate(1);
    op.wind_speed = u;
    op.rotor_speed = w;
    for (int i = 1; i <= 3; ++i) {
        auto& st = sst(i);
        st.axial_induction = 0.2 + 0.05 * i;
        st.tangential_induction = 0.01 * i;
        // Loads: the 3/4-chord velocity; dynamic stall: the centre's
        // velocity and, in state 4, the pitch rate.
        for (int k = 1; k <= 3; ++k) {
            st.tmat_fv_34(k, k) = 1.0;
            st.tmat_xv_ac(k, k) = 1.0;
        }
        st.tmat_xdott(4) = 1.0;
    }
    afm::setup_aero_fmat(1);

    const double h = 1e-6;
    const int nsec = 3;
    const int nb = rotor().ndofs;
    int checked_own = 0, checked_other = 0;
    for (int j = rotor().idof_first; j <= rotor().idof_last; ++j) {
        for (int i = std::max(1, model_data::global_dof_data(j).iaero_link); i <= nsec; ++i) {
            const auto& ed = rotor().body_data(blade_no()).element_data(sec(i).ielem);
            const bool own = j >= ed.idof_global(1) && j <= ed.idof_global(6);
            if (!own && !test_support::dof_applicable(j)) continue;
            const section_pose p0 = pose_from_local_dofs(
                i, model_kinematics_mod::steady_state_nodal_dofs(op.body_kine(blade_no()).element_kine(sec(i).ielem)));
            const section_pose pp = moved_pose(i, j, h);
            const section_pose pm = moved_pose(i, j, -h);
            vec3 dp_ac, dp_34;
            mat33 dt_c;
            for (int k = 1; k <= 3; ++k) {
                dp_ac(k) = (pp.p_ac(k) - pm.p_ac(k)) / (2.0 * h);
                dp_34(k) = (pp.p_34(k) - pm.p_34(k)) / (2.0 * h);
                for (int m = 1; m <= 3; ++m) dt_c(k, m) = (pp.t_c(k, m) - pm.t_c(k, m)) / (2.0 * h);
            }
            // The steady inflow at the centre, held while the frame turns.
            const auto& st = sst(i);
            const vec3 wr{w * p0.p_ac(3), 0.0, -w * p0.p_ac(1)};  // (0, w, 0) x p_ac
            vec3 subloc;
            for (int k = 1; k <= 3; ++k)
                subloc(k) = (k == 2 ? (1.0 - st.axial_induction) * u : 0.0) - (1.0 + st.tangential_induction) * wr(k);
            const vec3 dvb = utils::matmul_t(dt_c, subloc);
            const vec3 tdp = utils::matmul_t(p0.t_c, dp_ac);
            const vec3 tdp34 = utils::matmul_t(p0.t_c, dp_34);
            double d21 = 0.0;
            for (int k = 1; k <= 3; ++k) d21 += p0.t_c(k, 2) * dt_c(k, 1);
            const double tol = 2e-7;
            for (int k = 1; k <= 3; ++k) {
                const int row = 3 * (i - 1) + k;
                EXPECT_NEAR(system_data::aero_fmat_displ(row, j), dvb(k), tol) << "DOF " << j << " section " << i;
                EXPECT_NEAR(system_data::aero_fmat_vel(row, j), -tdp34(k), tol) << "DOF " << j << " section " << i;
                EXPECT_NEAR(system_data::aero_cu2ds(4 * (i - 1) + k, j), tdp(k), tol) << "DOF " << j << " section " << i;
                // A blade velocity a1' cos + b1' sin seen in multi-blade
                // coordinates carries Omega b1 cos - Omega a1 sin: the sine
                // loads of a cosine displacement are -Omega times the loads
                // per velocity (here those of the 3/4-chord velocity), the
                // cosine loads of a sine displacement +Omega times them; the
                // same for the dynamic-stall state inputs.
                EXPECT_NEAR(system_data::aero_fmat_displ(3 * nsec * 2 + row, j + nb), w * tdp34(k), tol);
                EXPECT_NEAR(system_data::aero_fmat_displ(3 * nsec + row, j + 2 * nb), -w * tdp34(k), tol);
                const int ds_sine = 2 * system_data::naerostates_ds_bld + 4 * (i - 1) + k;
                const int ds_cosine = system_data::naerostates_ds_bld + 4 * (i - 1) + k;
                EXPECT_NEAR(system_data::aero_ku2ds(ds_sine, j + nb), -w * tdp(k), tol);
                EXPECT_NEAR(system_data::aero_ku2ds(ds_cosine, j + 2 * nb), w * tdp(k), tol);
            }
            EXPECT_NEAR(system_data::aero_cu2ds(4 * i, j), -d21, tol) << "DOF " << j << " section " << i;
            // The pitch rate enters the state of the fourth row alike.
            EXPECT_NEAR(system_data::aero_ku2ds(2 * system_data::naerostates_ds_bld + 4 * i, j + nb), w * d21, tol);
            ++(own ? checked_own : checked_other);
        }
    }
    EXPECT_GT(checked_own, 0);
    EXPECT_GT(checked_other, 0);
}

// ---- DOFs of the tower and the shaft ----------------------------------------

struct base_case {
    const char* name;
    mat33 d;  // derivative of the rotor frame (T_B = I)
    vec3 dr;  // derivative of the rotor's origin
    // Expected displacement (d) and velocity vectors at the centre (g) and
    // at the three-quarter-chord point (h): collective, cosine, sine.
    std::function<std::vector<vec3>(double ua, const vec3& p_ac, const vec3& p_34)> want;
};

// Tower DOF 1 of the straight model with the rotor frame as the ground
// frame; a section with T_c = I at p_ac = (xa, ya, r).
TEST_F(AeroFmat, TowerDofColumnsSplitOverTheBlocks) {
    const mat33 tilt{0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, -1.0, 0.0};  // [e1]x, column by column
    const std::vector<base_case> cases = {
        {"axial_motion", mat33{}, vec3{0.0, 1.0, 0.0},
         [](double, const vec3&, const vec3&) {
             return std::vector<vec3>{{}, {}, {}, {0, -1, 0}, {}, {}, {0, -1, 0}, {}, {}};
         }},
        {"sideways_motion", mat33{}, vec3{1.0, 0.0, 0.0},
         [](double, const vec3&, const vec3&) {
             return std::vector<vec3>{{}, {}, {}, {}, {-1, 0, 0}, {0, 0, -1}, {}, {-1, 0, 0}, {0, 0, -1}};
         }},
        {"tilt", tilt, vec3{},
         [](double ua, const vec3& p, const vec3& p34) {
             // The axial flow turned: cosine ua (0, 0, -1), sine ua (1, 0, 0);
             // the negative velocity of a point (x, y, r) is (0, r, -y) in the
             // cosine and (y, -x, 0) in the sine component.
             return std::vector<vec3>{{},
                                      {0, 0, -ua},
                                      {ua, 0, 0},
                                      {},
                                      {0, p(3), -p(2)},
                                      {p(2), -p(1), 0},
                                      {},
                                      {0, p34(3), -p34(2)},
                                      {p34(2), -p34(1), 0}};
         }},
    };
    for (const auto& c : cases) {
        build_fmat_model(1, 4.0, {1.0, 3.0});
        for (int k = 1; k <= 3; ++k) model_data::substructure(k).rotation = constants::i_3;
        auto& op = rotor().opstate(1);
        op.wind_speed = 10.0;
        op.rotor_speed = 1.0;
        sec(2).offset = vec3{0.2, -0.1, 0.0};
        sec(2).aero_offset = vec3{0.6, 0.15, 0.0};
        model_kinematics_mod::update_chord_systems(1);
        auto& st = sst(2);
        st.v_axial_induced = 2.0;
        for (int k = 1; k <= 3; ++k) {
            st.tmat_fv_alpha(k, k) = 1.0;
            st.tmat_fv_ac(k, k) = 1.0;
            st.tmat_xv_34(k, k) = 1.0;
            st.tmat_div_34(1, k) = 1.0;
        }
        rotor().first_derivative(1) = kine_derivative_type{c.d, c.dr};
        afm::setup_aero_fmat(1);
        const vec3 p_ac = st.position;
        const vec3 p_34{0.6, 0.15, 3.0};
        ASSERT_NEAR(p_ac(3), 3.0, 1e-12);
        const auto v = c.want(8.0, p_ac, p_34);
        for (int b = 0; b <= 2; ++b)
            for (int k = 1; k <= 3; ++k) {
                const int rf = 6 * b + 3 + k;
                EXPECT_NEAR(system_data::aero_fmat_displ(rf, 1), v[b](k), 1e-12) << c.name << " block " << b;
                EXPECT_NEAR(system_data::aero_fmat_vel(rf, 1), v[3 + b](k), 1e-12) << c.name << " block " << b;
                EXPECT_NEAR(system_data::aero_cu2ds(8 * b + 4 + k, 1), -v[6 + b](k), 1e-12) << c.name << " block " << b;
                // Section 1 carries no gradients.
                EXPECT_EQ(system_data::aero_fmat_vel(6 * b + k, 1), 0.0);
            }
        for (int b = 0; b <= 2; ++b) {
            const double sum = v[6 + b](1) + v[6 + b](2) + v[6 + b](3);
            EXPECT_NEAR(system_data::aero_cu2di(4 * b + 3, 1), -sum, 1e-12) << c.name;
            const double dsum = v[b](1) + v[b](2) + v[b](3);
            EXPECT_NEAR(system_data::aero_ku2di(4 * b + 3, 1), -dsum, 1e-12) << c.name;
        }

        // The blade alone: the DOF loop starts at the rotor's first DOF.
        system_data::blade_only = true;
        afm::setup_aero_fmat(1);
        for (int i = 1; i <= 18; ++i) EXPECT_EQ(system_data::aero_fmat_vel(i, 1), 0.0) << c.name;
        system_data::blade_only = false;
    }
}

// ---- Section pass: own states, wind and flap inputs -------------------------

struct pass_case {
    const char* name;
    bool blade_only;
    int dyninflow;
};
void PrintTo(const pass_case& c, std::ostream* os) { *os << c.name; }
class AeroFmatSectionPass : public AeroFmat, public ::testing::WithParamInterface<pass_case> {};

TEST_P(AeroFmatSectionPass, StatesWindAndFlapsInTheirColumns) {
    const pass_case c = GetParam();
    // Two sections, two flaps; only section 2 (flap 2) carries gradients,
    // its centre at (3, 5, 4) with the tip at 50 m: radius factor 0.1.
    build_fmat_model(1, 4.0, {1.0, 3.0}, 2);
    system_data::blade_only = c.blade_only;
    system_data::dyninflow = c.dyninflow;
    rotor().opstate(1).rotor_radius = 50.0;
    sec(1).iflap = 0;
    sec(2).iflap = 2;
    auto& st = sst(2);
    st.position = vec3{3.0, 5.0, 4.0};
    // The chord frame is the substructure's: the wind e2 enters through the
    // second columns of the two velocity matrices.
    st.tmat_fv_ac = mat33{1, 2, 3, 4, 5, 6, 7, 8, 9};
    st.tmat_fv_34 = mat33{0.5, 0.25, 0.125, 10, 20, 30, -1, -2, -3};
    for (int r = 1; r <= 4; ++r)
        for (int k = 1; k <= 3; ++k) {
            st.tmat_fx(k, r) = 10.0 * k + r;
            st.tmat_xv_ac(r, k) = r + 0.1 * k;
            st.tmat_xv_34(r, k) = -0.5 * r * k;
        }
    st.tvec_f_di = vec3{-1.0, -2.0, -3.0};
    st.tmat_div_ac = fixed_array<double, 2, 3>{0, 0, 1, 2, 0, 0};
    st.tmat_div_34 = fixed_array<double, 2, 3>{0, 0, 0.5, 0.25, 0, 0};
    st.tmat_div_wind = fixed_array<double, 2, 3>{0, 0, -4, 8, 0, 0};
    st.tvec_f_beta = vec3{0.7, -0.8, 0.9};
    st.tvec_di_beta = fixed_array<double, 2>{1.5, -2.5};

    afm::setup_aero_fmat(1);
    using namespace system_data;
    const int nblocks = c.blade_only ? 1 : 3;
    const bool di = c.dyninflow != 0;

    // Own states: each block a copy, section 2 rows against its own columns.
    for (int b = 0; b <= 2; ++b)
        for (int k = 1; k <= 3; ++k) {
            const int row = 6 * b + 3 + k;
            for (int col = 1; col <= 24; ++col) {
                const bool own = b < nblocks && col > 8 * b + 4 && col <= 8 * b + 8;
                EXPECT_EQ(aero_fmat_ds(row, col), own ? 10.0 * k + (col - 8 * b - 4) : 0.0) << row << "," << col;
            }
            for (int col = 1; col <= 12; ++col) {
                const bool own = di && b < nblocks && col > 4 * b + 2 && col <= 4 * b + 4;
                EXPECT_EQ(aero_fmat_di(row, col), own ? -static_cast<double>(k) : 0.0) << row << "," << col;
            }
        }

    // Wind: minus the second columns' sum, 0.1 of it in rotor columns 2 and
    // 3, the collective value in each block's local column of section 2.
    const double g2[3] = {4.0 + 10.0, 5.0 + 20.0, 6.0 + 30.0};
    for (int b = 0; b <= 2; ++b)
        for (int k = 1; k <= 3; ++k) {
            const int row = 6 * b + 3 + k;
            const double f = b == 0 ? 1.0 : 0.1;
            for (int col = 1; col <= 3; ++col)
                EXPECT_NEAR(aero_fmat_wind(row, col), col == b + 1 ? -f * g2[k - 1] : 0.0, 1e-12) << row << "," << col;
            for (int col = 1; col <= 6; ++col)
                EXPECT_EQ(aero_fmat_wind_loc_v(row, col), col == 2 * b + 2 ? -g2[k - 1] : 0.0) << row << "," << col;
            // Section 1's rows stay empty.
            EXPECT_EQ(aero_fmat_wind(6 * b + k, b + 1), 0.0);
        }
    for (int b = 0; b <= 2; ++b)
        for (int r = 1; r <= 4; ++r) {
            const double x = (r + 0.2) + (-0.5 * r * 2.0);  // second column of the two sums
            const double f = b == 0 ? 1.0 : 0.1;
            EXPECT_NEAR(aero_b2ds_wind(8 * b + 4 + r, b + 1), f * x, 1e-12);
            EXPECT_NEAR(aero_b2ds_wind_loc_v(8 * b + 4 + r, 2 * b + 2), x, 1e-12);
        }
    // Inflow: (ac + 3/4 + wind) second column = (0.5 + 0.25 + ... ) by rows.
    const double di_wind[2] = {1.0 + 0.5 - 4.0, 2.0 + 0.25 + 8.0};
    for (int b = 0; b <= 2; ++b)
        for (int r = 1; r <= 2; ++r) {
            const double f = b == 0 ? 1.0 : 0.1;
            EXPECT_NEAR(aero_b2di_wind(4 * b + 2 + r, b + 1), di ? f * di_wind[r - 1] : 0.0, 1e-12);
            EXPECT_NEAR(aero_b2di_wind_loc_v(4 * b + 2 + r, 2 * b + 2), di ? di_wind[r - 1] : 0.0, 1e-12);
        }

    // Flaps: flap 2 is column 2 (collective), 4 (cosine) and 6 (sine).
    ASSERT_EQ(aero_fmat_beta.size(2), 6);
    for (int b = 0; b <= 2; ++b)
        for (int col = 1; col <= 6; ++col) {
            for (int k = 1; k <= 3; ++k) {
                const bool on = b < nblocks && col == 2 + 2 * b;
                EXPECT_EQ(aero_fmat_beta(6 * b + 3 + k, col), on ? st.tvec_f_beta(k) : 0.0) << b << "," << col;
                EXPECT_EQ(aero_fmat_beta(6 * b + k, col), 0.0);
            }
            // The inflow inputs are written in all three blocks.
            for (int r = 1; r <= 2; ++r) {
                const bool on = di && col == 2 + 2 * b;
                EXPECT_EQ(aero_b2di_beta(4 * b + 2 + r, col), on ? st.tvec_di_beta(r) : 0.0) << b << "," << col;
            }
        }
}

INSTANTIATE_TEST_SUITE_P(Cases, AeroFmatSectionPass,
                         ::testing::Values(pass_case{"all_blocks", false, 2}, pass_case{"blade_only", true, 2},
                                           pass_case{"frozen_inflow", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Zeroing, repetition and the timing line --------------------------------

TEST_F(AeroFmat, EveryCallStartsFromZeroAndLogsItsTimeWhenVerbose) {
    build_fmat_model(2, 2.0, {0.5, 2.5, 3.5}, 1);
    auto& op = rotor().opstate(1);
    op.wind_speed = 8.0;
    op.rotor_speed = 1.0;
    op.rotor_radius = 4.0;
    for (int i = 1; i <= 3; ++i) {
        auto& st = sst(i);
        sec(i).iflap = 1;
        st.axial_induction = 0.3;
        for (int k = 1; k <= 3; ++k) {
            st.tmat_fv_alpha(k, k) = st.tmat_fv_ac(k, k) = st.tmat_fv_34(k, 1) = 1.0 + k;
            st.tmat_xv_ac(k, k) = st.tmat_fx(k, k) = 1.0;
            st.tmat_div_ac(1, k) = st.tmat_div_wind(2, k) = 1.0;
        }
        st.tvec_f_beta = st.tvec_f_di = vec3{1.0, 1.0, 1.0};
    }
    afm::setup_aero_fmat(1);
    std::vector<matrix> first;
    for (const auto& m : all_fmats()) first.push_back(*m.m);
    afm::setup_aero_fmat(1);
    int nonzero = 0;
    for (std::size_t k = 0; k < first.size(); ++k) {
        const matrix& m = *all_fmats()[k].m;
        for (int j = 1; j <= m.size(2); ++j)
            for (int i = 1; i <= m.size(1); ++i) {
                EXPECT_EQ(m(i, j), first[k](i, j)) << all_fmats()[k].name;
                if (m(i, j) != 0.0) ++nonzero;
            }
    }
    EXPECT_GT(nonzero, 0);

    // Without gradients every matrix comes back all zero.
    for (int i = 1; i <= 3; ++i) {
        const auto tmat_fx = sst(i).tmat_fx;
        sst(i) = aerosec_state_type{};
        sst(i).tmat_fx.allocate(3, 4);
        sst(i).tmat_xv_ac.allocate(4, 3);
        sst(i).tmat_xv_34.allocate(4, 3);
        sst(i).tmat_xdott.allocate(4);
    }
    test_support::scratch_dir dir;
    {
        test_support::captured_log log(dir);
        system_data::verbose = 1;
        afm::setup_aero_fmat(1);
        EXPECT_TRUE(log.lines().empty());
        system_data::verbose = 2;
        afm::setup_aero_fmat(1);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Time used for setting up linear aero. force matrices:", 0), 0u);
        EXPECT_EQ(lines[0].size(), std::string("Time used for setting up linear aero. force matrices:").size() + 15);
        EXPECT_EQ(lines[0].substr(lines[0].size() - 3), " ms");
    }
    for (const auto& m : all_fmats())
        for (int j = 1; j <= m.m->size(2); ++j)
            for (int i = 1; i <= m.m->size(1); ++i) EXPECT_EQ((*m.m)(i, j), 0.0) << m.name;
}

}  // namespace
