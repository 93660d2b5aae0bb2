// The "body" lines of a user library's actions sub-block: the action records
// they make, and the loads, handle values and log lines that the library's
// values turn into.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "body_test_support.h"
#include "ffmt.h"
#include "model/dispatch/dll_action.h"
#include "model/modules/body_actions.h"
#include "model/modules/handle.h"
#include "model/modules/structur.h"
#include "tests/model/dll/dll_test_support.h"

namespace {

using dll_test::captured_log;
using dll_test::scratch_dir;
using dll_test::snippet_reader;

class BodyActions : public body_test::saved_run_state {
protected:
    void TearDown() override {
        handle::handles.deallocate();
        handle::nhandles = 0;
        handle::adim = 0;
        body_typesnvars::bodies = vec_view_t<body_type>{};
        quenmarglobals::error_flag = false;
        body_test::saved_run_state::TearDown();
    }

    // The lines of an actions sub-block read by the sub-block reader.
    void read(const std::string& lines) {
        snippet_reader r(dir, "begin actions ;\n" + lines + "end actions ;\n");
        dll_action::dll_action_input(r.mf, list);
    }

    // A straight body of nelem 1 m elements, its frame turned by angle about
    // global z. Records move when the list grows: the reference holds until
    // the next body is added.
    body_type& add_body(const std::string& name, int nelem, double angle = 0.0) {
        structur::inc_body_array(s);
        body_type& b = s.body(s.nbody);
        body_test::make_beam(b, nelem, body_test::beam_data{}, name);
        b.euler = utils::vec4{std::cos(angle / 2.0), 0.0, 0.0, std::sin(angle / 2.0)};
        body::body_transformations_t(b, false);
        return b;
    }

    // The library's values 1 .. n applied to the list.
    void apply(std::initializer_list<double> v) {
        farray<double, 1> values;
        values.allocate(static_cast<int>(v.size()));
        int k = 1;
        for (double x : v) values(k++) = x;
        dll_action::dll_action_call(list, values);
    }

    static bool untouched(const body_type& b) {
        for (int i = 1; i <= b.ntot; ++i)
            if (b.qextall(i) != 0.0) return false;
        return true;
    }

    scratch_dir dir;
    structur_type s;
    action_list_type list;
};

// ---- Records of the lines ---------------------------------------------------------

TEST_F(BodyActions, IgnoreTakesItsPositions) {
    captured_log log(dir);
    read("  body ignore 3 ;\n  body printvar ;\n  body ignore 2.5 ;\n  body ignore 1 ;\n");
    ASSERT_EQ(list.count, 8);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(list.sensor(i).words(2), "ignore") << i;
    EXPECT_EQ(list.sensor(1).words(1), "body");
    EXPECT_EQ(list.sensor(1).params(1), 3.0);
    for (int i = 2; i <= 3; ++i) {
        EXPECT_EQ(list.sensor(i).words(1), "") << i;
        EXPECT_EQ(list.sensor(i).params(1), 0.0) << i;
    }
    EXPECT_EQ(list.sensor(4).words(1), "body");
    EXPECT_EQ(list.sensor(4).words(2), "printvar");
    for (int k = 3; k <= 10; ++k) EXPECT_EQ(list.sensor(4).words(k), "") << k;
    // 2.5 rounds away from zero to three records; 1 makes one.
    EXPECT_EQ(list.sensor(5).params(1), 2.5);
    EXPECT_EQ(list.sensor(7).words(2), "ignore");
    EXPECT_EQ(list.sensor(7).words(1), "");
    EXPECT_EQ(list.sensor(8).words(1), "body");
    EXPECT_EQ(log.count("*** ERROR"), 0);
    // Only the fourth value is printed.
    apply({1.0, 2.0, 3.0, 4.5, 5.0, 6.0, 7.0, 8.0});
    EXPECT_EQ(log.count("local_test_var ="), 1);
    EXPECT_TRUE(log.has(" local_test_var = 4.50000000000000\n"));
}

TEST_F(BodyActions, RecordsOfTheLoadAndHandleKinds) {
    const std::string long_name(60, 'b');
    captured_log log(dir);
    read("  body force_int hub 3 2 shaft 1 ;\n  body moment_ext tower 11 1 extra ;\n"
         "  body bearing_angle pitch1 ;\n  body bearing_angle ;\n  body force_ext " + long_name + " 2 3 ;\n");
    ASSERT_EQ(list.count, 5);
    const action_sensor_type& a = list.sensor(1);
    EXPECT_EQ(a.words(1), "body");
    EXPECT_EQ(a.words(2), "force_int");
    EXPECT_EQ(a.words(3), "hub");
    EXPECT_EQ(a.words(4), "shaft");
    EXPECT_EQ(a.params(1), 3.0);
    EXPECT_EQ(a.params(2), 2.0);
    EXPECT_EQ(a.params(3), 1.0);
    for (int k = 4; k <= 10; ++k) EXPECT_EQ(a.params(k), 0.0) << k;
    for (int k = 5; k <= 10; ++k) EXPECT_EQ(a.words(k), "") << k;

    const action_sensor_type& m = list.sensor(2);
    EXPECT_EQ(m.words(2), "moment_ext");
    EXPECT_EQ(m.words(3), "tower");
    EXPECT_EQ(m.words(4), "");
    EXPECT_EQ(m.params(1), 11.0);
    EXPECT_EQ(m.params(2), 1.0);
    EXPECT_EQ(m.params(3), 0.0);

    EXPECT_EQ(list.sensor(3).words(3), "pitch1");
    EXPECT_EQ(list.sensor(4).words(2), "bearing_angle");
    EXPECT_EQ(list.sensor(4).words(3), "");
    EXPECT_EQ(list.sensor(5).words(3), std::string(50, 'b'));
    EXPECT_EQ(log.count("*** ERROR"), 0);
}

// A line that is refused leaves the list as it was; the next line takes its
// position.
TEST_F(BodyActions, RefusedLines) {
    captured_log log(dir);
    read("  body printvar ;\n  body force_extern tower 2 1 ;\n  body ignore 0 ;\n  body ignore 0.4 ;\n"
         "  body ignore -2 ;\n  body ignore 1e9 ;\n  body bearing_angle pitch1 ;\n");
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(list.sensor(1).words(2), "printvar");
    EXPECT_EQ(list.sensor(2).words(2), "bearing_angle");
    for (int line = 3; line <= 7; ++line)
        EXPECT_EQ(log.count(" *** ERROR ***  in command line " + ffmt::i(line, 12) + "  Masterfile name: " +
                            dir.file("snippet.wmx") + "\n"),
                  1)
            << line;
    EXPECT_EQ(log.count(" *** ERROR *** Action sensor neglected\n"), 5);

    // Refused as the first line of a sub-block: the list stays empty.
    action_list_type empty;
    list = empty;
    read("  body ignore 0 ;\n");
    EXPECT_EQ(list.count, 0);
}

TEST_F(BodyActions, MissingNumbersEndTheRun) {
    EXPECT_EXIT(read("  body force_ext tower 2 ;\n"), ::testing::ExitedWithCode(1),
                "Error reading parameters in command line: body force_ext");
    EXPECT_EXIT(read("  body moment_int hub 2 1 shaft ;\n"), ::testing::ExitedWithCode(1),
                "Error reading parameters in command line: body moment_int");
}

// ---- Application ---------------------------------------------------------------------

TEST_F(BodyActions, ExternalForceAlongAFrameAxis) {
    add_body("straight", 2);
    add_body("turned", 2, M_PI / 2.0);
    const body_type& straight = s.body(1);
    const body_type& turned = s.body(2);
    read("  body force_ext straight 1 3 ;\n  body force_ext turned 1 1 ;\n");
    apply({100.0, 1.0});
    // Global force entries of the frame.
    EXPECT_EQ(straight.qextall(1), 0.0);
    EXPECT_EQ(straight.qextall(2), 0.0);
    EXPECT_EQ(straight.qextall(3), 100.0);
    EXPECT_NEAR(turned.qextall(1), 0.0, 1e-15);
    EXPECT_NEAR(turned.qextall(2), 1.0, 1e-15);
    EXPECT_EQ(turned.qextall(3), 0.0);
}

// Node numbers are rounded, halves away from zero: 2.5 loads node 3 and 2.4
// node 2 (node k's translations are load entries 6k - 5 .. 6k - 3).
TEST_F(BodyActions, NodeNumbersAreRounded) {
    body_type& b = add_body("mast", 3);
    read("  body force_ext mast 2.5 1 ;\n  body force_ext mast 2.4 2 ;\n");
    apply({7.0, 9.0});
    EXPECT_EQ(b.qextall(13), 7.0);
    EXPECT_EQ(b.qextall(8), 9.0);
    EXPECT_EQ(b.qextall(7), 0.0);
    EXPECT_EQ(b.qextall(14), 0.0);
}

TEST_F(BodyActions, InternalLoadsAreEqualAndOpposite) {
    add_body("hub", 2, M_PI / 2.0);
    add_body("shaft", 2, M_PI / 6.0);
    const body_type& hub = s.body(1);
    const body_type& shaft = s.body(2);
    read("  body force_int hub 2 1 hub 2 ;\n  body moment_int hub 3 2 shaft 2 ;\n");
    apply({50.0, 5.0});
    // The pair on one node cancels; the moment pair remains: 5 about the
    // hub's y axis, which is global -x.
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(hub.qextall(i), 0.0) << i;
    for (int i = 7; i <= 12; ++i) EXPECT_EQ(hub.qextall(i), 0.0) << i;
    EXPECT_NEAR(hub.qextall(4), 0.0, 1e-14);
    EXPECT_NEAR(hub.qextall(5), 5.0, 1e-14);
    EXPECT_NEAR(hub.qextall(17), 5.0, 1e-14);  // node 3 rotations: entries 16 .. 18
    // The shaft takes global +5 x, in its own axes turned by 30 degrees.
    const double c = std::cos(M_PI / 6.0), sn = std::sin(M_PI / 6.0);
    EXPECT_NEAR(shaft.qextall(4), 5.0 * c, 1e-14);
    EXPECT_NEAR(shaft.qextall(5), -5.0 * sn, 1e-14);
    EXPECT_NEAR(shaft.qextall(10), 5.0 * c, 1e-14);  // node 2 rotations: entries 10 .. 12
    EXPECT_NEAR(shaft.qextall(11), -5.0 * sn, 1e-14);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(shaft.qextall(i), 0.0) << i;
}

TEST_F(BodyActions, MissingBodiesAreReportedAtEveryApplication) {
    body_type& hub = add_body("hub", 2);
    captured_log log(dir);
    read("  body force_ext nobody 2 1 ;\n  body force_int hub 2 3 nothing 1 ;\n");
    apply({1.0, 2.0});
    apply({1.0, 2.0});
    EXPECT_EQ(log.count(" *** ERROR *** Body nobody not found\n"), 2);
    EXPECT_EQ(log.count(" *** ERROR *** In body actions, body nobody not found - error\n"), 2);
    EXPECT_EQ(log.count(" *** ERROR *** Body nothing not found\n"), 2);
    EXPECT_EQ(log.count(" *** ERROR *** In body actions, body nothing not found - error\n"), 2);
    // The first body's half of the pair was added at both applications.
    EXPECT_EQ(hub.qextall(3), 4.0);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

// The last node takes a load silently; one beyond it, or a direction other
// than 1, 2 or 3, adds nothing and is reported at every application.
TEST_F(BodyActions, NodesAndDirectionsOutsideTheBody) {
    body_type& b = add_body("mast", 3);
    {
        captured_log log(dir);
        read("  body force_ext mast 4 1 ;\n");
        apply({3.0});
        EXPECT_EQ(b.qextall(19), 3.0);
        EXPECT_EQ(log.count("ERROR"), 0);
    }
    b.qextall.fill(0.0);
    captured_log log(dir);
    read("  body force_ext mast 5 1 ;\n  body moment_ext mast 5 1 ;\n  body force_int mast 2 1 mast 6 ;\n"
         "  body force_ext mast 2 4 ;\n  body moment_int mast 2 0 mast 2 ;\n");
    apply({3.0, 3.0, 3.0, 3.0, 3.0});
    apply({3.0, 3.0, 3.0, 3.0, 3.0});
    EXPECT_EQ(log.count(" *** ERROR ***  in external force, node number too high\n"), 6);
    EXPECT_EQ(log.count(" *** ERROR *** In body actions, direction "), 4);
    // Only the first half of the internal pair, at node 2, stays.
    EXPECT_EQ(b.qextall(1), 6.0);
    EXPECT_EQ(b.qextall(7), 6.0);
    for (int i = 8; i <= b.ntot; ++i) EXPECT_EQ(b.qextall(i), 0.0) << i;
}

TEST_F(BodyActions, BearingAngleWritesThroughAVariableHandle) {
    double pitch = 0.0;
    farray<double, 1> angles;
    angles.allocate(3);
    angles.fill(1.0);
    handle::handle_export_var(pitch, "pitch1", "rad");
    handle::handle_export_arr(angles, "pitch_all", "rad");
    captured_log log(dir);
    read("  body bearing_angle pitch1 ;\n  body bearing_angle pitch9 ;\n  body bearing_angle pitch_all ;\n");
    apply({0.125, 0.5, 0.75});
    EXPECT_EQ(pitch, 0.125);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(angles(i), 1.0);
    EXPECT_EQ(log.count("*** ERROR"), 1);
    EXPECT_TRUE(log.has("pitch_all"));
    apply({-0.25, 0.5, 0.75});
    EXPECT_EQ(pitch, -0.25);
}

TEST_F(BodyActions, PrintvarAndIgnoreLoadNothing) {
    body_type& b = add_body("mast", 2);
    captured_log log(dir);
    body_actions::body_action_input(dll_test::make_words({"body", "printvar", "mast", "2", "1"}), nullptr, list);
    body_actions::body_action_input(dll_test::make_words({"body", "ignore", "1"}), nullptr, list);
    body_actions::body_action_call(1, list, 2.5);
    body_actions::body_action_call(2, list, 2.5);
    EXPECT_EQ(log.text(), " local_test_var = 2.50000000000000\n");
    EXPECT_TRUE(untouched(b));
}

}  // namespace
