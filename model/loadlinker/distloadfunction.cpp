#include "model/loadlinker/distloadfunction.h"

#include "imsl.h"
#include "imsl_ls.h"
#include "logging.h"
#include "small_blas.h"

namespace distloadfunction {

void distloadfunction_create(distloadfunction_type& f) {
    f.fz.allocate(f.npts);
    f.fz.fill(1.0);
    f.c.allocate(f.ncomp, f.npts);
    f.za.allocate(f.npts);
    f.fcm.allocate(f.npts, f.npts);
}

void distloadfunction_calcfz(distloadfunction_type& f, double z) {
    if (f.ftype != 1) return;
    f.fz(1) = 1.0;
    for (int j = 2; j <= f.npts; ++j) f.fz(j) = f.fz(j - 1) * z;
}

void distloadfunction_update(distloadfunction_type& f, const double* pcm, long ldp) {
    const int n = f.npts;
    if (!f.fcm_valid) {
        // Transposed Vandermonde matrix of the fit positions, then its inverse
        // column by column from the LU factors.
        farray<double, 2> a;
        a.allocate(n, n);
        for (int i = 1; i <= n; ++i) {
            distloadfunction_calcfz(f, f.za(i));
            for (int j = 1; j <= n; ++j) a(j, i) = f.fz(j);
        }
        farray<int, 1> ipvt;
        ipvt.allocate(n);
        imsl_ls::dlftrg(n, a.data(), n, a.data(), n, ipvt.data());
        // Coincident fit positions: the link creation refuses them, so a
        // singular basis here is a broken record.
        if (imsl::iercd() != 0) logging::log_error_c("Distributed load function with coincident fit positions");
        farray<double, 1> rhs, x;
        rhs.allocate(n);
        x.allocate(n);
        for (int k = 1; k <= n; ++k) {
            rhs.fill(0.0);
            rhs(k) = 1.0;
            imsl_ls::dlfsrg(n, a.data(), n, ipvt.data(), rhs.data(), 1, x.data());
            for (int j = 1; j <= n; ++j) f.fcm(j, k) = x(j);
        }
        f.fcm_valid = true;
    }
    // c = pcm fcm: a few components on a few fit points. Each coefficient is
    // summed from zero over the fit points in their order (the operations of
    // small_blas::gemm), in a register rather than in c, two components to a
    // register.
    // The usual two fit points of force and moment have their loops laid
    // out by the compiler.
    const int m = f.ncomp;
    const double* fcm = f.fcm.data();
    double* c = f.c.data();
    for (int j = 0; j < n; ++j) {
        const double* x = fcm + static_cast<long>(j) * n;
        double* y = c + static_cast<long>(j) * m;
        if (m == 6 && n == 2)
            detail::combine_basis<2, 6>(m, n, pcm, ldp, x, y);
        else
            detail::combine_basis<0>(m, n, pcm, ldp, x, y);
    }
}

void distloadfunction_update(distloadfunction_type& f, const farray<double, 2>& pcm) {
    distloadfunction_update(f, pcm.data(), pcm.size(1));
}

}  // namespace distloadfunction
