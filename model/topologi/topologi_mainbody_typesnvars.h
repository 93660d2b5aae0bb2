// The main bodies of the structure block as one list, searched by name.
#pragma once

#include <string_view>

#include "model/topologi/topologi_typesnvars.h"

namespace topologi_mainbody_typesnvars {

// The main bodies read so far, mbds(1..), in input order: the main-body list
// of the structure input, pointed at it each time it grows. None before the
// first main body.
extern farray<topologi_typesnvars::main_body_input_type, 1>* mbds;

// The first main body whose name equals the given one (trailing blanks
// ignored on both sides; case and leading blanks count). A name that no main
// body has ends the run: "*** ERROR *** Main body not found, name: " and the
// name go to the log, and the exit status is 1.
topologi_typesnvars::main_body_input_type& get_main_body_input_by_name(std::string_view name);

// The same among main bodies 1..nsearch only (the main bodies read before
// the one being read, for a copy).
topologi_typesnvars::main_body_input_type& get_main_body_input_by_name(std::string_view name, int nsearch);

// Whether a main body of that name has been read; no message. The analysis
// block checks the main bodies of its substructures with it.
bool main_body_defined(std::string_view name);

}  // namespace topologi_mainbody_typesnvars
