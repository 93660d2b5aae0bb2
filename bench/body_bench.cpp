// Times of the matrix update of a blade-sized flexible body of 45 elements
// with fully populated section stiffness (276 elastic coordinates): the first
// update (element matrices, the effective elastic block and its factor), a
// later update at a moving state, and the numerical added stiffness
// (ntot + 1 updates). Beside them the beam element mass update
// (mbe_timoshenko::calcmassmatrices) on the 45 elements of that body with
// their centres of gravity off the axis, so that all of the second-moment
// integrals are populated, at coordinates and rates away from zero, beside a
// library product of the same size in the same loop: the matrix-vector
// product of the 12 x 216 matrix of the element's second-moment integrals
// (its nine 12 x 12 blocks, for q and for q'), 45 of them. Its counters give
// the time per element (ns) and the ratio of the two (ours over the
// library's).
#include <benchmark/benchmark.h>

#include <cmath>
#include <span>
#include <vector>

#include "bench/blade_bench_support.h"
#include "bench/timing_bench_support.h"
#include "lapack_prototypes.h"
#include "model/modules/body.h"
#include "model/modules/body_detail.h"
#include "model/modules/mbe_timoshenko.h"
#include "model/modules/timoshenko.h"

namespace {

using bench_support::clock_type;
using bench_support::seconds;

using bench_support::blade_body;

constexpr int nelem = bench_support::blade_elements;

void set_newmark() {
    body::newmark = body::newmark_type{};
    body::newmark_initialise(body::newmark);
}

void BM_BodyFirstUpdate(benchmark::State& state) {
    set_newmark();
    body_type b;
    for (auto _ : state) {
        state.PauseTiming();
        blade_body(b);
        state.ResumeTiming();
        body::body_update_t(b, false, true);
        benchmark::DoNotOptimize(b.bfackeffqq.data());
    }
    state.counters["ntot"] = b.ntot;
}
BENCHMARK(BM_BodyFirstUpdate)->Unit(benchmark::kMillisecond);

void BM_BodyLaterUpdate(benchmark::State& state) {
    set_newmark();
    body_type b;
    blade_body(b);
    body::body_update_t(b, false, true);
    int k = 0;
    for (auto _ : state) {
        b.qall(7 + (k % b.nq)) += 1.0e-4;
        b.qextall.fill(0.0);
        body::body_update_t(b, false, true);
        benchmark::DoNotOptimize(b.keffqr.data());
        ++k;
    }
}
BENCHMARK(BM_BodyLaterUpdate)->Unit(benchmark::kMicrosecond);

// A later update without the element mass update (the element records
// stay): the frame transformations and the frame terms of the elements
// (MRR, MQR, the loads, KEFFRR, KEFFQR, KEFFRQ), beside the library's
// product of MQR^T with a vector of its rows (the same entries read once).
// Argument 1: the AVX passes of the frame terms; 0: the plain passes.
void BM_BodyFrameTermsBesideLibraryProduct(benchmark::State& state) {
    const bool saved = body::detail::frame_terms_avx;
    body::detail::frame_terms_avx = state.range(0) == 1 && saved;
    set_newmark();
    body_type b;
    blade_body(b);
    body::body_update_t(b, false, true);
    const int nq = b.nq, nr = b.nr, one = 1;
    const double alpha = 1.0, beta = 0.0;
    const char tr = 'T';
    std::vector<double> x(static_cast<std::size_t>(nq), 0.5), y(static_cast<std::size_t>(nr));
    constexpr int reps = 50;
    double ours = 0.0, reference = 0.0;
    int k = 0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        for (int r = 0; r < reps; ++r) {
            b.qalldot(6) = 1.27 + 1.0e-4 * (++k % 7);
            body::body_update_t(b, false, false);
            benchmark::DoNotOptimize(b.keffrq.data());
        }
        const auto t1 = clock_type::now();
        for (int r = 0; r < reps; ++r) {
            dgemv_(&tr, &nq, &nr, &alpha, b.mqr.data(), &nq, x.data(), &one, &beta, y.data(), &one);
            benchmark::DoNotOptimize(y.data());
        }
        const auto t2 = clock_type::now();
        ours += seconds(t0, t1);
        reference += seconds(t1, t2);
    }
    bench_support::report_beside_reference(state, ours / reps, reference / reps, "us");
    body::detail::frame_terms_avx = saved;
}
BENCHMARK(BM_BodyFrameTermsBesideLibraryProduct)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The residual of the body at a moving state (its elastic rows by the node
// blocks), each pass after other work has taken the core's own caches (a
// sweep over 4 MB, not timed), as between two residuals of a time step;
// beside it the library's product of the node blocks' storage with a
// vector (the same entries read once), after the same sweep.
void BM_BodyResidualAfterOtherWorkBesideLibraryProduct(benchmark::State& state) {
    set_newmark();
    body_type b;
    blade_body(b);
    body::body_update_t(b, false, true);
    for (int i = 1; i <= b.ntot; ++i) {
        b.qall(i) = 1.0e-3 * std::sin(0.7 * i);
        b.qalldot(i) = 1.0e-2 * std::cos(0.3 * i);
        b.qalldot2(i) = 1.0e-1 * std::sin(0.2 * i + 0.5);
    }
    const int m = b.qq_nodes.size(1), n = b.qq_nodes.size(2), one = 1;
    const double alpha = 1.0, beta = 0.0;
    const char tr = 'T';
    std::vector<double> x(static_cast<std::size_t>(m), 0.5), y(static_cast<std::size_t>(n));
    std::vector<double> other(std::size_t{1} << 19, 1.0);
    auto sweep = [&]() {
        for (double& v : other) v += 1.0;
        benchmark::DoNotOptimize(other.data());
    };
    double ours = 0.0, reference = 0.0;
    for (auto _ : state) {
        sweep();
        const auto t0 = clock_type::now();
        body::body_residual(b);
        benchmark::DoNotOptimize(b.qres.data());
        const auto t1 = clock_type::now();
        sweep();
        const auto t2 = clock_type::now();
        dgemv_(&tr, &m, &n, &alpha, b.qq_nodes.data(), &m, x.data(), &one, &beta, y.data(), &one);
        benchmark::DoNotOptimize(y.data());
        const auto t3 = clock_type::now();
        ours += seconds(t0, t1);
        reference += seconds(t2, t3);
    }
    bench_support::report_beside_reference(state, ours, reference, "us");
}
BENCHMARK(BM_BodyResidualAfterOtherWorkBesideLibraryProduct)->Unit(benchmark::kMicrosecond);

void BM_BodyAddedStiffness(benchmark::State& state) {
    set_newmark();
    body_type b;
    blade_body(b);
    body::body_update_t(b, false, true);
    farray<double, 2> k;
    k.allocate(b.ntot, b.ntot);
    for (auto _ : state) {
        body::body_added_stiffness(b, k);
        benchmark::DoNotOptimize(k.data());
    }
}
BENCHMARK(BM_BodyAddedStiffness)->Unit(benchmark::kMillisecond);

void BM_ElementMassUpdateBesideLibraryProduct(benchmark::State& state) {
    body_type b;
    blade_body(b, true);
    const std::vector<double> t = {0.1, -0.2, 0.3}, tdot = {0.05, -0.03, 1.27};
    mbe_timoshenko::setcurrentconfiguration(t, tdot, b.amat, b.gmat, b.gdot);
    std::vector<double> q(12 * nelem), qdot(12 * nelem);
    for (int i = 0; i < 12 * nelem; ++i) {
        q[static_cast<std::size_t>(i)] = 1.0e-3 * std::sin(0.7 * i + 0.1);
        qdot[static_cast<std::size_t>(i)] = 2.0e-2 * std::cos(0.3 * i + 0.2);
    }
    for (int e = 1; e <= nelem; ++e)
        mbe_timoshenko::calcmassmatrices(b.elem(e), std::span<const double>(q.data() + 12 * (e - 1), 12),
                                         std::span<const double>(qdot.data() + 12 * (e - 1), 12), false);
    // The reference's matrices: each element's nine blocks side by side, twice.
    std::vector<double> a(static_cast<std::size_t>(12 * 216 * nelem)), x(12 * nelem), y(216 * nelem);
    for (std::size_t i = 0; i < a.size(); ++i) a[i] = std::sin(0.001 * static_cast<double>(i));
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = q[i];
    const int m = 12, n = 216, one = 1;
    const double alpha = 1.0, beta = 0.0;
    const char tr = 'T';
    constexpr int reps = 20;
    double ours = 0.0, reference = 0.0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        for (int r = 0; r < reps; ++r)
            for (int e = 1; e <= nelem; ++e) {
                mbe_timoshenko::calcmassmatrices(b.elem(e), std::span<const double>(q.data() + 12 * (e - 1), 12),
                                                 std::span<const double>(qdot.data() + 12 * (e - 1), 12), false);
                benchmark::DoNotOptimize(b.elem(e).inertia.qvq.data());
            }
        const auto t1 = clock_type::now();
        for (int r = 0; r < reps; ++r)
            for (int e = 0; e < nelem; ++e) {
                dgemv_(&tr, &m, &n, &alpha, a.data() + 12 * 216 * e, &m, x.data() + 12 * e, &one, &beta,
                       y.data() + 216 * e, &one);
                benchmark::DoNotOptimize(y.data());
            }
        const auto t2 = clock_type::now();
        ours += seconds(t0, t1);
        reference += seconds(t1, t2);
    }
    bench_support::report_beside_reference(state, ours, reference, "us");
    state.counters["ns_per_element"] = ours / static_cast<double>(state.iterations()) / (reps * nelem) * 1e9;
}
BENCHMARK(BM_ElementMassUpdateBesideLibraryProduct)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
