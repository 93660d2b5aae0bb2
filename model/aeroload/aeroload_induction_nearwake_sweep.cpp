/*
 * Computes the near-wake induced velocity of a swept or curved rotor blade and writes it to the
 * aerodynamic sections. The init allocates one shared state per rotor, which the update advances
 * by a time step. The update takes over the accepted states, rebuilds the blade and vortex
 * geometry when a tip has moved, then iterates circulation, wake decay, induced velocity and
 * section inflow until the axial velocity settles or pass 500 ends the loop. Members ending in
 * _iter hold the current pass, their partners without the suffix the start of the step, so
 * repeated passes do not accumulate. The init has to run after the BEM state exists and before the
 * first update.
 */
#include "model/aeroload/aeroload_induction_nearwake_sweep.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/modules/utils.h"
#include "NUM_LIB/source/imsl_cs.h"
#include "string_utils.h"

// ---- Fit tables ------------------------------------------------------------------------

bool inf_coeff_data_type::complete() const { return missing() == 0; }

// Goes through the flags of the five tables, not their values, so a coefficient that is truly zero
// still counts as present once put() has set it.
int inf_coeff_data_type::missing() const {
    int n = 0;
    for (int t = 1; t <= 5; ++t)
        for (bool g : given(t))
            if (!g) ++n;
    return n;
}

namespace aeroload_induction_nearwake_sweep {

namespace {

// One value of table t (1..5) at (k, j, i).
void put(inf_coeff_data_type& d, int t, int k, int j, int i, double v) {
    // Value and flag are set together; a value stored without its flag would still be counted by
    // missing() and keep complete() false.
    d.table(t)(k, j, i) = v;
    d.given(t)(k, j, i) = true;
}

// The fit values known to this build: the rows (k = 1..5) of a few
// coefficients and the last entry of every table. The rest are missing.
inf_coeff_data_type known_inf_coeff_data() {
    inf_coeff_data_type d;
    // One row holds the table number t, the second and third index j and i, and the five values
    // along the first index k.
    struct row {
        int t, j, i;
        double v[5];
    };
    const row rows[] = {
        {1, 1, 1, {-30.26299531477237, -44.01233785121158, -4.809103419486208, 6.681662524210121, -1.8728116958290817}},
        {1, 6, 1, {-0.05074987514911288, 0.05587773228652426, 0.03179705034576118, -0.008953168950889575,
                   0.0002913236770144271}},
        {1, 1, 7, {84.26604430384448, 106.28056033866916, 41.63698157212101, 27.444677497671933, 16.760235344437305}},
        {2, 1, 1, {14.14434276249343, -3.4200336408296463, -8.663276626909896, -3.2512917111798725, 1.6673927019252193}},
        {3, 1, 1, {9.116651882630487, 29.79222047153745, 43.86616972573889, 32.40470861369172, 11.095642703479543}},
        {4, 1, 1, {-10.950183308662474, -8.461191021626506, 4.898830636281699, -0.27485086174518575, -2.163785228318681}},
        {5, 1, 1, {-5.725805519355044, 4.67420907415145, 3.900920752140648, -3.601267134430861, 1.6494928926108356}},
    };
    for (const row& r : rows)
        for (int k = 1; k <= 5; ++k) put(d, r.t, k, r.j, r.i, r.v[k - 1]);
    const double last[5] = {-0.6412762098361334, -1.1843151666953764, -1.5671077157494393, -0.7046139014274481,
                            -0.7734640616441337};
    for (int t = 1; t <= 5; ++t) put(d, t, 5, 6, 7, last[t - 1]);
    return d;
}

}  // namespace

// The tables are built on the first call and live until the program ends, so the returned
// reference may be kept.
const inf_coeff_data_type& inf_coeff_data() {
    static const inf_coeff_data_type data = known_inf_coeff_data();
    return data;
}

// ---- State ------------------------------------------------------------------------------

void get_induction_nearwake_sweep_init(rotor_type& rotor) { get_induction_nearwake_sweep_init(rotor, inf_coeff_data()); }

// Sizes every array from the number of BEM points and the number of blades. The tables come in as
// an argument, so a caller can supply its own complete set in place of the built-in one.
void get_induction_nearwake_sweep_init(rotor_type& rotor, const inf_coeff_data_type& data) {
    // The completeness test stands before any change to the rotor.
    if (!data.complete())
        logging::log_error_c("The swept-blade near-wake model (nw_sweep 1) of rotor " +
                             std::string(stringutils::trim_trailing_blanks(rotor.name)) +
                             " is not available in this build: the fit coefficients of the first two trailed-vortex "
                             "layers are missing");
    // The rotor shares ownership of the state, which keeps the reference s valid after the local
    // pointer is gone.
    auto state = std::make_shared<nearwake_sweep_state_type>();
    rotor.dyn_induc->nearwake_sweep = state;
    nearwake_sweep_state_type& s = *state;
    bem_state_type& bem = *rotor.dyn_induc->bem;
    const int n = bem.nrad;
    const int nb = rotor.nblades;
    // The first and last BEM points carry no control point, and the trailing points lie between
    // the BEM points or at the two ends. With 20 BEM points there are 18 control points and 19
    // trailing points.
    s.n_cp = n - 2;
    s.n_tp = n - 1;
    // Range tp0 starts at 0, one below the first control point. With 19 trailing points a
    // circulation array then runs from 0 to 19, with entries 1 to 18 for the control points and
    // one spare entry at either end.
    const bnd N{1, n}, cp{1, n - 2}, tp{1, n - 1}, tp0{0, n - 1}, B{1, nb}, two{1, 2}, three{1, 3};

    s.chord_bem.allocate(N, B);
    s.chord_cp.allocate(cp, B);
    s.beta.allocate(tp, B);
    s.phi_ss.allocate(tp, cp, B);
    s.phi_ip.allocate(tp, cp, B);
    s.phi_ii_ip.allocate(tp, cp, B);
    s.fac_x.allocate(tp, cp, B);
    s.fac_y.allocate(tp, cp, B);
    s.ang_tilt_local.allocate(tp, B);
    s.cos_tilt_local.allocate(tp, B);
    s.sin_tilt_local.allocate(tp, B);
    s.gammael.allocate(tp0, B);
    s.gammaelsteady.allocate(tp0, B);
    s.gammaelsteady_iter.allocate(tp0, B);
    s.xw.allocate(tp, cp, B, two);
    s.xw_iter.allocate(tp, cp, B, two);
    s.yw.allocate(tp, cp, B, two);
    s.yw_iter.allocate(tp, cp, B, two);
    s.xw_dec.allocate(tp, cp, B, two);
    s.yw_dec.allocate(tp, cp, B, two);
    s.w.allocate(cp, B, two);
    s.w_lasttime.allocate(cp, B, two);
    s.w_iter.allocate(cp, B, two);
    s.xc.allocate(cp, B);
    s.xc_iter.allocate(cp, B);
    s.yc.allocate(cp, B);
    s.yc_iter.allocate(cp, B);
    s.zc.allocate(cp, B);
    s.zc_iter.allocate(cp, B);
    s.d_x.allocate(tp, cp, B);
    s.d_y.allocate(tp, cp, B);
    s.rbemint.allocate(N, B);
    s.rbemfac.allocate(N, B);
    s.bemvint.allocate(tp, B);
    s.bemvfac.allocate(tp, B);
    s.phii_convcorr.allocate(tp, cp, B);
    s.phiii_phii_ratio_convcorr.allocate(tp, cp, B);
    s.r_tip.allocate(B);
    s.x_rp_tip.allocate(B);
    s.r_tip_old.allocate(B);
    s.x_rp_tip_old.allocate(B);
    s.pos_rp_14c_bem.allocate(three, N, B);
    s.pos_rp_14c_tp.allocate(three, tp, B);
    s.pos_rp_34c_bem.allocate(three, N, B);
    s.psi_cp.allocate(cp, B);
    s.psi_tp.allocate(tp, B);
    s.psi_bem.allocate(N, B);
    s.r_cp.allocate(cp, B);
    s.r_tp.allocate(tp, B);
    s.r_bem.allocate(N, B);
    s.akima_x_r_break.allocate(N);
    s.akima_y_r_break.allocate(N);
    s.akima_z_r_break.allocate(N);
    s.akima_x_r_coef.allocate(bnd{1, 4}, N);
    s.akima_y_r_coef.allocate(bnd{1, 4}, N);
    s.akima_z_r_coef.allocate(bnd{1, 4}, N);
    // The first index is the bound segment, the second the control point that feels it.
    // cal_w_bound_3d relies on this order when it computes offsets by hand.
    s.w_bound_fac_matrix_x.allocate(cp, cp, B);
    s.w_bound_fac_matrix_y.allocate(cp, cp, B);
    s.w_bound_fac_matrix_z.allocate(cp, cp, B);
    s.w_bound_rp_save.allocate(three, cp, B);
    // The seven coefficients of a pair come first so that they lie next to each other in memory
    // and can be handed on as one span of 7.
    s.a_ary_7_matrix_ax.allocate(bnd{1, 7}, tp, cp, B);
    s.a_ary_7_matrix_tan.allocate(bnd{1, 7}, tp, cp, B);
    s.hr_region.allocate(tp, cp, B);

    // Starting margin of the relaxation. The update raises it in steps of 0.1 when the iteration
    // runs into its pass limit.
    s.relax_safety = 0.2;
    s.relax_recalc = false;
    // This writes into the BEM state, not the near-wake state, so the BEM state must already be
    // allocated here.
    bem.kfw.fill(0.8);
    // Tables 1 to 3 serve the axial component in regions 1, -1 and -2 of classify_pair. Table 4
    // serves the tangential component in region 1, and table 5 serves it in both negative regions.
    s.inf_coeff_mat_ax_reg1 = data.table(1);
    s.inf_coeff_mat_ax_regm1 = data.table(2);
    s.inf_coeff_mat_ax_regm2 = data.table(3);
    s.inf_coeff_mat_tan_reg1 = data.table(4);
    s.inf_coeff_mat_tan_regm = data.table(5);
}

// ---- Decay factors -------------------------------------------------------------------------

namespace {

// Decay exponent of one pair; no angle travelled is no decay, also over a
// zero decay-angle scale.
inline double decay_ratio(double beta, double phi) { return beta == 0.0 ? 0.0 : beta / phi; }

}  // namespace

void cal_xw_dec_facx(int nblades, int ntrailed, int ncontrol, const double* beta, const double* phii_convcorr,
                     const double* d_x, const double* xw, double* xw_dec, double* fac_x) {
    if (nblades < 1 || ntrailed < 1 || ncontrol < 1) return;
    // Number of values in one velocity component. Adding it to the index of an axial value gives
    // the tangential value of the same pair and blade.
    const std::size_t plane = static_cast<std::size_t>(ntrailed) * static_cast<std::size_t>(ncontrol) *
                              static_cast<std::size_t>(nblades);
    for (int b = 1; b <= nblades; ++b)
        for (int i = 1; i <= ncontrol; ++i)
            for (int k = 1; k <= ntrailed; ++k) {
                const std::size_t e = at_tpb(k, i, b, ntrailed, ncontrol);
                const double ph = phii_convcorr[e];
                // beta belongs to a trailing point and a blade, while ph belongs to a pair, so the
                // two use different index functions. With beta zero, q is 0, the states pass
                // through unchanged and fac_x becomes 0.
                const double q = decay_ratio(beta[at_tb(k, b, ntrailed)], ph);
                const double ex = std::exp(-q);
                fac_x[e] = ((1.0 - ex) * d_x[e]) * ph;
                xw_dec[e] = xw[e] * ex;
                xw_dec[e + plane] = xw[e + plane] * ex;
            }
}

// Same scheme for two decay functions sharing one decay angle. xw and yw are the states at the
// start of the step and are left untouched, so a further pass of the same step decays them from
// the same starting values.
void cal_xw_yw_dec_facxy(int nblades, int ntrailed, int ncontrol, const double* beta, const double* phii_convcorr,
                         const double* d_x, const double* d_y, const double* xw, const double* yw, double* xw_dec,
                         double* yw_dec, double* fac_x, double* fac_y) {
    if (nblades < 1 || ntrailed < 1 || ncontrol < 1) return;
    const std::size_t plane = static_cast<std::size_t>(ntrailed) * static_cast<std::size_t>(ncontrol) *
                              static_cast<std::size_t>(nblades);
    for (int b = 1; b <= nblades; ++b)
        for (int i = 1; i <= ncontrol; ++i)
            for (int k = 1; k <= ntrailed; ++k) {
                const std::size_t e = at_tpb(k, i, b, ntrailed, ncontrol);
                const double ph = phii_convcorr[e];
                const double q = decay_ratio(beta[at_tb(k, b, ntrailed)], ph);
                const double e1 = std::exp(-q);
                // The exponent of the second function is derived from q, so both functions follow
                // one angle. With q 0.1, e1 is 0.9048 and e2 is 0.6703.
                const double e2 = std::exp(-(4.0 * q));
                fac_x[e] = ((1.0 - e1) * d_x[e]) * ph;
                // The sign is reversed against fac_x because the second function is subtracted
                // from the first. With e2 0.6703 the factor is -0.3297 * d_y * ph.
                fac_y[e] = ((e2 - 1.0) * d_y[e]) * ph;
                xw_dec[e] = xw[e] * e1;
                xw_dec[e + plane] = xw[e + plane] * e1;
                yw_dec[e] = yw[e] * e2;
                yw_dec[e + plane] = yw[e + plane] * e2;
            }
}

// ---- Relaxation and residual --------------------------------------------------------------

void cal_resmax(int nblades, int ncontrol, double relax_factor, const double* w, double* w_iter, double& resmax) {
    // Relaxes w_iter in place and then measures its change against w. A zero residual is set
    // first, so empty counts return 0, which pass_converged accepts.
    resmax = 0.0;
    if (nblades < 1 || ncontrol < 1) return;
    const double r = relax_factor;
    // Share of the new pass. With relax_factor 0.9, an old value of 2 and a new one of 4, the
    // relaxed value is 2.2.
    const double q = 1.0 - r;
    for (int b = 1; b <= nblades; ++b)
        for (int i = 1; i <= ncontrol; ++i)
            for (int c = 1; c <= 2; ++c) {
                const std::size_t e = at_pbc(i, b, c, ncontrol, nblades);
                w_iter[e] = r * w[e] + q * w_iter[e];
            }
    // The largest squared axial change; a change that is no number makes
    // the residual no number, so that the pass never counts as converged.
    std::vector<double> sectionres(static_cast<std::size_t>(ncontrol) * static_cast<std::size_t>(nblades));
    for (int b = 1; b <= nblades; ++b)
        for (int i = 1; i <= ncontrol; ++i) {
            // Component 1 is the first plane of the array, so e runs from 0 to ncontrol * nblades
            // - 1 and also fits sectionres. The tangential component is relaxed above but has no
            // part in the residual.
            const std::size_t e = at_pbc(i, b, 1, ncontrol, nblades);
            // The change is taken after the relaxation. With a factor of 0.9 a raw change of 2
            // counts as 0.2, squared 0.04, so strong relaxation also shrinks the residual.
            const double d = w_iter[e] - w[e];
            sectionres[e] = d * d;
        }
    for (double x : sectionres) {
        // A comparison with a value that is no number is false, so without this test the maximum
        // below would silently pass over it.
        if (std::isnan(x)) {
            resmax = x;
            return;
        }
        if (x > resmax) resmax = x;
    }
}

// ---- Curved bound vortex -----------------------------------------------------------------

void cal_w_bound_3d(int nblades, int ntrailed, int ncontrol, const double* w_bound_fac_matrix_x,
                    const double* w_bound_fac_matrix_y, const double* w_bound_fac_matrix_z, const double* gammael,
                    double* w_bound_rp_save) {
    // Multiplies the influence matrices of set_vortex_geometry by the current circulation. The
    // matrices hold the velocity for unit circulation and change with the geometry, which leaves a
    // plain matrix product for each pass.
    if (nblades < 1 || ncontrol < 1) return;
    const std::size_t n = static_cast<std::size_t>(ncontrol);
    for (int k = 1; k <= nblades; ++k)
        for (int i = 1; i <= ncontrol; ++i) {
            double sx = 0.0, sy = 0.0, sz = 0.0;
            for (int j = 1; j <= ncontrol; ++j) {
                // Segment j carries the circulation of control point j. ntrailed is needed for the
                // index because gammael has ntrailed + 1 rows per blade, counted from 0.
                const double g = gammael[at_gamma(j, k, ntrailed)];
                // Offset of element (j, i, k) with the first index fastest. For n 18, j 2, i 3 and
                // k 1 it is 1 + 18 * 2 = 37. The inner loop over j therefore walks through
                // neighbouring values.
                const std::size_t f = static_cast<std::size_t>(j - 1) + n * (static_cast<std::size_t>(i - 1) +
                                                                             n * static_cast<std::size_t>(k - 1));
                sx += w_bound_fac_matrix_x[f] * g;
                sy += w_bound_fac_matrix_y[f] * g;
                sz += w_bound_fac_matrix_z[f] * g;
            }
            // The three velocity components of a control point are stored side by side, followed
            // by those of the next control point.
            const std::size_t o = 3 * (static_cast<std::size_t>(i - 1) + n * static_cast<std::size_t>(k - 1));
            w_bound_rp_save[o] = sx;
            w_bound_rp_save[o + 1] = sy;
            w_bound_rp_save[o + 2] = sz;
        }
}

// ---- Influence coefficients of the first two layers ----------------------------------------

void cal_first_two_layers_inf_coeff_trans(const double* inf_coeff_mat_tras, double r_dist, double psi_norm,
                                          double* a_ary) {
    // Evaluates a fit in two variables one variable at a time: six polynomials in psi_norm give
    // the coefficients of one polynomial in r_dist. This is repeated for seven outputs, which
    // set_decay_parameters later uses as a function of the tilt angle.
    double p_ary[6];
    for (int i = 1; i <= 7; ++i) {
        // The table is read as 5 by 6 by 7 values, first index fastest, so its coefficient sets
        // start 5 values apart in j and 30 apart in i. For j 2 and i 3 the set starts at offset
        // 65.
        for (int j = 1; j <= 6; ++j)
            p_ary[j - 1] = aeroload_tools::polyval_5(
                std::span<const double>(inf_coeff_mat_tras + 5 * (j - 1) + 30 * (i - 1), 5), psi_norm);
        a_ary[i - 1] = aeroload_tools::polyval_6(std::span<const double>(p_ary, 6), r_dist);
    }
}

// ---- Relaxation factor ----------------------------------------------------------------------

void cal_relax_factor(rotor_type& rotor) {
    // Estimates how strongly a change of induced velocity comes back through the circulation after
    // one pass, and derives the weight of the old value that keeps the iteration from swinging up.
    // Wake geometry and decay come from blade 1, section values are means over the blades. The
    // maps, radii, decay angles and amplitudes must be set before.
    nearwake_sweep_state_type& s = *rotor.dyn_induc->nearwake_sweep;
    const double dt = global_vars::global.deltat;
    const double pi = global_vars::global.pi;
    const rotor_blade_type& bl1 = rotor.blade(1);
    const int ntp = s.n_tp, ncp = s.n_cp;

    // Declared outside the loop because its last value, the in-plane velocity at the outermost
    // trailing point, is used after it.
    double v_ip = 0.0;
    for (int i = 1; i <= ntp; ++i) {
        const int j = s.bemvint(i, 1);
        const double f = s.bemvfac(i, 1);
        const vec3& vi = bl1.sec(j).vrel_rp;
        const vec3& vo = bl1.sec(j + 1).vrel_rp;
        v_ip = vi(1) + (vo(1) - vi(1)) * f;
        const double z = vi(2) + (vo(2) - vi(2)) * f;
        // Angle the wake travels in one step: 80 m/s over 0.01 s at a radius of 40 m gives 0.02
        // rad. The values of blade 1 written here are replaced by set_decay_parameters in the
        // first pass of the update.
        s.beta(i, 1) = std::abs(std::sqrt(v_ip * v_ip + z * z) * dt / s.r_tp(i, 1));
    }
    const double v = std::abs(v_ip);

    // The search for the maximum starts from the stored factor. Apart from the 0.99 cap, a call
    // can thus raise the factor but not lower it, unless the caller sets it to zero first.
    double m = s.relax_factor;
    const double nb = static_cast<double>(rotor.nblades);
    for (int c = 1; c <= ncp; ++c) {
        double sv = 0.0, sa = 0.0, sc = 0.0, sw = 0.0;
        for (int b = 1; b <= rotor.nblades; ++b) {
            // Control point c sits at BEM point c + 1.
            const aero_section_type& sec = rotor.blade(b).sec(c + 1);
            sv += sec.vrel;
            sa += sec.alfa;
            sc += sec.profdata->chord;
            sw += sec.wsp_g(2);
        }
        const double vm = sv / nb, am = sa / nb, cm = sc / nb, wm = std::abs(sw) / nb;
        // Response of one trailed vortex over the step, with the second decay function subtracted
        // as in the factors of the update. It uses the uncorrected angle phi_ip, since the
        // convection correction is set later, inside the passes.
        auto decay = [&](int k) {
            const double beta = s.beta(k, 1), phi = s.phi_ip(k, c, 1), dx = s.d_x(k, c, 1), dy = s.d_y(k, c, 1);
            return (dx * phi) * (1.0 - std::exp(-beta / phi)) - (dy * phi) * (1.0 - std::exp(-4.0 * beta / phi));
        };
        // A change of circulation at control point c leaves the blade with opposite signs at the
        // trailing points on its two sides, hence the difference.
        const double t0 = decay(c), t1 = decay(c + 1);
        // The argument is the distance travelled in half chords. At 60 m/s, chord 3 m and a step
        // of 0.01 s it is 0.4.
        const double phi = aeroload_induction_nearwake::mean_lag_response(2.0 * vm / cm * dt);
        const double k = am * wm / vm + vm / (v * (1.0 + wm / (v * v)));
        const double g = phi * pi * cm * (t0 - t1) * k;
        // If a plain pass multiplies an error by g, a pass relaxed with r multiplies it by r + (1
        // - r) * g. At r = q this is exactly -1, the border between swinging up and dying out. For
        // g = -3, q is 0.5 and 0.5 - 1.5 = -1.
        const double q = -(1.0 + g) / (1.0 - g);
        if (!(m > q)) m = q;
    }
    // Moves the factor from the border towards 1 by the safety share. With m 0.5 and safety 0.2
    // the result is 0.6.
    const double r = m + (1.0 - m) * s.relax_safety;
    // The cap keeps at least one hundredth of the new pass in the iteration. Written this way
    // round, an r that is no number also ends at 0.99.
    s.relax_factor = r < 0.99 ? r : 0.99;
}


// ---- Update step ---------------------------------------------------------------------------

double wrap_azimuth(double dpsi) {
    // The azimuths come from atan2 and jump at pi. Two neighbouring points on either side of the
    // jump would otherwise seem almost a full turn apart.
    const double pi = global_vars::global.pi;
    return utils::modulus_r_rea(dpsi, -pi, pi);
}

// Turns the relative radial distance e and the azimuth difference of a pair into the two arguments
// of the coefficient fits and picks the table. e must not be zero, since both the distance and the
// divisor of the sweep would vanish.
int classify_pair(double e, double dpsi, double& x, double& sweep) {
    int region;
    if (e > 0.0) {
        // Trailing point outboard of the control point. With radii 50 and 40, e is 0.2 and the
        // divisor 0.26, so dpsi 0.13 gives a sweep of 0.5.
        x = e;
        sweep = dpsi / (1.5 * e - e * e);
        region = 1;
    } else {
        // Trailing point inboard. The change of variable refers the distance to the control point
        // radius: for trailing radius 30 and control radius 40, e is -1/3 and x is 0.25, which is
        // 10 / 40.
        x = e / (e - 1.0);
        sweep = dpsi / (x * x - 1.5 * x);
        // x is positive here, so the sign of dpsi decides: negative gives -1, while positive or
        // zero gives -2. Inboard pairs of an unswept blade therefore fall into region -2.
        region = -dpsi / x > 0.0 ? -1 : -2;
    }
    // The sweep is held within -1 and 1 before it enters the fit polynomials. The pair is still
    // used, with the limiting value.
    if (sweep > 1.0) {
        sweep = 1.0;
        input_tools::log_line(ffmt::line() << "*** WARNING *** in Near Wake! Too large sweep angle. Checkpoint 1.1" << x
                                           << dpsi);
    }
    if (sweep < -1.0) {
        sweep = -1.0;
        input_tools::log_line(ffmt::line() << "*** WARNING *** in Near Wake! Too large sweep angle. Checkpoint 1.2" << x
                                           << dpsi);
    }
    return region;
}

// res is a squared velocity change, so the limit corresponds to 0.001 m/s. The count of 500 has to
// agree with the tests for 500 and 501 in the update, which restore the old state and report the
// limit.
bool pass_converged(double res, int counter) { return res < 1.0e-6 || counter == 500; }

namespace {

std::string rotor_name(const rotor_type& rotor) { return std::string(stringutils::trim_trailing_blanks(rotor.name)); }

}  // namespace

// Derives the positions, radii and azimuths of the blade points from the current section
// positions, then the trailing points and the interpolation maps. The order matters, since the
// radii feed the trailing points and both feed the maps.
void set_blade_geometry(rotor_type& rotor, nearwake_sweep_state_type& s) {
    const int n = rotor.dyn_induc->bem->nrad;
    const int nb = rotor.nblades;
    const int ncp = s.n_cp, ntp = s.n_tp;
    for (int i = 1; i <= nb; ++i)
        for (int j = 1; j <= n; ++j) {
            const aero_section_type& sec = rotor.blade(i).sec(j);
            const double c = sec.profdata->chord;
            s.chord_bem(j, i) = c;
            vec3 p34, p14;
            for (int a = 1; a <= 3; ++a) p34(a) = sec.pos_g(a) - rotor.center_g(a);
            const vec3 rp34 = utils::matmul(sec.tgrp_sec, p34);
            // The section position serves as the three-quarter-chord point. Half a chord along the
            // first section axis leads from there to the quarter-chord point.
            for (int a = 1; a <= 3; ++a) p14(a) = p34(a) + 0.5 * c * sec.tsg(a, 1);
            const vec3 rp14 = utils::matmul(sec.tgrp_sec, p14);
            for (int a = 1; a <= 3; ++a) {
                s.pos_rp_34c_bem(a, j, i) = rp34(a);
                s.pos_rp_14c_bem(a, j, i) = rp14(a);
            }
        }
    // Mirrors the first coordinate so that the formulas below hold for either setting of the flag.
    // The results are turned back in write_section_induction.
    if (rotor.no_sec_rotation == 0)
        for (int i = 1; i <= nb; ++i)
            for (int j = 1; j <= n; ++j) {
                s.pos_rp_14c_bem(1, j, i) = -s.pos_rp_14c_bem(1, j, i);
                s.pos_rp_34c_bem(1, j, i) = -s.pos_rp_34c_bem(1, j, i);
            }
    for (int i = 1; i <= nb; ++i)
        for (int j = 1; j <= n; ++j) {
            const double p1 = s.pos_rp_14c_bem(1, j, i), p3 = s.pos_rp_14c_bem(3, j, i);
            // Components 1 and 3 span the rotor plane, so the radius leaves out the axial
            // component 2. The azimuth is zero on axis 3.
            s.r_bem(j, i) = std::sqrt(p1 * p1 + p3 * p3);
            s.psi_bem(j, i) = std::atan2(-p1, p3);
        }
    for (int i = 1; i <= nb; ++i)
        for (int k = 1; k <= ncp; ++k) {
            // The shift by one skips the innermost BEM point, which has no control point.
            s.chord_cp(k, i) = s.chord_bem(k + 1, i);
            s.psi_cp(k, i) = s.psi_bem(k + 1, i);
            s.r_cp(k, i) = s.r_bem(k + 1, i);
        }
    // Places the inner trailing points halfway between BEM points in the angle of a cosine
    // distribution, not in radius. With end radii 2 and 50, rmid is 26 and rhalf 24. Points at 14
    // and 26 have the angles 120 and 90 degrees, and their middle, 105 degrees, gives a radius of
    // 19.79.
    for (int i = 1; i <= nb; ++i) {
        s.r_tp(1, i) = s.r_bem(1, i);
        s.r_tp(ntp, i) = s.r_bem(n, i);
        const double rmid = 0.5 * (s.r_bem(1, i) + s.r_bem(n, i));
        const double rhalf = rmid - s.r_bem(1, i);
        for (int m = 2; m <= n - 2; ++m) {
            // The limits here and in the next line keep acos within its domain when rounding
            // pushes a ratio just past -1 or 1.
            const double th1 = std::acos(std::max(-1.0, (s.r_bem(m, i) - rmid) / rhalf));
            const double th2 = std::acos(std::min(1.0, (s.r_bem(m + 1, i) - rmid) / rhalf));
            if (th2 == 0.0)
                input_tools::log_line(ffmt::line() << "*** ERROR *** The radius is not mono. increasing at point" << m);
            s.r_tp(m, i) = std::cos(0.5 * (th1 + th2)) * rhalf + rmid;
        }
        // The maps below and every later phase need radii that increase from
        // root to tip; anything else would put undefined values on the blade.
        bool increasing = rhalf > 0.0;
        // The negated comparison also rejects a radius that is no number.
        for (int j = 2; j <= n; ++j)
            if (!(s.r_bem(j, i) > s.r_bem(j - 1, i))) increasing = false;
        if (!increasing)
            logging::log_error_c("Swept-blade near-wake induction: the radii of the aerodynamic sections of rotor " +
                                 rotor_name(rotor) + " do not increase from root to tip");
    }
    s.rbemint.fill(0);
    s.bemvint.fill(0);
    for (int i = 1; i <= nb; ++i) {
        // The end trailing points coincide with the first and last BEM points. The last is
        // expressed as the upper end of interval ntp, factor 1, because an interval starting at n
        // would need a BEM point n + 1.
        s.bemvint(1, i) = 1;
        s.bemvfac(1, i) = 0.0;
        s.bemvint(ntp, i) = ntp;
        s.bemvfac(ntp, i) = 1.0;
        // j is not reset for the next trailing point: both sets of radii increase, so the interval
        // can only move outwards.
        int j = 1;
        for (int m = 2; m <= n - 2; ++m) {
            while (j < n - 1 && !(s.r_bem(j, i) <= s.r_tp(m, i) && s.r_tp(m, i) <= s.r_bem(j + 1, i))) ++j;
            s.bemvint(m, i) = j;
            // With BEM radii 14 and 26 and a trailing radius of 19.79 the factor is 0.482.
            s.bemvfac(m, i) = (s.r_tp(m, i) - s.r_bem(j, i)) / (s.r_bem(j + 1, i) - s.r_bem(j, i));
        }
        // kc is the upper index of an interval of control points, so it starts at 2 and needs at
        // least two control points.
        int kc = 2;
        for (int j2 = 1; j2 <= n; ++j2) {
            const double r = s.r_bem(j2, i);
            for (;;) {
                // A point at or inboard of the first control point stays in the first interval and
                // is extrapolated from it.
                if (r <= s.r_cp(kc - 1, i) && kc == 2) break;
                if (s.r_cp(kc - 1, i) <= r && r <= s.r_cp(kc, i)) break;
                // Points beyond the last control point keep the last interval. The test after this
                // one stops kc from running past ncp.
                if (r >= s.r_cp(kc, i) && kc == ncp) break;
                if (kc >= ncp) break;
                ++kc;
            }
            s.rbemint(j2, i) = kc;
            // Lies outside 0 to 1 for extrapolated points. With control points at 5 and 8 and a
            // BEM point at 2 it is -1.
            s.rbemfac(j2, i) = (r - s.r_cp(kc - 1, i)) / (s.r_cp(kc, i) - s.r_cp(kc - 1, i));
        }
    }
}

namespace {

// Quarter-chord line, curved bound vortex and the first two trailed layers.
void set_vortex_geometry(rotor_type& rotor, const aeinp_type& aeinp, nearwake_sweep_state_type& s, int n) {
    // Builds everything that depends on the blade shape but not on the inflow, so it is needed
    // again just when the geometry is refreshed. It reads the points, radii and chords of
    // set_blade_geometry.
    const int nb = rotor.nblades;
    const int ncp = s.n_cp, ntp = s.n_tp;
    const double pi = global_vars::global.pi;

    // Trailing points on the quarter-chord line.
    std::vector<double> r(static_cast<std::size_t>(n)), f(static_cast<std::size_t>(n));
    // The pointers let one loop fit the three coordinates with separate splines over the radius.
    farray<double, 1>* brk[3] = {&s.akima_x_r_break, &s.akima_y_r_break, &s.akima_z_r_break};
    farray<double, 2>* coef[3] = {&s.akima_x_r_coef, &s.akima_y_r_coef, &s.akima_z_r_coef};
    const int nintv = n - 1;
    for (int i = 1; i <= nb; ++i) {
        for (int j = 1; j <= n; ++j) r[static_cast<std::size_t>(j - 1)] = s.r_bem(j, i);
        for (int c = 1; c <= 3; ++c) {
            for (int j = 1; j <= n; ++j) f[static_cast<std::size_t>(j - 1)] = s.pos_rp_14c_bem(c, j, i);
            // An Akima spline needs distinct abscissae, one reason for the check on increasing
            // radii in set_blade_geometry. The n points give n - 1 intervals.
            imsl_cs::dcsakm(n, r.data(), f.data(), brk[c - 1]->data(), coef[c - 1]->data());
            for (int m = 1; m <= ntp; ++m)
                s.pos_rp_14c_tp(c, m, i) = imsl_cs::dcsval(s.r_tp(m, i), nintv, brk[c - 1]->data(), coef[c - 1]->data());
        }
        // The azimuth is taken from the interpolated point itself, so that angle and position
        // agree.
        for (int m = 1; m <= ntp; ++m) s.psi_tp(m, i) = std::atan2(-s.pos_rp_14c_tp(1, m, i), s.pos_rp_14c_tp(3, m, i));
    }

    // Curved bound vortex: straight segments between the trailing points;
    // the segment over the control point without its infinite-line part.
    for (int i = 1; i <= nb; ++i)
        for (int k = 1; k <= ncp; ++k) {
            vec3 p;
            // The velocity is evaluated at the three-quarter-chord point of section k + 1, while
            // the vortex lies on the quarter-chord line.
            for (int a = 1; a <= 3; ++a) p(a) = s.pos_rp_34c_bem(a, k + 1, i);
            for (int m = 1; m <= ncp; ++m) {
                vec3 pa, pb;
                for (int a = 1; a <= 3; ++a) {
                    pa(a) = s.pos_rp_14c_tp(a, m, i);
                    pb(a) = s.pos_rp_14c_tp(a, m + 1, i);
                }
                // The core radius of one hundredth of the chord limits the velocity close to a
                // segment.
                vec3 v = aeroload_tools::vorxl_3d_vec_core(p, pa, pb, 0.01 * s.chord_cp(k, i));
                // The infinite straight vortex is the two-dimensional flow that the lift
                // coefficients of the section already contain. What remains for the segment at the
                // control point is the effect of its finite length.
                if (m == k) {
                    const vec3 st = aeroload_tools::vorxl_3d_inf_st_vec(p, pa, pb);
                    for (int a = 1; a <= 3; ++a) v(a) = v(a) - st(a);
                }
                s.w_bound_fac_matrix_x(m, k, i) = v(1);
                s.w_bound_fac_matrix_y(m, k, i) = v(2);
                s.w_bound_fac_matrix_z(m, k, i) = v(3);
            }
        }

    // Trailed vortex of each trailing point seen from each control point.
    const double a1 = s.decay_a1 / s.decay_b1, a2 = s.decay_a2 / s.decay_b2;
    // Common divisor that turns the integrals a, b and c below into decay angles for the two
    // functions together.
    const double d = a1 - a2;
    // The cube is formed in single precision and then widened. Computing it in double precision
    // would change the last digits of the amplitudes.
    const float rcf = aeinp.r_core;
    const double rc3 = static_cast<double>(rcf * rcf * rcf);
    for (int i = 1; i <= nb; ++i)
        for (int k = 1; k <= ncp; ++k)
            for (int m = 1; m <= ntp; ++m) {
                // Differs from zero because the inner trailing points lie strictly between
                // neighbouring BEM points and the end ones coincide with BEM points that have no
                // control point. Several divisions below depend on this.
                const double dr = s.r_tp(m, i) - s.r_cp(k, i);
                const double e = dr / s.r_tp(m, i);
                // Ratio of the control point radius to the trailing point radius, 0.8 for radii 40
                // and 50.
                const double q = 1.0 - e;
                const double dpsi = wrap_azimuth(s.psi_tp(m, i) - s.psi_cp(k, i));
                // Parameter of the elliptic integrals, equal to -4 times the product of the two
                // radii over the squared distance dr. For radii 50 and 40, e is 0.2 and mu is -80.
                const double mu = -4.0 * (1.0 - e) / (e * e);
                double e1, f1, e2, f2;
                // The two calls take half the angle at the start and at the end of a quarter turn
                // of the wake. Their differences give the integral over that quarter turn.
                aeroload_tools::elliptic_inc_em_fm(dpsi / 2.0, mu, e1, f1);
                aeroload_tools::elliptic_inc_em_fm((pi / 2.0 + dpsi) / 2.0, mu, e2, f2);
                const double cc = std::cos(dpsi), ss = std::sin(dpsi);
                // Distance from the control point to the end of the quarter turn in units of the
                // trailing radius; rm in the next line is the distance to its start.
                const double rp = std::sqrt(1.0 + q * q + 2.0 * q * ss);
                const double rm = std::sqrt(1.0 + q * q - 2.0 * q * cc);
                const double ae = std::abs(e);
                const double a = e * (f2 - f1) + e * e / (2.0 - e) * (e2 - e1) + 2.0 * ae * q / (2.0 - e) * (cc / rp - ss / rm);
                // Closed form without elliptic integrals. It enters the blend for region -2 in
                // set_decay_parameters.
                const double b = e * ae * (1.0 - q * cc) / (rm * rm);
                // Builds on a and serves the tangential component. The division requires a control
                // point radius above zero.
                const double c = (a - e * ae * pi / (2.0 * rp)) / q;
                s.phi_ip(m, k, i) = a / d;
                s.phi_ss(m, k, i) = b / d;
                s.phi_ii_ip(m, k, i) = c / d;
                // The product dr * |dr| keeps the sign of dr, so vortices inboard and outboard of
                // the control point act in opposite directions. The core term holds the value down
                // at small distances: with r_core 0.1 the bracket is 0.252 at dr 0.5, but 0.0225
                // in place of 0.0025 at dr 0.05.
                const double g = s.r_tp(m, i) / (4.0 * pi * (dr * std::abs(dr) + rc3 / dr));
                s.d_x(m, k, i) = a1 * g;
                s.d_y(m, k, i) = a2 * g;

                double x, sw;
                const int region = classify_pair(e, dpsi, x, sw);
                // Kept for set_decay_parameters, which treats region -2 differently in every pass.
                s.hr_region(m, k, i) = region;
                const double* ax = region == 1    ? s.inf_coeff_mat_ax_reg1.data()
                                   : region == -1 ? s.inf_coeff_mat_ax_regm1.data()
                                                  : s.inf_coeff_mat_ax_regm2.data();
                const double* tan = region == 1 ? s.inf_coeff_mat_tan_reg1.data() : s.inf_coeff_mat_tan_regm.data();
                cal_first_two_layers_inf_coeff_trans(ax, x, sw, &s.a_ary_7_matrix_ax(1, m, k, i));
                if (aeinp.only_axial_nw == 0)
                    cal_first_two_layers_inf_coeff_trans(tan, x, sw, &s.a_ary_7_matrix_tan(1, m, k, i));
            }
}

// Local wake angle and decay parameters of every trailing point and pair.
void set_decay_parameters(rotor_type& rotor, const aeinp_type& aeinp, nearwake_sweep_state_type& s) {
    // Follows the inflow, which changes from pass to pass, while the coefficients it evaluates
    // stay fixed between geometry refreshes.
    const int nb = rotor.nblades;
    const int ncp = s.n_cp, ntp = s.n_tp;
    const double pi = global_vars::global.pi;
    const double dt = global_vars::global.deltat;
    for (int i = 1; i <= nb; ++i)
        for (int m = 1; m <= ntp; ++m) {
            const int j = s.bemvint(m, i);
            const double f = s.bemvfac(m, i);
            const vec3& vi = rotor.blade(i).sec(j).vrel_rp;
            const vec3& vo = rotor.blade(i).sec(j + 1).vrel_rp;
            const double vt = vi(1) + f * (vo(1) - vi(1));
            const double va = vi(2) + f * (vo(2) - vi(2));
            const double vm = std::sqrt(vt * vt + va * va);
            s.beta(m, i) = std::abs(dt * vm / s.r_tp(m, i));
            double tau = std::abs(std::atan2(va, vt));
            // Folds the angle into 0 to pi/2, the range used for the fit: 2.8 rad becomes 0.342
            // rad. The direction is not lost, since the cosine and sine below keep their signs.
            if (tau > pi / 2.0) tau = pi - tau;
            s.ang_tilt_local(m, i) = tau;
            // Without in-plane inflow the direction of the previous pass stays.
            if (vm > 0.0) {
                // The sign change makes the cosine follow the rotation sense. The sine belongs to
                // the axial velocity and needs none.
                s.cos_tilt_local(m, i) = rotor.no_sec_rotation == 1 ? -vt / vm : vt / vm;
                s.sin_tilt_local(m, i) = va / vm;
            }
        }
    for (int i = 1; i <= nb; ++i)
        for (int k = 1; k <= ncp; ++k)
            for (int m = 1; m <= ntp; ++m) {
                const double t = s.ang_tilt_local(m, i);
                const double x =
                    aeroload_tools::polyval_44(std::span<const double>(&s.a_ary_7_matrix_ax(1, m, k, i), 7), t);
                // In region -2 the weight x blends two decay angles: with x 0.9, phi_ip 0.2 and
                // phi_ss 0.1 the result is 0.19. The other regions simply scale phi_ip, which
                // would give 0.18.
                if (s.hr_region(m, k, i) == -2)
                    s.phii_convcorr(m, k, i) = x * s.phi_ip(m, k, i) + (1.0 - x) * s.phi_ss(m, k, i);
                else
                    s.phii_convcorr(m, k, i) = x * s.phi_ip(m, k, i);
                if (aeinp.only_axial_nw == 0) {
                    const double y =
                        aeroload_tools::polyval_44(std::span<const double>(&s.a_ary_7_matrix_tan(1, m, k, i), 7), t);
                    // Both components decay with the axial angle, so the tangential one is
                    // corrected through this ratio on its newly trailed part. It is formed before
                    // the scaling for a single decay function below and does not contain that
                    // factor.
                    s.phiii_phii_ratio_convcorr(m, k, i) = y * s.phi_ii_ip(m, k, i) / s.phii_convcorr(m, k, i);
                }
            }
    // Goes with the scaling of d_x in the update when one decay function stands in for two. The
    // angles are computed afresh above on each call, so the factor does not pile up over the
    // passes.
    if (aeinp.only_one_nw_function == 1)
        for (double& v : s.phii_convcorr) v = 1.0530332873744337 * v;
}

// Bound circulation of every control point with its lag states.
void set_circulation(rotor_type& rotor, const aeinp_type& aeinp, nearwake_sweep_state_type& s) {
    // Turns the inflow speed and angle of attack of each control point into a quasi-steady
    // circulation and passes it through three exponential lags. The entries at the two ends of
    // gammael are left alone.
    const double dt = global_vars::global.deltat;
    const bool flaps = (aeinp.dynstall_method == 2 || aeinp.dynstall_method == 3) && aeinp.dsateflap_input;
    for (int i = 1; i <= rotor.nblades; ++i)
        for (int k = 1; k <= s.n_cp; ++k) {
            const aero_section_type& sec = rotor.blade(i).sec(k + 1);
            const double v = sec.vrel, alfa = sec.alfa;
            double cl = 0.0;
            aeroload_tools::interpolate_cl(*sec.profdata, alfa, cl);
            // The pointer is tested before the section number, and a number of 0 means no flap
            // table. Of the output arguments just cl is read afterwards.
            if (flaps && sec.dsateflap_sec && sec.dsateflap_sec->flapsec != 0) {
                double cl_at, cl_fs, cd, cm, f;
                aeroload_dynstall_ateflap::intpoltable_flap(aeinp.dsateflap_input->flapsecinp(sec.dsateflap_sec->flapsec),
                                                            alfa, sec.dsateflap_sec->beta, cl, cl_at, cl_fs, cd, cm, f);
            }
            const double c = s.chord_cp(k, i);
            // Circulation from the lift coefficient: 60 m/s, chord 3 m and cl 1 give 90 m2/s.
            const double gq = 0.5 * v * c * cl;
            s.gammael(k, i) = gq;
            // Step length in half chords, 0.4 for 60 m/s, chord 3 m and 0.01 s. At zero speed the
            // inner quotient is infinite and ds becomes 0, so the lag states keep their values.
            const double ds = dt / (c / (2.0 * v));
            const double e1 = std::exp(-0.3064 * ds), e2 = std::exp(-0.0439 * ds), e3 = std::exp(-3.227 * ds);
            // Sum of the values at the end and the start of the step, twice their mean. The three
            // weights below add up to 0.5 to match, so a steady circulation of 90 settles at 49.92
            // + 16.45 + 23.63 = 90.
            const double g2 = gq + s.gammaelsteady(k, i);
            // Starts from the state at the beginning of the step, not from the previous pass, so
            // the lag advances by one step however many passes are made.
            s.xc_iter(k, i) = e1 * s.xc(k, i) + 0.27735 * g2 * (1.0 - e1);
            s.yc_iter(k, i) = e2 * s.yc(k, i) + 0.0914 * g2 * (1.0 - e2);
            s.zc_iter(k, i) = e3 * s.zc(k, i) + 0.13125 * g2 * (1.0 - e3);
            // Becomes the start value of the next step when the update is called with newstep.
            s.gammaelsteady_iter(k, i) = gq;
            s.gammael(k, i) = s.xc_iter(k, i) + s.yc_iter(k, i) + s.zc_iter(k, i);
        }
}

}  // namespace

// Brings the control-point velocities to all BEM points, converts their signs to the rotor polar
// frame and rotates them into the global frame. Needs the maps of set_blade_geometry.
void write_section_induction(rotor_type& rotor, const aeinp_type& aeinp, nearwake_sweep_state_type& s) {
    const int n = rotor.dyn_induc->bem->nrad;
    for (int i = 1; i <= rotor.nblades; ++i)
        for (int j = 1; j <= n; ++j) {
            const int m = s.rbemint(j, i);
            const double f = s.rbemfac(j, i);
            // Linear between control points m - 1 and m. At the root and tip sections the factor
            // lies outside 0 to 1 and the line is extended.
            auto lw = [&](int c) { return s.w(m - 1, i, c) + f * (s.w(m, i, c) - s.w(m - 1, i, c)); };
            auto lb = [&](int c) {
                return s.w_bound_rp_save(c, m - 1, i) + f * (s.w_bound_rp_save(c, m, i) - s.w_bound_rp_save(c, m - 1, i));
            };
            vec3 v;
            if (aeinp.only_axial_nw == 0) {
                const double wt = lw(2);
                // The axial component gets a minus because w counts opposite to axis 2. The third
                // component comes from the bound vortex alone.
                v = vec3{rotor.no_sec_rotation == 0 ? wt : -wt, -lw(1), lb(3)};
            } else {
                // With axial induction alone, the first component still takes the bound-vortex
                // part. Its signs match those of the other branch, where the update has already
                // subtracted this part from w.
                const double b1 = lb(1);
                v = vec3{rotor.no_sec_rotation == 0 ? -b1 : b1, -lw(1), lb(3)};
            }
            aero_section_type& sec = rotor.blade(i).sec(j);
            sec.induc_nw_g = utils::matmul(sec.trpg_sec, v);
        }
}


// Iterates because circulation and induced velocity depend on each other through the section
// inflow. Calls with newstep false repeat the current step from the same starting states.
void get_induction_nearwake_sweep_update(rotor_type& rotor, aeinp_type& aeinp, bool newstep) {
    induction_state_type& st = *rotor.dyn_induc;
    nearwake_sweep_state_type& s = *st.nearwake_sweep;
    bem_state_type& bem = *st.bem;
    const int n = bem.nrad;
    const int nb = rotor.nblades;
    // The maps between the sections and the control points need two control
    // points on at least one blade.
    if (nb < 1 || n < 4)
        logging::log_error_c("Swept-blade near-wake induction: rotor " + rotor_name(rotor) +
                             " needs at least one blade and four aerodynamic sections per blade");

    // Accepts the last iterates as the start of the new step. Skipping this on a repeated call
    // keeps the wake from being advanced twice, and w_lasttime is the fallback if the iteration
    // reaches its limit.
    if (newstep) {
        s.w_lasttime = s.w;
        s.xw = s.xw_iter;
        s.yw = s.yw_iter;
        s.xc = s.xc_iter;
        s.yc = s.yc_iter;
        s.zc = s.zc_iter;
        s.gammaelsteady = s.gammaelsteady_iter;
    }

    // Relative velocity of every section in its rotor polar frame.
    for (int i = 1; i <= nb; ++i)
        for (int j = 1; j <= n; ++j) {
            aero_section_type& sec = rotor.blade(i).sec(j);
            vec3 v;
            for (int c = 1; c <= 3; ++c) v(c) = sec.wsp_g(c) + sec.induc_g(c) + sec.induc_nw_g(c) - sec.vel_g(c);
            sec.vrel_rp = utils::matmul(sec.tgrp_sec, v);
        }

    // Tip points and the test for a new geometry; the first update always
    // sets the geometry up.
    for (int i = 1; i <= nb; ++i) {
        // Same quarter-chord construction as in set_blade_geometry, without the mirroring. That
        // does not matter here, since just changes of the value are compared.
        const aero_section_type& sec = rotor.blade(i).sec(n);
        vec3 p;
        for (int c = 1; c <= 3; ++c) p(c) = sec.pos_g(c) + 0.5 * sec.profdata->chord * sec.tsg(c, 1) - rotor.center_g(c);
        const vec3 rp = utils::matmul(sec.tgrp_sec, p);
        s.r_tip(i) = std::sqrt(rp(1) * rp(1) + rp(3) * rp(3));
        s.x_rp_tip(i) = rp(1);
    }
    double dr = 0.0, dx = 0.0;
    for (int i = 1; i <= nb; ++i) {
        // The old tip values are those of the last refresh, not of the last step. A slow drift
        // therefore adds up until it passes the limit.
        dr = std::max(dr, std::abs(s.r_tip(i) - s.r_tip_old(i)));
        dx = std::max(dx, std::abs(s.x_rp_tip(i) - s.x_rp_tip_old(i)));
    }
    // Half a percent of the tip radius of blade 1, which is 0.25 m for 50 m.
    const double limit = 0.005 * s.r_tip(1);
    if (dr > limit || dx > limit || !s.geometry_set) {
        s.tip_changed = true;
        s.r_tip_old = s.r_tip;
        s.x_rp_tip_old = s.x_rp_tip;
    }

    if (s.tip_changed) {
        // The order is fixed: the vortex geometry reads the radii and maps, and the relaxation
        // factor reads the decay angles and amplitudes.
        set_blade_geometry(rotor, s);
        set_vortex_geometry(rotor, aeinp, s, n);
        // Safe to apply in place because set_vortex_geometry has just written new amplitudes. Run
        // on its own, this line would shrink them again each time.
        if (aeinp.only_one_nw_function == 1)
            for (double& v : s.d_x) v = 0.8869223835829444 * v;
        cal_relax_factor(rotor);
        s.tip_changed = false;
        s.geometry_set = true;
    }

    const double u = bem.vinduc_ax;
    const double u_ref = bem.vind_mean_relax;
    // The factor is renewed after a change of 10 percent in the axial induction. With u_ref zero,
    // a nonzero u gives infinity and triggers the renewal, while zero over zero compares false and
    // does not.
    if (std::abs((u - u_ref) / u_ref) >= 0.1 || s.relax_recalc) {
        // Without this reset the old factor would act as a lower bound in cal_relax_factor and
        // could not come down.
        s.relax_factor = 0.0;
        cal_relax_factor(rotor);
        bem.vind_mean_relax = u;
        s.relax_recalc = false;
    }

    const int ncp = s.n_cp, ntp = s.n_tp;
    // Zero circulation beyond the first and last control points lets the whole end circulation be
    // trailed there. set_circulation writes entries 1 to n_cp, so the zeros last through all
    // passes.
    for (int i = 1; i <= nb; ++i) {
        s.gammael(0, i) = 0.0;
        s.gammael(ntp, i) = 0.0;
    }
    const bool two = aeinp.only_one_nw_function == 0;
    const bool axial = aeinp.only_axial_nw != 0;
    int counter = 1;
    bool converged = false;
    while (!converged) {
        set_circulation(rotor, aeinp, s);
        // With fast_nwm set, wake angles and decay factors stay as found in the first pass, and
        // later passes renew the circulation and the induced velocity.
        const bool decay = counter == 1 || aeinp.fast_nwm == 0;
        if (decay) set_decay_parameters(rotor, aeinp, s);
        if (two) {
            if (decay)
                cal_xw_yw_dec_facxy(nb, ntp, ncp, s.beta.data(), s.phii_convcorr.data(), s.d_x.data(), s.d_y.data(),
                                    s.xw.data(), s.yw.data(), s.xw_dec.data(), s.yw_dec.data(), s.fac_x.data(),
                                    s.fac_y.data());
            if (!axial)
                cal_w_iter_2exp_ax_tan(nb, ntp, ncp, s.gammael.data(), s.cos_tilt_local.data(), s.sin_tilt_local.data(),
                                       s.xw_dec.data(), s.fac_x.data(), s.yw_dec.data(), s.fac_y.data(),
                                       s.xw_iter.data(), s.yw_iter.data(), s.w_iter.data(),
                                       s.phiii_phii_ratio_convcorr.data());
            else
                cal_w_iter_2exp_ax(nb, ntp, ncp, s.gammael.data(), s.cos_tilt_local.data(), s.xw_dec.data(),
                                   s.fac_x.data(), s.yw_dec.data(), s.fac_y.data(), s.xw_iter.data(), s.yw_iter.data(),
                                   s.w_iter.data());
        } else {
            if (decay)
                cal_xw_dec_facx(nb, ntp, ncp, s.beta.data(), s.phii_convcorr.data(), s.d_x.data(), s.xw.data(),
                                s.xw_dec.data(), s.fac_x.data());
            if (!axial)
                cal_w_iter_1exp_ax_tan(nb, ntp, ncp, s.gammael.data(), s.cos_tilt_local.data(), s.sin_tilt_local.data(),
                                       s.xw_dec.data(), s.fac_x.data(), s.xw_iter.data(), s.w_iter.data(),
                                       s.phiii_phii_ratio_convcorr.data());
            else
                cal_w_iter_1exp_ax(nb, ntp, ncp, s.gammael.data(), s.cos_tilt_local.data(), s.xw_dec.data(),
                                   s.fac_x.data(), s.xw_iter.data(), s.w_iter.data());
        }
        // The array is read below and in write_section_induction in either case, so it is cleared
        // when the curved bound vortex is switched off.
        if (aeinp.nw_curved_bound)
            cal_w_bound_3d(nb, ntp, ncp, s.w_bound_fac_matrix_x.data(), s.w_bound_fac_matrix_y.data(),
                           s.w_bound_fac_matrix_z.data(), s.gammael.data(), s.w_bound_rp_save.data());
        else
            s.w_bound_rp_save.fill(0.0);
        // Done before cal_resmax, so the bound-vortex part of these two components is relaxed and
        // tested with the wake part.
        for (int i = 1; i <= nb; ++i)
            for (int k = 1; k <= ncp; ++k) {
                s.w_iter(k, i, 1) = s.w_iter(k, i, 1) - s.w_bound_rp_save(2, k, i);
                s.w_iter(k, i, 2) = s.w_iter(k, i, 2) - s.w_bound_rp_save(1, k, i);
            }
        double res = 0.0;
        cal_resmax(nb, ncp, s.relax_factor, s.w.data(), s.w_iter.data(), res);
        if (pass_converged(res, counter)) converged = true;
        // Copies the relaxed values, which the next pass takes as its old ones.
        s.w = s.w_iter;
        // A slow iteration carries on with its factor; the flag has it recomputed at the next
        // update.
        if (counter == 100) s.relax_recalc = true;
        // At the limit the step's near wake is given up and the step-start values are put back.
        // This also applies if pass 500 itself meets the tolerance.
        if (counter == 500) {
            if (s.relax_safety < 0.8) {
                const double r = s.relax_factor;
                s.relax_safety = s.relax_safety + 0.1;
                // Moves the factor a tenth of the way to 1, for example from 0.6 to 0.64. The
                // recalculation requested in the next line then works with the larger safety
                // share.
                s.relax_factor = std::min(r + 0.1 * (1.0 - r), 0.99);
                s.relax_recalc = true;
            }
            s.w = s.w_lasttime;
            // Restoring the iterates as well is essential, because the next new step copies them
            // into the starting states.
            s.xw_iter = s.xw;
            s.yw_iter = s.yw;
            s.xc_iter = s.xc;
            s.yc_iter = s.yc;
            s.zc_iter = s.zc;
            s.gammaelsteady_iter = s.gammaelsteady;
        }
        // The axial solvers leave the tangential plane untouched, and the bound-vortex part is
        // subtracted from it in each pass. Without clearing, that part would add up.
        s.w_iter.fill(0.0);
        // The sections must receive the new velocity before calc_alfavrel runs, since the next
        // pass takes speed and angle of attack from them. It also runs after the last pass, so the
        // sections match the final or restored w.
        write_section_induction(rotor, aeinp, s);
        aeroload_calcforces::calc_alfavrel(rotor);
        ++counter;
    }

    // The counter has already moved past the last pass, hence the minus one.
    aeroload_induction_nearwake::log_iteration_report(aeinp.nw_log_output, bem.kfw(1), counter - 1, s.nw_iter_min,
                                                      s.nw_iter_max, s.nw_iter_mean);
    // 501 here means that pass 500 was made.
    if (counter == 501) aeroload_induction_nearwake::log_iteration_limit(s.relax_safety, s.relax_factor);
}

// The four solvers from here on are thin entries to the shared pass, which selects its work by
// null pointers. Here the null sine drops the tangential component, the three null y arguments
// drop the second decay function, and the null ratio drops the weighting.
void cal_w_iter_1exp_ax(int nblades, int ntrailed, int nsections, const double* gammael,
                        const double* cos_tilt_local, const double* xw_dec, const double* fac_x,
                        double* xw_iter, double* w_iter) {
    aeroload_induction_nearwake::detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael,
                                                         cos_tilt_local, nullptr, xw_dec, fac_x, nullptr,
                                                         nullptr, nullptr, xw_iter, nullptr, w_iter);
}

// Passing yw_dec, fac_y and yw_iter together switches on the second decay function, so the three
// must be given or left out as a group.
void cal_w_iter_2exp_ax(int nblades, int ntrailed, int nsections, const double* gammael,
                        const double* cos_tilt_local, const double* xw_dec, const double* fac_x,
                        const double* yw_dec, const double* fac_y, double* xw_iter, double* yw_iter,
                        double* w_iter) {
    aeroload_induction_nearwake::detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael,
                                                         cos_tilt_local, nullptr, xw_dec, fac_x, yw_dec,
                                                         fac_y, nullptr, xw_iter, yw_iter, w_iter);
}

// The ratio is the last parameter here but stands before the output arrays in the shared pass. All
// are pointers to double, so the compiler would not notice a mix-up.
void cal_w_iter_2exp_ax_tan(int nblades, int ntrailed, int nsections, const double* gammael,
                            const double* cos_tilt_local, const double* sin_tilt_local,
                            const double* xw_dec, const double* fac_x, const double* yw_dec,
                            const double* fac_y, double* xw_iter, double* yw_iter, double* w_iter,
                            const double* phiii_phii_ratio_convcorr) {
    aeroload_induction_nearwake::detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael,
                                                         cos_tilt_local, sin_tilt_local, xw_dec, fac_x,
                                                         yw_dec, fac_y, phiii_phii_ratio_convcorr,
                                                         xw_iter, yw_iter, w_iter);
}

// Tangential component with a single decay function: the sine and the ratio are given, and the
// three y arguments stay null.
void cal_w_iter_1exp_ax_tan(int nblades, int ntrailed, int nsections, const double* gammael,
                            const double* cos_tilt_local, const double* sin_tilt_local,
                            const double* xw_dec, const double* fac_x, double* xw_iter,
                            double* w_iter, const double* phiii_phii_ratio_convcorr) {
    aeroload_induction_nearwake::detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael,
                                                         cos_tilt_local, sin_tilt_local, xw_dec, fac_x,
                                                         nullptr, nullptr, phiii_phii_ratio_convcorr,
                                                         xw_iter, nullptr, w_iter);
}

}  // namespace aeroload_induction_nearwake_sweep
