// Akima cubic splines: build, value and first derivative.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "farray.h"
#include "imsl.h"
#include "imsl_cs.h"

namespace {

struct spline {
    int n = 0;
    std::vector<double> br;
    farray<double, 2> co;
    double value(double x) const { return imsl_cs::dcsval(x, n - 1, br.data(), co.data()); }
    double slope(double x) const { return imsl_cs::dcsder(1, x, n - 1, br.data(), co.data()); }
};

spline build(const std::vector<double>& x, const std::vector<double>& y) {
    spline s;
    s.n = static_cast<int>(x.size());
    s.br.assign(x.size(), -99.0);
    s.co.allocate(4, s.n);
    imsl_cs::dcsakm(s.n, x.data(), y.data(), s.br.data(), s.co.data());
    return s;
}

TEST(Akima, CollinearDataGiveTheStraightLineEverywhere) {
    // y = 2x - 1 on uneven spacing.
    const std::vector<double> x{-1.0, 0.5, 2.0, 6.0};
    std::vector<double> y;
    for (double v : x) y.push_back(2.0 * v - 1.0);
    imsl_error_transfer_ = 7;
    const spline s = build(x, y);
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(s.br, x);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_DOUBLE_EQ(s.co(2, i), 2.0);
        EXPECT_EQ(s.co(3, i), 0.0);
        EXPECT_EQ(s.co(4, i), 0.0);
    }
    for (double t : {-30.0, -1.0, 0.0, 1.7, 5.9, 6.0, 40.0}) {
        EXPECT_NEAR(s.value(t), 2.0 * t - 1.0, 1e-12 * (1.0 + std::abs(t))) << t;
        EXPECT_NEAR(s.slope(t), 2.0, 1e-12) << t;
    }
}

TEST(Akima, FourPointBendHasTheHandCoefficients) {
    // Segment slopes (0, 1, 0); end extensions give VAR = (-2, -1, 0, 1, 0, -1, -2)
    // and point slopes Z = (-0.5, 0.5, 0.5, -0.5).
    const spline s = build({0.0, 1.0, 2.0, 3.0}, {0.0, 0.0, 1.0, 1.0});
    const double expected[4][3] = {{0.0, -0.5, 0.5}, {0.0, 0.5, 1.5}, {1.0, 0.5, -0.5}, {1.0, -0.5, 0.0}};
    const double cubic[3] = {0.0, -1.0, 0.0};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_DOUBLE_EQ(s.co(1, i), expected[i - 1][0]) << i;
        EXPECT_DOUBLE_EQ(s.co(2, i), expected[i - 1][1]) << i;
        if (i <= 3) {
            EXPECT_DOUBLE_EQ(s.co(3, i), expected[i - 1][2]) << i;
            EXPECT_DOUBLE_EQ(s.co(4, i), cubic[i - 1]) << i;
        }
    }
    EXPECT_EQ(s.co(3, 4), 0.0);
    EXPECT_EQ(s.co(4, 4), 0.0);
    // Middle of the bend: 0.5*0.5 + 1.5*0.25 - 0.125 = 0.5, slope 0.5 + 1.5 - 0.75.
    EXPECT_DOUBLE_EQ(s.value(1.5), 0.5);
    EXPECT_DOUBLE_EQ(s.slope(1.5), 1.25);
    // First interval: -0.5 d + 0.5 d**2, also extrapolated below the table.
    EXPECT_DOUBLE_EQ(s.value(0.5), -0.125);
    EXPECT_DOUBLE_EQ(s.value(-2.0), 3.0);
    EXPECT_DOUBLE_EQ(s.slope(-2.0), -2.5);
    // Interior breakpoints give the data exactly; the last one uses the last interval.
    EXPECT_EQ(s.value(1.0), 0.0);
    EXPECT_EQ(s.value(2.0), 1.0);
    EXPECT_EQ(s.value(3.0), 1.0);
    EXPECT_DOUBLE_EQ(s.slope(3.0), -0.5);
}

TEST(Akima, ThreePointsUseTheExtendedSlopes) {
    // s1 = 1, s2 = 2: VAR(1..6) = (-1, 0, 1, 2, 3, 4), Z = (0.5, 1.5, 2.5).
    const spline s = build({0.0, 1.0, 3.0}, {0.0, 1.0, 5.0});
    EXPECT_DOUBLE_EQ(s.co(2, 1), 0.5);
    EXPECT_DOUBLE_EQ(s.co(2, 2), 1.5);
    EXPECT_DOUBLE_EQ(s.co(2, 3), 2.5);
    EXPECT_DOUBLE_EQ(s.co(3, 1), 0.5);
    EXPECT_DOUBLE_EQ(s.co(3, 2), 0.25);
    EXPECT_EQ(s.co(4, 1), 0.0);
    EXPECT_EQ(s.co(4, 2), 0.0);
    EXPECT_DOUBLE_EQ(s.value(2.0), 2.75);
    EXPECT_DOUBLE_EQ(s.slope(2.0), 2.0);
    EXPECT_DOUBLE_EQ(s.value(4.0), 7.75);  // above the table: the last cubic
}

TEST(Akima, StraightStretchNextToABendKeepsItsSlope) {
    // The two segments right of x = 2 have slope 1 (w1 = 0, w2 = 1): Z = 1 exactly.
    const spline s = build({0, 1, 2, 3, 4, 5}, {0, 0, 1, 2, 3, 4});
    EXPECT_EQ(s.co(2, 3), 1.0);
    EXPECT_EQ(s.slope(2.0), 1.0);
    EXPECT_DOUBLE_EQ(s.value(3.5), 2.5);
}

TEST(Akima, UnequalSlopeChangesWeightTheNeighbouringSlopes) {
    // Segment slopes (0, 1, 2, 4); the end extensions give
    // VAR = (-2, -1, 0, 1, 2, 4, 6, 8). At x = 2 the slope changes by 2 to the
    // right and by 1 to the left, so the slope on the left (1) weighs 2 and the
    // one on the right (2) weighs 1: Z(3) = (2*1 + 1*2)/3 = 4/3; at x = 3
    // Z(4) = (2*2 + 1*4)/3 = 8/3. With the weights swapped they would be 5/3
    // and 10/3. Z = (-1/2, 1/2, 4/3, 8/3, 5); h = 1, so
    // CO(3,i) = 3m - 2Z(i) - Z(i+1) and CO(4,i) = Z(i) + Z(i+1) - 2m.
    const spline s = build({0.0, 1.0, 2.0, 3.0, 4.0}, {0.0, 0.0, 1.0, 3.0, 7.0});
    const double expected[5][4] = {{0.0, -0.5, 0.5, 0.0},
                                   {0.0, 0.5, 2.0 / 3.0, -1.0 / 6.0},
                                   {1.0, 4.0 / 3.0, 2.0 / 3.0, 0.0},
                                   {3.0, 8.0 / 3.0, 5.0 / 3.0, -1.0 / 3.0},
                                   {7.0, 5.0, 0.0, 0.0}};
    for (int i = 1; i <= 5; ++i)
        for (int r = 1; r <= 4; ++r) EXPECT_NEAR(s.co(r, i), expected[i - 1][r - 1], 1e-15) << r << "," << i;
    // Each cubic ends on the next data point: 1 + 4/3 + 2/3 = 3, 3 + 8/3 + 5/3 - 1/3 = 7.
    EXPECT_NEAR(s.value(2.5), 1.0 + 4.0 / 6.0 + 2.0 / 12.0, 1e-15);
    EXPECT_NEAR(s.slope(3.0), 8.0 / 3.0, 1e-15);
}

TEST(Akima, TwoPointsGiveTheParabolaOfTheOneSidedExtension) {
    // s = 2, h = 2: Z = (1, 3), CO(3,1) = s/(2h) = 0.5, CO(4,1) = 0.
    const spline s = build({1.0, 3.0}, {2.0, 6.0});
    EXPECT_DOUBLE_EQ(s.co(2, 1), 1.0);
    EXPECT_DOUBLE_EQ(s.co(2, 2), 3.0);
    EXPECT_DOUBLE_EQ(s.co(3, 1), 0.5);
    EXPECT_EQ(s.co(4, 1), 0.0);
    EXPECT_DOUBLE_EQ(s.value(2.0), 3.5);
    EXPECT_DOUBLE_EQ(s.value(3.0), 6.0);
    // A level pair is constant.
    const spline flat = build({0.0, 1.0}, {4.0, 4.0});
    EXPECT_EQ(flat.value(0.3), 4.0);
    EXPECT_EQ(flat.slope(0.3), 0.0);
}

TEST(Akima, OnePointIsAConstant) {
    const spline s = build({2.0}, {7.5});
    EXPECT_EQ(s.co(1, 1), 7.5);
    EXPECT_EQ(s.co(2, 1), 0.0);
    EXPECT_EQ(s.co(3, 1), 0.0);
    EXPECT_EQ(s.co(4, 1), 0.0);
    // Evaluated with no interval, on either side of its point.
    EXPECT_EQ(s.value(1.0), 7.5);
    EXPECT_EQ(s.value(9.0), 7.5);
}

TEST(Akima, AbscissaThatComparesWithNothingStaysInTheTable) {
    const spline s = build({0.0, 1.0, 2.0}, {0.0, 1.0, 0.0});
    EXPECT_TRUE(std::isnan(s.value(std::nan(""))));
    EXPECT_EQ(imsl::iercd(), 0);
}

TEST(Akima, AbscissaeNotStrictlyIncreasingAreRefused) {
    struct bad {
        std::vector<double> x;
        int n;
        int code;
    };
    const std::vector<bad> cases{{{0.0, 1.0, 1.0, 2.0}, 4, -2},
                                 {{0.0, 2.0, 1.0}, 3, -2},
                                 {{0.0, std::nan(""), 2.0}, 3, -2},
                                 {{0.0}, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const std::vector<double> y(c.x.size(), 1.0);
        std::vector<double> br(c.x.size(), -5.0);
        std::vector<double> co(4 * c.x.size(), -6.0);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        imsl_cs::dcsakm(c.n, c.x.data(), y.data(), br.data(), co.data());
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(imsl::iercd(), c.code);
        // The code alone tells the refusal: no line on either stream.
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "");
        for (double v : br) EXPECT_EQ(v, -5.0);
        for (double v : co) EXPECT_EQ(v, -6.0);
    }
}

TEST(Akima, DerivativeOfOtherOrdersIsRefused) {
    const spline s = build({0.0, 1.0, 2.0}, {0.0, 1.0, 4.0});
    for (int order : {0, 2, 3, -1}) {
        SCOPED_TRACE(order);
        imsl_error_transfer_ = 0;
        testing::internal::CaptureStdout();
        const double d = imsl_cs::dcsder(order, 0.5, 2, s.br.data(), s.co.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  " error in dcsder, only first order derivative implemented yet\n");
        EXPECT_EQ(d, 0.0);
        EXPECT_EQ(imsl::iercd(), 1);
    }
    // The next successful call clears the code.
    s.slope(0.5);
    EXPECT_EQ(imsl::iercd(), 0);
}

}  // namespace
