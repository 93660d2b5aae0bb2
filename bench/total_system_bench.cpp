// Time of the linear system of one operational point of the example turbine
// (about eight hundred DOFs, phi_per_node 3, dynamic inflow): structural and
// aerodynamic matrices, body eigenvectors, projection, first-order assembly
// and the open-loop condensation, as the stability analysis builds it; and
// the structural system alone, as the modal analysis builds it. The model is
// read, initialised and translated once and its steady states computed, its
// log going to a private temporary folder.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_steadystate_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/model_total_system_mod.h"
#include "bench/example_bench_support.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"

namespace {

bool example_ready() {
    static const bool ready = [] {
        if (!bench_support::translate_example()) return false;
        using namespace system_data;
        // As the command "degrees_of_freedom false false false false dynamic" sets it.
        dyninflow = 2;
        naerostates_di = naerostates_ds / 2;
        naerostates_di_n = naerostates_ds_n / 2;
        naerostates_di_bld = naerostates_di / nblades3;
        naerostates = naerostates_ds + naerostates_di;
        naerostates_bld = naerostates_di_bld + naerostates_ds_bld;
        phi_per_node = 3;
        model_reduction_mod::setup_phi_indices();
        compute_steadystate_mod::compute_steadystate();
        quenmarglobals::error_flag = false;
        blade_only = false;
        include_controller = false;
        verbose = 0;
        return true;
    }();
    return ready;
}

void build_point(benchmark::State& state, bool structural_only) {
    if (!example_ready()) {
        state.SkipWithError("the example turbine could not be translated");
        return;
    }
    using namespace system_data;
    const int nds = structural_only ? 0 : naerostates_ds;
    const int ndi = structural_only ? 0 : naerostates_di;
    for (auto _ : state) {
        model_total_system_mod::setup_total_system_matrices_3b(1, nphis, ndofs, nds, ndi, structural_only, true);
        benchmark::DoNotOptimize(amat.data());
    }
    state.counters["dofs"] = ndofs;
    state.counters["states"] = amat.size(1);
    state.counters["failed"] = model_reduction_mod::model_red_error ? 1 : 0;
}

void BM_AeroelasticSystemOfAPoint(benchmark::State& state) { build_point(state, false); }
void BM_StructuralSystemOfAPoint(benchmark::State& state) { build_point(state, true); }

}  // namespace

BENCHMARK(BM_AeroelasticSystemOfAPoint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StructuralSystemOfAPoint)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
