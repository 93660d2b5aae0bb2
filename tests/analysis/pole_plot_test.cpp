// Pole plot: the sort by imaginary part with its tie rule, the data file and
// the plot script for two and three gains, and the refused gain count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "analysis/compute_pole_plot_mod.h"
#include "tests/support/test_files.h"

namespace {

using zc = std::complex<double>;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The files under test are written under relative names, so each test runs with a scratch
// directory as its working directory and its output does not mix with that of other tests.
class PolePlot : public ::testing::Test {
protected:
    void SetUp() override {
        saved = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
    }
    // Leaving the scratch directory has to come first: the fixture's members, dir among them, are
    // destroyed after TearDown.
    void TearDown() override { std::filesystem::current_path(saved); }
    test_support::scratch_dir dir;
    std::filesystem::path saved;
};

TEST_F(PolePlot, SortAscendingImaginaryPartsLastEqualWins) {
    farray<zc, 1> ev;
    farray<zc, 2> vec;
    ev.allocate(3);
    vec.allocate(2, 3);
    ev(1) = {-1.0, 0.0};  // a
    ev(2) = {-2.0, 0.0};  // b
    ev(3) = {-3.0, 0.0};  // c
    // Tags the first row of each column with its eigenvalue, so the later comparison shows that
    // the vectors moved along with the values.
    for (int j = 1; j <= 3; ++j) vec(1, j) = ev(j);
    // With equal imaginary parts the last candidate is taken and swapped forward: a, b, c becomes
    // c, b, a, and the next pass takes a from the end, giving c, a, b.
    compute_pole_plot_mod::sort_poles(3, ev, vec);
    EXPECT_EQ(ev(1), zc(-3.0, 0.0));
    EXPECT_EQ(ev(2), zc(-1.0, 0.0));
    EXPECT_EQ(ev(3), zc(-2.0, 0.0));
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(vec(1, j), ev(j));

    ev(1) = {0.0, 2.0};
    ev(2) = {-0.5, 0.0};
    ev(3) = {0.0, -2.0};
    compute_pole_plot_mod::sort_poles(3, ev, vec);
    EXPECT_EQ(ev(1).imag(), -2.0);
    EXPECT_EQ(ev(2).imag(), 0.0);
    EXPECT_EQ(ev(3).imag(), 2.0);
}

TEST_F(PolePlot, FilesForTwoAndThreeGains) {
    farray<zc, 2> poles;
    poles.allocate(1, 2);
    poles(1, 1) = {-0.5, 0.0};
    poles(1, 2) = {-1234567.0, 0.25};
    ASSERT_TRUE(compute_pole_plot_mod::write_pole_files(poles));
    // One row per pole holds a real and imaginary pair for each gain, in fields of 14 characters
    // with six decimals, so -1234567 is rounded to -0.123457E+07.
    EXPECT_EQ(read_file("poletest.dat"), " -0.500000E+00  0.000000E+00 -0.123457E+07  0.250000E+00\n");
    const std::string first =
        "reset\nplot 'poletest.dat' us (column(1)):(column(2)/2/pi) t 'Zero gain' w p pt 4 ps 2 lt 1, \\\n";
    EXPECT_EQ(first.size(), 6u + 87u + 1u);
    EXPECT_EQ(read_file("poletest.gnu"),
              first + "'poletest.dat' us (column(    3)):(column(    4)/2/pi) t 'kp =  4.00 deg/MNm' w p pt 2 ps 2.00 lt 1\n");

    poles.deallocate();
    poles.allocate(2, 3);
    ASSERT_TRUE(compute_pole_plot_mod::write_pole_files(poles));
    // The expected texts fit a gain of 4(k-1)/(n-1) and a point size of 2k/n: for k = 2 of n = 3
    // that is 2.00 and 1.33, and the last gain gives 4.00 and 2.00.
    EXPECT_EQ(read_file("poletest.gnu"),
              first +
                  "'poletest.dat' us (column(    3)):(column(    4)/2/pi) t 'kp =  2.00 deg/MNm' w p pt 2 ps 1.33 lt 1, \\\n"
                  "'poletest.dat' us (column(    5)):(column(    6)/2/pi) t 'kp =  4.00 deg/MNm' w p pt 2 ps 2.00 lt 1\n");
    EXPECT_EQ(read_file("poletest.dat").size(), 2u * (28u * 3u + 1u));
}

TEST_F(PolePlot, FewerThanTwoGainsIsRefused) {
    test_support::captured_log log(dir);
    // The flag is a global that outlives a test, so it is cleared before the refusal is expected
    // to set it.
    quenmarglobals::error_flag = false;
    compute_pole_plot_mod::nps = 1;
    compute_pole_plot_mod::start_compute_pole_plot();
    compute_pole_plot_mod::compute_pole_plot();
    EXPECT_TRUE(log.has("******************* Computing pole plot  *******************\n"));
    EXPECT_TRUE(log.has("Error: "));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(quenmarglobals::runcomputation);
    EXPECT_FALSE(std::filesystem::exists("poletest.dat"));
}

}  // namespace
