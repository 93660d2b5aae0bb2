// Brent minimiser, complex inner products, motion normalisation, phase
// unwrapping and the Coleman matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "analysis/misc_mat_fcn_mod.h"

namespace {

using namespace misc_mat_fcn_mod;
using cplx = std::complex<double>;

// Elements go in by a running index from 1, since farray counts from 1; the list's first value
// becomes a(1).
farray<cplx, 1> cvec(std::initializer_list<cplx> v) {
    farray<cplx, 1> a;
    a.allocate(static_cast<int>(v.size()));
    int i = 1;
    for (const cplx& z : v) a(i++) = z;
    return a;
}

// The lambda records each trial point, so the test can check the path of the search as well as its
// result.
TEST(BrentMinimiser, EvaluationSequenceAndResult) {
    std::vector<double> points;
    auto parabola = [&](double& x) {
        points.push_back(x);
        return (x - 0.3) * (x - 0.3);
    };
    const double x = fmin(-1.0, 1.0, parabola, 1e-9);
    ASSERT_GE(points.size(), 3u);
    // The first trial lies at the golden fraction of the bracket: -1 + 0.381966 * 2 = -0.236068.
    EXPECT_DOUBLE_EQ(points[0], -0.2360679774997898);
    // Second point: golden step into the larger part of the bracket.
    EXPECT_DOUBLE_EQ(points[1], -0.2360679774997898 + 0.3819660112501051 * (1.0 + 0.2360679774997898));
    // Near x = 0.3 the relative term gives about 3.7e-5 and swamps 1e-9 / 3, so the result is only
    // held to about 7e-5, not to the 1e-9 passed in.
    const double tol1 = 0.0001220703125 * std::abs(x) + 1e-9 / 3;
    EXPECT_NEAR(x, 0.3, 2 * tol1);
    // The result is one of the evaluated points, the last one at most about 2 tol1 from it.
    EXPECT_NE(std::find(points.begin(), points.end(), x), points.end());
    EXPECT_LE(std::abs(points.back() - x), 2.0 * tol1 + 1e-15);

    // A constant function: every trial becomes the best point; still ends.
    points.clear();
    auto flat = [&](double& u) {
        points.push_back(u);
        return 1.0;
    };
    const double xf = fmin(-1.0, 1.0, flat, 1e-9);
    EXPECT_EQ(points.back(), xf);
    EXPECT_LT(points.size(), 200u);

    // Minimum at the end of the interval: the result approaches the end.
    auto slope = [](double& u) { return u; };
    // The bound 1e-3 leaves room for a result that stops short of -1; the step tolerance there is
    // already about 1.2e-4.
    EXPECT_NEAR(fmin(-1.0, 1.0, slope, 1e-9), -1.0, 1e-3);
}

TEST(ComplexInnerProducts, WeightedAndPlain) {
    farray<double, 2> a;
    a.allocate(3, 2);
    const double rows[3][2] = {{1, 2}, {0.5, -1}, {3, 0.25}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) a(i, j) = rows[i - 1][j - 1];
    const auto vl = cvec({{1, 2}, {-0.5, 1}, {2, -1}});
    const auto vr = cvec({{0.3, -1}, {1.5, 0.5}});
    // The left vector enters conjugated: a * vr = (3.3, -1.35-i, 1.275-2.875i), and its product
    // with conj(vl) sums to 8.4 - 9.225i.
    const cplx w = weighted_vector_norm(3, 2, vl, a, vr);
    EXPECT_NEAR(w.real(), 8.4, 1e-12);
    EXPECT_NEAR(w.imag(), -9.225, 1e-12);
    // With zero columns the sum is empty and must give exactly zero.
    EXPECT_EQ(weighted_vector_norm(3, 0, vl, a, vr), cplx(0.0, 0.0));
    // The conjugated product is -1.95 - 3.35i; the plain version keeps the real part and returns a
    // zero imaginary part.
    const cplx v = vector_norm(2, cvec({{1, 2}, {-0.5, 1}}), vr);
    EXPECT_NEAR(v.real(), -1.95, 1e-12);
    EXPECT_EQ(v.imag(), 0.0);
}

TEST(MotionNormalisation, FirstOfEqualMaximaIsTheReference) {
    farray<cplx, 2> u;
    u.allocate(3, 2);
    const cplx c1[3] = {{1, 1}, {0, 2}, {-1, 0.5}};
    const cplx c2[3] = {{0.5, -0.5}, {-2, 1}, {1, 2}};
    for (int i = 1; i <= 3; ++i) {
        u(i, 1) = c1[i - 1];
        u(i, 2) = c2[i - 1];
    }
    double amp = 0.0;
    // u(2, 2) = -2+i and u(3, 2) = 1+2i share the largest modulus, sqrt(5). Dividing by the first
    // turns it into 1 and the other into -i; taking the second would give i and 1 instead.
    normalize_motion(u, 3, 2, amp);
    EXPECT_DOUBLE_EQ(amp, std::sqrt(5.0));
    EXPECT_NEAR(std::abs(u(2, 2) - cplx(1, 0)), 0.0, 1e-15);
    EXPECT_NEAR(std::abs(u(3, 2) - cplx(0, -1)), 0.0, 1e-15);
    // Every element keeps its ratio to the reference.
    for (int i = 1; i <= 3; ++i)
        EXPECT_NEAR(std::abs(u(i, 1) - c1[i - 1] / cplx(-2, 1)), 0.0, 1e-14);
}

TEST(PhaseUnwrapping, RisingAndFallingPhases) {
    const std::vector<double> phases{0, 1, 2, 3, 4, 5, 6, 7.5, 9, 11, 8, 5, 2, -1, -4};
    const int n = static_cast<int>(phases.size());
    // unwrap overwrites its argument with the modulus as real part and the continuous phase as
    // imaginary part, so each run needs a fresh sequence.
    auto wrapped = [&]() {
        farray<cplx, 1> z;
        z.allocate(n);
        for (int k = 1; k <= n; ++k) z(k) = std::polar(2.0, phases[k - 1]);
        return z;
    };
    // Steps between neighbouring phases are at most 3 in size, below pi, so both tolerances
    // recover the original phases, including the fall from 11 to -4.
    for (double tolerance : {0.0, 1.0}) {
        auto z = wrapped();
        unwrap(n, z, tolerance);
        for (int k = 1; k <= n; ++k) {
            EXPECT_NEAR(z(k).real(), 2.0, 1e-12);
            EXPECT_NEAR(z(k).imag(), phases[k - 1], 1e-5) << k;
        }
    }
    auto z = wrapped();
    unwrap(n, z, 4.0);
    for (int k = 1; k <= 10; ++k) EXPECT_NEAR(z(k).imag(), phases[k - 1], 1e-5) << k;
    // With tolerance 4 the falling samples come out whole turns higher: 8 + 2 pi = 14.28, 5 + 2 pi
    // = 11.28, 2 + 4 pi = 14.57, -1 + 4 pi = 11.57 and -4 + 6 pi = 14.85. The two-decimal values
    // explain the margin of 6e-3.
    const double tail[5] = {14.28, 11.28, 14.57, 11.57, 14.85};
    for (int k = 11; k <= n; ++k) EXPECT_NEAR(z(k).imag(), tail[k - 11], 6e-3) << k;

    // A single element has no predecessor but is still converted: -3i becomes modulus 3 and phase
    // -pi/2.
    auto one = cvec({{0.0, -3.0}});
    unwrap(1, one, 0.0);
    EXPECT_DOUBLE_EQ(one(1).real(), 3.0);
    EXPECT_DOUBLE_EQ(one(1).imag(), -std::acos(0.0));
}

TEST(PhaseUnwrapping, EmptySequenceIsLeftUntouched) {
    // An unallocated sequence must not be read, an allocated one not changed.
    farray<cplx, 1> none;
    for (int n : {0, -3}) unwrap(n, none, 0.0);
    EXPECT_FALSE(none.allocated());
    auto z = cvec({{0.0, -3.0}, {1.0, 1.0}});
    // A conversion of the first element would show here as (3, -pi/2).
    for (int n : {0, -1}) {
        unwrap(n, z, 0.0);
        EXPECT_EQ(z(1), cplx(0.0, -3.0));
        EXPECT_EQ(z(2), cplx(1.0, 1.0));
    }
}

TEST(ColemanMatrix, OneToFourBlades) {
    struct blade_case {
        int nb;
        std::vector<std::vector<double>> rows;
    };
    // Rows are blades, spaced 2 pi / nb apart; columns are the mean, then cosine and sine pairs,
    // then for even counts a column of alternating sign. Blade 2 of 3 sits at 120 degrees, hence
    // -0.5 and s3.
    const double s3 = std::sqrt(3.0) / 2;
    const std::vector<blade_case> cases{
        {1, {{1}}},
        {2, {{1, 1}, {1, -1}}},
        {3, {{1, 1, 0}, {1, -0.5, s3}, {1, -0.5, -s3}}},
        {4, {{1, 1, 0, 1}, {1, 0, 1, -1}, {1, -1, 0, 1}, {1, 0, -1, -1}}},
    };
    for (const auto& c : cases) {
        farray<double, 2> m;
        m.allocate(c.nb, c.nb);
        setup_coleman_matrix(c.nb, 0.0, m);
        for (int i = 1; i <= c.nb; ++i)
            for (int j = 1; j <= c.nb; ++j) EXPECT_NEAR(m(i, j), c.rows[i - 1][j - 1], 1e-6) << c.nb << i << j;
    }
    // An azimuth offset turns the harmonic columns, not the alternating one.
    farray<double, 2> m;
    // Four blades is the smallest count here with both harmonic and alternating columns.
    m.allocate(4, 4);
    setup_coleman_matrix(4, 0.5, m);
    EXPECT_DOUBLE_EQ(m(1, 2), std::cos(0.5));
    EXPECT_DOUBLE_EQ(m(2, 4), -1.0);
}

}  // namespace
