// A small structure for the tests of the structure procedures and the
// Newton step: beam bodies with their effective matrices, joined by
// constraints whose gradient blocks are set by hand.
#pragma once

#include <cmath>
#include <vector>

#include "model/modules/body.h"
#include "model/modules/constraint_typesnvars.h"
#include "model/modules/structur.h"
#include "tests/model/modules/body_test_support.h"

namespace structure_rig {

// Appends n one-element beam bodies, each updated at its initial state so
// that its effective matrix can be solved with.
inline void add_bodies(structur_type& s, int n, int nelem = 1) {
    body_test::default_newmark();
    for (int i = 0; i < n; ++i) {
        structur::inc_body_array(s);
        body_type& b = s.body(s.nbody);
        body_test::make_beam(b, nelem);
        b.id = s.nbody;
        body::body_update_t(b, false, true);
    }
}

// A reproducible value in [-1, 1].
inline double wave(int seed, int i, int j) { return std::sin(1.7 * seed + 0.91 * i + 2.3 * j + 0.37 * i * j); }

// Appends a constraint of neq equations on the given bodies (indices into the
// structure's body array), with gradient blocks from wave() and equation
// values geq(k) = 0.1*k*seed. Call after every body exists.
inline constraint_type& add_constraint(structur_type& s, const std::vector<int>& bodies, int neq, int seed) {
    structur::inc_constraint_array(s);
    constraint_type& c = s.cstr(s.ncstr);
    c.neq = neq;
    c.nbodies = static_cast<int>(bodies.size());
    c.body.allocate(c.nbodies);
    c.g.allocate(c.nbodies);
    c.wrk.allocate(c.nbodies);
    c.reaction.allocate(c.nbodies);
    c.geq.allocate(neq);
    for (int k = 1; k <= neq; ++k) c.geq(k) = 0.1 * k * seed;
    for (int p = 1; p <= c.nbodies; ++p) {
        body_type& b = s.body(bodies[static_cast<std::size_t>(p - 1)]);
        c.body(p).b = &b;
        c.g(p).v.allocate(b.ntot, neq);
        c.wrk(p).v.allocate(b.ntot, neq);
        c.reaction(p).v.allocate(b.ntot);
        for (int e = 1; e <= neq; ++e)
            for (int i = 1; i <= b.ntot; ++i) c.g(p).v(i, e) = wave(seed + p, i, e);
    }
    return c;
}

// The effective matrix of a body from its four blocks.
inline farray<double, 2> assembled_keff(const body_type& b) {
    farray<double, 2> k;
    k.allocate(b.ntot, b.ntot);
    const int nr = b.nr;
    for (int j = 1; j <= b.ntot; ++j)
        for (int i = 1; i <= b.ntot; ++i) {
            if (i <= nr && j <= nr) k(i, j) = b.keffrr(i, j);
            else if (i <= nr) k(i, j) = b.keffrq(i, j - nr);
            else if (j <= nr) k(i, j) = b.keffqr(i - nr, j);
            else k(i, j) = b.keffqq(i - nr, j - nr);
        }
    return k;
}

}  // namespace structure_rig
