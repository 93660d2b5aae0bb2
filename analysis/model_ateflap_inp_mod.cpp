/*
 * Reduces the polars of the trailing-edge flaps to slopes of cl, cd and cm over the flap angle,
 * tabulated against the angle of attack. init_atef_inp sizes the section list and sets the fit
 * ranges, then has init_atef_lin_coeff sample the polar on a grid of both angles and fit a
 * straight line over the flap angle at each angle of attack. The range must therefore be in place
 * before the fit starts. The finished tables are read back through intpol_aoa2y, which wraps the
 * angle and interpolates between neighbouring points. Indices start at 1 throughout.
 */
#include "model_ateflap_inp_mod.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace model_ateflap_inp_mod {

std::shared_ptr<flapinp_all_type> aero_flapinp_all;

void init_atef_inp(const dsateflap_input_type* flap_input, flapinp_all_type& flaps) {
    const auto& settings = quenmar2_calls::read_ateflap_qm2wmxinp;
    // A null input gives no sections. The cap of 99 keeps the section number within the two digits
    // of the log lines and file names.
    const int n = flap_input != nullptr ? std::min(flap_input->nflapsec, 99) : 0;
    flaps.nflapsec = n;
    // Sections of an earlier call are dropped first, so new ones start from their default point
    // count. A negative count gives an empty list and skips the loop below.
    flaps.flapinp_sec.deallocate();
    flaps.flapinp_sec.allocate(std::max(0, n));
    logging::log_info_c("ATEFlap model is active. Number of flap sections: " + ffmt::i(n, 2));
    for (int k = 1; k <= n; ++k) {
        auto& sec = flaps.flapinp_sec(k);
        sec.beta_range(1) = settings.beta_lin_range(1);
        sec.beta_range(2) = settings.beta_lin_range(2);
        logging::log_info_c("     . flap section " + ffmt::i(k, 2) + " computing gradients in beta range " +
                            ffmt::f(sec.beta_range(1), 6, 2) + " to " + ffmt::f(sec.beta_range(2), 6, 2));
        // Equal ends do not stop the set-up: the tables are still allocated, with zero slopes, and
        // the error flag tells the caller.
        if (sec.beta_range(1) == sec.beta_range(2)) {
            logging::log_info_c("Error: the flap-angle range of flap section" + ffmt::i(k, 3) +
                                " has equal ends; its flap gradients are set to 0.");
            quenmarglobals::error_flag = true;
        }
        init_atef_lin_coeff(sec, flap_input->flapsecinp(k));
        if (settings.save_gradflaps >= 1) {
            const std::string name = "ateflap_grad_flap" + ffmt::i(k, 2, 2) + ".log";
            int unit = 0;
            genout_tools2::getfreeunit(unit);
            if (units::open(unit, name, units::action::write) != 0) {
                logging::log_info_c("Error: the flap gradient file " + name + " cannot be created.");
                quenmarglobals::error_flag = true;
                // The fitted gradients stay in memory when the file fails; the next section is
                // still processed.
                continue;
            }
            writeout_flap_prof_grad(sec, unit);
            units::close(unit);
        }
    }
}

void init_atef_lin_coeff(flapinp_sec_type& flap_sec, const flapsecinp_type& flap_table) {
    const double pi = global_vars::global.pi;
    const int naoa = flap_sec.naoa;
    flap_sec.vect_aoa.allocate(naoa);
    flap_sec.vect_dcldb.allocate(naoa);
    flap_sec.vect_dcddb.allocate(naoa);
    flap_sec.vect_dcmdb.allocate(naoa);
    const double delta = static_cast<double>(1e-4f);
    // With 400 points the spacing is 2 pi / 399, about 0.0157 rad.
    for (int i = 1; i <= naoa; ++i) flap_sec.vect_aoa(i) = -pi + (i - 1) * 2.0 * pi / (naoa - 1);
    if (naoa >= 1) {
        // The two end points are pulled in by 1e-4 rad, so that the polar is not looked up at
        // exactly -pi or pi.
        flap_sec.vect_aoa(1) = -(pi - delta);
        flap_sec.vect_aoa(naoa) = pi - delta;
    }

    const double lo = flap_sec.beta_range(1);
    const double hi = flap_sec.beta_range(2);
    // A range without width gives the fit nothing to work with: the slopes
    // stay 0 (the caller reports it).
    if (lo == hi) return;
    const int nbeta = flap_angle_count(lo, hi);
    farray<double, 1> vect_beta;
    farray<double, 1> vect_cl;
    farray<double, 1> vect_cd;
    farray<double, 1> vect_cm;
    vect_beta.allocate(nbeta);
    vect_cl.allocate(nbeta);
    vect_cd.allocate(nbeta);
    vect_cm.allocate(nbeta);
    for (int j = 1; j <= nbeta; ++j) vect_beta(j) = lo + (j - 1) * (hi - lo) / (nbeta - 1);
    // Both ends are set directly, so rounding in the formula cannot push a sample outside the
    // range.
    vect_beta(1) = lo;
    vect_beta(nbeta) = hi;
    fixed_array<double, 2> theta_hat;
    for (int i = 1; i <= naoa; ++i) {
        for (int j = 1; j <= nbeta; ++j) {
            double cl_at = 0.0;
            double cl_fs = 0.0;
            double f = 0.0;
            aeroload_dynstall_ateflap::intpoltable_flap(flap_table, flap_sec.vect_aoa(i), vect_beta(j), vect_cl(j),
                                                        cl_at, cl_fs, vect_cd(j), vect_cm(j), f);
        }
        // The slope theta_hat(2) is kept and the intercept dropped. cl_at, cl_fs and f just
        // receive outputs of the lookup that the fit does not need.
        linear_lsq_fit(nbeta, vect_beta, vect_cl, theta_hat);
        flap_sec.vect_dcldb(i) = theta_hat(2);
        linear_lsq_fit(nbeta, vect_beta, vect_cd, theta_hat);
        flap_sec.vect_dcddb(i) = theta_hat(2);
        linear_lsq_fit(nbeta, vect_beta, vect_cm, theta_hat);
        flap_sec.vect_dcmdb(i) = theta_hat(2);
    }
}

int flap_angle_count(double lo, double hi) {
    // A range of 20 deg gives 24 angles; one of 1 deg gives trunc(1.2) = 1 and is raised to 2, the
    // fewest that define a line. Reversed ends or a NaN also fail the comparison and give 2.
    const double t = std::trunc(static_cast<double>(1.2f) * (hi - lo));
    return t > 2.0 ? static_cast<int>(t) : 2;
}

void linear_lsq_fit(int n, const farray<double, 1>& x_vect, const farray<double, 1>& y_vect,
                    fixed_array<double, 2>& theta_hat) {
    fixed_array<double, 2, 2> normal;
    fixed_array<double, 2> b_mtx;
    double sx = 0.0;
    double sxx = 0.0;
    double sy = 0.0;
    double sxy = 0.0;
    for (int i = 1; i <= n; ++i) {
        sx += x_vect(i);
        sxx += x_vect(i) * x_vect(i);
        sy += y_vect(i);
        sxy += x_vect(i) * y_vect(i);
    }
    // Normal equations of the fit; they need two different abscissae, else the determinant n sxx -
    // sx^2 is 0. For (0,1), (1,3), (2,5) the sums are sx = 3, sxx = 5, sy = 9 and sxy = 13, giving
    // intercept 1 and slope 2.
    normal(1, 1) = static_cast<double>(n);
    normal(2, 1) = sx;
    normal(1, 2) = sx;
    normal(2, 2) = sxx;
    b_mtx(1) = sy;
    b_mtx(2) = sxy;
    imsl_ls::dlslrg(2, normal.data(), 2, b_mtx.data(), 1, theta_hat.data());
}

void writeout_flap_prof_grad(const flapinp_sec_type& flap_sec, int unit) {
    units::write_line(unit, ffmt::a("#", 1) + ffmt::a("Aoa", 12) + ffmt::a("dcl/dbeta", 14) +
                                ffmt::a("dcd/dbeta", 14) + ffmt::a("dcm/dbeta", 14));
    for (int i = 1; i <= flap_sec.naoa; ++i)
        units::write_line(unit, ffmt::e(flap_sec.vect_aoa(i), 14, 6) + ffmt::e(flap_sec.vect_dcldb(i), 14, 6) +
                                    ffmt::e(flap_sec.vect_dcddb(i), 14, 6) + ffmt::e(flap_sec.vect_dcmdb(i), 14, 6));
}

double intpol_aoa2y(int n, double aoa, const farray<double, 1>& x_vect, const farray<double, 1>& y_vect) {
    const double pi = global_vars::global.pi;
    // For example, 3.5 rad becomes 3.5 - 2 pi, about -2.78 rad.
    const double x = utils::modulus_r_rea(aoa, -pi, pi);
    return y_intpolvect(n, x, x_vect, y_vect);
}

double y_intpolvect(int n, double x, const farray<double, 1>& x_vect, const farray<double, 1>& y_vect) {
    const double step = std::abs(x_vect(n) - x_vect(1)) / (n - 1);
    // The interval is computed instead of searched: with points 0, 1, 2, 3, 4 and x = 2.5 it is
    // floor(2.5) + 1 = 3, between points 3 and 4. An x just below the first point, as wrapping can
    // give, still lands in interval 1.
    double t = std::floor(std::abs(x - x_vect(1)) / step) + 1.0;
    t = std::min(t, static_cast<double>(n));
    // Written as a negation so that a NaN, as from the zero step of a single point, becomes 1
    // before the integer conversion.
    if (!(t >= 1.0)) t = 1.0;
    const int i1 = static_cast<int>(t);
    const int i2 = std::min(i1 + 1, n);
    return aeroload_tools::intpol_r8(x, x_vect(i1), x_vect(i2), y_vect(i1), y_vect(i2));
}

}  // namespace model_ateflap_inp_mod
