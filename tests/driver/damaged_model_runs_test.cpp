// The whole program on one-point copies of the example turbine with one
// mistake each: a model that cannot be translated runs no command, and a
// command whose input is missing or failed refuses with the line that says
// which, never reading tables that do not belong to it.
#include <fstream>
#include <regex>

#include "driver_test_support.h"

namespace {

using driver_test::contains;
using driver_test::contains_text;
using driver_test::DriverTest;
using driver_test::read_file;
using driver_test::read_lines;
using driver_test::write_text;

// A text with every character that a regular expression reads as an operator
// escaped.
std::string literal(const std::string& s) {
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(s, special, R"(\$&)");
}

class DamagedExampleRuns : public DriverTest {
protected:
    // The example in the test's folder with one operational point (11.4 m/s,
    // 12.1 rpm, the rated point) and the given analysis commands.
    void make_model(const std::vector<std::string>& commands) {
        work_ = path("nrel5mw");
        driver_test::copy_model(std::filesystem::path(TARVIK_SOURCE_DIR) / "examples" / "nrel5mw", work_);
        write_text(work_ + "/data/nrel5mw_op.dat", "1\n 11.40    0.000   12.1000\n");
        std::string text = read_file(model());
        const auto from = text.find("  save_beam_data;");
        const auto to = text.find("end quenmar2;");
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        std::string block;
        for (const auto& c : commands) block += "  " + c + "\n";
        text.replace(from, to - from, block);
        write_text(model(), text);
    }
    // Replaces the one place of `from` in the file by `to`.
    void edit(const std::string& file, const std::string& from, const std::string& to) {
        std::string text = read_file(file);
        const auto at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        ASSERT_EQ(text.find(from, at + 1), std::string::npos) << from;
        text.replace(at, from.size(), to);
        write_text(file, text);
    }
    std::string model() const { return work_ + "/nrel5mw.wmx"; }
    // Runs the program in a child; it must end with exit status 1 and the
    // closing console line naming `first_error` as the run's first error.
    void run_fails_with(const std::string& first_error) {
        const std::string console = work_ + "/console.txt";
        const auto run = [&] {
            if (::chdir(work_.c_str()) != 0) std::_Exit(90);
            if (std::freopen(console.c_str(), "w", stdout) == nullptr) std::_Exit(91);
            const char* argv[] = {"tarvik2s", "nrel5mw.wmx"};
            const int status = tarvik2s_driver::run(2, argv);
            std::fflush(stdout);
            std::_Exit(status);
        };
        const std::string first = "\\(first error: " + literal(first_error);
        EXPECT_EXIT(run(), testing::ExitedWithCode(1), first);
        log_ = read_lines(work_ + "/nrel5mw.log");
        console_ = read_lines(console);
    }

    std::string work_;
    std::vector<std::string> log_, console_;
};

TEST_F(DamagedExampleRuns, FailedTranslationRunsNoCommand) {
    // Each of these mistakes fails the translation with a line of its own,
    // which stays the run's first error; the commands would read the empty
    // tables of the analysis model.
    struct mistake {
        std::string from, to, cause;
    };
    const std::vector<mistake> mistakes = {
        {"concentrated_mass 2 0.0 0.0 0.0 56780.0", "concentrated_mass 2 0.5 0.0 0.0 56780.0",
         "Error: The concentrated mass on shaft must placed in (0,0,0)."},
        {"      constraint bearing2 pitch1 collective;  ; input 2: collective pitch\n", "",
         "Error: input vector mismatch, needed 2 sensors but got   1."},
        {"begin aero;\n", "", ""},
    };
    for (const auto& m : mistakes) {
        SCOPED_TRACE(m.from);
        make_model({"compute_steadystate;", "save_power;", "compute_structural_modal_analysis nobladeonly 20;"});
        edit(model(), m.from, m.to);
        if (m.cause.empty()) {
            // The aero block's lines are read as unknown commands first; the
            // translation then finds no rotor.
            run_fails_with("*** ERROR *** Command unknown and ignored. Line number:");
            EXPECT_TRUE(contains(log_, "Error: There is no aerodynamic rotor defined."));
        } else {
            run_fails_with(m.cause);
        }
        EXPECT_TRUE(contains(log_, "Error in reading the Tarvik2 model. "));
        EXPECT_FALSE(contains_text(console_, "Executing command"));
        EXPECT_FALSE(contains_text(log_, "Computing steady state"));
        EXPECT_FALSE(contains(log_, " Continue log"));
        EXPECT_FALSE(driver_test::exists(work_ + "/nrel5mw.pwr"));
        std::filesystem::remove_all(work_);
    }
}

TEST_F(DamagedExampleRuns, SteadyStateAskedForButRefused) {
    // An operational data file of no points, and one whose point cannot be
    // read: the steady state refuses, and the commands after it say that it
    // failed, not that it was never asked for.
    struct op_case {
        std::string text, first_error;
    };
    const std::vector<op_case> cases = {
        {"0\n", "Error: the steady state cannot be computed: the operational data file ./data/nrel5mw_op.dat holds no operational points."},
        {"1\n 11.40    x   12.1000\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        make_model({"compute_steadystate;", "save_power;"});
        write_text(work_ + "/data/nrel5mw_op.dat", c.text);
        run_fails_with(c.first_error.empty() ? "Error reading ./data/nrel5mw_op.dat" : c.first_error);
        if (c.first_error.empty()) {
            EXPECT_TRUE(contains(log_, "Cannot compute steady state without operational data file."));
        }
        EXPECT_TRUE(contains(log_, " Error in saving power data. The steady state could not be computed."));
        EXPECT_FALSE(contains_text(log_, "is missing"));
        // No power file of a header alone.
        EXPECT_FALSE(driver_test::exists(work_ + "/nrel5mw.pwr"));
        std::filesystem::remove_all(work_);
    }
}

TEST_F(DamagedExampleRuns, StopsNameWhatIsWrong) {
    // A mode count written as a real number, and a model that names no
    // operational data file: the run's first error line is the one the
    // program always wrote, and the console shows what was wrong beside it.
    make_model({"compute_steadystate;", "compute_stability_analysis nobladeonly 3.000000;"});
    run_fails_with("ERROR reading the Quenmar2 input command. - Option 2 of the command stability_analysis, "
                   "\"3.000000\", is not a whole number");
    std::filesystem::remove_all(work_);
    make_model({"compute_steadystate;"});
    edit(model(), "  operational_data_filename ./data/nrel5mw_op.dat;\n", "");
    run_fails_with("Error in opening the operational data file. - No operational data file is named");
    EXPECT_TRUE(contains(log_, "Cannot compute steady state without operational data file."));
}

TEST_F(DamagedExampleRuns, FailedEigenAnalysisLeavesNothingToSave) {
    // The first analysis gives modes; the second asks for more modes than
    // the model has and fails: saving after it must not write the first
    // analysis's modes under the second's name.
    make_model({"compute_structural_modal_analysis nobladeonly 20;",
                "compute_structural_modal_analysis nobladeonly 100000;", "save_eigenvalues;", "save_modal_amplitude;"});
    run_fails_with("ERROR: Too many modes requested ***, but maximum is 404");
    EXPECT_TRUE(contains(log_, "Error in saving eigenvalues: the last eigen-analysis failed, there are no results of it"));
    EXPECT_TRUE(contains(log_, "Error in saving modal amplitudes: the last eigen-analysis failed, there are no results of it"));
    EXPECT_FALSE(driver_test::exists(work_ + "/nrel5mw_Eigenvalues_struc.dat"));
    EXPECT_FALSE(driver_test::exists(work_ + "/nrel5mw_struc.amp"));
    // The first analysis's table was written when it succeeded.
    EXPECT_TRUE(driver_test::exists(work_ + "/nrel5mw_struc.cmb"));
}

TEST_F(DamagedExampleRuns, ModeCountsBeyondTheModelAreRefusedBeforeTheTables) {
    // The mode tables are sized by the count: a count of two thousand million
    // would take hundreds of gigabytes, one below 0 cannot size them.
    struct count_case {
        std::vector<std::string> commands;
        std::string first_error;
    };
    const std::vector<count_case> cases = {
        {{"compute_structural_modal_analysis nobladeonly 2000000000;"},
         "ERROR: Too many modes requested ***, but maximum is 404"},
        {{"compute_structural_modal_analysis nobladeonly -3;"}, "ERROR: Too few modes requested  -3, the least is 0"},
        {{"compute_steadystate;", "compute_stability_analysis nobladeonly -1;"},
         "ERROR: Too few modes requested  -1, the least is 0"},
        {{"compute_steadystate;", "compute_stability_analysis nobladeonly 2000000000;"},
         "ERROR: Too many modes requested ***, but maximum is 404"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands.back());
        make_model(c.commands);
        run_fails_with(c.first_error);
        std::filesystem::remove_all(work_);
    }
}

TEST_F(DamagedExampleRuns, ClosedLoopWithoutControllerIsRefused) {
    // Without the controller settings and the controller block the closed
    // loop has no controller to read: the command says so.
    make_model({"compute_steadystate;", "compute_aeroservoelastic 40;", "save_eigenvalues;"});
    std::string text = read_file(model());
    const auto from = text.find("  begin controller;");
    const auto to = text.find("  end controller;\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    text.erase(from, to + std::string("  end controller;\n").size() - from);
    write_text(model(), text);
    edit(model(), "  basic_kvn_we_controller", "; basic_kvn_we_controller");
    run_fails_with("Error in computing the aero-servo-elastic stability: the model has no controller");
    EXPECT_FALSE(driver_test::exists(work_ + "/nrel5mw_Servo.cmb"));
}

// The memory the kernel lets one allocation have at most when it guesses
// (overcommit mode 0: the memory and swap of the machine), in bytes; 0 when it
// does not guess or cannot be read.
double largest_allocation() {
    int mode = -1;
    std::ifstream("/proc/sys/vm/overcommit_memory") >> mode;
    if (mode != 0) return 0.0;
    std::ifstream info("/proc/meminfo");
    double total = 0.0;
    std::string key;
    double kb = 0.0;
    std::string unit;
    while (info >> key >> kb >> unit)
        if (key == "MemTotal:" || key == "SwapTotal:") total += kb * 1024.0;
    return total;
}

TEST_F(DamagedExampleRuns, MemoryFailureEndsTheRunWithOneLine) {
    // Two thousand million wind speeds of the optimal operation ask for a
    // table of 48 GB: where that is more than the machine can ever give, the
    // allocation fails, and the run ends with the line that says what it was
    // doing, not with an abort.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator reports a failed allocation itself";
#endif
    const double table = 3.0 * 2.0e9 * 8.0;
    if (largest_allocation() == 0.0 || largest_allocation() > 0.8 * table)
        GTEST_SKIP() << "this machine might give the memory";
    make_model({"compute_optimal_pitch_angle nobladedeform tipcorrect induction 4 25 2000000000 6.9 12.1 1 7.55 "
                "5296 0;"});
    run_fails_with("Error: not enough memory for the command optimal_pitch");
    EXPECT_FALSE(contains(log_, " Continue log"));
}

}  // namespace
