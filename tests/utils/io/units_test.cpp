#include "units.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>
#include <vector>

#include "../utils_test_support.h"
#include "tests/support/memory_limit.h"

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

// A write that the stream buffer held back fails when it reaches the file:
// the flush reports it.
TEST(Units, FlushReportsAWriteThatFails) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(units::open(22, "/dev/full", units::action::write), 0);
    EXPECT_EQ(units::write_line(22, "a line the device cannot take"), 0);
    EXPECT_EQ(units::flush(22), ENOSPC);
    units::close(22);
}

// Result files of fixed names: a regular file is replaced from its start,
// anything else in its place is refused and left as it is.
TEST(Units, RegularFileOpeningRefusesLinksFoldersAndPipes) {
    temp_folder dir;
    const std::filesystem::path p = dir / "result.dat";
    {
        std::ofstream f(p, std::ios::binary);
        f << "old content that is longer\n";
    }
    ASSERT_EQ(units::open_regular_write(23, p.string()), 0);
    ASSERT_EQ(units::write_line(23, "new"), 0);
    units::close(23);
    std::ifstream in(p, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new\n");
    // Created when absent.
    const std::filesystem::path fresh = dir / "fresh.dat";
    ASSERT_EQ(units::open_regular_write(23, fresh.string()), 0);
    units::close(23);
    EXPECT_TRUE(std::filesystem::is_regular_file(fresh));
    // Opened to keep its content, an existing file is closed as it was.
    ASSERT_EQ(units::open_regular_write(23, p.string(), true), 0);
    units::close(23);
    std::ifstream again(p, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "new\n");

    const std::filesystem::path target = dir / "target.txt";
    {
        std::ofstream f(target, std::ios::binary);
        f << "keep";
    }
    const std::filesystem::path link = dir / "link.dat";
    std::filesystem::create_symlink(target, link);
    EXPECT_EQ(units::open_regular_write(23, link.string()), ELOOP);
    EXPECT_FALSE(units::is_open(23));
    std::ifstream kept(target, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    // A dangling link is not followed to create its target either.
    const std::filesystem::path dangling = dir / "dangling.dat";
    const std::filesystem::path nowhere = dir / "nowhere.txt";
    std::filesystem::create_symlink(nowhere, dangling);
    EXPECT_GT(units::open_regular_write(23, dangling.string()), 0);
    EXPECT_FALSE(std::filesystem::exists(nowhere));

    const std::filesystem::path folder = dir / "folder.dat";
    std::filesystem::create_directory(folder);
    EXPECT_GT(units::open_regular_write(23, folder.string()), 0);
    // A pipe without reader is refused at once, not waited on.
    const std::filesystem::path fifo = dir / "pipe.dat";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_GT(units::open_regular_write(23, fifo.string()), 0);
    EXPECT_FALSE(units::is_open(23));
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

// One unformatted record with its length markers; `len` is written as the
// markers, whatever the data holds.
std::string framed(std::uint32_t len, const std::string& data, std::uint32_t tail_len) {
    std::string r(4, '\0');
    std::memcpy(r.data(), &len, 4);
    r += data;
    std::string t(4, '\0');
    std::memcpy(t.data(), &tail_len, 4);
    return r + t;
}

TEST(Units, DamagedLengthMarkerDoesNotSizeTheBuffer) {
    // A length marker of almost 2 GiB before a record of 8 bytes: the file is
    // found too short before any buffer is made for the record.
    temp_folder dir;
    const std::string p = dir / "damaged.bin";
    utils_test::write_file(p, framed(8, "abcdefgh", 8) + framed(0x7ffffff0u, "12345678", 8));
    ASSERT_EQ(units::open(25, p, units::action::read), 0);
    std::vector<unsigned char> rec;
    ASSERT_EQ(units::read_record(25, rec), 0);
    EXPECT_EQ(rec.size(), 8u);
    EXPECT_GT(units::read_record(25, rec), 0);
    EXPECT_LT(rec.capacity(), 1024u);
    units::close(25);
    // Markers that disagree, and a marker cut short, are damaged records too.
    for (const std::string& bytes : {framed(8, "abcdefgh", 7), framed(4, "abcdefgh", 8), std::string("\x08\0", 2)}) {
        utils_test::write_file(p, bytes);
        ASSERT_EQ(units::open(25, p, units::action::read), 0);
        EXPECT_GT(units::read_record(25, rec), 0);
        units::close(25);
    }
    if (test_support::address_cap_works) {
        utils_test::write_file(p, framed(0x7ffffff0u, "12345678", 8));
        EXPECT_EXIT(
            {
                test_support::cap_address_space(256);
                units::open(25, p, units::action::read);
                std::vector<unsigned char> r;
                std::exit(units::read_record(25, r) > 0 ? 0 : 2);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(Units, PipesAndDevicesAreNotOpenedForReading) {
    // A pipe without a writer would block the open, a device of endless
    // bytes would hand out lines without end: both are refused at once, and
    // say what they are.
    temp_folder dir;
    const std::string p = dir / "pipe";
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
    for (const auto how : {units::action::read, units::action::readwrite}) {
        EXPECT_EQ(units::open(26, p, how), units::status_not_regular);
        EXPECT_FALSE(units::is_open(26));
        if (std::filesystem::exists("/dev/zero")) {
            EXPECT_EQ(units::open(26, "/dev/zero", how), units::status_not_regular);
            EXPECT_FALSE(units::is_open(26));
        }
    }
    EXPECT_EQ(units::open_failure_text(units::status_not_regular), "is not a regular file");
    EXPECT_EQ(units::open_failure_text(EISDIR), "is a folder");
    // A link to a regular file is that file.
    const std::string f = dir / "f.txt", l = dir / "link";
    utils_test::write_file(f, "a\n");
    ASSERT_EQ(::symlink(f.c_str(), l.c_str()), 0);
    ASSERT_EQ(units::open(26, l, units::action::read), 0);
    units::close(26);
}

TEST(Units, OverlongLineEndsTheReadingWithItsPlace) {
    // A line of 200,000 characters is read whole; a file without line ends
    // beyond the bound ends the reading with the line's number, and the lines
    // are counted (backspace steps the count back, rewind starts it again).
    temp_folder dir;
    const std::string p = dir / "long.txt";
    const std::string wide(200000, '7');
    utils_test::write_file(p, "first\n" + wide + "\n" + std::string(units::max_line_length + 10, 'x'));
    ASSERT_EQ(units::open(29, p, units::action::read), 0);
    std::string line;
    ASSERT_EQ(units::read_line(29, line), 0);
    ASSERT_EQ(units::read_line(29, line), 0);
    EXPECT_EQ(line, wide);
    EXPECT_EQ(units::lines_read(29), 2);
    ASSERT_EQ(units::backspace(29), 0);
    EXPECT_EQ(units::lines_read(29), 1);
    ASSERT_EQ(units::read_line(29, line), 0);
    EXPECT_EQ(units::lines_read(29), 2);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(units::read_line(29, line), units::status_line_too_long);
    const std::string said = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("Error reading " + p + ": line 3 is longer than " +
                        std::to_string(units::max_line_length) + " characters"),
              std::string::npos)
        << said;
    EXPECT_TRUE(line.empty());
    ASSERT_EQ(units::rewind(29), 0);
    EXPECT_EQ(units::lines_read(29), 0);
    units::close(29);
}

TEST(Units, FolderIsNotOpenedForReading) {
    temp_folder dir;
    EXPECT_EQ(units::open(27, dir.path(), units::action::read), EISDIR);
    EXPECT_FALSE(units::is_open(27));
    EXPECT_GT(units::open(27, dir.path(), units::action::write), 0);
    EXPECT_FALSE(units::is_open(27));
}

TEST(Units, ItemCountsBeyondTheRecordFail) {
    // Counts whose byte size wraps around must not pass the bounds check.
    temp_folder dir;
    const std::string p = dir / "rec.bin";
    ASSERT_EQ(units::open(28, p, units::action::write), 0);
    units::record_writer w;
    w.put(1.0).put(2.0);
    ASSERT_EQ(w.write(28), 0);
    units::close(28);
    ASSERT_EQ(units::open(28, p, units::action::read), 0);
    units::record_reader r;
    ASSERT_EQ(r.read(28), 0);
    double x[2] = {0, 0};
    EXPECT_FALSE(r.get_n(x, std::numeric_limits<std::size_t>::max() / 8 + 1));
    EXPECT_FALSE(r.get_n(x, 2));  // the reader stays failed
    units::close(28);
    ASSERT_EQ(units::open(28, p, units::action::read), 0);
    ASSERT_EQ(r.read(28), 0);
    std::string t;
    EXPECT_FALSE(r.get_text(t, std::numeric_limits<std::size_t>::max()));
    units::close(28);
}

}  // namespace
