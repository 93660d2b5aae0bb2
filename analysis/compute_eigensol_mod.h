// Eigenvalue analysis of one computation (an operational point or a step of
// the rotor-speed sweep): the eigen-solution of the first-order state matrix,
// the tracked order of the modes and the modal results.
//
// State vector of the eigen-problem: the noffset aerodynamic states (inflow
// states with dynamic inflow, then dynamic-stall states unless they are
// quasi-steady), the nphis_modal modal displacements, as many modal
// velocities and, with the controller included, the controller states.
#pragma once

#include <complex>
#include <string>
#include <string_view>

#include "utils/utils/farray.h"

namespace compute_eigensol_mod {

// "STRUCTURAL" or "AEROELASTIC" (16 characters in the files of the system);
// compared trimmed and with exact case.
extern std::string type_eigensol;
// Structural DOFs of the modal problem (all, or those of the three-bladed
// substructure in a blade-only analysis).
extern int ndofs_modal;
// Reduced (modal) coordinates of the modal problem.
extern int nphis_modal;
// Aerodynamic states at the head of the state vector.
extern int noffset;
// Residual norm of each eigen-solution: (states, computations), in the order
// of system_data::ceval.
extern farray<double, 2> residuals;

// Aerodynamic output matrices of the aeroelastic modes: the state vector of
// the point mapped to the structural DOF displacements, the inflow states,
// the dynamic-stall states and the aerodynamic section forces; the _1 and _2
// forms hold the columns of the quasi-steady and of the dynamic states.
extern farray<double, 2> cmat_aeroelas;
extern farray<double, 2> cmat_aerodyn_di;
extern farray<double, 2> cmat_aerodyn_ds;
extern farray<double, 2> cmat_aeroforce;
extern farray<double, 2> cmat_aeroelas_1;
extern farray<double, 2> cmat_aerodyn_di_1;
extern farray<double, 2> cmat_aerodyn_ds_1;
extern farray<double, 2> cmat_aeroforce_1;
extern farray<double, 2> cmat_aeroelas_2;
extern farray<double, 2> cmat_aerodyn_di_2;
extern farray<double, 2> cmat_aerodyn_ds_2;
extern farray<double, 2> cmat_aeroforce_2;

// All eigenvalues and right eigenvectors of the real n x n state matrix a,
// in ascending order of their imaginary parts, with the infinity norm of
// each residual, into the slice system_data::inow of the eigen-solution
// store. ierr: 0, the error code of the eigen-solver, or -1 when the store
// cannot hold the solution (then an error line and the global error flag).
// On failure the store is not touched.
void eigensol(int n, const farray<double, 2>& a, int& ierr);
// The error line of the analysis after eigensol failed with ierr: the solver's
// own line (" error with LAPack-routine dgeevx, ...") says only its code, so
// this names the computation, the order of the state matrix and, where the
// matrix holds values that are not finite (a stiffness, damping or mass that
// overflowed), how many and the first of them. Nothing for a matrix the
// store refused (its error line is written already).
void log_solver_failure(int n, const farray<double, 2>& a, int ierr);

// Puts the eigen-solution of computation inow into the tracked mode order:
// structural modes by Rayleigh quotient and frequency, tracked from the
// computation before by MAC; aeroelastic modes without their
// negative-frequency members, tracked from the point before (or from the
// structural reference modes at the first point), the lightly damped modes
// kept among the first nmodes_final from the second point on. A computation
// is sorted once.
void sortmodes();

// Stores frequencies, damping ratios, modal masses and mode shapes of the
// sorted modes of computation inow in result_data.
void savemodes();

// Pairs the modes of set 1 with those of set 2 by the modal assurance
// criterion weighted by exp(-f d) of the eigenvalue distance d (the
// frequency difference at the first point, the complex distance later;
// f = system_data::factor_eigenvalue_distance). isort(l) is the index in set
// 2 of the mode that continues mode l of set 1. Methods: "freq" (identity),
// "maxall" (best rows first, the first min(2 nsort, nev1) rows ordered by
// their best value) and "maxrow" (rows in order); each candidate is given
// once. Another method leaves isort as it was. The mode shapes are the
// first ndof rows of the columns of cevecs1 and cevecs2; nev1 <= nev2.
// With keep_light_modes, "maxall" first serves the lightly damped modes of
// set 1 (damping ratio below 10 %) from the lightly damped roots of set 2
// (below 20 %, not real): by MAC while the weighted MAC is at least 1e-4,
// else the nearest free such root; the other modes then choose as above.
// A lightly damped root of set 2 left over within the frequency band of set
// 1 then replaces an aerodynamic or overdamped root, in the row that matches
// it best.
void sort_evecs_after_mac(int ndof, int nev1, const farray<std::complex<double>, 1>& ceval1,
                          const farray<std::complex<double>, 2>& cevecs1, int nev2,
                          const farray<std::complex<double>, 1>& ceval2,
                          const farray<std::complex<double>, 2>& cevecs2, std::string_view sortmethod, int nsort,
                          farray<int, 1>& isort, bool keep_light_modes = false);

}  // namespace compute_eigensol_mod
