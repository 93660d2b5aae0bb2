// Skipping a whole block of the model file: the part of the master reader
// that the block readers of the modules use, kept beside the line reader so
// that they reach it without reaching the master reader's dispatch.
#pragma once

#include <string_view>

#include "model/genout/genout_typesnvars.h"

namespace master_input {

// Reads and drops the lines of the current block up to and including its
// closing "end" line, nested blocks included; called right after a "begin"
// line. The end of the main file also ends it.
void skip_section(masterfile_type*& masterfile);

// A block whose reader is not part of this program: one warning line names
// the block, and skip_section passes over it whole, so that no line of it is
// read as a line of another block. Called right after the "begin" line.
void skip_block(masterfile_type*& masterfile, std::string_view name);

}  // namespace master_input
