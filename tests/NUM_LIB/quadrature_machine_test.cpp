// Machine constants and pi of the numerical library.
#include "d1mach.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "quadrature_support.h"

namespace {

// Comparing bit patterns is stricter than ==, which treats +0.0 and -0.0 as equal.
std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

TEST(MachineConstants, HaveTheBitsOfIEEEDoubles) {
    struct row {
        int i;
        std::uint64_t bits;
    };
    // The top twelve bits hold the sign and the biased exponent: 0x3CA is 970 and 970 - 1023 =
    // -53, so index 3 is 2^-53 and index 4, with 0x3CB, is 2^-52.
    const row rows[] = {{1, 0x0010000000000000ULL},
                        {2, 0x7FEFFFFFFFFFFFFFULL},
                        {3, 0x3CA0000000000000ULL},
                        {4, 0x3CB0000000000000ULL},
                        {5, 0x3FD34413509F79FFULL}};
    for (const row& r : rows) EXPECT_EQ(bits(d1mach(r.i)), r.bits) << "index " << r.i;

    EXPECT_EQ(d1mach(1), std::numeric_limits<double>::min());
    EXPECT_EQ(d1mach(2), std::numeric_limits<double>::max());
    EXPECT_EQ(d1mach(4), std::numeric_limits<double>::epsilon());
    EXPECT_EQ(d1mach(4), 2.0 * d1mach(3));
    EXPECT_EQ(1.0 + d1mach(4), std::nextafter(1.0, 2.0));
    // The volatile read keeps the compiler from folding the logarithm, so log10 is evaluated at
    // run time.
    volatile double two = 2.0;
    EXPECT_EQ(bits(d1mach(5)), bits(std::log10(two)));
}

TEST(MachineConstants, PiIsTheDoubleNearestPi) {
    EXPECT_EQ(bits(d_pi()), 0x400921FB54442D18ULL);
    EXPECT_EQ(d_pi(), 3.141592653589793);
    // Nearer to pi than either neighbour: pi - d_pi() is 1.2246e-16, below
    // half the spacing of doubles at pi (2.22e-16).
    const double rest = static_cast<double>(quadtest::qpi() - quadtest::quad(d_pi()));
    // A positive remainder puts pi above d_pi(), so the neighbour above is the only rival left to
    // rule out.
    EXPECT_GT(rest, 0.0);
    EXPECT_LT(rest, 0.5 * (std::nextafter(d_pi(), 4.0) - d_pi()));
}

TEST(MachineConstants, BothSpellingsAreOneFunction) {
    // Equal addresses demand one function under two names; a wrapper that forwarded the call would
    // return the same values and still fail here.
    EXPECT_EQ(reinterpret_cast<void*>(&d1mach), reinterpret_cast<void*>(&d1mach_));
    EXPECT_EQ(reinterpret_cast<void*>(&d_pi), reinterpret_cast<void*>(&d_pi_));
    const int four = 4;
    EXPECT_EQ(d1mach_(four), d1mach(four));
    EXPECT_EQ(d_pi_(), d_pi());
}

TEST(MachineConstantsDeathTest, IndexOutOfRangeWritesItsLineAndFails) {
    struct row {
        int i;
        const char* line;
    };
    // The index stands right-aligned in ten columns; -2147483647 needs eleven characters, so the
    // field is filled with asterisks.
    const row rows[] = {{0, " D1MACH - I OUT OF BOUNDS         0\n"},
                        {6, " D1MACH - I OUT OF BOUNDS         6\n"},
                        {-1, " D1MACH - I OUT OF BOUNDS        -1\n"},
                        {-2147483647, " D1MACH - I OUT OF BOUNDS**********\n"}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.i);
        QUAD_EXPECT_STOP(d1mach_(r.i), r.line);
    }
}

}  // namespace
