// Kinematics of the linearised structure: the positions and rotations of the
// bodies and elements of the three substructures at an operational state,
// their derivatives by the global degrees of freedom and the chord systems of
// the blade's aerodynamic sections.
#pragma once

namespace model_kinematics_mod {

// Forward kinematics of operational state iop (0: the reference state): from
// the relative rotations of the bodies and elements, the element lengths and
// elongations it sets the base rotation of every substructure, the frame and
// origin of every body and element in the axes of its substructure, and on
// substructure 3 the blade tip and its distance from axis 2 (the rotor radius).
void element_position_rotation(int iop);

// First and second derivatives of the element positions and rotations at
// operational state iop by the global degrees of freedom.
void element_position_rotation_derivatives(int iop);

// First and second derivatives of the base positions and rotations of the
// rotating substructures by the degrees of freedom below them.
void substructure_position_rotation_derivatives();

// Chord systems of the sections of the aerodynamic body at operational state
// iop in substructure axes, from the element frames and origins and the
// sections' points and axes in element axes.
void chord_position_rotation(int iop);

// Linear motion matrices of body ibody of substructure isub at state iop:
// end-node translations and rotations in body axes per body DOF.
void create_linear_body_motion_matrix(int isub, int iop, int ibody);
// Linear motion matrix of all nodes of substructure s at state p per DOF of
// the substructure.
void create_linear_substructure_motion_matrix(int s, int p);

}  // namespace model_kinematics_mod
