// Section loads of a rotor: angle of attack, section forces with the
// start-up ramp, rotational correction, post-initialisation with the
// profile-coefficient file, per-step loads and quasi-steady loads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_calls.h"
#include "model/aeroload/aeroload_calls2.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_dynstall_so_types.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/windturb/windturb_typesnvars.h"
#include "tests/model/aeroload/aero_test_support.h"

namespace {

using aero_test::scratch_dir;

const double pi = 3.141592653589793;
const double deg = pi / 180.0;

double grid_alfa(int k) { return static_cast<double>(k - 1) * 0.0017453292519943296 - pi; }

// Profile data with a lift line of slope 2 pi up to +-10 degrees and flat
// beyond, constant drag and moment.
std::shared_ptr<profdata_type> plateau(double chord) {
    auto p = std::make_shared<profdata_type>();
    p->chord = chord;
    p->force_offset = vec3{chord / 2.0, 0.0, 0.0};
    p->cl.allocate(p->nalfa);
    p->cd.allocate(p->nalfa);
    p->cm.allocate(p->nalfa);
    for (int k = 1; k <= p->nalfa; ++k) {
        const double a = std::max(-10.0 * deg, std::min(10.0 * deg, grid_alfa(k)));
        p->cl(k) = 2.0 * pi * a;
        p->cd(k) = 0.01;
        p->cm(k) = -0.05;
    }
    return p;
}

// A rotor of blades along the global x axis (section frames the global
// frame), sections at the given radii.
rotor_type straight_rotor(int nblades, std::vector<double> radii, double chord = 1.0) {
    rotor_type r;
    r.name = "rot";
    r.nblades = nblades;
    r.blade.allocate(nblades);
    for (int i = 1; i <= 3; ++i) r.tgr(i, i) = r.trg(i, i) = 1.0;
    for (int b = 1; b <= nblades; ++b) {
        rotor_blade_type& bl = r.blade(b);
        bl.nsec = static_cast<int>(radii.size());
        bl.sec.allocate(bl.nsec);
        for (int s = 1; s <= bl.nsec; ++s) {
            aero_section_type& sec = bl.sec(s);
            sec.radius = radii[static_cast<std::size_t>(s - 1)];
            sec.pos_g = vec3{sec.radius, 0.0, 0.0};
            for (int i = 1; i <= 3; ++i) sec.tsg(i, i) = sec.tgs(i, i) = 1.0;
            sec.profdata = plateau(chord);
        }
    }
    return r;
}

class AeroLoads : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        quenmarglobals::error_flag = false;
        windturb_typesnvars::gwsd.density = 1.225;
    }
    scratch_dir dir;
};

TEST_F(AeroLoads, AngleOfAttackAndRelativeSpeed) {
    struct flow_case {
        vec3 vl;
        double alfa, vrel;
    };
    const flow_case cases[] = {{{-10, 0, 4}, 0.0, 10.0},
                               {{0, 10, 0}, pi / 2, 10.0},
                               {{10, 0, 0}, pi, 10.0},
                               {{0, 0, 7}, 0.0, 0.0},
                               {{-3, -4, 0}, -std::atan2(4.0, 3.0), 5.0}};
    rotor_type r = straight_rotor(1, {0.0});
    aero_section_type& s = r.blade(1).sec(1);
    for (const flow_case& c : cases) {
        // Free wind, induction, near wake and the section's own motion add up.
        s.wsp_g = vec3{c.vl(1) + 1.0, c.vl(2), c.vl(3)};
        s.induc_g = vec3{-2.0, 0.5, 0.0};
        s.induc_nw_g = vec3{0.0, -0.5, 0.0};
        s.vel_g = vec3{-1.0, 0.0, 0.0};
        aeroload_calcforces::calc_alfavrel(r);
        EXPECT_NEAR(s.vrel, c.vrel, 1e-12);
        if (c.vrel > 0.0) {
            EXPECT_NEAR(s.alfa, c.alfa, 1e-12);
        }
    }
    // A turned section frame: the relative velocity is taken in its axes.
    s.wsp_g = vec3{0.0, -10.0, 0.0};
    s.induc_g = s.induc_nw_g = s.vel_g = vec3{};
    s.tgs = mat33{};
    s.tgs(1, 2) = 1.0;  // section first axis = global y
    s.tgs(2, 1) = -1.0;
    s.tgs(3, 3) = 1.0;
    aeroload_calcforces::calc_alfavrel(r);
    EXPECT_NEAR(s.alfa, 0.0, 1e-12);
    EXPECT_NEAR(s.vrel, 10.0, 1e-12);
}

// The angle of attack's sine and cosine that the section keeps from its
// relative velocity, held beside those of the angle: the loads of an angle
// formed by calc_alfavrel equal, to rounding, those of the same angle set by
// hand (whose sine and cosine are taken from the angle), in all four
// quadrants; an angle changed after calc_alfavrel is not served by the kept ones.
TEST_F(AeroLoads, KeptSineAndCosineOfTheAngleOfAttackGiveTheLoadsOfTheAngle) {
    rotor_type formed = straight_rotor(1, {1.0}, 2.0), set = straight_rotor(1, {1.0}, 2.0);
    aero_section_type& f = formed.blade(1).sec(1);
    aero_section_type& h = set.blade(1).sec(1);
    global_vars::global.time = 0.0;
    const vec3 winds[] = {{-10.0, 1.0, 0.0}, {-3.0, -4.0, 2.0}, {6.0, 8.0, 0.0}, {7.0, -0.5, 0.0}, {0.0, 9.0, 0.0}};
    for (const vec3& w : winds) {
        f.wsp_g = w;
        aeroload_calcforces::calc_alfavrel(formed);
        EXPECT_NEAR(f.sin_alfa, std::sin(f.alfa), 4e-16);
        EXPECT_NEAR(f.cos_alfa, std::cos(f.alfa), 4e-16);
        h.alfa = f.alfa;
        for (aero_section_type* s : {&f, &h}) {
            s->vrel = 10.0;
            s->cl = 1.2;
            s->cd = 0.3;
            s->cm = -0.1;
        }
        aeroload_calcforces::get_aeroloads_normal(formed, false);
        aeroload_calcforces::get_aeroloads_normal(set, false);
        const double q = 0.5 * 1.225 * 100.0 * 2.0;
        for (int c = 1; c <= 3; ++c) {
            EXPECT_NEAR(f.force_sec(c), h.force_sec(c), 1e-12 * q) << w(1) << " " << w(2);
            EXPECT_NEAR(f.moment_sec(c), h.moment_sec(c), 1e-12 * q) << w(1) << " " << w(2);
        }
        // Lift across and drag along the relative velocity, from the angle itself.
        EXPECT_NEAR(h.force_sec(1), q * (1.2 * std::sin(f.alfa) - 0.3 * std::cos(f.alfa)), 1e-12 * q);
        EXPECT_NEAR(h.force_sec(2), q * (1.2 * std::cos(f.alfa) + 0.3 * std::sin(f.alfa)), 1e-12 * q);
    }
    // The angle changed by hand after the relative velocity: its own sine and cosine.
    f.wsp_g = vec3{-10.0, 0.0, 0.0};
    aeroload_calcforces::calc_alfavrel(formed);
    f.alfa = pi / 2;
    aeroload_calcforces::get_aeroloads_normal(formed, false);
    const double q = 0.5 * 1.225 * 100.0 * 2.0;
    EXPECT_NEAR(f.force_sec(1), q * 1.2, 1e-9);
    EXPECT_NEAR(f.force_sec(2), q * 0.3, 1e-9);
}

TEST_F(AeroLoads, SectionForcesAndStartUpRamp) {
    rotor_type r = straight_rotor(2, {1.0, 2.0}, 2.0);
    for (int b = 1; b <= 2; ++b)
        for (int k = 1; k <= 2; ++k) {
            aero_section_type& s = r.blade(b).sec(k);
            s.vrel = 10.0;
            s.cl = 1.0;
            s.cd = 0.1;
            s.cm = -0.05;
            s.alfa = k == 1 ? 0.0 : pi / 2;
        }
    const double q = 0.5 * 1.225 * 100.0, lift = q * 2.0, drag = q * 0.2, moment = -q * 4.0 * 0.05;
    global_vars::global.deltat = 0.01;
    struct ramp_case {
        double time;
        bool startseq;
        double f;
    };
    const ramp_case cases[] = {{1.99, true, 0.0}, {2.0, true, 0.0}, {3.0, true, 0.5}, {4.0, true, 1.0},
                               {50.0, true, 1.0}, {0.0, false, 1.0}};
    for (const ramp_case& c : cases) {
        global_vars::global.time = c.time;
        aeroload_calcforces::get_aeroloads_normal(r, c.startseq);
        for (int b = 1; b <= 2; ++b) {
            const aero_section_type& a0 = r.blade(b).sec(1);
            const aero_section_type& a90 = r.blade(b).sec(2);
            EXPECT_NEAR(a0.lift, lift, 1e-9);
            EXPECT_NEAR(a0.drag, drag, 1e-9);
            EXPECT_NEAR(a0.moment, moment, 1e-9);
            EXPECT_NEAR(a0.force_sec(1), -c.f * drag, 1e-9) << c.time;
            EXPECT_NEAR(a0.force_sec(2), c.f * lift, 1e-9) << c.time;
            EXPECT_NEAR(a90.force_sec(1), c.f * lift, 1e-9);
            EXPECT_NEAR(a90.force_sec(2), c.f * drag, 1e-9);
            EXPECT_EQ(a0.force_sec(3), 0.0);
            // The force acts at the half chord: its moment about the section point.
            EXPECT_NEAR(a0.moment_sec(3), c.f * moment + 1.0 * c.f * lift, 1e-9);
            EXPECT_EQ(a0.moment_sec(1), 0.0);
        }
    }
    // No time step: the ramp is over from the start.
    global_vars::global.deltat = 0.0;
    global_vars::global.time = 0.0;
    r.blade(1).sec(1).profdata->force_offset = vec3{};
    aeroload_calcforces::get_aeroloads_normal(r, true);
    EXPECT_NEAR(r.blade(1).sec(1).force_sec(2), lift, 1e-9);
    EXPECT_NEAR(r.blade(1).sec(1).moment_sec(3), moment, 1e-9);
}

TEST_F(AeroLoads, RotationalCorrectionOfTheLiftTable) {
    // Section 1 at radius 1 with chord 1 (large correction), section 2 at
    // radius 100 (small), section 3 at the rotor centre.
    rotor_type r = straight_rotor(1, {1.0, 100.0, 0.0});
    r.blade(1).sec(3).profdata = plateau(1.0);
    const profdata_type before = *r.blade(1).sec(1).profdata;
    const profdata_type before2 = *r.blade(1).sec(2).profdata;
    test_support::captured_log log(dir, 98401);
    aeroload_calcforces::pc_3d_correct_snel(r, r.blade(1));
    const profdata_type& p = *r.blade(1).sec(1).profdata;
    const auto idx = [](double d) { return static_cast<int>(std::lround((d + 180.0) * 10.0)) + 1; };
    EXPECT_NEAR(p.cl(idx(15)) - before.cl(idx(15)), 0.25, 1e-12);
    EXPECT_NEAR(p.cl(idx(35)) - before.cl(idx(35)), 0.125, 1e-12);
    EXPECT_NEAR(p.cl(idx(-35)) - before.cl(idx(-35)), -0.125, 1e-12);
    for (double d : {50.0, 46.0, -50.0, -180.0, 180.0}) EXPECT_EQ(p.cl(idx(d)), before.cl(idx(d))) << d;
    // Within the linear range the table lies on the lift line: no change.
    EXPECT_NEAR(p.cl(idx(5)), before.cl(idx(5)), 1e-12);
    // Outboard: 3 (c/r)^2 times the distance from the lift line.
    const int k = idx(20);
    const double delta = 2.0 * pi * grid_alfa(k) - before2.cl(k);
    EXPECT_NEAR(r.blade(1).sec(2).profdata->cl(k) - before2.cl(k), 3.0e-4 * delta, 1e-12);
    EXPECT_EQ(log.count("3D corrections bypassed"), 0);
    // Drag and moment stay.
    EXPECT_EQ(p.cd(idx(15)), before.cd(idx(15)));

    // A flat lift curve is not corrected; the line gives the radius without its floor.
    rotor_type flat = straight_rotor(1, {5.0, 0.0, 1500.0});
    for (int s = 1; s <= 3; ++s) flat.blade(1).sec(s).profdata->cl.fill(0.3);
    aeroload_calcforces::pc_3d_correct_snel(flat, flat.blade(1));
    EXPECT_EQ(log.count("*** INFO *** Cl slope (-5:5deg) is very low or negative at radius   5.00 3D corrections bypassed!"), 1);
    EXPECT_EQ(log.count("at radius   0.00 3D"), 1);
    EXPECT_EQ(log.count("at radius ****** 3D"), 1);
    EXPECT_EQ(flat.blade(1).sec(1).profdata->cl(idx(15)), 0.3);
}

TEST_F(AeroLoads, DynamicStallChoiceAndTimeConstantLines) {
    struct ds_case {
        int method;
        bool ais_given;
        std::string a_line;
        std::string b_line;
    };
    const ds_case cases[] = {
        {3, false, "   ... Attached flow A1 =   0.178400, A2 =   0.075490, A3 =   0.393300",
         "   ... Attached flow B1 =   0.800000, B2 =   0.018150, B3 =   0.139000"},
        {2, false, "   ... Attached flow A1 =   0.165000, A2 =   0.335000, A3 =   0.000000",
         "   ... Attached flow B1 =   0.045500, B2 =   0.300000, B3 =   0.300000"},
        {2, true, "   ... Attached flow A1 =   0.178400, A2 =   0.075490, A3 =   0.393300",
         "   ... Attached flow B1 =   0.800000, B2 =   0.018150, B3 =   0.139000"},
    };
    for (const ds_case& c : cases) {
        rotor_type r = straight_rotor(2, {1.0, 2.0});
        aeinp_type in;
        in.dynstall_method = c.method;
        if (c.ais_given) {
            in.dsateflap_input = std::make_shared<dsateflap_input_type>();
            in.dsateflap_input->ais_given = true;
        }
        test_support::captured_log log(dir, 98402);
        aeroload_calcforces::get_aeroloads_post_init(r, in);
        EXPECT_EQ(log.count("Dynamic stall method: " + std::to_string(c.method) + " used for entire rotor"), 1);
        EXPECT_EQ(log.count("   ... initialization of unified dynamic stall model."), 1);
        EXPECT_EQ(log.count("   ... Unified dynamic stall model time constants"), 1);
        EXPECT_EQ(log.count(c.a_line + "\n"), 1) << log.text();
        EXPECT_EQ(log.count(c.b_line + "\n"), 1);
        EXPECT_EQ(log.count("   ... Stalled flow taupre =   1.500000,  taubly =   6.000000\n"), 1);
        // Every section is handed to the unified model's set-up.
        for (int b = 1; b <= 2; ++b)
            for (int s = 1; s <= 2; ++s) EXPECT_TRUE(r.blade(b).sec(s).dsateflap_sec);
        EXPECT_EQ(log.count("not available"), 0);
        ASSERT_TRUE(in.dsateflap_input);
        EXPECT_EQ(aeroload_calcforces::sectag(1), 2);
        EXPECT_EQ(aeroload_calcforces::sectag(2), 2);
    }

    // SO model without its sub-block: the defaults, nothing logged for it besides its set-up.
    rotor_type r = straight_rotor(1, {1.0, 2.0});
    aeinp_type in;
    in.dynstall_method = 1;
    test_support::captured_log log(dir, 98403);
    aeroload_calcforces::get_aeroloads_post_init(r, in);
    ASSERT_TRUE(in.dsso_input);
    EXPECT_DOUBLE_EQ(in.dsso_input->dclda, 2.0 * pi);
    EXPECT_DOUBLE_EQ(in.dsso_input->dcldas, pi);
    EXPECT_DOUBLE_EQ(in.dsso_input->alfs, 0.6981);
    EXPECT_DOUBLE_EQ(in.dsso_input->taufak, 10.0);
    EXPECT_EQ(log.count("time constants"), 0);
    EXPECT_TRUE(r.blade(1).sec(1).dsso_sec && r.blade(1).sec(2).dsso_sec);
    EXPECT_EQ(log.count("not available"), 0);
}

TEST_F(AeroLoads, StallModelsOfTheAeFile) {
    rotor_type r = straight_rotor(1, {1.0, 2.0, 3.0, 4.0});
    const int models[] = {0, 5, 0, 0};
    for (int s = 1; s <= 4; ++s) r.blade(1).sec(s).profdata->stall_model = models[s - 1];
    r.blade(1).sec(4).profdata->stall_model.reset();
    aeinp_type in;
    in.dynstall_method = 1;
    test_support::captured_log log(dir, 98404);
    aeroload_calcforces::get_aeroloads_post_init(r, in);
    EXPECT_EQ(in.dynstall_method, -1);
    EXPECT_EQ(log.count("Dyn. stall method defined in _ae file used for entire rotor"), 1);
    // Models 0 and 5 get no state; a section without a model: one warning for the rotor.
    EXPECT_EQ(log.count("not available"), 0);
    EXPECT_EQ(log.count("*** WARNING *** Aero rotor rot: sections without a stall model"), 1);
    EXPECT_FALSE(in.dsso_input);
    EXPECT_FALSE(in.dsateflap_input);

    // Per-step coefficients: static for models 0 and missing, kept for 5.
    r.post_init_done = true;
    in.aerocalc_method = 1;
    in.update_sec_freewind = false;
    for (int s = 1; s <= 4; ++s) {
        r.blade(1).sec(s).wsp_g = vec3{-10.0, 1.0, 0.0};
        r.blade(1).sec(s).cl = 9.0;
    }
    aeroload_calls::get_aeroload(r, in, true, false);
    const double a = std::atan2(1.0, 10.0);
    for (int s : {1, 3, 4}) EXPECT_NEAR(r.blade(1).sec(s).cl, 2.0 * pi * a, 1e-3) << s;
    EXPECT_EQ(r.blade(1).sec(2).cl, 9.0);
}

TEST_F(AeroLoads, ProfileCoefficientFile) {
    rotor_type r = straight_rotor(2, {0.0, 2.5});
    for (int b = 1; b <= 2; ++b)
        for (int s = 1; s <= 2; ++s) r.blade(b).sec(s).profdata->cm.fill(-0.25 * b - s);
    aeinp_type in;
    in.correct_3d_method = 1;
    const std::string name = dir.file("out/pc/coef.txt");
    in.output_prof_coef_filename = std::make_shared<std::string>(name);
    global_vars::global.version = "tk2 12.8   ";
    test_support::captured_log log(dir, 98405);
    aeroload_calcforces::get_aeroloads_post_init(r, in);
    ASSERT_TRUE(std::filesystem::exists(name));

    const auto e = [](double x) {
        char buf[32];
        std::snprintf(buf, sizeof buf, " %12.5E", x);
        return std::string(buf);
    };
    std::string want = "Version ID : tk2 12.8\nProfile coefficients have been 3D corrected inside Tarvik2\n";
    const char* titles[] = {"# Cl-static", "# Cd-static", "# Cm-static"};
    for (int b = 1; b <= 2; ++b)
        for (int t = 0; t < 3; ++t) {
            want += std::string(120, '_') + "\n";
            want += "Blade number: " + std::string(3, ' ') + std::to_string(b) + "\n";
            want += std::string(titles[t]) + "\n# r [m]\n";
            want += " alfa[r]-r[m]" + e(0.0) + e(2.5) + "\n";
            char buf[64];
            std::snprintf(buf, sizeof buf, " %12d %12d %12d\n", 0, 1, 2);
            want += buf;
            for (int k = 1; k <= 3601; ++k) {
                want += e(grid_alfa(k));
                for (int s = 1; s <= 2; ++s) {
                    const profdata_type& p = *r.blade(b).sec(s).profdata;
                    want += e(t == 0 ? p.cl(k) : t == 1 ? p.cd(k) : p.cm(k));
                }
                want += "\n";
            }
        }
    std::ifstream f(name, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    EXPECT_EQ(ss.str(), want);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("out/pc")));
    EXPECT_GE(log.count("Creating file folder"), 2);

    // No file name, no file; a file that cannot be opened is fatal.
    aeinp_type none;
    aeroload_calcforces::get_aeroloads_post_init(r, none);
    in.output_prof_coef_filename = std::make_shared<std::string>(dir.file("out"));
    EXPECT_EXIT(aeroload_calcforces::get_aeroloads_post_init(r, in), ::testing::ExitedWithCode(1),
                "Error opening out output profile coefficients file");
}

TEST_F(AeroLoads, PerStepLoadsOfARotor) {
    rotor_type r = straight_rotor(2, {1.0, 5.0});
    // Tips at x = 5 and x = -5: mean point 0, radius 5.
    for (int s = 1; s <= 2; ++s) r.blade(2).sec(s).pos_g(1) = -r.blade(2).sec(s).pos_g(1);
    aeinp_type in;
    in.aerocalc_method = 0;
    global_vars::global.max_rotor_diameter = 400.0;
    r.blade(1).sec(1).force_sec = vec3{7.0, 7.0, 7.0};
    aeroload_calls::get_aeroload(r, in, true, false);
    EXPECT_DOUBLE_EQ(r.radius, 5.0);
    EXPECT_FALSE(r.post_init_done);
    EXPECT_EQ(r.blade(1).sec(1).force_sec(1), 7.0);

    // One blade: the tip's distance from the rotor axis (y) through the centre.
    rotor_type one = straight_rotor(1, {1.0, 3.0});
    one.blade(1).sec(2).pos_g = vec3{3.0, 40.0, 4.0};
    aeroload_calls::get_aeroload(one, in, true, false);
    EXPECT_DOUBLE_EQ(one.radius, 5.0);
    rotor_type big = straight_rotor(1, {250.0});
    aeroload_calls::get_aeroload(big, in, false, false);
    EXPECT_DOUBLE_EQ(global_vars::global.max_rotor_diameter, 500.0);
    rotor_type small = straight_rotor(1, {150.0});
    aeroload_calls::get_aeroload(small, in, false, false);
    EXPECT_DOUBLE_EQ(global_vars::global.max_rotor_diameter, 500.0);

    // A full evaluation on stored winds: the post-initialisation once, then static loads.
    in.aerocalc_method = 1;
    in.update_sec_freewind = false;
    for (int b = 1; b <= 2; ++b)
        for (int s = 1; s <= 2; ++s) r.blade(b).sec(s).wsp_g = vec3{-10.0, 0.5, 0.0};
    test_support::captured_log log(dir, 98406);
    aeroload_calls::get_aeroload(r, in, false, false);
    aeroload_calls::get_aeroload(r, in, true, false);
    EXPECT_TRUE(r.post_init_done);
    EXPECT_EQ(log.count("Dynamic stall method: 0 used for entire rotor"), 1);
    const aero_section_type& s = r.blade(2).sec(2);
    const double a = std::atan2(0.5, 10.0), v2 = 100.25;
    EXPECT_NEAR(s.alfa, a, 1e-12);
    // The lift line is linear near 0, so the table gives 2 pi alfa up to interpolation.
    EXPECT_NEAR(s.cl, 2.0 * pi * a, 1e-12);
    EXPECT_NEAR(s.lift, 0.5 * 1.225 * v2 * 1.0 * s.cl, 1e-9);
    EXPECT_NEAR(s.force_sec(2), s.lift * std::cos(a) + s.drag * std::sin(a), 1e-9);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(AeroLoads, VerticalAxisRotationCorrection) {
    rotor_type r = straight_rotor(1, {1.0, 2.0});
    aeinp_type in;
    in.aerocalc_method = 1;
    in.induction_method = 3;
    in.update_sec_freewind = false;
    r.post_init_done = true;
    for (int s = 1; s <= 2; ++s) r.blade(1).sec(s).wsp_g = vec3{-10.0, 0.0, 0.0};
    r.blade(1).sec(1).omega_g = vec3{0.0, 0.0, 2.0};
    r.blade(1).sec(2).omega_g = vec3{0.0, 0.0, 2.0};
    r.blade(1).sec(2).profdata->force_offset = vec3{};
    aeroload_calls::get_aeroload(r, in, false, false);
    const aero_section_type& s = r.blade(1).sec(1);
    const double d = 0.5, w = 2.0, v = 10.0;
    const double cl = 0.0 + w * d * pi / v;
    EXPECT_NEAR(s.cl, cl, 1e-12);
    EXPECT_NEAR(s.cd, 0.01 + w * d * cl / v, 1e-12);
    EXPECT_NEAR(s.cm, -0.05 - w * d * pi * 0.5 / v, 1e-12);
    EXPECT_NEAR(r.blade(1).sec(2).cl, 0.0, 1e-12);
    EXPECT_NEAR(r.blade(1).sec(2).cd, 0.01, 1e-15);
}

TEST_F(AeroLoads, QuasiSteadyRotorLoads) {
    // Three tips 120 degrees apart on a circle of radius 60 about (1, 2, 3).
    rotor_type r = straight_rotor(3, {1.0, 60.0});
    for (int b = 1; b <= 3; ++b) {
        const double psi = 2.0 * pi * (b - 1) / 3.0;
        r.blade(b).sec(2).pos_g = vec3{1.0 + 60.0 * std::sin(psi), 2.0, 3.0 + 60.0 * std::cos(psi)};
    }
    r.center_g = vec3{100.0, 0.0, 0.0};
    r.dyn_induc = std::make_shared<induction_state_type>();
    aeinp_type in;
    in.nazi = 4;
    aeroload_induction_bem::get_induction_bem_init(r, in);
    // Rotor axis turned by g about the global z axis.
    const double g = 0.3;
    r.tgr = mat33{};
    r.tgr(1, 1) = std::cos(g);
    r.tgr(1, 2) = std::sin(g);
    r.tgr(2, 1) = -std::sin(g);
    r.tgr(2, 2) = std::cos(g);
    r.tgr(3, 3) = 1.0;
    in.aerocalc_method = 0;
    global_vars::global.max_rotor_diameter = 400.0;
    aeroload_calls2::get_aeroload_quasi(r, in, vec3{0.0, 8.0, 0.0});
    EXPECT_NEAR(r.radius, 60.0, 1e-9);
    EXPECT_EQ(r.dyn_induc->bem->grid(1, 1).wsp_loc, 0.0);
    EXPECT_EQ(r.blade(1).sec(1).wsp_g(2), 0.0);
    EXPECT_EQ(global_vars::global.max_rotor_diameter, 400.0);

    in.aerocalc_method = 1;
    test_support::captured_log log(dir, 98407);
    aeroload_calls2::get_aeroload_quasi(r, in, vec3{0.0, 8.0, 0.0});
    for (bem_grid_point_type& p : r.dyn_induc->bem->grid) {
        EXPECT_NEAR(p.wsp_loc, 8.0 * std::cos(g), 1e-12);
        EXPECT_EQ(p.vfree_gl(2), 8.0);
    }
    EXPECT_EQ(r.blade(3).sec(1).wsp_g(2), 8.0);
    // The BEM post-initialisation and the quasi-steady induction ran.
    EXPECT_TRUE(r.dyn_induc->bem->radius_nd.allocated());
    EXPECT_TRUE(r.dyn_induc->bem->area.allocated());
    EXPECT_NEAR(r.dyn_induc->bem->wsp_rotor, 8.0, 1e-12);
    EXPECT_EQ(log.count("not available"), 0);

    // One blade at axial offset: its distance from the axis.
    rotor_type one = straight_rotor(1, {63.0});
    one.blade(1).sec(1).pos_g = vec3{0.0, -12.0, 250.0};
    aeroload_calls2::get_aeroload_quasi(one, in, vec3{0.0, 8.0, 0.0});
    EXPECT_NEAR(one.radius, 250.0, 1e-12);
    EXPECT_EQ(global_vars::global.max_rotor_diameter, 500.0);
}

}  // namespace
