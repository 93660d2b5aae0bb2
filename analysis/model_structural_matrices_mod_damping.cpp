// Structural damping of the analysis model: the element damping blocks of
// the damping type codes, the spectral damping of bodies with target
// logarithmic decrements and the Rayleigh reference damping at a
// non-rotating reference state.
#include <algorithm>
#include <cmath>
#include <limits>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ev.h"
#include "NUM_LIB/source/imsl_sv.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "analysis/model_structural_matrices_mod.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace model_structural_matrices_mod {

namespace {

// Square root of a product of damping coefficients and matrix entries; a
// negative product (coefficients of different signs, a negative diagonal
// product) gives 0 and is noted, so that no NaN enters the damping matrix.
double root(double x, bool& negative) {
    if (x < 0.0) {
        negative = true;
        return 0.0;
    }
    return std::sqrt(x);
}

}  // namespace

// ---- Element damping ---------------------------------------------------------

void setup_damping_part(int isub, const element_data_type& elem, const std::string& damp_type, int iop) {
    const auto& sub = model_data::substructure(isub);
    auto& op = system_data::opstate_mat(iop);
    const auto& tm = op.tm;
    const auto& tkelas = op.tkelas;
    auto& tcelas = op.tcelas;
    const double mx = elem.damping_coef(1, 1);
    const double my = elem.damping_coef(1, 2);
    const double mz = elem.damping_coef(1, 3);
    const double kx = elem.damping_coef(2, 1);
    const double ky = elem.damping_coef(2, 2);
    const double kz = elem.damping_coef(2, 3);
    auto g = [&](int k, int c) { return elem.idof_global(k) + c * sub.ndofs; };
    bool negative = false;

    if (damp_type == "kbw" || damp_type == "pos") {
        const bool kbw = damp_type == "kbw";
        fixed_array<double, 6> alpha;
        fixed_array<double, 6> beta;
        if (kbw) {
            alpha = {my, mx, mz, mx, my, mz};
            beta = {ky, kx, kz, kx, ky, kz};
        } else {
            // The positive-definite variant pairs the stiffness-proportional
            // coefficients of the bending DOFs the other way round.
            alpha = {my, mx, (my + mx) * 0.5, mx, my, mz};
            beta = {kx, ky, (kx + ky) * 0.5, ky, kx, kz};
        }
        for (int j = 1; j <= 6; ++j) {
            for (int i = 1; i <= 6; ++i) {
                for (int c = 0; c <= sub.nextra_copies; ++c) {
                    const int gi = g(i, c);
                    const int gj = g(j, c);
                    const double kpart = tkelas(gi, gj) * root(beta(i) * beta(j), negative);
                    double mpart = 0.0;
                    if (kbw) {
                        mpart = tm(gi, gj) * root(alpha(i) * alpha(j), negative);
                    } else {
                        // Mass part on the diagonal only.
                        const double mk = constants::i_6(i, j) * tm(gi, gj) * tkelas(gi, gj);
                        mpart = root(mk, negative) * root(alpha(i) * alpha(j), negative);
                    }
                    tcelas(gi, gj) = mpart + kpart;
                }
            }
        }
    } else if (damp_type == "ani" || damp_type == "an2") {
        for (int c = 0; c <= sub.nextra_copies; ++c) {
            mat66 k;
            mat66 d;
            for (int j = 1; j <= 6; ++j)
                for (int i = 1; i <= 6; ++i) k(i, j) = tkelas(g(i, c), g(j, c));
            d(1, 1) = ky * k(1, 1);
            d(2, 2) = kx * k(2, 2);
            d(3, 3) = (0.5 * kx + 0.5 * ky) * k(3, 3);
            d(4, 4) = kx * k(4, 4);
            d(5, 5) = ky * k(5, 5);
            d(1, 5) = d(5, 1) = ky * k(1, 5);
            d(2, 4) = d(4, 2) = kx * k(2, 4);
            d(1, 6) = d(6, 1) = ky * k(1, 6);
            d(2, 6) = d(6, 2) = kx * k(2, 6);
            d(4, 6) = d(6, 4) = kx * k(4, 6);
            d(5, 6) = d(6, 5) = ky * k(5, 6);
            d(6, 6) = kz * (k(1, 6) - k(2, 6) + k(6, 6)) - ky * k(1, 6) + kx * k(2, 6);
            for (int j = 1; j <= 6; ++j)
                for (int i = 1; i <= 6; ++i) tcelas(g(i, c), g(j, c)) = d(i, j);
        }
    }
    if (negative)
        logging::log_info_c("Warning: structural damping of an element of substructure " + ffmt::i(isub, 1) +
                            " takes the root of a negative product; that term is set to 0.");
}

// ---- Spectral damping from logarithmic decrements ---------------------------

void spectral_damp(int n, const farray<double, 2>& m, const farray<double, 2>& k, int nmodes,
                   const farray<double, 1>& logds, farray<double, 2>& damp_mat) {
    if (n < 1) return;
    farray<double, 1> eval;
    farray<double, 2> evecs;
    farray<int, 1> iperm;
    farray<double, 1> modal_mass;
    farray<double, 1> damp_ratios;
    farray<double, 2> s;
    eval.allocate(n);
    evecs.allocate(n, n);
    iperm.allocate(n);
    modal_mass.allocate(n);
    damp_ratios.allocate(n);
    s.allocate(n, n);

    // M phi = lambda K phi: the stiffness on the right, so lambda = 1/omega^2.
    imsl_ev::dgvcsp(n, m.data(), m.size(1), k.data(), k.size(1), eval.data(), evecs.data(), n);
    const int info = imsl::iercd();
    if (info != 0) {
        logging::log_info_c(" Damping matrix not set up. Error with IMSL routine dgvscp, info = " + ffmt::i(info, 3));
        return;
    }
    if (*std::min_element(eval.begin(), eval.end()) < 0.0) {
        logging::log_info_c(" Damping matrix not set up. Elastic stiffness matrix not positive definite.");
        return;
    }

    // Natural frequencies, ascending. A mode without mass (lambda exactly 0)
    // is ordered last and adds nothing to the modal sum: M phi = 0 makes its
    // exact term zero.
    const double massless = std::numeric_limits<double>::max();
    for (int j = 1; j <= n; ++j) {
        eval(j) = eval(j) == 0.0 ? massless : std::sqrt(1.0 / eval(j));
        iperm(j) = j;
    }
    imsl_sv::dsvrgp(n, eval.data(), eval.data(), iperm.data());

    // Modal masses phi_j^T M phi_j.
    for (int j = 1; j <= n; ++j) {
        double mj = 0.0;
        for (int c = 1; c <= n; ++c) {
            double mphi = 0.0;
            for (int r = 1; r <= n; ++r) mphi += m(r, c) * evecs(r, j);
            mj += evecs(c, j) * mphi;
        }
        modal_mass(j) = mj;
    }

    // Damping ratios by ascending frequency: the given ones, then the last
    // given one raised by 1.1 per mode up to 0.7.
    const int kd = std::min(nmodes, n);
    for (int i = 1; i <= kd; ++i) damp_ratios(i) = ((logds(i) * 0.5) / constants::pi) / 100.0;
    for (int i = kd + 1; i <= n; ++i) damp_ratios(i) = std::min(std::pow(1.1, i - kd) * damp_ratios(kd), 0.7);

    // Modal sum S = sum of (zeta omega / m) phi phi^T.
    for (int i = 1; i <= n; ++i) {
        if (eval(i) == massless) continue;
        const int p = iperm(i);
        const double f = (damp_ratios(i) * eval(i)) / modal_mass(p);
        for (int c = 1; c <= n; ++c)
            for (int r = 1; r <= n; ++r) s(r, c) += f * evecs(r, p) * evecs(c, p);
    }

    // C = 2 M (S M).
    farray<double, 2> sm;
    sm.allocate(n, n);
    const double one = 1.0;
    const double two = 2.0;
    const double zero = 0.0;
    const int ldm = m.size(1);
    dgemm_("N", "N", &n, &n, &n, &one, s.data(), &n, m.data(), &ldm, &zero, sm.data(), &n);
    const int ldc = damp_mat.size(1);
    dgemm_("N", "N", &n, &n, &n, &two, m.data(), &ldm, sm.data(), &n, &zero, damp_mat.data(), &ldc);
}

// ---- Rayleigh damping reference ----------------------------------------------

void init_struct_damp_rayleigh() {
    quenmarglobals::error_flag = false;
    logging::log_info_c("********************* Computing structural damping (Rayleigh) *********************");
    auto& ref = model_data::substructure(3).opstate(0);
    ref.rotor_speed = 0.0;
    ref.pitch = 0.0;
    ref.wind_speed = 0.0;
    auto& slot = system_data::opstate_mat(0);
    slot.tcelas = 0.0;
    // One slot serves the full and the blade-only reference: it is rebuilt
    // for the current model, and the other model's reference is gone with it.
    slot.setup_done = false;
    slot.full_model_done = false;
    int iop = 0;
    setup_structural_matrices_3b(iop);
    system_data::rayleigh_damp_blade_only_calculated = system_data::blade_only;
    system_data::rayleigh_damp_calculated = !system_data::blade_only;
}

}  // namespace model_structural_matrices_mod
