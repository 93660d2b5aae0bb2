// Time of the noise tools' own transform and series synthesis:
// - the split-radix FFT at N = 2^16 and 2^20, beside the library's real
//   transform (FFTW3 underneath) of the same length in the same loop, with
//   the ratio of the two times (ours over the library's);
// - one random-phase series from a one-sided spectrum of 2^19 + 1 lines.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "NUM_LIB/source/fft_mkl.h"
#include "bench/timing_bench_support.h"
#include "model/aeroload/aeroload_noise/fft_qx_vn_spectrum_inv_mod.h"

namespace {

using bench_support::clock_type;
using bench_support::seconds;

void BM_SplitRadixBesideLibraryTransform(benchmark::State& state) {
    const int m = static_cast<int>(state.range(0));
    const int n = 1 << m;
    farray<double, 1> x, y;
    x.allocate(n);
    y.allocate(n);
    std::vector<double> seq(n), coeff(n + 2);
    for (int i = 1; i <= n; ++i) seq[i - 1] = std::sin(0.001 * i) + 0.5 * std::cos(0.37 * i);
    double work = 0.0;
    fft_mkl::dfftri(n, &work);
    double ours = 0.0, reference = 0.0;
    for (auto _ : state) {
        for (int i = 1; i <= n; ++i) {
            x(i) = seq[i - 1];
            y(i) = 0.0;
        }
        const auto t0 = clock_type::now();
        fft_qx_vn_spectrum_inv_mod::fft_splitradix(x, y, n, m, 1);
        benchmark::DoNotOptimize(x.data());
        const auto t1 = clock_type::now();
        fft_mkl::df2trf(n, seq.data(), coeff.data(), &work);
        benchmark::DoNotOptimize(coeff.data());
        const auto t2 = clock_type::now();
        ours += seconds(t0, t1);
        reference += seconds(t1, t2);
    }
    bench_support::report_beside_reference(state, ours, reference, "us");
}
BENCHMARK(BM_SplitRadixBesideLibraryTransform)->Arg(16)->Arg(20)->Unit(benchmark::kMillisecond);

void BM_RandomPhaseSeries(benchmark::State& state) {
    const int m = 20, n = 1 << m, npsd = n / 2 + 1;
    farray<double, 1> freq, psd, t, d;
    freq.allocate(n);
    psd.allocate(n);
    t.allocate(n);
    d.allocate(n);
    for (int k = 1; k <= n; ++k) {
        freq(k) = (k - 1) / 100.0;
        psd(k) = 1.0 / (1.0 + 0.01 * k);
    }
    for (auto _ : state) {
        fft_qx_vn_spectrum_inv_mod::genrts_from_psd_randph_sr(n, npsd, m, freq, psd, n, t, d);
        benchmark::DoNotOptimize(d.data());
    }
}
BENCHMARK(BM_RandomPhaseSeries)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
