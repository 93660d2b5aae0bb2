// Read-only queries of a body's motion: points and end nodes of elements,
// section orientations and rates, section loads and node deflections.
#include "model/modules/body.h"
#include "model/modules/mbe_timoshenko.h"

namespace body {

namespace {

using utils::matmul;
using utils::matmul_t;

vec3 add(const vec3& a, const vec3& b) {
    vec3 c;
    for (int i = 1; i <= 3; ++i) c(i) = a(i) + b(i);
    return c;
}
vec3 scaled(double f, const vec3& a) {
    vec3 c;
    for (int i = 1; i <= 3; ++i) c(i) = f * a(i);
    return c;
}
// Takes three consecutive entries, so first + 2 must lie inside v. In the frame vectors of a body,
// first = 1 gives the translation and first = 4 the rotation.
vec3 entries(const farray<double, 1>& v, int first) { return vec3{v(first), v(first + 1), v(first + 2)}; }
vec3 entries(const vec_view& v, int first) { return vec3{v(first), v(first + 1), v(first + 2)}; }

// Section motions at x (element axes) of the node vectors a, b (frame axes).
fixed_array<double, 6> section_motion(const mbe_timoshenko::mat6x12& n, const mat33& e, const vec_view& a,
                                      const vec_view& b) {
    // l collects the twelve nodal values in element axes: translation and rotation of a, then of
    // b. For blk = 3 the source is b from entry 4 on, and the result goes to l(10) to l(12). The
    // shape functions work in element axes, hence the product with the transposed e.
    fixed_array<double, 12> l;
    for (int blk = 0; blk < 4; ++blk) {
        const vec_view& src = blk < 2 ? a : b;
        const vec3 v = entries(src, 1 + 3 * (blk % 2));
        const vec3 ve = matmul_t(e, v);
        for (int i = 1; i <= 3; ++i) l(3 * blk + i) = ve(i);
    }
    fixed_array<double, 6> t;
    for (int i = 1; i <= 6; ++i) {
        double s = 0.0;
        for (int k = 1; k <= 12; ++k) s += n(i, k) * l(k);
        t(i) = s;
    }
    return t;
}

// Any flag other than exactly 1.0 takes the functions built from section and geometry. x is a
// length from node 1, not a fraction of the element.
void shape_at(body_element_type& elem, double x, mbe_timoshenko::mat6x12& n) {
    if (elem.section.fpm_flag == 1.0)
        mbe_timoshenko::getshapefunction(x, elem.fpm_data, n);
    else
        mbe_timoshenko::getshapefunction_ori(x, elem.section, elem.geometry, n);
}

// The result in the requested axes: 2 global, 3 element, otherwise frame.
void to_axes(const body_type& body, const body_element_type& elem, int icoord, const vec3& v, vec3& vec) {
    // v must arrive in frame axes. amat leads from there to global axes; the columns of local_vec
    // are the element axes, so its transpose leads to those.
    if (icoord == 2)
        vec = matmul(body.amat, v);
    else if (icoord == 3)
        vec = matmul_t(elem.geometry.local_vec, v);
    else
        vec = v;
}

// Rows b..b+2 of the element's equations: inertia, damping and elastic
// force less the element's external load, times the sign s.
void node_load(const body_type& body, const body_element_type& el, int b, double s, int icoord, vec3& vec) {
    vec3 v;
    const vec3 rdot2 = entries(body.qalldot2, 1);
    const vec3 tdot2 = entries(body.qalldot2, 4);
    for (int r = 0; r < 3; ++r) {
        const int i = b + r;
        double x = 0.0;
        // Columns 1 to 6 belong to node 1 and columns 7 to 12 to node 2, in the damping and mass
        // products below as well.
        for (int k = 1; k <= 6; ++k) x += el.kbody(i, k) * el.dof1(k);
        for (int k = 1; k <= 6; ++k) x += el.kbody(i, 6 + k) * el.dof2(k);
        for (int k = 1; k <= 6; ++k) x += el.cbody(i, k) * el.dofdot1(k);
        for (int k = 1; k <= 6; ++k) x += el.cbody(i, 6 + k) * el.dofdot2(k);
        x -= el.elem_load(i);
        // The second index of mrq and mtq is the element's row, so these coupling terms with the
        // frame's accelerations enter transposed.
        for (int k = 1; k <= 3; ++k) x += el.inertia.mrq(k, i) * rdot2(k);
        for (int k = 1; k <= 3; ++k) x += el.inertia.mtq(k, i) * tdot2(k);
        for (int k = 1; k <= 6; ++k) x += el.inertia.mqq(i, k) * el.dofdot21(k);
        for (int k = 1; k <= 6; ++k) x += el.inertia.mqq(i, 6 + k) * el.dofdot22(k);
        v(r + 1) = s * x;
    }
    to_axes(body, el, icoord, v, vec);
}

}  // namespace

// ---- Point and node states -----------------------------------------------------------

void body_get_state(const body_type& body, body_element_type& elem, double x, const fixed_array<double, 2>& xy,
                    bool do_pos, bool do_vel, bool do_acc, vec3& pos, vec3& vel, vec3& acc) {
    const element_geometry_type& g = elem.geometry;
    // x is a distance from node 1, and g.l must not be zero.
    const double xi = x / g.l;
    const double s1 = xy(1), s2 = xy(2);
    mbe_timoshenko::mat3x12 smat;
    mbe_timoshenko::gets(elem, s1, s2, x, smat);
    vec3 u, ud, udd;
    for (int i = 1; i <= 3; ++i) {
        // The undeformed position, section offset included, enters only a. It is constant in the
        // frame, so the relative rates b and c come from the nodal rates alone.
        double a = g.r1(i) + xi * g.r12(i) + s1 * g.local_vec(i, 1) + s2 * g.local_vec(i, 2);
        double b = 0.0, c = 0.0;
        for (int k = 1; k <= 6; ++k) {
            a += smat(i, k) * elem.dof1(k) + smat(i, 6 + k) * elem.dof2(k);
            b += smat(i, k) * elem.dofdot1(k) + smat(i, 6 + k) * elem.dofdot2(k);
            c += smat(i, k) * elem.dofdot21(k) + smat(i, 6 + k) * elem.dofdot22(k);
        }
        u(i) = a;
        ud(i) = b;
        udd(i) = c;
    }
    // Each matrix stands for a cross product: om times u is the frame's angular velocity crossed
    // with u.
    const mat33 om = utils::asymmat(entries(body.qalldot, 4));
    const mat33 omd = utils::asymmat(entries(body.qalldot2, 4));
    if (do_pos) pos = add(entries(body.qall, 1), matmul(body.amat, u));
    vec3 w;
    // w is needed for the velocity and again for the centripetal term. With a rate of 0.5 about z
    // and u = (4, 0, 0), w is (0, 2, 0) and om times w is (-1, 0, 0), pointing back to the axis.
    if (do_vel || do_acc) w = matmul(om, u);
    if (do_vel) vel = add(entries(body.qalldot, 1), matmul(body.amat, add(w, ud)));
    if (do_acc) {
        const vec3 rel = add(add(udd, scaled(2.0, matmul(om, ud))), add(matmul(omd, u), matmul(om, w)));
        acc = add(entries(body.qalldot2, 1), matmul(body.amat, rel));
    }
}

// For an element or end out of range acc keeps the caller's value. The result is in frame axes,
// whereas body_get_state gives its acceleration in global axes.
void body_get_nodeacc(const body_type& body, int ielem, int iend, const fixed_array<double, 2>& xy, vec3& acc) {
    if (ielem < 1 || ielem > body.nelem) return;
    if (iend != 1 && iend != 2) return;
    const body_element_type& el = body.elem(ielem);
    const element_geometry_type& g = el.geometry;
    fixed_array<double, 6> q, qd, qdd;
    double xi = 0.0;
    int first = 0;  // first entry in Q of the node's coordinates; 0: node 1
    if (iend == 1) {
        // End 1 of the first element has no entries in Q. Neighbouring elements share theirs: end
        // 1 of element 3 gives 6 * 3 - 11 = 7, and end 2 of element 2 gives 6 * 2 - 5 = 7.
        if (ielem > 1) first = 6 * ielem - 11;
    } else {
        xi = 1.0;
        first = 6 * ielem - 5;
    }
    if (first > 0)
        for (int k = 1; k <= 6; ++k) {
            q(k) = body.q(first + k - 1);
            qd(k) = body.qdot(first + k - 1);
            qdd(k) = body.qdot2(first + k - 1);
        }
    const double s1 = xy(1), s2 = xy(2);
    mbe_timoshenko::mat3x6 nt;
    mbe_timoshenko::getnt(s1, s2, nt);
    // Displacement of the offset point by a section rotation theta (frame axes).
    const mat33& e = g.local_vec;
    auto turn = [&](const vec3& theta) {
        const vec3 te = matmul_t(e, theta);
        vec3 d;
        for (int i = 1; i <= 3; ++i) d(i) = nt(i, 4) * te(1) + nt(i, 5) * te(2) + nt(i, 6) * te(3);
        return matmul(e, d);
    };
    vec3 r, rd, rdd;
    const vec3 rq = turn(vec3{q(4), q(5), q(6)});
    const vec3 rqd = turn(vec3{qd(4), qd(5), qd(6)});
    const vec3 rqdd = turn(vec3{qdd(4), qdd(5), qdd(6)});
    for (int i = 1; i <= 3; ++i) {
        r(i) = q(i) + rq(i) + g.r1(i) + xi * g.r12(i) + s1 * e(i, 1) + s2 * e(i, 2);
        rd(i) = qd(i) + rqd(i);
        rdd(i) = qdd(i) + rqdd(i);
    }
    const mat33 om = utils::asymmat(entries(body.qalldot, 4));
    const mat33 omd = utils::asymmat(entries(body.qalldot2, 4));
    vec3 a = add(rdd, scaled(2.0, matmul(om, rd)));
    a = add(a, matmul(omd, r));
    a = add(a, matmul(om, matmul(om, r)));
    acc = add(a, matmul_t(body.amat, entries(body.qalldot2, 1)));
}

// ---- Section rotations ------------------------------------------------------------------

void body_get_state_rot2(const body_type& body, body_element_type& elem, double x, mat33& mat) {
    mbe_timoshenko::mat6x12 n;
    shape_at(elem, x, n);
    const fixed_array<double, 6> t = section_motion(n, elem.geometry.local_vec, elem.dof1, elem.dof2);
    mat33 rot;
    utils::rot2amat(vec3{t(4), t(5), t(6)}, rot);
    mat33 a;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = body.amat(i, j);
    // Read from the right: rot turns the section within element axes, local_vec leads to the frame
    // and amat to global axes. Rotations do not commute, so the order is fixed.
    mat = utils::matmul(utils::matmul(a, elem.geometry.local_vec), rot);
}

void body_get_state_rot(const body_type& body, body_element_type& elem, double x, bool do_rot, bool do_omega,
                        bool do_alpha, utils::vec4& euler, vec3& omega, vec3& alpha) {
    if (do_rot) {
        mat33 mat;
        body_get_state_rot2(body, elem, x, mat);
        utils::amat2euler_scale(mat, euler);
    }
    // Each output is written only on request. The shape functions below serve the rates alone,
    // since body_get_state_rot2 evaluates its own.
    if (!do_omega && !do_alpha) return;
    mbe_timoshenko::mat6x12 n;
    shape_at(elem, x, n);
    const mat33& e = elem.geometry.local_vec;
    if (do_omega) {
        const fixed_array<double, 6> td = section_motion(n, e, elem.dofdot1, elem.dofdot2);
        // The frame's rate and the elastic rate are both in frame axes when they are added, so a
        // single product with amat gives the global vector.
        omega = matmul(body.amat, add(entries(body.qalldot, 4), matmul(e, vec3{td(4), td(5), td(6)})));
    }
    if (do_alpha) {
        const fixed_array<double, 6> tdd = section_motion(n, e, elem.dofdot21, elem.dofdot22);
        alpha = matmul(body.amat, add(entries(body.qalldot2, 4), matmul(e, vec3{tdd(4), tdd(5), tdd(6)})));
    }
}

// ---- Section loads and node deflections ---------------------------------------------------

void body_get_node_forces(const body_type& body, const body_element_type& elem, int iend, int icoord, vec3& vec) {
    // Rows 1 to 3 are the forces at node 1, rows 7 to 9 those at node 2. The signs let both ends
    // report a section load alike: with an axial stiffness of 100 and a displacement of 0.01 at
    // node 2 alone, the elastic row gives -1 at node 1 and 1 at node 2, and both ends return 1.
    if (iend == 1)
        node_load(body, elem, 1, -1.0, icoord, vec);
    else
        node_load(body, elem, 7, 1.0, icoord, vec);
}

// Same scheme with the moment rows, 4 to 6 at node 1 and 10 to 12 at node 2.
void body_get_node_moments(const body_type& body, const body_element_type& elem, int iend, int icoord, vec3& vec) {
    if (iend == 1)
        node_load(body, elem, 4, -1.0, icoord, vec);
    else
        node_load(body, elem, 10, 1.0, icoord, vec);
}

void body_get_node_dofs_defl(const body_type& body, const body_element_type& elem, int iend, int icoord,
                             vec3& vec) {
    // Entries 1 to 3 of a nodal vector are translations and 4 to 6 rotations. Any iend other than
    // 1 means node 2.
    to_axes(body, elem, icoord, entries(iend == 1 ? elem.dof1 : elem.dof2, 1), vec);
}

void body_get_node_dofs_rot(const body_type& body, const body_element_type& elem, int iend, int icoord, vec3& vec) {
    to_axes(body, elem, icoord, entries(iend == 1 ? elem.dof1 : elem.dof2, 4), vec);
}

}  // namespace body
