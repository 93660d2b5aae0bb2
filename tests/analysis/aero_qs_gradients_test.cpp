// Quasi-steady torque and thrust gradients: the choice of the pitch,
// generator and thrust DOFs with their warnings, the section force changes
// per unit pitch, wind speed and rotor speed, and their projections.
#include <cmath>

#include <gtest/gtest.h>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_aerodynamic_force_mod.h"
#include "tests/analysis/blade_aero_model.h"
#include "tests/support/test_files.h"

namespace {

namespace afm = model_aerodynamic_force_mod;

constexpr double k_fv = 0.8;     // each of the two inflow matrices is k_fv/2 times the identity
constexpr double k_alpha = 0.3;  // the displacement matrix: k_alpha times the identity

class QsGradients : public ::testing::Test {
protected:
    void build(bool hub = false, bool rotor = false) {
        test_support::build_blade_aero_model(3, 2.0, {0.5, 1.5, 3.0, 5.0}, 1, 1, hub);
        if (rotor) {
            // The rotor's frame turned so that its axis e2 is the shaft axis
            // and the blade (its axis e3) stands radially.
            mat33& u = model_data::substructure(3).unit_vectors;
            u = mat33{0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0};
        }
        test_support::blade_aero_kinematics();
        auto& sub = model_data::substructure(3);
        auto& op = sub.opstate(1);
        op.wind_speed = 8.0;
        op.rotor_speed = 0.0;
        for (int i = 1; i <= 4; ++i) {
            sub.body_aero_data(sub.nbodies).aerosec_data(i).offset = vec3{0.3, 0.0, 0.0};
            auto& st = op.body_aero_state(sub.nbodies).aerosec_state(i);
            st.axial_induction = 0.25;
            st.tangential_induction = 0.01;
            for (int k = 1; k <= 3; ++k) {
                st.tmat_fv_ac(k, k) = st.tmat_fv_34(k, k) = 0.5 * k_fv;
                st.tmat_fv_alpha(k, k) = k_alpha;
            }
        }
        system_data::blade_only = false;
    }
    void SetUp() override { build(); }
    void TearDown() override { system_data::blade_only = false; }
    opstate_type& op() { return model_data::substructure(3).opstate(1); }
    body_data_type& blade() { return model_data::substructure(3).body_data(model_data::substructure(3).nbodies); }
    body_data_type& shaft() { return model_data::substructure(2).body_data(1); }
    test_support::scratch_dir dir;
};

TEST_F(QsGradients, SectionForceChangesAndTheirProjections) {
    // A dynamic-stall state on the last section: inflow (0, 2, 0) and (0, 1, 0)
    // into it, inverse state matrix 0.5, its force (1, 0, 4).
    auto& st4 = op().body_aero_state(model_data::substructure(3).nbodies).aerosec_state(4);
    st4.tmat_xv_ac.allocate(1, 3);
    st4.tmat_xv_34.allocate(1, 3);
    st4.inv_amat_ds.allocate(1, 1);
    st4.tmat_fx.allocate(3, 1);
    st4.tmat_xv_ac(1, 2) = 2.0;
    st4.tmat_xv_34(1, 2) = 1.0;
    st4.inv_amat_ds(1, 1) = 0.5;
    st4.tmat_fx(1, 1) = 1.0;
    st4.tmat_fx(3, 1) = 4.0;
    test_support::captured_log log(dir);
    afm::compute_qs_gradients(1);
    EXPECT_EQ(log.count("QS gradient"), 0);
    const int pitch = blade().bear_data(1).idof_global;
    const int gen = shaft().bear_data(1).idof_global;
    const int thrust = shaft().element_data(1).idof_global(3);
    const auto& fd = system_data::aero_fmat_displ;
    const auto& fw = system_data::aero_fmat_wind;
    // Pitch about e3 in the frozen inflow (1 - a) V0 e2: the chord frame sees
    // ((1 - a) V0, 0, 0). Turning the section is a displacement: the
    // displacement matrix and the three-quarter-chord matrix act, not the
    // matrix of an inflow change at the aerodynamic centre.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(fd(3 * i - 2, pitch), (k_alpha + 0.5 * k_fv) * 0.75 * 8.0, 1e-12) << i;
        EXPECT_NEAR(fd(3 * i - 1, pitch), 0.0, 1e-12);
        // Unit wind along e2 is (0, 1, 0) in the undeflected chord frames.
        EXPECT_NEAR(fw(3 * i - 2, 1), 0.0, 1e-12);
        EXPECT_NEAR(fw(3 * i - 1, 1), k_fv, 1e-12);
    }
    // The state adds F_x inv (X_ac + X_34) dv = (1.5, 0, 6) to the wind change.
    EXPECT_NEAR(fw(10, 1), 1.5, 1e-12);
    EXPECT_NEAR(fw(11, 1), k_fv, 1e-12);
    EXPECT_NEAR(fw(12, 1), 6.0, 1e-12);
    // Without steady forces the pitch gradients are the projections alone.
    const auto& t = system_data::aero_force_tmat;
    double dq_pitch = 0.0, dt_pitch = 0.0, dq_wind = 0.0, dt_wind = 0.0;
    for (int k = 1; k <= system_data::naeroforces_bld; ++k) {
        dq_pitch += t(gen, k) * fd(k, pitch);
        dt_pitch += t(thrust, k) * fd(k, pitch);
        dq_wind += t(gen, k) * fw(k, 1);
        dt_wind += t(thrust, k) * fw(k, 1);
    }
    const auto& g = op().gradients_fw;
    EXPECT_DOUBLE_EQ(g(1), dq_pitch);
    EXPECT_DOUBLE_EQ(g(2), dq_wind);
    EXPECT_DOUBLE_EQ(g(4), dt_pitch);
    EXPECT_DOUBLE_EQ(g(5), dt_wind);
    // The shaft of this turbine is the blade's own axis: turning it moves
    // no section across the inflow, so the rotor-speed gradients are zero.
    EXPECT_NEAR(g(3), 0.0, 1e-12);
    EXPECT_NEAR(g(6), 0.0, 1e-12);
    // Repeatable.
    const auto first = g;
    afm::compute_qs_gradients(1);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(op().gradients_fw(k), first(k));
}

// A rotor about the shaft axis: the wind speed changes the torque and the
// thrust by the blade sums of the changed section forces, B sum e2.(r x dF)
// and B sum e2.dF, with the transformation's sign.
TEST_F(QsGradients, WindSpeedGradientsOfARotorByHand) {
    build(false, true);
    auto& sub = model_data::substructure(3);
    const double c = 0.4;
    for (int i = 1; i <= 4; ++i) {
        auto& st = op().body_aero_state(sub.nbodies).aerosec_state(i);
        st.tmat_fv_ac(1, 2) = st.tmat_fv_34(1, 2) = 0.5 * c * k_fv;
    }
    test_support::captured_log log(dir);
    afm::compute_qs_gradients(1);
    // The unit section loads fall to zero at the root and the tip: the
    // integrals of s g(s) and g(s) of the spread section values are 15.125 and 5.25.
    EXPECT_NEAR(op().gradients_fw(2), -3.0 * c * k_fv * 15.125, 1e-9);
    EXPECT_NEAR(op().gradients_fw(5), -3.0 * k_fv * 5.25, 1e-9);
}

TEST_F(QsGradients, BladeOnlyIsRestoredAndTheTransformationHasAllRows) {
    system_data::blade_only = true;
    test_support::captured_log log(dir);
    afm::compute_qs_gradients(1);
    EXPECT_TRUE(system_data::blade_only);
    bool tower = false;
    for (int c = 1; c <= system_data::naeroforces; ++c) tower = tower || system_data::aero_force_tmat(1, c) != 0.0;
    EXPECT_TRUE(tower);
}

TEST_F(QsGradients, NoPitchBearingAndNoHubIsAnErrorWithZeroResults) {
    blade().nbear = 0;
    op().gradients_fw = 7.0;
    system_data::aero_force_tmat = 5.0;
    test_support::captured_log log(dir);
    quenmarglobals::error_flag = false;
    afm::compute_qs_gradients(1);
    EXPECT_EQ(log.count("Error QS gradient computation: There is no pitch bearing and no hub element.\n"), 1);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(op().gradients_fw(k), 0.0);
    EXPECT_EQ(system_data::aero_force_tmat(1, 1), 5.0);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(QsGradients, PitchBearingNotAboutAxisThreeFallsBackOnTheFirstElement) {
    blade().bear_data(1).axis = 1;
    test_support::captured_log log(dir);
    afm::compute_qs_gradients(1);
    EXPECT_EQ(
        log.count("Warning QS gradient computation: The bearing of the blade is not a rotation about the e3 axis\n"),
        1);
    // The first element's own rotation is outside its derivative records:
    // its terms are zero, the others finite.
    const int pitch = blade().element_data(1).idof_global(6);
    for (int i = 1; i <= 3 * system_data::naerosections; ++i)
        EXPECT_TRUE(std::isfinite(system_data::aero_fmat_displ(i, pitch)));
    EXPECT_EQ(system_data::aero_fmat_displ(1, pitch), 0.0);  // section 1 lies on element 1
    for (int k = 1; k <= 6; ++k) EXPECT_TRUE(std::isfinite(op().gradients_fw(k)));
}

TEST_F(QsGradients, NoPitchBearingTakesTheHubsLastElement) {
    build(true);
    blade().nbear = 0;
    test_support::captured_log log(dir);
    afm::compute_qs_gradients(1);
    EXPECT_EQ(log.count("Warning QS gradient computation: There is no pitch bearing.\n"), 1);
    // The hub's last rotation about axis 3 turns the blade like a pitch bearing.
    const int pitch = model_data::substructure(3).body_data(1).element_data(1).idof_global(6);
    EXPECT_NEAR(system_data::aero_fmat_displ(1, pitch), (k_alpha + 0.5 * k_fv) * 0.75 * 8.0, 1e-12);
}

TEST_F(QsGradients, GeneratorFallBacks) {
    {
        shaft().bear_data(1).axis = 2;
        test_support::captured_log log(dir);
        afm::compute_qs_gradients(1);
        EXPECT_EQ(log.count("Warning QS gradient computation: The generator bearing is not a rotation about the e3 "
                            "axis\n"),
                  1);
    }
    shaft().nbear = 0;
    test_support::captured_log log(dir, 97002);
    afm::compute_qs_gradients(1);
    EXPECT_EQ(log.count("Warning QS gradient computation: There is no generator bearing.\n"), 1);
    // The generator DOF is the shaft element's rotation about axis 3.
    const int gen = shaft().element_data(1).idof_global(6);
    EXPECT_TRUE(std::isfinite(system_data::aero_fmat_displ(1, gen)));
}

}  // namespace
