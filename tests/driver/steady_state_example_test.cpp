// Steady states of the example turbine after the program's own reading,
// initialisation and model translation: blade element momentum induction
// with static blade deflection, the power results and the optimal pitch.
#include <cmath>
#include <filesystem>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_bem_eqs_mod.h"
#include "analysis/compute_optimal_operation_mod.h"
#include "analysis/compute_steadystate_mod.h"
#include "analysis/misc_fcn_mod.h"
#include "analysis/model_dynamic_stall_mod.h"
#include "driver_test_support.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "tests/support/example_translation.h"

namespace {

using driver_test::DriverTest;

class ExampleSteadyState : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        ASSERT_TRUE(test_support::translate_example_turbine(TARVIK_SOURCE_DIR)) << driver_test::read_file(log_path_);
        // The run's scratch file goes beside the model file, here the test's
        // folder, not that of a model an earlier test of the process named.
        system_data::wmxfile = path("nrel5mw.wmx");
        ASSERT_GE(model_data::nopstate, 3);
        model_dynamic_stall_mod::initial_ds_data();  // as the program does after the translation
        quenmarglobals::error_flag = false;
    }
    void TearDown() override {
        system_data::verbose = 0;
        system_data::include_torsiondeform = true;
        quenmarglobals::runcomputation = false;
        DriverTest::TearDown();
    }
    void without_deformation();
    void optimal_pitch();
    void verbose_files();
    void truncate_log() { units::open(logging::logfile_unit, log_path_, units::action::write); }
    int count_lines(const std::string& head) {
        int n = 0;
        for (const auto& l : log_lines()) n += l.rfind(head, 0) == 0;
        return n;
    }
};

// One test runs the steady states with deflection, without it, and the
// optimal pitch on the one translated model.
TEST_F(ExampleSteadyState, StatesWithAndWithoutDeflectionAndOptimalPitch) {
    const int nop = model_data::nopstate;
    model_data::nopstate = 2;  // the first two operational points
    quenmarglobals::runcomputation = true;
    compute_steadystate_mod::compute_steadystate();
    EXPECT_FALSE(quenmarglobals::error_flag) << driver_test::read_file(log_path_);
    EXPECT_EQ(count_lines(" ERROR in steady state computation"), 0);
    EXPECT_EQ(count_lines("Processing computation no."), 2);
    auto& sub = model_data::substructure(3);
    const int nb = sub.nbodies;
    for (int iop = 1; iop <= 2; ++iop) {
        const auto& op = sub.opstate(iop);
        EXPECT_TRUE(std::isfinite(op.aero_power));
        EXPECT_GT(op.aero_power, 0.0) << iop;
        EXPECT_GT(op.thrust, 0.0) << iop;
        EXPECT_DOUBLE_EQ(op.aero_power, op.torque * op.rotor_speed);
        EXPECT_GT(op.mean_induction, 0.0);
        ASSERT_TRUE(op.fext.allocated());
        // The blade is deflected downwind (+y of the rotor frame) by the thrust.
        const auto& last = op.body_kine(nb).element_kine(sub.body_data(nb).nelem);
        EXPECT_NE(last.steady_dofs(2), 0.0);
        // Converged sections satisfy the angular momentum balance a' = Ct / (4 (1 - a) lambda).
        for (int i = 1; i <= system_data::naerosections; ++i) {
            const auto& st = op.body_aero_state(nb).aerosec_state(i);
            const auto& sd = sub.body_aero_data(nb).aerosec_data(i);
            const vec3& x = st.position;
            const double rx = std::hypot(x(1), x(3));
            if (rx >= op.rotor_radius || st.axial_induction > 0.9) continue;
            const double c = sd.chord, v = op.wind_speed, lambda = rx * op.rotor_speed / v;
            const double sigma = 3.0 * c / (2 * constants::pi * rx);
            const mat33& t = st.rotation;
            const double bx = x(1) - c / 4 * t(1, 1), bz = x(3) - c / 4 * t(3, 1);
            const double kappa = std::hypot(bx, bz) / std::abs(t(1, 3) * bx + t(3, 3) * bz);
            const double ctt = kappa * sigma * ((x(3) * st.force_sub(1) - x(1) * st.force_sub(3)) / rx) /
                               (model_data::rho / 2 * c * v * v);
            EXPECT_NEAR(st.tangential_induction, ctt / (4 * (1 - st.axial_induction) * lambda), 2e-4)
                << iop << " section " << i;
        }
    }
    model_data::nopstate = nop;
    without_deformation();
    optimal_pitch();
}

void ExampleSteadyState::without_deformation() {
    truncate_log();
    system_data::include_torsiondeform = false;
    system_data::verbose = 1;
    int iop = 1;
    compute_bem_eqs_mod::compute_steadystate_solution(iop);
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(count_lines("Inner iter. no.:"), 0);
    EXPECT_EQ(count_lines("Total inner iter.:"), 0);
    // The blade does not move: the second aerodynamic solution repeats the first.
    EXPECT_EQ(count_lines("Outer iter. no.:    "), 2);
    EXPECT_EQ(count_lines("Outer iter. no.:    2 for wsp  4.0 m/s. Delta aero force norm   0.000 kN"), 1);
    EXPECT_EQ(count_lines("Time used for steady state computations:"), 1);
    EXPECT_GT(model_data::substructure(3).opstate(1).aero_power, 0.0);
}

void ExampleSteadyState::optimal_pitch() {
    truncate_log();
    // Verbose: the iteration files and the plot script go to the working
    // directory, here the test's folder.
    const auto cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    system_data::verbose = 1;
    system_data::include_torsiondeform = false;
    system_data::noptiwinds = 2;
    system_data::minwind = 10.0;
    system_data::stormwind = 13.0;
    system_data::maxwind = 13.0;
    quenmarglobals::runcomputation = true;
    compute_optimal_operation_mod::compute_optimal_operation();
    std::filesystem::current_path(cwd);
    EXPECT_FALSE(quenmarglobals::runcomputation);
    verbose_files();
    const auto& d = system_data::optimal_ops_data;
    ASSERT_EQ(d.size(2), 2);
    const double g = system_data::gearratio;
    for (int i = 1; i <= 2; ++i) {
        EXPECT_DOUBLE_EQ(d(1, i), 10.0 + 3.0 * (i - 1));
        // Pitch at or above the minimum pitch (the analysis sign is minus the pitch angle).
        EXPECT_LE(d(2, i), -system_data::minpitch * constants::degrad + 1e-12);
        EXPECT_GE(d(3, i), system_data::mingen / g - 1e-12);
        EXPECT_LE(d(3, i), system_data::maxgen / g + 1e-12);
        EXPECT_TRUE(std::isfinite(d(4, i)));
        EXPECT_GT(d(5, i), 0.0);
    }
    // Above rated wind speed the power is held at rated power by pitching.
    EXPECT_NEAR(d(4, 2) * 0.001, system_data::maxpow, 0.05 * system_data::maxpow);
    EXPECT_LT(d(2, 2), d(2, 1));
    EXPECT_EQ(count_lines("... without blade deformation"), 1);
    EXPECT_EQ(count_lines("... with blade deformation"), 0);
    EXPECT_EQ(count_lines("Processing computation no."), 2);
}

// Without deformation only the files of the first pass exist and the plot
// script names them: the rows of the optimal points and one line per trial.
void ExampleSteadyState::verbose_files() {
    EXPECT_FALSE(driver_test::exists(path("opti.dat")));
    EXPECT_FALSE(driver_test::exists(path("opti_iter.dat")));
    const auto script = driver_test::read_lines(path("plot_iter.gnu"));
    ASSERT_EQ(script.size(), 25u);
    EXPECT_EQ(script.front(), "reset");
    EXPECT_EQ(script.back(), "unset multiplot");
    int iter_plots = 0, row_plots = 0;
    for (const auto& l : script) {
        if (l.rfind("pl ", 0) != 0) continue;
        iter_plots += l.rfind("pl 'opti_iter_no_deform.dat' us ", 0) == 0;
        row_plots += l.rfind("pl 'opti_no_deform.dat' us ", 0) == 0;
        EXPECT_EQ(l.find("\\"), std::string::npos) << l;
    }
    EXPECT_EQ(iter_plots, 3);
    EXPECT_EQ(row_plots, 3);

    // One row per wind speed: wind, theta, rotor speed, power, thrust (E14.6).
    const auto& d = system_data::optimal_ops_data;
    const auto rows = driver_test::read_lines(path("opti_no_deform.dat"));
    ASSERT_EQ(rows.size(), 2u);
    for (int i = 1; i <= 2; ++i) {
        const std::string& l = rows[static_cast<std::size_t>(i) - 1];
        ASSERT_EQ(l.size(), 5u * 14u);
        for (int r = 1; r <= 5; ++r) {
            const double v = std::stod(l.substr(static_cast<std::size_t>(r - 1) * 14, 14));
            EXPECT_NEAR(v, d(r, i), 5e-6 * std::abs(d(r, i))) << "row " << i << " value " << r;
        }
    }
    // The trial lines: the running count (I5) and seven values (E14.6), the
    // first value the wind speed of the point being solved.
    const auto trials = driver_test::read_lines(path("opti_iter_no_deform.dat"));
    ASSERT_GE(trials.size(), 2u);
    for (std::size_t k = 0; k < trials.size(); ++k) {
        ASSERT_EQ(trials[k].size(), 5u + 7u * 14u);
        EXPECT_EQ(std::stoi(trials[k].substr(0, 5)), static_cast<int>(k) + 1);
        const double w = std::stod(trials[k].substr(5, 14));
        EXPECT_TRUE(w == 10.0 || w == 13.0) << trials[k];
    }
    EXPECT_EQ(std::stod(trials.back().substr(5, 14)), 13.0);
}

}  // namespace
