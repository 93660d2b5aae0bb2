// Records of the unified (vek/ATEFlap) dynamic stall model with trailing-edge
// flaps: the input of an aero block's dynstall_vek or dynstall_ateflap
// sub-block and the state of one section.
#pragma once

#include "utils/utils/farray.h"

struct dsateflap_input_type {
    fixed_array<double, 3> ais{0.1784, 0.07549, 0.3933};  // attached-flow constants A1, A2, A3
    fixed_array<double, 3> bis{0.8, 0.01815, 0.139};      // attached-flow constants B1, B2, B3
    bool ais_given = false;
    bool bis_given = false;
    double taupre = 1.5;
    double taubly = 6.0;
};

// State of the unified model at one section.
struct dsateflap_sec_type {};
