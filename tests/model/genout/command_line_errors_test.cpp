// The lines that refuse a command line of the model file say what the line
// held and, where the reader knows it, which word is wrong; counts of lines
// that a sub-block announces are held to the lines the model file has left.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "genout_test_support.h"
#include "model/genout/genout_tools.h"
#include "model/genout/input_tools.h"
#include "units.h"

namespace {

using genout_test::captured_log;
using genout_test::scratch_dir;

// A model file read line by line as a block reader reads it.
struct reader {
    masterfile_type main;
    masterfile_type* mf = &main;
    line_type line;
    command_words_type words;

    explicit reader(const std::string& path, int unit = 97300) {
        main.name = path;
        main.unit = unit;
        units::open(unit, path, units::action::read);
    }
    ~reader() {
        for (masterfile_type* m = mf; m != nullptr && m != &main; m = m->mother) units::close(m->unit);
        units::close(main.unit);
    }
    reader(const reader&) = delete;
    reader& operator=(const reader&) = delete;
    void next(int init = 0) { input_tools::next_line(mf, line, words, init); }
};

// The place of a refused line as the error lines write it: the line number
// in a field of 12, then the file's name.
std::string place(int n, const std::string& name) {
    const std::string d = std::to_string(n);
    return std::string(12 - d.size(), ' ') + d + "  Masterfile name: " + name;
}

// The log line after the one that holds `what`, or "" when there is none.
std::string line_after(const captured_log& log, const std::string& what) {
    const std::vector<std::string> lines = log.lines();
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i].find(what) != std::string::npos) return lines[i + 1];
    return {};
}

TEST(CommandLineErrors, TheRefusedLineIsShownAsRead) {
    scratch_dir dir;
    captured_log log(dir);
    const std::string inc = dir.write("Part.inc", "  Stiff 1.0 ABC ;   \n");
    reader r(dir.write("m.wmx", "first  'Quoted Text' ;\n   \ncontinue_in_file " + inc + " ;\nlast ;\n"));
    r.next(-1);
    input_tools::log_command_line_error(r.mf);
    // The error line as it was, then the raw text of line 1 (case and quotes
    // as written, trailing blanks cut).
    EXPECT_EQ(line_after(log, "*** ERROR *** Error in command line " + place(1, r.main.name)),
              " Line content: first  'Quoted Text' ;");
    // A blank line is said to be blank; the reader passes it.
    r.next();
    input_tools::log_error_in_command_line(r.mf);
    EXPECT_EQ(line_after(log, "*** ERROR ***  in command line " + place(2, r.main.name)), " Line content: (blank)");
    // In an included file the line of that file is shown.
    r.next();
    ASSERT_NE(r.mf, &r.main);
    input_tools::log_at_line("*** ERROR *** Refused in line ", r.mf);
    EXPECT_EQ(line_after(log, "*** ERROR *** Refused in line " + place(1, inc)),
              " Line content:   Stiff 1.0 ABC ;");
    r.next();
    r.next();
    // After the end of the file no line is shown, only where the file ends.
    ASSERT_EQ(input_tools::word(r.words, 1), "exit");
    input_tools::log_command_line_error(r.mf, "the sub-block has no end line");
    const std::vector<std::string> lines = log.lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], " *** ERROR *** Error in command line " + place(4, r.main.name));
    EXPECT_EQ(lines[lines.size() - 2], " Line content: none, the file ends after line 4");
    EXPECT_EQ(lines[lines.size() - 1], " the sub-block has no end line");
}

TEST(CommandLineErrors, WordCauses) {
    command_words_type w;
    w.nwords = 3;
    w.word_vec(1) = "nsec";
    w.word_vec(2) = "12";
    w.word_vec(3) = "abc";
    EXPECT_EQ(input_tools::word_cause(w, 3, "a number"), "word 3 \"abc\" is not a number");
    EXPECT_EQ(input_tools::word_cause(w, 4, "an integer"), "word 4 (an integer) is missing");
    EXPECT_EQ(input_tools::shown_name("  "), "(blank)");
    EXPECT_EQ(input_tools::shown_name(" Data/A.dat  "), "Data/A.dat");
}

// A number that cannot be read names the word and the line it stands in;
// a missing number names the first word that is missing.
TEST(CommandLineErrorsDeathTest, GetParametersNamesTheWordAndTheLine) {
    struct bad_case {
        const char* line;
        int first, count;
        const char* cause;
    } cases[] = {
        {"stiff 1.0 abc 2 ;", 2, 3, " word 3 \"abc\" is not a number"},
        {"stiff 1.0 ;", 2, 3, " word 3 (a number) is missing"},
        {"stiff 1.0 / ;", 2, 2, " word 3 \"/\" is not a number"},
    };
    for (const bad_case& c : cases) {
        scratch_dir dir;
        const std::string model = dir.write("m.wmx", std::string("begin x ;\n") + c.line + "\n");
        EXPECT_EXIT(
            {
                captured_log log(dir);
                reader r(model);
                r.next(-1);
                r.next();
                double v[4] = {};
                genout_tools::get_parameters(r.words, c.first, c.count, v, r.mf);
            },
            testing::ExitedWithCode(1), "Error reading parameters in command line: stiff 1.0");
        const std::string text = test_support::read_file(dir.file("captured.log"));
        EXPECT_NE(text.find("Error in command line  2  Masterfile name: " + model + "\n Line content: " +
                            c.line + "\n" + c.cause + "\n"),
                  std::string::npos)
            << text;
    }
}

TEST(CommandLineErrors, CountsOfLinesAreHeldToTheLinesLeft) {
    scratch_dir dir;
    captured_log log(dir);
    const std::string inc = dir.write("levels.inc", "nlevels 3 ;\nlevel 1 -10 ;\nlevel 2 -20 ;");
    reader r(dir.write("m.wmx", "begin met ;\ncontinue_in_file " + inc + " ;\nlevel 3 -30 ;\nend ;\n"));
    r.next(-1);
    r.next();
    ASSERT_EQ(input_tools::word(r.words, 1), "nlevels");
    // Two lines of the included file (the last without its line end) and the
    // two of the including file after the inclusion.
    EXPECT_EQ(input_tools::lines_left(r.mf), 4);
    EXPECT_TRUE(input_tools::count_of_lines_ok(r.mf, "nlevels", 4, 0));
    EXPECT_TRUE(input_tools::count_of_lines_ok(r.mf, "nlevels", 0, 0));
    EXPECT_FALSE(log.has("ERROR"));
    EXPECT_FALSE(input_tools::count_of_lines_ok(r.mf, "nlevels", 5, 0));
    EXPECT_EQ(line_after(log, " Line content: nlevels 3 ;"),
              " nlevels 5 exceeds the 4 lines left in the model file after this line (at most 4 allowed)");
    EXPECT_FALSE(input_tools::count_of_lines_ok(r.mf, "nlevels", -1, 0));
    EXPECT_TRUE(log.has(" nlevels -1 is below the least allowed, 0"));
    // The count leaves the files where they were: the next line follows.
    r.next();
    EXPECT_EQ(input_tools::word(r.words, 2), "1");
    EXPECT_EQ(r.mf->line_nr, 2);
}

}  // namespace
