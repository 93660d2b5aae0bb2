// The aerodynamic sensor lines of the output block ("aero" and "aero_mr")
// and the values of the "aero_mr" channels from a small rotor built by hand
// (aero_output_fixture.h): the sensor lines here, the rotor and section
// channels in aero_output_values_test.cpp, the induction grid, slopes, flaps
// and actuator disc in aero_output_grid_test.cpp.
#include <gtest/gtest.h>

#include "tests/model/aeroload/aero_output_fixture.h"

namespace {

using namespace aero_output_test;

// ---- Sensor lines ---------------------------------------------------------------------

TEST_F(AeroOutput, MultiRotorLinesStoreWordsAndNumbers) {
    // The first three words of an "aero_mr" line are kept as text and the numbers start at the
    // fourth, so "2.7" becomes params(1). It is stored as read, without rounding to a blade
    // number.
    output_type o;
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "alfa", "rotor1", "2.7", "35.0", "#", "my", "label", "@",
                                                 "id1"}),
                                       &mf, o);
    ASSERT_EQ(o.nsensor, 1);
    const sensor_type& s = o.sensor(1);
    EXPECT_EQ(s.words(1), "aero_mr");
    EXPECT_EQ(s.words(2), "alfa");
    EXPECT_EQ(s.words(3), "rotor1");
    EXPECT_EQ(s.params(1), 2.7);
    EXPECT_EQ(s.params(2), 35.0);
    // Numbers that the line does not give stay zero.
    EXPECT_EQ(s.params(3), 0.0);
    // The words between "#" and "@" form the label, each with a blank in front, and the word after
    // "@" goes to the id.
    EXPECT_EQ(s.label.find(" my label"), 0u);
    EXPECT_NE(s.id.find("id1"), std::string::npos);

    // time alone is complete; its rotor word is blank.
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "time"}), &mf, o);
    EXPECT_EQ(o.nsensor, 2);
    EXPECT_EQ(o.sensor(2).words(3), "");
}

// The source is the eighth word and lands in params(5), with 1 as the default. The third case has
// nine words in all but only seven before "#", so counting the label would take "#" for the
// source. An explicit 0 must stay 0 and not fall back to the default.
TEST_F(AeroOutput, WindspeedOptionalSourceCountsWordsBeforeTheLabel) {
    struct {
        std::vector<std::string> w;
        double p5;
    } cases[] = {
        {{"aero_mr", "windspeed", "r", "3", "1", "2", "30"}, 1.0},
        {{"aero_mr", "windspeed", "r", "3", "1", "2", "30", "0"}, 0.0},
        {{"aero_mr", "windspeed", "r", "3", "1", "2", "30", "#", "lab"}, 1.0},
        {{"aero_mr", "windspeed", "r", "3", "1", "2", "30", "2", "#", "lab"}, 2.0},
    };
    for (const auto& c : cases) {
        output_type o;
        aeroload_output_mr::aero_output_mr(words_of(c.w), &mf, o);
        ASSERT_EQ(o.nsensor, 1);
        EXPECT_EQ(o.sensor(1).params(4), 30.0);
        EXPECT_EQ(o.sensor(1).params(5), c.p5) << c.w.size();
    }
}

// Three lines are refused: an unknown keyword in each block and an "aero" line with no keyword.
// Each one logs its error, the masterfile name and the neglect, adds no channel and leaves the
// error flag down, so reading can go on.
TEST_F(AeroOutput, UnknownKeywordIsRefusedWithTwoLines) {
    captured_log log(dir);
    output_type o;
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "time"}), &mf, o);
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "alpha", "r", "1", "2"}), &mf, o);
    aeroload_output::aero_output(words_of({"aero", "secfrc", "1", "2", "3"}), &mf, o);
    aeroload_output::aero_output(words_of({"aero"}), &mf, o);
    EXPECT_EQ(o.nsensor, 1);
    EXPECT_EQ(o.sensor(1).words(2), "time");
    EXPECT_EQ(log.count(" *** ERROR *** Error in command line"), 3);
    EXPECT_EQ(log.count(" Masterfile name: model.wmx"), 3);
    EXPECT_EQ(log.count(" Output sensor neglected"), 3);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(AeroOutput, MissingParameterEndsTheRun) {
    output_type o;
    // EXPECT_EXIT runs the statement in a child process, so the exit does not end the test program
    // and o stays unchanged here. The empty pattern accepts whatever is printed.
    EXPECT_EXIT(aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "azimuth", "rotor1"}), &mf, o),
                ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(aeroload_output::aero_output(words_of({"aero", "vrel", "1"}), &mf, o), ::testing::ExitedWithCode(1),
                "");
}

TEST_F(AeroOutput, SingleRotorLinesAndTheirBlocks) {
    // Counts are cut to whole numbers. For grid_all_wsp with form 1 the cut comes before the
    // factor three, so 2.5 gives 2 * 3 = 6 channels; with other forms it comes after the factor
    // two, so 2.5 * 2 gives 5. The form is cut too: 1.9 acts as 1 and 2.7 as 2.
    struct {
        std::vector<std::string> w;
        int channels;
    } cases[] = {
        {{"aero", "vrel", "1", "35.5"}, 1},
        {{"aero", "time", "7"}, 1},
        {{"aero", "grid_radius_nd", "4"}, 4},
        {{"aero", "grid_radius_nd", "4.9"}, 4},
        {{"aero", "grid_all_wsp", "5", "1"}, 15},
        {{"aero", "grid_all_wsp", "5", "2"}, 10},
        {{"aero", "grid_all_wsp", "2.5", "1"}, 6},
        {{"aero", "grid_all_wsp", "2.5", "2"}, 5},
        // Any form but 1 gives the two polar components of each cell.
        {{"aero", "grid_all_wsp", "5", "3"}, 10},
        {{"aero", "grid_all_wsp", "2", "0"}, 4},
        {{"aero", "grid_all_wsp", "2.5", "2.7"}, 5},
        {{"aero", "grid_all_wsp", "2", "1.9"}, 6},
        {{"aero", "spinner_lidar", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, 3},
        {{"aero", "nacelle_lidar", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 5},
        {{"aero", "hub_lidar", "1", "2", "3", "4", "5", "6", "7", "8", "#", "beam", "@", "b1"}, 8},
        {{"aero", "windspeed_boom", "1", "30", "2", "0"}, 3},
        {{"aero", "effective_wind_speed", "3", "63", "7", "0.2", "50", "120", "10", "3", "1", "0.3"}, 1},
    };
    for (const auto& c : cases) {
        output_type o;
        // With one channel already present the new block starts at 2, which shows that lines
        // append and leave earlier channels alone.
        aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "time"}), &mf, o);  // an earlier channel
        aeroload_output::aero_output(words_of(c.w), &mf, o);
        const std::string& kw = c.w[1];
        ASSERT_EQ(o.nsensor, 1 + c.channels) << kw;
        EXPECT_EQ(o.sensor(1).words(1), "aero_mr");
        EXPECT_EQ(o.sensor(2).words(1), "aero") << kw;
        EXPECT_EQ(o.sensor(2).words(2), kw);
        // A single-rotor line has no rotor name, so its third word is already the first number and
        // words(3) stays blank.
        EXPECT_EQ(o.sensor(2).words(3), "");
        // Only the first channel of a block carries the "aero" word and the parameters. The others
        // repeat its label and id, and hub_lidar and nacelle_lidar also repeat the keyword.
        for (int j = 3; j <= o.nsensor; ++j) {
            EXPECT_EQ(o.sensor(j).words(1), "") << kw;
            EXPECT_EQ(o.sensor(j).params(1), 0.0) << kw;
            EXPECT_EQ(o.sensor(j).label, o.sensor(2).label) << kw;
            EXPECT_EQ(o.sensor(j).id, o.sensor(2).id) << kw;
            const bool keyword_in_all = kw == "hub_lidar" || kw == "nacelle_lidar";
            EXPECT_EQ(o.sensor(j).words(2), keyword_in_all ? kw : "") << kw;
        }
    }
    output_type o;
    aeroload_output::aero_output(words_of({"aero", "vrel", "1", "35.5", "#", "two", "words"}), &mf, o);
    EXPECT_EQ(o.sensor(1).params(1), 1.0);
    EXPECT_EQ(o.sensor(1).params(2), 35.5);
    EXPECT_EQ(trim(o.sensor(1).label), " two words");
    aeroload_output::aero_output(words_of({"aero", "hub_lidar", "1", "2", "3", "4", "5", "6", "7", "8", "#", "beam",
                                           "@", "b1"}),
                                 &mf, o);
    // The vrel line took channel 1, so the eight hub_lidar channels are 2 to 9 and this is the
    // last of them.
    EXPECT_EQ(o.sensor(9).label.find(" beam"), 0u);
    EXPECT_EQ(o.sensor(9).label, o.sensor(2).label);
    EXPECT_NE(o.sensor(9).id.find("b1"), std::string::npos);
}

// The frame code is the fourth number and defaults to 1; as with the source of windspeed, words
// from "#" on do not count. In the windspeed row the fourth number is the 30 itself and the
// default goes to params(5), so that row does not use its p4.
TEST_F(AeroOutput, SecforceOptionalFrameCode) {
    struct {
        std::vector<std::string> w;
        double p4;
    } cases[] = {
        {{"aero", "secforce", "1", "2", "30"}, 1.0},
        {{"aero", "secforce", "1", "2", "30", "4"}, 4.0},
        {{"aero", "secforce", "1", "2", "30", "#", "lab"}, 1.0},
        {{"aero", "windspeed", "3", "1", "2", "30"}, 0.0},
    };
    for (const auto& c : cases) {
        output_type o;
        aeroload_output::aero_output(words_of(c.w), &mf, o);
        ASSERT_EQ(o.nsensor, 1);
        EXPECT_EQ(o.sensor(1).params(4), c.w[1] == "windspeed" ? 30.0 : c.p4);
        if (c.w[1] == "windspeed") {
            EXPECT_EQ(o.sensor(1).params(5), 1.0);
        }
    }
}

// A grid line whose channel count comes to zero or less is refused like an unknown keyword. The
// last case gives 0.4 * 2 = 0.8, which is cut to 0.
TEST_F(AeroOutput, GridLinesWithoutChannelsAreRefused) {
    // The log is opened outside the loop so that the count at the end covers all three lines.
    captured_log log(dir);
    for (const std::vector<std::string>& w : std::vector<std::vector<std::string>>{
             {"aero", "grid_all_ct", "0"},
             {"aero", "grid_radius_nd", "-3"},
             {"aero", "grid_all_wsp", "0.4", "2"}}) {
        output_type o;
        aeroload_output::aero_output(words_of({"aero", "time"}), &mf, o);
        aeroload_output::aero_output(words_of(w), &mf, o);
        EXPECT_EQ(o.nsensor, 1) << w[1];
        EXPECT_EQ(o.sensor(1).words(2), "time");
    }
    EXPECT_EQ(log.count(" Output sensor neglected"), 3);
}

// ---- Evaluation ------------------------------------------------------------------------

TEST_F(AeroOutput, OnlyMultiRotorChannelsAreHandedOver) {
    // Both kinds of channel share one block, and the first stored word decides which are
    // evaluated: "aero" in channel 1 is passed over, "aero_mr" in channel 2 gets the time.
    add_rotor();
    output_type o;
    o.data_format = "none";
    aeroload_output::aero_output(words_of({"aero", "time"}), &mf, o);
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "time"}), &mf, o);
    global_vars::global.time = 2.5;
    // Evaluating with " " must leave the description of the time channel as it was, while value,
    // name and unit are written.
    o.sensor(2).ov.desc = "preset";
    aeroload_output_mr::aero_calc_output_mr(" ", o);
    // A zero here, with the time at 2.5, shows that the single-rotor time channel was not filled
    // by the multi-rotor routine.
    EXPECT_EQ(o.sensor(1).ov.value, 0.0);
    EXPECT_EQ(trim(o.sensor(1).ov.name), "");
    EXPECT_EQ(o.sensor(2).ov.value, 2.5);
    EXPECT_EQ(o.sensor(2).ov.desc, "preset");
    EXPECT_EQ(o.sensor(2).ov.name, "Time");
    EXPECT_EQ(o.sensor(2).ov.unit, "s");
}

}  // namespace
