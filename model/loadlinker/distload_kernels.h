// The pass of a stretch's load update over the basis functions of its load
// function, in two builds: one for every x86-64 (pairs of doubles) and one
// for processors with AVX (four doubles to a register). Each lane of the wide
// build carries the operations of one lane or one scalar of the narrow one,
// so that the two give the same bits. The update picks the wide build once,
// when the processor has AVX; the tests call both.
#pragma once

namespace distload::kernels {

// For the np basis functions p of a stretch, with the Gauss sums gs (one
// column of distloadlink::gs_rows per p), the function's coefficients c
// (column p at c + ldc p, six components: force, then moment), the body's
// rotation matrix am (column-major 3x3) and the element's node coordinates
// dofs (12): the force sum t3 (global, unscaled), the moment sum ub about
// the body frame origin (body axes, unscaled) and the consistent nodal loads
// out (12, body axes, unscaled). t3 and ub are added to; out is written.
void basis_pass_sse2(int np, const double* gs, const double* c, int ldc, const double* am, const double* dofs,
                     double* t3, double* ub, double* out);
// The same with four doubles to a register; only on a processor with AVX.
void basis_pass_avx(int np, const double* gs, const double* c, int ldc, const double* am, const double* dofs,
                    double* t3, double* ub, double* out);

}  // namespace distload::kernels
