#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/model/dispatch/general_test_support.h"
#include "model/genout/data_file.h"
#include "model/general/global_vars.h"
#include "units.h"

namespace {

using general_test::captured_log;
using general_test::scratch_dir;

TEST(DataFile, ExistingFileOpensOnAUnitOfItsOwn) {
    scratch_dir dir;
    captured_log log(dir);
    const std::string path = dir.write("a.dat", "first line\n");
    int unit = 12345, status = -7;
    data_file::open_file(unit, path + "   ", status, "read");
    EXPECT_EQ(status, 0);
    EXPECT_LT(unit, 0);
    std::string line;
    ASSERT_EQ(units::read_line(unit, line), 0);
    EXPECT_EQ(line, "first line");
    // A second file gets another unit.
    int unit2 = 0;
    data_file::open_file(unit2, path, status, "read");
    EXPECT_NE(unit2, unit);
    units::close(unit);
    units::close(unit2);
    EXPECT_EQ(log.text(), "");
}

TEST(DataFile, MissingFileReportsItsStatusAndLeavesNoUnitToRead) {
    scratch_dir dir;
    captured_log log(dir);
    // A unit that is open on another file must not be read by mistake.
    const std::string other = dir.write("other.dat", "stale\n");
    int unit = 0, status = 0;
    data_file::open_file(unit, other, status, "read");
    ASSERT_EQ(status, 0);
    const int stale = unit;
    data_file::open_file(unit, dir.file("missing.dat"), status, "read");
    EXPECT_EQ(status, data_file::status_missing);
    EXPECT_EQ(status, 29);
    EXPECT_NE(unit, stale);
    EXPECT_FALSE(units::is_open(unit));
    EXPECT_EQ(log.count("*** ERROR *** Data file does not exist: " + dir.file("missing.dat")), 1);
    units::close(stale);
}

// A folder exists, but it cannot be opened as a file to read lines from.
TEST(DataFileDeathTest, FolderCannotBeOpened) {
    scratch_dir dir;
    const std::string folder = dir.file("data");
    std::filesystem::create_directory(folder);
    int unit = 0, status = 0;
    EXPECT_EXIT(data_file::open_file(unit, folder + " ", status, "read"), ::testing::ExitedWithCode(1),
                "Error opening file: " + folder);
}

TEST(GlobalVars, ConstantsStartInSinglePrecisionUntilInitialised) {
    global_vars::global_type fresh;
    EXPECT_EQ(fresh.pi, 3.1415927410125732);
    // The factors are formed in single precision from that pi: 3.1415927f / 180
    // and 180 / 3.1415927f, each rounded to the nearest single.
    EXPECT_EQ(fresh.deg2rad, 0.01745329238474369);
    EXPECT_EQ(fresh.rad2deg, 57.2957763671875);
    EXPECT_EQ(fresh.solvertype, 1);
    EXPECT_EQ(fresh.initial_condition, 1);
    EXPECT_EQ(fresh.log_nsteps, 1);
    EXPECT_EQ(fresh.max_rotor_diameter, 400.0);
    EXPECT_FALSE(fresh.animation.has_value());
    EXPECT_FALSE(fresh.visualization.has_value());
    const global_vars::global_type saved = global_vars::global;
    global_vars::global_vars_init();
    EXPECT_EQ(global_vars::global.pi, 3.141592653589793);
    EXPECT_EQ(global_vars::global.deg2rad, 0.017453292519943295);
    EXPECT_EQ(global_vars::global.rad2deg, 57.29577951308232);
    global_vars::global = saved;
}

}  // namespace
