// Stages of the model translation, in the order in which the translation
// runs them. Each stage works on what the stages before it built; a stage
// that meets an inconsistency logs one "Error: ..." line, sets
// quenmarglobals::error_flag and returns false, and the translation stops.
#pragma once

#include <string>

#include "utils/utils/farray.h"

namespace model_translator_mod::stages {

// Working frames of one translation: the running frame of the chain of
// bodies and elements in analysis axes, and the main body handled last.
struct chain_state {
    mat33 global_unitsys;
    std::string previous_mbdy_name;
};
chain_state& chain();

// Base node and substructure checks, the substructure records with their
// operational-state records, then body by body the body frame, its bearings,
// its elements and its gravity, damping code and hydrodynamic mass.
bool structure();
// Bearings joining the preceding main body to body b of substructure s.
bool body_bearings(int s, int b);
// Elements of body b of substructure s, the shaft's axisymmetry check and
// the rotor side.
bool body_elements(int s, int b);
// Reference kinematics, then every concentrated mass placed on its element.
bool concentrated_masses();
// One state per operational point, the blade turned by the point's pitch.
void operational_states();
// Global degrees of freedom and reduced coordinates.
void global_dofs();
// Target logarithmic decrements of the bodies.
void log_decrements();
// The aerodynamic rotor, blade count, assembled-turbine and aerodynamic
// counts, air density, switches, a(CT) table and unsteady coefficients.
bool rotor_settings();
// The axial induction versus thrust table and its spline.
bool a_ct_fit();
// Aerodynamic sections of the blade with their coefficient splines.
bool aero_sections();
// Flap sections.
void flap_sections();
// Aerodynamic state records of every operational point with the break
// points and chord systems of the sections.
void aero_states();
// Sections placed on their elements, and the DOF links to the sections.
bool place_aero_sections();
// Tower top, shaft length and nacelle length.
void tower_top();
// Node and section geometry of every body.
void geometry();
// External systems, system totals and the analysis matrices.
void external_systems();
// Yaw, shaft and pitch bearings.
void control_bearings();
// Output sensors.
bool output_sensors();
// System inputs and the input and output dimensions.
bool system_inputs();
// Controller blocks, parameters and closed-loop indices.
bool controller();
// Dimensions of the linear system.
void dimension_log();

// Log line of an error: "Error: ..." through the log, and the error flag.
bool fail(const std::string& line);

}  // namespace model_translator_mod::stages
