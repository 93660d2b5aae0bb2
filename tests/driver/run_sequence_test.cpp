// The run of tarvik2s: its argument, its exit status, the commands and their
// checks; the run-setting defaults, the version text and the log entry of
// the loaded libraries.
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>

#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "driver/extern_write_log.h"
#include "driver/tarvik2s_driver.h"
#include "driver/write_version_mod.h"
#include "driver_test_support.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "tests/support/rotor_model.h"

namespace {

using driver_test::contains;
using driver_test::contains_text;
using driver_test::DriverTest;
using driver_test::exists;
using driver_test::read_lines;
using driver_test::write_text;
using quenmar2_calls::analysis_command_type;

// Each case pairs a model file path with the base name expected from it. Surrounding blanks are
// dropped, and the cut is made at the last dot after the last slash, so "model.v2.wmx" keeps
// ".v2". A name that is only an extension leaves nothing after the folder: "runs/.wmx" gives
// "runs/".
TEST(BaseName, CutsAtTheFileNamesLastDot) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"model.wmx", "model"},
        {"  ./runs/model.v2.wmx ", "./runs/model.v2"},
        {"/runs/r1.2/turbine", "/runs/r1.2/turbine"},  // a folder's dot never counts
        {"../runs/turbine", "../runs/turbine"},
        {"turbine", "turbine"},
        {".wmx", ""},
        {"runs/.wmx", "runs/"},
    };
    for (const auto& [path, base] : cases) {
        // base_name() takes no argument; it reads the global wmxfile, which therefore has to be
        // set before each call.
        system_data::wmxfile = path;
        EXPECT_EQ(tarvik2s_driver::base_name(), base) << path;
    }
}

TEST(RunSequence, NoArgumentEndsWithStatusOne) {
    const char* argv[] = {"tarvik2s"};
    // run() returns its status, and std::exit turns that into the exit status of the death test's
    // child process. The text is a regular expression matched against what the child writes to
    // standard error.
    EXPECT_EXIT(std::exit(tarvik2s_driver::run(1, argv)), testing::ExitedWithCode(1),
                "ERROR: There must be a filename as argument to 'tarvik2s.exe'");
}

class RunFiles : public DriverTest {};

TEST_F(RunFiles, MissingModelFile) {
    const std::string model = path("none.wmx");
    const char* argv[] = {"tarvik2s", model.c_str(), "ignored"};
    EXPECT_EXIT(std::exit(tarvik2s_driver::run(3, argv)), testing::ExitedWithCode(1), "");
    // The child process wrote this log, so the parent can only check it through the file. A
    // missing model still gets a log, named after the path that was asked for, and the extra third
    // argument changes nothing.
    const auto log = read_lines(path("none.log"));
    EXPECT_TRUE(contains(log, "The file '" + model + "' does not exist"));
    EXPECT_EQ(log.back(), " Continue log");
}

// The closing console line names the cause, so that a missing model file is
// told without opening the log.
TEST_F(RunFiles, ClosingConsoleLineNamesTheFirstError) {
    const std::string model = path("nosuch.wmx");
    const char* argv[] = {"tarvik2s", model.c_str()};
    EXPECT_EXIT(
        std::exit(tarvik2s_driver::run(2, argv)), testing::ExitedWithCode(1),
        "The run stopped on an error; see the log file .*nosuch\\.log \\(first error: The file '.*nosuch\\.wmx' "
        "does not exist\\)");
}

// The number of errors a run of `model` counted, and its exit status, from a
// child process (the exit code carries both).
struct run_count {
    // Both stay at -1 until a run has been counted, so an unfilled result cannot pass for a run
    // with status 0 and no errors.
    int status = -1;
    int errors = -1;
};
// At namespace scope because the exit predicate below captures nothing, yet has to hand the code
// to the return statement after the macro. Each call of count_run_errors overwrites it.
int child_exit_code = -1;
// The counter run_errors rises only in the child's copy of the globals, so the exit code has to
// bring it back: status 1 with 3 errors leaves as 103 and is split into 1 and 3. Exit codes hold 8
// bits, which is why the error count is capped at 99; status 1 then gives 199 at most.
run_count count_run_errors(const std::string& model) {
    const char* argv[] = {"tarvik2s", model.c_str()};
    EXPECT_EXIT(
        {
            const int status = tarvik2s_driver::run(2, argv);
            std::_Exit(status * 100 + std::min(tarvik2s_driver::run_errors, 99));
        },
        [](int st) {
            // A child ended by a signal gives -1, which the division and remainder below turn into
            // status 0 and errors -1, a count that no finished run can give.
            child_exit_code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
            // Any exit is accepted here; the predicate serves to pick up the code, and judging it
            // is left to the caller.
            return true;
        },
        "");
    return {child_exit_code / 100, child_exit_code % 100};
}

// Every error line that the model-file readers write counts for the exit
// status: the same model with an unknown command and a bad number counts one
// more error per such line than without them. (Without a structure neither
// model can be translated, so no command runs on either.)
TEST_F(RunFiles, ReaderErrorLinesCountForTheExitStatus) {
    const std::string head = "begin quenmar2;\n  save_beam_data;\n";
    write_text(path("clean.wmx"), head + "end quenmar2;\nexit;\n");
    write_text(path("bad.wmx"), head +
                                    "  begin operational_data;\n"
                                    "    windspeed 4 x;\n"
                                    "  end operational_data;\n"
                                    "end quenmar2;\n"
                                    "frobnicate 3;\n"
                                    "exit;\n");
    const run_count clean = count_run_errors(path("clean.wmx"));
    const run_count bad = count_run_errors(path("bad.wmx"));
    const auto log = read_lines(path("bad.log"));
    // Only lines that start with the marker are counted, since rfind with position 0 matches at
    // the start of the line or not at all.
    int reader_lines = 0;
    for (const auto& l : log)
        if (l.rfind(" *** ERROR *** ", 0) == 0) ++reader_lines;
    EXPECT_TRUE(contains_text(log, "*** ERROR *** Error in command line            4  Masterfile name: "));
    EXPECT_TRUE(contains_text(log, "*** ERROR *** Command unknown and ignored. Line number:            7  "));
    EXPECT_GE(reader_lines, 2);
    // The subtraction removes the errors that both models share, such as the failed translation,
    // and leaves those of the reader. It holds only while both counts stay below the cap of 99 in
    // count_run_errors.
    EXPECT_EQ(bad.errors - clean.errors, reader_lines);
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(log.back(), "Error in reading the Tarvik2 model. ");
}

// A model without structure cannot be translated: no command runs on it.
TEST_F(RunFiles, FailedTranslationRunsNoCommand) {
    // Several commands are listed so that any one of them running would show: by its message in
    // the log or by a result file. The checks below look for the absence of these traces, after
    // first making sure that the translation did fail.
    write_text(path("m.wmx"), "begin quenmar2;\n"
                              "  compute_steadystate;\n"
                              "  save_modal_binary;\n"
                              "  save_power;\n"
                              "  save_beam_data;\n"
                              "end quenmar2;\n"
                              "exit;\n");
    const std::string model = path("m.wmx");
    const char* argv[] = {"tarvik2s", model.c_str()};
    EXPECT_EXIT(std::exit(tarvik2s_driver::run(2, argv)), testing::ExitedWithCode(1),
                "");
    const auto log = read_lines(path("m.log"));
    EXPECT_TRUE(contains(log, "Error in opening the operational data file. "));
    EXPECT_TRUE(contains(log, "Error in reading the Tarvik2 model. "));
    EXPECT_FALSE(contains_text(log, "Computing steady state"));
    EXPECT_FALSE(contains(log, "Cannot compute steady state without operational data file."));
    EXPECT_FALSE(contains_text(log, "Error in saving power data."));
    EXPECT_FALSE(contains(log, " Continue log"));
    EXPECT_FALSE(exists(path("m_struc_Modal.qnd")));  // no writer had been given a file yet
    EXPECT_FALSE(exists(path("m.bea")));
}

class Commands : public DriverTest {
protected:
    // Builds a command as the analysis block reader would hand it over. The options of the command
    // count from 1 while the vector counts from 0, so options[0] becomes options(1); those not
    // given keep the value of a new command.
    static analysis_command_type command(const std::string& name, std::vector<std::string> options = {}) {
        analysis_command_type c;
        c.name = name;
        for (std::size_t k = 0; k < options.size(); ++k) c.options(static_cast<int>(k + 1)) = options[k];
        return c;
    }
};

TEST_F(Commands, DegreesOfFreedomStateCounts) {
    // The inflow counts expected below are half of these: 24, 12 and 8 give 12, 6 and 4. The
    // totals add both parts, 24 + 12 = 36 and 8 + 4 = 12 for the blade.
    system_data::naerostates_ds = 24;
    system_data::naerostates_ds_n = 12;
    system_data::naerostates_ds_bld = 8;
    system_data::dyninflow = 0;
    model_data::substructure.allocate(3);
    auto out = tarvik2s_driver::execute_command(command("degrees_of_freedom", {"false", "false", "true", "true", "dynamic"}));
    EXPECT_EQ(out, tarvik2s_driver::outcome::next);
    EXPECT_FALSE(model_data::substructure(1).locked);
    EXPECT_TRUE(model_data::substructure(3).locked);
    EXPECT_TRUE(system_data::quasi_steady_ds);
    EXPECT_EQ(system_data::dyninflow, 2);
    EXPECT_EQ(system_data::naerostates_di, 12);
    EXPECT_EQ(system_data::naerostates_di_n, 6);
    EXPECT_EQ(system_data::naerostates_di_bld, 4);
    EXPECT_EQ(system_data::naerostates, 36);
    EXPECT_EQ(system_data::naerostates_bld, 12);

    // An unknown inflow word keeps the model and reports both lines.
    tarvik2s_driver::execute_command(command("degrees_of_freedom", {"false", "false", "false", "false", "Dynamic"}));
    // The inflow word is compared with its case, so "Dynamic" is unknown and the value 2 from the
    // first command stays.
    EXPECT_EQ(system_data::dyninflow, 2);
    EXPECT_TRUE(model_data::substructure(3).locked);  // never unlocked
    const auto log = log_lines();
    EXPECT_TRUE(contains(log, " *** ERROR *** Option in degrees_of_freedom command not recognized"));
    EXPECT_TRUE(contains(log, "               Options available: frozen, quasi, and dynamic"));
}

TEST_F(Commands, SteadyStateFailureIsNotASteadyState) {
    system_data::operation_data.allocate(3, 1);
    // A rotor of one point whose steady state cannot converge within no iterations.
    test_support::build_rotor_model({}, 63.0, 8.0, 1.2, 1);
    // The bounds run from 0 to 1, so the matrix has an entry 0 beside the one operational point.
    system_data::opstate_mat.deallocate();
    system_data::opstate_mat.allocate(bnd{0, 1});
    system_data::steady_state_convergence_limits.steady_max_iterations = 0;
    quenmarglobals::steadystate_computed = true;  // from an earlier steady state
    quenmarglobals::error_flag = true;  // left over from an earlier call
    system_data::include_torsiondeform = false;
    // The empty first option leaves torsion on, which shows because it was set to false just
    // before. The missing third option leaves induction on. The result is next although the
    // computation fails: the run goes on, and later commands that need a steady state stop it.
    auto out = tarvik2s_driver::execute_command(command("steady_state", {"", "notipcorrect"}));
    EXPECT_EQ(out, tarvik2s_driver::outcome::next);
    EXPECT_TRUE(system_data::include_torsiondeform);  // always written
    EXPECT_FALSE(system_data::include_tipcorrect);
    EXPECT_TRUE(system_data::include_induction);
    EXPECT_FALSE(quenmarglobals::steadystate_computed);
    // These settings are globals that outlive the test, so the zero iteration limit must be put
    // back before other tests compute a steady state.
    system_data::steady_state_convergence_limits = convergence_limits_type{};
    model_data::nopstate = 0;
    model_data::substructure.deallocate();
    EXPECT_EQ(tarvik2s_driver::execute_command(command("save_power")), tarvik2s_driver::outcome::stop);
    // The command was there; its computation failed, and the message says so.
    EXPECT_EQ(log_lines().back(), " Error in saving power data. The steady state could not be computed.");
    EXPECT_EQ(tarvik2s_driver::execute_command(command("stability_analysis", {"", "10"})),
              tarvik2s_driver::outcome::stop);
    system_data::operation_data.deallocate();
    // Without operational data the command itself stops the run, unlike the failed convergence
    // above, which lets it go on.
    EXPECT_EQ(tarvik2s_driver::execute_command(command("comp_steady_state")), tarvik2s_driver::outcome::stop);
    EXPECT_EQ(log_lines().back(), "Error!! Cannot compute steady state without operational data file.");
}

TEST_F(Commands, OptimalPitchOptions) {
    auto out = tarvik2s_driver::execute_command(command(
        "optimal_pitch", {"nobladedeform", "notipcorrect", "noinduction", "4", "25", "x", "6", "12.1", "97"}));
    EXPECT_EQ(out, tarvik2s_driver::outcome::stop);
    // Options are stored from left to right until one cannot be read: the wind range 4 to 25 is
    // already taken over when option 6 fails, while the number of wind speeds keeps its 21.
    EXPECT_EQ(system_data::minwind, 4.0);
    EXPECT_EQ(system_data::maxwind, 25.0);
    EXPECT_EQ(system_data::noptiwinds, 21);
    EXPECT_FALSE(system_data::include_torsiondeform);
    const auto lines = log_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "ERROR reading the Quenmar2 input command.");
    EXPECT_EQ(lines.back(), " Option 6 of the command optimal_pitch, \"x\", is not a whole number");

    // A failed optimisation keeps the operational points.
    system_data::operation_data.allocate(3, 2);
    model_data::nopstate = 2;
    quenmarglobals::steadystate_computed = true;
    out = tarvik2s_driver::execute_command(command(
        "optimal_pitch", {"nobladedeform", "notipcorrect", "noinduction", "4", "25", "22", "6", "12.1", "97", "7.5",
                          "10000", "0"}));
    EXPECT_EQ(out, tarvik2s_driver::outcome::next);
    EXPECT_EQ(system_data::noptiwinds, 22);
    // Option 8 is given in rpm and stored in rad/s: 12.1 rpm becomes about 1.267.
    EXPECT_DOUBLE_EQ(system_data::maxgen, 12.1 * constants::rpmrad);
    EXPECT_EQ(system_data::gearratio, 97.0);
    EXPECT_EQ(system_data::maxpow, 10000.0);
    EXPECT_EQ(model_data::nopstate, 2);
    EXPECT_TRUE(system_data::operation_data.allocated());
    EXPECT_EQ(system_data::operation_data.ubound(2), 2);
    EXPECT_FALSE(exists(path("m.opt")));
}

TEST_F(Commands, UnknownNameLeavesOneEmptyLine) {
    // Command names are matched with their case, so the upper-case name is unknown. It does not
    // stop the run.
    EXPECT_EQ(tarvik2s_driver::execute_command(command("SAVE_POWER")), tarvik2s_driver::outcome::next);
    EXPECT_EQ(log_lines(), std::vector<std::string>{""});
}

TEST_F(Commands, EigenFileNames) {
    system_data::wmxfile = path("B.wmx");
    system_data::npoints = 1;
    system_data::ndim = 1;
    system_data::ceval.allocate(1, 1);
    system_data::include_controller = false;
    system_data::blade_only = false;
    filehandling_mod::aeroelas_results = false;
    // The file name follows from three globals: aeroelas_results, blade_only and
    // include_controller. Each case sets those it needs, and blade_only is cleared again before
    // the controller case. One point and a 1 by 1 eigenvalue array are enough to have a file
    // written.
    tarvik2s_driver::execute_command(command("save_eigenvalues"));
    EXPECT_TRUE(exists(path("B_Eigenvalues_Eigenvalues_struc_ops_1.dat")));
    filehandling_mod::aeroelas_results = true;
    model_data::nopstate = 1;
    system_data::blade_only = true;
    tarvik2s_driver::execute_command(command("save_eigenvalues"));
    EXPECT_TRUE(exists(path("B_Eigenvalues_Blade_ops_1.dat")));
    system_data::blade_only = false;
    system_data::include_controller = true;
    tarvik2s_driver::execute_command(command("save_eigenvalues"));
    EXPECT_TRUE(exists(path("B_Eigenvalues_Servo_ops_1.dat")));
}

TEST_F(Commands, DefaultsFromSinglePrecisionPi) {
    // Pi rounded to single precision and written out as a double; it differs from the exact value
    // in the eighth digit. The exact comparisons below also need the same order of operations,
    // because another order may round differently.
    constexpr double pi_s = 3.1415927410125732;
    filehandling_mod::file_opened = true;
    initialization_mod::initialize_vars();
    EXPECT_EQ(constants::rpmrad, (pi_s + pi_s) / 60.0);
    EXPECT_EQ(system_data::mingen, 8.0 * ((pi_s + pi_s) / 60.0));
    EXPECT_EQ(system_data::maxgen, 15.0 * ((pi_s + pi_s) / 60.0));
    EXPECT_NEAR(constants::rpmrad * constants::radrpm, 1.0, 1e-15);
    EXPECT_EQ(system_data::controller_input_filename, "controller_input.txt");
    EXPECT_FALSE(filehandling_mod::file_opened);
}

TEST_F(Commands, VersionText) {
    write_version_mod::write_textversion();
    EXPECT_EQ(quenmarglobals::textversion, "Quenmar2 (Version 2.16");
    EXPECT_EQ(log_lines(), std::vector<std::string>{" Using Quenmar2 (Version 2.16"});
}

class LogEntry : public DriverTest {
protected:
    std::string line(const char* msg, std::int32_t len, const char* src, std::int8_t err, std::int8_t warn) {
        units::close(log_unit_);
        units::open(log_unit_, log_path_, units::action::write);
        extern_write_log(msg, &len, src, &err, &warn);
        const auto l = log_lines();
        return l.empty() ? std::string("<none>") : l.back();
    }
};

TEST_F(LogEntry, Cases) {
    const char* msg = "Controller started";
    EXPECT_EQ(line(msg, 18, "ctrl", 0, 0), "ctrl: Controller started");
    EXPECT_EQ(line(msg, 18, "ctrl", 0, 1), "ctrl: *** WARNING *** Controller started");
    EXPECT_EQ(line(msg, 18, "", 0, 0), "Controller started");
    // The message has 18 characters. A length of 25 fills up with 7 blanks, 10 cuts it to
    // "Controller", and zero or a negative length leaves only the source prefix.
    EXPECT_EQ(line(msg, 25, "ctrl", 0, 0), "ctrl: Controller started       ");
    EXPECT_EQ(line(msg, 10, "ctrl", 0, 0), "ctrl: Controller");
    EXPECT_EQ(line(msg, 0, "ctrl", 0, 0), "ctrl: ");
    EXPECT_EQ(line(msg, -4, "ctrl", 0, 0), "ctrl: ");
    // A flag of 2 has its lowest bit clear and gives no warning; 255 becomes -1 as a signed byte,
    // has that bit set and does.
    EXPECT_EQ(line(msg, 18, "ctrl", 0, 2), "ctrl: Controller started");
    EXPECT_EQ(line(msg, 18, "ctrl", 0, static_cast<std::int8_t>(255)), "ctrl: *** WARNING *** Controller started");
    // The source is 60 characters long, of which the log keeps the first 50.
    const std::string long_src = std::string(50, 'a') + "0123456789";
    EXPECT_EQ(line(msg, 18, long_src.c_str(), 0, 0), std::string(50, 'a') + ": Controller started");
}

TEST_F(LogEntry, ErrorEndsTheRun) {
    const std::int32_t len = 18;
    const std::int8_t one = 1;
    // Both flags are set, and the error takes precedence over the warning. The call does not
    // return: it ends the process with status 1, so it has to run in a child. The stars are
    // escaped because the expected text is a regular expression.
    EXPECT_EXIT(extern_write_log("Controller started", &len, "ctrl", &one, &one), testing::ExitedWithCode(1),
                "ctrl: \\*\\*\\* ERROR \\*\\*\\* Controller started");
}

}  // namespace
