#include "imsl_qd.h"

#include "farray.h"
#include "imsl.h"
#include "quadrule_subst.h"

namespace imsl_qd {

void dqdags(const quadpack_subst::integrand& f, double a, double b, double errabs, double errrel,
            double& result, double& errest) {
    farray<int, 1> iwork;
    farray<double, 1> work;
    iwork.allocate(limit);
    work.allocate(lenw);
    int neval = 0;
    int ier = 0;
    int last = 0;
    quadpack_subst::dqag(f, a, b, errabs, errrel, key, result, errest, neval, ier, limit, lenw, last, iwork.data(),
                         work.data());
    imsl_error_transfer_ = ier;
}

void dgqrul(int n, int iweigh, double alpha, double betaw, int /*nfix*/, const double* /*qxfix*/, double* qx,
            double* qw) {
    switch (iweigh) {
        case 1: quadrule_subst::legendre_set(n, qx, qw); break;
        case 2: quadrule_subst::cheb_tc_set(n, qx, qw); break;
        case 3: quadrule_subst::cheb_u_set(n, qx, qw); break;
        case 4: quadrule_subst::hermite_set(n, qx, qw); break;
        // betaw is the exponent of (1 - x), alpha that of (1 + x).
        case 5: quadrule_subst::jacobi_com(n, qx, qw, betaw, alpha); break;
        case 6: quadrule_subst::laguerre_com(n, qx, qw, alpha); break;
        default:
            // No rule for this code: report it rather than leave an earlier
            // success standing with the arrays unwritten.
            imsl_error_transfer_ = 1;
            return;
    }
    imsl_error_transfer_ = 0;
}

}  // namespace imsl_qd
