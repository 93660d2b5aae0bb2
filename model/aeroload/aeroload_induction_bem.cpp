/*
 * Computes the velocities a rotor induces on its own blades from the balance of blade forces and
 * air momentum, on a polar grid of azimuths and rings. The input commands are read first, then the
 * state is sized, and after that the post-initialisation fills the radii, the coefficients that
 * give the induction from the thrust coefficient, and the cell areas. The update turns blade loads
 * into thrust coefficients, induction and time-filtered velocities, and interpolates these back to
 * the blade sections. A separate quasi-steady routine iterates on the first azimuth column alone.
 * The grid state hangs on rotor.dyn_induc->bem and carries induced velocities and the coupling
 * factor from one evaluation to the next.
 */
#include "model/aeroload/aeroload_induction_bem.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "NUM_LIB/source/imsl_cs.h"
#include "ffread.h"
#include "logging.h"
#include "model/aeroload/aeroload_dynstall_ateflap.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/genout/data_file.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/utils.h"
#include "string_utils.h"
#include "units.h"

namespace aeroload_induction_bem {

namespace {

// The single-precision constants of the model, widened.
constexpr double sp_1e_6 = 9.999999974752427e-7;       // 1e-6
// Widened, this limit lies about 1.9e-8 below the decimal 0.9999999, so the decimal literal in its
// place would change the quasi-steady results slightly.
constexpr double sp_0_9999999 = 0.9999998807907104;    // 0.9999999
constexpr double sp_1e_4 = 9.999999747378752e-5;       // 1e-4
constexpr double sp_1e_3 = 1.0000000474974513e-3;      // 1e-3
constexpr double sp_0_9 = 0.8999999761581421;          // 0.9

// Start-up time after which the vortex cylinder, the wake rotation and the
// near-wake coupling act (s).
constexpr double t_startup = 10.0;

// The far-wake and near-wake filter settings: weight, tau_coef = (K3, K2,
// K1), tau_fac = K0 of the time-constant polynomial, tau the per-ring
// time-constant factors.
void set_filter(wake_filter_type& f, double weight, double k3, double k2, double k1, double k0) {
    // The cubic coefficient goes to slot 1 and the constant to tau_fac, the order in which taupoly
    // reads them. The per-ring array tau is not touched here; the initialisation sizes it and the
    // update fills it.
    f.weight = weight;
    f.tau_coef(1) = k3;
    f.tau_coef(2) = k2;
    f.tau_coef(3) = k1;
    f.tau_fac = k0;
}

double taupoly(const wake_filter_type& f, double x) {
    return f.tau_coef(1) * x * x * x + f.tau_coef(2) * x * x + f.tau_coef(3) * x + f.tau_fac;
}

vec3 column(const mat33& m, int c) { return vec3{m(1, c), m(2, c), m(3, c)}; }

vec3 sub(const vec3& a, const vec3& b) { return vec3{a(1) - b(1), a(2) - b(2), a(3) - b(3)}; }

// The polar frame at the azimuth theta: the rotor axes e1 and e3 turned about
// the rotor axis e2.
void polar_frame(const rotor_type& rotor, double theta, mat33& trpg) {
    const vec3 e1 = column(rotor.trg, 1), e2 = column(rotor.trg, 2), e3 = column(rotor.trg, 3);
    const double c = std::cos(theta), s = std::sin(theta);
    const vec3 c1 = aeroload_tools::rotate_cs(e1, e2, c, s);
    // Turning e2 about itself leaves it as it is, so the axial direction is shared by the polar
    // frames of all azimuths and only the tangential and radial axes turn.
    const vec3 c2 = aeroload_tools::rotate_cs(e2, e2, c, s);
    const vec3 c3 = aeroload_tools::rotate_cs(e3, e2, c, s);
    for (int i = 1; i <= 3; ++i) {
        trpg(i, 1) = c1(i);
        trpg(i, 2) = c2(i);
        trpg(i, 3) = c3(i);
    }
}

// One filter step; a zero or negative time step passes the input.
double filter_step(bool new_step, double dt, first_order_filter_type& f, double x) {
    // The negated comparison also sends a NaN time step down this path. A zero time constant with
    // a step of 1 replaces the division by dt, which would otherwise fail.
    if (!(dt > 0.0)) {
        f.tau = 0.0;
        return aeroload_tools::firstorderfilt(new_step, 1.0, f, x);
    }
    return aeroload_tools::firstorderfilt(new_step, dt, f, x);
}

// The decay factor of filter_step for the time constant tau, and the step
// with it: one factor serves every filter of a ring.
double filter_decay(double dt, double tau) {
    // This has to mirror the zero-step case of filter_step, with the same pair of step 1 and time
    // constant 0, or the shared decay factor would give another result than the single filter.
    return dt > 0.0 ? aeroload_tools::firstorderfilt_decay(dt, tau) : aeroload_tools::firstorderfilt_decay(1.0, 0.0);
}
double filter_step_with(bool new_step, double dt, double decay, first_order_filter_type& f, double x) {
    if (!(dt > 0.0)) f.tau = 0.0;
    return aeroload_tools::firstorderfilt_step(new_step, decay, f, x);
}

// A speed used as a divisor, kept at least 0.01 in size with its sign.
double floor_speed(double v) { return std::abs(v) < 0.01 ? (v < 0.0 ? -0.01 : 0.01) : v; }

// The yaw factor k(x) = 1 + k1 x + k2 x^2 + k3 x^3, frozen above hi_x.
struct yaw_type {
    // With the defaults the factor is 1 at any x, which means no yaw correction. k_hi is the cubic
    // taken at 0.9, so the factor has no jump where it is frozen.
    double k1 = 0.0, k2 = 0.0, k3 = 0.0;
    double k_hi = 1.0;
    double at(double x) const {
        if (x > 0.9) return k_hi;
        return 1.0 + k1 * x + k2 * x * x + k3 * x * x * x;
    }
};

// chi is the yaw angle in radians; at chi = 0 the three coefficients vanish and the factor is 1.
// For chi = 0.5 they are k1 = -0.1664, k2 = 0.5412 and k3 = -0.5746, which gives 0.870 at x = 0.9.
// The powers of 0.9 are handed in by the caller so that the update can use double-precision values
// and the quasi-steady routine its widened single-precision ones.
yaw_type yaw_coefficients(double chi, double x09, double x09sq, double x09cu) {
    yaw_type y;
    y.k3 = 2.1667 * chi * chi - 0.6481 * chi * chi * chi - 2.0705 * chi;
    y.k2 = 0.8646 * chi * chi * chi - 2.6145 * chi * chi + 2.1735 * chi;
    y.k1 = 0.4438 * chi * chi - 0.164 * chi * chi * chi - 0.5136 * chi;
    y.k_hi = 1.0 + x09 * y.k1 + x09sq * y.k2 + x09cu * y.k3;
    return y;
}

// ---- Input ---------------------------------------------------------------------------

[[noreturn]] void read_error(std::string_view kind, const std::string& filename, const std::string& why = {}) {
    // The function is declared as not returning, so log_error_c must end the run here. The readers
    // go on after a call as if their data were complete.
    logging::log_error_c("Error reading " + std::string(kind) + " " + filename + why);
}

// A count of a data file's first line: a whole number, at least `least`,
// and no more rows than the rest of the file has lines; refused naming the
// file, the line and the count before anything is sized by it.
void check_count(int unit, int n, std::string_view items, int least, std::string_view kind,
                 const std::string& filename) {
    const std::string fault = aeroload_tools::count_fault(unit, n, items, least);
    if (!fault.empty()) read_error(kind, filename, ": " + fault);
}

// The line's word w as a count; refused naming the word when it is no whole number.
int count_word(const std::string& w, int line, std::string_view what, std::string_view kind,
               const std::string& filename) {
    int n = 0;
    if (!ffread::to_int(w, n))
        read_error(kind, filename,
                   ", line " + std::to_string(line) + ": \"" + w + "\" is not a whole number (" + std::string(what) + ")");
    return n;
}

// The next data row of a data file: comment lines (";" first after the
// leading blanks) are skipped. False at the end of the file.
bool next_row(int unit, std::string& line) {
    for (;;) {
        if (units::read_line(unit, line) != 0) return false;
        if (line.size() > 512) line.resize(512);
        const std::string_view t = stringutils::trim_blanks_and_tabs(line);
        // Comment lines alone are skipped. A blank line comes back as an empty row, and the caller
        // decides what a row without numbers means.
        if (!t.empty() && t.front() == ';') continue;
        line = std::string(t);
        return true;
    }
}

// The row count of a data file's first line (word 1).
int header_words(int unit, command_words_type& words, std::string_view kind, const std::string& filename) {
    std::string line;
    // The first line is read directly and not through next_row, so a comment ahead of the row
    // count is not accepted. The words stay in the caller's record, because the a-ct reader also
    // takes its method and sector count from them.
    if (units::read_line(unit, line) != 0) read_error(kind, filename);
    if (line.size() > 512) line.resize(512);
    genout_tools::getwords2(line, words);
    const int n = count_word(std::string(stringutils::trim_trailing_blanks(words.word_vec(1))), 1, "the number of rows",
                             kind, filename);
    check_count(unit, n, "rows", 1, kind, filename);
    return n;
}

// Two-column table rows (custom tip loss, a-CT table): a row with fewer
// than two numbers is a read error.
void read_two_columns(int unit, int nrow, farray<double, 2>& table, std::string_view kind,
                      const std::string& filename) {
    table.allocate(std::max(nrow, 0), 2);
    table.fill(0.0);
    std::string line;
    std::vector<double> v;
    for (int k = 1; k <= nrow; ++k) {
        // The file must hold at least as many data rows as its first line announces; further lines
        // are left unread.
        if (!next_row(unit, line)) read_error(kind, filename);
        if (ffread::reals_from(line, 2, v) != 0) read_error(kind, filename);
        table(k, 1) = v[0];
        table(k, 2) = v[1];
    }
}

// Common start of a file command: the record's file name, the existence
// test and the opened file.
int open_input_file(const command_words_type& words, std::string& filename, std::string_view missing_message) {
    filename = std::string(stringutils::trim_trailing_blanks(words.word_vec(2)));
    // The unit belongs to the calling reader, which closes it after the last row.
    const int unit = aeroload_tools::open_data_file(filename, missing_message);
    if (unit == data_file::no_unit) logging::log_error_c(std::string(missing_message) + filename);
    return unit;
}

// Column 1 of the table is the radius over the rotor radius and column 2 a factor on the tip loss.
// The post-initialisation interpolates the factor to the rings, and the update and the
// quasi-steady routine multiply their own tip-loss factor by it.
void read_custom_tiploss(const command_words_type& words, aeinp_type& aeinp) {
    // A repeated command replaces the table.
    aeinp.custom_tiploss = std::make_shared<custom_tiploss_type>();
    custom_tiploss_type& t = *aeinp.custom_tiploss;
    const int unit = open_input_file(words, t.filename, "Error opening custom tiploss data file ");
    command_words_type hw;
    t.nrow = header_words(unit, hw, "custom tiploss data file", t.filename);
    read_two_columns(unit, t.nrow, t.raw_data, "custom tiploss data file", t.filename);
    units::close(unit);
}

// Column 1 holds the induction a and column 2 the thrust coefficient CT. The flag a_ct_table_read
// is set last, after the order check, and from then on the table takes the place of the cubic at
// the grid points. The negated comparison in the check also refuses NaN.
void read_a_ct_table(const command_words_type& words, aeinp_type& aeinp) {
    aeinp.a_ct_table = std::make_shared<a_ct_table_type>();
    a_ct_table_type& t = *aeinp.a_ct_table;
    const int unit = open_input_file(words, t.filename, "Error opening a_ct_table file ");
    command_words_type hw;
    t.nrow = header_words(unit, hw, "a_ct_table file", t.filename);
    read_two_columns(unit, t.nrow, t.a_ct_table_raw, "a_ct_table file", t.filename);
    units::close(unit);
    // The spline of a over CT needs thrust coefficients that increase.
    for (int k = 2; k <= t.nrow; ++k)
        if (!(t.a_ct_table_raw(k, 2) > t.a_ct_table_raw(k - 1, 2)))
            logging::log_error_c("The thrust coefficients of the a_ct_table file " + t.filename +
                                 " do not increase strictly");
    aeinp.a_ct_table_read = true;
}

// A row holds a radius followed by the four coefficients of the cubic, constant first. The sectors
// follow one another in the file with the same number of rows, and the first line carries the row
// count, the method and, unless it has exactly two words, the number of sectors.
void read_a_ct_data(const command_words_type& words, aeinp_type& aeinp) {
    aeinp.a_ct = std::make_shared<a_ct_data_type>();
    a_ct_data_type& d = *aeinp.a_ct;
    const int unit = open_input_file(words, d.filename, "Error opening a-ct data file ");
    command_words_type hw;
    d.nrow = header_words(unit, hw, "a-ct data file", d.filename);
    d.method = std::string(stringutils::trim_trailing_blanks(hw.word_vec(2)));
    d.nsector = 1;
    if (hw.nwords != 2)
        d.nsector = count_word(std::string(stringutils::trim_trailing_blanks(hw.word_vec(3))), 1,
                               "the number of sectors", "a-ct data file", d.filename);
    // Every sector holds the rows of the first line.
    if (d.nsector < 1) check_count(unit, d.nsector, "sectors", 1, "a-ct data file", d.filename);
    // The product is formed in 64 bits first, so a huge header cannot overflow the int. For
    // example, 100000 sectors of 100000 rows give 10000000000, which is capped at 2147483647 and
    // then checked against the length of the file.
    check_count(unit, static_cast<long long>(d.nsector) * d.nrow > 2147483647LL ? 2147483647 : d.nsector * d.nrow,
                "rows in " + std::to_string(d.nsector) + " sectors of " + std::to_string(d.nrow), 1, "a-ct data file",
                d.filename);
    if (d.method != "linear" && d.method != "akima")
        logging::log_warning_c("In a-ct input: the option word " + d.method + " of " + d.filename +
                               " is neither linear nor akima; the a-ct coefficients of the file are not used");
    d.raw_data.allocate(std::max(d.nsector, 0));
    std::string line;
    std::vector<double> v;
    for (int k = 1; k <= d.nsector; ++k) {
        farray<double, 2>& data = d.raw_data(k).data;
        data.allocate(std::max(d.nrow, 0), 5);
        data.fill(0.0);
        for (int r = 1; r <= d.nrow; ++r) {
            if (!next_row(unit, line)) read_error("a-ct data file", d.filename);
            // A row with too few numbers stays zero.
            if (ffread::reals_from(line, 5, v) != 0) continue;
            for (int c = 1; c <= 5; ++c) data(r, c) = v[static_cast<std::size_t>(c - 1)];
        }
    }
    units::close(unit);
}

// The switch rule: on when the number truncated is 1, never off.
void switch_on(const command_words_type& words, masterfile_type* masterfile, bool& sw, std::string_view message) {
    double x = 0.0;
    genout_tools::get_parameters(words, 2, 1, &x, masterfile);
    if (input_tools::trunc_int(x) != 1) return;
    sw = true;
    if (!message.empty()) input_tools::log_text(message);
}

void read_filter(const command_words_type& words, masterfile_type* masterfile, std::shared_ptr<wake_filter_type>& f) {
    double v[5];
    // The line needs five numbers in the order weight, K3, K2, K1, K0. A repeated command
    // overwrites the same record, and a filter that was not given gets its defaults in the
    // initialisation.
    genout_tools::get_parameters(words, 2, 5, v, masterfile);
    if (!f) f = std::make_shared<wake_filter_type>();
    set_filter(*f, v[0], v[1], v[2], v[3], v[4]);
}

// ---- Post-initialisation helpers ---------------------------------------------------

// Rows lo, hi of a table whose first column holds increasing radii, for the
// radius r; beyond the last row both are the last row.
void row_search(int nrow, double r, const farray<double, 2>& radii, int& lo, int& hi) {
    if (nrow < 2) {
        lo = hi = 1;
        return;
    }
    // With radii 0.2, 0.5 and 1.0, r = 0.6 gives rows 2 and 3, and r = 0.1 gives rows 1 and 2, so
    // a radius below the table is extrapolated from its first two rows. The margin of 1e-4 lets r
    // = 1.00005 still count as inside the last interval instead of falling beyond it.
    for (int k = 2; k <= nrow; ++k)
        if (r - 1e-4 <= radii(k, 1)) {
            hi = k;
            lo = k - 1;
            return;
        }
    lo = hi = nrow;
}

// A cell reaches halfway to the neighbouring rings, and the first and last rings get a half-width
// cell. The extra element n + 1 is the whole annulus, which equals nazi times the sum of the
// cells. For radii 0.2, 0.6 and 1.0 with rr = 10 m, the rings cover 12 pi, 48 pi and 36 pi,
// together the 96 pi of the annulus. The means over the grid divide by that element, so a change
// to the cells must keep this sum.
void make_areas(bem_state_type& bem, double rr) {
    const int n = bem.nrad;
    const double pi = global_vars::global.pi;
    bem.area.allocate(n + 1);
    auto rho = [&](int i) { return rr * bem.radius_nd(i); };
    auto edge = [&](int i) { return rr * (bem.radius_nd(i) + bem.radius_nd(i + 1)) / 2.0; };
    bem.area(1) = pi * (edge(1) * edge(1) - rho(1) * rho(1)) / bem.nazi;
    for (int i = 2; i <= n - 1; ++i) bem.area(i) = pi * (edge(i) * edge(i) - edge(i - 1) * edge(i - 1)) / bem.nazi;
    bem.area(n) = pi * (rho(n) * rho(n) - edge(n - 1) * edge(n - 1)) / bem.nazi;
    bem.area(n + 1) = pi * (rho(n) * rho(n) - rho(1) * rho(1));
}

// ---- a-CT relation of the quasi-steady induction -------------------------------

// A(x) of the signed thrust coefficient x: the table's spline or the
// point's cubic below 2.5, the tangent line from 2.5 on.
double a_of_ct_signed(const bem_state_type& bem, const aeinp_type& aeinp, const fixed_array<double, 4>& c, double x) {
    const bool table = aeinp.a_ct_table_read;
    const int nintv = table ? aeinp.a_ct_table->nrow - 1 : 0;
    // Unlike calculate_a_from_ct, this works with the signed coefficient: a negative x goes
    // straight into the spline or the cubic and is not mirrored.
    if (x < 2.5) {
        if (table) return imsl_cs::dcsval(x, nintv, bem.akima_a_ct_break.data(), bem.akima_a_ct_coef.data());
        return c(1) + c(2) * x + c(3) * x * x + c(4) * x * x * x;
    }
    double f0 = 0.0, s = 0.0;
    if (table) {
        f0 = imsl_cs::dcsval(2.5, nintv, bem.akima_a_ct_break.data(), bem.akima_a_ct_coef.data());
        s = imsl_cs::dcsder(1, 2.5, nintv, bem.akima_a_ct_break.data(), bem.akima_a_ct_coef.data());
    } else {
        f0 = c(1) + 2.5 * c(2) + 6.25 * c(3) + 15.625 * c(4);
        s = c(2) + 5.0 * c(3) + 18.75 * c(4);
    }
    // Value and slope both match at 2.5, so the curve has no kink for the iteration to hang on.
    // With the default cubic f0 is 2.3609 and s is 2.1946, so x = 3 gives 3.4583.
    return f0 + s * (x - 2.5);
}

// The Prandtl tip-loss factor of B blades at the radius x (over the rotor
// radius) and the flow angle phi.
// The update step takes its limits in double precision, the quasi-steady
// induction in single precision.
// prandtl_of_sine takes the sine of the limited flow angle, sin(max(|phi|, 1e-4)).
double prandtl_of_sine(int nblades, double x, double s, bool single) {
    // The cap on x keeps the tip from giving an exponent of zero, which would make the loss factor
    // zero. For three blades, x = 0.9 and s = 0.1 the exponent is -0.3 / 0.18 = -1.667 and the
    // factor is 0.879. The floor on the result protects the later division of the thrust
    // coefficient by it.
    x = std::min(x, single ? sp_0_9999999 : 0.9999999);
    const double g = std::max(-nblades * (1.0 - x) / (2.0 * x * s), -100.0);
    return std::max(2.0 / global_vars::global.pi * std::acos(std::exp(g)), single ? sp_1e_3 : 1e-3);
}
// The tip-loss factor of the update step (double-precision limits) at the
// inflow direction (x, y) in the polar frame, with the sine of the flow angle
// as flow_angle_sine gives it: the exponent -nb (1 - r) / (2 r s) taken as
// -k h / |y|, where k = nb (1 - r) / (2 r) belongs to the ring, h is the
// direction's length and s = |y| / h, without forming s.
struct ring_tiploss_type {
    double k = 0.0;            // nb (1 - r) / (2 r), r the ring's radius over the rotor radius
    double two_over_pi = 0.0;  // 2 / pi
    double s_min = 0.0;        // sin(1e-4)
};
ring_tiploss_type ring_tiploss(int nblades, double x) {
    // The same cap as in prandtl_of_sine with its double-precision limit, so both ways of forming
    // the factor agree at the tip.
    x = std::min(x, 0.9999999);
    ring_tiploss_type t;
    t.k = nblades * (1.0 - x) / (2.0 * x);
    t.two_over_pi = 2.0 / global_vars::global.pi;
    t.s_min = std::sin(1e-4);
    return t;
}
double prandtl_of_direction(const ring_tiploss_type& t, double y, double x) {
    // The arguments come with the axial component y first, as in atan2. The lower limit of 1e-4 on
    // the angle concerns directions close to the positive x axis only; with x negative the angle
    // is near pi and the limit does not act. A vanishing y then drives the exponent to minus
    // infinity, which the bound of -100 turns into a factor of 1. The branch for zero length
    // avoids 0 / 0.
    const double h = std::sqrt(x * x + y * y);
    double g = 0.0;
    if (h == 0.0)
        g = -t.k / std::sin(std::max(std::abs(std::atan2(y, x)), 1e-4));
    else if (x > 0.0 && std::abs(y) < t.s_min * h)
        g = -t.k / t.s_min;
    else
        g = -(t.k * h) / std::abs(y);
    g = std::max(g, -100.0);
    return std::max(t.two_over_pi * std::acos(std::exp(g)), 1e-3);
}
double prandtl(int nblades, double x, double phi, bool single) {
    return prandtl_of_sine(nblades, x, std::sin(std::max(std::abs(phi), single ? sp_1e_4 : 1e-4)), single);
}

}  // namespace

// ---- Input ---------------------------------------------------------------------------

void get_induction_bem_input(masterfile_type*& masterfile, aeinp_type& aeinp) {
    line_type line;
    command_words_type words;
    for (;;) {
        // Commands may come in any order until the end line, and empty lines are passed over. Data
        // files named by a command are read at once, so their errors appear while the input is
        // still being read.
        input_tools::next_line(masterfile, line, words);
        const std::string w1(stringutils::trim_trailing_blanks(input_tools::word(words, 1)));
        if (w1 == "use_mean_average_load") {
            aeinp.use_mean_average_load = true;
        } else if (w1 == "only_lift_for_momentum_balancing") {
            switch_on(words, masterfile, aeinp.only_lift_for_momentum_balancing,
                      "In BEM induction, only lift is used for momentum balancing");
        } else if (w1 == "wake_rot_effect") {
            switch_on(words, masterfile, aeinp.wake_rot_effect,
                      "The wake rotation effect is included when calculating axial induction");
        } else if (w1 == "vortex_cylinder_model") {
            switch_on(words, masterfile, aeinp.vortex_cylinder_model,
                      "The vortex cylinder model is used when calculating induction");
        } else if (w1 == "tip_loss_sectional_angle") {
            switch_on(words, masterfile, aeinp.tip_loss_sectional_angle,
                      "The modified tip-loss factor is computed using the sectional flow angle");
        } else if (w1 == "nazi") {
            double x = 0.0;
            genout_tools::get_parameters(words, 2, 1, &x, masterfile);
            const int n = input_tools::nint(x);
            // Zero is accepted and later means the default of 16 azimuths. The upper limit is
            // tested before the value is stored, since nazi sizes the whole grid in the
            // initialisation.
            if (n < 0)
                logging::log_error_cic("The number of azimuth points nazi must not be negative; command line ",
                                       masterfile->line_nr,
                                       " Masterfile name: " +
                                           std::string(stringutils::trim_trailing_blanks(masterfile->name)));
            if (n > aeroload_tools::max_azimuth_points)
                logging::log_error_cic("The number of azimuth points nazi " + std::to_string(n) + " is more than the " +
                                           std::to_string(aeroload_tools::max_azimuth_points) +
                                           " allowed; command line ",
                                       masterfile->line_nr,
                                       " Masterfile name: " +
                                           std::string(stringutils::trim_trailing_blanks(masterfile->name)));
            aeinp.nazi = n;
        } else if (w1 == "fw") {
            read_filter(words, masterfile, aeinp.bem_fw);
        } else if (w1 == "nw") {
            read_filter(words, masterfile, aeinp.bem_nw);
        } else if (w1 == "custom_tiploss") {
            read_custom_tiploss(words, aeinp);
        } else if (w1 == "a-ct-filename") {
            read_a_ct_data(words, aeinp);
        } else if (w1 == "a_ct_table") {
            read_a_ct_table(words, aeinp);
        } else if (w1 == "radial_induc") {
            switch_on(words, masterfile, aeinp.radial_induc, "");
        } else if (w1.empty()) {
        } else if (w1 == "end") {
            input_tools::log_text("dynamic inflow commands read with succes");
            return;
        } else {
            logging::log_error_cic(
                "Error in command line ", masterfile->line_nr,
                " Masterfile name: " + std::string(stringutils::trim_trailing_blanks(masterfile->name)) + " - " +
                    aeroload_tools::unknown_command_text(
                        w1, "bemwake_method sub-block",
                        "use_mean_average_load, only_lift_for_momentum_balancing, wake_rot_effect, "
                        "vortex_cylinder_model, tip_loss_sectional_angle, nazi, fw, nw, custom_tiploss, "
                        "a-ct-filename, a_ct_table, radial_induc, end"));
        }
    }
}

// ---- State and initialisation ---------------------------------------------------------

void get_induction_bem_init(rotor_type& rotor, aeinp_type& aeinp) {
    input_tools::log_text("Initialization of rotor induction");
    // The default weights of far and near wake, 0.4153 and 0.5847, add up to 1, so a steady
    // induction passes through the two filters unchanged. Weights from the input are not
    // normalised here, and a sum other than 1 scales the induced velocity.
    if (!aeinp.bem_fw) {
        aeinp.bem_fw = std::make_shared<wake_filter_type>();
        set_filter(*aeinp.bem_fw, 0.4153, 0.0, -0.1667, 0.0881, 2.0214);
    }
    if (!aeinp.bem_nw) {
        aeinp.bem_nw = std::make_shared<wake_filter_type>();
        set_filter(*aeinp.bem_nw, 0.5847, 0.0, -0.7048, 0.1819, 0.7329);
    }
    const std::string rname(stringutils::trim_trailing_blanks(rotor.name));
    if (rotor.nblades < 1) logging::log_error_c("BEM induction: rotor " + rname + " has no blades");
    const int nrad = rotor.blade(1).nsec;
    // The wake rotation sweep needs one inner section with a trailing point on either side, hence
    // three sections. With two sections there is no inner section and just one trailing point.
    const int nmin = aeinp.wake_rot_effect ? 3 : 2;
    if (nrad < nmin)
        logging::log_error_cic("BEM induction: rotor " + rname + " has ", nrad,
                               aeinp.wake_rot_effect
                                   ? " aerodynamic sections per blade; at least 3 are needed with the wake rotation effect"
                                   : " aerodynamic sections per blade; at least 2 are needed");
    // Ring i of the grid is section i of each blade. The update indexes the sections of all blades
    // by the ring number, so a blade with another count would be read out of range.
    for (int b = 2; b <= rotor.nblades; ++b)
        if (rotor.blade(b).nsec != nrad)
            logging::log_error_cici("BEM induction: rotor " + rname + ": blade ", b,
                                    " has another number of aerodynamic sections than blade 1: ", rotor.blade(b).nsec);

    rotor.dyn_induc->bem = std::make_shared<bem_state_type>();
    bem_state_type& bem = *rotor.dyn_induc->bem;
    bem.nrad = nrad;
    bem.nazi = aeinp.nazi != 0 ? aeinp.nazi : 16;
    const int nazi = bem.nazi;
    // The inner sections are the control points and the trailing points lie between sections: 20
    // sections give 18 control points and 19 trailing points.
    const int ncp = nrad - 2, ntp = nrad - 1;
    aeinp.bem_fw->tau.allocate(nrad);
    aeinp.bem_fw->tau.fill(0.0);
    aeinp.bem_nw->tau.allocate(nrad);
    aeinp.bem_nw->tau.fill(0.0);

    // The azimuths start at 0 and stop one spacing short of the full turn, so the last interval
    // closes back onto the first point. With 16 points the spacing is 0.3927 rad and the last
    // point lies at 5.8905 rad.
    const double d = 2.0 * global_vars::global.pi / nazi;
    bem.azimuth.allocate(nazi);
    bem.azimuth_positive.allocate(nazi);
    for (int j = 1; j <= nazi; ++j) {
        bem.azimuth_positive(j) = (j - 1) * d;
        bem.azimuth(j) = utils::mod_pi(bem.azimuth_positive(j));
    }
    auto zeros = [](farray<double, 1>& a, int n) {
        a.allocate(std::max(n, 0));
        a.fill(0.0);
    };
    zeros(bem.am_norm, nrad);
    zeros(bem.ct_ave, nrad);
    zeros(bem.ct_int_disc, nrad);
    bem.bem_ds_dr.allocate(rotor.nblades, nrad);
    bem.bem_ds_dr.fill(1.0);
    if (aeinp.use_mean_average_load) bem.vfree_pol_ave.allocate(nrad);
    bem.grid.allocate(nazi, nrad);
    zeros(bem.gammael, nrad);
    zeros(bem.ks, nrad);
    zeros(bem.ct_rot, nrad);
    zeros(bem.ct_eff, nrad);
    zeros(bem.r_bem, nrad);
    zeros(bem.r_cp, ncp);
    zeros(bem.r_tp, ntp);
    zeros(bem.y_bem, nrad);
    zeros(bem.y_cp, ncp);
    zeros(bem.y_tp, ntp);

    induction_state_type& induc = *rotor.dyn_induc;
    induc.blade.allocate(rotor.nblades);
    for (int b = 1; b <= rotor.nblades; ++b) induc.blade(b).sec.allocate(rotor.blade(b).nsec);

    zeros(bem.a_pl_inf, ncp);
    zeros(bem.gamma_t, ntp);
    if (aeinp.vortex_cylinder_model) {
        zeros(bem.akima_y_r_break, nrad);
        bem.akima_y_r_coef.allocate(4, nrad);
        bem.akima_y_r_coef.fill(0.0);
        zeros(bem.delta_u_ax, ncp);
        zeros(bem.u_r, ncp);
        bem.imr.allocate(ncp, ntp);
        bem.imr.fill(0.0);
        bem.ima_diff.allocate(ncp, ntp);
        bem.ima_diff.fill(0.0);
    }
    // These are time constants in seconds. The first smooths the signal that tells a turning rotor
    // from a stopped one, the second the rotor speed itself.
    bem.fvar_rotating.tau = 2.0;
    bem.fvar_omega.tau = 0.5;
    if (aeinp.a_ct_table) {
        const a_ct_table_type& t = *aeinp.a_ct_table;
        zeros(bem.akima_a_ct_break, t.nrow);
        bem.akima_a_ct_coef.allocate(4, std::max(t.nrow, 0));
        bem.akima_a_ct_coef.fill(0.0);
        std::vector<double> ct(static_cast<std::size_t>(std::max(t.nrow, 0))), a(ct.size());
        // The spline runs with CT as abscissa and a as ordinate, the reverse of the column order
        // in the file. This is why the reader insists on strictly increasing CT values.
        for (int k = 1; k <= t.nrow; ++k) {
            a[static_cast<std::size_t>(k - 1)] = t.a_ct_table_raw(k, 1);
            ct[static_cast<std::size_t>(k - 1)] = t.a_ct_table_raw(k, 2);
        }
        if (t.nrow > 0)
            imsl_cs::dcsakm(t.nrow, ct.data(), a.data(), bem.akima_a_ct_break.data(), bem.akima_a_ct_coef.data());
    }
    bem.fvar_kfw.allocate(nrad);
    bem.kfw.allocate(nrad);
    // A coupling factor of 1 leaves the blade loads unscaled. The update multiplies the loads by
    // it and divides by it, so it must be set before the first call.
    bem.kfw.fill(1.0);
    bem.ncp = ncp;
    bem.ntp = ntp;
}

// ---- Post-initialisation --------------------------------------------------------------

void get_induction_bem_post_init(rotor_type& rotor, const aeinp_type& aeinp) {
    bem_state_type& bem = *rotor.dyn_induc->bem;
    const int nrad = bem.nrad, nazi = bem.nazi;
    const double rr = rotor.radius;
    const double pi = global_vars::global.pi;

    if (!bem.radius_nd.allocated()) {
        bem.radius_nd.allocate(nrad);
        for (int n = 1; n <= nrad; ++n) {
            // Component 2 is along the rotor axis, so components 1 and 3 give the distance from
            // the axis. The explicit NaN test is needed because std::max would hand back a NaN in
            // its first place, as arises from 0 / 0 for a rotor of zero radius with the section on
            // the axis.
            const vec3 p = utils::matmul(rotor.tgr, sub(rotor.blade(1).sec(n).pos_g, rotor.center_g));
            const double q = std::sqrt(p(1) * p(1) + p(3) * p(3)) / rr;
            bem.radius_nd(n) = std::isnan(q) ? 1e-4 : std::max(q, 1e-4);
        }
    }

    if (!aeinp.a_ct) {
        // These default coefficients stay close to momentum theory at moderate load: CT = 0.8889
        // gives a = 0.327, against 1/3 from CT = 4 a (1 - a).
        for (int j = 1; j <= nazi; ++j)
            for (int i = 1; i <= nrad; ++i) bem.grid(j, i).a_ct_poly = fixed_array<double, 4>{0.0, 0.246, 0.0586, 0.0883};
    } else {
        const a_ct_data_type& d = *aeinp.a_ct;
        const std::string method(stringutils::trim_trailing_blanks(d.method));
        if (d.nsector >= 1 && d.nrow >= 1) {
            const double dpsi = 2.0 * pi / d.nsector;
            for (int j = 1; j <= nazi; ++j) {
                const double psi = (2.0 * j - 2.0) * pi / nazi;
                // Sector k applies at the azimuth (k - 1) dpsi, and points in between are
                // interpolated with the next sector. With 4 sectors and 16 azimuths, j = 4 lies at
                // 3 pi / 8, so k0 = 0 and sectors 1 and 2 are used. For j = 16 at 15 pi / 8, k0 =
                // 3 and the pair is 4 and 1, closing the circle.
                const int k0 = static_cast<int>(std::floor(psi / dpsi));
                const int kl = std::clamp(k0 + 1, 1, d.nsector);
                const int kr = kl == d.nsector ? 1 : kl + 1;
                const double psil = 2.0 * k0 * pi / d.nsector;
                for (int i = 1; i <= nrad; ++i) {
                    const double r = bem.radius_nd(i);
                    int lo = 1, hi = 1;
                    // The pair of rows is found in sector 1 and used for the other sectors too, so
                    // the sectors must list the same radii in the same rows.
                    row_search(d.nrow, r, d.raw_data(1).data, lo, hi);
                    const farray<double, 2>& dl = d.raw_data(kl).data;
                    const farray<double, 2>& dr = d.raw_data(kr).data;
                    bem_grid_point_type& g = bem.grid(j, i);
                    if (method == "linear") {
                        const double rlo = dl(lo, 1), rhi = dl(hi, 1);
                        for (int m = 1; m <= 4; ++m) {
                            if (lo == hi) {
                                // One row, or a radius beyond the last row: the row's
                                // coefficients, interpolated in azimuth only.
                                g.a_ct_poly(m) = aeroload_tools::intpol_r8(psi, psil, psil + dpsi, dl(lo, m + 1),
                                                                           dr(lo, m + 1));
                            } else {
                                g.a_ct_poly(m) = aeroload_tools::intpol_area(psi, r, psil, rlo, dpsi, rhi - rlo,
                                                                             dl(lo, m + 1), dr(lo, m + 1), dr(hi, m + 1),
                                                                             dl(hi, m + 1));
                            }
                        }
                    } else if (method == "akima") {
                        input_tools::log_text("In a-ct input: Akima option is no longer available");
                    }
                }
            }
        }
    }

    if (aeinp.custom_tiploss) {
        const custom_tiploss_type& t = *aeinp.custom_tiploss;
        bem.custom_tiploss_f.allocate(nrad);
        for (int i = 1; i <= nrad; ++i) {
            const double r = bem.radius_nd(i);
            int lo = 1, hi = 1;
            row_search(t.nrow, r, t.raw_data, lo, hi);
            bem.custom_tiploss_f(i) = t.nrow < 1 ? 1.0
                                                 : aeroload_tools::intpol_r8(r, t.raw_data(lo, 1), t.raw_data(hi, 1),
                                                                             t.raw_data(lo, 2), t.raw_data(hi, 2));
        }
    }

    // The areas have to exist before the grid means are asked for; without them grid_mean returns
    // zero.
    make_areas(bem, rr);
    bem.ct_radial.allocate(nrad);
    bem.ct_radial.fill(0.0);
}

// ---- a from CT --------------------------------------------------------------------------

void calculate_a_from_ct(const rotor_type& rotor, const aeinp_type& aeinp, const fixed_array<double, 4>& coef,
                         double ct, double& a) {
    // The relation is evaluated at the size of CT and the sign is put back at the end, so it is
    // odd in CT: with the default coefficients CT = 0.8 gives a = 0.280 and CT = -0.8 gives
    // -0.280. When the induction is imposed and the size of CT is below 2.5, the function returns
    // early and the caller's a keeps its value, so a must hold something meaningful on entry.
    const bem_state_type& bem = *rotor.dyn_induc->bem;
    const double x = std::abs(ct);
    const bool table = aeinp.a_ct_table_read && aeinp.a_ct_table;
    const int nintv = table ? aeinp.a_ct_table->nrow - 1 : 0;
    double f = 0.0;
    if (x < 2.5) {
        if (bem.grid_a_from_action) return;
        if (table)
            f = imsl_cs::dcsval(x, nintv, bem.akima_a_ct_break.data(), bem.akima_a_ct_coef.data());
        else
            f = ((coef(4) * x * x * x + coef(3) * x * x) + coef(2) * x) + coef(1);
    } else {
        // From 2.5 on the curve continues along its tangent, as in a_of_ct_signed. This keeps the
        // induction from growing with the cube of CT, or a table from being used beyond this
        // point.
        double s = 0.0, f0 = 0.0;
        if (table) {
            s = imsl_cs::dcsder(1, 2.5, nintv, bem.akima_a_ct_break.data(), bem.akima_a_ct_coef.data());
            f0 = imsl_cs::dcsval(2.5, nintv, bem.akima_a_ct_break.data(), bem.akima_a_ct_coef.data());
        } else {
            s = 3.0 * coef(4) * 6.25 + 2.0 * coef(3) * 2.5 + coef(2);
            f0 = coef(4) * 15.625 + coef(3) * 6.25 + coef(2) * 2.5 + coef(1);
        }
        f = f0 + (x - 2.5) * s;
    }
    a = ct < 0.0 ? -std::abs(f) : std::abs(f);
}


// ---- Rotor-plane queries -------------------------------------------------------------

double get_azi(const rotor_type& rotor, const aero_section_type& section) {
    // The azimuth is zero along rotor axis 3 and counts positive the way the rotor turns, so a
    // point on the positive axis 1 gives pi / 2 for one rotation sense and -pi / 2 for the other.
    // Within 1e-6 m of the axis the direction is undefined and 0 is returned.
    const vec3 p = utils::matmul(rotor.tgr, sub(section.pos_g, rotor.center_g));
    if (std::sqrt(p(1) * p(1) + p(3) * p(3)) < sp_1e_6) return 0.0;
    if (rotor.no_sec_rotation == 1) return std::atan2(p(1), p(3));
    return std::atan2(-p(1), p(3));
}

namespace {

// The area mean over the grid of one vector of the grid points; zero for a
// rotor without BEM state or without area.
template <class F>
vec3 grid_mean(const rotor_type& rotor, F value) {
    // Each grid value is weighted with its cell area and the sum divided by the annulus area.
    // Because the cells add up to that annulus, a uniform field comes back unchanged.
    vec3 v{0.0, 0.0, 0.0};
    if (!rotor.dyn_induc || !rotor.dyn_induc->bem) return v;
    const bem_state_type& bem = *rotor.dyn_induc->bem;
    if (!bem.area.allocated()) return v;
    for (int i = 1; i <= bem.nrad; ++i)
        for (int j = 1; j <= bem.nazi; ++j) {
            const vec3& w = value(bem.grid(j, i));
            for (int c = 1; c <= 3; ++c) v(c) = v(c) + bem.area(i) * w(c);
        }
    const double total = bem.area(bem.nrad + 1);
    if (!(total > 0.0)) return vec3{0.0, 0.0, 0.0};
    for (int c = 1; c <= 3; ++c) v(c) = v(c) / total;
    return v;
}

}  // namespace

void get_rotor_mean_induc(const rotor_type& rotor, vec3& v) {
    // The mean is turned into rotor coordinates, where component 2 is axial. The mean wind speed
    // below stays in global coordinates, so the two results cannot be added directly.
    v = grid_mean(rotor, [](const bem_grid_point_type& g) -> const vec3& { return g.vinduc_gl; });
    v = utils::matmul(rotor.tgr, v);
}

void get_rotor_average_windspeed(const rotor_type& rotor, vec3& v) {
    v = grid_mean(rotor, [](const bem_grid_point_type& g) -> const vec3& { return g.vfree_gl; });
}

// ---- Update step -------------------------------------------------------------------

// The small products of the update are inlined into it.
[[gnu::flatten]] void get_induction_bem_update(rotor_type& rotor, aeinp_type& aeinp, bool new_step, vec3& vinf) {
    // The free wind at the grid points must be set before the call. The blade loads are built with
    // the induced velocities and coupling factors left by the previous evaluation, so the phases
    // form one pass of a loop closed over time and their order matters.
    bem_state_type& bem = *rotor.dyn_induc->bem;
    const int nrad = bem.nrad, nazi = bem.nazi, nb = rotor.nblades;
    const int ncp = bem.ncp, ntp = bem.ntp;
    const double rr = rotor.radius;
    const double pi = global_vars::global.pi;
    const double twopi = 2.0 * pi;
    const double dt = global_vars::global.deltat;
    const double t = global_vars::global.time;
    const int rot_sense = rotor.no_sec_rotation;
    const bool method2 = aeinp.induction_method == 2;
    const vec3 e2 = column(rotor.trg, 2);

    // The phases visit the grid ring by ring across the azimuth columns: the
    // grid is asked for as one block first.
    aeroload_tools::prefetch_range(bem.grid.data(), sizeof(bem_grid_point_type) * bem.grid.size());

    // ---- Phase A: rotor frame, filters and time constants ----
    for (int i = 1; i <= nrad; ++i) {
        // The radii are averaged over the blades, so the rings follow blades that bend. The floor
        // of 1e-4 keeps the later divisions by the radius finite.
        double s = 0.0;
        for (int b = 1; b <= nb; ++b) {
            const vec3 p = utils::matmul(rotor.tgr, sub(rotor.blade(b).sec(i).pos_g, rotor.center_g));
            s += std::max(std::sqrt(p(1) * p(1) + p(3) * p(3)) / rr, 1e-4);
        }
        bem.radius_nd(i) = s / nb;
    }
    make_areas(bem, rr);

    // The induction is faded by f_run and not switched: the on/off signal for a speed of 0.1 rad/s
    // passes a slow filter. Below 1e-4 the remainder is cut to exactly zero.
    const double omega_f = filter_step(new_step, dt, bem.fvar_omega, std::abs(rotor.omega_r(2)));
    const double indicator = omega_f < 0.1 ? 0.0 : 1.0;
    double f_run = filter_step(new_step, dt, bem.fvar_rotating, indicator);
    if (f_run < 1e-4) f_run = 0.0;

    bem.wsp_rotor = std::max(utils::vec3_length(vinf), 0.01);
    rotor.tsr = rr * omega_f / bem.wsp_rotor;

    std::vector<double> plusaz(static_cast<std::size_t>(std::max(nb, 0)) + 1), minusaz(plusaz.size());

    double f_nw = 1.0, f_fw = 1.0;
    {
        // Between t_fade(1) and t_fade(2) the factors on the wake time constants drop along a
        // squared sine to 0.05 and 0.01, stay there until t_fade(3) and climb back to 1 by
        // t_fade(4). With t1 = 100 and t2 = 110, t = 105 gives sigma = 0.5, so f_nw = 0.525 and
        // f_fw = 0.505. Small factors make the wake settle quickly.
        const double t1 = bem.t_fade(1), t2 = bem.t_fade(2), t3 = bem.t_fade(3), t4 = bem.t_fade(4);
        if (t <= t1) {
        } else if (t <= t2) {
            const double s = std::sin(pi / 2.0 * (t - t1) / (t2 - t1));
            const double sigma = s * s;
            f_nw = 1.0 - 0.95 * sigma;
            f_fw = 1.0 - 0.99 * sigma;
        } else if (t <= t3) {
            f_nw = 0.05;
            f_fw = 0.01;
        } else if (t <= t4) {
            const double s = std::sin(pi / 2.0 * (t - t3) / (t4 - t3));
            const double sigma = s * s;
            f_nw = 0.05 + 0.95 * sigma;
            f_fw = 0.01 + 0.99 * sigma;
        }
    }

    if (new_step) {
        for (int j = 1; j <= nazi; ++j) {
            const double psi = bem.azimuth(j);
            mat33 trpg;
            // The azimuth is counted the way the rotor turns, so the angle about e2 changes sign
            // for the other rotation sense. The frames are kept for repeated evaluations of the
            // same step.
            polar_frame(rotor, rot_sense == 1 ? psi : -psi, trpg);
            const mat33 tgrp = utils::transpose(trpg);
            for (int i = 1; i <= nrad; ++i) {
                bem.grid(j, i).trpg = trpg;
                bem.grid(j, i).tgrp = tgrp;
            }
        }
    }
    // The polar frame of a section is that of its blade.
    for (int b = 1; b <= nb; ++b) {
        const int ns = rotor.blade(b).nsec;
        if (ns < 1) continue;
        mat33 trpg_b, tgrp_b;
        aeroload_tools::get_trpg_n_tgrp(rotor, b, 1, trpg_b, tgrp_b);
        for (int s = 1; s <= ns; ++s) {
            aero_section_type& sec = rotor.blade(b).sec(s);
            sec.trpg_sec = trpg_b;
            sec.tgrp_sec = tgrp_b;
        }
    }
    for (int i = 1; i <= nrad; ++i) bem.am_norm(i) = bem.radius_nd(i) * omega_f * rr;

    vec3 vinduc;
    get_rotor_mean_induc(rotor, vinduc);
    bem.vinduc_ax = vinduc(2);
    // For a rotor turning the other way the sideways component is mirrored, so the yaw and skew
    // formulas below need no second form. vinf is a reference, and the caller finds its component
    // 1 with the opposite sign afterwards.
    if (rot_sense == 0) {
        vinduc(1) = -vinduc(1);
        vinf(1) = -vinf(1);
    }
    // Taking the size of the axial component keeps the angle between 0 and pi / 2, whichever side
    // of the rotor the wind comes from.
    const double chi = std::atan2(std::sqrt(vinf(1) * vinf(1) + vinf(3) * vinf(3)), std::abs(vinf(2)));
    const yaw_type yaw = yaw_coefficients(chi, 0.9, 0.81, 0.729);
    {
        const vec3 w{vinf(1) + vinduc(1), vinf(2) + vinduc(2), vinf(3) + vinduc(3)};
        // The wake is skewed by the wind together with the mean induction, not by the wind alone.
        // The two angles are split along rotor axes 1 and 3 and enter the axial induction as two
        // separate factors.
        bem.skew_angle_x = -std::atan2(w(1), std::abs(w(2)));
        bem.skew_angle_z = -std::atan2(w(3), std::abs(w(2)));
    }
    const double tan_x = std::tan(0.4 * bem.skew_angle_x);
    const double tan_z = std::tan(0.4 * bem.skew_angle_z);

    wake_filter_type& fw = *aeinp.bem_fw;
    for (int i = 1; i <= nrad; ++i) {
        const double x = bem.radius_nd(i);
        fw.tau(i) = rr * taupoly(fw, x);
        if (aeinp.bem_nw) aeinp.bem_nw->tau(i) = rr * taupoly(*aeinp.bem_nw, x);
    }
    // The axial wind as a divisor is kept at least 0.01 m/s in size.
    const double v2 = floor_speed(vinf(2));
    // The cap of 0.4 keeps the far-wake divisor 1 - 1.9266 a_m at 0.229 or more; it would reach
    // zero near a_m = 0.52. For a_m = 0.3, v2 = 10 m/s, a radius of 50 m and default settings, the
    // time constants at the tip are about 23.0 s for the far wake and 1.2 s for the near wake.
    const double a_m = std::min(std::abs(vinduc(2) / v2), 0.4);
    const double s_fw = std::abs(f_fw / ((1.0 - 1.9266 * a_m) * v2));
    const double s_nw = std::abs(f_nw / ((1.0 - 0.50802 * a_m) * v2));

    // ---- Phase B: section azimuths, ring-mean wind, span per radius ----
    for (int b = 1; b <= nb; ++b)
        for (int i = 1; i <= nrad; ++i) {
            aero_section_type& sec = rotor.blade(b).sec(i);
            sec.azi_sec = get_azi(rotor, sec);
            sec.azi_sec_pos = aeroload_tools::wrap_two_pi_near(sec.azi_sec, twopi);
        }
    if (aeinp.use_mean_average_load && nrad >= 1) {
        for (int i = 1; i <= nrad; ++i) {
            vec3 s{0.0, 0.0, 0.0};
            for (int j = 1; j <= nazi; ++j) {
                const vec3 w = utils::matmul(bem.grid(j, i).tgrp, bem.grid(j, i).vfree_gl);
                for (int c = 1; c <= 3; ++c) s(c) = s(c) + w(c);
            }
            for (int c = 1; c <= 3; ++c) s(c) = s(c) / nazi;
            bem.vfree_pol_ave(i) = s;
        }
    }
    for (int b = 1; b <= nb; ++b)
        for (int i = 1; i <= nrad; ++i) {
            const aero_section_type& sec = rotor.blade(b).sec(i);
            // The ratio computed here is the blade length covered per unit of radius. vb is the
            // line from the rotor axis to the quarter-chord point with its axial part removed, and
            // va is the spanwise axis of the section. A section whose span lies 60 degrees off
            // that line has d = 0.5 l and a ratio of 2. The bound of 0.01 l limits the ratio to
            // 100 and also catches a d that is zero or negative.
            vec3 va = column(sec.tsg, 3);
            if (rot_sense == 0)
                for (int c = 1; c <= 3; ++c) va(c) = -va(c);
            const double q = 0.25 * sec.profdata->chord;
            vec3 vc;
            for (int c = 1; c <= 3; ++c) vc(c) = sec.pos_g(c) + q * sec.tsg(c, 1) - rotor.center_g(c);
            const double h = vc(1) * e2(1) + vc(2) * e2(2) + vc(3) * e2(3);
            vec3 vb;
            for (int c = 1; c <= 3; ++c) vb(c) = vc(c) - h * e2(c);
            const double l = utils::vec3_length(vb);
            const double d = va(1) * vb(1) + va(2) * vb(2) + va(3) * vb(3);
            // A quarter-chord point on the axis keeps its loads unscaled.
            bem.bem_ds_dr(b, i) = l > 0.0 ? l / std::max(d, 0.01 * l) : 1.0;
        }

    // ---- Phase C: ring geometry, trailing points, vortex cylinder ----
    for (int i = 1; i <= nrad; ++i) {
        double sr = 0.0, sy = 0.0;
        for (int b = 1; b <= nb; ++b) {
            const aero_section_type& sec = rotor.blade(b).sec(i);
            const vec3 p = utils::matmul(sec.tgrp_sec, sub(sec.pos_g, rotor.center_g));
            sr += std::sqrt(p(1) * p(1) + p(3) * p(3));
            sy += p(2);
        }
        bem.r_bem(i) = sr / nb;
        bem.y_bem(i) = sy / nb;
    }
    for (int j = 1; j <= ncp; ++j) {
        bem.r_cp(j) = bem.r_bem(j + 1);
        bem.y_cp(j) = bem.y_bem(j + 1);
    }
    {
        // The points between the sections are placed halfway in the angle of a cosine spacing, not
        // halfway in radius. With inner and outer radii 1 and 10, neighbours at 4 and 8 give
        // angles 1.911 and 0.982 and a point at 6.06 instead of 6. The limits inside acos guard
        // against rounding past -1 and 1. A zero tb before the last point means that a section
        // lies at or beyond the outermost radius.
        const double c = (bem.r_bem(1) + bem.r_bem(nrad)) * 0.5;
        const double h = c - bem.r_bem(1);
        bem.r_tp(1) = bem.r_bem(1);
        bem.r_tp(ntp) = bem.r_bem(nrad);
        for (int i = 2; i <= ntp - 1; ++i) {
            const double ta = std::acos(std::max(-1.0, (bem.r_bem(i) - c) / h));
            const double tb = std::acos(std::min(1.0, (bem.r_bem(i + 1) - c) / h));
            if (tb == 0.0)
                input_tools::log_line(ffmt::line() << "*** ERROR *** The radius is not mono. increasing at point" << i);
            bem.r_tp(i) = c + h * std::cos((ta + tb) * 0.5);
        }
    }
    // The axial position of the trailing points comes from a spline through the sections, so a
    // coned or bent rotor keeps its shape. This is done once per step, after the start-up time.
    if (new_step && aeinp.vortex_cylinder_model && t > t_startup) {
        imsl_cs::dcsakm(nrad, bem.r_bem.data(), bem.y_bem.data(), bem.akima_y_r_break.data(),
                        bem.akima_y_r_coef.data());
        bem.y_tp(1) = bem.y_bem(1);
        bem.y_tp(ntp) = bem.y_bem(nrad);
        for (int i = 2; i <= ntp - 1; ++i)
            bem.y_tp(i) = imsl_cs::dcsval(bem.r_tp(i), ntp, bem.akima_y_r_break.data(), bem.akima_y_r_coef.data());
        // The influence matrices cost a double loop over control and trailing points, so they are
        // renewed only when the outer section has moved noticeably. At a reference radius of 50 m
        // this means 0.25 m in radius or 0.025 m along the axis. The reference values are updated
        // with the matrices, so slow drifts add up until they pass the limit.
        if (std::abs(bem.r_bem(nrad) - bem.r_bem_ref) > 0.005 * bem.r_bem_ref ||
            std::abs(bem.y_tp(ntp) - bem.y_bem_ref) > 0.0005 * bem.r_bem_ref) {
            for (int i = 1; i <= ncp; ++i)
                for (int j = 1; j <= ntp; ++j) {
                    double u_ax = 0.0, u_rad = 0.0;
                    aeroload_tools::cylinder_wake_model_simp_v5(bem.r_cp(i), bem.r_tp(j), bem.y_cp(i), bem.y_tp(j),
                                                                u_ax, u_rad);
                    bem.ima_diff(i, j) = u_ax;
                    bem.imr(i, j) = u_rad;
                }
            bem.r_bem_ref = bem.r_bem(nrad);
            bem.y_bem_ref = bem.y_bem(nrad);
        }
    }

    // ---- Phase D: blade loads to grid thrust coefficients ----
    // Ring by ring, the grid points of a ring in their order in memory. What
    // depends on the section alone, and not on the grid point it serves, is
    // formed once per section: the near wake less the section's motion in the
    // polar frame and in the section plane, the polar frame taken into the
    // section plane, the section's force directions in the polar frame with
    // the coupling factor and the ring's share of the thrust coefficient, and
    // the offset of the sectional flow angle.
    const bool flaps = aeinp.dynstall_method == 2 || aeinp.dynstall_method == 3;
    struct ring_section_type {
        vec3 tdv{};                     // near wake less the section's motion, polar frame
        double phi_offset = 0.0;        // sectional flow angle less the angle of attack
        fixed_array<double, 2, 3> a{};  // rows 1, 2 of tgs trpg_sec: polar frame to the section plane
        fixed_array<double, 2> d{};     // rows 1, 2 of tgs (near wake less the section's motion)
        fixed_array<double, 2, 2> f{};  // rows 1, 2, columns 1, 2 of tgrp_sec tsg, scaled (below)
        double azi_pos = 0.0;           // the section's azimuth in [0, 2 pi)
        const flapsecinp_type* flap = nullptr;  // the flap section the section lies on, if any
        double beta = 0.0;              // its flap angle
    };
    // One evaluation of a section at a grid point: the relative velocity in
    // the section plane, the angle of attack and its interval of the section's
    // tables, formed for the whole ring before the coefficient look-ups so
    // that the look-ups find their table rows already asked for.
    struct ring_eval_type {
        int b = 1;
        double vl1 = 0.0, vl2 = 0.0, vrel = 0.0, alpha = 0.0;
        aeroload_tools::profcoef_bracket_type rows{};
    };
    std::vector<ring_section_type> ring_sec(plusaz.size());
    // Two evaluations are stored for each azimuth, one after the other: point j with neighbour k
    // sits at 2 (j - 1) + (k - 1), so j = 3 and k = 2 gives index 5. ring_sec, by contrast, counts
    // blades from 1 and leaves element 0 unused.
    std::vector<ring_eval_type> ring_eval(2 * static_cast<std::size_t>(std::max(nazi, 0)));
    std::vector<vec3> ring_u(static_cast<std::size_t>(std::max(nazi, 0)));
    for (int i = 1; i <= nrad; ++i) {
        const double r = rr * bem.radius_nd(i);
        const ring_tiploss_type tiploss = ring_tiploss(nb, bem.radius_nd(i));
        for (int b = 1; b <= nb; ++b) {
            const aero_section_type& sec = rotor.blade(b).sec(i);
            ring_section_type& rs = ring_sec[static_cast<std::size_t>(b)];
            vec3 dv;
            for (int c = 1; c <= 3; ++c) dv(c) = sec.induc_nw_g(c) - sec.vel_g(c);
            rs.tdv = utils::matmul(sec.tgrp_sec, dv);
            for (int m = 1; m <= 2; ++m) {
                rs.d(m) = sec.tgs(m, 1) * dv(1) + sec.tgs(m, 2) * dv(2) + sec.tgs(m, 3) * dv(3);
                for (int c = 1; c <= 3; ++c)
                    rs.a(m, c) = sec.tgs(m, 1) * sec.trpg_sec(1, c) + sec.tgs(m, 2) * sec.trpg_sec(2, c) +
                                 sec.tgs(m, 3) * sec.trpg_sec(3, c);
            }
            // The force directions with the coupling factor, the sign of the
            // tangential row for a rotor turning the other way, and the
            // section's share nb c ds/dr / (2 pi r) of the coefficients.
            const double share = nb * sec.profdata->chord * bem.bem_ds_dr(b, i) / (twopi * r);
            // The factor kfw enters the loads here and is taken out again wherever an uncoupled
            // value is needed. It must therefore keep the same value until the last phase changes
            // it.
            for (int m = 1; m <= 2; ++m) {
                const double sign = (m == 1 && rot_sense == 0) ? -1.0 : 1.0;
                for (int c = 1; c <= 2; ++c)
                    rs.f(m, c) = sign * bem.kfw(i) * share *
                                 (sec.tgrp_sec(m, 1) * sec.tsg(1, c) + sec.tgrp_sec(m, 2) * sec.tsg(2, c) +
                                  sec.tgrp_sec(m, 3) * sec.tsg(3, c));
            }
            if (aeinp.tip_loss_sectional_angle) {
                const mat33 tsb = utils::matmul(rotor.blade(b).base_link.tbase, sec.tsg);
                rs.phi_offset = std::atan2(tsb(1, 2), tsb(1, 1));
            }
            rs.azi_pos = sec.azi_sec_pos;
            rs.flap = nullptr;
            if (flaps && sec.dsateflap_sec && sec.dsateflap_sec->flapsec != 0) {
                rs.flap = &aeinp.dsateflap_input->flapsecinp(sec.dsateflap_sec->flapsec);
                rs.beta = sec.dsateflap_sec->beta;
            }
        }
        // The blades about every grid point, the inflow in the polar frame
        // and the relative velocity at each of the two sections.
        for (int j = 1; j <= nazi; ++j) {
            const double psi_g = bem.azimuth_positive(j);
            bem_grid_point_type& g = bem.grid(j, i);
            fixed_array<int, 2> bi{1, 1};
            // With one blade both neighbours are blade 1, and with two blades no search is needed,
            // as each point lies between the two.
            if (nb == 2) {
                bi = fixed_array<int, 2>{1, 2};
            } else if (nb >= 3) {
                for (int b = 1; b <= nb; ++b) {
                    // plusaz is the azimuth from the blade to the grid point and minusaz the rest
                    // of the turn. For blades at 0, 2.094 and 4.189 and a point at 1.0, plusaz is
                    // 1.0, 5.189 and 3.094, so blade 1 is the neighbour behind, and minusaz is
                    // smallest for blade 2 with 1.094, the neighbour ahead. bi points to blades
                    // already visited, so both arrays are filled before they are compared.
                    const double azi = ring_sec[static_cast<std::size_t>(b)].azi_pos;
                    plusaz[static_cast<std::size_t>(b)] = aeroload_tools::wrap_two_pi_near(psi_g - azi, twopi);
                    minusaz[static_cast<std::size_t>(b)] = twopi - plusaz[static_cast<std::size_t>(b)];
                    if (minusaz[static_cast<std::size_t>(bi(2))] >= minusaz[static_cast<std::size_t>(b)]) bi(2) = b;
                    if (plusaz[static_cast<std::size_t>(bi(1))] >= plusaz[static_cast<std::size_t>(b)]) bi(1) = b;
                }
            }
            vec3& u = ring_u[static_cast<std::size_t>(j - 1)];
            if (aeinp.use_mean_average_load) {
                for (int c = 1; c <= 3; ++c) u(c) = bem.vfree_pol_ave(i)(c) + g.vinduc_pol(c);
            } else {
                const vec3 w = utils::matmul(g.tgrp, g.vfree_gl);
                for (int c = 1; c <= 3; ++c) u(c) = w(c) + g.vinduc_pol(c);
            }
            for (int k = 1; k <= 2; ++k) {
                const int b = bi(k);
                const ring_section_type& rs = ring_sec[static_cast<std::size_t>(b)];
                ring_eval_type& e = ring_eval[2 * static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(k - 1)];
                e.b = b;
                // This equals the full transformation of wind, induction, near wake and section
                // motion into the section plane. The parts that do not change with azimuth were
                // formed before, so six products replace the matrix products at each point.
                e.vl1 = rs.a(1, 1) * u(1) + rs.a(1, 2) * u(2) + rs.a(1, 3) * u(3) + rs.d(1);
                e.vl2 = rs.a(2, 1) * u(1) + rs.a(2, 2) * u(2) + rs.a(2, 3) * u(3) + rs.d(2);
                e.vrel = std::sqrt(e.vl1 * e.vl1 + e.vl2 * e.vl2);
                e.alpha = std::atan2(e.vl2, -e.vl1);
                const profdata_type& pd = *rotor.blade(b).sec(i).profdata;
                e.rows = aeroload_tools::profcoef_bracket(pd, e.alpha, pi);
                aeroload_tools::prefetch_profcoef_bracket(pd, e.rows);
            }
        }
        for (int j = 1; j <= nazi; ++j) {
            const double psi_g = bem.azimuth_positive(j);
            bem_grid_point_type& g = bem.grid(j, i);
            const vec3& u = ring_u[static_cast<std::size_t>(j - 1)];
            const double v_ref = floor_speed(aeinp.use_mean_average_load ? bem.vfree_pol_ave(i)(2) : g.wsp_loc);
            const double inv_v_ref2 = 1.0 / (v_ref * v_ref);
            for (int k = 1; k <= 2; ++k) {
                const ring_eval_type& e = ring_eval[2 * static_cast<std::size_t>(j - 1) + static_cast<std::size_t>(k - 1)];
                const int b = e.b;
                const aero_section_type& sec = rotor.blade(b).sec(i);
                const ring_section_type& rs = ring_sec[static_cast<std::size_t>(b)];
                const double vrel = e.vrel, alpha = e.alpha;
                double cl = 0.0, cd = 0.0, cm = 0.0;
                aeroload_tools::interpolate_profcoef_in(*sec.profdata, e.rows, cl, cd, cm);
                // On a flap section the three coefficients from the profile tables are replaced by
                // those of the flap polar at the current flap angle. The attached and separated
                // parts and the separation function are not used here.
                if (rs.flap) {
                    double cl_att = 0.0, cl_fs = 0.0, f = 0.0;
                    aeroload_dynstall_ateflap::intpoltable_flap(*rs.flap, alpha, rs.beta, cl, cl_att, cl_fs, cd, cm, f);
                }
                // The section force coefficients times vrel^2: the sine and
                // cosine of the angle of attack are vl2 / vrel and -vl1 / vrel.
                double s1 = 0.0, s2 = 0.0;
                // With lift alone the drag terms are left out of both components, so drag changes
                // neither the axial nor the tangential induction.
                if (aeinp.only_lift_for_momentum_balancing) {
                    s1 = vrel * (e.vl2 * cl);
                    s2 = vrel * (-e.vl1 * cl);
                } else {
                    s1 = vrel * (e.vl2 * cl + e.vl1 * cd);
                    s2 = vrel * (e.vl2 * cd - e.vl1 * cl);
                }
                const double chord = sec.profdata->chord;
                // This is the bound circulation that belongs to the lift, from lift per length =
                // density * vrel * circulation. Its ring mean later drives the wake rotation term.
                g.gamma_tmp(k) = 0.5 * vrel * chord * cl;
                g.ct_tmp(k) = (rs.f(2, 1) * s1 + rs.f(2, 2) * s2) * inv_v_ref2;
                g.cq_tmp(k) = (rs.f(1, 1) * s1 + rs.f(1, 2) * s2) * inv_v_ref2;
                // The copy keeps the thrust coefficient before the wake rotation and the tip loss
                // alter ct_tmp. The ring means and the disc thrust are built from it.
                g.ct_tmp_raw(k) = g.ct_tmp(k);
                // Methods other than Prandtl give no tip loss. The flow angle
                // enters the tip loss by its sine alone: without the sectional
                // angle it is the sine of the inflow's direction in the polar frame.
                if (aeinp.tiploss_method == 1 || method2) {
                    double s_phi = 0.0;
                    if (aeinp.tip_loss_sectional_angle) {
                        s_phi = std::sin(std::max(std::abs(alpha + rs.phi_offset), 1e-4));
                    } else {
                        vec3 wsp_pol;
                        for (int c = 1; c <= 3; ++c) wsp_pol(c) = u(c) + rs.tdv(c);
                        // The inflow is mirrored for the other rotation sense so that the usual
                        // inflow direction gives a small angle, where the lower limit on the angle
                        // applies.
                        g.f_tmp(k) = prandtl_of_direction(tiploss, wsp_pol(2),
                                                          rot_sense == 1 ? -wsp_pol(1) : wsp_pol(1));
                    }
                    if (aeinp.tip_loss_sectional_angle) g.f_tmp(k) = prandtl_of_sine(nb, bem.radius_nd(i), s_phi, false);
                } else {
                    g.f_tmp(k) = 1.0;
                }
                if (bem.custom_tiploss_f.allocated()) g.f_tmp(k) = g.f_tmp(k) * bem.custom_tiploss_f(i);
                g.b_index_ary(k) = b;
                // The signed azimuth distances to the two blades serve as abscissas below, so a
                // point close to a blade takes nearly the value computed with that blade's
                // section.
                g.diff_azi_b_ary(k) = aeroload_tools::mod_pi_near(rs.azi_pos - psi_g, twopi);
            }
            g.gamma_grid = aeroload_tools::intpol_pol_vec_v2(g.diff_azi_b_ary, g.gamma_tmp);
            g.ct_raw_grid = aeroload_tools::intpol_pol_vec_v2(g.diff_azi_b_ary, g.ct_tmp_raw);
        }
    }

    // ---- Phase E: ring averages, wake rotation, axial induction ----
    for (int i = 1; i <= nrad; ++i) {
        double sg = 0.0, sc = 0.0;
        for (int j = 1; j <= nazi; ++j) {
            sc += bem.grid(j, i).ct_raw_grid;
            sg += bem.grid(j, i).gamma_grid;
        }
        bem.gammael(i) = sg / nazi;
        bem.ct_eff(i) = sc / nazi;
        // This is a dimensionless form of the ring's circulation. A mean circulation of 100 m2/s
        // with three blades at 1 rad/s in a wind of 10 m/s gives 300 / 314.2 = 0.955.
        bem.ks(i) = bem.gammael(i) * omega_f * nb / (v2 * v2 * pi);
    }
    if (t > t_startup) {
        // The wake rotation needs a turning rotor: 1/lambda^2 = (V2 / (r Omega))^2.
        const bool wake_rot = aeinp.wake_rot_effect && omega_f > 0.1;
        auto inv_lam2 = [&](double r) {
            const double d = r * omega_f;
            return d > 1e-6 ? (v2 / d) * (v2 / d) : 0.0;
        };
        // The sweep runs from the outermost control point inwards, because the swirl term at a
        // radius adds up contributions from outside it. s_sum collects the finished intervals, and
        // k_out and a_out hold the values of the neighbour further out. Reversing the loop would
        // make each point read a neighbour not yet computed.
        double s_sum = 0.0, k_out = 0.0, a_out = 0.0;
        for (int k = ncp; k >= 1; --k) {
            const int i = k + 1;
            if (wake_rot) {
                const double il_c = inv_lam2(bem.r_cp(k)), il_a = inv_lam2(bem.r_tp(k + 1));
                if (k != ncp) s_sum += (k_out / 2.0) * (k_out / 2.0) * (il_a - inv_lam2(bem.r_tp(k + 2)));
                bem.ct_rot(i) = (bem.ks(i) / 2.0) * (bem.ks(i) / 2.0) * (il_c - il_a) + s_sum;
                bem.ct_eff(i) = bem.ct_eff(i) - bem.ct_rot(i);
            }
            if (aeinp.vortex_cylinder_model) {
                calculate_a_from_ct(rotor, aeinp, bem.grid(1, i).a_ct_poly, bem.ct_eff(i), bem.a_pl_inf(k));
                // The strength of a trailing vortex cylinder follows from the step in induction
                // across it. With a = 0.3 at each control point and v2 = 10 m/s, the outermost
                // cylinder gets 20 * (0 - 0.3) = -6 m/s and those between get zero.
                bem.gamma_t(i) = 2.0 * v2 * (a_out - bem.a_pl_inf(k));
            }
            k_out = bem.ks(i);
            a_out = bem.a_pl_inf(k);
        }
        // The innermost cylinder closes the system: its strength is the step from the last control
        // point to zero induction inside it, 6 m/s in the example above, so the strengths add up
        // to zero.
        bem.gamma_t(1) = 2.0 * v2 * a_out;
        if (wake_rot) {
            bem.ct_rot(1) = (k_out / 2.0) * (k_out / 2.0) * (inv_lam2(bem.r_tp(1)) - inv_lam2(bem.r_tp(2))) + s_sum;
            bem.ct_eff(1) = bem.ct_eff(1) - bem.ct_rot(1);
            bem.ct_rot(nrad) = 0.0;
        } else if (aeinp.wake_rot_effect) {
            // A rotor that has slowed down must not keep its last swirl term, since the loop below
            // subtracts ct_rot whenever the option is on.
            bem.ct_rot.fill(0.0);
        }
    }
    for (int i = 1; i <= nrad; ++i)
        for (int j = 1; j <= nazi; ++j) {
            bem_grid_point_type& g = bem.grid(j, i);
            if (aeinp.wake_rot_effect) {
                g.ct_raw_grid -= bem.ct_rot(i);
                g.ct_tmp(1) -= bem.ct_rot(i);
                g.ct_tmp(2) -= bem.ct_rot(i);
            }
            for (int k = 1; k <= 2; ++k) {
                if (method2) {
                    // With method 2 the reference coefficient loses the coupling factor and takes
                    // the tip loss, while the coefficient for the far wake keeps the factor and
                    // has its tip loss set to 1. With ct_tmp = 0.8, kfw = 0.8 and a tip loss of
                    // 0.5, the reference becomes 2.0 and ct_tmp stays 0.8. Both are limited to 4
                    // in size.
                    g.ct_tmp_nwref(k) = g.ct_tmp(k) / bem.kfw(i);
                    g.ct_tmp_nwref(k) = std::min(g.ct_tmp_nwref(k) / g.f_tmp(k), 4.0);
                    g.ct_tmp_nwref(k) = std::max(g.ct_tmp_nwref(k), -4.0);
                    g.f_tmp(k) = 1.0;
                }
                g.ct_tmp(k) = g.ct_tmp(k) / g.f_tmp(k);
                if (std::abs(g.ct_tmp(k)) > 4.0) g.ct_tmp(k) = 4.0 * g.ct_tmp(k) / std::abs(g.ct_tmp(k));
            }
            // The division by the tip loss and the limit are applied to the two blade values first
            // and the interpolation comes after, so a small factor at one blade cannot push the
            // mean beyond 4.
            g.ct = aeroload_tools::intpol_pol_vec_v2(g.diff_azi_b_ary, g.ct_tmp);
            g.cq = aeroload_tools::intpol_pol_vec_v2(g.diff_azi_b_ary, g.cq_tmp);
            g.tiploss_f = aeroload_tools::intpol_pol_vec_v2(g.diff_azi_b_ary, g.f_tmp);
            if (method2) {
                g.ct_nwref = aeroload_tools::intpol_pol_vec_v2(g.diff_azi_b_ary, g.ct_tmp_nwref);
                const fixed_array<double, 2> w{rotor.blade(g.b_index_ary(1)).sec(i).induc_nw_g(2),
                                               rotor.blade(g.b_index_ary(2)).sec(i).induc_nw_g(2)};
                g.a_nw = -(1.0 / floor_speed(g.wsp_loc)) * aeroload_tools::intpol_pol_vec_v2(g.diff_azi_b_ary, w);
            }
            // When the near wake supplies the axial part alone, the tangential induction has to
            // come from the full load, so the coupling factor is divided out again.
            if (aeinp.only_axial_nw == 1 && method2) g.cq = g.cq / bem.kfw(i);
            calculate_a_from_ct(rotor, aeinp, g.a_ct_poly, g.ct, g.a);
        }
    // The same limit at which the relation between a and CT turns into its tangent, so the slope
    // used in the last phase stays constant beyond it.
    const double ct_lim_hl = 2.5;

    // ---- Phase F: disc thrust and vortex-cylinder velocities ----
    bem.ct_rotor = 0.0;
    {
        // The loop integrates the thrust coefficient from the axis outwards with the circumference
        // as weight; the innermost part takes the value of ring 1 down to radius 0. Dividing by pi
        // ri^2 gives the mean over the disc inside ring i, so a uniform 0.8 yields 0.8 at each
        // ring. Its size is limited to 1, and the value at the last ring stands for the whole
        // rotor.
        double tsum = 0.0;
        for (int i = 1; i <= nrad; ++i) {
            const double ri = bem.radius_nd(i);
            bem.ct_ave(i) = 0.0;
            bem.ct_int_disc(i) = 0.0;
            for (int j = 1; j <= nazi; ++j) bem.ct_ave(i) += bem.grid(j, i).ct_raw_grid;
            bem.ct_ave(i) = bem.ct_ave(i) / nazi;
            if (i == 1) {
                tsum = aeroload_tools::int_real8_element_linear(bem.ct_ave(1), bem.ct_ave(1), 0.0, twopi * ri, ri);
            } else {
                const double rm = bem.radius_nd(i - 1);
                tsum += aeroload_tools::int_real8_element_linear(bem.ct_ave(i - 1), bem.ct_ave(i), twopi * rm,
                                                                 twopi * ri, ri - rm);
            }
            const double s = tsum >= 0.0 ? 1.0 : -1.0;
            bem.ct_int_disc(i) = s * std::min(std::abs(tsum / (ri * ri * pi)), 1.0);
        }
        bem.ct_rotor = bem.ct_int_disc(nrad);
    }
    if (aeinp.vortex_cylinder_model) {
        // The velocities at the control points are the influence matrices times the cylinder
        // strengths. The strengths change at each evaluation, while the matrices are mostly
        // reused.
        std::vector<double> sa(static_cast<std::size_t>(std::max(ncp, 0)) + 1, 0.0), sr(sa.size(), 0.0);
        for (int m = 1; m <= ncp; ++m)
            for (int k = 1; k <= ntp; ++k) sa[static_cast<std::size_t>(m)] += bem.ima_diff(m, k) * bem.gamma_t(k);
        for (int m = 1; m <= ncp; ++m) bem.delta_u_ax(m) = sa[static_cast<std::size_t>(m)];
        for (int m = 1; m <= ncp; ++m)
            for (int k = 1; k <= ntp; ++k) sr[static_cast<std::size_t>(m)] += bem.imr(m, k) * bem.gamma_t(k);
        for (int m = 1; m <= ncp; ++m) bem.u_r(m) = sr[static_cast<std::size_t>(m)];
    }

    // ---- Phases F and G at every grid point: induced velocities and filters ----
    const double omega_m = omega_f > 0.1 ? omega_f : 0.1;
    // One yaw factor serves the whole rotor and is taken at the size of the rotor's mean thrust
    // coefficient, frozen above 0.9.
    const double c_rot = std::abs(bem.ct_rotor);
    const double yaw_k = c_rot <= 0.9 ? yaw.at(c_rot) : yaw.k_hi;
    wake_filter_type* nw = aeinp.bem_nw.get();
    // One time constant per ring and wake part: its decay factor once.
    std::vector<double> decay_fw(static_cast<std::size_t>(nrad) + 1), decay_nw(decay_fw.size());
    for (int i = 1; i <= nrad; ++i) {
        // The factors are worked out once per ring because its azimuths share one time constant.
        // The loop below still writes the same time constant into each filter record, and the two
        // must be formed alike.
        decay_fw[static_cast<std::size_t>(i)] = filter_decay(dt, fw.tau(i) * s_fw);
        if (nw) decay_nw[static_cast<std::size_t>(i)] = filter_decay(dt, nw->tau(i) * s_nw);
    }
    // The skew factors of each azimuth column once; the grid points ring by
    // ring in their order in memory.
    std::vector<double> skew_xs(static_cast<std::size_t>(std::max(nazi, 0)) + 1), skew_zs(skew_xs.size());
    for (int j = 1; j <= nazi; ++j) {
        const double psi = bem.azimuth(j);
        skew_xs[static_cast<std::size_t>(j)] = std::cos(psi + pi / 2.0);
        skew_zs[static_cast<std::size_t>(j)] = std::cos(psi + pi);
    }
    for (int i = 1; i <= nrad; ++i) {
        for (int j = 1; j <= nazi; ++j) {
            const double skew_x = skew_xs[static_cast<std::size_t>(j)], skew_z = skew_zs[static_cast<std::size_t>(j)];
            bem_grid_point_type& g = bem.grid(j, i);
            const double x = bem.radius_nd(i);
            const double r = x * rr;
            // The yaw factor changes g.a itself, so the factor must be applied once per
            // evaluation. a_fw keeps the result for the adjustment of the coupling factor in the
            // last phase.
            g.a = g.a * yaw_k;
            g.a_fw = g.a;
            // The divisor 1 - |a| is not allowed below 0.1: at a = 0.95 the second branch uses 0.1
            // instead of 0.05. omega_m likewise stays at 0.1 rad/s or more for a stopped rotor.
            if (std::abs(g.a) <= 0.9)
                g.am = g.cq * g.wsp_loc / (4.0 * r * (1.0 - std::abs(g.a)) * omega_m);
            else
                g.am = g.cq * g.wsp_loc / (4.0 * r * 0.1 * omega_m);
            const double vv = aeinp.use_mean_average_load ? utils::vec3_length(bem.vfree_pol_ave(i)) : g.wsp_loc;
            // The induced velocity points against the wind, hence the minus sign. f_run scales it,
            // so a stopped rotor induces nothing.
            double u_ax = -(g.a * vv * f_run);
            const double u_tan = -(g.am * bem.am_norm(i) * f_run);
            double u_rad = 0.0;
            // Control point i - 1 belongs to ring i, so the first and last rings have no cylinder
            // velocities. These two rings can still take the radial expression of the other
            // branch, which depends on the disc thrust up to the ring. The constant 0.0016 keeps
            // its logarithm finite at x = 1.
            if (aeinp.vortex_cylinder_model && i >= 2 && i <= nrad - 1) {
                if (omega_f > 0.1 && t > t_startup) {
                    u_ax = u_ax + f_run * bem.delta_u_ax(i - 1);
                    u_rad = f_run * bem.u_r(i - 1);
                }
            } else if (aeinp.radial_induc) {
                u_rad = bem.ct_int_disc(i) / (8.96 * pi) *
                        std::log(((x + 1.0) * (x + 1.0) + 0.0016) / ((x - 1.0) * (x - 1.0) + 0.0016)) * g.wsp_loc;
            }
            // The skew makes the axial induction grow linearly with radius on one side of the
            // rotor and shrink on the other. A skew angle of 0.5 rad gives tan(0.2) = 0.203, so
            // the tip varies between 0.797 and 1.203 of the unskewed value.
            u_ax = u_ax * (1.0 + tan_x * x * skew_x) * (1.0 + tan_z * x * skew_z);

            // Phase G: dynamic inflow.
            const double tau_fw = fw.tau(i) * s_fw;
            for (int c = 1; c <= 3; ++c) g.fvar_fw(c).tau = tau_fw;
            const double e_fw = decay_fw[static_cast<std::size_t>(i)];
            // The same quasi-steady velocities feed the slow and the fast filter, component by
            // component in the order axial, tangential, radial. The polar vector below stores
            // tangential first, then axial, then radial.
            const double y_fw_ax = filter_step_with(new_step, dt, e_fw, g.fvar_fw(1), u_ax);
            const double y_fw_tan = filter_step_with(new_step, dt, e_fw, g.fvar_fw(2), u_tan);
            const double y_fw_rad = filter_step_with(new_step, dt, e_fw, g.fvar_fw(3), u_rad);
            if (nw) {
                const double tau_nw = nw->tau(i) * s_nw;
                for (int c = 1; c <= 3; ++c) g.fvar_nw(c).tau = tau_nw;
                const double e_nw = decay_nw[static_cast<std::size_t>(i)];
                const double y_nw_ax = filter_step_with(new_step, dt, e_nw, g.fvar_nw(1), u_ax);
                const double y_nw_tan = filter_step_with(new_step, dt, e_nw, g.fvar_nw(2), u_tan);
                const double y_nw_rad = filter_step_with(new_step, dt, e_nw, g.fvar_nw(3), u_rad);
                if (method2) {
                    calculate_a_from_ct(rotor, aeinp, g.a_ct_poly, g.ct_nwref, g.a_nwref);
                    g.a_nwref = g.a_nwref * yaw.at(std::abs(g.ct_nwref));
                    // With method 2 these fixed weights replace any set by the fw and nw commands,
                    // and they are in place before the sum below uses them.
                    fw.weight = 0.4153;
                    nw->weight = 0.5847;
                }
                g.vinduc_pol(1) = fw.weight * y_fw_tan + nw->weight * y_nw_tan;
                g.vinduc_pol(2) = fw.weight * y_fw_ax + nw->weight * y_nw_ax;
                g.vinduc_pol(3) = fw.weight * y_fw_rad + nw->weight * y_nw_rad;
            } else {
                g.vinduc_pol = vec3{y_fw_tan, y_fw_ax, y_fw_rad};
            }
            // The tangential component was computed as if the rotor turned in the standard sense.
            // It is turned round before the vector goes to global coordinates with the frame of
            // this grid point.
            if (rot_sense == 0) g.vinduc_pol(1) = -g.vinduc_pol(1);
            g.vinduc_gl = utils::matmul(g.trpg, g.vinduc_pol);
        }
    }

    // Phase G: the induction handed to every section of every blade.
    // The six fields share the section's interval of the azimuth grid: only
    // the two grid points at its ends are read.
    {
        const std::span<const double> azi(bem.azimuth_positive.data(), static_cast<std::size_t>(nazi));
        for (int b = 1; b <= nb; ++b)
            for (int s = 1; s <= rotor.blade(b).nsec; ++s) {
                aero_section_type& sec = rotor.blade(b).sec(s);
                dyn_induc_sec_type& isec = rotor.dyn_induc->blade(b).sec(s);
                const double psi = sec.azi_sec;
                mat33 trpg;
                // The frame is formed at the section's own azimuth. The velocities are
                // interpolated as polar components and turned afterwards, because the global
                // vectors of two grid points have different tangential directions and their mean
                // would come out too short.
                polar_frame(rotor, rot_sense == 1 ? psi : -psi, trpg);
                const aeroload_tools::pol_bracket_type br = aeroload_tools::pol_vec_fast_bracket(psi, azi, nazi);
                const bem_grid_point_type& g1 = bem.grid(br.k1, s);
                const bem_grid_point_type& g2 = bem.grid(br.k2, s);
                auto interp = [&](auto field) {
                    return aeroload_tools::intpol_r8(br.alpha, br.x1, br.x2, field(g1), field(g2));
                };
                const vec3 vp{interp([](const bem_grid_point_type& g) { return g.vinduc_pol(1); }),
                              interp([](const bem_grid_point_type& g) { return g.vinduc_pol(2); }),
                              interp([](const bem_grid_point_type& g) { return g.vinduc_pol(3); })};
                const double ct = interp([](const bem_grid_point_type& g) { return g.ct; });
                const double cq = interp([](const bem_grid_point_type& g) { return g.cq; });
                const double tl = interp([](const bem_grid_point_type& g) { return g.tiploss_f; });
                sec.induc_g = utils::matmul(trpg, vp);
                // The thrust, torque and tip-loss values go into fixed slots 1, 2 and 3 of the
                // section record, and their order must stay the same for whoever reads them.
                isec.val(1) = ct;
                isec.val(2) = cq;
                isec.val(3) = tl;
            }
    }

    // ---- Phase H: near-wake coupling factor ----
    if (!(omega_f > 0.1 && t > t_startup)) {
        // Before the start-up time has passed, or with the rotor nearly stopped, the coupling is
        // reset so that the far-wake loads are unscaled.
        bem.kfw.fill(1.0);
        return;
    }
    if (!method2) return;
    // The value 1000 asks for a computed factor; any other number is used as the factor itself on
    // all rings.
    if (aeinp.fixed_kfw != 1000.0f) {
        bem.kfw.fill(static_cast<double>(aeinp.fixed_kfw));
        return;
    }
    bem.ct_radial.fill(0.0);
    const bool table = aeinp.a_ct_table_read && aeinp.a_ct_table;
    const int nintv = table ? aeinp.a_ct_table->nrow - 1 : 0;
    for (int i = 1; i <= nrad; ++i) {
        // The ring takes one Newton step towards the factor at which far wake and near wake
        // together give the reference induction. The slope of a with respect to kfw is da/dCT * CT
        // / kfw, as CT is proportional to kfw. With kfw = 0.8, CT = 0.8, the default cubic, a sum
        // of 0.28 and a reference of 0.30, the slope is 0.509 and the new factor 0.839 before
        // filtering.
        double s_a = 0.0, s_ref = 0.0, s_d = 0.0;
        for (int j = 1; j <= nazi; ++j) {
            const bem_grid_point_type& p = bem.grid(j, i);
            bem.ct_radial(i) += std::abs(p.ct);
            s_a += p.a_fw + p.a_nw;
            s_ref += p.a_nwref;
            const double x = std::abs(p.ct) < ct_lim_hl ? std::abs(p.ct) : ct_lim_hl;
            const double d = table ? imsl_cs::dcsder(1, x, nintv, bem.akima_a_ct_break.data(), bem.akima_a_ct_coef.data())
                                   : p.a_ct_poly(2) + 2.0 * p.a_ct_poly(3) * x + 3.0 * p.a_ct_poly(4) * x * x;
            s_d += d * p.ct / bem.kfw(i);
        }
        const double m_a = s_a / nazi, m_ref = s_ref / nazi, m_d = s_d / nazi;
        // A ring without thrust has no slope: its factor stays.
        if (std::abs(m_d) > 1e-12) bem.kfw(i) = std::min(1.0, bem.kfw(i) + (m_ref - m_a) / m_d);
        // The floor matters because the next evaluation divides by the factor.
        if (bem.kfw(i) < 1e-6) bem.kfw(i) = 1e-6;
        // Dividing by f_nw takes the start-up fade out of s_nw again, so the coupling factor is
        // smoothed with the unfaded near-wake time constant. f_nw is at least 0.05 here.
        bem.fvar_kfw(i).tau = nw ? nw->tau(i) * s_nw / f_nw : 0.0;
        bem.kfw(i) = filter_step(new_step, dt, bem.fvar_kfw(i), bem.kfw(i));
        bem.ct_radial(i) = bem.ct_radial(i) / nazi * bem.area(i);
    }
    double k = 0.0;
    // The ring factors are replaced by their area-weighted mean, so the next evaluation starts
    // from one common value for the rotor. area times nazi is the area of the full ring.
    for (int i = 1; i <= nrad; ++i) k += bem.kfw(i) * bem.area(i) * nazi;
    const double total = bem.area(nrad + 1);
    if (total > 0.0) {
        k = std::min(1.0, k / total);
        if (k < 1e-6) k = 1e-6;
        bem.kfw.fill(k);
    }
}

// ---- Quasi-steady induction ------------------------------------------------------

void get_induction_bem_quasi(rotor_type& rotor, const aeinp_type& aeinp, const vec3& wsp_r) {
    // The balance is solved by iteration for each ring of blade 1, and the result is given to all
    // blades. The cubic coefficients, areas and radii come from the post-initialisation, and no
    // wake state of the time-domain update is advanced.
    bem_state_type& bem = *rotor.dyn_induc->bem;
    const int nrad = bem.nrad, nb = rotor.nblades;
    const double rr = rotor.radius;
    const double pi = global_vars::global.pi;
    const double dt = global_vars::global.deltat;

    bem.wsp_rotor = std::max(utils::vec3_length(wsp_r), 0.01);
    rotor.tsr = utils::vec3_length(rotor.omega_r) * rr / bem.wsp_rotor;
    const double theta =
        std::abs(std::atan2(std::sqrt(wsp_r(1) * wsp_r(1) + wsp_r(3) * wsp_r(3)), wsp_r(2)));
    const yaw_type yaw = yaw_coefficients(theta, sp_0_9, sp_0_9 * sp_0_9, sp_0_9 * sp_0_9 * sp_0_9);
    // The factor is formed here instead of with yaw.at, whose switch at the double-precision 0.9
    // differs slightly from the limit used in this routine.
    auto k_of = [&](double x) { return x > sp_0_9 ? yaw.k_hi : 1.0 + yaw.k1 * x + yaw.k2 * x * x + yaw.k3 * x * x * x; };

    mat33 trpg1;
    polar_frame(rotor, bem.azimuth(1), trpg1);
    const mat33 tgrp1 = utils::transpose(trpg1);
    for (int i = 1; i <= nrad; ++i) {
        bem.grid(1, i).trpg = trpg1;
        bem.grid(1, i).tgrp = tgrp1;
    }
    // The floor of 0.01 rad/s keeps the tangential induction finite, since the speed is a divisor
    // in both of its formulas.
    const double omega = std::max(std::abs(rotor.omega_r(2)), 0.01);
    for (int i = 1; i <= nrad; ++i) bem.am_norm(i) = bem.radius_nd(i) * omega * rr;

    for (int i = 1; i <= nrad; ++i) {
        bem_grid_point_type& p = bem.grid(1, i);
        const aero_section_type& s = rotor.blade(1).sec(i);
        const double r = bem.radius_nd(i) * rr;
        const double v0 = p.wsp_loc;
        // The local wind as a divisor is kept at least 0.01 m/s in size.
        const double v0d = floor_speed(v0);
        const double c = s.profdata->chord;
        // An imposed induction is scaled by the yaw factor once per call.
        const double a_imposed = p.a, a_raw_imposed = p.a_raw;
        // The filters are local to the ring, so a ring starts from fresh filter records and does
        // not depend on earlier calls.
        first_order_filter_type f_ax{}, f_tan{};
        double prev = 0.0;
        for (int n = 1;; ++n) {
            vec3 w;
            for (int k = 1; k <= 3; ++k) w(k) = p.vfree_gl(k) + p.vinduc_gl(k) - s.vel_g(k);
            const vec3 vl = utils::matmul(s.tgs, w);
            const double vrel = std::sqrt(vl(1) * vl(1) + vl(2) * vl(2));
            const double alpha = std::atan2(vl(2), -vl(1));
            double cl = 0.0, cd = 0.0, cm = 0.0;
            aeroload_tools::interpolate_profcoef(*s.profdata, alpha, cl, cd, cm);
            // Lift and drag are turned into the section axes. The update reaches the same two
            // components without sine and cosine, from the velocity components themselves.
            const vec3 seckoef{cl * std::sin(alpha) - cd * std::cos(alpha), cl * std::cos(alpha) + cd * std::sin(alpha), 0.0};
            const vec3 cg = utils::matmul(s.tsg, seckoef);
            mat33 trpg, tgrp;
            aeroload_tools::get_trpg_n_tgrp(rotor, 1, i, trpg, tgrp);
            const vec3 cr = utils::matmul(tgrp, cg);
            p.ct = nb * c * vrel * vrel * cr(2) / (2.0 * pi * r * v0d * v0d);
            p.cq = nb * c * vrel * vrel * cr(1) / (2.0 * pi * r * v0d * v0d);
            const vec3 wsp_pol = utils::matmul(tgrp, w);
            const double phi = rotor.no_sec_rotation == 1 ? std::atan2(wsp_pol(2), -wsp_pol(1))
                                                          : std::atan2(wsp_pol(2), wsp_pol(1));
            double f = aeinp.tiploss_method == 1 ? prandtl(nb, bem.radius_nd(i), phi, true) : 1.0;
            p.ct_raw_grid = p.ct;
            if (bem.custom_tiploss_f.allocated()) f = f * bem.custom_tiploss_f(i);
            // The tip loss raises the thrust coefficient that the momentum balance sees, and the
            // raw value was stored before. The limit of 4 in size bounds the induction when the
            // factor is very small.
            double x = p.ct / f;
            if (std::abs(x) > 4.0) x = x < 0.0 ? -4.0 : 4.0;
            p.ct = x;
            const double ax = (bem.grid_a_from_action && x < 2.5) ? a_imposed : a_of_ct_signed(bem, aeinp, p.a_ct_poly, x);
            p.a = ax * k_of(x);
            const double xr = p.ct_raw_grid;
            const double ar =
                (bem.grid_a_from_action && xr < 2.5) ? a_raw_imposed : a_of_ct_signed(bem, aeinp, p.a_ct_poly, xr);
            p.a_raw = ar * k_of(xr);
            if (p.a <= 0.9)
                p.am = v0 * p.cq / (omega * 4.0 * r * (1.0 - p.a));
            else
                p.am = v0 * p.cq / (omega * 0.4 * r);
            // The filters serve as under-relaxation. A time constant of 50 steps lets the velocity
            // move just a small part of the way at each pass, which damps the feedback of
            // induction on angle of attack and load.
            f_ax.tau = 50.0 * dt;
            f_tan.tau = 50.0 * dt;
            const double y_ax = filter_step(true, dt, f_ax, -v0 * p.a);
            const double y_tan = filter_step(true, dt, f_tan, -p.am * bem.am_norm(i));
            p.vinduc_pol = vec3{y_tan, y_ax, 0.0};
            p.vinduc_gl = utils::matmul(p.trpg, p.vinduc_pol);
            // The test compares successive filtered axial velocities, so it measures the size of
            // the relaxed step and not the remaining error. After pass 1001 the loop ends with the
            // values reached.
            if (std::abs(y_ax - prev) <= sp_1e_6 || n > 1000) break;
            prev = y_ax;
        }
    }

    for (int b = 1; b <= nb; ++b)
        for (int s = 1; s <= rotor.blade(b).nsec; ++s) {
            aero_section_type& sec = rotor.blade(b).sec(s);
            const vec3 p = utils::matmul(rotor.tgr, sub(sec.pos_g, rotor.center_g));
            // The azimuth is measured about the rotor axis without regard to the rotation sense,
            // as the column at azimuth(1) was. Close to the axis the direction is undefined and 0
            // is used.
            const double psi = std::sqrt(p(1) * p(1) + p(3) * p(3)) < sp_1e_6 ? 0.0 : std::atan2(p(1), p(3));
            mat33 trpg;
            polar_frame(rotor, psi, trpg);
            // Blades with more sections than blade 1 take the outermost ring for the surplus, so
            // the grid is not read out of range.
            const int ring = std::min(s, nrad);
            const vec3 vp{bem.grid(1, ring).vinduc_pol(1), bem.grid(1, ring).vinduc_pol(2), 0.0};
            sec.induc_g = utils::matmul(trpg, vp);
            // The section's thrust and torque coefficients, as the time-domain update leaves them.
            dyn_induc_sec_type& isec = rotor.dyn_induc->blade(b).sec(s);
            isec.val(1) = bem.grid(1, ring).ct;
            isec.val(2) = bem.grid(1, ring).cq;
        }
}

}  // namespace aeroload_induction_bem
