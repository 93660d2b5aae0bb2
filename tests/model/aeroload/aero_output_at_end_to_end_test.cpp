// A host of its own reads the rigid three-bladed rotor (3.2 rad/s in an
// axial wind of 8 m/s, no induction) with the model reader, appends an
// output_at request read from its own snippet, and runs the time loop across
// the requested time: the radial file holds the blade-element angles and
// the outboard integral of the section forces, and the free wind.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/simulation_input.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_typesnvars.h"
#include "model/dispatch/output_at.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "tests/model/topologi/structure_build_support.h"
#include "tests/support/test_files.h"
#include "utils/io/units.h"
#include "tests/support/test_data.h"

namespace {

using test_support::captured_log;
using test_support::scratch_dir;

const double pi = 3.141592653589793;
// The wind and rotor speed serve only to form the expected flow angle further down, so they have
// to agree with what the model file and its data prescribe.
const double u = 8.0;
const double omega = 3.2;
const std::string data_dir = test_support::test_data_dir() + "/physics_rotor/momentum/data";

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened yields an empty
// string rather than an error, so a missing result file shows up at the first header check.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The search resumes behind the inserted text, so a replacement that contains the placeholder is
// not expanded again. The placeholder must not be empty, because an empty string is found at every
// position and the loop would not end.
void replace_all(std::string& s, const std::string& what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

// The model lives in globals, so the test calls this both before it builds anything and after its
// last check.
void reset() {
    quenmarglobals::error_flag = false;
    structure_test::reset_structure();
    multibodyproto::strc = structur_type{};
    structure_typesnvars::gpstrc = nullptr;
    multibodyproto::bsimulate = true;
    // The plain defaults go in before the init call; in the reverse order the assignment would
    // wipe out what the init has set.
    global_vars::global = global_vars::global_type{};
    global_vars::global_vars_init();
    body::newmark = body::newmark_type{};
    body::solver_var = body::solver_var_type{};
    esys::esyss = farray<esys_type, 1>{};
    esys::nesys = 0;
    genout_typesnvars::gloutputs = output_list_type{};
    genout_typesnvars::gloutput_at = output_at_list_type{};
    gen_mbdy_link::rotorslink = farray<rotor_link_type, 1>{};
    // Deleting a null pointer does nothing, and the pointers are nulled afterwards, so repeated
    // calls are harmless.
    delete aeroload_typesnvars::rotors_gl;
    delete aeroload_typesnvars::aeinps_gl;
    aeroload_typesnvars::rotors_gl = nullptr;
    aeroload_typesnvars::aeinps_gl = nullptr;
}

TEST(AeroOutputAtEndToEnd, RigidRotorRadialFile) {
    reset();
    scratch_dir dir;
    std::string model = read_file(test_support::test_data_dir() + "/aero_sensors/rotor.wmx");
    replace_all(model, "@DATA@", data_dir);
    // Induction is switched off so that the inflow angle has a closed form to compare with.
    replace_all(model, "@INDUCTION@", "0");
    const std::string model_path = dir.write("rotor.wmx", model);
    const std::string res = dir.file("res/radial");
    // With a step of 0.02 the requested time 0.9 falls on step 45, and the run goes on to 1.0, so
    // the loop passes it.
    const std::string host_path = dir.write(
        "host.wmx",
        "begin simulation;\n  time_stop 1.0;\n  begin newmark;\n    deltat 0.02;\n  end newmark;\nend simulation;\n"
        "output_at radial aero 0.9;\n"
        "  filename " + res + ";\n"
        "  rotorname rotor1;\n"
        "  alfa 1;\n  twist 1;\n"
        "  secforce 1 1 3;\n  secforce 1 2 3;\n  secforce 1 3 3;\n"
        "  int_force 1 1 3;\n  int_force 1 2 3;\n  int_force 1 3 3;\n"
        "  windspeed 1 1 3 0;\n  windspeed 1 2 3 0;\n  windspeed 1 3 3 0;\n"
        "end;\nexit;\n");
    captured_log log(dir);
    multibodyproto::readinput(model_path);
    {
        masterfile_type main;
        main.name = host_path;
        main.unit = 97152;
        units::open(main.unit, host_path, units::action::read);
        masterfile_type* mf = &main;
        line_type line;
        command_words_type words;
        int init = -1;
        // The loop has no test for the end of the file; only the exit line in the host text ends
        // it.
        for (;;) {
            input_tools::next_line(mf, line, words, init);
            init = 0;
            const std::string& w1 = input_tools::word(words, 1);
            if (w1 == "exit") break;
            if (w1 == "begin" && input_tools::word(words, 2) == "simulation") simulation_input::siminput(mf);
            if (w1 == "output_at") {
                // The list has to grow first, since count is then the one-based index of the new
                // entry that the block is read into.
                genout_tools::inc_output_at(genout_typesnvars::gloutput_at);
                output_at::masteroutput_at(mf, words,
                                           genout_typesnvars::gloutput_at.out(genout_typesnvars::gloutput_at.count));
            }
        }
        units::close(main.unit);
    }
    multibodyproto::initialize();
    multibodyproto::simulate();
    EXPECT_TRUE(log.has(" output_at read with succes\n"));

    // Header, labels, then one row per section of blade 1.
    std::istringstream in(read_file(res + ".dat"));
    std::string l;
    std::getline(in, l);
    EXPECT_EQ(l, " # Version ID :           ");
    std::getline(in, l);
    // A fatal check, because the substr and stod calls below would throw on a shorter or different
    // line. The prefix is 26 characters long.
    ASSERT_EQ(l.substr(0, 26), " # Radial output at time: ");
    EXPECT_NEAR(std::stod(l.substr(26)), 0.9, 1e-9);
    std::getline(in, l);
    EXPECT_EQ(l, " # Rotor name :           rotor1");
    std::getline(in, l);
    EXPECT_EQ(l, "# Radius_s   # alfa       # twist      # Secfrc_Gx  # Secfrc_Gy  # Secfrc_Gz  # Intfrc_Gx  "
                 "# Intfrc_Gy  # Intfrc_Gz  # WSP_Gx     # WSP_Gy     # WSP_Gz     ");
    std::vector<std::vector<double>> rows;
    while (std::getline(in, l)) {
        std::istringstream w(l);
        std::vector<double> v;
        // Extraction stops at the first field that is not a number, so a damaged row comes out
        // short and fails the count. Columns are radius, alfa, twist, then three components each
        // of section force, integrated force and wind.
        for (double x; w >> x;) v.push_back(x);
        ASSERT_EQ(v.size(), 12u);
        rows.push_back(v);
    }
    // This refers to the live rotor, which the closing reset deletes, so it may be used only
    // before that call.
    const rotor_blade_type& blade = aeroload_typesnvars::rotors_gl->rotor(1).blade(1);
    ASSERT_EQ(static_cast<int>(rows.size()), blade.nsec);
    ASSERT_EQ(rows.size(), 28u);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const auto& v = rows[k];
        EXPECT_NEAR(v[0], blade.sec(static_cast<int>(k) + 1).radius, 1e-5 * (1.0 + v[0]));
        // without induction the flow angle is set by the wind and the blade speed
        const double r = 4.0 + v[0];
        // The radius column starts 4.0 away from the axis. At a value of 0 the blade speed is 3.2
        // * 4 = 12.8 and the angle atan(8 / 12.8), about 32.0 degrees.
        const double phi = std::atan2(u, omega * r) * 180.0 / pi;
        EXPECT_NEAR(v[1], phi + v[2], 5e-3) << "row " << k + 1;
        // the free wind evaluated afresh at the section point
        EXPECT_NEAR(std::sqrt(v[9] * v[9] + v[10] * v[10] + v[11] * v[11]), u, 1e-4);
    }
    // outboard integral: zero at the last section, the trapezoid of the
    // section forces elsewhere
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(rows.back()[6 + c], 0.0);
        double sum = 0.0;
        // The decrement in the condition makes the unsigned index start at the last but one row
        // and stop after 0; for 28 rows it runs from 26 down. The sum is carried inboard, so at
        // each row it holds the integral from there to the tip.
        for (std::size_t k = rows.size() - 1; k-- > 0;) {
            sum += 0.5 * (rows[k + 1][0] - rows[k][0]) * (rows[k][3 + c] + rows[k + 1][3 + c]);
            // The tolerance grows with the sum because it is built from rounded printed values.
            EXPECT_NEAR(rows[k][6 + c], sum, 5e-5 * (1.0 + std::abs(sum))) << "row " << k + 1 << " comp " << c + 1;
        }
    }
    reset();
}

}  // namespace
