// The near-wake induction in whole models: the example turbine read and
// initialised with a nearwake_method sub-block, and a rigid rotor designed
// for an axial induction of 0.25 run through the time loop with BEM
// induction alone, with Prandtl's tip loss, and with the near wake on top of
// the BEM induction.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "logging.h"
#include "model/aeroload/aeroload_calls2.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/master_input.h"
#include "model/dispatch/simulation_input.h"
#include "model/genout/genout_typesnvars.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "tests/model/aeroload/aero_test_support.h"
#include "tests/model/topologi/structure_build_support.h"
#include "tests/support/test_files.h"
#include "utils/io/units.h"
#include "tests/support/host_model.h"
#include "tests/support/test_data.h"

namespace {

using test_support::captured_log;
using test_support::scratch_dir;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void replace_once(std::string& s, const std::string& what, const std::string& with) {
    const std::size_t at = s.find(what);
    ASSERT_NE(at, std::string::npos) << what;
    s.replace(at, what.size(), with);
}

TEST(NearwakeExample, ExampleRotorReadsAndInitialisesTheNearWake) {
    // The whole model file is read, from the state that reading a model starts from.
    multibodyproto::reset_model_state();
    global_vars::global_vars_init();
    scratch_dir dir;
    captured_log log(dir, 98311);
    std::string model = read_file(std::string(TARVIK_SOURCE_DIR) + "/examples/nrel5mw/nrel5mw.wmx");
    replace_once(model, "  induction_method 1;",
                 "  induction_method 2;\n  begin nearwake_method;\n    only_one_nw_function 0;\n"
                 "    nw_log_output 1;\n  end nearwake_method;");
    const std::string path = dir.write("nrel5mw_nw.wmx", model);
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(std::string(TARVIK_SOURCE_DIR) + "/examples/nrel5mw");
    master_input::read_inputfile(path);
    ASSERT_TRUE(aeroload_typesnvars::rotors_gl);
    aeinp_type& in = aeroload_typesnvars::aeinps_gl->aeinp(1);
    rotor_type& rotor = aeroload_typesnvars::rotors_gl->rotor(1);
    const int errors = logging::error_lines;
    aeroload_calls2::aeroload_init(rotor, in);
    std::filesystem::current_path(saved);
    EXPECT_EQ(log.count("Nearwake commands read with succes"), 1);
    EXPECT_EQ(log.count("Aerodynamic commands read with succes"), 1);
    EXPECT_EQ(in.only_one_nw_function, 0);
    EXPECT_EQ(in.nw_log_output, 1);
    EXPECT_EQ(logging::error_lines, errors);
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
    EXPECT_EQ(log.count("not available in this build"), 0);
    ASSERT_TRUE(rotor.dyn_induc && rotor.dyn_induc->nearwake);
    const nearwake_type& nw = *rotor.dyn_induc->nearwake;
    EXPECT_EQ(nw.n_cp, 17);
    EXPECT_EQ(nw.n_tp, 18);
    EXPECT_EQ(nw.xw.size(), 18 * 17 * 3 * 2);
    for (int j = 1; j <= 19; ++j) EXPECT_EQ(rotor.dyn_induc->bem->kfw(j), 0.8);
    EXPECT_EQ(in.tiploss_method, 0);
}

// The rigid momentum rotor (no tip loss, a = 0.25 by design) held at
// 3.2 rad/s by a bearing3 in a uniform axial wind of 8 m/s.
class NearwakeTimeLoop : public ::testing::Test {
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
        body::solver_var = body::solver_var_type{};
        esys::esyss = farray<esys_type, 1>{};
        esys::nesys = 0;
        genout_typesnvars::gloutputs = output_list_type{};
        gen_mbdy_link::rotorslink = farray<rotor_link_type, 1>{};
        aero_test::reset_lists();
    }
    // Mean axial induced velocity (m/s, against the wind) over the disc and
    // over mid-span, 8 to 18 m from the axis.
    struct means {
        double disc = 0.0, mid = 0.0;
    };
    // The model by the model reader, the simulation block by the host; the
    // means of the axial induced velocity at the end.
    means run(const std::string& induction, double time_stop, int tiploss_method = 0) {
        const std::string data_dir = test_support::test_data_dir() + "/physics_rotor/momentum/data";
        std::string model = read_file(test_support::test_data_dir() + "/aero_sensors/rotor.wmx");
        for (std::size_t at = model.find("@DATA@"); at != std::string::npos; at = model.find("@DATA@", at))
            model.replace(at, 6, data_dir);
        replace_once(model, "@INDUCTION@;", induction);
        replace_once(model, "tiploss_method 0;", "tiploss_method " + std::to_string(tiploss_method) + ";");
        const std::string model_path = dir.write("rotor.wmx", model);
        const std::string host = "begin simulation;\n  time_stop " + std::to_string(time_stop) +
                                 ";\n  begin newmark;\n    deltat 0.02;\n  end newmark;\nend simulation;\nexit;\n";
        const std::string host_path = dir.write("host.wmx", host);
        captured_log log(dir, 98312);
        multibodyproto::readinput(model_path);
        // The host file holds the simulation block only.
        test_support::run_host(host_path);
        log_text = log.text();

        // Mean over the disc of the induced velocity against the wind, each
        // section standing for the annulus between its neighbours' midpoints;
        // the sections of the near wake's control points, whose velocity it
        // computes (the root and the tip section take extrapolated values).
        const rotor_type& rotor = aeroload_typesnvars::rotors_gl->rotor(1);
        double sum = 0.0, area = 0.0, sum_mid = 0.0, area_mid = 0.0;
        for (int b = 1; b <= rotor.nblades; ++b) {
            const rotor_blade_type& bl = rotor.blade(b);
            std::vector<double> r(static_cast<std::size_t>(bl.nsec) + 1);
            for (int s = 1; s <= bl.nsec; ++s) {
                vec3 d;
                for (int c = 1; c <= 3; ++c) d(c) = bl.sec(s).pos_g(c) - rotor.center_g(c);
                double along = 0.0;
                for (int c = 1; c <= 3; ++c) along += d(c) * rotor.trg(c, 2);
                double rr = 0.0;
                for (int c = 1; c <= 3; ++c) rr += (d(c) - along * rotor.trg(c, 2)) * (d(c) - along * rotor.trg(c, 2));
                r[static_cast<std::size_t>(s)] = std::sqrt(rr);
            }
            for (int s = 2; s <= bl.nsec - 1; ++s) {
                const double lo = 0.5 * (r[static_cast<std::size_t>(s - 1)] + r[static_cast<std::size_t>(s)]);
                const double hi = 0.5 * (r[static_cast<std::size_t>(s)] + r[static_cast<std::size_t>(s + 1)]);
                const double a = hi * hi - lo * lo;
                double ax = 0.0;
                for (int c = 1; c <= 3; ++c)
                    ax += (bl.sec(s).induc_g(c) + bl.sec(s).induc_nw_g(c)) * rotor.trg(c, 2);
                sum += a * ax;
                area += a;
                if (r[static_cast<std::size_t>(s)] > 8.0 && r[static_cast<std::size_t>(s)] < 18.0) {
                    sum_mid += a * ax;
                    area_mid += a;
                }
            }
        }
        return means{std::abs(sum / area), std::abs(sum_mid / area_mid)};
    }
    scratch_dir dir;
    std::string log_text;
};

TEST_F(NearwakeTimeLoop, NearWakeKeepsTheMomentumInduction) {
    const means bem = run("1;", 24.0);
    ASSERT_FALSE(quenmarglobals::error_flag);
    reset();
    const means tip = run("1;", 24.0, 1);
    ASSERT_FALSE(quenmarglobals::error_flag);
    reset();
    // A vortex core of 0.5 m keeps the trailed vortices of the closely spaced
    // root and tip sections (0.02 m apart) finite.
    const means nw =
        run("2;\n  begin nearwake_method;\n    nw_log_output 1;\n    r_core 0.5;\n  end nearwake_method;", 24.0);
    EXPECT_EQ(log_text.find("not available in this build"), std::string::npos);
    EXPECT_EQ(log_text.find("Maximum number of near wake iterations"), std::string::npos);
    EXPECT_NE(log_text.find("NW Iter ="), std::string::npos);
    // The design: a = 0.25 of 8 m/s, uniform over the disc.
    EXPECT_NEAR(bem.disc, 2.0, 0.02);
    EXPECT_NEAR(bem.mid, 2.0, 0.02);
    // With the near wake the far wake is reduced until far plus near wake
    // balance the thrust again: at mid-span the momentum value holds; over
    // the whole disc the root and tip vortices add their own induction, which
    // momentum theory without tip loss has not.
    EXPECT_NEAR(nw.mid, bem.mid, 0.05 * bem.mid);
    EXPECT_NEAR(nw.disc, bem.disc, 0.10 * bem.disc);
    EXPECT_GT(nw.disc, bem.disc);
    // The far-wake coupling aims at the momentum induction with Prandtl's tip
    // loss: the same rotor with that loss gives the reference. Its tip
    // section, 0.02 m from the tip, takes the singular part of the loss that
    // the vortex core of the near wake smooths away, so the near wake stays
    // below the reference over the disc and meets it at mid-span.
    // A blade-element momentum solution of the same blades (lift slope 2 pi,
    // Prandtl's factor of the blade count, radius ratio and flow angle, the
    // rotor's a-CT table), worked apart section by section: 2.292 m/s over
    // the disc, 2.034 m/s at mid-span.
    EXPECT_NEAR(tip.disc, 2.292, 0.01 * 2.292);
    EXPECT_NEAR(tip.mid, 2.034, 0.01 * 2.034);
    EXPECT_LT(nw.disc, tip.disc);
    EXPECT_NEAR(nw.mid, tip.mid, 0.05 * tip.mid);
    const rotor_type& rotor = aeroload_typesnvars::rotors_gl->rotor(1);
    const nearwake_type& w = *rotor.dyn_induc->nearwake;
    for (int b = 1; b <= rotor.nblades; ++b)
        for (int s = 1; s <= rotor.blade(b).nsec; ++s)
            for (int c = 1; c <= 3; ++c) EXPECT_TRUE(std::isfinite(rotor.blade(b).sec(s).induc_nw_g(c)));
    // The tip vortex: the outermost control point sees more near-wake
    // induction than mid-span.
    for (int b = 1; b <= rotor.nblades; ++b) EXPECT_GT(w.w(w.n_cp, b, 1), w.w(w.n_cp / 2, b, 1));
    // The coupling factor left the near wake room below the momentum value.
    EXPECT_LT(rotor.dyn_induc->bem->kfw(10), 1.0);
    EXPECT_GT(rotor.dyn_induc->bem->kfw(10), 0.8);
    std::printf("axial induction, disc: BEM %.5f m/s, with near wake %.5f m/s (%+.2f %%); mid-span: %.5f, %.5f (%+.2f %%)\n",
                bem.disc, nw.disc, 100.0 * (nw.disc - bem.disc) / bem.disc, bem.mid, nw.mid,
                100.0 * (nw.mid - bem.mid) / bem.mid);
    std::printf("BEM with tip loss: disc %.5f m/s (%+.2f %%), mid-span %.5f (%+.2f %%)\n", tip.disc,
                100.0 * (tip.disc - bem.disc) / bem.disc, tip.mid, 100.0 * (tip.mid - bem.mid) / bem.mid);
}

}  // namespace
