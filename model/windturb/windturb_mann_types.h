// Records of a Mann turbulence box as the free wind holds them: the input
// record and the run-time state. The turbulence-box code completes them.
#pragma once

struct mann_input_type {
    int dont_scale = 0;  // 1: the turbulence scalings are bypassed
};

struct mann_runtime_type {};
