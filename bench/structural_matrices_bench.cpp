// Time of the structural matrices of one operational point of the example
// turbine (about eight hundred DOFs): the full set-up with its three-point
// Gauss rule over every element, and the blade-only set-up of the
// steady-state iterations. The model is read, initialised and translated
// once, its log going to a private temporary folder.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_structural_matrices_mod.h"
#include "bench/example_bench_support.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"

namespace {

bool example_ready() {
    static const bool ready = [] {
        if (!bench_support::translate_example()) return false;
        // The damping reference taken as available and no target decrements:
        // only the assembly of this module is timed.
        system_data::rayleigh_damp_calculated = true;
        system_data::rayleigh_damp_blade_only_calculated = true;
        for (int s = 1; s <= 3; ++s)
            for (int b = 1; b <= model_data::substructure(s).nbodies; ++b)
                model_data::substructure(s).body_data(b).nlog_decrements = 0;
        return true;
    }();
    return ready;
}

void set_up_point(benchmark::State& state, bool blade_only) {
    if (!example_ready()) {
        state.SkipWithError("the example turbine could not be translated");
        return;
    }
    system_data::blade_only = blade_only;
    int iop = 1;
    for (auto _ : state) {
        system_data::opstate_mat(1).setup_done = false;
        system_data::opstate_mat(1).full_model_done = false;
        model_structural_matrices_mod::setup_structural_matrices_3b(iop);
        benchmark::DoNotOptimize(system_data::opstate_mat(1).tm.data());
    }
    state.counters["dofs"] = system_data::ndofs;
    system_data::blade_only = false;
}

void BM_StructuralMatricesOfAPoint(benchmark::State& state) { set_up_point(state, false); }
void BM_StructuralMatricesBladeOnly(benchmark::State& state) { set_up_point(state, true); }

}  // namespace

BENCHMARK(BM_StructuralMatricesOfAPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructuralMatricesBladeOnly)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
