#include "compute_transfer_fcn_mod.h"

#include <algorithm>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_total_system_mod.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace compute_transfer_fcn_mod {

std::string frf_file_name;
bool compute_for_local_flow = false;

void start_compute_transfer_fcn() {
    quenmarglobals::runcomputation = true;
    if (system_data::include_controller)
        logging::log_info_c("******************* Computing closed loop transfer function *******************");
    else
        logging::log_info_c("******************* Computing open loop transfer function *******************");
}

void done_compute_transfer_fcn() {
    quenmarglobals::can_draw = true;
    quenmarglobals::runcomputation = false;
}

namespace {

void solver_failure(const char* routine) {
    quenmarglobals::error_flag = true;
    logging::log_info_c(std::string(" error with routine ") + routine + ", ier = " + ffmt::i(imsl::iercd(), 3));
}

}  // namespace

bool frequency_sweep(int nfreqs, double maxfreq, const farray<double, 2>& amat, const farray<double, 2>& bmat,
                     const farray<double, 2>& bvmat, const farray<double, 2>& cmat, const farray<double, 2>& dmat,
                     const farray<double, 2>& dvmat, farray<std::complex<double>, 3>& yvec) {
    using zc = std::complex<double>;
    const int n = amat.size(1);
    const int nu = bmat.size(2);
    const int nv = bvmat.size(2);
    const int ny = cmat.size(1);
    farray<zc, 2> hmat, fac_hmat, qmat;
    farray<zc, 1> rhs, res;
    farray<int, 1> ipvt;
    hmat.allocate(n, n);
    fac_hmat.allocate(n, n);
    qmat.allocate(n, nu + nv);
    rhs.allocate(n);
    res.allocate(n);
    ipvt.allocate(n);
    if (yvec.allocated()) yvec.deallocate();
    yvec.allocate(std::max(nfreqs, 0), ny, nu + nv);
    for (int k = 1; k <= nfreqs; ++k) {
        const double omega = k * maxfreq / nfreqs;
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) hmat(i, j) = zc(-amat(i, j), 0.0);
        for (int i = 1; i <= n; ++i) hmat(i, i) += zc(0.0, omega);
        imsl_ls::dlftcg(n, hmat.data(), n, fac_hmat.data(), n, ipvt.data());
        if (imsl::iercd() != 0) {
            solver_failure("dlftcg");
            return false;
        }
        // System inputs first, then the wind inputs; all solves before the outputs.
        for (int j = 1; j <= nu + nv; ++j) {
            for (int i = 1; i <= n; ++i) rhs(i) = zc(j <= nu ? bmat(i, j) : bvmat(i, j - nu), 0.0);
            imsl_ls::dlficg(n, hmat.data(), n, fac_hmat.data(), n, ipvt.data(), rhs.data(), 1, &qmat(1, j),
                            res.data());
            if (imsl::iercd() != 0) {
                solver_failure("dlficg");
                return false;
            }
        }
        for (int j = 1; j <= nu + nv; ++j)
            for (int i = 1; i <= ny; ++i) {
                zc y(0.0, 0.0);
                for (int c = 1; c <= n; ++c) y += cmat(i, c) * qmat(c, j);
                y += j <= nu ? dmat(i, j) : dvmat(i, j - nu);
                yvec(k, i, j) = y;
            }
        quenmarglobals::iprog = static_cast<std::int16_t>(k);
        quenmarglobals::can_draw = true;
    }
    return true;
}

void compute_openloop_transfer_fcn() {
    using namespace system_data;
    farray<std::complex<double>, 3> yvec;
    model_total_system_mod::setup_total_system_matrices_3b(inow, nphis, ndofs, naerostates_ds,
                                                           dyninflow != 0 ? naerostates_di : 0, false, false);
    ndim_y_ase = ndim_utcl + ndim_ztcl;
    if (model_reduction_mod::model_red_error) {
        quenmarglobals::error_flag = true;
    } else if (frequency_sweep(nfreqs, maxfreq, amat, bmat, bvmat, cmat, dmat, dvmat, yvec)) {
        // An empty grid leaves nothing to unwrap.
        farray<std::complex<double>, 1> seq;
        seq.allocate(std::max(nfreqs, 0));
        for (int j = 1; j <= yvec.size(3); ++j)
            for (int i = 1; i <= yvec.size(2) && nfreqs >= 1; ++i) {
                for (int k = 1; k <= nfreqs; ++k) seq(k) = yvec(k, i, j);
                misc_mat_fcn_mod::unwrap(nfreqs, seq, constants::pi);
                for (int k = 1; k <= nfreqs; ++k) yvec(k, i, j) = seq(k);
            }
        quenmarglobals::not_available("Frequency-response files");
    }
    model_reduction_mod::deallocate_openloop_matrices();
    if (quenmarglobals::runcomputation) done_compute_transfer_fcn();
}

}  // namespace compute_transfer_fcn_mod
