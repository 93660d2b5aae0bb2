// Free bearings (bearing1): a hinge between a node of one main body (side 1)
// and a node of another (side 2) that holds the nodes together, locks the two
// rotations normal to the bearing axis and leaves the rotation about it free,
// measured by a bearing angle sensor under the bearing's name. Also the
// output sensors of the bearing families: the angle and angle speed of a
// bearing, by name.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

struct ctr_bea1_input_type {
    std::string name;             // the bearing's name and that of its angle sensor
    std::string mbdy1_name;       // main body of side 1
    std::string mbdy2_name;       // main body of side 2
    int node1 = 0;                // main-body node of side 1
    int node2 = 0;                // main-body node of side 2
    int vector_frame = 0;         // frame of bearing_vector: 0 global, 1 side 1's body, 2 side 2's body
    vec3 bearing_vector{0.0, 0.0, 0.0};  // the axis as read
    double disable_at = -1.0;     // time from which the bearing is off; negative: not used
    double enable_at = -1.0;      // time from which the bearing is on; negative: not used
    double sensor_offset = 0.0;   // added to the measured angle (rad)
};

namespace topologi_constraint_bearing1 {

void constraint_bea1_input(masterfile_type*& masterfile, ctr_bea1_input_type& bea1);
void inc_constraint_bea1(farray<ctr_bea1_input_type, 1>& list);
// Per record: the position (type 4), the locks of R1 and R2 against the axis
// (type 6), and the bearing angle sensor.
void constraint_bea1_init(structur_type& structure, const farray<ctr_bea1_input_type, 1>& list, int count);

// Output command "constraint bearing1[_offset] name variant [offset_deg]":
// appends the angle and angle speed sensors of the bearing.
void bearing1_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output,
                         bool with_offset);
// Values of the sensor pair that begins at index; index moves past the pair.
void bearing1_output_calc(int& index, std::string_view status, output_type& output);

// The definition and evaluation that every bearing family shares; family is
// the digit of the default channel names ("bea<family> angle").
void bearing_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output,
                        bool with_offset);
void bearing_output_calc(int& index, std::string_view status, output_type& output, int family);

}  // namespace topologi_constraint_bearing1
