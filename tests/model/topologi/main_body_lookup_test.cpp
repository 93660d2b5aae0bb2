/*
 * Exercises the lookup of a main body by name on a list that holds a repeated name and a name with
 * a leading blank. The lookup is not handed the fixture's structure, yet its results are compared
 * by address with the entries there, so it must reach that same list through shared state. That
 * state is reset before the list is filled and again while the structure still exists.
 */
#include <gtest/gtest.h>

#include <string>

#include "model/topologi/topologi_calls.h"
#include "structure_test_support.h"

namespace {

namespace lookup = topologi_mainbody_typesnvars;

class MainBodyLookup : public ::testing::Test {
protected:
    void SetUp() override {
        structure_test::reset_structure();
        for (const char* name : {"tower", "shaft", "tower", " hub"}) {
            topologi_calls::inc_main_body(s);
            s.main_body(s.nmain_body).name = name;
            s.main_body(s.nmain_body).nbodies = s.nmain_body;
        }
    }
    void TearDown() override { structure_test::reset_structure(); }
    topologi_typesnvars::structure_input_type s;
};

TEST_F(MainBodyLookup, FirstMainBodyOfTheNameTrailingBlanksIgnored) {
    EXPECT_EQ(&lookup::get_main_body_input_by_name("tower"), &s.main_body(1));
    EXPECT_EQ(&lookup::get_main_body_input_by_name("shaft   "), &s.main_body(2));
    EXPECT_EQ(&lookup::get_main_body_input_by_name(" hub"), &s.main_body(4));  // leading blanks count
    EXPECT_EQ(&lookup::get_main_body_input_by_name("tower", 4), &s.main_body(1));
    EXPECT_TRUE(lookup::main_body_defined("shaft"));
    EXPECT_FALSE(lookup::main_body_defined("hub"));
    EXPECT_FALSE(lookup::main_body_defined("Tower"));
}

TEST_F(MainBodyLookup, UnknownNameStopsTheRun) {
    auto other_case = [&] { lookup::get_main_body_input_by_name("Tower  "); };
    // The message gives the name without its two trailing blanks.
    EXPECT_STRUCTURE_STOP(other_case(), " *** ERROR *** Main body not found, name: Tower\n1\n");
    // Entry 2 lies beyond a bound of 1, so shaft counts as unknown although the unbounded lookup
    // finds it.
    auto not_yet = [&] { lookup::get_main_body_input_by_name("shaft", 1); };
    EXPECT_STRUCTURE_STOP(not_yet(), "Main body not found, name: shaft");
}

TEST(MainBodyLookupEmpty, NoStructureReadFindsNothing) {
    structure_test::reset_structure();
    EXPECT_FALSE(lookup::main_body_defined("tower"));
    auto any = [] { lookup::get_main_body_input_by_name("tower"); };
    EXPECT_STRUCTURE_STOP(any(), "Main body not found, name: tower");
}

}  // namespace
