// Bearing inputs of the linear model: the transformation of bearing moments
// and actuator commands to the structural degrees of freedom, and the
// second-order actuator dynamics of actuator-driven bearings.
#pragma once

#include <string>

#include "COMMON_LIB/analysis_model_types.h"

namespace model_bearing_moment_mod {

// Fills system_data::bearing_moment_bmat for operational point iop: a moment
// input per free bearing (multi-blade columns on the rotor), the actuator
// command scaled by m omega^2 per actuator bearing; logs its time at verbose
// 2 and above.
void setup_bearing_moment_tmat(int iop);

// The timing line of the transformation set-up for the process times t0 and
// t1 [s].
std::string bearing_moment_timing_line(float t0, float t1);

// Replaces the equations of an actuator-driven bearing of the three-bladed
// substructure (collective, cosine and sine rows) by the actuator's
// second-order dynamics in the matrices of operational point iop.
void setup_second_order_blade_actuator(int iop, const bear_data_type& bear);

// The same for an actuator-driven bearing of the ground-fixed substructure:
// one row, no rotor-speed terms.
void setup_second_order_tower_actuator(int iop, const bear_data_type& bear);

}  // namespace model_bearing_moment_mod
