// The static equilibrium solver of the structure: the degrees of freedom of
// the bodies and external systems and the Lagrange multipliers of the
// constraint equations as one sparse unsymmetric system per Newton
// iteration, solved directly. Rows: the bodies in order, then the external
// systems in order, then the constraints' equations in order.
#pragma once

#include <array>

#include "NUM_LIB/source/pardiso_layer.h"
#include "model/modules/sparsemat.h"
#include "utils/utils/farray.h"

namespace solver_static {

struct solver_static_type {
    int nnz = 0;                 // entries of the pattern
    int ndof = 0;                // rows of the bodies and external systems
    int neq = 0;                 // rows of the constraint equations
    sparsemat_type smat;         // the system matrix, (ndof + neq) square, in compressed rows
    int nrhs = 1;
    farray<double, 2> rhs;       // (ndof + neq, nrhs)
    farray<double, 2> sol;       // (ndof + neq, nrhs)
    pardiso_layer::pardiso_handle pt{};
    std::array<int, pardiso_layer::iparm_size> iparm{};
    farray<int, 1> index_b;      // rows before body k's first row
    farray<int, 1> index_e;      // rows before external system k's first row
    farray<int, 1> index_g;      // rows before constraint k's first equation
};

// The record of the last set-up; null before the first.
extern solver_static_type* solver_statics;

// A new record: the rows numbered, the pattern with its first values in
// compressed rows, the analysis of the pattern made. Points both the
// argument and solver_statics at it. A failed analysis ends the run.
void solver_static_init_static(solver_static_type*& statics);

// The right-hand side (minus the residuals and constraint values) and every
// value of the matrix for the current state, on the fixed pattern.
void solver_static_update_static(solver_static_type& statics);

// Factorises and solves on the set-up's analysis; hands the increments to
// the bodies' and external systems' INC and to the multiplier increments. A
// failure ends the run before anything is handed out.
void solver_static_solve_static(solver_static_type& statics);

// Releases the system matrix; the record stays.
void solver_static_delete(solver_static_type& statics);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace solver_static
