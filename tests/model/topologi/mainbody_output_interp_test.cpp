// Section forces and moments interpolated at any curve length of a main body.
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

// Weight, in kN, of the tower above a curve length s of its 20 m.
double above(double s) { return 100.0 * 9.816 * (20.0 - s) / 1000.0; }

// Each test defines sensors on the beams that build sets up, initialises them, evaluates them and
// looks at what was handed on. A sensor fills six places in handed, three forces and then three
// moments. With k counted from 0, sensor k starts at 6k, its axial force along z is at 6k + 2 and
// its first moment at 6k + 3.
class MbdyInterpLoads : public mbdy_sensor_test::structure_model {
protected:
    void def(const std::vector<std::string>& w) { topologi_mainbody_output::mbdy_output_def(words_of(w), &mf, object); }
    // The order matters: initialisation prepares each interpolated sensor, and a calculation
    // without it gives empty channels. Clearing handed in between makes its indices start at this
    // calculation's first channel.
    void run() {
        topologi_mainbody_output::mbdy_output_init(object);
        handed.clear();
        topologi_mainbody_output::mbdy_output_calc("1", object);
    }
    masterfile_type mf;
    output_type object;
};

TEST_F(MbdyInterpLoads, TextsAreWrittenAtSetUp) {
    build();
    def({"mbdy", "forcemomentvec_interp", "mast", "c2def", "global", "10.5", "1", "#", "low"});
    def({"mbdy", "forcemomentvec_interp", "mast", "none", "a_rather_long_frame_word_here", "100", "1"});
    object.sensor(2).ov.name = "given";
    topologi_mainbody_output::mbdy_output_init(object);
    EXPECT_EQ(object.sensor(1).ov.desc, "Force_intp  Fx Mbdy:mast s=  10.50[m] s/S=   0.12 coo: global center:c2def  low");
    EXPECT_EQ(object.sensor(4).ov.desc, "Moment_intp  Mx Mbdy:mast s=  10.50[m] s/S=   0.12 coo: global center:c2def  low");
    EXPECT_EQ(object.sensor(1).ov.name, "Fx coo: global");
    // A name that is already set survives the initialisation; only empty ones are filled in.
    EXPECT_EQ(object.sensor(2).ov.name, "given");
    EXPECT_EQ(object.sensor(1).ov.unit, "kN");
    EXPECT_EQ(object.sensor(6).ov.unit, "kNm");
    // Beyond the end: the end, 86.4 m and 1.00.
    EXPECT_EQ(object.sensor(7).ov.desc,
              "Force_intp  Fx Mbdy:mast s=  86.40[m] s/S=   1.00 coo: a_rather_long_frame_word_here center:none ");
    // The short name keeps 20 characters of the frame word, while the description above keeps all
    // of it.
    EXPECT_EQ(object.sensor(7).ov.name, "Fx coo: a_rather_long_frame_");
}

TEST_F(MbdyInterpLoads, AxialForceAlongTheTower) {
    build();
    // The elements are 2 m long, so 5 and 13.3 lie inside an element and 4 on a node. At 5 m the
    // 15 m above weigh 14.724 kN. The end carries nothing, and 25 is taken as the end.
    const std::vector<std::pair<std::string, double>> cases = {
        {"5", above(5.0)}, {"4", above(4.0)}, {"0", above(0.0)}, {"20", 0.0}, {"25", 0.0}, {"13.3", above(13.3)}};
    for (const auto& c : cases) def({"mbdy", "forcemomentvec_interp", "tower", "none", "global", c.first, "1"});
    // The last number gives only a sign, not a factor: -1e-9 turns the full force round. Minus
    // zero does not count as negative and leaves the sign as it is.
    def({"mbdy", "forcemomentvec_interp", "tower", "none", "global", "5", "-1e-9"});
    def({"mbdy", "forcemomentvec_interp", "tower", "none", "global", "5", "-0.0"});
    run();
    ASSERT_EQ(handed.size(), 6u * 8u);
    for (std::size_t k = 0; k < cases.size(); ++k) {
        EXPECT_NEAR(handed[6 * k + 2].value, cases[k].second, 1e-9) << cases[k].first;
        for (int j : {0, 1, 3, 4, 5}) EXPECT_NEAR(handed[6 * k + j].value, 0.0, 1e-9) << cases[k].first;
    }
    EXPECT_NEAR(handed[6 * 6 + 2].value, -above(5.0), 1e-9);
    EXPECT_NEAR(handed[6 * 7 + 2].value, above(5.0), 1e-9);
}

// blade1 reaches out 8 m horizontally: the bending moment at s is
// w (8 - s)^2 / 2 at the nodes, every 2 m.
TEST_F(MbdyInterpLoads, BendingMomentInEveryFrame) {
    build();
    for (const char* frame : {"global", "local", "local_element", "local_aero", "local_c2def", "blade1"})
        def({"mbdy", "forcemomentvec_interp", "blade1", "none", frame, "2", "1"});
    def({"mbdy", "forcemomentvec_interp", "blade1", "c2def", "global", "2", "1"});
    run();
    ASSERT_EQ(handed.size(), 42u);
    // At s = 2 the outer 6 m weigh 5.8896 kN and act 3 m further out, which makes 17.6688 kNm.
    const double m = 981.6 * 36.0 / 2.0 / 1000.0;
    EXPECT_NEAR(handed[3].value, m, 1e-6);
    EXPECT_NEAR(handed[2].value, 981.6 * 6.0 / 1000.0, 1e-6);
    // The axes differ from frame to frame, but a rotation keeps the length of a vector, so the
    // size of the moment must be the same in each.
    for (int k = 1; k < 6; ++k) {
        const double size = std::hypot(handed[6 * k + 3].value, handed[6 * k + 4].value, handed[6 * k + 5].value);
        EXPECT_NEAR(size, m, 1e-6) << k;
    }
    // The offsets are multiples of six: 6 and 12 are the second and third frames of the list, 18
    // and 24 the fourth and fifth, and 36 is the sensor centred on c2def.
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(handed[6 + j].value, handed[12 + j].value);   // local, local_element
        EXPECT_EQ(handed[18 + j].value, handed[24 + j].value);  // local_aero, local_c2def
        // On the elastic axis the moments stay as they are.
        EXPECT_NEAR(handed[36 + j].value, handed[j].value, 1e-9);
    }
    // blade1's own axes: global x stays, global z is its y.
    EXPECT_NEAR(handed[30 + 3].value, m, 1e-6);
    EXPECT_NEAR(handed[30 + 1].value, 981.6 * 6.0 / 1000.0, 1e-6);
}

TEST_F(MbdyInterpLoads, SensorsWithoutSetUpOrCentreLineAreEmpty) {
    build();
    def({"mbdy", "forcemomentvec_interp", "tower", "none", "global", "5", "1"});
    structure_test::captured_log log(dir);
    // An output object that the output initialisation never reached.
    topologi_mainbody_output::mbdy_output_calc("1", object);
    topologi_mainbody_output::mbdy_output_calc(" ", object);
    // Two calculations of one sensor give twelve channels. The message is logged only once, so a
    // long run does not repeat it at each step.
    ASSERT_EQ(handed.size(), 12u);
    for (const auto& h : handed) {
        EXPECT_EQ(h.value, 0.0);
        EXPECT_EQ(h.name, " Empty");
    }
    EXPECT_EQ(log.count("forcemomentvec_interp of main body tower not set up"), 1);

    // A second object keeps the first sensor, which was never set up, out of this calculation.
    output_type other;
    topologi_mainbody_output::mbdy_output_def(words_of({"mbdy", "forcemomentvec_interp", "tower", "none", "local_aero", "5", "1"}),
                                              &mf, other);
    // The centre line is removed before the initialisation, so the sensor is set up without one.
    // The frame local_aero needs it, and its absence gives zeros and a message instead of a stop.
    topologi_mainbody_typesnvars::get_main_body_input_by_name("tower").c2def_input.reset();
    topologi_mainbody_output::mbdy_output_init(other);
    handed.clear();
    topologi_mainbody_output::mbdy_output_calc("1", other);
    ASSERT_EQ(handed.size(), 6u);
    EXPECT_EQ(handed[0].value, 0.0);
    EXPECT_TRUE(log.has("*** ERROR *** Main body tower has no centre line for the frame local_aero"));
}

TEST_F(MbdyInterpLoads, FrameMainBodyWithoutBodiesGivesZeros) {
    build();
    def({"mbdy", "forcemomentvec_interp", "tower", "none", "blade1", "5", "1"});
    def({"mbdy", "forcemomentvec_interp", "tower", "none", "global", "5", "1"});
    topologi_mainbody_output::mbdy_output_init(object);
    // The bodies are taken away after the initialisation, so the failure arises in the
    // calculation. A forcevec sensor ends the run in this state; the interpolated one hands on
    // zeros.
    topologi_mainbody_typesnvars::get_main_body_input_by_name("blade1").nbody_nr_vec = 0;
    structure_test::captured_log log(dir);
    topologi_mainbody_output::mbdy_output_calc("1", object);
    ASSERT_EQ(handed.size(), 12u);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(handed[j].value, 0.0);
    // The name written at set-up stays, unlike the " Empty" of a sensor that was never set up.
    EXPECT_EQ(handed[0].name, "Fx coo: blade1");
    // Index 8 is the axial force of the second sensor, which is still evaluated after the first
    // has failed.
    EXPECT_NEAR(handed[8].value, above(5.0), 1e-9);
    EXPECT_TRUE(log.has("*** ERROR ***  finding mbdy blade1 in mainbody output - error"));
}

}  // namespace
