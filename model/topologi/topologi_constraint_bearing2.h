// Bearings with an imposed angle (bearing2): a free bearing whose rotation
// about its axis is held at an angle that user libraries set through a named
// handle under the bearing's name.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

struct ctr_bea2_input_type {
    std::string name;             // the bearing's name, of its angle sensor and of its handle
    std::string mbdy1_name;
    std::string mbdy2_name;
    int node1 = 0;
    int node2 = 0;
    int vector_frame = 0;         // 0 global, 1 side 1's body, 2 side 2's body
    vec3 bearing_vector{0.0, 0.0, 0.0};
    int cstr_index = 0;           // position of the driving constraint (type 13) in the structure's list
    double disable_at = -1.0;
    double enable_at = -1.0;
    double sensor_offset = 0.0;   // sensor offset and reference of the imposed angle (rad)
};

namespace topologi_constraint_bearing2 {

void constraint_bea2_input(masterfile_type*& masterfile, ctr_bea2_input_type& bea2);
void inc_constraint_bea2(farray<ctr_bea2_input_type, 1>& list);
// Per record: position, two locks, the driving constraint (type 13, whose
// place goes into cstr_index) and the bearing angle sensor.
void constraint_bea2_init(structur_type& structure, farray<ctr_bea2_input_type, 1>& list, int count);
// Exports the imposed angle of each bearing as a handle under its name.
void bearing2_handles_init(int count, const farray<ctr_bea2_input_type, 1>& list, structur_type& structure);

void bearing2_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output,
                         bool with_offset);
void bearing2_output_calc(int& index, std::string_view status, output_type& output);

// Action "constraint bearing2 angle|angle_deg name".
void bearing2_action_def(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions);
// Writes the library's value as the imposed angle of the named bearing.
void bearing2_action_calc(int index, const action_list_type& actions, double value);

}  // namespace topologi_constraint_bearing2
