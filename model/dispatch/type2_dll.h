// Double-precision user libraries ("type2_dll"): an optional init procedure on
// init constants, an update procedure on the channel values of the library's
// own output object, an init string and a message, each array ending in a
// guard element that the first calls check.
#pragma once

#include "model/dll/dll_vars.h"

namespace type2_dll {

// Reads a "type2_dll" sub-block into the entry (its name and its record), the
// model file positioned after the begin line.
void type2_dll_input(masterfile_type*& masterfile, dll_info_type& entry);

// Reads an "init" sub-block: "constant" i v sets outvec(i).
void type2_init_input(masterfile_type*& masterfile, farray<double, 1>& outvec);

// Loads the library, hands it its init string, calls its init procedure,
// looks up its update and message procedures and prepares the arrays.
void type2_dll_init(type2_dll_type& dll);

// One residual evaluation: on a due step the update call (first evaluation of
// the step only), the message, the actions and an output step of the
// library's output object; otherwise the actions only.
void type2_dll_call(type2_dll_type& dll, bool first_iteration);

// Unloads the library.
void type2_dll_close(type2_dll_type& dll);

// The message buffer shared by every double-precision library; it starts as
// 256 NUL characters.
extern std::string string256;

}  // namespace type2_dll
