#include "path_utils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "../utils_test_support.h"
#include "filesystem_tools.h"
#include "string_utils.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using utils_test::cwd_guard;
using utils_test::log_capture;
using utils_test::temp_folder;
using utils_test::write_file;

class PathLookUp : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir / "data");
        write_file(dir / "data/blade.pc", "profile\n");
        fs::create_directories(dir / "libs");
        write_file(dir / "libs/Lib.so", "");
        fs::create_directories(dir / "work");
    }
    temp_folder dir;
    log_capture log;
};

TEST_F(PathLookUp, WrongCaseBeneathTheWorkingDirectory) {
    cwd_guard in(dir.path());
    EXPECT_EQ(path_utils::fix_path("", "Data/Blade.pc"), "./data/blade.pc");
    EXPECT_EQ(log.text(),
              "find . -maxdepth 1 -type d -iname 'Data'\n"
              "find ./data -maxdepth 1 -type f -iname 'Blade.pc'\n"
              "*** WARNING *** Used 'find' iteratively to find 'Data/Blade.pc' in ''\n"
              "Correct (case sensitive) filename is './data/blade.pc'. Please fix the input to avoid this warning "
              "and the potential resource demanding use of find\n");
}

TEST_F(PathLookUp, ExistingPathIsReturnedAsWritten) {
    cwd_guard in(dir.path());
    EXPECT_EQ(path_utils::fix_path("", "data/blade.pc"), "data/blade.pc");
    EXPECT_EQ(path_utils::fix_path("", "data\\blade.pc"), "data/blade.pc");
    EXPECT_EQ(path_utils::fix_path(dir.path(), "data/blade.pc"), dir / "data/blade.pc");
    EXPECT_EQ(log.text(), "");
}

TEST_F(PathLookUp, BackslashPrefixWithoutFinalSeparator) {
    cwd_guard in(dir / "work");
    EXPECT_EQ(path_utils::fix_path("..\\libs", "Lib.so"), "../libs/Lib.so");
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(path_utils::fix_path("..\\libs", "LIB.SO"), "../libs/Lib.so");
    // The shown name drops the prefix it starts with.
    EXPECT_THAT(log.text(), HasSubstr("to find 'LIB.SO' in '../libs/'\nCorrect (case sensitive) filename is 'Lib.so'."));
}

TEST_F(PathLookUp, AbsolutePathIsLookedUpFromTheRoot) {
    const std::string wanted = dir.path() + "/DATA/BLADE.PC";
    EXPECT_EQ(path_utils::fix_path("", wanted), dir / "data/blade.pc");
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    // The empty first component stands for the root; the next is looked up there.
    const std::string first = fs::path(dir.path()).begin()->string() == "/" ? *std::next(fs::path(dir.path()).begin()) : "";
    EXPECT_EQ(lines[0], "find / -maxdepth 1 -type d -iname '" + first + "'");
}

TEST_F(PathLookUp, DotAndDotDotComponents) {
    cwd_guard in(dir.path());
    EXPECT_EQ(path_utils::fix_path("", "./Data/../DATA/blade.PC"), "./data/../data/blade.pc");
    // "." is skipped and ".." taken over without a look-up.
    EXPECT_EQ(log.lines().size(), 3u + 2u);
}

TEST_F(PathLookUp, MissingDirectoryGivesTheJoinedInputWithoutWarning) {
    cwd_guard in(dir.path());
    EXPECT_EQ(path_utils::fix_path("", "Data/Nothing/Blade.pc"), "Data/Nothing/Blade.pc");
    EXPECT_EQ(log.text(),
              "find . -maxdepth 1 -type d -iname 'Data'\n"
              "find ./data -maxdepth 1 -type d -iname 'Nothing'\n");
    // A missing file leaves the corrected directories and the name as written.
    EXPECT_EQ(path_utils::fix_path("", "DATA/Tower.pc"), "./data/Tower.pc");
    EXPECT_THAT(log.text(), testing::Not(HasSubstr("WARNING")));
}

// Names as a model file gives them and the files they open: the name as
// written when it exists, else folder by folder the entry that matches
// without regard to letter case, an entry of the exact name before its twins;
// a name that matches nothing stays missing.
TEST_F(PathLookUp, NamesAsWrittenAndTheFilesTheyOpen) {
    fs::create_directories(dir / "Tables/Sub/Deep");
    write_file(dir / "Tables/Table.dat", "");
    write_file(dir / "Tables/TABLE.DAT", "");
    write_file(dir / "Tables/Sub/Deep/Blade_ST.dat", "");
    fs::create_directories(dir / "Data");  // a twin of the folder "data"
    write_file(dir / "Data/blade.pc", "");
    cwd_guard in(dir.path());
    const std::string absolute = stringutils::string2uppercase(dir / "tables/sub/deep/blade_st.dat");
    struct lookup_case {
        std::string written, found;
        bool exists;
    } cases[] = {
        // as on disk: no look-up
        {"./Tables/Table.dat", "./Tables/Table.dat", true},
        // the exact name beside its twins, for a file and for a folder
        {"./TABLES/Table.dat", "./Tables/Table.dat", true},
        {"tables/TABLE.DAT", "./Tables/TABLE.DAT", true},
        {"data/BLADE.PC", "./data/blade.pc", true},
        // no exact name: the first in byte order
        {"tables/table.dat", "./Tables/TABLE.DAT", true},
        {"DATA/BLADE.PC", "./Data/blade.pc", true},
        // nested folders, also written with backslashes
        {"tables/sub/deep/blade_st.dat", "./Tables/Sub/Deep/Blade_ST.dat", true},
        {"tables\\SUB\\deep\\BLADE_ST.DAT", "./Tables/Sub/Deep/Blade_ST.dat", true},
        // an absolute name: every folder from the root
        {absolute, dir / "Tables/Sub/Deep/Blade_ST.dat", true},
        // missing file: its folders found, its name kept; missing folder: the name as written
        {"tables/sub/blade_st.dat", "./Tables/Sub/blade_st.dat", false},
        {"tables/none/blade_st.dat", "tables/none/blade_st.dat", false},
        // an empty name names no file
        {"", "", false},
    };
    for (const auto& c : cases) {
        const std::string found = path_utils::fix_path("", c.written);
        EXPECT_EQ(found, c.found) << c.written;
        EXPECT_EQ(filesystem_tools::file_exists(found), c.exists) << c.written;
    }
}

TEST_F(PathLookUp, PatternCharactersAreTakenLiterally) {
    write_file(dir / "xyz.txt", "");
    write_file(dir / "a.txt", "");
    write_file(dir / "[ab].txt", "");
    write_file(dir / "q.dat", "");
    write_file(dir / "it's a;b.txt", "");
    cwd_guard in(dir.path());
    struct lookup_case {
        const char* written;
        const char* found;
    } cases[] = {
        {"X*.TXT", "./X*.TXT"},          // no file is literally named x*.txt
        {"[AB].TXT", "./[ab].txt"},      // not a.txt
        {"?.DAT", "./?.DAT"},            // not q.dat
        {"IT'S A;B.TXT", "./it's a;b.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(path_utils::fix_path("", c.written), c.found) << c.written;
    EXPECT_THAT(log.text(), HasSubstr("find . -maxdepth 1 -type f -iname 'IT'S A;B.TXT'\n"));
    EXPECT_TRUE(fs::exists(dir / "xyz.txt"));
}

TEST_F(PathLookUp, KindOfEntryAndExactNameFirst) {
    fs::create_directories(dir / "Mixed");
    write_file(dir / "mixed", "");  // a file whose name differs from the folder only in case
    fs::create_directories(dir / "Both");
    fs::create_directories(dir / "both");
    std::string found;
    int error = -1;
    path_utils::get_case_sensitive_name(dir.path(), "MIXED", true, found, error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(found, dir / "Mixed");
    path_utils::get_case_sensitive_name(dir.path(), "MIXED", false, found, error);
    EXPECT_EQ(found, dir / "mixed");
    path_utils::get_case_sensitive_name(dir.path(), "both", true, found, error);
    EXPECT_EQ(found, dir / "both");
    path_utils::get_case_sensitive_name(dir.path(), "BOTH", true, found, error);
    EXPECT_EQ(found, dir / "Both");  // the first in byte order, whatever the directory's order
    path_utils::get_case_sensitive_name(dir.path(), "absent", false, found, error);
    EXPECT_NE(error, 0);
    EXPECT_EQ(found, dir / "absent");
    path_utils::get_case_sensitive_name("", "", true, found, error);
    EXPECT_EQ(found, "/");
    path_utils::get_case_sensitive_name("abc", ".", true, found, error);
    EXPECT_EQ(found, "abc");
    path_utils::get_case_sensitive_name("abc", "..", true, found, error);
    EXPECT_EQ(found, "abc/..");
}

TEST_F(PathLookUp, LongPathsAreNotCut) {
    const std::string a(120, 'a'), b(120, 'b'), c(120, 'c');
    fs::create_directories(dir / (a + "/" + b + "/" + c));
    const std::string file = dir / (a + "/" + b + "/" + c + "/Long_Name.dat");
    write_file(file, "x");
    ASSERT_GT(file.size(), 370u);
    const std::string written = dir / (std::string(120, 'A') + "/" + b + "/" + std::string(120, 'C') + "/LONG_NAME.DAT");
    EXPECT_EQ(path_utils::fix_path("", written), file);
    EXPECT_EQ(path_utils::fix_path(dir.path(), std::string(120, 'A') + "/" + b + "/" + c + "/long_name.dat"), file);
}

TEST(PathUtils, GetPath) {
    EXPECT_EQ(path_utils::get_path("/a/b/c.txt"), "/a/b/");
    EXPECT_EQ(path_utils::get_path("rel/c.txt  "), "rel/");
    EXPECT_EQ(path_utils::get_path("c.txt"), "");
}

TEST(PathUtils, CreateDirsOfSystemPath) {
    temp_folder dir;
    fs::create_directories(dir / "work");
    log_capture log;
    cwd_guard in(dir.path());
    // A full path beneath the current directory: every level but the last is
    // announced by its own name, also when it exists already.
    path_utils::create_dirs_of_system_path(dir / "out/a/b/result.dat");
    EXPECT_TRUE(fs::is_directory(dir / "out/a/b"));
    path_utils::create_dirs_of_system_path(dir / "out/a/b/again.dat");
    EXPECT_EQ(log.text(),
              "Creating file folder out/\nCreating file folder a/\n"
              "Creating file folder out/\nCreating file folder a/\n");
    // Relative paths are made beneath the current directory; ".." and "."
    // are entered without a message.
    {
        cwd_guard work(dir / "work");
        path_utils::create_dirs_of_system_path("../sib/./y/z/result.dat");
        path_utils::create_dirs_of_system_path("no_folder.dat");
    }
    EXPECT_TRUE(fs::is_directory(dir / "sib/y/z"));
    EXPECT_EQ(log.lines().size(), 6u);
    EXPECT_EQ(log.lines()[4], "Creating file folder sib/");
    EXPECT_EQ(log.lines()[5], "Creating file folder y/");
}

TEST(PathUtilsDeathTest, CreateDirsOfSystemPathStopsOnALevelThatCannotBeMade) {
    temp_folder dir;
    write_file(dir / "plain", "not a folder");
    EXPECT_EXIT(
        {
            cwd_guard in(dir.path());
            path_utils::create_dirs_of_system_path(dir / "plain/sub/result.dat");
        },
        testing::ExitedWithCode(1),
        testing::StrEq("Creating file folder plain/\n*** ERROR *** Not able to create or enter subfolder: " + (dir / "plain") + "/\n" +
                       "*** ERROR *** Not able to create or enter subfolder: " + (dir / "plain") + "/\n1\n"));
    EXPECT_FALSE(fs::exists(dir / "plain/sub"));
}

// The stem and extension from which result files are named: the last "."
// of the file name counts, a "." in a folder name does not.
TEST(PathUtils, StemAndExtension) {
    struct name_case {
        std::string path;
        std::size_t dot;
        std::string stem, ext3;
    };
    const name_case cases[] = {
        {"model.wmx", 6, "model", "wmx"},
        {"  runs/a.b/model.v2.wmx  ", 20, "runs/a.b/model.v2", "wmx"},
        {"runs/a.b/model.v2.wmx", 18, "runs/a.b/model.v2", "wmx"},
        {"runs/r1.2/turbine", 0, "runs/r1.2/turbine", ""},
        {"turbine", 0, "turbine", ""},
        {"../runs/turbine", 0, "../runs/turbine", ""},
        {"out.dat_long", 4, "out", "dat"},
        {"a.", 2, "a", ""},
        {".wmx", 1, "", "wmx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(path_utils::last_dot_of_file_name(c.path), c.dot) << c.path;
        EXPECT_EQ(path_utils::stem_of(c.path), c.stem) << c.path;
        EXPECT_EQ(path_utils::extension_of(c.path, 3), c.ext3) << c.path;
    }
    EXPECT_EQ(path_utils::extension_of("out.dat_long", 40), "dat_long");
}

}  // namespace
