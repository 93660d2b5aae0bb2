// "body" actions of a user library's output array: loads on the nodes of
// bodies and bearing angles driven by the library.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace body_actions {

// Turns one "body" line of a library's actions sub-block into action records
// appended to the list.
void body_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions);

// Applies the library's value of action record index.
void body_action_call(int index, action_list_type& actions, double value);

}  // namespace body_actions
