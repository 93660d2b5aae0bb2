// Scratch folders, a captured log and a reset of the reading state for the
// tests of the master reader, the general input and the analysis block.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/genout/genout_typesnvars.h"
#include "tests/support/test_files.h"

namespace general_test {

using test_support::scratch_dir;

// The log of these tests goes to a unit of its own.
class captured_log : public test_support::captured_log {
public:
    explicit captured_log(const scratch_dir& dir) : test_support::captured_log(dir, 97501) {}
};

// The words of one command line, as the line reader hands them over.
inline command_words_type make_words(const std::vector<std::string>& w) {
    command_words_type words;
    for (std::size_t i = 0; i < w.size(); ++i) words.word_vec(static_cast<int>(i) + 1) = w[i];
    words.nwords = static_cast<int>(w.size());
    return words;
}

// Puts the command table, the analysis settings, the records the analysis
// block fills and the structure input back into their start-up state.
void reset_analysis_state();

}  // namespace general_test
