/*
 * Writes the lines of a simulation block to a scratch file, has siminput read them, and checks the
 * global settings, the solver settings in body and the log. The fixture resets both sets of
 * settings before each test and restores the globals afterwards. Tests that look at the log must
 * create captured_log before calling read. The cases cover values that depend on the order of the
 * lines, refused lines, a nested block, a missing end and values that stop the program.
 */
#include <gtest/gtest.h>

#include <string>

#include "general_test_support.h"
#include "model/genout/data_file.h"
#include "model/general/global_vars.h"
#include "model/dispatch/simulation_input.h"
#include "model/modules/body.h"
#include "units.h"

namespace {

using general_test::captured_log;
using general_test::scratch_dir;

class SimulationBlock : public ::testing::Test {
protected:
    void SetUp() override {
        saved = global_vars::global;
        global_vars::global = global_vars::global_type{};
        // Newmark and solver settings as before any model was read.
        body::reset_state();
    }
    void TearDown() override { global_vars::global = saved; }

    // Reads the lines of a simulation block (after its "begin" line).
    void read(const std::string& lines) {
        // The file begins with the first line after "begin", so line numbers in error messages
        // count from the first line of the string passed in.
        const std::string path = dir.write("sim.wmx", lines);
        masterfile_type mf;
        mf.name = path;
        int status = 0;
        data_file::open_file(mf.unit, path, status, "read");
        // A failed ASSERT leaves only this helper; the calling test would go on with its own
        // checks.
        ASSERT_EQ(status, 0);
        masterfile_type* handle = &mf;
        simulation_input::siminput(handle);
        units::close(mf.unit);
    }

    scratch_dir dir;
    global_vars::global_type saved;
};

TEST_F(SimulationBlock, SettingsAndVisualisationWindow) {
    captured_log log(dir);
    read("visualization early.h5 10 2000 ;\n"
         "time_stop 600 ;\n"
         "solvertype 2.9 ;\n"
         "initial_condition 2 ;\n"
         "solver_relax 0.8 ;\n"
         "animation anim.dat ;\n"
         "visualization Late.h5 10 2000 ;\n"
         "on_no_convergence continue ;\n"
         "convergence_limits 1e3 1 1e-6 ;\n"
         "max_iterations 10.6 ;\n"
         "end simulation ;\n");
    const auto& g = global_vars::global;
    EXPECT_EQ(g.time_stop, 600.0);
    // The solver type is cut to a whole number, 2.9 to 2, whereas max_iterations below is rounded,
    // 10.6 to 11.
    EXPECT_EQ(g.solvertype, 2);
    EXPECT_EQ(g.initial_condition, 2);
    ASSERT_TRUE(g.animation.has_value());
    EXPECT_EQ(*g.animation, "anim.dat");
    ASSERT_TRUE(g.visualization.has_value());
    // The second visualization line replaces the first, and its file name is stored in lower case.
    EXPECT_EQ(g.visualization->filename, "late.h5");
    EXPECT_EQ(g.visualization->start_time, 10.0);
    // The end time is limited to the stop time known when the line is read: 2000 becomes 600,
    // because time_stop stands above this line.
    EXPECT_EQ(g.visualization->end_time, 600.0);
    const auto& s = body::solver_var;
    EXPECT_EQ(s.solver_relax, 0.8);
    EXPECT_TRUE(s.on_no_convergence);
    EXPECT_EQ(s.convergence_limits(1), 1000.0);
    EXPECT_EQ(s.convergence_limits(3), 1e-6);
    EXPECT_EQ(s.max_iterations, 11);
    EXPECT_EQ(log.count("Continue on no convergence = true"), 1);
    EXPECT_EQ(log.count("Simulation commands read with succes"), 1);
    EXPECT_EQ(log.count("ERROR"), 0);
}

TEST_F(SimulationBlock, VisualisationBeforeTheStopTimeEndsAtZero) {
    captured_log log(dir);
    read("visualization v.h5 10 2000 ;\nend ;\n");
    ASSERT_TRUE(global_vars::global.visualization.has_value());
    EXPECT_EQ(global_vars::global.visualization->start_time, 10.0);
    // No stop time has been read yet, so it is still 0 and the limit turns 2000 into 0. The start
    // time is not limited.
    EXPECT_EQ(global_vars::global.visualization->end_time, 0.0);
    EXPECT_EQ(global_vars::global.time_stop, 0.0);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Simulation commands present - error"), 1);
}

TEST_F(SimulationBlock, IterationSummaryInterval) {
    struct c {
        double deltat, log_deltat;
        // The interval is log_deltat / deltat and at least 1: 0.5 / 0.02 = 25, while 0.001 / 0.02
        // = 0.05 and 0 both end at 1.
        int nsteps;
    } cases[] = {{0.02, 0.5, 25}, {0.02, 0.001, 1}, {0.02, 0.0, 1}};
    for (const auto& k : cases) {
        global_vars::global = global_vars::global_type{};
        // Must follow the reset, which would wipe it, and come before read, which divides by it.
        global_vars::global.deltat = k.deltat;
        captured_log log(dir);
        read("time_stop 10 ;\nlog_deltat " + std::to_string(k.log_deltat) + " ;\nend ;\n");
        EXPECT_EQ(global_vars::global.log_nsteps, k.nsteps) << k.log_deltat;
    }
    // No time step: one summary per step, with a warning instead of a division by zero.
    global_vars::global = global_vars::global_type{};
    captured_log log(dir);
    read("time_stop 10 ;\nlog_deltat 0.5 ;\nend ;\n");
    EXPECT_EQ(global_vars::global.log_nsteps, 1);
    EXPECT_EQ(log.count("*** WARNING *** log_deltat given without a time step"), 1);
}

TEST_F(SimulationBlock, LineErrorsAndSubBlocks) {
    captured_log log(dir);
    read("time_stop 5 ;\n"
         "on_no_convergence maybe ;\n"
         "begin newmark ;\n"
         "  deltat 0.01 ;\n"
         "end newmark ;\n"
         "begin other ;\n"
         "strange 1 ;\n"
         "end ;\n");
    // The refused word leaves the setting as it was after the reset.
    EXPECT_FALSE(body::solver_var.on_no_convergence);
    EXPECT_EQ(log.count("Error reading on_no_covergence parameter"), 1);
    EXPECT_EQ(log.count(" Error in command line            2  Masterfile name: "), 1);
    // The Newmark sub-block is read by its own reader and its "end" does not
    // close the simulation block.
    EXPECT_EQ(body::newmark.deltat, 0.01);
    // The time step read in the sub-block also becomes the global one.
    EXPECT_EQ(global_vars::global.deltat, 0.01);
    EXPECT_EQ(log.count("Newmark commands read with succes"), 1);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line            6"), 1);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line            7"), 1);
    EXPECT_EQ(log.count("Simulation commands read with succes"), 1);
}

// A block cut off by the end of the file ends at the reserved "exit" line,
// without the closing message; the settings read so far stay.
TEST_F(SimulationBlock, BlockCutOffByTheEndOfTheFile) {
    // Starts from true, so that "stop" has to change the value; after a reset it would be false
    // anyway.
    body::solver_var.on_no_convergence = true;
    captured_log log(dir);
    read("time_stop 3 ;\non_no_convergence stop ;\n");
    EXPECT_EQ(global_vars::global.time_stop, 3.0);
    EXPECT_FALSE(body::solver_var.on_no_convergence);
    EXPECT_EQ(log.count("Continue on no convergence = false"), 1);
    EXPECT_EQ(log.count("End of file reached"), 1);
    // This text is part of both the success message and the one about missing commands, so a count
    // of 0 rules out both.
    EXPECT_EQ(log.count("Simulation commands"), 0);
}

TEST_F(SimulationBlock, SolverTypeOutsideOneAndTwoEndsTheRun) {
    // Without a log file the lines go to standard error.
    EXPECT_EXIT(read("solvertype 3 ;\nend ;\n"), ::testing::ExitedWithCode(1),
                "\\*\\*\\* ERROR \\*\\*\\* Error in command line 1 Masterfile name: \n .*sim.wmx\n"
                " Line content: solvertype 3 ;\n \\*\\*\\* ERROR "
                "\\*\\*\\* solvertype, here 3, must be 1 \\(dense Newmark\\) or 2 \\(sparse Newmark\\)\\.");
    // Here the value lies just below the allowed range, where 3 above lay just beyond it. The
    // valid first line makes the reported line number 2. Both runs end in a child process, so the
    // settings of the test process are untouched.
    EXPECT_EXIT(read("time_stop 1 ;\ninitial_condition 0 ;\nend ;\n"), ::testing::ExitedWithCode(1),
                "Error in command line 2 Masterfile name: \n.*\n Line content: initial_condition 0 ;\n"
                " \\*\\*\\* ERROR \\*\\*\\* initial_condition, here 0, "
                "must be 1 \\(undeflected\\) or 2 \\(static\\)\\.");
}

}  // namespace
