// Rigid-body mass properties of a body in global axes about a chosen point.
#include "model/modules/body.h"

namespace body {

using utils::matmul;
using utils::transpose;

void body_rigid_global_mass(const body_type& body, const vec3& origin, mat66& m_rigid) {
    // The frame mass block has the form [m*I, -m*A*c~; ., J]: moved to global
    // axes and to the point, its upper right block is -m*p~ (p the centre of
    // gravity from the point) and its lower right block the inertia about
    // the point by the parallel-axis theorem.
    mat33 a, b11, b12, b22;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
            a(i, j) = body.amat(i, j);
            b11(i, j) = body.mrr(i, j);
            b12(i, j) = body.mrr(i, 3 + j);
            b22(i, j) = body.mrr(3 + i, 3 + j);
        }
    const vec3 r0{body.qall(1) - origin(1), body.qall(2) - origin(2), body.qall(3) - origin(3)};
    mat33 m1;
    utils::asym(r0, m1);
    const mat33 at = transpose(a);
    const mat33 m2 = matmul(b12, at);
    const mat33 upper = matmul(b11, m1);
    const mat33 rot = matmul(matmul(a, b22), at);
    const mat33 m1m2 = matmul(m1, m2);
    const mat33 m2m1 = matmul(m2, m1);
    const mat33 par = matmul(matmul(b11, transpose(m1)), m1);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
            m_rigid(i, j) = b11(i, j);
            m_rigid(i, 3 + j) = m2(i, j) - upper(i, j);
            m_rigid(3 + i, 3 + j) = rot(i, j) + m1m2(i, j) + m2m1(i, j) + par(i, j);
        }
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) m_rigid(3 + j, i) = m_rigid(i, 3 + j);
}

}  // namespace body
