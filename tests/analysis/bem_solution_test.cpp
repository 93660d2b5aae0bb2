// Airfoil coefficient functions and the blade element momentum solution of
// the steady state on a small rotor held in memory.
#include <gtest/gtest.h>

#include <cmath>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl_cs.h"
#include "analysis/compute_bem_eqs_mod.h"
#include "analysis/misc_fcn_mod.h"
#include "tests/support/rotor_model.h"
#include "tests/support/test_files.h"

namespace {

const std::vector<double> kRadii{10.0, 20.0, 31.5, 45.0, 55.0, 62.0};

class BemSolution : public ::testing::Test {
protected:
    void SetUp() override {
        quenmarglobals::error_flag = false;
        test_support::build_rotor_model(kRadii, 63.0, 8.0, 1.2);
    }
    void TearDown() override {
        system_data::steady_state_convergence_limits = convergence_limits_type{};
        quenmarglobals::error_flag = false;
    }
    aerosec_state_type& state(int i, int iop = 1) {
        auto& sub = model_data::substructure(3);
        return sub.opstate(iop).body_aero_state(sub.nbodies).aerosec_state(i);
    }
    test_support::scratch_dir dir_;
};

double polar_cl(double a) { return 2.0 * constants::pi * std::sin(a) * std::cos(a); }

TEST_F(BemSolution, CoefficientsShiftLargeAnglesByPiAndWarnOutsideTheRange) {
    test_support::captured_log log(dir_);
    struct shift_case {
        double aoa, shifted;
    };
    for (const shift_case c : {shift_case{3.5, 3.5 - constants::pi}, shift_case{-3.5, -3.5 + constants::pi},
                               shift_case{constants::pi, constants::pi}, shift_case{0.2, 0.2}}) {
        double a = c.aoa;
        const double v = misc_fcn_mod::cl(2, a);
        EXPECT_DOUBLE_EQ(a, c.shifted) << c.aoa;
        EXPECT_NEAR(v, polar_cl(c.shifted), 2e-3) << c.aoa;
    }
    EXPECT_EQ(log.text(), "");
    // 7.0 becomes 7.0 - pi, above the valid range: a warning naming the section,
    // and the continued end cubic.
    double a = 7.0;
    const double v = misc_fcn_mod::cl(5, a);
    EXPECT_DOUBLE_EQ(a, 7.0 - constants::pi);
    EXPECT_EQ(log.lines().back(), "AOA =  3.858 is out of range in cl at aerodynamic point no.   5");
    const auto& sd = model_data::substructure(3).body_aero_data(1).aerosec_data(5);
    const int n = sd.npoints - 1;
    const double h = a - sd.aoa_break(n);
    EXPECT_DOUBLE_EQ(v, sd.cl_cs(1, n) + h * (sd.cl_cs(2, n) + h * (sd.cl_cs(3, n) + h * sd.cl_cs(4, n))));
    a = 7.0;
    misc_fcn_mod::cdp(5, a);
    EXPECT_EQ(log.lines().back(), "AOA =  3.858 is out of range in cdp at aerodynamic point no.   5");
}

TEST_F(BemSolution, SlopesAgreeWithDifferencesAndTheSecondSlopeIsZero) {
    const double h = 1e-5;
    for (double a0 : {-1.0, 0.1, 0.5}) {
        double a = a0, ap = a0 + h, am = a0 - h;
        EXPECT_NEAR(misc_fcn_mod::clp(1, a), (misc_fcn_mod::cl(1, ap) - misc_fcn_mod::cl(1, am)) / (2 * h), 1e-6);
        a = a0, ap = a0 + h, am = a0 - h;
        EXPECT_NEAR(misc_fcn_mod::cdp(1, a), (misc_fcn_mod::cd(1, ap) - misc_fcn_mod::cd(1, am)) / (2 * h), 1e-6);
        a = a0, ap = a0 + h, am = a0 - h;
        EXPECT_NEAR(misc_fcn_mod::cmp(1, a), (misc_fcn_mod::cm(1, ap) - misc_fcn_mod::cm(1, am)) / (2 * h), 1e-6);
    }
    double a = 0.3;
    testing::internal::CaptureStdout();
    EXPECT_EQ(misc_fcn_mod::clpp(1, a), 0.0);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("error in dcsder, only first order derivative"),
              std::string::npos);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

// The section's cubic a(CT), continued linearly from 2.5, with the sign of CT.
double a_of_ct(double ct) {
    const double k0 = 0.0, k1 = 0.24604, k2 = 0.058593, k3 = 0.088251;
    const double c = std::abs(ct);
    double a = c < 2.5 ? k0 + k1 * c + k2 * c * c + k3 * c * c * c
                       : (k0 + 2.5 * k1 + 6.25 * k2 + 15.625 * k3) + (k1 + 5 * k2 + 18.75 * k3) * (c - 2.5);
    return (ct < 0 ? -1.0 : 1.0) * std::abs(a);
}

TEST_F(BemSolution, ConvergedSectionsSatisfyTheMomentumRelations) {
    int iop = 1;
    compute_bem_eqs_mod::compute_bem_solution(iop);
    ASSERT_FALSE(quenmarglobals::error_flag);
    const double v = 8.0, om = 1.2, rho = 1.225, rtip = 63.0;
    for (int i = 1; i <= static_cast<int>(kRadii.size()); ++i) {
        const auto& st = state(i);
        const auto& sd = model_data::substructure(3).body_aero_data(1).aerosec_data(i);
        const double r = kRadii[i - 1], c = sd.chord;
        const double a = st.axial_induction, ap = st.tangential_induction;
        EXPECT_GT(a, 0.0);
        EXPECT_LT(a, 0.6);
        // Axial momentum: a = a(CT / F), within the relaxed iteration's tolerance.
        EXPECT_NEAR(a, a_of_ct(st.ct_local), 1e-4) << i;
        // Angular momentum: a' = Ct / (4 (1 - a) lambda), Ct from the torque of the section force.
        const double lambda = r * om / v, sigma = 3.0 * c / (2 * constants::pi * r);
        const double kappa = std::sqrt(c * c / 16 + r * r) / r;
        const double ctt = kappa * sigma * (r * st.force_sub(1) / r) / (rho / 2 * c * v * v);
        EXPECT_NEAR(ap, ctt / (4 * (1 - a) * lambda), 1e-4) << i;
        // Inflow and attack angle of the untwisted section coincide.
        EXPECT_NEAR(st.phi, std::atan2((1 - a) * v, (1 + ap) * om * r), 1e-4);
        EXPECT_NEAR(st.aoa, st.phi, 1e-4);
        // Tip loss of the section's own inflow angle.
        const double f = std::max(2 / constants::pi * std::acos(std::exp(-3.0 * (1 - r / rtip) / (2 * r / rtip * std::sin(st.phi)))), 0.001);
        EXPECT_NEAR(st.ct_f / st.ct_local, f, 1e-9);
        // Momentum balance of the annulus with tip loss: the thrust of the
        // blades on the annulus (the section force) is F times the thrust
        // that the annulus's momentum loss at induction a gives, so the
        // local coefficient that sets the induction is the section's thrust
        // coefficient divided by F.
        const double ct_force = kappa * sigma * st.force_sub(2) / (rho / 2 * c * v * v);
        EXPECT_NEAR(f * st.ct_local, ct_force, 2e-4 * std::abs(ct_force)) << i;
        EXPECT_NEAR(st.ct_f, ct_force, 2e-4 * std::abs(ct_force)) << i;
        EXPECT_NEAR(st.v_axial_induced, a * v, 1e-12);
        EXPECT_NEAR(st.v_rel, std::hypot((1 - a) * v, (1 + ap) * om * r), 1e-3);
        EXPECT_NEAR(st.moment, rho / 2 * c * c * st.v_rel * st.v_rel * st.cm_total, 1e-9);
    }
    // At half the tip radius the tip-loss exponent is -1.5 / sin(phi).
    system_data::naerosections = 1;
    auto& st = state(1);
    st.position = vec3{0.0, 0.0, 31.5};
    compute_bem_eqs_mod::compute_bem_solution(iop);
    EXPECT_NEAR(st.ct_f / st.ct_local, 2 / constants::pi * std::acos(std::exp(-1.5 / std::sin(st.phi))), 1e-12);
}

TEST_F(BemSolution, WithoutInductionOrTipLoss) {
    int iop = 1;
    system_data::include_induction = false;
    compute_bem_eqs_mod::compute_bem_solution(iop);
    ASSERT_FALSE(quenmarglobals::error_flag);
    const auto& st = state(3);
    EXPECT_EQ(st.axial_induction, 0.0);
    EXPECT_EQ(st.tangential_induction, 0.0);
    EXPECT_DOUBLE_EQ(st.phi, std::atan2(8.0, 1.2 * 31.5));
    EXPECT_EQ(st.ct_f, st.ct_local);

    system_data::include_induction = true;
    system_data::include_tipcorrect = false;
    compute_bem_eqs_mod::compute_bem_solution(iop);
    EXPECT_EQ(state(6).ct_f, state(6).ct_local);
    EXPECT_NEAR(state(6).axial_induction, a_of_ct(state(6).ct_local), 1e-4);
}

TEST_F(BemSolution, ThrustCoefficientIsLimitedToFourAndContinuedLinearly) {
    // A polar of strongly negative lift drives CT below -4.
    auto& sd = model_data::substructure(3).body_aero_data(1).aerosec_data(4);
    for (int k = 1; k <= sd.npoints; ++k) {
        sd.cl_cs(1, k) = -20.0;
        for (int j = 2; j <= 4; ++j) sd.cl_cs(j, k) = 0.0;
    }
    system_data::steady_state_convergence_limits.bem_relaxation = 1.0;
    int iop = 1;
    compute_bem_eqs_mod::compute_bem_solution(iop);
    const auto& st = state(4);
    EXPECT_EQ(st.ct_local, -4.0);
    EXPECT_DOUBLE_EQ(st.axial_induction, a_of_ct(-4.0));
}

TEST_F(BemSolution, SectionBeyondTheTipAndFailedIterations) {
    test_support::captured_log log(dir_);
    state(6).position = vec3{0.0, 0.0, 64.0};
    int iop = 1;
    compute_bem_eqs_mod::compute_bem_solution(iop);
    EXPECT_EQ(log.count("WARNING in steady state computation: Radius of aeropoint  6 is 64.000 m but the outer "
                        "radius of blade tip is 63.000 m"),
              1);
    EXPECT_TRUE(std::isfinite(state(6).axial_induction));

    // Too few iterations: section 1 fails with three lines, the others keep their state.
    system_data::steady_state_convergence_limits.bem_max_iterations = 3;
    for (int i = 1; i <= 6; ++i) state(i).axial_induction = state(i).tangential_induction = 0.0;
    compute_bem_eqs_mod::compute_bem_solution(iop);
    EXPECT_TRUE(quenmarglobals::error_flag);
    const auto lines = log.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], " Maximum number (    3) of BEM iterations exceeded");
    EXPECT_EQ(lines[lines.size() - 2], " Check profile coefficients for aerodynamic calc. point no.   1");
    EXPECT_EQ(lines[lines.size() - 1], " Or try to reduce the tip speed ratio interval.");
    EXPECT_EQ(state(1).axial_induction, 0.0);
    EXPECT_EQ(state(2).axial_induction, 0.0);
}

TEST_F(BemSolution, StandingRotorAndZeroWindStoreNoNaN) {
    // Rotor speed 0: no wake rotation, a' stays 0.
    auto& sub = model_data::substructure(3);
    sub.opstate(1).rotor_speed = 0.0;
    int iop = 1;
    compute_bem_eqs_mod::compute_bem_solution(iop);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(state(i).tangential_induction, 0.0);
        EXPECT_TRUE(std::isfinite(state(i).axial_induction));
    }
    // Wind speed 0: the induction change is not finite, the section fails.
    quenmarglobals::error_flag = false;
    test_support::captured_log log(dir_);
    sub.opstate(1).rotor_speed = 1.2;
    sub.opstate(1).wind_speed = 0.0;
    const double a_before = state(1).axial_induction;
    compute_bem_eqs_mod::compute_bem_solution(iop);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(state(1).axial_induction, a_before);
    EXPECT_TRUE(log.has(" Or try to reduce the tip speed ratio interval."));
}

}  // namespace
