/*
 * Checks the sensors of the general group from command line to value. gen_output turns the words
 * of a line into a sensor of an output block, gen_calc_output_init links copying sensors to the
 * channels they name, and gen_calc_output fills the values and texts for the time held in
 * global_vars::global. Copies therefore need the linking step before their first row. Some signals
 * carry state from one row to the next, so rows are computed in the order of time. The variable
 * slots, the global record and the list of output blocks are shared, and the fixture clears them.
 */
#include "model/dispatch/general_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "general_test_support.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "utils/utils/string_utils.h"

namespace {

using general_test::captured_log;
using general_test::make_words;
using general_test::scratch_dir;
namespace go = general_output;

using stringutils::trim_trailing_blanks;

class GeneralOutput : public ::testing::Test {
protected:
    void SetUp() override {
        mf.name = "model.wmx";
        mf.line_nr = 17;
        object.data_format = "none";
        saved = global_vars::global;
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        // The slots live outside the fixture, so values and texts left by an earlier test would
        // otherwise show up in the next.
        for (int i = 1; i <= go::nvariable_slots; ++i) {
            go::variable_sensors_value(i) = 0.0;
            go::variable_sensors_name(i).clear();
            go::variable_sensors_unit(i).clear();
            go::variable_sensors_desc(i).clear();
        }
        genout_typesnvars::gloutputs = output_list_type{};
    }
    void TearDown() override {
        global_vars::global = saved;
        genout_typesnvars::gloutputs = output_list_type{};
    }
    // A refused line adds no sensor, so last() then still gives the previous one.
    void add(const std::vector<std::string>& w) { go::gen_output(make_words(w), &mf, object); }
    // Sensors count from 1, so the count is the index of the newest; the block must hold at least
    // one.
    sensor_type& last() { return object.sensor(object.nsensor); }
    // Value of sensor i at time t.
    double at(double t, int i = 1, bool flag = false) {
        // One call computes the whole block, not just sensor i. Tests may therefore read other
        // sensors of the same row directly afterwards, and each call counts as a row for signals
        // that keep state.
        global_vars::global.time = t;
        go::gen_calc_output(" ", object, flag);
        return object.sensor(i).ov.value;
    }

    scratch_dir dir;
    masterfile_type mf;
    output_type object;
    global_vars::global_type saved;
};

// ---- Reading the sensor lines

TEST_F(GeneralOutput, ConstantAndKindsAsWholeWords) {
    captured_log log(dir);
    add({"general", "constant", "2.5"});
    ASSERT_EQ(object.nsensor, 1);
    EXPECT_EQ(last().words(1), "general");
    EXPECT_EQ(last().words(2), "constant");
    EXPECT_EQ(last().params(1), 2.5);
    EXPECT_EQ(trim_trailing_blanks(last().label), "");
    EXPECT_EQ(trim_trailing_blanks(last().id), "");
    add({"general", "step2", "0", "10", "0", "5"});
    EXPECT_EQ(last().words(2), "step2");
    // "steps" begins like the known word "step", and "sensor" like "sensor_id". Neither may match,
    // so the count stays at 2.
    add({"general", "steps", "1", "2", "3"});
    add({"general", "sensor", "x"});
    EXPECT_EQ(object.nsensor, 2);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line           17  Masterfile name: model.wmx"), 2);
    EXPECT_EQ(log.count("Output sensor neglected"), 2);
}

TEST_F(GeneralOutput, ConstantWithoutItsNumberEndsTheRun) {
    // A missing number ends the process instead of refusing the line, so the call has to run in
    // the child process of EXPECT_EXIT.
    EXPECT_EXIT(add({"general", "constant"}), ::testing::ExitedWithCode(1), "");
}

TEST_F(GeneralOutput, VariableSlots) {
    captured_log log(dir);
    // The words after the kind are slot, value, name, unit and description. The description is
    // missing here and stays empty.
    add({"general", "variable", "3", "4.0", "pitch", "deg"});
    EXPECT_EQ(go::variable_sensors_value(3), 4.0);
    EXPECT_EQ(go::variable_sensors_name(3), "pitch");
    EXPECT_EQ(go::variable_sensors_unit(3), "deg");
    EXPECT_EQ(go::variable_sensors_desc(3), "");
    // The slot number is cut, not rounded: 10.9 means slot 10, whereas rounding would give 11 and
    // refuse the line.
    add({"general", "variable", "10.9", "7"});
    EXPECT_EQ(go::variable_sensors_value(10), 7.0);
    EXPECT_EQ(object.nsensor, 2);
    // Slots outside 1 to 10 refuse the line; the id message comes first.
    for (const char* id : {"11", "0", "-2"}) add({"general", "variable", id, "1"});
    EXPECT_EQ(object.nsensor, 2);
    // Comparing positions checks the order of the messages. If the id message were missing, find
    // would give npos, the largest value, and the check would fail as well.
    const std::string t = log.text();
    EXPECT_LT(t.find("*** ERROR *** general variable id           11  >           10"),
              t.find("*** ERROR *** Error in command line"));
    EXPECT_EQ(log.count("*** ERROR *** general variable id            0  <            1"), 1);
    EXPECT_EQ(log.count("*** ERROR *** general variable id           -2  <            1"), 1);
    EXPECT_EQ(log.count("Output sensor neglected"), 3);
}

TEST_F(GeneralOutput, RandomSeedStairsAndCopies) {
    // The seed is cut towards zero: 7.9 gives 7 and -7.9 gives -7, where rounding down would give
    // -8.
    add({"general", "random", "0", "1", "7.9"});
    EXPECT_EQ(last().seed, 7);
    add({"general", "random", "0", "1", "-7.9"});
    EXPECT_EQ(last().seed, -7);
    add({"general", "stairs", "0", "10", "1", "1", "2"});
    // Parameter 10 is not read from the line. It counts the stairs climbed so far and has to start
    // at 0.
    EXPECT_EQ(last().params(10), 0.0);
    add({"general", "sensor_id", "tower_top"});
    EXPECT_EQ(last().words(3), "tower_top");
    // Without a number the copy means the first occurrence of the identifier.
    EXPECT_EQ(last().params(2), 1.0);
    // For a copy, the words after # and @ are not kept as label and identifier; both stay blank.
    add({"general", "sensor_id", "tower_top", "2", "#", "lbl", "@", "me"});
    EXPECT_EQ(last().params(2), 2.0);
    EXPECT_EQ(trim_trailing_blanks(last().label), "");
    EXPECT_EQ(trim_trailing_blanks(last().id), "");
}

// ---- Linking copies

TEST_F(GeneralOutput, CopiesLinkByIdentifierAndOccurrence) {
    captured_log log(dir);
    auto& outs = genout_typesnvars::gloutputs;
    genout_tools::inc_outputs(outs);
    genout_tools::inc_outputs(outs);
    // The references are taken after both blocks have been added, so no growth of the list comes
    // between taking and using them.
    output_type& a = outs.output(1);
    output_type& b = outs.output(2);
    genout_tools::inc_output_sensor(a, 4);
    // The identifiers end in a blank while the command lines give none, so the search must ignore
    // trailing blanks.
    a.sensor(1).id = "x ";
    a.sensor(2).id = "y ";
    // With y on sensors 2, 3 and 4, occurrence 2 is sensor 3, which is neither the first nor the
    // last match.
    a.sensor(3).id = "y ";
    a.sensor(4).id = "y ";
    a.sensor(3).ov.value = 33.0;
    genout_tools::inc_output_sensor(b, 1);
    b.sensor(1).id = "x ";
    b.sensor(1).ov.value = 5.0;
    // A user library's input channel with the same identifier.
    output_type lib;
    lib.ndllout = 1;
    lib.dllout = std::make_shared<farray<sensor_type, 1>>();
    lib.dllout->allocate(1);
    (*lib.dllout)(1).id = "x ";

    // The copying sensors stand in block b.
    go::gen_output(make_words({"general", "sensor_id", "y", "2"}), &mf, b);
    // Block b ends up with the plain channel as sensor 1, then the copies of y (second
    // occurrence), x, x (second occurrence) and q as sensors 2 to 5.
    go::gen_output(make_words({"general", "sensor_id", "x"}), &mf, b);
    go::gen_output(make_words({"general", "sensor_id", "x", "2"}), &mf, b);
    go::gen_output(make_words({"general", "sensor_id", "q"}), &mf, b);
    b.sensor(5).ov.desc = "Given by the user";
    // The null entry is what a library without an output block contributes; the search has to pass
    // over it.
    output_type* libs[] = {nullptr, &lib};
    go::gen_calc_output_init(libs, b);

    ASSERT_NE(b.sensor(2).work, nullptr);
    // The link is the address of the source's value. Sensors must therefore stay where they are
    // once linking is done.
    EXPECT_EQ(b.sensor(2).work->pout, &a.sensor(3).ov.value);
    EXPECT_EQ(b.sensor(2).ov.desc, " Sensor copied based on id: y");
    EXPECT_EQ(b.sensor(2).ov.name, " y");
    EXPECT_EQ(b.sensor(2).ov.unit, " -");
    // The output blocks are searched after the library, and the last list decides.
    EXPECT_EQ(b.sensor(3).work->pout, &b.sensor(1).ov.value);
    // Occurrence 2: no list holds the identifier twice.
    EXPECT_EQ(b.sensor(4).work->pout, nullptr);
    // x exists three times in all, in the library, in a and in b, but occurrences are counted
    // within each list, so none has a second one. The unresolved copy gets the placeholder texts.
    EXPECT_EQ(b.sensor(4).ov.desc, " Empty");
    EXPECT_EQ(b.sensor(4).ov.name, " Empty");
    EXPECT_EQ(b.sensor(4).ov.unit, "-");
    // Sensor 5 is unresolved too, yet a description that is already set is not replaced by the
    // placeholder.
    EXPECT_EQ(b.sensor(5).ov.desc, "Given by the user");
    // The single message about x comes from sensor 4; sensor 3 asks for the first occurrence and
    // finds it.
    EXPECT_EQ(log.count("*** ERROR *** ID sensor used, but x is not found"), 1);
    EXPECT_EQ(log.count("*** ERROR *** ID sensor used, but q is not found"), 1);
    // Every sensor got a work record, the plain channel too; a second set-up keeps them.
    ASSERT_NE(b.sensor(1).work, nullptr);
    // The second set-up must reuse the record, since replacing it would drop what the sensor keeps
    // there.
    sensor_work_type* w1 = b.sensor(1).work;
    go::gen_calc_output_init(libs, b);
    EXPECT_EQ(b.sensor(1).work, w1);

    // Values follow the copied channels at each row.
    a.sensor(3).ov.value = 42.0;
    // The change from 33 to 42 is seen without linking again, because the value is read through
    // the stored address. The unresolved copy gives 0.
    go::gen_calc_output(" ", b, false);
    EXPECT_EQ(b.sensor(2).ov.value, 42.0);
    EXPECT_EQ(b.sensor(3).ov.value, 5.0);
    EXPECT_EQ(b.sensor(4).ov.value, 0.0);
}

// A copy without an identifier names no channel, even where channels without
// an identifier stand in the same block.
TEST_F(GeneralOutput, CopyWithoutIdentifierIsUnresolved) {
    captured_log log(dir);
    auto& outs = genout_typesnvars::gloutputs;
    genout_tools::inc_outputs(outs);
    output_type& a = outs.output(1);
    genout_tools::inc_output_sensor(a, 1);
    // This channel has no identifier either. If blank matched blank, the copy would link to it and
    // no error would be logged.
    a.sensor(1).ov.value = 3.0;
    go::gen_output(make_words({"general", "sensor_id"}), &mf, a);
    ASSERT_EQ(a.nsensor, 2);
    EXPECT_EQ(a.sensor(2).words(3), "");
    go::gen_calc_output_init({}, a);
    EXPECT_EQ(a.sensor(2).work->pout, nullptr);
    EXPECT_EQ(a.sensor(2).ov.name, " Empty");
    EXPECT_EQ(log.count("*** ERROR *** ID sensor used, but  is not found"), 1);
}

// ---- Values

TEST_F(GeneralOutput, TimeSignals) {
    // The words are start, length and height. The pulse covers 1 < t <= 1.5: the start is left out
    // and the end belongs to it.
    add({"general", "impulse", "1", "0.5", "3"});
    EXPECT_EQ(at(1.0), 0.0);
    EXPECT_EQ(at(1.25), 3.0);
    EXPECT_EQ(at(1.5), 3.0);
    EXPECT_EQ(at(1.51), 0.0);
    EXPECT_EQ(object.sensor(1).ov.name, "impulse");

    // A new block makes the next sensor number 1 again. The data format set in SetUp is lost with
    // the old block and has to be given anew.
    object = output_type{};
    object.data_format = "none";
    add({"general", "step", "2", "7", "9"});
    // The step comes after its time, not at it: 2.0 still gives the first value.
    EXPECT_EQ(at(2.0), 7.0);
    EXPECT_EQ(at(2.0001), 9.0);

    object = output_type{};
    object.data_format = "none";
    add({"general", "step2", "0", "10", "0", "5"});
    add({"general", "step3", "0", "10", "0", "5"});
    // The straight and the smooth ramp agree at the start, the middle and the end, so these times
    // check the end points and the hold at 5 after 10 s but cannot tell the two shapes apart.
    for (auto [t, lin, ramp] : {std::tuple{0.0, 0.0, 0.0}, {5.0, 2.5, 2.5}, {10.0, 5.0, 5.0}, {12.0, 5.0, 5.0}}) {
        EXPECT_NEAR(at(t, 1), lin, 1e-12) << t;
        EXPECT_NEAR(at(t, 2), ramp, 1e-12) << t;
    }
    // Quarter of the ramp: sin^2(pi/8) of the way.
    EXPECT_NEAR(at(2.5, 2), 5.0 * (1.0 - std::cos(3.141592653589793 / 4.0)) / 2.0, 1e-12);
}

TEST_F(GeneralOutput, HarmonicsStairsStatusAndTime) {
    // Amplitude 2, frequency 0.25 and offset 1 give a period of 4 s: the peak of 3 comes at 1 s,
    // and the signal is back at 1 at 2 s.
    add({"general", "harmonic", "2", "0.25", "1"});
    add({"general", "harmonic2", "2", "0.25", "1", "3", "8"});
    // Two stairs of height 1 start from 10 and are 1 s apart. A stair comes only after its time
    // has passed: 10 at 0 s, 11 at 0.5 and 1.0 s, 12 at 1.5 s, and no third stair after that.
    add({"general", "stairs", "0", "10", "1", "1", "2"});
    add({"general", "status"});
    add({"general", "time"});
    add({"general", "deltat"});
    global_vars::global.deltat = 0.5;
    global_vars::global.time_stop = 2.5;
    // The stairs move on with each computed row, so the times up to 2.5 s must be visited in
    // rising order.
    EXPECT_EQ(at(0.0, 3), 10.0);
    EXPECT_NEAR(at(0.5, 1), 1.0 + 2.0 * std::sin(0.25 * 3.141592653589793), 1e-12);
    EXPECT_EQ(object.sensor(3).ov.value, 11.0);
    EXPECT_EQ(object.sensor(2).ov.value, 0.0);  // before its switch-on time
    EXPECT_NEAR(at(1.0, 1), 3.0, 1e-12);
    EXPECT_EQ(object.sensor(3).ov.value, 11.0);
    EXPECT_NEAR(at(1.5, 3), 12.0, 0.0);
    EXPECT_NEAR(at(2.0, 1), 1.0, 1e-12);
    EXPECT_EQ(object.sensor(3).ov.value, 12.0);
    EXPECT_EQ(object.sensor(4).ov.value, 1.0);
    EXPECT_EQ(object.sensor(5).ov.value, 2.0);
    EXPECT_EQ(object.sensor(5).ov.unit, "s");
    EXPECT_EQ(object.sensor(6).ov.value, 0.5);
    EXPECT_EQ(object.sensor(6).ov.unit, "s");
    // The status changes from 1 to -1 when the time reaches time_stop, which is 2.5 here.
    EXPECT_EQ(at(2.5, 4), -1.0);  // the stop time
    EXPECT_EQ(object.sensor(3).ov.value, 12.0);
    // The sine counts its time from the switch-on, so it begins at 0 and leaves the offset of 1.
    // With the absolute time of 3 s the result would be 1 - 2 = -1.
    EXPECT_EQ(at(3.0, 2), 1.0);   // switch-on time: the offset
    EXPECT_EQ(at(9.0, 2), 0.0);   // after switch-off
    // The flag overrides the time rule: at 0.5 s the status would otherwise be 1.
    EXPECT_EQ(at(0.5, 4, true), 0.0);  // the first step of a library call
    EXPECT_EQ(object.sensor(2).ov.name, "Harmonic");
    EXPECT_EQ(object.sensor(4).ov.desc, "Status flag");
}

// Rows spaced wider than the time between stairs: one stair per row only.
TEST_F(GeneralOutput, StairsFallBehindOnWideRows) {
    add({"general", "stairs", "0", "100", "2", "0.1", "50"});
    const double expected[] = {100.0, 102.0, 104.0, 106.0};  // the time rule would give 100, 120, 140, 160
    for (int row = 0; row < 4; ++row) EXPECT_EQ(at(1.0 * row), expected[row]) << row;
    // Row 0 climbs nothing and each later row climbs one stair, so the counter is 3 after four
    // rows and the value is 100 + 3 * 2 = 106.
    EXPECT_EQ(object.sensor(1).params(10), 3.0);
    EXPECT_EQ(object.sensor(1).ov.desc, "Stair value");
    EXPECT_EQ(object.sensor(1).ov.name, "Stairs");
}

TEST_F(GeneralOutput, RandomStaysInItsBounds) {
    add({"general", "random", "2", "4", "12345"});
    // The value lies outside the bounds 2 to 4, so the first row always counts as a change.
    double previous = -1.0;
    int changes = 0;
    for (int row = 0; row < 200; ++row) {
        const double v = at(0.1 * row);
        EXPECT_GE(v, 2.0);
        EXPECT_LE(v, 4.0);
        if (v != previous) ++changes;
        previous = v;
    }
    // A new number is expected at each row. The margin below 200 leaves room for a few equal
    // neighbours.
    EXPECT_GT(changes, 190);
}

TEST_F(GeneralOutput, TextsLabelsAndVariables) {
    // The words after # are added to the description. The second sensor is the same line without
    // them, for comparison.
    add({"general", "constant", "1.5", "#", "a", "b"});
    add({"general", "constant", "1.5"});
    add({"general", "variable", "2", "6.5", "speed", "m/s", "wind"});
    // No gen_calc_output_init follows, so this copy is still unlinked when the rows are computed.
    add({"general", "sensor_id", "nowhere"});
    // This first row also fills in names, units and descriptions, so the texts can be checked only
    // after it.
    at(0.0);
    EXPECT_EQ(object.sensor(1).ov.desc, "Constant value a b");
    EXPECT_EQ(object.sensor(2).ov.desc, "Constant value");
    EXPECT_EQ(object.sensor(2).ov.name, "Constant");
    EXPECT_EQ(object.sensor(2).ov.unit, "-");
    EXPECT_EQ(object.sensor(3).ov.value, 6.5);
    EXPECT_EQ(object.sensor(3).ov.name, "speed");
    EXPECT_EQ(object.sensor(3).ov.unit, "m/s");
    EXPECT_EQ(object.sensor(3).ov.desc, "wind");
    // The slot is read at every row; the texts stay as first filled.
    go::variable_sensors_value(2) = 8.0;
    go::variable_sensors_name(2) = "other";
    EXPECT_EQ(at(0.1, 3), 8.0);
    EXPECT_EQ(object.sensor(3).ov.name, "speed");
    // A copy never prepared reports 0 and gets no texts here.
    EXPECT_EQ(object.sensor(4).ov.value, 0.0);
    EXPECT_EQ(object.sensor(4).ov.desc, "");
}

}  // namespace
