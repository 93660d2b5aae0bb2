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

void distload_update(distloadlink_type& link, farray<double, 1>& totfrc, const body_type& body1) {
    body_type& b = *link.b;
    body_element_type& el = *link.e;
    const element_geometry_type& g = el.geometry;
    const mat33& ae = g.local_vec;
    evaluate_loads(link);
    fixed_array<double, 12> qe;
    element_coordinates(el, qe);
    const double h = (link.zhigh - link.zlow) * 0.5;

    // Total force.
    vec3 t3{};
    for (int k = 1; k <= link.ngp; ++k)
        for (int i = 1; i <= 3; ++i) t3(i) += link.wi(k) * link.fmi(i, k);
    vec3 dfrc;
    for (int i = 1; i <= 3; ++i) dfrc(i) = h * t3(i);
    for (int i = 1; i <= 3; ++i) b.qextall(i) += dfrc(i);
    if (totfrc.allocated())
        for (int i = 1; i <= 3; ++i) totfrc(i) += dfrc(i);

    // Moment about the body frame origin, arms at the displaced points.
    vec3 u3{};
    mat33 t33;
    for (int k = 1; k <= link.ngp; ++k) {
        const vec3 ue = point_displacement(link, k, qe);
        const vec3 aue = mul(ae, ue);
        vec3 pos;
        for (int i = 1; i <= 3; ++i) pos(i) = aue(i) + g.r1(i) + (link.ze(k) * g.r12(i)) / g.l;
        const vec3 arm = mul(b.amat, pos);
        utils::asym(arm, t33);
        const vec3 f = part(link.fmi, 1, k);
        const vec3 tf = mul(t33, f);
        for (int i = 1; i <= 3; ++i) u3(i) += link.wi(k) * (link.fmi(3 + i, k) + tf(i));
    }
    if (totfrc.allocated()) {
        vec3 dr;
        for (int i = 1; i <= 3; ++i) dr(i) = b.r(i) - body1.r(i);
        const vec3 m = utils::crossprod(dr, dfrc);
        for (int i = 1; i <= 3; ++i) totfrc(3 + i) += h * u3(i) + m(i);
    }
    const vec3 mb = mul_t(b.amat, u3);
    for (int i = 1; i <= 3; ++i) b.qextall(3 + i) += h * mb(i);

    // Consistent nodal loads.
    fixed_array<double, 12> t12{};
    for (int k = 1; k <= link.ngp; ++k) {
        const vec3 fb = mul_t(ae, mul_t(b.amat, part(link.fmi, 1, k)));
        const vec3 mbk = mul_t(ae, mul_t(b.amat, part(link.fmi, 4, k)));
        const double t6[6] = {fb(1), fb(2), fb(3), mbk(1), mbk(2), mbk(3)};
        for (int j = 1; j <= 12; ++j) {
            double s = 0.0;
            for (int i = 1; i <= 6; ++i) s += link.nzi(i, j, k) * t6[i - 1];
            t12(j) += link.wi(k) * s;
        }
    }
    for (int node = 0; node < 2; ++node) {
        const vec3 fe = mul(ae, vec3{t12(6 * node + 1), t12(6 * node + 2), t12(6 * node + 3)});
        const vec3 me = mul(ae, vec3{t12(6 * node + 4), t12(6 * node + 5), t12(6 * node + 6)});
        const vec_view& qext = node == 0 ? el.qext1 : el.qext2;
        for (int i = 1; i <= 3; ++i) {
            qext(i) += h * fe(i);
            qext(3 + i) += h * me(i);
            el.elem_load(6 * node + i) += h * fe(i);
            el.elem_load(6 * node + 3 + i) += h * me(i);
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
