// Times of the numerical library's heaviest calls at the sizes the analysis
// uses: the real eigen-solution of a 400-state system and a dense 1000 x 1000
// solve.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

#include "imsl.h"
#include "imsl_ev.h"
#include "imsl_ls.h"

namespace {

// A reproducible non-symmetric matrix with a dominant diagonal.
std::vector<double> test_matrix(int n) {
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    unsigned s = 12345u;
    for (auto& v : a) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<double>(s >> 8) / 16777216.0 - 0.5;
    }
    for (int i = 0; i < n; ++i) a[static_cast<std::size_t>(i) * (n + 1)] += 2.0;
    return a;
}

void BM_Devcrg(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = test_matrix(n);
    std::vector<std::complex<double>> eval(n), evec(static_cast<std::size_t>(n) * n);
    for (auto _ : state) {
        imsl_ev::devcrg(n, a.data(), n, eval.data(), evec.data(), n);
        benchmark::DoNotOptimize(eval.data());
    }
    state.counters["error_code"] = imsl::iercd();
}
BENCHMARK(BM_Devcrg)->Arg(400)->Unit(benchmark::kMillisecond);

void BM_Dlslrg(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> a = test_matrix(n);
    std::vector<double> b(n), x(n);
    for (int i = 0; i < n; ++i) b[i] = std::cos(0.01 * i);
    for (auto _ : state) {
        imsl_ls::dlslrg(n, a.data(), n, b.data(), 1, x.data());
        benchmark::DoNotOptimize(x.data());
    }
    state.counters["error_code"] = imsl::iercd();
}
BENCHMARK(BM_Dlslrg)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
