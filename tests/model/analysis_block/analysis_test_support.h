// Reading analysis blocks from model-file snippets for the tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "../dispatch/general_test_support.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/dispatch/master_input.h"

namespace analysis_test {

// Main bodies that the structure block of the test models defines.
inline bool test_main_body(std::string_view name) {
    for (std::string_view n : {"tower", "towertop", "shaft", "hub1", "blade1", "hub2", "hub3", "blade2", "blade3",
                               "tip1", "tip2", "tip3"})
        if (name == n) return true;
    return false;
}

// The reading state of the program's start, with the test structure's main
// bodies as the ones a substructure may name.
inline void reset_state() {
    general_test::reset_analysis_state();
    quenmar2_calls::main_body_lookup = test_main_body;
}

// Fixture of the analysis block tests: a fresh reading state and a scratch
// folder for the model files and the log.
class reader_test : public ::testing::Test {
protected:
    void SetUp() override { reset_state(); }
    general_test::scratch_dir dir;
};

// Writes the model text to a file of the folder and reads it with the master
// reader; returns the file name.
inline std::string read_model(const general_test::scratch_dir& dir, const std::string& text,
                              const std::string& name = "model.wmx") {
    const std::string path = dir.write(name, text);
    master_input::read_inputfile(path);
    return path;
}

// An analysis block holding the given lines.
inline std::string block(const std::string& lines) { return "begin quenmar2 ;\n" + lines + "end quenmar2 ;\n"; }

// The line number part of a free-format log line: the number right-aligned in 12.
inline std::string at_line(int n) {
    std::string s = std::to_string(n);
    return std::string(12 - s.size(), ' ') + s;
}

}  // namespace analysis_test
