// The actions of a user library: the "actions" sub-block that ties each value
// the library returns to a model quantity of an owner group (body, mbdy,
// constraint, ext_sys/esys, aero, general, wind), and the walk that hands the
// returned values to the owners after a library call.
#pragma once

#include "model/dll/dll_vars.h"

namespace dll_action {

// Reads an "actions" sub-block, the model file positioned after its begin
// line; the list is emptied first.
void dll_action_input(masterfile_type*& masterfile, action_list_type& actions);

// Applies every action record once, in order: record k takes value k of
// values (1-based). nreturned, when not negative, is the number of values the
// library returns (an array that ends in a guard element holds one more).
void dll_action_call(action_list_type& actions, const farray<double, 1>& values, int nreturned = -1);

// A list of actions longer than the values a library returns would take
// values that do not exist: the run stops.
void check_action_count(const action_list_type& actions, int nreturned);

}  // namespace dll_action
