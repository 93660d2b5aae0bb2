/*
 * Pins down the exact text of the log and where it goes: to its file, to standard error while no
 * file is open, or to a host program that takes the lines over. The unit number, the library name,
 * the error count and the banner writer are state of the whole process, so tests set what they
 * depend on and put back what later tests would notice. Cases that end the process or switch on
 * forwarding run in death-test children, and the parent then compares their standard error or the
 * file they left.
 */
#include "logging.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "units.h"
#include "../utils_test_support.h"

namespace {

using testing::HasSubstr;
using testing::StrEq;
using utils_test::log_capture;
using utils_test::temp_folder;

TEST(LoggingNumbers, RealNumberTexts) {
    // Plain notation carries 15 significant digits, so 123456789.5 gets six decimals after its
    // nine leading digits and 1.0e14 ends in a bare point. From 1.0e15 up, and for small values
    // such as 0.001, the text changes to 16 digits with a three-digit exponent. Zero takes the
    // exponent form as well, while 0.1 is still written plainly.
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {1.5, "1.50000000000000"},
        {0.5, "0.500000000000000"},
        {-2.0, "-2.00000000000000"},
        {12.25, "12.2500000000000"},
        {1.0e14, "100000000000000."},
        {1.0e15, "1.000000000000000E+015"},
        {0.001, "1.000000000000000E-003"},
        {0.0, "0.000000000000000E+000"},
        {0.1, "0.100000000000000"},
        {-2.5e-7, "-2.500000000000000E-007"},
        {123456789.5, "123456789.500000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(logging::real2str(c.x), c.text) << c.x;
        EXPECT_EQ(logging::cd2str("x", c.x), std::string("x ") + c.text);
    }
}

TEST(LoggingNumbers, Builders) {
    EXPECT_EQ(logging::int2str(-12), "-12");
    EXPECT_EQ(logging::int2str(0), "0");
    // The builder puts the blank before the number itself, so callers leave it out of their text.
    // The value is the largest 32-bit int, which must come out in full.
    EXPECT_EQ(logging::ci2str("n:", 2147483647), "n: 2147483647");
    EXPECT_EQ(logging::ci2str("n: ", -5), "n:  -5");  // a text ending in a blank keeps it
    EXPECT_EQ(logging::ci2str("", 3), " 3");           // an empty text leaves the leading blank
    EXPECT_EQ(logging::cic2str("a", 7, "b"), "a 7 b");
    EXPECT_EQ(logging::cici2str("a", 1, "b", 22), "a 1 b 22");
    EXPECT_EQ(logging::cd2str("x =", 1.5), "x = 1.50000000000000");
}

class LoggingLines : public testing::Test {
protected:
    log_capture log;
};

TEST_F(LoggingLines, WholeLines) {
    logging::log_info_cd("x =", 1.5);
    logging::log_warning_ci("n:", -12);
    logging::log_info_cici("a", 1, "b", 22);
    logging::log_info_c("trailing  ");
    logging::log_info_c("");
    logging::log_warning_c("");
    logging::log_warning_cic("w", 3, "z");
    logging::log_warning_cd("v", 0.5);
    logging::log_warning_cici("p", 1, "q", 2);
    logging::log_info_ci("i", 4);
    logging::log_info_cic("j", 5, "k");
    // The text is compared as a whole because order and blanks count: trailing blanks stay, an
    // empty text still makes a line, and an empty warning keeps the blank after its mark.
    EXPECT_EQ(log.text(),
              "x = 1.50000000000000\n"
              "*** WARNING *** n: -12\n"
              "a 1 b 22\n"
              "trailing  \n"
              "\n"
              "*** WARNING *** \n"
              "*** WARNING *** w 3 z\n"
              "*** WARNING *** v 0.500000000000000\n"
              "*** WARNING *** p 1 q 2\n"
              "i 4\n"
              "j 5 k\n");
}

TEST_F(LoggingLines, SourcePrefix) {
    // Source names are padded to 50 characters, here 13 and 37 blanks. The padding is cut before
    // the colon, and a name of blanks only gives no prefix at all.
    EXPECT_EQ(logging::log_line("m", false, false, "Tarvik2MB_lib" + std::string(37, ' ')), "Tarvik2MB_lib: m");
    EXPECT_EQ(logging::log_line("m", false, true, std::string(50, ' ')), "*** WARNING *** m");
    EXPECT_EQ(logging::log_line("m", true, true, ""), "*** ERROR *** m");  // error wins
    const std::string full(50, 'N');
    EXPECT_EQ(logging::log_line("", false, false, full), full + ": ");  // 52-character prefix
    // The source name comes before the severity mark, not after it.
    logging::main_write_log("lib line", false, true, "LIB");
    EXPECT_EQ(log.text(), "LIB: *** WARNING *** lib line\n");
}

// Error lines after which the run goes on are counted and the first is kept:
// the readers' plain lines by their text, information lines by their text,
// and error lines of the program whatever their text. Warnings never count.
TEST_F(LoggingLines, ErrorLinesAreCountedAndTheFirstIsKept) {
    struct text_case {
        const char* text;
        bool error;
    };
    // What decides is how the line begins, leading blanks aside: with the word error, bare or
    // between asterisks, in either letter case shown. The same word later in a line, as after a
    // warning mark, does not count.
    const text_case cases[] = {
        {" *** ERROR *** Error in command line 3", true},
        {"*** Error *** in command line 4", true},
        {"Error in command line  2  Masterfile name: m.wmx", true},
        {"ERROR reading the Quenmar2 input command.", true},
        {" Error reading x.dat", true},
        {" *** WARNING *** Error opening y", false},
        {"*** INFO *** End of file reached.", false},
        {"The file 'x' does not exist", false},
        {" Continue log", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(logging::is_error_line(c.text), c.error) << c.text;

    // The count and the first line belong to the whole process, so they are cleared before
    // anything is counted.
    logging::error_lines = 0;
    logging::first_error_line.clear();
    logging::log_plain_line(" Quenmar2 commands read with succes");
    logging::log_warning_c("Error opening logfile:x");
    EXPECT_EQ(logging::error_lines, 0);
    // The table above rates this very text as no error; it counts here because of the function it
    // is written through.
    logging::log_error_line("The file 'x' does not exist");
    logging::log_plain_line(" *** ERROR *** Command unknown and ignored.");
    logging::log_info_c("Error in saving power data.");
    logging::log_error_line("Error in reading the model. ");
    // Two error lines of the program, one plain line and one information line make four; the
    // warning, whose own text begins with Error, adds nothing.
    EXPECT_EQ(logging::error_lines, 4);
    EXPECT_EQ(logging::first_error_line, "The file 'x' does not exist");
    // The lines themselves are written as they stand.
    EXPECT_EQ(log.text(),
              " Quenmar2 commands read with succes\n"
              "*** WARNING *** Error opening logfile:x\n"
              "The file 'x' does not exist\n"
              " *** ERROR *** Command unknown and ignored.\n"
              "Error in saving power data.\n"
              "Error in reading the model. \n");
    // Cleared again because a fatal line repeats the first error of the run on the console, and
    // the death tests below compare that output.
    logging::error_lines = 0;
    logging::first_error_line.clear();
}

TEST(LoggingState, ProgramValues) {
    // The program's values are the ones in effect for the whole process.
    EXPECT_EQ(logging::dll_name, std::string(50, ' '));
    // Holds only while no earlier test has set a name in this process, one reason why the
    // forwarding tests do so in children.
    EXPECT_EQ(logging::c_dll_name.size(), 50u);
}

TEST(LoggingBeforeOpen, LinesGoToStandardError) {
    // Unit 0 stands for a log that is not open.
    logging::logfile_unit = 0;
    testing::internal::CaptureStderr();
    logging::log_info_c("early line");
    logging::log_warning_ci("early warning", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "early line\n*** WARNING *** early warning 3\n");
}

TEST(LoggingDeathTest, ErrorBeforeOpenIsWrittenTwiceAndEndsWithStatusOne) {
    logging::logfile_unit = 0;
    // Without a file, the log line and its console copy both land on standard error, hence the
    // doubled text. Once a log is open, the copies part: one goes to the file, one to the console.
    EXPECT_EXIT(logging::log_error_cic("a", 7, "b"), testing::ExitedWithCode(1),
                StrEq("*** ERROR *** a 7 b\n*** ERROR *** a 7 b\n1\n"));
    EXPECT_EXIT(logging::write_log("both", true, true), testing::ExitedWithCode(1),
                StrEq("*** ERROR *** both\n*** ERROR *** both\n1\n"));
}

TEST(LoggingDeathTest, ErrorAfterOpenIsTheLastLineOfTheLog) {
    temp_folder dir;
    const std::string path = dir / "run.log";
    EXPECT_EXIT(
        {
            logging::open_log(path, 93);
            logging::log_info_c("before");
            logging::log_error_ci("count", -1);
        },
        testing::ExitedWithCode(1), HasSubstr("*** ERROR *** count -1\n1\n"));
    const auto lines = utils_test::split_lines(utils_test::read_file(path));
    // The banner and header come first, so only the last two lines are looked at. At least two
    // must exist before they are indexed.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "before");
    EXPECT_EQ(lines.back(), "*** ERROR *** count -1");
}

TEST(LoggingDeathTest, ConsoleGetsTheFirstErrorBeforeTheFatalLine) {
    // The cause was an error line of its own (a refused count); the fatal
    // line that follows only says that the reading stopped. Both reach the
    // console, the cause with what the line after it told.
    temp_folder dir;
    const std::string path = dir / "run.log";
    // The information lines count as errors by their text. The first detail arrives while the
    // first error is still the latest one and is joined to it after a dash. By the second detail
    // another error has come in between, so that detail is dropped.
    EXPECT_EXIT(
        {
            logging::open_log(path, 96);
            logging::log_info_c("*** ERROR *** File f.dat has 2147483647 sets, the file holds at most 3 more lines");
            logging::note_error_detail(" Line content: 2147483647 sets");
            logging::log_info_c("*** ERROR *** more");
            logging::note_error_detail("not kept: the first error is not the last one noted");
            logging::log_error_c("f.dat not read whole");
        },
        testing::ExitedWithCode(1),
        HasSubstr("First error of the run: *** ERROR *** File f.dat has 2147483647 sets, the file holds at most 3 "
                  "more lines - Line content: 2147483647 sets\n*** ERROR *** f.dat not read whole\n1\n"));
}

TEST(LoggingDeathTest, LinesReachTheFileBeforeTheProcessBreaksDown) {
    temp_folder dir;
    const std::string path = dir / "crash.log";
    // The unit is opened directly and not through open_log, so the file holds no banner or header.
    // Since abort leaves buffered text unwritten, the line can be in the file only if logging
    // passes it on as soon as it is written.
    EXPECT_DEATH(
        {
            units::open(92, path, units::action::write);
            logging::logfile_unit = 92;
            logging::log_info_c("last words");
            std::abort();  // no buffers are flushed
        },
        "");
    EXPECT_EQ(utils_test::read_file(path), "last words\n");
}

TEST(LoggingOpen, HeaderLayout) {
    std::tm t{};
    // Years count from 1900 and months from 0, so month 3 is April and prints as 04.
    t.tm_year = 2024 - 1900;
    t.tm_mon = 3;
    t.tm_mday = 18;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    const auto h = logging::header_lines(t);
    ASSERT_EQ(h.size(), 5u);
    EXPECT_EQ(h[0], std::string(72, '_'));
    EXPECT_EQ(h[1], "  Log file output");
    EXPECT_EQ(h[2], std::string(55, ' ') + "Time : 09:05:07");
    EXPECT_EQ(h[3], std::string(55, ' ') + "Date : 18.04.2024");
    // 55 blanks and the 17 characters of the date fill the 72 columns of the rules above and
    // below.
    EXPECT_EQ(h[3].size(), 72u);
    EXPECT_EQ(h[4], std::string(72, '_'));
}

TEST(LoggingOpen, ReplacesTheFileAndWritesBannerAndHeader) {
    temp_folder dir;
    const std::string path = dir / "model.log";
    // Old text that must be gone afterwards: the count of lines below would show any remainder.
    utils_test::write_file(path, "old contents\nof an earlier run\n");
    testing::internal::CaptureStderr();
    // Blanks after the path are dropped, as the notices and the file read back below both show.
    logging::open_log(path + "   ", 94);
    const std::string err = testing::internal::GetCapturedStderr();
    logging::log_info_c("first line");
    logging::close_log();
    EXPECT_EQ(logging::logfile_unit, 94);  // closing does not reset the unit
    logging::logfile_unit = 0;

    EXPECT_EQ(err, " Logfile: " + path + "\n Logfile: " + path + " is open for log outputs\n");
    const auto lines = utils_test::split_lines(utils_test::read_file(path));
    // 13 banner lines, 5 header lines and the one written here: the banner is at 0 to 12, the
    // header at 13 to 17 and the text at 18.
    ASSERT_EQ(lines.size(), 13u + 5u + 1u);
    // The banner of this library heads the log.
    EXPECT_EQ(lines[0], " " + std::string(71, '*'));
    EXPECT_EQ(lines[1], " *  Build information for COMMON_LIB");
    EXPECT_EQ(lines[2], " *  Data and type library for Quenmar2");
    EXPECT_EQ(lines[6], " *  GIT-TAG        = v2.16.0");
    EXPECT_EQ(lines[12], " " + std::string(71, '*'));
    EXPECT_EQ(lines[13], std::string(72, '_'));
    EXPECT_EQ(lines[14], "  Log file output");
    // The clock is the real one, so only the layout can be checked; the seconds may reach 60 for a
    // leap second.
    EXPECT_TRUE(std::regex_match(lines[15], std::regex(" {55}Time : [0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))) << lines[15];
    EXPECT_TRUE(std::regex_match(lines[16], std::regex(" {55}Date : [0-3][0-9]\\.[01][0-9]\\.2[0-9]{3}"))) << lines[16];
    EXPECT_EQ(lines[17], std::string(72, '_'));
    EXPECT_EQ(lines[18], "first line");
}

TEST(LoggingOpen, BannerWriterCanBeReplacedByTheProgram) {
    temp_folder dir;
    const std::string path = dir / "program.log";
    // The writer is a plain function pointer shared by the whole process. It is put back before
    // the assertions, so that one which ends the test early cannot leave the replacement in place.
    auto* const own = logging::log_banner;
    logging::log_banner = [](int unit) { units::write_line(unit, " the program's banner"); };
    testing::internal::CaptureStderr();
    logging::open_log(path, 98);
    // The text is not needed, but the capture has to end before another can begin.
    testing::internal::GetCapturedStderr();
    logging::close_log();
    logging::logfile_unit = 0;
    logging::log_banner = own;
    const auto lines = utils_test::split_lines(utils_test::read_file(path));
    // One banner line and the five header lines.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], " the program's banner");
    EXPECT_EQ(lines[1], std::string(72, '_'));
}

TEST(LoggingOpen, FailureFallsBackToStandardError) {
    temp_folder dir;
    // The folder does not exist, so opening fails with status 2, the system's number for no such
    // file or directory.
    const std::string path = dir / "missing-folder/model.log";
    testing::internal::CaptureStderr();
    logging::open_log(path, 95);
    logging::log_info_c("still reported");
    const std::string err = testing::internal::GetCapturedStderr();
    // Falling back to unit 0 is what lets the next line appear on standard error instead of being
    // lost.
    EXPECT_EQ(logging::logfile_unit, 0);
    EXPECT_EQ(err, " Logfile: " + path + "\n*** WARNING *** Error opening logfile:" + path + "\nIO-Stat:        2   \n" +
                       "still reported\n");
    EXPECT_FALSE(units::is_open(95));
}

TEST(LoggingClose, LinesAfterCloseStayVisible) {
    temp_folder dir;
    units::open(96, dir / "closed.log", units::action::write);
    logging::logfile_unit = 96;
    // The unit number stays at 96 although that unit is now closed, so a line must go by whether
    // the unit is open and not by its number alone.
    logging::close_log();
    testing::internal::CaptureStderr();
    logging::log_info_c("after close");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "after close\n");
    logging::logfile_unit = 0;
    logging::close_log();  // nothing to close
    // Closing with unit 0 set must leave standard error open, since later lines still go there.
    EXPECT_TRUE(units::is_open(0));
}

// Forwarding changes process-wide state once, so each case runs in a child.
TEST(LoggingForwardDeathTest, HostWithoutEntryGetsOneWarningAndLocalLines) {
    // A name that is not blank switches forwarding on. This program offers no extern_write_log, so
    // the lookup fails and warns once for two lines, which are then written locally. The warning
    // goes to standard output, while the parent sees only standard error, so the child prints the
    // captured text there.
    EXPECT_EXIT(
        {
            logging::logfile_unit = 0;
            logging::dll_name = "MyLib" + std::string(45, ' ');
            testing::internal::CaptureStdout();
            logging::log_info_c("one");
            logging::log_warning_c("two");
            const std::string out = testing::internal::GetCapturedStdout();
            std::fprintf(stderr, "stdout[%s] c_dll_name[%s]\n", out.c_str(), logging::c_dll_name.c_str());
            std::exit(0);
        },
        testing::ExitedWithCode(0),
        StrEq("MyLib: one\nMyLib: *** WARNING *** two\n"
              "stdout[ *** WARNING *** extern_write_log not found in main program\n] c_dll_name[MyLib" +
              std::string(45, ' ') + "]\n"));
}

TEST(LoggingForwardDeathTest, ErrorForwardedToHostEndsWithStatusOne) {
    const std::string host = std::string(TARVIK_TEST_PLUGINS) + "/host_log.so";
    // Status 3 tells a host library that could not be loaded from the expected end with 1. The
    // host receives the name padded to 50 characters and the bare text, without prefix or severity
    // mark. Severity travels in two flags, 255 for set and 0 for not set. After the error is
    // handed over, the process still ends here.
    EXPECT_EXIT(
        {
            // The host's entry is found in the global scope of the process.
            if (dlopen(host.c_str(), RTLD_NOW | RTLD_GLOBAL) == nullptr) std::exit(3);
            logging::logfile_unit = 0;
            logging::dll_name = "MyLib";
            logging::log_warning_ci("w", 4);
            logging::log_error_c("boom");
        },
        testing::ExitedWithCode(1),
        StrEq("host got [MyLib" + std::string(45, ' ') + "] [w 4] E0 W255\n" + "host got [MyLib" +
              std::string(45, ' ') + "] [boom] E255 W0\n1\n"));
}

}  // namespace
