// Flexible bodies: a moving reference frame carrying a chain of two-node beam
// elements whose nodes move elastically relative to the frame. The module
// holds the Newmark and Newton settings shared by all bodies, and the
// procedures that initialise a body, keep its frame transformations, predict
// and solve its time step, apply point loads and query its motion and section
// loads, and assemble its matrices at the current state.
#pragma once

#include <span>
#include <string_view>

#include "farray.h"
#include "model/genout/genout_typesnvars.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/utils.h"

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
// True once a "newmark" sub-block has been read for the present model.
extern bool newmark_input_done;
// Targets of the first-node views of every body's element 1: node 1 has no
// elastic motion (never written), and loads put there reach no coordinate.
extern fixed_array<double, 6> zerodof;
extern fixed_array<double, 6> dummyext;

// ---- Newmark settings --------------------------------------------------------

// Reads the "newmark" sub-block of the simulation block, from the line after
// its "begin" line up to its "end" line. A second sub-block for the same
// model is skipped with a warning.
void newmark_input(masterfile_type*& masterfile);
// Derives the five Newmark coefficients of nm and sets the run's time step.
void newmark_initialise(newmark_type& nm);

// ---- Body set-up, frame and time step --------------------------------------------

// Sizes a body that the structure input has filled (name, elements with
// their section and geometry, load and damping settings): counts, state
// vectors, matrices, views and the set-up of every element.
void body_initialise(body_type& body);

// Rotation matrix AMAT and its derivatives DAMAT from the Euler parameters;
// with update_euler the parameters first follow the frame's angular velocity
// (Newmark step) or the Newton increment of the rotation (static solution).
void body_transformations_t(body_type& body, bool update_euler);
void body_transformations(body_type& body);

// Newmark predictor of coordinates, velocities and Euler parameters.
void body_update_predictor(body_type& body);

// ---- Loads at body nodes -----------------------------------------------------------

// Undeformed position of a node in frame axes; zero outside 1..nelem+1.
void body_get_nodepos(const body_type& body, int node, vec3& pos);
// Adds a force or a moment given in global axes at a body node to QEXTALL. A
// node outside 1..nelem+1 ends the run with an error line.
void body_external_force(body_type& body, int node, const vec3& force);
void body_external_moment(body_type& body, int node, const vec3& moment);

// ---- Residual, matrix update and block solve -----------------------------------------

// Residual QRES of the body's equations of motion at its current state.
void body_residual(body_type& body);
// The residual at the trial coordinates q (ntot entries), velocities and
// accelerations following from the prediction by the Newmark relations.
void body_residual_q(body_type& body, std::span<const double> q);
// body_update_t(body, true, true).
void body_update(body_type& body);
// Brings the body's matrices and load vectors up to date with its state; the
// first call also builds the constant matrices and the factor of KEFFQQ.
// The gravity loads are added to QEXTALL and the element load vectors; with
// clear_loads those start from zero: the update writes them (the values of
// clearing them first), so that a caller that clears the loads before the
// update need not.
void body_update_t(body_type& body, bool update_euler, bool update_inertia, bool clear_loads = false);
// Solves the effective matrix for nrhs right-hand sides (columns of RESI)
// into the columns of DQ by condensation on the frame block.
void body_solve(body_type& body, int nrhs, const double* resi, int ld_resi, double* dq, int ld_dq);
// As body_solve, for the frame block and the elastic rows from elastic row
// q_first (1 to nq + 1) on; on the banded path the elastic rows before it
// are left undefined and cost no backward solve, the other paths solve for
// all rows.
void body_solve_rows(body_type& body, int nrhs, const double* resi, int ld_resi, double* dq, int ld_dq,
                     int q_first);
// As body_solve_rows when the elastic rows of RESI before elastic row
// q_first are zero (the gradients of constraints that reach the body from
// that row on): on the banded path those rows are neither read nor written.
void body_solve_rows_from(body_type& body, int nrhs, const double* resi, int ld_resi, double* dq, int ld_dq,
                          int q_first);
// body_solve_rows_from on ncol columns given one by one: column k of RESI
// (ntot rows) at resi[k], its solution into dq[k]. Each column gets the
// solve it gets among the columns of one body_solve_rows_from call; on the
// banded path all go through the solves together.
void body_solve_columns_from(body_type& body, int ncol, const double* const* resi, double* const* dq, int q_first);
// As body_solve for one right-hand side when the forward solve of the
// banded path is known for its first n_known elastic rows (y_known): those
// rows of U^-T B_q cost no solve. The other paths solve the whole.
void body_solve_forward_known(body_type& body, const double* resi, double* dq, const double* y_known,
                              int n_known);
// body_solve_rows for one right-hand side of each of m bodies (bodies[k],
// resi[k], dq[k], q_first[k]), each with the result it gets alone; where
// the processor has AVX, the condensations that take the right-hand side
// along go side by side for bodies of one shape.
void body_solve_rows_side_by_side(int m, body_type* const* bodies, const double* const* resi, double* const* dq,
                                  const int* q_first);
// body_solve_forward_known for m bodies (bodies[k], resi[k], dq[k],
// y_known[k], n_known[k]), each with the result it gets alone; the banded
// backward solves of bodies of one shape go side by side.
void body_solve_forward_known_side_by_side(int m, body_type* const* bodies, const double* const* resi,
                                           double* const* dq, const double* const* y_known, const int* n_known);

// ---- Point, node and section queries ---------------------------------------------------

// Position, velocity and acceleration (global axes) of the point at axial
// coordinate x and section offsets xy of an element; each only when asked.
void body_get_state(const body_type& body, body_element_type& elem, double x, const fixed_array<double, 2>& xy,
                    bool do_pos, bool do_vel, bool do_acc, vec3& pos, vec3& vel, vec3& acc);
// Acceleration (frame axes) of a point at section offsets xy of an end node
// (iend 1 or 2) of element ielem; acc untouched for another element or end.
void body_get_nodeacc(const body_type& body, int ielem, int iend, const fixed_array<double, 2>& xy, vec3& acc);
// Rotation matrix (section to global axes) of the section at x.
void body_get_state_rot2(const body_type& body, body_element_type& elem, double x, mat33& mat);
// Euler parameters, angular velocity and angular acceleration (global axes)
// of the section at x; each only when asked.
void body_get_state_rot(const body_type& body, body_element_type& elem, double x, bool do_rot, bool do_omega,
                        bool do_alpha, utils::vec4& euler, vec3& omega, vec3& alpha);
// Load through an end section (iend 1: first node, else second) of an
// element, and the elastic translation and rotation of that node; icoord 2
// global axes, 3 element axes, otherwise frame axes.
void body_get_node_forces(const body_type& body, const body_element_type& elem, int iend, int icoord, vec3& vec);
void body_get_node_moments(const body_type& body, const body_element_type& elem, int iend, int icoord, vec3& vec);
void body_get_node_dofs_defl(const body_type& body, const body_element_type& elem, int iend, int icoord,
                             vec3& vec);
void body_get_node_dofs_rot(const body_type& body, const body_element_type& elem, int iend, int icoord, vec3& vec);
// The first body of that name (trailing blanks ignored); null with a log line
// when there is none.
void body_get_from_name(body_type*& result, std::string_view body_name);

// Derivatives of the residual with respect to the coordinates by forward
// differences under the current prediction; the matrix is handed out when
// keff is given. The body keeps the last perturbed state.
void check_keff(body_type& body, farray<double, 2>* keff = nullptr);

// ---- Concentrated masses and matrices on demand -------------------------------------

// Appends one zero record to a body's concentrated masses.
void inc_body_conc_mass_array(farray<body_conc_mass_type, 1>& conc_mass, int& nconc_mass);
// Mass blocks and quadratic-velocity terms of every concentrated mass at the
// body's current state; the constant terms at a record's first call.
void body_update_concentrated_mass(body_type& body);

// Create the added stiffness, damping or mass, or the hydrodynamic added mass
// (with its frame-axes copy), zero, on the first request.
void body_allocate_additional_stiffness(body_type& body);
void body_allocate_additional_damping(body_type& body);
void body_allocate_additional_mass(body_type& body);
void body_allocate_mhyd(body_type& body);

// Negated forward-difference derivative of the loads that the update adds to
// QEXTALL, with respect to every coordinate (ntot x ntot, the caller's).
void body_added_stiffness(body_type& body, farray<double, 2>& kadd_num);

// ---- Definiteness of the body matrices -----------------------------------------

// info 0 when the n x n matrix a (leading dimension lda) is definite: the
// real parts of its eigenvalues have the sign of the dominant one, up to a
// relative 1e-14; -1 when not, or when its eigenvalues cannot be computed.
void check_def(int n, const double* a, int lda, int& info);

// ---- Rigid-body mass properties ------------------------------------------------------

// The 6 x 6 rigid-body mass matrix of the body about the point origin, in
// global axes, from the frame mass block MRR at the current frame position
// and orientation: rows and columns 1-3 translation of the point, 4-6
// rotation about axes through it. Total mass m = m_rigid(1,1), centre of
// gravity relative to origin (m_rigid(2,6), -m_rigid(1,6), m_rigid(1,5))/m,
// inertia tensor about origin m_rigid(4:6,4:6).
void body_rigid_global_mass(const body_type& body, const vec3& origin, mat66& m_rigid);

// Newmark and solver settings, the frame-fixed node's views and the body
// numbering back to their values before any model was read.
void reset_state();

}  // namespace body
