/*
 * Writes the matrices of a run of points as text files, one matrix per file, for the open-loop,
 * closed-loop and purely structural system. A writer checks the file name stem and hands
 * point_loop a step that sets up one point, forms its file names and writes its matrices. The
 * set-up leaves its results in shared module data that the next point replaces, so a point is
 * written before the loop moves on. A step that returns false ends the loop, and files already
 * written remain. One of the start functions must run first, because the loop does nothing unless
 * runcomputation is set.
 */
#include "save_system_matrices_mod.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "analysis/compute_eigensol_mod.h"
#include "analysis/model_controller_matrices_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_total_system_mod.h"
#include "analysis/point_store_mod.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/body_detail.h"
#include "utils/io/logging.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace save_system_matrices_mod {

std::string matrix_filename;
// The writers reach the model code through these three hooks, so another set-up can be put in
// their place without touching the loops.
dims_setup_fn dims_setup = model_total_system_mod::setup_total_system_dims;
point_setup_fn point_setup = model_total_system_mod::setup_total_system_matrices_3b;
body_motion_fn body_motion = model_kinematics_mod::create_linear_body_motion_matrix;

namespace {

// Name pieces of the current point: the stem of matrix_filename, its
// extension and the point number.
std::string leftname;
std::string extname;
// Taken from inow by name_pieces, which must run for each point before a file name is built;
// otherwise the files of the preceding point would be overwritten.
std::string text2;

// Logs and raises the flag but does not stop anything; the caller has to return false itself.
void report(const std::string& reason) {
    logging::log_info_c("Error in saving system matrices: " + reason);
    quenmarglobals::error_flag = true;
}

// The stem and extension of matrix_filename; false (error reported) when the
// stem does not fit its 252 characters.
bool name_stem() {
    const std::string name(stringutils::trim_blanks(matrix_filename));
    const std::size_t k = path_utils::last_dot_of_file_name(name);
    // With k = 4 the stem is the first three characters; with k below 2 nothing stands before the
    // dot and the stem is empty.
    leftname = k >= 2 ? std::string(stringutils::trim_blanks(name.substr(0, k - 1))) : std::string();
    extname = path_utils::extension_of(name, 3);
    if (leftname.size() > max_stem) {
        report("the file name stem " + leftname + " is longer than " + std::to_string(max_stem) + " characters");
        return false;
    }
    return true;
}

// Point and body numbers are written in full, so that no file of a point or
// body above 99 overwrites another.
void name_pieces() { text2 = std::to_string(system_data::inow); }

// Stem "run", extension "txt", token "_amat_ops_" and point 3 give "run_amat_ops_3.txt".
std::string file_name(std::string_view token) { return leftname + std::string(token) + text2 + "." + extname; }

// The body number comes before the point number: body 2 at point 3 gives
// "run_linear_motion_mat_blade_body_2_ops_3.txt".
std::string body_file_name(std::string_view token, int body) {
    return leftname + std::string(token) + std::to_string(body) + "_ops_" + text2 + "." + extname;
}

int open_matrix_file(const std::string& name) {
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::write) != 0) logging::log_error_c("Error opening file " + name);
    return unit;
}

// Row `row` of a matrix as one line of its file: E24.16 fields, no separators.
std::string matrix_line(const farray<double, 2>& m, int row) {
    std::string l;
    // Three columns make a line of 72 characters. Neighbouring numbers may touch, so a reader has
    // to cut the line every 24 characters and not at blanks.
    l.reserve(static_cast<std::size_t>(24 * std::max(0, m.size(2))));
    for (int c = m.lbound(2); c <= m.ubound(2); ++c) l += ffmt::e(m(row, c), 24, 16);
    return l;
}

// Rows follow the array's own bounds, so the first index need not be 1. A matrix without rows
// leaves an empty file.
void write_rows(int unit, const farray<double, 2>& m) {
    for (int r = m.lbound(1); r <= m.ubound(1); ++r)
        if (units::write_line(unit, matrix_line(m, r)) != 0)
            logging::log_error_c("Error writing file " + units::name(unit));
}

// One matrix into its file; a matrix that the set-up did not make is an
// error (no file).
bool write_matrix(const std::string& name, const farray<double, 2>& m, std::string_view what) {
    // Only an unallocated matrix counts as missing; one that is allocated with size zero still
    // gets its file.
    if (!m.allocated()) {
        report(std::string(what) + " of point " + std::to_string(system_data::inow) + " is missing");
        return false;
    }
    const int unit = open_matrix_file(name);
    write_rows(unit, m);
    units::close(unit);
    return true;
}

// The token serves twice, as part of the file name and as the matrix's name in the error line.
bool write_token(std::string_view token, const farray<double, 2>& m) {
    return write_matrix(file_name(token), m, token);
}

// Runs a builder and tells whether it failed (it sets the error flag); a flag
// that was already set stays set.
template <class F>
bool builds(F&& f) {
    const bool before = quenmarglobals::error_flag;
    // Cleared so that an error raised before this call is not blamed on the builder. If the flag
    // was set and f succeeds, the result is true and the flag is set again afterwards.
    quenmarglobals::error_flag = false;
    f();
    const bool failed = quenmarglobals::error_flag;
    quenmarglobals::error_flag = before || failed;
    return !failed;
}

void progress_line(int n) {
    logging::log_info_c("Processing computation no. " + ffmt::i(system_data::inow, 2) + " of " + ffmt::i(n, 2));
}

// The point loop shared by the writers: `point` sets up and writes point
// inow and returns false when the writer is to stop. The open-loop matrices
// are released once at the end, whatever happened.
template <class F>
void point_loop(int n, F&& point) {
    // inow is shared state: the file names and error lines take the point number from it. It
    // starts at 0 and is raised before the step runs, so the points go from 1 to n, and n = 0
    // writes nothing.
    system_data::inow = 0;
    if (quenmarglobals::runcomputation) {
        while (system_data::inow < n) {
            ++system_data::inow;
            progress_line(n);
            if (!point(system_data::inow)) break;
            // Clearing runcomputation during a point ends the loop here, after that point's step
            // has finished, so no matrix file is cut off in the middle.
            if (!quenmarglobals::runcomputation) break;
        }
    }
    // A writer that gives up before reaching the loop has to make this call itself.
    model_reduction_mod::deallocate_openloop_matrices();
}

// The set-up of a point; false (error flag set) when the reduction failed.
bool setup_point(int iop, int nphis_modal, int ndofs_modal, int nds, int ndi, bool no_aero, bool no_io) {
    point_setup(iop, nphis_modal, ndofs_modal, nds, ndi, no_aero, no_io);
    // The reduction reports through its own flag, which is read right after the set-up and passed
    // on to the general one.
    if (model_reduction_mod::model_red_error) {
        quenmarglobals::error_flag = true;
        return false;
    }
    return true;
}

// Both bounds are tested because the array may start at the reference state 0. They are read only
// once the array is known to be allocated.
bool has_state(const farray<opstate_mat_type, 1>& a, int iop) {
    return a.allocated() && a.lbound(1) <= iop && a.ubound(1) >= iop;
}

// The linear motion matrix files of every body of the three substructures at
// state iop: tower bodies first, then shaft bodies, then blade bodies.
bool write_motion_files(int iop) {
    static const char* const tokens[3] = {"_linear_motion_mat_tower_body_", "_linear_motion_mat_shaft_body_",
                                          "_linear_motion_mat_blade_body_"};
    auto& subs = model_data::substructure;
    for (int k = 1; k <= 3; ++k) {
        // A substructure that the model lacks is passed over silently, whereas a missing state of
        // a body that does exist is an error.
        if (!subs.allocated() || subs.lbound(1) > k || subs.ubound(1) < k) continue;
        auto& sub = subs(k);
        for (int b = 1; b <= sub.nbodies; ++b) {
            const std::string what = std::string(tokens[k - 1]) + std::to_string(b);
            // The tests run from the outer array inwards and stop at the first failure, so no
            // element is touched before its array and index have been checked.
            if (!sub.opstate.allocated() || sub.opstate.lbound(1) > iop || sub.opstate.ubound(1) < iop ||
                !sub.opstate(iop).body_kine.allocated() || sub.opstate(iop).body_kine.ubound(1) < b) {
                report(what + " of point " + std::to_string(system_data::inow) + " is missing");
                return false;
            }
            const std::string name = body_file_name(tokens[k - 1], b);
            const int unit = open_matrix_file(name);
            // The file is already open while the matrix is built, so a failed build has to delete
            // it or an empty file would remain.
            if (!builds([&] { body_motion(k, iop, b); })) {
                units::close_delete(unit);
                return false;
            }
            // Read after body_motion has run, since that call is expected to fill it for this body
            // and state.
            const auto& m = sub.opstate(iop).body_kine(b).linear_motion_mat_full;
            if (!m.allocated()) {
                units::close_delete(unit);
                report(what + " of point " + std::to_string(system_data::inow) + " is missing");
                return false;
            }
            write_rows(unit, m);
            units::close(unit);
        }
    }
    return true;
}

// Reduction basis and structural matrices of state iop.
bool write_structural_files(int iop, bool with_structure) {
    auto& om = system_data::opstate_mat;
    // This test must come before the call of point, which indexes the array without checking iop.
    if (!has_state(om, iop)) {
        report("the structural matrices of point " + std::to_string(system_data::inow) + " are missing");
        return false;
    }
    // Brings the matrices into memory, from the scratch file if needed, and may release those of
    // the point before. The reference is good until point is called for another state.
    const auto& o = point_store_mod::point(iop);
    // The basis is written in both modes; with_structure only decides whether the structural
    // matrices follow.
    if (!write_token("_phi_mat_ops_", o.phi_mat)) return false;
    if (!with_structure) return true;
    return write_token("_tm_mat_ops_", o.tm) && write_token("_tc_mat_ops_", o.tc) &&
           write_token("_tk_mat_ops_", o.tk) && write_token("_tk_elas_mat_ops_", o.tkelas);
}

// G = D + C (0.001 I - A)^-1 B for the three input groups; false when the
// shifted state matrix cannot be inverted (no G files of the point).
bool gain_matrices(farray<double, 2>& g, farray<double, 2>& gv, farray<double, 2>& gv_loc_v) {
    using namespace system_data;
    // G is the transfer matrix from inputs to outputs at s = 0.001, close to the steady gain. The
    // small shift keeps the matrix invertible when A has a zero eigenvalue. With A = -2, B = 4, C
    // = 1 and D = 0 it gives 4 / 2.001, about 1.999.
    const auto& a = amat;
    const int n = a.allocated() ? a.size(1) : 0;
    const int ny = g.size(1);
    const std::string point = std::to_string(inow);
    // B must have a row per state, D a row per output, and both as many columns as the gain matrix
    // they feed.
    const auto fits = [&](const farray<double, 2>& b, const farray<double, 2>& d, const farray<double, 2>& out) {
        return b.allocated() && d.allocated() && b.size(1) == n && b.size(2) == out.size(2) && d.size(1) == ny &&
               d.size(2) == out.size(2);
    };
    // The products below work on raw pointers with these sizes, so a mismatch would read or write
    // outside the arrays. The sizes are therefore settled before anything is computed.
    if (!a.allocated() || a.size(2) != n || !cmat.allocated() || cmat.size(1) != ny || cmat.size(2) != n ||
        !fits(bmat, dmat, g) || !fits(bvmat, dvmat, gv) || !fits(bvmat_loc_v, dvmat_loc_v, gv_loc_v)) {
        report("the state-space matrices of point " + point + " do not match the system sizes");
        return false;
    }
    farray<double, 2> invamat;
    invamat.allocate(n, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) invamat(i, j) = -a(i, j);
    for (int i = 1; i <= n; ++i) invamat(i, i) += 0.001;
    if (n > 0) {
        // The inverse replaces the matrix in the same array. With no states there is nothing to
        // invert and the call is skipped.
        imsl_ls::dlinrg(n, invamat.data(), n, invamat.data(), n);
        // The code belongs to the latest library call, so it is read before any other one is made.
        if (imsl::iercd() != 0) {
            report("0.001 I - A of point " + point + " is singular; no gain matrices are written");
            return false;
        }
    }
    // C times the inverse is the same for the three input groups, so it is formed once and reused.
    farray<double, 2> cinvamat;
    cinvamat.allocate(ny, n);
    body::detail::gemm('N', 'N', ny, n, n, 1.0, cmat.data(), ny, invamat.data(), n, 0.0, cinvamat.data(), ny);
    const auto combine = [&](const farray<double, 2>& b, const farray<double, 2>& d, farray<double, 2>& out) {
        // D is copied in first, and the factor 1.0 on the output then makes the product add to it
        // instead of replacing it.
        for (int k = 0; k < out.size(); ++k) out.data()[k] = d.data()[k];
        body::detail::gemm('N', 'N', ny, out.size(2), n, 1.0, cinvamat.data(), ny, b.data(), n, 1.0, out.data(),
                           ny);
    };
    combine(bmat, dmat, g);
    combine(bvmat, dvmat, gv);
    combine(bvmat_loc_v, dvmat_loc_v, gv_loc_v);
    return true;
}

// The aerodynamic matrices of the point.
bool write_aero_files() {
    using namespace system_data;
    if (!(write_token("_aero_tk_ops_", aero_tk) && write_token("_steadyforce_tk_ops_", steadyforce_tk) &&
          write_token("_aero_tc_ops_", aero_tc) && write_token("_aero_force_tmat_ops_", aero_force_tmat) &&
          write_token("_aero_fmat_displ_ops_", aero_fmat_displ) && write_token("_aero_fmat_vel_ops_", aero_fmat_vel)))
        return false;
    // Quasi-steady stall has no states of its own and is described by one force matrix. Otherwise
    // the state block and its three coupling matrices are written.
    if (quasi_steady_ds) {
        if (!write_token("_aero_fmat_ds_ops_", aero_fmat_ds)) return false;
    } else {
        // The dynamic-stall block of A, after the inflow states of the dynamic
        // inflow model, with its sign changed.
        const int nds = std::max(0, naerostates_ds);
        // Only dynamic inflow model 2 places its states ahead of the stall states in A; in the
        // other cases the block starts at the first row.
        const int o = dyninflow == 2 ? std::max(0, naerostates_di) : 0;
        if (!amat.allocated() || amat.size(1) < o + nds || amat.size(2) < o + nds) {
            report("the dynamic-stall states of point " + std::to_string(inow) + " are not in the state matrix");
            return false;
        }
        farray<double, 2> ads;
        ads.allocate(nds, nds);
        // With 6 inflow and 48 stall states, ads(1,1) is taken from row and column 7 of A and
        // ads(48,48) from row and column 54.
        for (int c = 1; c <= nds; ++c)
            for (int r = 1; r <= nds; ++r) ads(r, c) = -amat(amat.lbound(1) + o + r - 1, amat.lbound(2) + o + c - 1);
        if (!(write_token("_aero_a_ds_ops_", ads) && write_token("_aero_ku2ds_ops_", aero_ku2ds) &&
              write_token("_aero_cu2ds_ops_", aero_cu2ds) && write_token("_aero_fds2u_ops_", aero_fds2u)))
            return false;
    }
    // Inflow model 1 contributes a force matrix instead of states in A.
    if (dyninflow == 1 && !write_token("_aero_fmat_di_ops_", aero_fmat_di)) return false;
    return true;
}

// Modal sizes and aerodynamic state counts handed to the set-up of every
// point of the open-loop and closed-loop writers.
struct loop_sizes {
    int nds = 0;
    int ndi = 0;
};

// Hands over the full DOF and reduced coordinate counts, so no modes are cut off. It must run
// before the point loop, because dims_setup fixes the system dimensions for the points that
// follow.
loop_sizes prepare_loop() {
    compute_eigensol_mod::ndofs_modal = system_data::ndofs;
    compute_eigensol_mod::nphis_modal = system_data::nphis;
    loop_sizes s;
    s.nds = system_data::naerostates_ds;
    // The inflow state count is passed as 0 when dynamic inflow is off, whatever naerostates_di
    // still holds.
    s.ndi = system_data::dyninflow != 0 ? system_data::naerostates_di : 0;
    dims_setup(compute_eigensol_mod::nphis_modal, s.nds, s.ndi);
    return s;
}

}  // namespace

// Has to precede the writer: with runcomputation false, point_loop would skip the points and only
// release the matrices. The controller switch here affects nothing but the log line.
void start_save_system_matrices() {
    system_data::wind_computation = true;
    quenmarglobals::runcomputation = true;
    if (system_data::include_controller)
        logging::log_info_c("******************* Saving closed loop system matrices *******************");
    else
        logging::log_info_c("******************* Saving open loop system matrices *******************");
}

void start_save_system_matrices_structural() {
    system_data::wind_computation = true;
    quenmarglobals::runcomputation = true;
    logging::log_info_c("******************* Saving structural matrices *******************");
}

// Clears the flag that the start functions set, so a writer called afterwards without a new start
// writes no points.
void done_save_system_matrices() {
    quenmarglobals::can_draw = true;
    quenmarglobals::runcomputation = false;
}

void save_openloop_matrices() {
    using namespace system_data;
    farray<double, 2> gmat, gvmat, gvmat_loc_v;
    // The gain arrays are sized once and refilled at each point. Their column counts are also what
    // gain_matrices checks B and D against: 3 for the wind input and 3 per section for the local
    // one, so 40 sections give 120.
    gmat.allocate(std::max(0, ndim_y), std::max(0, ndim_u));
    gvmat.allocate(std::max(0, ndim_y), 3);
    gvmat_loc_v.allocate(std::max(0, ndim_y), std::max(0, 3 * naerosections));
    const loop_sizes s = prepare_loop();
    if (!name_stem()) {
        model_reduction_mod::deallocate_openloop_matrices();
        return;
    }
    point_loop(model_data::nopstate, [&](int i) {
        if (!setup_point(i, compute_eigensol_mod::nphis_modal, compute_eigensol_mod::ndofs_modal, s.nds, s.ndi, false,
                         false))
            return false;
        name_pieces();
        // Value 1 writes the state-space and gain matrices, 2 the structural and body motion
        // matrices, 3 both of these and the aerodynamic ones, and 4 the reduction basis with the
        // aerodynamic ones. With another value the point is set up but nothing is written.
        const int m = matrixwriteout;
        if (m == 1 || m == 3) {
            if (!(write_token("_amat_ops_", amat) && write_token("_bmat_ops_", bmat) &&
                  write_token("_bvmat_ops_", bvmat) && write_token("_bvmat_loc_v_ops_", bvmat_loc_v) &&
                  write_token("_cmat_ops_", cmat) && write_token("_dmat_ops_", dmat) &&
                  write_token("_dvmat_ops_", dvmat) && write_token("_dvmat_loc_v_ops_", dvmat_loc_v)))
                return false;
            // A failure here raises the error flag but does not end the point: the gain files are
            // left out, and the other matrices and later points are still written.
            if (gain_matrices(gmat, gvmat, gvmat_loc_v)) {
                write_token("_gmat_ops_", gmat);
                write_token("_gvmat_ops_", gvmat);
                write_token("_gvmat_loc_v_ops_", gvmat_loc_v);
            }
        }
        if (m == 2 || m == 3) {
            if (!(write_structural_files(i, true) && write_token("_vtmtotv_ops_", vtmtotv) &&
                  write_token("_vtctotv_ops_", vtctotv) && write_token("_vtktotv_ops_", vtktotv) &&
                  write_motion_files(i)))
                return false;
        }
        if (m == 4 && !write_structural_files(i, false)) return false;
        if ((m == 3 || m == 4) && !write_aero_files()) return false;
        return true;
    });
}

void save_closedloop_matrices() {
    using namespace system_data;
    const loop_sizes s = prepare_loop();
    // Whichever branch is taken, the open-loop matrices are released once, by point_loop or by the
    // else branch, before the controller and closed-loop matrices go.
    if (name_stem()) {
        point_loop(model_data::nopstate, [&](int i) {
            if (!setup_point(i, compute_eigensol_mod::nphis_modal, compute_eigensol_mod::ndofs_modal, s.nds, s.ndi,
                             false, false))
                return false;
            name_pieces();
            // The same switch selects other groups than in the open-loop writer: values 1 to 4 all
            // write the nine coupled matrices, 2 and 4 add the controller's own, and 3 and 4 add
            // those of the local wind input.
            const int m = matrixwriteout;
            if (m < 1 || m > 4) return true;
            if (!(write_token("_amat_ase_ops_", amat_ase) && write_token("_bmat_ase_ops_", bmat_ase) &&
                  write_token("_bvmat_ase_ops_", bvmat_ase) && write_token("_cmat_ase_ops_", cmat_ase) &&
                  write_token("_dmat_ase_ops_", dmat_ase) && write_token("_dvmat_ase_ops_", dvmat_ase) &&
                  write_token("_emat_ase_ops_", emat_ase) && write_token("_fmat_ase_ops_", fmat_ase) &&
                  write_token("_fvmat_ase_ops_", fvmat_ase)))
                return false;
            if ((m == 2 || m == 4) &&
                !(write_token("_acmat_ops_", acmat) && write_token("_bcmat_ops_", bcmat) &&
                  write_token("_ccmat_ops_", ccmat) && write_token("_dcmat_ops_", dcmat)))
                return false;
            if ((m == 3 || m == 4) && !(write_token("_bvmat_loc_v_ase_ops_", bvmat_loc_v_ase) &&
                                        write_token("_dvmat_loc_v_ase_ops_", dvmat_loc_v_ase) &&
                                        write_token("_fvmat_loc_v_ase_ops_", fvmat_loc_v_ase)))
                return false;
            return true;
        });
    } else {
        model_reduction_mod::deallocate_openloop_matrices();
    }
    model_controller_matrices_mod::deallocate_controller_matrices();
    model_reduction_mod::deallocate_closedloop_matrices();
}

void save_structural_matrices() {
    using namespace system_data;
    const int n = npoints;
    auto& subs = model_data::substructure;
    const auto& mo = result_data::modal_oper_data;
    // Everything the points read must be there before the first point.
    std::string fault;
    // With no points nothing will be read, so nothing is demanded of the tables.
    if (n > 0) {
        if (!mo.allocated() || mo.lbound(1) > 1 || mo.ubound(1) < 3 || mo.lbound(2) > 1 || mo.ubound(2) < n)
            fault = "the table of the modal operating points holds fewer than " + std::to_string(n) + " points";
        else if (modal_vs_wind && n > model_data::nopstate)
            fault = std::to_string(n) + " points but " + std::to_string(model_data::nopstate) +
                    " operational points";
        else if (!subs.allocated() || subs.lbound(1) > 3 || subs.ubound(1) < 3 || !subs(3).opstate.allocated() ||
                 subs(3).opstate.lbound(1) > 0 || subs(3).opstate.ubound(1) < (modal_vs_wind ? n : 0))
            fault = "the operational states of the rotor are missing";
    }
    if (!fault.empty()) {
        report(fault);
        model_reduction_mod::deallocate_openloop_matrices();
        return;
    }
    if (!name_stem()) {
        model_reduction_mod::deallocate_openloop_matrices();
        return;
    }
    point_loop(n, [&](int p) {
        int iop = p;
        // With modal_vs_wind, point p is operational state p. Without it, the points share
        // reference state 0 and differ in rotor speed alone, which rises evenly from 0 to omega2:
        // five points and omega2 = 2 give 0, 0.5, 1, 1.5 and 2. A single point takes speed 0,
        // which avoids dividing by n - 1 = 0. State 0 keeps the last speed set.
        if (!modal_vs_wind) {
            iop = 0;
            subs(3).opstate(0).rotor_speed =
                n == 1 ? 0.0 : (static_cast<double>(p - 1) * result_data::omega2) / static_cast<double>(n - 1);
        }
        // Bound after the speed is set, so the table row below records the values this point is
        // computed with.
        const auto& o = subs(3).opstate(iop);
        result_data::modal_oper_data(1, p) = o.rotor_speed;
        result_data::modal_oper_data(2, p) = o.pitch;
        result_data::modal_oper_data(3, p) = o.wind_speed;
        if (!setup_point(iop, nphis, ndofs, naerostates_ds, naerostates_di, true, true)) return false;
        // Files are numbered by the point in inow and not by iop; otherwise the points that share
        // state 0 would overwrite one another.
        name_pieces();
        return write_structural_files(iop, true) && write_motion_files(iop);
    });
}

}  // namespace save_system_matrices_mod
