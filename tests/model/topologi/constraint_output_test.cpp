// Bearing output sensors and actions through the "constraint" commands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/modules/handle.h"
#include "model/modules/pitchsensor.h"
#include "model/topologi/topologi_constraint.h"
#include "model/topologi/topologi_constraint_bearing1.h"
#include "model/topologi/topologi_constraint_bearing2.h"
#include "model/topologi/topologi_constraint_bearing3.h"
#include "model/topologi/topologi_constraint_bearing4.h"
#include "structure_test_support.h"

namespace {

using structure_test::at_line;

// Words count from 1: the increment comes before the store, so the first string lands in word 1
// and nwords ends at the index of the last one.
command_words_type words_of(const std::vector<std::string>& w) {
    command_words_type words;
    for (const std::string& s : w) words.word_vec(++words.nwords) = s;
    return words;
}

// A bearing angle sensor "shaft" and an output object that writes nowhere.
class BearingOutput : public ::testing::Test {
protected:
    // The sensor is added after the reset because shaft() finds it by position, as number 1. The
    // constraint state outlives a test, so it is cleared here and again in TearDown.
    void SetUp() override {
        global_vars::global_vars_init();
        structure_test::reset_constraints();
        pitchsensor_type* ps = nullptr;
        pitchsensor::pitchsensor_add(ps);
        ps->name = "shaft";
        object.data_format = "none";
        mf.name = "model.wmx";
        // Refusals and stops quote this line number, which the tests look for through at_line(7).
        mf.line_nr = 7;
    }
    void TearDown() override { structure_test::reset_constraints(); }
    pitchsensor_type& shaft() { return pitchsensor::pitchsensors(1); }
    // An accepted definition appends two sensors to the object, the angle first and the speed
    // after it. Indices in the tests follow from that: definition n owns sensors 2n-1 and 2n while
    // nothing else is added.
    void define(const std::vector<std::string>& w) { topologi_constraint::constraint_output_def(words_of(w), &mf, object); }
    sensor_type& sensor(int i) { return object.sensor(i); }

    structure_test::scratch_dir dir;
    masterfile_type mf;
    output_type object;
};

TEST_F(BearingOutput, DefinitionStoresWordsVariantOffsetAndOptions) {
    define({"constraint", "bearing1", "shaft", "2.6"});
    // Word 4 is the variant and word 5 the offset in degrees. "only 1" keeps the first of the
    // pair, and the words after "#" become the label.
    define({"constraint", "bearing3_offset", "shaft", "1", "180", "only", "1", "#", "main", "shaft"});
    define({"constraint", "bearing2", std::string(60, 'p'), "1"});
    // Three definitions of two sensors each. The one excluded by "only" still takes its place, so
    // the pairs stay whole.
    ASSERT_EQ(object.nsensor, 6);
    for (int i : {1, 2}) {
        EXPECT_EQ(sensor(i).words(1), "constraint");
        EXPECT_EQ(sensor(i).words(2), "bearing1");
        EXPECT_EQ(sensor(i).words(3), "shaft");
        EXPECT_EQ(sensor(i).label, "");
    }
    EXPECT_EQ(sensor(1).params(1), 2.6);  // rounded only when evaluated
    EXPECT_EQ(sensor(1).params(2), 0.0);
    // The variant is kept on the angle sensor alone; the speed sensor's own parameter stays 0.
    EXPECT_EQ(sensor(2).params(1), 0.0);
    EXPECT_EQ(sensor(3).words(2), "bearing3_offset");
    EXPECT_EQ(sensor(3).params(2), 3.141592653589793);  // 180 degrees
    EXPECT_FALSE(sensor(3).excluded);
    EXPECT_TRUE(sensor(4).excluded);
    // The label begins with a blank, so it can be appended directly to a default description.
    EXPECT_EQ(sensor(3).label, " main shaft");
    EXPECT_EQ(sensor(4).label, " main shaft");
    EXPECT_EQ(sensor(5).words(3), std::string(50, 'p'));  // cut at 50 characters
}

TEST_F(BearingOutput, RefusedDefinitionsLeaveTheObjectAsItWas) {
    define({"constraint", "bearing1", "shaft", "1"});
    structure_test::captured_log log(dir);
    // A pair has members 1 and 2, so "only 3" is refused.
    define({"constraint", "bearing1", "shaft", "1", "only", "3"});
    define({"constraint", "bearing4", "shaft", "7"});   // no such variant
    define({"constraint", "bearing2", "shaft", "0.4"});  // rounds to 0
    // Still the one accepted pair: a refusal leaves neither sensor of its pair behind.
    EXPECT_EQ(object.nsensor, 2);
    EXPECT_EQ(log.count(" *** ERROR ***  in command line " + at_line(7)), 3);
    EXPECT_EQ(log.count(" Output sensor neglected"), 3);
    // The next definition takes the places that were refused.
    define({"constraint", "bearing2", "shaft", "1"});
    EXPECT_EQ(object.nsensor, 4);
    EXPECT_EQ(sensor(3).words(2), "bearing2");

    // Out-of-range values above are logged and skipped, but these end the run: an unknown second
    // word, no second word at all, or an offset command without its offset.
    EXPECT_STRUCTURE_STOP(define({"constraint", "bearing2_off", "shaft", "1"}),
                          " *** ERROR ***  in command line " + at_line(7));
    EXPECT_STRUCTURE_STOP(define({"constraint"}), " *** ERROR ***  in command line ");
    EXPECT_STRUCTURE_STOP(define({"constraint", "bearing6", "shaft", "1"}), " *** ERROR ***  in command line ");
    EXPECT_STRUCTURE_STOP(define({"constraint", "bearing1_offset", "shaft", "1"}),
                          "Error reading parameters in command line: constraint bearing1_offset");
}

TEST_F(BearingOutput, ValuesInTheUnitAndRangeOfEachVariant) {
    const double pi = 3.141592653589793, deg = pi / 180.0;
    // The upper end of a range folds to its lower end: pi gives -pi in variant 1, and 2 pi gives 0
    // in variant 2. A tiny negative angle becomes 0 instead of landing just below a full turn. The
    // offset is added before folding: 175 + 10 = 185 degrees, which variant 4 shows as 185 - 360 =
    // -175.
    const struct {
        double variant, offset, angle, value;
        const char* unit;
    } cases[] = {
        {1, 0, pi, -pi, "rad"},
        {4, 0, pi, -180.0, "deg"},
        {2, 0, 2 * pi, 0.0, "deg"},
        {2, 0, -5e-8 * deg, 0.0, "deg"},
        {3, 0, -5e-8 * deg, 0.0, "deg"},
        {1, 0, -5e-8, 0.0, "rad"},
        {4, 10 * 0.017453292519943295, 175 * deg, -175.0, "deg"},
        {2.5, 0, 0.5 * pi, 90.0, "deg"},  // variant 3
        {1.49, 0, 0.5, 0.5, "rad"},        // variant 1
        {5, 0, -0.5 * pi, -90.0, "deg"},
    };
    for (const auto& c : cases) {
        // Each case needs a new object: the pair must be sensors 1 and 2 again, and a unit filled
        // in by the previous case would be kept.
        object = output_type{};
        object.data_format = "none";
        define({"constraint", "bearing1", "shaft", "1"});
        // Written past the definition, so that fractional variants and offsets in radians reach
        // the evaluation unchanged.
        sensor(1).params(1) = c.variant;
        sensor(1).params(2) = c.offset;
        shaft().angle = c.angle;
        int index = 1;
        topologi_constraint_bearing1::bearing1_output_calc(index, "1", object);
        // The index is passed by reference and moves past both sensors of the pair, from 1 to 3.
        EXPECT_EQ(index, 3);
        // The tolerance is far below 5e-8, so a small angle that was not set to 0 would fail here.
        EXPECT_NEAR(sensor(1).ov.value, c.value, 1e-12) << c.variant << " " << c.angle;
        EXPECT_EQ(sensor(1).ov.unit, c.unit) << c.variant;
    }
    // At 1 rad/s, variant 2 gives 60 / (2 pi) = 9.549 rpm and variant 5 gives 180 / pi = 57.296
    // deg/s. Variants 3 and 4 keep rad/s although their angles are in degrees.
    const struct {
        double variant, speed;
        const char* unit;
    } speeds[] = {{1, 1.0, "rad/s"}, {2, 9.549296585513721, "rpm"}, {3, 1.0, "rad/s"}, {4, 1.0, "rad/s"},
                  {5, 57.29577951308232, "deg/s"}};
    for (const auto& c : speeds) {
        object = output_type{};
        object.data_format = "none";
        define({"constraint", "bearing2_offset", "shaft", "1", "45"});  // the offset never reaches the speed
        // Set on the angle sensor, yet it decides the value and unit of the speed in sensor 2.
        sensor(1).params(1) = c.variant;
        shaft().speed = 1.0;
        int index = 1;
        topologi_constraint_bearing2::bearing2_output_calc(index, "", object);
        EXPECT_EQ(sensor(2).ov.value, c.speed) << c.variant;
        EXPECT_EQ(sensor(2).ov.unit, c.unit) << c.variant;
    }
}

TEST_F(BearingOutput, DefaultTextsOnlyWhereBlank) {
    define({"constraint", "bearing4", "shaft", "1", "#", "main", "shaft"});
    // Set before the first evaluation, so the default name must not replace it, while the blank
    // description beside it is still filled.
    sensor(2).ov.name = "rotor speed";
    int index = 1;
    topologi_constraint_bearing4::bearing4_output_calc(index, "1", object);
    EXPECT_EQ(sensor(1).ov.desc, "shaft angle main shaft");
    EXPECT_EQ(sensor(2).ov.desc, "shaft angle speed main shaft");
    EXPECT_EQ(sensor(1).ov.name, "bea4 angle");
    EXPECT_EQ(sensor(2).ov.name, "rotor speed");
    // The first evaluation has already filled the unit; a text changed between two steps must
    // survive the next one.
    object.sensor(1).ov.unit = "my";
    index = 1;
    topologi_constraint_bearing4::bearing4_output_calc(index, "", object);
    EXPECT_EQ(sensor(1).ov.unit, "my");
}

TEST_F(BearingOutput, BearingNotFound) {
    // The definition accepts a name that no bearing has; the look-up happens at evaluation.
    define({"constraint", "bearing3", "rotor", "2"});
    structure_test::captured_log log(dir);
    for (int step = 0; step < 2; ++step) {
        // A stale value, put back before each step, shows that a missing bearing writes 0 and does
        // not merely leave the sensor alone.
        sensor(1).ov.value = 5.0;
        int index = 1;
        topologi_constraint_bearing3::bearing3_output_calc(index, "", object);
        // The index advances even on failure, so a caller walking the sensors goes on to the next
        // pair.
        EXPECT_EQ(index, 3);
    }
    for (int i : {1, 2}) {
        EXPECT_EQ(sensor(i).ov.value, 0.0);
        EXPECT_EQ(sensor(i).ov.desc, "Bearing not found");
        EXPECT_EQ(sensor(i).ov.name, "empty");
        EXPECT_EQ(sensor(i).ov.unit, "empty");
    }
    // One line per pair and step, not one per sensor: two steps give 2.
    EXPECT_EQ(log.count("*** ERROR *** Bearing sensor rotor not found"), 2);  // at every output step
}

// The dispatcher takes each constraint pair once, past sensors of other
// owners and past a pair without a known variant.
TEST_F(BearingOutput, EvaluationVisitsEachPairOnce) {
    topologi_constraint::constraint_output_calc("", object);  // no sensors
    // The layout becomes: 1 another owner, 2-3 bearing1, 4-5 the pair with the unknown variant,
    // 6-7 bearing3_offset, 8 a sensor without words.
    genout_tools::inc_output_sensor(object, 1);
    sensor(1).words(1) = "general";
    define({"constraint", "bearing1", "shaft", "4"});
    define({"constraint", "bearing2", "shaft", "1"});
    sensor(4).params(1) = 9.0;  // a pair no definition would have made
    define({"constraint", "bearing3_offset", "shaft", "2", "90"});
    genout_tools::inc_output_sensor(object, 1);
    shaft().angle = 3.141592653589793 / 2.0;
    topologi_constraint::constraint_output_calc("", object);
    EXPECT_EQ(sensor(1).ov.name, "");
    EXPECT_EQ(sensor(2).ov.value, 90.0);
    EXPECT_EQ(sensor(3).ov.name, "bea1 angle_speed");
    EXPECT_EQ(sensor(4).ov.name, "");  // left as it was
    // Variant 2 with its offset: 90 + 90 = 180 degrees. Reaching it also shows that the walk went
    // on past the unknown variant.
    EXPECT_EQ(sensor(6).ov.value, 180.0);
    EXPECT_EQ(sensor(7).ov.name, "bea3 angle_speed");
    EXPECT_EQ(sensor(8).ov.name, "");
}

TEST_F(BearingOutput, ActionDefinitionsAndApplications) {
    action_list_type actions;
    auto def = [&](const std::vector<std::string>& w) {
        topologi_constraint::constraint_action_def(words_of(w), &mf, actions);
    };
    structure_test::captured_log log(dir);
    // bearing2 takes an angle and bearing3 a speed, the latter under the word "omegas". The near
    // misses "angles" and "omega" are logged and take no place, so the accepted actions are
    // numbers 1 and 2.
    def({"constraint", "bearing2", "angle_deg", "pitch1"});
    def({"constraint", "bearing2", "angles", "pitch1"});
    def({"constraint", "bearing3", "omega", "gen"});
    def({"constraint", "bearing3", "omegas", "gen"});
    ASSERT_EQ(actions.count, 2);
    EXPECT_EQ(log.count(" Action sensor neglected"), 2);
    EXPECT_EQ(actions.sensor(2).words(3), "omegas");
    EXPECT_EQ(actions.sensor(2).words(4), "gen");

    // Handles: pitch1 on a variable; gen only on an array.
    double pitch = 0.0;
    farray<double, 1> gen;
    gen.allocate(3);
    gen.fill(7.0);
    handle::handle_export_var(pitch, "pitch1", "NON-DIM");
    handle::handle_export_arr(gen, "gen", "NON-DIM");
    // Word 4 names the handle to write. "angle_deg" converts on the way: 90 degrees is stored as
    // pi / 2.
    topologi_constraint::constraint_action_calc(1, actions, 90.0);
    topologi_constraint::constraint_action_calc(2, actions, 3.0);
    EXPECT_EQ(pitch, 1.5707963267948966);
    // The name exists, but as an array handle; the action leaves the array's contents untouched.
    EXPECT_EQ(gen(1), 7.0);
    actions.sensor(1).words(4) = "pitch2";  // no such handle: nothing happens
    topologi_constraint::constraint_action_calc(1, actions, 45.0);
    EXPECT_EQ(pitch, 1.5707963267948966);

    // bearing1 has no actions, so the command itself ends the run, unlike a wrong quantity word
    // for bearing2 or bearing3.
    EXPECT_STRUCTURE_STOP(def({"constraint", "bearing1", "angle", "shaft"}),
                          " *** ERROR ***  in command line " + at_line(7));
}

}  // namespace
