// A whole wake march: settings, initial profile, filters, captures and the
// stand-alone driver with its parameter file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

#include "model/windturb/ainslie.h"
#include "tests/support/test_files.h"

namespace {

// Checks the wake march from its small helpers up to complete runs. The early tests call the
// filter, rounding and profile routines directly, while the later ones run ainslie_all on a
// parameter record, or readparamin on files written for it. Results come back through the output
// array or through tables in the current folder. Tests that run the march or the driver therefore
// create a scratch folder and enter it first, as these tables have fixed relative names. Refused
// input ends the process, so those calls run inside EXPECT_EXIT, which confines the exit to a
// child process.
struct in_folder {
    // Initialised before the constructor body runs, so it holds the folder that was current before
    // the switch.
    std::filesystem::path saved = std::filesystem::current_path();
    explicit in_folder(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    ~in_folder() { std::filesystem::current_path(saved); }
};

int count_lines(const std::string& name) {
    std::ifstream in(name);
    int n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
}

// Adds dx repeatedly instead of dividing, because the rounding of the running sum decides the last
// step. For 10 and 0.005 exact arithmetic gives 2001 starts, 0 to 10, but the summed x is still
// just below 10.005 at the next one, which makes 2002.
int steps_for(double xmax, double dx) {
    int n = 0;
    for (double x = 0.0; x < xmax + dx; x += dx) ++n;
    return n;
}

TEST(AinslieWake, FiltersAndRounding) {
    double k1 = 0, k2 = 0, ksx = 0;
    const double k_shear = 0.00800000037997961;
    ainslie::get_k1_k2(k1, k2, ksx, k_shear, 4.0);
    // Exact equality holds only with the single-precision value of 0.0005 widened to double; the
    // literal 0.0005 would differ in the later digits.
    EXPECT_EQ(k1, 0.0005000000237487257 / k_shear);
    EXPECT_NEAR(k1, 0.0625, 1e-8);
    EXPECT_EQ(ksx, k1 * k_shear);
    ainslie::get_k1_k2(k1, k2, ksx, k_shear, 12.0);
    EXPECT_NEAR(k1 * k_shear, 0.002099999925121665, 1e-18);
    ainslie::get_k1_k2(k1, k2, ksx, k_shear, 20.0);
    EXPECT_NEAR(k1, 1.0, 1e-9);  // the ramp reaches k_shear at 20
    ainslie::get_k1_k2(k1, k2, ksx, k_shear, 20.5);
    EXPECT_EQ(k1, 1.0);
    ainslie::get_k1_k2(k1, k2, ksx, k_shear, 0.0);
    EXPECT_EQ(k2, 0.0);
    // At 8 the k2 curve ends a little below 1, and beyond 8 it is exactly 1, hence a tolerance
    // here and equality at 8.5.
    ainslie::get_k1_k2(k1, k2, ksx, k_shear, 8.0);
    EXPECT_NEAR(k2, 0.9999999721724656, 1e-15);
    ainslie::get_k1_k2(k1, k2, ksx, k_shear, 8.5);
    EXPECT_EQ(k2, 1.0);
    // Halves round away from zero. The second argument counts the digits kept after the first
    // significant one, so 2 turns 0.00123456 into 0.00123.
    EXPECT_EQ(ainslie::sigfiground(2.5, 0), 3.0);
    EXPECT_NEAR(ainslie::sigfiground(0.00123456, 2), 0.00123, 1e-18);
    EXPECT_NEAR(ainslie::sigfiground(0.5, 2), 0.5, 1e-16);
    EXPECT_EQ(ainslie::sigfiground(0.0, 3), 0.0);
}

TEST(AinslieWake, InitialProfileOnTheGrid) {
    ainslie_param_type p;
    p.ninihast = 3;
    const double pts[3][2] = {{0.0, 0.5}, {1.0, 0.8}, {2.0, 1.0}};
    for (int k = 1; k <= 3; ++k) {
        p.inihast(1, k) = pts[k - 1][0];
        p.inihast(2, k) = pts[k - 1][1];
    }
    auto st = std::make_unique<ainslie::ainslie_state_type>();
    ainslie::inihastpoints(*st, p, 0.5, 6);
    // The second value is interpolated: radius 0.5 lies midway between the points 0.0 and 1.0,
    // giving (0.5 + 0.8) / 2 = 0.65.
    const double expected[6] = {0.5, 0.65, 1.0, 1.0, 1.0, 1.0};
    for (int k = 1; k <= 6; ++k) {
        EXPECT_NEAR(st->hast(1, 1, k), expected[k - 1], 1e-15) << k;
        EXPECT_EQ(st->hast(7, 1, k), 0.5 * (k - 1));
        EXPECT_EQ(st->uinit(k), st->hast(1, 1, k));
    }
    ainslie::profile_type r{};
    ainslie::rber(st->hast, r, 6);
    // The end values lie half a step inside the grid, (0 + 0.5) / 2 = 0.25 and (2 + 2.5) / 2 =
    // 2.25, while point 3 keeps its own radius of 1.0.
    EXPECT_EQ(r(1), 0.25);
    EXPECT_EQ(r(3), 1.0);
    EXPECT_EQ(r(6), 2.25);
}

TEST(AinslieWake, InitialProfileFile) {
    test_support::scratch_dir dir;
    ainslie_param_type p;
    // Point 3 carries trailing text and point 5 is split over two lines; both must be accepted.
    // The negative number closes the first block, and the second block then replaces it, so three
    // points remain.
    dir.write("five_then_three.dat", "1 0.0 0.5\n2 0.5 0.6\n3 1.0 0.7 extra\n4 1.5 0.8\n5 2.0\n 0.9\n-1 0 0\n"
                                     "1 0 0.3\n2 1 0.4\n3 2 0.5\n");
    ainslie::get_velini(dir.file("five_then_three.dat"), p);
    EXPECT_EQ(p.ninihast, 3);
    EXPECT_EQ(p.inihast(1, 2), 1.0);
    EXPECT_EQ(p.inihast(2, 3), 0.5);
    ainslie_param_type q;
    // With nothing after the negative number, the five points before it stand and the closing line
    // is not counted.
    dir.write("negative_last.dat", "1 0.0 0.5\n2 0.5 0.6\n3 1.0 0.7\n4 1.5 0.8\n5 2.0 0.9\n-1 0 0\n");
    ainslie::get_velini(dir.file("negative_last.dat"), q);
    EXPECT_EQ(q.ninihast, 5);
    EXPECT_EQ(q.inihast(2, 5), 0.9);
    dir.write("bad.dat", "1 0.0 0.5\n2 0.5 x\n");
    ainslie_param_type b;
    EXPECT_EXIT(ainslie::get_velini(dir.file("bad.dat"), b), ::testing::ExitedWithCode(1),
                "Error reading initial profile file .*bad.dat at point 2");
}

TEST(AinslieWake, UniformWakeAndCaptures) {
    test_support::scratch_dir dir;
    // Declared after dir and so destroyed before it: the process has left the scratch folder by
    // the time dir is cleaned up.
    in_folder here(dir.path());
    ainslie_param_type p;
    p.ninihast = 1;
    p.inihast(1, 1) = 0.0;
    // A single point of value 1 gives a profile without radial gradient, so the march has nothing
    // to mix and the captured values can be compared exactly.
    p.inihast(2, 1) = 1.0;
    p.xmax = 0.1;
    p.npos = 2;
    p.pos(1) = -1.0;  // captured in the first step
    p.pos(2) = 5.0;   // never passed: takes the last profile
    // Indexed by capture position, channel and radial point. The checks below expect the radius in
    // channel 1, the undisturbed 1.0 in channel 2 and zero in channel 3.
    farray<double, 3> out;
    ainslie::ainslie_all(p, out, 0);
    ASSERT_EQ(out.size(3), 500);
    for (int i = 1; i <= 2; ++i)
        for (int k = 1; k <= 500; ++k) {
            EXPECT_NEAR(out(i, 1, k), (k - 1) * p.dr, 1e-12);
            EXPECT_EQ(out(i, 2, k), 1.0);
            EXPECT_EQ(out(i, 3, k), 0.0);
        }
    EXPECT_FALSE(std::filesystem::exists("u-func-x.dat"));  // only flag -1 writes files
}

TEST(AinslieWake, RefusedSettings) {
    struct bad_case {
        const char* what;
        std::function<void(ainslie_param_type&)> set;
        const char* message;
    };
    const std::vector<bad_case> cases = {
        {"dr", [](ainslie_param_type& p) { p.dr = 3.0; }, "radial points, outside 2..600"},
        {"fine dr", [](ainslie_param_type& p) { p.dr = 0.008; }, "radial points, outside 2..600"},
        {"ninihast", [](ainslie_param_type& p) { p.ninihast = 601; }, "more than 600 initial profile points"},
        {"npos", [](ainslie_param_type& p) { p.npos = 201; }, "more than 200 capture positions"},
        {"nch", [](ainslie_param_type& p) { p.nch = 12; }, "more than 11 captured channels"},
        {"channel", [](ainslie_param_type& p) { p.nchprintdat(2) = 11; }, "captured channel number 11 outside"},
        {"k_shear", [](ainslie_param_type& p) { p.k_shear = 0.0; }, "k_shear must not be zero"},
        // A damaged xmax (4294967296 radii at the default step) would march for ever.
        {"xmax", [](ainslie_param_type& p) { p.xmax = 4294967296.0; },
         "xmax / dx gives more than 1000000 downstream steps"},
        {"dx",
         [](ainslie_param_type& p) {
             // The quotient is about 1e300, more than any integer type holds. Adding such a step
             // would also stop changing x long before it reached 1, so the count must be refused
             // before marching.
             p.xmax = 1.0;
             p.dx = 1e-300;
         },
         "xmax / dx gives more than 1000000 downstream steps"},
    };
    for (const bad_case& c : cases) {
        // A fresh record for each case leaves one group of settings off its defaults, so the
        // message can be tied to that change.
        ainslie_param_type p;
        c.set(p);
        farray<double, 3> out;
        EXPECT_EXIT(ainslie::ainslie_all(p, out, 0), ::testing::ExitedWithCode(1), c.message) << c.what;
    }
}

TEST(AinslieWake, StandAloneDriverWritesItsFiles) {
    test_support::scratch_dir dir;
    in_folder here(dir.path());
    // Must come before the parameter file is written, since it relies on that file being absent.
    EXPECT_EXIT(ainslie::readparamin(), ::testing::ExitedWithCode(1), "error in opening FILE = wake-vel-inparam.dat");
    dir.write("profile.dat", "1 0.0 0.6\n2 0.5 0.7\n3 1.0 0.9\n4 1.5 1.0\n");
    // The profile is named without a folder and is found only because the scratch folder is
    // current.
    dir.write("wake-vel-inparam.dat", "'profile.dat'  initial profile\n0.008\n0.1\n0.1\n0.2\n2\n3\n0.005\n0.01\n2\n"
                                      "0.05\n10.0\n3\n7\n1\n4\n");
    // Reads the parameters and also runs the march, so the tables can be checked as soon as it
    // returns.
    ainslie::readparamin();
    // Uses the 0.2 and 0.005 from the parameter file above; change them together.
    const int steps = steps_for(0.2, 0.005);
    EXPECT_EQ(count_lines("u-func-x.dat"), steps);
    EXPECT_EQ(count_lines("average-u.dat"), steps);
    std::ifstream in("u-deriv-r.dat1");
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "#       500");
    // One header line plus 500 radial points; the file without a number at the end has no header,
    // hence 500 below.
    EXPECT_EQ(count_lines("u-deriv-r.dat2"), 501);
    EXPECT_EQ(count_lines("u-deriv-r.dat"), 500);
}

TEST(AinslieWake, StepCountsOfTheDefaultStep) {
    // xmax = 10 with the default step takes 2002 steps, the last starting just below 10.005;
    // xmax = 0 takes one step.
    for (const auto& [xmax, steps] : {std::pair{10.0, 2002}, {0.0, 1}}) {
        // Each run gets its own folder, so tables left by the first cannot satisfy the checks of
        // the second.
        test_support::scratch_dir dir;
        in_folder here(dir.path());
        ainslie_param_type p;
        p.ninihast = 2;
        p.inihast(1, 1) = 0.0;
        p.inihast(2, 1) = 0.6;
        p.inihast(1, 2) = 1.5;
        p.inihast(2, 2) = 1.0;
        p.amb_level = 0.1;
        p.xmax = xmax;
        farray<double, 3> out;
        ainslie::ainslie_all(p, out, -1);
        EXPECT_EQ(count_lines("u-func-x.dat"), steps) << xmax;
        EXPECT_EQ(steps_for(xmax, p.dx), steps);
        // Column 2 of the averages is column 17 of the step table, row by row.
        std::ifstream f("u-func-x.dat"), a("average-u.dat");
        // These sizes are the column counts of the two tables. The values are read as one stream
        // regardless of line ends, so a wrong size would shift every later row.
        std::vector<double> v1(17), v2(4);
        for (int row = 0; row < steps; ++row) {
            for (double& x : v1) f >> x;
            for (double& x : v2) a >> x;
            ASSERT_EQ(v1[16], v2[1]) << row;
            ASSERT_EQ(v1[0], v2[0]) << row;
        }
        // After the loop v1 still holds the last row, so this checks where the final step starts.
        EXPECT_LT(v1[0], 10.005);
    }
}

}  // namespace
