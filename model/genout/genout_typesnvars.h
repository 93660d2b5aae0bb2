// Record types that travel through every reader of the model file and every
// owner of output channels, and the two lists of output objects of the model.
#pragma once

#include <string>

#include "utils/utils/farray.h"

// One open model file (the main file or a file included from it). A reader
// holds a pointer to the record of the file being read; the line reader moves
// that pointer into an included file and back to the including one.
struct masterfile_type {
    std::string name;                  // file name as given (case kept), trimmed
    int unit = 0;                      // unit on which the file is open for reading
    int line_nr = 0;                   // number of the last line read from this file
    masterfile_type* child = nullptr;  // file included from this one while it is read
    masterfile_type* mother = nullptr; // including file; none for the main file
    int nesting = 0;                   // 0 for the main file, mother's nesting + 1 otherwise
};

// Line buffer of a reader: line(2) is the raw copy of the line as read,
// line(1) the working copy that is lower-cased and split. Both hold exactly
// line_length characters, blank-padded.
using line_type = fixed_array<std::string, 2>;

// The words of one command line: word_vec(1..nwords) in line order, trimmed
// and cut to 256 characters; the entries beyond nwords are empty.
struct command_words_type {
    fixed_array<std::string, 50> word_vec;
    int nwords = 0;
};

namespace genout_typesnvars {

// Limits of the line reader.
constexpr int line_length = 512;
constexpr int word_length = 256;
constexpr int max_words = 50;

}  // namespace genout_typesnvars
