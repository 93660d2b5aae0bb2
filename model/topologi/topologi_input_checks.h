// Checks of the structure input and the lines that name what they refuse.
// Counts that the input gives ahead of its lines (sections of a centre line,
// damping rows, cross-section rows, node lines of a library constraint) are
// measured against the lines that can follow them: a count that no file could
// fill is named with the file, the line, the count and what the file holds.
// A refused command line is followed by a line naming the word that could not
// be taken and what the line takes.
#pragma once

#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"

namespace topologi_input_checks {

// "line N of F" for the current line of mf.
std::string where(const masterfile_type* mf);

// A count read from a line, with the lines that followed that line: the
// most lines its entries could take.
struct count_line {
    int count = 0;
    long lines_after = -1;  // -1: not known
    std::string where;      // "line N of F" of the count's line
    // More entries than the lines that followed could hold.
    bool beyond_lines() const { return lines_after >= 0 && count > lines_after; }
};

// The count of the current line of the model file mf.
count_line model_count(const masterfile_type* mf, int count);

// The line "*** ERROR *** <what> <count> at <where> is more than the <n> lines
// that follow in <file_kind> can hold (<per_line>)". `what` names the
// sub-block or table and the keyword.
void log_beyond_lines(const count_line& c, std::string_view what, std::string_view per_line,
                      std::string_view file_kind = "the model file");

// A word of a command line in a message: the word in quotes, or "(blank)"
// for an empty one.
std::string quoted(std::string_view word);

// The line "*** ERROR *** <quoted w1> is not a command of the <block>
// (<commands> expected)" after a refused line; commands may be empty.
void log_unknown_command(std::string_view w1, std::string_view block, std::string_view commands);

// input_tools::end_of_sub_block with the refused first word named: false for
// a blank line, true for "end"; any other word gives the line error, the
// line of log_unknown_command and the end of the run.
bool end_of_sub_block(std::string_view w1, const masterfile_type* mf, std::string_view block,
                      std::string_view commands);

}  // namespace topologi_input_checks
