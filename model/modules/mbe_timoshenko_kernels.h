// The passes of the beam element's mass update over the second-moment
// integrals and over the rows of their products with q, each in two builds:
// one for every x86-64 (pairs of doubles) and one for processors with AVX
// (four doubles to a register). Each lane of the
// wide build carries the operations of one lane of the narrow one, so that
// the two give the same bits. The update picks the wide build once, when the
// processor has AVX; the tests call both.
#pragma once

#include <array>

namespace mbe_timoshenko::kernels {

// From the symmetric SKLB_kk in the tiles of their upper triangles (sdiag,
// 96 each: column j from 0 holds its rows 0 to 4 (j / 4) + 3, at
// 8 t (t + 1) + 4 (t + 1) c for j = 4t + c) and the blocks SKLB_23, SKLB_31, SKLB_12 (s6, 144 each,
// column-major), and the element coordinates q and their rates qdot (12
// each): ts(:, k, l) = SKLB_kl^T q for the nine (k, l) (ts(i, k, l) at
// ts[i-1 + 12 (k-1) + 36 (l-1)]; B q stands for SKLB_lk^T q of an
// off-diagonal block B = SKLB_kl), and cor[a] = B q' - B^T q' of the a-th
// off-diagonal block.
void sklb_pass_sse2(const double* sdiag, const double* s6, const double* q, const double* qdot, double* ts,
                    std::array<std::array<double, 12>, 3>& cor);
// The same with four doubles to a register; only on a processor with AVX.
void sklb_pass_avx(const double* sdiag, const double* s6, const double* q, const double* qdot, double* ts,
                   std::array<std::array<double, 12>, 3>& cor);

// From the frame rotation matrix a (body to global axes), the first moment
// of mass IK (3), SBAR (3 x 12), q and q' (12 each), skew(omega) and
// skew(omega)^2 (3 x 3 matrices column-major): the translation-theta block
// MRT = -A skew(IK + SBAR q) (mrt, 3 x 3), the translation-q block
// MRQ = A SBAR (mrq, 3 x 12) and the quadratic-velocity vector's R rows
// A (skew(omega)^2 (IK + SBAR q) + skew(omega) 2 SBAR q') (qvr, 3).
void translation_pass_sse2(const double* a, const double* ik, const double* sbar, const double* q,
                           const double* qdot, const double* om_tilde, const double* om_tilde2, double* mrt,
                           double* mrq, double* qvr);
// The same with a column of three to a register; only on a processor with AVX.
void translation_pass_avx(const double* a, const double* ik, const double* sbar, const double* q,
                          const double* qdot, const double* om_tilde, const double* om_tilde2, double* mrt,
                          double* mrq, double* qvr);

// From IKLB (iklb, IKLB_kl(j) at iklb[j-1 + 12 (k-1) + 36 (l-1)]), ts and
// cor of sklb_pass, q and q', omega (om, 3) and omega omega^T (w, 3 x 3
// column-major) and the second moments of mass IKL (ikl, 3 x 3
// column-major): the quadratic-velocity vector's q rows qvq (12), the
// theta-q block mtq (3 x 12 column-major), the rates of the moments u2dot
// (3 x 3 column-major) and the upper triangle of the second moments of the
// deformed element u2 (3 x 3 column-major; the entries below the diagonal
// are not written).
void moment_pass_sse2(const double* iklb, const double* ts, const std::array<std::array<double, 12>, 3>& cor,
                      const double* q, const double* qdot, const double* om, const double* w, const double* ikl,
                      double* qvq, double* mtq, double* u2dot, double* u2);
// The same with four doubles to a register; only on a processor with AVX.
void moment_pass_avx(const double* iklb, const double* ts, const std::array<std::array<double, 12>, 3>& cor,
                     const double* q, const double* qdot, const double* om, const double* w, const double* ikl,
                     double* qvq, double* mtq, double* u2dot, double* u2);

}  // namespace mbe_timoshenko::kernels
