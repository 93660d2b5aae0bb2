// "mbdy" actions of a user library's output array: forces and moments on the
// nodes of main bodies driven by the library.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace topologi_mainbody_actions {

// Turns one "mbdy" line of a library's actions sub-block into action records
// appended to the list.
void mbdy_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions);

// Applies the library's value of action record index.
void mbdy_action_call(int index, action_list_type& actions, double value);

}  // namespace topologi_mainbody_actions
