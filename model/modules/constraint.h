// Constraints of the multibody structure: creation by type code, the
// reference data fixed at initialisation, evaluation of the residuals and
// gradients within the activity window, reactions, a dump to the log and a
// forward-difference check of the gradients.
//
// Type codes: 1 node held at its initial global position; 2 one frame
// position coordinate held; 3 the whole frame held; 4 node-to-node position
// (optionally with the initial offset ramped out); 5 two-body direction
// record; 6 relative rotation; 7 node degree-of-freedom coupling; 8 and 11
// imposed shaft rotation at the tower top; 9 frame orientation held; 10 one
// frame position component held; 12 imposed rotation speed; 13 imposed
// angle; 100 equations of a user library.
#pragma once

#include "model/modules/constraint_typesnvars.h"

namespace constraint {

// Sets the type code; for a known code sizes the record and sets the type's
// parameter defaults; for every non-zero code sizes the reactions and, when
// absent, the two node numbers. New arrays start at zero. Type 100 takes its
// counts (neq, nbodies, nesys) from the record.
void constraint_create(constraint_type& cstr, int code);

// Sizes the gradient and work blocks of the attached objects, fixes the
// type's reference data from the current body states, and zeroes the
// reactions and gradients. The bodies (and external systems), nodes and
// parameters must be set.
void constraint_initialise(constraint_type& cstr);

// Activity window at time t, then the residuals and gradients of an active
// record; an inactive record gets zero residuals and multipliers.
void constraint_update_t(constraint_type& cstr, double t);
// constraint_update_t at the time 0.0.
void constraint_update(constraint_type& cstr);

// The rows of the gradient block of attached object k (bodies first, then
// external systems) that the record's type writes: count runs of rows
// from(r) to to(r), in increasing order and apart. Every other row of the
// block keeps the zero that constraint_initialise gave it. A type whose rows
// are not known here (a user library) has the whole block as one run.
struct gradient_runs_type {
    int count = 0;
    fixed_array<int, 2> from{};
    fixed_array<int, 2> to{};
};
void constraint_gradient_runs(const constraint_type& cstr, int k, gradient_runs_type& runs);

// REACTION(k) = G(k) * LAMBDA for every attached body and external system.
void constraint_reaction(constraint_type& cstr);

// Writes the type code and the residuals to the log.
void constraint_dump(const constraint_type& cstr);

// Forward-difference gradients of the equations with respect to every
// coordinate of every attached body and external system, left in WRK in the
// layout of G. The bodies' rates are first made consistent with their
// positions by the Newmark relations (a lasting change); the perturbed
// positions and orientations are restored.
void constraint_check_gradients(constraint_type& cstr, double t);

}  // namespace constraint
