// Ball joints (bearing5): the block reader, the set-up of the position
// constraint and the angle sensor, and the output sensors of the angle and
// its speed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/modules/pitchsensor.h"
#include "model/topologi/topologi_constraint.h"
#include "model/topologi/topologi_constraint_bearing5.h"
#include "structure_build_support.h"
#include "tests/model/dispatch/general_test_support.h"

namespace {

using structure_test::at_line;
using topologi_typesnvars::constraint_input_type;

// Main bodies "tower" (5 nodes, two bodies of two elements) and "hub" (3
// nodes, one body).
class Bearing5 : public structure_build::structure_fixture {
protected:
    // The base fixture must run first, since input() is filled right after it. The sensor list is
    // a global that outlives a test, so its count and storage are both cleared; otherwise the
    // sensors that constraint_init adds would not start at 1, as the set-up test expects.
    void SetUp() override {
        structure_fixture::SetUp();
        global_vars::global_vars_init();
        pitchsensor::npitchsensor = 0;
        pitchsensor::pitchsensors.deallocate();
        structure_build::add_main_body(input(), "tower", structure_build::z_points(5), 2);
        structure_build::add_main_body(input(), "hub", structure_build::z_points(3), 1);
        input().constraint = std::make_unique<constraint_input_type>();
    }
    constraint_input_type& cin() { return *input().constraint; }
    // Runs the text through the real constraint reader into cin(). The text starts inside the
    // constraint block, so a complete snippet closes with an extra "end ;" after its last
    // sub-block.
    void read(const std::string& text) {
        structure_test::read_snippet(dir, text, [&](masterfile_type*& mf) {
            topologi_constraint::constraint_input(mf, cin());
        });
    }
};

// Commands may come in any order and may be repeated, a later one overwriting the earlier: "first"
// gives way to "ball" and frame 0 to frame 2. Both spellings, mbdy1 and body1, fill the same
// field.
TEST_F(Bearing5, BlockReadWithTheLastValuesGiven) {
    structure_test::captured_log log(dir);
    read("begin bearing5 ;\n"
         "bearing_vector 0 1 0 0 ;\n"
         "mbdy2 hub 3.7 ;\n"
         "name first ;\n"
         "body1 tower last ;\n"
         "bearing_vector 1.5 0 0 2 ;\n"
         "name ball ;\n"
         "end bearing5 ;\n"
         "begin bearing5 ;\n"
         "name second ;\nmbdy1 hub 1 ;\nbody2 tower 2 ;\nbearing_vector 1 0 0 1 ;\n"
         "end bearing5 ;\n"
         "end ;\n");
    ASSERT_EQ(cin().nctr_bea5, 2);
    const ctr_bea5_input_type& r = cin().ctr_bea5_input(1);
    EXPECT_EQ(r.name, "ball");
    EXPECT_EQ(r.mbdy1_name, "tower");
    EXPECT_EQ(r.node1, 5);  // "last" of the tower
    EXPECT_EQ(r.mbdy2_name, "hub");
    EXPECT_EQ(r.node2, 3);  // 3.7 truncated
    EXPECT_EQ(r.vector_frame, 2);  // 1.5 rounded
    // The reader keeps the length as given, here 2; the vector is made a unit vector at set-up,
    // when the sensor gets its axis.
    EXPECT_EQ(r.bearing_vector, (vec3{0.0, 0.0, 2.0}));
    EXPECT_EQ(cin().ctr_bea5_input(2).name, "second");
    EXPECT_EQ(log.count(" bearing5 constraint input commands read with succes"), 2);
}

TEST_F(Bearing5, MissingCommandsAndRefusedLinesEndTheRun) {
    // This block lacks the bearing_vector and the next one the name. A missing command shows at
    // the end of the block, so the message differs from that of a refused line.
    EXPECT_STRUCTURE_STOP(read("begin bearing5 ;\nname a ;\nmbdy1 tower 1 ;\nmbdy2 hub 1 ;\nend bearing5 ;\n"),
                          " *** ERROR *** Not all needed bearing5 constraint commands present - error");
    EXPECT_STRUCTURE_STOP(read("begin bearing5 ;\nmbdy1 tower 1 ;\nmbdy2 hub 1 ;\nbearing_vector 0 0 0 1 ;\nend ;\n"),
                          " *** ERROR *** Not all needed bearing5 constraint commands present - error");
    // Each block stops at its faulty line, so none needs an end. The number is the line the
    // message must name, counted from 1 within the snippet; for a file that ends too early it is
    // the last line present.
    const struct {
        const char* block;
        int line;
    } cases[] = {
        {"begin bearing5 ;\nbearing_vector 3 0 0 1 ;\n", 2},     // no such frame
        {"begin bearing5 ;\nbearing_vector -0.6 0 0 1 ;\n", 2},  // rounds to -1
        {"begin bearing5 ;\nbearing_vector 0 0 0 0 ;\n", 2},     // no axis
        {"begin bearing5 ;\nname a ;\nmbdy1 tower 0 ;\n", 3},    // no node 0
        {"begin bearing5 ;\nmbdy2 hub -2 ;\n", 2},
        {"begin bearing5 ;\nomegas 1 ;\n", 2},                   // not a bearing5 command
        {"begin bearing5 ;\nname a ;\n", 2},                     // the file ends inside the block
    };
    for (const auto& c : cases)
        EXPECT_STRUCTURE_STOP(read(c.block), " *** ERROR ***  in command line " + at_line(c.line)) << c.block;
    // "last" has to be turned into a node number while reading, so an unknown main body is found
    // here and not at set-up.
    EXPECT_STRUCTURE_STOP(read("begin bearing5 ;\nmbdy1 blade last ;\n"),
                          " *** ERROR *** Main body not found, name: blade");
}

// The ball joint: one position constraint (3 equations) after the kinds
// before it, and a sensor about the axis of the frame it names.
TEST_F(Bearing5, SetUpAfterTheOtherBearingsInBlockOrder) {
    auto& c = cin();
    // The list has to grow by one before the pre-incremented count is used as the index of the new
    // entry. The values are name, first and second main body, their nodes, the frame and the
    // vector.
    topologi_constraint_bearing5::inc_constraint_bea5(c.ctr_bea5_input);
    c.ctr_bea5_input(++c.nctr_bea5) = {"ball", "tower", "hub", 3, 2, 1, {0.0, 0.0, 1.0}};
    topologi_constraint_bearing5::inc_constraint_bea5(c.ctr_bea5_input);
    c.ctr_bea5_input(++c.nctr_bea5) = {"ball2", "hub", "tower", 1, 5, 0, {0.0, 2.0, 0.0}};
    // Entered after the balls on purpose: the records are ordered by kind, so fix0 still comes
    // first in the structure.
    topologi_constraint_fix0::inc_constraint_fix0(c.ctr_fix0_input);
    c.ctr_fix0_input(++c.nctr_fix0) = {"hub", -1.0, -1.0};
    // Cuts the main bodies into bodies: tower nodes 1 to 3 become body 1, nodes 3 to 5 body 2, and
    // the hub body 3. It must come before the matrix below is set, as that belongs to one of these
    // bodies.
    split();
    // The tower's first body turned 90 degrees about x: its frame z axis is -y.
    farray<double, 2>& a = strc.body(1).amat;
    // The columns of the matrix are the body's axes in global coordinates. Clearing it first
    // leaves just the three entries set below.
    a.fill(0.0);
    a(1, 1) = 1.0;
    a(3, 2) = 1.0;
    a(2, 3) = -1.0;
    topologi_constraint::constraint_init(strc, c);
    // fix0, the split's joint of the tower (fix1: four records), the two balls.
    ASSERT_EQ(strc.ncstr, 7);
    std::string types;
    for (int i = 1; i <= strc.ncstr; ++i) types += std::to_string(strc.cstr(i).type) + " ";
    // One record for fix0, four for the tower's joint and one for each ball make 7, which puts the
    // balls at 6 and 7. A ball adds a type 4 record but none of type 6.
    EXPECT_EQ(types, "3 4 6 6 6 4 4 ");
    const constraint_type& ball = strc.cstr(6);
    EXPECT_EQ(ball.type, 4);
    EXPECT_EQ(ball.neq, 3);
    // Addresses are compared, because a constraint points at the structure's own bodies. Moving
    // that array after set-up would leave these pointers dangling.
    EXPECT_EQ(ball.body(1).b, &strc.body(1));  // node 3: the junction, on the earlier body
    EXPECT_EQ(ball.node(1), 3);
    EXPECT_EQ(ball.body(2).b, &strc.body(3));
    EXPECT_EQ(ball.node(2), 2);
    EXPECT_EQ(ball.fix(1), 0.0);
    EXPECT_TRUE(ball.active);
    const constraint_type& ball2 = strc.cstr(7);
    EXPECT_EQ(ball2.body(1).b, &strc.body(3));
    EXPECT_EQ(ball2.body(2).b, &strc.body(2));
    // Tower node 5 is the third node of body 2, whose own numbering starts at tower node 3.
    EXPECT_EQ(ball2.node(2), 3);

    // One sensor for each ball, in block order; the fixed joints add none.
    ASSERT_EQ(pitchsensor::npitchsensor, 2);
    const pitchsensor_type& s1 = pitchsensor::pitchsensors(1);
    EXPECT_EQ(s1.name, "ball");
    EXPECT_EQ(s1.body1, &strc.body(1));
    EXPECT_EQ(s1.node1, 3);
    EXPECT_EQ(s1.body2, &strc.body(3));
    // Frame 1 is that of the first body, so (0, 0, 1) becomes the third column of its matrix, (0,
    // -1, 0). The axis is thus held in global coordinates.
    EXPECT_NEAR(s1.axis(2), -1.0, 1e-15);
    EXPECT_NEAR(std::fabs(s1.axis(1)) + std::fabs(s1.axis(3)), 0.0, 1e-15);
    const pitchsensor_type& s2 = pitchsensor::pitchsensors(2);
    EXPECT_EQ(s2.name, "ball2");
    EXPECT_NEAR(s2.axis(2), 1.0, 1e-15);  // (0, 2, 0) made a unit vector
    EXPECT_EQ(s2.offset, 0.0);
}

TEST_F(Bearing5, NodeOnNoBodyEndsTheSetUp) {
    auto& c = cin();
    topologi_constraint_bearing5::inc_constraint_bea5(c.ctr_bea5_input);
    // Node 9 is beyond the tower's five nodes. The entry is filled in directly, so the search at
    // set-up is what has to notice it.
    c.ctr_bea5_input(++c.nctr_bea5) = {"ball", "tower", "hub", 9, 2, 0, {0.0, 0.0, 1.0}};
    split();
    EXPECT_STRUCTURE_STOP(topologi_constraint::constraint_init(strc, c),
                          "Error finding body based on main body name and node number, name: tower");
}

// ---- Output sensors ----------------------------------------------------------------

class Bearing5Output : public ::testing::Test {
protected:
    // No structure is built: one sensor named "ball" is added by hand, and the kept pointer lets
    // evaluate() set its state. The pointer relies on no further sensor being added during a test.
    void SetUp() override {
        global_vars::global_vars_init();
        pitchsensor::npitchsensor = 0;
        pitchsensor::pitchsensors.deallocate();
        pitchsensor::adim = 0;
        pitchsensor_type* ps = nullptr;
        pitchsensor::pitchsensor_add(ps);
        ps->name = "ball";
        sensor = ps;
        out.data_format = "none";
    }
    // Each accepted definition appends two sensors to out, the angle and then its speed, so the
    // second definition starts at index 3.
    void define(const std::vector<std::string>& w) {
        topologi_constraint::constraint_output_def(general_test::make_words(w), &mf, out);
    }
    // Angle and speed go in as rad and rad/s; the kind chosen in define() decides the units that
    // come out.
    void evaluate(double angle, double speed) {
        sensor->angle = angle;
        sensor->speed = speed;
        topologi_constraint::constraint_output_calc(" ", out);
    }
    double value(int i) const { return out.sensor(i).ov.value; }
    pitchsensor_type* sensor = nullptr;
    output_type out;
    masterfile_type mf;
    test_support::scratch_dir dir;
};

TEST_F(Bearing5Output, KindsGiveTheirUnitsAndRanges) {
    define({"constraint", "bearing5", "ball", "2"});
    define({"constraint", "bearing5_offset", "ball", "1", "90"});
    ASSERT_EQ(out.nsensor, 4);
    evaluate(0.5, 1.0);
    // 0.5 rad x 180/pi, without the 90 degrees of the other definition: an offset acts on its own
    // output and leaves the plain one of the same bearing alone.
    EXPECT_EQ(value(1), 28.64788975654116);
    EXPECT_EQ(out.sensor(1).ov.unit, "deg");
    EXPECT_DOUBLE_EQ(value(2), 9.549296585513721);
    EXPECT_EQ(out.sensor(2).ov.unit, "rpm");
    EXPECT_EQ(out.sensor(1).ov.name, "bea5 angle");
    EXPECT_EQ(out.sensor(2).ov.name, "bea5 angle_speed");
    EXPECT_EQ(out.sensor(1).ov.desc, "ball angle");
    EXPECT_EQ(out.sensor(2).ov.desc, "ball angle speed");
    evaluate(2.0, 1.0);
    // The offset is given in degrees though this kind gives rad: 2.0 + pi/2 = 3.5708 exceeds pi,
    // so 2 pi is taken off. The speed below is not shifted.
    EXPECT_EQ(value(3), -2.7123889803846897);
    EXPECT_EQ(out.sensor(3).ov.unit, "rad");
    EXPECT_EQ(value(4), 1.0);
}

TEST_F(Bearing5Output, WrappedAnglesAndTheSmallAngle) {
    const double deg = global_vars::global.deg2rad;
    // Kind 3 runs from 0 up to 360 degrees, kinds 4 and 5 from -180 up to 180, and the upper limit
    // itself wraps to the lower. Angles of 1e-10 rad must become 0: that is about 6e-9 degrees,
    // well above the tolerance, and the negative one would otherwise wrap to almost 360.
    const struct {
        const char* kind;
        double angle;
        double expect;
    } cases[] = {
        {"3", -10.0 * deg, 350.0}, {"4", 180.0 * deg, -180.0}, {"5", 180.0 * deg, -180.0},
        {"2", 1.0e-10, 0.0},       {"3", -1.0e-10, 0.0},       {"1", global_vars::global.pi, -global_vars::global.pi},
    };
    for (const auto& c : cases) {
        // A fresh output makes value(1) belong to the current case; the format is lost with the
        // old object and has to be set again.
        out = output_type{};
        out.data_format = "none";
        define({"constraint", "bearing5", "ball", c.kind});
        evaluate(c.angle, 0.0);
        EXPECT_NEAR(value(1), c.expect, 1e-12) << c.kind << " " << c.angle;
    }
}

TEST_F(Bearing5Output, OnlyLabelAndRefusedKinds) {
    structure_test::captured_log log(dir);
    // "only 2" keeps the speed for output. The angle still takes its place and is marked excluded,
    // so the numbering does not change. The words after "#" form the label, which is also added to
    // both descriptions.
    define({"constraint", "bearing5", "ball", "5", "only", "2", "#", "main", "ball"});
    ASSERT_EQ(out.nsensor, 2);
    EXPECT_TRUE(out.sensor(1).excluded);
    EXPECT_FALSE(out.sensor(2).excluded);
    evaluate(0.25, 2.0);
    EXPECT_NEAR(value(1), 0.25 * global_vars::global.rad2deg, 1e-12);  // computed all the same
    EXPECT_DOUBLE_EQ(value(2), 2.0 * global_vars::global.rad2deg);
    EXPECT_EQ(out.sensor(1).ov.desc, "ball angle main ball");
    EXPECT_EQ(out.sensor(2).ov.desc, "ball angle speed main ball");
    EXPECT_EQ(out.sensor(2).label, out.sensor(1).label);
    // The kinds run from 1 to 5; a refused definition must add no sensor at all.
    for (const char* bad : {"6", "0"}) {
        define({"constraint", "bearing5", "ball", bad});
        EXPECT_EQ(out.nsensor, 2) << bad;
    }
    // A definition has just two sensors, so choosing a third refuses the whole line. With the two
    // kinds above this gives the three messages counted below.
    define({"constraint", "bearing5", "ball", "1", "only", "3"});
    EXPECT_EQ(out.nsensor, 2);
    EXPECT_EQ(log.count("Output sensor neglected"), 3);
}

TEST_F(Bearing5Output, UnknownBearingGivesZeroAndMovesOn) {
    structure_test::captured_log log(dir);
    // An unknown name still takes two places, filled with zeros, so the sensors defined after it
    // keep their positions: "ball" is found at 3 and 4.
    define({"constraint", "bearing5", "nothere", "1"});
    define({"constraint", "bearing5", "ball", "1"});
    evaluate(0.5, 0.1);
    EXPECT_EQ(value(1), 0.0);
    EXPECT_EQ(value(2), 0.0);
    EXPECT_EQ(out.sensor(1).ov.desc, "Bearing not found");
    EXPECT_EQ(out.sensor(2).ov.unit, "empty");
    EXPECT_EQ(value(3), 0.5);
    EXPECT_EQ(value(4), 0.1);
    EXPECT_TRUE(log.has("*** ERROR *** Bearing sensor"));
}

}  // namespace
