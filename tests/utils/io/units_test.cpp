#include "units.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "../utils_test_support.h"

namespace {

using utils_test::temp_folder;

TEST(Units, LinesReadBackWithoutLineEnds) {
    temp_folder dir;
    const std::filesystem::path p = dir / "lines.txt";
    {
        std::ofstream f(p, std::ios::binary);
        f << "first\r\nsecond\nlast without end";
    }
    ASSERT_EQ(units::open(21, p.string(), units::action::read), 0);
    EXPECT_EQ(units::unit_of(p.string()), 21);
    std::string line;
    ASSERT_EQ(units::read_line(21, line), 0);
    EXPECT_EQ(line, "first");
    ASSERT_EQ(units::read_line(21, line), 0);
    EXPECT_EQ(line, "second");
    ASSERT_EQ(units::backspace(21), 0);
    ASSERT_EQ(units::read_line(21, line), 0);
    EXPECT_EQ(line, "second");
    ASSERT_EQ(units::read_line(21, line), 0);
    EXPECT_EQ(line, "last without end");
    EXPECT_EQ(units::read_line(21, line), units::iostat_end);
    units::close(21);
    EXPECT_FALSE(units::is_open(21));
    EXPECT_NE(units::read_line(21, line), 0);
}

TEST(Units, MissingFileReportsStatus) {
    EXPECT_GT(units::open(22, "/nonexistent-folder/x.txt", units::action::read), 0);
    EXPECT_FALSE(units::is_open(22));
}

TEST(Units, RecordsCarryLittleEndianLengthMarkers) {
    temp_folder dir;
    const std::filesystem::path p = dir / "rec.bin";
    ASSERT_EQ(units::open(23, p.string(), units::action::write), 0);
    units::record_writer w;
    w.put(std::int32_t{7}).put(2.5).put_text("ab", 4);
    ASSERT_EQ(w.write(23), 0);
    units::close(23);

    std::ifstream f(p, std::ios::binary);
    std::vector<unsigned char> raw((std::istreambuf_iterator<char>(f)), {});
    ASSERT_EQ(raw.size(), 4u + 16u + 4u);
    EXPECT_EQ(raw[0], 16);
    EXPECT_EQ(raw[1], 0);
    EXPECT_EQ(raw[20], 16);
    EXPECT_EQ(raw[16], 'a');
    EXPECT_EQ(raw[18], ' ');

    ASSERT_EQ(units::open(23, p.string(), units::action::read), 0);
    units::record_reader r;
    ASSERT_EQ(r.read(23), 0);
    std::int32_t n = 0;
    double x = 0;
    std::string t;
    EXPECT_TRUE(r.get(n));
    EXPECT_TRUE(r.get(x));
    EXPECT_TRUE(r.get_text(t, 4));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(x, 2.5);
    EXPECT_EQ(t, "ab  ");
    // Reading past the end of the record fails and leaves the target alone.
    EXPECT_FALSE(r.get(n));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(r.read(23), units::iostat_end);
    units::close(23);
}

TEST(Units, DamagedRecordIsReported) {
    temp_folder dir;
    const std::filesystem::path p = dir / "bad.bin";
    {
        std::ofstream f(p, std::ios::binary);
        const unsigned char bytes[] = {8, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
        f.write(reinterpret_cast<const char*>(bytes), sizeof bytes);
    }
    ASSERT_EQ(units::open(24, p.string(), units::action::read), 0);
    std::vector<unsigned char> rec;
    EXPECT_GT(units::read_record(24, rec), 0);
    units::close(24);
}

TEST(Units, StandardUnitComesBackAfterItsFileIsClosed) {
    temp_folder dir;
    ASSERT_EQ(units::open(units::stdout_unit, dir / "out.txt", units::action::write), 0);
    units::write_line(units::stdout_unit, "to the file");
    units::close(units::stdout_unit);
    EXPECT_EQ(utils_test::read_file(dir / "out.txt"), "to the file\n");
    ASSERT_TRUE(units::is_open(units::stdout_unit));
    testing::internal::CaptureStdout();
    units::write_line(units::stdout_unit, "to the console");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "to the console\n");
}

}  // namespace
