// Concentrated-mass terms of a body at its current state and the
// definiteness test of the body's elastic matrices.
#include <cmath>
#include <complex>

#include "imsl.h"
#include "imsl_ev.h"
#include "model/modules/body.h"

namespace body {

using utils::matmul;

// Each block follows from the velocity of the mass point, which adds up frame translation, frame
// rotation acting on the whole arm cm.pos, and nodal motion acting on the offset alone. Frame
// translation is in global axes and the rest in frame axes, so amat appears only in the
// translation terms.
void body_update_concentrated_mass(body_type& body) {
    if (body.nconc_mass < 1) return;
    mat33 a;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = body.amat(i, j);
    const vec3 omega{body.qalldot(4), body.qalldot(5), body.qalldot(6)};
    mat33 om_tilde;
    utils::asym(omega, om_tilde);
    const mat33 om_tilde2 = matmul(om_tilde, om_tilde);

    for (int k = 1; k <= body.nconc_mass; ++k) {
        body_conc_mass_type& cm = body.conc_mass(k);
        const int n = cm.node;
        const double m = cm.mass;
        // The record's data are copied once. If mass, inertia, offset or node changes later, this
        // flag must be cleared, or m_q_q keeps the old values while the blocks below read the new
        // mass.
        if (!cm.initialised) {
            cm.initialised = true;
            cm.inertia_work = cm.inertia;
            cm.offset_work = cm.offset;
            // The end node starts no element: with nelem = 10, node 11 is reached as r1 + r12 of
            // element 10.
            if (n == body.nelem + 1) {
                const element_geometry_type& g = body.elem(body.nelem).geometry;
                for (int i = 1; i <= 3; ++i) cm.node_pos0(i) = g.r1(i) + g.r12(i);
            } else {
                cm.node_pos0 = body.elem(n).geometry.r1;
            }
            for (int i = 1; i <= 3; ++i) cm.pos0(i) = cm.node_pos0(i) + cm.offset_work(i);
            // Six coordinates per node, counted from 1: node 2 gives 7 and 10.
            cm.dof_trans = 6 * n - 5;
            cm.dof_rot = 6 * n - 2;
            utils::asym(cm.offset_work, cm.offset_tilde);
            cm.m_trans_trans.fill(0.0);
            for (int i = 1; i <= 3; ++i) cm.m_trans_trans(i, i) = m;
            const mat33 rr = matmul(cm.offset_tilde, cm.offset_tilde);
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) {
                    cm.m_q_q(i, j) = cm.m_trans_trans(i, j);
                    cm.m_q_q(3 + i, j) = m * cm.offset_tilde(i, j);
                    cm.m_q_q(i, 3 + j) = -m * cm.offset_tilde(i, j);
                    // Parallel-axis term: m = 3 and offset (0,0,2) add 12, 12 and 0 to the
                    // diagonal.
                    cm.m_q_q(3 + i, 3 + j) = cm.inertia_work(i, j) - m * rr(i, j);
                }
        }

        cm.pos = cm.pos0;
        // Node 1 has no elastic motion, and its indices 1 and 4 would pick up the frame's own
        // coordinates. The offset turns by a cross product, which holds for small nodal rotations.
        if (n >= 2) {
            const vec3 theta{body.qall(cm.dof_rot), body.qall(cm.dof_rot + 1), body.qall(cm.dof_rot + 2)};
            const vec3 tr = utils::crossprod(theta, cm.offset_work);
            for (int i = 1; i <= 3; ++i) cm.pos(i) = cm.pos(i) + body.qall(cm.dof_trans - 1 + i) + tr(i);
        }
        utils::asym(cm.pos, cm.pos_tilde);

        const mat33 ap = matmul(a, cm.pos_tilde);
        const mat33 pp = matmul(cm.pos_tilde, cm.pos_tilde);
        const mat33 ar = matmul(a, cm.offset_tilde);
        const mat33 pr = matmul(cm.pos_tilde, cm.offset_tilde);
        const mat33& jw = cm.inertia_work;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                cm.m_trans_rot(i, j) = -m * ap(i, j);
                cm.m_rot_rot(i, j) = -m * pp(i, j) + jw(i, j);
                cm.m_trans_q(i, j) = m * a(i, j);
                cm.m_trans_q(i, 3 + j) = -m * ar(i, j);
                cm.m_rot_q(i, j) = m * cm.pos_tilde(i, j);
                cm.m_rot_q(i, 3 + j) = -m * pr(i, j) + jw(i, j);
            }

        // Centripetal term in frame axes: omega (0,0,2) and position (3,0,0) give (-12,0,0).
        // Elastic velocities do not enter.
        const vec3 op = matmul(om_tilde2, cm.pos);
        vec3 fcf;
        for (int i = 1; i <= 3; ++i) fcf(i) = m * op(i);
        // The gyroscopic moment is a pure couple, so it enters the frame and nodal rotation rows
        // unchanged, whatever the arm.
        const vec3 mcf = matmul(om_tilde, matmul(jw, omega));
        cm.qv_trans = matmul(a, fcf);
        const vec3 pf = utils::crossprod(cm.pos, fcf);
        const vec3 rf = utils::crossprod(cm.offset_work, fcf);
        for (int i = 1; i <= 3; ++i) {
            cm.qv_rot(i) = pf(i) + mcf(i);
            cm.qv_q(i) = fcf(i);
            cm.qv_q(3 + i) = rf(i) + mcf(i);
        }
    }
}

void check_def(int n, const double* a, int lda, int& info) {
    info = 0;
    if (n < 1) return;
    farray<std::complex<double>, 1> evs;
    farray<std::complex<double>, 2> evec;
    evs.allocate(n);
    evec.allocate(n, n);
    imsl_ev::devcrg(n, a, lda, evs.data(), evec.data(), n);
    if (imsl::iercd() != 0) {
        // Without eigenvalues the matrix cannot be shown to be definite.
        info = -1;
        return;
    }
    const double re1 = evs(1).real();
    // The first eigenvalue serves as the dominant one, so the test relies on devcrg's order of
    // decreasing magnitude. A negative definite matrix passes too.
    const double s1 = re1 < 0.0 ? -1.0 : 1.0;
    for (int i = 2; i <= n; ++i) {
        const double re = evs(i).real();
        const double si = re < 0.0 ? -1.0 : 1.0;
        // Opposite signs at rounding level are tolerated: against 1e9, -1e-6 passes and -1e-3
        // fails.
        if (si != s1 && std::fabs(re / re1) > 1.0e-14) {
            info = -1;
            return;
        }
    }
}

}  // namespace body
