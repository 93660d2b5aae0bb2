// Frozen-wake torque and thrust gradients of a whole rotor run through the
// program, against the blade elements of its own steady state: each section
// keeps its induced velocities (a U axially, a' Omega r tangentially) while
// the pitch or the rotor speed changes, so that only the angle of attack and
// the relative speed of the section change.
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "utils/io/logging.h"
#include "tests/support/test_data.h"

namespace {

using driver_test::DriverTest;
using driver_test::read_file;
using driver_test::read_lines;
using driver_test::read_table;
using driver_test::write_text;

const std::filesystem::path momentum = std::filesystem::path(test_support::test_data_dir()) / "physics_rotor" / "momentum";

// The steady state of one section as the induction file gives it.
struct section_state {
    double s, a, ap, phi, alpha, w, r, chord, cl, cd;
};

// Lift and drag of the rotor's airfoil: its table (angle of attack in deg)
// interpolated linearly, the first of its two equal thicknesses.
struct airfoil {
    std::vector<double> aoa, cl, cd;
    explicit airfoil(const std::string& pc_file) {
        std::ifstream f(pc_file);
        std::string line;
        std::getline(f, line);
        std::getline(f, line);
        int set = 0, n = 0;
        f >> set >> n;
        std::getline(f, line);
        for (int i = 0; i < n; ++i) {
            double x, l, d, m;
            f >> x >> l >> d >> m;
            aoa.push_back(x);
            cl.push_back(l);
            cd.push_back(d);
        }
    }
    static double interp(const std::vector<double>& x, const std::vector<double>& y, double v) {
        std::size_t k = 1;
        while (k + 1 < x.size() && x[k] < v) ++k;
        const double t = (v - x[k - 1]) / (x[k] - x[k - 1]);
        return y[k - 1] + t * (y[k] - y[k - 1]);
    }
    double lift(double alpha) const { return interp(aoa, cl, alpha * 180.0 / std::acos(-1.0)); }
    double drag(double alpha) const { return interp(aoa, cd, alpha * 180.0 / std::acos(-1.0)); }
};

class RotorGradients : public DriverTest {
protected:
    // The momentum-theory rotor with the operational points `points` (wind
    // speed [m/s], pitch [deg], rotor speed [rpm]) and the gradients switched on.
    void run_rotor(const std::vector<std::array<double, 3>>& points, bool induction = true) {
        work_ = path("gradients");
        driver_test::copy_model(momentum, work_);
        std::string op = std::to_string(points.size()) + "   wind speed [m/s]  pitch [deg]  rotor speed [rpm]\n";
        for (const auto& p : points)
            op += std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + "\n";
        write_text(work_ + "/data/rotor_op.dat", op);
        std::string model = read_file(work_ + "/rotor.wmx");
        model = std::regex_replace(model, std::regex("compute_steadystate nobladedeform;"),
                                   std::string("compute_steadystate nobladedeform tipcorrect ") +
                                       (induction ? "induction" : "noinduction") + " gradients;");
        write_text(work_ + "/rotor.wmx", model);
        driver_test::run_program(work_, {"rotor.wmx"}, path("console.txt"));
        for (const auto& l : read_lines(work_ + "/rotor.log")) ASSERT_FALSE(logging::is_error_line(l)) << l;
    }
    std::vector<section_state> sections(double wind_speed) {
        std::vector<section_state> out;
        const auto ind = read_table(work_ + "/rotor_u" + std::to_string(std::lround(1000.0 * wind_speed)) + ".ind");
        for (const auto& row : ind) {
            EXPECT_GE(row.size(), 34u);
            if (row.size() < 34u) break;
            out.push_back({row[0], row[1], row[2], row[3], row[4], row[5], std::hypot(row[13], row[15]), row[31],
                           row[16], row[17]});
        }
        return out;
    }
    std::string work_;
};

constexpr double rho = 1.225, blades = 3.0, blade_length = 16.0;

// Tangential (torque-wise) and axial force per unit span of a section whose
// pitch grows by dtheta and whose rotor speed grows by domega, its induced
// velocities held: V_a = W sin(phi) stays, V_t = W cos(phi) + r domega.
void section_loads(const section_state& s, const airfoil& af, double dtheta, double domega, double& ft, double& fa) {
    const double va = s.w * std::sin(s.phi);
    const double vt = s.w * std::cos(s.phi) + s.r * domega;
    const double w2 = va * va + vt * vt;
    const double phi = std::atan2(va, vt);
    const double alpha = s.alpha + (phi - s.phi) - dtheta;
    const double q = 0.5 * rho * s.chord * w2;
    const double cl = af.lift(alpha), cd = af.drag(alpha);
    ft = q * (cl * std::sin(phi) - cd * std::cos(phi));
    fa = q * (cl * std::cos(phi) + cd * std::sin(phi));
}

// Rotor torque and thrust of the sections' loads spread linearly along the
// blade and falling to zero at its root and tip; the arm is the radius of
// the section's aerodynamic centre, linear between the sections too.
void rotor_loads(const std::vector<section_state>& secs, const airfoil& af, double dtheta, double domega, double& q,
                 double& t) {
    std::vector<double> s{0.0}, r{secs.front().r - secs.front().s}, ft{0.0}, fa{0.0};
    for (const auto& sec : secs) {
        double a = 0.0, b = 0.0;
        section_loads(sec, af, dtheta, domega, a, b);
        s.push_back(sec.s);
        r.push_back(sec.r);
        ft.push_back(a);
        fa.push_back(b);
    }
    s.push_back(blade_length);
    r.push_back(secs.back().r + blade_length - secs.back().s);
    ft.push_back(0.0);
    fa.push_back(0.0);
    q = t = 0.0;
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
        const double h = s[i + 1] - s[i];
        q += h / 6.0 * (2.0 * ft[i] * r[i] + ft[i] * r[i + 1] + ft[i + 1] * r[i] + 2.0 * ft[i + 1] * r[i + 1]);
        t += h / 2.0 * (fa[i] + fa[i + 1]);
    }
    q *= blades;
    t *= blades;
}

// The blade-element derivatives in closed form: with the induced velocities
// held, dalpha/dtheta = -1 and, per unit rotor speed, dW^2 = 2 V_t r and
// dphi = -V_a r / W^2.
void section_slopes(const section_state& s, double clp, double cdp, double& dft_dtheta, double& dfa_dtheta,
                    double& dft_domega, double& dfa_domega) {
    const double q = 0.5 * rho * s.chord * s.w * s.w;
    const double sn = std::sin(s.phi), cs = std::cos(s.phi);
    dft_dtheta = -q * (clp * sn - cdp * cs);
    dfa_dtheta = -q * (clp * cs + cdp * sn);
    const double vt = s.w * cs, va = s.w * sn;
    const double dw2 = 2.0 * vt * s.r, dphi = -va * s.r / (s.w * s.w);
    const double k = 0.5 * rho * s.chord;
    dft_domega = k * (dw2 * (s.cl * sn - s.cd * cs) +
                      s.w * s.w * (clp * dphi * sn + s.cl * cs * dphi - cdp * dphi * cs + s.cd * sn * dphi));
    dfa_domega = k * (dw2 * (s.cl * cs + s.cd * sn) +
                      s.w * s.w * (clp * dphi * cs - s.cl * sn * dphi + cdp * dphi * sn + s.cd * cs * dphi));
}

// A low-pitch point (the design point, 8 m/s at 0 deg) and a high-pitch
// point (16 m/s at 12 deg) of the momentum-theory rotor: lift slope 2 pi and
// no drag. The program's frozen-wake gradients of the power file ("FW grad:"
// columns, pitch angles positive toward feather) against the blade-element
// sums in closed form and against central differences of the blade-element
// loads; the two independent values agree with each other to 1e-4.
TEST_F(RotorGradients, FrozenWakeGradientsFollowTheBladeElements) {
    const double rpm = 30.5577490736;
    run_rotor({{8.0, 0.0, rpm}, {16.0, 12.0, rpm}});
    const airfoil af(work_ + "/data/rotor_pc.dat");
    const auto pwr = read_table(work_ + "/rotor.pwr");
    ASSERT_EQ(pwr.size(), 2u);
    const double pi = std::acos(-1.0), deg = pi / 180.0, radrpm = 30.0 / pi;
    for (std::size_t ip = 0; ip < pwr.size(); ++ip) {
        const auto& p = pwr[ip];
        ASSERT_GE(p.size(), 29u);
        SCOPED_TRACE("wind speed " + std::to_string(p[0]));
        const auto secs = sections(p[0]);
        ASSERT_EQ(secs.size(), 26u);

        // Closed form, section slopes of the table at each angle of attack.
        double dq_dtheta = 0.0, dt_dtheta = 0.0, dq_domega = 0.0, dt_domega = 0.0;
        {
            std::vector<double> s{0.0}, r{secs.front().r - secs.front().s}, g1{0.0}, g2{0.0}, g3{0.0}, g4{0.0};
            for (const auto& sec : secs) {
                const double h = 1.0e-4;
                const double clp = (af.lift(sec.alpha + h) - af.lift(sec.alpha - h)) / (2.0 * h);
                const double cdp = (af.drag(sec.alpha + h) - af.drag(sec.alpha - h)) / (2.0 * h);
                EXPECT_NEAR(clp, 2.0 * pi, 1e-3);
                double a, b, c, d;
                section_slopes(sec, clp, cdp, a, b, c, d);
                s.push_back(sec.s);
                r.push_back(sec.r);
                g1.push_back(a);
                g2.push_back(b);
                g3.push_back(c);
                g4.push_back(d);
            }
            s.push_back(blade_length);
            r.push_back(secs.back().r + blade_length - secs.back().s);
            for (auto* g : {&g1, &g2, &g3, &g4}) g->push_back(0.0);
            auto moment = [&](const std::vector<double>& f) {
                double m = 0.0;
                for (std::size_t i = 0; i + 1 < s.size(); ++i)
                    m += (s[i + 1] - s[i]) / 6.0 *
                         (2.0 * f[i] * r[i] + f[i] * r[i + 1] + f[i + 1] * r[i] + 2.0 * f[i + 1] * r[i + 1]);
                return blades * m;
            };
            auto sum = [&](const std::vector<double>& f) {
                double m = 0.0;
                for (std::size_t i = 0; i + 1 < s.size(); ++i) m += (s[i + 1] - s[i]) / 2.0 * (f[i] + f[i + 1]);
                return blades * m;
            };
            dq_dtheta = moment(g1);
            dt_dtheta = sum(g2);
            dq_domega = moment(g3);
            dt_domega = sum(g4);
        }
        // Central differences of the nonlinear blade-element loads.
        const double ht = 1.0e-4, ho = 1.0e-4;
        double qp, tp, qm, tm;
        rotor_loads(secs, af, ht, 0.0, qp, tp);
        rotor_loads(secs, af, -ht, 0.0, qm, tm);
        const double fd_q_theta = (qp - qm) / (2.0 * ht), fd_t_theta = (tp - tm) / (2.0 * ht);
        rotor_loads(secs, af, 0.0, ho, qp, tp);
        rotor_loads(secs, af, 0.0, -ho, qm, tm);
        const double fd_q_omega = (qp - qm) / (2.0 * ho), fd_t_omega = (tp - tm) / (2.0 * ho);
        EXPECT_NEAR(fd_q_theta, dq_dtheta, 1e-4 * std::fabs(dq_dtheta));
        EXPECT_NEAR(fd_t_theta, dt_dtheta, 1e-4 * std::fabs(dt_dtheta));
        EXPECT_NEAR(fd_q_omega, dq_domega, 1e-4 * std::fabs(dq_domega));
        EXPECT_NEAR(fd_t_omega, dt_domega, 1e-4 * std::fabs(dt_domega));
        // More pitch toward feather lowers torque and thrust. At the design
        // point a faster rotor sees more thrust; at the high-pitch point the
        // tip sections work at negative angles of attack, and less.
        EXPECT_LT(dq_dtheta, 0.0);
        EXPECT_LT(dt_dtheta, 0.0);
        EXPECT_GT(dt_domega * (ip == 0 ? 1.0 : -1.0), 0.0);

        // The power file: kNm/deg, kN/deg, kNm/rpm and kN/rpm.
        const double fw_q_theta = p[21] * 1000.0 / deg, fw_t_theta = p[24] * 1000.0 / deg;
        const double fw_q_omega = p[23] * 1000.0 * radrpm, fw_t_omega = p[26] * 1000.0 * radrpm;
        EXPECT_NEAR(fw_q_theta, dq_dtheta, 0.01 * std::fabs(dq_dtheta));
        EXPECT_NEAR(fw_t_theta, dt_dtheta, 0.01 * std::fabs(dt_dtheta));
        EXPECT_NEAR(fw_q_omega, dq_domega, 0.01 * std::fabs(dq_domega));
        EXPECT_NEAR(fw_t_omega, dt_domega, 0.01 * std::fabs(dt_domega));
    }
}

// Without induction the wake holds nothing at any pitch or rotor speed, so
// the frozen-wake gradients are the derivatives of the program's own steady
// loads: central differences of the torque and thrust of neighbouring
// points of the power file, by 0.05 deg of pitch and 0.05 rpm of rotor speed.
// The gradients are formed at the sections and the steady loads spread
// between them: the two agree to a few tenths of a percent.
TEST_F(RotorGradients, WithoutInductionTheGradientsAreDifferencesOfTheSteadyLoads) {
    const double rpm = 30.5577490736, h = 0.05;
    std::vector<std::array<double, 3>> points;
    for (const auto& p : {std::array<double, 2>{8.0, 0.0}, std::array<double, 2>{16.0, 12.0}}) {
        points.push_back({p[0], p[1] - h, rpm});
        points.push_back({p[0], p[1], rpm});
        points.push_back({p[0], p[1] + h, rpm});
        points.push_back({p[0], p[1], rpm - h});
        points.push_back({p[0], p[1], rpm + h});
    }
    run_rotor(points, false);
    const auto pwr = read_table(work_ + "/rotor.pwr");
    ASSERT_EQ(pwr.size(), points.size());
    for (std::size_t k = 0; k < pwr.size(); k += 5) {
        SCOPED_TRACE("wind speed " + std::to_string(pwr[k][0]));
        for (std::size_t i = k; i < k + 5; ++i) ASSERT_GE(pwr[i].size(), 29u);
        const auto& mid = pwr[k + 1];
        // Torque [kNm] and thrust [kN] by pitch [deg] and by rotor speed [rpm].
        const double dq_dtheta = (pwr[k + 2][28] - pwr[k][28]) / (2.0 * h);
        const double dt_dtheta = (pwr[k + 2][2] - pwr[k][2]) / (2.0 * h);
        const double dq_domega = (pwr[k + 4][28] - pwr[k + 3][28]) / (2.0 * h);
        const double dt_domega = (pwr[k + 4][2] - pwr[k + 3][2]) / (2.0 * h);
        EXPECT_NEAR(mid[21], dq_dtheta, 0.01 * std::fabs(dq_dtheta));
        EXPECT_NEAR(mid[24], dt_dtheta, 0.01 * std::fabs(dt_dtheta));
        EXPECT_NEAR(mid[23], dq_domega, 0.01 * std::fabs(dq_domega));
        EXPECT_NEAR(mid[26], dt_domega, 0.01 * std::fabs(dt_domega));
    }
}

}  // namespace
