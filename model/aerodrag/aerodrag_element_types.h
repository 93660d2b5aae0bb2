// Records of the aerodynamic drag elements: the input table, the drag
// sections and the element.
#pragma once

#include <string>

#include "model/aeroload/aeroload_typesnvars.h"
#include "utils/utils/farray.h"

struct aerodrag_section_type {
    aero_section_type point;  // place, motion and load, shared with the load linker
    vec3 wsp_gl{};        // free wind at the section, global (m/s)
    vec3 vrel{};          // wind minus structural velocity, section frame (m/s)
    double cd = 0.0;      // drag coefficient
    double diameter = 0.0;  // m
    vec3 flocal{};        // drag per unit length before the start-up factor, section frame (N/m)
};

struct aerodrag_input_sec_type {
    double z = 0.0;         // distance along the body from its first centre-line point (m)
    double cd = 0.0;
    double diameter = 0.0;  // m
};

struct aerodrag_input_type {
    std::string distribution;
    int ndata = 0;
    farray<aerodrag_input_sec_type, 1> sec;  // sec(1..ndata)
};

struct aerodrag_element_type {
    std::string mbdy_name;
    bool update_states = true;
    int nsec = 0;
    farray<aerodrag_section_type, 1> sec;    // sec(1..nsec)
    aerodrag_input_type input;
    base_link_type link_data;  // frame of the element, kept by the load linker
};
