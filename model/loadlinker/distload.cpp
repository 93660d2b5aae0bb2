#include "model/loadlinker/distload.h"

#include "model/modules/utils.h"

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

}  // namespace

// The load is linear in the basis of the load function, f(z) = sum_p
// c(:, p) fz(p, z): the Gauss sums over the stretch of everything that does
// not move (shape functions, weights, basis values, reference geometry) are
// formed once with the stretch, and an update combines them with the
// function's coefficients and the body's motion.
[[gnu::flatten]] void distload_update(distloadlink_type& link, farray<double, 1>& totfrc, const body_type& body1) {
    body_type& b = *link.b;
    body_element_type& el = *link.e;
    const mat33& ae = el.geometry.local_vec;
    evaluate_loads(link);
    if (!link.hn.allocated()) distloadlink::distloadlink_gauss_sums(link);
    const distloadfunction_type& f = *link.f;
    const int np = link.s0.size();
    // The tables as plain columns: c(ncomp, np), mq(3, 12, np), hn(12, 6, np).
    const double* c6 = f.c.data();
    const int ldc = f.c.size(1);
    const double* mq = link.mq.data();
    const double* hn = link.hn.data();
    const double h = (link.zhigh - link.zlow) * 0.5;
    mat33 amat;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) amat(i, j) = b.amat(i, j);
    const vec3 dofs[4] = {part(el.dof1, 1), part(el.dof1, 4), part(el.dof2, 1), part(el.dof2, 4)};

    // Total force and the moment of the distributed moments: c s0.
    vec3 t3{}, m3{};
    for (int p = 0; p < np; ++p)
        for (int i = 1; i <= 3; ++i) {
            t3(i) += c6[ldc * p + i - 1] * link.s0(p + 1);
            m3(i) += c6[ldc * p + i + 2] * link.s0(p + 1);
        }
    vec3 dfrc;
    for (int i = 1; i <= 3; ++i) dfrc(i) = h * t3(i);
    for (int i = 1; i <= 3; ++i) b.qextall(i) += dfrc(i);
    if (totfrc.allocated())
        for (int i = 1; i <= 3; ++i) totfrc(i) += dfrc(i);

    // Moment of the forces about the body frame origin, arms at the displaced
    // points: per basis function the weighted arm Q_p = mq_p q + q0_p.
    vec3 u3 = m3;
    mat33 t33;
    for (int p = 0; p < np; ++p) {
        double q[3] = {link.q0(1, p + 1), link.q0(2, p + 1), link.q0(3, p + 1)};
        const double* m = mq + 36 * p;
        for (int blk = 0; blk < 4; ++blk)
            for (int c = 1; c <= 3; ++c) {
                const double d = dofs[blk](c);
                const double* col = m + 3 * (3 * blk + c - 1);
                for (int i = 0; i < 3; ++i) q[i] += col[i] * d;
            }
        const vec3 arm = mul(amat, vec3{q[0], q[1], q[2]});
        utils::asym(arm, t33);
        const double* cp = c6 + ldc * p;
        const vec3 tf = mul(t33, vec3{cp[0], cp[1], cp[2]});
        for (int i = 1; i <= 3; ++i) u3(i) += tf(i);
    }
    if (totfrc.allocated()) {
        vec3 dr;
        for (int i = 1; i <= 3; ++i) dr(i) = b.r(i) - body1.r(i);
        const vec3 m = utils::crossprod(dr, dfrc);
        for (int i = 1; i <= 3; ++i) totfrc(3 + i) += h * u3(i) + m(i);
    }
    const vec3 mb = mul_t(amat, u3);
    for (int i = 1; i <= 3; ++i) b.qextall(3 + i) += h * mb(i);

    // Consistent nodal loads: hn_p applied to the coefficients in element axes.
    double out[12] = {};
    for (int p = 0; p < np; ++p) {
        const double* cp = c6 + ldc * p;
        const vec3 fb = mul_t(ae, mul_t(amat, vec3{cp[0], cp[1], cp[2]}));
        const vec3 mbk = mul_t(ae, mul_t(amat, vec3{cp[3], cp[4], cp[5]}));
        const double t6[6] = {fb(1), fb(2), fb(3), mbk(1), mbk(2), mbk(3)};
        const double* hp = hn + 72 * p;
        for (int c = 0; c < 6; ++c) {
            const double t = t6[c];
            const double* col = hp + 12 * c;
            for (int j = 0; j < 12; ++j) out[j] += col[j] * t;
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
