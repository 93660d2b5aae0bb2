/*
 * Computes the far-field sound spectrum radiated by the separated flow over a section.
 * stall_noise_spectrum sets up chordwise points, correlation lengths and optional damping once,
 * then for each frequency fills the tables and integrates them over the chord, coherently or with
 * partial coherence. Each chordwise table has a twin at the interval midpoints, which supplies the
 * middle value of Simpson's rule. Tables, regime weights and switches are namespace variables
 * shared by the functions, so calls must not overlap. A caller may allocate the tables beforehand
 * with stall_noise_alloc; otherwise the spectrum call allocates and frees them itself.
 */
#include "model/aeroload/aeroload_noise/stall_noise_model.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <initializer_list>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/special_integrals_mod.h"
#include "model/genout/input_tools.h"

namespace stall_noise_model {

using cx = std::complex<double>;
namespace sim = special_integrals_mod;

// Sizes used when stall_noise_spectrum allocates the tables itself; stall_noise_dealloc puts these
// defaults back.
int nxt_in_stall_noise_model = 110;
int nk2_in_stall_noise_model = 121;
int nxtab = 110, nk2 = 121;
// Sizes of the last allocation, compared with the current request when the tables already exist.
int nw_alloc = 0, nxt_alloc = 0, nk2_alloc = 0;
// True when the running spectrum call allocated the tables and therefore has to free them.
bool local_alloc_in_stall_noise_model = true;
// Request for damping behind the separation point. It is copied into ldamp at the start of a
// spectrum and cleared at its end, so it must be set again before each call that wants damping.
bool ldamp_in_stall_noise_model = false;
bool ldamp = false;
// Weights of the high and low Reynolds number fits, overwritten by each function here that calls
// calc_reyn_regime.
double ihr_regime = 1.0, ilr_regime = 0.0;
double pival = 3.141592653589793;
// Amplification for a moving source: entry 1 for low frequencies, entry 2 for high ones.
fixed_array<double, 2> cvampl_lhf_in_stall{};

farray<double, 1> xtab, xtab1, lcx_tab, lcx_tab1, sdp_tab, sdp_tab1, spp_tab, spp_tab1;
farray<double, 1> x1rtab, x1rtab1, x1itab, x1itab1, frcvd, frcvd1, ficvd, ficvd1;
farray<double, 1> frtab, frtab1, fitab, fitab1, g2tab, g2tab1, stlx, stlx1;
farray<double, 1> rtab, rtab1, itab, itab1;
// edgecor keeps the squared chord integral of mode 0 for each frequency; xntab holds the spanwise
// nodes of integrated_gam2.
farray<double, 1> sppwall, edgecor, k2tab, xntab;

namespace {

[[noreturn]] void stop_lines(std::initializer_list<ffmt::line> lines) {
    for (const auto& l : lines) logging::log_plain_line(l.str());
    input_tools::stop_run();
}

// The chordwise tables in allocation order: plain table, then its twin.
farray<double, 1>* const chord_tables[] = {&xtab,   &xtab1,   &lcx_tab, &lcx_tab1, &sdp_tab, &sdp_tab1, &spp_tab,
                                           &spp_tab1, &x1rtab, &x1rtab1, &x1itab,  &x1itab1, &frcvd,   &frcvd1,
                                           &ficvd,  &ficvd1,  &frtab,   &frtab1,   &fitab,   &fitab1,  &g2tab,
                                           &g2tab1, &stlx,    &stlx1,   &rtab,     &rtab1,   &itab,    &itab1};

// Fewer than 51 chordwise points leave no room behind the fine zone of the
// separation point.
void check_chord_points(int nxt, const char* routine) {
    if (nxt > 50) return;
    stop_lines({ffmt::line() << "!!",
                ffmt::line() << "!! PROBLEM WITH NXT=" << nxt << " : AT LEAST 51 CHORDWISE POINTS ARE NEEDED",
                ffmt::line() << "!! in subroutine '" << routine << "' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
}

}  // namespace

// ---- Tables and point distributions -----------------------------------------------------

void stall_noise_alloc(int nw, int nxt, int nk2_req) {
    // Tables that exist already stop the run, so stall_noise_dealloc must come between two
    // allocations. The new tables are not filled here.
    if (xtab.allocated())
        stop_lines({ffmt::line() << "!!", ffmt::line() << "!! ARRAYS ALREADY ALLOCATED IN SUBROUTINE 'STALL_NOISE_ALLOC' ",
                    ffmt::line() << "!! THEY SHOULD HAVE BEEN DEALLOCATED USING 'STALL_NOISE_DEALLOC' BEFORE CALLING THIS SUB.",
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
    check_chord_points(nxt, "STALL_NOISE_ALLOC");
    // An even count is raised to the next odd one, for example 120 to 121.
    const int n2 = nk2_req % 2 == 1 ? nk2_req : nk2_req + 1;
    nxt_in_stall_noise_model = nxt;
    nk2_in_stall_noise_model = n2;
    nk2 = n2;
    nxt_alloc = nxt;
    nk2_alloc = n2;
    nxtab = nxt;
    nw_alloc = nw;
    // The flag flips with each entry, so the strict order of plain table and twin in chord_tables
    // decides the sizes. A twin has one entry less because n points have n - 1 midpoints.
    bool twin = false;
    for (farray<double, 1>* t : chord_tables) {
        t->allocate(twin ? nxtab - 1 : nxtab);
        twin = !twin;
    }
    sppwall.allocate(nw);
    edgecor.allocate(nw);
    k2tab.allocate(nk2);
    xntab.allocate(40);
}

// Checks each table before freeing it, so it may be called when some or none are allocated.
void stall_noise_dealloc() {
    for (farray<double, 1>* t : chord_tables)
        if (t->allocated()) t->deallocate();
    for (farray<double, 1>* t : {&sppwall, &edgecor, &k2tab, &xntab})
        if (t->allocated()) t->deallocate();
    nxt_in_stall_noise_model = 110;
    nk2_in_stall_noise_model = 121;
    local_alloc_in_stall_noise_model = true;
}

// Places nxt points from 0 to chord, with the finest step, chord/2000, starting at or near the
// separation point. Points 1 to l cover the part ahead evenly and points l to nxt the part behind;
// the branches choose l and the joint xf.
void distribute_xtab(double chord, double xsep, int nxt, farray<double, 1>& x) {
    check_chord_points(nxt, "DISTRIBUTE_XTAB");
    if (nxt > x.size(1))
        stop_lines({ffmt::line() << "!!",
                    ffmt::line() << "!! PROBLEM WITH NXT=" << nxt << " BEYOND THE TABLE SIZE" << x.size(1),
                    ffmt::line() << "!! in subroutine 'DISTRIBUTE_XTAB' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
    const double dx0 = chord / 2000.0;
    double xf = 0.0;
    int l = 1;
    // Separation so close to the trailing edge that fine steps alone reach it. With nxt = 110 this
    // holds for the last 3% of the chord: xsep = 0.9752 chord gives m = 50, xf = 0.975 chord and l
    // = 60. Counting back from the trailing edge makes the last point land on it.
    if ((nxt - 50) * dx0 >= chord - xsep) {
        // At least one fine step, also for a separation point at or behind
        // the trailing edge.
        const int m = std::max(static_cast<int>((chord - xsep) / dx0) + 1, 1);
        xf = chord - m * dx0;
        l = nxt - m;
    } else if (xsep <= 0.005 * chord) {
        xf = 0.0;
        l = 1;
    } else if (xsep < 0.8 * chord) {
        // The points ahead grow in proportion to xsep, up to 50 at 0.8 chord: xsep = 0.41 chord
        // gives 25. Below 0.032 chord m is at most 1, too few for a front part, and the fine step
        // starts at the leading edge.
        const int m = static_cast<int>(50.0 * xsep / (0.8 * chord));
        if (m <= 1) {
            xf = 0.0;
            l = 1;
        } else {
            xf = xsep;
            l = m;
        }
    } else {
        xf = xsep;
        l = 50;
    }
    // Aft part: from the start point with the fine step, widening to the
    // trailing edge (a single interval is taken as it is).
    const int n = nxt - l;
    const double d = chord - xf;
    const double r = d / n, o = 1.0 / n;
    // t is chosen so that the first step of the quadratic equals dx0: (d - t)/n + t/n^2 = dx0.
    // With n = 1 the divisor o * o - o would be zero. When the mean step r already equals dx0, t
    // is 0 and the spacing is even.
    const double t = n > 1 ? (dx0 - r) / (o * o - o) : 0.0;
    for (int k = 0; k <= n; ++k) {
        const double s = static_cast<double>(k) / n;
        x(l + k) = xf + (d - t) * s + t * s * s;
    }
    // Point l is written again with the same value xf, so both parts share it.
    if (l >= 2)
        for (int i = 1; i <= l; ++i) x(i) = xf * (i - 1) / (l - 1);
}

// Fills n points from x0 to x1 whose spacing grows along the range for ratio above 1 and is even
// for ratio 1. From 0 to 1 with n = 3 and ratio = 2 the points are 0, 0.375 and 1. ratio must not
// be zero.
void quadratic_distribute(int n, double x0, double x1, farray<double, 1>& x, double ratio) {
    for (int i = 1; i <= n; ++i) {
        // A single point lies at x0.
        const double t = n > 1 ? static_cast<double>(i - 1) / (n - 1) : 0.0;
        x(i) = x0 + (x1 - x0) * (t + (ratio - 1.0) * t * t) / ratio;
    }
}

// ---- Wall pressure and separation ---------------------------------------------------------

void calc_reyn_regime(double reyn, double& wh, double& wl) {
    if (reyn > 3.0e6) {
        wh = 1.0;
        wl = 0.0;
    } else if (reyn < 2.0e6) {
        wh = 0.0;
        wl = 1.0;
    } else {
        wh = (reyn - 2.0e6) / 1.0e6;
        wl = 1.0 - wh;
    }
}

namespace {

// Index of the smallest entry strictly above t (lowest index on ties); npts
// when there is none, 1 for an empty table.
int first_above(double t, int npts, const farray<double, 1>& xpos) {
    // The entries need not be sorted, since the whole table is scanned.
    if (npts < 1) return 1;
    int idx = 0;
    for (int j = 1; j <= npts; ++j)
        if (xpos(j) > t && (idx == 0 || xpos(j) < xpos(idx))) idx = j;
    return idx == 0 ? npts : idx;
}

}  // namespace

// The first source point lies more than 0.1% of the chord behind separation, which keeps the zero
// correlation length at xsep out of later divisions.
void loc_xsep1_in_stall(double chord, double xsep, int npts, const farray<double, 1>& xpos, int& ixsep) {
    ixsep = first_above(xsep + 0.001 * chord, npts, xpos);
}

// The correlation length grows linearly with the distance behind separation. At Reynolds number
// 4e6 only the first fit counts and the length is 0.2 times the distance; at 1e6 only the second
// counts and it is 0.13 times.
void lcorx_stall_model(double, double reyn, double xsep, int npts, const farray<double, 1>& xpos,
                       farray<double, 1>& lx) {
    calc_reyn_regime(reyn, ihr_regime, ilr_regime);
    const double r6 = reyn * 1.0e-6;
    for (int j = 1; j <= npts; ++j) {
        const double d = xpos(j) - xsep;
        lx(j) = ihr_regime * 0.4 * d / std::sqrt(r6) + ilr_regime * 0.13 * d * std::pow(r6, 0.25);
    }
    // Ahead of separation the distance is negative, and so would be the length.
    for (int j = 1; j <= npts; ++j)
        if (xpos(j) <= xsep) lx(j) = 0.0;
}

// The damped zone ends 0.5% of the chord behind separation; ixsepdp is the first point beyond it.
void loc_xsep2_in_stall(double chord, double xsep, int, int npts, const farray<double, 1>& xpos,
                        const farray<double, 1>&, int& ixsepdp, double& xsepdp) {
    const double t = xsep + 0.005 * chord;
    ixsepdp = first_above(t, npts, xpos);
    // With no point behind the damped zone its end stays at t, behind the
    // separation point, so the damping factors keep within 0 and 1.
    xsepdp = t;
}

// The factor is 0 ahead of ixsep, 1 from ixsepdp on, and in between 1 minus the root of the share
// of the zone still ahead: with a quarter left it is 0.5. xsepdp must differ from xsep, because
// their distance is the divisor.
void sepdp_stall_model(double, double xsep, int ixsep, double xsepdp, int ixsepdp, int npts,
                       const farray<double, 1>& xpos, farray<double, 1>& sep_damp) {
    for (int j = 1; j <= ixsep - 1; ++j) sep_damp(j) = 0.0;
    for (int j = ixsep; j <= ixsepdp - 1; ++j)
        sep_damp(j) = 1.0 - std::sqrt(std::abs(xsepdp - xpos(j)) / std::abs(xsepdp - xsep) + 1.0e-12);
    for (int j = ixsepdp; j <= npts; ++j) sep_damp(j) = 1.0;
}

// Wall pressure spectrum at each point for one frequency, from a low-frequency fit, a
// high-frequency law and a blend of both. The fits depend on st, the frequency times the local
// correlation length over the flow speed. lx must come from lcorx_stall_model for the same points.
// It is called for the plain and the twin tables separately.
void sppwall_stall_model(double omega_s, double chord, double, double uflow, double reyn, double xsep, int npts,
                         const farray<double, 1>& xpos, const farray<double, 1>& lx,
                         const farray<double, 1>& sep_damp, farray<double, 1>& spp) {
    calc_reyn_regime(reyn, ihr_regime, ilr_regime);
    const double wh = ihr_regime, wl = ilr_regime;
    const double t = 1.0 / std::pow(reyn * 1.0e-6, 2.5);
    const double q = 0.5 * noise_annex_mod::rhop * uflow * uflow;
    const double a = omega_s / (2.0 * pival * uflow);
    // The two regime fits are blended in their logarithms, so the result is a weighted geometric
    // mean. st must be positive here; the caller's first branch takes the values below 0.02.
    auto flo = [&](double st) {
        const double st5 = st * st * st * st * st;
        return std::exp(wh * std::log(2.5e-5 * st / (st5 + 5.0e-6) * t) + wl * std::log(5.0e-7 * st / (st5 + 3.0e-6)));
    };
    for (int j = 1; j <= npts; ++j) {
        if (xpos(j) <= xsep) {
            spp(j) = 0.0;
            continue;
        }
        // The small additions keep the divisors d and l away from zero just behind separation.
        const double d = xpos(j) - xsep + 1.0e-6 * chord;
        const double l = lx(j) + 1.0e-9 * chord;
        const double st = a * l;
        const double k = a * chord * chord / d;
        const double v = 2.0 * l / d;
        // The changeover is centred on v and reaches a factor 1.4 to either side. With l = 0.2 d,
        // v is 0.4 and the blend runs from about 0.286 to 0.56.
        const double st1 = v / 1.4, st2 = 1.4 * v;
        double damp = sep_damp(j);
        // k grows with frequency, so this branch falls with its square.
        const double fhi = 0.0005 * (chord * chord / d) / l / (k * k);
        double f = 0.0;
        if (st < 0.02) {
            // The constants are the two fits of flo evaluated at st = 0.02, for example
            // 5e-7/5.0032e-6 = 0.09994 before the factor t. The root law therefore joins flo
            // without a step; a change to the fits must be carried over here.
            f = std::sqrt(st / 0.02) *
                std::exp(wh * std::log(0.09993604093380237 * t) + wl * std::log(0.003329781566329249));
        } else if (st < st1) {
            f = flo(st);
        } else if (st < st2) {
            // w runs from 0 at st1 to 1 at st2 on a logarithmic scale, so f passes continuously
            // from flo to fhi. The damping fades out with the same weight and leaves the
            // high-frequency law untouched.
            const double w = (std::log(st) - std::log(st1)) / (std::log(st2) - std::log(st1));
            f = std::exp(w * std::log(fhi) + (1.0 - w) * std::log(flo(st)));
            damp = w + (1.0 - w) * damp;
        } else {
            f = fhi;
            damp = 1.0;
        }
        spp(j) = f * (l / uflow) * q * q;
        if (ldamp) spp(j) = damp * spp(j);
    }
    for (int j = 1; j <= npts; ++j) spp(j) *= 0.5 / (2.0 * pival);
}

// ---- Coherence ------------------------------------------------------------------------------

double coherence_ngam1(double st, double xi, double reyn) {
    calc_reyn_regime(reyn, ihr_regime, ilr_regime);
    const double wh = ihr_regime, wl = ilr_regime;
    // Constants of single precision, widened.
    const double st0 = static_cast<double>(0.0628125f) * wh + static_cast<double>(0.08992188f) * wl;
    const double b = static_cast<double>(0.06813104f) * wh + static_cast<double>(0.05373039f) * wl;
    // The steepness differs on the two sides of st0, but it multiplies (st - st0)^2, so the switch
    // makes no jump.
    const double a = st < st0 ? static_cast<double>(72.16805f) * wh + static_cast<double>(16.991041f) * wl
                              : static_cast<double>(5.610092f) * wh + static_cast<double>(5.2582955f) * wl;
    return std::exp(-(b * xi * xi + a * xi * xi * (st - st0) * (st - st0)));
}

// Spanwise coherence, an exponential decay over the scaled distance eta that is slowest near st =
// 0.103.
double coherence_ngam2(double st, double eta) {
    return std::exp(-std::abs(eta) * (70.0975961 * (st - 0.1030234375) * (st - 0.1030234375) + 0.34974378));
}

// Fourier transform over the span of the decay in coherence_ngam2, with the rate divided by lx:
// exp(-g |y|) becomes g/(pi (g^2 + ky^2)). Both functions repeat the same constants and must
// change together. lx must not be zero.
double phigam2(double st, double lx, double, double ky) {
    const double g = (70.0975961 * (st - 0.1030234375) * (st - 0.1030234375) + 0.34974378) / lx;
    return g / (pival * (g * g + ky * ky));
}

void stall_model_intky(double st, double lx, double chord, double fac, double ky, double& res) {
    res = 2.0 * pival * fac * phigam2(st, lx, chord, ky);
}

// Simpson's rule from 0 to the last node of coherence_ngam2, with the midpoint values computed on
// the spot. xntab must be allocated and filled first; stall_noise_spectrum does the filling.
double integrated_gam2(double st, double fac) {
    double s = 0.0;
    double fprev = coherence_ngam2(st, xntab(1));
    for (int i = 2; i <= 40; ++i) {
        const double f = coherence_ngam2(st, xntab(i));
        s += (fprev + 4.0 * coherence_ngam2(st, (xntab(i - 1) + xntab(i)) / 2.0) + f) * (xntab(i) - xntab(i - 1));
        fprev = f;
    }
    return s / 6.0 * fac;
}

// Fourier transform of the decay exp(-(b/4) x^2 - u |x|), with x and kxl scaled by the correlation
// length. Completing the square turns the half-line integral into exp(z^2) erfc(z), and its real
// part accounts for both halves. The decay has its own constants, separate from those of
// coherence_ngam1.
double phigam1(double st, double kxl) {
    const double u = 1.703138631672 * std::abs(st - 0.0963671875);
    const double b = 0.1892605035846;
    // exp(z^2) (1 - erf(z)) with z = (u + i kxl)/sqrt(b): for a large real
    // part the two factors are formed together by the continued fraction of
    // the scaled complementary error function.
    const cx z(u * 2.2986349426543136, kxl * 2.2986349426543136);
    cx p;
    // Below 3 the product is formed directly. Beyond that 1 - erf loses its digits by cancellation
    // while the exponential can grow without bound.
    if (z.real() < 3.0) {
        const double e = std::exp((u * u - kxl * kxl) / b);
        // The divisor is b/2, so theta is the imaginary part of z^2, 2 u kxl/b.
        const double theta = u * kxl / 0.0946302517923;
        const cx p1(e * std::cos(theta), e * std::sin(theta));
        cx w;
        sim::calc_cx_erf(z, w);
        p = sim::cxprod(p1, cx(1.0, 0.0) - w);
    } else {
        // exp(z^2) erfc(z) = (1/sqrt(pi)) / (z + (1/2)/(z + 1/(z + (3/2)/(z + ...)))).
        cx f = z;
        // Evaluated from the innermost term outwards, starting with z as the remainder.
        for (int n = 200; n >= 1; --n) f = z + (0.5 * n) / f;
        p = 1.0 / (std::sqrt(pival) * f);
    }
    return p.real() / std::sqrt(pival * b);
}

void stall_model_intkx(double st, double lx, double, double kx, double, double& res) {
    res = 2.0 * pival * lx * phigam1(st, kx * lx);
}

// Integral over all x of the decay transformed in phigam1, equal to 2 pi phigam1(st, 0). The
// constants 0.43504 and 0.047315 are sqrt(b) and b/4 of that function, so the two must be kept in
// step.
double integrated_gam1(double st) {
    const double v = 1.703138631672 * std::abs(st - 0.0963671875) / 0.4350408068039135;
    double g = 0.0;
    // Same switch at 3 and same continued fraction as in phigam1, here for a real argument.
    if (v < 3.0) {
        double e = 0.0;
        sim::calc_re_erf(v, e);
        g = std::exp(v * v) * (1.0 - e);
    } else {
        double f = v;
        for (int n = 200; n >= 1; --n) f = v + (0.5 * n) / f;
        g = 1.0 / (std::sqrt(pival) * f);
    }
    return std::sqrt(pival / 0.04731512589615) * g;
}

// Takes x >= 0. Anything below 1e-5, negative values included, gives the limit 1 and avoids 0/0.
double sinc2_nfct(double x) {
    if (x < 1.0e-5) return 1.0;
    const double s = std::sin(x) / x;
    return s * s;
}

// ---- Edge scattering --------------------------------------------------------------------------

void calc_edge_scatter(double w, double q, double k2, double b, double u, double uc, double m, double x,
                       double& fr, double& fi) {
    const cx iu(0.0, 1.0), onei(1.0, 1.0);
    const double beta2 = 1.0 - m * m;
    const double mu = q * b * m / beta2;
    const double kc = b * w / uc;
    const double alpha = u / uc;
    const double xi = -(2.0 * b - x) / b;
    const double eta = xi + 2.0;
    const double kap2 = mu * mu - (k2 * b) * (k2 * b) / beta2;
    // Without a chordwise flow, or with the flow convected at its own speed,
    // the back-scattering amplitude has no finite value: the leading edge
    // then adds nothing and the trailing-edge term stands alone.
    const bool backscatter = u != 0.0 && alpha != 1.0;
    const double kw = backscatter ? b * w / u : 0.0;
    cx mainterm, corr;
    // The sign of kap2 separates waves that decay away from the edge, with a real exponent kp,
    // from those that propagate, with a wavenumber kap.
    if (kap2 < 0.0) {
        const double kp = std::sqrt(-kap2);
        const cx z1(kc + mu * m, -kp);
        const cx f = sim::phi0sqrti_z(-xi * z1);
        mainterm = std::exp(-iu * kc * xi) * (f - 1.0);
        if (backscatter) {
            const cx z2(kw + mu * m, -kp);
            const cx t2 = sim::cxpow2(sim::cxsqrt(sim::cxdiv(z1, z2)));
            const double a = std::exp(xi * kp) / (2.0 * (alpha - 1.0) * kw * std::sqrt(pival));
            const cx qf = a * std::exp(iu * mu * m * xi) * onei * (1.0 - t2) / sim::cxsqrt(z1);
            double e = 0.0;
            sim::calc_re_erf(std::sqrt(2.0 * kp * eta), e);
            corr = qf * (cx(kp, kw + mu * m) * (1.0 - e) +
                         std::sqrt(2.0 * kp / (pival * eta)) * std::exp(-2.0 * kp * eta));
        }
    } else {
        // An exact zero gets a tiny positive wavenumber, so it can share the propagating branch.
        const double kap = kap2 == 0.0 ? 1.0e-12 : std::sqrt(kap2);
        const double s1 = kc + mu * m + kap;
        // At the trailing edge xi is 0 and the term is -1, the opposite of the unit incident wave
        // there. Far ahead C - iS tends to (1 - i)/2, the product with 1 + i tends to 1, and the
        // term dies out.
        mainterm = std::exp(-iu * kc * xi) * (onei * std::conj(sim::ecx_x(-xi * s1)) - 1.0);
        if (backscatter) {
            // eps corrects only the imaginary parts of h and g. It is 0.707 for mu = 0.25 and
            // approaches 1 for large mu.
            const double eps = mu > 0.0 ? 1.0 / std::sqrt(1.0 + 0.25 / mu) : 0.0;
            const double t2 = std::abs(s1 / (kw + mu * m + kap));
            const double a = (1.0 - t2) / (2.0 * (alpha - 1.0) * kw * std::sqrt(pival * s1));
            const cx qf = onei * a * std::exp(-4.0 * iu * kap) * std::exp(iu * (mu * m - kap) * xi);
            const cx eb = std::conj(sim::ecx_x(2.0 * kap * eta));
            const cx p = std::exp(2.0 * iu * kap * eta);
            cx h = p * (1.0 - onei * eb);
            h.imag(h.imag() * eps);
            const double s = std::sqrt(kap / (pival * eta));
            cx g = p * (2.0 * kap * (cx(1.0, -1.0) * eb + iu) - s * onei * std::exp(-2.0 * iu * kap * eta));
            g.imag(g.imag() * eps);
            corr = qf * (iu * (kw + mu * m - kap) * h + g);
        }
    }
    fr = mainterm.real() + corr.real();
    fi = mainterm.imag() + corr.imag();
}

// Flag 1 gives a wave of unit size with phase zero at the trailing edge. Otherwise the result is
// real and decays ahead of the trailing edge, from 1 there to exp(-4), about 0.018, at the leading
// edge.
void calc_incident_wavecvdamp(int flag, double k, double c, double x, double& fr, double& fi) {
    const double d = c - x;
    if (flag == 1) {
        fr = std::cos(k * d);
        fi = std::sin(k * d);
    } else {
        fr = std::exp(-4.0 * std::abs(d) / c);
        fi = 0.0;
    }
}

// Simpson's rule on each interval, which may differ in width. rt1 and it1 must hold the values at
// the interval midpoints, entry k between points k and k + 1. Fewer than two points give zero.
void integrate_chord_cx(int npts, const farray<double, 1>& xt, const farray<double, 1>& rt,
                        const farray<double, 1>& it, const farray<double, 1>&, const farray<double, 1>& rt1,
                        const farray<double, 1>& it1, double& res_r, double& res_i) {
    res_r = 0.0;
    res_i = 0.0;
    if (npts < 2) return;
    for (int k = 1; k <= npts - 1; ++k) {
        const double h = xt(k + 1) - xt(k);
        res_r += h * (rt(k) + 4.0 * rt1(k) + rt(k + 1));
        res_i += h * (it(k) + 4.0 * it1(k) + it(k + 1));
    }
    res_r /= 6.0;
    res_i /= 6.0;
}

// ---- The spectrum -------------------------------------------------------------------------------

namespace {

// Quantities of one spectrum call shared by its phases.
struct call_state {
    // Also passed as the flag of calc_incident_wavecvdamp, so it selects the incident wave as well
    // as the integration.
    int noisemod = 0;
    double chord = 0.0, dspan = 0.0, xsep = 0.0;
    // uflow_x and ma_x use the size of the chordwise component only, while uflow and uconv come
    // from the full velocity.
    double uflow = 0.0, uflow_x = 0.0, uconv = 0.0, ma_x = 0.0, beta2 = 1.0, sigma = 0.0;
    double xobsm = 0.0, yobsl = 0.0, reyn = 0.0, doppler = 1.0, ffar = 0.0;
    // First source point and first point behind the damped zone, each for the plain and the twin
    // table. The last two keep the value 1 when there is no damping.
    int ixsep = 1, ixsep1 = 1, ixsepdp = 1, ixsepdp1 = 1;
};

// Radiation phase, edge response, incident wave, Strouhal number and
// spanwise factor at one point (plain or twin tables).
void fill_point(const call_state& c, double omega_s, double k1c, double k2obs, double kxobs, double x, double lcx,
                bool upstream, double& x1r, double& x1i, double& frt, double& fit, double& frc, double& fic,
                double& st, double& g2) {
    x1r = std::cos(kxobs * x);
    x1i = std::sin(kxobs * x);
    calc_edge_scatter(omega_s, k1c, k2obs, c.chord / 2.0, c.uflow_x, c.uconv, c.ma_x, x, frt, fit);
    // Points ahead of the first source point can have a correlation length of zero, which phigam2
    // would divide by. They carry no incident wave and no spanwise factor, yet keep their edge
    // response.
    if (upstream) {
        frc = 0.0;
        st = -1.0e6;
        g2 = 0.0;
        fic = 0.0;
    } else {
        calc_incident_wavecvdamp(c.noisemod, k1c, c.chord, x, frc, fic);
        st = omega_s * lcx / (2.0 * pival * c.uflow);
        g2 = 2.0 * pival * c.dspan * phigam2(st, lcx, c.chord, k2obs);
    }
}

// Refills the frequency-dependent tables, so they hold one frequency at a time and must be used
// before the next call. k1c is the wavenumber of the convected pressure; k2obs and kxobs follow
// from the observer position.
void frequency_tables(const call_state& c, double omega_s) {
    const double c0 = noise_annex_mod::c0p;
    const double k1c = omega_s / c.uconv;
    const double k2obs = omega_s * c.yobsl / (c0 * c.sigma);
    const double kxobs = omega_s * (c.xobsm - c.ma_x * c.sigma) / (c0 * c.sigma * c.beta2);
    sppwall_stall_model(omega_s, c.chord, c.dspan, c.uflow, c.reyn, c.xsep, nxtab, xtab, lcx_tab, sdp_tab, spp_tab);
    sppwall_stall_model(omega_s, c.chord, c.dspan, c.uflow, c.reyn, c.xsep, nxtab - 1, xtab1, lcx_tab1, sdp_tab1,
                        spp_tab1);
    for (int j = 1; j <= nxtab; ++j) {
        fill_point(c, omega_s, k1c, k2obs, kxobs, xtab(j), lcx_tab(j), j < c.ixsep, x1rtab(j), x1itab(j), frtab(j),
                   fitab(j), frcvd(j), ficvd(j), stlx(j), g2tab(j));
        if (j <= nxtab - 1)
            fill_point(c, omega_s, k1c, k2obs, kxobs, xtab1(j), lcx_tab1(j), j < c.ixsep1, x1rtab1(j), x1itab1(j),
                       frtab1(j), fitab1(j), frcvd1(j), ficvd1(j), stlx1(j), g2tab1(j));
    }
    if (ldamp) {
        // Within the damped zone the spanwise factor is frozen at its value at the first point
        // behind the zone. Equal indices mean the plain point comes first, since xtab(i) lies
        // ahead of xtab1(i); otherwise the twin point does.
        const double v = c.ixsepdp == c.ixsepdp1 ? g2tab(c.ixsepdp) : g2tab1(c.ixsepdp1);
        for (int k = c.ixsep; k <= c.ixsepdp - 1; ++k) g2tab(k) = v;
        for (int k = c.ixsep1; k <= c.ixsepdp1 - 1; ++k) g2tab1(k) = v;
    }
}

// Mode 0: the whole chord radiates coherently with the trailing-edge wall pressure.
double chord_coherent(int f, double omega_s, const call_state& c) {
    const int n = nxtab;
    double ints = 0.0, intr = 0.0, inti = 0.0;
    double intgs = 0.0, intgr = 0.0, intgi = 0.0;
    const double intgs1 = 0.0;
    for (int p = 1; p <= n; ++p) {
        const double intgs0 = intgs, intgr0 = intgr, intgi0 = intgi;
        // ficvd is left out because the incident wave of mode 0 is real.
        const cx v = cx(x1rtab(p), x1itab(p)) * cx(frtab(p) + frcvd(p), fitab(p));
        intgr = v.real();
        intgi = v.imag();
        if (p >= 2) {
            const int m = p - 1;
            const cx v1 = cx(x1rtab1(m), x1itab1(m)) * cx(frtab1(m) + frcvd1(m), fitab1(m));
            const double h = (xtab(p) - xtab(p - 1)) / 6.0;
            intr += h * (4.0 * v1.real() + intgr0 + intgr);
            inti += h * (4.0 * v1.imag() + intgi0 + intgi);
            ints += h * (4.0 * intgs1 + intgs0 + intgs);
        }
    }
    sppwall(f) = ints;
    edgecor(f) = intr * intr + inti * inti;
    // Only the wall pressure and spanwise factor of the last point enter; the chord affects the
    // result through the squared size of its integral.
    return omega_s * omega_s * c.ffar * spp_tab(n) * g2tab(n) * edgecor(f);
}

// Mode 1: partially coherent sources in the separated region, with the
// trailing-edge term and the cross term.
double chord_partial(double omega_s, const call_state& c) {
    // First forms the chord integral of phase times edge response, whose conjugate estar serves
    // all outer points. rtab, itab and their twins are then reused as work space by point, so
    // estar must be complete before the first call of it.
    const int n = nxtab;
    for (int j = 1; j <= n; ++j) {
        const cx v = cx(x1rtab(j), x1itab(j)) * cx(frtab(j), fitab(j));
        rtab(j) = v.real();
        itab(j) = v.imag();
        if (j <= n - 1) {
            const cx v1 = cx(x1rtab1(j), x1itab1(j)) * cx(frtab1(j), fitab1(j));
            rtab1(j) = v1.real();
            itab1(j) = v1.imag();
        }
    }
    double r = 0.0, i = 0.0;
    integrate_chord_cx(n, xtab, rtab, itab, xtab1, rtab1, itab1, r, i);
    const cx estar(r, -i);
    const double wn = spp_tab(n) * g2tab(n);
    const double xn = xtab(n), stn = stlx(n), ln = lcx_tab(n);

    // Integrands of the three terms at an outer point.
    auto point = [&](double xp, cx x1p, cx fp, cx cp, double wp, double stp, double lp, bool active, cx& ga,
                     cx& gb, cx& gd) {
        // ga is the trailing-edge term, gb pairs the outer point with every source point, and gd
        // pairs it with the trailing edge. Integrated over the chord, ga gives wn times the
        // squared size of the edge integral.
        ga = wn * x1p * fp * estar;
        gb = 0.0;
        gd = 0.0;
        // A point ahead of separation has no source of its own and adds only through the edge
        // response.
        if (!active) return;
        for (int j = 1; j <= n; ++j) {
            if (j < c.ixsep) {
                rtab(j) = itab(j) = 0.0;
                continue;
            }
            const double s = xp - xtab(j);
            const double wj = spp_tab(j) * g2tab(j);
            // The root of the product of the two coherences is their geometric mean, so each point
            // of a pair contributes its own Strouhal number and correlation length.
            const cx v = std::sqrt(wj * coherence_ngam1(stlx(j), s / lcx_tab(j), c.reyn) *
                                   coherence_ngam1(stp, s / lp, c.reyn)) *
                         cx(x1rtab(j), x1itab(j)) * cx(frcvd(j), ficvd(j));
            rtab(j) = v.real();
            itab(j) = v.imag();
        }
        for (int m = 1; m <= n - 1; ++m) {
            if (m < c.ixsep1) {
                rtab1(m) = itab1(m) = 0.0;
                continue;
            }
            const double s = xp - xtab1(m);
            const double wm = spp_tab1(m) * g2tab1(m);
            const cx v = std::sqrt(wm * coherence_ngam1(stlx1(m), s / lcx_tab1(m), c.reyn) *
                                   coherence_ngam1(stp, s / lp, c.reyn)) *
                         cx(x1rtab1(m), x1itab1(m)) * cx(frcvd1(m), ficvd1(m));
            rtab1(m) = v.real();
            itab1(m) = v.imag();
        }
        double jr = 0.0, ji = 0.0;
        integrate_chord_cx(n, xtab, rtab, itab, xtab1, rtab1, itab1, jr, ji);
        gb = std::sqrt(wp) * x1p * cp * std::conj(cx(jr, ji));
        gd = std::sqrt(wp * coherence_ngam1(stp, (xp - xn) / lp, c.reyn) * wn *
                       coherence_ngam1(stn, (xn - xp) / ln, c.reyn)) *
             x1p * cp * estar;
    };

    cx intca = 0.0, intcb = 0.0, intcd = 0.0;
    cx ga = 0.0, gb = 0.0, gd = 0.0;
    // Each outer point and midpoint runs an inner integral over the chord, so the work grows with
    // the square of the table size: up to 219 outer points with 219 inner ones for nxtab = 110.
    for (int p = 1; p <= n; ++p) {
        const cx ga0 = ga, gb0 = gb, gd0 = gd;
        point(xtab(p), cx(x1rtab(p), x1itab(p)), cx(frtab(p), fitab(p)), cx(frcvd(p), ficvd(p)),
              spp_tab(p) * g2tab(p), stlx(p), lcx_tab(p), p >= c.ixsep, ga, gb, gd);
        if (p >= 2) {
            const int m = p - 1;
            cx ga1, gb1, gd1;
            point(xtab1(m), cx(x1rtab1(m), x1itab1(m)), cx(frtab1(m), fitab1(m)), cx(frcvd1(m), ficvd1(m)),
                  spp_tab1(m) * g2tab1(m), stlx1(m), lcx_tab1(m), m >= c.ixsep1, ga1, gb1, gd1);
            const double h = (xtab(p) - xtab(p - 1)) / 6.0;
            intca += h * (4.0 * ga1 + ga0 + ga);
            intcb += h * (4.0 * gb1 + gb0 + gb);
            intcd += h * (4.0 * gd1 + gd0 + gd);
        }
    }
    // The cross term counts twice, once for each order of the pair, and the real part combines the
    // two conjugate contributions.
    return omega_s * omega_s * c.ffar * (intca + intcb + 2.0 * intcd).real();
}

void stop4(const ffmt::line& what, const char* where = "!! IN SUBROUTINE 'STALL_NOISE_SPECTRUM' ") {
    stop_lines({ffmt::line() << "!!", what, ffmt::line() << where, ffmt::line() << "!!! STOP COMPUTING !!!"});
}

}  // namespace

// pres_spctrm must hold nw values, counted from 0, while omega counts from 1. The set-up order
// matters: points, then separation indices, correlation lengths and damping, and only then the
// frequency loop.
void stall_noise_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm, int noisemod,
                          double chord, double dspan, double xsep, double uinf_x, double uinf_y, double uinf_z,
                          double vsec_x, double vsec_y, double vsec_z, double xobsl, double yobsl, double zobsl) {
    pival = 3.141592653589793;
    // The upper limit leaves room for source points, which start 0.001 chord behind separation,
    // ahead of the last table point at 0.999999 chord. On this return pres_spctrm keeps what the
    // caller put in.
    if (xsep < 0.0 || xsep >= 0.998 * chord) {
        for (const ffmt::line& l :
             {ffmt::line() << "!!", ffmt::line() << "!! WARNING !!", ffmt::line() << "!! WARNING !!",
              ffmt::line() << "!! WARNING !!",
              ffmt::line() << "!! SEPARATION LOCATION=" << xsep << " OUTSIDE OF CHORD RANGE - CHORD=" << chord,
              ffmt::line() << "!! STALL NOISE NOT COMPUTED - RETURN"})
            logging::log_plain_line(l.str());
        return;
    }
    if (noisemod != 0 && noisemod != 1)
        stop4(ffmt::line() << "!! PROBLEM WITH NOISEMOD=" << noisemod << " NOT DEFINED",
              "!! in subroutine 'STALL_NOISE_SPECTRUM' ");
    ldamp = ldamp_in_stall_noise_model;
    // Existing tables belong to the caller and are kept after the call, but their sizes must match
    // the request exactly.
    if (xtab.allocated()) {
        local_alloc_in_stall_noise_model = false;
        if (nw != nw_alloc || nxtab != nxt_alloc || nk2 != nk2_alloc)
            stop_lines({ffmt::line() << "!!", ffmt::line() << "!! Problem with at least one of the input indexes:",
                        ffmt::line() << "!! NW,NXTAB,NK2,=" << nw << nxtab << nk2,
                        ffmt::line() << "!! in subroutine 'STALL_NOISE_SPECTRUM' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    } else {
        local_alloc_in_stall_noise_model = true;
        stall_noise_alloc(nw, nxt_in_stall_noise_model, nk2_in_stall_noise_model);
    }
    const double c0 = noise_annex_mod::c0p;
    call_state c;
    c.noisemod = noisemod;
    c.chord = chord;
    c.dspan = dspan;
    c.xsep = xsep;
    c.xobsm = xobsl + chord / 2.0;
    c.yobsl = yobsl;
    const double robs = std::sqrt(c.xobsm * c.xobsm + yobsl * yobsl + zobsl * zobsl);

    distribute_xtab(chord, xsep, nxtab, xtab);
    // Shrinks the range to 1e-6 to 0.999999 chord, because the edge response divides by the root
    // of the distance from the leading edge. The midpoints are taken after this shift so that
    // Simpson's rule stays valid.
    for (int i = 1; i <= nxtab; ++i) xtab(i) = 0.999998 * xtab(i) + 1.0e-6 * chord;
    for (int i = 1; i <= nxtab - 1; ++i) xtab1(i) = (xtab(i) + xtab(i + 1)) / 2.0;
    // Quadratic spacing from 0 to 35, finest near 0 where the spanwise coherence changes most.
    for (int k = 0; k <= 39; ++k) xntab(k + 1) = 35.0 * (k / 39.0) * (k / 39.0);

    c.uflow = std::sqrt(uinf_x * uinf_x + uinf_y * uinf_y + uinf_z * uinf_z);
    const double ma = c.uflow / c0;
    c.uflow_x = std::abs(uinf_x);
    c.ma_x = c.uflow_x / c0;
    // Keeps beta2 positive, which the wavenumbers and the edge response divide by.
    if (ma >= 1.0 || c.ma_x >= 1.0) stop4(ffmt::line() << "!! SUPERSONIC FLOW NOT ALLOWED - Ma,Ma_x=" << ma << c.ma_x);
    c.beta2 = 1.0 - c.ma_x * c.ma_x;
    c.sigma = std::sqrt(c.xobsm * c.xobsm + c.beta2 * (yobsl * yobsl + zobsl * zobsl));
    c.uconv = 0.55 * c.uflow;
    const double ma_conv = 0.6 * ma;
    const double vsec = std::sqrt(vsec_x * vsec_x + vsec_y * vsec_y + vsec_z * vsec_z);
    const double ma_sec = vsec / c0;
    c.reyn = c.uflow * chord / noise_annex_mod::nup;
    calc_reyn_regime(c.reyn, ihr_regime, ilr_regime);

    double cos_sec = 0.0;
    c.doppler = 1.0;
    // A nearly resting section skips the division by vsec. cos_sec stays 0 and the Doppler factor
    // and both amplifications become 1.
    if (ma_sec >= 0.001) {
        cos_sec = (vsec_x * c.xobsm + vsec_y * yobsl + vsec_z * zobsl) / (robs * vsec);
        c.doppler = 1.0 / (1.0 - ma_sec * cos_sec);
    }
    // With ma_sec = 0.1, ma_conv = 0.06 and cos_sec = 1 the low-frequency factor is 1/0.9^4 =
    // 1.524 and the high-frequency one 1/(0.96^2 * 0.9) = 1.206.
    cvampl_lhf_in_stall(1) = 1.0 / std::pow(1.0 - ma_sec * cos_sec, 4);
    cvampl_lhf_in_stall(2) =
        1.0 / (std::pow(1.0 - (ma_sec - ma_conv) * cos_sec, 2) * (1.0 - ma_sec * cos_sec));
    // Angular frequency at which the sound wavelength equals the chord.
    const double omega_c = 2.0 * pival * c0 / chord;

    loc_xsep1_in_stall(chord, xsep, nxtab, xtab, c.ixsep);
    loc_xsep1_in_stall(chord, xsep, nxtab - 1, xtab1, c.ixsep1);
    // Points and midpoints alternate, so the two first indices are equal or the plain one is 1
    // higher. A threshold between xtab(7) and xtab1(7) gives 8 and 7, one between xtab1(7) and
    // xtab(8) gives 8 and 8.
    if (c.ixsep == 0 || c.ixsep1 == 0 || c.ixsep - c.ixsep1 < 0 || c.ixsep - c.ixsep1 > 1)
        stop4(ffmt::line() << "!! PROBLEM WITH IXSEP AND/OR IXSEP1=" << c.ixsep << c.ixsep1);
    lcorx_stall_model(chord, c.reyn, xsep, nxtab, xtab, lcx_tab);
    lcorx_stall_model(chord, c.reyn, xsep, nxtab - 1, xtab1, lcx_tab1);
    if (ldamp) {
        double xsepdp = 0.0, xsepdp1 = 0.0;
        loc_xsep2_in_stall(chord, xsep, c.ixsep, nxtab, xtab, lcx_tab, c.ixsepdp, xsepdp);
        loc_xsep2_in_stall(chord, xsep, c.ixsep1, nxtab - 1, xtab1, lcx_tab1, c.ixsepdp1, xsepdp1);
        if (std::abs(xsepdp - xsepdp1) > 0.002 * chord)
            stop4(ffmt::line() << "!! PROBLEM WITH XSEPDP <> XSEPDP1=" << xsepdp << xsepdp1);
        if (c.ixsepdp == 0 || c.ixsepdp1 == 0 || c.ixsepdp - c.ixsepdp1 < 0 || c.ixsepdp - c.ixsepdp1 > 1)
            stop4(ffmt::line() << "!! PROBLEM WITH IXSEPDP AND/OR IXSEPDP1=" << c.ixsepdp << c.ixsepdp1);
        xsepdp = (xsepdp + xsepdp1) / 2.0;
        sepdp_stall_model(chord, xsep, c.ixsep, xsepdp, c.ixsepdp, nxtab, xtab, sdp_tab);
        sepdp_stall_model(chord, xsep, c.ixsep1, xsepdp, c.ixsepdp1, nxtab - 1, xtab1, sdp_tab1);
    } else {
        sdp_tab.fill(1.0);
        sdp_tab1.fill(1.0);
    }
    // Directivity factor, zero for an observer in the plane of the section.
    c.ffar = std::pow(zobsl / (4.0 * pival * c0 * c.sigma * c.sigma), 2);

    for (int f = 1; f <= nw; ++f) {
        // Converts the observer's frequency to that of the moving source: a Doppler factor of
        // 1.111 turns omega into 0.9 omega.
        const double omega_s = omega(f) / c.doppler;
        frequency_tables(c, omega_s);
        pres_spctrm[f - 1] = noisemod == 0 ? chord_coherent(f, omega_s, c) : chord_partial(omega_s, c);
    }
    for (int f = 1; f <= nw; ++f) {
        const double w = omega(f) / c.doppler;
        // The low-frequency amplification holds below half of omega_c, the high-frequency one
        // above twice omega_c, with a linear change between them: w = 1.25 omega_c gives t = 0.5.
        const double lo = 0.5 * omega_c, hi = 2.0 * omega_c;
        double factor = 0.0;
        if (w < lo)
            factor = cvampl_lhf_in_stall(1);
        else if (w > hi)
            factor = cvampl_lhf_in_stall(2);
        else {
            const double t = (w - lo) / (1.5 * omega_c);
            factor = (1.0 - t) * cvampl_lhf_in_stall(1) + t * cvampl_lhf_in_stall(2);
        }
        pres_spctrm[f - 1] *= factor;
    }
    ldamp_in_stall_noise_model = false;
    // Frees only tables allocated by this call. For tables of the caller the flag just returns to
    // its default.
    if (local_alloc_in_stall_noise_model)
        stall_noise_dealloc();
    else
        local_alloc_in_stall_noise_model = true;
}

}  // namespace stall_noise_model
