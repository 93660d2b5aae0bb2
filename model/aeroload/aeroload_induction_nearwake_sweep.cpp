#include "model/aeroload/aeroload_induction_nearwake_sweep.h"

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_induction_nearwake.h"
#include "logging.h"

namespace aeroload_induction_nearwake_sweep {

void get_induction_nearwake_sweep_init(rotor_type&) {
    logging::log_info_c(
        "aeroload_induction_nearwake_sweep::get_induction_nearwake_sweep_init is not available in this build.");
    quenmarglobals::error_flag = true;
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
