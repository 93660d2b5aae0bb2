// Time of the steady state of one operational point of the example turbine:
// blade element momentum induction of every section iterated with the
// Newton solution of the static blade deflection, from the undeformed blade.
#include <benchmark/benchmark.h>

#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_bem_eqs_mod.h"
#include "analysis/misc_fcn_mod.h"
#include "analysis/model_dynamic_stall_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "tests/support/example_translation.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"

namespace {

void BM_SteadyStateSolutionOfOnePoint(benchmark::State& state) {
    logging::logfile_unit = 97123;
    units::open(logging::logfile_unit, "/dev/null", units::action::write);
    if (!test_support::translate_example_turbine(TARVIK_SOURCE_DIR)) {
        state.SkipWithError("the example turbine could not be translated");
        return;
    }
    model_dynamic_stall_mod::initial_ds_data();
    auto& sub = model_data::substructure(3);
    // The undeformed state of the point as the translation left it.
    const opstate_type start = misc_fcn_mod::initial_opstate_copy(sub.opstate(1), 3);
    int iop = 1;
    for (auto _ : state) {
        state.PauseTiming();
        misc_fcn_mod::copy_opstate_body_kine(start, sub.opstate(1), 3);
        model_kinematics_mod::element_position_rotation(iop);
        model_kinematics_mod::element_position_rotation_derivatives(iop);
        model_kinematics_mod::update_chord_systems(iop);
        system_data::opstate_mat(1).setup_done = false;
        state.ResumeTiming();
        compute_bem_eqs_mod::compute_steadystate_solution(iop);
    }
}
BENCHMARK(BM_SteadyStateSolutionOfOnePoint)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
