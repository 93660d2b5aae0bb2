/*
 * Computes frequency responses of a linear state-space model by solving one complex linear system
 * per frequency and input, and writes them as text tables. The open-loop and closed-loop entry
 * points take the same path: build the matrices of point inow in system_data, sweep, unwrap,
 * write, then free the matrices, also after a failed build or sweep. The response array changes
 * meaning on the way, from real and imaginary parts to amplitude and phase, so unwrapping must
 * come once and before writing. Lists of frf_pair tie the legend of a file to the rows and columns
 * of that array.
 */
#include "compute_transfer_fcn_mod.h"

#include <algorithm>
#include <cstdint>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_controller_matrices_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_total_system_mod.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/logging.h"
#include "utils/io/path_utils.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace compute_transfer_fcn_mod {

std::string frf_file_name;
bool compute_for_local_flow = false;

void start_compute_transfer_fcn() {
    quenmarglobals::runcomputation = true;
    if (system_data::include_controller)
        logging::log_info_c("******************* Computing closed loop transfer function *******************");
    else
        logging::log_info_c("******************* Computing open loop transfer function *******************");
}

void done_compute_transfer_fcn() {
    quenmarglobals::can_draw = true;
    quenmarglobals::runcomputation = false;
}

namespace {

// Reads the IMSL error code itself, so it must be called before another IMSL routine can replace
// that code.
void solver_failure(const char* routine) {
    quenmarglobals::error_flag = true;
    logging::log_info_c(std::string(" error with routine ") + routine + ", ier = " + ffmt::i(imsl::iercd(), 3));
}

}  // namespace

bool frequency_sweep(int nfreqs, double maxfreq, const farray<double, 2>& amat, const farray<double, 2>& bmat,
                     const farray<double, 2>& bvmat, const farray<double, 2>& cmat, const farray<double, 2>& dmat,
                     const farray<double, 2>& dvmat, farray<std::complex<double>, 3>& yvec) {
    using zc = std::complex<double>;
    // The sizes come from A, the input matrices and C. The remaining dimensions must agree with
    // them: n rows in bmat and bvmat, n columns in cmat, ny rows in dmat and dvmat.
    const int n = amat.size(1);
    const int nu = bmat.size(2);
    const int nv = bvmat.size(2);
    const int ny = cmat.size(1);
    farray<zc, 2> hmat, fac_hmat, qmat;
    farray<zc, 1> rhs, res;
    farray<int, 1> ipvt;
    hmat.allocate(n, n);
    fac_hmat.allocate(n, n);
    qmat.allocate(n, nu + nv);
    rhs.allocate(n);
    res.allocate(n);
    ipvt.allocate(n);
    if (yvec.allocated()) yvec.deallocate();
    // A count of zero or less gives an empty response, and the loop that divides by nfreqs is then
    // not entered.
    yvec.allocate(std::max(nfreqs, 0), ny, nu + nv);
    for (int k = 1; k <= nfreqs; ++k) {
        // The grid starts one step above zero and ends at maxfreq: maxfreq = 10 with nfreqs = 5
        // gives 2, 4, 6, 8 and 10. Leaving out zero matters when A is singular, because i omega I
        // - A would be singular there too.
        const double omega = k * maxfreq / nfreqs;
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) hmat(i, j) = zc(-amat(i, j), 0.0);
        for (int i = 1; i <= n; ++i) hmat(i, i) += zc(0.0, omega);
        // The factors go into their own array because dlficg needs both them and the unfactored
        // hmat, which it uses to refine the solution iteratively.
        imsl_ls::dlftcg(n, hmat.data(), n, fac_hmat.data(), n, ipvt.data());
        if (imsl::iercd() != 0) {
            solver_failure("dlftcg");
            return false;
        }
        // System inputs first, then the wind inputs; all solves before the outputs.
        for (int j = 1; j <= nu + nv; ++j) {
            // With nu = 2 and nv = 3, j = 3 takes column 1 of bvmat. The same split selects the
            // feedthrough column from dmat or dvmat below.
            for (int i = 1; i <= n; ++i) rhs(i) = zc(j <= nu ? bmat(i, j) : bvmat(i, j - nu), 0.0);
            imsl_ls::dlficg(n, hmat.data(), n, fac_hmat.data(), n, ipvt.data(), rhs.data(), 1, &qmat(1, j),
                            res.data());
            if (imsl::iercd() != 0) {
                solver_failure("dlficg");
                return false;
            }
        }
        for (int j = 1; j <= nu + nv; ++j)
            for (int i = 1; i <= ny; ++i) {
                zc y(0.0, 0.0);
                // Column j of qmat is the state response to a unit input j, so the gain is row i
                // of C times that column, plus the direct feedthrough.
                for (int c = 1; c <= n; ++c) y += cmat(i, c) * qmat(c, j);
                y += j <= nu ? dmat(i, j) : dvmat(i, j - nu);
                yvec(k, i, j) = y;
            }
        // Progress and the drawing flag are updated once row k of yvec is complete, not after
        // single inputs.
        quenmarglobals::iprog = static_cast<std::int16_t>(k);
        quenmarglobals::can_draw = true;
    }
    return true;
}

void unwrap_responses(int nfreqs, farray<std::complex<double>, 3>& yvec) {
    farray<std::complex<double>, 1> seq;
    seq.allocate(std::max(nfreqs, 0));
    for (int j = 1; j <= yvec.size(3); ++j)
        for (int i = 1; i <= yvec.size(2); ++i) {
            // The frequencies of one transfer function are gathered into a rank-one array, as
            // unwrap works along a single sequence and replaces it in place.
            for (int k = 1; k <= nfreqs; ++k) seq(k) = yvec(k, i, j);
            misc_mat_fcn_mod::unwrap(nfreqs, seq, constants::pi);
            for (int k = 1; k <= nfreqs; ++k) yvec(k, i, j) = seq(k);
        }
}

std::vector<frf_pair> openloop_pairs(int ndim_y, int ndim_u) {
    // The order of the list is the order of the columns in the file. With ndim_y = 2 and ndim_u =
    // 1 it holds y(1) and y(2) from u(1), then both from v(1), v(2) and v(3), which read columns
    // 2, 3 and 4 of yvec: 2 * (1 + 3) = 8 pairs.
    std::vector<frf_pair> pairs;
    for (int j = 1; j <= ndim_u; ++j)
        for (int i = 1; i <= ndim_y; ++i) pairs.push_back({"y(", i, ") <- u(", j, i, j});
    for (int m = 1; m <= 3; ++m)
        for (int i = 1; i <= ndim_y; ++i) pairs.push_back({"y(", i, ") <- v(", m, i, ndim_u + m});
    return pairs;
}

std::vector<frf_pair> closedloop_pairs(int ndim_y, int ndim_u) {
    // A column of yvec holds the plant outputs followed by the plant inputs, but the file
    // separates the two groups, hence four loops. With ndim_y = 2 and ndim_u = 1, the pair u(1) <-
    // v(2) reads row 2 + 1 = 3 and column 1 + 2 = 3.
    std::vector<frf_pair> pairs;
    for (int j = 1; j <= ndim_u; ++j)
        for (int i = 1; i <= ndim_y; ++i) pairs.push_back({"y(", i, ") <- u(", j, i, j});
    for (int j = 1; j <= ndim_u; ++j)
        for (int i = 1; i <= ndim_u; ++i) pairs.push_back({"u(", i, ") <- u(", j, ndim_y + i, j});
    for (int m = 1; m <= 3; ++m)
        for (int i = 1; i <= ndim_y; ++i) pairs.push_back({"y(", i, ") <- v(", m, i, ndim_u + m});
    for (int m = 1; m <= 3; ++m)
        for (int i = 1; i <= ndim_u; ++i) pairs.push_back({"u(", i, ") <- v(", m, ndim_y + i, ndim_u + m});
    return pairs;
}

namespace {

// Both arrays follow the order of the column blocks in the local-flow matrices, and block - 1
// indexes them, so block must be 1, 2 or 3.
const char* const local_flow_inputs[3] = {") <- col_loc_v(", ") <- cos_loc_v(", ") <- sin_loc_v("};
const char* const local_flow_suffixes[3] = {"_col_loc_v.", "_cos_loc_v.", "_sin_loc_v."};

}  // namespace

std::vector<frf_pair> local_flow_pairs(int noutputs, int nsections, int block) {
    // Each block spans nsections columns: with 10 sections, section 3 of block 2 reads column 10 +
    // 3 = 13.
    std::vector<frf_pair> pairs;
    for (int i = 1; i <= noutputs; ++i)
        for (int s = 1; s <= nsections; ++s)
            pairs.push_back({"y(", i, local_flow_inputs[block - 1], s, i, (block - 1) * nsections + s});
    return pairs;
}

void write_frf_file(const std::string& name, frf_layout layout, int nfreqs, double maxfreq,
                    const farray<std::complex<double>, 3>& yvec, const std::vector<frf_pair>& pairs) {
    const bool main = layout == frf_layout::main;
    // The widths belong together, so that the legend, the column numbers and the values of a pair
    // take equal space. In the main file a legend entry has 22 + 2 + 7 + 2 + 1 = 34 characters,
    // which equals 2 * 17 for the values and 2 * (3 + 14) for the headings. In the local-flow
    // files the longer input text gives 16 + 2 + 15 + 2 + 1 = 36 = 2 * 18. Changing an input text
    // or one width means adapting the others.
    const int lead = main ? 22 : 16;  // field of the output text of a legend entry
    const int w = main ? 17 : 18;     // field of a value
    const int cw = main ? 3 : 4;      // field of a column number
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::write) != 0) logging::log_error_c("Error opening file " + name);
    auto put = [&](const std::string& line) {
        if (units::write_line(unit, line) != 0) logging::log_error_c("Error writing file " + name);
    };
    std::string line = ffmt::a("#", 17);
    for (const auto& p : pairs)
        line += ffmt::a(p.output_text, lead) + ffmt::i(p.output, 2) + p.input_text + ffmt::i(p.input, 2) + ")";
    put(line);
    line = "# 1     Freq. [Hz]";
    // Column 1 is the frequency, so pair m fills columns 2m and 2m + 1; the third pair has columns
    // 6 and 7.
    for (std::size_t m = 1; m <= pairs.size(); ++m)
        line += ffmt::i(static_cast<long long>(2 * m), cw) + ffmt::a("Amplitude", 14) +
                ffmt::i(static_cast<long long>(2 * m + 1), cw) + ffmt::a("Phase [rad]", 14);
    put(line);
    for (int k = 1; k <= nfreqs; ++k) {
        // The grid of frequency_sweep is recomputed here, so nfreqs and maxfreq must be the values
        // used for yvec. Dividing by 2 pi turns rad/s into Hz.
        line = ffmt::e(((k * maxfreq) / nfreqs) * 0.5 / constants::pi, w, 9);
        for (const auto& p : pairs) {
            // After unwrap_responses the real part is the amplitude and the imaginary part the
            // phase.
            const std::complex<double> z = yvec(k, p.row, p.col);
            line += ffmt::e(z.real(), w, 9) + ffmt::e(z.imag(), w, 9);
        }
        put(line);
    }
    units::close(unit);
}

std::string local_flow_file_name(std::string_view frf_name, int block) {
    // The position counts from one, so it is also the zero-based index of the first character
    // after the dot. For "run.frf" it is 4: the stem is "run", the extension "frf", and block 1
    // gives "run_col_loc_v.frf". The dot comes from the suffix.
    const std::size_t p = path_utils::last_dot_of_file_name(frf_name);
    const std::string_view stem = p >= 2 ? stringutils::trim_blanks(frf_name.substr(0, p - 1)) : std::string_view();
    const std::string_view ext = stringutils::trim_blanks(frf_name.substr(std::min(p, frf_name.size()), 3));
    return std::string(stem) + local_flow_suffixes[block - 1] + std::string(ext);
}

bool local_flow_responses(int nfreqs, double maxfreq, const farray<double, 2>& amat,
                          const farray<double, 2>& bvmat_loc, const farray<double, 2>& cmat,
                          const farray<double, 2>& dvmat_loc, int nsections) {
    const int nsec = std::max(nsections, 0);
    const int n = amat.size(1);
    const int ny = cmat.size(1);
    // local_flow_pairs addresses columns up to 3 * nsec, so other sizes would mislabel responses
    // or read outside the array.
    if (!bvmat_loc.allocated() || !dvmat_loc.allocated() || bvmat_loc.size(1) != n || bvmat_loc.size(2) != 3 * nsec ||
        dvmat_loc.size(1) != ny || dvmat_loc.size(2) != 3 * nsec) {
        logging::log_info_c("Error: the local inflow-velocity matrices do not have the columns of" +
                            ffmt::i(nsec, 4) + " aerodynamic sections; no local-flow response is computed.");
        quenmarglobals::error_flag = true;
        return false;
    }
    // The local inflow velocities take the place of the system inputs; there
    // are no further columns.
    farray<double, 2> none_b, none_d;
    // Without columns in the wind matrices, nv is zero in frequency_sweep and the gains fill
    // columns 1 to 3 * nsec of yvec.
    none_b.allocate(n, 0);
    none_d.allocate(ny, 0);
    farray<std::complex<double>, 3> yvec;
    // One sweep serves the three files, so the blocks share the factorisation at each frequency.
    if (!frequency_sweep(nfreqs, maxfreq, amat, bvmat_loc, none_b, cmat, dvmat_loc, none_d, yvec)) return false;
    unwrap_responses(nfreqs, yvec);
    for (int b = 1; b <= 3; ++b)
        write_frf_file(local_flow_file_name(frf_file_name, b), frf_layout::local_flow, nfreqs, maxfreq, yvec,
                       local_flow_pairs(ny, nsec, b));
    return true;
}

namespace {

void report_failed_build() {
    logging::log_info_c("Error: the linear system of operational point " + std::to_string(system_data::inow) +
                        " could not be built; no frequency response is written.");
    quenmarglobals::error_flag = true;
}

std::string main_file_name() { return std::string(stringutils::trim_blanks(frf_file_name)); }

}  // namespace

void compute_openloop_transfer_fcn() {
    using namespace system_data;
    farray<std::complex<double>, 3> yvec;
    // Without dynamic inflow the model is built with no inflow states.
    model_total_system_mod::setup_total_system_matrices_3b(inow, nphis, ndofs, naerostates_ds,
                                                           dyninflow != 0 ? naerostates_di : 0, false, false);
    ndim_y_ase = ndim_utcl + ndim_ztcl;
    if (model_reduction_mod::model_red_error) {
        report_failed_build();
    } else if (frequency_sweep(nfreqs, maxfreq, amat, bmat, bvmat, cmat, dmat, dvmat, yvec)) {
        unwrap_responses(nfreqs, yvec);
        // The number of system inputs is taken from the response itself: its columns less the
        // three wind inputs that openloop_pairs adds.
        write_frf_file(main_file_name(), frf_layout::main, nfreqs, maxfreq, yvec,
                       openloop_pairs(yvec.size(2), yvec.size(3) - 3));
        // The main file is already written here, so a failure of the local-flow part sets the
        // error flag but leaves that file in place.
        if (compute_for_local_flow)
            local_flow_responses(nfreqs, maxfreq, amat, bvmat_loc_v, cmat, dvmat_loc_v, naerosections);
    }
    model_reduction_mod::deallocate_openloop_matrices();
    if (quenmarglobals::runcomputation) done_compute_transfer_fcn();
}

void compute_closedloop_transfer_fcn() {
    using namespace system_data;
    farray<std::complex<double>, 3> yvec;
    if (!include_controller) {
        logging::log_info_c("Error: the closed-loop frequency response needs the controller "
                            "(include_controller is false); nothing is computed.");
        quenmarglobals::error_flag = true;
    } else if (ndim_ztcl != ndim_y || ndim_utcl != ndim_u) {
        // The file labels the closed-loop rows as the system outputs and then
        // the system inputs.
        logging::log_info_c("Error: the closed-loop frequency response needs as many measured outputs as system "
                            "outputs and as many commanded inputs as system inputs, but NDIM_ZTCL, NDIM_Y, "
                            "NDIM_UTCL and NDIM_U are" +
                            ffmt::i(ndim_ztcl, 6) + ffmt::i(ndim_y, 6) + ffmt::i(ndim_utcl, 6) + ffmt::i(ndim_u, 6) +
                            "; nothing is computed.");
        quenmarglobals::error_flag = true;
    } else {
        model_total_system_mod::setup_total_system_matrices_3b(inow, nphis, ndofs, naerostates_ds, naerostates_di,
                                                               false, false);
        if (model_reduction_mod::model_red_error) {
            report_failed_build();
        } else if (frequency_sweep(nfreqs, maxfreq, amat_ase, bmat_ase, bvmat_ase, cmat_ase, dmat_ase, dvmat_ase,
                                   yvec)) {
            unwrap_responses(nfreqs, yvec);
            // The check of the dimensions above makes the rows of yvec the ndim_y outputs followed
            // by the ndim_u inputs that closedloop_pairs expects.
            write_frf_file(main_file_name(), frf_layout::main, nfreqs, maxfreq, yvec, closedloop_pairs(ndim_y, ndim_u));
            if (compute_for_local_flow)
                local_flow_responses(nfreqs, maxfreq, amat_ase, bvmat_loc_v_ase, cmat_ase, dvmat_loc_v_ase,
                                     naerosections);
        }
    }
    // These calls also run after a refused or failed computation, so that no matrices are kept for
    // the next one.
    model_reduction_mod::deallocate_openloop_matrices();
    model_controller_matrices_mod::deallocate_controller_matrices();
    model_reduction_mod::deallocate_closedloop_matrices();
    if (quenmarglobals::runcomputation) done_compute_transfer_fcn();
}

}  // namespace compute_transfer_fcn_mod
