// The base force element: a force and a moment vector, in global axes, at one
// node of a main body, added to the body's loads at every evaluation of the
// equations of motion. Its record also serves the library element.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/force_types.h"

namespace force_base {

// Appends a default element to force_data::force_bases (capacity grown by 10
// when full, the registry's references renewed) and points element at it.
void force_base_add(force_base_type*& element);
// One line of the element's sub-block: "name", "body"/"mbdy", "node",
// "force", "moment"; other keywords are ignored.
void force_base_interpret_line(force_base_type& element, const command_words_type& words);
// Finds the body and body node of the main-body node; a body or node not
// found ends the run with the element's error.
void force_base_initialise(force_base_type& element);
// Adds FORCE and MOMENT at the node to the body's loads.
void force_base_update(force_base_type& element, double time);
// A load that does not follow the motion: entries 1..ndof x 1..ndof of the
// matrix become 0.
void force_base_apparent_stiffness(force_base_type& element, farray<double, 2>& matrix);
void force_base_apparent_damping(force_base_type& element, farray<double, 2>& matrix);
// NOUT = 0: a base element has no outputs.
void force_base_output(force_base_type& element);
void force_base_getname(const force_base_type& element, std::string& name);
// "ID :", "Main Body Name : " and "Node : " lines in the log.
void force_base_dump(const force_base_type& element);
// The error frame with the message and the dump in the log; the run ends.
[[noreturn]] void force_base_error(const force_base_type& element, std::string_view message);

}  // namespace force_base
