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
// file, " Masterfile name: " and its name, then the line as read
// (log_line_content). With a cause (what is wrong with the line, e.g.
// word_cause), a third line gives it.
void log_command_line_error(const masterfile_type* masterfile);
void log_command_line_error(const masterfile_type* masterfile, std::string_view cause);

// A plain line of the text, the line number of the current file,
// " Masterfile name: " and its name, then the line as read.
void log_at_line(std::string_view text, const masterfile_type* masterfile);

// " Line content: " and the text of the file's last line as read; for a
// blank line " Line content: (blank)", and after the end of the file
// " Line content: none, the file ends after line N". Nothing for a record
// whose lines the line reader has not read.
void log_line_content(const masterfile_type* masterfile);

// A name for a message: the name trimmed, or "(blank)" when none was given,
// so that no message ends where its name should stand.
std::string shown_name(std::string_view name);

// What is wrong with word i of the line: "word 3 \"abc\" is not <expected>",
// or "word 3 (<expected>) is missing" beyond the words of the line.
std::string word_cause(const command_words_type& words, int i, std::string_view expected);

// "*** ERROR ***  in command line " (two blanks), the line number of the
// current file, " Masterfile name: " and its name: log_at_line with the text
// of a sub-block reader's refused line.
void log_error_in_command_line(const masterfile_type* masterfile);

// The number of lines after the last line read of the model file and of the
// files that include it: what the rest of the model can hold of the lines
// that a count of a sub-block announces. The files' positions are kept; -1
// when that is not known: a "continue_in_file" line follows (the lines of the
// file it names are not counted ahead) or a file cannot be measured.
long long lines_left(const masterfile_type* masterfile);

// A count read from word i of the command line, of items that each take a
// line of their own further on in the model (what: the name of the count):
// true when it lies in [least, the lines left] (from least on where the lines
// left are not known). Otherwise the line is refused
// (log_command_line_error) with a line naming the count and what it allows,
// and the result is false: the reader sizes nothing by it.
bool count_of_lines_ok(const masterfile_type* masterfile, std::string_view what, long long count,
                       long long least);

// The most sections a line may ask to be placed evenly along a main body
// (drag and soil elements): far more than a model needs, few enough that
// their records fit in memory.
constexpr int max_placed_sections = 100000;

// A count of sections to be placed along a main body, read from word i:
// true when it lies in [least, max_placed_sections]; otherwise the line is
// refused (log_command_line_error) with a line naming the count and what is
// allowed.
bool placed_sections_ok(const masterfile_type* masterfile, int i, int count,
                        int least);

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
