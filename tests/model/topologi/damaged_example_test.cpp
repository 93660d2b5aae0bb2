// The example turbine with one damage each, read through the model library's
// entry point (the whole model file with its data files, as the program reads
// it): the run ends with exit status 1 and a log line naming the cause, or,
// where the reading goes on, the damaged line is refused and named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../dispatch/general_test_support.h"
#include "model/multibodyproto.h"
#include "structure_test_support.h"
#include "topologi_test_support.h"

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_text(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

// Text with its first `from` replaced by `to` (which must be there).
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A copy of the example's folder in the scratch folder, read from there.
class DamagedExample : public ::testing::Test {
protected:
    void SetUp() override {
        general_test::reset_analysis_state();
        structure_test::reset_structure();
        saved = fs::current_path();
        fs::copy(fs::path(TARVIK_SOURCE_DIR) / "examples" / "nrel5mw", dir.path() / "nrel5mw",
                 fs::copy_options::recursive);
        fs::current_path(dir.path() / "nrel5mw");
        model = read_text("nrel5mw.wmx");
    }
    void TearDown() override {
        fs::current_path(saved);
        structure_test::reset_structure();
        general_test::reset_analysis_state();
    }
    structure_test::scratch_dir dir;
    fs::path saved;
    std::string model;
};

// A section count of the tower's centre line far beyond the model file: it
// used to size the section table at once and end in std::bad_alloc (an abort
// without a line in the log).
TEST_F(DamagedExample, TowerSectionCountBeyondTheFile) {
    write_text("nrel5mw.wmx", replaced(model, "nsec 21;", "nsec 2147483647;"));
    structure_test::captured_log log(dir);
    EXPECT_EXIT(multibodyproto::readinput("nrel5mw.wmx"), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(log.count("*** ERROR *** In c2_def of main body tower, nsec 2147483647 at line 21 of nrel5mw.wmx is "
                        "more than the 349 lines that follow in the model file can hold (one sec line per section)"),
              1)
        << log.text();
}

// A negative modulus of elasticity in a row of the tower's cross sections.
TEST_F(DamagedExample, NegativeModulusInTheTowerSections) {
    const std::string st = read_text("data/nrel5mw_tower_st.dat");
    write_text("data/nrel5mw_tower_st.dat",
               replaced(st, "8.7600 5232.4300 0.0 0.0 2.034006 2.034006 0.0 0.0 2.100000e+11",
                        "8.7600 5232.4300 0.0 0.0 2.034006 2.034006 0.0 0.0 -2.100000e+11"));
    structure_test::captured_log log(dir);
    EXPECT_EXIT(multibodyproto::readinput("nrel5mw.wmx"), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(log.count("*** ERROR *** Negative modulus of elasticity E in datafile ./data/nrel5mw_tower_st.dat "
                        "Line nr: 8, set #1 $1 row 2 column 9:"),
              1)
        << log.text();
}

// The tower top named twice in the ground-fixed substructure: it used to be
// counted twice in the linear model (wrong eigenvalues, exit status 0).
TEST_F(DamagedExample, TowerTopNamedTwiceInTheGroundFixedSubstructure) {
    write_text("nrel5mw.wmx", replaced(model, "    main_body towertop;\n", "    main_body towertop;\n    main_body towertop;\n"));
    structure_test::captured_log log(dir);
    multibodyproto::readinput("nrel5mw.wmx");
    EXPECT_EQ(quenmar2_calls::substructure_mbdys(1).nnames, 2);
    EXPECT_EQ(log.count("*** ERROR *** Main body towertop is named twice in the ground_fixed_substructure. Command "
                        "line          317  Masterfile name: nrel5mw.wmx"),
              1)
        << log.text();
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);
}

}  // namespace
