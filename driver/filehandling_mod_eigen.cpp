// Files of the eigen-analyses: frequencies and damping, eigenvalues,
// eigenvectors and modal amplitudes.
#include <complex>
#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_modal_mod.h"
#include "analysis/point_store_mod.h"
#include "driver/filehandling_detail.h"
#include "driver/filehandling_mod.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace filehandling_mod {

using detail::covers;
using detail::put_line;

// Writes one row per point: the operating value, a block of all frequencies, a block of all
// damping ratios and, for aeroelastic results only, a block of real parts. aeroelas_results
// selects the arrays and the point count. Array sizes are checked before the file is opened, so a
// refused call leaves a file of that name untouched.
void savefreqdamp_cmdline() {
    if (!file_opened) return;
    const std::string what = "frequencies and damping";
    using namespace result_data;
    if (!aeroelas_results) {
        const int n = nmodes, np = system_data::npoints;
        // With no points the check is skipped, since the row loop then reads no array; the file is
        // still written and holds just the heading line.
        if (np > 0 && (!covers(modal_oper_data, 3, np) || !covers(modalfreq, n, np) || !covers(dampratio, n, np))) {
            detail::report_missing(what, "no structural modal results for " + std::to_string(np) + " points");
            return;
        }
        const int unit = detail::open_write(std::string(stringutils::trim_blanks(filename)));
        const bool wind = system_data::modal_vs_wind;
        std::string h = ffmt::a(wind ? "# Wind [m/s]" : "# Speed[rad/s]", 14);
        // The mode numbers appear once per block, so the heading has as many columns as the rows:
        // with n = 2 it reads 1 2 1 2 after the first column, five columns in all.
        for (int rep = 0; rep < 2; ++rep)
            for (int k = 1; k <= n; ++k) h += ffmt::i(k, 14);
        put_line(unit, h);
        for (int i = 1; i <= np; ++i) {
            // Row 3 of modal_oper_data is the wind speed and row 1 the rotor speed; the choice
            // must match the heading text picked above by the same flag.
            std::string l = ffmt::e(modal_oper_data(wind ? 3 : 1, i), 14, 6);
            for (int k = 1; k <= n; ++k) l += ffmt::e(modalfreq(k, i), 14, 6);
            for (int k = 1; k <= n; ++k) l += ffmt::e(dampratio(k, i), 14, 6);
            put_line(unit, l);
        }
        units::close(unit);
        return;
    }
    const int m = naemodes, np = model_data::nopstate;
    // Only row 1 of operation_data is needed here. Wind speed is its first row, whereas
    // modal_oper_data keeps it in row 3.
    if (np > 0 && (!covers(system_data::operation_data, 1, np) || !covers(aeroelas_freq, m, np) ||
                   !covers(aeroelas_dratio, m, np) || !covers(aeroelas_realpart, m, np))) {
        detail::report_missing(what, "no aeroelastic results for " + std::to_string(np) + " operational points");
        return;
    }
    const bool full = system_data::precision;
    // The heading is built with the same width as the values, 30 in full precision and 14
    // otherwise, so that the columns stay aligned.
    const int w = full ? 30 : 14, d = full ? 16 : 6;
    const int unit = detail::open_write(std::string(stringutils::trim_blanks(filename)));
    std::string h = ffmt::a("# Wind [m/s]", w);
    // Three repeats, one for each array in the row loop below; adding an array there needs a
    // fourth repeat here.
    for (int rep = 0; rep < 3; ++rep)
        for (int k = 1; k <= m; ++k) h += ffmt::i(k, w);
    put_line(unit, h);
    for (int i = 1; i <= np; ++i) {
        std::string l = ffmt::e(system_data::operation_data(1, i), w, d);
        for (const auto* a : {&aeroelas_freq, &aeroelas_dratio, &aeroelas_realpart})
            for (int k = 1; k <= m; ++k) l += ffmt::e((*a)(k, i), w, d);
        put_line(unit, l);
    }
    units::close(unit);
}

// Writes a two-column text file, real and imaginary part, for each point, one line per state. The
// point number goes between stem and extension: point 12 of stem "run" goes to "run_ops_12" plus
// the extension. The stem length is checked first, then the array, so no file is opened for a call
// that is refused.
void saveeigenvalues_cmdline() {
    if (!file_opened) return;
    const std::string what = "eigenvalues";
    std::string stem;
    if (!detail::stem_within(filename, max_stem_eigen, what, stem)) return;
    const std::string ext = path_utils::extension_of(filename, 3);
    // ceval is shared by both kinds of analysis, so the flag has to tell which point count belongs
    // to it. Without points the call ends with no file and no error.
    const int np = aeroelas_results ? model_data::nopstate : system_data::npoints;
    if (np < 1) return;
    const int nd = system_data::ndim;
    if (nd > 0 && !covers(system_data::ceval, nd, np)) {
        detail::report_missing(what, "no eigenvalues of " + std::to_string(nd) + " states for " + std::to_string(np) +
                                         " points");
        return;
    }
    for (int i = 1; i <= np; ++i) {
        // Point numbers are written in full, so that every point has its own file.
        const int unit = detail::open_write(stem + "_ops_" + std::to_string(i) + "." + ext);
        for (int j = 1; j <= nd; ++j) {
            const std::complex<double> z = system_data::ceval(j, i);
            put_line(unit, ffmt::e(z.real(), 14, 6) + ffmt::e(z.imag(), 14, 6));
        }
        units::close(unit);
    }
}

// Writes two text files per point, one of real and one of imaginary parts, with a line per matrix
// row and a column per eigenvector. The matrices are fetched one point at a time through
// eigenvectors_of, so v holds a single point at once.
void saveeigenvectors_cmdline() {
    if (!file_opened) return;
    const std::string what = "eigenvectors";
    std::string stem;
    if (!detail::stem_within(filename, max_stem_eigen, what, stem)) return;
    const std::string ext = path_utils::extension_of(filename, 3);
    const int np = aeroelas_results ? model_data::nopstate : system_data::npoints;
    if (np < 1) return;
    const auto& w = system_data::cevecs;
    bool held = w.allocated();
    // A point counts as held when its index lies in the third dimension of cevecs or when the
    // point store has it. If cevecs spans points 1 to 2 and np is 5, points 3 to 5 must come from
    // the store. All points are checked before the first file is opened, and the loop stops at the
    // first one not found.
    for (int p = 1; held && p <= np; ++p)
        held = (w.lbound(3) <= p && w.ubound(3) >= p) || point_store_mod::has_eigenvectors(p);
    if (!held) {
        detail::report_missing(what, "no eigenvectors for " + std::to_string(np) + " points");
        return;
    }
    farray<std::complex<double>, 2> v;
    for (int p = 1; p <= np; ++p) {
        if (!compute_modal_mod::eigenvectors_of(p, v)) return;
        // The loops follow the bounds of v itself, so they do not depend on ndim or on the indices
        // starting at 1.
        const int r0 = v.lbound(1), r1 = v.ubound(1), k0 = v.lbound(2), k1 = v.ubound(2);
        const std::string base = stem + "_ops_" + std::to_string(p);
        // Both passes walk the matrix in the same order, so equal line and column in the two files
        // belong to one complex entry.
        for (int part = 0; part < 2; ++part) {
            const int unit = detail::open_write(base + (part == 0 ? "_real." : "_imag.") + ext);
            for (int r = r0; r <= r1; ++r) {
                std::string l;
                for (int k = k0; k <= k1; ++k) l += ffmt::e(part == 0 ? v(r, k).real() : v(r, k).imag(), 24, 16);
                put_line(unit, l);
            }
            units::close(unit);
        }
    }
}

// Checks the mode shapes, prepares the operating table, opens the output files and leaves the
// writing to the writeout functions. A blade-only model gets one text file; a turbine also gets
// stem.bin and stem_force.bin.
void savemodalamp_cmdline() {
    if (!file_opened) return;
    const std::string what = "modal amplitudes";
    using namespace result_data;
    const int nd = system_data::ndofs;
    const bool blade = system_data::blade_only;
    farray<double, 2> table;
    if (aeroelas_results) {
        const int m = naemodes, np = model_data::nopstate;
        const auto& sub = model_data::substructure;
        // The order of the tests matters: sub(3) may be indexed only after the allocation and both
        // bounds have been checked, and the && chain stops before that otherwise.
        const bool states = np <= 0 || (sub.allocated() && sub.lbound(1) <= 3 && sub.ubound(1) >= 3 &&
                                         sub(3).opstate.allocated() && sub(3).opstate.lbound(1) <= 1 &&
                                         sub(3).opstate.ubound(1) >= np);
        if (!states || (np > 0 && m > 0 && nd > 0 &&
                        (!covers(aeroelas_remo, nd, m, np) || !covers(aeroelas_immo, nd, m, np)))) {
            detail::report_missing(what, "no aeroelastic mode shapes for " + std::to_string(np) + " operational points");
            return;
        }
        // The writers expect rotor speed, pitch, wind speed in rows 1 to 3. operation_data has
        // wind speed first, so the table is built from the operational states instead. The
        // structural branch needs no copy because modal_oper_data already has this order.
        table.allocate(3, np);
        for (int i = 1; i <= np; ++i) {
            const auto& o = sub(3).opstate(i);
            table(1, i) = o.rotor_speed;
            table(2, i) = o.pitch;
            table(3, i) = o.wind_speed;
        }
    } else {
        const int m = nmodes, np = system_data::npoints;
        if (np > 0 && (!covers(modal_oper_data, 3, np) ||
                       (m > 0 && nd > 0 && (!covers(realmode, nd, m, np) || !covers(imagmode, nd, m, np))))) {
            detail::report_missing(what, "no structural mode shapes for " + std::to_string(np) + " points");
            return;
        }
    }

    const std::string name(stringutils::trim_blanks(filename));
    const std::string stem = path_utils::stem_of(name);
    // The writeout functions return nothing and report trouble through error_flag. It is cleared
    // so that a true value afterwards can only stem from this call, and the value on entry is kept
    // to be put back.
    const bool flag_on_entry = quenmarglobals::error_flag;
    quenmarglobals::error_flag = false;
    const int unit = detail::open_write(name);
    int unit_bin = 0, unit_force = 0;
    // For a blade-only model both binary units stay 0, and every later use or close of them is
    // guarded by the same flag.
    if (!blade) {
        unit_bin = detail::open_write_unformatted(stem + ".bin");
        unit_force = detail::open_write_unformatted(stem + "_force.bin");
    }
    if (aeroelas_results) {
        int np = model_data::nopstate, m = naemodes;
        if (blade) {
            writeout_blade_modeshapes(nd, m, np, aeroelas_remo, aeroelas_immo, true, table, unit);
        } else {
            writeout_3bladedturbine_modeshapes(nd, m, np, aeroelas_remo, aeroelas_immo, true, table, unit);
            // The force shapes are handed over as a pair: if either array is unallocated, both
            // pointers are null.
            const bool forces = force_remo.allocated() && force_immo.allocated();
            writeout_3bladedturbine_modeshapes_allnodes_alldofs(
                nd, m, np, aeroelas_remo, aeroelas_immo, true, table, unit_bin,
                &system_data::naeroforces, forces ? &force_remo : nullptr,
                forces ? &force_immo : nullptr, &unit_force);
        }
    } else {
        const int np = system_data::npoints, m = nmodes;
        if (blade) {
            writeout_blade_modeshapes(nd, m, np, realmode, imagmode, system_data::modal_vs_wind, modal_oper_data, unit);
        } else {
            writeout_3bladedturbine_modeshapes(nd, m, np, realmode, imagmode, system_data::modal_vs_wind,
                                               modal_oper_data, unit);
            // The structural call leaves the four force arguments at their null defaults, so no
            // force unit is passed on.
            writeout_3bladedturbine_modeshapes_allnodes_alldofs(nd, m, np, realmode, imagmode,
                                                                system_data::modal_vs_wind, modal_oper_data, unit_bin);
        }
    }
    if (quenmarglobals::error_flag) {
        // The mode shapes could not be written: no partial files stay behind.
        units::close_delete(unit);
        if (!blade) {
            units::close_delete(unit_bin);
            units::close_delete(unit_force);
        }
        detail::report_missing(what, "the mode-shape tables could not be written");
        return;
    }
    units::close(unit);
    if (!blade) {
        units::close(unit_bin);
        units::close(unit_force);
    }
    // On success an error raised before this call becomes visible again; the failure path above
    // returns with the flag set.
    quenmarglobals::error_flag = flag_on_entry;
}

}  // namespace filehandling_mod
