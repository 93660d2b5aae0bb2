// Universal joints (bearing4): the nodes held together and only the twist
// about the bearing axis locked; two bearing angle sensors, "<name>_r1" and
// "<name>_r2", measure the two free rotations.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "utils/utils/farray.h"

struct ctr_bea4_input_type {
    std::string name;
    std::string mbdy1_name;
    std::string mbdy2_name;
    int node1 = 0;
    int node2 = 0;
    int vector_frame = 0;
    vec3 bearing_vector{0.0, 0.0, 0.0};
};

namespace topologi_constraint_bearing4 {

void constraint_bea4_input(masterfile_type*& masterfile, ctr_bea4_input_type& bea4);
void inc_constraint_bea4(farray<ctr_bea4_input_type, 1>& list);
void constraint_bea4_init(structur_type& structure, const farray<ctr_bea4_input_type, 1>& list, int count);

void bearing4_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output,
                         bool with_offset);
void bearing4_output_calc(int& index, std::string_view status, output_type& output);

}  // namespace topologi_constraint_bearing4
