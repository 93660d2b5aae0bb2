#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/model/dll/dll_test_support.h"
#include "tests/support/memory_limit.h"
#include "model/dispatch/dll_calls.h"

namespace {

using namespace dll_test;

class Type2Dll : public ::testing::Test {
protected:
    state_guard state;
    scratch_dir dir;

    void SetUp() override {
        if (auto reset = probe<void (*)()>("type2_lib", "probe_reset")) reset();
        global_vars::global.deltat = 0.02;
        global_vars::global.time = 0.0;
        global_vars::global.time_stop = 100.0;
    }
    type2_dll_type& read(const std::string& lines) {
        snippet_reader r(dir, "begin dll ;\nbegin type2_dll ;\n" + lines + "end type2_dll ;\nend dll ;\n");
        dll_calls::dll_input(r.mf);
        return *dll_vars::dll_info_all.dll_info(dll_vars::dll_info_all.count).type2_dll;
    }
    static std::string library_lines() { return "  name t2 ;\n  filename " + plugin("type2_lib") + " ;\n"; }
    // The block of the worked example: init constants (2 values in, 3 out,
    // factor 0.5), a call interval of 0.1 s, two actions.
    static std::string full_block() {
        return library_lines() +
               "  deltat 0.1 ;\n  arraysizes_init 3 1 ;\n"
               "  begin init ;\n    constant 1 2 ;\n    constant 2 3 ;\n    constant 3 0.5 ;\n  end init ;\n"
               "  arraysizes_update 2 3 ;\n  init_string hello ;\n"
               "  begin actions ;\n    general printvar ;\n    general quake 2 ;\n  end actions ;\n";
    }
    int update_calls() { return probe<int (*)()>("type2_lib", "probe_update_calls")(); }
    void step(double t, int evaluations = 1) {
        global_vars::global.time = t;
        for (int i = 0; i < evaluations; ++i) dll_calls::call_dll_all(i == 0);
    }
};

TEST_F(Type2Dll, SubBlockFillsTheRecord) {
    captured_log log(dir);
    type2_dll_type& d = read(full_block());
    EXPECT_EQ(dll_vars::dll_info_all.dll_info(1).name, "t2");
    EXPECT_EQ(d.filename, plugin("type2_lib"));
    ASSERT_TRUE(d.init);
    EXPECT_EQ(d.init->name, "Initialize");  // the default keeps its capital
    EXPECT_EQ(d.init->size_out, 3);
    EXPECT_EQ(d.init->size_in, 1);
    EXPECT_EQ(d.init->outvec(1), 2.0);
    EXPECT_EQ(d.init->outvec(3), 0.5);
    EXPECT_EQ(d.init->inpvec.size(1), 2);  // one result and the guard
    ASSERT_TRUE(d.update);
    EXPECT_EQ(d.update->name, "Update");
    EXPECT_EQ(d.update->deltat, 0.1);
    EXPECT_EQ(d.update->size_out, 2);
    EXPECT_EQ(d.update->output->ndllout, 2);
    EXPECT_EQ(d.update->size_in, 3);
    EXPECT_EQ(d.update->input->actions.count, 2);
    ASSERT_TRUE(d.initstring);
    EXPECT_EQ(d.initstring->text, "hello");
    EXPECT_TRUE(log.has("Dll type2 input commands read with succes"));
    EXPECT_FALSE(log.has("*** ERROR ***"));
}

// Negative counts, a second set of init sizes and a constant index below 1
// are refused with the command-line error; the reader goes on.
TEST_F(Type2Dll, BadCountsAndIndicesAreRefused) {
    captured_log log(dir);
    type2_dll_type& d = read(library_lines() +
                             "  arraysizes_init 2 -1 ;\n"      // line 5
                             "  arraysizes_init 2 1 ;\n"
                             "  arraysizes_init 4 4 ;\n"       // line 7: a second set
                             "  begin init ;\n    constant 0 9 ;\n    constant 2 9 ;\n  end init ;\n"
                             "  arraysizes_update -2 1 ;\n"    // line 12
                             "  arraysizes_update 1 1 ;\n");
    EXPECT_EQ(log.count("*** ERROR *** Error in command line "), 4);
    for (int n : {5, 7, 9, 12}) EXPECT_TRUE(log.has(" " + std::to_string(n) + "  Masterfile name: ")) << n;
    EXPECT_EQ(d.init->size_out, 2);
    EXPECT_EQ(d.init->size_in, 1);
    EXPECT_EQ(d.init->outvec(1), 0.0);
    EXPECT_EQ(d.init->outvec(2), 9.0);
    EXPECT_EQ(d.update->size_out, 1);
    EXPECT_EQ(d.update->output->ndllout, 1);
    EXPECT_TRUE(log.has("Dll type2 input commands read with succes"));
}

// Counts beyond the 1048576 values an array may hold are refused like
// negative ones, before any memory is taken for them (a damaged count of
// 1e10 would otherwise take tens of gigabytes).
TEST_F(Type2Dll, CountsBeyondTheArrayBoundAreRefused) {
    captured_log log(dir);
    type2_dll_type& d = read(library_lines() +
                             "  arraysizes_init 2 1048577 ;\n"  // line 5
                             "  arraysizes_init 2 1048576 ;\n"
                             "  arraysizes_update 2147483647 3 ;\n"  // line 7
                             "  arraysizes_update 2 3 ;\n");
    EXPECT_EQ(log.count("*** ERROR *** Error in command line "), 2);
    for (int n : {5, 7}) EXPECT_TRUE(log.has(" " + std::to_string(n) + "  Masterfile name: ")) << n;
    EXPECT_EQ(d.init->size_out, 2);
    EXPECT_EQ(d.init->size_in, 1048576);
    EXPECT_EQ(d.init->inpvec.size(1), 1048577);
    EXPECT_EQ(d.update->size_out, 2);
    EXPECT_EQ(d.update->size_in, 3);
    if (test_support::address_cap_works) {
        EXPECT_EXIT(
            {
                test_support::cap_address_space(256);
                const type2_dll_type& big = read(library_lines() + "  arraysizes_init 1e10 1 ;\n");
                std::exit(!big.init && log.count("*** ERROR *** Error in command line ") == 3 ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(Type2Dll, MissingRequiredLinesAreReported) {
    captured_log log(dir);
    read("  filename x ;\n  arraysizes_update -1 0 ;\n  begin other ;\n");
    EXPECT_TRUE(log.has("*** ERROR *** Not all needed DLL type2 input commands present - error"));
}

TEST_F(Type2Dll, ConstantBeyondTheInitSizesEndsTheRun) {
    captured_log log(dir);
    EXPECT_EXIT(read(library_lines() + "  arraysizes_init 1 1 ;\n  begin init ;\n    constant 2 1 ;\n  end init ;\n"),
                ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(log.has("*** ERROR *** In type2 dll output, number of channels mismatch with used number"));
    // Without init sizes every constant is beyond them.
    EXPECT_EXIT(read(library_lines() + "  begin init ;\n    constant 1 1 ;\n  end init ;\n"),
                ::testing::ExitedWithCode(1), "");
}

TEST_F(Type2Dll, ActionsBeyondTheReturnedValuesEndTheRun) {
    const std::string actions = "  begin actions ;\n    general printvar ;\n  end actions ;\n";
    EXPECT_EXIT(read(library_lines() + actions + "  arraysizes_update 1 1 ;\n"), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(read(library_lines() + "  arraysizes_update 1 1 ;\n" + actions + "  arraysizes_update 1 0 ;\n"),
                ::testing::ExitedWithCode(1), "");
}

TEST_F(Type2Dll, EndOfFileInsideTheInitSubBlock) {
    captured_log log(dir);
    snippet_reader r(dir, "begin dll ;\nbegin type2_dll ;\n  arraysizes_init 1 0 ;\n  begin init ;\n  constant 1 4 ;\n");
    dll_calls::dll_input(r.mf);
    EXPECT_TRUE(quenmarglobals::error_flag);
    for (const char* block : {"init", "type2_dll", "dll"})
        EXPECT_TRUE(log.has("*** ERROR *** End of file inside the " + std::string(block) + " block. Masterfile name: " +
                            r.main.name))
            << block;
    EXPECT_EQ(dll_vars::dll_info_all.dll_info(1).type2_dll->init->outvec(1), 4.0);
}

// Worked values: the init string in a buffer of 256 characters with a NUL
// after it, the init constants (2, 3, 0.5) giving 10 x 0.5 = 5, and an
// interval of 0.1 s at a time step of 0.02 s giving 5 steps.
TEST_F(Type2Dll, InitHandsOverStringAndConstants) {
    captured_log log(dir);
    type2_dll_type& d = read(full_block());
    dll_calls::call_dll_init_all();
    EXPECT_NE(d.dll_handle, 0);
    char seen[257];
    EXPECT_EQ(probe<int (*)(char*)>("type2_lib", "probe_initstring")(seen), 1);
    EXPECT_EQ(std::string(seen, 6), std::string("hello\0", 6));
    EXPECT_EQ(std::string(seen + 6, 250), std::string(250, ' '));
    EXPECT_EQ(seen[256], '\0');
    EXPECT_TRUE(log.has("DLL subroutine initstring Initialize is called"));
    EXPECT_TRUE(log.has(std::string("In Tarvik2: initstring hello\0 is called", 39)));
    EXPECT_TRUE(log.has(" initstring ok\n"));
    EXPECT_TRUE(log.has("DLL subroutine init Initialize is called"));
    EXPECT_EQ(d.init->inpvec(1), 5.0);
    EXPECT_TRUE(log.has("In initialization call of " + plugin("type2_lib") + " Output is 5.00000000000000"));
    EXPECT_EQ(d.update->nstep, 5);
    EXPECT_NE(d.update->proc, nullptr);
    ASSERT_TRUE(d.message);
    EXPECT_NE(d.message->proc, 0);
    EXPECT_EQ(d.update->output->dllout->size(1), 2);
    EXPECT_EQ(d.update->input->vector.size(1), 4);
    dll_calls::call_dll_close_all();
    EXPECT_TRUE(log.has("Closing of external type2 DLL"));
}

// The update runs at the first evaluation of a due step: the first call,
// the next step, then every fifth step; the actions run at every
// evaluation; values in are the input channels, values out factor times them
// and then the number of update calls.
TEST_F(Type2Dll, UpdateEveryFifthStepActionsAtEveryEvaluation) {
    captured_log log(dir);
    type2_dll_type& d = read(full_block());
    dll_calls::call_dll_init_all();
    (*d.update->output->dllout)(1).ov.value = 4.0;
    (*d.update->output->dllout)(2).ov.value = 6.0;
    step(0.0, 2);
    EXPECT_EQ(update_calls(), 1);
    EXPECT_EQ(d.update->outvec(1), 4.0);
    EXPECT_EQ(d.update->outvec(2), 6.0);
    EXPECT_EQ(d.update->input->vector(1), 2.0);
    EXPECT_EQ(d.update->input->vector(2), 3.0);
    EXPECT_EQ(d.update->input->vector(3), 1.0);
    EXPECT_EQ(global_vars::global.quake(2), 3.0);
    EXPECT_TRUE(log.has("type2 call 1"));
    EXPECT_FALSE(d.check_overrun);
    int evaluations = 2;
    const int expected[] = {2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 4};  // after the steps at 0.02 ... 0.22
    for (int s = 1; s <= 11; ++s) {
        step(0.02 * s, 3);
        evaluations += 3;
        EXPECT_EQ(update_calls(), expected[s - 1]) << "step " << s;
    }
    EXPECT_EQ(log.count("local_test_var ="), evaluations);
    EXPECT_EQ(d.update->input->vector(3), 4.0);
    dll_calls::call_dll_close_all();
}

// The library's own output block gives the values handed to the update: the
// output step before the first call fills the input channels.
// An interval below half a time step: one warning naming the library at
// init, one update in the first time step and none after it, the actions at
// every evaluation; closing unloads the library.
TEST_F(Type2Dll, IntervalBelowHalfAStepUpdatesOnce) {
    captured_log log(dir);
    type2_dll_type& d = read(library_lines() + "  deltat 0.009 ;\n  arraysizes_update 1 1 ;\n");
    dll_calls::call_dll_init_all();
    EXPECT_EQ(d.update->nstep, 0);
    EXPECT_EQ(log.count("*** WARNING *** Call interval of DLL " + plugin("type2_lib") +
                        " is below half a time step: the library is called in its first time step only"),
              1);
    for (int s = 1; s <= 6; ++s) step(0.02 * s, 2);
    EXPECT_EQ(update_calls(), 1);
    dll_calls::call_dll_close_all();
    EXPECT_EQ(d.dll_handle, 0);
}

TEST_F(Type2Dll, OutputBlockFeedsTheUpdate) {
    captured_log log(dir);
    type2_dll_type& d = read(library_lines() +
                             "  arraysizes_init 3 1 ;\n  begin init ;\n    constant 1 2 ;\n    constant 2 2 ;\n"
                             "    constant 3 0.5 ;\n  end init ;\n  arraysizes_update 2 2 ;\n"
                             "  begin output ;\n    general constant 4 ;\n    general constant 6 ;\n  end output ;\n");
    EXPECT_EQ(d.update->output->nsensor, 2);
    EXPECT_EQ(d.update->output->data_format, "type2_dll");
    dll_calls::call_dll_init_all();
    step(0.02, 2);
    EXPECT_EQ(update_calls(), 1);
    EXPECT_EQ(d.update->outvec(1), 4.0);
    EXPECT_EQ(d.update->outvec(2), 6.0);
    EXPECT_EQ(d.update->input->vector(1), 2.0);
    EXPECT_EQ(d.update->input->vector(2), 3.0);
    EXPECT_FALSE(log.has("More sensors in output"));
    dll_calls::call_dll_close_all();
}

TEST_F(Type2Dll, InitWritingPastItsGuardEndsTheRun) {
    captured_log log(dir);
    read(library_lines() + "  dll_subroutine_init init_past_guard ;\n  arraysizes_init 0 1 ;\n"
                           "  arraysizes_update 1 1 ;\n");
    EXPECT_EXIT(dll_calls::call_dll_init_all(), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(log.has("*** ERROR *** " + plugin("type2_lib") +
                        " writes beyond allocated sizes. Check 'arraysizes_init'!"));
}

TEST_F(Type2Dll, UpdateWritingPastItsGuardEndsTheRun) {
    captured_log log(dir);
    read(library_lines() + "  dll_subroutine_update update_past_guard ;\n  arraysizes_update 1 2 ;\n");
    dll_calls::call_dll_init_all();
    probe<void (*)(int, int, double)>("type2_lib", "probe_set")(1, 2, 1.0);
    EXPECT_EXIT(step(0.02), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(log.has("*** ERROR *** " + plugin("type2_lib") +
                        " writes beyond allocated sizes. Check 'arraysizes_update'!"));
    dll_calls::call_dll_close_all();
}

// An init procedure without init sizes would get no arrays: initialisation
// stops with a line naming the library.
TEST_F(Type2Dll, InitProcedureWithoutInitSizesStops) {
    captured_log log(dir);
    read(library_lines() + "  dll_subroutine_init 'Initialize' ;\n  arraysizes_update 1 1 ;\n");
    EXPECT_EXIT(dll_calls::call_dll_init_all(), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(log.has("*** ERROR *** The DLL subroutine Initialize of DLL " + plugin("type2_lib") +
                        " needs an 'arraysizes_init' line - error!"));
    EXPECT_EQ(probe<int (*)()>("type2_lib", "probe_init_calls")(), 0);
}

TEST_F(Type2Dll, MissingUpdateProcedureStops) {
    captured_log log(dir);
    read(library_lines() + "  dll_subroutine_update no_such_update ;\n  arraysizes_update 1 1 ;\n");
    EXPECT_EXIT(dll_calls::call_dll_init_all(), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(log.has("*** ERROR *** The DLL subroutineno_such_update could not be loaded - error!"));
    EXPECT_TRUE(log.has("*** ERROR *** DLL " + plugin("type2_lib") + " has no update procedure - stopping"));
}

// A library that does not load: no procedure is looked up (a look-up without
// a library would search the whole process, which has an "initstring" and an
// "Update" of its own here), and the run stops for want of an update.
TEST_F(Type2Dll, LibraryThatDoesNotLoadLooksNothingUp) {
    captured_log log(dir);
    ASSERT_NE(probe<void (*)()>("type2_lib", "probe_reset"), nullptr);  // the test library is in the process
    read("  filename no_such_type2_library ;\n  arraysizes_init 3 1 ;\n  init_string x ;\n  arraysizes_update 1 1 ;\n");
    EXPECT_EXIT(dll_calls::call_dll_init_all(), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(log.has("*** ERROR *** DLL no_such_type2_library could not be loaded - error!"));
    EXPECT_TRUE(log.has("*** INFO *** The DLL subroutine initstring could not be loaded - bypassed!"));
    EXPECT_TRUE(log.has("*** ERROR *** The DLL subroutine Initialize could not be found - not used"));
    EXPECT_TRUE(log.has("*** ERROR *** DLL no_such_type2_library has no update procedure - stopping"));
    EXPECT_FALSE(log.has("Symbol not found in dll"));
    char seen[257];
    EXPECT_EQ(probe<int (*)(char*)>("type2_lib", "probe_initstring")(seen), 0);
}

}  // namespace
