#include "model/loadlinker/distload.h"

#include <immintrin.h>

#include <cstddef>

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

// Per basis function: the force total (global), the moment about the body
// frame origin (body axes) with the arm at the displaced points, Q_p = mq_p q
// + q0_p, and the consistent nodal loads hb_p applied to the coefficients in
// body axes. The nodal load sums start at their first term (the same value
// as the first term added to zero), so that no block of the stack is cleared
// for them.
void kernels::basis_pass_sse2(int np, const double* gs, const double* c6, int ldc, const double* am,
                              const double* dofs, double* t3, double* ub, double* out) {
    using namespace distloadlink;
    for (int p = 0; p < np; ++p) {
        const double* cp = c6 + ldc * p;
        const double* g = gs + gs_rows * p;
        const double s0 = g[gs_s0 - 1];
        double lb[6];  // A^T c_p: force, then moment
        for (int i = 0; i < 3; ++i) {
            t3[i] += cp[i] * s0;
            lb[i] = am[3 * i] * cp[0] + am[3 * i + 1] * cp[1] + am[3 * i + 2] * cp[2];
            lb[3 + i] = am[3 * i] * cp[3] + am[3 * i + 1] * cp[4] + am[3 * i + 2] * cp[5];
        }
        // The first two rows of Q_p side by side in one register, each lane
        // with its own row's sums in the order of j.
        using small_blas::detail::load2;
        using small_blas::detail::pair2;
        pair2 q01 = load2(g + gs_q0 - 1);
        double q2 = g[gs_q0 + 1];
        const double* mq = g + gs_mq - 1;
        for (int j = 0; j < 12; ++j) {
            const double d = dofs[j];
            const pair2 d2 = {d, d};
            q01 += load2(mq + 3 * j) * d2;
            q2 += mq[3 * j + 2] * d;
        }
        const double q[3] = {q01[0], q01[1], q2};
        ub[0] += s0 * lb[3] + (q[1] * lb[2] - q[2] * lb[1]);
        ub[1] += s0 * lb[4] + (q[2] * lb[0] - q[0] * lb[2]);
        ub[2] += s0 * lb[5] + (q[0] * lb[1] - q[1] * lb[0]);
        const double* hb = g + gs_hb - 1;
        int c = 0;
        if (p == 0) {
            for (int j = 0; j < 12; ++j) out[j] = hb[j] * lb[0];
            c = 1;
        }
        for (; c < 6; ++c) {
            const double t = lb[c];
            for (int j = 0; j < 12; ++j) out[j] += hb[12 * c + j] * t;
        }
    }
}

// The same sums four to a register: A^T c_p with the three rows of a part
// in one register (a lane per row, its three products summed in the order
// of the two-double build), the force total likewise, the three rows of Q_p
// in one register, and the twelve nodal loads in three. The fourth lane of
// the first three carries a value nobody reads (the coefficient after the
// force, the first entry of mq_p after q0_p, the first of hb_p after mq_p:
// all inside the record).
[[gnu::target("avx"), gnu::noinline]] void kernels::basis_pass_avx(int np, const double* gs, const double* c6,
                                                                  int ldc, const double* am, const double* dofs,
                                                                  double* t3, double* ub, double* out) {
    using namespace distloadlink;
    // Row k of A, the coefficient of component k of a part in each lane.
    const __m256d a0 = _mm256_set_pd(0.0, am[6], am[3], am[0]);
    const __m256d a1 = _mm256_set_pd(0.0, am[7], am[4], am[1]);
    const __m256d a2 = _mm256_set_pd(0.0, am[8], am[5], am[2]);
    __m256d tv = _mm256_set_pd(0.0, t3[2], t3[1], t3[0]);
    __m256d o[3];
    for (int p = 0; p < np; ++p) {
        const double* cp = c6 + ldc * p;
        const double* g = gs + gs_rows * p;
        const double s0 = g[gs_s0 - 1];
        tv = _mm256_add_pd(tv, _mm256_mul_pd(_mm256_loadu_pd(cp), _mm256_set1_pd(s0)));
        alignas(32) double lb[8];  // A^T c_p: force (0:2), then moment (4:6)
        for (int h = 0; h < 2; ++h) {
            const double* ch = cp + 3 * h;
            const __m256d s = _mm256_add_pd(
                _mm256_add_pd(_mm256_mul_pd(a0, _mm256_set1_pd(ch[0])), _mm256_mul_pd(a1, _mm256_set1_pd(ch[1]))),
                _mm256_mul_pd(a2, _mm256_set1_pd(ch[2])));
            _mm256_store_pd(lb + 4 * h, s);
        }
        const double* mq = g + gs_mq - 1;
        __m256d qv = _mm256_loadu_pd(g + gs_q0 - 1);
#pragma GCC unroll 12
        for (int j = 0; j < 12; ++j)
            qv = _mm256_add_pd(qv, _mm256_mul_pd(_mm256_loadu_pd(mq + 3 * j), _mm256_broadcast_sd(dofs + j)));
        alignas(32) double q[4];
        _mm256_store_pd(q, qv);
        ub[0] += s0 * lb[4] + (q[1] * lb[2] - q[2] * lb[1]);
        ub[1] += s0 * lb[5] + (q[2] * lb[0] - q[0] * lb[2]);
        ub[2] += s0 * lb[6] + (q[0] * lb[1] - q[1] * lb[0]);
        const double* hb = g + gs_hb - 1;
        // Column c of hb_p times part entry c: force entries at lb[0:2], moment at lb[4:6].
        int c = 0;
        if (p == 0) {
            const __m256d t = _mm256_broadcast_sd(lb);
#pragma GCC unroll 3
            for (int s = 0; s < 3; ++s) o[s] = _mm256_mul_pd(_mm256_loadu_pd(hb + 4 * s), t);
            c = 1;
        }
        for (; c < 6; ++c) {
            const __m256d t = _mm256_broadcast_sd(lb + c + (c >= 3 ? 1 : 0));
#pragma GCC unroll 3
            for (int s = 0; s < 3; ++s)
                o[s] = _mm256_add_pd(o[s], _mm256_mul_pd(_mm256_loadu_pd(hb + 12 * c + 4 * s), t));
        }
    }
    alignas(32) double tt[4];
    _mm256_store_pd(tt, tv);
    for (int i = 0; i < 3; ++i) t3[i] = tt[i];
    if (np > 0)
        for (int s = 0; s < 3; ++s) _mm256_storeu_pd(out + 4 * s, o[s]);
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
    using namespace distloadlink;
    body_type& b = *link.b;
    body_element_type& el = *link.e;
    if (!link.gs.allocated()) distloadlink_gauss_sums(link);
    const int np = link.gs.size(2);
    const double* gs = link.gs.data();
    evaluate_loads(link);
    const distloadfunction_type& f = *link.f;
    // Coefficients c(ncomp, np) as plain columns.
    const double* c6 = f.c.data();
    const int ldc = f.c.size(1);
    const double h = (link.zhigh - link.zlow) * 0.5;
    double am[9];
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) am[i + 3 * j] = b.amat(i + 1, j + 1);
    double dofs[12];
    for (int i = 0; i < 6; ++i) {
        dofs[i] = el.dof1(i + 1);
        dofs[6 + i] = el.dof2(i + 1);
    }

    double t3[3] = {}, ub[3] = {}, out[12];
    if (basis_pass_has_avx)
        kernels::basis_pass_avx(np, gs, c6, ldc, am, dofs, t3, ub, out);
    else
        kernels::basis_pass_sse2(np, gs, c6, ldc, am, dofs, t3, ub, out);

    double dfrc[3];
    for (int i = 0; i < 3; ++i) dfrc[i] = h * t3[i];
    for (int i = 1; i <= 3; ++i) b.qextall(i) += dfrc[i - 1];
    for (int i = 1; i <= 3; ++i) b.qextall(3 + i) += h * ub[i - 1];
    if (totfrc.allocated()) {
        for (int i = 1; i <= 3; ++i) totfrc(i) += dfrc[i - 1];
        vec3 dr;
        for (int i = 1; i <= 3; ++i) dr(i) = b.r(i) - body1.r(i);
        const vec3 m = utils::crossprod(dr, vec3{dfrc[0], dfrc[1], dfrc[2]});
        for (int i = 0; i < 3; ++i) {
            const double u = am[i] * ub[0] + am[i + 3] * ub[1] + am[i + 6] * ub[2];
            totfrc(4 + i) += h * u + m(i + 1);
        }
    }
    for (int blk = 0; blk < 4; ++blk) {
        const vec_view& qext = blk < 2 ? el.qext1 : el.qext2;
        const int off = (blk % 2) * 3;
        for (int i = 1; i <= 3; ++i) {
            const double v = h * out[3 * blk + i - 1];
            qext(off + i) += v;
            el.elem_load(3 * blk + i) += v;
        }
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
