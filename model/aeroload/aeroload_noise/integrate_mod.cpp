/*
 * Integrates tabulated functions, real or complex, as sums over the table's intervals, counted
 * from 1. The uneven-step routines use each interval's own width, so they need no equal spacing,
 * and with fewer than two nodes the sum stays empty and gives 0. The constant-step routine instead
 * checks its table first and uses every second node as the midpoint of a Simpson pair.
 */
#include "model/aeroload/aeroload_noise/integrate_mod.h"

#include <algorithm>
#include <cmath>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "utils/utils/ffmt.h"

namespace integrate_mod {

namespace {
constexpr double sixth = 0.16666666666666666;
}

void simpson_integrate(int n, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& y1,
                       double& result) {
    result = 0.0;
    // The values in y1 must be sampled halfway between neighbouring nodes. For x squared on one
    // interval from 0 to 2, y is 0 and 4 and y1 is 1, giving 2/6 * (0 + 4 + 4) = 8/3, the exact
    // integral.
    for (int i = 1; i <= n - 1; ++i) result += ((x(i + 1) - x(i)) * sixth) * ((y(i) + 4.0 * y1(i)) + y(i + 1));
}

void simpson_integrate_cx(int n, const farray<double, 1>& x, const farray<std::complex<double>, 1>& y,
                          const farray<std::complex<double>, 1>& y1, std::complex<double>& result) {
    result = 0.0;
    for (int i = 1; i <= n - 1; ++i) result += ((x(i + 1) - x(i)) * sixth) * ((y(i) + 4.0 * y1(i)) + y(i + 1));
}

double simpson_integrate_fct(int n, const farray<double, 1>& xtab, const farray<double, 1>& ftab,
                             const farray<double, 1>& ftab1) {
    double s = 0.0;
    for (int i = 1; i <= n - 1; ++i)
        s += ((xtab(i + 1) - xtab(i)) * sixth) * ((4.0 * ftab1(i) + ftab(i)) + ftab(i + 1));
    return s;
}

void trapez_integrate(int n, const farray<double, 1>& x, const farray<double, 1>& y, double& result) {
    result = 0.0;
    for (int i = 1; i <= n - 1; ++i) result += ((x(i + 1) - x(i)) * 0.5) * (y(i) + y(i + 1));
}

void trapez_integrate_cx(int n, const farray<double, 1>& x, const farray<std::complex<double>, 1>& y,
                         std::complex<double>& result) {
    result = 0.0;
    for (int i = 1; i <= n - 1; ++i) result += ((x(i + 1) - x(i)) * 0.5) * (y(i) + y(i + 1));
}

void order2_dxcst_integrate(int nx, const farray<double, 1>& x, const farray<double, 1>& y, double& result) {
    if (nx < 0)
        noise_annex_mod::stop_computing(
            {ffmt::line() << "!!", ffmt::line() << "!! There is a problem with NX in subroutine 'ORDER2_DXCST_INTEGRATE' ",
             ffmt::line() << "!! NX=" << nx, ffmt::line() << "!!! STOP COMPUTING !!!"});
    result = 0.0;
    // This return must come before the step is computed, which reads x(1) and x(nx).
    if (nx == 0) return;
    const double dx = (x(nx) - x(1)) / static_cast<double>(nx - 1);
    double dev = 0.0;
    for (int i = 1; i <= nx - 1; ++i) dev = std::max(dev, std::abs((x(i + 1) - x(i)) - dx));
    // The tolerance is relative to the mean step: with a step of 0.1, deviations up to 1e-7 pass.
    if (dev / dx > 1e-6)
        noise_annex_mod::stop_computing(
            {ffmt::line() << "!!",
             ffmt::line() << "!! Variable's increment not constant in subroutine 'ORDER2_DXCST_INTEGRATE' ",
             ffmt::line() << "!!! STOP COMPUTING !!!"});
    // Simpson over pairs of intervals up to the last odd-numbered point.
    const int nodd = (nx % 2 == 1) ? nx : nx - 1;
    // With nx = 6, nodd is 5 and the two passes cover points 1-3 and 3-5.
    for (int k = 1; k <= (nodd - 1) / 2; ++k)
        result += ((x(2 * k + 1) - x(2 * k - 1)) * sixth) * ((y(2 * k - 1) + 4.0 * y(2 * k)) + y(2 * k + 1));
    // An even count leaves one interval without a partner, here points 5 to 6 of six.
    if (nx % 2 == 0) result += ((y(nx - 1) + y(nx)) * 0.5) * (x(nx) - x(nx - 1));
}

}  // namespace integrate_mod
