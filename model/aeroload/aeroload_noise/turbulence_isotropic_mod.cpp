/*
 * Computes isotropic turbulence spectra from a dimensionless energy shape, f_xi, with exponent ne
 * and constant ce, and separately the tensor of a sheared spectrum. The one-point routines let
 * search_ximcm find the peak and usable range of the shape, calc_alpha_intf normalise it, and
 * calc_fi integrate it over the plane normal to k1. Limits travel by reference, while three module
 * variables tell calc_fi whether they already belong to the current ne and ce. The sheared path,
 * from phik through spct_tensor_mann to beta_mann and evk, uses none of that state.
 */
#include "model/aeroload/aeroload_noise/turbulence_isotropic_mod.h"

#include <cmath>
#include <limits>
#include <string>

#include "model/aeroload/aeroload_noise/distribute_points_mod.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "utils/utils/ffmt.h"

namespace turbulence_isotropic_mod {

// These three describe only the latest search. Calls that use them must not overlap, and limits
// may be reused only with the ne and ce they were found for.
bool ximcm_search_done = false;
double ne_save = 0.0;
double ce_save = 0.0;

namespace {

// Half-decade step of the outward scans.
constexpr double step_factor = 3.16227766;
// Most half-decade steps of the upward scan (from 1e9 that is beyond 1e100)
// and most refinement passes: a spectrum that does not fall off or peak
// within them is refused.
constexpr int max_upward_steps = 200;
constexpr int max_refinements = 200;

// Index of the largest value, the first of equal maxima (1 when none is
// greater than minus infinity).
int index_of_max(const farray<double, 1>& f, int n) {
    int im = 1;
    // A NaN compares false with everything, so it is passed over and cannot become the maximum.
    double fm = -std::numeric_limits<double>::infinity();
    for (int i = 1; i <= n; ++i)
        if (f(i) > fm) {
            fm = f(i);
            im = i;
        }
    return im;
}

// The name as a 4-character text.
std::string name4(std::string_view s) {
    // Cutting and padding to one length lets fct2search compare exactly: "PHI22" is treated as
    // "PHI2".
    std::string n(s.substr(0, 4));
    n.resize(4, ' ');
    return n;
}

}  // namespace

// The exponents make f_xi fall as xi^(ne - 2*xna) = xi^(-5/3) for any ne, and turn xi^ne / xi^4
// into 1 / (xi^2)^xnb in the tensor functions. For ne = 4, xna is 17/6 and xnb is 0.
void calc_xnab(double ne, double& xna, double& xnb) {
    xna = (3.0 * ne + 5.0) / 6.0;
    xnb = (4.0 - ne) / 2.0;
}

double f_xi(double xi, double ne, double xna, double ce) { return std::pow(xi, ne) / std::pow(xi * xi + ce, xna); }

// Arguments a, b and c are squared components, and the normalising constant is left to the caller.
// For ne below 4 xnb is positive, so the sum must not be zero.
double calc_phi11_xn(double a, double b, double c, double xna, double xnb, double ce) {
    const double s = (a + b) + c;
    return (b + c) / (std::pow(ce + s, xna) * std::pow(s, xnb));
}

double calc_phi22_xn(double a, double b, double c, double xna, double xnb, double ce) {
    const double s = (a + b) + c;
    return (a + c) / (std::pow(ce + s, xna) * std::pow(s, xnb));
}

// Returns the factor that makes the integral of f_xi from ximin to ximax equal to one. The limits
// must be positive and strictly increasing. The tables are allocated once and overwritten by each
// call.
double calc_alpha_intf(double ne, double ce, double ximin, double xicen, double ximax) {
    static farray<double, 1> xi_tab, xi_tab1;
    if (!xi_tab.allocated()) {
        xi_tab.allocate(200);
        xi_tab1.allocate(200);
    }
    double xna = 0.0, xnb = 0.0;
    calc_xnab(ne, xna, xnb);
    if (ximin <= 0.0 || xicen <= 0.0 || ximax <= 0.0 || ximin >= xicen || xicen >= ximax)
        noise_annex_mod::stop_computing(
            {ffmt::line() << "!!",
             ffmt::line() << "!! PROBLEM WITH f(XI) SPECTRUM LIMITS: XIMIN/CEN/MAX=" << ximin << xicen << ximax,
             ffmt::line() << "!! IN FUNCTION 'CALC_ALPHA_INTF' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
    distribute_points_mod::exp_distribute_centered_refined(200, ximin, xicen, ximax, xi_tab, 2.0, 6.0, 0.2);
    for (int i = 1; i <= 199; ++i) xi_tab1(i) = (xi_tab(i) + xi_tab(i + 1)) * 0.5;
    double s = 0.0;
    double fl = f_xi(xi_tab(1), ne, xna, ce);
    for (int i = 1; i <= 199; ++i) {
        const double fr = f_xi(xi_tab(i + 1), ne, xna, ce);
        // Simpson's rule on each unequal interval, with the midpoint weighted by 4. The common
        // divisor 6 is left out here and reappears in the return value, which is the reciprocal of
        // s / 6.
        s += (fl + 4.0 * f_xi(xi_tab1(i), ne, xna, ce) + fr) * (xi_tab(i + 1) - xi_tab(i));
        fl = fr;
    }
    return 6.0 / s;
}

// Gives the searches one function of a single variable. For PHI1 and PHI2 that variable is the
// second component, with xi1 and xi3 held fixed; F_XI and P22X ignore xi1 and xi3.
double fct2search(std::string_view fct2s, double xi, double xi1, double xi3, double ne, double xna, double xnb,
                  double ce) {
    const std::string n = name4(fct2s);
    if (n == "F_XI") return f_xi(xi, ne, xna, ce);
    if (n == "PHI1") return calc_phi11_xn(xi1 * xi1, xi * xi, xi3 * xi3, xna, xnb, ce);
    if (n == "PHI2") return calc_phi22_xn(xi1 * xi1, xi * xi, xi3 * xi3, xna, xnb, ce);
    // This starts a nested PHI2 search inside the running one. It goes no deeper, because PHI2 is
    // evaluated directly.
    if (n == "P22X") return calc_phi22_xi13(xi, 0.0, ne, ce);
    noise_annex_mod::stop_computing(
        {ffmt::line() << "!!",
         ffmt::line() << "!! FUNCTION TO SEARCH:" << n << " NOT DEFINED IN FUNCTION 'FCT2SEARCH' ",
         ffmt::line() << "!!! STOP COMPUTING !!!"});
}

// Finds the peak xicen, then the points on both sides where the function drops below 1e-7 of it.
// For F_XI with ne = 4 and ce = 1 the peak is near 1.55, and the limits come out near 0.01 and
// 1e5.
void search_ximcm(std::string_view name, double ne, double ce, double xi1, double xi3, double& ximin,
                  double& xicen, double& ximax) {
    double xna = 0.0, xnb = 0.0;
    calc_xnab(ne, xna, xnb);
    auto fct = [&](double xi) { return fct2search(name, xi, xi1, xi3, ne, xna, xnb, ce); };

    // Coarse scan, one point per decade.
    farray<double, 1> xtab, ftab, xd, fd;
    xtab.allocate(19);
    ftab.allocate(19);
    xd.allocate(10);
    fd.allocate(10);
    distribute_points_mod::exp_distribute(19, 1e-9, 1e9, xtab);
    for (int i = 1; i <= 19; ++i) ftab(i) = fct(xtab(i));
    const int imax = index_of_max(ftab, 19);
    // The neighbours of the largest coarse point bracket the peak; at an end of the table the
    // point itself is the bound.
    double left = imax == 1 ? xtab(1) : xtab(imax - 1);
    double right = imax == 19 ? xtab(19) : xtab(imax + 1);

    // Refinement of the maximum.
    int jmax = 1;
    for (int pass = 1;; ++pass) {
        if (pass > max_refinements)
            noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                             ffmt::line() << "!! NO MAXIMUM FOUND IN SPECTRUM-RANGE",
                                             ffmt::line() << "!! IN SUBROUTINE 'SEARCH_XIMCM' ",
                                             ffmt::line() << "!!! STOP COMPUTING !!!"});
        distribute_points_mod::exp_distribute(10, left, right, xd);
        for (int j = 1; j <= 10; ++j) fd(j) = fct(xd(j));
        jmax = index_of_max(fd, 10);
        left = jmax == 1 ? xd(1) : xd(jmax - 1);
        right = jmax == 10 ? xd(10) : xd(jmax + 1);
        // With the largest value inside, each pass keeps two of nine intervals, so a bracket of
        // two decades gets below this relative width of 1e-3 in six passes.
        if (std::abs(right - left) / ((right + left) * 0.5) < 1e-3) break;
    }
    xicen = xd(jmax);
    const double thr = fd(jmax) * 1e-7;

    // Lower limit.
    if (imax == 1) {
        // The function is largest at the low end, so there is no lower flank to scan. PHI2 with
        // xi1 = 1 does this: it is flat towards zero, the first of the equal values wins, and
        // xicen ends near 1e-9.
        ximin = xicen / 10.0;
    } else {
        int k = imax;
        while (k >= 1 && !(thr > ftab(k))) --k;
        // Restarts one decade above the first coarse point below the threshold, so that the
        // half-decade steps can stop earlier than the coarse table would.
        ximin = k >= 1 ? 10.0 * xtab(k) : xtab(1);
        for (;;) {
            ximin = ximin / step_factor;
            if (thr > fct(ximin)) break;
            // Ends the scan for a function that never drops below the threshold towards zero.
            if (ximin < 1.0000000000000002e-12) break;
        }
    }

    // Upper limit.
    if (imax == 19) {
        ximax = 10.0 * xicen;
        noise_annex_mod::stop_computing({ffmt::line() << "!!", ffmt::line() << "!! XICEN AT END OF SPECTRUM-RANGE",
                                         ffmt::line() << "!! SHOULD NOT HAPPEN IN SUBROUTINE 'SEARCH_XIMCM' ",
                                         ffmt::line() << "!!! STOP COMPUTING !!!"});
    }
    int k = imax;
    while (k <= 19 && !(thr > ftab(k))) ++k;
    // Same scheme upwards. If no coarse point is below the threshold, the scan goes on from the
    // end of the table.
    ximax = k <= 19 ? xtab(k) / 10.0 : xtab(19);
    for (int step = 1;; ++step) {
        if (step > max_upward_steps)
            noise_annex_mod::stop_computing(
                {ffmt::line() << "!!", ffmt::line() << "!! XIMAX NOT FOUND, SPECTRUM ABOVE LIMIT UP TO XI=" << ximax,
                 ffmt::line() << "!! IN SUBROUTINE 'SEARCH_XIMCM' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
        ximax = ximax * step_factor;
        if (thr > fct(ximax)) break;
    }

    // Must come after the last evaluation, since a nested search under P22X clears these values.
    ximcm_search_done = true;
    ne_save = ne;
    ce_save = ce;
}

// Integrates phi22 over the second component from minus to plus infinity, within the limits found
// for this xi1 and xi3. They must not both be zero: the function would then vanish everywhere, and
// the upward scan would run into its step limit.
double calc_phi22_xi13(double xi1, double xi3, double ne, double ce) {
    static farray<double, 1> xi_tab, xi_tab1;
    if (!xi_tab.allocated()) {
        xi_tab.allocate(35);
        xi_tab1.allocate(35);
    }
    double xna = 0.0, xnb = 0.0;
    calc_xnab(ne, xna, xnb);
    const double a = xi1 * xi1;
    const double c = xi3 * xi3;
    double lo = 0.0, cen = 0.0, hi = 0.0;
    search_ximcm("PHI2", ne, ce, xi1, xi3, lo, cen, hi);
    // The flag does not record which function was searched. Left set, it would make calc_fi accept
    // its caller's limits for the same ne and ce without an F_XI search.
    ximcm_search_done = false;
    ne_save = 0.0;
    ce_save = 0.0;
    distribute_points_mod::exp_distribute_centered_refined(35, lo, cen, hi, xi_tab, 2.0, 6.0, 0.2);
    for (int i = 1; i <= 34; ++i) xi_tab1(i) = (xi_tab(i) + xi_tab(i + 1)) * 0.5;
    auto g = [&](double xi2) { return calc_phi22_xn(a, xi2 * xi2, c, xna, xnb, ce); };
    double s = 0.0;
    double gl = g(xi_tab(1));
    for (int i = 1; i <= 34; ++i) {
        const double gr = g(xi_tab(i + 1));
        s += (gl + 4.0 * g(xi_tab1(i)) + gr) * (xi_tab(i + 1) - xi_tab(i));
        gl = gr;
    }
    // Simpson's divisor 6 combined with a factor 2, because the integrand is even in xi2 and only
    // the positive side was summed.
    return s / 3.0;
}

// Entries of xi13 must be nonzero, because xi3 is fixed at zero here.
void search_ximcm_phi22_xi13(double ne, double ce, int n, const farray<double, 1>& xi13, farray<double, 1>& xi2min,
                             farray<double, 1>& xi2cen, farray<double, 1>& xi2max) {
    for (int i = 1; i <= n; ++i) search_ximcm("PHI2", ne, ce, xi13(i), 0.0, xi2min(i), xi2cen(i), xi2max(i));
}

// ---- One-point spectra ------------------------------------------------------------

namespace {

void clear_search_state() {
    ximcm_search_done = false;
    ne_save = 0.0;
    ce_save = 0.0;
}

}  // namespace

void calc_tke_spct(int n, const farray<double, 1>& kl, double length_scale, double sigma2, double ne, double ce,
                   farray<double, 1>& ek) {
    // Limits of the last call, searched anew on every call.
    static double ximin = -1.0, xicen = -1.0, ximax = -1.0, xi = 0.0, xx = 0.0;
    double xna = 0.0, xnb = 0.0;
    calc_xnab(ne, xna, xnb);
    search_ximcm("F_XI", ne, ce, xi, xx, ximin, xicen, ximax);
    const double alpha = calc_alpha_intf(ne, ce, ximin, xicen, ximax);
    // With alpha normalising the shape over xi = k * length_scale, the integral of ek over k is
    // 1.5 * sigma2, up to the cut-off tails.
    const double c = alpha * 1.5 * sigma2 * length_scale;
    for (int i = 1; i <= n; ++i) ek(i) = f_xi(kl(i) * length_scale, ne, xna, ce) * c;
    clear_search_state();
}

void calc_f1_f23(int n, const farray<double, 1>& k1, double length_scale, double sigma2, double ne, double ce,
                 farray<double, 1>& f1, farray<double, 1>& f23) {
    static double ximin = -1.0, xicen = -1.0, ximax = -1.0, x1 = 0.0, x3 = 0.0;
    // One search serves the whole loop: it sets the flag that lets calc_fi take these limits as
    // they are. Clearing the flag inside the loop would repeat the search for each value.
    search_ximcm("F_XI", ne, ce, x1, x3, ximin, xicen, ximax);
    const double alpha = calc_alpha_intf(ne, ce, ximin, xicen, ximax);
    for (int i = 1; i <= n; ++i) {
        f1(i) = calc_fi(1, k1(i), length_scale, alpha, sigma2, ne, ce, ximin, xicen, ximax);
        f23(i) = calc_fi(2, k1(i), length_scale, alpha, sigma2, ne, ce, ximin, xicen, ximax);
    }
    clear_search_state();
}

// One-point spectrum at k1: component 1 for ifi = 1, a transverse one for 2 or 3, which are equal
// by isotropy. The limits are input when the saved state matches ne and ce, and otherwise are
// searched and written back to the caller.
double calc_fi(int ifi, double k1, double length_scale, double alpha, double sigma2, double ne, double ce,
               double& ximin, double& xicen, double& ximax) {
    static farray<double, 1> dz_tab, dz_tab1;
    if (!dz_tab.allocated()) {
        dz_tab.allocate(200);
        dz_tab1.allocate(200);
    }
    double xna = 0.0, xnb = 0.0;
    calc_xnab(ne, xna, xnb);
    const double xi1 = k1 * length_scale;
    double b = 0.0;
    if (ifi == 1)
        b = 0.0;
    else if (ifi == 2 || ifi == 3)
        b = xi1 * xi1;
    else
        noise_annex_mod::stop_computing(
            {ffmt::line() << "!!", ffmt::line() << "!! THE ONE-POINT SPECTRUM TYPE IS NOT DEFINED - IFI=" << ifi,
             ffmt::line() << "!! IN FUNCTION 'CALC_FI' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
    if (ximcm_search_done && ne_save == ne && ce_save == ce) {
        if (ximin <= 0.0 || xicen <= 0.0 || ximax <= 0.0 || ximin >= xicen || xicen >= ximax)
            noise_annex_mod::stop_computing(
                {ffmt::line() << "!!",
                 ffmt::line() << "!! PROBLEM WITH E(XI) SPECTRUM LIMITS: XIMIN/CEN/MAX=" << ximin << xicen << ximax,
                 ffmt::line() << "!! IN FUNCTION 'CALC_FI' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
    } else {
        search_ximcm("F_XI", ne, ce, 0.0, 0.0, ximin, xicen, ximax);
    }
    if (xi1 >= ximax) return 0.0;
    // Equals sqrt(x^2 - xi1^2), the distance from the k1 axis at total wavenumber x. It needs x >=
    // xi1, as acos gives NaN otherwise; the branches below are split accordingly.
    auto z = [&](double x) { return x * std::sin(std::acos(xi1 / x)); };
    // Here xi1 is negligible against ximax, and the limits are used as distances directly.
    if (xi1 / ximax < 1e-8) {
        distribute_points_mod::exp_distribute_centered_refined(200, ximin, xicen, ximax, dz_tab, 2.0, 6.0, 0.2);
    } else if (xi1 < ximin) {
        distribute_points_mod::exp_distribute_centered_refined(200, z(ximin), z(xicen), z(ximax), dz_tab, 2.0, 6.0,
                                                               0.2);
    } else if (xi1 < xicen) {
        const double p = (xi1 - ximin) / (xicen - ximin);
        // ximin no longer exceeds xi1, so z(ximin) cannot be the start. The start slides from 0.1
        // * ximin at xi1 = ximin towards 0.001 * ximin near xicen; halfway, with ximin = 0.01, it
        // is 0.000505.
        const double zmin = ximin * 0.001 * p + ximin * 0.1 * (1.0 - p);
        distribute_points_mod::exp_distribute_centered_refined(200, zmin, z(xicen), z(ximax), dz_tab, 2.0, 6.0, 0.2);
    } else {
        // The peak is at or below xi1, so z(xicen) is not usable as a centre.
        distribute_points_mod::exp_distribute(200, 0.001 * ximin, z(ximax), dz_tab);
    }
    for (int i = 1; i <= 199; ++i) dz_tab1(i) = (dz_tab(i) + dz_tab(i + 1)) * 0.5;
    const double a = xi1 * xi1;
    auto g = [&](double zz) { return intgd_phiii(a, b, zz, xna, xnb, ce); };
    double s = 0.0;
    double gl = g(dz_tab(1));
    for (int i = 1; i <= 199; ++i) {
        const double gr = g(dz_tab(i + 1));
        s += (gl + 4.0 * g(dz_tab1(i)) + gr) * (dz_tab(i + 1) - dz_tab(i));
        gl = gr;
    }
    const double p = alpha * 1.5 * sigma2 * length_scale;
    // The transverse integrand holds 2*b + z^2, twice the angular mean of xi1^2 + xi3^2, hence
    // 0.25 instead of 0.5. At k1 = 0 the transverse value is half the value for ifi = 1.
    return ifi == 1 ? 0.5 * ((s / 6.0) * p) : ((s / 6.0) * p) * 0.25;
}

// The leading z is the area element of polar coordinates in the plane normal to k1; the angle is
// already integrated out.
double intgd_phiii(double a, double b, double z, double xna, double xnb, double ce) {
    return z * (2.0 * b + z * z) / (std::pow(ce + a + z * z, xna) * std::pow(a + z * z, xnb));
}

// ---- Spectral tensor functions ----------------------------------------------------

double calc_phi22(double a, double b, double c, double ne, double ce) {
    double xna = 0.0, xnb = 0.0;
    calc_xnab(ne, xna, xnb);
    return calc_phi22_xn(a, b, c, xna, xnb, ce);
}

double calc_phi11(double a, double b, double c, double ne, double ce) {
    double xna = 0.0, xnb = 0.0;
    calc_xnab(ne, xna, xnb);
    return calc_phi11_xn(a, b, c, xna, xnb, ce);
}

// Same shape as f_xi with ne = 4 and ce = 1. Its integral over k is about 1.5, so variance scaling
// is left to the factor in phik.
double evk(double k, double length_scale) {
    const double kl = k * length_scale;
    return 1.4527620924 * length_scale * std::pow(kl, 4) / std::pow(1.0 + kl * kl, 2.8333333333333335);
}

// Behaves like 1/x for small x and like x^(-2/3) for large x. The argument must be positive.
double beta_mann(double x) {
    return std::pow(1.0 + x * x, 0.16666666666666666) / x * 2.6 *
           (1.2050983316598936 - 0.04079766636961979 * x + 1.1050803451576134 * x * x) /
           (1.0 - 0.04103886513006046 * x + 1.1050902034670118 * x * x);
}

// Only the diagonal components are computed. k1 must be nonzero, since zeta1 and zeta2 divide by
// it. With beta = 0 the result would reduce to the isotropic form e * (k^2 - ki^2) / (4 pi k^4).
void spct_tensor_mann(double k1, double k2, double k3, double length_scale, double& phi11, double& phi22,
                      double& phi33) {
    constexpr double fourpi = 12.566370614359172;
    const double kh2 = k1 * k1 + k2 * k2;
    const double ksq = kh2 + k3 * k3;
    const double beta = beta_mann(std::sqrt(ksq) * length_scale);
    // Third wavenumber component before shearing; the energy is taken at the resulting k0, not at
    // the current wavenumber.
    const double k30 = k3 + beta * k1;
    const double k02 = kh2 + k30 * k30;
    const double k0 = std::sqrt(k02);
    const double c1 = k1 * k1 * beta * (k02 - 2.0 * k30 * k30 + k30 * beta * k1) / (kh2 * ksq);
    // The second atan2 argument equals kh2 + k30 * k3 and can turn negative for negative k3. Using
    // atan2 keeps the angle continuous there, where atan of the quotient would jump.
    const double c2 =
        k02 * k2 / std::pow(kh2, 1.5) * std::atan2(beta * k1 * std::sqrt(kh2), k02 - k30 * k1 * beta);
    const double zeta1 = c1 - k2 * c2 / k1;
    const double zeta2 = c1 * k2 / k1 + c2;
    const double e = evk(k0, length_scale);
    const double k04 = k02 * k02;
    phi11 = e * (k02 - k1 * k1 - 2.0 * k1 * k30 * zeta1 + zeta1 * zeta1 * kh2) / (fourpi * k04);
    phi22 = e * (k02 - k2 * k2 - 2.0 * k2 * k30 * zeta2 + zeta2 * zeta2 * kh2) / (fourpi * k04);
    phi33 = e * kh2 / (fourpi * (ksq * ksq));
}

// Fills n by n tables for one k1, with the first index running over k2tab and the second over
// k3tab, then scales all three by factor.
void phik(double k1, double factor, double length_scale, int n, const farray<double, 1>& k2tab,
          const farray<double, 1>& k3tab, farray<double, 2>& phi11, farray<double, 2>& phi22, farray<double, 2>& phi33) {
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j)
            spct_tensor_mann(k1, k2tab(i), k3tab(j), length_scale, phi11(i, j), phi22(i, j), phi33(i, j));
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) phi11(i, j) = phi11(i, j) * factor;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) phi22(i, j) = phi22(i, j) * factor;
    for (int i = 1; i <= n; ++i)
        for (int j = 1; j <= n; ++j) phi33(i, j) = phi33(i, j) * factor;
}

}  // namespace turbulence_isotropic_mod
