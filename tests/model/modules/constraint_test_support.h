// Body records as the constraints read them, for the tests of the
// constraints and the bearing sensors: a frame (position and Euler
// parameters) carrying a chain of unit-length elements along frame axis 3.
#pragma once

#include <cmath>

#include "model/modules/body.h"
#include "model/modules/constraint.h"
#include "model/modules/utils.h"

namespace constraint_test {

// Euler parameters of a rotation by angle about the unit axis k.
inline utils::vec4 rotation(const vec3& k, double angle) {
    return utils::vec4{std::cos(0.5 * angle), std::sin(0.5 * angle) * k(1), std::sin(0.5 * angle) * k(2),
                       std::sin(0.5 * angle) * k(3)};
}

// Rotation matrix and its frame-rotation derivatives from the body's Euler parameters.
inline void set_frame(body_type& b, const utils::vec4& e) {
    b.euler = e;
    body::body_transformations_t(b, false);
}

inline void synthetic_body(body_type& b, int nelem, const utils::vec4& e = utils::vec4{1.0, 0.0, 0.0, 0.0},
                           const vec3& r = vec3{0.0, 0.0, 0.0}) {
    b = body_type{};
    b.name = "synthetic";
    b.nelem = nelem;
    b.nr = 6;
    b.nq = 6 * nelem;
    b.ntot = 6 + 6 * nelem;
    b.elem.allocate(nelem);
    for (int i = 1; i <= nelem; ++i) {
        b.elem(i).geometry.r1 = vec3{0.0, 0.0, static_cast<double>(i - 1)};
        b.elem(i).geometry.r12 = vec3{0.0, 0.0, 1.0};
    }
    b.qall.allocate(b.ntot);
    for (int i = 1; i <= 3; ++i) b.qall(i) = r(i);
    b.amat.allocate(3, 3);
    b.damat.allocate(3, 3, 3);
    set_frame(b, e);
}

// Entries of QALL that belong to node n (n >= 2): first translation index.
inline int node_dof(const body_type& b, int n) { return b.nr + 6 * (n - 2) + 1; }

}  // namespace constraint_test
