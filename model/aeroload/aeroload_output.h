// Aerodynamic output channels of a rotor: the sensor lines of the "aero"
// group and their values at each output step.
#pragma once

#include <string>
#include <string_view>

#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"

namespace aeroload_output {

// Channels of the blocks that one "aero" line makes. The evaluation of the
// "aero" channels fills exactly these numbers of channels after the line's
// first channel, which alone carries the group word "aero".
inline constexpr int spinner_lidar_channels = 3;
inline constexpr int nacelle_lidar_channels = 5;
inline constexpr int hub_lidar_channels = 8;
// A boom wind sensor gives the three global components of the wind at the
// boom point, in three consecutive channels (also in the "aero_mr" group).
inline constexpr int windspeed_boom_channels = 3;

// Channels of a grid block: n for "grid_radius_nd", "grid_all_ct" and
// "grid_all_induc_u" (n = p1 truncated), for "grid_all_wsp" 3 * trunc(p1)
// in form 1 and trunc(2 * p1) in any other form (form = p2 truncated). 0 for
// a count below 1 or another keyword.
int grid_block_channels(std::string_view keyword, double p1, double p2);

// Words of the line before its first label marker "#" or identifier marker
// "@": the words that can hold a sensor's optional last number.
int words_before_markers(const command_words_type& words);

// One output line whose first word is "aero": appends its channels.
void aero_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

// Values of the "aero" channels of the object from the state of the first
// rotor; each channel's texts are made once, while they are blank.
void aero_calc_output(rotor_list_type* rotors, aeinp_list_type* aeinps, std::string_view action,
                      output_type& object);

// ---- Channel texts shared by the "aero" and "aero_mr" sensors ----------------------

// The two log lines of a refused sensor line (the model file's line, when
// there is one, and "Output sensor neglected"); the line's n channels go again.
void refuse_sensor_line(const masterfile_type* masterfile, output_type& object, int n);

// A channel's description, name and unit are written only while blank, cut
// to their widths of 512, 30 and 10 characters.
void fill_desc(output_value_type& ov, const std::string& text);
void fill_name(output_value_type& ov, const std::string& text);
void fill_unit(output_value_type& ov, const std::string& text);

// The Empty channel: value 0 under the texts " Empty" and the unit.
void empty_result(output_value_type& ov, const std::string& unit = "-");

// The radial point of the BEM grid just inside the normalised radius x (the
// first point when none lies inside), at most the section count of blade 1.
int grid_radial_point(const bem_state_type& bem, const rotor_type& rotor, double x);

// The azimuth sector of the BEM grid that holds the azimuth [deg]: sector J
// covers [(J - 1), J) times 360 / nazi degrees; an azimuth a hair below a
// whole turn stays in the last sector.
int grid_sector(const bem_state_type& bem, double azimuth_deg);
// The value of an "induc_sector_ct/_cq/_a/_am" channel at a grid point, with
// the words of its description and label.
double grid_sector_quantity(const bem_grid_point_type& p, std::string_view kw, const char*& what, const char*& tag);

// Azimuth of blade b in the rotor plane [deg], from the rotor's z axis
// towards its x axis, between -180 and 180.
double blade_azimuth(const rotor_type& rotor, int b);

// A blade or section outside the structure: value 0 under the name, unit "-".
void outside_result(output_value_type& ov, const std::string& name);

// The texts of the frame codes 1 to 4 (section, blade, global, rotor polar):
// in descriptions (", local ae coo.", ...) and before the radius in names
// (", locco, R=", ...).
const char* frame_text(int code);
const char* frame_tag(int code);

// A global vector in the frame of code 1 to 4 of section isec of blade b.
vec3 in_frame(int code, const rotor_type& rotor, int b, int isec, const vec3& v);

// The position of the section on blade b in the frame of code 1 to 4, from
// the rotor centre: 0 in the section frame, the global position in the
// global frame, in the rotor polar frame of the blade root.
vec3 position_in_frame(int code, const rotor_type& rotor, int b, const aero_section_type& sec);

// The frame of the rotation sensors, code 1 (blade) or 2 (rotor plane): the
// rotation of the section from it, and its short name ("Bl.co", "RP.co").
mat33 rotation_frame(int code, const rotor_type& rotor, int b, const aero_section_type& sec, const char*& acoo);
// The rotation angle [rad] about axis k of a frame turned by m.
double rotation_angle(const mat33& m, int k);

// Sums over the blades of their loads integrated from radius 0, global: the
// force; the moment about the rotor centre blade by blade, the moment of the
// blade's force first; and the moments of the blades, with their forces'
// moment about the centre only when blade 1 does not start at it (a rotor
// with blades).
vec3 rotor_force_sum(const rotor_type& rotor);
vec3 rotor_moment_sum(const rotor_type& rotor);
vec3 rotor_moment_sum_off_centre(const rotor_type& rotor);

// The value of a section sensor "vrel", "vrel_3d", "alfa", "alfadot",
// "sideslip", "cl", "cd", "cm", "lift", "drag" or "moment", in its unit (m/s,
// deg, rad/s, -, kN/m, kNm/m).
double section_scalar_value(std::string_view kw, const aero_section_type& sec);
// The inflow angle of the section on blade b [deg]: the angle of attack less
// the section's twist from the rotor plane.
double inflow_angle(const rotor_type& rotor, int b, const aero_section_type& sec);
// The slope of the lift (or drag) coefficient over the angle of attack at
// the section's angle, per degree, by a central difference on its profile
// table (which the section must have).
double polar_slope(const aero_section_type& sec, bool lift);

// The free wind at the section: as stored, tower shadow included (source
// 1), or else from the wind field without tower shadow.
vec3 section_wind(const aero_section_type& sec, double source);
// The wind with tower shadow at a boom point: section isec of the blade,
// offset by whole metres (the offsets truncated) along the blade frame's
// first two axes.
vec3 boom_point_wind(const rotor_blade_type& blade, int isec, double offset1, double offset2);

}  // namespace aeroload_output
