/*
 * Checks how command lines of the general group become records in an action list and how each
 * record acts on one value. general_action_input appends records or refuses the line with a
 * message; general_action_call then runs the record at a given index. Position carries meaning,
 * because record i belongs to value i of the library's output, so ignored values need records too.
 * Effects are seen in global_vars::global, in the log or in the end of the process.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "general_test_support.h"
#include "model/dispatch/general_actions.h"
#include "model/general/global_vars.h"

namespace {

using general_test::captured_log;
using general_test::make_words;
using general_test::scratch_dir;
namespace ga = general_actions;

// The line number 9 and the name model.wmx reappear in the expected error texts. Because quake
// actions write to the global record, it is saved before each test and put back after it.
class GeneralActions : public ::testing::Test {
protected:
    void SetUp() override {
        mf.name = "model.wmx";
        mf.line_nr = 9;
        saved = global_vars::global;
    }
    void TearDown() override { global_vars::global = saved; }
    void add(const std::vector<std::string>& w) { ga::general_action_input(make_words(w), &mf, list); }

    scratch_dir dir;
    masterfile_type mf;
    action_list_type list;
    global_vars::global_type saved;
};

TEST_F(GeneralActions, RecordsTakeThePositionsOfTheLibraryOutput) {
    captured_log log(dir);
    // The three lines give 1 + 3 + 1 = 5 records, so quake lands on position 5 and takes the fifth
    // value.
    add({"general", "printvar"});
    add({"general", "ignore", "3"});
    add({"general", "quake", "2"});
    ASSERT_EQ(list.count, 5);
    EXPECT_EQ(list.sensor(1).words(2), "printvar");
    for (int i = 2; i <= 4; ++i) EXPECT_EQ(list.sensor(i).words(2), "ignore");
    EXPECT_EQ(list.sensor(2).words(1), "general");
    EXPECT_EQ(list.sensor(3).words(1), "");  // only the first carries the group word
    EXPECT_EQ(list.sensor(2).params(1), 3.0);
    EXPECT_EQ(list.sensor(5).words(2), "quake");
    EXPECT_EQ(list.sensor(5).index, 2);

    // Record i gets 0.25 * i: record 1 prints 0.25 and record 5 sets quake component 2 to 1.25.
    // The three ignore records in between must leave no trace.
    for (int i = 1; i <= 5; ++i) ga::general_action_call(i, list, 0.25 * i);
    EXPECT_EQ(global_vars::global.quake(2), 1.25);
    EXPECT_EQ(global_vars::global.quake(1), saved.quake(1));
    EXPECT_EQ(log.count("local_test_var ="), 1);
    EXPECT_EQ(log.count("local_test_var = 0.250000000000000"), 1);
}

TEST_F(GeneralActions, IgnoreCountRoundsToTheNearestInteger) {
    add({"general", "ignore", "2.6"});
    EXPECT_EQ(list.count, 3);
    // A half rounds up here: 2.5 gives 3 more records, 3 + 3 = 6. Rounding halves to even would
    // give only 5.
    add({"general", "ignore", "2.5"});
    EXPECT_EQ(list.count, 6);
}

TEST_F(GeneralActions, UnknownKindAndOutOfRangeNumbersAreRefused) {
    const std::string refused = " *** ERROR ***  in command line            9  Masterfile name: model.wmx\n"
                                " Action sensor neglected\n";
    {
        captured_log log(dir);
        // One accepted record comes first, so that an unchanged count of 1 shows that refused
        // lines add nothing.
        add({"general", "printvar"});
        add({"general", "pause"});
        EXPECT_EQ(list.count, 1);
        EXPECT_EQ(log.text(), refused);
    }

    // A quake component outside 1 to 3, or fewer than one ignored position:
    // the number is named first, then the line is refused as above.
    struct c {
        const char* kind;
        const char* number;
        const char* message;
    } cases[] = {{"quake", "0", " *** ERROR *** general quake component            0  <            1\n"},
                 {"quake", "-1", " *** ERROR *** general quake component           -1  <            1\n"},
                 {"quake", "3.6", " *** ERROR *** general quake component            4  >            3\n"},
                 {"quake", "1e12", " *** ERROR *** general quake component   2147483647  >            3\n"},
                 {"ignore", "0.4", " *** ERROR *** general ignore count            0  <            1\n"},
                 {"ignore", "-3", " *** ERROR *** general ignore count           -3  <            1\n"},
                 // A count far beyond any library's output array would ask
                 // for records without end.
                 {"ignore", "100001", " *** ERROR *** general ignore count       100001  >       100000\n"},
                 {"ignore", "1e12", " *** ERROR *** general ignore count   2147483647  >       100000\n"}};
    // The messages show the rounded number: 0.4 becomes 0 and 3.6 becomes 4, while 1e12 is held at
    // 2147483647, the largest 32-bit integer. Each case has its own log, so the whole text can be
    // compared.
    for (const auto& k : cases) {
        captured_log log(dir);
        add({"general", k.kind, k.number});
        EXPECT_EQ(log.text(), std::string(k.message) + refused) << k.kind << " " << k.number;
        EXPECT_EQ(list.count, 1);
    }
    // The range applies after rounding, so 3.4 passes as 3 and 0.5 passes as 1.
    add({"general", "quake", "3.4"});
    EXPECT_EQ(list.sensor(2).index, 3);
    add({"general", "quake", "0.5"});
    EXPECT_EQ(list.sensor(3).index, 1);
}

TEST_F(GeneralActions, StopSimulationOnValuesRoundingToOne) {
    add({"general", "stop_simulation"});
    // These round to 0, 2, 2 and -1. Only a result of exactly 1 stops the run.
    for (double v : {0.4, 1.5, 1.6, -1.0}) ga::general_action_call(1, list, v);  // nothing happens
    // This local pointer hides the fixture's member of the same name, which holds the global
    // record.
    auto* const saved = ga::end_output;
    // The replacement writes to standard error because that is the stream EXPECT_EXIT matches. The
    // pattern requires this text before the termination message, so outputs are closed first.
    ga::end_output = [] { std::fputs("outputs closed\n", stderr); };
    for (double v : {0.5, 0.6, 1.4})
        EXPECT_EXIT(ga::general_action_call(1, list, v), ::testing::ExitedWithCode(1),
                    "outputs closed\n(.|\n)*Simulation terminated by external dll");
    ga::end_output = saved;
}

}  // namespace
