// Ball joints (bearing5): a node of one main body (side 1) held at a node of
// another (side 2), every relative rotation left free; a bearing angle
// sensor under the bearing's name measures the rotation of side 2 relative
// to side 1 about the bearing axis. Its output sensors are those of the
// bearing families.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

struct ctr_bea5_input_type {
    std::string name;             // the bearing's name and that of its angle sensor
    std::string mbdy1_name;       // main body of side 1
    std::string mbdy2_name;       // main body of side 2
    int node1 = 0;                // main-body node of side 1
    int node2 = 0;                // main-body node of side 2
    int vector_frame = 0;         // frame of bearing_vector: 0 global, 1 side 1's body, 2 side 2's body
    vec3 bearing_vector{0.0, 0.0, 0.0};  // the axis as read
};

namespace topologi_constraint_bearing5 {

// Appends one default record to the list.
void inc_constraint_bea5(farray<ctr_bea5_input_type, 1>& list);
// Reads one bearing5 block, from the line after its "begin" line up to its
// "end" line. A frame code that does not round to 0, 1 or 2, a zero axis or a
// node below 1 is refused at its line; a missing command at "end".
void constraint_bea5_input(masterfile_type*& masterfile, ctr_bea5_input_type& bea5);
// Per record 1..count: the node-to-node position constraint (type 4) and the
// bearing angle sensor about the global axis of the initial state. A node
// that lies on no body ends the run.
void constraint_bea5_init(structur_type& structure, const farray<ctr_bea5_input_type, 1>& list, int count);

// Output command "constraint bearing5[_offset] name kind [offset_deg]": the
// angle and angle speed sensors of the bearing; a kind that does not round
// to 1..5 is refused.
void bearing5_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output,
                         bool with_offset);
// Values of the sensor pair that begins at index; index moves past the pair.
void bearing5_output_calc(int& index, std::string_view status, output_type& output);

}  // namespace topologi_constraint_bearing5
