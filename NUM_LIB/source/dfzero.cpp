#include "dfzero.h"

#include <algorithm>
#include <cmath>

#include "d1mach.h"

namespace {
// Sign as the search sees it: -1 below zero, +1 otherwise (+0, -0 and NaN).
inline int sign_of(double x) { return x < 0.0 ? -1 : 1; }
}  // namespace

void dfzero_(const dfzero_function& f, double& b, double& c, const double& r, const double& re,
             const double& ae, const int& maxfn, int& iflag) {
    const int four = 4;
    const double er = 2.0 * d1mach_(four);

    // The function is always handed a private copy of the point.
    auto eval = [&f](double x) {
        double t = x;
        return f(t);
    };

    double z = r;
    if (r <= std::min(b, c) || r >= std::max(b, c)) z = c;
    const double rw = std::max(re, er);
    const double aw = std::max(ae, 0.0);
    int ic = 0;
    double fz = eval(z);
    double fc = fz;
    double fb = eval(b);
    int kount = 2;

    // Start bracket: the guess replaces the end that has the sign of the other.
    if (sign_of(fz) != sign_of(fb)) {
        c = z;
    } else if (z != c) {
        fc = eval(c);
        kount = 3;
        if (sign_of(fz) != sign_of(fc)) {
            b = z;
            fb = fz;
        }
    }
    double a = c;
    double fa = fc;
    double acbs = std::abs(b - c);
    const double fx = std::max(std::abs(fb), std::abs(fc));

    for (;;) {
        // Keep the end of smaller |f| in b.
        if (std::abs(fc) < std::abs(fb)) {
            a = b;
            fa = fb;
            b = c;
            fb = fc;
            c = a;
            fc = fa;
        }
        const double cmb = 0.5 * (c - b);
        const double acmb = std::abs(cmb);
        const double tol = rw * std::abs(b) + aw;

        if (acmb <= tol) break;
        if (fb == 0.0) {
            iflag = 0;
            return;
        }
        if (kount >= maxfn) {
            iflag = 5;
            return;
        }

        // Secant step b + p/q, written with p >= 0.
        double p = (b - a) * fb;
        double q = fa - fb;
        if (p < 0.0) {
            p = -p;
            q = -q;
        }
        a = b;
        fa = fb;
        ic = ic + 1;
        bool bisect = false;
        if (ic >= 4) {
            // Four steps without the interval shrinking by a factor eight:
            // bisect until it does.
            if (8.0 * acmb >= acbs) {
                bisect = true;
            } else {
                ic = 0;
                acbs = acmb;
            }
        }
        if (bisect) {
            b = b + cmb;
        } else if (p <= std::abs(q) * tol) {
            if (cmb >= 0.0) {
                b = b + tol;
            } else {
                b = b - tol;
            }
        } else if (p < cmb * q) {
            b = b + p / q;
        } else {
            b = b + cmb;
        }

        fb = eval(b);
        kount = kount + 1;
        if (sign_of(fb) == sign_of(fc)) {
            c = a;
            fc = fa;
        }
    }

    if (sign_of(fb) == sign_of(fc)) {
        iflag = 4;
    } else if (std::abs(fb) > fx) {
        iflag = 3;
    } else {
        iflag = 0;
    }
}
