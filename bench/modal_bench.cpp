// Eigenanalysis of the bodies of the initialised example turbine, damped and
// undamped, with its result and mode files in a temporary folder; beside it a
// bare LAPACK eigen-solution with vectors of a random matrix of the damped
// state order (twice the independent DOFs). The ratios are reported at the
// end; nothing is asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "NUM_LIB/source/lapack_prototypes.h"
#include "NUM_LIB/source/lapack_work.h"
#include "bench/example_bench_support.h"
#include "model/general/global_vars.h"
#include "model/modules/modal.h"
#include "model/modules/structure_typesnvars.h"

namespace {

// The folder of the result files.
const std::string& folder() {
    static bench_support::scratch_folder s("tarvik_modal");
    return s.path;
}

structur_type& structure() {
    static bool ready = false;
    if (!ready) {
        bench_support::translate_example();
        global_vars::global.visualization.reset();
        ready = true;
    }
    return *structure_typesnvars::gpstrc;
}

void analyse(bool damped) {
    modal::modal_do_structure(structure(), folder() + (damped ? "/damped.txt" : "/undamped.txt"), damped);
}

// Independent DOFs of the last analysis.
int independent_dofs() { return modal::gm.size(1); }

void bare_dgeev(int n) {
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    farray<double, 2> a, vr;
    a.allocate(n, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) a(i, j) = u(gen) + (i == j ? n : 0.0);
    farray<double, 1> wr, wi, work;
    vr.allocate(n, n);
    wr.allocate(n);
    wi.allocate(n);
    double vl = 0.0, wq = 0.0;
    int one = 1, lwork = -1, info = 0;
    dgeev_("N", "V", &n, a.data(), &n, wr.data(), wi.data(), &vl, &one, vr.data(), &n, &wq, &lwork, &info);
    lwork = std::max(lapack_work::workspace_length(wq), 1);
    work.allocate(lwork);
    dgeev_("N", "V", &n, a.data(), &n, wr.data(), wi.data(), &vl, &one, vr.data(), &n, work.data(), &lwork, &info);
}

void BM_modal_damped(benchmark::State& state) {
    for (auto _ : state) analyse(true);
    state.counters["n"] = independent_dofs();
}
void BM_modal_undamped(benchmark::State& state) {
    for (auto _ : state) analyse(false);
    state.counters["n"] = independent_dofs();
}
void BM_bare_dgeev_state_order(benchmark::State& state) {
    analyse(true);
    const int n = 2 * independent_dofs();
    for (auto _ : state) bare_dgeev(n);
}

BENCHMARK(BM_modal_damped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_modal_undamped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_dgeev_state_order)->Unit(benchmark::kMillisecond);

template <class F>
double seconds(F f, int reps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double damped = seconds([] { analyse(true); }, 2);
    const int n = independent_dofs();
    const double undamped = seconds([] { analyse(false); }, 2);
    const double dgeev = seconds([&] { bare_dgeev(2 * n); }, 2);
    std::printf("independent DOFs: %d, state order: %d\n", n, 2 * n);
    std::printf("damped analysis / bare dgeev:   %.3f (goal 1.5)\n", damped / dgeev);
    std::printf("undamped analysis / bare dgeev: %.3f\n", undamped / dgeev);
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
