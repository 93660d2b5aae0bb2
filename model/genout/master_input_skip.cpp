/*
 * Passes over blocks by nesting depth alone: a first word "begin" adds one, "end" takes one off,
 * and the count starts at 1 for the "begin" line already read. The warning goes out before the
 * skipping, while the handle still stands at that line.
 */
#include "model/genout/master_input_skip.h"

#include <string>

#include "ffmt.h"
#include "model/genout/input_tools.h"

namespace master_input {

void skip_block(masterfile_type*& mf, std::string_view name) {
    input_tools::log_line(ffmt::line() << "*** WARNING *** Block " << name << " skipped whole. Line number: "
                                       << mf->line_nr << " Masterfile name: " << mf->name);
    skip_section(mf);
}

void skip_section(masterfile_type*& mf) {
    line_type skip_line;
    command_words_type skip_words;
    int depth = 1;
    while (depth > 0) {
        input_tools::next_line(mf, skip_line, skip_words);
        const std::string& w1 = input_tools::word(skip_words, 1);
        if (w1 == "begin")
            ++depth;
        else if (w1 == "end")
            --depth;
        else if (w1 == "exit" && skip_words.nwords == 1)
            return;
    }
}

}  // namespace master_input
