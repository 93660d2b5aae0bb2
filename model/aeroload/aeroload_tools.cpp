/*
 * Reads the blade layout (ae) and profile coefficient (pc) tables into memory, and supplies the
 * numerical helpers around them: interpolations, lag filters, rotor polar frames, elliptic
 * integrals, vortex velocities and spanwise load integrals. Both readers take the same path:
 * open_data_file gives a unit, a table_file carries that unit and the first fault down through the
 * set, profile and row readers, and finish_read turns the outcome into log lines and a return
 * code. The helpers keep no state of their own here; a filter's memory lives in the structure its
 * caller passes, so one structure must serve one signal.
 */
#include "model/aeroload/aeroload_tools.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "ffread.h"
#include "filesystem_tools.h"
#include "logging.h"
#include "model/genout/data_file.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/modules/utils.h"
#include "path_utils.h"
#include "string_utils.h"
#include "units.h"

namespace aeroload_tools {

// Gives the unit of the opened file, or data_file::no_unit when opening fails, which the two table
// readers test before they read anything. Messages show the name as written, while the opening
// uses the path found by fix_path.
int open_data_file(std::string_view filename, std::string_view missing_message) {
    const std::string name(stringutils::trim_trailing_blanks(filename));
    // The line reader lower-cases most names: the file is found without
    // regard to letter case where the name as written names none.
    const std::string path(stringutils::trim_trailing_blanks(path_utils::fix_path("", name)));
    // A blank name (the command gave none) is said to be blank.
    if (name.empty()) logging::log_error_c(std::string(missing_message) + "- the file name is blank");
    if (!filesystem_tools::file_exists(path))
        logging::log_error_c(std::string(missing_message) + name);
    // The unit starts as no_unit and open_file fills it in. A non-zero status is turned back into
    // no_unit here, so callers need to test one value only.
    int unit = data_file::no_unit;
    int status = 0;
    data_file::open_file(unit, path, status, "read");
    if (status != 0) return data_file::no_unit;
    input_tools::log_text("Succes opening " + name);
    data_file::warn_decimal_comma(path);
    return unit;
}

namespace {

// A value read as a number that must be a whole number (an integer field).
bool whole(double x, int& i) {
    // The comparison is negated so that a NaN is refused as well: it fails every comparison. The
    // range test also comes before the cast, because converting a double outside the int range is
    // undefined. So 3.0 gives 3, while 3.5, 1e10 and NaN give false and leave i unchanged.
    if (!(std::abs(x) < 2147483647.0) || x != std::trunc(x)) return false;
    i = static_cast<int>(x);
    return true;
}

// Where a failed read of the unit stopped, for the message: "Line <n> of
// <file>" for the line last read, or "The file <file> ends after line <n>"
// when the read ran into the end of the file.
std::string failed_read_position(int unit, const std::string& name) {
    std::FILE* fp = units::file(unit);
    if (fp == nullptr) return {};
    // The end-of-file mark has to be taken before the rewind below, which clears it.
    const bool at_end = std::feof(fp) != 0;
    const long pos = std::ftell(fp);
    if (pos < 0) return {};
    std::rewind(fp);
    long lines = 0;
    int last = '\n';
    for (long k = 0; k < pos; ++k) {
        const int c = std::fgetc(fp);
        if (c == EOF) break;
        if (c == '\n') ++lines;
        last = c;
    }
    // A last line without its line end counts too, and the read stopped in it.
    if (last != '\n') ++lines;
    if (at_end && last == '\n') return "The file " + name + " ends after line " + std::to_string(lines);
    return "Line " + std::to_string(std::max(lines, 1L)) + " of " + name;
}

// A number as a message shows it.
std::string shown(double x) {
    std::ostringstream o;
    o << std::setprecision(10) << x;
    return o.str();
}

// A word of a file as a message shows it: quoted, long words cut.
std::string quoted_word(std::string_view w) {
    if (w.size() > 40) return "\"" + std::string(w.substr(0, 40)) + "...\"";
    return "\"" + std::string(w) + "\"";
}

// The reading of one ae or pc file: its unit, its name and kind for the
// messages, and the first fault found (the line that names the cause).
struct table_file {
    int unit = data_file::no_unit;
    std::string name;
    std::string kind;  // "Blade layout file", "Profile coefficient file"
    std::string why;

    // Keeps the first fault ("<kind> <file><what>"); always false.
    bool fail(const std::string& what) {
        // Later faults are often consequences of the first, so the first text stays. The constant
        // false lets a check report and leave in one return statement.
        if (why.empty()) why = "*** ERROR *** " + kind + " " + name + what;
        return false;
    }
    std::string line() const { return std::to_string(units::lines_read(unit)); }

    // The words of a line of counts; what names them for the message.
    bool words(int n, std::vector<std::string>& w, const std::string& what) {
        // A non-zero status other than the end of the file covers a line that could not be read
        // and a "/" that ended the values before n words were found.
        const int st = read_words(unit, n, w);
        if (st == units::iostat_end)
            return fail(": the file ends after line " + line() + ", before " + what);
        if (st != 0) return fail(": line " + std::to_string(units::lines_read(unit) + 1) + " cannot be read (" + what + ")");
        return true;
    }
    // A count word: a whole number, no real (1e9) or fraction (3.5).
    bool whole_word(const std::string& w, int& n, const std::string& what) {
        if (ffread::to_int(w, n)) return true;
        return fail(", line " + line() + ": " + quoted_word(w) + " is not a whole number (" + what + ")");
    }
    bool real_word(const std::string& w, double& x, const std::string& what) {
        if (ffread::to_real(w, x)) return true;
        return fail(", line " + line() + ": " + quoted_word(w) + " is not a number (" + what + ")");
    }
    // The size of a list of n items read from the file: a count below
    // `least` is refused (false). A count beyond what the rest of the file
    // can hold (a line at least for each item) is refused too, but the lines
    // there are still read, so that the read ends where the file ends and
    // keeps what it held: the list is sized by those lines (n is cut to one
    // item more than them, the one the file ends in), never by the count.
    bool sized(int& n, const std::string& items, int least, const std::string& subject) {
        if (n < least) return fail(subject + count_fault(unit, n, items, least));
        const long left = units::lines_after(unit, static_cast<long>(std::min<long long>(n, 2147483647LL)));
        // With a count of 1000 and 12 lines left, the fault is stored and n becomes 13, so the
        // caller allocates 13 items and not 1000. The result is still true, which is why both
        // readers test f.why once more after their loops. A negative line count is not taken as a
        // fault.
        if (left >= 0 && left < n) {
            fail(subject + count_fault(unit, n, items, least));
            n = static_cast<int>(left) + 1;
        }
        return true;
    }
    // n numbers of one table row (a row may go on on the next line).
    bool row(int n, std::vector<double>& v, const std::string& what, const std::string& columns) {
        const int st = ffread::read_reals(unit, n, v);
        // The number of values is tested beside the status, because the callers index v up to n -
        // 1 without a further test.
        if (st == 0 && static_cast<int>(v.size()) >= n) return true;
        if (st == units::iostat_end) return fail(": " + what + " is missing, the file ends after line " + line());
        return bad_row(what, columns);
    }
    // The fault of the row line just read: a word that is not a number, or too few numbers.
    bool bad_row(const std::string& what, const std::string& columns) {
        std::string text;
        // The numeric read has consumed the line, so the unit is stepped back and the line is read
        // again as text to find the word to quote. If that does not work, or each word passes as a
        // number, the message falls back on the columns the row should hold.
        if (units::backspace(unit) == 0 && units::read_line(unit, text) == 0) {
            const std::string bad = first_non_number(text);
            if (!bad.empty())
                return fail(", line " + line() + ": " + what + " holds " + bad + ", which is not a number");
        }
        return fail(", line " + line() + ": " + what + " does not hold " + columns);
    }
};

const std::string ae_columns = "radius, chord, thickness and pc set";
const std::string pc_columns = "angle of attack, cl, cd and cm";

// The checks of an ae row as it is read: whole set numbers, radii that
// start at or outboard of the root and do not decrease (the look-ups along
// the blade assume their order), no negative chord.
bool ae_row_ok(table_file& f, ae_set_type& set, int c, int k, const std::vector<double>& v, bool five) {
    // The caller must have allocated the arrays and put at least four numbers in v, or five when
    // the stall column is in use. Nothing is stored until all the checks have passed.
    const std::string row = "set " + std::to_string(c) + " row " + std::to_string(k);
    int pc = 0;
    if (!whole(v[3], pc))
        return f.fail(", line " + f.line() + ": " + row + " has the pc set " + shown(v[3]) + ", not a whole number");
    int stall = 0;
    if (five && !whole(v[4], stall))
        return f.fail(", line " + f.line() + ": " + row + " has the dynamic stall choice " + shown(v[4]) +
                      ", not a whole number");
    if (v[0] < 0.0)
        return f.fail(", line " + f.line() + ": " + row + " has the negative radius " + shown(v[0]) +
                      " (radii run from the blade root outwards)");
    // Equal radii are accepted, which allows a step in chord or thickness. The comparison is
    // between lengths as written in the file: read_ae_set divides by the tip radius only after its
    // last row, and doing that earlier would break this test.
    if (k >= 2 && v[0] < set.radius(k - 1))
        return f.fail(", line " + f.line() + ": " + row + " has the radius " + shown(v[0]) + ", below the radius " +
                      shown(set.radius(k - 1)) + " of row " + std::to_string(k - 1) +
                      " (the radii must not decrease)");
    if (v[1] < 0.0)
        return f.fail(", line " + f.line() + ": " + row + " has the negative chord " + shown(v[1]));
    set.radius(k) = v[0];
    set.chord(k) = v[1];
    set.thickness(k) = v[2];
    set.pc_set(k) = pc;
    // Without the fifth column stall_model has been deallocated, so it must not be written.
    if (five) set.stall_model(k) = stall;
    return true;
}

// Reads one ae set; false on a read failure or a set that cannot be right.
bool read_ae_set(table_file& f, int c, ae_set_type& set) {
    const std::string name = "set " + std::to_string(c);
    std::vector<std::string> w;
    int number = 0, nrows = 0;
    if (!f.words(2, w, "the set number and row count of " + name)) return false;
    if (!f.whole_word(w[0], number, "the number of " + name)) return false;
    if (!f.whole_word(w[1], nrows, "the number of rows of " + name)) return false;
    if (!f.sized(nrows, "rows", 1, ": " + name + " has ")) return false;
    set.nrows = nrows;
    // The arrays can be sized only after sized() has passed or cut the row count. The stall-model
    // array is allocated along with the others and dropped again below if the first row shows no
    // such column.
    set.radius.allocate(nrows);
    set.chord.allocate(nrows);
    set.thickness.allocate(nrows);
    set.pc_set.allocate(nrows);
    set.stall_model.allocate(nrows);

    const std::string row1 = name + " row 1";
    std::string text;
    // The first row is read as text because its number of columns is not yet known. It must
    // therefore stand on one line, whereas later rows may go on to the next.
    if (units::read_line(f.unit, text) != 0)
        return f.fail(": " + row1 + " is missing, the file ends after line " + f.line());
    if (text.size() > 1024) text.resize(1024);
    // Whether the set has a stall-model column is decided by its first row.
    std::vector<double> v;
    const int st = ffread::reals_from(text, 5, v);
    if (v.size() < 4) {
        const std::string bad = first_non_number(text);
        if (!bad.empty()) return f.fail(", line " + f.line() + ": " + row1 + " holds " + bad + ", which is not a number");
        return f.fail(", line " + f.line() + ": " + row1 + " does not hold " + ae_columns);
    }
    int pc = 0;
    int stall = 0;
    // A fifth word that is no whole number does not make the row wrong: the set is then taken as
    // having four columns. A pc set that is not whole also clears this flag, and ae_row_ok then
    // refuses the row with its own message.
    const bool five = st == 0 && v.size() >= 5 && whole(v[3], pc) && whole(v[4], stall);
    if (five)
        input_tools::log_text("In reading of ae_file, column for dyn. stall choice found and used");
    else
        set.stall_model.deallocate();
    if (!ae_row_ok(f, set, c, 1, v, five)) return false;
    // The first row fixes the width for the whole set: after a row of five, a later row with only
    // four numbers on its line does not pass as a row of four.
    const int ncol = five ? 5 : 4;
    for (int k = 2; k <= set.nrows; ++k) {
        const std::string row = name + " row " + std::to_string(k);
        if (!f.row(ncol, v, row, five ? ae_columns + " and dynamic stall choice" : ae_columns)) return false;
        if (!ae_row_ok(f, set, c, k, v, five)) return false;
    }
    // The radii do not decrease, so the last one is the largest and serves as the scale.
    set.tip_radius = set.radius(set.nrows);
    if (set.tip_radius == 0.0)
        return f.fail(": " + name + " ends at radius 0 (row " + std::to_string(set.nrows) +
                      "), its radii cannot be scaled by the tip radius");
    // After this the radii are fractions of the tip radius, at most 1: rows at 0, 30 and 60 become
    // 0, 0.5 and 1, and tip_radius keeps the 60.
    for (int k = 1; k <= set.nrows; ++k) set.radius(k) = set.radius(k) / set.tip_radius;
    return true;
}

// Reads one heading of three words and then nrows rows of four numbers. The profile's own number
// is checked to be a number but not kept; profiles are addressed by their order in the file.
bool read_pc_profile(table_file& f, int i, int j, profile_table_type& prof) {
    const std::string name = "set " + std::to_string(i) + " profile " + std::to_string(j);
    std::vector<std::string> w;
    double number = 0.0, thickness = 0.0;
    int nrows = 0;
    if (!f.words(3, w, "the number, row count and thickness of " + name)) return false;
    if (!f.real_word(w[0], number, "the number of " + name)) return false;
    if (!f.whole_word(w[1], nrows, "the number of rows of " + name)) return false;
    if (!f.real_word(w[2], thickness, "the relative thickness of " + name)) return false;
    // A profile without rows is accepted here, unlike an ae set, which needs at least one row; its
    // arrays then have size zero.
    if (!f.sized(nrows, "rows", 0, ": " + name + " has ")) return false;
    prof.nrows = nrows;
    prof.rel_thickness = thickness;
    prof.alfa.allocate(nrows);
    prof.cl.allocate(nrows);
    prof.cd.allocate(nrows);
    prof.cm.allocate(nrows);
    std::vector<double> v;
    for (int k = 1; k <= nrows; ++k) {
        const std::string row = name + " row " + std::to_string(k);
        if (!f.row(4, v, row, pc_columns)) return false;
        // The look-ups search the angles upwards: equal angles (a step of
        // the coefficients) are taken, a smaller one is a damaged table.
        if (k >= 2 && v[0] * global_vars::global.deg2rad < prof.alfa(k - 1))
            return f.fail(", line " + f.line() + ": " + row + " has the angle of attack " + shown(v[0]) +
                          " deg, below the " + shown(prof.alfa(k - 1) * global_vars::global.rad2deg) +
                          " deg of row " + std::to_string(k - 1) + " (the angles must not decrease)");
        // Angles are stored in radians. The order test above scales the new angle by the same
        // factor before comparing, so two equal angles in the file compare as exactly equal.
        prof.alfa(k) = v[0] * global_vars::global.deg2rad;
        prof.cl(k) = v[1];
        prof.cd(k) = v[2];
        prof.cm(k) = v[3];
    }
    return true;
}

// The end of a read: the cause, the general line and the place.
int finish_read(table_file& f, bool ok, const std::string& where, std::string_view general) {
    if (ok) return read_ok;
    // When the file could not be opened there is neither a cause nor a place, and only the general
    // line is logged.
    if (!f.why.empty()) input_tools::log_text(f.why);
    input_tools::log_text(general);
    if (!where.empty()) input_tools::log_text(where);
    return read_failed;
}

}  // namespace

std::string unknown_command_text(std::string_view word, std::string_view block, std::string_view expected) {
    const std::string_view w = stringutils::trim_blanks(word);
    // The word "exit" is reported as the model file ending too early, not as an unknown command.
    if (w == "exit") return "the model file ends inside the " + std::string(block);
    return "unknown command " + quoted_word(w) + " of the " + std::string(block) + ", expected one of: " +
           std::string(expected);
}

std::string shown_name(std::string_view name) {
    const std::string_view t = stringutils::trim_blanks(name);
    return t.empty() ? std::string("(blank name)") : std::string(t);
}

// Returns an empty text when the count can be right. The lower limit is tested first, so -3 rows
// with a minimum of 1 gives "-3 rows, at least 1 needed" without looking into the file; 5 rows
// with 2 lines left gives "5 rows, the file holds at most 2 more lines".
std::string count_fault(int unit, long long n, std::string_view items, int least) {
    const std::string what = std::to_string(n) + " " + std::string(items);
    if (n < least) return what + ", at least " + std::to_string(least) + " needed";
    const long left = units::lines_after(unit, static_cast<long>(std::min<long long>(n, 2147483647LL)));
    if (left >= 0 && left < n) return what + ", the file holds at most " + std::to_string(left) + " more lines";
    return {};
}

// Gathers n words over as many lines as it takes and drops the rest of the last line used. For n =
// 3, the lines "1 2" and "3 4" give 1, 2 and 3, and the 4 is lost. Lines without words are passed
// over, and n = 0 reads no line. On failure the words found so far stay in the list.
int read_words(int unit, int n, std::vector<std::string>& words) {
    words.clear();
    std::string line;
    std::vector<std::string> items;
    while (static_cast<int>(words.size()) < n) {
        const int st = units::read_line(unit, line);
        if (st != 0) return st;
        const bool whole_line = ffread::split(line, items);
        for (const std::string& w : items) {
            if (static_cast<int>(words.size()) >= n) break;
            words.push_back(w);
        }
        // A "/" ends the values of the read.
        if (!whole_line && static_cast<int>(words.size()) < n) return EINVAL;
    }
    return 0;
}

std::string first_non_number(std::string_view line) {
    std::vector<std::string> items;
    ffread::split(line, items);
    for (const std::string& w : items) {
        double x = 0.0;
        // A word with an asterisk, such as 3*0.5, is a repeated value in this kind of input and is
        // not blamed, although to_real alone does not take it.
        if (!ffread::to_real(w, x) && w.find('*') == std::string::npos) return quoted_word(w);
    }
    return {};
}

// Fills ae set by set and stops at the first set that fails. After read_failed, ae may hold a size
// and sets that are partly filled, so the caller must look at the return value before using it. A
// file with zero sets is accepted.
int read_ae_data_from_file(ae_data_type& ae, std::string_view filename) {
    const int unit = open_data_file(filename, "Error opening AE data file ");
    table_file f{unit, std::string(stringutils::trim_trailing_blanks(filename)), "Blade layout file", {}};
    bool ok = unit != data_file::no_unit;
    std::string where;
    if (ok) {
        std::vector<std::string> w;
        int nset = 0;
        ok = f.words(1, w, "the number of sets") && f.whole_word(w[0], nset, "the number of sets") &&
             f.sized(nset, "sets", 0, " has ");
        if (ok) {
            ae.nset = nset;
            ae.set.allocate(nset);
            for (int c = 1; ok && c <= ae.nset; ++c) ok = read_ae_set(f, c, ae.set(c));
        }
        // A count cut to the file's lines is refused even where those lines read.
        ok = ok && f.why.empty();
        // The place must be worked out before the unit is closed, since failed_read_position reads
        // the stream again from its start. It also moves the read position, so nothing may be read
        // from the unit afterwards.
        if (!ok) where = failed_read_position(unit, f.name);
        units::close(unit);
    }
    return finish_read(f, ok, where, "*** ERROR *** Error during read of AE file");
}

// Works as read_ae_data_from_file does, with one level more: each set holds profiles and each
// profile its rows. Zero sets are accepted, but a set needs at least one profile.
int read_pc_data_from_file(pc_data_type& pc, std::string_view filename) {
    const int unit = open_data_file(filename, "Error opening PC data file ");
    table_file f{unit, std::string(stringutils::trim_trailing_blanks(filename)), "Profile coefficient file", {}};
    bool ok = unit != data_file::no_unit;
    std::string where;
    if (ok) {
        std::vector<std::string> w;
        int nset = 0;
        ok = f.words(1, w, "the number of sets") && f.whole_word(w[0], nset, "the number of sets") &&
             f.sized(nset, "sets", 0, " has ");
        if (ok) {
            pc.nset = nset;
            pc.set.allocate(nset);
            for (int i = 1; ok && i <= pc.nset; ++i) {
                pc_set_type& set = pc.set(i);
                const std::string name = "set " + std::to_string(i);
                int nprof = 0;
                ok = f.words(1, w, "the number of profiles of " + name) &&
                     f.whole_word(w[0], nprof, "the number of profiles of " + name) &&
                     f.sized(nprof, "profiles", 1, ": " + name + " has ");
                // Leaves before nprof is used to size the list, as the count was not read or was
                // refused.
                if (!ok) break;
                set.nprof = nprof;
                set.sec.allocate(nprof);
                for (int j = 1; ok && j <= set.nprof; ++j) ok = read_pc_profile(f, i, j, set.sec(j));
            }
        }
        // A count cut to the file's lines is refused even where those lines read.
        ok = ok && f.why.empty();
        if (!ok) where = failed_read_position(unit, f.name);
        units::close(unit);
    }
    return finish_read(f, ok, where, "*** ERROR *** Error during read of PC file");
}

// ---- Coefficient look-up and two-point interpolations ---------------------------

namespace {

// Lower and upper table entries around the angle a (no wrap of the angle).
void table_bracket(const profdata_type& p, double a, int& i, int& i2, double& x1, double& x2) {
    // The angle must already lie within -pi to pi, which interpolate_cl sees to before calling.
    const profcoef_bracket_type b = profcoef_bracket_unwrapped(p, a, global_vars::global.pi);
    i = b.i;
    i2 = b.i2;
    x1 = b.x1;
    x2 = b.x2;
}

}  // namespace

// Linear interpolation of the lift coefficient at alfa, in radians. An angle of 1.5 pi is first
// brought to -0.5 pi, and both the table search and the weights then use that wrapped value.
void interpolate_cl(const profdata_type& profdata, double alfa, double& cl) {
    const double pi = global_vars::global.pi;
    // Angles beyond the table's span are brought into it first, so that the
    // abscissae follow the wrapped index.
    if (alfa < -pi || alfa > pi) alfa = utils::modulus_r_rea(alfa, -pi, pi);
    int i = 0, i2 = 0;
    double x1 = 0.0, x2 = 0.0;
    table_bracket(profdata, alfa, i, i2, x1, x2);
    cl = profdata.cl(i) + (profdata.cl(i2) - profdata.cl(i)) * (alfa - x1) / (x2 - x1);
}

// The two weights add up to 1. For x = 3 between 2 and 6 with values 10 and 30, w1 is 0.75 and w2
// is 0.25, giving 15. Outside the interval the line is continued, not held at its end value.
float intpol4(float x, float x1, float x2, float y1, float y2) {
    // The difference carries its sign, so an interval given in falling order returns y1 just as
    // one of no width does.
    if (x2 - x1 < 1.0e-6f) return y1;
    const float w1 = (x - x2) / (x1 - x2);
    const float w2 = (x - x1) / (x2 - x1);
    return y1 * w1 + y2 * w2;
}

// As intpol4, but with x and the weights in double precision. The width is formed in single
// precision first, so the test against the limit and the division use the same rounded value.
double intpol48(double x, float x1, float x2, float y1, float y2) {
    const float d = x2 - x1;
    if (d < 1.0e-6f) return y1;
    const double w1 = (x - static_cast<double>(x2)) / static_cast<double>(-d);
    const double w2 = (x - static_cast<double>(x1)) / static_cast<double>(d);
    return static_cast<double>(y1) * w1 + static_cast<double>(y2) * w2;
}

double intpol48a(double x, double x1, double x2, float y1, float y2) {
    // This is 1.0e-6f written out as a double, so the limit is the same as in intpol4 and
    // intpol48.
    if (x2 - x1 < 9.999999974752427e-7) return y1;
    const double w1 = (x - x2) / (x1 - x2);
    const double w2 = (x - x1) / (x2 - x1);
    return static_cast<double>(y1) * w1 + static_cast<double>(y2) * w2;
}

// The result is not rounded: halfway between 2 and 5 it is 3.5. Here the width is tested by its
// size, so an interval in falling order is interpolated too.
double intpol_i_r4(double x, float x1, float x2, int y1, int y2) {
    const float d = x2 - x1;
    if (std::abs(d) < 1.0e-7f) return y1;
    const double w1 = (x - static_cast<double>(x2)) / static_cast<double>(x1 - x2);
    const double w2 = (x - static_cast<double>(x1)) / static_cast<double>(d);
    return static_cast<double>(y1) * w1 + static_cast<double>(y2) * w2;
}

// Interpolates element by element. The length comes from y1, so y2 must be at least as long. The
// spans count from 0 and the result from 1.
farray<float, 1> intpol_r48_v(double x, double x1, double x2, std::span<const float> y1, std::span<const float> y2) {
    farray<float, 1> r;
    r.allocate(static_cast<int>(y1.size()));
    for (std::size_t i = 0; i < y1.size(); ++i)
        r(static_cast<int>(i) + 1) = static_cast<float>(intpol48a(x, x1, x2, y1[i], y2[i]));
    return r;
}

// Interpolates between two angles across the jump at plus or minus pi. From 3.0 to -3.0 the
// difference of 6 exceeds 1.5 pi, so the second angle becomes 3.283; three quarters of the way
// this gives 3.212, which the last line brings back to -3.071. If x1 equals x2 the result is y1,
// brought into the same range.
double intpol_s(double x, double x1, double x2, double y1, double y2) {
    const double pi = global_vars::global.pi;
    double r = y1;
    if (x1 != x2) {
        // Below this limit the angles are joined directly, so a difference between pi and 1.5 pi
        // is followed the long way round.
        if (std::abs(y2 - y1) > 1.5 * pi) {
            if (y2 > y1)
                y1 += pi + pi;
            else
                y2 += pi + pi;
        }
        const double w1 = (x - x2) / (x1 - x2);
        const double w2 = (x - x1) / (x2 - x1);
        r = y1 * w1 + y2 * w2;
    }
    return utils::modulus_r_rea(r, -pi, pi);
}

// Bilinear interpolation in which each corner is weighted by the area of the rectangle opposite to
// it. The corners go round the cell: f1 at (x0, y0), f2 at (x0 + dx, y0), f3 at (x0 + dx, y0 +
// dy), f4 at (x0, y0 + dy). In a unit cell at a = 0.25, c = 0.5 the weights are 0.375, 0.125,
// 0.125 and 0.375.
double intpol_area(double x, double y, double x0, double y0, double dx, double dy, double f1, double f2, double f3,
                   double f4) {
    const double a = x - x0;
    const double b = x0 + dx - x;
    const double c = y - y0;
    const double d = y0 + dy - y;
    return (f3 * a * c + f4 * c * b + f1 * b * d + f2 * a * d) / (dx * dy);
}

double intpol_area_pol(double r, double theta, double r0, double theta0, double dr, double dtheta, double f1,
                       double f2, double f3, double f4) {
    // Same corner order as intpol_area, with r for x and theta for y, but the weights are areas of
    // ring sectors. For a cell from radius 1 to 2 and r = 1.5, ai is 0.625 and ao 0.875 out of
    // 1.5, so the inner corners weigh 0.583 and not one half.
    const double ai = (r * r - r0 * r0) / 2.0;
    const double ao = ((r0 + dr) * (r0 + dr) - r * r) / 2.0;
    const double s = theta - theta0;
    const double t = theta0 + dtheta - theta;
    return (f3 * s * ai + f4 * s * ao + f1 * ao * t + f2 * ai * t) /
           (((r0 + dr) * (r0 + dr) - r0 * r0) / 2.0 * dtheta);
}

// The decay depends on dt and tau only, so it is a function of its own and can be computed once
// for several filters that share them.
double firstorderfilt(bool newstep, double dt, first_order_filter_type& filt, double x) {
    return firstorderfilt_step(newstep, firstorderfilt_decay(dt, filt.tau), filt, x);
}

double firstorderfilt_decay(double dt, double tau) {
    // The share of the old value left after one step: dt = 0.1 and tau = 0.5 give exp(-0.2), about
    // 0.819. With tau = 0 the quotient is minus infinity for a positive dt and NaN for dt = 0, and
    // both give 0. Below -100 the exponential is negligible and is set to 0.
    const double a = -dt / tau;
    // A lag without time constant and without time step follows its input.
    return (a < -100.0 || std::isnan(a)) ? 0.0 : std::exp(a);
}

// A first-order lag stepped by the trapezoidal rule. The first call starts the filter settled at
// its input, so there is no start-up transient from zero.
double firstorderfilt2(bool newstep, double dt, first_order_filter2_type& filt, double x) {
    if (filt.first) {
        filt.x = x;
        filt.y = x;
        filt.first = false;
    }
    // Only a new step takes over the last results as the old state. Repeated calls within one
    // step, as in an iteration, thus all start from the same old values, and the last of them
    // counts.
    if (newstep) {
        filt.y_old = filt.y;
        filt.x_old = filt.x;
    }
    double y = x;
    // Comes from setting tau times the change of y over dt equal to the mean of x - y at both ends
    // of the step. With tau = 0.5, dt = 0.1 and old values of 0, a jump of x to 1 gives y = 0.1 /
    // 1.1, about 0.091.
    const double den = 2.0 * filt.tau + dt;
    // Without time constant and time step the filter passes its input.
    if (std::abs(x - filt.y_old) >= 1.0e-10 && den != 0.0)
        y = ((x + filt.x_old - filt.y_old) * dt + 2.0 * filt.tau * filt.y_old) / den;
    filt.x = x;
    filt.y = y;
    return y;
}

// ---- Rotor polar frames --------------------------------------------------------

namespace {

// Takes the columns of rotor.trg as the rotor's axes and turns them by psi about the second one.
// The turned axes become the columns of trpg.
void polar_frame(const rotor_type& rotor, double psi, mat33& trpg, mat33& tgrp) {
    vec3 ex, ey, ez;
    for (int i = 1; i <= 3; ++i) {
        ex(i) = rotor.trg(i, 1);
        ey(i) = rotor.trg(i, 2);
        ez(i) = rotor.trg(i, 3);
    }
    const double c = std::cos(psi), s = std::sin(psi);
    const vec3 c1 = rotate_cs(ex, ey, c, s);
    const vec3 c2 = rotate_cs(ey, ey, c, s);
    const vec3 c3 = rotate_cs(ez, ey, c, s);
    for (int i = 1; i <= 3; ++i) {
        trpg(i, 1) = c1(i);
        trpg(i, 2) = c2(i);
        trpg(i, 3) = c3(i);
    }
    // For a rotation matrix the transpose is the inverse, so tgrp maps the other way without a
    // matrix inversion.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) tgrp(i, j) = trpg(j, i);
}

// Spanwise direction of the blade (its pitch axis) in the non-rotating frame,
// reversed for a rotor whose sections were turned half a revolution. Its
// direction in the rotor plane is the blade's azimuth, whatever the offset of
// the blade's root section from the pitch axis.
vec3 blade_dir_rotor_frame(const rotor_type& rotor, int iblade) {
    vec3 p = blade_dir_nonr(rotor, iblade);
    if (rotor.no_sec_rotation != 1)
        for (int i = 1; i <= 3; ++i) p(i) = -p(i);
    return p;
}

}  // namespace

vec3 blade_dir_nonr(const rotor_type& rotor, int iblade) {
    // The third column of the blade-to-global frame is the blade's spanwise axis in global components.
    const mat33& tb = rotor.blade(iblade).base_link.tbase_t;
    const vec3 d{tb(1, 3), tb(2, 3), tb(3, 3)};
    return utils::matmul(rotor.tgr, d);
}

void get_trpg_n_tgrp(const rotor_type& rotor, int iblade, int isec, mat33& trpg, mat33& tgrp) {
    (void)rotor.blade(iblade).sec(isec);  // the frame is that of the whole blade
    const vec3 p = blade_dir_rotor_frame(rotor, iblade);
    // The angle is measured from the third rotor axis towards the first: a direction of (0, 0, 1)
    // gives 0 and (1, 0, 0) gives pi/2. The component along the second axis, as from coning, has
    // no effect.
    polar_frame(rotor, std::atan2(p(1), p(3)), trpg, tgrp);
}

void get_trpg_n_tgrp_bladeroot(const rotor_type& rotor, int iblade, mat33& trpg, mat33& tgrp) {
    const vec3 p = blade_dir_rotor_frame(rotor, iblade);
    double psi = 0.0;
    // When the blade direction has almost no part in the rotor plane, its azimuth would be decided
    // by rounding noise, so zero is used instead.
    if (std::sqrt(p(1) * p(1) + p(3) * p(3)) >= 9.999999974752427e-7) psi = std::atan2(p(1), p(3));
    polar_frame(rotor, psi, trpg, tgrp);
}

// ---- Periodic azimuthal interpolation ---------------------------------------------

double intpol_pol_vec(double azi, std::span<const double> azi_vec, std::span<const double> f_vec) {
    // Accepts azimuths in any order and with any spacing, at the price of copying and sorting on
    // each call; pol_vec_fast_bracket does without both. At least one value is needed, and a
    // single one holds for the whole circle.
    const int n = static_cast<int>(azi_vec.size());
    if (n <= 1) return f_vec[0];
    const double twopi = 2.0 * global_vars::global.pi;
    farray<double, 1> a, f;
    // Two places are kept free on either side of 1 to n for copies of the columns one revolution
    // away.
    a.allocate(bnd{-1, n + 2});
    f.allocate(bnd{-1, n + 2});
    for (int k = 1; k <= n; ++k) {
        a(k) = azi_vec[static_cast<std::size_t>(k - 1)];
        f(k) = f_vec[static_cast<std::size_t>(k - 1)];
    }
    // Sorts the copies by azimuth, moving each value along with its angle; the caller's arrays
    // keep their order.
    for (int p = 1; p <= n - 1; ++p)
        for (int j = 1; j <= n - p; ++j)
            if (a(j) > a(j + 1)) {
                std::swap(a(j), a(j + 1));
                std::swap(f(j), f(j + 1));
            }
    // Continues the table periodically. For columns at 0, 120 and 240 degrees the angles become
    // -240, -120, 0, 120, 240, 360 and 480, so an azimuth just below 0 or above 240 still lies
    // between two neighbours.
    a(-1) = a(n - 1) - twopi;
    f(-1) = f(n - 1);
    a(0) = a(n) - twopi;
    f(0) = f(n);
    a(n + 1) = a(1) + twopi;
    f(n + 1) = f(1);
    a(n + 2) = a(2) + twopi;
    f(n + 2) = f(2);
    // An azimuth beyond the extended table takes its nearest end interval.
    int i = 0;
    while (i < n + 2 && azi > a(i)) ++i;
    // The search starts at index 0, so i - 1 is never below the first index, -1.
    return intpol_r8(azi, a(i - 1), a(i), f(i - 1), f(i));
}

// Finds the two columns around an azimuth by division instead of a search. This requires nazi
// columns in rising order, equally spaced over one revolution from zero. The bracket can be
// applied to any number of value lists on the same azimuths.
pol_bracket_type pol_vec_fast_bracket(double azi, std::span<const double> azi_vec, int nazi) {
    pol_bracket_type br;
    const int n = static_cast<int>(azi_vec.size());
    // A single column: its value everywhere (both ends at one point).
    if (n <= 1) return br;
    const double twopi = 2.0 * global_vars::global.pi;
    const double delta = twopi / nazi;
    // One revolution at most is added, so azimuths are expected between minus and plus one
    // revolution. The wrapped angle is returned too, because the weights must be formed with it
    // and not with azi.
    br.alpha = azi < 0.0 ? azi + twopi : azi;
    // An azimuth that rounds onto the end of the revolution stays in its last interval.
    const int k = std::clamp(static_cast<int>(std::floor(br.alpha / delta)), 0, nazi - 1);
    br.k1 = k + 1;
    br.x1 = azi_vec[static_cast<std::size_t>(k)];
    if (k + 1 < nazi) {
        br.k2 = k + 2;
        br.x2 = azi_vec[static_cast<std::size_t>(k + 1)];
    } else {
        // The last interval closes the circle. With 4 columns and azi = -0.1, alpha is 6.183 and k
        // is 3, so column 4 is paired with column 1, whose angle is raised by one revolution to
        // keep x2 above x1.
        br.k2 = 1;
        br.x2 = azi_vec[0] + twopi;
    }
    return br;
}

double intpol_pol_vec_fast(double azi, std::span<const double> azi_vec, std::span<const double> f_vec, int nazi) {
    if (azi_vec.size() <= 1) return f_vec[0];
    const pol_bracket_type br = pol_vec_fast_bracket(azi, azi_vec, nazi);
    // The bracket counts columns from 1 and the span from 0.
    return intpol_r8(br.alpha, br.x1, br.x2, f_vec[static_cast<std::size_t>(br.k1 - 1)],
                     f_vec[static_cast<std::size_t>(br.k2 - 1)]);
}

// ---- Elliptic integrals and vortex kernels -----------------------------------------

double carlson_rf(double x, double y, double z, double errtol) {
    // Symmetric elliptic integral of the first kind. Each pass replaces the arguments by values
    // that lie closer together and leave the integral unchanged; once all are within errtol of
    // their mean, a short series finishes the work. Arguments must not be negative, and at most
    // one may be zero, or the passes never bring them together.
    double mu = (x + y + z) / 3.0;
    double dx = 1.0 - x / mu, dy = 1.0 - y / mu, dz = 1.0 - z / mu;
    while (std::max({std::abs(dx), std::abs(dy), std::abs(dz)}) > errtol) {
        const double lam = std::sqrt(x * y) + std::sqrt(x * z) + std::sqrt(y * z);
        x = (x + lam) / 4.0;
        y = (y + lam) / 4.0;
        z = (z + lam) / 4.0;
        mu = (x + y + z) / 3.0;
        dx = 1.0 - x / mu;
        dy = 1.0 - y / mu;
        dz = 1.0 - z / mu;
    }
    // The three deviations add up to zero, so dx * dy - dz * dz equals the sum of their pairwise
    // products.
    const double e2 = dx * dy - dz * dz;
    const double e3 = dx * dy * dz;
    return (1.0 + (e2 / 24.0 - 1.0 / 10.0 - (3.0 / 44.0) * e3) * e2 + e3 / 14.0) / std::sqrt(mu);
}

// Symmetric integral of the second kind, in which z has a special role and counts three times in
// the mean. It must be positive, as the sum divides by its root. Each pass leaves behind a term in
// s, weighted by a quarter of the previous factor.
double carlson_rd(double x, double y, double z, double errtol) {
    double s = 0.0, f = 1.0;
    double mu = (x + y + 3.0 * z) / 5.0;
    double dx = 1.0 - x / mu, dy = 1.0 - y / mu, dz = 1.0 - z / mu;
    while (std::max({std::abs(dx), std::abs(dy), std::abs(dz)}) > errtol) {
        const double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z);
        const double lam = sx * (sy + sz) + sy * sz;
        // This term needs z and its root from before the update below, so it has to stay ahead of
        // it.
        s += f / (sz * (z + lam));
        f /= 4.0;
        x = (x + lam) / 4.0;
        y = (y + lam) / 4.0;
        z = (z + lam) / 4.0;
        mu = (x + y + 3.0 * z) / 5.0;
        dx = 1.0 - x / mu;
        dy = 1.0 - y / mu;
        dz = 1.0 - z / mu;
    }
    const double ea = dx * dy, eb = dz * dz, ec = ea - eb, ed = ea - 6.0 * eb, ee = ed + 2.0 * ec;
    return 3.0 * s + f *
                         (1.0 + ed * (-3.0 / 14.0 + (9.0 / 88.0) * ed - (9.0 / 52.0) * dz * ee) +
                          dz * (ee / 6.0 + dz * (-(9.0 / 22.0) * ec + dz * (3.0 / 26.0) * ea))) /
                         (mu * std::sqrt(mu));
}

// Symmetric integral of the third kind, for positive p. It follows the pattern of carlson_rd, but
// the term left behind by each pass is itself an integral, taken from carlson_rc. With p equal to
// z it becomes carlson_rd.
double carlson_rj(double x, double y, double z, double p, double errtol) {
    double s = 0.0, f = 1.0;
    double mu = (x + y + z + 2.0 * p) / 5.0;
    double dx = 1.0 - x / mu, dy = 1.0 - y / mu, dz = 1.0 - z / mu, dp = 1.0 - p / mu;
    while (std::max({std::abs(dx), std::abs(dy), std::abs(dz), std::abs(dp)}) > errtol) {
        const double sx = std::sqrt(x), sy = std::sqrt(y), sz = std::sqrt(z);
        const double lam = sx * (sy + sz) + sy * sz;
        const double al = std::pow(p * (sx + sy + sz) + sx * sy * sz, 2);
        const double be = p * std::pow(p + lam, 2);
        // Both arguments come from x, y, z and p before they are updated. The inner integral gets
        // half the tolerance, so that its error stays small beside that of the outer one.
        s += f * carlson_rc(al, be, errtol / 2.0);
        f /= 4.0;
        x = (x + lam) / 4.0;
        y = (y + lam) / 4.0;
        z = (z + lam) / 4.0;
        p = (p + lam) / 4.0;
        mu = (x + y + z + 2.0 * p) / 5.0;
        dx = 1.0 - x / mu;
        dy = 1.0 - y / mu;
        dz = 1.0 - z / mu;
        dp = 1.0 - p / mu;
    }
    const double ea = dx * (dy + dz) + dy * dz, eb = dx * dy * dz, ec = dp * dp, ed = ea - 3.0 * ec,
                 ee = eb + 2.0 * dp * (ea - ec);
    return 3.0 * s + f *
                         (1.0 + ed * (-3.0 / 14.0 + (9.0 / 88.0) * ed - (9.0 / 52.0) * ee) +
                          eb * (1.0 / 6.0 + dp * (-3.0 / 11.0 + dp * (3.0 / 26.0))) +
                          dp * ea * (1.0 / 3.0 - dp * (3.0 / 22.0)) - (1.0 / 3.0) * dp * ec) /
                         (mu * std::sqrt(mu));
}

double carlson_rc(double x, double y, double errtol) {
    // The degenerate case of carlson_rf with its last two arguments equal, which leaves a single
    // deviation s to follow. x may be zero, but y must be positive.
    double mu = (x + 2.0 * y) / 3.0;
    double s = y / mu - 1.0;
    while (std::abs(s) > errtol) {
        const double lam = 2.0 * std::sqrt(x * y) + y;
        x = (x + lam) / 4.0;
        y = (y + lam) / 4.0;
        mu = (x + 2.0 * y) / 3.0;
        s = y / mu - 1.0;
    }
    return (1.0 + s * s * (3.0 / 10.0 + s * (1.0 / 7.0 + s * (3.0 / 8.0 + s * (9.0 / 22.0))))) / std::sqrt(mu);
}

// Complete elliptic integrals of the second, first and third kind. m is the parameter, that is the
// square of the modulus, and both m and n must be below 1. For m = n = 0 the correction terms
// vanish and all three are pi/2.
void elliptic_em_fm_pim(double n, double m, double& e, double& k, double& pi_nm) {
    constexpr double errtol = 0.001;
    k = carlson_rf(0.0, 1.0 - m, 1.0, errtol);
    e = k - (m / 3.0) * carlson_rd(0.0, 1.0 - m, 1.0, errtol);
    pi_nm = k + (n / 3.0) * carlson_rj(0.0, 1.0 - m, 1.0, 1.0 - n, errtol);
}

// Incomplete integrals from 0 to phi, for phi between -pi/2 and pi/2; beyond that the sine and
// cosine no longer tell the angle. The sine in front gives the results the sign of phi, and phi =
// 0 gives zero for both.
void elliptic_inc_em_fm(double phi, double m, double& e, double& f) {
    constexpr double errtol = 0.001;
    const double c = std::cos(phi), s = std::sin(phi);
    f = s * carlson_rf(c * c, 1.0 - m * s * s, 1.0, errtol);
    e = f - (m * s * s * s / 3.0) * carlson_rd(c * c, 1.0 - m * s * s, 1.0, errtol);
}

// Axial and radial velocity of a cylindrical wake of radius rc, built from complete elliptic
// integrals. The point is given by its radius r and its axial distance from z_0. r must be
// positive and differ from rc, since r = rc makes n equal to 1.
void cylinder_wake_model_simp_v5(double r, double rc, double z_p, double z_0, double& u_z, double& u_r) {
    const double twopi = 2.0 * global_vars::global.pi;
    const double z = z_p - z_0;
    // m includes the axial distance and n does not, so m never exceeds n. For r = 1 and rc = 3, n
    // is 12/16 = 0.75, and at z = 2 m is 12/20 = 0.6. At z = 0 the two agree and the factor z
    // makes u_z zero.
    const double m = 4.0 * r * rc / ((rc + r) * (rc + r) + z * z);
    const double n = 4.0 * r * rc / ((rc + r) * (rc + r));
    const double k = std::sqrt(m);
    double e = 0.0, kk = 0.0, pim = 0.0;
    elliptic_em_fm_pim(n, m, e, kk, pim);
    u_r = -std::sqrt(rc / r) * ((2.0 - m) * kk - 2.0 * e) / (twopi * k);
    u_z = 0.5 * z * k / (twopi * std::sqrt(r * rc)) * (kk + ((rc - r) / (rc + r)) * pim);
}

namespace {

vec3 sub(const vec3& a, const vec3& b) { return vec3{a(1) - b(1), a(2) - b(2), a(3) - b(3)}; }
double dot(const vec3& a, const vec3& b) { return a(1) * b(1) + a(2) * b(2) + a(3) * b(3); }
double len(const vec3& a) { return utils::vec_length(std::span<const double>(a.data(), 3)); }

// Velocity at p from a straight vortex segment a to b of unit strength. For a = (0, 0, -1), b =
// (0, 0, 1) and p = (1, 0, 0) the cross product is (0, 2, 0) and the result about 0.1125 along the
// second axis. Swapping a and b reverses the sign. p must not coincide with an end point, as both
// distances are divisors.
vec3 segment(const vec3& p, const vec3& a, const vec3& b, double c2) {
    const double fourpi = 4.0 * global_vars::global.pi;
    const vec3 r1 = sub(p, a), r2 = sub(p, b), r0 = sub(b, a);
    const vec3 cr = utils::crossprod(r1, r2);
    const double l = len(cr);
    // The length l is the segment length times the distance of p from its line, so it goes to zero
    // as p nears the line. A positive c2 then keeps the divisor from vanishing and the velocity
    // goes to zero instead of growing without bound.
    const double fac = (dot(r0, r1) / len(r1) - dot(r0, r2) / len(r2)) / (fourpi * (l * l + c2));
    return vec3{cr(1) * fac, cr(2) * fac, cr(3) * fac};
}

}  // namespace

vec3 vorxl_3d_vec(const vec3& p, const vec3& a, const vec3& b) { return segment(p, a, b, 0.0); }

vec3 vorxl_3d_vec_core(const vec3& p, const vec3& a, const vec3& b, double c) { return segment(p, a, b, c * c); }

// The same for a line without ends through a and b: the points fix only its place and direction.
// The size is 1 / (2 pi d), so d = 1 gives about 0.159. p must lie off the line, where d and l are
// not zero.
vec3 vorxl_3d_inf_st_vec(const vec3& p, const vec3& a, const vec3& b) {
    const double twopi = 2.0 * global_vars::global.pi;
    const vec3 r1 = sub(p, a), r2 = sub(p, b), r0 = sub(b, a);
    const double d = len(utils::crossprod(r1, r0)) / len(r0);
    const vec3 cr = utils::crossprod(r1, r2);
    const double l = len(cr);
    return vec3{cr(1) / l / (twopi * d), cr(2) / l / (twopi * d), cr(3) / l / (twopi * d)};
}

// Nested multiplication with the highest power first: c[0] belongs to the fourth power and c[4] is
// the constant. c must hold at least five values.
double polyval_5(std::span<const double> c, double x) {
    return (((c[0] * x + c[1]) * x + c[2]) * x + c[3]) * x + c[4];
}

double polyval_6(std::span<const double> c, double x) {
    return ((((c[0] * x + c[1]) * x + c[2]) * x + c[3]) * x + c[4]) * x + c[5];
}

// A quotient of a fourth-degree and a third-degree polynomial. Both constant terms are fixed at 1
// and not stored, so c holds seven values, four for the numerator and three for the denominator,
// and x = 0 gives exactly 1.
double polyval_44(std::span<const double> c, double x) {
    return ((((c[0] * x + c[1]) * x + c[2]) * x + c[3]) * x + 1.0) / (((c[4] * x + c[5]) * x + c[6]) * x + 1.0);
}

void log_newton_raphson_limit() {
    input_tools::log_text("More that 100 iterations in newton raphson iteration of induction factor");
}

// ---- Integrated blade loads ---------------------------------------------------------

farray<double, 1> intpol_r8_v(double x, double x0, double x1, std::span<const double> f0, std::span<const double> f1) {
    return utils::intpol_v(x, x0, x1, f0, f1);
}

// Exact integral over length l of the product of two quantities that each vary linearly. With both
// rising from 0 to 1 over l = 1 it gives 1/3, where the mean of the end products would give 1/2.
double int_real8_element_linear(double a1, double a2, double b1, double b2, double l) {
    return (l / 3.0) * (a1 * b1 + a2 * b2) + (l / 6.0) * (a1 * b2 + a2 * b1);
}

// The vector form of the same rule, with b crossed into a. For a moment the load is passed as a
// and the arm as b; exchanging them reverses the sign.
vec3 int_vec3_element_linear(const vec3& a1, const vec3& a2, const vec3& b1, const vec3& b2, double l) {
    const vec3 c11 = utils::crossprod(b1, a1), c22 = utils::crossprod(b2, a2);
    const vec3 c21 = utils::crossprod(b2, a1), c12 = utils::crossprod(b1, a2);
    vec3 r;
    for (int i = 1; i <= 3; ++i) r(i) = (l / 3.0) * (c11(i) + c22(i)) + (l / 6.0) * (c21(i) + c12(i));
    return r;
}

namespace {

vec3 to_global(const mat33& t, const vec3& v) {
    vec3 r;
    for (int i = 1; i <= 3; ++i) r(i) = t(i, 1) * v(1) + t(i, 2) * v(2) + t(i, 3) * v(3);
    return r;
}

// Each section has its own orientation, so loads must be turned into global components before they
// are added or interpolated between sections.
vec3 fg(const rotor_blade_type& b, int j) { return to_global(b.sec(j).tsg, b.sec(j).force_sec); }
vec3 mg(const rotor_blade_type& b, int j) { return to_global(b.sec(j).tsg, b.sec(j).moment_sec); }

vec3 intpol3(double x, double x0, double x1, const vec3& f0, const vec3& f1) {
    const farray<double, 1> v =
        intpol_r8_v(x, x0, x1, std::span<const double>(f0.data(), 3), std::span<const double>(f1.data(), 3));
    return vec3{v(1), v(2), v(3)};
}

// The partial element k that holds radius r; false when nothing lies outboard.
bool partial_element(const rotor_blade_type& b, double r, bool strict, int& k) {
    const int n = b.nsec;
    // No load lies outboard of a radius at or beyond the last section, and the callers then return
    // the zero they have already set.
    if (n < 1 || b.sec(n).radius <= r) return false;
    int i = 1;
    while (i <= n && (strict ? !(b.sec(i).radius > r) : !(b.sec(i).radius >= r))) ++i;
    // With sections at 0, 10, 20 and 30 and r = 10, the plain search gives k = 1 and a partial
    // element of no length, while the strict one gives k = 2, the section at r itself. As the last
    // section lies outboard of r, section k + 1 exists whenever the blade has two or more
    // sections.
    k = std::clamp(i - 1, 1, n);
    return true;
}

}  // namespace

// Integrates the load per length from r to the last section by the trapezoidal rule, in global
// components. For sections at 0, 10 and 20 with a load of 100 throughout and r = 5, the outer
// element gives 1000 and the partial one 500.
void get_intforce(const rotor_blade_type& blade, double r, vec3& force) {
    force = vec3{0.0, 0.0, 0.0};
    int k = 0;
    if (!partial_element(blade, r, false, k)) return;
    for (int j = blade.nsec - 1; j >= k; --j) {
        const vec3 f1 = fg(blade, j), f2 = fg(blade, j + 1);
        const double r1 = blade.sec(j).radius, r2 = blade.sec(j + 1).radius;
        if (j > k) {
            for (int i = 1; i <= 3; ++i) force(i) += (f1(i) + f2(i)) / 2.0 * (r2 - r1);
        } else {
            // The innermost element starts at r and not at its section, so its inner load is
            // interpolated to r and only the length r2 - r counts.
            const vec3 fr = intpol3(r, r1, r2, f1, f2);
            for (int i = 1; i <= 3; ++i) force(i) += (fr(i) + f2(i)) / 2.0 * (r2 - r);
        }
    }
}

// The mean load per length between r and the next section outboard, that is, the partial element
// of get_intforce without its length.
void get_normalizedforce(const rotor_blade_type& blade, double r, vec3& force) {
    force = vec3{0.0, 0.0, 0.0};
    int k = 0;
    if (!partial_element(blade, r, false, k)) return;
    const vec3 f2 = fg(blade, k + 1);
    const vec3 fr = intpol3(r, blade.sec(k).radius, blade.sec(k + 1).radius, fg(blade, k), f2);
    for (int i = 1; i <= 3; ++i) force(i) = (fr(i) + f2(i)) / 2.0;
}

// Adds up force times arm and the distributed section moments from r outwards, in global
// components. The search is strict so that, when r falls on a section, that section becomes k and
// the arms start from it.
void get_intmoment(const rotor_type& rotor, int iblade, double r, vec3& moment) {
    moment = vec3{0.0, 0.0, 0.0};
    const rotor_blade_type& b = rotor.blade(iblade);
    int k = 0;
    if (!partial_element(b, r, true, k)) return;
    // The reference point is section k, at or inboard of r, and is the same for all whole
    // elements.
    const vec3 p0 = b.sec(k).pos_g;
    for (int j = b.nsec - 1; j >= k; --j) {
        const vec3 f1 = fg(b, j), f2 = fg(b, j + 1), m1 = mg(b, j), m2 = mg(b, j + 1);
        const vec3 arm2 = sub(b.sec(j + 1).pos_g, p0);
        vec3 term;
        double l = 0.0;
        vec3 mr = m1;
        if (j > k) {
            // For whole elements the length is the distance between the sections in space, which
            // can differ from the difference of their radii on a bent blade. The partial element
            // below uses radii, as r is given as one.
            l = len(sub(b.sec(j + 1).pos_g, b.sec(j).pos_g));
            term = int_vec3_element_linear(f1, f2, sub(b.sec(j).pos_g, p0), arm2, l);
        } else {
            const double r1 = b.sec(k).radius, r2 = b.sec(k + 1).radius;
            l = r2 - r;
            // The arm counts as zero at r, and as section k+1's offset at the outer end.
            term = int_vec3_element_linear(intpol3(r, r1, r2, f1, f2), f2, vec3{0.0, 0.0, 0.0}, arm2, l);
            mr = intpol3(r, r1, r2, m1, m2);
        }
        // The distributed moment needs no arm, so its mean times the same length is enough.
        for (int i = 1; i <= 3; ++i) moment(i) += term(i) + (mr(i) + m2(i)) / 2.0 * l;
    }
}

// Radii at or beyond the last section give the last section, and those at or below the first give
// section 1, so the result is a valid section number.
int getnearestsecnumber_ae(const rotor_blade_type& blade, double r) {
    const int n = blade.nsec;
    if (blade.sec(n).radius <= r) return n;
    int i = 1;
    while (i <= n && !(blade.sec(i).radius >= r)) ++i;
    if (i == 1) return 1;
    // Interpolates the section number itself and rounds it. With sections 2 and 3 at radii 10 and
    // 20, r = 14 gives 2.4 and so 2, while r = 16 gives 2.6 and so 3.
    return input_tools::nint(intpol_r8(r, blade.sec(i - 1).radius, blade.sec(i).radius, i - 1.0, static_cast<double>(i)));
}

}  // namespace aeroload_tools
