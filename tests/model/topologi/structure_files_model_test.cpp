// Whole-model check of the structure data files: a uniform cantilever tower
// that asks for all seven files is read and initialised with its static
// solution; the files are written without an error and their numbers agree
// with closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "tests/model/aeroload/aero_test_support.h"
#include "tests/model/dispatch/general_test_support.h"
#include "tests/model/topologi/structure_test_support.h"
#include "utils/io/logging.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> read_lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

class StructureFilesModel : public ::testing::Test {
protected:
    void SetUp() override {
        general_test::reset_analysis_state();
        structure_test::reset_structure();
        aero_test::reset_lists();  // no rotor of an earlier model
        multibodyproto::strc = structur_type{};
        saved = fs::current_path();
        const fs::path data(test_support::test_data_dir());
        fs::copy_file(data / "model/topologi/tower_files.wmx", dir.path() / "tower_files.wmx");
        fs::copy_file(data / "physics/tower_st.dat", dir.path() / "tower_st.dat");
        fs::current_path(dir.path());
    }
    void TearDown() override {
        fs::current_path(saved);
        multibodyproto::strc = structur_type{};
        body_typesnvars::bodies = vec_view_t<body_type>{};
        structure_typesnvars::gpstrc = nullptr;
        structure_test::reset_structure();
        general_test::reset_analysis_state();
        aero_test::reset_lists();
        quenmarglobals::error_flag = false;
    }
    structure_test::scratch_dir dir;
    fs::path saved;
};

TEST_F(StructureFilesModel, UniformCantileverTower) {
    const int errors_before = logging::error_lines;
    {
        structure_test::captured_log log(dir);
        multibodyproto::readinput("tower_files.wmx");
        global_vars::global.initial_condition = 2;  // static equilibrium under gravity first
        multibodyproto::initialize();
        EXPECT_EQ(log.count("ERROR"), 0) << log.text();
        EXPECT_EQ(log.count("Error"), 0) << log.text();
        EXPECT_EQ(log.count(" Eigenanalysis performed on body : tower"), 1);
    }
    EXPECT_EQ(logging::error_lines, errors_before);
    EXPECT_FALSE(quenmarglobals::error_flag);

    const fs::path files = dir.path() / "files";
    for (const char* f : {"beam.txt", "body.txt", "inertia.txt", "eigen/body_eigen.txt", "constraint.txt",
                          "elements.txt"})
        EXPECT_TRUE(fs::exists(files / f)) << f;

    // 20 m of 100 kg/m: 2000 kg with its centre of gravity 10 m down the
    // tower, which hangs along global -z from the origin.
    const auto inertia = read_lines(files / "inertia.txt");
    ASSERT_GE(inertia.size(), 10u);
    EXPECT_EQ(inertia[9].substr(0, 58), "tower" + std::string(15, ' ') + "0.2000E+04    0.0000E+00    0.0000E+00");
    EXPECT_EQ(std::stod(inertia[9].substr(58, 14)), -10.0);
    EXPECT_EQ(inertia[18].substr(0, 19), "COG: (   0.0000E+00");
    EXPECT_EQ(std::stod(inertia[18].substr(31, 12)), -10.0);
    // About the centre of gravity the bending inertia is m L^3 / 12 (4-digit mantissa).
    ASSERT_GE(inertia.size(), 24u);
    EXPECT_EQ(inertia[20], "MASS MATRIX REFERRED TO COG");
    EXPECT_NEAR(std::stod(inertia[24].substr(38, 12)), 100.0 * 8000.0 / 12.0, 5.0);

    // The tower's last node stands 20 m down.
    const auto body = read_lines(files / "body.txt");
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(body.back(), "tower                     11   0.000000E+00   0.000000E+00  -2.000000E+01");

    // First bending mode of a clamped-free uniform beam:
    // f1 = (1.875104^2 / 2 pi) sqrt(EI / (m L^4)), EI = 2e8, m = 100, L = 20.
    const double f1 = 1.8751040687 * 1.8751040687 / (2.0 * 3.141592653589793) * std::sqrt(2.0e8 / (100.0 * 160000.0));
    const auto eigen = read_lines(files / "eigen/body_eigen.txt");
    ASSERT_GE(eigen.size(), 14u);
    EXPECT_EQ(eigen[11], "Body data for body number : 1 with the name :tower");
    ASSERT_EQ(eigen[12].substr(0, 14), "Mode nr:  1:  ");
    const double fn = std::stod(eigen[12].substr(29, 12));
    EXPECT_NEAR(fn, f1, 1.0e-3 * f1);  // ten elements: within a tenth of a percent
    // The other bending direction has the same frequency.
    EXPECT_NEAR(std::stod(eigen[13].substr(29, 12)), f1, 1.0e-3 * f1);

    // 66 degrees of freedom: three files of 8 + 8 * 66^2 bytes.
    for (const char* s : {"m_tower_m.bin", "m_tower_c.bin", "m_tower_k.bin"})
        EXPECT_EQ(fs::file_size(files / "matrices" / s), 8u + 8u * 66u * 66u) << s;

    // The element matrices: the body line and its continuation, 40 lines per element.
    EXPECT_EQ(read_lines(files / "elements.txt").size(), 4u + 40u * 10u);

    // The clamp at the ground: one body held at its origin.
    const auto cstr = read_lines(files / "constraint.txt");
    ASSERT_GE(cstr.size(), 10u);
    EXPECT_EQ(cstr[8], "Constraint nr :  1 with the type :  3");
    EXPECT_EQ(cstr[9], "Body   1 attached : tower");
}

}  // namespace
