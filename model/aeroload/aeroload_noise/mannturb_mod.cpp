#include "model/aeroload/aeroload_noise/mannturb_mod.h"

#include <cmath>

#include "model/aeroload/aeroload_noise/distribute_points_mod.h"
#include "model/aeroload/aeroload_noise/integrate_mod.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "utils/utils/farray.h"
#include "utils/utils/ffmt.h"

namespace mannturb_mod {

double pival = 3.141592653589793;
std::complex<double> iu(0.0, 1.0);
bool lflag_in_mannturb = false;

namespace {
// Fitted eddy lifetime: a0, a1, a2, b1, b2.
constexpr double lfpola[5] = {1.2050983316598936, 0.04079766636961979, 1.1050803451576134, 0.04103886513006046,
                              1.1050902034670118};
}  // namespace

double lifetime(double, double, double) {
    noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                     ffmt::line() << "!! Hypergeometric function not implemented yet for sub. 'lifetime' ",
                                     ffmt::line() << "!!! STOP COMPUTING !!!"});
}

void mann_turb_k123(double k1, double k2, double k3, double length_scale, double gamma, double alpha_eps,
                    double& k30, double& phi11, double& phi22, double& phi33, double& phi12, double& phi13,
                    double& phi23) {
    const double l = length_scale;
    const double kh2 = k1 * k1 + k2 * k2;
    const double kh = std::sqrt(kh2);
    const double ksq = kh2 + k3 * k3;
    const double k = std::sqrt(ksq);
    const double x = k * l;
    double beta = 0.0;
    if (lflag_in_mannturb) {
        beta = lifetime(k, l, gamma);
    } else {
        beta = gamma * std::pow(1.0 + x * x, 0.16666666666666666) / x * (lfpola[0] - lfpola[1] * x + lfpola[2] * x * x) /
               (1.0 - lfpola[3] * x + lfpola[4] * x * x);
    }
    k30 = k3 + beta * k1;
    const double k02 = kh2 + k30 * k30;
    const double c1 = beta * k1 * k1 * (kh2 - k3 * k30) / (ksq * kh2);
    const double theta = std::atan2(beta * k1 * kh, k02 - beta * k30 * k1);
    const double c2 = k2 * k02 * theta / (kh2 * kh);
    const double zeta1 = c1 - (k2 / k1) * c2;
    const double zeta2 = (k2 / k1) * c1 + c2;
    const double a = alpha_eps * std::pow(l, 5.666666666666667) * (k02 * k02) /
                     std::pow(1.0 + l * l * k02, 2.8333333333333335) / (4.0 * pival);
    const double k04 = k02 * k02;
    const double k4 = ksq * ksq;
    phi11 = a / k04 * (k02 - k1 * k1 - 2.0 * k1 * k30 * zeta1 + kh2 * zeta1 * zeta1);
    phi22 = a / k04 * (k02 - k2 * k2 - 2.0 * k2 * k30 * zeta2 + kh2 * zeta2 * zeta2);
    phi33 = a * kh2 / k4;
    phi12 = a / k04 * (-k1 * k2 - k1 * k30 * zeta2 - k2 * k30 * zeta1 + kh2 * zeta1 * zeta2);
    phi13 = a / (ksq * k02) * (-k1 * k30 + kh2 * zeta1);
    phi23 = a / (ksq * k02) * (-k2 * k30 + kh2 * zeta2);
}

void mann_turb_k12(double k1, double k2, double length_scale, double gamma, double alpha_eps, double& phi11_k12,
                   double& phi22_k12, double& phi33_k12, double& phi12_k12, double& phi13_k12, double& phi23_k12) {
    constexpr int n = 100;
    constexpr int nk3 = 2 * n + 1;
    const double l = length_scale;
    farray<double, 1> k3tab, half;
    farray<double, 1> p[6], p1[6];
    k3tab.allocate(nk3);
    half.allocate(n);
    for (int c = 0; c < 6; ++c) {
        p[c].allocate(nk3);
        p1[c].allocate(nk3 - 1);
    }
    distribute_points_mod::exp_distribute(n, 1e-5 / l, 1e4 / l, half);
    for (int i = 1; i <= n; ++i) k3tab(n + 1 + i) = half(i);
    for (int i = 1; i <= n; ++i) k3tab(i) = -half(n + 1 - i);
    k3tab(n + 1) = 0.0;
    double k30 = 0.0;
    for (int i = 1; i <= nk3; ++i) {
        mann_turb_k123(k1, k2, k3tab(i), l, gamma, alpha_eps, k30, p[0](i), p[1](i), p[2](i), p[3](i), p[4](i),
                       p[5](i));
        if (i < nk3)
            mann_turb_k123(k1, k2, (k3tab(i) + k3tab(i + 1)) * 0.5, l, gamma, alpha_eps, k30, p1[0](i), p1[1](i),
                           p1[2](i), p1[3](i), p1[4](i), p1[5](i));
    }
    // At vanishing (k1, k2) the tensor is singular at k3 = 0.
    if (std::abs(k1 * l) < 1e-15 && std::abs(k2 * l) < 1e-15)
        for (int c = 0; c < 6; ++c) p[c](n + 1) = 0.0;
    double* out[6] = {&phi11_k12, &phi22_k12, &phi33_k12, &phi12_k12, &phi13_k12, &phi23_k12};
    for (int c = 0; c < 6; ++c) integrate_mod::simpson_integrate(nk3, k3tab, p[c], p1[c], *out[c]);
}

}  // namespace mannturb_mod
