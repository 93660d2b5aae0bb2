// Pi, unit factors and constant matrices of the analysis.
#pragma once

#include "farray.h"

namespace constants {

// Pi as all analysis code uses it: the single-precision value of pi held as a
// 64-bit real.
extern const double pi;

// Unit factors: 0 at load; the driver's start-up sets them from pi, so they
// carry its single-precision accuracy.
extern double degrad;  // degrees to radians
extern double raddeg;  // radians to degrees
extern double rpmrad;  // revolutions per minute to radians per second
extern double radrpm;  // radians per second to revolutions per minute

extern const mat33 i_3;  // unit matrix
extern const mat66 i_6;  // unit matrix
// Selector of the second component (element (2,2) = 1).
extern const mat33 a0;
// Selector of the first and third components: diagonal (1, 0, 1).
extern const mat33 a1;
// (1,3) = 1, (3,1) = -1: slice 2 of aux_mats.
extern const mat33 b1;
// Slice k is the cross-product matrix of the k-th unit vector:
// aux_mats(:,:,k) v = e_k x v.
extern const fixed_array<double, 3, 3, 3> aux_mats;
// Frame change from the aeroelastic model's coordinates to those of the
// analysis model: x and z reversed.
extern const mat33 tmat_tarvik2_to_qm2;

}  // namespace constants
