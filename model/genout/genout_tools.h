// The model-file line reader (lines, words, included files, numbers) and the
// helpers with which owners of output channels register sensors and actions
// and hand their values to the result writers.
#pragma once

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

}  // namespace genout_tools
