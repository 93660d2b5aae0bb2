#include <gtest/gtest.h>

#include <string>

#include "tests/model/dll/dll_test_support.h"
#include "model/dispatch/dll_calls.h"

namespace {

using namespace dll_test;

using probe_last_fn = int (*)(std::int32_t*, std::int32_t*, float*, float*);
using probe_init_fn = int (*)(char*, int*, std::int64_t*);

class TarvikDll : public ::testing::Test {
protected:
    state_guard state;
    scratch_dir dir;

    void SetUp() override {
        for (const char* lib : {"tarvik_echo", "tarvik_echo_plain"})
            if (auto reset = probe<void (*)()>(lib, "probe_reset")) reset();
        if (auto reset = probe<void (*)()>("tarvik_echo", "probe_reset_init")) reset();
        global_vars::global.deltat = 0.1;
        global_vars::global.time = 0.0;
        global_vars::global.time_stop = 100.0;
    }
    // Reads a dll block of the given library sub-block lines.
    tarvik_dll_type& read(const std::string& lines) {
        snippet_reader r(dir, "begin dll ;\nbegin tarvik_dll ;\n" + lines + "end tarvik_dll ;\nend dll ;\n");
        dll_calls::dll_input(r.mf);
        return *dll_vars::dll_info_all.dll_info(dll_vars::dll_info_all.count).tarvik_dll;
    }
    std::string echo_lines(const std::string& library = "tarvik_echo") {
        return "  name echo ;\n  filename " + plugin(library) + " ;\n  dll_subroutine echo ;\n";
    }
    int calls() { return probe<int (*)()>("tarvik_echo", "probe_calls")(); }
    // One time step at time t with the given number of residual evaluations.
    void step(double t, int evaluations = 1) {
        global_vars::global.time = t;
        for (int i = 0; i < evaluations; ++i) dll_calls::call_dll_all(i == 0);
    }
};

TEST_F(TarvikDll, SubBlockFillsTheRecord) {
    captured_log log(dir);
    tarvik_dll_type& d = read(echo_lines() +
                              "  deltat 0.25 ;\n  arraysizes 3.6 2.4 ;\n  init_string a   b    c ;\n"
                              "  begin actions ;\n    general printvar ;\n    general quake 1 ;\n  end actions ;\n");
    EXPECT_EQ(dll_vars::dll_info_all.dll_info(1).name, "echo");
    EXPECT_EQ(d.filename, plugin("tarvik_echo"));
    EXPECT_EQ(d.dll_subroutine, "echo");
    EXPECT_EQ(d.deltat, 0.25);
    EXPECT_EQ(d.size_out, 4);  // 3.6 rounds to 4
    EXPECT_EQ(d.output->ndllout, 4);
    EXPECT_EQ(d.size_in, 2);   // 2.4 rounds to 2
    ASSERT_TRUE(d.init_text.has_value());
    EXPECT_EQ(*d.init_text, "a b c");
    EXPECT_EQ(d.input->actions.count, 2);
    EXPECT_EQ(d.output->nsensor, 0);
    EXPECT_TRUE(log.has("Actions commands read"));
    EXPECT_TRUE(log.has("Dll input commands read with succes"));
    EXPECT_FALSE(log.has("*** ERROR ***"));
}

// Array sizes that no library interface holds are refused on their line,
// naming the word, the size and what is allowed; no size is kept.
TEST_F(TarvikDll, DamagedArraySizesAreRefused) {
    const struct {
        const char* sizes;
        const char* cause;
    } cases[] = {
        {"2147483647 1", " word 2: an array of 2147483647 values, allowed are 0 to 1048576\n"},
        {"1 1048577", " word 3: an array of 1048577 values, allowed are 0 to 1048576\n"},
        {"-1 2", " word 2: an array of -1 values, allowed are 0 to 1048576\n"},
    };
    for (const auto& c : cases) {
        captured_log log(dir);
        tarvik_dll_type& d = read(echo_lines() + "  arraysizes " + c.sizes + " ;\n");
        EXPECT_EQ(d.size_out, 0) << c.sizes;
        EXPECT_EQ(d.size_in, 0) << c.sizes;
        EXPECT_EQ(d.output->ndllout, 0) << c.sizes;
        EXPECT_TRUE(log.has(std::string(" Line content:   arraysizes ") + c.sizes + " ;\n" + c.cause)) << log.text();
        EXPECT_TRUE(log.has("*** ERROR *** Not all needed DLL input commands present - error"));
    }
    // The largest sizes are taken.
    tarvik_dll_type& d = read(echo_lines() + "  arraysizes 1048576 0 ;\n");
    EXPECT_EQ(d.size_out, 1048576);
}

TEST_F(TarvikDll, MissingLinesAreReportedAtTheEnd) {
    captured_log log(dir);
    tarvik_dll_type& d = read("  filename x ;\n  init_string ;\n  begin nothing ;\n");
    EXPECT_TRUE(log.has("*** ERROR *** Not all needed DLL input commands present - error"));
    EXPECT_EQ(log.count("*** ERROR *** Error in command line "), 1);
    EXPECT_FALSE(d.init_text.has_value());  // no words after the keyword
}

// Worked values: a time step of 0.1 s and an interval of 0.25 s call the
// library every third step; the "_init" procedure gets the five characters
// of the init string followed by a NUL, and may ask for its own handle.
TEST_F(TarvikDll, InitLoadsAndCallsTheInitProcedure) {
    captured_log log(dir);
    tarvik_dll_type& d = read(echo_lines() + "  deltat 0.25 ;\n  arraysizes 3.6 2.4 ;\n  init_string a   b    c ;\n");
    dll_calls::call_dll_init_all();
    EXPECT_EQ(d.nstep, 3);
    EXPECT_NE(d.dll_handle, 0);
    EXPECT_NE(d.proc, nullptr);
    EXPECT_NE(d.init_proc, nullptr);
    EXPECT_NE(d.message_proc, nullptr);
    char text[300];
    int nul = 0;
    std::int64_t own = 0;
    const int length = probe<probe_init_fn>("tarvik_echo", "probe_init")(text, &nul, &own);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(text, 5), "a b c");
    EXPECT_EQ(nul, 1);
    EXPECT_EQ(own, d.dll_handle);
    ASSERT_TRUE(d.output->dllout);
    EXPECT_EQ(d.output->dllout->size(1), 4);
    EXPECT_EQ(d.input->vector.size(1), 2);
    EXPECT_EQ(d.input->vector(2), 0.0);
    EXPECT_TRUE(log.has("Initialization of external DLLs"));
    EXPECT_TRUE(log.has("External DLL " + plugin("tarvik_echo") + " is attempted to open"));
    EXPECT_TRUE(log.has("DLL subroutine init called"));
    EXPECT_FALSE(log.has("Symbol not found in dll: echo"));
    dll_calls::call_dll_close_all();
    EXPECT_TRUE(log.has("Closing of external tarvik DLL"));
    EXPECT_EQ(d.dll_handle, 0);
}

// The due test with three steps per call: the first call, then the 1st, 4th,
// 7th ... new time; every residual evaluation of a due step calls.
TEST_F(TarvikDll, CalledEveryThirdStepAtEveryEvaluation) {
    tarvik_dll_type& d = read(echo_lines() + "  deltat 0.25 ;\n  arraysizes 1 1 ;\n");
    dll_calls::call_dll_init_all();
    ASSERT_EQ(d.nstep, 3);
    step(0.0, 2);  // first call at time 0: due by the first call only
    EXPECT_EQ(calls(), 1);
    // Due at 0.1, 0.4 and 0.7, three evaluations each.
    const int expected[] = {4, 4, 4, 7, 7, 7, 10};  // after the steps at 0.1 ... 0.7
    for (int s = 1; s <= 7; ++s) {
        step(0.1 * s, 3);
        EXPECT_EQ(calls(), expected[s - 1]) << "step " << s;
    }
    EXPECT_EQ(d.step_count, 0);
    dll_calls::call_dll_close_all();
}

// An interval below half a time step gives nstep 0: one warning at init, and
// the library runs in its first time step only.
TEST_F(TarvikDll, IntervalBelowHalfAStepCallsOnce) {
    captured_log log(dir);
    tarvik_dll_type& d = read(echo_lines() + "  deltat 0.04 ;\n  arraysizes 1 1 ;\n");
    dll_calls::call_dll_init_all();
    EXPECT_EQ(d.nstep, 0);
    EXPECT_EQ(log.count("*** WARNING *** "), 1);
    for (int s = 1; s <= 6; ++s) step(0.1 * s, 2);
    EXPECT_EQ(calls(), 2);  // both evaluations of the step at 0.1
    dll_calls::call_dll_close_all();
}

// The values of the library's input channels reach it in single precision;
// what it returns drives the actions in order. The returned array starts at
// zero at every call, so values the library does not write stay 0.
TEST_F(TarvikDll, ValuesInAndOutAndTheActions) {
    captured_log log(dir);
    tarvik_dll_type& d = read(echo_lines() +
                              "  arraysizes 2 3 ;\n"
                              "  begin actions ;\n    general printvar ;\n    general quake 3 ;\n  end actions ;\n");
    dll_calls::call_dll_init_all();
    (*d.output->dllout)(1).ov.value = 0.1;
    (*d.output->dllout)(2).ov.value = -2.5;
    step(0.1);
    std::int32_t nout = 0, nin = 0;
    float out[32], before[32];
    probe<probe_last_fn>("tarvik_echo", "probe_last")(&nout, &nin, out, before);
    EXPECT_EQ(nout, 2);
    EXPECT_EQ(nin, 3);
    EXPECT_EQ(out[0], 0.1f);
    EXPECT_EQ(out[1], -2.5f);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(before[i], 0.0f);
    EXPECT_EQ(d.input->vector(1), static_cast<double>(0.1f));  // widened from single precision
    EXPECT_EQ(d.input->vector(2), -2.5);
    EXPECT_EQ(d.input->vector(3), 0.0);  // not written by the library
    EXPECT_EQ(global_vars::global.quake(3), -2.5);
    EXPECT_TRUE(log.has("local_test_var ="));
    EXPECT_TRUE(log.has("echo call 1"));  // the message after the call
    dll_calls::call_dll_close_all();
}

// Channels of the library's output block beyond the values it takes are
// reported at every output step; the library gets the first ones.
TEST_F(TarvikDll, OutputBlockBeyondTheArraySize) {
    captured_log log(dir);
    tarvik_dll_type& d = read(echo_lines() + "  arraysizes 1 1 ;\n"
                                             "  begin output ;\n    general constant 1.5 ;\n    general constant 2.5 ;\n"
                                             "  end output ;\n");
    EXPECT_EQ(d.output->nsensor, 2);
    dll_calls::call_dll_init_all();
    step(0.1);
    step(0.2);
    std::int32_t nout = 0, nin = 0;
    float out[32], before[32];
    probe<probe_last_fn>("tarvik_echo", "probe_last")(&nout, &nin, out, before);
    EXPECT_EQ(out[0], 1.5f);
    EXPECT_EQ(d.input->vector(1), 1.5);
    EXPECT_EQ(log.count("More sensors in output than defined for output format: tarvik_dll"), 2);
    dll_calls::call_dll_close_all();
}

TEST_F(TarvikDll, ShortMessagesAreNotLogged) {
    captured_log log(dir);
    read(echo_lines() + "  arraysizes 1 1 ;\n");
    dll_calls::call_dll_init_all();
    probe<void (*)(int)>("tarvik_echo", "probe_message_mode")(1);
    step(0.1);
    EXPECT_EQ(tarvik_dll::string256, "x" + std::string(255, ' '));
    probe<void (*)(int)>("tarvik_echo", "probe_message_mode")(2);
    step(0.2);
    EXPECT_EQ(tarvik_dll::string256, std::string(256, ' '));  // NULs became blanks
    for (const std::string& line : log.lines()) EXPECT_NE(line, " x");
    dll_calls::call_dll_close_all();
}

// A library without "_init" and "_message": the loader's warnings, and the
// library works without them.
TEST_F(TarvikDll, OptionalProceduresMayBeMissing) {
    captured_log log(dir);
    tarvik_dll_type& d = read(echo_lines("tarvik_echo_plain") + "  arraysizes 1 1 ;\n  init_string go ;\n");
    dll_calls::call_dll_init_all();
    EXPECT_EQ(d.init_proc, nullptr);
    EXPECT_EQ(d.message_proc, nullptr);
    EXPECT_TRUE(log.has("Symbol not found in dll: echo_init"));
    EXPECT_TRUE(log.has("Symbol not found in dll: echo_message"));
    (*d.output->dllout)(1).ov.value = 7.0;
    step(0.1);
    EXPECT_EQ(probe<int (*)()>("tarvik_echo_plain", "probe_calls")(), 1);
    EXPECT_EQ(d.input->vector(1), 7.0);
    dll_calls::call_dll_close_all();
}

TEST_F(TarvikDll, WithoutInitStringNoInitProcedureIsLookedUp) {
    captured_log log(dir);
    tarvik_dll_type& d = read(echo_lines() + "  arraysizes 0 0 ;\n");
    dll_calls::call_dll_init_all();
    EXPECT_EQ(d.init_proc, nullptr);
    EXPECT_EQ(probe<int (*)()>("tarvik_echo", "probe_init_calls")(), 0);
    EXPECT_FALSE(log.has("DLL subroutine init called"));
    step(0.1);  // empty arrays
    EXPECT_EQ(calls(), 1);
    dll_calls::call_dll_close_all();
}

TEST_F(TarvikDll, LibraryThatDoesNotLoadEndsTheRun) {
    read("  name gone ;\n  filename no_such_library_here ;\n  dll_subroutine echo ;\n  arraysizes 1 1 ;\n");
    EXPECT_EXIT(dll_calls::call_dll_init_all(), ::testing::ExitedWithCode(1), "");
}

TEST_F(TarvikDll, MoreActionsThanReturnedValuesEndTheRun) {
    const std::string actions = "  begin actions ;\n    general printvar ;\n    general printvar ;\n  end actions ;\n";
    EXPECT_EXIT(read(echo_lines() + "  arraysizes 1 1 ;\n" + actions), ::testing::ExitedWithCode(1), "");
    // Sizes given after the actions are compared again at the end of the
    // sub-block: two actions do not fit one returned value.
    EXPECT_EXIT(read(echo_lines() + "  arraysizes 1 2 ;\n" + actions + "  arraysizes 1 1 ;\n"),
                ::testing::ExitedWithCode(1), "");
    captured_log log(dir);
    tarvik_dll_type& d = read(echo_lines() + "  arraysizes 1 2 ;\n" + actions);
    EXPECT_EQ(d.input->actions.count, 2);
}

TEST_F(TarvikDll, TheActionCountMessage) {
    captured_log log(dir);
    const std::string path = dir.file("captured.log");
    EXPECT_EXIT(
        {
            read(echo_lines() + "  arraysizes 1 2 ;\n  begin actions ;\n  general printvar ;\n  general printvar ;\n"
                                "  end actions ;\n  arraysizes 1 1 ;\n");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(log.has("*** ERROR *** More sensors in action list than possible due to array size of input vector"));
}

}  // namespace
