// External systems: blocks of extra degrees of freedom whose dynamics a user
// library computes, joined to the bodies through constraints. The record
// holds what the structure reads and writes of a system: its
// degree-of-freedom count, its states and residuals, its Newton increment,
// a work vector, the constraint forces on its states, its added stiffness
// and its visual output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/modules/body.h"
#include "utils/utils/farray.h"

struct esys_type {
    int ndof = 0;                  // nr + nq, the length of every state vector
    int nq = 0;                    // the two counts the system's library returns from its init
    int nr = 0;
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
    farray<double, 1> qres;        // residual of the system's own equations
    farray<double, 2> kadd;        // added stiffness (ndof x ndof), made zero on first request
    // Mass, damping and stiffness (ndof x ndof) in the model frame, DOFs in
    // the system's order, as the library's update last returned them.
    farray<double, 2> meff;
    farray<double, 2> ceff;
    farray<double, 2> keff;
    std::string filename;          // file of the user library
    std::string proc_name_visual = "visual";  // name of the visual procedure
    std::int64_t data_slot = 0;    // instance slot of the system's own user library
    // Residual procedure of the library: (data slot, QALL, QALLDOT, QALLDOT2,
    // QRES in and out); unbound until the library is loaded.
    void (*proc_residual)(std::int64_t* data_slot, double* qall, double* qalldot, double* qalldot2, double* qres) = nullptr;
    // Visual procedure of the library: (data slot, mode, values): mode 2 the
    // nvis_init header values, mode 1 the nvis values of the current state.
    void (*proc_visual)(std::int64_t* data_slot, int* mode, double* values) = nullptr;
    int nvis = 0;                  // visual values per step, returned by the library's init
    int nvis_init = 0;             // visual header values, returned by the library's init
    farray<double, 1> wrkvis;      // visual values of the current state, max(nvis, 0)
};

namespace esys {
// All external systems of the run, numbered from 1; nesys in use.
extern farray<esys_type, 1> esyss;
extern int nesys;

// Index (1..nesys) of the first system of that name, trailing blanks ignored;
// 0 when none has it. No message.
void esys_getindexbyname(std::string_view name, int& index);

// The first system of that name, trailing blanks ignored; null when none has
// it. No message.
void esys_getbyname(std::string_view name, esys_type*& es);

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

// QRES = GRES (the constraint forces, assembled by the structure residual),
// then the library's residual procedure completes it.
void esys_residual(esys_type& es);

// QALL = QALL + relax*INC.
void esys_increment(esys_type& es, double relax);

// X = K^-1 B for nrhs columns with the effective matrix of the last update;
// B is left unchanged.
void esys_solve(esys_type& es, int nrhs, const double* b, int ldb, double* x, int ldx);

// KADD made ndof x ndof and zero, unless it exists.
void esys_allocate_added_stiffness(esys_type& es);

// The exit procedure of the system's user library.
void esys_exit(esys_type& es);

}  // namespace esys
