// The shape-function products of the motion transfer of a load point, in two
// builds: one for every x86-64 (pairs of doubles) and one for processors with
// AVX (four doubles to a register). Each lane of the wide build carries the
// operations of one lane of the narrow one, so that the two give the same
// bits. The transfer picks the wide build once, when the processor has AVX;
// the tests call both.
#pragma once

namespace gen_mbdy_link::kernels {

// With the shape functions n (6 x 12, column-major) and the element's node
// values v (six arrays of six: coordinates of the first node, of the second,
// their rates, first then second node, and their accelerations likewise):
// q = N(:, 1:6) v[0] + N(:, 7:12) v[1], qd from v[2], v[3], qd2 from v[4],
// v[5], each row summed from zero over the columns in their order, a
// column's two terms added together first.
void shape_products_sse2(const double* n, const double* const (&v)[6], double* q, double* qd, double* qd2);
// The same with four doubles to a register; only on a processor with AVX.
void shape_products_avx(const double* n, const double* const (&v)[6], double* q, double* qd, double* qd2);

// Whether this processor (and its operating system) runs AVX code.
bool avx_available();

}  // namespace gen_mbdy_link::kernels
