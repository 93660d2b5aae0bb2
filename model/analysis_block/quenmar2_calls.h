// Reader of the analysis block of the model file: the command table that the
// command loop of the program runs, the run settings of the analyses, the
// controller lines with their block diagram, the three substructures, the
// flap linearisation range, the operational data and controller tuning
// settings, and the system inputs and sensors of a user-supplied controller.
#pragma once

#include <string>
#include <string_view>

#include "analysis_types.h"
#include "farray.h"
#include "model/genout/genout_typesnvars.h"

namespace quenmar2_calls {

// One analysis command: the stored command name (64 characters) and its option
// words in input order (option k is word k+1 of the line, 32 characters).
struct analysis_command_type {
    std::string name;
    fixed_array<std::string, 100> options;
};

constexpr int max_commands = 100;
constexpr int command_name_length = 64;
constexpr int option_length = 32;

// The command table, records 1 .. ncmds in input order.
extern fixed_array<analysis_command_type, max_commands> qm2_commands;
extern int ncmds;

// Operational data file of the analysis block.
extern std::string tarvik_op_filename;
extern bool is_tarvik_op_filename;
// Operational data file with controller columns, named in the controller sub-block.
extern std::string tarvik_op_cntl_filename;
extern bool is_tarvik_op_cntl_filename;

// A collective pitch controller line was read / a cyclic pitch controller line was read.
extern bool read_is_controller;
extern bool read_is_cyclic_controller;

// Substructures 1 ground-fixed, 2 rotating axisymmetric, 3 rotating three-bladed.
extern fixed_array<substructure_type, 3> substructure_mbdys;
constexpr int max_substructure_names = 10;

// Flap linearisation settings.
extern ateflap_lin_type read_ateflap_qm2wmxinp;

// Capacities of the controller tables.
constexpr int max_sub_systems = 20;
constexpr int max_inputs = 20;       // each of the five input lists
constexpr int max_bearing_outputs = 20;
constexpr int max_vector_outputs = 200;  // force and moment lists, each
constexpr int max_state_outputs = 200;

// Look-up of a main body of the structure block by its (lower-case) name, by
// which the substructure lines are checked. Empty while no structure block
// has been read into a structure record: the names are then taken unchecked
// with a warning in the log.
extern bool (*main_body_lookup)(std::string_view name);

// Reads the analysis block; called right after its "begin quenmar2" line.
void quenmar2_input(masterfile_type*& masterfile);

// Sub-block readers, each called right after its "begin" line with the block's
// success flag, which they may clear and never set.
void substructure_input(masterfile_type*& masterfile, bool& ok, int isub);
void ateflap_lin_input(masterfile_type*& masterfile, bool& ok);
void controller_input(masterfile_type*& masterfile, bool& ok);
void input_input(masterfile_type*& masterfile, bool& ok);
void output_input(masterfile_type*& masterfile, bool& ok);
void operational_data_input(masterfile_type*& masterfile, bool& ok);
void controller_tuning_input(masterfile_type*& masterfile, bool& ok);

// The analysis block as before any model was read: no command, no file
// name, no controller or substructure request, no main-body look-up.
void reset_state();

}  // namespace quenmar2_calls
