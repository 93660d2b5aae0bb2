// The output block of the model file: file name, data format, timing and
// buffer of one result file and the sensor lines that give it its channels.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"

namespace genout_master_output {

// Reads the lines of an output block, from the line after the one that opened
// it up to its "end" line, into the object. The handle follows the line
// reader into and out of included files. The end of the model file inside the
// block ends it with an error line and the error flag.
void masteroutput(masterfile_type*& masterfile, output_type& object);

// The text of the modifier "$" key "(" ... ")" of a raw sensor line (case as
// written; the key only in lower case), blank when it is missing, empty or
// not closed.
std::string modifier_text(std::string_view raw_line, std::string_view key);

}  // namespace genout_master_output
