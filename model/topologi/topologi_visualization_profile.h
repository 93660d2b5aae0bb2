// Reader of the visualization_profile sub-block of a main body: the shape in
// which the visualisation draws the main body, as a list of sections.
#pragma once

#include <string>

#include "model/genout/genout_typesnvars.h"
#include "utils/utils/farray.h"

namespace topologi_visualization_profile {

// One section of a profile.
struct visualization_profile_section_type {
    fixed_array<double, 4> param{};  // the section's numbers; 1..nparam used
    bool defined = false;            // a "sec" line has filled the section
};

// One profile.
struct visualization_profile_input_type {
    std::string type;  // "cylinder", "cube" or "blade"
    int nsec = 0;
    int nparam = 0;    // numbers per section: 2 for a cylinder, 3 for a cube or a blade
    farray<visualization_profile_section_type, 1> sec;  // sec(1..nsec), in input order, once complete
};

// Reads the sub-block from the line after its "begin" line through its "end"
// line. Returns only for a complete profile; every failure ends the run
// (exit status 1).
void visualization_profile_input(masterfile_type*& masterfile, visualization_profile_input_type& profile);

}  // namespace topologi_visualization_profile
