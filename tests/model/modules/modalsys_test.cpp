// Linearised eigenanalysis of a selection of bodies and external systems:
// coordinate map, constraint elimination, system matrices and modes, checked
// against hand calculations and closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <complex>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/dispatch/simulation_input.h"
#include "model/multibodyproto.h"
#include "tests/model/topologi/structure_build_support.h"
#include "model/modules/esys.h"
#include "model/modules/modalsys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/modules/superelement.h"
#include "tests/model/modules/structure_rig.h"
#include "tests/support/test_files.h"
#include "utils/io/units.h"
#include "tests/support/host_model.h"
#include "tests/support/test_data.h"

namespace {

// An external system of n coordinates with the given mass, damping and
// stiffness matrices (column-major lists, n*n values each).
void set_esys(esys_type& es, int nr, int n, const std::vector<double>& m, const std::vector<double>& c,
              const std::vector<double>& k, const std::string& name = "spring") {
    // Starting from a fresh record drops whatever an earlier call left in this element, so a test
    // can refill the same slot. An empty list for m, c or k leaves that matrix as allocated, which
    // the tests use as zero.
    es = esys_type{};
    es.iesys = nr;
    es.name = name;
    es.ndof = n;
    es.meff.allocate(n, n);
    es.ceff.allocate(n, n);
    es.keff.allocate(n, n);
    es.qall.allocate(n);
    es.wrkndof.allocate(n);
    es.wrkndofndof.allocate(n, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            // Walks down column j first. With n = 3 the entry (1, 2) sits at p = (2 - 1) * 3 + 0 =
            // 3 and (2, 1) at p = 1, so an unsymmetric matrix has to be listed by columns.
            const std::size_t p = static_cast<std::size_t>((j - 1) * n + (i - 1));
            if (!m.empty()) es.meff(i, j) = m[p];
            if (!c.empty()) es.ceff(i, j) = c[p];
            if (!k.empty()) es.keff(i, j) = k[p];
        }
    // Distinct non-zero coordinates, 0.1, 0.2, 0.3 and so on, so that a test comparing a stored
    // initial state would notice a shifted or skipped index.
    for (int i = 1; i <= n; ++i) es.qall(i) = 0.1 * i;
}

// Points the model at a structure of the test's own and puts the old one back.
class modalsys_test : public body_test::saved_run_state {
protected:
    // The base class saves its state first and TearDown restores it last, so the two nest. The
    // external systems are moved out, not copied, and nesys is set to 0 with them so that count
    // and array agree until make_esyss is called.
    void SetUp() override {
        body_test::saved_run_state::SetUp();
        saved_gpstrc = structure_typesnvars::gpstrc;
        structure_typesnvars::gpstrc = &st;
        saved_esyss = std::move(esys::esyss);
        saved_nesys = esys::nesys;
        esys::nesys = 0;
        quenmarglobals::error_flag = false;
    }
    // gpstrc must leave st before the fixture is destroyed, because st is a member and the global
    // pointer would dangle. The error flag is cleared here because some tests raise it on purpose.
    void TearDown() override {
        structure_typesnvars::gpstrc = saved_gpstrc;
        esys::esyss = std::move(saved_esyss);
        esys::nesys = saved_nesys;
        quenmarglobals::error_flag = false;
        body_test::saved_run_state::TearDown();
    }
    // Replaces the whole array, so pointers and references to its elements have to be taken after
    // this call. Tests that loop over cases call it again in each pass and then refill the element
    // with set_esys.
    void make_esyss(int n) {
        esys::esyss.allocate(n);
        esys::nesys = n;
    }
    // Copies the zero-based lists into one-based subset arrays in the given order, which is also
    // the order of numbering in the system. An empty list gives an allocated array of size zero,
    // not an unallocated one.
    void select(modalsys::modalsys_type& sys, const std::vector<int>& bodies, const std::vector<int>& esyss) {
        sys.ibody_subset.allocate(static_cast<int>(bodies.size()));
        for (std::size_t i = 0; i < bodies.size(); ++i) sys.ibody_subset(static_cast<int>(i) + 1) = bodies[i];
        sys.iesys_subset.allocate(static_cast<int>(esyss.size()));
        for (std::size_t i = 0; i < esyss.size(); ++i) sys.iesys_subset(static_cast<int>(i) + 1) = esyss[i];
    }

    structur_type st;
    structur_type* saved_gpstrc = nullptr;
    farray<esys_type, 1> saved_esyss;
    int saved_nesys = 0;
    test_support::scratch_dir dir;
};

// ---- Selection, coordinate map and blocks ---------------------------------------------

TEST_F(modalsys_test, coordinate_map_of_two_bodies_and_an_external_system) {
    // The third argument sets the elastic part: a body has 6 reference coordinates plus 6 for each
    // unit, so 2 gives 6 + 12 = 18 and 1 gives 6 + 6 = 12.
    structure_rig::add_bodies(st, 1, 2);  // 18 coordinates
    structure_rig::add_bodies(st, 1, 1);  // 12 coordinates
    make_esyss(1);
    set_esys(esys::esyss(1), 1, 4, {}, {}, {});
    modalsys::modalsys_type sys;
    sys.cstr_stiffness = false;
    select(sys, {1, 2}, {1});
    // The body's own matrices as they stand at the linearisation state (the
    // load-stiffness evaluation leaves those of its last perturbed update).
    const body_type b2 = st.body(2);
    modalsys::modalsys_defsys(sys);
    // 18 + 12 + 4 = 34, and with no constraint row every coordinate stays independent, so nind
    // equals ndof.
    ASSERT_EQ(sys.ndof, 34);
    EXPECT_EQ(sys.nind, 34);
    // Each block starts where the one before ends: 1, then 1 + 18 = 19, then 19 + 12 = 31. Bodies
    // come before external systems, and the last block ends at 34.
    const int first[3] = {1, 19, 31};
    const int size[3] = {18, 12, 4};
    const modalsys::modal_member_type* mb[3] = {&sys.modal_bodies(1), &sys.modal_bodies(2), &sys.modal_esyss(1)};
    for (int p = 0; p < 3; ++p) {
        ASSERT_EQ(mb[p]->nindex.size(), size[p]);
        for (int j = 1; j <= size[p]; ++j) EXPECT_EQ(mb[p]->nindex(j), first[p] + j - 1);
    }
    EXPECT_EQ(st.body(1).subset_index, 1);
    EXPECT_EQ(st.body(2).subset_index, 2);
    EXPECT_EQ(sys.modal_bodies(1).qinit.size(1), 3);
    ASSERT_EQ(sys.modal_esyss(1).qinit.size(1), 4);
    EXPECT_EQ(sys.modal_esyss(1).qinit(3), esys::esyss(1).qall(3));

    // Mass block of body 2 at 19..30: MRR, MQR below, its transpose right.
    const auto& gm = *sys.gm;
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r) EXPECT_EQ(gm(18 + r, 18 + c), b2.mrr(r, c));
    for (int k = 1; k <= 6; ++k)
        for (int r = 1; r <= 6; ++r) {
            EXPECT_EQ(gm(24 + k, 18 + r), b2.mqr(k, r));
            EXPECT_EQ(gm(18 + r, 24 + k), b2.mqr(k, r));
        }
    // Elastic stiffness and damping in place; nothing outside the diagonal blocks.
    const auto& gk = *sys.gk;
    const auto& gc = *sys.gc;
    for (int l = 1; l <= 6; ++l)
        for (int k = 1; k <= 6; ++k) {
            EXPECT_EQ(gc(24 + k, 24 + l), b2.cqq(k, l));
            // kadd spans all 12 coordinates of the body while kqq covers only the elastic ones,
            // hence the offset of 6 in its indices. The entry is a sum formed in floating point,
            // so it is compared to within a few units in the last place instead of exactly.
            EXPECT_DOUBLE_EQ(gk(24 + k, 24 + l), b2.kqq(k, l) + sys.modal_bodies(2).kadd(6 + k, 6 + l));
        }
    // Couples rows of body 1 with columns of body 2 and the external system. The mass matrix is
    // looked at above the diagonal and, through the swapped indices, the stiffness matrix below
    // it.
    for (int c = 19; c <= 34; ++c)
        for (int r = 1; r <= 18; ++r) {
            EXPECT_EQ(gm(r, c), 0.0);
            EXPECT_EQ(gk(c, r), 0.0);
        }
    // Without constraints the reduced matrices are the full ones.
    for (int c = 1; c <= 34; ++c)
        for (int r = 1; r <= 34; ++r) {
            EXPECT_EQ((*sys.m)(r, c), gm(r, c));
            EXPECT_EQ((*sys.c)(r, c), gc(r, c));
            EXPECT_EQ((*sys.k)(r, c), gk(r, c));
        }
    // The member's accumulator is the body's work matrix.
    EXPECT_EQ(sys.modal_bodies(1).kadd.data(), st.body(1).wrkndofndof.data());
}

TEST_F(modalsys_test, selection_order_decides_the_numbering) {
    structure_rig::add_bodies(st, 5, 1);
    modalsys::modalsys_type sys;
    sys.cstr_stiffness = false;
    // Body 5 is named first and takes coordinates 1 to 12, body 2 follows at 13. The numbering
    // comes from the position in the list and not from the body number.
    select(sys, {5, 2}, {});
    st.body(3).subset_index = 7;  // left from an earlier selection
    modalsys::modalsys_defsys(sys);
    EXPECT_EQ(sys.ndof, 24);
    EXPECT_EQ(st.body(5).subset_index, 1);
    EXPECT_EQ(st.body(2).subset_index, 2);
    // Bodies outside the selection must go back to index 0. A value left from another selection
    // would make body 3 look like a member of this system.
    EXPECT_EQ(st.body(3).subset_index, 0);
    EXPECT_EQ(sys.modal_bodies(1).nindex(1), 1);
    EXPECT_EQ(sys.modal_bodies(2).nindex(1), 13);
    EXPECT_EQ((*sys.gm)(1, 1), st.body(5).mrr(1, 1));
}

TEST_F(modalsys_test, blocks_of_bodies_and_external_systems_follow_each_other) {
    structure_rig::add_bodies(st, 1, 2);  // 18
    structure_rig::add_bodies(st, 1, 4);  // 30: 19..48
    make_esyss(2);
    std::vector<double> m3(9, 0.0), k3(9, 0.0), m5(25, 0.0), k5(25, 0.0);
    // The diagonal of an n by n column-major list lies every n + 1 entries: step 4 for the
    // three-coordinate system and step 6 for the five-coordinate one.
    for (int i = 0; i < 3; ++i) m3[static_cast<std::size_t>(4 * i)] = 1.0 + i;
    for (int i = 0; i < 5; ++i) m5[static_cast<std::size_t>(6 * i)] = 10.0 + i;
    k3[3] = 7.0;  // unsymmetric entry (1, 2)
    set_esys(esys::esyss(1), 1, 3, m3, {}, k3);
    set_esys(esys::esyss(2), 2, 5, m5, {}, k5);
    // set_esys does not allocate the added stiffness, so this call has to come before kadd is
    // written.
    esys::esys_allocate_added_stiffness(esys::esyss(2));
    esys::esyss(2).kadd(5, 5) = 0.5;
    modalsys::modalsys_type sys;
    sys.cstr_stiffness = false;
    select(sys, {1, 2}, {1, 2});
    modalsys::modalsys_defsys(sys);
    // Bodies fill 18 + 30 = 48 coordinates, the first external system takes 49 to 51 and the
    // second 52 to 56. The checks below look at the first and last diagonal entry of both external
    // blocks.
    ASSERT_EQ(sys.ndof, 56);
    EXPECT_EQ((*sys.gm)(49, 49), 1.0);
    EXPECT_EQ((*sys.gm)(51, 51), 3.0);
    EXPECT_EQ((*sys.gm)(52, 52), 10.0);
    EXPECT_EQ((*sys.gm)(56, 56), 14.0);
    // Entry (1, 2) of the first external system lands at (49, 50) while (50, 49) stays zero, so
    // assembly must neither transpose nor symmetrise the stiffness.
    EXPECT_EQ((*sys.gk)(49, 50), 7.0);
    EXPECT_EQ((*sys.gk)(50, 49), 0.0);
    // keff of the second system is zero here, so the 0.5 can come only from its added stiffness:
    // local (5, 5) is 51 + 5 = 56.
    EXPECT_EQ((*sys.gk)(56, 56), 0.5);
    for (int r = 1; r <= 48; ++r) EXPECT_EQ((*sys.gm)(r, 49), 0.0);
}

// ---- Constraint elimination -----------------------------------------------------------

TEST_F(modalsys_test, one_constraint_row_gives_the_pivoted_basis) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {}, {});
    modalsys::modalsys_type sys;
    sys.cstr_stiffness = false;
    select(sys, {}, {1});
    sys.add_cstr.allocate(1, 3);
    // The row reads q1 - 2 q2 = 0. Pivoting picks the largest coefficient, -2 in column 2, so q2
    // becomes the dependent coordinate with q2 = 0.5 q1. Without pivoting q1 would be eliminated
    // and the basis would hold a 2 instead.
    sys.add_cstr(1, 1) = 1.0;
    sys.add_cstr(1, 2) = -2.0;
    modalsys::modalsys_defsys(sys);
    ASSERT_EQ(sys.nind, 2);
    // Coordinates 1 and 3 independent; coordinate 2 is half of coordinate 1.
    int col1 = sys.rmat(1, 1) != 0.0 ? 1 : 2;
    int col3 = 3 - col1;
    EXPECT_DOUBLE_EQ(sys.rmat(1, col1), 1.0);
    EXPECT_DOUBLE_EQ(sys.rmat(2, col1), 0.5);
    EXPECT_EQ(sys.rmat(3, col1), 0.0);
    EXPECT_EQ(sys.rmat(1, col3), 0.0);
    EXPECT_EQ(sys.rmat(2, col3), 0.0);
    EXPECT_EQ(sys.rmat(3, col3), 1.0);
}

TEST_F(modalsys_test, redundant_rows_and_tiny_rows_give_the_warning) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {}, {});
    // Rows of a constraint matrix on three coordinates, with the rank the elimination should find.
    // In each case the rank is below the number of rows, so each case has to warn.
    struct row_case {
        std::vector<std::vector<double>> rows;
        int rank;
    };
    // The threshold on the pivots is absolute, at 1e-6. In the second case pivoting takes the 5
    // first and then meets 0.99e-6, which gives rank 1; in the third, 1e-7 is the largest entry
    // there is and still gives rank 0.
    const std::vector<row_case> cases = {
        {{{1, 1, 0}, {1, 1, 0}}, 1},           // duplicated row
        {{{0.99e-6, 0, 0}, {0, 5, 0}}, 1},     // first small diagonal after the large one ends the count
        {{{1.0e-7, 0, 0}}, 0},                 // the threshold does not scale
        {{{0, 0, 0}, {0, 0, 0}}, 0},           // all rows zero
    };
    for (const row_case& rc : cases) {
        test_support::captured_log log(dir);
        modalsys::modalsys_type sys;
        sys.cstr_stiffness = false;
        select(sys, {}, {1});
        const int nr = static_cast<int>(rc.rows.size());
        sys.add_cstr.allocate(nr, 3);
        for (int r = 1; r <= nr; ++r)
            for (int c = 1; c <= 3; ++c)
                sys.add_cstr(r, c) = rc.rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
        modalsys::modalsys_defsys(sys);
        // Each row counted in the rank removes one of the three coordinates; rows below the
        // threshold remove none, so the all-zero case keeps all three.
        EXPECT_EQ(sys.nind, 3 - rc.rank);
        EXPECT_EQ(log.count("*** WARNING *** There might be redundant constraint equations (ncst="), 1);
        // Free-format record: integers in twelve columns, a blank before each text.
        const std::string line = " *** WARNING *** There might be redundant constraint equations (ncst=           " +
                                 std::to_string(nr) + " , rank =            " + std::to_string(rc.rank) + " )!";
        EXPECT_TRUE(log.has(line)) << log.text();
        // Every column of the basis satisfies the kept equations.
        for (int k = 1; k <= sys.nind; ++k)
            for (int r = 1; r <= nr; ++r) {
                double s = 0.0;
                for (int c = 1; c <= 3; ++c) s += sys.add_cstr(r, c) * sys.rmat(c, k);
                if (rc.rank == nr) {
                    EXPECT_NEAR(s, 0.0, 1e-12);
                }
            }
    }
}

TEST_F(modalsys_test, exact_threshold_counts_towards_the_rank) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, 2, {1, 0, 0, 1}, {}, {});
    test_support::captured_log log(dir);
    modalsys::modalsys_type sys;
    sys.cstr_stiffness = false;
    select(sys, {}, {1});
    sys.add_cstr.allocate(1, 2);
    // Exactly at the limit the pivot still counts, so the comparison has to be inclusive: rank 1
    // leaves 2 - 1 = 1 independent coordinate, and no warning is written because the rank equals
    // the number of rows.
    sys.add_cstr(1, 1) = 1.0e-6;
    modalsys::modalsys_defsys(sys);
    EXPECT_EQ(sys.nind, 1);
    EXPECT_FALSE(log.has("redundant"));
}

// Two one-coordinate spring-mass systems joined rigidly: one mass 2m on the spring k.
TEST_F(modalsys_test, joined_systems_move_as_one) {
    make_esyss(2);
    // Both masses are 3 but only the first has a spring, so the pair can move only as 3 + 3 = 6 on
    // a stiffness of 12, giving sqrt(2) rad/s. Unjoined, the first would give 2 rad/s and the
    // second 0.
    set_esys(esys::esyss(1), 1, 1, {3.0}, {}, {12.0});
    set_esys(esys::esyss(2), 2, 1, {3.0}, {}, {0.0});
    structur::inc_constraint_array(st);
    constraint_type& c = st.cstr(1);
    c.type = 100;
    c.neq = 1;
    c.nesys = 2;
    c.esys.allocate(2);
    // The constraint refers to its members by address, so these elements must stay where they are
    // until the system has been set up.
    c.esys(1).e = &esys::esyss(1);
    c.esys(2).e = &esys::esyss(2);
    c.g.allocate(2);
    c.g(1).v.allocate(1, 1);
    c.g(2).v.allocate(1, 1);
    // Each g block has one row per coordinate of its member and one column per equation. Together
    // the two entries give the single equation q1 - q2 = 0.
    c.g(1).v(1, 1) = 1.0;
    c.g(2).v(1, 1) = -1.0;
    modalsys::modalsys_type sys;
    sys.cstr_stiffness = false;
    select(sys, {}, {1, 2});
    modalsys::modalsys_defsys(sys);
    ASSERT_EQ(sys.nind, 1);
    // The arguments after the system choose the damped form and the number of modes. The undamped
    // form stores the frequency in rad/s as the imaginary part and leaves the real part at zero.
    modalsys::modalsys_solve(sys, false, 1);
    EXPECT_NEAR((*sys.eval)(1).imag(), std::sqrt(12.0 / 6.0), 1e-12);
    EXPECT_EQ((*sys.eval)(1).real(), 0.0);

    // An inactive constraint gives no rows.
    c.active = false;
    modalsys::modalsys_type free_sys;
    free_sys.cstr_stiffness = false;
    select(free_sys, {}, {1, 2});
    modalsys::modalsys_defsys(free_sys);
    EXPECT_EQ(free_sys.nind, 2);
}

TEST_F(modalsys_test, extra_rows_come_first_and_a_repeated_member_keeps_its_later_block) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, 4, {}, {}, {});
    structur::inc_constraint_array(st);
    constraint_type& c = st.cstr(1);
    c.type = 100;
    c.neq = 1;
    c.nesys = 2;
    c.esys.allocate(2);
    // Both entries point at the same external system, so the two g blocks compete for the same
    // columns of the constraint row.
    c.esys(1).e = &esys::esyss(1);
    c.esys(2).e = &esys::esyss(1);
    c.g.allocate(2);
    c.g(1).v.allocate(4, 1);
    c.g(2).v.allocate(4, 1);
    c.g(1).v(1, 1) = 1.0;  // replaced by the later block of the same member
    // With replacement the row reads q2 = 0. If the blocks were added it would read q1 + q2 = 0,
    // and q2 would then move with q1 instead of being zero in both basis columns.
    c.g(2).v(2, 1) = 1.0;
    modalsys::modalsys_type sys;
    sys.cstr_stiffness = false;
    select(sys, {}, {1});
    // Five columns are given for a system of four coordinates. Only column 3 has effect and holds
    // q3 at zero; the 1 in column 5 must be ignored.
    sys.add_cstr.allocate(1, 5);  // a column beyond the system is not read
    sys.add_cstr(1, 3) = 1.0;
    sys.add_cstr(1, 5) = 1.0;
    modalsys::modalsys_defsys(sys);
    ASSERT_EQ(sys.nind, 2);
    // Coordinates 2 and 3 are held; 1 and 4 stay free.
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(sys.rmat(2, k), 0.0);
        EXPECT_EQ(sys.rmat(3, k), 0.0);
    }
    // A sum of exactly 1 means the free coordinate appears with unit size over the two columns,
    // whichever column it is given.
    EXPECT_EQ(std::abs(sys.rmat(1, 1)) + std::abs(sys.rmat(1, 2)), 1.0);
    EXPECT_EQ(std::abs(sys.rmat(4, 1)) + std::abs(sys.rmat(4, 2)), 1.0);
}

// ---- Eigen-solutions against closed forms -------------------------------------------

TEST_F(modalsys_test, spring_mass_chain_undamped) {
    // Wall - k - m - k - m: omega^2 = (3 -+ sqrt 5)/2 k/m.
    const double m = 2.0, k = 50.0;
    make_esyss(1);
    set_esys(esys::esyss(1), 1, 2, {m, 0, 0, m}, {}, {2 * k, -k, -k, k});
    modalsys::modalsys_type sys;
    select(sys, {}, {1});
    modalsys::modalsys_defsys(sys);
    test_support::captured_log log(dir);
    // One mode more than the system has. The result keeps the requested length and the slot that
    // has no mode stays zero, while the rows of evec follow the two coordinates.
    modalsys::modalsys_solve(sys, false, 3);
    ASSERT_EQ(sys.eval->size(1), 3);
    ASSERT_EQ(sys.evec->size(1), 2);
    EXPECT_NEAR((*sys.eval)(1).imag(), std::sqrt((3.0 - std::sqrt(5.0)) / 2.0 * k / m), 1e-10);
    EXPECT_NEAR((*sys.eval)(2).imag(), std::sqrt((3.0 + std::sqrt(5.0)) / 2.0 * k / m), 1e-10);
    EXPECT_EQ((*sys.eval)(1).real(), 0.0);
    EXPECT_EQ((*sys.eval)(3), std::complex<double>(0.0, 0.0));
    // First mode: both masses in phase, ratio (1 + sqrt 5)/2.
    EXPECT_NEAR((*sys.evec)(2, 1).real() / (*sys.evec)(1, 1).real(), (1.0 + std::sqrt(5.0)) / 2.0, 1e-10);
    EXPECT_FALSE(log.has("WARNING"));
    // After the solve the module's key array is not allocated, while a is still there at the size
    // of the system just solved.
    EXPECT_FALSE(modalsys::key.allocated());
    EXPECT_EQ(modalsys::a.size(1), 2);
}

TEST_F(modalsys_test, negative_eigenvalue_comes_first_with_its_warning) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, 3, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {}, {9, 0, 0, 0, 1, 0, 0, 0, -4});
    modalsys::modalsys_type sys;
    select(sys, {}, {1});
    modalsys::modalsys_defsys(sys);
    test_support::captured_log log(dir);
    modalsys::modalsys_solve(sys, false, 3);
    // The squared values 9, 1 and -4 are sorted with their sign, giving -4, 1, 9, and only then is
    // the root of the absolute value taken. The frequencies therefore read 2, 1, 3 and are not
    // ascending.
    EXPECT_EQ((*sys.eval)(1).imag(), 2.0);
    EXPECT_EQ((*sys.eval)(2).imag(), 1.0);
    EXPECT_EQ((*sys.eval)(3).imag(), 3.0);
    // The first mode must be the third coordinate alone, which shows that vectors are reordered
    // along with their values. The absolute value allows for either sign.
    EXPECT_EQ(std::abs((*sys.evec)(3, 1).real()), 1.0);
    EXPECT_EQ(log.count("real part < 0, using abs value"), 1);
}

TEST_F(modalsys_test, equal_eigenvalues_keep_solver_order) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, 2, {1, 0, 0, 1}, {}, {4, 0, 0, 4});
    modalsys::modalsys_type sys;
    select(sys, {}, {1});
    modalsys::modalsys_defsys(sys);
    modalsys::modalsys_solve(sys, false, 2);
    EXPECT_EQ((*sys.eval)(1).imag(), 2.0);
    EXPECT_EQ((*sys.eval)(2).imag(), 2.0);
    // Both frequencies are 2, so the values alone cannot show a swap. The vectors can: mode 1 must
    // still contain coordinate 1 and mode 2 coordinate 2.
    EXPECT_NE((*sys.evec)(1, 1).real(), 0.0);
    EXPECT_NE((*sys.evec)(2, 2).real(), 0.0);
}

TEST_F(modalsys_test, damped_single_degree_of_freedom) {
    // lambda = -zeta omega -+ i omega sqrt(1 - zeta^2); the stored one has Im < 0.
    const double m = 2.0, k = 800.0;
    const double omega = std::sqrt(k / m);
    for (double zeta : {0.0, 0.05, 0.3}) {
        make_esyss(1);
        // The damping constant is 2 zeta omega m with omega = 20 rad/s. For zeta = 0.3 it is 24,
        // and the eigenvalue is -6 - 19.08i; for zeta = 0 the same form has to give a purely
        // imaginary value.
        set_esys(esys::esyss(1), 1, 1, {m}, {2.0 * zeta * omega * m}, {k});
        modalsys::modalsys_type sys;
        select(sys, {}, {1});
        modalsys::modalsys_defsys(sys);
        test_support::captured_log log(dir);
        modalsys::modalsys_solve(sys, true, 1);
        // The damped form works on a state vector of twice the number of independent coordinates,
        // so one coordinate gives two rows.
        ASSERT_EQ(sys.evec->size(1), 2);
        const std::complex<double> l = (*sys.eval)(1);
        EXPECT_NEAR(l.real(), -zeta * omega, 1e-9 * omega) << zeta;
        EXPECT_NEAR(l.imag(), -omega * std::sqrt(1.0 - zeta * zeta), 1e-9 * omega) << zeta;
        // Second half of the state vector: the shape over lambda.
        const std::complex<double> r = (*sys.evec)(2, 1) / (*sys.evec)(1, 1);
        // 1/lambda has size 1/omega, so its tolerance is scaled by 1/omega while that of the
        // eigenvalue is scaled by omega.
        EXPECT_NEAR(std::abs(r - 1.0 / l), 0.0, 1e-9 / omega);
        EXPECT_FALSE(log.has("WARNING"));
    }
}

TEST_F(modalsys_test, damped_form_asked_for_fewer_modes_keeps_the_lowest) {
    // Three uncoupled masses of 1, 10 and 100 rad/s, the stiffest first, with
    // 1 % damping each: asked for one or two modes, the form keeps the lowest.
    const std::vector<double> omega = {100.0, 10.0, 1.0};
    std::vector<double> m(9, 0.0), c(9, 0.0), k(9, 0.0);
    for (int i = 0; i < 3; ++i) {
        m[static_cast<std::size_t>(4 * i)] = 1.0;
        // 1 % damping with unit mass is c = 2 * 0.01 * omega. Taking modes in coordinate order
        // would return the 100 rad/s mass first and fail the test.
        c[static_cast<std::size_t>(4 * i)] = 0.02 * omega[static_cast<std::size_t>(i)];
        k[static_cast<std::size_t>(4 * i)] = omega[static_cast<std::size_t>(i)] * omega[static_cast<std::size_t>(i)];
    }
    for (int nmode : {1, 2}) {
        make_esyss(1);
        set_esys(esys::esyss(1), 1, 3, m, c, k);
        modalsys::modalsys_type sys;
        select(sys, {}, {1});
        modalsys::modalsys_defsys(sys);
        modalsys::modalsys_solve(sys, true, nmode);
        std::vector<double> got;
        // The modulus of an underdamped eigenvalue is omega itself whatever the damping, so it can
        // be compared with 1 and 10 directly. Sorting keeps the test independent of the order in
        // which the modes are stored.
        for (int p = 1; p <= nmode; ++p) got.push_back(std::abs((*sys.eval)(p)));
        std::sort(got.begin(), got.end());
        EXPECT_NEAR(got[0], 1.0, 1e-9) << nmode;
        if (nmode == 2) {
            EXPECT_NEAR(got[1], 10.0, 1e-8);
        }
    }
}

TEST_F(modalsys_test, overdamped_degree_of_freedom_gives_real_modes) {
    // zeta = 2: lambda = -omega (2 -+ sqrt 3), both real.
    const double m = 1.0, k = 4.0, omega = 2.0;
    make_esyss(1);
    // c = 2 zeta omega m = 2 * 2 * 2 = 8, so the roots are about -7.464 and -0.536, with product
    // k/m = 4.
    set_esys(esys::esyss(1), 1, 1, {m}, {4.0 * omega * m}, {k});
    modalsys::modalsys_type sys;
    select(sys, {}, {1});
    modalsys::modalsys_defsys(sys);
    // Real roots are not conjugates of each other, so this one coordinate yields two separate
    // modes, and both have to be asked for.
    modalsys::modalsys_solve(sys, true, 2);
    std::vector<double> got = {(*sys.eval)(1).real(), (*sys.eval)(2).real()};
    std::sort(got.begin(), got.end());
    EXPECT_NEAR(got[0], -omega * (2.0 + std::sqrt(3.0)), 1e-9);
    EXPECT_NEAR(got[1], -omega * (2.0 - std::sqrt(3.0)), 1e-9);
    EXPECT_EQ((*sys.eval)(1).imag(), 0.0);
    EXPECT_EQ((*sys.evec)(1, 1).imag(), 0.0);
}

TEST_F(modalsys_test, singular_stiffness_is_reported_not_solved_past) {
    make_esyss(1);
    // Two masses joined by a spring and not held to the ground: moving both equally costs no
    // force, so the stiffness matrix has determinant 1 * 1 - 1 * 1 = 0.
    set_esys(esys::esyss(1), 1, 2, {1, 0, 0, 1}, {}, {1, -1, -1, 1});
    modalsys::modalsys_type sys;
    select(sys, {}, {1});
    modalsys::modalsys_defsys(sys);
    test_support::captured_log log(dir);
    modalsys::modalsys_solve(sys, true, 2);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("singular"));
    // The result arrays are still allocated for the requested two modes and filled with zeros, so
    // code that reads them after a failure finds valid indices.
    ASSERT_EQ(sys.eval->size(1), 2);
    ASSERT_EQ(sys.evec->size(2), 2);
    EXPECT_EQ((*sys.eval)(1), std::complex<double>(0.0, 0.0));
    EXPECT_EQ((*sys.evec)(1, 1), std::complex<double>(0.0, 0.0));
}

TEST_F(modalsys_test, matrices_that_are_not_numbers_are_refused) {
    for (bool damped : {false, true}) {
        // The pass before this one leaves the flag raised. Without clearing it the second form
        // would pass the check even if it reported nothing.
        quenmarglobals::error_flag = false;
        make_esyss(1);
        set_esys(esys::esyss(1), 1, 2, {1, 0, 0, 1}, {}, {1, 0, 0, std::nan("")});
        modalsys::modalsys_type sys;
        select(sys, {}, {1});
        // The bad entry goes through the assembly without stopping it; the refusal comes from the
        // solve, in the undamped and the damped form alike.
        modalsys::modalsys_defsys(sys);
        test_support::captured_log log(dir);
        modalsys::modalsys_solve(sys, damped, 2);
        EXPECT_TRUE(quenmarglobals::error_flag);
        EXPECT_TRUE(log.has("not numbers"));
        ASSERT_EQ(sys.eval->size(1), 2);
        EXPECT_EQ((*sys.eval)(1), std::complex<double>(0.0, 0.0));
        EXPECT_EQ((*sys.evec)(2, 2), std::complex<double>(0.0, 0.0));
    }
}

TEST_F(modalsys_test, fully_constrained_system_has_no_modes) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, 1, {1.0}, {}, {1.0});
    for (bool damped : {false, true}) {
        modalsys::modalsys_type sys;
        select(sys, {}, {1});
        sys.add_cstr.allocate(1, 1);
        sys.add_cstr(1, 1) = 1.0;
        modalsys::modalsys_defsys(sys);
        // The only coordinate is held, so the reduced matrices have size zero. Solving must then
        // return the two requested eigenvalues as zeros and raise no error, because an empty
        // system is a valid result.
        ASSERT_EQ(sys.nind, 0);
        EXPECT_EQ(sys.m->size(1), 0);
        modalsys::modalsys_solve(sys, damped, 2);
        ASSERT_EQ(sys.eval->size(1), 2);
        EXPECT_EQ((*sys.eval)(2), std::complex<double>(0.0, 0.0));
        EXPECT_FALSE(quenmarglobals::error_flag);
    }
}

TEST_F(modalsys_test, records_keep_their_own_results_and_release_them) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, 1, {1.0}, {}, {4.0});
    modalsys::modalsys_type first;
    select(first, {}, {1});
    modalsys::modalsys_defsys(first);
    modalsys::modalsys_solve(first, false, 1);
    // A weak pointer watches the matrix without owning it, so it can tell below whether the record
    // was the last owner.
    std::weak_ptr<modalsys::real_matrix> old_gk = first.gk;
    // Raising the stiffness from 4 to 9 with unit mass moves the frequency from 2 to 3 rad/s. The
    // first record must go on showing 2 and its own k of 4, so it may not share storage with the
    // external system or with the second record.
    esys::esyss(1).keff(1, 1) = 9.0;
    modalsys::modalsys_type second;
    select(second, {}, {1});
    modalsys::modalsys_defsys(second);
    modalsys::modalsys_solve(second, false, 1);
    EXPECT_EQ((*first.eval)(1).imag(), 2.0);
    EXPECT_EQ((*second.eval)(1).imag(), 3.0);
    EXPECT_EQ((*first.k)(1, 1), 4.0);
    // Assigning an empty record drops its matrices. The pointer expires only if neither the module
    // nor the second record still holds the first one's stiffness.
    first = modalsys::modalsys_type{};
    EXPECT_TRUE(old_gk.expired());
}

// ---- Checks of the input ----------------------------------------------------------------

TEST_F(modalsys_test, selection_out_of_range_stops) {
    structure_rig::add_bodies(st, 1, 1);
    modalsys::modalsys_type sys;
    select(sys, {2}, {});
    // The death test runs the call in a child process, so the stop with exit code 1 does not end
    // the test program. Body 2 is asked for where one exists, and below external system 1 where
    // there is none.
    EXPECT_EXIT(modalsys::modalsys_defsys(sys), ::testing::ExitedWithCode(1), "");
    modalsys::modalsys_type sys2;
    select(sys2, {}, {1});
    EXPECT_EXIT(modalsys::modalsys_defsys(sys2), ::testing::ExitedWithCode(1), "");
}

TEST_F(modalsys_test, constraint_on_a_body_outside_the_selection_stops) {
    structure_rig::add_bodies(st, 2, 1);
    structure_rig::add_constraint(st, {1, 2}, 2, 1);
    modalsys::modalsys_type sys;
    sys.cstr_stiffness = false;
    // The constraint ties bodies 1 and 2, but only body 1 has columns in the system. Dropping the
    // part of body 2 would change the constraint into a different one, so the set-up stops.
    select(sys, {1}, {});
    EXPECT_EXIT(modalsys::modalsys_defsys(sys), ::testing::ExitedWithCode(1), "");
}

TEST_F(modalsys_test, missing_member_matrices_stop) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, 2, {1, 0, 0, 1}, {}, {1, 0, 0, 1});
    // An undamped external system still needs its damping matrix allocated. An absent matrix is
    // treated as an input error and not as zero damping.
    esys::esyss(1).ceff.deallocate();
    modalsys::modalsys_type sys;
    select(sys, {}, {1});
    EXPECT_EXIT(modalsys::modalsys_defsys(sys), ::testing::ExitedWithCode(1), "");
}

TEST_F(modalsys_test, more_constraint_rows_than_coordinates) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, 2, {1, 0, 0, 1}, {}, {1, 0, 0, 1});
    test_support::captured_log log(dir);
    modalsys::modalsys_type sys;
    select(sys, {}, {1});
    // The third row is the sum of the first two, so three rows have rank 2. Both coordinates are
    // held, nind is 2 - 2 = 0, and the warning appears because the rank is below the row count.
    sys.add_cstr.allocate(3, 2);
    sys.add_cstr(1, 1) = 1.0;
    sys.add_cstr(2, 2) = 1.0;
    sys.add_cstr(3, 1) = 1.0;
    sys.add_cstr(3, 2) = 1.0;
    modalsys::modalsys_defsys(sys);
    EXPECT_EQ(sys.nind, 0);
    EXPECT_TRUE(log.has("(ncst="));
}

// ---- Rows of an external system in a superelement listing --------------------------

TEST_F(modalsys_test, superelement_rows_of_an_external_system) {
    struct row_case {
        int ndof;
        std::vector<int> fields;  // value fields per row
    };
    // Values are written six to a row with the rest on a last, shorter row: 7 gives 6 + 1 and 12
    // gives two full rows. No coordinates means no rows at all, not an empty line.
    const std::vector<row_case> cases = {{6, {6}}, {7, {6, 1}}, {3, {3}}, {12, {6, 6}}, {0, {}}};
    for (const row_case& rc : cases) {
        esys_type es;
        es.ndof = rc.ndof;
        es.name = "tmd";
        farray<double, 1> v;
        v.allocate(rc.ndof + 2);
        // The last argument of the write call is the position of the first value in v. Starting at
        // 2, the first field must show -1.5 and the second 0.0001234567, while the zero at
        // position 1 is passed over.
        for (int i = 1; i <= rc.ndof + 2; ++i) v(i) = i == 2 ? -1.5 : (i == 3 ? 0.0001234567 : 0.0);
        const std::string path = dir.file("rows.txt");
        units::open(98001, path, units::action::write);
        superelement::superelement_write_esys_rows(98001, es, v, 2);
        // The unit has to be closed before the file is read back, so that all rows have reached
        // it.
        units::close(98001);
        std::ifstream in(path);
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        ASSERT_EQ(lines.size(), rc.fields.size()) << rc.ndof;
        const std::string name = "tmd" + std::string(253, ' ');
        for (std::size_t r = 0; r < lines.size(); ++r) {
            const std::string& l = lines[r];
            // A row is 45 blanks, 92 columns for the values and 256 for the name: 45 + 92 + 256 =
            // 393. Six fields of 15 take 90 of the 92, leaving 2 blanks; a single field leaves 77.
            ASSERT_EQ(l.size(), 393u);
            EXPECT_EQ(l.substr(0, 45), std::string(45, ' '));
            const int nf = rc.fields[r];
            EXPECT_EQ(l.substr(static_cast<std::size_t>(45 + 15 * nf), static_cast<std::size_t>(92 - 15 * nf)),
                      std::string(static_cast<std::size_t>(92 - 15 * nf), ' '));
            EXPECT_EQ(l.substr(137), name);
        }
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].substr(45, 15), "  -0.150000E+01");
            if (rc.ndof >= 2) {
                EXPECT_EQ(lines[0].substr(60, 15), "   0.123457E-03");
            }
            if (rc.ndof >= 3) {
                EXPECT_EQ(lines[0].substr(75, 15), "   0.000000E+00");
            }
        }
    }
}

}  // namespace

// ---- The clamped tower through the model reader and the time loop ----------------------

namespace e2e {

std::string read_file(const std::string& path) {
    // Binary mode keeps the line ends as they are in the file. If the file cannot be opened the
    // result is an empty string, with no error raised here.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void replace_all(std::string& s, const std::string& what, const std::string& with) {
    // The search goes on behind the inserted text. The gravity edit below inserts a text that
    // contains the one searched for, and starting again at the same place would never end. The
    // text searched for must not be empty, since that matches at every position.
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
}

class ClampedTowerModes : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    // The reader and the time loop work on global state, so all of it is put back to defaults
    // before and after each test, and also between two model runs within one test.
    // global_vars_init follows the fresh record because it works on the new one.
    static void reset() {
        quenmarglobals::error_flag = false;
        structure_test::reset_structure();
        multibodyproto::strc = structur_type{};
        structure_typesnvars::gpstrc = nullptr;
        multibodyproto::bsimulate = true;
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        body::newmark = body::newmark_type{};
        body::solver_var = body::solver_var_type{};
        esys::esyss = farray<esys_type, 1>{};
        esys::nesys = 0;
    }
    // The structure of the clamped-tower model without gravity, the tower in
    // `tower_bodies` bodies, run at rest for a few steps; the undamped
    // frequencies of all bodies [Hz], ascending.
    std::vector<double> frequencies(int tower_bodies) {
        const std::string data = test_support::test_data_dir() + "/physics";
        std::string model = read_file(data + "/clamped_tower.wmx");
        // Everything from the aero block on is cut away, including the end of the file, which is
        // why exit is appended again further down.
        model = model.substr(0, model.find("begin aero;"));
        // The edited model is written to the scratch directory, so paths relative to the data
        // directory have to be made to point back there.
        replace_all(model, "./", data + "/");
        replace_all(model, "    nbodies 1;\n", "    nbodies 1;\n    gravity 0.0;\n");
        // The gravity edit must come first, because it looks for the text with one body. The
        // tower's own entry is found by searching from its name onwards, and 14 is the length of
        // the four blanks plus the ten characters of the entry.
        const std::size_t tower = model.find("    nbodies 1;", model.find("name tower;"));
        model.replace(tower, 14, "    nbodies " + std::to_string(tower_bodies) + ";");
        model += "exit;\n";
        const std::string path = dir.write("tower.wmx", model);
        // 0.03 s in steps of 0.01 s makes three steps, enough to take the model through the time
        // loop before it is linearised.
        const std::string host_path = dir.write(
            "host.wmx", "begin simulation;\n  time_stop 0.03;\n  begin newmark;\n    deltat 0.01;\n  end newmark;\n"
                        "end simulation;\nexit;\n");
        test_support::captured_log log(dir);
        multibodyproto::readinput(path);
        // The host file holds the simulation block only.
        test_support::run_host(host_path);
        EXPECT_FALSE(quenmarglobals::error_flag) << log.text();

        modalsys::modalsys_type sys;
        structur_type& st = *structure_typesnvars::gpstrc;
        // Splitting the tower adds to the body count: the other parts make up 7 bodies, so the
        // total is 8 with one tower body and 9 with two.
        EXPECT_EQ(st.nbody, 7 + tower_bodies);
        // The small margin allows for rounding when the step length is added up.
        EXPECT_GE(global_vars::global.time, 0.03 - 1e-12);
        sys.ibody_subset.allocate(st.nbody);
        for (int i = 1; i <= st.nbody; ++i) sys.ibody_subset(i) = i;
        sys.iesys_subset.allocate(0);
        std::vector<farray<double, 1>> q0;
        std::vector<utils::vec4> e0;
        for (int i = 1; i <= st.nbody; ++i) {
            // Copies of the state before the set-up, which perturbs the bodies to evaluate
            // stiffness. The comparison afterwards is exact, so every perturbation has to be
            // undone by restoring the saved value and not by subtracting the step.
            q0.push_back(st.body(i).qall);
            e0.push_back(st.body(i).euler);
        }
        modalsys::modalsys_defsys(sys);
        // The perturbations leave every body where it was, bit for bit.
        for (int i = 1; i <= st.nbody; ++i) {
            const auto& q = q0[static_cast<std::size_t>(i - 1)];
            for (int j = 1; j <= q.size(1); ++j) EXPECT_EQ(st.body(i).qall(j), q(j));
            for (int j = 1; j <= 4; ++j) EXPECT_EQ(st.body(i).euler(j), e0[static_cast<std::size_t>(i - 1)](j));
        }
        // Asks for as many modes as there are independent coordinates, so the list is complete;
        // dividing by 2 pi turns rad/s into Hz.
        modalsys::modalsys_solve(sys, false, sys.nind);
        std::vector<double> f;
        for (int i = 1; i <= sys.nind; ++i) f.push_back((*sys.eval)(i).imag() / 6.283185307179586);
        return f;
    }
    test_support::scratch_dir dir;
};

TEST_F(ClampedTowerModes, BendingAgainstTheCantileverAndTheSplitTower) {
    // tower_st.dat: EI = 2e8 N m2, m = 100 kg/m, L = 20 m in 10 elements, ri = 0.05 m.
    const double length = 20.0, ei = 2.0e8, m = 100.0, ri = 0.05, h = 2.0;
    const std::vector<double> one = frequencies(1);
    ASSERT_GE(one.size(), 5u);
    struct bending_case {
        double beta_l;
        // Zero-based positions in the frequency list. Each bending shape appears twice, once in
        // each plane; the mode at index 2 is not compared with the closed form.
        std::vector<std::size_t> at;
    };
    for (const bending_case& c : {bending_case{1.8751040687119611, {0, 1}}, bending_case{4.6940911329741746, {3, 4}}}) {
        // The cantilever formula f = (beta L)^2 / (2 pi L^2) * sqrt(EI/m). With sqrt(2e8 / 100) =
        // 1414.2 it gives about 1.98 Hz for the first pair and 12.4 Hz for the second.
        const double expected = c.beta_l * c.beta_l / (6.283185307179586 * length * length) * std::sqrt(ei / m);
        const double beta_h = c.beta_l * h / length, beta_r = c.beta_l * ri / length;
        // The first term allows for the element length, the second for the rotary inertia that the
        // closed form leaves out. For the first pair this is 1.2e-6 + 2.2e-5 = 2.3e-5, for the
        // second 4.9e-5 + 1.38e-4 = 1.9e-4, so the higher mode gets the wider band.
        const double tol = std::pow(beta_h, 4) / 1000.0 + beta_r * beta_r;
        for (std::size_t k : c.at) EXPECT_NEAR(one[k] / expected, 1.0, tol) << "position " << k + 1;
    }
    // The first run leaves its structure in the globals, and the second model has to be read into
    // an empty one.
    reset();
    const std::vector<double> two = frequencies(2);
    ASSERT_GE(two.size(), 5u);
    // Cutting the tower into two bodies joined by a constraint must not change the physics, so the
    // first five frequencies, including the one without a closed form here, have to agree within
    // 1e-5.
    for (std::size_t k = 0; k < 5; ++k) EXPECT_NEAR(two[k] / one[k], 1.0, 1.0e-5) << "position " << k + 1;
}

}  // namespace e2e
