// Run settings, operational points, dimensions of the analysis model and the
// matrices the analysis computes: linearised aerodynamics, open-loop and
// closed-loop state-space systems, controller matrices and eigen-solutions.
// Arrays start unallocated; their writers allocate them once the sizes are known.
#pragma once

#include <complex>
#include <string>

#include "analysis_model_types.h"
#include "analysis_types.h"
#include "farray.h"

namespace system_data {

// Run settings and switches
extern std::string wmxfile;                      // path of the model file given on the command line (512)
extern std::string controller_input_filename;    // output file of the controller-tuning command (512)
extern int matrixwriteout;                       // which system matrices the matrix-saving commands write (1 to 4)
extern int verbose;                              // verbosity of the computations' log output; tested as at least 1
extern bool precision;                           // full-precision text output of the writers
extern bool blade_only;                          // analyse the blade substructure alone
extern bool include_induction;                   // include induction in the steady state
extern bool include_tipcorrect;                  // include the tip correction
extern bool include_torsiondeform;               // include the torsional deformation of the blades
extern bool include_controller;                  // include the controller
extern bool compute_grads;                       // compute the steady-state gradients
extern bool modal_vs_wind;                       // structural modal results against wind speed instead of rotor speed
extern bool quasi_steady_ds;                     // quasi-steady dynamic stall
extern int dyninflow;                            // inflow model of the aerodynamic states: 0 frozen, 1 quasi-steady, 2 dynamic
extern bool standstill;                          // standstill (parked) computation
extern bool frozen_wake;                         // set at start-up; no computation consults it
extern bool aeroelas_vs_rpm;                     // results against rotor speed instead of wind speed
extern bool wind_computation;                    // the eigenvalue analysis runs over points given by wind speed
extern bool operational_data_file_wind;          // the analysis block asks for the operational data file with wind speeds
extern bool torque_limits;                       // torque limits for the optimal-operation computation
extern bool use_a_ct_table;                      // the induction uses the table of axial induction against thrust coefficient
extern double factor_eigenvalue_distance;        // factor of the eigenvalue distance in mode tracking and sorting
extern int phi_per_node;                         // modal coordinates per node
extern int nmodes_final;                         // modes kept after the eigenvalue analysis
extern int npoints;                              // points of the modal analysis
extern int inow;                                 // index of the operational point being computed
extern convergence_limits_type steady_state_convergence_limits;  // limits of the BEM, steady-state and optimal-operation iterations

// Optimal operation and controller tuning (SI units; speeds of rotation in
// rad/s)
extern double minwind;                           // lowest wind speed of the optimal-operation range
extern double maxwind;                           // highest wind speed of the optimal-operation range
extern double stormwind;                         // storm wind speed
extern int noptiwinds;                           // wind speeds of the optimal-operation computation
extern double mingen;                            // lowest generator speed
extern double maxgen;                            // highest generator speed
extern double stormgen;                          // generator speed above the storm wind speed
extern double minpitch;                          // lowest pitch angle
extern double maxpow;                            // rated power
extern double refpow;                            // reference power of the optimal-operation computation
extern double opt_lambda;                        // optimal tip-speed ratio
extern double gearratio;                         // gear ratio
extern int prvs_turbine;                         // turbine kind of the optimal-operation computation (1: pitch-regulated, variable speed)
extern bool constant_power;                      // constant power above rated in the controller tuning
extern bool rotorspeed_gs;                       // gain scheduling on rotor speed
extern int n_gain_scheduling;                    // order of the gain scheduling: 1 linear, 2 quadratic
extern double ksi_pole_part;                     // damping ratio of the controller pole, partial load
extern double ksi_pole_full;                     // damping ratio of the controller pole, full load
extern double omega_pole_part;                   // frequency of the controller pole, partial load
extern double omega_pole_full;                   // frequency of the controller pole, full load
extern double maxfreq;                           // highest frequency of the frequency responses
extern int nfreqs;                               // frequencies of the frequency responses
extern int iregion1;                             // controller-region bounds (operational-point indices)
extern int iregion2;
extern int iregion3;
extern int iregion4;

// Operational points and per-point records
extern farray<double, 2> operation_data;         // quantity x point: wind speed, pitch, rotor speed (controller variant adds more)
extern int nops_x;                               // states of the user-defined controller
extern int nops_u;                               // inputs of the user-defined controller
extern int nops_y;                               // outputs of the user-defined controller
extern farray<double, 2> optimal_ops_data;       // 5 x wind speeds: wind speed, pitch, rotor speed, power, thrust
extern farray<opstate_mat_type, 1> opstate_mat;  // per-point structural matrices (0:model_data::nopstate)

// Dimensions of the analysis model. A name ending in 3 counts for the three-
// bladed substructure with nblades3 blades, one ending in _n for the model's
// own nblades blades, one ending in _bld per blade.
extern int nblades;                              // number of blades of the model
extern int nblades3;                             // number of blades of the three-bladed substructure; never changed
extern double dnblades;                          // number of blades as a real
extern double coleman_sym_factor;                // factor of the symmetric multi-blade coordinate
extern double coleman_assym_factor;              // factor of the cosine and sine multi-blade coordinates; never changed
extern bool groundfixedsubstructure;             // the model has a ground-fixed substructure
extern int ndofs;                                // structural degrees of freedom
extern int ndofs3;
extern int ndofs_n;
extern int ndofs_esys;                           // degrees of freedom of the external systems
extern int ndofs_esys_assembled;                 // assembled degrees of freedom of the external systems
extern int ncsts_esys;                           // constraints of the external systems
extern int nbearings;                            // bearings
extern int nbearings_n;
extern int nfree_bearings;                       // free bearings
extern int nflaps_dof;                           // flap degrees of freedom
extern int nphis;                                // modal (reduced) coordinates
extern int nphis3;
extern int nphis_n;
extern int naerosections;                        // aerodynamic sections per blade
extern int naeroforces;                          // aerodynamic force components
extern int naeroforces_bld;
extern int naeroforces_n;
extern int naerostates;                          // aerodynamic states (dynamic stall and dynamic inflow)
extern int naerostates_bld;
extern int naerostates_ds;                       // dynamic-stall states
extern int naerostates_ds_bld;
extern int naerostates_ds_n;
extern int naerostates_di;                       // dynamic-inflow states (0 when the inflow is frozen)
extern int naerostates_di_bld;
extern int naerostates_di_n;
extern int n_dynamic_states;                     // dynamic aerodynamic states of the reduction
extern int n_quasi_steady;                       // quasi-steady aerodynamic states of the reduction
extern int ndim;                                 // dimension of the open-loop state vector
extern int ndim_u;                               // system inputs
extern int ndim_y;                               // system outputs
extern int ndim_xc;                              // controller states
extern int ndim_uc;                              // controller inputs
extern int ndim_yc;                              // controller outputs
extern int ndim_ase;                             // closed-loop state vector
extern int ndim_y_ase;                           // closed-loop outputs
extern int ndim_z_ase;                           // closed-loop z vector
extern int ndim_utcl;                            // closed-loop inputs
extern int ndim_ztcl;                            // closed-loop measured outputs

// Linearised aerodynamics and steady forces
extern farray<double, 2> aero_fmat_displ;        // force derivatives by structural displacements
extern farray<double, 2> aero_fmat_vel;          // force derivatives by structural velocities
extern farray<double, 2> aero_fmat_ds;           // force derivatives by dynamic-stall states
extern farray<double, 2> aero_fmat_di;           // force derivatives by dynamic-inflow states
extern farray<double, 2> aero_fmat_wind;         // force derivatives by wind inputs
extern farray<double, 2> aero_fmat_wind_loc_v;   // force derivatives by local wind velocities
extern farray<double, 2> aero_fmat_beta;         // force derivatives by flap angles
extern farray<double, 2> aero_ku2ds;             // structural displacement to dynamic-stall states
extern farray<double, 2> aero_cu2ds;             // structural velocity to dynamic-stall states
extern farray<double, 2> aero_ku2di;             // structural displacement to dynamic-inflow states
extern farray<double, 2> aero_cu2di;             // structural velocity to dynamic-inflow states
extern farray<double, 2> aero_b2ds_wind;         // wind inputs to dynamic-stall states
extern farray<double, 2> aero_b2ds_wind_loc_v;   // local wind velocities to dynamic-stall states
extern farray<double, 2> aero_b2di_wind;         // wind inputs to dynamic-inflow states
extern farray<double, 2> aero_b2di_wind_loc_v;   // local wind velocities to dynamic-inflow states
extern farray<double, 2> aero_b2di_beta;         // flap inputs to dynamic-inflow states
extern farray<double, 2> aero_ds2di;             // dynamic-stall to dynamic-inflow coupling
extern farray<double, 2> aero_di2ds;             // dynamic-inflow to dynamic-stall coupling
extern farray<double, 2> aero_fds2u;             // forces of dynamic-stall states on the structural DOFs
extern farray<double, 2> aero_fdi2u;             // forces of dynamic-inflow states on the structural DOFs
extern farray<double, 2> aero_tk;                // transformation of displacements for the aerodynamic forces
extern farray<double, 2> aero_tc;                // transformation of velocities for the aerodynamic forces
extern farray<double, 2> aero_tb_wind;           // transformation of the wind inputs
extern farray<double, 2> aero_tb_wind_loc_v;     // transformation of the local wind-velocity inputs
extern farray<double, 2> aero_tb_beta;           // transformation of the flap inputs
extern farray<double, 2> aero_force_tmat;        // section forces to the structural DOFs
extern farray<double, 2> bearing_moment_bmat;    // input matrix of bearing moments
extern farray<double, 2> steadyforce_tk;         // stiffness of the steady forces
extern farray<double, 1> fext0;                  // steady external (aerodynamic) force vector
extern farray<double, 1> fint0;                  // steady internal force vector
extern a_ct_table_type a_ct_table;               // table of axial induction against thrust coefficient
extern farray<double, 1> akima_a_ct_break;       // break points of the Akima spline of that table
extern farray<double, 2> akima_a_ct_coef;        // 4 x intervals: its coefficients
extern bool rayleigh_damp_calculated;            // Rayleigh damping of the whole model computed
extern bool rayleigh_damp_blade_only_calculated;  // Rayleigh damping of the blade-only model computed

// Open-loop, controller and closed-loop systems
extern farray<double, 2> amat;                   // open-loop A
extern farray<double, 2> bmat;                   // open-loop B
extern farray<double, 2> cmat;                   // open-loop C
extern farray<double, 2> dmat;                   // open-loop D
extern farray<double, 2> bvmat;                  // wind-input matrix
extern farray<double, 2> dvmat;                  // wind feed-through matrix
extern farray<double, 2> bvmat_loc_v;            // local wind-velocity input matrix
extern farray<double, 2> dvmat_loc_v;            // local wind-velocity feed-through matrix
extern farray<double, 2> vtmtotv;                // mass matrix in modal coordinates
extern farray<double, 2> vtctotv;                // damping matrix in modal coordinates
extern farray<double, 2> vtktotv;                // stiffness matrix in modal coordinates
extern farray<double, 2> dofbmat;                // system inputs on the DOFs
extern farray<double, 2> inva11a12;              // inv(A11) A12 of the reduction
extern farray<double, 2> inverse_adyn_aero;      // inverse of the aerodynamic state dynamics
extern farray<int, 1> i_dynamic_states;          // indices of the dynamic aerodynamic states
extern farray<int, 1> i_quasi_steady;            // indices of the quasi-steady aerodynamic states
extern farray<double, 2> acmat;                  // controller Ac
extern farray<double, 2> bcmat;                  // controller Bc
extern farray<double, 2> ccmat;                  // controller Cc
extern farray<double, 2> dcmat;                  // controller Dc
extern farray<double, 2> amat_ase;               // closed-loop A
extern farray<double, 2> bmat_ase;               // closed-loop B
extern farray<double, 2> cmat_ase;               // closed-loop C
extern farray<double, 2> dmat_ase;               // closed-loop D
extern farray<double, 2> bvmat_ase;              // closed-loop wind input
extern farray<double, 2> dvmat_ase;              // closed-loop wind feed-through
extern farray<double, 2> bvmat_loc_v_ase;        // closed-loop local wind-velocity input
extern farray<double, 2> dvmat_loc_v_ase;        // closed-loop local wind-velocity feed-through
extern farray<double, 2> emat_ase;               // closed-loop E
extern farray<double, 2> fmat_ase;               // closed-loop F
extern farray<double, 2> fvmat_ase;              // closed-loop Fv
extern farray<double, 2> fvmat_loc_v_ase;        // closed-loop local wind-velocity Fv
extern farray<int, 1> indx_utcl;                 // indices of the closed-loop inputs
extern farray<int, 1> indx_ztcl;                 // indices of the closed-loop measured outputs

// Eigen-solutions
extern farray<std::complex<double>, 2> ceval;    // eigenvalues x points
extern farray<std::complex<double>, 3> cevecs;   // n x n x points: eigenvectors
extern farray<int, 1> evp_sorted;                // sort order of the eigenvalues
extern farray<std::complex<double>, 1> turbine_ceval;  // eigenvalues of the whole-turbine structural model
extern farray<std::complex<double>, 2> turbine_cevecs;  // eigenvectors of the whole-turbine structural model
extern farray<std::complex<double>, 1> blade_ceval;  // eigenvalues of the blade-only model
extern farray<std::complex<double>, 2> blade_cevecs;  // eigenvectors of the blade-only model
extern bool turbine_basis;                       // the whole-turbine eigen-basis is available
extern bool blade_basis;                         // the blade eigen-basis is available

}  // namespace system_data
