// The two paths of the rotor aerodynamics side by side: a rigid rotor of the
// tests' own held at a fixed speed and pitch in a constant uniform wind, run
// through the model library's time loop by a host, against the steady state
// that the program computes for the same model and operational point.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "driver_test_support.h"
#include "tests/support/host_model.h"
#include "utils/io/logging.h"

namespace {

using driver_test::DriverTest;
using driver_test::read_file;
using driver_test::read_lines;
using driver_test::read_table;
using driver_test::write_text;

const std::filesystem::path models = std::filesystem::path(test_support::test_data_dir()) / "physics_rotor";

void replace_once(std::string& s, const std::string& what, const std::string& with) {
    const std::size_t at = s.find(what);
    ASSERT_NE(at, std::string::npos) << what;
    s.replace(at, what.size(), with);
}

struct rotor_result {
    double power = 0.0;   // kW
    double thrust = 0.0;  // kN
};

// The rotor of physics_rotor/held_rotor (blades of the momentum-theory rotor
// on 1 m hubs: rotor radius 17 m, 3.2 rad/s, 8 m/s, pitch 0, no tilt, cone,
// gravity or dynamic stall; rigid bodies), with or without Prandtl's tip
// loss. Its folder and the data folder it names are copied into the test's
// folder.
class HeldRotorTimeLoop : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        work_ = path("rotors");
        driver_test::copy_model(models / "held_rotor", work_ + "/held_rotor");
        driver_test::copy_model(models / "momentum" / "data", work_ + "/momentum/data");
        model_ = read_file((models / "held_rotor" / "rotor.wmx").string());
    }
    std::string variant(bool tip_loss) const {
        std::string m = model_;
        if (!tip_loss) replace_once(m, "tiploss_method 1;", "tiploss_method 0;");
        return m;
    }
    // The program's steady state of the operational point, from its power file.
    rotor_result steady_state(bool tip_loss) {
        const std::string folder = work_ + "/held_rotor";
        write_text(folder + "/steady.wmx", variant(tip_loss));
        driver_test::run_model_ok(folder, "steady.wmx", path("steady_console.txt"));
        for (const auto& l : read_lines(folder + "/steady.log")) EXPECT_FALSE(logging::is_error_line(l)) << l;
        const auto pwr = read_table(folder + "/steady.pwr");
        EXPECT_EQ(pwr.size(), 1u);
        if (pwr.empty() || pwr[0].size() < 3) return {};
        EXPECT_DOUBLE_EQ(pwr[0][0], 8.0);
        return {pwr[0][1], pwr[0][2]};
    }
    // The same model in the time loop, its shaft held at the operational
    // speed by a bearing3 in place of the free bearing1, run in a child
    // process by a host for time_stop seconds at steps of dt; the mean of the
    // aerodynamic power and thrust channels over the last `span` seconds.
    rotor_result time_loop(bool tip_loss, double time_stop, double dt, double span) {
        const std::string folder = work_ + "/held_rotor";
        std::string m = variant(tip_loss);
        replace_once(m,
                     "    begin bearing1;\n      name shaft_rot;\n      mbdy1 tower last;\n      mbdy2 shaft 1;\n"
                     "      bearing_vector 2 0.0 0.0 -1.0;\n    end bearing1;",
                     "    begin bearing3;\n      name shaft_rot;\n      mbdy1 tower last;\n      mbdy2 shaft 1;\n"
                     "      bearing_vector 2 0.0 0.0 -1.0;\n      omegas 3.2;\n    end bearing3;");
        write_text(folder + "/held.wmx", m);
        write_text(folder + "/host.wmx", "begin simulation;\n  time_stop " + std::to_string(time_stop) +
                                             ";\n  begin newmark;\n    deltat " + std::to_string(dt) +
                                             ";\n  end newmark;\nend simulation;\nbegin output;\n  filename ./held;\n"
                                             "  aero time;\n  aero power;\n  aero thrust;\n  aero omega;\nend output;\n"
                                             "exit;\n");
        const std::string console = path("held_console.txt");
        const auto run = [&] {
            if (::chdir(folder.c_str()) != 0) std::_Exit(90);
            if (std::freopen(console.c_str(), "w", stdout) == nullptr) std::_Exit(91);
            multibodyproto::readinput("held.wmx");
            test_support::read_host_blocks("host.wmx");
            multibodyproto::initialize();
            multibodyproto::simulate();
            std::fflush(stdout);
            std::_Exit(quenmarglobals::error_flag ? 1 : 0);
        };
        EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
        rotor_result r;
        int n = 0;
        for (const auto& row : test_support::number_rows(folder + "/held.dat")) {
            if (row.size() < 4 || row[0] <= time_stop - span + 1e-9) continue;
            EXPECT_NEAR(row[3], 3.2, 1e-3 * 3.2);  // the rotor speed is held
            r.power += row[1];
            r.thrust += row[2];
            ++n;
        }
        EXPECT_GT(n, 0);
        if (n > 0) {
            r.power /= n;
            r.thrust /= n;
        }
        return r;
    }
    std::string work_, model_;
};

// The aerodynamic loads start after a ramp of a few seconds and the BEM
// induction has settled by 11 s; the mean of the last 2 s of 13 s (steps of
// 0.02 s, a turn of 3.7 deg) lies within 0.02 percent of what the time loop
// holds at 40 s.
//
// Both paths share the airfoil table, the blade layout, the a-CT relation and
// Prandtl's tip loss rule. Without tip loss they agree to 0.01 percent in
// power and thrust. With tip loss the tip convention could part them: the
// steady state carries the load of the outermost section out to the tip, the
// time loop integrates the loads between the sections. On this blade the
// layout ends in an element of 2 cm (15.98 to 16.00 m), so that the two
// conventions differ by the load of that strip, and the measured difference
// is 0.02 percent as well. Both cases are held to 0.2 percent: a polar frame
// that takes a blade's azimuth from its offset root section (36 deg off the
// blade on these 1 m hubs) gives 1.2 percent less power with tip loss and
// 0.4 percent more without it.
struct tip_case {
    bool tip_loss;
    const char* name;
};

void PrintTo(const tip_case& c, std::ostream* os) { *os << c.name; }

class HeldRotorCases : public HeldRotorTimeLoop, public testing::WithParamInterface<tip_case> {};

TEST_P(HeldRotorCases, PowerAndThrustOfTheSteadyState) {
    const bool tip = GetParam().tip_loss;
    const rotor_result s = steady_state(tip);
    const rotor_result t = time_loop(tip, 13.0, 0.02, 2.0);
    ASSERT_GT(s.power, 100.0);
    ASSERT_GT(s.thrust, 20.0);
    EXPECT_NEAR(t.power, s.power, 2.0e-3 * s.power);
    EXPECT_NEAR(t.thrust, s.thrust, 2.0e-3 * s.thrust);
}

INSTANTIATE_TEST_SUITE_P(HeldRotorTimeLoop, HeldRotorCases,
                         testing::Values(tip_case{false, "WithoutTipLoss"}, tip_case{true, "WithPrandtlTipLoss"}),
                         [](const testing::TestParamInfo<tip_case>& i) { return std::string(i.param.name); });

}  // namespace
