// Growing complex pairs of the example turbine's eigenvalue files: none in
// the structural and the open-loop aeroelastic analyses; in the closed loop
// with the controller only the two known modes of the pitch region, each at
// its own wind speeds, frequency band and least damping.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_test_support.h"

namespace driver_test {

// A closed-loop mode that may grow: the operational points (wind speeds)
// where it may, its frequency band [Hz] and its least damping ratio.
struct allowed_growth {
    const char* what;
    double wind_min, wind_max, f_min, f_max, zeta_min;
};

// The example's work folder holds the eigenvalue files of its 22 points.
inline void check_example_growing_pairs(const std::string& work) {
    // Points 1 to 22 at 4 to 25 m/s.
    auto wind_of = [](int op) { return 3.0 + op; };
    const std::vector<allowed_growth> allowed = {
        // The constant-power torque term takes damping from the mode near
        // 1.69 Hz: from 11 to 15 m/s it grows slightly, and it does not
        // without the constant-power term.
        {"drivetrain torsion under constant power", 11.0, 15.0, 1.60, 1.80, -0.02},
        // The speed loop of the pitch controller at the two points next to
        // rated (at 11 m/s the pitch sits at its lower limit below rated
        // power, and the loop is linearised as active all the same), which
        // couples with the tower's fore-aft bending: with the tower held it
        // stays damped, and a rigid rotor with the same gains is stable.
        {"pitch speed loop next to rated", 11.0, 12.0, 0.13, 0.17, -0.07},
    };
    const double pi = std::acos(-1.0);
    int files = 0;
    for (int op = 1; op <= 22; ++op) {
        for (const bool servo : {false, true}) {
            const std::string name =
                work + "/nrel5mw_Eigenvalues_" + (servo ? "Servo_" : "") + "ops_" + std::to_string(op) + ".dat";
            if (!std::filesystem::exists(name)) {
                ADD_FAILURE() << name << " is missing";
                continue;
            }
            ++files;
            for (const auto& row : read_table(name)) {
                if (row.size() < 2 || row[1] <= 0.0 || row[0] <= 1e-6) continue;
                const double f = row[1] / (2.0 * pi);
                const double zeta = -row[0] / std::hypot(row[0], row[1]);
                bool known = false;
                if (servo)
                    for (const auto& a : allowed)
                        if (wind_of(op) >= a.wind_min && wind_of(op) <= a.wind_max && f >= a.f_min && f <= a.f_max) {
                            known = true;
                            EXPECT_GE(zeta, a.zeta_min) << a.what << " at " << wind_of(op) << " m/s";
                        }
                EXPECT_TRUE(known) << "growing pair of " << f << " Hz, damping ratio " << zeta << " in " << name;
            }
        }
    }
    EXPECT_EQ(files, 44);
    const std::string structural = work + "/nrel5mw_Eigenvalues_Eigenvalues_struc_ops_1.dat";
    for (const auto& row : read_table(structural)) {
        if (row.size() >= 2 && row[1] != 0.0) {
            EXPECT_LE(row[0], 1e-6) << "growing structural pair in " << structural;
        }
    }
}

}  // namespace driver_test
