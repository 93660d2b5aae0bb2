#include "model/aeroload/aeroload_induction_nearwake.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "logging.h"

#include <vector>

namespace aeroload_induction_nearwake {

namespace {

// One pass of the trailed-vorticity states with two exponential decay
// functions, for ncomp components (1 axial, 2 tangential). tilt[c] projects
// the trailed circulation on component c; the states of component c start
// c-1 planes of T*P*B values after the start of their arrays, w_iter's
// c-1 planes of P*B values.
void pass_2exp(int ncomp, int nb, int nt, int np, const double* gammael, const double* const* tilt,
               const double* xw_dec, const double* fac_x, const double* yw_dec, const double* fac_y,
               double* xw_iter, double* yw_iter, double* w_iter) {
    if (nb < 1) return;
    const std::size_t t = nt > 0 ? static_cast<std::size_t>(nt) : 0;
    const std::size_t p = np > 0 ? static_cast<std::size_t>(np) : 0;
    const std::size_t b_count = static_cast<std::size_t>(nb);
    const std::size_t state_plane = t * p * b_count;
    const std::size_t w_plane = p * b_count;

    // Trailed circulation: inboard minus outboard bound circulation.
    std::vector<double> dgamma(t * b_count);
    for (std::size_t b = 0; b < b_count; ++b)
        for (std::size_t i = 0; i < t; ++i)
            dgamma[i + t * b] = gammael[i + (t + 1) * b] - gammael[i + 1 + (t + 1) * b];

    std::vector<double> dgamma_c(t * b_count);
    for (int c = 0; c < ncomp; ++c) {
        // Part of the trailed circulation along this component.
        for (std::size_t b = 0; b < b_count; ++b)
            for (std::size_t i = 0; i < t; ++i)
                dgamma_c[i + t * b] = dgamma[i + t * b] * tilt[c][i + t * b];

        const std::size_t s0 = state_plane * static_cast<std::size_t>(c);
        for (std::size_t b = 0; b < b_count; ++b)
            for (std::size_t k = 0; k < p; ++k) {
                const std::size_t base = t * (k + p * b);
                for (std::size_t i = 0; i < t; ++i) {
                    const std::size_t g = base + i;
                    xw_iter[s0 + g] = fac_x[g] * dgamma_c[i + t * b] + xw_dec[s0 + g];
                    yw_iter[s0 + g] = fac_y[g] * dgamma_c[i + t * b] + yw_dec[s0 + g];
                }
            }

        const std::size_t w0 = w_plane * static_cast<std::size_t>(c);
        for (std::size_t b = 0; b < b_count; ++b)
            for (std::size_t k = 0; k < p; ++k) {
                const std::size_t base = t * (k + p * b);
                double w = 0.0;
                for (std::size_t i = 0; i < t; ++i) w += xw_iter[s0 + base + i] + yw_iter[s0 + base + i];
                w_iter[w0 + k + p * b] = w;
            }
    }
}

}  // namespace

void cal_w_iter_2exp_ax(int blade_count, int trailed_vortex_count, int point_count,
                        const double* gammael, const double* cos_tilt_local, const double* xw_dec,
                        const double* fac_x, const double* yw_dec, const double* fac_y,
                        double* xw_iter, double* yw_iter, double* w_iter) {
    const double* tilt[1] = {cos_tilt_local};
    pass_2exp(1, blade_count, trailed_vortex_count, point_count, gammael, tilt, xw_dec, fac_x,
              yw_dec, fac_y, xw_iter, yw_iter, w_iter);
}

void cal_w_iter_2exp_ax_tan(int blade_count, int trailed_vortex_count, int point_count,
                            const double* gammael, const double* cos_tilt_local,
                            const double* sin_tilt_local, const double* xw_dec, const double* fac_x,
                            const double* yw_dec, const double* fac_y, double* xw_iter,
                            double* yw_iter, double* w_iter) {
    const double* tilt[2] = {cos_tilt_local, sin_tilt_local};
    pass_2exp(2, blade_count, trailed_vortex_count, point_count, gammael, tilt, xw_dec, fac_x,
              yw_dec, fac_y, xw_iter, yw_iter, w_iter);
}

void get_induction_nearwake_init(rotor_type&) {
    logging::log_info_c("aeroload_induction_nearwake::get_induction_nearwake_init is not available in this build.");
    quenmarglobals::error_flag = true;
}

void get_induction_nearwake_update(rotor_type&, aeinp_type&, bool) {
    logging::log_info_c("aeroload_induction_nearwake::get_induction_nearwake_update is not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace aeroload_induction_nearwake
