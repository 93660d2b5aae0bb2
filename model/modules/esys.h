// External systems: blocks of extra degrees of freedom whose dynamics a user
// library computes, joined to the bodies through constraints. Each system is
// read from an "ext_sys" sub-block of the structure block, its library is
// loaded and sized at once, and its states are integrated by its own Newmark
// scheme inside the coupled Newton iterations of the structure.
//
// Every state vector holds the nr R states first and then the nq Q states;
// the mass, damping, stiffness and effective matrices are ordered the same
// way in rows and columns. The effective matrix is kept as its four blocks.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/body.h"
#include "utils/utils/farray.h"

// The procedures of an external system's user library. Every argument is
// passed by address; the first is the address of the system's data slot.
namespace esys_procs {
using init_t = void (*)(std::int64_t* data_slot, std::int32_t* nr, std::int32_t* nq, std::int32_t* nout,
                        std::int32_t* nvis, std::int32_t* nvis_init, const char* data, std::int64_t data_length);
using initcond_t = void (*)(std::int64_t* data_slot, double* qall, double* qalldot, double* qalldot2);
using update_t = void (*)(std::int64_t* data_slot, const double* time, double* qall, double* qalldot,
                          double* qalldot2, double* meff, double* ceff, double* keff);
using residual_t = void (*)(std::int64_t* data_slot, double* qall, double* qalldot, double* qalldot2, double* qres);
// Action 2: the nvis_init header values; action 1: the nvis values of the state.
using visual_t = void (*)(std::int64_t* data_slot, std::int32_t* action, double* values);
using output_t = void (*)(std::int64_t* data_slot, const double* time, double* output);
using input_t = void (*)(std::int64_t* data_slot, const double* time, const std::int32_t* n, const double* values);
using exit_t = void (*)(std::int64_t* data_slot);
using calc_initcond_t = void (*)(std::int64_t* data_slot, const std::int32_t* node, const double* pos,
                                 const double* amat, const double* vel, const double* omega);
}  // namespace esys_procs

struct esys_type {
    std::string filename;          // file of the user library ("dll", "filename")
    std::intptr_t handle = 0;      // handle of the loaded library; 0 when loading failed
    // Names of the ten procedures in the library and their bound entries.
    std::string proc_name_init = "init";
    esys_procs::init_t proc_init = nullptr;
    std::string proc_name_initcond = "initcond";
    esys_procs::initcond_t proc_initcond = nullptr;
    std::string proc_name_update = "update";
    esys_procs::update_t proc_update = nullptr;
    std::string proc_name_residual = "residual";
    esys_procs::residual_t proc_residual = nullptr;
    std::string proc_name_visual = "visual";
    esys_procs::visual_t proc_visual = nullptr;
    std::string proc_name_viseig = "viseig";
    esys_procs::visual_t proc_viseig = nullptr;
    std::string proc_name_output = "output";
    esys_procs::output_t proc_output = nullptr;
    std::string proc_name_input = "input";
    esys_procs::input_t proc_input = nullptr;
    std::string proc_name_exit = "exit";
    esys_procs::exit_t proc_exit = nullptr;
    std::string proc_name_calc_initcond = "calc_initcond";
    esys_procs::calc_initcond_t proc_calc_initcond = nullptr;
    int ndata = 0;                 // data lines declared by "ndata"
    farray<std::string, 1> sdata;  // the data lines (256 characters each when handed over)
    int nvis = 0;                  // visualisation values per state, returned by init
    int nvis_init = 0;             // visualisation header values (nheader), returned by init
    int nout = 0;                  // output values, returned by init
    int iesys = 0;                 // own index in esys::esyss
    std::string name;              // key of the look-ups; trimmed
    int nq = 0;                    // Q states, returned by init
    int nr = 0;                    // R states, returned by init
    int ndof = 0;                  // nr + nq, the length of every state vector
    int ncolwork = 12;             // columns of workrn and workqn; only grows
    bool first_update = true;      // the next update forms and factorises keffqq
    farray<double, 2> keffrr, keffrq, keffqr, keffqq;  // blocks of the effective matrix
    farray<double, 2> fackeffrr;   // LU factors of keffrr (R-only general systems)
    farray<double, 2> fackeffqq;   // Cholesky or LU factors of keffqq
    farray<double, 2> bfackeffqq;  // band Cholesky factor of keffqq (bandwidth x nq)
    farray<double, 2> meff, ceff, keff;  // mass, damping and stiffness from the library
    farray<double, 2> kadd;        // added stiffness (ndof x ndof), made zero on first request
    farray<int, 1> ipvt;           // pivots of fackeffqq
    int bandwidth = 0;             // stored diagonals of keffqq's band; 0: dense
    bool bfacworkrr = false;       // workrr holds the factorised Schur complement of this update
    int symsys = 0;                // 1: symmetric system
    farray<double, 2> workqr, workrr, workrn, workqn;  // work arrays of the coupled solve
    farray<int, 1> ipvtr;          // pivots of the R-side factors
    farray<double, 1> wrkndof;     // work vector of the coupled Newton step
    farray<double, 2> wrkndofndof; // work matrix
    farray<double, 1> wrkvis;      // visualisation values of the current state (nvis)
    farray<double, 1> output;      // output values (nout)
    farray<double, 1> qall, qalldot, qalldot2;  // states, rates, accelerations
    farray<double, 1> predq, predqdot;          // prediction of the time step
    farray<double, 1> qres;        // residual of the system's own equations
    farray<double, 1> gres;        // constraint forces on the states
    farray<double, 1> totres;      // total residual of the Newton step
    farray<double, 1> inc;         // Newton increment of the states
    std::int64_t data_slot = 0;    // belongs to the user library; never read here
    // Newmark record that integrates the system: its own when its block gave
    // one, otherwise bound to body::newmark by the model driver.
    body::newmark_type* newmark = nullptr;
    farray<double, 2> wrkvisarr;          // visualisation values per visualisation step
    farray<double, 3> wrk_eigen_visarr;   // visualisation values of eigenmodes
    double time_last_output = -1.0;       // time of the last output call
    int iter_last_output = -1;            // Newton iteration of the last output call
    // The factorisation of keffqq, or of the Schur complement of this update,
    // failed: a solve with them stops the run.
    bool fackeffqq_failed = false;
    bool workrr_failed = false;
};

namespace esys {
// All external systems of the run, numbered from 1; nesys in use.
extern farray<esys_type, 1> esyss;
extern int nesys;

// The data block of init: 256 characters per data line.
constexpr int data_line_length = 256;

// ---- Records, input and look-ups -------------------------------------------------

// Adds one default record and returns it; earlier references become invalid
// (the records move), their arrays and bound procedures go with them.
void esys_add(esys_type*& sys);

// Reads the rest of an "ext_sys" block up to and including its "end" line.
void esys_input(masterfile_type*& masterfile, esys_type& sys);

// Index (1..nesys) of the first system of that name, trailing blanks ignored;
// 0 when none has it. No message.
void esys_getindexbyname(std::string_view name, int& index);

// The first system of that name, trailing blanks ignored; null when none has
// it. No message.
void esys_getbyname(std::string_view name, esys_type*& es);

// ---- Library interface ---------------------------------------------------------------

// Loads the library, binds its procedures, calls init and sizes the arrays.
// A library that cannot be loaded or lacks init, initcond, update or
// residual, and negative state counts, end the run after their log lines.
void esys_initialise(esys_type& sys);

// Initial states of every system, once the bodies are placed.
void esys_initcond();

// Hands a system its placement at a node where another object attaches:
// node, global position, rotation matrix, velocity and angular velocity.
void esys_calc_initcond(esys_type& es, int node, const vec3& gpos, const mat33& amat, const vec3& gvel,
                        const vec3& gomega);

// The exit procedure of the system's library, when it has one.
void esys_exit(esys_type& es);

// KADD made ndof x ndof and zero, unless it exists.
void esys_allocate_added_stiffness(esys_type& es);

// ---- Newmark integration ---------------------------------------------------------------

// Library update of mass, damping and stiffness at the time; the blocks of
// the effective matrix, and at the first update the factors of keffqq.
void esys_update(esys_type& es, double time);

// QRES = GRES (the constraint forces), then the library's residual procedure.
void esys_residual(esys_type& es);

// PREDQ = QALL + h*QALLDOT + a2*QALLDOT2, PREDQDOT = QALLDOT + a1*QALLDOT2
// with the coefficients of the system's Newmark record.
void esys_update_predictor(esys_type& es);

// QALL = QALL + factor*INC.
void esys_increment(esys_type& es, double factor);

// DQ(:, j) = K^-1 RESI(:, j) for ncol columns with the effective matrix of
// the last update, by elimination of the Q states; RESI is not changed and
// rows of DQ beyond ndof are not touched.
void esys_solve(esys_type& es, int ncol, const double* resi, int ldresi, double* dq, int lddq);

// ---- Sensors and actions ---------------------------------------------------------------

// "esys" name [only k] [# label] [@ id]: one sensor per output value of the
// system in the output object.
void esys_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

// The values of every "esys" sensor of the object at this output step.
void esys_output_calc(std::string_view status, output_type& object);

// The library's output procedure, at most once per time and Newton iteration.
void esys_output(esys_type& es);

// "esys"/"ext_sys" "control" name: one action in the library's list.
void esys_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions);

// Hands the values (the library's outputs from the action's position on) to
// the input procedure of the system that the action names.
void esys_action_calc(int index, const action_list_type& actions, std::span<const double> values);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace esys
