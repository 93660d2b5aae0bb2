// Power file and induction files against their layouts.
#include "driver_test_support.h"

namespace {

using driver_test::DriverTest;
using driver_test::exists;
using driver_test::make_blade_model;
using driver_test::r3;
using driver_test::read_lines;

class PowerFile : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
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
        filehandling_mod::filename = path("model.pwr");
    }
};

TEST_F(PowerFile, ShortLayoutWorkedValues) {
    auto& o = model_data::substructure(3).opstate(1);
    auto& sec = o.body_aero_state(1).aerosec_state(1);
    sec.rotation_init = r3(0.3);
    sec.rotation = r3(0.05);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double s = 0.0;
            for (int k = 1; k <= 3; ++k) s += r3(0.05)(i, k) * r3(0.3)(k, j);
            sec.rotation(i, j) = s;  // R3(0.05) times the reference frame
        }
    filehandling_mod::savepower_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);
    const auto lines = read_lines(path("model.pwr"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 340u);
    EXPECT_EQ(lines[1].size(), 340u);
    EXPECT_EQ(lines[0].substr(0, 40), " #        V [m/s]  1           P [kW]  2");
    EXPECT_EQ(lines[0].substr(300), "      Tors. [rad] 28    Torque [kNm]  29");
    // Data columns start at 0 and are 20 wide.
    auto col = [&](int c) { return lines[1].substr(static_cast<std::size_t>((c - 1) * 20), 20); };
    EXPECT_EQ(col(1), "    0.1000000000E+02");
    EXPECT_EQ(col(4), "    0.3248059973E+00");  // Cp = 2 P / rho / (1600 pi) / V^3
    EXPECT_EQ(col(5), "    0.6496119945E+00");  // Ct
    EXPECT_EQ(col(9), "    0.5729577792E+01");  // -0.1 rad in degrees
    EXPECT_EQ(col(10), "    0.9549296320E+01"); // 1 rad/s in rpm
    EXPECT_EQ(col(16), "    0.5000000000E-01"); // torsion of the last section
}

TEST_F(PowerFile, NegativeTorsionAndUntouchedSection) {
    auto& sec = model_data::substructure(3).opstate(1).body_aero_state(1).aerosec_state(1);
    sec.rotation = r3(-0.05);
    filehandling_mod::savepower_cmdline();
    auto lines = read_lines(path("model.pwr"));
    EXPECT_EQ(lines[1].substr(300, 20), "   -0.5000000000E-01");
    sec.rotation = driver_test::identity();
    filehandling_mod::savepower_cmdline();
    lines = read_lines(path("model.pwr"));
    EXPECT_EQ(lines[1].substr(300, 20), "    0.0000000000E+00");
}

TEST_F(PowerFile, GradientLayouts) {
    system_data::compute_grads = true;
    filehandling_mod::savepower_cmdline();
    auto lines = read_lines(path("model.pwr"));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].size(), 540u);
    EXPECT_EQ(lines[0].substr(0, 300), " #" + std::string(298, ' '));
    EXPECT_EQ(lines[0].substr(300, 20), "            CP grad:");
    EXPECT_EQ(lines[0].substr(520, 20), "            FW grad:");
    EXPECT_EQ(lines[1].size(), 580u);
    EXPECT_EQ(lines[2].size(), 580u);

    system_data::precision = true;
    filehandling_mod::savepower_cmdline();
    lines = read_lines(path("model.pwr"));
    EXPECT_EQ(lines[0].size(), 810u);
    EXPECT_EQ(lines[1].size(), 870u);
    EXPECT_EQ(lines[2].size(), 870u);

    system_data::compute_grads = false;
    filehandling_mod::savepower_cmdline();
    lines = read_lines(path("model.pwr"));
    EXPECT_EQ(lines[0].size(), 476u);
    EXPECT_EQ(lines[1].size(), 476u);
}

TEST_F(PowerFile, StructuralSetUpKeepsBladeOnlySwitch) {
    // A missing drivetrain inertia asks for the structural set-up, which
    // runs with the blade-only switch off; the switch is restored after it.
    model_data::substructure(3).opstate(1).generator_inertia = 0.0;
    system_data::blade_only = true;
    filehandling_mod::savepower_cmdline();
    EXPECT_TRUE(system_data::blade_only);
}

TEST_F(PowerFile, NoPointsAndMissingModel) {
    model_data::nopstate = 0;
    filehandling_mod::savepower_cmdline();
    EXPECT_EQ(read_lines(path("model.pwr")).size(), 1u);

    model_data::nopstate = 3;  // more points than the model holds states
    filehandling_mod::savepower_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);

    quenmarglobals::error_flag = false;
    model_data::substructure.deallocate();
    filehandling_mod::filename = path("other.pwr");
    filehandling_mod::savepower_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("other.pwr")));
    EXPECT_EQ(log_lines().back(), "Error in saving power data: the analysis model holds no blade substructure");
}

class InductionFiles : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        filehandling_mod::filename = path("model.ind");
    }
};

TEST_F(InductionFiles, SpeedTags) {
    EXPECT_EQ(filehandling_mod::speed_tag(8.0), "8000");
    EXPECT_EQ(filehandling_mod::speed_tag(4.25), "4250");
    EXPECT_EQ(filehandling_mod::speed_tag(12.3456), "12346");
    EXPECT_EQ(filehandling_mod::speed_tag(0.0), "0");
    EXPECT_EQ(filehandling_mod::speed_tag(0.0005), "1");  // half away from zero
    EXPECT_EQ(filehandling_mod::speed_tag(100.0), "100000");  // wider than I5, not asterisks
}

TEST_F(InductionFiles, NamesAndLayoutsWithoutSections) {
    // Three points; two round to the same tag and get distinct names.
    make_blade_model(3, 2, 0);
    auto& s3 = model_data::substructure(3);
    s3.opstate(1).wind_speed = 8.0;
    s3.opstate(2).wind_speed = 8.0004;
    s3.opstate(3).wind_speed = 100.0;
    s3.opstate(1).fext(1) = 5.0;  // force x at node 2, the end of element 1
    filehandling_mod::saveinduction_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);
    for (const char* kind : {"_u", "_fext_u", "_defl_u"}) {
        EXPECT_TRUE(exists(path(std::string("model") + kind + "8000.ind"))) << kind;
        EXPECT_TRUE(exists(path(std::string("model") + kind + "8000_2.ind"))) << kind;
        EXPECT_TRUE(exists(path(std::string("model") + kind + "100000.ind"))) << kind;
    }
    const auto ind = read_lines(path("model_u8000.ind"));
    ASSERT_EQ(ind.size(), 1u);  // title only: the blade has no section
    EXPECT_EQ(ind[0].size(), 574u);
    EXPECT_EQ(ind[0].substr(0, 70), " #     s [m] 1       A [-] 2      AP [-] 3  PHI0 [rad] 4ALPHA0 [rad] 5");
    const auto fext = read_lines(path("model_fext_u8000.ind"));
    ASSERT_EQ(fext.size(), 3u);
    EXPECT_EQ(fext[0].size(), 2u + 12u + 13u * 14u);
    // Element 1 ends at s = 2 on node 2; its load in both frames (unit matrices).
    EXPECT_EQ(fext[1].substr(0, 28), "  0.200000E+01             2");
    EXPECT_EQ(fext[1].substr(28, 14), "  0.500000E+01");
    EXPECT_EQ(fext[1].substr(28 + 6 * 14, 14), "  0.500000E+01");
    const auto defl = read_lines(path("model_defl_u8000.ind"));
    ASSERT_EQ(defl.size(), 3u);
    EXPECT_EQ(defl[0].size(), 2u + 20u + 17u * 22u);
    EXPECT_EQ(defl[2].size(), 18u * 22u);
}

TEST_F(InductionFiles, FlapTitleAndFullPrecisionLengths) {
    make_blade_model(1, 1, 0);
    model_data::substructure(3).opstate(1).wind_speed = 8.0;
    system_data::nflaps_dof = 1;
    filehandling_mod::saveinduction_cmdline();
    EXPECT_EQ(read_lines(path("model_u8000.ind"))[0].size(), 630u);
    system_data::nflaps_dof = 0;
    system_data::precision = true;
    filehandling_mod::saveinduction_cmdline();
    EXPECT_EQ(read_lines(path("model_u8000.ind"))[0].size(), 1148u);
}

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
    make_blade_model(1, 1, 0);
    filehandling_mod::saveinduction_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);

    // More points than operational states.
    quenmarglobals::error_flag = false;
    filehandling_mod::filename = path("model.ind");
    model_data::nopstate = 2;
    filehandling_mod::saveinduction_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
}

}  // namespace
