/*
 * Pins down how farray maps indices to storage: bounds chosen per dimension, the first index
 * running fastest, sizes derived from the bounds. The arrays start unallocated and gain storage
 * through allocate or push_back, while mat33 has a fixed shape. Each test builds its own arrays,
 * so their order does not matter.
 */
#include "farray.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(Farray, ColumnMajorWithOwnLowerBounds) {
    farray<double, 2> a;
    EXPECT_FALSE(a.allocated());
    // A bare 4 means bounds 1:4, while bnd{0, 2} covers 0, 1 and 2, hence extent 3.
    a.allocate(bnd{0, 2}, 4);
    EXPECT_TRUE(a.allocated());
    EXPECT_EQ(a.size(1), 3);
    EXPECT_EQ(a.size(2), 4);
    EXPECT_EQ(a.lbound(1), 0);
    EXPECT_EQ(a.ubound(1), 2);
    EXPECT_EQ(a.ubound(2), 4);
    a(1, 2) = 5.0;
    // (1 - 0) + (2 - 1) * 3 = offset 4
    EXPECT_EQ(a.data()[4], 5.0);
    EXPECT_EQ(a.ptr(0, 2) - a.data(), 3);
    a.deallocate();
    EXPECT_FALSE(a.allocated());
    EXPECT_EQ(a.size(), 0);
}

// Bounds at the ends of the integer range (a count read as -2147483649 and
// held as the smallest integer): an upper bound below the lower one is an
// empty array, and the extent is computed without overflow.
TEST(Farray, BoundsAtTheEndsOfTheIntegerRange) {
    constexpr int lowest = std::numeric_limits<int>::min();
    constexpr int highest = std::numeric_limits<int>::max();
    struct bounds_case {
        int lo, hi, extent;
    };
    // For 1 and lowest, hi - lo is -2147483649, one below what a 32-bit int holds.
    for (const bounds_case& c : {bounds_case{1, lowest, 0}, bounds_case{0, lowest, 0}, bounds_case{highest, lowest, 0},
                                 bounds_case{lowest, lowest, 1}, bounds_case{highest, highest, 1},
                                 bounds_case{highest - 1, highest, 2}}) {
        farray<std::string, 1> a;
        a.allocate(bnd{c.lo, c.hi});
        EXPECT_TRUE(a.allocated());
        EXPECT_EQ(a.size(1), c.extent) << c.lo << " " << c.hi;
        EXPECT_EQ(a.size(), c.extent) << c.lo << " " << c.hi;
        if (c.extent > 0) {
            EXPECT_EQ(a.lbound(1), c.lo);
        }
    }
}

TEST(Farray, GrowKeepsContents) {
    farray<int, 1> v;
    v.push_back(3);
    v.push_back(4);
    EXPECT_EQ(v.size(1), 2);
    EXPECT_EQ(v(1), 3);
    EXPECT_EQ(v(2), 4);
    // The copy has its own elements, so writing 9 to it leaves v unchanged.
    farray<int, 1> copy = v;
    copy(1) = 9;
    EXPECT_EQ(v(1), 3);
}

TEST(Farray, FixedShapes) {
    // Values fill column by column, so r(1, 2) has offset 0 + 1 * 3 = 3 and finds the fourth
    // value.
    mat33 r{1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(r(1, 2), 4);
    EXPECT_EQ(r(3, 1), 3);
    EXPECT_EQ(mat33::size(2), 3);
}

#ifdef TARVIK_CHECK_BOUNDS
TEST(FarrayDeathTest, IndexOutsideBoundsAborts) {
    farray<double, 1> v;
    v.allocate(3);
    EXPECT_DEATH(v(4) = 1.0, "outside 1:3");
    farray<double, 1> u;
    EXPECT_DEATH(u(1) = 1.0, "not allocated");
}
#endif

}  // namespace
