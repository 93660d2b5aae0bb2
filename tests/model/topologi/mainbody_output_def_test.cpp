// The grammar of the "mbdy" sensor lines: records, parameters, options and
// refused lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_mainbody_output.h"
#include "tests/model/topologi/mainbody_sensor_support.h"
#include "model/windturb/user_wind_dll.h"
#include "tests/model/topologi/structure_test_support.h"

namespace {

using mbdy_sensor_test::words_of;

// Each test hands word lists to def, which parses them as if they stood in the master file and
// appends their channels to the one object. Channels are numbered from 1 and run on across calls,
// so a test with several lines finds the second line's first channel right after the last channel
// of the first. Nothing is initialised or calculated here; only what the parser stores, logs or
// stops on is checked.
class MbdyOutputDef : public ::testing::Test {
protected:
    void SetUp() override {
        // The name and the line number have no input file behind them. They are set so that an
        // error message has a position to quote, which the test of a refused line looks for as "17
        // Masterfile name: model.wmx".
        mf.name = "model.wmx";
        mf.line_nr = 17;
    }
    void def(const std::vector<std::string>& w) { topologi_mainbody_output::mbdy_output_def(words_of(w), &mf, object); }
    masterfile_type mf;
    output_type object;
    structure_test::scratch_dir dir;
};

// One line makes three channels, but only the first carries the words and parameters. The other
// two stay blank, so code that walks the list can tell where a sensor begins by its first word.
TEST_F(MbdyOutputDef, ForcevecLayout) {
    def({"mbdy", "forcevec", "tower", "3", "2", "global"});
    ASSERT_EQ(object.nsensor, 3);
    const sensor_type& d = object.sensor(1);
    EXPECT_EQ(d.words(1), "mbdy");
    EXPECT_EQ(d.words(2), "forcevec");
    EXPECT_EQ(d.words(3), "tower");
    EXPECT_EQ(d.words(4), "global");
    EXPECT_EQ(d.params(1), 3.0);
    EXPECT_EQ(d.params(2), 2.0);
    // The line gives two numbers, element 3 and node 2, so the third parameter keeps its zero.
    EXPECT_EQ(d.params(3), 0.0);
    for (int i = 2; i <= 3; ++i) {
        EXPECT_EQ(object.sensor(i).words(1), "");
        EXPECT_EQ(object.sensor(i).words(2), "");
        EXPECT_EQ(object.sensor(i).params(1), 0.0);
    }
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(object.sensor(i).label, "");
        EXPECT_EQ(object.sensor(i).id, "");
        EXPECT_FALSE(object.sensor(i).excluded);
        EXPECT_EQ(object.sensor(i).ov.desc, "");
        EXPECT_EQ(object.sensor(i).calc, nullptr);
    }
}

TEST_F(MbdyOutputDef, OnlyMarksTheOtherChannels) {
    // The number after "only" counts within the sensor, from 1. All three channels are still made,
    // and 1 and 3 are marked excluded rather than dropped, so the numbering of later sensors does
    // not shift.
    def({"mbdy", "forcevec", "tower", "3", "2", "global", "only", "2"});
    ASSERT_EQ(object.nsensor, 3);
    EXPECT_TRUE(object.sensor(1).excluded);
    EXPECT_FALSE(object.sensor(2).excluded);
    EXPECT_TRUE(object.sensor(3).excluded);
}

TEST_F(MbdyOutputDef, OnlyBeyondTheChannelsRefusesTheLine) {
    structure_test::captured_log log(dir);
    // A force vector has channels 1 to 3, so 4 is the first number out of range. The whole line is
    // then refused and adds no channel, instead of being kept with every channel excluded.
    def({"mbdy", "forcevec", "tower", "3", "2", "global", "only", "4"});
    EXPECT_EQ(object.nsensor, 0);
    EXPECT_TRUE(log.has("*** ERROR *** Error reading \"only\" parameter in command line: mbdy forcevec"));
    EXPECT_TRUE(log.has("*** ERROR ***  in command line"));
    EXPECT_TRUE(log.has("17  Masterfile name: model.wmx")) << log.text();
    EXPECT_EQ(log.count("Output sensor neglected"), 1);
}

// Two good lines give channels 1 to 6. Three bad ones follow, each refused for another reason: an
// "only" out of range, an unknown kind and an unknown state name. After each the count must still
// be 6, so a refusal leaves no half-made channels behind.
TEST_F(MbdyOutputDef, RefusedLineLeavesTheListAsItWas) {
    def({"mbdy", "forcevec", "tower", "3", "2", "global"});
    def({"mbdy", "momentvec", "tower", "1", "1", "local"});
    structure_test::captured_log log(dir);
    def({"mbdy", "forcevec", "tower", "3", "2", "global", "only", "4"});
    EXPECT_EQ(object.nsensor, 6);
    def({"mbdy", "forcevecs", "tower", "3", "2", "global"});
    EXPECT_EQ(object.nsensor, 6);
    def({"mbdy", "state_rot", "eulerq", "tower", "3", "0.5", "global"});
    EXPECT_EQ(object.nsensor, 6);
    // Channel 4 is the first of the second good line. Its word shows that the refused lines did
    // not overwrite what was already stored.
    EXPECT_EQ(object.sensor(4).words(2), "momentvec");
    EXPECT_EQ(log.count("Output sensor neglected"), 3);
    EXPECT_EQ(log.count("*** ERROR *** In mbdy output - state_rot state name not understood"), 1);
    EXPECT_EQ(log.count("*** ERROR ***  in command line"), 3);
}

// The channel count follows from the kind and, for state_rot, from the sub-kind: axisangle and
// eulerp take four, the other rotations three. The kinds that take six are forcemomentvec_interp
// and statevec_new.
TEST_F(MbdyOutputDef, ChannelsOfEachKind) {
    struct row {
        std::vector<std::string> w;
        int k;
    };
    const std::vector<row> rows = {
        {{"mbdy", "forcevec", "tower", "3", "2", "global"}, 3},
        {{"mbdy", "momentvec", "tower", "3", "2", "global"}, 3},
        {{"mbdy", "forcemomentvec_interp", "tower", "c2def", "global", "10.5", "1"}, 6},
        {{"mbdy", "state", "pos", "tower", "5", "0.5", "global"}, 3},
        {{"mbdy", "state_at", "pos", "tower", "5", "0.5", "global", "0.1", "0.2"}, 3},
        {{"mbdy", "state_at2", "pos", "tower", "5", "0.5", "global", "0.1", "0.2"}, 3},
        {{"mbdy", "state_rot", "axisangle", "tower", "5", "0.5", "global"}, 4},
        {{"mbdy", "state_rot", "eulerp", "tower", "5", "0.5", "global"}, 4},
        {{"mbdy", "state_rot", "eulerang_xyz", "tower", "5", "0.5", "global"}, 3},
        {{"mbdy", "state_rot", "eulerang_yxz", "tower", "5", "0.5", "global"}, 3},
        {{"mbdy", "state_rot", "proj_ang", "tower", "5", "0.5", "global"}, 3},
        {{"mbdy", "state_rot", "omega", "tower", "5", "0.5", "global"}, 3},
        {{"mbdy", "state_rot", "omegadot", "tower", "5", "0.5", "global"}, 3},
        {{"mbdy", "statevec_new", "blade1", "c2def", "global", "absolute", "3.0", "-1", "0", "0"}, 6},
        {{"mbdy", "wind", "blade1", "5", "0.5", "global", "0.0", "0.1"}, 3},
    };
    for (const row& r : rows) {
        // A fresh object for each row makes nsensor the count of that row alone.
        output_type o;
        topologi_mainbody_output::mbdy_output_def(words_of(r.w), &mf, o);
        EXPECT_EQ(o.nsensor, r.k) << r.w[1] << " " << r.w[2];
    }
}

TEST_F(MbdyOutputDef, WordsOfTheStateAndWindKinds) {
    def({"mbdy", "state_at", "vel", "tower", "2.9", "0.25", "blade1", "0.1", "-0.2"});
    const sensor_type& s = object.sensor(1);
    EXPECT_EQ(s.words(3), "vel");
    EXPECT_EQ(s.words(4), "tower");
    EXPECT_EQ(s.words(5), "blade1");
    // The element number is stored as written, fraction included. The parser does not cut 2.9 to
    // 2.
    EXPECT_EQ(s.params(1), 2.9);
    EXPECT_EQ(s.params(2), 0.25);
    EXPECT_EQ(s.params(3), 0.1);
    EXPECT_EQ(s.params(4), -0.2);

    def({"mbdy", "wind", "blade1", "5", "0.5", "global", "0.0", "0.1", "#", "hub", "height"});
    ASSERT_EQ(object.nsensor, 6);
    const sensor_type& w = object.sensor(4);
    EXPECT_EQ(w.words(3), "blade1");
    EXPECT_EQ(w.words(4), "global");
    EXPECT_EQ(w.params(1), 5.0);
    EXPECT_EQ(w.params(2), 0.5);
    EXPECT_EQ(w.params(3), 0.0);
    EXPECT_EQ(w.params(4), 0.1);
    // The text after "#" goes to every channel of the sensor, with a blank in front of it. Lines
    // without such a text have an empty label, as the forcevec layout test shows.
    for (int i = 4; i <= 6; ++i) EXPECT_EQ(object.sensor(i).label, " hub height");

    def({"mbdy", "statevec_new", "blade1", "c2def", "global", "absolute", "3.0", "-1", "0", "0.5", "@", "tip"});
    const sensor_type& v = object.sensor(7);
    EXPECT_EQ(v.words(6), "absolute");
    EXPECT_EQ(v.params(2), -1.0);
    EXPECT_EQ(v.params(4), 0.5);
    for (int i = 7; i <= 12; ++i) EXPECT_EQ(object.sensor(i).id, "tip");  // kept trimmed
}

TEST_F(MbdyOutputDef, LongNamesAreCutAndShortLinesAccepted) {
    const std::string name(60, 'n');
    def({"mbdy", "forcevec", name, "3", "2"});
    ASSERT_EQ(object.nsensor, 3);
    // Names are stored with at most 50 characters, so two names that differ only after the
    // fiftieth would be stored alike.
    EXPECT_EQ(object.sensor(1).words(3), std::string(50, 'n'));
    // The line ends before its frame word. It is accepted all the same, and the frame is stored as
    // an empty word.
    EXPECT_EQ(object.sensor(1).words(4), "");
    // "only" 4 is the fourth channel of an axis-angle sensor.
    def({"mbdy", "state_rot", "axisangle", "tower", "5", "0.5", "global", "only", "4"});
    // Three channels of the force sensor plus four of the axis-angle one. Its fourth channel is
    // therefore number 7, the one left unmarked, and its first is number 4.
    ASSERT_EQ(object.nsensor, 7);
    EXPECT_TRUE(object.sensor(4).excluded);
    EXPECT_FALSE(object.sensor(7).excluded);
}

// With its numbers complete, the unknown name eulerq only gets the line refused. Here the second
// number is missing and the run stops, which shows that the numbers are read first. A word in
// place of a number stops it in the same way.
TEST_F(MbdyOutputDef, MissingNumberStopsBeforeTheSubKindIsChecked) {
    auto short_line = [&] { def({"mbdy", "state_rot", "eulerq", "tower", "3"}); };
    EXPECT_STRUCTURE_STOP(short_line(), "Error reading parameters in command line: mbdy state_rot");
    auto not_a_number = [&] { def({"mbdy", "forcevec", "tower", "three", "2", "global"}); };
    EXPECT_STRUCTURE_STOP(not_a_number(), "Error reading parameters in command line: mbdy forcevec");
}

}  // namespace

namespace {

// A user wind library's output sub-block takes main-body lines into the
// library's own output object, without calculation chain or text keys.
TEST(MbdyOutputUserWind, LinesGoToTheLibraryOutput) {
    structure_test::scratch_dir dir;
    structure_test::captured_log log(dir);
    // The libraries are held in a global, so its content is moved aside and put back at the end.
    // In between, the first entry is the one read from the snippet.
    auto saved = std::move(user_wind_dll::user_wind_dlls);
    structure_test::read_snippet(dir,
                                 "begin user_wind ;\n dll windlib ;\n begin output ;\n"
                                 "  mbdy forcevec tower 3 2 global $name(ignored) ;\n"
                                 "  mbdy state_rot eulerq tower 3 0.5 global ;\n end output ;\nend user_wind ;\n",
                                 [](masterfile_type*& mf) { user_wind_dll::user_wind_dll_input(mf); });
    ASSERT_TRUE(user_wind_dll::user_wind_dlls);
    const output_type& out = *user_wind_dll::user_wind_dlls->output;
    // Only the forcevec line adds channels. The eulerq line is refused with one log message, and
    // reading goes on to the end of the block.
    ASSERT_EQ(out.nsensor, 3);
    EXPECT_EQ(out.sensor(1).words(2), "forcevec");
    // The $name key on the line is accepted but not stored, so the name stays empty.
    EXPECT_EQ(out.sensor(1).ov.name, "");
    EXPECT_EQ(out.sensor(1).calc, nullptr);
    EXPECT_EQ(log.count("Output sensor neglected"), 1);
    user_wind_dll::user_wind_dlls = std::move(saved);
}

}  // namespace
