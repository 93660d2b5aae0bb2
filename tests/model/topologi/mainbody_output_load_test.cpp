// Section forces and moments at element nodes of main bodies, on a tower and
// a two-body main body hanging under gravity in static equilibrium.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_mainbody_output.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "tests/model/topologi/mainbody_sensor_support.h"

namespace {

using mbdy_sensor_test::handed;
using mbdy_sensor_test::words_of;

// Weight of the hanging part below a main-body node of a 2 m element chain.
double weight_below(double length_below) { return 100.0 * 9.816 * length_below; }

class MbdyNodeLoads : public mbdy_sensor_test::structure_model {
protected:
    void def(const std::vector<std::string>& w) { topologi_mainbody_output::mbdy_output_def(words_of(w), &mf, object); }
    void run(std::string_view action = "1") {
        topologi_mainbody_output::mbdy_output_init(object);
        handed.clear();
        topologi_mainbody_output::mbdy_output_calc(action, object);
    }
    masterfile_type mf;
    output_type object;
};

TEST_F(MbdyNodeLoads, ForceAtTheSecondNodeOfATowerElement) {
    build();
    def({"mbdy", "forcevec", "tower", "3", "2", "global"});
    run();
    ASSERT_EQ(handed.size(), 3u);
    const char* dof[3] = {"Fx", "Fy", "Fz"};
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(handed[j].n, j + 1);
        EXPECT_EQ(handed[j].desc, std::string("Force  ") + dof[j] + " Mbdy:tower nodenr:   4 coo: global ");
        EXPECT_EQ(handed[j].name, std::string(dof[j]) + " coo: global");
        EXPECT_EQ(handed[j].unit, "kN");
    }
    // The 14 m of tower below main-body node 4 hang from it.
    EXPECT_NEAR(handed[0].value, 0.0, 1e-9);
    EXPECT_NEAR(handed[1].value, 0.0, 1e-9);
    EXPECT_NEAR(handed[2].value, weight_below(14.0) / 1000.0, 1e-9);
}

TEST_F(MbdyNodeLoads, NodeSignAndTruncatedElement) {
    build();
    def({"mbdy", "forcevec", "tower", "3", "-2", "global"});
    def({"mbdy", "forcevec", "tower", "3", "1", "global"});
    def({"mbdy", "forcevec", "tower", "2.7", "2", "global"});
    def({"mbdy", "forcevec", "tower", "3", "-1.9", "global"});
    run();
    ASSERT_EQ(handed.size(), 12u);
    EXPECT_EQ(handed[2].desc, "Force  Fz Mbdy:tower nodenr:   4 coo: global ");
    EXPECT_NEAR(handed[2].value, -weight_below(14.0) / 1000.0, 1e-9);
    EXPECT_EQ(handed[5].desc, "Force  Fz Mbdy:tower nodenr:   3 coo: global ");
    EXPECT_NEAR(handed[5].value, weight_below(16.0) / 1000.0, 1e-9);
    // 2.7 is element 2, whose second node is main-body node 3.
    EXPECT_EQ(handed[8].desc, "Force  Fz Mbdy:tower nodenr:   3 coo: global ");
    EXPECT_NEAR(handed[8].value, weight_below(16.0) / 1000.0, 1e-9);
    // -1.9 is node 1 with the sign reversed.
    EXPECT_EQ(handed[11].desc, "Force  Fz Mbdy:tower nodenr:   3 coo: global ");
    EXPECT_NEAR(handed[11].value, -weight_below(16.0) / 1000.0, 1e-9);
}

// blade1 reaches out horizontally: its root carries the weight of 8 m and
// the moment of that weight about its middle, 4 m out.
TEST_F(MbdyNodeLoads, RootLoadsOfAHorizontalBeamInEveryFrame) {
    build();
    def({"mbdy", "forcevec", "blade1", "1", "1", "global"});
    def({"mbdy", "momentvec", "blade1", "1", "1", "global"});
    def({"mbdy", "forcevec", "blade1", "1", "1", "blade1"});
    def({"mbdy", "momentvec", "blade1", "1", "1", "blade1"});
    def({"mbdy", "momentvec", "blade1", "1", "1", "local"});
    def({"mbdy", "forcevec", "blade1", "3", "1", "local"});
    run();
    ASSERT_EQ(handed.size(), 18u);
    const double w = weight_below(8.0) / 1000.0;
    const double m = weight_below(8.0) * 4.0 / 1000.0;
    const double expect[4][3] = {{0, 0, w}, {m, 0, 0}, {0, w, 0}, {m, 0, 0}};
    // blade1's axes are the global ones turned 90 degrees about x: global z
    // is its y axis.
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(handed[3 * k + j].value, expect[k][j], 1e-6) << k << " " << j;
    EXPECT_EQ(handed[3].desc, "MomentMx Mbdy:blade1 nodenr:   1 coo: global ");
    EXPECT_EQ(handed[3].unit, "kNm");
    EXPECT_EQ(handed[9].name, "Mx coo: blade1");
    // The elements run along blade1's -z: their axes are diag(-1, 1, -1) in
    // the main body's, so the bending moment about blade1's x is -m about the
    // element's x, with no part along the element.
    EXPECT_NEAR(handed[12].value, -m, 1e-6);
    EXPECT_NEAR(handed[13].value, 0.0, 1e-6);
    EXPECT_NEAR(handed[14].value, 0.0, 1e-9);
    EXPECT_EQ(handed[12].name, "Mx coo: local");
    // The weight of the outer 4 m, across the element of the second body:
    // global +z is +y of that body (turned with the deflection) and of its
    // elements.
    const double f = weight_below(4.0) / 1000.0;
    EXPECT_NEAR(std::hypot(handed[15].value, handed[16].value, handed[17].value), f, 1e-6);
    EXPECT_NEAR(handed[16].value, f, 1e-3 * f);
    EXPECT_NEAR(handed[15].value, 0.0, 1e-9);
}

// blade1 in the same place, its centre line along its own +z with a twist of
// 90 degrees and the main body turned -90 degrees about x: global +z is its
// -y, and each element's x and y axes are the main body's y and -x. Neither
// frame is its own transpose, so each turn shows in the signs: the root
// weight w (global +z) is -w along blade1's y and -w along the element's x;
// the root moment m (global x) is m along blade1's x and -m along the
// element's y.
TEST_F(MbdyNodeLoads, RootLoadsInTheAxesOfTurnedElements) {
    build(true, true);
    def({"mbdy", "forcevec", "blade1", "1", "1", "global"});
    def({"mbdy", "momentvec", "blade1", "1", "1", "global"});
    def({"mbdy", "forcevec", "blade1", "1", "1", "blade1"});
    def({"mbdy", "momentvec", "blade1", "1", "1", "blade1"});
    def({"mbdy", "forcevec", "blade1", "1", "1", "local"});
    def({"mbdy", "momentvec", "blade1", "1", "1", "local"});
    run();
    ASSERT_EQ(handed.size(), 18u);
    const double w = weight_below(8.0) / 1000.0;
    const double m = weight_below(8.0) * 4.0 / 1000.0;
    const double expect[6][3] = {{0, 0, w}, {m, 0, 0}, {0, -w, 0}, {m, 0, 0}, {-w, 0, 0}, {0, -m, 0}};
    for (int k = 0; k < 6; ++k)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(handed[3 * k + j].value, expect[k][j], 1e-6) << k << " " << j;
}

TEST_F(MbdyNodeLoads, PointsNotFoundGiveEmptyChannels) {
    build();
    def({"mbdy", "forcevec", "tower", "11", "2", "global"});
    def({"mbdy", "momentvec", "tower", "0.5", "1", "global"});
    def({"mbdy", "forcevec", "tower", "3", "3", "global"});
    def({"mbdy", "forcevec", "tower", "3", "2", "global"});
    structure_test::captured_log log(dir);
    run();
    ASSERT_EQ(handed.size(), 12u);
    for (int j = 0; j < 9; ++j) {
        EXPECT_EQ(handed[j].value, 0.0);
        EXPECT_EQ(handed[j].name, " Empty");
        EXPECT_EQ(handed[j].unit, "-");
        EXPECT_EQ(handed[j].desc, j < 6 ? " Empty" : " Node number must be 1 or 2");
    }
    EXPECT_EQ(log.count("*** ERROR *** Error finding body based on main body name and element number, name: "), 2);
    // The next sensor is evaluated as usual.
    EXPECT_NEAR(handed[11].value, weight_below(14.0) / 1000.0, 1e-9);
}

TEST_F(MbdyNodeLoads, ExcludedChannelsAndGivenTextsAndOtherOwners) {
    build();
    genout_tools::inc_output_sensor(object, 1);
    object.sensor(1).words(1) = "general";
    def({"mbdy", "forcevec", "tower", "3", "2", "global", "only", "3", "#", "at", "six", "metres"});
    genout_tools::inc_output_sensor(object, 1);
    object.sensor(5).words(1) = "general";
    def({"mbdy", "forcevec", "tower", "3", "1", "global"});
    object.sensor(6).ov.name = "Root tension";
    object.sensor(8).ov.unit = "N";
    sensor_work_type* kept = genout_tools::new_sensor_work();
    object.sensor(2).work = kept;
    run();
    for (int i = 1; i <= object.nsensor; ++i) EXPECT_NE(object.sensor(i).work, nullptr) << i;
    EXPECT_EQ(object.sensor(2).work, kept);
    // Channels 1 and 2 of the first sensor are computed but not handed on.
    ASSERT_EQ(handed.size(), 4u);
    EXPECT_EQ(handed[0].n, 4);
    EXPECT_NEAR(object.sensor(4).ov.value, weight_below(14.0) / 1000.0, 1e-9);
    EXPECT_EQ(object.sensor(2).ov.value, 0.0);
    EXPECT_EQ(object.sensor(2).ov.desc, "Force  Fx Mbdy:tower nodenr:   4 coo: global  at six metres");
    EXPECT_EQ(handed[0].desc, "Force  Fz Mbdy:tower nodenr:   4 coo: global  at six metres");
    EXPECT_EQ(handed[1].n, 6);
    EXPECT_EQ(handed[1].name, "Root tension");
    EXPECT_EQ(handed[3].unit, "N");
    // A later step with the blank action: same values, texts unchanged.
    object.sensor(4).ov.desc = "kept";
    const auto first = handed;
    handed.clear();
    topologi_mainbody_output::mbdy_output_calc(" ", object);
    ASSERT_EQ(handed.size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) EXPECT_EQ(handed[j].value, first[j].value);
    EXPECT_EQ(handed[0].desc, "kept");
}

TEST_F(MbdyNodeLoads, EmptyObjectIsLeftAlone) {
    run();
    EXPECT_TRUE(handed.empty());
    EXPECT_EQ(object.nsensor, 0);
}

TEST_F(MbdyNodeLoads, UnknownFrameMainBodyStopsTheRun) {
    build();
    def({"mbdy", "forcevec", "tower", "3", "2", "nacelle"});
    topologi_mainbody_output::mbdy_output_init(object);
    EXPECT_STRUCTURE_STOP(topologi_mainbody_output::mbdy_output_calc("1", object),
                          "*** ERROR *** Main body not found, name: nacelle");
    output_type blank;
    topologi_mainbody_output::mbdy_output_def(words_of({"mbdy", "momentvec", "tower", "3", "2"}), &mf, blank);
    EXPECT_STRUCTURE_STOP(topologi_mainbody_output::mbdy_output_calc("1", blank),
                          "*** ERROR *** Main body not found, name: ");
}

TEST_F(MbdyNodeLoads, FrameMainBodyWithoutBodiesEndsTheRun) {
    build();
    def({"mbdy", "forcevec", "tower", "3", "2", "blade1"});
    topologi_mainbody_output::mbdy_output_init(object);
    auto no_bodies = [&] {
        topologi_mainbody_typesnvars::get_main_body_input_by_name("blade1").nbody_nr_vec = 0;
        topologi_mainbody_output::mbdy_output_calc("1", object);
    };
    EXPECT_STRUCTURE_STOP(no_bodies(), " *** ERROR ***  finding mbdy blade1 in mainbody output - error");
}

}  // namespace
