// Time of the steady aerodynamic builders of one operational point of the
// example turbine: the steady-force stiffness, the aerodynamic force
// transformation and the steady external load vector. The model is read,
// initialised and translated once, its log going to a private temporary
// folder; the steady section loads of the point are filled here.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_aerodynamic_force_mod.h"
#include "bench/example_bench_support.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"

namespace {

bool example_ready() {
    static const bool ready = [] {
        if (!bench_support::translate_example()) return false;
        // Steady section loads growing along the blade: thrust-wise along the
        // rotor axis e2, torque-wise along e1, a nose-down moment.
        auto& sub = model_data::substructure(3);
        const int b = sub.nbodies;
        const auto& ad = sub.body_aero_data(b);
        auto& states = sub.opstate(1).body_aero_state(b).aerosec_state;
        const double tip = ad.s_break(ad.naerosections + 2);
        for (int i = 1; i <= ad.naerosections; ++i) {
            const double x = ad.aerosec_data(i).s / tip;
            states(i).force_sub = vec3{800.0 * x, 4000.0 * x, 0.0};
            states(i).moment = -300.0 * x;
        }
        system_data::blade_only = false;
        system_data::verbose = 0;
        return true;
    }();
    return ready;
}

template <void (*Builder)(int)>
void run(benchmark::State& state, bool blade_only = false) {
    if (!example_ready()) {
        state.SkipWithError("the example turbine could not be translated");
        return;
    }
    system_data::blade_only = blade_only;
    for (auto _ : state) {
        Builder(1);
        benchmark::ClobberMemory();
    }
    state.counters["dofs"] = system_data::ndofs;
    state.counters["sections"] = system_data::naerosections;
    system_data::blade_only = false;
}

void BM_SteadyForceStiffness(benchmark::State& state) { run<model_aerodynamic_force_mod::setup_steadyforce_tk>(state); }
// The blade-only stiffness of the steady-state iterations.
void BM_SteadyForceStiffnessBladeOnly(benchmark::State& state) {
    run<model_aerodynamic_force_mod::setup_steadyforce_tk>(state, true);
}
void BM_AeroForceTransformation(benchmark::State& state) {
    run<model_aerodynamic_force_mod::setup_aero_force_tmat>(state);
}
void BM_SteadyExternalLoads(benchmark::State& state) { run<model_aerodynamic_force_mod::setup_steadyforce_fext>(state); }

}  // namespace

BENCHMARK(BM_SteadyForceStiffness)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SteadyForceStiffnessBladeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AeroForceTransformation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SteadyExternalLoads)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
