// Records of the separation-point (SO) dynamic stall model: the input of an
// aero block's dynstall_so sub-block and the state of one section.
#pragma once

// Constants of the SO model; alfs and alrund in radians.
struct dsso_input_type {
    double dclda = 6.283185307179586;
    double dcldas = 3.141592653589793;
    double alfs = 0.6981;
    double alrund = 0.6981;
    double taufak = 10.0;
};

// State of the SO model at one section.
struct dsso_sec_type {};
