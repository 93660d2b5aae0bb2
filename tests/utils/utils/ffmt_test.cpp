#include "ffmt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct fcase {
    double x;
    int w, d;
    const char* text;
};

TEST(Ffmt, FixedPointFields) {
    const fcase cases[] = {
        {1.5, 8, 3, "   1.500"},   {-1.5, 8, 3, "  -1.500"}, {0.5, 4, 2, "0.50"},
        {0.5, 3, 2, ".50"},        {-0.5, 4, 2, "-.50"},     {2.5, 4, 0, "  3."},
        {0.125, 6, 2, "  0.13"},   {123.456, 5, 1, "123.5"}, {1234.5, 5, 1, "*****"},
        {0.0, 6, 3, " 0.000"},     {1e10, 14, 1, " 10000000000.0"}, {-0.004, 5, 2, "-0.00"}, {9.995, 5, 2, " 9.99"},
    };
    for (const auto& c : cases) EXPECT_EQ(ffmt::f(c.x, c.w, c.d), c.text) << c.x << " F" << c.w << "." << c.d;
}

TEST(Ffmt, ExponentFields) {
    const fcase cases[] = {
        {1.5, 12, 4, "  0.1500E+01"},   {-1.5, 12, 4, " -0.1500E+01"},  {0.0, 10, 3, " 0.000E+00"},
        {1.0e-5, 11, 4, " 0.1000E-04"}, {9.99995, 10, 4, "0.1000E+02"}, {1.0e100, 11, 4, " 0.1000+101"},
        {1.0e-100, 11, 4, " 0.1000E-99"}, {1.0e-101, 11, 4, " 0.1000-100"}, {1.0e-101, 10, 4, "0.1000-100"}, {1.5, 9, 4, ".1500E+01"},      {-1.5, 9, 4, "*********"},
        {123456.0, 13, 6, " 0.123456E+06"},
    };
    for (const auto& c : cases) EXPECT_EQ(ffmt::e(c.x, c.w, c.d), c.text) << c.x << " E" << c.w << "." << c.d;
    EXPECT_EQ(ffmt::e(1.0e100, 12, 4, 3), " 0.1000E+101");
    EXPECT_EQ(ffmt::e(1.0e5, 12, 4, 3), " 0.1000E+006");
    EXPECT_EQ(ffmt::e(1e300, 11, 4, 2), "***********");
    EXPECT_EQ(ffmt::es(1234.5, 11, 3), "  1.235E+03");
    EXPECT_EQ(ffmt::es(-0.0012345, 11, 3), " -1.234E-03");
}

// Rounding half away from zero on the exact value: an exact tie goes up, a
// value whose digits after the kept ones read 4 and then a run of nines stays
// down, and a run of nines that reaches the kept digits carries into them.
TEST(Ffmt, RoundingOnTheExactDigits) {
    EXPECT_EQ(ffmt::es(1234565.0, 12, 5), " 1.23457E+06");
    EXPECT_EQ(ffmt::es(-1234565.0, 12, 5), "-1.23457E+06");
    EXPECT_EQ(ffmt::es(1234564.999999, 12, 5), " 1.23456E+06");
    EXPECT_EQ(ffmt::es(0.12345449999999, 12, 5), " 1.23454E-01");
    EXPECT_EQ(ffmt::es(0.1234549999999999, 12, 5), " 1.23455E-01");
    EXPECT_EQ(ffmt::es(9.9999949999999, 12, 5), " 9.99999E+00");
    EXPECT_EQ(ffmt::es(9.999995, 12, 5), " 1.00000E+01");
    EXPECT_EQ(ffmt::e(0.5, 10, 0), "    0.E+00");
    EXPECT_EQ(ffmt::es(static_cast<double>(123.45f), 12, 5), " 1.23450E+02");
}

TEST(Ffmt, IntegersTextsAndOverflow) {
    EXPECT_EQ(ffmt::i(42, 5), "   42");
    EXPECT_EQ(ffmt::i(-42, 3), "-42");
    EXPECT_EQ(ffmt::i(-42, 2), "**");
    EXPECT_EQ(ffmt::i(7, 5, 3), "  007");
    EXPECT_EQ(ffmt::a("abc", 5), "  abc");
    EXPECT_EQ(ffmt::a("abcdef", 3), "abc");
}

TEST(Ffmt, GeneralFields) {
    EXPECT_EQ(ffmt::g(1.5, 12, 4), "   1.500    ");
    EXPECT_EQ(ffmt::g(12345.0, 12, 4), "  0.1235E+05");
    EXPECT_EQ(ffmt::g(0.05, 12, 4), "  0.5000E-01");
}

TEST(Ffmt, NonFiniteValues) {
    EXPECT_EQ(ffmt::f(std::numeric_limits<double>::quiet_NaN(), 6, 2), "   NaN");
    EXPECT_EQ(ffmt::e(-std::numeric_limits<double>::infinity(), 10, 2), " -Infinity");
    EXPECT_EQ(ffmt::f(std::numeric_limits<double>::infinity(), 2, 1), "**");
}

TEST(Ffmt, ListRealTexts) {
    const std::pair<double, const char*> cases[] = {
        {1.5, "1.50000000000000"},  {0.5, "0.500000000000000"},        {-2.0, "-2.00000000000000"},
        {12.25, "12.2500000000000"}, {1.0e14, "100000000000000."},       {1.0e15, "1.000000000000000E+015"},
        {0.001, "1.000000000000000E-003"}, {0.0, "0.000000000000000E+000"},
    };
    for (const auto& [x, t] : cases) EXPECT_EQ(ffmt::list_real(x), t) << x;
}

TEST(Ffmt, FreeFormLine) {
    ffmt::line ln;
    ln << "Executing command " << 3 << " of " << 12 << " : " << "save_power";
    EXPECT_EQ(ln.str(), " Executing command            3  of           12  : save_power");
    // Extremes of a 4-byte integer fill the field; a longer integer keeps all its digits.
    EXPECT_EQ((ffmt::line() << -2147483647 - 1 << "x").str(), "  -2147483648 x");
    EXPECT_EQ((ffmt::line() << 12345678901234LL).str(), "  12345678901234");
    // Reals: one blank before the number unless the text already ends in one,
    // one blank before a following text; logicals as T or F.
    EXPECT_EQ((ffmt::line() << 1.5).str(), " 1.50000000000000");
    EXPECT_EQ((ffmt::line() << "x =" << 0.001 << "m").str(), " x = 1.000000000000000E-003 m");
    EXPECT_EQ((ffmt::line() << "x = " << 2 << -2.0).str(), " x =            2 -2.00000000000000");
    EXPECT_EQ((ffmt::line() << "flag:" << true << "end").str(), " flag: T end");
}

}  // namespace
