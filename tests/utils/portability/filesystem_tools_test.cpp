/*
 * Checks the file queries and link reading of filesystem_tools against real files, folders and
 * symbolic links. Tests that need files build them in a temp_folder of their own, so none relies
 * on what another left behind. The program's own folder is compared with /proc/self/exe, which
 * ties these tests to Linux.
 */
#include "filesystem_tools.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "../utils_test_support.h"

namespace {

namespace fs = std::filesystem;
using utils_test::temp_folder;

TEST(FilesystemTools, ExistsStatDelete) {
    temp_folder dir;
    const std::string file = dir / "a.txt";
    utils_test::write_file(file, "x");
    EXPECT_TRUE(filesystem_tools::file_exists(file + "   "));
    EXPECT_TRUE(filesystem_tools::file_exists(dir.path()));
    std::array<int, 12> status;
    // Sevens beforehand show that mystat itself writes the zeros, on success here and on failure
    // below.
    status.fill(7);
    EXPECT_EQ(filesystem_tools::mystat(file, status), 0);
    EXPECT_EQ(status, (std::array<int, 12>{}));
    filesystem_tools::delete_file(file);
    EXPECT_FALSE(filesystem_tools::file_exists(file));
    status.fill(7);
    // 2 is ENOENT on Linux, the code for a name that does not exist.
    EXPECT_EQ(filesystem_tools::mystat(file, status), 2);
    EXPECT_EQ(status, (std::array<int, 12>{}));
    filesystem_tools::delete_file(file);  // a missing file is no error
}

// The stricter tests of a named file: a folder is not a model or data file,
// and only a plain file is read (a device could block or never end).
TEST(FilesystemTools, FileKinds) {
    temp_folder dir;
    const std::string file = dir / "a.txt";
    utils_test::write_file(file, "x");
    struct kind_case {
        std::string name;
        bool exists, not_folder, regular;
    };
    // /dev/null tells the last two columns apart, being neither a folder nor a regular file.
    const kind_case cases[] = {
        {file, true, true, true},
        {file + "  ", true, true, true},
        {dir.path(), true, false, false},
        {"/dev/null", true, true, false},
        {dir / "missing.txt", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(filesystem_tools::file_exists(c.name), c.exists) << c.name;
        EXPECT_EQ(filesystem_tools::file_exists_not_folder(c.name), c.not_folder) << c.name;
        EXPECT_EQ(filesystem_tools::regular_file_exists(c.name), c.regular) << c.name;
    }
}

TEST(FilesystemTools, IsAbs) {
    EXPECT_TRUE(filesystem_tools::isabs("/opt/x"));
    EXPECT_FALSE(filesystem_tools::isabs("opt/x"));
    EXPECT_FALSE(filesystem_tools::isabs("./x"));
    EXPECT_FALSE(filesystem_tools::isabs(""));
}

TEST(FilesystemTools, ExecutableDirectory) {
    std::string path;
    filesystem_tools::getexepath(path);
    const fs::path exe = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(path, exe.parent_path().string() + "/");
}

TEST(FilesystemTools, LongLinkTargetIsReadWhole) {
    temp_folder dir;
    // 1 + 200 + 1 + 200 + 1 + 150 + 5 = 558 characters, each component within the usual 255-byte
    // name limit. The link may dangle, since symlink does not check its target.
    const std::string target = "/" + std::string(200, 'd') + "/" + std::string(200, 'e') + "/" + std::string(150, 'f') + "/prog";
    const std::string link = dir / "exe";
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    std::string path;
    filesystem_tools::getexepath(link, path);
    // Cutting the 4 characters of "prog" leaves the folder with its closing slash.
    EXPECT_EQ(path, target.substr(0, target.size() - 4));
    EXPECT_EQ(filesystem_tools::read_link(link), target);
}

TEST(FilesystemToolsDeathTest, UnreadableLinkEndsWithStatusOne) {
    temp_folder dir;
    std::string path;
    // The call runs in a child process, so its exit does not end the test run; StrEq demands that
    // stderr hold this text and nothing else.
    EXPECT_EXIT(filesystem_tools::getexepath(dir / "no-link", path), testing::ExitedWithCode(1),
                testing::StrEq("Error reading link\n"));
}

TEST(FilesystemTools, CurrentDirectory) {
    EXPECT_EQ(filesystem_tools::current_directory(), fs::current_path().string());
}

}  // namespace
