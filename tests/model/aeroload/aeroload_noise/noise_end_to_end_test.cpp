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
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/general/input_tools.h"
#include "model/general/simulation_input.h"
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

namespace {

namespace fs = std::filesystem;
using test_support::captured_log;
using test_support::scratch_dir;

const std::string data_dir = std::string(TARVIK_TEST_DATA) + "/physics_rotor/momentum/data";

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void replace_all(std::string& s, const std::string& what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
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
        std::string model = read_file(std::string(TARVIK_TEST_DATA) + "/aero_sensors/rotor.wmx");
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
    // The tip model is not part of this build: the first computed step
    // reaches it, noise goes off and the run goes on.
    EXPECT_NE(nl.find(" Noise calculation at actual Tarvik2 global time:"), std::string::npos) << nl;
    EXPECT_NE(nl.find("* Noise calculation - Blade(or Azimuth sector) no.=    1\n"), std::string::npos) << nl;
    EXPECT_NE(nl.find(" tip_noise_spectrum is not available in this build.\n"), std::string::npos) << nl;
    EXPECT_FALSE(aeroload_noise::tanid.noise_active);

    const std::string spl = read_file("res/e2e_noise_spl_TP_Obs001.out");
    EXPECT_EQ(spl,
              "# Aerodynamic noise frequency-INTEGRATED SPECTRA (SPL[dB]) data for Tip noise - Model type= 1 - "
              "Tarvik2 noise mode= 1\n"
              "# Time[s], SPL(All blades), SPL(Blade 1), SPL(Blade 2), ...[dB] , SPL_A(All blades), ..., ... [dB(A)]\n"
              "# Nb. of blades=  3\n"
              "# Observer no.  1 at X,Y,Z=  1.000E+02  0.000E+00 -2.000E+00\n");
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

// Enabled with the tip model, which is a stand-in in this build (the replay
// then ends with status 1 at the first tip call): the store file of a
// storing run replayed in mode 3 with tip noise writes one row per stored
// step in each observer file and ends with status 0.
TEST_F(NoiseEndToEnd, DISABLED_ReplayOfTheStoreFileWithTipNoise) {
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
