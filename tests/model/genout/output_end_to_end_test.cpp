// A host of its own runs a small model through the time loop: it reads the
// simulation block and three output blocks (text, binary and plyx_int files
// with time, harmonic and constant channels, one with value operations) and a
// fourth text output without a last step, runs the simulation, and checks
// every file against values computed by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "genout_test_support.h"
#include "model/general/global_vars.h"
#include "model/dispatch/genout_calls.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/multibodyproto.h"
#include "tests/model/topologi/structure_build_support.h"
#include "tests/support/host_model.h"

namespace {

using genout_test::captured_log;
using genout_test::open_model;
using genout_test::scratch_dir;

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> out;
    std::ifstream in(path, std::ios::binary);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// A value as the text file holds it: single precision, one digit, five
// decimals, a two-digit exponent, after one separating blank.
std::string column(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %12.5E", static_cast<double>(static_cast<float>(x)));
    return buf;
}

const double pi = 3.141592653589793;

class OutputEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        quenmarglobals::error_flag = false;
    }
    // The host reads no model file: it starts from the clean state that
    // reading a model starts from.
    void reset() {
        multibodyproto::reset_model_state();
        global_vars::global_vars_init();
    }
    // The host's reader: the simulation block and each output block of the
    // model file, every output object in the model's list.
    void read_model(const std::string& path) {
        test_support::read_host_blocks(path);
    }
    scratch_dir dir;
};

TEST_F(OutputEndToEnd, SimulationWritesEveryFormat) {
    const std::string res = dir.file("res");
    const std::string model =
        "begin simulation;\n"
        "  time_stop 1.0;\n"
        "  begin newmark;\n"
        "    deltat 0.01;\n"
        "  end newmark;\n"
        "end simulation;\n"
        "begin output;\n"
        "  filename " + res + "/text;\n"
        "  deltat 0.1;\n"
        "  general time;\n"
        "  general harmonic 2.0 0.5 1.0 $calc(*2=+1) $name(Harmonic x2+1);\n"
        "  general constant 3.5 $name(Three and a half) $unit(kN) $desc(A constant load);\n"
        "end output;\n"
        "begin output;\n"
        "  filename " + res + "/bin;\n"
        "  data_format tarvik_binary;\n"
        "  time 0.2 0.6;\n"
        "  general time;\n"
        "  general harmonic 2.0 0.5 1.0;\n"
        "end output;\n"
        "begin output;\n"
        "  filename " + res + "/plyx/run;\n"
        "  data_format plyx_int 0.5;\n"
        "  deltat 0.05;\n"
        "  general time;\n"
        "  general constant -7.25;\n"
        "end output;\n"
        "begin output;\n"
        "  filename " + res + "/open_end;\n"
        "  time 0 0.004;\n"
        "  general time;\n"
        "end output;\n"
        "exit;\n";
    const std::string path = dir.write("e2e.wmx", model);
    {
        captured_log log(dir);
        read_model(path);
        ASSERT_EQ(genout_typesnvars::gloutputs.count, 4);
        EXPECT_EQ(genout_typesnvars::gloutputs.output(4).last_step, 0);
        body::newmark_initialise(body::newmark);
        genout_calls::init_output();
        multibodyproto::simulate();
        EXPECT_EQ(global_vars::global.timestep_nr, 100);
        EXPECT_EQ(log.count("Output commands read"), 4);
        EXPECT_EQ(log.count("*** ERROR"), 0);
    }

    // Text: rows at 0.1, 0.2, ..., 1.0: time, 2 (2 sin(pi t) + 1) + 1, 3.5.
    const auto text = read_lines(res + "/text.dat");
    ASSERT_EQ(text.size(), 10u);
    for (int j = 1; j <= 10; ++j) {
        const double t = 0.1 * j;
        EXPECT_EQ(text[static_cast<std::size_t>(j - 1)],
                  column(t) + column(4.0 * std::sin(pi * t) + 3.0) + column(3.5))
            << j;
    }
    const auto sel = read_lines(res + "/text.sel");
    ASSERT_EQ(sel.size(), 16u);
    EXPECT_EQ(sel[8], "         10       3            1.000       ASCII");
    EXPECT_EQ(sel[12], "      1      Time                           s          Time");
    EXPECT_EQ(sel[13], "      2      Harmonic x2+1                  -          Harmonic sinus function");
    EXPECT_EQ(sel[14], "      3      Three and a half               kN         A constant load");

    // Binary: steps 21 to 60, each channel within half a coding step of the
    // closed form.
    const std::string bin = read_file(res + "/bin.dat");
    ASSERT_EQ(bin.size(), 2u * 40u * 2u);
    std::vector<std::int16_t> c(80);
    std::memcpy(c.data(), bin.data(), bin.size());
    const auto bsel = read_lines(res + "/bin.sel");
    ASSERT_EQ(bsel.size(), 18u);
    EXPECT_EQ(bsel[8], "         40       2            0.400       BINARY");
    const double f1 = std::stod(bsel[16]), f2 = std::stod(bsel[17]);
    EXPECT_NEAR(f1, 0.6 / 32000.0, 1e-9);
    EXPECT_NEAR(f2, 3.0 / 32000.0, 1e-9);  // 2 sin(pi t) + 1 peaks at t = 0.5
    for (int s = 1; s <= 40; ++s) {
        const double t = 0.01 * (20 + s);
        EXPECT_NEAR(c[static_cast<std::size_t>(s - 1)] * f1, t, 0.5 * f1 + 1e-6) << s;
        EXPECT_NEAR(c[static_cast<std::size_t>(39 + s)] * f2, 2.0 * std::sin(pi * t) + 1.0, 0.5 * f2 + 1e-6) << s;
    }

    // plyx_int: 20 scans from step 5 every 5 steps, start time 0.5 as given.
    const std::string plyx = read_file(res + "/plyx/run.int");
    ASSERT_EQ(plyx.size(), 96u + 16u + 2u * 2u * 20u);
    float head[4];
    std::memcpy(head, plyx.data() + 96 + 16 - 16, 16);
    EXPECT_EQ(head[0], 0.5f);
    EXPECT_EQ(head[1], 0.05f);
    EXPECT_EQ(head[2], 1.0f / 32000.0f);
    EXPECT_EQ(head[3], 7.25f / 32000.0f);
    for (int s = 1; s <= 20; ++s) {
        std::int16_t v[2];
        std::memcpy(v, plyx.data() + 112 + 4 * (s - 1), 4);
        EXPECT_NEAR(v[0] * head[2], 0.05 * s, 0.5 * head[2] + 1e-7) << s;
        EXPECT_EQ(v[1], -32000) << s;
    }
    const auto sensor = read_lines(res + "/plyx/sensor");
    ASSERT_EQ(sensor.size(), 4u);
    EXPECT_EQ(sensor[2], "   1    1.0    0.0    0.00      1.0    s      Time    Time");

    // No last step: the rows of every step, written when the run ends.
    const auto open_end = read_lines(res + "/open_end.dat");
    ASSERT_EQ(open_end.size(), 100u);
    EXPECT_EQ(open_end[99], column(1.0));
    EXPECT_EQ(read_lines(res + "/open_end.sel").size(), 14u);
}

}  // namespace
