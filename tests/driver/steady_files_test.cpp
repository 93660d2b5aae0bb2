// Power file and induction files against their layouts.
#include <algorithm>

#include "driver_test_support.h"
#include "NUM_LIB/source/imsl_cs.h"
#include "analysis/model_dynamic_stall_mod.h"

namespace {

using driver_test::DriverTest;
using driver_test::exists;
using driver_test::fields;
using driver_test::make_blade_model;
using driver_test::quarter_turn;
using driver_test::ra;
using driver_test::r3;
using driver_test::read_lines;

// Fixture for the power file with a model of one operational point. The rows are read back as
// text, so the inputs are chosen to print as short decimals after unit conversion: 1.0e6 W becomes
// 0.1E+04 kW and 2.0e5 N becomes 0.2E+03 kN.
class PowerFile : public DriverTest {
protected:
    // The base set-up has to run first. The operational state filled below exists only once
    // make_blade_model has built substructure 3.
    void SetUp() override {
        DriverTest::SetUp();
        // The arguments are the numbers of operational points, blade elements and aerodynamic
        // sections, in that order.
        make_blade_model(1, 1, 1);
        model_data::rho = 1.225;
        auto& o = model_data::substructure(3).opstate(1);
        o.aero_power = 1.0e6;
        o.thrust = 2.0e5;
        o.rotor_radius = 40.0;
        o.wind_speed = 10.0;
        o.pitch = -0.1;
        o.rotor_speed = 1.0;
        o.generator_inertia = 4.0e7;  // present: no structural set-up needed
        // savepower_cmdline takes no arguments and writes to this global name, so a test that
        // wants another file must change it before the call.
        filehandling_mod::filename = path("model.pwr");
    }
};

TEST_F(PowerFile, TorsionOfTheLastSection) {
    // The chord frame turned by a about the substructure's third axis from a
    // reference frame that is itself turned: the torsion is a.
    auto& sec = model_data::substructure(3).opstate(1).body_aero_state(1).aerosec_state(1);
    // A non-zero initial angle matters: the total turn is then 0.3 + a, so a writer that reported
    // the total instead of the turn relative to rotation_init would fail here.
    sec.rotation_init = r3(0.3);
    for (const auto& [a, field] : std::vector<std::pair<double, std::string>>{
             {0.05, "    0.5000000000E-01"}, {-0.05, "   -0.5000000000E-01"}, {0.0, "    0.0000000000E+00"}}) {
        SCOPED_TRACE(a);
        // Builds r3(a) times r3(0.3). Taking the initial frame back out of this product leaves
        // r3(a), whose angle is the expected torsion, sign included.
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                double s = 0.0;
                for (int k = 1; k <= 3; ++k) s += r3(a)(i, k) * r3(0.3)(k, j);
                sec.rotation(i, j) = s;
            }
        // Copying the matrix makes both frames equal bit for bit, so the expected zero does not
        // depend on rounding in the product above.
        if (a == 0.0) sec.rotation = sec.rotation_init;
        filehandling_mod::savepower_cmdline();
        EXPECT_EQ(read_lines(path("model.pwr"))[1].substr(300, 20), field);
    }
}

TEST_F(PowerFile, StructuralSetUpKeepsBladeOnlySwitch) {
    // A missing drivetrain inertia asks for the structural set-up, which
    // runs with the blade-only switch off; the switch is restored after it.
    // The blade element's DOFs 1-6, their cosine and sine components 7-18 and
    // the matrices of the points.
    auto& s3 = model_data::substructure(3);
    // The six DOFs numbered here have to match the size of global_dof_data and the 18 rows of the
    // matrices below; change them together.
    s3.idof_first = 1;
    s3.idof_last = 6;
    s3.ndofs = 6;
    // These arrays are global and outlive a single test, so they are released before being
    // allocated at the size this model needs.
    model_data::global_dof_data.deallocate();
    model_data::global_dof_data.allocate(6);
    // The last conditional restarts the count for the second triple: k = 2 gives {2, 3, 1, 1, 2,
    // 1} and k = 5 gives {3, 3, 1, 1, 2, 1}.
    for (int k = 1; k <= 6; ++k) model_data::global_dof_data(k) = {k <= 3 ? 2 : 3, 3, 1, 1, k <= 3 ? k : k - 3, 1};
    system_data::opstate_mat.deallocate();
    // The bounds start at 0, so there are two entries for a model of one point, and the loop below
    // sizes the matrices of both.
    system_data::opstate_mat.allocate(bnd{0, 1});
    for (int iop = 0; iop <= 1; ++iop) {
        auto& m = system_data::opstate_mat(iop);
        // The size 18 is the 6 DOFs plus their 12 cosine and sine components.
        for (auto* x : {&m.tm, &m.tc, &m.tcelas, &m.tk, &m.tkelas}) x->allocate(18, 18);
    }
    system_data::fint0.deallocate();
    system_data::fint0.allocate(18);
    // Overrides the 4.0e7 of the fixture; with that value left in place the set-up would be
    // skipped.
    s3.opstate(1).generator_inertia = 0.0;
    // Must start as true, the opposite of what the set-up runs with, or a switch that was never
    // restored would go unnoticed.
    system_data::blade_only = true;
    filehandling_mod::savepower_cmdline();
    EXPECT_TRUE(system_data::blade_only);
    // Proves that the set-up really ran. Without this check the one above would also pass if the
    // switch had never been touched.
    EXPECT_TRUE(system_data::opstate_mat(1).setup_done);
}

// Three calls share the global state, from an empty list of points to a model without
// substructures, so the order of the steps matters.
TEST_F(PowerFile, NoPointsAndMissingModel) {
    model_data::nopstate = 0;
    filehandling_mod::savepower_cmdline();
    // With no points the file is still written, but holds the title line alone.
    EXPECT_EQ(read_lines(path("model.pwr")).size(), 1u);

    model_data::nopstate = 3;  // more points than the model holds states
    filehandling_mod::savepower_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);

    // The flag is still set from the call before, so it is cleared to let the next check see only
    // the new error.
    quenmarglobals::error_flag = false;
    model_data::substructure.deallocate();
    // model.pwr already exists from the first call. A fresh name is needed to show that the
    // refused call creates no file.
    filehandling_mod::filename = path("other.pwr");
    filehandling_mod::savepower_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("other.pwr")));
    EXPECT_EQ(log_lines().back(), "Error in saving power data: the analysis model holds no blade substructure");
}

// Titles of the power file in the order of the layout with gradients.
const std::vector<std::string> power_titles = {
    "V [m/s]  1",         "P [kW]  2",          "T [kN]  3",          "Cp [-]  4",          "Ct [-]  5",
    "Pitch Q [Nm]  6",    "Flap M [kNm]  7",    "Edge M [kNm]  8",    "Pitch [deg]  9",     "Speed [rpm] 10",
    "Tip x [m] 11",       "Tip y [m] 12",       "Tip z [m] 13",       "J_rot [kg*m^2] 14",  "J_DT [kg*m^2] 15",
    "dQ/dt [kNm/deg] 16", "dQ/dV [kNm*s/m] 17", "dQ/dO [kNm/rpm] 18", "dT/dt [kN/deg] 19",  "dT/dV [kN*s/m] 20",
    "dT/dO [kN/rpm] 21",  "dQ/dt [kNm/deg] 22", "dQ/dV [kNm*s/m] 23", "dQ/dO [kNm/rpm] 24", "dT/dt [kN/deg] 25",
    "dT/dV [kN*s/m] 26",  "dT/dO [kN/rpm] 27",  "Tors. [rad] 28",     "Torque [kNm]  29"};

// The short-layout titles: columns 1 to 15, then 28 and 29.
std::vector<std::string> short_titles() {
    // Indices are zero-based while the titles carry one-based column numbers: the range covers
    // columns 1 to 15, and [27] and [28] are columns 28 and 29. The result has 17 titles.
    std::vector<std::string> t(power_titles.begin(), power_titles.begin() + 15);
    t.push_back(power_titles[27]);
    t.push_back(power_titles[28]);
    return t;
}

// A title line: " #", the first title in a field of w1, the others of w.
std::string title_line(const std::vector<std::string>& t, std::size_t w1, std::size_t w) {
    // The marker takes two characters, so callers pass w1 as w - 2 and the first title ends where
    // the first number ends, for example 2 + 18 = 20.
    return " #" + ra(t[0], w1) + fields(std::vector<std::string>(t.begin() + 1, t.end()), w);
}

// Adds values for the columns that PowerFile leaves alone, so that whole rows can be compared.
// Several are negative to check that signs survive the conversion.
class PowerLayout : public PowerFile {
protected:
    // The parent set-up builds the model and must come before the reference to its operational
    // state is taken.
    void SetUp() override {
        PowerFile::SetUp();
        auto& o = model_data::substructure(3).opstate(1);
        o.pitch_moment = 1234.5;
        o.flap_moment = 5.0e5;
        o.edge_moment = -2.5e5;
        o.tip_position(1) = 1.5;
        o.tip_position(2) = -2.0;
        o.tip_position(3) = 60.0;
        o.rotor_inertia = 3.0e7;
        o.torque = 2.5e5;
        o.body_aero_state(1).aerosec_state(1).rotation = r3(0.05);
    }
};

// Compares the short row in both precisions. The second call overwrites the same file, which is
// why the lines are read again after it.
TEST_F(PowerLayout, ShortLayoutByteForByte) {
    filehandling_mod::savepower_cmdline();
    const auto lines = read_lines(path("model.pwr"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], title_line(short_titles(), 18, 20));
    // A = 1600 pi, Cp = 2e6 / 1.225 / A / 1000, Ct = 4e5 / 1.225 / A / 100;
    // pitch 0.1 rad = 5.72957779 deg, 1 rad/s = 9.54929632 rpm.
    EXPECT_EQ(lines[1], fields({"0.1000000000E+02", "0.1000000000E+04", "0.2000000000E+03", "0.3248059973E+00",
                                "0.6496119945E+00", "0.1234500000E+04", "0.5000000000E+03", "-0.2500000000E+03",
                                "0.5729577792E+01", "0.9549296320E+01", "0.1500000000E+01", "-0.2000000000E+01",
                                "0.6000000000E+02", "0.3000000000E+08", "0.4000000000E+08", "0.5000000000E-01",
                                "0.2500000000E+03"},
                               20));

    // Higher precision widens the fields from 20 to 28 characters and the mantissa from 10 to 16
    // decimals; the columns stay the same.
    system_data::precision = true;
    filehandling_mod::savepower_cmdline();
    const auto wide = read_lines(path("model.pwr"));
    EXPECT_EQ(wide[0], title_line(short_titles(), 26, 28));
    EXPECT_EQ(wide[1].substr(0, 56), fields({"0.1000000000000000E+02", "0.1000000000000000E+04"}, 28));
    // Only two values are compared in full, so the length stands in for the rest: 17 columns of 28
    // characters make 476.
    EXPECT_EQ(wide[1].size(), 17u * 28u);
}

TEST_F(PowerLayout, RowAtZeroWindSpeedIsStillWritten) {
    // Cp and Ct divide by the wind speed: the row holds non-finite values there.
    model_data::substructure(3).opstate(1).wind_speed = 0.0;
    filehandling_mod::savepower_cmdline();
    const auto lines = read_lines(path("model.pwr"));
    ASSERT_EQ(lines.size(), 2u);
    // The first five fields of 20 characters. Power and thrust are positive, so dividing by zero
    // gives plus infinity, and the word is padded like a number.
    EXPECT_EQ(lines[1].substr(0, 100), fields({"0.0000000000E+00", "0.1000000000E+04", "0.2000000000E+03", "Infinity",
                                               "Infinity"},
                                              20));
    // 17 fields of 20 characters: the infinite values do not shift the columns after them.
    EXPECT_EQ(lines[1].size(), 340u);
}

// With gradients on, a line of group headings precedes the titles, so one point gives three lines,
// and columns 16 to 27 appear between the drivetrain inertia and the torsion.
TEST_F(PowerLayout, GradientLayoutByteForByte) {
    system_data::compute_grads = true;
    auto& o = model_data::substructure(3).opstate(1);
    // Torque and thrust derivatives in the internal units (pitch sign reversed).
    const double g[6] = {-2000.0 * constants::raddeg, 3000.0, 4000.0 * constants::radrpm,
                         5000.0 * constants::raddeg,  -6000.0, 7000.0 * constants::radrpm};
    // The second set is ten times the first, so mixing up the two would show. The first torque
    // entry, -2000 per radian in internal units, prints as 2.0 kNm/deg: sign reversed, radians to
    // degrees, then divided by 1000. The speed entries keep their sign.
    for (int k = 1; k <= 6; ++k) {
        o.gradients(k) = g[k - 1];
        o.gradients_fw(k) = 10.0 * g[k - 1];
    }
    filehandling_mod::savepower_cmdline();
    const auto lines = read_lines(path("model.pwr"));
    ASSERT_EQ(lines.size(), 3u);
    // Fifteen blanks stand above columns 1 to 15. The twelve headings that follow cover columns 16
    // to 27, and the line ends there, with nothing above torsion and torque.
    std::vector<std::string> over(15, "");
    for (const char* t : {"CP grad:", "CP grad:", "CP grad:", "CT grad:", "CT grad:", "CT grad:", "FW grad:",
                          "FW grad:", "FW grad:", "FW grad:", "FW grad:", "FW grad:"})
        over.push_back(t);
    EXPECT_EQ(lines[0], title_line(over, 18, 20));
    EXPECT_EQ(lines[1], title_line(power_titles, 18, 20));
    // Skips the 15 columns already checked by the short layout; the remaining 14 are the two sets
    // of six gradients, the torsion and the torque.
    EXPECT_EQ(lines[2].substr(15 * 20),
              fields({"0.2000000000E+01", "0.3000000000E+01", "0.4000000000E+01", "-0.5000000000E+01",
                      "-0.6000000000E+01", "0.7000000000E+01", "0.2000000000E+02", "0.3000000000E+02",
                      "0.4000000000E+02", "-0.5000000000E+02", "-0.6000000000E+02", "0.7000000000E+02",
                      "0.5000000000E-01", "0.2500000000E+03"},
                     20));

    system_data::precision = true;
    filehandling_mod::savepower_cmdline();
    const auto wide = read_lines(path("model.pwr"));
    // In higher precision this layout uses fields of 30 characters, not the 28 of the short one.
    EXPECT_EQ(wide[0], title_line(over, 28, 30));
    EXPECT_EQ(wide[1], title_line(power_titles, 28, 30));
    EXPECT_EQ(wide[2].substr(15 * 30, 30), ra("0.2000000000000000E+01", 30));
    EXPECT_EQ(wide[2].size(), 29u * 30u);
}

// Fixture for the induction files. It sets only the name, from which the writer derives the real
// file names; the tests build their own models because they need different counts.
class InductionFiles : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        filehandling_mod::filename = path("model.ind");
    }
};

// The tag is the speed times 1000, rounded to a whole number: 12.3456 gives 12345.6 and so 12346.
TEST_F(InductionFiles, SpeedTags) {
    EXPECT_EQ(filehandling_mod::speed_tag(8.0), "8000");
    EXPECT_EQ(filehandling_mod::speed_tag(4.25), "4250");
    EXPECT_EQ(filehandling_mod::speed_tag(12.3456), "12346");
    EXPECT_EQ(filehandling_mod::speed_tag(0.0), "0");
    EXPECT_EQ(filehandling_mod::speed_tag(0.0005), "1");  // half away from zero
    EXPECT_EQ(filehandling_mod::speed_tag(100.0), "100000");  // wider than I5, not asterisks
}

TEST_F(InductionFiles, NamesOfThePoints) {
    // Speeds that round to the same tag keep the usual name for the first
    // point and get the point number added for the later ones.
    make_blade_model(4, 1, 0);
    auto& s3 = model_data::substructure(3);
    // 8.0004 gives 8000.4, which rounds to the tag of 8.0. Points 1, 2 and 4 therefore collide,
    // while point 3 has a tag of its own.
    const double speeds[4] = {8.0, 8.0004, 100.0, 8.0};
    for (int g = 1; g <= 4; ++g) s3.opstate(g).wind_speed = speeds[g - 1];
    filehandling_mod::saveinduction_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(dir_))
        if (f.path().extension() == ".ind") names.push_back(f.path().filename().string());
    // Directory iteration has no defined order, so the names are sorted before comparison.
    std::sort(names.begin(), names.end());
    // Three files for four points make twelve names. The suffix is the point number, not a count
    // of repeats: the third point with tag 8000 gets _4, not _3. Comparing the full list also
    // rules out extra files.
    EXPECT_EQ(names, (std::vector<std::string>{"model_defl_u100000.ind", "model_defl_u8000.ind",
                                               "model_defl_u8000_2.ind", "model_defl_u8000_4.ind",
                                               "model_fext_u100000.ind", "model_fext_u8000.ind",
                                               "model_fext_u8000_2.ind", "model_fext_u8000_4.ind",
                                               "model_u100000.ind", "model_u8000.ind", "model_u8000_2.ind",
                                               "model_u8000_4.ind"}));

    // No operational points: no file.
    std::filesystem::remove(path("model_u8000.ind"));
    // The file removed just before would reappear if the call still wrote the first point.
    model_data::nopstate = 0;
    filehandling_mod::saveinduction_cmdline();
    EXPECT_FALSE(exists(path("model_u8000.ind")));
}

// Four separate refusals. The error flag stays set after a failure, so it is cleared before the
// next case to keep one error from passing for another.
TEST_F(InductionFiles, RefusedWhereResultsOrNamesDoNotFit) {
    // A section whose airfoil functions cannot be evaluated leaves no table.
    make_blade_model(1, 1, 1);
    model_data::substructure(3).opstate(1).wind_speed = 8.0;
    filehandling_mod::saveinduction_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("model_u8000.ind")));

    // A stem longer than 252 characters is an error, not a cut name.
    quenmarglobals::error_flag = false;
    filehandling_mod::filename = path(std::string(260, 'a') + ".ind");
    // Rebuilt without sections, so that the section error of the first case cannot be the one that
    // raises the flag.
    make_blade_model(1, 1, 0);
    filehandling_mod::saveinduction_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);

    // An element without degree-of-freedom numbers has no load to write.
    quenmarglobals::error_flag = false;
    // The overlong name would be an error by itself, so the short one is put back before the DOF
    // number is cleared.
    filehandling_mod::filename = path("model.ind");
    model_data::substructure(3).body_data(1).element_data(1).idof_global(4) = 0;
    filehandling_mod::saveinduction_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("model_fext_u0.ind")));
    // Restores the number so that the last case can fail only on the count of points.
    model_data::substructure(3).body_data(1).element_data(1).idof_global(4) = 4;

    // More points than operational states.
    quenmarglobals::error_flag = false;
    filehandling_mod::filename = path("model.ind");
    model_data::nopstate = 2;
    filehandling_mod::saveinduction_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
}


// The 38 columns common to both layouts of the main file. The dynamic coefficients are appended by
// the test, since the flap columns come before them.
const std::vector<std::string> induction_titles = {
    "s [m] 1",        "A [-] 2",        "AP [-] 3",       "PHI0 [rad] 4",   "ALPHA0 [rad] 5", "U0 [m/s] 6",
    "FX0 [N/m] 7",    "FY0 [N/m] 8",    "M0 [Nm/m] 9",    "UX0 [m] 10",     "UY0 [m] 11",     "UZ0 [m] 12",
    "Twist[rad] 13",  "X_AC0 [m] 14",   "Y_AC0 [m] 15",   "Z_AC0 [m] 16",   "CL0 [-] 17",     "CD0 [-] 18",
    "CM0 [-] 19",     "CLp0[1/rad]20",  "CDp0[1/rad]21",  "CMp0[1/rad]22",  "F0 [-] 23",      "F'[1/rad] 24",
    "CL_FS0 [-] 25",  "CLFS'[1/rad]26", "V_a [m/s] 27",   "V_t [m/s] 28",   "Tors. [rad] 29", "vx [m/s] 30",
    "vy [m/s] 31",    "chord [m] 32",   "CT [-] 33",      "CP [-] 34",      "angle [rad] 35", "v_1 [-] 36",
    "v_2 [-] 37",     "v_3 [-] 38"};
// Columns 3 to 8 hold the load in an element frame and columns 9 to 14 the same load in the
// substructure frame.
const std::vector<std::string> fext_titles = {"s [m] 1",      "Node [-] 2",   "Fx_e [N]  3",  "Fy_e [N]  4",
                                              "Fz_e [N]  5",  "Mx_e [Nm]  6", "My_e [Nm]  7", "Mz_e [Nm]  8",
                                              "Fx_r [N]  9",  "Fy_r [N] 10",  "Fz_r [N] 11",  "Mx_r [Nm] 12",
                                              "My_r [Nm] 13", "Mz_r [Nm] 14"};
// Some of these titles are longer than the 14 characters used in the other two files: "Node 1
// angle [rad] 10" has 21, which fits the 22 of this file.
const std::vector<std::string> defl_titles = {
    "s [m] 1",           "Element no [-] 2",      "pos_xR [m] 3",      "pos_yR [m] 4",      "pos_zR [m] 5",
    "Elem angle [rad] 6", "Elem v_1 [-] 7",       "Elem v_2 [-] 8",    "Elem v_3 [-] 9",    "Node 1 angle [rad] 10",
    "Node 1 v_1 [-] 11", "Node 1 v_2 [-] 12",     "Node 1 v_3 [-] 13", "Node 2 angle [rad] 14",
    "Node 2 v_1 [-] 15", "Node 2 v_2 [-] 16",     "Node 2 v_3 [-] 17", "Elongation [m] 18"};

TEST_F(InductionFiles, TitleLinesOfTheThreeFiles) {
    make_blade_model(1, 1, 0);
    model_data::substructure(3).opstate(1).wind_speed = 12.3456;
    std::vector<std::string> standard = induction_titles;
    for (const char* t : {"CL_dyn0 [-]", "CD_dyn0 [-]", "CM_dyn0 [-]"}) standard.push_back(t);
    std::vector<std::string> flap = induction_titles;
    for (const char* t : {"flapID [-] 39", "dcldb [-] 40", "dcddb [-] 41", "dcmdb [-] 42", "CL_dyn0 [-]",
                          "CD_dyn0 [-]", "CM_dyn0 [-]"})
        flap.push_back(t);

    filehandling_mod::saveinduction_cmdline();
    EXPECT_EQ(read_lines(path("model_u12346.ind"))[0], title_line(standard, 12, 14));
    EXPECT_EQ(read_lines(path("model_fext_u12346.ind"))[0], title_line(fext_titles, 12, 14));
    EXPECT_EQ(read_lines(path("model_defl_u12346.ind"))[0], title_line(defl_titles, 20, 22));

    // Flap DOFs insert four columns, numbered 39 to 42, ahead of the three dynamic coefficients of
    // the main file.
    system_data::nflaps_dof = 2;
    filehandling_mod::saveinduction_cmdline();
    EXPECT_EQ(read_lines(path("model_u12346.ind"))[0], title_line(flap, 12, 14));

    // Flaps are switched off again so that the precision is the only difference from the first
    // call.
    system_data::nflaps_dof = 0;
    system_data::precision = true;
    filehandling_mod::saveinduction_cmdline();
    EXPECT_EQ(read_lines(path("model_u12346.ind"))[0], title_line(standard, 26, 28));
    EXPECT_EQ(read_lines(path("model_fext_u12346.ind"))[0], title_line(fext_titles, 26, 28));
    // In higher precision the deflection file has the same 28-character fields as the other two,
    // unlike in the standard layout.
    EXPECT_EQ(read_lines(path("model_defl_u12346.ind"))[0], title_line(defl_titles, 26, 28));
}

TEST_F(InductionFiles, DataLineOfASection) {
    // One section with linear polars (cl = 6 (a + 0.02), cd = 0.01,
    // cm = -0.05 + 0.1 a, so that their splines and slopes are exact) at an
    // angle of attack inside its linear lift window: attached flow (f = 1,
    // f' = 0) and a fully separated lift of half the lift.
    make_blade_model(1, 1, 1);
    auto& sd = model_data::substructure(3).body_aero_data(1).aerosec_data(1);
    // 73 points over the full circle give 72 steps of 5 degrees, with both ends included.
    const int n = 73;
    std::vector<double> x(n), cl(n), cd(n), cm(n);
    for (int k = 0; k < n; ++k) {
        x[k] = -constants::pi + k * (2.0 * constants::pi / (n - 1));
        cl[k] = 6.0 * (x[k] + 0.02);
        cd[k] = 0.01;
        cm[k] = -0.05 + 0.1 * x[k];
    }
    sd.npoints = n;
    sd.aoa_min = -constants::pi;
    sd.aoa_max = constants::pi;
    // dcsakm writes straight into these arrays, so they must have their size first: one break and
    // four cubic coefficients for each of the n points.
    sd.aoa_break.allocate(n);
    for (auto* c : {&sd.cl_cs, &sd.cd_cs, &sd.cm_cs}) c->allocate(4, n);
    imsl_cs::dcsakm(n, x.data(), cl.data(), sd.aoa_break.data(), sd.cl_cs.data());
    imsl_cs::dcsakm(n, x.data(), cd.data(), sd.aoa_break.data(), sd.cd_cs.data());
    imsl_cs::dcsakm(n, x.data(), cm.data(), sd.aoa_break.data(), sd.cm_cs.data());
    sd.s = 1.5;
    sd.twist = 0.125;
    sd.chord = 2.0;
    model_dynamic_stall_mod::blade_ds_data.allocate(8, 1);
    // These entries have to agree with the polars above: -0.02 is the angle where the lift line
    // crosses zero and 6.0 is its slope. Change both places together.
    const double ds[8] = {-0.02, 0.01, -0.05, 6.0, 0.5, -0.5, -0.2, 0.2};
    for (int r = 1; r <= 8; ++r) model_dynamic_stall_mod::blade_ds_data(r, 1) = ds[r - 1];
    model_dynamic_stall_mod::zerolift.allocate(1);

    auto& o = model_data::substructure(3).opstate(1);
    o.wind_speed = 8.0;
    o.pitch = -0.25;
    auto& st = o.body_aero_state(1).aerosec_state(1);
    st.axial_induction = 0.3;
    st.tangential_induction = 0.02;
    st.phi = 0.15;
    st.aoa = 0.1;
    st.v_rel = 20.0;
    st.force_sub = vec3{100.0, -50.0, 0.0};
    st.moment = -7.5;
    st.position_init = vec3{0.5, 0.25, 1.5};
    // Columns 10 to 12 print the difference from position_init: 0.75 - 0.5 = 0.25, 0 - 0.25 =
    // -0.25 and 1.625 - 1.5 = 0.125. Columns 14 to 16 print this position itself.
    st.position = vec3{0.75, 0.0, 1.625};
    // This turn appears twice in the row: as the torsion of 0.5 in column 29, and as angle 0.5
    // with axis (0, 0, 1) in columns 35 to 38.
    st.rotation = r3(0.5);  // turned by 0.5 about the span axis from its initial frame
    st.v_axial_induced = 2.4;
    st.v_tangential_induced = 0.375;
    st.v_rel_chord = fixed_array<double, 2>{-19.5, 2.0};
    st.ct_local = 0.75;
    st.cp_local = 0.5;
    // The lift and drag totals differ from the polar values 0.72 and 0.01, which shows that the
    // last columns come from the stored state and not from the splines.
    st.cl_total = 0.625;
    st.cd_total = 0.0125;
    st.cm_total = -0.04;
    filehandling_mod::saveinduction_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);
    const auto l = read_lines(path("model_u8000.ind"));
    ASSERT_EQ(l.size(), 2u);
    const std::string zero = "0.000000E+00";
    // cl = 6 (0.1 + 0.02) = 0.72, cm = -0.05 + 0.01 = -0.04, cl_fs = 0.36.
    EXPECT_EQ(l[1], fields({"0.150000E+01",  "0.300000E+00",  "0.200000E-01",  "0.150000E+00",  "0.100000E+00",
                            "0.200000E+02",  "0.100000E+03",  "-0.500000E+02", "-0.750000E+01", "0.250000E+00",
                            "-0.250000E+00", "0.125000E+00",  "0.125000E+00",  "0.750000E+00",  zero,
                            "0.162500E+01",  "0.720000E+00",  "0.100000E-01",  "-0.400000E-01", "0.600000E+01",
                            zero,            "0.100000E+00",  "0.100000E+01",  zero,            "0.360000E+00",
                            "0.300000E+01",  "0.240000E+01",  "0.375000E+00",  "0.500000E+00",  "-0.195000E+02",
                            "0.200000E+01",  "0.200000E+01",  "0.750000E+00",  "0.500000E+00",  "0.500000E+00",
                            zero,            zero,            "0.100000E+01",  "0.625000E+00",  "0.125000E-01",
                            "-0.400000E-01"},
                           14));
    // Both arrays belong to a module and not to the model, so they are released here to keep them
    // from reaching later tests.
    model_dynamic_stall_mod::blade_ds_data.deallocate();
    model_dynamic_stall_mod::zerolift.deallocate();
}

TEST_F(InductionFiles, NodalLoadsInBothFrames) {
    // Element 1 turns its load into the frame of element 2; the last element
    // (2) uses its own frame. The substructure frame is that of the element.
    make_blade_model(1, 2, 0);
    auto& o = model_data::substructure(3).opstate(1);
    o.wind_speed = 4.25;
    auto& ek = o.body_kine(1).element_kine;
    // This relative rotation acts on both rows: element 1 hands its load over to the frame of
    // element 2, and element 2 uses it as its own.
    ek(2).rotation_rel = quarter_turn();
    // Only element 1 is turned in the substructure, so the second row keeps its force of 3 along y
    // in the substructure columns.
    ek(1).rotation = quarter_turn();
    // The load vector starts at node 2, six entries per node, so entry 8 is 6 + 2: the second
    // component of node 3.
    o.fext(1) = 1.0;  // node 2, force x
    o.fext(6) = 2.0;  // node 2, moment z
    o.fext(8) = 3.0;  // node 3, force y
    filehandling_mod::saveinduction_cmdline();
    const auto l = read_lines(path("model_fext_u4250.ind"));
    // A title and one row per element. The row of element e carries the number of its outer node,
    // e + 1.
    ASSERT_EQ(l.size(), 3u);
    const std::string zero = "0.000000E+00";
    // Fe = Z^T (1,0,0) = (0,-1,0); Qe = (0,0,2); Fr = Z (1,0,0) = (0,1,0); Qr = (0,0,2).
    EXPECT_EQ(l[1], fields({"0.200000E+01", "2", zero, "-0.100000E+01", zero, zero, zero, "0.200000E+01", zero,
                            "0.100000E+01", zero, zero, zero, "0.200000E+01"},
                           14));
    // Fe = Z^T (0,3,0) = (3,0,0); Fr = (0,3,0).
    EXPECT_EQ(l[2], fields({"0.400000E+01", "3", "0.300000E+01", zero, zero, zero, zero, zero, zero,
                            "0.300000E+01", zero, zero, zero, zero},
                           14));

    system_data::precision = true;
    filehandling_mod::saveinduction_cmdline();
    const auto w = read_lines(path("model_fext_u4250.ind"));
    // Three fields of 28 characters; the whole node number is padded to the same width as the
    // reals.
    EXPECT_EQ(w[2].substr(0, 84), fields({"0.4000000000000000E+01", "3", "0.3000000000000000E+01"}, 28));
    EXPECT_EQ(w[2].size(), 14u * 28u);
}

TEST_F(InductionFiles, DeflectionRelativeToTheBladeBody) {
    make_blade_model(1, 1, 0);
    auto& o = model_data::substructure(3).opstate(1);
    o.wind_speed = 0.0;
    auto& bk = o.body_kine(1);
    // Body and element get the same quarter turn, so their relative rotation is the identity and
    // the element angle prints as zero, with a zero axis as well.
    bk.rotation_sub = quarter_turn();
    bk.position_sub(1) = 1.0;
    auto& ek = bk.element_kine(1);
    ek.position(1) = 1.0;
    ek.position(2) = 2.0;
    ek.rotation = quarter_turn();
    const mat33 n1 = driver_test::r3(0.5);
    // The third index selects the node. Only node 1 is turned; the columns of node 2 are expected
    // to stay zero.
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) ek.defl_rotations(i, j, 1) = n1(i, j);
    // This DOF is printed unchanged in the last column, the elongation.
    ek.steady_dofs(1) = 0.001;
    filehandling_mod::saveinduction_cmdline();
    const auto l = read_lines(path("model_defl_u0.ind"));
    ASSERT_EQ(l.size(), 2u);
    const std::string zero = "0.000000E+00";
    // P = A^T (pe - pb) = Z^T (0,2,0) = (2,0,0); the element frame equals the
    // body frame (angle 0, axis 0); node 1 turned by 0.5 about the third axis.
    EXPECT_EQ(l[1], fields({"0.200000E+01", "1", "0.200000E+01", zero, zero, zero, zero, zero, zero,
                            "0.500000E+00", zero, zero, "0.100000E+01", zero, zero, zero, zero, "0.100000E-02"},
                           22));
}

}  // namespace
