// Fit of the element damping of chosen bodies to wanted modal damping ratios
// of the linearised structure.
//
// The model file's damping_fit blocks name the element damping file whose
// bodies are fitted, main bodies that share one set of fitted values (twins),
// the external solver program and the wanted damping ratio of chosen modes.
// A host calls damping_fit_define once the model is initialised: one
// damping-ratio equation per mode, six coefficients per element of every
// fitted body; an external program solves the equations (files "dfit_a.bin"
// and "dfit_x.bin" in the working directory), the coefficients become element
// damping matrices, which are written as a damping file for later runs
// (damping code "fie"), and the process ends.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/modalsys.h"
#include "utils/utils/farray.h"

namespace damping_fit {

// One "mode_damp" command: the wanted damping ratio of one mode.
struct mode_damp_type {
    int mode = 0;                             // mode number of the fit's modal system
    double damp = 0.0;                        // wanted ratio to critical damping
    std::unique_ptr<mode_damp_type> next;
};

// One "twin_bodies" command.
struct tdamping_twin_input {
    std::string main_body1;
    std::string main_body2;
    std::unique_ptr<tdamping_twin_input> next;
};

// One damping fit, one per damping_fit block.
struct damping_fit_type {
    modalsys::modalsys_type modal_system;     // every body and external system of the structure
    int nmodes = 0;
    farray<int, 1> imodes;                    // modes taken into the fit, 1..nmodes
    farray<double, 1> eta;                    // wanted damping ratio per mode
    farray<double, 1> weight;                 // 1: a mode_damp command named the mode, else 0
    int nbodies = 0;
    farray<int, 1> ibodies;                   // body numbers of the modal system
    std::unique_ptr<mode_damp_type> mode_damps;  // newest command first
    std::unique_ptr<damping_fit_type> next;
};

// The fits; the block read last stands first.
extern std::unique_ptr<damping_fit_type> damping_fits;
// Element damping file whose bodies are fitted; one for all fits.
extern std::optional<std::string> damp_file;
// The solver command: its words joined by single blanks, one blank behind.
extern std::optional<std::string> cmd_solver;
// Twin commands, newest first; emptied by the set-up of the fit.
extern std::unique_ptr<tdamping_twin_input> ptwins;
// Twin pairs: twin_array(k, 1) the master body, twin_array(k, 2) the twin.
extern int ntwins;
extern farray<int, 2> twin_array;

// Reads one damping_fit block, from the line after its "begin" line through
// its "end" line.
void damping_fit_input(masterfile_type*& masterfile);

// The fit. Never returns: it ends the process with exit status 1, after its
// closing log line when the damping file is written.
[[noreturn]] void damping_fit_define();

// No effect.
void damping_fit_read_damp();

// ---- Phases of the fit, for hosts and tests ----------------------------------------

// The working arrays of one fit run.
struct fit_work_type {
    int nv = 0;                  // fitted bodies
    int n = 0;                   // coefficients, six per element of the fitted bodies
    int nm = 0;                  // equations, one per mode of every fit
    farray<int, 1> vbodies;      // fitted body numbers, ascending
    farray<int, 1> gindex;       // coefficients before fitted body p
    farray<double, 2> totsys;    // nm x n
    farray<double, 1> trgsys;    // nm
    farray<double, 1> x;         // the solver's coefficients, n
};

// Twin pairs and the completed fit records with their modal systems; the
// working arrays sized. Ends the run on an unknown or unfit twin command or a
// mode number outside its fit.
void damping_fit_setup(fit_work_type& w);

// The fitted bodies and their coefficients; the fit equations of every fit,
// scaled to damping ratios.
void damping_fit_equations(fit_work_type& w);

// The words of the solver command, in order.
std::vector<std::string> solver_words(const std::string& command);

// Writes "dfit_a.bin", runs the solver command (when one is set) and reads
// its answer from "dfit_x.bin" into w.x. Ends the run when the command cannot
// be started or fails, or when the answer cannot be read.
void damping_fit_exchange(fit_work_type& w);

// The element damping matrices of the fitted bodies and their twins, the
// damping file.
void damping_fit_write(fit_work_type& w);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace damping_fit
