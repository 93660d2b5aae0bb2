// Flap gradients of the trailing-edge flap sections: the least-squares slopes
// over the flap angle, the gradient files and log lines, and the look-up of a
// gradient table at an angle of attack.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "analysis/model_ateflap_inp_mod.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/general/global_vars.h"
#include "tests/support/test_files.h"

namespace {

namespace fl = model_ateflap_inp_mod;
// The tables of angle of attack end this far inside -pi and pi.
const double delta = 9.999999747378752e-05;

// A flap polar whose lift, drag and moment are linear in the flap angle at
// every angle of attack: slopes 0.03, 0.002 and -0.004 per degree.
void fill_linear_polar(flapsecinp_type& sec) {
    // The polar is one flat list in which k = 100 i + j, with i counting the angles of attack and
    // j - 50 the flap angle in degrees. Entry 18060 thus has i = 180 and a flap angle of 10, which
    // gives a lift of 0.5 + 0.3 + 0.18 = 0.98.
    const int n = 36200;
    sec.npolfl = n;
    for (auto* col : {&sec.polfl_cl, &sec.polfl_cl_at, &sec.polfl_cl_fs, &sec.polfl_cd, &sec.polfl_cm, &sec.polfl_f})
        col->allocate(n);
    for (int k = 1; k <= n; ++k) {
        const int i = k / 100;
        const int j = k % 100;
        // The term in i shifts the lift from one angle of attack to the next but not its slope
        // over the flap angle, so one slope is expected throughout the table.
        sec.polfl_cl(k) = 0.5 + 0.03 * (j - 50) + 0.001 * i;
        sec.polfl_cd(k) = 0.01 + 0.002 * (j - 50);
        sec.polfl_cm(k) = -0.1 - 0.004 * (j - 50) + 1e-4 * i;
    }
}

class FlapGradients : public ::testing::Test {
protected:
    // Saves the process-wide settings before it changes them, then makes the scratch directory
    // current, because the gradient files are written under bare names.
    void SetUp() override {
        saved_pi_ = global_vars::global.pi;
        saved_settings_ = quenmar2_calls::read_ateflap_qm2wmxinp;
        saved_cwd_ = std::filesystem::current_path();
        global_vars::global.pi = 3.141592653589793;
        quenmarglobals::error_flag = false;
        std::filesystem::current_path(dir.path());
        input = std::make_unique<dsateflap_input_type>();
    }
    void TearDown() override {
        // The working directory is put back here, before the member dir is destroyed, so the
        // process does not stay in a directory that belongs to the finished test.
        std::filesystem::current_path(saved_cwd_);
        global_vars::global.pi = saved_pi_;
        quenmar2_calls::read_ateflap_qm2wmxinp = saved_settings_;
        quenmarglobals::error_flag = false;
    }
    std::vector<std::string> file_lines(const std::string& name) const {
        std::vector<std::string> out;
        std::ifstream in(dir.file(name));
        // The lines come without their line ends; a file that cannot be opened gives an empty
        // list, which the size checks then report.
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
    test_support::scratch_dir dir;
    std::unique_ptr<dsateflap_input_type> input;
    flapinp_all_type flaps;

private:
    double saved_pi_ = 0.0;
    ateflap_lin_type saved_settings_;
    std::filesystem::path saved_cwd_;
};

TEST_F(FlapGradients, FlapAngleCounts) {
    // The expected counts fit 1.2 angles per degree of range, cut to a whole number and held at 2
    // or more: 20 degrees give 24, 2.5 give 3, 2 give 2.4 and so 2. Two is the least that defines
    // a slope.
    EXPECT_EQ(fl::flap_angle_count(-10.0, 10.0), 24);
    EXPECT_EQ(fl::flap_angle_count(-5.0, 5.0), 12);
    EXPECT_EQ(fl::flap_angle_count(-1.25, 1.25), 3);
    EXPECT_EQ(fl::flap_angle_count(-1.0, 1.0), 2);
    EXPECT_EQ(fl::flap_angle_count(0.0, 1.0), 2);
    EXPECT_EQ(fl::flap_angle_count(0.0, 0.0), 2);
}

TEST_F(FlapGradients, StraightLineFit) {
    farray<double, 1> x, y;
    x.allocate(4);
    y.allocate(4);
    // The spacing is uneven, so a fit that assumed equal steps would miss the line; as the points
    // lie exactly on it, intercept theta(1) and slope theta(2) must come back to rounding.
    const double xs[4] = {-3.0, -1.0, 0.5, 4.0};
    for (int i = 1; i <= 4; ++i) {
        x(i) = xs[i - 1];
        y(i) = 1.5 - 0.25 * xs[i - 1];
    }
    fixed_array<double, 2> theta;
    fl::linear_lsq_fit(4, x, y, theta);
    EXPECT_NEAR(theta(1), 1.5, 1e-14);
    EXPECT_NEAR(theta(2), -0.25, 1e-14);
    // Two points: the secant.
    y(2) = 7.0;
    // The count of 2 limits the fit to x = -3 and x = -1, though the arrays hold four values. With
    // y(1) = 2.25 the slope is (7 - 2.25) / 2 = 2.375.
    fl::linear_lsq_fit(2, x, y, theta);
    EXPECT_NEAR(theta(2), (7.0 - y(1)) / 2.0, 1e-14);
}

TEST_F(FlapGradients, TablesLogLinesAndGradientFiles) {
    input->nflapsec = 2;
    fill_linear_polar(input->flapsecinp(1));
    fill_linear_polar(input->flapsecinp(2));
    // Switches on the gradient files; the other settings keep their values, among them the flap
    // range of -10 to 10 expected below.
    quenmar2_calls::read_ateflap_qm2wmxinp.save_gradflaps = 1;
    // The capture has to exist before the call whose lines it collects.
    test_support::captured_log log(dir);
    fl::init_atef_inp(input.get(), flaps);
    EXPECT_FALSE(quenmarglobals::error_flag);
    ASSERT_EQ(flaps.nflapsec, 2);
    const auto& sec = flaps.flapinp_sec(2);
    EXPECT_EQ(sec.naoa, 400);
    EXPECT_EQ(sec.beta_range(1), -10.0);
    EXPECT_EQ(sec.beta_range(2), 10.0);
    // The end angles are -pi + delta and pi - delta.
    EXPECT_EQ(sec.vect_aoa(1), -3.1414926535923193);
    EXPECT_EQ(sec.vect_aoa(400), 3.1414926535923193);
    // The step between inner points is the full circle over 399 intervals, so only the two end
    // points are drawn in by delta and the first and last intervals are shorter than the others.
    EXPECT_NEAR(sec.vect_aoa(3) - sec.vect_aoa(2), 2.0 * 3.141592653589793 / 399.0, 1e-15);
    for (int i : {1, 57, 200, 400}) {
        EXPECT_NEAR(sec.vect_dcldb(i), 0.03, 1e-12) << i;
        EXPECT_NEAR(sec.vect_dcddb(i), 0.002, 1e-12) << i;
        EXPECT_NEAR(sec.vect_dcmdb(i), -0.004, 1e-12) << i;
    }
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "ATEFlap model is active. Number of flap sections:  2");
    EXPECT_EQ(lines[1], "     . flap section  1 computing gradients in beta range -10.00 to  10.00");
    EXPECT_EQ(lines[2], "     . flap section  2 computing gradients in beta range -10.00 to  10.00");

    for (const char* name : {"ateflap_grad_flap01.log", "ateflap_grad_flap02.log"}) {
        const auto f = file_lines(name);
        // One heading and one row for each of the 400 angles of attack.
        ASSERT_EQ(f.size(), 401u) << name;
        EXPECT_EQ(f[0], "#         Aoa     dcl/dbeta     dcd/dbeta     dcm/dbeta");
        // Each number takes 14 characters with a mantissa below 1, so -3.14149 is written as
        // -0.314149E+01, and four columns make the 56 characters checked below.
        EXPECT_EQ(f[1].substr(0, 14), " -0.314149E+01");
        EXPECT_EQ(f[1].substr(14, 14), "  0.300000E-01");
        EXPECT_EQ(f[400].substr(0, 14), "  0.314149E+01");
        EXPECT_EQ(f[400].size(), 56u);
    }
}

TEST_F(FlapGradients, NoFlapSectionsAndNoFiles) {
    test_support::captured_log log(dir);
    fl::init_atef_inp(input.get(), flaps);
    EXPECT_EQ(flaps.nflapsec, 0);
    // With no sections the opening line is still written, and nothing follows it.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"ATEFlap model is active. Number of flap sections:  0"});

    input->nflapsec = 1;
    fill_linear_polar(input->flapsecinp(1));
    fl::init_atef_inp(input.get(), flaps);
    // save_gradflaps was not set in this test, so the gradients are computed without leaving a
    // file.
    EXPECT_FALSE(std::filesystem::exists(dir.file("ateflap_grad_flap01.log")));
}

TEST_F(FlapGradients, EqualRangeEndsAndAFileThatCannotBeMade) {
    input->nflapsec = 1;
    fill_linear_polar(input->flapsecinp(1));
    // With both ends at 2 degrees all flap angles coincide and no slope is defined.
    quenmar2_calls::read_ateflap_qm2wmxinp.beta_lin_range = fixed_array<double, 2>{2.0, 2.0};
    quenmar2_calls::read_ateflap_qm2wmxinp.save_gradflaps = 1;
    // A directory that already bears the file's name makes opening it for writing fail on every
    // platform, without a change of permissions.
    std::filesystem::create_directory(dir.file("ateflap_grad_flap01.log"));
    test_support::captured_log log(dir);
    fl::init_atef_inp(input.get(), flaps);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: the flap-angle range of flap section  1 has equal ends"));
    // Both messages are expected from one call, so the range error must not end the run before the
    // file is tried.
    EXPECT_TRUE(log.has("Error: the flap gradient file ateflap_grad_flap01.log cannot be created."));
    const auto& sec = flaps.flapinp_sec(1);
    for (int i = 1; i <= 400; ++i) {
        // The gradients of a refused range are zero at every angle, so nothing undefined reaches
        // later look-ups.
        ASSERT_EQ(sec.vect_dcldb(i), 0.0);
        ASSERT_EQ(sec.vect_dcmdb(i), 0.0);
    }
}

TEST_F(FlapGradients, TableLookUpAtAnAngleOfAttack) {
    flapinp_sec_type sec;
    sec.beta_range = fixed_array<double, 2>{-1.0, 1.0};
    input->nflapsec = 1;
    fill_linear_polar(input->flapsecinp(1));
    // Called directly, without init_atef_inp, so the flap range has to be set in sec beforehand;
    // the call is used here for the grid vect_aoa it fills.
    fl::init_atef_lin_coeff(sec, input->flapsecinp(1));
    farray<double, 1> y;
    y.allocate(400);
    // With y(i) = i a look-up returns the position in the table as a fractional index, which makes
    // the chosen interval visible.
    for (int i = 1; i <= 400; ++i) y(i) = i;
    const auto& x = sec.vect_aoa;
    const double pi = 3.141592653589793;
    // The grid is symmetric about zero with an even count, so zero lies halfway between points 200
    // and 201.
    EXPECT_NEAR(fl::intpol_aoa2y(400, 0.0, x, y), 200.5, 1e-9);
    // This angle lies between the last grid point and pi: it is beyond the table but does not
    // wrap, and takes the end value.
    EXPECT_EQ(fl::intpol_aoa2y(400, pi - delta / 2.0, x, y), 400.0);
    EXPECT_NEAR(fl::intpol_aoa2y(400, 0.3 + 2.0 * pi, x, y), fl::intpol_aoa2y(400, 0.3, x, y), 1e-9);
    EXPECT_NEAR(fl::intpol_aoa2y(400, 0.3 - 2.0 * pi, x, y), fl::intpol_aoa2y(400, 0.3, x, y), 1e-9);
    // pi and -pi wrap to -pi, extrapolated along the first interval.
    const double first = 1.0 + (-pi - x(1)) / (x(2) - x(1));
    EXPECT_NEAR(fl::intpol_aoa2y(400, -pi, x, y), first, 1e-9);
    EXPECT_NEAR(fl::intpol_aoa2y(400, pi, x, y), first, 1e-9);

    // Two points: the line between them, the end value beyond.
    farray<double, 1> x2, y2;
    x2.allocate(2);
    y2.allocate(2);
    x2(1) = 0.0;
    x2(2) = 1.0;
    y2(1) = 3.0;
    y2(2) = 5.0;
    EXPECT_DOUBLE_EQ(fl::y_intpolvect(2, 0.5, x2, y2), 4.0);
    EXPECT_DOUBLE_EQ(fl::y_intpolvect(2, 1.0, x2, y2), 5.0);
    // Extending the line would give 6 here; the expected 5 shows that values past the last point
    // are held.
    EXPECT_DOUBLE_EQ(fl::y_intpolvect(2, 1.5, x2, y2), 5.0);
}

}  // namespace
