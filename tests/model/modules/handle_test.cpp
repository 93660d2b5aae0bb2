/*
 * Checks the registry that exports variables and arrays under a name and a unit and hands them
 * back by name. The table, its count and its capacity are globals shared by the tests, so the
 * fixture empties them before and after each one. The table keeps addresses of test locals, which
 * would dangle if entries outlived their test. A handle aliases its target, so a write on either
 * side shows on the other.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/modules/handle.h"

namespace {

class Handles : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // Count and capacity are cleared together with the array, so they do not describe storage
    // already released.
    static void reset() {
        handle::handles.deallocate();
        handle::nhandles = 0;
        handle::adim = 0;
    }
};

TEST_F(Handles, EmptyRegistryFindsNothing) {
    EXPECT_EQ(handle::handle_get_by_name("anything"), nullptr);
    EXPECT_EQ(handle::handle_get_by_name(""), nullptr);
}

TEST_F(Handles, LookupByNameFirstMatchWins) {
    double first = 1.0, second = 2.0;
    handle::handle_export_var(first, "abc", "NON-DIM");
    handle::handle_export_var(second, "abc", "NON-DIM");
    // Trailing blanks do not count in a lookup, but leading blanks, case and length do.
    const struct {
        const char* name;
        bool found;
    } cases[] = {{"abc", true}, {"abc   ", true}, {" abc", false}, {"ABC", false}, {"ab", false}};
    for (const auto& k : cases) {
        handle_type* h = handle::handle_get_by_name(k.name);
        EXPECT_EQ(h != nullptr, k.found) << "'" << k.name << "'";
        if (h != nullptr) {
            EXPECT_EQ(h->val, &first);
        }
    }
    // Writing through the handle writes the target.
    *handle::handle_get_by_name("abc")->val = 0.5;
    EXPECT_EQ(first, 0.5);
    EXPECT_EQ(handle::handle_get_by_name("abc")->unit, "NON-DIM");
}

TEST_F(Handles, NamesAndUnitsAreCut) {
    double x = 0.0;
    const std::string long_name(100, 'n');
    // The 120-character name is stored cut to 100 and the unit to 10, but the name searched for is
    // not cut, so the full name finds nothing.
    handle::handle_export_var(x, long_name + std::string(20, 'x'), "a unit text that is long");
    EXPECT_EQ(handle::handle_get_by_name(long_name + std::string(20, 'x')), nullptr);
    handle_type* h = handle::handle_get_by_name(long_name);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->name.size(), 100u);
    EXPECT_EQ(h->unit, "a unit tex");
}

TEST_F(Handles, GrowthByTenKeepsTheRegisteredHandles) {
    double v[11];
    for (int i = 0; i < 10; ++i) handle::handle_export_var(v[i], "h" + std::to_string(i + 1), "NON-DIM");
    EXPECT_EQ(handle::adim, 10);
    // Ten exports fill the capacity of 10; the eleventh raises it to 20 and must carry over names
    // and addresses.
    handle::handle_export_var(v[10], "h11", "NON-DIM");
    EXPECT_EQ(handle::adim, 20);
    EXPECT_EQ(handle::nhandles, 11);
    for (int i = 1; i <= 11; ++i) {
        EXPECT_EQ(handle::handles(i).name, "h" + std::to_string(i));
        EXPECT_EQ(handle::handles(i).val, &v[i - 1]);
    }
    for (int i = 12; i <= 20; ++i) {
        EXPECT_EQ(handle::handles(i).val, nullptr);
        EXPECT_TRUE(handle::handles(i).name.empty());
    }
}

TEST_F(Handles, ArrayHandleKeepsTheBoundsOfItsTarget) {
    farray<double, 1> forces;
    // Bounds 0 to 5 give six elements, and the handle must index them from 0 as well.
    forces.allocate(bnd{0, 5});
    handle::handle_export_arr(forces, "Tower base reaction force", "N");
    handle_type* h = handle::handle_get_by_name("Tower base reaction force");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->val, nullptr);
    EXPECT_EQ(h->arr.lb, 0);
    EXPECT_EQ(h->arr.n, 6);
    forces(2) = 4.0;
    EXPECT_EQ(h->arr(2), 4.0);
    h->arr(5) = -1.0;
    EXPECT_EQ(forces(5), -1.0);
}

}  // namespace
