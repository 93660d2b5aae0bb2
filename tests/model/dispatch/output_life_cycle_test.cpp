/*
 * Runs output objects through their whole life, from set-up over the time loop to closing, and
 * checks which writer calls arrive at which step. The fixture puts recorder in place of the
 * tarvik_ascii writer, so each writer call ends up as an entry in calls. A test adds objects to
 * gloutputs, lets init_output work out their intervals and first steps, then moves the global time
 * and calls do_output. Later tests hand a single object straight to make_output or MAKE_OUTPUT.
 * The global state and the writers are shared by the whole process, so they are saved before each
 * test and put back after it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "tests/model/genout/genout_test_support.h"
#include "model/dispatch/general_output.h"
#include "model/genout/input_tools.h"
#include "model/general/global_vars.h"
#include "model/dispatch/genout_calls.h"
#include "model/genout/genout_tools.h"

namespace {

using genout_test::captured_log;
using genout_test::scratch_dir;

// What reached the writer: the action, the step, the channel and the value.
struct call {
    std::string action;
    int step;
    int channel;
    double value;
};
// Lives outside the fixture because recorder is a free function and has no fixture to reach. SetUp
// empties it, so a test sees only its own entries.
std::vector<call> calls;

void recorder(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type&) {
    // The step is not passed in, so it is recovered from the time. The quotient can fall just
    // beside a whole number, which is why it goes through nint and not a plain cast.
    calls.push_back({std::string(status), input_tools::nint(global_vars::global.time / global_vars::global.deltat),
                     sensor.number, ov.value});
}

command_words_type words_of(const std::vector<std::string>& w) {
    command_words_type words;
    // word_vec counts from 1: for {"general", "time"} word 1 is "general", word 2 is "time" and
    // nwords becomes 2.
    for (std::size_t i = 0; i < w.size(); ++i) words.word_vec(static_cast<int>(i) + 1) = w[i];
    words.nwords = static_cast<int>(w.size());
    return words;
}

class OutputLifeCycle : public ::testing::Test {
protected:
    void SetUp() override {
        saved = global_vars::global;
        saved_writers = genout_tools::result_writers;
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        global_vars::global.deltat = 0.01;
        // With steps of 0.01 the run has 20.0 / 0.01 = 2000 steps. The tests use 2000 as a last
        // step at the stop time and 2001 as a start beyond it.
        global_vars::global.time_stop = 20.0;
        genout_typesnvars::gloutputs = output_list_type{};
        genout_tools::result_writers.tarvik_ascii = recorder;
        calls.clear();
    }
    void TearDown() override {
        global_vars::global = saved;
        genout_tools::result_writers = saved_writers;
        genout_typesnvars::gloutputs = output_list_type{};
        quenmarglobals::error_flag = false;
    }
    // An object of the model with a time channel and a constant channel.
    output_type& add_object(int first, int last, double deltat = 0.0) {
        // The list grows first, so the new count is the index of the object just added. The order
        // of the two gen_output calls fixes the channels: time is 1 and the constant is 2. A
        // deltat of 0 gives a row at every step.
        genout_tools::inc_outputs(genout_typesnvars::gloutputs);
        output_type& o = genout_typesnvars::gloutputs.output(genout_typesnvars::gloutputs.count);
        masterfile_type mf;
        general_output::gen_output(words_of({"general", "time"}), &mf, o);
        general_output::gen_output(words_of({"general", "constant", "2.5"}), &mf, o);
        o.first_step = first;
        o.last_step = last;
        o.deltat = deltat;
        return o;
    }
    // The time loop over steps from .. to.
    void run(int from, int to) {
        for (int h = from; h <= to; ++h) {
            // The time is formed from the step number instead of being summed up, so rounding
            // errors do not grow over a long loop.
            global_vars::global.time = h * global_vars::global.deltat;
            genout_calls::do_output();
        }
    }
    // The steps at which values with this action arrived (channel 1 only).
    std::vector<int> value_steps(const std::string& action) const {
        // One channel per row is enough to list the rows. Entries of several objects are mixed in
        // order of arrival, as each object has a channel 1.
        std::vector<int> s;
        for (const call& c : calls)
            if (c.action == action && c.channel == 1) s.push_back(c.step);
        return s;
    }
    int count(const std::string& action) const {
        int n = 0;
        for (const call& c : calls) n += c.action == action;
        return n;
    }
    scratch_dir dir;
    global_vars::global_type saved;
    genout_tools::result_writers_type saved_writers;
};

TEST_F(OutputLifeCycle, IntervalsFromTheOutputTimeStep) {
    struct row {
        double deltat;
        int interval, first;
    };
    // The interval is the output time step over 0.01, rounded, and at least 1: 0.1 gives 10, 0.004
    // gives 0.4 and so 1, 0.015 gives 1.5 and so 2. The first step moves from 1 to the first due
    // step.
    for (const row& r : {row{0.1, 10, 10}, row{0.004, 1, 1}, row{0.015, 2, 2}, row{0.0, 1, 1}}) {
        genout_typesnvars::gloutputs = output_list_type{};
        add_object(1, 2000, r.deltat);
        genout_calls::init_output();
        EXPECT_EQ(genout_typesnvars::gloutputs.output(1).interval, r.interval) << r.deltat;
        EXPECT_EQ(genout_typesnvars::gloutputs.output(1).first_step, r.first) << r.deltat;
    }
    // A window that never opens stays so: its first step is not moved past
    // the end of the integer range.
    for (const int first : {std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 3}) {
        genout_typesnvars::gloutputs = output_list_type{};
        add_object(first, 60, 0.1);
        genout_calls::init_output();
        EXPECT_EQ(genout_typesnvars::gloutputs.output(1).first_step, std::numeric_limits<int>::max()) << first;
    }
}

TEST_F(OutputLifeCycle, RowsAtDueStepsAndTheLastStep) {
    add_object(1, 45, 0.1);
    genout_calls::init_output();
    run(1, 60);
    // The first row carries the action "1" and later rows a blank. Step 45 is not a multiple of 10
    // but gets a row because it is the last step. Steps 46 to 60 add nothing.
    EXPECT_EQ(value_steps("1"), std::vector<int>({10}));
    EXPECT_EQ(value_steps(" "), std::vector<int>({20, 30, 40, 45}));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().action, "open");
    EXPECT_EQ(calls.front().step, 10);  // the first due step
    EXPECT_EQ(count("open"), 1);
    EXPECT_EQ(count("newstep"), 5);
    EXPECT_EQ(count("close"), 1);
    EXPECT_EQ(calls.back().action, "close");
    EXPECT_EQ(calls.back().step, 45);
    const output_type& o = genout_typesnvars::gloutputs.output(1);
    EXPECT_EQ(o.nchannel, 2);
    // Values arrive in channel order of their owners with the row's time.
    for (const call& c : calls)
        if (c.action == " " && c.channel == 1) {
            EXPECT_DOUBLE_EQ(c.value, c.step * 0.01);
        }
}

TEST_F(OutputLifeCycle, SecondCallAtOneTimeCountsNoStep) {
    add_object(1, 2000, 0.02);
    genout_calls::init_output();
    run(1, 2);
    genout_calls::do_output();  // once more at step 2: the counter stays 0, the row is repeated
    run(3, 4);
    // The interval is 0.02 / 0.01 = 2. The repeated row at step 2 still carries "1", which shows
    // that the counter did not move; step 3 is not due.
    EXPECT_EQ(value_steps("1"), std::vector<int>({2, 2}));
    EXPECT_EQ(value_steps(" "), std::vector<int>({4}));
}

TEST_F(OutputLifeCycle, EndOfARunClosesAtTheCurrentStep) {
    add_object(501, 1000);
    add_object(900, 1000);
    genout_calls::init_output();
    run(1, 699);
    // Step 700 gets no do_output call, so its row has to come from end_output itself.
    global_vars::global.time = 7.0;
    genout_calls::end_output();
    const auto& l = genout_typesnvars::gloutputs;
    EXPECT_EQ(l.output(1).last_step, 700);
    EXPECT_EQ(l.output(2).last_step, 700);
    EXPECT_EQ(value_steps("1"), std::vector<int>({501}));
    EXPECT_EQ(value_steps(" ").back(), 700);
    // Steps 502 to 700 are 199 rows, all of the first object. The second one starts at 900, so it
    // is opened and closed without adding a row.
    EXPECT_EQ(value_steps(" ").size(), 199u);
    EXPECT_EQ(count("open"), 2);
    EXPECT_EQ(count("close"), 2);
    EXPECT_TRUE(l.output(1).closed && l.output(2).closed);
    // Nothing more afterwards, not even at the same step.
    const std::size_t n = calls.size();
    genout_calls::do_output();
    run(701, 702);
    genout_calls::close_open_outputs();
    EXPECT_EQ(calls.size(), n);
}

TEST_F(OutputLifeCycle, EndOfRunClosesWhatIsStillOpen) {
    add_object(1, 0);      // no last step: never closed by the steps
    add_object(1, 2000);   // a host that stops halfway
    add_object(10, 30);    // closed at its last step
    add_object(1, 0, 1.0); // first due at step 100: never opened before the host stops
    genout_calls::init_output();
    run(1, 40);
    EXPECT_EQ(count("close"), 1);
    // Rows are counted before closing, under both actions, so that a row written by
    // close_open_outputs would show up.
    const std::size_t values = value_steps(" ").size() + value_steps("1").size();
    genout_calls::close_open_outputs();
    EXPECT_EQ(count("close"), 3);
    EXPECT_EQ(value_steps(" ").size() + value_steps("1").size(), values);  // no row lost or added
    // An object that was never opened gets no close call and is not marked closed.
    EXPECT_FALSE(genout_typesnvars::gloutputs.output(4).closed);
    genout_calls::close_open_outputs();
    EXPECT_EQ(count("close"), 3);
}

TEST_F(OutputLifeCycle, ExportedStepHandsTheFlagOn) {
    output_type o;
    o.last_step = 2000;
    masterfile_type mf;
    general_output::gen_output(words_of({"general", "status"}), &mf, o);
    global_vars::global.time = 0.01;
    const std::int32_t yes = -1, no = 0, odd = 3, even = 2;
    // Only the lowest bit of the flag counts: -1 and 3 are true, 0 and 2 are false. The same
    // object is used for all four calls, so it is opened once.
    for (const std::int32_t* f : {&yes, &no, &odd, &even}) {
        MAKE_OUTPUT(&o, f);
        // The status channel: 0 at the first step when the flag is true, 1 otherwise.
        EXPECT_EQ(calls.back().value, (*f & 1) ? 0.0 : 1.0) << *f;
    }
    EXPECT_EQ(count("open"), 1);
}

TEST_F(OutputLifeCycle, StartAfterTheStopEndsTheRun) {
    output_type o;
    o.filename = "late";
    o.first_step = 2001;
    global_vars::global.time = 0.01;
    // The statement runs in a child process, whose memory is lost when it exits. The log is
    // therefore opened inside it and read back from the file afterwards.
    EXPECT_EXIT(
        {
            captured_log log(dir);
            genout_calls::make_output(o, false);
        },
        ::testing::ExitedWithCode(1), "");
    std::ifstream in(dir.file("captured.log"));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(" *** ERROR *** Start time for output late exceeds simulation stop time"), std::string::npos);
}

TEST_F(OutputLifeCycle, LibraryInputsAndUnknownFormats) {
    captured_log log(dir);
    output_type o;
    masterfile_type mf;
    general_output::gen_output(words_of({"general", "constant", "4", "$calc(*2)"}), &mf, o);
    general_output::gen_output(words_of({"general", "constant", "5"}), &mf, o);
    // Without its calc the first channel must deliver the bare constant 4.
    o.sensor(1).calc = nullptr;
    o.data_format = "tarvik_dll";
    o.last_step = 2000;
    // Two channels meet room for one value. The first is stored in dllout, which the test has to
    // allocate itself, and the second causes the logged message.
    o.ndllout = 1;
    o.dllout = std::make_shared<farray<sensor_type, 1>>();
    o.dllout->allocate(1);
    global_vars::global.time = 0.01;
    genout_calls::make_output(o, false);
    EXPECT_EQ((*o.dllout)(1).ov.value, 4.0);
    EXPECT_EQ((*o.dllout)(1).ov.name, "Constant");
    EXPECT_EQ(log.count("More sensors in output than defined for output format: tarvik_dll"), 1);

    output_type u;
    general_output::gen_output(words_of({"general", "constant", "4"}), &mf, u);
    u.data_format = "csv";
    // Time 0.01 is step 1, so the first step is also the last and the close follows within the
    // same call. Each of the four writer calls logs its own error.
    u.last_step = 1;
    genout_calls::make_output(u, false);  // open, newstep, one value, close
    EXPECT_EQ(log.count("*** ERROR *** Unknown data format for output - ignoring"), 4);
}

}  // namespace
