/*
 * Checks the controller sub-block of an analysis block: its input lines become numbered system
 * inputs and its output lines become numbered sensors. As in the command tests, a model text is
 * read by the master reader and the global lists and the log are compared afterwards. Records are
 * kept in separate lists by kind, while the input number and the sensor number run across those
 * lists in the order of reading. Much of the checking concerns what a faulty line leaves behind:
 * whether it keeps a record, uses up a number, or ends the reader of its sub-block. The fixture
 * resets the shared data once per test, so a test that reads several models resets it in between.
 */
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

class ControllerIO : public analysis_test::reader_test {};

// An analysis block holding a controller sub-block with the given input and
// output lines; the input sub-block starts at line 4, the output one after it.
std::string controller(const std::string& inputs, const std::string& outputs = "") {
    return block("begin controller ;\n"
                 "begin input ;\n" +
                 inputs +
                 "end input ;\n"
                 "begin output ;\n" +
                 outputs +
                 "end output ;\n"
                 "end controller ;\n");
}

// ---- System inputs

TEST_F(ControllerIO, InputNumbersRunAcrossTheLists) {
    // The seven lines are numbered 1 to 7 as they come, whatever list they go to. The second
    // bearing input is therefore number 4, and the second force input number 7.
    captured_log log(dir);
    read_model(dir, controller("constraint bearing1 pitch1 collective ;\n"
                               "mbdy force_ext tower 3 1 tower ;\n"
                               "aero beta cosine 1 ;\n"
                               "constraint bearing2 b2 ;\n"
                               "constraint bearing2 b3 x y ;\n"
                               "mbdy moment_ext towertop 2 3 local sine ;\n"
                               "mbdy force_ext tower 4 2 tower a b ;\n"));
    ASSERT_EQ(model_data::nb_inputs, 3);
    ASSERT_EQ(model_data::nf_inputs, 2);
    ASSERT_EQ(model_data::nm_inputs, 1);
    ASSERT_EQ(model_data::nbeta_inputs, 1);
    EXPECT_EQ(model_data::b_input(1).input_no, 1);
    // The option word is taken only from a line with exactly the right number of words: four for a
    // bearing input, seven for a force or moment input. With fewer or more words the option is
    // "no", even if words stand in its place.
    EXPECT_EQ(model_data::b_input(1).mbc_option, "collective");
    EXPECT_EQ(model_data::f_input(1).input_no, 2);
    EXPECT_EQ(model_data::beta_input(1).input_no, 3);
    EXPECT_EQ(model_data::b_input(2).mbc_option, "no");  // three words
    EXPECT_EQ(model_data::b_input(3).mbc_option, "no");  // five words
    EXPECT_EQ(model_data::m_input(1).input_no, 6);
    EXPECT_EQ(model_data::m_input(1).mbc_option, "sine");  // seven words
    EXPECT_EQ(model_data::m_input(1).component, 3);
    EXPECT_EQ(model_data::f_input(2).mbc_option, "no");  // eight words
    EXPECT_EQ(model_data::f_input(2).input_no, 7);
    EXPECT_EQ(model_data::f_input(1).mbc_option, "no");  // six words
    EXPECT_EQ(log.count("*** ERROR ***"), 0);
}

TEST_F(ControllerIO, InputDefinitionAndNumberErrors) {
    captured_log log(dir);
    read_model(dir, controller("constraint fix1 f ;\n"
                               "mbdy forcevec tower 1 1 ;\n"
                               "unknown words ;\n"
                               "mbdy force_ext tower tip 1 tower ;\n"
                               "constraint bearing1 never_read ;\n"));
    EXPECT_EQ(log.count("*** Error *** in command line " + at_line(4) + "  Incorrect input definition in Quenmar2"), 1);
    EXPECT_EQ(log.count("*** Error *** in command line " + at_line(5) + "  Incorrect input definition in Quenmar2"), 1);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(6)), 1);
    // The element word is a name: the record stays counted and the reading of
    // the input sub-block ends.
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(7)), 1);
    ASSERT_EQ(model_data::nf_inputs, 1);
    EXPECT_EQ(model_data::f_input(1).mbdy_name, "tower");
    // The refused definitions before this line used up no input number.
    EXPECT_EQ(model_data::f_input(1).input_no, 1);
    EXPECT_EQ(model_data::nb_inputs, 0);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);
}

TEST_F(ControllerIO, InputListOverflows) {
    struct ocase {
        const char* line;
        const char* message;
        // Points to the global counter of the list under test, so it can be set up once and read
        // after each model.
        int* count;
    } cases[] = {
        {"constraint bearing1 b ;\n", "*** ERROR *** More than 20 bearing inputs. Command line ", &model_data::nb_inputs},
        {"aero beta no 1 ;\n", "*** ERROR *** More than 20 flap inputs. Command line ", &model_data::nbeta_inputs},
        {"mbdy force_ext tower 1 1 tower ;\n", "*** ERROR *** More than 20 force inputs. Command line ",
         &model_data::nf_inputs},
        {"mbdy moment_ext tower 1 1 tower ;\n", "*** ERROR *** More than 20 moment inputs. Command line ",
         &model_data::nm_inputs},
        {"esys force_input e 1 ;\n", "*** ERROR *** More than 20 external-system force inputs. Command line ",
         &model_data::nesys_force_input},
    };
    for (const auto& c : cases) {
        // The inputs of the previous case would otherwise still be in the shared data when the
        // next case starts.
        analysis_test::reset_state();
        captured_log log(dir);
        std::string lines;
        for (int i = 0; i < 21; ++i) lines += c.line;
        read_model(dir, controller(lines));
        EXPECT_EQ(*c.count, 20) << c.line;
        EXPECT_EQ(log.count(std::string(c.message) + at_line(24)), 1) << c.line;
        EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1) << c.line;
    }
}

TEST_F(ControllerIO, DirectionOutsideOneToThreeIsRefused) {
    captured_log log(dir);
    read_model(dir, controller("mbdy force_ext tower 3 4 tower ;\n"
                               "mbdy moment_ext tower 3 0 tower ;\n"
                               "mbdy force_ext tower 3 ;\n"
                               "mbdy force_ext tower 3 2 tower ;\n"));
    ASSERT_EQ(model_data::nf_inputs, 1);
    EXPECT_EQ(model_data::nm_inputs, 0);
    EXPECT_EQ(model_data::f_input(1).component, 2);
    // Refused inputs take no number. This differs from refused sensor components, which keep
    // theirs.
    EXPECT_EQ(model_data::f_input(1).input_no, 1);
    EXPECT_EQ(log.count("*** ERROR *** Direction of a force input must be 1, 2 or 3. Command line " + at_line(4)), 1);
    EXPECT_EQ(log.count("*** ERROR *** Direction of a moment input must be 1, 2 or 3. Command line " + at_line(5)),
              1);
    EXPECT_EQ(log.count("*** ERROR *** Direction of a force input must be 1, 2 or 3. Command line " + at_line(6)), 1);
    // The refusals are remembered up to the "end" line of the analysis block, which reports the
    // failure.
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);
}

// A new input sub-block empties the lists of the earlier one, also those it does not fill itself:
// the two bearing inputs are gone, and numbering starts again at 1.
TEST_F(ControllerIO, SecondInputSubBlockReplacesTheFirst) {
    captured_log log(dir);
    read_model(dir, block("begin controller ;\n"
                          "OPERATIONAL_DATA_FILENAME ./Ctrl/MyOp.DAT ;\n"
                          "begin input ;\n constraint bearing1 a ;\n constraint bearing1 b ;\nend input ;\n"
                          "begin input ;\n aero beta sine 2 ;\nend input ;\n"
                          "end controller ;\n"));
    EXPECT_EQ(model_data::nb_inputs, 0);
    ASSERT_EQ(model_data::nbeta_inputs, 1);
    EXPECT_EQ(model_data::beta_input(1).input_no, 1);
    EXPECT_EQ(model_data::beta_input(1).flap_no, 2);
    // The keyword is found although it is written in upper case, while the file name after it
    // keeps its case.
    EXPECT_TRUE(q::is_tarvik_op_cntl_filename);
    EXPECT_EQ(q::tarvik_op_cntl_filename, "./Ctrl/MyOp.DAT");
}

TEST_F(ControllerIO, UnknownSubBlockOfTheControllerIsPassedOver) {
    captured_log log(dir);
    read_model(dir, block("begin controller ;\n"
                          "begin filters ;\n"
                          "  lowpass 1 ;\n"
                          "end filters ;\n"
                          "begin input ;\n constraint bearing1 a ;\nend input ;\n"
                          "end controller ;\n"
                          "save_power ;\n"));
    EXPECT_EQ(log.count(" Error in command line " + at_line(3) + "  Masterfile name: "), 1);
    EXPECT_EQ(model_data::nb_inputs, 1);
    EXPECT_EQ(q::ncmds, 1);
    // As in the analysis block itself, an unknown sub-block is not counted as an error.
    EXPECT_EQ(log.count("*** ERROR ***"), 0);
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);
}

TEST_F(ControllerIO, FileEndingInsideTheInputSubBlock) {
    captured_log log(dir);
    read_model(dir, "begin quenmar2 ;\nbegin controller ;\nbegin input ;\nconstraint bearing1 a ;\n");
    EXPECT_EQ(model_data::nb_inputs, 1);
    // input, controller, then the analysis block meet the end of the file.
    EXPECT_EQ(log.count("End of file reached"), 4);
}

// ---- Sensors

TEST_F(ControllerIO, BearingSensorComponentSelection) {
    captured_log log(dir);
    read_model(dir, controller("",
                               "constraint bearing1 rot 2 ;\n"                   // 2 records, "no"
                               "constraint bearing1 rot 1 only 1 collective ;\n"  // 1 record
                               "constraint bearing2 p 3 cosine ;\n"               // 2 records, cosine
                               "constraint bearing2 p 1 only 2 ;\n"               // component 2, "no"
                               "constraint bearing2 p 1 only 2 sine extra ;\n"    // "no"
                               "constraint bearing2 p 1 only 3 ;\n"               // refused component
                               "constraint bearing2 p 1 all 2 ;\n"                // word 5 not "only"
                               "constraint fix1 f 1 ;\n"));
    ASSERT_EQ(model_data::nb_outputs, 9);
    const auto& b = model_data::b_output;
    EXPECT_EQ(b(1).component, 1);
    EXPECT_EQ(b(2).component, 2);
    // The unit code is the number after the bearing name, and both records of the line carry it.
    EXPECT_EQ(b(2).unit_code, 2);
    EXPECT_EQ(b(2).bearing_name, "rot");
    EXPECT_EQ(b(2).mbc_option, "no");
    EXPECT_EQ(b(3).component, 1);
    EXPECT_EQ(b(3).mbc_option, "collective");
    EXPECT_EQ(b(4).mbc_option, "cosine");
    EXPECT_EQ(b(5).mbc_option, "cosine");
    EXPECT_EQ(b(5).component, 2);
    EXPECT_EQ(b(5).unit_code, 3);
    // The option word after a selection counts only as the last word of the line. In record 7 an
    // extra word follows "sine", so the option is "no".
    EXPECT_EQ(b(6).component, 2);
    EXPECT_EQ(b(6).mbc_option, "no");
    EXPECT_EQ(b(7).mbc_option, "no");
    // Refused selections keep their sensor numbers but no component.
    EXPECT_EQ(b(8).component, 0);
    EXPECT_EQ(b(8).sensor_no, 8);
    EXPECT_EQ(b(9).component, 0);
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(b(i).sensor_no, i);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(11)), 1);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(12)), 1);
    EXPECT_EQ(log.count("*** Error *** in command line " + at_line(13) +
                        "  Only bearing1 and bearing2 can be used as output in Quenmar2"),
              1);
    // None of these refusals fails the analysis block; a refused input definition does.
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);
}

TEST_F(ControllerIO, VectorAndStateSensors) {
    captured_log log(dir);
    read_model(dir, controller("",
                               "constraint bearing1 rot 2 ;\n"
                               "mbdy forcevec tower 3 2 tower ;\n"
                               "mbdy momentvec tower 3 1 tower sine ;\n"
                               "mbdy forcevec tower 2 3 tower only 2 ;\n"
                               "mbdy momentvec tower 2 2.6 ;\n"
                               "mbdy forcevec tower 2 2.4 tower only 4 ;\n"
                               "mbdy state vel blade1 5 0.5 local only 3 ;\n"
                               "mbdy state acg blade1 5 0.5 local ;\n"
                               "mbdy state_rot pos blade1 5 0.5 local only 1 ;\n"
                               "mbdy state_rot omega blade1 5 0.5 local only 1 ;\n"
                               "mbdy bogus x ;\n"));
    ASSERT_EQ(model_data::nf_outputs, 5);
    ASSERT_EQ(model_data::nm_outputs, 6);
    ASSERT_EQ(model_data::ns_outputs, 6);
    const auto& f = model_data::f_output;
    const auto& m = model_data::m_output;
    const auto& s = model_data::s_output;
    for (int i = 1; i <= 3; ++i) {
        // The lists count from 1 on their own, so force record i has sensor number 2 + i and
        // moment record i has 5 + i.
        EXPECT_EQ(f(i).sensor_no, 2 + i);
        EXPECT_EQ(f(i).component, i);
        EXPECT_EQ(m(i).sensor_no, 5 + i);
        EXPECT_EQ(m(i).mbc_option, "sine");
    }
    EXPECT_EQ(f(4).component, 2);
    EXPECT_EQ(f(4).node, 1);  // node 3 becomes 1 with the warning
    EXPECT_EQ(f(4).sensor_no, 9);
    // The node is rounded before it is checked. 2.6 becomes 3, which is outside 1 to 2, so it is
    // set to 1 with a warning. 2.4 becomes 2 and is accepted.
    EXPECT_EQ(m(4).node, 1);  // 2.6 rounds to 3
    // The line stops after the node, so no coordinate system is stored, yet its three records are.
    EXPECT_EQ(m(4).coordinate_system, "");
    EXPECT_EQ(m(6).sensor_no, 12);
    EXPECT_EQ(f(5).node, 2);  // 2.4 rounds to 2
    // Direction 4 is refused, but the record and its sensor number 13 are kept, with component 0.
    EXPECT_EQ(f(5).component, 0);
    EXPECT_EQ(log.count("*** WARNING *** Nodes for forcevec should be 1 or 2. Command line " + at_line(9)), 1);
    EXPECT_EQ(log.count("*** WARNING *** Nodes for momentvec should be 1 or 2. Command line " + at_line(10)), 1);
    EXPECT_EQ(log.count("*** WARNING ***"), 2);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(11)), 1);  // only 4
    EXPECT_EQ(s(1).state_kind, 2);
    EXPECT_EQ(s(1).component, 3);
    EXPECT_EQ(s(1).relative_position, 1.0);
    EXPECT_EQ(s(1).sensor_no, 14);
    // The refused option "acg" still stores three records, 2 to 4, with the sensor numbers 15 to
    // 17. A state kind of 0 marks them as having no usable quantity.
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(s(i).state_kind, 0);
    EXPECT_EQ(s(4).sensor_no, 17);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(13) +
                        "  The option 'acg' cannot be used in Quenmar2"),
              1);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(14) + "  Masterfile name: "), 1);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(15) +
                        "  The option 'omega' cannot be used in Quenmar2"),
              1);
    EXPECT_EQ(s(6).state_kind, 0);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(16)), 1);
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);
}

TEST_F(ControllerIO, SensorListOverflowEndsTheSubBlock) {
    captured_log log(dir);
    std::string lines;
    for (int i = 0; i < 9; ++i) lines += "constraint bearing1 rot 1 ;\n";
    lines += "constraint bearing1 rot 1 only 1 ;\n";  // the 19th record
    lines += "constraint bearing1 rot 1 ;\n";         // the 20th, then the overflow
    lines += "mbdy forcevec tower 1 1 tower ;\n";
    read_model(dir, controller("", lines));
    EXPECT_EQ(model_data::nb_outputs, 20);
    // The overflow ends the output sub-block, so the force line after it is not stored.
    EXPECT_EQ(model_data::nf_outputs, 0);
    EXPECT_EQ(log.count("*** ERROR *** More than 20 bearing outputs. Command line " + at_line(16)), 1);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);

    // The second half tests the state list, which holds 200 records, and needs empty lists to
    // start from.
    analysis_test::reset_state();
    captured_log log2(dir);
    lines.clear();
    for (int i = 0; i < 67; ++i) lines += "mbdy state pos blade1 1 0 local ;\n";
    read_model(dir, controller("", lines));
    EXPECT_EQ(model_data::ns_outputs, 200);
    EXPECT_EQ(log2.count("*** ERROR *** More than 200 state outputs. Command line " + at_line(72)), 1);
}

// Force and moment sensors have separate limits. The moments are written first and fill their list
// exactly, which must not stop the forces from filling theirs.
TEST_F(ControllerIO, ForceAndMomentListsEachHold200) {
    captured_log log(dir);
    std::string lines;
    for (const char* family : {"momentvec", "forcevec"}) {
        for (int i = 0; i < 66; ++i) lines += std::string("mbdy ") + family + " tower 1 2 tower ;\n";
        lines += std::string("mbdy ") + family + " tower 1 2 tower only 1 ;\n";
        lines += std::string("mbdy ") + family + " tower 1 2 tower only 3 ;\n";
    }
    lines += "mbdy forcevec tower 1 2 tower only 2 ;\n";  // the 201st force record
    lines += "constraint bearing1 rot 1 ;\n";            // not read: the sub-block has ended
    read_model(dir, controller("", lines));
    EXPECT_EQ(model_data::nm_outputs, 200);
    EXPECT_EQ(model_data::nf_outputs, 200);
    EXPECT_EQ(model_data::nb_outputs, 0);
    EXPECT_EQ(model_data::m_output(200).sensor_no, 200);
    EXPECT_EQ(model_data::m_output(200).component, 3);
    // Sensor numbers go on from the 200 moments, so the forces have numbers 201 to 400 although
    // their own list starts at 1.
    EXPECT_EQ(model_data::f_output(1).sensor_no, 201);
    EXPECT_EQ(model_data::f_output(200).sensor_no, 400);
    EXPECT_EQ(log.count("*** ERROR *** More than 200 force outputs. Command line " + at_line(142)), 1);
    // A moment list that is full but not exceeded gives no message.
    EXPECT_EQ(log.count("More than 200 moment outputs"), 0);
    // The bearing line and the output sub-block's "end" line are read by the
    // controller sub-block reader.
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(143)), 1);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);
}

// The output sub-block reports an earlier failure of the analysis block at
// its "end" line, and also when the model file ends inside it.
TEST_F(ControllerIO, OutputSubBlockEndsAfterAnEarlierFailure) {
    // The main body "gearbox" is not among the names that the test lookup accepts, so the analysis
    // block has already failed when the controller sub-block starts. The text stops inside the
    // output sub-block, so that the first part can close it properly and the second can leave it
    // open.
    const std::string failed = "begin quenmar2 ;\n"
                               "begin rotating_axissym_substructure ;\n main_body gearbox ;\n"
                               "end rotating_axissym_substructure ;\n"   // line 4: the failure shows
                               "begin controller ;\nbegin output ;\n"
                               "constraint bearing1 rot 1 ;\n";            // line 7
    {
        captured_log log(dir);
        read_model(dir, failed + "end output ;\nend controller ;\nend quenmar2 ;\n");
        EXPECT_EQ(model_data::nb_outputs, 2);
        EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(4)), 1);
        EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(8)), 1);  // end output
        EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(9)), 1);  // end controller
        EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);
    }
    // The second part reads the same text without its "end" lines, so the failure and the sensors
    // of the first part have to be cleared.
    analysis_test::reset_state();
    captured_log log(dir);
    read_model(dir, failed);
    EXPECT_EQ(model_data::nb_outputs, 2);
    // Output sub-block and analysis block report the "exit" of line 7; the
    // controller sub-block ends quietly.
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(7)), 2);
    // Output, controller and analysis block are open when the file ends, which gives one message
    // more than the three open blocks.
    EXPECT_EQ(log.count("End of file reached"), 4);
}

// The line stops before the number that selects the unit. This is not logged and passed over like
// a wrong selection; it ends the process with code 1, so the read runs in the child process of
// EXPECT_EXIT. The model file is written before that.
TEST_F(ControllerIO, MissingUnitSelectionEndsTheRun) {
    const std::string path = dir.write("m.wmx", controller("", "constraint bearing1 rot ;\n"));
    EXPECT_EXIT(master_input::read_inputfile(path), ::testing::ExitedWithCode(1),
                "Error reading parameters in command line: constraint bearing1");
}

}  // namespace
