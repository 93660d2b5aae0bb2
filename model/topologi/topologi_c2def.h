// A main body's centre line: the c2_def sub-block of the main_body block, the
// Akima splines of position and twist over the normalised curve length, and
// the position, twist and section-frame queries along it.
//
// The normalised curve length s is the length of the polyline through the
// section points from the first section, divided by its total: 0 at the
// first section, 1 at the last. A section frame is a 3x3 matrix whose column
// j is the section's j-th axis in main-body coordinates; column 3 runs along
// the centre line towards increasing s.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "utils/utils/farray.h"

// One section point of a centre line.
struct c2def_section_type {
    double x = 0.0;        // point on the centre line, main-body frame (m)
    double y = 0.0;
    double z = 0.0;
    double twist = 0.0;    // twist (rad); positive turns the section x axis towards y
    bool defined = false;  // a sec line has given this row
};

// One main body's centre line and its splines.
struct c2def_input_type {
    int nsec = 0;                          // number of sections
    int nintervals = 0;                    // spline intervals; 0 until the splines are built
    farray<c2def_section_type, 1> sec;     // (1:nsec), by section number
    farray<double, 1> x_s_break;           // break points (normalised curve length) of the x spline
    farray<double, 1> y_s_break;
    farray<double, 1> z_s_break;
    farray<double, 1> tw_s_break;
    farray<double, 2> x_s_coef;            // (1:4, 1:nintervals+1) cubic coefficients of the x spline
    farray<double, 2> y_s_coef;
    farray<double, 2> z_s_coef;
    farray<double, 2> tw_s_coef;
    bool splines_built = false;
};

namespace topologi_c2def {

// Tangent of the latest get_body_posnorientation call (not normalised).
extern vec3 tangent;

// Reads a c2_def sub-block (the line after "begin c2_def" up to its "end"
// line) into a new record. Every input error ends the run. mbdy_name, the
// main body's name, is quoted in the messages that concern the whole line.
void c2_def_input(masterfile_type*& masterfile, c2def_input_type& c2def, std::string_view mbdy_name = "");

// "main body <name>" for the messages of a main body's sub-blocks; a blank
// name (no name line before the sub-block) is said to be blank.
std::string main_body_label(std::string_view mbdy_name);

// Length of the polyline through the section points; 0 below two sections.
double get_mbdy_total_length(const c2def_input_type& c2def);

// Builds the four Akima splines (x, y, z, twist) of the centre line over the
// normalised curve length; two or three sections are first refined to four
// or five points on the straight segments between them.
void akima_init(c2def_input_type& c2def);

// A section at s on the straight line between sec1 (at s1) and sec2 (at s2);
// sec1's position and twist when s1 and s2 are closer than 1e-7.
c2def_section_type intpol_sec(double s, double s1, double s2, const c2def_section_type& sec1,
                              const c2def_section_type& sec2);

// Position at s clamped to [0, 1]; s receives the clamped value.
void get_body_pos(c2def_input_type& c2def, double& s, vec3& pos);

// Twist (rad) at s clamped to [0, 1].
void get_body_twist(c2def_input_type& c2def, double s, double& twist);

// Position and section frame at s clamped to [0, 1].
void get_body_posnorientation(c2def_input_type& c2def, double s, vec3& pos, mat33& tsb);

// Section frame whose z axis is the direction of the tangent, its x and y
// axes turned about it by thetaz (rad).
void get_orientation_thetaz(const vec3& tangent_vec, double thetaz, mat33& tsb);

}  // namespace topologi_c2def
