// Controller tuning of the pitch region: the aerodynamic gains of the
// region-3 points from the quasi-steady gradients, their least-squares fits
// over the pitch angle, the pitch gains with and without the constant-power
// term, the scheduling coefficients and the report lines, against a hand
// calculation on points whose gradients follow a known law in the pitch.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_controller_input_mod.h"
#include "analysis/model_aerodynamic_force_mod.h"
#include "analysis/model_translator_mod.h"
#include "analysis/model_translator_stages.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "tests/analysis/blade_aero_model.h"
#include "tests/support/test_files.h"

namespace {

namespace cci = compute_controller_input_mod;

constexpr int npoints = 5;
constexpr double inertia = 4.0e6;  // rotor inertia at the first point [kg m^2]

std::vector<std::string> report_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The numbers of a report line (texts between them skipped).
std::vector<double> numbers(const std::string& line) {
    std::vector<double> v;
    std::string s = line;
    for (char& c : s)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'E')) c = ' ';
    std::istringstream in(s);
    for (std::string w; in >> w;) {
        try {
            std::size_t k = 0;
            const double x = std::stod(w, &k);
            if (k == w.size()) v.push_back(x);
        } catch (...) {
        }
    }
    return v;
}

// The F14.5 fields of a row of aerodynamic gains.
std::vector<double> fields(const std::string& line) {
    std::vector<double> v;
    for (std::size_t k = 0; k + 14 <= line.size(); k += 14) v.push_back(std::stod(line.substr(k, 14)));
    return v;
}

// A rotor (the blade of four sections on a shaft, its axis along e2) whose
// region-3 points 1 to 5 sit at the pitch angles theta_k. The section load
// gradients of point k are those of a unit point times the factor
// scale(theta_k), so that every torque gradient of point k is scale(theta_k)
// times the gradient of the unit point: a law in the pitch that the fits
// must recover.
class PitchTuning : public ::testing::Test {
protected:
    void build(double (*scale)(double)) {
        // The angle conversions as the program's start-up sets them.
        constants::raddeg = 180.0 / constants::pi;
        constants::degrad = constants::pi / 180.0;
        test_support::build_blade_aero_model(3, 2.0, {0.5, 1.5, 3.0, 5.0}, npoints);
        model_data::substructure(3).unit_vectors = mat33{0.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 0.0, 0.0};
        test_support::blade_aero_kinematics(npoints);
        auto& sub = model_data::substructure(3);
        for (int p = 0; p <= npoints; ++p) {
            auto& op = sub.opstate(p);
            op.wind_speed = 12.0;
            op.rotor_speed = 1.2;
            const double f = p == 0 ? 1.0 : scale(theta(p));
            op.pitch = -theta(p);  // the analysis model's sign
            for (int i = 1; i <= 4; ++i) {
                auto& st = op.body_aero_state(sub.nbodies).aerosec_state(i);
                st.axial_induction = 0.2;
                st.tangential_induction = 0.01;
                for (int k = 1; k <= 3; ++k) {
                    st.tmat_fv_alpha(k, k) = 0.3 * f;
                    st.tmat_fv_ac(k, k) = 0.5 * f;
                    st.tmat_fv_34(k, k) = 0.1 * f;
                }
                st.tmat_fv_alpha(1, 2) = 0.2 * f;
                st.tmat_fv_ac(1, 2) = 0.7 * f;
            }
            system_data::opstate_mat(p).setup_done = true;  // structural matrices in place
        }
        sub.opstate(1).rotor_inertia = inertia;
        system_data::blade_only = false;
        model_data::idof_gen_global = model_data::substructure(2).body_data(1).bear_data(1).idof_global;
        // Point 0 holds the unit gradients.
        model_aerodynamic_force_mod::compute_qs_gradients(0);
        unit_dq_dpitch = sub.opstate(0).gradients_fw(1);
        unit_dq_domega = sub.opstate(0).gradients_fw(3);
        ASSERT_NE(unit_dq_dpitch, 0.0);
        ASSERT_NE(unit_dq_domega, 0.0);

        system_data::iregion1 = 0;
        system_data::iregion2 = 1;
        system_data::iregion3 = 1;
        system_data::iregion4 = npoints;
        cci::kfactor_fit.deallocate();
        cci::kfactor_fit.allocate(0);
        system_data::omega_pole_part = 0.5;
        system_data::ksi_pole_part = 0.7;
        system_data::omega_pole_full = 2.0 * constants::pi * 0.1;
        system_data::ksi_pole_full = 0.6;
        system_data::maxpow = 2000.0;  // kW
        system_data::maxgen = 1.5;     // rad/s
        system_data::gearratio = 1.0;
        system_data::controller_input_filename = dir.file("tuning.txt");
        quenmarglobals::error_flag = false;
        quenmarglobals::runcomputation = true;
    }
    void TearDown() override {
        system_data::n_gain_scheduling = 1;
        system_data::rotorspeed_gs = true;
        system_data::constant_power = true;
    }
    static double theta(int p) { return 0.04 * (p - 1); }  // 0 to 0.16 rad
    double unit_dq_dpitch = 0.0, unit_dq_domega = 0.0;
    test_support::scratch_dir dir;
    test_support::captured_log log{dir};
};

constexpr double k1 = 0.12;    // rad
constexpr double k2 = 0.015;   // rad^2
double linear_law(double th) { return 1.0 + th / k1; }
double quadratic_law(double th) { return 1.0 + th / k1 + th * th / k2; }

// dQ/dtheta (theta = -pitch) at zero pitch is c1 = -unit dQ/dpitch. A speed
// loop I dw/dt = c1 dtheta with dtheta = -(Kp w + Ki int w) has the poles
// s^2 + 2 ksi omega s + omega^2 for Kp = 2 ksi omega I / (-c1) and
// Ki = omega^2 I / (-c1); constant power adds the term P / Omega^2 / (-c1)
// that cancels the generator's falling torque.
void expect_gains(double c1, double dqdo0, double power_term, const std::vector<std::string>& lines) {
    const double w = 2.0 * constants::pi * 0.1;
    const auto& pc = model_data::pi_pitch_controller;
    EXPECT_NEAR(pc.ki, w * w * inertia / (-c1), 1e-12 * std::fabs(pc.ki));
    EXPECT_NEAR(pc.kp, 2.0 * 0.6 * w * inertia / (-c1) + power_term / (-c1), 1e-12 * std::fabs(pc.kp));
    EXPECT_NEAR(pc.kp2, dqdo0 / (-c1), 1e-12 * std::fabs(pc.kp2));
    ASSERT_GE(lines.size(), 9u);
    EXPECT_NEAR(numbers(lines[7])[0], pc.kp, 1e-6 * std::fabs(pc.kp));
    EXPECT_NEAR(numbers(lines[8])[0], pc.ki, 1e-6 * std::fabs(pc.ki));
}

TEST_F(PitchTuning, LinearLawWithConstantPower) {
    build(linear_law);
    system_data::n_gain_scheduling = 1;
    system_data::rotorspeed_gs = true;
    system_data::constant_power = true;
    EXPECT_EQ(cci::compute_controller_input(), 0);
    EXPECT_FALSE(quenmarglobals::error_flag);
    const double c1 = -unit_dq_dpitch, dqdo0 = unit_dq_domega;
    ASSERT_EQ(cci::nreg3, npoints);
    for (int k = 1; k <= npoints; ++k) {
        EXPECT_DOUBLE_EQ(cci::reg3_theta(k), theta(k));
        EXPECT_NEAR(cci::dqaero_dtheta(k), c1 * linear_law(theta(k)), 1e-10 * std::fabs(c1));
        EXPECT_NEAR(cci::dqdt_fit(k), c1 * linear_law(theta(k)), 1e-9 * std::fabs(c1));
        EXPECT_NEAR(cci::dqdo_fit(k), dqdo0 * linear_law(theta(k)), 1e-9 * std::fabs(dqdo0));
    }
    const auto& pc = model_data::pi_pitch_controller;
    EXPECT_NEAR(pc.k1, 1.0 / k1, 1e-9);
    EXPECT_EQ(pc.k2, 0.0);
    EXPECT_NEAR(pc.ko1, 1.0 / k1, 1e-9);
    EXPECT_EQ(pc.ko2, 0.0);
    const auto lines = report_lines(system_data::controller_input_filename);
    expect_gains(c1, dqdo0, 1000.0 * 2000.0 / (1.5 * 1.5), lines);
    ASSERT_EQ(lines.size(), 9u + 8u + npoints);
    EXPECT_EQ(lines[6], "PI pitch angle controller in region 3 (constant speed, constant power)");
    // K1 in degrees and the fitted gradient at zero pitch in kNm/deg.
    const auto l10 = numbers(lines[9]);
    EXPECT_NEAR(l10[1], k1 * constants::raddeg, 1e-4);
    EXPECT_NEAR(l10[2], c1 * 0.001 * constants::degrad, 1e-5);
    const auto l13 = numbers(lines[12]);
    EXPECT_NEAR(l13[1], k1 * constants::raddeg, 1e-4);
    EXPECT_NEAR(l13[2], dqdo0 * 0.001, 1e-5);
    // The last row: theta, the gradient and its fit, per degree.
    const auto row = fields(lines.back());
    ASSERT_EQ(row.size(), 5u);
    EXPECT_NEAR(row[0], theta(npoints) * constants::raddeg, 1e-5);
    EXPECT_NEAR(row[1], c1 * linear_law(theta(npoints)) * 0.001 * constants::degrad, 1e-5);
    EXPECT_NEAR(row[2], row[1], 1e-5);
}

TEST_F(PitchTuning, QuadraticLawWithConstantTorque) {
    build(quadratic_law);
    system_data::n_gain_scheduling = 2;
    system_data::rotorspeed_gs = true;
    system_data::constant_power = false;
    cci::compute_controller_input();
    EXPECT_FALSE(quenmarglobals::error_flag);
    const double c1 = -unit_dq_dpitch, dqdo0 = unit_dq_domega;
    const auto& pc = model_data::pi_pitch_controller;
    EXPECT_NEAR(pc.k1, 1.0 / k1, 1e-7);
    EXPECT_NEAR(pc.k2, 1.0 / k2, 1e-6);
    EXPECT_NEAR(pc.ko1, 1.0 / k1, 1e-7);
    EXPECT_NEAR(pc.ko2, 1.0 / k2, 1e-6);
    for (int k = 1; k <= npoints; ++k)
        EXPECT_NEAR(cci::dqdt_fit(k), c1 * quadratic_law(theta(k)), 1e-9 * std::fabs(c1));
    const auto lines = report_lines(system_data::controller_input_filename);
    expect_gains(c1, dqdo0, 0.0, lines);
    EXPECT_EQ(lines[6], "PI pitch angle controller in region 3 (constant speed, constant torque)");
    const auto l10 = numbers(lines[9]);
    ASSERT_EQ(l10.size(), 6u);  // the 1 of K1, K1, the 2 of K2, K2, the 2 of deg^2, G
    EXPECT_NEAR(l10[1], k1 * constants::raddeg, 1e-4);
    EXPECT_NEAR(l10[3], k2 * constants::raddeg * constants::raddeg, 1e-2);
    EXPECT_NEAR(l10[5], c1 * 0.001 * constants::degrad, 1e-5);
}

// Without the rotor-speed scheduling the second fit is skipped: no Kp2, no
// lines on the aerodynamic damping and three report columns.
TEST_F(PitchTuning, WithoutRotorSpeedScheduling) {
    build(linear_law);
    system_data::n_gain_scheduling = 1;
    system_data::rotorspeed_gs = false;
    system_data::constant_power = false;
    model_data::pi_pitch_controller.ko1 = 9.0;
    cci::compute_controller_input();
    const double c1 = -unit_dq_dpitch;
    const auto lines = report_lines(system_data::controller_input_filename);
    expect_gains(c1, 0.0, 0.0, lines);
    EXPECT_EQ(model_data::pi_pitch_controller.ko1, 9.0);
    for (int k = 1; k <= npoints; ++k) EXPECT_EQ(cci::dqdo_fit(k), 0.0);
    ASSERT_EQ(lines.size(), 9u + 5u + npoints);
    EXPECT_EQ(lines.back().size(), 3u * 14u);
}

// The optimal-pitch command translates the model again after a tuning: the
// tuned scheduling coefficients, stored in 1/rad, stay as the tuning left
// them, while the first translation turns the coefficients of the analysis
// block (degrees) into 1/rad.
TEST_F(PitchTuning, ATranslationAfterTheTuningKeepsTheTunedScheduling) {
    build(quadratic_law);
    system_data::n_gain_scheduling = 2;
    system_data::rotorspeed_gs = true;
    system_data::constant_power = false;
    auto& pc = model_data::pi_pitch_controller;
    pc = {};
    pc.kp = 0.5;
    pc.ki = 0.2;
    pc.k1 = 20.0;    // deg
    pc.k2 = 400.0;   // deg^2
    pc.kp2 = 0.1;
    pc.ko1 = 30.0;   // deg
    pc.ko2 = 900.0;  // deg^2
    model_data::pi_torque_controller.full_load_mode = 0;
    model_data::is_pitch = model_data::is_omega = model_data::is_io = true;
    quenmar2_calls::read_is_controller = true;
    model_translator_mod::pitch_controller_in_working_units = false;  // as a model just read
    model_data::nsub_system = 0;
    system_data::ndim_u = 2;
    system_data::ndim_y = 2;
    const double d = constants::degrad;
    ASSERT_TRUE(model_translator_mod::stages::controller());
    EXPECT_DOUBLE_EQ(pc.k1, 1.0 / (20.0 * d));
    EXPECT_DOUBLE_EQ(pc.k2, 1.0 / (400.0 * d * d));
    EXPECT_DOUBLE_EQ(pc.ko1, 1.0 / (30.0 * d));
    EXPECT_DOUBLE_EQ(pc.ko2, 1.0 / (900.0 * d * d));

    cci::compute_controller_input();
    ASSERT_FALSE(quenmarglobals::error_flag);
    const pi_pitch_controller_type tuned = pc;
    EXPECT_NEAR(tuned.k1, 1.0 / k1, 1e-7);
    EXPECT_NEAR(tuned.k2, 1.0 / k2, 1e-6);

    ASSERT_TRUE(model_translator_mod::stages::controller());
    EXPECT_NEAR(pc.k1, 1.0 / k1, 1e-7);
    EXPECT_NEAR(pc.k2, 1.0 / k2, 1e-6);
    EXPECT_NEAR(pc.ko1, 1.0 / k1, 1e-7);
    EXPECT_NEAR(pc.ko2, 1.0 / k2, 1e-6);
    EXPECT_EQ(pc.kp, tuned.kp);
    EXPECT_EQ(pc.ki, tuned.ki);
    EXPECT_EQ(pc.kp2, tuned.kp2);

    quenmar2_calls::read_is_controller = false;
    model_translator_mod::pitch_controller_in_working_units = false;
    model_data::is_controller = false;
    model_data::nsub_system = 0;
    model_data::sub_system.deallocate();
    pc = {};
}

}  // namespace
