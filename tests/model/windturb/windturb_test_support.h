// Model-file snippets handed to the wind readers, a captured log and a
// fresh wind state for the tests of the free wind.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/windturb/user_wind_dll.h"
#include "model/windturb/windturb_calls.h"
#include "model/windturb/windturb_typesnvars.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace windturb_test {

using test_support::scratch_dir;

class captured_log : public test_support::captured_log {
public:
    explicit captured_log(const scratch_dir& dir) : test_support::captured_log(dir, 97901) {}
};

// A model file opened as a block reader finds it: positioned after its
// first line (the opening line of the block).
struct snippet_reader {
    masterfile_type main;
    masterfile_type* mf = &main;
    line_type line;

    snippet_reader(const scratch_dir& dir, const std::string& text, int unit = 97902) {
        main.name = dir.write("snippet.wmx", text);
        main.unit = unit;
        units::open(unit, main.name, units::action::read);
        genout_tools::readline(mf, line, -1);
    }
    ~snippet_reader() { units::close(main.unit); }
    snippet_reader(const snippet_reader&) = delete;
    snippet_reader& operator=(const snippet_reader&) = delete;
    // Words of the next line (what a reader left unread).
    std::string next_first_word() {
        command_words_type w;
        genout_tools::readline(mf, line, 0);
        genout_tools::getwords(line(1), w, mf);
        return w.nwords > 0 ? w.word_vec(1) : std::string();
    }
};

// The free-wind state of a process that has read no model yet.
inline void reset_wind() {
    windturb_typesnvars::gwsd = wind_data_type{};
    windturb_typesnvars::gwv = wind_transform_type{};
    user_wind_dll::user_wind_dlls.reset();
    global_vars::global_vars_init();
    global_vars::global.time = 0.0;
    global_vars::global.time_stop = 100.0;
    global_vars::global.deltat = 0.1;
}

// The nine required settings of the wind block.
inline std::string required_wind_lines(const std::string& wsp = "10") {
    return "  density 1.225 ;\n  wsp " + wsp +
           " ;\n  tint 0.1 ;\n  horizontal_input 0 ;\n  windfield_rotations 0 0 0 ;\n"
           "  center_pos0 0 0 -90 ;\n  shear_format 1 0 ;\n  turb_format 0 ;\n  tower_shadow_method 0 ;\n";
}

// The words of one command line, as the line reader hands them over.
inline command_words_type general_words(const std::vector<std::string>& w) {
    command_words_type words;
    for (std::size_t i = 0; i < w.size(); ++i) words.word_vec(static_cast<int>(i) + 1) = w[i];
    words.nwords = static_cast<int>(w.size());
    return words;
}

inline vec3 wind_at(double x, double y, double z, bool shadow = false) {
    const double p[3] = {x, y, z};
    double w[3] = {0.0, 0.0, 0.0};
    const std::int32_t s = shadow ? -1 : 0;
    GETWINDSPEED(p, w, &s);
    return vec3{w[0], w[1], w[2]};
}

class WindFixture : public ::testing::Test {
protected:
    void SetUp() override { reset_wind(); }
    void TearDown() override { reset_wind(); }
    scratch_dir dir;
};

}  // namespace windturb_test
