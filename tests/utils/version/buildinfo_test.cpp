// The test program carries its own copy of the build banner, as every
// deliverable does.
#define TARVIK_BI_TITLE "*  Build information for the utility tests"
#define TARVIK_BI_DESCRIPTION "*  Tests of the common utilities"
#include "utils/version/buildinfo.cpp"

#include <dlfcn.h>

#include <ctime>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../utils_test_support.h"

namespace {

using testing::StrEq;

const std::string stars = " " + std::string(71, '*');

// A number right-aligned in a field of 12 characters.
std::string field12(long v) {
    const std::string t = std::to_string(v);
    return std::string(12 - t.size(), ' ') + t;
}

// The banner's compiler line as this test program's compiler gives it.
std::string compiler_line() {
    return " *  Intel, version " + field12(TARVIK_BR_COMPILER_VERSION) + " , " + field12(TARVIK_BR_COMPILER_DATE);
}

// A date yyyy-mm-dd as the number yyyymmdd; 0 when the text is no such date.
long date_number(const std::string& d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return 0;
    for (std::size_t k : {0, 1, 2, 3, 5, 6, 8, 9})
        if (d[k] < '0' || d[k] > '9') return 0;
    const long y = std::stol(d.substr(0, 4)), m = std::stol(d.substr(5, 2)), day = std::stol(d.substr(8, 2));
    if (m < 1 || m > 12 || day < 1 || day > 31) return 0;
    return y * 10000 + m * 100 + day;
}

TEST(BuildInfo, BannerLines) {
    const buildinfo::build_info_type record{"v2.16.0   ", "", "builder", "machine", "2024-04-18", "Linux64 RELEASE"};
    const std::vector<std::string> expected = {
        stars,
        " *  Build information for the utility tests",
        " *  Tests of the common utilities",
        compiler_line(),
        " *  Linux",
        stars,
        " *  GIT-TAG        = v2.16.0",
        " *  GIT-BRANCH     = ",
        " *  BUILD_TYPE     = Linux64 RELEASE",
        " *  BUILDER        = builder",
        " *  COMPUTER_NAME  = machine",
        " *  BUILD_DATE     = 2024-04-18",
        stars,
    };
    EXPECT_EQ(buildinfo::banner_lines(record), expected);
}

TEST(BuildInfo, DefaultRecordComesFromTheBuildSettings) {
    const auto r = buildinfo::default_build_info();
    EXPECT_EQ(r.git_tag, "v2.16.0");
    EXPECT_EQ(r.build_type, "Linux64 RELEASE");
    EXPECT_EQ(r.builder, TARVIK_BR_BUILDER);
    EXPECT_EQ(r.computer_name, TARVIK_BR_COMPUTER_NAME);
    EXPECT_EQ(r.build_date.size(), 10u);
}

TEST(BuildInfo, CompilerAndDateAreThoseOfTheBuild) {
    // The compiler that built this test built the deliverables: its version
    // as the compiler itself tells it.
#if defined(__GNUC__) && !defined(__clang__)
    EXPECT_EQ(TARVIK_BR_COMPILER_VERSION, __GNUC__ * 10000 + __GNUC_MINOR__ * 100 + __GNUC_PATCHLEVEL__);
#endif
    // Built today or earlier, and after the compiler itself was built (not
    // the dates of another build written into the sources).
    const long built = date_number(buildinfo::default_build_info().build_date);
    ASSERT_GT(built, 0) << buildinfo::default_build_info().build_date;
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    const long today = (utc.tm_year + 1900) * 10000L + (utc.tm_mon + 1) * 100L + utc.tm_mday;
    EXPECT_LE(built, today);
    EXPECT_GE(built, TARVIK_BR_COMPILER_DATE);
    EXPECT_GT(TARVIK_BR_COMPILER_DATE, 19900101);
    EXPECT_NE(buildinfo::banner_lines(buildinfo::default_build_info())[3],
              " *  Intel, version         2021 ,     20210228");
}

TEST(BuildInfo, EchoGoesToStandardOutputOrTheGivenUnit) {
    testing::internal::CaptureStdout();
    buildinfo::buildinfo_echo();
    std::string out = testing::internal::GetCapturedStdout();
    auto lines = utils_test::split_lines(out);
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[1], " *  Build information for the utility tests");
    EXPECT_EQ(lines[6], " *  GIT-TAG        = v2.16.0");

    testing::internal::CaptureStdout();
    echo_version();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), out);

    utils_test::temp_folder dir;
    const std::string path = dir / "banner.txt";
    units::open(97, path, units::action::write);
    buildinfo::buildinfo_echo(buildinfo::build_info_type{"tag", "branch", "b", "c", "d", "t"}, 97);
    units::close(97);
    lines = utils_test::split_lines(utils_test::read_file(path));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[7], " *  GIT-BRANCH     = branch");
    EXPECT_EQ(lines[11], " *  BUILD_DATE     = d");
}

TEST(BuildInfo, GetVersionWritesSevenBytes) {
    std::string buffer(255, ' ');
    get_version(buffer.data());
    EXPECT_EQ(buffer, "v2.16.0" + std::string(248, ' '));
    std::string small(9, '#');
    get_version(small.data());
    EXPECT_EQ(small, "v2.16.0##");  // no terminating zero byte
}

TEST(BuildInfo, EachLibraryAnswersForItself) {
    // The copy of the common library reports its own banner, not the test program's.
    Dl_info info{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&logging::open_log), &info), 0);
    void* lib = dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    auto lib_echo = reinterpret_cast<void (*)()>(dlsym(lib, "echo_version"));
    ASSERT_NE(lib_echo, nullptr);
    ASSERT_NE(lib_echo, &echo_version);
    testing::internal::CaptureStdout();
    lib_echo();
    const auto lines = utils_test::split_lines(testing::internal::GetCapturedStdout());
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[1], " *  Build information for COMMON_LIB");
    EXPECT_EQ(lines[2], " *  Data and type library for Quenmar2");
    dlclose(lib);
}

TEST(BuildInfoDeathTest, StartupWithVersionArgument) {
    EXPECT_EXIT(buildinfo::startup_exe(std::string_view("--version")), testing::ExitedWithCode(0), StrEq("0\n"));
    EXPECT_EXIT(buildinfo::startup_exe(std::string_view("--version   ")), testing::ExitedWithCode(0), StrEq("0\n"));
    buildinfo::startup_exe(std::string_view("model.wmx"));
    buildinfo::startup_exe(std::string_view("--versions"));
    buildinfo::startup_exe(std::nullopt);
    buildinfo::startup_exe();  // the test program's own arguments are no version request
    SUCCEED();
}

}  // namespace
