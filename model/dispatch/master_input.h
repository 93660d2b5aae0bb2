// The top level of the main model file: opens the file, reads it line by line
// and hands each block that a "begin" line opens to the reader of that block.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"

namespace master_input {

// The main model file's record and the handle that follows the line reader
// into and out of included files.
extern masterfile_type mainfile;
extern masterfile_type* masterfile;
// Blade count handed to the blade centre-line reader; nothing in the model
// file sets it, so a "blade_c2_def" block is refused.
extern int nblades;

// Reads the whole model file; returns when the top level reaches "exit" (the
// written line or the end of the file). A missing or unopenable model file
// ends the run.
void read_inputfile(std::string_view filename);

// Reads and drops the lines of the current block up to and including its
// closing "end" line, nested blocks included; called right after a "begin"
// line. The end of the main file also ends it.
void skip_section(masterfile_type*& masterfile);

// A block whose reader is not part of this program: one warning line names
// the block, and skip_section passes over it whole, so that no line of it is
// read as a line of another block. Called right after the "begin" line.
void skip_block(masterfile_type*& masterfile, std::string_view name);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace master_input
