// The pass of a stretch's load update over the basis functions of its load
// function, in two builds: one for every x86-64 (pairs of doubles) and one
// for processors with AVX (four doubles to a register). Each lane of the wide
// build carries the operations of one lane or one scalar of the narrow one,
// so that the two give the same bits. The update picks the wide build once,
// when the processor has AVX; the tests call both.
#pragma once

namespace distload::kernels {

// What the pass reads, and the point loads it writes.
struct basis_pass_args {
    int np = 0;                  // basis functions of the load function
    const double* gs = nullptr;  // Gauss sums, one column of distloadlink::gs_rows per p
    const double* c = nullptr;   // coefficients, column p at c + ldc p: force, then moment
    int ldc = 6;
    const double* am = nullptr;    // the body's rotation matrix, column-major 3x3
    const double* dofs = nullptr;  // the element's node coordinates (12)
    int ngp = 0;                   // Gauss points whose loads the pass forms (0: none)
    const double* fzi = nullptr;   // basis at the points, column k at fzi + np k
    double* fmi = nullptr;         // load at the points, column k at fmi + 6 k (written)
};

// For the np basis functions p of a stretch: the loads of six components at
// its ngp points, the force sum t3 (global, unscaled), the moment sum ub
// about the body frame origin (body axes, unscaled) and the consistent nodal
// loads out (12, body axes, unscaled), the force's from the transpose of the
// displacement sums mq. t3 and ub are added to; out is written. The sums are
// grouped as described at the passes in distload.cpp, the same way in both
// builds.
void basis_pass_sse2(const basis_pass_args& a, double* t3, double* ub, double* out);
// The same with four doubles to a register; only on a processor with AVX.
void basis_pass_avx(const basis_pass_args& a, double* t3, double* ub, double* out);

}  // namespace distload::kernels
