// The dynamic Newton step of the coupled structure: the increments of all
// bodies, external systems and constraint multipliers, by a Schur complement
// on the constraint equations solved densely (Cholesky) or sparsely.
#pragma once

#include <array>

#include "NUM_LIB/source/pardiso_layer.h"
#include "model/modules/sparsemat.h"
#include "model/modules/structure_typesnvars.h"

namespace solver {

// Dense Schur complement (nceq x nceq; the Newton step makes its upper
// triangle, then its Cholesky factor there) and right-hand side (nceq), made
// by solver_initialise.
extern farray<double, 2> gmg;
extern farray<double, 1> lg;

// Sparse path: the upper triangle of the Schur complement in compressed rows,
// the solver handle and its parameters.
extern sparsemat_type* smat;
extern pardiso_layer::pardiso_handle pt;
extern std::array<int, pardiso_layer::iparm_size> iparm;

// Record of the book-keeping of a pair of blocks, the entries' positions in
// the compressed rows.
struct sparse_book_type {
    farray<int, 2> v;
};

// State kept from call to call for the life of a model (solver_initialise
// does not touch it; reset_state sets it back for the next model).
extern bool bfirstcall;          // the coupling book-keeping is still to be built
extern bool use_sparse_solver;   // sparse path, fixed by the book-keeping
extern bool init_sparse_solver;  // the sparse analysis is still to be made
extern int gmg_nterms;           // coupling terms
// One column per coupling term: row constraint i, column constraint j >= i,
// index of the shared member in i's body or esys list, its member number in
// i, its member number in j, first equations e_i and e_j, kind (1 body, 2
// external system).
extern farray<int, 2> gmg_book;
extern farray<sparse_book_type, 2> sparse_book;

// Where the gradient block of a member of a constraint is not zero, found
// again at every Newton step: the rows of column r are row(first(r)) ..
// row(first(r + 1) - 1), ascending.
struct gradient_rows_type {
    farray<int, 1> first;  // neq + 1
    farray<int, 1> row;    // room for every entry of the block
    int body = 0;          // the member's index among the structure's bodies, 0 for an external system
};
// One record per member of every constraint, the members of constraint i at
// gradient_rows_of(i) + 1 .. gradient_rows_of(i) + nbodies + nesys.
extern farray<gradient_rows_type, 1> gradient_rows;
extern farray<int, 1> gradient_rows_of;
// For every body of the structure, the first elastic row (1 .. nq) that a
// gradient block of any of its constraints reaches, nq + 1 where they reach
// only frame rows: the member and residual solves are needed from there on.
extern farray<int, 1> elastic_rows_from;
// For every body, the forward solve U^-T of its negated residual in the
// elastic rows before elastic_rows_from, at forward_known_of(i) + 1 on: the
// same rows of the forward solve of its increment.
extern farray<double, 1> forward_known;
extern farray<int, 1> forward_known_of;

// Frees and makes again gmg (nceq x nceq) and lg (nceq), contents not set.
void solver_initialise();

// Diagnosis after a Newton step: every body's WRKNDOF = K INC + G DLAMBDA,
// with K its effective matrix (the RQ block taken as the transpose of QR) and
// G the gradients of the constraints on it, to be compared with the body's
// residual. Overwrites every body's WRKNDOFNDOF and WRKNDOF; nothing else.
void check_jacobian_solution(structur_type& structure);

// One Newton step: INC of every body and external system and dlambda, left
// for structur::structure_increment.
void solver_solve(structur_type& structure);

// The Schur complement, the coupling book-keeping and the sparse analysis
// back to their values before any model was read, so that the next model's
// first Newton step builds them for its own constraints.
void reset_state();

}  // namespace solver
