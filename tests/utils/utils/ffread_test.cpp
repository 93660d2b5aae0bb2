#include "ffread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "units.h"

namespace {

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

}  // namespace
