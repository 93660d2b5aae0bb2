// Time of one update step of the near-wake induction of a three-bladed rotor
// of radius 63 m with 19 aerodynamic sections per blade (tangential
// induction on, the decay parameters in every pass), with one and with two
// decay functions, with and without a geometry refresh, beside one BEM
// update of the same rotor. The counter "passes" is the mean number of
// iterations of a step.
#include <benchmark/benchmark.h>

#include "bench/rotor_bench_support.h"
#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"

namespace {

constexpr int nsec = 19;

void build(rotor_type& rotor, aeinp_type& aeinp) {
    bench_support::coned_rotor(rotor, nsec);
    aeinp = aeinp_type{};
    aeinp.induction_method = 2;
    aeinp.tiploss_method = 0;
    aeinp.nazi = 16;
    bench_support::bem_grid_in_wind(rotor, aeinp);
}

// The rotor after one BEM update and one near-wake step.
void prepare(rotor_type& rotor, aeinp_type& aeinp, int one_function) {
    global_vars::global_vars_init();
    global_vars::global.deltat = 0.02;
    global_vars::global.time = 20.0;
    global_vars::global.log_nsteps = 2;
    global_vars::global.log_counter = 1;
    build(rotor, aeinp);
    aeinp.only_one_nw_function = one_function;
    aeinp.fast_nwm = 0;
    aeinp.nw_log_output = 1;
    aeroload_induction_nearwake::get_induction_nearwake_init(rotor);
    vec3 vinf{0.5, 10.0, 0.0};
    aeroload_induction_bem::get_induction_bem_update(rotor, aeinp, true, vinf);
    aeroload_calcforces::calc_alfavrel(rotor);
    aeroload_induction_nearwake::get_induction_nearwake_update(rotor, aeinp, true);
    rotor.dyn_induc->nearwake->iter_sum = 0.0;
}

void BM_BemUpdateStep(benchmark::State& state) {
    rotor_type rotor;
    aeinp_type aeinp;
    prepare(rotor, aeinp, 1);
    for (auto _ : state) {
        global_vars::global.time += global_vars::global.deltat;
        vec3 vinf{0.5, 10.0, 0.0};
        aeroload_induction_bem::get_induction_bem_update(rotor, aeinp, true, vinf);
        benchmark::DoNotOptimize(rotor.blade(2).sec(10).induc_g(2));
    }
}
BENCHMARK(BM_BemUpdateStep)->Unit(benchmark::kMicrosecond);

// Argument 0: one decay function (1) or two (0); argument 1: geometry refresh in every step.
void BM_NearwakeUpdateStep(benchmark::State& state) {
    rotor_type rotor;
    aeinp_type aeinp;
    prepare(rotor, aeinp, static_cast<int>(state.range(0)));
    nearwake_type& nw = *rotor.dyn_induc->nearwake;
    const bool refresh = state.range(1) != 0;
    for (auto _ : state) {
        global_vars::global.time += global_vars::global.deltat;
        if (refresh) nw.r_rotor_last = 0.0;
        aeroload_induction_nearwake::get_induction_nearwake_update(rotor, aeinp, true);
        benchmark::DoNotOptimize(rotor.blade(2).sec(10).induc_nw_g(2));
    }
    state.counters["passes"] = nw.iter_sum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NearwakeUpdateStep)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
