/*
 * Looks up positions on a named main body (a node, a node with an element end, an element, a
 * distance) and compares the body pointer and local number that come back. The fixture splits "mb"
 * into two bodies and keeps their addresses, so a result is checked by identity. The case tables
 * centre on the junction node, which belongs to both bodies, and on values outside the range.
 * Failures take two paths: some lookups log a line and return a null body, others end the run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "structure_build_support.h"

namespace {

namespace lookup = topologi_mainbody_typesnvars;

// Main body "mb" of two bodies with three elements each (nodes 1 to 7) on a
// straight line with R = 0, 1, ..., 6; and "empty", without bodies.
class BodyLookup : public structure_build::structure_fixture {
protected:
    void SetUp() override {
        structure_fixture::SetUp();
        structure_build::add_main_body(input(), "first", structure_build::z_points(3), 1);
        structure_build::add_main_body(input(), "mb", structure_build::z_points(7), 2);
        structure_build::add_main_body(input(), "empty", structure_build::z_points(3), 0);
        // The split has to follow the three additions, as it creates the bodies in input order.
        // "first" takes body 1, so "mb" owns bodies 2 and 3, and a lookup that ignored the
        // preceding main body would return the wrong pointer.
        split();
        b1 = &strc.body(2);
        b2 = &strc.body(3);
    }
    body_type* b1 = nullptr;
    body_type* b2 = nullptr;
};

// Node 4 is both node 4 of the first body and node 1 of the second; prefer_next decides. Node 7
// has no next body, so the flag changes nothing there. In the second body the local number is the
// node minus 3: 5 gives 2.
TEST_F(BodyLookup, BodyNodeOfAMainBodyNode) {
    const struct {
        int node;
        bool prefer_next;
        int body;  // 1, 2 or 0 for none
        int body_node;
    } cases[] = {
        {1, false, 1, 1}, {3, false, 1, 3}, {4, false, 1, 4}, {4, true, 2, 1},
        {5, false, 2, 2}, {7, false, 2, 4}, {7, true, 2, 4},
    };
    for (const auto& c : cases) {
        body_type* b = nullptr;
        int n = -1;
        // The trailing blanks in the name must not prevent the match.
        lookup::get_bodynnode_by_mbdy_namennode("mb  ", c.node, c.prefer_next, b, n);
        EXPECT_EQ(b, c.body == 1 ? b1 : b2) << c.node << c.prefer_next;
        EXPECT_EQ(n, c.body_node) << c.node << c.prefer_next;
    }
}

TEST_F(BodyLookup, NodeOutsideTheMainBodyGivesNoBodyAndALine) {
    structure_test::captured_log log(dir);
    for (int node : {8, 0, -3}) {
        // Starts on a real body, so the null below proves that the lookup cleared it.
        body_type* b = b1;
        int n = 0;
        lookup::get_bodynnode_by_mbdy_namennode("mb", node, false, b, n);
        EXPECT_EQ(b, nullptr);
    }
    EXPECT_EQ(log.count(" *** ERROR *** Error finding body based on main body name and node number, name: mb node:"), 3);
    EXPECT_TRUE(log.has("name: mb node:           8"));
}

// The requested end is a preference. Node 4 as end 1 starts element 1 of the second body, as end 2
// it closes element 3 of the first. Node 7 starts no element, so asking for end 1 still returns
// end 2.
TEST_F(BodyLookup, ElementAndEndOfAMainBodyNode) {
    const struct {
        int node, end;
        int body, elem, elem_end;
    } cases[] = {
        {4, 1, 2, 1, 1}, {4, 2, 1, 3, 2}, {1, 1, 1, 1, 1}, {7, 1, 2, 3, 2}, {7, 2, 2, 3, 2}, {2, 2, 1, 1, 2},
        {0, 2, 1, 1, 0},  // nodes below 2: element 1 with end n (the frame origin for node 0)
    };
    for (const auto& c : cases) {
        body_type* b = nullptr;
        int e = 0, end = 0;
        lookup::get_bodynelemnnode_by_mbdy_namennode("mb", c.node, c.end, b, e, end);
        EXPECT_EQ(b, c.body == 1 ? b1 : b2) << c.node << " " << c.end;
        EXPECT_EQ(e, c.elem) << c.node << " " << c.end;
        EXPECT_EQ(end, c.elem_end) << c.node << " " << c.end;
    }
    // Unlike the plain node lookup, this one ends the run for a node past the last.
    auto beyond = [&] {
        body_type* b = nullptr;
        int e = 0, end = 0;
        lookup::get_bodynelemnnode_by_mbdy_namennode("mb", 8, 1, b, e, end);
    };
    EXPECT_STRUCTURE_STOP(beyond(), "Error finding body based on main body name and node number, name: mb node:",
                          "\n1\n");
    auto no_body = [&] {
        body_type* b = nullptr;
        int e = 0, end = 0;
        lookup::get_bodynelemnnode_by_mbdy_namennode("empty", 1, 1, b, e, end);
    };
    EXPECT_STRUCTURE_STOP(no_body(), "name: empty node:", "\n1\n");
}

// An element has one owner, so no preference is needed: element 4 is 3 elements of the first body
// plus 1.
TEST_F(BodyLookup, BodyElementOfAMainBodyElement) {
    body_type* b = nullptr;
    int e = 0;
    lookup::get_bodynelem_by_mbdy_namenelemnr("mb", 4, b, e);
    EXPECT_EQ(b, b2);
    EXPECT_EQ(e, 1);
    lookup::get_bodynelem_by_mbdy_namenelemnr("mb", 3, b, e);
    EXPECT_EQ(b, b1);
    EXPECT_EQ(e, 3);
    structure_test::captured_log log(dir);
    for (int m : {7, 0}) {
        lookup::get_bodynelem_by_mbdy_namenelemnr("mb", m, b, e);
        EXPECT_EQ(b, nullptr);
    }
    EXPECT_EQ(log.count("*** ERROR *** Error finding body based on main body name and element number, name: mb node:"),
              2);
}

// Elements have length 1, so 4.25 lies 0.25 into element 5, which is element 2 of the second body.
// The junction at 3.0 goes to the later body, and distances past 6 stay at the end of the last
// element.
TEST_F(BodyLookup, ElementAndPositionOfADistance) {
    const struct {
        double s;
        int body, elem;
        double pos;
    } cases[] = {
        {2.5, 1, 3, 0.5}, {3.0, 2, 1, 0.0}, {6.0, 2, 3, 1.0}, {9.0, 2, 3, 1.0}, {0.0, 1, 1, 0.0}, {4.25, 2, 2, 0.25},
        {-1.0, 1, 1, 0.0},  // before the first node: the start of the main body
    };
    for (const auto& c : cases) {
        body_type* b = nullptr;
        int e = 0;
        double pos = -1.0;
        lookup::get_bodynelem_by_mbdy_name_r("mb", c.s, b, e, pos);
        EXPECT_EQ(b, c.body == 1 ? b1 : b2) << c.s;
        EXPECT_EQ(e, c.elem) << c.s;
        EXPECT_DOUBLE_EQ(pos, c.pos) << c.s;
    }
    // A distance that is not a number lands on the end, never unset.
    body_type* b = nullptr;
    int e = 0;
    double pos = -1.0;
    lookup::get_bodynelem_by_mbdy_name_r("mb", std::numeric_limits<double>::quiet_NaN(), b, e, pos);
    EXPECT_EQ(b, b2);
    EXPECT_EQ(e, 3);
    EXPECT_EQ(pos, 1.0);

    structure_test::captured_log log(dir);
    // b still points at the second body from the call above, so null has to come from this one.
    lookup::get_bodynelem_by_mbdy_name_r("empty", 1.0, b, e, pos);
    EXPECT_EQ(b, nullptr);
    EXPECT_TRUE(log.has(" *** ERROR *** Error finding body based on main body name and disstance s, name: empty s:"));
}

// Names are compared with case: "MB" does not find "mb".
TEST_F(BodyLookup, UnknownMainBodyEndsTheRun) {
    auto unknown = [&] {
        body_type* b = nullptr;
        int n = 0;
        lookup::get_bodynnode_by_mbdy_namennode("MB", 1, false, b, n);
    };
    EXPECT_STRUCTURE_STOP(unknown(), "*** ERROR *** Main body not found, name: MB", "\n1\n");
}

}  // namespace
