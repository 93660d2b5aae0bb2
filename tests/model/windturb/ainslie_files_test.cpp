// The result files of a wake march: profiles per capture position, the step
// table and the rotor averages, read back value by value.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "model/windturb/ainslie.h"
#include "tests/support/test_files.h"

namespace {

// The member saved is initialised before the constructor body runs, so it holds the old folder.
// Declare the object after its scratch_dir: destruction runs in reverse, so the working folder is
// restored first.
struct in_folder {
    std::filesystem::path saved = std::filesystem::current_path();
    explicit in_folder(const std::filesystem::path& p) { std::filesystem::current_path(p); }
    ~in_folder() { std::filesystem::current_path(saved); }
};

// A file that cannot be opened gives an empty vector, so a missing file shows up in the size
// checks.
std::vector<std::string> lines_of(const std::string& name) {
    std::ifstream in(name);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Joins the numbers of the lines from index from onwards into one list. Reading of a line ends at
// the first text that is not a number.
std::vector<double> values_of(const std::vector<std::string>& lines, std::size_t from = 0) {
    std::vector<double> v;
    for (std::size_t i = from; i < lines.size(); ++i) {
        std::istringstream s(lines[i]);
        for (double x; s >> x;) v.push_back(x);
    }
    return v;
}

// Differs for each index triple used here, and mostly has no short decimal form. The exact
// comparisons therefore need files with enough digits to give back the same double.
double value(int i, int c, int k) { return 1.0 / 3.0 * i + 0.1 * c - 1e-7 * k * k; }

// The shift lets the output of two runs be told apart. With npos = 0 one position is still
// allocated but left unfilled.
void write_run(int npos, int nch, int nr, int nsteps, double shift) {
    farray<double, 3> out;
    out.allocate(std::max(npos, 1), nch, nr);
    for (int i = 1; i <= npos; ++i)
        for (int c = 1; c <= nch; ++c)
            for (int k = 1; k <= nr; ++k) out(i, c, k) = value(i, c, k) + shift;
    farray<double, 2> dump1, dump2;
    // Two filled rows more than the steps taken, so a writer that put out the whole array would be
    // noticed.
    dump1.allocate(nsteps + 2, 17);
    dump2.allocate(nsteps + 2, 4);
    for (int j = 1; j <= nsteps + 2; ++j) {
        for (int c = 1; c <= 17; ++c) dump1(j, c) = j * 100.0 + c / 7.0 + shift;
        for (int c = 1; c <= 4; ++c) dump2(j, c) = -j - c / 9.0;
    }
    ainslie::write_to_files(out, dump1, dump2, npos, nr, nsteps);
}

TEST(AinslieFiles, ProfilesStepsAndAverages) {
    test_support::scratch_dir dir;
    in_folder here(dir.path());
    write_run(3, 3, 7, 2, 5.0);  // replaced by the second run
    write_run(3, 3, 7, 2, 0.0);
    const auto func = lines_of("u-func-x.dat");
    ASSERT_EQ(func.size(), 2u);  // only the rows the run took
    const std::vector<double> f = values_of(func);
    ASSERT_EQ(f.size(), 34u);
    for (int j = 1; j <= 2; ++j)
        for (int c = 1; c <= 17; ++c) EXPECT_EQ(f[static_cast<std::size_t>((j - 1) * 17 + c - 1)], j * 100.0 + c / 7.0);
    const std::vector<double> a = values_of(lines_of("average-u.dat"));
    ASSERT_EQ(a.size(), 8u);
    // Index 5 is row 2, column 2 of the four-column table: (2 - 1) * 4 + 2 - 1.
    EXPECT_EQ(a[5], -2.0 - 2.0 / 9.0);
    // One line per radial point, holding the three columns of position 1, then those of positions
    // 2 and 3.
    const auto all = lines_of("u-deriv-r.dat");
    ASSERT_EQ(all.size(), 7u);
    for (int k = 1; k <= 7; ++k) {
        const std::vector<double> v = values_of({all[static_cast<std::size_t>(k - 1)]});
        ASSERT_EQ(v.size(), 9u);
        for (int i = 1; i <= 3; ++i)
            for (int c = 1; c <= 3; ++c) EXPECT_EQ(v[static_cast<std::size_t>((i - 1) * 3 + c - 1)], value(i, c, k));
    }
    // Each position also has its own file, with its number appended to the name: a header giving
    // the number of radial points, then one line of three values per point.
    for (int i = 1; i <= 3; ++i) {
        const auto one = lines_of("u-deriv-r.dat" + std::to_string(i));
        ASSERT_EQ(one.size(), 8u);
        EXPECT_EQ(one[0], "#         7");
        const std::vector<double> v = values_of(one, 1);
        ASSERT_EQ(v.size(), 21u);
        EXPECT_EQ(v[20], value(i, 3, 7));
    }
    EXPECT_FALSE(std::filesystem::exists("u-deriv-r.dat4"));
}

TEST(AinslieFiles, ManyPositionsAndNone) {
    test_support::scratch_dir dir;
    in_folder here(dir.path());
    write_run(150, 3, 2, 1, 0.0);
    for (const char* name : {"u-deriv-r.dat10", "u-deriv-r.dat100", "u-deriv-r.dat150"})
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    // 450 values of one radial point: continued over lines of at most 10000 characters.
    const auto all = lines_of("u-deriv-r.dat");
    for (const std::string& l : all) EXPECT_LE(l.size(), 10000u);
    const std::vector<double> v = values_of(all);
    ASSERT_EQ(v.size(), 900u);
    // A radial point may span several lines, so the values are checked as one stream. Point 1 has
    // 150 * 3 = 450 values, at indices 0 to 449, and point 2 starts at 450.
    EXPECT_EQ(v[449], value(150, 3, 1));
    EXPECT_EQ(v[450], value(1, 1, 2));
    EXPECT_EQ(lines_of("u-deriv-r.dat150")[0], "#         2");

    // This second folder change is undone before the first, so the original working folder comes
    // back last.
    test_support::scratch_dir other;
    in_folder there(other.path());
    write_run(0, 3, 500, 3, 0.0);
    // Without positions there is still one line per radial point, but no numbers on it.
    const auto empty = lines_of("u-deriv-r.dat");
    ASSERT_EQ(empty.size(), 500u);
    EXPECT_TRUE(values_of(empty).empty());
    EXPECT_FALSE(std::filesystem::exists("u-deriv-r.dat1"));
    EXPECT_EQ(lines_of("u-func-x.dat").size(), 3u);
}

}  // namespace
