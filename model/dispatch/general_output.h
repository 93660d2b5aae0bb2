// "General" output sensors: channels whose values the output system makes
// itself (constants, user variables, time signals, the simulation time and
// step, a run-status flag, copies of other channels found by identifier).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "farray.h"
#include "model/genout/genout_typesnvars.h"

namespace general_output {

// The variable table shared by every output object: slots 1 to 10.
constexpr int nvariable_slots = 10;
extern fixed_array<double, nvariable_slots> variable_sensors_value;
extern fixed_array<std::string, nvariable_slots> variable_sensors_name;  // 30 characters
extern fixed_array<std::string, nvariable_slots> variable_sensors_unit;  // 10 characters
extern fixed_array<std::string, nvariable_slots> variable_sensors_desc;  // 512 characters

// Appends one sensor for a line whose first word is "general" to the output
// object, or leaves the object as it was when the line is refused.
void gen_output(const command_words_type& words, const masterfile_type* masterfile, output_type& object);

// Gives every sensor of the object its work record and links each copying
// ("sensor_id") sensor to the channel it copies. library_outputs holds, for
// each loaded user library in list order, the output object whose input
// channels feed that library (null for a library without one); their input
// channels are searched first, then every output object of the model.
void gen_calc_output_init(std::span<output_type* const> library_outputs, output_type& object);

// Computes the values of the general sensors of the object for the current
// output row and hands each to the output routing. status is "1" on the first
// row of the object's window and blank afterwards; flag is the flag of the
// output step's caller.
void gen_calc_output(std::string_view status, output_type& object, bool flag);

// The uniform generator of the "random" sensors: the next number between 0
// and 1 (single precision) of the sequence driven by seed, which it updates.
double uniform_random(int& seed);

// Every variable of the module back to its value before any model was read.
void reset_state();

}  // namespace general_output
