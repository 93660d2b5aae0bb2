/*
 * Checks how the output tools number file units and prepare the folders of an output path. The
 * unit test works on the shared counter last_unit, so it sets the counter before the first
 * request. The folder tests use relative paths: each enters a scratch folder first, and the
 * in_folder guard restores the process-wide current folder at scope end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "genout_test_support.h"
#include "model/genout/genout_tools2.h"

namespace {

namespace fs = std::filesystem;
using genout_test::captured_log;
using genout_test::scratch_dir;

// Runs a body in a folder and comes back.
struct in_folder {
    // Saves the old folder before the change. Declare the guard after the scratch_dir: locals are
    // destroyed in reverse order, so the process leaves the folder before the scratch_dir is
    // destroyed.
    explicit in_folder(const fs::path& p) : saved(fs::current_path()) { fs::current_path(p); }
    ~in_folder() { fs::current_path(saved); }
    fs::path saved;
};

TEST(FreeUnits, CountUpFromTheLastUnitAndSkipOpenUnits) {
    scratch_dir dir;
    genout_tools2::last_unit = 8765;
    int u = 0;
    genout_tools2::getfreeunit(u);
    EXPECT_EQ(u, 8766);
    // Occupies 8768 ahead of the counter: the next request still gives 8767, the one after it
    // steps over 8768 to 8769.
    units::open(8768, dir.write("f", "x"), units::action::read);
    genout_tools2::getfreeunit(u);
    EXPECT_EQ(u, 8767);
    genout_tools2::getfreeunit(u);
    EXPECT_EQ(u, 8769);
    units::close(8768);
    // A closed unit is not handed out again.
    genout_tools2::getfreeunit(u);
    EXPECT_EQ(u, 8770);
}

TEST(Folders, GetPathAndReplace) {
    EXPECT_EQ(genout_tools2::get_path("res/sub/out.dat"), "res/sub/");
    EXPECT_EQ(genout_tools2::get_path("/out.dat"), "/");
    EXPECT_EQ(genout_tools2::get_path("out.dat"), "");
    EXPECT_EQ(genout_tools2::replacestr("a\\b\\c", "\\", "/"), "a/b/c");
    EXPECT_EQ(genout_tools2::replacestr("", "\\", "/"), "");
    EXPECT_EQ(genout_tools2::replacestr("abc  ", "x", "/"), "abc  ");
    // Inserted text is not searched again: each of the two X becomes XX, giving four.
    EXPECT_EQ(genout_tools2::replacestr("aXXa", "X", "XX"), "aXXXXa");
}

TEST(Folders, CreateDirsOfModelPathMakesTheFoldersWithoutChangingTheCurrentFolder) {
    scratch_dir dir;
    fs::create_directory(dir.path() / "run");
    in_folder here(dir.path() / "run");
    const fs::path start = fs::current_path();
    {
        captured_log log(dir);
        genout_tools2::create_dirs_of_model_path("res/out.dat");
        EXPECT_TRUE(fs::is_directory("res"));
        EXPECT_EQ(log.count("Creating file folder res"), 1);
        EXPECT_EQ(log.count("Created folder: 'res'"), 1);
        genout_tools2::create_dirs_of_model_path("res/out.dat");
        // An existing folder is no error, and the message is logged again.
        EXPECT_EQ(log.count("Created folder: 'res'"), 2);

        genout_tools2::create_dirs_of_model_path("a/b/c/file.dat");
        EXPECT_TRUE(fs::is_directory("a/b/c"));
        EXPECT_EQ(log.count("Folder \"a/\" created."), 1);
        EXPECT_EQ(log.count("Folder \"b/\" created."), 1);
        EXPECT_EQ(log.count("Created folder: 'c'"), 1);
        EXPECT_EQ(fs::current_path(), start);

        const std::string before = log.text();
        genout_tools2::create_dirs_of_model_path("plain.dat");
        // A bare file name has no folder part, so nothing is logged.
        EXPECT_EQ(log.text(), before);
    }
    genout_tools2::create_dirs_of_model_path("./r1/x.dat");
    genout_tools2::create_dirs_of_model_path("r2\\x.dat");
    // Lands beside "run", still inside the scratch folder.
    genout_tools2::create_dirs_of_model_path("../up/x.dat");
    genout_tools2::create_dirs_of_model_path("../x.dat");
    genout_tools2::create_dirs_of_model_path((dir.path() / "abs/deep/x.dat").string());
    EXPECT_TRUE(fs::is_directory("r1"));
    EXPECT_TRUE(fs::is_directory("r2"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "up"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "abs/deep"));
    EXPECT_EQ(fs::current_path(), start);
}

TEST(FoldersDeathTest, AFileInTheWayCannotBeEntered) {
    scratch_dir dir;
    in_folder here(dir.path());
    dir.write("blocker", "x");
    // The call runs in a child process, which must exit with code 1 and print the matching text to
    // stderr.
    EXPECT_EXIT(genout_tools2::create_dirs_of_model_path("blocker/sub/x.dat"), testing::ExitedWithCode(1),
                "Not able to create or enter subfolder: .*/blocker/");
}

}  // namespace
