// Wind actions of a user library: a wind-speed offset, a wind-direction
// offset, or printing the library's value.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace windturb_actions {

// One action line whose first word is "wind": appends its action record, or
// reports the line and leaves the list as it was.
void wind_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions);
// Hands the library's value of action i to the wind.
void wind_action_calc(int i, const action_list_type& actions, double value);

}  // namespace windturb_actions
