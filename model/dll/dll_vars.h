// The user libraries of the array interfaces declared in the model file's
// "dll" block: their records and the process-wide list of them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/genout/genout_typesnvars.h"
#include "utils/utils/farray.h"

// The values a user library returned and the actions that apply them to the
// model: action record k takes vector(k).
struct action_input_type {
    farray<double, 1> vector;
    action_list_type actions;
};

// Procedures of a single-precision ("tarvik_dll") library, C calling
// convention: the main procedure (values handed in, values returned), the
// optional init procedure (init string and its length) and the optional
// message procedure (a 256-character buffer and its length).
using tarvik_dll_proc = void (*)(std::int32_t size_out, float* values_out, std::int32_t size_in, float* values_in);
using tarvik_dll_init_proc = void (*)(const char* text, std::int64_t length);
using dll_message_proc = void (*)(char* text, std::int64_t length);

// One single-precision library: one main procedure on two arrays of 4-byte
// reals, called every nstep time steps.
struct tarvik_dll_type {
    bool first_call = true;             // not called yet
    std::string filename;               // library file (256 characters)
    std::optional<std::string> init_text;  // init string, when the block gives one
    std::string dll_subroutine;         // main procedure; base of the optional names
    double deltat = 0.0;                // call interval (s); 0: every time step
    int nstep = 1;                      // call interval in time steps, set at init
    int step_count = -1;                // time-step counter of the due test
    double last_time = 0.0;             // time at which step_count last advanced
    int size_out = 0;                   // values handed to the library
    int size_in = 0;                    // values returned by the library
    std::shared_ptr<output_type> output;       // the channels handed to the library
    std::shared_ptr<action_input_type> input;  // returned values and their actions
    std::intptr_t dll_handle = 0;       // 0 while not loaded
    tarvik_dll_proc proc = nullptr;
    tarvik_dll_init_proc init_proc = nullptr;
    dll_message_proc message_proc = nullptr;
};

// Procedures of a double-precision ("type2_dll") library, C calling
// convention: init and update on two arrays of 8-byte reals, each ending in a
// guard element; the init string in a 256-character buffer.
using type2_array_proc = void (*)(double* values_out, double* values_in);
using type2_initstring_proc = void (*)(char* text);

// The init procedure of a type2 library, its constants and its results.
struct type2_init_type {
    std::string name = "Initialize";
    type2_array_proc proc = nullptr;
    int size_out = 0;                   // init constants
    int size_in = 0;                    // init results
    farray<double, 1> outvec;           // outvec(1..size_out): the constants
    farray<double, 1> inpvec;           // inpvec(1..size_in+1): results and guard
};

// The update procedure of a type2 library, its timing and its arrays.
struct type2_update_type {
    std::string name = "Update";
    type2_array_proc proc = nullptr;
    bool first_call = true;
    double deltat = 0.0;                // call interval (s); 0: every time step
    int nstep = 1;
    int step_count = -1;
    double last_time = 0.0;
    int size_out = 0;                   // values handed to the library
    int size_in = 0;                    // values returned by the library
    std::shared_ptr<output_type> output;       // the channels handed to the library
    std::shared_ptr<action_input_type> input;  // vector(1..size_in+1): results and guard
    farray<double, 1> outvec;           // outvec(1..ndllout+1): channel values and guard
};

// The "message" or "initstring" procedure of a type2 library.
struct type2_string_proc_type {
    std::string name;                   // "Message" or "initstring"
    std::intptr_t proc = 0;             // procedure address, 0 when not found
    std::string text;                   // the init string (256 characters)
};

// One double-precision library.
struct type2_dll_type {
    std::string filename;
    std::shared_ptr<type2_init_type> init;
    std::shared_ptr<type2_update_type> update;
    std::shared_ptr<type2_string_proc_type> message;
    std::shared_ptr<type2_string_proc_type> initstring;
    std::intptr_t dll_handle = 0;       // 0 while not loaded
    bool check_overrun = true;          // the next update call checks its guards
};

// One library of the list: its name (the key of every look-up), its kind and
// the record of that kind.
struct dll_info_type {
    std::string name;
    std::string kind;                   // "tarvik_dll" or "type2_dll"
    std::shared_ptr<tarvik_dll_type> tarvik_dll;
    std::shared_ptr<type2_dll_type> type2_dll;
};

struct dll_info_list_type {
    int count = 0;
    farray<dll_info_type, 1> dll_info; // dll_info(1..count), in model-file order
};

namespace dll_vars {

// Every user library of the model; entries are never removed.
extern dll_info_list_type dll_info_all;

// The output object that feeds each library of the list, in list order (null
// for an entry without one): the input channels searched first by the
// copying sensors.
std::vector<output_type*> library_outputs(const dll_info_list_type& list);

// No user library, as before any model was read.
void reset_state();

}  // namespace dll_vars
