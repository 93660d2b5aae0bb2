// Airfoil look-up tables of the noise source models: the boundary-layer
// table (edge data and profiles per side) and the lift, drag and pressure
// table, each read in two passes, and their interpolation in relative
// thickness, Reynolds number and angle of attack for one blade section.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "ffmt.h"
#include "ffread.h"
#include "filesystem_tools.h"
#include "logging.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools2.h"
#include "path_utils.h"
#include "string_utils.h"
#include "units.h"

namespace aeroload_noise {

namespace {

const char* const deactivated = "!!! Aerodynamic noise modelling is de-activated !!!";

std::string items(const ffmt::line& l) { return l.str().substr(1); }

// A line of a table file that is not what its place asks for ends the run,
// naming the file and the line.
[[noreturn]] void malformed(const std::string& file, int line, const std::string& what) {
    logging::log_plain_line(" *** ERROR *** Malformed look-up table '" + file + "' at line " + std::to_string(line) +
                            ": " + what);
    input_tools::stop_run();
}

// Line-by-line reading of a table file with the line number at hand.
class table_file {
public:
    table_file(const std::string& stored, const std::string& path) : name_(stored) {
        genout_tools2::getfreeunit(unit_);
        if (units::open(unit_, path, units::action::read) != 0) {
            logging::log_plain_line(" *** ERROR *** Cannot open look-up table '" + stored + "' for reading");
            input_tools::stop_run();
        }
    }
    ~table_file() { units::close(unit_); }
    table_file(const table_file&) = delete;
    table_file& operator=(const table_file&) = delete;

    // The next line as text; the end of the file ends the run.
    std::string text() {
        std::string l;
        if (units::read_line(unit_, l) != 0) malformed(name_, line_ + 1, "the file ends before its last record");
        ++line_;
        return l;
    }
    void skip() { (void)text(); }
    // n free-format values, over blank lines before the first and on
    // further lines while the line holds too few; extra values are ignored.
    std::vector<double> reals(int n) {
        std::vector<double> out;
        while (static_cast<int>(out.size()) < n) {
            std::vector<std::string> words;
            const bool open_line = ffread::split(text(), words);
            for (const std::string& w : words) {
                if (static_cast<int>(out.size()) >= n) break;
                double x = 0.0;
                if (!ffread::to_real(w, x)) malformed(name_, line_, "'" + w + "' is not a number");
                out.push_back(x);
            }
            if (!open_line) out.resize(static_cast<std::size_t>(n), 0.0);
        }
        return out;
    }
    int integer() {
        for (;;) {
            std::vector<std::string> words;
            ffread::split(text(), words);
            if (words.empty()) continue;
            int v = 0;
            if (!ffread::to_int(words[0], v)) malformed(name_, line_, "'" + words[0] + "' is not an integer");
            return v;
        }
    }
    std::vector<int> integers(int n) {
        std::vector<int> out;
        while (static_cast<int>(out.size()) < n) {
            std::vector<std::string> words;
            ffread::split(text(), words);
            for (const std::string& w : words) {
                if (static_cast<int>(out.size()) >= n) break;
                int v = 0;
                if (!ffread::to_int(w, v)) malformed(name_, line_, "'" + w + "' is not an integer");
                out.push_back(v);
            }
        }
        return out;
    }
    // A value from one part of a line taken as text.
    std::vector<double> reals_in(const std::string& part, int n) {
        std::vector<double> out;
        if (ffread::reals_from(part, n, out) != 0) malformed(name_, line_, "too few numbers in '" + part + "'");
        return out;
    }
    int line() const { return line_; }

private:
    std::string name_;
    int unit_ = 0;
    int line_ = 0;
};

// The product of table extents, or false when it does not fit an array.
bool extent(std::initializer_list<int> dims, std::size_t& total) {
    total = 1;
    for (int d : dims) {
        const std::size_t e = static_cast<std::size_t>(std::max(d, 0));
        if (e != 0 && total > std::numeric_limits<std::size_t>::max() / e / sizeof(double)) return false;
        total *= e;
    }
    return true;
}

// Allocates a table of the given extents; a size that overflows or cannot be
// had ends the run as a malformed table.
template <class T, int R, class... D>
void allocate_table(farray<T, R>& a, const std::string& file, int line, D... dims) {
    std::size_t total = 0;
    if (!extent({dims...}, total)) malformed(file, line, "table counts too large");
    try {
        a.allocate(dims...);
    } catch (const std::bad_alloc&) {
        malformed(file, line, "table counts too large");
    } catch (const std::length_error&) {
        malformed(file, line, "table counts too large");
    }
}

// The three lines of a missing table file, from the first column.
void missing_file(const std::string& name, const char* routine) {
    const int u = tanod.iolog;
    if (u > 0 && units::is_open(u)) {
        units::write_line(u, "!!");
        units::write_line(u, "!! File '" + name + "' does not exist ");
        units::write_line(u, std::string("!! IN SUBROUTINE '") + routine +
                                 "' - Aerodynamic noise modelling is de-activated!!!");
    }
    switch_off();
}

// A fault of a table: "!!", the lines naming it, the de-activation line.
void table_fault(std::initializer_list<std::string> lines, const char* routine) {
    noise_log("!!");
    for (const std::string& l : lines) noise_log(l);
    noise_log(std::string("!! IN SUBROUTINE '") + routine + "' - Aerodynamic noise modelling is de-activated!!!");
    switch_off();
}

// The words by which the messages of a table name it.
struct table_kind {
    const char* routine;     // the reading routine
    int titles;              // title lines before the type line
    const char* type_field;  // the field that holds the table type
    const char* type_text;   // the line that refuses an unknown type
    const char* noise;       // the noise model that the table serves
};

constexpr table_kind bl_kind{"read_input_bldata", 4, "RAW_IN_BLDATYP",
                             "!! This type of look-up table data for t-e/stall noise model is NOT IMPLEMENTED YET",
                             "trailing-edge/stall noise"};
constexpr table_kind lt_kind{"read_input_ltdata", 5, "RAW_IN_LTDATYP",
                             "!! Look-up table data type for loading-thickness noise model is NOT IMPLEMENTED YET",
                             "loading-thickness noise"};

// The fields of a table that its Reynolds and angle levels fill.
struct table_levels {
    farray<int, 1>& irey;
    farray<double, 2>& reyn;
    farray<int, 2>& iaoa;
    farray<double, 3>& aoa;
};

// Skips the title lines and reads the table type and the point count; a type
// other than 1 or 2 is refused (reported), false then.
bool table_header(table_file& f, const std::string& name, const table_kind& kind, int& type, int& points) {
    for (int i = 0; i < kind.titles; ++i) f.skip();
    const std::vector<int> tn = f.integers(2);
    type = tn[0];
    points = tn[1];
    if (type == 1 || type == 2) return true;
    table_fault({items(ffmt::line() << "!! tanod%" << kind.type_field << "=" << type << " IN FILE '" << name << "'"),
                 kind.type_text},
                kind.routine);
    return false;
}

// Skips one line and reads a count from the next; the first pass refuses a
// count below 1 (reported), false then.
bool count_line(int pass, table_file& f, const table_kind& kind, const char* what, int& n) {
    f.skip();
    n = f.integer();
    if (pass == 1 && n < 1) {
        table_fault({items(ffmt::line() << "!! No. of " << what << "=" << n << " NOT VALID for " << kind.noise)},
                    kind.routine);
        return false;
    }
    return true;
}

// The Reynolds blocks of thickness block j, each with its angle records. The
// first pass checks the counts and passes over the two value lines of every
// record; the second stores the Reynolds numbers and the angles, has
// `make_values` make the value table at the first record (at the largest
// counts of the file) and hands each record's two value lines to
// `read_values` (false: a fault, reported).
template <class Make, class Read>
bool reynolds_blocks(int pass, table_file& f, const std::string& name, const table_kind& kind, const table_levels& t,
                     int j, int nthick, int& maxrey, int& maxaoa, Make make_values, Read read_values) {
    int nrey = 0;
    if (!count_line(pass, f, kind, "Reynolds", nrey)) return false;
    maxrey = std::max(maxrey, nrey);
    if (pass == 2) {
        t.irey(j) = nrey;
        if (!t.reyn.allocated()) {
            allocate_table(t.reyn, name, f.line(), maxrey, nthick);
            allocate_table(t.iaoa, name, f.line(), maxrey, nthick);
        }
    }
    for (int k = 1; k <= nrey; ++k) {
        f.skip();
        const double re = f.reals(1)[0];
        if (pass == 2) t.reyn(k, j) = re;
        int naoa = 0;
        if (!count_line(pass, f, kind, "AOA", naoa)) return false;
        maxaoa = std::max(maxaoa, naoa);
        if (pass == 2) {
            t.iaoa(k, j) = naoa;
            if (!t.aoa.allocated()) {
                allocate_table(t.aoa, name, f.line(), maxaoa, maxrey, nthick);
                make_values();
            }
        }
        for (int l = 1; l <= naoa; ++l) {
            const double a = f.reals(1)[0];
            if (pass == 1) {
                f.skip();
                f.skip();
                continue;
            }
            t.aoa(l, k, j) = a;
            if (!read_values(l, k)) return false;
        }
    }
    return true;
}

// One pass over the boundary-layer table; false after a fault (reported).
bool bl_pass(int pass, const std::string& name, const std::string& path, int& maxrey, int& maxaoa) {
    noise_state_type& s = tanod;
    table_file f(name, path);
    int type = 0;
    const bool known = table_header(f, name, bl_kind, type, ny);
    s.raw_in_bldatyp = type;
    s.raw_in_ny = ny;
    if (!known) return false;
    if (pass == 1) {
        if (type == 1 && ny != 1) {
            table_fault({items(ffmt::line() << "!! XFOIL input data problem - NY=" << ny
                                            << " !=1 for trailing-edge/stall noise")},
                        bl_kind.routine);
            return false;
        }
        if (type == 2 && (ny < 2 || ny > 500)) {
            table_fault({items(ffmt::line() << "!! CFD input data problem - NY=" << ny
                                            << " <=1 for trailing-edge/stall noise - OR - far too high to be sensible(>500)")},
                        bl_kind.routine);
            return false;
        }
        s.raw_in_nval = type == 1 ? 8 : 4 * ny + 8;
        for (farray<double, 2>* a : {&yd, &uy, &kine, &epsi}) a->allocate(ny, 2);
    }
    const int nval = s.raw_in_nval;
    int nthick = 0;
    if (!count_line(pass, f, bl_kind, "thicknesses", nthick)) return false;
    if (pass == 2) {
        s.raw_in_nthick = nthick;
        allocate_table(s.raw_in_thick, name, f.line(), nthick);
        allocate_table(s.raw_in_tr1pct, name, f.line(), nthick);
        allocate_table(s.raw_in_tr10pct, name, f.line(), nthick);
        allocate_table(s.raw_in_irey, name, f.line(), nthick);
    }
    const table_levels levels{s.raw_in_irey, s.raw_in_reyn, s.raw_in_iaoa, s.raw_in_aoa};
    for (int j = 1; j <= nthick; ++j) {
        f.skip();
        std::string tl = f.text();
        if (tl.size() > 256) tl.resize(256);
        if (pass == 2) {
            s.raw_in_thick(j) = f.reals_in(tl.substr(0, std::min<std::size_t>(13, tl.size())), 1)[0];
            const std::vector<double> le = f.reals_in(tl.size() > 48 ? tl.substr(48) : std::string(), 2);
            s.raw_in_tr1pct(j) = le[0];
            s.raw_in_tr10pct(j) = le[1];
        }
        const auto make_values = [&]() {
            allocate_table(s.raw_in_bldata, name, f.line(), maxaoa, maxrey, nthick, nval, 2);
        };
        // The suction-side row, then the pressure-side row.
        const auto read_values = [&](int l, int k) {
            for (int side = 1; side <= 2; ++side) {
                const std::vector<double> row = f.reals(nval);
                for (int v = 1; v <= nval; ++v) {
                    const double x = row[static_cast<std::size_t>(v - 1)];
                    // A value that is not finite, or a boundary layer
                    // without thickness, has no noise to give.
                    if (!std::isfinite(x) || (v == 4 && !(x > 0.0))) {
                        free_bl_tables();
                        table_fault({items(ffmt::line() << "!! Invalid value in file '" << name << "' - record (AoA, Re, thickness)="
                                                        << l << k << j << " side=" << side << " value no.=" << v
                                                        << ":" << x)},
                                    bl_kind.routine);
                        return false;
                    }
                    s.raw_in_bldata(l, k, j, v, side) = x;
                }
            }
            return true;
        };
        if (!reynolds_blocks(pass, f, name, bl_kind, levels, j, nthick, maxrey, maxaoa, make_values, read_values))
            return false;
    }
    return true;
}

bool lt_pass(int pass, const std::string& name, const std::string& path, int& maxrey, int& maxaoa) {
    noise_state_type& s = tanod;
    table_file f(name, path);
    int type = 0;
    const bool known = table_header(f, name, lt_kind, type, nprf);
    s.raw_in_ltdatyp = type;
    s.rlt_in_nprf = nprf;
    if (!known) return false;
    if (pass == 1) {
        if (nprf < 3 || nprf > 9999) {
            table_fault({items(ffmt::line() << (type == 1 ? "!! XFOIL input data problem - NPRF="
                                                          : "!! CFD input data problem - NPRF=")
                                            << nprf)},
                        lt_kind.routine);
            return false;
        }
        xyprof.allocate(nprf, 2);
        cpload.allocate(nprf);
    }
    int nthick = 0;
    if (!count_line(pass, f, lt_kind, "thicknesses", nthick)) return false;
    if (pass == 2) {
        s.rlt_in_nthick = nthick;
        allocate_table(s.rlt_in_thick, name, f.line(), nthick);
        allocate_table(s.rlt_in_xprf, name, f.line(), nthick, nprf);
        allocate_table(s.rlt_in_yprf, name, f.line(), nthick, nprf);
        allocate_table(s.rlt_in_irey, name, f.line(), nthick);
    }
    const table_levels levels{s.rlt_in_irey, s.rlt_in_reyn, s.rlt_in_iaoa, s.rlt_in_aoa};
    for (int j = 1; j <= nthick; ++j) {
        f.skip();
        const std::string tl = f.text();
        if (pass == 2) {
            s.rlt_in_thick(j) = f.reals_in(tl.substr(0, std::min<std::size_t>(13, tl.size())), 1)[0];
            const std::vector<double> x = f.reals(nprf), y = f.reals(nprf);
            for (int i = 1; i <= nprf; ++i) {
                s.rlt_in_xprf(j, i) = x[static_cast<std::size_t>(i - 1)];
                s.rlt_in_yprf(j, i) = y[static_cast<std::size_t>(i - 1)];
            }
        } else {
            (void)f.reals(1);
            (void)f.reals(1);
        }
        const auto make_values = [&]() {
            allocate_table(s.raw_in_ltdata, name, f.line(), maxaoa, maxrey, nthick, nprf + 2);
        };
        // Lift and drag, then the pressure coefficients of the contour.
        const auto read_values = [&](int l, int k) {
            const std::vector<double> cd = f.reals(2), cp = f.reals(nprf);
            s.raw_in_ltdata(l, k, j, 1) = cd[0];
            s.raw_in_ltdata(l, k, j, 2) = cd[1];
            for (int i = 1; i <= nprf; ++i) s.raw_in_ltdata(l, k, j, 2 + i) = cp[static_cast<std::size_t>(i - 1)];
            return true;
        };
        if (!reynolds_blocks(pass, f, name, lt_kind, levels, j, nthick, maxrey, maxaoa, make_values, read_values))
            return false;
    }
    return true;
}

// Reads a table in its two passes, after the test that its file exists under
// the name as stored.
void read_table(const std::string& stored, const table_kind& kind,
                bool (*pass)(int, const std::string&, const std::string&, int&, int&)) {
    const std::string name(stringutils::trim_trailing_blanks(stored));
    const std::string path(stringutils::trim_trailing_blanks(path_utils::fix_path("", name)));
    tanid.noise_active = filesystem_tools::file_exists(path);
    if (!tanid.noise_active) {
        missing_file(name, kind.routine);
        return;
    }
    int maxrey = 0, maxaoa = 0;
    if (!pass(1, name, path, maxrey, maxaoa)) return;
    pass(2, name, path, maxrey, maxaoa);
}

// The lower grid point and the weights of the two points around x on an
// axis of n values; false when x cannot be placed (not a number).
bool bracket(const double* v, int n, double x, int& i, double& m, double& p) {
    if (n == 1) {
        // One value: the axis is constant.
        if (std::isnan(x) || std::isnan(v[0])) return false;
        i = 1;
        m = 1.0;
        p = 0.0;
        return true;
    }
    if (x < v[0]) {
        i = 1;
        m = 1.0;
        p = 0.0;
        return true;
    }
    if (x > v[n - 1]) {
        i = n - 1;
        m = 0.0;
        p = 1.0;
        return true;
    }
    for (int k = 1; k <= n - 1; ++k) {
        if (v[k - 1] <= x && x <= v[k]) {
            i = k;
            const double w = v[k] - v[k - 1];
            m = w == 0.0 ? 1.0 : (v[k] - x) / w;
            p = 1.0 - m;
            return true;
        }
    }
    return false;
}

// The three lines of a failed interpolation and the switch-off.
void interp_failure(const char* word, const char* routine) {
    const std::string text = std::string("!! Problem in interpolation of ") + word + " in '" + routine + "'";
    units::write_line(logging::logfile_unit, " " + text + " / Noise model");
    noise_log(text);
    if (tanod.iolog > 0 && units::is_open(tanod.iolog)) units::write_line(tanod.iolog, deactivated);
    switch_off();
}

// Brackets on the three axes of a table and its eight-corner blend. A corner
// beyond the counts of its own thickness or Reynolds block takes that
// block's last entry, so that no unset entry is blended.
struct brackets {
    int ithi = 1, irey = 1, iaoa = 1;
    double thm = 1, thp = 0, rem = 1, rep = 0, aom = 1, aop = 0;
};

template <class Get>
double blend(const brackets& b, const farray<int, 1>& irey, const farray<int, 2>& iaoa, int nthick, Get get) {
    auto r = [&](int a, int re, int t) {
        t = std::min(t, nthick);
        re = std::min(re, irey(t));
        a = std::min(a, iaoa(re, t));
        return get(a, re, t);
    };
    const int a = b.iaoa, re = b.irey, t = b.ithi;
    const double lo = b.rem * (b.aom * r(a, re, t) + b.aop * r(a + 1, re, t)) +
                      b.rep * (b.aom * r(a, re + 1, t) + b.aop * r(a + 1, re + 1, t));
    const double hi = b.rem * (b.aom * r(a, re, t + 1) + b.aop * r(a + 1, re, t + 1)) +
                      b.rep * (b.aom * r(a, re + 1, t + 1) + b.aop * r(a + 1, re + 1, t + 1));
    return b.thm * lo + b.thp * hi;
}

// The brackets of a table; false after a failure (reported).
bool find_brackets(const farray<double, 1>& thick, int nthick, const farray<int, 1>& irey, const farray<double, 2>& reyn,
                   const farray<int, 2>& iaoa, const farray<double, 3>& aoa, double th, double re, double al,
                   const char* routine, brackets& b) {
    if (!bracket(&thick(1), nthick, th, b.ithi, b.thm, b.thp)) {
        interp_failure("thickness", routine);
        return false;
    }
    if (!bracket(&reyn(1, b.ithi), irey(b.ithi), re, b.irey, b.rem, b.rep)) {
        interp_failure("Reynolds", routine);
        return false;
    }
    if (!bracket(&aoa(1, b.irey, b.ithi), iaoa(b.irey, b.ithi), al, b.iaoa, b.aom, b.aop)) {
        interp_failure("AoA", routine);
        return false;
    }
    return true;
}

}  // namespace

void free_bl_tables() {
    noise_state_type& s = tanod;
    s.raw_in_nthick = -1;
    s.raw_in_irey.deallocate();
    s.raw_in_iaoa.deallocate();
    s.raw_in_thick.deallocate();
    s.raw_in_tr1pct.deallocate();
    s.raw_in_tr10pct.deallocate();
    s.raw_in_reyn.deallocate();
    s.raw_in_aoa.deallocate();
    s.raw_in_bldata.deallocate();
}

void read_input_bldata() { read_table(tanid.bldata_filename, bl_kind, bl_pass); }

void read_input_ltdata() { read_table(tanid.loading_data_filename, lt_kind, lt_pass); }

void interp_input_bldata(double thickness, double reynolds, double aoa_deg, fixed_array<double, 2>& ue_vinf,
                         fixed_array<double, 2>& cf, fixed_array<double, 2>& dcpdx, fixed_array<double, 2>& delta,
                         fixed_array<double, 2>& dstar, fixed_array<double, 2>& theta, fixed_array<double, 2>& xtrsn,
                         fixed_array<double, 2>& xsep, int nyp, farray<double, 2>& ydp, farray<double, 2>& uyp,
                         farray<double, 2>& kinep, farray<double, 2>& epsip) {
    const noise_state_type& s = tanod;
    const int nval = std::max(s.raw_in_nval, 0);
    brackets b;
    if (!find_brackets(s.raw_in_thick, s.raw_in_nthick, s.raw_in_irey, s.raw_in_reyn, s.raw_in_iaoa, s.raw_in_aoa,
                       thickness, reynolds, aoa_deg, "INTERP_INPUT_BLDATA", b))
        return;
    farray<double, 2> bl;
    bl.allocate(nval, 2);
    for (int k = 1; k <= nval; ++k)
        for (int side = 1; side <= 2; ++side)
            bl(k, side) = blend(b, s.raw_in_irey, s.raw_in_iaoa, s.raw_in_nthick,
                                [&](int a, int r, int t) { return s.raw_in_bldata(a, r, t, k, side); });
    for (int side = 1; side <= 2; ++side) {
        ue_vinf(side) = bl(1, side);
        cf(side) = bl(2, side);
        dcpdx(side) = bl(3, side);
        delta(side) = bl(4, side);
        dstar(side) = bl(5, side);
        theta(side) = bl(6, side);
        xtrsn(side) = bl(7, side);
        xsep(side) = bl(8, side);
    }
    if (s.raw_in_bldatyp == 2)
        for (int j = 1; j <= nyp; ++j)
            for (int side = 1; side <= 2; ++side) {
                ydp(j, side) = bl(8 + 4 * (j - 1) + 1, side);
                uyp(j, side) = bl(8 + 4 * (j - 1) + 2, side);
                kinep(j, side) = bl(8 + 4 * (j - 1) + 3, side);
                epsip(j, side) = bl(8 + 4 * (j - 1) + 4, side);
            }
}

void interp_input_titrel(double thickness, double& trel1, double& trel10) {
    const noise_state_type& s = tanod;
    const int n = s.raw_in_nthick;
    int ithi = 0;
    double m = 0.0, p = 0.0;
    const double x = thickness;
    if (x <= s.raw_in_thick(1)) {
        ithi = 1;
        m = 1.0;
        p = 0.0;
    } else if (x >= s.raw_in_thick(n)) {
        ithi = n - 1;
        m = 0.0;
        p = 1.0;
    } else {
        for (int i = 1; i <= n - 1 && ithi == 0; ++i)
            if (s.raw_in_thick(i) <= x && x <= s.raw_in_thick(i + 1)) {
                ithi = i;
                m = (s.raw_in_thick(i + 1) - x) / (s.raw_in_thick(i + 1) - s.raw_in_thick(i));
                p = 1.0 - m;
            }
        if (ithi == 0) {
            interp_failure("thickness", "INTERP_INPUT_TITREL");
            return;
        }
    }
    if (n == 1) {
        // One thickness: its values, whatever the section's thickness.
        trel1 = s.raw_in_tr1pct(1);
        trel10 = s.raw_in_tr10pct(1);
        return;
    }
    trel1 = m * s.raw_in_tr1pct(ithi) + p * s.raw_in_tr1pct(ithi + 1);
    trel10 = m * s.raw_in_tr10pct(ithi) + p * s.raw_in_tr10pct(ithi + 1);
}

void interp_input_ltdata(double thickness, double reynolds, double aoa_deg, double& clift_out, double& cdrag_out,
                         int np, double* xp, double* yp, double* cp) {
    const noise_state_type& s = tanod;
    if (np != s.rlt_in_nprf) {
        for (const std::string& l :
             {std::string("!!"), items(ffmt::line() << "!! PROBLEM WITH ARRAY SIZES: NP != tanod%RLT_IN_NPRF" << np << s.rlt_in_nprf),
              std::string("!! IN SUBROUTINE 'INTERP_INPUT_LTDATA' "), std::string("!!! STOP COMPUTING !!!")})
            units::write_line(logging::logfile_unit, " " + l);
        input_tools::stop_run();
    }
    const int npr = s.rlt_in_nprf;
    brackets b;
    if (!find_brackets(s.rlt_in_thick, s.rlt_in_nthick, s.rlt_in_irey, s.rlt_in_reyn, s.rlt_in_iaoa, s.rlt_in_aoa,
                       thickness, reynolds, aoa_deg, "INTERP_INPUT_LTDATA", b))
        return;
    std::vector<double> lt(static_cast<std::size_t>(3 * npr + 2) + 1, 0.0);
    const int ncol = tanid.lt_model_type == 2 ? npr + 2 : 2;
    for (int c = 1; c <= ncol; ++c)
        lt[static_cast<std::size_t>(c)] = blend(b, s.rlt_in_irey, s.rlt_in_iaoa, s.rlt_in_nthick,
                                                [&](int a, int r, int t) { return s.raw_in_ltdata(a, r, t, c); });
    const int t1 = b.ithi, t2 = std::min(b.ithi + 1, s.rlt_in_nthick);
    if (tanid.lt_model_type == 2)
        for (int j = 1; j <= npr; ++j) {
            lt[static_cast<std::size_t>(npr + 2 + j)] = b.thm * s.rlt_in_xprf(t1, j) + b.thp * s.rlt_in_xprf(t2, j);
            lt[static_cast<std::size_t>(2 * npr + 2 + j)] = b.thm * s.rlt_in_yprf(t1, j) + b.thp * s.rlt_in_yprf(t2, j);
        }
    clift_out = lt[1];
    cdrag_out = lt[2];
    if (tanid.lt_model_type == 2)
        for (int j = 1; j <= npr; ++j) {
            cp[j - 1] = lt[static_cast<std::size_t>(2 + j)];
            xp[j - 1] = lt[static_cast<std::size_t>(npr + 2 + j)];
            yp[j - 1] = lt[static_cast<std::size_t>(2 * npr + 2 + j)];
        }
}

}  // namespace aeroload_noise
