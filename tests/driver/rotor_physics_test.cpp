// Physics of whole rotor models run through the program: the steady state
// of a rigid rotor against actuator-disc momentum theory, the static torsion
// of a blade under its pitching moment, and the whirling blade modes of an
// isotropic rotor in multi-blade coordinates.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "utils/io/logging.h"
#include "tests/support/test_data.h"

namespace {

using driver_test::DriverTest;
using driver_test::read_lines;
using driver_test::read_table;

const std::filesystem::path models = std::filesystem::path(test_support::test_data_dir()) / "physics_rotor";

class RotorPhysics : public DriverTest {
protected:
    // Copies the model folder `name` and runs its model file `model`; the
    // log of the run is returned.
    std::vector<std::string> run_model(const std::string& name, const std::string& model) {
        work_ = path(name);
        driver_test::copy_model(models / name, work_);
        driver_test::run_program(work_, {model}, path("console.txt"));
        return read_lines(work_ + "/" + std::filesystem::path(model).stem().string() + ".log");
    }
    std::string work_;
};

// A three-bladed rotor of radius R = 20 m on a hub of radius 4 m, without
// tilt, cone, gravity or blade deflection, in a uniform wind of 8 m/s at
// 3.2 rad/s. The airfoil has a lift slope of 2 pi and no drag; the chord and
// twist of every section are chosen so that blade element and momentum
// theory meet at a uniform axial induction a = 0.25 and an angle of attack of
// 6 deg (the design rules stand in the model file). Tip loss is switched off
// in the aero block, and the a-CT relation of the induction is the momentum
// relation CT = 4 a (1 - a).
//
// Per annulus of radius r (the quarter-chord point's distance from the axis)
// momentum theory gives the thrust dT = 4 a (1 - a) rho U^2 pi r dr for all
// blades, the angular momentum balance a'(1 + a') = a (1 - a) / (Omega r / U)^2
// without drag, and the power dP = 4 a (1 - a)^2 / (1 + a') rho U^3 pi r dr.
TEST_F(RotorPhysics, RigidRotorWithoutTipLossObeysMomentumTheory) {
    const auto log = run_model("momentum", "rotor.wmx");
    for (const auto& l : log) ASSERT_FALSE(logging::is_error_line(l)) << l;

    const double pi = std::acos(-1.0);
    const double rho = 1.225, u = 8.0, blades = 3.0, radius = 20.0, hub = 4.0, length = 16.0;
    const double omega = 30.5577490736 * pi / 30.0;  // rpm of the operational data file
    const double a0 = 0.25, alpha0 = 6.0 * pi / 180.0;
    // The induction converges to the BEM tolerance 1e-6 of the change per
    // iteration at a relaxation of 0.02; the files hold six digits.
    const double tol_a = 1.0e-6 / 0.02;

    const auto ind = read_table(work_ + "/rotor_u8000.ind");
    ASSERT_EQ(ind.size(), 26u);  // the 28 blade-layout points less the two ends
    double thrust = 0.0, power = 0.0, s_prev = 0.0, dt_prev = 0.0, dp_prev = 0.0;
    for (std::size_t i = 0; i < ind.size(); ++i) {
        const auto& row = ind[i];
        ASSERT_GE(row.size(), 34u);
        const double s = row[0], a = row[1], ap = row[2], phi = row[3], alpha = row[4], fy = row[7];
        const double x_ac = row[13], z_ac = row[15];
        const double r = std::hypot(x_ac, z_ac);
        SCOPED_TRACE("section at s = " + std::to_string(s));
        EXPECT_NEAR(z_ac, hub + s, 1e-5);
        // The design point: uniform induction at the design angle of attack.
        EXPECT_NEAR(a, a0, tol_a);
        EXPECT_NEAR(alpha, alpha0, 1e-5);
        // Blade element thrust of all blades on the annulus against momentum theory.
        const double ct = 4.0 * a * (1.0 - a);
        EXPECT_NEAR(blades * fy / (rho * u * u * pi * r), ct, 2.0 * tol_a);
        EXPECT_NEAR(row[32], ct, 2.0 * tol_a);
        // Wake rotation and the flow angle at the half-chord radius.
        const double lambda = omega * r / u;
        EXPECT_NEAR(ap * (1.0 + ap), a * (1.0 - a) / (lambda * lambda), 1e-6);
        EXPECT_NEAR(std::tan(phi), (1.0 - a) * u / ((1.0 + ap) * omega * z_ac), 1e-5);
        // Power of the annulus without drag.
        EXPECT_NEAR(row[33], ct * (1.0 - a) / (1.0 + ap), 2.0 * tol_a);

        // Momentum-theory thrust and power of the rotor, summed annulus by
        // annulus (the two ends take the value of the section next to them).
        const double dt = ct * rho * u * u * pi * r;
        const double dp = ct * (1.0 - a) / (1.0 + ap) * rho * u * u * u * pi * r;
        if (i == 0) {
            thrust += s * dt;
            power += s * dp;
        } else {
            thrust += (s - s_prev) * (dt + dt_prev) / 2.0;
            power += (s - s_prev) * (dp + dp_prev) / 2.0;
        }
        if (i + 1 == ind.size()) {
            thrust += (length - s) * dt;
            power += (length - s) * dp;
        }
        s_prev = s, dt_prev = dt, dp_prev = dp;
    }

    const auto pwr = read_table(work_ + "/rotor.pwr");
    ASSERT_EQ(pwr.size(), 1u);
    ASSERT_GE(pwr[0].size(), 5u);
    const auto& p = pwr[0];
    EXPECT_DOUBLE_EQ(p[0], u);
    EXPECT_NEAR(p[2] * 1000.0, thrust, 1e-4 * thrust);
    EXPECT_NEAR(p[1] * 1000.0, power, 2e-4 * power);
    const double area = pi * radius * radius;
    EXPECT_NEAR(p[4], 2.0 * p[2] * 1000.0 / (rho * area * u * u), 1e-7);
    EXPECT_NEAR(p[3], 2.0 * p[1] * 1000.0 / (rho * area * u * u * u), 1e-7);
    // The rotor as an actuator disc with a hole of the hub's radius: the
    // quarter-chord points lie up to 0.1 percent of the area further out.
    const double disc = 1.0 - (hub / radius) * (hub / radius);
    EXPECT_NEAR(p[4], 4.0 * a0 * (1.0 - a0) * disc, 1.5e-3 * p[4]);
    // C_P = 4 a (1 - a)^2 less the wake rotation, which takes at most the
    // factor 1 / (1 + a') of the root (a' = 0.066 there).
    EXPECT_LT(p[3], 4.0 * a0 * (1.0 - a0) * (1.0 - a0) * disc);
    EXPECT_GT(p[3], 4.0 * a0 * (1.0 - a0) * (1.0 - a0) * disc / 1.066);
}

// A three-bladed rotor (radius 20 m, hub radius 4 m, no tilt, cone or
// gravity) whose straight, untwisted blades of chord c = 1 m are stiff in
// bending and extension but have the torsional stiffness GJ = 2e5 N m2 about
// their half-chord line. The airfoil has no lift and the pitching-moment
// coefficient Cm = -0.1 (nose down) at every angle of attack; its drag of 1e-4
// only lets the steady state solve the blade elements again on the twisted
// blade. Nothing is induced, and a section at radius r carries the moment
// m = 0.5 rho (U^2 + (Omega r)^2) c^2 Cm per unit span about the span axis.
//
// Clamped at the pitch bearing, the blade twists by theta(s) =
// int_0^L m(y) min(y, s) dy / GJ at the curve length s (the torsional
// moment M_t(s) = int_s^L m dy integrated over GJ from the root). A nose-down
// moment turns the leading edge upwind, toward feather: the angle of attack
// falls by the twist below the inflow angle of the untwisted blade.
TEST_F(RotorPhysics, BladeTorsionUnderPitchingMomentFollowsClosedForm) {
    const auto log = run_model("torsion", "torsion.wmx");
    for (const auto& l : log) ASSERT_FALSE(logging::is_error_line(l)) << l;

    const double rho = 1.225, u = 8.0, hub = 4.0, length = 16.0, chord = 1.0, cm = -0.1, gj = 2.0e5;
    const double omega = 30.5577490736 * std::acos(-1.0) / 30.0;
    // The blade's aerodynamic sections lie from 0.5 m to 15.5 m; the blade
    // carries the load of its outermost sections beyond them.
    const double s_first = 0.5, s_last = 15.5;
    auto moment = [&](double y) {
        const double r = hub + std::clamp(y, s_first, s_last);
        return 0.5 * rho * (u * u + omega * omega * r * r) * chord * chord * cm;
    };
    // Simpson's rule on steps of 0.01 m, which hold every kink of the integrands.
    auto integral = [&](auto&& f) {
        const int n = 1600;
        const double h = length / n;
        double sum = f(0.0) + f(length);
        for (int i = 1; i < n; ++i) sum += (i % 2 == 1 ? 4.0 : 2.0) * f(i * h);
        return sum * h / 3.0;
    };
    auto twist = [&](double s) { return integral([&](double y) { return moment(y) * std::min(y, s); }) / gj; };
    const double root_moment = integral(moment);
    const double tip_twist = twist(length);
    // The hand value: M_t(0) = 0.5 rho c^2 Cm (U^2 L + Omega^2 ((L + h)^3 - h^3) / 3) = -1721.9 N m
    // for the load out to the tip, 0.1 percent more than with the outermost 0.5 m carried by the last section.
    EXPECT_NEAR(root_moment, 0.5 * rho * cm * (u * u * length + omega * omega * (8000.0 - 64.0) / 3.0), 2.0e-3 * 1721.9);

    const auto ind = read_table(work_ + "/torsion_u8000.ind");
    ASSERT_EQ(ind.size(), 31u);
    for (const auto& row : ind) {
        ASSERT_GE(row.size(), 16u);
        const double s = row[0], a = row[1], phi = row[3], alpha = row[4], x_ac = row[13], y_ac = row[14];
        SCOPED_TRACE("section at s = " + std::to_string(s));
        EXPECT_LT(std::abs(a), 1.0e-4);
        // The aerodynamic centre, a quarter chord ahead of the elastic axis,
        // turns with the section: upwind (-y) for a nose-down twist.
        const double turn = std::atan2(y_ac, x_ac);
        EXPECT_NEAR(std::hypot(x_ac, y_ac), chord / 4.0, 2.0e-6);
        EXPECT_LT(turn, 0.0);
        // The angle of attack carries the twist: toward feather, lower.
        EXPECT_NEAR(alpha - phi, turn, 2.0e-6);
        // The element's twist varies linearly between its nodes, one metre
        // apart: the closed form at the nodes, interpolated between them.
        const double s0 = std::floor(s), s1 = std::ceil(s);
        const double expected = s1 == s0 ? twist(s0) : twist(s0) + (twist(s1) - twist(s0)) * (s - s0) / (s1 - s0);
        EXPECT_NEAR(alpha - phi, expected, 3.0e-4 * std::abs(tip_twist));
    }

    // The pitching moment of one blade at its bearing, as the power file gives it.
    const auto pwr = read_table(work_ + "/torsion.pwr");
    ASSERT_EQ(pwr.size(), 1u);
    ASSERT_GE(pwr[0].size(), 6u);
    EXPECT_NEAR(pwr[0][5], root_moment, 1.0e-3 * std::abs(root_moment));
}

// The tracked modes of a frequency and damping file written in full
// precision: angular frequency [rad/s] and real part [1/s] of each mode at
// the first operational point.
struct tracked_mode {
    double omega = 0.0;
    double real = 0.0;
};
std::vector<tracked_mode> tracked_modes(const std::string& path) {
    const auto rows = read_table(path);
    std::vector<tracked_mode> modes;
    if (rows.empty() || rows[0].size() < 4 || (rows[0].size() - 1) % 3 != 0) return modes;
    const auto& r = rows[0];
    const std::size_t m = (r.size() - 1) / 3;
    for (std::size_t k = 0; k < m; ++k) modes.push_back({2.0 * std::acos(-1.0) * r[1 + k], r[1 + 2 * m + k]});
    return modes;
}

// The position of the mode whose frequency lies nearest to `omega`.
std::size_t nearest_mode(const std::vector<tracked_mode>& modes, double omega) {
    std::size_t best = 0;
    for (std::size_t k = 1; k < modes.size(); ++k)
        if (std::abs(modes[k].omega - omega) < std::abs(modes[best].omega - omega)) best = k;
    return best;
}

// Number of eigenvalues in an eigenvalue file.
std::size_t eigenvalue_count(const std::string& path) {
    std::size_t n = 0;
    for (const auto& row : read_table(path))
        if (row.size() == 2) ++n;
    return n;
}

// Magnitudes of the rotor motions of the modal amplitude table, each mode
// scaled to its largest: symmetric, backward and forward whirl of the blade
// tip's edge and flap motion, at the first operational point.
struct whirl_content {
    double sym = 0.0, bw = 0.0, fw = 0.0;
};
struct blade_tip_motion {
    whirl_content edge, flap;
};
std::vector<blade_tip_motion> rotor_motions(const std::string& path, std::size_t nmodes) {
    const auto rows = read_table(path);
    std::vector<blade_tip_motion> m;
    // Per mode 15 motions of magnitude and phase: tower 3, shaft 3, then edge,
    // flap and torsion, each symmetric, backward and forward.
    if (rows.empty() || rows[0].size() < 1 + 30 * nmodes) return m;
    const auto& r = rows[0];
    for (std::size_t k = 0; k < nmodes; ++k) {
        auto amp = [&](std::size_t d) { return r[1 + 30 * k + 2 * d]; };
        m.push_back({{amp(6), amp(7), amp(8)}, {amp(9), amp(10), amp(11)}});
    }
    return m;
}

class WhirlModes : public RotorPhysics {
protected:
    // Runs the whirl model at the air density `density` [kg/m3].
    std::vector<std::string> run_whirl(const std::string& density) {
        work_ = path("whirl");
        driver_test::copy_model(models / "whirl", work_);
        const std::string model = work_ + "/whirl.wmx";
        const std::string text = std::regex_replace(driver_test::read_file(model), std::regex("density [0-9.]+;"),
                                                    "density " + density + ";");
        driver_test::write_text(model, text);
        driver_test::run_program(work_, {"whirl.wmx"}, path("console.txt"));
        return read_lines(work_ + "/whirl.log");
    }

    // The blade modes `blade_modes` (positions in the blade's file) in the
    // turbine's result: the collective mode at the blade's eigenvalue, the
    // backward and forward whirl at that eigenvalue -/+ i Omega, each within
    // `tol` [1/s] in both parts, their rotor motion of the right kind (the
    // other kinds below `purity`).
    void check_whirl(const std::vector<std::size_t>& blade_modes, double tol, double purity = 1e-6) {
        const double omega = 30.5577490736 * std::acos(-1.0) / 30.0;  // rpm of the operational data file
        const auto blade = tracked_modes(work_ + "/whirl_Blade.cmb");
        const auto rotor = tracked_modes(work_ + "/whirl.cmb");
        ASSERT_EQ(blade.size(), 8u);
        ASSERT_EQ(rotor.size(), 24u);
        const auto motion = rotor_motions(work_ + "/whirl.amp", rotor.size());
        ASSERT_EQ(motion.size(), rotor.size());

        // Tower and shaft are locked and have no bearings: the turbine holds
        // the three multi-blade copies of the blade's states and nothing else.
        const std::size_t nb = eigenvalue_count(work_ + "/whirl_Eigenvalues_Blade_ops_1.dat");
        ASSERT_GT(nb, 0u);
        EXPECT_EQ(eigenvalue_count(work_ + "/whirl_Eigenvalues_ops_1.dat"), 3 * nb);

        for (const std::size_t j : blade_modes) {
            const tracked_mode b = blade[j];
            // The first flap mode moves the tips out of the rotor plane, the
            // first edge mode in it.
            const bool flap = j == 0;
            SCOPED_TRACE(std::string(flap ? "flap" : "edge") + " mode of the blade at " + std::to_string(b.omega) +
                         " rad/s");
            struct whirl_case {
                const char* name;
                double shift;                       // of the frequency, in units of Omega
                double whirl_content::*kind;        // the motion that carries the mode
            };
            const whirl_case cases[] = {{"collective", 0.0, &whirl_content::sym},
                                        {"backward whirl", -1.0, &whirl_content::bw},
                                        {"forward whirl", 1.0, &whirl_content::fw}};
            for (const auto& c : cases) {
                SCOPED_TRACE(c.name);
                const std::size_t k = nearest_mode(rotor, b.omega + c.shift * omega);
                EXPECT_NEAR(rotor[k].omega, b.omega + c.shift * omega, tol);
                // The same damping in the fixed frame as in the rotating one.
                EXPECT_NEAR(rotor[k].real, b.real, tol);
                // The tips move in one multi-blade pattern only.
                const whirl_content& main = flap ? motion[k].flap : motion[k].edge;
                const whirl_content& other = flap ? motion[k].edge : motion[k].flap;
                EXPECT_NEAR(main.*c.kind, 1.0, 1e-12);
                for (const whirl_content* w : {&main, &other}) {
                    for (auto kind : {&whirl_content::sym, &whirl_content::bw, &whirl_content::fw}) {
                        if (kind != c.kind) {
                            EXPECT_LT(w->*kind, purity);
                        }
                    }
                }
            }
        }
    }
};

// An isotropic three-bladed rotor on a rigid support (tests/data/physics_rotor/whirl):
// with q = a0 + a1 cos psi + b1 sin psi, psi = Omega t, the equations of the
// cosine and sine coordinates are those of one blade seen from the fixed
// frame, so that each eigenvalue lambda of the blade in the rotating frame
// becomes lambda (collective) and lambda -/+ i Omega (backward and forward
// whirl, the tip pattern turning against and with the rotor) exactly. The
// blade's eigenvalues come from the analysis of the blade alone in the
// rotating frame; both analyses run in the same program run.
//
// The blades carry structural damping: the pair has the damping of the
// blade mode only when the damping acts in the rotating frame (acting in the
// fixed frame, the damping of the first flap mode splits the pair by
// Omega c / 2 m omega = 0.06 1/s). The transformation is exact, so the
// tolerance, 1e-9 1/s, is the eigen-solutions' accuracy with a margin (they
// agree to 1e-11); with the blade's Coriolis coupling of the cosine and sine
// coordinates symmetric instead of skew, the flap pair sat 5e-7 1/s off.
TEST_F(WhirlModes, FlapAndEdgeModesWhirlAtTheRotorSpeedWithTheBladeDamping) {
    const auto log = run_whirl("0.001");
    for (const auto& l : log) ASSERT_FALSE(logging::is_error_line(l)) << l;
    check_whirl({0, 1}, 1e-9);
}

// The same rotor in air of standard density. The multi-blade coupling of the
// aerodynamic loads and of the dynamic-stall state equations takes every
// rotating-frame velocity term (the velocities of the aerodynamic centre and
// of the three-quarter-chord point and the pitch rate) by the rotor speed,
// and the structure's the blade's Coriolis damping, so that the whirl pairs
// sit exactly at the blade modes' places: within the eigen-solutions'
// accuracy, 1e-9 1/s, for the flap mode, whose aerodynamic damping is large,
// and for the edge mode, each pair's tips moving in its own pattern to within
// 2e-4. Coupled by the velocity of the aerodynamic centre alone, the flap
// pairs sat 0.02 rad/s and 0.03 1/s off, the edge pairs 1e-3 1/s; with the
// Coriolis coupling symmetric instead of skew, the flap pairs sat 4e-4 rad/s
// and 8e-4 1/s off, the edge pairs 1e-5 1/s.
TEST_F(WhirlModes, BladeModesWhirlAtTheRotorSpeedInStandardAir) {
    const auto log = run_whirl("1.225");
    for (const auto& l : log) ASSERT_FALSE(logging::is_error_line(l)) << l;
    check_whirl({0, 1}, 1e-9, 2e-4);
}

}  // namespace
