// Shared fixtures of the rotor aerodynamics tests: a model-file snippet open
// after its "begin" line, fresh aero lists, small ae and pc files and
// straight rotors.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace aero_test {

using test_support::scratch_dir;

// A model-file snippet positioned after its first line.
struct snippet {
    masterfile_type main;
    masterfile_type* mf = &main;
    line_type line;
    snippet(const scratch_dir& dir, const std::string& text, int unit = 98101) {
        main.name = dir.write("aero.wmx", text);
        main.unit = unit;
        units::open(main.unit, main.name, units::action::read);
        genout_tools::readline(mf, line, -1);
    }
    ~snippet() { units::close(main.unit); }
    std::string next_word() {
        command_words_type w;
        genout_tools::readline(mf, line, 0);
        genout_tools::getwords(line(1), w, mf);
        return w.nwords > 0 ? w.word_vec(1) : "";
    }
};

inline void reset_lists() { aeroload_typesnvars::reset_state(); }

// A pc set of profiles (thickness, cl slope): cl = slope*sin(alfa), cd =
// 0.01 + thickness/1000, cm = -0.1*thickness/100 over the full circle in
// 10 degree steps, so that a linear interpolation in angle is exact at the
// table's own angles.
inline std::string pc_profile(int nr, double thickness, double slope) {
    std::string s = std::to_string(nr) + " 37 " + std::to_string(thickness) + "\n";
    for (int k = 0; k <= 36; ++k) {
        const double a = -180.0 + 10.0 * k;
        const double ar = a * 3.141592653589793 / 180.0;
        char buf[160];
        std::snprintf(buf, sizeof buf, "%.1f %.17g %.17g %.17g\n", a, slope * std::sin(ar), 0.01 + thickness / 1000.0,
                      -0.001 * thickness);
        s += buf;
    }
    return s;
}

}  // namespace aero_test
