// Aerodynamic data files and tools: the blade layout (ae) and profile
// coefficient (pc) files, the coefficient look-up of a section table, the
// interpolations and filters of the aerodynamic models, the rotor polar
// frames, the periodic azimuthal interpolation, the elliptic integrals and
// vortex kernels of the induction models, and the blade loads integrated
// outboard of a radius.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/modules/utils.h"
#include "utils/utils/farray.h"

// ---- Blade layout (ae) file --------------------------------------------------

// One set of an ae file: rows along the blade.
struct ae_set_type {
    int nrows = 0;
    double tip_radius = 0.0;            // radius of the last row as read (m)
    farray<double, 1> radius;           // radius / tip_radius, 1 at the last row
    farray<double, 1> chord;            // chord (m)
    farray<double, 1> thickness;        // relative profile thickness
    farray<int, 1> pc_set;              // profile-coefficient set of the row
    farray<int, 1> stall_model;         // dynamic-stall choice; unallocated without the fifth column
};

struct ae_data_type {
    int nset = 0;
    farray<ae_set_type, 1> set;         // set(1..nset), file order
};

// ---- Profile-coefficient (pc) file ---------------------------------------------

struct profile_table_type {
    int nrows = 0;
    double rel_thickness = 0.0;
    farray<double, 1> alfa;             // angle of attack (rad)
    farray<double, 1> cl;
    farray<double, 1> cd;
    farray<double, 1> cm;
};

struct pc_set_type {
    int nprof = 0;
    farray<profile_table_type, 1> sec;  // sec(1..nprof), file order
};

struct pc_data_type {
    int nset = 0;
    farray<pc_set_type, 1> set;
};

// ---- Filters ---------------------------------------------------------------------

struct first_order_filter_type {
    double tau = 0.0;
    double y = 0.0;
    double y_old = 0.0;
    bool first = true;
};

struct first_order_filter2_type {
    double tau = 0.0;
    double x = 0.0;
    double y = 0.0;
    double x_old = 0.0;
    double y_old = 0.0;
    bool first = true;
};

namespace aeroload_tools {

// The most aerodynamic sections of a blade, azimuth points of an induction
// grid and centre-line points of a blade_c2_def blade that a model may ask
// for: real rotors use some tens to a few hundred; every section holds its
// coefficient tables and the grids grow with the product of the counts.
constexpr int max_aero_sections = 1000;
constexpr int max_azimuth_points = 360;
constexpr int max_blade_c2_sections = 10000;

// What a command-line error of the aero block's readers adds to "Error in
// command line N Masterfile name: F": the word that could not be read and
// the commands the block takes ("unknown command \"w\" of the <block>,
// expected one of: <expected>").
std::string unknown_command_text(std::string_view word, std::string_view block, std::string_view expected);

// Status of the file readers.
constexpr int read_ok = 0;
constexpr int read_failed = 1;

// Opens an existing data file for reading: a missing name ends the run with
// missing_message and the name; on success the line "Succes opening " and
// the name go to the log. Returns the unit, or data_file::no_unit when the
// file cannot be opened.
int open_data_file(std::string_view filename, std::string_view missing_message);

// A name of the input as the messages show it: trimmed, or "(blank name)"
// where the input left it blank.
std::string shown_name(std::string_view name);

// Whether a count n read from the data file on the unit can be right: at
// least `least`, and no more items than the rest of the file has lines (each
// row, set or profile of a data file takes a line at least). Empty when it
// can; otherwise the reason, "<n> <items>, at least <least> needed" or "<n>
// <items>, the file holds at most <L> more lines", for a message that names
// the file and what has the count. Checked before anything is sized by it.
std::string count_fault(int unit, long long n, std::string_view items, int least);

// Reads the first n words of the next lines that hold any (a line with fewer
// goes on on the next line, as the free format reads numbers): 0,
// units::iostat_end when the file ends first, or a positive status. For the
// lines that hold counts, whose words are checked one by one.
int read_words(int unit, int n, std::vector<std::string>& words);

// A word of a data file that is not a number, as a message shows it
// (quoted, cut to 40 characters): the first word of the line that is not
// one, or empty.
std::string first_non_number(std::string_view line);

// Reads a whole ae file into ae (which comes in without sets). A missing
// file ends the run. A read failure, a set without rows and a set whose last
// radius is 0 log "*** ERROR *** Error during read of AE file", keep what was
// read and give read_failed; otherwise read_ok.
int read_ae_data_from_file(ae_data_type& ae, std::string_view filename);

// Reads a whole pc file into pc, the angles in radians. Failures as for the
// ae file, with "*** ERROR *** Error during read of PC file".
int read_pc_data_from_file(pc_data_type& pc, std::string_view filename);

// ---- Coefficient look-up and two-point interpolations ---------------------------

// The line through (x1, y1), (x2, y2) at x; y1 when |x2 - x1| < 1e-7.
inline double intpol_r8(double x, double x1, double x2, double y1, double y2) {
    return utils::intpol(x, x1, x2, y1, y2);
}
// Asks the cache for the bytes [p, p + bytes) ahead of their use, one cache
// line at a time; the grids and tables of the rotor leave the cache between
// two evaluations. Changes no value.
inline void prefetch_range(const void* p, std::size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (std::size_t k = 0; k < bytes; k += 64) __builtin_prefetch(c + k);
}
// The angle x brought into [a, b) as utils::modulus_r_rea brings it, to the
// last bit; an angle already in the range (the common case of a look-up)
// takes no division.
// w rotated about the unit axis k by the angle whose cosine and sine are c
// and s, as utils::rotate turns it, to the last bit: the frames turned
// through one angle share one sine and cosine.
inline vec3 rotate_cs(const vec3& w, const vec3& k, double c, double s) {
    const vec3 kw = utils::crossprod(k, w);
    const double kdw = k(1) * w(1) + k(2) * w(2) + k(3) * w(3);
    vec3 r;
    for (int i = 1; i <= 3; ++i) r(i) = c * w(i) + s * kw(i) + (1.0 - c) * kdw * k(i);
    return r;
}
inline double wrap_angle(double x, double a, double b) {
    const double xa = x - a;
    // Inside the range the number of turns is 0 and the wrap is (x - a) + a.
    if (xa >= 0.0 && xa < b - a) return xa + a;
    return utils::modulus_r_rea(x, a, b);
}
// The angle x wrapped into (-pi, pi] as utils::mod_pi wraps it, to the last
// bit, for two_pi = pi + pi of the run: an angle within a turn of zero (the
// difference of two azimuths in [0, 2 pi)) takes no division, since there the
// number of turns that utils::mod_pi takes off is 0 or -1.
inline double mod_pi_near(double x, double two_pi) {
    constexpr double within = 6.2;  // below 2 pi, so that x / two_pi stays clear of -1 and 1
    // Zero turns take x - 0 (+0 for -0), one turn back x + two_pi; an angle
    // so small that x / two_pi would round to zero keeps the general path.
    double y = 0.0;
    if (x >= 0.0 && x < within)
        y = x + 0.0;
    else if (x <= -1.0e-300 && x > -within)
        y = x + two_pi;
    else
        return utils::mod_pi(x);
    return y > 0.5 * two_pi ? y - two_pi : y;
}
// The angle x brought into [0, 2 pi) as utils::modulus_r_rea(x, 0, two_pi)
// (and wrap_angle) bring it, to the last bit, for two_pi = pi + pi of the
// run: an angle within a turn below zero (the difference of two azimuths in
// [0, 2 pi)) takes no division, since there the number of turns that the
// general wrap takes off is -1.
inline double wrap_two_pi_near(double x, double two_pi) {
    constexpr double within = 6.2;  // below 2 pi, so that x / two_pi stays clear of -1
    // Inside the range the wrap is (x - 0) + 0 (+0 for -0); one turn back it
    // is x + two_pi; an angle so small that x / two_pi would round to zero
    // keeps the general path.
    if (x >= 0.0 && x < two_pi) return x + 0.0;
    if (x <= -1.0e-300 && x > -within) return x + two_pi;
    return utils::modulus_r_rea(x, 0.0, two_pi);
}
// The sine and cosine of the angle atan2(y, x) of the direction (x, y), from
// the direction itself: y / length and x / length, where length is
// sqrt(x * x + y * y). A direction of no length (or not finite) takes them
// from the angle.
inline void direction_sin_cos(double y, double x, double length, double& s, double& c) {
    if (length > 0.0 && length <= std::numeric_limits<double>::max()) {
        s = y / length;
        c = x / length;
        return;
    }
    const double a = std::atan2(y, x);
    s = std::sin(a);
    c = std::cos(a);
}
// sin(max(|atan2(y, x)|, min_angle)) for 0 < min_angle < pi / 2, from the
// direction (x, y) without its angle: the angle is below min_angle only
// where x > 0 and |y| / sqrt(x * x + y * y) is below sin(min_angle).
inline double flow_angle_sine(double y, double x, double min_angle) {
    const double h = std::sqrt(x * x + y * y);
    if (h == 0.0) return std::sin(std::max(std::abs(std::atan2(y, x)), min_angle));
    const double s = std::abs(y) / h;
    const double s_min = std::sin(min_angle);
    return (x > 0.0 && s < s_min) ? s_min : s;
}
// The look-up of interpolate_profcoef in its two halves, for a caller that
// knows its angles well before it needs their coefficients: the interval of
// the tables about the angle (whose rows it can ask the cache for meanwhile),
// then the coefficients in that interval. interpolate_profcoef is the one
// after the other; pi is the run's pi (global_vars::global.pi).
struct profcoef_bracket_type {
    double aw = 0.0;          // the angle wrapped into [-pi, pi)
    int i = 1;                // the table row at or below it
    int i2 = 1;               // the row after (the first after the last)
    double x1 = 0.0, x2 = 0.0;  // the angles of rows i and i2
};
// The interval about an angle a taken as it is (no wrap; aw = a).
inline profcoef_bracket_type profcoef_bracket_unwrapped(const profdata_type& p, double a, double pi) {
    profcoef_bracket_type b;
    b.aw = a;
    // A non-finite angle has no row: take the first pair, the interpolation
    // at that angle stays non-finite for the caller to see.
    const double row = (b.aw + pi) / p.dalfa + 1.0;
    b.i = std::isfinite(row) ? static_cast<int>(row) : 1;
    // A row inside the table is its own wrap; the last row's successor is the first.
    if (b.i >= 1 && b.i < p.nalfa) {
        b.i2 = b.i + 1;
    } else if (b.i == p.nalfa) {
        b.i2 = 1;
    } else {
        b.i = utils::modulus_r_int(b.i, 1, p.nalfa);
        b.i2 = utils::modulus_r_int(b.i + 1, 1, p.nalfa);
    }
    b.x1 = static_cast<double>(b.i - 1) * p.dalfa - pi;
    b.x2 = static_cast<double>(b.i2 - 1) * p.dalfa - pi;
    return b;
}
inline profcoef_bracket_type profcoef_bracket(const profdata_type& p, double alfa, double pi) {
    return profcoef_bracket_unwrapped(p, wrap_angle(alfa, -pi, pi), pi);
}
// Asks the cache for the rows i and i2 of the three tables. Changes no value.
inline void prefetch_profcoef_bracket(const profdata_type& p, const profcoef_bracket_type& b) {
    for (const farray<double, 1>* t : {&p.cl, &p.cd, &p.cm}) {
        __builtin_prefetch(t->data() + (b.i - 1));
        __builtin_prefetch(t->data() + (b.i2 - 1));
    }
}
inline void interpolate_profcoef_in(const profdata_type& p, const profcoef_bracket_type& b, double& cl, double& cd,
                                    double& cm) {
    // The three coefficients share the interval: the weights of the line
    // through its ends (those of intpol_r8) are formed once.
    if (std::abs(b.x1 - b.x2) < 1.0e-7) {
        cl = p.cl(b.i);
        cd = p.cd(b.i);
        cm = p.cm(b.i);
        return;
    }
    const double w1 = (b.aw - b.x2) / (b.x1 - b.x2);
    const double w2 = (b.aw - b.x1) / (b.x2 - b.x1);
    cl = w1 * p.cl(b.i) + w2 * p.cl(b.i2);
    cd = w1 * p.cd(b.i) + w2 * p.cd(b.i2);
    cm = w1 * p.cm(b.i) + w2 * p.cm(b.i2);
}
// Lift, drag and moment coefficients at any angle of attack (rad). Inline,
// so that the callers of every iteration need no call.
inline void interpolate_profcoef(const profdata_type& profdata, double alfa, double& cl, double& cd, double& cm) {
    interpolate_profcoef_in(profdata, profcoef_bracket(profdata, alfa, global_vars::global.pi), cl, cd, cm);
}
// Lift coefficient at an angle in [-pi, pi]; outside it the angle is first
// wrapped as in interpolate_profcoef.
void interpolate_cl(const profdata_type& profdata, double alfa, double& cl);

float intpol4(float x, float x1, float x2, float y1, float y2);
double intpol48(double x, float x1, float x2, float y1, float y2);
double intpol48a(double x, double x1, double x2, float y1, float y2);
double intpol_i_r4(double x, float x1, float x2, int y1, int y2);
farray<float, 1> intpol_r48_v(double x, double x1, double x2, std::span<const float> y1, std::span<const float> y2);
// Interpolation of an angle (rad) across the +-pi seam; result in [-pi, pi).
double intpol_s(double x, double x1, double x2, double y1, double y2);
// Bilinear in the cell [x0, x0 + dx] x [y0, y0 + dy], corners counter-clockwise
// from (x0, y0); points outside are extrapolated. The look-up that gives f2 in
// a cell of (nearly) no area is windturb_tools::intpol_area_degenerate_f2.
double intpol_area(double x, double y, double x0, double y0, double dx, double dy, double f1, double f2, double f3,
                   double f4);
double intpol_area_pol(double r, double theta, double r0, double theta0, double dr, double dtheta, double f1,
                       double f2, double f3, double f4);
namespace detail {
template <class T>
double intpoltable(double x0, double dx, std::span<const T> table, double x) {
    const int n = static_cast<int>(table.size());
    if (n < 1) return 0.0;
    const double q = std::floor((x - x0) / dx);
    if (q < 0.0) return static_cast<double>(table[0]);
    if (q + 1.0 >= static_cast<double>(n)) return static_cast<double>(table[static_cast<std::size_t>(n - 1)]);
    const int m = static_cast<int>(q) + 1;
    const T diff = table[static_cast<std::size_t>(m)] - table[static_cast<std::size_t>(m - 1)];
    return static_cast<double>(table[static_cast<std::size_t>(m - 1)]) +
           ((x - (static_cast<double>(m - 1) * dx + x0)) / dx) * static_cast<double>(diff);
}
}  // namespace detail
// Equidistant table look-ups (entry k at x0 + (k-1)*dx); an empty table gives 0.
// Inline, as the coefficient look-up, so that the stall models, which take
// them for every section at every iteration, need no call.
inline double intpoltable_r8(double x0, double dx, std::span<const double> table, double x) {
    return detail::intpoltable(x0, dx, table, x);
}
inline double intpoltable_r4(double x0, double dx, std::span<const float> table, double x) {
    return detail::intpoltable(x0, dx, table, x);
}
double firstorderfilt(bool newstep, double dt, first_order_filter_type& filt, double x);
// The two halves of firstorderfilt, for filters that share one time constant
// and time step: the decay factor exp(-dt/tau) (0 where the lag has no time
// constant and no time step), and the step with that factor.
double firstorderfilt_decay(double dt, double tau);
// (Inline: the induction grid steps six filters per point.)
inline double firstorderfilt_step(bool newstep, double decay, first_order_filter_type& filt, double x) {
    if (filt.first) {
        filt.y = x;
        filt.first = false;
    }
    if (newstep) filt.y_old = filt.y;
    filt.y = filt.y_old * decay + x * (1.0 - decay);
    return filt.y;
}
double firstorderfilt2(bool newstep, double dt, first_order_filter2_type& filt, double x);

// ---- Rotor polar frames --------------------------------------------------------

// The spanwise direction of a blade (the third axis of the frame of its first
// body, its pitch axis) in the rotor's non-rotating frame. Its direction in the
// rotor plane is the blade's azimuth.
vec3 blade_dir_nonr(const rotor_type& rotor, int iblade);
// The polar frame of a blade turns the rotor's non-rotating axes about the
// rotor axis by the blade's azimuth (above); every section of the blade
// shares it.
void get_trpg_n_tgrp(const rotor_type& rotor, int iblade, int isec, mat33& trpg, mat33& tgrp);
void get_trpg_n_tgrp_bladeroot(const rotor_type& rotor, int iblade, mat33& trpg, mat33& tgrp);

// ---- Periodic azimuthal interpolation ---------------------------------------------

double intpol_pol_vec(double azi, std::span<const double> azi_vec, std::span<const double> f_vec);
double intpol_pol_vec_fast(double azi, std::span<const double> azi_vec, std::span<const double> f_vec, int nazi);
// The interval of intpol_pol_vec_fast on the uniform azimuth grid azi_vec of
// nazi columns: the azimuth alpha brought into [0, 2 pi), the columns k1, k2
// (1-based) at its ends and their azimuths x1, x2 (x2 past 2 pi on the last
// interval). intpol_r8(alpha, x1, x2, f(k1), f(k2)) is the look-up; a grid of
// one column gives k1 = k2 = 1 and x1 = x2. Several fields on one grid share it.
struct pol_bracket_type {
    double alpha = 0.0;
    int k1 = 1, k2 = 1;
    double x1 = 0.0, x2 = 0.0;
};
pol_bracket_type pol_vec_fast_bracket(double azi, std::span<const double> azi_vec, int nazi);
// The line through the values at the two bracketing blades at the grid
// point's own azimuth (a difference of zero).
inline double intpol_pol_vec_v2(std::span<const double> diff_azi_vec, std::span<const double> f_vec) {
    return intpol_r8(0.0, diff_azi_vec[0], diff_azi_vec[1], f_vec[0], f_vec[1]);
}

// ---- Elliptic integrals and vortex kernels -----------------------------------------

double carlson_rf(double x, double y, double z, double errtol);
double carlson_rd(double x, double y, double z, double errtol);
double carlson_rj(double x, double y, double z, double p, double errtol);
double carlson_rc(double x, double y, double errtol);
// Complete integrals E(m), K(m) and Pi(n|m) (m = k^2).
void elliptic_em_fm_pim(double n, double m, double& e, double& k, double& pi_nm);
// Incomplete integrals E(phi|m) and F(phi|m).
void elliptic_inc_em_fm(double phi, double m, double& e, double& f);
// Axial (z-dependent part) and radial velocity induced by a semi-infinite
// vortex cylinder of unit tangential vorticity.
void cylinder_wake_model_simp_v5(double r, double rc, double z_p, double z_0, double& u_z, double& u_r);
vec3 vorxl_3d_vec(const vec3& p, const vec3& a, const vec3& b);
vec3 vorxl_3d_vec_core(const vec3& p, const vec3& a, const vec3& b, double c);
vec3 vorxl_3d_inf_st_vec(const vec3& p, const vec3& a, const vec3& b);
double polyval_5(std::span<const double> c, double x);
double polyval_6(std::span<const double> c, double x);
double polyval_44(std::span<const double> c, double x);

// The log line of an iteration that met no tolerance within its limit.
void log_newton_raphson_limit();

// Newton-Raphson from x0 with f(x, p1, p2) and dfdx(x, p1): at most 101
// updates; the result is the last iterate.
template <class P1, class P2, class F, class D>
double newton_raphson(double x0, const P1& p1, const P2& p2, F f, D dfdx, double tol) {
    double x = x0;
    double step = 2.0 * tol;
    int i = 0;
    do {
        ++i;
        const double x_new = x - f(x, p1, p2) / dfdx(x, p1);
        step = std::abs(x_new - x);
        x = x_new;
        if (i > 100) {
            log_newton_raphson_limit();
            break;
        }
    } while (step > tol);
    return x;
}

// ---- Integrated blade loads ---------------------------------------------------------

farray<double, 1> intpol_r8_v(double x, double x0, double x1, std::span<const double> f0, std::span<const double> f1);
double int_real8_element_linear(double a1, double a2, double b1, double b2, double l);
vec3 int_vec3_element_linear(const vec3& a1, const vec3& a2, const vec3& b1, const vec3& b2, double l);
// Global force of the aerodynamic load from radius r to the tip.
void get_intforce(const rotor_blade_type& blade, double r, vec3& force);
// Mean global force per unit length between r and the next section outboard.
void get_normalizedforce(const rotor_blade_type& blade, double r, vec3& force);
// Global moment of the loads from r to the tip about the section at or below r.
void get_intmoment(const rotor_type& rotor, int iblade, double r, vec3& moment);
// Section nearest to radius r (1..nsec).
int getnearestsecnumber_ae(const rotor_blade_type& blade, double r);

}  // namespace aeroload_tools
