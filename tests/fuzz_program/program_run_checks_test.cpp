// The checks that sort the ends of whole runs: which log lines are error
// lines, which of them say what is wrong, and which result files hold a
// number that is not finite.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/fuzz_program/program_run.h"

namespace {

using namespace program_fuzz;

// Feeds made-up log lines, console text and small result files to the checks that judge a run,
// without running the program. The log and console checks work on text alone, while the last test
// writes a real folder through write_case and removes it at its end. Lines that must and must not
// name a cause are listed in two tests, so a change to names_cause has to satisfy both.
TEST(ProgramRunChecks, ErrorLines) {
    EXPECT_TRUE(is_error_line("   *** ERROR *** in command line 3"));
    EXPECT_TRUE(is_error_line("Error in reading the Tarvik2 model. "));
    EXPECT_TRUE(is_error_line("\tERROR reading the Quenmar2 input command."));
    EXPECT_FALSE(is_error_line(" *** WARNING *** Error in x"));
    EXPECT_FALSE(is_error_line("The run reported errors"));
    EXPECT_EQ(error_lines("a\n  Error one\nb\n*** ERROR *** two\n").size(), 2u);
}

// In the first log "Quenmar2 read" is left out: it is the third line below the error line, and
// only one line after the content line is taken as its cause.
TEST(ProgramRunChecks, FirstErrorWithTheLinesThatTellMore) {
    EXPECT_EQ(first_error_message(" ok\n *** ERROR *** Error in command line 3  Masterfile name: m.wmx\n"
                                  " Line content:  sec 4 0.0 abc ;\n unknown word \"abc\"\n Quenmar2 read\n"),
              "*** ERROR *** Error in command line 3  Masterfile name: m.wmx - Line content:  sec 4 0.0 abc ; - "
              "unknown word \"abc\"");
    // The last line is an error line of its own and is not indented, so the joined text ends
    // before it.
    EXPECT_EQ(first_error_message("Error reading ./op.dat\n Line 2 of ./op.dat: \"x\" is not a number\n"
                                  "Error in opening the operational data file. \n"),
              "Error reading ./op.dat - Line 2 of ./op.dat: \"x\" is not a number");
    // A line after the error line that is not one of these is not its cause.
    EXPECT_EQ(first_error_message("*** ERROR *** in command line 7 Masterfile name: m.wmx\n Quenmar2 commands read\n"),
              "*** ERROR *** in command line 7 Masterfile name: m.wmx");
    // Nothing is joined to the first line here, and a file path alone names no cause.
    EXPECT_FALSE(names_cause(first_error_message("Error reading ./op.dat\nError in opening the operational data file.\n")));
}

TEST(ProgramRunChecks, FirstErrorOfTheConsole) {
    EXPECT_EQ(console_first_error(" Logfile: m.log is open\n The run stopped on an error; see the log file m.log "
                                  "(first error: The operational data file ./x.dat does not exist.)\n"),
              "The operational data file ./x.dat does not exist.");
    // The label is removed but the message keeps its own stars, and the lines after it are
    // ignored.
    EXPECT_EQ(console_first_error("First error of the run: *** ERROR *** File f has 9 sets\n*** ERROR *** f not read\n1\n"),
              "*** ERROR *** File f has 9 sets");
    EXPECT_EQ(console_first_error(" The run reported errors; see the log file m.log\n"), "");
}

// Once numbers and file names are skipped, these lines hold only words that place the error,
// unless the whole line is a driver's summary or ends in a bare label.
TEST(ProgramRunChecks, LinesThatSayOnlyWhere) {
    for (const char* l : {"*** ERROR ***  in command line 118 Masterfile name: nrel5mw.wmx",
                          "Error in command line 12 Masterfile name: ./sub/model.wmx",
                          "Error in reading line 23 of file ./data/nrel5mw_ae.dat",
                          "*** ERROR *** Error in file name:", "Error in reading the Tarvik2 model. ",
                          "Error in opening the operational data file. ", "ERROR", "*** ERROR ***"})
        EXPECT_FALSE(names_cause(l)) << l;
}

TEST(ProgramRunChecks, LinesThatSayWhat) {
    for (const char* l : {"*** ERROR *** End of file inside the controller block. Masterfile name: x.wmx",
                          "Error in command line 12 Masterfile name: x.wmx nsec must be positive",
                          "Error: the number of sections 2147483647 in line 3 of ./data/nrel5mw_pc.dat exceeds 1000000",
                          "Error in opening the operational data file ./data/op.dat: no such file",
                          "*** ERROR *** Unknown command xyz in line 5"})
        EXPECT_TRUE(names_cause(l)) << l;
}

TEST(ProgramRunChecks, ResultsThatAreNotFinite) {
    case_files inputs;
    inputs.files.emplace("nrel5mw.wmx", std::string(1, 'x'));
    const fs::path dir = write_case(inputs);
    // The bad word is there, yet the log is skipped by its name, so the first check must stay
    // false.
    std::ofstream(dir / "nrel5mw.log") << "NaN\n";
    std::ofstream(dir / "nrel5mw.pwr") << "  0.1140000000E+02    0.5464788725E+04\n";
    std::string where;
    EXPECT_FALSE(nonfinite_result(dir, inputs, where)) << where;
    for (const char* bad : {"NaN", "-Infinity", "Inf", "********"}) {
        std::ofstream(dir / "nrel5mw_u11400.ind") << "  0.1E+01\n  0.2E+01 " << bad << "  0.3E+01\n";
        EXPECT_TRUE(nonfinite_result(dir, inputs, where)) << bad;
        std::string expected = "nrel5mw_u11400.ind line 2: ";
        expected.append(bad);
        EXPECT_EQ(where, expected);
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
