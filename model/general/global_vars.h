// Run state of the aeroelastic model, shared across its subsystems: the
// simulation window and time step, the solver choice, the iteration
// statistics of the time loop, animation and visualisation requests, the
// model file name and the constants pi and the degree-radian factors.
#pragma once

#include <optional>
#include <string>

#include "utils/utils/farray.h"

namespace global_vars {

// A request for the visualisation file.
struct visualization_type {
    std::string filename;
    double start_time = 0.0;
    double end_time = 1.0e11;
};

struct global_type {
    double time_stop = 0.0;            // end time of the simulation (s)
    double deltat = 0.0;               // time step (s), from the Newmark settings
    double time = 0.0;                 // current simulation time (s)
    double max_rotor_diameter = 400.0; // largest rotor diameter (m), never below 400
    double log_deltat = 0.0;           // time between iteration summaries (s); 0: none
    int log_counter = 0;               // time steps since the last summary
    int log_nsteps = 1;                // time steps between summaries
    int niter = 0;                     // Newton iterations of the current step
    int iter_min = 500;                // fewest iterations of a step since the last summary
    int iter_max = 0;                  // most iterations of a step since the last summary
    double iter_mean = 0.0;            // sum, then mean, of the iterations since the last summary
    int solvertype = 1;                // 1 dense Newmark, 2 sparse Newmark
    int initial_condition = 1;         // 1 undeflected start, 2 static equilibrium first
    int timestep_nr = 0;               // number of the current time step
    std::string version;               // version text of result-file headers
    std::optional<std::string> animation;  // animation file name, once requested
    std::string model_filename;        // main model file
    std::optional<visualization_type> visualization;
    bool esys_in_animation = true;
    // The constants start in single precision widened to 64 bits and get their
    // full values from global_vars_init.
    double deg2rad = static_cast<double>(3.14159265358979323846f / 180.0f);
    double rad2deg = static_cast<double>(180.0f / 3.14159265358979323846f);
    double pi = static_cast<double>(3.14159265358979323846f);
    vec3 quake{0.0, 0.0, 0.0};         // acceleration added to gravity (m/s2)
    float start_clock = 0.0f;          // clock reading at the end of the model initialisation
};

extern global_type global;

// Sets the constants to their full 64-bit values; nothing else.
void global_vars_init();

// The run record back to its value before any model was read, but for the
// version text, which the host sets once for the process.
void reset_state();

}  // namespace global_vars
