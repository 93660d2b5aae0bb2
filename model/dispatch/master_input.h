// The top level of the main model file: opens the file, reads it line by line
// and hands each block that a "begin" line opens to the reader of that block.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"
#include "model/genout/master_input_skip.h"

// Skipping whole blocks (skip_section, skip_block) is declared in
// master_input_skip.h, which the block readers of the modules include.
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

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace master_input
