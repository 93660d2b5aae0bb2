// Time of the stall and inflow-turbulence noise models for one section, one
// observer and the 34 third-octave bands, each beside a reference of the
// same size run in the same loop:
// - one stall call with the partially coherent chord (110 chord points,
//   121 spanwise wavenumbers) beside the coherent-chord call of the same
//   section, whose work is linear in the chord points;
// - one inflow-turbulence call on the turned Mann path beside its
//   34 x 358 bare tensor evaluations.
// Each pair reports both times and their ratio (ours over the reference).
// Then both calls again beside one trailing-edge call of the same section
// (model 1, one side, 50 wall points, 40 wavenumbers, tables created
// beforehand), each reported as its ratio to that call.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <span>
#include <vector>

#include "bench/timing_bench_support.h"
#include "model/aeroload/aeroload_noise/inflow_turb_noise_amiet_model.h"
#include "model/aeroload/aeroload_noise/mannturb_mod.h"
#include "model/aeroload/aeroload_noise/stall_noise_model.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"

namespace {

using bench_support::clock_type;
using bench_support::seconds;

// Expects both times as sums of seconds over the whole run, not per pass, with our own time first.
// The order matters, since swapping the two arguments would turn the ratio upside down.
void report(benchmark::State& state, double ours, double reference) {
    bench_support::report_beside_reference(state, ours, reference, "ms");
}

// Sizes the frequency array and each result array below. It is also the band count handed to every
// model call, so the three must change together.
constexpr int nbands = 34;

farray<double, 1> third_octave_omega() {
    farray<double, 1> om;
    om.allocate(nbands);
    for (int i = 1; i <= nbands; ++i) om(i) = 2.0 * 3.141592653589793 * 10.0 * std::pow(10.0, (i - 1) / 10.0);
    return om;
}

// Runs both variants back to back in each pass, so that a change in machine speed during the run
// falls on both. The two calls differ only in the argument after the result span, 1 for the
// partially coherent chord and 0 for the coherent one.
void BM_StallPartialBesideCoherent(benchmark::State& state) {
    namespace sn = stall_noise_model;
    const auto om = third_octave_omega();
    farray<double, 1> p;
    p.allocate(nbands);
    // Done once ahead of the loop, so that neither time contains this set-up; the matching dealloc
    // follows the loop.
    sn::stall_noise_alloc(nbands, sn::nxt_in_stall_noise_model, sn::nk2_in_stall_noise_model);
    double ours = 0.0, reference = 0.0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        sn::stall_noise_spectrum(nbands, om, std::span<double>(p.data(), nbands), 1, 1.5, 2.0, 0.6, -55.0, 2.0, 3.0, 40.0, -5.0, 8.0, 4.0, 30.0, 60.0);
        // Both calls write into the same p, so the first result is overwritten unread. Marking it
        // as used inside the timed interval keeps the compiler from treating that work as dead.
        benchmark::DoNotOptimize(p.data());
        auto t1 = clock_type::now();
        sn::stall_noise_spectrum(nbands, om, std::span<double>(p.data(), nbands), 0, 1.5, 2.0, 0.6, -55.0, 2.0, 3.0, 40.0, -5.0, 8.0, 4.0, 30.0, 60.0);
        benchmark::DoNotOptimize(p.data());
        auto t2 = clock_type::now();
        // The reading t1 closes the first interval and opens the second, so nothing between the
        // calls goes uncounted.
        ours += seconds(t0, t1);
        reference += seconds(t1, t2);
    }
    sn::stall_noise_dealloc();
    report(state, ours, reference);
}
// The library's own time column covers both calls of a pass together; the split between them is
// found only in the counters.
BENCHMARK(BM_StallPartialBesideCoherent)->Unit(benchmark::kMillisecond);

void BM_InflowTurbulenceTurnedMannBesideTensor(benchmark::State& state) {
    namespace ti = inflow_turb_noise_amiet_model;
    const auto om = third_octave_omega();
    farray<double, 1> p;
    p.allocate(nbands);
    const double a = 0.3;
    // A turn by 0.3 rad about the first axis, with cos 0.955 and sin 0.296. Matrix and flag are
    // variables of the model's namespace, not arguments, so they must be set before the call.
    ti::rotmat_turbmat_in_amiet = mat33{1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a)};
    ti::rotate_turbmat_in_amiet = true;
    double ours = 0.0, reference = 0.0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        ti::tinflow_noise_spectrum(nbands, om, std::span<double>(p.data(), nbands), 1.5, 2.0, 10.0, -1.0, 29.4, 3.9, 0.05, 55.0, 2.0, 3.0, 40.0,
                                   -5.0, 8.0, 4.0, 30.0, 60.0);
        benchmark::DoNotOptimize(p.data());
        auto t1 = clock_type::now();
        double sum = 0.0, k30, p11, p22, p33, p12, p13, p23;
        // Evaluates the tensor 34 * 358 = 12172 times with the same 29.4, 3.9 and 0.05 as the
        // model call. The first wavenumber is omega over 55, so 1.14 for band 1. Summing p33 gives
        // every evaluation a use.
        for (int j = 1; j <= nbands; ++j)
            for (int k = 1; k <= 358; ++k) {
                mannturb_mod::mann_turb_k123(om(j) / 55.0, 0.01 * j, 1e-3 * k, 29.4, 3.9, 0.05, k30, p11, p22, p33,
                                             p12, p13, p23);
                sum += p33;
            }
        benchmark::DoNotOptimize(sum);
        auto t2 = clock_type::now();
        ours += seconds(t0, t1);
        reference += seconds(t1, t2);
    }
    // The flag outlives this function, so it is cleared here to keep the turned path from leaking
    // into later calls. The matrix keeps its values.
    ti::rotate_turbmat_in_amiet = false;
    report(state, ours, reference);
}
BENCHMARK(BM_InflowTurbulenceTurnedMannBesideTensor)->Unit(benchmark::kMillisecond);

void BM_SourcesBesideTrailingEdge(benchmark::State& state) {
    namespace sn = stall_noise_model;
    namespace ti = inflow_turb_noise_amiet_model;
    namespace te = trailing_edge_noise_model;
    const auto om = third_octave_omega();
    farray<double, 1> p;
    p.allocate(nbands);
    std::vector<double> pte(nbands);
    sn::stall_noise_alloc(nbands, sn::nxt_in_stall_noise_model, sn::nk2_in_stall_noise_model);
    // The library may enter this function several times while it settles the iteration count.
    // These tables are not freed here, so the check prevents a second allocation, whereas the
    // stall arrays are allocated and freed on each entry.
    if (!te::k1_tab.allocated()) te::te_noise_alloc(nbands, 50, 40);
    te::lwrt_in_te_noise_model = false;
    const double a = 0.3;
    ti::rotmat_turbmat_in_amiet = mat33{1, 0, 0, 0, std::cos(a), std::sin(a), 0, -std::sin(a), std::cos(a)};
    ti::rotate_turbmat_in_amiet = true;
    const double y0 = 0.0;
    double stall = 0.0, inflow = 0.0, edge = 0.0;
    for (auto _ : state) {
        auto t0 = clock_type::now();
        sn::stall_noise_spectrum(nbands, om, std::span<double>(p.data(), nbands), 1, 1.5, 2.0, 0.6, -55.0, 2.0, 3.0,
                                 40.0, -5.0, 8.0, 4.0, 30.0, 60.0);
        benchmark::DoNotOptimize(p.data());
        auto t1 = clock_type::now();
        ti::tinflow_noise_spectrum(nbands, om, std::span<double>(p.data(), nbands), 1.5, 2.0, 10.0, -1.0, 29.4, 3.9,
                                   0.05, 55.0, 2.0, 3.0, 40.0, -5.0, 8.0, 4.0, 30.0, 60.0);
        benchmark::DoNotOptimize(p.data());
        auto t2 = clock_type::now();
        // The four pointer arguments all share the single zero y0, and pte is a plain vector
        // because this call takes raw pointers.
        te::te_noise_spectrum(nbands, om.data(), pte.data(), 1, 1, 1, 1, 1, 0.0, &y0, &y0, &y0, &y0, 1.5, 2.0, 60.0,
                              66.0, 0, 0.0, 0.0, 0.012, 0.004, 0.003, 800.0, -55.0, 12.0, 5.0, 40.0, 60.0, -20.0);
        benchmark::DoNotOptimize(pte.data());
        auto t3 = clock_type::now();
        stall += seconds(t0, t1);
        inflow += seconds(t1, t2);
        edge += seconds(t2, t3);
    }
    sn::stall_noise_dealloc();
    ti::rotate_turbmat_in_amiet = false;
    // Times are averaged per pass and given in ms: 0.6 s over 20 passes is 30 ms. The ratios use
    // the raw sums, as the pass count cancels.
    const double n = static_cast<double>(state.iterations());
    state.counters["stall_ms"] = stall / n * 1e3;
    state.counters["inflow_ms"] = inflow / n * 1e3;
    state.counters["trailing_edge_ms"] = edge / n * 1e3;
    state.counters["stall_ratio"] = stall / edge;
    state.counters["inflow_ratio"] = inflow / edge;
}
BENCHMARK(BM_SourcesBesideTrailingEdge)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
