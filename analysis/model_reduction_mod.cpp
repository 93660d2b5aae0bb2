/*
 * Reduces the linearised turbine model of an operational point to a first-order state-space system
 * in modal coordinates. The coordinates are numbered first. Body eigenvectors then fill the
 * reduction basis, the full matrices are projected with it and assembled into the open loop, and
 * quasi-steady aerodynamic states are finally condensed out. The steps pass their data through
 * system_data, model_data and the point store instead of return values, so each relies on the
 * sizes and matrices left by the one before. Failures are logged and reported only through
 * model_red_error, which callers have to read after each step.
 */
#include "model_reduction_mod.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ev.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "analysis/model_controller_matrices_mod.h"
#include "analysis/model_translator_mod.h"
#include "analysis/point_store_mod.h"
#include "utils/io/logging.h"
#include "utils/utils/ffmt.h"

namespace model_reduction_mod {

// setup_phi_indices, computeortoevecs and setup_openloop_matrices reset this flag, while
// loadortoevecs and the condensation only raise it. Read it before the next resetting step, or an
// earlier failure is lost.
bool model_red_error = false;

namespace {

using matrix = farray<double, 2>;

// Clamps a size to zero, so that an empty index range such as first..first-1, or a negative count,
// gives an empty matrix instead of a negative extent.
int count(int n) { return std::max(0, n); }

// std::clock counts processor time from an arbitrary origin, so only the difference of two
// readings means anything.
float cpu_seconds() { return static_cast<float>(std::clock()) / static_cast<float>(CLOCKS_PER_SEC); }

// c (m x n, leading dimension ldc) = op(a) op(b), k the inner extent; the old
// content of c is overwritten.
void gemm(const char* ta, const char* tb, int m, int n, int k, const double* a, int lda, const double* b, int ldb,
          double* c, int ldc) {
    if (m <= 0 || n <= 0) return;
    // With no inner extent every entry is an empty sum, so the result is a block of zeros and BLAS
    // is not called.
    if (k <= 0) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < m; ++i) c[i + static_cast<std::size_t>(j) * ldc] = 0.0;
        return;
    }
    const double one = 1.0;
    // With a zero beta, BLAS does not read c, so its earlier content, even NaN, cannot leak into
    // the result.
    const double zero = 0.0;
    lda = std::max(1, lda);
    ldb = std::max(1, ldb);
    ldc = std::max(1, ldc);
    dgemm_(ta, tb, &m, &n, &k, &one, a, &lda, b, &ldb, &zero, c, &ldc);
}

// Product of two whole matrices: c = a b, c allocated with its shape.
void product(const matrix& a, const matrix& b, matrix& c) {
    // c is allocated before the multiplication reads a and b, so it must be a different matrix
    // from both.
    c.allocate(a.size(1), b.size(2));
    gemm("N", "N", a.size(1), b.size(2), a.size(2), a.data(), a.size(1), b.data(), b.size(1), c.data(), c.size(1));
}

// x = m x, through a copy of x (m square).
void premultiply(const matrix& m, matrix& x) {
    // dgemm must not write into one of its own operands, hence the copy. Because m is square, x
    // keeps its shape and storage.
    const matrix tmp = x;
    gemm("N", "N", x.size(1), x.size(2), m.size(2), m.data(), m.size(1), tmp.data(), tmp.size(1), x.data(),
         x.size(1));
}

// The rows first..first+n-1 and columns c1..c2 of a full matrix as a block.
matrix rows_block(const matrix& a, int first, int n, int c1, int c2) {
    matrix b;
    // A range with c2 below c1 gives zero columns, which is how absent aerodynamic states pass
    // through the projections as empty blocks.
    b.allocate(n, count(c2 - c1 + 1));
    for (int j = c1; j <= c2; ++j)
        for (int i = 1; i <= n; ++i) b(i, j - c1 + 1) = a(first + i - 1, j);
    return b;
}

// p^T x for x (rows of the DOF range in p's row order), result nphis x columns.
void project_left(const matrix& p, const matrix& x, matrix& out) {
    // p and x must have the same number of rows, since the inner extent is taken from p alone and
    // x is not checked against it.
    out.allocate(p.size(2), x.size(2));
    gemm("T", "N", p.size(2), x.size(2), p.size(1), p.data(), p.size(1), x.data(), x.size(1), out.data(),
         out.size(1));
}

void release(matrix& a) {
    if (a.allocated()) a.deallocate();
}

// ---- Overview of the reduced coordinates ----

void overview() {
    logging::log_plain_line(
        "********************* Overview of system DOFs after locking substructure *********************");
    // Substructure 3 is listed once, with the indices of its first copy; the further blade-group
    // copies show up only in the nphis3 total.
    for (int s = 1; s <= 3; ++s) {
        const auto& sub = model_data::substructure(s);
        logging::log_plain_line("substructure: " + ffmt::i(s, 1) + (sub.locked ? " is rigid." : " is flexbile."));
        for (int b = 1; b <= sub.nbodies; ++b) {
            const auto& body = sub.body_data(b);
            logging::log_plain_line("  Body: " + body.name + " i1phi_global: " + ffmt::i(body.iphi_first, 3) +
                                    " i1dof_global: " + ffmt::i(body.idof_first, 3) +
                                    " i2dof_global: " + ffmt::i(body.idof_last, 3));
            for (int k = 1; k <= body.nbear; ++k) {
                const auto& bear = body.bear_data(k);
                logging::log_plain_line("  Bearing: " + bear.name + " iphi_global: " + ffmt::i(bear.iphi, 3) +
                                        " idof_global: " + ffmt::i(bear.idof_global, 3));
            }
        }
    }
    logging::log_plain_line("nphis:                " + ffmt::i(system_data::nphis, 3));
    logging::log_plain_line("nphis3:               " + ffmt::i(system_data::nphis3, 3));
    logging::log_plain_line("phi_per_node:         " + ffmt::i(system_data::phi_per_node, 3));
}

// ---- Body bases ----

// The body basis of body b of substructure s at point iop, shaped to the
// body's DOFs and at least its reduced coordinates, set to the bearing block.
matrix& bearing_only_basis(int s, int b, int iop) {
    const auto& body = model_data::substructure(s).body_data(b);
    auto& basis = model_data::substructure(s).opstate(iop).body_kine(b).phi_mat;
    // The storage is renewed only if the row count differs or columns are lacking, and the column
    // count never shrinks. A basis with 8 columns whose body is now locked to 2 coordinates keeps
    // all 8, with columns 3 to 8 zero, so readers must limit themselves to body.nphis.
    if (!basis.allocated() || basis.size(1) != count(body.ndofs) || basis.size(2) < count(body.nphis))
        basis.allocate(count(body.ndofs), std::max(count(body.nphis), basis.allocated() ? basis.size(2) : 0));
    basis.fill(0.0);
    // Bearing r owns both DOF r and coordinate r of its body, so the bearing block is diagonal and
    // holds the bearing directions.
    for (int r = 1; r <= body.nbear; ++r) basis(r, r) = body.bear_data(r).direction;
    return basis;
}

// After a failure at body b of substructure s, the bodies not yet reached get
// their bearing blocks only: no basis of an earlier build stays in use.
void clear_remaining_bases(int s, int b, int iop, int last_sub) {
    // Body b itself needs no treatment, because computeortoevecs gives it its bearing block before
    // trying the eigen-solution. Later substructures start again at body 1.
    for (int t = s; t <= last_sub; ++t) {
        const int nb = model_data::substructure(t).nbodies;
        for (int k = (t == s ? b + 1 : 1); k <= nb; ++k) bearing_only_basis(t, k, iop);
    }
}

// ---- First-order assembly ----

struct projections {
    // State equation couplings have one row per stall state and one column per coordinate;
    // vtafor_ds is the transposed shape, coordinates by states, and is later multiplied by the
    // inverse modal mass.
    matrix ku2ds, cu2ds, vtafor_ds;
    // The same three blocks for the inflow states, filled only when dyninflow is nonzero.
    matrix ku2di, cu2di, vtafor_di;
    // Generalised forces of the control and wind inputs, one row per coordinate; they stay
    // unallocated when inputs are not wanted.
    matrix vtbmat, vtbvmat, vtbvmat_loc_v;
};

std::string openloop_timing_line(float t0, float t1) {
    // The difference is in seconds and is written in milliseconds: 0.0125 s appears as 12.5 ms.
    const float dt = t1 - t0;
    return "Time used for setting up first order equations:" + ffmt::f(static_cast<double>(dt) * 1000.0, 12, 5) +
           " ms";
}

}  // namespace

// ---- Reduced coordinates after locking ----

void setup_phi_indices() {
    // On this return the numbering, the totals and model_red_error all keep their previous values.
    if (!model_translator_mod::analysis_model_ready("the modal coordinates of the substructures")) return;
    const int p = system_data::phi_per_node;
    int n = 0;
    for (int s = 1; s <= 3; ++s) {
        auto& sub = model_data::substructure(s);
        sub.nphis = 0;
        sub.iphi_first = n + 1;
        for (int b = 1; b <= sub.nbodies; ++b) {
            auto& body = sub.body_data(b);
            // Locking removes the elastic coordinates but keeps the bearings. With p = 4, a body
            // with 1 bearing and 10 elements has 41 coordinates when flexible and 1 when locked.
            body.nphis = sub.locked ? body.nbear : body.nbear + p * body.nelem;
            body.iphi_first = n + 1;
            sub.nphis += body.nphis;
            // Within a body the bearing coordinates come first and the elastic ones follow; the
            // body bases and their assembly rely on this order.
            for (int k = 1; k <= body.nbear; ++k) body.bear_data(k).iphi = n + k;
            n += body.nbear;
            if (!sub.locked) n += p * body.nelem;
        }
    }
    const auto& subs = model_data::substructure;
    // The running count n covers one copy of substructure 3, whereas the total needs one per
    // blade. With 12, 6 and 10 coordinates and nblades3 = 3 this gives 12 + 6 + 30 = 48.
    system_data::nphis3 = subs(1).nphis + subs(2).nphis + system_data::nblades3 * subs(3).nphis;
    // The DOFs of the external systems are not reduced: each is its own coordinate, numbered after
    // the structural ones.
    system_data::nphis = system_data::nphis3 + system_data::ndofs_esys_assembled;
    if ((system_data::verbose & 1) != 0) overview();
    if (system_data::nphis == 0) {
        logging::log_plain_line(" ERROR: There are no structural DOFs left. Please unlock a substructure.");
        model_red_error = true;
    } else {
        model_red_error = false;
    }
}

// ---- Open-loop storage ----

void allocate_openloop_matrices(bool no_inputs_outputs, int nstates, int nphis) {
    // Everything is released first, so that a build without inputs and outputs does not keep B, C
    // or D matrices of an earlier build with other dimensions.
    deallocate_openloop_matrices();
    const int ns = count(nstates);
    const int np = count(nphis);
    // The assembly writes only the nonzero entries and depends on the new matrices starting at
    // zero.
    system_data::amat.allocate(ns, ns);
    system_data::vtktotv.allocate(np, np);
    system_data::vtctotv.allocate(np, np);
    system_data::vtmtotv.allocate(np, np);
    if (no_inputs_outputs) return;
    const int nu = count(system_data::ndim_u);
    const int ny = count(system_data::ndim_y);
    // Three columns per aerodynamic section, so 20 sections give 60 columns.
    const int nloc = count(3 * system_data::naerosections);
    system_data::bmat.allocate(ns, nu);
    system_data::bvmat.allocate(ns, 3);
    system_data::bvmat_loc_v.allocate(ns, nloc);
    system_data::cmat.allocate(ny, ns);
    system_data::dmat.allocate(ny, nu);
    system_data::dvmat.allocate(ny, 3);
    system_data::dvmat_loc_v.allocate(ny, nloc);
}

void deallocate_openloop_matrices() {
    using namespace system_data;
    release(amat);
    release(bmat);
    release(bvmat);
    release(bvmat_loc_v);
    release(cmat);
    release(dmat);
    release(dvmat);
    release(dvmat_loc_v);
    release(vtmtotv);
    release(vtctotv);
    release(vtktotv);
}

// ---- Reduction basis ----

void setup_phi_matrix(int iop, int nphis, int ndofs) {
    auto& phi = system_data::opstate_mat(iop).phi_mat;
    phi.allocate(count(ndofs), count(nphis));
    // Equal counts mean that nothing is reduced. The body bases are then neither rebuilt nor read,
    // and model_red_error is left as it was.
    if (nphis != ndofs) {
        computeortoevecs(iop);
        // The assembly also runs after a failed eigen-solution: the affected bodies then
        // contribute only their bearing columns, and the flag stays raised because loading never
        // clears it.
        loadortoevecs(iop);
        return;
    }
    // Only the diagonal is written; the zeros elsewhere come from the allocation above.
    for (int j = 1; j <= ndofs; ++j) phi(j, j) = 1.0;
}

void loadortoevecs(int iop) {
    auto& phi = system_data::opstate_mat(iop).phi_mat;
    phi.fill(0.0);
    // Number of copies in addition to the first, per substructure. Only the third one is repeated,
    // and only when the whole turbine is analysed.
    int ncopies[3] = {0, 0, 0};
    int first_sub = 1;
    int d = 0;
    int p = 0;
    const auto& subs = model_data::substructure;
    if (!system_data::blade_only) {
        ncopies[2] = system_data::nblades3 - 1;
        for (int k = 1; k <= system_data::ndofs_esys_assembled; ++k) {
            const int r = system_data::ndofs3 + k;
            const int c = system_data::nphis3 + k;
            if (r <= phi.size(1) && c <= phi.size(2)) phi(r, c) = 1.0;
        }
    } else {
        // In a blade-only analysis substructure 3 is the whole system, so d and p shift its first
        // DOF and first coordinate to 1. With idof_first = 301, d is 300 and global DOF 301
        // becomes row 1.
        first_sub = 3;
        d = subs(3).idof_first - 1;
        p = subs(1).nphis + subs(2).nphis;
    }
    // Stride between blade-group copies in rows and columns. With idof_first = 301, gd = 100 and d
    // = 0, the first DOF of the copy c = 2 lands in row 301 + 200 = 501.
    const int gd = subs(3).ndofs;
    const int gp = subs(3).nphis;
    bool outside = false;
    for (int s = first_sub; s <= 3; ++s) {
        const auto& sub = subs(s);
        for (int b = 1; b <= sub.nbodies; ++b) {
            const auto& body = sub.body_data(b);
            const auto& basis = sub.opstate(iop).body_kine(b).phi_mat;
            if (!basis.allocated()) continue;
            // The basis may carry spare columns from an earlier, larger numbering; copying them
            // would overwrite columns of the next body.
            const int ncols = std::min(body.nphis, basis.size(2));
            const int nrows = std::min(body.ndofs, basis.size(1));
            for (int j = 1; j <= ncols; ++j)
                for (int i = 1; i <= nrows; ++i)
                    for (int c = 0; c <= ncopies[s - 1]; ++c) {
                        const int r = body.idof_first + i - 1 - d + c * gd;
                        const int q = body.iphi_first + j - 1 - p + c * gp;
                        // An entry outside the basis is skipped and remembered, so the fitting
                        // entries are still stored and a single error line is written after the
                        // loops.
                        if (r < 1 || r > phi.size(1) || q < 1 || q > phi.size(2)) {
                            outside = true;
                            continue;
                        }
                        phi(r, q) = basis(i, j);
                    }
        }
    }
    if (outside) {
        logging::log_plain_line(" ERROR in LoadOrtoEvecs: a body basis lies outside the reduction basis.");
        model_red_error = true;
    }
}

void computeortoevecs(int iop) {
    model_red_error = false;
    const int first_sub = system_data::blade_only ? 3 : 1;
    // The body bases serve the reduction basis of the point being set up:
    // those of the other operational points are released (the reference
    // state keeps its own), so that memory does not grow with the points.
    for (int s = 1; s <= 3; ++s) {
        auto& sub = model_data::substructure(s);
        // Starting at 1 or above keeps any point with a lower index out of the release.
        for (int p = std::max(1, sub.opstate.lbound(1)); p <= sub.opstate.ubound(1); ++p) {
            if (p == iop) continue;
            for (int b = 1; b <= sub.nbodies; ++b) sub.opstate(p).body_kine(b).phi_mat.deallocate();
        }
    }
    const auto& om = point_store_mod::point(iop);
    const auto& tm = om.tm;
    const auto& tkelas = om.tkelas;
    for (int s = first_sub; s <= 3; ++s) {
        const auto& sub = model_data::substructure(s);
        for (int b = 1; b <= sub.nbodies; ++b) {
            const auto& body = sub.body_data(b);
            // The bearing block is stored before any check, so a locked body, a body without
            // elastic DOFs and a failed body all end with a defined basis.
            matrix& basis = bearing_only_basis(s, b, iop);
            if (sub.locked) continue;
            const int n = body.ndofs - body.nbear;
            // The elastic DOFs follow the bearing DOFs of the body: with idof_first = 41 and 2
            // bearings they start at global DOF 43.
            const int first = body.idof_first + body.nbear;
            const int nmodes = body.nphis - body.nbear;
            // An eigenproblem of order n yields n vectors, so more modal coordinates than elastic
            // DOFs cannot be filled.
            if (nmodes > n) {
                logging::log_plain_line(" ERROR in ComputeOrtoEvecs: body " + body.name + " has " + ffmt::i(n, 3) +
                                        " elastic DOFs for" + ffmt::i(nmodes, 4) + " modal coordinates.");
                model_red_error = true;
                clear_remaining_bases(s, b, iop, 3);
                return;
            }
            if (n <= 0) continue;
            matrix a, bm, evecs;
            farray<double, 1> eval;
            farray<int, 1> imaxloc;
            a.allocate(n, n);
            bm.allocate(n, n);
            // Only the body's own diagonal block is taken. Leaving out its bearing rows holds the
            // bearings fixed, and coupling to other bodies returns later, when the full matrices
            // are projected.
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i) {
                    a(i, j) = tm(first + i - 1, first + j - 1);
                    bm(i, j) = tkelas(first + i - 1, first + j - 1);
                }
            eval.allocate(n);
            evecs.allocate(n, n);
            imaxloc.allocate(n);
            // Mass block as A, stiffness block as B: the largest eigenvalue
            // 1/omega^2 (the lowest frequency) comes first.
            imsl_ev::dgvcsp(n, a.data(), n, bm.data(), n, eval.data(), evecs.data(), n);
            const int code = imsl::iercd();
            if (code != 0) {
                logging::log_plain_line(" ERROR in ComputeOrtoEvecs with LAPACK routine dsygv, info = " +
                                        ffmt::i(code, 3));
                model_red_error = true;
                clear_remaining_bases(s, b, iop, 3);
                return;
            }
            // An eigenvector is determined only up to its sign; fixing it keeps the modal
            // coordinates from flipping between points or library builds.
            orient_eigenvectors(evecs, imaxloc);
            // Taking the leading columns keeps the lowest frequencies. The offset by nbear leaves
            // the bearing block and the elastic block uncoupled within the basis.
            for (int j = 1; j <= nmodes; ++j)
                for (int i = 1; i <= n; ++i) basis(body.nbear + i, body.nbear + j) = evecs(i, j);
        }
    }
}

void orient_eigenvectors(farray<double, 2>& evecs, farray<int, 1>& imaxloc) {
    const int n = evecs.size(1);
    for (int k = 1; k <= evecs.size(2); ++k) {
        // Starting at minus infinity lets the first component win even if it is zero, and the
        // strict comparison keeps the first of equals. The column (0.3, -0.8, 0.8) gives row 2 and
        // becomes (-0.3, 0.8, -0.8). If all components are NaN, row 1 remains.
        double best = -std::numeric_limits<double>::infinity();
        imaxloc(k) = 1;
        for (int i = 1; i <= n; ++i)
            if (std::abs(evecs(i, k)) > best) {
                best = std::abs(evecs(i, k));
                imaxloc(k) = i;
            }
        if (n > 0 && evecs(imaxloc(k), k) < 0.0)
            for (int i = 1; i <= n; ++i) evecs(i, k) = -evecs(i, k);
    }
}

// ---- Projection and first-order assembly ----

void setup_openloop_matrices(int iop, int nphis, int naerostates_ds, int naerostates_di, bool structural_only,
                             bool no_inputs_outputs) {
    using namespace system_data;
    const int nds = count(naerostates_ds);
    const int ndi = count(naerostates_di);
    const int np = count(nphis);
    // The old open loop is gone from here on, so an error return below leaves matrices of the new
    // size whose state matrix is still zero.
    allocate_openloop_matrices(no_inputs_outputs, nds + 2 * np + ndi, np);
    const float t0 = cpu_seconds();
    model_red_error = false;

    const auto& om = point_store_mod::point(iop);
    const matrix& phi = om.phi_mat;
    int first = 1;
    int last = om.tk.size(1);
    // A blade-only analysis uses just the DOF range of substructure 3 within the full matrices;
    // otherwise the range covers them completely.
    if (blade_only) {
        first = model_data::substructure(3).idof_first;
        last = model_data::substructure(3).idof_last;
    }
    const int n = count(last - first + 1);
    // The projections hand raw pointers to BLAS with n and np as extents, so a basis of another
    // shape would be read out of bounds.
    if (!phi.allocated() || phi.size(1) != n || phi.size(2) != np) {
        logging::log_plain_line(
            " ERROR in setup of first order aeroelastic matrices: the reduction basis does not fit the system.");
        model_red_error = true;
        return;
    }
    const bool with_di = dyninflow != 0;
    // Inputs need both the aerodynamic part and the input matrices; the modal rows below use this
    // to decide whether B, Bv and Bv_loc are filled.
    const bool with_inputs = !structural_only && !no_inputs_outputs;

    // Structural projections: the summed DOF block times P, then P^T times that.
    matrix tmp, tmp2;
    tmp.allocate(n, n);
    tmp2.allocate(n, np);
    // Computes P^T X P in two steps through the n x np buffer; out must already be np x np.
    auto project = [&](matrix& out) {
        gemm("N", "N", n, np, n, tmp.data(), n, phi.data(), n, tmp2.data(), n);
        gemm("T", "N", np, np, n, phi.data(), n, tmp2.data(), n, out.data(), np);
    };
    // Adds onto tmp, so tmp has to be cleared before each new sum.
    auto sum_block = [&](const matrix& x) {
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) tmp(i, j) += x(first + i - 1, first + j - 1);
    };
    tmp.fill(0.0);
    sum_block(om.tk);
    sum_block(om.tkelas);
    // The aerodynamic and steady-force stiffness enter only in the aeroelastic case; a
    // structural-only build keeps the point's own tk and tkelas.
    if (!structural_only) {
        sum_block(steadyforce_tk);
        sum_block(aero_tk);
    }
    project(vtktotv);
    tmp.fill(0.0);
    sum_block(om.tc);
    if (!structural_only) sum_block(aero_tc);
    project(vtctotv);
    tmp.fill(0.0);
    sum_block(om.tm);
    project(vtmtotv);
    // The two lambdas above refer to these buffers and must not be called after this point.
    tmp.deallocate();
    tmp2.deallocate();

    projections pr;
    if (!structural_only) {
        // Couplings of the reduced coordinates into the aerodynamic state
        // equations and the generalised forces of the aerodynamic states.
        const matrix ku_ds = rows_block(aero_ku2ds, 1, nds, first, last);
        const matrix cu_ds = rows_block(aero_cu2ds, 1, nds, first, last);
        product(ku_ds, phi, pr.ku2ds);
        product(cu_ds, phi, pr.cu2ds);
        project_left(phi, rows_block(aero_fds2u, first, n, 1, nds), pr.vtafor_ds);
        if (with_di) {
            product(rows_block(aero_ku2di, 1, ndi, first, last), phi, pr.ku2di);
            product(rows_block(aero_cu2di, 1, ndi, first, last), phi, pr.cu2di);
            project_left(phi, rows_block(aero_fdi2u, first, n, 1, ndi), pr.vtafor_di);
        }
        if (!no_inputs_outputs) {
            // The input matrices are read from row 1, not from first, so their rows must follow
            // the numbering of the analysed system, also for a single blade.
            project_left(phi, rows_block(dofbmat, 1, n, 1, dofbmat.size(2)), pr.vtbmat);
            project_left(phi, rows_block(aero_tb_wind, 1, n, 1, aero_tb_wind.size(2)), pr.vtbvmat);
            project_left(phi, rows_block(aero_tb_wind_loc_v, 1, n, 1, aero_tb_wind_loc_v.size(2)),
                         pr.vtbvmat_loc_v);
        }
    }

    // Inverse of the modal mass, in place.
    if (np > 0) {
        // From here on vtmtotv holds the inverse modal mass, not the mass, and it is left that way
        // for later users.
        imsl_ls::dlinrg(np, vtmtotv.data(), np, vtmtotv.data(), np);
        const int code = imsl::iercd();
        if (code != 0) {
            logging::log_plain_line(" ERROR in setup of first order aeroelastic matrices with DLINRG, INFO = " +
                                    ffmt::i(code, 3));
            model_red_error = true;
            return;
        }
    }
    // vtktotv and vtctotv likewise become M^-1 K and M^-1 C. The projected matrices seen after
    // this function are therefore mass-scaled.
    premultiply(vtmtotv, vtktotv);
    premultiply(vtmtotv, vtctotv);
    if (!structural_only) {
        premultiply(vtmtotv, pr.vtafor_ds);
        if (with_di) premultiply(vtmtotv, pr.vtafor_di);
    }
    if (with_inputs) {
        premultiply(vtmtotv, pr.vtbmat);
        premultiply(vtmtotv, pr.vtbvmat);
        premultiply(vtmtotv, pr.vtbvmat_loc_v);
    }

    // Modal rows: dq/dt = q', dq'/dt = -M^-1 (K q + C q' + F_ds x_ds + F_di x_di) + M^-1 (B u + ...).
    const int o = ndi + nds;
    for (int i = 1; i <= np; ++i) {
        amat(o + i, o + np + i) = 1.0;
        const int r = o + np + i;
        if (!structural_only) {
            if (with_di)
                for (int j = 1; j <= ndi; ++j) amat(r, j) = -pr.vtafor_di(i, j);
            for (int j = 1; j <= nds; ++j) amat(r, ndi + j) = -pr.vtafor_ds(i, j);
        }
        for (int j = 1; j <= np; ++j) {
            amat(r, o + j) = -vtktotv(i, j);
            amat(r, o + np + j) = -vtctotv(i, j);
        }
        if (with_inputs) {
            for (int j = 1; j <= pr.vtbmat.size(2); ++j) bmat(r, j) = pr.vtbmat(i, j);
            for (int j = 1; j <= pr.vtbvmat.size(2); ++j) bvmat(r, j) = pr.vtbvmat(i, j);
            for (int j = 1; j <= pr.vtbvmat_loc_v.size(2); ++j) bvmat_loc_v(r, j) = pr.vtbvmat_loc_v(i, j);
        }
    }

    if (!structural_only) {
        const auto& sub3 = model_data::substructure(3);
        const int nb = sub3.nbodies;
        // The aerodynamic sections and their state counts are taken from the last body of
        // substructure 3.
        const auto& aero = sub3.body_aero_data(nb);
        const int nds_sec = aero.nds_states;
        const int ndi_sec = aero.ndi_states;
        const auto& op = sub3.opstate(iop);
        const double omega = op.rotor_speed;
        const int nblocks = blade_only ? 1 : nblades3;
        // State number of inflow state k of section s in blade block b. With 40 states per block
        // and 2 per section, b = 2, s = 3, k = 1 gives 40 + 4 + 1 = 45.
        auto di = [&](int b, int s, int k) { return (b - 1) * naerostates_di_bld + ndi_sec * (s - 1) + k; };
        // The stall states follow all inflow states, hence the added ndi; the result is a row of
        // A, not a row of the aero_ matrices.
        auto ds = [&](int b, int s, int k) { return ndi + (b - 1) * naerostates_ds_bld + nds_sec * (s - 1) + k; };

        if (with_di) {
            for (int s = 1; s <= naerosections; ++s) {
                const auto& sec = op.body_aero_state(nb).aerosec_state(s);
                for (int a = 1; a <= ndi_sec; ++a)
                    for (int b = 1; b <= nblocks; ++b) {
                        const int r = di(b, s, a);
                        // The signs here are opposite to those of the stall equations below: the
                        // section matrix and the structural couplings enter with plus and the wind
                        // with minus, while the stall rows use minus and plus.
                        for (int c = 1; c <= ndi_sec; ++c) amat(r, di(b, s, c)) = sec.amat_di(a, c);
                        for (int k = 1; k <= nds_sec; ++k) {
                            // Both directions of the coupling between inflow and stall are set
                            // here, so they exist only with inflow states. The later stall loop
                            // writes other entries and leaves these alone.
                            amat(r, ds(b, s, k)) = -sec.tmat_ds2di(a, k);
                            amat(ds(b, s, k), r) = sec.tmat_di2ds(k, a);
                        }
                        for (int j = 1; j <= np; ++j) {
                            amat(r, o + j) = pr.ku2di(r, j);
                            amat(r, o + np + j) = pr.cu2di(r, j);
                        }
                    }
            }
            if (!no_inputs_outputs && ndi >= 1) {
                for (int j = 1; j <= ndi; ++j) {
                    for (int c = 1; c <= bvmat.size(2); ++c) bvmat(j, c) = -aero_b2di_wind(j, c);
                    for (int c = 1; c <= bvmat_loc_v.size(2); ++c) bvmat_loc_v(j, c) = -aero_b2di_wind_loc_v(j, c);
                }
                for (int f = 1; f <= model_data::nbeta_inputs; ++f) {
                    const auto& in = model_data::beta_input(f);
                    // The flap record names an input number, which is mapped to its column of B;
                    // that column gets direct entries in the inflow rows, next to the modal rows
                    // filled earlier.
                    const int col = model_controller_matrices_mod::plant_input_column(in.input_no);
                    if (col < 1 || col > bmat.size(2) || in.flap_column < 1 ||
                        in.flap_column > aero_b2di_beta.size(2))
                        continue;  // refused with its error line by the plant input matrix
                    for (int j = 1; j <= ndi; ++j) bmat(j, col) = aero_b2di_beta(j, in.flap_column);
                }
            }
        }

        for (int s = 1; s <= naerosections; ++s) {
            const auto& sec = op.body_aero_state(nb).aerosec_state(s);
            for (int k = 1; k <= nds_sec; ++k) {
                for (int b = 1; b <= nblocks; ++b) {
                    const int r = ds(b, s, k);
                    for (int c = 1; c <= nds_sec; ++c) amat(r, ds(b, s, c)) = -sec.amat_ds(k, c);
                }
                // Blocks 2 and 3 hold the cosine and sine components, whose time derivatives mix
                // through the rotating frame. Fewer than three blocks, or a single blade, have no
                // such pair, and block 1 is left without this term.
                if (!blade_only && nblocks >= 3) {
                    // Rotor-speed coupling of the cosine and sine components.
                    const int r2 = ds(2, s, k);
                    const int r3 = ds(3, s, k);
                    amat(r2, r3) = -omega;
                    amat(r3, r2) = omega;
                }
                for (int b = 1; b <= nblocks; ++b) {
                    const int r = ds(b, s, k);
                    for (int j = 1; j <= np; ++j) {
                        // r counts from the first inflow state while the projected blocks count
                        // from the first stall state, so ndi is subtracted: with ndi = 6, state 7
                        // reads row 1.
                        amat(r, o + j) = -pr.ku2ds(r - ndi, j);
                        amat(r, o + np + j) = -pr.cu2ds(r - ndi, j);
                    }
                    if (!no_inputs_outputs) {
                        for (int c = 1; c <= bvmat.size(2); ++c) bvmat(r, c) = aero_b2ds_wind(r - ndi, c);
                        for (int c = 1; c <= bvmat_loc_v.size(2); ++c)
                            bvmat_loc_v(r, c) = aero_b2ds_wind_loc_v(r - ndi, c);
                    }
                }
            }
        }
    }

    const float t1 = cpu_seconds();
    if (verbose >= 2) logging::log_plain_line(openloop_timing_line(t0, t1));
}

// ---- Condensation of quasi-steady aerodynamic states ----

void reduce_aero_states_openloop_matrices(int nphis, int naerostates_ds, int naerostates_di, bool no_inputs_outputs) {
    using namespace system_data;
    const int ds = count(naerostates_ds);
    const int di = count(naerostates_di);
    const int nn = amat.allocated() ? amat.size(1) : 0;
    // Stall states are removed as a whole if quasi_steady_ds is set, inflow states as a whole if
    // dyninflow is exactly 1; other nonzero values keep them dynamic.
    const int q = (quasi_steady_ds ? ds : 0) + (dyninflow == 1 ? di : 0);
    const int d = nn - q;
    // Both counts are stored before the early return, so they are also valid when nothing is
    // condensed; the index lists are renewed only when q is at least 1.
    n_quasi_steady = q;
    n_dynamic_states = d;
    if (q < 1) return;

    i_quasi_steady.allocate(q);
    i_dynamic_states.allocate(count(d));
    {
        int iq = 0;
        int id = 0;
        // Both lists keep the original state order. With 2 inflow, 3 stall and 2 modal states and
        // only stall quasi-steady, the lists are 3, 4, 5 and 1, 2, 6, 7.
        for (int k = 1; k <= nn; ++k) {
            const bool is_di = k <= di;
            const bool is_ds = k > di && k <= di + ds;
            const bool quasi = (is_di && dyninflow == 1) || (is_ds && quasi_steady_ds);
            if (quasi)
                i_quasi_steady(++iq) = k;
            else
                i_dynamic_states(++id) = k;
        }
    }
    inverse_adyn_aero.allocate(q, q);
    inva11a12.allocate(q, count(d));

    auto gather = [](const matrix& a, const farray<int, 1>& rows, const farray<int, 1>& cols) {
        matrix b;
        b.allocate(rows.size(1), cols.size(1));
        for (int j = 1; j <= cols.size(1); ++j)
            for (int i = 1; i <= rows.size(1); ++i) b(i, j) = a(rows(i), cols(j));
        return b;
    };
    auto gather_rows = [](const matrix& a, const farray<int, 1>& rows) {
        matrix b;
        b.allocate(rows.size(1), a.size(2));
        for (int j = 1; j <= a.size(2); ++j)
            for (int i = 1; i <= rows.size(1); ++i) b(i, j) = a(rows(i), j);
        return b;
    };
    auto gather_cols = [](const matrix& a, const farray<int, 1>& cols) {
        matrix b;
        b.allocate(a.size(1), cols.size(1));
        for (int j = 1; j <= cols.size(1); ++j)
            for (int i = 1; i <= a.size(1); ++i) b(i, j) = a(i, cols(j));
        return b;
    };
    // Index 1 marks quasi-steady and 2 dynamic states. Setting dx1/dt = 0 gives x1 = -A11^-1 (A12
    // x2 + B1 u), which is then inserted into the equations of x2 and the outputs. All blocks are
    // copies, because the originals are released below.
    matrix amat11 = gather(amat, i_quasi_steady, i_quasi_steady);
    const matrix amat12 = gather(amat, i_quasi_steady, i_dynamic_states);
    const matrix amat21 = gather(amat, i_dynamic_states, i_quasi_steady);
    const matrix amat22 = gather(amat, i_dynamic_states, i_dynamic_states);
    matrix bmat1, bmat2, bvmat1, bvmat2, bvmat_loc_v1, bvmat_loc_v2, cmat1, cmat2;
    if (!no_inputs_outputs) {
        bmat1 = gather_rows(bmat, i_quasi_steady);
        bmat2 = gather_rows(bmat, i_dynamic_states);
        bvmat1 = gather_rows(bvmat, i_quasi_steady);
        bvmat2 = gather_rows(bvmat, i_dynamic_states);
        bvmat_loc_v1 = gather_rows(bvmat_loc_v, i_quasi_steady);
        bvmat_loc_v2 = gather_rows(bvmat_loc_v, i_dynamic_states);
        // The output matrices are corrected as well, and setup_openloop_matrices only allocates
        // them, so their rows have to be filled before the condensation is called.
        cmat1 = gather_cols(cmat, i_quasi_steady);
        cmat2 = gather_cols(cmat, i_dynamic_states);
    }

    // The inverse replaces amat11, which is why this block alone among the partitions of A is not
    // const.
    imsl_ls::dlinrg(q, amat11.data(), q, amat11.data(), q);
    const int code = imsl::iercd();
    if (code != 0) {
        // The open loop stays uncondensed; the callers see the flag.
        logging::log_plain_line(" ERROR in condensation of quasi-steady aerodynamic states with DLINRG, INFO = " +
                                ffmt::i(code, 3));
        model_red_error = true;
        return;
    }
    inverse_adyn_aero = amat11;
    matrix tmp;
    // Kept in system_data together with the inverse: without inputs, the removed states follow
    // from the remaining ones as x1 = -inva11a12 x2.
    product(amat11, amat12, inva11a12);
    // tmp is A21 A11^-1, shared by the corrections of A and of the three input matrices.
    product(amat21, amat11, tmp);

    // New storage at the condensed order; the projected modal matrices and
    // the feed-through matrices keep their values.
    const matrix keep_k = vtktotv, keep_c = vtctotv, keep_m = vtmtotv;
    const matrix keep_d = dmat, keep_dv = dvmat, keep_dw = dvmat_loc_v;
    allocate_openloop_matrices(no_inputs_outputs, ndim, nphis);
    vtktotv = keep_k;
    vtctotv = keep_c;
    vtmtotv = keep_m;

    // x = x2 - t y2, x (m x k) allocated with its shape from x2.
    auto subtract_product = [](matrix& x, const matrix& x2, const matrix& t, const matrix& y) {
        matrix p;
        product(t, y, p);
        x = x2;
        for (int j = 1; j <= x.size(2); ++j)
            for (int i = 1; i <= x.size(1); ++i) x(i, j) -= p(i, j);
    };
    // With scalars A11 = -10, A12 = 1, A21 = 5 and A22 = -1, tmp is -0.5 and the condensed value
    // is -1 + 0.5 = -0.5.
    subtract_product(amat, amat22, tmp, amat12);
    if (no_inputs_outputs) return;
    subtract_product(bmat, bmat2, tmp, bmat1);
    subtract_product(bvmat, bvmat2, tmp, bvmat1);
    subtract_product(bvmat_loc_v, bvmat_loc_v2, tmp, bvmat_loc_v1);
    // tmp now becomes C1 A11^-1, so the input matrices above must be finished before this line.
    product(cmat1, amat11, tmp);
    subtract_product(cmat, cmat2, tmp, amat12);
    // Quasi-steady states answer an input at once, so removing them adds direct feed-through even
    // where D was zero before.
    subtract_product(dmat, keep_d, tmp, bmat1);
    subtract_product(dvmat, keep_dv, tmp, bvmat1);
    subtract_product(dvmat_loc_v, keep_dw, tmp, bvmat_loc_v1);
}

// Releases the twelve closed-loop matrices that exist.
void deallocate_closedloop_matrices() {
    using namespace system_data;
    // Unallocated matrices are skipped, so the call also works before a closed loop has been built
    // or when repeated.
    for (auto* a : {&amat_ase, &bmat_ase, &bvmat_ase, &bvmat_loc_v_ase, &cmat_ase, &dmat_ase, &dvmat_ase,
                    &dvmat_loc_v_ase, &emat_ase, &fmat_ase, &fvmat_ase, &fvmat_loc_v_ase})
        if (a->allocated()) a->deallocate();
}

}  // namespace model_reduction_mod
