// The radial table of an output_at request on a hand-built rotor: the radius
// column, the section quantities, loads and integrated loads in the four
// frames, kinematics, induction-state and vertical-axis columns, and the
// cells that have nothing to report.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_induction_vawt_typesnvars.h"
#include "model/aeroload/aeroload_output_at.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_typesnvars.h"
#include "model/dispatch/output_at.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "tests/support/test_files.h"

namespace {

using test_support::captured_log;
using test_support::scratch_dir;

const double pi = 3.141592653589793;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Section frame: section x along global y, section y along global z,
// section z along global x; global to section takes (a, b, c) to (b, c, a).
mat33 section_to_global() {
    mat33 t{};
    t(2, 1) = 1.0;
    t(3, 2) = 1.0;
    t(1, 3) = 1.0;
    return t;
}
mat33 transposed(const mat33& a) {
    mat33 t{};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) t(i, j) = a(j, i);
    return t;
}

// Rotor "r1": axes along the global ones (rotor axis global y), centre at
// (1, 2, 3). Blade 1 points along global z (azimuth 0) with sections at
// radii 0, 1 and 3; blade 2 along global x (azimuth 90 deg) with two.
// Section i carries the force i * (1000, 2000, 3000) in its own frame.
class AeroOutputAt : public ::testing::Test {
protected:
    void SetUp() override {
        saved = global_vars::global;
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        quenmarglobals::error_flag = false;
        aeroload_typesnvars::new_rotor(aeroload_typesnvars::rotors_gl);
        aeroload_typesnvars::new_aeinp(aeroload_typesnvars::aeinps_gl);
        rotor_type& r = aeroload_typesnvars::rotors_gl->rotor(1);
        aeroload_typesnvars::aeinps_gl->aeinp(1).name = "r1";
        r.name = "r1";
        r.nblades = 2;
        r.blade.allocate(2);
        for (int i = 1; i <= 3; ++i) {
            r.tgr(i, i) = 1.0;
            r.trg(i, i) = 1.0;
        }
        r.center_g = vec3{1.0, 2.0, 3.0};
        const double radii[3] = {0.0, 1.0, 3.0};
        for (int b = 1; b <= 2; ++b) {
            rotor_blade_type& bl = r.blade(b);
            bl.nsec = b == 1 ? 3 : 2;
            bl.sec.allocate(bl.nsec);
            if (b == 1) {
                // blade frame: global to blade takes (a, b, c) to (c, a, b); its
                // spanwise axis lies on the rotor axis, which leaves the blade at azimuth 0
                bl.base_link.tbase(1, 3) = 1.0;
                bl.base_link.tbase(2, 1) = 1.0;
                bl.base_link.tbase(3, 2) = 1.0;
            } else {
                // blade frame: global to blade takes (a, b, c) to (-c, b, a): spanwise
                // along global x (azimuth 90 deg), chordwise along minus global z
                bl.base_link.tbase(1, 3) = -1.0;
                bl.base_link.tbase(2, 2) = 1.0;
                bl.base_link.tbase(3, 1) = 1.0;
            }
            bl.base_link.tbase_t = transposed(bl.base_link.tbase);
            for (int i = 1; i <= bl.nsec; ++i) {
                aero_section_type& s = bl.sec(i);
                s.radius = radii[i - 1];
                s.tsg = section_to_global();
                s.tgs = transposed(s.tsg);
                s.pos_g = vec3{1.0, 2.0, 3.0 + s.radius};
                s.pos_b = vec3{0.1 * i, 0.2 * i, s.radius};
                s.vel_g = vec3{4.0, 5.0, 6.0};
                s.omega_g = vec3{0.1, 0.2, 0.3};
                s.force_sec = vec3{1000.0 * i, 2000.0 * i, 3000.0 * i};
                s.alfa = 0.1 * i;
                s.vrel = 10.0 + i;
                s.cl = 0.5 * i;
                s.lift = 100.0 * i;
                s.induc_g = vec3{0.5, -1.0, 0.25};
                s.induc_nw_g = vec3{0.5, 0.0, 0.0};
                s.wsp_g = vec3{0.0, 8.0, 0.0};
            }
        }
    }
    void TearDown() override {
        global_vars::global = saved;
        delete aeroload_typesnvars::rotors_gl;
        delete aeroload_typesnvars::aeinps_gl;
        aeroload_typesnvars::rotors_gl = nullptr;
        aeroload_typesnvars::aeinps_gl = nullptr;
        genout_typesnvars::gloutput_at = output_at_list_type{};
        quenmarglobals::error_flag = false;
    }
    rotor_type& rotor() { return aeroload_typesnvars::rotors_gl->rotor(1); }
    // A request of quantity lines (keyword and up to four numbers).
    struct line {
        const char* keyword;
        double p1 = 0.0, p2 = 0.0, p3 = 0.0, p4 = 0.0;
    };
    static output_type request(std::initializer_list<line> lines, const std::string& rotor_name = "") {
        output_type o;
        o.at_kind = "aero";
        o.filename = "tab";
        o.rotor_name = rotor_name;
        for (const line& l : lines) {
            genout_tools::inc_output_sensor(o, 1);
            sensor_type& s = o.sensor(o.nsensor);
            s.words(1) = l.keyword;
            s.params(1) = l.p1;
            s.params(2) = l.p2;
            s.params(3) = l.p3;
            s.params(4) = l.p4;
        }
        return o;
    }
    bool evaluate(const output_type& o) {
        table = output_at_table_type{};
        table.nsensor = o.nsensor;
        table.string.allocate(bnd{0, o.nsensor});
        return aeroload_output_at::aero_calc_output_at(aeroload_typesnvars::rotors_gl,
                                                       aeroload_typesnvars::aeinps_gl, o, table);
    }
    std::string label(int j) const {
        return table.string(j).substr(0, table.string(j).find_last_not_of(' ') + 1);
    }
    output_at_table_type table;
    scratch_dir dir;
    global_vars::global_type saved;
};

TEST_F(AeroOutputAt, RadiusAndSectionQuantities) {
    ASSERT_TRUE(evaluate(request({{"alfa", 1}, {"alfadot", 1}, {"vrel", 1}, {"cl", 1}, {"lift", 2}})));
    EXPECT_EQ(table.string(0).size(), 75u);
    EXPECT_EQ(label(0), "Radius_s");
    EXPECT_EQ(label(1), "alfa");
    EXPECT_EQ(label(2), "alfadot");
    EXPECT_EQ(label(3), "Vrel");
    EXPECT_EQ(label(4), "Cl");
    EXPECT_EQ(label(5), "L");
    ASSERT_EQ(table.dat.size(2), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(table.dat(0, i), (i == 1 ? 0.0 : i == 2 ? 1.0 : 3.0));
        EXPECT_DOUBLE_EQ(table.dat(1, i), 0.1 * i * 180.0 / pi);
        // the section's rotation about its spanwise axis (global x), in rad/s
        EXPECT_DOUBLE_EQ(table.dat(2, i), 0.1);
        EXPECT_EQ(table.dat(3, i), 10.0 + i);
        EXPECT_EQ(table.dat(4, i), 0.5 * i);
    }
    // rows follow blade 1; blade 2 lacks the third
    EXPECT_EQ(table.dat(5, 1), 100.0);
    EXPECT_EQ(table.dat(5, 2), 200.0);
    EXPECT_EQ(table.dat(5, 3), 9990.0);
    EXPECT_EQ(table.rotorname, "");
}

// The radius column takes the first line's blade, truncated; a blade the
// rotor lacks gives its full label and 9990.0; no lines: blade 1.
TEST_F(AeroOutputAt, BladeNumbersAndMissingBlades) {
    {
        const farray<rotor_blade_type, 1> two = rotor().blade;
        rotor().nblades = 3;
        rotor().blade.allocate(3);
        rotor().blade(1) = two(1);
        rotor().blade(2) = two(2);
        rotor().blade(3) = two(1);
        for (int i = 1; i <= 3; ++i) rotor().blade(3).sec(i).cl = 7.0 * i;
    }
    ASSERT_TRUE(evaluate(request({{"cl", 3.7}})));
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(table.dat(1, i), 7.0 * i);
    rotor().nblades = 2;
    ASSERT_TRUE(evaluate(request({{"vrel", 2.9}, {"secforce", 5, 2, 4}, {"cd", 0}})));
    EXPECT_EQ(table.dat(0, 1), 0.0);
    EXPECT_EQ(table.dat(0, 2), 1.0);
    EXPECT_EQ(table.dat(0, 3), 9990.0);  // blade 2 has two sections
    EXPECT_EQ(label(2), "Secfrc_RPy");
    EXPECT_EQ(label(3), "Cd");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(table.dat(2, i), 9990.0);
        EXPECT_EQ(table.dat(3, i), 9990.0);
    }
    ASSERT_TRUE(evaluate(request({})));
    EXPECT_EQ(table.dat(0, 3), 3.0);
}

TEST_F(AeroOutputAt, SectionAndIntegratedLoadsInTheFrames) {
    ASSERT_TRUE(evaluate(request({{"secforce", 1, 1, 3},
                                  {"secforce", 1, 1.7, 2.2},
                                  {"int_force", 1, 1, 3},
                                  {"int_force", 1, 2, 3},
                                  {"int_force", 1, 3, 3},
                                  {"int_force", 1, 3, 1},
                                  {"int_moment", 1, 1, 4},
                                  {"int_moment", 1, 2, 4},
                                  {"secforce", 2, 1, 4},
                                  {"secforce", 1, 3, 3}})));
    EXPECT_EQ(label(1), "Secfrc_Gx");
    EXPECT_EQ(label(2), "Secfrc_Bx");
    EXPECT_EQ(label(6), "Intfrc_Az");
    EXPECT_EQ(label(7), "Intmom_RPx");
    EXPECT_EQ(label(9), "Secfrc_RPx");
    EXPECT_EQ(label(10), "Secfrc_Gz");
    // global force of section i: i * (3000, 1000, 2000) N/m
    for (int i = 1; i <= 3; ++i) {
        EXPECT_DOUBLE_EQ(table.dat(1, i), 3.0 * i);
        EXPECT_DOUBLE_EQ(table.dat(2, i), 2.0 * i);  // blade frame (c, a, b)
        EXPECT_DOUBLE_EQ(table.dat(10, i), 2.0 * i);
    }
    // outboard of section 2: one element of 2 m, trapezoid (g2 + g3)
    EXPECT_DOUBLE_EQ(table.dat(3, 2), 15.0);
    EXPECT_DOUBLE_EQ(table.dat(4, 2), 5.0);
    EXPECT_DOUBLE_EQ(table.dat(5, 2), 10.0);
    // from the root: 1/2 (g1 + g2) + (g2 + g3)
    EXPECT_DOUBLE_EQ(table.dat(3, 1), 19.5);
    EXPECT_DOUBLE_EQ(table.dat(4, 1), 6.5);
    EXPECT_DOUBLE_EQ(table.dat(5, 1), 13.0);
    // in frame A of the start section: (b, c, a) of the global force
    EXPECT_DOUBLE_EQ(table.dat(6, 2), 15.0);
    for (int j = 3; j <= 8; ++j) EXPECT_EQ(table.dat(j, 3), 0.0) << j;
    // moment about section 2 of one element of length 2 whose arm runs from
    // 0 to d3 = (0, 0, 2): L/3 d3 x g3 + L/6 d3 x g2
    EXPECT_NEAR(table.dat(7, 2), (2.0 / 3.0 * -6000.0 + 2.0 / 6.0 * -4000.0) / 1000.0, 1e-12);
    EXPECT_NEAR(table.dat(8, 2), (2.0 / 3.0 * 18000.0 + 2.0 / 6.0 * 12000.0) / 1000.0, 1e-12);
    // blade 2 at azimuth 90 deg: polar x is minus global z
    EXPECT_NEAR(table.dat(9, 1), -2.0, 1e-12);
    EXPECT_NEAR(table.dat(9, 2), -4.0, 1e-12);
    EXPECT_EQ(table.dat(9, 3), 9990.0);
}

TEST_F(AeroOutputAt, PositionsVelocitiesAndInitialPositions) {
    ASSERT_TRUE(evaluate(request({{"position", 1, 3, 4},
                                  {"position", 1, 3, 3},
                                  {"position", 1, 1, 2},
                                  {"velocity", 1, 2, 1},
                                  {"velocity", 2, 1, 4.7},
                                  {"inipos", 1, 2, 9},
                                  {"acceleration", 1, 2, 3}})));
    EXPECT_EQ(label(1), "Pos_RP z");
    EXPECT_EQ(label(2), "Pos_G z");
    EXPECT_EQ(label(3), "Pos_B x");
    EXPECT_EQ(label(4), "Vel_L y");
    EXPECT_EQ(label(5), "Vel_RP x");
    EXPECT_EQ(label(6), "Inipos y");
    EXPECT_EQ(label(7), "acc_G y");
    // section 1 sits at the rotor centre
    EXPECT_EQ(table.dat(1, 1), 0.0);
    EXPECT_EQ(table.dat(3, 1), 0.0);
    EXPECT_EQ(table.dat(2, 1), 3.0);
    for (int i = 1; i <= 3; ++i) {
        const double r = i == 1 ? 0.0 : i == 2 ? 1.0 : 3.0;
        EXPECT_DOUBLE_EQ(table.dat(1, i), r);
        EXPECT_DOUBLE_EQ(table.dat(3, i), r);  // blade x is global z
        EXPECT_EQ(table.dat(4, i), 0.0);
        EXPECT_DOUBLE_EQ(table.dat(6, i), 0.2 * i);
        EXPECT_EQ(table.dat(7, i), 0.0);
    }
    EXPECT_DOUBLE_EQ(table.dat(5, 1), -6.0);  // blade 2: polar x is minus global z
    EXPECT_EQ(table.dat(5, 3), 9990.0);
}

TEST_F(AeroOutputAt, InductionWindAndInductionStateColumns) {
    ASSERT_TRUE(evaluate(request({{"induc", 1, 1, 3},
                                  {"induc", 1, 2, 4},
                                  {"windspeed", 1, 2, 3, 1.0},
                                  {"ct_local", 1},
                                  {"tiploss_f", 2},
                                  {"vawt_qr", 1, 7},
                                  {"vawt_induc_x", 1, 12}})));
    EXPECT_EQ(label(1), "Induc_Gx");
    EXPECT_EQ(label(2), "Induc_RPy");
    EXPECT_EQ(label(3), "WSP_Gy");
    EXPECT_EQ(label(4), "Ct_local");
    EXPECT_EQ(label(5), "tiploss_f");
    EXPECT_EQ(label(6), "vawt_qr:  7");
    EXPECT_EQ(label(7), "vawt_in_x: 12");
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(table.dat(1, i), 1.0);
        EXPECT_EQ(table.dat(2, i), -1.0);
        EXPECT_EQ(table.dat(3, i), 8.0);
        for (int j = 4; j <= 7; ++j) EXPECT_EQ(table.dat(j, i), 9990.0);
    }

    // With an induction state and a vertical-axis grid
    auto di = std::make_shared<induction_state_type>();
    di->blade.allocate(2);
    di->blade(2).sec.allocate(3);
    for (int i = 1; i <= 3; ++i) di->blade(2).sec(i).val(3) = 0.9 - 0.1 * i;
    di->vawt = std::make_shared<vawt_induc_type>();
    di->vawt->ndisc = 3;
    di->vawt->nazi = 12;
    di->vawt->disc.allocate(3);
    for (int i = 1; i <= 3; ++i) {
        di->vawt->disc(i).grid.allocate(12);
        di->vawt->disc(i).grid(12).wx = 1.5 * i;
        di->vawt->disc(i).grid(7).qt = 2.5 * i;
    }
    rotor().dyn_induc = di;
    ASSERT_TRUE(evaluate(request({{"tiploss_f", 2}, {"vawt_induc_x", 1, 12}, {"vawt_qt", 1, 7}, {"vawt_qr", 1, 7},
                                  {"vawt_qn", 1, 13}})));
    for (int i = 1; i <= 3; ++i) {
        EXPECT_DOUBLE_EQ(table.dat(1, i), 0.9 - 0.1 * i);
        EXPECT_EQ(table.dat(2, i), 1.5 * i);
        EXPECT_EQ(table.dat(3, i), 2.5 * i);
        EXPECT_EQ(table.dat(4, i), 9990.0);  // the grid keeps no radial load
        EXPECT_EQ(table.dat(5, i), 9990.0);  // beyond the grid
    }
}

// Chord, inflow angle (not wrapped) and the slopes of a profile table whose
// segments all differ.
TEST_F(AeroOutputAt, ChordInflowAngleAndSlopes) {
    auto p = std::make_shared<profdata_type>();
    p->chord = 1.25;
    p->cl.allocate(p->nalfa);
    p->cd.allocate(p->nalfa);
    p->cm.allocate(p->nalfa);
    for (int k = 1; k <= p->nalfa; ++k) {
        p->cl(k) = 0.001 * k * k;
        p->cd(k) = -0.5 * k;
    }
    // periodic ends: both end segments rise by 1
    p->cl(1) = 0.0;
    p->cl(2) = 1.0;
    p->cl(p->nalfa) = 0.0;
    p->cl(p->nalfa - 1) = -1.0;
    for (int b = 1; b <= 2; ++b)
        for (int i = 1; i <= rotor().blade(b).nsec; ++i) rotor().blade(b).sec(i).profdata = p;
    const double a0 = -pi + 1800.0 * p->dalfa;  // table point 1801
    rotor().blade(1).sec(1).alfa = a0 + 0.3 * p->dalfa;
    rotor().blade(1).sec(2).alfa = a0;
    rotor().blade(1).sec(3).alfa = pi;
    rotor().blade(2).sec(1).alfa = -3.0;
    ASSERT_TRUE(evaluate(request({{"chord", 1}, {"dcldalfa", 1}, {"dcddalfa", 1}, {"inflow_angle", 2}})));
    EXPECT_EQ(label(2), "dCl/dalfa");
    EXPECT_EQ(label(3), "dCd/dalfa");
    EXPECT_EQ(label(4), "Inflow_ang");
    const double raddeg = global_vars::global.rad2deg;
    EXPECT_EQ(table.dat(1, 2), 1.25);
    const double seg = (0.001 * 1802 * 1802 - 0.001 * 1801 * 1801) / p->dalfa / raddeg;
    EXPECT_NEAR(table.dat(2, 1), seg, 1e-5 * std::abs(seg));
    const double mean = (0.001 * 1802 * 1802 - 0.001 * 1800 * 1800) / 2.0 / p->dalfa / raddeg;
    EXPECT_NEAR(table.dat(2, 2), mean, 1e-5 * std::abs(mean));
    EXPECT_NEAR(table.dat(2, 3), 1.0 / p->dalfa / raddeg, 1e-4 / p->dalfa / raddeg);
    EXPECT_NEAR(table.dat(3, 1), -0.5 / p->dalfa / raddeg, 1e-5 * 0.5 / p->dalfa / raddeg);
    // blade 2 at azimuth 90 deg: the rotor axis (global y) is section x, so
    // the axis angle is 90 deg; -3 rad less it is not brought into range
    EXPECT_NEAR(table.dat(4, 1), (-3.0 - pi / 2.0) * raddeg, 1e-9);
    EXPECT_EQ(table.dat(4, 3), 9990.0);
}

// Twist of the main body's centre line at the section's place relative to
// the last section; a blade of one section at its first point takes the
// start of the centre line.
TEST_F(AeroOutputAt, TwistAlongTheCentreLine) {
    farray<topologi_typesnvars::main_body_input_type, 1> bodies;
    bodies.allocate(1);
    bodies(1).name = "b1";
    auto c2 = std::make_shared<c2def_input_type>();
    c2->nsec = 3;
    c2->sec.allocate(3);
    const double z[3] = {0.0, 1.0, 3.0}, tw[3] = {0.05, 0.1, -0.2};
    for (int i = 1; i <= 3; ++i) {
        c2->sec(i).z = z[i - 1];
        c2->sec(i).twist = tw[i - 1];
        c2->sec(i).defined = true;
    }
    bodies(1).c2def_input = c2;
    auto* saved_mbds = topologi_mainbody_typesnvars::mbds;
    topologi_mainbody_typesnvars::mbds = &bodies;
    aeinp_type& a = aeroload_typesnvars::aeinps_gl->aeinp(1);
    a.blade_input.allocate(2);
    a.blade_input(1).link = "b1";
    a.blade_input(2).link = "b1";
    rotor().blade(2).nsec = 1;
    ASSERT_TRUE(evaluate(request({{"twist", 1}, {"twist", 2}})));
    topologi_mainbody_typesnvars::mbds = saved_mbds;
    EXPECT_EQ(label(1), "twist");
    const double raddeg = global_vars::global.rad2deg;
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(table.dat(1, i), tw[i - 1] * raddeg, 1e-9) << i;
    EXPECT_NEAR(table.dat(2, 1), 0.05 * raddeg, 1e-9);
    EXPECT_EQ(table.dat(2, 2), 9990.0);
}

// A blade linked by its own centre line has no main body of that name: the
// look-up stops the run.
TEST_F(AeroOutputAt, TwistOfAMainBodyStopsOnAnUnknownBody) {
    aeroload_typesnvars::aeinps_gl->aeinp(1).blade_input.allocate(2);
    aeroload_typesnvars::aeinps_gl->aeinp(1).blade_input(1).link = "blade_c2_def";
    EXPECT_EXIT(
        {
            evaluate(request({{"twist", 1}}));
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(AeroOutputAt, UnknownRotorWritesNoTable) {
    captured_log log(dir);
    EXPECT_FALSE(evaluate(request({{"cl", 1}}, "nowhere")));
    EXPECT_EQ(log.count(" *** ERROR *** Aero rotor nowhere not found"), 2);
    EXPECT_FALSE(table.dat.allocated());
    ASSERT_TRUE(evaluate(request({{"cl", 1}}, "r1")));
    EXPECT_EQ(table.rotorname, "r1");
}

// The due window and the file of a due request: with dt 0.01 the request
// for 1.005 falls due at 1.01 only; two requests of one file: the later wins.
TEST_F(AeroOutputAt, DueRequestWritesItsFile) {
    global_vars::global.deltat = 0.01;
    const std::string file = dir.file("radial");
    output_at_list_type list;
    for (int k = 1; k <= 2; ++k) {
        genout_tools::inc_output_at(list);
        list.out(k) = request({{k == 1 ? "cl" : "vrel", 1}});
        list.out(k).at_time = 1.005;
        list.out(k).filename = file;
    }
    for (double t : {1.0, 1.01, 1.02}) {
        global_vars::global.time = t;
        output_at::calc_output_at(list, t);
        const std::string text = read_file(file + ".dat");
        if (t == 1.01) {
            EXPECT_EQ(text,
                      " # Version ID :           \n"
                      " # Radial output at time: 1.01000000000000\n"
                      "# Radius_s   # Vrel       \n"
                      "  0.00000E+00  1.10000E+01\n"
                      "  1.00000E+00  1.20000E+01\n"
                      "  3.00000E+00  1.30000E+01\n");
            std::remove((file + ".dat").c_str());
        } else {
            EXPECT_EQ(text, "") << t;
        }
    }
}

}  // namespace
