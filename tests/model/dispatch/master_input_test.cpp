/*
 * Runs master_input::read_inputfile on small model files in a scratch folder and checks which
 * lines reach a block reader, which are reported and where the reading stops. The fixture resets
 * the shared state first; a typical test then captures the log, writes its file, calls the reader
 * and compares message counts with the records the block readers filled. Those records are
 * globals, so a test that reads more than once resets them in between, and the one that fills the
 * superelement list empties it itself.
 */
#include <gtest/gtest.h>

#include "model/modules/superelement.h"

#include <filesystem>
#include <string>

#include "ffmt.h"
#include "general_test_support.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/dispatch/master_input.h"
#include "model/modules/damping_fit.h"
#include "system_data.h"
#include "units.h"

namespace {

using general_test::captured_log;
using general_test::scratch_dir;

// A new fixture object is made for each test, so dir is new as well. The logs are locals built on
// dir and are gone before it is.
class MasterInput : public ::testing::Test {
protected:
    void SetUp() override { general_test::reset_analysis_state(); }
    scratch_dir dir;
};

// Counts from 1. Check ncmds first, as the tests do with ASSERT_EQ, so that i names a stored
// command.
std::string stored_name(int i) { return quenmar2_calls::qm2_commands(i).name; }

// Two comment lines, an empty line and one of blanks: none may count as an unknown command, so the
// end-of-file message is the one expected here.
TEST_F(MasterInput, BlankAndCommentLinesOnlyEndAtTheEndOfTheFile) {
    captured_log log(dir);
    const std::string path = dir.write("empty.wmx", "; a comment\n\n   \n;another\n");
    master_input::read_inputfile(path);
    EXPECT_EQ(log.count("End of file reached"), 1);
    EXPECT_EQ(log.count("*** ERROR ***"), 0);
    // mainfile keeps its contents after the call, which lets the test ask whether the reader
    // closed its unit.
    EXPECT_FALSE(units::is_open(master_input::mainfile.unit));
    EXPECT_EQ(quenmar2_calls::ncmds, 0);
}

// The third block is opened in capitals and closed in small letters, so keywords must match in
// either case. The block after "exit" holds a valid command: had it been read, ncmds would be 2.
TEST_F(MasterInput, DispatchesBlocksToTheirReadersAndStopsAtExit) {
    captured_log log(dir);
    const std::string path = dir.write("m.wmx",
                                       "begin superelement ;\n name se_a ;\n end superelement ;\n"
                                       "begin super_element ;\n name se_b ;\n end super_element ;\n"
                                       "BEGIN DAMPING_FIT ;\n end damping_fit ;\n"
                                       "begin quenmar2 ;\n"
                                       "  save_power ;\n"
                                       "end quenmar2 ;\n"
                                       "exit ;\n"
                                       "begin quenmar2 ;\n save_induction ;\n end quenmar2 ;\n");
    master_input::read_inputfile(path);
    // Both superelement keywords reach the superelement reader, the
    // damping-fit block its own; none is skipped.
    EXPECT_EQ(log.count("skipped whole"), 0);
    // ASSERT stops the test here if an entry is missing, before elements 1 and 2 are accessed.
    ASSERT_EQ(superelement::nsuperelement, 2);
    EXPECT_EQ(superelement::superelements(1).name, "se_a");
    EXPECT_EQ(superelement::superelements(2).name, "se_b");
    // List and counter are globals that belong together: clear both, or the two entries carry over
    // into later tests.
    superelement::superelements = farray<superelement::superelement_type, 1>{};
    superelement::nsuperelement = 0;
    EXPECT_NE(damping_fit::damping_fits, nullptr);
    // Nothing after "exit" is read.
    ASSERT_EQ(quenmar2_calls::ncmds, 1);
    EXPECT_EQ(stored_name(1), "save_power");
    EXPECT_EQ(log.count("Command unknown and ignored"), 0);
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);
    // "exit" ends the reading before the end of the file is met, so its message must be absent.
    EXPECT_EQ(log.count("End of file reached"), 0);
}

TEST_F(MasterInput, UnknownBlockNameReportsEachOfItsLines) {
    captured_log log(dir);
    const std::string path = dir.write("m.wmx",
                                       "begin strange ;\n"
                                       "  x 1 ;\n"
                                       "end strange ;\n"
                                       "stray 2 ;\n"
                                       "begin ;\n"
                                       "begin old_wmx_structure ;\n");
    master_input::read_inputfile(path);
    const std::string t = log.text();
    // The message holds the line number right-aligned in twelve columns, so the blanks in the
    // expected text matter.
    EXPECT_EQ(log.count("*** ERROR *** Error in command line            1  Masterfile name: " + path), 1);
    EXPECT_EQ(log.count("*** ERROR *** Command unknown and ignored. Line number: "), 3);
    EXPECT_EQ(log.count("Command unknown and ignored. Line number:            4  Masterfile name: " + path), 1);
    EXPECT_EQ(log.count("*** ERROR *** Old_wmx_structure format no longer valid"), 1);
    EXPECT_EQ(log.count("End of file reached"), 1);
}

// A simulation or output block has no reader at the top level: its lines are
// each reported, and a nested "begin" line is dispatched like any other, so
// an analysis block standing in it is read.
TEST_F(MasterInput, BlocksWithoutAReaderAreReadLineByLineAtTheTopLevel) {
    captured_log log(dir);
    const std::string path = dir.write("m.wmx",
                                       "begin simulation ;\n"             // 1
                                       "  time_stop 10 ;\n"               // 2
                                       "  begin newmark ;\n"              // 3
                                       "    deltat 0.02 ;\n"              // 4
                                       "  end newmark ;\n"                // 5
                                       "end simulation ;\n"               // 6
                                       "begin output ;\n"                 // 7
                                       "  general time ;\n"               // 8
                                       "  begin quenmar2 ;\n"             // 9
                                       "    save_power ;\n"               // 10
                                       "  end quenmar2 ;\n"               // 11
                                       "end output ;\n");                 // 12
    master_input::read_inputfile(path);
    // The lines that open a block without a reader here, the nested newmark included.
    for (int nr : {1, 3, 7})
        EXPECT_EQ(log.count("*** ERROR *** Error in command line " + ffmt::i(nr, 12) + "  Masterfile name: " + path), 1)
            << nr;
    EXPECT_EQ(log.count("*** ERROR *** Error in command line "), 3);
    for (int nr : {2, 4, 5, 6, 8, 12})
        EXPECT_EQ(log.count("Command unknown and ignored. Line number: " + ffmt::i(nr, 12) + "  Masterfile name: " +
                            path),
                  1)
            << nr;
    // The totals rule out further messages: 3 refused openings, 6 unknown commands and 3 lines of
    // the quenmar2 block make up the 12 lines.
    EXPECT_EQ(log.count("Command unknown and ignored"), 6);
    ASSERT_EQ(quenmar2_calls::ncmds, 1);
    EXPECT_EQ(stored_name(1), "save_power");
    EXPECT_EQ(log.count("skipped whole"), 0);
}

// Messages name the model file without the trailing blanks of its name.
TEST_F(MasterInput, ModelFileNameWithTrailingBlanks) {
    captured_log log(dir);
    const std::string path = dir.write("m.wmx", "stray ;\n");
    // The blanks are added in the call alone; the file on disk has none in its name.
    master_input::read_inputfile(path + "   ");
    EXPECT_EQ(master_input::mainfile.name, path);
    // The line break right after the path shows that no blank is left behind it.
    EXPECT_TRUE(log.has("Line number:            1  Masterfile name: " + path + "\n"));
}

// The fixture has set nblades to 0 and no line of the file changes it. The refusal takes the
// "begin" line alone, which leaves the "end" line as the one unknown command.
TEST_F(MasterInput, BladeCentreLineBlockIsRefusedWithoutBladeCount) {
    captured_log log(dir);
    const std::string path = dir.write("m.wmx", "begin blade_c2_def ;\nend blade_c2_def ;\n");
    master_input::read_inputfile(path);
    EXPECT_EQ(log.count("*** ERROR *** blade_c2_input requested without prior information of blade numbers - error"),
              1);
    // The refused block's lines are then read at the top level.
    EXPECT_EQ(log.count("Command unknown and ignored"), 1);
}

// The three bytes are the UTF-8 byte-order mark. Left in place they would become part of the first
// word or a word of their own, "begin" would not be recognised and no command would be stored.
TEST_F(MasterInput, ByteOrderMarkAtTheStartIsDropped) {
    for (const std::string sep : {"", " "}) {
        // SetUp runs once per test, not per pass; without this reset the second pass would find
        // two commands.
        general_test::reset_analysis_state();
        captured_log log(dir);
        // The mark needs a literal of its own: a hex escape takes every hex digit that follows, so
        // the "b" of "begin" would be drawn into it.
        const std::string path =
            dir.write("bom.wmx", "\xEF\xBB\xBF" + sep + "begin quenmar2 ;\n save_power ;\nend quenmar2 ;\n");
        master_input::read_inputfile(path);
        EXPECT_EQ(quenmar2_calls::ncmds, 1) << "separator '" << sep << "'";
        EXPECT_EQ(log.count("*** ERROR ***"), 0);
    }
    // A mark on a line of its own.
    general_test::reset_analysis_state();
    captured_log log(dir);
    const std::string path = dir.write("bom2.wmx", "\xEF\xBB\xBF\nbegin quenmar2 ;\n save_power ;\nend quenmar2 ;\n");
    master_input::read_inputfile(path);
    EXPECT_EQ(quenmar2_calls::ncmds, 1);
    EXPECT_EQ(log.count("*** ERROR ***"), 0);
}

// One file is included at the top level and another inside an open block, so an include must keep
// the block it stands in. The "exit" in part.wmx ends that file alone: its save_eigenvalues is not
// read, but the main file goes on to save_beam_data.
TEST_F(MasterInput, IncludedFilesAreReadAsIfTheyStoodInTheMainFile) {
    captured_log log(dir);
    dir.write("inner.wmx", "save_induction ;\n");
    dir.write("part.wmx",
              "begin quenmar2 ;\n"
              "  save_power ;\n"
              "  continue_in_file " +
                  dir.file("inner.wmx") +
                  " ;\n"
                  "end quenmar2 ;\n"
                  "exit ;\n"
                  "begin quenmar2 ;\n save_eigenvalues ;\n end quenmar2 ;\n");
    const std::string path = dir.write("main.wmx",
                                       "continue_in_file " + dir.file("part.wmx") +
                                           " ;\n"
                                           "begin quenmar2 ;\n"
                                           "  save_beam_data ;\n"
                                           "end quenmar2 ;\n");
    master_input::read_inputfile(path);
    ASSERT_EQ(quenmar2_calls::ncmds, 3);
    EXPECT_EQ(stored_name(1), "save_power");
    EXPECT_EQ(stored_name(2), "save_induction");
    EXPECT_EQ(stored_name(3), "save_beam_data");
    // One message for the block in part.wmx before its "exit" and one for the block in the main
    // file.
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 2);
}

// No "end" line follows, so a search for it that did not also stop at the end of the file would
// never return.
TEST_F(MasterInput, BlockCutOffByTheEndOfTheFile) {
    captured_log log(dir);
    const std::string path = dir.write("cut.wmx", "begin wind ;\n wsp 4 ;\n");
    master_input::read_inputfile(path);
    // The skipping ends at the end of the file, and the top level meets it again.
    EXPECT_EQ(log.count("End of file reached"), 2);
}

TEST_F(MasterInput, MissingModelFileEndsTheRun) {
    const std::string path = dir.file("nothere.wmx");
    // EXPECT_EXIT runs the call in a child process, so the exit does not end the test program. The
    // text is matched against what the child writes to stderr.
    EXPECT_EXIT(master_input::read_inputfile(path), ::testing::ExitedWithCode(1), "Error opening file: ");
}

// A folder named as the model file exists but cannot be opened as a file.
TEST_F(MasterInput, ModelFileThatIsAFolderEndsTheRun) {
    const std::string path = dir.file("model.wmx");
    std::filesystem::create_directory(path);
    // The last argument is a regular expression. The dots in the path match any character,
    // themselves included; other special characters in a folder name would change the match.
    EXPECT_EXIT(master_input::read_inputfile(path), ::testing::ExitedWithCode(1), "Error opening file: " + path);
}

// A byte-order mark in front of an included file's first line: that line is
// read as written, also inside a block.
TEST_F(MasterInput, ByteOrderMarkOfAnIncludedFileIsDropped) {
    captured_log log(dir);
    // "v" is no hex digit, so the escape ends before "verbose". A first word beginning with a to f
    // would need a split literal.
    dir.write("settings.inc", "\xEF\xBB\xBFverbose ;\nsave_power ;\n");
    const std::string path = dir.write(
        "main.wmx", "begin quenmar2 ;\n  continue_in_file " + dir.file("settings.inc") + " ;\nend quenmar2 ;\n");
    master_input::read_inputfile(path);
    // The reset set verbose to 0, so 1 shows that the marked first line was recognised. It is a
    // setting, not a stored command, which is why ncmds below is 1 and not 2.
    EXPECT_EQ(system_data::verbose, 1);
    EXPECT_EQ(quenmar2_calls::ncmds, 1);
    EXPECT_EQ(log.count("*** ERROR ***"), 0);
    EXPECT_EQ(log.count("Quenmar2 commands read with succes"), 1);
}

}  // namespace
