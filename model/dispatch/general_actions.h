// "General" actions of a user library's output array: print a value, pass
// positions over, stop the simulation, or set a component of the quake
// acceleration.
#pragma once

#include "model/genout/genout_typesnvars.h"

namespace general_actions {

// Turns a line of a library's actions sub-block whose first word is
// "general" into action records appended to the list (one record per
// position of the library's output array; n records for "ignore" n). A line
// that is refused leaves the list as it was.
void general_action_input(const command_words_type& words, const masterfile_type* masterfile, action_list_type& list);

// Carries out record i of the list with the library's value at that position.
void general_action_call(int i, action_list_type& list, double value);

// Makes every output object write its remaining rows and close its file
// before a "stop_simulation" action ends the run: the general output
// system's end of a run.
extern void (*end_output)();

}  // namespace general_actions
