#include <gtest/gtest.h>

#include <string>

#include "tests/model/dll/dll_test_support.h"
#include "model/dispatch/dll_action.h"
#include "model/windturb/windturb_typesnvars.h"

namespace {

using namespace dll_test;

class DllActions : public ::testing::Test {
protected:
    state_guard state;
    scratch_dir dir;
    action_list_type list;
    wind_data_type saved_wind = windturb_typesnvars::gwsd;
    void TearDown() override { windturb_typesnvars::gwsd = saved_wind; }

    void read(const std::string& lines) {
        snippet_reader r(dir, "begin actions ;\n" + lines + "end actions ;\n");
        dll_action::dll_action_input(r.mf, list);
    }
    static farray<double, 1> values(int n) {
        farray<double, 1> v;
        v.allocate(n);
        for (int k = 1; k <= n; ++k) v(k) = 10.0 * k;
        return v;
    }
};

// Each line goes to the reader of its group; record k takes value k, and
// values beyond the last record are only kept.
TEST_F(DllActions, GroupsInLineOrderTakeTheirValues) {
    captured_log log(dir);
    read("  general printvar ;\n  wind windspeed_u ;\n  esys control sys_a ;\n  ext_sys control sys_b ;\n"
         "  bogus 1 ;\n\n  general ignore 2 ;\n  wind winddir ;\n");
    ASSERT_EQ(list.count, 7);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line "), 1);
    EXPECT_TRUE(log.has("Actions commands read"));
    EXPECT_EQ(list.sensor(3).words(1), "esys");
    EXPECT_EQ(list.sensor(4).words(1), "ext_sys");

    const farray<double, 1> v = values(9);
    dll_action::dll_action_call(list, v);
    EXPECT_TRUE(log.has("local_test_var = 10.0000000000000"));
    EXPECT_EQ(windturb_typesnvars::gwsd.action_windspeed_u, 20.0);
    // Both spellings reach the external systems, which know neither name.
    EXPECT_TRUE(log.has("*** ERROR *** In extsys actions, sys_a not found - error"));
    EXPECT_TRUE(log.has("*** ERROR *** In extsys actions, sys_b not found - error"));
    EXPECT_EQ(windturb_typesnvars::gwsd.action_winddir, 70.0);
    EXPECT_EQ(log.count("local_test_var ="), 1);
}

// The aero applier moves on by itself; the next record takes the next value.
TEST_F(DllActions, AeroPrintvarThenWind) {
    captured_log log(dir);
    read("  aero printvar ;\n  wind windspeed_u ;\n");
    ASSERT_EQ(list.count, 2);
    dll_action::dll_action_call(list, values(3));
    EXPECT_EQ(windturb_typesnvars::gwsd.action_windspeed_u, 20.0);
    EXPECT_EQ(log.count("local_test_var ="), 1);
}

TEST_F(DllActions, SecondSubBlockReplacesTheFirst) {
    captured_log log(dir);
    read("  general printvar ;\n  general printvar ;\n");
    EXPECT_EQ(list.count, 2);
    read("  wind winddir ;\n");
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.sensor(1).words(1), "wind");
    read("");
    EXPECT_EQ(list.count, 0);
    dll_action::dll_action_call(list, values(2));  // nothing to apply
    EXPECT_FALSE(log.has("local_test_var"));
}

// Values beyond the number the library returns (a guard element) are never
// handed to a record.
TEST_F(DllActions, RecordsBeyondTheReturnedValuesTakeNothing) {
    captured_log log(dir);
    read("  wind windspeed_u ;\n  wind winddir ;\n");
    windturb_typesnvars::gwsd.action_winddir = -1.0;
    dll_action::dll_action_call(list, values(2), 1);
    EXPECT_EQ(windturb_typesnvars::gwsd.action_windspeed_u, 10.0);
    EXPECT_EQ(windturb_typesnvars::gwsd.action_winddir, -1.0);  // not applied
}

}  // namespace
