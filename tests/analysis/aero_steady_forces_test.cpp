// Steady external load vector, steady-force stiffness, force transformation
// and aerodynamic matrices of an operational point on a small turbine whose
// blade carries uniform section loads.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "COMMON_LIB/constants.h"
#include "NUM_LIB/source/imsl_qd.h"
#include "analysis/model_aerodynamic_force_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_section_matrices_mod.h"
#include "analysis/model_shape_functions_mod.h"
#include "model/modules/utils.h"
#include "tests/analysis/blade_aero_model.h"
#include "tests/support/kinematics_fd.h"
#include "tests/support/test_files.h"

namespace {

namespace afm = model_aerodynamic_force_mod;

constexpr double tip = 6.0;  // three blade elements of 2 m
const double s_sec[] = {0.5, 1.5, 3.0, 5.0};

// A straight turbine along axis 3: the blade body has a pitch bearing and
// three elements; every section has the offset (vx, vy, 0), the force f and
// the moment m per unit length.
class SteadyForces : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::build_blade_aero_model(3, 2.0, {0.5, 1.5, 3.0, 5.0});
        test_support::blade_aero_kinematics();
        auto& sub = model_data::substructure(3);
        for (int i = 1; i <= 4; ++i) {
            sub.body_aero_data(sub.nbodies).aerosec_data(i).offset = vec3{vx, vy, 0.0};
            auto& st = sub.opstate(1).body_aero_state(sub.nbodies).aerosec_state(i);
            st.force_sub = f;
            st.moment = m;
        }
        system_data::blade_only = false;
        system_data::verbose = 0;
    }
    void TearDown() override {
        system_data::blade_only = false;
        system_data::verbose = 0;
    }
    const opstate_type& op() { return model_data::substructure(3).opstate(1); }
    int bearing() { return model_data::substructure(3).body_data(1).bear_data(1).idof_global; }
    int nd3() { return model_data::substructure(3).ndofs; }
    double vx = 0.3, vy = -0.2, m = 40.0;
    vec3 f{200.0, 1000.0, 50.0};
};

TEST_F(SteadyForces, TorqueAndThrustAreTheRotorsAndTheMomentsTheBlades) {
    afm::setup_steadyforce_fext(1);
    // Over the blade r = (vx, vy, s): B sum e2.(r x F) and B sum e2.F with B = 3.
    const double int_s = tip * tip / 2.0;
    EXPECT_NEAR(op().thrust, 3.0 * f(2) * tip, 1e-9);
    EXPECT_NEAR(op().torque, 3.0 * (f(1) * int_s - vx * f(3) * tip), 1e-9);
    // One blade; the chord axis 3 is e3, so the moment enters the pitch moment alone.
    EXPECT_NEAR(op().pitch_moment, (vx * f(2) - vy * f(1)) * tip + m * tip, 1e-9);
    EXPECT_NEAR(op().flap_moment, vy * f(3) * tip - f(2) * int_s, 1e-9);
    EXPECT_NEAR(op().edge_moment, f(1) * int_s - vx * f(3) * tip, 1e-9);
}

TEST_F(SteadyForces, LoadVectorCoversTheRotorDofsOnly) {
    afm::setup_steadyforce_fext(1);
    const auto fext = system_data::fext0;
    // The pitch bearing turns the loaded points about e3 and takes no moment.
    EXPECT_NEAR(fext(bearing()), (vx * f(2) - vy * f(1)) * tip, 1e-9);
    for (int j = 1; j < model_data::substructure(3).idof_first; ++j) EXPECT_EQ(fext(j), 0.0) << j;
    for (int j = model_data::substructure(3).idof_last + 1; j <= system_data::ndofs; ++j) EXPECT_EQ(fext(j), 0.0);
    // The axial translation of the tip node carries the axial force.
    const auto& last = model_data::substructure(3).body_data(1).element_data(3);
    EXPECT_NEAR(fext(last.idof_global(3)), f(3) * 2.0 / 2.0, 1e-9);
    // Rebuilt, not accumulated.
    afm::setup_steadyforce_fext(1);
    for (int j = 1; j <= system_data::ndofs; ++j) EXPECT_EQ(system_data::fext0(j), fext(j));
}

TEST_F(SteadyForces, TimingLinesOnlyFromVerbosityTwo) {
    EXPECT_EQ(afm::timing_line("Time used for setting up external aero. forces:", 12.5),
              "Time used for setting up external aero. forces:    12.50000 ms");
    EXPECT_EQ(afm::timing_line("x", 0.25), "x     0.25000 ms");
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    system_data::verbose = 1;
    afm::setup_steadyforce_fext(1);
    afm::setup_steadyforce_tk(1);
    afm::setup_aero_force_tmat(1);
    EXPECT_EQ(log.count("Time used"), 0);
    system_data::verbose = 2;
    afm::setup_steadyforce_fext(1);
    afm::setup_steadyforce_tk(1);
    afm::setup_aero_force_tmat(1);
    EXPECT_EQ(log.count("Time used for setting up external aero. forces:"), 1);
    EXPECT_EQ(log.count("Time used for setting up steady force stiffness matrix:"), 1);
    EXPECT_EQ(log.count("Time used for setting up aero. force transformation matrices:"), 1);
    EXPECT_EQ(log.count(" ms\n"), 3);
}

TEST_F(SteadyForces, SteadyForceStiffnessBlocks) {
    afm::setup_steadyforce_tk(1);
    const auto tk = system_data::steadyforce_tk;
    const int f0 = model_data::substructure(3).idof_first;
    const int l0 = model_data::substructure(3).idof_last;
    const int n = nd3();
    double largest = 0.0;
    for (int i = f0; i <= l0; ++i)
        for (int j = f0; j <= l0; ++j) {
            // Cosine and sine blocks are half the collective one.
            EXPECT_EQ(tk(j + n, i + n), 0.5 * tk(j, i));
            EXPECT_EQ(tk(j + 2 * n, i + 2 * n), 0.5 * tk(j, i));
            EXPECT_NEAR(tk(j, i), tk(i, j), 1e-9 * (1.0 + std::abs(tk(j, i))));
            largest = std::max(largest, std::abs(tk(j, i)));
        }
    EXPECT_GT(largest, 1.0);
    // Blade rows of base columns are empty; the base-base block is symmetric.
    for (int i = 1; i < f0; ++i) {
        for (int j = f0; j <= system_data::ndofs; ++j) EXPECT_EQ(tk(j, i), 0.0);
        for (int j = 1; j < f0; ++j) EXPECT_NEAR(tk(j, i), tk(i, j), 1e-9 * (1.0 + std::abs(tk(j, i))));
    }
    // Rebuilt from zero at every call.
    afm::setup_steadyforce_tk(1);
    for (int j = 1; j <= system_data::ndofs; ++j)
        for (int i = 1; i <= system_data::ndofs; ++i) ASSERT_EQ(system_data::steadyforce_tk(i, j), tk(i, j));
}

TEST_F(SteadyForces, SteadyForceStiffnessOfTheBladeOnlyAndWithoutForces) {
    system_data::blade_only = true;
    afm::setup_steadyforce_tk(1);
    const int f0 = model_data::substructure(3).idof_first;
    for (int i = 1; i < f0; ++i)
        for (int j = 1; j <= system_data::ndofs; ++j) {
            EXPECT_EQ(system_data::steadyforce_tk(i, j), 0.0);
            EXPECT_EQ(system_data::steadyforce_tk(j, i), 0.0);
        }
    system_data::blade_only = false;
    auto& sub = model_data::substructure(3);
    for (int i = 1; i <= 4; ++i) {
        auto& st = sub.opstate(1).body_aero_state(sub.nbodies).aerosec_state(i);
        st.force_sub = vec3{};
    }
    afm::setup_steadyforce_tk(1);
    for (int j = 1; j <= system_data::ndofs; ++j)
        for (int i = 1; i <= system_data::ndofs; ++i) ASSERT_EQ(system_data::steadyforce_tk(i, j), 0.0);
}

// Integral of the unit load of section i: a hat from the neighbouring breaks.
double hat_area(int i) {
    const double lo = i == 1 ? 0.0 : s_sec[i - 2];
    const double hi = i == 4 ? tip : s_sec[i];
    return (hi - lo) / 2.0;
}

TEST_F(SteadyForces, ForceTransformationOfThePitchBearing) {
    vy = 0.0;
    SetUp();
    afm::setup_aero_force_tmat(1);
    const auto& t = system_data::aero_force_tmat;
    const int nsec = 4, n = nd3(), q = bearing();
    for (int i = 1; i <= nsec; ++i) {
        const int c = 3 * (i - 1);
        // Force along chord axis 2 on the arm vx; moment about chord axis 3.
        EXPECT_NEAR(t(q, c + 1), 0.0, 1e-12);
        EXPECT_NEAR(t(q, c + 2), -3.0 * vx * hat_area(i), 1e-12) << i;
        EXPECT_NEAR(t(q, c + 3), -3.0 * hat_area(i), 1e-12) << i;
        // The cosine and sine loads land on their own DOF sets, scaled by 0.5.
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(t(q + n, c + j + 3 * nsec), 0.5 * t(q, c + j));
            EXPECT_EQ(t(q + 2 * n, c + j + 6 * nsec), 0.5 * t(q, c + j));
            EXPECT_EQ(t(q + n, c + j), 0.0);
        }
    }
}

TEST_F(SteadyForces, ForceTransformationOfTheBladeOnly) {
    afm::setup_aero_force_tmat(1);
    const auto full = system_data::aero_force_tmat;
    system_data::blade_only = true;
    afm::setup_aero_force_tmat(1);
    const auto& t = system_data::aero_force_tmat;
    const auto& sub = model_data::substructure(3);
    const int nsec = 4;
    for (int c = 1; c <= system_data::naeroforces; ++c)
        for (int r = 1; r <= system_data::ndofs; ++r) {
            if (r < sub.idof_first || r > sub.idof_last || c > 3 * nsec)
                ASSERT_EQ(t(r, c), 0.0) << r << "," << c;
            else
                ASSERT_EQ(t(r, c), full(r, c)) << r << "," << c;
        }
    // The tower and shaft rows of the full model carry all three load blocks.
    bool tower = false;
    for (int c = 1; c <= system_data::naeroforces; ++c) tower = tower || full(1, c) != 0.0;
    EXPECT_TRUE(tower);
}

TEST(SteadyForcesCases, OneSectionSpansTheWholeBlade) {
    test_support::build_blade_aero_model(3, 2.0, {3.0});
    test_support::blade_aero_kinematics();
    system_data::blade_only = true;
    auto& sub = model_data::substructure(3);
    sub.body_aero_data(sub.nbodies).aerosec_data(1).offset = vec3{0.5, 0.0, 0.0};
    afm::setup_aero_force_tmat(1);
    const int q = sub.body_data(1).bear_data(1).idof_global;
    // A hat from the root to the tip with its peak at the section.
    EXPECT_NEAR(system_data::aero_force_tmat(q, 2), -3.0 * 0.5 * 3.0, 1e-12);
    EXPECT_NEAR(system_data::aero_force_tmat(q, 3), -3.0 * 3.0, 1e-12);
    system_data::blade_only = false;
}

// The stiffness of loads fixed in the rotor's frame is the change of the
// steady load vector with the displacement, summed over the three blades:
// K_a0(j, i) = -3 dFEXT0(j)/dq_i, checked by central differences of the load
// vector over the DOFs that move the blade as a rigid body (the hub element's
// rotations and the pitch bearing) on a bent rotor.
// A rotor with a hub and a bent blade of three elements carrying four
// loaded sections with offset aerodynamic centres.
void bent_loaded_rotor() {
    test_support::build_blade_aero_model(3, 2.0, {0.5, 1.5, 3.0, 5.0}, 1, 1, true);
    auto& sub = model_data::substructure(3);
    sub.unit_vectors = mat33{0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0};
    for (int iop = 0; iop <= 1; ++iop) {
        auto& bk = sub.opstate(iop).body_kine(2);
        bk.rotation = misc_mat_fcn_mod::t_matrix(vec3{0.2, -0.1, 0.3});
        for (int e = 1; e <= 3; ++e) bk.element_kine(e).rotation_rel = misc_mat_fcn_mod::t_matrix(vec3{0.05 * e, 0.1, -0.2});
    }
    test_support::blade_aero_kinematics();
    for (int i = 1; i <= 4; ++i) {
        sub.body_aero_data(2).aerosec_data(i).offset = vec3{0.3, -0.1, 0.0};
        auto& st = sub.opstate(1).body_aero_state(2).aerosec_state(i);
        st.force_sub = vec3{100.0 * i, 1000.0, -30.0 * i};
    }
}

void loaded_rotor_kinematics() {
    model_kinematics_mod::element_position_rotation(1);
    model_data::substructure(1).opstate(1).derivatives_pending = true;
    model_kinematics_mod::element_position_rotation_derivatives(1);
}

TEST(SteadyForcesCases, StiffnessIsTheDerivativeOfTheLoadVector) {
    bent_loaded_rotor();
    auto& sub = model_data::substructure(3);
    auto kinematics = loaded_rotor_kinematics;
    kinematics();
    afm::setup_steadyforce_tk(1);
    const auto tk = system_data::steadyforce_tk;
    const auto& hub = sub.body_data(1).element_data(1);
    const int pitch = sub.body_data(2).bear_data(1).idof_global;
    const std::vector<int> dofs{hub.idof_global(4), hub.idof_global(5), hub.idof_global(6), pitch};
    const double h = 1e-5;
    double largest = 0.0;
    int pairs = 0;
    for (int qi : dofs) {
        test_support::apply_dof(qi, h, 1);
        kinematics();
        afm::setup_steadyforce_fext(1);
        const auto plus = system_data::fext0;
        test_support::apply_dof(qi, -2.0 * h, 1);
        kinematics();
        afm::setup_steadyforce_fext(1);
        const auto minus = system_data::fext0;
        test_support::apply_dof(qi, h, 1);
        for (int qj : dofs) {
            const auto& gi = model_data::global_dof_data(qi);
            const auto& gj = model_data::global_dof_data(qj);
            if (qi != qj && gi.dof_type == 3 && gj.dof_type == 3) continue;  // one node: its own angle order
            const double fd = -3.0 * (plus(qj) - minus(qj)) / (2.0 * h);
            EXPECT_NEAR(tk(qj, qi), fd, 1e-5 * (1.0 + std::abs(fd))) << qj << "," << qi;
            largest = std::max(largest, std::abs(fd));
            ++pairs;
        }
    }
    EXPECT_EQ(pairs, 10);
    EXPECT_GT(largest, 100.0);
    kinematics();
}

// The same relation for the rows of the blade elements' own DOFs (the axial
// translation and the rotations of each element's node, whose own element
// carries sections) against the pitch bearing, which turns the blade as a
// whole; and for the tower and shaft DOFs, which move the rotor's base but no
// loaded point relative to it, so that the loads of the blade DOFs do not
// change with them.
TEST(SteadyForcesCases, StiffnessOfTheOwnElementAndOfTheBaseDofs) {
    bent_loaded_rotor();
    auto& sub = model_data::substructure(3);
    loaded_rotor_kinematics();
    afm::setup_steadyforce_tk(1);
    const auto tk = system_data::steadyforce_tk;
    const int pitch = sub.body_data(2).bear_data(1).idof_global;
    std::vector<int> blade_dofs{pitch};
    for (int e = 1; e <= 3; ++e)
        for (int k : {3, 4, 5, 6}) blade_dofs.push_back(sub.body_data(2).element_data(e).idof_global(k));
    std::vector<int> base_dofs;
    for (int q = 1; q < sub.idof_first; ++q)
        if (test_support::dof_applicable(q)) base_dofs.push_back(q);
    ASSERT_FALSE(base_dofs.empty());
    const double h = 1e-5;
    auto load_change = [&](int qi) {
        test_support::apply_dof(qi, h, 1);
        loaded_rotor_kinematics();
        afm::setup_steadyforce_fext(1);
        auto d = system_data::fext0;
        test_support::apply_dof(qi, -2.0 * h, 1);
        loaded_rotor_kinematics();
        afm::setup_steadyforce_fext(1);
        for (int j = 1; j <= system_data::ndofs; ++j) d(j) = -3.0 * (d(j) - system_data::fext0(j)) / (2.0 * h);
        test_support::apply_dof(qi, h, 1);
        return d;
    };
    const auto fd = load_change(pitch);
    double largest = 0.0;
    for (int qj : blade_dofs) {
        EXPECT_NEAR(tk(qj, pitch), fd(qj), 1e-5 * (1.0 + std::abs(fd(qj)))) << qj;
        largest = std::max(largest, std::abs(fd(qj)));
    }
    EXPECT_GT(largest, 1000.0);
    for (int qi : base_dofs) {
        const auto fb = load_change(qi);
        for (int qj : blade_dofs) {
            EXPECT_NEAR(fb(qj), 0.0, 1e-6) << qj << "," << qi;
            EXPECT_EQ(tk(qj, qi), 0.0) << qj << "," << qi;
        }
    }
    loaded_rotor_kinematics();
}

// The generalised steady force of the blade loads on a DOF of the tower or
// the shaft (which moves the rotor's base), with the steady deflection of
// element `pe` of the blade taken from `x0_pe`: the section force function of
// a frame DOF integrated over the blade by the rule of the load vector (four
// Gauss points between the breaks of each element), loads fixed in the
// rotor's frame and no section moments.
double base_dof_force(int j, int pe, const model_kinematics_mod::nodal_dofs_type& x0_pe) {
    auto& sub = model_data::substructure(3);
    const auto& op = sub.opstate(1);
    const int b = sub.nbodies;
    const auto& body = sub.body_data(b);
    section_kine_type a;
    a.t0 = constants::i_3;
    for (int k = 1; k <= 3; ++k) a.t0 = utils::matmul(a.t0, model_data::substructure(k).rotation);
    a.dr0dxi = sub.first_derivative(j).position;
    a.dt0dxi = sub.first_derivative(j).rotation;
    double qx[4], qw[4];
    imsl_qd::dgqrul(4, 1, 0.0, 0.0, 0, nullptr, qx, qw);
    double sum = 0.0;
    for (int e = 1; e <= body.nelem; ++e) {
        const auto& ed = body.element_data(e);
        const auto& ek = op.body_kine(b).element_kine(e);
        const auto x0 = e == pe ? x0_pe : model_kinematics_mod::steady_state_nodal_dofs(ek);
        // The axial place of a point is its undeformed one: the shape
        // functions carry the elongation.
        double z0 = 0.0;
        for (int k = 1; k <= ed.naero + 1; ++k) {
            const double z1 = k <= ed.naero ? ed.zbreak(k) / ed.length : 1.0;
            for (int g = 0; g < 4; ++g) {
                const double zeta = (qx[g] + 1.0) * (z1 - z0) / 2.0 + z0;
                const double s = zeta * ed.length + ed.s_end - ed.length;
                const double w = qw[g] * (z1 - z0) / 2.0 * ed.length;
                model_kinematics_mod::deflection_type u0;
                mat33 tsect0;
                mat66 du;
                model_kinematics_mod::steady_state_deflection(model_shape_functions_mod::nsb_shape_fcn(ed, zeta),
                                                              ed.length * zeta, x0, u0, tsect0, du);
                vec3 v = afm::local_ac_pos(1, e, s);
                v(3) = 0.0;
                const auto fm = afm::steady_local_force_moment(1, s);
                const vec3 tv = utils::matmul(tsect0, v);
                const vec3 p{u0(1) + tv(1), u0(2) + tv(2), u0(3) + tv(3)};
                const vec3 r = utils::matmul(ek.rotation, p);
                for (int c = 1; c <= 3; ++c) a.r1(c) = ek.position(c) + r(c);
                a.t1 = utils::matmul(ek.rotation, tsect0);
                double q = 0.0;
                model_section_matrices_mod::sect_steady_aerodynamic_forces(a, vec3{fm(1), fm(2), fm(3)}, 0.0, q, 1);
                sum += w * q;
            }
            z0 = z1;
        }
    }
    return sum;
}

// The rows of the tower and shaft DOFs against the own DOFs of the blade's
// tip element (whose DOFs move no other element): -d/dq of the generalised
// force above, by central differences of the element's steady deflection,
// with the aerodynamic centres at `offset` times their offsets from the
// elastic axis.
void check_base_rows_against_own_dofs(double offset) {
    bent_loaded_rotor();
    auto& sub = model_data::substructure(3);
    for (int i = 1; i <= 4; ++i)
        sub.body_aero_data(2).aerosec_data(i).offset = vec3{0.3 * offset, -0.1 * offset, 0.0};
    loaded_rotor_kinematics();
    afm::setup_steadyforce_tk(1);
    const auto tk = system_data::steadyforce_tk;
    const int pe = sub.body_data(2).nelem;
    const auto& ed = sub.body_data(2).element_data(pe);
    const auto x0 = model_kinematics_mod::steady_state_nodal_dofs(sub.opstate(1).body_kine(2).element_kine(pe));
    const double h = 1e-6;
    double largest = 0.0;
    int rows = 0;
    for (int j = 1; j < sub.idof_first; ++j) {
        double row = 0.0;
        for (int c = 1; c <= 6; ++c) {
            auto xp = x0, xm = x0;
            xp(3 + c) += h;
            xm(3 + c) -= h;
            const double fd = -(base_dof_force(j, pe, xp) - base_dof_force(j, pe, xm)) / (2.0 * h);
            EXPECT_NEAR(tk(j, ed.idof_global(c)), fd, 1e-6 * (1.0 + std::abs(fd))) << "row " << j << ", own DOF " << c;
            row = std::max(row, std::abs(fd));
        }
        if (row > 0.0) ++rows;
        largest = std::max(largest, row);
    }
    EXPECT_GE(rows, 3);
    EXPECT_GT(largest, 100.0);
    loaded_rotor_kinematics();
}

// With the aerodynamic centres on the elastic axis the motion of a point by
// an own DOF is the element frame times the deflection's.
TEST(SteadyForcesCases, StiffnessOfTheBaseRowsAgainstTheOwnDofsOfAnElement) { check_base_rows_against_own_dofs(0.0); }

// Off the axis the turn of the section carries the offset as well, in the
// rows of the tower and shaft DOFs as in those of the blade DOFs.
TEST(SteadyForcesCases, StiffnessOfTheBaseRowsAgainstTheOwnDofsWithOffsetCentres) {
    check_base_rows_against_own_dofs(1.0);
}

TEST(SteadyForcesCases, ABladeWithoutSectionsHasNoAerodynamicLoads) {
    test_support::build_blade_aero_model(2, 2.0, {});
    test_support::blade_aero_kinematics();
    afm::setup_steadyforce_fext(1);
    afm::setup_steadyforce_tk(1);
    for (int j = 1; j <= system_data::ndofs; ++j) {
        EXPECT_EQ(system_data::fext0(j), 0.0);
        for (int i = 1; i <= system_data::ndofs; ++i) ASSERT_EQ(system_data::steadyforce_tk(i, j), 0.0);
    }
    EXPECT_EQ(model_data::substructure(3).opstate(1).torque, 0.0);
}

TEST_F(SteadyForces, AerodynamicMatricesAreTheProjectedForceMatrices) {
    using namespace system_data;
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    auto fill = [](farray<double, 2>& a, double base) {
        for (int j = 1; j <= a.size(2); ++j)
            for (int i = 1; i <= a.size(1); ++i) a(i, j) = base + 0.01 * i - 0.003 * j;
    };
    // Section gradients that make the load matrices of the point full.
    auto& sub = model_data::substructure(3);
    sub.opstate(1).wind_speed = 9.0;
    sub.opstate(1).rotor_speed = 1.1;
    sub.opstate(1).rotor_radius = 6.0;
    for (int i = 1; i <= naerosections; ++i) {
        auto& st = sub.opstate(1).body_aero_state(sub.nbodies).aerosec_state(i);
        st.position = vec3{0.0, 0.0, 1.0 + i};
        for (int k = 1; k <= 3; ++k)
            for (int m = 1; m <= 3; ++m) {
                st.tmat_fv_alpha(k, m) = 1.0 + 0.1 * k - 0.2 * m + i;
                st.tmat_fv_ac(k, m) = 2.0 - 0.3 * k + 0.1 * m;
                st.tmat_fv_34(k, m) = 0.5 * k * m;
            }
        st.tvec_f_dott = vec3{0.1, 0.2, 0.3};
    }
    aero_fdi2u.allocate(ndofs, 2);
    aero_fmat_di.allocate(naeroforces, 2);
    fill(aero_fmat_di, 5.0);
    aero_fdi2u = 9.0;
    dyninflow = 0;
    for (int pass = 1; pass <= 2; ++pass) {
        afm::setup_aerodynamic_matrices_3b(1);
        auto check = [&](const farray<double, 2>& b, const farray<double, 2>& c) {
            ASSERT_EQ(c.size(2), b.size(2));
            for (int j = 1; j <= b.size(2); ++j)
                for (int i = 1; i <= ndofs; ++i) {
                    double sum = 0.0;
                    for (int k = 1; k <= naeroforces; ++k) sum += aero_force_tmat(i, k) * b(k, j);
                    ASSERT_NEAR(c(i, j), sum, 1e-9 * (1.0 + std::abs(sum))) << i << "," << j;
                }
        };
        double norm = 0.0;
        for (const auto* m : {&aero_fmat_displ, &aero_fmat_vel, &aero_fmat_wind, &aero_fmat_wind_loc_v})
            for (int j = 1; j <= m->size(2); ++j)
                for (int i = 1; i <= m->size(1); ++i) norm += std::abs((*m)(i, j));
        EXPECT_GT(norm, 0.0);
        check(aero_fmat_displ, aero_tk);
        check(aero_fmat_vel, aero_tc);
        check(aero_fmat_wind, aero_tb_wind);
        check(aero_fmat_wind_loc_v, aero_tb_wind_loc_v);
        // No dynamic-stall states or flaps: empty products.
        EXPECT_EQ(aero_fds2u.size(2), 0);
        // Frozen inflow leaves the inflow product as it was.
        EXPECT_EQ(aero_fdi2u(3, 2), 9.0);
    }
    dyninflow = 2;
    afm::setup_aerodynamic_matrices_3b(1);
    double sum = 0.0;
    for (int k = 1; k <= naeroforces; ++k) sum += aero_force_tmat(3, k) * aero_fmat_di(k, 2);
    EXPECT_NEAR(aero_fdi2u(3, 2), sum, 1e-9 * (1.0 + std::abs(sum)));
    dyninflow = 0;
    quenmarglobals::error_flag = false;
}

}  // namespace
