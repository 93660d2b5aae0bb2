// The run of tarvik2s seen from outside (console lines, log, exit status,
// the example turbine) and the settings, checks and messages of the
// analysis commands.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "analysis/compute_eigensol_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/save_system_matrices_mod.h"
#include "driver/tarvik2s_driver.h"
#include "example_growth_checks.h"
#include "driver_test_support.h"
#include "example_reference_checks.h"
#include "example_tracking_checks.h"
#include "model/analysis_block/quenmar2_calls.h"

namespace {

using driver_test::contains;
using driver_test::contains_text;
using driver_test::DriverTest;
using driver_test::read_file;
using driver_test::read_lines;
using driver_test::write_text;
using quenmar2_calls::analysis_command_type;
using tarvik2s_driver::execute_command;
using tarvik2s_driver::outcome;

class RunProgram : public DriverTest {
protected:
    void run_program(const std::string& cwd, const std::vector<std::string>& args, const std::string& out) {
        driver_test::run_program(cwd, args, out);
    }
};

TEST_F(RunProgram, ConsoleLinesAndTheEndOfTheLog) {
    const std::string work = physics_model_with_commands("t.wmx", {"save_beam_data;", "save_modal_binary;"});
    run_program(work, {"t.wmx"}, path("console.txt"));
    const auto console = read_lines(path("console.txt"));
    // The banner comes first, then one line per command.
    ASSERT_GE(console.size(), 3u);
    EXPECT_TRUE(contains_text(console, "Build information"));
    EXPECT_EQ(console[console.size() - 2], " Executing command            1  of            2  : save_beam_data");
    EXPECT_EQ(console[console.size() - 1], " Executing command            2  of            2  : save_modal_binary");
    const auto log = read_lines(work + "/t.log");
    EXPECT_TRUE(contains_text(log, "Log file output"));
    EXPECT_EQ(log.back(), " Continue log");
}

TEST_F(RunProgram, EndsOnAnErrorWithStatusOne) {
    const std::string work = physics_model_with_commands("s.wmx", {"save_power;", "save_beam_data;"});
    const std::string model = work + "/s.wmx";
    const char* argv[] = {"tarvik2s", "s.wmx"};
    const auto run = [&] {
        if (::chdir(work.c_str()) != 0) std::_Exit(90);
        std::exit(tarvik2s_driver::run(2, argv));
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(1), "The run stopped on an error; see the log file .*s\\.log");
    const auto log = read_lines(work + "/s.log");
    EXPECT_EQ(log.back(), " Error in saving power data. Command \"compute_steadystate\" is missing!");
}

TEST_F(RunProgram, ModelFileNamedLikeItsLogIsKept) {
    const std::string text = "begin quenmar2;\n  save_beam_data;\nend quenmar2;\nexit;\n";
    write_text(path("turbine.log"), text);
    const std::string model = path("turbine.log");
    const char* argv[] = {"tarvik2s", model.c_str()};
    EXPECT_EXIT(std::exit(tarvik2s_driver::run(2, argv)), testing::ExitedWithCode(1),
                "would replace the model file");
    EXPECT_EQ(read_file(model), text);
}

TEST_F(RunProgram, ModelFileWithoutDotInItsName) {
    std::filesystem::create_directory(path("r1.2"));
    write_text(path("r1.2/turbine"), "begin quenmar2;\nend quenmar2;\nexit;\n");
    run_program(dir_, {"r1.2/turbine", "extra", "arguments"}, path("console.txt"));
    // The folder's dot does not count: the log stands beside the model file.
    EXPECT_TRUE(driver_test::exists(path("r1.2/turbine.log")));
    EXPECT_FALSE(driver_test::exists(path("r1.log")));
    EXPECT_FALSE(contains_text(read_lines(path("console.txt")), "Executing command"));
    // A model without structure cannot be translated: the run ends there.
    EXPECT_EQ(read_lines(path("r1.2/turbine.log")).back(), "Error in reading the Tarvik2 model. ");
}

// The one run of the example turbine that the tests of the example read,
// made before them by the test suite (tests/example_run.cmake): the example's
// model with its system matrices and mode shapes saved after the
// eigen-analyses (four save commands added to its 13), run from its folder as
// a user would.
struct example_run {
    std::string work = std::string(TARVIK_EXAMPLE_RUN) + "/nrel5mw";
    std::string console = std::string(TARVIK_EXAMPLE_RUN) + "/console.txt";
    std::string exit_status = std::string(TARVIK_EXAMPLE_RUN) + "/exit_status.txt";
    int commands = 13 + 4;
};

// The example turbine: its analysis block reads without error, its
// operational data are found and every command of the block is in the table.
TEST_F(RunProgram, ExampleTurbine) {
    const example_run run;
    const std::string work = run.work;
    ASSERT_TRUE(driver_test::exists(run.exit_status)) << "the example run was not made";
    EXPECT_EQ(read_file(run.exit_status), "0\n");

    const auto log = read_lines(work + "/nrel5mw.log");
    EXPECT_TRUE(contains(log, " Quenmar2 commands read with succes"));
    EXPECT_FALSE(contains_text(log, "Error in command line"));
    EXPECT_FALSE(contains_text(log, "Error in opening the operational data file."));
    EXPECT_FALSE(contains_text(log, "Error reading"));

    const auto console = read_lines(run.console);
    const std::string of = "of           " + std::to_string(run.commands) + "  : ";
    EXPECT_TRUE(contains(console, " Executing command            1  " + of + "save_beam_data"));
    const std::vector<std::string> names = {"save_beam_data", "save_blade_geometry", "save_profile_coeffs",
                                            "steady_state"};
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(contains_text(console, of + names[i])) << names[i];

    // The power curve over the 22 operational points: rising with the wind
    // speed up to the rated region, then held within a few percent of the
    // rated power that the model's operational data block sets.
    double rated = 0.0;
    // The command line "maxpow <kW>;" (comment lines, which begin with ";",
    // may name the keyword too).
    for (const auto& l : read_lines(work + "/nrel5mw.wmx")) {
        std::istringstream words(l);
        std::string key;
        if (words >> key && key == "maxpow") words >> rated;
    }
    ASSERT_GT(rated, 0.0);
    const auto power = driver_test::read_table(work + "/nrel5mw.pwr");
    ASSERT_EQ(power.size(), 22u);
    bool at_rated = false;
    for (std::size_t i = 0; i < power.size(); ++i) {
        ASSERT_GE(power[i].size(), 2u);
        const double p = power[i][1];
        if (i > 0) {
            EXPECT_GT(power[i][0], power[i - 1][0]) << "wind speeds ascend";
            if (!at_rated) {
                EXPECT_GT(p, power[i - 1][1]) << "point " << i + 1;
            }
        }
        at_rated = at_rated || p > 0.95 * rated;
        if (at_rated) {
            EXPECT_NEAR(p, rated, 0.05 * rated) << "point " << i + 1 << " at " << power[i][0] << " m/s";
        }
    }
    EXPECT_TRUE(at_rated);

    // The run ends normally (exit status 0) once its whole analysis chain is built.
    if (contains_text(log, "is not available in this build."))
        GTEST_SKIP() << "the analysis chain of the example is not complete in this build";
    EXPECT_FALSE(contains_text(console, "The run stopped on an error"));
    for (const auto& l : log) EXPECT_FALSE(logging::is_error_line(l)) << l;

    // Frequencies and damping of the three eigen-analyses: every frequency
    // finite and not negative, every damping finite. In the structural file
    // only the free rotation of the rotor has frequency 0 (at most one per
    // point); in the aeroelastic files the first-order aerodynamic states and
    // over-damped structural modes are real eigenvalues of frequency 0 too;
    // none of them may grow (the free rotation of the rotor without its
    // controller sits at 0 within rounding).
    for (const char* f : {"nrel5mw_struc.cmb", "nrel5mw.cmb", "nrel5mw_Servo.cmb"}) {
        const auto table = driver_test::read_table(work + "/" + f);
        ASSERT_FALSE(table.empty()) << f;
        const bool structural = std::string(f) == "nrel5mw_struc.cmb";
        const std::size_t m = structural ? (table[0].size() - 1) / 2 : (table[0].size() - 1) / 3;
        ASSERT_GT(m, 0u) << f;
        for (const auto& row : table) {
            int zeros = 0;
            for (std::size_t k = 1; k <= m; ++k) {
                EXPECT_TRUE(std::isfinite(row[k])) << f;
                EXPECT_GE(row[k], 0.0) << f;
                EXPECT_TRUE(std::isfinite(row[k + m])) << f;
                if (row[k] != 0.0) continue;
                ++zeros;
                if (!structural) {
                    EXPECT_TRUE(std::isfinite(row[k + 2 * m])) << f;
                    EXPECT_LE(row[k + 2 * m], 1e-6) << f << " at " << row[0] << ", mode " << k;
                }
            }
            if (structural) {
                EXPECT_LE(zeros, 1) << f << " at " << row[0];
            }
        }
    }
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(work)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("nrel5mw_Eigenvalues", 0) != 0) continue;
        ++files;
        for (const auto& row : driver_test::read_table(e.path().string())) {
            ASSERT_EQ(row.size(), 2u) << name;
            EXPECT_TRUE(std::isfinite(row[0]) && std::isfinite(row[1])) << name;
            // No growing real root: that is a mode of negative stiffness or
            // mass, which a turbine at rest or in steady operation has not.
            if (row[1] == 0.0) {
                EXPECT_LE(row[0], 1e-6) << name;
            }
        }
    }
    // One structural point, then the 22 points of each stability analysis.
    EXPECT_EQ(files, 1 + 22 + 22);
    driver_test::check_example_growing_pairs(work);
    driver_test::expect_example_tracking(work);

    // Every result file as the stored reference run wrote it, within the
    // rounding of sums taken in another order.
    example_reference::check_against_reference(work);
}

// The example turbine with its system matrices and mode shapes saved after
// the eigen-analyses: every file is written and no error line is logged.
// It runs once the whole analysis chain is in the build.
TEST_F(RunProgram, ExampleTurbineSavesMatricesAndModeShapes) {
    const example_run run;
    const std::string work = run.work;
    ASSERT_TRUE(driver_test::exists(run.exit_status)) << "the example run was not made";
    const std::string model = read_file(work + "/nrel5mw.wmx");
    for (const char* saved : {"nobladeonly 20;\n  save_eigenvalues;\n  save_modal_amplitude;\n",
                              "nobladeonly 30;\n  save_eigenvalues;\n  save_modal_amplitude;\n  save_ol_matrices;\n",
                              "compute_aeroservoelastic 40;\n  save_eigenvalues;\n  save_cl_matrices_all;\n"})
        EXPECT_NE(model.find(saved), std::string::npos) << saved;

    const auto log = read_lines(work + "/nrel5mw.log");
    if (contains_text(log, "is not available in this build."))
        GTEST_SKIP() << "the analysis chain of the example is not complete in this build";
    for (const auto& l : log) EXPECT_FALSE(logging::is_error_line(l)) << l;
    for (const char* f : {"nrel5mw_struc.amp", "nrel5mw_struc.bin", "nrel5mw_struc_force.bin",
                          "nrel5mw_struc_plot_turbinemodes.gnu", "nrel5mw.amp", "nrel5mw.bin", "nrel5mw_force.bin",
                          "nrel5mw_plot_turbinemodes.gnu", "nrel5mw_amat_ops_1.dat", "nrel5mw_gvmat_loc_v_ops_1.dat",
                          "nrel5mw_amat_ase_ops_1.dat", "nrel5mw_fvmat_ase_ops_1.dat"})
        EXPECT_TRUE(std::filesystem::exists(work + "/" + f)) << f;
}

class CommandChecks : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        system_data::wmxfile = path("B.wmx");
    }
    static analysis_command_type command(const std::string& name, std::vector<std::string> options = {}) {
        analysis_command_type c;
        c.name = name;
        for (std::size_t k = 0; k < options.size(); ++k) c.options(static_cast<int>(k + 1)) = options[k];
        return c;
    }
};

TEST_F(CommandChecks, EveryDefaultOfTheRunSettings) {
    constexpr double pi = 3.1415927410125732;
    // Values that the start-up must overwrite.
    system_data::maxfreq = -1.0;
    system_data::nfreqs = -1;
    system_data::constant_power = false;
    system_data::rotorspeed_gs = false;
    result_data::omega2 = 5.0;
    model_data::nopstate = 7;
    filehandling_mod::file_opened = true;
    initialization_mod::initialize_vars();

    EXPECT_EQ(constants::raddeg, 180.0 / pi);
    EXPECT_EQ(constants::degrad, pi / 180.0);
    EXPECT_EQ(constants::rpmrad, (pi + pi) / 60.0);
    EXPECT_EQ(constants::radrpm, (60.0 / pi) * 0.5);
    EXPECT_NEAR(constants::raddeg, 57.295777918, 1e-8);  // the stored pi, not the exact one

    EXPECT_EQ(result_data::omega2, 0.0);
    EXPECT_EQ(result_data::naemodes, 10);
    EXPECT_EQ(result_data::nmodes, 10);
    EXPECT_EQ(model_data::nopstate, 0);
    EXPECT_FALSE(filehandling_mod::file_opened);

    using namespace system_data;
    const std::vector<std::pair<const char*, double>> reals = {
        {"maxfreq", maxfreq},
        {"stormwind", stormwind},
        {"maxwind", maxwind},
        {"minwind", minwind},
        {"gearratio", gearratio},
        {"mingen", mingen},
        {"minpitch", minpitch},
        {"maxgen", maxgen},
        {"opt_lambda", opt_lambda},
        {"stormgen", stormgen},
        {"maxpow", maxpow},
        {"refpow", refpow},
        {"ksi_pole_part", ksi_pole_part},
        {"omega_pole_part", omega_pole_part},
        {"ksi_pole_full", ksi_pole_full},
        {"omega_pole_full", omega_pole_full},
    };
    const std::vector<double> expected_reals = {
        4.0 * pi, 25.0, 25.0, 5.0, 1.0, 8.0 * (2.0 * pi / 60.0), 0.0, 15.0 * (2.0 * pi / 60.0), 8.5,
        8.0 * (2.0 * pi / 60.0), 2150.0, 2150.0, 0.7, 0.05 * 2.0 * pi, 0.7, 0.1 * 2.0 * pi};
    for (std::size_t k = 0; k < reals.size(); ++k)
        EXPECT_DOUBLE_EQ(reals[k].second, expected_reals[k]) << reals[k].first;

    EXPECT_EQ(npoints, 1);
    EXPECT_EQ(nmodes_final, 10);
    EXPECT_EQ(n_gain_scheduling, 1);
    EXPECT_EQ(nfreqs, 50);
    EXPECT_EQ(noptiwinds, 21);
    EXPECT_EQ(prvs_turbine, 1);
    EXPECT_TRUE(include_induction);
    EXPECT_TRUE(include_torsiondeform);
    EXPECT_TRUE(include_tipcorrect);
    EXPECT_FALSE(compute_grads);
    EXPECT_FALSE(modal_vs_wind);
    EXPECT_FALSE(quasi_steady_ds);
    EXPECT_FALSE(standstill);
    EXPECT_FALSE(include_controller);
    EXPECT_TRUE(constant_power);
    EXPECT_TRUE(rotorspeed_gs);
    EXPECT_EQ(controller_input_filename, "controller_input.txt");
}

TEST_F(CommandChecks, OpenLoopMatrixCommands) {
    struct Case {
        const char* name;
        int matrixwriteout;
        bool banner;
    };
    const Case cases[] = {{"save_ol_matrices", 1, true},
                          {"save_ol_matrices_full", 2, true},
                          {"save_ol_matrices_aero", 4, false},
                          {"save_ol_matrices_all", 3, false}};
    for (const auto& c : cases) {
        // Without a steady state: the value is set, then the run stops.
        quenmarglobals::steadystate_computed = false;
        system_data::matrixwriteout = 0;
        EXPECT_EQ(execute_command(command(c.name)), outcome::stop) << c.name;
        EXPECT_EQ(system_data::matrixwriteout, c.matrixwriteout) << c.name;
        EXPECT_EQ(log_lines().back(),
                  " Error in computing openloop matrices. Command \"compute_steadystate\" is missing!");

        quenmarglobals::steadystate_computed = true;
        system_data::blade_only = true;
        quenmarglobals::can_draw = true;
        const std::size_t before = log_lines().size();
        EXPECT_EQ(execute_command(command(c.name)), outcome::next) << c.name;
        EXPECT_EQ(save_system_matrices_mod::matrix_filename, path("B.dat"));
        EXPECT_FALSE(system_data::blade_only);
        EXPECT_FALSE(quenmarglobals::can_draw);
        EXPECT_TRUE(quenmarglobals::runcomputation);
        const auto log = log_lines();
        const std::vector<std::string> added(log.begin() + static_cast<long>(before), log.end());
        const bool has_banner =
            contains(added, "********************* Computing Open Loop Matrices *********************");
        EXPECT_EQ(has_banner, c.banner) << c.name;
        EXPECT_EQ(contains(added, " Matrix Write Out:            " + std::to_string(c.matrixwriteout)), c.banner)
            << c.name;
    }
}

TEST_F(CommandChecks, ClosedLoopMatrixOptions) {
    quenmarglobals::steadystate_computed = false;
    system_data::matrixwriteout = 3;
    EXPECT_EQ(execute_command(command("save_cl_matrices_all", {"vloc_out"})), outcome::stop);
    EXPECT_EQ(system_data::matrixwriteout, 1);
    EXPECT_EQ(log_lines().back(),
              " Error in computing closed-loop matrices. Command \"compute_steadystate\" is missing!");

    // Without a controller the closed loop has none to read.
    quenmarglobals::steadystate_computed = true;
    model_data::is_controller = false;
    model_data::is_user_defined_controller = false;
    EXPECT_EQ(execute_command(command("save_cl_matrices_all", {"vloc_out"})), outcome::stop);
    EXPECT_TRUE(contains_text({log_lines().back()}, "Error in computing closed-loop matrices: the model has no controller"));

    model_data::is_controller = true;
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"ctrl_out"}, 2}, {{"vloc_out"}, 3}, {{"ctrl_vloc_out"}, 4}, {{"", "ctrl_out"}, 1}, {{"none"}, 1}};
    for (const auto& [options, value] : cases) {
        system_data::include_controller = false;
        EXPECT_EQ(execute_command(command("save_cl_matrices_all", options)), outcome::next);
        EXPECT_EQ(system_data::matrixwriteout, value) << options.back();
        EXPECT_TRUE(system_data::include_controller);
    }
    EXPECT_TRUE(contains(log_lines(), "********************* Computing Closed Loop Matrices *********************"));
    model_data::is_controller = false;
}

TEST_F(CommandChecks, ModalFileNames) {
    struct Case {
        bool aeroelastic, controller, blade_only;
        const char* binary;
        const char* amplitude;
    };
    const Case cases[] = {
        {true, false, false, "B_Modal.qmd", "B.amp"},
        {true, false, true, "B_Blade_Modal.qmd", "B_Blade.amp"},
        {true, true, false, "B_Servo_Modal.qmd", "B_Servo.amp"},
        {false, false, false, "B_struc_Modal.qnd", "B_struc.amp"},
        {false, false, true, "B_Blade_struc_Modal.qnd", "B_Blade_struc.amp"},
    };
    for (const auto& c : cases) {
        filehandling_mod::aeroelas_results = c.aeroelastic;
        system_data::include_controller = c.controller;
        system_data::blade_only = c.blade_only;
        filehandling_mod::file_opened = false;
        execute_command(command("save_modal_binary"));
        EXPECT_EQ(filehandling_mod::filename, path(c.binary));
        execute_command(command("save_modal_amplitude"));
        EXPECT_EQ(filehandling_mod::filename, path(c.amplitude));
        EXPECT_FALSE(filehandling_mod::file_opened);  // these two leave it as it is
    }
    // No writer has been handed a file yet, so no eigen-analysis gave results.
    const auto log = log_lines();
    EXPECT_TRUE(contains(log, "Error in saving modal binary data: there are no eigen-analysis results"));
    EXPECT_TRUE(contains(log, "Error in saving modal amplitudes: there are no eigen-analysis results"));
}

TEST_F(CommandChecks, SaveCommandsWithoutResultsReportAndGoOn) {
    // No eigen-analysis has run: nothing to write, an error in the log, the
    // run goes on.
    filehandling_mod::aeroelas_results = true;
    system_data::ceval.deallocate();
    system_data::cevecs.deallocate();
    model_data::nopstate = 2;
    const auto before = tarvik2s_driver::run_errors;
    EXPECT_EQ(execute_command(command("save_eigenvectors")), outcome::next);
    EXPECT_EQ(filehandling_mod::filename, path("B_Eigenvectors.dat"));
    EXPECT_GT(tarvik2s_driver::run_errors, before);
    EXPECT_FALSE(driver_test::exists(path("B_Eigenvectors_real_ops_1.dat")));
}

TEST_F(CommandChecks, EigenAnalysisSettings) {
    // A model without modal coordinates: every analysis stops at its mode count.
    model_data::substructure.deallocate();
    model_data::substructure.allocate(3);
    model_data::substructure(3).opstate.allocate(bnd{0, model_data::nopstate});
    system_data::nphis = 0;
    // Structural: needs no steady state; the banner follows the computation.
    system_data::include_controller = true;
    quenmarglobals::can_draw = true;
    EXPECT_EQ(execute_command(command("compute_structural_modal_analysis", {"bladeonly", "8"})), outcome::next);
    EXPECT_TRUE(system_data::blade_only);
    EXPECT_EQ(result_data::nmodes, 8);
    EXPECT_EQ(system_data::nmodes_final, 8);
    EXPECT_FALSE(system_data::include_controller);
    EXPECT_TRUE(quenmarglobals::can_draw);  // the analysis ends, failed or not
    EXPECT_FALSE(filehandling_mod::aeroelas_results);
    EXPECT_EQ(compute_eigensol_mod::type_eigensol, "STRUCTURAL");
    auto log = log_lines();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "********************* Computing modal properties *********************");
    EXPECT_EQ(log.back(), "  T");
    EXPECT_FALSE(driver_test::exists(path("B_Blade_struc.cmb")));  // no table of modes not computed

    // Aeroelastic: needs the steady state.
    EXPECT_EQ(execute_command(command("stability_analysis", {"", "12"})), outcome::stop);
    EXPECT_EQ(log_lines().back(),
              " Error in computing stability analysis. Command \"compute_steadystate\" is missing!");
    quenmarglobals::steadystate_computed = true;
    EXPECT_EQ(execute_command(command("stability_analysis", {"", "12"})), outcome::next);
    EXPECT_FALSE(system_data::blade_only);
    EXPECT_EQ(result_data::naemodes, 12);
    EXPECT_EQ(system_data::nmodes_final, 12);
    EXPECT_FALSE(system_data::include_controller);
    EXPECT_TRUE(filehandling_mod::aeroelas_results);
    EXPECT_EQ(compute_eigensol_mod::type_eigensol, "AEROELASTIC");
    EXPECT_TRUE(contains(log_lines(), "******************* Computing stability properties *******************"));

    // Aero-servo-elastic: needs a controller; clears the blade-only switch,
    // keeps the controller.
    model_data::is_controller = false;
    model_data::is_user_defined_controller = false;
    EXPECT_EQ(execute_command(command("compute_aeroservoelastic", {"20"})), outcome::stop);
    EXPECT_TRUE(contains_text({log_lines().back()},
                              "Error in computing the aero-servo-elastic stability: the model has no controller"));
    model_data::is_controller = true;
    system_data::blade_only = true;
    EXPECT_EQ(execute_command(command("compute_aeroservoelastic", {"20"})), outcome::next);
    EXPECT_FALSE(system_data::blade_only);
    EXPECT_EQ(result_data::naemodes, 20);
    EXPECT_TRUE(system_data::include_controller);
    EXPECT_TRUE(contains(log_lines(), "******************* Computing closed_loop properties *******************"));
    execute_command(command("save_modal_binary"));
    EXPECT_EQ(filehandling_mod::filename, path("B_Servo_Modal.qmd"));

    quenmarglobals::steadystate_computed = false;
    EXPECT_EQ(execute_command(command("compute_aeroservoelastic", {"20"})), outcome::stop);
    EXPECT_EQ(log_lines().back(),
              " error in computing controller input. command \"compute_steadystate\" is missing!");
    EXPECT_EQ(execute_command(command("compute_aeroservoelastic", {"twenty"})), outcome::stop);
    model_data::is_controller = false;
}

TEST_F(CommandChecks, ControllerInputFileAndPointCount) {
    quenmarglobals::steadystate_computed = true;
    model_data::nopstate = 3;
    execute_command(command("compute_controller_input", {"x"}));
    EXPECT_EQ(system_data::controller_input_filename, path("B_ctrl_tuning.txt"));
    execute_command(command("compute_controller_input", {"tune.txt"}));
    EXPECT_EQ(system_data::controller_input_filename, "tune.txt");
    execute_command(command("compute_controller_input"));
    EXPECT_EQ(system_data::controller_input_filename, path("B_ctrl_tuning.txt"));

    // One point: the two error lines, the run stops, no region is fitted.
    model_data::nopstate = 1;
    const std::size_t before = log_lines().size();
    EXPECT_EQ(execute_command(command("compute_controller_input")), outcome::stop);
    const auto log = log_lines();
    const std::vector<std::string> added(log.begin() + static_cast<long>(before), log.end());
    EXPECT_EQ(added, (std::vector<std::string>{" ERROR!!",
                                               " Cannot compute controller tuning with only one operational point!"}));
}

TEST_F(CommandChecks, DegreesOfFreedomWithNoCoordinateLeftSaysSoAndGoesOn) {
    model_data::substructure.allocate(3);
    system_data::ndofs_esys_assembled = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(execute_command(command("degrees_of_freedom", {"false", "false", "false", "false", "frozen"})),
              outcome::next);
    units::flush(units::stdout_unit);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" There are no structural DOFs left."), std::string::npos);
    EXPECT_TRUE(contains_text(log_lines(), " ERROR: There are no structural DOFs left. Please unlock a substructure."));
    EXPECT_TRUE(model_reduction_mod::model_red_error);
    EXPECT_EQ(system_data::dyninflow, 0);
}

}  // namespace
