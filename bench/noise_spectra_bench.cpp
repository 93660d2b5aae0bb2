// Time of the special functions and turbulence spectra of the noise models,
// each beside a reference of the same size run in the same loop:
// - the Bessel functions J_0 .. J_10000 at one argument by backward
//   recurrence, beside the standard library's J_n for the same orders;
// - the uniform-shear tensor integrated over k3, beside its 401 tensor
//   evaluations made directly;
// - one range search of the 22 component and one integral of it over the
//   second wavenumber (reported alone).
// Each pair reports both times and their ratio (ours over the reference).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "bench/timing_bench_support.h"
#include "model/aeroload/aeroload_noise/mannturb_mod.h"
#include "model/aeroload/aeroload_noise/special_integrals_mod.h"
#include "model/aeroload/aeroload_noise/turbulence_isotropic_mod.h"

namespace {

using bench_support::clock_type;
using bench_support::seconds;

void report(benchmark::State& state, double ours, double reference) {
    bench_support::report_beside_reference(state, ours, reference, "us");
}

void BM_BesselSeriesBesideLibrary(benchmark::State& state) {
    constexpr int nb = 10001;
    const double x = static_cast<double>(state.range(0));
    farray<double, 1> b, r;
    b.allocate(nb);
    r.allocate(nb);
    double ours = 0.0, reference = 0.0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        int ncalc = 0;
        special_integrals_mod::rjbesl(x, 0.0, nb, b, ncalc);
        benchmark::DoNotOptimize(b.data());
        const auto t1 = clock_type::now();
        for (int k = 1; k <= nb; ++k) r(k) = std::cyl_bessel_j(static_cast<double>(k - 1), x);
        benchmark::DoNotOptimize(r.data());
        const auto t2 = clock_type::now();
        ours += seconds(t0, t1);
        reference += seconds(t1, t2);
    }
    report(state, ours, reference);
}
BENCHMARK(BM_BesselSeriesBesideLibrary)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_ShearTensorOverK3BesideDirectEvaluations(benchmark::State& state) {
    const double k1 = 0.4, k2 = -0.2, l = 30.0, g = 3.9, ae = 1.0;
    // The nodes and midpoints of the integration table.
    farray<double, 1> k3;
    k3.allocate(401);
    for (int i = 1; i <= 100; ++i) {
        const double v = std::exp(std::log(1e-5 / l) + (std::log(1e4 / l) - std::log(1e-5 / l)) * (i - 1) / 99.0);
        k3(i) = v;
        k3(100 + i) = -v;
        k3(200 + i) = 1.05 * v;
        k3(300 + i) = -1.05 * v;
    }
    k3(401) = 0.0;
    double ours = 0.0, reference = 0.0;
    for (auto _ : state) {
        double f[6];
        const auto t0 = clock_type::now();
        mannturb_mod::mann_turb_k12(k1, k2, l, g, ae, f[0], f[1], f[2], f[3], f[4], f[5]);
        benchmark::DoNotOptimize(f);
        const auto t1 = clock_type::now();
        double s = 0.0;
        for (int i = 1; i <= 401; ++i) {
            double k30 = 0, p[6];
            mannturb_mod::mann_turb_k123(k1, k2, k3(i), l, g, ae, k30, p[0], p[1], p[2], p[3], p[4], p[5]);
            s += p[0] + p[1] + p[2] + p[3] + p[4] + p[5];
        }
        benchmark::DoNotOptimize(s);
        const auto t2 = clock_type::now();
        ours += seconds(t0, t1);
        reference += seconds(t1, t2);
    }
    report(state, ours, reference);
}
BENCHMARK(BM_ShearTensorOverK3BesideDirectEvaluations)->Unit(benchmark::kMicrosecond);

void BM_RangeSearchOf22Component(benchmark::State& state) {
    for (auto _ : state) {
        double lo = 0, cen = 0, hi = 0;
        turbulence_isotropic_mod::search_ximcm("PHI2", 4.0, 1.0, 1.0, 0.0, lo, cen, hi);
        benchmark::DoNotOptimize(hi);
    }
}
BENCHMARK(BM_RangeSearchOf22Component)->Unit(benchmark::kMicrosecond);

void BM_22ComponentOverSecondWavenumber(benchmark::State& state) {
    for (auto _ : state) {
        double v = turbulence_isotropic_mod::calc_phi22_xi13(1.0, 0.0, 4.0, 1.0);
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_22ComponentOverSecondWavenumber)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
