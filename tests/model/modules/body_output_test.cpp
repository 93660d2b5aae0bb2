// The "body" lines of an output block: the channel groups they register and
// the values and texts those channels take at the output steps, on a
// cantilever with a tip load whose section loads and deflections have closed
// forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "body_test_support.h"
#include "ffmt.h"
#include "imsl_ls.h"
#include "model/general/global_vars.h"
#include "model/dispatch/genout_master_output.h"
#include "model/genout/genout_tools.h"
#include "model/modules/body_output.h"
#include "model/modules/handle.h"
#include "model/modules/pitchsensor.h"
#include "model/modules/structur.h"
#include "tests/model/genout/genout_test_support.h"

namespace {

using genout_test::captured_log;
using genout_test::open_model;
using genout_test::scratch_dir;

class BodySensors : public body_test::saved_run_state {
protected:
    void SetUp() override {
        body_test::saved_run_state::SetUp();
        global_vars::global_vars_init();
        global_vars::global.deltat = 0.01;
        global_vars::global.time_stop = 1.0;
        clear_registries();
    }
    void TearDown() override {
        clear_registries();
        body_typesnvars::bodies = vec_view_t<body_type>{};
        quenmarglobals::error_flag = false;
        body_test::saved_run_state::TearDown();
    }
    static void clear_registries() {
        handle::handles.deallocate();
        handle::nhandles = 0;
        handle::adim = 0;
        pitchsensor::pitchsensors.deallocate();
        pitchsensor::npitchsensor = 0;
        pitchsensor::adim = 0;
    }

    // The lines of an output block (after "begin output;") read by the block
    // reader into object; its values go to no file.
    void define(const std::string& block, output_type& object) {
        const std::string path = dir.write("block.wmx", block + "end;\n");
        open_model m(path);
        genout_master_output::masteroutput(m.mf, object);
        object.data_format = "none";
    }

    // A cantilever "tower" of three 1 m elements along frame z, clamped at
    // its first node, with the tip load p along frame x at its last node,
    // solved statically (EI = 1e6 N m^2).
    void loaded_tower(double p) {
        structur::inc_body_array(s);
        body_type& b = s.body(1);
        body_test::make_beam(b, 3, body_test::beam_data{}, "tower");
        b.gravity = 0.0;
        body::body_update_t(b, false, true);
        std::vector<double> f(static_cast<std::size_t>(b.nq), 0.0), x(f.size(), 0.0);
        f[12] = p;  // node 4, translation along x
        imsl_ls::dlslrg(b.nq, b.kqq.data(), b.nq, f.data(), 1, x.data());
        for (int i = 1; i <= b.nq; ++i) b.q(i) = x[static_cast<std::size_t>(i - 1)];
    }

    // The tower's frame turned to diag(a, b, c).
    void set_frame(double a, double b, double c) {
        const mat33 m = body_test::diag3(a, b, c);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) s.body(1).amat(i, j) = m(i, j);
    }

    static const output_value_type& ov(const output_type& o, int i) { return o.sensor(i).ov; }

    scratch_dir dir;
    structur_type s;
};

// Bending and shear stiffness of the test beams.
constexpr double ei = 1.0e6;
constexpr double kga = 1.0e10;

// The id that the id helper makes of a line's words.
std::string genout_tools_id(const std::vector<std::string>& w) {
    command_words_type words;
    for (std::size_t i = 0; i < w.size(); ++i) words.word_vec(static_cast<int>(i) + 1) = w[i];
    words.nwords = static_cast<int>(w.size());
    std::string id;
    genout_tools::get_id(words, id);
    return id;
}

// ---- Definitions ---------------------------------------------------------------

TEST_F(BodySensors, ForcevecLineMakesAHeadAndTwoFollowers) {
    captured_log log(dir);
    output_type o;
    define("body forcevec 1 2 1 1 @ Tw 1;\nbody pitchangle 2 1 # Root Pitch;\ngeneral time;\n", o);
    ASSERT_EQ(o.nsensor, 5);
    const sensor_type& h = o.sensor(1);
    EXPECT_EQ(h.words(1), "body");
    EXPECT_EQ(h.words(2), "forcevec");
    for (int k = 3; k <= 10; ++k) EXPECT_EQ(h.words(k), "") << k;
    EXPECT_EQ(h.params(1), 1.0);
    EXPECT_EQ(h.params(2), 2.0);
    EXPECT_EQ(h.params(3), 1.0);
    EXPECT_EQ(h.params(4), 1.0);
    for (int k = 5; k <= 10; ++k) EXPECT_EQ(h.params(k), 0.0) << k;
    // The line reader lower-cases id and label words.
    EXPECT_EQ(h.label, "");
    EXPECT_EQ(h.id, genout_tools_id({"body", "forcevec", "1", "2", "1", "1", "@", "tw", "1"}));
    EXPECT_NE(h.id, "");
    for (int i = 2; i <= 3; ++i) {
        for (int k = 1; k <= 10; ++k) {
            EXPECT_EQ(o.sensor(i).words(k), "") << i;
            EXPECT_EQ(o.sensor(i).params(k), 0.0) << i;
        }
        EXPECT_EQ(o.sensor(i).label, h.label);
        EXPECT_EQ(o.sensor(i).id, h.id);
    }
    // The single pitch channel is sensor 4; the next line starts at 5.
    EXPECT_EQ(o.sensor(4).words(2), "pitchangle");
    EXPECT_EQ(o.sensor(4).params(1), 2.0);
    EXPECT_EQ(o.sensor(4).params(2), 1.0);
    EXPECT_EQ(o.sensor(4).label, " root pitch");
    EXPECT_EQ(o.sensor(5).words(1), "general");
    EXPECT_EQ(log.count("*** ERROR"), 0);
}

TEST_F(BodySensors, ChannelsOfEveryKind) {
    const struct {
        const char* line;
        int channels;
        std::vector<double> params;
    } cases[] = {
        {"body momentvec 2 3 2 3", 3, {2, 3, 2, 3}},
        {"body node_defl 1 1 1 2 only 2", 3, {1, 1, 1, 2}},  // words beyond the numbers are ignored
        {"body node_rot 1 4 2 1", 3, {1, 4, 2, 1}},
        {"body pitchspeed 1 3", 1, {1, 3}},
        {"body tmp_gen_speed 5 6", 1, {0, 0}},
        {"body tower_reaction 7 # base", 6, {0}},
        {"BODY FORCEVEC 99 1 1 1", 3, {99, 1, 1, 1}},  // capitals read as lower case; body 99 accepted
    };
    for (const auto& c : cases) {
        captured_log log(dir);
        output_type o;
        define(std::string(c.line) + ";\n", o);
        ASSERT_EQ(o.nsensor, c.channels) << c.line;
        for (std::size_t k = 0; k < c.params.size(); ++k)
            EXPECT_EQ(o.sensor(1).params(static_cast<int>(k) + 1), c.params[k]) << c.line;
        for (int i = 2; i <= c.channels; ++i) EXPECT_EQ(o.sensor(i).label, o.sensor(1).label) << c.line;
        EXPECT_EQ(log.count("*** ERROR"), 0) << c.line;
    }
    output_type o;
    define("body tower_reaction # Base loads;\n", o);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(o.sensor(i).label, " base loads");
}

// Four sensors stand before the line: it gives sensors 5 to 7.
TEST_F(BodySensors, NodeStateAfterFourSensors) {
    output_type o;
    define("general time;\ngeneral time;\ngeneral time;\ngeneral time;\nbody node_state vel tower 3 0.5 2 # Top;\n", o);
    ASSERT_EQ(o.nsensor, 7);
    const sensor_type& h = o.sensor(5);
    EXPECT_EQ(h.words(1), "body");
    EXPECT_EQ(h.words(2), "node_state");
    EXPECT_EQ(h.words(3), "vel");
    EXPECT_EQ(h.words(4), "tower");
    EXPECT_EQ(h.params(1), 3.0);
    EXPECT_EQ(h.params(2), 0.5);
    EXPECT_EQ(h.params(3), 2.0);
    for (int i = 6; i <= 7; ++i) {
        EXPECT_EQ(o.sensor(i).words(1), "");
        EXPECT_EQ(o.sensor(i).label, " top");
    }
}

TEST_F(BodySensors, UnknownKindIsNeglected) {
    captured_log log(dir);
    output_type o;
    // A quoted kind keeps its capital and matches no kind; a line without a
    // kind is refused the same way.
    define("body 'Forcevec' 1 2 1 1;\nbody;\ngeneral time;\nbody forcevector 1 2 1 1;\n", o);
    ASSERT_EQ(o.nsensor, 1);
    EXPECT_EQ(o.sensor(1).words(1), "general");
    for (int line : {1, 2, 4})
        EXPECT_EQ(log.count(" *** ERROR ***  in command line " + ffmt::i(line, 12) + "  Masterfile name: " +
                            dir.file("block.wmx") + "\n"),
                  1)
            << line;
    EXPECT_EQ(log.count(" *** ERROR *** Output sensor neglected\n"), 3);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(BodySensors, MissingNumbersEndTheRun) {
    output_type o;
    EXPECT_EXIT(define("body forcevec 1 2;\n", o), ::testing::ExitedWithCode(1),
                "Error reading parameters in command line: body forcevec");
}

// ---- Evaluation: section loads and node motions ---------------------------------

TEST_F(BodySensors, SectionForceOfTheTipLoad) {
    loaded_tower(2500.0);
    output_type o;
    define("body forcevec 1 3 2 2;\nbody momentvec 1 1 1 1;\n", o);
    body_output::body_output_calc(&s, "1", o);
    EXPECT_EQ(ov(o, 1).desc, "Section Force Fx Global  B    1 E    3 N    2");
    EXPECT_EQ(ov(o, 1).name, "B 1E 3FxCoo:Global");
    EXPECT_EQ(ov(o, 1).unit, "kN");
    EXPECT_EQ(ov(o, 2).desc, "Section Force Fy Global  B    1 E    3 N    2");
    EXPECT_EQ(ov(o, 3).name, "B 1E 3FzCoo:Global");
    // 2500 N carried at the tip, in kN.
    EXPECT_NEAR(ov(o, 1).value, 2.5, 1e-9);
    EXPECT_NEAR(ov(o, 2).value, 0.0, 1e-9);
    EXPECT_NEAR(ov(o, 3).value, 0.0, 1e-9);
    // The root carries P times 3 m about frame y.
    EXPECT_EQ(ov(o, 5).desc, "Section MomentMy Body    B    1 E    1 N    1");
    EXPECT_EQ(ov(o, 5).name, "B 1E 1MyCoo:Body");
    EXPECT_EQ(ov(o, 5).unit, "kNm");
    EXPECT_NEAR(ov(o, 5).value, 7.5, 1e-8);
    EXPECT_NEAR(ov(o, 4).value, 0.0, 1e-8);
}

TEST_F(BodySensors, NodeNumbersDeflectionsAndRotations) {
    const double p = 2500.0;
    loaded_tower(p);
    output_type o;
    // Node 1 is the element's first node, every other number its second.
    define("body momentvec 1 2 1 1;\nbody momentvec 1 2 0 1;\nbody momentvec 1 2 5 1;\n"
           "body node_defl 1 3 2 3;\nbody node_rot 1 3 2 1;\n",
           o);
    body_output::body_output_calc(&s, "1", o);
    EXPECT_NEAR(ov(o, 2).value, p * 2.0 / 1000.0, 1e-8);
    EXPECT_NEAR(ov(o, 5).value, p * 1.0 / 1000.0, 1e-8);
    EXPECT_NEAR(ov(o, 8).value, p * 1.0 / 1000.0, 1e-8);
    EXPECT_EQ(ov(o, 5).desc, "Section MomentMy Body    B    1 E    2 N    0");
    // Tip deflection P L^3 / (3 EI) + P L / kGA and slope P L^2 / (2 EI), unscaled.
    const double l = 3.0;
    const double tip = p * l * l * l / (3.0 * ei) + p * l / kga;
    EXPECT_NEAR(ov(o, 10).value, tip, 1e-9 * tip);
    EXPECT_EQ(ov(o, 10).value, s.body(1).q(13));
    EXPECT_EQ(ov(o, 10).desc, "Node deflectionux Element B    1 E    3 N    2");
    EXPECT_EQ(ov(o, 10).name, "ux");
    EXPECT_EQ(ov(o, 10).unit, "m");
    EXPECT_NEAR(ov(o, 14).value, p * l * l / (2.0 * ei), 1e-9 * p * l * l / (2.0 * ei));
    EXPECT_EQ(ov(o, 14).desc, "Node rotationty Body    B    1 E    3 N    2");
    EXPECT_EQ(ov(o, 14).name, "ty");
    EXPECT_EQ(ov(o, 14).unit, "rad");
}

// An unknown frame code gives the body frame and one error line per channel
// and step.
TEST_F(BodySensors, UnknownFrameCode) {
    loaded_tower(2500.0);
    set_frame(1.0, -1.0, -1.0);
    output_type o;
    define("body forcevec 1 3 2 4;\nbody node_rot 1 3 2 4;\n", o);
    captured_log log(dir);
    body_output::body_output_calc(&s, "1", o);
    body_output::body_output_calc(&s, " ", o);
    EXPECT_EQ(log.count(" *** ERROR ***  in coordinates system, output body forcevec\n"), 6);
    EXPECT_EQ(log.count(" *** ERROR ***  in coordinates system, output body node_rot\n"), 6);
    EXPECT_NEAR(ov(o, 1).value, 2.5, 1e-9);  // frame x, not the turned global axis
    EXPECT_EQ(ov(o, 1).desc, "Section Force Fx Body    B    1 E    3 N    2");
    EXPECT_EQ(ov(o, 1).name, "B 1E 3FxCoo:Body");
}

TEST_F(BodySensors, BodyOrElementOutOfRangeGivesEmptyChannels) {
    loaded_tower(2500.0);
    for (const char* line : {"body forcevec 0 1 1 1", "body forcevec 2 1 1 1", "body node_defl 1 0 1 1",
                             "body node_rot 1 4 1 1", "body momentvec -1.5 1 1 1"}) {
        captured_log log(dir);
        output_type o;
        define(std::string(line) + ";\n", o);
        for (int i = 1; i <= 3; ++i) o.sensor(i).ov.value = 99.0;
        body_output::body_output_calc(&s, "1", o);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(ov(o, i).value, 0.0) << line;
            EXPECT_EQ(ov(o, i).desc, " Empty") << line;
            EXPECT_EQ(ov(o, i).name, " Empty") << line;
            EXPECT_EQ(ov(o, i).unit, "-") << line;
        }
        EXPECT_EQ(log.count("ERROR"), 0) << line;
    }
    // Without a structure no body is in range.
    output_type o;
    define("body forcevec 1 1 1 1;\n", o);
    body_output::body_output_calc(nullptr, "1", o);
    EXPECT_EQ(ov(o, 1).desc, " Empty");
}

// Texts are written once: given texts and those of the first step stay.
TEST_F(BodySensors, TextsAreFilledOnce) {
    loaded_tower(2500.0);
    output_type o;
    define("body forcevec 1 3 2 2 $name(Tip shear);\n", o);
    body_output::body_output_calc(&s, "1", o);
    EXPECT_EQ(ov(o, 1).name, "Tip shear");
    EXPECT_EQ(ov(o, 1).desc, "Section Force Fx Global  B    1 E    3 N    2");
    // The tower grows a frame rotation; the description stays, the value follows.
    set_frame(-1.0, -1.0, 1.0);
    body_output::body_output_calc(&s, " ", o);
    EXPECT_NEAR(ov(o, 1).value, -2.5, 1e-9);
    EXPECT_EQ(ov(o, 1).desc, "Section Force Fx Global  B    1 E    3 N    2");
}

TEST_F(BodySensors, OnlyBodyGroupsAreTouched) {
    output_type empty;
    empty.data_format = "none";
    body_output::body_output_calc(&s, "1", empty);
    EXPECT_EQ(empty.nsensor, 0);
    output_type o;
    define("general time;\n", o);
    o.sensor(1).ov.value = 4.0;
    body_output::body_output_calc(&s, "1", o);
    EXPECT_EQ(ov(o, 1).value, 4.0);
    EXPECT_EQ(ov(o, 1).desc, "");
}

// ---- Evaluation: bearing sensors and handles ---------------------------------------

pitchsensor_type& bearing_sensor(const std::string& name, double angle, double speed) {
    pitchsensor_type* p = nullptr;
    pitchsensor::pitchsensor_add(p);
    p->name = name;
    p->angle = angle;
    p->speed = speed;
    return *p;
}

TEST_F(BodySensors, PitchAngleAndSpeed) {
    bearing_sensor("spitch1", 0.5, 0.25);
    const double r2d = 57.29577951308232;
    const struct {
        const char* line;
        double value;
        const char* desc;
        const char* name;
        const char* unit;
    } cases[] = {
        {"body pitchangle 1 1", 0.5, "Pitch angle 1", "pitch angle", "rad"},
        {"body pitchangle 1.6 1", 0.5 * r2d, "Pitch angle 1", "pitch angle", "deg"},
        {"body pitchangle 2 0.5", 0.5 * r2d, "Pitch angle 1", "pitch angle", "deg"},  // halves away from zero
        {"body pitchspeed 1 1", 0.25, "Pitch speed 1", "pitch speed", "rad"},
        {"body pitchspeed 2 1", 0.25 * r2d, "Pitch speed 1", "pitch speed", "deg"},
        // No unit to report in: nothing of an earlier step is handed on.
        {"body pitchangle 3 1", 0.0, " Empty", " Empty", " -"},
        {"body pitchangle 1 2", 0.0, "Pitch angle sensor  2 not found", "empty", "empty"},
        {"body pitchspeed 1 10", 0.0, "Pitch speed sensor 10 not found", "empty", "empty"},
    };
    for (const auto& c : cases) {
        captured_log log(dir);
        output_type o;
        define(std::string(c.line) + ";\n", o);
        o.sensor(1).ov.value = 99.0;
        body_output::body_output_calc(&s, "1", o);
        EXPECT_EQ(ov(o, 1).value, c.value) << c.line;
        EXPECT_EQ(ov(o, 1).desc, c.desc) << c.line;
        EXPECT_EQ(ov(o, 1).name, c.name) << c.line;
        EXPECT_EQ(ov(o, 1).unit, c.unit) << c.line;
    }
    // Sensor numbers beyond one column are looked up with an asterisk.
    captured_log log(dir);
    output_type o;
    define("body pitchangle 1 10;\nbody pitchangle 1 -1;\nbody pitchangle 1 2;\n", o);
    body_output::body_output_calc(&s, "1", o);
    EXPECT_EQ(log.count(" *** ERROR *** Bearing sensor spitch* not found\n"), 2);
    EXPECT_EQ(log.count(" *** ERROR *** Bearing sensor spitch2 not found\n"), 1);
    EXPECT_EQ(ov(o, 2).desc, "Pitch angle sensor -1 not found");
}

// A sensor missing at the first step and found later: its value from then on,
// the texts of the first step.
TEST_F(BodySensors, BearingSensorFoundLater) {
    output_type o;
    define("body pitchangle 2 3;\nbody tmp_gen_speed;\n", o);
    body_output::body_output_calc(&s, "1", o);
    EXPECT_EQ(ov(o, 2).value, 0.0);
    EXPECT_EQ(ov(o, 2).desc, "tmp_gen_speed sensor not found");
    EXPECT_EQ(ov(o, 2).name, "empty");
    EXPECT_EQ(ov(o, 2).unit, "empty");
    bearing_sensor("spitch3", 0.1, 0.0);
    bearing_sensor("tmp_gen_speed", 0.0, 125.0);
    body_output::body_output_calc(&s, " ", o);
    EXPECT_EQ(ov(o, 1).value, 0.1 * 57.29577951308232);
    EXPECT_EQ(ov(o, 1).desc, "Pitch angle sensor  3 not found");
    EXPECT_EQ(ov(o, 1).unit, "empty");
    EXPECT_EQ(ov(o, 2).value, 125.0);
    EXPECT_EQ(ov(o, 2).desc, "tmp_gen_speed sensor not found");

    output_type fresh;
    define("body tmp_gen_speed;\n", fresh);
    body_output::body_output_calc(&s, "1", fresh);
    EXPECT_EQ(ov(fresh, 1).value, 125.0);
    EXPECT_EQ(ov(fresh, 1).desc, "Tmp_gen_speed");
    EXPECT_EQ(ov(fresh, 1).name, "tmp_gen_speed");
    EXPECT_EQ(ov(fresh, 1).unit, "rad/s");
}

TEST_F(BodySensors, TowerReaction) {
    output_type none;
    define("body tower_reaction;\n", none);
    body_output::body_output_calc(&s, "1", none);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(ov(none, i).value, 0.0);
        EXPECT_EQ(ov(none, i).desc, " Empty");
        EXPECT_EQ(ov(none, i).name, " Empty");
        EXPECT_EQ(ov(none, i).unit, " -");
    }

    // A force handle on an array of three, a moment handle on a single
    // variable (not an array of values: not found).
    farray<double, 1> force;
    force.allocate(3);
    force(1) = 100.0;
    force(2) = -2000.0;
    force(3) = 3000.0;
    double moment = 5.0;
    handle::handle_export_arr(force, "Tower base reaction force", "N");
    handle::handle_export_var(moment, "Tower base reaction moment", "Nm");
    output_type o;
    define("body tower_reaction;\n", o);
    body_output::body_output_calc(&s, "1", o);
    const double expected[3] = {-0.1, 2.0, -3.0};
    for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(ov(o, j).value, expected[j - 1]);
        EXPECT_EQ(ov(o, j).desc, "Reaction force " + std::to_string(j));
        EXPECT_EQ(ov(o, j).name, "");
        EXPECT_EQ(ov(o, j).unit, "kN");
        EXPECT_EQ(ov(o, 3 + j).desc, " Empty");
        EXPECT_EQ(ov(o, 3 + j).unit, " -");
    }

    farray<double, 1> moments;
    moments.allocate(3);
    moments.fill(-4000.0);
    handle::handles(2).val = nullptr;
    handle::handles(2).arr = handle_array_ref{moments.data(), 1, 3};
    output_type m;
    define("body tower_reaction;\n", m);
    body_output::body_output_calc(&s, "1", m);
    EXPECT_EQ(ov(m, 4).value, 4.0);
    EXPECT_EQ(ov(m, 6).desc, "Reaction moment 3");
    EXPECT_EQ(ov(m, 6).unit, "kNm");
}

// ---- Evaluation: states of points on an element ------------------------------------

TEST_F(BodySensors, NodeStateOfAPointOnTheTower) {
    const double p = 2500.0;
    loaded_tower(p);
    output_type o;
    define("body node_state pos tower 1 0.5 7;\nbody node_state velocity tower 3 1.0 0;\n"
           "body node_state acc tower 3 0 0;\n",
           o);
    body_output::body_output_calc(&s, "1", o);
    EXPECT_EQ(ov(o, 1).desc, "Node state pos-x  tower           E:   1 Zr:   0.50");
    EXPECT_EQ(ov(o, 1).name, "pos-x");
    EXPECT_EQ(ov(o, 1).unit, "m");
    EXPECT_EQ(ov(o, 3).desc, "Node state pos-z  tower           E:   1 Zr:   0.50");
    // Half a metre up a 3 m cantilever: P z^2 (3L - z) / (6 EI) of bending
    // and P z / kGA of shear along x.
    const double z = 0.5, l = 3.0;
    const double v = p * z * z * (3.0 * l - z) / (6.0 * ei) + p * z / kga;
    EXPECT_NEAR(ov(o, 1).value, v, 1e-9 * v);
    EXPECT_NEAR(ov(o, 2).value, 0.0, 1e-15);
    EXPECT_NEAR(ov(o, 3).value, 0.5, 1e-12);
    // "velocity" reads as "vel"; the tower is at rest.
    EXPECT_EQ(ov(o, 4).desc, "Node state vel-x  tower           E:   3 Zr:   1.00");
    EXPECT_EQ(ov(o, 4).name, "vel-x");
    EXPECT_EQ(ov(o, 4).unit, "m/s");
    EXPECT_EQ(ov(o, 9).unit, "m/s^2");
    EXPECT_EQ(ov(o, 9).name, "acc-z");
    for (int i = 4; i <= 9; ++i) EXPECT_EQ(ov(o, i).value, 0.0);
}

// On an element of 4 m the relative position 0.5 is the point 2 m along it.
TEST_F(BodySensors, NodeStateRelativePosition) {
    structur::inc_body_array(s);
    body_test::beam_data d;
    d.length = 4.0;
    body_test::make_beam(s.body(1), 2, d, "mast");
    output_type o;
    define("body node_state pos mast 2 0.5 0;\n", o);
    body_output::body_output_calc(&s, "1", o);
    EXPECT_EQ(ov(o, 3).value, 6.0);
}

TEST_F(BodySensors, NodeStateEmptyChannels) {
    loaded_tower(2500.0);
    const struct {
        const char* line;
        int errors;
    } cases[] = {
        {"body node_state pos tower 1 1.0001 0", 0}, {"body node_state pos tower 1 -0.0001 0", 0},
        {"body node_state pos tower 0 0.5 0", 0},    {"body node_state pos tower 4 0.5 0", 0},
        {"body node_state xyz tower 1 0.5 0", 0},    {"body node_state pos nobody 1 0.5 0", 1},
    };
    for (const auto& c : cases) {
        captured_log log(dir);
        output_type o;
        define(std::string(c.line) + ";\n", o);
        for (int i = 1; i <= 3; ++i) o.sensor(i).ov.value = 99.0;
        body_output::body_output_calc(&s, "1", o);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(ov(o, i).value, 0.0) << c.line;
            EXPECT_EQ(ov(o, i).desc, " Empty") << c.line;
            EXPECT_EQ(ov(o, i).name, " Empty") << c.line;
            EXPECT_EQ(ov(o, i).unit, " -") << c.line;
        }
        EXPECT_EQ(log.count(" *** ERROR *** Body nobody not found\n"), c.errors) << c.line;
    }
    // Both ends of an element are valid positions.
    output_type o;
    define("body node_state pos tower 2 0 0;\nbody node_state pos tower 2 1 0;\n", o);
    body_output::body_output_calc(&s, "1", o);
    EXPECT_NEAR(ov(o, 3).value, 1.0, 1e-12);
    EXPECT_NEAR(ov(o, 6).value, 2.0, 1e-12);
}

}  // namespace
