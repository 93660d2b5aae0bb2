// Records of the separation-point (SO) dynamic stall model: the input of an
// aero block's dynstall_so sub-block and the state of one section.
#pragma once

#include <memory>

#include "model/aeroload/aeroload_typesnvars.h"

// Constants of the SO model; alfs and alrund in radians.
struct dsso_input_type {
    double dclda = 6.283185307179586;     // slope of the inviscid linear lift, per radian
    double dcldas = 3.141592653589793;    // slope of the fully separated lift at zero lift
    double alfs = 0.6981;                 // end of the plateau of the fully separated lift
    double alrund = 0.6981;               // largest half-width of the rounding
    double taufak = 10.0;                 // lag time constant, chords travelled
};

// State of the SO model at one section.
struct dsso_sec_type {
    double f_dyn = 0.0;
    double f_st = 0.0;
    double f_dyn_old = 0.0;
    double f_st_old = 0.0;
    double alfa0 = 0.0;                   // zero-lift angle of the static polar (rad)
    std::shared_ptr<profdata_type> sepcoef;  // the fully separated lift table
    bool deactivated = false;             // no zero lift in the polar: the section runs on its static polar
};
