// Flexible bodies: a moving reference frame carrying a chain of two-node beam
// elements whose nodes move elastically relative to the frame. The module
// holds the Newmark and Newton settings shared by all bodies, and the
// procedures that initialise a body, keep its frame transformations, predict
// and solve its time step, apply point loads and query its motion and section
// loads, and assemble its matrices at the current state.
#pragma once

#include "farray.h"
#include "model/genout/genout_typesnvars.h"

namespace body {

// Settings of the implicit Newmark time integration and of the effective matrix.
struct newmark_type {
    double beta = 0.27;
    double gamma = 0.51;
    double deltat = 0.02;           // time step (s); not positive: static frame update
    double acc_per_dq = 0.0;        // 1/(beta*deltat^2)
    double vel_per_dacc = 0.0;      // gamma*deltat
    double vel_pred_factor = 0.0;   // (1 - gamma)*deltat
    double pos_pred_factor = 0.0;   // deltat^2*(1 - 2*beta)/2
    double vel_per_dq = 0.0;        // gamma/(beta*deltat)
    double bdynamic = 1.0;          // factor on inertia and damping terms (integral value)
    int symmetry = 1;               // 1: symmetric effective matrix (Cholesky), else LU
    bool symmetric = true;          // true exactly when symmetry is 1
};

// Newton iteration settings of the time integration.
struct solver_var_type {
    double solver_relax = 1.0;       // relaxation factor of the Newton increments
    bool on_no_convergence = false;  // true: go on when a time step does not converge
    vec3 convergence_limits{10.0, 1.0, 1.0e-7};
    int max_iterations = 100;        // Newton iterations per time step at most
};

extern newmark_type newmark;
extern solver_var_type solver_var;
// True once a "newmark" sub-block has been read in this process.
extern bool newmark_input_done;

// ---- Newmark settings --------------------------------------------------------

// Reads the "newmark" sub-block of the simulation block, from the line after
// its "begin" line up to its "end" line. A second sub-block in the same
// process is skipped with a warning.
void newmark_input(masterfile_type*& masterfile);
// Derives the five Newmark coefficients of nm and sets the run's time step.
void newmark_initialise(newmark_type& nm);

// ---- Definiteness of the body matrices -----------------------------------------

// info 0 when the n x n matrix a (leading dimension lda) is definite: the
// real parts of its eigenvalues have the sign of the dominant one, up to a
// relative 1e-14; -1 when not, or when its eigenvalues cannot be computed.
void check_def(int n, const double* a, int lda, int& info);

}  // namespace body
