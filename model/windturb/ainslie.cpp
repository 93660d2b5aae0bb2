/*
 * Marches the axial speed profile of a wake downstream in steps of dx. readparamin reads the
 * settings and the initial profile and calls ainslie_all, which checks them, lays the profile on a
 * radial grid and repeats downstream_iter until xmax is passed. The table hast(channel, station,
 * point) carries the state: channel 1 is the axial speed, 2 the radial speed, 4 and 5 radial
 * derivatives, 8 to 10 the terms of the momentum balance. Width and deficit history lives outside
 * that table, at file scope, so two marches must not be interleaved.
 */
#include "model/windturb/ainslie.h"

#include <algorithm>
#include <string>
#include <vector>

#include <cmath>
#include <memory>

#include "ffmt.h"
#include "ffread.h"
#include "string_utils.h"
#include "logging.h"
#include "units.h"
#include "model/genout/genout_tools2.h"
#include "model/genout/input_tools.h"

namespace ainslie {

namespace {

// Width and deficit history of the march in progress.
fixed_array<double, 100> b1{};
fixed_array<double, 100> defu1{};

// These are single-precision values widened to double: 0.949999988079071 is 0.95 held in single
// precision. Writing the short decimal instead would change the results in their later digits.
constexpr double u_outside = 0.949999988079071;
constexpr double r_outside = 0.8999999761581421;
constexpr double two_pi = 6.2831854820251465;
constexpr double b_start = 1.2999999523162842;
constexpr double defu_start = 0.6000000238418579;

// Returns a copy, so a derivative or a smoothing can read the old values while its result goes
// back into the table.
profile_type channel(const hast_type& hast, int c, int station = 1) {
    profile_type p{};
    for (int k = 1; k <= max_points; ++k) p(k) = hast(c, station, k);
    return p;
}

// Writes points 1..n only; the points beyond keep what they held.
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
        // The test for empty text lets a single value longer than the record length still be
        // written, without a blank line before it.
        if (text_.size() + v.size() > recl_ && !text_.empty()) flush_part();
        text_ += v;
    }
    // Must be called after the last add, or the text still held is lost. With nothing added it
    // writes an empty line.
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

// Central differences inside, one-sided differences at the two ends. With dr 1 and f = 0, 1, 4, 9
// the result is 1, 2, 4, 5. Points beyond n are returned as zero.
profile_type drderivative(const profile_type& f, double dr, int n) {
    profile_type d{};
    if (n < 1) return d;
    d(1) = (f(2) - f(1)) / dr;
    for (int i = 2; i <= n - 1; ++i) d(i) = (f(i + 1) - f(i - 1)) / (2.0 * dr);
    if (n >= 2) d(n) = (f(n) - f(n - 1)) / dr;
    return d;
}

// Weighted mean over up to five neighbours. In each case the weights add up to the divisor
// (1+2+5+2+1 = 11 inside, 5+2+1 = 8 at the ends, 10 next to them), so a constant profile keeps its
// value on a grid of four or more points. It reads f and writes s, so smoothed values never feed
// into their neighbours.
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

// Running integral of f over the radius, divided by r at the end. With f = 2 at three points, dr
// 0.5 and r = 0.25, 0.5, 0.75, the running sums are 0, 1, 2 and the result is 0, 2, 2.67. No r(i)
// may be zero, which rber ensures by moving the first point off the axis.
profile_type integratev(const profile_type& f, const profile_type& r, int n, double dr) {
    profile_type c{};
    if (n < 1) return c;
    c(1) = 0.0;
    for (int i = 2; i <= n - 1; ++i) c(i) = c(i - 1) + (f(i + 1) + f(i - 1)) * 0.5 * dr;
    if (n >= 2) c(n) = c(n - 1) + (f(n) + f(n - 1)) * 0.5 * dr;
    for (int i = 1; i <= n; ++i) c(i) /= r(i);
    return c;
}

// Finds the wake width and the largest deficit of the current profile and averages them with
// stored values, which damps jumps between steps. The first call of a march also integrates the
// deficit over the rings inside the edge.
void wakebdef(const profile_type& r, int nr, const hast_type& hast, wake_shape_type& shape) {
    double m = 0.0, area = 0.0;
    // If no point qualifies as the edge, the width is the outermost radius.
    double w = r(nr);
    for (int k = 1; k <= nr - 1; ++k) {
        const double u0 = hast(1, 1, k), u1 = hast(1, 1, k + 1);
        const double d = 1.0 - (u0 + u1) * 0.5;
        m = std::max(m, d);
        // The edge needs both a speed near the free stream and a radius above about 0.9, so a fast
        // region close to the axis is not taken for the outside flow.
        if (u1 > u_outside && r(k + 1) > r_outside) {
            w = r(k);
            break;
        }
        if (shape.first) area += ((r(k) + r(k + 1)) * 0.5) * two_pi * (r(k + 1) - r(k)) * d;
    }
    // The first call replaces the history left by an earlier march. The width then averages with
    // the start value 1.3: a first width of 1.5 gives b = 1.4, and a second width of 1.7 gives b =
    // (1.7 + 1.5) / 2 = 1.6.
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

// One explicit step of the axial momentum balance: the speed slope along x is (eps/r d(r du/dr)/dr
// - v du/dr) / u. The radial speed v in it comes from the previous step; it is zero on the first
// step because inihastpoints clears the table.
void downstream_iter(const profile_type& r, int nr, double dr, double dx, hast_type& hast, double eps_amb,
                     double& eps_shear, double k_shear_x, wake_shape_type& shape) {
    // Each derivative is smoothed before use, since differencing amplifies point-to-point noise.
    // Channel 5 is built from the smoothed channel 4, so the order of these steps matters.
    store(hast, 4, drderivative(channel(hast, 1), dr, nr), nr);
    store(hast, 4, smooth(channel(hast, 4), nr), nr);
    profile_type rdu{};
    for (int k = 1; k <= nr; ++k) rdu(k) = r(k) * hast(4, 1, k);
    store(hast, 5, drderivative(rdu, dr, nr), nr);
    store(hast, 5, smooth(channel(hast, 5), nr), nr);
    wakebdef(r, nr, hast, shape);
    // The eddy viscosity follows the wake's own width and deficit, so wakebdef must run on the
    // profile before it is advanced. The ambient part is added unchanged.
    eps_shear = k_shear_x * shape.b * shape.defu;
    const double eps = eps_shear + eps_amb;
    profile_type flux{};
    for (int k = 1; k <= nr; ++k) {
        hast(8, 1, k) = hast(2, 1, k) * hast(4, 1, k);
        hast(9, 1, k) = (eps / r(k)) * hast(5, 1, k);
        // A point at rest has no momentum to change: it stays at rest rather than
        // spreading a non-finite slope through the march.
        hast(10, 1, k) = hast(1, 1, k) != 0.0 ? (hast(9, 1, k) - hast(8, 1, k)) / hast(1, 1, k) : 0.0;
        // Continuity in a round flow gives d(r v)/dr = -r du/dx, so this is the quantity whose
        // integral divided by r is the radial speed.
        flux(k) = -r(k) * hast(10, 1, k);
    }
    // The new radial speed is stored only after the loop above has used the old one for channel 8.
    store(hast, 2, integratev(flux, r, nr, dr), nr);
    for (int k = 1; k <= nr; ++k) {
        // The advanced speed goes to station 2 and then replaces station 1, from which the next
        // step starts. Only channel 1 is carried through station 2.
        hast(1, 2, k) = hast(1, 1, k) + dx * hast(10, 1, k);
        hast(1, 1, k) = hast(1, 2, k);
    }
}

// Writes the captured profiles once per position and once all together, one row per radius, and
// the two step tables, one row per step. nsteps must be the number of steps taken, since the
// tables may hold more rows than were filled.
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
    // Each position file starts with a # line that gives the number of rows to follow.
    for (int i = 1; i <= npos; ++i) units::write_line(fid_all[static_cast<std::size_t>(i - 1)], "#" + ffmt::i(nr, 10));
    for (int k = 1; k <= nr; ++k) {
        // A row here holds npos times nch values. At 25 characters each, 400 values fit in 10000,
        // so 40 positions with 11 channels (440 values) continue on a second line.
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

namespace {

constexpr double edge_speed = 0.800000011920929;
constexpr double inv_two_pi = 0.15915493866300567;
constexpr double q_low = 0.0005000000237487257;
constexpr double q_slope = 0.00019999999494757503;
constexpr double q_offset = 0.0003000000142492354;
constexpr double q_at_20 = 0.0036999998847022653;

// Settings that would reach outside the march arrays or divide by zero are refused.
constexpr int max_steps = 1000000;

// Runs before the tables are sized or filled, because the array indexes of the march rely on these
// limits.
void check_param(const ainslie_param_type& p, int nr) {
    if (nr < 2 || nr > max_points)
        logging::log_error_c("Ainslie wake: the radial spacing dr gives " + std::to_string(nr) +
                             " radial points, outside 2..600 - error");
    if (p.ninihast < 0 || p.ninihast > max_points)
        logging::log_error_c("Ainslie wake: more than 600 initial profile points - error");
    if (p.npos < 0 || p.npos > 200) logging::log_error_c("Ainslie wake: more than 200 capture positions - error");
    if (p.nch < 0 || p.nch > 11) logging::log_error_c("Ainslie wake: more than 11 captured channels - error");
    // These numbers index the channels of hast directly when a profile is captured.
    for (int c = 1; c <= p.nch; ++c)
        if (p.nchprintdat(c) < 1 || p.nchprintdat(c) > 10)
            logging::log_error_c("Ainslie wake: captured channel number " + std::to_string(p.nchprintdat(c)) +
                                 " outside 1..10 - error");
    if (p.k_shear == 0.0) logging::log_error_c("Ainslie wake: k_shear must not be zero - error");
    // The negated comparison also refuses a dx that is not a number; the step count test below is
    // negated for the same reason.
    if (!(p.dx > 0.0)) logging::log_error_c("Ainslie wake: the downstream step dx must be positive - error");
    // The step tables hold a row per step: a march of more steps than
    // max_steps (a damaged xmax or dx) would take unbounded time and memory.
    if (!(p.xmax / p.dx + 2.0 <= max_steps))
        logging::log_error_c("Ainslie wake: xmax / dx gives more than " + std::to_string(max_steps) +
                             " downstream steps - error");
}

// Returns 0 when no ring contributed to the sum, as happens on a coarse grid, instead of dividing
// by zero.
double ratio(double a, double b) { return b != 0.0 ? a / b : 0.0; }

}  // namespace

// Gives the factors that make the mixing build up with distance x. k1 scales the shear part and k2
// the ambient part; both are 1 far downstream. k_shear is a divisor and must not be zero.
void get_k1_k2(double& k1, double& k2, double& k_shear_x, double k_shear, double x) {
    double q = 0.0;
    if (x <= 4.0)
        q = q_low;
    else if (x <= 12.0)
        q = q_slope * x - q_offset;
    else
        q = (k_shear - q_at_20) * (1.0 / 512.0) * (x - 12.0) * (x - 12.0) * (x - 12.0) + q_slope * x - q_offset;
    k1 = x <= 20.0 ? q / k_shear : 1.0;
    k_shear_x = k1 * k_shear;
    if (x <= 8.0) {
        // Rises smoothly from 0 at x = 0 to 1 at x = 8. At x = 2, l = 0.25^1.5 = 0.125 and k2 =
        // 0.125 - 0.1125, about 0.012.
        const double l = std::pow(0.125 * x, 1.5);
        k2 = l - std::sin(two_pi * l) * inv_two_pi;
    } else {
        k2 = 1.0;
    }
}

// Rounds a to n digits after its leading digit. For a = 0.05678 and n = 2 the power p is -2, a/e
// is 5.678, it rounds to 5.68 and the result is 0.0568. A negative a has no logarithm and must not
// be passed.
double sigfiground(double a, int n) {
    if (a == 0.0) return 0.0;
    int p = static_cast<int>(std::trunc(std::log10(a)));
    // Truncation goes toward zero, so below 1 the power needs one more step down to leave a
    // leading digit.
    if (a < 1.0) p -= 1;
    const double e = std::pow(10.0, p), f = std::pow(10.0, n);
    return e * (std::round((a / e) * f) / f);
}

// Sets up the table for a march: everything zero, then the positions, then the initial speed at
// each grid radius, interpolated from the input samples. The samples must be in order of rising
// radius, since the first one beyond a grid point is taken as its upper neighbour.
void inihastpoints(ainslie_state_type& state, const ainslie_param_type& param, double dr, int nr) {
    state.ninihast = param.ninihast;
    state.hast.fill(0.0);
    for (int k = 1; k <= max_points; ++k) {
        state.hast(6, 1, k) = 0.0;
        state.hast(6, 2, k) = param.dx;
    }
    double r = 0.0;
    for (int k = 1; k <= nr; ++k) {
        if (k > 1) r += dr;
        state.hast(7, 1, k) = state.hast(7, 2, k) = r;
    }
    const int n = param.ninihast;
    if (n >= 1) {
        for (int k = 1; k <= nr; ++k) {
            const double rk = state.hast(7, 1, k);
            int l = 0;
            for (int j = 1; j <= n; ++j)
                if (param.inihast(1, j) > rk) {
                    l = j;
                    break;
                }
            double u = param.inihast(2, n);
            if (l == 1 || l == n) {
                u = param.inihast(2, l);
            } else if (l > 1) {
                // Linear interpolation between the two samples around rk. With samples (0, 0.4),
                // (0.5, 0.6) and (1, 1), rk = 0.25 finds l = 2 and gives 0.5 * 0.2 + 0.4 = 0.5.
                u = ((rk - param.inihast(1, l - 1)) / (param.inihast(1, l) - param.inihast(1, l - 1))) *
                        (param.inihast(2, l) - param.inihast(2, l - 1)) +
                    param.inihast(2, l - 1);
            }
            state.hast(1, 1, k) = u;
        }
    }
    // Kept unchanged through the march as the reference for the accumulated speed change in
    // channel 3.
    for (int k = 1; k <= max_points; ++k) state.uinit(k) = state.hast(1, 1, k);
}

// Radii used by the equations: inside they equal the grid, while the two end points move half a
// spacing inward. With dr 0.1 they start 0.05, 0.1, 0.2, so the divisions by r never meet the
// axis. Needs nr of at least 2.
void rber(const hast_type& hast, profile_type& r, int nr) {
    r(1) = (hast(7, 1, 1) + hast(7, 1, 2)) * 0.5;
    for (int i = 2; i <= nr - 1; ++i) r(i) = (hast(7, 1, i + 1) + hast(7, 1, i - 1)) * 0.5;
    r(nr) = (hast(7, 1, nr) + hast(7, 1, nr - 1)) * 0.5;
}

void ainslie_all(const ainslie_param_type& param, farray<double, 3>& out, std::int32_t flag) {
    const double dx = param.dx, dr = param.dr;
    // The grid spans about 5 length units: dr 0.25 gives 20 points.
    const int nr = static_cast<int>(5.0 / dr);
    check_param(param, nr);
    wake_shape_type shape;
    std::vector<bool> xprintlog(static_cast<std::size_t>(param.npos), true);
    // Rows for every step the march takes (the running sum of x may add one to the nominal count).
    int nsteps_needed = 0;
    // Repeats the stepping of the march exactly, rounding included. It must keep the same
    // condition and increment as the loop below, or rows could run past the tables. With xmax 1
    // and dx 0.5, x takes 0, 0.5 and 1, so three rows are needed and the nominal count reserves
    // four.
    for (double x = 0.0; x < param.xmax + dx; x += dx) ++nsteps_needed;
    const int nx = std::max(static_cast<int>(param.xmax / dx + 2.0), nsteps_needed);
    farray<double, 2> dump1, dump2;
    dump1.allocate(nx, 17);
    dump2.allocate(nx, 4);
    out = farray<double, 3>{};
    out.allocate(std::max(param.npos, 0), std::max(param.nch, 0), nr);
    units::write_line(logging::logfile_unit, " Calling Ainslie Module...");
    auto state = std::make_unique<ainslie_state_type>();
    hast_type& hast = state->hast;
    inihastpoints(*state, param, dr, nr);
    profile_type r{};
    rber(hast, r, nr);
    double x = 0.0, x_s = 0.0, f_out = 0.0;
    int n = 0;
    auto capture = [&](int i) {
        for (int c = 1; c <= param.nch; ++c)
            for (int k = 1; k <= nr; ++k) out(i, c, k) = hast(param.nchprintdat(c), 1, k);
    };
    while (x < param.xmax + dx) {
        ++n;
        double k1 = 0.0, k2 = 0.0, k_shear_x = 0.0;
        get_k1_k2(k1, k2, k_shear_x, param.k_shear, x);
        const double eps_amb = param.k_amb * param.amb_level * k2;
        double eps_shear = 0.0;
        downstream_iter(r, nr, dr, dx, hast, eps_amb, eps_shear, k_shear_x, shape);
        // The speed itself is smoothed only after more than 0.5 has been covered since the last
        // time, so the amount of smoothing depends little on dx. With dx 0.2 this happens at x =
        // 0.6 and then at 1.2.
        if (x - x_s > 0.5) {
            x_s = x;
            const profile_type s = smooth(channel(hast, 1), nr);
            for (int k = 1; k <= nr; ++k) hast(1, 1, k) = s(k);
        }
        double s_def = 0.0, su = 0.0, su3 = 0.0, sa = 0.0, m = 0.0, sw = 0.0, sdw = 0.0, sum = 0.0, sam = 0.0;
        auto rm = [&](int j) { return (r(j + 1) + r(j)) * 0.5; };
        auto area = [&](int j) { return rm(j) * two_pi * (r(j + 1) - r(j)); };
        auto um = [&](int j) { return (hast(1, 1, j + 1) + hast(1, 1, j)) * 0.5; };
        for (int j = 1; j <= nr - 1; ++j) {
            const double d = ((hast(1, 1, j) - state->uinit(j)) + (hast(1, 1, j + 1) - state->uinit(j + 1))) * 0.5;
            s_def += d * area(j);
            hast(3, 1, j) = s_def;
            // Mean speed and mean cubed speed take only rings that lie wholly within radius 1.
            if (r(j + 1) <= 1.0) {
                su += um(j) * area(j);
                su3 += um(j) * um(j) * um(j) * area(j);
                sa += area(j);
            }
        }
        for (int j = 1; j <= nr - 1 && r(j) < 2.0; ++j) m += area(j) * um(j);
        // The edge for the outflow is the first ring faster than about 0.8 with a middle radius
        // above 0.5. Without one, w stays at the last point and the deficit mean covers the whole
        // grid.
        int w = nr;
        for (int j = 1; j <= nr - 1; ++j) {
            if (um(j) > edge_speed && rm(j) > 0.5) {
                w = j;
                break;
            }
            sw += area(j);
            sdw += area(j) * (1.0 - um(j));
        }
        // Adds the flow through the side of a cylinder at the edge radius over one step; the sum
        // runs over the whole march.
        f_out += r(w) * two_pi * dx * hast(2, 1, w);
        // This mean counts a ring by its middle radius, unlike su above: a ring from 0.9 to 1.05
        // has its middle at 0.975 and counts here, but not there.
        for (int j = 1; j <= nr - 1 && !(rm(j) > 1.0); ++j) {
            sum += um(j) * area(j);
            sam += area(j);
        }
        for (int i = 1; i <= param.npos; ++i) {
            // The flag limits each position to one capture, at the first step strictly beyond it.
            // With dx 0.5, position 2 is captured at x = 2.5.
            if (x > param.pos(i) && xprintlog[static_cast<std::size_t>(i - 1)]) {
                xprintlog[static_cast<std::size_t>(i - 1)] = false;
                capture(i);
            }
        }
        // The order of these values is the column order of u-func-x.dat, and their number must
        // match the width of dump1.
        const double row1[17] = {x,         ratio(su, sa), ratio(su3, sa), shape.b,        shape.defu, eps_shear,
                                 eps_amb,   eps_shear + eps_amb, m,        k_shear_x,      hast(2, 1, w), f_out,
                                 m + f_out, ratio(sdw, sw), k1,          k2,             ratio(sum, sam)};
        for (int c = 1; c <= 17; ++c) dump1(n, c) = row1[c - 1];
        dump2(n, 1) = x;
        dump2(n, 2) = ratio(sum, sam);
        dump2(n, 3) = k1;
        dump2(n, 4) = k2;
        x += dx;
        for (int k = 1; k <= max_points; ++k) hast(6, 1, k) = x;
    }
    // A position the march never passed takes the last profile.
    for (int i = 1; i <= param.npos; ++i)
        if (xprintlog[static_cast<std::size_t>(i - 1)]) capture(i);
    // Only flag -1 writes the result files; otherwise the caller gets the profiles through out
    // alone.
    if (flag == -1) write_to_files(out, dump1, dump2, param.npos, nr, n);
}

// Reads the initial profile, ncol numbers per point, taking the radius from column col_r and the
// speed from the last column. At most max_points records are read, counting those that restart the
// profile.
void get_velini(const std::string& filename, ainslie_param_type& param) {
    const std::string name(stringutils::trim_trailing_blanks(filename));
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::read) != 0)
        logging::log_error_c("Error opening initial profile file " + input_tools::shown_name(name));
    if (param.ncol < 1 || param.ncol > 20 || param.col_r < 1 || param.col_r > 20)
        logging::log_error_c("Ainslie wake: ncol and col_r must lie in 1..20 - error");
    int n = 0;
    std::vector<double> indat(20, 0.0);
    for (int attempt = 1; attempt <= max_points; ++attempt) {
        std::vector<double> v;
        const int status = ffread::read_reals(unit, param.ncol, v);
        if (status == units::iostat_end) break;
        if (status != 0)
            logging::log_error_c("Error reading initial profile file " + name + " at point " + std::to_string(attempt));
        for (int i = 0; i < param.ncol; ++i) indat[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(i)];
        // A negative first number restarts the profile, so points after the last such record
        // replace the earlier ones. Points (0, 0.5), (0.1, 0.6), then a record starting with -1,
        // then (0, 0.4) leave one point with speed 0.4.
        if (indat[0] < 0.0) {
            n = 0;
            continue;
        }
        ++n;
        param.inihast(1, n) = indat[static_cast<std::size_t>(param.col_r - 1)];
        param.inihast(2, n) = indat[static_cast<std::size_t>(param.ncol - 1)];
        param.ninihast = n;
    }
    units::close(unit);
}

// Runs the model from its own parameter file. The values have no names in the file, so the order
// of the reads below is the file format, and the results reach the user only through the files
// written for flag -1.
void readparamin() {
    ainslie_param_type param;
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    const std::string file = "wake-vel-inparam.dat";
    if (units::open(unit, file, units::action::read) != 0)
        logging::log_error_c("error in opening FILE = wake-vel-inparam.dat");
    int line_nr = 0;
    // Each value stands at the start of a line of its own.
    auto first_item = [&]() {
        std::string line;
        ++line_nr;
        if (units::read_line(unit, line) != 0)
            logging::log_error_c("Error reading " + file + " line " + std::to_string(line_nr));
        std::vector<std::string> items;
        ffread::split(line, items);
        if (items.empty()) logging::log_error_c("Error reading " + file + " line " + std::to_string(line_nr));
        return items[0];
    };
    auto real = [&]() {
        double x = 0.0;
        if (!ffread::to_real(first_item(), x))
            logging::log_error_c("Error reading " + file + " line " + std::to_string(line_nr));
        return x;
    };
    auto integer = [&]() {
        int v = 0;
        if (!ffread::to_int(first_item(), v))
            logging::log_error_c("Error reading " + file + " line " + std::to_string(line_nr));
        return v;
    };
    std::string filename = first_item();
    // Removes one matching pair of quotes, so 'prof.dat' becomes prof.dat. A name without quotes
    // is kept as it is.
    if (filename.size() >= 2 && (filename.front() == '\'' || filename.front() == '"') &&
        filename.back() == filename.front())
        filename = filename.substr(1, filename.size() - 2);
    param.k_shear = real();
    param.k_amb = real();
    param.amb_level = real();
    param.xmax = real();
    param.col_r = integer();
    param.ncol = integer();
    if (param.ncol < 1 || param.ncol > 20 || param.col_r < 1 || param.col_r > 20)
        logging::log_error_c("Ainslie wake: ncol and col_r must lie in 1..20 - error");
    param.dx = real();
    param.dr = real();
    param.npos = integer();
    // Checked before the loop, because the count bounds the writes into pos; the channel count
    // below is checked early for the same reason.
    if (param.npos < 0 || param.npos > 200) logging::log_error_c("Ainslie wake: more than 200 capture positions - error");
    for (int i = 1; i <= param.npos; ++i) param.pos(i) = real();
    param.nch = integer();
    if (param.nch < 0 || param.nch > 11) logging::log_error_c("Ainslie wake: more than 11 captured channels - error");
    for (int c = 1; c <= param.nch; ++c) param.nchprintdat(c) = integer();
    units::close(unit);
    get_velini(filename, param);
    farray<double, 3> out;
    ainslie_all(param, out, -1);
}

}  // namespace ainslie
