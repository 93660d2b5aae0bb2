// Bearings with an imposed speed (bearing3): a free bearing whose rotation
// about its axis is held at speed x model time; user libraries set the speed
// through a named handle under the bearing's name.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

struct ctr_bea3_input_type {
    std::string name;
    std::string mbdy1_name;
    std::string mbdy2_name;
    int node1 = 0;
    int node2 = 0;
    int vector_frame = 0;
    vec3 bearing_vector{0.0, 0.0, 0.0};  // unit axis (made so when read)
    double omegas = 0.0;                 // imposed speed (rad/s)
    int cstr_index = 0;                  // position of the driving constraint (type 12)
};

namespace topologi_constraint_bearing3 {

void constraint_bea3_input(masterfile_type*& masterfile, ctr_bea3_input_type& bea3);
void inc_constraint_bea3(farray<ctr_bea3_input_type, 1>& list);
void constraint_bea3_init(structur_type& structure, farray<ctr_bea3_input_type, 1>& list, int count);
void bearing3_handles_init(int count, const farray<ctr_bea3_input_type, 1>& list, structur_type& structure);

void bearing3_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output,
                         bool with_offset);
void bearing3_output_calc(int& index, std::string_view status, output_type& output);

// Action "constraint bearing3 omegas name".
void bearing3_action_def(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions);
void bearing3_action_calc(int index, const action_list_type& actions, double value);

}  // namespace topologi_constraint_bearing3
