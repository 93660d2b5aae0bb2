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
#include "model/genout/genout_typesnvars.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "model/windturb/windturb_typesnvars.h"
#include "tests/model/topologi/structure_build_support.h"
#include "tests/support/host_model.h"
#include "tests/support/test_files.h"
#include "tests/support/test_data.h"

namespace {

using test_support::captured_log;
using test_support::read_file;
using test_support::replace_all;
using test_support::scratch_dir;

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

    // The rotor model with a wake sub-block; blade_shift moves the blades' centre lines
    // out along their axis (m). The model by the model reader, the host's blocks after it.
    void read_model(double blade_shift, const std::string& wake_lines) {
        const std::string data = test_support::test_data_dir() + "/physics_rotor/momentum/data";
        std::string model = read_file(test_support::test_data_dir() + "/aero_sensors/rotor.wmx");
        replace_all(model, "@DATA@", data);
        replace_all(model, "@INDUCTION@", "0");
        if (blade_shift != 0.0) {
            // The 28 stations of blade1's centre line: z + shift.
            std::istringstream in(model);
            std::string out, line;
            bool blade = false;
            while (std::getline(in, line)) {
                if (line.find("name blade1;") != std::string::npos) blade = true;
                if (line.find("end main_body;") != std::string::npos) blade = false;
                if (blade && line.rfind("      sec ", 0) == 0) {
                    std::istringstream w(line);
                    std::string word;
                    int n;
                    double x, y, z, tw;
                    w >> word >> n >> x >> y >> z >> tw;
                    std::ostringstream o;
                    o.precision(10);
                    o << "      sec " << n << " " << x << " " << y << " " << z + blade_shift << " " << tw << ";";
                    line = o.str();
                }
                out += line + "\n";
            }
            model = out;
        }
        replace_all(model, "end wind;", wake_lines + "end wind;");
        const std::string model_path = dir.write("rotor.wmx", model);
        const std::string host = "begin simulation;\n  time_stop 0.1;\n  begin newmark;\n    deltat 0.02;\n"
                                 "  end newmark;\nend simulation;\nexit;\n";
        const std::string host_path = dir.write("host.wmx", host);
        multibodyproto::readinput(model_path);
        test_support::read_host_blocks(host_path);
    }
};

TEST_F(WakeOfTheRotor, UnsettledInductionOfTheSourceRotorStopsTheSetUp) {
    captured_log log(dir);
    // A source 200 m upwind of the wind-field centre (the hub), running at 3.2 rad/s.
    read_model(0.0, "  begin wake;\n    nsource 1;\n    source_pos 0 -200 -30;\n    op_data 3.2 0;\n  end wake;\n");
    // Without its hub the copy's root sections see almost no rotation: the
    // quasi-steady computation does not settle there, and the set-up says so
    // instead of carrying no number into the wind.
    EXPECT_EXIT(multibodyproto::initialize(), ::testing::ExitedWithCode(1),
                "Wake model: the quasi-steady computation of the source rotor gives no finite axial induction at "
                "radial point 3");
    EXPECT_NE(log.text().find("Wake commands read with succes"), std::string::npos);
}

// A source without its operating point stops the set-up, named in the line;
// with one operating point per source the first source lacking one is named.
TEST_F(WakeOfTheRotor, SourceWithoutItsOperatingPointStopsTheSetUp) {
    const struct {
        const char* wake;
        const char* message;
    } cases[] = {
        {"  begin wake;\n    nsource 1;\n    source_pos 0 -200 -30;\n  end wake;\n",
         "Wake model: wake source 1 has no operating point \\(op_data\\)"},
        {"  begin wake;\n    nsource 3;\n    source_pos 0 -200 -30;\n    source_pos 0 -300 -30;\n"
         "    source_pos 0 -400 -30;\n    op_data 3.2 0;\n    op_data 3.2 0;\n  end wake;\n",
         "Wake model: wake source 3 has no operating point \\(op_data\\)"},
    };
    for (const auto& c : cases) {
        read_model(4.0, c.wake);
        EXPECT_EXIT(multibodyproto::initialize(), ::testing::ExitedWithCode(1), c.message) << c.wake;
    }
}

TEST_F(WakeOfTheRotor, MomentumRotorGivesItsDesignInduction) {
    // With its centre lines 4 m out the copy's sections stand where the blades were designed:
    // an axial induction of 0.25 at 3.2 rad/s in 8 m/s, so a thrust coefficient 4a(1 - a) = 0.75
    // and a wake speed (1 - 2a) U = 4 m/s behind the blades, the annuli widened by
    // (1 - a) / (1 - 2a) = 1.5 in area.
    captured_log log(dir);
    const std::string ctcq = dir.file("ctcq.txt");
    read_model(4.0, "  begin wake;\n    nsource 1;\n    source_pos 0 -200 -30;\n    op_data 3.2 0;\n"
                    "    write_ct_cq_file " + ctcq + ";\n  end wake;\n");
    wake_data_type& w = *windturb_typesnvars::gwsd.wa;
    w.ct_cq_file = ctcq;  // the scratch folder's name keeps its case
    multibodyproto::initialize();
    const std::string text = log.text();
    EXPECT_NE(text.find("Single operation data point used for wake calculations"), std::string::npos);
    EXPECT_EQ(text.find("*** ERROR ***"), std::string::npos) << text;
    // The aero input is as the model gave it.
    const aeinp_type& ae = aeroload_typesnvars::aeinps_gl->aeinp(1);
    EXPECT_EQ(ae.induction_method, 0);
    EXPECT_EQ(ae.tiploss_method, 0);
    EXPECT_EQ(ae.dynstall_method, 0);

    const wake_deficit_type& n = w.near_deficit;
    ASSERT_EQ(n.nrad, 28);
    int checked = 0;
    for (int i = 8; i <= 22; ++i) {  // mid-span: away from the root and the tip loss
        EXPECT_NEAR(n.ivu(i), -4.0, 0.25) << i;
        ++checked;
    }
    EXPECT_EQ(checked, 15);
    EXPECT_EQ(n.ivu(28), 0.0);
    // The Ct/Cq file: mid-span thrust coefficients of the momentum design.
    std::ifstream in(ctcq);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 5u + 28u);
    for (int i = 10; i <= 20; ++i) {
        std::istringstream row(lines[static_cast<std::size_t>(4 + i)]);
        double rr = 0.0, ct = 0.0, cq = 0.0;
        row >> rr >> ct >> cq;
        EXPECT_NEAR(ct, 0.75, 0.06) << i;
    }
    // Downstream, 10 radii on, the wake has recovered part of the way at its centre.
    const wake_deficit_type& d = w.ws(1).deficit;
    ASSERT_EQ(d.nrad, 500);
    EXPECT_LT(d.ivu(1), 0.0);
    EXPECT_GT(d.ivu(1), n.ivu(1));
}

}  // namespace
