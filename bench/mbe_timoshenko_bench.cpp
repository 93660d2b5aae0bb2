// Times of the beam element mass update (mbe_timoshenko::calcmassmatrices)
// as the time loop meets it: one pass over the elements of three blades of
// 45 elements each (135 elements, their records in three arrays as the
// bodies hold them) after other work has taken the core's own caches (a
// sweep over 4 MB between passes, not timed), so that the integrals come
// from the shared cache as in a Newton iteration, where the aerodynamics and
// the solver run between two body updates. Beside it, after the same sweep,
// the library's product of each element's 12 x 216 matrix (its nine 12 x 12
// second-moment blocks, for q and for q') with q, 135 of them, whose
// matrices are as far apart as the element records. The counters give the
// time per element (ns) and the ratio of the two (ours over the library's).
// The same pass with the caches warm for comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <span>
#include <vector>

#include "bench/blade_bench_support.h"
#include "bench/timing_bench_support.h"
#include "lapack_prototypes.h"
#include "model/modules/body.h"
#include "model/modules/mbe_timoshenko.h"
#include "model/modules/timoshenko.h"

namespace {

using bench_support::clock_type;
using bench_support::seconds;

using bench_support::blade_body;

constexpr int nelem = bench_support::blade_elements;
constexpr int nblades = 3;

struct rotor_fixture {
    std::vector<body_type> blades = std::vector<body_type>(nblades);
    std::vector<double> q = std::vector<double>(12 * nelem * nblades);
    std::vector<double> qdot = std::vector<double>(12 * nelem * nblades);
    rotor_fixture() {
        for (int k = 0; k < nblades; ++k) blade_body(blades[static_cast<std::size_t>(k)], true, "blade" + std::to_string(k + 1));
        for (std::size_t i = 0; i < q.size(); ++i) {
            q[i] = 1.0e-3 * std::sin(0.7 * static_cast<double>(i) + 0.1);
            qdot[i] = 2.0e-2 * std::cos(0.3 * static_cast<double>(i) + 0.2);
        }
        pass();
    }
    // The update of every element, blade by blade, each blade configured first.
    void pass() {
        const std::vector<double> t = {0.1, -0.2, 0.3}, tdot = {0.05, -0.03, 1.27};
        for (int k = 0; k < nblades; ++k) {
            body_type& b = blades[static_cast<std::size_t>(k)];
            mbe_timoshenko::setcurrentconfiguration(t, tdot, b.amat, b.gmat, b.gdot);
            for (int e = 1; e <= nelem; ++e) {
                const std::size_t o = static_cast<std::size_t>(12 * (nelem * k + e - 1));
                mbe_timoshenko::calcmassmatrices(b.elem(e), std::span<const double>(q.data() + o, 12),
                                                 std::span<const double>(qdot.data() + o, 12), false);
            }
            benchmark::DoNotOptimize(b.elem(nelem).inertia.qvq.data());
        }
    }
};

void run(benchmark::State& state, bool sweep) {
    rotor_fixture f;
    const int n = nelem * nblades;
    // The library's matrices, one element record apart.
    const std::size_t stride = sizeof(body_element_type) / sizeof(double);
    std::vector<double> a(stride * static_cast<std::size_t>(n)), x(12 * static_cast<std::size_t>(n)),
        y(216 * static_cast<std::size_t>(n));
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = std::sin(0.001 * static_cast<double>(i));
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = f.q[i];
    std::vector<double> other(std::size_t{1} << 19, 1.0);
    const int m = 12, cols = 216, one = 1;
    const double alpha = 1.0, beta = 0.0;
    const char tr = 'T';
    double ours = 0.0, reference = 0.0;
    for (auto _ : state) {
        if (sweep) {
            for (double& v : other) v += 1.0;
            benchmark::DoNotOptimize(other.data());
        }
        const auto t0 = clock_type::now();
        f.pass();
        const auto t1 = clock_type::now();
        if (sweep) {
            for (double& v : other) v += 1.0;
            benchmark::DoNotOptimize(other.data());
        }
        const auto t2 = clock_type::now();
        for (int e = 0; e < n; ++e) {
            dgemv_(&tr, &m, &cols, &alpha, a.data() + stride * static_cast<std::size_t>(e), &m,
                   x.data() + 12 * e, &one, &beta, y.data() + 216 * e, &one);
            benchmark::DoNotOptimize(y.data());
        }
        const auto t3 = clock_type::now();
        ours += seconds(t0, t1);
        reference += seconds(t2, t3);
    }
    bench_support::report_beside_reference(state, ours, reference, "us");
    state.counters["ns_per_element"] = ours / static_cast<double>(state.iterations()) / n * 1e9;
}

void BM_ElementMassUpdateAfterOtherWork(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_ElementMassUpdateAfterOtherWork)->Unit(benchmark::kMicrosecond);

void BM_ElementMassUpdateWarm(benchmark::State& state) { run(state, false); }
BENCHMARK(BM_ElementMassUpdateWarm)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
