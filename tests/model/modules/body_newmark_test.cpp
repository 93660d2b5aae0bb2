/*
 * Checks how the Newmark time integration settings are read from command lines and turned into
 * coefficients. A test either calls newmark_initialise on a local record or writes a sub-block to
 * a scratch file and runs newmark_input on it. The results land in the process-wide body::newmark
 * and global_vars::global, and messages go to a captured log, so the tests compare values, message
 * counts and the line at which reading stopped. Because that state is shared, the fixture resets
 * it around each test.
 */
#include <gtest/gtest.h>

#include <string>

#include "ffmt.h"
#include "model/genout/data_file.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/modules/body.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace {

using test_support::captured_log;
using test_support::scratch_dir;

class NewmarkSettings : public ::testing::Test {
protected:
    void SetUp() override {
        saved = global_vars::global;
        global_vars::global = global_vars::global_type{};
        body::newmark = body::newmark_type{};
        // newmark_input skips its block once this flag is set, so a flag left by an earlier test
        // would keep the next one from reading anything.
        body::newmark_input_done = false;
    }
    void TearDown() override {
        global_vars::global = saved;
        // Unlike the global record, the Newmark settings are not saved and restored: later tests
        // find the defaults.
        body::newmark = body::newmark_type{};
        body::newmark_input_done = false;
    }

    // Reads a sub-block (the lines after its "begin" line), then the next
    // command line after it, which is returned as its first word.
    std::string read(const std::string& lines, int calls = 1) {
        const std::string path = dir.write("nm.wmx", lines);
        masterfile_type mf;
        mf.name = path;
        int status = 0;
        data_file::open_file(mf.unit, path, status, "read");
        EXPECT_EQ(status, 0);
        masterfile_type* handle = &mf;
        // Calls share one handle, so each continues where the previous one stopped; with calls = 2
        // the file needs two sub-blocks in a row.
        for (int i = 0; i < calls; ++i) body::newmark_input(handle);
        line_type line;
        command_words_type words;
        input_tools::next_line(handle, line, words);
        units::close(mf.unit);
        return input_tools::word(words, 1);
    }

    scratch_dir dir;
    global_vars::global_type saved;
};

TEST_F(NewmarkSettings, CoefficientsOfTheDefaults) {
    body::newmark_type nm;
    EXPECT_EQ(nm.beta, 0.27);
    EXPECT_EQ(nm.gamma, 0.51);
    EXPECT_EQ(nm.deltat, 0.02);
    EXPECT_EQ(nm.bdynamic, 1.0);
    EXPECT_EQ(nm.symmetry, 1);
    EXPECT_TRUE(nm.symmetric);
    body::newmark_initialise(nm);
    // With beta 0.27, gamma 0.51 and dt 0.02: 1/(beta dt^2) = 1/0.000108 = 9259.26, gamma dt =
    // 0.0102, (1 - gamma) dt = 0.0098, (0.5 - beta) dt^2 = 0.23 * 0.0004 = 0.000092 and
    // gamma/(beta dt) = 0.51/0.0054 = 94.44.
    EXPECT_NEAR(nm.acc_per_dq, 1.0 / (0.27 * 0.02 * 0.02), 1e-9);
    EXPECT_NEAR(nm.acc_per_dq, 9259.259259259, 1e-8);
    EXPECT_NEAR(nm.vel_per_dacc, 0.0102, 1e-15);
    EXPECT_NEAR(nm.vel_pred_factor, 0.0098, 1e-15);
    EXPECT_NEAR(nm.pos_pred_factor, 0.000092, 1e-16);
    EXPECT_NEAR(nm.vel_per_dq, 94.444444444444, 1e-10);
    // The fixture starts with a global step of 0, so this value can only come from
    // newmark_initialise.
    EXPECT_EQ(global_vars::global.deltat, 0.02);

    // beta 0.5 and gamma 1 remove the old acceleration from the prediction.
    nm.beta = 0.5;
    nm.gamma = 1.0;
    nm.deltat = 0.1;
    body::newmark_initialise(nm);
    EXPECT_EQ(nm.pos_pred_factor, 0.0);
    EXPECT_EQ(nm.vel_pred_factor, 0.0);
    EXPECT_EQ(global_vars::global.deltat, 0.1);

    const body::solver_var_type sv;
    EXPECT_EQ(sv.solver_relax, 1.0);
    EXPECT_FALSE(sv.on_no_convergence);
    EXPECT_EQ(sv.convergence_limits(1), 10.0);
    EXPECT_EQ(sv.convergence_limits(2), 1.0);
    EXPECT_EQ(sv.convergence_limits(3), 1e-7);
    EXPECT_EQ(sv.max_iterations, 100);
}

TEST_F(NewmarkSettings, SubBlockKeywordsRoundingAndUnknownLines) {
    captured_log log(dir);
    const std::string next = read("beta 0.3 ;\n"
                                  "gamma 0.6 ;\n"
                                  "strange 1 ;\n"
                                  "\n"
                                  "deltat 0.01 ;\n"
                                  "bdynamic 0.6 ;\n"
                                  "symmetry 2.4 ;\n"
                                  "deltat 0.005 ;\n"
                                  "end newmark ;\n"
                                  "after ;\n");
    const auto& nm = body::newmark;
    EXPECT_EQ(nm.beta, 0.3);
    EXPECT_EQ(nm.gamma, 0.6);
    EXPECT_EQ(nm.deltat, 0.005);  // the last value wins
    EXPECT_EQ(global_vars::global.deltat, 0.005);
    // bdynamic and symmetry are rounded to the nearest whole number: 0.6 becomes 1 and 2.4 becomes
    // 2, and symmetry 2 clears the symmetric flag.
    EXPECT_EQ(nm.bdynamic, 1.0);
    EXPECT_EQ(nm.symmetry, 2);
    EXPECT_FALSE(nm.symmetric);
    EXPECT_EQ(next, "after");
    // The unknown word stands on the third line, and the message carries that number; reading goes
    // on after it.
    EXPECT_EQ(log.count("*** ERROR ***  in command line " + ffmt::i(3, 12) + "  Masterfile name: " + dir.file("nm.wmx")),
              1);
    // The blank line must not count as an unknown command.
    EXPECT_EQ(log.count("ERROR"), 1);
    EXPECT_EQ(log.count("Newmark commands read with succes"), 1);
    EXPECT_TRUE(body::newmark_input_done);

    // symmetry 0.7 rounds to 1: symmetric again.
    body::newmark_input_done = false;
    // The settings still hold symmetry 2 from the first block, so this also shows the symmetric
    // flag being set again. Here -0.4 rounds to 0.
    read("symmetry 0.7 ;\nbdynamic -0.4 ;\nend ;\n");
    EXPECT_EQ(body::newmark.symmetry, 1);
    EXPECT_TRUE(body::newmark.symmetric);
    EXPECT_EQ(body::newmark.bdynamic, 0.0);
}

TEST_F(NewmarkSettings, SubBlockWithoutTimeStepKeepsTheDefaults) {
    captured_log log(dir);
    read("end ;\n");
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Newmark input commands present - error"), 1);
    EXPECT_EQ(body::newmark.deltat, 0.02);
    EXPECT_EQ(body::newmark.beta, 0.27);
    // Without a deltat command the default step is not passed on, and the global one stays at 0.
    EXPECT_EQ(global_vars::global.deltat, 0.0);
}

TEST_F(NewmarkSettings, FileEndingInsideTheSubBlock) {
    captured_log log(dir);
    const std::string next = read("beta 0.4 ;\n");
    // A value is stored as its line is read, even though the block then turns out incomplete.
    EXPECT_EQ(body::newmark.beta, 0.4);
    EXPECT_EQ(next, "exit");
    // One message comes from newmark_input and one from the helper's own next_line, which yields
    // "exit" at the end of the file.
    EXPECT_EQ(log.count("End of file reached"), 2);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Newmark input commands present - error"), 1);
}

// A second sub-block changes nothing and is read to its own end, so the
// line after it belongs to the caller again.
TEST_F(NewmarkSettings, SecondSubBlockIsSkippedToItsEnd) {
    captured_log log(dir);
    const std::string next = read("deltat 0.01 ;\n"
                                  "end newmark ;\n"
                                  "deltat 0.5 ;\n"
                                  "beta 0.4 ;\n"
                                  "end newmark ;\n"
                                  "time_stop 3 ;\n",
                                  2);
    EXPECT_EQ(next, "time_stop");
    EXPECT_EQ(body::newmark.deltat, 0.01);
    // The skipped block's beta 0.4 would show here if its lines were still interpreted.
    EXPECT_EQ(body::newmark.beta, 0.27);
    EXPECT_EQ(global_vars::global.deltat, 0.01);
    EXPECT_EQ(log.count("*** WARNING *** Block newmark skipped whole"), 1);
    EXPECT_EQ(log.count("Newmark commands read with succes"), 1);
}

}  // namespace
