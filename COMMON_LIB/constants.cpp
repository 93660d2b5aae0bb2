/*
 * Defines pi, the unit factors and the constant matrices shared by the analysis; small builder
 * functions set only the nonzero elements and rely on new matrices starting at zero.
 */
#include "constants.h"

namespace constants {

const double pi = 3.1415927410125732;

double degrad = 0.0;
double raddeg = 0.0;
double rpmrad = 0.0;
double radrpm = 0.0;

namespace {

mat33 diagonal3(double d1, double d2, double d3) {
    mat33 m;
    m(1, 1) = d1;
    m(2, 2) = d2;
    m(3, 3) = d3;
    return m;
}

mat66 identity6() {
    mat66 m;
    for (int i = 1; i <= 6; ++i) m(i, i) = 1.0;
    return m;
}

// Gives b1 v = (v3, 0, -v1), so (1, 2, 3) becomes (3, 0, -1).
mat33 make_b1() {
    mat33 m;
    m(1, 3) = 1.0;
    m(3, 1) = -1.0;
    return m;
}

fixed_array<double, 3, 3, 3> make_aux_mats() {
    fixed_array<double, 3, 3, 3> s;
    // e1 x v
    s(3, 2, 1) = 1.0;
    s(2, 3, 1) = -1.0;
    // e2 x v
    s(1, 3, 2) = 1.0;
    s(3, 1, 2) = -1.0;
    // e3 x v
    s(2, 1, 3) = 1.0;
    s(1, 2, 3) = -1.0;
    return s;
}

}  // namespace

// Initialisers of globals in other source files must not read these matrices, as the order between
// files is not fixed.
const mat33 i_3 = diagonal3(1.0, 1.0, 1.0);
const mat66 i_6 = identity6();
const mat33 a0 = diagonal3(0.0, 1.0, 0.0);
const mat33 a1 = diagonal3(1.0, 0.0, 1.0);
const mat33 b1 = make_b1();
const fixed_array<double, 3, 3, 3> aux_mats = make_aux_mats();
const mat33 tmat_tarvik2_to_qm2 = diagonal3(-1.0, 1.0, -1.0);

}  // namespace constants
