#include "model/aeroload/aeroload_induction_nearwake.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "logging.h"

#include <vector>

namespace aeroload_induction_nearwake {

namespace {

// New states and induced velocity of one component over all blades. dgamma_c
// is this component's part of the trailed vorticity (T, B); the state and
// velocity pointers already point at this component's plane. With a ratio
// the new vorticity is weighted by it before the decay-function weights.
template <bool two_exp, bool weighted>
void component_pass(std::size_t t, std::size_t p, std::size_t nb, const double* dgamma_c,
                    const double* ratio, const double* xw_dec, const double* fac_x,
                    const double* yw_dec, const double* fac_y, double* xw_iter, double* yw_iter,
                    double* w_iter) {
    for (std::size_t b = 0; b < nb; ++b)
        for (std::size_t k = 0; k < p; ++k) {
            const std::size_t base = t * (k + p * b);
            for (std::size_t i = 0; i < t; ++i) {
                const std::size_t g = base + i;
                double d = dgamma_c[i + t * b];
                if constexpr (weighted) d = d * ratio[g];
                xw_iter[g] = d * fac_x[g] + xw_dec[g];
                if constexpr (two_exp) yw_iter[g] = d * fac_y[g] + yw_dec[g];
            }
        }

    // Induced velocity: the plain sum of the states over the trailed vortices.
    for (std::size_t b = 0; b < nb; ++b)
        for (std::size_t k = 0; k < p; ++k) {
            const std::size_t base = t * (k + p * b);
            double w = 0.0;
            for (std::size_t i = 0; i < t; ++i) {
                if constexpr (two_exp)
                    w += xw_iter[base + i] + yw_iter[base + i];
                else
                    w += xw_iter[base + i];
            }
            w_iter[k + p * b] = w;
        }
}

template <bool two_exp>
void component_pass(std::size_t t, std::size_t p, std::size_t nb, const double* dgamma_c,
                    const double* ratio, const double* xw_dec, const double* fac_x,
                    const double* yw_dec, const double* fac_y, double* xw_iter, double* yw_iter,
                    double* w_iter) {
    if (ratio)
        component_pass<two_exp, true>(t, p, nb, dgamma_c, ratio, xw_dec, fac_x, yw_dec, fac_y, xw_iter,
                                      yw_iter, w_iter);
    else
        component_pass<two_exp, false>(t, p, nb, dgamma_c, ratio, xw_dec, fac_x, yw_dec, fac_y, xw_iter,
                                       yw_iter, w_iter);
}

}  // namespace

namespace detail {

void cal_w_iter_pass(int nblades, int ntrailed, int nsections, const double* gammael,
                     const double* cos_tilt_local, const double* sin_tilt_local,
                     const double* xw_dec, const double* fac_x, const double* yw_dec,
                     const double* fac_y, const double* ratio, double* xw_iter, double* yw_iter,
                     double* w_iter) {
    if (nblades < 1) return;
    const std::size_t t = ntrailed > 0 ? static_cast<std::size_t>(ntrailed) : 0;
    const std::size_t p = nsections > 0 ? static_cast<std::size_t>(nsections) : 0;
    const std::size_t nb = static_cast<std::size_t>(nblades);
    const std::size_t state_plane = t * p * nb;
    const std::size_t w_plane = p * nb;
    const bool two_exp = yw_iter != nullptr;
    const int ncomp = sin_tilt_local ? 2 : 1;
    const double* tilt[2] = {cos_tilt_local, sin_tilt_local};

    // Trailed vorticity: inboard minus outboard bound circulation.
    std::vector<double> dgamma(t * nb);
    for (std::size_t b = 0; b < nb; ++b)
        for (std::size_t i = 0; i < t; ++i)
            dgamma[i + t * b] = gammael[i + (t + 1) * b] - gammael[i + 1 + (t + 1) * b];

    std::vector<double> dgamma_c(t * nb);
    for (int c = 0; c < ncomp; ++c) {
        // Part of the trailed vorticity along this component.
        for (std::size_t b = 0; b < nb; ++b)
            for (std::size_t i = 0; i < t; ++i)
                dgamma_c[i + t * b] = dgamma[i + t * b] * tilt[c][i + t * b];

        // The convection correction weights the tangential component only.
        const double* r = c == 1 ? ratio : nullptr;
        const std::size_t s0 = state_plane * static_cast<std::size_t>(c);
        double* w = w_iter + w_plane * static_cast<std::size_t>(c);
        if (two_exp)
            component_pass<true>(t, p, nb, dgamma_c.data(), r, xw_dec + s0, fac_x, yw_dec + s0, fac_y,
                                 xw_iter + s0, yw_iter + s0, w);
        else
            component_pass<false>(t, p, nb, dgamma_c.data(), r, xw_dec + s0, fac_x, nullptr, nullptr,
                                  xw_iter + s0, nullptr, w);
    }
}

}  // namespace detail

void cal_w_iter_1exp_ax(int nblades, int ntrailed, int nsections, const double* gammael,
                        const double* cos_tilt_local, const double* xw_dec, const double* fac_x,
                        double* xw_iter, double* w_iter) {
    detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael, cos_tilt_local, nullptr, xw_dec, fac_x,
                            nullptr, nullptr, nullptr, xw_iter, nullptr, w_iter);
}

void cal_w_iter_1exp_ax_tan(int nblades, int ntrailed, int nsections, const double* gammael,
                            const double* cos_tilt_local, const double* sin_tilt_local,
                            const double* xw_dec, const double* fac_x, double* xw_iter,
                            double* w_iter) {
    detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael, cos_tilt_local, sin_tilt_local, xw_dec,
                            fac_x, nullptr, nullptr, nullptr, xw_iter, nullptr, w_iter);
}

void cal_w_iter_2exp_ax(int nblades, int ntrailed, int nsections, const double* gammael,
                        const double* cos_tilt_local, const double* xw_dec, const double* fac_x,
                        const double* yw_dec, const double* fac_y, double* xw_iter, double* yw_iter,
                        double* w_iter) {
    detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael, cos_tilt_local, nullptr, xw_dec, fac_x,
                            yw_dec, fac_y, nullptr, xw_iter, yw_iter, w_iter);
}

void cal_w_iter_2exp_ax_tan(int nblades, int ntrailed, int nsections, const double* gammael,
                            const double* cos_tilt_local, const double* sin_tilt_local,
                            const double* xw_dec, const double* fac_x, const double* yw_dec,
                            const double* fac_y, double* xw_iter, double* yw_iter, double* w_iter) {
    detail::cal_w_iter_pass(nblades, ntrailed, nsections, gammael, cos_tilt_local, sin_tilt_local, xw_dec,
                            fac_x, yw_dec, fac_y, nullptr, xw_iter, yw_iter, w_iter);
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
