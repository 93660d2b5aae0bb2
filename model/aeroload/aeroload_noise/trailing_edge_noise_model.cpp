/*
 * Holds the shared settings and work tables of a trailing-edge noise calculation, creates and
 * frees those tables, and supplies the boundary-layer steps that feed it. The tables are
 * namespace-level variables, so te_noise_alloc and te_noise_dealloc have to be called in pairs. A
 * velocity profile, such as the one from coles_law, gives the shear that calc_l2u2du2 turns into
 * turbulence quantities and correlation lengths in arrays owned by the caller. tabs_to_t2 and
 * t2_to_tabs convert between separate node and midpoint tables and the interleaved grid. Table
 * sizes or mode numbers that do not fit go to stop_computing, not to an error code.
 */
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "ffmt.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"

namespace trailing_edge_noise_model {

// The defaults 65 and 45 are written again in te_noise_dealloc; change both places together.
int nx2 = 65, nex = 0, nkl = 45, nk1 = 45, nk3 = 45;
int nw_alloc = 0, nx2_alloc = 0, nex_alloc = 0, nk1_alloc = 0, nk3_alloc = 0, nkl_alloc = 0;
int nx2_in_te_noise_model = 65, nkl_in_te_noise_model = 45;
bool local_alloc_in_te_noise_model = true;
// Off at load: the diagnostic profile files are written only on request.
bool lwrt_in_te_noise_model = false;
bool lwte = false;
int iout_in_te_noise_model = 6, iote = 0;
std::string my_mpi_tag_in_te_noise_model = "    ", my_mpi_tag = "    ";
std::string section_in_te_noise_model;
int nfloor_in_te_noise_model = 0;
std::set<std::string> floor_reported_in_te_noise_model;

// Zero at load, yet coles_law and calc_l2u2du2 read it as pi: it has to be set before either runs,
// or the wake term and the Kolmogorov wavenumber come out as zero.
double pival = 0.0;
double c4p = 0.7;
double cap = 1.0;
double alpha_pressuct = 1.0;
double alpha_ekt = -1.0;
double beta1c = 1.0, beta2c = 1.0, beta3c = 1.0;
int moving_axis_spct_type = 1;
int moving_axis_cnst_type = 1;
double moving_axis_eps = 1.0e-5;
int nrj_spectrum = 0;
double xi_min = 0.0, xi_center = 0.0, xi_max = 0.0;
double cst_vkga = 0.0;
fixed_array<double, 4> polya_1{-0.051880762078, 0.6788118896, -0.57514182219, 0.16232244522};
fixed_array<double, 4> polya_2{0.29070093065, -0.073565526158, 0.0069974801674, -0.00023324933891};
fixed_array<double, 10> polyga{-1.4974475564e-07, 6.6402740399e-06, -0.00012103630802, 0.0011420902669,
                               -0.0054885651355,  0.0072811940312, 0.050187646373,    -0.21194931039,
                               0.0043723483914,   0.99994451872};
int i_serration = 0;
double h_serration = -1.0, l_serration = -1.0;
fixed_array<double, 2> direct_lhf{}, cvampl_lhf{};

// The 49 angles match the second dimension that te_noise_alloc gives kl_tab and phim_tab and the
// first of dokltab.
fixed_array<double, 49> th0pi{}, ct0pi{}, st0pi{}, ct20pi{}, st20pi{}, ct40pi{}, dtheta0pi{};

farray<double, 1> k1_tab, k1_tab1, k3_tab, k3_tab1;
farray<double, 3> kl_tab, phim_tab, kl_tab1, phim_tab1;
farray<int, 2> dokltab;
farray<double, 1> x2_tab, x2_tab1;
farray<double, 1> u1_x2_tab, shear_x2_tab, u1_x2_tab1, shear_x2_tab1;
farray<double, 1> kt_x2_tab, et_x2_tab, kt_x2_tab1, et_x2_tab1;
farray<double, 1> kk_x2_tab, nut_x2_tab, kk_x2_tab1, nut_x2_tab1;
farray<double, 1> tau_x2_tab, tau_x2_tab1;
farray<double, 1> ac_x2_tab, upp_x2_tab, ac_x2_tab1, upp_x2_tab1;
farray<double, 1> lint_x2_tab, lint_x2_tab1;
farray<double, 2> l2_x2_tab, l2_x2_tab1;
farray<double, 1> x2e, u1e, linte, nute;
farray<double, 2> l2e;
farray<int, 3> intl2e;
farray<double, 3> corl2e;

namespace {

using noise_annex_mod::stop_computing;

// The tables of one kind, for freeing them in one go.
std::vector<farray<double, 1>*> node_tables() {
    // A one-dimensional table added to te_noise_alloc must be listed here too, otherwise
    // te_noise_dealloc leaves it allocated.
    return {&x2_tab,    &x2_tab1,    &u1_x2_tab,   &shear_x2_tab, &u1_x2_tab1,  &shear_x2_tab1,
            &kt_x2_tab, &et_x2_tab,  &kt_x2_tab1,  &et_x2_tab1,   &kk_x2_tab,   &nut_x2_tab,
            &kk_x2_tab1, &nut_x2_tab1, &tau_x2_tab, &tau_x2_tab1,  &ac_x2_tab,   &upp_x2_tab,
            &ac_x2_tab1, &upp_x2_tab1, &lint_x2_tab, &lint_x2_tab1, &x2e,         &u1e,
            &linte,     &nute,       &k1_tab,      &k1_tab1,      &k3_tab,      &k3_tab1};
}

}  // namespace

void te_noise_alloc(int nw, int nx2_in, int nkl_in) {
    // k1_tab stands for the whole set: it is allocated first here and freed with the others, so
    // testing it alone tells whether the tables exist.
    if (k1_tab.allocated())
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! ARRAYS ALREADY ALLOCATED IN SUBROUTINE 'TE_NOISE_ALLOC' ",
                        ffmt::line() << "!! THEY SHOULD HAVE BEEN DEALLOTED USING 'TE_NOISE_DEALLOC' BEFORE CALLING THIS SUB.",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    nw_alloc = nw;
    nx2 = nx2_alloc = nx2_in_te_noise_model = nx2_in;
    nkl = nk1 = nk3 = nkl_in_te_noise_model = nkl_alloc = nk1_alloc = nk3_alloc = nkl_in;
    // Nodes plus the midpoints between them: 65 nodes and 64 midpoints give 129 combined points.
    nex = nex_alloc = 2 * nx2_in - 1;
    // The extents are clamped at zero while the size variables keep the raw values. For nx2_in =
    // 0, nex is -1 but e is 0, so the tables are empty instead of negatively sized.
    const int w = std::max(nw, 0), x = std::max(nx2_in, 0), x1 = std::max(nx2_in - 1, 0);
    const int k = std::max(nkl_in, 0), k1 = std::max(nkl_in - 1, 0), e = std::max(nex, 0);
    k1_tab.allocate(k);
    k1_tab1.allocate(k1);
    k3_tab.allocate(k);
    k3_tab1.allocate(k1);
    kl_tab.allocate(k, 49, e);
    phim_tab.allocate(k, 49, e);
    kl_tab1.allocate(k1, 49, e);
    phim_tab1.allocate(k1, 49, e);
    dokltab.allocate(49, e);
    for (farray<double, 1>* a : {&x2_tab, &u1_x2_tab, &shear_x2_tab, &kt_x2_tab, &et_x2_tab, &kk_x2_tab, &nut_x2_tab,
                                 &tau_x2_tab, &ac_x2_tab, &upp_x2_tab, &lint_x2_tab})
        a->allocate(x);
    for (farray<double, 1>* a : {&x2_tab1, &u1_x2_tab1, &shear_x2_tab1, &kt_x2_tab1, &et_x2_tab1, &kk_x2_tab1,
                                 &nut_x2_tab1, &tau_x2_tab1, &ac_x2_tab1, &upp_x2_tab1, &lint_x2_tab1})
        a->allocate(x1);
    l2_x2_tab.allocate(x, w);
    l2_x2_tab1.allocate(x1, w);
    for (farray<double, 1>* a : {&x2e, &u1e, &linte, &nute}) a->allocate(e);
    l2e.allocate(e, w);
    intl2e.allocate(e, e, w);
    corl2e.allocate(e, e, w);
    // Each position fully correlated with itself, every other pair not.
    for (int iw = 1; iw <= w; ++iw)
        for (int i = 1; i <= e; ++i) {
            corl2e(i, i, iw) = 1.0;
            intl2e(i, i, iw) = 1;
        }
}

// Each table is tested before it is freed, so calling this with none or only some of them
// allocated does nothing harmful. The sizes ending in _alloc keep their last values.
void te_noise_dealloc() {
    for (farray<double, 1>* a : node_tables())
        if (a->allocated()) a->deallocate();
    for (farray<double, 3>* a : {&kl_tab, &phim_tab, &kl_tab1, &phim_tab1, &corl2e})
        if (a->allocated()) a->deallocate();
    for (farray<double, 2>* a : {&l2_x2_tab, &l2_x2_tab1, &l2e})
        if (a->allocated()) a->deallocate();
    if (dokltab.allocated()) dokltab.deallocate();
    if (intl2e.allocated()) intl2e.deallocate();
    nx2 = nx2_in_te_noise_model = 65;
    nex = 0;
    nkl = nk1 = nk3 = nkl_in_te_noise_model = 45;
    local_alloc_in_te_noise_model = true;
}

// With n = 3 and m = 5 the result is tab[0], tab1[0], tab[1], tab1[1], tab[2]. Nodes land on even
// zero-based positions and midpoints on odd ones. n must be at least 1, because the first node is
// copied outside the loop.
void tabs_to_t2(int n, const double* tab, const double* tab1, int m, double* t2) {
    if (m != 2 * n - 1)
        stop_computing({ffmt::line() << "!! ", ffmt::line() << "!! PROBLEM WITH ARRAY-SIZES IN SUBROUTINE 'TABS_TO_T2' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    t2[0] = tab[0];
    for (int i = 2; i <= n; ++i) {
        t2[2 * i - 3] = tab1[i - 2];
        t2[2 * i - 2] = tab[i - 1];
    }
}

// Exact inverse of tabs_to_t2 for the same n and m; both index formulas must change together.
void t2_to_tabs(int m, const double* t2, int n, double* tab, double* tab1) {
    if (m != 2 * n - 1)
        stop_computing({ffmt::line() << "!! ", ffmt::line() << "!! PROBLEM WITH ARRAY-SIZES IN SUBROUTINE 'T2_TO_TABS' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    tab[0] = t2[0];
    for (int i = 2; i <= n; ++i) {
        tab1[i - 2] = t2[2 * i - 3];
        tab[i - 1] = t2[2 * i - 2];
    }
}

// shear and upp are the analytic first and second derivatives of u1, so a change to the velocity
// formula must be carried into both. Wall distances, utau and delta must be positive because of
// the logarithm and the divisions by y and delta.
void coles_law(int n, const double* x2, double ue, double utau, double delta, double* u1, double* shear,
               double* upp) {
    const double nu = noise_annex_mod::nup;
    // Wake strength chosen so that the profile meets the edge velocity: at y = delta the factor
    // 0.5 * (1 - cos(pi)) is 1, and the log terms cancel to leave u1 = ue. Beyond delta that
    // factor falls again, and nothing here clamps it.
    const double w = ue / utau - std::log(utau * delta / nu) / 0.41 - 5.5;
    const double pd = pival / delta;
    for (int i = 0; i < n; ++i) {
        const double y = x2[i];
        u1[i] = utau * (std::log(y * utau / nu) / 0.41 + 5.5 + 0.5 * (1.0 - std::cos(pival * y / delta)) * w);
        shear[i] = utau * (1.0 / (0.41 * y) + 0.5 * pd * std::sin(pival * y / delta) * w);
        upp[i] = utau * (0.5 * (pd * pd) * std::cos(pival * y / delta) * w - 1.0 / (0.41 * (y * y)));
    }
}

// Works point by point: mixing length, then kinetic energy, then length scale and dissipation, and
// last the quantities derived from them. bldata 1 overwrites kturb and eturb, 3 keeps kturb and
// overwrites eturb, while 2 and 4 read both.
void calc_l2u2du2(int n, const double* x2, const double* uy, const double* shear, double* kturb, double* eturb,
                  double delta, double, double, int nw, const double* omega, int bldata, int noisemod, double* nut,
                  double* tau, double* kk, double* lint, double* l2) {
    const double nu = noise_annex_mod::nup;
    for (int i = 0; i < n; ++i) {
        const double y = x2[i];
        // Grows as 0.41 y near the wall and levels off at 0.085 delta. For delta = 0.02 the cap is
        // 0.0017, and y = 0.001 gives about 0.00040. y must be above zero, since modes 1 and 3
        // divide by this length.
        const double lm = 0.085 * delta * std::tanh(0.41 * y / (0.085 * delta));
        const double s = shear[i];
        // The stress keeps the sign of the shear; squaring it on the next line makes the energy
        // |tau_t| / 0.3, which is not negative in reversed shear either.
        const double tau_t = lm * lm * std::abs(s) * s;
        const double k_ml = std::sqrt(tau_t * tau_t / 0.09);
        if (bldata == 1) {
            const bool ok = (noisemod >= 0 && noisemod <= 14) || (noisemod >= 20 && noisemod <= 23) ||
                            noisemod == 30 || noisemod == 31 || noisemod == 41 || noisemod == 51;
            if (!ok)
                stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem with NOISEMOD=" << noisemod,
                                ffmt::line() << "!! in subroutine 'CALC_L2_L2U2DU2' ",
                                ffmt::line() << "!!! STOP PROGRAM !!!"});
            kturb[i] = k_ml;
        } else if (bldata < 2 || bldata > 4) {
            stop_computing({ffmt::line() << "!!",
                            ffmt::line() << "!! Problem with BLDATA=" << bldata << " in subroutine 'CALC_L2_L2U2D2' ",
                            ffmt::line() << "!!! STOP PROGRAM !!!"});
        }
        // Read only after the bldata 1 branch has stored its own value. Supplied energies must not
        // be negative, as a negative base raised to 1.5 gives NaN.
        const double k = kturb[i];
        const double k15 = std::pow(k, 1.5);
        double l_ii_iso = 0.0;
        switch (bldata) {
            case 1:
            case 3:
                l_ii_iso = lm / 0.41;
                lint[i] = 1.33898528 * l_ii_iso;
                eturb[i] = 0.3874736 * k15 / l_ii_iso;
                break;
            case 2:
                // A zero dissipation gives a zero length here, avoiding a division by zero.
                l_ii_iso = eturb[i] == 0.0 ? 0.0 : 0.3874736 * k15 / eturb[i];
                lint[i] = 1.33898528 * l_ii_iso;
                break;
            default:
                // Reached for bldata 4 and takes the integral length straight from 0.43 k^1.5 /
                // eps. Mode 2 works through l_ii_iso instead, and its two factors multiply to
                // about 0.519, so the same k and eps give a longer length there.
                lint[i] = eturb[i] == 0.0 ? 0.0 : 0.43 * k15 / eturb[i];
                l_ii_iso = lint[i] / 1.33898528;
                break;
        }
        // Without dissipation (no shear, or a profile value of zero) the
        // turbulence has no time or length scale: zero, not infinite.
        const bool still = eturb[i] == 0.0;
        for (int j = 0; j < nw; ++j) {
            // One block of n points per frequency: with n = 129, point i = 5 of frequency j = 2 is
            // element 263. The cast keeps the product from overflowing int.
            double* out = l2 + static_cast<std::ptrdiff_t>(j) * n + i;
            if (still) {
                *out = 0.0;
            } else if (noisemod == 0 || noisemod == 8 || noisemod == 30) {
                *out = l_ii_iso;
            } else if (uy[i] == 0.0) {
                *out = 0.0;  // no convection: the correlation length of an infinite frequency
            } else {
                const double uc = c4p * uy[i];
                // Frequency made dimensionless by the eddy passing time. With lint = 0.001, uy =
                // 50 and c4p = 0.7, uc is 35 and omega = 35000 gives x = 1, hence a length of
                // about 0.00040. At low frequency the length tends to 0.44633 lint, and at high
                // frequency it falls as 1/x.
                const double x = omega[j] * beta1c * lint[i] / uc;
                const double x2q = x * x;
                *out = 0.44633 * beta2c * lint[i] * (3.0 + 11.0 * x2q) / ((3.0 + 8.0 * x2q) * std::sqrt(1.0 + x2q));
            }
        }
        if (still) {
            tau[i] = nut[i] = kk[i] = 0.0;
        } else {
            // These three divide by the dissipation, or by a length built from it, which is why
            // the still case is handled apart. The wavenumber is 2 pi over (nu^3 / eps)^(1/4).
            tau[i] = 0.5 * kturb[i] / eturb[i];
            nut[i] = 0.09 * kturb[i] * kturb[i] / eturb[i];
            kk[i] = 2.0 * pival / std::pow(nu * nu * nu / eturb[i], 0.25);
        }
    }
}

void construct_corl2(int, const double*, const double*, int, const double*, const double*, double*) {
    stop_computing({ffmt::line() << "!!", ffmt::line() << "!! THIS APPROACH (NOISEMOD=9) HAS TO BE CORRECTED",
                    ffmt::line() << "!! CORL2E(I,J) SHOULD BE = 1 FOR I=J",
                    ffmt::line() << "!! (AND FACTOR 2 TO BE REMOVED IN SUBROUTINE 'INTGD_TNO')",
                    ffmt::line() << "!! AND int_yt (CORL2E(y,yt) d(yt) SHOULD BE = 2*L2",
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
}

// Each y_tab1[i - 1] must lie halfway between y_tab[i - 1] and y_tab[i], or the Simpson weights 1,
// 4, 1 do not hold. alpha must not be zero. For alpha = 1, y0 = 0, nodes 0 and 1 and midpoint 0.5,
// the result is about 0.7472, against an exact 0.7468.
double int_corl2(double alpha, double y0, int n, const double* y_tab, const double* y_tab1) {
    auto c = [&](double y) {
        const double u = (y - y0) / alpha;
        return std::exp(-(u * u));
    };
    double sum = 0.0;
    // Fewer than two nodes span no interval; returning here also avoids reading y_tab[0] from an
    // empty table.
    if (n < 2) return 0.0;
    double left = c(y_tab[0]);
    for (int i = 1; i < n; ++i) {
        const double right = c(y_tab[i]);
        sum = sum + (y_tab[i] - y_tab[i - 1]) * (left + 4.0 * c(y_tab1[i - 1]) + right);
        // The right end of one interval is the left end of the next, so each node's exponential is
        // evaluated once.
        left = right;
    }
    return sum / 6.0;
}

}  // namespace trailing_edge_noise_model
