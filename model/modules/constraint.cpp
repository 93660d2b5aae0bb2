/*
 * Evaluates algebraic constraints that tie bodies and esys objects to fixed values, to each other
 * or to a prescribed motion. A type code picks the branch at each stage: creation sizes arrays,
 * initialisation records reference values from the current body state, and updating writes the
 * residuals GEQ and gradient blocks g. Objects must be attached between creation and
 * initialisation, because block sizes come from their coordinate counts. A block has one row per
 * coordinate and one column per equation. Types evaluated here write just their own rows and rely
 * on the initial zero fill elsewhere; constraint_gradient_runs must name the same rows.
 */
#include "model/modules/constraint.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "avx_lanes.h"
#include "model/general/global_vars.h"
#include "model/modules/body.h"
#include "model/modules/constraint_kernels.h"
#include "model/modules/utils.h"
#include "model/topologi/topologi_constraint_dll.h"
#include "small_blas.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace constraint {

namespace {

// ---- Small vector algebra on the body frames ----------------------------------------

[[gnu::always_inline]] inline mat33 amat_of(const body_type& b) {
    mat33 a;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = b.amat(i, j);
    return a;
}

// Replaces AMAT alone: the body's Euler parameters and DAMAT keep their values, so a caller that
// turns the frame has to set the Euler parameters itself.
void set_amat(body_type& b, const mat33& a) {
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) b.amat(i, j) = a(i, j);
}

// A*x and A^T*x.
[[gnu::always_inline]] inline vec3 mul(const mat33& a, const vec3& x) {
    vec3 y;
    for (int i = 1; i <= 3; ++i) y(i) = a(i, 1) * x(1) + a(i, 2) * x(2) + a(i, 3) * x(3);
    return y;
}
// With a frame's rotation matrix this takes a global vector into body axes, since the transpose of
// a rotation is its inverse; mul goes the other way.
[[gnu::always_inline]] inline vec3 mul_t(const mat33& a, const vec3& x) {
    vec3 y;
    for (int i = 1; i <= 3; ++i) y(i) = a(1, i) * x(1) + a(2, i) * x(2) + a(3, i) * x(3);
    return y;
}
// A*B.
[[gnu::always_inline]] inline mat33 mul(const mat33& a, const mat33& b) {
    mat33 c;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) c(i, j) = a(i, 1) * b(1, j) + a(i, 2) * b(2, j) + a(i, 3) * b(3, j);
    return c;
}
[[gnu::always_inline]] inline double dot(const vec3& a, const vec3& b) {
    return a(1) * b(1) + a(2) * b(2) + a(3) * b(3);
}

[[gnu::always_inline]] inline vec3 fix3(const constraint_type& c, int first) {
    return vec3{c.fix(first), c.fix(first + 1), c.fix(first + 2)};
}
[[gnu::always_inline]] inline vec3 qall3(const body_type& b, int first) {
    return vec3{b.qall(first), b.qall(first + 1), b.qall(first + 2)};
}
[[gnu::always_inline]] inline vec3 column(const fixed_array<double, 3, 2>& a, int k) {
    return vec3{a(1, k), a(2, k), a(3, k)};
}
[[gnu::always_inline]] inline void set_column(fixed_array<double, 3, 2>& a, int k, const vec3& v) {
    for (int i = 1; i <= 3; ++i) a(i, k) = v(i);
}

// Rotation matrix of the rotation vector of a node that has one (n >= 2);
// t is the index in QALL just before the node's three rotation entries.
mat33 node_rotation(const body_type& b, int n, int t) {
    // Such a node has no rotation entries in QALL, so t must not be used as an index for it; the
    // identity leaves the vector as the frame carries it.
    if (n < 2) return utils::imat3();
    mat33 a;
    utils::rot2amat(qall3(b, t + 1), a);
    return a;
}

// ---- Sizes -------------------------------------------------------------------------

// Type branch of creation for the kinds with one gradient block per body.
void create_sized(constraint_type& c, int neq, int nbodies, int nfix) {
    c.neq = neq;
    // Any NBODIES set earlier is overwritten here, so a caller's own count survives only where
    // constraint_create passes it back in.
    c.nbodies = nbodies;
    c.g.allocate(c.nbodies);
    c.wrk.allocate(c.nbodies);
    c.body.allocate(c.nbodies);
    c.geq.allocate(c.neq);
    // A negative count leaves FIX unallocated, which type 7 uses because it compares two
    // coordinates without a stored value; zero would still allocate.
    if (nfix >= 0) c.fix.allocate(nfix);
}

// Attached objects share one numbering, bodies first and esys objects after them: with NBODIES =
// 2, object 3 is esys(1). The arrays g, wrk and reaction use the same order.
int object_ndof(const constraint_type& c, int k) {
    if (k <= c.nbodies) return c.body(k).b->ntot;
    return c.esys(k - c.nbodies).e->ndof;
}

// Gradient and work blocks of every attached object, NDOF_k x neq.
void allocate_blocks(constraint_type& c, int nobjects) {
    for (int k = 1; k <= nobjects; ++k) {
        const int n = object_ndof(c, k);
        c.g(k).v.allocate(n, c.neq);
        c.wrk(k).v.allocate(n, c.neq);
    }
}

// ---- Initialisation of the types ----------------------------------------------------

void init_node_to_ground(constraint_type& c) {
    body_type& b = *c.body(1).b;
    vec3 x0;
    body::body_get_nodepos(b, c.node(1), x0);
    set_column(c.x0, 1, x0);
    const vec3 ax = mul(amat_of(b), x0);
    // The target is the node's global position with the translation coordinates left out, so GEQ
    // of type 1 starts at zero when those coordinates are zero.
    for (int i = 1; i <= 3; ++i) c.fix(i) = b.qall(i) + ax(i);
}

void init_node_to_node(constraint_type& c) {
    vec3 rg[3];
    mat33 a[3];
    for (int k = 1; k <= 2; ++k) {
        const body_type& b = *c.body(k).b;
        vec3 x0;
        body::body_get_nodepos(b, c.node(k), x0);
        set_column(c.x0, k, x0);
        a[k] = amat_of(b);
        const vec3 ax = mul(a[k], x0);
        for (int i = 1; i <= 3; ++i) rg[k](i) = b.qall(i) + ax(i);
    }
    vec3 drg;
    // The gap from node 1 to node 2 is split by alpha. Point 1 is moved by alpha * drg and point 2
    // by (alpha - 1) * drg, so both start at the same place. With drg = (4, 0, 0) and alpha = 0.25
    // they move +1 and -3 along x and meet 1 from node 1.
    for (int i = 1; i <= 3; ++i) drg(i) = rg[2](i) - rg[1](i);
    const double alpha = c.fix(2);
    // The offsets are kept in each body's own axes so that they turn with the frames later on.
    const vec3 d1 = mul_t(a[1], drg);
    const vec3 d2 = mul_t(a[2], drg);
    for (int i = 1; i <= 3; ++i) {
        c.r0(i, 1) = alpha * d1(i);
        c.r0(i, 2) = (alpha - 1.0) * d2(i);
    }
}

// Index in a body's coordinates of node DOF coupling entry k; a pair that
// addresses no coordinate of the body is refused.
int coupling_index(const constraint_type& c, int k) {
    const body_type& b = *c.body(k).b;
    // Nodes from 2 on own six coordinates each after the first NR. With NR = 6, node 2 and DOF 1
    // give 6 + 12 + 1 - 12 = 7, while node 1 falls on the frame coordinates 1 to 6.
    // update_dof_coupling and constraint_gradient_runs repeat this formula and must change with
    // it.
    const int idx = b.nr + 6 * c.node(k) + c.dof(k) - 12;
    if (idx < 1 || idx > b.ntot) {
        logging::log_error_c("Node DOF coupling constraint: node " + logging::int2str(c.node(k)) + " and DOF " +
                             logging::int2str(c.dof(k)) + " address no coordinate of body " + b.name);
    }
    return idx;
}

// References are taken from the bodies as they stand at this call, so QALL, AMAT and the user's
// FIX, node and DOF entries must be set beforehand.
void init_type(constraint_type& c) {
    switch (c.type) {
        case 1:
            allocate_blocks(c, 1);
            init_node_to_ground(c);
            break;
        case 2: {
            allocate_blocks(c, 1);
            const body_type& b = *c.body(1).b;
            c.fix(1) = b.qall(c.dof(1));
            break;
        }
        case 3: {
            allocate_blocks(c, 1);
            const body_type& b = *c.body(1).b;
            for (int i = 1; i <= 6; ++i) c.fix(i) = b.qall(i);
            break;
        }
        case 4:
            allocate_blocks(c, 2);
            init_node_to_node(c);
            break;
        case 5:
            allocate_blocks(c, 2);
            // One global vector, FIX(1:3), is expressed in the axes of both bodies.
            for (int k = 1; k <= 2; ++k) set_column(c.r0, k, mul_t(amat_of(*c.body(k).b), fix3(c, 1)));
            break;
        case 6:
            allocate_blocks(c, c.nbodies);
            // Body k takes its global vector from FIX(3k-2 : 3k), so body 2 reads FIX(4:6). With a
            // single body those three entries stay global and serve as the fixed second vector in
            // update_relative_rotation.
            for (int k = 1; k <= c.nbodies; ++k)
                set_column(c.r0, k, mul_t(amat_of(*c.body(k).b), fix3(c, 3 * k - 2)));
            break;
        case 7:
            allocate_blocks(c, 2);
            // Called for the range check alone; the returned index is dropped and computed again
            // at each update.
            coupling_index(c, 1);
            coupling_index(c, 2);
            break;
        case 8:
        case 11:
            allocate_blocks(c, 2);
            // EKT is shared by all constraints rather than owned by this one. Slice k is the skew
            // matrix made from column k of IMAT, and update_shaft_rotation uses it to
            // differentiate by tower rotation k; setting it again for another constraint rewrites
            // the same table.
            for (int k = 1; k <= 3; ++k) {
                mat33 e;
                utils::asym(vec3{constraint_typesnvars::imat(1, k), constraint_typesnvars::imat(2, k),
                                 constraint_typesnvars::imat(3, k)},
                            e);
                for (int j = 1; j <= 3; ++j)
                    for (int i = 1; i <= 3; ++i) constraint_typesnvars::ekt(i, j, k) = e(i, j);
            }
            break;
        case 9:
            allocate_blocks(c, 1);
            break;
        case 10: {
            allocate_blocks(c, 1);
            c.fix(1) = c.body(1).b->qall(c.idll);
            break;
        }
        case 12:
        case 13: {
            allocate_blocks(c, 2);
            const mat33 a1 = amat_of(*c.body(1).b);
            const mat33 a2 = amat_of(*c.body(2).b);
            // FIX(2:4) and FIX(5:7) are two global vectors u and w. The second goes into the axes
            // of body 1, and both go into the axes of body 2; the results fill FIX(8:16), which
            // update_imposed_rotation reads instead of the global originals.
            const vec3 u = fix3(c, 2);
            const vec3 w = fix3(c, 5);
            const vec3 w1 = mul_t(a1, w);
            const vec3 u2 = mul_t(a2, u);
            const vec3 w2 = mul_t(a2, w);
            for (int i = 1; i <= 3; ++i) {
                c.fix(7 + i) = w1(i);
                c.fix(10 + i) = u2(i);
                c.fix(13 + i) = w2(i);
            }
            break;
        }
        case 100:
            // The only type here whose blocks also cover esys objects, so both kinds of pointer
            // must be attached by now.
            allocate_blocks(c, c.nbodies + c.nesys);
            break;
        default:
            break;
    }
}

// The build of the relative rotation's body vectors this processor runs,
// chosen once.
const bool relative_rotation_has_avx = small_blas::avx_available();

// ---- Evaluation of the types -----------------------------------------------------------

// Type 1: GEQ = R + A*U - FIX with U the node's current position in body axes.
void update_node_to_ground(constraint_type& c) {
    const body_type& b = *c.body(1).b;
    farray<double, 2>& g = c.g(1).v;
    const int n = c.node(1);
    // Last index before the node's six coordinates: translation is at m + 1 to m + 3, rotation at
    // m + 4 to m + 6. With NR = 6 and node 3, m = 12. For node 1 the value is not used.
    const int m = b.nr + 6 * (n - 2);
    vec3 u = column(c.x0, 1);
    if (n >= 2)
        for (int j = 1; j <= 3; ++j) u(j) += b.qall(m + j);
    const mat33 a = amat_of(b);
    const vec3 au = mul(a, u);
    for (int i = 1; i <= 3; ++i) c.geq(i) = (b.qall(i) + au(i)) - c.fix(i);
    for (int j = 1; j <= 3; ++j) g(j, j) = 1.0;
    // DAMAT(:, :, k) is the derivative of A by frame rotation k, so its product with u gives the
    // change of the point for that rotation. The result goes in row 3 + k, one column per
    // equation.
    for (int k = 1; k <= 3; ++k)
        for (int i = 1; i <= 3; ++i)
            g(3 + k, i) = b.damat(i, 1, k) * u(1) + b.damat(i, 2, k) * u(2) + b.damat(i, 3, k) * u(3);
    if (n >= 2)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) g(m + j, i) = a(i, j);
}

// Type 4: the attachment point of body 1 minus that of body 2, with the
// initial offset scaled by the ramp factor of the simulation time.
void update_node_to_node(constraint_type& c) {
    const double tr = c.fix(1);
    // The ramp follows the global simulation time, so the time passed to constraint_update_t does
    // not influence this type.
    const double t = global_vars::global.time;
    double ramp = 1.0;
    // A cosine fade closes the initial gap: the factor is 1 at t = 0, 0.5 at t = tr / 2 and 0 from
    // tr on, with zero slope at both ends. A tr of 1.0e-6 or less keeps the factor at 1, so the
    // initial offset is held for good and the division by tr is avoided.
    if (tr > 1.0e-6) ramp = t < tr ? 0.5 * (std::cos(t * global_vars::global.pi / tr) + 1.0) : 0.0;
    for (int i = 1; i <= 3; ++i) c.geq(i) = 0.0;
    for (int k = 1; k <= 2; ++k) {
        const double s = k == 1 ? 1.0 : -1.0;
        const body_type& b = *c.body(k).b;
        farray<double, 2>& g = c.g(k).v;
        const int n = c.node(k);
        const int m = b.nr + 6 * (n - 2);
        const mat33 a = amat_of(b);
        vec3 o = column(c.r0, k);
        for (int i = 1; i <= 3; ++i) o(i) *= ramp;
        vec3 u = column(c.x0, k);
        if (n <= 1) {
            for (int i = 1; i <= 3; ++i) u(i) += o(i);
        } else {
            // The offset is fixed to the node, so it follows the node's own rotation before the
            // frame rotation is applied; the node position u and its translation do not.
            const vec3 ro = mul(node_rotation(b, n, m + 3), o);
            for (int i = 1; i <= 3; ++i) u(i) = u(i) + b.qall(m + i) + ro(i);
        }
        const vec3 au = mul(a, u);
        for (int i = 1; i <= 3; ++i) c.geq(i) = c.geq(i) + s * b.qall(i) + s * au(i);
        mat33 ut;
        utils::asym(u, ut);
        // This is s times the skew matrix of u times A^T, the transpose of the derivative -A * ut.
        // Frame rotations are small turns about the body's own axes, as constraint_check_gradients
        // also applies them.
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i)
                g(3 + i, j) = s * (ut(i, 1) * a(j, 1) + ut(i, 2) * a(j, 2) + ut(i, 3) * a(j, 3));
        if (n >= 2)
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) g(m + i, j) = s * a(j, i);
        for (int i = 1; i <= 3; ++i) g(i, i) = s;
        if (n >= 2) {
            // The unrotated offset is used, which is the derivative at zero node rotation. The
            // ramp enters as a factor below because r0 holds the full initial offset.
            const mat33 w = utils::asymmat(column(c.r0, k));
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i)
                    g(m + 3 + i, j) = s * ramp * (w(i, 1) * a(j, 1) + w(i, 2) * a(j, 2) + w(i, 3) * a(j, 3));
        }
    }
}

// Types 6, 12 and 13: the scalar product of a vector of body 1 and a vector
// of body 2 (or a fixed global vector) held at DOT0. Types 12 and 13 form
// the frame rotation derivatives from DAMAT.
void update_relative_rotation(constraint_type& c, bool from_damat) {
    // Per body: the vector in global axes, its derivatives by the frame
    // rotation and by the node rotation (column-major 3x3), each entry
    // written before it is read.
    struct body_vector {
        double r[3];
        double drdb[9];
        double drde[9];
    };
    int tindex[3] = {0, 0, 0};
    body_vector v[2];
    c.geq(1) = 0.0;
    for (int k = 1; k <= c.nbodies; ++k) {
        const body_type& b = *c.body(k).b;
        body_vector& w = v[k - 1];
        // Index just before the node's rotation entries, three further than m in the other types:
        // NR = 6 and node 2 give 9, so the rotation is at 10 to 12. The array is indexed from 1 to
        // match k, leaving entry 0 unused.
        tindex[k] = b.nr + 6 * c.node(k) - 9;
        const mat33 at = node_rotation(b, c.node(k), tindex[k]);
        const vec3 r0 = column(c.r0, k);
        const vec3 r0rot = mul(at, r0);
        // A null pointer tells the kernels to derive the frame derivatives from AMAT and a skew
        // matrix; otherwise they step through DAMAT as three consecutive column-major matrices.
        const double* d = from_damat ? &b.damat(1, 1, 1) : nullptr;
        // Both kernels take the same arguments and fill the same layout, so a change to one must
        // be made in the other.
        if (relative_rotation_has_avx)
            kernels::body_vector_avx(&b.amat(1, 1), d, r0.data(), r0rot.data(), w.r, w.drdb, w.drde);
        else
            kernels::body_vector_plain(&b.amat(1, 1), d, r0.data(), r0rot.data(), w.r, w.drdb, w.drde);
    }
    // One body: the second vector is the fixed global one, without derivatives.
    const double* r1 = v[0].r;
    const double fixed[3] = {c.nbodies == 1 ? c.fix(4) : 0.0, c.nbodies == 1 ? c.fix(5) : 0.0,
                             c.nbodies == 1 ? c.fix(6) : 0.0};
    const double* r2 = c.nbodies == 1 ? fixed : v[1].r;
    // m^T x for a column-major 3x3 m.
    auto mul_t3 = [](const double* m, const double* x, int i) {
        // Column i of m holds the derivative by rotation i, so this is that derivative's scalar
        // product with the other vector.
        return m[3 * (i - 1)] * x[0] + m[3 * (i - 1) + 1] * x[1] + m[3 * (i - 1) + 2] * x[2];
    };
    // The product rule gives the gradients that follow: the derivative of one body's vector is
    // multiplied by the unchanged vector of the other. Both vectors must therefore be complete
    // before any block is written.
    c.geq(1) = (r1[0] * r2[0] + r1[1] * r2[1] + r1[2] * r2[2]) - c.dot0;
    for (int i = 1; i <= 3; ++i) c.g(1).v(3 + i, 1) = mul_t3(v[0].drdb, r2, i);
    if (c.nbodies >= 2)
        for (int i = 1; i <= 3; ++i) c.g(2).v(3 + i, 1) = mul_t3(v[1].drdb, r1, i);
    // Node 1 has no rotation coordinates, so tindex would address other rows; its drde is computed
    // but not used.
    if (c.node(1) >= 2)
        for (int i = 1; i <= 3; ++i) c.g(1).v(tindex[1] + i, 1) = mul_t3(v[0].drde, r2, i);
    if (c.nbodies >= 2 && c.node(2) >= 2)
        for (int i = 1; i <= 3; ++i) c.g(2).v(tindex[2] + i, 1) = mul_t3(v[1].drde, r1, i);
}

// Types 12 and 13: the vector of body 2 turned back by the imposed angle.
void update_imposed_rotation(constraint_type& c, double t) {
    // Type 12 turns at the constant rate FIX(1); type 13 takes the angle as FIX(1) less FIX(17)
    // and ignores t.
    const double phi = c.type == 12 ? c.fix(1) * t : c.fix(1) - c.fix(17);
    const double cp = std::cos(phi), sp = std::sin(phi);
    for (int i = 1; i <= 3; ++i) {
        c.r0(i, 1) = c.fix(7 + i);
        // If body 2 has turned by phi from u towards w, this combination gives u again. At 90
        // degrees it is -w2, and the turned w points along -u, so the result is u. The product
        // with w of body 1 is then zero for perpendicular u and w, which is why DOT0 is cleared
        // below.
        c.r0(i, 2) = cp * c.fix(10 + i) - sp * c.fix(13 + i);
    }
    c.dot0 = 0.0;
    update_relative_rotation(c, true);
}

// Type 7: GEQ = QALL1(k1) - QALL2(k2).
void update_dof_coupling(constraint_type& c) {
    c.geq(1) = 0.0;
    double s = 1.0;
    for (int k = 1; k <= 2; ++k) {
        const body_type& b = *c.body(k).b;
        const int idx = b.nr + 6 * c.node(k) + c.dof(k) - 12;
        // The sign s is +1 for the first body and -1 for the second, and the same value is the
        // gradient entry.
        c.geq(1) = c.geq(1) + s * b.qall(idx);
        c.g(k).v(idx, 1) = s;
        s = -s;
    }
}

// Types 8 and 11: the shaft's frame axes against a reference frame turning
// at FIX(1) about a fixed axis, carried by the rotation of the tower top.
void update_shaft_rotation(constraint_type& c, double t) {
    const body_type& tower = *c.body(1).b;
    const body_type& shaft = *c.body(2).b;
    for (int i = 1; i <= 3; ++i) c.geq(i) = 0.0;
    const double ang = c.fix(1) * t;
    mat33 ef;
    if (c.type == 8) {
        // The columns are axes 2, 3 and 1 of a frame turned by ang about global y. At ang = 0 they
        // are y, z and x.
        ef(1, 1) = 0.0, ef(2, 1) = 1.0, ef(3, 1) = 0.0;
        ef(1, 2) = std::sin(ang), ef(2, 2) = 0.0, ef(3, 2) = std::cos(ang);
        ef(1, 3) = std::cos(ang), ef(2, 3) = 0.0, ef(3, 3) = -std::sin(ang);
    } else {
        // FIX(2:4) is the axis and FIX(5:8) the starting orientation as Euler parameters; the turn
        // by ang is combined with it to give the reference frame.
        const utils::vec4 naxis{c.fix(2), c.fix(3), c.fix(4), ang};
        const utils::vec4 euler1{c.fix(5), c.fix(6), c.fix(7), c.fix(8)};
        utils::vec4 euler2, eulert;
        utils::eaa2ep(naxis, euler2);
        utils::sumrot(euler1, euler2, eulert);
        mat33 trf;
        utils::camat(eulert, trf);
        // The axes are shifted by one so that shaft axis 1 is tested against reference axis 2,
        // axis 2 against 3 and axis 3 against 1. All three products vanish when the frames
        // coincide.
        for (int i = 1; i <= 3; ++i) {
            ef(i, 1) = trf(i, 2);
            ef(i, 2) = trf(i, 3);
            ef(i, 3) = trf(i, 1);
        }
    }
    // The tower's last node is nelem + 1, and with six frame coordinates its own six begin after 6
    // * nelem. Its rotations are therefore at top + 4 to top + 6.
    const int top = 6 * tower.nelem;
    mat33 tt;
    utils::asym(qall3(tower, top + 4), tt);
    for (int i = 1; i <= 3; ++i) {
        const vec3 efi{ef(1, i), ef(2, i), ef(3, i)};
        const vec3 ai{shaft.amat(1, i), shaft.amat(2, i), shaft.amat(3, i)};
        const vec3 ta = mul(tt, ai);
        vec3 tmp;
        // Subtracting the skew product turns the shaft axis back by the tower top rotation to
        // first order, so large tower top rotations are outside this form.
        for (int l = 1; l <= 3; ++l) tmp(l) = ai(l) - ta(l);
        c.geq(i) = dot(efi, tmp);
        for (int j = 1; j <= 3; ++j) {
            vec3 ea;
            for (int l = 1; l <= 3; ++l)
                ea(l) = constraint_typesnvars::ekt(l, 1, j) * ai(1) + constraint_typesnvars::ekt(l, 2, j) * ai(2) +
                        constraint_typesnvars::ekt(l, 3, j) * ai(3);
            // Derivative by tower top rotation j: the skew matrix in tmp is linear in the
            // rotations, so EKT slice j replaces it, with the minus sign kept.
            c.g(1).v(top + 3 + j, i) = -dot(efi, ea);
            const vec3 tmp1{shaft.damat(1, i, j), shaft.damat(2, i, j), shaft.damat(3, i, j)};
            const vec3 tt1 = mul(tt, tmp1);
            vec3 d;
            for (int l = 1; l <= 3; ++l) d(l) = tmp1(l) - tt1(l);
            // The shaft axis changes through DAMAT, and the tower top correction must be applied
            // to that derivative as well.
            c.g(2).v(3 + j, i) = dot(efi, d);
        }
    }
}

// Type 9: the vector part of the frame's Euler parameters held at FIX(2:4).
void update_orientation_hold(constraint_type& c) {
    const body_type& b = *c.body(1).b;
    // Three of the four Euler parameters suffice because their unit length ties the fourth. FIX(1)
    // is not read here.
    for (int k = 1; k <= 3; ++k) c.geq(k) = b.euler(k + 1) - c.fix(k + 1);
    utils::vec4 half;
    for (int i = 1; i <= 4; ++i) half(i) = 0.5 * b.euler(i);
    mat33 blk;
    // A small turn about the body axes changes the vector part by half of (e0 * I + skew(e)) times
    // the turn. The block stores the transpose, rows being coordinates, hence the negated vector;
    // the diagonal is then set to half of e0.
    utils::asym(vec3{-half(2), -half(3), -half(4)}, blk);
    for (int k = 1; k <= 3; ++k) blk(k, k) = half(1);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) c.g(1).v(3 + i, j) = blk(i, j);
}

// Rows written in these branches must stay in step with constraint_gradient_runs, and entries not
// written keep the zeros from constraint_initialise.
void update_type(constraint_type& c, double t) {
    switch (c.type) {
        case 1:
            update_node_to_ground(c);
            break;
        case 2:
            c.geq(1) = c.body(1).b->qall(c.dof(1)) - c.fix(1);
            c.g(1).v(c.dof(1), 1) = 1.0;
            break;
        case 3: {
            const body_type& b = *c.body(1).b;
            for (int k = 1; k <= 6; ++k) c.geq(k) = b.qall(k) - c.fix(k);
            for (int k = 1; k <= 6; ++k) c.g(1).v(k, k) = 1.0;
            break;
        }
        case 4:
            update_node_to_node(c);
            break;
        case 6:
            update_relative_rotation(c, false);
            break;
        case 7:
            update_dof_coupling(c);
            break;
        case 8:
        case 11:
            update_shaft_rotation(c, t);
            break;
        case 9:
            update_orientation_hold(c);
            break;
        case 10:
            // For this type IDLL is a coordinate index of the body; for type 100 the same field
            // selects the constraint inside the DLL.
            c.geq(1) = c.body(1).b->qall(c.idll) - c.fix(1);
            c.g(1).v(c.idll, 1) = 1.0;
            break;
        case 12:
        case 13:
            update_imposed_rotation(c, t);
            break;
        case 100:
            topologi_constraint_dll::constraint_dll_update(t, c.idll);
            break;
        default:
            // Type 5 and codes without equations of their own.
            break;
    }
}

}  // namespace

// ---- Body vectors of the relative rotation -------------------------------------------------

void kernels::body_vector_plain(const double* a, const double* damat, const double* r0, const double* r0rot,
                                double* r, double* drdb, double* drde) {
    for (int i = 0; i < 3; ++i) r[i] = a[i] * r0rot[0] + a[i + 3] * r0rot[1] + a[i + 6] * r0rot[2];
    if (damat != nullptr) {
        for (int i = 0; i < 3; ++i)
            for (int l = 0; l < 3; ++l) {
                // Each derivative matrix takes nine doubles, so this points at row l of the matrix
                // for rotation i, and steps of 3 move along that row.
                const double* di = damat + l + 9 * i;
                drdb[l + 3 * i] = di[0] * r0rot[0] + di[3] * r0rot[1] + di[6] * r0rot[2];
            }
    } else {
        mat33 ut;
        utils::asym(vec3{r0rot[0], r0rot[1], r0rot[2]}, ut);
        for (int j = 1; j <= 3; ++j)
            for (int i = 0; i < 3; ++i)
                drdb[i + 3 * (j - 1)] = -(a[i] * ut(1, j) + a[i + 3] * ut(2, j) + a[i + 6] * ut(3, j));
    }
    mat33 r0t;
    // The node derivative uses the vector before the node rotation, r0, whereas the frame
    // derivative above needs the rotated r0rot. It is the slope at zero node rotation.
    utils::asym(vec3{r0[0], r0[1], r0[2]}, r0t);
    for (int j = 1; j <= 3; ++j)
        for (int i = 0; i < 3; ++i)
            drde[i + 3 * (j - 1)] = -(a[i] * r0t(1, j) + a[i + 3] * r0t(2, j) + a[i + 6] * r0t(3, j));
}

namespace {
// (c0 x + c1 y) + c2 z for the columns c of a 3 x 3 matrix, the rows in the lanes.
[[gnu::target("avx"), gnu::always_inline]] inline __m256d columns_times(__m256d c0, __m256d c1, __m256d c2,
                                                                      double x, double y, double z) {
    // The sum is grouped as in body_vector_plain, first two terms and then the third, because
    // floating-point addition depends on the order.
    const __m256d s = _mm256_add_pd(_mm256_mul_pd(c0, _mm256_set1_pd(x)), _mm256_mul_pd(c1, _mm256_set1_pd(y)));
    return _mm256_add_pd(s, _mm256_mul_pd(c2, _mm256_set1_pd(z)));
}
[[gnu::target("avx"), gnu::always_inline]] inline __m256d negated(__m256d v) {
    // Flipping the sign bit matches the unary minus of the plain kernel for zeros too, where 0 - v
    // would give +0 instead of -0.
    return _mm256_xor_pd(v, _mm256_set1_pd(-0.0));
}
}  // namespace

// May run only on a processor with AVX, since its instructions would otherwise fault;
// update_relative_rotation tests this before the call.
[[gnu::target("avx"), gnu::noinline]] void kernels::body_vector_avx(const double* a, const double* damat,
                                                                   const double* r0, const double* r0rot,
                                                                   double* r, double* drdb, double* drde) {
    using avx_lanes::load3;
    using avx_lanes::store3;
    const __m256d a0 = load3(a), a1 = load3(a + 3), a2 = load3(a + 6);
    store3(r, columns_times(a0, a1, a2, r0rot[0], r0rot[1], r0rot[2]));
    if (damat != nullptr) {
        for (int i = 0; i < 3; ++i) {
            const double* di = damat + 9 * i;
            // Three values are stored per column. A full four-lane store at drdb + 6 would write
            // past the nine entries of the caller's array.
            store3(drdb + 3 * i,
                   columns_times(load3(di), load3(di + 3), load3(di + 6), r0rot[0], r0rot[1], r0rot[2]));
        }
    } else {
        mat33 ut;
        utils::asym(vec3{r0rot[0], r0rot[1], r0rot[2]}, ut);
        for (int j = 1; j <= 3; ++j)
            store3(drdb + 3 * (j - 1), negated(columns_times(a0, a1, a2, ut(1, j), ut(2, j), ut(3, j))));
    }
    mat33 r0t;
    utils::asym(vec3{r0[0], r0[1], r0[2]}, r0t);
    for (int j = 1; j <= 3; ++j)
        store3(drde + 3 * (j - 1), negated(columns_times(a0, a1, a2, r0t(1, j), r0t(2, j), r0t(3, j))));
}

// ---- Creation, initialisation, evaluation -------------------------------------------------

void constraint_create(constraint_type& cstr, int code) {
    // The code is stored even when it is 0 or unknown. Zero returns with nothing allocated, and
    // constraint_initialise then skips the constraint.
    cstr.type = code;
    if (code == 0) return;
    switch (code) {
        case 1:
            create_sized(cstr, 3, 1, 3);
            break;
        case 2:
            create_sized(cstr, 1, 1, 1);
            break;
        case 3:
            create_sized(cstr, 6, 1, 6);
            break;
        case 4:
            create_sized(cstr, 3, 2, 2);
            // Defaults until the caller sets others: no ramp, and alpha = 1, which puts the whole
            // initial offset on body 1 and none on body 2.
            cstr.fix(1) = 0.0;
            cstr.fix(2) = 1.0;
            break;
        case 5:
            create_sized(cstr, 3, 2, 3);
            break;
        case 6:
            // A body count set before creation is kept; zero means the usual pair. One body
            // compares its vector with a fixed global one.
            create_sized(cstr, 1, cstr.nbodies != 0 ? cstr.nbodies : 2, 6);
            break;
        case 7:
            create_sized(cstr, 1, 2, -1);
            break;
        case 8:
            create_sized(cstr, 3, 2, 1);
            break;
        case 9:
            create_sized(cstr, 3, 1, 4);
            break;
        case 10:
            create_sized(cstr, 1, 1, 1);
            break;
        case 11:
            create_sized(cstr, 3, 2, 8);
            break;
        case 12:
        case 13:
            create_sized(cstr, 1, cstr.nbodies != 0 ? cstr.nbodies : 2, 17);
            break;
        case 100: {
            // This type takes its sizes from the caller, so NBODIES, NESYS and NEQ must be set
            // before creation.
            const int nobj = std::max(0, cstr.nbodies + cstr.nesys);
            cstr.g.allocate(nobj);
            cstr.wrk.allocate(nobj);
            if (cstr.nbodies != 0) cstr.body.allocate(std::max(0, cstr.nbodies));
            if (cstr.nesys != 0) cstr.esys.allocate(std::max(0, cstr.nesys));
            cstr.geq.allocate(std::max(0, cstr.neq));
            cstr.node.allocate(nobj);
            break;
        }
        default:
            break;
    }
    cstr.reaction.allocate(std::max(0, cstr.nbodies + cstr.nesys));
    // Type 100 already has one node entry per object; the others get two, enough for a pair of
    // bodies.
    if (!cstr.node.allocated()) cstr.node.allocate(2);
}

// Needs constraint_create first and every body and esys pointer attached, because their coordinate
// counts size the gradient, work and reaction arrays.
void constraint_initialise(constraint_type& cstr) {
    if (cstr.type == 0) return;
    init_type(cstr);
    for (int k = 1; k <= cstr.nbodies; ++k) cstr.reaction(k).v.allocate(cstr.body(k).b->ntot);
    for (int j = 1; j <= cstr.nesys; ++j) cstr.reaction(cstr.nbodies + j).v.allocate(cstr.esys(j).e->ndof);
    // Updates do not clear the blocks, so without this fill the rows a type leaves alone would
    // hold undefined values that constraint_reaction adds up.
    for (int k = 1; k <= cstr.nbodies + cstr.nesys; ++k)
        if (k <= cstr.g.size(1) && cstr.g(k).v.allocated()) cstr.g(k).v.fill(0.0);
}

void constraint_update_t(constraint_type& cstr, double t) {
    // A negative time means no switch. Once passed, the flag stays off in later calls, even at an
    // earlier t, unless an enable time is set.
    if (cstr.disable_at >= 0.0 && t >= cstr.disable_at) cstr.active = false;
    // With an enable time set, this line alone decides the state: disable_at = 5 and enable_at =
    // 10 give off before 10 and on from 10, whatever the flag was before.
    if (cstr.enable_at >= 0.0) cstr.active = t >= cstr.enable_at;
    if (!cstr.active) {
        // Residuals and multipliers are cleared, but the gradient blocks keep their last values.
        // The reactions still come out zero because the multipliers are zero.
        for (int i = 1; i <= cstr.neq; ++i) cstr.geq(i) = 0.0;
        if (cstr.lambda.associated())
            for (int i = 1; i <= cstr.neq; ++i) cstr.lambda(i) = 0.0;
        return;
    }
    update_type(cstr, t);
}

// Time zero also goes through the switching above, so a positive enable_at turns the constraint
// off in this call.
void constraint_update(constraint_type& cstr) { constraint_update_t(cstr, 0.0); }

namespace {
// Adds the run of rows first to first + n - 1, when it lies in the block
// (ndof rows) and n > 0; a run that reaches outside it makes the whole block
// one run (rows a record should not address are left to the full product).
void add_run(gradient_runs_type& runs, int first, int n, int ndof, bool& outside) {
    if (n < 1) return;
    if (first < 1 || first + n - 1 > ndof) {
        outside = true;
        return;
    }
    // Adjacent runs count as meeting: 1 to 6 followed by 7 to 9 becomes 1 to 9, while 4 to 6
    // followed by 10 to 12 stays two runs.
    const int last = first + n - 1;
    // Runs are added in increasing order; one that meets the last is joined to it.
    if (runs.count > 0 && first <= runs.to(runs.count) + 1) {
        // A run that starts before the previous one breaks the increasing order, so the whole
        // block is used instead of reordering.
        if (first < runs.from(runs.count)) {
            outside = true;
            return;
        }
        runs.to(runs.count) = std::max(runs.to(runs.count), last);
        return;
    }
    // At most two runs are recorded; a third falls back to the whole block, which is slower but
    // leaves out no row.
    if (runs.count == 2) {
        outside = true;
        return;
    }
    ++runs.count;
    runs.from(runs.count) = first;
    runs.to(runs.count) = last;
}
}  // namespace

// Lets a caller multiply only the rows of block k that can be nonzero. An object number out of
// range yields no runs, and so does type 5.
void constraint_gradient_runs(const constraint_type& cstr, int k, gradient_runs_type& runs) {
    runs.count = 0;
    const int nobj = cstr.nbodies + cstr.nesys;
    if (k < 1 || k > nobj) return;
    const int ndof = object_ndof(cstr, k);
    bool outside = false;
    // The frame rows, the rows of a node's translation (or all six of its
    // coordinates), as update_type writes them.
    const body_type* b = k <= cstr.nbodies ? cstr.body(k).b : nullptr;
    // Zero stands for an object without a node entry, which suppresses the node runs below.
    const int n = cstr.node.allocated() && k <= cstr.node.size(1) ? cstr.node(k) : 0;
    // An esys object has no body layout, so -1 sends it to the default branch and the whole block,
    // as type 100 does for its bodies.
    switch (b != nullptr ? cstr.type : -1) {
        case 1:
            add_run(runs, 1, 6, ndof, outside);
            // With NR = 6 and node 2 this starts at 7 and joins the frame rows into 1 to 9; node 3
            // gives a separate run 13 to 15.
            if (n >= 2) add_run(runs, b->nr + 6 * (n - 2) + 1, 3, ndof, outside);
            break;
        case 2:
            add_run(runs, cstr.dof(1), 1, ndof, outside);
            break;
        case 3:
            add_run(runs, 1, 6, ndof, outside);
            break;
        case 4:
            add_run(runs, 1, 6, ndof, outside);
            if (n >= 2) add_run(runs, b->nr + 6 * (n - 2) + 1, 6, ndof, outside);
            break;
        case 5:
            // Writes no gradient.
            break;
        case 6:
        case 12:
        case 13:
            add_run(runs, 4, 3, ndof, outside);
            // Only rotations enter these types, so the translation rows are left out. NR + 6n - 8
            // equals tindex + 1 in update_relative_rotation.
            if (n >= 2) add_run(runs, b->nr + 6 * n - 8, 3, ndof, outside);
            break;
        case 7:
            add_run(runs, b->nr + 6 * n + cstr.dof(k) - 12, 1, ndof, outside);
            break;
        case 8:
        case 11:
            add_run(runs, k == 1 ? 6 * b->nelem + 4 : 4, 3, ndof, outside);
            break;
        case 9:
            add_run(runs, 4, 3, ndof, outside);
            break;
        case 10:
            add_run(runs, cstr.idll, 1, ndof, outside);
            break;
        default:
            outside = true;
            break;
    }
    if (outside) {
        // One run over all rows replaces whatever was collected. An empty object gets a count of
        // zero, so its bounds must not be read.
        runs.count = ndof > 0 ? 1 : 0;
        runs.from(1) = 1;
        runs.to(1) = ndof;
    }
}

// Generalised forces on each object are G * lambda, built from the blocks of the last update. The
// multipliers must be associated, and the full block is summed because its unused rows are zero.
void constraint_reaction(constraint_type& cstr) {
    const int nobj = cstr.nbodies + cstr.nesys;
    for (int k = 1; k <= nobj; ++k) {
        farray<double, 1>& r = cstr.reaction(k).v;
        const farray<double, 2>& g = cstr.g(k).v;
        const int n = object_ndof(cstr, k);
        for (int i = 1; i <= n; ++i) {
            double s = 0.0;
            for (int j = 1; j <= cstr.neq; ++j) s += g(i, j) * cstr.lambda(j);
            r(i) = s;
        }
    }
}

void constraint_dump(const constraint_type& cstr) {
    const int unit = logging::logfile_unit;
    units::write_line(unit, (ffmt::line() << "***CONSTRAINT DUMP BEGIN****").str());
    units::write_line(unit, (ffmt::line() << "   TYPE     : " << cstr.type).str());
    ffmt::line values;
    values << "   VALUE(S) : ";
    for (int i = 1; i <= cstr.neq; ++i) values << cstr.geq(i);
    units::write_line(unit, values.str());
}

// ---- Forward-difference check of the gradients ------------------------------------------

void constraint_check_gradients(constraint_type& cstr, double t) {
    constexpr double delta = 1.0e-6;
    const body::newmark_type& nm = body::newmark;

    // Rates consistent with the positions.
    for (int k = 1; k <= cstr.nbodies; ++k) {
        body_type& b = *cstr.body(k).b;
        // Acceleration and velocity follow from how far QALL is from the predicted positions. The
        // values held in the bodies are overwritten and not put back afterwards.
        for (int i = 1; i <= b.ntot; ++i) b.qalldot2(i) = (b.qall(i) - b.predq(i)) * nm.acc_per_dq;
        for (int i = 1; i <= b.ntot; ++i) b.qalldot(i) = b.predqdot(i) + nm.vel_per_dacc * b.qalldot2(i);
        body::body_update(b);
    }

    farray<double, 1> base;
    base.allocate(std::max(0, cstr.neq));

    for (int k = 1; k <= cstr.nbodies; ++k) {
        body_type& b = *cstr.body(k).b;
        farray<double, 2>& w = cstr.wrk(k).v;
        w.fill(0.0);
        // The coordinates are saved in the body's own work array, so WRKNDOF must not hold
        // anything still needed when this check is called.
        for (int i = 1; i <= b.ntot; ++i) b.wrkndof(i) = b.qall(i);
        const utils::vec4 e0 = b.euler;
        mat33 a;
        // The base matrix is rebuilt from the Euler parameters because the perturbed ones are. If
        // the stored AMAT differed by 1e-12, dividing by delta would show it as a gradient error
        // of 1e-6.
        utils::camat(b.euler, a);
        set_amat(b, a);
        constraint_update_t(cstr, t);
        for (int i = 1; i <= cstr.neq; ++i) base(i) = cstr.geq(i);
        for (int j = 1; j <= b.ntot; ++j) {
            if (j >= 4 && j <= 6) {
                // Frame rotations are varied through the Euler parameters and not QALL. A turn of
                // delta about body axis j - 3 has cos(delta/2) first and sin(delta/2) in entry j -
                // 2, so j = 4 fills entry 2.
                utils::vec4 de{std::cos(0.5 * delta), 0.0, 0.0, 0.0};
                de(j - 2) = std::sin(0.5 * delta);
                utils::sumrotrel(e0, de, b.euler);
                utils::camat(b.euler, a);
                set_amat(b, a);
            } else {
                b.qall(j) = b.qall(j) + delta;
            }
            constraint_update_t(cstr, t);
            // The result goes to the work block with the same layout as g, so the two can be
            // compared entry by entry. An inactive constraint gives only zeros, since both
            // residuals are cleared.
            for (int i = 1; i <= cstr.neq; ++i) w(j, i) = (cstr.geq(i) - base(i)) / delta;
            // Restoring everything after each step keeps the perturbations from adding up, so each
            // row reflects one coordinate alone.
            for (int i = 1; i <= b.ntot; ++i) b.qall(i) = b.wrkndof(i);
            b.euler = e0;
            utils::camat(e0, a);
            set_amat(b, a);
        }
        // Brings GEQ and g back to the unperturbed state, since the last call in the loop left
        // them at the shifted coordinate.
        constraint_update_t(cstr, t);
    }

    for (int e = 1; e <= cstr.nesys; ++e) {
        esys_type& s = *cstr.esys(e).e;
        farray<double, 2>& w = cstr.wrk(cstr.nbodies + e).v;
        w.fill(0.0);
        for (int i = 1; i <= s.ndof; ++i) s.wrkndof(i) = s.qall(i);
        constraint_update_t(cstr, t);
        for (int i = 1; i <= cstr.neq; ++i) base(i) = cstr.geq(i);
        for (int j = 1; j <= s.ndof; ++j) {
            // Restoring before each shift leaves just coordinate j changed; the copy after the
            // loop undoes the final shift.
            for (int i = 1; i <= s.ndof; ++i) s.qall(i) = s.wrkndof(i);
            s.qall(j) = s.qall(j) + delta;
            constraint_update_t(cstr, t);
            for (int i = 1; i <= cstr.neq; ++i) w(j, i) = (cstr.geq(i) - base(i)) / delta;
        }
        for (int i = 1; i <= s.ndof; ++i) s.qall(i) = s.wrkndof(i);
    }
}

}  // namespace constraint
