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

}  // namespace aeroload_output
