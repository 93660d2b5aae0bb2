// The wake model of upstream turbines: its sub-block, the near-rotor and
// downstream deficit profiles, the deficit files, the set-up of the
// meandering paths, the wake wind at a point and the wake_pos sensor.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fft_mkl.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/windturb/windturb_mann.h"
#include "model/windturb/windturb_wake_calls.h"
#include "quenmarglobals.h"
#include "windturb_test_support.h"

namespace {

using namespace windturb_test;
using windturb_typesnvars::gwsd;
using windturb_typesnvars::gwv;

const double two_pi = 2.0 * 3.141592653589793;

std::vector<std::string> file_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A Mann component file: value of plane x (1-based), the same over the plane.
void write_planes(const std::string& path, int nx, int nyz, const std::function<double(int)>& f) {
    std::vector<float> v;
    for (int x = 1; x <= nx; ++x)
        for (int k = 0; k < nyz; ++k) v.push_back(static_cast<float>(f(x)));
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
}

class WakeModel : public ::testing::Test {
protected:
    void SetUp() override {
        reset_wind();
        windturb_mann::open_retry_wait = 0.0;
        quenmarglobals::error_flag = false;
        gwsd.wsp = 8.0;
        gwsd.tint = 0.12;
        gwsd.center_pos0 = vec3{0.0, 0.0, -90.0};
        // Wind along global y: wind coordinates (u, v, w) = (y, x, -z) of a global difference.
        windturb_calls::make_trans_matrices(0.0, 0.0, 0.0, gwv.wind_to_global, gwv.global_to_wind);
        global_vars::global.time_stop = 10.0;
    }
    void TearDown() override {
        windturb_mann::open_retry_wait = 1.0;
        delete aeroload_typesnvars::rotors_gl;
        aeroload_typesnvars::rotors_gl = nullptr;
        reset_wind();
    }
    wake_data_type read(const std::string& body, std::string* after = nullptr) {
        snippet_reader r(dir, "begin wake ;\n" + body + "next ;\n");
        wake_data_type w;
        windturb_wake_calls::windturb_wake_input(w, r.mf);
        if (after) *after = r.next_first_word();
        return w;
    }
    // A user profile u/U = 0.6 + 0.2 r/R from r/R = 0 to 2 in steps of 0.25, rotor diameter d.
    std::string linear_profile(double d = 4.0) {
        std::string text = "user deficit\n  #  9 " + std::to_string(d) + "\n";
        for (int j = 0; j <= 8; ++j) text += std::to_string(0.25 * j) + " " + std::to_string(0.6 + 0.05 * j) + "\n";
        return dir.write("profile.dat", text);
    }
    std::string mann_block(const std::string& name, const std::string& u, const std::string& v, const std::string& w,
                           int nx, double dx) {
        return "  begin " + name + " ;\n    filename_u " + u + " ;\n    filename_v " + v + " ;\n    filename_w " + w +
               " ;\n    box_dim_u " + std::to_string(nx) + " " + std::to_string(dx) +
               " ;\n    box_dim_v 4 10 ;\n    box_dim_w 4 10 ;\n    factor_scaling 1 1 1 ;\n  end " + name + " ;\n";
    }
    scratch_dir dir;
};

// ---- The sub-block ----------------------------------------------------------------------------

TEST_F(WakeModel, SubBlockSettingsAndDefaults) {
    captured_log log(dir);
    std::string after;
    wake_data_type w = read("  nsource 2 ;\n  source_pos 5 -400 -90 ;\n\n  op_data 1.2 10 ;\n  dwm_model 1.5 ;\n"
                            "  ble_parameters 0.1 0.008 0 ;\n  microturb_factors 0.5 0.2 ;\n"
                            "  write_final_deficits ./res/final.txt ;\n  turbulence 3 ;\n  end wake ;\n",
                            &after);
    EXPECT_EQ(after, "next");
    EXPECT_EQ(log.count("Wake commands read with succes"), 1);
    EXPECT_EQ(log.count("*** ERROR ***  in command line "), 1);
    ASSERT_EQ(w.nsource, 2);
    EXPECT_EQ(w.ws(1).source_pos(2), -400.0);
    EXPECT_EQ(w.ws(2).source_pos(2), 0.0);
    ASSERT_TRUE(w.ws(1).op_data);
    EXPECT_EQ((*w.ws(1).op_data)(1), 1.2);
    EXPECT_EQ((*w.ws(1).op_data)(2), 0.17453292519943295);
    EXPECT_FALSE(w.ws(2).op_data);
    EXPECT_EQ(w.multi_op_data, 0);
    EXPECT_EQ(w.dwm_model, 2);
    EXPECT_EQ(w.ble_parameters(1), 0.1);
    EXPECT_EQ(w.ble_parameters(2), 0.008);
    EXPECT_EQ(w.multiple_deficit_method, 1);
    ASSERT_TRUE(w.microturb);
    EXPECT_EQ(w.microturb->k_deficit, 0.5);
    EXPECT_FALSE(w.microturb->tmid);
    EXPECT_EQ(*w.final_deficits, "./res/final.txt");
    EXPECT_FALSE(w.tint);

    // A second operating point: one per source; a third is one too many and ends the reading.
    w = read("  nsource 2 ;\n  dwm_model -1.5 ;\n  op_data 1 0 ;\n  op_data 2 0 ;\n  op_data 3 0 ;\n  tint_meander 0.2 ;\n"
             "  end ;\n",
             &after);
    EXPECT_EQ(after, "tint_meander");
    EXPECT_EQ(w.dwm_model, -2);
    EXPECT_EQ(w.multi_op_data, 1);
    EXPECT_EQ(log.count("*** ERROR ***  in wake input - more op_data points than nsource"), 1);
    w = read("  source_pos 1 2 3 ;\n  end ;\n", &after);
    EXPECT_EQ(log.count("*** ERROR ***  in wake input - nource not specified before source_pos"), 1);
    EXPECT_EQ(after, "end");
    w = read("  nsource 0 ;\n  source_pos 1 2 3 ;\n  end ;\n");
    EXPECT_EQ(log.count("*** ERROR ***  in wake input - more source positions than nsource"), 1);
    // A deficit file stands in for the operating points; without either the check fails.
    w = read("  nsource 1 ;\n  source_pos 1 2 3 ;\n  use_specific_deficit_file ./p.dat ;\n  end ;\n");
    w = read("  nsource 1 ;\n  source_pos 1 2 3 ;\n  end ;\n");
    EXPECT_EQ(log.count("Wake commands read with succes"), 2);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Wake commands present - error"), 1);
    // A sub-block cut off by the end of the model file ends the reader.
    {
        snippet_reader r(dir, "begin wake ;\n  nsource 1 ;\n");
        wake_data_type cut;
        windturb_wake_calls::windturb_wake_input(cut, r.mf);
        EXPECT_EQ(cut.nsource, 1);
    }
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Wake commands present - error"), 2);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

// A count of sources no farm holds is refused before its storage is made;
// the reading stops there as at its other count errors.
TEST_F(WakeModel, SubBlockRefusesACountOfSourcesNoFarmHolds) {
    captured_log log(dir);
    std::string after;
    for (const char* count : {"1e308", "10001", "2147483647"}) {
        wake_data_type w = read(std::string("  nsource ") + count + " ;\n  source_pos 5 -400 -90 ;\n  end ;\n", &after);
        EXPECT_EQ(w.nsource, 0) << count;
        EXPECT_FALSE(w.ws.allocated()) << count;
        EXPECT_EQ(after, "source_pos") << count;
        EXPECT_TRUE(log.has(std::string("*** ERROR ***  in wake input - nsource ") + count +
                            " exceeds the 10000 wake sources the model holds"))
            << log.text();
    }
    wake_data_type w = read("  nsource 10000 ;\n  source_pos 5 -400 -90 ;\n  end ;\n");
    EXPECT_EQ(w.nsource, 10000);
    EXPECT_EQ(w.ws.size(1), 10000);
}

TEST_F(WakeModel, MannSubBlocksOfTheWake) {
    captured_log log(dir);
    wake_data_type w = read("  nsource 1 ;\n" + mann_block("mann_meanderturb", "a", "b", "c", 64, 1.0) +
                            "    create_turb_parameters 30 1 3.9 7 1 ;\n" +
                            mann_block("mann_microturb", "d", "e", "f", 64, 1.0) + "  end ;\n");
    ASSERT_TRUE(w.tmid);
    EXPECT_EQ(w.tmid->box_points(1), 64);
    ASSERT_TRUE(w.microturb);
    ASSERT_TRUE(w.microturb->tmid);
    EXPECT_EQ(w.microturb->k_deficit, 0.6);
    EXPECT_EQ(w.microturb->k_gradient, 0.35);
    EXPECT_EQ(w.microturb->microturb_std, 1.0);
    EXPECT_EQ(log.count("*** WARNING *** Highfreq compensensation is active in wake meander turbulence"), 0);
    // The warning follows the meander box only.
    const std::string gen = "  begin mann_meanderturb ;\n    create_turb_parameters 30 1 3.9 7 1 ;\n"
                            "    box_dim_u 64 1 ;\n    box_dim_v 4 10 ;\n    box_dim_w 4 10 ;\n  end ;\n";
    w = read("  nsource 1 ;\n" + gen + "  end ;\n");
    std::string micro = gen;
    micro.replace(micro.find("mann_meanderturb"), 16, "mann_microturb");
    w = read("  nsource 1 ;\n" + micro + "  end ;\n");
    EXPECT_EQ(log.count("*** WARNING *** Highfreq compensensation is active in wake meander turbulence"), 1);
    // The wind block makes the wake record at its sub-block.
    reset_wind();
    snippet_reader r(dir, "begin wind ;\n" + required_wind_lines() +
                              "  begin wake ;\n    nsource 1 ;\n    source_pos 0 -50 -90 ;\n    op_data 1 0 ;\n"
                              "  end wake ;\nend wind ;\n");
    windturb_calls::windinput(r.mf);
    ASSERT_TRUE(gwsd.wa);
    EXPECT_EQ(gwsd.wa->nsource, 1);
    EXPECT_EQ(log.count("Wind commands read with succes"), 1);
}

// ---- Deficit profiles ---------------------------------------------------------------------------

TEST_F(WakeModel, NearRotorProfileFromTheInduction) {
    bem_state_type bem;
    bem.nrad = 4;
    bem.radius_nd.allocate(4);
    bem.grid.allocate(1, 4);
    const double rnd[4] = {0.1, 0.4, 0.7, 1.0}, a[4] = {0.6, -0.1, 0.2, 0.3}, a_raw[4] = {0.3, 0.0, 0.0, 0.0};
    for (int i = 1; i <= 4; ++i) {
        bem.radius_nd(i) = rnd[i - 1];
        bem.grid(1, i).a = a[i - 1];
        bem.grid(1, i).a_raw = a_raw[i - 1];
    }
    const double r = 40.0, u = 8.0, f = 0.9595;
    wake_deficit_type d;
    windturb_wake_calls::near_deficit_profile(d, bem, r, u, 0.3, 1);
    ASSERT_EQ(d.nrad, 4);
    // Induction 0.6 is held at 0.47: the annulus from 4 m to 16 m widens by 0.53 / 0.06.
    const double amax = 0.4699999988079071;
    const double r2 = std::sqrt(240.0 * (1.0 - amax) / (1.0 - 2.0 * amax));
    const double r3 = std::sqrt(528.0 * 1.1 / 1.2 + r2 * r2);
    const double r4 = std::sqrt(816.0 * 0.8 / 0.6 + r3 * r3);
    EXPECT_EQ(d.rad(1), 0.0);
    EXPECT_NEAR(d.rad(2), f * r2, 1e-12);
    EXPECT_NEAR(d.rad(3), f * r3, 1e-12);
    EXPECT_NEAR(d.rad(4), f * r4, 1e-12);
    EXPECT_NEAR(d.ivu(2), -0.94 * u, 1e-7);
    EXPECT_EQ(d.ivu(1), d.ivu(2));
    EXPECT_NEAR(d.ivu(3), 0.2 * u, 1e-12);  // a speed-up is kept
    EXPECT_EQ(d.ivu(4), 0.0);
    // The induction without the tip-loss division for any other model.
    wake_deficit_type d0;
    windturb_wake_calls::near_deficit_profile(d0, bem, r, u, 0.0, 0);
    EXPECT_NEAR(d0.ivu(2), -0.6 * u, 1e-12);
    EXPECT_NEAR(d0.rad(2), std::sqrt(240.0 * 0.7 / 0.4), 1e-12);
    // Without induction the annulus keeps its area.
    EXPECT_NEAR(d0.rad(3), std::sqrt(528.0 + d0.rad(2) * d0.rad(2)), 1e-12);
    // An induction that is no number stops the set-up naming the point.
    bem.grid(1, 2).a_raw = std::nan("");
    wake_deficit_type dn;
    EXPECT_EXIT(windturb_wake_calls::near_deficit_profile(dn, bem, r, u, 0.0, 0), ::testing::ExitedWithCode(1),
                "no finite axial induction at radial point 2");
}

TEST_F(WakeModel, DownstreamProfilesInTransportOrder) {
    wake_data_type w;
    w.nsource = 4;
    w.ws.allocate(4);
    const double tt[4] = {20.0, 10.0, -5.0, 0.025};
    for (int i = 1; i <= 4; ++i) w.ws(i).meander.transport_time = tt[i - 1];
    // A near profile: 30 % deficit out to the rotor radius.
    wake_deficit_type& n = w.near_deficit;
    n.nrad = 3;
    n.rad.allocate(3);
    n.ivu.allocate(3);
    const double rad[3] = {0.0, 30.0, 40.0}, ivu[3] = {-2.4, -2.4, 0.0};
    for (int j = 1; j <= 3; ++j) {
        n.rad(j) = rad[j - 1];
        n.ivu(j) = ivu[j - 1];
    }
    rotor_type rotor;
    rotor.radius = 40.0;
    windturb_wake_calls::get_downstream_deficit(w, rotor);
    EXPECT_EQ(w.ws(3).deficit.nrad, 0);
    for (int i : {1, 2, 4}) {
        const wake_deficit_type& d = w.ws(i).deficit;
        ASSERT_EQ(d.nrad, 500) << i;
        ASSERT_TRUE(d.dr);
        EXPECT_NEAR(*d.dr, 0.009999999776482582 * 40.0, 1e-9);
        EXPECT_NEAR(d.rad(500), 499 * *d.dr, 1e-6);
    }
    // The wake recovers: the centre deficit at 4 R (source 1) is smaller than at 2 R (source 2).
    EXPECT_LT(w.ws(2).deficit.ivu(1), w.ws(1).deficit.ivu(1));
    EXPECT_LT(w.ws(1).deficit.ivu(1), 0.0);
    // Each kept profile is the one a march of its own to that distance ends with.
    for (int i : {1, 2, 4}) {
        wake_data_type one;
        one.nsource = 1;
        one.ws.allocate(1);
        one.ws(1).meander.transport_time = i == 4 ? 0.5 : tt[i - 1];  // 0.2 m is held at 0.1 R = 4 m
        one.ws(1).deficit.nrad = 3;
        one.ws(1).deficit.rad = n.rad;
        one.ws(1).deficit.ivu = n.ivu;
        windturb_wake_calls::get_downstream_deficit_multi(one, rotor, 1);
        ASSERT_EQ(one.ws(1).deficit.nrad, 500);
        for (int j = 1; j <= 500; j += 37)
            EXPECT_DOUBLE_EQ(one.ws(1).deficit.ivu(j), w.ws(i).deficit.ivu(j)) << i << " " << j;
    }
    // A wake without deficit stays without one.
    for (int j = 1; j <= 3; ++j) n.ivu(j) = 0.0;
    for (int i = 1; i <= 4; ++i) w.ws(i).deficit = wake_deficit_type{};
    windturb_wake_calls::get_downstream_deficit(w, rotor);
    for (int j = 1; j <= 500; ++j) EXPECT_NEAR(w.ws(1).deficit.ivu(j), 0.0, 1e-12);
}

// ---- Deficit files -------------------------------------------------------------------------------

TEST_F(WakeModel, UserDeficitFiles) {
    captured_log log(dir);
    wake_data_type w;
    w.nsource = 3;
    w.ws.allocate(3);
    w.ws(1).meander.transport_time = 10.0;
    w.ws(2).meander.transport_time = -1.0;
    w.ws(3).meander.transport_time = 5.0;
    auto run = [&](const std::string& text) {
        w.use_specific_deficit_file = dir.write("user.dat", text);
        for (int i = 1; i <= 3; ++i) w.ws(i).deficit = wake_deficit_type{};
        rotor_type rotor;
        windturb_wake_calls::read_user_defined_deficit(w, rotor);
        return rotor.radius;
    };
    EXPECT_EQ(run("comment one\ncomment two\n# 3 126\n0 0.6\n0.5 0.8\n1.0 1.0\n"), 63.0);
    for (int i : {1, 3}) {
        const wake_deficit_type& d = w.ws(i).deficit;
        ASSERT_EQ(d.nrad, 3);
        EXPECT_FALSE(d.dr);
        EXPECT_DOUBLE_EQ(d.rad(2), 31.5);
        EXPECT_DOUBLE_EQ(d.rad(3), 63.0);
        EXPECT_NEAR(d.ivu(1), -3.2, 1e-15);
        EXPECT_NEAR(d.ivu(2), -1.6, 1e-15);
        EXPECT_EQ(d.ivu(3), 0.0);
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(d.ivdudr(j), 1.6 / 31.5, 1e-15);
    }
    EXPECT_EQ(w.ws(2).deficit.nrad, 0);
    // Without a diameter the radius of the model's first rotor; the marker may carry the count.
    aeroload_typesnvars::new_rotor(aeroload_typesnvars::rotors_gl);
    aeroload_typesnvars::rotors_gl->rotor(1).radius = 40.0;
    EXPECT_EQ(run("#\t3\n0 0.6\n0.5 0.8\n1.0 1.0\n"), 40.0);
    EXPECT_DOUBLE_EQ(w.ws(1).deficit.rad(3), 40.0);
    EXPECT_EQ(run("#3 126\n0 0.6\n0.5 0.8\n1.0 1.0\n"), 40.0);
    EXPECT_EQ(w.ws(1).deficit.nrad, 0);  // 126 profile lines promised, three given
    EXPECT_EQ(log.count("no deficit for the source"), 2) << log.text();
    // No marker, a count of 0 or 1: no profile, the run goes on.
    run("0 0.6\n1 1\n");
    EXPECT_EQ(log.count("*** ERROR *** End-of-file before # was found in wake specific deficit file"), 2);
    EXPECT_EQ(w.ws(3).deficit.nrad, 0);
    run("# x 10\n");
    EXPECT_EQ(log.count("*** ERROR *** Reading number of lines in wake specific deficit file"), 2);
    run("# 1 0\n0 0.5\n");
    EXPECT_EQ(log.count("*** ERROR *** Rotor diameter equal zero in wake specific deficit file"), 2);
    EXPECT_EQ(w.ws(1).deficit.nrad, 0);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

// A profile whose radii stand still or turn back, or whose values overflow,
// has no gradient to offer: the source keeps no deficit and the wind stays a number.
TEST_F(WakeModel, UserDeficitFileWithoutAnOutwardProfile) {
    struct bad_profile {
        const char* text;
        const char* message;
    };
    const std::vector<bad_profile> cases = {
        {"# 4 40\n0 0.6\n0.5 0.7\n0.5 0.7\n1.0 1.0\n", "profile line 3 does not lie outside the line before it"},
        {"# 3 40\n0 0.6\n1.0 0.8\n0.5 1.0\n", "profile line 3 does not lie outside the line before it"},
        {"# 3 40\n0 -1e308\n0.5 0.8\n1.0 1.0\n", "profile line 1 holds a value out of range"},
        {"# 3 40\n0 0.6\n0.5 2e307\n1.0 -2e307\n", "profile line 3 holds a value out of range"},
        // A count far beyond the lines given ends at the file's end, whatever it would ask to store.
        {"# 2147483647 40\n0 0.6\n1.0 1.0\n", "ends or holds no number in profile line 3"},
    };
    for (const bad_profile& c : cases) {
        captured_log log(dir);
        wake_data_type w = read("  nsource 1 ;\n  source_pos 0 -100 -90 ;\n  use_specific_deficit_file " +
                                dir.write("bad.dat", c.text) + " ;\n  end ;\n");
        windturb_wake_calls::windturb_wake_init(w, global_vars::global, 0.0);
        EXPECT_EQ(w.ws(1).deficit.nrad, 0) << c.text;
        EXPECT_TRUE(log.has(c.message)) << c.text << log.text();
        EXPECT_TRUE(log.has("no deficit for the source")) << c.text;
        const vec3 pos_g{0.0, 0.0, -90.0};
        vec3 wsp{8.0, 0.0, 0.0};
        windturb_wake_calls::windturb_wake_getwsp(1.0, w, 1.0, vec3{0.0, 0.0, 0.0}, pos_g, wsp);
        EXPECT_EQ(wsp(1), 8.0) << c.text;
    }
}

TEST_F(WakeModel, FinalDeficitAndThrustFiles) {
    global_vars::global.version = "test version";
    wake_data_type w;
    w.nsource = 2;
    w.ws.allocate(2);
    w.ws(1).meander.transport_time = -1.0;
    w.ws(2).meander.transport_time = 3.0;
    w.ws(2).source_pos = vec3{1.5, -24.0, -90.0};
    wake_deficit_type& d = w.ws(2).deficit;
    d.nrad = 2;
    d.rad.allocate(2);
    d.ivu.allocate(2);
    d.rad(1) = 0.0;
    d.rad(2) = 20.0;
    d.ivu(1) = -2.0;
    d.ivu(2) = 0.0;
    w.final_deficits = dir.file("out/final.txt");
    windturb_wake_calls::write_final_deficit(w, 40.0);
    std::vector<std::string> l = file_lines(*w.final_deficits);
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[0], std::string(120, '_'));
    EXPECT_EQ(l[1], "  Version ID : test version");
    EXPECT_EQ(l[3], "Final deficit of wake source number   2");
    EXPECT_EQ(l[4].substr(0, 15), " x_pos (global)");
    EXPECT_EQ(std::stod(l[5].substr(15)), -24.0);
    EXPECT_EQ(l[7], "");
    EXPECT_EQ(l[8], "           radius r/R  deficit1..N");
    EXPECT_EQ(l[9], "           0.00000E+00 -2.50000E-01");
    EXPECT_EQ(l[10], "           5.00000E-01  0.00000E+00");
    // An equidistant profile gives r/R from its spacing.
    d.dr = 10.0;
    windturb_wake_calls::write_final_deficit(w, 40.0);
    EXPECT_EQ(file_lines(*w.final_deficits)[10], "           2.50000E-01  0.00000E+00");
    // A file that cannot be written: one line, the run goes on.
    captured_log log(dir);
    dir.write("plain", "x");
    w.final_deficits = dir.file("plain/final.txt");
    windturb_wake_calls::write_final_deficit(w, 40.0);
    EXPECT_EQ(log.count("*** ERROR *** Error writing Final Deficit file: " + *w.final_deficits), 1);

    // Thrust and torque coefficients of blade 1, twenty sections.
    rotor_type rotor;
    rotor.nblades = 1;
    rotor.blade.allocate(1);
    rotor.blade(1).nsec = 20;
    rotor.blade(1).sec.allocate(20);
    rotor.dyn_induc = std::make_shared<induction_state_type>();
    rotor.dyn_induc->blade.allocate(1);
    rotor.dyn_induc->blade(1).sec.allocate(20);
    for (int i = 1; i <= 20; ++i) {
        rotor.blade(1).sec(i).radius = 2.0 * i;
        rotor.dyn_induc->blade(1).sec(i).val(1) = 0.5;
        rotor.dyn_induc->blade(1).sec(i).val(2) = -0.025 * i;
    }
    w.ct_cq_file = dir.file("out/ctcq.txt");
    windturb_wake_calls::write_ct_cq(w, rotor);
    l = file_lines(*w.ct_cq_file);
    ASSERT_EQ(l.size(), 25u);
    EXPECT_EQ(l[2], "  Ct and Cq distribution of upstream turbine");
    EXPECT_EQ(l[4], "  r/R          Ct           Cq");
    EXPECT_EQ(l[5], "  5.00000E-02  5.00000E-01 -2.50000E-02");
    EXPECT_EQ(l[24], "  1.00000E+00  5.00000E-01 -5.00000E-01");
    w.ct_cq_file = dir.file("plain/ctcq.txt");
    EXPECT_EXIT(windturb_wake_calls::write_ct_cq(w, rotor), ::testing::ExitedWithCode(1), "Error opening ct_cq_file: ");
}

// ---- Set-up and the wake wind ----------------------------------------------------------------

TEST_F(WakeModel, SetUpWithoutMeanderBox) {
    captured_log log(dir);
    // Without sources only the meander intensity is set.
    wake_data_type none;
    windturb_wake_calls::windturb_wake_init(none, global_vars::global, 0.0);
    EXPECT_EQ(*none.tint, 0.12);
    EXPECT_FALSE(log.has("Initialization of wake wind"));

    wake_data_type w = read("  nsource 2 ;\n  source_pos 5 -400 -90 ;\n  source_pos 0 30 -80 ;\n"
                            "  use_specific_deficit_file " + linear_profile() + " ;\n  microturb_factors 1 1 ;\n"
                            "  write_final_deficits final.txt ;\n  end ;\n");
    ASSERT_TRUE(w.final_deficits);
    w.final_deficits = dir.file("final.txt");  // the scratch folder's name keeps its case
    windturb_wake_calls::windturb_wake_init(w, global_vars::global, 0.0);
    EXPECT_EQ(log.count("Initialization of wake wind"), 1);
    EXPECT_EQ(w.dt_meander, 10.0);
    EXPECT_EQ(w.ws(1).meander.npos, 3);
    EXPECT_DOUBLE_EQ(w.ws(1).meander.transport_time, 50.0);
    EXPECT_DOUBLE_EQ(w.ws(2).meander.transport_time, -30.0 / 8.0);
    // Wind coordinates of the second source: lateral along global x, vertical up.
    EXPECT_DOUBLE_EQ(w.ws(2).source_pos_wind(3), -10.0);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(w.ws(1).meander.pos_all_m(1, k), 0.0);
        EXPECT_EQ(w.ws(1).meander.pos_all_m(2, k), 5.0);
    }
    EXPECT_EQ(w.ws(1).deficit.nrad, 9);
    EXPECT_EQ(w.ws(2).deficit.nrad, 0);
    EXPECT_EQ(file_lines(dir.file("final.txt")).size(), 2u + 7u + 9u);
    // Micro-turbulence factors without their box: no micro turbulence.
    EXPECT_FALSE(w.microturb);
    EXPECT_EQ(log.count("*** WARNING *** Wake micro turbulence factors given without a mann_microturb box"), 1);

    // A missing deficit file and a missing aero block stop the set-up.
    wake_data_type missing = read("  nsource 1 ;\n  source_pos 0 -40 -90 ;\n  use_specific_deficit_file nofile.dat ;\n"
                                  "  end ;\n");
    EXPECT_EXIT(windturb_wake_calls::windturb_wake_init(missing, global_vars::global, 0.0),
                ::testing::ExitedWithCode(1),
                "In wake meandering model. Error retrieving results from the use_specific_deficit_file: nofile.dat");
    wake_data_type quasi = read("  nsource 1 ;\n  source_pos 0 -40 -90 ;\n  op_data 1 0 ;\n  end ;\n");
    EXPECT_EXIT(windturb_wake_calls::windturb_wake_init(quasi, global_vars::global, 0.0),
                ::testing::ExitedWithCode(1), "need an aero block");
    wake_data_type flat = read("  nsource 1 ;\n  source_pos 0 -40 -90 ;\n  use_specific_deficit_file " +
                               dir.write("zero.dat", "# 2 0\n0 0.5\n1 1\n") + " ;\n  end ;\n");
    EXPECT_EXIT(windturb_wake_calls::windturb_wake_init(flat, global_vars::global, 0.0), ::testing::ExitedWithCode(1),
                "rotor radius of the wake sources");
    gwsd.wsp = 0.0;
    EXPECT_EXIT(windturb_wake_calls::windturb_wake_init(quasi, global_vars::global, 0.0),
                ::testing::ExitedWithCode(1), "wsp must be above 0");
}

// Settings the wake model cannot work with stop the set-up, each named in
// its error line; nothing is divided by a zero time or spacing.
TEST_F(WakeModel, SetUpRefusesSettingsItCannotWorkWith) {
    struct bad_case {
        const char* what;
        std::function<void(wake_data_type&)> set;
        const char* message;
    };
    auto box = [](double dx) {
        auto mi = std::make_shared<mann_input_type>();
        mi->box_spacing = vec3{dx, 10.0, 10.0};
        return mi;
    };
    const std::vector<bad_case> cases = {
        {"simulation length", [](wake_data_type&) { global_vars::global.time_stop = 0.0; },
         "the simulation length must be above 0"},
        {"meander spacing", [&](wake_data_type& w) { w.tmid = box(0.0); },
         "the spacing box_dim_u of the meander box must be above 0"},
        {"micro-turbulence spacing",
         [&](wake_data_type& w) {
             w.microturb = std::make_shared<wake_microturb_type>();
             w.microturb->tmid = box(-1.0);
         },
         "the spacing box_dim_u of the micro-turbulence box must be above 0"},
        // 82 path samples 1/8 s apart, each drifting 1.5e6 steps of 1/8 s from a source 1500 km upwind.
        {"source far upwind",
         [&](wake_data_type& w) {
             w.tmid = box(1.0);
             w.ws(1).source_pos = vec3{0.0, -1.5e6, -90.0};
         },
         "the meandering paths need 1.2300E\\+08 turbulence box look-ups, more than 1E\\+08"},
    };
    for (const bad_case& c : cases) {
        wake_data_type w = read("  nsource 1 ;\n  source_pos 0 -40 -90 ;\n  use_specific_deficit_file " +
                                linear_profile() + " ;\n  end ;\n");
        c.set(w);
        EXPECT_EXIT(windturb_wake_calls::windturb_wake_init(w, global_vars::global, 0.0),
                    ::testing::ExitedWithCode(1), std::string("Wake model: ") + c.message)
            << c.what;
        global_vars::global.time_stop = 10.0;
    }
}

TEST_F(WakeModel, MeanderFilterKeepsTheHarmonicsBelowTheCutOff) {
    // U = 10 m/s, R = 50 m, 600 s in steps of 0.1 s: 6002 samples; lateral cut-off
    // U / (4 R) keeps harmonics 0 to 29, vertical U / (2 R) 0 to 59.
    const int n = 6002;
    EXPECT_EQ(static_cast<int>(std::round(600.0 / 0.1)) + 2, n);
    wake_data_type w;
    w.dt_meander = 0.1;
    wake_source_type s;
    s.meander.npos = n;
    s.meander.pos_all_m.allocate(3, n);
    auto h = [&](int k, int j) { return std::cos(two_pi * k * (j - 1) / n); };
    for (int j = 1; j <= n; ++j) {
        s.meander.pos_all_m(2, j) = 3.0 + h(29, j) + h(30, j);
        s.meander.pos_all_m(3, j) = h(59, j) + 0.5 * h(60, j);
    }
    w.vec.allocate(n);
    w.coef.allocate(n + 2);
    w.work.allocate(2 * n + 15);
    fft_mkl::dfftri(n, w.work.data());
    windturb_wake_calls::meander_filter(w, s, 2, 10.0 / 200.0);
    windturb_wake_calls::meander_filter(w, s, 3, 10.0 / 100.0);
    for (int j = 1; j <= n; j += 97) {
        EXPECT_NEAR(s.meander.pos_all_m(2, j), 3.0 + h(29, j), 1e-10) << j;
        EXPECT_NEAR(s.meander.pos_all_m(3, j), h(59, j), 1e-10) << j;
    }
    // A cut-off beyond every harmonic, however far (a meander box of huge
    // spacing), keeps the path as it is.
    std::vector<double> before;
    for (int j = 1; j <= n; ++j) before.push_back(s.meander.pos_all_m(2, j));
    windturb_wake_calls::meander_filter(w, s, 2, 1e300);
    for (int j = 1; j <= n; j += 97) EXPECT_NEAR(s.meander.pos_all_m(2, j), before[j - 1], 1e-10) << j;
    // A cut-off below half a harmonic removes the offset too.
    windturb_wake_calls::meander_filter(w, s, 2, 0.4 / (n * 0.1));
    for (int j = 1; j <= n; j += 97) EXPECT_NEAR(s.meander.pos_all_m(2, j), 0.0, 1e-10);
}

TEST_F(WakeModel, MeanderingPathOfAKnownBox) {
    // A meander box of 64 planes 1 m apart passing at 8 m/s: sample k meets plane k. The source
    // stands 2 m upwind, so each sample drifts two steps of 1/8 s with the plane's velocities.
    // R = 2 m: the lateral filter keeps harmonics below 8, the vertical below 16.
    auto v = [](int k) { return 0.5 + 0.3 * std::cos(two_pi * 3 * (k - 1) / 64) + 0.2 * std::cos(two_pi * 12 * (k - 1) / 64); };
    auto wv = [](int k) { return 0.4 * std::cos(two_pi * 12 * (k - 1) / 64) + 0.1 * std::cos(two_pi * 20 * (k - 1) / 64); };
    write_planes(dir.file("mu.bin"), 64, 16, [](int) { return 0.0; });
    write_planes(dir.file("mv.bin"), 64, 16, v);
    write_planes(dir.file("mw.bin"), 64, 16, wv);
    global_vars::global.time_stop = 7.75;
    global_vars::global.deltat = 0.125;
    wake_data_type w = read("  nsource 1 ;\n  source_pos 5 -2 -90 ;\n  use_specific_deficit_file " + linear_profile() +
                            " ;\n" + mann_block("mann_meanderturb", dir.file("mu.bin"), dir.file("mv.bin"),
                                                dir.file("mw.bin"), 64, 1.0) +
                            "  end ;\n");
    windturb_wake_calls::windturb_wake_init(w, global_vars::global, 0.0);
    EXPECT_EQ(w.dt_meander, 0.125);
    const wake_meander_type& m = w.ws(1).meander;
    ASSERT_EQ(m.npos, 64);
    EXPECT_FALSE(w.vec.allocated());
    for (int k = 1; k <= 64; ++k) {
        const double kept_v = 0.5 + 0.3 * std::cos(two_pi * 3 * (k - 1) / 64);
        const double kept_w = 0.4 * std::cos(two_pi * 12 * (k - 1) / 64);
        EXPECT_NEAR(m.pos_all_m(2, k), 5.0 + 2.0 * 0.125 * kept_v, 1e-7) << k;
        EXPECT_NEAR(m.pos_all_m(3, k), 2.0 * 0.125 * kept_w, 1e-7) << k;
        EXPECT_DOUBLE_EQ(m.pos_all_m(1, k), -8.0 * (k - 1) * 0.125);
    }
    // The centre between samples, and held at the last sample past the path.
    const vec3 c = windturb_wake_calls::windturb_wake_getpos(0.125 * 10.25, w, w.ws(1));
    EXPECT_NEAR(c(2), 0.75 * m.pos_all_m(2, 11) + 0.25 * m.pos_all_m(2, 12), 1e-12);
    // The last interval of the path, from sample 63 to 64, interpolates as every other.
    const vec3 e = windturb_wake_calls::windturb_wake_getpos(0.125 * 62.5, w, w.ws(1));
    EXPECT_NEAR(e(2), 0.5 * m.pos_all_m(2, 63) + 0.5 * m.pos_all_m(2, 64), 1e-12);
    EXPECT_EQ(windturb_wake_calls::windturb_wake_getpos(0.125 * 63.0, w, w.ws(1))(2), m.pos_all_m(2, 64));
    EXPECT_EQ(windturb_wake_calls::windturb_wake_getpos(100.0, w, w.ws(1))(2), m.pos_all_m(2, 64));
    EXPECT_EQ(windturb_wake_calls::windturb_wake_getpos(-1.0, w, w.ws(1))(2), m.pos_all_m(2, 1));
}

TEST_F(WakeModel, WakeWindAtAPoint) {
    // Two sources 100 m and 200 m upwind, their centres 5 m and -5 m aside, the
    // profile u/U = 0.6 + 0.2 r/R out to r = 2R, R = 2 m.
    wake_data_type w = read("  nsource 2 ;\n  source_pos 5 -100 -90 ;\n  source_pos -5 -200 -90 ;\n"
                            "  use_specific_deficit_file " + linear_profile() + " ;\n  end ;\n");
    windturb_wake_calls::windturb_wake_init(w, global_vars::global, 0.0);
    auto add = [&](double x, double y, double z, double factor = 1.0) {
        const vec3 pos_g{x, y, z};
        vec3 diff{x - gwsd.center_pos0(1), y - gwsd.center_pos0(2), z - gwsd.center_pos0(3)};
        const vec3 posm = utils::matmul(gwv.global_to_wind, diff);
        vec3 wsp{8.0, 0.0, 0.0};
        windturb_wake_calls::windturb_wake_getwsp(1.0, w, factor, posm, pos_g, wsp);
        return wsp;
    };
    auto deficit = [](double r) { return (-0.4 + 0.2 * r / 2.0) * 8.0; };
    // 1.3 m from the first wake's centre (1.2 m aside, 0.5 m up).
    vec3 got = add(6.2, 10.0, -90.5);
    EXPECT_NEAR(got(1), 8.0 + deficit(1.3), 1e-12);
    EXPECT_EQ(got(2), 0.0);
    EXPECT_NEAR(add(6.2, 10.0, -90.5, 0.5)(1), 8.0 + 0.5 * deficit(1.3), 1e-12);
    EXPECT_NEAR(add(-5.0, 0.0, -90.0)(1), 8.0 + deficit(0.0), 1e-12);
    // At the outermost radius and beyond: nothing; upwind of a source: nothing.
    EXPECT_EQ(add(9.0, 0.0, -90.0)(1), 8.0);
    EXPECT_NEAR(add(8.999, 0.0, -90.0)(1), 8.0 + deficit(3.999), 1e-12);
    EXPECT_EQ(add(5.0, -150.0, -90.0)(1), 8.0);
    EXPECT_NEAR(add(-5.0, -150.0, -90.0)(1), 8.0 + deficit(0.0), 1e-12);
    EXPECT_EQ(add(-5.0, -250.0, -90.0)(1), 8.0);
    // Where both wakes reach: the stronger one, or their sum.
    // Source 2's centre moved to 1.5 m aside; a point 2 m aside lies 3 m and 0.5 m from the two centres.
    w.ws(2).meander.pos_all_m.fill(0.0);
    for (int k = 1; k <= w.ws(2).meander.npos; ++k) w.ws(2).meander.pos_all_m(2, k) = 1.5;
    const double d1 = deficit(std::hypot(2.0 - 5.0, 0.0)), d2 = deficit(std::hypot(2.0 - 1.5, 0.0));
    EXPECT_NEAR(add(2.0, 0.0, -90.0)(1), 8.0 + std::min(d1, d2), 1e-12);
    w.multiple_deficit_method = 2;
    EXPECT_NEAR(add(2.0, 0.0, -90.0)(1), 8.0 + d1 + d2, 1e-12);
    w.multiple_deficit_method = 3;
    EXPECT_EQ(add(2.0, 0.0, -90.0)(1), 8.0);
}

TEST_F(WakeModel, MicroTurbulenceScaledByTheDeficit) {
    // A micro-turbulence box of constant (1, 2, 3) m/s, taken as it is.
    write_planes(dir.file("tu.bin"), 16, 16, [](int) { return 1.0; });
    write_planes(dir.file("tv.bin"), 16, 16, [](int) { return 2.0; });
    write_planes(dir.file("tw.bin"), 16, 16, [](int) { return 3.0; });
    global_vars::global.deltat = 0.125;
    wake_data_type w = read("  nsource 1 ;\n  source_pos 5 -100 -90 ;\n  use_specific_deficit_file " +
                            linear_profile() + " ;\n  microturb_factors 0.6 0.5 ;\n" +
                            mann_block("mann_microturb", dir.file("tu.bin"), dir.file("tv.bin"), dir.file("tw.bin"), 16,
                                       2.0) +
                            "  end ;\n");
    windturb_wake_calls::windturb_wake_init(w, global_vars::global, 0.0);
    ASSERT_TRUE(w.microturb && w.microturb->tmod);
    const vec3 pos_g{6.2, 10.0, -90.5};
    const vec3 posm = utils::matmul(gwv.global_to_wind, vec3{6.2, 10.0, -0.5});
    vec3 wsp{8.0, 0.0, 0.0};
    windturb_wake_calls::windturb_wake_getwsp(1.0, w, 2.0, posm, pos_g, wsp);
    // u/U = 0.6 + 0.2 r/R: relative deficit |0.2 r/R - 0.4|, gradient of the deficit 0.2 U / R (1/s).
    const double ud = (-0.4 + 0.2 * 1.3 / 2.0) * 8.0, g = 0.2 * 8.0 / 2.0;
    const double scale = std::abs(ud / 8.0) * 0.6 + g * 0.5;
    EXPECT_NEAR(wsp(1), 8.0 + 2.0 * (ud + scale * 1.0), 1e-6);
    EXPECT_NEAR(wsp(2), 2.0 * scale * 2.0, 1e-6);
    EXPECT_NEAR(wsp(3), 2.0 * scale * 3.0, 1e-6);
}

// ---- Output sensor ---------------------------------------------------------------------------

TEST_F(WakeModel, WakePositionSensor) {
    captured_log log(dir);
    masterfile_type mf;
    mf.name = "m.wmx";
    output_type out;
    out.data_format = "none";
    windturb_wake_calls::wind_wake_output(general_words({"wind_wake", "wake_pos", "2.9", "#", "wt2"}), &mf, out);
    windturb_wake_calls::wind_wake_output(general_words({"wind_wake", "wake_pos", "1", "only", "2"}), &mf, out);
    windturb_wake_calls::wind_wake_output(general_words({"wind_wake", "wake_pos", "1", "only", "4"}), &mf, out);
    windturb_wake_calls::wind_wake_output(general_words({"wind_wake", "position", "1"}), &mf, out);
    windturb_wake_calls::wind_wake_output(general_words({"wind_wake", "wake_pos", "7"}), &mf, out);
    ASSERT_EQ(out.nsensor, 9);
    EXPECT_EQ(log.count("Output sensor neglected"), 2);
    EXPECT_TRUE(out.sensor(4).excluded);
    EXPECT_FALSE(out.sensor(5).excluded);
    wake_data_type w = read("  nsource 2 ;\n  source_pos 5 -100 -90 ;\n  source_pos -5 -200 -80 ;\n"
                            "  use_specific_deficit_file " + linear_profile() + " ;\n  end ;\n");
    windturb_wake_calls::windturb_wake_init(w, global_vars::global, 0.0);
    global_vars::global.time = 2.0;
    windturb_wake_calls::wind_wake_calc_output(&w, "1", out);
    EXPECT_EQ(out.sensor(1).ov.value, 0.0);
    EXPECT_EQ(out.sensor(2).ov.value, -5.0);
    EXPECT_EQ(out.sensor(3).ov.value, -10.0);
    EXPECT_EQ(out.sensor(1).ov.name, "wake   2 gl. pos pos_x");
    EXPECT_EQ(out.sensor(3).ov.desc, "Wake pos_z of source   2, Met. coo.  wt2");
    EXPECT_EQ(out.sensor(2).ov.unit, "m");
    EXPECT_EQ(out.sensor(5).ov.value, 5.0);
    EXPECT_EQ(out.sensor(7).ov.name, " Empty");
    EXPECT_EQ(out.sensor(7).ov.desc, " Empty");
    EXPECT_EQ(out.sensor(7).ov.value, 0.0);
    // Without a wake model every sensor is empty.
    output_type other;
    other.data_format = "none";
    windturb_wake_calls::wind_wake_output(general_words({"wind_wake", "wake_pos", "1"}), &mf, other);
    windturb_wake_calls::wind_wake_calc_output(nullptr, "1", other);
    EXPECT_EQ(other.sensor(1).ov.name, " Empty");
}

}  // namespace
