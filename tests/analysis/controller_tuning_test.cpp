// Controller tuning: the region-1 torque law and its report lines, the
// model without a generator, and a report that cannot be created.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_controller_input_mod.h"
#include "tests/support/test_files.h"

namespace {

// Compares what compute_controller_input leaves in global module variables, in its report file and
// in the log with values worked out by hand. SetUp rebuilds the shared globals before a test, and
// the test then places the region boundaries, the fitted k factors and the generator DOF before
// making the call. Since the inputs are globals and not arguments, they must be in place before
// that call. Gains set beforehand to known values show afterwards which controllers were tuned and
// which were left alone.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    // A file that could not be opened adds nothing to the stream, so the caller gets an empty
    // string and its comparison fails on the content.
    ss << in.rdbuf();
    return ss.str();
}

class ControllerTuning : public ::testing::Test {
protected:
    void SetUp() override {
        model_data::nopstate = 6;
        // The arrays are globals that outlive a test, so they are released before being allocated
        // again. Operating records run from 0 to nopstate, here seven of them.
        model_data::substructure.deallocate();
        model_data::substructure.allocate(3);
        model_data::substructure(3).opstate.allocate(bnd{0, model_data::nopstate});
        // Zero stands for a model without a generator DOF. Tests that want the torque loop tuned
        // set it to 1 after SetUp.
        model_data::idof_gen_global = 0;
        // Structural matrices of every point already set up.
        system_data::opstate_mat.deallocate();
        system_data::opstate_mat.allocate(bnd{0, model_data::nopstate});
        for (int i = 0; i <= model_data::nopstate; ++i) system_data::opstate_mat(i).setup_done = true;
        system_data::controller_input_filename = dir.file("tuning.txt");
        quenmarglobals::error_flag = false;
        quenmarglobals::runcomputation = true;
        // Marker values: a kp still at 7 or 3 after the run proves that the tuning of that
        // controller never stored a result.
        model_data::pi_torque_controller.kp = 7.0;
        model_data::pi_pitch_controller.kp = 3.0;
    }
    test_support::scratch_dir dir;
    // The log is built from the directory, so it must be declared after it; members are
    // constructed in declaration order and destroyed in reverse.
    test_support::captured_log log{dir};
};

TEST_F(ControllerTuning, RegionOneGainIsTheMeanOverItsPointsAndNoGeneratorStops) {
    // Points 2 and 3 in region 1, radii 2 and 3, k factors 5 and 7, lambda 2:
    // K = (8*5/8 + 27*7/8) / 2 = 14.3125.
    system_data::iregion1 = 1;
    // Region 1 covers the points strictly between iregion1 and iregion2, here 2 and 3. The k
    // factors are numbered from 1 within the region, so kfactor_fit(1) belongs to point 2.
    system_data::iregion2 = 4;
    system_data::iregion3 = 5;
    system_data::iregion4 = 6;
    compute_controller_input_mod::kfactor_fit.allocate(2);
    compute_controller_input_mod::kfactor_fit(1) = 5.0;
    compute_controller_input_mod::kfactor_fit(2) = 7.0;
    compute_controller_input_mod::lambda_opt = 2.0;
    model_data::substructure(3).opstate(2).rotor_radius = 2.0;
    model_data::substructure(3).opstate(3).rotor_radius = 3.0;
    // The return value is 0 even though the run ends in an error; the failure shows in error_flag
    // and the log. K needs no generator, so it is stored and reported before the stop.
    EXPECT_EQ(compute_controller_input_mod::compute_controller_input(), 0);
    EXPECT_DOUBLE_EQ(model_data::pi_torque_controller.k, 14.3125);
    EXPECT_EQ(read_file(system_data::controller_input_filename),
              "PI generator torque controller in region 1 (variable speed, variable power), starting at istate = 1\n"
              "K =   0.143125E+02 [Nm/(rad/s)^2]\n");
    EXPECT_TRUE(log.has("Error controller input computation: The bearing of the DT is not a rotation about the e3 axis\n"));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(quenmarglobals::runcomputation);  // not done
    EXPECT_EQ(model_data::pi_torque_controller.kp, 7.0);
    EXPECT_EQ(model_data::pi_pitch_controller.kp, 3.0);
}

TEST_F(ControllerTuning, WithoutRegionOnePointsTheGainIsZero) {
    system_data::iregion1 = 1;
    // With iregion2 directly after iregion1 no point lies between them. The mean over zero points
    // must come out as 0 and not as the NaN of 0/0, and the K line is still written.
    system_data::iregion2 = 2;
    system_data::iregion3 = 3;
    system_data::iregion4 = 6;
    compute_controller_input_mod::kfactor_fit.deallocate();
    compute_controller_input_mod::kfactor_fit.allocate(0);
    compute_controller_input_mod::compute_controller_input();
    const std::string report = read_file(system_data::controller_input_filename);
    EXPECT_NE(report.find("\nK =   0.000000E+00 [Nm/(rad/s)^2]\n"), std::string::npos);
    EXPECT_EQ(model_data::pi_torque_controller.k, 0.0);
}

TEST_F(ControllerTuning, ReportThatCannotBeCreatedIsNamed) {
    // Opening a file for writing does not create its parent folder, so this path fails while the
    // scratch directory itself is usable.
    system_data::controller_input_filename = dir.file("no_such_folder/tuning.txt");
    system_data::iregion1 = 1;
    system_data::iregion2 = 2;
    compute_controller_input_mod::compute_controller_input();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("no_such_folder/tuning.txt"));
    EXPECT_EQ(model_data::pi_torque_controller.kp, 7.0);
}

TEST_F(ControllerTuning, TorqueGainsPlaceThePolePair) {
    system_data::iregion1 = 1;
    system_data::iregion2 = 2;
    system_data::iregion3 = 3;
    system_data::iregion4 = 3;
    compute_controller_input_mod::kfactor_fit.deallocate();
    compute_controller_input_mod::kfactor_fit.allocate(0);
    model_data::idof_gen_global = 1;
    // The inertia is taken from the point at iregion2. With 4.0e7, omega 0.5 and ksi 0.7, kp is 2
    // * 0.7 * 0.5 * 4.0e7 = 2.8e7 and ki is 0.5^2 * 4.0e7 = 1.0e7.
    model_data::substructure(3).opstate(2).rotor_inertia = 4.0e7;
    system_data::omega_pole_part = 0.5;
    system_data::ksi_pole_part = 0.7;
    compute_controller_input_mod::compute_controller_input();
    // A speed loop I w' = -kp w - ki int(w) has s^2 + 2 ksi omega s + omega^2.
    EXPECT_DOUBLE_EQ(model_data::pi_torque_controller.kp, 2.0 * 0.7 * 0.5 * 4.0e7);
    EXPECT_DOUBLE_EQ(model_data::pi_torque_controller.ki, 0.25 * 4.0e7);
    const std::string report = read_file(system_data::controller_input_filename);
    EXPECT_NE(report.find("PI generator torque controller in region 2 (constant speed, variable power)\n"
                          "I =   0.400000E+08 [kg*m^2]\n"
                          "Kp =   0.280000E+08 [Nm/(rad/s)]\n"
                          "Ki =   0.100000E+08 [Nm/rad]\n"),
              std::string::npos);
}

TEST_F(ControllerTuning, SinglePointRegionThreeTunesTheTorqueOnly) {
    system_data::iregion1 = 1;
    system_data::iregion2 = 2;
    system_data::iregion3 = 4;
    // Equal iregion3 and iregion4 leave region 4 empty, which is logged but is not an error.
    system_data::iregion4 = 4;
    compute_controller_input_mod::kfactor_fit.deallocate();
    compute_controller_input_mod::kfactor_fit.allocate(0);
    model_data::idof_gen_global = 1;
    model_data::substructure(3).opstate(2).rotor_inertia = 1.0;
    // ksi_pole_part is not set because the test checks ki alone, and ki = omega^2 * I = 0.25 does
    // not depend on it.
    system_data::omega_pole_part = 0.5;
    compute_controller_input_mod::compute_controller_input();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has(" Controller tuning of region 4 not performed because no points in that region are present!\n"));
    EXPECT_EQ(model_data::pi_pitch_controller.kp, 3.0);
    const std::string report = read_file(system_data::controller_input_filename);
    const std::string last = "Ki =   0.250000E+00 [Nm/rad]\n";
    ASSERT_GE(report.size(), last.size());
    // Ending on the torque Ki line shows that nothing was appended after it, so no pitch section
    // was begun.
    EXPECT_EQ(report.substr(report.size() - last.size()), last);
    EXPECT_EQ(report.find("PI pitch"), std::string::npos);
    // A completed run clears the flag, unlike the run stopped for want of a generator, which
    // leaves it set.
    EXPECT_FALSE(quenmarglobals::runcomputation);
}

}  // namespace
