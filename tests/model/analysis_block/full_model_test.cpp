/*
 * Reads one input file that fills the analysis block broadly and checks the value stored for each
 * setting it looks at. The expected numbers are written out by hand rather than taken from the
 * reader, so unit conversions, rounding and numbering are tested independently. Commands land in
 * an ordered table, while settings, substructures, controller data, inputs and sensors land in
 * shared namespace variables that are read back after the single call to read_inputfile. Record
 * tables are checked for their count before their entries, since the entries mean nothing if the
 * count is wrong.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis_test_support.h"
#include "model_data.h"
#include "system_data.h"
#include "tests/support/test_data.h"

namespace {

using general_test::captured_log;
using general_test::scratch_dir;
namespace q = quenmar2_calls;

// Rotational speeds with the system's single-precision pi, by hand:
// 1 rpm = 2 x 3.1415927410125732 / 60 rad/s.
constexpr double rpm1 = 0.10471975803375244;
// Twice the single-precision pi, and 60 times rpm1. The double-precision value 6.283185307 differs
// from the eighth digit on, which EXPECT_DOUBLE_EQ would reject, as it allows only 4 units in the
// last place.
constexpr double hz1 = 6.2831854820251464;  // 1 Hz in rad/s

// One row of the expected command table. The length of options sets how many option slots are
// compared for that command, so slots left out of a row go unchecked, apart from the one far slot
// probed for each command.
struct expected_command {
    const char* name;
    std::vector<std::string> options;
};

// State is reset before the read because the results live in variables that outlast a test; values
// left by an earlier one could otherwise make a check pass or fail wrongly. The log is captured
// before the read so that its messages can be counted afterwards.
TEST(FullAnalysisBlock, ReadsIntoTheCommandTableAndSettings) {
    analysis_test::reset_state();
    scratch_dir dir;
    captured_log log(dir);
    master_input::read_inputfile(test_support::test_data_dir() + "/model/analysis_block/full_analysis.wmx");

    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);
    EXPECT_EQ(log.count("*** ERROR ***"), 0) << log.text();
    EXPECT_EQ(log.count("skipped whole"), 0);

    // Rows stand in the order in which the commands must appear in the table, as row i - 1 is
    // compared with command i. A new command in the input file needs its row at the matching
    // place, or each later row is compared with the wrong command.
    const std::vector<expected_command> cmds = {
        {"degrees_of_freedom", {"true", "false", "false", "true", "dynamic"}},
        {"compute_structural_modal_analysis", {"bladeonly", "12"}},
        {"steady_state", {"nobladedeform", "notipcorrect", "", ""}},
        {"comp_steady_state", {"noinduction", "", "", ""}},
        {"optimal_pitch", {"use_operational_data", "", ""}},
        {"stability_analysis", {"nobladeonly", "30"}},
        {"compute_aeroservoelastic", {"40"}},
        {"compute_controller_input", {"tuning_report.txt"}},
        {"save_cl_matrices_all", {"ctrl_vloc_out"}},
        {"save_ol_matrices", {""}},
        {"save_ol_matrices_aero", {""}},
        {"save_ol_matrices_full", {""}},
        {"save_ol_matrices_all", {""}},
        {"save_beam_data", {""}},
        {"save_blade_geometry", {""}},
        {"save_aero_point_data", {""}},
        {"save_profile_coeffs", {""}},
        {"save_power", {""}},
        {"save_induction", {""}},
        {"save_modal_binary", {"20"}},
        {"save_modal_amplitude", {""}},
        {"save_eigenvalues", {""}},
        {"save_eigenvectors", {"10"}},
    };
    // With 23 rows here, a larger ncmds would make the loop read beyond the vector, so a mismatch
    // ends the test at once.
    ASSERT_EQ(q::ncmds, static_cast<int>(cmds.size()));
    for (int i = 1; i <= q::ncmds; ++i) {
        const auto& e = cmds[static_cast<std::size_t>(i - 1)];
        EXPECT_EQ(q::qm2_commands(i).name, e.name) << i;
        // Option slots count from 1, so vector entry k is compared with slot k + 1; for
        // "bladeonly", "12" these are slots 1 and 2.
        for (std::size_t k = 0; k < e.options.size(); ++k)
            EXPECT_EQ(q::qm2_commands(i).options(static_cast<int>(k) + 1), e.options[k]) << e.name << " option " << k + 1;
        // No row lists more than five options, so slot 100 is far beyond what a command fills; it
        // must be readable and hold nothing.
        EXPECT_EQ(q::qm2_commands(i).options(100), "");
    }

    // Settings.
    EXPECT_TRUE(q::is_tarvik_op_filename);
    // The name is kept as written, with its capitals and its leading "./"; it is not turned to
    // lower case or made absolute.
    EXPECT_EQ(q::tarvik_op_filename, "./Data/OP_File.dat");
    EXPECT_EQ(system_data::verbose, 1);
    EXPECT_TRUE(system_data::precision);
    // A reference to the shared record, not a copy. Exact comparison suits these limits, since
    // they are expected unconverted: a decimal such as 2.0e-5 gives the same double on both sides.
    const convergence_limits_type& c = system_data::steady_state_convergence_limits;
    EXPECT_EQ(c.bem_tolerance, 1.0e-7);
    EXPECT_EQ(c.bem_max_iterations, 5000);
    EXPECT_EQ(c.bem_relaxation, 0.05);
    EXPECT_EQ(c.steady_tolerance, 2.0e-5);
    EXPECT_EQ(c.steady_max_iterations, 300);
    EXPECT_EQ(c.steady_relaxation, 0.1);
    EXPECT_EQ(c.optimal_search_width, 8.0);
    EXPECT_EQ(c.optimal_pitch_width, 4.0);
    EXPECT_EQ(c.optimal_tolerance, 1.0e-10);
    EXPECT_EQ(system_data::factor_eigenvalue_distance, 4.5);
    EXPECT_EQ(system_data::phi_per_node, 2);

    // Substructures.
    const substructure_type& s1 = q::substructure_mbdys(1);
    // Each substructure has its own name count and damping count, and the two need not agree: here
    // two names go with three decrements, and the second substructure has one name and none.
    ASSERT_EQ(s1.nnames, 2);
    EXPECT_EQ(s1.names(1), "tower");
    EXPECT_EQ(s1.names(2), "towertop");
    ASSERT_EQ(s1.nlog_decrements, 3);
    EXPECT_EQ(s1.log_decrements(1), 0.03);
    EXPECT_EQ(s1.log_decrements(3), 0.05);
    EXPECT_EQ(s1.actuator_name, "");
    EXPECT_EQ(s1.actuator_freq, 12.0);
    EXPECT_EQ(s1.actuator_damping, 0.7);
    EXPECT_EQ(q::substructure_mbdys(2).nnames, 1);
    EXPECT_EQ(q::substructure_mbdys(2).names(1), "shaft");
    EXPECT_EQ(q::substructure_mbdys(2).nlog_decrements, 0);
    const substructure_type& s3 = q::substructure_mbdys(3);
    ASSERT_EQ(s3.nnames, 2);
    EXPECT_EQ(s3.names(2), "blade1");
    ASSERT_EQ(s3.nlog_decrements, 1);
    EXPECT_EQ(s3.log_decrements(1), 0.1);
    EXPECT_EQ(s3.actuator_name, "pitch1");
    EXPECT_EQ(s3.actuator_freq, 1.6);
    EXPECT_EQ(s3.actuator_damping, 0.8);

    // Flap linearisation.
    EXPECT_EQ(q::read_ateflap_qm2wmxinp.beta_lin_range(1), -5.0);
    EXPECT_EQ(q::read_ateflap_qm2wmxinp.beta_lin_range(2), 5.0);
    EXPECT_EQ(q::read_ateflap_qm2wmxinp.save_gradflaps, 1);

    // Operational data: generator speeds from rpm.
    EXPECT_EQ(system_data::minwind, 4.0);
    EXPECT_EQ(system_data::maxwind, 25.0);
    EXPECT_EQ(system_data::stormwind, 30.0);
    EXPECT_EQ(system_data::noptiwinds, 27);
    EXPECT_DOUBLE_EQ(system_data::mingen, 6.0 * rpm1);
    EXPECT_DOUBLE_EQ(system_data::maxgen, 12.0 * rpm1);
    // Storm speed is converted like the other two limits: 9 rpm becomes about 0.9425 rad/s,
    // between 0.6283 for 6 rpm and 1.2566 for 12 rpm.
    EXPECT_DOUBLE_EQ(system_data::stormgen, 9.0 * rpm1);
    EXPECT_EQ(system_data::gearratio, 97.0);
    EXPECT_EQ(system_data::minpitch, 0.5);
    EXPECT_EQ(system_data::opt_lambda, 7.5);
    EXPECT_EQ(system_data::maxpow, 5000.0);
    EXPECT_EQ(system_data::prvs_turbine, 2);
    // The switches are expected with both outcomes, one false and two true, so a reader that
    // stored the same value for each of them would fail.
    EXPECT_FALSE(system_data::include_torsiondeform);
    EXPECT_TRUE(system_data::operational_data_file_wind);
    EXPECT_TRUE(system_data::torque_limits);

    // Controller lines and their diagram.
    EXPECT_TRUE(q::read_is_controller);
    EXPECT_TRUE(q::read_is_cyclic_controller);
    EXPECT_EQ(model_data::pi_torque_controller.kp, 1.0e7);
    EXPECT_EQ(model_data::pi_torque_controller.ki, 2.0e6);
    EXPECT_EQ(model_data::pi_torque_controller.k, 2.1e6);
    EXPECT_EQ(model_data::pi_torque_controller.full_load_mode, 1);
    const pi_pitch_controller_type& p = model_data::pi_pitch_controller;
    EXPECT_EQ(p.kp, 0.018);
    EXPECT_EQ(p.ki, 0.008);
    EXPECT_EQ(p.k1, 6.3);
    EXPECT_EQ(p.k2, 600.0);
    EXPECT_EQ(p.kp2, 0.01);
    EXPECT_EQ(p.ko1, -12.0);
    EXPECT_EQ(p.ko2, 500.0);
    const pi_cyclic_controller_type& cy = model_data::pi_cyclic_controller;
    EXPECT_EQ(cy.phase, 10.0);
    EXPECT_EQ(cy.kp, 0.5);
    EXPECT_EQ(cy.ki, 0.1);
    EXPECT_EQ(cy.offset_angle, 2.0);
    EXPECT_EQ(cy.filter_frequency, 0.3);
    EXPECT_EQ(cy.filter_damping, 0.7);
    // The assertion guards the lookups up to record 5 that follow.
    ASSERT_EQ(model_data::nsub_system, 5);
    EXPECT_EQ(model_data::sub_system(3).parameters(2), 0.4);
    EXPECT_EQ(model_data::sub_system(3).parameters(3), 0.7);
    EXPECT_EQ(model_data::sub_system(4).parameters(2), 1.5);
    EXPECT_EQ(model_data::sub_system(5).system_name, "drivetrain_damper");
    EXPECT_EQ(model_data::sub_system(5).parameters(1), 1.0e5);

    // Controller tuning, frequencies from Hz; the tuning line comes after the
    // controller line and so decides the rotor-speed gain scheduling.
    EXPECT_DOUBLE_EQ(system_data::omega_pole_part, 0.05 * hz1);
    EXPECT_EQ(system_data::ksi_pole_part, 0.7);
    EXPECT_DOUBLE_EQ(system_data::omega_pole_full, 0.1 * hz1);
    EXPECT_EQ(system_data::ksi_pole_full, 0.6);
    EXPECT_EQ(system_data::n_gain_scheduling, 2);
    EXPECT_FALSE(system_data::constant_power);
    EXPECT_FALSE(system_data::rotorspeed_gs);
    EXPECT_EQ(system_data::iregion1, 1);
    EXPECT_EQ(system_data::iregion2, 4);
    EXPECT_EQ(system_data::iregion3, 10);
    EXPECT_EQ(system_data::iregion4, 20);

    // Controller sub-block: the inputs, numbered across the five lists.
    EXPECT_TRUE(q::is_tarvik_op_cntl_filename);
    EXPECT_EQ(q::tarvik_op_cntl_filename, "./Data/Ctrl_OP.dat");
    ASSERT_EQ(model_data::nb_inputs, 2);
    EXPECT_EQ(model_data::b_input(1).bearing_kind, "bearing1");
    EXPECT_EQ(model_data::b_input(1).bearing_name, "shaft_rot");
    EXPECT_EQ(model_data::b_input(1).mbc_option, "no");
    EXPECT_EQ(model_data::b_input(1).input_no, 1);
    EXPECT_EQ(model_data::b_input(2).mbc_option, "collective");
    EXPECT_EQ(model_data::b_input(2).input_no, 2);
    // Numbering does not start again with a new list: the bearings took inputs 1 and 2, so the
    // first record here is input 3, followed by force 4, moment 5 and flap 6.
    ASSERT_EQ(model_data::nesys_force_input, 1);
    EXPECT_EQ(model_data::esys_force_input(1).esys_name, "myesys");
    EXPECT_EQ(model_data::esys_force_input(1).esys_dof, 3);
    EXPECT_EQ(model_data::esys_force_input(1).input_no, 3);
    ASSERT_EQ(model_data::nf_inputs, 1);
    EXPECT_EQ(model_data::f_input(1).mbdy_name, "tower");
    EXPECT_EQ(model_data::f_input(1).element, 3);
    EXPECT_EQ(model_data::f_input(1).component, 1);
    EXPECT_EQ(model_data::f_input(1).coordinate_system, "tower");
    EXPECT_EQ(model_data::f_input(1).mbc_option, "no");
    EXPECT_EQ(model_data::f_input(1).input_no, 4);
    ASSERT_EQ(model_data::nm_inputs, 1);
    EXPECT_EQ(model_data::m_input(1).component, 2);
    EXPECT_EQ(model_data::m_input(1).mbc_option, "cosine");
    EXPECT_EQ(model_data::m_input(1).input_no, 5);
    ASSERT_EQ(model_data::nbeta_inputs, 1);
    EXPECT_EQ(model_data::beta_input(1).mbc_option, "cosine");
    EXPECT_EQ(model_data::beta_input(1).flap_no, 1);
    EXPECT_EQ(model_data::beta_input(1).input_no, 6);

    // The sensors, numbered across the four lists.
    ASSERT_EQ(model_data::nb_outputs, 3);
    // The first two records differ in component and sensor number but share bearing, unit code and
    // option, so the loop index gives both expected values.
    for (int i = 1; i <= 2; ++i) {
        EXPECT_EQ(model_data::b_output(i).component, i);
        EXPECT_EQ(model_data::b_output(i).sensor_no, i);
        EXPECT_EQ(model_data::b_output(i).unit_code, 2);
        EXPECT_EQ(model_data::b_output(i).mbc_option, "no");
        EXPECT_EQ(model_data::b_output(i).bearing_name, "shaft_rot");
    }
    // The third record starts again at component 1, yet its sensor number runs on to 3.
    EXPECT_EQ(model_data::b_output(3).component, 1);
    EXPECT_EQ(model_data::b_output(3).unit_code, 5);
    EXPECT_EQ(model_data::b_output(3).mbc_option, "collective");
    EXPECT_EQ(model_data::b_output(3).sensor_no, 3);
    ASSERT_EQ(model_data::nf_outputs, 3);
    ASSERT_EQ(model_data::nm_outputs, 3);
    // Force and moment records are checked side by side although their numbers are not
    // interleaved. The three bearing sensors come first, so forces take 3 + i, that is 4 to 6, and
    // moments 6 + i, that is 7 to 9.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(model_data::f_output(i).component, i);
        EXPECT_EQ(model_data::f_output(i).sensor_no, 3 + i);
        EXPECT_EQ(model_data::f_output(i).element, 3);
        EXPECT_EQ(model_data::f_output(i).node, 2);
        EXPECT_EQ(model_data::f_output(i).coordinate_system, "tower");
        EXPECT_EQ(model_data::f_output(i).mbc_option, "no");
        EXPECT_EQ(model_data::m_output(i).component, i);
        EXPECT_EQ(model_data::m_output(i).sensor_no, 6 + i);
        EXPECT_EQ(model_data::m_output(i).node, 1);
        EXPECT_EQ(model_data::m_output(i).mbc_option, "sine");
    }
    // Nine sensors precede this list, so its four records carry numbers 10 to 13.
    ASSERT_EQ(model_data::ns_outputs, 4);
    EXPECT_EQ(model_data::s_output(1).state_kind, 1);
    EXPECT_EQ(model_data::s_output(1).component, 3);
    EXPECT_EQ(model_data::s_output(1).element, 10);
    EXPECT_EQ(model_data::s_output(1).coordinate_system, "global");
    EXPECT_EQ(model_data::s_output(1).mbc_option, "no");
    EXPECT_EQ(model_data::s_output(1).sensor_no, 10);
    EXPECT_EQ(model_data::s_output(1).relative_position, 0.0);  // nearest whole number of 0.3
    // Records 2 to 4 hold components 1 to 3 of one kind of state. The component is therefore i -
    // 1, while the sensor number 9 + i still counts from the first record of the list: record 2 is
    // component 1 and sensor 11.
    for (int i = 2; i <= 4; ++i) {
        EXPECT_EQ(model_data::s_output(i).state_kind, 4);
        EXPECT_EQ(model_data::s_output(i).component, i - 1);
        EXPECT_EQ(model_data::s_output(i).sensor_no, 9 + i);
        EXPECT_EQ(model_data::s_output(i).mbc_option, "cosine");
        EXPECT_EQ(model_data::s_output(i).relative_position, 1.0);  // nearest whole number of 0.7
        EXPECT_EQ(model_data::s_output(i).mbdy_name, "blade1");
    }
}

}  // namespace
