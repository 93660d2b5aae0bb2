// Optimal pitch and rotor speed over a range of wind speeds.
#pragma once

namespace compute_optimal_operation_mod {

// Fills system_data::optimal_ops_data (5 values by system_data::noptiwinds
// points); sets quenmarglobals::error_flag on failure.
void compute_optimal_operation();

}  // namespace compute_optimal_operation_mod
