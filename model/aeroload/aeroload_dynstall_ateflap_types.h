// Records of the unified (vek/ATEFlap) dynamic stall model with trailing-edge
// flaps: the input of an aero block's dynstall_vek or dynstall_ateflap
// sub-block and the state of one section.
#pragma once

#include "utils/utils/farray.h"

// Input of one flap section with its flap polars.
struct flapsecinp_type {};

struct dsateflap_input_type {
    fixed_array<double, 3> ais{0.1784, 0.07549, 0.3933};  // attached-flow constants A1, A2, A3
    fixed_array<double, 3> bis{0.8, 0.01815, 0.139};      // attached-flow constants B1, B2, B3
    bool ais_given = false;
    bool bis_given = false;
    double taupre = 1.5;
    double taubly = 6.0;
    fixed_array<flapsecinp_type, 99> flapsecinp{};  // flap sections 1..99
};

// State of the unified model at one section.
struct dsateflap_sec_type {
    int flapsec = 0;     // flap section of the aerodynamic section; 0 none
    double beta = 0.0;   // flap angle (rad)
};
