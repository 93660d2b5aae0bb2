// Modal reduction: numbering of the reduced coordinates under locks, body
// bases from the generalised eigen-solution, the assembled reduction basis,
// the first-order open loop and the condensation of quasi-steady states.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_reduction_mod.h"
#include "tests/support/analysis_model.h"
#include "tests/support/test_files.h"

namespace {

namespace mrm = model_reduction_mod;
using test_support::body_shape;
using matrix = farray<double, 2>;

// Resets the settings the reduction reads.
void reset_settings() {
    // These settings are globals shared by the tests, so a value left over from an earlier test
    // would change the numbering or the assembly here. Three modes per element keeps half of the
    // six elastic DOFs of each element.
    system_data::phi_per_node = 3;
    system_data::nblades3 = 3;
    system_data::ndofs_esys_assembled = 0;
    system_data::verbose = 0;
    system_data::blade_only = false;
    system_data::dyninflow = 0;
    system_data::quasi_steady_ds = false;
    system_data::naerosections = 0;
    system_data::ndim_u = 0;
    system_data::ndim_y = 0;
    // The error flags are global too. Without this reset, an earlier test that provokes an error
    // would make the later EXPECT_FALSE checks fail.
    mrm::model_red_error = false;
    quenmarglobals::error_flag = false;
}

// The model with counts of the whole turbine (ndofs, ndofs3) and zero point
// matrices of order ndofs at points 0..1.
void build(const std::vector<std::vector<body_shape>>& subs, int nesys = 0) {
    // The reset comes first because it sets ndofs_esys_assembled to zero, which is given its real
    // value further down. For the same reason, tests that need other settings change them after
    // calling build.
    reset_settings();
    test_support::build_analysis_model(subs, 1);
    auto& s = model_data::substructure;
    // Only one blade is stored, in substructure 3, so its DOFs count nblades3 times. For example,
    // one element in substructure 1, one bearing and one element on the blade and two external
    // DOFs give 6 + 3 * 7 + 2 = 29.
    system_data::ndofs3 = s(1).ndofs + s(2).ndofs + system_data::nblades3 * s(3).ndofs;
    system_data::ndofs_esys_assembled = nesys;
    system_data::ndofs = system_data::ndofs3 + nesys;
    system_data::opstate_mat.deallocate();
    system_data::opstate_mat.allocate(bnd{0, 1});
    for (int iop = 0; iop <= 1; ++iop) {
        auto& m = system_data::opstate_mat(iop);
        for (auto* x : {&m.tm, &m.tc, &m.tk, &m.tkelas, &m.tcelas}) x->allocate(system_data::ndofs, system_data::ndofs);
    }
}

// The body {2, 10} has 2 bearings and 10 elements, so it gets 2 + 10 * 3 = 32 reduced coordinates
// with its bearings at 1 and 2. Substructure 2 then starts at 33 with 2 * 3 = 6, and the blade at
// 39 with 1 + 3 * 3 = 10.
TEST(ReducedCoordinates, BearingsFirstThenElasticCoordinatesPerBody) {
    build({{{2, 10}}, {{0, 2}}, {{1, 3}}});
    mrm::setup_phi_indices();
    const auto& s = model_data::substructure;
    EXPECT_EQ(s(1).body_data(1).nphis, 32);
    EXPECT_EQ(s(1).body_data(1).bear_data(1).iphi, 1);
    EXPECT_EQ(s(1).body_data(1).bear_data(2).iphi, 2);
    EXPECT_EQ(s(2).iphi_first, 33);
    EXPECT_EQ(s(2).nphis, 6);
    EXPECT_EQ(s(3).iphi_first, 39);
    EXPECT_EQ(s(3).body_data(1).bear_data(1).iphi, 39);
    EXPECT_EQ(s(3).nphis, 10);
    // The blade has indices for one copy, but the total counts all three: 32 + 6 + 30 = 68. With
    // no external systems, nphis equals nphis3.
    EXPECT_EQ(system_data::nphis3, 32 + 6 + 3 * 10);
    EXPECT_EQ(system_data::nphis, system_data::nphis3);
    EXPECT_FALSE(mrm::model_red_error);
}

// Locking removes the elastic coordinates, so the three bodies of substructure 2 keep 1, 0 and 2
// coordinates. Numbering stays contiguous after the 12 of substructure 1: the bearings take 13, 14
// and 15, and the empty substructure 3 still gets the next free index, 16.
TEST(ReducedCoordinates, LockedSubstructureKeepsItsBearingsOnly) {
    build({{{0, 4}}, {{1, 2}, {0, 3}, {2, 1}}, {}});
    model_data::substructure(2).locked = true;
    mrm::setup_phi_indices();
    const auto& s2 = model_data::substructure(2);
    EXPECT_EQ(s2.body_data(1).nphis, 1);
    EXPECT_EQ(s2.body_data(2).nphis, 0);
    // A body without coordinates takes up no index, so it shares its first index with the body
    // after it. Code that uses iphi_first has to look at nphis as well.
    EXPECT_EQ(s2.body_data(2).iphi_first, s2.body_data(3).iphi_first);
    EXPECT_EQ(s2.body_data(3).bear_data(2).iphi, 12 + 1 + 2);
    EXPECT_EQ(model_data::substructure(3).nphis, 0);
    EXPECT_EQ(model_data::substructure(3).iphi_first, 16);
}

// The one body has no bearing, so locking it leaves zero coordinates. That sets model_red_error
// and logs one line.
TEST(ReducedCoordinates, NothingLeftIsAnErrorLineButExternalSystemsCount) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    build({{{0, 2}}, {}, {}});
    model_data::substructure(1).locked = true;
    mrm::setup_phi_indices();
    EXPECT_TRUE(mrm::model_red_error);
    EXPECT_EQ(log.count(" ERROR: There are no structural DOFs left. Please unlock a substructure.\n"), 1);
    EXPECT_FALSE(log.has("Overview"));
    // External-system DOFs are never locked: a later numbering clears the flag.
    system_data::ndofs_esys_assembled = 4;
    // The structure is still locked, so the four external DOFs are the whole count. The flag must
    // drop on this second call without a reset by the caller.
    mrm::setup_phi_indices();
    EXPECT_EQ(system_data::nphis, 4);
    EXPECT_FALSE(mrm::model_red_error);
}

// The tower has 10 elements, hence 60 DOFs and 30 coordinates. The locked shaft keeps its bearing
// as coordinate 31, yet its DOF range still runs over all seven, 61 to 67, because locking changes
// the reduced numbering and not the full one.
TEST(ReducedCoordinates, OverviewLines) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    build({{{0, 10}}, {{1, 1}}, {}});
    model_data::substructure(1).body_data(1).name = "tower";
    model_data::substructure(2).body_data(1).name = "shaft";
    model_data::substructure(2).body_data(1).bear_data(1).name = "shaft_rot";
    model_data::substructure(2).locked = true;
    system_data::verbose = 1;
    mrm::setup_phi_indices();
    const std::vector<std::string> expected = {
        "********************* Overview of system DOFs after locking substructure *********************",
        "substructure: 1 is flexbile.",
        "  Body: tower i1phi_global:   1 i1dof_global:   1 i2dof_global:  60",
        "substructure: 2 is rigid.",
        "  Body: shaft i1phi_global:  31 i1dof_global:  61 i2dof_global:  67",
        "  Bearing: shaft_rot iphi_global:  31 idof_global:  61",
        "substructure: 3 is flexbile.",
        "nphis:                 31",
        "nphis3:                31",
        "phi_per_node:           3",
    };
    // Whole lines are compared in order, so spelling, column widths and sequence are all part of
    // what this test pins down.
    EXPECT_EQ(log.lines(), expected);
}

// ---- Body bases and reduction basis ----

// Identity mass and a diagonal stiffness with the given values on the
// elastic DOFs of body b of substructure s (in the order of its DOFs).
void set_body_blocks(int s, int b, const std::vector<double>& k, int iop = 1) {
    const auto& body = model_data::substructure(s).body_data(b);
    auto& m = system_data::opstate_mat(iop);
    // The unit mass covers the bearing DOFs as well, while the stiffness below starts after them.
    // With unit mass, each uncoupled stiffness value is the squared frequency of its DOF.
    for (int i = 1; i <= body.ndofs; ++i) m.tm(body.idof_first + i - 1, body.idof_first + i - 1) = 1.0;
    for (int i = 0; i < static_cast<int>(k.size()); ++i) {
        // Elastic DOFs follow the bearings of the body, so the first value of k lands nbear rows
        // below idof_first. An empty k leaves the elastic stiffness at zero, which the failure
        // test relies on.
        const int r = body.idof_first + body.nbear + i;
        m.tkelas(r, r) = k[i];
    }
}

// One element with two bearings gives 8 rows: bearings in 1 and 2, elastic DOFs in 3 to 8. Three
// of the six modes are kept, with squared frequencies 1, 3 and 10, so 20, 30 and 40 must drop out.
TEST(BodyBases, LowestModesWithSignRuleAndBearingBlock) {
    build({{{2, 1}}, {}, {}});
    auto& body = model_data::substructure(1).body_data(1);
    // A bearing direction of -1 shows up as the diagonal entry of that bearing's column in the
    // basis, here phi(2, 2).
    body.bear_data(2).direction = -1.0;
    mrm::setup_phi_indices();
    set_body_blocks(1, 1, {2.0, 2.0, 10.0, 20.0, 30.0, 40.0});
    auto& m = system_data::opstate_mat(1);
    // Coupled pair on the first two elastic DOFs: stiffness 1 for (1, -1), 3 for (1, 1).
    m.tkelas(3, 4) = m.tkelas(4, 3) = 1.0;
    mrm::computeortoevecs(1);
    ASSERT_FALSE(mrm::model_red_error);
    const matrix& phi = model_data::substructure(1).opstate(1).body_kine(1).phi_mat;
    ASSERT_EQ(phi.size(1), 8);
    EXPECT_EQ(phi(1, 1), 1.0);
    EXPECT_EQ(phi(2, 2), -1.0);
    const double h = 1.0 / std::sqrt(2.0);
    // Lowest frequency first, its largest component positive.
    EXPECT_NEAR(std::abs(phi(3, 3)), h, 1e-12);
    EXPECT_NEAR(phi(3, 3) + phi(4, 3), 0.0, 1e-12);
    // The two components have equal size up to rounding, so which one counts as largest is not
    // fixed. The check therefore picks the larger one as computed and asks for that one to be
    // positive.
    EXPECT_GT(std::abs(phi(3, 3)) >= std::abs(phi(4, 3)) ? phi(3, 3) : phi(4, 3), 0.0);
    EXPECT_NEAR(phi(3, 4), h, 1e-12);
    EXPECT_NEAR(phi(4, 4), h, 1e-12);
    EXPECT_NEAR(phi(5, 5), 1.0, 1e-12);
    for (int i = 3; i <= 8; ++i) EXPECT_EQ(phi(i, 1), 0.0);
    // Elastic modes have zeros in the bearing rows, so bearing motion and elastic deformation stay
    // in separate columns.
    for (int j = 3; j <= 5; ++j) {
        EXPECT_EQ(phi(1, j), 0.0);
        EXPECT_EQ(phi(2, j), 0.0);
    }
}

TEST(BodyBases, SignRuleTieGoesToTheFirstRow) {
    farray<double, 2> v;
    v.allocate(3, 3);
    // Each inner group is one eigenvector, hence the swapped indices in the copy loop. The first
    // has a tie of 0.5 with a negative first row and must be flipped, the second has the same kind
    // of tie but is already positive, and the third is zero.
    const double cols[3][3] = {{-0.5, 0.5, 0.1}, {0.6, -0.6, 0.0}, {0.0, 0.0, -0.0}};
    for (int k = 1; k <= 3; ++k)
        for (int i = 1; i <= 3; ++i) v(i, k) = cols[k - 1][i - 1];
    farray<int, 1> imax;
    imax.allocate(3);
    mrm::orient_eigenvectors(v, imax);
    EXPECT_EQ(v(1, 1), 0.5);
    EXPECT_EQ(v(2, 1), -0.5);
    EXPECT_EQ(imax(1), 1);
    EXPECT_EQ(v(1, 2), 0.6);
    EXPECT_EQ(v(2, 2), -0.6);
    EXPECT_EQ(imax(3), 1);  // a zero vector keeps its signs
    EXPECT_EQ(v(1, 3), 0.0);
}

// Body 1 of substructure 2 succeeds, body 2 fails and substructure 3 comes after the failure. The
// test fixes what each holds afterwards: a fresh basis, a bearing entry with zero modes, and all
// zeros.
TEST(BodyBases, FailingSecondBodyLeavesNoOldBasisInUse) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    build({{{0, 1}}, {{1, 1}, {1, 1}}, {{0, 1}}});
    mrm::setup_phi_indices();
    set_body_blocks(1, 1, {1, 2, 3, 4, 5, 6});
    set_body_blocks(2, 1, {1, 2, 3, 4, 5, 6});
    set_body_blocks(2, 2, {});  // no stiffness: not positive definite
    set_body_blocks(3, 1, {1, 2, 3, 4, 5, 6});
    // Bases of an earlier build.
    for (int s = 2; s <= 3; ++s)
        for (int b = 1; b <= model_data::substructure(s).nbodies; ++b) {
            auto& basis = model_data::substructure(s).opstate(1).body_kine(b).phi_mat;
            basis.allocate(model_data::substructure(s).body_data(b).ndofs, model_data::substructure(s).body_data(b).nphis);
            // The value 7 marks stale data. Any entry that outlived the failing call would show up
            // in the sums below.
            basis.fill(7.0);
        }
    mrm::computeortoevecs(1);
    EXPECT_TRUE(mrm::model_red_error);
    // dsygv reports n + i when the leading minor of order i of its second matrix is not positive
    // definite. With n = 6 elastic DOFs, 7 means order 1 of the zero stiffness, so the stiffness
    // is passed as the second matrix and the mass as the first.
    EXPECT_EQ(log.count(" ERROR in ComputeOrtoEvecs with LAPACK routine dsygv, info =   7\n"), 1);
    const auto& s2 = model_data::substructure(2).opstate(1).body_kine;
    EXPECT_NEAR(std::abs(s2(1).phi_mat(2, 2)), 1.0, 1e-12);  // first body fresh
    const auto& failed = s2(2).phi_mat;
    // The bearing entry needs no eigen-solution, so it is present even though the modes of this
    // body failed.
    EXPECT_EQ(failed(1, 1), 1.0);
    double rest = 0.0;
    for (int j = 1; j <= failed.size(2); ++j)
        for (int i = 1; i <= failed.size(1); ++i)
            if (i != 1 || j != 1) rest += std::abs(failed(i, j));
    EXPECT_EQ(rest, 0.0);
    const auto& later = model_data::substructure(3).opstate(1).body_kine(1).phi_mat;
    double later_sum = 0.0;
    for (int j = 1; j <= later.size(2); ++j)
        for (int i = 1; i <= later.size(1); ++i) later_sum += std::abs(later(i, j));
    EXPECT_EQ(later_sum, 0.0);
}

TEST(BodyBases, MoreModesThanElasticDofsIsRefused) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    build({{{1, 1}}, {}, {}});
    // One element has six elastic DOFs, so seven modes cannot be supplied. The numbering accepts
    // the setting, and the refusal comes from computeortoevecs.
    system_data::phi_per_node = 7;
    mrm::setup_phi_indices();
    set_body_blocks(1, 1, {1, 2, 3, 4, 5, 6});
    mrm::computeortoevecs(1);
    EXPECT_TRUE(mrm::model_red_error);
    EXPECT_TRUE(log.has(" ERROR in ComputeOrtoEvecs: body "));
}

TEST(ReductionBasis, IdentityBladeCopiesAndExternalSystems) {
    build({{{0, 1}}, {}, {{1, 1}}}, 2);
    system_data::phi_per_node = 6;
    mrm::setup_phi_indices();
    // Six modes per element means nothing is reduced. Mass and stiffness are still zero at this
    // point, so the identity checked below cannot come from an eigen-solution.
    ASSERT_EQ(system_data::nphis, system_data::ndofs);
    mrm::setup_phi_matrix(1, system_data::nphis, system_data::ndofs);
    const matrix& id = system_data::opstate_mat(1).phi_mat;
    for (int j = 1; j <= id.size(2); ++j)
        for (int i = 1; i <= id.size(1); ++i) EXPECT_EQ(id(i, j), i == j ? 1.0 : 0.0);

    system_data::phi_per_node = 2;
    mrm::setup_phi_indices();
    set_body_blocks(1, 1, {1, 2, 3, 4, 5, 6});
    // The blade stiffness runs the other way from that of substructure 1, so its lowest modes sit
    // on its last DOFs, rows 7 and 6. A mix-up of the two bodies would show.
    set_body_blocks(3, 1, {6, 5, 4, 3, 2, 1});
    mrm::setup_phi_matrix(1, system_data::nphis, system_data::ndofs);
    const matrix& phi = system_data::opstate_mat(1).phi_mat;
    ASSERT_EQ(phi.size(1), 6 + 3 * 7 + 2);
    ASSERT_EQ(phi.size(2), 2 + 3 * 3 + 2);
    const matrix& blade = model_data::substructure(3).opstate(1).body_kine(1).phi_mat;
    // Each blade copy shifts by 7 rows and 3 columns. The third one (c = 2) starts at row 6 + 14 +
    // 1 = 21 and column 2 + 6 + 1 = 9, and ends at row 27 and column 11, just before the external
    // identity block.
    for (int c = 0; c < 3; ++c)
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 7; ++i) EXPECT_EQ(phi(6 + c * 7 + i, 2 + c * 3 + j), blade(i, j));
    EXPECT_EQ(phi(28, 12), 1.0);
    EXPECT_EQ(phi(29, 13), 1.0);
    EXPECT_EQ(phi(28, 13), 0.0);

    // One blade alone: its block from row 1 and column 1.
    system_data::blade_only = true;
    // The caller passes the size of a single blade: 1 bearing + 2 modes = 3 columns and 1 + 6 = 7
    // rows.
    mrm::setup_phi_matrix(1, 3, 7);
    const matrix& b = system_data::opstate_mat(1).phi_mat;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 7; ++i) EXPECT_EQ(b(i, j), blade(i, j));
}

// ---- Open-loop storage and first-order assembly ----

TEST(OpenLoopStorage, InputOutputMatricesOnlyWhenAsked) {
    reset_settings();
    system_data::ndim_u = 2;
    // A negative output count must give a matrix with zero rows and not a negative size.
    system_data::ndim_y = -1;
    system_data::naerosections = 1;
    mrm::allocate_openloop_matrices(false, 4, 2);
    EXPECT_EQ(system_data::bmat.size(2), 2);
    EXPECT_EQ(system_data::cmat.size(1), 0);
    EXPECT_EQ(system_data::bvmat_loc_v.size(2), 3);
    // Allocating again without freeing first is allowed. The structure-only call must also release
    // the input and output matrices that the first call made.
    mrm::allocate_openloop_matrices(true, 4, 2);
    EXPECT_TRUE(system_data::amat.allocated());
    EXPECT_FALSE(system_data::bmat.allocated());
    EXPECT_FALSE(system_data::dvmat_loc_v.allocated());
    mrm::deallocate_openloop_matrices();
    // The repeated call checks that freeing storage that is already free does no harm.
    mrm::deallocate_openloop_matrices();
    EXPECT_FALSE(system_data::amat.allocated());
    EXPECT_FALSE(system_data::vtktotv.allocated());
}

// Two DOFs, P = I: M = diag(2, 4), K and C full.
void two_dof_system() {
    // The empty model gives matrices of order zero, so the order is set to 2 by hand and the
    // matrices of point 1 are allocated again.
    build({{}, {}, {}});
    system_data::ndofs = 2;
    auto& m = system_data::opstate_mat(1);
    for (auto* x : {&m.tm, &m.tc, &m.tk, &m.tkelas, &m.tcelas}) x->allocate(2, 2);
    m.tm(1, 1) = 2.0;
    m.tm(2, 2) = 4.0;
    // Stiffness is split over tk and tkelas and the assembly adds them: K(1, 1) = 1 + 5 = 6.
    // Damping differs, since tc is already the total.
    m.tk(1, 1) = 1.0;
    m.tkelas(1, 1) = 5.0;
    m.tkelas(1, 2) = m.tkelas(2, 1) = -2.0;
    m.tkelas(2, 2) = 8.0;
    m.tc(1, 1) = 0.4;
    m.tc(2, 1) = 0.2;
    m.tc(2, 2) = 0.8;
    m.tcelas(1, 1) = 100.0;  // already inside tc: never added again
    m.phi_mat.allocate(2, 2);
    m.phi_mat(1, 1) = m.phi_mat(2, 2) = 1.0;
}

TEST(FirstOrderAssembly, StructuralOnlyIsZeroIdentityOverMinusInverseMassTimesKAndC) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    two_dof_system();
    system_data::verbose = 2;
    mrm::setup_openloop_matrices(1, 2, 0, 0, true, true);
    ASSERT_FALSE(mrm::model_red_error);
    const matrix& a = system_data::amat;
    ASSERT_EQ(a.size(1), 4);
    // Row i is divided by M(i, i), which gives {3, -1} and {-0.5, 2}. Adding tcelas by mistake
    // would turn the first damping entry from 0.2 into 50.2.
    const double k[2][2] = {{6.0 / 2.0, -2.0 / 2.0}, {-2.0 / 4.0, 8.0 / 4.0}};
    const double c[2][2] = {{0.4 / 2.0, 0.0}, {0.2 / 4.0, 0.8 / 4.0}};
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            EXPECT_EQ(a(i, j), 0.0);
            EXPECT_EQ(a(i, 2 + j), i == j ? 1.0 : 0.0);
            EXPECT_NEAR(a(2 + i, j), -k[i - 1][j - 1], 1e-14);
            EXPECT_NEAR(a(2 + i, 2 + j), -c[i - 1][j - 1], 1e-14);
            // After assembly, vtmtotv holds the inverse modal mass (0.5 and 0.25 on the diagonal),
            // and vtktotv holds the inverse mass times K, not K itself.
            EXPECT_NEAR(system_data::vtmtotv(i, j), i == j ? 1.0 / (2.0 * i) : 0.0, 1e-14);
            EXPECT_NEAR(system_data::vtktotv(i, j), k[i - 1][j - 1], 1e-14);
        }
    EXPECT_EQ(log.count("Time used for setting up first order equations:"), 1);
    EXPECT_FALSE(system_data::bmat.allocated());
}

// With M(2, 2) = 0 the factorisation stops at pivot 2, which is the INFO in the log line. The
// whole state matrix stays zero, including the identity block that does not depend on the mass.
TEST(FirstOrderAssembly, SingularModalMassLogsItsPivotAndLeavesAZero) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    two_dof_system();
    system_data::opstate_mat(1).tm(2, 2) = 0.0;
    mrm::setup_openloop_matrices(1, 2, 0, 0, true, true);
    EXPECT_TRUE(mrm::model_red_error);
    EXPECT_EQ(log.count(" ERROR in setup of first order aeroelastic matrices with DLINRG, INFO =   2\n"), 1);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) EXPECT_EQ(system_data::amat(i, j), 0.0);
}

// One aerodynamic section on three blade blocks, dynamic inflow on.
struct aero_case {
    int nphis = 2;
    // The sizes cover three blade blocks of one section: 3 * 4 = 12 here and 3 * 2 = 6 below.
    int nds = 12;
    int ndi = 6;
    void set_up(double omega) {
        // This has to run first, because it resets naerosections and dyninflow, which are set
        // right after it.
        two_dof_system();
        system_data::naerosections = 1;
        system_data::dyninflow = 2;
        system_data::naerostates_ds_bld = 4;
        system_data::naerostates_di_bld = 2;
        system_data::naerostates_ds = nds;
        system_data::naerostates_di = ndi;
        auto& sub3 = model_data::substructure(3);
        sub3.nbodies = 1;
        sub3.body_aero_data.allocate(1);
        sub3.body_aero_data(1).nds_states = 4;
        sub3.body_aero_data(1).ndi_states = 2;
        sub3.opstate(1).rotor_speed = omega;
        sub3.opstate(1).body_aero_state.allocate(1);
        auto& sec = sub3.opstate(1).body_aero_state(1).aerosec_state;
        sec.allocate(1);
        sec(1).amat_ds.allocate(4, 4);
        sec(1).amat_di.allocate(2, 2);
        sec(1).tmat_ds2di.allocate(2, 4);
        sec(1).tmat_di2ds.allocate(4, 2);
        // Each block gets its own values, so an entry found in the assembled matrix can be traced
        // to its source, sign included.
        for (int i = 1; i <= 4; ++i) sec(1).amat_ds(i, i) = 10.0 + i;
        sec(1).amat_di(1, 2) = 3.0;
        sec(1).tmat_ds2di(2, 3) = 5.0;
        sec(1).tmat_di2ds(4, 1) = 7.0;
        using namespace system_data;
        for (auto* x : {&aero_ku2ds, &aero_cu2ds}) x->allocate(nds, 2);
        for (auto* x : {&aero_ku2di, &aero_cu2di}) x->allocate(ndi, 2);
        aero_fds2u.allocate(2, nds);
        aero_fdi2u.allocate(2, ndi);
        for (auto* x : {&aero_tk, &aero_tc, &steadyforce_tk}) x->allocate(2, 2);
        // Rows count by blade block and then by state, so row 9 is (3 - 1) * 4 + 1. In the same
        // way, row 3 below is (2 - 1) * 2 + 1.
        aero_ku2ds(9, 1) = 0.5;  // blade block 3, section 1, state 1
        aero_ku2di(3, 2) = 0.25; // blade block 2, state 1
        aero_fds2u(2, 5) = 4.0;
    }
};

TEST(FirstOrderAssembly, SectionBlocksPerBladeWithRotorSpeedCoupling) {
    aero_case c;
    c.set_up(1.5);
    mrm::setup_openloop_matrices(1, 2, c.nds, c.ndi, false, true);
    ASSERT_FALSE(mrm::model_red_error);
    const matrix& a = system_data::amat;
    // The 22 states are ordered as di in 1 to 6, ds in 7 to 18, modal displacements in 19 and 20,
    // and modal velocities in 21 and 22. The offset o = 18 is the last aerodynamic state.
    ASSERT_EQ(a.size(1), 6 + 12 + 4);
    const int o = 18;
    for (int b = 1; b <= 3; ++b) {
        const int di1 = (b - 1) * 2 + 1;
        // For b = 2, di1 = 3 and ds1 = 11. The checks show that the ds matrix and the ds2di
        // coupling enter with a minus sign, while the di matrix and the di2ds coupling keep
        // theirs.
        const int ds1 = 6 + (b - 1) * 4 + 1;
        EXPECT_EQ(a(di1, di1 + 1), 3.0);
        EXPECT_EQ(a(di1 + 1, ds1 + 2), -5.0);
        EXPECT_EQ(a(ds1 + 3, di1), 7.0);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(a(ds1 + k, ds1 + k), -(11.0 + k));
    }
    // Cosine rows -omega on the sine state, sine rows +omega on the cosine state.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(a(6 + 4 + 1 + k, 6 + 8 + 1 + k), -1.5);
        EXPECT_EQ(a(6 + 8 + 1 + k, 6 + 4 + 1 + k), 1.5);
        // The first block is not coupled to the second by the rotor speed. Only blocks 2 and 3
        // exchange terms with omega.
        EXPECT_EQ(a(6 + 1 + k, 6 + 4 + 1 + k), 0.0);
    }
    EXPECT_EQ(a(6 + 9, o + 1), -0.5);
    EXPECT_EQ(a(3, o + 2), 0.25);
    // Modal velocity row 2: -M^-1 F_ds with M(2, 2) = 4.
    EXPECT_NEAR(a(o + 2 + 2, 6 + 5), -1.0, 1e-14);
}

// ---- Partition and condensation ----

TEST(Condensation, IndexListsByStateKind) {
    struct row {
        int dyninflow;
        bool qs_ds;
        std::vector<int> quasi;
        std::vector<int> dynamic;
    };
    // The seven states are two di, three ds and one displacement with its velocity. A dyninflow of
    // 1 makes the di states quasi-steady and 2 keeps them dynamic, while the flag decides for the
    // ds states. Both lists stay in ascending order.
    const std::vector<row> rows = {
        {1, true, {1, 2, 3, 4, 5}, {6, 7}},
        {1, false, {1, 2}, {3, 4, 5, 6, 7}},
        {2, true, {3, 4, 5}, {1, 2, 6, 7}},
    };
    for (const auto& r : rows) {
        reset_settings();
        system_data::dyninflow = r.dyninflow;
        system_data::quasi_steady_ds = r.qs_ds;
        mrm::allocate_openloop_matrices(true, 7, 1);
        // The quasi-steady block has to be inverted, so a nonzero diagonal is needed. Left at
        // zero, it would raise the error tested at the end.
        for (int i = 1; i <= 7; ++i) system_data::amat(i, i) = -1.0;
        // ndim is set to the order after condensation before the call, and it has to match the
        // number of dynamic states.
        system_data::ndim = static_cast<int>(r.dynamic.size());
        mrm::reduce_aero_states_openloop_matrices(1, 3, 2, true);
        ASSERT_EQ(system_data::n_quasi_steady, static_cast<int>(r.quasi.size()));
        for (int i = 0; i < static_cast<int>(r.quasi.size()); ++i) EXPECT_EQ(system_data::i_quasi_steady(i + 1), r.quasi[i]);
        for (int i = 0; i < static_cast<int>(r.dynamic.size()); ++i)
            EXPECT_EQ(system_data::i_dynamic_states(i + 1), r.dynamic[i]);
        EXPECT_EQ(system_data::amat.size(1), static_cast<int>(r.dynamic.size()));
    }
    // No quasi-steady kind: only the counts change.
    system_data::dyninflow = 2;
    system_data::quasi_steady_ds = false;
    mrm::allocate_openloop_matrices(true, 7, 1);
    mrm::reduce_aero_states_openloop_matrices(1, 3, 2, true);
    EXPECT_EQ(system_data::n_quasi_steady, 0);
    EXPECT_EQ(system_data::n_dynamic_states, 7);
    // ndim still holds 4 from the last row of the table, yet the matrix stays at order 7, so this
    // path must not resize by ndim.
    EXPECT_EQ(system_data::amat.size(1), 7);
}

TEST(Condensation, OneQuasiSteadyStateClosedForm) {
    reset_settings();
    system_data::quasi_steady_ds = true;
    system_data::ndim_u = 1;
    system_data::ndim_y = 1;
    system_data::naerosections = 0;
    mrm::allocate_openloop_matrices(false, 3, 1);
    using namespace system_data;
    // State 1 is the quasi-steady one, and 2 and 3 are a displacement q and its velocity q'. Row 2
    // has no entry in column 1, so it must come through unchanged.
    const double av[3][3] = {{-4.0, 2.0, 1.0}, {0.0, 0.0, 1.0}, {3.0, -5.0, -0.5}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) amat(i, j) = av[i - 1][j - 1];
    bmat(1, 1) = 2.0;
    bmat(3, 1) = 1.0;
    bvmat(1, 2) = 8.0;
    cmat(1, 1) = 6.0;
    cmat(1, 3) = 1.0;
    dmat(1, 1) = 0.5;
    vtktotv(1, 1) = 9.0;
    ndim = 2;
    mrm::reduce_aero_states_openloop_matrices(1, 1, 0, false);
    ASSERT_FALSE(mrm::model_red_error);
    // x1 = (2 q + q' + 2 u + 8 v2) / 4.
    EXPECT_DOUBLE_EQ(inverse_adyn_aero(1, 1), -0.25);
    // This is A11^-1 A12 with its own sign, {2, 1} / -4, so the eliminated state is minus this row
    // times the dynamic states.
    EXPECT_DOUBLE_EQ(inva11a12(1, 1), -0.5);
    EXPECT_DOUBLE_EQ(inva11a12(1, 2), -0.25);
    EXPECT_DOUBLE_EQ(amat(1, 1), 0.0);
    EXPECT_DOUBLE_EQ(amat(1, 2), 1.0);
    // Row 3 couples to the eliminated state with 3, which adds 3 times its solution: -5 + 1.5 =
    // -3.5 for q and -0.5 + 0.75 = 0.25 for q'.
    EXPECT_DOUBLE_EQ(amat(2, 1), -5.0 + 3.0 * 0.5);
    EXPECT_DOUBLE_EQ(amat(2, 2), -0.5 + 3.0 * 0.25);
    EXPECT_DOUBLE_EQ(bmat(2, 1), 1.0 + 3.0 * 0.5);
    // Inputs reach the eliminated state too. A wind entry of 8 gives 8 / 4 = 2, times the coupling
    // 3 is 6, although row 3 had no wind entry of its own.
    EXPECT_DOUBLE_EQ(bvmat(2, 2), 3.0 * 2.0);
    EXPECT_DOUBLE_EQ(cmat(1, 1), 6.0 * 0.5);
    EXPECT_DOUBLE_EQ(cmat(1, 2), 1.0 + 6.0 * 0.25);
    // An output that reads the eliminated state gains a direct path from the input: 0.5 + 6 * 0.5
    // = 3.5.
    EXPECT_DOUBLE_EQ(dmat(1, 1), 0.5 + 6.0 * 0.5);
    // Condensation leaves the structural matrices as they were.
    EXPECT_DOUBLE_EQ(vtktotv(1, 1), 9.0);
}

TEST(Condensation, SingularQuasiSteadyBlockIsAnErrorLine) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    reset_settings();
    system_data::quasi_steady_ds = true;
    // The new state matrix is left at zero, so the one quasi-steady state has a zero pivot and the
    // inversion fails at pivot 1.
    mrm::allocate_openloop_matrices(true, 3, 1);
    system_data::ndim = 2;
    mrm::reduce_aero_states_openloop_matrices(1, 1, 0, true);
    EXPECT_TRUE(mrm::model_red_error);
    EXPECT_EQ(log.count(" ERROR in condensation of quasi-steady aerodynamic states with DLINRG, INFO =   1\n"), 1);
}

}  // namespace
