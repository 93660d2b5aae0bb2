// Helpers shared by the readers of the analysis block and its sub-blocks: the
// line loop of a sub-block, log lines that name the line just read, numbers
// read one word at a time, and the controller lines with their block diagram.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "model/genout/input_tools.h"
#include "model/genout/genout_typesnvars.h"

namespace quenmar2_calls::detail {

using input_tools::cut;
using input_tools::log_command_line_error;
using input_tools::word;

// Widths of the stored texts.
inline constexpr std::size_t name_width = 256;        // file names, main-body names, actuator bearing
inline constexpr std::size_t kind_width = 16;         // constraint kinds, multi-blade option words
inline constexpr std::size_t record_name_width = 64;  // names and coordinate systems of inputs and sensors

// One log line: the text, the number of the line just read from the current
// model file, " Masterfile name: " and that file's name.
void log_at_line(const masterfile_type* mf, std::string_view text);

// A "begin" line whose name opens no sub-block of the reader: the plain line
// "Error in command line ...". A named sub-block is then passed over up to its
// own "end" line, so that this line does not close the enclosing block and the
// lines after the sub-block are read as usual.
void skip_unknown_sub_block(masterfile_type*& mf, const std::string& name);

// The line that the line reader hands out at the end of the main model file:
// the single word "exit".
bool is_exit(const command_words_type& words);

// Word i read in free form. optional_*: false when the word holds no number;
// an absent word leaves the value as it is. required_*: an absent word fails
// as well. An integer takes only an integer literal.
bool optional_real(const command_words_type& words, int i, double& x);
bool optional_int(const command_words_type& words, int i, int& v);
bool required_real(const command_words_type& words, int i, double& x);
bool required_int(const command_words_type& words, int i, int& v);

// The number in word 2, read with genout_tools::get_parameters: a missing or
// unreadable number ends the run.
double parameter(const command_words_type& words, const masterfile_type* mf);

// What a sub-block reader made of one line.
enum class line_action {
    read_on,  // the line is done: read the next one
    leave,    // return at once, without reading on to the sub-block's "end" line
    unknown,  // a first word the sub-block does not hold: the line error, then read on
};

// A word that should hold a number holds none: the line error, the block's
// success flag cleared, and the sub-block reader returns at once.
line_action number_error(const masterfile_type* mf, bool& ok);
// The same, with a line naming the first of words first..last that holds no
// number (or, when each holds one, the first that is missing) and what the
// words should hold.
line_action number_error(const masterfile_type* mf, bool& ok, const command_words_type& words, int first, int last,
                         std::string_view expected);

// The line after a refused line that names its first word that could not be
// read: "*** ERROR *** Word i of the <w1> line, <word>, is not a number
// (<expected> expected)", or "... is missing (...)" for an absent word.
void log_bad_number(const command_words_type& words, int first, int last, std::string_view expected);

// The line after a refused line whose first word the block does not take:
// "*** ERROR *** <word> is not a command of the <block>".
void log_unknown_command(const std::string& w1, std::string_view block);

// Reads the lines of a sub-block, from the line after its "begin" line up to
// its "end" line (whatever that line's second word), and hands every line with
// a first word to the handler. Blank and comment lines are passed over. At the
// "end" line an earlier failure of the block (ok false) is reported with the
// line error. The end of the main model file ("exit") ends the sub-block too;
// it is reported like the "end" line only where exit_like_end is set.
// block names the sub-block in the line that follows a refused first word.
template <class Handler>
void read_sub_block(masterfile_type*& mf, bool& ok, Handler&& handle, bool exit_like_end = false,
                    std::string_view block = "") {
    line_type line;
    command_words_type words;
    for (;;) {
        input_tools::next_line(mf, line, words);
        const std::string& w1 = word(words, 1);
        if (w1.empty()) continue;
        const bool exit = is_exit(words);
        if (w1 == "end" || (exit && exit_like_end)) {
            if (!ok) {
                log_command_line_error(mf);
                input_tools::log_text("*** ERROR *** The analysis block holds a refused line before this end of " +
                                      (block.empty() ? std::string("a sub-block") : "the " + std::string(block)) +
                                      " (see above)");
            }
            return;
        }
        if (exit) return;  // the line reader has logged the end of the file
        switch (handle(words)) {
            case line_action::read_on:
                break;
            case line_action::leave:
                return;
            case line_action::unknown:
                log_command_line_error(mf);
                if (!block.empty()) log_unknown_command(w1, block);
                break;
        }
    }
}

// Controller lines of the analysis block and their block diagram.

// The sub-system table made afresh: no block in use, 20 records in their
// initial state.
void new_sub_system_table();

// True for the first words of the controller lines: "basic_kvn_we_controller",
// "pi_pitch_controller", "drivetrain_damper", "pi_cyclic_pitch_controller".
bool is_controller_line(const std::string& w1);

// Reads a controller line into the controller records and appends its blocks
// to the sub-system table. A line whose blocks do not fit the table is refused
// with a log line and clears ok. False on a malformed or missing number; what
// was stored before it stays.
bool read_controller_line(const command_words_type& words, const masterfile_type* mf, bool& ok);

}  // namespace quenmar2_calls::detail
