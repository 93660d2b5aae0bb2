// Positions, accelerations and section rotations of main-body points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/genout/genout_tools.h"
#include "model/modules/body_typesnvars.h"
#include "model/topologi/topologi_mainbody_output.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "tests/model/topologi/mainbody_sensor_support.h"

namespace {

using mbdy_sensor_test::handed;
using mbdy_sensor_test::words_of;

const double pi = 3.141592653589793;

// Sensors are tested in a fixed order: build() makes the structure, def() adds one sensor line to
// object, and run() sets the sensors up and evaluates them. Results are read from the global list
// handed, which the writer installed by the base fixture fills in channel order. A sensor's
// position in that list therefore depends on how many channels the sensors defined before it take.
class MbdyStates : public mbdy_sensor_test::structure_model {
protected:
    void def(const std::vector<std::string>& w) { topologi_mainbody_output::mbdy_output_def(words_of(w), &mf, object); }
    void run() {
        // Set-up must come before evaluation, and handed is emptied in between so that index 0 is
        // the first channel of this run. Status "1" is one of the two for which record_value
        // stores a value.
        topologi_mainbody_output::mbdy_output_init(object);
        handed.clear();
        topologi_mainbody_output::mbdy_output_calc("1", object);
    }
    // Returns the body holding element e of a main body and sets eb to the element's number within
    // that body. The two numbers can differ when a main body is split. The pointer is dereferenced
    // directly, so name and element must exist.
    body_type& body_of(const std::string& mbdy, int e, int& eb) {
        body_type* b = nullptr;
        topologi_mainbody_typesnvars::get_bodynelem_by_mbdy_namenelemnr(mbdy, e, b, eb);
        return *b;
    }
    masterfile_type mf;
    output_type object;
};

// Z-rel is the relative place along the element, valid from 0 to 1 with both ends included. Three
// sensors lie inside or on the ends, and two lie 0.01 outside.
TEST_F(MbdyStates, PositionsAlongATowerElement) {
    build();
    def({"mbdy", "state", "pos", "tower", "5", "0.5", "global"});
    def({"mbdy", "state", "pos", "tower", "5", "0", "global"});
    def({"mbdy", "state", "pos", "tower", "5", "1", "global"});
    def({"mbdy", "state", "pos", "tower", "5", "-0.01", "global"});
    def({"mbdy", "state", "pos", "tower", "5", "1.01", "global"});
    run();
    ASSERT_EQ(handed.size(), 15u);
    // Element 5 runs from 8 m to 10 m up the tower (along global -z).
    const double z[3] = {-9.0, -8.0, -10.0};
    // Each position sensor takes three channels, so sensor k has its x, y and z at 3k, 3k + 1 and
    // 3k + 2. Z-rel 0.5 gives -8 - 0.5 * 2 = -9.
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(handed[3 * k].value, 0.0, 1e-9);
        EXPECT_NEAR(handed[3 * k + 1].value, 0.0, 1e-9);
        EXPECT_NEAR(handed[3 * k + 2].value, z[k], 1e-6);
    }
    EXPECT_EQ(handed[0].desc, "State pos x  Mbdy:tower E-nr:   5 Z-rel:0.50 coo: global ");
    EXPECT_EQ(handed[0].name, "State pos x  coo: global");
    EXPECT_EQ(handed[0].unit, "m");
    EXPECT_EQ(handed[5].desc, "State pos z  Mbdy:tower E-nr:   5 Z-rel:0.00 coo: global ");
    // The two points outside the element still take three channels each, so sensors defined after
    // an invalid one keep their channel numbers.
    for (int j = 9; j < 15; ++j) {
        EXPECT_EQ(handed[j].value, 0.0);
        EXPECT_EQ(handed[j].desc, " Empty");
        EXPECT_EQ(handed[j].name, " Empty");
        EXPECT_EQ(handed[j].unit, " -");
    }
}

// Channels by sensor: 0-2 acg, 3-5 acc, 6-8 position in blade1's frame, 9-11 position with a zero
// offset, 12-14 velocity.
TEST_F(MbdyStates, AccelerationWithGravityAndOtherFrames) {
    build();
    def({"mbdy", "state", "acg", "tower", "3", "0.5", "global"});
    def({"mbdy", "state", "acc", "tower", "3", "0.5", "global"});
    def({"mbdy", "state", "pos", "tower", "5", "0.5", "blade1"});
    def({"mbdy", "state_at", "pos", "tower", "5", "0.5", "global", "0.0", "0.0"});
    // Element 4 is blade1's last, so this point lies in the second of its two bodies and the
    // element number has to be translated to that body.
    def({"mbdy", "state", "vel", "blade1", "4", "1.0", "blade1"});
    run();
    ASSERT_EQ(handed.size(), 15u);
    // At rest only gravity remains.
    EXPECT_NEAR(handed[0].value, 0.0, 1e-9);
    EXPECT_NEAR(handed[1].value, 0.0, 1e-9);
    // acg and acc are taken at the same point, so the difference between this z value and the zero
    // in channel 5 is the gravity term alone.
    EXPECT_NEAR(handed[2].value, -9.816, 1e-9);
    EXPECT_EQ(handed[2].unit, "m/s^2");
    EXPECT_NEAR(handed[5].value, 0.0, 1e-9);
    // (0, 0, -9) from blade1's origin (10, 0, 0), in blade1's axes, which
    // are the global ones turned 90 degrees about x.
    EXPECT_NEAR(handed[6].value, -10.0, 1e-6);
    // The point relative to the origin is (-10, 0, -9). A quarter turn about x puts blade1's y
    // axis along global z, so the -9 appears as y, and its z axis along global -y, which leaves 0.
    EXPECT_NEAR(handed[7].value, -9.0, 1e-6);
    EXPECT_NEAR(handed[8].value, 0.0, 1e-6);
    EXPECT_EQ(handed[6].name, "State pos x  coo: blade1");
    // No offset: the same point as "state".
    EXPECT_NEAR(handed[11].value, -9.0, 1e-6);
    EXPECT_EQ(handed[12].unit, "m/s");
    EXPECT_NEAR(handed[12].value, 0.0, 1e-9);
}

// The first sensor gives the point on the element axis, and the other two give the same point with
// an offset of (0.3, 0.4) in the section. Only the length of the offset and its part along the
// axis are checked, so its direction within the section is left open.
TEST_F(MbdyStates, OffsetsLieInTheCrossSection) {
    build();
    def({"mbdy", "state", "pos", "blade1", "2", "0.5", "global"});
    def({"mbdy", "state_at", "pos", "blade1", "2", "0.5", "global", "0.3", "0.4"});
    def({"mbdy", "state_at2", "pos", "blade1", "2", "0.5", "global", "0.3", "0.4"});
    run();
    ASSERT_EQ(handed.size(), 9u);
    int eb = 0;
    // eb is filled by this call and then picks the element whose geometry gives the axis. Element
    // 2 of the main body need not be element 2 of its body.
    const body_type& b = body_of("blade1", 2, eb);
    // The undeformed element axis in global axes.
    vec3 axis;
    // r12 is in the body's own frame. Multiplying by amat turns it to global axes, and dividing by
    // the length l makes it a unit vector.
    const auto& g = b.elem(eb).geometry;
    for (int i = 1; i <= 3; ++i)
        axis(i) = (b.amat(i, 1) * g.r12(1) + b.amat(i, 2) * g.r12(2) + b.amat(i, 3) * g.r12(3)) / g.l;
    for (int k = 1; k <= 2; ++k) {
        // k = 1 is state_at and k = 2 is state_at2. Both are compared with channels 0-2, and the
        // expected length is sqrt(0.09 + 0.16) = 0.5.
        double d2 = 0.0, along = 0.0;
        for (int j = 0; j < 3; ++j) {
            const double d = handed[3 * k + j].value - handed[j].value;
            d2 += d * d;
            along += d * axis(j + 1);
        }
        // The offset turns with the section, which the weight tilts by a
        // fraction of a milliradian.
        EXPECT_NEAR(std::sqrt(d2), 0.5, 1e-6) << k;
        // A tilt of one milliradian would move a 0.5 m offset by 5e-4 m along the undeformed axis,
        // which is the tolerance here.
        EXPECT_NEAR(along, 0.0, 5e-4) << k;
    }
}

// Element numbers given with decimals are cut to whole numbers: 0.7 becomes 0, which does not
// exist, and 2.9 becomes 2. The tower has 10 elements, so 11 is just past the end.
TEST_F(MbdyStates, UnknownQuantityAndMissingElementsGiveEmptyChannels) {
    build();
    def({"mbdy", "state", "speed", "tower", "3", "0.5", "global"});
    def({"mbdy", "state", "pos", "tower", "11", "0.5", "global"});
    def({"mbdy", "state", "pos", "tower", "0.7", "0.5", "global"});
    def({"mbdy", "state", "pos", "tower", "2.9", "0.0", "global"});
    structure_test::captured_log log(dir);
    run();
    ASSERT_EQ(handed.size(), 12u);
    for (int j = 0; j < 9; ++j) {
        EXPECT_EQ(handed[j].value, 0.0);
        EXPECT_EQ(handed[j].desc, " Empty");
    }
    // One message each for elements 11 and 0.7. The unknown quantity "speed" names an existing
    // element, so it gives empty channels without this message.
    EXPECT_EQ(log.count("*** ERROR *** Error finding body based on main body name and element number"), 2);
    // 2.9 is element 2, which starts 2 m up.
    EXPECT_NEAR(handed[11].value, -2.0, 1e-6);
    EXPECT_EQ(handed[9].desc, "State pos x  Mbdy:tower E-nr:   2 Z-rel:0.00 coo: global ");
}

// Section rotations: the tower's frame is turned so that the section at its
// root has the orientation Q in global axes (no deformation).
class MbdyRotations : public MbdyStates {
protected:
    void SetUp() override {
        MbdyStates::SetUp();
        // Without the static solution the tower is undeformed, so the section orientation at the
        // root follows from the frame matrix alone and can be set exactly.
        build(false);
        int eb = 0;
        // The pointer refers into the model's list of bodies, so it is taken after build() and
        // holds only until the model is built again.
        tower = &body_of("tower", 1, eb);
    }
    // Section axes at the tower's root turned to q: the frame is q E^T.
    std::vector<double> rotation(const mat33& q, const std::string& sub) {
        // The sensor sees the section as amat * E, with E = local_vec. E is orthonormal, so
        // setting amat = q E^T gives amat * E = q whatever axes the element was given.
        const mat33& e = tower->elem(1).geometry.local_vec;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                double s = 0.0;
                for (int k = 1; k <= 3; ++k) s += q(i, k) * e(j, k);
                tower->amat(i, j) = s;
            }
        // A fresh object drops the sensor of the previous call, so handed holds just this one. The
        // result has three or four values, depending on sub.
        object = output_type{};
        def({"mbdy", "state_rot", sub, "tower", "1", "0", "global"});
        run();
        std::vector<double> v;
        for (const auto& h : handed) v.push_back(h.value);
        return v;
    }
    // Turns vectors about x by the right-hand rule, so that 90 degrees takes y to z. Here and in
    // the other builders the entries not assigned rely on mat33 starting at zero.
    static mat33 rx(double deg) {
        const double a = deg * pi / 180.0;
        mat33 m;
        m(1, 1) = 1.0;
        m(2, 2) = std::cos(a);
        m(2, 3) = -std::sin(a);
        m(3, 2) = std::sin(a);
        m(3, 3) = std::cos(a);
        return m;
    }
    // 90 degrees takes z to x, which is why the minus sign stands in the lower left corner here
    // and not above the diagonal as in rx and rz.
    static mat33 ry(double deg) {
        const double a = deg * pi / 180.0;
        mat33 m;
        m(2, 2) = 1.0;
        m(1, 1) = std::cos(a);
        m(1, 3) = std::sin(a);
        m(3, 1) = -std::sin(a);
        m(3, 3) = std::cos(a);
        return m;
    }
    static mat33 rz(double deg) {
        const double a = deg * pi / 180.0;
        mat33 m;
        m(3, 3) = 1.0;
        m(1, 1) = std::cos(a);
        m(1, 2) = -std::sin(a);
        m(2, 1) = std::sin(a);
        m(2, 2) = std::cos(a);
        return m;
    }
    // Gives a * b, so b acts first on a column vector. The sum is built up in m itself and needs
    // it to start at zero.
    static mat33 product(const mat33& a, const mat33& b) {
        mat33 m;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                for (int k = 1; k <= 3; ++k) m(i, j) += a(i, k) * b(k, j);
        return m;
    }
    body_type* tower = nullptr;
};

// The size is asserted first so that the loop cannot read past the end of got. The assertion
// leaves only this helper, and the calling test goes on.
void expect_values(const std::vector<double>& got, const std::vector<double>& want, double tol, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t j = 0; j < want.size(); ++j) EXPECT_NEAR(got[j], want[j], tol) << what << " " << j;
}

TEST_F(MbdyRotations, ClosedForms) {
    const double r2 = std::sqrt(0.5);
    mat33 id;
    for (int i = 1; i <= 3; ++i) id(i, i) = 1.0;
    // Euler parameters come with the scalar part first, and axis-angle gives the angle in radians
    // before the axis. For no rotation the axis is undefined and is reported as zero.
    expect_values(rotation(id, "eulerp"), {1, 0, 0, 0}, 1e-12, "identity eulerp");
    expect_values(rotation(id, "axisangle"), {0, 0, 0, 0}, 1e-12, "identity axisangle");
    for (const char* sub : {"eulerang_xyz", "eulerang_yxz", "proj_ang"})
        expect_values(rotation(id, sub), {0, 0, 0}, 1e-9, std::string("identity ") + sub);
    // Euler parameters use the half angle: for 90 degrees about z, cos 45 = sin 45 = 0.7071 in r0
    // and r3.
    expect_values(rotation(rz(90), "eulerp"), {r2, 0, 0, r2}, 1e-12, "z90 eulerp");
    expect_values(rotation(rz(90), "axisangle"), {pi / 2, 0, 0, 1}, 1e-9, "z90 axisangle");
    for (const char* sub : {"eulerang_xyz", "eulerang_yxz", "proj_ang"})
        expect_values(rotation(rz(90), sub), {0, 0, 90}, 1e-9, std::string("z90 ") + sub);
    expect_values(rotation(rx(180), "eulerp"), {0, 1, 0, 0}, 1e-9, "x180 eulerp");
    expect_values(rotation(rx(180), "axisangle"), {pi, 1, 0, 0}, 1e-7, "x180 axisangle");
    // The angle stays positive and the sign moves to the axis, so -100 degrees about +x reads as
    // 100 degrees about -x.
    expect_values(rotation(rx(-100), "axisangle"), {100 * pi / 180, -1, 0, 0}, 1e-9, "-x100 axisangle");
    // 170 degrees about -x is told as 190 degrees about +x.
    expect_values(rotation(rx(-170), "axisangle"), {190 * pi / 180, 1, 0, 0}, 1e-9, "-x170 axisangle");
    // Rx(30) Ry(40) is already in the x-y-z order, so that sensor returns 30, 40 and 0. The other
    // two sequences must split the same matrix into different angles.
    const mat33 r = product(rx(30), ry(40));
    expect_values(rotation(r, "eulerang_xyz"), {30, 40, 0}, 1e-9, "xyz");
    // R = Ry(ty) Rx(tx) Rz(tz): sin tx = -R(2,3) = sin 30 cos 40, and so on.
    const double tx = std::asin(0.5 * std::cos(40 * pi / 180));
    const double ty = std::atan2(std::sin(40 * pi / 180), std::cos(30 * pi / 180) * std::cos(40 * pi / 180));
    const double tz = std::atan2(0.5 * std::sin(40 * pi / 180), std::cos(30 * pi / 180));
    expect_values(rotation(r, "eulerang_yxz"), {tx * 180 / pi, ty * 180 / pi, tz * 180 / pi}, 1e-9, "yxz");
    // The same angles as plain numbers, so that a slip in the formulas above would show:
    // asin(0.383) = 22.52 degrees.
    expect_values(rotation(r, "eulerang_yxz"), {22.52, 44.09, 20.36}, 0.01, "yxz rounded");
    // The first angle agrees with atan(sin 30 / (cos 30 cos 40)) = 37.00 degrees, and the third
    // equals tz of the yxz sequence.
    expect_values(rotation(r, "proj_ang"), {37.00, 40, 20.36}, 0.01, "proj_ang");
    // A quarter turn about y: the arcsine of a value at 1 gives 90, not a
    // non-number.
    const std::vector<double> y90 = rotation(ry(90), "eulerang_xyz");
    ASSERT_EQ(y90.size(), 3u);
    EXPECT_NEAR(y90[1], 90.0, 1e-6);
    // At 90 degrees about the middle axis only a combination of the first and third angles is
    // determined, so those two are merely required to be numbers.
    EXPECT_FALSE(std::isnan(y90[0]) || std::isnan(y90[1]) || std::isnan(y90[2]));
}

TEST_F(MbdyRotations, TextsRatesAndEmptySensors) {
    // The returned values are ignored here, since rotation() leaves the full records, texts
    // included, in handed.
    rotation(rz(90), "eulerp");
    ASSERT_EQ(handed.size(), 4u);
    EXPECT_EQ(handed[0].desc, "State_rot eulerp r0 Mbdy:tower E-nr:   1 Z-rel:0.00 coo: global ");
    EXPECT_EQ(handed[0].name, "eulerp r0 coo: global");
    EXPECT_EQ(handed[0].unit, "-");
    rotation(rz(90), "eulerang_xyz");
    EXPECT_EQ(handed[2].name, "eulerang_xyz tz coo: global");
    EXPECT_EQ(handed[2].unit, "deg");
    EXPECT_EQ(rotation(rz(90), "omega").size(), 3u);
    EXPECT_EQ(handed[0].unit, "rad/s");
    EXPECT_EQ(handed[0].value, 0.0);
    rotation(rz(90), "omegadot");
    EXPECT_EQ(handed[0].unit, "rad/s^2");
    object = output_type{};
    def({"mbdy", "state_rot", "axisangle", "tower", "1", "1.5", "global"});
    def({"mbdy", "state_rot", "proj_ang", "tower", "12", "0.5", "global"});
    run();
    // axisangle keeps its four channels and proj_ang its three even when empty. The first fails on
    // Z-rel 1.5, the second on element 12 of a tower with 10.
    ASSERT_EQ(handed.size(), 7u);
    for (const auto& h : handed) {
        EXPECT_EQ(h.value, 0.0);
        EXPECT_EQ(h.desc, " Empty");
        EXPECT_EQ(h.unit, " -");
    }
}

}  // namespace
