// Rotation, triad and index helpers of the analysis, and the copy of an
// operational state.
#include <gtest/gtest.h>

#include <cmath>

#include "COMMON_LIB/constants.h"
#include "analysis/misc_fcn_mod.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "model/modules/utils.h"
#include "tests/support/analysis_model.h"
#include "tests/support/rotation_reference.h"

namespace {

using namespace misc_mat_fcn_mod;

TEST(MiscMatFcn, DotProductAndPackedIndex) {
    // The products are -0.5, 8 and 7, which sum to 14.5; each is exact in binary.
    EXPECT_DOUBLE_EQ(dotproduct(vec3{1.0, 2.0, 3.5}, vec3{-0.5, 4.0, 2.0}), 14.5);
    // The expected positions follow a packed triangle numbered from 1: with i the larger and j the
    // smaller index, k = i(i-1)/2 + j. So (3,1) gives 3 + 1 = 4, and (12,12) gives 66 + 12 = 78.
    // The order of the two arguments does not matter, as (1,2) gives 1 + 1 = 2 just as (2,1)
    // would.
    EXPECT_EQ(ij2k(1, 1), 1);
    EXPECT_EQ(ij2k(1, 2), 2);
    EXPECT_EQ(ij2k(2, 2), 3);
    EXPECT_EQ(ij2k(3, 1), 4);
    EXPECT_EQ(ij2k(12, 12), 78);
    EXPECT_EQ(ij2k(25, 25), 325);
    EXPECT_EQ(ij2k(30, 30), 465);
    // Zero indices give 0, one before the first valid position, so a caller working from 1 can
    // tell it from a real entry.
    EXPECT_EQ(ij2k(0, 0), 0);
}

// R1(x1) R2(x2) R3(x3) by the elementary rotations.
mat33 t_of(const vec3& x) { return utils::matmul(utils::matmul(rot1_matrix(x(1)), rot2_matrix(x(2))), rot3_matrix(x(3))); }

// Works in two stages: the signs of the single rotations are fixed first, then t_matrix and its
// first and second directional derivatives are compared with t_of, which multiplies those same
// rotations.
TEST(MiscMatFcn, ElementaryRotationsAndTheDerivativesOfTheirProduct) {
    const double a = 0.3, c = std::cos(a), s = std::sin(a);
    const mat33 r1 = rot1_matrix(a), r2 = rot2_matrix(a);
    EXPECT_EQ(r1(1, 1), 1.0);
    EXPECT_EQ(r1(2, 2), c);
    // The minus sign sits above the diagonal for axis 1 but below it for axis 2, which makes both
    // positive turns right-handed.
    EXPECT_EQ(r1(2, 3), -s);
    EXPECT_EQ(r1(3, 2), s);
    EXPECT_EQ(r2(2, 2), 1.0);
    EXPECT_EQ(r2(1, 3), s);
    EXPECT_EQ(r2(3, 1), -s);
    EXPECT_EQ(r2(3, 3), c);
    // Directional derivatives against central differences of the product.
    const vec3 x{0.4, -0.7, 1.1}, dxi{0.3, 1.2, -0.5}, dxj{-0.8, 0.25, 0.6};
    // With this step the truncation error is of order h squared, 1e-10, and the rounding error
    // about 1e-16 / 1e-5 = 1e-11, so both stay below the 1e-9 allowed for the first derivative.
    const double h = 1e-5;
    // Gives x + f d, so that f = h and f = -h are the two ends of a central difference along d.
    auto shifted = [&](const vec3& d, double f) { return vec3{x(1) + f * d(1), x(2) + f * d(2), x(3) + f * d(3)}; };
    // The product must agree with t_matrix before its differences can serve as the reference for
    // the derivatives of t_matrix.
    const mat33 tx = t_matrix(x), px = t_of(x);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(tx(i, j), px(i, j), 1e-15);
    mat33 dt, ddt;
    dt_dx_matrix(dt, x, dxi);
    ddt_dxidxj_matrix(ddt, x, dxi, dxj);
    const mat33 tp = t_of(shifted(dxi, h)), tm = t_of(shifted(dxi, -h));
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(dt(i, j), (tp(i, j) - tm(i, j)) / (2 * h), 1e-9);
            // Mixed second difference along dxi and dxj.
            auto at = [&](double fi, double fj) {
                // The whole product is formed again for each element and each corner, which is
                // slow but keeps the reference free of the derivative formulas under test.
                return t_of(vec3{x(1) + fi * dxi(1) + fj * dxj(1), x(2) + fi * dxi(2) + fj * dxj(2),
                                 x(3) + fi * dxi(3) + fj * dxj(3)})(i, j);
            };
            // The step is larger than h because a second difference divides by its square:
            // rounding gives about 1e-16 / 4e-8 = 2.5e-9 here, but would give 2.5e-7 with 1e-5,
            // close to the tolerance.
            const double hh = 1e-4;
            // The signs of the four corners cancel the value, the slopes and the pure second
            // derivatives, which leaves the mixed derivative alone.
            const double fd = (at(hh, hh) - at(hh, -hh) - at(-hh, hh) + at(-hh, -hh)) / (4 * hh * hh);
            EXPECT_NEAR(ddt(i, j), fd, 1e-6);
        }
    // The same direction twice is symmetric in the pair.
    mat33 dd2;
    // Only the two directions change places; the order of differentiation must not alter the
    // result beyond rounding.
    ddt_dxidxj_matrix(dd2, x, dxj, dxi);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(dd2(i, j), ddt(i, j), 1e-15);
}

TEST(MiscMatFcn, RotationAboutAnAxis) {
    const double a = 0.7;
    const mat33 r3 = rot3_matrix(a);
    EXPECT_DOUBLE_EQ(r3(1, 1), std::cos(a));
    EXPECT_DOUBLE_EQ(r3(1, 2), -std::sin(a));
    EXPECT_DOUBLE_EQ(r3(2, 1), std::sin(a));
    EXPECT_DOUBLE_EQ(r3(3, 3), 1.0);
    // Exact equality is asked for: about axis 3 the general axis formula has to reduce to
    // rot3_matrix without a rounding difference. This also fixes the sense of a positive turn,
    // which the cosine check further down cannot do.
    EXPECT_EQ(rotation_matrix(vec3{0.0, 0.0, 1.0}, a), r3);
    // With angle zero every term of the axis has to drop out exactly, also for an axis that lies
    // along no coordinate direction.
    EXPECT_EQ(rotation_matrix(vec3{0.6, 0.0, 0.8}, 0.0), constants::i_3);
    // The axis itself is left in place, and a vector normal to it turns by a.
    const vec3 p{0.48, 0.6, -0.64};
    const mat33 r = rotation_matrix(p, a);
    const vec3 rp = utils::matmul(r, p);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(rp(k), p(k), 1e-15);
    const vec3 q{0.8, -0.64, 0.0};  // normal to p, |q| = 1.0245
    // The division by q.q = 1.0496 is needed because q is not a unit vector; the ratio is then the
    // cosine of the angle between q and its image.
    EXPECT_NEAR(dotproduct(utils::matmul(r, q), q) / dotproduct(q, q), std::cos(a), 1e-15);
}

// One expected triad: t is the given direction and column 3, e1 and e2 are columns 1 and 2 at zero
// twist, and e1 x e2 = t holds in each case listed.
struct chord_case {
    vec3 t;
    vec3 e1, e2;
};

TEST(MiscMatFcn, ChordSystemOfAxisDirections) {
    // Along axis 1 the rule that column 2 is normal to both t and axis 1 leaves its direction
    // open, and the last case fixes the choice as axis 2. Along axis 2 column 2 cannot be axis 2
    // itself, so it becomes axis 3.
    const chord_case cases[] = {
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
        {{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
    };
    for (const auto& c : cases) {
        mat33 e;
        chord_system(c.t, 0.0, e);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NEAR(e(k, 1), c.e1(k), 1e-15);
            EXPECT_NEAR(e(k, 2), c.e2(k), 1e-15);
            // Column 3 is compared exactly, since the direction is to be taken over as given and
            // not computed again.
            EXPECT_EQ(e(k, 3), c.t(k));
        }
    }
    mat33 e;
    // A twist turns columns 1 and 2 about t in the positive sense: for t along axis 3, column 1
    // becomes (cos 0.3, sin 0.3, 0) and column 2 becomes (-sin 0.3, cos 0.3, 0).
    chord_system(vec3{0.0, 0.0, 1.0}, 0.3, e);
    EXPECT_NEAR(e(1, 1), std::cos(0.3), 1e-15);
    EXPECT_NEAR(e(2, 1), std::sin(0.3), 1e-15);
    EXPECT_NEAR(e(1, 2), -std::sin(0.3), 1e-15);
    // A general direction: orthonormal and right-handed, column 2 normal to axis 1.
    const vec3 t{0.48, 0.6, -0.64};
    chord_system(t, 0.0, e);
    EXPECT_DOUBLE_EQ(e(1, 2), 0.0);
    EXPECT_GT(e(2, 2), 0.0);
    const vec3 c1{e(1, 1), e(2, 1), e(3, 1)}, c2{e(1, 2), e(2, 2), e(3, 2)};
    EXPECT_NEAR(dotproduct(c1, c2), 0.0, 1e-15);
    EXPECT_NEAR(dotproduct(c2, t), 0.0, 1e-15);
    // Orthogonality alone would also allow a left-handed triad; the cross product giving +t and
    // not -t rules that out.
    const vec3 x = utils::crossprod(c1, c2);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(x(k), t(k), 1e-15);
}

TEST(MiscFcn, InitialOpstateCopyTakesKinematicsOnly) {
    // Substructure 1 gets two bodies, the first with two elements and the second with none, so the
    // copy also has to cope with an empty element array.
    test_support::build_analysis_model({{{0, 2, 1.0}, {1, 0, 1.0}}, {}, {}});
    auto& op0 = model_data::substructure(1).opstate(0);
    op0.lead_values(2) = 7.0;
    op0.wind_speed = 11.0;
    op0.body_kine(1).rotation_sub = misc_mat_fcn_mod::rot3_matrix(0.2);
    // This matrix and first_derivative are allocated in the source so that a plain
    // member-by-member copy would carry them along and fail the checks below.
    op0.body_kine(1).linear_motion_mat.allocate(6, 12);
    auto& ek = op0.body_kine(1).element_kine(2);
    ek.steady_dofs(1) = 0.01;
    ek.position = vec3{1.0, 2.0, 3.0};
    ek.first_derivative.allocate(6);
    const opstate_type copy = misc_fcn_mod::initial_opstate_copy(op0, 1);
    EXPECT_EQ(copy.lead_values(2), 7.0);
    // The source holds 11, so zero shows that the wind speed is left out and not merely unset on
    // both sides.
    EXPECT_EQ(copy.wind_speed, 0.0);
    // The derivative arrays are not copied, and this flag in the copy marks them as still to be
    // computed.
    EXPECT_TRUE(copy.derivatives_pending);
    ASSERT_EQ(copy.body_kine.size(1), 2);
    EXPECT_EQ(copy.body_kine(1).rotation_sub, op0.body_kine(1).rotation_sub);
    EXPECT_FALSE(copy.body_kine(1).linear_motion_mat.allocated());
    EXPECT_EQ(copy.body_kine(2).element_kine.size(1), 0);
    const auto& ec = copy.body_kine(1).element_kine(2);
    EXPECT_EQ(ec.steady_dofs(1), 0.01);
    EXPECT_EQ(ec.position, ek.position);
    EXPECT_EQ(ec.defl_rotations, ek.defl_rotations);
    EXPECT_FALSE(ec.first_derivative.allocated());
    // The copy has storage of its own.
    ek.position(1) = -1.0;
    EXPECT_EQ(ec.position(1), 1.0);
}


// Compares element by element with an absolute tolerance and prints the row and column of a
// mismatch.
void expect_mat_near(const mat33& a, const mat33& b, double tol) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << i << "," << j;
}

TEST(MiscMatFcn, RotationParametersAndTheirAngles) {
    using test_support::mul;
    const vec3 x{0.3, -0.7, 1.1};
    const mat33 t = t_matrix(x);
    expect_mat_near(t, mul(test_support::rx(0.3), mul(test_support::ry(-0.7), test_support::rz(1.1))), 1e-15);
    EXPECT_EQ(t_matrix(vec3{}), constants::i_3);
    vec3 back;
    // Element (1,3) of the product is sin(x2), so m2ea_xyz can recover the second angle only
    // within +-pi/2. Here -0.7 lies inside that range, and all three angles come back as they went
    // in.
    m2ea_xyz(t, back);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(back(k), x(k), 1e-15);
}

TEST(MiscMatFcn, AnglesOfARotationRoundedBeyondTheUnitSine) {
    // Rotations about axis 2 by +-pi/2 whose element (1,3) rounding has put
    // one unit in the last place beyond +-1: the angle is +-pi/2, not NaN.
    const struct {
        double m13;
        double angle2;
    } cases[] = {{std::nextafter(1.0, 2.0), std::asin(1.0)}, {std::nextafter(-1.0, -2.0), std::asin(-1.0)},
                 {1.0, std::asin(1.0)}, {0.5, std::asin(0.5)}};
    for (const auto& c : cases) {
        // Only the elements that remain at a quarter turn about axis 2 are set: the cosine of the
        // second angle is zero there, so (1,1), (1,2), (2,3) and (3,3) carry nothing.
        mat33 m;
        m(1, 3) = c.m13;
        m(2, 2) = 1.0;
        m(3, 1) = -c.m13;
        vec3 a;
        m2ea_xyz(m, a);
        EXPECT_EQ(a(2), c.angle2) << c.m13;
        // At +-pi/2 the first and third rotations turn about the same line, so their separate
        // values are not determined; the test asks only that they are finite.
        EXPECT_TRUE(std::isfinite(a(1)) && std::isfinite(a(3))) << c.m13;
    }
}

TEST(MiscMatFcn, LinearisedAnglesOfATriadChange) {
    const mat33 b = t_matrix(vec3{0.4, 0.1, -0.9});
    const vec3 theta{0.02, -0.5, 1.3};
    // Since b is orthonormal, b transposed times a is the skew matrix of theta, and the three
    // angles can be read back from its off-diagonal elements.
    const mat33 a = utils::matmul(b, utils::asymmat(theta));
    const vec3 got = linear_euler_angles(a, b);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(got(k), theta(k), 1e-15);
    // Any index other than 1 or 2 is expected to act as 3; the values on both sides of the valid
    // range are tried.
    EXPECT_EQ(linear_euler_angle(a, b, 0), linear_euler_angle(a, b, 3));
    EXPECT_EQ(linear_euler_angle(a, b, 4), linear_euler_angle(a, b, 3));
}

TEST(MiscMatFcn, ProjectionAndNormalisation) {
    // The second vector is projected on the first: their product is 3 - 2 + 8 = 9 and the first
    // has squared length 9, so the factor is 1 and the first vector comes back unchanged. Dividing
    // by the length 3 instead would give three times as much.
    const vec3 p = projection_vector(vec3{1.0, 2.0, 2.0}, vec3{3.0, -1.0, 4.0});
    EXPECT_EQ(p, (vec3{1.0, 2.0, 2.0}));
    // The list fills the matrix column by column, giving (3,4,0), (0,0,2) and (1,1,1) with lengths
    // 5, 2 and sqrt(3); normalize_e scales each column by its own length.
    mat33 e{3.0, 4.0, 0.0, 0.0, 0.0, 2.0, 1.0, 1.0, 1.0};
    normalize_e(e);
    EXPECT_DOUBLE_EQ(e(1, 1), 0.6);
    EXPECT_DOUBLE_EQ(e(2, 1), 0.8);
    EXPECT_DOUBLE_EQ(e(3, 2), 1.0);
    EXPECT_DOUBLE_EQ(e(2, 3), 1.0 / std::sqrt(3.0));
}

TEST(MiscMatFcn, MeanElementSystemHalfWayBetweenTriads) {
    const mat33 t1 = t_matrix(vec3{0.2, -0.1, 0.4});
    const vec3 p{0.48, 0.6, -0.64};
    // Half of 0.8 about p.
    const mat33 half = utils::matmul(rotation_matrix(p, 0.4), t1);
    mat33 e;
    // Column 3 is input as well as output of the call, so it has to hold the element direction
    // before the call; here it is taken from the expected result.
    for (int i = 1; i <= 3; ++i) e(i, 3) = half(i, 3);
    mean_element_system_from_triads(t1, utils::matmul(rotation_matrix(p, 0.8), t1), e);
    expect_mat_near(e, half, 1e-14);
    // From 120 degrees on the quaternion's sign is taken as it comes: the
    // half turn goes the other way round, pi - 1.1 about -p.
    const vec3 mp{-0.48, -0.6, 0.64};
    // A turn of 2.2 about p, some 126 degrees, equals a turn of 2 pi - 2.2 about -p, and half of
    // that is pi - 1.1.
    const mat33 other = utils::matmul(rotation_matrix(mp, std::acos(-1.0) - 1.1), t1);
    // Column 3 must be set again to suit the other half turn, because e still holds the result of
    // the first case.
    for (int i = 1; i <= 3; ++i) e(i, 3) = other(i, 3);
    mean_element_system_from_triads(t1, utils::matmul(rotation_matrix(p, 2.2), t1), e);
    expect_mat_near(e, other, 1e-13);
}

}  // namespace

namespace {

TEST(MiscMatFcn, MotionNormalisedToItsTipReference) {
    // Two components at two nodes; the reference is the larger one at the
    // last node (the first of equal moduli), which becomes 1 with phase 0.
    farray<std::complex<double>, 2> u;
    // The first index is the component and the second the node, so u(1,2) and u(2,2) are the tip
    // values, 4i and 4, with equal moduli.
    u.allocate(2, 2);
    u(1, 1) = {1.0, 0.0};
    u(2, 1) = {0.0, 2.0};
    u(1, 2) = {0.0, 4.0};
    u(2, 2) = {4.0, 0.0};
    // A negative start value can't be a modulus, so the check on amp proves that the call wrote
    // it.
    double amp = -1.0;
    misc_mat_fcn_mod::normalize_motion(u, 2, 2, amp);
    EXPECT_EQ(amp, 4.0);
    EXPECT_NEAR(std::abs(u(1, 2) - std::complex<double>(1.0, 0.0)), 0.0, 1e-15);
    // The whole motion is divided by 4i, so the second tip component becomes 4 / (4i) = -i: it
    // keeps its phase of -90 degrees relative to the reference.
    EXPECT_NEAR(std::abs(u(2, 2) - std::complex<double>(0.0, -1.0)), 0.0, 1e-15);
    // (1 + 0i) / (4i) = -0.25i
    EXPECT_NEAR(std::abs(u(1, 1) - std::complex<double>(0.0, -0.25)), 0.0, 1e-15);

    // No motion at the last node: left as it is, never NaN.
    u(1, 2) = u(2, 2) = 0.0;
    u(1, 1) = {0.5, -0.5};
    misc_mat_fcn_mod::normalize_motion(u, 2, 2, amp);
    // The earlier 4.0 must be overwritten with zero, which tells the caller that no scaling took
    // place.
    EXPECT_EQ(amp, 0.0);
    EXPECT_EQ(u(1, 1), std::complex<double>(0.5, -0.5));
    EXPECT_EQ(u(1, 2), std::complex<double>(0.0, 0.0));
}

}  // namespace
