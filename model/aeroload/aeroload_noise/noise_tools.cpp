/*
 * Turns boundary-layer data into trailing-edge values for two sides, suction at index 1 and
 * pressure at index 2. The get_ routines can hand surface and profile data over in memory; the
 * next matching reader takes that store in place of its file and empties it. The two table readers
 * mark the sides, choose one row per side and locate separation, and the CFD reader then
 * integrates wall profiles. Profile results and the raw look-up table stay in module variables, so
 * interp_raw_bldata needs an earlier read_raw_bldata. Input that fails a check is reported and
 * ends the process.
 */
#include "model/aeroload/aeroload_noise/noise_tools.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <new>
#include <stdexcept>
#include <vector>

#include "model/aeroload/aeroload_noise/read_file_mod.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/ffread.h"
#include "utils/utils/string_utils.h"

namespace noise_tools_mod {

int iout_in_noise_tools = units::stdout_unit;
// Working copy of iout_in_noise_tools. The code refreshes it just before its own warnings and
// table messages, so a changed output unit takes effect with the next of these.
int iont = units::stdout_unit;

// A value here means the surface half of the store is filled; the readers test this, not the
// arrays. The count is kept as it was given, even when negative.
std::optional<int> nwfs;
std::optional<int> npfs;
// 0 for an empty store, 1 for XFOIL-type data, 2 for CFD-type data. Each table reader refuses a
// store of the other type.
int fill_type_fs = 0;
// Surface half of the store, entries from 1. XFOIL-type data leaves xefs and yefs unallocated;
// CFD-type data leaves sfs, dsfs, thfs and hkfs unallocated.
farray<double, 1> sfs, xfs, yfs, uefs, dsfs, thfs, defs, hkfs, cffs, cpfs, xefs, yefs;
// Profile half of the store, filled for CFD-type data alone: the first index is the profile point,
// the second the surface point.
farray<double, 2> ypfs, u1fs, dufs, ktfs, epfs;

// Profile points per side in the result arrays below: 1 in the one-point form, 0 once they are
// freed.
int ny = 0;
// Result profiles indexed (profile point, side). They outlive the reader that filled them and are
// freed when the next reader starts.
farray<double, 2> yd, uy, kine, epsi;

int raw_te_bldata = 0;
// Number of thicknesses in the loaded table, -1 without one. It can be smaller than the array
// extents, so loops and clamps go by this count.
int raw_xf_ithi = -1;
farray<double, 1> raw_xf_thick;
// Reynolds numbers stored for each thickness; raw_xf_iaoa does the same for the angles of each
// (Reynolds, thickness) node. Counts may differ between nodes, and entries beyond them hold 0.
farray<int, 1> raw_xf_irey;
farray<double, 2> raw_xf_reyn;
farray<int, 2> raw_xf_iaoa;
farray<double, 3> raw_xf_aoa;
// Indexed (angle, Reynolds, thickness, quantity 1 to 8, side). The meaning of the quantity index
// is fixed by the assignments at the end of interp_raw_bldata.
farray<double, 5> raw_xf_bldata;

namespace {

// Trailing-edge candidates lie at or before this chordwise position.
constexpr double x_te_limit = 0.975;
// Skin-friction floor and warning threshold.
constexpr double cfmin = 1.0e-7;
// xc_surfp when no chordwise location is asked for.
constexpr double no_surface_point = -9.99e99;

using pair_t = fixed_array<double, 2>;
using marks_t = farray<std::int32_t, 1>;

// All bits are set in this mark, while the tests look at the lowest bit alone, so any odd value
// counts as true.
constexpr std::int32_t mark_true = -1;
bool on_suction(const marks_t& m, int i) { return (m(i) & 1) != 0; }

// The points chosen on each side by each reader, kept from call to call.
fixed_array<int, 2> nwsuctpress_xfoil{0, 0};
// Both pairs start at 0, which trailing_edge_step rejects. A call with ipos other than 1 or 2
// therefore needs an earlier call of the same reader that chose the rows.
fixed_array<int, 2> nwsuctpress_cfd{0, 0};

// A fatal block: the lines on their unit, then the process ends with exit
// status 1 once the log and the message unit are flushed.
[[noreturn]] void stop_block(int unit, std::initializer_list<std::string> lines) {
    for (const std::string& l : lines) units::write_line(unit, l);
    units::flush(unit);
    units::flush(logging::logfile_unit);
    units::flush(iont);
    // std::exit does not unwind the stack, so destructors of the callers' local objects do not
    // run, and code after a failed check can rely on the check having held.
    std::exit(1);
}

void log_line(const std::string& l) { units::write_line(logging::logfile_unit, l); }

// A text padded with blanks to its record width.
std::string padded(std::string s, std::size_t w) {
    // A text already longer than the width is left uncut.
    if (s.size() < w) s.resize(w, ' ');
    return s;
}

std::string no_trailing_blanks(const std::string& s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// Where a block of a reader names its routine.
std::string in_routine(const char* routine) { return ffmt::line() << "!! in subroutine '" << routine << "' "; }

// Allocation of arrays whose extents come from outside data: a request that
// cannot be met ends in the block naming the data's source.
template <class F>
void allocate_or_stop(F&& allocate, int unit, std::initializer_list<std::string> block) {
    // The texts of the block are arguments, so they are built before the allocation is tried. Both
    // exceptions mean that the request was too large, either for the memory or for the container's
    // size limit.
    try {
        allocate();
    } catch (const std::bad_alloc&) {
        stop_block(unit, block);
    } catch (const std::length_error&) {
        stop_block(unit, block);
    }
}

// ---- Text files read once into memory ------------------------------------------------

// The lines of a text file and a free-format cursor over them; a read past
// the end or a value that is not a number is the block of its reader.
struct text_file {
    std::vector<std::string> lines;
    std::size_t next = 0;
    std::string name;
    int unit = 0;             // unit of the reader's blocks
    std::string where;        // line naming the reader
    std::string stop_line;    // closing line of the reader's blocks

    [[noreturn]] void read_error() const {
        stop_block(unit, {ffmt::line() << "!!",
                          ffmt::line() << "!! Read error in file '" << name << "' at line "
                                       << static_cast<int>(std::min(next, lines.size() + 1)),
                          where, stop_line});
    }
    const std::string& line() {
        if (next >= lines.size()) {
            // The step past the end makes read_error name the missing line instead of the last one
            // present.
            ++next;
            read_error();
        }
        // The reference points into the stored lines and stays valid as long as that vector is not
        // changed.
        return lines[next++];
    }
    void skip(int n) {
        // Skipped lines must exist as well: running past the end here is a read error.
        for (int k = 0; k < n; ++k) line();
    }
    // One free-format read of n value texts: starts on a new line, goes on
    // over further lines, drops the rest of its last line; a "/" leaves the
    // remaining values 0.
    void values(int n, std::vector<std::string>& out) {
        out.clear();
        std::vector<std::string> items;
        // With n = 8 and five items on the first line, three come from the second and the rest of
        // that line is dropped. A line without items just leads on to the next.
        while (static_cast<int>(out.size()) < n) {
            const bool whole = ffread::split(line(), items);
            for (const auto& it : items) {
                if (static_cast<int>(out.size()) >= n) break;
                out.push_back(it);
            }
            // Filling up with zeros also ends the outer loop, so no further line is taken after
            // the early end of a record.
            if (!whole)
                while (static_cast<int>(out.size()) < n) out.push_back("0");
        }
    }
    int to_int(const std::string& t) const {
        int v = 0;
        // The error names the last line taken. For a record spread over several lines that can be
        // a later line than the one holding the bad text.
        if (!ffread::to_int(t, v)) read_error();
        return v;
    }
    double to_real(const std::string& t) const {
        double v = 0.0;
        if (!ffread::to_real(t, v)) read_error();
        return v;
    }
    int first_int() {
        std::vector<std::string> v;
        // The first item alone is converted; whatever follows it on the line is dropped without
        // being checked as a number.
        values(1, v);
        return to_int(v[0]);
    }
    double first_real() {
        std::vector<std::string> v;
        values(1, v);
        return to_real(v[0]);
    }
};

// Opens the file once, reads all its lines and closes it; a file that cannot
// be opened is the reader's block naming it.
void load_text(text_file& tf) {
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, tf.name, units::action::read) != 0)
        stop_block(tf.unit, {ffmt::line() << "!!", ffmt::line() << "!! Problem reading file named: " << tf.name,
                             ffmt::line() << "!! (Probably does not exist...)", tf.where, tf.stop_line});
    std::string l;
    int status = 0;
    while ((status = units::read_line(unit, l)) == 0) tf.lines.push_back(l);
    // The unit is closed before the status is judged. Any ending other than end of file then
    // becomes a read error at the last line that was stored.
    units::close(unit);
    if (status != units::iostat_end) {
        tf.next = tf.lines.size();
        tf.read_error();
    }
}

// An integer in fixed columns [from, to] of a line (1-based): blanks inside
// the field are ignored, an all-blank field is 0.
int fixed_int(const text_file& tf, const std::string& l, int from, int to) {
    std::string digits;
    // Columns past the end of a short line count as blank. For columns 3 to 6, a line of three
    // blanks followed by "12" gives 12, and "1 2" inside the field gives 12 too.
    for (int c = from; c <= to && c <= static_cast<int>(l.size()); ++c)
        if (l[static_cast<std::size_t>(c - 1)] != ' ') digits += l[static_cast<std::size_t>(c - 1)];
    return digits.empty() ? 0 : tf.to_int(digits);
}

// ---- Tool store and result arrays --------------------------------------------------------

void free_if(farray<double, 1>& a) {
    if (a.allocated()) a.deallocate();
}
void free_if(farray<double, 2>& a) {
    if (a.allocated()) a.deallocate();
}

// Called before each new fill, so arrays of one type cannot remain beside data of the other. It
// works on any partly filled store because unallocated arrays are skipped.
void free_store() {
    nwfs.reset();
    npfs.reset();
    for (auto* a : {&sfs, &xfs, &yfs, &uefs, &dsfs, &thfs, &defs, &hkfs, &cffs, &cpfs, &xefs, &yefs}) free_if(*a);
    for (auto* a : {&ypfs, &u1fs, &dufs, &ktfs, &epfs}) free_if(*a);
    fill_type_fs = 0;
}

// After a reader took one half of the store: empty once both halves are gone.
void update_fill_type() {
    // XFOIL-type data has no profile half, so taking its surface half empties the store. CFD-type
    // data keeps type 2 until profile_stage has taken the profiles too.
    if (!nwfs && !npfs) fill_type_fs = 0;
}

void copy_surface(farray<double, 1>& to, const farray<double, 1>& from, int n) {
    // The store owns its copy, so the caller may change or free its array afterwards. The source
    // must hold at least n entries.
    to.allocate(n);
    for (int i = 1; i <= n; ++i) to(i) = from(i);
}

void copy_profile(farray<double, 2>& to, const farray<double, 2>& from, int np, int nw) {
    to.allocate(np, nw);
    for (int i = 1; i <= nw; ++i)
        for (int k = 1; k <= np; ++k) to(k, i) = from(k, i);
}

// The surface table and the result arrays are freed before a reader fills
// them again.
void free_reader_arrays() {
    if (read_file_mod::data_in_read_file.allocated()) read_file_mod::data_in_read_file.deallocate();
    dealloc_bl_results();
}

// One-point form of the result arrays: the boundary layer of each side is
// described by its integral parameters alone.
void one_point_results() {
    // Both callers have freed the result arrays before this point. The single point has wall
    // distance 0 and velocity 1, with no turbulence values.
    ny = 1;
    yd.allocate(ny, 2);
    uy.allocate(ny, 2);
    kine.allocate(ny, 2);
    epsi.allocate(ny, 2);
    yd.fill(0.0);
    uy.fill(1.0);
    kine.fill(0.0);
    epsi.fill(0.0);
}

farray<double, 1> column(const farray<double, 2>& t, int c, int nw) {
    farray<double, 1> v;
    // A negative row count gives an empty column, so the checks on nw in the called routines can
    // still report it.
    v.allocate(std::max(nw, 0));
    for (int i = 1; i <= nw; ++i) v(i) = t(i, c);
    return v;
}

// ---- Trailing-edge step ------------------------------------------------------------------

// Column layout and side rules of the two surface-data readers.
struct surface_form {
    // The c... fields are column numbers counted from 1, and 0 marks a quantity the layout does
    // not have. The cfd flag also selects the side rule and the source of dstar, theta and hk.
    bool cfd = false;
    const char* routine = "";
    int cx = 2, cy = 3, ccf = 9, cde = 7, cue = 4, cds = 5, cth = 6, chk = 8, cye = 0, ccp = 10;
};

// The column numbers follow the order in which read_data_from_xfoil copies the store into the
// table, which is also the order expected of the file. Changing one means changing the other.
const surface_form xfoil_form{false, "READ_DATA_FROM_XFOIL", 2, 3, 9, 7, 4, 5, 6, 8, 0, 10};
// Column 1 holds a running number here and is not read. Column 8 is the height of the
// boundary-layer edge, which decides the side of a row in trailing_edge_step.
const surface_form cfd_form{true, "READ_DATA_FROM_CFD", 2, 3, 4, 5, 6, 0, 0, 0, 8, 9};

// Chooses one row per side and takes the side's values from it. With ipos 1 it is the rearmost
// candidate, with ipos 2 the row nearest to xc_surfp, otherwise the row kept from an earlier call.
// The nearest-row search comes first because the side loop then reads its result from nwsuctpress.
void trailing_edge_step(const surface_form& f, int nw, const farray<double, 2>& d, const marks_t& onsuctside,
                        marks_t& ps_mask, int ibldata, int ipos, double& chord, double& xc_surfp, pair_t& xte,
                        pair_t& cf, pair_t& dcpdx, pair_t& ue, pair_t& delta, pair_t& dstar, pair_t& theta,
                        pair_t& hk, fixed_array<int, 2>& nwsuctpress) {
    // The gradient reads two rows.
    if (nw < 2)
        stop_block(logging::logfile_unit, {ffmt::line() << "!!",
                                           ffmt::line() << "!! Too few surface points (NW=" << nw << ")",
                                           in_routine(f.routine), ffmt::line() << "!!! STOP COMPUTING !!!"});
    const auto x = [&](int i) { return d(i, f.cx); };

    // Chord.
    double xmax = x(1);
    double xmin = x(1);
    for (int i = 2; i <= nw; ++i) {
        if (x(i) > xmax) xmax = x(i);
        if (x(i) < xmin) xmin = x(i);
    }
    // With ibldata 3 the table is just one row per side, so the spread of x says nothing about the
    // chord. Positions are then taken as fractions of a unit chord starting at 0.
    if (f.cfd && ibldata == 3) {
        xmax = 1.0;
        xmin = 0.0;
    }
    chord = xmax - xmin;

    // Chordwise location of the surface-pressure point.
    if (ipos == 2) {
        log_line("");
        log_line(ffmt::line() << "* Surface pressure calculation has been required!");
        log_line(ffmt::line() << "  Chordwise location X/C for surface pressure spectrum calculation:");
        log_line("* X/C = " + ffmt::e(xc_surfp, 15, 7));
        for (int s = 1; s <= 2; ++s) {
            int best = 0;
            double best_dist = 0.0;
            for (int i = 1; i <= nw; ++i) {
                if (on_suction(onsuctside, i) != (s == 1)) continue;
                // CFD positions are first made relative to the chord: with xmin = 2 and chord = 4,
                // x = 5 lies at 0.75. XFOIL positions are compared as they stand.
                const double dist = f.cfd ? std::abs((x(i) - xmin) / chord - xc_surfp) : std::abs(x(i) - xc_surfp);
                // The strict comparison keeps the first of two equally near rows.
                if (best == 0 || dist < best_dist) {
                    best = i;
                    best_dist = dist;
                }
            }
            // A side without marked rows takes row 1, which keeps the index valid for the log
            // lines below.
            nwsuctpress(s) = best == 0 ? 1 : best;
        }
        log_line(ffmt::line() << "* Found chordwise location points on suction/pressure sides are:");
        log_line(ffmt::e(x(nwsuctpress(1)), 15, 7) + ffmt::e(x(nwsuctpress(2)), 15, 7));
    } else {
        // Overwrites the caller's value, so that a location left from before cannot be taken for a
        // requested one.
        xc_surfp = no_surface_point;
    }

    for (int s = 1; s <= 2; ++s) {
        // Candidates of the side.
        bool any = false;
        for (int i = 1; i <= nw; ++i) {
            bool cand = false;
            if (f.cfd && ibldata == 3) {
                cand = on_suction(onsuctside, i) == (s == 1);
            } else if (f.cfd) {
                // In this form the side follows from geometry: a boundary-layer edge above the
                // wall means suction, below it pressure. A row with the edge exactly at wall
                // height belongs to neither side.
                const double height = d(i, f.cye) - d(i, f.cy);
                cand = (s == 1 ? height > 0.0 : height < 0.0) && (x(i) - xmin) / chord <= x_te_limit;
            } else {
                cand = on_suction(onsuctside, i) == (s == 1) && x(i) <= x_te_limit;
            }
            // Written for all nw rows on each pass, so marks of the suction pass do not leak into
            // the pressure pass.
            ps_mask(i) = cand ? mark_true : 0;
            any = any || cand;
        }
        // This check holds for every ipos: even a nearest or kept row is used only if its side has
        // at least one candidate.
        if (!any)
            stop_block(logging::logfile_unit,
                       {"!!",
                        padded(s == 1 ? "!! Failed to find trailing edge (or given chordwise location) on SUCTION side"
                                      : "!! Failed to find trailing edge (or given chordwise location) on PRESSURE side",
                               80),
                        "!!! STOP COMPUTING !!!"});

        // Chosen row.
        int p = 0;
        if (ipos == 1) {
            for (int i = 1; i <= nw; ++i)
                if ((ps_mask(i) & 1) != 0 && (p == 0 || x(i) > x(p))) p = i;
            // Kept in the reader's own pair, where a later call with another ipos finds it and
            // profile_stage looks up the matching profile.
            nwsuctpress(s) = p;
        } else {
            p = nwsuctpress(s);
            // A kept row may not exist in the present table: row 90 chosen among 120 points is
            // refused when the table now has 80. So is the 0 of a pair that was never set.
            if (p < 1 || p > nw)
                stop_block(logging::logfile_unit,
                           {ffmt::line() << "!!",
                            ffmt::line() << "!! No kept surface point (IPOS=" << ipos << ", point" << p
                                         << ") in the present data of" << nw << " points",
                            in_routine(f.routine), ffmt::line() << "!!! STOP COMPUTING !!!"});
        }

        // Values at the chosen row.
        xte(s) = x(p);
        ue(s) = d(p, f.cue);
        delta(s) = d(p, f.cde);
        if (f.cfd) {
            // The CFD table has no such columns. Zero is more than a placeholder, because
            // profile_integrals later adds its sums onto dstar and theta.
            dstar(s) = 0.0;
            theta(s) = 0.0;
            hk(s) = 0.0;
        } else {
            dstar(s) = d(p, f.cds);
            theta(s) = d(p, f.cth);
            hk(s) = d(p, f.chk);
        }
        const double cf_row = d(p, f.ccf);
        // The result is always positive: -0.002 becomes 0.002 and 3e-8 becomes 1e-7. A NaN fails
        // the comparison and is replaced by the floor as well.
        cf(s) = std::abs(cf_row) > cfmin ? std::abs(cf_row) : cfmin;
        // The negated test also warns for NaN, and for a negative value even when its size is well
        // above the floor.
        if (!(cf_row > cfmin)) {
            iont = iout_in_noise_tools;
            units::write_line(iont, padded("!! WARNING: Cf<Cfmin - Pb. fixed by taking abs(Cf) or Cfmin", 80));
            units::write_line(iont, padded(s == 1 ? "!! WARNING: Cf<Cfmin - On SUCTION side  - In module 'NOISE_TOOLS_MOD'"
                                                  : "!! WARNING: Cf<Cfmin - On PRESSURE side - In module 'NOISE_TOOLS_MOD'",
                                           80));
        }

        // Gradient of Cp along the surface towards increasing x.
        int m = p - 1;
        int q = p + 1;
        if (p == 1) {
            m = 1;
            q = 2;
        } else if (p == nw) {
            m = nw - 1;
            q = nw;
        }
        const double dx = x(q) - x(m);
        const double dy = d(q, f.cy) - d(m, f.cy);
        const double dist = std::sqrt(dx * dx + dy * dy);
        // Two neighbours at one position give no gradient.
        dcpdx(s) = dist == 0.0 ? 0.0 : (d(q, f.ccp) - d(m, f.ccp)) / dist;
        // The distance has no sign, so a table running forward from the trailing edge would give
        // the gradient against x. Cp 0.10 at x = 0.98 followed by 0.06 at x = 0.96 and equal
        // height gives -2, turned here into +2.
        if (x(m) > x(q)) dcpdx(s) = -dcpdx(s);
    }
}

// The side marks and separation of a surface table.
void sides_of(int nw, int ibldata, const farray<double, 2>& d, marks_t& onsuctside) {
    // Columns 2 and 3 are x and y in both table layouts, so one call serves both readers.
    orientate_suct_pres(nw, ibldata, column(d, 2, nw), column(d, 3, nw), onsuctside);
}

// Surface table from a column file: a negative row count is refused.
void surface_from_file(const std::string& filename, int ncols, const char* routine, int& nw) {
    // The rows go into data_in_read_file, which the calling reader has freed beforehand, and nw
    // returns their number.
    read_file_mod::read_file(filename, nw, ncols);
    if (nw < 0)
        stop_block(logging::logfile_unit,
                   {ffmt::line() << "!!",
                    ffmt::line() << "!! No. of points=" << nw << " NOT VALID IN FILE '" << no_trailing_blanks(filename)
                                 << "'",
                    in_routine(routine), ffmt::line() << "!!! STOP COMPUTING !!!"});
}

// ---- CFD profile stage -----------------------------------------------------------------

// Displacement and momentum thickness of a profile whose last point is the
// boundary-layer edge.
void profile_integrals(int n, const std::function<double(int)>& y, const std::function<double(int)>& u,
                       double& ds, double& th) {
    // The sums are added to ds and th, so these have to enter as 0. Fewer than two points leave
    // them untouched.
    if (n < 2) return;
    const double uedge = u(n);
    for (int k = 2; k <= n; ++k) {
        // Mean velocity of the interval relative to the edge. With u = 0, 0.5, 1 at y = 0, 1, 2
        // the means are 0.25 and 0.75, giving ds = 0.75 + 0.25 = 1 and th = 0.1875 + 0.1875 =
        // 0.375.
        const double ub = ((u(k) + u(k - 1)) * 0.5) / uedge;
        const double dy = y(k) - y(k - 1);
        ds = ds + (1.0 - ub) * dy;
        th = th + ((1.0 - ub) * ub) * dy;
    }
}

// Takes the profiles from the store or from fileprof and checks their counts against the surface
// table. It keeps the two chosen ones as results, derives dstar, theta and hk from them, and
// writes the thicknesses of all surface points to a file. It has to run after trailing_edge_step,
// which sets the rows.
void profile_stage(const std::string& fileprof, int nw, const fixed_array<int, 2>& nwsuctpress,
                   const farray<double, 1>& xcwall, const farray<double, 1>& ycwall, const farray<double, 1>& dewall,
                   pair_t& dstar, pair_t& theta, pair_t& hk) {
    const std::string stop_line = ffmt::line() << "!!! STOP COMPUTING !!!";
    const std::string where = in_routine("READ_DATA_FROM_CFD");
    // Fixed once at the start, since npfs is reset further down while the choice of source is
    // still needed.
    const bool from_store = npfs.has_value();
    text_file pf;
    int nwall = nw;
    if (from_store) {
        ny = *npfs;
        // Profiles of as many surface points as the store holds.
        nwall = ypfs.size(2);
    } else {
        pf.name = no_trailing_blanks(fileprof);
        pf.unit = logging::logfile_unit;
        pf.where = where;
        pf.stop_line = stop_line;
        load_text(pf);
        pf.skip(1);
        const std::string& counts = pf.line();
        // The counts stand at fixed columns of the second line, four characters each, so
        // neighbouring text does not matter.
        nwall = fixed_int(pf, counts, 3, 6);
        ny = fixed_int(pf, counts, 10, 13);
        if (nwall < 0 || ny < 0)
            stop_block(logging::logfile_unit,
                       {ffmt::line() << "!!",
                        ffmt::line() << "!! No. of surface points=" << nwall << ", No. of profile points=" << ny
                                     << " NOT VALID IN FILE '" << pf.name << "'",
                        where, stop_line});
    }
    // Row i of the surface table and profile i must describe the same wall point, and equal counts
    // are the condition checked for that.
    if (nwall != nw)
        stop_block(logging::logfile_unit,
                   {ffmt::line() << "!!", ffmt::line() << "!! COMPATIBILITY PROBLEM BETWEEN B.L. DATA SETS",
                    ffmt::line() << "!! NWALL=" << nwall << " <> " << nw << " IN SUBROUTINE 'READ_DATA_FROM_CFD' ",
                    stop_line});
    // Each surface point takes a title line, its ny records and a closing line. With nw = 2 and ny
    // = 3 the length test below asks for 10 lines after the first two, formed in long long so that
    // large counts do not overflow an int.
    const int nyp = std::max(ny, 0);
    // Every record takes a line of its own: a file too short for its counts
    // ends here, before arrays of those counts are taken.
    if (!from_store &&
        static_cast<long long>(pf.lines.size()) - 2 < static_cast<long long>(nw) * (static_cast<long long>(nyp) + 2)) {
        // Set one past the end so that the message names the first missing line.
        pf.next = pf.lines.size() + 1;
        pf.read_error();
    }

    farray<double, 2> ydall, uyall;
    allocate_or_stop(
        [&] {
            // The four side arrays are module variables and stay after the return; ydall and uyall
            // hold the profiles of all wall points for the thickness file and vanish with this
            // call.
            for (auto* a : {&yd, &uy, &kine, &epsi}) a->allocate(nyp, 2);
            ydall.allocate(nyp, nw);
            uyall.allocate(nyp, nw);
        },
        logging::logfile_unit,
        {ffmt::line() << "!!",
         ffmt::line() << "!! Not enough memory for the profiles of" << nyp << " points" << " of FILE '"
                      << (from_store ? std::string("tool data") : pf.name) << "'",
         where, stop_line});
    // Elements that no record addresses stay 0.
    for (auto* a : {&yd, &uy, &kine, &epsi}) a->fill(0.0);

    // Collection of all profiles.
    bool side_found[2] = {false, false};
    std::vector<std::string> rec;
    for (int i = 1; i <= nw; ++i) {
        if (!from_store) pf.skip(1);
        for (int j = 1; j <= ny; ++j) {
            // Stored profiles are already in order, so position and index agree. Records of a file
            // carry their own indices, which replace these two.
            int k = j;
            int point = i;
            double wall_dist = 0.0, vel = 0.0, tke = 0.0, diss = 0.0;
            if (from_store) {
                wall_dist = ypfs(j, i);
                vel = u1fs(j, i);
                tke = ktfs(j, i);
                diss = epfs(j, i);
            } else {
                // Seven values: profile point, surface point, wall distance, velocity, one value
                // not kept, then those for kine and epsi.
                pf.values(7, rec);
                k = pf.to_int(rec[0]);
                point = pf.to_int(rec[1]);
                wall_dist = pf.to_real(rec[2]);
                vel = pf.to_real(rec[3]);
                // Converted for the check alone: a text here that is not a number still ends the
                // run.
                pf.to_real(rec[4]);
                tke = pf.to_real(rec[5]);
                diss = pf.to_real(rec[6]);
                // The indices come from the file and address the side arrays directly, so a wrong
                // one would write outside them.
                if (k < 1 || k > ny || point < 1 || point > nw)
                    stop_block(logging::logfile_unit,
                               {ffmt::line() << "!!",
                                ffmt::line() << "!! Profile record" << j << " of surface point" << i << " in FILE '"
                                             << pf.name << "' (line" << static_cast<int>(pf.next) << ")",
                                ffmt::line() << "!! Point index=" << k << ", surface point=" << point
                                             << " OUT OF RANGE",
                                where, stop_line});
            }
            // The full set goes by position in the source, whereas the side profiles below go by
            // the indices in the record.
            ydall(j, i) = wall_dist;
            uyall(j, i) = vel;
            int s = 0;
            if (point == nwsuctpress(1)) s = 1;
            // If both sides chose the same row, its profile goes to the pressure side and the
            // suction side is reported as not found.
            if (point == nwsuctpress(2)) s = 2;
            if (s != 0) {
                side_found[s - 1] = true;
                yd(k, s) = wall_dist;
                uy(k, s) = vel;
                kine(k, s) = tke;
                epsi(k, s) = diss;
            }
        }
        // The closing line must be present after the last profile too.
        if (!from_store) pf.skip(1);
    }

    // Release of the source.
    if (from_store) {
        // The profiles are used up here, so a later call without a new hand-over reads its profile
        // file.
        npfs.reset();
        for (auto* a : {&ypfs, &u1fs, &dufs, &ktfs, &epfs}) free_if(*a);
        update_fill_type();
    }
    if (!side_found[0]) log_line(ffmt::line() << "!! WARNING: No profile of the chosen point on SUCTION side");
    if (!side_found[1]) log_line(ffmt::line() << "!! WARNING: No profile of the chosen point on PRESSURE side");

    // Side integrals.
    for (int s = 1; s <= 2; ++s) {
        // The last point serves as the boundary-layer edge, so the points have to run outward from
        // the wall. The sums start from the zeros that trailing_edge_step left in dstar and theta.
        profile_integrals(
            ny, [&](int k) { return yd(k, s); }, [&](int k) { return uy(k, s); }, dstar(s), theta(s));
        hk(s) = dstar(s) / theta(s);
    }

    // Thickness file, written only as a regular file of its own name.
    const std::string thickness_file = "blthick_cfd.dat";
    int fid = 0;
    genout_tools2::getfreeunit(fid);
    if (units::open_regular_write(fid, thickness_file) != 0)
        stop_block(logging::logfile_unit,
                   {ffmt::line() << "!!", ffmt::line() << "!! Problem writing file named: " << thickness_file,
                    ffmt::line() << "!! (Not a regular file, or a link in its place...)", where, stop_line});
    units::write_line(fid, "# x/C, y/C, delta/C, dstar/C, theta/C, Hk(=dstar/theta)");
    farray<double, 1> dswall, thwall;
    dswall.allocate(nw);
    thwall.allocate(nw);
    // Covers all surface points, not just the two chosen rows. These thicknesses go to the file
    // and are not returned.
    for (int i = 1; i <= nw; ++i) {
        profile_integrals(
            ny, [&](int k) { return ydall(k, i); }, [&](int k) { return uyall(k, i); }, dswall(i), thwall(i));
        units::write_line(fid, ffmt::es(xcwall(i), 15, 7) + ffmt::es(ycwall(i), 15, 7) + ffmt::es(dewall(i), 11, 3) +
                                   ffmt::es(dswall(i), 11, 3) + ffmt::es(thwall(i), 11, 3) +
                                   ffmt::es(dswall(i) / thwall(i), 11, 3));
    }
    units::close(fid);
}

// ---- Raw table ------------------------------------------------------------------------------

// One thickness, Reynolds or angle-of-attack axis of the table.
struct bracket {
    // Index of the lower node, with wm the weight of that node and wp the weight of the next; the
    // two add up to 1. The defaults stand for the first node alone.
    int i = 1;
    double wm = 1.0;
    double wp = 0.0;
};

// Finds the two nodes around x and their weights; the nodes g(1) to g(n) have to ascend. Outside
// the range the end node is used with a warning, so nothing is extrapolated, and a value exactly
// on an end node gives the same warning.
bracket bracket_axis(double x, int n, const std::function<double(int)>& g, const char* warning, const char* error) {
    bracket b;
    // A single node: the table is constant along the axis.
    if (n < 2) return b;
    if (x <= g(1) || x >= g(n)) {
        if (!(x <= g(1))) {
            // The last interval with its full weight on the upper node keeps i + 1 within the
            // axis. For nodes 5, 10, 20 and x = 25 this is i = 2, wm = 0, wp = 1.
            b.i = n - 1;
            b.wm = 0.0;
            b.wp = 1.0;
        }
        units::write_line(iont, (ffmt::line() << "!! WARNING from 'INTERP_RAW_BLDATA' in 'noise_tools' ").str());
        units::write_line(iont, (ffmt::line() << warning << x).str());
        return b;
    }
    for (int m = 1; m < n; ++m) {
        if (g(m) <= x && x <= g(m + 1)) {
            b.i = m;
            // For nodes 5, 10, 20 and x = 12 the lower node is 2 and wm = (20 - 12) / 10 = 0.8,
            // which leaves wp = 0.2. Dividing by the node distance needs distinct neighbours.
            b.wm = (g(m + 1) - x) / (g(m + 1) - g(m));
            b.wp = 1.0 - b.wm;
            return b;
        }
    }
    // With ascending nodes only a NaN gets here, because it fails every comparison above.
    stop_block(logging::logfile_unit,
               {ffmt::line() << error, ffmt::line() << "!! in subroutine 'INTERP_RAW_BLDATA' in 'noise_tools' ",
                ffmt::line() << "!!! STOP COMPUTING !!!"});
}

}  // namespace

// ---- Tool store ----------------------------------------------------------------------------

void get_xfoil_data_tool(int nw, const farray<double, 1>& s, const farray<double, 1>& x, const farray<double, 1>& y,
                         const farray<double, 1>& ue, const farray<double, 1>& ds, const farray<double, 1>& th,
                         const farray<double, 1>& de, const farray<double, 1>& hk, const farray<double, 1>& cf,
                         const farray<double, 1>& cp) {
    // The old store goes first, so the arguments must not be the store's own arrays.
    free_store();
    const int n = std::max(nw, 0);
    // The count is stored as given while the arrays take the clamped size. A zero or negative
    // count is refused later, when orientate_suct_pres finds no leading edge.
    nwfs = nw;
    copy_surface(sfs, s, n);
    copy_surface(xfs, x, n);
    copy_surface(yfs, y, n);
    copy_surface(uefs, ue, n);
    copy_surface(dsfs, ds, n);
    copy_surface(thfs, th, n);
    copy_surface(defs, de, n);
    copy_surface(hkfs, hk, n);
    copy_surface(cffs, cf, n);
    copy_surface(cpfs, cp, n);
    fill_type_fs = 1;
}

void get_cfd_data_tool(int nw, const farray<double, 1>& x, const farray<double, 1>& y, const farray<double, 1>& cf,
                       const farray<double, 1>& de, const farray<double, 1>& ue, const farray<double, 1>& xe,
                       const farray<double, 1>& ye, const farray<double, 1>& cp, int np, const farray<double, 2>& yp,
                       const farray<double, 2>& u1, const farray<double, 2>& du, const farray<double, 2>& kt,
                       const farray<double, 2>& ep) {
    free_store();
    const int n = std::max(nw, 0);
    nwfs = nw;
    copy_surface(xfs, x, n);
    copy_surface(yfs, y, n);
    copy_surface(cffs, cf, n);
    copy_surface(defs, de, n);
    copy_surface(uefs, ue, n);
    copy_surface(xefs, xe, n);
    copy_surface(yefs, ye, n);
    copy_surface(cpfs, cp, n);
    const int m = std::max(np, 0);
    // Having a value here is what sends profile_stage to the store instead of the profile file,
    // even if the count is 0.
    npfs = np;
    copy_profile(ypfs, yp, m, n);
    copy_profile(u1fs, u1, m, n);
    copy_profile(dufs, du, m, n);
    copy_profile(ktfs, kt, m, n);
    copy_profile(epfs, ep, m, n);
    fill_type_fs = 2;
}

void dealloc_bl_results() {
    // The count goes to 0 together with the arrays, so loops up to ny do not touch freed ones.
    ny = 0;
    for (auto* a : {&yd, &uy, &kine, &epsi}) free_if(*a);
}

// ---- Sides and separation ----------------------------------------------------------------------

void orientate_suct_pres(int nw, int ibldata, const farray<double, 1>& xw, const farray<double, 1>& yw,
                         farray<std::int32_t, 1>& onsuct) {
    // The caller provides the marks with at least nw entries; they are cleared first because the
    // code below sets suction rows alone.
    for (int i = 1; i <= nw; ++i) onsuct(i) = 0;
    if (ibldata == 3) {
        if (nw != 2)
            stop_block(logging::logfile_unit,
                       {ffmt::line() << "!!", ffmt::line() << "!! NW should be 2 (" << nw << ") if IBLDATA=3",
                        ffmt::line() << "!! in subroutine 'ORIENTATE_SUCT_PRES'",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
        // Of the two rows the higher one is suction; at equal height it is the first.
        if (yw(2) > yw(1))
            onsuct(2) = mark_true;
        else
            onsuct(1) = mark_true;
        return;
    }
    int nwle = 0;
    if (nw >= 1) {
        // The leading edge is the row of smallest x, the first one if several share it.
        nwle = 1;
        for (int i = 2; i <= nw; ++i)
            if (xw(i) < xw(nwle)) nwle = i;
    }
    // Both neighbours of the leading edge are needed.
    if (nwle <= 1 || nwle >= nw)
        stop_block(logging::logfile_unit,
                   {ffmt::line() << "!!",
                    ffmt::line() << "!! Leading edge at the first or last surface point (NWLE=" << nwle << ", NW=" << nw
                                 << ")",
                    ffmt::line() << "!! in subroutine 'ORIENTATE_SUCT_PRES'", ffmt::line() << "!!! STOP COMPUTING !!!"});
    const double yle = yw(nwle);
    // The row after the leading edge decides first. If it lies higher, all later rows are suction;
    // otherwise the row before is tried. With heights 0.02, 0, -0.02 around the leading edge the
    // rows before it are suction. If neither neighbour is higher, the sides cannot be told apart.
    if (yw(nwle + 1) > yle) {
        for (int i = nwle + 1; i <= nw; ++i) onsuct(i) = mark_true;
    } else if (yw(nwle - 1) > yle) {
        for (int i = 1; i <= nwle - 1; ++i) onsuct(i) = mark_true;
    } else {
        stop_block(logging::logfile_unit,
                   {ffmt::line() << "!!",
                    ffmt::line() << "!! Couldn't orientate suction-pressure side in subroutine 'ORIENTATE_SUCT_PRES'",
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
    }
    // The leading-edge row itself was left out of both ranges. It joins suction at a height of 0
    // or more and stays with pressure below that.
    if (yle >= 0.0) onsuct(nwle) = mark_true;
}

void locate_separation(int nw, const farray<double, 1>& xw, const farray<double, 1>& cf,
                       const farray<std::int32_t, 1>& onsuct, fixed_array<double, 2>& xsep) {
    // Each side is cut out of the table as a run that starts at its rearmost row and ends at its
    // foremost one, the order locate_sep_1side depends on.
    for (int s = 1; s <= 2; ++s) {
        int ite = 0;
        int ile = 0;
        for (int i = 1; i <= nw; ++i) {
            if (on_suction(onsuct, i) != (s == 1)) continue;
            if (ite == 0) {
                // The first row found on the side starts both searches; later rows replace it only
                // if they lie strictly further aft or forward.
                ite = i;
                ile = i;
                continue;
            }
            if (xw(i) > xw(ite)) ite = i;
            if (xw(i) < xw(ile)) ile = i;
        }
        if (ite == 0) {
            // A side without rows falls back to row 1, a run of one point whose x then becomes the
            // result.
            ite = 1;
            ile = 1;
        }
        const int n = std::abs(ile - ite) + 1;
        // The step makes the run go from aft to fore whichever way the table is ordered. From row
        // 120 to row 61 there are 60 points with step -1, so point k is row 121 - k.
        const int step = ite <= ile ? 1 : -1;
        farray<double, 1> rx, rc;
        rx.allocate(n);
        rc.allocate(n);
        for (int k = 1; k <= n; ++k) {
            rx(k) = xw(ite + (k - 1) * step);
            rc(k) = cf(ite + (k - 1) * step);
        }
        locate_sep_1side(n, rx, rc, xsep(s));
    }
}

void locate_sep_1side(int nw, const farray<double, 1>& xw, const farray<double, 1>& cf, double& xsep) {
    // Skin friction that is not negative at the rearmost point means attached flow up to there, so
    // the trailing-edge position itself is returned.
    if (cf(1) >= 0.0) {
        xsep = xw(1);
        return;
    }
    // Stands if the skin friction is negative all the way: separation is then put at the foremost
    // point of the run.
    xsep = xw(nw);
    for (int i = 2; i <= nw; ++i) {
        // The first attached point going forward. The line through it and the next point is
        // extended to zero friction: 0.001 at x = 0.8 and 0.003 at x = 0.7 give 0.8 + 0.05 = 0.85.
        if (cf(i) >= 0.0) {
            // Without a further point, or on a flat line, the attached point itself.
            if (i == nw || cf(i + 1) == cf(i))
                xsep = xw(i);
            else
                xsep = xw(i) - cf(i) * (xw(i + 1) - xw(i)) / (cf(i + 1) - cf(i));
            return;
        }
    }
}

// ---- Readers -----------------------------------------------------------------------------------

void read_data_from_xfoil(const std::string& filename, int ibldata, int ipos, double& chord, double& xc_surfp,
                          fixed_array<double, 2>& xte, fixed_array<double, 2>& cf, fixed_array<double, 2>& dcpdx,
                          fixed_array<double, 2>& ue, fixed_array<double, 2>& delta, fixed_array<double, 2>& dstar,
                          fixed_array<double, 2>& theta, fixed_array<double, 2>& hk, fixed_array<double, 2>& xsep) {
    if (ibldata != 1)
        stop_block(logging::logfile_unit,
                   {ffmt::line() << "!!", ffmt::line() << "!! IBLDATA<>1 IN SUBROUTINE 'READ_DATA_FROM_XFOIL' ",
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
    // Done before the source is chosen, since both ways of filling the table allocate it anew.
    free_reader_arrays();
    auto& datai = read_file_mod::data_in_read_file;
    int nw = 0;
    if (nwfs) {
        if (fill_type_fs != 1)
            stop_block(logging::logfile_unit,
                       {ffmt::line() << "!!",
                        ffmt::line() << "!! Tool data of CFD type given to subroutine 'READ_DATA_FROM_XFOIL' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
        nw = *nwfs;
        const int n = std::max(nw, 0);
        datai.allocate(n, 10);
        int k = 0;
        // The position in this list becomes the column number, so the order has to match
        // xfoil_form and the columns of the file.
        for (auto* a : {&sfs, &xfs, &yfs, &uefs, &dsfs, &thfs, &defs, &hkfs, &cffs, &cpfs}) {
            ++k;
            for (int i = 1; i <= n; ++i) datai(i, k) = (*a)(i);
        }
        // The store serves one call: the next one reads the file unless get_xfoil_data_tool has
        // been called again.
        nwfs.reset();
        for (auto* a : {&sfs, &xfs, &yfs, &uefs, &dsfs, &thfs, &defs, &hkfs, &cffs, &cpfs}) free_if(*a);
        update_fill_type();
    } else {
        surface_from_file(filename, 10, "READ_DATA_FROM_XFOIL", nw);
    }
    marks_t ps_mask, onsuctside;
    ps_mask.allocate(std::max(nw, 0));
    onsuctside.allocate(std::max(nw, 0));
    // The marks have to exist first, because both the choice of rows and the search for separation
    // sort the rows by them.
    sides_of(nw, ibldata, datai, onsuctside);
    trailing_edge_step(xfoil_form, nw, datai, onsuctside, ps_mask, ibldata, ipos, chord, xc_surfp, xte, cf, dcpdx, ue,
                       delta, dstar, theta, hk, nwsuctpress_xfoil);
    // Separation is found from the sign of the skin friction, so it uses the table column and not
    // cf, which has lost its sign in trailing_edge_step.
    locate_separation(nw, column(datai, 2, nw), column(datai, 9, nw), onsuctside, xsep);
    datai.deallocate();
    // This table gives integral parameters but no profiles, so the profile results take their
    // one-point form.
    one_point_results();
}

void read_data_from_cfd(const std::string& filename, const std::string& fileprof, int ibldata, int ipos,
                        double& chord, double& xc_surfp, fixed_array<double, 2>& xte, fixed_array<double, 2>& cf,
                        fixed_array<double, 2>& dcpdx, fixed_array<double, 2>& ue, fixed_array<double, 2>& delta,
                        fixed_array<double, 2>& dstar, fixed_array<double, 2>& theta, fixed_array<double, 2>& hk,
                        fixed_array<double, 2>& xsep) {
    if (ibldata != 2 && ibldata != 3 && ibldata != 4)
        stop_block(logging::logfile_unit,
                   {ffmt::line() << "!!", ffmt::line() << "!! IBLDATA<>2,3,4 IN SUBROUTINE 'READ_DATA_FROM_CFD' ",
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
    free_reader_arrays();
    auto& datai = read_file_mod::data_in_read_file;
    int nw = 0;
    if (nwfs) {
        if (fill_type_fs != 2)
            stop_block(logging::logfile_unit,
                       {ffmt::line() << "!!",
                        ffmt::line() << "!! Tool data of XFOIL type given to subroutine 'READ_DATA_FROM_CFD' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
        nw = *nwfs;
        const int n = std::max(nw, 0);
        datai.allocate(n, 9);
        // The running number fills the first column so that the others stand where they do in the
        // file.
        for (int i = 1; i <= n; ++i) datai(i, 1) = static_cast<double>(i);
        int k = 1;
        // Columns 2 to 9 in this order; cfd_form relies on it.
        for (auto* a : {&xfs, &yfs, &cffs, &defs, &uefs, &xefs, &yefs, &cpfs}) {
            ++k;
            for (int i = 1; i <= n; ++i) datai(i, k) = (*a)(i);
        }
        // Just the surface half is given up here. The profile half has to stay until profile_stage
        // takes it.
        nwfs.reset();
        for (auto* a : {&xfs, &yfs, &cffs, &defs, &uefs, &xefs, &yefs, &cpfs}) free_if(*a);
        update_fill_type();
    } else {
        surface_from_file(filename, 9, "READ_DATA_FROM_CFD", nw);
    }
    marks_t ps_mask, onsuctside;
    ps_mask.allocate(std::max(nw, 0));
    onsuctside.allocate(std::max(nw, 0));
    // Copies of the columns, because the table is freed before profile_stage writes them to the
    // thickness file.
    const farray<double, 1> xcwall = column(datai, 2, nw);
    const farray<double, 1> ycwall = column(datai, 3, nw);
    const farray<double, 1> dewall = column(datai, 5, nw);
    sides_of(nw, ibldata, datai, onsuctside);
    trailing_edge_step(cfd_form, nw, datai, onsuctside, ps_mask, ibldata, ipos, chord, xc_surfp, xte, cf, dcpdx, ue,
                       delta, dstar, theta, hk, nwsuctpress_cfd);
    // Column 4 is the signed skin friction, needed here for the same reason as in the XFOIL
    // reader.
    locate_separation(nw, xcwall, column(datai, 4, nw), onsuctside, xsep);
    datai.deallocate();
    // Last in order: it uses the rows chosen above and replaces the zeros in dstar, theta and hk.
    profile_stage(fileprof, nw, nwsuctpress_cfd, xcwall, ycwall, dewall, dstar, theta, hk);
}

void read_data_from_keyboard(const std::string& /*filename*/, int ibldata, int ipos, double& chord, double& xc_surfp,
                             fixed_array<double, 2>& dcpdx, fixed_array<double, 2>& xte, fixed_array<double, 2>& cf,
                             fixed_array<double, 2>& ue, fixed_array<double, 2>& delta, fixed_array<double, 2>& dstar,
                             fixed_array<double, 2>& theta, fixed_array<double, 2>& hk) {
    const std::string where = in_routine("READ_DATA_FROM_KEYBOARD");
    const std::string stop_line = ffmt::line() << "!!! STOP COMPUTING !!!";
    if (ibldata != 0)
        stop_block(logging::logfile_unit,
                   {ffmt::line() << "!!", ffmt::line() << "!! IBLDATA<>0 IN SUBROUTINE 'READ_DATA_FROM_KEYBOARD' ",
                    stop_line});
    dealloc_bl_results();
    // Chord, trailing-edge position and edge velocity are not asked for and are set to 1, so the
    // typed thicknesses count as fractions of the chord.
    chord = 1.0;
    xte = 1.0;
    ue = 1.0;
    // Reads two numbers, suction first and pressure second. The caller's pair is set after both
    // have been read without error.
    const auto read_pair = [&](const char* prompt, pair_t& v) {
        log_line(ffmt::line() << prompt);
        std::vector<double> two;
        if (ffread::read_reals(units::stdin_unit, 2, two) != 0)
            stop_block(logging::logfile_unit,
                       {ffmt::line() << "!!", ffmt::line() << "!! Input error in standard input", where, stop_line});
        v(1) = two[0];
        v(2) = two[1];
    };
    log_line(ffmt::line() << "- Enter input data (as given in XFOIL output):");
    read_pair("  DSTAR_suction, _pressure side:", dstar);
    read_pair("  THETA_suction, _pressure side:", theta);
    read_pair("     HK_suction, _pressure side:", hk);
    read_pair("     CF_suction, _pressure side:", cf);
    cf(1) = std::abs(cf(1));
    cf(2) = std::abs(cf(2));
    read_pair(" dCP/dx_suction, _pressure side:", dcpdx);
    // The sign was dropped above, so this lifts small values to the floor. Written as a negation,
    // it also replaces NaN.
    for (int s = 1; s <= 2; ++s)
        if (!(cf(s) > cfmin)) cf(s) = cfmin;
    for (int s = 1; s <= 2; ++s) {
        // The thickness formula has no value at a shape factor of 1.
        if (hk(s) == 1.0)
            stop_block(logging::logfile_unit,
                       {ffmt::line() << "!!",
                        ffmt::line() << (s == 1 ? "!! HK=1 on SUCTION side gives no boundary-layer thickness"
                                                : "!! HK=1 on PRESSURE side gives no boundary-layer thickness"),
                        where, stop_line});
        // Thickness from the shape factor: theta = 0.002, hk = 1.5 and dstar = 0.003 give 0.002 *
        // (3.15 + 3.44) + 0.003 = 0.01618.
        delta(s) = theta(s) * (3.15 + 1.72 / (hk(s) - 1.0)) + dstar(s);
    }
    if (ipos == 2) {
        log_line("");
        log_line(ffmt::line() << "* Surface pressure calculation has been required");
        log_line(ffmt::line() << "  Chordwise location X/C for surface pressure spectrum calculation:");
        log_line("* X/C = " + ffmt::e(xc_surfp, 15, 7));
        log_line(ffmt::line() << "!! WARNING !!");
        log_line(ffmt::line() << "!! WARNING !!");
        log_line(ffmt::line() << "!! Note that in this case (Keyboard input - IBLDATA=0)");
        log_line(ffmt::line() << "!! -> The surface pressure chordwise location is not used!!!");
    } else {
        xc_surfp = no_surface_point;
    }
    one_point_results();
}

// ---- Raw boundary-layer look-up table ---------------------------------------------------------

void read_raw_bldata(const std::string& filename) {
    iont = iout_in_noise_tools;
    raw_xf_ithi = -1;
    units::write_line(iont, (ffmt::line() << "* Input boundary layer look-up table data for t-e/stall noise...").str());
    text_file tf;
    tf.name = no_trailing_blanks(filename);
    tf.unit = iont;
    tf.where = ffmt::line() << "!! IN SUBROUTINE 'READ_RAW_BLDATA' FILE 'noise_tools' ";
    tf.stop_line = ffmt::line() << "!!! STOP COMPUTING !!! ";
    // The file is opened once; both passes read the same text.
    load_text(tf);

    const auto read_kind = [&] {
        // Four lines stand before the table kind and one after it. Both passes call this, which
        // leaves them at the same place in front of the thickness count.
        tf.skip(4);
        raw_te_bldata = tf.first_int();
        if (raw_te_bldata != 1)
            stop_block(iont,
                       {ffmt::line() << "!!",
                        ffmt::line() << "!! RAW_TE_BLDATA=" << raw_te_bldata << " IN FILE '" << tf.name << "'",
                        ffmt::line() << "!! This type of look-up table data for te/stall noise model is NOT IMPLEMENTED YET",
                        tf.where, tf.stop_line});
        tf.skip(1);
    };
    const auto bad_count = [&](const char* what, int n) {
        stop_block(iont, {ffmt::line() << "!!", ffmt::line() << what << n << " NOT VALID for trailing-edge/stall noise",
                          tf.where, tf.stop_line});
    };

    // Count pass.
    read_kind();
    const int nt = tf.first_int();
    if (nt < 1) bad_count("!! No. of thicknesses=", nt);
    // The counts of the first pass give the array extents through their maxima, and the second
    // pass compares itself with them.
    std::vector<int> nr;
    std::vector<std::vector<int>> na;
    int nrmax = 0;
    int namax = 0;
    // Nested blocks: a thickness, its number of Reynolds numbers, for each of these its number of
    // angles, then the angle entries. A heading line stands before each of these values and
    // counts, but not before the single angles.
    for (int k = 1; k <= nt; ++k) {
        tf.skip(1);
        tf.first_real();
        tf.skip(1);
        const int nrk = tf.first_int();
        if (nrk < 1) bad_count("!! No. of Reynolds=", nrk);
        nr.push_back(nrk);
        nrmax = std::max(nrmax, nrk);
        na.emplace_back();
        for (int j = 1; j <= nrk; ++j) {
            tf.skip(1);
            tf.first_real();
            tf.skip(1);
            const int naj = tf.first_int();
            if (naj < 1) bad_count("!! No. of AOA=", naj);
            na.back().push_back(naj);
            namax = std::max(namax, naj);
            for (int l = 1; l <= naj; ++l) {
                tf.first_real();
                // One line per side is passed over here, while the second pass reads eight values
                // per side. The eight have to share one line for both passes to stay in step.
                tf.skip(2);
            }
        }
    }

    // Store pass over the same text.
    tf.next = 0;
    read_kind();
    const auto pass_mismatch = [&] {
        stop_block(iont, {ffmt::line() << "!!",
                          ffmt::line() << "!! Counts of FILE '" << tf.name << "' differ between its two passes",
                          tf.where, tf.stop_line});
    };
    if (tf.first_int() != nt) pass_mismatch();

    // Arrays left by an earlier table are reused when they are large enough,
    // cleared first; elements beyond a node's counts hold 0.
    const bool fits = (!raw_xf_thick.allocated() || raw_xf_thick.size(1) >= nt) &&
                      (!raw_xf_irey.allocated() || raw_xf_irey.size(1) >= nt) &&
                      (!raw_xf_reyn.allocated() || (raw_xf_reyn.size(1) >= nrmax && raw_xf_reyn.size(2) >= nt)) &&
                      (!raw_xf_iaoa.allocated() || (raw_xf_iaoa.size(1) >= nrmax && raw_xf_iaoa.size(2) >= nt)) &&
                      (!raw_xf_aoa.allocated() || (raw_xf_aoa.size(1) >= namax && raw_xf_aoa.size(2) >= nrmax &&
                                                   raw_xf_aoa.size(3) >= nt)) &&
                      (!raw_xf_bldata.allocated() || (raw_xf_bldata.size(1) >= namax &&
                                                      raw_xf_bldata.size(2) >= nrmax && raw_xf_bldata.size(3) >= nt));
    // Arrays are not enlarged in place. A table of 3 thicknesses can go into arrays made for 5,
    // but for a larger one dealloc_raw_bldata has to be called first.
    if (!fits)
        stop_block(iont, {ffmt::line() << "!!",
                          ffmt::line() << "!! Look-up table of FILE '" << tf.name
                                       << "' exceeds the arrays of the table already loaded",
                          tf.where, tf.stop_line});
    // The texts behind a named initializer list live as long as the list does, so both uses below
    // read valid strings.
    const std::initializer_list<std::string> no_memory = {
        ffmt::line() << "!!", ffmt::line() << "!! Not enough memory for the look-up table of FILE '" << tf.name << "'",
        tf.where, tf.stop_line};
    // 16 values per node triple; a request beyond any memory is refused
    // before its size is formed in integers.
    if (16.0 * namax * static_cast<double>(nrmax) * nt * sizeof(double) > 1.0e18) stop_block(iont, no_memory);
    allocate_or_stop(
        [&] {
            // Each array is tested by itself, so those kept from an earlier table retain their
            // larger extents.
            if (!raw_xf_thick.allocated()) raw_xf_thick.allocate(nt);
            if (!raw_xf_irey.allocated()) raw_xf_irey.allocate(nt);
            if (!raw_xf_reyn.allocated()) raw_xf_reyn.allocate(nrmax, nt);
            if (!raw_xf_iaoa.allocated()) raw_xf_iaoa.allocate(nrmax, nt);
            if (!raw_xf_aoa.allocated()) raw_xf_aoa.allocate(namax, nrmax, nt);
            if (!raw_xf_bldata.allocated()) raw_xf_bldata.allocate(namax, nrmax, nt, 8, 2);
        },
        iont, no_memory);
    raw_xf_thick.fill(0.0);
    raw_xf_irey.fill(0);
    raw_xf_reyn.fill(0.0);
    raw_xf_iaoa.fill(0);
    raw_xf_aoa.fill(0.0);
    raw_xf_bldata.fill(0.0);
    // The count of this table, not the array extent, since a reused array can have more room than
    // entries.
    raw_xf_ithi = nt;

    std::vector<std::string> rec;
    for (int k = 1; k <= nt; ++k) {
        tf.skip(1);
        raw_xf_thick(k) = tf.first_real();
        tf.skip(1);
        const int nrk = tf.first_int();
        // A count that differs from the first pass could lead past the extents taken from it, so
        // it is refused before it is used as a loop limit.
        if (nrk != nr[static_cast<std::size_t>(k - 1)]) pass_mismatch();
        raw_xf_irey(k) = nrk;
        for (int j = 1; j <= nrk; ++j) {
            tf.skip(1);
            raw_xf_reyn(j, k) = tf.first_real();
            tf.skip(1);
            const int naj = tf.first_int();
            if (naj != na[static_cast<std::size_t>(k - 1)][static_cast<std::size_t>(j - 1)]) pass_mismatch();
            raw_xf_iaoa(j, k) = naj;
            for (int l = 1; l <= naj; ++l) {
                raw_xf_aoa(l, j, k) = tf.first_real();
                // The suction line comes before the pressure line, matching side index 1 and 2.
                for (int s = 1; s <= 2; ++s) {
                    tf.values(8, rec);
                    for (int m = 1; m <= 8; ++m) raw_xf_bldata(l, j, k, m, s) = tf.to_real(rec[static_cast<std::size_t>(m - 1)]);
                }
            }
        }
    }
    units::write_line(iont,
                      (ffmt::line() << "* Input boundary layer look-up table data for t-e/stall noise read successfully!").str());
}

// Also makes room for a table of any size: the next read_raw_bldata allocates all arrays anew.
void dealloc_raw_bldata() {
    raw_te_bldata = 0;
    raw_xf_ithi = -1;
    if (raw_xf_irey.allocated()) raw_xf_irey.deallocate();
    if (raw_xf_iaoa.allocated()) raw_xf_iaoa.deallocate();
    if (raw_xf_thick.allocated()) raw_xf_thick.deallocate();
    if (raw_xf_reyn.allocated()) raw_xf_reyn.deallocate();
    if (raw_xf_aoa.allocated()) raw_xf_aoa.deallocate();
    if (raw_xf_bldata.allocated()) raw_xf_bldata.deallocate();
}

void interp_raw_bldata(double thick, double reyn, double aoa, fixed_array<double, 2>& ue_vinf,
                       fixed_array<double, 2>& cf, fixed_array<double, 2>& dcpdx, fixed_array<double, 2>& delta,
                       fixed_array<double, 2>& dstar, fixed_array<double, 2>& theta, fixed_array<double, 2>& xtrsn,
                       fixed_array<double, 2>& xsep) {
    // The data array alone is tested, since read_raw_bldata allocates it last and
    // dealloc_raw_bldata frees all arrays together.
    if (!raw_xf_bldata.allocated())
        stop_block(logging::logfile_unit,
                   {ffmt::line() << "!!", ffmt::line() << "!! Problem in subroutine 'INTERP_RAW_BLDATA' in 'noise_tools' ",
                    ffmt::line() << "!!! RAW_XF_BLDATA NOT ALLOCATED - STOP COMPUTING !!!"});
    fixed_array<double, 8, 2> bldata;
    iont = iout_in_noise_tools;

    const bracket bt = bracket_axis(
        thick, raw_xf_ithi, [](int m) { return raw_xf_thick(m); },
        "   -> WARNING MSG: Thickness out of range - Thickness=",
        "!! Problem in interpolation of thickness in noise model look-up table");
    const int t = bt.i;
    // The axes depend on each other: the Reynolds nodes belong to thickness t, and the angle nodes
    // below to Reynolds r of that thickness. The order of the three searches is therefore fixed.
    const bracket br = bracket_axis(
        reyn, raw_xf_irey(t), [t](int m) { return raw_xf_reyn(m, t); }, "   -> WARNING MSG: Reynolds out of range - Re=",
        "!! Problem in interpolation of Reynolds in noise model look-up table");
    const int r = br.i;
    const bracket ba = bracket_axis(
        aoa, raw_xf_iaoa(r, t), [r, t](int m) { return raw_xf_aoa(m, r, t); },
        "   -> WARNING MSG: Angle of attack out of range - AoA=",
        "!! Problem in interpolation of AoA in noise model look-up table");
    const int a = ba.i;

    // Corner indices: the brackets of node (r, t); an index beyond the count
    // of its node takes that node's last entry.
    const int t1 = std::min(t + 1, raw_xf_ithi);
    // A neighbouring thickness may hold fewer Reynolds numbers than node t, so the index is
    // limited by the count of the thickness it is used with.
    const auto rr = [](int j, int k) { return std::min(j, raw_xf_irey(k)); };
    const auto aa = [](int l, int j, int k) { return std::min(l, raw_xf_iaoa(j, k)); };
    for (int q = 1; q <= 8; ++q) {
        for (int s = 1; s <= 2; ++s) {
            const auto b = [&](int l, int j, int k) {
                // The Reynolds index is clamped first, because the angle count is looked up with
                // it.
                const int jj = rr(j, k);
                return raw_xf_bldata(aa(l, jj, k), jj, k, q, s);
            };
            // Blends eight corners, first over the angle, then Reynolds, then thickness. With
            // ba.wm = 0.75, br.wm = 0.5 and bt.wm = 1 the first corner counts 0.375, and all eight
            // weights add up to 1. Neighbouring nodes are met by index with the weights of node
            // (r, t), not by their own Reynolds numbers or angles.
            bldata(q, s) = ((b(a, r, t) * ba.wm + b(a + 1, r, t) * ba.wp) * br.wm +
                            (b(a, r + 1, t) * ba.wm + b(a + 1, r + 1, t) * ba.wp) * br.wp) *
                               bt.wm +
                           ((b(a, r, t1) * ba.wm + b(a + 1, r, t1) * ba.wp) * br.wm +
                            (b(a, r + 1, t1) * ba.wm + b(a + 1, r + 1, t1) * ba.wp) * br.wp) *
                               bt.wp;
        }
    }
    for (int s = 1; s <= 2; ++s) {
        // The order of the eight values in a file record is settled here. They are handed on as
        // interpolated, without the skin-friction floor the other readers apply.
        ue_vinf(s) = bldata(1, s);
        cf(s) = bldata(2, s);
        dcpdx(s) = bldata(3, s);
        delta(s) = bldata(4, s);
        dstar(s) = bldata(5, s);
        theta(s) = bldata(6, s);
        xtrsn(s) = bldata(7, s);
        xsep(s) = bldata(8, s);
    }
}

}  // namespace noise_tools_mod
