// Records of the flexible bodies: the two-node beam element of a body.
#pragma once

#include "model/modules/fpm_timoshenko.h"
#include "model/modules/mbe_timoshenko.h"
#include "model/topologi/topologi_timoschenko_types.h"
#include "utils/utils/farray.h"

// One two-node beam element of a body (one entry of the body's element list).
// The record holds its own storage only, so a list of elements may grow by
// copying or moving its records.
struct body_element_type {
    int id = 0;                        // running number among all elements of all bodies, from 1
    int number = 0;                    // element number within the body, 1 to nelem
    bool first_call = true;            // the constant mass blocks are still to be computed
    element_section_type section;      // cross-section and element properties
    element_geometry_type geometry;    // length, node positions and element axes in body axes
    inertia_integrals_type inertia;    // inertia shape integrals, mass blocks, quadratic-velocity terms
    fpm_element_type fpm_data;         // set up only when section.fpm_flag is 1.0
    farray<double, 2> kbody;           // (12, 12) element stiffness in body axes
    farray<double, 2> cbody;           // (12, 12) element damping in body axes
    fixed_array<double, 12> elem_load; // external nodal loads in the element's coordinate order
};
