// One step of the eddy-viscosity wake march and its profile tools.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "model/windturb/ainslie.h"

namespace {

using ainslie::hast_type;
using ainslie::profile_type;

constexpr double dr = 0.01;

profile_type radii(int nr) {
    profile_type r{};
    for (int k = 1; k <= nr; ++k) r(k) = (k - 0.5) * dr;
    return r;
}

TEST(AinslieTools, DerivativeSmoothingAndContinuity) {
    const int n = 7;
    profile_type f{};
    for (int i = 1; i <= n; ++i) f(i) = 2.0 + 3.5 * i * dr;
    const profile_type d = ainslie::drderivative(f, dr, n);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(d(i), 3.5, 1e-12) << i;

    profile_type c{};
    for (int i = 1; i <= n; ++i) c(i) = 0.75;
    const profile_type s = ainslie::smooth(c, n);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(s(i), 0.75, 1e-15) << i;
    // A spike at point 4 of 7 spreads with the weights 1, 2, 5, 2, 1 over 11.
    profile_type spike{};
    spike(4) = 11.0;
    const profile_type sp = ainslie::smooth(spike, n);
    const double expected[8] = {0.0, 0.0, 1.1, 2.0, 5.0, 2.0, 1.1, 0.0};
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(sp(i), expected[i], 1e-14) << i;

    const profile_type r = radii(n);
    const profile_type v = ainslie::integratev(c, r, n, dr);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(v(i), 0.75 * (i - 1) * dr / r(i), 1e-14) << i;
}

TEST(AinslieMarch, UniformFlowStaysUniform) {
    const int nr = 200;
    const profile_type r = radii(nr);
    auto hast = std::make_unique<hast_type>();
    for (int k = 1; k <= nr; ++k) (*hast)(1, 1, k) = 1.0;
    wake_shape_type shape;
    double eps_shear = 99.0;
    ainslie::downstream_iter(r, nr, dr, 0.05, *hast, 0.01, eps_shear, 0.015, shape);
    for (int k = 1; k <= nr; ++k) {
        EXPECT_EQ((*hast)(1, 1, k), 1.0) << k;
        EXPECT_EQ((*hast)(2, 1, k), 0.0) << k;
        EXPECT_EQ((*hast)(10, 1, k), 0.0) << k;
    }
    // The scan stops at the first interval reaching beyond 0.9: its inner point is 0.895.
    EXPECT_NEAR(shape.b, (0.895 + 1.2999999523162842) / 2.0, 1e-12);
    EXPECT_EQ(shape.defu, 0.6000000238418579 / 2.0);
    EXPECT_EQ(eps_shear, 0.015 * shape.b * shape.defu);
    EXPECT_FALSE(shape.first);
}

TEST(AinslieMarch, WidthAndDeficitHistory) {
    const int nr = 150;
    const profile_type r = radii(nr);
    auto hast = std::make_unique<hast_type>();
    // Profiles with a centre-line deficit m that are slow everywhere (below 0.95): raw width R(nr).
    auto set_profile = [&](double m) {
        for (int k = 1; k <= nr; ++k) (*hast)(1, 1, k) = 0.94 - (m - 0.06) * std::exp(-r(k) * r(k) * 1e-3);
    };
    auto raw_deficit = [&]() {
        double m = 0.0;
        for (int k = 1; k <= nr - 1; ++k) m = std::max(m, 1.0 - ((*hast)(1, 1, k) + (*hast)(1, 1, k + 1)) * 0.5);
        return m;
    };
    wake_shape_type shape;
    set_profile(0.5);
    const double m1 = raw_deficit();
    ainslie::wakebdef(r, nr, *hast, shape);
    EXPECT_NEAR(shape.defu, (0.6000000238418579 + m1) / 2.0, 1e-15);
    EXPECT_NEAR(shape.b, (r(nr) + 1.2999999523162842) / 2.0, 1e-15);
    double area = 0.0;
    for (int k = 1; k <= nr - 1; ++k)
        area += 3.141592653589793 * (r(k) + r(k + 1)) * (r(k + 1) - r(k)) *
                (1.0 - ((*hast)(1, 1, k) + (*hast)(1, 1, k + 1)) * 0.5);
    EXPECT_NEAR(shape.defarea, area, 1e-6 * area);
    set_profile(0.4);
    const double m2 = raw_deficit();
    ainslie::wakebdef(r, nr, *hast, shape);
    EXPECT_NEAR(shape.defu, (0.6000000238418579 + m1) / 2.0, 1e-15);
    EXPECT_NEAR(shape.b, r(nr), 1e-15);
    set_profile(0.3);
    ainslie::wakebdef(r, nr, *hast, shape);
    EXPECT_NEAR(shape.defu, (m2 + m1) / 2.0, 1e-15);
    EXPECT_NEAR(shape.defarea, area, 1e-6 * area);  // kept from the first step
    // A new march starts afresh whatever the last one left.
    wake_shape_type fresh;
    set_profile(0.2);
    const double m = raw_deficit();
    ainslie::wakebdef(r, nr, *hast, fresh);
    EXPECT_NEAR(fresh.defu, (0.6000000238418579 + m) / 2.0, 1e-15);
}

TEST(AinslieMarch, AStepFollowsTheMomentumEquation) {
    // U = 1 - a exp(-r^2/s^2): with V = 0 before the first step the explicit step
    // is dU/dx = (eps / r) d(r dU/dr)/dr / U, whose closed form is
    // eps (4 a / s^2)(1 - r^2/s^2) exp(-r^2/s^2) / U, up to the differencing and smoothing.
    const int nr = 400;
    const double dr_fine = 0.005, a = 0.4, s = 0.8, dx = 0.01, eps_amb = 0.02;
    profile_type r{};
    for (int k = 1; k <= nr; ++k) r(k) = (k - 0.5) * dr_fine;
    auto hast = std::make_unique<hast_type>();
    for (int k = 1; k <= nr; ++k) (*hast)(1, 1, k) = 1.0 - a * std::exp(-r(k) * r(k) / (s * s));
    wake_shape_type shape;
    double eps_shear = 0.0;
    ainslie::downstream_iter(r, nr, dr_fine, dx, *hast, eps_amb, eps_shear, 0.0, shape);
    EXPECT_EQ(eps_shear, 0.0);
    for (int k : {20, 80, 160, 240}) {
        const double q = r(k) * r(k) / (s * s), u = 1.0 - a * std::exp(-q);
        const double dudx = eps_amb * (4.0 * a / (s * s)) * (1.0 - q) * std::exp(-q) / u;
        EXPECT_NEAR((*hast)(10, 1, k), dudx, 2e-3 * std::abs(eps_amb * 4.0 * a / (s * s))) << k;
        EXPECT_NEAR((*hast)(1, 1, k), u + dx * (*hast)(10, 1, k), 1e-15) << k;
        EXPECT_EQ((*hast)(1, 2, k), (*hast)(1, 1, k));
    }
    // Continuity: r V = -integral of r dU/dx (the march's quadrature takes the mean of the
    // neighbours for each point, close to the trapezoid on a fine grid).
    double flux = 0.0;
    for (int k = 1; k <= nr - 1; ++k)
        flux += 0.5 * dr_fine * (r(k) * (*hast)(10, 1, k) + r(k + 1) * (*hast)(10, 1, k + 1));
    EXPECT_NEAR((*hast)(2, 1, nr) * r(nr), -flux, 5e-3 * std::abs(flux));
}

}  // namespace
