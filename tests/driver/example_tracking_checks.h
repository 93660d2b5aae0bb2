// Campbell diagrams of the example turbine as a designer reads them: at every
// operational point of the aeroelastic and of the aero-servo-elastic
// stability analysis, every lightly damped root (damping ratio below 5 %) of
// the point's eigenvalue file whose frequency lies within the band of the
// tracked modes (up to the highest frequency of the point's columns) stands
// in one of the tracked columns of the .cmb file.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_test_support.h"

namespace driver_test {

// Frequency (Hz) and damping ratio (%) of an eigenvalue, as the .cmb files
// give them.
struct root_fd {
    double freq = 0.0;
    double damping = 0.0;
};

inline root_fd root_of(double re, double im) {
    constexpr double two_pi = 2.0 * 3.14159265358979323846;
    return {im / two_pi, -100.0 * re / std::hypot(re, im)};
}

// Checks one .cmb file (wind speed, then m frequencies, m damping ratios and
// m real parts per row) against the eigenvalue files <stem>1.dat, ... of its
// points.
inline void expect_light_roots_tracked(const std::string& work, const std::string& cmb, const std::string& stem) {
    const auto table = read_table(work + "/" + cmb);
    ASSERT_FALSE(table.empty()) << cmb;
    const std::size_t m = (table[0].size() - 1) / 3;
    ASSERT_GT(m, 0u) << cmb;
    for (std::size_t p = 0; p < table.size(); ++p) {
        const auto& row = table[p];
        ASSERT_EQ(row.size(), 1 + 3 * m) << cmb;
        double band = 0.0;
        for (std::size_t k = 1; k <= m; ++k) band = std::max(band, row[k]);
        const std::string ev = work + "/" + stem + std::to_string(p + 1) + ".dat";
        ASSERT_TRUE(std::filesystem::exists(ev)) << ev;
        int light = 0;
        for (const auto& e : read_table(ev)) {
            ASSERT_EQ(e.size(), 2u) << ev;
            if (e[1] <= 0.0) continue;
            const root_fd r = root_of(e[0], e[1]);
            if (r.damping >= 5.0 || r.freq > band) continue;
            ++light;
            bool found = false;
            for (std::size_t k = 1; k <= m && !found; ++k) {
                // Six significant digits in both files.
                found = std::abs(row[k] - r.freq) <= 1e-5 * r.freq + 1e-6 &&
                        std::abs(row[k + m] - r.damping) <= 1e-4 * std::abs(r.damping) + 2e-4;
            }
            EXPECT_TRUE(found) << cmb << " at " << row[0] << " m/s: the root of " << r.freq << " Hz and "
                               << r.damping << " % damping is in no tracked column";
        }
        EXPECT_GT(light, 0) << cmb << " at " << row[0] << " m/s";
    }
}

// Both stability analyses of the example run in the folder `work`.
inline void expect_example_tracking(const std::string& work) {
    expect_light_roots_tracked(work, "nrel5mw.cmb", "nrel5mw_Eigenvalues_ops_");
    expect_light_roots_tracked(work, "nrel5mw_Servo.cmb", "nrel5mw_Eigenvalues_Servo_ops_");
}

}  // namespace driver_test
