// TNO-type trailing-edge noise: the moving-axis spreading of the convected
// turbulence, the wavenumber grids refined around the convective ridge, the
// wall-pressure integrand and its integrals over wavenumber and across the
// boundary layer.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ffmt.h"
#include "model/aeroload/aeroload_noise/distribute_points_mod.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/special_integrals_mod.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"
#include "model/aeroload/aeroload_noise/turbulence_isotropic_mod.h"

namespace trailing_edge_noise_model {

namespace {

using noise_annex_mod::stop_computing;
namespace dp = distribute_points_mod;

// The nearest doubles of 7/3 and 17/6.
constexpr double seven_thirds = 7.0 / 3.0;
constexpr double seventeen_sixths = 17.0 / 6.0;

// A work column of n points and its copy into a table column.
struct column {
    // The distribution functions fill arrays that count from 1, while the tables are handed around
    // as plain pointers that count from 0; put bridges the two.
    farray<double, 1> t;
    // A negative count gives an empty column, for which put copies nothing.
    explicit column(int n) { t.allocate(std::max(n, 0)); }
    void put(double* out) const {
        for (int i = 1; i <= t.size(1); ++i) out[i - 1] = t(i);
    }
};

}  // namespace

// Weight of a frequency offset x for a spreading of width eps, which must be positive. Types 1 and
// 2 integrate to 1 over x, so they redistribute energy without changing its total. For x = eps =
// 2, type 1 gives exp(-1) / (2 * sqrt(pi)), about 0.104, and type 2 gives 0.5 / (2 * pi), about
// 0.080. pival has to be set before the first call.
double moving_axis_spectrum(int spct_type, double x, double eps) {
    const double u = x / eps;
    switch (spct_type) {
        case 1: return std::exp(-(u * u)) / (eps * std::sqrt(pival));
        case 2: return (1.0 / (1.0 + u * u)) / (eps * pival);
        case 3: return std::exp(-std::abs(u)) / (0.5 * eps);
        default:
            stop_computing({ffmt::line() << "!!",
                            ffmt::line() << "!! Spectrum type: " << spct_type
                                         << " not referenced in function 'MOVING_AXIS_SPECTRUM' ",
                            ffmt::line() << "!!! STOP COMPUTING !!!"});
    }
}

// Root of a quartic by Newton steps from x0. p holds the coefficients from the constant term
// upwards and dp_ those of the derivative, which the caller must keep consistent with p. The sign
// of the root is not checked here, and root is written only on convergence.
void newton_raphson_poly4(double x0, double& root, double tol, const fixed_array<double, 5>& p,
                          const fixed_array<double, 4>& dp_, double res_factor, int itmax) {
    auto fail = [] {
        stop_computing({ffmt::line() << "!!",
                        ffmt::line() << "!! NEWTON-RAPHSON ALGORITHM COULD NOT CONVERGE IN ALLOCATED ITERATIONS",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    };
    if (itmax < 1) fail();
    double x = x0, r_prev = 0.0, p2 = 0.0, pr_eps = 0.0;
    for (int i = 1; i <= itmax; ++i) {
        const double x2 = x * x, x3 = x2 * x, x4 = x3 * x;
        const double r = p(1) + p(2) * x + p(3) * x2 + p(4) * x3 + p(5) * x4;
        const double d = dp_(1) + dp_(2) * x + dp_(3) * x2 + dp_(4) * x3;
        // The step is shortened to 0.95 of the Newton step. Close to a simple root about 5 percent
        // of the error is left after each pass, for instance 0.1, then 0.005, then 0.00025.
        const double xn = x - 0.95 * r / d;
        if (i == 2) p2 = r;
        if (i == 3) pr_eps = std::abs(p2 / r) * res_factor;
        // The tests begin with the fourth pass because pr_eps is formed in the third from the
        // residuals of passes 2 and 3. The second test ends the search once the relative step
        // drops below tol.
        if (i >= 4 && (std::abs(r_prev / r) < pr_eps || std::abs((xn - x) / x) < tol)) {
            root = xn;
            return;
        }
        r_prev = r;
        x = xn;
    }
    fail();
}

// Fills kla with n wavenumbers for one wall distance and one direction, packed around the
// convective ridge where omega = uc * k * costh. With constant type 1 the width is w and nut is
// not used; with type 2 the width follows from nut and w is not used. dokl = 0 reports that the
// ridge and the energy range klmin to klmax do not overlap.
void distribute_kl1_center_refined(int n, double klmin, double klcen, double klmax, double* kla, int& dokl, int ix2,
                                   int ith, double omega, double uc, double costh, double w, double nut) {
    // Starting values carried between calls: the last peak, and the last
    // peak of the first direction.
    static fixed_array<double, 5> p4{};
    static fixed_array<double, 4> dp3{};
    // These values make the order of calls matter: directions must run from ith = 1 upwards within
    // one wall distance, and wall distances from ix2 = 1 upwards, as calc_kl_phim does.
    static double kl1cst = 0.0, kl1csx = 0.0;
    // The grid uses two levels of the spreading shape: an inner range down to 0.01 of the peak and
    // an outer one down to moving_axis_eps. The check below makes the outer level the smaller one,
    // so the outer bounds lie outside the inner ones.
    const double ma_eps1 = 0.01;
    dokl = 1;
    if (moving_axis_eps >= ma_eps1)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with MOVING_AXIS_EPS > MA_EPS1 ",
                        ffmt::line() << "!! in subroutine 'DISTRIBUTE_KL1_CENTER_REFINED' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    auto not_implemented = [] {
        stop_computing({ffmt::line() << "!!",
                        ffmt::line() << "!! MODEL NOT IMPLEMENTED IN SUBROUTINE 'DISTRIBUTE_KL1_CENTER_REFINED' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    };
    column c(n);
    // An empty range still gets a defined grid of zeros, so the midpoints formed from it are
    // defined too.
    auto none = [&] {
        dokl = 0;
        for (int i = 0; i < n; ++i) kla[i] = 0.0;
    };
    const double eps_ma = moving_axis_eps;
    if (moving_axis_cnst_type == 1) {
        // Close to the direction across the flow the ridge moves to very large wavenumbers, as its
        // position is divided by costh. The grid then simply follows the energy range. Among the
        // 49 directions this happens at pi / 2.
        if (std::abs(costh) < 0.001) {
            dp::exp_distribute_centered(n, klmin, klcen, klmax, c.t, 6.0);
            c.put(kla);
            return;
        }
        // meps and meps1 are the distances from the ridge, counted in widths, at which the shape
        // falls to eps_ma and to 0.01. For the Gaussian the latter is sqrt(-ln 0.01) = 2.146, for
        // the Lorentzian sqrt(1 / 0.01 - 1) = 9.950. The meps1 constants are tied to ma_eps1 and
        // must change with it.
        double meps = 0.0, meps1 = 0.0;
        switch (moving_axis_spct_type) {
            case 1:
                meps = std::sqrt(-std::log(eps_ma));
                meps1 = 2.145966026289347;
                break;
            case 2:
                meps = std::sqrt(1.0 / eps_ma - 1.0);
                meps1 = 9.9498743710662;
                break;
            case 3:
                meps = -std::log(eps_ma);
                meps1 = 4.605170185988091;
                break;
            default: not_implemented();
        }
        const double aw = std::abs(w), ac = std::abs(costh);
        auto q = [&](double num) { return (num / uc) / ac; };
        // Converts the frequency offsets to wavenumbers in rising order from kl1min to kl1max. For
        // a Gaussian with omega = 1000, uc = 50, costh = 1 and w = 50 the centre is 20 and the
        // inner bounds are 20 - 2.146 and 20 + 2.146.
        const double kl1min = q(omega - meps * aw), kl1min1 = q(omega - meps1 * aw), kl1cen = q(omega),
                     kl1max1 = q(omega + meps1 * aw), kl1max = q(omega + meps * aw);
        if (costh > 0.0) {
            // Spreading range and energy range lie entirely apart, so this direction adds nothing.
            if (klmin > kl1max || kl1min > klmax) {
                none();
                return;
            }
            // When the whole ridge is at positive wavenumbers the grid follows its five points.
            // Otherwise the lower outer bound is not usable and the grid starts from klmin or from
            // the centre, depending on where the centre lies relative to the energy range and
            // whether the inner bound is above klmin.
            if (kl1min > 0.0) {
                dp::exp_distribute_centered_2(n, kl1min, kl1min1, kl1cen, kl1max1, kl1max, c.t, 6.0);
            } else if (klmin >= kl1cen) {
                dp::exp_distribute_2(n, kl1cen, kl1max1, kl1max, c.t);
            } else if (kl1cen >= klmax) {
                if (kl1min1 > klmin)
                    dp::quad_distribute_2(n, klmin, kl1min1, kl1cen, c.t, 6.0);
                else
                    dp::quad_distribute(n, klmin, kl1cen, c.t, 6.0);
            } else if (kl1min1 > klmin) {
                dp::exp_distribute_centered_2(n, klmin, kl1min1, kl1cen, kl1max1, kl1max, c.t, 6.0);
            } else {
                dp::exp_distribute_centered_3(n, klmin, kl1cen, kl1max1, kl1max, c.t, 6.0);
            }
        } else {
            // Against the flow the offset omega + uc * k * |costh| grows with k, so there is no
            // ridge, just the tail of the spreading. It reaches positive k only if meps widths
            // exceed omega, and it ends at -kl1min. With omega = w = 100, meps = 3, uc = 50 and
            // costh = -1 that end is 4.
            if (kl1min >= 0.0 || klmin > -kl1min) {
                none();
                return;
            }
            dp::quad_inv_distribute(n, klmin, -kl1min, c.t, 6.0);
        }
        c.put(kla);
        return;
    }
    if (moving_axis_cnst_type != 2 || moving_axis_spct_type != 2) not_implemented();

    // Width a k^2: the peak is the positive root of a quartic.
    const double a = cap * (noise_annex_mod::nup + nut);
    // Setting the derivative of a*k^2 / ((a*k^2)^2 + (omega - U*k)^2) to zero, with U = uc *
    // costh, leaves a^2*k^4 + omega*U*k - omega^2 = 0. These are the coefficients below. The
    // polynomial is negative at k = 0 and curves upwards, so it has one positive and one negative
    // root.
    const double wuc = omega * uc * costh;
    p4 = fixed_array<double, 5>{-(omega * omega), wuc, 0.0, 0.0, a * a};
    dp3 = fixed_array<double, 4>{wuc, 0.0, 0.0, 4.0 * a * a};
    const double auc = std::abs(uc * costh);
    // Earlier peaks come first, as neighbouring points and directions have similar ones. The first
    // direction starts from the first direction of the previous wall distance, which does not
    // exist yet for ix2 = 1.
    std::vector<double> starts;
    if (ith == 1) {
        if (ix2 != 1) starts.push_back(kl1csx);
    } else {
        starts.push_back(kl1cst);
    }
    // The fallback starts come from balancing two terms of the quartic at a time: the fourth-power
    // term against the linear one, the fourth-power term against the constant, and the linear term
    // against the constant, which is the ridge without spreading.
    starts.push_back(std::pow(auc * omega / (a * a), 0.333333));
    starts.push_back(std::sqrt(omega / a));
    starts.push_back(omega / auc);
    double kl1cen = -1.0;
    bool found = false;
    for (double x0 : starts) {
        newton_raphson_poly4(x0, kl1cen, 1.0e-12, p4, dp3, 1.0e-6, 100);
        // The iteration may end at the negative root, which has no meaning as a wavenumber; the
        // next start is then tried.
        if (kl1cen >= 0.0) {
            found = true;
            break;
        }
    }
    if (!found)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! PROBLEM FINDING A POSITIVE KL1CEN",
                        ffmt::line() << "!! IN SUBROUTINE 'DISTRIBUTE_KL1_CENTER_REFINED' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    // The peak is kept for the next direction, and for the first direction also as the start at
    // the next wall distance.
    kl1cst = kl1cen;
    if (ith == 1) kl1csx = kl1cen;
    const int st = moving_axis_spct_type;
    // The height at the peak is the reference for the relative levels used by the walk.
    const double phimax = moving_axis_spectrum(st, omega - uc * kl1cen * std::abs(costh), a * kl1cen * kl1cen);
    // Steps the wavenumber by a constant factor until the shape is below the given fraction of its
    // peak, and returns the first such value. From a peak at 20 with factor 1.25 the trial values
    // are 25, 31.25 and so on. At least one step is taken, so the returned bound differs from the
    // start.
    auto walk = [&](double start, double fact, double level, int itmax, bool upper) {
        double kl1 = start;
        for (int j = 1;; ++j) {
            if (j > itmax) {
                if (upper)
                    stop_computing({ffmt::line() << "!!",
                                    ffmt::line() << "!! Problem finding KL1MAX in subroutine 'DISTRIBUTE_KL1_CENTER_REFINED' ",
                                    ffmt::line() << "!!! STOP COMPUTING !!"});
                stop_computing({ffmt::line() << "!!",
                                ffmt::line() << "!! Problem finding KL1MIN in subroutine 'DISTRIBUTE_KL1_CENTER_REFINED' ",
                                ffmt::line() << "!!! STOP COMPUTING !!!"});
            }
            kl1 = kl1 * fact;
            const double epsm =
                moving_axis_spectrum(st, omega - kl1 * uc * std::abs(costh), a * kl1 * kl1) / phimax;
            if (epsm < level) return kl1;
        }
    };
    // The outer walks begin where the inner ones stopped, with coarser factors. This keeps kl1min,
    // kl1min1, kl1cen, kl1max1 and kl1max in rising order, as the distributions below take them.
    const double kl1max1 = walk(kl1cen, 1.25, ma_eps1, 70, true);
    const double kl1max = walk(kl1max1, 2.0, eps_ma, 25, true);
    const double kl1min1 = walk(kl1cen, 0.8, ma_eps1, 70, false);
    const double kl1min = walk(kl1min1, 0.5, eps_ma, 25, false);
    // If the energy range lies wholly above the peak, only the upper flank is resolved; if it lies
    // wholly below, only the lower flank. Otherwise both are.
    if (klmin > kl1cen)
        dp::exp_distribute_2(n, kl1cen, kl1max1, kl1max, c.t);
    else if (kl1cen > klmax)
        dp::quad_inv_distribute_2(n, kl1min, kl1min1, kl1cen, c.t, 6.0);
    else
        dp::exp_distribute_centered_2(n, kl1min, kl1min1, kl1cen, kl1max1, kl1max, c.t, 6.0);
    c.put(kla);
}

// Grid for frozen convection, where omega fixes the streamwise wavenumber k1 and kla holds
// spanwise wavenumbers instead. omega must not be 0, since k1 is divided by; calc_kl_phim treats
// that case on its own.
void distribute_kl3_center_refined(int n, double klmin, double klcen, double klmax, double* kla, int& dokl,
                                   double omega, double uc, double chord) {
    const double k1 = omega / std::abs(uc);
    // Gives the spanwise wavenumber at which the stretched wave vector has the same length as a
    // streamwise one of size k. It reduces to beta1c / beta3c * sqrt(k^2 - k1^2): for k1 = 3, k =
    // 5, beta1c = 0.4 and beta3c = 4 the result is 0.4. k must not be below k1, and the branches
    // below keep to that.
    auto k3 = [&](double k) {
        const double b = beta3c * k1;
        return k1 * std::sqrt((k * k - k1 * k1) * (beta1c * beta1c) / (b * b));
    };
    // A small positive lower end, so that an exponential spacing does not have to start from 0.
    auto dmin = [&](double k) { return std::min(1.0 / (40.0 * chord), 0.0001 * k3(k)); };
    column c(n);
    // The convective wavenumber alone already exceeds the energy range, so no spanwise wavenumber
    // is left to integrate.
    if (k1 >= klmax) {
        dokl = 0;
        for (int i = 0; i < n; ++i) kla[i] = 0.0;
        return;
    }
    dokl = 1;
    if (k1 >= klcen)
        dp::exp_distribute(n, dmin(klmax), k3(klmax), c.t);
    else if (k1 >= klmin)
        dp::exp_distribute_centered(n, dmin(klcen), k3(klcen), k3(klmax), c.t, 6.0);
    else
        dp::exp_distribute_centered(n, k3(klmin), k3(klcen), k3(klmax), c.t, 6.0);
    c.put(kla);
}

// Prepares one frequency for the integration: a wavenumber grid, its midpoints and the spreading
// weights for each wall distance of the merged grid and each direction. The results go to kl_tab,
// phim_tab and dokltab, and their midpoint versions, which the integrate functions read. They are
// overwritten by the next frequency.
void calc_kl_phim(double omega, int, int splsurfp, double chord, int nx, const double* u1, const double* lint,
                  const double* l2, const double* nut) {
    // The integrate functions address nodes and midpoints by their place on the merged grid, so
    // another size would pair them with the wrong wavenumber columns.
    if (nx != 2 * nx2 - 1)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! COMPATIBILITY PROBLEM IN SUBROUTINE 'CALC_KL_PHIM'",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    const int nk = std::max(nkl, 0), nk1m = std::max(nkl - 1, 0);
    farray<double, 2> alpg, alpg1;
    alpg.allocate(nk, 49);
    alpg1.allocate(nk1m, 49);
    fixed_array<double, 49> cth{}, sth{}, betacor{};
    int ntitm = 0;
    if (splsurfp == 1 && omega != 0.0) {
        // The far field needs just the two streamwise directions, with and against the flow,
        // because the spanwise wavenumber is 0 there. integrate_th_tno uses the same order of the
        // two.
        ntitm = 2;
        cth(1) = 1.0;
        cth(2) = -1.0;
        betacor(1) = betacor(2) = std::abs(beta1c);
    } else if (splsurfp == 2 || omega == 0.0) {
        ntitm = 49;
        for (int i = 1; i <= 49; ++i) {
            cth(i) = ct0pi(i);
            sth(i) = st0pi(i);
            const double a = cth(i) * beta1c, b = sth(i) * beta3c;
            // Length of the direction vector after stretching by the anisotropy factors. It scales
            // the length scale seen along that direction, from |beta1c| streamwise to |beta3c|
            // spanwise.
            betacor(i) = std::sqrt(a * a + b * b);
        }
    } else {
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with SPLSURFP=" << splsurfp,
                        ffmt::line() << "!! in subroutine 'CALC_KL_PHIM' ", ffmt::line() << "!!! STOP PROGRAM !!!"});
    }
    const double nu = noise_annex_mod::nup;
    for (int ix2 = 1; ix2 <= nx; ++ix2) {
        const double uc = c4p * u1[ix2 - 1];
        double alpgauss = 0.0;
        // The constant-width spreading is a frequency proportional to the convection speed over
        // the length l2, the same for the whole wavenumber grid at this wall distance.
        if (moving_axis_cnst_type == 1) alpgauss = cap * 0.05 * uc / l2[ix2 - 1];
        bool frozen_done = false;
        for (int ith = 1; ith <= ntitm; ++ith) {
            // Turns the dimensionless limits into wavenumbers. A length scale of 0.005 m with
            // betacor = 0.4 gives s = 0.002 m, so xi_min = 0.001 becomes 0.5 per metre and xi_max
            // = 1000 becomes 5e5 per metre.
            const double s = lint[ix2 - 1] * betacor(ith);
            const double klmin = xi_min / s, klcen = xi_center / s, klmax = xi_max / s;
            // The grid functions write nkl values from this address, which relies on the first
            // index of kl_tab being contiguous.
            double* col = &kl_tab(1, ith, ix2);
            auto mids = [&] {
                for (int i = 1; i <= nkl - 1; ++i) kl_tab1(i, ith, ix2) = 0.5 * (kl_tab(i, ith, ix2) + kl_tab(i + 1, ith, ix2));
            };
            if (omega == 0.0) {
                // At zero frequency there is no ridge to refine around, so the grid covers the
                // energy range alone and the weights are set to 1 further down.
                dokltab(ith, ix2) = 1;
                column c(nkl);
                distribute_points_mod::exp_distribute_centered(nkl, klmin, klcen, klmax, c.t, 6.0);
                c.put(col);
            } else if (moving_axis_spct_type == 0) {
                // Frozen convection fills the column of the first direction only and leaves the
                // loop. integrate_k3_tno reads that column, and the spreading weights are not
                // needed.
                distribute_kl3_center_refined(nkl, klmin, klcen, klmax, col, dokltab(ith, ix2), omega, uc, chord);
                mids();
                frozen_done = true;
                break;
            } else {
                distribute_kl1_center_refined(nkl, klmin, klcen, klmax, col, dokltab(ith, ix2), ix2, ith, omega, uc,
                                              cth(ith), alpgauss, nut[ix2 - 1]);
            }
            mids();
            if (moving_axis_cnst_type == 1) {
                // The widths are stored per wavenumber for both constant types, so the evaluation
                // below does not have to tell them apart.
                for (int i = 1; i <= nk; ++i) alpg(i, ith) = alpgauss;
                for (int i = 1; i <= nk1m; ++i) alpg1(i, ith) = alpgauss;
            } else if (moving_axis_cnst_type == 2) {
                // The same width, a * k^2 with a = cap * (nup + nut), is used in
                // distribute_kl1_center_refined to place the grid. The two must stay equal, or the
                // refinement would miss the ridge.
                const double w = cap * (nut[ix2 - 1] + nu);
                for (int i = 1; i <= nk; ++i) alpg(i, ith) = kl_tab(i, ith, ix2) * kl_tab(i, ith, ix2) * w;
                for (int i = 1; i <= nk1m; ++i) alpg1(i, ith) = kl_tab1(i, ith, ix2) * kl_tab1(i, ith, ix2) * w;
            } else {
                stop_computing({ffmt::line() << "!!",
                                ffmt::line() << "!! MOVING-AXIS MODEL NOT WELL DEFINED: CONSTANT TYPE="
                                             << moving_axis_cnst_type,
                                ffmt::line() << "!!! STOP COMPUTING !!!"});
            }
        }
        if (frozen_done) continue;
        for (int ith = 1; ith <= ntitm; ++ith) {
            if (omega == 0.0) {
                for (int i = 1; i <= nk; ++i) phim_tab(i, ith, ix2) = 1.0;
                for (int i = 1; i <= nk1m; ++i) phim_tab1(i, ith, ix2) = 1.0;
            } else if (dokltab(ith, ix2) != 0) {
                for (int i = 1; i <= nk; ++i) {
                    // The argument is the distance in frequency from the ridge. The weight is
                    // largest near omega = uc * k * cos(theta), where the grid is densest.
                    phim_tab(i, ith, ix2) = moving_axis_spectrum(
                        moving_axis_spct_type, omega - uc * kl_tab(i, ith, ix2) * cth(ith), alpg(i, ith));
                    if (i >= 2)
                        phim_tab1(i - 1, ith, ix2) =
                            moving_axis_spectrum(moving_axis_spct_type, omega - uc * kl_tab1(i - 1, ith, ix2) * cth(ith),
                                                 alpg1(i - 1, ith));
                }
            } else {
                // The grid of an empty direction is all zeros, so the weights are set to 0 instead
                // of being evaluated on it.
                for (int i = 1; i <= nk; ++i) phim_tab(i, ith, ix2) = 0.0;
                for (int i = 1; i <= nk1m; ++i) phim_tab1(i, ith, ix2) = 0.0;
            }
        }
    }
}

// Contribution of one wave vector (k1, k3) at wall distance a. Model 41 correlates a with a second
// point b, while the other models that get through use the shear, energy and lengths of a. phim
// matters only when spreading is on. The result is a product of the vertical velocity spectrum,
// the shear, the decay towards the wall and a last factor that depends on splsurfp.
double intgd_tno(double omega, int method, int splsurfp, double k1, double k3, double phim, int, double x2a, double u1a,
                 double sha, double kta, double linta, double l2a, int, double x2b, double u1b, double shb, double ktb,
                 double lintb, double, double) {
    const bool known = (method >= 0 && method <= 9) || method == 30 || method == 31 || method == 41;
    if (!known)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with NOISEMOD=" << method,
                        ffmt::line() << "!! in subroutine 'INTGD_TNO' ", ffmt::line() << "!!! STOP PROGRAM !!!"});
    // The one-point models pass the same point as a and b, so this mean is then the local
    // velocity.
    const double um = 0.5 * (u1a + u1b);
    const double k1c = omega / (c4p * um);
    const double kk = std::sqrt(k1 * k1 + k3 * k3);
    const double kc = std::sqrt(k3 * k3 + k1c * k1c);
    double phi22_a = 0.0;
    if (method == 2 || method == 4 || method == 6) {
        // Spectrum of the wall-normal velocity from the searched isotropic form, scaled by the
        // alpha_ekt that te_noise_spectrum computed for these models.
        phi22_a = 1.5 * alpha_ekt * linta * linta / (4.0 * pival) *
                  turbulence_isotropic_mod::calc_phi22_xi13(k1 * linta, k3 * linta, 4.0, 1.0);
    } else if (method == 9) {
        // The wall-normal correlation approach never reaches the integrand.
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with NOISEMOD=" << method,
                        ffmt::line() << "!! in subroutine 'INTGD_TNO' ", ffmt::line() << "!!! STOP PROGRAM !!!"});
    } else {
        const double a1 = beta1c * k1 * linta, a3 = beta3c * k3 * linta;
        // s is the squared wavenumber after stretching and scaling by the length. The spectrum
        // goes as s / (1 + s)^(7/3), which is 0 at s = 0 and about 0.198 at s = 1, so very large
        // eddies and very small ones both add little.
        const double s = a1 * a1 + a3 * a3;
        phi22_a = 4.0 * beta1c * beta3c * linta * linta * s / (9.0 * pival * std::pow(1.0 + s, seven_thirds));
    }
    double intgd = 0.0;
    if (method == 41) {
        const double lab = std::sqrt(linta * lintb);
        const double b1 = beta1c * k1c * lab, b3 = beta3c * k3 * lab;
        // Separation of the two points in units of the wall-normal length scale, enlarged for
        // short waves, which lose their correlation over a smaller distance. It is 0 when the
        // points coincide.
        const double xi = std::abs(x2a - x2b) * std::sqrt(1.0 + b1 * b1 + b3 * b3) / (beta2c * lab);
        double r = 0.0;
        if (xi <= 10.0) {
            // Horner evaluation of a polynomial of degree 9, where polyga(1) belongs to the
            // highest power. Beyond a separation of 10 the correlation is taken as 0 and the
            // polynomial is not used.
            for (int j = 1; j <= 10; ++j) r = r * xi + polyga(j);
        }
        // Both points enter through their own shear, energy and distance to the wall, so
        // exchanging a and b leaves the value unchanged apart from the length in phi22_a.
        intgd = r * std::sqrt((alpha_pressuct * kta) * (alpha_pressuct * ktb)) * sha * shb * phi22_a *
                std::exp(-(x2a + x2b) * kc) / (c4p * um);
    } else {
        double cm = 0.0;
        if (method == 30 || method == 31) {
            if (moving_axis_spct_type != 0)
                stop_computing({ffmt::line() << "!!",
                                ffmt::line() << "!! AMIET'S MODEL WITH MOVING-AXIS SPECTRUM NOT IMPLEMENTED",
                                ffmt::line() << "!! IN FUNCTION 'INTGD_TNO' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
            cm = 1.0;
        } else {
            // With frozen convection the spreading is infinitely narrow, and integrating it over
            // k1 leaves 1 / uc. The caller must then pass k1 = omega / uc itself.
            cm = moving_axis_spct_type != 0 ? phim : 1.0 / (c4p * u1a);
        }
        const double f = (method == 0 || method == 8) ? 1.0 : 2.0;
        // Pressure fluctuations fade towards the wall as exp(-k * x2), squared here because a
        // spectrum is formed. At x2 = 1 / k the factor is exp(-2), about 0.135.
        intgd = f * l2a * (alpha_pressuct * kta) * phi22_a * cm * (sha * sha) * std::exp(-2.0 * kk * x2a);
    }
    const double k2 = k1 * k1 + k3 * k3;
    // Models 30 and 31 leave here with the surface-pressure weighting, whatever splsurfp says.
    if (method == 30 || method == 31) return intgd * (k1 * k1) / k2;
    auto bad_splsurfp = [&] {
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with SPLSURFP=" << splsurfp,
                        ffmt::line() << "!! in subroutine 'INTGD_TNO' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
    };
    if (method == 7) {
        // The mode sum of model 7 supplies the remaining wavenumber factors, so the weighting
        // differs from that of the straight edge.
        if (splsurfp == 1) return intgd * std::abs(k1) / k2;
        if (splsurfp == 2)
            stop_computing({ffmt::line() << "!!",
                            ffmt::line() << "!! SURFACE PRESSURE CALCULATION NOT IMPLEMENTED FOR SERRATION",
                            ffmt::line() << "!! in subroutine 'INTGD_TNO' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
        return 0.0;
    }
    if (method == 41) {
        // Model 41 uses the convective wavenumber from the mean velocity of the two points in
        // place of the k1 passed in.
        if (splsurfp == 1) return intgd / std::abs(k1c);
        if (splsurfp == 2) return intgd * (k1c * k1c) / (k1c * k1c + k3 * k3);
        bad_splsurfp();
    }
    // The far field weights by 1 / |k1| and the surface pressure by the streamwise share k1^2 /
    // k^2 of the wave vector.
    if (splsurfp == 1) return intgd / std::abs(k1);
    if (splsurfp == 2) return intgd * (k1 * k1) / k2;
    bad_splsurfp();
    return 0.0;
}

// Shape of the energy spectrum at the dimensionless wavenumber xi, chosen by nrj_spectrum. Types
// 0, 10, 20, 21 and 22 fall off as xi^(-5/3) at large xi, type 2 as xi^(-8/3). c is a plain
// multiplier except in type 2, where it enters squared. Type 20 divides by xi^3 and so needs xi
// above 0.
double ek_xi(double xi, double c) {
    const double x2 = xi * xi;
    switch (nrj_spectrum) {
        case 0: return x2 * x2 / std::pow(1.0 + x2, seventeen_sixths) * c;
        case 2: return x2 / std::pow(1.0 + x2, seven_thirds) * (c * c);
        case 10: return x2 / std::pow(x2 + 1.4, 11.0 / 6.0) * c;
        case 20: return x2 * x2 * (1.0 + cst_vkga / (x2 * xi)) / std::pow(1.0 + x2, seventeen_sixths) * c;
        case 21: return xi / std::pow(x2 + 2.2, 4.0 / 3.0) * c;
        case 22: {
            double v = 0.0;
            // The pieces are chosen to meet at their limits: at xi = 0.1 the first gives 349.49 *
            // 1e-4 = 0.03495 and the second 0.1 / 2.8613 = 0.03495.
            if (xi <= 0.1)
                v = 349.49 * x2 * x2;
            else if (xi <= 1.0 / 3.0)
                v = xi / 2.8613;
            else if (xi <= 1.15)
                v = polya_1(1) + polya_1(2) * xi + polya_1(3) * x2 + polya_1(4) * x2 * xi;
            else if (xi <= 10.0)
                v = polya_2(1) + polya_2(2) * xi + polya_2(3) * x2 + polya_2(4) * x2 * xi;
            else
                v = std::pow(xi, -5.0 / 3.0);
            return v * c;
        }
        default:
            stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with NRJ_SPECTRUM=" << nrj_spectrum,
                            ffmt::line() << "!! in subroutine 'EK_XI' ", ffmt::line() << "!!! STOP PROGRAM !!!"});
    }
}

// Integral over the wavenumber along one direction, by Simpson's rule on the grid that
// calc_kl_phim stored for wall point ia. ith selects the stored column, and costh and sinth must
// belong to that same direction.
double integrate_kl_tno(double omega, int method, int splsurfp, int ith, double costh, double sinth, int ia,
                        double x2a, double u1a, double sha, double kta, double linta, double l2a, int ib, double x2b,
                        double u1b, double shb, double ktb, double lintb, double l2b, double cl2ab) {
    // An empty direction has a grid of zeros, so it is skipped before the integrand could divide
    // by a zero wavenumber.
    if (dokltab(ith, ia) == 0) return 0.0;
    auto f = [&](double kl, double pm) {
        return intgd_tno(omega, method, splsurfp, costh * kl, sinth * kl, pm, ia, x2a, u1a, sha, kta, linta, l2a, ib,
                         x2b, u1b, shb, ktb, lintb, l2b, cl2ab);
    };
    double fl = f(kl_tab(1, ith, ia), phim_tab(1, ith, ia));
    double sum = 0.0;
    for (int i = 2; i <= nkl; ++i) {
        const double q0 = kl_tab(i - 1, ith, ia), q1 = kl_tab(i, ith, ia), m = kl_tab1(i - 1, ith, ia);
        const double fr = f(q1, phim_tab(i, ith, ia));
        const double g = f(m, phim_tab1(i - 1, ith, ia));
        // The far field integrates along a line. The surface pressure integrates over the
        // wavenumber plane in polar form, which brings in the extra factor k at the three points.
        if (splsurfp == 1)
            sum = sum + (q1 - q0) * (fl + 4.0 * g + fr);
        else
            sum = sum + (q1 - q0) * (q0 * fl + 4.0 * m * g + q1 * fr);
        // The right end of one interval is the left end of the next, so the integrand is evaluated
        // twice per interval instead of three times.
        fl = fr;
    }
    // The common 1/6 of Simpson's rule is applied once at the end. An interval of width 2 with a
    // constant integrand of 1 adds 2 * 6 and ends as 2.
    return sum / 6.0;
}

// Integral over positive spanwise wavenumbers for frozen convection. The column of the first
// direction holds k3 values here, written by distribute_kl3_center_refined, and the caller doubles
// the result for negative k3.
double integrate_k3_tno(double omega, int method, int splsurfp, int ia, double x2a, double u1a, double sha, double kta,
                        double linta, double l2a, int ib, double x2b, double u1b, double shb, double ktb, double lintb,
                        double l2b, double cl2ab) {
    // The streamwise wavenumber is fixed by the local velocity and agrees with the k1 used to
    // build the grid, as both come from c4p * u1.
    const double k1c = omega / (c4p * u1a);
    if (dokltab(1, ia) == 0) return 0.0;
    auto f = [&](double k3) {
        return intgd_tno(omega, method, splsurfp, k1c, k3, 1.0, ia, x2a, u1a, sha, kta, linta, l2a, ib, x2b, u1b, shb,
                         ktb, lintb, l2b, cl2ab);
    };
    double fl = f(kl_tab(1, 1, ia));
    double sum = 0.0;
    for (int i = 2; i <= nkl; ++i) {
        const double q0 = kl_tab(i - 1, 1, ia), q1 = kl_tab(i, 1, ia);
        const double fr = f(q1);
        const double g = f(kl_tab1(i - 1, 1, ia));
        sum = sum + (q1 - q0) * (fl + 4.0 * g + fr);
        fl = fr;
    }
    return sum / 6.0;
}

// Spanwise sum for a serrated edge. A pattern repeating every l_serration admits the discrete
// wavenumbers 2 * pi * n / l_serration, and the integrand is summed over them with a factor for
// the tooth shape. Height and wavelength must be positive, which te_noise_spectrum checks for
// model 7.
double integrate_n3_tno(double omega, int method, int splsurfp, double k1, double phim, int ia, double x2a, double u1a,
                        double sha, double kta, double linta, double l2a, int ib, double x2b, double u1b, double shb,
                        double ktb, double lintb, double l2b, double cl2ab) {
    const double k0 = omega / noise_annex_mod::c0p;
    const double k02 = k0 * k0;
    const double h = h_serration, lambda = l_serration;
    // The mode count, held at 10000 before it becomes an integer.
    double x = std::abs(xi_max / (beta3c * linta)) * lambda / (2.0 * pival);
    // Written as a negated test so that NaN and infinity are caught too; converting those to an
    // integer would be undefined. A value of 12.7 gives 13 modes above the zeroth one.
    if (!(x <= 10000.0)) x = 10000.0;
    const int nmod = std::min(static_cast<int>(x) + 1, 10000);
    farray<double, 1> besl;
    if (i_serration == 1) {
        besl.allocate(nmod + 1);  // J_0 .. J_N, zero where the series leaves them unset
        special_integrals_mod::bessel_iseries(nmod, std::abs(k1 * h), besl);
    }
    double sum = 0.0;
    for (int n = 0; n <= nmod; ++n) {
        const double k3 = 2.0 * n * pival / lambda;
        // The integrand depends on k3 squared, so modes n and -n are equal and one of them is
        // counted twice. Mode 0 has no partner.
        const double w = n == 0 ? 1.0 : 2.0;
        // With i_serration = 0 this factor stays 1 for the whole sum.
        double s = 1.0;
        if (i_serration == 1) {
            // besl counts from 1, so the Bessel function of order n is at n + 1.
            const double j = besl(n + 1);
            s = j * j * std::abs(k3 * k3 + k1 * k1 - k02) / (k1 * k1);
        } else if (i_serration == 2) {
            const double npi = n * pival;
            const double den = 4.0 * h * h * k1 * k1 - npi * npi;
            // cos(n * pi) is 1 for even and -1 for odd n, so dividing by it just flips the sign of
            // the cosine term from mode to mode.
            s = 8.0 * h * h * std::abs(k3 * k3 + k1 * k1 - k02) * (1.0 - std::cos(2.0 * k1 * h) / std::cos(npi)) /
                (den * den);
        }
        sum = sum + w * s *
                        intgd_tno(omega, method, splsurfp, k1, k3, phim, ia, x2a, u1a, sha, kta, linta, l2a, ib, x2b,
                                  u1b, shb, ktb, lintb, l2b, cl2ab);
    }
    return sum;
}

// Chooses how the wave vector is integrated. The far field uses the two streamwise directions with
// spreading, or a single fixed k1 without. The surface pressure covers the whole wavenumber plane,
// as directions times radius with spreading, or as a line in k3 without.
double integrate_th_tno(int iw, double omega, int method, int splsurfp, int ia, double x2a, double u1a, double sha,
                        double kta, double linta, double l2a, int ib, double x2b, double u1b, double shb, double ktb,
                        double lintb, double l2b) {
    const double cl2ab = corl2e(ia, ib, iw);
    const bool moving = moving_axis_spct_type != 0;
    if (splsurfp == 1) {
        if (moving) {
            double r = 0.0;
            // The order matches the columns of calc_kl_phim: first with the flow, then against it.
            const double ct[2] = {1.0, -1.0}, st[2] = {0.0, 0.0};
            for (int q = 1; q <= 2; ++q)
                r = r + integrate_kl_tno(omega, method, splsurfp, q, ct[q - 1], st[q - 1], ia, x2a, u1a, sha, kta,
                                         linta, l2a, ib, x2b, u1b, shb, ktb, lintb, l2b, cl2ab);
            return r;
        }
        const double k1 = omega / (c4p * u1a);
        if (method == 7)
            return integrate_n3_tno(omega, method, splsurfp, k1, 1.0, ia, x2a, u1a, sha, kta, linta, l2a, ib, x2b, u1b,
                                    shb, ktb, lintb, l2b, cl2ab);
        // Without spreading or serrations both wavenumbers are fixed, k3 being 0, so the integrand
        // itself is the result and no wavenumber grid is read.
        return intgd_tno(omega, method, splsurfp, k1, 0.0, 1.0, ia, x2a, u1a, sha, kta, linta, l2a, ib, x2b, u1b, shb,
                         ktb, lintb, l2b, cl2ab);
    }
    if (splsurfp == 2) {
        if (moving) {
            double t = 0.0;
            for (int i = 1; i <= 49; ++i)
                t = t + integrate_kl_tno(omega, method, splsurfp, i, ct0pi(i), st0pi(i), ia, x2a, u1a, sha, kta, linta,
                                         l2a, ib, x2b, u1b, shb, ktb, lintb, l2b, cl2ab) *
                            dtheta0pi(i);
            // The 49 directions span 0 to pi. The integrand is even in k3, so the other half
            // circle adds the same amount.
            return 2.0 * t;
        }
        // Doubling adds the negative spanwise wavenumbers, by the same symmetry.
        return 2.0 * integrate_k3_tno(omega, method, splsurfp, ia, x2a, u1a, sha, kta, linta, l2a, ib, x2b, u1b, shb,
                                      ktb, lintb, l2b, cl2ab);
    }
    stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with SPLSURFP=" << splsurfp,
                    ffmt::line() << "!! in subroutine 'INTEGRATE_TH_TNO' ", ffmt::line() << "!!! STOP PROGRAM !!!"});
}

// Handles the second wall distance. Models 0 to 8 are local, so point b stands in for both points
// and no integral is needed; the two-point models integrate over a at fixed b.
double integrate_yt_tno(int iw, double omega, int method, int splsurfp, int ib, double x2b, double u1b, double shb,
                        double ktb, double lintb, double l2b) {
    if (method >= 0 && method <= 8)
        return integrate_th_tno(iw, omega, method, splsurfp, ib, x2b, u1b, shb, ktb, lintb, l2b, ib, x2b, u1b, shb, ktb,
                                lintb, l2b);
    if (method == 41 || method == 9) {
        // j counts nodes, and 2 * j - 1 is the place of that node on the merged grid.
        auto g_node = [&](int j) {
            return integrate_th_tno(iw, omega, method, splsurfp, 2 * j - 1, x2_tab(j), u1_x2_tab(j), shear_x2_tab(j),
                                    kt_x2_tab(j), lint_x2_tab(j), l2_x2_tab(j, iw), ib, x2b, u1b, shb, ktb, lintb, l2b);
        };
        double gl = g_node(1), s = 0.0;
        // Simpson's rule over the layer, with midpoint j - 1 found at 2 * j - 2 on the merged
        // grid. As the outer integral runs over the same points, the work of the two-point models
        // grows with the square of the grid size.
        for (int j = 2; j <= nx2; ++j) {
            const double gr = g_node(j);
            const double gm = integrate_th_tno(iw, omega, method, splsurfp, 2 * j - 2, x2_tab1(j - 1), u1_x2_tab1(j - 1),
                                               shear_x2_tab1(j - 1), kt_x2_tab1(j - 1), lint_x2_tab1(j - 1),
                                               l2_x2_tab1(j - 1, iw), ib, x2b, u1b, shb, ktb, lintb, l2b);
            s = s + (gl + 4.0 * gm + gr) * (x2_tab(j) - x2_tab(j - 1));
            gl = gr;
        }
        return s / 6.0;
    }
    stop_computing({ffmt::line() << "!!",
                    ffmt::line() << "!! METHOD:" << method << " NOT DEFINED IN FUNCTION 'INTEGRATE_YT_TNO' ",
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
}

// Outer integral across the boundary layer for one frequency. calc_kl_phim must have been called
// for the same omega, and iw must be the band of that omega, since it selects the column of l2.
double te_noise_surfp_tno(int iw, double omega, int, int noisemod, int splsurfp) {
    // For nx2 = 3 the nodes use the wavenumber columns 1, 3, 5 and the midpoints 2, 4.
    auto f_node = [&](int i) {
        return integrate_yt_tno(iw, omega, noisemod, splsurfp, 2 * i - 1, x2_tab(i), u1_x2_tab(i), shear_x2_tab(i),
                                kt_x2_tab(i), lint_x2_tab(i), l2_x2_tab(i, iw));
    };
    double fl = f_node(1), s = 0.0;
    for (int i = 2; i <= nx2; ++i) {
        const double fr = f_node(i);
        const double fm = integrate_yt_tno(iw, omega, noisemod, splsurfp, 2 * i - 2, x2_tab1(i - 1), u1_x2_tab1(i - 1),
                                           shear_x2_tab1(i - 1), kt_x2_tab1(i - 1), lint_x2_tab1(i - 1),
                                           l2_x2_tab1(i - 1, iw));
        // The wall grid is unevenly spaced, so each interval is weighted with its own width.
        s = s + (fl + 4.0 * fm + fr) * (x2_tab(i) - x2_tab(i - 1));
        fl = fr;
    }
    const double integral = s / 6.0;
    const double rho = noise_annex_mod::rhop;
    // The far field carries the extra factor omega / c0 over the surface pressure. Observer
    // distance and span are not included here; te_noise_spectrum applies them afterwards.
    if (splsurfp == 1) return 4.0 * (rho * rho) * integral * omega / noise_annex_mod::c0p;
    if (splsurfp == 2) return 4.0 * (rho * rho) * integral;
    stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with SPLSURFP=" << splsurfp,
                    ffmt::line() << "!! in subroutine 'TE_NOISE_SURFP_TNO' ", ffmt::line() << "!!! STOP PROGRAM !!!"});
}

}  // namespace trailing_edge_noise_model
