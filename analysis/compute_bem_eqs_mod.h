// Steady state of an operational point: blade element momentum induction of
// the blade sections coupled with the static deflection of the rotating
// three-bladed substructure, and the finite-difference rotor gradients.
#pragma once

namespace compute_bem_eqs_mod {

// Induction, angle of attack, relative velocity and loads of every
// aerodynamic section of the blade at operational point iop, for the blade as
// it is deflected now. Sets quenmarglobals::error_flag when a section does not
// converge (the sections after it are then left as they were).
void compute_bem_solution(int& iop);

// Steady state of operational point iop (0: the work point): the induction
// and the static deflection of substructure 3 iterated together, then the
// aerodynamic power, the external load vector, the flap gradients and the
// section matrices of the unsteady aerodynamic model. Sets
// quenmarglobals::error_flag on failure.
void compute_steadystate_solution(int& iop);

// Gradients of rotor torque and thrust by wind speed, rotor speed and pitch
// at point iop, by central differences of steady states solved on the work
// point 0.
void compute_dc_gradients(int& iop);

// The blade body of the work point 0 undeformed, its orientation the
// reference orientation turned about its axis 3 by angle [rad].
void reset_work_blade(double angle);

}  // namespace compute_bem_eqs_mod
