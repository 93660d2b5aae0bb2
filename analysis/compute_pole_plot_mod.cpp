/*
 * Follows the closed-loop poles of one operational point while the proportional gain of the
 * cyclic-pitch controller grows in equal steps. compute_pole_plot builds the system matrices once,
 * then for each gain updates the controller, forms the closed loop anew, solves for its
 * eigenvalues and sorts them into one column of a table. write_pole_files turns the finished table
 * into a data file and a gnuplot script. nps must be set before the run, and its exits pass
 * through release_system.
 */
#include "compute_pole_plot_mod.h"

#include <string>
#include <utility>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ev.h"
#include "analysis/model_controller_matrices_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_total_system_mod.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace compute_pole_plot_mod {

int nps = 0;

void start_compute_pole_plot() {
    quenmarglobals::runcomputation = true;
    logging::log_info_c("******************* Computing pole plot  *******************");
}

void done_compute_pole_plot() {
    quenmarglobals::can_draw = true;
    quenmarglobals::runcomputation = false;
}

void sort_poles(int n, farray<std::complex<double>, 1>& eval, farray<std::complex<double>, 2>& evec) {
    for (int j = 1; j <= n - 1; ++j) {
        int m = j;
        // Only the imaginary part is compared, so poles on the real axis are ties and their order
        // among themselves carries no meaning.
        double v = eval(j).imag();
        for (int k = j + 1; k <= n; ++k)
            if (v >= eval(k).imag()) {
                m = k;
                v = eval(k).imag();
            }
        // Nothing to move when the smallest is already in place.
        if (m == j) continue;
        std::swap(eval(j), eval(m));
        for (int i = 1; i <= evec.size(1); ++i) std::swap(evec(i, j), evec(i, m));
    }
}

bool write_pole_files(const farray<std::complex<double>, 2>& sorted_poles) {
    const int n = sorted_poles.size(1);
    const int np = sorted_poles.size(2);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, "poletest.dat", units::action::write) != 0) return false;
    for (int k = 1; k <= n; ++k) {
        std::string line;
        // Gain i fills columns 2i - 1 and 2i, which the script relies on when it picks its
        // columns.
        for (int i = 1; i <= np; ++i)
            line += ffmt::e(sorted_poles(k, i).real(), 14, 6) + ffmt::e(sorted_poles(k, i).imag(), 14, 6);
        units::write_line(unit, line);
    }
    units::close(unit);
    if (units::open(unit, "poletest.gnu", units::action::write) != 0) return false;
    units::write_line(unit, "reset");
    units::write_line(unit,
                      "plot 'poletest.dat' us (column(1)):(column(2)/2/pi) t 'Zero gain' w p pt 4 ps 2 lt 1, \\");
    // With five gains, k = 2 reads columns 3 and 4 and is labelled kp = 1.00 at point size 0.80.
    // The label repeats the gain formula of compute_pole_plot and must change with it; the last
    // curve drops the continuation backslash.
    for (int k = 2; k <= np; ++k) {
        const std::string line = "'poletest.dat' us (column(" + ffmt::i(2 * k - 1, 5) + ")):(column(" +
                                 ffmt::i(2 * k, 5) + ")/2/pi) t 'kp = " +
                                 ffmt::f(4.0 * (k - 1) / (np - 1), 5, 2) + " deg/MNm' w p pt 2 ps " +
                                 ffmt::f(2.0 * k / np, 4, 2) + (k < np ? " lt 1, \\" : " lt 1");
        units::write_line(unit, line);
    }
    units::close(unit);
    return true;
}

namespace {

// Frees the matrices on success and failure alike, and marks the run as finished only if the
// switch is still on.
void release_system() {
    model_reduction_mod::deallocate_openloop_matrices();
    model_controller_matrices_mod::deallocate_controller_matrices();
    model_reduction_mod::deallocate_closedloop_matrices();
    if (quenmarglobals::runcomputation) done_compute_pole_plot();
}

}  // namespace

void compute_pole_plot() {
    using namespace system_data;
    // The gain step divides by nps - 1.
    if (nps < 2) {
        logging::log_info_c("Error: the pole plot needs at least two gains, but nps is" + ffmt::i(nps, 4));
        quenmarglobals::error_flag = true;
        release_system();
        return;
    }
    // Must be on before the setup, because the poles sought are those of the loop closed through
    // the controller.
    include_controller = true;
    quenmarglobals::iprog = 1;
    quenmarglobals::can_draw = true;
    model_total_system_mod::setup_total_system_matrices_3b(inow, nphis, ndofs, naerostates_ds, naerostates_di, false,
                                                           false);
    // The gains go into the cyclic-pitch blocks: states 5 to 10, inputs and
    // outputs 3 and 4.
    if (model_reduction_mod::model_red_error || !acmat.allocated() || acmat.size(1) < 10 || bcmat.size(2) < 4 ||
        ccmat.size(1) < 4) {
        logging::log_info_c("Error: the pole plot needs a controller with the cyclic-pitch controller "
                            "(10 states, 4 inputs, 4 outputs).");
        quenmarglobals::error_flag = true;
        release_system();
        return;
    }
    // Read after the setup, which determines the size of the closed-loop system.
    const int n = ndim_ase;
    farray<std::complex<double>, 1> loc_ceval;
    farray<std::complex<double>, 2> loc_cevec;
    farray<std::complex<double>, 2> sorted_poles;
    loc_ceval.allocate(n);
    loc_cevec.allocate(n, n);
    sorted_poles.allocate(n, nps);
    const opstate_type& state = model_data::substructure(3).opstate(inow);
    for (int i = 1; i <= nps; ++i) {
        quenmarglobals::iprog = static_cast<std::int16_t>(i);
        quenmarglobals::can_draw = true;
        // 4.0e-6 deg/Nm is 4 deg/MNm, converted to radians: five gains give 0, 1, 2, 3 and 4
        // deg/MNm. The second parameter stays zero and the phase is the model's own.
        const double p[3] = {constants::degrad * 4.0e-6 * (i - 1) / (nps - 1), 0.0, model_data::pi_cyclic_controller.phase};
        model_controller_matrices_mod::update_cyclic_controller(state.pitch, state.rotor_speed, 3, p);
        // The closed loop has to be formed again after each controller update, or the solver would
        // see the previous gain.
        model_reduction_mod::setup_closedloop_matrices();
        imsl_ev::devcrg(n, amat_ase.data(), n, loc_ceval.data(), loc_cevec.data(), n);
        // The solver reports failure through its error code, so this is tested before the
        // eigenvalues are used.
        if (imsl::iercd() != 0) {
            quenmarglobals::error_flag = true;
            release_system();
            return;
        }
        sort_poles(n, loc_ceval, loc_cevec);
        // Row k holds the pole of rank k by imaginary part, so a row need not follow one physical
        // mode when poles cross.
        for (int k = 1; k <= n; ++k) sorted_poles(k, i) = loc_ceval(k);
    }
    if (!write_pole_files(sorted_poles)) {
        logging::log_info_c("Error: the pole plot files poletest.dat and poletest.gnu cannot be written.");
        quenmarglobals::error_flag = true;
    }
    release_system();
}

}  // namespace compute_pole_plot_mod
