// The two structural paths side by side: the structural modal analysis of the
// analysis library (the model translated and its modes computed as the
// program's command does) and a free vibration of the same model through the
// time loop of the model library, which assembles its bodies by code of its
// own. The clamped tower of tests/data/physics without gravity is pushed at
// its top by a constant force from rest, once along x and once along y; the
// frequencies of its response, found by least-squares sinusoids, against the
// modal frequencies, and both against the Euler-Bernoulli cantilever.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "driver/tarvik2s_driver.h"
#include "driver_test_support.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/general/global_vars.h"
#include "tests/support/clamped_tower.h"
#include "tests/support/example_translation.h"
#include "tests/support/host_model.h"
#include "tests/support/test_files.h"
#include "utils/io/logging.h"

namespace {

namespace ct = clamped_tower;
using driver_test::DriverTest;

class StructuralPaths : public DriverTest {};

TEST_F(StructuralPaths, FreeVibrationInTheTimeLoopAgainstTheStructuralModes) {
    const std::string work = ct::copy_models(path("physics"), "tower0.wmx");

    // The structural modal analysis of the whole turbine.
    ASSERT_TRUE(test_support::translate_model_file(work, "tower0.wmx")) << driver_test::read_file(log_path_);
    system_data::wmxfile = path("tower0.wmx");
    quenmar2_calls::analysis_command_type cmd;
    cmd.name = "compute_structural_modal_analysis";
    cmd.options(1) = "nobladeonly";
    cmd.options(2) = "8";
    ASSERT_EQ(tarvik2s_driver::execute_command(cmd), tarvik2s_driver::outcome::next);
    ASSERT_FALSE(quenmarglobals::error_flag) << driver_test::read_file(log_path_);
    ASSERT_TRUE(result_data::modalfreq.allocated());
    std::vector<double> modal;
    for (int j = 1; j <= result_data::nmodes; ++j) modal.push_back(result_data::modalfreq(j, 1));
    std::sort(modal.begin(), modal.end());
    ASSERT_GE(modal.size(), 5u);
    // From below: bending 1 in both directions, torsion 1, bending 2 in both
    // directions (the section is the same about both axes; the rotor's
    // inertia is negligible).
    const double bending1[2] = {modal[0], modal[1]}, bending2[2] = {modal[3], modal[4]};
    for (double f : bending1) EXPECT_NEAR(f / ct::cantilever_first_frequency(), 1.0, 1e-4);

    // The same model through the time loop, pushed along x, then along y,
    // in the same process.
    constexpr double time_stop = 3.0, dt = 0.01, force = 1000.0;
    double measured1[2], measured2[2];
    for (int axis = 1; axis <= 2; ++axis) {
        const std::string result = axis == 1 ? "push_x" : "push_y";
        std::ofstream(work + "/host.wmx")
            << ct::host_file(time_stop, dt, axis == 1 ? force : 0.0, axis == 2 ? force : 0.0, result);
        {
            // The run's end closes the log: each run logs to a file of its own.
            test_support::scratch_dir logs;
            test_support::captured_log log(logs, 97411);
            const int errors = logging::error_lines;
            ct::run(work, "tower0.wmx", "host.wmx");
            ASSERT_EQ(logging::error_lines, errors) << log.text();
            ASSERT_EQ(log.text().find("ERROR"), std::string::npos) << log.text();
        }
        ASSERT_FALSE(quenmarglobals::error_flag);
        ASSERT_NEAR(global_vars::global.time, time_stop, 1e-9);
        std::vector<double> t, x;
        ct::columns(test_support::number_rows(work + "/" + result + ".dat"), 1 + axis, t, x);
        ASSERT_EQ(t.size(), 300u);
        // The first mode, then the second in what the first leaves.
        const ct::sinusoid s1 = ct::fit_sinusoid(t, x);
        std::vector<double> rest(x.size());
        for (std::size_t k = 0; k < x.size(); ++k) rest[k] = x[k] - s1.at(t[k]);
        const ct::sinusoid s2 = ct::fit_sinusoid(t, rest);
        measured1[axis - 1] = s1.frequency;
        measured2[axis - 1] = s2.frequency;
        // The top swings about its static deflection.
        EXPECT_NEAR(s1.offset / ct::cantilever_end_deflection(force), 1.0, 5e-3);
    }
    std::sort(measured1, measured1 + 2);
    std::sort(measured2, measured2 + 2);
    for (int k = 0; k < 2; ++k) {
        // Each within 0.3 % of the modal frequency, the trapezoidal rule's
        // lengthening of the period at this step (0.13 % on the first mode)
        // included.
        EXPECT_NEAR(measured1[k] / bending1[k], 1.0, 3e-3) << "bending 1, direction " << k + 1;
        // With the integrator's shift taken out by its closed form the two
        // paths agree to the few parts in a million that the fit of one
        // sinusoid over six periods leaves.
        EXPECT_NEAR(measured1[k] / ct::trapezoidal_frequency(bending1[k], dt), 1.0, 2e-5)
            << "bending 1, direction " << k + 1;
        // The second mode has eight steps a period, and the trapezoidal rule
        // lengthens its period by 5 %: the closed form holds there too.
        EXPECT_NEAR(measured2[k] / ct::trapezoidal_frequency(bending2[k], dt), 1.0, 5e-5)
            << "bending 2, direction " << k + 1;
    }
    // And the time loop against the cantilever.
    for (double f : measured1)
        EXPECT_NEAR(f / ct::trapezoidal_frequency(ct::cantilever_first_frequency(), dt), 1.0, 1e-4);
}

}  // namespace
