// Time and storage of the analysis matrices of a turbine-sized analysis model
// (a tower of 11 elements with the yaw bearing, a shaft of 3 elements with
// its bearing, a hub and a blade of 50 elements with the pitch bearing) at 22
// operational points plus the reference state: the allocation with all
// element and base derivatives, and one recomputation of the derivatives of
// a point as every steady-state iteration makes it.
#include <benchmark/benchmark.h>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_translator_mod.h"
#include "tests/support/analysis_model.h"

namespace {

constexpr int npoints = 22;

void turbine_model() {
    test_support::build_analysis_model({{{1, 11, 8.0}}, {{1, 3, 2.0}}, {{0, 1, 1.5}, {1, 50, 1.23}}}, npoints);
    system_data::ndofs = model_data::ndofs_global;
    system_data::naerostates_ds = 4 * 50;
    system_data::naerostates_di = 2 * 50;
    system_data::naeroforces = 3 * 50;
    system_data::naerosections = 50;
    system_data::nbearings = 3;
    model_translator_mod::deallocate_matrices();
    system_data::opstate_mat.allocate(bnd{0, npoints});
    for (int iop = 0; iop <= npoints; ++iop) model_kinematics_mod::element_position_rotation(iop);
}

// Bytes of the derivative records of the analysis model (the element second
// derivatives are formed when read and take no storage).
double derivative_bytes() {
    double n = 0.0;
    for (int s = 1; s <= 3; ++s) {
        const auto& sub = model_data::substructure(s);
        n += sub.first_derivative.size() + sub.second_derivative.size();
        for (int iop = 0; iop <= npoints; ++iop)
            for (int b = 1; b <= sub.nbodies; ++b)
                for (int e = 1; e <= sub.body_data(b).nelem; ++e) {
                    const auto& ek = sub.opstate(iop).body_kine(b).element_kine(e);
                    n += ek.first_derivative.size();
                }
    }
    return n * sizeof(kine_derivative_type);
}

void BM_AllocateMatricesWithDerivatives(benchmark::State& state) {
    double bytes = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        turbine_model();
        state.ResumeTiming();
        model_translator_mod::allocate_matrices();
        state.PauseTiming();
        bytes = derivative_bytes();
        model_translator_mod::deallocate_matrices();
        model_data::substructure.deallocate();
        state.ResumeTiming();
    }
    state.counters["derivative_MB"] = bytes / 1.0e6;
    state.counters["ndofs"] = system_data::ndofs;
}
BENCHMARK(BM_AllocateMatricesWithDerivatives)->Unit(benchmark::kMillisecond)->Iterations(3);

// One steady-state iteration's derivatives of a point: the rotor substructure only.
void BM_RotorDerivativesOfAPoint(benchmark::State& state) {
    turbine_model();
    model_translator_mod::allocate_matrices();
    for (auto _ : state) model_kinematics_mod::element_position_rotation_derivatives(1);
    model_translator_mod::deallocate_matrices();
    model_data::substructure.deallocate();
}
BENCHMARK(BM_RotorDerivativesOfAPoint)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
