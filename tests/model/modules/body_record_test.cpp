/*
 * Checks how body initialisation lays out a beam body's memory, and how the structure's body list
 * and the lookup by name reach that body. The six frame coordinates come first in each full
 * vector, followed by six for each element's second node; the body and its elements hold views
 * into this storage, not copies. Growing a structure's list also renews the global view
 * body_typesnvars::bodies, which the name lookup searches. That view outlives the local structure,
 * so tests that grow the list empty it again.
 */
#include <gtest/gtest.h>

#include "body_test_support.h"
#include "model/modules/structur.h"
#include "tests/support/test_files.h"

namespace {

using body_test::make_beam;

// Four elements give 4 * 6 = 24 elastic coordinates, and the 6 of the frame make 30. The band rows
// follow min(12, nq): 12 here, but 6 for one element and 0 for none.
TEST(BodyInitialise, CountsViewsAndStartState) {
    body_type b;
    make_beam(b, 4);
    EXPECT_EQ(b.nq, 24);
    EXPECT_EQ(b.nr, 6);
    EXPECT_EQ(b.ntot, 30);
    EXPECT_EQ(b.band_rows, 12);
    // Comparing addresses rather than values shows that the views share the body's storage. The
    // elastic part starts at index 7, right after the frame's six.
    EXPECT_EQ(b.qvr.data(), b.qvall.ptr(1));
    EXPECT_EQ(b.qvr.size(), 6);
    EXPECT_EQ(b.qvq.data(), b.qvall.ptr(7));
    EXPECT_EQ(b.qvq.size(), 24);
    EXPECT_EQ(b.q.data(), b.qall.ptr(7));
    EXPECT_EQ(b.tdot.data(), b.qalldot.ptr(4));
    EXPECT_TRUE(b.rebuild_matrices);
    EXPECT_EQ(b.work_columns, 12);
    EXPECT_EQ(b.workrn.size(2), 12);
    EXPECT_FALSE(b.kadd.allocated());
    EXPECT_FALSE(b.mhyd.allocated());
    EXPECT_FALSE(b.bfackeffqq.allocated());
    EXPECT_EQ(b.euler, (utils::vec4{1.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(b.eulerold, b.euler);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_EQ(b.gmat(i, j), i == j ? 1.0 : 0.0);
            EXPECT_EQ(b.gdot(i, j), 0.0);
        }
    for (const farray<double, 1>* v : {&b.qall, &b.qalldot, &b.qalldot2, &b.predq, &b.predqdot, &b.qres, &b.gres,
                                       &b.totres, &b.inc, &b.qvall, &b.qextall}) {
        ASSERT_EQ(v->size(1), 30);
        for (double x : *v) EXPECT_EQ(x, 0.0);
    }
    for (int e = 1; e <= 4; ++e) EXPECT_EQ(b.elem(e).number, e);

    // Element 3 sees Q(7:12) and Q(13:18); element 2's second node is element
    // 3's first node, and writing through one view shows through the other.
    EXPECT_EQ(b.elem(3).dof1.data(), b.q.data() + 6);
    EXPECT_EQ(b.elem(3).dof2.data(), b.q.data() + 12);
    EXPECT_EQ(b.elem(2).qext2.data(), b.elem(3).qext1.data());
    EXPECT_EQ(b.elem(2).qext2.data(), b.qextq.data() + 6);
    // Element 2's second node starts at q(7), which is qall(13) once the six frame coordinates are
    // counted.
    b.elem(2).dof2(1) = 0.5;
    EXPECT_EQ(b.elem(3).dof1(1), 0.5);
    EXPECT_EQ(b.qall(13), 0.5);

    // Element 1's first node is fixed to the frame; a load put there reaches
    // no coordinate.
    EXPECT_EQ(b.elem(1).dof1.data(), body::zerodof.data());
    EXPECT_EQ(b.elem(1).dofdot21.data(), body::zerodof.data());
    b.elem(1).qext1(2) += 4.0;
    for (double x : b.qextall) EXPECT_EQ(x, 0.0);
    // This vector is shared beyond the body, so the load of 4.0 must not stay in it for later
    // tests.
    body::dummyext.fill(0.0);
}

TEST(BodyInitialise, OneElementNoElementAndRunningIds) {
    body_type one, none, two;
    make_beam(one, 1);
    EXPECT_EQ(one.nq, 6);
    EXPECT_EQ(one.ntot, 12);
    EXPECT_EQ(one.band_rows, 6);
    EXPECT_EQ(one.elem(1).dof2.data(), one.q.data());
    EXPECT_EQ(one.elem(1).dof1.data(), body::zerodof.data());

    body_test::fill_beam(none, 0);
    body::body_initialise(none);
    EXPECT_EQ(none.nq, 0);
    EXPECT_EQ(none.ntot, 6);
    EXPECT_EQ(none.band_rows, 0);
    EXPECT_EQ(none.qvq.size(), 0);
    EXPECT_EQ(none.kqq.size(), 0);

    make_beam(two, 2);
    // Ids are compared only with each other, because bodies made by earlier tests in the same
    // process may have moved the count on.
    EXPECT_EQ(none.id, one.id + 1);
    EXPECT_EQ(two.id, one.id + 2);
    EXPECT_EQ(two.elem(2).id, two.elem(1).id + 1);
}

// Appending bodies moves the records: the list view is renewed, and every
// body's own views still reach its vectors.
TEST(StructureBodies, GrowthKeepsBodiesAndTheirViews) {
    structur_type s;
    structur::inc_body_array(s);
    EXPECT_EQ(s.nbody, 1);
    ASSERT_EQ(body_typesnvars::bodies.size(), 1);
    EXPECT_EQ(&body_typesnvars::bodies(1), &s.body(1));
    EXPECT_EQ(s.body(1).gravity, 9.816);
    EXPECT_EQ(s.body(1).damping_type, "pos");

    make_beam(s.body(1), 3, body_test::beam_data{}, "tower");
    structur::inc_body_array(s);
    make_beam(s.body(2), 2, body_test::beam_data{}, "blade");
    // Set before the next growth, so both the value and the view onto it must survive the move:
    // qall(9) is q(3), the third coordinate of element 1's second node.
    s.body(2).qall(9) = 1.25;
    structur::inc_body_array(s);
    EXPECT_EQ(s.nbody, 3);
    ASSERT_EQ(body_typesnvars::bodies.size(), 3);
    EXPECT_EQ(s.body(1).name, "tower");
    EXPECT_EQ(s.body(3).name, "");
    EXPECT_EQ(s.body(3).nelem, 0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(&body_typesnvars::bodies(i), &s.body(i));
    body_type& b2 = body_typesnvars::bodies(2);
    EXPECT_EQ(b2.elem(1).dof2(3), 1.25);
    b2.elem(2).dof1(2) = -2.0;
    EXPECT_EQ(s.body(2).qall(8), -2.0);
    EXPECT_EQ(s.body(1).elem(2).qext1.data(), s.body(1).qextq.data());
    // The structure dies with this test, and the global view would otherwise point at freed
    // bodies.
    body_typesnvars::bodies = vec_view_t<body_type>{};
}

// Trailing blanks are ignored, capitals count, and the first of two equal names wins. A miss logs
// an error and sets the pointer to null, even if it held a body before.
TEST(BodyLookUp, NamesTrailingBlanksCaseAndDuplicates) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    structur_type s;
    for (const char* name : {"hub", "Blade_1", "Blade_1"}) {
        structur::inc_body_array(s);
        s.body(s.nbody).name = name;
    }
    body_type* found = nullptr;
    body::body_get_from_name(found, "Blade_1   ");
    EXPECT_EQ(found, &s.body(2));
    body::body_get_from_name(found, "hub");
    EXPECT_EQ(found, &s.body(1));
    body::body_get_from_name(found, "blade_1");
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(log.count(" *** ERROR *** Body blade_1 not found\n"), 1);
    body_typesnvars::bodies = vec_view_t<body_type>{};
    body::body_get_from_name(found, "hub");
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(log.count("*** ERROR *** Body hub not found"), 1);
}

}  // namespace
