// The constraint sub-block of the structure block: its reader, which hands
// each inner block to the reader of its kind, the set-up of the constraints of
// every kind once the bodies are placed, and the dispatch of the output and
// action commands whose first word is "constraint" to the bearing families.
#pragma once

#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace topologi_constraint {

// Reads one constraint sub-block, from the line after its "begin" line up to
// its "end" line, into the constraint input (extended in place).
void constraint_input(masterfile_type*& masterfile, topologi_typesnvars::constraint_input_type& cinput);

// Creates, in the structure, the constraints of every entry of the constraint
// input, kind by kind (fix0 to fix4, bearing1 to bearing5), then the library
// constraints; called once, after the bodies have been positioned.
void constraint_init(structur_type& structure, topologi_typesnvars::constraint_input_type& cinput);

// Output command whose first word is "constraint": the family of word 2
// appends its sensor pair; another word ends the run.
void constraint_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

// Values of every "constraint" sensor pair of the output object.
void constraint_output_calc(std::string_view status, output_type& object);

// Action command whose first word is "constraint": bearing2 and bearing3
// append their action; another word ends the run.
void constraint_action_def(const command_words_type& words, const masterfile_type* masterfile,
                           action_list_type& actions);

// Applies the library's value of action index to its bearing.
void constraint_action_calc(int index, const action_list_type& actions, double value);

}  // namespace topologi_constraint
