// Amiet-type trailing-edge noise: the trailing-edge lift response with
// leading-edge back-scattering, the far-field spectrum of models 30 and 31,
// the radiation-function model 51 on the boundary-layer profile, and the
// empirical factor of serrated trailing edges.
#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "ffmt.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/special_integrals_mod.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"

namespace trailing_edge_noise_model {

namespace {

using noise_annex_mod::stop_computing;
namespace si = special_integrals_mod;
using cx = std::complex<double>;

const cx one_i(0.0, 1.0);
const cx one_plus_i(1.0, 1.0);
const cx one_minus_i(1.0, -1.0);

// Unit complex number at phase x, for real x.
cx expi(double x) { return {std::cos(x), std::sin(x)}; }

// Only the message differs: te_noise_amiet asks for the line naming the routine,
// te_noise_amiet_new does not.
[[noreturn]] void supersonic(double mach, bool with_routine) {
    if (with_routine)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! SUPERSONIC FLOW NOT ALLOWED - Ma=" << mach,
                        ffmt::line() << "!! IN SUBROUTINE 'TE_NOISE_AMIET' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
    stop_computing({ffmt::line() << "!!", ffmt::line() << "!! SUPERSONIC FLOW NOT ALLOWED - Ma=" << mach,
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
}

}  // namespace

// Returns the lift response as the sum of i1, the scattering at the trailing edge, and i2, the
// correction for the leading edge. The sign of kap2 selects the form: propagating waves when it is
// not negative, waves decaying along the span direction's cut-off otherwise. The unnamed second
// argument is unused because k1b is rebuilt from uc. The frequency and both speeds must be
// nonzero, and uc must differ from uedge since alpha - 1 is a divisor in both forms.
void calc_lift_te(double omega, double, double k3, double semichord, double x1obs, double uedge, double uc,
                  double mach, double sigma, double& lift_re, double& lift_im) {
    const double kb = omega * semichord / uedge;
    const double k1b = omega * semichord / uc;
    const double k3b = k3 * semichord;
    const double alpha = uedge / uc;
    const double beta2 = 1.0 - mach * mach;
    const double mub = kb * mach / beta2;
    // With mach = 0.2 and kb = 9.6, beta2 is 0.96 and mub is 2. For k3b = 0 this gives kap2 = 4,
    // and it turns negative once k3b passes about 1.96.
    const double kap2 = mub * mub - k3b * k3b / beta2;
    const double c = k1b - mub * (x1obs / sigma - mach);
    const cx ec = expi(2.0 * c);
    const cx pref = si::cxprod(one_i, ec) * (1.0 / c);
    cx i1, i2;
    if (kap2 >= 0.0) {
        // Exactly at the change between the two forms a tiny value stands in for zero, so the
        // argument 4 kap stays positive.
        const double kap = kap2 == 0.0 ? 1e-12 : std::sqrt(kap2);
        const double b = k1b + mach * mub + kap;
        // This is already the squared ratio, so no root is taken here, unlike in the other branch.
        const double th2 = b / (kb + mach * mub + kap);
        const double d = kap - mub * x1obs / sigma;
        // Lies between 0 and 1 and approaches 1 as mub grows; mub = 2 gives about 0.943.
        const double eps = 1.0 / std::sqrt(1.0 + 0.25 / mub);
        const cx e4 = expi(4.0 * kap), e2d = expi(2.0 * d);
        const cx big_e4 = si::ecx_x(4.0 * kap);
        // The difference b - c reduces to kap + mub * x1obs / sigma, which can be negative for a
        // negative x1obs. The complex form is therefore used instead of the real one.
        const cx q = si::escxs_z(cx(2.0 * (b - c), 0.0));
        const cx r = b > 0.0 ? std::sqrt(2.0 * b) * q : si::cxprod(si::cxsqrt(cx(2.0 * b, 0.0)), q);
        const cx es2b = std::conj(b > 0.0 ? si::ecx_x(2.0 * b) : si::ecx_z(cx(2.0 * b, 0.0)));
        i1 = si::cxprod(pref, si::cxprod(si::cxprod(one_plus_i, std::conj(ec)), r) - si::cxprod(one_plus_i, es2b) +
                                  cx(1.0, 0.0));
        const cx rr = b > 0.0 ? cx(std::sqrt(pival * b), 0.0) : si::cxsqrt(cx(pival * b, 0.0));
        const cx h = si::cxdiv(si::cxprod(one_plus_i, std::conj(e4)) * (1.0 - th2),
                               (2.0 * (alpha - 1.0) * kb) * rr);
        cx sd;
        // The root of 2 kap / d is imaginary for negative d, so the sign is handled by hand. A d
        // of practically zero has no usable value and ends the run.
        if (d > 1e-32) {
            sd = cx(std::sqrt(2.0 * kap / d), 0.0);
        } else if (d < -1e-32) {
            sd = cx(0.0, std::sqrt(-2.0 * kap / d));
        } else {
            stop_computing({ffmt::line() << "!!", ffmt::line() << "!! DIVISION BY ZERO * DPAR=" << d,
                            ffmt::line() << "!! IN SUBROUTINE 'CALC_LIFT_TE' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
        }
        // Both sums are divisors in every part of g, including the sin(x)/x terms, so they are
        // tested before g is built.
        const double dp = d + 2.0 * kap, dm = d - 2.0 * kap;
        if (std::abs(dp) < 1e-32 || std::abs(dm) < 1e-32)
            stop_computing({ffmt::line() << "!!", ffmt::line() << "!! DIVISION BY ZERO * D+2K, D-2K=" << dp << dm,
                            ffmt::line() << "!! IN SUBROUTINE 'CALC_LIFT_TE' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
        // The Fresnel pair continued to a negative argument through the
        // complex form, as for the other negative arguments of the term.
        const cx big_e2d = d >= 0.0 ? si::ecx_x(2.0 * d) : si::ecx_z(cx(2.0 * d, 0.0));
        cx g = (1.0 + eps) * expi(dp) * (std::sin(dm) / dm);
        g = g + (1.0 - eps) * expi(dm) * (std::sin(dp) / dp);
        g = g + si::cxprod(one_minus_i * ((1.0 + eps) / (2.0 * dm)), si::cxprod(e4, std::conj(big_e4)));
        g = g - si::cxprod(one_plus_i * ((1.0 - eps) / (2.0 * dp)), si::cxprod(std::conj(e4), big_e4));
        g = g + 0.5 * si::cxprod(si::cxprod(si::cxprod(e2d, sd), std::conj(big_e2d)),
                                 one_plus_i * ((1.0 - eps) / dp) - one_minus_i * ((1.0 + eps) / dm));
        const cx z = si::cxprod(e4, cx(1.0, 0.0) - si::cxprod(one_plus_i, std::conj(big_e4)));
        // The factor eps scales the imaginary part alone; the real part must stay as it is.
        const cx zc(z.real(), eps * z.imag());
        i2 = si::cxprod(h, zc - e2d + si::cxprod(one_i * (d + kb + mach * mub - kap), g));
    } else {
        // Here kap is replaced by -i kp throughout, so b and bc, the counterpart of b - c above,
        // become complex and need the complex roots and error functions.
        const double kp = std::sqrt(-kap2);
        const cx b(k1b + mach * mub, -kp);
        const cx bc(mub * x1obs / sigma, -kp);
        const cx th = si::cxsqrt(si::cxdiv(b, cx(kb + mach * mub, -kp)));
        const cx th2 = si::cxpow2(th);
        i1 = si::cxprod(pref, si::cxprod(si::cxprod(std::conj(ec), si::cxsqrt(si::cxdiv(b, bc))),
                                         si::phi0sqrti_z(2.0 * bc)) -
                                  si::phi0sqrti_z(2.0 * b) + cx(1.0, 0.0));
        const double ang = 2.0 * mub * x1obs / sigma;
        const cx ez = std::exp(2.0 * kp) * expi(ang);
        const double fr = 1.0 / (2.0 * std::sqrt(pival) * (alpha - 1.0) * kb);
        const cx hs0 = si::cxdiv(si::cxprod(one_plus_i, cx(1.0, 0.0) - th2) * fr, si::cxsqrt(b));
        const cx hs = si::cxdiv(si::cxprod(hs0, std::conj(ez)), bc);
        double erfv = 0.0;
        si::calc_re_erf(std::sqrt(4.0 * kp), erfv);
        const cx ta = si::cxprod(cx(kb + mach * mub, -kp), (1.0 - erfv) * ez - cx(1.0, 0.0));
        const cx tb = si::cxdiv(std::sqrt(2.0 * kp) * (kb + mach * mub - mub * x1obs / sigma) *
                                    si::phi0sqrti_z(-2.0 * std::conj(bc)),
                                si::cxsqrt(si::cxprod(cx(0.0, -1.0), std::conj(bc))));
        i2 = si::cxprod(hs, ta + tb);
    }
    // The two parts are added as complex numbers, so their interference is kept when the caller
    // squares the modulus.
    lift_re = i1.real() + i2.real();
    lift_im = i1.imag() + i2.imag();
}

// Integrates intgd_tno over the height tables with Simpson's rule on each interval, taking the
// middle value from the tab1 tables. The spacing may vary because each interval brings its own
// width. The tables, including column iw of the l2 tables, must be filled beforehand. The two
// unnamed integers are unused.
double integrate_y_surfp_amiet(int iw, double omega, double k1, double k3, int, int noisemod, int splsurfp) {
    auto f = [&](int ia, double x2, double u1, double sh, double kt, double li, double l2) {
        return intgd_tno(omega, noisemod, splsurfp, k1, k3, 0.0, ia, x2, u1, sh, kt, li, l2, 0, 0.0, 0.0, 0.0, 0.0, 0.0,
                         0.0, 0.0);
    };
    double fl = f(1, x2_tab(1), u1_x2_tab(1), shear_x2_tab(1), kt_x2_tab(1), lint_x2_tab(1), l2_x2_tab(1, iw));
    double s = 0.0;
    for (int i = 2; i <= nx2; ++i) {
        // Nodes carry odd indices and midpoints even ones: i = 2 uses 3 for the node, 2 for the
        // midpoint, and 1 was the first node.
        const double fi = f(2 * i - 1, x2_tab(i), u1_x2_tab(i), shear_x2_tab(i), kt_x2_tab(i), lint_x2_tab(i),
                            l2_x2_tab(i, iw));
        const double fm = f(2 * i - 2, x2_tab1(i - 1), u1_x2_tab1(i - 1), shear_x2_tab1(i - 1), kt_x2_tab1(i - 1),
                            lint_x2_tab1(i - 1), l2_x2_tab1(i - 1, iw));
        s = s + (4.0 * fm + fl + fi) * (x2_tab(i) - x2_tab(i - 1));
        // The right end becomes the next left end, so no node is evaluated twice.
        fl = fi;
    }
    const double integral = s / 6.0;
    if (splsurfp == 1) return 4.0 * (noise_annex_mod::rhop * noise_annex_mod::rhop) * integral;
    stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with SPLSURFP=" << splsurfp,
                    ffmt::line() << "!! in subroutine 'INTEGRATE_Y_SURFP_AMIET' ", ffmt::line() << "!!! STOP PROGRAM !!!"});
}

// For each frequency it finds the convection speed, then the wall pressure spectrum and the lift
// response, and multiplies them with the observer geometry. The frequency's position in omega also
// selects the column of the l2 tables, so both must follow the same order.
void te_noise_amiet(int nw, const double* omega, double* pres_spctrm, int bldata, int noisemod, int splsurfp,
                    double chord, double dspan, double uedge, double utau, double delta, double x1obs, double x3obs,
                    double x2obs) {
    // Module-level value read by calc_lift_te, so it must be set before the loop.
    pival = 3.141592653589793;
    const double u = std::abs(uedge);
    const double c0 = noise_annex_mod::c0p, nu = noise_annex_mod::nup;
    const double mach = u / c0;
    if (mach >= 1.0) supersonic(mach, true);
    // Observer distance corrected for the mean flow; at Mach 0 it is the plain distance.
    const double sigma = std::sqrt(x1obs * x1obs + (1.0 - mach * mach) * (x3obs * x3obs + x2obs * x2obs));
    const double g = chord * x2obs / (12.566370614359172 * c0 * sigma * sigma);
    // The part that does not change with frequency; w squared and 1/uc join in the loop. An
    // observer with x2obs = 0 gets a zero factor.
    const double a = pival * (dspan / 2.0) * (g * g);
    if (nw < 1) return;
    for (int i = 1; i <= nw; ++i) {
        const double w = omega[i - 1];
        double uc = 0.7 * u;
        // The convection speed appears on both sides of its law, so two substitutions are made
        // from 0.7 u. With u = 50, utau = 2, delta = 0.02, nu = 1.5e-5 and w = 5000, it goes 35,
        // 43.2, 44.3. utau and delta must be positive for the logarithms.
        for (int k = 0; k < 2; ++k)
            uc = utau * ((1.0 - std::exp(-0.12 * w * delta / utau)) * (std::log(utau * delta / nu) / 0.41 + 5.0) -
                         std::log(w * delta / uc) / 0.41);
        const double k1 = w / uc;
        const double k3 = w * x3obs / (c0 * sigma);
        const double phi = integrate_y_surfp_amiet(i, w, k1, k3, bldata, noisemod, splsurfp);
        double lr = 0.0, li = 0.0;
        calc_lift_te(w, k1, k3, chord / 2.0, x1obs, u, uc, mach, sigma, lr, li);
        double v = (a / uc) * (w * w) * (lr * lr + li * li) * phi;
        // A band that is not a number gets a tiny positive value and is counted, so the rest of
        // the spectrum is still delivered.
        if (std::isnan(v)) {
            v = 1e-90;
            ++nfloor_in_te_noise_model;
        }
        pres_spctrm[i - 1] = v;
    }
}

// Squared modulus of the radiation integral over the full chord c. The root cannot turn negative
// with the caller's ky = k z / sigma, because sigma squared already contains beta2 z squared; keep
// those two definitions in step. A zero cc divides by zero, and the caller then floors the band.
double radfun(double k, double k1, double ky, double c, double x, double mach, double sigma, double beta2) {
    const double b = k1 + std::sqrt(k * k - beta2 * ky * ky) / beta2 + mach * k / beta2;
    const double cc = k1 - k * (x - mach * sigma) / (sigma * beta2);
    const cx e1 = expi(-c * cc);
    const cx f1 = si::ecx_z(cx(c * b, 0.0));
    // Complex arguments are used because b - cc can be negative, depending on the observer's x.
    const cx f2 = si::ecx_z(cx(c * (b - cc), 0.0));
    const cx sq = si::cxsqrt(si::cxdiv(cx(b, 0.0), cx(b - cc, 0.0)));
    const cx q = (si::cxprod(e1, f1) - si::cxprod(sq, f2) - si::cxprod(e1, one_plus_i) * 0.5) / cc;
    return q.real() * q.real() + q.imag() * q.imag();
}

// Correlates the sources at two heights: names ending in p belong to the inner point x2p, the
// others to the outer point. The turbulence spectrum phi takes the inner length lp, while the
// correlation between the heights uses the geometric mean of both lengths and the wavenumber at
// the mean of both velocities.
double intgd_amiet_new(double omega, double k1, double ky, double x2p, double u1p, double sp, double ktp, double lp,
                       double x2, double u1, double s, double kt, double l) {
    const double um = 0.5 * (u1p + u1);
    const double k1m = omega / (c4p * um);
    const double a = beta1c * k1 * lp, b = beta3c * ky * lp;
    const double d = std::pow(1.0 + a * a + b * b, 2.3333333333333335);
    const double phi = 4.0 * beta1c * beta3c * (a * a + b * b) * (lp * lp) / (9.0 * pival * d);
    const double lm = std::sqrt(l * lp);
    const double c1 = beta1c * k1m * lm, c3 = beta3c * ky * lm;
    const double j = std::abs(x2p - x2) * std::sqrt(1.0 + c1 * c1 + c3 * c3) / (beta2c * lm);
    double g = 0.0;
    // Evaluates a polynomial of degree 9 by Horner's scheme, with polyga(1) as the highest
    // coefficient and polyga(10) as the value at zero distance. Beyond a scaled distance of 10 the
    // correlation stays zero, which keeps the polynomial inside its range.
    if (j <= 10.0)
        for (int n = 1; n <= 10; ++n) g = g * j + polyga(n);
    // Sources far from the wall count less: the decay grows with the sum of both heights and with
    // the wavenumber.
    const double e = std::exp(-(x2 + x2p) * std::sqrt(ky * ky + k1m * k1m));
    const double al = alpha_pressuct;
    return g * std::sqrt((al * ktp) * (al * kt)) * sp * s * phi * e * (1.0 / (c4p * um)) * (k1m * k1m) /
           (ky * ky + k1m * k1m);
}

// Inner integral over x2p for one fixed outer height. The radiation factor depends on the outer
// velocity alone, so it is computed once and taken outside the sum.
double integrate_yt_amiet_new(double omega, double c, double x, double k, double ky, double mach, double beta2,
                              double sigma, double x2, double u1, double s, double kt, double l) {
    const double k1 = omega / (c4p * u1);
    const double r = radfun(k, k1, ky, c, x, mach, sigma, beta2);
    auto f = [&](double x2p, double u1p, double sp, double ktp, double lp) {
        return intgd_amiet_new(omega, k1, ky, x2p, u1p, sp, ktp, lp, x2, u1, s, kt, l);
    };
    double fl = f(x2_tab(1), u1_x2_tab(1), shear_x2_tab(1), kt_x2_tab(1), lint_x2_tab(1));
    double sum = 0.0;
    for (int j = 1; j <= nx2 - 1; ++j) {
        const double fr = f(x2_tab(j + 1), u1_x2_tab(j + 1), shear_x2_tab(j + 1), kt_x2_tab(j + 1), lint_x2_tab(j + 1));
        const double fm = f(x2_tab1(j), u1_x2_tab1(j), shear_x2_tab1(j), kt_x2_tab1(j), lint_x2_tab1(j));
        sum = sum + (fl + 4.0 * fm + fr) * (x2_tab(j + 1) - x2_tab(j));
        fl = fr;
    }
    return r * sum / 6.0;
}

// Nests two Simpson integrals over the same height tables, so each band costs (2 nx2 - 1) squared
// evaluations of the integrand: 9801 for nx2 = 50. Note the argument order x, z, y, where z sets
// the spanwise wavenumber and y the strength. The tables and the model constants must be ready
// before the call.
void te_noise_amiet_new(int nw, const double* omega, double* pres_spctrm, double chord, double dspan, double u,
                        double x, double z, double y) {
    // intgd_amiet_new reads this shared value, so it is set before the first band.
    pival = 3.141592653589793;
    const double c0 = noise_annex_mod::c0p, rho = noise_annex_mod::rhop;
    const double mach = std::abs(u) / c0;
    if (mach >= 1.0) supersonic(mach, false);
    const double beta2 = 1.0 - mach * mach;
    const double sigma = std::sqrt(x * x + beta2 * (z * z + y * y));
    for (int i = 1; i <= nw; ++i) {
        const double w = omega[i - 1];
        const double k = w / c0;
        const double ky = w * z / (c0 * sigma);
        const double wq = w * y / (4.0 * pival * c0 * sigma * sigma);
        const double w2 = wq * wq;
        auto f = [&](double x2, double u1, double s, double kt, double l) {
            return integrate_yt_amiet_new(w, chord, x, k, ky, mach, beta2, sigma, x2, u1, s, kt, l);
        };
        double fl = f(x2_tab(1), u1_x2_tab(1), shear_x2_tab(1), kt_x2_tab(1), lint_x2_tab(1));
        double sum = 0.0;
        for (int j = 1; j <= nx2 - 1; ++j) {
            const double fr =
                f(x2_tab(j + 1), u1_x2_tab(j + 1), shear_x2_tab(j + 1), kt_x2_tab(j + 1), lint_x2_tab(j + 1));
            const double fm = f(x2_tab1(j), u1_x2_tab1(j), shear_x2_tab1(j), kt_x2_tab1(j), lint_x2_tab1(j));
            sum = sum + (fl + 4.0 * fm + fr) * (x2_tab(j + 1) - x2_tab(j));
            fl = fr;
        }
        double v = 4.0 * w2 * pival * dspan * 4.0 * (rho * rho) * (sum / 6.0);
        // A band without a finite value (an observer at the section, a
        // degenerate radiation integral, no velocity) stays at the floor.
        if (!std::isfinite(v)) {
            v = 1e-90;
            ++nfloor_in_te_noise_model;
        }
        pres_spctrm[i - 1] = v;
    }
}

// Overwrites dspl_tes with a level change in dB, built from a frequency curve and corrections for
// angle, amplitude and the two shape parameters. The inputs are first limited to the range of the
// fit, so an angle of -4 counts as 0 and one of 16 as 8.
void add_tes(double alpha, double amp_c, double third, double ratio, int nf, const double* frq, double* dspl_tes) {
    const int n = std::max(nf, 0);
    std::vector<double> tf(n), zf(n), fx(n), y1(n), y2(n), y3(n), y4(n);
    const double ac = std::max(std::min(alpha, 8.0), 0.0);
    const double s = std::min(amp_c, 0.21);
    const double p = std::max(std::min(third, 5.0), -5.0);
    const double r = std::min(ratio, 1.0);
    for (int i = 0; i < n; ++i) {
        tf[i] = (frq[i] - 1700.0) / 2600.0;
        const double t = tf[i], t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
        // Centre and width of a narrow bump added to the polynomial: it peaks near 172 Hz with a
        // scale of about 123 Hz.
        const double g = (t + 0.5877) / 0.0473;
        fx[i] = 2.2672 * t5 - 15.518 * t4 + 31.5449 * t3 - 12.6523 * t2 - 11.2796 * t - 2.7627 + 6.8171 * std::exp(-(g * g));
        // The fifth-degree polynomial would run away at high frequency, so the curve is dropped
        // above 10 kHz. The correction terms below still apply there.
        if (frq[i] > 10000.0) fx[i] = 0.0;
        // The cap is reached at 4000 Hz, as (4000 - 800) / 1100 = 2.909, so y1 and y2 are constant
        // above it.
        zf[i] = std::min((frq[i] - 800.0) / 1100.0, 2.909090909090909);
        const double z = zf[i];
        y1[i] = z * z * (0.25 * ac - 1.2) + z * (3.0 - 0.625 * ac) + 2.5 - 0.5 * ac;
        // The amplitude term is switched on at 0.07 and not faded in: there d is 0, but y2 is
        // already 0.25 z squared - 3.12.
        if (s < 0.07) {
            y2[i] = 0.0;
        } else {
            const double d = s - 0.07;
            y2[i] = z * z * (0.25 - 3.3 * d) + z * 12.57 * d - 0.92 + (26.43 * d - 2.2);
        }
        y3[i] = 0.0057 * p * p * p - 0.021 * p * p + 0.093 * p - 0.54;
        y4[i] = 5.0 * r * r + 3.0 * r - 3.9;
        dspl_tes[i] = fx[i] - y1[i] - y2[i] + y3[i] + y4[i];
    }
}

// Turns the boundary-layer ratio delta_c into an equivalent angle through a table, gets the level
// change for it from add_tes, and returns a factor on the spectrum for each frequency.
void serration_reduction_factor(double delta_c, double amp_c, double third, double ratio, int nf, const double* frq,
                                double* psdxfact) {
    static const double del[6] = {0.015, 0.0196, 0.026, 0.0371, 0.0566, 0.1115};
    static const double aoa[6] = {-4.0, 0.0, 4.0, 8.0, 12.0, 16.0};
    double alpha = 0.0;
    if (delta_c <= 0.015) {
        alpha = -4.0;
    } else if (delta_c >= 0.1115) {
        alpha = 16.0;
    } else {
        // Finds the interval with del[i] <= delta_c < del[i + 1]; del must rise, and the limit 4
        // keeps i + 1 inside the table. For delta_c = 0.0228, i is 1, u is 0.5 and the angle is 2
        // degrees.
        int i = 0;
        while (i < 4 && !(del[i + 1] > delta_c)) ++i;
        const double u = (del[i + 1] - delta_c) / (del[i + 1] - del[i]);
        alpha = u * aoa[i] + (1.0 - u) * aoa[i + 1];
    }
    // The output array first holds dB and is then converted in place, so -10 dB becomes 0.1.
    add_tes(alpha, amp_c, third, ratio, nf, frq, psdxfact);
    for (int i = 0; i < nf; ++i) psdxfact[i] = std::pow(10.0, 0.1 * psdxfact[i]);
}

}  // namespace trailing_edge_noise_model
