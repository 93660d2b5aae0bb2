// Aero actions of a user library's actions sub-block: "printvar" writes the
// library's outputs to the log, "ignore" reserves channels, "beta" sets a
// trailing-edge flap angle of one blade, "bem_grid_a" imposes the induction
// factor of the BEM polar grid. They act on the first aero input and rotor.
#pragma once

#include <span>

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/genout/genout_typesnvars.h"

namespace aeroload_actions {

// Rotor of the last flap action.
extern rotor_type* rotor;

// Turns one "aero" line of an actions sub-block into action records appended
// to the list; an unknown action or a count below 1 is neglected with two
// log lines.
void aero_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& actions);

// Applies action record index with the library's output vector (variable[k-1]
// belongs to record k); index becomes the next record to visit.
void aero_action_call(int& index, const action_list_type& actions, std::span<const double> variable);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace aeroload_actions
