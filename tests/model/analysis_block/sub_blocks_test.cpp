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

// Converts rpm to rad/s with pi rounded to single precision. The double-precision pi would give a
// factor about 3e-9 smaller, far more than EXPECT_DOUBLE_EQ tolerates, so this constant must not
// be replaced by one built from M_PI.
constexpr double rpm1 = 0.10471975803375244;  // 2 x 3.1415927410125732 / 60
// Converts Hz to rad/s with the same single-precision pi, for the controller poles.
constexpr double hz1 = 6.2831854820251464;    // 2 x 3.1415927410125732

// Tests that read only once do not call reset_state themselves, yet some of them expect starting
// values such as a maxpow of 2150, so they depend on the state being at its defaults when they
// begin.
class SubBlocks : public analysis_test::reader_test {};

// ---- Substructures

TEST_F(SubBlocks, SubstructureNamesDecrementsAndActuator) {
    // The input covers several rules at once: names are stored in lower case (TOWER becomes
    // tower), a line holding only ";" is passed over, and a sub-block closes at an "end" line
    // whatever word follows it.
    captured_log log(dir);
    read_model(dir, block("begin ground_fixed_substructure ;\n"
                          "  main_body TOWER ;\n"
                          "  main_body towertop ;\n"
                          "  log_decrements 0.03 0.03 0.05 ;\n"
                          "  log_decrements 0.1 ;\n"
                          "  second_order_actuator yaw ;\n"
                          "  ;\n"
                          "end anything ;\n"
                          "begin ground_fixed_substructure ;\n"
                          "  main_body hub1 ;\n"
                          "  log_decrements ;\n"
                          "end ground_fixed_substructure ;\n"));
    const substructure_type& s = q::substructure_mbdys(1);
    ASSERT_EQ(s.nnames, 3);  // the second sub-block adds to the first
    EXPECT_EQ(s.names(1), "tower");
    EXPECT_EQ(s.names(2), "towertop");
    EXPECT_EQ(s.names(3), "hub1");
    // A log_decrements line replaces the previous ones instead of adding to them. The count goes
    // from 3 to 1 and then to 0, because the last line, in the second sub-block, has no numbers.
    EXPECT_EQ(s.nlog_decrements, 0);
    EXPECT_EQ(s.actuator_name, "yaw");
    // The yaw line gives no numbers, so the frequency and damping are the defaults 12.0 and 0.7.
    // The second sub-block has no actuator line and leaves name and numbers as they were.
    EXPECT_EQ(s.actuator_freq, 12.0);
    EXPECT_EQ(s.actuator_damping, 0.7);
    EXPECT_EQ(log.count("*** ERROR ***"), 0);
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);
}

TEST_F(SubBlocks, UnknownMainBodyFailsTheSubBlockAtItsEndLine) {
    captured_log log(dir);
    read_model(dir, block("begin rotating_axissym_substructure ;\n"
                          "  main_body gearbox ;\n"
                          "  main_body shaft ;\n"
                          "end rotating_axissym_substructure ;\n"
                          "save_power ;\n"));
    EXPECT_EQ(q::substructure_mbdys(2).nnames, 1);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(3)), 0);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(5)), 1);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);
    EXPECT_EQ(q::ncmds, 1);
}

TEST_F(SubBlocks, EleventhMainBodyIsRefused) {
    // The names must all be known and different, otherwise a line would be refused for another
    // reason before the limit of 10 is reached.
    captured_log log(dir);
    std::string lines = "begin rotating_threebladed_substructure ;\n";
    // Eleven different main bodies of the structure.
    for (const char* n : {"tower", "towertop", "shaft", "hub1", "blade1", "hub2", "hub3", "blade2", "blade3", "tip1",
                          "tip2"})
        lines += std::string("  main_body ") + n + " ;\n";
    lines += "end rotating_threebladed_substructure ;\n";
    read_model(dir, block(lines));
    EXPECT_EQ(q::substructure_mbdys(3).nnames, 10);
    EXPECT_EQ(log.count("*** ERROR *** More than 10 main bodies in a substructure. Command line " + at_line(13)), 1);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);
}

// A main body belongs to one substructure, once: a name repeated in one
// substructure or shared by two would count its bodies twice in the linear
// model (the three-bladed steady state then fails to converge, the
// ground-fixed eigenvalues come out wrong). Such a line, a blank name and a
// name that the structure lacks are refused with a line naming them.
TEST_F(SubBlocks, MainBodyNamedTwiceOrUnknownIsRefused) {
    struct ncase {
        const char* lines;
        const char* error;  // the line that names the cause
        int line;           // the refused line
        // Names expected to remain in the ground_fixed (1), rotating_axissym (2) and
        // rotating_threebladed (3) substructures. The refused name is not counted: hub1, blade1,
        // blade1 leaves 2.
        int names1, names2, names3;
    } cases[] = {
        {"begin rotating_threebladed_substructure ;\n main_body hub1 ;\n main_body blade1 ;\n main_body blade1 ;\n"
         "end rotating_threebladed_substructure ;\n",
         "*** ERROR *** Main body blade1 is named twice in the rotating_threebladed_substructure. Command line ", 5, 0, 0,
         2},
        {"begin ground_fixed_substructure ;\n main_body tower ;\n main_body towertop ;\n main_body towertop ;\n"
         "end ground_fixed_substructure ;\n",
         "*** ERROR *** Main body towertop is named twice in the ground_fixed_substructure. Command line ", 5, 2, 0, 0},
        {"begin ground_fixed_substructure ;\n main_body tower ;\nend ground_fixed_substructure ;\n"
         "begin rotating_axissym_substructure ;\n main_body shaft ;\n main_body tower ;\n"
         "end rotating_axissym_substructure ;\n",
         "*** ERROR *** Main body tower of the rotating_axissym_substructure is already named in the "
         "ground_fixed_substructure. Command line ",
         7, 1, 1, 0},
        {"begin rotating_threebladed_substructure ;\n main_body blade1 ;\nend rotating_threebladed_substructure ;\n"
         "begin ground_fixed_substructure ;\n main_body blade1 ;\nend ground_fixed_substructure ;\n",
         "*** ERROR *** Main body blade1 of the ground_fixed_substructure is already named in the "
         "rotating_threebladed_substructure. Command line ",
         6, 0, 0, 1},
        {"begin rotating_axissym_substructure ;\n main_body ;\nend rotating_axissym_substructure ;\n",
         "*** ERROR *** The main_body line of the rotating_axissym_substructure gives no name (blank). Command line ", 3,
         0, 0, 0},
        {"begin rotating_axissym_substructure ;\n main_body gearbox ;\nend rotating_axissym_substructure ;\n",
         "*** ERROR *** Main body gearbox of the rotating_axissym_substructure is no main body of the structure block. "
         "Command line ",
         3, 0, 0, 0},
    };
    // In the cases with two sub-blocks, the one that comes first in the file keeps the shared
    // name, whatever its index: blade1 stays in substructure 3 and is refused in substructure 1,
    // which is read later.
    for (const auto& c : cases) {
        analysis_test::reset_state();
        captured_log log(dir);
        read_model(dir, block(c.lines));
        // The text that follows the line number is part of the search, so the message must end its
        // number there and go on to name the master file.
        EXPECT_EQ(log.count(std::string(c.error) + at_line(c.line) + "  Masterfile name: "), 1) << c.lines << log.text();
        EXPECT_EQ(q::substructure_mbdys(1).nnames, c.names1) << c.lines;
        EXPECT_EQ(q::substructure_mbdys(2).nnames, c.names2) << c.lines;
        EXPECT_EQ(q::substructure_mbdys(3).nnames, c.names3) << c.lines;
        EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1) << c.lines;
        // The success message and the "Not all needed" error exclude each other; one refused name
        // is enough to fail the whole analysis block.
        EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 0) << c.lines;
    }
}

TEST_F(SubBlocks, BadDecrementEndsTheSubBlockReader) {
    captured_log log(dir);
    read_model(dir, block("begin ground_fixed_substructure ;\n"
                          "  log_decrements 0.03 x 0.05 ;\n"
                          "  second_order_actuator yaw 2.0 0.5 ;\n"
                          "end ground_fixed_substructure ;\n"));
    const substructure_type& s = q::substructure_mbdys(1);
    // The count is 3 although only the first number was converted, so it does not tell how many
    // values are valid. The second entry is 0.0, where "x" could not be read.
    ASSERT_EQ(s.nlog_decrements, 3);
    EXPECT_EQ(s.log_decrements(1), 0.03);
    EXPECT_EQ(s.log_decrements(2), 0.0);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(3)), 1);
    // The rest of the sub-block is read by the analysis block reader, whose
    // "end" line is the sub-block's.
    EXPECT_EQ(s.actuator_name, "");
    // The actuator line is a valid command only inside the sub-block, so the analysis block reader
    // reports it as an error.
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(4)), 1);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);
    EXPECT_EQ(log.count("Command unknown and ignored"), 1);  // the analysis block's own "end"
}

TEST_F(SubBlocks, ActuatorNumbers) {
    struct acase {
        const char* line;
        double freq, damping;
        bool error;
    } cases[] = {
        {"second_order_actuator pitch1 1.6 0.8", 1.6, 0.8, false},
        {"second_order_actuator pitch1 1.6", 1.6, 0.7, false},
        {"second_order_actuator pitch1 2.5d0 soft", 2.5, 0.7, true},  // the new frequency stays
        {"second_order_actuator pitch1 high 0.9", 12.0, 0.7, true},   // the damping is not read
    };
    // The numbers are taken from left to right and each is stored as soon as it is read. With
    // "2.5d0 soft" the frequency becomes 2.5 and the damping keeps its default 0.7; with "high
    // 0.9" reading stops at the first number and both defaults stay. A "d" exponent is accepted.
    for (const auto& c : cases) {
        analysis_test::reset_state();
        captured_log log(dir);
        read_model(dir, block(std::string("begin rotating_threebladed_substructure ;\n") + c.line +
                              " ;\nend rotating_threebladed_substructure ;\n"));
        const substructure_type& s = q::substructure_mbdys(3);
        // The name is stored before the numbers are read, so it is set even on a line that is
        // refused.
        EXPECT_EQ(s.actuator_name, "pitch1") << c.line;
        EXPECT_EQ(s.actuator_freq, c.freq) << c.line;
        EXPECT_EQ(s.actuator_damping, c.damping) << c.line;
        EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(3)), c.error ? 1 : 0) << c.line;
        EXPECT_EQ(log.count("Quenmar2 commands read with succes"), c.error ? 0 : 1) << c.line;
    }
}

// The end of the model file ends a sub-block quietly; the analysis block
// reader then reports its "exit" line.
TEST_F(SubBlocks, FileEndingInsideASubBlock) {
    for (const char* sub : {"ground_fixed_substructure", "ateflap_lin_input", "operational_data",
                            "controller_tuning", "controller"}) {
        analysis_test::reset_state();
        captured_log log(dir);
        read_model(dir, std::string("begin quenmar2 ;\nsave_power ;\nbegin ") + sub + " ;\n;\n");
        EXPECT_EQ(q::ncmds, 1) << sub;
        EXPECT_EQ(log.count("End of file reached"), 3) << sub;  // sub-block, analysis block, master reader
        EXPECT_EQ(log.count("*** ERROR *** Error in command line"), 1) << sub;
        EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(4)), 1) << sub;
    }
    // A failed sub-block is not reported at the end of the file either.
    analysis_test::reset_state();
    captured_log log(dir);
    read_model(dir, "begin quenmar2 ;\nbegin ground_fixed_substructure ;\nmain_body gearbox ;\nmain_body tower ;\n");
    EXPECT_EQ(q::substructure_mbdys(1).nnames, 1);
    // The refusal of gearbox is worded differently and is not counted here. The one match is the
    // analysis block's own; a failed sub-block gives its generic error at its "end" line, and this
    // file has none.
    EXPECT_EQ(log.count("*** ERROR *** Error in command line"), 1);
}

TEST_F(SubBlocks, MainBodiesTakenUncheckedWithoutStructure) {
    // Names are checked against the structure through main_body_lookup. When it is null the name
    // is stored unchecked, and the warning does not fail the block.
    q::main_body_lookup = nullptr;
    captured_log log(dir);
    read_model(dir, block("begin ground_fixed_substructure ;\n  main_body anything ;\nend ground_fixed_substructure ;\n"));
    EXPECT_EQ(q::substructure_mbdys(1).nnames, 1);
    EXPECT_EQ(log.count("*** WARNING *** No structure read before main body anything"), 1);
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);
}

// ---- Flap linearisation

TEST_F(SubBlocks, FlapRangeMustAscend) {
    for (const char* range : {"5 -5", "3 3"}) {
        analysis_test::reset_state();
        captured_log log(dir);
        read_model(dir, block(std::string("begin ateflap_lin_input ;\n beta_lin_range ") + range +
                              " ;\n save_gradflaps 0.5 ;\nend ateflap_lin_input ;\n"));
        EXPECT_EQ(log.count("*** ERROR *** Error. The beta linearization range should be given in ascending order and "
                            "differ from zero. In command line " +
                            at_line(3)),
                  1)
            << range;
        EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(5)), 1) << range;
        EXPECT_EQ(q::read_ateflap_qm2wmxinp.save_gradflaps, 0);
    }
    // Only the last case, "3 3", is seen here because the loop resets the state. A refused range
    // has still been stored, so the error must be heeded before the values are used.
    EXPECT_EQ(q::read_ateflap_qm2wmxinp.beta_lin_range(1), 3.0);
}

// The value is truncated toward zero, so 1.9 gives 1 and -1.9 gives -1, where rounding would give
// 2 and -2. The integer switches of operational_data and controller_tuning round to the nearest
// integer instead.
TEST_F(SubBlocks, FlapGradientSwitchCutsTheFraction) {
    struct gcase {
        const char* value;
        int stored;
    } cases[] = {{"1", 1}, {"1.9", 1}, {"0.5", 0}, {"-1.9", -1}, {"2e0", 2}};
    for (const auto& c : cases) {
        analysis_test::reset_state();
        captured_log log(dir);
        read_model(dir, block(std::string("begin ateflap_lin_input ;\n save_gradflaps ") + c.value +
                              " ;\nend ateflap_lin_input ;\n"));
        EXPECT_EQ(q::read_ateflap_qm2wmxinp.save_gradflaps, c.stored) << c.value;
        // Without a range line the range stays -10 to 10.
        EXPECT_EQ(q::read_ateflap_qm2wmxinp.beta_lin_range(1), -10.0);
        EXPECT_EQ(q::read_ateflap_qm2wmxinp.beta_lin_range(2), 10.0);
        EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1) << c.value;
    }
}

TEST_F(SubBlocks, FlapRangeWithOneNumberEndsTheRun) {
    // EXPECT_EXIT runs the read in a child process, as the reader ends the process, and matches
    // the message against its standard error. The sub-block needs no "end" line, because the run
    // stops at the short line.
    const std::string path = dir.write("m.wmx", block("begin ateflap_lin_input ;\n beta_lin_range 5 ;\n"));
    EXPECT_EXIT(master_input::read_inputfile(path), ::testing::ExitedWithCode(1),
                "Error reading parameters in command line: beta_lin_range");
}

// ---- Operational data

TEST_F(SubBlocks, WindAndGeneratorSpeeds) {
    // The number of values decides their meaning. With three, "4 25 22", the third is the count of
    // wind speeds and the storm speed is set to the maximum, 25. With four, "4 25 30 27", the
    // third is the storm speed and the fourth the count.
    struct wcase {
        const char* line;
        double minw, maxw, storm;
        int n;
    } wcases[] = {{"windspeed 4 25 22", 4, 25, 25, 22}, {"windspeed 4 25 30 27", 4, 25, 30, 27}};
    for (const auto& c : wcases) {
        analysis_test::reset_state();
        captured_log log(dir);
        read_model(dir, block(std::string("begin operational_data ;\n") + c.line + " ;\nend operational_data ;\n"));
        EXPECT_EQ(system_data::minwind, c.minw) << c.line;
        EXPECT_EQ(system_data::maxwind, c.maxw) << c.line;
        EXPECT_EQ(system_data::stormwind, c.storm) << c.line;
        EXPECT_EQ(system_data::noptiwinds, c.n) << c.line;
    }
    // Without a third value the storm speed is the minimum, so "6 12" gives 6; for the wind speeds
    // it is the maximum. A single value, "10", sets all three speeds.
    struct gcase {
        const char* line;
        double mingen, maxgen, stormgen;  // rpm
    } gcases[] = {{"genspeed 6 12", 6, 12, 6}, {"genspeed 6 12 9", 6, 12, 9}, {"genspeed 10", 10, 10, 10}};
    for (const auto& c : gcases) {
        analysis_test::reset_state();
        captured_log log(dir);
        read_model(dir, block(std::string("begin operational_data ;\n") + c.line + " ;\nend operational_data ;\n"));
        EXPECT_DOUBLE_EQ(system_data::mingen, c.mingen * rpm1) << c.line;
        EXPECT_DOUBLE_EQ(system_data::maxgen, c.maxgen * rpm1) << c.line;
        EXPECT_DOUBLE_EQ(system_data::stormgen, c.stormgen * rpm1) << c.line;
        EXPECT_EQ(log.count("*** ERROR ***"), 0);
    }
    // Still holds the result of the last case, "genspeed 10". The written-out number checks the
    // conversion independently of rpm1, which the expectations above share.
    EXPECT_NEAR(system_data::mingen, 1.0471975803375244, 1e-15);  // 10 rpm
}

// The first two numbers are stored before "many" fails, so the maximum is already 26. The storm
// speed is not derived from it and stays at its default 25, as the count does at 21, which leaves
// the line half applied.
TEST_F(SubBlocks, NumberErrorInWindSpeedsEndsTheSubBlockReader) {
    captured_log log(dir);
    read_model(dir, block("begin operational_data ;\n windspeed 4 26 many ;\n maxpow 3000 ;\nend operational_data ;\n"));
    EXPECT_EQ(system_data::minwind, 4.0);
    EXPECT_EQ(system_data::maxwind, 26.0);
    EXPECT_EQ(system_data::stormwind, 25.0);
    EXPECT_EQ(system_data::noptiwinds, 21);
    EXPECT_EQ(system_data::maxpow, 2150.0);  // read by the analysis block reader as an unknown line
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(3)), 1);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(4)), 1);
}

TEST_F(SubBlocks, GeneratorSpeedLineWithoutValuesIsRefused) {
    captured_log log(dir);
    read_model(dir, block("begin operational_data ;\n genspeed 6 12 ;\n genspeed ;\n maxpow 3000 ;\nend operational_data ;\n"));
    EXPECT_DOUBLE_EQ(system_data::maxgen, 12 * rpm1);
    EXPECT_EQ(system_data::maxpow, 3000.0);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(4)), 1);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(6)), 1);  // "end" of the failed sub-block
}

// Halves are rounded away from zero: 1.5 gives 2 and -1.5 gives -2. The torsion switch is on when
// the rounded value is not zero, so 0.4 is off while 0.6 and -1 are on.
TEST_F(SubBlocks, NearestIntegerSwitches) {
    struct icase {
        const char* line;
        int prvs;
        bool torsion;
    } cases[] = {{"prvs_turbine 1.5 ;\ninclude_torsiondeform 0.4", 2, false},
                 {"prvs_turbine -1.5 ;\ninclude_torsiondeform 0.6", -2, true},
                 {"prvs_turbine 2.4 ;\ninclude_torsiondeform -1", 2, true}};
    for (const auto& c : cases) {
        analysis_test::reset_state();
        captured_log log(dir);
        // Each case holds two command lines; the text added here closes the second with its ";".
        // The autogenerate line is accepted without a value.
        read_model(dir, block(std::string("begin operational_data ;\nautogenerate ;\n") + c.line +
                              " ;\nend operational_data ;\n"));
        EXPECT_EQ(system_data::prvs_turbine, c.prvs) << c.line;
        EXPECT_EQ(system_data::include_torsiondeform, c.torsion) << c.line;
        EXPECT_EQ(log.text().find("ERROR"), std::string::npos);
    }
}

TEST_F(SubBlocks, OperationalValueMissingEndsTheRun) {
    // A missing value of gearratio ends the process, whereas a genspeed line without values is
    // only refused. The two commands take different error paths within the same sub-block.
    const std::string path = dir.write("m.wmx", block("begin operational_data ;\n gearratio ;\n"));
    EXPECT_EXIT(master_input::read_inputfile(path), ::testing::ExitedWithCode(1),
                "Error reading parameters in command line: gearratio");
}

// ---- Controller tuning

TEST_F(SubBlocks, TuningPolesFromHertz) {
    // Each line gives a pole's frequency in Hz and its damping ratio. The frequency is stored in
    // rad/s, 0.05 Hz as 0.05 x 6.28318548 = 0.314159274, and the damping ratio unchanged.
    captured_log log(dir);
    read_model(dir, block("begin controller_tuning ;\n partial_load 0.05 0.7 ;\n full_load 0.1 0.6 ;\nend controller_tuning ;\n"));
    EXPECT_DOUBLE_EQ(system_data::omega_pole_part, 0.05 * hz1);
    EXPECT_NEAR(system_data::omega_pole_part, 0.3141592741012573, 1e-16);
    EXPECT_EQ(system_data::ksi_pole_part, 0.7);
    EXPECT_DOUBLE_EQ(system_data::omega_pole_full, 0.1 * hz1);
    EXPECT_EQ(system_data::ksi_pole_full, 0.6);
    // Without a regions line the region indices checked here are 0.
    EXPECT_EQ(system_data::iregion1, 0);
    EXPECT_EQ(system_data::iregion4, 0);
}

// The value is rounded first and then checked. For gain_scheduling, 1.6 becomes 2 and is taken,
// while 3 and 0.4 (rounded to 0) are outside 1 to 2 and are changed to 1 with a note.
TEST_F(SubBlocks, TuningSwitches) {
    struct gs {
        const char* value;
        int n;
        bool note;
    } gcases[] = {{"2", 2, false}, {"1.6", 2, false}, {"3", 1, true}, {"0.4", 1, true}, {"1", 1, false}};
    for (const auto& c : gcases) {
        analysis_test::reset_state();
        // A start value that no case expects shows that the line itself writes the result, also
        // when it falls back to 1.
        system_data::n_gain_scheduling = 7;
        captured_log log(dir);
        read_model(dir, block(std::string("begin controller_tuning ;\n gain_scheduling ") + c.value +
                              " ;\nend controller_tuning ;\n"));
        EXPECT_EQ(system_data::n_gain_scheduling, c.n) << c.value;
        EXPECT_EQ(log.count("Invalid gain_scheduling argument, changed to 1 (linear)"), c.note ? 1 : 0) << c.value;
    }
    // Only a rounded value of 1 switches constant_power on: 0.5 rounds to 1 and is on, 2 is off.
    // The torsion switch of operational_data differs, as it takes other nonzero values as on.
    struct cp {
        const char* value;
        bool on;
    } pcases[] = {{"0", false}, {"2", false}, {"1", true}, {"0.5", true}};
    for (const auto& c : pcases) {
        analysis_test::reset_state();
        // Starting from the opposite of the expected value makes the case fail if the line leaves
        // the switch untouched.
        system_data::constant_power = !c.on;
        captured_log log(dir);
        read_model(dir, block(std::string("begin controller_tuning ;\n constant_power ") + c.value +
                              " ;\nend controller_tuning ;\n"));
        EXPECT_EQ(system_data::constant_power, c.on) << c.value;
    }
    analysis_test::reset_state();
    captured_log log(dir);
    read_model(dir, block("begin controller_tuning ;\n rotorspeed_gs 0 ;\n rotorspeed_gs 2 ;\n regions 1 4 10 20 ;\n"
                          " unknown_tuning 3 ;\nend controller_tuning ;\n"));
    EXPECT_FALSE(system_data::rotorspeed_gs);
    EXPECT_EQ(log.count("*** ERROR *** wrong value for \"rotorspeed_gs\" in controller enviroment. Enter 0 "
                        "[traditional method] or 1 [additional GS term]."),
              1);
    EXPECT_EQ(system_data::iregion1, 1);
    EXPECT_EQ(system_data::iregion2, 4);
    EXPECT_EQ(system_data::iregion3, 10);
    EXPECT_EQ(system_data::iregion4, 20);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(6)), 1);
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);  // a line error does not fail the block
}

TEST_F(SubBlocks, RegionsWithThreeValuesEndTheRun) {
    // The regions line needs all four indices; with three the process ends instead of leaving the
    // last one at 0.
    const std::string path = dir.write("m.wmx", block("begin controller_tuning ;\n regions 1 4 10 ;\n"));
    EXPECT_EXIT(master_input::read_inputfile(path), ::testing::ExitedWithCode(1),
                "Error reading parameters in command line: regions");
}

}  // namespace
