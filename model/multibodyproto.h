// Driver of the aeroelastic model: reading one model file, initialising the
// model read from it, and, for hosts that run time-domain simulations, the
// time loop with its predictor and corrector steps, the residual of the
// coupled equations and the convergence checks.
#pragma once

#include <string_view>

#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/structure_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace multibodyproto {

// The multibody structure of the model; structure_typesnvars::gpstrc points
// at it from the end of pre_init on.
extern structur_type strc;
// Main body found by the last look-up of the load links.
extern topologi_typesnvars::main_body_input_type* mbdy;
// True while bodies and external systems are integrated in time; false for
// good once a superelement has been built.
extern bool bsimulate;

// Every module's state that reading, initialising and running a model
// builds back to its value before any model was read: structure, bodies,
// constraints, solver book-keeping, rotors, wind, loads, links, outputs,
// user libraries and the analysis block. What the host set for the process
// stays: the log, the unit table, the result writers, the version text and
// the program's settings of system_data.
void reset_model_state();

// Starts from a clean model state (reset_model_state), prepares the global
// run record, logs which model file is opened and from which folder, and has
// the master reader read every block of the file. A host may so read and run
// one model after another in one process.
void readinput(std::string_view filename);

// pre_init, then post_init.
void initialize();

// Beam tables and Newmark coefficients, external systems bound to a Newmark
// record, the structure built into strc and gpstrc pointed at it.
void pre_init();

// Everything that needs the built structure: multipliers, rotors, wind, user
// libraries, forces, load links, matrices at time zero, visualisation,
// structure data files, outputs, hub links, the static equilibrium when
// asked, the dynamic solver.
void post_init();

// Runs the simulation from the present state to the stop time, then finalize.
void simulate();

// Starts the next time step: step number and time, and, while bsimulate
// holds, the predicted state of all bodies and external systems.
void predictorstep();

// Finishes a time step: Newton iterations, iteration report and limit rule,
// outputs, the system eigenanalysis when due and the superelements.
void correctorstep();

// Sets the version text of the model code and logs it.
void echo_version();

// Residual of the coupled equations at the present iterate; iteration 0 is
// the first of a time step or of the static solution.
void residual(int iteration);

// Velocities and accelerations from the positions, body loads cleared, bodies,
// external systems and bearing angle sensors updated.
void correctorandupdate(bool first_iteration);

// Force residual, constraint residual and increment norms (the square root of
// the sum of squares below 1e10, the sum itself from there on) and whether
// all three lie below their limits.
void check_convergence(bool& converged, double& force_residual, double& constraint_residual, double& increment);

// Numbers of the body and external system with the largest force residual,
// of those with the largest increment, and of the constraint with the largest
// residual. An output whose items all have a zero sum is not written.
void check_convergence_loc(int& body_force, int& esys_force, int& body_increment, int& esys_increment,
                           int& constraint);

// Fills a rotor's hub link from its hub_vec command: hub main-body name
// ("old_input": the structure's second body, axis 2), axis number and node
// (0: the shaft body's last node). The shaft is the first body of the main
// body. Fewer than 2 bodies for "old_input", an axis outside +-1..+-3 or a
// node outside 0..the shaft's node count end the run.
void fill_hub_link(hublink_type& hub, std::string_view hub_name, int hub_axis, int hub_node);

}  // namespace multibodyproto

// Ends a run: user libraries and external systems closed, the elapsed time
// logged, the log file closed.
void finalize();
