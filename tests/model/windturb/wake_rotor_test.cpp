// The wake of an upstream copy of the model's rotor: a host reads a rigid
// three-bladed rotor with a wake sub-block in its wind block through the
// model reader; the initialisation builds the source rotor from the aero
// block and runs its quasi-steady computation at the source's operating point.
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
#include "model/general/input_tools.h"
#include "model/general/simulation_input.h"
#include "model/genout/genout_master_output.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_typesnvars.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "model/windturb/windturb_typesnvars.h"
#include "tests/model/topologi/structure_build_support.h"
#include "tests/support/test_files.h"
#include "utils/io/units.h"

namespace {

using test_support::captured_log;
using test_support::scratch_dir;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void replace_all(std::string& s, const std::string& what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

class WakeOfTheRotor : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        quenmarglobals::error_flag = false;
        structure_test::reset_structure();
        multibodyproto::strc = structur_type{};
        structure_typesnvars::gpstrc = nullptr;
        multibodyproto::bsimulate = true;
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        body::newmark = body::newmark_type{};
        body::newmark_input_done = false;
        body::solver_var = body::solver_var_type{};
        esys::esyss = farray<esys_type, 1>{};
        esys::nesys = 0;
        genout_typesnvars::gloutputs = output_list_type{};
        gen_mbdy_link::rotorslink = farray<rotor_link_type, 1>{};
        windturb_typesnvars::gwsd = wind_data_type{};
        windturb_typesnvars::gwv = wind_transform_type{};
        delete aeroload_typesnvars::rotors_gl;
        delete aeroload_typesnvars::aeinps_gl;
        aeroload_typesnvars::rotors_gl = nullptr;
        aeroload_typesnvars::aeinps_gl = nullptr;
    }
    scratch_dir dir;
};

TEST_F(WakeOfTheRotor, UnsettledInductionOfTheSourceRotorStopsTheSetUp) {
    const std::string data = std::string(TARVIK_TEST_DATA) + "/physics_rotor/momentum/data";
    std::string model = read_file(std::string(TARVIK_TEST_DATA) + "/aero_sensors/rotor.wmx");
    replace_all(model, "@DATA@", data);
    replace_all(model, "@INDUCTION@", "0");
    // A source 200 m upwind of the wind-field centre (the hub), running at 3.2 rad/s.
    replace_all(model, "end wind;",
                "  begin wake;\n    nsource 1;\n    source_pos 0 -200 -30;\n    op_data 3.2 0;\n  end wake;\nend wind;");
    const std::string model_path = dir.write("rotor.wmx", model);
    const std::string res = dir.file("res");
    const std::string host = "begin simulation;\n  time_stop 0.1;\n  begin newmark;\n    deltat 0.02;\n  end newmark;\n"
                             "end simulation;\nbegin output;\n  filename " + res +
                             "/sensors;\n  general time;\n  wind free_wind 1 0 0 -30;\n  wind free_wind 1 0 0 -60;\n"
                             "end output;\nexit;\n";
    const std::string host_path = dir.write("host.wmx", host);
    captured_log log(dir);
    multibodyproto::readinput(model_path);
    {
        masterfile_type main;
        main.name = host_path;
        main.unit = 97171;
        units::open(main.unit, host_path, units::action::read);
        masterfile_type* mf = &main;
        line_type line;
        command_words_type words;
        for (int init = -1;; init = 0) {
            input_tools::next_line(mf, line, words, init);
            const std::string& w1 = input_tools::word(words, 1);
            const std::string& w2 = input_tools::word(words, 2);
            if (w1 == "exit") break;
            if (w1 == "begin" && w2 == "simulation") simulation_input::siminput(mf);
            if (w1 == "begin" && w2 == "output") {
                genout_tools::inc_outputs(genout_typesnvars::gloutputs);
                genout_master_output::masteroutput(mf,
                                                   genout_typesnvars::gloutputs.output(genout_typesnvars::gloutputs.count));
            }
        }
        units::close(main.unit);
    }
    // Without its hub the copy's root sections see almost no rotation: the
    // quasi-steady computation does not settle there, and the set-up says so
    // instead of carrying no number into the wind.
    EXPECT_EXIT(multibodyproto::initialize(), ::testing::ExitedWithCode(1),
                "Wake model: the quasi-steady computation of the source rotor gives no finite axial induction at "
                "radial point 3");
    EXPECT_NE(log.text().find("Wake commands read with succes"), std::string::npos);
}

}  // namespace
