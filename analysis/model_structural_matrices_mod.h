// Structural matrices of the analysis model per operational point: the
// assembly of mass, damping and stiffness of the beam elements and
// concentrated masses of the three substructures, with the structural
// damping, the hydrodynamic added mass and the external systems, into
// system_data::opstate_mat and the steady internal force system_data::fint0.
#pragma once

#include <string>

#include "COMMON_LIB/analysis_model_types.h"
#include "analysis/section_kine_type.h"
#include "utils/utils/farray.h"

namespace model_structural_matrices_mod {

using vec9 = fixed_array<double, 9>;

// Rotor speed of the operational point being set up [rad/s] (0 at standstill).
extern double om;

// Sets up the structural matrices of operational point iop (0 the structural
// damping reference) into system_data::opstate_mat(iop) and the steady
// internal force into system_data::fint0. A point already set up is returned
// as it is; with the blade-only switch off the rotor and drivetrain
// inertias of the point are stored in substructure 3's state of the point.
void setup_structural_matrices_3b(int& iop);

// The stiffness that the steady state's Newton iteration reads, at point iop
// of a blade-only model: the collective blade block of tk and tkelas and the
// steady internal force fint0, as setup_structural_matrices_3b works them out;
// the point's other matrices are left zero and the point is not marked set
// up. While a blade body's spectral damping still has to be derived from its
// mass matrix, the whole set-up is done.
void setup_blade_newton_stiffness(int iop);

// Adds one Gauss point (itype 1, weight w = Gauss weight times half the
// element length) or one concentrated mass (itype 2, w = 1) at relative
// position z on an element of substructure isub to the matrices of point
// iop, and on substructure 3 its steady inertia force to fint0. kmass is
// the concentrated mass (null for a Gauss point); a holds t0 of the
// substructure; x0 are the element's steady nodal DOFs.
void setup_structural_matrix(double w, int itype, double om, const mat66& tsb, int isub,
                             const element_data_type& elem, double z, const element_kine_type& ek,
                             const mass_data_type* kmass, section_kine_type& a, const vec9& x0, int iop);

// Adds the inertia terms of the DOF pair (i, j), i <= j, of one point to tm,
// tc and tk of point iop, with their transposed entries, and on substructure
// 3 the multi-blade components of blade DOFs.
void setup_structural_matrix_sub(double w, int itype, double om, int isub, const element_data_type* elem,
                                 const mass_data_type* kmass, const section_kine_type& a, int i, int j, int kind_i,
                                 int kind_j, int iop);

// Adds the elastic stiffness of one Gauss point of an element to tkelas of
// point iop (on substructure 3 at every multi-blade component) and on
// substructure 3 subtracts its steady elastic force from fint0.
void setup_potential_part(double w, const mat66& tsb, int isub, const element_data_type& elem, double xi,
                          const vec9& x0, int iop);

// B m B^T with B = blockdiag(amat, amat): a 6 x 6 block of an external
// system turned into another frame.
void trans_esys_matrix_to_qm2(const mat66& m, const mat33& amat, mat66& result);

// Log lines of the set-up: its CPU time in milliseconds (F12.5) and the rotor
// inertia (E10.5).
std::string timing_line(double ms);
std::string rotor_inertia_line(double inertia);

// Element structural damping into tcelas of point iop.
void setup_damping_part(int isub, const element_data_type& elem, const std::string& damp_type, int iop);
// Spectral damping matrix of a body of order n from its mass and elastic
// stiffness blocks and the target logarithmic decrements of its lowest modes.
void spectral_damp(int n, const farray<double, 2>& m, const farray<double, 2>& k, int nmodes,
                   const farray<double, 1>& logds, farray<double, 2>& damp_mat);
// Structural damping reference at operational point 0 and zero speeds.
void init_struct_damp_rayleigh();

}  // namespace model_structural_matrices_mod
