// The log entry that the program offers to the libraries loaded into it, so
// that their lines land in the one log file of the run. Found by name in the
// program's dynamic symbol table.
#pragma once

#include <cstdint>

extern "C" {

// message: text, read up to its first NUL or `length` characters;
// source: NUL-terminated name of the writing library (at most 50 characters
// used); error and warning: one byte each, set when the lowest bit is 1.
// An error line ends the run with exit status 1.
void extern_write_log(const char* message, const std::int32_t* length, const char* source,
                      const std::int8_t* error, const std::int8_t* warning);
}
