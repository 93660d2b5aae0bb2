#include "farray.h"

#include <gtest/gtest.h>

namespace {

TEST(Farray, ColumnMajorWithOwnLowerBounds) {
    farray<double, 2> a;
    EXPECT_FALSE(a.allocated());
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

TEST(Farray, GrowKeepsContents) {
    farray<int, 1> v;
    v.push_back(3);
    v.push_back(4);
    EXPECT_EQ(v.size(1), 2);
    EXPECT_EQ(v(1), 3);
    EXPECT_EQ(v(2), 4);
    farray<int, 1> copy = v;
    copy(1) = 9;
    EXPECT_EQ(v(1), 3);
}

TEST(Farray, FixedShapes) {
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
