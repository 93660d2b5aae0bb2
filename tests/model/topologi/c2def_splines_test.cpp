/*
 * Exercises the splines that give position and twist along a centre line as functions of a
 * normalised length from 0 to 1. A centre line from make_c2 is either passed to akima_init or
 * queried directly, in which case the first query builds the splines and keeps them in the object.
 * The tests go from the break points to clamping, tangents and the frame formed from tangent and
 * twist. get_body_posnorientation also leaves its tangent in the namespace variable c2d::tangent,
 * so a test has to read it before the next call that sets it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "model/topologi/topologi_c2def.h"
#include "topologi_test_support.h"

namespace {

using topologi_test::make_c2;
namespace c2d = topologi_c2def;

// Position and twist must share one set of break points, with exact ends 0 and 1. The coefficient
// table has 4 rows and one column per break point, one more than there are intervals.
void expect_breaks(const c2def_input_type& c2, const std::vector<double>& want) {
    // This also guards the indexing of want below. A failed ASSERT leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(c2.nintervals + 1, static_cast<int>(want.size()));
    for (const farray<double, 1>* br : {&c2.x_s_break, &c2.y_s_break, &c2.z_s_break, &c2.tw_s_break}) {
        ASSERT_EQ(br->size(1), static_cast<int>(want.size()));
        for (int i = 1; i <= br->size(1); ++i) EXPECT_NEAR((*br)(i), want[static_cast<std::size_t>(i - 1)], 1e-15);
        EXPECT_EQ((*br)(1), 0.0);
        EXPECT_EQ((*br)(br->size(1)), 1.0);
    }
    EXPECT_EQ(c2.x_s_coef.size(1), 4);
    EXPECT_EQ(c2.x_s_coef.size(2), static_cast<int>(want.size()));
}

// Two sections are too few as they stand, so two points are inserted at thirds. The curve must
// still be the straight segment: t = 0.5 gives (2.5, 0, 9) and twist -0.1.
TEST(C2defSplines, TwoSectionsGiveTheStraightSegment) {
    c2def_input_type c2 = make_c2({{1, 2, 3, 0.2}, {4, -2, 15, -0.4}});
    vec3 p;
    double s = 0.0;
    c2d::get_body_pos(c2, s, p);  // the first query builds
    EXPECT_TRUE(c2.splines_built);
    expect_breaks(c2, {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0});
    for (double t : {0.0, 0.1, 0.37, 0.5, 0.9, 1.0}) {
        // get_body_pos takes the length by reference and may change it, so it gets a copy and t
        // stays good for the expected values.
        double tt = t;
        c2d::get_body_pos(c2, tt, p);
        EXPECT_NEAR(p(1), 1 + 3 * t, 1e-13);
        EXPECT_NEAR(p(2), 2 - 4 * t, 1e-13);
        EXPECT_NEAR(p(3), 3 + 12 * t, 1e-13);
        double tw = 0.0;
        c2d::get_body_twist(c2, t, tw);
        EXPECT_NEAR(tw, 0.2 - 0.6 * t, 1e-14);
    }
}

// The segments are 3 and 4 long, so the middle section lies at 3/7. Each segment gets its
// midpoint: 3/14, and (3/7 + 1)/2 = 5/7. Twist is halved in the same way, 0.4 between 0.2 and 0.6.
TEST(C2defSplines, ThreeSectionsAreRefinedAtTheirMidpoints) {
    c2def_input_type c2 = make_c2({{0, 0, 0, 0.0}, {0, 0, 3, 0.2}, {0, 4, 3, 0.6}});
    c2d::akima_init(c2);
    EXPECT_EQ(c2.nintervals, 4);
    expect_breaks(c2, {0.0, 3.0 / 14.0, 3.0 / 7.0, 5.0 / 7.0, 1.0});
    // The inserted points are spline points: the fit passes through them.
    vec3 p;
    double s = 3.0 / 14.0;
    c2d::get_body_pos(c2, s, p);
    EXPECT_NEAR(p(2), 0.0, 1e-14);
    EXPECT_NEAR(p(3), 1.5, 1e-14);
    double tw = 0.0;
    c2d::get_body_twist(c2, 3.0 / 14.0, tw);
    EXPECT_NEAR(tw, 0.1, 1e-15);
    s = 5.0 / 7.0;
    c2d::get_body_pos(c2, s, p);
    EXPECT_NEAR(p(2), 2.0, 1e-14);
    EXPECT_NEAR(p(3), 3.0, 1e-14);
    c2d::get_body_twist(c2, 5.0 / 7.0, tw);
    EXPECT_NEAR(tw, 0.4, 1e-15);
}

// With four sections nothing is inserted. The distances 1, 2 and 3 add up to 6, which puts the
// breaks at 1/6 and 3/6.
TEST(C2defSplines, BreakPointsFollowTheDistancesBetweenSections) {
    c2def_input_type c2 = make_c2({{0, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 3, 0}, {0, 0, 6, 0}});
    c2d::akima_init(c2);
    EXPECT_EQ(c2.nintervals, 3);
    expect_breaks(c2, {0.0, 1.0 / 6.0, 0.5, 1.0});
}

TEST(C2defSplines, IntpolSecIsTheStraightLineAndNotGiven) {
    const c2def_section_type a{0, 0, 0, 0.0, true}, b{2, 4, -6, 1.0, true};
    // 0.75 is halfway between 0.5 and 1.0, so each value is the mean. The result is not marked as
    // defined although both inputs are, which keeps inserted points apart from sections given in
    // the input.
    const c2def_section_type m = c2d::intpol_sec(0.75, 0.5, 1.0, a, b);
    EXPECT_DOUBLE_EQ(m.x, 1.0);
    EXPECT_DOUBLE_EQ(m.y, 2.0);
    EXPECT_DOUBLE_EQ(m.z, -3.0);
    EXPECT_DOUBLE_EQ(m.twist, 0.5);
    EXPECT_FALSE(m.defined);
    // The interval is only 5e-8 wide. Dividing by it would give a fraction of about 4 million; the
    // first section is returned instead.
    const c2def_section_type same = c2d::intpol_sec(0.7, 0.5, 0.5 + 5e-8, a, b);
    EXPECT_EQ(same.z, 0.0);
}

// A quarter circle of radius 10 in the y-z plane, 9 sections.
c2def_input_type arc() {
    std::vector<std::array<double, 4>> pts;
    for (int i = 0; i <= 8; ++i) {
        // Nine points at steps of 90/8 degrees: the line leaves the origin along z and ends at y =
        // z = 10 with twist 0.4.
        const double a = std::numbers::pi / 2 * i / 8;
        pts.push_back({0.0, 10.0 - 10.0 * std::cos(a), 10.0 * std::sin(a), 0.05 * i});
    }
    return make_c2(pts);
}

TEST(C2defQueries, ClampedEndsAndOnlyGetBodyPosWritesBack) {
    c2def_input_type c2 = arc();
    vec3 p0, p1, q;
    mat33 t0, t1, tq;
    double s = 0.0;
    c2d::get_body_pos(c2, s, p0);
    s = 1.0;
    c2d::get_body_pos(c2, s, p1);
    // The ends are the first and the last section.
    EXPECT_NEAR(p0(2), 0.0, 1e-14);
    EXPECT_NEAR(p0(3), 0.0, 1e-14);
    EXPECT_NEAR(p1(2), 10.0, 1e-13);
    EXPECT_NEAR(p1(3), 10.0, 1e-13);
    double tw = 0.0;
    c2d::get_body_twist(c2, 1.0, tw);
    EXPECT_NEAR(tw, 0.4, 1e-15);
    c2d::get_body_posnorientation(c2, 0.0, q, t0);
    c2d::get_body_posnorientation(c2, 1.0, q, t1);

    // Out-of-range lengths are clamped, and the caller's variable is changed to the clamped value.
    // The result can then be compared exactly, as it is evaluated at the very same length as the
    // end point.
    s = -0.3;
    c2d::get_body_pos(c2, s, q);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(q, p0);
    s = 1.7;
    c2d::get_body_pos(c2, s, q);
    EXPECT_EQ(s, 1.0);
    EXPECT_EQ(q, p1);

    // Being const, these cannot be written back to; the queries must clamp a copy of their own.
    const double below = -0.3, above = 1.7;
    c2d::get_body_posnorientation(c2, below, q, tq);
    EXPECT_EQ(q, p0);
    EXPECT_EQ(tq, t0);
    c2d::get_body_posnorientation(c2, above, q, tq);
    EXPECT_EQ(q, p1);
    EXPECT_EQ(tq, t1);
    double tw_above = 0.0;
    c2d::get_body_twist(c2, above, tw_above);
    EXPECT_EQ(tw_above, tw);
}

TEST(C2defQueries, TangentIsTheDerivativeOfThePosition) {
    c2def_input_type c2 = arc();
    const double h = 1e-6;
    for (double s : {0.1, 0.33, 0.61, 0.9}) {
        vec3 p, pm, pp;
        mat33 t;
        c2d::get_body_posnorientation(c2, s, p, t);
        // Named variables, because get_body_pos needs something it can write to. The lengths stay
        // within 0 to 1, so neither is clamped and the central difference keeps its width of 2h.
        double sm = s - h, sp = s + h;
        c2d::get_body_pos(c2, sm, pm);
        c2d::get_body_pos(c2, sp, pp);
        for (int i = 1; i <= 3; ++i) {
            // The two get_body_pos calls above must leave c2d::tangent alone, since it is read
            // only now. The third column of the frame is the same vector scaled to length 1.
            EXPECT_NEAR(c2d::tangent(i), (pp(i) - pm(i)) / (2 * h), 1e-5);
            EXPECT_NEAR(t(i, 3), c2d::tangent(i) / std::sqrt(c2d::tangent(1) * c2d::tangent(1) +
                                                              c2d::tangent(2) * c2d::tangent(2) +
                                                              c2d::tangent(3) * c2d::tangent(3)),
                        1e-15);
        }
        // The tangent of a normalised curve length is about the length of the line.
        EXPECT_NEAR(std::sqrt(c2d::tangent(2) * c2d::tangent(2) + c2d::tangent(3) * c2d::tangent(3)),
                    10.0 * std::numbers::pi / 2, 0.15);
    }
}

TEST(C2defQueries, BuiltOnceOnTheFirstQuery) {
    c2def_input_type c2 = arc();
    c2def_input_type other = arc();
    vec3 p;
    double s = 0.4;
    c2d::get_body_pos(c2, s, p);
    EXPECT_FALSE(other.splines_built);  // each centre line on its own first query
    const int n = c2.nintervals;
    const double* coef = c2.x_s_coef.data();
    // The splines do not follow the sections after the build, so sections have to be final before
    // the first query. The unchanged coefficient address shows that the table was not allocated
    // anew.
    c2.sec(5).y = 100.0;  // a later change does not rebuild
    vec3 q;
    c2d::get_body_pos(c2, s, q);
    EXPECT_EQ(q, p);
    EXPECT_EQ(c2.nintervals, n);
    EXPECT_EQ(c2.x_s_coef.data(), coef);
}

TEST(C2defQueries, StraightLineWithTwistTurnsTheFrame) {
    c2def_input_type c2 = make_c2({{0, 0, 0, 0.0}, {0, 0, 10, 90 * 0.017453292519943295}});
    vec3 p;
    mat33 t;
    c2d::get_body_posnorientation(c2, 0.0, p, t);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(t(i, j), i == j ? 1.0 : 0.0, 1e-14);
    c2d::get_body_posnorientation(c2, 1.0, p, t);
    // Listed column by column: after 90 degrees the local x axis points along y and the local y
    // axis along -x, while z stays on the line.
    const mat33 want{0, 1, 0, -1, 0, 0, 0, 0, 1};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(t(i, j), want(i, j), 1e-14);
    EXPECT_NEAR(p(3), 10.0, 1e-13);
}

// The length of the tangent must not matter, hence (0, 0, 2) and (3, 0, 0). Without twist the
// local y axis keeps a non-negative y component, so a tangent along -z turns x around and leaves y
// as it is. A tangent along y needs a choice of its own, as the y axis cannot follow it.
TEST(C2defQueries, FrameOfATangentAndTwist) {
    struct frame_case {
        vec3 tangent;
        double twist;
        mat33 want;  // column by column
    };
    const double c = std::cos(0.3), s = std::sin(0.3);
    const std::vector<frame_case> cases = {
        {{0, 0, 1}, 0.0, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {{0, 0, 2}, 0.3, {c, s, 0, -s, c, 0, 0, 0, 1}},
        {{0, 0, -1}, 0.0, {-1, 0, 0, 0, 1, 0, 0, 0, -1}},
        {{3, 0, 0}, 0.0, {0, 0, -1, 0, 1, 0, 1, 0, 0}},
        {{-1, 0, 0}, 0.0, {0, 0, 1, 0, 1, 0, -1, 0, 0}},
        {{0, 1, 0}, 0.0, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
        {{0, -1, 0}, 0.0, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        // Nearly along y, but not all of it: the exact axis is taken.
        {{0.001, 1, 0}, 0.0, {1, 0, 0, 0, 0, -1, 0, 1, 0}},
    };
    for (const frame_case& fc : cases) {
        mat33 t;
        c2d::get_orientation_thetaz(fc.tangent, fc.twist, t);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                EXPECT_NEAR(t(i, j), fc.want(i, j), 1e-15) << fc.tangent(1) << " " << fc.tangent(2) << " " << i << j;
    }
    mat33 t;
    // Plain scaling would give t(1, 3) of about 0.001; the exact 0 and 1 show that the tangent was
    // replaced by the axis.
    c2d::get_orientation_thetaz(vec3{0.001, 1, 0}, 0.0, t);
    EXPECT_EQ(t(1, 3), 0.0);
    EXPECT_EQ(t(2, 3), 1.0);
}

TEST(C2defQueries, GeneralTangentGivesARightHandedFrame) {
    for (const vec3& tg : {vec3{1, 2, 3}, vec3{0.5, -1, -2}, vec3{-2, 0.3, 0}, vec3{0.2, 0, -1}}) {
        for (double th : {0.0, 0.7, -2.0}) {
            mat33 t;
            c2d::get_orientation_thetaz(tg, th, t);
            const double len = std::sqrt(tg(1) * tg(1) + tg(2) * tg(2) + tg(3) * tg(3));
            for (int i = 1; i <= 3; ++i) EXPECT_NEAR(t(i, 3), tg(i) / len, 1e-15);
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) {
                    // Dot product of two columns: 1 for a column with itself, 0 for two different
                    // ones. A mirrored frame would pass this too, which is why the cross product
                    // follows.
                    double d = 0.0;
                    for (int i = 1; i <= 3; ++i) d += t(i, a) * t(i, b);
                    EXPECT_NEAR(d, a == b ? 1.0 : 0.0, 1e-14);
                }
            // x cross y = z
            EXPECT_NEAR(t(2, 1) * t(3, 2) - t(3, 1) * t(2, 2), t(1, 3), 1e-14);
            EXPECT_NEAR(t(3, 1) * t(1, 2) - t(1, 1) * t(3, 2), t(2, 3), 1e-14);
            // Twist turns x and y about the tangent, so this rule holds only without it. For the
            // tangent (1, 2, 3) the y axis is (0, 3, -2)/sqrt(13), normal to both the tangent and
            // x.
            if (th == 0.0) {
                // Untwisted: the y axis is normal to the main-body x axis, with y >= 0.
                EXPECT_NEAR(t(1, 2), 0.0, 1e-15);
                EXPECT_GE(t(2, 2), 0.0);
            }
        }
    }
}

}  // namespace
