// Closed-loop aero-servo-elastic system of one operational point: the open
// loop dx/dt = A x + B u + Bv v + Bvl w, y = C x + D u + Dv v + Dvl w coupled
// with the controller dxc/dt = Ac xc + Bc z, uc = Cc xc + Dc z, where z are the
// plant outputs indx_ztcl and uc adds to the plant inputs indx_utcl.
#include <algorithm>
#include <ctime>

#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "model_reduction_mod.h"
#include "utils/utils/farray.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace model_reduction_mod {

namespace {

using mat = farray<double, 2>;

// c = alpha a op(b) + beta c; with beta 0, c is made anew with the rows of a
// and the columns of op(b). tb "T" multiplies by the transpose of b.
void mul(const mat& a, const mat& b, mat& c, double alpha = 1.0, double beta = 0.0, const char* tb = "N") {
    const bool bt = tb[0] == 'T';
    const int m = a.size(1);
    const int k = a.size(2);
    const int n = bt ? b.size(1) : b.size(2);
    if (beta == 0.0) {
        c.deallocate();
        c.allocate(m, n);
    }
    if (m == 0 || n == 0) return;
    if (k == 0) {
        for (auto& x : c) x *= beta;
        return;
    }
    const int lda = std::max(1, a.size(1)), ldb = std::max(1, b.size(1)), ldc = std::max(1, c.size(1));
    dgemm_("N", tb, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta, c.data(), &ldc);
}

// dst(r0 + i - 1, c0 + j - 1) = blk(i, j) over the whole block.
void place(mat& dst, int r0, int c0, const mat& blk) {
    for (int j = 1; j <= blk.size(2); ++j)
        for (int i = 1; i <= blk.size(1); ++i) dst(r0 + i - 1, c0 + j - 1) = blk(i, j);
}

// The rows indx of m.
mat select_rows(const mat& m, const farray<int, 1>& indx, int count) {
    mat r;
    r.allocate(count, m.size(2));
    for (int j = 1; j <= m.size(2); ++j)
        for (int i = 1; i <= count; ++i) r(i, j) = m(indx(i), j);
    return r;
}

float processor_time() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

}  // namespace

void setup_closedloop_matrices() {
    using namespace system_data;
    const int n = ndim;
    const int m = ndim_u;
    const int p = ndim_y;
    const int nw = 3 * naerosections;
    const int mu = ndim_utcl;
    const int pz = ndim_ztcl;
    const int nc = ndim_xc;
    const int nn = n + nc;
    const int q = pz + mu;

    deallocate_closedloop_matrices();
    amat_ase.allocate(nn, nn);
    bmat_ase.allocate(nn, m);
    bvmat_ase.allocate(nn, 3);
    bvmat_loc_v_ase.allocate(nn, nw);
    cmat_ase.allocate(q, nn);
    dmat_ase.allocate(q, m);
    dvmat_ase.allocate(q, 3);
    dvmat_loc_v_ase.allocate(q, nw);
    emat_ase.allocate(p, nn);
    fmat_ase.allocate(p, m);
    fvmat_ase.allocate(p, 3);
    fvmat_loc_v_ase.allocate(p, nw);

    // Measured rows and driven columns.
    const mat emat = select_rows(cmat, indx_ztcl, pz);
    const mat fmat = select_rows(dmat, indx_ztcl, pz);
    const mat fvmat = select_rows(dvmat, indx_ztcl, pz);
    const mat fvmat_loc = select_rows(dvmat_loc_v, indx_ztcl, pz);
    mat tu_all2tcl;
    tu_all2tcl.allocate(mu, m);
    tu_all2tcl.fill(0.0);
    for (int i = 1; i <= mu; ++i) tu_all2tcl(i, indx_utcl(i)) = 1.0;
    mat btcl, ftcl, dtcl;
    mul(bmat, tu_all2tcl, btcl, 1.0, 0.0, "T");
    mul(fmat, tu_all2tcl, ftcl, 1.0, 0.0, "T");
    mul(dmat, tu_all2tcl, dtcl, 1.0, 0.0, "T");

    model_red_error = false;
    const float t0 = processor_time();

    // Feedback inverse (I - Fz Dc)^-1.
    mat iddcinv;
    iddcinv.allocate(pz, pz);
    iddcinv.fill(0.0);
    for (int i = 1; i <= pz; ++i) iddcinv(i, i) = 1.0;
    mul(ftcl, dcmat, iddcinv, -1.0, 1.0);
    const int ldi = std::max(1, pz);
    imsl_ls::dlinrg(pz, iddcinv.data(), ldi, iddcinv.data(), ldi);
    if (imsl::iercd() != 0) {
        model_red_error = true;
        return;
    }

    mat tmp, tmp2, a11, a12, a21, a22;
    // State matrix.
    mul(dcmat, iddcinv, tmp);
    mul(btcl, tmp, tmp2);
    a11 = amat;
    mul(tmp2, emat, a11, 1.0, 1.0);
    mul(ftcl, ccmat, tmp);
    mul(tmp2, tmp, a12);
    mul(btcl, ccmat, a12, 1.0, 1.0);
    mul(bcmat, iddcinv, tmp);
    mul(tmp, emat, a21);
    mul(ftcl, ccmat, tmp2);
    a22 = acmat;
    mul(tmp, tmp2, a22, 1.0, 1.0);
    place(amat_ase, 1, 1, a11);
    place(amat_ase, n + 1, 1, a21);
    place(amat_ase, 1, n + 1, a12);
    place(amat_ase, n + 1, n + 1, a22);

    // Input matrix.
    mul(dcmat, iddcinv, tmp);
    mul(btcl, tmp, tmp2);
    a11 = bmat;
    mul(tmp2, fmat, a11, 1.0, 1.0);
    mul(bcmat, iddcinv, tmp);
    mul(tmp, fmat, a21);
    place(bmat_ase, 1, 1, a11);
    place(bmat_ase, n + 1, 1, a21);

    // Wind inputs.
    mul(dcmat, iddcinv, tmp);
    mul(btcl, tmp, tmp2);
    a11 = bvmat;
    mul(tmp2, fvmat, a11, 1.0, 1.0);
    a12 = bvmat_loc_v;
    mul(tmp2, fvmat_loc, a12, 1.0, 1.0);
    mul(bcmat, iddcinv, tmp);
    mul(tmp, fvmat, a21);
    mul(tmp, fvmat_loc, a22);
    place(bvmat_ase, 1, 1, a11);
    place(bvmat_ase, n + 1, 1, a21);
    place(bvmat_loc_v_ase, 1, 1, a12);
    place(bvmat_loc_v_ase, n + 1, 1, a22);

    // Loop signals [z; uc] by the closed-loop states.
    mul(iddcinv, emat, a11);
    mul(ftcl, ccmat, tmp);
    mul(iddcinv, tmp, a12);
    tmp2 = tmp;
    mul(dcmat, iddcinv, tmp);
    mul(tmp, emat, a21);
    a22 = ccmat;
    mul(tmp, tmp2, a22, 1.0, 1.0);
    place(cmat_ase, 1, 1, a11);
    place(cmat_ase, pz + 1, 1, a21);
    place(cmat_ase, 1, n + 1, a12);
    place(cmat_ase, pz + 1, n + 1, a22);

    // Plant outputs y by the closed-loop states.
    mul(dcmat, iddcinv, tmp);
    mul(dtcl, tmp, tmp2);
    a11 = cmat;
    mul(tmp2, emat, a11, 1.0, 1.0);
    mul(ftcl, ccmat, tmp);
    mul(dtcl, ccmat, a12);
    mul(tmp2, tmp, a12, 1.0, 1.0);
    place(emat_ase, 1, 1, a11);
    place(emat_ase, 1, n + 1, a12);

    // Inputs u, wind inputs v and local wind inputs w: [z; uc] and y.
    auto input_blocks = [&](const mat& fz, const mat& d, mat& loop, mat& plant) {
        mul(iddcinv, fz, a11);
        mul(dcmat, a11, a21);
        a12 = d;
        mul(dtcl, a21, a12, 1.0, 1.0);
        loop.fill(0.0);
        plant.fill(0.0);
        place(loop, 1, 1, a11);
        place(loop, pz + 1, 1, a21);
        place(plant, 1, 1, a12);
    };
    input_blocks(fmat, dmat, dmat_ase, fmat_ase);
    input_blocks(fvmat, dvmat, dvmat_ase, fvmat_ase);
    input_blocks(fvmat_loc, dvmat_loc_v, dvmat_loc_v_ase, fvmat_loc_v_ase);

    if (verbose >= 2) {
        const float dt = processor_time() - t0;
        logging::log_info_c("Time used for setting up first order equations:" +
                            ffmt::f(static_cast<double>(dt) * 1000.0, 12, 5) + " ms");
    }
}

}  // namespace model_reduction_mod
