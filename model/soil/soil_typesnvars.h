// Records of the soil springs: the soil elements with their spring tables,
// read from the soil block and its soil data files, and their soil sections,
// the load points that the load linker ties to the foundation body.
#pragma once

#include <memory>
#include <string>

#include "model/aeroload/aeroload_typesnvars.h"
#include "utils/utils/farray.h"

// One spring table: load per unit length over depth rows and deflection columns.
struct force_input_type {
    std::string component;                 // "lateral", "axial" or "rotation_z"
    int ndefl = 1;                         // number of deflection columns
    farray<double, 1> defls;               // defls(1..ndefl): m, rad for "rotation_z"
    int nz = 0;                            // number of depth rows
    farray<double, 1> zlist;               // zlist(1..nz): global z (m), ascending
    farray<double, 2> f;                   // f(1..nz, 1..ndefl): N/m, N·m/m for "rotation_z"
};

// What the soil_element sub-block and the soil data file gave.
struct soil_input_type {
    std::string filename;                  // soil data file of the following sets
    int set = 0;                           // number of the last set read
    std::string section_distribution = "uniform";
    std::string interpolation_method = "linear";
    double damping_k_factor = 0.0;         // stiffness-proportional damping factor (s)
    int nfi = 0;
    farray<force_input_type, 1> fi;        // fi(1..nfi), one per set
};

// One soil section: its load point and the state at set-up.
struct soil_section_type {
    aero_section_type point;               // load point, set by the load linker
    vec3 pos_g0{};                         // global position at set-up (m)
    mat33 amat_g0{};                       // section-to-global orientation at set-up
    int nfi_k0 = 0;
    farray<double, 1> fi_k0;               // initial stiffness of each spring table at the set-up depth
};

struct soil_element_type {
    std::string body_name;                 // main body that the soil acts on
    int nsec = 0;                          // number of soil sections
    farray<soil_section_type, 1> sec;      // sec(1..nsec), along the centre line
    soil_input_type input;
    base_link_type link_record;            // frame of the element, kept by the load linker
    bool added_stiff_pending = true;
};

struct soil_object_type {
    int nelm = 0;
    farray<soil_element_type, 1> elm;      // elm(1..nelm)
};

namespace soil_typesnvars {
// The soil elements; null without soil input.
extern std::shared_ptr<soil_object_type> soil_object;
// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace soil_typesnvars
