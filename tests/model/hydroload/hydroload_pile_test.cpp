// The pile model read by the model reader: the hydrodynamic sections on the
// pile, their loads in linear waves and a current against the closed forms
// of a fixed vertical cylinder, the totals the load linker applies, the added
// mass in the pile's body, and a few steps of the time loop.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/hydroload/hydroload_calls.h"
#include "tests/model/hydroload/hydro_test_support.h"
#include "utils/io/logging.h"

namespace {

using hydro_test::airy;

const double pi = 3.141592653589793;
const double rho = 1000.0;
const double area = 0.785398163397448;  // the sections' inertia and added-mass areas (m2)

// Morison load per length on a cylinder (D 1 m, Cd 1, Cm 1) whose axis is
// the section's third axis: inertia and drag of the water motion normal to
// the axis, the drag on the velocity relative to the section, global axes.
vec3 morison(const aero_section_type& p, const vec3& u, const vec3& a) {
    vec3 t3{p.tsg(1, 3), p.tsg(2, 3), p.tsg(3, 3)};
    vec3 ur, an;
    for (int i = 1; i <= 3; ++i) ur(i) = u(i) - p.vel_g(i);
    const double ut = ur(1) * t3(1) + ur(2) * t3(2) + ur(3) * t3(3);
    const double at = a(1) * t3(1) + a(2) * t3(2) + a(3) * t3(3);
    for (int i = 1; i <= 3; ++i) {
        ur(i) -= ut * t3(i);
        an(i) = a(i) - at * t3(i);
    }
    const double speed = std::sqrt(ur(1) * ur(1) + ur(2) * ur(2) + ur(3) * ur(3));
    vec3 f;
    for (int i = 1; i <= 3; ++i) f(i) = 2.0 * rho * area * an(i) + 0.5 * rho * 1.0 * speed * ur(i);
    return f;
}

class HydroPile : public hydro_test::pile_model {
protected:
    // Reads the model and the host blocks and sets the model up.
    void setup(double current, const std::string& waves, const std::string& element = "") {
        const std::string path = write_model(current, waves, element);
        multibodyproto::readinput(path);
        read_host_blocks(simulation_block(0.4, 0.1) + "exit;\n");
        multibodyproto::initialize();
    }
    hydro_element_type& elm() { return hydroload_typesnvars::hydro_object->elm(1); }
};

TEST_F(HydroPile, UniformSectionsOnThePile) {
    dll_test::captured_log log(dir);
    const int errors = logging::error_lines;
    setup(0.0, "");
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    EXPECT_EQ(logging::error_lines, errors);
    const hydro_element_type& e = elm();
    ASSERT_EQ(e.nsections, 26);
    for (int k = 1; k <= 26; ++k) {
        const aero_section_type& p = e.sec(k).point;
        EXPECT_NEAR(p.radius, k - 1.0, 1e-9);
        EXPECT_NEAR(p.radius_rel, (k - 1.0) / 25.0, 1e-12);
        // Global place from the load linker: 1 m apart from the sea bed up.
        EXPECT_NEAR(p.pos_g(3), 20.0 - (k - 1.0), 1e-6);
        EXPECT_NEAR(p.tsg(3, 3), -1.0, 1e-12);
        EXPECT_EQ(e.sec(k).cd(1), 1.0);
        EXPECT_EQ(e.sec(k).diameter, 1.0);
        EXPECT_NEAR(e.sec(k).a_out, pi / 4.0, 1e-15);
    }
    EXPECT_TRUE(log.has("Creating link between structure and hydrodynamics"));
    EXPECT_TRUE(log.has("Initialization of hydro loads"));
}

// The distributions and the table interpolation along the pile (25 m).
TEST_F(HydroPile, DistributionsAndTable) {
    const std::string head = "  begin hydro_element;\n    mbdy_name pile;\n";
    struct dist {
        std::string line;
        std::vector<double> s;  // expected path lengths
    };
    const dist cases[] = {
        {"hydrosections uniform 5;", {0.0, 6.25, 12.5, 18.75, 25.0}},
        {"hydrosections uniform 1;", {0.0}},
        // Every node (2.5 m) and the rows at 0, 11.25 and 25.
        {"hydrosections auto 0;", {0, 2.5, 5, 7.5, 10, 11.25, 12.5, 15, 17.5, 20, 22.5, 25}},
    };
    for (const dist& c : cases) {
        reset();
        setup(0.0, "",
              head + "    " + c.line + "\n    nsec 3;\n    sec 0 1 1 0.5 0.5 1.0 0.1;\n"
                                       "    sec 11.25 1 3 0.5 0.5 3.0 0.1;\n    sec 25 1 3 0.5 0.5 3.0 0.1;\n  end hydro_element;\n");
        const hydro_element_type& e = elm();
        ASSERT_EQ(e.nsections, static_cast<int>(c.s.size())) << c.line;
        for (int k = 1; k <= e.nsections; ++k) EXPECT_NEAR(e.sec(k).point.radius, c.s[k - 1], 1e-9) << c.line;
    }
    // One further section between each pair: 2K - 1 of them.
    reset();
    setup(0.0, "", head + "    hydrosections auto 1;\n    nsec 1;\n    sec 25 1 1 0.5 0.5 1.0 0.1;\n  end hydro_element;\n");
    EXPECT_EQ(elm().nsections, 21);
    EXPECT_NEAR(elm().sec(2).point.radius, 1.25, 1e-9);

    // Straight lines through the rows at z 0 and 10 (drag 1 to 3), extrapolated beyond.
    reset();
    setup(0.0, "",
          head + "    hydrosections uniform 11;\n    nsec 2;\n    sec 0 1 1 0.5 0.5 2.0 0.1 0 0 0 0.0;\n"
                 "    sec 10 1 3 0.5 0.5 2.0 0.1 0.7 0.8 0.9 0.0;\n  end hydro_element;\n");
    const hydro_element_type& e = elm();
    ASSERT_EQ(e.nsections, 11);
    EXPECT_NEAR(e.sec(3).cd(1), 2.0, 1e-12);   // s = 5
    EXPECT_NEAR(e.sec(5).cd(2), 3.0, 1e-12);   // s = 10
    EXPECT_NEAR(e.sec(6).cd(1), 3.5, 1e-12);   // s = 12.5
    // Diameter 2, wall 0.1, no inner area.
    const hydro_section_type& s = e.sec(1);
    EXPECT_NEAR(s.radius, 1.0, 1e-15);
    EXPECT_NEAR(s.a_out, pi, 1e-14);
    EXPECT_NEAR(s.a_wall, 0.2 * pi, 1e-14);
    EXPECT_NEAR(s.i_wall, 0.1 * pi, 1e-14);
    EXPECT_NEAR(s.i_out(1), pi / 4.0, 1e-14);
    EXPECT_EQ(s.r_int, 0.0);
    EXPECT_EQ(s.a_wall_int, 0.0);
    EXPECT_EQ(s.i_int(2), 0.0);
    // The point values of the row at z 10 on the section at s 10 only.
    for (int k = 1; k <= 11; ++k) EXPECT_EQ(e.sec(k).cm_axial, k == 5 ? 0.8 : 0.0) << k;
    EXPECT_EQ(e.sec(5).cd_axial, 0.7);
    EXPECT_EQ(e.sec(5).cl_axial, 0.9);

    // General sections: second moments from the radii of gyration; no wall.
    reset();
    setup(0.0, "",
          head + "    hydrosections uniform 2;\n    sec_type 2;\n    nsec 1;\n"
                 "    sec 0 3 2 1 0.5 0.6 1.1 1.2 0.3 0.4 0.5 1.5 0 0 0;\n  end hydro_element;\n");
    EXPECT_NEAR(elm().sec(2).i_out(1), 12.0, 1e-12);
    EXPECT_NEAR(elm().sec(2).i_out(2), 3.0, 1e-12);
    EXPECT_EQ(elm().sec(2).cm(2), 0.6);
    EXPECT_EQ(elm().sec(2).cd(1), 1.1);
    EXPECT_EQ(elm().sec(2).c_rot, 1.0);
    EXPECT_EQ(elm().sec(2).c_torsion, 0.0);
    EXPECT_EQ(elm().sec(2).radius, 0.0);
}

// Input that cannot give sections stops the set-up with the element's name.
TEST_F(HydroPile, SetupStops) {
    const std::string head = "  begin hydro_element;\n    mbdy_name pile;\n";
    const std::string cases[] = {
        head + "    hydrosections uniform 4;\n    nsec 0;\n  end hydro_element;\n",
        head + "    hydrosections auto 0;\n    nsec 1;\n    sec 0 1 1 1 1 1;\n  end hydro_element;\n",
        head + "    hydrosections auto -1;\n    nsec 1;\n    sec 5 1 1 1 1 1;\n  end hydro_element;\n",
        head + "    hydrosections uniform 4;\n    nsec 2;\n    sec 5 1 1 1 1 1;\n    sec 2 1 1 1 1 1;\n  end hydro_element;\n",
    };
    for (const std::string& c : cases)
        EXPECT_EXIT(setup(0.0, "", c), ::testing::ExitedWithCode(1), "Hydro element on main body pile");
}

// The pile at rest in a linear wave and a current: at every wet section the
// inertia and drag equal the closed form of a fixed cylinder,
// rho (1 + Ca) A a + 1/2 rho Cd D |u| u; dry sections carry nothing; the
// force the load linker applies follows the integral over the wet length.
TEST_F(HydroPile, FixedCylinderInLinearWave) {
    const airy wave{0.8, 7.0, 20.0};
    setup(0.3, waves_line("linear_waves", 0.8, 7.0, 20.0));
    hydro_element_type& e = elm();
    genlink_type& link = gen_mbdy_link::hydrolinks(1);
    link.totfrc.allocate(6);
    const double current = 0.3;  // along global -x: the waves run along global y
    const int nt = 16;
    double max_total = 0.0, max_err = 0.0, max_section = 0.0;
    for (int it = 0; it < nt; ++it) {
        const double t = wave.t * it / nt;
        global_vars::global.time = t;
        hydroload_calls::get_hydroload(true);
        int wet = 0;
        for (int k = 1; k <= e.nsections; ++k) {
            const hydro_section_type& s = e.sec(k);
            const vec3& p = s.point.pos_g;
            double u, w, ax, az, eta, pr;
            wave.at(p(2), -p(3), t, u, w, ax, az, eta, pr);
            const bool is_wet = p(3) > -eta + 1e-6 && p(3) <= 20.0 - 1e-6;
            // Water motion, global axes: the wave along global y and up, the current along -x.
            const vec3 fe = morison(s.point, vec3{-current, u, -w}, vec3{0.0, ax, -az});
            vec3 f{};
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) f(i) += s.point.tsg(i, j) * (s.fm(j) + s.fd(j));
            if (is_wet) {
                ++wet;
                for (int i = 1; i <= 3; ++i) EXPECT_NEAR(f(i), fe(i), 1e-10 * (1.0 + std::abs(fe(i)))) << t << " " << k;
                // The horizontal load of a vertical cylinder, to the pile's tilt.
                const double speed = std::hypot(current, u);
                EXPECT_NEAR(f(1), -0.5 * rho * speed * current, 3e-5 * (1.0 + std::abs(f(1))));
                EXPECT_NEAR(f(2), 2.0 * rho * area * ax + 0.5 * rho * speed * u, 3e-5 * (1.0 + std::abs(f(2))));
                max_section = std::max(max_section, std::abs(f(2)));
                EXPECT_NEAR(s.wpres, pr, 1e-6 * (1.0 + std::abs(pr)));
            } else {
                EXPECT_EQ(s.point.force_sec(1), 0.0);
                EXPECT_EQ(s.point.force_sec(2), 0.0);
                EXPECT_EQ(s.wpres, 0.0);
            }
        }
        EXPECT_GE(wet, 18);
        // The total along the waves against the integral from the sea bed to the surface.
        gen_mbdy_link::genlink_update_distforce(link);
        const double eta_pile = wave.a * std::cos(wave.omega() * t);
        double integral = 0.0;
        const int nq = 20000;
        const double z0 = -20.0, z1 = eta_pile, dz = (z1 - z0) / nq;
        for (int q = 0; q < nq; ++q) {
            const double zw = z0 + (q + 0.5) * dz;
            double u, w, ax, az, eta, pr;
            wave.at(0.0, zw, t, u, w, ax, az, eta, pr);
            integral += (2.0 * rho * area * ax + 0.5 * rho * std::hypot(current, u) * u) * dz;
        }
        max_total = std::max(max_total, std::abs(integral));
        max_err = std::max(max_err, std::abs(link.totfrc(2) - integral));
    }
    // Within what the 1 m section spacing allows at the moving surface: the
    // load of one metre of pile.
    EXPECT_LT(max_err, 1.0 * max_section) << max_err << " of " << max_total;
    EXPECT_GT(max_total, 10.0 * max_section);
}

// Added mass of the submerged 20 m: rho Ca A per metre in both transverse
// directions, and the axial added mass of a section rho pi D^3 / 12.
TEST_F(HydroPile, AddedMassInTheBody) {
    setup(0.0, "",
          "  begin hydro_element;\n    mbdy_name pile;\n    hydrosections uniform 26;\n    nsec 2;\n"
          "    sec 0 1.0 1.0 0.785398163397448 0.785398163397448 1.0 0.0;\n"
          "    sec 25 1.0 1.0 0.785398163397448 0.785398163397448 1.0 0.0 0 1.0 0 0 0 1;\n  end hydro_element;\n");
    const body_type& b = multibodyproto::strc.body(1);
    ASSERT_TRUE(b.mhydc.allocated());
    const double m_line = rho * 1.0 * area;
    EXPECT_NEAR(b.mhydcrr(1, 1), m_line * 20.0, 1e-9 * m_line * 20.0);
    EXPECT_NEAR(b.mhydcrr(2, 2), m_line * 20.0, 1e-9 * m_line * 20.0);
    // The last row's axial coefficient sits on the top section, out of the water.
    EXPECT_NEAR(b.mhydcrr(3, 3), 0.0, 1e-9);
    for (int i = 1; i <= b.mhydcrq.m; ++i)
        for (int j = 1; j <= b.mhydcrq.n; ++j) EXPECT_EQ(b.mhydcqr(j, i), b.mhydcrq(i, j));
    // Rotation about x of the body frame at the sea bed: the transverse added
    // mass at heights 0..20 m above it, integral of m z^2.
    EXPECT_NEAR(b.mhydcrr(4, 4), m_line * 20.0 * 20.0 * 20.0 / 3.0, 1e-9 * m_line * 8000.0 / 3.0);

    reset();
    setup(0.0, "",
          "  begin hydro_element;\n    mbdy_name pile;\n    hydrosections uniform 26;\n    nsec 2;\n"
          "    sec 0 1.0 1.0 0.785398163397448 0.785398163397448 1.0 0.0;\n"
          "    sec 10 1.0 1.0 0.785398163397448 0.785398163397448 1.0 0.0 0 1.0 0;\n  end hydro_element;\n");
    EXPECT_NEAR(multibodyproto::strc.body(1).mhydcrr(3, 3), rho * pi / 12.0, 1e-12);
}

// End to end: the pile in a wave and a current through a few steps of the
// time loop; at the last evaluation every wet section carries the loads of
// the closed form at its place.
TEST_F(HydroPile, TimeLoopInLinearWave) {
    const airy wave{0.8, 7.0, 20.0};
    const int errors = logging::error_lines;
    dll_test::captured_log log(dir);
    const std::string path = write_model(0.3, waves_line("linear_waves", 0.8, 7.0, 20.0));
    multibodyproto::readinput(path);
    read_host_blocks(simulation_block(0.4, 0.1) + "exit;\n");
    multibodyproto::initialize();
    ASSERT_TRUE(multibodyproto::strc.body(1).mhydc.allocated());
    EXPECT_GT(multibodyproto::strc.body(1).mhydcrr(1, 1), 0.0);
    multibodyproto::simulate();
    EXPECT_EQ(global_vars::global.timestep_nr, 4);
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    EXPECT_EQ(logging::error_lines, errors);
    EXPECT_FALSE(quenmarglobals::error_flag);
    const double t = global_vars::global.time;
    EXPECT_NEAR(t, 0.4, 1e-12);
    const hydro_element_type& e = elm();
    int wet = 0;
    for (int k = 1; k <= e.nsections; ++k) {
        const hydro_section_type& s = e.sec(k);
        const vec3& p = s.point.pos_g;
        double u, w, ax, az, eta, pr;
        wave.at(p(2), -p(3), t, u, w, ax, az, eta, pr);
        vec3 f{};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) f(i) += s.point.tsg(i, j) * (s.fm(j) + s.fd(j));
        if (p(3) > -eta + 1e-3 && p(3) < 20.0 - 1e-3) {
            ++wet;
            const vec3 fe = morison(s.point, vec3{-0.3, u, -w}, vec3{0.0, ax, -az});
            for (int i = 1; i <= 3; ++i) EXPECT_NEAR(f(i), fe(i), 1e-9 * (1.0 + std::abs(fe(i)))) << k;
            const double speed = std::hypot(0.3, u);
            EXPECT_NEAR(f(2), 2.0 * rho * area * ax + 0.5 * rho * speed * u, 1e-3 * (1.0 + std::abs(f(2))));
        } else if (p(3) < -eta - 1e-3) {
            EXPECT_EQ(f(1), 0.0);
        }
    }
    EXPECT_GE(wet, 18);
}

}  // namespace
