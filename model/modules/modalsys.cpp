/*
 * Linear vibration analysis of a selection of bodies and external systems, joined by the active
 * constraints, about their present state. The member matrices are placed on the diagonal of full
 * mass, damping and stiffness matrices, the constraint rows are eliminated by a pivoted QR, and
 * the matrices are projected onto the independent coordinates that remain. An eigen-solver then
 * gives the modes, and the output step writes a result table and one animation file per mode. The
 * order is modalsys_defsys, modalsys_solve, modalsys_output; the modalsys_type record carries the
 * data between them, while the module variables share its matrices or hold short-lived work data.
 */
#include "model/modules/modalsys.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "NUM_LIB/source/dlasrt2.h"
#include "NUM_LIB/source/dsortqx.h"
#include "NUM_LIB/source/imsl.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "NUM_LIB/source/lapack_work.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools2.h"
#include "model/modules/body.h"
#include "model/modules/constraint.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/modules/utils.h"
#include "model/modules/visualization.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace modalsys {

// The meaning changes with the phase: modalsys_defsys makes these the full ndof x ndof matrices,
// whereas modalsys_solve points them at the reduced nind x nind matrices of the record it is
// given. Code that reads them must know which phase ran last.
shared<real_matrix> gk, gc, gm;
// Reduced matrices of the latest modalsys_defsys, shared with sys.k, sys.c and sys.m rather than
// copied, so a change through one name shows under the other.
shared<real_matrix> kk, cc, mm;
shared<real_matrix> temp;
shared<complex_vector> eval;
shared<complex_matrix> evec;
// Copies of stiffness and mass for the undamped solver, which overwrites its input; the originals
// are still needed afterwards for the modal mass and stiffness.
farray<double, 2> a, b;
// Filled at the start of modalsys_output, read by write_result_file and by the file naming, and
// released at the end of the same call.
farray<double, 1> fd, fn, logd;
// Solver position of each mode in rising order, used within solve_undamped only.
farray<int, 1> key;

namespace {

// Euler parameters of the body being perturbed and of the small rotation.
utils::vec4 e0;
utils::vec4 de;

// One record straight to the log unit.
void log_record(const std::string& line) { units::write_line(logging::logfile_unit, line); }

// A view of rows and columns first..first+n-1 of a square matrix.
mat_view block_view(real_matrix& x, int first, int n) {
    // Column-major addressing: the block keeps the leading dimension of the whole matrix. For a 10
    // x 10 matrix and first = 7 the offset is 6 * 10 + 6 = 66, which is entry (7,7). With n = 0
    // the start may lie beyond the data, so the pointer then stays at the beginning.
    mat_view v;
    v.ld = std::max(x.size(1), 1);
    v.m = n;
    v.n = n;
    v.p = n >= 1 ? x.data() + static_cast<long>(first - 1) * v.ld + (first - 1) : x.data();
    return v;
}

// The leading dimension is n and not x.size(1), so entry (r,c) of the view is x(r,c) only when x
// has exactly n rows.
mat_view whole_view(farray<double, 2>& x, int n) {
    mat_view v;
    v.ld = std::max(n, 1);
    v.m = n;
    v.n = n;
    v.p = x.data();
    return v;
}

// True when x is allocated and has at least r rows and c columns.
bool holds(const farray<double, 2>& x, int r, int c) {
    // An empty request is met by anything, even an unallocated matrix. A body with just six
    // coordinates (q = 0) therefore passes without elastic matrices.
    if (r < 1 || c < 1) return true;
    return x.allocated() && x.size(1) >= r && x.size(2) >= c;
}

// The checks stand ahead of the first access that depends on them, for instance the range of ib
// before st.body(ib); keep that order when adding steps.
void require(bool ok, const std::string& what, int nr) {
    if (!ok) logging::log_error_ci("modalsys_defsys: " + what + " ", nr);
}

// A fresh matrix on each call, so records that still share an earlier one keep their contents. The
// assembly writes the diagonal blocks only and counts on allocate to leave the coupling entries
// between members at zero.
shared<real_matrix> new_matrix(int nr, int nc) {
    auto x = std::make_shared<real_matrix>();
    x->allocate(std::max(nr, 0), std::max(nc, 0));
    return x;
}

// Position in the selection of the external system that p refers to; 0 when
// it is not selected.
int esys_position(const modalsys_type& sys, const esys_type* p) {
    // The match is by address, since a constraint holds a pointer to its external system and not
    // its number. The result is the position within the selection, which also indexes
    // sys.modal_esyss.
    const int n = sys.iesys_subset.allocated() ? sys.iesys_subset.size(1) : 0;
    for (int i = 1; i <= n; ++i) {
        const int ie = sys.iesys_subset(sys.iesys_subset.lbound(1) + i - 1);
        if (&esys::esyss(ie) == p) return i;
    }
    return 0;
}

// An unallocated selection counts as empty, so a system without external systems needs no special
// case.
int count_of(const farray<int, 1>& x) { return x.allocated() ? x.size(1) : 0; }
// i counts from 1 whatever lower bound the array was allocated with.
int entry_of(const farray<int, 1>& x, int i) { return x(x.lbound(1) + i - 1); }

// Stiffness of the constraint forces on each member of every active
// constraint, by forward differences of the gradient blocks times the fixed
// multipliers; only each member's own block is formed.
void constraint_force_stiffness() {
    // Works on the live model: it shifts one coordinate at a time, lets the constraint update its
    // gradients, and restores the state afterwards. The multipliers c.lambda are read but not
    // recomputed, so what is differentiated is the change of the gradients alone.
    structur_type& st = *structure_typesnvars::gpstrc;
    const double h = 1.0e-6;
    double& t = global_vars::global.time;
    for (int o = 1; o <= st.ncstr; ++o) {
        constraint_type& c = st.cstr(o);
        if (!c.active) continue;
        const int neq = c.neq;
        // Generalised constraint force f = g * lambda on member i. The gradient blocks are stored
        // with coordinates as rows and equations as columns, the transpose of the layout in the
        // constraint matrix.
        auto force = [&](int i, farray<double, 1>& f, int n) {
            const farray<double, 2>& g = c.g(i).v;
            for (int j = 1; j <= n; ++j) {
                double s = 0.0;
                for (int p = 1; p <= neq; ++p) s += g(j, p) * c.lambda(p);
                f(j) = s;
            }
        };
        for (int e = 1; e <= c.nbodies; ++e) {
            body_type& bd = *c.body(e).b;
            const int n = bd.ntot;
            if (!bd.kadd.allocated()) body::body_allocate_additional_stiffness(bd);
            // wrkndof keeps the unperturbed coordinates; every perturbation starts from this copy,
            // so shifts do not add up.
            for (int j = 1; j <= n; ++j) bd.wrkndof(j) = bd.qall(j);
            constraint::constraint_update_t(c, t);
            // The unperturbed force goes into the constraint's own reaction vector, while the
            // perturbed ones use the local f.
            farray<double, 1>& ref = c.reaction(e).v;
            force(e, ref, n);
            e0 = bd.euler;
            farray<double, 1> f;
            f.allocate(n);
            mat33 am;
            for (int k = 1; k <= n; ++k) {
                for (int j = 1; j <= n; ++j) bd.qall(j) = bd.wrkndof(j);
                bd.euler = e0;
                // Coordinates 4 to 6 are rotations of the body frame and cannot be shifted by
                // addition, so a small rotation is composed with the saved Euler parameters. These
                // take the half angle: 5.0e-7 gives a rotation of 1.0e-6, equal to h, so the same
                // divisor serves all coordinates. For k = 5 the sine lands in de(3), the second
                // axis.
                if (k >= 4 && k <= 6) {
                    de = utils::vec4{std::cos(5.0e-7), 0.0, 0.0, 0.0};
                    de(1 + k - 3) = std::sin(5.0e-7);
                    utils::sumrotrel(e0, de, bd.euler);
                    utils::camat(bd.euler, am);
                    // The matrix must follow the Euler parameters before the constraint update,
                    // otherwise the body would carry two different orientations.
                    for (int cc2 = 1; cc2 <= 3; ++cc2)
                        for (int r = 1; r <= 3; ++r) bd.amat(r, cc2) = am(r, cc2);
                } else {
                    bd.qall(k) = bd.qall(k) + h;
                }
                constraint::constraint_update_t(c, t);
                force(e, f, n);
                // Adds up because several constraints may act on one body; modalsys_defsys cleared
                // this matrix beforehand through the kadd view. Column k is the response to
                // coordinate k: a force going from 100 to 100.002 under h = 1.0e-6 gives 2000.
                for (int j = 1; j <= n; ++j) bd.wrkndofndof(j, k) = bd.wrkndofndof(j, k) + (f(j) - ref(j)) / h;
                // The next pass resets qall and euler at its start but not amat, so the matrix is
                // rebuilt here; without this a rotation step would leak into the following column.
                utils::camat(e0, am);
                for (int cc2 = 1; cc2 <= 3; ++cc2)
                    for (int r = 1; r <= 3; ++r) bd.amat(r, cc2) = am(r, cc2);
            }
            // The loop ends with the last coordinate still shifted, hence this final restore.
            for (int j = 1; j <= n; ++j) bd.qall(j) = bd.wrkndof(j);
            bd.euler = e0;
        }
        for (int m = 1; m <= c.nesys; ++m) {
            // Gradient and reaction blocks are numbered with the bodies first and the external
            // systems after them: with two bodies, the first external system has block 3.
            const int i = c.nbodies + m;
            esys_type& es = *c.esys(m).e;
            const int n = es.ndof;
            if (!es.kadd.allocated()) esys::esys_allocate_added_stiffness(es);
            for (int j = 1; j <= n; ++j) es.wrkndof(j) = es.qall(j);
            constraint::constraint_update_t(c, t);
            farray<double, 1>& ref = c.reaction(i).v;
            force(i, ref, n);
            farray<double, 1> f;
            f.allocate(n);
            // All coordinates of an external system are shifted by plain addition; there is no
            // special treatment of rotations as for the body frames.
            for (int k = 1; k <= n; ++k) {
                for (int j = 1; j <= n; ++j) es.qall(j) = es.wrkndof(j);
                es.qall(k) = es.qall(k) + h;
                constraint::constraint_update_t(c, t);
                force(i, f, n);
                for (int j = 1; j <= n; ++j) es.wrkndofndof(j, k) = es.wrkndofndof(j, k) + (f(j) - ref(j)) / h;
            }
            for (int j = 1; j <= n; ++j) es.qall(j) = es.wrkndof(j);
        }
    }
}

// Copies one gradient block into the rows row0+1.. of the constraint matrix.
void put_block(farray<double, 2>& gmat, int row0, const modal_member_type& mb, const farray<double, 2>& v,
               int neq, int cnr) {
    // The block is transposed on the way in: equation e becomes a row, coordinate d a column. With
    // row0 = 3, entry v(1,2) of a member whose first global index is 7 lands in gmat(5,7).
    const int n = mb.nindex.size();
    require(n < 1 || neq < 1 || holds(v, n, neq), "gradient block smaller than its member in constraint", cnr);
    for (int e = 1; e <= neq; ++e)
        for (int d = 1; d <= n; ++d)
            gmat(row0 + e, mb.nindex(d)) = v(v.lbound(1) + d - 1, v.lbound(2) + e - 1);
}

}  // namespace

// Builds the reduced system in sys from the two selections. The steps depend on each other:
// numbering and cleared work matrices come first, then the optional constraint force stiffness,
// the constraint rows and their elimination, and last the assembly and projection. The member
// views point into sys.modal_nindex, the full matrices and the model's work matrices, so they hold
// only as long as those are not reallocated.
void modalsys_defsys(modalsys_type& sys) {
    structur_type& st = *structure_typesnvars::gpstrc;
    const int nb = count_of(sys.ibody_subset);
    const int ne = count_of(sys.iesys_subset);

    // Selection: every body forgets an earlier selection first.
    for (int b = 1; b <= st.nbody; ++b) st.body(b).subset_index = 0;
    // The size is summed before anything is allocated, bodies first and then external systems, the
    // same order in which the offsets are handed out below. A negative ndof of an external system
    // counts as zero.
    sys.ndof = 0;
    for (int i = 1; i <= nb; ++i) {
        const int ib = entry_of(sys.ibody_subset, i);
        require(ib >= 1 && ib <= st.nbody, "selected body out of range:", ib);
        body_type& bd = st.body(ib);
        sys.ndof += bd.ntot;
        // Lets the constraint loop go from a body straight to its member record; zero marks a body
        // outside the selection.
        bd.subset_index = i;
    }
    for (int i = 1; i <= ne; ++i) {
        const int ie = entry_of(sys.iesys_subset, i);
        require(ie >= 1 && ie <= esys::nesys, "selected external system out of range:", ie);
        sys.ndof += std::max(esys::esyss(ie).ndof, 0);
    }
    const int ndof = sys.ndof;

    // The numbering is the identity, and each member sees its own consecutive section. Bodies of
    // 12 and 18 coordinates followed by an external system of 4 get offsets 0, 12 and 30, with
    // ndof = 34.
    sys.modal_nindex.allocate(ndof);
    for (int j = 1; j <= ndof; ++j) sys.modal_nindex(j) = j;

    // Body members.
    sys.modal_bodies.allocate(nb);
    int off = 0;
    for (int i = 1; i <= nb; ++i) {
        const int ib = entry_of(sys.ibody_subset, i);
        body_type& bd = st.body(ib);
        const int n = bd.ntot;
        // The first six coordinates belong to the body frame, the remaining q are the elastic
        // ones.
        const int q = n - 6;
        require(n >= 6, "body has fewer than six coordinates:", ib);
        require(holds(bd.mrr, 6, 6) && holds(bd.mqr, q, 6) && holds(bd.mqq, q, q) && holds(bd.cqq, q, q) &&
                    holds(bd.kqq, q, q) && holds(bd.wrkndofndof, n, n) && bd.qall.allocated() &&
                    bd.qall.size(1) >= n && bd.wrkndof.allocated() && bd.wrkndof.size(1) >= n &&
                    bd.r.size() >= 3,
                "body matrices missing or of the wrong size:", ib);
        // These four are optional: absent is accepted and skipped in the assembly, but one that is
        // present must cover the whole body.
        for (farray<double, 2>* x : {&bd.madd, &bd.cadd, &bd.kadd, &bd.mhyd})
            require(!x->allocated() || holds(*x, n, n), "added matrix of the wrong size in body", ib);
        modal_member_type& mb = sys.modal_bodies(i);
        mb.nr = bd.subset_index;
        mb.nindex = vec_view_t<int>{n >= 1 ? sys.modal_nindex.data() + off : nullptr, n};
        // For a body only the frame origin is kept; the animation files use the one of the first
        // selected body as their reference point.
        mb.qinit.allocate(3);
        for (int j = 1; j <= 3; ++j) mb.qinit(j) = bd.r(j);
        // The view lies on the body's own work matrix, which collects the constraint force
        // stiffness and the load stiffness. It must be zeroed before constraint_force_stiffness
        // runs, since that routine only adds.
        mb.kadd = whole_view(bd.wrkndofndof, n);
        for (int c = 1; c <= n; ++c)
            for (int r = 1; r <= n; ++r) mb.kadd(r, c) = 0.0;
        off += n;
    }

    // External-system members.
    sys.modal_esyss.allocate(ne);
    for (int i = 1; i <= ne; ++i) {
        const int ie = entry_of(sys.iesys_subset, i);
        esys_type& es = esys::esyss(ie);
        const int n = std::max(es.ndof, 0);
        require(holds(es.meff, n, n) && holds(es.ceff, n, n) && holds(es.keff, n, n) &&
                    holds(es.wrkndofndof, n, n) && (n < 1 || (es.qall.allocated() && es.qall.size(1) >= n)) &&
                    (n < 1 || (es.wrkndof.allocated() && es.wrkndof.size(1) >= n)) &&
                    (!es.kadd.allocated() || holds(es.kadd, n, n)),
                "external system matrices missing or of the wrong size:", ie);
        modal_member_type& me = sys.modal_esyss(i);
        me.nr = es.iesys;
        me.nindex = vec_view_t<int>{n >= 1 ? sys.modal_nindex.data() + off : nullptr, n};
        // Unlike a body, an external system keeps all its coordinates here, because write_esys
        // adds the mode shape to them frame by frame.
        me.qinit.allocate(n);
        for (int j = 1; j <= n; ++j) me.qinit(j) = es.qall(j);
        me.kadd = whole_view(es.wrkndofndof, n);
        for (int c = 1; c <= n; ++c)
            for (int r = 1; r <= n; ++r) me.kadd(r, c) = 0.0;
        off += n;
    }

    // Needs the cleared work matrices from above and has to run before the stiffness blocks are
    // assembled, which pick up its result.
    if (sys.cstr_stiffness) constraint_force_stiffness();

    // Constraint rows: the caller's extra rows, then every active constraint.
    int ncst = 0;
    const int nadd = sys.add_cstr.allocated() ? sys.add_cstr.size(1) : 0;
    if (nadd >= 1) require(sys.add_cstr.size(2) >= ndof, "extra constraint rows shorter than the system:", nadd);
    ncst = nadd;
    for (int k = 1; k <= st.ncstr; ++k)
        if (st.cstr(k).active) ncst += std::max(st.cstr(k).neq, 0);
    // At least ndof rows are allocated even for few constraints, and one row when there are none,
    // so the leading dimension handed to the factorisation is valid.
    const int ldg = std::max({ncst, ndof, 1});
    farray<double, 2> gmat;
    gmat.allocate(ldg, ndof);
    // The factorisation reads these entries as well as writing them: zeros leave every column free
    // for pivoting.
    farray<int, 1> ipvt;
    ipvt.allocate(ndof);
    farray<double, 1> qraux, conorm;
    qraux.allocate(ndof);
    conorm.allocate(ndof);
    for (int r = 1; r <= nadd; ++r)
        for (int c = 1; c <= ndof; ++c)
            gmat(r, c) = sys.add_cstr(sys.add_cstr.lbound(1) + r - 1, sys.add_cstr.lbound(2) + c - 1);
    // First free row minus one; the caller's extra rows occupy rows 1 to nadd. It advances by neq
    // per active constraint, so it must skip inactive ones exactly as the count of ncst did.
    int row = nadd;
    for (int k = 1; k <= st.ncstr; ++k) {
        constraint_type& cs = st.cstr(k);
        if (!cs.active) continue;
        const int neq = std::max(cs.neq, 0);
        // j runs through the gradient blocks across both loops, bodies first, and so must not be
        // reset between them.
        int j = 0;
        for (int b = 1; b <= cs.nbodies; ++b) {
            ++j;
            const int s = cs.body(b).b->subset_index;
            require(s >= 1 && s <= nb, "active constraint joins a body outside the selection: constraint", k);
            put_block(gmat, row, sys.modal_bodies(s), cs.g(j).v, neq, k);
        }
        for (int m = 1; m <= cs.nesys; ++m) {
            ++j;
            const int s = esys_position(sys, cs.esys(m).e);
            require(s >= 1, "active constraint joins an external system outside the selection: constraint", k);
            put_block(gmat, row, sys.modal_esyss(s), cs.g(j).v, neq, k);
        }
        row += neq;
    }

    // Elimination: QR with column pivoting, rank by an absolute threshold.
    farray<double, 2> qr;
    qr.allocate(std::max(ncst, 0), ndof);
    int r = 0;
    if (ncst >= 1 && ndof >= 1) {
        imsl_ls::dlqrrr(ncst, ndof, gmat.data(), ldg, 1, ipvt.data(), qr.data(), ncst, qraux.data(),
                        conorm.data());
        const int nd = std::min(ncst, ndof);
        // Pivoting puts the diagonal of R in falling magnitude, so counting can stop at the first
        // small entry. Diagonals 2.0, 0.5 and 3.0e-9 give rank 2. The threshold is absolute, so
        // the scale of the constraint rows influences the decision.
        for (int i = 1; i <= nd; ++i) {
            if (std::abs(qr(i, i)) < 1.0e-6) break;
            ++r;
        }
    }
    // Not fatal: the dependent rows are dropped and the analysis goes on with rank r, which leaves
    // more independent coordinates than ndof - ncst.
    if (r != ncst) {
        log_record((ffmt::line() << "*** WARNING *** There might be redundant constraint equations (ncst=" << ncst
                                 << ", rank = " << r << ")!")
                       .str());
    }
    // With 34 coordinates and rank 6, 28 independent ones remain. Without constraints this is ndof
    // and the reduction matrix becomes the identity.
    const int nind = ndof - r;
    sys.nind = nind;
    farray<double, 2> rfirst;
    rfirst.allocate(ndof, nind);
    // Solves R11 * x1 = -R12 * x2 for one unit vector x2 per column, from the last row upwards
    // since R11 is upper triangular. For r = 1, qr(1,1) = 2 and qr(1,2) = -1 the dependent
    // coordinate is 1 / 2 = 0.5 times the independent one. The division is sound because the rank
    // count stopped before any diagonal below the threshold.
    for (int k = 1; k <= nind; ++k) {
        for (int i = r; i >= 1; --i) {
            double s = -qr(i, r + k);
            for (int j = i + 1; j <= r; ++j) s = s - qr(i, j) * rfirst(j, k);
            rfirst(i, k) = s / qr(i, i);
        }
        // An independent coordinate equals itself; the other entries of the lower part are not
        // written and rely on the zeros from allocate.
        rfirst(r + k, k) = 1.0;
    }
    sys.rmat.allocate(ndof, nind);
    for (int hh = 1; hh <= ndof; ++hh) {
        // Undoes the column exchanges: row hh of rfirst belongs to the coordinate that pivoting
        // moved to place hh. When the factorisation was skipped for lack of constraints, ipvt is
        // still zero and the row stays where it is.
        const int to = ipvt(hh) != 0 ? ipvt(hh) : hh;
        for (int k = 1; k <= nind; ++k) sys.rmat(to, k) = rfirst(hh, k);
    }

    gm = new_matrix(ndof, ndof);
    gc = new_matrix(ndof, ndof);
    gk = new_matrix(ndof, ndof);
    sys.gm = gm;
    sys.gc = gc;
    sys.gk = gk;

    // Body blocks: mass, then damping, stiffness and added matrices.
    off = 0;
    for (int i = 1; i <= nb; ++i) {
        modal_member_type& mb = sys.modal_bodies(i);
        body_type& bd = st.body(entry_of(sys.ibody_subset, i));
        const int n = bd.ntot;
        const int q = n - 6;
        mb.m = block_view(*gm, off + 1, n);
        mb.c = block_view(*gc, off + 1, n);
        mb.k = block_view(*gk, off + 1, n);
        mat_view& M = mb.m;
        mat_view& C = mb.c;
        mat_view& K = mb.k;
        // The coupling between frame and elastic coordinates is stored once, as the q x 6 matrix
        // mqr. It fills the lower left block directly and the upper right one transposed, which
        // keeps the mass matrix symmetric.
        for (int c = 1; c <= 6; ++c)
            for (int rr = 1; rr <= 6; ++rr) M(rr, c) = bd.mrr(rr, c);
        for (int k = 1; k <= q; ++k)
            for (int rr = 1; rr <= 6; ++rr) M(rr, 6 + k) = bd.mqr(k, rr);
        for (int c = 1; c <= 6; ++c)
            for (int k = 1; k <= q; ++k) M(6 + k, c) = bd.mqr(k, c);
        for (int l = 1; l <= q; ++l)
            for (int k = 1; k <= q; ++k) M(6 + k, 6 + l) = bd.mqq(k, l);

        // The body's own damping and stiffness act on elastic coordinates only; entries for the
        // first six can come solely from the added matrices below.
        for (int l = 1; l <= q; ++l)
            for (int k = 1; k <= q; ++k) {
                C(6 + k, 6 + l) = bd.cqq(k, l);
                K(6 + k, 6 + l) = bd.kqq(k, l);
            }
        auto add_into = [n](mat_view& x, const farray<double, 2>& y) {
            for (int c = 1; c <= n; ++c)
                for (int rr = 1; rr <= n; ++rr) x(rr, c) = x(rr, c) + y(rr, c);
        };
        if (bd.madd.allocated()) add_into(M, bd.madd);
        if (bd.cadd.allocated()) add_into(C, bd.cadd);
        // bd.kadd and mb.kadd are different matrices: this is the body's permanent added
        // stiffness, the other is the work matrix that is added separately a few lines further
        // down.
        if (bd.kadd.allocated()) add_into(K, bd.kadd);
        if (bd.mhyd.allocated()) add_into(M, bd.mhyd);
        {
            // The load stiffness is fetched into a local matrix and then added, because the work
            // matrix may already hold the constraint force stiffness.
            farray<double, 2> kl;
            kl.allocate(n, n);
            body::body_added_stiffness(bd, kl);
            for (int c = 1; c <= n; ++c)
                for (int rr = 1; rr <= n; ++rr) mb.kadd(rr, c) = mb.kadd(rr, c) + kl(rr, c);
        }
        for (int c = 1; c <= n; ++c)
            for (int rr = 1; rr <= n; ++rr) K(rr, c) = K(rr, c) + mb.kadd(rr, c);
        off += n;
    }

    // External-system blocks.
    for (int i = 1; i <= ne; ++i) {
        modal_member_type& me = sys.modal_esyss(i);
        esys_type& es = esys::esyss(entry_of(sys.iesys_subset, i));
        const int n = std::max(es.ndof, 0);
        me.m = block_view(*gm, off + 1, n);
        me.c = block_view(*gc, off + 1, n);
        me.k = block_view(*gk, off + 1, n);
        for (int c = 1; c <= n; ++c)
            for (int rr = 1; rr <= n; ++rr) {
                me.m(rr, c) = es.meff(rr, c);
                me.c(rr, c) = es.ceff(rr, c);
                me.k(rr, c) = es.keff(rr, c);
            }
        // As for the bodies, the permanent added stiffness and the work matrix seen through
        // me.kadd are two separate contributions.
        if (es.kadd.allocated())
            for (int c = 1; c <= n; ++c)
                for (int rr = 1; rr <= n; ++rr) me.k(rr, c) = me.k(rr, c) + es.kadd(rr, c);
        for (int c = 1; c <= n; ++c)
            for (int rr = 1; rr <= n; ++rr) me.k(rr, c) = me.k(rr, c) + me.kadd(rr, c);
        off += n;
    }

    // Projection onto the independent coordinates.
    temp = new_matrix(ndof, nind);
    // Forms RMAT^T * X * RMAT in two products. With two coordinates tied by x1 = 0.5 * x2 and
    // masses 4 and 1, the reduced mass is 0.5 * 4 * 0.5 + 1 = 2. A fully constrained system (nind
    // = 0) skips the products and returns an empty matrix.
    auto project = [&](const real_matrix& x) {
        auto y = new_matrix(nind, nind);
        if (nind >= 1) {
            const double one = 1.0;
            const double zero = 0.0;
            dgemm_("N", "N", &ndof, &nind, &ndof, &one, x.data(), &ndof, sys.rmat.data(), &ndof, &zero,
                   temp->data(), &ndof);
            dgemm_("T", "N", &nind, &nind, &ndof, &one, sys.rmat.data(), &ndof, temp->data(), &ndof, &zero,
                   y->data(), &nind);
        }
        return y;
    };
    mm = project(*gm);
    sys.m = mm;
    cc = project(*gc);
    sys.c = cc;
    kk = project(*gk);
    sys.k = kk;
}

namespace {

// True when every entry of the leading n x n block is a finite number; the
// eigen-solvers are not safe on NaN or infinite entries.
bool finite_matrix(const real_matrix& x, int n) {
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            if (!std::isfinite(x(i, j))) return false;
    return true;
}

// Results of a solution that could not be formed: nmode modes of zeros.
void empty_results(modalsys_type& sys, int rows, int nmode) {
    // The arrays get their full requested size even without a solution, because modalsys_output
    // reads nmode eigenvalues without asking whether the solver succeeded.
    eval = std::make_shared<complex_vector>();
    eval->allocate(std::max(nmode, 0));
    evec = std::make_shared<complex_matrix>();
    evec->allocate(std::max(rows, 0), std::max(nmode, 0));
    sys.eval = eval;
    sys.evec = evec;
}

// Solves the first-order form for the inverse eigenvalue mu = 1 / lambda. With state (u, mu * u)
// the matrix is [0, I; -K^-1 M, -K^-1 C], which is equivalent to (lambda^2 M + lambda C + K) u =
// 0. This form inverts the stiffness, not the mass, so a singular mass matrix is allowed but a
// singular stiffness is refused.
void solve_damped(modalsys_type& sys, int n, int nmode) {
    const int n2 = 2 * n;
    if (n < 1) {
        empty_results(sys, n2, nmode);
        return;
    }
    if (!finite_matrix(*gk, n) || !finite_matrix(*gm, n) || !finite_matrix(*gc, n)) {
        logging::log_info_c("Error: the reduced system matrices hold entries that are not numbers; no modes are computed.");
        quenmarglobals::error_flag = true;
        empty_results(sys, n2, nmode);
        return;
    }
    farray<double, 2> ainv;
    ainv.allocate(n, n);
    farray<double, 2> q;
    q.allocate(n2, n2);
    // Success is reported only through the error code read on the next line, so no other library
    // call may come between them.
    imsl_ls::dlinrg(n, gk->data(), n, ainv.data(), n);
    if (imsl::iercd() != 0) {
        logging::log_info_c("Error: the reduced stiffness matrix is singular; no damped modes are computed.");
        quenmarglobals::error_flag = true;
        empty_results(sys, n2, nmode);
        return;
    }
    const double mone = -1.0;
    const double zero = 0.0;
    dgemm_("N", "N", &n, &n, &n, &mone, ainv.data(), &n, gm->data(), &n, &zero, &q(n + 1, 1), &n2);
    dgemm_("N", "N", &n, &n, &n, &mone, ainv.data(), &n, gc->data(), &n, &zero, &q(n + 1, n + 1), &n2);
    // Upper right identity; the upper left block stays at the zeros from allocate.
    for (int i = 1; i <= n; ++i) q(i, n + i) = 1.0;
    ainv.deallocate();

    farray<double, 1> wr, wi, scale, rconde, rcondv, work;
    farray<double, 2> vr, vl;
    farray<int, 1> iwork;
    wr.allocate(n2);
    wi.allocate(n2);
    vr.allocate(n2, n2);
    vl.allocate(n2, n2);
    scale.allocate(n2);
    rconde.allocate(n2);
    rcondv.allocate(n2);
    const int lwork = n2 * (n2 + 6);
    work.allocate(lwork);
    iwork.allocate(4 * n);
    int ilo = 0, ihi = 0, info = 0;
    double abnrm = 0.0;
    // No condition numbers: nothing reads them, and they cost many times the solve.
    dgeevx_("B", "N", "V", "N", &n2, q.data(), &n2, wr.data(), wi.data(), vl.data(), &n2, vr.data(), &n2, &ilo,
            &ihi, scale.data(), &abnrm, rconde.data(), rcondv.data(), work.data(), &lwork, iwork.data(), &info);
    // Only a warning here: processing continues with whatever the solver returned, whereas the
    // undamped path gives up on a nonzero info.
    if (info != 0) log_record("*** WARNING: Eigenvalue solution may be incorrect, INFO: " + ffmt::i(info, 4));

    // Turns mu back into lambda = 1 / mu, the conjugate divided by the squared modulus. For mu =
    // -0.3 + 0.4i, d = 0.25 and lambda = -1.2 - 1.6i. The imaginary part changes sign, so the
    // first member of a pair ends up with a negative one; this is why the output takes absolute
    // values of the frequency.
    for (int j = 1; j <= n2; ++j) {
        const double d = wr(j) * wr(j) + wi(j) * wi(j);
        wr(j) = wr(j) / d;
        wi(j) = -(wi(j) / d);
    }
    eval = std::make_shared<complex_vector>();
    eval->allocate(std::max(nmode, 0));
    evec = std::make_shared<complex_matrix>();
    evec->allocate(n2, std::max(nmode, 0));
    complex_vector& ev = *eval;
    complex_matrix& vv = *evec;
    // The modes in the solver's order: a real eigenvalue, or a complex pair
    // (an entry without a partner on the last position counts as real).
    std::vector<int> first;
    // A pair counts as one mode and takes two positions, a real eigenvalue one. For n = 2 with a
    // pair followed by two real values, first is {1, 3, 4}: three modes from four eigenvalues, so
    // there can be more modes than independent coordinates.
    for (int j = 1; j <= n2;) {
        first.push_back(j);
        j += (wi(j) == 0.0 || j == n2) ? 1 : 2;
    }
    // Asked for fewer modes than there are, keep the lowest natural
    // frequencies |lambda|, still in the solver's order; the solver's order
    // alone would keep an arbitrary subset.
    std::vector<char> keep(first.size(), 1);
    if (nmode >= 0 && static_cast<std::size_t>(nmode) < first.size()) {
        std::vector<std::size_t> idx(first.size());
        for (std::size_t p = 0; p < idx.size(); ++p) idx[p] = p;
        // The comparison uses the already inverted values, that is |lambda| and not |mu|; run
        // before the inversion, it would select the highest modes.
        auto size_of = [&](std::size_t p) { return std::hypot(wr(first[p]), wi(first[p])); };
        std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
            const double sa = size_of(a), sb = size_of(b);
            // Non-finite eigenvalues last.
            if (std::isfinite(sa) != std::isfinite(sb)) return std::isfinite(sa);
            return sa < sb;
        });
        std::fill(keep.begin(), keep.end(), 0);
        for (int p = 0; p < nmode; ++p) keep[idx[static_cast<std::size_t>(p)]] = 1;
    }
    int k = 0;
    // k counts the modes stored so far and p the modes found; they differ as soon as one is left
    // out.
    for (std::size_t p = 0; p < first.size() && nmode >= 1; ++p) {
        const int j = first[p];
        if (!keep[p]) continue;
        if (wi(j) == 0.0 || j == n2) {
            // A real eigenvalue, or an entry without a partner on the last position.
            ev(k + 1) = {wr(j), 0.0};
            for (int i = 1; i <= n2; ++i) vv(i, k + 1) = {vr(i, j), 0.0};
        } else {
            // Written as a negated equality so that NaN also triggers the warning.
            if (!(wi(j) == -wi(j + 1)))
                log_record((ffmt::line() << "WARNING from MODALSYS: Imaginary parts differ, j=" << j).str());
            ev(k + 1) = {wr(j), wi(j)};
            // The solver packs the complex vector of a pair into two real columns, real part in j
            // and imaginary part in j + 1.
            for (int i = 1; i <= n2; ++i) vv(i, k + 1) = {vr(i, j), vr(i, j + 1)};
        }
        ++k;
        if (k >= nmode) break;
    }
    sys.eval = eval;
    sys.evec = evec;
}

// Solves K x = lambda M x, where lambda is the squared angular frequency, and returns the modes in
// rising order. Needs no inverse, so a singular stiffness with its zero frequencies is accepted,
// unlike in the damped solution.
void solve_undamped(modalsys_type& sys, int n, int nmode) {
    if (n < 1) {
        empty_results(sys, n, nmode);
        return;
    }
    if (!finite_matrix(*gk, n) || !finite_matrix(*gm, n)) {
        logging::log_info_c("Error: the reduced system matrices hold entries that are not numbers; no modes are computed.");
        quenmarglobals::error_flag = true;
        empty_results(sys, n, nmode);
        return;
    }
    a.allocate(n, n);
    b.allocate(n, n);
    lapack_work::copy_columns(n, n, gk->data(), n, a.data(), n);
    lapack_work::copy_columns(n, n, gm->data(), n, b.data(), n);
    farray<double, 1> wr, wi, beta, rwork;
    farray<double, 2> vl, vr;
    wr.allocate(n);
    wi.allocate(n);
    beta.allocate(n);
    vl.allocate(1, 1);
    vr.allocate(n, n);
    int info = 0;
    const int one = 1;
    // A length of -1 makes the first call a pure workspace query; the matrices are left alone and
    // the second call does the solution.
    int lwork = -1;
    double wq = 0.0;
    dggev_("N", "V", &n, a.data(), &n, b.data(), &n, wr.data(), wi.data(), beta.data(), vl.data(), &one, vr.data(),
           &n, &wq, &lwork, &info);
    lwork = lapack_work::workspace_length(wq);
    rwork.allocate(std::max(lwork, 1));
    lwork = std::max(lwork, 1);
    dggev_("N", "V", &n, a.data(), &n, b.data(), &n, wr.data(), wi.data(), beta.data(), vl.data(), &one, vr.data(),
           &n, rwork.data(), &lwork, &info);
    if (info != 0) {
        logging::log_info_ci("Error: the generalised eigenvalue solution failed, INFO:", info);
        quenmarglobals::error_flag = true;
        empty_results(sys, n, nmode);
        return;
    }
    // The workspace is no longer needed and now takes the quotients to be sorted. The solver gives
    // each eigenvalue as numerator and denominator; a zero beta under a positive numerator becomes
    // infinite and sorts to the end.
    rwork.allocate(n);
    key.allocate(n);
    for (int i = 1; i <= n; ++i) rwork(i) = wr(i) / beta(i);
    for (int i = 1; i <= n; ++i) key(i) = i;
    int sinfo = 0;
    dlasrt2_("I", n, rwork.data(), key.data(), sinfo);

    eval = std::make_shared<complex_vector>();
    eval->allocate(std::max(nmode, 0));
    evec = std::make_shared<complex_matrix>();
    evec->allocate(n, std::max(nmode, 0));
    // The result is stored as the purely imaginary i * omega, so that modalsys_output can use the
    // same formulas as for damped modes: fd equals fn and the decrement is zero. A quotient of
    // 39.478 gives omega = 6.283, which is 1 Hz.
    for (int i = 1; i <= nmode && i <= n; ++i) {
        const int k = key(i);
        if (wi(k) != 0.0 || std::isnan(wi(k)))
            log_record((ffmt::line() << "WARNING: eigenvalue (" << wr(k) / beta(k) << ", " << wi(k) / beta(k)
                                     << "), imag part != 0")
                           .str());
        if (wr(k) < 0.0)
            log_record((ffmt::line() << "WARNING: eigenvalue (" << wr(k) / beta(k) << ", " << wi(k) / beta(k)
                                     << "), real part < 0, using abs value")
                           .str());
        (*eval)(i) = {0.0, std::sqrt(std::abs(wr(k)) / beta(k))};
        for (int j = 1; j <= n; ++j) (*evec)(j, i) = {vr(j, k), 0.0};
    }
    key.deallocate();
    sys.eval = eval;
    sys.evec = evec;
}

}  // namespace

void modalsys_solve(modalsys_type& sys, bool damped, int nmode) {
    // The matrices come from the record, not from the latest modalsys_defsys, so an older record
    // can still be solved after another system was set up.
    gk = sys.k;
    gc = sys.c;
    gm = sys.m;
    const int n = sys.nind;
    if (damped)
        solve_damped(sys, n, nmode);
    else
        solve_undamped(sys, n, nmode);
}

namespace {

// Stream bytes of the animation files.
void put_d(int unit, double v) { units::write_bytes(unit, &v, sizeof v); }
// The count fields are exactly 32 bits wide in the file, whatever the size of int.
void put_i(int unit, std::int32_t v) { units::write_bytes(unit, &v, sizeof v); }

// Body number, in the structure's body list, of entry b of the selection.
body_type& selected_body(const modalsys_type& sys, int b) {
    // Two steps: the member record holds the position within the selection, and the selection
    // holds the number in the structure's body list.
    return structure_typesnvars::gpstrc->body(entry_of(sys.ibody_subset, sys.modal_bodies(b).nr));
}

// The mode number of an animation file name: three digits with leading
// zeros, in full from 1000 on so that no two modes share a file.
std::string mode_number_text(int i) { return i < 1000 ? ffmt::i(i, 3, 3) : std::to_string(i); }

// The eigenanalysis result file: header and one row per mode.
void write_result_file(const std::string& name, int m, bool damped) {
    // Reads the module arrays fd, fn and logd, so these must be filled and, for the damped case,
    // sorted before the call.
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    genout_tools2::create_dirs_of_model_path(name);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::write) != 0) logging::log_error_c("Error opening out file " + name);
    const auto two = [](int v) { return ffmt::i(v, 2, 2); };
    const std::string bar(168, '_');
    units::write_line(unit, "Version ID : " + std::string(stringutils::trim_blanks(global_vars::global.version)));
    units::write_line(unit, bar);
    units::write_line(unit, "Structure eigenanalysis output");
    if (!damped) units::write_line(unit, "*** Calculation performed without damping ***");
    units::write_line(unit, bar);
    units::write_line(unit, "Time : " + two(now.tm_hour) + ":" + two(now.tm_min) + ":" + two(now.tm_sec));
    units::write_line(unit, "Date : " + two(now.tm_mday) + ":" + two(now.tm_mon + 1) + "." +
                                ffmt::i(now.tm_year + 1900, 4, 4));
    units::write_line(unit, bar);
    units::write_line(unit, "Results:         fd [Hz]       fn [Hz]       log.decr [%]");
    for (int k = 1; k <= m; ++k) {
        // The damped solution keeps the pair member with negative imaginary part and a decaying
        // mode has a negative real part, so the sign is dropped for the table.
        const double vfd = damped ? std::abs(fd(k)) : fd(k);
        const double vfn = damped ? std::abs(fn(k)) : fn(k);
        const double vlogd = damped ? std::abs(logd(k)) : logd(k);
        units::write_line(unit, "Mode nr:" + ffmt::i(k, 3) + ":  " + ffmt::es(vfd, 12, 5) + "   " +
                                    ffmt::es(vfn, 12, 5) + "   " + ffmt::es(vlogd, 12, 5));
    }
    units::close(unit);
}

// The animation file of mode i, whose complex shape of the independent
// coordinates is cvec; dt is the first header record.
void write_animation_file(modalsys_type& sys, int i, const std::string& name, double dt, int nofelements,
                          farray<std::complex<double>, 1>& cvec, farray<double, 1>& dvec,
                          farray<double, 1>& gvec) {
    // Writes the undeformed geometry once and then 40 frames of motion as one unformatted stream.
    // A reader has only the order of the records to go by, so it must not change. cvec, dvec and
    // gvec are the caller's work arrays and are overwritten.
    const int nb = count_of(sys.ibody_subset);
    const int n = sys.nind;
    const int ndof = gvec.size(1);
    const bool visual = global_vars::global.visualization.has_value();
    units::write_line(logging::logfile_unit, " Opening animation file " + name);
    genout_tools2::create_dirs_of_model_path(name);
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, name, units::action::write) != 0)
        logging::log_error_c("Error opening mode animation file" + name);

    vec3 o{0.0, 0.0, 0.0};
    if (nb >= 1)
        for (int c = 1; c <= 3; ++c) o(c) = sys.modal_bodies(1).qinit(c);
    put_d(unit, dt);
    put_i(unit, nofelements);
    put_i(unit, 2);
    put_i(unit, nb);
    for (int b = 1; b <= nb; ++b) {
        const body_type& bd = selected_body(sys, b);
        for (int c = 1; c <= 3; ++c) put_d(unit, o(c));
        put_i(unit, bd.nelem);
        for (int e = 1; e <= bd.nelem; ++e) {
            // Both ends of the element in global axes: frame origin plus the rotated body position
            // r1 + (s / l) * r12, with s = 0 and s = l. Each end is stored twice, relative to the
            // reference point and absolute.
            const auto& g = bd.elem(e).geometry;
            for (int p = 1; p <= 2; ++p) {
                const double s = p == 1 ? 0.0 : g.l;
                vec3 xg;
                for (int c = 1; c <= 3; ++c) {
                    double v = bd.r(c);
                    for (int l = 1; l <= 3; ++l) v += bd.amat(c, l) * (g.r1(l) + (s / g.l) * g.r12(l));
                    xg(c) = v;
                }
                for (int c = 1; c <= 3; ++c) put_d(unit, xg(c) - o(c));
                for (int c = 1; c <= 3; ++c) put_d(unit, xg(c));
            }
        }
    }
    write_esys(true, sys, unit);

    // Largest modulus 5; a shape without any motion stays zero.
    double amax = 0.0;
    // cvec is scaled in place; with a largest modulus of 0.02, a component of 0.01 becomes 2.5.
    // The caller fills it anew for each mode, so the scaling does not carry over.
    for (int j = 1; j <= n; ++j) amax = std::max(amax, std::abs(cvec(j)));
    if (amax > 0.0)
        for (int j = 1; j <= n; ++j)
            cvec(j) = {(cvec(j).real() * 5.0) / amax, (cvec(j).imag() * 5.0) / amax};

    // One full period in 40 steps; the last frame, at 2 pi, leads back to the start. Frame 10 (a
    // quarter period) shows the real part of the shape and frame 40 the imaginary part.
    for (int k = 1; k <= 40; ++k) {
        const double phi = (k * 6.283185307179586) / 40.0;
        for (int j = 1; j <= n; ++j) dvec(j) = cvec(j).real() * std::sin(phi) + cvec(j).imag() * std::cos(phi);
        if (ndof >= 1 && n >= 1) {
            const double one = 1.0, zero = 0.0;
            const int inc = 1;
            // Back from the independent coordinates to all of them, including the dependent ones
            // the constraints tie to them.
            dgemv_("N", &ndof, &n, &one, sys.rmat.data(), &ndof, dvec.data(), &inc, &zero, gvec.data(), &inc);
        } else {
            gvec.fill(0.0);
        }
        for (int b = 1; b <= nb; ++b) {
            body_type& bd = selected_body(sys, b);
            const vec_view_t<int>& nindex = sys.modal_bodies(b).nindex;
            for (double v : {1.0, 0.0, 0.0, 0.0}) put_d(unit, v);
            for (int c = 1; c <= 3; ++c) put_d(unit, o(c));
            vec3 r0{0.0, 0.0, 0.0};
            mat33 rotmat;
            for (int e = 1; e <= bd.nelem; ++e) {
                const auto& g = bd.elem(e).geometry;
                // Zero-based starts of the six coordinates at each end of the element, so that
                // gvec(gi + 1) is the first of them. Element 2 uses entries 7 and 13 of the
                // member's index: neighbouring elements share a node, and the first six entries
                // are the body frame.
                const int gindex[2] = {nindex(6 * (e - 1) + 1) - 1, nindex(6 * (e - 1) + 7) - 1};
                double uvec[6][2];
                for (int q = 0; q < 2; ++q) {
                    const int gi = gindex[q];
                    // The frame motion is picked up at the first end of the first element and
                    // reused for the rest of the body, so the elements must be visited in rising
                    // order.
                    if (e == 1 && q == 0) {
                        for (int c = 1; c <= 3; ++c) r0(c) = gvec(gi + c);
                        utils::asym(vec3{gvec(gi + 4), gvec(gi + 5), gvec(gi + 6)}, rotmat);
                    }
                    vec3 xb, w;
                    for (int c = 1; c <= 3; ++c) xb(c) = g.r1(c) + q * g.r12(c);
                    for (int c = 1; c <= 3; ++c) {
                        double v = gvec(gi + c);
                        for (int l = 1; l <= 3; ++l) v += rotmat(c, l) * xb(l);
                        w(c) = v;
                    }
                    for (int c = 1; c <= 3; ++c) {
                        double v = r0(c);
                        for (int l = 1; l <= 3; ++l) v += bd.amat(c, l) * w(l);
                        uvec[c - 1][q] = v;
                    }
                    for (int c = 4; c <= 6; ++c) uvec[c - 1][q] = gvec(gi + c);
                }
                for (int p = 1; p <= 2; ++p) {
                    const double s = p == 1 ? 0.0 : g.l;
                    double ub[6];
                    // Linear between the two ends; for s = 0 and s = l, the only values used, this
                    // gives the end values themselves.
                    for (int c = 0; c < 3; ++c) ub[c] = uvec[c][0] + (s * (uvec[c][1] - uvec[c][0])) / g.l;
                    for (int c = 0; c < 3; ++c) {
                        double v = 0.0;
                        for (int l = 1; l <= 3; ++l) v += bd.amat(c + 1, l) * uvec[2 + l][0];
                        ub[3 + c] = v;
                    }
                    for (int c = 0; c < 3; ++c) put_d(unit, ub[c]);
                    // The file receives the three translations only, the visualisation store all
                    // six values. Each element takes 12 places, six per end: element 2, first end,
                    // starts at 13.
                    if (visual)
                        for (int c = 0; c < 6; ++c)
                            bd.visualization_data.system_eigenmodes(i, k, 12 * (e - 1) + 6 * (p - 1) + c + 1) = ub[c];
                }
            }
        }
        // Follows the bodies of the same frame, so the stream alternates bodies and external
        // systems for each of the 40 frames.
        write_esys(false, sys, unit, i, k, gvec);
    }
    units::close(unit);
}

}  // namespace

// Turns the eigenvalues into frequencies and decrements, writes the table, then the animation
// files, and finally hands over to the visualisation. Expects a record already solved with at
// least nmode stored modes and the same damped flag, because the flag decides which rows of the
// eigenvectors hold the shape.
void modalsys_output(modalsys_type& sys, bool damped, int nmode, std::string_view filename) {
    structur_type& st = *structure_typesnvars::gpstrc;
    const std::string result(stringutils::trim_blanks(filename));
    const int nb = count_of(sys.ibody_subset);
    const int ne = count_of(sys.iesys_subset);
    const int n = sys.nind;
    const int ndof = sys.rmat.allocated() ? sys.rmat.size(1) : 0;
    const int m = std::max(nmode, 0);
    eval = sys.eval;
    evec = sys.evec;
    const bool visual = global_vars::global.visualization.has_value();

    // Storage of the eigenmodes for the visualisation file.
    if (visual) {
        // Has to be in place before the animation files are written, since write_animation_file
        // and write_esys store their frames here along the way.
        st.system_modes.frequency.allocate(m);
        st.system_modes.damping.allocate(m);
        for (int b = 1; b <= nb; ++b) {
            body_type& bd = selected_body(sys, b);
            bd.visualization_data.system_eigenmodes.allocate(m, 40, 12 * bd.nelem);
        }
        if (global_vars::global.esys_in_animation)
            for (int j = 1; j <= ne; ++j) {
                esys_type& es = esys::esyss(entry_of(sys.iesys_subset, j));
                if (es.proc_visual != nullptr) es.wrk_eigen_visarr.allocate(m, 40, std::max(es.nvis, 0));
            }
    }

    fd.allocate(m);
    fn.allocate(m);
    logd.allocate(m);
    farray<int, 1> iwork;
    // Sort order for the damped case; the undamped modes already arrive in rising order from
    // solve_undamped.
    if (damped) iwork.allocate(m);
    farray<double, 1> dvec, gvec;
    farray<std::complex<double>, 1> cvec;
    dvec.allocate(std::max(n, 0));
    cvec.allocate(std::max(n, 0));
    gvec.allocate(ndof);

    const double pi = global_vars::global.pi;
    // lambda is in rad/s, hence the division by 2 pi. For a natural frequency of 2 Hz and a real
    // part of -0.5, logd is -0.5 / 2 * 100 = -25 per cent.
    for (int i = 1; i <= m; ++i) {
        const std::complex<double> lam = (*eval)(i);
        fd(i) = lam.imag() / (2.0 * pi);
        fn(i) = std::sqrt(lam.real() * lam.real() + lam.imag() * lam.imag()) / (2.0 * pi);
        logd(i) = (lam.real() / fn(i)) * 100.0;
    }
    if (damped && m >= 1) {
        // Ascending natural frequency; equal ones keep the order of the solution.
        dsortqx("A", m, fn.data(), 1, iwork.data());
        // The permutation reads from a copy, as moving values in place would overwrite entries
        // still to be read. With iwork = (3, 1, 2) the new first entry is the old third one.
        for (farray<double, 1>* x : {&fd, &fn, &logd}) {
            const farray<double, 1> copy = *x;
            for (int k = 1; k <= m; ++k) (*x)(k) = copy(iwork(k));
        }
    }

    write_result_file(result, m, damped);

    int nofelements = 0;
    for (int b = 1; b <= nb; ++b) nofelements += selected_body(sys, b).nelem;
    const std::string folder = genout_tools2::get_path(result);
    for (int i = 1; i <= std::min(m, n); ++i) {
        std::string name0 = "mode" + mode_number_text(i) + "_" + ffmt::f(std::abs(fd(i)), 6, 2) + "Hz";
        double dt = 0.0;
        if (damped) {
            name0 += ffmt::f(std::abs(logd(i)), 6, 1) + "%decr.dat";
            // The damped files carry the time step of the time integration as first header value.
            dt = body::newmark.deltat;
            // The values were sorted but the eigenvectors were not, so the column is looked up
            // through iwork. Rows n + 1 to 2n hold mu * u, the same shape as rows 1 to n up to one
            // complex factor, which affects only size and phase.
            for (int j = 1; j <= n; ++j) cvec(j) = (*evec)(n + j, iwork(i));
        } else {
            name0 += ".dat";
            // One fortieth of the period, so the 40 frames span one oscillation: 2 Hz gives 0.0125
            // s. A zero frequency has no period and is marked by -1.
            dt = fd(i) == 0.0 ? -1.0 : 1.0 / fd(i) / 40.0;
            for (int j = 1; j <= n; ++j) cvec(j) = (*evec)(j, i);
        }
        write_animation_file(sys, i, folder + name0, dt, nofelements, cvec, dvec, gvec);
    }

    // Hand-off to the visualisation file.
    if (visual) {
        // Absolute values for the same reason as in the result table, and taken before fd and logd
        // are released below.
        for (int j = 1; j <= st.system_modes.frequency.size(1); ++j) st.system_modes.frequency(j) = std::abs(fd(j));
        for (int j = 1; j <= st.system_modes.damping.size(1); ++j) st.system_modes.damping(j) = std::abs(logd(j));
        visualization::eigenmode_visualization(st, "system");
    }
    fd.deallocate();
    fn.deallocate();
    logd.deallocate();
}

// Called once per file with header set and then once per frame. Both kinds of call go through the
// same systems in the same order, skipping those without proc_viseig, so that values can be
// matched to names.
void write_esys(bool header, modalsys_type& sys, int unit, int mode, int frame, const farray<double, 1>& gvec) {
    if (!global_vars::global.esys_in_animation) return;
    const int ne = count_of(sys.iesys_subset);
    if (header) {
        // Five bytes: the four letters and the terminating zero of the literal.
        units::write_bytes(unit, "ESYS", 5);
        // The count is written ahead of the records, so it needs its own pass with the same
        // condition as the loop below.
        std::int32_t count = 0;
        for (int j = 1; j <= ne; ++j)
            if (esys::esyss(entry_of(sys.iesys_subset, j)).proc_viseig != nullptr) ++count;
        put_i(unit, count);
        // Each text ends with a zero byte and a line feed, since its length is not written.
        const char end_of_text[2] = {0, 10};
        for (int j = 1; j <= ne; ++j) {
            esys_type& es = esys::esyss(entry_of(sys.iesys_subset, j));
            if (es.proc_viseig == nullptr) continue;
            const std::string_view name = stringutils::trim_blanks(es.name);
            const std::string_view proc = stringutils::trim_blanks(es.proc_name_viseig);
            units::write_bytes(unit, name.data(), name.size());
            units::write_bytes(unit, end_of_text, 2);
            units::write_bytes(unit, proc.data(), proc.size());
            units::write_bytes(unit, end_of_text, 2);
            const int nh = es.nvis_init;
            put_i(unit, nh);
            farray<double, 1> values;
            // At least one element, so the routine gets a valid pointer even when no initial
            // values are announced.
            values.allocate(std::max(nh, 1));
            // The code tells the routine what to deliver: 2 asks for the nvis_init header values,
            // 1 further down for the nvis values of a frame. It is passed by address and therefore
            // needs a variable.
            std::int32_t code = 2;
            es.proc_viseig(&es.data_slot, &code, values.data());
            for (int k = 1; k <= nh; ++k) put_d(unit, values(k));
            put_i(unit, es.nvis);
        }
        return;
    }

    // One error line per system and output call when its eigenmode store is
    // too small for the frame.
    static std::vector<bool> reported;
    // The flags outlive the call, so the first frame of the first mode starts them afresh for a
    // new output run.
    if (mode == 1 && frame == 1) reported.assign(static_cast<std::size_t>(ne), false);
    if (reported.size() < static_cast<std::size_t>(ne)) reported.resize(static_cast<std::size_t>(ne), false);
    const bool visual = global_vars::global.visualization.has_value();
    for (int j = 1; j <= ne; ++j) {
        esys_type& es = esys::esyss(entry_of(sys.iesys_subset, j));
        if (es.proc_viseig == nullptr) continue;
        const modal_member_type& me = sys.modal_esyss(j);
        const int nd = me.qinit.allocated() ? me.qinit.size(1) : 0;
        if (nd >= 1) {
            const int p = me.nindex(1);
            // Each frame starts from the stored initial coordinates, so the displacements of
            // successive frames do not add up. A member's global indices are consecutive, so the
            // first one is enough: with p = 31 the fourth coordinate is gvec(34).
            for (int k = 1; k <= nd; ++k) es.qall(k) = me.qinit(k) + gvec(p + k - 1);
        }
        const int nv = std::max(es.nvis, 0);
        if (!es.wrkvis.allocated() || es.wrkvis.size(1) < std::max(nv, 1)) es.wrkvis.allocate(std::max(nv, 1));
        std::int32_t code = 1;
        es.proc_viseig(&es.data_slot, &code, es.wrkvis.data());
        for (int k = 1; k <= nv; ++k) put_d(unit, es.wrkvis(k));
        // The file already has its values at this point; what follows concerns only the
        // visualisation store.
        if (!visual) continue;
        const farray<double, 3>& store = es.wrk_eigen_visarr;
        if (store.allocated() && mode >= 1 && mode <= store.size(1) && frame >= 1 && frame <= store.size(2) &&
            nv <= store.size(3)) {
            for (int k = 1; k <= nv; ++k) es.wrk_eigen_visarr(mode, frame, k) = es.wrkvis(k);
        } else if (!reported[static_cast<std::size_t>(j - 1)]) {
            reported[static_cast<std::size_t>(j - 1)] = true;
            logging::log_info_c("Error: no room for the eigenmode visualisation values of mode " +
                                std::to_string(mode) + ", frame " + std::to_string(frame) + " of external system " +
                                std::string(stringutils::trim_blanks(es.name)) + "; they are not stored.");
            quenmarglobals::error_flag = true;
        }
    }
}

// Projects the reduced mass and stiffness onto the mode shapes, phi^H * M * phi and phi^H * K *
// phi. Rows 1 to n of the eigenvectors hold the shape in both kinds of solution, although the
// damped ones have 2n rows. The modes stand in the order of sys.evec, which for damped modes need
// not be the sorted order of the result table.
void modalsys_output_modal_mass_stiffness(const modalsys_type& sys, int nmodes) {
    const int n = sys.nind;
    // Only the modes the solution kept can be projected.
    const bool solved = sys.evec && sys.evec->allocated() && sys.evec->size(1) >= n && sys.m && sys.k;
    const int m = solved ? std::max(std::min({nmodes, n, sys.evec->size(2)}), 0) : 0;
    using cplx = std::complex<double>;
    farray<cplx, 2> templ, tempr, mv, kv, mm_modal, km_modal;
    templ.allocate(std::max(n, 0), m);
    tempr.allocate(std::max(n, 0), m);
    for (int j = 1; j <= m; ++j) {
        // Each shape is scaled to a largest modulus of 1, which fixes the otherwise arbitrary
        // length of an eigenvector and so the size of the modal values.
        double amax = 0.0;
        for (int k = 1; k <= n; ++k) {
            templ(k, j) = (*sys.evec)(k, j);
            amax = std::max(amax, std::sqrt(templ(k, j).real() * templ(k, j).real() +
                                            templ(k, j).imag() * templ(k, j).imag()));
        }
        // A column without any entry stays as it is.
        if (amax > 0.0)
            for (int k = 1; k <= n; ++k) templ(k, j) = {templ(k, j).real() / amax, templ(k, j).imag() / amax};
        // Conjugated for the left side of the product, so that a complex shape gives a real modal
        // mass on the diagonal when the mass matrix is symmetric.
        for (int k = 1; k <= n; ++k) tempr(k, j) = std::conj(templ(k, j));
    }
    const auto project = [&](const real_matrix& a, farray<cplx, 2>& av, farray<cplx, 2>& out) {
        av.allocate(std::max(n, 0), m);
        for (int j = 1; j <= m; ++j)
            for (int i = 1; i <= n; ++i) {
                cplx s = 0.0;
                for (int k = 1; k <= n; ++k) s += a(i, k) * templ(k, j);
                av(i, j) = s;
            }
        out.allocate(m, m);
        for (int j = 1; j <= m; ++j)
            for (int i = 1; i <= m; ++i) {
                cplx s = 0.0;
                for (int k = 1; k <= n; ++k) s += tempr(k, i) * av(k, j);
                out(i, j) = s;
            }
    };
    if (m >= 1) {
        project(*sys.m, mv, mm_modal);
        project(*sys.k, kv, km_modal);
    }
    const auto write = [m](const std::string& name, const farray<cplx, 2>& x) {
        int unit = 0;
        genout_tools2::getfreeunit(unit);
        // Without a mode no line is written: a file that was there keeps its
        // content, a missing one is created empty.
        if (units::open_regular_write(unit, name, m < 1) != 0) logging::log_error_c("Error opening out file " + name);
        for (int i = 1; i <= m; ++i) {
            std::string line;
            // Only the real parts are written, one matrix row per line, off-diagonal terms
            // included.
            for (int j = 1; j <= m; ++j) line += ffmt::e(x(i, j).real(), 12, 3);
            units::write_line(unit, line);
        }
        units::close(unit);
    };
    write("MODAL_MASS.DAT", mm_modal);
    write("MODAL_STIF.DAT", km_modal);
}

// Runs all phases on every body and every external system. The record is local, but the module
// variables share its matrices and eigen-solution, so these stay in memory until the next analysis
// or reset_state. standard_form selects the damped solution.
void modalsys_do_structure(std::string_view filename, bool standard_form, int nmodes) {
    units::write_line(logging::logfile_unit, " Eigenanalysis performed on entire structure");
    const structur_type& st = *structure_typesnvars::gpstrc;
    modalsys_type sys;
    sys.ibody_subset.allocate(st.nbody);
    for (int i = 1; i <= st.nbody; ++i) sys.ibody_subset(i) = i;
    sys.iesys_subset.allocate(esys::nesys);
    for (int i = 1; i <= esys::nesys; ++i) sys.iesys_subset(i) = i;
    modalsys_defsys(sys);
    // Zero asks for as many modes as there are independent coordinates. A negative number passes
    // through unchanged and leads to files without any mode.
    int nm = nmodes != 0 ? nmodes : sys.nind;
    if (nm > sys.nind) {
        // The solution has one mode per independent coordinate at most.
        logging::log_warning_c("System eigenanalysis: " + std::to_string(nm) + " modes requested, but the system has " +
                               std::to_string(sys.nind) + " independent coordinates; " +
                               std::to_string(sys.nind) + " modes are computed.");
        nm = sys.nind;
    }
    modalsys_solve(sys, standard_form, nm);
    modalsys_output(sys, standard_form, nm, filename);
}

// Drops only the module's own share of the matrices; one that a modalsys_type record still refers
// to lives on until that record goes.
void reset_state() {
    gk.reset();
    gc.reset();
    gm.reset();
    kk.reset();
    cc.reset();
    mm.reset();
    temp.reset();
    eval.reset();
    evec.reset();
    a = farray<double, 2>{};
    b = farray<double, 2>{};
    fd = farray<double, 1>{};
    fn = farray<double, 1>{};
    logd = farray<double, 1>{};
    key = farray<int, 1>{};
}

}  // namespace modalsys
