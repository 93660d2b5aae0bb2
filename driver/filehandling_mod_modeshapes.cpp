// Mode-shape tables of the blade and of the three-bladed turbine in
// multi-blade coordinates, their plot script, and the binary files of the
// motion of every node with the aerodynamic section forces.
#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "driver/filehandling_detail.h"
#include "driver/filehandling_mod.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/esys.h"
#include "utils/io/logging.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace filehandling_mod {

namespace detail {
// The writers call the builders only through these two variables, so another routine with the same
// signature can be put in their place.
body_motion_fn body_motion = model_kinematics_mod::create_linear_body_motion_matrix;
substructure_motion_fn substructure_motion = model_kinematics_mod::create_linear_substructure_motion_matrix;
}  // namespace detail

namespace {

using cplx = std::complex<double>;
using detail::covers;
using detail::put_line;

const char* const what_blade = "blade mode shapes";
const char* const what_turbine = "turbine mode shapes";
const char* const what_allnodes = "mode shapes of all nodes";
const char* const what_script = "the plot script of the turbine mode shapes";

// Runs a builder of motion matrices and tells whether it failed (it sets the
// error flag); a flag that was already set stays set.
template <class F>
bool builds(F&& f) {
    // The builders report failure through the shared flag alone, so it has to be cleared to see
    // what this one did. If the flag was set before and the builder succeeds, the result is true
    // and the flag ends up set again.
    const bool before = quenmarglobals::error_flag;
    quenmarglobals::error_flag = false;
    f();
    const bool failed = quenmarglobals::error_flag;
    quenmarglobals::error_flag = before || failed;
    return !failed;
}

// Has to be the first check of every writer, because the helpers below index
// model_data::substructure with 1 to 3 without testing its bounds.
bool has_substructures() {
    const auto& s = model_data::substructure;
    return s.allocated() && s.lbound(1) <= 1 && s.ubound(1) >= 3;
}

// Operational states first..last of substructure s exist with the
// kinematics records of all its bodies.
bool states_exist(int s, int first, int last) {
    // An empty range asks for nothing and passes, even when no states are allocated.
    if (last < first) return true;
    const auto& sub = model_data::substructure(s);
    if (!sub.opstate.allocated() || sub.opstate.lbound(1) > first || sub.opstate.ubound(1) < last) return false;
    for (int o = first; o <= last; ++o)
        if (sub.nbodies > 0 && !covers(sub.opstate(o).body_kine, sub.nbodies)) return false;
    return true;
}

// Body b of substructure s exists with at least one element and the DOF
// numbers of its first element.
bool body_with_elements(int s, int b) {
    const auto& sub = model_data::substructure(s);
    // Body number 0 arrives here when a substructure has no bodies, as the callers pass the body
    // count for the last body. It is turned away before it is used as an index.
    if (b < 1 || !covers(sub.body_data, b)) return false;
    const auto& bd = sub.body_data(b);
    return bd.nelem >= 1 && covers(bd.element_data, bd.nelem) && covers(bd.element_data(1).idof_global, 6);
}

// Valid only after body_with_elements has accepted the body. The callers treat the number as the
// start of a run of 6 entries per element in the mode vector.
int first_dof(int s, int b) { return model_data::substructure(s).body_data(b).element_data(1).idof_global(1); }

// The mode arrays hold DOFs first..last of n modes at p points.
bool modes_cover(const farray<double, 3>& remo, const farray<double, 3>& immo, int first, int last, int n, int p) {
    // With no modes, no points or an empty range of DOFs nothing will be read, so arrays that were
    // never allocated are accepted as well.
    if (n <= 0 || p <= 0 || last < first) return true;
    for (const auto* a : {&remo, &immo})
        if (!a->allocated() || a->lbound(1) > first || a->ubound(1) < last || a->lbound(2) > 1 ||
            a->ubound(2) < n || a->lbound(3) > 1 || a->ubound(3) < p)
            return false;
    return true;
}

// Three rows are required because row 1 is written as the rotor speed and row 3 as the wind speed,
// with one column per point.
bool table_covers(const farray<double, 2>& oper, int p) { return p <= 0 || covers(oper, 3, p); }

// Both titles are padded to 14 characters, the width of the number column beneath them.
std::string abscissa_title(bool vs_wind) { return vs_wind ? "# Wind speed  " : "# Rotor speed "; }

// The angle lies between -180 and 180 degrees, and a value of exactly zero gives phase 0.
double phase_deg(cplx z) { return std::atan2(z.imag(), z.real()) * constants::raddeg; }

// Turbine table: bodies and motions of one call.
struct turbine_bodies {
    // Filled once per call and then only read. The three multi-blade sets of the rotor follow each
    // other in the mode vector, so the last blade body's entries start at d_b, d_b + nblade and
    // d_b + 2 * nblade.
    int bt = 0, bs = 0, bb = 0;  // tower, shaft and blade bodies
    int ne_t = 0, ne_s = 0, ne_b = 0;
    int d_t = 0, d_s = 0, d_b = 0;  // their first DOFs
    int nblade = 0;                 // DOFs of one multi-blade coordinate set
};

// Tower body: the first body of substructure 1 named exactly "tower", else
// its last body.
int tower_body() {
    const auto& sub = model_data::substructure(1);
    for (int b = 1; b <= sub.nbodies; ++b)
        if (covers(sub.body_data, b) && stringutils::trim_trailing_blanks(sub.body_data(b).name) == "tower") return b;
    // This is 0 for a substructure without bodies, which body_with_elements then refuses.
    return sub.nbodies;
}

// Motion of the last node of a body (rows 3 ne - 2 .. 3 ne of its reduced
// motion matrix) for the 6 ne mode-vector entries from f on.
void end_node_motion(const farray<double, 2>& l, int ne, const farray<double, 3>& remo,
                     const farray<double, 3>& immo, int f, int k, int p, cplx u[3]) {
    // The reduced matrix has three rows per element, so a body with 4 elements has its last node
    // in rows 10 to 12 and uses 24 mode entries. The matrix is real, which lets the real and
    // imaginary parts be summed separately.
    for (int r = 1; r <= 3; ++r) {
        double re = 0.0, im = 0.0;
        for (int c = 1; c <= 6 * ne; ++c) {
            re += l(3 * ne - 3 + r, c) * remo(f + c - 1, k, p);
            im += l(3 * ne - 3 + r, c) * immo(f + c - 1, k, p);
        }
        u[r - 1] = cplx(re, im);
    }
}

// Magnitudes (half the modulus) and phases of the output DOFs of every mode
// at point p; each mode scaled so that its largest magnitude is 1.
void turbine_motions(const turbine_bodies& tb, int nm, int p, int o, const farray<double, 3>& remo,
                     const farray<double, 3>& immo, bool esys_rows, farray<double, 2>& amps,
                     farray<double, 2>& phas) {
    // The matrices are read from state o and have to be built for that state before the call. The
    // number of rows comes from amps, which the caller sizes as 15, or as 18 with the
    // super-element rows.
    const auto& subs = model_data::substructure;
    const auto& lt = subs(1).opstate(o).body_kine(tb.bt).linear_motion_mat;
    const auto& ls = subs(2).opstate(o).body_kine(tb.bs).linear_motion_mat;
    const auto& lb = subs(3).opstate(o).body_kine(tb.bb).linear_motion_mat;
    const int nrows = amps.size(1);
    for (int m = 1; m <= nm; ++m) {
        cplx twr[3], se[3], sft[3], a0[3], a1[3], b1[3];
        end_node_motion(lt, tb.ne_t, remo, immo, tb.d_t, m, p, twr);
        // Applies the tower's matrix to the mode entries from 1 on instead of those from the
        // tower's first DOF. The caller therefore checks that range separately.
        if (esys_rows) end_node_motion(lt, tb.ne_t, remo, immo, 1, m, p, se);
        end_node_motion(ls, tb.ne_s, remo, immo, tb.d_s, m, p, sft);
        end_node_motion(lb, tb.ne_b, remo, immo, tb.d_b, m, p, a0);
        end_node_motion(lb, tb.ne_b, remo, immo, tb.d_b + tb.nblade, m, p, a1);
        end_node_motion(lb, tb.ne_b, remo, immo, tb.d_b + 2 * tb.nblade, m, p, b1);
        // The factor 0.5 cancels in the scaling at the end and remains only in a mode that is too
        // small to be scaled. The phase is not affected by the scaling.
        const auto put = [&](int row, double x, double y) {
            amps(row, m) = 0.5 * std::sqrt(x * x + y * y);
            phas(row, m) = std::atan2(y, x) * constants::raddeg;
        };
        // Rows 1 to 3 are the tower and 4 to 6 the shaft. From row 7 on each blade direction takes
        // three rows, Sym, BW and FW, so direction 2 fills rows 10, 11 and 12. The titles in the
        // caller follow the same order.
        for (int c = 1; c <= 3; ++c) {
            const cplx a = a1[c - 1], b = b1[c - 1];
            put(c, twr[c - 1].real(), twr[c - 1].imag());
            put(c + 3, sft[c - 1].real(), sft[c - 1].imag());
            put(3 * c + 4, a0[c - 1].real(), a0[c - 1].imag());
            // BW is b1 + i a1, and FW is the conjugate of b1 - i a1, split into real and imaginary
            // parts. With a1 = 1 and b1 = i, BW has magnitude 1 and FW 0; with b1 = -i it is the
            // other way round.
            put(3 * c + 5, b.real() - a.imag(), b.imag() + a.real());
            put(3 * c + 6, b.real() + a.imag(), a.real() - b.imag());
            if (esys_rows) put(c + 15, se[c - 1].real(), se[c - 1].imag());
        }
        double mx = amps(1, m);
        for (int j = 2; j <= nrows; ++j) mx = std::max(mx, amps(j, m));
        // The limit prevents a division by zero. A mode with no motion in these rows keeps its
        // raw, practically zero magnitudes. Displacements and rotations share one maximum, so the
        // ratios between them are kept.
        if (mx > 1e-14)
            for (int j = 1; j <= nrows; ++j) amps(j, m) /= mx;
    }
}

// Opens the plot script for writing; -1 (error reported) when it cannot be
// made.
int open_script(const std::string& name) {
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::write) != 0) {
        detail::report_missing(what_script, "the file " + name + " cannot be opened");
        return -1;
    }
    return unit;
}

// The record helpers of the binary files; a write that fails ends the run.
void put_record(int unit, const units::record_writer& r) {
    if (r.write(unit) != 0) logging::log_error_c("Error writing file " + units::name(unit));
}

// The value is stored with 32 bits in a record of its own, so a reader has to take it as a
// separate record.
void put_int(int unit, int v) { put_record(unit, units::record_writer().put(static_cast<std::int32_t>(v))); }

void put_real(int unit, double v) { put_record(unit, units::record_writer().put(v)); }

void put_complex(int unit, const farray<cplx, 1>& u, int first, int count) {
    // All entries go into a single record as pairs of real and imaginary part. A count of 12 gives
    // 24 reals.
    units::record_writer r;
    for (int j = first; j < first + count; ++j) r.put(u(j).real()).put(u(j).imag());
    put_record(unit, r);
}

}  // namespace

void writeout_blade_modeshapes(int /*ndofs*/, int nmodes, int npoints, const farray<double, 3>& remo,
                               const farray<double, 3>& immo, bool vs_wind, const farray<double, 2>& oper,
                               int unit) {
    // Negative counts are treated as zero, so the loops and allocations below stay valid and only
    // the headers are written.
    const int n = std::max(0, nmodes), p = std::max(0, npoints);
    // The tests depend on their order: the substructure array is checked before its third entry is
    // read, and the body count before the last body is used.
    if (!has_substructures() || model_data::substructure(3).nbodies < 1 ||
        !body_with_elements(3, model_data::substructure(3).nbodies)) {
        detail::report_missing(what_blade, "the model has no blade body with elements");
        return;
    }
    const auto& s3 = model_data::substructure(3);
    const int b = s3.nbodies;
    const auto& bd = s3.body_data(b);
    const int e_count = bd.nelem;
    const int g0 = first_dof(3, b);
    // The beam model of the first element decides for the whole blade. Value 1.0 gives six
    // components per node from the full motion matrix, any other value three from the reduced one.
    const int nu = bd.element_data(1).beam_model == 1.0 ? 6 : 3;
    // Only the row count depends on the beam model; the columns are 6 DOFs per element in both
    // cases. Ten elements give a matrix of 60 by 60 or of 30 by 60.
    const int rows = nu * e_count, cols = 6 * e_count;
    if (!table_covers(oper, p)) {
        detail::report_missing(what_blade, "the operating data hold fewer than " + std::to_string(p) + " points");
        return;
    }
    // Against wind speed every point has its own state, 1 to p; against rotor speed all points use
    // state 0. With no points the lower limit becomes 0 as well, so state 0 is still required.
    if (vs_wind ? !states_exist(3, std::min(1, p), p) : !states_exist(3, 0, 0)) {
        detail::report_missing(what_blade, "the rotor has fewer operational states than " + std::to_string(p) +
                                               " points");
        return;
    }
    if (!modes_cover(remo, immo, g0, g0 + cols - 1, n, p)) {
        detail::report_missing(what_blade, "the mode shapes do not hold the blade's degrees of freedom");
        return;
    }

    static const char* const titles6[12] = {"u_x bld [m]",   "phase_x [deg]",  "u_y bld [m]",   "phase_y [deg]",
                                            "u_z bld [m]",   "phase_z [deg]",  "theta_x [rad]", "phase_tx [deg]",
                                            "theta_y [rad]", "phase_ty [deg]", "theta_z [rad]", "phase_tz [deg]"};
    static const char* const titles3[6] = {"u_x bld [m]", "phase_x [deg]", "u_y bld [m]",
                                           "phase_y [deg]", "theta [rad]",  "phase_t [deg]"};
    // The first two texts are 28 characters long and cover the abscissa and radius columns. The
    // numbering of the mode columns therefore starts at 3.
    std::string l1 = "# Mode number:              ", l2 = "# Column number:            ";
    std::string l3 = ffmt::a(abscissa_title(vs_wind), 14) + ffmt::a("radius [m]", 14);
    int col = 3;
    for (int k = 1; k <= n; ++k)
        for (int j = 0; j < 2 * nu; ++j) {
            l1 += ffmt::i(k, 14);
            l2 += ffmt::i(col++, 14);
            l3 += ffmt::a(nu == 6 ? titles6[j] : titles3[j], 14);
        }
    put_line(unit, l1);
    put_line(unit, l2);
    put_line(unit, l3);

    farray<cplx, 2> ua0;
    farray<double, 2> amps, phas;
    farray<double, 1> maxamp;
    ua0.allocate(rows, n);
    amps.allocate(rows, n);
    phas.allocate(rows, n);
    maxamp.allocate(n);
    farray<cplx, 2> w;
    w.allocate(nu, e_count);
    for (int i = 1; i <= p; ++i) {
        const int state = vs_wind ? i : 0;
        // A failed builder ends the table here. The header and the blocks of earlier points stay
        // in the file, and the error flag set by the builder tells the caller.
        if (!builds([&] { detail::body_motion(3, state, b); })) return;
        const auto& kine = s3.opstate(state).body_kine(b);
        // The choice has to match nu, since the rows are read as nu components per node. The size
        // is tested only after the builder has run, because the builder is what fills the matrix.
        const auto& mm = nu == 6 ? kine.linear_motion_mat_full : kine.linear_motion_mat;
        if (!covers(mm, rows, cols)) {
            detail::report_missing(what_blade, "the blade's linear motion matrix is missing");
            return;
        }
        const double x = vs_wind ? oper(3, i) : oper(1, i);
        for (int k = 1; k <= n; ++k) {
            for (int r = 1; r <= rows; ++r) {
                double re = 0.0, im = 0.0;
                for (int c = 1; c <= cols; ++c) {
                    re += mm(r, c) * remo(g0 + c - 1, k, i);
                    im += mm(r, c) * immo(g0 + c - 1, k, i);
                }
                // The flat row number is split into component and node. With nu = 6, row 8 becomes
                // component 2 of node 2.
                w((r - 1) % nu + 1, (r - 1) / nu + 1) = cplx(re, im);
            }
            // Works on the whole shape of one mode and has to come before magnitudes and phases
            // are taken, because w is read back right below.
            misc_mat_fcn_mod::normalize_motion(w, nu, e_count, maxamp(k));
            for (int r = 1; r <= rows; ++r) {
                const cplx z = w((r - 1) % nu + 1, (r - 1) / nu + 1);
                ua0(r, k) = z;
                phas(r, k) = phase_deg(z);
                amps(r, k) = std::sqrt(z.real() * z.real() + z.imag() * z.imag());
            }
        }
        // One line per element, placed at the curve length of its end. The start of the blade body
        // gets no line of its own.
        for (int r = 1; r <= e_count; ++r) {
            std::string l = ffmt::e(x, 14, 6) + ffmt::e(bd.element_data(r).s_end, 14, 6);
            for (int k = 1; k <= n; ++k)
                for (int c = 1; c <= nu; ++c) {
                    const int e = (r - 1) * nu + c;
                    l += ffmt::e(amps(e, k), 14, 6) + ffmt::e(phas(e, k), 14, 6);
                }
            put_line(unit, l);
        }
        // An empty line closes the block of each operating point, so the points can be told apart
        // in the table.
        put_line(unit, "");
    }
}

void writeout_3bladedturbine_modeshapes(int /*ndofs*/, int nmodes, int npoints, const farray<double, 3>& remo,
                                        const farray<double, 3>& immo, bool vs_wind,
                                        const farray<double, 2>& oper, int unit) {
    const int n = std::max(0, nmodes), p = std::max(0, npoints);
    const auto& subs = model_data::substructure;
    if (!has_substructures()) {
        detail::report_missing(what_turbine, "the model has no substructures");
        return;
    }
    turbine_bodies tb;
    tb.bt = tower_body();
    tb.bs = subs(2).nbodies;
    tb.bb = subs(3).nbodies;
    // A body number of 0 is refused here, so the element counts and first DOFs below can be read
    // without another test.
    if (!body_with_elements(1, tb.bt) || !body_with_elements(2, tb.bs) || !body_with_elements(3, tb.bb)) {
        detail::report_missing(what_turbine, "the tower, shaft or blade body has no elements");
        return;
    }
    tb.ne_t = subs(1).body_data(tb.bt).nelem;
    tb.ne_s = subs(2).body_data(tb.bs).nelem;
    tb.ne_b = subs(3).body_data(tb.bb).nelem;
    tb.d_t = first_dof(1, tb.bt);
    tb.d_s = first_dof(2, tb.bs);
    tb.d_b = first_dof(3, tb.bb);
    // The distance between two multi-blade sets is the DOF count of the whole rotor substructure,
    // not only that of the last blade body.
    tb.nblade = subs(3).ndofs;
    const bool esys_rows = esys::nesys != 0;
    if (!table_covers(oper, p)) {
        detail::report_missing(what_turbine, "the operating data hold fewer than " + std::to_string(p) + " points");
        return;
    }
    for (int s = 1; s <= 3; ++s)
        if (vs_wind ? !states_exist(s, std::min(1, p), p) : !states_exist(s, 0, 0)) {
            detail::report_missing(what_turbine, "the turbine has fewer operational states than " +
                                                     std::to_string(p) + " points");
            return;
        }
    // The blade range reaches to the end of the last body in the third set. With d_b = 101, nblade
    // = 60 and 10 elements the last entry needed is 101 + 120 + 60 - 1 = 280.
    const bool dofs_ok = modes_cover(remo, immo, tb.d_t, tb.d_t + 6 * tb.ne_t - 1, n, p) &&
                         (!esys_rows || modes_cover(remo, immo, 1, 6 * tb.ne_t, n, p)) &&
                         modes_cover(remo, immo, tb.d_s, tb.d_s + 6 * tb.ne_s - 1, n, p) &&
                         modes_cover(remo, immo, tb.d_b, tb.d_b + 2 * tb.nblade + 6 * tb.ne_b - 1, n, p);
    if (!dofs_ok) {
        detail::report_missing(what_turbine, "the mode shapes do not hold the degrees of freedom of the turbine");
        return;
    }

    // Each mode takes a magnitude and a phase column per row, so 30 columns, or 36 with the
    // super-element rows. The plot script counts on the same width and has to change together with
    // it.
    const int m = esys_rows ? 18 : 15;
    const int c = 2 * m;
    static const char* const titles[18] = {"TWR x [m]",      "TWR y [m]",     "TWR yaw [rad]", "SFT x [m]",
                                           "SFT y [m]",      "SFT tor [rad]", "Sym edge [m]",  "BW edge [m]",
                                           "FW edge [m]",    "Sym flap [m]",  "BW flap [m]",   "FW flap [m]",
                                           "Sym tors [rad]", "BW tors [rad]", "FW tors [rad]", "SE x [m]",
                                           "SE y [m]",       "SE yaw [rad]"};
    put_line(unit, ffmt::a("# Modal MAGNITUDE | PHASE of the following DOFs", 47));
    const auto name = [&](int s, int b) { return std::string(stringutils::trim_trailing_blanks(subs(s).body_data(b).name)); };
    put_line(unit, "# Last node of: " + name(1, tb.bt) + ", " + name(2, tb.bs) + ", " + name(3, tb.bb) +
                       (esys_rows ? " and interface node of super elements." : ""));
    std::string l3 = "# Mode number:", l4 = "# Column num.:", l5 = ffmt::a(abscissa_title(vs_wind), 14);
    for (int k = 1; k <= n; ++k) {
        for (int j = 0; j < c; ++j) {
            l3 += ffmt::i(k, 14);
            // Column 1 is the abscissa, so mode 1 starts at column 2. With 30 columns per mode,
            // mode 2 covers columns 32 to 61.
            l4 += ffmt::i(c * (k - 1) + j + 2, 14);
        }
        for (int d = 0; d < m; ++d) l5 += ffmt::a(titles[d], 14) + "   phase [deg]";
    }
    put_line(unit, l3);
    put_line(unit, l4);
    put_line(unit, l5);

    farray<double, 2> amps, phas;
    amps.allocate(m, n);
    phas.allocate(m, n);
    for (int i = 1; i <= p; ++i) {
        const int o = vs_wind ? i : 0;
        // The motion matrices of all bodies are built for this state, not only those of the three
        // bodies in the table. The sizes can be checked only afterwards.
        for (int s = 1; s <= 3; ++s)
            for (int b = 1; b <= subs(s).nbodies; ++b)
                if (!builds([&] { detail::body_motion(s, o, b); })) return;
        if (!covers(subs(1).opstate(o).body_kine(tb.bt).linear_motion_mat, 3 * tb.ne_t, 6 * tb.ne_t) ||
            !covers(subs(2).opstate(o).body_kine(tb.bs).linear_motion_mat, 3 * tb.ne_s, 6 * tb.ne_s) ||
            !covers(subs(3).opstate(o).body_kine(tb.bb).linear_motion_mat, 3 * tb.ne_b, 6 * tb.ne_b)) {
            detail::report_missing(what_turbine, "a linear motion matrix of the turbine is missing");
            return;
        }
        turbine_motions(tb, n, i, o, remo, immo, esys_rows, amps, phas);
        std::string l = ffmt::e(vs_wind ? oper(3, i) : oper(1, i), 14, 6);
        for (int k = 1; k <= n; ++k)
            for (int d = 1; d <= m; ++d) l += ffmt::e(amps(d, k), 14, 6) + ffmt::e(phas(d, k), 14, 6);
        put_line(unit, l);
    }
    // Reached only when every point has been written. An early return above leaves the script
    // unwritten.
    gnuplot_turbinemodes();
}

void gnuplot_turbinemodes() {
    // The number of modes comes from the stored results and not from the writer's argument. It has
    // to agree with the modes in the table, or the script would ask for columns that are not
    // there.
    const int n = std::max(0, aeroelas_results ? result_data::naemodes : result_data::nmodes);
    const bool rpm = !aeroelas_results && !system_data::modal_vs_wind;
    const std::string xlabel = rpm ? "Rotation speed [RPM]" : "Wind Speed [m/s]";
    // The factor is applied to column 1 of the table. It turns rad/s into RPM, so 1.2 becomes
    // about 11.46, while wind speeds keep their value.
    const std::string text5 = rpm ? "30/pi" : "1.000";
    const std::string table(stringutils::trim_blanks(filename));
    // The table's name goes into single-quoted strings of the script: a line
    // break would end the string and the command, a quote is doubled.
    std::string d = table.substr(table.find_last_of('/') == std::string::npos ? 0 : table.find_last_of('/') + 1);
    if (d.find_first_of("\n\r") != std::string::npos) {
        detail::report_missing(what_script, "the table's file name holds a line break");
        return;
    }
    std::string quoted;
    for (char ch : d) {
        // In a single-quoted gnuplot string two quotes stand for one, so a table called a'b.dat is
        // written as a''b.dat.
        quoted += ch;
        if (ch == '\'') quoted += '\'';
    }
    const std::string cw = std::to_string(esys::nesys == 0 ? 30 : 36);
    // The script stands beside its table and is named after it.
    const std::string script = path_utils::stem_of(table) + "_plot_turbinemodes.gnu";

    std::vector<std::string> lines = {"reset", "set key above width -4", "set term post eps colo soli 10"};
    // Gives the column of mode k for an offset within one mode. Offset 2 is the first magnitude,
    // so mode 2 leads to column 32 as in the table header. Magnitudes have even offsets and phases
    // odd ones, which is why only even offsets are plotted.
    const auto col = [&](int off) { return "column(" + cw + "*(k-1)+" + std::to_string(off) + ")"; };
    // Both forms name offset 30 of mode k: 30*k equals 30*(k-1)+30, which is column 60 for mode 2.
    const std::string last_col = cw == "30" ? "column(30*k)" : "column(36*(k-1)+30)";
    const std::string cont = ", \\";
    // Each panel holds three curve endings that complete a "us ($1*factor" clause. The first two
    // end in a comma and a backslash, which joins the three lines into one plot command; the third
    // has to end without them. Rotations are shown in degrees and shaft displacements in
    // millimetres.
    const std::vector<std::vector<std::string>> panels = {
        {"):(" + col(2) + ") t 'Lat. twr [m]' w lp pt 6 lw 3" + cont,
         "):(" + col(4) + ") t 'Long. twr [m]' w lp pt 6 lw 3" + cont,
         "):(" + col(6) + "*180/pi) t 'Yaw twr [deg]' w lp pt 6 lw 3"},
        {"):(" + col(8) + "*1000) t 'Hor. sft [mm]' w lp pt 6 lw 3" + cont,
         "):(" + col(10) + "*1000) t 'Ver. sft [mm]' w lp pt 6 lw 3" + cont,
         "):(" + col(12) + "*180/pi) t 'Sft tors. [deg]' w lp pt 6 lw 3"},
        {"):(" + col(14) + ") t 'Sym. edge [m]' w lp pt 6 lt 1 lw 3" + cont,
         "):(" + col(16) + ") t 'BW edge [m]' w lp pt 6 lt 2 lw 3" + cont,
         "):(" + col(18) + ") t 'FW edge [m]' w lp pt 6 lt 3 lw 3"},
        {"):(" + col(20) + ") t 'Sym. flap [m]' w lp pt 6 lt 1 lw 3" + cont,
         "):(" + col(22) + ") t 'BW flap [m]' w lp pt 6 lt 2 lw 3" + cont,
         "):(" + col(24) + ") t 'FW flap [m]' w lp pt 6 lt 3 lw 3"},
        {"):(" + col(26) + "*180/pi) t 'Sym. tors. [deg]' w lp pt 6 lt 1 lw 3" + cont,
         "):(" + col(28) + "*180/pi) t 'BW tors. [deg]' w lp pt 6 lt 2 lw 3" + cont,
         "):(" + last_col + "*180/pi) t 'FW tors. [deg]' w lp pt 6 lt 3 lw 3"}};
    // Five panels of 0.5 by 0.33 fill a grid of two columns and three rows, and the lower right
    // cell stays empty.
    static const char* const origins[5] = {"set orig 0,0.67", "set orig 0.5,0.67", "set orig 0,0.33",
                                           "set orig 0.5,0.33", "set orig 0,0"};
    for (int k = 1; k <= n; ++k) {
        // Mode numbers above 999 are written in full.
        const std::string text3 = k <= 999 ? ffmt::i(k, 3) : std::to_string(k);
        lines.push_back("k=" + text3);
        // The blanks from the fixed width are removed here so that mode 7 goes to mode7.eps,
        // without spaces in the name.
        lines.push_back("set out 'mode" + std::string(stringutils::trim_blanks(text3)) + ".eps'");
        lines.push_back("set multiplot");
        lines.push_back("set size 0.5,0.33");
        for (int q = 0; q < 5; ++q) {
            lines.push_back(origins[q]);
            lines.push_back("set xlabel '" + xlabel + "'");
            lines.push_back("set ylabel 'Amplitudes [-]'");
            for (int t = 0; t < 3; ++t)
                lines.push_back(std::string(t == 0 ? "plot '" : "     '") + quoted + "' us ($1*" + text5 +
                                panels[q][t]);
        }
        lines.push_back("unset multiplot");
    }
    // A "set out" without a name closes the last picture file, which might otherwise stay
    // incomplete until gnuplot ends.
    lines.push_back("set out");

    // The file is opened only when all lines are ready, so the refusals above cannot leave an
    // empty script behind.
    const int unit = open_script(script);
    if (unit < 0) return;
    for (const auto& l : lines)
        if (units::write_line(unit, l) != 0) {
            // A script that was only partly written is deleted, because it could end in the middle
            // of a plot command.
            units::close_delete(unit);
            detail::report_missing(what_script, "the file " + script + " cannot be written");
            return;
        }
    units::close(unit);
}

void writeout_3bladedturbine_modeshapes_allnodes_alldofs(int /*ndofs*/, int nmodes, int npoints,
                                                         const farray<double, 3>& remo,
                                                         const farray<double, 3>& immo, bool vs_wind,
                                                         const farray<double, 2>& oper, int unit_bin,
                                                         const int* naeroforces, const farray<double, 3>* force_remo,
                                                         const farray<double, 3>* force_immo, const int* unit_force) {
    const int n = std::max(0, nmodes), p = std::max(0, npoints);
    const auto& subs = model_data::substructure;
    if (!has_substructures()) {
        detail::report_missing(what_allnodes, "the model has no substructures");
        return;
    }
    // The model is checked completely before the first record goes out. The binary file carries
    // counts that a reader relies on, so a gap found later would leave it cut short.
    for (int s = 1; s <= 3; ++s) {
        const auto& sub = subs(s);
        if (sub.nbodies > 0 && !covers(sub.body_data, sub.nbodies)) {
            detail::report_missing(what_allnodes, "a substructure has fewer bodies than its count");
            return;
        }
        for (int b = 1; b <= sub.nbodies; ++b)
            if (sub.body_data(b).nelem > 0 && !covers(sub.body_data(b).element_data, sub.body_data(b).nelem)) {
                detail::report_missing(what_allnodes, "a body has fewer elements than its count");
                return;
            }
        if (vs_wind ? !states_exist(s, std::min(1, p), p) : !states_exist(s, 0, 0)) {
            detail::report_missing(what_allnodes, "the turbine has fewer operational states than " +
                                                      std::to_string(p) + " points");
            return;
        }
    }
    if (!table_covers(oper, p)) {
        detail::report_missing(what_allnodes, "the operating data hold fewer than " + std::to_string(p) + " points");
        return;
    }
    // The upper bound of the first index serves as the length of the mode vectors. If it is 0 the
    // range 1 to 0 is empty and passes the next test; the test against dlen further down then
    // stops any matrix that has columns.
    const int dlen = remo.allocated() ? remo.ubound(1) : 0;
    if (n > 0 && p > 0 && !modes_cover(remo, immo, 1, dlen, n, p)) {
        detail::report_missing(what_allnodes, "the mode shapes are missing");
        return;
    }
    // Force file: the counts, the section positions and, when the forces
    // came with the results, their values.
    const bool forces_file = aeroelas_results;
    // Without a count the force file holds zero forces. Each section accounts for nine values, so
    // 27 forces belong to 3 sections.
    const int c = naeroforces ? *naeroforces : 0;
    const int q_count = c / 9;
    // The values are written only when both the real and the imaginary part are given.
    const bool force_values = force_remo && force_immo;
    if (forces_file) {
        const auto& s3 = subs(3);
        const bool sections = q_count <= 0 || (s3.nbodies >= 1 && covers(s3.body_aero_data, s3.nbodies) &&
                                               covers(s3.body_aero_data(s3.nbodies).aerosec_data, q_count));
        // The force file is needed for aeroelastic results only, and its unit and section data are
        // tested before anything is written to either file. The value arrays matter only when
        // there is at least one force, mode and point.
        if (!unit_force || !sections ||
            (force_values && c > 0 && n > 0 && p > 0 && (!covers(*force_remo, c, n, p) || !covers(*force_immo, c, n, p)))) {
            detail::report_missing(what_allnodes, "the aerodynamic section forces are missing");
            return;
        }
    }

    // Header of the mode-shape file.
    put_int(unit_bin, 3);
    // A reader has to follow this nesting: the body count of a substructure, then for each body
    // its element count and one record per element with the curve length at its end.
    for (int s = 1; s <= 3; ++s) {
        const auto& sub = subs(s);
        put_int(unit_bin, sub.nbodies);
        for (int b = 1; b <= sub.nbodies; ++b) {
            const auto& bd = sub.body_data(b);
            put_int(unit_bin, bd.nelem);
            for (int e = 1; e <= bd.nelem; ++e) put_real(unit_bin, bd.element_data(e).s_end);
        }
    }
    // The numbers of modes and points share one record, unlike the single counts before them.
    put_record(unit_bin, units::record_writer().put(static_cast<std::int32_t>(n)).put(static_cast<std::int32_t>(p)));

    farray<cplx, 1> ua0, ua1, ub1;
    for (int i = 1; i <= p; ++i) {
        const int iop = vs_wind ? i : 0;
        // Each point starts with a record holding a real zero, followed by one record with its
        // three operating values.
        put_real(unit_bin, 0.0);
        put_record(unit_bin, units::record_writer().put(oper(1, i)).put(oper(2, i)).put(oper(3, i)));
        for (int s = 1; s <= 3; ++s) {
            const auto& sub = subs(s);
            int nelem_tot = 0;
            for (int b = 1; b <= sub.nbodies; ++b) nelem_tot += std::max(0, sub.body_data(b).nelem);
            // Each body has one node more than it has elements, with six components per node. Two
            // bodies with 4 and 6 elements give 6 * (10 + 2) = 72 rows.
            const int rows = 6 * (nelem_tot + sub.nbodies);
            const int f = sub.idof_first;
            // The rotor has three multi-blade sets that use the same matrix on different parts of
            // the mode vector; the tower and shaft substructures have one.
            const int sets = s == 3 ? 3 : 1;
            // From here on a failure leaves a file that is already partly written, because the
            // header and any earlier points have gone out.
            if (!builds([&] { detail::substructure_motion(s, iop); })) return;
            const auto& l = sub.opstate(iop).linear_motion_mat_full;
            const int cols = l.allocated() ? l.size(2) : 0;
            // The row count has to match exactly, as the bodies are cut out of the result by
            // position. The columns have to fit into the mode vector for the last set too: f = 61
            // with 60 DOFs and 60 columns needs entry 61 + 120 + 60 - 1 = 240.
            if (!l.allocated() || l.size(1) != rows ||
                (n > 0 && cols > 0 && (f < 1 || f + (sets - 1) * sub.ndofs + cols - 1 > dlen))) {
                detail::report_missing(what_allnodes, "a linear motion matrix does not match the mode shapes");
                return;
            }
            farray<cplx, 1>* parts[3] = {&ua0, &ua1, &ub1};
            // The row count differs between substructures, so the work vectors are sized for each
            // one and freed again after its modes.
            for (int t = 0; t < sets; ++t) parts[t]->allocate(rows);
            for (int k = 1; k <= n; ++k) {
                for (int t = 0; t < sets; ++t) {
                    auto& u = *parts[t];
                    const int f0 = f + t * sub.ndofs;
                    for (int r = 1; r <= rows; ++r) {
                        double re = 0.0, im = 0.0;
                        for (int j = 1; j <= cols; ++j) {
                            // The indices are counted from the matrix's own lower bounds, so it
                            // does not matter where its numbering starts.
                            re += l(l.lbound(1) + r - 1, l.lbound(2) + j - 1) * remo(f0 + j - 1, k, i);
                            im += l(l.lbound(1) + r - 1, l.lbound(2) + j - 1) * immo(f0 + j - 1, k, i);
                        }
                        u(r) = cplx(re, im);
                    }
                }
                // Counts the entries that belong to bodies already written. A first body with 4
                // elements takes 30 entries, so the second one starts at entry 31.
                int o = 0;
                for (int b = 1; b <= sub.nbodies; ++b) {
                    const int ne = std::max(0, sub.body_data(b).nelem);
                    // For each mode the records run body by body, and within a body set by set. A
                    // rotor body therefore gives three records in a row, each covering all its
                    // nodes.
                    for (int t = 0; t < sets; ++t) put_complex(unit_bin, *parts[t], o + 1, 6 * (ne + 1));
                    o += 6 + 6 * ne;
                }
            }
            for (int t = 0; t < sets; ++t) parts[t]->deallocate();
        }
        // With external systems each point also gets the full mode vectors, one record per mode,
        // after the motions of all three substructures.
        if (esys::nesys > 0 && n > 0) {
            if (!builds([&] { detail::substructure_motion(1, iop); })) return;
            const auto& l1 = subs(1).opstate(iop).linear_motion_mat_full;
            // Six rows are needed for the interface motion and six entries to hold it. The columns
            // may not outnumber the mode entries, because the product starts at entry 1.
            if (!l1.allocated() || l1.size(1) < 6 || l1.size(2) > dlen || dlen < 6) {
                detail::report_missing(what_allnodes, "the interface motion of the external systems cannot be formed");
                return;
            }
            ua0.allocate(dlen);
            for (int k = 1; k <= n; ++k) {
                for (int d = 1; d <= dlen; ++d) ua0(d) = cplx(remo(d, k, i), immo(d, k, i));
                // The six results are collected apart from ua0, because each row of the product
                // reads the original entries. Writing them back at once would corrupt the rows
                // that follow.
                cplx w[6];
                for (int r = 1; r <= 6; ++r) {
                    cplx sum(0.0, 0.0);
                    for (int j = 1; j <= l1.size(2); ++j) sum += l1(l1.lbound(1) + r - 1, l1.lbound(2) + j - 1) * ua0(j);
                    w[r - 1] = sum;
                }
                // The first six entries are replaced by the interface motion; the rest of the
                // vector goes out as it came from the results.
                for (int r = 1; r <= 6; ++r) ua0(r) = w[r - 1];
                put_complex(unit_bin, ua0, 1, dlen);
            }
            ua0.deallocate();
        }
    }

    // Without aeroelastic results the unit pointer was never tested, so it may be followed only
    // after this return.
    if (!forces_file) return;
    const int uf = *unit_force;
    put_int(uf, c);
    put_int(uf, n);
    put_int(uf, p);
    const auto& s3 = subs(3);
    for (int q = 1; q <= q_count; ++q) put_real(uf, s3.body_aero_data(s3.nbodies).aerosec_data(q).s);
    // A force file without values ends after the section positions, although its header still
    // names the counts of forces, modes and points.
    if (!force_values) return;
    // The force number runs fastest, then the mode, then the point. Real and imaginary parts are
    // separate records, so 27 forces give 54 records per mode and point.
    for (int i = 1; i <= p; ++i)
        for (int k = 1; k <= n; ++k)
            for (int mm = 1; mm <= c; ++mm) {
                put_real(uf, (*force_remo)(mm, k, i));
                put_real(uf, (*force_immo)(mm, k, i));
            }
}

}  // namespace filehandling_mod
