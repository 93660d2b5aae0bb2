// Reading structure-block snippets for the tests of the structure readers.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "model/analysis_block/quenmar2_calls.h"
#include "model/genout/data_file.h"
#include "model/modules/handle.h"
#include "model/modules/pitchsensor.h"
#include "model/topologi/topologi_constraint_dll.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "tests/support/test_files.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"

namespace structure_test {

using test_support::scratch_dir;

class captured_log : public test_support::captured_log {
public:
    explicit captured_log(const scratch_dir& dir) : test_support::captured_log(dir, 97611) {}
};

// No library constraint, bearing angle sensor or named handle registered.
inline void reset_constraints() {
    topologi_constraint_dll::reset_state();
    pitchsensor::reset_state();
    handle::reset_state();
}

// No structure block read.
inline void reset_structure() {
    reset_constraints();
    topologi_typesnvars::reset_state();
    topologi_mainbody_typesnvars::reset_state();
    quenmar2_calls::main_body_lookup = nullptr;
}

// Writes the lines to a file and hands it, opened as the main model file, to
// the reader (a callable taking masterfile_type*&). The first line of the
// text is line 1.
template <class Reader>
void read_snippet(const scratch_dir& dir, const std::string& text, Reader reader) {
    const std::string path = dir.write("snippet.wmx", text);
    masterfile_type mf;
    mf.name = path;
    mf.unit = data_file::newunit();
    ASSERT_EQ(units::open(mf.unit, path, units::action::read), 0);
    masterfile_type* p = &mf;
    reader(p);
    units::close(mf.unit);
}

// A regular expression that matches the text literally.
inline std::string literal(std::string_view text) {
    std::string re;
    for (char c : text) {
        if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) re += '\\';
        re += c;
    }
    return re;
}

// A regular expression of the texts in this order, anything between them.
inline std::string in_order(std::initializer_list<std::string_view> texts) {
    std::string re;
    for (std::string_view t : texts) re += (re.empty() ? "" : ".*") + literal(t);
    return re;
}

// The line number part of a free-format log line: the number right-aligned in 12.
inline std::string at_line(int n) {
    std::string s = std::to_string(n);
    return std::string(12 - s.size(), ' ') + s;
}

// Runs a reader that must end the run: in the dying process the log goes to
// standard error, where the expected lines are looked for in order.
#define EXPECT_STRUCTURE_STOP(statement, ...)                                                      \
    EXPECT_EXIT(                                                                                   \
        {                                                                                          \
            logging::logfile_unit = units::stderr_unit;                                            \
            statement;                                                                             \
        },                                                                                         \
        ::testing::ExitedWithCode(1), structure_test::in_order({__VA_ARGS__}))

}  // namespace structure_test
