// Procedures of the multibody structure record: growth of its body and
// constraint arrays, the global multipliers, the coupled residual with the
// constraint forces, the Newmark predictor and the relaxed Newton increment,
// initial accelerations and multipliers, the constraint stiffness, the
// energies and the animation file.
#pragma once

#include <string_view>

#include "model/modules/body.h"
#include "model/modules/structure_typesnvars.h"

namespace structur {

// ---- Arrays and multipliers ----------------------------------------------------------

// Appends one default body record to the structure's bodies, keeping the
// earlier ones, and makes body_typesnvars::bodies view the whole array. The
// records move to new storage: references into the array taken before are
// stale afterwards, while the views a body keeps into its own vectors stay
// valid.
void inc_body_array(structur_type& structure);

// Appends one default constraint record to the structure's constraints,
// keeping the earlier ones. The records move; the storage of their arrays
// (gradients, residuals, parameters) does not.
void inc_constraint_array(structur_type& structure);

// Takes the next body (constraint) slot, growing the storage by five default
// records when it is full; the count grows by one and the result is the new
// last record in use. The body view is renewed after a growth.
body_type& structure_new_body(structur_type& structure);
constraint_type& structure_new_constraint(structur_type& structure);

// Makes body, cstr and distload anew from the counts set beforehand (default
// records), numbers the bodies 1..nbody and renews the body view.
void structur_initialise(structur_type& structure);

// Numbers the constraint equations over the records in list order: nceq is
// the sum of their equation counts, lambda (all zero) and dlambda are made
// anew with nceq entries, and each record's lambda views its own block.
void structure_initialise_globals(structur_type& structure);

// ---- Time integration ------------------------------------------------------------------

// Newmark predictor of every body of the structure, in index order.
void structure_update_predictor(structur_type& structure);

// Residuals of every body and external system: GRES = sum of G*lambda over
// the constraints (active or not), QRES by the members' own residuals, and
// TOTRES = QRES + GRES.
void structure_residual(structur_type& structure);

// QALL += relax*INC of every body, lambda += relax*dlambda, and the same
// increment of every external system.
void structure_increment(structur_type& structure, double relax);

// ---- Initial conditions ------------------------------------------------------------------

// Accelerations of every body from its own mass matrix and total residual,
// the multipliers held.
void structure_initial_acceleration(structur_type& structure);
// Multipliers of the first constraint that cancel the residual of the first
// body in the least-squares sense, the accelerations held.
void structure_initial_lagrange(structur_type& structure);
// Accelerations and multipliers together: the smallest multipliers for which
// every body's total residual vanishes, by a bounded least-squares
// minimisation started from the present state.
void structure_initial_lagacc(structur_type& structure);
// Objective of structure_initial_lagacc (the minimiser's callback): the state
// of gpstrc is set from x, f is the sum of the squared multipliers and g the
// total residuals of the bodies.
void structure_minfunc(const int& m, const int& me, const int& n, const double* x, const int* active, double& f,
                       double* g);

// ---- Constraint stiffness and energies ------------------------------------------------

// Adds to KADD of every body and external system of an active constraint the
// one-sided difference derivative of its reaction G*lambda with respect to
// its own states, lambda held.
void structure_calc_constraint_stiffness(structur_type& structure);

// Kinetic energy 1/2 qdot^T M qdot and strain energy 1/2 q^T K q of the bodies.
double structure_ekin(structur_type& structure);
double structure_epot(structur_type& structure);

// ---- Animation file ---------------------------------------------------------------------

// Creates the animation file (its folders first), writes its header and the
// first step record. length: the width of the name field; trailing blanks
// are ignored.
void structure_animation_header(structur_type& structure, std::string_view name, int length = 256);
// Appends one step record of the current state.
void structure_animation_write(structur_type& structure);

}  // namespace structur
