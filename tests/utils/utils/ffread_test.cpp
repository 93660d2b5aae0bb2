#include "ffread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "units.h"
#include "../utils_test_support.h"

namespace {

using utils_test::temp_folder;

TEST(Ffread, NumberTexts) {
    const std::pair<const char*, double> good[] = {
        {"1.5", 1.5}, {"-2", -2.0}, {"1.5D3", 1500.0}, {"1.5e-3", 0.0015}, {".5", 0.5}, {"5.", 5.0}, {"+3", 3.0},
        {"2d0", 2.0},
    };
    for (const auto& [t, v] : good) {
        double x = 0;
        EXPECT_TRUE(ffread::to_real(t, x)) << t;
        EXPECT_DOUBLE_EQ(x, v) << t;
    }
    for (const char* bad : {"", "abc", "1.5x", "0x10", "nan", "inf", "1,5", "1e400", "-2D999"}) {
        double x = 7;
        EXPECT_FALSE(ffread::to_real(bad, x)) << bad;
        EXPECT_EQ(x, 7);
    }
    int i = 0;
    EXPECT_TRUE(ffread::to_int("-42", i));
    EXPECT_EQ(i, -42);
    EXPECT_FALSE(ffread::to_int("4.2", i));
    EXPECT_FALSE(ffread::to_int("99999999999", i));
}

TEST(Ffread, SeparatorsRepeatsAndSlash) {
    std::vector<double> v;
    EXPECT_EQ(ffread::reals_from("1, 2\t3  4.5d1", 4, v), 0);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 45}));
    EXPECT_EQ(ffread::reals_from("3*0.5 1", 4, v), 0);
    EXPECT_EQ(v, (std::vector<double>{0.5, 0.5, 0.5, 1}));
    EXPECT_EQ(ffread::reals_from("1 2", 3, v), -1);
    // A slash ends the read; the remaining values keep their defaults.
    EXPECT_EQ(ffread::reals_from("1 2 / 3", 3, v), 0);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 0}));
    EXPECT_GT(ffread::reals_from("1 x 3", 3, v), 0);
}

TEST(Ffread, ReadContinuesOnNextLine) {
    auto p = std::filesystem::temp_directory_path() / ("ffread_" + std::to_string(::getpid()) + ".txt");
    {
        std::ofstream f(p);
        f << "1 2\n3\n4 5 6\n7\n";
    }
    ASSERT_EQ(units::open(31, p.string(), units::action::read), 0);
    std::vector<double> v;
    EXPECT_EQ(ffread::read_reals(31, 4, v), 0);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 4}));
    // The rest of the line holding the last value is passed over.
    std::vector<int> k;
    EXPECT_EQ(ffread::read_ints(31, 1, k), 0);
    EXPECT_EQ(k[0], 7);
    EXPECT_EQ(ffread::read_reals(31, 1, v), units::iostat_end);
    units::close(31);
    std::filesystem::remove(p);
}

TEST(Ffread, IntegerTextsHoldDigitsOnly) {
    // strtol would pass over leading control characters and stop at a NUL
    // byte; an integer text is a sign and digits and nothing else.
    for (const std::string& bad : {std::string("2\0x", 3), std::string("2\0", 2), std::string("\v2"), std::string("\f2"),
                                  std::string(" 2"), std::string("2 "), std::string("+"), std::string("-"),
                                  std::string("2147483648"), std::string("-2147483649")}) {
        int i = 5;
        EXPECT_FALSE(ffread::to_int(bad, i)) << bad;
        EXPECT_EQ(i, 5);
    }
    int i = 0;
    EXPECT_TRUE(ffread::to_int("+007", i));
    EXPECT_EQ(i, 7);
    EXPECT_TRUE(ffread::to_int("-2147483648", i));
    EXPECT_EQ(i, -2147483647 - 1);
}

TEST(Ffread, RepeatsAreExpandedOnlyAsFarAsTheReadNeeds) {
    // A repeat count near the integer limit gives the values asked for and no
    // more (expanded whole it would need billions of copies).
    std::vector<double> v;
    EXPECT_EQ(ffread::reals_from("2147483647*1.5", 3, v), 0);
    EXPECT_EQ(v, (std::vector<double>{1.5, 1.5, 1.5}));
    EXPECT_EQ(ffread::reals_from("1 2000000000*0.25 x", 3, v), 0);
    EXPECT_EQ(v, (std::vector<double>{1, 0.25, 0.25}));
    // Bad repeat counts, and a quoted text, which is never a repeat.
    for (const char* bad : {"0*1", "-1*2", "x*2", "3*", "'2*5'"}) EXPECT_GT(ffread::reals_from(bad, 2, v), 0) << bad;

    temp_folder dir;
    const std::string p = dir / "repeat.txt";
    utils_test::write_file(p, "7 2147483647*0\n8\n");
    ASSERT_EQ(units::open(32, p, units::action::read), 0);
    EXPECT_EQ(ffread::read_reals(32, 4, v), 0);
    EXPECT_EQ(v, (std::vector<double>{7, 0, 0, 0}));
    EXPECT_EQ(ffread::read_reals(32, 1, v), 0);  // the rest of the line is passed over
    EXPECT_EQ(v, (std::vector<double>{8}));
    units::close(32);
}

TEST(Ffread, FailedReadKeepsOnlyTheValuesRead) {
    // A count far larger than the file holds takes no room beyond the
    // values that are there.
    temp_folder dir;
    const std::string p = dir / "short.txt";
    utils_test::write_file(p, "1 2\r\n3\t4D1");
    ASSERT_EQ(units::open(33, p, units::action::read), 0);
    std::vector<double> v;
    EXPECT_EQ(ffread::read_reals(33, 10000000, v), units::iostat_end);
    EXPECT_EQ(v, (std::vector<double>{1, 2, 3, 40}));
    units::close(33);
    EXPECT_EQ(ffread::reals_from("1 2", 10000000, v), units::iostat_end);
    EXPECT_EQ(v.size(), 2u);
    EXPECT_GT(ffread::reals_from("1 2 x", 10000000, v), 0);
    EXPECT_EQ(v.size(), 2u);
    // A "/" ends a read that succeeds: the values it left keep zero.
    EXPECT_EQ(ffread::reals_from("1 /", 4, v), 0);
    EXPECT_EQ(v, (std::vector<double>{1, 0, 0, 0}));
}

// What the rest of a file can give to reads, counted without reading it:
// value texts with repeats by their count, nothing after a "/" of a line,
// at most the limit; the next read starts where it would have.
TEST(Ffread, ValuesLeftCountsWhatTheRestOfTheFileHolds) {
    temp_folder dir;
    {
        std::ofstream f(dir / "v.txt");
        f << "head 1 2\n3, 4\t5\n\n4*0.5 6 / 7 8\n'a b' 9";  // no line end after the last line
    }
    ASSERT_EQ(units::open(32, dir / "v.txt", units::action::read), 0);
    EXPECT_EQ(ffread::values_left(32, 1000), 3 + 3 + 0 + 5 + 2);
    EXPECT_EQ(ffread::values_left(32, 7), 7);
    std::string line;
    ASSERT_EQ(units::read_line(32, line), 0);
    EXPECT_EQ(line, "head 1 2");
    EXPECT_EQ(ffread::values_left(32, 1000), 10);
    std::vector<double> v;
    EXPECT_EQ(ffread::read_reals(32, 4, v), 0);
    EXPECT_EQ(v, (std::vector<double>{3, 4, 5, 0.5}));
    EXPECT_EQ(units::lines_read(32), 4);
    EXPECT_EQ(ffread::values_left(32, 1000), 2);
    ASSERT_EQ(units::read_line(32, line), 0);
    EXPECT_EQ(ffread::values_left(32, 1000), 0);
    units::close(32);
    EXPECT_EQ(ffread::values_left(32, 1000), -1);
    // A repeat count is counted, not expanded.
    EXPECT_EQ(ffread::values_in("2000000000*1 2", 1LL << 40), 2000000001LL);
    EXPECT_EQ(ffread::values_in("x*1 /", 10), 1);
}

}  // namespace
