// Time of the open-loop frequency response at the size of a 5-MW turbine's
// linear system: 400 states (200 lightly damped modes coupled through a
// dense stiffness), 8 system inputs, 3 wind inputs and 16 outputs, over the
// default grid of 50 frequencies up to 4 pi rad/s, with the phase unwrap.
#include <benchmark/benchmark.h>

#include <complex>

#include "COMMON_LIB/constants.h"
#include "analysis/compute_transfer_fcn_mod.h"

namespace {

using mat = farray<double, 2>;

// A reproducible number in [-0.5, 0.5).
double next(unsigned& s) {
    s = s * 1664525u + 1013904223u;
    return static_cast<double>(s >> 8) / 16777216.0 - 0.5;
}

mat random_matrix(int m, int n, unsigned& s) {
    mat a;
    a.allocate(m, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= m; ++i) a(i, j) = next(s);
    return a;
}

// [0, I; -K, -C] of nm unit modal masses: frequencies from 0.2 rad/s up,
// 1 % damping, a weak dense coupling in the stiffness.
mat modal_state_matrix(int nm, unsigned& s) {
    mat a;
    a.allocate(2 * nm, 2 * nm);
    a.fill(0.0);
    for (int i = 1; i <= nm; ++i) {
        const double w = 0.2 + 0.15 * (i - 1);
        a(i, nm + i) = 1.0;
        a(nm + i, i) = -w * w;
        a(nm + i, nm + i) = -0.02 * w;
        for (int j = 1; j <= nm; ++j) a(nm + i, j) -= 1e-3 * next(s);
    }
    return a;
}

void BM_OpenLoopFrequencyResponse(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    unsigned s = 2024u;
    const mat amat = modal_state_matrix(n / 2, s);
    const mat bmat = random_matrix(n, 8, s), bvmat = random_matrix(n, 3, s);
    const mat cmat = random_matrix(16, n, s), dmat = random_matrix(16, 8, s), dvmat = random_matrix(16, 3, s);
    farray<std::complex<double>, 3> yvec;
    bool ok = true;
    for (auto _ : state) {
        ok = compute_transfer_fcn_mod::frequency_sweep(50, 4.0 * constants::pi, amat, bmat, bvmat, cmat, dmat, dvmat,
                                                       yvec) &&
             ok;
        compute_transfer_fcn_mod::unwrap_responses(50, yvec);
        benchmark::DoNotOptimize(yvec.data());
    }
    state.counters["failed"] = ok ? 0 : 1;
}
BENCHMARK(BM_OpenLoopFrequencyResponse)->Arg(400)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
