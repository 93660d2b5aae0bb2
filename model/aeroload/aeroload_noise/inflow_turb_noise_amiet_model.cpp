/*
 * Computes the noise and the surface-pressure spectrum of a blade section in turbulent inflow. For
 * each frequency it forms wave numbers, takes the upwash spectrum from phiww and multiplies it by
 * the squared magnitude of an airfoil response, calc_liftb for radiated noise and calc_loadg for
 * pressure at a chord point. phiww selects the von Karman or the Mann spectrum from the signs of
 * its arguments. The k3 tables and tensor work arrays are shared at namespace level: the spectrum
 * routines create them before calling phiww and release them at the end, so two such calls must
 * not overlap.
 */
#include "model/aeroload/aeroload_noise/inflow_turb_noise_amiet_model.h"

#include <cmath>
#include <initializer_list>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_noise/geometry_mod.h"
#include "model/aeroload/aeroload_noise/mannturb_mod.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/special_integrals_mod.h"
#include "model/aeroload/aeroload_noise/stall_noise_model.h"
#include "model/genout/input_tools.h"

namespace inflow_turb_noise_amiet_model {

using cx = std::complex<double>;
namespace sim = special_integrals_mod;

double pival = 3.141592653589793;
// Used by phiww just when rotate_turbmat_in_amiet is set. The initial value is the identity, and
// the frame changes rely on the matrix being orthonormal.
mat33 rotmat_turbmat_in_amiet{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0};
bool rotate_turbmat_in_amiet = false;
farray<double, 1> k3tab;
farray<double, 3> rtab, rtab1;
double kmin = 0.0, kmax = 0.0;
int ik3 = 0;
// Element 1 is the compact amplification and element 2 the non-compact one; tinflow_noise_spectrum
// sets both before blend reads them.
fixed_array<double, 2> cvampl_lhf_in_ti{};

namespace {

// Working values of the upwash spectrum.
mat33 mt, phi_intg, mr;
vec3 kvct, kvout;

void put_line(const ffmt::line& l) { logging::log_plain_line(l.str()); }

[[noreturn]] void stop_lines(std::initializer_list<ffmt::line> lines) {
    for (const auto& l : lines) put_line(l);
    input_tools::stop_run();
}

// The Mann tensor at one wave vector of the section frame, carried into the
// turbulence frame, completed symmetrically into mt.
void mann_at(double k1, double k2, double k3, double lscale, double gamm, double ae23) {
    kvct(1) = k1;
    kvct(2) = k2;
    kvct(3) = k3;
    geometry_mod::chgcoord_vector(rotmat_turbmat_in_amiet, kvct, kvout);
    double k30 = 0.0;
    mannturb_mod::mann_turb_k123(kvout(1), kvout(2), kvout(3), lscale, gamm, ae23, k30, mt(1, 1), mt(2, 2),
                                 mt(3, 3), mt(1, 2), mt(1, 3), mt(2, 3));
    mt(2, 1) = mt(1, 2);
    mt(3, 1) = mt(1, 3);
    mt(3, 2) = mt(2, 3);
}

// The logarithmic k3 table and the tensor tables of one spectrum call.
void k3_tables_create(double lscale) {
    // lscale must be positive, since it divides here and the limits go through a logarithm. The 90
    // points cover nine decades, so neighbours differ by a factor of 10**(9/89), about 1.26. rtab1
    // holds the 89 interval midpoints.
    kmin = 1.0e-4 / lscale;
    kmax = 1.0e5 / lscale;
    k3tab.allocate(90);
    rtab.allocate(90, 3, 3);
    rtab1.allocate(89, 3, 3);
    const double l0 = std::log(kmin), l1 = std::log(kmax);
    for (int i = 1; i <= 90; ++i) k3tab(i) = std::exp(l0 + (l1 - l0) * (i - 1) / 89.0);
}

void k3_tables_release() {
    k3tab.deallocate();
    rtab.deallocate();
    rtab1.deallocate();
}

// Amplification blended from the compact to the non-compact form over the
// source frequency, between half and twice the chord frequency.
double blend(double we, double omega_c, const fixed_array<double, 2>& f) {
    // The weight is linear in frequency: at we = omega_c, t = 0.5/1.5 = 1/3, giving two thirds of
    // f(1) and one third of f(2). It reaches 0 and 1 at the limits, so the result has no jump
    // there.
    const double lo = 0.5 * omega_c, hi = 2.0 * omega_c;
    if (we < lo) return f(1);
    if (we > hi) return f(2);
    const double t = (we - lo) / (1.5 * omega_c);
    return (1.0 - t) * f(1) + t * f(2);
}

// E*(s) = C(r) - i S(r), r = sqrt(2 s / pi).
cx estar(double s) { return std::conj(sim::ecx_x(s)); }

}  // namespace

double phiww_vk(double k1, double k2, double uvar, double lscale) {
    // The wave numbers enter squared, so the spectrum is even in k1 and k2, and it vanishes when
    // both are zero.
    const double a1 = (k1 * lscale) * (k1 * lscale);
    const double a2 = (k2 * lscale) * (k2 * lscale);
    return 4.0 * uvar * lscale * lscale * (a1 + a2) / (9.0 * pival * std::pow(1.0 + a1 + a2, 7.0 / 3.0));
}

double phiww(double k1, double k2, double ti, double uvar, double lscale, double gamm, double ae23) {
    // A negative gamm or ae23 selects von Karman. The Mann spectrum needs both non-negative and ti
    // negative, and then ignores uvar; a non-negative ti with both set is ambiguous and stops the
    // run.
    if (gamm < 0.0 || ae23 < 0.0) return phiww_vk(k1, k2, uvar, lscale);
    if (ti >= 0.0)
        stop_lines({ffmt::line() << "!!",
                    ffmt::line() << "!! V.K. OR MANN'S SPECTRUM TO BE USED IN SUBROUTINE 'PHIWW'",
                    ffmt::line() << "!! NOT WELL DEFINED BY: TI, GAMM, AE23=" << ti << gamm << ae23,
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
    if (!rotate_turbmat_in_amiet) {
        mannturb_mod::mann_turb_k12(k1, k2, lscale, gamm, ae23, mt(1, 1), mt(2, 2), mt(3, 3), mt(1, 2), mt(1, 3),
                                    mt(2, 3));
        mt(2, 1) = mt(1, 2);
        mt(3, 1) = mt(1, 3);
        mt(3, 2) = mt(2, 3);
        return mt(3, 3);
    }
    // With a rotated turbulence frame the tensor is integrated over k3 numerically. k3tab holds
    // positive values, so the sign s covers the negative side, and the narrow band below kmin on
    // either side of zero is left out. The tables must already exist.
    phi_intg.fill(0.0);
    for (double s : {-1.0, 1.0}) {
        for (ik3 = 1; ik3 <= 90; ++ik3) {
            mann_at(k1, k2, s * k3tab(ik3), lscale, gamm, ae23);
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) rtab(ik3, i, j) = mt(i, j);
            if (ik3 < 90) {
                mann_at(k1, k2, s * (k3tab(ik3) + k3tab(ik3 + 1)) / 2.0, lscale, gamm, ae23);
                for (int j = 1; j <= 3; ++j)
                    for (int i = 1; i <= 3; ++i) rtab1(ik3, i, j) = mt(i, j);
            }
        }
        for (ik3 = 1; ik3 <= 89; ++ik3) {
            const double d = k3tab(ik3 + 1) - k3tab(ik3);
            // Simpson's rule on an interval with its midpoint. d stays positive for s = -1 as
            // well, so both sides add to the integral.
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i)
                    phi_intg(i, j) += d / 6.0 * (rtab(ik3, i, j) + 4.0 * rtab1(ik3, i, j) + rtab(ik3 + 1, i, j));
        }
    }
    geometry_mod::chgcoord_matrix(rotmat_turbmat_in_amiet, phi_intg, mr);
    return mr(3, 3);
}

// Sums the leading-edge response l1 and the trailing-edge correction l2. The sign of kap2
// separates gusts whose pressure field propagates from those whose field decays, and the second
// case needs the same functions at complex arguments. mx must be below 1, or beta2 is no longer
// positive.
void calc_liftb(double kx, double ky, double b, double x, double mx, double sigma, double& lre, double& lim) {
    const cx iu(0.0, 1.0);
    const double kxb = kx * b, kyb = ky * b;
    const double beta2 = 1.0 - mx * mx;
    const double mu = mx * kxb / beta2;
    double kap2 = mu * mu - kyb * kyb / beta2;
    // Keeps kap and kp away from zero, as they enter denominators, and preserves the sign that
    // selects the branch. At zero frequency kxb and mu vanish, and kap = 1e-9 keeps the response
    // finite, so the factor we * we in the caller gives a clean zero.
    if (std::abs(kap2) < 1.0e-18) kap2 = kap2 >= 0.0 ? 1.0e-18 : -1.0e-18;
    const double th2 = mu * (mx - x / sigma) - pival / 4.0;
    const cx e2 = std::exp(iu * th2);
    cx l1, l2;
    if (kap2 >= 0.0) {
        // With the wave numbers from tinflow_noise_spectrum, kap2 equals mu * mu * (x*x +
        // beta2*z*z) / sigma**2, so that caller arrives here. For positive frequency and z
        // non-zero, kap then exceeds |mu x / sigma|, and th1 and th3 are positive under the roots.
        const double kap = std::sqrt(kap2);
        const double th1 = kap - mu * x / sigma;
        const double th3 = kap + mu * x / sigma;
        const double kb = kxb + beta2 * kap;
        l1 = (1.0 / pival) * std::sqrt(2.0 / (kb * th1)) * estar(2.0 * th1) * e2;
        const cx em = std::exp(-2.0 * iu * th1);
        const cx brace = iu * (1.0 - em) + cx(1.0, -1.0) * (estar(4.0 * kap) -
                                                            std::sqrt(2.0 * kap / th3) * em * estar(2.0 * th3));
        l2 = e2 / (pival * th1 * std::sqrt(2.0 * pival * kb)) * brace;
    } else {
        // Here kap becomes i kp, which makes th1, th3 and kb complex. em is exp(-2 i th1) written
        // out; its magnitude exp(2 kp) grows quickly with the spanwise wave number.
        const double kp = std::sqrt(-kap2);
        const double mxs = mu * x / sigma;
        const cx th1(-mxs, kp), th3(mxs, kp);
        const cx kb(kxb, beta2 * kp);
        const cx s1 = sim::cxsqrt((2.0 / pival) * 2.0 * th1);
        cx f1;
        sim::calc_cx_fresnel_integral(s1, f1);
        l1 = e2 * std::conj(f1) / (pival * sim::cxsqrt(0.5 * kb * th1));
        const cx em = std::exp(2.0 * kp) * cx(std::cos(2.0 * mxs), std::sin(2.0 * mxs));
        cx erf_a, erf_b;
        sim::calc_cx_erf(iu * std::sqrt(4.0 * kp), erf_a);
        sim::calc_cx_erf(sim::cxsqrt(cx(-2.0 * kp, 2.0 * mxs)), erf_b);
        const cx brace = iu * (1.0 - em - erf_a) - cx(1.0, -1.0) * em * erf_b / sim::cxsqrt(cx(mxs / kp, 1.0));
        l2 = e2 / (pival * th1 * sim::cxsqrt(2.0 * pival * kb)) * brace;
    }
    const cx l = l1 + l2;
    lre = l.real();
    lim = l.imag();
}

void tinflow_noise_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm, double chord,
                            double dspan, double uref, double ti, double lscale, double gamm, double ae23, double ux,
                            double uy, double uz, double vx, double vy, double vz, double x, double y, double z) {
    pival = 3.141592653589793;
    const double c0 = noise_annex_mod::c0p;
    const double b = chord / 2.0, d = dspan / 2.0;
    const double umag = std::sqrt(ux * ux + uy * uy + uz * uz);
    const double vmag = std::sqrt(vx * vx + vy * vy + vz * vz);
    const double ma = umag / c0, mx = std::abs(ux) / c0, mv = vmag / c0;
    if (ma >= 1.0 || mx >= 1.0)
        stop_lines({ffmt::line() << "!!", ffmt::line() << "!! SUPERSONIC FLOW NOT ALLOWED - Ma,Ma_x=" << ma << mx,
                    ffmt::line() << "!! IN SUBROUTINE 'TINFLOW_NOISE_SPECTRUM' ",
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
    const double beta2 = 1.0 - mx * mx;
    const double sigma = std::sqrt(x * x + beta2 * (y * y + z * z));
    // ti is in percent: uref = 10 and ti = 10 give a variance of 1. In the Mann case ti is
    // negative and phiww does not use this value.
    const double uvar = (uref * ti / 100.0) * (uref * ti / 100.0);
    // An observer in the chord-span plane (the observer at the section among
    // them) or a flow without chordwise component hears nothing: the level
    // factor is exactly zero there, and the lift response is not formed.
    const bool silent = z == 0.0 || ux == 0.0;
    const double pfac = silent ? 0.0
                               : pival * d * std::abs(ux) *
                                     std::pow(noise_annex_mod::rhop * b * z / (c0 * sigma * sigma), 2);
    k3_tables_create(lscale);

    double cos_th = 0.0, dopp = 1.0;
    if (mv >= 0.001) {
        const double xmag = std::sqrt(x * x + y * y + z * z);
        cos_th = (vx * x + vy * y + vz * z) / (vmag * xmag);
        dopp = 1.0 / (1.0 - ma * cos_th);
        cvampl_lhf_in_ti(1) = 1.0 / std::pow(1.0 - mv * cos_th, 4);
        cvampl_lhf_in_ti(2) = 1.0 / ((1.0 - mv * cos_th) * std::pow(1.0 - (mv - ma) * cos_th, 2));
    } else {
        cvampl_lhf_in_ti(1) = 1.0;
        cvampl_lhf_in_ti(2) = 1.0;
    }

    for (int j = 1; j <= nw; ++j) {
        // Wave numbers and responses are evaluated at the source frequency we, while the result is
        // stored under the observer frequency omega(j). omega counts from 1 and the span from 0,
        // hence the index j - 1.
        const double we = omega(j) / dopp;
        if (silent) {
            pres_spctrm[j - 1] = 0.0;
            continue;
        }
        const double kx = we / std::abs(ux);
        // The one spanwise wave number that radiates toward the observer in the long-span
        // approximation; an observer at y = 0 gets ky = 0.
        const double ky = we * y / (c0 * sigma);
        const double phi = phiww(kx, ky, ti, uvar, lscale, gamm, ae23);
        double lre = 0.0, lim = 0.0;
        calc_liftb(kx, ky, b, x, mx, sigma, lre, lim);
        pres_spctrm[j - 1] = we * we * pfac * (lre * lre + lim * lim) * phi;
    }
    // The frequency at which the acoustic wavelength equals the chord. For a sound speed of 340
    // and a chord of 2 it is 1068 rad/s, so blending runs from 534 to 2136.
    const double omega_c = 2.0 * pival * c0 / chord;
    for (int j = 1; j <= nw; ++j) pres_spctrm[j - 1] *= blend(omega(j) / dopp, omega_c, cvampl_lhf_in_ti);
    k3_tables_release();
}

void tinflow_thickness_correction(int nw, const farray<double, 1>& omega, farray<double, 1>& psd_xfact_cor,
                                  double chord, double uflow, double t1, double t10) {
    // A level change in dB turned into a power factor. For s = 0.1, g = 0.1123 + 0.0532 = 0.1655;
    // with omega * chord / uflow = 5 the change is -1.655 dB and the factor 0.683. Thicker
    // sections and higher frequencies lower it further.
    const double s = t1 + t10;
    const double g = 1.123 * s + 5.317 * s * s;
    for (int j = 1; j <= nw; ++j) {
        const double dl = -g * (omega(j) * chord / uflow + 5.0);
        psd_xfact_cor(j) = std::pow(10.0, dl / 10.0);
    }
}

// ---- Surface-pressure spectrum at a chord point ----------------------------------------

void tinflow_surfp_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm, double xchord,
                            double chord, double uref, double ti, double lscale, double gamm, double ae23, double,
                            double urel) {
    pival = 3.141592653589793;
    const double b = chord / 2.0;
    // Maps the chord position to half-chords from mid-chord: the leading edge is -1, a quarter
    // chord -0.5 and the trailing edge 1. calc_loadg stops at either end, so xchord must lie
    // strictly between 0 and chord.
    const double xc = (xchord - b) / b;
    const double ur = std::abs(urel);
    const double mach = ur / noise_annex_mod::c0p;
    const double uvar = (uref * ti / 100.0) * (uref * ti / 100.0);
    const double f = 2.0 * ur * (pival * noise_annex_mod::rhop) * (pival * noise_annex_mod::rhop);
    k3_tables_create(lscale);
    farray<double, 1> kytab, ftab, ftab1;
    kytab.allocate(90);
    ftab.allocate(90);
    ftab1.allocate(89);
    for (int i = 1; i <= 90; ++i) kytab(i) = k3tab(i);
    for (int i = 1; i <= nw; ++i) {
        const double k1 = omega(i) / ur;
        // Called 179 times per frequency, at 90 nodes and 89 midpoints. With the rotated Mann
        // tensor, phiww itself evaluates 2 * 179 wave vectors, about 64000 tensors per frequency,
        // so table size weighs heavily on run time.
        auto integrand = [&](double k) {
            const double phi = phiww(k1, k, ti, uvar, lscale, gamm, ae23);
            double gre = 0.0, gim = 0.0;
            calc_loadg(omega(i), k1, k, b, mach, xc, gre, gim);
            return phi * (gre * gre + gim * gim);
        };
        for (int j = 1; j <= 90; ++j) {
            ftab(j) = integrand(kytab(j));
            if (j < 90) ftab1(j) = integrand((kytab(j) + kytab(j + 1)) / 2.0);
        }
        double sum = 0.0;
        // Simpson's rule again, over positive spanwise wave numbers from kmin to kmax.
        for (int j = 1; j <= 89; ++j) sum += (kytab(j + 1) - kytab(j)) * (ftab(j) + 4.0 * ftab1(j) + ftab(j + 1)) / 6.0;
        pres_spctrm[i - 1] = f * sum;
    }
    k3_tables_release();
}

namespace {

[[noreturn]] void chord_location_stop(double xc, const char* where) {
    stop_lines({ffmt::line() << "!!", ffmt::line() << "!! PROBLEM WITH CHORD LOCATION: -1<" << xc << where,
                ffmt::line() << "!!! STOP COMPUTING !!!"});
}

}  // namespace

void calc_loadg(double, double k1, double k2, double bhalf, double mach, double xc, double& gre, double& gim) {
    // The leading-edge term 1/sqrt(1 + xc) is singular at xc = -1, and beyond xc = 1 the root of 1
    // - xc would have a negative argument.
    if (std::abs(xc) >= 1.0) chord_location_stop(xc, "<1 IN SUBROUTINE 'CALC_LOADG' ");
    const double k1b = k1 * bhalf, k2b = k2 * bhalf;
    const double beta2 = 1.0 - mach * mach;
    const double mu = mach * k1b / beta2;
    double kap2 = mu * mu - k2b * k2b / beta2;
    if (std::abs(kap2) < 1.0e-18) kap2 = kap2 >= 0.0 ? 1.0e-18 : -1.0e-18;
    cx g;
    if (kap2 >= 0.0) {
        const double kap = std::sqrt(kap2);
        const double a = 1.0 / (pival * std::sqrt(pival * (k1b + beta2 * kap)));
        const double th = -(1.0 + xc) * (kap - mach * mach * k1b / beta2) - pival / 4.0;
        double c = 0.0, s = 0.0;
        sim::calc_fresnel_integral(std::sqrt(4.0 * kap * (1.0 - xc) / pival), c, s);
        g = a * cx(std::cos(th), std::sin(th)) *
            (1.0 / std::sqrt(1.0 + xc) + (1.0 / std::sqrt(2.0)) * cx(1.0 - c - s, s - c));
    } else {
        const double kp = std::sqrt(-kap2);
        const double th = -(1.0 + xc) * mach * mach * k1b / beta2 - pival / 4.0;
        const cx q = sim::cxdiv(std::exp(-kp * (1.0 + xc)) * cx(std::cos(th), std::sin(th)),
                                sim::cxsqrt(cx(k1b, beta2 * kp))) /
                     std::pow(pival, 1.5);
        // The error function goes to zero toward xc = 1, so the bracket below tends to 1/sqrt(2) -
        // 1/sqrt(2) = 0 and the load vanishes at the trailing edge. The exponential in q makes it
        // decay away from the leading edge.
        double e = 0.0;
        sim::calc_re_erf(std::sqrt(2.0 * kp * (1.0 - xc)), e);
        g = q * (1.0 / std::sqrt(1.0 + xc) + (e - 1.0) / std::sqrt(2.0));
    }
    gre = g.real();
    gim = g.imag();
}

void calc_loadg_sears(double xc, double k1b, double k2b, double& gre, double& gim) {
    if (std::abs(xc) >= 1.0) chord_location_stop(xc, "<1 IN SUBROUTINE 'CALC_LOADG_SEARS'");
    cx g;
    if (k2b < 0.3) {
        // k1b and k2b must be non-zero in this branch: k1b divides, and the logarithm of their
        // ratio is taken. The chordwise shape is the root of (1 - xc)/(1 + xc), infinite at the
        // leading edge and zero at the trailing edge.
        const double t = k2b / k1b, r = std::sqrt(1.0 + t * t);
        const double psi = k2b * (r * std::log(1.0 + r) - (r - 1.0) * std::log(std::abs(t)) - std::log(2.0));
        const double d = std::exp(-(pival / 2.0) * k1b * (r - 1.0));
        g = (1.0 / pival) * std::sqrt((1.0 - xc) / (1.0 + xc)) * sears_fct_approx(k1b) * d *
            cx(std::cos(psi), std::sin(psi));
    } else {
        // root is the complex square root of k2b + i k1b, formed from half the polar angle.
        const double rho = std::sqrt(k1b * k1b + k2b * k2b), phi = std::atan2(k1b, k2b);
        const cx root = std::sqrt(rho) * cx(std::cos(phi / 2.0), std::sin(phi / 2.0));
        double e = 0.0;
        sim::calc_re_erf(std::sqrt(2.0 * k2b * (1.0 - xc)), e);
        g = std::exp(-k2b * (1.0 + xc)) * cx(std::cos(k1b), std::sin(k1b)) / root / std::pow(pival, 1.5) *
            (1.0 / std::sqrt(1.0 + xc) + (e - 1.0) / std::sqrt(2.0));
    }
    gre = g.real();
    gim = g.imag();
}

cx sears_fct_approx(double x) {
    // The magnitude is 1 at x = 0 and falls like 1/sqrt(2 pi x) for large x. The two phase fits
    // nearly meet at x = 0.61, where the line gives 0.002 and the polynomial -0.007.
    const double a = std::sqrt((x + 0.1811) / (0.1811 + (1.0 + 0.1811 * pival) * x + 2.0 * pival * x * x));
    const double phi = x > 0.61 ? 0.982 * x - 0.597
                                : -48.095 * std::pow(x, 5) + 87.297 * std::pow(x, 4) - 61.47 * std::pow(x, 3) +
                                      21.917 * x * x - 3.664 * x;
    return {a * std::cos(phi), a * std::sin(phi)};
}

void quadratic_distribute(int n, double x0, double x1, farray<double, 1>& x, double ratio) {
    stall_noise_model::quadratic_distribute(n, x0, x1, x, ratio);
}

// ---- Rotor form ---------------------------------------------------------------------------

void tinflow_rotor_noise_spectrum(int, const farray<double, 1>&, std::span<double>, double, double, double, double,
                                  double, double, double, double, double, double, double, double, double, double,
                                  double, double, double) {
    // The rotor form reads none of its arguments and ends the run with these lines, so callers
    // have to use tinflow_noise_spectrum.
    stop_lines({ffmt::line() << "!!", ffmt::line() << "!! SUBROUTINE 'TINFLOW_ROTOR_NOISE_SPECTRUM' HAS TO BE VERIFIED!",
                ffmt::line() << "!! SUGGESTION: YOU SHOULD USE 'TINFLOW_NOISE_SPECTRUM' ",
                ffmt::line() << "!!             WITH PROPER RELATIVE VELOCITY AND MODIFIED T.I...",
                ffmt::line() << "!!! STOP COMPUTING !!!"});
}

// Returns a magnitude without phase, with the same limits as sears_fct_approx: 1 at x = 0 and
// 1/sqrt(2 pi x) for large x.
double sears_fct_approx_amiet(double x) { return 1.0 / std::sqrt(1.0 / (1.0 + 2.4 * x) + 2.0 * pival * x); }

}  // namespace inflow_turb_noise_amiet_model
