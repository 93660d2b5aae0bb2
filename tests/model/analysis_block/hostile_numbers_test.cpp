// Numbers that a model file may hold but that do not fit what they set: counts
// beyond the integer range, pole frequencies whose value in rad/s lies beyond
// the largest real, and a "/" where a number stands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "analysis_test_support.h"
#include "model_data.h"
#include "system_data.h"

namespace {

using analysis_test::at_line;
using analysis_test::block;
using analysis_test::read_model;
using general_test::captured_log;
namespace q = quenmar2_calls;

constexpr int int_max = std::numeric_limits<int>::max();
constexpr int int_min = std::numeric_limits<int>::min();

class HostileNumbers : public analysis_test::reader_test {};

// The integer part of a number beyond the 32-bit range is held at the end of
// the range on the number's side (it used to wrap, so that 3e9 modal
// coordinates per node became -2147483648 and a request for gradient files
// became none).
TEST_F(HostileNumbers, IntegerPartsBeyondTheRangeKeepTheirSide) {
    struct c {
        const char* value;
        int stored;
    } cases[] = {{"3e9", int_max},           {"2147483648", int_max}, {"1e300", int_max},
                 {"2147483647.9", int_max},  {"-3e9", int_min},       {"-1e300", int_min},
                 {"-2147483648.9", int_min}, {"2.9", 2},              {"-2.9", -2}};
    for (const auto& k : cases) {
        analysis_test::reset_state();
        captured_log log(dir);
        read_model(dir, block(std::string("phi_per_node ") + k.value + " ;\nbegin ateflap_lin_input ;\n save_gradflaps " +
                              k.value + " ;\nend ateflap_lin_input ;\n"));
        EXPECT_EQ(system_data::phi_per_node, k.stored) << k.value;
        EXPECT_EQ(q::read_ateflap_qm2wmxinp.save_gradflaps, k.stored) << k.value;
        EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1) << k.value;
    }
}

// A pole frequency is held in rad/s; one whose value in rad/s would lie
// beyond the largest real cannot be held and fails like an unreadable number
// (it used to be stored as an infinite frequency).
TEST_F(HostileNumbers, PoleFrequencyBeyondTheLargestRealEndsTheRun) {
    for (const char* line : {"partial_load 1e308 0.7", "full_load -1e308 0.6", "partial_load 2.9e307 0.7"}) {
        const std::string path =
            dir.write("m.wmx", block(std::string("begin controller_tuning ;\n ") + line + " ;\nend controller_tuning ;\n"));
        const std::string command(line, std::string(line).find(' '));
        EXPECT_EXIT(master_input::read_inputfile(path), ::testing::ExitedWithCode(1),
                    "Error reading parameters in command line: " + command)
            << line;
    }
    // 2.8e307 Hz is 1.759e308 rad/s, just below the largest real 1.797e308.
    captured_log log(dir);
    read_model(dir, block("begin controller_tuning ;\n partial_load 2.8e307 0.7 ;\nend controller_tuning ;\n"));
    EXPECT_TRUE(std::isfinite(system_data::omega_pole_part));
    EXPECT_NEAR(system_data::omega_pole_part / 1.759e308, 1.0, 1e-3);
}

// A "/" ends a free-format read: a word that begins with one holds no number
// (it used to read as 0). Words read one at a time give the number error of
// their sub-block; numbers read with the parameter reader end the run.
TEST_F(HostileNumbers, SlashWhereANumberStandsIsNoNumber) {
    {
        captured_log log(dir);
        read_model(dir, block("begin operational_data ;\n windspeed 4 25 / ;\nend operational_data ;\n"));
        EXPECT_EQ(system_data::minwind, 4.0);
        EXPECT_EQ(system_data::maxwind, 25.0);
        EXPECT_EQ(system_data::noptiwinds, 21);  // start-up value kept
        EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(3)), 1);
        EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);
    }
    {
        analysis_test::reset_state();
        captured_log log(dir);
        read_model(dir, block("begin controller ;\n begin input ;\n  mbdy force_ext tower /5 1 local ;\n end input ;\n"
                              "end controller ;\n"));
        ASSERT_EQ(model_data::nf_inputs, 1);  // the record stays with what was set before the error
        EXPECT_EQ(model_data::f_input(1).element, 0);
        EXPECT_EQ(model_data::f_input(1).component, 0);
        EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(4)), 1);
    }
    {
        analysis_test::reset_state();
        captured_log log(dir);
        read_model(dir, block("steady_state_convergence_limits 2e-6 / 0.03 1e-5 500 0 10 5 1e-9 ;\n"));
        EXPECT_EQ(system_data::steady_state_convergence_limits.bem_tolerance, 2e-6);
        EXPECT_EQ(system_data::steady_state_convergence_limits.bem_max_iterations, 10000);
        EXPECT_EQ(log.count("*** ERROR *** Error in command line " + at_line(2)), 1);
    }
    for (const char* line : {"phi_per_node /", "factor_eigenvalue_distance /3"}) {
        const std::string path = dir.write("m.wmx", block(std::string(line) + " ;\n"));
        EXPECT_EXIT(master_input::read_inputfile(path), ::testing::ExitedWithCode(1),
                    std::string("Error reading parameters in command line: ") + line)
            << line;
    }
    const std::string path =
        dir.write("m.wmx", block("begin controller ;\n begin output ;\n  mbdy forcevec tower 3 / local ;\n"));
    EXPECT_EXIT(master_input::read_inputfile(path), ::testing::ExitedWithCode(1),
                "Error reading parameters in command line: mbdy forcevec");
}

}  // namespace
