/*
 * Finds the natural frequencies, damping and mode shapes of a structure of bodies joined by
 * constraints, and writes them to a result table and animation files. Nodes are numbered first,
 * then the constraint rows are turned by a pivoted QR into a matrix that gives the DOFs from the
 * independent ones. The body matrices go into gm, gc and gk, are turned to global node DOFs and
 * are reduced with that matrix before the eigen-solution. The steps share the namespace arrays, so
 * they must run in the order of modal_do_structure; the mode files come last because writing them
 * frees the eigen results.
 */
#include "model/modules/modal.h"

#include <algorithm>
#include <ctime>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "dsortqx.h"
#include "imsl.h"
#include "imsl_ev.h"
#include "imsl_ls.h"
#include "lapack_prototypes.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/body.h"
#include "model/modules/utils.h"
#include "model/modules/visualization.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace modal {

// Node numbers of the bodies laid end to end. The records in modal_bodies hold views into this
// array, so reallocating it means filling those records again.
farray<int, 1> modal_nindex;
farray<modal_body_type, 1> modal_bodies;
// Sized 6 * nnode square during assembly and replaced by n x n matrices in modal_reduce, where n
// counts the independent DOFs.
farray<double, 2> gm, gc, gk;
farray<double, 2> temp;
farray<double, 2> a, b, ainv, q;
farray<std::complex<double>, 1> eval;
farray<std::complex<double>, 2> evec;
// Damped frequency, undamped frequency and decrement in percent. The damped solution stores 2n
// entries sorted by fn; the undamped one stores n entries in solver order.
farray<double, 1> fd, fn, logd;

namespace {

// Rows that a constraint adds: a clamped node (types 2 and 3), a rigid link of
// two node positions (4), one locked relative rotation (6, 12, 13); the other
// types add nothing.
int rows_of_type(int type) {
    switch (type) {
    case 2: return 3;
    case 3: return 6;
    case 4: return 3;
    case 6:
    case 12:
    case 13: return 1;
    default: return 0;
    }
}

// The body record of the analysis for a body of the structure.
const modal_body_type& record_of(const body_type* b) { return modal_bodies(b->modal_number); }

// Second body of a constraint; null when it holds one body only.
const body_type* second_body(const constraint_type& c) {
    if (!c.body.allocated() || c.body.size(1) < 2) return nullptr;
    return c.body(2).b;
}

// Global position of node m of body b.
vec3 node_position(const body_type& b, int m) {
    vec3 rloc;
    if (m > 1) {
        const auto& g = b.elem(m - 1).geometry;
        for (int k = 1; k <= 3; ++k) rloc(k) = g.r1(k) + g.r12(k);
    }
    vec3 x;
    for (int k = 1; k <= 3; ++k) {
        double s = b.r(k);
        for (int l = 1; l <= 3; ++l) s += b.amat(k, l) * rloc(l);
        x(k) = s;
    }
    return x;
}

// An eigen-solution that cannot be trusted is refused.
void refuse(const std::string& why) {
    logging::log_info_c("Error in the eigenanalysis of the structure: " + why);
    quenmarglobals::error_flag = true;
}

// Gathers x in the order of the permutation p.
void gather(farray<double, 1>& x, const farray<int, 1>& p, int n) {
    const farray<double, 1> w = x;
    for (int j = 1; j <= n; ++j) x(j) = w(p(j));
}

}  // namespace

// Linear search; before the nodes are numbered no number is found.
bool modal_indexfound(int number) {
    if (!modal_nindex.allocated()) return false;
    for (int k = 1; k <= modal_nindex.size(1); ++k) {
        if (modal_nindex(k) == number) return true;
    }
    return false;
}

// Changes every entry equal to oldnr. The bodies read their node numbers through views into this
// array, so they see the new number without further work.
void modal_replacenodeindex(int oldnr, int newnr) {
    if (!modal_nindex.allocated()) return;
    for (int k = 1; k <= modal_nindex.size(1); ++k) {
        if (modal_nindex(k) == oldnr) modal_nindex(k) = newnr;
    }
}

// Gives a body nelem + 1 nodes and numbers them consecutively in body order. Bodies with 3 and 2
// elements give 4 + 3 = 7 nodes, and the second body holds numbers 5 to 7. The assembly offsets in
// modal_do_structure rely on this same order.
int modal_number_nodes(structur_type& strc) {
    int nnode = 0;
    for (int i = 1; i <= strc.nbody; ++i) {
        nnode += strc.body(i).nelem + 1;
        strc.body(i).modal_number = i;
    }

    modal_bodies.deallocate();
    modal_nindex.deallocate();
    modal_nindex.allocate(nnode);
    for (int k = 1; k <= nnode; ++k) modal_nindex(k) = k;

    modal_bodies.allocate(strc.nbody);
    int offset = 0;
    for (int i = 1; i <= strc.nbody; ++i) {
        body_type& b = strc.body(i);
        const int nodes = b.nelem + 1;
        modal_body_type& mb = modal_bodies(i);
        mb.b = &b;
        // A view, not a copy: it stays valid as long as modal_nindex keeps its storage.
        mb.nindex = vec_view_t<int>{modal_nindex.data() + offset, nodes};
        for (int k = 1; k <= 3; ++k) mb.r(k) = b.r(k);
        offset += nodes;
    }
    return nnode;
}

// Writes the constraints as homogeneous equations gmat * x = 0 and returns the number of rows in
// use. Component k of node g is column 6(g - 1) + k, translations first and rotations after them,
// so node 3 owns columns 13 to 18. Entries that are not set here must be zero from the allocation.
int modal_constraint_rows(const structur_type& strc, int nnode, farray<double, 2>& gmat) {
    const int ndof = 6 * nnode;
    // An over-constrained structure may have more rows than DOFs: the matrix
    // gets a row for each of them.
    int needed = 0;
    for (int j = 1; j <= strc.ncstr; ++j) needed += rows_of_type(strc.cstr(j).type);
    gmat.deallocate();
    gmat.allocate(std::max(ndof, needed), ndof);

    int nrow = 0;
    for (int j = 1; j <= strc.ncstr; ++j) {
        const constraint_type& c = strc.cstr(j);
        const int type = c.type;
        // Must come before the body is read: a type that adds no rows is passed over without
        // touching its body list.
        if (rows_of_type(type) == 0) continue;
        const body_type* b1 = c.body(1).b;
        const modal_body_type& r1 = record_of(b1);
        const int r = nrow + 1;

        if (type == 2 || type == 3) {
            // Types 2 and 3 clamp the first node of the first body, which
            // carries the body frame's own DOFs.
            const int f = r1.nindex(1);
            // Type 2 locks the three translations, type 3 the three rotations as well. A unit
            // entry in a row states that this DOF is zero.
            const int ncomp = type == 2 ? 3 : 6;
            for (int k = 1; k <= ncomp; ++k) gmat(r - 1 + k, 6 * (f - 1) + k) = 1.0;
            nrow += ncomp;
            continue;
        }

        const body_type* b2 = second_body(c);
        const int g1 = r1.nindex(c.node(1));
        // A constraint without a second body holds its node against the ground.
        const int g2 = b2 != nullptr ? record_of(b2).nindex(c.node(2)) : 0;

        if (type == 4) {
            // u1 - u2 - rg12 x theta1 = 0: the second node moves with the
            // first as a point of one rigid body.
            vec3 rg12;
            if (b2 != nullptr) {
                const vec3 x2 = node_position(*b2, c.node(2));
                const vec3 x1 = node_position(*b1, c.node(1));
                for (int k = 1; k <= 3; ++k) rg12(k) = x2(k) - x1(k);
            }
            mat33 r12tilde;
            utils::asym(rg12, r12tilde);
            for (int k = 1; k <= 3; ++k) {
                gmat(r - 1 + k, 6 * (g1 - 1) + k) = 1.0;
                if (g2 > 0) gmat(r - 1 + k, 6 * (g2 - 1) + k) = -1.0;
                // The minus sign gives u2 = u1 + theta1 x rg12. With rg12 = (0, 0, 2) and theta1 =
                // (0.1, 0, 0) the second node moves by (0, -0.2, 0) relative to the first.
                for (int l = 1; l <= 3; ++l) gmat(r - 1 + k, 6 * (g1 - 1) + 3 + l) = -r12tilde(k, l);
            }
            nrow += 3;
            continue;
        }

        // Types 6, 12 and 13: rdir . (theta1 - theta2) = 0, rdir normal to the
        // constraint's two direction vectors.
        const int o = type == 6 ? 0 : 1;
        vec3 d1, d2;
        for (int k = 1; k <= 3; ++k) {
            d1(k) = c.fix(o + k);
            d2(k) = c.fix(o + 3 + k);
        }
        vec3 rdir = utils::crossprod(d1, d2);
        // Parallel direction vectors leave no axis: the zero row stays and the
        // rank test of the elimination drops it.
        const double len = utils::vec_length(std::span<const double>(rdir.data(), 3));
        // Unit length keeps the row's entries on the scale of the other rows, which matters
        // because the rank test in modal_eliminate uses an absolute tolerance.
        if (len > 0.0) {
            for (int k = 1; k <= 3; ++k) rdir(k) /= len;
        }
        for (int k = 1; k <= 3; ++k) {
            gmat(r, 6 * (g1 - 1) + 3 + k) = rdir(k);
            if (g2 > 0) gmat(r, 6 * (g2 - 1) + 3 + k) = -rdir(k);
        }
        nrow += 1;
    }
    return nrow;
}

// Solves gmat * x = 0 for the dependent DOFs and returns the number n of independent ones; rmat
// (ndof x n) then gives x = rmat * y. A single row [1 -1] has rank 1 and yields rmat = [1; 1], so
// both DOFs move together. Redundant rows do not raise the rank and cost no DOF. The factorisation
// overwrites gmat, which is freed at the end.
int modal_eliminate(int ndof, int nrow, farray<double, 2>& gmat, farray<double, 2>& rmat) {
    farray<int, 1> ipvt;
    // The zeros it starts with leave the columns free to be pivoted, and they also serve as the
    // mark for "no pivoting done" when there are no constraint rows.
    ipvt.allocate(std::max(ndof, 1));
    int rank = 0;
    if (ndof > 0 && nrow > 0) {
        farray<double, 1> qraux, conorm;
        qraux.allocate(ndof);
        conorm.allocate(ndof);
        const int ld = gmat.size(1);
        imsl_ls::dlqrrr(nrow, ndof, gmat.data(), ld, 1, ipvt.data(), gmat.data(), ld, qraux.data(),
                        conorm.data());
        // Absolute rank tolerance; the count ends at the first small diagonal entry.
        const int kmax = std::min(nrow, ndof);
        for (int k = 1; k <= kmax; ++k) {
            // Column pivoting puts the diagonal of R in order of falling magnitude, so nothing
            // after the first small entry can count either. This also keeps the division by
            // gmat(i, i) below away from zero.
            if (std::abs(gmat(k, k)) < 1e-12) break;
            rank = k;
        }
    }
    const int n = ndof - rank;

    // [-R11^-1 R12; I] in pivot order, by back substitution.
    farray<double, 2> rp;
    rp.allocate(std::max(ndof, 0), std::max(n, 0));
    for (int j = 1; j <= n; ++j) {
        // Runs upwards because row i needs the rows below it. With R11 = [2 1; 0 4] and R12 = (3,
        // 8), row 2 gives -8 / 4 = -2 and row 1 gives (-3 + 2) / 2 = -0.5.
        for (int i = rank; i >= 1; --i) {
            double s = -gmat(i, rank + j);
            for (int k = i + 1; k <= rank; ++k) s -= gmat(i, k) * rp(k, j);
            rp(i, j) = s / gmat(i, i);
        }
        // An independent DOF equals itself, which forms the identity part under the solved rows.
        rp(rank + j, j) = 1.0;
    }

    // Rows back into the global DOF order.
    rmat.deallocate();
    rmat.allocate(std::max(ndof, 0), std::max(n, 0));
    for (int i = 1; i <= ndof; ++i) {
        // ipvt(i) is the original column that pivoting moved to place i. Without constraint rows
        // it is still 0, and the identity order applies.
        const int row = ipvt(i) != 0 ? ipvt(i) : i;
        for (int j = 1; j <= n; ++j) rmat(row, j) = rp(i, j);
    }
    gmat.deallocate();
    return n;
}

// Adds the stiffness computed by the body module to bd.kadd. modal_body_blocks reads bd.kadd, so
// this has to run before the blocks are filled.
void modal_added_stiffness(structur_type& strc) {
    for (int i = 1; i <= strc.nbody; ++i) {
        body_type& bd = strc.body(i);
        farray<double, 2> kadd;
        kadd.allocate(bd.ntot, bd.ntot);
        body::body_added_stiffness(bd, kadd);
        // The target must exist before the sum below adds to it.
        body::body_allocate_additional_stiffness(bd);
        for (int b = 1; b <= bd.ntot; ++b)
            for (int a = 1; a <= bd.ntot; ++a) bd.kadd(a, b) += kadd(a, b);
    }
}

// The bodies fill diagonal blocks only. Entries between different bodies stay zero, and the
// coupling enters later through rmat.
void modal_global_matrices(int nnode) {
    const int ndof = 6 * nnode;
    for (farray<double, 2>* g : {&gm, &gc, &gk}) {
        g->deallocate();
        g->allocate(ndof, ndof);
    }
}

// Its transpose takes global node motions to body DOFs: the first node's translation, its rotation
// in body axes, and for the later nodes the motion relative to the rigid motion of the first node.
// By virtual work the matrices then become tmat * X * tmat^T.
farray<double, 2> modal_body_tmat(const body_type& b) {
    const int nb = 6 * b.nelem + 6;
    farray<double, 2> tmat;
    tmat.allocate(nb, nb);
    for (int p = 1; p <= 3; ++p) {
        tmat(p, p) = 1.0;
        for (int q = 1; q <= 3; ++q) tmat(3 + p, 3 + q) = b.amat(p, q);
    }
    for (int k = 1; k <= b.nelem; ++k) {
        // Last DOF before node k + 1, the end of element k: for k = 1 this is 6 and the node takes
        // 7 to 12.
        const int c = 6 * (k - 1) + 6;
        const auto& g = b.elem(k).geometry;
        vec3 ri;
        for (int p = 1; p <= 3; ++p) ri(p) = g.r1(p) + g.r12(p);
        mat33 ritilde;
        utils::asym(ri, ritilde);
        for (int p = 1; p <= 3; ++p) {
            for (int q = 1; q <= 3; ++q) {
                tmat(c + p, c + q) = b.amat(p, q);
                tmat(c + 3 + p, c + 3 + q) = b.amat(p, q);
                tmat(p, c + q) = -b.amat(p, q);
                tmat(3 + p, c + 3 + q) = -b.amat(p, q);
                double s = 0.0;
                for (int l = 1; l <= 3; ++l) s += b.amat(p, l) * ritilde(l, q);
                // Removes the displacement that a rotation of the first node causes at ri. With
                // amat = I, ri = (0, 0, 2) and theta1 = (0.1, 0, 0), a rigid rotation moves the
                // node by (0, -0.2, 0); this term adds (0, 0.2, 0), so no elastic displacement is
                // left.
                tmat(3 + p, c + q) = -s;
            }
        }
    }
    return tmat;
}

// Points the views of body i at its diagonal block and fills them in body DOFs: six for the body
// frame, then the elastic ones. The argument o is the number of DOFs of the bodies before it.
void modal_body_blocks(structur_type& strc, int i, int o) {
    const body_type& bd = strc.body(i);
    modal_body_type& mb = modal_bodies(i);
    const int nb = 6 * bd.nelem + 6;
    const int ld = gm.size(1);
    // Offset of entry (o + 1, o + 1) in column-major storage. With 42 DOFs in total and o = 24 it
    // is 24 * 42 + 24 = 1032. The cast comes before the product so that a large structure does not
    // overflow an int.
    const long at = static_cast<long>(o) * ld + o;
    mb.m = mat_view{gm.data() + at, ld, nb, nb};
    mb.c = mat_view{gc.data() + at, ld, nb, nb};
    mb.k = mat_view{gk.data() + at, ld, nb, nb};
    // With fewer than 7 DOFs a body has no elastic part, and the loops over nq do nothing.
    const int nq = bd.ntot >= 7 ? bd.ntot - 6 : 0;

    // Mass: [MRR MQR^T; MQR MQQ].
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r) mb.m(r, c) = bd.mrr(r, c);
    // The coupling is stored once, as mqr, and written on both sides of the diagonal so that the
    // block is symmetric there.
    for (int q = 1; q <= nq; ++q)
        for (int r = 1; r <= 6; ++r) {
            mb.m(r, 6 + q) = bd.mqr(q, r);
            mb.m(6 + q, r) = bd.mqr(q, r);
        }
    for (int q = 1; q <= nq; ++q)
        for (int p = 1; p <= nq; ++p) mb.m(6 + p, 6 + q) = bd.mqq(p, q);

    // Damping and stiffness act on the elastic DOFs only.
    for (int c = 1; c <= nb; ++c)
        for (int r = 1; r <= nb; ++r) {
            const bool elastic = r > 6 && c > 6;
            mb.c(r, c) = elastic ? bd.cqq(r - 6, c - 6) : 0.0;
            mb.k(r, c) = elastic ? bd.kqq(r - 6, c - 6) : 0.0;
        }

    // Added matrices over all DOFs of the body.
    const std::pair<const farray<double, 2>*, const mat_view*> added[] = {
        {&bd.madd, &mb.m}, {&bd.cadd, &mb.c}, {&bd.kadd, &mb.k}};
    for (const auto& [x, v] : added) {
        // A body without added matrices has them unallocated; these count as zero.
        if (!x->allocated()) continue;
        for (int c = 1; c <= nb; ++c)
            for (int r = 1; r <= nb; ++r) (*v)(r, c) += (*x)(r, c);
    }
}

// Replaces X by tmat * X * tmat^T. The view is const but its elements are written, so the result
// lands directly in gm, gc or gk.
void modal_transform_block(const mat_view& x, const farray<double, 2>& tmat) {
    const int nb = tmat.size(1);
    // W1 = X TMAT^T, then X = TMAT W1.
    farray<double, 2> w1;
    w1.allocate(nb, nb);
    for (int j = 1; j <= nb; ++j)
        for (int l = 1; l <= nb; ++l) {
            const double t = tmat(j, l);
            // Much of tmat is zero, as a node couples with itself and the first node only;
            // skipping those terms saves an inner loop.
            if (t == 0.0) continue;
            for (int i = 1; i <= nb; ++i) w1(i, j) += x(i, l) * t;
        }
    farray<double, 2> w2;
    w2.allocate(nb, nb);
    for (int j = 1; j <= nb; ++j)
        for (int l = 1; l <= nb; ++l) {
            const double w = w1(l, j);
            for (int i = 1; i <= nb; ++i) w2(i, j) += tmat(i, l) * w;
        }
    // X may be overwritten only now: the first product reads its columns again for every j.
    for (int j = 1; j <= nb; ++j)
        for (int i = 1; i <= nb; ++i) x(i, j) = w2(i, j);
}

// Replaces each matrix X by rmat^T * X * rmat of size n x n. The new storage takes the place of
// the old, so the block views in modal_bodies no longer refer to these matrices and must not be
// used after this call.
void modal_reduce(const farray<double, 2>& rmat) {
    const int ndof = rmat.size(1);
    const int n = rmat.size(2);
    temp.deallocate();
    temp.allocate(ndof, n);
    for (farray<double, 2>* g : {&gm, &gc, &gk}) {
        // A new matrix per pass, since its storage is moved into the global one. temp can be
        // shared because a beta of zero makes dgemm ignore its old contents.
        farray<double, 2> red;
        red.allocate(n, n);
        // Without independent DOFs there is nothing to multiply.
        if (ndof > 0 && n > 0) {
            const double one = 1.0;
            const double zero = 0.0;
            dgemm_("N", "N", &ndof, &n, &ndof, &one, g->data(), &ndof, rmat.data(), &ndof, &zero, temp.data(),
                   &ndof);
            dgemm_("T", "N", &n, &n, &ndof, &one, rmat.data(), &ndof, temp.data(), &ndof, &zero, red.data(), &n);
        }
        *g = std::move(red);
    }
}

// At most 20 modes, and half of n below that: n = 50 gives 20, n = 7 gives 3. Storage and writing
// both take the count from here, which keeps the mode index inside the arrays.
int modal_visualised_modes(int n) { return std::min(n, 40) / 2; }

void modal_visualisation_storage(structur_type& strc, int n) {
    // Without visualization the arrays are left alone, and the solution routines and
    // modal_mode_files test the same setting before they write to them.
    if (!global_vars::global.visualization) return;
    const int nv = modal_visualised_modes(n);
    strc.structure_modes.frequency.deallocate();
    strc.structure_modes.frequency.allocate(nv);
    strc.structure_modes.damping.deallocate();
    strc.structure_modes.damping.allocate(nv);
    for (int i = 1; i <= strc.nbody; ++i) {
        farray<double, 3>& v = strc.body(i).visualization_data.structure_eigenmodes;
        v.deallocate();
        // Mode, phase step, value: an element has 12 values, six at each of its two ends. The 40
        // must match the number of phase steps in modal_mode_files.
        v.allocate(nv, 40, 12 * strc.body(i).nelem);
    }
}

// Solves (lambda^2 M + lambda C + K) x = 0 as a linear problem of twice the size. Returns false
// after an error has been reported. The frequencies come back sorted, while eval and evec keep the
// solver's order; order(k) is the evec column of sorted mode k.
bool modal_damped_solution(structur_type& strc, int n, farray<int, 1>& order) {
    const int n2 = 2 * n;
    for (farray<double, 2>* x : {&a, &b, &q}) {
        x->deallocate();
        x->allocate(n2, n2);
    }
    ainv.deallocate();
    ainv.allocate(n, n);
    eval.deallocate();
    eval.allocate(n2);
    evec.deallocate();
    evec.allocate(n2, n2);
    for (farray<double, 1>* x : {&fd, &fn, &logd}) {
        x->deallocate();
        x->allocate(n2);
    }
    if (n == 0) return true;

    // A structure that can still move as a rigid body has a singular stiffness and ends here,
    // since the method needs the inverse of K.
    imsl_ls::dlinrg(n, gk.data(), n, ainv.data(), n);
    if (imsl::iercd() != 0) {
        refuse("the stiffness matrix is singular");
        return false;
    }

    // Q = [0, I; -K^-1 M, -K^-1 C]: its eigenvalues are 1/lambda.
    const double minus = -1.0;
    const double zero = 0.0;
    // The leading dimension n2 lets the product go straight into the lower left block of q; the
    // next call fills the lower right one. The upper left block must be zero from the allocation.
    dgemm_("N", "N", &n, &n, &n, &minus, ainv.data(), &n, gm.data(), &n, &zero, &q(n + 1, 1), &n2);
    dgemm_("N", "N", &n, &n, &n, &minus, ainv.data(), &n, gc.data(), &n, &zero, &q(n + 1, n + 1), &n2);
    for (int i = 1; i <= n; ++i) q(i, n + i) = 1.0;

    farray<double, 1> wr, wi, scale, rconde, rcondv, work;
    for (farray<double, 1>* x : {&wr, &wi, &scale, &rconde, &rcondv}) x->allocate(n2);
    const int lwork = n2 * (n2 + 6);
    work.allocate(lwork);
    farray<double, 2> vl, vr;
    vl.allocate(n2, n2);
    vr.allocate(n2, n2);
    farray<int, 1> iwork;
    // Serves the eigen-solver first and the sort afterwards, which needs n2 = 2n entries of it.
    iwork.allocate(4 * n);
    int ilo = 0, ihi = 0, info = 0;
    double abnrm = 0.0;
    // No condition numbers: nothing reads them, and those of the eigenvectors
    // would cost far more than the eigen-solution itself.
    dgeevx_("B", "N", "V", "N", &n2, q.data(), &n2, wr.data(), wi.data(), vl.data(), &n2, vr.data(), &n2, &ilo,
            &ihi, scale.data(), &abnrm, rconde.data(), rcondv.data(), work.data(), &lwork, iwork.data(), &info);
    if (info != 0) {
        units::write_line(logging::logfile_unit,
                          "*** WARNING: Eigenvalue solution may be incorrect, INFO: " + ffmt::i(info, 4));
    }

    for (int k = 1; k <= n2; ++k) {
        // A zero eigenvalue of q means an infinite lambda, and it must be caught before the
        // division below.
        if (wr(k) == 0.0 && wi(k) == 0.0) {
            refuse("a mode without mass");
            return false;
        }
        eval(k) = 1.0 / std::complex<double>(wr(k), wi(k));
    }
    // The solver returns a real vector in one column, but a conjugate pair as two: the real part
    // in k and the imaginary part in k + 1. The step of two keeps the second column from being
    // read as a mode of its own.
    for (int k = 1; k <= n2;) {
        if (std::abs(wi(k)) < 1e-10) {
            for (int i = 1; i <= n2; ++i) evec(i, k) = vr(i, k);
            k += 1;
        } else {
            for (int i = 1; i <= n2; ++i) {
                evec(i, k) = std::complex<double>(vr(i, k), vr(i, k + 1));
                evec(i, k + 1) = std::complex<double>(vr(i, k), -vr(i, k + 1));
            }
            k += 2;
        }
    }

    const double pi = global_vars::global.pi;
    // For lambda = -0.1 + 6.2832i, fd is 1.0 Hz, fn is 1.0001 Hz and logd is about -10 percent. A
    // decaying mode has a negative logd, and the damped output takes absolute values.
    for (int k = 1; k <= n2; ++k) {
        const double re = eval(k).real();
        const double im = eval(k).imag();
        fd(k) = im / (2.0 * pi);
        fn(k) = std::sqrt(re * re + im * im) / (2.0 * pi);
        logd(k) = 100.0 * re / fn(k);
    }
    // Yields a permutation, which gather then applies to the three arrays alike so that they stay
    // matched. The two members of a conjugate pair have equal fn and become neighbours, which is
    // why later code takes entry 2 * j for mode j.
    dsortqx("A", n2, fn.data(), 1, iwork.data());
    gather(fd, iwork, n2);
    gather(fn, iwork, n2);
    gather(logd, iwork, n2);
    order.deallocate();
    order.allocate(n2);
    for (int k = 1; k <= n2; ++k) order(k) = iwork(k);

    if (global_vars::global.visualization) {
        for (int j = 1; j <= strc.structure_modes.frequency.size(1); ++j)
            strc.structure_modes.frequency(j) = std::abs(fd(2 * j));
        for (int j = 1; j <= strc.structure_modes.damping.size(1); ++j)
            strc.structure_modes.damping(j) = std::abs(logd(2 * j));
    }
    return true;
}

// Uses the eigenvalues mu of K^-1 M, from which lambda = sqrt(-1 / mu). No sorting takes place, so
// mode j is column j of evec. gm and gk are left with scaled columns, and tscale is handed back
// because the mode shapes need it.
bool modal_undamped_solution(structur_type& strc, int n, farray<double, 1>& tscale) {
    // The undamped problem works on gm and gk themselves.
    a.deallocate();
    b.deallocate();
    ainv.deallocate();
    ainv.allocate(n, n);
    q.deallocate();
    q.allocate(n, n);
    tscale.deallocate();
    tscale.allocate(n);
    eval.deallocate();
    eval.allocate(n);
    evec.deallocate();
    evec.allocate(n, n);
    for (farray<double, 1>* x : {&fd, &fn, &logd}) {
        x->deallocate();
        x->allocate(n);
    }
    if (n == 0) return true;

    for (int i = 1; i <= n; ++i) {
        if (gk(i, i) == 0.0) {
            refuse("a degree of freedom without stiffness");
            return false;
        }
        tscale(i) = 1.0 / gk(i, i);
        // Scaling column i of both matrices by the same factor leaves the eigenvalues unchanged
        // and makes the diagonal of gk one. The eigenvectors then belong to scaled unknowns and
        // must be multiplied by tscale to become DOFs.
        for (int r = 1; r <= n; ++r) {
            gm(r, i) *= tscale(i);
            gk(r, i) *= tscale(i);
        }
    }
    imsl_ls::dlinrg(n, gk.data(), n, ainv.data(), n);
    if (imsl::iercd() != 0) {
        refuse("the stiffness matrix is singular");
        return false;
    }
    const double one = 1.0;
    const double zero = 0.0;
    dgemm_("N", "N", &n, &n, &n, &one, ainv.data(), &n, gm.data(), &n, &zero, q.data(), &n);
    imsl_ev::devcrg(n, q.data(), n, eval.data(), evec.data(), n);
    if (imsl::iercd() != 0) {
        refuse("the eigenvalue solution failed");
        return false;
    }

    const double pi = global_vars::global.pi;
    for (int i = 1; i <= n; ++i) {
        const double c = eval(i).real();
        const double d = eval(i).imag();
        if (c == 0.0 && d == 0.0) {
            refuse("a mode without mass");
            return false;
        }
        // -1/mu, with an imaginary part of exactly zero for a real mu.
        const std::complex<double> w =
            d == 0.0 ? std::complex<double>(-1.0 / c, 0.0) : std::complex<double>(-c, d) / (c * c + d * d);
        // For mu = 0.02533 the root is that of about -39.48, giving 6.283i and fd = 1 Hz. A
        // negative zero as imaginary part would select the other root and turn the sign of fd,
        // hence the separate case for a real mu above.
        eval(i) = std::sqrt(w);
        const double re = eval(i).real();
        const double im = eval(i).imag();
        fd(i) = im / (2.0 * pi);
        fn(i) = std::sqrt(re * re + im * im) / (2.0 * pi);
        logd(i) = 100.0 * (re / fn(i));
    }

    if (global_vars::global.visualization) {
        for (int j = 1; j <= strc.structure_modes.frequency.size(1); ++j)
            strc.structure_modes.frequency(j) = std::abs(fd(j));
        for (int j = 1; j <= strc.structure_modes.damping.size(1); ++j)
            strc.structure_modes.damping(j) = std::abs(logd(j));
    }
    return true;
}

// Writes a header and one line per mode; with n = 0 the header stands alone. The damped case
// prints entry 2 * j as absolute values, since either member of a pair may stand there.
void modal_result_file(std::string_view filename, int n, bool damped) {
    const std::string name(stringutils::trim_blanks(filename));
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    genout_tools2::create_dirs_of_model_path(name);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::write) != 0) logging::log_error_c("Error opening out file " + name);

    const auto two = [](int v) { return ffmt::i(v, 2, 2); };
    const std::string bar(168, '_');
    std::vector<std::string> lines{
        "Version ID : " + std::string(stringutils::trim_blanks(global_vars::global.version)),
        bar,
        "Structure eigenanalysis output",
        bar,
        "Time : " + two(now.tm_hour) + ":" + two(now.tm_min) + ":" + two(now.tm_sec),
        "Date : " + two(now.tm_mday) + ":" + two(now.tm_mon + 1) + "." + ffmt::i(now.tm_year + 1900, 4, 4),
        bar,
        "Results:         fd [Hz]       fn [Hz]       log.decr [%]"};
    // Position 3 lies between the title and the bar that closes it.
    if (!damped) lines.insert(lines.begin() + 3, "*** Calculation performed without damping ***");
    // Keeps the largest status of the writes and the flush, so that a failure anywhere is reported
    // once, after the file has been closed.
    int status = 0;
    for (const std::string& l : lines) status = std::max(status, units::write_line(unit, l));
    const auto mode_line = [](int j, double vfd, double vfn, double vlogd) {
        return "Mode nr:" + ffmt::i(j, 3) + ":  " + ffmt::es(vfd, 12, 5) + "   " + ffmt::es(vfn, 12, 5) + "   " +
               ffmt::es(vlogd, 12, 5);
    };
    for (int j = 1; j <= n; ++j) {
        const std::string l = damped ? mode_line(j, std::abs(fd(2 * j)), std::abs(fn(2 * j)), std::abs(logd(2 * j)))
                                     : mode_line(j, fd(j), fn(j), logd(j));
        status = std::max(status, units::write_line(unit, l));
    }
    status = std::max(status, units::flush(unit));
    units::close(unit);
    if (status != 0) logging::log_error_c("Error writing out file " + name);
}

// The limit is 20 modes in both cases, but for small n they differ: n = 30 gives 15 damped and 20
// undamped modes.
int modal_animated_modes(int n, bool damped) { return damped ? std::min(n, 40) / 2 : std::min(n, 20); }

std::string modal_mode_file_name(int j, double freq, double logdecr, bool damped) {
    std::string name = "mode" + ffmt::i(j, 3, 3) + "_" + ffmt::f(freq, 6, 2);
    return damped ? name + "Hz" + ffmt::f(logdecr, 6, 1) + "%decr.dat" : name + "Hz.dat";
}

// Writes one binary file per mode: a header, the undeformed geometry and 40 phase steps of one
// period. At the end it frees the eigen results, so the result table must have been written
// before.
void modal_mode_files(structur_type& strc, std::string_view filename, int n, bool damped,
                      const farray<double, 2>& rmat, const farray<int, 1>& order, const farray<double, 1>& tscale) {
    const std::string result(stringutils::trim_blanks(filename));
    const std::size_t slash = result.find_last_of('/');
    // Keeps the slash, so "res/eig.dat" gives "res/"; a name without a slash gives an empty
    // directory part.
    const std::string dir = slash == std::string::npos ? std::string() : result.substr(0, slash + 1);
    const int ndof = rmat.size(1);
    const bool visual = global_vars::global.visualization.has_value();
    const int nv = modal_visualised_modes(n);
    int nofelements = 0;
    for (int i = 1; i <= strc.nbody; ++i) nofelements += strc.body(i).nelem;
    // The frame of every body in the files is at the first body's origin;
    // a structure without bodies writes no file and needs none.
    const vec3 x0 = strc.nbody >= 1 ? modal_bodies(1).r : vec3{};

    farray<std::complex<float>, 1> cvec;
    farray<double, 1> dvec, gvec;
    cvec.allocate(n);
    dvec.allocate(n);
    gvec.allocate(ndof);
    const int nmodes = modal_animated_modes(n, damped);
    for (int j = 1; j <= nmodes; ++j) {
        const int k = damped ? 2 * j : j;
        const std::string name =
            dir + modal_mode_file_name(j, std::abs(fd(k)), damped ? std::abs(logd(k)) : 0.0, damped);
        units::write_line(logging::logfile_unit, " Opening animation file " + name);
        genout_tools2::create_dirs_of_model_path(name);
        int unit = 0;
        genout_tools2::getfreeunit(unit);
        if (units::open(unit, name, units::action::write) != 0)
            logging::log_error_c("Error opening mode animation file " + name);
        // Values go out as raw bytes without separators, so the type and order of these calls are
        // the file format. Passing an int where a double is expected would shift everything after
        // it.
        const auto put_d = [unit](double v) { units::write_bytes(unit, &v, sizeof v); };
        const auto put_i = [unit](int v) { units::write_bytes(unit, &v, sizeof v); };

        // Without damping the 40 steps cover one period: fd = 2 Hz gives 0.0125 s. A mode of zero
        // frequency has no period and gets -1.
        put_d(damped ? body::newmark.deltat : (fd(j) != 0.0 ? 1.0 / std::abs(fd(j)) / 40.0 : -1.0));
        put_i(nofelements);
        put_i(2);
        put_i(strc.nbody);
        for (int i = 1; i <= strc.nbody; ++i) {
            const body_type& bd = strc.body(i);
            for (int c = 1; c <= 3; ++c) put_d(x0(c));
            put_i(bd.nelem);
            for (int e = 1; e <= bd.nelem; ++e) {
                const auto& g = bd.elem(e).geometry;
                // The two ends of the element, s = 0 and s = l; the position is r + amat * (r1 +
                // (s / l) * r12), which needs a length other than zero.
                for (int p = 0; p <= 1; ++p) {
                    const double s = p == 0 ? 0.0 : 0.0 + g.l;
                    vec3 xg;
                    for (int c = 1; c <= 3; ++c) {
                        double v = bd.r(c);
                        for (int l = 1; l <= 3; ++l) v += bd.amat(c, l) * (g.r1(l) + (s / g.l) * g.r12(l));
                        xg(c) = v;
                    }
                    for (int c = 1; c <= 3; ++c) put_d(xg(c) - x0(c));
                    for (int c = 1; c <= 3; ++c) put_d(xg(c));
                }
            }
        }

        // The mode shape in single precision, its largest entry of modulus 5.
        for (int i = 1; i <= n; ++i) {
            // In the damped state vector the lower half holds the displacements, the upper half
            // being lambda times these. The undamped vector is turned back from the column
            // scaling.
            const std::complex<double> v = damped ? evec(n + i, order(k)) : evec(i, j) * tscale(i);
            cvec(i) = std::complex<float>(static_cast<float>(v.real()), static_cast<float>(v.imag()));
        }
        // An eigenvector has no size of its own, so amplitudes cannot be compared between files. A
        // largest modulus of 0.25 leads to a factor of 20.
        double cmax = 0.0;
        for (int i = 1; i <= n; ++i)
            cmax = std::max(cmax, std::abs(std::complex<double>(cvec(i).real(), cvec(i).imag())));
        for (int i = 1; i <= n; ++i) {
            const std::complex<double> v = 5.0 * std::complex<double>(cvec(i).real(), cvec(i).imag()) / cmax;
            cvec(i) = std::complex<float>(static_cast<float>(v.real()), static_cast<float>(v.imag()));
        }

        for (int m = 1; m <= 40; ++m) {
            // The motion is the imaginary part of v * exp(i * phi). Step 10 (phi = pi / 2) shows
            // the real part of the shape, step 40 closes the period with the imaginary part.
            const double phi = m * 6.283185307179586 / 40.0;
            for (int i = 1; i <= n; ++i)
                dvec(i) = std::sin(phi) * cvec(i).real() + std::cos(phi) * cvec(i).imag();
            // Goes back from independent DOFs to those of all nodes, so the dependent nodes move
            // as their constraints demand.
            for (int r = 1; r <= ndof; ++r) {
                double v = 0.0;
                for (int i = 1; i <= n; ++i) v += rmat(r, i) * dvec(i);
                gvec(r) = v;
            }
            for (int i = 1; i <= strc.nbody; ++i) {
                body_type& bd = strc.body(i);
                const modal_body_type& mb = modal_bodies(i);
                // These values are the same for every body and step, because gvec already holds
                // the node motion in global directions.
                for (double v : {1.0, 0.0, 0.0, 0.0}) put_d(v);
                for (int c = 1; c <= 3; ++c) put_d(x0(c));
                for (int e = 1; e <= bd.nelem; ++e) {
                    // Offset of a node's DOFs in gvec: node 3 gives 12, and its values are 13 to
                    // 18. Node number 0 gives -6, which is treated below as a node without motion.
                    const int gindex[2] = {6 * mb.nindex(e) - 6, 6 * mb.nindex(e + 1) - 6};
                    double uvec[6][2];
                    for (int q = 0; q < 2; ++q)
                        for (int c = 0; c < 6; ++c) uvec[c][q] = gindex[q] == -6 ? 0.0 : gvec(gindex[q] + c + 1);
                    const double len = bd.elem(e).geometry.l;
                    for (int p = 0; p <= 1; ++p) {
                        const double s = p == 0 ? 0.0 : 0.0 + len;
                        double ub[6];
                        for (int c = 0; c < 3; ++c) ub[c] = (uvec[c][1] - uvec[c][0]) * s / len + uvec[c][0];
                        for (int c = 3; c < 6; ++c) ub[c] = uvec[c][0];
                        for (int c = 0; c < 3; ++c) put_d(ub[c]);
                        // The storage may hold fewer modes than there are files: with n = 30 and
                        // no damping, modes 16 to 20 are written but not stored. Within a mode,
                        // the first value at the far end of element 2 has index 12 + 6 + 1 = 19.
                        if (visual && j <= nv) {
                            for (int c = 0; c < 6; ++c)
                                bd.visualization_data.structure_eigenmodes(j, m, 12 * (e - 1) + 6 * p + c + 1) = ub[c];
                        }
                    }
                }
            }
        }
        units::close(unit);
    }

    // The undamped solution has already freed these two.
    if (damped) {
        a.deallocate();
        b.deallocate();
    }
    q.deallocate();
    ainv.deallocate();
    eval.deallocate();
    evec.deallocate();
    fd.deallocate();
    fn.deallocate();
    logd.deallocate();
    // Runs after the loop, when the stored shapes of all bodies are complete.
    if (visual) visualization::eigenmode_visualization(strc, "structure");
}

// Runs the whole analysis. If the eigen-solution is refused it returns early: no result or mode
// file is written, and the arrays stay allocated until the next run or reset_state.
void modal_do_structure(structur_type& strc, std::string_view filename, bool damped) {
    units::write_line(logging::logfile_unit, " Eigenanalysis performed on entire structure");
    units::write_line(logging::logfile_unit,
                      " Fix1 constraint in all constraints (but fix0 and bearing1) assumed here");

    const int nnode = modal_number_nodes(strc);
    farray<double, 2> gmat;
    const int nrow = modal_constraint_rows(strc, nnode, gmat);
    farray<double, 2> rmat;
    const int n = modal_eliminate(6 * nnode, nrow, gmat, rmat);

    modal_added_stiffness(strc);
    modal_global_matrices(nnode);
    // DOFs placed so far. It grows by six per node in body order, which makes block positions
    // agree with the node numbers that the constraint rows use.
    int o = 0;
    for (int i = 1; i <= strc.nbody; ++i) {
        modal_body_blocks(strc, i, o);
        const farray<double, 2> tmat = modal_body_tmat(strc.body(i));
        const modal_body_type& mb = modal_bodies(i);
        // The three matrices take the same transformation, and it must be done before
        // modal_reduce, because rmat is expressed in global node DOFs.
        modal_transform_block(mb.k, tmat);
        modal_transform_block(mb.c, tmat);
        modal_transform_block(mb.m, tmat);
        o += 6 * strc.body(i).nelem + 6;
    }
    modal_reduce(rmat);
    modal_visualisation_storage(strc, n);

    // Each solution fills one of these and the other stays empty; modal_mode_files reads the one
    // that goes with damped.
    farray<int, 1> order;
    farray<double, 1> tscale;
    if (damped) {
        if (!modal_damped_solution(strc, n, order)) return;
    } else {
        if (!modal_undamped_solution(strc, n, tscale)) return;
    }
    modal_result_file(filename, n, damped);
    modal_mode_files(strc, filename, n, damped, rmat, order, tscale);
}

// Returns the namespace arrays to their unallocated state. Node numbers and body records go
// together, since the records hold views into the numbers.
void reset_state() {
    modal_nindex = farray<int, 1>{};
    modal_bodies = farray<modal_body_type, 1>{};
    for (farray<double, 2>* m : {&gm, &gc, &gk, &temp, &a, &b, &ainv, &q}) *m = farray<double, 2>{};
    eval = farray<std::complex<double>, 1>{};
    evec = farray<std::complex<double>, 2>{};
    for (farray<double, 1>* v : {&fd, &fn, &logd}) *v = farray<double, 1>{};
}

}  // namespace modal
