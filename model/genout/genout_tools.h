// The model-file line reader (lines, words, included files, numbers) and the
// helpers with which owners of output channels register sensors and actions
// and hand their values to the result writers.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/genout/genout_typesnvars.h"

namespace genout_tools {

// Deepest chain of included files ("continue_in_file" within included files).
constexpr int max_include_nesting = 16;

// ---- Line reader -----------------------------------------------------------

// Reads the next line of the file the handle points to into line: line(2) the
// raw text (first 512 characters, blank-padded), line(1) the lower-cased
// working copy. init -1 restarts the file's line count and is set to 0. At
// the end of the file line(1) becomes "exit ;" on this and every later call.
void readline(masterfile_type* masterfile, line_type& line, int& init);
void readline(masterfile_type* masterfile, line_type& line, int&& init = 0);

// Lower-cases line(1) outside apostrophes (which become blanks) and gives the
// rest of the line after "filename", "continue_in_file" or "datafile" its
// raw case back.
void lowercase(line_type& line);

// Splits the working line into words (";" ends the command, "#" and "@" end a
// word, at most 50 words). Follows "continue_in_file" into included files and
// back to the including file at their end or "exit": the handle then points to
// the file whose line was split, and line holds that line.
void getwords(std::string& line, command_words_type& words, masterfile_type*& masterfile);

// Splits a data-table text at blanks and tabs only (no other rules); leading
// blanks are removed from the caller's text.
void getwords2(std::string& text, command_words_type& words);

// Reads words first .. first+npar-1 as numbers into out_vec[0 .. npar-1]. A
// missing or unreadable number ends the run; masterfile, when given, names
// the place in the message.
void get_parameters(const command_words_type& words, int first, int npar, double* out_vec,
                    const masterfile_type* masterfile = nullptr);

// The failure of get_parameters: the line named in the log (when a file record
// is given), then the fatal error naming the command. For readers whose
// number was read but cannot be used (a value beyond the largest real once
// it is converted to the system's units).
[[noreturn]] void parameter_error(const command_words_type& words, const masterfile_type* masterfile = nullptr);

// The same into out_vec(1 .. npar) of a 1-based array.
template <class A>
void get_parameters(const command_words_type& words, int first, int npar, A& out_vec,
                    const masterfile_type* masterfile = nullptr) {
    std::vector<double> v(static_cast<std::size_t>(npar > 0 ? npar : 0));
    get_parameters(words, first, npar, v.data(), masterfile);
    for (int i = 1; i <= npar; ++i) out_vec(i) = v[static_cast<std::size_t>(i - 1)];
}

// Reads one word as a number the way get_parameters does (a comma ends the
// value); false when the word holds no number.
bool read_real(std::string_view word, double& x);

// False when a "/" comes before any value of the word, so that the word
// holds no number for a free-format read.
bool holds_value(std::string_view word);

// ---- Output objects and the sensor registry --------------------------------

// Append one default output object to a list.
void inc_outputs(output_list_type& list);
void inc_output_at(output_at_list_type& list);
// Append n default sensors: they are sensor(nsensor-n+1 .. nsensor). A full
// array grows to twice the new count.
void inc_output_sensor(output_type& object, int n);
// Remove the last n sensors (below two sensors: all of them).
void decr_output_sensor(output_type& object, int n);
// Append n empty action records: sensor(count-n+1 .. count).
void inc_action_sensor(action_list_type& list, int n);
// Remove the last n action records (below two records: all of them).
void decr_action_sensor(action_list_type& list, int n);
// Number the channels that are not excluded 1, 2, ... and set nchannel.
void update_output_numbers(output_type& object);

// A zeroed sensor work record that lives as long as the model and never
// moves (sensors point at it); every sensor set-up takes its records here.
sensor_work_type* new_sensor_work();

// ---- Output command options ----------------------------------------------------

// The words after the first "#" word, each after one blank ("#" words
// appended without a blank); cut at 256 characters.
void get_label(const command_words_type& words, std::string& label);
// The words after the first "@" word, each followed by one blank ("@" words
// skipped); cut at 256 characters.
void get_id(const command_words_type& words, std::string& id);
// "only" followed by a component number k of the vector sensor: every
// sensor excluded but the k-th. status 0, or -1 with a log line when the
// number is missing, not an integer or out of range (flags unchanged).
void get_only_exclude(const command_words_type& words, std::span<sensor_type> sensors, int& status);
void get_only_exclude(const command_words_type& words, std::span<bool> only_excl, int& status);
// "scale" followed by a factor: scale set; status -1 with a log line when the
// factor is not a number; otherwise neither is changed.
void get_scale_factor(const command_words_type& words, double& scale, int& status);
// The first three characters of the trimmed word; a log line when they are
// neither "on" nor "off".
std::string onoff(std::string_view word, const masterfile_type* masterfile);

// ---- Output routing --------------------------------------------------------------

// A result-file writer: (sensor, value record, status, object).
using output_writer = void (*)(sensor_type& sensor, output_value_type& ov, std::string_view status,
                               output_type& object);

// The writers of the result-file formats, installed by the general output
// system before the first output step.
struct result_writers_type {
    output_writer tarvik_ascii = nullptr;   // "tarvik_ascii"
    output_writer tarvik_binary = nullptr;  // "tarvik_binary"
    output_writer plyx_int = nullptr;       // "plyx_int"
    output_writer gtsdf = nullptr;          // "gtsdf" and "gtsdf64"
};
extern result_writers_type result_writers;

// The value of a calculation chain applied to value (value itself when the
// chain is empty).
double calc_chain_value(const sensor_calc_type* chain, double value);

// Hands one call for sensor n of the object to the writer of its format:
// status "open", "newstep", "close", or "1"/blank for a value (the sensor's
// calculation chain is applied to ov.value first).
void put_output(int n, output_value_type& ov, std::string_view status, output_type& object);
// Copy a channel's value record into the user library input dllout(number).
void put_tarvik_dll_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object);
void put_type2_dll_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object);

// The records of included files and of sensor work storage of the last
// model freed; the result writers a host installed stay.
void reset_state();

}  // namespace genout_tools
