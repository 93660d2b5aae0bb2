// Modified Akima spline of the noise tools: slopes exact for lines and
// parabolas (and for cubics away from the ends), the Hermite evaluation at
// and between the knots, the out-of-range warning and the stops.
#include <gtest/gtest.h>

#include <cmath>

#include "model/aeroload/aeroload_noise/akima_modif.h"
#include "model/genout/genout_tools2.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"

namespace ak = akima_modif;
using noise_test::filled;
using noise_test::vec;

namespace {

// Uneven abscissae.
const farray<double, 1> xs = vec({-1.0, -0.4, 0.0, 0.7, 1.1, 2.0, 2.3, 3.5, 4.0});

farray<double, 1> values(double (*f)(double)) {
    auto y = filled(xs.size(1), 0.0);
    for (int j = 1; j <= xs.size(1); ++j) y(j) = f(xs(j));
    return y;
}

}  // namespace

TEST(NoiseAkima, LinesAndParabolasAreExactEverywhere) {
    struct curve {
        double (*f)(double);
        double (*df)(double);
    };
    const curve curves[] = {{[](double x) { return 2.0 - 0.5 * x; }, [](double) { return -0.5; }},
                            {[](double x) { return 1.0 + x - 0.75 * x * x; }, [](double x) { return 1.0 - 1.5 * x; }}};
    const int n = xs.size(1);
    for (const auto& c : curves) {
        const auto y = values(c.f);
        auto t = filled(n + 1, 42.0);
        ak::akima_init(n, xs, y, t);
        for (int j = 1; j <= n; ++j) EXPECT_NEAR(t(j), c.df(xs(j)), 1e-12) << j;
        EXPECT_EQ(t(n + 1), 42.0);
        // Between the knots the Hermite cubic is the curve itself.
        for (double p : {-0.9, 0.33, 1.5, 3.9}) {
            double v = 0.0, dv = 0.0;
            ak::akima_interp(n, xs, y, t, p, v, false);
            ak::akima_interp(n, xs, y, t, p, dv, true);
            EXPECT_NEAR(v, c.f(p), 1e-12);
            EXPECT_NEAR(dv, c.df(p), 1e-11);
        }
    }
}

TEST(NoiseAkima, CubicIsExactAwayFromTheEnds) {
    const int n = xs.size(1);
    const auto y = values([](double x) { return x * x * x - 2.0 * x + 1.0; });
    auto t = filled(n + 1, 0.0);
    ak::akima_init(n, xs, y, t);
    for (int j = 4; j <= n - 3; ++j) EXPECT_NEAR(t(j), 3.0 * xs(j) * xs(j) - 2.0, 1e-10) << j;
    // Three points are enough.
    auto t3 = filled(4, 0.0);
    ak::akima_init(3, vec({0.0, 1.0, 3.0}), vec({0.0, 1.0, 9.0}), t3);
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(t3(j), 2.0 * vec({0.0, 1.0, 3.0})(j), 1e-12);
}

// A single bump, where no cubic passes through all the data: the slopes are
// weighted means of stencils of different slope, volatility and spread, and
// every end point reaches into the added points. The values are those of the
// six weighted cubics worked out in exact rational arithmetic (Lagrange
// cubic through each stencil, its slope at the point, the largest squared
// second derivative over the stencil's span, the squared distances), then
// weighted by 1 / ((V + 1e-200) D). The bump is symmetric: the slopes are odd
// about its top, and the top's slope is 0.
TEST(NoiseAkima, BumpAgainstHandWorkedWeights) {
    const auto x = vec({0.0, 1.0, 2.0, 3.0, 4.0});
    const auto y = vec({0.0, 0.0, 1.0, 0.0, 0.0});
    auto t = filled(6, 42.0);
    ak::akima_init(5, x, y, t);
    const double want[5] = {-0.4981805076998804, 0.5356453342867357, 0.0, -0.5356453342867359, 0.49818050769988054};
    for (int j = 1; j <= 5; ++j) EXPECT_NEAR(t(j), want[j - 1], 1e-14) << j;
    EXPECT_EQ(t(6), 42.0);
}

TEST(NoiseAkima, KnotsAndArrayForm) {
    const int n = xs.size(1);
    const auto y = values([](double x) { return std::sin(x); });
    auto t = filled(n + 1, 0.0);
    ak::akima_init(n, xs, y, t);
    for (int j = 1; j < n; ++j) {
        double v = 0.0, dv = 0.0;
        ak::akima_interp(n, xs, y, t, xs(j), v, false);
        ak::akima_interp(n, xs, y, t, xs(j), dv, true);
        EXPECT_EQ(v, y(j));
        EXPECT_EQ(dv, t(j));
    }
    double v = 0.0;
    ak::akima_interp(n, xs, y, t, xs(n), v, false);
    EXPECT_NEAR(v, y(n), 1e-14);
    // The array form gives what the single point form gives, in any order.
    const auto xi = vec({3.9, -5.0, 0.1, 2.0, 7.0, -0.4});
    for (bool deriv : {false, true}) {
        auto gi = filled(6, 0.0);
        ak::akima_array_interp(n, xs, y, t, 6, xi, gi, deriv);
        for (int k = 1; k <= 6; ++k) {
            double g = 0.0;
            ak::akima_interp(n, xs, y, t, xi(k), g, deriv);
            EXPECT_EQ(gi(k), g);
        }
        if (!deriv) {
            EXPECT_EQ(gi(2), y(1));
            EXPECT_EQ(gi(5), y(n));
        } else {
            EXPECT_EQ(gi(2), 0.0);
        }
    }
    auto keep = vec({8.0});
    ak::akima_array_interp(n, xs, y, t, 0, xi, keep, false);
    EXPECT_EQ(keep(1), 8.0);
}

TEST(NoiseAkima, OutOfRangeWarning) {
    test_support::scratch_dir dir;
    const int saved = logging::logfile_unit;
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    units::open(unit, dir.file("log.txt"), units::action::write);
    logging::logfile_unit = unit;
    const auto x = vec({1.0e-150, 1.5, 2.0});
    const auto y = vec({1.0, 2.0, 4.0});
    auto t = filled(4, 0.0);
    ak::akima_init(3, x, y, t);
    double v = 0.0;
    ak::akima_interp(3, x, y, t, -0.002, v, false);
    EXPECT_EQ(v, 1.0);
    ak::akima_interp(3, x, y, t, 2.5, v, true);
    EXPECT_EQ(v, 0.0);
    units::close(unit);
    logging::logfile_unit = saved;
    const std::string w = "!! in subroutine 'AKIMA_INTERP' \n";
    EXPECT_EQ(noise_test::read_file(dir.file("log.txt")),
              "!!\n!! WARNING !!\n!! Interpolation point x=-0.2000000E-02 out of bounds: [ 0.1000000-149; "
              "0.2000000E+01]\n" + w +
                  "!!\n!! WARNING !!\n!! Interpolation point x= 0.2500000E+01 out of bounds: [ 0.1000000-149; "
                  "0.2000000E+01]\n" + w);
}

TEST(NoiseAkimaDeath, TooFewOrUnorderedPointsStop) {
    auto t = filled(4, 0.0);
    EXPECT_NOISE_STOP(ak::akima_init(2, vec({0.0, 1.0}), vec({0.0, 1.0}), t),
                      {" !!", " !! Too few points to perform spline interpolation", " !! in subroutine \"akima_init\" ",
                       " !!! STOP COMPUTATION !!!"});
    EXPECT_NOISE_STOP(ak::akima_init(3, vec({0.0, 1.0, 1.0}), vec({0.0, 1.0, 2.0}), t),
                      {" !!", " !! Abscissae not strictly increasing at point           3",
                       " !! in subroutine \"akima_init\" ", " !!! STOP COMPUTATION !!!"});
}
