// External systems: blocks of extra degrees of freedom whose dynamics a user
// library computes, joined to the bodies through constraints. The record
// holds, so far, what the constraints read and write of a system: its
// degree-of-freedom count, its states, a work vector and the constraint
// forces on its states.
#pragma once

#include <string>
#include <string_view>

#include "model/modules/body.h"
#include "utils/utils/farray.h"

struct esys_type {
    int ndof = 0;                  // nr + nq, the length of every state vector
    farray<double, 1> wrkndof;     // work vector of the coupled Newton step
    farray<double, 1> qall;        // states
    farray<double, 1> gres;        // constraint forces on the states
    std::string name;              // trimmed
    // Newmark record that integrates the system: its own when its block gave
    // one, otherwise bound to body::newmark by the model driver.
    body::newmark_type* newmark = nullptr;
    farray<double, 1> qalldot;     // state rates
    farray<double, 1> qalldot2;    // state accelerations
    farray<double, 1> predq;       // predicted states
    farray<double, 1> predqdot;    // predicted rates
    farray<double, 1> totres;      // total residual
    farray<double, 1> inc;         // last Newton increment, unscaled
};

namespace esys {
// All external systems of the run, numbered from 1; nesys in use.
extern farray<esys_type, 1> esyss;
extern int nesys;

// Index (1..nesys) of the first system of that name, trailing blanks ignored;
// 0 when none has it. No message.
void esys_getindexbyname(std::string_view name, int& index);

// Hands a system its initial placement from a mother body node: node, global
// position, rotation matrix (system to global), velocity and angular velocity,
// through the initial-condition procedure of its user library.
void esys_calc_initcond(esys_type& es, int node, const vec3& gpos, const mat33& amat, const vec3& gvel,
                        const vec3& gomega);

// Initial states of every system, once the bodies are placed.
void esys_initcond();

// Library update of mass, damping and stiffness at the time, effective matrix
// and its factors.
void esys_update(esys_type& es, double time);

// Newmark predictor of the system with its own Newmark record:
// PREDQ = QALL + dt*QALLDOT + dt^2*(1 - 2*beta)/2*QALLDOT2,
// PREDQDOT = QALLDOT + (1 - gamma)*dt*QALLDOT2.
void esys_update_predictor(esys_type& es);

// The exit procedure of the system's user library.
void esys_exit(esys_type& es);

}  // namespace esys
