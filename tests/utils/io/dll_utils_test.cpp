/*
 * Checks how a library name is turned into candidate .so paths and how loading, symbol lookup and
 * closing report their outcome. The candidate tests work on names alone, while the loading tests
 * open real plugin libraries and compare the captured log line by line. A second argument of
 * loaddll1 or a third of loadsymbol1 sets how a failure is treated, and the values that end the
 * process are tried in death tests. Handles that were opened are closed before their test ends.
 * The last test goes straight to the loader layer.
 */
#include "dll_utils.h"

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "../utils_test_support.h"
#include "dfwin.h"
#include "filesystem_tools.h"
#include "string_utils.h"

namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using utils_test::cwd_guard;
using utils_test::log_capture;
using utils_test::temp_folder;

// Folder of the plugin libraries, set by the build and written without a final slash. It must hold
// Versioned_Plugin.so and plain_plugin.so in exactly these letter cases, which the tests of the
// second pass rely on.
const std::string plugins = TARVIK_TEST_PLUGINS;

// Sets or clears APPIMAGE for the lifetime of the object.
class appimage_setting {
public:
    explicit appimage_setting(std::optional<std::string> value) {
        // The value is copied at once, because setenv and unsetenv may invalidate the pointer
        // getenv returned. An empty old_ means the variable was not set, so the destructor clears
        // it instead of setting it to an empty text.
        if (const char* v = std::getenv("APPIMAGE")) old_ = v;
        if (value)
            ::setenv("APPIMAGE", value->c_str(), 1);
        else
            ::unsetenv("APPIMAGE");
    }
    ~appimage_setting() {
        if (old_)
            ::setenv("APPIMAGE", old_->c_str(), 1);
        else
            ::unsetenv("APPIMAGE");
    }

private:
    std::optional<std::string> old_;
};

// The folder comes with its final slash: the tests append file names directly and cut the last
// character off where a find line shows the folder.
std::string exe_dir() {
    std::string path;
    filesystem_tools::getexepath(path);
    return path;
}

TEST(DllCandidates, NamesAndEndings) {
    // With APPIMAGE set, a fourth candidate would stand between the working folder and the
    // program's folder.
    appimage_setting no_appimage(std::nullopt);
    const std::string cwd = fs::current_path().string() + "/";
    const std::string exe = exe_dir();
    // Blanks and NULs at the end go first, then one .dll or .so ending in any of the letter cases
    // shown, then _64. Only one ending goes, so x.so.dll keeps x.so and is looked for as x.so.so.
    // The explicit lengths keep the NULs that a plain literal would cut off.
    const struct {
        std::string name;
        std::string base;
    } cases[] = {
        {"Ctrl.DLL", "Ctrl"},     {"abc_64.dll", "abc"}, {"abc.so", "abc"},       {"abc", "abc"},
        {"x.so.dll", "x.so"},     {"ab.so", "ab"},       {"Ctrl_64.Dll  ", "Ctrl"}, {std::string("abc\0", 4), "abc"},
        {"my.lib", "my.lib"},     {".so", ""},            {std::string("Ctrl.dll \0  ", 12), "Ctrl"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dll_utils::library_base_name(c.name), c.base) << c.name;
        EXPECT_THAT(dll_utils::first_pass_candidates(c.name),
                    ElementsAre(c.base + ".so", cwd + c.base + ".so", exe + c.base + ".so"))
            << c.name;
    }
}

TEST(DllCandidates, AbsoluteNameAndAppImage) {
    {
        // The image's folder is searched after the working folder and before the program's. An
        // absolute name takes no prefix and leaves a single candidate.
        appimage_setting app(std::string("/tmp/x/app.AppImage"));
        EXPECT_THAT(dll_utils::first_pass_candidates("/opt/ctl/lib.dll"), ElementsAre("/opt/ctl/lib.so"));
        EXPECT_THAT(dll_utils::search_prefixes("lib"),
                    ElementsAre("", fs::current_path().string() + "/", "/tmp/x/", exe_dir()));
    }
    {
        // A value without a slash has no folder part, so its prefix is empty and the bare name
        // turns up a second time, in third place.
        appimage_setting app(std::string("app.AppImage"));
        EXPECT_THAT(dll_utils::first_pass_candidates("lib"),
                    ElementsAre("lib.so", fs::current_path().string() + "/lib.so", "lib.so", exe_dir() + "lib.so"));
    }
    {
        // A blank value counts as not set: the bare name, the working folder and the program's
        // folder remain.
        appimage_setting app(std::string("   "));
        EXPECT_EQ(dll_utils::search_prefixes("lib").size(), 3u);
    }
}

class DllLoading : public testing::Test {
protected:
    appimage_setting no_appimage{std::nullopt};
    log_capture log;
};

TEST_F(DllLoading, LibraryWithVersion) {
    const std::string file = plugins + "/Versioned_Plugin.so";
    const std::intptr_t h = dll_utils::loaddll1(plugins + "/Versioned_Plugin.dll", 1);
    ASSERT_NE(h, 0);
    EXPECT_THAT(log.lines(), ElementsAre("DLL loaded with success " + file, "Using " + file + ", version: v9.8.7"));
    // Trailing blanks and NULs are dropped from a symbol name too, so both spellings give the same
    // address. The address comes back as an integer, and the cast must match the plugin's real
    // signature.
    const std::intptr_t add = dll_utils::loadsymbol2(h, "plugin_add  ");
    ASSERT_NE(add, 0);
    EXPECT_EQ(reinterpret_cast<int (*)(int, int)>(add)(2, 3), 5);
    EXPECT_EQ(dll_utils::loadsymbol1(h, std::string("plugin_add\0", 11), 2), add);
    EXPECT_EQ(dll_utils::loadsymbol1(h, "Plugin_Add", 0), 0);  // names are exact
    EXPECT_EQ(dll_utils::loadsymbol2(h, "missing"), 0);
    EXPECT_THAT(log.lines(), testing::IsSupersetOf({"Symbol not found in dll: Plugin_Add",
                                                    "*** WARNING *** Symbol not found in dll: missing"}));
    dll_utils::closedll(h);
}

TEST_F(DllLoading, LibraryWithoutVersion) {
    const std::string file = plugins + "/plain_plugin.so";
    const std::intptr_t h = dll_utils::loaddll2(file);
    ASSERT_NE(h, 0);
    // A library without get_version still loads; the failed lookup leaves a plain line and the
    // version reads unknown.
    EXPECT_THAT(log.lines(), ElementsAre("DLL loaded with success " + file, "Symbol not found in dll: get_version",
                                         "Using " + file + ", version: unknown"));
    dll_utils::closedll(h);
}

TEST_F(DllLoading, OwnLibraryReportsTheSystemVersion) {
    Dl_info info{};
    // dladdr names the object that holds loaddll1 itself, so the loader is asked to open the code
    // it runs from. It returns zero on failure. The version expected below also stands in the
    // banner checked by the logging tests, so the two change together.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&dll_utils::loaddll1), &info), 0);
    const std::intptr_t h = dll_utils::loaddll1(info.dli_fname, 1);
    ASSERT_NE(h, 0);
    EXPECT_THAT(log.text(), HasSubstr(", version: v2.16.0\n"));
    dll_utils::closedll(h);
}

TEST_F(DllLoading, WrongCaseIsFoundInTheSecondPass) {
    // The first pass strips the name to VERSIONED_PLUGIN.so and fails on its letter case. The
    // value 2 would end the process if the second pass failed as well.
    const std::string written = plugins + "/VERSIONED_PLUGIN_64.DLL";
    const std::intptr_t h = dll_utils::loaddll1(written, 2);
    ASSERT_NE(h, 0);
    const std::string text = log.text();
    EXPECT_THAT(text, HasSubstr("DLL does not exist: " + plugins + "/VERSIONED_PLUGIN.so\n"));
    EXPECT_THAT(text, HasSubstr("-type f -iname 'VERSIONED_PLUGIN.so'\n"));
    EXPECT_THAT(text, HasSubstr("Correct (case sensitive) filename is '" + plugins + "/Versioned_Plugin.so'"));
    EXPECT_THAT(text, HasSubstr("DLL loaded with success " + plugins + "/Versioned_Plugin.so\n"));
    dll_utils::closedll(h);
}

// A library named by an absolute path whose folders are written in other
// letter case too (a model line lower-cases a path under folders with
// capitals): every folder from the root is found without regard to case.
TEST_F(DllLoading, WholeAbsolutePathInOtherCaseIsFoundInTheSecondPass) {
    // The folders are wrong here too, so a search inside the folder as written would find nothing.
    const std::string written = stringutils::string2uppercase(plugins + "/Versioned_Plugin.dll");
    const std::intptr_t h = dll_utils::loaddll1(written, 2);
    ASSERT_NE(h, 0);
    EXPECT_THAT(log.text(), HasSubstr("DLL loaded with success " + plugins + "/Versioned_Plugin.so\n"));
    dll_utils::closedll(h);
}

TEST_F(DllLoading, MissingLibraryBySeverity) {
    temp_folder dir;
    cwd_guard in(dir.path());
    // Read after the change of folder and not taken from dir, since the system may report the same
    // folder by another path, for example behind a symbolic link.
    const std::string cwd = fs::current_path().string() + "/";
    EXPECT_EQ(dll_utils::loaddll1("No_Such_Lib.dll", 0), 0);
    // The three candidates of the first pass come first, then one find for each of the same places
    // in the same order.
    EXPECT_THAT(log.lines(),
                ElementsAre("DLL does not exist: No_Such_Lib.so", "DLL does not exist: " + cwd + "No_Such_Lib.so",
                            "DLL does not exist: " + exe_dir() + "No_Such_Lib.so",
                            "find . -maxdepth 1 -type f -iname 'No_Such_Lib.so'",
                            "DLL does not exist: ./No_Such_Lib.so", "find " + cwd.substr(0, cwd.size() - 1) +
                                " -maxdepth 1 -type f -iname 'No_Such_Lib.so'",
                            "find " + exe_dir().substr(0, exe_dir().size() - 1) +
                                " -maxdepth 1 -type f -iname 'No_Such_Lib.so'"));
    EXPECT_EQ(dll_utils::loaddll2("No_Such_Lib"), 0);
    EXPECT_EQ(log.lines().back(), "*** WARNING *** DLL load failed with warning");
    // An unknown severity acts like 0: the last find line ends the log, with no warning or error
    // after it.
    EXPECT_EQ(dll_utils::loaddll1("No_Such_Lib", 7), 0);
    EXPECT_EQ(log.lines().back(), "find " + exe_dir().substr(0, exe_dir().size() - 1) +
                                      " -maxdepth 1 -type f -iname 'No_Such_Lib.so'");
}

TEST_F(DllLoading, FileThatIsNoLibrary) {
    temp_folder dir;
    utils_test::write_file(dir / "broken.so", "not a shared object");
    EXPECT_EQ(dll_utils::loaddll1(dir / "broken.dll", 0), 0);
    // The file exists, so the failure is one of loading and not of a missing file.
    EXPECT_EQ(log.lines().front(), "DLL loading failed: " + (dir / "broken.so"));
}

TEST(DllLoadingDeathTest, FatalSeverities) {
    log_capture log;
    EXPECT_EXIT(dll_utils::loaddll1("/nonexistent/folder/ctl.dll", 2), testing::ExitedWithCode(1),
                HasSubstr("*** ERROR *** DLL load failed with error\n1\n"));
    // Opened before the death tests so that their children have a valid handle and only the
    // missing symbol can end them.
    const std::intptr_t h = dll_utils::loaddll1(plugins + "/plain_plugin", 0);
    ASSERT_NE(h, 0);
    EXPECT_EXIT(dll_utils::loadsymbol1(h, "absent", 3), testing::ExitedWithCode(1),
                HasSubstr("*** ERROR *** Symbol not found in dll: absent\n1\n"));
    EXPECT_EXIT(dll_utils::loadsymbol1(h, "absent", 2), testing::ExitedWithCode(1),
                HasSubstr("*** ERROR *** Symbol not found in dll: absent\n1\n"));
    dll_utils::closedll(h);
}

TEST(Dfwin, LoaderLayer) {
    const std::string file = plugins + "/plain_plugin.so";
    const std::intptr_t h = dfwin::loadlibrary(file.c_str());
    ASSERT_NE(h, 0);
    EXPECT_NE(dfwin::getprocaddress(h, "plugin_twice"), 0);
    EXPECT_EQ(dfwin::getprocaddress(h, "plugin_thrice"), 0);
    // Procedures of the libraries it depends on are not the library's own.
    EXPECT_EQ(dfwin::getprocaddress(h, "exit"), 0);
    // dlsym on a handle also searches the libraries it depends on and would find these two in the
    // C library, so a zero cannot come from dlsym alone.
    EXPECT_EQ(dfwin::getprocaddress(h, "malloc"), 0);
    EXPECT_TRUE(dfwin::freelibrary(h));
    EXPECT_FALSE(dfwin::freelibrary(0));
    EXPECT_EQ(dfwin::loadlibrary("/nonexistent/lib.so"), 0);
}

}  // namespace
