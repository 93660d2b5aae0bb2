/*
 * Reads a complete example turbine model through master_input::read_inputfile and checks that it
 * comes through without errors. The reader returns nothing that is looked at here; its results are
 * taken from the log text and from the tables in quenmar2_calls, system_data and model_data. The
 * order therefore matters: reset that shared state, start capturing the log, read, then compare.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "model_data.h"
#include "system_data.h"

namespace {

using general_test::captured_log;
using general_test::scratch_dir;
namespace q = quenmar2_calls;

// The example turbine of the repository reads without a misread line: the
// blocks without a reader here are passed over whole and the analysis block
// fills what it says. It is read from its own folder, to which the names of
// its data files are relative.
TEST(ExampleModel, Nrel5mwReadsCleanly) {
    analysis_test::reset_state();
    scratch_dir dir;
    captured_log log(dir);
    // The working directory belongs to the whole process, so it is saved before the switch and put
    // back right after the read. Otherwise code that runs later would resolve its relative paths
    // from the example folder.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(std::string(TARVIK_SOURCE_DIR) + "/examples/nrel5mw");
    master_input::read_inputfile("nrel5mw.wmx");
    std::filesystem::current_path(saved);

    EXPECT_EQ(log.count("*** ERROR ***"), 0) << log.text();
    EXPECT_EQ(log.count("Command unknown"), 0);
    EXPECT_EQ(log.count("skipped whole"), 0);
    EXPECT_EQ(log.count("constraint input commands read with succes"), 10);  // the sub-block and its nine kinds
    EXPECT_EQ(log.count("Aerodynamic commands read with succes"), 1);
    EXPECT_EQ(log.count("Wind commands read with succes"), 1);
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);
    EXPECT_EQ(log.count("End of file reached"), 0);  // ends at its "exit" line

    // The expected list keeps order and repeats: save_eigenvalues stands at places 8, 11 and 13,
    // so a table that merged equal commands or sorted them would fail.
    const std::vector<std::string> names = {"save_beam_data",     "save_blade_geometry",
                                            "save_profile_coeffs", "steady_state",
                                            "save_power",          "save_induction",
                                            "compute_structural_modal_analysis", "save_eigenvalues",
                                            "degrees_of_freedom",  "stability_analysis",
                                            "save_eigenvalues",    "compute_aeroservoelastic",
                                            "save_eigenvalues"};
    // A wrong count has to stop the test here, because the loop below uses ncmds as its bound and
    // would index past the end of names. The command table counts from 1 and the vector from 0,
    // hence i - 1.
    ASSERT_EQ(q::ncmds, static_cast<int>(names.size()));
    for (int i = 1; i <= q::ncmds; ++i) EXPECT_EQ(q::qm2_commands(i).name, names[static_cast<std::size_t>(i - 1)]);
    // Options are held as text, so numbers are compared as strings: command 7 keeps "20", not 20.
    EXPECT_EQ(q::qm2_commands(7).options(1), "nobladeonly");
    EXPECT_EQ(q::qm2_commands(7).options(2), "20");
    EXPECT_EQ(q::qm2_commands(9).options(4), "false");
    EXPECT_EQ(q::qm2_commands(9).options(5), "dynamic");
    EXPECT_EQ(q::qm2_commands(12).options(1), "40");

    EXPECT_EQ(q::tarvik_op_filename, "./data/nrel5mw_op.dat");
    EXPECT_EQ(q::substructure_mbdys(1).nnames, 2);
    EXPECT_EQ(q::substructure_mbdys(1).nlog_decrements, 4);
    EXPECT_EQ(q::substructure_mbdys(1).log_decrements(4), 6.2832);
    EXPECT_EQ(q::substructure_mbdys(2).names(1), "shaft");
    EXPECT_EQ(q::substructure_mbdys(3).names(1), "hub1");
    EXPECT_EQ(q::substructure_mbdys(3).names(2), "blade1");
    EXPECT_EQ(q::substructure_mbdys(3).actuator_name, "pitch1");
    EXPECT_EQ(q::substructure_mbdys(3).actuator_freq, 100.0);

    EXPECT_EQ(system_data::noptiwinds, 22);
    EXPECT_EQ(system_data::stormwind, 25.0);
    // The factor turns rpm into rad/s, so 6.9 rpm is stored as about 0.7226 and 12.1 rpm as about
    // 1.2671.
    EXPECT_DOUBLE_EQ(system_data::mingen, 6.9 * 0.10471975803375244);
    EXPECT_DOUBLE_EQ(system_data::maxgen, 12.1 * 0.10471975803375244);
    EXPECT_EQ(system_data::stormgen, system_data::mingen);
    EXPECT_EQ(system_data::maxpow, 5296.61);
    EXPECT_EQ(system_data::opt_lambda, 7.55);

    EXPECT_TRUE(q::read_is_controller);
    EXPECT_EQ(model_data::pi_torque_controller.k, 2128616.3);
    EXPECT_EQ(model_data::pi_pitch_controller.kp, 1.826201);
    EXPECT_EQ(model_data::pi_torque_controller.full_load_mode, 1);
    EXPECT_FALSE(system_data::rotorspeed_gs);
    EXPECT_EQ(model_data::nsub_system, 4);
    EXPECT_EQ(model_data::sub_system(4).parameters(2), 50.0);
    EXPECT_EQ(system_data::iregion1, 3);
    EXPECT_EQ(system_data::iregion4, 22);

    ASSERT_EQ(model_data::nb_inputs, 2);
    EXPECT_EQ(model_data::b_input(1).bearing_name, "shaft_rot");
    EXPECT_EQ(model_data::b_input(2).mbc_option, "collective");
    // The count is asserted first because the loop reads records 1 and 2, which must both exist.
    ASSERT_EQ(model_data::nb_outputs, 2);
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(model_data::b_output(i).component, 2);
        EXPECT_EQ(model_data::b_output(i).unit_code, 1);
        EXPECT_EQ(model_data::b_output(i).sensor_no, i);
    }
}

}  // namespace
