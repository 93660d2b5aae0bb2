// External systems: the ext_sys block reader, the look-ups, the library
// interface (a small library of constant matrices built with the tests),
// the Newmark update, residual, predictor and increment, and the coupled
// solve by block elimination on every path against a dense solve of the
// effective matrix.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "NUM_LIB/source/imsl_ls.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/topologi/topologi_calls.h"
#include "tests/model/topologi/structure_test_support.h"
#include "tests/support/memory_limit.h"
#include "utils/io/dll_utils.h"
#include "utils/utils/string_utils.h"

namespace {

using structure_test::at_line;
using structure_test::captured_log;
using test_support::scratch_dir;

// Built from a macro that the test build must define. The constant is a namespace-scope
// std::string, so it is ready before the first test runs and can be pasted into the block texts
// below.
const std::string plugin = std::string(TARVIK_TEST_PLUGINS) + "/esys_const.so";

// The systems, the time record, the Newmark record and the error flag are globals, so each test
// would otherwise inherit the systems and settings of the one before it. Resetting on both sides
// also leaves nothing behind for other suites in the same process.
class ExternalSystem : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    void reset() {
        // The log's error counter runs on through the whole process and is not cleared here, so
        // tests compare against this starting value instead of against zero.
        errors_before = logging::error_lines;
        esys::esyss = farray<esys_type, 1>{};
        esys::nesys = 0;
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        body::newmark = body::newmark_type{};
        // The solves use factors derived from beta, gamma and deltat, such as acc_per_dq. This
        // call must therefore follow each change of those three values, as it does in the tests
        // that set their own time step.
        body::newmark_initialise(body::newmark);
        quenmarglobals::error_flag = false;
    }
    // Reads the block lines (the line after "begin ext_sys" is line 1) into a
    // new system; returns its index.
    int read_block(const std::string& text) {
        int idx = 0;
        structure_test::read_snippet(dir, text, [&](masterfile_type*& mf) {
            esys_type* s = nullptr;
            esys::esys_add(s);
            esys::esys_input(mf, *s);
            // The index is handed out rather than the pointer, because a later esys_add may move
            // the records while iesys stays valid.
            idx = s->iesys;
        });
        return idx;
    }
    // A system of the test library: "nr nq nout nvis nvis_init variant" and
    // further block lines.
    esys_type& loaded(const std::string& counts, const std::string& more = "") {
        // The name uses the count before the new system is added, so the first system is sys1. The
        // exit line replaces the default procedure name "exit", and the counts travel to the
        // library as its first data line. An "ndata" line in the further lines starts the data
        // afresh and drops that first line.
        const int idx = read_block("name sys" + std::to_string(esys::nesys + 1) + " ;\ndll " + plugin +
                                   " ;\nexit finish ;\nndata 1 ;\ndata " + counts + " ;\n" + more + "end ext_sys ;\n");
        esys::esys_initialise(esys::esyss(idx));
        // The reference is good only until the next system is added, since adding moves the
        // records. Tests that load several systems go back to esyss(index) afterwards.
        return esys::esyss(idx);
    }
    scratch_dir dir;
    int errors_before = 0;  // error lines of the log before the test
};

// ---- Block reader ------------------------------------------------------------------------

TEST_F(ExternalSystem, BlockWithNameAndLibraryKeepsTheDefaultProcedureNames) {
    captured_log log(dir);
    const int idx = read_block("name Pitch_Actuator ;\ndll Lib.so ;\nend ext_sys ;\n");
    const esys_type& s = esys::esyss(idx);
    // Both the name and the library file are expected in lower case although the block gives them
    // in mixed case.
    EXPECT_EQ(s.name, "pitch_actuator");
    EXPECT_EQ(s.filename, "lib.so");
    const std::vector<std::string> names = {s.proc_name_init,    s.proc_name_initcond, s.proc_name_update,
                                            s.proc_name_residual, s.proc_name_visual,   s.proc_name_viseig,
                                            s.proc_name_output,  s.proc_name_input,    s.proc_name_exit,
                                            s.proc_name_calc_initcond};
    EXPECT_EQ(names, (std::vector<std::string>{"init", "initcond", "update", "residual", "visual", "viseig", "output",
                                               "input", "exit", "calc_initcond"}));
    EXPECT_EQ(s.ncolwork, 12);
    EXPECT_TRUE(s.first_update);
    // Time and iteration of -1 match no real step, so the first request for outputs at time 0 or
    // later is seen as new and reaches the library.
    EXPECT_EQ(s.time_last_output, -1.0);
    EXPECT_EQ(s.iter_last_output, -1);
    // Reading alone leaves the pointer null unless the block has a "newmark" line of its own.
    EXPECT_EQ(s.newmark, nullptr);
    EXPECT_TRUE(log.has("extsys commands read with succes"));
    EXPECT_EQ(logging::error_lines - errors_before, 0);
}

// A "module" line rewrites the whole set of procedure names as prefix plus default name, while a
// single line changes one name. Whichever is read last wins, so the same two lines in the other
// order give "ctl_update" instead of "my_update".
TEST_F(ExternalSystem, ModuleAndSingleProcedureLinesOverrideEachOther) {
    const int a = read_block("module ctl ;\nupdate my_update ;\nend ;\n");
    EXPECT_EQ(esys::esyss(a).proc_name_update, "my_update");
    EXPECT_EQ(esys::esyss(a).proc_name_init, "ctl_init");
    EXPECT_EQ(esys::esyss(a).proc_name_calc_initcond, "ctl_calc_initcond");
    EXPECT_EQ(esys::esyss(a).proc_name_exit, "ctl_exit");
    const int b = read_block("update my_update ;\nmodule ctl ;\nend ;\n");
    EXPECT_EQ(esys::esyss(b).proc_name_update, "ctl_update");
    EXPECT_EQ(esys::esyss(b).proc_name_viseig, "ctl_viseig");
}

TEST_F(ExternalSystem, DataLinesBeyondTheirCountAreReportedAndDropped) {
    captured_log log(dir);
    const int idx = read_block("ndata 2 ;\ndata 1.5 abc 7 ;\ndata x ;\ndata y ;\nend ;\n");
    const esys_type& s = esys::esyss(idx);
    ASSERT_EQ(s.ndata, 2);
    // The text is kept up to the semicolon, including the blank before it, and is not checked for
    // being numeric.
    EXPECT_EQ(s.sdata(1), "1.5 abc 7 ");
    EXPECT_EQ(s.sdata(2), "x ");
    // The block's lines count from 1: ndata, two data lines that fit, then the fourth line, which
    // is the one reported.
    EXPECT_TRUE(log.has("*** ERROR ***  too many ESYS data lines in command line " + at_line(4)))
        << log.text();
    EXPECT_EQ(log.count("too many ESYS data lines"), 1);

    // Without an "ndata" line every data line is one too many.
    captured_log log2(dir);
    read_block("data a ;\ndata b ;\nend ;\n");
    EXPECT_EQ(log2.count("too many ESYS data lines"), 2);
}

// 2.5 becomes 3, where rounding halves to even would give 2. A negative count is stored as read,
// but its array of data lines is empty, so code must size loops by the array and not assume that
// ndata is at least zero.
TEST_F(ExternalSystem, DataCountRoundsHalvesAwayFromZero) {
    const struct {
        const char* value;
        int ndata, entries;
    } cases[] = {{"2.5", 3, 3}, {"-1", -1, 0}, {"0", 0, 0}, {"2.4", 2, 2}};
    for (const auto& c : cases) {
        const int idx = read_block(std::string("ndata ") + c.value + " ;\nend ;\n");
        EXPECT_EQ(esys::esyss(idx).ndata, c.ndata) << c.value;
        EXPECT_EQ(esys::esyss(idx).sdata.size(1), c.entries) << c.value;
    }
}

// A data count beyond what a system may have is refused before its data
// lines (256 characters each for INIT) are made; the count before it stays.
TEST_F(ExternalSystem, DataCountBeyondTheLimitIsRefused) {
    // The block runs in a child process, so the cap on the address space and the error flag do not
    // reach later tests. Making 2147483647 lines of 256 characters would need about 550 GB, far
    // beyond the cap, so the count has to be refused before any allocation. Exit code 0 means that
    // each condition held, 2 that one failed.
    EXPECT_EXIT(
        {
            captured_log log(dir);
            if (test_support::address_cap_works) test_support::cap_address_space(512);
            const int idx = read_block("ndata 2 ;\nndata 2147483647 ;\ndata a ;\nend ;\n");
            const esys_type& s = esys::esyss(idx);
            const bool named = log.has("*** ERROR ***  in command line " + at_line(2)) &&
                               log.has("\n Line content: ndata 2147483647 ;\n ndata 2147483647 exceeds the 100000 "
                                       "data lines an external system may have\n");
            std::exit(named && quenmarglobals::error_flag && s.ndata == 2 && s.sdata.size(1) == 2 &&
                              s.sdata(1) == "a "
                          ? 0
                          : 2);
        },
        ::testing::ExitedWithCode(0), "");
    // The largest count is taken.
    const int idx = read_block("ndata 100000 ;\nend ;\n");
    EXPECT_EQ(esys::esyss(idx).sdata.size(1), 100000);
}

// The bandwidth is judged at the moment its line is read. With "symsys" still unset it is ignored
// with a warning, and the later symmetric line does not bring it back.
TEST_F(ExternalSystem, BandwidthOnlyAfterASymmetricSystemLine) {
    captured_log log(dir);
    const int a = read_block("bandwidth 3 ;\nsymsys 1 ;\nend ;\n");
    EXPECT_EQ(esys::esyss(a).bandwidth, 0);
    EXPECT_EQ(esys::esyss(a).symsys, 1);
    EXPECT_TRUE(log.has("*** WARNING ***  in command line " + at_line(1)));
    EXPECT_TRUE(log.has(": BANDWIDTH specification only valid for symmetric systems (ignored)!"));
    const int b = read_block("symsys 1 ;\nbandwidth 3 ;\nend ;\n");
    EXPECT_EQ(esys::esyss(b).bandwidth, 3);
    // The log covers both blocks, so a count of one shows that the second block, with its lines in
    // the right order, gave no warning.
    EXPECT_EQ(log.count("BANDWIDTH specification"), 1);
}

// A bandwidth of 0 stands for dense storage. The refused value must not be stored, because the
// bandwidth later becomes the number of rows of the band factor.
TEST_F(ExternalSystem, NegativeBandwidthIsRefusedAndTheBlockStaysDense) {
    captured_log log(dir);
    const int idx = read_block("symsys 1 ;\nbandwidth -2 ;\nname after ;\nend ;\n");
    EXPECT_EQ(esys::esyss(idx).bandwidth, 0);
    EXPECT_EQ(esys::esyss(idx).name, "after");
    EXPECT_TRUE(log.has("*** ERROR ***  in command line " + at_line(2)));
    EXPECT_EQ(logging::error_lines - errors_before, 1);
}

// An unknown line is an error in the log but does not end the block, so the lines after it still
// take effect and the closing message still appears.
TEST_F(ExternalSystem, UnknownKeywordsAreReportedAndReadingGoesOn) {
    captured_log log(dir);
    const int idx = read_block("colour red ;\nname later ;\nend ;\n");
    EXPECT_EQ(esys::esyss(idx).name, "later");
    EXPECT_TRUE(log.has("*** ERROR ***  in command line " + at_line(1))) << log.text();
    EXPECT_TRUE(log.has("extsys commands read with succes"));
}

TEST_F(ExternalSystem, OwnNewmarkLineStartsFromTheDefaults) {
    const int idx = read_block("newmark 0.3 0.6 ;\nend ;\n");
    const esys_type& s = esys::esyss(idx);
    ASSERT_NE(s.newmark, nullptr);
    // The system gets a record of its own, so setting beta and gamma here leaves the structure's
    // Newmark record untouched.
    EXPECT_NE(s.newmark, &body::newmark);
    EXPECT_EQ(s.newmark->beta, 0.3);
    EXPECT_EQ(s.newmark->gamma, 0.6);
    // Only beta and gamma stand on the line. The time step comes from the default record and has
    // to be replaced by the structure's step before the derived factors are formed.
    EXPECT_EQ(s.newmark->deltat, 0.02);
}

TEST_F(ExternalSystem, BlockCutOffByTheEndOfTheFileStops) {
    EXPECT_STRUCTURE_STOP(read_block("name cut ;\ndll x.so ;\n"), "*** ERROR ***  in command line ", "\n1\n");
}

// Unlike an unknown keyword, a known keyword with a value that cannot be read ends the run. This
// includes a "newmark" line with only one of its two numbers.
TEST_F(ExternalSystem, UnreadableNumbersStop) {
    EXPECT_STRUCTURE_STOP(read_block("symsys one ;\nend ;\n"), "*** ERROR ***  in command line ", "\n1\n");
    EXPECT_STRUCTURE_STOP(read_block("newmark 0.3 ;\nend ;\n"), "\n1\n");
    EXPECT_STRUCTURE_STOP(read_block("ndata many ;\nend ;\n"), "\n1\n");
}

// Reading through the structure reader also initialises each system as its block ends, whereas
// read_block only reads. The first block gives no data lines and the test library then reports 3
// states; the second gives 2 R and 2 Q states, so 4.
TEST_F(ExternalSystem, StructureBlockLoadsEachSystemWhereItStands) {
    structure_test::reset_structure();
    captured_log log(dir);
    structure_test::read_snippet(dir,
                                 "begin ext_sys ;\n  name first ;\n  dll " + plugin +
                                     " ;\n  exit finish ;\nend ext_sys ;\n"
                                     "begin ext_sys ;\n  name second ;\n  dll " + plugin +
                                     " ;\n  exit finish ;\n  ndata 1 ;\n  data 2 2 0 0 0 0 ;\nend ext_sys ;\n"
                                     "end ;\n",
                                 [](masterfile_type*& mf) { topologi_calls::topologi_input(mf); });
    ASSERT_EQ(esys::nesys, 2);
    EXPECT_EQ(esys::esyss(1).name, "first");
    EXPECT_EQ(esys::esyss(1).ndof, 3);
    EXPECT_EQ(esys::esyss(2).name, "second");
    EXPECT_EQ(esys::esyss(2).ndof, 4);
    // A bound procedure right after reading shows that no separate initialise call is needed on
    // this path.
    EXPECT_NE(esys::esyss(2).proc_update, nullptr);
    EXPECT_EQ(log.count("extsys commands read with succes"), 2);
    EXPECT_FALSE(log.has("skipped"));
    structure_test::reset_structure();
}

// ---- Records and look-ups ----------------------------------------------------------------

TEST_F(ExternalSystem, AddingMovesTheRecordsAndKeepsTheirIndices) {
    // Each esys_add points this at the newest record. Writing through it after the next add
    // therefore changes the new system and not the earlier one.
    esys_type* s = nullptr;
    esys::esys_add(s);
    s->name = "a";
    s->data_slot = 11;
    s->qall.allocate(2);
    s->qall(2) = 5.0;
    esys::esys_add(s);
    s->name = "b";
    esys::esys_add(s);
    EXPECT_EQ(esys::nesys, 3);
    EXPECT_EQ(s, &esys::esyss(3));
    EXPECT_EQ(esys::esyss(1).iesys, 1);
    EXPECT_EQ(esys::esyss(2).iesys, 2);
    EXPECT_EQ(esys::esyss(3).iesys, 3);
    EXPECT_EQ(esys::esyss(1).data_slot, 11);
    EXPECT_EQ(esys::esyss(1).qall(2), 5.0);
}

// Trailing blanks of the wanted name do not count, upper and lower case do, and of two systems
// with the same name the one with the lower index is returned.
TEST_F(ExternalSystem, LookUpsFindTheFirstNamedSystem) {
    esys_type* s = nullptr;
    for (const char* n : {"", "gen", "gen", "pitch"}) {
        esys::esys_add(s);
        s->name = n;
    }
    int idx = -1;
    esys::esys_getindexbyname("gen  ", idx);
    // Systems 2 and 3 are both called "gen"; the look-up stops at 2.
    EXPECT_EQ(idx, 2);
    esys::esys_getindexbyname("pitch", idx);
    EXPECT_EQ(idx, 4);
    esys::esys_getindexbyname("", idx);
    EXPECT_EQ(idx, 0);
    esys::esys_getindexbyname("Gen", idx);
    EXPECT_EQ(idx, 0);
    esys_type* found = nullptr;
    esys::esys_getbyname("gen", found);
    EXPECT_EQ(found, &esys::esyss(2));
    esys::esys_getbyname("none", found);
    // A failed look-up by name clears the pointer, so the record found before does not linger in
    // it. The look-up by index reports the same case as 0, which is no valid index as the systems
    // count from 1.
    EXPECT_EQ(found, nullptr);
}

// ---- Library interface -------------------------------------------------------------------

TEST_F(ExternalSystem, InitialiseBindsTheLibraryAndSizesTheArrays) {
    captured_log log(dir);
    // The counts differ from each other, so two of them read in the wrong order would show up in
    // the sizes below.
    esys_type& s = loaded("2 3 4 5 6 0");
    EXPECT_NE(s.handle, 0);
    EXPECT_EQ(s.nr, 2);
    EXPECT_EQ(s.nq, 3);
    // The full state vector holds the R states first and the Q states after them: 2 + 3 = 5. The
    // effective matrices and qall are sized by this sum, the coupling block keffrq by 2 rows and 3
    // columns.
    EXPECT_EQ(s.ndof, 5);
    EXPECT_EQ(s.nout, 4);
    EXPECT_EQ(s.nvis, 5);
    EXPECT_EQ(s.nvis_init, 6);
    EXPECT_EQ(s.keffrq.size(1), 2);
    EXPECT_EQ(s.keffrq.size(2), 3);
    // The work arrays start with 12 columns, the default of ncolwork, and a solve with more
    // right-hand sides enlarges them.
    EXPECT_EQ(s.workqn.size(2), 12);
    EXPECT_EQ(s.meff.size(1), 5);
    EXPECT_EQ(s.qall.size(1), 5);
    EXPECT_EQ(s.wrkvis.size(1), 5);
    EXPECT_EQ(s.output.size(1), 4);
    // No viseig in the library: visual serves under its own name.
    EXPECT_TRUE(log.has("Procedure VISEIG could not be loaded (ESYS_INITIALISE) viseig"));
    // This procedure is optional: the visual procedure takes its place and its name is stored too.
    // A missing update procedure, in contrast, stops the run.
    EXPECT_EQ(s.proc_viseig, s.proc_visual);
    EXPECT_EQ(s.proc_name_viseig, "visual");
    EXPECT_EQ(log.count("could not be loaded"), 1);
    // The added stiffness is allocated on request only, so code that uses it must first ask
    // whether it exists.
    EXPECT_FALSE(s.kadd.allocated());
}

TEST_F(ExternalSystem, InitReceivesTheDataLinesInBlocksOf256) {
    // The second "ndata" replaces the count and the line that the loader wrote, so the library
    // receives 2 lines and not 3.
    esys_type& s = loaded("1 1 0 0 0 0", "ndata 2 ;\ndata 1 1 0 0 0 0 ;\ndata second line ;\n");
    (void)s;
    using probe_t = std::int64_t (*)(char*);
    auto probe = reinterpret_cast<probe_t>(dll_utils::loadsymbol2(s.handle, "probe_last_data"));
    ASSERT_NE(probe, nullptr);
    char data[1024];
    // Two lines of 256 characters make 512 without a terminator, which is why the strings below
    // are built with an explicit length. Each text has 12 characters including its closing blank,
    // and 244 blanks fill up the block.
    ASSERT_EQ(probe(data), 512);
    EXPECT_EQ(std::string(data, 256), "1 1 0 0 0 0 " + std::string(244, ' '));
    EXPECT_EQ(std::string(data + 256, 256), "second line " + std::string(244, ' '));
}

// With no Q states the Q block and its pivots still get size 1, so that they are valid arrays to
// pass on. Loops must use nq and not the array size; ndof and qall keep the true count of 3.
TEST_F(ExternalSystem, SystemWithoutQStatesHasUnitQBlocks) {
    esys_type& s = loaded("3 0 0 0 0 0");
    EXPECT_EQ(s.ndof, 3);
    EXPECT_EQ(s.keffqq.size(1), 1);
    EXPECT_EQ(s.keffqq.size(2), 1);
    EXPECT_EQ(s.ipvt.size(1), 1);
    EXPECT_EQ(s.qall.size(1), 3);
}

// A library that cannot be loaded does not stop at the first message: the procedures are reported
// too, from INIT to CALC_INITCOND, before the run ends. With a good library one wrong procedure
// name is enough to stop.
TEST_F(ExternalSystem, MissingLibraryOrProcedureStops) {
    EXPECT_STRUCTURE_STOP(
        {
            const int idx = read_block("dll " + std::string(TARVIK_TEST_PLUGINS) + "/nowhere.so ;\nend ;\n");
            esys::esys_initialise(esys::esyss(idx));
        },
        "DLL could not be loaded (ESYS_INITIALISE) ", "Procedure INIT could not be loaded (ESYS_INITIALISE) init",
        "Procedure CALC_INITCOND could not be loaded (ESYS_INITIALISE) calc_initcond", "\n1\n");
    EXPECT_STRUCTURE_STOP(
        {
            const int idx = read_block("dll " + plugin + " ;\nupdate nothere ;\nend ;\n");
            esys::esys_initialise(esys::esyss(idx));
        },
        "Procedure UPDATE could not be loaded (ESYS_INITIALISE) nothere", "\n1\n");
}

TEST_F(ExternalSystem, NegativeStateCountsStop) {
    // The counts are checked one by one. Their sum, -1 + 2 = 1, would look like a valid number of
    // states.
    EXPECT_STRUCTURE_STOP(loaded("-1 2 0 0 0 0"), "*** ERROR *** ESYS sys1", "NR =", "\n1\n");
}

TEST_F(ExternalSystem, InitialConditionsAttachmentExitAndAddedStiffness) {
    esys_type& s = loaded("1 2 0 0 0 0");
    // Takes no system because it runs through the global list. The test library sets q = i,
    // velocity 0.1 i and acceleration 0.01 i, which the loop below checks.
    esys::esys_initcond();
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(s.qall(i), i);
        EXPECT_DOUBLE_EQ(s.qalldot(i), 0.1 * i);
        EXPECT_DOUBLE_EQ(s.qalldot2(i), 0.01 * i);
    }
    mat33 a;
    // The matrix is not symmetric, with a(2,1) = 21 and a(1,2) = 12, so a transposed hand-over
    // would be noticed.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = 10 * i + j;
    esys::esys_calc_initcond(s, 4, vec3{1, 2, 3}, a, vec3{4, 5, 6}, vec3{7, 8, 9});
    auto probe = reinterpret_cast<int (*)(double*)>(dll_utils::loadsymbol2(s.handle, "probe_calc_initcond"));
    // The 18 values are the position (0 to 2), the matrix (3 to 11) and the two further vectors
    // (12 to 14 and 15 to 17), in the order of the arguments.
    double v[18];
    EXPECT_EQ(probe(v), 4);
    EXPECT_EQ(v[2], 3.0);
    EXPECT_EQ(v[3 + 1], a(2, 1));  // column-major
    EXPECT_EQ(v[17], 9.0);

    auto exits = reinterpret_cast<int (*)()>(dll_utils::loadsymbol2(s.handle, "probe_exit_calls"));
    // The counter lives in the library and may already have counted other calls, so only the
    // difference is tested.
    const int before = exits();
    esys::esys_exit(s);
    EXPECT_EQ(exits(), before + 1);

    esys::esys_allocate_added_stiffness(s);
    ASSERT_EQ(s.kadd.size(1), 3);
    EXPECT_EQ(s.kadd(3, 3), 0.0);
    s.kadd(2, 3) = 7.0;
    // A second request must keep what has been added so far; allocating anew would lose the 7.0
    // and set it to zero.
    esys::esys_allocate_added_stiffness(s);
    EXPECT_EQ(s.kadd(2, 3), 7.0);

    captured_log log(dir);
    // Without the procedure the call is reported and skipped. The error flag stays down, so this
    // message alone does not mark the run as failed.
    s.proc_calc_initcond = nullptr;
    esys::esys_calc_initcond(s, 1, vec3{}, a, vec3{}, vec3{});
    EXPECT_TRUE(log.has("*** ERROR ***  ESYS subroutine '_calc_initcond' was called, but doesn't exist !"));
    EXPECT_FALSE(quenmarglobals::error_flag);
}

// ---- Newmark update, residual, predictor, increment --------------------------------------

// Keff(i, j) of the test library at the time with the Newmark record.
double keff_expected(const body::newmark_type& nm, int i, int j, double time, int variant = 0) {
    double m = 0.0, c = 0.0, k = 0.0;
    if (i == j) {
        m = 2.0;
        c = 0.5;
        k = 10.0 + i + time;
    } else if (i == j + 1 || j == i + 1) {
        k = -1.0;
    }
    // Variant 1 changes only the upper neighbour, from -1 to -0.25, while the lower one stays -1.
    // The matrix is then no longer symmetric, so the general paths and the RQ and QR blocks can be
    // told apart.
    if (variant == 1 && j == i + 1) k += 0.75;
    return m / (nm.beta * nm.deltat * nm.deltat) + c * nm.gamma / (nm.beta * nm.deltat) + k;
}

// The first update forms all four blocks and factorises the Q block; later updates renew the R
// block but keep the Q block and its factor. Here stiffness entry 3 would grow from 13 to 15 at
// time 2, yet keffqq(1,1) must stay as it was.
TEST_F(ExternalSystem, UpdateFormsTheBlocksAndFreezesTheQBlock) {
    esys_type& s = loaded("2 3 0 0 0 1");
    s.newmark = &body::newmark;
    esys::esys_update(s, 0.0);
    const body::newmark_type& nm = body::newmark;
    for (int i = 1; i <= 5; ++i)
        for (int j = 1; j <= 5; ++j) {
            // The indices i and j run over the full matrix. The Q states start at 3, hence the
            // offset of 2 into the blocks.
            const double v = keff_expected(nm, i, j, 0.0, 1);
            if (i <= 2 && j <= 2) { EXPECT_DOUBLE_EQ(s.keffrr(i, j), v); }
            if (i <= 2 && j > 2) { EXPECT_DOUBLE_EQ(s.keffrq(i, j - 2), v); }
            if (i > 2 && j <= 2) { EXPECT_DOUBLE_EQ(s.keffqr(i - 2, j), v); }
            if (i > 2 && j > 2) { EXPECT_DOUBLE_EQ(s.keffqq(i - 2, j - 2), v); }
        }
    EXPECT_FALSE(s.first_update);
    const double qq = s.keffqq(1, 1), fac = s.fackeffqq(1, 1);
    // Set by hand to stand for a finished Schur complement. The update has to clear it, or the
    // next solve would go on with a complement built from the old R block.
    s.bfacworkrr = true;
    esys::esys_update(s, 2.0);
    EXPECT_FALSE(s.bfacworkrr);
    EXPECT_DOUBLE_EQ(s.keffrr(1, 1), keff_expected(nm, 1, 1, 2.0, 1));
    EXPECT_EQ(s.keffqq(1, 1), qq);
    EXPECT_EQ(s.fackeffqq(1, 1), fac);
}

TEST_F(ExternalSystem, OwnNewmarkCoefficientsWithTheStructuresTimeStep) {
    esys_type& s = loaded("1 1 0 0 0 0", "newmark 0.3 0.6 ;\n");
    // The step is copied before the factors are derived; in the other order they would still
    // belong to the default step.
    s.newmark->deltat = body::newmark.deltat;
    body::newmark_initialise(*s.newmark);
    esys::esys_update(s, 0.0);
    // With these numbers the terms are 16666.67 from the mass, 50 from the damping and 11 from the
    // stiffness at time 0, together about 16727.67.
    EXPECT_DOUBLE_EQ(s.keffrr(1, 1), 2.0 / (0.3 * 0.02 * 0.02) + 0.5 * 0.6 / (0.3 * 0.02) + 11.0);
}

// first_update is cleared by the factorisation of the Q block. With no Q states it stays set, so
// it cannot be used to tell whether a system has been updated. The R block is formed all the same.
TEST_F(ExternalSystem, SystemWithoutQStatesIsNeverFactorisedAtUpdate) {
    esys_type& s = loaded("2 0 0 0 0 0");
    esys::esys_update(s, 0.0);
    EXPECT_TRUE(s.first_update);
    EXPECT_DOUBLE_EQ(s.keffrr(2, 1), keff_expected(body::newmark, 2, 1, 0.0));
}

TEST_F(ExternalSystem, BandCholeskyEqualsTheDenseFactor) {
    // A step of 1 instead of 0.02 makes the mass term 2500 times smaller, so the coupling of -1
    // has a visible share in the factors.
    body::newmark.deltat = 1.0;
    body::newmark_initialise(body::newmark);
    esys_type& dense = loaded("0 4 0 0 0 0", "symsys 1 ;\n");
    esys_type& band2 = loaded("0 4 0 0 0 0", "symsys 1 ;\nbandwidth 2 ;\n");
    esys_type& band4 = loaded("0 4 0 0 0 0", "symsys 1 ;\nbandwidth 6 ;\n");
    esys_type& band1 = loaded("0 4 0 0 0 0", "symsys 1 ;\nbandwidth 1 ;\n");
    // The update goes by index because the references taken above were overtaken by the later
    // additions to the list.
    for (int i = 1; i <= 4; ++i) esys::esys_update(esys::esyss(i), 0.0);
    const esys_type& d = esys::esyss(1);
    (void)dense;
    (void)band2;
    (void)band4;
    (void)band1;
    // The band store has as many rows as the bandwidth given, and the bandwidth counts the
    // diagonal. It is not cut to the size of the matrix: 6 rows are kept for 4 states.
    ASSERT_EQ(esys::esyss(2).bfackeffqq.size(1), 2);
    ASSERT_EQ(esys::esyss(3).bfackeffqq.size(1), 6);
    ASSERT_EQ(esys::esyss(4).bfackeffqq.size(1), 1);
    EXPECT_FALSE(d.bfackeffqq.allocated());
    for (int j = 1; j <= 4; ++j) {
        // Tridiagonal: the dense factor is upper bidiagonal.
        EXPECT_NEAR(esys::esyss(2).bfackeffqq(2, j), d.fackeffqq(j, j), 1e-13);
        if (j > 1) { EXPECT_NEAR(esys::esyss(2).bfackeffqq(1, j), d.fackeffqq(j - 1, j), 1e-13); }
        // The diagonal lies in the last row of the band store and the m-th superdiagonal m rows
        // above it. With 6 rows, entry (2,3) of the dense factor has m = 1 and is found in row 5,
        // column 3.
        for (int m = 0; m < j; ++m) { EXPECT_NEAR(esys::esyss(3).bfackeffqq(6 - m, j), d.fackeffqq(j - m, j), 1e-13); }
        // One diagonal: the square roots of the diagonal.
        EXPECT_NEAR(esys::esyss(4).bfackeffqq(1, j), std::sqrt(d.keffqq(j, j)), 1e-13);
    }
}

TEST_F(ExternalSystem, ResidualPredictorAndIncrement) {
    esys_type& s = loaded("1 2 0 0 0 0");
    esys::esys_initcond();
    for (int i = 1; i <= 3; ++i) s.gres(i) = 100.0 * i;
    // The library's part is added to the generalised forces already in gres and does not replace
    // them. For i = 2 the result is 200 + 6 = 206.
    esys::esys_residual(s);
    for (int i = 1; i <= 3; ++i) { EXPECT_DOUBLE_EQ(s.qres(i), 100.0 * i + 3.0 * i); }

    body::newmark_type own;
    own.beta = 0.25;
    own.gamma = 0.5;
    own.deltat = 0.1;
    body::newmark_initialise(own);
    // The record keeps only the pointer, so this local must outlive the calls that use it.
    s.newmark = &own;
    // The prediction is q + dt v + (0.5 - beta) dt^2 a, and v + (1 - gamma) dt a for the velocity.
    // With beta 0.25 and dt 0.1 the factor of a is 0.0025, so for i = 2 the state becomes 2.02005
    // and the velocity 0.201.
    esys::esys_update_predictor(s);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_DOUBLE_EQ(s.predq(i), i + 0.1 * (0.1 * i) + 0.0025 * (0.01 * i));
        EXPECT_DOUBLE_EQ(s.predqdot(i), 0.1 * i + 0.5 * 0.1 * 0.01 * i);
    }
    for (int i = 1; i <= 3; ++i) s.inc(i) = 0.5 * i;
    // A factor of 0 leaves the state as it is and a factor of 1 adds the whole increment: 2 + 0.5
    // * 2 = 3.
    esys::esys_increment(s, 0.0);
    EXPECT_EQ(s.qall(2), 2.0);
    esys::esys_increment(s, 1.0);
    EXPECT_EQ(s.qall(2), 3.0);
}

// ---- Coupled solve ---------------------------------------------------------------------

// The full effective matrix of the system, solved directly for each column.
std::vector<double> dense_solution(const esys_type& s, const std::vector<double>& b, int ncol) {
    const int n = s.ndof;
    const body::newmark_type& nm = *s.newmark;
    std::vector<double> k(static_cast<std::size_t>(n * n));
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i)
            k[static_cast<std::size_t>((j - 1) * n + i - 1)] =
                nm.acc_per_dq * s.meff(i, j) + nm.vel_per_dq * s.ceff(i, j) + s.keff(i, j);
    std::vector<double> x(b.size());
    // The same matrix serves each column, and path 1 asks for the solution with the matrix itself
    // rather than its transpose. The columns of b and x lie ndof values apart.
    for (int j = 0; j < ncol; ++j) imsl_ls::dlslrg(n, k.data(), n, b.data() + j * n, 1, x.data() + j * n);
    return x;
}

TEST_F(ExternalSystem, BlockSolveMatchesADenseSolveOnEveryPath) {
    body::newmark.deltat = 1.0;
    body::newmark_initialise(body::newmark);
    const struct {
        const char* counts;
        const char* lines;
    } cases[] = {
        {"0 4 0 0 0 0", "symsys 1 ;\n"},                  // Q only, dense Cholesky
        {"0 4 0 0 0 0", "symsys 1 ;\nbandwidth 2 ;\n"},   // Q only, band Cholesky
        {"3 0 0 0 0 0", "symsys 1 ;\n"},                  // R only, symmetric
        {"2 3 0 0 0 0", "symsys 1 ;\n"},                  // both, symmetric
        {"2 3 0 0 0 0", "symsys 1 ;\nbandwidth 3 ;\n"},   // both, symmetric, band
        {"0 4 0 0 0 1", ""},                              // Q only, general
        {"3 0 0 0 0 1", ""},                              // R only, general
        {"2 3 0 0 0 1", ""},                              // both, general
        {"2 3 0 0 0 1", "bandwidth 2 ;\n"},               // general, band ignored
    };
    for (const auto& c : cases) {
        esys_type& s = loaded(c.counts, c.lines);
        s.newmark = &body::newmark;
        esys::esys_update(s, 0.5);
        const int n = s.ndof, ncol = 3;
        std::vector<double> b(static_cast<std::size_t>(n * ncol));
        // The sine gives different values in each row and column, so a swapped row or a column
        // solved twice would not go unnoticed.
        for (std::size_t i = 0; i < b.size(); ++i) b[i] = std::sin(1.0 + static_cast<double>(i));
        const std::vector<double> expect = dense_solution(s, b, ncol);
        // Leading dimension above ndof: rows beyond it are left alone.
        const int ld = n + 2;
        // The result starts at -7 throughout, so a write into the two spare rows below each column
        // shows.
        std::vector<double> rhs(static_cast<std::size_t>(ld * ncol), 0.0), x(static_cast<std::size_t>(ld * ncol), -7.0);
        for (int j = 0; j < ncol; ++j)
            for (int i = 0; i < n; ++i) rhs[static_cast<std::size_t>(j * ld + i)] = b[static_cast<std::size_t>(j * n + i)];
        esys::esys_solve(s, ncol, rhs.data(), ld, x.data(), ld);
        for (int j = 0; j < ncol; ++j) {
            for (int i = 0; i < n; ++i)
                EXPECT_NEAR(x[static_cast<std::size_t>(j * ld + i)], expect[static_cast<std::size_t>(j * n + i)], 1e-12)
                    << c.counts << " | " << c.lines << " row " << i + 1;
            EXPECT_EQ(x[static_cast<std::size_t>(j * ld + n)], -7.0);
            EXPECT_EQ(x[static_cast<std::size_t>(j * ld + n + 1)], -7.0);
        }
        // Again with the Schur complement of the first solve.
        std::vector<double> x2(x.size(), -7.0);
        esys::esys_solve(s, ncol, rhs.data(), ld, x2.data(), ld);
        // Compared exactly and not within a tolerance: reusing the stored factors must repeat the
        // same arithmetic and must not have altered them or the right-hand side.
        EXPECT_EQ(x2, x) << c.counts;
    }
}

TEST_F(ExternalSystem, SchurComplementOnceAndWorkColumnsOnlyGrow) {
    esys_type& s = loaded("2 3 0 0 0 1");
    esys::esys_update(s, 0.0);
    EXPECT_FALSE(s.bfacworkrr);
    // Zero columns with null pointers is a valid call. It still builds the Schur complement and
    // sets the flag, but reads and writes no vectors.
    esys::esys_solve(s, 0, nullptr, 5, nullptr, 5);
    EXPECT_TRUE(s.bfacworkrr);
    std::vector<double> b(5 * 20, 1.0), x(5 * 20, 0.0);
    esys::esys_solve(s, 3, b.data(), 5, x.data(), 5);
    // Three columns fit into the 12 at hand, so nothing is allocated. The 20 columns of the next
    // call enlarge both work arrays, and the smaller call after it keeps them.
    EXPECT_EQ(s.ncolwork, 12);
    esys::esys_solve(s, 20, b.data(), 5, x.data(), 5);
    EXPECT_EQ(s.ncolwork, 20);
    EXPECT_EQ(s.workrn.size(2), 20);
    EXPECT_EQ(s.workqn.size(2), 20);
    esys::esys_solve(s, 3, b.data(), 5, x.data(), 5);
    EXPECT_EQ(s.ncolwork, 20);
    // After an update with a changed R block the complement is built again.
    const double before = s.workrr(1, 1);
    esys::esys_update(s, 3.0);
    esys::esys_solve(s, 1, b.data(), 5, x.data(), 5);
    EXPECT_NE(s.workrr(1, 1), before);
    // Time 3 raises the R diagonal by 3, while the part subtracted for the Q states comes from the
    // frozen Q block and does not change. The complement therefore moves by 3 as well.
    EXPECT_NEAR(s.workrr(1, 1) - before, 3.0, 1e-9);
}

// With no states there is nothing to factorise or to solve, and the caller's result array must
// come back unchanged even though two columns are asked for.
TEST_F(ExternalSystem, NoStatesWritesNothing) {
    esys_type& s = loaded("0 0 0 0 0 0");
    esys::esys_update(s, 0.0);
    double x[2] = {5.0, 6.0};
    const double b[2] = {1.0, 1.0};
    esys::esys_solve(s, 2, b, 1, x, 1);
    EXPECT_EQ(x[0], 5.0);
    EXPECT_EQ(x[1], 6.0);
}

// A failed Q block is reported as a warning at the update, and the run ends only when a solve
// needs the factor. Systems with R states alone are reported as singular on the symmetric path
// too, and only at the solve.
TEST_F(ExternalSystem, FailedFactorisationWarnsAndASolveWithItStops) {
    const struct {
        const char* counts;
        const char* lines;
        const char* warning;
    } cases[] = {
        {"0 3 0 0 0 2", "", "EFFECTIVE MATRIX IS SINGULAR IN EXTERNAL SYSTEM: sys"},
        {"0 3 0 0 0 2", "symsys 1 ;\n", "EFFECTIVE MATRIX IS NOT POSITIVE DEFINITE IN EXTERNAL SYSTEM: sys"},
        {"0 3 0 0 0 2", "symsys 1 ;\nbandwidth 2 ;\n", "EFFECTIVE MATRIX IS NOT POSITIVE DEFINITE IN EXTERNAL SYSTEM"},
        {"2 0 0 0 0 2", "", "EFFECTIVE MATRIX IS SINGULAR IN EXTERNAL SYSTEM: sys"},
        {"2 0 0 0 0 2", "symsys 1 ;\n", "EFFECTIVE MATRIX IS SINGULAR IN EXTERNAL SYSTEM: sys"},
        {"2 3 0 0 0 2", "", "EFFECTIVE MATRIX IS SINGULAR IN EXTERNAL SYSTEM: sys"},
    };
    for (const auto& c : cases) {
        esys_type& s = loaded(c.counts, c.lines);
        s.newmark = &body::newmark;
        {
            // The solve with zero columns is left out for the system with both kinds of states,
            // because even that call builds the Schur complement, for which the factors of the Q
            // block are needed.
            captured_log log(dir);
            esys::esys_update(s, 0.0);
            if (s.nq > 0) {
                EXPECT_TRUE(log.has(std::string("*** WARNING *** ") + c.warning)) << log.text();
            }
            // No column: nothing is solved.
            if (s.nr == 0 || s.nq == 0) esys::esys_solve(s, 0, nullptr, s.ndof, nullptr, s.ndof);
        }
        std::vector<double> b(static_cast<std::size_t>(s.ndof), 1.0), x(static_cast<std::size_t>(s.ndof), 0.0);
        // Systems without Q states factorise at the solve.
        const char* at_solve = s.nq == 0 ? c.warning : "";
        EXPECT_STRUCTURE_STOP(esys::esys_solve(s, 1, b.data(), s.ndof, x.data(), s.ndof), at_solve,
                              "*** ERROR *** SOLVE WITH FAILED FACTORS OF THE EFFECTIVE MATRIX IN EXTERNAL SYSTEM: sys",
                              "\n1\n");
        EXPECT_EQ(x, std::vector<double>(static_cast<std::size_t>(s.ndof), 0.0));
    }
}

// ---- Sensors and actions ---------------------------------------------------------------

command_words_type words_of(std::string text) {
    command_words_type w;
    masterfile_type mf;
    masterfile_type* p = &mf;
    // The text is taken by value because the closing " ;" of a command line is added to it here.
    text += " ;";
    genout_tools::getwords(text, w, p);
    return w;
}

class ExternalSystemChannels : public ExternalSystem {
protected:
    void SetUp() override {
        // The base set-up is hidden by this override and has to be called, otherwise the systems
        // of an earlier test would remain.
        ExternalSystem::SetUp();
        mf.name = "model.wmx  ";
        mf.line_nr = 7;
        object.data_format = "none";
    }
    esys_type& named(const std::string& name, const std::string& counts) {
        // Same block as in the loader of the base class, but with a name chosen by the test, since
        // sensors and actions find their system by name.
        const int idx = read_block("name " + name + " ;\ndll " + plugin + " ;\nexit finish ;\nndata 1 ;\ndata " + counts +
                                   " ;\nend ;\n");
        esys::esys_initialise(esys::esyss(idx));
        return esys::esyss(idx);
    }
    int output_calls(const esys_type& s) {
        // The count belongs to the library and not to one system, so callers take it before and
        // after and compare.
        return reinterpret_cast<int (*)()>(dll_utils::loadsymbol2(s.handle, "probe_output_calls"))();
    }
    masterfile_type mf;
    output_type object;
};

TEST_F(ExternalSystemChannels, UnknownSystemNeglectsTheSensor) {
    captured_log log(dir);
    esys::esys_output_def(words_of("esys nobody"), &mf, object);
    EXPECT_EQ(object.nsensor, 0);
    EXPECT_TRUE(log.has("*** ERROR ***  in command line " + at_line(7) + "  Masterfile name: model.wmx\n")) << log.text();
    EXPECT_TRUE(log.has("*** ERROR *** ESYS does not exist :: Output sensor neglected"));
}

TEST_F(ExternalSystemChannels, SystemWithoutOutputsRegistersNothing) {
    named("quiet", "1 1 0 0 0 0");
    captured_log log(dir);
    esys::esys_output_def(words_of("esys quiet"), &mf, object);
    EXPECT_EQ(object.nsensor, 0);
    // A system that has no outputs is no error: nothing is registered and nothing is logged,
    // unlike the unknown name above.
    EXPECT_EQ(log.text(), "");
}

TEST_F(ExternalSystemChannels, OnlyTheSelectedSensorIsWritten) {
    named("other", "1 1 3 0 0 0");
    esys_type& s = named("pitch", "1 1 3 0 0 0");
    esys::esys_output_def(words_of("esys pitch only 2 # blade pitch"), &mf, object);
    // The selection does not shorten the list. All three channels are registered and the two that
    // were not chosen are marked as excluded, so a channel keeps its position.
    ASSERT_EQ(object.nsensor, 3);
    for (int k = 1; k <= 3; ++k) {
        const sensor_type& sn = object.sensor(k);
        EXPECT_EQ(sn.excluded, k != 2) << k;
        EXPECT_EQ(sn.words(1), "esys");
        EXPECT_EQ(sn.params(1), 2.0);
        EXPECT_EQ(sn.label, object.sensor(1).label);
    }
    global_vars::global.time = 1.5;
    global_vars::global.niter = 2;
    esys::esys_output_calc("1", object);
    const sensor_type& sn = object.sensor(2);
    const std::string label(stringutils::trim_trailing_blanks(sn.label));
    EXPECT_NE(label.find("blade pitch"), std::string::npos);
    // The channel number is set right-aligned in 12 places, which gives 11 blanks before the 2.
    // The text after the # of the command follows as the label.
    EXPECT_EQ(sn.ov.desc, "ESYS pitch SENSOR " + std::string(11, ' ') + "2 " + label);
    EXPECT_EQ(sn.ov.name, "ESYS pitch SENSOR            2");
    EXPECT_EQ(sn.ov.unit, "N/A");
    // The library's values here follow 10 times the time plus the channel number: 15 + 2 = 17.
    EXPECT_EQ(sn.ov.value, 17.0);
    EXPECT_EQ(object.sensor(1).ov.desc, "");
    EXPECT_EQ(object.sensor(3).ov.desc, "");
    EXPECT_EQ(object.sensor(3).ov.value, 0.0);
    EXPECT_EQ(s.time_last_output, 1.5);
    EXPECT_EQ(s.iter_last_output, 2);
}

// Several output objects may read the same system. The library is called once for a pair of time
// and iteration, and the other objects take the values stored in the system, so a second call
// cannot advance or change anything in the library.
TEST_F(ExternalSystemChannels, OneLibraryOutputPerTimeAndIteration) {
    esys_type& s = named("gen", "1 1 3 0 0 0");
    esys::esys_output_def(words_of("esys gen"), &mf, object);
    output_type second;
    second.data_format = "none";
    esys::esys_output_def(words_of("esys gen # again"), &mf, second);
    const int before = output_calls(s);
    global_vars::global.time = 0.5;
    esys::esys_output_calc("1", object);
    esys::esys_output_calc("1", second);
    EXPECT_EQ(output_calls(s), before + 1);
    EXPECT_EQ(second.sensor(3).ov.value, 8.0);
    EXPECT_EQ(object.sensor(3).ov.value, 8.0);
    // A new iteration at the same time counts as a new state, so the library is asked again.
    global_vars::global.niter = 1;
    esys::esys_output_calc("1", object);
    EXPECT_EQ(output_calls(s), before + 2);
    // A description once set is kept.
    object.sensor(1).ov.desc = "kept";
    global_vars::global.time = 1.0;
    esys::esys_output_calc("1", object);
    EXPECT_EQ(object.sensor(1).ov.desc, "kept");
    // Only the description is kept; the value is renewed at time 1 to 10 + 1 = 11.
    EXPECT_EQ(object.sensor(1).ov.value, 11.0);
}

TEST_F(ExternalSystemChannels, ActionsHandTheValuesFromTheirPositionOn) {
    esys_type& s = named("yaw", "1 1 0 0 0 0");
    action_list_type list;
    genout_tools::inc_action_sensor(list, 1);
    // A foreign action takes the first place, so the positions in the list differ from the count
    // of this system's actions.
    list.sensor(1).words(1) = "general";
    esys::esys_action_input(words_of("esys control yaw"), &mf, list);
    esys::esys_action_input(words_of("ext_sys control yaw"), &mf, list);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.sensor(3).words(1), "ext_sys");
    EXPECT_EQ(list.sensor(3).words(2), "control");
    EXPECT_EQ(list.sensor(3).words(3), "yaw");

    auto calls = reinterpret_cast<int (*)()>(dll_utils::loadsymbol2(s.handle, "probe_input_calls"));
    auto last = reinterpret_cast<int (*)(double*)>(dll_utils::loadsymbol2(s.handle, "probe_last_input"));
    const int before = calls();
    const std::vector<double> values = {1, 2, 3, 4, 5};
    double got[16];
    // As the controlling library's call carries out its list.
    for (int i = 2; i <= list.count; ++i) {
        // An action receives the values from its own position to the end. Action 2 gets 2, 3, 4, 5
        // and action 3 gets 3, 4, 5, so the first value received equals the action's number.
        esys::esys_action_calc(i, list, std::span<const double>(values).subspan(static_cast<std::size_t>(i - 1)));
        const int n = last(got);
        ASSERT_EQ(n, i == 2 ? 4 : 3);
        for (int k = 0; k < n; ++k) { EXPECT_EQ(got[k], i + k); }
    }
    EXPECT_EQ(calls(), before + 2);
}

TEST_F(ExternalSystemChannels, BadActionsAreReported) {
    action_list_type list;
    captured_log log(dir);
    esys::esys_action_input(words_of("esys move yaw"), &mf, list);
    // The second word must be "control"; an action with another word is not added to the list.
    EXPECT_EQ(list.count, 0);
    EXPECT_TRUE(log.has("*** ERROR ***  in command line " + at_line(7)));
    EXPECT_TRUE(log.has("Action sensor neglected"));
    esys::esys_action_input(words_of("esys control nobody"), &mf, list);
    // An unknown system is not noticed while reading. The action is stored and the name is looked
    // up when it is carried out, so the error comes with each call, twice here.
    ASSERT_EQ(list.count, 1);
    const double v[1] = {1.0};
    esys::esys_action_calc(1, list, std::span<const double>(v, 1));
    esys::esys_action_calc(1, list, std::span<const double>(v, 1));
    EXPECT_EQ(log.count("*** ERROR *** In extsys actions, nobody not found - error"), 2);
}

}  // namespace
