#include <gtest/gtest.h>

#include <string>

#include "analysis_test_support.h"
#include "model_data.h"
#include "system_data.h"

namespace {

using analysis_test::at_line;
using analysis_test::block;
using analysis_test::read_model;
using general_test::captured_log;
namespace q = quenmar2_calls;

class AnalysisBlock : public analysis_test::reader_test {};

// Commands and their options are both numbered from 1. An option the line did not give reads as an
// empty string, except where the command has its own default word.
const std::string& option(int cmd, int k) { return q::qm2_commands(cmd).options(k); }

// Seven lines give six records, because the "steady_state" line is refused. A command can be
// stored under a shorter name than its keyword: "compute_steadystate" becomes "steady_state" and
// "compute_optimal_pitch_angle" becomes "optimal_pitch".
TEST_F(AnalysisBlock, CommandOptionsAndStoredNames) {
    captured_log log(dir);
    read_model(dir, block("compute_steadystate nobladedeform ;\n"
                          "save_cl_matrices_all ctrl_out ;\n"
                          "save_cl_matrices_all ;\n"
                          "save_cl_matrices_all ctrl_out vloc_out ;\n"
                          "save_eigenvalues abcdefghijabcdefghijabcdefghijabcdefghij ;\n"
                          "steady_state ;\n"
                          "compute_optimal_pitch_angle a b c 1 2 3 4 5 6 7 8 9 10 ;\n"));
    ASSERT_EQ(q::ncmds, 6);
    EXPECT_EQ(q::qm2_commands(1).name, "steady_state");
    EXPECT_EQ(option(1, 1), "nobladedeform");
    EXPECT_EQ(option(1, 2), "");
    EXPECT_EQ(option(1, 4), "");
    // The option of save_cl_matrices_all counts only when it is the single word after the keyword.
    // With no word (record 3) or with two words (record 4) the stored option is "none".
    EXPECT_EQ(option(2, 1), "ctrl_out");
    EXPECT_EQ(option(3, 1), "none");
    EXPECT_EQ(option(4, 1), "none");
    EXPECT_EQ(option(5, 1), "abcdefghijabcdefghijabcdefghijab");  // cut to 32
    // "steady_state" is a stored name, not a keyword of the block.
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(7)), 1);
    // The line has 14 words. Words 2 to 13 fill options 1 to 12, so a, b, c and 1 to 9 are kept,
    // and the last word, "10", is dropped.
    EXPECT_EQ(q::qm2_commands(6).name, "optimal_pitch");
    EXPECT_EQ(option(6, 12), "9");   // words 2-13 only
    EXPECT_EQ(option(6, 13), "");
    // A refused line in the middle does not fail the block; its "end" line still reports success.
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);
}

// The command count runs on from one analysis block to the next, so the second block's command
// becomes record 2. The name after "end" is not compared with the name of the open block.
TEST_F(AnalysisBlock, SecondBlockAppendsAndAnyEndLineCloses) {
    captured_log log(dir);
    read_model(dir, "begin quenmar2 ;\nsave_power ;\nend something_else ;\n" + block("save_induction ;\n"));
    ASSERT_EQ(q::ncmds, 2);
    EXPECT_EQ(q::qm2_commands(1).name, "save_power");
    EXPECT_EQ(q::qm2_commands(2).name, "save_induction");
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 2);
}

TEST_F(AnalysisBlock, BlockCutOffByTheEndOfTheFile) {
    captured_log log(dir);
    // The text is written without block(), because that helper would add the "end" line whose
    // absence is tested here.
    read_model(dir, "begin quenmar2 ;\nsave_power ;\n");
    // The command read before the file ended stays in the table, although neither the success nor
    // the failure message of an "end" line appears.
    EXPECT_EQ(q::ncmds, 1);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(2)), 1);  // the "exit" line
    EXPECT_EQ(log.count("read with succes"), 0);
    EXPECT_EQ(log.count("Not all needed"), 0);
    EXPECT_EQ(log.count("End of file reached"), 2);
}

TEST_F(AnalysisBlock, CommandBeyondTheTableIsRefused) {
    captured_log log(dir);
    std::string lines;
    for (int i = 0; i < 101; ++i) lines += "save_power ;\n";
    lines += "end quenmar2 ;\nbegin quenmar2 ;\nsave_induction ;\n";
    read_model(dir, block(lines));
    EXPECT_EQ(q::ncmds, 100);
    EXPECT_EQ(log.count("*** ERROR *** More than 100 analysis commands. Command line " + at_line(102)), 1);
    // The second block starts with a full table, so its one command is refused as well. That makes
    // two overflow messages and two failed "end" lines.
    EXPECT_EQ(log.count("*** ERROR *** More than 100 analysis commands"), 2);  // the second block too
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 2);
    // The refused save_induction must not have overwritten an entry, so the whole table is
    // compared.
    for (int i = 1; i <= 100; ++i) ASSERT_EQ(q::qm2_commands(i).name, "save_power");
}

TEST_F(AnalysisBlock, UnknownSubBlockIsPassedOverWithItsLines) {
    captured_log log(dir);
    read_model(dir, block("save_power ;\n"
                          "begin no_such_block ;\n"
                          "  save_eigenvalues ;\n"
                          "  begin nested ;\n"
                          "  end nested ;\n"
                          "end no_such_block ;\n"
                          "save_induction ;\n"));
    ASSERT_EQ(q::ncmds, 2);
    EXPECT_EQ(q::qm2_commands(2).name, "save_induction");
    EXPECT_EQ(log.count(" Error in command line " + at_line(3) + "  Masterfile name: "), 1);
    // The message about an unknown sub-block lacks the "*** ERROR ***" mark, and the analysis
    // block still ends with success.
    EXPECT_EQ(log.count("*** ERROR ***"), 0);
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);
}

// If the nameless "begin" were taken as an unknown sub-block, the reader would skip the lines
// after it and save_power would be lost. It is reported with the same unmarked message, and
// reading goes on with the next line.
TEST_F(AnalysisBlock, BeginLineWithoutNameOpensNothing) {
    captured_log log(dir);
    read_model(dir, block("begin ;\nsave_power ;\n"));
    EXPECT_EQ(q::ncmds, 1);
    EXPECT_EQ(log.count(" Error in command line " + at_line(2) + "  Masterfile name: "), 1);
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);
}

// A repeated setting replaces the earlier one, so the second file name stands, with its upper and
// lower case kept. The value 3.9 is cut to the integer 3, not rounded to 4.
TEST_F(AnalysisBlock, SettingsLines) {
    captured_log log(dir);
    read_model(dir, block("operational_data_filename First.dat ;\n"
                          "operational_data_filename ./Second/OP.DAT ;\n"
                          "phi_per_node 3.9 ;\n"
                          "factor_eigenvalue_distance 2.5 ;\n"));
    EXPECT_EQ(q::tarvik_op_filename, "./Second/OP.DAT");
    EXPECT_EQ(system_data::phi_per_node, 3);
    EXPECT_EQ(system_data::factor_eigenvalue_distance, 2.5);
    // Lines without them keep the start-up values.
    EXPECT_EQ(system_data::verbose, 0);
    EXPECT_FALSE(system_data::precision);
    EXPECT_EQ(system_data::steady_state_convergence_limits.bem_max_iterations, 10000);
}

TEST_F(AnalysisBlock, MalformedNumberEndsTheBlockReader) {
    captured_log log(dir);
    // A real number where an integer limit stands: the first limit is stored,
    // the reader returns, and the master reader sees the rest of the block.
    read_model(dir, block("steady_state_convergence_limits 2.0e-6 1.5 0.03 1e-5 500 0 10 5 1e-9 ;\n"
                          "save_power ;\n"));
    EXPECT_EQ(system_data::steady_state_convergence_limits.bem_tolerance, 2.0e-6);
    EXPECT_EQ(system_data::steady_state_convergence_limits.bem_max_iterations, 10000);
    EXPECT_EQ(system_data::steady_state_convergence_limits.bem_relaxation, 0.02);
    // The bad number is reported once, with the number of the line it stands on.
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(2)), 1);
    EXPECT_EQ(q::ncmds, 0);
    // The analysis reader has already returned, so these two lines reach the master reader, which
    // knows neither of them as a command.
    EXPECT_EQ(log.count("Command unknown and ignored"), 2);  // "save_power" and "end"
}

// A missing number ends the process with code 1, whereas a malformed one is only logged.
// EXPECT_EXIT runs the read in a child process and matches the text against its standard error
// output, so the test program itself goes on.
TEST_F(AnalysisBlock, MissingSettingNumberEndsTheRun) {
    const std::string path = dir.write("m.wmx", block("phi_per_node ;\n"));
    EXPECT_EXIT(master_input::read_inputfile(path), ::testing::ExitedWithCode(1),
                "Error reading parameters in command line: phi_per_node");
}

// ---- Controller lines and the sub-system table

void expect_input(const sub_system_type& s, int k, const std::string& from, int port, int r0 = 0, int r1 = 3) {
    // Compares source name and port of input k in regions r0 to r1, both included. The default
    // range covers the four regions 0 to 3, and an empty source name stands for an external input.
    // The streamed text tells which block, input and region failed.
    for (int r = r0; r <= r1; ++r) {
        EXPECT_EQ(s.input_sysname(k, r), from) << s.system_name << " input " << k << " region " << r;
        EXPECT_EQ(s.input_portno(k, r), port) << s.system_name << " input " << k << " region " << r;
    }
}

// One basic_kvn_we_controller line builds a diagram of four blocks: the pitch controller, an
// integrator, a low-pass filter and a band-stop filter, in this order. The line ends after its
// eleventh number, so it gives no gain scheduling terms.
TEST_F(AnalysisBlock, BasicControllerDiagram) {
    captured_log log(dir);
    // Set to true beforehand, so that the check below shows that a line without gain scheduling
    // terms switches it off.
    system_data::rotorspeed_gs = true;
    read_model(dir, block("basic_kvn_we_controller 1 2 3 4 5 6 7 0.4 0.7 1.5 0 ;\n"));
    EXPECT_TRUE(q::read_is_controller);
    EXPECT_FALSE(q::read_is_cyclic_controller);
    EXPECT_FALSE(system_data::rotorspeed_gs);
    // Without the optional terms these three get fixed values, which the line does not contain.
    EXPECT_EQ(model_data::pi_pitch_controller.kp2, 0.0);
    EXPECT_EQ(model_data::pi_pitch_controller.ko1, 1.0);
    EXPECT_EQ(model_data::pi_pitch_controller.ko2, 0.0);
    // The last number of the line, here 0, is the full load mode.
    EXPECT_EQ(model_data::pi_torque_controller.full_load_mode, 0);
    ASSERT_EQ(model_data::nsub_system, 4);
    const auto& s = model_data::sub_system;
    EXPECT_EQ(s(1).system_name, "pi_pitch_col");
    EXPECT_EQ(s(1).type_name, "pi_pitch_col");
    expect_input(s(1), 1, "gen_speed_filt_lp2", 1);
    expect_input(s(1), 2, "gen_speed_filt_int", 1);
    expect_input(s(1), 3, "", 2);
    expect_input(s(1), 4, "", 1);
    for (int r = 0; r <= 3; ++r) {
        EXPECT_EQ(s(1).output_portno(1, r), 1);
        EXPECT_EQ(s(1).output_portno(2, r), 2);
        EXPECT_EQ(s(2).output_portno(1, r), 0);
    }
    EXPECT_EQ(s(2).system_name, "gen_speed_filt_int");
    EXPECT_EQ(s(2).type_name, "integrator");
    expect_input(s(2), 1, "gen_speed_filt_lp2", 1);
    EXPECT_EQ(s(3).type_name, "lowpass_filter2");
    EXPECT_EQ(s(3).parameters(1), -1.0);
    // Parameters 2 and 3 are the eighth and ninth numbers of the line, 0.4 and 0.7. The gain of -1
    // does not come from the line.
    EXPECT_EQ(s(3).parameters(2), 0.4);
    EXPECT_EQ(s(3).parameters(3), 0.7);
    // The filter takes the external input directly in regions 0 to 2. In region 3 it takes the
    // output of the band-stop filter, so only there is the sign changed twice.
    expect_input(s(3), 1, "", 1, 0, 2);
    expect_input(s(3), 1, "gen_speed_band_filt", 1, 3, 3);
    EXPECT_EQ(s(4).system_name, "gen_speed_band_filt");
    EXPECT_EQ(s(4).type_name, "bandstop_filter");
    EXPECT_EQ(s(4).parameters(1), -1.0);
    // Only the frequency 1.5 comes from the line; 0.1 and 0.001 are set by the reader.
    EXPECT_EQ(s(4).parameters(2), 1.5);
    EXPECT_EQ(s(4).parameters(3), 0.1);
    EXPECT_EQ(s(4).parameters(4), 0.001);
    expect_input(s(4), 1, "", 1);
    EXPECT_EQ(log.count("*** ERROR ***"), 0);
}

// pi_pitch_controller builds the same kind of diagram with a plain gain in place of the band-stop
// filter. The drivetrain_damper line then appends its block to the same table as number 5.
TEST_F(AnalysisBlock, PitchOnlyControllerAndDrivetrainDamper) {
    captured_log log(dir);
    // A marker value: this kind of line must leave the torque gain alone.
    model_data::pi_torque_controller.kp = 11.0;
    read_model(dir, block("pi_pitch_controller 99 99 0.02 0.009 6.5 650 0.5 0.6 1 0.3 -10 400 ;\n"
                          "drivetrain_damper 2.0e5 1.7 0.04 ;\n"));
    EXPECT_EQ(model_data::pi_torque_controller.kp, 11.0);  // untouched
    EXPECT_EQ(model_data::pi_torque_controller.full_load_mode, 1);
    // The pitch gain is the third number of this line, after the two values 99, and k2 is the
    // sixth.
    EXPECT_EQ(model_data::pi_pitch_controller.kp, 0.02);
    EXPECT_EQ(model_data::pi_pitch_controller.k2, 650.0);
    // The three numbers after the mode, 0.3, -10 and 400, are the gain scheduling terms, and their
    // presence switches the scheduling on.
    EXPECT_TRUE(system_data::rotorspeed_gs);
    EXPECT_EQ(model_data::pi_pitch_controller.kp2, 0.3);
    EXPECT_EQ(model_data::pi_pitch_controller.ko1, -10.0);
    EXPECT_EQ(model_data::pi_pitch_controller.ko2, 400.0);
    ASSERT_EQ(model_data::nsub_system, 5);
    const auto& s = model_data::sub_system;
    expect_input(s(1), 3, "", 1);  // external input 1 where the basic diagram has 2
    EXPECT_EQ(s(3).system_name, "gen_speed_filt_lp2");
    EXPECT_EQ(s(3).parameters(1), -1.0);
    EXPECT_EQ(s(3).parameters(2), 0.5);
    EXPECT_EQ(s(3).parameters(3), 0.6);
    // The speed as in the basic diagram: straight in regions 0 to 2, in the
    // pitch region through a second inversion (there the band-stop filter).
    expect_input(s(3), 1, "", 1, 0, 2);
    expect_input(s(3), 1, "gen_speed_sign", 1, 3, 3);
    EXPECT_EQ(s(4).system_name, "gen_speed_sign");
    EXPECT_EQ(s(4).type_name, "gain");
    EXPECT_EQ(s(4).parameters(1), -1.0);
    expect_input(s(4), 1, "", 1);
    for (int r = 0; r <= 3; ++r) EXPECT_EQ(s(4).output_portno(1, r), 0);
    EXPECT_EQ(s(5).system_name, "drivetrain_damper");
    EXPECT_EQ(s(5).type_name, "bandpass_filter");
    EXPECT_EQ(s(5).parameters(1), 2.0e5);
    EXPECT_EQ(s(5).parameters(2), 1.7);
    EXPECT_EQ(s(5).parameters(3), 0.04);
    expect_input(s(5), 1, "", 1);
    for (int r = 0; r <= 3; ++r) EXPECT_EQ(s(5).output_portno(1, r), 1);
}

// The mode, the eleventh number, must be an integer, so 1.5 is refused. The gains before it are
// already stored, but no block has been appended, because the mode is read before the diagram is
// built.
TEST_F(AnalysisBlock, MalformedIntegerOfAControllerLine) {
    captured_log log(dir);
    read_model(dir, block("basic_kvn_we_controller 1 2 3 4 5 6 7 0.4 0.7 1.5 1.5 ;\n"));
    EXPECT_EQ(model_data::pi_torque_controller.kp, 1.0);
    EXPECT_EQ(model_data::pi_pitch_controller.k2, 7.0);
    EXPECT_EQ(model_data::nsub_system, 0);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(2)), 1);
    EXPECT_EQ(log.count("Command unknown and ignored"), 1);  // the block's "end" line
}

// A bad word ends the block reader; what the line stored before it stays,
// and the master reader sees the rest of the block.
TEST_F(AnalysisBlock, ControllerLineNumberErrors) {
    // One malformed line with the state it must leave behind. The values -1 and false stand for
    // "not touched", as set at the start of a case.
    struct ncase {
        const char* line;
        double torque_k;   // k of the torque controller after the line
        int nblocks;       // blocks appended before the bad word
        bool gs;           // rotor-speed gain scheduling after the line
        double kp2;
    } cases[] = {
        // third parameter: kp and ki stored, k untouched, no block.
        {"basic_kvn_we_controller 1 2 x 4 5 6 7 0.4 0.7 1.5 1 ;", -1.0, 0, false, -1.0},
        // low-pass frequency: the PI block and the integrator stay.
        {"basic_kvn_we_controller 1 2 3 4 5 6 7 fast 0.7 1.5 1 ;", 3.0, 2, false, -1.0},
        // band-stop frequency: the low-pass filter stays too.
        {"basic_kvn_we_controller 1 2 3 4 5 6 7 0.4 0.7 wide 1 ;", 3.0, 3, false, -1.0},
        // gain scheduling given in part: all blocks and the first term stay.
        {"basic_kvn_we_controller 1 2 3 4 5 6 7 0.4 0.7 1.5 1 0.01 ;", 3.0, 4, true, 0.01},
        {"pi_pitch_controller 9 9 4 5 6 7 0.4 0.7 1 0.02 -12 ;", -1.0, 4, true, 0.02},
        {"drivetrain_damper 1.0e5 1.8 ;", -1.0, 0, false, -1.0},
    };
    for (const auto& c : cases) {
        // The previous case left blocks and gains behind, and the fixture resets only once per
        // test, so the state is reset here before the marker values are set.
        analysis_test::reset_state();
        model_data::pi_torque_controller.k = -1.0;
        model_data::pi_pitch_controller.kp2 = -1.0;
        system_data::rotorspeed_gs = false;
        captured_log log(dir);
        read_model(dir, block(std::string(c.line) + "\nsave_power ;\n"));
        EXPECT_EQ(model_data::pi_torque_controller.k, c.torque_k) << c.line;
        EXPECT_EQ(model_data::nsub_system, c.nblocks) << c.line;
        EXPECT_EQ(system_data::rotorspeed_gs, c.gs) << c.line;
        EXPECT_EQ(model_data::pi_pitch_controller.kp2, c.kp2) << c.line;
        EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(2)), 1) << c.line;
        // The save_power line after the bad one must not be stored: the analysis reader has
        // returned by then.
        EXPECT_EQ(q::ncmds, 0) << c.line;
        EXPECT_EQ(log.count("Command unknown and ignored"), 2) << c.line;  // "save_power" and "end"
        EXPECT_EQ(log.count("Quenmar2 commands read"), 0) << c.line;
    }
    // A bad third parameter keeps the first two.
    analysis_test::reset_state();
    captured_log log(dir);
    read_model(dir, block("basic_kvn_we_controller 1 2 x 4 5 6 7 0.4 0.7 1.5 1 ;\n"));
    EXPECT_EQ(model_data::pi_torque_controller.kp, 1.0);
    EXPECT_EQ(model_data::pi_torque_controller.ki, 2.0);
    EXPECT_TRUE(q::read_is_controller);
}

// The value -2.9 is cut towards zero and gives -2, where rounding down would give -3.
TEST_F(AnalysisBlock, TruncatedSettingsAndSecondBlockTable) {
    captured_log log(dir);
    // phi_per_node keeps the integer part, also of a negative number.
    read_model(dir, block("phi_per_node -2.9 ;\nverbose ;\nprint_full_precision ;\n"
                          "basic_kvn_we_controller 1 2 3 4 5 6 7 0.4 0.7 1.5 1 ;\n") +
                        block("drivetrain_damper 1 2 3 ;\n"));
    EXPECT_EQ(system_data::phi_per_node, -2);
    EXPECT_EQ(system_data::verbose, 1);
    EXPECT_TRUE(system_data::precision);
    // Each analysis block starts its own controller diagram.
    ASSERT_EQ(model_data::nsub_system, 1);
    EXPECT_EQ(model_data::sub_system(1).system_name, "drivetrain_damper");
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 2);
}

// The six numbers are stored in order, the last one as the filter damping. No diagram block is
// added for this line.
TEST_F(AnalysisBlock, CyclicControllerSetsOnlyItsFlag) {
    captured_log log(dir);
    read_model(dir, block("pi_cyclic_pitch_controller 1 2 3 4 5 6 ;\n"));
    EXPECT_TRUE(q::read_is_cyclic_controller);
    EXPECT_FALSE(q::read_is_controller);
    EXPECT_EQ(model_data::pi_cyclic_controller.filter_damping, 6.0);
    // An analysis block without diagram lines leaves the table made and empty.
    EXPECT_EQ(model_data::nsub_system, 0);
    EXPECT_EQ(model_data::sub_system.size(1), 20);
}

TEST_F(AnalysisBlock, ControllerLineBeyondTheSubSystemTableIsRefused) {
    captured_log log(dir);
    std::string lines;
    for (int i = 0; i < 5; ++i) lines += "basic_kvn_we_controller 1 2 3 4 5 6 7 0.4 0.7 1.5 1 ;\n";
    lines += "drivetrain_damper 1 2 3 ;\n";
    lines += "save_power ;\n";
    read_model(dir, block(lines));
    EXPECT_EQ(model_data::nsub_system, 20);
    EXPECT_EQ(model_data::sub_system(20).system_name, "gen_speed_band_filt");
    EXPECT_EQ(log.count("*** ERROR *** More than 20 controller sub-systems. Command line " + at_line(7)), 1);
    // Unlike a malformed number, a full table does not end the block reader, so save_power is
    // stored. The failure shows again at the "end" line.
    EXPECT_EQ(q::ncmds, 1);  // reading goes on
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);
}

}  // namespace
