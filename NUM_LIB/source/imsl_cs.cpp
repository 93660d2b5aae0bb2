#include "imsl_cs.h"

#include "ffmt.h"
#include "imsl.h"
#include "imsl_fvn.h"
#include "units.h"

namespace imsl_cs {

void dcsakm(const int& n, const double* xdata, const double* fdata, double* br, double* co) {
    // A table without points, or with two abscissae not in strictly
    // increasing order, has no spline: the spacing of the two would divide.
    // The refusal is told by the error code alone; nothing is written.
    int bad = 0;
    if (n < 1) {
        bad = 1;
    } else {
        for (int i = 1; i < n; ++i) {
            if (!(xdata[i] > xdata[i - 1])) {
                bad = 2;
                break;
            }
        }
    }
    if (bad != 0) {
        imsl_error_transfer_ = -bad;
        return;
    }
    imsl_fvn::fvn_d_akima(n, xdata, fdata, br, co);
    imsl_error_transfer_ = 0;
}

double dcsval(const double& x, const int& nintv, const double* br, const double* co) {
    const double v = imsl_fvn::fvn_d_spline_eval(x, nintv, br, co);
    imsl_error_transfer_ = 0;
    return v;
}

double dcsder(const int& ideriv, const double& x, const int& nintv, const double* br,
              const double* co) {
    if (ideriv != 1) {
        units::write_line(units::stdout_unit,
                          (ffmt::line() << "error in dcsder, only first order derivative implemented yet").str());
        imsl_error_transfer_ = 1;
        return 0.0;
    }
    const double v = imsl_fvn::fvn_d_spline_deriv(x, nintv, br, co);
    imsl_error_transfer_ = 0;
    return v;
}

}  // namespace imsl_cs
