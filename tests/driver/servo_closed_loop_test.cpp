// The closed speed loop of a whole turbine run through the program, against
// the closed form of a rigid rotor with a gain-scheduled PI pitch loop.
#include <cmath>
#include <complex>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "NUM_LIB/source/imsl_ev.h"
#include "driver_test_support.h"
#include "utils/io/logging.h"
#include "tests/support/test_data.h"

namespace {

using driver_test::DriverTest;
using driver_test::read_file;
using driver_test::read_lines;
using driver_test::read_table;
using driver_test::write_text;
using cplx = std::complex<double>;

const std::filesystem::path momentum = std::filesystem::path(test_support::test_data_dir()) / "physics_rotor" / "momentum";

using poly = std::vector<double>;  // coefficients, highest power first

poly times(const poly& a, const poly& b) {
    poly c(a.size() + b.size() - 1, 0.0);
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < b.size(); ++j) c[i + j] += a[i] * b[j];
    return c;
}

poly plus(const poly& a, const poly& b) {
    poly c(std::max(a.size(), b.size()), 0.0);
    for (std::size_t i = 0; i < a.size(); ++i) c[c.size() - a.size() + i] += a[i];
    for (std::size_t i = 0; i < b.size(); ++i) c[c.size() - b.size() + i] += b[i];
    return c;
}

// The roots of a polynomial: the eigenvalues of its companion matrix.
std::vector<cplx> roots(const poly& p) {
    const int n = static_cast<int>(p.size()) - 1;
    std::vector<double> a(static_cast<std::size_t>(n * n), 0.0);  // column-major
    for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(j * n)] = -p[static_cast<std::size_t>(j) + 1] / p[0];
    for (int i = 1; i < n; ++i) a[static_cast<std::size_t>((i - 1) * n + i)] = 1.0;
    std::vector<cplx> ev(static_cast<std::size_t>(n));
    imsl_ev::devlrg(n, a.data(), n, ev.data());
    return ev;
}

// The eigenvalue of a file of eigenvalues (real and imaginary part per line)
// nearest to s.
cplx nearest(const std::vector<std::vector<double>>& table, cplx s) {
    cplx best{1e300, 0.0};
    for (const auto& row : table) {
        if (row.size() < 2) continue;
        const cplx z{row[0], row[1]};
        if (std::abs(z - s) < std::abs(best - s)) best = z;
    }
    return best;
}

double damping_ratio(cplx s) { return -s.real() / std::abs(s); }

// The words that follow "<name> =" in the lines of a controller tuning
// report, in the order of the report.
std::vector<std::string> report_values(const std::string& path, const std::string& name) {
    std::vector<std::string> v;
    const std::regex field("(^|[ ,])" + name + " = +([^ ,\\[]+)");
    for (const auto& l : read_lines(path))
        for (std::sregex_iterator m(l.begin(), l.end(), field), end; m != end; ++m) v.push_back((*m)[2].str());
    return v;
}

// A three-bladed rotor (the momentum-theory rotor: stiff, light blades with a
// lift slope of 2 pi and no drag) on a shaft that carries a flywheel, at
// 16 m/s with 12 deg pitch, in the pitch region of its controller: a speed
// filter, a PI pitch controller scheduled on the pitch angle and a second-order
// pitch actuator, the generator at constant torque. Tower locked, frozen
// inflow and quasi-steady dynamic stall.
//
// The rotor speed Omega follows J dOmega/dt = dQ/dOmega Omega + dQ/dtheta theta;
// the pitch theta = A(s) eta (Kp + Ki/s) F(s) B(s) Omega with the actuator
// A(s) = wa^2 / (s^2 + 2 za wa s + wa^2), the speed low-pass
// F(s) = wf^2 / (s^2 + 2 zf wf s + wf^2), the band-stop filter
// B(s) = (s^2 + 2 zn wb s + wb^2) / (s^2 + 2 zb wb s + wb^2) and the schedule
// eta = 1 / (1 + theta/K1 + theta^2/K2). The characteristic polynomial is
//   (J s^2 - dQ/dOmega s) a(s) f(s) b(s) - dQ/dtheta eta wa^2 wf^2 (Kp s + Ki) n(s),
// with a, f, b the denominators and n the band-stop numerator. J, dQ/dtheta and
// dQ/dOmega are the rotor's inertia and frozen-wake gradients of the power
// file. The flywheel makes the loop slow (0.05 Hz), where the pitch-rate
// terms of the section loads, which the rigid closed form leaves out, move
// its poles by less than 0.5 percent.
class ServoClosedLoop : public DriverTest {
protected:
    static constexpr double rpm = 30.5577490736, wind = 16.0, pitch_deg = 12.0;
    static constexpr double kp = 0.4155, ki = 0.1854, k1_deg = 20.0, k2_deg2 = 400.0;
    static constexpr double f_lp = 2.0, z_lp = 0.7, f_bs = 50.0, f_act = 10.0, z_act = 0.7;

    struct op_point {
        double wind, pitch_deg;
    };

    // Builds the flywheel rotor in folder `work` with the collective controller
    // line `controller`, the lines `tuning` of its controller tuning sub-block,
    // the operational points `points` (all at `rpm`) and the analysis commands
    // `commands`, the generator speed measured twice, and runs the program on it.
    void run_rotor(const std::string& work, const std::string& controller, const std::string& tuning,
                   const std::vector<op_point>& points, const std::string& commands) {
        driver_test::copy_model(momentum, work);
        std::string op = std::to_string(points.size()) + "   wind speed [m/s]  pitch [deg]  rotor speed [rpm]\n";
        for (const auto& p : points)
            op += std::to_string(p.wind) + " " + std::to_string(p.pitch_deg) + " " + std::to_string(rpm) + "\n";
        write_text(work + "/data/rotor_op.dat", op);
        // The flywheel: 1000 kg/m with radii of gyration of 15 m along the 3 m shaft.
        std::string st = read_file(work + "/data/stiff_st.dat");
        st = std::regex_replace(st, std::regex(" 10\\.000 0\\.0 0\\.0 0\\.500 0\\.500 "),
                                " 1000.000 0.0 0.0 15.000 15.000 ");
        write_text(work + "/data/flywheel_st.dat", st);
        std::string model = read_file(work + "/rotor.wmx");
        const auto shaft = model.find("name shaft;");
        ASSERT_NE(shaft, std::string::npos);
        const auto st_name = model.find("./data/stiff_st.dat", shaft);
        model.replace(st_name, std::string("./data/stiff_st.dat").size(), "./data/flywheel_st.dat");
        model = std::regex_replace(model,
                                   std::regex("    main_body blade1;\n  end rotating_threebladed_substructure;"),
                                   "    main_body blade1;\n    second_order_actuator pitch1 " +
                                       std::to_string(f_act) + " " + std::to_string(z_act) +
                                       ";\n  end rotating_threebladed_substructure;");
        const std::string block =
            "  " + controller +
            "\n"
            "  begin controller_tuning;\n" +
            tuning +
            "  end controller_tuning;\n"
            "  begin controller;\n"
            "    begin input;\n"
            "      constraint bearing1 shaft_rot;\n"
            "      constraint bearing2 pitch1 collective;\n"
            "    end input;\n"
            "    begin output;\n"
            "      constraint bearing1 shaft_rot 1 only 2;\n"
            "      constraint bearing1 shaft_rot 1 only 2;\n"
            "    end output;\n"
            "  end controller;\n" +
            commands;
        const std::string old = "  compute_steadystate nobladedeform;\n  save_power;\n  save_induction;\n";
        const auto at = model.find(old);
        ASSERT_NE(at, std::string::npos);
        model.replace(at, old.size(), block);
        write_text(work + "/servo.wmx", model);
        driver_test::run_program(work, {"servo.wmx"}, work + "/console.txt");
        for (const auto& l : read_lines(work + "/servo.log")) ASSERT_FALSE(logging::is_error_line(l)) << l;
    }

    // The rotor at one point in the pitch region of its controller line, the
    // stability analyses open and closed loop.
    void run_servo_model(const std::string& work, const std::string& controller) {
        run_rotor(work, controller, "    regions 1 1 1 1;\n", {{wind, pitch_deg}},
                  "  compute_steadystate nobladedeform tipcorrect induction gradients;\n"
                  "  save_power;\n"
                  "  degrees_of_freedom true false false true frozen;\n"
                  "  compute_stability_analysis nobladeonly 10;\n"
                  "  save_eigenvalues;\n"
                  "  compute_aeroservoelastic 10;\n"
                  "  save_eigenvalues;\n");
    }
};

TEST_F(ServoClosedLoop, RigidRotorWithScheduledPiPitchLoopFollowsTheClosedForm) {
    const double pi = std::acos(-1.0);
    const std::string work = path("servo");
    run_servo_model(work, "basic_kvn_we_controller 0.0 0.0 0.0 " + std::to_string(kp) + " " + std::to_string(ki) +
                              " " + std::to_string(k1_deg) + " " + std::to_string(k2_deg2) + " " +
                              std::to_string(f_lp) + " " + std::to_string(z_lp) + " " + std::to_string(f_bs) +
                              " 0;");
    if (HasFatalFailure()) return;

    const auto pwr = read_table(work + "/servo.pwr");
    ASSERT_EQ(pwr.size(), 1u);
    ASSERT_GE(pwr[0].size(), 29u);
    const double j = pwr[0][14];                             // rotor and drivetrain [kg m^2]
    const double dq_dtheta = pwr[0][21] * 1000.0 * 180.0 / pi;  // [Nm/rad], pitch toward feather
    const double dq_domega = pwr[0][23] * 1000.0 * 30.0 / pi;   // [Nm s/rad]
    ASSERT_LT(dq_dtheta, 0.0);
    ASSERT_LT(dq_domega, 0.0);

    // Open loop: the rotor speed decays with the aerodynamic damping alone.
    const auto open = read_table(work + "/servo_Eigenvalues_ops_1.dat");
    const cplx s_open = nearest(open, {dq_domega / j, 0.0});
    EXPECT_NEAR(s_open.real(), dq_domega / j, 0.01 * std::fabs(dq_domega / j));
    EXPECT_NEAR(s_open.imag(), 0.0, 1e-9);

    // Closed loop.
    const double th = pitch_deg * pi / 180.0, k1 = k1_deg * pi / 180.0, k2 = k2_deg2 * (pi / 180.0) * (pi / 180.0);
    const double eta = 1.0 / (1.0 + th / k1 + th * th / k2);
    const double wa = 2.0 * pi * f_act, wf = 2.0 * pi * f_lp, wb = 2.0 * pi * f_bs;
    const poly act{1.0, 2.0 * z_act * wa, wa * wa};
    const poly lp{1.0, 2.0 * z_lp * wf, wf * wf};
    const poly bs_den{1.0, 2.0 * 0.1 * wb, wb * wb};
    const poly bs_num{1.0, 2.0 * 0.001 * wb, wb * wb};
    const double g = -dq_dtheta * eta * wa * wa * wf * wf;
    const poly p = plus(times(times(times(poly{j, -dq_domega, 0.0}, act), lp), bs_den),
                        times(poly{g * kp, g * ki}, bs_num));
    const auto closed = read_table(work + "/servo_Eigenvalues_Servo_ops_1.dat");
    int pairs = 0;
    for (const cplx& s : roots(p)) {
        if (s.imag() <= 0.0) continue;
        ++pairs;
        const cplx z = nearest(closed, s);
        SCOPED_TRACE("closed-form root " + std::to_string(s.real()) + " + " + std::to_string(s.imag()) + " i");
        EXPECT_NEAR(z.imag(), s.imag(), 0.01 * s.imag());
        EXPECT_NEAR(damping_ratio(z), damping_ratio(s), 0.01 * damping_ratio(s));
    }
    // The speed loop, the speed filter, the actuator and the band-stop filter.
    EXPECT_EQ(pairs, 4);
}

// The pitch-only controller line: the same PI pitch loop without the band-stop
// filter, so that the closed form loses the band-stop terms,
//   (J s^2 - dQ/dOmega s) a(s) f(s) - dQ/dtheta eta wa^2 wf^2 (Kp s + Ki),
// a stable loop for positive gains since dQ/dtheta < 0: speeding up pitches
// toward feather.
TEST_F(ServoClosedLoop, RigidRotorWithPitchOnlyControllerFollowsTheClosedForm) {
    const double pi = std::acos(-1.0);
    const std::string work = path("servo");
    run_servo_model(work, "pi_pitch_controller 0.0 0.0 " + std::to_string(kp) + " " + std::to_string(ki) + " " +
                              std::to_string(k1_deg) + " " + std::to_string(k2_deg2) + " " + std::to_string(f_lp) +
                              " " + std::to_string(z_lp) + " 0;");
    if (HasFatalFailure()) return;

    const auto pwr = read_table(work + "/servo.pwr");
    ASSERT_EQ(pwr.size(), 1u);
    ASSERT_GE(pwr[0].size(), 29u);
    const double j = pwr[0][14];
    const double dq_dtheta = pwr[0][21] * 1000.0 * 180.0 / pi;
    const double dq_domega = pwr[0][23] * 1000.0 * 30.0 / pi;
    ASSERT_LT(dq_dtheta, 0.0);
    ASSERT_LT(dq_domega, 0.0);

    const double th = pitch_deg * pi / 180.0, k1 = k1_deg * pi / 180.0, k2 = k2_deg2 * (pi / 180.0) * (pi / 180.0);
    const double eta = 1.0 / (1.0 + th / k1 + th * th / k2);
    const double wa = 2.0 * pi * f_act, wf = 2.0 * pi * f_lp;
    const poly act{1.0, 2.0 * z_act * wa, wa * wa};
    const poly lp{1.0, 2.0 * z_lp * wf, wf * wf};
    const double g = -dq_dtheta * eta * wa * wa * wf * wf;
    const poly p = plus(times(times(poly{j, -dq_domega, 0.0}, act), lp), poly{g * kp, g * ki});
    const auto closed = read_table(work + "/servo_Eigenvalues_Servo_ops_1.dat");
    int pairs = 0;
    for (const cplx& s : roots(p)) {
        ASSERT_LT(s.real(), 0.0);
        if (s.imag() < 0.0) continue;
        const cplx z = nearest(closed, s);
        SCOPED_TRACE("closed-form root " + std::to_string(s.real()) + " + " + std::to_string(s.imag()) + " i");
        if (s.imag() == 0.0) {
            EXPECT_NEAR(z.real(), s.real(), 0.01 * std::fabs(s.real()));
            EXPECT_NEAR(z.imag(), 0.0, 1e-9);
            continue;
        }
        ++pairs;
        EXPECT_NEAR(z.imag(), s.imag(), 0.01 * s.imag());
        EXPECT_NEAR(damping_ratio(z), damping_ratio(s), 0.01 * damping_ratio(s));
    }
    // The speed loop, the speed filter and the actuator.
    EXPECT_EQ(pairs, 3);
    // No growing mode: the loop feeds the speed back with the stabilising sign.
    for (const auto& row : closed) {
        if (row.size() < 2) continue;
        EXPECT_LT(row[0], 1e-6) << "closed-loop eigenvalue " << row[0] << " + " << row[1] << " i";
    }
}

// The pitch-only line after a controller tuning, at a point below rated: the
// tuning gives the generator torque PI gains of the constant-speed region
// (Kp_t = 2 0.7 w I, Ki_t = w^2 I with w = 2 pi 0.05 rad/s and I the rotor
// inertia), and the generator torque holds the speed with the basic line's
// sign there: for the filtered speed,
//   (J s^2 - dQ/dOmega s) f(s) + wf^2 (Kp_t s + Ki_t) = 0,
// with J the rotor and drivetrain inertia and f the low-pass denominator; the
// pitch actuator is idle. Above rated the tuned pitch loop acts; no root of
// the closed loop grows at any point.
TEST_F(ServoClosedLoop, PitchOnlyControllerAfterATuningHoldsTheSpeedByTorqueBelowRated) {
    const double pi = std::acos(-1.0);
    const std::string work = path("tuned");
    run_rotor(work,
              "pi_pitch_controller 0.0 0.0 " + std::to_string(kp) + " " + std::to_string(ki) + " " +
                  std::to_string(k1_deg) + " 0.0 " + std::to_string(f_lp) + " " + std::to_string(z_lp) + " 0;",
              "    regions 1 1 2 3;\n", {{8.0, 0.0}, {14.0, 8.0}, {18.0, 15.0}},
              "  compute_steadystate nobladedeform tipcorrect induction gradients;\n"
              "  save_power;\n"
              "  compute_controller_input tuning.txt;\n"
              "  degrees_of_freedom true false false true frozen;\n"
              "  compute_aeroservoelastic 10;\n"
              "  save_eigenvalues;\n");
    if (HasFatalFailure()) return;

    const auto pwr = read_table(work + "/servo.pwr");
    ASSERT_EQ(pwr.size(), 3u);
    ASSERT_GE(pwr[0].size(), 29u);
    ASSERT_EQ(pwr[0][8], 0.0);                                // below rated: pitch 0
    const double j = pwr[0][14];                             // rotor and drivetrain [kg m^2]
    const double dq_domega = pwr[0][23] * 1000.0 * 30.0 / pi;  // [Nm s/rad]
    ASSERT_LT(dq_domega, 0.0);
    const auto kps = report_values(work + "/tuning.txt", "Kp");
    const auto kis = report_values(work + "/tuning.txt", "Ki");
    const auto inertia = report_values(work + "/tuning.txt", "I");
    ASSERT_EQ(kps.size(), 2u);  // torque, then pitch
    ASSERT_EQ(kis.size(), 2u);
    ASSERT_EQ(inertia.size(), 1u);
    const double kp_t = std::stod(kps[0]), ki_t = std::stod(kis[0]);
    const double w = 2.0 * pi * 0.05;
    EXPECT_NEAR(kp_t, 2.0 * 0.7 * w * std::stod(inertia[0]), 1e-5 * kp_t);
    EXPECT_NEAR(ki_t, w * w * std::stod(inertia[0]), 1e-5 * ki_t);

    const double wf = 2.0 * pi * f_lp;
    const poly lp{1.0, 2.0 * z_lp * wf, wf * wf};
    const poly p = plus(times(poly{j, -dq_domega, 0.0}, lp), poly{wf * wf * kp_t, wf * wf * ki_t});
    const auto closed = read_table(work + "/servo_Eigenvalues_Servo_ops_1.dat");
    int pairs = 0;
    for (const cplx& s : roots(p)) {
        ASSERT_LT(s.real(), 0.0);
        if (s.imag() < 0.0) continue;
        const cplx z = nearest(closed, s);
        SCOPED_TRACE("closed-form root " + std::to_string(s.real()) + " + " + std::to_string(s.imag()) + " i");
        if (s.imag() == 0.0) {
            EXPECT_NEAR(z.real(), s.real(), 0.01 * std::fabs(s.real()));
            EXPECT_NEAR(z.imag(), 0.0, 1e-9);
            continue;
        }
        ++pairs;
        EXPECT_NEAR(z.imag(), s.imag(), 0.01 * s.imag());
        EXPECT_NEAR(damping_ratio(z), damping_ratio(s), 0.01 * damping_ratio(s));
    }
    // The speed loop and the speed filter.
    EXPECT_EQ(pairs, 2);
    for (int op = 1; op <= 3; ++op)
        for (const auto& row : read_table(work + "/servo_Eigenvalues_Servo_ops_" + std::to_string(op) + ".dat")) {
            if (row.size() < 2) continue;
            EXPECT_LT(row[0], 1e-6) << "point " << op << ": closed-loop eigenvalue " << row[0] << " + " << row[1]
                                    << " i";
        }
}

// A tuning followed by the optimal operation, which translates the model
// again, then the closed loop at the optimal points: the tuned scheduling
// coefficients (1/rad) stay as the tuning stored them, so that the closed
// loop equals the one of the same rotor whose controller line holds the tuned
// gains as the report gives them (degrees), at the same points. Quadratic
// scheduling on the pitch and on the rotor speed, so that all four
// coefficients take part; constant torque above rated.
TEST_F(ServoClosedLoop, ClosedLoopAfterTuningAndOptimalOperationEqualsTheTunedControllerLine) {
    const std::string tuning = "    regions 1 1 1 3;\n    gain_scheduling 2;\n";
    const std::string filters = std::to_string(f_lp) + " " + std::to_string(z_lp) + " " + std::to_string(f_bs);
    const std::string closed_loop =
        "  compute_steadystate nobladedeform tipcorrect induction gradients;\n"
        "  degrees_of_freedom true false false true frozen;\n"
        "  compute_aeroservoelastic 10;\n"
        "  save_eigenvalues;\n";
    const std::string tuned = path("tuned");
    run_rotor(tuned,
              "basic_kvn_we_controller 0.0 0.0 0.0 " + std::to_string(kp) + " " + std::to_string(ki) + " " +
                  std::to_string(k1_deg) + " " + std::to_string(k2_deg2) + " " + filters + " 0 0.1 30.0 900.0;",
              tuning, {{14.0, 8.0}, {16.0, 12.0}, {18.0, 15.0}},
              "  compute_steadystate nobladedeform tipcorrect induction gradients;\n"
              "  compute_controller_input tuning.txt;\n"
              "  compute_optimal_pitch_angle nobladedeform tipcorrect induction 14 25 3 " +
                  std::to_string(rpm) + " " + std::to_string(rpm) + " 1.0 8.0 600 0.0;\n" + closed_loop);
    if (HasFatalFailure()) return;

    // The tuned gains in the report's own words, and the optimal points.
    const std::string report = tuned + "/tuning.txt";
    std::string gains;
    for (const auto& [name, k] : std::vector<std::pair<std::string, std::size_t>>{
             {"Kp", 0}, {"Ki", 0}, {"K", 0}, {"Kp", 1}, {"Ki", 1}, {"K1", 0}, {"K2", 0}}) {
        const auto v = report_values(report, name);
        ASSERT_GT(v.size(), k) << name;
        gains += v[k] + " ";
    }
    std::string scheduling;
    for (const char* name : {"Kp2", "Ko1", "Ko2"}) {
        const auto v = report_values(report, name);
        ASSERT_EQ(v.size(), 1u) << name;
        scheduling += " " + v[0];
    }
    std::vector<op_point> optimal;
    for (const auto& row : read_table(tuned + "/servo.opt"))
        if (row.size() >= 3) optimal.push_back({row[0], row[1]});
    ASSERT_EQ(optimal.size(), 3u);
    EXPECT_GT(optimal[1].pitch_deg, optimal[0].pitch_deg);  // above rated

    const std::string given = path("given");
    run_rotor(given, "basic_kvn_we_controller " + gains + filters + " 0" + scheduling + ";", tuning, optimal,
              closed_loop);
    if (HasFatalFailure()) return;

    for (int op = 1; op <= 3; ++op) {
        const std::string file = "/servo_Eigenvalues_Servo_ops_" + std::to_string(op) + ".dat";
        const auto a = read_table(tuned + file);
        const auto b = read_table(given + file);
        // The speed loop, the speed filter, the actuator and the band-stop
        // filter; the stiff structure lies far above.
        int compared = 0;
        for (const auto& row : a) {
            if (row.size() < 2) continue;
            const cplx s{row[0], row[1]};
            if (std::abs(s) < 1e-6 || std::abs(s) > 400.0) continue;
            ++compared;
            const cplx z = nearest(b, s);
            EXPECT_NEAR(std::abs(z - s), 0.0, 1e-4 * std::abs(s))
                << "point " << op << ": " << s.real() << " + " << s.imag() << " i against " << z.real() << " + "
                << z.imag() << " i";
        }
        EXPECT_GE(compared, 9) << "point " << op;
    }
}

}  // namespace
