// The single-rotor ("aero") and multi-rotor ("aero_mr") sensors of one rotor
// side by side: where the two groups give the same quantity their values
// agree, on a tilted rotor with twisted sections and loads, velocities and
// winds that differ from section to section.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_output.h"
#include "model/aeroload/aeroload_output_mr.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "tests/model/aeroload/aero_test_support.h"
#include "tests/support/test_files.h"

namespace {

const double pi = 3.141592653589793;

command_words_type words_of(const std::vector<std::string>& w) {
    command_words_type words;
    for (std::size_t i = 0; i < w.size(); ++i) words.word_vec(static_cast<int>(i) + 1) = w[i];
    words.nwords = static_cast<int>(w.size());
    return words;
}

std::string number(double x) { return std::to_string(x); }

// The twist of section s about its blade axis (rad).
double twist(int s) { return 0.05 * s; }

class AeroSensorGroups : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        quenmarglobals::error_flag = false;
        aero_test::reset_lists();
        mf.name = "model.wmx";
        mf.line_nr = 3;
        object.data_format = "none";
        build_rotor();
    }
    void TearDown() override {
        aero_test::reset_lists();
        quenmarglobals::error_flag = false;
    }
    // Three blades in the plane of a rotor tilted by 0.1 rad about global x,
    // centred off the origin; sections at the radii 0 to 20 m, 1.5 m outboard
    // of the centre, each turned about the blade axis by its twist.
    void build_rotor() {
        aeroload_typesnvars::new_rotor(aeroload_typesnvars::rotors_gl);
        aeroload_typesnvars::new_aeinp(aeroload_typesnvars::aeinps_gl);
        aeroload_typesnvars::aeinps_gl->aeinp(1).name = "rotor1";
        rotor_type& rotor = aeroload_typesnvars::rotors_gl->rotor(1);
        rotor.name = "rotor1";
        rotor.nblades = 3;
        rotor.radius = 21.5;
        rotor.omega_r = vec3{0.0, 1.1, 0.0};
        rotor.center_g = vec3{0.5, -3.0, 90.0};
        const double tilt = 0.1, ct = std::cos(tilt), st = std::sin(tilt);
        const mat33 trg{1.0, 0.0, 0.0, 0.0, ct, st, 0.0, -st, ct};  // columns: the rotor axes
        rotor.trg = trg;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) rotor.tgr(i, j) = trg(j, i);
        const auto to_global = [&](const vec3& v) {
            vec3 g;
            for (int i = 1; i <= 3; ++i) g(i) = trg(i, 1) * v(1) + trg(i, 2) * v(2) + trg(i, 3) * v(3);
            return g;
        };
        rotor.blade.allocate(3);
        for (int b = 1; b <= 3; ++b) {
            const double psi = (b - 1) * 2.0 * pi / 3.0 + 0.3;
            const vec3 radial = to_global(vec3{std::sin(psi), 0.0, std::cos(psi)});
            const vec3 tang = to_global(vec3{std::cos(psi), 0.0, -std::sin(psi)});
            const vec3 axis = to_global(vec3{0.0, 1.0, 0.0});
            rotor_blade_type& bl = rotor.blade(b);
            for (int k = 1; k <= 3; ++k) {
                bl.base_link.tbase_t(k, 1) = tang(k);
                bl.base_link.tbase_t(k, 2) = axis(k);
                bl.base_link.tbase_t(k, 3) = radial(k);
            }
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) bl.base_link.tbase(i, j) = bl.base_link.tbase_t(j, i);
            bl.nsec = 5;
            bl.sec.allocate(5);
            for (int s = 1; s <= 5; ++s) {
                aero_section_type& sec = bl.sec(s);
                sec.radius = 5.0 * (s - 1);
                for (int k = 1; k <= 3; ++k) sec.pos_g(k) = rotor.center_g(k) + (1.5 + sec.radius) * radial(k);
                const double c = std::cos(twist(s)), sn = std::sin(twist(s));
                for (int k = 1; k <= 3; ++k) {
                    sec.tsg(k, 1) = c * tang(k) + sn * axis(k);
                    sec.tsg(k, 2) = -sn * tang(k) + c * axis(k);
                    sec.tsg(k, 3) = radial(k);
                }
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) sec.tgs(i, j) = sec.tsg(j, i);
                sec.vrel = 10.0 + s + b;
                sec.alfa = 0.01 * (s + b);
                sec.omega_g = vec3{0.1, 0.2 * b, 0.3};
                sec.cl = 0.1 * s;
                sec.cd = 0.01 * s;
                sec.cm = -0.02 * s;
                sec.lift = 1000.0 * s * b;
                sec.drag = 100.0 * s;
                sec.moment = -50.0 * s;
                sec.force_sec = vec3{-100.0 * s, 20.0 * b, 5.0};
                sec.moment_sec = vec3{3.0, -2.0 * s, 1.0};
                sec.vel_g = vec3{1.0 * b, 2.0 * s, -0.5};
                sec.acc_g = vec3{0.3, -0.1 * s, 0.2 * b};
                sec.wsp_g = vec3{0.5, 9.0 + 0.1 * s, 0.2};
                sec.induc_g = vec3{0.01, -0.8, 0.02 * s};
                sec.induc_nw_g = vec3{0.001 * s, -0.1, 0.0};
            }
        }
    }

    // The line of the group with the keyword and numbers; the multi-rotor
    // line names the rotor before the numbers. Returns its channel.
    int add(const std::string& group, const std::string& kw, const std::vector<double>& p) {
        std::vector<std::string> line{group, kw};
        if (group == "aero_mr") line.push_back("rotor1");
        for (double x : p) line.push_back(number(x));
        if (group == "aero")
            aeroload_output::aero_output(words_of(line), &mf, object);
        else
            aeroload_output_mr::aero_output_mr(words_of(line), &mf, object);
        return object.nsensor;
    }
    void evaluate() {
        aeroload_output::aero_calc_output(aeroload_typesnvars::rotors_gl, aeroload_typesnvars::aeinps_gl, "1", object);
        aeroload_output_mr::aero_calc_output_mr("1", object);
    }
    double value(int i) const { return object.sensor(i).ov.value; }
    rotor_type& rotor() { return aeroload_typesnvars::rotors_gl->rotor(1); }

    masterfile_type mf;
    output_type object;
    test_support::scratch_dir dir;
};

struct sensor_case {
    std::string kw;
    std::vector<double> p;
};

TEST_F(AeroSensorGroups, SameQuantityGivesTheSameValueInBothGroups) {
    std::vector<sensor_case> cases = {
        {"vrel", {2, 10}},  {"alfa", {3, 15}},         {"alfadot", {1, 5}}, {"cl", {2, 20}},    {"cd", {2, 20}},
        {"cm", {1, 10}},    {"lift", {3, 5}},          {"drag", {1, 15}},   {"moment", {2, 10}}, {"thrust", {}},
        {"power", {}},      {"inflow_angle", {2, 15}},
    };
    for (int code = 1; code <= 4; ++code)
        for (int k = 1; k <= 3; ++k) {
            for (const char* kw : {"position", "velocity", "acceleration", "windspeed", "induc"})
                cases.push_back({kw, {double(code), 2, double(k), 15}});
            for (const char* kw : {"int_force", "int_moment"}) cases.push_back({kw, {double(code), 3, double(k), 7}});
            if (code <= 2) cases.push_back({"rotation", {3, double(k), 10, double(code)}});
        }
    std::vector<std::pair<int, int>> channels;
    for (const sensor_case& c : cases) channels.emplace_back(add("aero", c.kw, c.p), add("aero_mr", c.kw, c.p));
    evaluate();
    EXPECT_FALSE(quenmarglobals::error_flag);
    for (std::size_t n = 0; n < cases.size(); ++n) {
        const auto [a, m] = channels[n];
        std::string what = cases[n].kw;
        for (double x : cases[n].p) what += " " + number(x);
        EXPECT_DOUBLE_EQ(value(a), value(m)) << what;
        // Every one of them is a quantity of the rotor, not an empty channel.
        EXPECT_EQ(std::string(object.sensor(a).ov.name).find("Empty"), std::string::npos) << what;
        EXPECT_EQ(std::string(object.sensor(m).ov.name).find("Empty"), std::string::npos) << what;
    }
}

// The rotor torque is component 2 of the rotor moment in the rotor frame,
// the thrust that of the rotor force; the power is the torque about the
// centre times the rotor speed when the blades start off the centre.
TEST_F(AeroSensorGroups, RotorTotalsAgreeWithTheirIntegrals) {
    const int torque = add("aero", "torque", {});
    const int moment = add("aero", "int_rotor_moment", {4, 2});
    const int thrust = add("aero", "thrust", {});
    const int force = add("aero", "int_rotor_force", {4, 2});
    const int power = add("aero", "power", {});
    const int torque_mr = add("aero_mr", "torque", {});
    const int power_mr = add("aero_mr", "power", {});
    evaluate();
    EXPECT_EQ(value(torque), value(moment));
    EXPECT_EQ(value(thrust), value(force));
    EXPECT_NE(value(thrust), 0.0);
    EXPECT_NE(value(torque), 0.0);
    // Every blade starts 1.5 m off the centre: all force arms count in both
    // forms of the sum, which differ only in their order of addition.
    EXPECT_NEAR(value(power), value(torque) * 1.1, 1e-9 * std::abs(value(power)));
    EXPECT_DOUBLE_EQ(value(power_mr), value(power));
    EXPECT_DOUBLE_EQ(value(torque_mr) * 1.1, value(power_mr));
}

// In the blade frame a section turns about the blade axis by its twist
// alone; in the rotor plane frame of the blade root likewise, since the
// blade lies in the rotor plane.
TEST_F(AeroSensorGroups, SectionRotationIsItsTwistAboutTheBladeAxis) {
    std::vector<int> tz;
    for (const char* group : {"aero", "aero_mr"})
        for (int code : {1, 2})
            for (int s = 1; s <= 5; ++s) tz.push_back(add(group, "rotation", {2, 3, 5.0 * (s - 1), double(code)}));
    evaluate();
    for (std::size_t n = 0; n < tz.size(); ++n) {
        const int s = static_cast<int>(n % 5) + 1;
        EXPECT_NEAR(value(tz[n]), twist(s) * 180.0 / pi, 1e-10) << n;
    }
}

}  // namespace
