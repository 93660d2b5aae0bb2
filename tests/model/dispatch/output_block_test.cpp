#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "tests/model/genout/genout_test_support.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_calc.h"
#include "model/dispatch/genout_master_output.h"
#include "model/genout/genout_tools.h"

namespace {

using genout_test::captured_log;
using genout_test::open_model;
using genout_test::scratch_dir;

command_words_type words_of(const std::vector<std::string>& w) {
    command_words_type words;
    for (std::size_t i = 0; i < w.size(); ++i) words.word_vec(static_cast<int>(i) + 1) = w[i];
    words.nwords = static_cast<int>(w.size());
    return words;
}

// The chain of a one-word modifier applied to x; NaN marks "no chain".
sensor_calc_type* chain(const std::string& modifier) {
    return genout_calc::genout_calc_get_operations(words_of({"general", "constant", "1", modifier}));
}

// ---- Value operations ---------------------------------------------------------------

TEST(SensorCalc, OperationsActLeftToRight) {
    struct row {
        const char* modifier;
        double x;
        double expected;
    };
    const row rows[] = {
        {"$calc(*2=+1)", 3.0, 7.0},
        {"$calc(+1=*2)", 3.0, 8.0},
        {"$calc(sgnpow2)", -3.0, -9.0},
        {"$calc(sgnpow2)", 3.0, 9.0},
        {"$calc(pow2)", -3.0, 9.0},
        {"$calc(sgnpow0.5)", 4.0, 2.0},
        {"$calc(*2=+1=abs)", -3.0, 5.0},
        {"$calc(-0.5=/4)", 2.5, 0.5},
        {"$calc(*2", 3.0, 6.0},               // the closing ")" may be missing
        {"$calc(sine)", 0.5, std::sin(0.5)},  // further letters ignored
        {"$calc(cosx=tan)", 0.0, std::tan(1.0)},
        {"$calc(*2)+1)", 3.0, 7.0},           // text after an inner ")" is one more operation
    };
    for (const row& r : rows) {
        sensor_calc_type* c = chain(r.modifier);
        ASSERT_NE(c, nullptr) << r.modifier;
        EXPECT_DOUBLE_EQ(genout_calc::genout_calc_do_operations(c, r.x), r.expected) << r.modifier;
    }
    EXPECT_TRUE(std::isnan(genout_calc::genout_calc_do_operations(chain("$calc(sgnpow0.5)"), -4.0)));
    EXPECT_TRUE(std::isinf(genout_calc::genout_calc_do_operations(chain("$calc(/0)"), 1.0)));
    EXPECT_EQ(genout_calc::genout_calc_do_operations(nullptr, 2.5), 2.5);
    EXPECT_EQ(genout_calc::genout_calc_get_operations(words_of({"general", "time"})), nullptr);
}

TEST(SensorCalc, UnknownOperationLeavesNoChain) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(chain("$calc()"), nullptr);
    EXPECT_EQ(chain("$calc(*2=sqrt)"), nullptr);
    EXPECT_EQ(chain("$calc(+)"), nullptr);      // an operand that is no number
    EXPECT_EQ(chain("$calc(*abc)"), nullptr);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string blank_text = "*** ERROR *** in sensor calc string \"" + std::string(256, ' ') +
                                   "\" - operation ignored!\n";
    EXPECT_EQ(err.substr(0, blank_text.size()), blank_text);
    EXPECT_NE(err.find("\"sqrt" + std::string(252, ' ') + "\" - operation ignored!"), std::string::npos);
}

// ---- Output block ---------------------------------------------------------------------

class OutputBlock : public ::testing::Test {
protected:
    void SetUp() override {
        saved = global_vars::global;
        global_vars::global = global_vars::global_type{};
        global_vars::global.deltat = 0.01;
        global_vars::global.time_stop = 20.0;
        quenmarglobals::error_flag = false;
    }
    void TearDown() override {
        global_vars::global = saved;
        quenmarglobals::error_flag = false;
    }
    // Reads the block text (the lines after "begin output;") into object.
    void read(const std::string& block, output_type& object) {
        const std::string path = dir.write("block.wmx", block);
        open_model m(path);
        genout_master_output::masteroutput(m.mf, object);
        last_line = m.mf->line_nr;
    }
    scratch_dir dir;
    global_vars::global_type saved;
    int last_line = 0;
};

TEST_F(OutputBlock, DefaultsAndTimeWindows) {
    captured_log log(dir);
    output_type o;
    read("filename ./res/a_B;\nend;\n", o);
    EXPECT_EQ(o.filename, "./res/a_B");
    EXPECT_EQ(o.data_format, "tarvik_ascii");
    EXPECT_EQ(o.nsensor, 0);
    EXPECT_EQ(o.first_step, 1);
    EXPECT_EQ(o.last_step, 2000);
    EXPECT_TRUE(log.has(" output commands read with succes\n Output commands read\n"));

    struct row {
        const char* line;
        int first, last;
        bool message;
    };
    const row rows[] = {
        {"time 0 10;", 1, 1000, false},
        {"time 0 30;", 1, 2000, false},
        {"time 5 5;", 501, 500, false},
        {"time 5 5.01;", 501, 2000, true},
    };
    for (const row& r : rows) {
        captured_log l(dir);
        output_type w;
        read(std::string(r.line) + "\nend;\n", w);
        EXPECT_EQ(w.first_step, r.first) << r.line;
        EXPECT_EQ(w.last_step, r.last) << r.line;
        EXPECT_EQ(l.has("In output, time stop equals time start - time stop set to simulation length!"), r.message);
    }
}

// Times far outside the run, or without a number of steps: the step counts
// are held within the integer range, so that a start beyond the run never
// opens the window and a stop before it ends the window before it opens. The run has 2000 steps of 0.01 s.
TEST_F(OutputBlock, TimesFarOutsideTheRun) {
    constexpr int never = std::numeric_limits<int>::max();
    struct row {
        const char* line;
        int first, last;
    };
    const row rows[] = {
        {"time 1e9 0.6;", never, 60},          // 1e11 steps
        {"time 21474836.47 0.6;", never, 60},  // one step below the limit, then the step after
        {"time 3e7 0.6;", never, 60},          // 3e9 steps
        {"time 1e300 0.6;", never, 60},
        {"time 0.2 1e9;", 21, 2000},
        {"time 0.2 1e300;", 21, 2000},
    };
    for (const row& r : rows) {
        output_type w;
        read(std::string(r.line) + "\nend;\n", w);
        EXPECT_FALSE(quenmarglobals::error_flag) << r.line;
        EXPECT_EQ(w.first_step, r.first) << r.line;
        EXPECT_EQ(w.last_step, r.last) << r.line;
    }
    // A start long before the run opens at once; a stop long before it, or
    // one that is not a number, closes the window before its first step.
    for (const char* line : {"time -1e9 0.6;", "time -1e300 0.6;"}) {
        output_type w;
        read(std::string(line) + "\nend;\n", w);
        EXPECT_LE(w.first_step, 1) << line;
        EXPECT_EQ(w.last_step, 60) << line;
    }
    for (const char* line : {"time 0.2 -1e9;", "time 0.2 -1e300;"}) {
        output_type w;
        read(std::string(line) + "\nend;\n", w);
        EXPECT_EQ(w.first_step, 21) << line;
        EXPECT_LT(w.last_step, 0) << line;
    }
    // Without a time step no start gives a number of steps: the window never
    // opens.
    global_vars::global.deltat = 0.0;
    for (const char* line : {"time 0 0.6;", "time 0.2 0.6;"}) {
        output_type w;
        read(std::string(line) + "\nend;\n", w);
        EXPECT_EQ(w.first_step, never) << line;
    }
}

TEST_F(OutputBlock, FormatDeltatAndBuffer) {
    captured_log log(dir);
    output_type o;
    read("data_format plyx_int 2.5;\ndeltat 0.1;\nbuffer 500;\nbuffer 200;\nend;\n", o);
    EXPECT_EQ(o.data_format, "plyx_int");
    ASSERT_TRUE(o.ini_time);
    EXPECT_EQ(*o.ini_time, 2.5);
    EXPECT_EQ(o.deltat, 0.1);
    ASSERT_TRUE(o.tf);
    EXPECT_EQ(o.tf->buffer_size, 200);

    output_type p;
    read("data_format plyx_int;\nbuffer 0;\nend;\n", p);
    EXPECT_FALSE(p.ini_time);
    EXPECT_FALSE(p.tf);  // the size below 1 is refused
    EXPECT_TRUE(log.has("*** ERROR *** Output buffer size below 1 refused in command line            2"));
    EXPECT_TRUE(quenmarglobals::error_flag);
}

TEST_F(OutputBlock, SensorsWithModifiers) {
    captured_log log(dir);
    output_type o;
    read("general time $calc(*2=+1);\n"
         "wind free_wind 1 0 0 -30 $name(Tower top) $unit(kN) $desc(Wind at the Tower top);\n"
         "general constant 4 $name() $NAME(upper) $unit(abcdefghijkl) $name(" +
             std::string(40, 'x') + ");\n"
         "general nonsense 1;\n"
         "unknown line;\n"
         "\n"
         "end;\n",
         o);
    ASSERT_EQ(o.nsensor, 5);
    EXPECT_DOUBLE_EQ(genout_tools::calc_chain_value(o.sensor(1).calc, 3.0), 7.0);
    EXPECT_EQ(o.sensor(1).ov.name, "");
    for (int i = 2; i <= 4; ++i) {
        EXPECT_EQ(o.sensor(i).ov.name, "Tower top");
        EXPECT_EQ(o.sensor(i).ov.unit, "kN");
        EXPECT_EQ(o.sensor(i).ov.desc, "Wind at the Tower top");
        EXPECT_EQ(o.sensor(i).calc, nullptr);
    }
    // The first "$name(" is empty: blank; upper case is not the key.
    EXPECT_EQ(o.sensor(5).ov.name, "");
    EXPECT_EQ(o.sensor(5).ov.unit, "abcdefghij");
    output_type q;
    read("general constant 4 $name(" + std::string(40, 'x') + ") $calc(+1);\n"
         "general constant 4 $calc(+1);\nend;\n", q);
    EXPECT_EQ(q.sensor(1).ov.name, std::string(30, 'x'));
    EXPECT_NE(q.sensor(1).calc, q.sensor(2).calc);  // each sensor its own chain
    EXPECT_EQ(log.count("*** ERROR *** Error in command line "), 2);  // "general nonsense" and "unknown"
}

TEST_F(OutputBlock, EndOfFileEndsTheBlock) {
    captured_log log(dir);
    output_type o;
    read("filename x;\ngeneral time;\n", o);
    EXPECT_EQ(o.nsensor, 1);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(log.count("*** ERROR *** End of model file inside output block x Masterfile name: "), 1);
    EXPECT_FALSE(log.has("Output commands read"));
}

TEST_F(OutputBlock, WakeGroupRefusesASensorItDoesNotKnow) {
    captured_log log(dir);
    output_type o;
    read("wind_wake something 1 $name(x);\nend;\n", o);
    EXPECT_EQ(o.nsensor, 0);
    EXPECT_EQ(log.count("Output sensor neglected"), 1);
}

TEST_F(OutputBlock, HydroLineGoesToItsReader) {
    captured_log log(dir);
    output_type o;
    read("hydro something 1 $name(x);\nhydro water_surface 1 2 $name(surface at 1 2);\nend;\n", o);
    ASSERT_EQ(o.nsensor, 1);
    EXPECT_EQ(log.count("Output sensor neglected"), 1);
    EXPECT_EQ(o.sensor(1).words(2), "water_surface");
    EXPECT_EQ(o.sensor(1).ov.name, "surface at 1 2");
}

}  // namespace
