// Steady aerodynamic forces of the rotor and their linearisation at one
// operational point: the aerodynamic-centre offset, chord triad and steady
// section loads at any point of the blade body, the steady external load
// vector with the rotor's thrust, torque and blade moments, the stiffness of
// the steady loads that follow the deflection, the transformation of section
// loads onto the global degrees of freedom, the aerodynamic matrices of the
// linear model and the quasi-steady torque and thrust gradients.
//
// The blade is the last body of the rotating three-bladed substructure
// (model_data::substructure(3)); positions s along it are curve lengths [m].
// Every builder reads the analysis model and the steady state of the point
// from the global data and overwrites its outputs there.
#pragma once

#include <string>
#include <string_view>

#include "utils/utils/farray.h"

namespace model_aerodynamic_force_mod {

using vec4 = fixed_array<double, 4>;

// ---- Section geometry and loads at a point of the blade ---------------------

// Offset of the aerodynamic centre from the beam centre line at s, in the
// axes of element ielem of the blade body, at operational point iop. Below
// the first section and above the last the end section's offset as stored.
vec3 local_ac_pos(int iop, int ielem, double s);
// Chord triad at s in the substructure's axes (columns: the chord axes),
// turned as a rotation between the two sections around s.
mat33 interpolated_subloc_chord_system(int iop, double s);
// Steady force per unit length at s in the substructure's axes (1 to 3) and
// the moment per unit length (4), linear between the sections around s.
vec4 steady_local_force_moment(int iop, double s);
// Linear interpolation at s of the 3 x n table values given at the n
// non-decreasing breaks sbreaks. Outside [sbreaks(1), sbreaks(n)] the
// nearest end column; an interval of zero length gives its first column.
vec3 force_interpolate(double s, const farray<double, 1>& sbreaks, int n, const farray<double, 2>& values);

// ---- Builders of an operational point --------------------------------------

// Steady external load vector system_data::fext0 and the thrust, torque,
// pitch, flap and edge moments of the point.
void setup_steadyforce_fext(int iop);
// Stiffness of the steady loads that follow the deflection,
// system_data::steadyforce_tk.
void setup_steadyforce_tk(int iop);
// Section loads in multi-blade coordinates onto the global degrees of
// freedom, system_data::aero_force_tmat.
void setup_aero_force_tmat(int iop);
// Linear aerodynamic force matrices of the point (the aero_fmat arrays).
void setup_aero_fmat(int iop);
// All aerodynamic matrices of the linear model that act on the structural
// degrees of freedom: steadyforce_tk, aero_force_tmat, the aero_fmat arrays
// and their projections aero_tk, aero_tc, aero_tb_wind, aero_tb_wind_loc_v,
// aero_fds2u, aero_tb_beta and, with dynamic inflow, aero_fdi2u.
void setup_aerodynamic_matrices_3b(int iop);
// Quasi-steady (frozen wake) torque and thrust gradients by pitch, wind
// speed and rotor speed into gradients_fw of substructure 3's state of iop.
void compute_qs_gradients(int iop);

// The timing line of a builder: text, the time in ms as F12.5, " ms".
std::string timing_line(std::string_view text, double ms);

}  // namespace model_aerodynamic_force_mod
