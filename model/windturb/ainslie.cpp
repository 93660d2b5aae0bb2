#include "model/windturb/ainslie.h"

#include <algorithm>
#include <string>
#include <vector>

#include "ffmt.h"
#include "logging.h"
#include "units.h"
#include "model/genout/genout_tools2.h"

namespace ainslie {

namespace {

// Width and deficit history of the march in progress.
fixed_array<double, 100> b1{};
fixed_array<double, 100> defu1{};

constexpr double u_outside = 0.949999988079071;
constexpr double r_outside = 0.8999999761581421;
constexpr double two_pi = 6.2831854820251465;
constexpr double b_start = 1.2999999523162842;
constexpr double defu_start = 0.6000000238418579;

profile_type channel(const hast_type& hast, int c, int station = 1) {
    profile_type p{};
    for (int k = 1; k <= max_points; ++k) p(k) = hast(c, station, k);
    return p;
}

void store(hast_type& hast, int c, const profile_type& p, int n, int station = 1) {
    for (int k = 1; k <= n; ++k) hast(c, station, k) = p(k);
}

// A free-form line writer that continues a line before it passes its file's
// record length; each real is written with 17 significant digits, so that
// it reads back to the same double.
class free_line {
public:
    free_line(int unit, std::size_t recl) : unit_(unit), recl_(recl) {}
    void add(double x) {
        const std::string v = " " + ffmt::es(x, 24, 16);
        if (text_.size() + v.size() > recl_ && !text_.empty()) flush_part();
        text_ += v;
    }
    void end() {
        units::write_line(unit_, text_);
        text_.clear();
    }

private:
    void flush_part() {
        units::write_line(unit_, text_);
        text_.clear();
    }
    int unit_;
    std::size_t recl_;
    std::string text_;
};

int open_result(const std::string& name) {
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open_regular_write(unit, name) != 0) logging::log_error_c("Error opening file " + name);
    return unit;
}

}  // namespace

profile_type drderivative(const profile_type& f, double dr, int n) {
    profile_type d{};
    if (n < 1) return d;
    d(1) = (f(2) - f(1)) / dr;
    for (int i = 2; i <= n - 1; ++i) d(i) = (f(i + 1) - f(i - 1)) / (2.0 * dr);
    if (n >= 2) d(n) = (f(n) - f(n - 1)) / dr;
    return d;
}

profile_type smooth(const profile_type& f, int n) {
    profile_type s{};
    // Points beyond the array count as 0 (only a grid below four points reaches them).
    auto at = [&](int i) { return i >= 1 && i <= max_points ? f(i) : 0.0; };
    for (int i = 1; i <= n; ++i) {
        if (i == 1)
            s(i) = (5.0 * at(1) + 2.0 * at(2) + at(3)) / 8.0;
        else if (i == 2)
            s(i) = (2.0 * at(1) + 5.0 * at(2) + 2.0 * at(3) + at(4)) / 10.0;
        else if (i == n)
            s(i) = (5.0 * at(n) + 2.0 * at(n - 1) + at(n - 2)) / 8.0;
        else if (i == n - 1)
            s(i) = (at(n - 3) + 2.0 * at(n - 2) + 5.0 * at(n - 1) + 2.0 * at(n)) / 10.0;
        else
            s(i) = (at(i - 2) + 2.0 * at(i - 1) + 5.0 * at(i) + 2.0 * at(i + 1) + at(i + 2)) / 11.0;
    }
    return s;
}

profile_type integratev(const profile_type& f, const profile_type& r, int n, double dr) {
    profile_type c{};
    if (n < 1) return c;
    c(1) = 0.0;
    for (int i = 2; i <= n - 1; ++i) c(i) = c(i - 1) + (f(i + 1) + f(i - 1)) * 0.5 * dr;
    if (n >= 2) c(n) = c(n - 1) + (f(n) + f(n - 1)) * 0.5 * dr;
    for (int i = 1; i <= n; ++i) c(i) /= r(i);
    return c;
}

void wakebdef(const profile_type& r, int nr, const hast_type& hast, wake_shape_type& shape) {
    double m = 0.0, area = 0.0;
    double w = r(nr);
    for (int k = 1; k <= nr - 1; ++k) {
        const double u0 = hast(1, 1, k), u1 = hast(1, 1, k + 1);
        const double d = 1.0 - (u0 + u1) * 0.5;
        m = std::max(m, d);
        if (u1 > u_outside && r(k + 1) > r_outside) {
            w = r(k);
            break;
        }
        if (shape.first) area += ((r(k) + r(k + 1)) * 0.5) * two_pi * (r(k + 1) - r(k)) * d;
    }
    if (shape.first) {
        shape.defarea = area;
        shape.first = false;
        b1(1) = w;
        b1(2) = b_start;
        defu1(1) = defu_start;
        defu1(2) = defu_start;
        defu1(3) = m;
        shape.b = (w + b_start) * 0.5;
        shape.defu = (defu_start + m) * 0.5;
    } else {
        b1(2) = b1(1);
        b1(1) = w;
        defu1(2) = defu1(1);
        defu1(1) = m;
        shape.b = (b1(1) + b1(2)) * 0.5;
        shape.defu = (defu1(2) + defu1(3)) * 0.5;
    }
}

void downstream_iter(const profile_type& r, int nr, double dr, double dx, hast_type& hast, double eps_amb,
                     double& eps_shear, double k_shear_x, wake_shape_type& shape) {
    store(hast, 4, drderivative(channel(hast, 1), dr, nr), nr);
    store(hast, 4, smooth(channel(hast, 4), nr), nr);
    profile_type rdu{};
    for (int k = 1; k <= nr; ++k) rdu(k) = r(k) * hast(4, 1, k);
    store(hast, 5, drderivative(rdu, dr, nr), nr);
    store(hast, 5, smooth(channel(hast, 5), nr), nr);
    wakebdef(r, nr, hast, shape);
    eps_shear = k_shear_x * shape.b * shape.defu;
    const double eps = eps_shear + eps_amb;
    profile_type flux{};
    for (int k = 1; k <= nr; ++k) {
        hast(8, 1, k) = hast(2, 1, k) * hast(4, 1, k);
        hast(9, 1, k) = (eps / r(k)) * hast(5, 1, k);
        // A point at rest has no momentum to change: it stays at rest rather than
        // spreading a non-finite slope through the march.
        hast(10, 1, k) = hast(1, 1, k) != 0.0 ? (hast(9, 1, k) - hast(8, 1, k)) / hast(1, 1, k) : 0.0;
        flux(k) = -r(k) * hast(10, 1, k);
    }
    store(hast, 2, integratev(flux, r, nr, dr), nr);
    for (int k = 1; k <= nr; ++k) {
        hast(1, 2, k) = hast(1, 1, k) + dx * hast(10, 1, k);
        hast(1, 1, k) = hast(1, 2, k);
    }
}

void write_to_files(const farray<double, 3>& out, const farray<double, 2>& dump1, const farray<double, 2>& dump2,
                    int npos, int nr, int nsteps) {
    const int nch = npos > 0 ? out.size(2) : 0;
    std::vector<int> fid_all(static_cast<std::size_t>(std::max(npos, 0)));
    for (int i = 1; i <= npos; ++i) fid_all[static_cast<std::size_t>(i - 1)] = open_result("u-deriv-r.dat" + std::to_string(i));
    const int all = open_result("u-deriv-r.dat");
    const int func = open_result("u-func-x.dat");
    const int average = open_result("average-u.dat");
    for (int j = 1; j <= nsteps; ++j) {
        free_line l1(func, 1000);
        for (int c = 1; c <= dump1.size(2); ++c) l1.add(dump1(j, c));
        l1.end();
        free_line l2(average, 1000);
        for (int c = 1; c <= dump2.size(2); ++c) l2.add(dump2(j, c));
        l2.end();
    }
    for (int i = 1; i <= npos; ++i) units::write_line(fid_all[static_cast<std::size_t>(i - 1)], "#" + ffmt::i(nr, 10));
    for (int k = 1; k <= nr; ++k) {
        free_line line(all, 10000);
        for (int i = 1; i <= npos; ++i)
            for (int c = 1; c <= nch; ++c) line.add(out(i, c, k));
        line.end();
        for (int i = 1; i <= npos; ++i) {
            free_line one(fid_all[static_cast<std::size_t>(i - 1)], 10000);
            for (int c = 1; c <= nch; ++c) one.add(out(i, c, k));
            one.end();
        }
    }
    units::close(all);
    units::close(func);
    units::close(average);
    for (int unit : fid_all) units::close(unit);
}

}  // namespace ainslie
