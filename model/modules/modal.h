// Eigenanalysis of the structure's flexible bodies, joined rigidly at their
// constraint nodes, about the bodies' present state.
//
// The nodes of all bodies are numbered in one sequence, six degrees of
// freedom (DOFs) each: three translations along the global axes, then three
// rotations about them. Every constraint becomes a fixed pattern of linear
// rows over these DOFs; a column-pivoted QR factorisation of the rows picks
// the independent DOFs and gives the matrix RMAT that expresses all DOFs
// through them.
#pragma once

#include <complex>
#include <string>
#include <string_view>

#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

namespace modal {

// One body of the analysed structure.
struct modal_body_type {
    body_type* b = nullptr;      // the body in the structure's body list
    vec_view_t<int> nindex;      // the body's section of modal_nindex: global node of each body node
    mat_view m, c, k;            // the body's diagonal blocks of gm, gc and gk
    vec3 r;                      // frame origin in global axes when the analysis began
};

// Global node number of every node (entry k holds k after an analysis).
extern farray<int, 1> modal_nindex;
// One record per body, in the order of the structure's body list.
extern farray<modal_body_type, 1> modal_bodies;
// Mass, damping and stiffness matrices over all node DOFs of the structure.
// After the reduction they hold the n x n matrices over the independent DOFs.
extern farray<double, 2> gm, gc, gk;
// Work product of a full matrix with RMAT (6N x n).
extern farray<double, 2> temp;
// Eigenproblem: state or system matrix q, inverse stiffness ainv, the
// matrices a and b of the undamped problem.
extern farray<double, 2> a, b, ainv, q;
// Eigenvalues (rad/s) and eigenvectors (by column).
extern farray<std::complex<double>, 1> eval;
extern farray<std::complex<double>, 2> evec;
// Per mode: damped and natural frequency (Hz), logarithmic decrement (per cent).
extern farray<double, 1> fd, fn, logd;

// Natural frequencies, damping and mode shapes of the structure's bodies,
// written to the result file filename; damped: with the damping matrix.
void modal_do_structure(structur_type& strc, std::string_view filename, bool damped);

// True when the node index holds the number.
bool modal_indexfound(int number);
// Every entry of the node index equal to oldnr becomes newnr.
void modal_replacenodeindex(int oldnr, int newnr);

// ---- Phases of the analysis ---------------------------------------------------------

// Numbers the bodies and their nodes: sets every body's modal_number, the
// node index and the body records. Returns the total node count N.
int modal_number_nodes(structur_type& strc);

// The constraint rows G x = 0 over the 6N node DOFs, in the first rows of
// gmat (allocated here with 6N columns and at least 6N rows). Returns the
// number of rows. Needs the numbering of modal_number_nodes.
int modal_constraint_rows(const structur_type& strc, int nnode, farray<double, 2>& gmat);

// Eliminates the constraint rows: rmat (ndof x n) expresses all DOFs through
// the n independent ones, its columns in the pivot order of the QR
// factorisation, its rows in the global DOF order. gmat is factorised in
// place. Returns n.
int modal_eliminate(int ndof, int nrow, farray<double, 2>& gmat, farray<double, 2>& rmat);

// Adds the numerical stiffness of every body's external loads to the body's
// added stiffness kadd (created when the body has none).
void modal_added_stiffness(structur_type& strc);

// Creates gm, gc and gk over the 6N node DOFs, all zero.
void modal_global_matrices(int nnode);

// The transformation of a body from its own coordinates (frame translation,
// frame rotation in body axes, elastic DOFs of the further nodes in body axes)
// to the global DOFs of its nodes: a body matrix X becomes TMAT X TMAT^T.
farray<double, 2> modal_body_tmat(const body_type& b);

// Points the views of body i at its diagonal blocks of gm, gc and gk (offset
// o rows and columns) and fills them with the body's mass, damping and
// stiffness and its added mass, damping and stiffness, in body coordinates.
void modal_body_blocks(structur_type& strc, int i, int o);

// X = TMAT X TMAT^T for a body block X.
void modal_transform_block(const mat_view& x, const farray<double, 2>& tmat);

// Replaces gm, gc and gk by RMAT^T G RMAT (n x n).
void modal_reduce(const farray<double, 2>& rmat);

// Number of modes kept for the visualisation file: min(n, 40) / 2.
int modal_visualised_modes(int n);

// When a visualisation file is requested, gives the structure's frequencies
// and damping values and every body's eigenmode frames the sizes for n
// independent DOFs.
void modal_visualisation_storage(structur_type& strc, int n);

// Damped modes of the reduced matrices in first-order form: fd, fn and logd
// sorted by natural frequency (2n entries, a complex pair at two adjacent
// positions), eval and evec in the solver's order; order(k) is the solver's
// position of sorted position k. A singular stiffness matrix
// or a zero eigenvalue of the state matrix is refused: error line, error
// flag, false.
bool modal_damped_solution(structur_type& strc, int n, farray<int, 1>& order);

// Undamped modes of the reduced mass and stiffness: the columns of gm and gk
// are scaled by the reciprocal stiffness diagonal (tscale), fd, fn and logd
// follow the solver's order of rising natural frequency (n entries). A zero
// stiffness diagonal, a singular stiffness, a failed eigen-solution or a zero
// eigenvalue is refused: error line, error flag, false.
bool modal_undamped_solution(structur_type& strc, int n, farray<double, 1>& tscale);

// Writes the result file: header, then per mode the damped frequency, natural
// frequency and logarithmic decrement; damped: the absolute values of the
// even sorted positions of the 2n modes, else the n undamped modes with their
// signs. A file that cannot be opened or written ends the run.
void modal_result_file(std::string_view filename, int n, bool damped);

// Number of modes written as mode animation files for n independent DOFs.
int modal_animated_modes(int n, bool damped);

// Name of the mode animation file of mode j of frequency freq (Hz) and, on the
// damped path, logarithmic decrement logdecr (per cent).
std::string modal_mode_file_name(int j, double freq, double logdecr, bool damped);

// Writes the mode animation files into the folder of the result file, fills
// the bodies' eigenmode frames for the visualisation file, releases the
// eigen-solution and hands the eigenmodes to the visualisation output.
void modal_mode_files(structur_type& strc, std::string_view filename, int n, bool damped,
                      const farray<double, 2>& rmat, const farray<int, 1>& order, const farray<double, 1>& tscale);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace modal
