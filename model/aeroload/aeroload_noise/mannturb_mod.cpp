/*
 * Computes a spectral tensor of sheared turbulence, its integral over the third wavenumber, and
 * the matching integral for two points above a blocking plane. Both integrators lay a two-sided k3
 * grid, call mann_turb_k123 at its nodes and interval midpoints, and pass both sets to a Simpson
 * rule. The two-point version also weights its samples with qval, which rests on the scaled
 * exponential integral of exp_e1. The lifetime switch, pi and the imaginary unit are shared
 * namespace variables, and mann_turb_k12_b rewrites the last two. The tensor divides by k1, so k1
 * must be nonzero.
 */
#include "model/aeroload/aeroload_noise/mannturb_mod.h"

#include <cmath>
#include <limits>

#include "model/aeroload/aeroload_noise/distribute_points_mod.h"
#include "model/aeroload/aeroload_noise/integrate_mod.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "utils/utils/farray.h"
#include "utils/utils/ffmt.h"

namespace mannturb_mod {

double pival = 3.141592653589793;
std::complex<double> iu(0.0, 1.0);
// Must stay false for a tensor to be computed: true sends mann_turb_k123 to lifetime, which logs a
// message and ends the run.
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

// Without shear (gamma = 0) beta, both zetas and the rotation angle are zero and k30 equals k3, so
// the result falls back to the isotropic tensor, for example phi11 = a / k^4 * (k^2 - k1^2). This
// is a handy check after a change.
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
        // Dimensionless lifetime times shear. For small x it grows like 1.205 * gamma / x; for
        // large x the polynomial ratio tends to about 1 and leaves gamma * x^(-2/3). The division
        // by x requires a nonzero wavenumber.
        beta = gamma * std::pow(1.0 + x * x, 0.16666666666666666) / x * (lfpola[0] - lfpola[1] * x + lfpola[2] * x * x) /
               (1.0 - lfpola[3] * x + lfpola[4] * x * x);
    }
    // Shear changes only the third component over the lifetime, so k1 and k2 serve both the
    // initial and the distorted wavenumber; k02 is the squared length of the initial one.
    k30 = k3 + beta * k1;
    const double k02 = kh2 + k30 * k30;
    const double c1 = beta * k1 * k1 * (kh2 - k3 * k30) / (ksq * kh2);
    // The two-argument arctangent keeps the angle on the right branch when k02 - beta * k30 * k1
    // turns negative under strong shear; a plain arctangent of the quotient would jump by pi
    // there.
    const double theta = std::atan2(beta * k1 * kh, k02 - beta * k30 * k1);
    const double c2 = k2 * k02 * theta / (kh2 * kh);
    const double zeta1 = c1 - (k2 / k1) * c2;
    const double zeta2 = (k2 / k1) * c1 + c2;
    // Von Karman energy spectrum at the initial wavenumber, divided by 4 pi. The exponent 17/3 on
    // the length joins the 5/3 of the spectrum with the 4 of (l * k0)^4.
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
    // The positive half holds 100 points and is mirrored about zero: node 1 is -half(100), node
    // 100 is -half(1), node 101 is 0, node 102 is half(1) and node 201 is half(100). The nodes
    // thus run in ascending order, with fine steps near k3 = 0.
    distribute_points_mod::exp_distribute(n, 1e-5 / l, 1e4 / l, half);
    for (int i = 1; i <= n; ++i) k3tab(n + 1 + i) = half(i);
    for (int i = 1; i <= n; ++i) k3tab(i) = -half(n + 1 - i);
    k3tab(n + 1) = 0.0;
    double k30 = 0.0;
    for (int i = 1; i <= nk3; ++i) {
        mann_turb_k123(k1, k2, k3tab(i), l, gamma, alpha_eps, k30, p[0](i), p[1](i), p[2](i), p[3](i), p[4](i),
                       p[5](i));
        // The intervals differ in length, so each brings its own midpoint sample; 201 nodes give
        // 200 midpoints. The k30 returned here is not used.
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

// ---- Exponential integral and the Q function ---------------------------------------

namespace {
using cx = std::complex<double>;
constexpr double euler_gamma = 0.5772156649015328;
const cx cx_nan(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN());
}  // namespace

// Works with e^z E1(z) because it behaves like 1/z for large z, where E1 alone would overflow or
// underflow. The continued fraction converges poorly near the negative real axis, so arguments in
// the strip |Im z| < 1 or beyond 144 degrees go to the other routine. For example, 3 + 2i takes
// the continued fraction, while -5 + 2i, at about 158 degrees, does not.
void exp_e1(cx& value, cx z) {
    const double az = std::abs(z);
    const double theta = std::atan2(z.imag(), z.real());
    if (az <= 1.0) {
        cx e;
        e1zseries(e, z);
        value = std::exp(z) * e;
    } else if (-1.0 < z.imag() && z.imag() < 1.0) {
        expe1zzhangjin(value, z);
    } else if (std::abs(theta) > 0.8 * pival) {
        expe1zzhangjin(value, z);
    } else {
        expe1zcfr(value, z);
    }
}

// Sums -gamma - ln z - sum of (-z)^i / (i * i!), with t carrying (-z)^i / i!. For z = 1 the
// partial sums run -0.577, 0.423, 0.173, 0.228 towards 0.219. The result is unscaled, so exp_e1
// multiplies it by e^z.
void e1zseries(cx& value, cx z) {
    cx r = -std::log(z) - euler_gamma;
    cx t = 1.0;
    for (int i = 1; i <= 100; ++i) {
        t = -t * z / static_cast<double>(i);
        const cx delta = -t / static_cast<double>(i);
        r = r + delta;
        if (std::abs(delta) < 1e-7 * std::abs(r)) {
            value = r;
            return;
        }
    }
    noise_annex_mod::log_lines({ffmt::line() << "!! WARNING !!", ffmt::line() << "!! WARNING !!",
                                ffmt::line() << "!! Series failed in function 'E1zseries' "});
    value = cx_nan;
}

// Modified Lentz evaluation of 1/(z+1 - 1/(z+3 - 4/(z+5 - ...))). The huge first c stands in for a
// zero start value without dividing by zero, and the loop ends once a step changes h by less than
// 1e-7 relative.
void expe1zcfr(cx& value, cx z) {
    cx b = z + 1.0;
    cx c = 1.0 / 1e-30;
    cx d = 1.0 / b;
    cx h = d;
    for (int i = 1; i <= 100; ++i) {
        const double a = -static_cast<double>(i) * static_cast<double>(i);
        b = b + 2.0;
        d = 1.0 / (a * d + b);
        c = b + a / c;
        const cx delta = c * d;
        h = h * delta;
        if (std::abs(delta - 1.0) < 1e-7) {
            value = h;
            return;
        }
    }
    noise_annex_mod::log_lines({ffmt::line() << "!! WARNING !!", ffmt::line() << "!! WARNING !!",
                                ffmt::line() << "!! Continued fraction failed in function 'expE1zcfr' "});
    value = cx_nan;
}

namespace {

// Zhang and Jin's E1: the series branch gives E1(z) in e, the continued
// fraction 1/(z + T) in e (false returned).
bool zhangjin_series(cx z, cx& e) {
    const double az = std::abs(z);
    // The left half plane keeps the series up to modulus 20 instead of 10, since the continued
    // fraction converges slowly near the negative real axis.
    if (az <= 10.0 || (z.real() <= 0.0 && az < 20.0)) {
        cx ce = 1.0, cr = 1.0;
        for (int k = 1; k <= 150; ++k) {
            const double kk = k;
            cr = -cr * kk * z / ((kk + 1.0) * (kk + 1.0));
            ce = ce + cr;
            if (std::abs(cr) <= std::abs(ce) * 1e-15) break;
        }
        e = -euler_gamma - std::log(z) + z * ce;
        return true;
    }
    cx t = 0.0;
    // Evaluated from the innermost level outwards, so the depth of 120 is fixed and no convergence
    // test is made.
    for (int k = 120; k >= 1; --k) {
        const double kk = k;
        t = kk / (1.0 + kk / (z + t));
    }
    e = 1.0 / (z + t);
    return false;
}

}  // namespace

void expe1zzhangjin(cx& value, cx z) {
    cx e;
    if (zhangjin_series(z, e)) {
        value = std::exp(z) * e;
    } else {
        value = e;
        // On the negative real axis the continued fraction is purely real. The -i pi term adds the
        // branch value that the logarithm supplies in the series, so both branches agree; here it
        // is scaled by e^z.
        if (z.real() <= 0.0 && z.imag() == 0.0) value = value - iu * pival * std::exp(z);
    }
}

void e1zzhangjin(cx& value, cx z) {
    cx e;
    if (zhangjin_series(z, e)) {
        value = e;
    } else {
        value = std::exp(-z) * e;
        if (z.real() <= 0.0 && z.imag() == 0.0) value = value - iu * pival;
    }
}

double heaviside(double x) {
    if (x > 0.0) return 1.0;
    if (x < 0.0) return 0.0;
    return 0.5;
}

// The f values carry their own factor e^z; p shifts the phase of f3 and f4 from y2 to y1, so that
// p * f3 = e^z1 E1(z3) and p * f4 = e^z2 E1(z4). When y1 and y2 differ in sign, the step from z2
// to z4 crosses the cut of E1, and the last term removes the 2 pi i jump. Its sign fits y1 < 0 <
// y2, the order the caller gives for positive k1 and gamma.
void qval(cx& q, double x, double y1, double y2, double s) {
    const cx p = std::exp(iu * s * (y1 - y2));
    const cx z1 = s * cx(x, y1);
    const cx z2 = s * cx(-x, y1);
    const cx z3 = s * cx(x, y2);
    const cx z4 = s * cx(-x, y2);
    cx f1, f2, f3, f4;
    exp_e1(f3, z3);
    exp_e1(f4, z4);
    exp_e1(f1, z1);
    exp_e1(f2, z2);
    const double h = heaviside(-y1 * y2);
    q = p * (f3 - f4) - (f1 - f2) - h * (iu * 2.0 * pival * std::exp(z2));
}

void mann_turb_k12_b(double k1, double k2, double length_scale, double gamma, double alpha_eps, double height_a,
                     double height_b, cx& phi11_k12_b, cx& phi22_k12_b, cx& phi33_k12_b, cx& phi12_k12_b,
                     cx& phi13_k12_b, cx& phi23_k12_b) {
    pival = 3.141592653589793;
    iu = cx(0.0, 1.0);
    constexpr int n = 100;
    constexpr int nk3 = 2 * n + 1;
    const double l = length_scale;
    const double za = height_a, zb = height_b;
    farray<double, 1> k3tab, half;
    farray<cx, 2> t[6];
    k3tab.allocate(nk3);
    half.allocate(n);
    // Column 1 holds the nodes, column 2 the midpoint of the interval that starts at row j; the
    // last row of column 2 is therefore not filled.
    for (auto& a : t) a.allocate(nk3, 2);
    distribute_points_mod::exp_distribute(n, 1e-5 / l, 1e4 / l, half);
    for (int i = 1; i <= n; ++i) k3tab(n + 1 + i) = half(i);
    for (int i = 1; i <= n; ++i) k3tab(i) = -half(n + 1 - i);
    k3tab(n + 1) = 0.0;
    const double kh2 = k1 * k1 + k2 * k2;
    const double kh = std::sqrt(kh2);

    // The six integrands at a point of wavenumber k3, into row j, column col.
    auto integrands = [&](double k3, int j, int col) {
        double k30 = 0.0, p11 = 0, p22 = 0, p33 = 0, p12 = 0, p13 = 0, p23 = 0;
        mann_turb_k123(k1, k2, k3, l, gamma, alpha_eps, k30, p11, p22, p33, p12, p13, p23);
        const double ksq = k3 * k3 + kh2;
        cx qa, qb;
        qval(qa, kh, k3, k30, za);
        if (za == zb)
            qb = qa;
        else
            qval(qb, kh, k3, k30, zb);
        const double cu = k2 * k2 * ksq / (2.0 * k1 * k1 * kh2);
        const double cv = -ksq / (2.0 * kh2);
        // The first point enters with the conjugate of its Q and the second with Q itself, as a
        // cross-spectrum requires; ua, ub belong to component 1 and va, vb to component 2.
        const cx ua = 1.0 + cu * std::conj(qa), ub = 1.0 + cu * qb;
        const cx va = 1.0 + cv * std::conj(qa), vb = 1.0 + cv * qb;
        const cx papb = std::exp(-iu * k3 * (za - zb));
        const cx paeb = std::exp(-kh * zb - iu * k3 * za);
        const cx eapb = std::exp(-kh * za + iu * k3 * zb);
        const double eaeb = std::exp(-kh * (za + zb));
        const double r1 = k1 / kh, r2 = k2 / kh;
        t[0](j, col) = p11 * papb + iu * r1 * p13 * (paeb * ub - eapb * ua) + (k1 * k1 / kh2) * p33 * eaeb * ua * ub;
        t[1](j, col) = p22 * papb + iu * r2 * p23 * (paeb * vb - eapb * va) + (k2 * k2 / kh2) * p33 * eaeb * va * vb;
        // Equals (e^(-i k3 za) - e^(-kh za)) * (e^(i k3 zb) - e^(-kh zb)) times p33, so it
        // vanishes when either height is zero: the plane blocks the normal component.
        t[2](j, col) = p33 * (papb - paeb - eapb + eaeb);
        t[3](j, col) = p12 * papb + iu * r2 * p13 * paeb * vb - iu * r1 * p23 * eapb * ua +
                       (k1 * k2 / kh2) * p33 * eaeb * ua * vb;
        const cx pa = std::exp(-iu * k3 * za), pb = std::exp(iu * k3 * zb);
        const double ea = std::exp(-kh * za), eb = std::exp(-kh * zb);
        t[4](j, col) = p13 * pb * pa - p13 * pa * eb - iu * r1 * p33 * pb * ea * ua + iu * r1 * p33 * ea * eb * ua;
        t[5](j, col) = p23 * pb * pa - p23 * pa * eb - iu * r2 * p33 * pb * ea * va + iu * r2 * p33 * ea * eb * va;
    };
    for (int j = 1; j <= nk3; ++j) {
        integrands(k3tab(j), j, 1);
        if (j < nk3) integrands((k3tab(j) + k3tab(j + 1)) * 0.5, j, 2);
    }
    // Only the node at k3 = 0 is cleared; the midpoints beside it have nonzero k3.
    if (std::abs(k1 * l) < 1e-15 && std::abs(k2 * l) < 1e-15)
        for (auto& a : t) a(n + 1, 1) = 0.0;
    cx* out[6] = {&phi11_k12_b, &phi22_k12_b, &phi33_k12_b, &phi12_k12_b, &phi13_k12_b, &phi23_k12_b};
    farray<cx, 1> nodes, mids;
    nodes.allocate(nk3);
    mids.allocate(nk3 - 1);
    for (int c = 0; c < 6; ++c) {
        for (int j = 1; j <= nk3; ++j) nodes(j) = t[c](j, 1);
        for (int j = 1; j < nk3; ++j) mids(j) = t[c](j, 2);
        integrate_mod::simpson_integrate_cx(nk3, k3tab, nodes, mids, *out[c]);
    }
}

}  // namespace mannturb_mod
