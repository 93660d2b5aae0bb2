// Line handling shared by the base and relative orientation readers.
#pragma once

#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "utils/utils/farray.h"

namespace topologi_orientation::detail {

// e = e (x) rotation of the Euler angles in words 2..4 (degrees): the new
// rotation about the axes already rotated by e.
void compose_euler_angles(const command_words_type& words, const masterfile_type* mf, fixed_array<double, 4>& e);

// e = e (x) rotation of the axis and angle in words 2..5 (angle in degrees,
// axis as given).
void compose_axis_angle(const command_words_type& words, const masterfile_type* mf, fixed_array<double, 4>& e);

// Rotation speed of words 2..5 (axis x, y, z, speed in rad/s): the speed
// times the unit axis, zero for an axis not longer than 1e-9. A second line
// in one entry is refused with a line and skipped (given stays true).
void rotation_speed(const command_words_type& words, const masterfile_type* mf, bool& given, vec3& rotvec);

// The unknown-line stop and the end of an incomplete entry.
[[noreturn]] void unknown_line(const masterfile_type* mf);
// The same, with a line naming the first word w1 that the block does not take.
[[noreturn]] void unknown_line(const masterfile_type* mf, std::string_view w1, std::string_view block);
[[noreturn]] void incomplete(std::string_view text);

}  // namespace topologi_orientation::detail
