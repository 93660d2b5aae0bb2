// The "aero" channels of the induction grids, the vertical-axis induction
// cells, the lidars and the torsion of the first rotor on a rotor record of
// the test's own (aero_calc_output_fixture.h).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string_view>

#include "tests/model/aeroload/aero_calc_output_fixture.h"

namespace {

using aero_calc_output_test::AeroCalcOutput;
using aero_calc_output_test::trim;

TEST_F(AeroCalcOutput, InductionGridSectors) {
    rotor_type& r = rotors.rotor(1);
    r.radius = 40.0;
    add("aero", "induc_sector_ct", {35.0, 100.0}, "ct3");
    add("aero", "induc_sector_a", {35.0, -90.0});
    add("aero", "induc_sector_am", {35.0, 360.0});
    add("aero", "induc_sector_cq", {35.0, 180.0});
    add("aero", "induc_am_norm", {35.0});
    add("aero", "induc_a_norm");
    add("aero", "induc_sector_ct", {40.0, 0.0});
    add("aero", "induc_sector_ct", {20.0, 0.0});
    evaluate();
    // No induction state yet: Empty, with the speed channels in m/s.
    EXPECT_EQ(ch(1).desc, " Empty");
    EXPECT_EQ(ch(1).unit, "-");
    EXPECT_EQ(ch(5).unit, "m/s");
    EXPECT_EQ(ch(6).unit, "m/s");
    r.dyn_induc = std::make_shared<induction_state_type>();
    r.dyn_induc->bem = std::make_shared<bem_state_type>();
    bem_state_type& bem = *r.dyn_induc->bem;
    bem.nrad = 3;
    bem.nazi = 4;
    bem.radius_nd.allocate(3);
    bem.radius_nd(1) = 0.25;
    bem.radius_nd(2) = 30.5 / 40.0;
    bem.radius_nd(3) = 1.0;
    bem.am_norm.allocate(3);
    bem.am_norm(2) = 33.0;
    bem.wsp_rotor = 9.5;
    bem.grid.allocate(4, 3);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 3; ++i) {
            bem.grid(j, i).ct = 10.0 * j + i;
            bem.grid(j, i).a = 100.0 * j + i;
            bem.grid(j, i).am = 1000.0 * j + i;
            bem.grid(j, i).cq = -(10.0 * j + i);
        }
    evaluate();
    EXPECT_EQ(ch(1).desc, " Empty");  // induction method 0
    aeinps.aeinp(1).induction_method = 1;
    for (int i = 1; i <= 8; ++i) o.sensor(i).ov = output_value_type{};
    evaluate();
    EXPECT_EQ(ch(1).value, 22.0);
    EXPECT_EQ(ch(1).desc, "CT in induction grid at azi  90.00 at radius  30.50 ct3");
    EXPECT_EQ(ch(1).name, "CT, azi   90.00 r  30.50");
    EXPECT_EQ(ch(2).value, 402.0);  // -90 deg: sector 4
    EXPECT_EQ(ch(2).name, "a_grid, azi  270.00 r  30.50");
    EXPECT_EQ(ch(3).value, 1002.0);  // 360 deg: sector 1
    EXPECT_EQ(ch(4).value, -32.0);   // 180 deg: sector 3
    EXPECT_EQ(ch(5).value, 33.0);
    EXPECT_EQ(ch(5).desc, "Norm. wind speed used in induc. calc. at rad.  30.50 ");
    EXPECT_EQ(ch(6).value, 9.5);
    EXPECT_EQ(ch(6).name, "a_norm");
    EXPECT_EQ(ch(7).desc, " Empty");  // at the outer grid point
    EXPECT_EQ(ch(8).value, 11.0);      // inside the second point: the first
}

// A BEM grid of nrad radial and nazi azimuth points; cell (j, r) holds ct 10 j + r.
bem_state_type& add_grid(rotor_type& r, int nrad, int nazi) {
    r.dyn_induc = std::make_shared<induction_state_type>();
    r.dyn_induc->bem = std::make_shared<bem_state_type>();
    bem_state_type& bem = *r.dyn_induc->bem;
    bem.nrad = nrad;
    bem.nazi = nazi;
    bem.radius_nd.allocate(nrad);
    for (int i = 1; i <= nrad; ++i) bem.radius_nd(i) = i / double(nrad);
    bem.grid.allocate(nazi, nrad);
    for (int j = 1; j <= nazi; ++j)
        for (int i = 1; i <= nrad; ++i) {
            bem.grid(j, i).ct = 10.0 * j + i;
            bem.grid(j, i).vfree_gl = vec3{1.0 * j, 2.0 * i, 3.0};
            bem.grid(j, i).tgrp = mat33{0, 1, 0, 1, 0, 0, 0, 0, 1};
        }
    return bem;
}

TEST_F(AeroCalcOutput, PolarGridBlocks) {
    add("aero", "grid_all_ct", {14}, "g", 14);
    add("aero", "grid_radius_nd", {5}, "g", 5);
    add("aero", "grid_all_wsp", {2, 1.9}, "w1", 6);
    add("aero", "grid_all_wsp", {2, 2}, "", 4);
    add("aero", "grid_all_ct", {0});
    add("aero", "omega");
    rotors.rotor(1).omega_r = vec3{0.0, 1.5, 0.0};
    evaluate();
    // No BEM grid: Empty channels, and the walk reaches the last line.
    for (int i = 1; i <= 30; ++i) EXPECT_EQ(ch(i).desc, " Empty") << i;
    EXPECT_EQ(ch(31).value, 1.5);
    add_grid(rotors.rotor(1), 3, 4);
    for (int i = 1; i <= 30; ++i) o.sensor(i).ov = output_value_type{};
    evaluate();
    // Radius fastest: (1,1), (1,2), (1,3), (2,1), ... (4,3); then two Empty.
    for (int k = 1; k <= 12; ++k) EXPECT_EQ(ch(k).value, 10.0 * ((k - 1) / 3 + 1) + ((k - 1) % 3 + 1)) << k;
    EXPECT_EQ(ch(6).desc, "Grid ct, azi   2 rad   3 g");
    EXPECT_EQ(ch(6).name, "Grid Ct");
    EXPECT_EQ(ch(6).unit, "[-]");
    EXPECT_EQ(ch(13).desc, " Empty");
    EXPECT_EQ(ch(14).unit, "-");
    EXPECT_NEAR(ch(17).value, 1.0, 1e-15);
    EXPECT_EQ(ch(17).desc, "Grid radius nd    3 g");
    EXPECT_EQ(ch(17).unit, "[r/R]");
    EXPECT_EQ(ch(18).desc, " Empty");
    // Global wind of cells 1 and 2: x, y, z each.
    EXPECT_EQ(ch(20).value, 1.0);
    EXPECT_EQ(ch(21).value, 2.0);
    EXPECT_EQ(ch(24).value, 4.0);
    EXPECT_EQ(ch(20).desc, "Grid wsp global wsp_x    , azi   1 rad   1 w1");
    EXPECT_EQ(ch(20).name, "Grid gl. WSP_x");
    // Polar: the two first components in the point's frame.
    EXPECT_EQ(ch(26).value, 2.0);
    EXPECT_EQ(ch(27).value, 1.0);
    EXPECT_EQ(ch(28).value, 4.0);
    EXPECT_EQ(ch(27).desc, "Grid wsp polar wsp_t    , azi   1 rad   1 ");
    EXPECT_EQ(ch(27).name, "Grid pol. WSP_t");
    EXPECT_EQ(ch(30).desc, " Empty");  // no cells on the line
    EXPECT_EQ(ch(31).value, 1.5);
}

TEST_F(AeroCalcOutput, PolarGridWindOfAnyFormButOneIsPolar) {
    // Lines read by the sensor reader, so that each reserves its own block.
    for (const char* form : {"0", "2.7"}) {
        command_words_type w;
        const char* words[6] = {"aero", "grid_all_wsp", "2", form, "#", "p"};
        for (int k = 1; k <= 6; ++k) w.word_vec(k) = words[k - 1];
        w.nwords = 6;
        aeroload_output::aero_output(w, nullptr, o);
    }
    add("aero", "omega");
    ASSERT_EQ(o.nsensor, 9);
    rotors.rotor(1).omega_r = vec3{0.0, 1.5, 0.0};
    add_grid(rotors.rotor(1), 3, 4);
    evaluate();
    // Cells (1,1) and (1,2): the point frame swaps x and y, so a = 2 r, t = j.
    const double polar[4] = {2.0, 1.0, 4.0, 1.0};
    for (int line = 0; line < 2; ++line)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(ch(1 + 4 * line + c).value, polar[c]) << line << " " << c;
    EXPECT_EQ(ch(7).desc, "Grid wsp polar wsp_a    , azi   1 rad   2  p");  // the label as read: " p"
    EXPECT_EQ(ch(8).name, "Grid pol. WSP_t");
    EXPECT_EQ(ch(9).value, 1.5);
}

TEST_F(AeroCalcOutput, VerticalAxisRotorInductionCells) {
    rotor_type& r = rotors.rotor(1);
    add("aero", "vawt_induc_x", {3, 5}, "up");
    add("aero", "vawt_induc_y", {2.5, 4.5});
    add("aero", "vawt_induc_y", {2.49, 4.49});
    add("aero", "vawt_induc_x", {9, 1});
    evaluate();
    EXPECT_EQ(ch(1).desc, " Empty");
    r.dyn_induc = std::make_shared<induction_state_type>();
    r.dyn_induc->vawt = std::make_shared<vawt_induc_type>();
    vawt_induc_type& v = *r.dyn_induc->vawt;
    v.ndisc = 3;
    v.radius.allocate(3);
    v.radius(3) = 2.5;
    v.disc.allocate(3);
    for (int l = 1; l <= 3; ++l) {
        v.disc(l).grid.allocate(6);
        for (int a = 1; a <= 6; ++a) {
            v.disc(l).grid(a).wx = 10.0 * l + a;
            v.disc(l).grid(a).wy = -(10.0 * l + a);
        }
    }
    aeinps.aeinp(1).induction_method = 3;
    for (int i = 1; i <= 4; ++i) o.sensor(i).ov = output_value_type{};
    evaluate();
    EXPECT_EQ(ch(1).value, 35.0);
    EXPECT_EQ(ch(1).desc, "VAWT induc_x in grid at azi pos nr  5 at l   2.50 up");
    EXPECT_EQ(ch(1).name, "VAWT ind.x, a  5r 3");
    EXPECT_EQ(ch(1).unit, "-");
    EXPECT_EQ(ch(2).value, -35.0);  // halves away from zero
    EXPECT_EQ(ch(3).value, -24.0);
    EXPECT_EQ(ch(4).desc, " Empty");  // no level 9
}

TEST_F(AeroCalcOutput, EffectiveWindSpeedWithoutCellsOrWithAnUnknownMethod) {
    add("aero", "effective_wind_speed", {3, 20, 7, 0.1, 50, 30, 0, 1, 1, 0.25}, "ews");
    evaluate();
    EXPECT_EQ(ch(1).value, 0.0);  // no grid interval
    EXPECT_EQ(ch(1).desc, "Effective wind speed at focus lenght = 50.00m. ews");
    EXPECT_EQ(ch(1).name, "Rotor plane average");
    EXPECT_EQ(ch(1).unit, "m/s");
    add("aero", "effective_wind_speed", {3, 20, 7, 0.1, 50, 30, 0, 1, 4, 0.25});
    EXPECT_EXIT(evaluate(), ::testing::ExitedWithCode(1), "");
}

TEST_F(AeroCalcOutput, SpinnerLidarScanPatterns) {
    const int ch0 = 1;
    add("aero", "spinner_lidar", {1, 1, 50, 15, 0.5, 0, 0, 0, 0}, "sl", aeroload_output::spinner_lidar_channels);
    add("aero", "spinner_lidar", {1, 3, 50, 15, 0.5, 0, 0, 0, 0}, "", aeroload_output::spinner_lidar_channels);
    add("aero", "spinner_lidar", {1, 7, 50, 15, 0.5, 0, 0, 0, 0}, "", aeroload_output::spinner_lidar_channels);
    struct scan_case {
        double t, psi, cone3;
    };
    // Pattern 1 at n = 0.5: a half turn a second. Pattern 3 (T = 2 s): a
    // triangle between 15 and -15 degrees.
    for (const scan_case c : {scan_case{1.0, 180.0, -15.0}, scan_case{1.5, 270.0, 0.0}, scan_case{2.0, 0.0, 15.0},
                              scan_case{0.5, 90.0, 0.0}}) {
        global_vars::global.time = c.t;
        evaluate();
        EXPECT_NEAR(ch(ch0 + 1).value, c.psi, 1e-9) << c.t;
        EXPECT_NEAR(ch(ch0 + 2).value, 15.0, 1e-12);
        EXPECT_NEAR(ch(ch0 + 5).value, c.cone3, 1e-9) << c.t;
        EXPECT_EQ(ch(ch0 + 6).value, 0.0);  // no pattern 7
    }
    EXPECT_EQ(ch(1).name, "WSP spinder LIDAR,");
    EXPECT_EQ(ch(1).desc, "Measured wind + rot, blade:   0 Meas ang:  15.00 sl");
    EXPECT_EQ(ch(2).name, "AziAng");
    EXPECT_EQ(ch(3).name, "MeasAng");
    EXPECT_EQ(ch(2).desc, "Spinner LIDAR sl");
    EXPECT_EQ(ch(3).unit, "deg");
}

// Values handed to the result writer, by channel index.
std::map<int, double> written;
void record_value(sensor_type& sensor, output_value_type& ov, std::string_view, output_type& object) {
    written[static_cast<int>(&sensor - &object.sensor(1)) + 1] = ov.value;
}

TEST_F(AeroCalcOutput, LidarsFocusedOnTheRotorCentreReportZero) {
    const genout_tools::result_writers_type saved = genout_tools::result_writers;
    genout_tools::result_writers.tarvik_ascii = record_value;
    o.data_format = "tarvik_ascii";
    written.clear();
    // Nacelle lidars at the rotor centre focused at distance 0, single point
    // and sampled; hub lidars likewise.
    add("aero", "nacelle_lidar", {0, 0, 0, 0, 0, 0, 5, 1, 0, 2}, "n", aeroload_output::nacelle_lidar_channels);
    add("aero", "nacelle_lidar", {0, 0, 0, 0, 0, 0, 5, 1, 2, 2}, "n", aeroload_output::nacelle_lidar_channels);
    add("aero", "hub_lidar", {30, 0, 0, 10, 20, 3, 0, 2}, "h", aeroload_output::hub_lidar_channels);
    add("aero", "hub_lidar", {30, 0, 0, 10, 20, 3, 1, 2}, "h", aeroload_output::hub_lidar_channels);
    evaluate();
    genout_tools::result_writers = saved;
    ASSERT_EQ(written.size(), 26u);
    for (const auto& [c, v] : written) EXPECT_TRUE(std::isfinite(v)) << c;
    // Line-of-sight speeds: nacelle channels 1 and 6, hub channels 14, 15, 22, 23.
    for (int c : {1, 6, 14, 15, 22, 23}) EXPECT_EQ(written[c], 0.0) << c;
    // The focus points are the rotor centre.
    for (int c : {3, 4, 5, 8, 9, 10, 11, 12, 13, 19, 20, 21}) EXPECT_EQ(written[c], 0.0) << c;
}

TEST_F(AeroCalcOutput, TorsionWithoutACentreLineOrOutsideTheRotor) {
    add("aero", "tors_e", {1, 20.0});
    add("aero", "rotation_e", {4, 1, 20.0, 1});
    evaluate();
    for (int i : {1, 2}) {
        EXPECT_EQ(ch(i).value, 0.0);
        EXPECT_EQ(ch(i).name, "empty");
        EXPECT_EQ(ch(i).desc, "");
        EXPECT_EQ(ch(i).unit, "-");
    }
}

}  // namespace
