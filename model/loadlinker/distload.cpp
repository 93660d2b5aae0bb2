#include "model/loadlinker/distload.h"

#include <immintrin.h>

#include <cstddef>

#include "avx_lanes.h"
#include "model/loadlinker/distload_kernels.h"
#include "model/modules/utils.h"
#include "small_blas.h"

namespace distload {
namespace {

// a v and a^T v for 3x3 blocks held column-major.
template <class M>
vec3 mul(const M& a, const vec3& v) {
    vec3 r;
    for (int i = 1; i <= 3; ++i) r(i) = a(i, 1) * v(1) + a(i, 2) * v(2) + a(i, 3) * v(3);
    return r;
}
template <class M>
vec3 mul_t(const M& a, const vec3& v) {
    vec3 r;
    for (int i = 1; i <= 3; ++i) r(i) = a(1, i) * v(1) + a(2, i) * v(2) + a(3, i) * v(3);
    return r;
}
vec3 part(const farray<double, 2>& m, int row, int col) {
    return vec3{m(row, col), m(row + 1, col), m(row + 2, col)};
}
vec3 part(const vec_view& v, int first) { return vec3{v(first), v(first + 1), v(first + 2)}; }

// Element nodal coordinates in element axes.
void element_coordinates(const body_element_type& el, fixed_array<double, 12>& qe) {
    const mat33& ae = el.geometry.local_vec;
    const vec3 parts[4] = {mul_t(ae, part(el.dof1, 1)), mul_t(ae, part(el.dof1, 4)), mul_t(ae, part(el.dof2, 1)),
                           mul_t(ae, part(el.dof2, 4))};
    for (int b = 0; b < 4; ++b)
        for (int i = 1; i <= 3; ++i) qe(3 * b + i) = parts[b](i);
}

// Displacement of Gauss point k, element axes: NZI(1:3, :, k) qe.
vec3 point_displacement(const distloadlink_type& link, int k, const fixed_array<double, 12>& qe) {
    vec3 u;
    for (int i = 1; i <= 3; ++i) {
        double s = 0.0;
        for (int j = 1; j <= 12; ++j) s += link.nzi(i, j, k) * qe(j);
        u(i) = s;
    }
    return u;
}

void evaluate_loads(distloadlink_type& link) {
    for (int k = 1; k <= link.ngp; ++k)
        distloadfunction::distloadfunction_get(*link.f, link.zl(k), &link.fzi(1, k), &link.fmi(1, k));
}

// Asks for the cache lines of [p, p + bytes) ahead of their use.
void prefetch(const void* p, std::size_t bytes) {
    const char* c = static_cast<const char*>(p);
    for (std::size_t o = 0; o < bytes; o += 64) __builtin_prefetch(c + o);
}

}  // namespace

// The load at each Gauss point k, fmi(:, k) = c fzi(:, k), each component
// summed from zero over the basis in its order (the sums of
// distloadfunction_get); then per basis function p: the force total
// (global), the moment about the body frame origin (body axes) with the arm
// at the displaced points, Q_p = mq_p q + q0_p, and the consistent nodal
// loads of the coefficients in body axes: the force part mq_p^T (A^T
// c_p)(1:3) (the nodal loads of a force are the transpose of the
// displacement of its point), the moment part hm_p (A^T c_p)(4:6). The sums
// are grouped to keep their chains short, the same way in both builds: each
// row of mq_p q by four partial sums over the columns j = l, l + 4, l + 8
// (l = 0..3), added in pairs ((0 + 1) + (2 + 3)) and then to q0_p; each
// nodal load as (term 1 + term 2) + term 3 of the force part, likewise of
// the moment part, the two added, and the basis functions in their order,
// starting at the first (no cleared block).
void kernels::basis_pass_sse2(const basis_pass_args& a, double* t3, double* ub, double* out) {
    using namespace distloadlink;
    using small_blas::detail::load2;
    using small_blas::detail::pair2;
    using small_blas::detail::store2;
    const int np = a.np, ldc = a.ldc;
    const double* am = a.am;
    for (int k = 0; k < a.ngp; ++k) {
        const double* x = a.fzi + np * k;
        pair2 s[3] = {};
        for (int p = 0; p < np; ++p) {
            const pair2 xp = {x[p], x[p]};
            for (int r = 0; r < 3; ++r) s[r] += xp * load2(a.c + ldc * p + 2 * r);
        }
        for (int r = 0; r < 3; ++r) store2(a.fmi + 6 * k + 2 * r, s[r]);
    }
    pair2 d[6];
    for (int m = 0; m < 6; ++m) d[m] = load2(a.dofs + 2 * m);
    pair2 o[6];
    for (int p = 0; p < np; ++p) {
        const double* cp = a.c + ldc * p;
        const double* g = a.gs + gs_rows * p;
        const double s0 = g[gs_s0 - 1];
        double lb[6];  // A^T c_p: force, then moment
        for (int i = 0; i < 3; ++i) {
            t3[i] += cp[i] * s0;
            lb[i] = am[3 * i] * cp[0] + am[3 * i + 1] * cp[1] + am[3 * i + 2] * cp[2];
            lb[3 + i] = am[3 * i] * cp[3] + am[3 * i + 1] * cp[4] + am[3 * i + 2] * cp[5];
        }
        const double* mq = g + gs_mq - 1;  // row i at mq + 12 i
        double q[3];
        for (int i = 0; i < 3; ++i) {
            const double* r = mq + 12 * i;
            const pair2 a01 = (load2(r) * d[0] + load2(r + 4) * d[2]) + load2(r + 8) * d[4];
            const pair2 a23 = (load2(r + 2) * d[1] + load2(r + 6) * d[3]) + load2(r + 10) * d[5];
            q[i] = g[gs_q0 - 1 + i] + ((a01[0] + a01[1]) + (a23[0] + a23[1]));
        }
        ub[0] += s0 * lb[3] + (q[1] * lb[2] - q[2] * lb[1]);
        ub[1] += s0 * lb[4] + (q[2] * lb[0] - q[0] * lb[2]);
        ub[2] += s0 * lb[5] + (q[0] * lb[1] - q[1] * lb[0]);
        const double* hm = g + gs_hm - 1;  // column c at hm + 12 c
        pair2 l[6];
        for (int c = 0; c < 6; ++c) l[c] = pair2{lb[c], lb[c]};
        for (int s = 0; s < 6; ++s) {
            const double* r = mq + 2 * s;
            const double* h = hm + 2 * s;
            const pair2 t = (load2(r) * l[0] + load2(r + 12) * l[1]) + load2(r + 24) * l[2];
            const pair2 u = (load2(h) * l[3] + load2(h + 12) * l[4]) + load2(h + 24) * l[5];
            o[s] = p == 0 ? t + u : o[s] + (t + u);
        }
    }
    if (np > 0)
        for (int s = 0; s < 6; ++s) store2(out + 2 * s, o[s]);
}

namespace {
// [y, z, x, .] and [z, x, y, .] of v = [x, y, z, .]: the factors of a cross
// product lane by lane.
[[gnu::target("avx"), gnu::always_inline]] inline __m256d yzx(__m256d v) {
    const __m256d s = _mm256_permute2f128_pd(v, v, 0x01);  // [z, ., x, y]
    return _mm256_blend_pd(_mm256_permute_pd(v, 0x5), _mm256_permute_pd(s, 0x0), 0x6);
}
[[gnu::target("avx"), gnu::always_inline]] inline __m256d zxy(__m256d v) {
    const __m256d s = _mm256_permute2f128_pd(v, v, 0x01);
    return _mm256_blend_pd(_mm256_permute_pd(s, 0x4), _mm256_permute_pd(v, 0x0), 0x2);
}

// The same sums four to a register: the point loads in a register of four
// and one of two, A^T c_p with the three rows of a part in one register (a
// lane per row), the force total and the moment likewise (the cross product
// lane by lane), the four partial sums of each row of mq_p q in the lanes of
// one register (reduced by two horizontal pair sums and the sum of the two
// halves), and the twelve nodal loads in three. The fourth lane of the
// three-row registers carries a value nobody reads (from the coefficient
// after the force, the first entry of mq_p after q0_p: both inside the
// record). The pass has the number of basis functions npf fixed when it is
// not 0 (its loops then laid out by the compiler), else it takes a.np.
template <int npf>
[[gnu::target("avx"), gnu::always_inline]] inline void basis_pass_avx_of(const kernels::basis_pass_args& a, double* t3,
                                                                       double* ub, double* out) {
    using namespace distloadlink;
    using avx_lanes::load3;
    using avx_lanes::store3;
    const int np = npf > 0 ? npf : a.np, ldc = a.ldc;
    const double* am = a.am;
    for (int k = 0; k < a.ngp; ++k) {
        const double* x = a.fzi + np * k;
        __m256d s = _mm256_setzero_pd();
        __m128d r = _mm_setzero_pd();
        for (int p = 0; p < np; ++p) {
            s = _mm256_add_pd(s, _mm256_mul_pd(_mm256_broadcast_sd(x + p), _mm256_loadu_pd(a.c + ldc * p)));
            r = _mm_add_pd(r, _mm_mul_pd(_mm_set1_pd(x[p]), _mm_loadu_pd(a.c + ldc * p + 4)));
        }
        _mm256_storeu_pd(a.fmi + 6 * k, s);
        _mm_storeu_pd(a.fmi + 6 * k + 4, r);
    }
    // Row k of A, the coefficient of component k of a part in each lane.
    const __m256d a0 = _mm256_set_pd(0.0, am[6], am[3], am[0]);
    const __m256d a1 = _mm256_set_pd(0.0, am[7], am[4], am[1]);
    const __m256d a2 = _mm256_set_pd(0.0, am[8], am[5], am[2]);
    const __m256d d0 = _mm256_loadu_pd(a.dofs), d1 = _mm256_loadu_pd(a.dofs + 4), d2 = _mm256_loadu_pd(a.dofs + 8);
    __m256d tv = load3(t3), uv = load3(ub);
    __m256d o[3];
#pragma GCC unroll 2
    for (int p = 0; p < np; ++p) {
        const double* cp = a.c + ldc * p;
        const double* g = a.gs + gs_rows * p;
        const __m256d s0 = _mm256_broadcast_sd(g + gs_s0 - 1);
        tv = _mm256_add_pd(tv, _mm256_mul_pd(_mm256_loadu_pd(cp), s0));
        __m256d lb[2];  // A^T c_p: force, then moment
        alignas(32) double lbs[8];
        for (int h = 0; h < 2; ++h) {
            const double* ch = cp + 3 * h;
            const __m256d s01 = _mm256_add_pd(_mm256_mul_pd(a0, _mm256_broadcast_sd(ch)),
                                              _mm256_mul_pd(a1, _mm256_broadcast_sd(ch + 1)));
            lb[h] = _mm256_add_pd(s01, _mm256_mul_pd(a2, _mm256_broadcast_sd(ch + 2)));
            _mm256_store_pd(lbs + 4 * h, lb[h]);
        }
        const double* mq = g + gs_mq - 1;
        __m256d acc[3];
#pragma GCC unroll 3
        for (int i = 0; i < 3; ++i) {
            const double* r = mq + 12 * i;
            acc[i] = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(r), d0),
                                                 _mm256_mul_pd(_mm256_loadu_pd(r + 4), d1)),
                                   _mm256_mul_pd(_mm256_loadu_pd(r + 8), d2));
        }
        // [a0 + a1, b0 + b1, a2 + a3, b2 + b3] and the same of the third row.
        const __m256d h01 = _mm256_hadd_pd(acc[0], acc[1]);
        const __m256d h22 = _mm256_hadd_pd(acc[2], acc[2]);
        const __m256d red =
            _mm256_add_pd(_mm256_permute2f128_pd(h01, h22, 0x20), _mm256_permute2f128_pd(h01, h22, 0x31));
        const __m256d q = _mm256_add_pd(_mm256_loadu_pd(g + gs_q0 - 1), red);
        const __m256d cr =
            _mm256_sub_pd(_mm256_mul_pd(yzx(q), zxy(lb[0])), _mm256_mul_pd(zxy(q), yzx(lb[0])));
        uv = _mm256_add_pd(uv, _mm256_add_pd(_mm256_mul_pd(s0, lb[1]), cr));
        const double* hm = g + gs_hm - 1;
        const __m256d f0 = _mm256_broadcast_sd(lbs), f1 = _mm256_broadcast_sd(lbs + 1),
                      f2 = _mm256_broadcast_sd(lbs + 2);
        const __m256d m0 = _mm256_broadcast_sd(lbs + 4), m1 = _mm256_broadcast_sd(lbs + 5),
                      m2 = _mm256_broadcast_sd(lbs + 6);
#pragma GCC unroll 3
        for (int s = 0; s < 3; ++s) {
            const double* r = mq + 4 * s;
            const double* h = hm + 4 * s;
            const __m256d t = _mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(r), f0), _mm256_mul_pd(_mm256_loadu_pd(r + 12), f1)),
                _mm256_mul_pd(_mm256_loadu_pd(r + 24), f2));
            const __m256d u = _mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(_mm256_loadu_pd(h), m0), _mm256_mul_pd(_mm256_loadu_pd(h + 12), m1)),
                _mm256_mul_pd(_mm256_loadu_pd(h + 24), m2));
            o[s] = p == 0 ? _mm256_add_pd(t, u) : _mm256_add_pd(o[s], _mm256_add_pd(t, u));
        }
    }
    store3(t3, tv);
    store3(ub, uv);
    if (np > 0)
        for (int s = 0; s < 3; ++s) _mm256_storeu_pd(out + 4 * s, o[s]);
}
}  // namespace

// Linear load functions (two basis functions) are the usual ones.
[[gnu::target("avx"), gnu::noinline]] void kernels::basis_pass_avx(const basis_pass_args& a, double* t3, double* ub,
                                                                  double* out) {
    if (a.np == 2)
        basis_pass_avx_of<2>(a, t3, ub, out);
    else
        basis_pass_avx_of<0>(a, t3, ub, out);
}

namespace {
// The build of the basis pass this processor runs, chosen once.
const bool basis_pass_has_avx = small_blas::avx_available();
}  // namespace

// The Gauss sums are left to the hardware: the link creation lays them out
// one stretch after the other, and the updates read them in that order. The
// point loads are only written.
void distload_prefetch(const distloadlink_type& link) {
    if (link.fzi.allocated()) prefetch(link.fzi.data(), sizeof(double) * link.fzi.size());
    const body_element_type& el = *link.e;
    prefetch(&el.elem_load, sizeof(el.elem_load));
    prefetch(&el.dof1, sizeof(el.dof1) + sizeof(el.dof2));
    prefetch(&el.qext1, sizeof(el.qext1) + sizeof(el.qext2));
}

// The load is linear in the basis of the load function, f(z) = sum_p
// c(:, p) fz(p, z): the Gauss sums over the stretch of everything that does
// not move (shape functions, weights, basis values, reference geometry,
// element axes) are formed once with the stretch, and an update combines
// them with the function's coefficients turned into body axes and with the
// body's motion.
[[gnu::flatten]] void distload_update(distloadlink_type& link, farray<double, 1>& totfrc, const body_type& body1) {
    body_type& b = *link.b;
    body_element_type& el = *link.e;
    if (!link.gs.allocated()) distloadlink::distloadlink_gauss_sums(link);
    const distloadfunction_type& f = *link.f;
    // Loads of six components at the points in the pass; others here.
    const bool six = f.ncomp == 6;
    if (!six) evaluate_loads(link);
    kernels::basis_pass_args a;
    a.np = link.gs.size(2);
    a.gs = link.gs.data();
    a.c = f.c.data();
    a.ldc = f.c.size(1);
    a.am = b.amat.data();
    a.ngp = six ? link.ngp : 0;
    a.fzi = link.fzi.data();
    a.fmi = link.fmi.data();
    double dofs[12];
    const double* n1 = el.dof1.data();
    const double* n2 = el.dof2.data();
    for (int i = 0; i < 6; ++i) {
        dofs[i] = n1[i];
        dofs[6 + i] = n2[i];
    }
    a.dofs = dofs;

    double t3[3] = {}, ub[3] = {}, out[12];
    if (basis_pass_has_avx)
        kernels::basis_pass_avx(a, t3, ub, out);
    else
        kernels::basis_pass_sse2(a, t3, ub, out);

    const double h = (link.zhigh - link.zlow) * 0.5;
    double dfrc[3];
    for (int i = 0; i < 3; ++i) dfrc[i] = h * t3[i];
    double* qx = b.qextall.data();
    for (int i = 0; i < 3; ++i) qx[i] += dfrc[i];
    for (int i = 0; i < 3; ++i) qx[3 + i] += h * ub[i];
    if (totfrc.allocated()) {
        const double* am = a.am;
        double* tf = totfrc.data();
        for (int i = 0; i < 3; ++i) tf[i] += dfrc[i];
        vec3 dr;
        for (int i = 1; i <= 3; ++i) dr(i) = b.r(i) - body1.r(i);
        const vec3 m = utils::crossprod(dr, vec3{dfrc[0], dfrc[1], dfrc[2]});
        for (int i = 0; i < 3; ++i) {
            const double u = am[i] * ub[0] + am[i + 3] * ub[1] + am[i + 6] * ub[2];
            tf[3 + i] += h * u + m(i + 1);
        }
    }
    double* q1 = el.qext1.data();
    double* q2 = el.qext2.data();
    double* load = el.elem_load.data();
    for (int j = 0; j < 6; ++j) {
        const double v = h * out[j];
        q1[j] += v;
        load[j] += v;
    }
    for (int j = 0; j < 6; ++j) {
        const double v = h * out[6 + j];
        q2[j] += v;
        load[6 + j] += v;
    }
}

void distload_update_old(distloadlink_type& link) {
    body_type& b = *link.b;
    body_element_type& el = *link.e;
    const element_geometry_type& g = el.geometry;
    const mat33& ae = g.local_vec;
    evaluate_loads(link);
    fixed_array<double, 12> qe;
    element_coordinates(el, qe);
    const double h = (link.zhigh - link.zlow) * 0.5;
    vec3 t3{};
    for (int k = 1; k <= link.ngp; ++k)
        for (int i = 1; i <= 3; ++i) t3(i) += link.wi(k) * link.fmi(i, k);
    for (int i = 1; i <= 3; ++i) t3(i) *= h;
    const vec3 fg = mul(b.amat, mul(ae, t3));
    for (int i = 1; i <= 3; ++i) b.qextall(i) += fg(i);
    vec3 u3{};
    mat33 t33;
    for (int k = 1; k <= link.ngp; ++k) {
        const vec3 ue = point_displacement(link, k, qe);
        vec3 p;
        for (int i = 1; i <= 3; ++i) p(i) = g.r1(i) + (link.ze(k) * g.r12(i)) / g.l;
        const vec3 pe = mul_t(ae, p);
        vec3 arm;
        for (int i = 1; i <= 3; ++i) arm(i) = ue(i) + pe(i);
        utils::asym(arm, t33);
        const vec3 tf = mul(t33, part(link.fmi, 1, k));
        for (int i = 1; i <= 3; ++i) u3(i) += link.wi(k) * (link.fmi(3 + i, k) + tf(i));
    }
    const vec3 m = mul(ae, u3);
    for (int i = 1; i <= 3; ++i) b.qextall(3 + i) += h * m(i);
    fixed_array<double, 12> t12{};
    for (int k = 1; k <= link.ngp; ++k)
        for (int j = 1; j <= 12; ++j) {
            double s = 0.0;
            for (int i = 1; i <= 6; ++i) s += link.nzi(i, j, k) * link.fmi(i, k);
            t12(j) += link.wi(k) * s;
        }
    for (int blk = 0; blk < 4; ++blk) {
        const vec3 v = mul(ae, vec3{t12(3 * blk + 1), t12(3 * blk + 2), t12(3 * blk + 3)});
        const vec_view& qext = blk < 2 ? el.qext1 : el.qext2;
        const int off = (blk % 2) * 3;
        for (int i = 1; i <= 3; ++i) qext(off + i) += h * v(i);
    }
}

}  // namespace distload
