/*
 * Assembles the state-space matrices of the controller for one operational point, either from a
 * user-given record or from a diagram of connected blocks. For the diagram, every block writes its
 * own equations into the uncoupled matrices, its wiring goes into three connection matrices, and
 * update_controller then eliminates the internal signals. The results land in acmat, bcmat, ccmat
 * and dcmat of system_data. The uncoupled matrices are shared working storage that is valid just
 * during one update_controller call. The cyclic pitch terms are written into matrices that already
 * exist, so they have to follow the assembly.
 */
#include "model_controller_matrices_mod.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace model_controller_matrices_mod {

// Blocks side by side before wiring: x' = A x + B u and y = C x + D u, where u and y stack the
// inputs and outputs of all blocks.
farray<double, 2> amat_uncoupled;
farray<double, 2> bmat_uncoupled;
farray<double, 2> cmat_uncoupled;
farray<double, 2> dmat_uncoupled;
// Wiring of the block inputs, u = KY y + KV v, with v the external controller inputs; a connection
// is an entry of 1.
farray<double, 2> ky_uncoupled;
farray<double, 2> kv_uncoupled;
// Picks the controller outputs from the block outputs, z = KZ y.
farray<double, 2> kz_uncoupled;

namespace {

// A negative size counts as 0, which gives empty arrays and loops that do not run.
int count(int n) { return std::max(0, n); }

// Dense product a b.
farray<double, 2> matmul(const farray<double, 2>& a, const farray<double, 2>& b) {
    farray<double, 2> c;
    const int n = a.size(1);
    const int m = b.size(2);
    const int kk = a.size(2);
    // The sums below add onto c, so they rely on a fresh allocation being zero. With no inner
    // columns the product stays a zero matrix.
    c.allocate(n, m);
    for (int j = 1; j <= m; ++j)
        for (int l = 1; l <= kk; ++l) {
            const double blj = b(l, j);
            for (int i = 1; i <= n; ++i) c(i, j) += a(i, l) * blj;
        }
    return c;
}

farray<double, 2> matadd(const farray<double, 2>& a, const farray<double, 2>& b) {
    // The result takes the shape of a; b must cover the same index range.
    farray<double, 2> c = a;
    for (int j = 1; j <= a.size(2); ++j)
        for (int i = 1; i <= a.size(1); ++i) c(i, j) += b(i, j);
    return c;
}

void free_uncoupled() {
    amat_uncoupled.deallocate();
    bmat_uncoupled.deallocate();
    cmat_uncoupled.deallocate();
    dmat_uncoupled.deallocate();
    ky_uncoupled.deallocate();
    kv_uncoupled.deallocate();
    kz_uncoupled.deallocate();
}

std::string trim_right(const std::string& s) {
    // Strips trailing blanks so that a padded type name matches the literals it is compared with;
    // a name of blanks alone becomes empty.
    const auto end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

// Controller matrices read from the user-given record of the point, with the
// file's own state count.
void user_defined_controller(int iop) {
    using system_data::acmat;
    using system_data::bcmat;
    using system_data::ccmat;
    using system_data::dcmat;
    const int nx = count(system_data::nops_x);
    const int nz = count(system_data::ndim_ztcl);
    const int nu = count(system_data::ndim_utcl);
    // On this error and the next, the matrices keep the sizes and contents that the caller gave
    // them.
    if (system_data::nops_y != system_data::ndim_ztcl || system_data::nops_u != system_data::ndim_utcl) {
        logging::log_info_c("Error: the user-defined controller has" + ffmt::i(system_data::nops_y, 4) +
                            " inputs and" + ffmt::i(system_data::nops_u, 4) + " outputs, the model measures" +
                            ffmt::i(system_data::ndim_ztcl, 4) + " outputs and drives" +
                            ffmt::i(system_data::ndim_utcl, 4) + " inputs.");
        quenmarglobals::error_flag = true;
        return;
    }
    // The values needed are the 3 leading entries not read here plus the four matrices. With 2
    // states, 1 input and 1 output that is 3 + 4 + 2 + 2 + 1 = 12. The products are formed in long
    // long so that large sizes cannot overflow an int.
    const long long need = 3LL + 1LL * nx * nx + 1LL * nx * nz + 1LL * nu * nx + 1LL * nu * nz;
    const auto& od = system_data::operation_data;
    if (!od.allocated() || iop < od.lbound(2) || iop > od.ubound(2) || od.lbound(1) > 4 ||
        od.ubound(1) < need) {
        logging::log_info_c("Error: the user-defined controller record of operational point" + ffmt::i(iop, 4) +
                            " holds fewer than" + ffmt::i(need, 8) + " values.");
        quenmarglobals::error_flag = true;
        return;
    }
    // The closed loop takes the controller's state count from here on.
    system_data::ndim_xc = nx;
    acmat.allocate(nx, nx);
    bcmat.allocate(nx, nz);
    ccmat.allocate(nu, nx);
    dcmat.allocate(nu, nz);
    // One running index passes through the record, so the order of the four loops is the record
    // layout: A, B, C, D, column by column. In the example with 12 values A takes 4 to 7, B 8 and
    // 9, C 10 and 11, and D 12.
    int j = 4;
    for (int k = 1; k <= nx; ++k)
        for (int m = 1; m <= nx; ++m) acmat(m, k) = od(j++, iop);
    for (int i = 1; i <= nz; ++i)
        for (int k = 1; k <= nx; ++k) bcmat(k, i) = od(j++, iop);
    for (int m = 1; m <= nx; ++m)
        for (int r = 1; r <= nu; ++r) ccmat(r, m) = od(j++, iop);
    for (int l = 1; l <= nz; ++l)
        for (int m = 1; m <= nu; ++m) dcmat(m, l) = od(j++, iop);
}

}  // namespace

int controller_region(int i) {
    // The region 3 threshold is tested first and wins over the others. With thresholds 3, 6 and 10
    // for regions 1, 2 and 3, index 1 gives 0, index 4 gives 1, index 7 gives 2 and index 12 gives
    // 3. An index past the second threshold but not the first falls back to 0.
    if (i >= system_data::iregion3) return 3;
    if (i >= system_data::iregion2) return i >= system_data::iregion1 ? 2 : 0;
    return i >= system_data::iregion1 ? 1 : 0;
}

void deallocate_controller_matrices() {
    if (system_data::acmat.allocated()) system_data::acmat.deallocate();
    if (system_data::bcmat.allocated()) system_data::bcmat.deallocate();
    if (system_data::ccmat.allocated()) system_data::ccmat.deallocate();
    if (system_data::dcmat.allocated()) system_data::dcmat.deallocate();
}

void setup_controller_matrices(int iop) {
    deallocate_controller_matrices();
    const int nx = count(system_data::ndim_xc);
    const int nz = count(system_data::ndim_ztcl);
    const int nu = count(system_data::ndim_utcl);
    // The matrices exist with their model sizes before either path runs, so an early error return
    // still leaves them allocated.
    system_data::acmat.allocate(nx, nx);
    system_data::bcmat.allocate(nx, nz);
    system_data::ccmat.allocate(nu, nx);
    system_data::dcmat.allocate(nu, nz);
    if (model_data::is_user_defined_controller) {
        user_defined_controller(iop);
        return;
    }
    const auto& op = model_data::substructure(3).opstate(iop);
    // The pitch changes sign here, so the gain schedule works with the negative of the stored
    // value.
    update_controller(-op.pitch, op.rotor_speed, op.aero_power);
}

void update_controller(double pitch, double omega, double power) {
    // The region follows system_data::inow, not an argument, so inow must denote the point whose
    // pitch, speed and power are passed.
    const int r = controller_region(system_data::inow);
    const int nx = count(system_data::ndim_xc);
    // Here nu and ny count the inputs and outputs of all blocks together, while nv and nz are the
    // external inputs and outputs. In user_defined_controller nu and nz mean the external outputs
    // and inputs instead.
    const int nu = count(system_data::ndim_uc);
    const int ny = count(system_data::ndim_yc);
    const int nv = count(system_data::ndim_ztcl);
    const int nz = count(system_data::ndim_utcl);
    free_uncoupled();
    amat_uncoupled.allocate(nx, nx);
    bmat_uncoupled.allocate(nx, nu);
    cmat_uncoupled.allocate(ny, nx);
    dmat_uncoupled.allocate(ny, nu);
    ky_uncoupled.allocate(nu, ny);
    kv_uncoupled.allocate(nu, nv);
    kz_uncoupled.allocate(nz, ny);
    farray<double, 2> invg;
    invg.allocate(ny, ny);

    for (int b = 1; b <= model_data::nsub_system; ++b) {
        const auto& block = model_data::sub_system(b);
        update_sub_system(block, pitch, omega, power, r);
        for (int p = 1; p <= block.nu; ++p) {
            // System number 0 marks an external input, whose port number is then the column in KV.
            // Any other number names the block whose output port feeds this input, and its iy
            // gives the position in the stacked outputs.
            const int j = block.input_sysno(p, r);
            if (j != 0)
                ky_uncoupled(block.iu(p, r), model_data::sub_system(j).iy(block.input_portno(p, r), r)) = 1.0;
            else
                kv_uncoupled(block.iu(p, r), block.input_portno(p, r)) = 1.0;
        }
        for (int q = 1; q <= block.ny; ++q) {
            // Port 0 means that the output stays inside the diagram.
            const int o = block.output_portno(q, r);
            if (o != 0) kz_uncoupled(o, block.iy(q, r)) = 1.0;
        }
    }

    // Algebraic loops of the feed-through: G = (I - D KY)^-1.
    const farray<double, 2> dky = matmul(dmat_uncoupled, ky_uncoupled);
    // Inserting u = KY y + KV v into y = C x + D u gives (I - D KY) y = C x + D KV v, which is
    // solvable unless the feed-through loops make the matrix singular.
    for (int j = 1; j <= ny; ++j)
        for (int i = 1; i <= ny; ++i) invg(i, j) = (i == j ? 1.0 : 0.0) - dky(i, j);
    if (ny > 0) {
        // The inverse overwrites its own input, so invg holds G from here on.
        imsl_ls::dlinrg(ny, invg.data(), ny, invg.data(), ny);
        if (imsl::iercd() != 0) {
            logging::log_info_c("Error: the loop matrix of the controller blocks is singular; the controller "
                                "matrices are left zero.");
            quenmarglobals::error_flag = true;
            system_data::acmat.allocate(nx, nx);
            system_data::bcmat.allocate(nx, nv);
            system_data::ccmat.allocate(nz, nx);
            system_data::dcmat.allocate(nz, nv);
            free_uncoupled();
            return;
        }
    }
    // C becomes G C before it is used: both the A and the C matrix of the coupled system need the
    // outputs with the loops already resolved.
    cmat_uncoupled = matmul(invg, cmat_uncoupled);
    const farray<double, 2> dmat_uncstar = matmul(invg, matmul(dmat_uncoupled, kv_uncoupled));
    // An integrator whose output returns through a gain of -2 has D KY = [0 0; -2 0] and G C = [1;
    // -2]. KY hands the -2 to the integrator input, so the coupled A is -2, a decaying state.
    system_data::acmat = matadd(amat_uncoupled, matmul(bmat_uncoupled, matmul(ky_uncoupled, cmat_uncoupled)));
    system_data::bcmat = matmul(bmat_uncoupled, matadd(matmul(ky_uncoupled, dmat_uncstar), kv_uncoupled));
    system_data::ccmat = matmul(kz_uncoupled, cmat_uncoupled);
    system_data::dcmat = matmul(kz_uncoupled, dmat_uncstar);
    free_uncoupled();
}

void update_sub_system(const sub_system_type& block, double pitch, double omega, double power, int region) {
    const std::string type = trim_right(block.type_name);
    if (type == "pi_pitch_col") {
        update_collective_controller(block, pitch, omega, power, region);
        return;
    }
    if (type == "gain") {
        // A static gain: the output is parameter 1 times the input.
        dmat_uncoupled(block.iy(1, region), block.iu(1, region)) = block.parameters(1);
        return;
    }
    const bool second_order = type == "lowpass_filter2" || type == "bandpass_filter" || type == "bandstop_filter";
    // A block of any other type writes nothing, so its rows and columns stay zero while its wiring
    // is still entered.
    if (type != "integrator" && type != "lowpass_filter1" && !second_order) return;
    auto& a = amat_uncoupled;
    auto& b = bmat_uncoupled;
    auto& c = cmat_uncoupled;
    auto& d = dmat_uncoupled;
    const int r = region;
    const int x1 = block.ix(1, r);
    const int u1 = block.iu(1, r);
    const int y1 = block.iy(1, r);
    const double gain = block.parameters(1);
    if (type == "integrator") {
        // The output is the plain integral of the input; parameter 1 is not applied here.
        b(x1, u1) = 1.0;
        c(y1, x1) = 1.0;
        return;
    }
    if (type == "lowpass_filter1") {
        // Parameter 2 is the time constant and must not be 0. At rest the state equals the input,
        // so the output is the gain times the input.
        const double inv_t = 1.0 / block.parameters(2);
        a(x1, x1) = -inv_t;
        b(x1, u1) = inv_t;
        c(y1, x1) = gain;
        return;
    }
    const int x2 = block.ix(2, r);
    // Parameter 2 is a frequency in cycles per unit time: 0.5 gives w = pi. The second-order
    // filters share the states x1 and its rate x2, with the denominator s^2 + 2 zeta w s + w^2.
    const double w = (block.parameters(2) * 2.0) * constants::pi;
    const double zeta = block.parameters(3);
    a(x1, x2) = 1.0;
    a(x2, x1) = -(w * w);
    a(x2, x2) = -((zeta + zeta) * w);
    if (type == "lowpass_filter2") {
        // The input factor w^2 makes x1 equal to a constant input, so the steady output is the
        // gain times the input.
        b(x2, u1) = w * w;
        c(y1, x1) = gain;
    } else if (type == "bandpass_filter") {
        b(x2, u1) = 1.0;
        // Taking the output from the rate x2 removes constant signals. The factor 2 zeta w cancels
        // the damping term at frequency w, where the block passes exactly the gain.
        c(y1, x2) = ((gain + gain) * zeta) * w;
    } else {
        const double zeta_n = block.parameters(4);
        b(x2, u1) = 1.0;
        // Direct path and rate term combine to the numerator s^2 + 2 zeta_n w s + w^2 times the
        // gain. Far from w the gain passes unchanged; at w it is scaled by zeta_n / zeta, so 0.05
        // over 0.5 leaves a tenth.
        c(y1, x2) = ((gain + gain) * (zeta_n - zeta)) * w;
        d(y1, u1) = gain;
    }
}

void update_collective_controller(const sub_system_type& block, double pitch, double omega, double power,
                                  int region) {
    auto& d = dmat_uncoupled;
    const int r = region;
    const auto& torque = model_data::pi_torque_controller;
    const auto& pc = model_data::pi_pitch_controller;
    switch (r) {
        case 0:
        case 2:
            // The proportional gain acts on input 1 and the integral gain on input 2, both as
            // plain feed-through; this block has no state of its own.
            d(block.iy(1, r), block.iu(1, r)) = torque.kp;
            d(block.iy(1, r), block.iu(2, r)) = torque.ki;
            break;
        case 1:
            // Slope of the torque law k omega^2 at the operating speed, 2 k omega.
            d(block.iy(1, r), block.iu(1, r)) = (torque.k + torque.k) * omega;
            break;
        case 3: {
            const double th = pitch;
            // Gain reduction with pitch: k1 = 5, k2 = 0 and th = 0.2 give 1 / (1 + 1) = 0.5. The
            // denominator must not reach 0.
            const double eta = 1.0 / (((pc.k1 * th) + 1.0) + pc.k2 * (th * th));
            double kp = pc.kp * eta;
            const double ki = pc.ki * eta;
            // The additional speed term raises the proportional gain alone and is reduced by the
            // same eta; the integral gain is left as it is.
            if (system_data::rotorspeed_gs) kp = kp + ((1.0 + th * pc.ko1) + (th * th) * pc.ko2) * pc.kp2 * eta;
            d(block.iy(2, r), block.iu(1, r)) = kp;
            d(block.iy(2, r), block.iu(2, r)) = ki;
            // Magnitude of the slope of power / omega over the speed, which needs a nonzero speed:
            // 5e6 W at 1.25 rad/s gives 3.2e6. Without constant power the torque does not depend
            // on input 3.
            d(block.iy(1, r), block.iu(3, r)) = system_data::constant_power ? power / (omega * omega) : 0.0;
            break;
        }
        default:
            break;
    }
}

void update_cyclic_controller(double, double, int ngains, const double* gains) {
    using system_data::acmat;
    using system_data::bcmat;
    using system_data::ccmat;
    // The fixed state, input and output numbers used below need these minimum sizes; the check
    // comes before the first write, so a failure leaves no half-filled matrices.
    if (!acmat.allocated() || !bcmat.allocated() || !ccmat.allocated() || acmat.size(1) < 10 ||
        bcmat.size(1) < 10 || bcmat.size(2) < 4 || ccmat.size(1) < 4 || ccmat.size(2) < 10 || ngains < 3) {
        logging::log_info_c("Error: the cyclic pitch controller needs at least 10 controller states, 4 inputs "
                            "and 4 outputs and three gains; its matrices are not changed.");
        quenmarglobals::error_flag = true;
        return;
    }
    const double wf = model_data::pi_cyclic_controller.filter_frequency;
    const double zeta = model_data::pi_cyclic_controller.filter_damping;
    // Two equal chains occupy states 5 to 7 and 8 to 10: filtered signal, its rate and its
    // integral. For a = 5 the entry (7, 5) feeds the filtered signal into the integral.
    for (int a : {5, 8}) {
        acmat(a, a + 1) = 1.0;
        acmat(a + 1, a) = -(wf * wf);
        acmat(a + 1, a + 1) = -2.0 * zeta * wf;
        acmat(a + 2, a) = 1.0;
    }
    // Inputs 3 and 4 drive the two filters through their rate equations; wf^2 gives them a steady
    // gain of 1.
    bcmat(6, 3) = wf * wf;
    bcmat(9, 4) = wf * wf;
    const double kp = gains[0];
    const double ki = gains[1];
    const double phi = gains[2];
    const double cphi = std::cos(phi);
    const double sphi = std::sin(phi);
    // The two proportional-integral signals are turned by phi before they reach outputs 3 and 4.
    // At phi = pi/2 output 3 takes the second signal and output 4 the negative of the first.
    ccmat(3, 5) = kp * cphi;
    ccmat(4, 5) = -kp * sphi;
    ccmat(3, 7) = ki * cphi;
    ccmat(4, 7) = -ki * sphi;
    ccmat(3, 8) = kp * sphi;
    ccmat(4, 8) = kp * cphi;
    ccmat(3, 10) = ki * sphi;
    ccmat(4, 10) = ki * cphi;
}

}  // namespace model_controller_matrices_mod
