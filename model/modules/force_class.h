// The registry of the external force elements: one ordered list of base and
// library elements, the reader of the force block, the dispatch of every
// operation to the element's kind, and the "force" output sensors.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/modules/force_data.h"

namespace force_class {

// Appends an entry (ID set, no kind yet) and points entry at it.
void force_class_add(force_class_type*& entry);

// Operations dispatched to the entry's kind (an entry without one is passed over).
void force_class_interpret_line(force_class_type& entry, const command_words_type& words);
void force_class_update(force_class_type& entry, double time);
void force_class_apparent_stiffness(force_class_type& entry, farray<double, 2>& matrix);
void force_class_apparent_damping(force_class_type& entry, farray<double, 2>& matrix);
void force_class_output(force_class_type& entry);
void force_class_getname(const force_class_type& entry, std::string& name);
// The base record of the entry (a library element's own), or none.
force_base_type* force_class_getbase(force_class_type& entry);
void force_class_dump(const force_class_type& entry);
void force_class_error(const force_class_type& entry, std::string_view message);
// Initialises one force element by its kind.
void force_class_initialise(force_class_type& entry);

// Reads one force block: sub-blocks opened by a line whose second word is
// "base" or "dll" add an element of that kind; the block ends at a line
// "end" with a second word outside the sub-blocks. The end of the model
// file, or a sub-block of no kind before any element, ends the run.
void force_class_input(masterfile_type*& masterfile);

// Updates every force element in registry order at the time; each adds its
// force and moment at its body node to the body's load vector.
void force_class_update_all(double time);

// "force <element name>" output command: one sensor per output of the
// library element.
void force_class_output_def(const command_words_type& words, const masterfile_type* masterfile, output_type& output);
// Values of every "force" sensor of the output object.
void force_class_output_calc(std::string_view status, output_type& output);

// No element taking the lines of a force sub-block, as before any model was
// read.
void reset_state();

}  // namespace force_class
