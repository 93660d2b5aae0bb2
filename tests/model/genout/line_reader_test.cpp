#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "genout_test_support.h"
#include "model/genout/genout_tools.h"
#include "utils/utils/string_utils.h"

namespace {

using genout_test::captured_log;
using genout_test::scratch_dir;

// The main model file opened as the master reader does it.
struct model_reader {
    masterfile_type main;
    masterfile_type* mf = &main;
    line_type line;
    command_words_type words;

    model_reader(const std::string& path, int unit = 97100) {
        main.name = path;
        main.unit = unit;
        units::open(unit, path, units::action::read);
        genout_tools::readline(mf, line, -1);
        mf = &main;
        pending = true;
    }
    ~model_reader() {
        for (masterfile_type* m = mf; m != nullptr && m != &main; m = m->mother) units::close(m->unit);
        units::close(main.unit);
    }
    // The words of the next command line.
    std::vector<std::string> next() {
        if (!pending) genout_tools::readline(mf, line, 0);
        pending = false;
        genout_tools::getwords(line(1), words, mf);
        std::vector<std::string> w;
        for (int i = 1; i <= words.nwords; ++i) w.push_back(words.word_vec(i));
        return w;
    }
    bool pending = false;
};

using words_t = std::vector<std::string>;

using stringutils::trim_trailing_blanks;

TEST(LineReader, CaseQuotesCommentsAndSeparators) {
    scratch_dir dir;
    captured_log log(dir);
    const std::string path = dir.write("m.wmx",
                                       "Begin Aero ;\n"
                                       "name 'Tower Top' ;\n"
                                       "filename ./Data/Blade.dat ;\n"
                                       "ae_filename './My File.dat' ;\n"
                                       "a b ; c d\n"
                                       ";\n"
                                       "\n"
                                       "x#y ;\n"
                                       "x #y ;\n"
                                       "p@Q ;\n"
                                       "p @q@ ;\n"
                                       "label # Blade Root @ Id1 ;\n"
                                       "\tTab\tSeparated ;\n"
                                       "pc_filename\tData/PC.dat ;\n"
                                       "Continue_In_Fil X ;\n"
                                       "b ;");
    model_reader r(path);
    EXPECT_EQ(r.next(), (words_t{"begin", "aero"}));
    EXPECT_EQ(r.next(), (words_t{"name", "Tower", "Top"}));
    EXPECT_EQ(r.next(), (words_t{"filename", "./Data/Blade.dat"}));
    EXPECT_EQ(r.next(), (words_t{"ae_filename", "'./My", "File.dat'"}));
    EXPECT_EQ(r.next(), (words_t{"a", "b"}));
    EXPECT_EQ(r.next(), words_t{});
    EXPECT_EQ(r.next(), words_t{});
    EXPECT_EQ(r.next(), (words_t{"x", "y"}));
    EXPECT_EQ(r.next(), (words_t{"x", "#", "y"}));
    EXPECT_EQ(r.next(), (words_t{"p", "q"}));
    EXPECT_EQ(r.next(), (words_t{"p", "@", "q"}));
    EXPECT_EQ(r.next(), (words_t{"label", "#", "blade", "root", "@", "id1"}));
    EXPECT_EQ(r.next(), (words_t{"tab", "separated"}));
    EXPECT_EQ(r.next(), (words_t{"pc_filename", "Data/PC.dat"}));
    EXPECT_EQ(r.next(), (words_t{"continue_in_fil", "x"}));
    // A last line without a line end is read all the same.
    EXPECT_EQ(r.next(), (words_t{"b"}));
    EXPECT_EQ(r.main.line_nr, 16);
    // The raw copy keeps the line as written.
    EXPECT_EQ(trim_trailing_blanks(r.line(2)), "b ;");
    EXPECT_EQ(r.line(2).size(), 512u);
    EXPECT_EQ(log.count("A comma"), 0);
}

TEST(LineReader, LowercaseKeepsFileNameCaseOnlyAfterBlankOrTab) {
    line_type l;
    l(2) = "DATAFILE=Abc.DAT ;";
    l(1) = l(2);
    genout_tools::lowercase(l);
    EXPECT_EQ(trim_trailing_blanks(l(1)), "datafile=abc.dat ;");
    // "filename" is looked for first: a later "datafile" is not considered.
    l(2) = "FileNameX 'A' DataFile B.Dat ;";
    l(1) = l(2);
    genout_tools::lowercase(l);
    EXPECT_EQ(trim_trailing_blanks(l(1)), "filenamex  A  datafile b.dat ;");
    // The keyword at the very end of the 512 characters restores nothing.
    l(2) = std::string(504, ' ') + "FILENAME";
    l(1) = l(2);
    genout_tools::lowercase(l);
    EXPECT_EQ(l(1).substr(504), "filename");
}

TEST(LineReader, CommaWarningOncePerWordAndReadAsTerminator) {
    scratch_dir dir;
    captured_log log(dir);
    model_reader r(dir.write("m.wmx", "a 1,5 ;\n"));
    EXPECT_EQ(r.next(), (words_t{"a", "1,5"}));
    EXPECT_EQ(log.count("*** WARNING *** A comma \",\" is written within the command line. File "), 2);
    EXPECT_EQ(log.count("m.wmx line nr.           1"), 2);
    double v[1] = {0.0};
    genout_tools::get_parameters(r.words, 2, 1, v, r.mf);
    EXPECT_EQ(v[0], 1.0);
}

TEST(LineReader, FiftyWordsKeptFiftyFirstDropped) {
    scratch_dir dir;
    captured_log log(dir);
    std::string l50, l51;
    for (int i = 1; i <= 50; ++i) l50 += "w" + std::to_string(i) + " ";
    l51 = l50 + "w51 ";
    model_reader r(dir.write("m.wmx", l50 + ";\n" + l51 + ";\n"));
    auto w = r.next();
    ASSERT_EQ(w.size(), 50u);
    EXPECT_EQ(w[49], "w50");
    EXPECT_EQ(log.count("More than"), 0);
    w = r.next();
    ASSERT_EQ(w.size(), 50u);
    EXPECT_EQ(r.words.nwords, 50);
    EXPECT_EQ(w[49], "w50");
    EXPECT_EQ(log.count("*** ERROR *** More than"), 1);
    EXPECT_EQ(log.count("50  words in line. Exceeding words ignored"), 1);
    EXPECT_EQ(log.count(" Line content: w1 w2"), 1);
}

// The reader's own warning and error lines are free-format records of the
// log file: one leading blank, no source prefix and no second marker.
TEST(LineReader, PlainLogLinesAsWritten) {
    scratch_dir dir;
    captured_log log(dir);
    std::string l51;
    for (int i = 1; i <= 51; ++i) l51 += "w" + std::to_string(i) + " ";
    const std::string path = dir.write("m.wmx", "a 1,5 ;\n" + l51 + "; tail\n");
    model_reader r(path);
    r.next();
    r.next();
    const std::string comma =
        " *** WARNING *** A comma \",\" is written within the command line. File " + path + " line nr.           1";
    EXPECT_EQ(log.lines(), (words_t{comma, comma,
                                    " *** ERROR *** More than           50  words in line. Exceeding words ignored",
                                    "  Line content: " + l51 + "; tail"}));
}

TEST(LineReader, LongWordsAreCutAndLongLinesLoseTheirTail) {
    scratch_dir dir;
    captured_log log(dir);
    const std::string longword(300, 'q');
    model_reader r(dir.write("m.wmx", longword + " ;\n"));
    auto w = r.next();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0], std::string(256, 'q'));
}

TEST(LineReader, EndOfMainFileGivesExitOnEveryCall) {
    scratch_dir dir;
    captured_log log(dir);
    model_reader r(dir.write("m.wmx", "begin a ;\n"));
    EXPECT_EQ(r.next(), (words_t{"begin", "a"}));
    EXPECT_EQ(r.next(), (words_t{"exit"}));
    EXPECT_EQ(r.next(), (words_t{"exit"}));
    EXPECT_EQ(r.main.line_nr, 1);
    EXPECT_EQ(trim_trailing_blanks(r.line(2)), "begin a ;");
    EXPECT_EQ(log.count("*** INFO *** End of file reached. Line number"), 2);
    EXPECT_NE(log.text().find("Masterfile name: " + r.main.name), std::string::npos);
}

TEST(LineReader, NestedIncludesReturnToTheLineAfterTheirInclusion) {
    scratch_dir dir;
    captured_log log(dir);
    dir.write("Inner.inc", "inner 1 ;\n");
    dir.write("Mid.inc", "mid 1 ;\ncontinue_in_file " + dir.file("Inner.inc") + " ;\nmid 2 ;\nexit ;\nnot read ;\n");
    model_reader r(dir.write("m.wmx", "main 1 ;\nContinue_In_File " + dir.file("Mid.inc") +
                                          " ;\nmain 2 ;\ncontinue_in_file " + dir.file("Inner.inc") +
                                          " ;\nmain 3 ;\n"));
    EXPECT_EQ(r.next(), (words_t{"main", "1"}));
    EXPECT_EQ(r.next(), (words_t{"mid", "1"}));
    EXPECT_EQ(r.mf->nesting, 1);
    EXPECT_EQ(r.mf->name, dir.file("Mid.inc"));  // case as written
    EXPECT_EQ(r.mf->line_nr, 1);
    EXPECT_EQ(r.next(), (words_t{"inner", "1"}));
    EXPECT_EQ(r.mf->nesting, 2);
    EXPECT_EQ(r.mf->mother->child, r.mf);
    EXPECT_EQ(r.next(), (words_t{"mid", "2"}));
    EXPECT_EQ(r.mf->line_nr, 3);
    EXPECT_EQ(r.mf->child, nullptr);
    // The "exit ;" line of the included file returns early.
    EXPECT_EQ(r.next(), (words_t{"main", "2"}));
    EXPECT_EQ(r.mf, &r.main);
    EXPECT_EQ(r.main.line_nr, 3);
    EXPECT_EQ(r.main.child, nullptr);
    EXPECT_EQ(r.next(), (words_t{"inner", "1"}));
    EXPECT_EQ(r.mf->nesting, 1);
    EXPECT_EQ(r.next(), (words_t{"main", "3"}));
    EXPECT_EQ(r.main.line_nr, 5);
    EXPECT_EQ(r.next(), (words_t{"exit"}));
    EXPECT_EQ(log.count("Main input file is continued in file :" + dir.file("Mid.inc")), 1);
    EXPECT_EQ(log.count("Main input file is continued in file :" + dir.file("Inner.inc")), 2);
    EXPECT_EQ(log.count("Main input file is returned to :" + dir.file("m.wmx")), 2);
    EXPECT_EQ(log.count("Main input file is returned to :" + dir.file("Mid.inc")), 1);
}

// An included file whose folder and name are written in other letter case
// than on disk is found and keeps the name as written; a file that includes
// itself under such a name is a cycle; a name that matches no file in any
// case ends the run on the name as written.
TEST(LineReader, IncludedFileFoundWithoutRegardToLetterCase) {
    scratch_dir dir;
    captured_log log(dir);
    std::filesystem::create_directories(dir.path() / "Blocks");
    dir.write("Blocks/Part.INC", "part 1 ;\n");
    model_reader r(dir.write("m.wmx", "continue_in_file " + dir.file("BLOCKS/part.inc") + " ;\nmain 2 ;\n"));
    EXPECT_EQ(r.next(), (words_t{"part", "1"}));
    EXPECT_EQ(r.mf->name, dir.file("BLOCKS/part.inc"));
    EXPECT_EQ(r.next(), (words_t{"main", "2"}));

    dir.write("Blocks/Self.inc", "continue_in_file " + dir.file("blocks/SELF.INC") + " ;\n");
    EXPECT_EXIT(
        {
            model_reader s(dir.file("Blocks/Self.inc"));
            s.next();
        },
        testing::ExitedWithCode(1), "include cycle");
    EXPECT_EXIT(
        {
            model_reader m(dir.write("missing.wmx", "continue_in_file " + dir.file("blocks/party.inc") + " ;\n"));
            m.next();
        },
        testing::ExitedWithCode(1), "Error opening file: .*/blocks/party.inc");
}

// Messages about a line name the file that holds it and its own line number;
// a blank or comment line in an included file gives no words and is counted.
TEST(LineReader, IncludedLinesAreNamedByTheirOwnFile) {
    scratch_dir dir;
    captured_log log(dir);
    const std::string inc = dir.write("Comma.inc", "; note\nc 1,5 ;\n");
    model_reader r(dir.write("m.wmx", "continue_in_file " + inc + " ;\nm 2,5 ;\n"));
    EXPECT_EQ(r.next(), words_t{});
    EXPECT_EQ(r.next(), (words_t{"c", "1,5"}));
    EXPECT_EQ(r.mf->line_nr, 2);
    EXPECT_EQ(log.count("File " + inc + " line nr.           2"), 2);
    EXPECT_EQ(r.next(), (words_t{"m", "2,5"}));
    EXPECT_EQ(log.count("File " + r.main.name + " line nr.           2"), 2);
}

TEST(LineReaderDeathTest, IncludeCyclesAndDeepNestingAreRefused) {
    scratch_dir dir;
    // A file that includes itself.
    const std::string self = dir.write("self.inc", "continue_in_file " + dir.file("self.inc") + " ;\n");
    EXPECT_EXIT(
        {
            model_reader r(self);
            r.next();
        },
        testing::ExitedWithCode(1), "include cycle");
    // Two files that include each other, the second naming the first by
    // another path.
    dir.write("b.inc", "b ;\ncontinue_in_file ./" + std::filesystem::path(dir.file("a.inc")).filename().string() +
                           " ;\n");
    const std::string a = dir.write("a.inc", "a ;\ncontinue_in_file " + dir.file("b.inc") + " ;\n");
    EXPECT_EXIT(
        {
            std::filesystem::current_path(dir.path());
            model_reader r(a);
            r.next();
            r.next();
            r.next();
        },
        testing::ExitedWithCode(1), "include cycle");
    // A chain of distinct files deeper than the limit.
    const int depth = genout_tools::max_include_nesting + 1;
    for (int i = 0; i <= depth; ++i) {
        std::string next = i < depth ? "continue_in_file " + dir.file("d" + std::to_string(i + 1) + ".inc") + " ;\n"
                                     : "deep ;\n";
        dir.write("d" + std::to_string(i) + ".inc", next);
    }
    EXPECT_EXIT(
        {
            model_reader r(dir.file("d0.inc"));
            r.next();
        },
        testing::ExitedWithCode(1), "nested too deep");
    // One level less is read.
    std::filesystem::remove(dir.file("d" + std::to_string(depth) + ".inc"));
    dir.write("d" + std::to_string(depth - 1) + ".inc", "deep ;\n");
    {
        captured_log log(dir);
        model_reader r(dir.file("d0.inc"));
        EXPECT_EQ(r.next(), (words_t{"deep"}));
        EXPECT_EQ(r.mf->nesting, genout_tools::max_include_nesting);
    }
}

TEST(LineReaderDeathTest, FatalLineErrors) {
    scratch_dir dir;
    // No ";" on a non-blank line.
    EXPECT_EXIT(
        {
            model_reader r(dir.write("n.wmx", "begin aero\n"));
            r.next();
        },
        testing::ExitedWithCode(1), "No line termination in command line");
    // A ";" beyond the 512th character is lost.
    EXPECT_EXIT(
        {
            model_reader r(dir.write("l.wmx", "begin " + std::string(520, 'x') + " ;\n"));
            r.next();
        },
        testing::ExitedWithCode(1), "No line termination in command line");
    // An included file that does not exist.
    EXPECT_EXIT(
        {
            model_reader r(dir.write("i.wmx", "continue_in_file Missing.inc ;\n"));
            r.next();
        },
        testing::ExitedWithCode(1), "Error opening file: Missing.inc");
}

// An editor may put a byte-order mark in front of any file: the first line
// of an included file is then read as written, as the main file's is.
TEST(LineReader, ByteOrderMarkBeforeTheFirstLineOfAnyFileIsDropped) {
    scratch_dir dir;
    captured_log log(dir);
    const std::string inc = dir.write("Bom.inc", "\xEF\xBB\xBFVerbose ;\nsecond \xEF\xBB\xBF ;\n");
    model_reader r(dir.write("m.wmx", "\xEF\xBB\xBF" "first ;\ncontinue_in_file " + inc + " ;\nlast ;\n"));
    EXPECT_EQ(r.next(), (words_t{"first"}));
    EXPECT_EQ(trim_trailing_blanks(r.line(2)), "first ;");
    EXPECT_EQ(r.next(), (words_t{"verbose"}));
    EXPECT_EQ(r.mf->line_nr, 1);
    // Only the start of a file: a mark further on is text.
    EXPECT_EQ(r.next(), (words_t{"second", "\xEF\xBB\xBF"}));
    EXPECT_EQ(r.next(), (words_t{"last"}));
}

// A folder can be named where an included file should stand; it exists but
// holds no lines, so it is refused like a file that cannot be opened.
TEST(LineReaderDeathTest, IncludedFolderCannotBeOpened) {
    scratch_dir dir;
    std::filesystem::create_directory(dir.file("parts"));
    EXPECT_EXIT(
        {
            model_reader r(dir.write("f.wmx", "continue_in_file " + dir.file("parts") + " ;\n"));
            r.next();
        },
        testing::ExitedWithCode(1), "Error opening file: " + dir.file("parts"));
}

// A "/" ends a free-format read, so a word that begins with one holds no
// number; after a value it only ends the value.
TEST(LineReader, SlashBeforeAnyValueIsNoNumber) {
    double x = 9.0;
    for (const char* word : {"/", "/5", " /", ",/"}) {
        EXPECT_FALSE(genout_tools::read_real(word, x)) << word;
        EXPECT_FALSE(genout_tools::holds_value(word)) << word;
    }
    EXPECT_EQ(x, 9.0);
    EXPECT_TRUE(genout_tools::read_real("5/", x));
    EXPECT_EQ(x, 5.0);
    EXPECT_TRUE(genout_tools::read_real("2.5/7", x));
    EXPECT_EQ(x, 2.5);
}

TEST(LineReader, GetParameters) {
    command_words_type w;
    w.nwords = 5;
    const char* t[] = {"c", "1.5", "-2D1", "3e-1", "7"};
    for (int i = 0; i < 5; ++i) w.word_vec(i + 1) = t[i];
    double v[4] = {9, 9, 9, 9};
    genout_tools::get_parameters(w, 2, 0, v);
    EXPECT_EQ(v[0], 9.0);
    genout_tools::get_parameters(w, 2, 4, v);
    EXPECT_EQ(v[0], 1.5);
    EXPECT_EQ(v[1], -20.0);
    EXPECT_DOUBLE_EQ(v[2], 0.3);
    EXPECT_EQ(v[3], 7.0);
    farray<double, 1> a;
    a.allocate(2);
    genout_tools::get_parameters(w, 4, 2, a);
    EXPECT_DOUBLE_EQ(a(1), 0.3);
    EXPECT_EQ(a(2), 7.0);
}

TEST(LineReaderDeathTest, GetParametersFailures) {
    command_words_type w;
    w.nwords = 3;
    w.word_vec(1) = "stiff";
    w.word_vec(2) = "1.0";
    w.word_vec(3) = "abc";
    masterfile_type mf;
    mf.name = "model.wmx";
    mf.line_nr = 12;
    double v[4] = {};
    EXPECT_EXIT(genout_tools::get_parameters(w, 2, 3, v, &mf), testing::ExitedWithCode(1),
                "Error reading parameters in command line: stiff 1.0");
    EXPECT_EXIT(genout_tools::get_parameters(w, 2, 2, v, &mf), testing::ExitedWithCode(1),
                "Error reading parameters in command line: stiff 1.0");
    EXPECT_EXIT(genout_tools::get_parameters(w, 2, 2, v), testing::ExitedWithCode(1),
                "Error reading parameters in command line: stiff 1.0");
    // A slash where the number stands (it used to read as 0).
    w.word_vec(3) = "/";
    EXPECT_EXIT(genout_tools::get_parameters(w, 3, 1, v, &mf), testing::ExitedWithCode(1),
                "Error reading parameters in command line: stiff 1.0");
}

TEST(LineReader, GetParametersFailureWritesItsPlaceToTheLog) {
    scratch_dir dir;
    command_words_type w;
    w.nwords = 2;
    w.word_vec(1) = "stiff";
    w.word_vec(2) = "1.0";
    masterfile_type mf;
    mf.name = "model.wmx";
    mf.line_nr = 12;
    double v[4] = {};
    EXPECT_EXIT(
        {
            captured_log log(dir);
            genout_tools::get_parameters(w, 2, 3, v, &mf);
        },
        testing::ExitedWithCode(1), "");
    std::ifstream in(dir.file("captured.log"));
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_NE(ss.str().find("Expected 3 parameters, but received 1"), std::string::npos) << ss.str();
    EXPECT_NE(ss.str().find("Error in command line  12  Masterfile name: model.wmx"), std::string::npos) << ss.str();
}

TEST(LineReader, GetWords2SplitsAtBlanksAndTabsOnly) {
    command_words_type w;
    std::string text = "   1.0\t2,0  x#y;z 'Q'";
    genout_tools::getwords2(text, w);
    ASSERT_EQ(w.nwords, 4);
    EXPECT_EQ(w.word_vec(1), "1.0");
    EXPECT_EQ(w.word_vec(2), "2,0");
    EXPECT_EQ(w.word_vec(3), "x#y;z");
    EXPECT_EQ(w.word_vec(4), "'Q'");
    EXPECT_EQ(text.substr(0, 3), "1.0");
    std::string many;
    for (int i = 0; i < 60; ++i) many += " v";
    genout_tools::getwords2(many, w);
    EXPECT_EQ(w.nwords, 50);
    EXPECT_EQ(w.word_vec(50), "v");
}

}  // namespace
