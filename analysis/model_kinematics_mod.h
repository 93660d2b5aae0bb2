// Kinematics of the linearised structure: the positions and rotations of the
// bodies and elements of the three substructures at an operational state,
// the co-rotational element states of the steady deflection, their
// derivatives by the global degrees of freedom, the steady deflection inside
// an element, the chord systems of the blade's aerodynamic sections and the
// linear motion matrices of bodies and substructures.
#pragma once

#include <complex>
#include <string>

#include "COMMON_LIB/analysis_model_types.h"
#include "utils/utils/farray.h"

namespace model_kinematics_mod {

using nodal_dofs_type = fixed_array<double, 9>;    // element nodal DOFs (element axes)
using deflection_type = fixed_array<double, 6>;    // three translations, three angles
using shape_fcn_type = fixed_array<double, 6, 9>;  // element shape functions at a point

// Forward kinematics of operational state iop (0: the reference state): from
// the relative rotations of the bodies and elements, the element lengths and
// elongations it sets the base rotation of every substructure, the frame and
// origin of every body and element in the axes of its substructure, and on
// substructure 3 the blade tip and its distance from axis 2 (the rotor radius).
void element_position_rotation(int iop);

// Applies the increment xdof(1..ndof) of the DOFs of substructure isub to
// its elements at operational state iop (new elongations, node triads and
// element frames half-way between them), then recomputes the positions,
// rotations and derivatives of the state. An increment that folds an
// element back onto its first node (chord length zero or not finite), or
// that is not finite, is refused for that element: it keeps its state, an
// error line is logged and quenmarglobals::error_flag is set.
void update_element_systems_and_states(int isub, int iop, const farray<double, 1>& xdof, int ndof);

// Last global DOF that moves the first node of element j of body v of the
// substructure; 0 when none does (the first element of a first body without
// bearings).
int last_upstream_dof(const model_substructure_type& sub, int v, int j);

// First and second derivatives of the element positions and rotations at
// operational state iop by the global degrees of freedom upstream of each
// element. The first call for a state computes all three substructures,
// later calls substructure 3 only. With system_data::verbose above 2 the
// time it took goes to the log.
void element_position_rotation_derivatives(int iop);
// Second derivative of the position and rotation of element ek of
// substructure s at state iop by the global DOFs i and j (in either order),
// formed from the element's first derivatives and the DOF axes of the last
// derivatives of that state. Zero when either DOF lies before the
// substructure's own: those move its base, not the element in it.
kine_derivative_type element_second_derivative(int s, int iop, const element_kine_type& ek, int i, int j);
// The second derivatives of element ek of substructure s at state iop by
// every pair of DOFs first <= i <= j <= last (DOFs of the substructure that
// move the element), weighted: zp . d2r/dxi dxj + the sum over r, c of
// zr(r, c) d2T(r, c)/dxi dxj, into w[(i - first) + ld (j - first)]. What
// element_second_derivative gives pair by pair, contracted with the weights.
void element_second_derivative_weighted(int s, int iop, const element_kine_type& ek, int first, int last,
                                        const vec3& zp, const mat33& zr, double* w, int ld);
// The timing line of the derivatives for a time of ms milliseconds.
std::string derivative_timing_line(double ms);

// First and second derivatives of the base positions and rotations of the
// rotating substructures, in the analysis frame, by the degrees of freedom
// of the substructures that carry them, at the reference state.
void substructure_position_rotation_derivatives();

// The nine nodal DOFs of an element at its steady state: first-node
// angles, second-node translation (0, 0, elongation), second-node angles.
nodal_dofs_type steady_state_nodal_dofs(const element_kine_type& ek);
// Deflection at a point of an element from the shape functions nsb there,
// its undeformed axial coordinate z (the element's length times the point's
// relative position: the elongation enters through nsb q) and the nodal DOFs
// q: u = nsb q with z added to u(3);
// tsect the rotation of the deflected cross-section from the angles of u;
// du = columns 4 to 9 of nsb.
void steady_state_deflection(const shape_fcn_type& nsb, double z, const nodal_dofs_type& q, deflection_type& u,
                             mat33& tsect, mat66& du);

// Chord systems of the blade's sections at operational state iop, first in
// the axes of their element with its steady deflection, then in substructure
// axes.
void update_chord_systems(int iop);
// Chord systems of the sections of the aerodynamic body at operational state
// iop in substructure axes, from the element frames and origins and the
// sections' points and axes in element axes.
void chord_position_rotation(int iop);

// Linear motion matrices of body ibody of substructure isub at state iop:
// end-node translations and rotations in body axes per body DOF.
void create_linear_body_motion_matrix(int isub, int iop, int ibody);
// Base translation and orientation derivatives of substructure isub (2 or 3)
// copied into the columns of the carrying DOFs at state iop.
void create_linear_substructure_base_motion_matrix(int isub, int iop);
// Linear motion matrix of all nodes of substructure s at state p per DOF of
// the substructure.
void create_linear_substructure_motion_matrix(int s, int p);
// Builds the motion matrices of substructures first..3 at state p and applies
// them to the nv complex DOF vectors of dofvector (n rows: the DOFs of
// substructure first onwards, substructure 3 three times). The node motions
// of each DOF block go to the same rows of linvector, as many as the block
// and the motion vector both have.
void linear_motion_of_substructure(int first, int n, int nv, int p, const farray<std::complex<double>, 2>& dofvector,
                                   farray<std::complex<double>, 2>& linvector);

}  // namespace model_kinematics_mod
