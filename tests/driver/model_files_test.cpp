// Beam data, blade geometry, profile coefficient names and aerodynamic
// point files against their layouts.
#include "driver_test_support.h"

namespace {

using driver_test::DriverTest;
using driver_test::exists;
using driver_test::make_blade_model;
using driver_test::read_lines;

class ModelFiles : public DriverTest {};

TEST_F(ModelFiles, BeamDataAndPlotFile) {
    make_blade_model(0, 1, 0);
    auto& e = model_data::substructure(3).body_data(1).element_data(1);
    e.length = 1.5;
    e.s_end = 1.5;
    e.i_x = 0.0025;
    e.i_y = 4.0e-7;
    e.e_mod = 2.1e11;
    model_data::substructure(3).opstate(0).body_kine(1).element_kine(1).position(3) = 10.0;
    filehandling_mod::filename = path("rotor.bea");
    filehandling_mod::savebeamdata_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);
    const auto l = read_lines(path("rotor.bea"));
    ASSERT_EQ(l.size(), 3u + 3u + 2u + 3u + 2u + 4u);
    EXPECT_EQ(l[0], "Bodies of substructure no.  1");
    EXPECT_EQ(l[2], "Bodies of substructure no.  3");
    EXPECT_EQ(l[3], "Elements of body no.  1");
    EXPECT_EQ(l[4].size(), 342u);
    EXPECT_EQ(l[4].substr(0, 36), "       # Elem. no.        Length [m]");
    EXPECT_EQ(l[5].size(), 342u);
    EXPECT_EQ(l[5].substr(0, 54), "                 1          1.500000          1.500000");
    EXPECT_EQ(l[5].substr(18 * 11, 18), "        210.000000");     // E in GPa
    EXPECT_EQ(l[5].substr(18 * 13, 18), "      0.250000E-02");     // area moment in E18.6
    EXPECT_EQ(l[6], std::string(81, '-'));
    EXPECT_EQ(l[7], "Position and orientation of elements in substructure coordinates (unloaded blade)");
    EXPECT_EQ(l[12].substr(0, 30), "       # Elem. no.      Positi");
    EXPECT_EQ(l[13], "                 1          0.000000          1.000000          0.000000          0.000000");
    EXPECT_EQ(l[15], std::string(18, ' ') + "         10.000000          0.000000          0.000000          1.000000");
    EXPECT_EQ(l[16], std::string(90, '-'));

    const auto p = read_lines(path("rotor_plot.bea"));
    ASSERT_EQ(p.size(), 3u + 2u + 2u);
    EXPECT_EQ(p[0], "# Bodies of substructure no.  1");
    EXPECT_EQ(p[5].substr(18, 36), "          1.500000          0.000000");  // length, start coordinate 0
    EXPECT_EQ(p[6].substr(18, 36), "          1.500000          1.500000");
    EXPECT_EQ(p[5].substr(18 * 14, 18), "          0.000000");  // small area moment in F18.6
}

TEST_F(ModelFiles, BeamDataRefusedWithoutModel) {
    filehandling_mod::filename = path("rotor.bea");
    filehandling_mod::savebeamdata_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("rotor.bea")));
}

TEST_F(ModelFiles, BladeGeometry) {
    make_blade_model(0, 1, 1);
    auto& s3 = model_data::substructure(3);
    s3.body_aero_data(1).aerosec_data(1).chord = 2.0;
    s3.opstate(0).body_aero_state(1).aerosec_state(1).position(3) = 10.0;
    auto& e = s3.body_data(1).element_data(1);
    e.length = 2.0;
    e.x_cg = 0.5;
    e.y_sc = -0.25;
    filehandling_mod::filename = path("rotor.geo");
    filehandling_mod::savebladegeometry_cmdline();
    EXPECT_FALSE(exists(path("rotor.geo")));
    const auto a = read_lines(path("rotor_aero.geo"));
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0].substr(0, 36), "        # LE x [m]          LE y [m]");
    EXPECT_EQ(a[1], "          0.500000          0.000000         10.000000         -1.500000          0.000000"
                    "         10.000000          0.000000          0.000000         10.000000");
    const auto s = read_lines(path("rotor_struct.geo"));
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[1].size(), 162u);
    EXPECT_EQ(s[1].substr(54, 18), "          0.500000");   // CG x at the start
    EXPECT_EQ(s[2].substr(36, 18), "          2.000000");   // EA z at the end
    EXPECT_EQ(s[2].substr(126, 18), "         -0.250000");  // SH y
}

TEST_F(ModelFiles, ProfileNames) {
    EXPECT_EQ(filehandling_mod::profile_file_name("turbine", 3, 12.5, "pcs"), "turbine_3_at_12.500m.pcs");
    EXPECT_EQ(filehandling_mod::profile_file_name("turbine", 1, -0.25, "pcs"), "turbine_1_at_-0.250m.pcs");
    EXPECT_EQ(filehandling_mod::profile_file_name("./runs/a.b/turbine", 1, 0.0, "pcs"),
              "./runs/a.b/turbine_1_at_0.000m.pcs");
    // Numbers beyond the usual widths stay distinct.
    EXPECT_EQ(filehandling_mod::profile_file_name("t", 1000, 0.0, "pcs"), "t_1000_at_0.000m.pcs");
    EXPECT_EQ(filehandling_mod::profile_file_name("t", 1, 1234567.0, "pcs"), "t_1_at_1234567.000m.pcs");
}

TEST_F(ModelFiles, ProfilesWithoutAirfoilFunctionsLeaveNoFile) {
    make_blade_model(0, 1, 2);
    filehandling_mod::filename = path("turbine.pcs");
    filehandling_mod::saveprofilecoeffs_cmdline();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(exists(path("turbine_1_at_0.000m.pcs")));

    quenmarglobals::error_flag = false;
    make_blade_model(0, 1, 0);
    filehandling_mod::saveprofilecoeffs_cmdline();
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(ModelFiles, AerodynamicPoints) {
    make_blade_model(0, 2, 2);
    auto& sd = model_data::substructure(3).body_aero_data(1).aerosec_data(2);
    sd.ielem = 2;
    sd.zrel = 0.5;
    sd.offset(1) = 0.1;
    sd.offset(2) = -0.05;
    sd.rel_thickness = 0.241;
    filehandling_mod::filename = path("rotor.aeo");
    filehandling_mod::saveaeropointdata_cmdline();
    const auto l = read_lines(path("rotor.aeo"));
    ASSERT_EQ(l.size(), 14u);
    for (int k : {0, 1, 2, 5, 6, 9, 13}) EXPECT_EQ(l[static_cast<std::size_t>(k)].size(), 108u) << k;
    EXPECT_EQ(l[3], std::string(81, '-'));
    EXPECT_EQ(l[4], "Position and orientation of chords in substructure coordinates (unloaded blade)");
    EXPECT_EQ(l[0].substr(0, 18), " # Aero. point no.");
    EXPECT_EQ(l[2].substr(90, 18), "         24.100000");
    EXPECT_EQ(l[10].substr(18, 18), "          0.100000");
    EXPECT_EQ(l[11].substr(18, 18), "         -0.050000");
    EXPECT_EQ(l[12].substr(18, 18), "          1.000000");
}

}  // namespace
