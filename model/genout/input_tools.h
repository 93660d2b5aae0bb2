// Small helpers shared by the block readers of the model file: the next
// command line split into words, a word by position, plain log lines written
// straight to the log unit, and numbers read from single words.
#pragma once

#include <string>
#include <string_view>

#include "ffmt.h"
#include "model/genout/genout_typesnvars.h"

namespace input_tools {

// Reads the next line of the current file and splits it into words; the
// handle follows the line reader into and out of included files.
void next_line(masterfile_type*& masterfile, line_type& line, command_words_type& words, int init = 0);

// Word i (1-based) of the line, trimmed; empty beyond the words of the line.
const std::string& word(const command_words_type& words, int i);

// Text cut to at most n characters.
std::string cut(std::string_view text, std::size_t n);

// One free-format record on the log unit (it begins with one blank).
void log_line(const ffmt::line& line);
void log_text(std::string_view text);

// "*** ERROR *** Error in command line ", the line number of the current
// file, " Masterfile name: " and its name.
void log_command_line_error(const masterfile_type* masterfile);

// A plain line of the text, the line number of the current file,
// " Masterfile name: " and its name.
void log_at_line(std::string_view text, const masterfile_type* masterfile);

// "*** ERROR ***  in command line " (two blanks), the line number of the
// current file, " Masterfile name: " and its name: log_at_line with the text
// of a sub-block reader's refused line.
void log_error_in_command_line(const masterfile_type* masterfile);

// The closing branch of a sub-block reader's dispatch on the first word w1
// of a line: false for a blank line (the reader reads on), true for "end"
// (the sub-block is complete). Any other word is refused: the line is logged
// by log_error_in_command_line and the run stops.
bool end_of_sub_block(std::string_view w1, const masterfile_type* masterfile);

// A number of a "general" line that must lie in [lo, hi]: when it does
// not, the line "*** ERROR *** general ", what, the number, " > " and hi (or
// " < " and lo) goes to the log and the result is true.
bool general_out_of_range(std::string_view what, int value, int lo, int hi);

// Reads one word in free form. Returns 0 when a value was read into x,
// units::iostat_end when the word is empty (x unchanged), and a positive
// status when the word holds no number (x unchanged). Integers take only an
// integer literal.
int read_real_word(std::string_view word, double& x);
int read_int_word(std::string_view word, int& v);

// Nearest integer, halves away from zero; a number beyond the 32-bit range
// gives the nearest end of the range.
int nint(double x);

// Number truncated toward zero, held within the 32-bit range as nint.
int trunc_int(double x);

// Ends the run with the stop code "1" on standard error after closing the log.
[[noreturn]] void stop_run();

}  // namespace input_tools
