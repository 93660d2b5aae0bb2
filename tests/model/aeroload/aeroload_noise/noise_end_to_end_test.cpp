// A rigid three-bladed rotor of the tests' own (no tilt, no cone), held at
// 3.2 rad/s in a uniform wind, with an aero_noise sub-block in its aero
// block: read by the model reader, set up and run for a few steps through
// the time loop, in a working folder with ./log and ./res.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/simulation_input.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_typesnvars.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "tests/model/aeroload/aeroload_noise/noise_rotor_support.h"
#include "tests/model/topologi/structure_build_support.h"
#include "tests/support/test_files.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;
using test_support::captured_log;
using test_support::scratch_dir;

const std::string data_dir = test_support::test_data_dir() + "/physics_rotor/momentum/data";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void replace_all(std::string& s, const std::string& what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

// The numbers of a row of an observer file after its time field (17
// characters), 12 characters each.
std::vector<double> row_levels(const std::string& row) {
    std::vector<double> v;
    for (std::size_t at = 17; at + 12 <= row.size(); at += 12) v.push_back(std::stod(row.substr(at, 12)));
    return v;
}

// The lines of a file after its four header lines.
std::vector<std::string> rows_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    int n = 0;
    for (std::string l; std::getline(in, l); ++n)
        if (n >= 4) out.push_back(l);
    return out;
}

// A boundary-layer table of integral values at one thickness and Reynolds
// number, the same rows at -5 and 10 deg (suction side first), with the
// suction side's pressure gradient dCp/dx given.
std::string integral_bl_table(const std::string& suction_dcpdx = "-0.5") {
    std::ostringstream t;
    t << "# boundary-layer table\n#\n#\n#\n1 1\n#\n1\n#\n" << std::string(11, ' ') << "18" << std::string(35, ' ')
      << "0.02 0.1\n#\n1\n#\n1e6\n#\n2\n";
    for (int a : {-5, 10}) {
        t << a << "\n";
        t << "1.1 0.004 " << suction_dcpdx << " 0.02 0.006 0.003 0.2 1.0\n";
        t << "0.9 0.003 0.2 0.01 0.003 0.0015 0.1 1.0\n";
    }
    return t.str();
}

class NoiseEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        saved_cwd = fs::current_path();
        fs::create_directories(dir.path() / "log");
        fs::create_directories(dir.path() / "res");
        fs::current_path(dir.path());
    }
    void TearDown() override {
        fs::current_path(saved_cwd);
        reset();
    }
    static void reset() {
        quenmarglobals::error_flag = false;
        structure_test::reset_structure();
        multibodyproto::strc = structur_type{};
        structure_typesnvars::gpstrc = nullptr;
        multibodyproto::bsimulate = true;
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        body::newmark = body::newmark_type{};
        body::solver_var = body::solver_var_type{};
        esys::esyss = farray<esys_type, 1>{};
        esys::nesys = 0;
        genout_typesnvars::gloutputs = output_list_type{};
        gen_mbdy_link::rotorslink = farray<rotor_link_type, 1>{};
        delete aeroload_typesnvars::rotors_gl;
        delete aeroload_typesnvars::aeinps_gl;
        aeroload_typesnvars::rotors_gl = nullptr;
        aeroload_typesnvars::aeinps_gl = nullptr;
        noise_rotor::reset_noise();
    }
    // The model by the model reader, with the noise block in its aero block.
    void read(const std::string& noise_block) {
        std::string model = read_file(test_support::test_data_dir() + "/aero_sensors/rotor.wmx");
        replace_all(model, "@DATA@", data_dir);
        replace_all(model, "@INDUCTION@", "0");
        replace_all(model, "end aero;", noise_block + "end aero;");
        multibodyproto::readinput(dir.write("rotor.wmx", model));
    }
    // The simulation block, then the set-up and the time loop.
    void run() {
        const std::string host_path = dir.write(
            "host.wmx", "begin simulation;\n  time_stop 0.1;\n  begin newmark;\n    deltat 0.02;\n  end newmark;\nend "
                        "simulation;\nexit;\n");
        masterfile_type main;
        main.name = host_path;
        main.unit = 97152;
        units::open(main.unit, host_path, units::action::read);
        masterfile_type* mf = &main;
        line_type line;
        command_words_type words;
        input_tools::next_line(mf, line, words, -1);
        simulation_input::siminput(mf);
        units::close(main.unit);
        multibodyproto::initialize();
        // A hand-over of the rotor after the set-up: the snapshot of the
        // sections in their initial position.
        aeroload_noise::aeronoise_calc(aeroload_typesnvars::rotors_gl->rotor(1), false);
        hub_height = aeroload_noise::tanod.hub_height;
        multibodyproto::simulate();
    }
    scratch_dir dir;
    fs::path saved_cwd;
    double hub_height = 0.0;
};

TEST_F(NoiseEndToEnd, RotorWithNoiseRunsToItsEnd) {
    captured_log log(dir, 97993);
    read("  begin aero_noise;\n    noise_mode 1;\n    tip_noise 1;\n    xyz_observer 100 0 -2;\n"
         "    output_filename e2e;\n  end aero_noise;\n");
    EXPECT_TRUE(log.has(" Aerodynamic noise commands read with success\n"));
    EXPECT_TRUE(aeroload_noise::tanid.noise_active);
    run();
    EXPECT_TRUE(log.has(" Aerodynamic noise model initialized with success\n"));
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_NEAR(global_vars::global.time, 0.1, 1e-9);

    // The three blades cancel about the hub, 30 m above the ground.
    EXPECT_NEAR(hub_height, 30.0, 1e-9);

    units::flush(aeroload_noise::tanod.iolog);
    const std::string nl = read_file("log/e2e_noise.log");
    EXPECT_EQ(nl.find(" " + std::string(42, '*') + "\n *** INITIALIZE AERODYNAMIC NOISE MODEL ***\n"), 0u) << nl;
    const rotor_type& rotor = aeroload_typesnvars::rotors_gl->rotor(1);
    const int nsec = rotor.blade(1).nsec;
    std::ostringstream sections;
    sections << "   Number of sections per blade=";
    for (int b = 1; b <= 3; ++b) sections << std::string(12 - std::to_string(nsec).size(), ' ') << nsec;
    EXPECT_NE(nl.find("   Number of blades           =           3\n"), std::string::npos) << nl;
    EXPECT_NE(nl.find(sections.str() + "\n"), std::string::npos) << nl;
    EXPECT_NE(nl.find("   Time step of Tarvik2 simulation  [s]= 2.000000000000000E-002\n"), std::string::npos) << nl;
    // Every computed step runs the tip model and writes one row of finite
    // levels; noise stays on.
    EXPECT_EQ(nl.find("not available in this build"), std::string::npos) << nl;
    EXPECT_NE(nl.find("* Noise calculation - Blade(or Azimuth sector) no.=    3\n"), std::string::npos) << nl;
    EXPECT_TRUE(aeroload_noise::tanid.noise_active);
    std::size_t steps = 0;
    for (std::size_t at = nl.find(" Noise calculation at actual"); at != std::string::npos;
         at = nl.find(" Noise calculation at actual", at + 1))
        ++steps;
    EXPECT_GE(steps, 3u);

    aeroload_noise::aeronoise_stop();
    const std::string spl = read_file("res/e2e_noise_spl_TP_Obs001.out");
    EXPECT_EQ(spl.substr(0, spl.find("# Observer no.  1 at X,Y,Z=  1.000E+02  0.000E+00 -2.000E+00\n")),
              "# Aerodynamic noise frequency-INTEGRATED SPECTRA (SPL[dB]) data for Tip noise - Model type= 1 - "
              "Tarvik2 noise mode= 1\n"
              "# Time[s], SPL(All blades), SPL(Blade 1), SPL(Blade 2), ...[dB] , SPL_A(All blades), ..., ... [dB(A)]\n"
              "# Nb. of blades=  3\n");
    const std::vector<std::string> rows = rows_of(spl);
    ASSERT_EQ(rows.size(), steps);
    for (const std::string& row : rows) {
        const std::vector<double> v = row_levels(row);
        ASSERT_EQ(v.size(), 8u) << row;
        for (double x : v) EXPECT_TRUE(std::isfinite(x) && x > -300.0) << row;
    }
}

// The trailing-edge model on: the boundary-layer table named in the block is
// read by the set-up, and the run goes on to its end.
TEST_F(NoiseEndToEnd, TrailingEdgeTableReadBySetUp) {
    captured_log log(dir, 97995);
    const std::string table = dir.write("bl_table.dat", integral_bl_table());
    read("  begin aero_noise;\n    noise_mode 1;\n    noise_deltat 0.08;\n    trailing_edge_noise 1;\n"
         "    bldata_filename " + table + ";\n    xyz_observer 100 0 -2;\n    output_filename e2e;\n  end aero_noise;\n");
    ASSERT_TRUE(aeroload_noise::tanid.noise_active);
    run();
    EXPECT_NEAR(global_vars::global.time, 0.1, 1e-9);
    units::flush(aeroload_noise::tanod.iolog);
    const std::string nl = read_file("log/e2e_noise.log");
    EXPECT_NE(nl.find(" * Input BL look-up table data for trailing-edge/stall noise...\n"
                      " * Input BL data for trailing-edge/stall noise read successfully!\n"),
              std::string::npos)
        << nl;
    EXPECT_EQ(aeroload_noise::tanod.raw_in_nthick, 1);
    EXPECT_EQ(aeroload_noise::tanod.raw_in_bldata(2, 1, 1, 4, 1), 0.02);
    EXPECT_TRUE(log.has(" Aerodynamic noise model initialized with success\n"));

    // The trailing-edge spectrum of a section of this run, on the tables and
    // bands of its set-up, for observers 1 and 2 km away in one direction:
    // finite levels, 20 log10(2) dB apart.
    namespace an = aeroload_noise;
    namespace te = trailing_edge_noise_model;
    ASSERT_TRUE(te::k1_tab.allocated());
    EXPECT_EQ(te::nx2, 50);
    fixed_array<double, 2> ue{}, cf{}, dc{}, de{}, ds{}, th{}, xt{}, xs{};
    an::interp_input_bldata(18.0, 2e6, 2.5, ue, cf, dc, de, ds, th, xt, xs, an::ny, an::yd, an::uy, an::kine, an::epsi);
    const int nw = an::tanod.nfreq;
    const double v = 40.0, c = 1.5;
    auto spectrum = [&](double r) {
        std::vector<double> p(static_cast<std::size_t>(nw));
        te::te_noise_spectrum(nw, &an::tanod.omega(1), p.data(), an::tanod.raw_in_bldatyp, 1, 1, 1, an::ny, 0.0,
                              &an::yd(1, 1), &an::uy(1, 1), &an::kine(1, 1), &an::epsi(1, 1), c, 1.0, v,
                              std::abs(ue(1)) * v, 0, 0.0, 0.0, de(1) * c, ds(1) * c, std::abs(cf(1)) / (ue(1) * ue(1)),
                              -0.5 * noise_annex_mod::rhop * v * v * dc(1) / c, -v, 0.0, 0.0, 0.0, 0.6 * r, 0.8 * r);
        return p;
    };
    const std::vector<double> near = spectrum(1000.0), far = spectrum(2000.0);
    for (int i = 0; i < nw; ++i) {
        ASSERT_TRUE(std::isfinite(near[i]) && near[i] > 0.0) << i;
        EXPECT_NEAR(10.0 * std::log10(near[i] / far[i]), 20.0 * std::log10(2.0), 1e-9) << i;
    }
}

// No pressure gradient on the suction side: the spectrum of that side has no
// value in any band. The run goes on with the floor in those bands (the
// pressure side still radiates), every level written is a number, and each
// blade section is reported once, whatever the number of steps and
// observers.
TEST_F(NoiseEndToEnd, SuctionSideWithoutPressureGradientKeepsTheLevelsFinite) {
    captured_log log(dir, 97996);
    const std::string table = dir.write("bl_table.dat", integral_bl_table("0.0"));
    read("  begin aero_noise;\n    noise_mode 1;\n    noise_deltat 0.08;\n    trailing_edge_noise 1;\n"
         "    bldata_filename " + table + ";\n    xyz_observer 100 0 -2;\n    xyz_observer 200 0 -2;\n"
         "    output_filename e2e;\n  end aero_noise;\n");
    ASSERT_TRUE(aeroload_noise::tanid.noise_active);
    run();
    EXPECT_FALSE(quenmarglobals::error_flag);
    ASSERT_TRUE(aeroload_noise::tanid.noise_active);
    units::flush(aeroload_noise::tanod.iolog);
    const std::string nl = read_file("log/e2e_noise.log");
    std::size_t steps = 0;
    for (std::size_t at = nl.find(" Noise calculation at actual"); at != std::string::npos;
         at = nl.find(" Noise calculation at actual", at + 1))
        ++steps;
    ASSERT_GE(steps, 1u);
    aeroload_noise::aeronoise_stop();

    const int nsec = aeroload_typesnvars::rotors_gl->rotor(1).blade(1).nsec;
    EXPECT_EQ(log.count("Trailing-edge noise of blade "), 3 * nsec) << log.text();
    EXPECT_EQ(log.count(", suction side, model 1: no pressure gradient at the edge"), 3 * nsec) << log.text();
    EXPECT_EQ(log.count(", pressure side"), 0) << log.text();
    EXPECT_EQ(log.count("Trailing-edge noise of blade 2 section 1, suction side"), 1) << log.text();
    for (const char* obs : {"_Obs001.out", "_Obs002.out"})
        for (const char* kind : {"_noise_spl", "_noise_spl_TE"}) {
            const std::string name = std::string("res/e2e") + kind + obs;
            const std::string text = read_file(name);
            EXPECT_EQ(text.find("NaN"), std::string::npos) << name << "\n" << text;
            EXPECT_EQ(text.find("nan"), std::string::npos) << name << "\n" << text;
            const std::vector<std::string> rows = rows_of(text);
            ASSERT_EQ(rows.size(), steps) << name;
            for (const std::string& row : rows) {
                const std::vector<double> v = row_levels(row);
                ASSERT_EQ(v.size(), 8u) << row;
                // The pressure side is heard: levels of sound, not of the floor.
                for (double x : v) EXPECT_TRUE(std::isfinite(x) && x > -100.0) << name << " " << row;
            }
        }
}

// Trailing-edge (on the table read by the set-up), inflow-turbulence and tip
// noise at two observers on one ray from the hub, 2 and 4 km away: every
// computed step writes finite levels of every source, and the far observer
// hears each source 20 log10 of the distance ratio (6.02 dB) lower.
TEST_F(NoiseEndToEnd, SourceLevelsFallWithDistance) {
    captured_log log(dir, 97998);
    const std::string table = dir.write("bl_table.dat", integral_bl_table());
    read("  begin aero_noise;\n    noise_mode 1;\n    noise_deltat 0.04;\n"
         "    trailing_edge_noise 30;\n    bldata_filename " + table + ";\n    turbulent_inflow_noise 1;\n"
         "    tip_noise 1;\n    xyz_observer 1200 1600 -30;\n    xyz_observer 2400 3200 -30;\n"
         "    output_filename e2e;\n  end aero_noise;\n");
    ASSERT_TRUE(aeroload_noise::tanid.noise_active);
    run();
    EXPECT_FALSE(quenmarglobals::error_flag);
    ASSERT_TRUE(aeroload_noise::tanid.noise_active);
    const vec3 hub = aeroload_noise::tanod.hub_pos;
    units::flush(aeroload_noise::tanod.iolog);
    const std::string nl = read_file("log/e2e_noise.log");
    EXPECT_EQ(nl.find("not available in this build"), std::string::npos) << nl;
    EXPECT_EQ(nl.find("de-activated"), std::string::npos) << nl;
    std::size_t steps = 0;
    for (std::size_t at = nl.find(" Noise calculation at actual"); at != std::string::npos;
         at = nl.find(" Noise calculation at actual", at + 1))
        ++steps;
    EXPECT_GE(steps, 2u);
    aeroload_noise::aeronoise_stop();

    const double d1 = std::hypot(1200.0 - hub(1), 1600.0 - hub(2), -30.0 - hub(3));
    const double d2 = std::hypot(2400.0 - hub(1), 3200.0 - hub(2), -30.0 - hub(3));
    const double drop = 20.0 * std::log10(d2 / d1);
    EXPECT_NEAR(drop, 20.0 * std::log10(2.0), 0.01);
    for (const char* kind : {"_noise_spl", "_noise_spl_TE", "_noise_spl_TI", "_noise_spl_TP"}) {
        const std::vector<std::string> near = rows_of(read_file(std::string("res/e2e") + kind + "_Obs001.out"));
        const std::vector<std::string> far = rows_of(read_file(std::string("res/e2e") + kind + "_Obs002.out"));
        ASSERT_EQ(near.size(), steps) << kind;
        ASSERT_EQ(far.size(), steps) << kind;
        for (std::size_t r = 0; r < steps; ++r) {
            EXPECT_EQ(near[r].substr(0, 17), far[r].substr(0, 17));
            const std::vector<double> a = row_levels(near[r]), b = row_levels(far[r]);
            ASSERT_EQ(a.size(), 8u) << near[r];
            ASSERT_EQ(b.size(), 8u) << far[r];
            for (std::size_t k = 0; k < 8; ++k) {
                ASSERT_TRUE(std::isfinite(a[k]) && std::isfinite(b[k])) << kind << " " << near[r];
                // Sound of a source, well above the floor of the sums.
                EXPECT_GT(a[k], -100.0) << kind << " " << near[r];
            }
            // Rotor levels, unweighted (column 1) and A-weighted (column 5).
            EXPECT_NEAR(a[0] - b[0], drop, 0.05) << kind << " " << near[r] << "\n" << far[r];
            EXPECT_NEAR(a[4] - b[4], drop, 0.05) << kind << " " << near[r] << "\n" << far[r];
        }
    }
}

// Stall noise with the separation given at mid-chord (the set-up reads the
// boundary-layer table for it), at two observers on
// one ray from the hub, 2 and 4 km away: every computed step writes finite
// stall levels, the far observer 20 log10 of the distance ratio lower.
TEST_F(NoiseEndToEnd, StallLevelsFallWithDistance) {
    captured_log log(dir, 97999);
    const std::string table = dir.write("bl_table.dat", integral_bl_table());
    read("  begin aero_noise;\n    noise_mode 1;\n    noise_deltat 0.08;\n    stall_noise 1;\n"
         "    bldata_filename " + table + ";\n    stall_separation 3 0.5;\n    xyz_observer 1200 1600 -30;\n    xyz_observer 2400 3200 -30;\n"
         "    output_filename e2e;\n  end aero_noise;\n");
    ASSERT_TRUE(aeroload_noise::tanid.noise_active);
    run();
    EXPECT_FALSE(quenmarglobals::error_flag);
    if (aeroload_noise::tanod.iolog > 0 && units::is_open(aeroload_noise::tanod.iolog))
        units::flush(aeroload_noise::tanod.iolog);
    const std::string nl = read_file("log/e2e_noise.log");
    ASSERT_TRUE(aeroload_noise::tanid.noise_active) << nl << log.text();
    const vec3 hub = aeroload_noise::tanod.hub_pos;
    EXPECT_EQ(nl.find("not available in this build"), std::string::npos) << nl;
    EXPECT_EQ(nl.find("de-activated"), std::string::npos) << nl;
    std::size_t steps = 0;
    for (std::size_t at = nl.find(" Noise calculation at actual"); at != std::string::npos;
         at = nl.find(" Noise calculation at actual", at + 1))
        ++steps;
    EXPECT_GE(steps, 1u);
    aeroload_noise::aeronoise_stop();

    const double d1 = std::hypot(1200.0 - hub(1), 1600.0 - hub(2), -30.0 - hub(3));
    const double d2 = std::hypot(2400.0 - hub(1), 3200.0 - hub(2), -30.0 - hub(3));
    const double drop = 20.0 * std::log10(d2 / d1);
    const std::vector<std::string> near = rows_of(read_file("res/e2e_noise_spl_ST_Obs001.out"));
    const std::vector<std::string> far = rows_of(read_file("res/e2e_noise_spl_ST_Obs002.out"));
    ASSERT_EQ(near.size(), steps);
    ASSERT_EQ(far.size(), steps);
    for (std::size_t r = 0; r < steps; ++r) {
        const std::vector<double> a = row_levels(near[r]), b = row_levels(far[r]);
        ASSERT_EQ(a.size(), 8u) << near[r];
        ASSERT_EQ(b.size(), 8u) << far[r];
        for (std::size_t k = 0; k < 8; ++k) {
            ASSERT_TRUE(std::isfinite(a[k]) && std::isfinite(b[k])) << near[r];
            EXPECT_GT(a[k], -100.0) << near[r];  // sound, well above the floor of the sums
        }
        EXPECT_NEAR(a[0] - b[0], drop, 0.05) << near[r] << "\n" << far[r];
        EXPECT_NEAR(a[4] - b[4], drop, 0.05) << near[r] << "\n" << far[r];
    }
}

// Loading-thickness noise of the flat-plate model: from the second computed
// step on, one row of finite pressures per step (rotor, then each blade:
// total, loading, thickness), the total the sum of its two parts.
TEST_F(NoiseEndToEnd, LoadingThicknessTimeSeries) {
    captured_log log(dir, 98000);
    read("  begin aero_noise;\n    noise_mode 1;\n    loading_noise 3;\n    xyz_observer 100 0 -2;\n"
         "    output_filename e2e;\n  end aero_noise;\n");
    ASSERT_TRUE(aeroload_noise::tanid.noise_active);
    run();
    EXPECT_FALSE(quenmarglobals::error_flag);
    ASSERT_TRUE(aeroload_noise::tanid.noise_active);
    units::flush(aeroload_noise::tanod.iolog);
    const std::string nl = read_file("log/e2e_noise.log");
    EXPECT_EQ(nl.find("not available in this build"), std::string::npos) << nl;
    EXPECT_EQ(nl.find("de-activated"), std::string::npos) << nl;
    std::size_t steps = 0;
    for (std::size_t at = nl.find(" Noise calculation at actual"); at != std::string::npos;
         at = nl.find(" Noise calculation at actual", at + 1))
        ++steps;
    ASSERT_GE(steps, 3u);
    aeroload_noise::aeronoise_stop();
    const std::vector<std::string> rows = rows_of(read_file("res/e2e_noise_tim_LT_Obs001.out"));
    ASSERT_EQ(rows.size(), steps - 1);
    for (const std::string& row : rows) {
        std::vector<double> v;
        for (std::size_t at = 17; at + 15 <= row.size(); at += 15) v.push_back(std::stod(row.substr(at, 15)));
        ASSERT_EQ(v.size(), 12u) << row;
        for (double x : v) EXPECT_TRUE(std::isfinite(x)) << row;
        EXPECT_NE(v[1], 0.0) << row;  // a loaded rotor radiates
        for (std::size_t g = 0; g < 4; ++g)
            EXPECT_NEAR(v[3 * g], v[3 * g + 1] + v[3 * g + 2], 1e-6 * (std::abs(v[3 * g + 1]) + std::abs(v[3 * g + 2])))
                << row;
    }
}

// Mode 2 with a noise step of two time steps: the store file holds one
// record per blade for every second time step, each of 48 + 224 n bytes,
// with the time before the step and the model's hub height.
TEST_F(NoiseEndToEnd, StoringModeWritesTheStoreFile) {
    captured_log log(dir, 97995);
    read("  begin aero_noise;\n    noise_mode 2;\n    noise_deltat 0.04;\n    tip_noise 1;\n"
         "    xyz_observer 100 0 -2;\n    output_filename e2e;\n  end aero_noise;\n");
    run();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_TRUE(aeroload_noise::tanid.noise_active);
    const int nsec = aeroload_typesnvars::rotors_gl->rotor(1).blade(1).nsec;
    // The store file is still open for writing: its bytes so far.
    units::flush(aeroload_noise::io_store);
    const std::string bytes = read_file("res/e2e_noise_store.dat");
    const std::size_t payload = 48 + 224 * static_cast<std::size_t>(nsec), framed = payload + 8;
    ASSERT_GT(bytes.size(), 0u);
    ASSERT_EQ(bytes.size() % (3 * framed), 0u);
    const std::size_t steps = bytes.size() / (3 * framed);
    EXPECT_GE(steps, 2u);
    std::vector<double> times;
    for (std::size_t r = 0; r < 3 * steps; ++r) {
        const std::size_t at = r * framed;
        std::uint32_t n = 0;
        std::memcpy(&n, bytes.data() + at, 4);
        EXPECT_EQ(n, payload);
        double t = 0.0, h = 0.0;
        std::memcpy(&t, bytes.data() + at + 4, 8);
        std::memcpy(&h, bytes.data() + at + 4 + 32, 8);
        EXPECT_NEAR(h, 30.0, 1e-6);
        if (r % 3 == 0)
            times.push_back(t);
        else
            EXPECT_EQ(t, times.back());  // every blade of a step carries its time
    }
    for (std::size_t k = 1; k < times.size(); ++k) EXPECT_NEAR(times[k] - times[k - 1], 0.04, 1e-9);
    // The time before the step: a whole number of time steps, the last one
    // before the end of the run.
    for (double t : times) EXPECT_NEAR(std::remainder(t, 0.02), 0.0, 1e-9);
    EXPECT_LT(times.back(), 0.1);
    units::flush(aeroload_noise::tanod.iolog);
    const std::string nl = read_file("log/e2e_noise.log");
    int lines = 0;
    for (std::size_t at = nl.find(" ... only storing"); at != std::string::npos; at = nl.find(" ... only storing", at + 1))
        ++lines;
    EXPECT_EQ(static_cast<std::size_t>(lines), steps);
}

// The store file of a storing run replayed in mode 3 with tip noise writes
// one row per stored step in each observer file and ends with status 0.
TEST_F(NoiseEndToEnd, ReplayOfTheStoreFileWithTipNoise) {
    {
        captured_log log(dir, 97996);
        read("  begin aero_noise;\n    noise_mode 2;\n    noise_deltat 0.04;\n    tip_noise 1;\n"
             "    xyz_observer 100 0 -2;\n    output_filename e2e;\n  end aero_noise;\n");
        run();
        aeroload_noise::aeronoise_stop();
    }
    const std::size_t nsec = static_cast<std::size_t>(aeroload_typesnvars::rotors_gl->rotor(1).blade(1).nsec);
    const std::size_t steps = read_file("res/e2e_noise_store.dat").size() / (3 * (56 + 224 * nsec));
    ASSERT_GE(steps, 2u);
    reset();
    fs::current_path(dir.path());
    captured_log log(dir, 97997);
    read("  begin aero_noise;\n    noise_mode 3;\n    tip_noise 1;\n"
         "    xyz_observer 100 0 -2;\n    output_filename e2e;\n  end aero_noise;\n");
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
    const std::string nl = read_file("log/e2e_noise.log");
    EXPECT_EQ(nl.find("not available in this build"), std::string::npos) << nl;
    EXPECT_EQ(nl.find("NOISE STORE FILE"), std::string::npos) << nl;
    for (const char* kind : {"_noise_spl", "_noise_spl_TP"}) {
        const std::string rows = read_file(std::string("res/e2e") + kind + "_Obs001.out");
        EXPECT_EQ(static_cast<std::size_t>(std::count(rows.begin(), rows.end(), '\n')), 4 + steps) << kind;
    }
}

TEST_F(NoiseEndToEnd, MisspeltNoiseLineIsAnErrorOfTheRun) {
    captured_log log(dir, 97994);
    const int before = logging::error_lines;
    read("  begin aero_noise;\n    tip_nose 1;\n    xyz_observer 100 0 -2;\n  end aero_noise;\n");
    EXPECT_TRUE(log.has(" *** ERROR ***  in command line "));
    EXPECT_GT(logging::error_lines, before);  // the program ends such a run with status 1
}

}  // namespace
