// Module variables, file-name helpers, the operational data readers and the
// optimal operation file.
#include "filehandling_mod.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "driver/filehandling_detail.h"
#include "model/genout/data_file.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/logging.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"
#include "utils/portability/filesystem_tools.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/ffread.h"
#include "utils/utils/string_utils.h"

namespace filehandling_mod {

std::string filename;
bool file_opened = false;
bool aeroelas_results = false;

namespace detail {

int open_write(const std::string& name) {
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::write) != 0) logging::log_error_c("Error opening file " + name);
    return unit;
}

int open_write_unformatted(const std::string& name) { return open_write(name); }

void report_missing(std::string_view what, std::string_view reason) {
    logging::log_info_c("Error in saving " + std::string(what) + ": " + std::string(reason));
    quenmarglobals::error_flag = true;
}

void put_line(int unit, const std::string& line) {
    if (units::write_line(unit, line) != 0) logging::log_error_c("Error writing file " + units::name(unit));
}

bool blade_body(int& nb, int& n, int& ne) {
    const auto& sub = model_data::substructure;
    if (!sub.allocated() || sub.lbound(1) > 3 || sub.ubound(1) < 3) return false;
    const auto& s3 = sub(3);
    nb = s3.nbodies;
    if (nb < 1 || !covers(s3.body_data, nb) || !covers(s3.body_aero_data, nb)) return false;
    n = std::max(s3.body_aero_data(nb).naerosections, 0);
    ne = std::max(s3.body_data(nb).nelem, 0);
    return (n == 0 || covers(s3.body_aero_data(nb).aerosec_data, n)) &&
           (ne == 0 || covers(s3.body_data(nb).element_data, ne));
}

bool blade_states(int first, int last, int nb, int ne, int n) {
    if (last < first) return true;
    const auto& s3 = model_data::substructure(3);
    if (!s3.opstate.allocated() || s3.opstate.lbound(1) > first || s3.opstate.ubound(1) < last) return false;
    for (int k = first; k <= last; ++k) {
        const auto& o = s3.opstate(k);
        if (!covers(o.body_kine, nb) || !covers(o.body_aero_state, nb)) return false;
        if (ne > 0 && !covers(o.body_kine(nb).element_kine, ne)) return false;
        if (n > 0 && !covers(o.body_aero_state(nb).aerosec_state, n)) return false;
    }
    return true;
}

bool stem_within(const std::string& name, std::size_t max_len, std::string_view what, std::string& stem) {
    stem = path_utils::stem_of(name);
    if (stem.size() > max_len) {
        report_missing(what, "the file name " + stem + " is longer than " + std::to_string(max_len) +
                                 " characters before its extension");
        return false;
    }
    return true;
}

}  // namespace detail

namespace {

// Lines of the operational data readers go straight to the log, unprefixed.
void log_line(const std::string& text) { logging::log_plain_line(text); }

void fail() { quenmarglobals::error_flag = true; }

void report_end_of_file(const std::string& name) {
    log_line(" ERROR reading " + name);
    logging::note_error_detail("End of file reached before reading all operational data points");
    log_line(" End of file reached before reading all operational data points");
    log_line(" Verify the number of points specified at the beginning of the file");
}

// A line after an error line that says what the error was: also shown on
// the console beside it.
void log_cause(const std::string& text) {
    log_line(text);
    logging::note_error_detail(text);
}

// Opens the named file for reading (found without regard to letter case
// where the name as written names none); false (with its message, the flag
// set) when it does not exist or cannot be opened.
bool open_operational_file(const std::string& name, int& unit) {
    const std::string path = path_utils::fix_path("", name);
    if (!filesystem_tools::file_exists_not_folder(path)) {
        // Written as it stands, and counted as the error it is.
        logging::log_error_line("The operational data file " + name + " does not exist.");
        fail();
        return false;
    }
    genout_tools2::getfreeunit(unit);
    // Only a plain file is read: a device or a pipe of that name could block
    // the open or hand out lines without end.
    const int status = units::open(unit, path, units::action::read);
    if (status != 0) {
        log_line("Error opening " + name);
        std::string why(" ");
        why.append(path).append(" ").append(units::open_failure_text(status));
        log_cause(why);
        fail();
        return false;
    }
    data_file::warn_decimal_comma(path);
    return true;
}

// A word of a damaged file as the log shows it: characters outside printable
// ASCII as "?", at most 40 of them.
std::string shown_word(std::string_view w) {
    std::string t(w.substr(0, 40));
    for (char& ch : t)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) > 0x7e) ch = '?';
    return t;
}

// The first word of a line that is no number (a repeat "r*value" counts as
// one); empty when every word is a number.
std::string first_non_number(std::string_view line) {
    std::vector<std::string> items;
    ffread::split(line, items);
    double x = 0.0;
    int r = 0;
    for (const auto& w : items) {
        if (ffread::to_real(w, x)) continue;
        const std::size_t star = w.find('*');
        if (star != std::string::npos && ffread::to_int(w.substr(0, star), r) && r > 0 &&
            (star + 1 == w.size() || ffread::to_real(w.substr(star + 1), x)))
            continue;
        return w;
    }
    return {};
}

// A table of this many values by points can be held.
bool table_size_ok(long long values, long long points) {
    if (values < 0 || points < 0) return false;
    if (points > max_operational_points || values > max_values_per_point) return false;
    return values * points <= 100000000LL;
}

// A read that fails before any point is read: "Error reading" with the
// name (and a line saying why, when given); the table stays as it was.
void fail_read(int unit, const std::string& name, const std::string& why = {}) {
    log_line("Error reading " + name);
    if (!why.empty()) log_cause(why);
    units::close(unit);
    fail();
}

// A read that fails at a point (status `st` of that read): the end-of-file
// lines or "Error reading"; the table is released and no points are left,
// so that no half-filled table stays behind.
void fail_point(int unit, const std::string& name, int st, const std::string& why = {},
                const std::string& where = {}) {
    if (st == units::iostat_end) {
        report_end_of_file(name);
    } else {
        log_line("Error reading " + name);
        if (!why.empty()) log_cause(why);
        if (!where.empty()) log_cause(where);
    }
    units::close(unit);
    system_data::operation_data.deallocate();
    model_data::nopstate = 0;
    fail();
}

// Makes the operational table of the points read (nvalues values each, in
// file units), releasing the earlier table; the pitch is stored in rad with
// its sign reversed, the rotor speed in rad/s.
void store_points(const std::vector<double>& points, int nvalues, int npoints) {
    farray<double, 2> t;
    t.allocate(nvalues, npoints);
    std::copy(points.begin(), points.end(), t.data());
    for (int i = 1; i <= npoints; ++i) {
        t(2, i) = -t(2, i) * constants::degrad;
        t(3, i) = t(3, i) * constants::rpmrad;
    }
    system_data::operation_data = std::move(t);
}

}  // namespace

void read_operational_data_file(std::string_view fname) {
    const std::string name(stringutils::trim_blanks(fname));
    int unit = 0;
    if (!open_operational_file(name, unit)) return;

    // The count: the first value of the file; blank lines before it and the
    // rest of its line are skipped.
    std::string line;
    int n = 0;
    int lineno = 0;
    for (;;) {
        const int st = units::read_line(unit, line);
        if (st == units::iostat_end)
            return fail_read(unit, name,
                             lineno == 0 ? " The file is empty: its first line, the number of operational points, is missing"
                                         : " The file holds blank lines only: the number of operational points is missing");
        if (st != 0) return fail_read(unit, name);
        ++lineno;
        std::vector<std::string> items;
        ffread::split(line, items);
        if (items.empty()) continue;
        if (!ffread::to_int(items.front(), n))
            return fail_read(unit, name,
                             " Line " + std::to_string(lineno) + " of " + name + ": \"" + shown_word(items.front()) +
                                 "\" is not the number of operational points");
        break;
    }
    if (!table_size_ok(3, n))
        return fail_read(unit, name, " Number of operational points out of range: " + std::to_string(n));

    // The points are gathered as their lines are read, so that a count
    // larger than the file's lines takes no more memory than those lines.
    std::vector<double> points;
    std::vector<double> v;
    for (int i = 1; i <= n; ++i) {
        const int st = units::read_line(unit, line);
        if (st != 0) return fail_point(unit, name, st);
        ++lineno;
        // The point line is read into a buffer of 256 characters.
        if (line.size() > 256) line.resize(256);
        if (ffread::reals_from(line, 3, v) != 0) {
            const std::string where = " Line " + std::to_string(lineno) + " of " + name;
            const std::string bad = first_non_number(line);
            return fail_point(unit, name, 1,
                              " Point " + std::to_string(i) + " does not hold wind speed, pitch and rotor speed",
                              bad.empty() ? where + " holds fewer than three values"
                                          : where + ": \"" + shown_word(bad) + "\" is not a number");
        }
        points.insert(points.end(), v.begin(), v.begin() + 3);
    }
    units::close(unit);
    store_points(points, 3, n);
    model_data::nopstate = n;
}

void read_operational_controller_data_file(std::string_view fname) {
    const std::string name(stringutils::trim_blanks(fname));
    int unit = 0;
    if (!open_operational_file(name, unit)) return;

    std::vector<int> head;
    const int hs = ffread::read_ints(unit, 4, head);
    if (hs != 0)
        return fail_read(unit, name,
                         hs == units::iostat_end
                             ? " The file ends before the four header values"
                             : " A header value is not a whole number (the number of operational points and the "
                               "controller's numbers of states, inputs and outputs expected)");
    const long long n = head[0], nx = head[1], nu = head[2], ny = head[3];
    // Each count is bounded before the product is formed, so that it cannot
    // overflow even in 64 bits.
    auto count_ok = [](long long c) { return c >= 0 && c <= max_values_per_point; };
    const bool counts_ok = count_ok(nx) && count_ok(nu) && count_ok(ny);
    const long long m = counts_ok ? nx * (nx + ny + nu) + ny * nu : -1;
    if (!counts_ok || !table_size_ok(3 + m, n))
        return fail_read(unit, name,
                         " Header counts out of range: " + std::to_string(n) + " " + std::to_string(nx) + " " +
                             std::to_string(nu) + " " + std::to_string(ny));
    const int nvalues = static_cast<int>(3 + m);
    const int npoints = static_cast<int>(n);

    // Gathered point by point as the values are read: the header alone never
    // sizes the table.
    std::vector<double> points;
    std::vector<double> v;
    for (int i = 1; i <= npoints; ++i) {
        const int st = ffread::read_reals(unit, nvalues, v);
        if (st != 0) return fail_point(unit, name, st);
        points.insert(points.end(), v.begin(), v.end());
    }
    units::close(unit);
    store_points(points, nvalues, npoints);
    model_data::nopstate = npoints;
    system_data::ndim_xc = static_cast<int>(nx);
    system_data::nops_x = static_cast<int>(nx);
    system_data::nops_u = static_cast<int>(nu);
    system_data::nops_y = static_cast<int>(ny);
}

void saveoptipower_cmdline() {
    if (!file_opened) return;
    const int n = system_data::noptiwinds;
    const auto& d = system_data::optimal_ops_data;
    if (n > 0 && !detail::covers(d, 5, n)) {
        detail::report_missing("the optimal operation", "no optimal operation for " + std::to_string(n) + " points");
        return;
    }
    const bool full = system_data::precision;
    const int unit = detail::open_write(std::string(stringutils::trim_blanks(filename)));
    const int w1 = full ? 20 : 17;
    const int w = full ? 24 : 21;
    detail::put_line(unit, ffmt::i(n, 4) + ffmt::a("wind speed [m/s]", w1) + ffmt::a("pitch [deg]", w) +
                               ffmt::a("rot. speed [rpm]", w) + ffmt::a("aero power [kw]", w) +
                               ffmt::a("aero thrust [kn]", w));
    for (int k = 1; k <= n; ++k) {
        const double vals[5] = {d(1, k), -d(2, k) * constants::raddeg, d(3, k) * constants::radrpm,
                                d(4, k) * 0.001, d(5, k) * 0.001};
        std::string line;
        for (double x : vals) line += full ? ffmt::e(x, 24, 16) : ffmt::f(x, 21, 6);
        detail::put_line(unit, line);
    }
    units::close(unit);
}

}  // namespace filehandling_mod
