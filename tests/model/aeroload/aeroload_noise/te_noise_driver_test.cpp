// The trailing-edge noise model: its work tables, the profile tables and
// wall law, the turbulence across the layer, and the spectrum routine's
// checks, observer geometry, grid, diagnostic file and far-field factors.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"
#include "tests/model/aeroload/aeroload_noise/noise_rotor_support.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"
#include "utils/utils/ffmt.h"

namespace {

namespace te = trailing_edge_noise_model;
namespace fs = std::filesystem;
const double pi = 3.141592653589793;

void set_air() {
    noise_annex_mod::c0p = 340.0;
    noise_annex_mod::rhop = 1.2;
    noise_annex_mod::nup = 1.5e-5;
}

// One call of the spectrum routine with arguments a test changes: a 1 m
// section, edge speed 30 m/s and Cf 0.005 (friction velocity 1.5 m/s,
// viscous length 1e-5 m), a 10 mm boundary layer, an observer 10 m away.
struct te_call {
    int nw = 3;
    std::vector<double> omega{600.0, 6000.0, 30000.0};
    std::vector<double> pres = std::vector<double>(3, 1.0);
    int bldata = 1, noisemod = 1, splsurfp = 1, side = 1, ny = 1;
    double xtew = 0.0;
    std::vector<double> yd{0.0}, uy{0.0}, kine{0.0}, epsi{0.0};
    double chord = 1.0, dspan = 0.5, uinf = 50.0, u_edge = 30.0;
    int iser = 0;
    double hser = 0.0, lser = 0.0;
    double delta = 0.01, dstar = 0.003, cf = 0.005, dpdx = 0.0;
    double vx = 0.0, vy = 0.0, vz = 0.0, xo = 10.0, yo = 0.0, zo = 0.0;
    void run() {
        te::te_noise_spectrum(nw, omega.data(), pres.data(), bldata, noisemod, splsurfp, side, ny, xtew, yd.data(),
                              uy.data(), kine.data(), epsi.data(), chord, dspan, uinf, u_edge, iser, hser, lser, delta,
                              dstar, cf, dpdx, vx, vy, vz, xo, yo, zo);
    }
};

std::string line_of(const ffmt::line& l) { return l.str(); }

class TeNoise : public ::testing::Test {
protected:
    void SetUp() override {
        noise_rotor::reset_noise();
        set_air();
        te::lwrt_in_te_noise_model = false;
        te::iout_in_te_noise_model = 6;
    }
    void TearDown() override {
        noise_rotor::reset_noise();
        quenmarglobals::error_flag = false;
        te::lwrt_in_te_noise_model = false;
        te::iout_in_te_noise_model = 6;
    }
    test_support::scratch_dir dir;
};

TEST_F(TeNoise, WorkTablesOfTheSetUp) {
    te::te_noise_alloc(34, 50, 40);
    EXPECT_EQ(te::nex, 99);
    EXPECT_EQ(te::nkl, 40);
    EXPECT_EQ(te::nk1, 40);
    EXPECT_EQ(te::kl_tab.size(1) * te::kl_tab.size(2) * te::kl_tab.size(3), 194040);
    EXPECT_EQ(te::phim_tab1.size(1), 39);
    EXPECT_EQ(te::corl2e(5, 5, 34), 1.0);
    EXPECT_EQ(te::corl2e(5, 6, 34), 0.0);
    EXPECT_EQ(te::intl2e(99, 99, 1), 1);
    EXPECT_EQ(te::intl2e(1, 99, 1), 0);
    EXPECT_EQ(te::l2_x2_tab1.size(1), 49);
    EXPECT_NOISE_STOP(te::te_noise_alloc(34, 50, 40),
                      {" !!", " !! ARRAYS ALREADY ALLOCATED IN SUBROUTINE 'TE_NOISE_ALLOC' ",
                       " !! THEY SHOULD HAVE BEEN DEALLOTED USING 'TE_NOISE_DEALLOC' BEFORE CALLING THIS SUB.",
                       " !!! STOP COMPUTING !!!"});
    te::te_noise_dealloc();
    EXPECT_FALSE(te::kl_tab.allocated());
    EXPECT_EQ(te::nx2, 65);
    EXPECT_EQ(te::nkl, 45);
    EXPECT_EQ(te::nex, 0);
    EXPECT_EQ(te::nw_alloc, 34);  // the sizes of the freed tables stay
    EXPECT_EQ(te::nx2_alloc, 50);
    te::te_noise_dealloc();  // nothing left to free
    te::te_noise_alloc(2, 1, 1);
    EXPECT_EQ(te::nex, 1);
    EXPECT_EQ(te::x2_tab1.size(1), 0);
    EXPECT_EQ(te::k1_tab1.size(1), 0);
    EXPECT_EQ(te::corl2e(1, 1, 2), 1.0);
}

TEST_F(TeNoise, NodeAndMidpointTables) {
    const double nodes[3] = {1.0, 2.0, 3.0}, mids[2] = {1.5, 2.5};
    double t2[5];
    te::tabs_to_t2(3, nodes, mids, 5, t2);
    EXPECT_EQ(std::vector<double>(t2, t2 + 5), (std::vector<double>{1.0, 1.5, 2.0, 2.5, 3.0}));
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1e3, 1e3);
    std::vector<double> a(50), b(49), e(99), a2(50), b2(49);
    for (double& x : a) x = u(gen);
    for (double& x : b) x = u(gen);
    te::tabs_to_t2(50, a.data(), b.data(), 99, e.data());
    te::t2_to_tabs(99, e.data(), 50, a2.data(), b2.data());
    EXPECT_EQ(a, a2);
    EXPECT_EQ(b, b2);
    EXPECT_NOISE_STOP(te::tabs_to_t2(3, nodes, mids, 6, t2),
                      {" !! ", " !! PROBLEM WITH ARRAY-SIZES IN SUBROUTINE 'TABS_TO_T2' ", " !!! STOP COMPUTING !!!"});
    EXPECT_NOISE_STOP(te::t2_to_tabs(4, t2, 3, a2.data(), b2.data()),
                      {" !! ", " !! PROBLEM WITH ARRAY-SIZES IN SUBROUTINE 'T2_TO_TABS' ", " !!! STOP COMPUTING !!!"});
}

// Coles' law of the wake: edge velocity at the layer's edge, the pure log
// law without wake, and derivatives that match central differences.
TEST_F(TeNoise, ColesLaw) {
    te::pival = pi;
    const double nu = noise_annex_mod::nup, ut = 1.2, d = 0.02;
    double y[3] = {d, 1e-4, 0.007}, u1[3], sh[3], upp[3];
    te::coles_law(3, y, 28.0, ut, d, u1, sh, upp);
    EXPECT_NEAR(u1[0], 28.0, 1e-12);
    // Without the wake: Ue chosen so that the log law reaches it at d.
    const double ue_log = ut * (std::log(ut * d / nu) / 0.41 + 5.5);
    te::coles_law(3, y, ue_log, ut, d, u1, sh, upp);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(u1[i], ut * (std::log(y[i] * ut / nu) / 0.41 + 5.5), 1e-12);
        EXPECT_NEAR(sh[i], ut / (0.41 * y[i]), 1e-9 * sh[i]);
        EXPECT_NEAR(upp[i], -ut / (0.41 * y[i] * y[i]), 1e-9 * std::abs(upp[i]));
    }
    // With a wake: the derivatives of the velocity itself.
    const double h = 1e-7;
    double yy[3] = {0.007 - h, 0.007, 0.007 + h}, v[3], s[3], c[3];
    te::coles_law(3, yy, 25.0, ut, d, v, s, c);
    EXPECT_NEAR(s[1], (v[2] - v[0]) / (2 * h), 1e-6 * s[1]);
    const double hh = 1e-5;
    double y3[3] = {0.007 - hh, 0.007, 0.007 + hh}, w[3], ws[3], wc[3];
    te::coles_law(3, y3, 25.0, ut, d, w, ws, wc);
    EXPECT_NEAR(wc[1], (ws[2] - ws[0]) / (2 * hh), 1e-5 * std::abs(wc[1]));
}

TEST_F(TeNoise, TurbulenceAcrossTheLayer) {
    te::pival = pi;
    const double d = 0.01;
    std::vector<double> y{1e-5, 2e-3, 8e-3}, u{5.0, 20.0, 29.0}, s{4000.0, 800.0, 100.0}, k(3), e(3), nut(3), tau(3),
        kk(3), li(3);
    std::vector<double> om{0.0, 1e3, 1e7}, l2(9);
    te::c4p = 0.7;
    te::beta1c = 1.0;
    te::beta2c = 0.74;
    // Isotropic: the mixing length over kappa at every frequency.
    te::calc_l2u2du2(3, y.data(), u.data(), s.data(), k.data(), e.data(), d, 0, 0, 3, om.data(), 1, 0, nut.data(),
                     tau.data(), kk.data(), li.data(), l2.data());
    for (int i = 0; i < 3; ++i) {
        const double lm = 0.085 * d * std::tanh(0.41 * y[i] / (0.085 * d));
        const double k_ml = lm * lm * s[i] * s[i] / 0.3;
        EXPECT_NEAR(k[i], k_ml, 1e-12 * k_ml);
        EXPECT_NEAR(e[i], 0.3874736 * std::pow(k_ml, 1.5) / (lm / 0.41), 1e-12 * e[i]);
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(l2[j * 3 + i], lm / 0.41, 1e-15);
        EXPECT_NEAR(nut[i], 0.09 * k[i] * k[i] / e[i], 1e-12 * nut[i]);
    }
    EXPECT_NEAR(l2[0], y[0], 1e-3 * y[0]);  // near the wall the mixing length is kappa y
    // Anisotropic: 0.44633 beta2 L at zero frequency, 11/(8x) of it far above.
    te::calc_l2u2du2(3, y.data(), u.data(), s.data(), k.data(), e.data(), d, 0, 0, 3, om.data(), 1, 1, nut.data(),
                     tau.data(), kk.data(), li.data(), l2.data());
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(l2[i], 0.44633 * 0.74 * li[i], 1e-15);
        const double x = om[2] * li[i] / (0.7 * u[i]);
        EXPECT_NEAR(l2[6 + i], 0.44633 * 0.74 * li[i] * 11.0 / (8.0 * x), l2[6 + i] / (x * x));
    }
    // A profile point without dissipation or velocity: zeros, never NaN.
    std::vector<double> k2{0.5, 0.5, 0.0}, e2{0.0, 2.0, 0.0}, u2{5.0, 0.0, 3.0};
    te::calc_l2u2du2(3, y.data(), u2.data(), s.data(), k2.data(), e2.data(), d, 0, 0, 3, om.data(), 2, 1, nut.data(),
                     tau.data(), kk.data(), li.data(), l2.data());
    for (int i : {0, 2}) {
        EXPECT_EQ(nut[i], 0.0);
        EXPECT_EQ(tau[i], 0.0);
        EXPECT_EQ(kk[i], 0.0);
        for (int j = 0; j < 3; ++j) EXPECT_EQ(l2[j * 3 + i], 0.0);
    }
    for (int j = 1; j < 3; ++j) EXPECT_EQ(l2[j * 3 + 1], 0.0);  // no convection
    EXPECT_NOISE_STOP(te::calc_l2u2du2(3, y.data(), u.data(), s.data(), k.data(), e.data(), d, 0, 0, 3, om.data(), 1,
                                       15, nut.data(), tau.data(), kk.data(), li.data(), l2.data()),
                      {" !!", line_of(ffmt::line() << "!! Problem with NOISEMOD=" << 15),
                       " !! in subroutine 'CALC_L2_L2U2DU2' ", " !!! STOP PROGRAM !!!"});
    EXPECT_NOISE_STOP(te::calc_l2u2du2(3, y.data(), u.data(), s.data(), k.data(), e.data(), d, 0, 0, 3, om.data(), 5,
                                       1, nut.data(), tau.data(), kk.data(), li.data(), l2.data()),
                      {" !!", line_of(ffmt::line() << "!! Problem with BLDATA=" << 5 << " in subroutine 'CALC_L2_L2U2D2' "),
                       " !!! STOP PROGRAM !!!"});
    te::calc_l2u2du2(0, y.data(), u.data(), s.data(), k.data(), e.data(), d, 0, 0, 3, om.data(), 5, 1, nut.data(),
                     tau.data(), kk.data(), li.data(), l2.data());  // no points: no check
}

TEST_F(TeNoise, CorrelationOfModelNineAndGaussianIntegral) {
    EXPECT_NOISE_STOP(te::construct_corl2(0, nullptr, nullptr, 0, nullptr, nullptr, nullptr),
                      {" !!", " !! THIS APPROACH (NOISEMOD=9) HAS TO BE CORRECTED", " !! CORL2E(I,J) SHOULD BE = 1 FOR I=J",
                       " !! (AND FACTOR 2 TO BE REMOVED IN SUBROUTINE 'INTGD_TNO')",
                       " !! AND int_yt (CORL2E(y,yt) d(yt) SHOULD BE = 2*L2", " !!! STOP COMPUTING !!!"});
    const double n2[2] = {0.0, 1.0}, m2[1] = {0.5}, n3[3] = {0.0, 1.0, 2.0}, m3[2] = {0.5, 1.5};
    EXPECT_NEAR(te::int_corl2(1e6, 0.0, 2, n2, m2), 1.0, 1e-12);
    EXPECT_NEAR(te::int_corl2(1e-6, 1.0, 3, n3, m3), 1.0 / 3.0, 1e-15);
    EXPECT_EQ(te::int_corl2(1.0, 0.0, 1, n2, m2), 0.0);
}

TEST_F(TeNoise, ModelNumbersOutsideTheSetStop) {
    for (int m : {10, 29, 40, 50, 52, -1}) {
        te_call c;
        c.noisemod = m;
        EXPECT_NOISE_STOP(c.run(), {" !!", " !! INPUT DATA UNCORRECTLY DEFINED IN SUBROUTINE 'TE_NOISE_SPECTRUM' ",
                                    line_of(ffmt::line() << "!! NOISEMOD: " << m), " !!! STOP COMPUTING !!!"});
    }
    te_call c;
    c.side = 3;
    EXPECT_NOISE_STOP(c.run(), {" !!",
                                " !! SUCTION/PRESSURE SIDE UNCORRECTLY DEFINED IN SUBROUTINE 'TE_NOISE_SPECTRUM' ",
                                line_of(ffmt::line() << "!! SUCT_PRES_SIDE: " << 3), " !!! STOP COMPUTING !!!"});
    c.u_edge = 0.0;
    c.noisemod = 10;
    EXPECT_NOISE_STOP(c.run(), {" !!", line_of(ffmt::line() << "!! Problem with input data U_edge or Cf_edge:" << 0.0
                                                            << 0.005),
                                " !! in subroutine 'TE_NOISE_SPECTRUM' ", " !!! STOP COMPUTING !!!"});
    te_call b;
    b.bldata = 2;
    b.ny = 1;
    EXPECT_NOISE_STOP(b.run(), {" !!", line_of(ffmt::line() << "!! Problem with BLDATA=" << 2 << " OR NY=" << 1),
                                " !! in subroutine 'TE_NOISE_SPECTRUM' ", " !!! STOP PROGRAM !!!"});
    te_call n;
    n.noisemod = 9;
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            n.run();
        },
        ::testing::ExitedWithCode(1), "THIS APPROACH \\(NOISEMOD=9\\) HAS TO BE CORRECTED");
    te_call a;
    a.noisemod = 51;
    a.splsurfp = 2;
    EXPECT_NOISE_STOP(a.run(), {" !!", " !! SURF. PRES. CALCULATION NOT ALLOWED IF CHOOSING AMIET'S MODEL",
                                " !! in subroutine 'TE_NOISE_SPECTRUM' ", " !!! STOP COMPUTING !!!"});
}

TEST_F(TeNoise, TablesOfTheSetUpMustFitTheCall) {
    te::te_noise_alloc(34, 50, 40);
    te_call c;
    c.nw = 35;
    c.omega.assign(35, 100.0);
    c.pres.assign(35, 0.0);
    EXPECT_NOISE_STOP(c.run(), {" !!", " !! Problem with at least one of the input indexes:",
                                line_of(ffmt::line() << "!! NW,NX2,NEX,NK1,NK3,NKL=" << 35 << 50 << 99 << 40 << 40 << 40),
                                " !! in subroutine 'TE_NOISE_SPECTRUM' ", " !!! STOP COMPUTING !!!"});
}

// Without tables of the set-up the routine creates its own (65 wall points,
// 45 wavenumbers) and frees them again, twice alike.
TEST_F(TeNoise, OwnTablesAreFreedOnReturn) {
    for (int call = 0; call < 2; ++call) {
        te_call c;
        c.run();
        EXPECT_FALSE(te::k1_tab.allocated());
        EXPECT_TRUE(te::local_alloc_in_te_noise_model);
        EXPECT_EQ(te::nx2, 65);
        EXPECT_EQ(te::nkl, 45);
        EXPECT_EQ(te::nex, 0);
        EXPECT_EQ(te::nx2_alloc, 65);
        EXPECT_EQ(te::nkl_alloc, 45);
        EXPECT_EQ(te::my_mpi_tag, "    ");
    }
    // Tables of the set-up stay, with the values of the last side.
    te::te_noise_alloc(3, 50, 40);
    te_call c;
    c.side = 2;
    c.run();
    EXPECT_TRUE(te::k1_tab.allocated());
    EXPECT_TRUE(te::local_alloc_in_te_noise_model);
    EXPECT_EQ(te::alpha_pressuct, 0.3);
}

TEST_F(TeNoise, SettingsByModelNumber) {
    te::te_noise_alloc(3, 50, 40);
    te_call c;
    c.noisemod = 3;
    c.dpdx = 200.0;
    c.run();
    const double up = std::pow(1.5e-5 * 200.0 / 1.2, 1.0 / 3.0);
    const double gp = 0.01 * up * up / (1.5e-5 * 1.5);
    EXPECT_EQ(te::moving_axis_spct_type, 2);
    EXPECT_EQ(te::moving_axis_cnst_type, 2);
    EXPECT_EQ(te::c4p, 0.7);
    EXPECT_EQ(te::beta1c, 0.4);
    EXPECT_NEAR(te::beta2c, std::pow(gp, 0.2), 1e-12);
    EXPECT_NEAR(te::beta3c, std::sqrt(2.0 * gp), 1e-12);
    EXPECT_EQ(te::xi_center, 0.8660265);
    c.noisemod = 41;
    c.side = 2;
    c.run();
    EXPECT_EQ(te::alpha_pressuct, 0.45);
    EXPECT_EQ(te::c4p, 1.0);
    EXPECT_EQ(te::beta2c, 0.74);
    EXPECT_EQ(te::beta3c, 0.9);
    c.noisemod = 1;
    c.dpdx = 0.0;
    c.run();
    EXPECT_EQ(te::beta2c, 0.0);  // no pressure gradient
    EXPECT_EQ(te::alpha_ekt, -1.0);
}

TEST_F(TeNoise, SerrationArguments) {
    te::te_noise_alloc(3, 50, 40);
    te_call c;
    c.noisemod = 7;
    c.iser = 3;
    c.hser = 0.01;
    c.lser = 0.02;
    EXPECT_NOISE_STOP(c.run(), {" !!", " !! CALCUL WITH SERRATION IN SUBROUTINE 'TE_NOISE_SPECTRUM' ",
                                line_of(ffmt::line() << "!! NO SURFACE PRESSURE AUTHORIZED SPLSURFP=" << 1 << "<>1"),
                                line_of(ffmt::line() << "!! OR H_serration=" << 0.01 << "<0"),
                                line_of(ffmt::line() << "!! OR L_serration=" << 0.02 << "<0"),
                                line_of(ffmt::line() << "!! OR I_serration=" << 3 << "<0 or >2"),
                                " !!! STOP COMPUTING !!!"});
    test_support::captured_log log(dir, 97971);
    c.iser = 0;
    c.run();
    EXPECT_EQ(log.count(" !! WARNING\n"), 3);
    EXPECT_TRUE(log.has(" !! IN SUBROUTINE 'TE_NOISE_SPECTRUM'... CONTINUING ANYWAY..!\n"));
    EXPECT_EQ(te::i_serration, 0);
    EXPECT_EQ(te::h_serration, 0.01);
    // The serration factor divides by the height.
    te_call s;
    s.iser = 10;
    s.hser = 0.0;
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            s.run();
        },
        ::testing::ExitedWithCode(1), "SERRATION FACTOR ASKED \\(I_SERRATION=10\\) WITH H_serration=");
}

// The friction velocity in the diagnostic block: 20 * sqrt(0.002).
TEST_F(TeNoise, DiagnosticBlock) {
    const int unit = 97972;
    units::open(unit, dir.file("diag.txt"), units::action::write);
    te::iout_in_te_noise_model = unit;
    te::lwrt_in_te_noise_model = true;
    noise_test::in_folder here(dir.path());
    fs::create_directory("log");
    te::te_noise_alloc(3, 50, 40);
    te_call c;
    c.u_edge = 20.0;
    c.cf = 0.004;
    c.noisemod = 8;
    c.run();
    units::close(unit);
    const std::string d = noise_test::read_file(dir.file("diag.txt"));
    EXPECT_NE(d.find("* Ue, BL thickness, U_tau, Delta_visc, Displ. thick., dP/dx, Gamma_p\n" + ffmt::es(20.0, 11, 3) +
                     ffmt::es(0.01, 11, 3) + "  8.944E-01"),
              std::string::npos)
        << d;
    EXPECT_EQ(d.find("BETAiC"), std::string::npos);  // model 8 has fixed factors
    EXPECT_NE(d.find("* Calculating spectrum: 1 (1:Suction, 2:Pressure side)...\n"), std::string::npos);
}

TEST_F(TeNoise, ObserverGeometry) {
    te::te_noise_alloc(3, 50, 40);
    struct obs {
        double x, y, z, d1, d2;
    };
    for (const obs& o : {obs{10, 0, 0, 0, 0}, obs{-10, 0, 0, 0, 2}, obs{0, 10, 0, 1, 1}}) {
        te_call c;
        c.noisemod = 5;
        c.xo = o.x;
        c.yo = o.y;
        c.zo = o.z;
        c.run();
        EXPECT_NEAR(te::direct_lhf(1), o.d1, 1e-15);
        EXPECT_NEAR(te::direct_lhf(2), o.d2, 1e-15);
        EXPECT_EQ(te::cvampl_lhf(1), 1.0);  // a section at rest
    }
    te_call m;
    m.noisemod = 5;
    m.vx = 0.2 * 340.0;
    m.uinf = 0.2 * 340.0;
    m.run();
    EXPECT_NEAR(te::cvampl_lhf(1), 1.0 / std::pow(0.8, 4), 1e-12);
    EXPECT_NEAR(te::cvampl_lhf(1), 2.441, 5e-4);
    EXPECT_NEAR(te::cvampl_lhf(2), 1.0 / (0.8 * 0.96 * 0.96), 1e-12);
    EXPECT_NEAR(te::cvampl_lhf(2), 1.356, 5e-4);
    double sum = 0.0;
    for (int j = 1; j <= 49; ++j) sum += te::dtheta0pi(j);
    EXPECT_NEAR(sum, pi, 1e-14);
    EXPECT_EQ(te::ct0pi(1), 1.0);
    EXPECT_EQ(te::ct0pi(49), -1.0);
    EXPECT_EQ(te::st0pi(25), 1.0);
    // Wall pressure: no Doppler shift, factors 1.
    m.noisemod = 1;
    m.splsurfp = 2;
    m.run();
    EXPECT_EQ(te::direct_lhf(2), 1.0);
    EXPECT_EQ(te::cvampl_lhf(1), 1.0);
}

// An observer at the section has no far field: a floor value and one line.
TEST_F(TeNoise, ObserverAtTheSection) {
    test_support::captured_log log(dir, 97973);
    te_call c;
    c.xo = 0.0;
    c.run();
    for (double p : c.pres) EXPECT_EQ(p, 1e-90);
    EXPECT_EQ(log.count("observer at the blade section or Doppler factor 0"), 1);
    EXPECT_FALSE(te::k1_tab.allocated());
}

// Without a pressure gradient at the edge the models whose anisotropy factors
// follow from Gamma_p (1 to 7 and 31) have length scales of no extent across
// the layer and along the span: no band has a value (model 1 would give 0/0,
// 3, 5, 7 and 31 give 0 while a small gradient gives a small positive
// spectrum, and 2, 4 and 6 would stop in the search of the turbulence
// spectrum's range along the span). Each band holds the
// floor of the spectrum, and the section and side are reported once, not
// at every call. The observer (0, 10, 0) of a section at rest has
// directivity and convective amplification 1 (to rounding), so the floor is
// kept.
TEST_F(TeNoise, NoPressureGradientGivesTheFloorAndOneWarning) {
    for (const int model : {1, 2, 3, 4, 5, 6, 7, 31}) {
        noise_rotor::reset_noise();
        set_air();
        test_support::captured_log log(dir, 97974);
        te_call c;
        c.nw = 4;
        c.omega = {600.0, 3000.0, 6000.0, 30000.0};
        c.pres.assign(4, 1.0);
        c.noisemod = model;
        c.xo = 0.0;
        c.yo = 10.0;
        if (model == 7) {
            c.iser = 1;
            c.hser = 0.02;
            c.lser = 0.01;
        }
        ASSERT_EQ(c.dpdx, 0.0);
        for (int call = 0; call < 3; ++call) {
            c.pres.assign(4, 1.0);
            c.run();
            for (double p : c.pres) EXPECT_NEAR(p, 1e-90, 1e-104) << "model " << model << " call " << call;
        }
        const std::string warning = "Trailing-edge noise of a blade section, suction side, model " +
                                    std::to_string(model) +
                                    ": no pressure gradient at the edge (dP/dx = 0, Gamma_p = 0) makes the "
                                    "anisotropy factors of the length scales 0; 4 of 4 bands set to 1e-90";
        EXPECT_EQ(log.count(warning), 1) << log.text();
        // The other side is a section side of its own: one warning more.
        c.side = 2;
        c.run();
        c.run();
        EXPECT_EQ(log.count("Trailing-edge noise of a blade section, pressure side"), 1) << log.text();
        EXPECT_EQ(log.count("Trailing-edge noise of"), 2) << log.text();
        EXPECT_FALSE(quenmarglobals::error_flag);
    }
    // A pressure gradient of either sign gives every band a value above the
    // floor and no warning; model 0 keeps its factors 1 without a gradient.
    for (const auto& [model, dpdx] : std::vector<std::pair<int, double>>{{1, 200.0}, {1, -200.0}, {31, 200.0}, {0, 0.0}}) {
        noise_rotor::reset_noise();
        set_air();
        test_support::captured_log log(dir, 97975);
        te_call c;
        c.noisemod = model;
        c.dpdx = dpdx;
        c.xo = 0.0;
        c.yo = 10.0;
        c.run();
        for (double p : c.pres) EXPECT_TRUE(std::isfinite(p) && p > 1e-80) << model << " " << dpdx << " " << p;
        EXPECT_EQ(log.count("Trailing-edge noise of"), 0) << log.text();
    }
}

// The wall-normal grid of a run: 50 points from half a viscous length to
// just inside the layer, clustered at the wall.
TEST_F(TeNoise, WallGridAndWallLaw) {
    te::te_noise_alloc(3, 50, 40);
    te_call c;
    c.run();
    EXPECT_NEAR(te::x2_tab(1), 5.0e-6, 1e-18);
    EXPECT_NEAR(te::x2_tab(50), 0.0099999, 1e-15);
    EXPECT_NEAR(te::x2_tab(2), 4.2465e-5, 5e-10);
    EXPECT_NEAR(te::x2_tab(3), 8.6869e-5, 5e-10);
    EXPECT_NEAR(te::x2_tab1(1), 2.3733e-5, 5e-10);
    EXPECT_NEAR(te::x2_tab(50) - te::x2_tab(49), 3.7049e-4, 5e-9);
    EXPECT_LT(te::u1_x2_tab(50), 30.0);
    EXPECT_NEAR(te::u1_x2_tab(50), 30.0, 1e-3);
    EXPECT_EQ(te::x2e(2), te::x2_tab1(1));
    EXPECT_EQ(te::x2e(99), te::x2_tab(50));
    // Model 0: the isotropic length at every frequency, on nodes and midpoints.
    c.noisemod = 0;
    c.run();
    for (int i : {1, 20, 50}) {
        const double y = te::x2_tab(i);
        const double lm = 0.085 * 0.01 * std::tanh(0.41 * y / (0.085 * 0.01));
        for (int iw = 1; iw <= 3; ++iw) EXPECT_NEAR(te::l2_x2_tab(i, iw), lm / 0.41, 1e-15);
        EXPECT_NEAR(te::kt_x2_tab(i), lm * lm * te::shear_x2_tab(i) * te::shear_x2_tab(i) / 0.3, 1e-9 * te::kt_x2_tab(i));
    }
    EXPECT_EQ(te::l2e(4, 2), te::l2_x2_tab1(2, 2));
}

// A tabulated profile: constant velocity stays constant without shear; a
// linear one keeps its slope inside the layer after the smoothing.
TEST_F(TeNoise, TabulatedProfile) {
    te::te_noise_alloc(3, 50, 40);
    te_call c;
    c.bldata = 2;
    c.ny = 40;
    c.yd.resize(40);
    c.uy.assign(40, 22.0);
    c.kine.assign(40, 0.5);
    c.epsi.assign(40, 50.0);
    for (int j = 0; j < 40; ++j) c.yd[j] = 0.0103 * j / 39.0;
    c.run();
    for (int i = 1; i <= 50; ++i) {
        EXPECT_NEAR(te::u1_x2_tab(i), 22.0, 1e-11);
        EXPECT_NEAR(te::shear_x2_tab(i), 0.0, 1e-8);
        EXPECT_NEAR(te::kt_x2_tab(i), 0.5, 1e-12);
    }
    for (int j = 0; j < 40; ++j) c.uy[j] = 5.0 + 1000.0 * c.yd[j];
    c.kine[7] = -0.5;  // a negative value is mirrored
    c.run();
    for (int i = 25; i <= 40; ++i) {
        EXPECT_NEAR(te::u1_x2_tab(i), 5.0 + 1000.0 * te::x2_tab(i), 1e-3) << i;
        EXPECT_NEAR(te::shear_x2_tab(i), 1000.0, 1.0) << i;
    }
    for (int i = 1; i <= 50; ++i) EXPECT_GE(te::kt_x2_tab(i), 0.0);
}

// The profile file of a requested diagnosis: beside the noise log, a
// symbolic link in its place refused.
TEST_F(TeNoise, ProfileFile) {
    noise_test::in_folder here(dir.path());
    fs::create_directory("log");
    aeroload_noise::tanid.output_filename = "run1";
    te::lwrt_in_te_noise_model = true;
    const int unit = 97974;
    units::open(unit, dir.file("diag.txt"), units::action::write);
    te::iout_in_te_noise_model = unit;
    te_call c;
    c.run();
    const std::string f = noise_test::read_file("log/run1_u2_shear_l2_x2suct.dat");
    std::vector<std::string> lines;
    std::stringstream ss(f);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u + 129u);
    EXPECT_EQ(lines[0], "# Dist.from wall, Dist./BLthickness, Ut, Mean shear, L_int, k_turb, U'', Nut/Nu");
    EXPECT_EQ(lines[1], "# -> Profile for SUCTION side - At x(/C)=  0.0000E+00");
    EXPECT_EQ(lines[2], "# NX2=    65 * Uinf= 5.000E+01, * Uedge= 3.000E+01");
    EXPECT_EQ(lines.back().substr(13, 13), "  9.99990E-01");
    EXPECT_EQ(lines.back().size(), 8u * 13u);
    EXPECT_FALSE(fs::exists("u2_shear_l2_x2suct.dat"));
    // A link in the place of the pressure side's file is left alone.
    std::ofstream("target.txt") << "keep\n";
    fs::create_symlink(dir.file("target.txt"), "log/run1_u2_shear_l2_x2pres.dat");
    test_support::captured_log log(dir, 97975);
    c.side = 2;
    c.run();
    units::close(unit);
    EXPECT_EQ(noise_test::read_file("target.txt"), "keep\n");
    EXPECT_TRUE(log.has("profile file refused"));
}

// Far-field factors blended between half and twice the chord frequency; an
// Amiet-type model keeps only the convective amplification: the spectrum
// over the model's own value at the Doppler-shifted frequencies.
TEST_F(TeNoise, BlendedFarFieldFactors) {
    te::te_noise_alloc(3, 50, 40);
    te_call c;
    c.noisemod = 30;
    c.xo = 6.0;
    c.yo = 8.0;  // the section moves straight at the observer
    c.vx = 0.2 * 340.0 * 0.6;
    c.vy = 0.2 * 340.0 * 0.8;
    c.uinf = 0.2 * 340.0;
    const double wc = 2.0 * pi * 340.0;  // 1 m chord
    c.omega = {0.5 * wc / 0.8, 2.0 * wc / 0.8, 1.25 * wc / 0.8};
    c.run();
    std::vector<double> shifted(3), raw(3);
    for (int i = 0; i < 3; ++i) shifted[i] = 0.8 * c.omega[i];
    te::te_noise_amiet(3, shifted.data(), raw.data(), 1, 30, 1, 1.0, 0.5, 30.0, 1.5, 0.01, 6.0, 0.0, 8.0);
    const double lo = 1.0 / std::pow(0.8, 4), hi = 1.0 / (0.8 * 0.96 * 0.96);
    EXPECT_NEAR(c.pres[0] / raw[0], lo, 1e-9);
    EXPECT_NEAR(c.pres[1] / raw[1], hi, 1e-9);
    EXPECT_NEAR(c.pres[2] / raw[2], 0.5 * (lo + hi), 1e-9);
}

}  // namespace
