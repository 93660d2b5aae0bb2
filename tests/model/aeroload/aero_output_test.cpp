// The aerodynamic sensor lines of the output block ("aero" and "aero_mr")
// and the values of the "aero_mr" channels from a small rotor built by hand:
// three straight blades in the plane of a rotor whose axis is global y.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_output.h"
#include "model/aeroload/aeroload_output_mr.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/windturb/windturb_typesnvars.h"
#include "string_utils.h"
#include "tests/support/test_files.h"

namespace {

using test_support::captured_log;
using test_support::scratch_dir;

const double pi = 3.141592653589793;

command_words_type words_of(const std::vector<std::string>& w) {
    command_words_type words;
    for (std::size_t i = 0; i < w.size(); ++i) words.word_vec(static_cast<int>(i) + 1) = w[i];
    words.nwords = static_cast<int>(w.size());
    return words;
}

std::string trim(const std::string& s) { return std::string(stringutils::trim_trailing_blanks(s)); }

class AeroOutput : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        reset_lists();
        mf.name = "model.wmx";
        mf.line_nr = 17;
        quenmarglobals::error_flag = false;
    }
    void TearDown() override {
        reset_lists();
        quenmarglobals::error_flag = false;
    }
    static void reset_lists() {
        delete aeroload_typesnvars::rotors_gl;
        delete aeroload_typesnvars::aeinps_gl;
        aeroload_typesnvars::rotors_gl = nullptr;
        aeroload_typesnvars::aeinps_gl = nullptr;
    }
    // Three blades at the azimuths 0, 120 and 240 deg, sections at the radii
    // 0, 5, 10, 15 and 20 m, 1 m outboard of the hub centre at the origin.
    // Section frames equal the blade frame: first axis tangential, second
    // the rotor axis, third along the blade.
    rotor_type& add_rotor(const std::string& name = "rotor1") {
        aeroload_typesnvars::new_rotor(aeroload_typesnvars::rotors_gl);
        aeroload_typesnvars::new_aeinp(aeroload_typesnvars::aeinps_gl);
        aeroload_typesnvars::aeinps_gl->aeinp(aeroload_typesnvars::aeinps_gl->naeinp).name = name;
        rotor_type& rotor = aeroload_typesnvars::rotors_gl->rotor(aeroload_typesnvars::rotors_gl->nrotor);
        rotor.name = name;
        rotor.nblades = 3;
        rotor.radius = 21.0;
        rotor.blade.allocate(3);
        for (int i = 1; i <= 3; ++i) {
            rotor.tgr(i, i) = 1.0;
            rotor.trg(i, i) = 1.0;
        }
        for (int b = 1; b <= 3; ++b) {
            const double psi = (b - 1) * 2.0 * pi / 3.0;
            const vec3 radial{std::sin(psi), 0.0, std::cos(psi)};
            const vec3 tang{std::cos(psi), 0.0, -std::sin(psi)};
            rotor_blade_type& bl = rotor.blade(b);
            for (int k = 1; k <= 3; ++k) {
                bl.base_link.tbase_t(k, 1) = tang(k);
                bl.base_link.tbase_t(k, 2) = k == 2 ? 1.0 : 0.0;
                bl.base_link.tbase_t(k, 3) = radial(k);
            }
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) bl.base_link.tbase(i, j) = bl.base_link.tbase_t(j, i);
            bl.nsec = 5;
            bl.sec.allocate(5);
            for (int s = 1; s <= 5; ++s) {
                aero_section_type& sec = bl.sec(s);
                sec.radius = 5.0 * (s - 1);
                for (int k = 1; k <= 3; ++k) sec.pos_g(k) = (1.0 + sec.radius) * radial(k);
                sec.tsg = bl.base_link.tbase_t;
                sec.tgs = bl.base_link.tbase;
            }
        }
        return rotor;
    }
    // One channel of an "aero_mr" line, evaluated once.
    output_type& channel(const std::vector<std::string>& w) {
        object = output_type{};
        object.data_format = "none";
        std::vector<std::string> line{"aero_mr"};
        line.insert(line.end(), w.begin(), w.end());
        aeroload_output_mr::aero_output_mr(words_of(line), &mf, object);
        aeroload_output_mr::aero_calc_output_mr("1", object);
        return object;
    }
    const output_value_type& ov(int i = 1) { return object.sensor(i).ov; }
    masterfile_type mf;
    output_type object;
    scratch_dir dir;
};

// ---- Sensor lines ---------------------------------------------------------------------

TEST_F(AeroOutput, MultiRotorLinesStoreWordsAndNumbers) {
    output_type o;
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "alfa", "rotor1", "2.7", "35.0", "#", "my", "label", "@",
                                                 "id1"}),
                                       &mf, o);
    ASSERT_EQ(o.nsensor, 1);
    const sensor_type& s = o.sensor(1);
    EXPECT_EQ(s.words(1), "aero_mr");
    EXPECT_EQ(s.words(2), "alfa");
    EXPECT_EQ(s.words(3), "rotor1");
    EXPECT_EQ(s.params(1), 2.7);
    EXPECT_EQ(s.params(2), 35.0);
    EXPECT_EQ(s.params(3), 0.0);
    EXPECT_EQ(s.label.find(" my label"), 0u);
    EXPECT_NE(s.id.find("id1"), std::string::npos);

    // time alone is complete; its rotor word is blank.
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "time"}), &mf, o);
    EXPECT_EQ(o.nsensor, 2);
    EXPECT_EQ(o.sensor(2).words(3), "");
}

TEST_F(AeroOutput, WindspeedOptionalSourceCountsWordsBeforeTheLabel) {
    struct {
        std::vector<std::string> w;
        double p5;
    } cases[] = {
        {{"aero_mr", "windspeed", "r", "3", "1", "2", "30"}, 1.0},
        {{"aero_mr", "windspeed", "r", "3", "1", "2", "30", "0"}, 0.0},
        {{"aero_mr", "windspeed", "r", "3", "1", "2", "30", "#", "lab"}, 1.0},
        {{"aero_mr", "windspeed", "r", "3", "1", "2", "30", "2", "#", "lab"}, 2.0},
    };
    for (const auto& c : cases) {
        output_type o;
        aeroload_output_mr::aero_output_mr(words_of(c.w), &mf, o);
        ASSERT_EQ(o.nsensor, 1);
        EXPECT_EQ(o.sensor(1).params(4), 30.0);
        EXPECT_EQ(o.sensor(1).params(5), c.p5) << c.w.size();
    }
}

TEST_F(AeroOutput, UnknownKeywordIsRefusedWithTwoLines) {
    captured_log log(dir);
    output_type o;
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "time"}), &mf, o);
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "alpha", "r", "1", "2"}), &mf, o);
    aeroload_output::aero_output(words_of({"aero", "secfrc", "1", "2", "3"}), &mf, o);
    aeroload_output::aero_output(words_of({"aero"}), &mf, o);
    EXPECT_EQ(o.nsensor, 1);
    EXPECT_EQ(o.sensor(1).words(2), "time");
    EXPECT_EQ(log.count(" *** ERROR *** Error in command line"), 3);
    EXPECT_EQ(log.count(" Masterfile name: model.wmx"), 3);
    EXPECT_EQ(log.count(" Output sensor neglected"), 3);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(AeroOutput, MissingParameterEndsTheRun) {
    output_type o;
    EXPECT_EXIT(aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "azimuth", "rotor1"}), &mf, o),
                ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(aeroload_output::aero_output(words_of({"aero", "vrel", "1"}), &mf, o), ::testing::ExitedWithCode(1),
                "");
}

TEST_F(AeroOutput, SingleRotorLinesAndTheirBlocks) {
    struct {
        std::vector<std::string> w;
        int channels;
    } cases[] = {
        {{"aero", "vrel", "1", "35.5"}, 1},
        {{"aero", "time", "7"}, 1},
        {{"aero", "grid_radius_nd", "4"}, 4},
        {{"aero", "grid_radius_nd", "4.9"}, 4},
        {{"aero", "grid_all_wsp", "5", "1"}, 15},
        {{"aero", "grid_all_wsp", "5", "2"}, 10},
        {{"aero", "grid_all_wsp", "2.5", "1"}, 6},
        {{"aero", "grid_all_wsp", "2.5", "2"}, 5},
        // Any form but 1 gives the two polar components of each cell.
        {{"aero", "grid_all_wsp", "5", "3"}, 10},
        {{"aero", "grid_all_wsp", "2", "0"}, 4},
        {{"aero", "grid_all_wsp", "2.5", "2.7"}, 5},
        {{"aero", "grid_all_wsp", "2", "1.9"}, 6},
        {{"aero", "spinner_lidar", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, 3},
        {{"aero", "nacelle_lidar", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"}, 5},
        {{"aero", "hub_lidar", "1", "2", "3", "4", "5", "6", "7", "8", "#", "beam", "@", "b1"}, 8},
        {{"aero", "windspeed_boom", "1", "30", "2", "0"}, 3},
        {{"aero", "effective_wind_speed", "3", "63", "7", "0.2", "50", "120", "10", "3", "1", "0.3"}, 1},
    };
    for (const auto& c : cases) {
        output_type o;
        aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "time"}), &mf, o);  // an earlier channel
        aeroload_output::aero_output(words_of(c.w), &mf, o);
        const std::string& kw = c.w[1];
        ASSERT_EQ(o.nsensor, 1 + c.channels) << kw;
        EXPECT_EQ(o.sensor(1).words(1), "aero_mr");
        EXPECT_EQ(o.sensor(2).words(1), "aero") << kw;
        EXPECT_EQ(o.sensor(2).words(2), kw);
        EXPECT_EQ(o.sensor(2).words(3), "");
        for (int j = 3; j <= o.nsensor; ++j) {
            EXPECT_EQ(o.sensor(j).words(1), "") << kw;
            EXPECT_EQ(o.sensor(j).params(1), 0.0) << kw;
            EXPECT_EQ(o.sensor(j).label, o.sensor(2).label) << kw;
            EXPECT_EQ(o.sensor(j).id, o.sensor(2).id) << kw;
            const bool keyword_in_all = kw == "hub_lidar" || kw == "nacelle_lidar";
            EXPECT_EQ(o.sensor(j).words(2), keyword_in_all ? kw : "") << kw;
        }
    }
    output_type o;
    aeroload_output::aero_output(words_of({"aero", "vrel", "1", "35.5", "#", "two", "words"}), &mf, o);
    EXPECT_EQ(o.sensor(1).params(1), 1.0);
    EXPECT_EQ(o.sensor(1).params(2), 35.5);
    EXPECT_EQ(trim(o.sensor(1).label), " two words");
    aeroload_output::aero_output(words_of({"aero", "hub_lidar", "1", "2", "3", "4", "5", "6", "7", "8", "#", "beam",
                                           "@", "b1"}),
                                 &mf, o);
    EXPECT_EQ(o.sensor(9).label.find(" beam"), 0u);
    EXPECT_EQ(o.sensor(9).label, o.sensor(2).label);
    EXPECT_NE(o.sensor(9).id.find("b1"), std::string::npos);
}

TEST_F(AeroOutput, SecforceOptionalFrameCode) {
    struct {
        std::vector<std::string> w;
        double p4;
    } cases[] = {
        {{"aero", "secforce", "1", "2", "30"}, 1.0},
        {{"aero", "secforce", "1", "2", "30", "4"}, 4.0},
        {{"aero", "secforce", "1", "2", "30", "#", "lab"}, 1.0},
        {{"aero", "windspeed", "3", "1", "2", "30"}, 0.0},
    };
    for (const auto& c : cases) {
        output_type o;
        aeroload_output::aero_output(words_of(c.w), &mf, o);
        ASSERT_EQ(o.nsensor, 1);
        EXPECT_EQ(o.sensor(1).params(4), c.w[1] == "windspeed" ? 30.0 : c.p4);
        if (c.w[1] == "windspeed") {
            EXPECT_EQ(o.sensor(1).params(5), 1.0);
        }
    }
}

TEST_F(AeroOutput, GridLinesWithoutChannelsAreRefused) {
    captured_log log(dir);
    for (const std::vector<std::string>& w : std::vector<std::vector<std::string>>{
             {"aero", "grid_all_ct", "0"},
             {"aero", "grid_radius_nd", "-3"},
             {"aero", "grid_all_wsp", "0.4", "2"}}) {
        output_type o;
        aeroload_output::aero_output(words_of({"aero", "time"}), &mf, o);
        aeroload_output::aero_output(words_of(w), &mf, o);
        EXPECT_EQ(o.nsensor, 1) << w[1];
        EXPECT_EQ(o.sensor(1).words(2), "time");
    }
    EXPECT_EQ(log.count(" Output sensor neglected"), 3);
}

// ---- Evaluation ------------------------------------------------------------------------

TEST_F(AeroOutput, OnlyMultiRotorChannelsAreHandedOver) {
    add_rotor();
    output_type o;
    o.data_format = "none";
    aeroload_output::aero_output(words_of({"aero", "time"}), &mf, o);
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "time"}), &mf, o);
    global_vars::global.time = 2.5;
    o.sensor(2).ov.desc = "preset";
    aeroload_output_mr::aero_calc_output_mr(" ", o);
    EXPECT_EQ(o.sensor(1).ov.value, 0.0);
    EXPECT_EQ(trim(o.sensor(1).ov.name), "");
    EXPECT_EQ(o.sensor(2).ov.value, 2.5);
    EXPECT_EQ(o.sensor(2).ov.desc, "preset");
    EXPECT_EQ(o.sensor(2).ov.name, "Time");
    EXPECT_EQ(o.sensor(2).ov.unit, "s");
}

TEST_F(AeroOutput, AzimuthOfBladeAxesAndRotorSpeedAndPower) {
    rotor_type& rotor = add_rotor();
    struct {
        vec3 axis;
        double deg;
    } cases[] = {{{0.0, 0.3, 1.0}, 0.0}, {{1.0, 0.3, 0.0}, 90.0}, {{-1.0, 0.3, 0.0}, -90.0}, {{0.0, 0.3, -1.0}, 180.0}};
    for (const auto& c : cases) {
        for (int k = 1; k <= 3; ++k) rotor.blade(2).base_link.tbase_t(k, 3) = c.axis(k);
        for (int flag : {1, 0}) {
            rotor.no_sec_rotation = flag;
            channel({"azimuth", "rotor1", "2.9"});
            EXPECT_NEAR(ov().value, c.deg, 1e-12);
        }
    }
    EXPECT_EQ(ov().desc, "Azimuth of blade  2");
    EXPECT_EQ(ov().name, "Azi  2");
    EXPECT_EQ(ov().unit, "deg");
    channel({"azimuth", "rotor1", "4"});
    EXPECT_EQ(ov().value, 0.0);
    EXPECT_EQ(ov().desc, " Empty");
    EXPECT_EQ(ov().unit, "-");

    rotor.omega_r = vec3{0.0, 1.5, 0.0};
    channel({"omega", "rotor1"});
    EXPECT_EQ(ov().value, 1.5);
    EXPECT_EQ(ov().desc, " Rotor speed");
    EXPECT_EQ(ov().name, " Omega");

    // A uniform tangential force of 100 N/m on every blade: torque
    // 3 * 100 * integral of (1 + r) over 0..20 = 3 * 100 * 220 N m.
    for (int b = 1; b <= 3; ++b)
        for (int s = 1; s <= 5; ++s) rotor.blade(b).sec(s).force_sec = vec3{-100.0, 0.0, 0.0};
    channel({"torque", "rotor1"});
    const double torque = ov().value;
    EXPECT_NEAR(std::abs(torque), 66.0, 1e-9);
    EXPECT_EQ(ov().unit, "kNm");
    channel({"power", "rotor1"});
    EXPECT_NEAR(ov().value, torque * 1.5, 1e-9);
    EXPECT_EQ(ov().unit, "kW");
    rotor.omega_r = vec3{};
    channel({"power", "rotor1"});
    EXPECT_EQ(ov().value, 0.0);
}

TEST_F(AeroOutput, SectionFlowCoefficientsAndLoads) {
    rotor_type& rotor = add_rotor();
    for (int s = 1; s <= 5; ++s) {
        aero_section_type& sec = rotor.blade(1).sec(s);
        sec.alfa = 0.1 * s;
        sec.vrel = 10.0 * s;
        sec.cl = 1.0 + s;
        sec.lift = 500.0 * s;
        sec.moment_sec = vec3{0.0, 0.0, 300.0 * s};
    }
    rotor.blade(1).sec(4).alfa = 0.5;
    channel({"alfa", "rotor1", "1", "12.5"});  // midway between 10 and 15: the outer section
    EXPECT_NEAR(ov().value, 28.64788975654116, 1e-12);
    EXPECT_EQ(ov().desc, "Angle of attack of blade  1 at radius  15.00");
    EXPECT_EQ(ov().name, "Alfa, R= 12.5");
    channel({"vrel", "rotor1", "1", "35.0"});
    EXPECT_EQ(ov().value, 50.0);
    EXPECT_EQ(ov().name, "Vrel, R= 35.0");
    EXPECT_EQ(ov().desc, "Relative velocity of blade  1 at radius  20.00");
    channel({"vrel", "rotor1", "1", "1000"});
    EXPECT_EQ(ov().name, "Vrel, R=*****");
    channel({"cl", "rotor1", "1", "-5"});
    EXPECT_EQ(ov().value, 2.0);
    EXPECT_EQ(ov().unit, "deg");
    channel({"lift", "rotor1", "1.9", "10"});
    EXPECT_EQ(ov().value, 1.5);
    channel({"lift", "rotor1", "1", "25"});
    EXPECT_EQ(ov().value, 2.5);
    EXPECT_EQ(ov().unit, "kN/m");
    EXPECT_EQ(ov().desc, "Lift force of blade  1 at radius  20.00");
    channel({"secmoment", "rotor1", "1", "3", "25"});
    EXPECT_EQ(ov().value, 1.5);
    EXPECT_EQ(ov().name, "Ae secmom Mz, R= 25.0");
    EXPECT_EQ(ov().unit, "kNm/m");
    rotor.blade(1).sec(4).force_sec = vec3{0.0, 2000.0, 0.0};
    channel({"secforce", "rotor1", "1", "2.7", "14"});
    EXPECT_EQ(ov().value, 2.0);
    EXPECT_EQ(ov().desc, "Aero force  Fy of blade  1 at radius  15.00");
    EXPECT_EQ(ov().name, "Ae secfrc Fy, R= 14.0");
    for (const std::vector<std::string>& w : std::vector<std::vector<std::string>>{
             {"secforce", "rotor1", "1", "4", "14"},
             {"secforce", "rotor1", "4", "1", "14"},
             {"secforce", "rotor1", "0", "1", "14"},
             {"cl", "rotor1", "4", "10"},
             {"alfa", "nosuch", "1", "10"}}) {
        channel(w);
        EXPECT_EQ(ov().value, 0.0) << w[0];
        EXPECT_EQ(ov().desc, " Empty") << w[0];
        EXPECT_EQ(ov().name, " Empty") << w[0];
        EXPECT_EQ(ov().unit, "-") << w[0];
    }
}

TEST_F(AeroOutput, IntegratedForceFromARadiusToTheTip) {
    rotor_type& rotor = add_rotor();
    const double f = 300.0;  // N/m along the rotor axis on every section
    for (int b = 1; b <= 3; ++b)
        for (int s = 1; s <= 5; ++s) rotor.blade(b).sec(s).force_sec = vec3{0.0, f, 0.0};
    for (double r : {0.0, 7.0, 12.5}) {
        channel({"int_force", "rotor1", "3", "2", "2", std::to_string(r)});
        EXPECT_NEAR(ov().value, f * (20.0 - r) / 1000.0, 1e-12) << r;
    }
    EXPECT_EQ(ov().desc, "Aero int. force  Fy of blade  2 at radius  12.50, global coo.");
    EXPECT_EQ(ov().name, "Ae intfrc Fy, glco, R= 12.5");
    channel({"int_force", "rotor1", "4", "2", "2", "7"});
    EXPECT_NEAR(ov().value, f * 13.0 / 1000.0, 1e-12);
    EXPECT_EQ(ov().desc, "Aero int. force Fy of blade  2 at radius   7.00, RP coo.");
    channel({"int_force", "rotor1", "3", "2", "2", "20"});
    EXPECT_EQ(ov().value, 0.0);
    channel({"int_moment", "rotor1", "1", "1", "1", "0"});
    EXPECT_EQ(ov().name, "Ae intmom Mx, locco., R=  0.0");
    {
        captured_log log(dir);
        channel({"int_force", "rotor1", "5", "2", "2", "7"});
        EXPECT_EQ(log.count(" *** ERROR *** Error in coordinate system input for aero int_force command"), 1);
    }
    EXPECT_EQ(ov().value, 0.0);
    EXPECT_EQ(ov().name, " Empty");
    EXPECT_EQ(ov().unit, "kN");
}

TEST_F(AeroOutput, RotationAboutOneAxisAndPositions) {
    rotor_type& rotor = add_rotor();
    // Section 3 of blade 1 turned by 30 deg about the blade's third axis.
    const double t = 30.0 * pi / 180.0;
    mat33 rz{};
    rz(1, 1) = std::cos(t);
    rz(1, 2) = -std::sin(t);
    rz(2, 1) = std::sin(t);
    rz(2, 2) = std::cos(t);
    rz(3, 3) = 1.0;
    aero_section_type& sec = rotor.blade(1).sec(3);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double v = 0.0;
            for (int k = 1; k <= 3; ++k) v += rotor.blade(1).base_link.tbase_t(i, k) * rz(k, j);
            sec.tsg(i, j) = v;
        }
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) sec.tgs(i, j) = sec.tsg(j, i);
    channel({"rotation", "rotor1", "1", "3", "10", "1"});
    EXPECT_NEAR(std::abs(ov().value), 30.0, 1e-12);
    EXPECT_EQ(ov().name, "Ae rot tz, Bl.co, R= 10.0");
    EXPECT_EQ(ov().desc, "Aero rotation tz of blade  1 at radius  10.00, Bl.co");
    channel({"rotation", "rotor1", "1", "1", "10", "1"});
    EXPECT_NEAR(ov().value, 0.0, 1e-12);
    {
        captured_log log(dir);
        channel({"rotation", "rotor1", "1", "1", "10", "3"});
        EXPECT_EQ(log.count(" *** ERROR *** Error in output command aero rotation : coo"), 1);
        EXPECT_EQ(ov().value, 0.0);
        EXPECT_EQ(ov().name, " Empty");
    }
    channel({"rotation", "rotor1", "4", "1", "10", "1"});
    EXPECT_EQ(ov().name, "empty");

    channel({"position", "rotor1", "3", "2", "3", "10"});
    EXPECT_NEAR(ov().value, 11.0 * std::cos(2.0 * pi / 3.0), 1e-12);
    EXPECT_EQ(ov().name, "Ae pos z , glco, R= 10.0");
    channel({"position", "rotor1", "2", "2", "3", "10"});
    EXPECT_NEAR(ov().value, 11.0, 1e-12);
    channel({"position", "rotor1", "1", "2", "3", "10"});
    EXPECT_EQ(ov().value, 0.0);
    channel({"position", "rotor1", "3", "4", "3", "10"});
    EXPECT_EQ(ov().name, "Aero pos requested outside str");
    EXPECT_EQ(ov().unit, "-");
    EXPECT_EQ(trim(ov().desc), "");
}

TEST_F(AeroOutput, VelocityWindAndInducedVelocityInFrames) {
    rotor_type& rotor = add_rotor();
    for (int s = 1; s <= 5; ++s) {
        aero_section_type& sec = rotor.blade(2).sec(s);
        sec.vel_g = vec3{1.0, 2.0, 3.0};
        sec.wsp_g = vec3{0.5, 8.0, 0.0};
        sec.induc_g = vec3{0.0, -2.0, 0.0};
        sec.induc_nw_g = vec3{0.0, -0.5, 0.0};
    }
    channel({"velocity", "rotor1", "3", "2", "3", "9"});
    EXPECT_EQ(ov().value, 3.0);
    EXPECT_EQ(ov().desc, "Aero velocity Vz of blade  2 at radius  10.00, global coo.");
    EXPECT_EQ(ov().name, "Ae vel Vz, glco, R= 10.0");
    channel({"velocity", "rotor1", "2", "2", "3", "9"});  // along the blade at 120 deg
    EXPECT_NEAR(ov().value, std::sin(2.0 * pi / 3.0) * 1.0 + std::cos(2.0 * pi / 3.0) * 3.0, 1e-12);
    channel({"acceleration", "rotor1", "3", "5", "3", "9"});
    EXPECT_EQ(ov().name, "Aero acc requested outside str");
    channel({"windspeed", "rotor1", "3", "2", "2", "9"});
    EXPECT_EQ(ov().value, 8.0);
    EXPECT_EQ(ov().name, "WSP Vy, glco, R= 10.0");
    channel({"induc", "rotor1", "4", "2", "2", "9"});
    EXPECT_NEAR(ov().value, -2.5, 1e-12);
    EXPECT_EQ(ov().desc, "Induced wsp Vy of blade  2 at radius  10.00, RP. coo.");
    channel({"induc", "rotor1", "3", "4", "2", "9"});
    EXPECT_EQ(ov().name, "Aero induc requested outside s");
    channel({"velocity", "rotor1", "7", "2", "3", "9"});
    EXPECT_EQ(ov().value, 0.0);
    EXPECT_EQ(ov().name, " Empty");
    EXPECT_EQ(ov().unit, "m/s");
}

TEST_F(AeroOutput, InductionGridSectors) {
    rotor_type& rotor = add_rotor();
    rotor.radius = 40.0;
    aeroload_typesnvars::aeinps_gl->aeinp(1).induction_method = 1;
    rotor.dyn_induc = std::make_shared<induction_state_type>();
    rotor.dyn_induc->bem = std::make_shared<bem_state_type>();
    bem_state_type& bem = *rotor.dyn_induc->bem;
    bem.nrad = 3;
    bem.nazi = 4;
    bem.radius_nd.allocate(3);
    bem.radius_nd(1) = 0.25;
    bem.radius_nd(2) = 0.75;
    bem.radius_nd(3) = 1.0;
    bem.grid.allocate(4, 3);
    for (int s = 1; s <= 4; ++s)
        for (int i = 1; i <= 3; ++i) bem.grid(s, i).ct = 10.0 * s + i;
    bem.am_norm.allocate(3);
    bem.am_norm(1) = 4.0;
    bem.wsp_rotor = 8.5;
    struct {
        double azi;
        int sector;
    } cases[] = {{0.0, 1}, {100.0, 2}, {180.0, 3}, {-10.0, 4}, {360.0, 1}, {370.0, 1}};
    for (const auto& c : cases) {
        channel({"induc_sector_ct", "rotor1", "35", std::to_string(c.azi)});
        EXPECT_EQ(ov().value, 10.0 * c.sector + 2) << c.azi;  // 35 m lies above the grid radius 30 m
    }
    channel({"induc_sector_ct", "rotor1", "35", "45"});
    EXPECT_EQ(ov().desc, "CT in induction grid at azi   0.00 at radius  30.00");
    EXPECT_EQ(ov().name, "CT, azi    0.00 r  30.00");
    channel({"induc_sector_ct", "rotor1", "5", "359.9999999999999"});
    EXPECT_EQ(ov().value, 41.0);
    channel({"induc_sector_ct", "rotor1", "40", "10"});
    EXPECT_EQ(ov().desc, " Empty");
    channel({"induc_a_norm", "rotor1"});
    EXPECT_EQ(ov().value, 8.5);
    channel({"induc_am_norm", "rotor1", "5"});
    EXPECT_EQ(ov().value, 4.0);
    EXPECT_EQ(ov().desc, "Norm. wind speed used in induc. calc. at rad.  10.00");
    rotor.dyn_induc->bem.reset();
    channel({"induc_sector_a", "rotor1", "35", "0"});
    EXPECT_EQ(ov().desc, " Empty");
    EXPECT_EQ(ov().unit, "-");
    channel({"induc_am_norm", "rotor1", "5"});
    EXPECT_EQ(ov().desc, " Empty");
    EXPECT_EQ(ov().unit, "m/s");
}

TEST_F(AeroOutput, SectorOfHalfWayAzimuthNamesItsStart) {
    rotor_type& rotor = add_rotor();
    rotor.radius = 40.0;
    aeroload_typesnvars::aeinps_gl->aeinp(1).induction_method = 1;
    rotor.dyn_induc = std::make_shared<induction_state_type>();
    rotor.dyn_induc->bem = std::make_shared<bem_state_type>();
    bem_state_type& bem = *rotor.dyn_induc->bem;
    bem.nrad = 3;
    bem.nazi = 8;
    bem.radius_nd.allocate(3);
    bem.radius_nd(1) = 0.25;
    bem.radius_nd(2) = 0.75;
    bem.radius_nd(3) = 1.0;
    bem.grid.allocate(8, 3);
    channel({"induc_sector_ct", "rotor1", "35", "50"});
    EXPECT_EQ(ov().desc, "CT in induction grid at azi  45.00 at radius  30.00");
}

TEST_F(AeroOutput, SlopesInflowAngleFlapsCirculationAndLambda) {
    rotor_type& rotor = add_rotor();
    auto prof = std::make_shared<profdata_type>();
    prof->nalfa = 3601;
    prof->dalfa = 2.0 * pi / 3600.0;
    prof->cl.allocate(prof->nalfa);
    prof->cd.allocate(prof->nalfa);
    prof->cm.allocate(prof->nalfa);
    for (int j = 1; j <= prof->nalfa; ++j) {
        prof->cl(j) = 0.01 * j;
        prof->cd(j) = 0.001 * j * j;
        prof->cm(j) = 0.0;
    }
    aero_section_type& sec = rotor.blade(1).sec(2);
    sec.profdata = prof;
    const double d = prof->dalfa;
    const double r2d = global_vars::global.rad2deg;
    sec.alfa = -pi + 1900.5 * d;  // inside the interval of points 1901 and 1902
    channel({"dcldalfa", "rotor1", "1", "5"});
    EXPECT_NEAR(ov().value, 0.01 / (d * r2d), 1e-4);
    EXPECT_EQ(ov().unit, "deg^-1");
    EXPECT_EQ(ov().name, "dCl/dalfa, R=  5.0");
    channel({"dcddalfa", "rotor1", "1", "5"});
    EXPECT_NEAR(ov().value, 0.001 * (1902.0 * 1902.0 - 1901.0 * 1901.0) / (d * r2d), 1e-2);
    sec.alfa = -pi + 1900.0 * d;  // on point 1901: the mean of the two slopes
    channel({"dcddalfa", "rotor1", "1", "5"});
    EXPECT_NEAR(ov().value, 0.001 * (1902.0 * 1902.0 - 1900.0 * 1900.0) / 2.0 / (d * r2d), 1e-2);

    // The rotor axis along the section's second axis: inflow angle = alfa.
    sec.alfa = 0.2;
    channel({"inflow_angle", "rotor1", "1", "5"});
    EXPECT_NEAR(ov().value, 0.2 * r2d, 1e-12);
    EXPECT_EQ(ov().desc, "Inflow angle of blade  1 at radius   5.00");

    channel({"beta", "rotor1", "1", "2"});  // no flap model: texts only
    EXPECT_EQ(ov().desc, "Flap angle for blade  1 flap number  2");
    EXPECT_EQ(ov().name, "setbeta");
    EXPECT_EQ(ov().unit, "deg");
    channel({"beta", "rotor1", "0", "2"});
    EXPECT_EQ(ov().desc, " Empty");
    EXPECT_EQ(ov().unit, "deg");
    channel({"beta", "rotor1", "1", "100"});
    EXPECT_EQ(ov().desc, " Empty");
    aeroload_typesnvars::aeinps_gl->aeinp(1).dynstall_method = 2;
    channel({"beta", "rotor1", "1", "2"});  // flap model without its input
    EXPECT_EQ(ov().desc, " Empty");

    sec.gamma = 12.5;
    channel({"gamma", "rotor1", "1", "4"});
    EXPECT_EQ(ov().value, 12.5);
    EXPECT_EQ(ov().desc, "Blade= 1 r=  5.00");
    channel({"gamma", "rotor1", "4", "4"});
    EXPECT_EQ(ov().unit, "m^2/s");
    EXPECT_EQ(ov().desc, " Empty");
    rotor.tsr = 7.5;
    channel({"lambda", "rotor1"});
    EXPECT_EQ(ov().value, 7.5);
    EXPECT_EQ(ov().unit, "[]");
}

TEST_F(AeroOutput, ActuatorDiskLoadIsTheBladeMean) {
    rotor_type& rotor = add_rotor();
    windturb_typesnvars::gwsd.density = 1.25;
    rotor.omega_r = vec3{0.0, -2.0, 0.0};
    for (int b = 1; b <= 3; ++b)
        for (int s = 1; s <= 5; ++s) {
            rotor.blade(b).sec(s).force_sec = vec3{100.0, 0.0, 0.0};
            rotor.blade(b).sec(s).wsp_g = vec3{0.0, 8.0, 0.0};
        }
    channel({"actuatordiskload", "rotor1", "2", "10"});
    EXPECT_EQ(ov().value, 0.0);  // no axial force
    EXPECT_EQ(ov().name, "Ae Disk Fa, blco, R= 10.0");
    EXPECT_EQ(ov().unit, "[]");
    // Tangential load of 100 N/m on every blade: |Omega| F / (V^3 rho 3.1415), the blade mean.
    channel({"actuatordiskload", "rotor1", "1", "10"});
    EXPECT_NEAR(ov().value, 2.0 * 100.0 / (512.0 * 1.25 * 3.1415), 1e-12);
    EXPECT_EQ(ov().desc, "Ae ActuatorDiskLoad  Ft of blade  3 at radius  10.00 ");
    channel({"actuatordiskload", "rotor1", "1", "20"});  // at the last section
    EXPECT_EQ(ov().value, 0.0);
    {
        captured_log log(dir);
        channel({"actuatordiskload", "rotor1", "1", "0"});
        EXPECT_EQ(ov().value, 0.0);
        EXPECT_EQ(log.count("*** ERROR *** Aero actuatordiskload"), 1);
    }
    windturb_typesnvars::gwsd.density = 0.0;
}

TEST_F(AeroOutput, WindspeedBoomOwnsThreeChannels) {
    add_rotor();
    output_type o;
    o.data_format = "none";
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "windspeed_boom", "rotor1", "5", "35.7", "1.9", "-1.9"}),
                                       &mf, o);
    aeroload_output_mr::aero_output_mr(words_of({"aero_mr", "time"}), &mf, o);
    ASSERT_EQ(o.nsensor, 4);
    global_vars::global.time = 3.0;
    aeroload_output_mr::aero_calc_output_mr(" ", o);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(o.sensor(c).ov.desc, " Empty") << c;  // blade 5 of 3
    EXPECT_EQ(o.sensor(4).ov.value, 3.0);
    EXPECT_EQ(o.sensor(4).ov.name, "Time");
}

TEST_F(AeroOutput, SingleRotorChannelsWithoutRotorsAreLeftAlone) {
    captured_log log(dir);
    output_type o;
    o.data_format = "none";
    aeroload_output::aero_output(words_of({"aero", "time"}), &mf, o);
    o.sensor(1).ov.value = 7.0;
    aeroload_output::aero_calc_output(nullptr, nullptr, "1", o);
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(o.sensor(1).ov.value, 7.0);
    EXPECT_EQ(o.sensor(1).ov.name, "");
}

}  // namespace
