/*
 * Evaluates the error function, the Fresnel integrals for real and complex arguments, Bessel
 * functions of the first kind, and sine and cosine of multiples of pi. The complex Fresnel
 * variants reduce to the complex error function, while the real ones choose a series, recurrence,
 * continued fraction or rational approximation by the size of the argument. The last group, built
 * on dfren1, gets its trigonometric factors from dcspxx and dsnpxx, which rest on dsinpx, dcospx
 * and the machine constants from d1mach. Statics keep the machine constants, the severity of the
 * last error report and the latest Fresnel results between calls, so these functions share state
 * across the whole process.
 */
#include "model/aeroload/aeroload_noise/special_integrals_mod.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "d1mach.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/special_integrals_moddfren1.h"
#include "model/genout/input_tools.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace special_integrals_mod {

namespace {

constexpr double pi = 3.141592653589793;
constexpr double halfpi = 1.5707963267948966;
constexpr double twopi = 6.283185307179586;
constexpr double sqrtpi = 1.7724538509055159;
constexpr double halfsqrtpi = 0.8862269254527579;
constexpr double twoopi = 0.6366197723675814;

// Modulus as the Fortran intrinsic gives it.
double cabs(cx z) { return std::hypot(z.real(), z.imag()); }

// exp(z) by its real and imaginary parts.
cx cexp(cx z) {
    const double e = std::exp(z.real());
    return {e * std::cos(z.imag()), e * std::sin(z.imag())};
}

}  // namespace

// ---- Complex arithmetic --------------------------------------------------------

cx cxprod(cx a, cx b) {
    return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

cx cxdiv(cx a, cx b) {
    const double d = b.real() * b.real() + b.imag() * b.imag();
    return {(b.real() * a.real() + b.imag() * a.imag()) / d, (b.real() * a.imag() - b.imag() * a.real()) / d};
}

cx cxinv(cx z) {
    const double d = z.real() * z.real() + z.imag() * z.imag();
    return {z.real() / d, -(z.imag() / d)};
}

cx cxpow2(cx z) { return {z.real() * z.real() - z.imag() * z.imag(), (z.real() + z.real()) * z.imag()}; }

// Principal root by halving the polar angle. atan2 gives an angle from -pi to pi, so the real part
// is not negative apart from rounding. For z = -4 the angle is pi and the root 2i; an imaginary
// part of -0.0 gives -2i instead.
cx cxsqrt(cx z) {
    const double r = std::sqrt(z.real() * z.real() + z.imag() * z.imag());
    const double theta = std::atan2(z.imag(), z.real());
    const double sr = std::sqrt(r);
    return {sr * std::cos(theta / 2.0), sr * std::sin(theta / 2.0)};
}

// Below 1e-8 the first dropped term, x^2 / 6, is under 2e-17 and cannot change 1.0 in double
// precision; the branch also avoids 0 / 0.
double sincard(double x) { return std::abs(x) > 1e-8 ? std::sin(x) / x : 1.0; }

// ---- Error function and Fresnel integrals ----------------------------------------

void calc_re_erf(double x, double& erf) {
    const double x2 = x * x;
    const double ax = std::abs(x);
    // With exp(-x^2) taken out as a factor, the terms of this series are all positive, so nothing
    // cancels. The factor 1.128... is 2 / sqrt(pi), and the odd factor x carries the sign.
    if (ax < 3.5) {
        double er = 1.0, r = 1.0;
        for (int k = 1; k <= 50; ++k) {
            r = r * x2 / (k + 0.5);
            er = er + r;
            if (std::abs(r) <= std::abs(er) * 1e-15) break;
        }
        erf = er * ((1.1283791670955126 * x) * std::exp(-x2));
    } else {
        // Asymptotic series in 1 / x^2, which would diverge if carried on for long. At |x| = 3.5
        // the last ratio is 11.5 / 12.25, so its 12 terms are still shrinking. It works on |x|,
        // and the sign is put back at the end.
        double er = 1.0, r = 1.0;
        for (int k = 1; k <= 12; ++k) {
            r = -r * (k - 0.5) / x2;
            er = er + r;
        }
        const double c0 = std::exp(-x2) / (ax * sqrtpi);
        erf = 1.0 - c0 * er;
        if (x < 0.0) erf = -erf;
    }
}

void calc_re_fresnel_integral(double x, double& c, double& s) {
    const double ax = std::abs(x);
    const double px = pi * ax;
    const double t = (0.5 * px) * ax;
    const double t2 = t * t;
    // At zero the strict stopping tests below would compare 0 < 0 and run through all their terms,
    // so the result is set directly.
    if (ax == 0.0) {
        c = 0.0;
        s = 0.0;
    } else if (ax < 2.5) {
        double r = ax;
        c = r;
        for (int k = 1; k <= 50; ++k) {
            // Ratio of successive terms of the power series for C in t = pi x^2 / 2. The
            // alternating signs cost digits as t grows, which is why other methods take over from
            // 2.5.
            r = -0.5 * r * (4.0 * k - 3.0) / k / (2.0 * k - 1.0) / (4.0 * k + 1.0) * t2;
            c = c + r;
            if (std::abs(r) < std::abs(c) * 1e-15) break;
        }
        s = ax * t / 3.0;
        r = s;
        for (int k = 1; k <= 50; ++k) {
            r = -0.5 * r * (4.0 * k - 1.0) / k / (2.0 * k + 1.0) / (4.0 * k + 3.0) * t2;
            s = s + r;
            if (std::abs(r) < std::abs(s) * 1e-15) break;
        }
    } else if (ax < 4.5) {
        // Downward recurrence for spherical Bessel functions of t, from an order high enough for
        // the arbitrary start values to die out. The start order grows with t: |x| = 2.5 gives t =
        // 9.82 and m = 59, and just below 4.5 m reaches 97.
        const int m = static_cast<int>(42.0 + 1.75 * t);
        double su = 0.0, f1 = 0.0, f0 = 1e-100;
        c = 0.0;
        s = 0.0;
        for (int k = m; k >= 0; --k) {
            const double f = (2.0 * k + 3.0) * f0 / t - f1;
            // Even orders add up to C and odd orders to S, both still carrying the unknown scale
            // of the 1e-100 seed.
            if (k % 2 == 0)
                c = c + f;
            else
                s = s + f;
            su = su + (2.0 * k + 1.0) * f * f;
            f1 = f0;
            f0 = f;
        }
        // The squares of the true functions, weighted by 2k + 1, sum to one. The root of su is
        // therefore the scale of the seed, and dividing by it makes the seed's size irrelevant.
        const double q = std::sqrt(su);
        c = c * ax / q;
        s = s * ax / q;
    } else {
        // For large |x| the oscillation is split off: f and g are smooth asymptotic series in 1 /
        // t^2, and the sine and cosine of t are applied to them below.
        double r = 1.0, f = 1.0;
        for (int k = 1; k <= 20; ++k) {
            r = -0.25 * r * (4.0 * k - 1.0) * (4.0 * k - 3.0) / t2;
            f = f + r;
        }
        r = 1.0 / (px * ax);
        double g = r;
        for (int k = 1; k <= 12; ++k) {
            r = -0.25 * r * (4.0 * k + 1.0) * (4.0 * k - 1.0) / t2;
            g = g + r;
        }
        // Takes out whole turns before the sine and cosine. Both integrals then swing around 0.5
        // with an amplitude that falls like 1 / (pi |x|).
        const double n = std::trunc(t / twopi);
        const double t0 = t - n * twopi;
        c = 0.5 + (f * std::sin(t0) - g * std::cos(t0)) / px;
        s = 0.5 - (f * std::cos(t0) + g * std::sin(t0)) / px;
    }
    // C and S are odd functions. The branches above used |x| only, so the sign is restored once
    // here.
    if (x < 0.0) {
        c = -c;
        s = -s;
    }
}

void calc_fresnel_integral(double x, double& c, double& s) {
    constexpr double eps = 5e-16;
    constexpr double fpmin = 1e-30;
    constexpr int maxit = 100;
    const double ax = std::abs(x);
    // Here |x| is below 1e-15: C equals x to full precision and S, about pi x^3 / 6, is
    // negligible.
    if (ax < std::sqrt(fpmin)) {
        c = ax;
        s = 0.0;
    } else if (ax <= 1.5) {
        // A single series feeds both integrals: odd k adds to S and even k to C, and sum swaps
        // between the two running totals. With a = |x|, k = 1 gives S = a fact / 3, k = 2 gives C
        // = a - a fact^2 / 10, and k = 3 subtracts from S. The sign therefore flips after each S
        // term only.
        double sum = 0.0, sums = 0.0, sumc = ax, sign = 1.0;
        const double fact = (halfpi * ax) * ax;
        bool odd = true;
        double term = ax, test = 0.0;
        int n = 3;
        bool converged = false;
        for (int k = 1; k <= maxit; ++k) {
            term = term * fact / k;
            sum = sum + sign * term / n;
            test = std::abs(sum) * eps;
            if (odd) {
                sign = -sign;
                sums = sum;
                sum = sumc;
            } else {
                sumc = sum;
                sum = sums;
            }
            if (term < test) {
                converged = true;
                break;
            }
            odd = !odd;
            n = n + 2;
        }
        // Running out of terms ends the run only if the last term is still above about 2.2e-8 of
        // the sum, the square root of eps. A smaller remainder is accepted.
        if (!converged && term > test * 44721359.549995795)
            noise_annex_mod::stop_computing(
                {ffmt::line() << "!!", ffmt::line() << "!! SERIES FAILED IN SUBROUTINE 'CALC_FRESNEL_INTEGRAL' ",
                 ffmt::line() << "!!! STOP COMPUTING !!!"});
        c = sumc;
        s = sums;
    } else {
        // Continued fraction of the complementary error function, modified Lentz method.
        const double pix2 = (pi * ax) * ax;
        cx b(1.0, -pix2);
        // Lentz's method starts this ratio from a huge number instead of dividing by zero, so the
        // first step gives cc = b almost exactly.
        cx cc(1.0 / fpmin, 0.0);
        cx d = cxinv(b);
        cx h = d;
        cx del(0.0, 0.0);
        int n = -1;
        bool converged = false;
        for (int k = 2; k <= maxit; ++k) {
            n = n + 2;
            // Partial numerators run -2, -12, -30 as n goes 1, 3, 5, while the real part of b
            // grows by 4 each step.
            const double a = -static_cast<double>(n * (n + 1));
            b = cx(b.real() + 4.0, b.imag());
            d = cxinv(a * d + b);
            cc = b + cxdiv(cx(a, 0.0), cc);
            del = cxprod(cc, d);
            h = cxprod(h, del);
            // h is a running product, so it has settled once its latest factor equals 1 to within
            // eps.
            if (std::abs(del.real() - 1.0) + std::abs(del.imag()) < eps) {
                converged = true;
                break;
            }
        }
        if (!converged && std::abs(del.real() - 1.0) + std::abs(del.imag()) > 2.2360679774997898e-8)
            noise_annex_mod::stop_computing(
                {ffmt::line() << "!!", ffmt::line() << "!! SERIES(II) FAILED IN SUBROUTINE 'CALC_FRESNEL_INTEGRAL' ",
                 ffmt::line() << "!!! STOP COMPUTING !!!"});
        h = cxprod(cx(ax, -ax), h);
        // Turns the scaled complementary error function into C + iS = (0.5 + 0.5i)(1 - exp(i pi
        // x^2 / 2) h), so both integrals come from one fraction.
        const cx w = cxprod(cx(0.5, 0.5), cx(1.0, 0.0) - cxprod(cx(std::cos(0.5 * pix2), std::sin(0.5 * pix2)), h));
        c = w.real();
        s = w.imag();
    }
    if (x < 0.0) {
        c = -c;
        s = -s;
    }
}

// The substitution s = sqrt(2x / pi) makes pi s^2 / 2 equal x, so x = pi / 2 asks for C(1) and
// S(1). A negative x gives NaN from the root, and that carries through to the result.
cx ecx_x(double x) {
    const double s = std::sqrt(x * 2.0 / pi);
    double c = 0.0, sn = 0.0;
    calc_fresnel_integral(s, c, sn);
    return {c, sn};
}

// The same as (1 + i) times the conjugate of ecx_x(x). For large x, where C and S both approach
// 0.5, the result approaches 1.
cx phi0sqrti_x(double x) {
    const cx e = ecx_x(x);
    return {e.real() + e.imag(), e.real() - e.imag()};
}

void calc_cx_erf(cx z, cx& erf) {
    const double a0 = cabs(z);
    const cx z2(z.real() * z.real() - z.imag() * z.imag(), 2.0 * z.real() * z.imag());
    const cx c0 = cexp(-z2);
    // Works in the right half-plane, where the asymptotic form below holds, and uses erf(-z) =
    // -erf(z) at the end to return to the left one.
    const cx z1 = z.real() < 0.0 ? -z : z;
    if (a0 <= 5.8) {
        cx cs = z1, cr = z1;
        for (int k = 1; k <= 120; ++k) {
            cr = cxprod(cxprod(cr, z1), z1) / (k + 0.5);
            cs = cs + cr;
            // Relative test on the complex terms. At z = 0 the ratio is 0 / 0 and the NaN fails
            // the test, so the loop runs its 120 turns; the sum stays zero and so does the result.
            if (cabs(cxdiv(cr, cs)) < 1e-15) break;
        }
        erf = cxprod(2.0 * c0, cs) / sqrtpi;
    } else {
        const cx z1sq = cxprod(z1, z1);
        cx cl = cxinv(z1), cr = cl;
        // Asymptotic series, cut at 13 terms. At the switch point |z|^2 is 33.6, so the last ratio
        // is 12.5 / 33.6 and the terms are still falling.
        for (int k = 1; k <= 13; ++k) {
            cr = cxdiv(-cr * (k - 0.5), z1sq);
            cl = cl + cr;
            if (cabs(cxdiv(cr, cl)) < 1e-15) break;
        }
        erf = cx(1.0, 0.0) - cxprod(c0, cl) / sqrtpi;
    }
    if (z.real() < 0.0) erf = -erf;
}

void calc_cx_fresnel_integral(cx z, cx& e) {
    // Rotates and scales z by sqrt(pi) / 2 (1 - i). Multiplying the error function of that by (1 +
    // i) / 2 then gives C + iS, which is what the last line writes out by parts.
    const cx w(halfsqrtpi * (z.real() + z.imag()), halfsqrtpi * (z.imag() - z.real()));
    cx e1;
    calc_cx_erf(w, e1);
    e = cx(0.5 * (e1.real() - e1.imag()), 0.5 * (e1.real() + e1.imag()));
}

// Complex counterpart of ecx_x with the same substitution. cxsqrt picks the principal root, so its
// branch cut along the negative real axis carries over to this function.
cx ecx_z(cx z) {
    const cx w(twoopi * z.real(), twoopi * z.imag());
    cx e;
    calc_cx_fresnel_integral(cxsqrt(w), e);
    return e;
}

cx phi0sqrti_z(cx z) {
    const cx e = ecx_z(z);
    return {e.real() + e.imag(), e.real() - e.imag()};
}

// Divides an error function of sqrt(i conj(z)) by sqrt(z) and multiplies by (1 - i) / 2. z must be
// non-zero because its root is the divisor.
cx escxs_z(cx z) {
    const cx w = cxprod(cx(0.0, 1.0), std::conj(z));
    cx e1;
    calc_cx_erf(cxsqrt(w), e1);
    const cx q = cxdiv(e1, cxsqrt(z));
    return {0.5 * (q.real() + q.imag()), 0.5 * (q.imag() - q.real())};
}

// ---- Bessel functions --------------------------------------------------------------

void rjbesl(double x, double alpha, int nb, farray<double, 1>& b, int& ncalc) {
    // (k - 1)! for k = 1 .. 25.
    static const double fact[25] = {1.0,
                                    1.0,
                                    2.0,
                                    6.0,
                                    24.0,
                                    120.0,
                                    720.0,
                                    5040.0,
                                    40320.0,
                                    362880.0,
                                    3628800.0,
                                    39916800.0,
                                    479001600.0,
                                    6227020800.0,
                                    87178291200.0,
                                    1307674368000.0,
                                    20922789888000.0,
                                    355687428096000.0,
                                    6402373705728000.0,
                                    121645100408832000.0,
                                    2432902008176640000.0,
                                    51090942171709440000.0,
                                    1124000727777607680000.0,
                                    25852016738884976640000.0,
                                    620448401733239439360000.0};
    // One-based access: factk(k) is (k - 1)!. The expansion below asks for at most factk(24), with
    // m = 11, so the 25 entries suffice.
    auto factk = [&](int k) { return fact[k - 1]; };
    constexpr double enten = 1e38, ensig = 1e17, rtnsig = 1e-4, enmten = 1.2e-37, xlarge = 50000.0;
    constexpr double pi2 = 0.6366197723675814, twopi1 = 6.28125, twopi2 = 0.001935307179586477;

    if (x > xlarge)
        noise_annex_mod::log_lines({ffmt::line() << "!! WARNING", ffmt::line() << "!! WARNING",
                                    ffmt::line() << "!! WARNING",
                                    ffmt::line() << "!! X=" << x << " ARGUMENT OF BESSEL FCT. LARGER THAN LIMIT="
                                                 << xlarge,
                                    ffmt::line() << "!! IN SUBROUTINE 'RJBESL'... CONTINUING ANYWAY...!"});
    // Arguments outside the range return with a negative ncalc as the signal: nb = 5 gives -1 and
    // nb = -2 gives -3. Only b(1) is written, and only if nb allows it.
    if (!(nb > 0 && x >= 0.0 && x <= xlarge && alpha >= 0.0 && alpha < 1.0)) {
        if (nb >= 1) b(1) = 0.0;
        ncalc = std::min(nb, 0) - 1;
        return;
    }
    const int magx = static_cast<int>(x);
    // ncalc equal to nb tells the caller that every requested order is good. Later steps lower it
    // when the higher orders underflow or lose precision; b(i) holds order alpha + i - 1.
    ncalc = nb;
    for (int i = 1; i <= nb; ++i) b(i) = 0.0;

    if (x < rtnsig) {
        // Two-term ascending series for tiny x.
        double tempa = 1.0;
        double alpem = 1.0 + alpha;
        const double halfx = x > enmten ? 0.5 * x : 0.0;
        // alpha tgamma(alpha) is Gamma(1 + alpha), the divisor of the leading term. Zero alpha is
        // left out because the gamma function has a pole there, and tempa is already right at 1.
        if (alpha != 0.0) tempa = std::pow(halfx, alpha) / (alpha * std::tgamma(alpha));
        const double tempb = (x + 1.0) > 1.0 ? -halfx * halfx : 0.0;
        b(1) = tempa + tempa * tempb / alpem;
        if (x != 0.0 && b(1) == 0.0) ncalc = 0;
        // At x = 0 the orders above the first are zero, which the clearing loop has already
        // stored.
        if (nb == 1 || x <= 0.0) return;
        const double tempc = halfx;
        double tover = (enmten + enmten) / x;
        if (tempb != 0.0) tover = enmten / tempb;
        for (int n = 2; n <= nb; ++n) {
            tempa = tempa / alpem;
            alpem = alpem + 1.0;
            // Moves the leading term up one order by multiplying with (x / 2) / (alpha + n - 1),
            // so no further gamma function is needed.
            tempa = tempa * tempc;
            if (tempa <= tover * alpem) tempa = 0.0;
            b(n) = tempa + tempa * tempb / alpem;
            if (b(n) == 0.0 && ncalc > n) ncalc = n - 1;
        }
        return;
    }

    // The expansion supplies two orders and forward recurrence the rest. That is stable only while
    // the order stays below x, hence the limit on nb: x = 30.5 allows at most 31 orders.
    if (x > 25.0 && nb <= magx + 1) {
        // Asymptotic expansion for large x.
        const double xc = std::sqrt(pi2 / x);
        const double xin = (0.125 / x) * (0.125 / x);
        int m = 11;
        if (x >= 35.0) m = 8;
        if (x >= 130.0) m = 4;
        const double xm = 4.0 * m;
        double t = std::trunc(x / (twopi1 + twopi2) + 0.5);
        // Subtracts 2 pi t in two parts. twopi1 has few binary digits, so its product with t is
        // exact and the reduced angle keeps its digits. The last term is the phase (alpha + 0.5)
        // pi / 2.
        const double z = ((x - t * twopi1) - t * twopi2) - (alpha + 0.5) / pi2;
        double vsin = std::sin(z);
        double vcos = std::cos(z);
        double gnu = alpha + alpha;
        // Two passes give orders alpha and alpha + 1. Both sums are nested from the smallest term
        // outwards, with gnu equal to twice the order.
        for (int i = 1; i <= 2; ++i) {
            double s = ((xm - 1.0) - gnu) * ((xm - 1.0) + gnu) * xin * 0.5;
            t = (gnu - (xm - 3.0)) * (gnu + (xm - 3.0));
            double capp = s * t / factk(2 * m + 1);
            double t1 = (gnu - (xm + 1.0)) * (gnu + (xm + 1.0));
            double capq = s * t1 / factk(2 * m + 2);
            double xk = xm;
            int k = m + m;
            t1 = t;
            for (int j = 2; j <= m; ++j) {
                xk = xk - 4.0;
                s = ((xk - 1.0) - gnu) * ((xk - 1.0) + gnu);
                t = (gnu - (xk - 3.0)) * (gnu + (xk - 3.0));
                capp = (capp + 1.0 / factk(k - 1)) * s * t * xin;
                capq = (capq + 1.0 / factk(k)) * s * t1 * xin;
                k = k - 2;
                t1 = t;
            }
            capp = capp + 1.0;
            capq = (capq + 1.0) * (gnu * gnu - 1.0) * (0.125 / x);
            b(i) = xc * (capp * vcos - capq * vsin);
            if (nb == 1) return;
            // The next order lags by a quarter turn: the new sine is minus the old cosine and the
            // new cosine the old sine. This saves a second evaluation.
            t = vsin;
            vsin = -vcos;
            vcos = t;
            gnu = gnu + 2.0;
        }
        if (nb > 2) {
            gnu = alpha + alpha + 2.0;
            for (int j = 3; j <= nb; ++j) {
                // Three-term recurrence with gnu equal to twice the order of b(j - 1). With alpha
                // = 0 and x = 30, b(3) = 2 b(2) / 30 - b(1).
                b(j) = gnu * b(j - 1) / x - b(j - 2);
                gnu = gnu + 2.0;
            }
        }
        return;
    }

    // Forward recurrence to the starting order.
    const int nbmx = nb - magx;
    // Above order x this recurrence follows the growing solution. How fast p grows shows how far
    // up the downward recurrence must start for its error to be negligible in the wanted orders.
    int n = magx + 1;
    double en = static_cast<double>(n + n) + (alpha + alpha);
    double plast = 1.0;
    double p = en / x;
    double pold = 0.0;
    double test = ensig + ensig;
    bool to_backward = false;
    if (nbmx >= 3) {
        double tover = enten / ensig;
        int nstart = magx + 2;
        int nend = nb - 1;
        en = static_cast<double>(nstart + nstart) - 2.0 + (alpha + alpha);
        for (int k = nstart; k <= nend; ++k) {
            n = k;
            en = en + 2.0;
            pold = plast;
            plast = p;
            p = en * plast / x - pold;
            if (p > tover) {
                // Overflow threat: scale down and find the reliable orders.
                tover = enten;
                // Divides by 1e38 so that the climb can go on without overflow. The scaled pair is
                // kept in psave and psavel to find afterwards which orders remain accurate.
                p = p / tover;
                plast = plast / tover;
                double psave = p;
                double psavel = plast;
                nstart = n + 1;
                do {
                    n = n + 1;
                    en = en + 2.0;
                    pold = plast;
                    plast = p;
                    p = en * plast / x - pold;
                } while (p <= 1.0);
                const double tempb = en / x;
                test = pold * plast * (0.5 - 0.5 / (tempb * tempb));
                test = test / ensig;
                // Undoes the scaling and steps back one order, so that n, en and p match again for
                // the backward start.
                p = plast * tover;
                n = n - 1;
                en = en - 2.0;
                nend = std::min(nb, n);
                ncalc = nend;
                for (int l = nstart; l <= nend; ++l) {
                    pold = psavel;
                    psavel = psave;
                    psave = en * psavel / x - pold;
                    // Repeats the scaled recurrence up to nend. The first order whose product
                    // passes the limit ends the accurate range, and ncalc is set to the one before
                    // it.
                    if (psave * psavel > test) {
                        ncalc = l - 1;
                        break;
                    }
                }
                to_backward = true;
                break;
            }
        }
        if (!to_backward) {
            n = nend;
            en = static_cast<double>(n + n) + (alpha + alpha);
            test = std::max(test, std::sqrt(plast * ensig) * std::sqrt(p + p));
        }
    }
    if (!to_backward) {
        // Climbs until p reaches the limit. The test comes after the step, so at least one order
        // is added.
        do {
            n = n + 1;
            en = en + 2.0;
            pold = plast;
            plast = p;
            p = en * plast / x - pold;
        } while (p < test);
    }

    // Backward recurrence and the normalisation sum.
    n = n + 1;
    en = en + 2.0;
    double tempb = 0.0;
    // The downward pass starts from zero and 1 / p. The overall scale is arbitrary and is removed
    // by sum at the end.
    double tempa = 1.0 / p;
    // m is 2 for odd n and 0 for even n: n = 7 gives 14 - 12 = 2, n = 8 gives 16 - 16 = 0. It
    // flips with each step, so that only the orders alpha, alpha + 2, alpha + 4 and so on enter
    // the sum.
    int m = 2 * n - 4 * (n / 2);
    double sum = 0.0;
    double em = static_cast<double>(n / 2);
    double alpem = (em - 1.0) + alpha;
    double alp2em = (em + em) + alpha;
    if (m != 0) sum = (tempa * alpem) * alp2em / em;
    // Number of orders above the requested ones. They are run through in tempa and tempb only,
    // since b has no room for them.
    int nend = n - nb;
    if (nend > 0) {
        for (int l = 1; l <= nend; ++l) {
            n = n - 1;
            en = en - 2.0;
            const double tempc = tempb;
            tempb = tempa;
            tempa = (en * tempb) / x - tempc;
            m = 2 - m;
            if (m != 0) {
                em = em - 1.0;
                alp2em = (em + em) + alpha;
                if (n == 1) break;
                alpem = (em - 1.0) + alpha;
                if (alpem == 0.0) alpem = 1.0;
                // Builds the normalisation sum in nested form. With alpha = 0, a value A at em = 2
                // enters as 4A * 1 / 2 = 2A, and B at em = 1 as 2B, leading to b(1) + 2 b(3) + 2
                // b(5) + ..., which is 1 for true Bessel values. The replacement of a zero alpem
                // by 1 keeps the last factor from wiping out the sum.
                sum = (sum + tempa * alp2em) * alpem / em;
            }
        }
    }
    b(n) = tempa;
    bool at_first = false;  // b(1) reached: only its term of the sum is left
    bool normalise_only = false;
    // A negative nend means the start lies below nb. The orders above it keep their zeros, and the
    // loop further down reads one of them as b(n + 2).
    if (nend >= 0) {
        if (nb <= 1) {
            alp2em = alpha;
            if ((alpha + 1.0) == 1.0) alp2em = 1.0;
            sum = sum + b(1) * alp2em;
            normalise_only = true;
        } else {
            n = n - 1;
            en = en - 2.0;
            // Needs tempb because b(n + 2) would lie past the end of the array here. From the next
            // order down, both neighbours are stored.
            b(n) = (en * tempa) / x - tempb;
            if (n == 1) {
                at_first = true;
            } else {
                m = 2 - m;
                if (m != 0) {
                    em = em - 1.0;
                    alp2em = (em + em) + alpha;
                    alpem = (em - 1.0) + alpha;
                    if (alpem == 0.0) alpem = 1.0;
                    sum = (sum + b(n) * alp2em) * alpem / em;
                }
            }
        }
    }
    if (!normalise_only) {
        if (!at_first) {
            nend = n - 2;
            for (int l = 1; l <= nend; ++l) {
                n = n - 1;
                en = en - 2.0;
                b(n) = (en * b(n + 1)) / x - b(n + 2);
                m = 2 - m;
                if (m != 0) {
                    em = em - 1.0;
                    alp2em = (em + em) + alpha;
                    alpem = (em - 1.0) + alpha;
                    if (alpem == 0.0) alpem = 1.0;
                    sum = (sum + b(n) * alp2em) * alpem / em;
                }
            }
            b(1) = 2.0 * (alpha + 1.0) * b(2) / x - b(3);
        }
        em = em - 1.0;
        alp2em = (em + em) + alpha;
        // For alpha = 0 the weight of b(1) would vanish, but its place in the identity is 1.
        if (alp2em == 0.0) alp2em = 1.0;
        sum = sum + b(1) * alp2em;
    }
    // Completes the identity for non-zero alpha with Gamma(alpha) (x / 2)^(-alpha). At alpha = 0
    // the gamma function has a pole and the sum is already complete.
    if ((alpha + 1.0) != 1.0) sum = std::tgamma(alpha) * sum * std::pow(x * 0.5, -alpha);
    tempa = enmten;
    if (sum > 1.0) tempa = tempa * sum;
    for (n = 1; n <= nb; ++n) {
        // Clears values that would fall below 1.2e-37 after the division: the limit is multiplied
        // by sum beforehand when sum exceeds 1.
        if (std::abs(b(n)) < tempa) b(n) = 0.0;
        b(n) = b(n) / sum;
    }
}

// Fills b(1) to b(n + 1) with orders 0 to n, so the caller must provide n + 1 elements.
void bessel_iseries(int n, double x, farray<double, 1>& b) {
    int ncalc = 0;
    rjbesl(x, 0.0, n + 1, b, ncalc);
}

// Computes all orders from 0 to n and returns the last. Index 1 holds order 0, so order 3 is read
// from w(4). A negative n gives NaN.
double bessel_iorder(int n, double x) {
    if (n < 0) return std::numeric_limits<double>::quiet_NaN();
    farray<double, 1> w;
    w.allocate(n + 1);
    int ncalc = 0;
    rjbesl(x, 0.0, n + 1, w, ncalc);
    return w(n + 1);
}

// ---- Machine constants and error reports ------------------------------------------

int ialpha = 0;
int idelta = 0;

namespace {

void log_line(const std::string& l) { units::write_line(logging::logfile_unit, l); }

// A machine-constant index out of range: its line, the stop message, the end of the run.
[[noreturn]] void bad_index(const char* text, int i, const char* stop_message) {
    log_line(ffmt::line() << text << i);
    log_line(stop_message);
    input_tools::stop_run();
}

}  // namespace

double amsub1(double a) { return a - 1.0; }

// Accepts d as half the spacing of doubles above 1: 1 + d must not come out as 1 plus roughly d,
// and 1 + 2d must differ from 1. With d = 2^-53 the first sum rounds to 1 and test becomes 1 +
// 2^-52. Zero reports failure.
void amtest(double& test, double d) {
    // Stored doubles only: no wider intermediate may take part.
    volatile double a = d + 1.0;
    const double b = amsub1(a);
    if (b != 0.0 && b <= 1.875 * d) {
        test = 0.0;
        return;
    }
    volatile double t = 2.0 * d + 1.0;
    test = t;
    if (amsub1(t) == 0.0) test = 0.0;
}

void amach(int mode, int i, int& i1, float& r1, double& d1) {
    static int imach[17];
    static float rmach[5];
    static double dmach[5];
    static double test = 0.0;
    // test doubles as the first-call flag: a successful check leaves it non-zero, so the tables
    // are filled once.
    if (test == 0.0) {
        const int iv[17] = {5, 6, 7, 6, 32, 4, 2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024, 0};
        for (int k = 0; k < 17; ++k) imach[k] = iv[k];
        amtest(test, 1.1102230246251565e-16);
        if (test == 0.0) {
            log_line("AMACH has bad parameters for current environment.");
            input_tools::stop_run();
        }
        const float rv[5] = {1.1754944e-38f, 3.4028235e+38f, 5.9604645e-08f, 1.1920929e-07f, 0.30103f};
        for (int k = 0; k < 5; ++k) {
            rmach[k] = rv[k];
            // The double constants are the numerical library's.
            dmach[k] = ::d1mach(k + 1);
        }
    }
    // Only the output that belongs to mode is written. The index is not checked here; d1mach,
    // i1mach and r1mach do that before calling.
    if (mode == 0)
        i1 = imach[i - 1];
    else if (mode == 1)
        r1 = rmach[i - 1];
    else
        d1 = dmach[i - 1];
}

double d1mach(int i) {
    if (i < 1 || i > 5) bad_index("D1MACH.. Bad argument: I = ", i, "D1MACH error");
    int i1 = 0;
    float r1 = 0.0f;
    double d1 = 0.0;
    amach(2, i, i1, r1, d1);
    return d1;
}

int i1mach(int i) {
    if (i < 1 || i > 16) bad_index("I1MACH.. Bad argument: I =", i, "I1MACH error");
    int i1 = 0;
    float r1 = 0.0f;
    double d1 = 0.0;
    amach(0, i, i1, r1, d1);
    return i1;
}

float r1mach(int i) {
    if (i < 1 || i > 5) bad_index("R1MACH.. Bad argument: I = ", i, "R1MACH error");
    int i1 = 0;
    float r1 = 0.0f;
    double d1 = 0.0;
    amach(1, i, i1, r1, d1);
    return r1;
}

void ermsg(std::string_view subprogram, int number, int level, std::string_view message, std::string_view flag) {
    idelta = 0;
    // Stored before the silence test, because derv1 and erfin read it later for the same report.
    ialpha = level;
    if (ialpha < -1) return;
    log_line("");
    log_line(" " + std::string(72, '$'));
    log_line(" SUBPROGRAM " + std::string(subprogram) + " REPORTS ERROR NO. " + ffmt::i(number, 4));
    log_line(ffmt::line() << message);
    // A flag starting with '.' closes the report. Another one leaves it open for values, as derm1
    // does by passing a comma here and its own flag to derv1.
    if (!flag.empty() && flag[0] == '.') erfin();
}

void derv1(std::string_view label, double value, std::string_view flag) {
    if (ialpha < -1) return;
    log_line(ffmt::line() << "  " << label << " = " << value);
    if (!flag.empty() && flag[0] == '.') erfin();
}

void derm1(std::string_view subprogram, int number, int level, std::string_view message, std::string_view label,
           double value, std::string_view flag) {
    ermsg(subprogram, number, level, message, ",");
    derv1(label, value, flag);
}

void erfin() {
    log_line(std::string(72, '$'));
    log_line(" ");
    if (ialpha >= 2) input_tools::stop_run();
}

// ---- Sine and cosine of pi x and of pi x^2 / 2 --------------------------------------

namespace {

// sin(pi r) and cos(pi r) for 0 <= r <= 0.25.
double sin_kernel(double r) {
    static const double a[13] = {-0.10280837917801415,    0.0031708688487631,      -4.657026956105572e-05,
                                 3.9898449428794555e-07,  -2.2373972277219996e-09, 8.847045483056962e-12,
                                 -2.5987154475064504e-14, 5.893449774331011e-17,   -1.0629754720455226e-19,
                                 1.561182648301781e-22,   -1.903193516670976e-25,  1.956617650176e-28,
                                 -1.711276032e-31};
    // Scales r so that 0 to 0.25 becomes 0 to 1. Only the square enters the polynomial and r is an
    // outer factor, so a negative r gives the negative sine.
    const double y = 16.0 * r * r;
    double p = a[12];
    for (int k = 11; k >= 0; --k) p = p * y + a[k];
    return (3.141592653589793 * r) * ((y * p + 0.5) + 0.5);
}

double cos_kernel(double r) {
    static const double b[13] = {-0.30842513753404244,    0.015854344243815502,   -0.00032599188692739,
                                 3.59086044859151e-06,    -2.4611369504942e-08,   1.1501159127974052e-10,
                                 -3.8980731712596753e-13, 1.0018864616362719e-15, -2.019653396886572e-18,
                                 3.2784835614665607e-21,  -4.377345082051789e-24, 4.8915323813888e-27,
                                 -4.6170898432e-30};
    const double y = 16.0 * r * r;
    double p = b[12];
    for (int k = 11; k >= 0; --k) p = p * y + b[k];
    return (y * p + 0.5) + 0.5;
}

}  // namespace

double dsinpx(double x) {
    static double eps = -1.0, big = 0.0;
    if (eps < 0.0) {
        eps = d1mach(3);
        big = 1.0 / eps;
    }
    const double ax = std::abs(x);
    // Level 2 with a closing flag leads through erfin to stop_run.
    if (ax >= big)
        derm1("DSINPX", 1, 2, "No precision because ABS(X) is too large", "X", x, ".");
    // The integer part in 64 bits: exact below 2^53.
    const long long n = static_cast<long long>(ax);
    const double f = ax - static_cast<double>(n);
    double v = 0.0;
    // Folds the fraction into the kernels' range by symmetry, then applies the parity of n. For x
    // = 1.9, n = 1 and f = 0.9 give r = 0.1 and 0.309, and the odd n makes it -0.309.
    if (f > 0.75)
        v = sin_kernel((0.75 - f) + 0.25);
    else if (f < 0.25)
        v = sin_kernel(f);
    else
        v = cos_kernel((0.25 - f) + 0.25);
    if (x < 0.0) v = -v;
    if (n % 2 != 0) v = -v;
    return v;
}

double dcospx(double x) {
    static double eps = -1.0, big = 0.0;
    if (eps < 0.0) {
        eps = d1mach(3);
        big = 1.0 / eps;
    }
    const double ax = std::abs(x);
    if (ax >= big)
        derm1("DCOSPX", 1, 2, "No precision because ABS(X) is too large", "X", x, ".");
    long long n = static_cast<long long>(ax);
    const double f = ax - static_cast<double>(n);
    double v = 0.0;
    if (f > 0.75) {
        // cos(pi f) = -cos(pi (1 - f)), and lowering n by one brings in that sign. For x = 0.9, n
        // becomes -1 and the result -0.951; the remainder is then -1, so parity is tested against
        // zero, not one.
        n = n - 1;
        v = cos_kernel((0.75 - f) + 0.25);
    } else if (f < 0.25) {
        v = cos_kernel(f);
    } else {
        // The kernel argument 0.5 - f turns negative past the half, which gives the cosine its
        // negative sign there.
        v = sin_kernel((0.25 - f) + 0.25);
    }
    if (n % 2 != 0) v = -v;
    return v;
}

namespace {

// The reduced argument y with x^2/2 = y modulo 2 and the parity of the
// integer part of |x|, for |x| within 2^52.
double half_square_reduced(double ax, bool& odd) {
    const long long n = static_cast<long long>(ax);
    const double f = ax - static_cast<double>(n);
    const long long m = n / 2;
    // With n = 2m or 2m + 1, the cross term n f contains 2 m f. Whole numbers dropped from m f
    // change that by multiples of 2, which are full periods; w is added twice below to restore the
    // factor.
    double w = static_cast<double>(m) * f;
    w = w - std::trunc(w);
    odd = n % 2 != 0;
    // For odd n the square leaves an extra 1/2 that is not in y; the callers account for it by
    // swapping sine and cosine. For x = 3.5, y = 0.125 + 0.5 + 0.5 + 0.5 = 1.625, and with the
    // half 2.125, which matches 6.125 modulo 2.
    return odd ? (((0.5 * f) * f + f) + w) + w : ((0.5 * f) * f + w) + w;
}

}  // namespace

double dcspxx(double x) {
    static double bigx = -1.0;
    if (bigx < 0.0) bigx = 1.0 / d1mach(4);
    const double ax = std::abs(x);
    // Past this limit no usable fraction of x is left, so the pair is fixed at cosine 1 here and
    // sine 0 in dsnpxx, the values for an even whole number.
    if (ax > bigx) return 1.0;
    bool odd = false;
    const double y = half_square_reduced(ax, odd);
    // The odd case uses cos(pi (y + 1/2)) = -sin(pi y).
    return odd ? -dsinpx(y) : dcospx(y);
}

double dsnpxx(double x) {
    static double bigx = -1.0;
    if (bigx < 0.0) bigx = 1.0 / d1mach(4);
    const double ax = std::abs(x);
    if (ax > bigx) return 0.0;
    bool odd = false;
    const double y = half_square_reduced(ax, odd);
    return odd ? dcospx(y) : dsinpx(y);
}

// ---- Fresnel integrals by rational approximations -----------------------------------

namespace {

// P(t) by Horner's rule from p0 .. p(np-1), and Q(t) = 1 + q1 t + ...
template <std::size_t NP>
double poly(const double (&p)[NP], double t) {
    double v = p[NP - 1];
    for (int j = static_cast<int>(NP) - 2; j >= 0; --j) v = v * t + p[j];
    return v;
}

template <std::size_t NQ>
double poly1(const double (&q)[NQ], double t) {
    // The constant term 1 is not stored, so q[0] belongs to t itself and one more multiplication
    // follows the loop.
    double v = q[NQ - 1];
    for (int j = static_cast<int>(NQ) - 2; j >= 0; --j) v = v * t + q[j];
    return v * t + 1.0;
}

}  // namespace

double dfren1(int mode, double x) {
    namespace cf = special_integrals_moddfren1;
    // These tables list what a mode depends on. Entries 0 to 3 serve |x| <= 1.6, where f and g are
    // derived from C and S; entries 4 to 7 serve larger |x|, where C and S are derived from f and
    // g.
    static const bool needc[8] = {true, false, true, true, true, false, false, false};
    static const bool needs[8] = {false, true, true, true, false, true, false, false};
    static const bool needf[8] = {false, false, true, false, true, true, true, false};
    static const bool needg[8] = {false, false, false, true, true, true, false, true};
    constexpr double rpi = 0.3183098861837907, rpisq = 0.10132118364233779;
    // The values kept belong to |xsave|; a negative argument is reflected on return.
    static double bigx = -1.0, largef = 0.0, largeg = 0.0, largex = 0.0;
    // The starting cache is already valid for x = 0: C = S = 0 and f = g = 0.5, with all flags
    // true.
    static double xsave = 0.0, c = 0.0, s = 0.0, f = 0.5, g = 0.5;
    static bool havec = true, haves = true, havef = true, haveg = true;
    if (mode < 1 || mode > 4)
        noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                         ffmt::line() << "!! MODE:" << mode << " NOT REFERENCED IN FUNCTION 'DFREN1' ",
                                         ffmt::line() << "!!! STOP COMPUTING !!!"});
    if (bigx < 0.0) {
        bigx = 1.0 / d1mach(4);
        // Limits against underflow: past largef the leading term 1 / (pi x) is too small, past
        // largeg 1 / (pi^2 x^3) is, and past largex the fourth power of 1 / x.
        largef = rpi / d1mach(1);
        largeg = std::pow(rpi * largef, 0.3333333333333333);
        largex = 1.0 / std::sqrt(std::sqrt(d1mach(1)));
    }
    // Compares the signed argument, so -2 after 2 is computed afresh. The negated form also clears
    // the flags for NaN.
    if (!(x == xsave)) {
        havec = haves = havef = haveg = false;
    }
    const double ax = std::abs(x);
    const int m = mode - 1;
    if (ax <= 1.6) {
        const double t = ax * ax * ax * ax;
        if (needc[m] && !havec) {
            c = ax <= 1.2 ? (poly(cf::pc1, t) * ax) / poly1(cf::qc1, t) : (poly(cf::pc2, t) * ax) / poly1(cf::qc2, t);
            havec = true;
        }
        if (needs[m] && !haves) {
            s = ax <= 1.2 ? ax * ax * ax * poly(cf::ps1, t) / poly1(cf::qs1, t)
                          : ax * ax * ax * poly(cf::ps2, t) / poly1(cf::qs2, t);
            haves = true;
        }
        if ((needf[m] || needg[m]) && !havef) {
            const double cx = dcspxx(ax), sx = dsnpxx(ax);
            // Solves the C and S relations used for large |x| for f and g, so both integrals must
            // be ready first; the tables request them for modes 3 and 4. f and g are set together,
            // so testing havef covers both.
            f = (0.5 - s) * cx - (0.5 - c) * sx;
            g = (0.5 - c) * cx + (0.5 - s) * sx;
            havef = haveg = true;
        }
    } else {
        if (ax <= largex) {
            const double rx = 1.0 / ax;
            const double u = rx * rx * rx * rx;
            if (needf[m + 4] && !havef) {
                if (ax <= 1.9)
                    f = poly(cf::pf1, u) / (poly1(cf::qf1, u) * ax);
                else if (ax <= 2.4)
                    f = poly(cf::pf2, u) / (poly1(cf::qf2, u) * ax);
                else
                    f = (u * poly(cf::pf3, u) / poly1(cf::qf3, u) + rpi) / ax;
                havef = true;
            }
            if (needg[m + 4] && !haveg) {
                const double ax3 = ax * ax * ax;
                if (ax <= 1.9)
                    g = poly(cf::pg1, u) / (ax3 * poly1(cf::qg1, u));
                else if (ax <= 2.4)
                    g = poly(cf::pg2, u) / (ax3 * poly1(cf::qg2, u));
                else
                    g = (u * poly(cf::pg3, u) / poly1(cf::qg3, u) + rpisq) / ax3;
                haveg = true;
            }
        } else {
            if (needf[m + 4] && !havef) {
                f = ax <= largef ? rpi / ax : 0.0;
                havef = true;
            }
            if (needg[m + 4] && !haveg) {
                g = ax <= largeg ? rpisq / (ax * ax * ax) : 0.0;
                haveg = true;
            }
        }
        // In this range C and S are set together, so havec stands for both. f and g must already
        // be present, which the table rows for modes 1 and 2 ensure.
        if ((needc[m + 4] || needs[m + 4]) && !havec) {
            // C and S from the auxiliary functions, computed above for the same modes.
            const double cx = dcspxx(ax), sx = dsnpxx(ax);
            c = f * sx + 0.5 - cx * g;
            s = 0.5 - f * cx - sx * g;
            havec = haves = true;
        }
    }
    xsave = x;
    double v = 0.0;
    switch (mode) {
        case 1: v = c; break;
        case 2: v = s; break;
        case 3: v = f; break;
        default: v = g; break;
    }
    if (x < 0.0) {
        if (mode <= 2) {
            v = -v;
        } else {
            // f and g are not odd. Replacing C and S by -C and -S in their definitions gives cos -
            // sin - f and cos + sin - g. Only v changes, so the cache keeps the values for |x|.
            const double cx = dcspxx(ax), sx = dsnpxx(ax);
            v = mode == 3 ? cx - sx - v : sx + cx - v;
        }
    }
    return v;
}

double dfrenc(double x) { return dfren1(1, x); }
double dfrens(double x) { return dfren1(2, x); }
double dfrenf(double x) { return dfren1(3, x); }
double dfreng(double x) { return dfren1(4, x); }

}  // namespace special_integrals_mod
