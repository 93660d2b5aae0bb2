// Single-precision user libraries ("tarvik_dll"): one main procedure that
// takes the channel values of the library's own output object as 4-byte
// reals and returns values that the library's actions apply to the model;
// optional "_init" and "_message" procedures.
#pragma once

#include "model/dll/dll_vars.h"

namespace tarvik_dll {

// Reads a "tarvik_dll" sub-block into the entry (its name and its record),
// the model file positioned after the begin line.
void tarvik_dll_input(masterfile_type*& masterfile, dll_info_type& entry);

// Loads the library, looks up its procedures, calls its init procedure and
// prepares the exchange arrays.
void tarvik_dll_init(tarvik_dll_type& dll);

// One residual evaluation: when the library is due, an output step of its
// output object, the library call, the actions and the library's message.
void tarvik_dll_call(tarvik_dll_type& dll, bool first_iteration);

// Unloads the library.
void tarvik_dll_close(tarvik_dll_type& dll);

// The message buffer shared by every single-precision library.
extern std::string string256;

}  // namespace tarvik_dll
