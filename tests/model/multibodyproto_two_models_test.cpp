// A host that reads and runs one model after another in one process: the
// second model's results are those it gives alone, and the closed forms of
// the uniform cantilever confirm them. The first model differs from the
// second in every count the time loop keeps (bodies, constraints and their
// equations, force elements, outputs, time step), so that any state it left
// behind would show.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/modules/force_data.h"
#include "model/modules/solver.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "tests/support/clamped_tower.h"
#include "tests/support/host_model.h"
#include "tests/support/test_files.h"
#include "utils/io/logging.h"

namespace {

namespace ct = clamped_tower;
using test_support::scratch_dir;

class TwoModels : public ::testing::Test {
protected:
    void SetUp() override {
        folder = ct::copy_models(dir.path(), "tower0.wmx");
        // Model A: the same turbine with gravity, its tower in two bodies
        // (one constraint more), pushed sideways and diagonally by two force
        // elements, with a coarser step.
        std::string a = test_support::read_file(folder + "/clamped_tower.wmx");
        const std::string one = "    nbodies 1;\n";
        a.replace(a.find(one), one.size(), "    nbodies 2;\n");
        dir.write("tower_a.wmx", a);
        std::string host_a = ct::host_file(0.3, 0.02, 0.0, 4000.0, "res_a");
        const std::string extra = "begin force;\n  begin base;\n    name diagonal;\n    mbdy tower;\n    node 6;\n"
                                  "    force 500.0 500.0 0.0;\n  end base;\nend force;\n";
        host_a.insert(host_a.find("begin output;"), extra);
        dir.write("host_a.wmx", host_a);
        dir.write("host_b.wmx", ct::host_file(time_stop, dt, force, 0.0, "res_b"));
    }
    void TearDown() override { quenmarglobals::error_flag = false; }

    // Model B (the tower without gravity pushed along x) read and run; its
    // result rows, the log checked for errors.
    std::vector<std::vector<double>> run_b() {
        std::filesystem::remove(dir.file("res_b.dat"));
        {
            test_support::captured_log log(dir, 97401);
            const int errors = logging::error_lines;
            ct::run(folder, "tower0.wmx", "host_b.wmx");
            EXPECT_EQ(logging::error_lines, errors) << log.text();
            EXPECT_EQ(log.text().find("ERROR"), std::string::npos) << log.text();
        }
        EXPECT_FALSE(quenmarglobals::error_flag);
        EXPECT_NEAR(global_vars::global.time, time_stop, 1e-9);
        return test_support::number_rows(dir.file("res_b.dat"));
    }

    static constexpr double time_stop = 3.0, dt = 0.01, force = 1000.0;
    scratch_dir dir;
    std::string folder;
};

TEST_F(TwoModels, SecondModelRunsAsItDoesAlone) {
    const auto alone = run_b();
    ASSERT_EQ(alone.size(), 300u);
    const int constraints_b = multibodyproto::strc.ncstr;

    {
        test_support::captured_log log(dir, 97402);
        ct::run(folder, "tower_a.wmx", "host_a.wmx");
        EXPECT_EQ(log.text().find("ERROR"), std::string::npos) << log.text();
    }
    ASSERT_FALSE(quenmarglobals::error_flag);
    // Model A really is another model: more constraints, two force elements.
    EXPECT_GT(multibodyproto::strc.ncstr, constraints_b);
    EXPECT_EQ(force_data::nforce_classs, 2);
    EXPECT_EQ(test_support::number_rows(dir.file("res_a.dat")).size(), 15u);

    const auto after = run_b();
    // What the first model left is gone: one force element, B's constraints.
    EXPECT_EQ(force_data::nforce_classs, 1);
    EXPECT_EQ(multibodyproto::strc.ncstr, constraints_b);
    EXPECT_EQ(genout_typesnvars::gloutputs.count, 1);
    // Every number of every row as when B ran alone.
    ASSERT_EQ(after.size(), alone.size());
    for (std::size_t i = 0; i < alone.size(); ++i) EXPECT_EQ(after[i], alone[i]) << "row " << i + 1;

    // And B's motion is the cantilever's: the top swings about its static
    // deflection under the end force at the first bending frequency, as the
    // trapezoidal rule integrates it. Ten elements of cubic shape and the
    // small rotary inertia of the section shift the frequency by less than
    // 1e-4; the second mode adds a ripple of a few percent that the fit of
    // one sinusoid over six periods passes by to within 1e-4.
    std::vector<double> t, x;
    ct::columns(after, 2, t, x);
    const ct::sinusoid s = ct::fit_sinusoid(t, x);
    const double f_expected = ct::trapezoidal_frequency(ct::cantilever_first_frequency(), dt);
    EXPECT_NEAR(s.frequency / f_expected, 1.0, 1e-4);
    const double static_deflection = ct::cantilever_end_deflection(force);
    EXPECT_NEAR(s.offset / static_deflection, 1.0, 5e-3);
    // From rest the first mode swings as far about the rest position as its
    // share of the end's static deflection, 12 / (beta L)^4 of it.
    const double share = 12.0 / std::pow(ct::cantilever_root1, 4);
    EXPECT_NEAR(s.amplitude / static_deflection, share, 5e-3);
    // Nothing moves out of the plane of the force but for round-off.
    std::vector<double> y;
    ct::columns(after, 3, t, y);
    for (double v : y) EXPECT_LT(std::abs(v), 1e-8 * static_deflection);
}

}  // namespace
