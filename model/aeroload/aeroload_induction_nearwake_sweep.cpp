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
#include "model/general/input_tools.h"
#include "model/modules/utils.h"
#include "NUM_LIB/source/imsl_cs.h"
#include "string_utils.h"

// ---- Fit tables ------------------------------------------------------------------------

bool inf_coeff_data_type::complete() const { return missing() == 0; }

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
    d.table(t)(k, j, i) = v;
    d.given(t)(k, j, i) = true;
}

// The fit values known to this build: the rows (k = 1..5) of a few
// coefficients and the last entry of every table. The rest are missing.
inf_coeff_data_type known_inf_coeff_data() {
    inf_coeff_data_type d;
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

const inf_coeff_data_type& inf_coeff_data() {
    static const inf_coeff_data_type data = known_inf_coeff_data();
    return data;
}

// ---- State ------------------------------------------------------------------------------

void get_induction_nearwake_sweep_init(rotor_type& rotor) { get_induction_nearwake_sweep_init(rotor, inf_coeff_data()); }

void get_induction_nearwake_sweep_init(rotor_type& rotor, const inf_coeff_data_type& data) {
    if (!data.complete())
        logging::log_error_c("The swept-blade near-wake model (nw_sweep 1) of rotor " +
                             std::string(stringutils::trim_trailing_blanks(rotor.name)) +
                             " is not available in this build: the fit coefficients of the first two trailed-vortex "
                             "layers are missing");
    auto state = std::make_shared<nearwake_sweep_state_type>();
    rotor.dyn_induc->nearwake_sweep = state;
    nearwake_sweep_state_type& s = *state;
    bem_state_type& bem = *rotor.dyn_induc->bem;
    const int n = bem.nrad;
    const int nb = rotor.nblades;
    s.n_cp = n - 2;
    s.n_tp = n - 1;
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
    s.w_bound_fac_matrix_x.allocate(cp, cp, B);
    s.w_bound_fac_matrix_y.allocate(cp, cp, B);
    s.w_bound_fac_matrix_z.allocate(cp, cp, B);
    s.w_bound_rp_save.allocate(three, cp, B);
    s.a_ary_7_matrix_ax.allocate(bnd{1, 7}, tp, cp, B);
    s.a_ary_7_matrix_tan.allocate(bnd{1, 7}, tp, cp, B);
    s.hr_region.allocate(tp, cp, B);

    s.relax_safety = 0.2;
    s.relax_recalc = false;
    bem.kfw.fill(0.8);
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
    const std::size_t plane = static_cast<std::size_t>(ntrailed) * static_cast<std::size_t>(ncontrol) *
                              static_cast<std::size_t>(nblades);
    for (int b = 1; b <= nblades; ++b)
        for (int i = 1; i <= ncontrol; ++i)
            for (int k = 1; k <= ntrailed; ++k) {
                const std::size_t e = at_tpb(k, i, b, ntrailed, ncontrol);
                const double ph = phii_convcorr[e];
                const double q = decay_ratio(beta[at_tb(k, b, ntrailed)], ph);
                const double ex = std::exp(-q);
                fac_x[e] = ((1.0 - ex) * d_x[e]) * ph;
                xw_dec[e] = xw[e] * ex;
                xw_dec[e + plane] = xw[e + plane] * ex;
            }
}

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
                const double e2 = std::exp(-(4.0 * q));
                fac_x[e] = ((1.0 - e1) * d_x[e]) * ph;
                fac_y[e] = ((e2 - 1.0) * d_y[e]) * ph;
                xw_dec[e] = xw[e] * e1;
                xw_dec[e + plane] = xw[e + plane] * e1;
                yw_dec[e] = yw[e] * e2;
                yw_dec[e + plane] = yw[e + plane] * e2;
            }
}

// ---- Relaxation and residual --------------------------------------------------------------

void cal_resmax(int nblades, int ncontrol, double relax_factor, const double* w, double* w_iter, double& resmax) {
    resmax = 0.0;
    if (nblades < 1 || ncontrol < 1) return;
    const double r = relax_factor;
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
            const std::size_t e = at_pbc(i, b, 1, ncontrol, nblades);
            const double d = w_iter[e] - w[e];
            sectionres[e] = d * d;
        }
    for (double x : sectionres) {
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
    if (nblades < 1 || ncontrol < 1) return;
    const std::size_t n = static_cast<std::size_t>(ncontrol);
    for (int k = 1; k <= nblades; ++k)
        for (int i = 1; i <= ncontrol; ++i) {
            double sx = 0.0, sy = 0.0, sz = 0.0;
            for (int j = 1; j <= ncontrol; ++j) {
                const double g = gammael[at_gamma(j, k, ntrailed)];
                const std::size_t f = static_cast<std::size_t>(j - 1) + n * (static_cast<std::size_t>(i - 1) +
                                                                             n * static_cast<std::size_t>(k - 1));
                sx += w_bound_fac_matrix_x[f] * g;
                sy += w_bound_fac_matrix_y[f] * g;
                sz += w_bound_fac_matrix_z[f] * g;
            }
            const std::size_t o = 3 * (static_cast<std::size_t>(i - 1) + n * static_cast<std::size_t>(k - 1));
            w_bound_rp_save[o] = sx;
            w_bound_rp_save[o + 1] = sy;
            w_bound_rp_save[o + 2] = sz;
        }
}

// ---- Influence coefficients of the first two layers ----------------------------------------

void cal_first_two_layers_inf_coeff_trans(const double* inf_coeff_mat_tras, double r_dist, double psi_norm,
                                          double* a_ary) {
    double p_ary[6];
    for (int i = 1; i <= 7; ++i) {
        for (int j = 1; j <= 6; ++j)
            p_ary[j - 1] = aeroload_tools::polyval_5(
                std::span<const double>(inf_coeff_mat_tras + 5 * (j - 1) + 30 * (i - 1), 5), psi_norm);
        a_ary[i - 1] = aeroload_tools::polyval_6(std::span<const double>(p_ary, 6), r_dist);
    }
}

// ---- Relaxation factor ----------------------------------------------------------------------

void cal_relax_factor(rotor_type& rotor) {
    nearwake_sweep_state_type& s = *rotor.dyn_induc->nearwake_sweep;
    const double dt = global_vars::global.deltat;
    const double pi = global_vars::global.pi;
    const rotor_blade_type& bl1 = rotor.blade(1);
    const int ntp = s.n_tp, ncp = s.n_cp;

    double v_ip = 0.0;
    for (int i = 1; i <= ntp; ++i) {
        const int j = s.bemvint(i, 1);
        const double f = s.bemvfac(i, 1);
        const vec3& vi = bl1.sec(j).vrel_rp;
        const vec3& vo = bl1.sec(j + 1).vrel_rp;
        v_ip = vi(1) + (vo(1) - vi(1)) * f;
        const double z = vi(2) + (vo(2) - vi(2)) * f;
        s.beta(i, 1) = std::abs(std::sqrt(v_ip * v_ip + z * z) * dt / s.r_tp(i, 1));
    }
    const double v = std::abs(v_ip);

    double m = s.relax_factor;
    const double nb = static_cast<double>(rotor.nblades);
    for (int c = 1; c <= ncp; ++c) {
        double sv = 0.0, sa = 0.0, sc = 0.0, sw = 0.0;
        for (int b = 1; b <= rotor.nblades; ++b) {
            const aero_section_type& sec = rotor.blade(b).sec(c + 1);
            sv += sec.vrel;
            sa += sec.alfa;
            sc += sec.profdata->chord;
            sw += sec.wsp_g(2);
        }
        const double vm = sv / nb, am = sa / nb, cm = sc / nb, wm = std::abs(sw) / nb;
        auto decay = [&](int k) {
            const double beta = s.beta(k, 1), phi = s.phi_ip(k, c, 1), dx = s.d_x(k, c, 1), dy = s.d_y(k, c, 1);
            return (dx * phi) * (1.0 - std::exp(-beta / phi)) - (dy * phi) * (1.0 - std::exp(-4.0 * beta / phi));
        };
        const double t0 = decay(c), t1 = decay(c + 1);
        const double phi = aeroload_induction_nearwake::mean_lag_response(2.0 * vm / cm * dt);
        const double k = am * wm / vm + vm / (v * (1.0 + wm / (v * v)));
        const double g = phi * pi * cm * (t0 - t1) * k;
        const double q = -(1.0 + g) / (1.0 - g);
        if (!(m > q)) m = q;
    }
    const double r = m + (1.0 - m) * s.relax_safety;
    s.relax_factor = r < 0.99 ? r : 0.99;
}


void get_induction_nearwake_sweep_update(rotor_type&, aeinp_type&, bool) {
    logging::log_info_c(
        "aeroload_induction_nearwake_sweep::get_induction_nearwake_sweep_update is not available in this build.");
    quenmarglobals::error_flag = true;
}

void cal_w_iter_1exp_ax(int nblades, int ntrailed, int nsections, const double* gammael,
                        const double* cos_tilt_local, const double* xw_dec, const double* fac_x,
                        double* xw_iter, double* w_iter) {
    aeroload_induction_nearwake::detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael,
                                                         cos_tilt_local, nullptr, xw_dec, fac_x, nullptr,
                                                         nullptr, nullptr, xw_iter, nullptr, w_iter);
}

void cal_w_iter_2exp_ax(int nblades, int ntrailed, int nsections, const double* gammael,
                        const double* cos_tilt_local, const double* xw_dec, const double* fac_x,
                        const double* yw_dec, const double* fac_y, double* xw_iter, double* yw_iter,
                        double* w_iter) {
    aeroload_induction_nearwake::detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael,
                                                         cos_tilt_local, nullptr, xw_dec, fac_x, yw_dec,
                                                         fac_y, nullptr, xw_iter, yw_iter, w_iter);
}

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
