// A main body's cross-section properties: the timoschenko_input sub-block and
// the cross-section data file it names (classic and fully populated layouts),
// the distributed damping sub-block, and the section, geometry and damping
// data of each beam element of the main body.
#pragma once

#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_timoschenko_types.h"
#include "utils/utils/farray.h"

namespace topologi_timoschenko {

// Walk state of get_damping_data_section, carried from one element of a main
// body to the next: the section from which the search starts and the carried
// start point (position and three values).
extern int isec0;
extern damping_section_type sec0;

// Reads a timoschenko_input sub-block (the line after its begin line up to
// its "end" line), then loads the chosen table of the cross-section data
// file. Every error ends the run.
void timoschenko_input(masterfile_type*& masterfile, timoschenko_input_type& ti);

// Loads set/subset of the cross-section data file ti.filename, classic layout
// (19 columns) and fully populated layout (30 columns). Every error ends the run.
void read_timoschenko_data(timoschenko_input_type& ti);
void read_timoschenko_data_fpm(timoschenko_input_type& ti);

// Reads a damping_distributed or damping_posdef_distributed sub-block into a
// new record. Every error ends the run.
void damping_input(masterfile_type*& masterfile, damping_input_type& damping, std::string_view mbdy_name = "");

// Geometry and section properties of the element from pos1 to pos2 (relative
// curve positions, 0 <= pos1 < pos2 <= 1) of a main body whose current body
// starts at r0 (main-body axes): node positions on the elastic axis, element
// frame, section means over the element, centre offsets, mass per length and
// the fully populated stiffness at the element's integration points.
// mbdy_name, the main body's name, is quoted when the element cannot be formed.
void get_timoschenko_data_section(const timoschenko_input_type& ti, c2def_input_type& c2, double pos1, double pos2,
                                  const vec3& r0, element_geometry_type& geo, element_section_type& sec,
                                  std::string_view mbdy_name = "");

// Damping coefficients of element ielem (counted from 1 over all bodies of the
// main body, called in element order) from the main body's damping sections,
// or from its six damping values when it has none (damping_sections null).
// damp_coef: the main body's six damping values in command order; damp_type:
// its damping model code ("kbw", "pos", ...); rr: relative node positions
// (1:number of nodes). Under "kbw" shear-centre offsets above 1e-8 are set to 0
// with a warning.
void get_damping_data_section(const damping_input_type* damping_sections, const fixed_array<double, 6>& damp_coef,
                              std::string_view damp_type, const farray<double, 1>& rr, int ielem,
                              element_section_type& sec);

}  // namespace topologi_timoschenko
