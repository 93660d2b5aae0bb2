// Time of one update step of the BEM induction of a three-bladed rotor of
// radius 63 m with 50 aerodynamic sections per blade on a polar grid of 16
// azimuth points, with the vortex-cylinder model after the start-up time
// (the influence matrices built once, before the timed steps), turning in a
// slightly skewed wind.
#include <benchmark/benchmark.h>

#include "bench/rotor_bench_support.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"

namespace {

constexpr int nsec = 50;

void build(rotor_type& rotor, aeinp_type& aeinp) {
    bench_support::coned_rotor(rotor, nsec);
    aeinp = aeinp_type{};
    aeinp.induction_method = 1;
    aeinp.tiploss_method = 1;
    aeinp.nazi = 16;
    aeinp.vortex_cylinder_model = true;
    bench_support::bem_grid_in_wind(rotor, aeinp);
}

void BM_BemUpdateStep(benchmark::State& state) {
    global_vars::global_vars_init();
    global_vars::global.deltat = 0.02;
    global_vars::global.time = 20.0;
    rotor_type rotor;
    aeinp_type aeinp;
    build(rotor, aeinp);
    vec3 vinf{0.5, 10.0, 0.0};
    aeroload_induction_bem::get_induction_bem_update(rotor, aeinp, true, vinf);
    for (auto _ : state) {
        global_vars::global.time += global_vars::global.deltat;
        vinf = vec3{0.5, 10.0, 0.0};
        aeroload_induction_bem::get_induction_bem_update(rotor, aeinp, true, vinf);
        benchmark::DoNotOptimize(rotor.blade(2).sec(25).induc_g(2));
    }
}
BENCHMARK(BM_BemUpdateStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
