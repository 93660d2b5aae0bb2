/*
 * Carries motion and loads between multibody beam elements and load points along them. Creation
 * chains the elements' nodes, sorts and merges them with the load points, cuts the span into
 * stretches and tabulates shape functions. After that each evaluation runs in a fixed order: the
 * motion transfer fills the load points, a load function supplied by the caller sets their loads,
 * then the distributed and the concentrated forces go back to the bodies. The numerical added
 * matrices repeat that cycle once per perturbed coordinate. The point records refer to the node
 * and section arrays by address, so those arrays must not be reallocated once a link is built.
 */
#include "model/loadlinker/gen_mbdy_link.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "avx_lanes.h"
#include "ffmt.h"
#include "logging.h"
#include "model/general/global_vars.h"
#include "model/loadlinker/distload.h"
#include "model/loadlinker/gen_mbdy_link_kernels.h"
#include "model/modules/body.h"
#include "model/modules/utils.h"
#include "small_blas.h"
#include "units.h"

namespace gen_mbdy_link {

using avx_lanes::lane;
using avx_lanes::load3;
using avx_lanes::store3;

// Links shared by the whole program. They keep their contents until reset_state replaces them with
// empty arrays.
farray<rotor_link_type, 1> rotorslink;
farray<genlink_type, 1> aerodraglinks;
farray<genlink_type, 1> hydrolinks;
farray<genlink_type, 1> soillinks;

namespace {

template <class M>
vec3 mul(const M& a, const vec3& v) {
    vec3 r;
    for (int i = 1; i <= 3; ++i) r(i) = a(i, 1) * v(1) + a(i, 2) * v(2) + a(i, 3) * v(3);
    return r;
}
// Multiplies by the transpose without forming it: the indices of a are swapped, so for a rotation
// matrix this is the inverse turn of mul.
template <class M>
vec3 mul_t(const M& a, const vec3& v) {
    vec3 r;
    for (int i = 1; i <= 3; ++i) r(i) = a(1, i) * v(1) + a(2, i) * v(2) + a(3, i) * v(3);
    return r;
}
vec3 sub(const vec3& a, const vec3& b) { return vec3{a(1) - b(1), a(2) - b(2), a(3) - b(3)}; }
// Copies into the fixed-size matrix type that the small matrix helpers take. The source must hold
// at least 3 x 3 entries.
mat33 to_mat33(const farray<double, 2>& a) {
    mat33 m;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) m(i, j) = a(i, j);
    return m;
}

// Asks for the memory that the motion transfer of a load point reads and
// writes: its link record and the leading part of the load point.
void prefetch_section(const genlink_section_type& s) {
    const char* c = reinterpret_cast<const char*>(&s.nshape);
    for (std::size_t o = 0; o < sizeof(s.nshape); o += 64) __builtin_prefetch(c + o);
    __builtin_prefetch(&s.transf);
    __builtin_prefetch(reinterpret_cast<const char*>(&s.transf) + 64);
    __builtin_prefetch(&s.xbody);
    const char* p = reinterpret_cast<const char*>(s.secl);
    // The range ends at force_sec, so it depends on the member order of aero_section_type: what
    // the motion transfer touches has to be declared ahead of that member to be fetched early.
    // Results do not depend on it, only timing.
    for (std::size_t o = 0; o < offsetof(aero_section_type, force_sec); o += 64) __builtin_prefetch(p + o);
}

}  // namespace

// ---- Kernels of the motion transfer ----------------------------------------------------

// The six sums of each of q, qd and qd2 side by side, each in column order,
// two rows to a register (each lane with its own row's operations).
void kernels::shape_products_sse2(const double* n, const double* const (&v)[6], double* q, double* qd,
                                  double* qd2) {
    using small_blas::detail::load2;
    using small_blas::detail::pair2;
    using small_blas::detail::store2;
    // First index: 0 for q, 1 for qd, 2 for qd2. Second index: the pair of rows, so s[w][2] holds
    // rows 5 and 6.
    pair2 s[3][3] = {};
    for (int j = 0; j < 6; ++j) {
        const double a0 = v[0][j], b0 = v[1][j];
        const double a1 = v[2][j], b1 = v[3][j];
        const double a2 = v[4][j], b2 = v[5][j];
        const pair2 a[3] = {{a0, a0}, {a1, a1}, {a2, a2}};
        const pair2 b[3] = {{b0, b0}, {b1, b1}, {b2, b2}};
        // N has six rows and is stored by columns. Columns 1 to 6 belong to the element's first
        // node and 7 to 12 to its second, so j = 2 takes columns 3 and 9 together.
        const double* c1 = n + 6 * j;        // column j + 1
        const double* c2 = n + 6 * (6 + j);  // column j + 7
        for (int r = 0; r < 3; ++r) {
            const pair2 n1 = load2(c1 + 2 * r), n2 = load2(c2 + 2 * r);
            // The two node products are added to each other first and then to the running sum. The
            // AVX build groups them the same way; changing the grouping in one build alone would
            // change the rounding and break the bit equality of the two.
            for (int w = 0; w < 3; ++w) s[w][r] += n1 * a[w] + n2 * b[w];
        }
    }
    double* out[3] = {q, qd, qd2};
    for (int w = 0; w < 3; ++w)
        for (int r = 0; r < 3; ++r) store2(out[w] + 2 * r, s[w][r]);
}

// Rows 1 to 4 four to a register, rows 5 and 6 two to one.
[[gnu::target("avx"), gnu::noinline]] void kernels::shape_products_avx(const double* n, const double* const (&v)[6],
                                                                      double* q, double* qd, double* qd2) {
    // A column of N has six entries, which do not fill two wide registers, so hi takes rows 1 to 4
    // and lo rows 5 and 6. A second four-double load would run past the end of the last column.
    __m256d hi[3] = {_mm256_setzero_pd(), _mm256_setzero_pd(), _mm256_setzero_pd()};
    __m128d lo[3] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
#pragma GCC unroll 2
    for (int j = 0; j < 6; ++j) {
        const double* c1 = n + 6 * j;
        const double* c2 = n + 6 * (6 + j);
        const __m256d n1 = _mm256_loadu_pd(c1), n2 = _mm256_loadu_pd(c2);
        const __m128d m1 = _mm_loadu_pd(c1 + 4), m2 = _mm_loadu_pd(c2 + 4);
#pragma GCC unroll 3
        for (int w = 0; w < 3; ++w) {
            // Each node value broadcast straight from memory (one load).
            const double* a = v[2 * w] + j;
            const double* b = v[2 * w + 1] + j;
            hi[w] = _mm256_add_pd(hi[w], _mm256_add_pd(_mm256_mul_pd(n1, _mm256_broadcast_sd(a)),
                                                       _mm256_mul_pd(n2, _mm256_broadcast_sd(b))));
            // Multiplication and addition stay separate operations, as in the SSE2 build. A fused
            // multiply-add would round once instead of twice and give other last bits.
            lo[w] = _mm_add_pd(lo[w], _mm_add_pd(_mm_mul_pd(m1, _mm_loaddup_pd(a)), _mm_mul_pd(m2, _mm_loaddup_pd(b))));
        }
    }
    double* out[3] = {q, qd, qd2};
    for (int w = 0; w < 3; ++w) {
        _mm256_storeu_pd(out[w], hi[w]);
        _mm_storeu_pd(out[w] + 4, lo[w]);
    }
}

void kernels::set_frame_columns(const double* amat, const double* om, const double* omd, const double* r,
                                const double* v, const double* acc, frame_columns& f) {
    // Skew matrices of the angular velocity and acceleration, so that the cross products of the
    // motion transfer become plain matrix products with a vector: ot u stands for om x u.
    mat33 ot, odt;
    utils::asym(vec3{om[0], om[1], om[2]}, ot);
    utils::asym(vec3{omd[0], omd[1], omd[2]}, odt);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            f.a[j][i] = amat[i + 3 * j];
            f.ot[j][i] = ot(i + 1, j + 1);
            f.odt[j][i] = odt(i + 1, j + 1);
        }
        // The AVX kernel loads whole columns of four doubles with aligned loads. The fourth entry
        // must therefore exist, and a zero keeps leftover values out of the arithmetic of the
        // unused lane.
        f.a[j][3] = f.ot[j][3] = f.odt[j][3] = 0.0;
    }
    for (int i = 0; i < 3; ++i) {
        f.om[i] = om[i];
        f.omd[i] = omd[i];
        f.r[i] = r[i];
        f.v[i] = v[i];
        f.acc[i] = acc[i];
    }
    f.om[3] = f.omd[3] = f.r[3] = f.v[3] = f.acc[3] = 0.0;
}

namespace {
// c x for the padded columns c of a 3 x 3 matrix: each row's three products
// added in the order of the columns.
vec3 columns_times(const double (&c)[3][4], const vec3& x) {
    vec3 y;
    for (int i = 0; i < 3; ++i) y(i + 1) = c[0][i] * x(1) + c[1][i] * x(2) + c[2][i] * x(3);
    return y;
}
}  // namespace

void kernels::point_motion_sse2(const frame_columns& f, const double* transf, const double* xbody, const double* q,
                                const double* qd, const double* qd2, const double* tt, const double* tsb,
                                const point_motion_out& out) {
    // The rigid transfer of the structure point: sum_j T(:, j) x_j from zero.
    const auto transfer6 = [&](const double* x) {
        // transf is a packed 3 x 6 matrix by columns, entry (i, j) at i + 3 j. Applied to the six
        // coordinates of the structure point it gives the displacement of the load point; applied
        // to their rates and accelerations it gives those of the load point.
        vec3 y;
        for (int i = 0; i < 3; ++i) {
            double s = 0.0;
            for (int j = 0; j < 6; ++j) s += transf[i + 3 * j] * x[j];
            y(i + 1) = s;
        }
        return y;
    };
    // u is the load point seen from the body frame: its undeformed position xbody plus the
    // displacement from the elastic deflection. The angular velocity and acceleration are in body
    // axes too, so everything is summed there and turned to global axes by A last.
    const vec3 tu = transfer6(q);
    vec3 u;
    for (int k = 1; k <= 3; ++k) u(k) = xbody[k - 1] + tu(k);
    const vec3 udot = transfer6(qd);
    const vec3 udot2 = transfer6(qd2);
    const vec3 au = columns_times(f.a, u);
    for (int k = 1; k <= 3; ++k) out.pos[k - 1] = f.r[k - 1] + au(k);
    // om x u is kept in qtemp1 because it is needed twice: in the velocity and, crossed with om
    // once more, in the centripetal term of the acceleration.
    const vec3 qtemp1 = columns_times(f.ot, u);
    vec3 v;
    for (int k = 1; k <= 3; ++k) v(k) = qtemp1(k) + udot(k);
    const vec3 av = columns_times(f.a, v);
    for (int k = 1; k <= 3; ++k) out.vel[k - 1] = f.v[k - 1] + av(k);
    const vec3 cor = columns_times(f.ot, udot);
    const vec3 ang = columns_times(f.odt, u);
    const vec3 cen = columns_times(f.ot, qtemp1);
    vec3 qtemp;
    // Acceleration in the rotating frame: the relative part, twice om x udot (Coriolis), omd x u,
    // and om x (om x u). The order of this sum is the order used in the AVX kernel, which the
    // equal bits depend on.
    for (int k = 1; k <= 3; ++k) qtemp(k) = udot2(k) + 2.0 * cor(k) + ang(k) + cen(k);
    const vec3 aa = columns_times(f.a, qtemp);
    for (int k = 1; k <= 3; ++k) out.acc[k - 1] = f.acc[k - 1] + aa(k);
    // Entries 3 to 5 of qd and qd2 are the rotational rates and accelerations of the structure
    // point relative to the body. They are added to those of the frame before the turn to global
    // axes.
    const vec3 ow = columns_times(f.a, vec3{f.om[0] + qd[3], f.om[1] + qd[4], f.om[2] + qd[5]});
    const vec3 owd = columns_times(f.a, vec3{f.omd[0] + qd2[3], f.omd[1] + qd2[4], f.omd[2] + qd2[5]});
    for (int k = 0; k < 3; ++k) {
        out.omega[k] = ow(k + 1);
        out.omegadot[k] = owd(k + 1);
    }
    // (A tt) tsb, each entry summed from zero in the order of k.
    double temp[9];
    // temp = A tt is the orientation of the deflected structure point in global axes; the product
    // with tsb adds the fixed orientation of the section. The result tsg takes section-axes
    // vectors to global axes, as the force transfer uses it.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += f.a[k][i] * tt[k + 3 * j];
            temp[i + 3 * j] = sum;
        }
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 3; ++k) sum += temp[i + 3 * k] * tsb[k + 3 * j];
            out.tsg[i + 3 * j] = sum;
        }
    // tgs is the transpose of tsg, which is its inverse as these are rotations. Both are written
    // together so that they cannot drift apart.
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) out.tgs[i + 3 * j] = out.tsg[j + 3 * i];
}

namespace {
// c x, the rows in the lanes, the three products added in column order.
[[gnu::target("avx")]] inline __m256d columns_times_avx(const double (&c)[3][4], __m256d x) {
    // The products of columns 0 and 1 are added first and column 2 after them, which is the order
    // in which columns_times adds them.
    const __m256d s = _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(c[0]), lane<0>(x)),
                                    _mm256_mul_pd(_mm256_load_pd(c[1]), lane<1>(x)));
    return _mm256_add_pd(s, _mm256_mul_pd(_mm256_load_pd(c[2]), lane<2>(x)));
}
}  // namespace

[[gnu::target("avx"), gnu::noinline]] void kernels::point_motion_avx(const frame_columns& f, const double* transf,
                                                                    const double* xbody, const double* q,
                                                                    const double* qd, const double* qd2,
                                                                    const double* tt, const double* tsb,
                                                                    const point_motion_out& out) {
    __m256d tu = _mm256_setzero_pd(), udot = tu, udot2 = tu;
#pragma GCC unroll 6
    for (int j = 0; j < 6; ++j) {
        // The columns of transf are packed three doubles apart, not padded to four like those of
        // the frame, hence load3 and the step of 3.
        const __m256d t = load3(transf + 3 * j);
        tu = _mm256_add_pd(tu, _mm256_mul_pd(t, _mm256_broadcast_sd(q + j)));
        udot = _mm256_add_pd(udot, _mm256_mul_pd(t, _mm256_broadcast_sd(qd + j)));
        udot2 = _mm256_add_pd(udot2, _mm256_mul_pd(t, _mm256_broadcast_sd(qd2 + j)));
    }
    const __m256d u = _mm256_add_pd(load3(xbody), tu);
    store3(out.pos, _mm256_add_pd(_mm256_load_pd(f.r), columns_times_avx(f.a, u)));
    const __m256d qtemp1 = columns_times_avx(f.ot, u);
    const __m256d v = _mm256_add_pd(qtemp1, udot);
    store3(out.vel, _mm256_add_pd(_mm256_load_pd(f.v), columns_times_avx(f.a, v)));
    const __m256d cor = columns_times_avx(f.ot, udot);
    const __m256d ang = columns_times_avx(f.odt, u);
    const __m256d cen = columns_times_avx(f.ot, qtemp1);
    const __m256d qtemp =
        _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(udot2, _mm256_mul_pd(_mm256_set1_pd(2.0), cor)), ang), cen);
    store3(out.acc, _mm256_add_pd(_mm256_load_pd(f.acc), columns_times_avx(f.a, qtemp)));
    store3(out.omega, columns_times_avx(f.a, _mm256_add_pd(_mm256_load_pd(f.om), load3(qd + 3))));
    store3(out.omegadot, columns_times_avx(f.a, _mm256_add_pd(_mm256_load_pd(f.omd), load3(qd2 + 3))));
    // (A tt) tsb column by column, each from zero in the order of k.
    const __m256d a0 = _mm256_load_pd(f.a[0]), a1 = _mm256_load_pd(f.a[1]), a2 = _mm256_load_pd(f.a[2]);
    __m256d temp[3];
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
        // Adding to an explicit zero looks redundant but is needed for equal bits: a first product
        // of -0.0 becomes +0.0, just as it does in the scalar loop that starts its sum at 0.0.
        __m256d c = _mm256_add_pd(_mm256_setzero_pd(), _mm256_mul_pd(a0, _mm256_broadcast_sd(tt + 3 * j)));
        c = _mm256_add_pd(c, _mm256_mul_pd(a1, _mm256_broadcast_sd(tt + 3 * j + 1)));
        temp[j] = _mm256_add_pd(c, _mm256_mul_pd(a2, _mm256_broadcast_sd(tt + 3 * j + 2)));
    }
    // tsg and tgs are packed arrays of nine doubles. A four-double store of the last column would
    // start at entry 6 and write past the end, so the columns go through this padded buffer.
    alignas(32) double ts[3][4];
#pragma GCC unroll 3
    for (int j = 0; j < 3; ++j) {
        __m256d c = _mm256_add_pd(_mm256_setzero_pd(), _mm256_mul_pd(temp[0], _mm256_broadcast_sd(tsb + 3 * j)));
        c = _mm256_add_pd(c, _mm256_mul_pd(temp[1], _mm256_broadcast_sd(tsb + 3 * j + 1)));
        c = _mm256_add_pd(c, _mm256_mul_pd(temp[2], _mm256_broadcast_sd(tsb + 3 * j + 2)));
        _mm256_store_pd(ts[j], c);
    }
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            out.tsg[i + 3 * j] = ts[j][i];
            out.tgs[j + 3 * i] = ts[j][i];
        }
}

namespace {
// The build of the motion transfer's kernels this processor runs, chosen once.
const bool transfer_has_avx = small_blas::avx_available();

// The six coordinates of a structure point, their rates and accelerations
// from the element's node values, in one pass over N.
void shape_products(const fixed_array<double, 6, 12>& n, const body_element_type& e, fixed_array<double, 6>& q,
                    fixed_array<double, 6>& qd, fixed_array<double, 6>& qd2) {
    // The order matters to the kernels: first node then second node, for the coordinates, their
    // rates and their accelerations in turn. Pair w is read as v[2 w] and v[2 w + 1].
    const double* const v[6] = {e.dof1.data(),    e.dof2.data(),     e.dofdot1.data(),
                                e.dofdot2.data(), e.dofdot21.data(), e.dofdot22.data()};
    if (transfer_has_avx)
        kernels::shape_products_avx(n.data(), v, q.data(), qd.data(), qd2.data());
    else
        kernels::shape_products_sse2(n.data(), v, q.data(), qd.data(), qd2.data());
}
}  // namespace

// ---- Records and creation ------------------------------------------------------------

void genlink_initialise(genlink_type& link) {
    // Room for every node and every load point. Merging later marks points as dropped but does not
    // shorten the array, so npoints stays this sum for the life of the link.
    link.npoints = link.nnodes + link.nsecs;
    link.node.allocate(std::max(link.nnodes, 0));
    link.asec.allocate(std::max(link.nsecs, 0));
    link.pts.allocate(std::max(link.npoints, 0));
}

void genlink_sort(genlink_type& link) {
    // Pass i brings the smallest remaining zrel to place i - 1. The comparison is strict, so equal
    // positions keep their order, and since the creation enters nodes first, a node stays ahead of
    // a load point at the same place. The swaps move only the point records; the nodes and
    // sections they refer to stay where they are.
    const int n = link.npoints;
    for (int i = 2; i <= n; ++i)
        for (int h = n; h >= i; --h)
            if (link.pts(h - 1).zrel > link.pts(h).zrel) std::swap(link.pts(h - 1), link.pts(h));
}

void genlink_merge(genlink_type& link) {
    for (int i = 1; i <= link.npoints - 1; ++i) {
        genlink_point_type& a = link.pts(i);
        genlink_point_type& b = link.pts(i + 1);
        // Exactly one of the pair has to be a node and the other a point that is still alive. Two
        // nodes or two load points are left alone however close they are.
        const bool one_node = (a.ptype == 1 && b.ptype != 0) || (b.ptype == 1 && a.ptype != 0);
        // The tolerance is a fraction of the span: a node at 0.5 and a load point at 0.50005
        // merge, while one at 0.5002 stays separate. Without the merge, a very short stretch would
        // arise between them.
        if (std::abs(a.zrel - b.zrel) < 1.0e-4 && a.ptype != b.ptype && one_node) {
            if (a.ptype == 1)
                a.paero = b.paero;
            else
                a.pstrc = b.pstrc;
            // The first of the pair survives as both node and load point and keeps its own zrel.
            // The second gets type 0, which later loops skip and which also keeps it from merging
            // with its other neighbour.
            a.ptype = 3;
            b.ptype = 0;
            ++link.nmerged;
        }
    }
}

// Finds the undeformed centre-line position at the span fraction zrel by linear interpolation
// between the two nodes around it. With elements of 4 m and 6 m, zrel = 0.7 falls in the second,
// which covers 0.4 to 1, and gives its midpoint. Values at or below 0 give the first node, values
// above the end the last one.
void genlink_get_structure_point(const genlink_type& link, double zrel, vec3& pos) {
    if (zrel <= 0.0) {
        pos = link.node(1).xnode;
        return;
    }
    double l = 0.0;
    // Relies on node k referring to the element that starts there, so the first nnodes - 1 nodes
    // cover each element once.
    for (int k = 1; k <= link.nnodes - 1; ++k) l += link.node(k).selem->geometry.l;
    double arc = 0.0;
    double s_hi = 0.0;
    for (int k = 1; k <= link.nnodes - 1; ++k) {
        const double s_lo = arc / l;
        arc += link.node(k).selem->geometry.l;
        s_hi = arc / l;
        if (s_lo <= zrel && zrel <= s_hi) {
            const vec3& a = link.node(k).xnode;
            const vec3& b = link.node(k + 1).xnode;
            for (int i = 1; i <= 3; ++i) pos(i) = utils::intpol(zrel, s_lo, s_hi, a(i), b(i));
            return;
        }
    }
    if (zrel > s_hi) pos = link.node(link.nnodes).xnode;
}

namespace detail {

// Builds the whole link from load points reached through at(records, j), with j from 1, so that
// this code does not depend on how the records are stored. nnodes must be the number of elements
// of all bodies plus one, because the node chain fills exactly that many entries. The stages
// depend on each other in this order: chain, sorting, placement on elements, stretches, offsets,
// load functions, shape functions.
void create_link(genlink_type& link, int nsecs, aero_section_type* (*at)(void*, int), void* records,
                 base_link_type& baselink, vec_view_t<body_type> bodies, int nnodes, std::string_view owner) {
    link.baselink = &baselink;
    link.nnodes = nnodes;
    link.nsecs = nsecs;
    link.body = bodies;
    link.nbodies = bodies.size();

    // Two load points at one span coordinate leave the load function between
    // them undefined.
    for (int j = 2; j <= nsecs; ++j)
        if (at(records, j)->radius == at(records, j - 1)->radius)
            logging::log_error_c("Two load points at the same span coordinate in the link of " + std::string(owner) +
                                 ", load points " + std::to_string(j - 1) + " and " + std::to_string(j));

    // Running position of the node chain. It starts at the start of the first element and each
    // element's r12 is added as it stands, with no turn between the axes of successive bodies.
    vec3 p = bodies(1).elem(1).geometry.r1;
    double ltot = 0.0;
    for (int b = 1; b <= link.nbodies; ++b) {
        double s = 0.0;
        for (int e = 1; e <= bodies(b).nelem; ++e) s += bodies(b).elem(e).geometry.l;
        ltot += s;
    }
    genlink_initialise(link);

    // Node chain.
    int k = 0;
    double c = 0.0;
    body_type* prev_body = nullptr;
    body_element_type* prev_elem = nullptr;
    for (int b = 1; b <= link.nbodies; ++b) {
        body_type& bd = bodies(b);
        for (int e = 1; e <= bd.nelem; ++e) {
            body_element_type& el = bd.elem(e);
            ++k;
            genlink_node_type& nd = link.node(k);
            nd.xnode = p;
            nd.sbody = &bd;
            nd.selem = &el;
            nd.zloc1 = 0.0;
            // Each inner node has two addresses: the start of the element that follows (zloc1 = 0)
            // and the end of the one before it (zloc2 = its length), possibly in another body. A
            // stretch that begins at the node uses the first, one that ends there the second.
            if (prev_elem != nullptr) {
                nd.sbody2 = prev_body;
                nd.selem2 = prev_elem;
                nd.zloc2 = prev_elem->geometry.l;
            } else {
                nd.sbody2 = &bd;
                nd.selem2 = &el;
                nd.zloc2 = 0.0;
            }
            link.pts(k).ptype = 1;
            link.pts(k).zrel = c / ltot;
            link.pts(k).pstrc = &nd;
            for (int i = 1; i <= 3; ++i) p(i) += el.geometry.r12(i);
            c += el.geometry.l;
            prev_body = &bd;
            prev_elem = &el;
        }
    }
    // No element starts at the last node, so both of its addresses are the end of the last
    // element. This needs at least one element in the chain.
    ++k;
    {
        genlink_node_type& nd = link.node(k);
        nd.xnode = p;
        nd.sbody = nd.sbody2 = prev_body;
        nd.selem = nd.selem2 = prev_elem;
        nd.zloc1 = nd.zloc2 = prev_elem->geometry.l;
        link.pts(k).ptype = 1;
        link.pts(k).zrel = c / ltot;
        link.pts(k).pstrc = &nd;
    }
    // Number of nodes; the load points are entered after them, at m + 1 and on.
    const int m = k;

    // Section links; a lone load point at span 0 sits at the start.
    const double span_last = nsecs > 0 ? at(records, nsecs)->radius : 0.0;
    for (int j = 1; j <= nsecs; ++j) {
        aero_section_type* sec = at(records, j);
        genlink_section_type& s = link.asec(j);
        s.isec = j;
        s.secl = sec;
        s.xsec = sec->pos_b;
        // Scaled by the radius of the last load point, not by the length of the chain, so the last
        // load point lands at the far end. Radii of 10, 20 and 40 give 0.25, 0.5 and 1.
        s.zrel = span_last != 0.0 ? sec->radius / span_last : 0.0;
        link.pts(m + j).ptype = 2;
        link.pts(m + j).zrel = s.zrel;
        link.pts(m + j).paero = &s;
    }
    // Sorting has to come first, since the merge compares only neighbouring points.
    genlink_sort(link);
    genlink_merge(link);

    // Placement of the load points on the elements.
    genlink_node_type* last_node = nullptr;
    // Walks the sorted points and remembers the latest node. A load point is then placed on the
    // element that starts at that node. With ltot = 10 m, a node at zrel 0.4 and a load point at
    // 0.55, zel becomes 1.5 m.
    double last_zrel = 0.0;
    for (int i = 1; i <= link.npoints; ++i) {
        genlink_point_type& pt = link.pts(i);
        if (pt.ptype == 1) {
            last_node = pt.pstrc;
            last_zrel = pt.zrel;
        } else if (pt.ptype == 2) {
            if (last_node != nullptr) {
                pt.paero->body = last_node->sbody;
                pt.paero->elem = last_node->selem;
                // Measured from the node; beyond the last node from the end of the last element.
                pt.paero->zel = last_node->zloc1 + (pt.zrel - last_zrel) * ltot;
            }
        } else if (pt.ptype == 3) {
            last_node = pt.pstrc;
            last_zrel = pt.zrel;
            pt.paero->body = last_node->sbody;
            pt.paero->elem = last_node->selem;
            pt.paero->zel = last_node->zloc1;
        }
    }

    // Stretches between consecutive surviving points from the first to the
    // last load point.
    int ifirst = 0, ilast = -1;
    // Without load points ifirst stays 0 and ilast -1, so neither the count nor the walk below
    // finds a stretch. A single load point gives ifirst = ilast and no stretch either.
    for (int i = 1; i <= link.npoints; ++i)
        if (link.pts(i).ptype == 2 || link.pts(i).ptype == 3) {
            if (ifirst == 0) ifirst = i;
            ilast = i;
        }
    link.ndlls = 0;
    if (ifirst < ilast)
        for (int i = ifirst + 1; i <= ilast; ++i)
            if (link.pts(i).ptype != 0) ++link.ndlls;
    // One function between each pair of neighbouring load points. With no load points this is -1,
    // hence the max in the allocation; the loops up to ndlfs then do not run.
    link.ndlfs = nsecs - 1;
    link.dlf.allocate(std::max(link.ndlfs, 0));
    link.dll.allocate(link.ndlls);

    // sb, se and zlow hold the start of the current stretch, and idlf counts the load points
    // passed, which is also the index of the load function in force. Nodes between two load points
    // split the span into several stretches that share one function, since a stretch lies on a
    // single element.
    body_type* sb = nullptr;
    body_element_type* se = nullptr;
    double zlow = 0.0;
    int idlf = 0, idll = 0;
    for (int i = ifirst; i <= ilast && ifirst > 0; ++i) {
        genlink_point_type& pt = link.pts(i);
        if (pt.ptype == 0) continue;
        const bool load_point = pt.ptype == 2 || pt.ptype == 3;
        if (sb != nullptr && (load_point || idlf != 0)) {
            distloadlink_type& d = link.dll(++idll);
            d.b = sb;
            d.e = se;
            d.f = idlf != 0 ? &link.dlf(idlf) : nullptr;
            d.zlow = zlow;
            // A load point inside an element ends the stretch at its own position. At a node or a
            // merged point the stretch ends at the end of the element before it, which is zloc2.
            d.zhigh = pt.ptype == 2 ? pt.paero->zel : pt.pstrc->zloc2;
            d.zscale = 1.0;
            // Makes the function coordinate run along the whole chain: at x = zhigh it equals ltot
            // * zrel. With ltot = 10 m and a load point at zrel 0.7 that lies 3 m into its
            // element, the offset is 4 m, the distance at which that element starts.
            d.zoffset = ltot * pt.zrel - d.zhigh;
        }
        // Start of the next stretch: past a load point inside an element it goes on in that
        // element, past a node it moves to the element that starts there.
        if (pt.ptype == 2) {
            sb = pt.paero->body;
            se = pt.paero->elem;
            zlow = pt.paero->zel;
        } else {
            sb = pt.pstrc->sbody;
            se = pt.pstrc->selem;
            zlow = pt.pstrc->zloc1;
        }
        // Counted only after the stretch that ends here is recorded, so that stretch still belongs
        // to the function of the preceding pair of load points.
        if (load_point) ++idlf;
    }

    // Offsets of the load points from the centre line.
    for (int j = 1; j <= nsecs; ++j) {
        genlink_section_type& s = link.asec(j);
        vec3 sp;
        genlink_get_structure_point(link, s.zrel, sp);
        // Offset of the section from the centre line in the undeformed state. It is kept in
        // section axes for the moment arm of the loads and in element axes for the rigid transfer;
        // the latter needs the element found in the placement above.
        const vec3 w = sub(s.xsec, sp);
        s.rsec = mul(s.secl->tbs, w);
        s.relem = mul_t(s.elem->geometry.local_vec, w);
    }

    // Load functions between consecutive load points, then the stretches.
    for (int j = 1; j <= link.ndlfs; ++j) {
        distloadfunction::distloadfunction_create(link.dlf(j));
        // Fit positions in metres along the chain, the same coordinate that the stretches reach
        // through zoffset. The values at them are the loads of load points j and j + 1.
        link.dlf(j).za(1) = ltot * link.asec(j).zrel;
        link.dlf(j).za(2) = ltot * link.asec(j + 1).zrel;
    }
    // Must follow the creation of the load functions, because each initialisation evaluates the
    // basis of its function into the array allocated there.
    for (int j = 1; j <= link.ndlls; ++j) distloadlink::distloadlink_initialise(link.dll(j));
    // The Gauss sums of all stretches one after the other, read in this order
    // by every force transfer.
    for (int j = 1; j <= link.ndlls; ++j) distloadlink::distloadlink_gauss_sums(link.dll(j));

    // Shape functions, transfer and body-axes position of every load point.
    mbe_timoshenko::mat6x12 nz;
    for (int j = 1; j <= nsecs; ++j) {
        genlink_section_type& s = link.asec(j);
        body_element_type& el = *s.elem;
        const mat33& t = el.geometry.local_vec;
        if (el.section.fpm_flag == 1.0)
            mbe_timoshenko::getshapefunction(s.zel, el.fpm_data, nz);
        else
            mbe_timoshenko::getshapefunction_ori(s.zel, el.section, el.geometry, nz);
        // Turns the rows of the shape functions into body axes, displacements and rotations each
        // as a block of three.
        fixed_array<double, 6, 12> z;
        for (int col = 1; col <= 12; ++col)
            for (int blk = 0; blk < 2; ++blk)
                for (int i = 1; i <= 3; ++i) {
                    double sum = 0.0;
                    for (int l = 1; l <= 3; ++l) sum += t(i, l) * nz(3 * blk + l, col);
                    z(3 * blk + i, col) = sum;
                }
        // Turns the columns as well, in four blocks of three: translation and rotation of both
        // nodes. The result takes node values in body axes straight to the motion of the structure
        // point in body axes, so no element axes are needed at run time.
        for (int cb = 0; cb < 4; ++cb)
            for (int r = 1; r <= 6; ++r)
                for (int jj = 1; jj <= 3; ++jj) {
                    double sum = 0.0;
                    for (int l = 1; l <= 3; ++l) sum += z(r, 3 * cb + l) * t(jj, l);
                    s.nshape(r, 3 * cb + jj) = sum;
                }
        for (int r = 1; r <= 6; ++r)
            for (int col = 1; col <= 12; ++col) s.nshapet(col, r) = s.nshape(r, col);
        // The transfer is [I, S] with S the skew matrix of -tr, so the load point moves by the
        // translation plus rotation x tr. With tr = (0, 0, 1) and a rotation of 0.1 about the
        // first axis it moves by -0.1 along the second.
        s.transf.fill(0.0);
        for (int i = 1; i <= 3; ++i) s.transf(i, i) = 1.0;
        const vec3 tr = mul(t, s.relem);
        mat33 a;
        utils::asym(vec3{-tr(1), -tr(2), -tr(3)}, a);
        for (int jj = 1; jj <= 3; ++jj)
            for (int i = 1; i <= 3; ++i) s.transf(i, 3 + jj) = a(i, jj);
        // Undeformed load point in body axes: the point on the straight element at the fraction
        // zel / l, plus the offset tr.
        for (int i = 1; i <= 3; ++i)
            s.xbody(i) = el.geometry.r1(i) + (s.zel / el.geometry.l) * el.geometry.r12(i) + tr(i);
    }
}

}  // namespace detail

void genlink_create_link(genlink_type& link, farray<aero_section_type, 1>& seclinks, base_link_type& baselink,
                         vec_view_t<body_type> bodies, int nnodes, std::string_view owner) {
    // The lambda captures nothing, so it converts to the plain function pointer that create_link
    // takes; the array itself travels as the untyped records argument. An unallocated array counts
    // as no load points.
    auto at = [](void* v, int i) -> aero_section_type* { return &(*static_cast<farray<aero_section_type, 1>*>(v))(i); };
    detail::create_link(link, seclinks.allocated() ? seclinks.size(1) : 0, at, &seclinks, baselink, bodies, nnodes,
                        owner);
}

// ---- Motion transfer ---------------------------------------------------------------

// Called for every load point at every iteration: its small products are
// compiled inline.
[[gnu::flatten]] void genlink_update_input(genlink_type& link) {
    // The line of a record's pointers is asked for two load points ahead, so
    // that the prefetch of its tables and load point one ahead finds it.
    for (int i = 1; i <= std::min(link.nsecs, 2); ++i) __builtin_prefetch(&link.asec(i).secl);
    if (link.nsecs >= 1) prefetch_section(link.asec(1));
    // The frame state of the body of the load points, read again only when
    // the body changes from one load point to the next.
    const body_type* frame_of = nullptr;
    kernels::frame_columns frame;
    for (int i = 1; i <= link.nsecs; ++i) {
        genlink_section_type& s = link.asec(i);
        if (i + 2 <= link.nsecs) __builtin_prefetch(&link.asec(i + 2).secl);
        if (i < link.nsecs) prefetch_section(link.asec(i + 1));
        const body_type& b = *s.body;
        const body_element_type& e = *s.elem;
        aero_section_type& p = *s.secl;
        // Compared by address. The copied frame is valid only while the state of the body does not
        // change, and nothing in this loop writes to it.
        if (&b != frame_of) {
            frame_of = &b;
            // Entries 1 to 3 of the body's state vectors belong to the translation of its frame
            // and 4 to 6 to its rotation. Each pointer stands for three consecutive entries.
            kernels::set_frame_columns(b.amat.data(), &b.qalldot(4), &b.qalldot2(4), &b.qall(1), &b.qalldot(1),
                                       &b.qalldot2(1), frame);
        }
        fixed_array<double, 6> q, qd, qd2;
        shape_products(s.nshape, e, q, qd, qd2);
        mat33 tt;
        utils::rot2amat(vec3{q(4), q(5), q(6)}, tt);
        // The kernels write directly into the load point record, so the motion there is current as
        // soon as this pass ends.
        const kernels::point_motion_out out{p.pos_g.data(),   p.vel_g.data(), p.acc_g.data(), p.omega_g.data(),
                                            p.omegadot_g.data(), p.tsg.data(),   p.tgs.data()};
        if (transfer_has_avx)
            kernels::point_motion_avx(frame, s.transf.data(), s.xbody.data(), q.data(), qd.data(), qd2.data(),
                                      tt.data(), p.tsb.data(), out);
        else
            kernels::point_motion_sse2(frame, s.transf.data(), s.xbody.data(), q.data(), qd.data(), qd2.data(),
                                       tt.data(), p.tsb.data(), out);
    }
    // The base frame follows the first body of the link, whatever bodies carry the load points.
    const mat33 a1 = to_mat33(link.body(1).amat);
    link.baselink->tbase = utils::transpose(a1);
    link.baselink->tbase_t = a1;
}

// ---- Hub link --------------------------------------------------------------------------

void hublink_update_input(hublink_type& hub) {
    body_type& shaft = *hub.shaft;
    rotor_type& rotor = *hub.hld;
    const int k = hub.hubvec;
    // The absolute value of hubvec picks a column of the shaft's rotation matrix and its sign the
    // direction: -3 means the third shaft axis reversed.
    const int col = k >= 1 ? k : -k;
    const double sign = k >= 1 ? 1.0 : -1.0;
    const vec3 yr = utils::vec_norm(vec3{sign * shaft.amat(1, col), sign * shaft.amat(2, col), sign * shaft.amat(3, col)});
    const double pi = global_vars::global.pi;
    const vec3 zg{0.0, 0.0, 1.0};
    // Angle of the shaft vector above the horizontal plane. A vector (0, 1, 0) has an angle of 90
    // degrees to the vertical, so tilt and yaw are both 0 and tgr is the unit matrix.
    const double tilt = pi / 2.0 - std::acos(yr(1) * zg(1) + yr(2) * zg(2) + yr(3) * zg(3));
    const double yaw = std::atan2(-yr(1), yr(2));
    // Only the nonzero entries are assigned below, which rests on a new mat33 starting at zero.
    mat33 tz, tx;
    tz(1, 1) = std::cos(yaw);
    tz(1, 2) = std::sin(yaw);
    tz(2, 1) = -std::sin(yaw);
    tz(2, 2) = std::cos(yaw);
    tz(3, 3) = 1.0;
    tx(1, 1) = 1.0;
    tx(2, 2) = std::cos(tilt);
    tx(2, 3) = std::sin(tilt);
    tx(3, 2) = -std::sin(tilt);
    tx(3, 3) = std::cos(tilt);
    // Yaw is taken out first and tilt second. The product turns yr into (0, 1, 0), so the second
    // rotor axis lies along the shaft vector.
    rotor.tgr = utils::matmul(tx, tz);
    rotor.trg = utils::transpose(rotor.tgr);
    int e = 1;
    double z = 0.0;
    // Node n from 2 on is the end of element n - 1, and 0 stands for the end of the last element.
    // Otherwise the start of the first element is used, as set above.
    if (hub.hubnode == 0) {
        e = shaft.nelem;
        z = shaft.elem(e).geometry.l;
    } else if (hub.hubnode >= 2) {
        e = hub.hubnode - 1;
        z = shaft.elem(e).geometry.l;
    }
    fixed_array<double, 2> xy{};
    vec3 dummy1;
    body::body_get_state(shaft, shaft.elem(e), z, xy, true, true, false, rotor.center_g, rotor.center_vel_g, dummy1);
    utils::vec4 rot;
    vec3 omega, dummy2;
    body::body_get_state_rot(shaft, shaft.elem(e), z, false, true, false, rot, omega, dummy2);
    // The angular velocity is turned into rotor axes with tgr, which must therefore be formed
    // before this.
    rotor.omega_r = mul(rotor.tgr, omega);
}

// ---- Force transfer ----------------------------------------------------------------------

namespace {
void prefetch_record(const distloadlink_type& d) {
    const char* c = reinterpret_cast<const char*>(&d);
    for (std::size_t o = 0; o < sizeof(d); o += 64) __builtin_prefetch(c + o);
}
}  // namespace

// Spreads the section loads over the stretches. The motion transfer must have run for the present
// state, since the loads are turned with its tsg, and the load function must have filled force_sec
// and moment_sec.
void genlink_update_distforce(genlink_type& link) {
    // The functions' inverse basis matrices and coefficients, read and
    // written below after the section loop.
    for (int j = 1; j <= link.ndlfs; ++j) {
        __builtin_prefetch(link.dlf(j).fcm.data());
        __builtin_prefetch(link.dlf(j).c.data());
        // Eight doubles are one cache line of 64 bytes. The twelve coefficients of six components
        // on two fit points reach beyond the first.
        __builtin_prefetch(link.dlf(j).c.data() + 8);
    }
    // The section loads in global axes, also one load point after the other
    // in one column of six (force, moment) each: the load values of function
    // j are the columns j and j + 1.
    static thread_local std::vector<double> pcm;
    // Kept per thread between calls, so it allocates only when a link has more load points than
    // any before it on this thread.
    pcm.resize(6 * static_cast<std::size_t>(std::max(link.nsecs, 0)));
    for (int i = 1; i <= link.nsecs; ++i) {
        genlink_section_type& s = link.asec(i);
        const aero_section_type& p = *s.secl;
        // The force acts at the section, off the centre line. Its moment about the centre line is
        // added in section axes, before the turn to global axes.
        const vec3 rf = utils::crossprod(s.rsec, p.force_sec);
        vec3 mom;
        for (int k = 1; k <= 3; ++k) mom(k) = p.moment_sec(k) + rf(k);
        s.msec = utils::matmul(p.tsg, mom);
        s.fsec = utils::matmul(p.tsg, p.force_sec);
        double* col = pcm.data() + 6 * (i - 1);
        for (int k = 0; k < 3; ++k) {
            col[k] = s.fsec(k + 1);
            col[3 + k] = s.msec(k + 1);
        }
    }
    // Neighbouring functions share a column. With three load points the buffer has 18 doubles;
    // function 1 reads entries 0 to 11 and function 2 entries 6 to 17. All columns must be filled
    // before the first refit.
    for (int j = 1; j <= link.ndlfs; ++j)
        distloadfunction::distloadfunction_update(link.dlf(j), pcm.data() + 6 * (j - 1), 6);
    // The totals start anew here and the stretches add to them. The concentrated forces add to
    // them as well, so genlink_update_cforce has to be called after this method, not before.
    if (link.totfrc.allocated()) link.totfrc.fill(0.0);
    // The stretch records and their tables lie apart in memory and are cold by
    // now: each record is asked for two stretches ahead, its tables one ahead.
    const int n = link.ndlls;
    for (int k = 1; k <= std::min(n, 2); ++k) prefetch_record(link.dll(k));
    if (n >= 1) distload::distload_prefetch(link.dll(1));
    for (int k = 1; k <= n; ++k) {
        if (k + 2 <= n) prefetch_record(link.dll(k + 2));
        if (k + 1 <= n) distload::distload_prefetch(link.dll(k + 1));
        distload::distload_update(link.dll(k), link.totfrc, link.body(1));
    }
}

void genlink_update_cforce(genlink_type& link) {
    for (int i = 1; i <= link.nsecs; ++i) {
        genlink_section_type& s = link.asec(i);
        const aero_section_type& p = *s.secl;
        body_type& b = *s.body;
        if (utils::vec3_length(p.fconc) <= 1.0e-8) continue;
        // Finds the number of the element within its body by address, because the section keeps
        // only a pointer to it.
        int k = 1;
        while (k < b.nelem && &b.elem(k) != s.elem) ++k;
        // The load goes to the nearer end node of the element; element k lies between nodes k and
        // k + 1. With a length of 4 m, zel = 2.5 goes to k + 1 and exactly 2 to k.
        const int node = s.zel > 0.5 * s.elem->geometry.l ? k + 1 : k;
        fixed_array<double, 6> totsav;
        // The body's entries are saved so that the share of this one load can be read off as a
        // difference after the two calls.
        if (link.totfrc.allocated())
            for (int j = 1; j <= 6; ++j) totsav(j) = b.qextall(j);
        body::body_external_force(b, node, mul(p.tsg, p.fconc));
        body::body_external_moment(b, node, mul(p.tsg, p.mconc));
        if (link.totfrc.allocated()) {
            vec3 df, dmb, dr;
            for (int j = 1; j <= 3; ++j) {
                df(j) = b.qextall(j) - totsav(j);
                dmb(j) = b.qextall(3 + j) - totsav(3 + j);
                dr(j) = b.r(j) - link.body(1).r(j);
            }
            // The moment entries are about the origin of this body's frame and in its axes. They
            // are turned to global axes, and the arm term moves them to the origin of body 1, the
            // reference point of totfrc.
            const vec3 dm = mul(b.amat, dmb);
            const vec3 arm = utils::crossprod(dr, df);
            for (int j = 1; j <= 3; ++j) {
                link.totfrc(j) += df(j);
                link.totfrc(3 + j) += dm(j) + arm(j);
            }
        }
    }
}

// ---- Numerical added matrices --------------------------------------------------------

namespace {

enum class added_kind { stiffness, damping, mass };

// One full cycle from the present state to the forces on the bodies. The load function reads the
// motion that the first step writes, and both force transfers read the loads it sets.
void evaluate(genlink_type& link, load_function_type load_function) {
    genlink_update_input(link);
    load_function();
    genlink_update_distforce(link);
    genlink_update_cforce(link);
}

void add_contribution(farray<double, 2>& target, const farray<double, 2>& a, int n, double sign) {
    // With symmetry on, opposite entries both get their mean: 4 and 2 each add 3. The stored
    // matrix a stays as computed, so a later call with sign -1 takes out exactly what was added,
    // provided the symmetry setting has not changed.
    const bool sym = body::newmark.symmetry == 1;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) target(i, j) += sign * (sym ? 0.5 * a(i, j) + 0.5 * a(j, i) : a(i, j));
}

// Builds the matrix by forward differences, one body at a time: a baseline evaluation, then one
// evaluation per coordinate with that coordinate moved by a small step. The kind decides which
// state vector is moved and which matrix of the body receives the result. A body with ntot
// coordinates costs ntot + 1 evaluations.
void numerical_update_added(genlink_type* sl, load_function_type load_function, added_kind kind) {
    genlink_type& link = *sl;
    const int nb = link.nbodies;
    if (!link.added_kcm.allocated()) link.added_kcm.allocate(std::max(nb, 0));
    const double step = kind == added_kind::stiffness ? 1.0e-8 : 1.0e-6;
    for (int l = 1; l <= nb; ++l) {
        body_type& b = link.body(l);
        added_kcm_type& rec = link.added_kcm(l);
        farray<double, 2>& a = kind == added_kind::stiffness ? rec.kadd : kind == added_kind::damping ? rec.cadd : rec.madd;
        farray<double, 2>& target = kind == added_kind::stiffness ? b.kadd : kind == added_kind::damping ? b.cadd : b.madd;
        farray<double, 1>& state = kind == added_kind::stiffness ? b.qall : kind == added_kind::damping ? b.qalldot : b.qalldot2;
        const int n = b.ntot;
        // On a repeated call the contribution of the previous one is taken out first, otherwise
        // the contributions would pile up in the body's matrix. On the first call nothing has been
        // added yet, and the body's own matrix has to be allocated instead.
        if (a.allocated()) {
            add_contribution(target, a, n, -1.0);
            a.fill(0.0);
        } else {
            a.allocate(n, n);
            if (kind == added_kind::stiffness)
                body::body_allocate_additional_stiffness(b);
            else if (kind == added_kind::damping)
                body::body_allocate_additional_damping(b);
            else
                body::body_allocate_additional_mass(b);
        }
        // Evaluations add to qextall. Each one therefore starts from this copy, so that
        // differences show only the loads of the link and nothing is left behind at the end.
        const farray<double, 1> qext0 = b.qextall;
        evaluate(link, load_function);
        const farray<double, 1> qextini = b.qextall;
        const utils::vec4 e0 = b.euler;
        // The unperturbed state is held in the body's work vector, which must stay untouched until
        // the state is restored after the loop.
        b.wrkndof = state;
        for (int k = 1; k <= n; ++k) {
            b.qextall = qext0;
            // Undoes the step of the previous coordinate before the next one is moved.
            state = b.wrkndof;
            const bool rotation = kind == added_kind::stiffness && k >= 4 && k <= 6;
            if (rotation) {
                utils::vec4 de{1.0, 0.0, 0.0, 0.0};
                // A small rotation by an angle d has the quaternion (1, d/2) about its axis, so
                // half of the step 1.0e-8 is entered. Coordinates 4 to 6 map to entries 2 to 4 of
                // the quaternion.
                de(k - 2) = 5.0e-9;
                utils::sumrotrel(e0, de, b.euler);
                mat33 am;
                utils::camat(b.euler, am);
                // The transfer reads the rotation matrix and not the quaternion, so amat has to be
                // formed again for the perturbed orientation to take effect.
                for (int c = 1; c <= 3; ++c)
                    for (int r = 1; r <= 3; ++r) b.amat(r, c) = am(r, c);
            } else {
                state(k) += step;
            }
            evaluate(link, load_function);
            // The minus sign puts the change of the load on the left side of the equations of
            // motion. If a force drops by 2.0e-6 for a step of 1.0e-6, the entry is 2.
            for (int i = 1; i <= n; ++i) a(i, k) = -(b.qextall(i) - qextini(i)) / step;
            b.euler = e0;
            mat33 am;
            utils::camat(e0, am);
            for (int c = 1; c <= 3; ++c)
                for (int r = 1; r <= 3; ++r) b.amat(r, c) = am(r, c);
        }
        add_contribution(target, a, n, 1.0);
        // Restores the last perturbed coordinate and the loads of the body. The load point records
        // are not evaluated again, so they still hold the motion and loads of the last perturbed
        // state.
        state = b.wrkndof;
        b.euler = e0;
        b.qextall = qext0;
    }
}

}  // namespace

void numerical_update_added_stiffness(genlink_type* sl, load_function_type load_function) {
    numerical_update_added(sl, load_function, added_kind::stiffness);
}
void numerical_update_added_damping(genlink_type* sl, load_function_type load_function) {
    numerical_update_added(sl, load_function, added_kind::damping);
}
void numerical_update_added_mass(genlink_type* sl, load_function_type load_function) {
    numerical_update_added(sl, load_function, added_kind::mass);
}

// ---- Link dump ---------------------------------------------------------------------------

void genlink_dump_definition(const genlink_type& link) {
    // Writes to units 98 and 99 only where they are open. A merged point appears in both, as a
    // node and as a load point; dropped points appear in neither.
    for (int i = 1; i <= link.npoints; ++i) {
        const genlink_point_type& pt = link.pts(i);
        if ((pt.ptype == 1 || pt.ptype == 3) && units::is_open(98)) {
            std::string line;
            for (int k = 1; k <= 3; ++k) line += ffmt::es(pt.pstrc->sbody->qall(k), 15, 5);
            for (int k = 1; k <= 3; ++k) line += ffmt::es(pt.pstrc->selem->geometry.r1(k), 15, 5);
            units::write_line(98, line);
        }
        if ((pt.ptype == 2 || pt.ptype == 3) && units::is_open(99)) {
            const genlink_section_type& s = *pt.paero;
            std::string line;
            for (int k = 1; k <= 3; ++k) line += ffmt::es(s.xsec(k), 15, 5);
            // The offset is kept in section axes, so it is turned to body axes here to stand
            // beside xsec.
            const vec3 rb = mul(s.secl->tsb, s.rsec);
            for (int k = 1; k <= 3; ++k) line += ffmt::es(rb(k), 15, 5);
            for (int k = 1; k <= 3; ++k) line += ffmt::es(s.relem(k), 15, 5);
            units::write_line(99, line);
        }
    }
}

// Empties the shared arrays by replacing them, after which they count as not allocated. References
// into the old links are invalid from here on.
void reset_state() {
    rotorslink = farray<rotor_link_type, 1>{};
    aerodraglinks = farray<genlink_type, 1>{};
    hydrolinks = farray<genlink_type, 1>{};
    soillinks = farray<genlink_type, 1>{};
}

}  // namespace gen_mbdy_link
