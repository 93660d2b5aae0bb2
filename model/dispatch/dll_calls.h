// The "dll" block of the model file and the three passes of the model driver
// over the user libraries it declares: initialise each after the model set-up,
// call each in every residual evaluation of the time loop, close each at the
// end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/dll/dll_vars.h"

namespace dll_calls {

// Reads a "dll" block, the model file positioned after its begin line: one
// entry of the library list per "tarvik_dll" or "type2_dll" sub-block.
void dll_input(masterfile_type*& masterfile);

// Appends one entry with default values to the list.
void inc_dll_info_all(dll_info_list_type& list);

// Loads and initialises every user library of the list.
void call_dll_init_all();

// Calls every user library in list order with the first-iteration flag (true
// at the first residual evaluation of a time step); each library decides by
// its own interval whether it is due.
void call_dll_all(bool first_iteration);

// Closes every user library of the list.
void call_dll_close_all();

// The first n characters of the array, unchanged.
std::string char_array_to_string(const char* chars, int n);

// The first n characters of the array, then blanks up to the length m.
std::string char_array_to_string_with_spaces(const char* chars, int n, int m);

// a - k b, k the nearest whole number to a / b (halves away from zero).
double modulus(double a, double b);

// The model file ended inside a block of the user libraries: one error line
// naming the block and the file, and the error flag.
void end_of_file_in_block(std::string_view block, const masterfile_type* masterfile);

// A library's message buffer after its message procedure: trailing NUL
// characters become blanks, and a text of two or more characters goes to the
// log.
void log_library_message(std::string& buffer);

// The first `count` values a library returned, those that drive its actions:
// a value that is not a finite number stops the run with a line naming the
// library and the element, after every result file has been completed.
void stop_on_not_a_number(std::string_view file, const farray<double, 1>& values, int count);

// ---- Shared by the single- and double-precision libraries --------------------------

// The fields that the sub-blocks of both kinds of library fill alike.
struct library_block_type {
    std::string& filename;
    double& deltat;
    output_type& output;       // the channels handed to the library
    action_list_type& actions;
    const int& size_in;        // values the library returns, for the actions check
    bool have_file = false;    // a "filename" line was read
};

// A line of a library sub-block that both kinds share: "filename", "name"
// (into the entry), "deltat", and the "output" and "actions" sub-blocks (the
// actions checked against the values returned); false for any other line.
bool library_block_line(const command_words_type& words, masterfile_type*& masterfile, dll_info_type& entry,
                        library_block_type& block);

// The call interval in solver time steps: deltat over the time step of the
// run, rounded, when deltat is not 0, else nstep; an interval below one step
// is logged with the library's file name.
int call_interval(double deltat, int nstep, std::string_view file);

// Advances the due counter at a new simulation time: 0 every nstep new
// times, held at the largest integer when it never comes back to 0. True
// when the library is due: at its first call or at counter 0.
bool library_due(int& step_count, double& last_time, int nstep, bool first_call);

// The channels handed to a library at initialisation: no more of them than
// the library takes (else the run stops), and their list made.
void prepare_library_channels(output_type& out);

// Values an array of the library interface may hold at most: a count beyond
// it (a damaged line) would take the memory of the machine, and the guard
// element after the returned values must stay countable.
constexpr int max_array_values = 1 << 20;

// The two counts of an "arraysizes" line (out, in); false (with the
// command-line error and a line naming the count and what is allowed) when
// either is negative or beyond max_array_values.
bool read_array_sizes(const command_words_type& words, const masterfile_type* masterfile, int& n1, int& n2);

// Unloads a loaded library; its handle is 0 afterwards.
void unload_library(std::intptr_t& handle);

}  // namespace dll_calls

// For user libraries: the operating-system handle of the loaded library named
// by a blank-padded 128-character name (all 128 characters count); 0, with a
// warning on standard error, when no such library is loaded.
extern "C" void get_dll_handle(const char* name, std::int64_t* handle);
