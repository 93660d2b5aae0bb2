// Node numbering, constraint rows and constraint elimination of the
// eigenanalysis of the structure's bodies.
#include "model/modules/modal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "tests/model/modules/structure_rig.h"
#include "tests/support/test_files.h"

namespace {

// A body record with what the numbering and the constraint rows read: nelem
// elements of length len along frame axis 3, the frame at origin with axes amat.
void bare_body(body_type& b, int nelem, const vec3& origin = vec3{}, double len = 1.0,
               const mat33& amat = mat33{1, 0, 0, 0, 1, 0, 0, 0, 1}) {
    b.nelem = nelem;
    b.qall.allocate(6 + 6 * nelem);
    b.r = vec_view{b.qall.data(), 3};
    for (int k = 1; k <= 3; ++k) b.r(k) = origin(k);
    b.amat.allocate(3, 3);
    for (int k = 1; k <= 3; ++k)
        for (int l = 1; l <= 3; ++l) b.amat(k, l) = amat(k, l);
    if (nelem > 0) b.elem.allocate(nelem);
    for (int e = 1; e <= nelem; ++e) {
        b.elem(e).geometry.r1 = vec3{0.0, 0.0, (e - 1) * len};
        b.elem(e).geometry.r12 = vec3{0.0, 0.0, len};
    }
}

// A structure of bodies with the given element counts, room for ncstr constraints.
void make_structure(structur_type& s, const std::vector<int>& nelems, int ncstr) {
    s.nbody = static_cast<int>(nelems.size());
    s.body.allocate(s.nbody);
    for (int i = 1; i <= s.nbody; ++i) bare_body(s.body(i), nelems[static_cast<std::size_t>(i - 1)]);
    s.ncstr = ncstr;
    if (ncstr > 0) s.cstr.allocate(ncstr);
}

// Sets constraint j: type, bodies (indices, 0: none), nodes, fix values.
void set_constraint(structur_type& s, int j, int type, int b1, int m1, int b2, int m2,
                    const std::vector<double>& fix = {}) {
    constraint_type& c = s.cstr(j);
    c.type = type;
    c.nbodies = b2 > 0 ? 2 : 1;
    c.body.allocate(c.nbodies);
    c.body(1).b = &s.body(b1);
    if (b2 > 0) c.body(2).b = &s.body(b2);
    c.node.allocate(2);
    c.node(1) = m1;
    c.node(2) = m2;
    if (!fix.empty()) {
        c.fix.allocate(static_cast<int>(fix.size()));
        for (int k = 1; k <= c.fix.size(1); ++k) c.fix(k) = fix[static_cast<std::size_t>(k - 1)];
    }
}

// Nonzero entries of row r of gmat as (column, value).
std::vector<std::pair<int, double>> row_entries(const farray<double, 2>& g, int r) {
    std::vector<std::pair<int, double>> out;
    for (int j = 1; j <= g.size(2); ++j)
        if (g(r, j) != 0.0) out.emplace_back(j, g(r, j));
    return out;
}

using entries = std::vector<std::pair<int, double>>;

}  // namespace

TEST(ModalNumbering, BodiesOfTwoNoneAndThreeElements) {
    structur_type s;
    make_structure(s, {2, 0, 3}, 0);
    modal::modal_nindex.deallocate();
    EXPECT_FALSE(modal::modal_indexfound(1));
    modal::modal_replacenodeindex(1, 2);  // nothing to change before an analysis

    EXPECT_EQ(modal::modal_number_nodes(s), 8);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(s.body(i).modal_number, i);
    ASSERT_EQ(modal::modal_nindex.size(1), 8);
    const std::vector<std::vector<int>> sections{{1, 2, 3}, {4}, {5, 6, 7, 8}};
    for (int i = 1; i <= 3; ++i) {
        const auto& sec = sections[static_cast<std::size_t>(i - 1)];
        ASSERT_EQ(modal::modal_bodies(i).nindex.size(), static_cast<int>(sec.size()));
        EXPECT_EQ(modal::modal_bodies(i).b, &s.body(i));
        for (int k = 1; k <= static_cast<int>(sec.size()); ++k)
            EXPECT_EQ(modal::modal_bodies(i).nindex(k), sec[static_cast<std::size_t>(k - 1)]);
    }
    for (int nr : {0, 9}) EXPECT_FALSE(modal::modal_indexfound(nr)) << nr;
    for (int nr : {1, 8}) EXPECT_TRUE(modal::modal_indexfound(nr)) << nr;

    // Replacing global node 3 shows in the first body's section.
    modal::modal_replacenodeindex(3, 1);
    EXPECT_EQ(modal::modal_nindex(1), 1);
    EXPECT_EQ(modal::modal_nindex(3), 1);
    EXPECT_FALSE(modal::modal_indexfound(3));
    EXPECT_EQ(modal::modal_bodies(1).nindex(3), 1);
    modal::modal_replacenodeindex(42, 5);
    EXPECT_EQ(modal::modal_nindex(5), 5);

    // A later structure gives the index its new size.
    structur_type s2;
    make_structure(s2, {1}, 0);
    EXPECT_EQ(modal::modal_number_nodes(s2), 2);
    EXPECT_EQ(modal::modal_nindex.size(1), 2);
    EXPECT_FALSE(modal::modal_indexfound(3));
}

TEST(ModalConstraintRows, TypesInOrderAndNodeOfThirdBody) {
    structur_type s;
    make_structure(s, {2, 0, 3}, 5);
    // fix0 on body 1; node-to-node link of node 3 of body 1 and node 2 of body 3;
    // a locked rotation; a user constraint and a type 5 that add nothing.
    set_constraint(s, 1, 3, 1, 2, 0, 0);
    set_constraint(s, 2, 100, 1, 1, 3, 1);
    set_constraint(s, 3, 4, 1, 3, 3, 2);
    set_constraint(s, 4, 5, 1, 1, 3, 1);
    set_constraint(s, 5, 6, 1, 3, 3, 2, {0, 2, 0, 0, 0, 3});
    // Body 3 two metres along global y, its nodes along z.
    s.body(3).r(2) = 2.0;
    const int nnode = modal::modal_number_nodes(s);
    farray<double, 2> g;
    const int nrow = modal::modal_constraint_rows(s, nnode, g);
    ASSERT_EQ(nrow, 10);
    ASSERT_EQ(g.size(1), 48);
    ASSERT_EQ(g.size(2), 48);

    // Rows 1-6: the first node of body 1 (DOFs 1-6), whatever the node given.
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(row_entries(g, k), (entries{{k, 1.0}})) << k;

    // Rows 7-9: node 3 of body 1 (global 3, DOFs 13-18) at (0, 0, 2), node 2
    // of body 3 (global 6, DOFs 31-36) at (0, 2, 1): rg12 = (0, 2, -1).
    // Row k: u1_k - u2_k - (rg12 x theta1)_k.
    EXPECT_EQ(row_entries(g, 7), (entries{{13, 1.0}, {17, -1.0}, {18, -2.0}, {31, -1.0}}));
    EXPECT_EQ(row_entries(g, 8), (entries{{14, 1.0}, {16, 1.0}, {32, -1.0}}));
    EXPECT_EQ(row_entries(g, 9), (entries{{15, 1.0}, {16, 2.0}, {33, -1.0}}));

    // Row 10: (0, 2, 0) x (0, 0, 3) normalised is (1, 0, 0).
    EXPECT_EQ(row_entries(g, 10), (entries{{16, 1.0}, {34, -1.0}}));
    for (int r = 11; r <= 48; ++r) EXPECT_TRUE(row_entries(g, r).empty()) << r;
}

TEST(ModalConstraintRows, ClampsAndOddCases) {
    structur_type s;
    make_structure(s, {1, 2}, 6);
    set_constraint(s, 1, 2, 2, 3, 0, 0);                                 // fix2: translations of node 1 of body 2
    set_constraint(s, 2, 6, 2, 3, 0, 0, {0, 0, 1, 1, 0, 0});              // rotation against the ground
    set_constraint(s, 3, 13, 1, 2, 2, 1, {9, 1, 0, 0, 0, 1, 0});          // imposed angle: z axis locked
    set_constraint(s, 4, 12, 1, 2, 2, 1, {9, 1, 0, 0, 2, 0, 0});          // parallel vectors: zero row
    set_constraint(s, 5, 4, 1, 2, 0, 0);                                  // position against the ground
    set_constraint(s, 6, 4, 1, 2, 2, 1);                                  // coincident nodes
    s.body(2).r(3) = 1.0;
    const int nnode = modal::modal_number_nodes(s);
    farray<double, 2> g;
    ASSERT_EQ(modal::modal_constraint_rows(s, nnode, g), 12);
    // Body 2 starts at global node 3 (DOFs 13-18); its node 3 is global 5 (DOFs 25-30).
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(row_entries(g, k), (entries{{12 + k, 1.0}})) << k;
    EXPECT_EQ(row_entries(g, 4), (entries{{29, 1.0}}));  // (0,0,1) x (1,0,0) = (0,1,0) at node 5
    EXPECT_EQ(row_entries(g, 5), (entries{{12, 1.0}, {18, -1.0}}));
    EXPECT_TRUE(row_entries(g, 6).empty());
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(row_entries(g, 6 + k), (entries{{6 + k, 1.0}})) << k;
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(row_entries(g, 9 + k), (entries{{6 + k, 1.0}, {12 + k, -1.0}})) << k;
}

TEST(ModalConstraintRows, MoreRowsThanDofsEnlargeTheMatrix) {
    structur_type s;
    make_structure(s, {0}, 2);
    set_constraint(s, 1, 3, 1, 1, 0, 0);
    set_constraint(s, 2, 3, 1, 1, 0, 0);
    const int nnode = modal::modal_number_nodes(s);
    farray<double, 2> g;
    ASSERT_EQ(modal::modal_constraint_rows(s, nnode, g), 12);
    EXPECT_EQ(g.size(1), 12);
    EXPECT_EQ(g.size(2), 6);
    farray<double, 2> rmat;
    EXPECT_EQ(modal::modal_eliminate(6, 12, g, rmat), 0);
}

TEST(ModalElimination, SingleRowAndRepeatedRow) {
    for (int copies : {1, 2}) {
        farray<double, 2> g;
        g.allocate(6, 6);
        for (int r = 1; r <= copies; ++r) {
            g(r, 1) = 2.0;
            g(r, 2) = -1.0;
        }
        farray<double, 2> rmat;
        ASSERT_EQ(modal::modal_eliminate(6, copies, g, rmat), 5) << copies;
        ASSERT_EQ(rmat.size(1), 6);
        ASSERT_EQ(rmat.size(2), 5);
        const double expect[6][5] = {{0.5, 0, 0, 0, 0}, {1, 0, 0, 0, 0}, {0, 1, 0, 0, 0},
                                     {0, 0, 1, 0, 0},   {0, 0, 0, 1, 0}, {0, 0, 0, 0, 1}};
        for (int i = 1; i <= 6; ++i)
            for (int j = 1; j <= 5; ++j) EXPECT_NEAR(rmat(i, j), expect[i - 1][j - 1], 1e-14) << i << " " << j;
    }
}

TEST(ModalElimination, RankToleranceIsAbsolute) {
    struct row_case {
        double value;
        int n;
    };
    for (const row_case rc : {row_case{0.9e-12, 3}, row_case{1e-12, 2}, row_case{1.0, 2}}) {
        farray<double, 2> g;
        g.allocate(3, 3);
        g(1, 3) = rc.value;
        farray<double, 2> rmat;
        EXPECT_EQ(modal::modal_eliminate(3, 1, g, rmat), rc.n) << rc.value;
    }
}

TEST(ModalElimination, NoRowsAndNoDofs) {
    farray<double, 2> g, rmat;
    g.allocate(12, 12);
    ASSERT_EQ(modal::modal_eliminate(12, 0, g, rmat), 12);
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j) EXPECT_EQ(rmat(i, j), i == j ? 1.0 : 0.0);
    farray<double, 2> g0, r0;
    g0.allocate(0, 0);
    EXPECT_EQ(modal::modal_eliminate(0, 0, g0, r0), 0);
}

TEST(ModalElimination, ClampedNodeAndRigidJointSatisfyTheRows) {
    // Two bodies of one element, the first clamped at node 1, the second joined
    // rigidly at its first node to node 2 of the first one, sideways from it.
    structur_type s;
    make_structure(s, {1, 1}, 5);
    s.body(2).r(1) = 0.5;
    s.body(2).r(3) = 1.0;
    set_constraint(s, 1, 3, 1, 1, 0, 0);
    set_constraint(s, 2, 4, 1, 2, 2, 1);
    set_constraint(s, 3, 6, 1, 2, 2, 1, {1, 0, 0, 0, 1, 0});
    set_constraint(s, 4, 6, 1, 2, 2, 1, {0, 1, 0, 0, 0, 1});
    set_constraint(s, 5, 6, 1, 2, 2, 1, {0, 0, 1, 1, 0, 0});
    const int nnode = modal::modal_number_nodes(s);
    farray<double, 2> g;
    const int nrow = modal::modal_constraint_rows(s, nnode, g);
    const farray<double, 2> rows = g;
    farray<double, 2> rmat;
    const int n = modal::modal_eliminate(6 * nnode, nrow, g, rmat);
    // 24 DOFs less 6 clamped and 6 of the joint.
    ASSERT_EQ(n, 12);
    for (int c = 1; c <= 6; ++c)
        for (int j = 1; j <= n; ++j) EXPECT_NEAR(rmat(c, j), 0.0, 1e-14);
    for (int r = 1; r <= nrow; ++r)
        for (int j = 1; j <= n; ++j) {
            double s2 = 0.0;
            for (int k = 1; k <= 24; ++k) s2 += rows(r, k) * rmat(k, j);
            EXPECT_NEAR(s2, 0.0, 1e-13) << r << " " << j;
        }
}

// Each test with bodies of the model starts from the default Newmark settings.
class ModalRun : public body_test::saved_run_state {};

TEST(ModalBodyTransformation, OneElementAlongX) {
    const double len = 2.5;
    body_type b;
    bare_body(b, 1);
    b.elem(1).geometry.r12 = vec3{len, 0.0, 0.0};
    const farray<double, 2> t = modal::modal_body_tmat(b);
    ASSERT_EQ(t.size(1), 12);
    for (int r = 1; r <= 12; ++r)
        for (int c = 1; c <= 12; ++c) {
            double expect = r == c ? 1.0 : 0.0;
            if ((r <= 3 && c == r + 6) || (r >= 4 && r <= 6 && c == r + 6)) expect = -1.0;
            if (r == 5 && c == 9) expect = len;
            if (r == 6 && c == 8) expect = -len;
            EXPECT_EQ(t(r, c), expect) << r << " " << c;
        }
    body_type b0;
    bare_body(b0, 0, vec3{}, 1.0, mat33{0, 1, 0, -1, 0, 0, 0, 0, 1});
    const farray<double, 2> t0 = modal::modal_body_tmat(b0);
    ASSERT_EQ(t0.size(1), 6);
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 6; ++c)
            EXPECT_EQ(t0(r, c), r <= 3 ? (r == c ? 1.0 : 0.0) : (c > 3 ? b0.amat(r - 3, c - 3) : 0.0));
}

TEST(ModalBodyTransformation, InverseOfTheLinearisedNodeMotion) {
    // Frame rotated 30 degrees about (1, 2, 2)/3, nodes off the frame axis.
    const double a = 0.5235987755982988;
    const vec3 k{1.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0};
    mat33 kx;
    utils::asym(k, kx);
    mat33 amat;
    for (int p = 1; p <= 3; ++p)
        for (int q = 1; q <= 3; ++q) {
            double kk = 0.0;
            for (int l = 1; l <= 3; ++l) kk += kx(p, l) * kx(l, q);
            amat(p, q) = (p == q ? 1.0 : 0.0) + std::sin(a) * kx(p, q) + (1.0 - std::cos(a)) * kk;
        }
    body_type b;
    bare_body(b, 2, vec3{}, 1.0, amat);
    b.elem(1).geometry.r1 = vec3{0.1, -0.2, 0.0};
    b.elem(1).geometry.r12 = vec3{0.3, 0.4, 1.2};
    b.elem(2).geometry.r1 = vec3{0.4, 0.2, 1.2};
    b.elem(2).geometry.r12 = vec3{-0.5, 0.1, 0.9};
    const farray<double, 2> t = modal::modal_body_tmat(b);
    // Node motion from body coordinates: node 1 moves with the frame; node
    // j + 1 by u + A (theta x r) + A et, turning by A (theta + er).
    farray<double, 2> lin;
    lin.allocate(18, 18);
    for (int p = 1; p <= 3; ++p) {
        lin(p, p) = 1.0;
        for (int q = 1; q <= 3; ++q) lin(3 + p, 3 + q) = amat(p, q);
    }
    for (int j = 1; j <= 2; ++j) {
        const auto& g = b.elem(j).geometry;
        const vec3 r{g.r1(1) + g.r12(1), g.r1(2) + g.r12(2), g.r1(3) + g.r12(3)};
        mat33 s;
        utils::asym(r, s);
        const int c = 6 * j;
        for (int p = 1; p <= 3; ++p) {
            lin(c + p, p) = 1.0;
            for (int q = 1; q <= 3; ++q) {
                double as = 0.0;
                for (int l = 1; l <= 3; ++l) as += amat(p, l) * s(l, q);
                lin(c + p, 3 + q) = -as;
                lin(c + p, c + q) = amat(p, q);
                lin(c + 3 + p, 3 + q) = amat(p, q);
                lin(c + 3 + p, c + 3 + q) = amat(p, q);
            }
        }
    }
    for (int r = 1; r <= 18; ++r)
        for (int c = 1; c <= 18; ++c) {
            double s = 0.0;
            for (int l = 1; l <= 18; ++l) s += t(l, r) * lin(l, c);
            EXPECT_NEAR(s, r == c ? 1.0 : 0.0, 1e-14) << r << " " << c;
        }
}

TEST(ModalBodyBlocks, ThirdBodyBlocksAndAddedMatrices) {
    structur_type s;
    make_structure(s, {2, 0, 3}, 0);
    for (int i = 1; i <= 3; ++i) {
        body_type& b = s.body(i);
        const int nq = 6 * b.nelem;
        b.ntot = nq + 6;
        b.mrr.allocate(6, 6);
        b.mqr.allocate(nq, 6);
        b.mqq.allocate(nq, nq);
        b.cqq.allocate(nq, nq);
        b.kqq.allocate(nq, nq);
        for (int c = 1; c <= 6; ++c)
            for (int r = 1; r <= 6; ++r) b.mrr(r, c) = 1000 * i + 10 * r + c;
        for (int c = 1; c <= 6; ++c)
            for (int q = 1; q <= nq; ++q) b.mqr(q, c) = -(1000 * i + 10 * q + c);
        for (int c = 1; c <= nq; ++c)
            for (int r = 1; r <= nq; ++r) {
                b.mqq(r, c) = 0.5 * (100 * r + c);
                b.cqq(r, c) = 0.25 * (100 * r + c);
                b.kqq(r, c) = 4.0 * (100 * r + c);
            }
    }
    // The third body carries an added stiffness and an added mass, no added damping.
    s.body(3).kadd.allocate(30, 30);
    s.body(3).kadd.fill(7.0);
    s.body(3).madd.allocate(30, 30);
    s.body(3).madd.fill(0.125);
    const int nnode = modal::modal_number_nodes(s);
    modal::modal_global_matrices(nnode);
    ASSERT_EQ(modal::gm.size(1), 48);
    modal::modal_body_blocks(s, 1, 0);
    modal::modal_body_blocks(s, 2, 18);
    modal::modal_body_blocks(s, 3, 24);
    EXPECT_EQ(&modal::modal_bodies(3).m(1, 1), &modal::gm(25, 25));
    EXPECT_EQ(&modal::modal_bodies(3).k(24, 24), &modal::gk(48, 48));
    for (int c = 1; c <= 48; ++c)
        for (int r = 1; r <= 48; ++r) {
            double m = 0.0, d = 0.0, k = 0.0;
            if (r >= 25 && c >= 25) {
                const int lr = r - 24, lc = c - 24;
                if (lr <= 6 && lc <= 6) m = 3000 + 10 * lr + lc;
                else if (lr > 6 && lc <= 6) m = -(3000 + 10 * (lr - 6) + lc);
                else if (lr <= 6) m = -(3000 + 10 * (lc - 6) + lr);
                else {
                    m = 0.5 * (100 * (lr - 6) + lc - 6);
                    d = 0.25 * (100 * (lr - 6) + lc - 6);
                    k = 4.0 * (100 * (lr - 6) + lc - 6);
                }
                m += 0.125;
                k += 7.0;
            } else if (r >= 19 && r <= 24 && c >= 19 && c <= 24) {
                m = 2000 + 10 * (r - 18) + (c - 18);
            } else if (r <= 18 && c <= 18) {
                continue;  // the first body's block
            }
            EXPECT_EQ(modal::gm(r, c), m) << r << " " << c;
            EXPECT_EQ(modal::gc(r, c), d) << r << " " << c;
            EXPECT_EQ(modal::gk(r, c), k) << r << " " << c;
        }
}

TEST_F(ModalRun, ModalAddedStiffnessAddsToExistingMatrix) {
    structur_type s;
    structure_rig::add_bodies(s, 2, 2);
    s.body(1).gravity = 9.81;
    body::body_allocate_additional_stiffness(s.body(2));
    s.body(2).kadd.fill(3.0);
    // The numerical added stiffness of each body, taken on its own.
    std::vector<farray<double, 2>> knum(2);
    for (int i = 1; i <= 2; ++i) {
        knum[static_cast<std::size_t>(i - 1)].allocate(s.body(i).ntot, s.body(i).ntot);
        body::body_added_stiffness(s.body(i), knum[static_cast<std::size_t>(i - 1)]);
    }
    modal::modal_added_stiffness(s);
    for (int i = 1; i <= 2; ++i) {
        const double base = i == 2 ? 3.0 : 0.0;
        const auto& kn = knum[static_cast<std::size_t>(i - 1)];
        ASSERT_TRUE(s.body(i).kadd.allocated());
        for (int c = 1; c <= s.body(i).ntot; ++c)
            for (int r = 1; r <= s.body(i).ntot; ++r)
                EXPECT_NEAR(s.body(i).kadd(r, c), base + kn(r, c), 1e-9 * (1.0 + std::abs(kn(r, c))));
    }
}

TEST(ModalReduction, PermutationTransformsTheBlock) {
    // TMAT(i, p(i)) = 1 moves entry (p(i), p(j)) of the block to (i, j).
    const int nb = 6;
    const int perm[nb] = {3, 1, 6, 2, 5, 4};
    farray<double, 2> t, g;
    t.allocate(nb, nb);
    for (int i = 1; i <= nb; ++i) t(i, perm[i - 1]) = 1.0;
    g.allocate(8, 8);
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 8; ++i) g(i, j) = 10 * i + j;
    const mat_view x{g.data() + 8 + 1, 8, nb, nb};  // rows and columns 2 to 7
    modal::modal_transform_block(x, t);
    for (int j = 1; j <= 8; ++j)
        for (int i = 1; i <= 8; ++i) {
            const bool inside = i >= 2 && i <= 7 && j >= 2 && j <= 7;
            const double expect = inside ? 10 * (perm[i - 2] + 1) + perm[j - 2] + 1 : 10 * i + j;
            EXPECT_EQ(g(i, j), expect) << i << " " << j;
        }
}

TEST(ModalReduction, UnitColumnsPickEntries) {
    const int ndof = 12;
    const int picks[3] = {4, 11, 7};
    modal::modal_global_matrices(2);
    for (int j = 1; j <= ndof; ++j)
        for (int i = 1; i <= ndof; ++i) {
            modal::gm(i, j) = 100 * i + j;
            modal::gc(i, j) = -(100 * i + j);
            modal::gk(i, j) = 0.5 * (100 * i + j);
        }
    farray<double, 2> rmat;
    rmat.allocate(ndof, 3);
    for (int c = 1; c <= 3; ++c) rmat(picks[c - 1], c) = 1.0;
    modal::modal_reduce(rmat);
    ASSERT_EQ(modal::gm.size(1), 3);
    ASSERT_EQ(modal::gk.size(2), 3);
    EXPECT_EQ(modal::temp.size(1), 12);
    EXPECT_EQ(modal::temp.size(2), 3);
    for (int s = 1; s <= 3; ++s)
        for (int r = 1; r <= 3; ++r) {
            const double full = 100 * picks[r - 1] + picks[s - 1];
            EXPECT_EQ(modal::gm(r, s), full);
            EXPECT_EQ(modal::gc(r, s), -full);
            EXPECT_EQ(modal::gk(r, s), 0.5 * full);
        }
    // Every DOF removed: empty reduced matrices.
    modal::modal_global_matrices(1);
    farray<double, 2> none;
    none.allocate(6, 0);
    modal::modal_reduce(none);
    EXPECT_EQ(modal::gm.size(1), 0);
    EXPECT_EQ(modal::gk.size(2), 0);
}

TEST(ModalReduction, VisualisedModesAndTheirStorage) {
    const int ns[] = {0, 1, 3, 39, 40, 41, 100};
    const int nvs[] = {0, 0, 1, 19, 20, 20, 20};
    for (int k = 0; k < 7; ++k) EXPECT_EQ(modal::modal_visualised_modes(ns[k]), nvs[k]) << ns[k];

    const auto saved = global_vars::global;
    structur_type s;
    make_structure(s, {2, 0}, 0);
    global_vars::global.visualization.reset();
    modal::modal_visualisation_storage(s, 30);
    EXPECT_FALSE(s.structure_modes.frequency.allocated());
    EXPECT_FALSE(s.body(1).visualization_data.structure_eigenmodes.allocated());

    global_vars::global.visualization.emplace();
    modal::modal_visualisation_storage(s, 30);
    EXPECT_EQ(s.structure_modes.frequency.size(1), 15);
    EXPECT_EQ(s.structure_modes.damping.size(1), 15);
    const auto& v1 = s.body(1).visualization_data.structure_eigenmodes;
    EXPECT_EQ(v1.size(1), 15);
    EXPECT_EQ(v1.size(2), 40);
    EXPECT_EQ(v1.size(3), 24);
    EXPECT_EQ(s.body(2).visualization_data.structure_eigenmodes.size(3), 0);
    // A later analysis gives the arrays its own sizes.
    modal::modal_visualisation_storage(s, 7);
    EXPECT_EQ(s.structure_modes.frequency.size(1), 3);
    EXPECT_EQ(s.body(1).visualization_data.structure_eigenmodes.size(1), 3);
    global_vars::global = saved;
}

namespace {

// Reduced matrices of n DOFs set by hand (column-major lists).
void set_reduced(int n, const std::vector<double>& m, const std::vector<double>& c, const std::vector<double>& k) {
    const std::pair<farray<double, 2>*, const std::vector<double>*> mats[] = {
        {&modal::gm, &m}, {&modal::gc, &c}, {&modal::gk, &k}};
    for (const auto& [g, v] : mats) {
        g->deallocate();
        g->allocate(n, n);
        for (int i = 0; i < n * n; ++i) g->data()[i] = (*v)[static_cast<std::size_t>(i)];
    }
}

// Runs with pi at its full value and no visualisation file.
class ModalSolution : public ::testing::Test {
protected:
    void SetUp() override {
        saved = global_vars::global;
        global_vars::global.pi = 3.141592653589793;
        global_vars::global.visualization.reset();
        quenmarglobals::error_flag = false;
    }
    void TearDown() override {
        global_vars::global = saved;
        quenmarglobals::error_flag = false;
    }
    global_vars::global_type saved;
    structur_type s;
    farray<int, 1> order;
};

constexpr double two_pi = 2.0 * 3.141592653589793;

}  // namespace

TEST_F(ModalSolution, DampedOscillatorAgainstHandCalculation) {
    // m = 2, k = 8, c = 0.4: omega_n = 2 rad/s, zeta = c / (2 sqrt(k m)) = 0.05.
    set_reduced(1, {2.0}, {0.4}, {8.0});
    global_vars::global.visualization.emplace();
    s.structure_modes.frequency.allocate(1);
    s.structure_modes.damping.allocate(1);
    ASSERT_TRUE(modal::modal_damped_solution(s, 1, order));
    const double zeta = 0.05;
    const double fn = 2.0 / two_pi;
    const double fd = 2.0 * std::sqrt(1.0 - zeta * zeta) / two_pi;
    for (int k = 1; k <= 2; ++k) {
        EXPECT_NEAR(modal::fn(k), fn, 1e-12);
        EXPECT_NEAR(std::abs(modal::fd(k)), fd, 1e-12);
        EXPECT_NEAR(modal::logd(k), -200.0 * 3.141592653589793 * zeta, 1e-10);
    }
    EXPECT_LT(modal::fd(1), 0.0);
    EXPECT_GT(modal::fd(2), 0.0);
    EXPECT_NEAR(s.structure_modes.frequency(1), fd, 1e-12);
    EXPECT_NEAR(s.structure_modes.damping(1), 200.0 * 3.141592653589793 * zeta, 1e-10);
    // Rows 2n of an eigenvector are mu = 1/lambda times its first rows.
    for (int k = 1; k <= 2; ++k) {
        const auto mu = 1.0 / modal::eval(k);
        EXPECT_LT(std::abs(modal::evec(2, k) - mu * modal::evec(1, k)), 1e-12);
    }
}

TEST_F(ModalSolution, OverdampedAndUndampedModes) {
    // m = 1, k = 1, c = 3: lambda = (-3 -+ sqrt 5) / 2, both real and decaying.
    set_reduced(1, {1.0}, {3.0}, {1.0});
    ASSERT_TRUE(modal::modal_damped_solution(s, 1, order));
    const double l1 = (3.0 - std::sqrt(5.0)) / 2.0;
    const double l2 = (3.0 + std::sqrt(5.0)) / 2.0;
    EXPECT_NEAR(modal::fn(1), l1 / two_pi, 1e-12);
    EXPECT_NEAR(modal::fn(2), l2 / two_pi, 1e-12);
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(modal::fd(k), 0.0);
        EXPECT_NEAR(modal::logd(k), -200.0 * 3.141592653589793, 1e-9);
        EXPECT_EQ(modal::evec(1, k).imag(), 0.0);
    }

    // Two equal masses on two equal springs in a chain, no damping:
    // omega^2 = k/m (3 -+ sqrt 5) / 2.
    const double m = 3.0, k = 12.0;
    set_reduced(2, {m, 0.0, 0.0, m}, {0.0, 0.0, 0.0, 0.0}, {2 * k, -k, -k, k});
    ASSERT_TRUE(modal::modal_damped_solution(s, 2, order));
    const double w1 = std::sqrt(k / m * (3.0 - std::sqrt(5.0)) / 2.0);
    const double w2 = std::sqrt(k / m * (3.0 + std::sqrt(5.0)) / 2.0);
    EXPECT_NEAR(modal::fn(2), w1 / two_pi, 1e-12);
    EXPECT_NEAR(modal::fn(4), w2 / two_pi, 1e-12);
    EXPECT_NEAR(modal::fd(2), w1 / two_pi, 1e-12);
    EXPECT_NEAR(modal::fd(4), w2 / two_pi, 1e-12);
    EXPECT_NEAR(modal::logd(2), 0.0, 1e-9);
    EXPECT_NEAR(modal::logd(4), 0.0, 1e-9);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(ModalSolution, SingularStiffnessAndMasslessModeAreRefused) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    // A free mass: no stiffness.
    set_reduced(2, {1.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0, 0.0}, {1.0, 1.0, 1.0, 1.0});
    EXPECT_FALSE(modal::modal_damped_solution(s, 2, order));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error in the eigenanalysis of the structure"));
    quenmarglobals::error_flag = false;
    // A DOF with stiffness but neither mass nor damping.
    set_reduced(2, {1.0, 0.0, 0.0, 0.0}, {0.0, 0.0, 0.0, 0.0}, {4.0, 0.0, 0.0, 1.0});
    EXPECT_FALSE(modal::modal_damped_solution(s, 2, order));
    EXPECT_TRUE(quenmarglobals::error_flag);
    quenmarglobals::error_flag = false;
    // No independent DOFs: nothing to solve.
    set_reduced(0, {}, {}, {});
    EXPECT_TRUE(modal::modal_damped_solution(s, 0, order));
    EXPECT_EQ(modal::fn.size(1), 0);
}

namespace {

std::vector<std::string> file_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST_F(ModalSolution, ResultFileLayout) {
    test_support::scratch_dir dir;
    global_vars::global.version = "tarvik2s 2.1   ";
    const int n = 2;
    modal::fd.allocate(4);
    modal::fn.allocate(4);
    modal::logd.allocate(4);
    const double fd[] = {-9.0, 1.5, 7.0, 1234.5};
    const double fn[] = {1.0, 2.0, 3.0, 0.5};
    const double lg[] = {-1.0, -0.0, 2.0, -0.00012345};
    for (int k = 1; k <= 4; ++k) {
        modal::fd(k) = fd[k - 1];
        modal::fn(k) = fn[k - 1];
        modal::logd(k) = lg[k - 1];
    }
    const std::string path = dir.file("sub/dir/modes.out");
    modal::modal_result_file(path + "  ", n, true);
    const auto lines = file_lines(path);
    ASSERT_EQ(lines.size(), 10u);
    const std::string bar(168, '_');
    EXPECT_EQ(lines[0], "Version ID : tarvik2s 2.1");
    EXPECT_EQ(lines[1], bar);
    EXPECT_EQ(lines[2], "Structure eigenanalysis output");
    EXPECT_EQ(lines[3], bar);
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("Time : [0-2][0-9]:[0-5][0-9]:[0-6][0-9]"))) << lines[4];
    EXPECT_TRUE(std::regex_match(lines[5], std::regex("Date : [0-3][0-9]:[01][0-9]\\.[0-9]{4}"))) << lines[5];
    EXPECT_EQ(lines[6], bar);
    EXPECT_EQ(lines[7], "Results:         fd [Hz]       fn [Hz]       log.decr [%]");
    EXPECT_EQ(lines[8], "Mode nr:  1:   1.50000E+00    2.00000E+00    0.00000E+00");
    EXPECT_EQ(lines[9], "Mode nr:  2:   1.23450E+03    5.00000E-01    1.23450E-04");
    EXPECT_EQ(lines[9].size(), 56u);

    // A second run leaves only its own lines; a mode number above 999 is starred.
    const int big = 1000;
    for (farray<double, 1>* x : {&modal::fd, &modal::fn, &modal::logd}) {
        x->deallocate();
        x->allocate(2 * big);
        x->fill(1.0);
    }
    global_vars::global.version.clear();
    modal::modal_result_file(path, big, true);
    const auto again = file_lines(path);
    ASSERT_EQ(again.size(), 8u + big);
    EXPECT_EQ(again[0], "Version ID : ");
    EXPECT_EQ(again[8 + 998], "Mode nr:999:   1.00000E+00    1.00000E+00    1.00000E+00");
    EXPECT_EQ(again[8 + 999].substr(0, 14), "Mode nr:***:  ");
}

TEST_F(ModalSolution, ResultFileThatCannotBeOpenedEndsTheRun) {
    test_support::scratch_dir dir;
    modal::fd.allocate(0);
    EXPECT_EXIT(modal::modal_result_file(dir.file(""), 0, true), ::testing::ExitedWithCode(1), "");
}

TEST_F(ModalRun, ClampedBeamBendingAgainstEulerBernoulli) {
    // Ten elements of 1 m, EI = 1e6 N m^2, 10 kg/m, clamped at its first node,
    // no gravity.
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    const auto saved = global_vars::global;
    global_vars::global.pi = 3.141592653589793;
    global_vars::global.visualization.reset();
    structur_type s;
    structure_rig::add_bodies(s, 1, 10);
    s.body(1).gravity = 0.0;
    s.ncstr = 1;
    s.cstr.allocate(1);
    set_constraint(s, 1, 3, 1, 1, 0, 0);
    quenmarglobals::error_flag = false;
    const std::string path = dir.file("modes.txt");
    modal::modal_do_structure(s, path, true);
    const auto log_lines = log.lines();
    ASSERT_GE(log_lines.size(), 2u);
    EXPECT_EQ(log_lines[0], " Eigenanalysis performed on entire structure");
    EXPECT_EQ(log_lines[1], " Fix1 constraint in all constraints (but fix0 and bearing1) assumed here");
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has(" Opening animation file " + dir.file("mode020_")));
    EXPECT_EQ(modal::modal_nindex.size(1), 11);
    EXPECT_EQ(modal::gm.size(1), 60);  // 66 DOFs less the clamped node

    const auto lines = file_lines(path);
    ASSERT_EQ(lines.size(), 8u + 60u);
    const double scale = std::sqrt(1.0e6 / (10.0 * 1.0e4)) / (2.0 * 3.141592653589793);
    const double f1 = 1.8751040687 * 1.8751040687 * scale;
    const double f2 = 4.6940911330 * 4.6940911330 * scale;
    const double expect[] = {f1, f1, f2, f2};
    for (int j = 0; j < 4; ++j) {
        const double fnj = std::stod(lines[8 + static_cast<std::size_t>(j)].substr(29, 12));
        EXPECT_NEAR(fnj, expect[j], 2e-3 * expect[j]) << lines[8 + static_cast<std::size_t>(j)];
    }

    // Without damping the same frequencies, one line per mode, after a header of nine lines.
    modal::modal_do_structure(s, path, false);
    quenmarglobals::error_flag = false;
    const auto undamped = file_lines(path);
    ASSERT_EQ(undamped.size(), 9u + 60u);
    EXPECT_EQ(undamped[3], "*** Calculation performed without damping ***");
    for (int j = 0; j < 4; ++j) {
        const std::string& l = undamped[9 + static_cast<std::size_t>(j)];
        EXPECT_NEAR(std::stod(l.substr(29, 12)), expect[j], 2e-3 * expect[j]) << l;
        EXPECT_EQ(l.substr(14, 12), l.substr(29, 12));
        EXPECT_EQ(l.substr(44, 12), " 0.00000E+00");
    }
    global_vars::global = saved;
}

TEST_F(ModalSolution, UndampedChainAndNegativeStiffness) {
    // Two equal masses on two equal springs: omega^2 = k/m (3 -+ sqrt 5) / 2;
    // the damping has no influence.
    const double m = 3.0, k = 12.0;
    set_reduced(2, {m, 0.0, 0.0, m}, {5.0, 1.0, 1.0, 5.0}, {2 * k, -k, -k, k});
    farray<double, 1> tscale;
    ASSERT_TRUE(modal::modal_undamped_solution(s, 2, tscale));
    const double w[] = {std::sqrt(k / m * (3.0 - std::sqrt(5.0)) / 2.0), std::sqrt(k / m * (3.0 + std::sqrt(5.0)) / 2.0)};
    for (int i = 1; i <= 2; ++i) {
        EXPECT_NEAR(modal::fn(i), w[i - 1] / two_pi, 1e-12);
        EXPECT_NEAR(modal::fd(i), w[i - 1] / two_pi, 1e-12);
        EXPECT_EQ(modal::logd(i), 0.0);
    }
    // The columns are left scaled by the reciprocal stiffness diagonal.
    EXPECT_DOUBLE_EQ(modal::gk(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(modal::gk(1, 2), -1.0);
    EXPECT_DOUBLE_EQ(modal::gm(1, 1), m / (2 * k));
    EXPECT_DOUBLE_EQ(tscale(2), 1.0 / k);
    // The mode shape D v of the lower mode: both masses in phase, the outer
    // one (1 + sqrt 5) / 2 times the inner one.
    const auto x1 = tscale(1) * modal::evec(1, 1);
    const auto x2 = tscale(2) * modal::evec(2, 1);
    EXPECT_NEAR(std::abs(x2 / x1 - (1.0 + std::sqrt(5.0)) / 2.0), 0.0, 1e-10);

    // A stiffness of negative sign: mu = -1 has the larger modulus and comes first.
    set_reduced(2, {1.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0, 0.0}, {-1.0, 0.0, 0.0, 4.0});
    ASSERT_TRUE(modal::modal_undamped_solution(s, 2, tscale));
    EXPECT_EQ(modal::fd(1), 0.0);
    EXPECT_NEAR(modal::fn(1), 1.0 / two_pi, 1e-12);
    EXPECT_NEAR(modal::logd(1), 628.3185307179586, 1e-9);
    EXPECT_NEAR(modal::fd(2), 2.0 / two_pi, 1e-12);
    EXPECT_FALSE(quenmarglobals::error_flag);

    // A degree of freedom without stiffness is refused.
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    set_reduced(2, {1.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0, 0.0}, {1.0, 0.0, 0.0, 0.0});
    EXPECT_FALSE(modal::modal_undamped_solution(s, 2, tscale));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error in the eigenanalysis of the structure"));
}

TEST_F(ModalSolution, CirculatoryStiffnessGivesSignedDampedFrequencies) {
    // M = I and the circulatory K = (4 3; -3 4), whose eigenvalues are
    // kappa = 4 -+ 3i with the vectors (1, -+i). A mode grows or decays as
    // exp(lambda t) with lambda^2 = -kappa: for kappa = 4 + 3i the principal
    // root is sqrt(1/2) - i sqrt(9/2), for 4 - 3i its conjugate. So the
    // eigenvalue mu = 1/kappa of K^-1 M with Im mu < 0 (vector (1, i)) has the
    // negative damped frequency, and its partner the positive one; both have
    // fn = sqrt(5) / 2 pi and the same positive decrement.
    set_reduced(2, {1.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0, 0.0}, {4.0, -3.0, 3.0, 4.0});
    farray<double, 1> tscale;
    ASSERT_TRUE(modal::modal_undamped_solution(s, 2, tscale));
    const double fd = std::sqrt(4.5) / two_pi, fn = std::sqrt(5.0) / two_pi;
    bool seen[2] = {false, false};
    for (int i = 1; i <= 2; ++i) {
        const std::complex<double> ratio = (tscale(2) * modal::evec(2, i)) / (tscale(1) * modal::evec(1, i));
        ASSERT_NEAR(std::abs(ratio.real()), 0.0, 1e-12) << i;
        ASSERT_NEAR(std::abs(ratio.imag()), 1.0, 1e-12) << i;
        const bool plus_i = ratio.imag() > 0.0;  // kappa = 4 + 3i, Im mu < 0
        seen[plus_i ? 0 : 1] = true;
        EXPECT_NEAR(modal::fd(i), plus_i ? -fd : fd, 1e-12) << i;
        EXPECT_NEAR(modal::fn(i), fn, 1e-12) << i;
        EXPECT_NEAR(modal::logd(i), 100.0 * std::sqrt(0.5) / fn, 1e-9) << i;
    }
    EXPECT_TRUE(seen[0] && seen[1]);
}

TEST_F(ModalSolution, UndampedResultFileKeepsSigns) {
    test_support::scratch_dir dir;
    global_vars::global.version = "v";
    for (farray<double, 1>* x : {&modal::fd, &modal::fn, &modal::logd}) {
        x->deallocate();
        x->allocate(2);
    }
    modal::fd(1) = 1.5;
    modal::fn(1) = 1.5;
    modal::logd(1) = 0.0;
    modal::fd(2) = -1.5;
    modal::fn(2) = 2.0;
    modal::logd(2) = 628.3185307179586;
    const std::string path = dir.file("u.txt");
    modal::modal_result_file(path, 2, false);
    const auto lines = file_lines(path);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[2], "Structure eigenanalysis output");
    EXPECT_EQ(lines[3], "*** Calculation performed without damping ***");
    EXPECT_EQ(lines[4], std::string(168, '_'));
    EXPECT_EQ(lines[8], "Results:         fd [Hz]       fn [Hz]       log.decr [%]");
    EXPECT_EQ(lines[9], "Mode nr:  1:   1.50000E+00    1.50000E+00    0.00000E+00");
    EXPECT_EQ(lines[10], "Mode nr:  2:  -1.50000E+00    2.00000E+00    6.28319E+02");
}

TEST(ModalModeFiles, NamesAndCounts) {
    EXPECT_EQ(modal::modal_mode_file_name(1, 0.53, 1.2, true), "mode001_  0.53Hz   1.2%decr.dat");
    EXPECT_EQ(modal::modal_mode_file_name(12, 12.34, 0.0, false), "mode012_ 12.34Hz.dat");
    EXPECT_EQ(modal::modal_mode_file_name(3, 1000.0, 0.0, false), "mode003_******Hz.dat");
    struct count_case {
        int n;
        bool damped;
        int files;
    };
    for (const count_case c : {count_case{1, true, 0}, count_case{1, false, 1}, count_case{39, true, 19},
                               count_case{39, false, 20}, count_case{40, true, 20}, count_case{100, false, 20}})
        EXPECT_EQ(modal::modal_animated_modes(c.n, c.damped), c.files) << c.n << " " << c.damped;
}

TEST_F(ModalRun, ModeFilesOfOneElement) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    const auto saved = global_vars::global;
    global_vars::global.pi = 3.141592653589793;
    global_vars::global.visualization.reset();
    structur_type s;
    structure_rig::add_bodies(s, 1, 1);
    s.body(1).gravity = 0.0;
    s.ncstr = 1;
    s.cstr.allocate(1);
    set_constraint(s, 1, 3, 1, 1, 0, 0);
    for (bool damped : {true, false}) {
        const std::string sub = damped ? "damped/" : "undamped/";
        modal::modal_do_structure(s, dir.file(sub + "modes.txt"), damped);
        EXPECT_FALSE(quenmarglobals::error_flag);
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file(sub))) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("mode0", 0) != 0) continue;
            ++files;
            // 144 bytes of geometry and 40 frames of 104 bytes.
            EXPECT_EQ(std::filesystem::file_size(entry.path()), 4304u) << name;
            std::ifstream in(entry.path(), std::ios::binary);
            double dt = 0.0;
            int counts[3] = {};
            in.read(reinterpret_cast<char*>(&dt), sizeof dt);
            in.read(reinterpret_cast<char*>(counts), sizeof counts);
            if (damped) EXPECT_EQ(dt, 0.02) << name;
            else EXPECT_GT(dt, 0.0) << name;
            EXPECT_EQ(counts[0], 1);
            EXPECT_EQ(counts[1], 2);
            EXPECT_EQ(counts[2], 1);
        }
        // Six independent DOFs: three damped mode pairs, six undamped modes.
        EXPECT_EQ(files, damped ? 3 : 6);
        EXPECT_FALSE(modal::fd.allocated());
    }

    // With a visualisation file the frequencies, damping values and frames of
    // the first modes are kept and handed on (here to a file that does not
    // exist, and a body that heads no main body keeps its frames).
    global_vars::global.visualization.emplace();
    modal::modal_do_structure(s, dir.file("vis/modes.txt"), false);
    EXPECT_TRUE(log.has("Visualisation file could not be opened"));
    EXPECT_FALSE(quenmarglobals::error_flag);
    ASSERT_EQ(s.structure_modes.frequency.size(1), 3);
    const auto& v = s.body(1).visualization_data.structure_eigenmodes;
    ASSERT_EQ(v.size(1), 3);
    ASSERT_EQ(v.size(3), 12);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_GT(s.structure_modes.frequency(j), 0.0);
        EXPECT_EQ(s.structure_modes.damping(j), 0.0);
        // The clamped first node does not move; the free end does.
        double tip = 0.0;
        for (int c = 1; c <= 6; ++c) {
            EXPECT_EQ(v(j, 40, c), 0.0);
            tip = std::max(tip, std::abs(v(j, 10, 6 + c)));
        }
        EXPECT_GT(tip, 0.0) << j;
    }
    global_vars::global = saved;
}

TEST_F(ModalSolution, StructureWithoutBodiesWritesTheHeaderOnly) {
    // No node, no DOF: the result file has its header and no mode line, and
    // no mode animation file is written, on both paths.
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    global_vars::global.version = "v";
    for (const bool damped : {true, false}) {
        const std::string sub = damped ? "damped/" : "undamped/";
        modal::modal_do_structure(s, dir.file(sub + "modes.txt"), damped);
        EXPECT_FALSE(quenmarglobals::error_flag);
        const auto lines = file_lines(dir.file(sub + "modes.txt"));
        ASSERT_EQ(lines.size(), damped ? 8u : 9u);
        EXPECT_EQ(lines.back(), "Results:         fd [Hz]       fn [Hz]       log.decr [%]");
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.file(sub))) {
            (void)entry;
            ++files;
        }
        EXPECT_EQ(files, 1) << sub;
        EXPECT_FALSE(log.has(" Opening animation file "));
    }
}

TEST_F(ModalSolution, SingularScaledStiffnessIsRefused) {
    // K = [1 1; 1 1]: unit diagonal, so the scaling passes, but the second
    // pivot of the LU factorisation is exactly zero.
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    set_reduced(2, {1.0, 0.0, 0.0, 1.0}, {0.0, 0.0, 0.0, 0.0}, {1.0, 1.0, 1.0, 1.0});
    farray<double, 1> tscale;
    EXPECT_FALSE(modal::modal_undamped_solution(s, 2, tscale));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error in the eigenanalysis of the structure"));
}

TEST_F(ModalSolution, ResultFileThatCannotBeWrittenEndsTheRun) {
    // The device opens but takes no byte: the failure shows when the buffered
    // lines reach it, and the run must not go on as if the file were written.
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    for (farray<double, 1>* x : {&modal::fd, &modal::fn, &modal::logd}) {
        x->deallocate();
        x->allocate(2);
        x->fill(1.0);
    }
    EXPECT_EXIT(modal::modal_result_file("/dev/full", 1, true), ::testing::ExitedWithCode(1), "");
}
