// Records of the hydrodynamic elements: the section input table, the
// hydrodynamic sections and the element. A section's leading member is its
// load point, which the load linker places on the structure, fills with the
// section's global frame and motion and reads the four load totals from
// (distributed force and moment per length, concentrated force and moment,
// section axes).
#pragma once

#include <string>

#include "model/aeroload/aeroload_typesnvars.h"
#include "utils/utils/farray.h"

struct hydro_section_type {
    aero_section_type point;  // place, frame, motion and load totals, shared with the load linker
    vec3 wvel{};              // water particle velocity, global (m/s)
    vec3 wacc{};              // water particle acceleration, global (m/s2)
    double wpres = 0.0;       // dynamic wave pressure (Pa)
    fixed_array<double, 2> cm{};    // added-mass coefficients, section x and y
    fixed_array<double, 2> cd{};    // drag coefficients, section x and y
    fixed_array<double, 2> a_fk{};  // area of the inertia term of the water acceleration alone (m2)
    double a_cm = 0.0;        // reference area of the added-mass term (m2)
    double diameter = 0.0;    // drag diameter (m)
    double thickness = 0.0;   // wall thickness (m)
    double radius = 0.0;      // outer radius (m)
    double a_out = 0.0;       // outer area (m2)
    double a_wall = 0.0;      // 2 pi radius thickness (m2)
    double i_wall = 0.0;      // pi radius^3 thickness (m4)
    double r_int = 0.0;       // internal radius (m)
    double a_int = 0.0;       // internal (flooded) area (m2)
    double a_wall_int = 0.0;  // 2 pi r_int thickness (m2)
    double c_torsion = 0.0;   // torsional friction coefficient
    double c_rot = 1.0;       // rotation-induced transverse force coefficient
    // Separate contributions to the loads, section axes (N/m, N m/m, N, N m).
    vec3 fm{}, fd{}, fb{}, mb{}, fdyn{}, cfb{}, cmb{}, cfdyn{}, cfdrag{}, cfm{};
    double cd_axial = 0.0;    // quadratic axial drag (point value)
    double cm_axial = 0.0;    // axial added mass (point value)
    double cl_axial = 0.0;    // linear axial damping (point value)
    fixed_array<double, 2> i_out{};  // second moments of the outer area (m4)
    fixed_array<double, 2> i_int{};  // second moments of the internal area (m4)
};

struct hydro_element_input_type {
    std::string hydrosections;   // "uniform" or "auto"
    int nhydrosec = 0;
    int nsec = 0;                // rows of the section table
    int sec_type = 1;            // 1: rows of sec, otherwise rows of sec_gen
    farray<double, 2> sec;       // sec(row, 1..13), tubular sections
    farray<double, 2> sec_gen;   // sec_gen(row, 1..15), sections of general shape
};

struct hydro_element_type {
    std::string mbdy_name;        // main body that carries the element
    bool buoyancy = false;
    bool update_states = true;    // the sections follow the structure at every evaluation
    int nsections = 0;
    farray<hydro_section_type, 1> sec;  // sec(1..nsections), along the main body
    hydro_element_input_type input;
    base_link_type link_data;     // frame of the element, kept by the load linker
    bool update_kinematics = true;  // water kinematics at every evaluation, not only the first of a step
    bool addedmass = true;        // the added mass is carried by the body mass matrices
};
