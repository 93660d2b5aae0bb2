// The BEM induction state of a rotor: the polar grid over the rotor disc
// with its radii and area weights, as far as the rotor aerodynamics reads
// and writes it.
#pragma once

#include "utils/utils/farray.h"

// One point of the rotor polar grid.
struct bem_grid_point_type {
    double a = 0.0;          // axial induction factor
    double wsp_loc = 0.0;    // local free-wind speed at the point (m/s)
    vec3 vfree_gl{};         // free wind at the point, global (m/s)
};

struct bem_state_type {
    int nrad = 0;                         // radial points (sections of blade 1)
    int nazi = 0;                         // azimuth points
    bool grid_a_from_action = false;      // the grid's induction was imposed by the bem_grid_a action
    farray<double, 1> radius_nd;          // radius_nd(1..nrad): radius over the rotor radius
    farray<double, 1> area;               // area(1..nrad+1): cell area per ring; nrad+1 the whole annulus
    farray<bem_grid_point_type, 2> grid;  // grid(1..nazi, 1..nrad)
};
