// The pass of the beam element's mass update over the second-moment
// integrals, in its two builds: one for every x86-64 (pairs of doubles) and
// one for processors with AVX (four doubles to a register). Each lane of the
// wide build carries the operations of one lane of the narrow one, so that
// the two give the same bits. The update picks the wide build once, when the
// processor has AVX; the tests call both.
#pragma once

#include <array>

namespace mbe_timoshenko::kernels {

// From the upper triangles of the symmetric SKLB_kk packed column by column
// (sdiag, 78 each) and the blocks SKLB_23, SKLB_31, SKLB_12 (s6, 144 each,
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

// Whether this processor (and its operating system) runs AVX code.
bool avx_available();

}  // namespace mbe_timoshenko::kernels
