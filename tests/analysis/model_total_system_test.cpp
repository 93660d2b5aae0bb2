// Sizes of the linear system of an operational point and the layout of the
// controller blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_total_system_mod.h"

namespace {

namespace mts = model_total_system_mod;

// The first argument, 5, counts twice and gives 10 states. The nds states are added unless
// quasi_steady_ds is set, and in these rows ndi counts only with dyninflow 2: the second row gives
// 10 + 12 + 6 = 28, the third 10 + 12 = 22.
TEST(TotalSystemDims, OpenLoopOrderByStateSettings) {
    struct row {
        bool qs_ds;
        int dyninflow;
        int nds, ndi;
        int ndim;
    };
    const std::vector<row> rows = {
        {true, 1, 12, 6, 10}, {false, 2, 12, 6, 28}, {false, 1, 12, 6, 22},
        {true, 2, 12, 6, 16}, {false, 0, 12, 0, 22}, {false, 2, 0, 0, 10},
    };
    system_data::include_controller = false;
    // The -7 is a marker that must survive, because ndim_ase is left alone without a controller.
    // The stale 9 put into ndim_xc before each call must instead be cleared to 0.
    system_data::ndim_ase = -7;
    for (const auto& r : rows) {
        system_data::quasi_steady_ds = r.qs_ds;
        system_data::dyninflow = r.dyninflow;
        system_data::ndim_xc = 9;
        mts::setup_total_system_dims(5, r.nds, r.ndi);
        EXPECT_EQ(system_data::ndim, r.ndim);
        EXPECT_EQ(system_data::ndim_xc, 0);
    }
    EXPECT_EQ(system_data::ndim_ase, -7);
}

TEST(TotalSystemDims, ControllerBlocksLaidOutForTheRegionOfThePoint) {
    using namespace model_data;
    sub_system.deallocate();
    sub_system.allocate(20);
    nsub_system = 3;
    const int nx[3] = {2, 0, 1};
    const char* names[3] = {"filter", "pi", "filter"};
    for (int k = 1; k <= 3; ++k) {
        sub_system(k).nx = nx[k - 1];
        sub_system(k).nu = 1;
        sub_system(k).ny = k == 2 ? 2 : 1;
        sub_system(k).system_name = names[k - 1];
    }
    sub_system(2).input_sysname(1, 2) = "filter";
    sub_system(3).input_sysname(1, 2) = "Filter";
    sub_system(1).input_sysname(1, 2) = "filter";
    is_user_defined_controller = false;
    system_data::include_controller = true;
    system_data::quasi_steady_ds = false;
    system_data::dyninflow = 0;
    // Point 5 sits exactly on the second bound and still counts as region 2, so a bound belongs to
    // the region it opens.
    system_data::inow = 5;
    system_data::iregion1 = 3;
    system_data::iregion2 = 5;
    system_data::iregion3 = 9;
    system_data::ndim_y = 4;
    system_data::ndim_utcl = 2;
    system_data::ndim_ztcl = 3;
    mts::setup_total_system_dims(3, 4, 0);
    EXPECT_EQ(system_data::ndim_xc, 3);
    EXPECT_EQ(system_data::ndim_uc, 3);
    EXPECT_EQ(system_data::ndim_yc, 4);
    EXPECT_EQ(sub_system(1).ix(1, 2), 1);
    EXPECT_EQ(sub_system(1).ix(2, 2), 2);
    // Block 2 has no states, so its index array is empty and block 3 continues at 3, right after
    // the two states of block 1.
    EXPECT_EQ(sub_system(2).ix.size(1), 0);
    EXPECT_EQ(sub_system(3).ix(1, 2), 3);
    EXPECT_EQ(sub_system(2).iy(2, 2), 3);
    EXPECT_EQ(sub_system(2).input_sysno(1, 2), 1);  // the first of two blocks of that name
    EXPECT_EQ(sub_system(1).input_sysno(1, 2), 1);  // a block may feed itself
    EXPECT_EQ(sub_system(3).input_sysno(1, 2), 0);  // names are case-sensitive
    EXPECT_EQ(system_data::ndim_ase, 10 + 3);
    EXPECT_EQ(system_data::ndim_z_ase, 4);
    EXPECT_EQ(system_data::ndim_y_ase, 5);

    // Below the first bound the point is in region 0 whatever the others say.
    system_data::inow = 2;
    system_data::iregion2 = 1;
    mts::setup_total_system_dims(3, 4, 0);
    EXPECT_EQ(sub_system(1).ix(2, 0), 2);
    // This entry was 2 after the first call, so a new layout must also clear the indices left from
    // another region.
    EXPECT_EQ(sub_system(1).ix(2, 2), 0);

    // A controller given by the user brings its own state count.
    is_user_defined_controller = true;
    system_data::nops_x = 6;
    mts::setup_total_system_dims(3, 4, 0);
    EXPECT_EQ(system_data::ndim_ase, 10 + 6);
    // These variables outlive the test, so the controller is switched off again for the tests that
    // follow in the same process.
    is_user_defined_controller = false;
    system_data::include_controller = false;
    nsub_system = 0;
}

}  // namespace
