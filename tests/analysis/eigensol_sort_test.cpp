// Eigen-solution of a state matrix, the structural and aeroelastic mode
// order and the MAC matching of mode shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "COMMON_LIB/constants.h"
#include "analysis/compute_eigensol_mod.h"
#include "tests/analysis/eigen_fixture.h"
#include "tests/support/test_files.h"
#include "utils/utils/ffmt.h"

namespace {

using namespace eigen_test;
namespace ce = compute_eigensol_mod;
using system_data::ceval;
using system_data::cevecs;

// ---- Eigen-solution ------------------------------------------------------------

using Eigensol = eigen_fixture;

TEST_F(Eigensol, OrderOneHasItsOwnValueAndAZeroResidual) {
    allocate_store(1, 1);
    mat a;
    a.allocate(1, 1);
    a(1, 1) = -3.5;
    int ierr = 7;
    ce::eigensol(1, a, ierr);
    EXPECT_EQ(ierr, 0);
    EXPECT_EQ(ceval(1, 1), zc(-3.5, 0.0));
    EXPECT_EQ(std::abs(cevecs(1, 1, 1)), 1.0);
    EXPECT_EQ(ce::residuals(1, 1), 0.0);
}

TEST_F(Eigensol, RealSpectrumKeepsTheSolverOrderOfDecreasingModulus) {
    allocate_store(3, 1);
    mat a;  // upper triangular: eigenvalues on the diagonal
    a.allocate(3, 3);
    a.fill(0.0);
    a(1, 1) = 1.0;
    a(2, 2) = -4.0;
    a(3, 3) = 2.0;
    a(1, 2) = 0.5;
    a(2, 3) = -0.25;
    int ierr = 0;
    ce::eigensol(3, a, ierr);
    ASSERT_EQ(ierr, 0);
    const double expect[] = {-4.0, 2.0, 1.0};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(ceval(i, 1).real(), expect[i - 1], 1e-13);
        EXPECT_EQ(ceval(i, 1).imag(), 0.0);
    }
}

TEST_F(Eigensol, PairsAroundTheRealValuesWithTheirResiduals) {
    // Two uncoupled oscillators (-1 +- 10i and -0.5 +- 3i) and a decay of 2 1/s.
    const mat osc = msd_state_matrix(diag({101.0, 9.25}), diag({2.0, 1.0}));
    mat a;
    a.allocate(5, 5);
    a.fill(0.0);
    for (int j = 1; j <= 4; ++j)
        for (int i = 1; i <= 4; ++i) a(i, j) = osc(i, j);
    a(5, 5) = -2.0;
    allocate_store(6, 2);  // larger than the matrix: the rest stays
    system_data::inow = 2;
    ceval.fill(zc(9.0, 9.0));
    cevecs.fill(zc(8.0, 8.0));
    ce::residuals.fill(7.0);
    int ierr = 0;
    ce::eigensol(5, a, ierr);
    ASSERT_EQ(ierr, 0);
    const zc expect[] = {{-1.0, -10.0}, {-0.5, -3.0}, {-2.0, 0.0}, {-0.5, 3.0}, {-1.0, 10.0}};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_NEAR(ceval(i, 2).real(), expect[i - 1].real(), 1e-12);
        EXPECT_NEAR(ceval(i, 2).imag(), expect[i - 1].imag(), 1e-12);
        double length = 0.0, resid = 0.0;
        for (int r = 1; r <= 5; ++r) {
            zc av(0.0, 0.0);
            for (int k = 1; k <= 5; ++k) av += a(r, k) * cevecs(k, i, 2);
            resid = std::max(resid, std::abs(av - ceval(i, 2) * cevecs(r, i, 2)));
            length += std::norm(cevecs(r, i, 2));
        }
        EXPECT_NEAR(length, 1.0, 1e-13);
        EXPECT_NEAR(ce::residuals(i, 2), resid, 1e-14);
        EXPECT_LT(ce::residuals(i, 2), 1e-12);
        EXPECT_EQ(ceval(6, 2), zc(9.0, 9.0));
        EXPECT_EQ(cevecs(6, i, 2), zc(8.0, 8.0));
        EXPECT_EQ(ceval(i, 1), zc(9.0, 9.0));
    }
    EXPECT_EQ(ce::residuals(6, 2), 7.0);
}

TEST_F(Eigensol, ReportLinesWhenVerbose) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    const mat a = msd_state_matrix(diag({101.0}), diag({2.0}));
    allocate_store(2, 1);
    int ierr = 0;
    ce::eigensol(2, a, ierr);
    EXPECT_EQ(log.text(), "");
    system_data::verbose = 1;
    ce::eigensol(2, a, ierr);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].rfind("Time used in routine eigensol:", 0), 0u);
    EXPECT_EQ(lines[0].size(), 30u + 12u + 3u);
    EXPECT_EQ(lines[1], "== The infinity norm of the residuals of all eigenvalue solutions for computation no.   1 ==");
    EXPECT_EQ(lines[2].substr(14), " for eigenvalue with frequency =         -1.592 Hz");
    EXPECT_EQ(lines[3].substr(14), " for eigenvalue with frequency =          1.592 Hz");
    EXPECT_EQ(lines[2].substr(0, 14), ffmt::e(ce::residuals(1, 1), 14, 6));
    EXPECT_EQ(lines[4], std::string(95, '='));
    // A zero residual in the exponent form of the log.
    EXPECT_EQ(ffmt::e(0.0, 14, 6), "  0.000000E+00");
}

TEST_F(Eigensol, SolverFailureWritesOneLineAndStoresNothing) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    allocate_store(2, 1);
    ceval.fill(zc(4.0, 4.0));
    ce::residuals.fill(3.0);
    mat a;
    a.allocate(2, 2);
    a.fill(1.0);
    a(1, 1) = std::numeric_limits<double>::quiet_NaN();
    int ierr = 0;
    ce::eigensol(2, a, ierr);
    EXPECT_NE(ierr, 0);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], " error with LAPack-routine dgeevx, info = " + ffmt::i(ierr, 3));
    EXPECT_EQ(ceval(1, 1), zc(4.0, 4.0));
    EXPECT_EQ(ce::residuals(2, 1), 3.0);
}

TEST_F(Eigensol, StateMatrixLargerThanTheStoreIsRefused) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    allocate_store(2, 1);
    ceval.fill(zc(4.0, 4.0));
    const mat a = diag({1.0, 2.0, 3.0});
    int ierr = 0;
    ce::eigensol(3, a, ierr);
    EXPECT_NE(ierr, 0);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: the eigen-solution store cannot hold"));
    EXPECT_EQ(ceval(2, 1), zc(4.0, 4.0));
    // A computation beyond the store is refused the same way.
    quenmarglobals::error_flag = false;
    system_data::inow = 2;
    ce::eigensol(2, diag({1.0, 2.0}), ierr);
    EXPECT_NE(ierr, 0);
    EXPECT_TRUE(quenmarglobals::error_flag);
}

// ---- MAC matching --------------------------------------------------------------

struct mode_set {
    farray<zc, 1> ev;
    farray<zc, 2> vec;
};

// Modes with the given eigenvalues and shapes (one shape per entry).
mode_set modes(const std::vector<zc>& ev, const std::vector<std::vector<zc>>& shapes) {
    mode_set s;
    const int n = static_cast<int>(ev.size());
    const int ndof = static_cast<int>(shapes[0].size());
    s.ev.allocate(n);
    s.vec.allocate(ndof, n);
    for (int j = 1; j <= n; ++j) {
        s.ev(j) = ev[j - 1];
        for (int i = 1; i <= ndof; ++i) s.vec(i, j) = shapes[j - 1][i - 1];
    }
    return s;
}

farray<int, 1> match(const mode_set& s1, const mode_set& s2, std::string_view method, int nsort) {
    farray<int, 1> isort;
    isort.allocate(s1.ev.size(1));
    isort.fill(-1);
    ce::sort_evecs_after_mac(s1.vec.size(1), s1.ev.size(1), s1.ev, s1.vec, s2.ev.size(1), s2.ev, s2.vec, method,
                             nsort, isort);
    return isort;
}

std::vector<int> to_vector(const farray<int, 1>& a) { return std::vector<int>(a.begin(), a.end()); }

// Five well-separated modes with unit shapes.
mode_set five_modes() {
    std::vector<zc> ev;
    std::vector<std::vector<zc>> shapes;
    for (int k = 1; k <= 5; ++k) {
        ev.push_back(zc(-0.1, 2.0 * k));
        std::vector<zc> s(5, zc(0.0, 0.0));
        s[k - 1] = zc(0.6, 0.8);
        shapes.push_back(s);
    }
    return modes(ev, shapes);
}

using MacMatching = eigen_fixture;

TEST_F(MacMatching, IdenticalSetsAndSwappedModes) {
    system_data::inow = 2;
    const mode_set s1 = five_modes();
    for (auto method : {"maxall", "maxrow", "freq", "  maxall"})
        EXPECT_EQ(to_vector(match(s1, s1, method, 5)), (std::vector<int>{1, 2, 3, 4, 5})) << method;
    mode_set s2 = five_modes();
    // Modes 3 and 4 exchanged, shapes scaled by complex factors.
    for (int i = 1; i <= 5; ++i) {
        s2.vec(i, 3) = s1.vec(i, 4) * zc(0.0, -2.0);
        s2.vec(i, 4) = s1.vec(i, 3) * zc(3.0, 1.0);
    }
    s2.ev(3) = s1.ev(4);
    s2.ev(4) = s1.ev(3);
    EXPECT_EQ(to_vector(match(s1, s2, "maxall", 5)), (std::vector<int>{1, 2, 4, 3, 5}));
    EXPECT_EQ(to_vector(match(s1, s2, "maxrow", 5)), (std::vector<int>{1, 2, 4, 3, 5}));
    EXPECT_EQ(to_vector(match(s1, s2, "freq", 5)), (std::vector<int>{1, 2, 3, 4, 5}));
    // Another method name, or the right one in another case, leaves the list.
    EXPECT_EQ(to_vector(match(s1, s2, "MAXALL", 5)), (std::vector<int>(5, -1)));
    EXPECT_EQ(to_vector(match(s1, s2, "best", 5)), (std::vector<int>(5, -1)));
}

TEST_F(MacMatching, EigenvalueDistanceWeightIsExpOfMinusSixTimesTheDistance) {
    // The same shape 0.1 rad/s away (MAC 1, weight exp(-0.6) = 0.5488)
    // against a shape of plain MAC cos^2(t) at the same eigenvalue.
    system_data::inow = 2;
    const double expw = std::exp(-0.6);
    for (double mac_b : {expw - 0.01, expw + 0.01}) {
        const double t = std::acos(std::sqrt(mac_b));
        const mode_set s1 = modes({zc(-0.2, 1.0)}, {{1.0, 0.0}});
        const mode_set s2 = modes({zc(-0.2, 1.1), zc(-0.2, 1.0)}, {{1.0, 0.0}, {std::cos(t), std::sin(t)}});
        EXPECT_EQ(match(s1, s2, "maxall", 1)(1), mac_b < expw ? 1 : 2) << mac_b;
    }
    // With the factor 0 the weight is 1: the same shape wins.
    system_data::factor_eigenvalue_distance = 0.0;
    const mode_set s1 = modes({zc(-0.2, 1.0)}, {{1.0, 0.0}});
    const mode_set s2 = modes({zc(-0.2, 5.0), zc(-0.2, 1.0)}, {{1.0, 0.0}, {0.8, 0.6}});
    EXPECT_EQ(match(s1, s2, "maxall", 1)(1), 1);
}

TEST_F(MacMatching, FirstPointComparesFrequenciesOnly) {
    system_data::factor_eigenvalue_distance = 6.0;
    // Candidate 1 has the same shape but another real part; candidate 2 a
    // shape of MAC 0.9 at the very same eigenvalue.
    const mode_set s1 = modes({zc(-0.2, 1.0)}, {{1.0, 0.0}});
    const double t = std::acos(std::sqrt(0.9));
    const mode_set s2 = modes({zc(-1.2, 1.0), zc(-0.2, 1.0)}, {{1.0, 0.0}, {std::cos(t), std::sin(t)}});
    system_data::inow = 1;
    EXPECT_EQ(match(s1, s2, "maxall", 1)(1), 1);
    system_data::inow = 3;
    EXPECT_EQ(match(s1, s2, "maxall", 1)(1), 2);  // exp(-6) behind 0.9
}

TEST_F(MacMatching, MaxallServesTheBestRowsFirstMaxrowTheRowOrder) {
    system_data::inow = 2;
    system_data::factor_eigenvalue_distance = 0.0;
    // Rows 1 and 2 both prefer candidate 1; row 2 matches it better.
    const mode_set s1 = modes({zc(0, 1), zc(0, 2)}, {{1.0, 0.8, 0.0}, {1.0, 0.0, 0.0}});
    const mode_set s2 = modes({zc(0, 1), zc(0, 2)}, {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}});
    EXPECT_EQ(to_vector(match(s1, s2, "maxall", 2)), (std::vector<int>{2, 1}));
    EXPECT_EQ(to_vector(match(s1, s2, "maxrow", 2)), (std::vector<int>{1, 2}));
}

TEST_F(MacMatching, NsortLimitsTheRowsOrderedByTheirBestMatch) {
    system_data::inow = 2;
    system_data::factor_eigenvalue_distance = 0.0;
    // Rows 1 and 3 prefer candidate 1, row 3 more so; with nsort 1 only rows
    // 1 and 2 are ordered, so row 1 chooses before row 3.
    auto unit = [](int k, double off) {
        std::vector<zc> s(5, zc(0.0, 0.0));
        s[k - 1] = 1.0;
        if (off != 0.0) s[4] = off;
        return s;
    };
    const mode_set s1 = modes({zc(0, 1), zc(0, 2), zc(0, 3), zc(0, 4), zc(0, 5)},
                              {unit(1, 0.9), unit(2, 0.0), unit(1, 0.0), unit(4, 0.0), unit(5, 0.0)});
    const mode_set s2 = modes({zc(0, 1), zc(0, 2), zc(0, 3), zc(0, 4), zc(0, 5)},
                              {unit(1, 0.0), unit(2, 0.0), unit(3, 0.0), unit(4, 0.0), unit(5, 0.0)});
    EXPECT_EQ(match(s1, s2, "maxall", 1)(1), 1);
    EXPECT_EQ(match(s1, s2, "maxall", 2)(3), 1);
    // Every candidate is given once.
    auto all = to_vector(match(s1, s2, "maxall", 2));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST_F(MacMatching, ZeroShapesArePairedByIndexOrder) {
    system_data::inow = 2;
    const mode_set s1 = modes({zc(0, 1), zc(0, 2)}, {{0.0, 0.0}, {1e-6, 0.0}});
    const mode_set s2 = modes({zc(0, 1), zc(0, 2)}, {{1.0, 0.0}, {0.0, 1.0}});
    EXPECT_EQ(to_vector(match(s1, s2, "maxall", 2)), (std::vector<int>{1, 2}));
}

TEST_F(MacMatching, ComplexShapesAreComparedWithTheConjugateOfTheFirst) {
    // Reference (1, i). Candidate a = (1, exp(i t)) has the complex MAC
    // |1 - i exp(i t)|^2 / 4 = (1 + sin t) / 2; candidate b is the reference
    // shape itself, weighted by exp(-6 d) through its eigenvalue distance d.
    system_data::inow = 2;
    system_data::factor_eigenvalue_distance = 6.0;
    const zc ev(-0.1, 2.0);
    struct case_t {
        double sin_t;  // MAC of candidate a: (1 + sin t) / 2
        double weight;  // weighted MAC of candidate b
        int expected;
    };
    for (const case_t& k : {case_t{0.6, 0.79, 1}, case_t{0.6, 0.81, 2}, case_t{-0.6, 0.19, 1},
                            case_t{-0.6, 0.21, 2}, case_t{1.0, 0.99, 1}}) {
        const double t = std::asin(k.sin_t);
        const double d = -std::log(k.weight) / 6.0;
        const mode_set s1 = modes({ev}, {{1.0, zc(0.0, 1.0)}});
        const mode_set s2 = modes({ev, ev + zc(0.0, d)}, {{1.0, std::polar(1.0, t)}, {zc(0.0, 2.0), zc(-2.0, 0.0)}});
        EXPECT_EQ(match(s1, s2, "maxall", 1)(1), k.expected) << k.sin_t << " " << k.weight;
    }
    // (1, i) and (1, -i) are orthogonal: the mirror-image whirl is never the match.
    const mode_set s1 = modes({ev}, {{1.0, zc(0.0, 1.0)}});
    const mode_set s2 = modes({ev, ev + zc(0.0, 0.5)}, {{1.0, zc(0.0, -1.0)}, {1.0, zc(0.0, 1.0)}});
    EXPECT_EQ(match(s1, s2, "maxall", 1)(1), 2);
}

// ---- Structural mode order ----------------------------------------------------------

// Fills computation c of the store with the given eigenvalues and
// one-coordinate shapes (displacement row 1).
void fill_scalar_modes(int c, const std::vector<zc>& ev, const std::vector<zc>& shape) {
    for (int i = 1; i <= static_cast<int>(ev.size()); ++i) {
        ceval(i, c) = ev[i - 1];
        ce::residuals(i, c) = 0.1 * i;
        for (int r = 1; r <= cevecs.size(1); ++r) cevecs(r, i, c) = zc(0.0, 0.0);
        cevecs(1, i, c) = shape[i - 1];
        cevecs(2, i, c) = zc(static_cast<double>(i), 0.0);  // marks the column
    }
}

class StructuralSort : public eigen_fixture {
protected:
    // One reduced coordinate, one DOF, stiffness k and mass m.
    void one_dof(int nmodes, double k, double m, int records = 1) {
        ce::nphis_modal = 1;
        ce::ndofs_modal = 1;
        system_data::ndofs = 1;
        system_data::ndim = nmodes;
        set_records(records, diag({1.0}), diag({m}), diag({k}));
        allocate_store(nmodes, 2);
    }
    std::vector<zc> column(int c) const {
        std::vector<zc> v;
        for (int i = 1; i <= system_data::ndim; ++i) v.push_back(ceval(i, c));
        return v;
    }
};

TEST_F(StructuralSort, PositiveMemberOfAPairFirst) {
    one_dof(2, 101.0, 1.0);
    fill_scalar_modes(1, {{-1.0, -10.0}, {-1.0, 10.0}}, {zc(0.6, -0.1), zc(0.6, 0.1)});
    ce::sortmodes();
    EXPECT_EQ(column(1), (std::vector<zc>{{-1.0, 10.0}, {-1.0, -10.0}}));
    EXPECT_EQ(cevecs(2, 1, 1), zc(2.0, 0.0));  // the vector moved with its value
    EXPECT_EQ(ce::residuals(1, 1), 0.2);
    EXPECT_EQ(system_data::evp_sorted(1), 1);
    // A second call for the same computation changes nothing.
    ceval(1, 1) = zc(5.0, 5.0);
    ce::sortmodes();
    EXPECT_EQ(ceval(1, 1), zc(5.0, 5.0));
}

TEST_F(StructuralSort, DecayAndMassThresholdsAreStrict) {
    // Modal mass 1e-6 exactly and a decay rate of 100 1/s exactly are rejected.
    one_dof(3, 4.0, 1.0e-6);
    fill_scalar_modes(1, {{-100.0, 1.0}, {-1.0, 2.0}, {-1.0, 3.0}}, {1.0, 1.0, 1.0});
    ce::sortmodes();
    EXPECT_EQ(column(1), (std::vector<zc>{{-100.0, 1.0}, {-1.0, 2.0}, {-1.0, 3.0}}));
    one_dof(3, 4.0, 2.0e-6);
    fill_scalar_modes(1, {{-100.0, 1.0}, {-1.0, 3.0}, {-99.0, 2.0}}, {1.0, 1.0, 1.0});
    ce::sortmodes();
    EXPECT_EQ(column(1), (std::vector<zc>{{-99.0, 2.0}, {-1.0, 3.0}, {-100.0, 1.0}}));
}

TEST_F(StructuralSort, ZeroStiffnessModesOfFreeBearings) {
    const std::vector<zc> ev{{-3.0, 0.0}, {-2.0, 0.0}, {-1.0, 0.0}, {0.0, 5.0}};
    one_dof(4, 0.0, 1.0);
    system_data::nfree_bearings = 2;
    fill_scalar_modes(1, ev, {1.0, 1.0, 1.0, 1.0});
    ce::sortmodes();
    // The first two are the bearings' modes; the third is judged by its
    // eigenvalue (real: rejected); the fourth is accepted with 0 / m.
    EXPECT_EQ(column(1), (std::vector<zc>{ev[0], ev[1], ev[3], ev[2]}));
    one_dof(4, 0.0, 1.0);
    system_data::nfree_bearings = 0;
    fill_scalar_modes(1, ev, {1.0, 1.0, 1.0, 1.0});
    ce::sortmodes();
    EXPECT_EQ(column(1), (std::vector<zc>{ev[3], ev[0], ev[1], ev[2]}));
}

TEST_F(StructuralSort, KindIsTrimmedAndCaseSensitive) {
    const std::vector<zc> ev{{-1.0, -10.0}, {-1.0, 10.0}};
    for (const char* kind : {"structural", "  STRUCTURAL  "}) {
        one_dof(2, 101.0, 1.0);
        fill_scalar_modes(1, ev, {1.0, 1.0});
        ce::type_eigensol = kind;
        ce::sortmodes();
        EXPECT_EQ(system_data::evp_sorted(1), 1);
        EXPECT_EQ(ceval(1, 1), kind[0] == 's' ? ev[0] : ev[1]) << kind;
    }
}

TEST_F(StructuralSort, NoStatesStillMarksTheComputation) {
    one_dof(0, 1.0, 1.0);
    ce::sortmodes();
    EXPECT_EQ(system_data::evp_sorted(1), 1);
}

// Two uncoupled DOFs of unit mass with the basis phi, solved and sorted as
// computation c; the frequencies are sqrt(k).
class StructuralTracking : public eigen_fixture {
protected:
    void solve(int c, const std::vector<double>& k, int record) {
        system_data::inow = c;
        system_data::opstate_mat(record).tkelas = diag(k);
        const mat a = msd_state_matrix(diag(k), diag({0.02, 0.02}));
        int ierr = 0;
        ce::eigensol(4, a, ierr);
        ASSERT_EQ(ierr, 0);
        ce::sortmodes();
    }
    void SetUp() override {
        eigen_fixture::SetUp();
        ce::nphis_modal = 2;
        ce::ndofs_modal = 2;
        system_data::ndofs = 2;
        system_data::ndim = 4;
        allocate_store(4, 3);
    }
    // Which DOF the displacement of mode j of computation c lies in.
    int dof_of(int j, int c) const { return std::abs(cevecs(1, j, c)) > std::abs(cevecs(2, j, c)) ? 1 : 2; }
};

TEST_F(StructuralTracking, CrossingModesKeepTheirNumbersOverOperationalPoints) {
    system_data::modal_vs_wind = true;
    set_records(3, diag({1.0, 1.0}), diag({1.0, 1.0}), diag({1.0, 1.0}));
    solve(1, {1.0, 4.0}, 1);
    EXPECT_NEAR(ceval(1, 1).imag(), 1.0, 1e-3);
    EXPECT_EQ(dof_of(1, 1), 1);
    EXPECT_LT(ceval(3, 1).imag(), 0.0);  // the rejected members follow
    solve(2, {2.1 * 2.1, 1.9 * 1.9}, 2);
    // Frequency order would put DOF 2 (1.9 rad/s) first; the tracking keeps
    // mode 1 on DOF 1.
    EXPECT_EQ(dof_of(1, 2), 1);
    EXPECT_NEAR(ceval(1, 2).imag(), 2.1, 1e-3);
    EXPECT_NEAR(ceval(2, 2).imag(), 1.9, 1e-3);
    EXPECT_LT(ceval(3, 2).imag(), 0.0);
}

TEST_F(StructuralTracking, RotorSpeedSweepUsesRecordZeroOnly) {
    system_data::modal_vs_wind = false;
    set_records(0, diag({1.0, 1.0}), diag({1.0, 1.0}), diag({1.0, 1.0}));  // records 1.. do not exist
    solve(1, {1.0, 4.0}, 0);
    solve(2, {2.1 * 2.1, 1.9 * 1.9}, 0);
    EXPECT_EQ(dof_of(1, 2), 1);
    EXPECT_NEAR(ceval(2, 2).imag(), 1.9, 1e-3);
}

TEST_F(StructuralTracking, BladeOnlyUsesTheBladeBlockOfTheMatrices) {
    // Three global DOFs; the blades hold DOFs 2 and 3. DOF 1 has almost no
    // mass: a block taken from the wrong rows would reject a mode.
    model_data::substructure.deallocate();
    model_data::substructure.allocate(3);
    model_data::substructure(3).idof_first = 2;
    model_data::substructure(3).idof_last = 3;
    system_data::blade_only = true;
    system_data::ndofs = 3;
    mat tk = diag({1e6, 4.0, 1.0});
    tk(1, 2) = tk(2, 1) = 1e3;
    set_records(1, diag({1.0, 1.0}), diag({1e-9, 1.0, 1.0}), tk);
    system_data::inow = 1;
    const mat a = msd_state_matrix(diag({4.0, 1.0}), diag({0.0, 0.0}));
    int ierr = 0;
    ce::eigensol(4, a, ierr);
    ce::sortmodes();
    EXPECT_NEAR(ceval(1, 1).imag(), 1.0, 1e-9);
    EXPECT_NEAR(ceval(2, 1).imag(), 2.0, 1e-9);
    model_data::substructure.deallocate();
}

// ---- Aeroelastic mode sorting -------------------------------------------------------

class AeroelasticSort : public eigen_fixture {
protected:
    void SetUp() override {
        eigen_fixture::SetUp();
        ce::type_eigensol = "AEROELASTIC";
        ce::nphis_modal = 2;
        ce::ndofs_modal = 2;
        system_data::ndofs = 2;
        system_data::ndim = 4;
        set_records(2, diag({1.0, 1.0}), diag({1.0, 1.0}), diag({1.0, 1.0}));
        // Structural reference: DOF 1 at 1 rad/s, DOF 2 at 2 rad/s.
        system_data::turbine_ceval.allocate(2);
        system_data::turbine_cevecs.allocate(2, 2);
        system_data::turbine_ceval(1) = zc(0.0, 1.0);
        system_data::turbine_ceval(2) = zc(0.0, 2.0);
        system_data::turbine_cevecs = zc(0.0, 0.0);
        system_data::turbine_cevecs(1, 1) = system_data::turbine_cevecs(2, 2) = 1.0;
        // The blade reference the other way round.
        system_data::blade_ceval.allocate(2);
        system_data::blade_cevecs.allocate(2, 2);
        system_data::blade_ceval(1) = zc(0.0, 2.0);
        system_data::blade_ceval(2) = zc(0.0, 1.0);
        system_data::blade_cevecs = zc(0.0, 0.0);
        system_data::blade_cevecs(2, 1) = system_data::blade_cevecs(1, 2) = 1.0;
    }
    void solve(int c, const mat& a) {
        system_data::inow = c;
        int ierr = 0;
        ce::eigensol(a.size(1), a, ierr);
        ASSERT_EQ(ierr, 0);
        ce::sortmodes();
    }
    int dof_of(int j, int c) const {
        const int o = ce::noffset;
        return std::abs(cevecs(o + 1, j, c)) > std::abs(cevecs(o + 2, j, c)) ? 1 : 2;
    }
    // Every solution of column c once: the multiset of values is unchanged.
    static void expect_permutation_of(const std::vector<zc>& before, int c, int n) {
        std::vector<zc> after;
        for (int i = 1; i <= n; ++i) after.push_back(ceval(i, c));
        auto less = [](zc a, zc b) { return a.imag() != b.imag() ? a.imag() < b.imag() : a.real() < b.real(); };
        std::vector<zc> b = before;
        std::sort(b.begin(), b.end(), less);
        std::sort(after.begin(), after.end(), less);
        ASSERT_EQ(b.size(), after.size());
        for (std::size_t i = 0; i < b.size(); ++i) EXPECT_EQ(b[i], after[i]);
    }
};

TEST_F(AeroelasticSort, TrackedFromTheStructuralReferenceAndThePointBefore) {
    allocate_store(4, 2);
    solve(1, msd_state_matrix(diag({1.0, 4.0}), diag({0.1, 0.1})));
    EXPECT_EQ(dof_of(1, 1), 1);
    EXPECT_EQ(dof_of(2, 1), 2);
    EXPECT_NEAR(ceval(1, 1).imag(), std::sqrt(1.0 - 0.0025), 1e-9);
    // The positions after the tracked modes hold the negative-frequency
    // solutions, each once, in their order.
    EXPECT_LT(ceval(3, 1).imag(), ceval(4, 1).imag());
    EXPECT_LT(ceval(4, 1).imag(), 0.0);
    // Frequencies cross at the second point; the shapes decide.
    solve(2, msd_state_matrix(diag({2.1 * 2.1, 1.9 * 1.9}), diag({0.1, 0.1})));
    EXPECT_EQ(dof_of(1, 2), 1);
    EXPECT_GT(ceval(1, 2).imag(), 2.0);
    EXPECT_EQ(dof_of(2, 2), 2);
}

TEST_F(AeroelasticSort, BladeOnlyTakesTheBladeReference) {
    allocate_store(4, 1);
    system_data::blade_only = true;
    model_data::substructure.deallocate();
    solve(1, msd_state_matrix(diag({1.0, 4.0}), diag({0.1, 0.1})));
    EXPECT_EQ(dof_of(1, 1), 2);
    EXPECT_EQ(dof_of(2, 1), 1);
}

TEST_F(AeroelasticSort, NegativeFrequenciesRemovedAndEverySolutionKeptOnce) {
    // Twelve oscillators and two real states at the head of the state
    // vector (aerodynamic states); the closed-loop order is used.
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    system_data::verbose = 1;
    const int np = 12;
    ce::nphis_modal = np;
    ce::ndofs_modal = np;
    ce::noffset = 1;
    system_data::ndofs = np;
    std::vector<double> k;
    for (int i = 1; i <= np; ++i) k.push_back(1.0 * i * i);
    const mat osc = msd_state_matrix(diag(k), diag(std::vector<double>(np, 0.05)));
    const int n = 2 * np + 2;
    mat a;
    a.allocate(n, n);
    a.fill(0.0);
    a(1, 1) = -3.0;  // aerodynamic state
    for (int j = 1; j <= 2 * np; ++j)
        for (int i = 1; i <= 2 * np; ++i) a(1 + i, 1 + j) = osc(i, j);
    a(n, n) = -0.5;  // controller state
    system_data::include_controller = true;
    system_data::ndim = n - 1;
    system_data::ndim_ase = n;
    set_records(1, diag(std::vector<double>(np, 1.0)), diag({1.0}), diag({1.0}));
    system_data::turbine_ceval.allocate(np);
    system_data::turbine_cevecs.allocate(np, np);
    system_data::turbine_cevecs = zc(0.0, 0.0);
    for (int i = 1; i <= np; ++i) {
        system_data::turbine_ceval(i) = zc(0.0, 1.0 * i);
        system_data::turbine_cevecs(i, i) = 1.0;
    }
    allocate_store(n, 1);
    system_data::inow = 1;
    int ierr = 0;
    ce::eigensol(n, a, ierr);
    ASSERT_EQ(ierr, 0);
    std::vector<zc> before;
    for (int i = 1; i <= n; ++i) before.push_back(ceval(i, 1));
    ce::sortmodes();
    EXPECT_TRUE(log.has(" ========= Sorting aeroelastic modes ===============================================\n"));
    EXPECT_EQ(std::string(" ========= Sorting aeroelastic modes ===============================================").size(),
              84u);
    EXPECT_TRUE(log.has("\n   12 eigensolutions with negative frequency are removed.\n"));
    EXPECT_TRUE(log.has("\n   14 eigensolutions left .\n"));
    for (int j = 1; j <= np; ++j) EXPECT_NEAR(ceval(j, 1).imag(), std::sqrt(j * j - 0.025 * 0.025), 1e-9) << j;
    expect_permutation_of(before, 1, n);
    // The residual moved with its solution.
    for (int j = 1; j <= n; ++j) {
        double resid = 0.0;
        for (int r = 1; r <= n; ++r) {
            zc av(0.0, 0.0);
            for (int kk = 1; kk <= n; ++kk) av += a(r, kk) * cevecs(kk, j, 1);
            resid = std::max(resid, std::abs(av - ceval(j, 1) * cevecs(r, j, 1)));
        }
        EXPECT_NEAR(ce::residuals(j, 1), resid, 1e-13);
    }
}

// A sweep over six operational points of five structural modes among four
// aerodynamic roots, written straight into the eigen-solution store: two
// lightly damped whirl-like modes of mirror-image complex shapes cross in
// frequency while one's damping grows and the other's shrinks, a third
// lightly damped mode jumps in frequency between two points next to a heavily
// damped aerodynamic root of the same shape, a heavily damped flap-like mode
// moves slowly, and the free rotation, an overdamped real root, turns into a
// lightly damped oscillation (as a speed controller's mode does) next to a
// real aerodynamic root of nearly its shape. Real and complex aerodynamic
// roots carry the shapes of the structural modes.
TEST_F(AeroelasticSort, LightlyDampedModesStayInTheirColumnsOverASweep) {
    const int np = 5, npts = 6, n = 10;
    ce::nphis_modal = np;
    ce::ndofs_modal = np;
    ce::noffset = 2;
    system_data::ndofs = np;
    system_data::ndim = n;
    set_records(npts, diag({1.0, 1.0, 1.0, 1.0, 1.0}), diag({1.0}), diag({1.0}));
    allocate_store(n, npts);
    const zc i1(0.0, 1.0);
    const std::vector<std::vector<zc>> shape = {
        {1.0, i1, 0.2, 0.0, 0.0},        // whirl 1
        {1.0, -i1, 0.0, 0.2, 0.0},       // whirl 2
        {0.0, 0.0, 1.0, 0.5 * i1, 0.0},  // jumping mode
        {0.3, 0.0, 0.2 * i1, 1.0, 0.0},  // flap-like, heavily damped
        {0.0, 0.0, 0.0, 0.0, 1.0},       // free rotation
        {0.1, 0.0, 0.0, 0.0, 1.0},       // aerodynamic root of nearly the rotation's shape
    };
    auto root = [](double omega, double zeta) { return zc(-zeta * omega / std::sqrt(1.0 - zeta * zeta), omega); };
    const double w1[] = {3.0, 3.8, 4.6, 5.4, 6.2, 7.0}, z1[] = {0.01, 0.03, 0.06, 0.08, 0.05, 0.02};
    const double w2[] = {7.0, 6.2, 5.4, 4.6, 3.8, 3.0}, z2[] = {0.08, 0.05, 0.03, 0.01, 0.02, 0.04};
    const double w3[] = {9.0, 9.0, 9.0, 9.0, 12.5, 12.5};
    const zc rotation[] = {-0.3, -0.3, -0.3, root(0.9, 0.02), root(0.92, 0.03), root(0.95, 0.04)};
    // Aerodynamic roots: three real, two complex of damping 0.30 and 0.71.
    const std::vector<zc> aero = {zc(-0.5, 0.0), zc(-6.0, 0.0), zc(-3.0, 9.5), zc(-4.0, 4.0), zc(-0.5, 0.0)};
    const std::vector<int> aero_shape = {0, 1, 2, 1, 5};
    system_data::turbine_ceval.allocate(np);
    system_data::turbine_cevecs.allocate(np, np);
    const double w_ref[] = {w1[0], w2[0], w3[0], 2.0, 0.0};
    for (int j = 1; j <= np; ++j) {
        system_data::turbine_ceval(j) = zc(0.0, w_ref[j - 1]);
        for (int i = 1; i <= np; ++i) system_data::turbine_cevecs(i, j) = shape[j - 1][i - 1];
    }
    for (int c = 1; c <= npts; ++c) {
        const int p = c - 1;
        std::vector<std::pair<zc, std::vector<zc>>> sol;
        const std::vector<zc> expected = {root(w1[p], z1[p]), root(w2[p], z2[p]), root(w3[p], 0.02),
                                          root(2.0 + 0.3 * p, 0.45), rotation[p]};
        for (int j = 0; j < np; ++j) sol.push_back({expected[j], shape[j]});
        for (std::size_t a = 0; a < aero.size(); ++a) sol.push_back({aero[a], shape[aero_shape[a]]});
        // The solver's order: ascending imaginary part.
        std::stable_sort(sol.begin(), sol.end(), [](const auto& x, const auto& y) { return x.first.imag() < y.first.imag(); });
        for (int k = 1; k <= n; ++k) {
            ceval(k, c) = sol[k - 1].first;
            ce::residuals(k, c) = 1e-12 * k;
            for (int r = 1; r <= n; ++r) cevecs(r, k, c) = 0.0;
            // Aerodynamic rows: large for the aerodynamic roots.
            const bool structural = std::abs(sol[k - 1].first.real()) < 1.5 && sol[k - 1].first != zc(-0.5, 0.0);
            cevecs(1, k, c) = structural ? 0.05 : 1.0;
            cevecs(2, k, c) = structural ? 0.02 : 0.5;
            for (int i = 1; i <= np; ++i) cevecs(2 + i, k, c) = sol[k - 1].second[i - 1];
        }
        system_data::inow = c;
        ce::sortmodes();
        ASSERT_FALSE(quenmarglobals::error_flag);
        for (int j = 1; j <= np; ++j) EXPECT_EQ(ceval(j, c), expected[j - 1]) << "point " << c << " column " << j;
        // Each eigenvector moved with its eigenvalue.
        for (int j = 1; j <= np; ++j)
            for (int i = 1; i <= np; ++i)
                EXPECT_EQ(cevecs(2 + i, j, c), shape[j - 1][i - 1]) << "point " << c << " column " << j;
    }
}

// Only the first nmodes_final tracked modes are shown in the Campbell
// diagram: a lightly damped root that a mode behind them took changes places
// with an overdamped root shown there, from the second point on.
TEST_F(AeroelasticSort, LightlyDampedRootsAreAmongTheShownModes) {
    const int np = 3, n = 6;
    ce::nphis_modal = np;
    ce::ndofs_modal = np;
    system_data::ndofs = np;
    system_data::ndim = n;
    system_data::nmodes_final = 2;
    set_records(2, diag({1.0, 1.0, 1.0}), diag({1.0}), diag({1.0}));
    allocate_store(n, 2);
    // Structural modes at 2, 3 and 1.5 rad/s; in the air the second turns
    // into an overdamped real root, the third stays lightly damped.
    system_data::turbine_ceval.allocate(np);
    system_data::turbine_cevecs.allocate(np, np);
    system_data::turbine_cevecs = zc(0.0, 0.0);
    const double w_ref[] = {2.0, 3.0, 1.5};
    for (int j = 1; j <= np; ++j) {
        system_data::turbine_ceval(j) = zc(0.0, w_ref[j - 1]);
        system_data::turbine_cevecs(j, j) = 1.0;
    }
    const zc light1(-0.02, 2.0), light3(-0.03, 1.5), other(-8.0, 0.0);
    for (int c = 1; c <= 2; ++c) {
        const zc real2(-3.0 - 0.1 * c, 0.0);
        // Solver order, ascending imaginary part: the real roots, then 1.5 and 2 rad/s.
        const zc ev[] = {real2, other, light3, light1, std::conj(light3), std::conj(light1)};
        const int dof[] = {2, 0, 3, 1, 3, 1};
        std::vector<std::pair<zc, int>> sol;
        for (int k = 0; k < n; ++k) sol.push_back({ev[k], dof[k]});
        std::stable_sort(sol.begin(), sol.end(), [](const auto& x, const auto& y) { return x.first.imag() < y.first.imag(); });
        for (int k = 1; k <= n; ++k) {
            ceval(k, c) = sol[k - 1].first;
            for (int r = 1; r <= n; ++r) cevecs(r, k, c) = 0.0;
            if (sol[k - 1].second > 0) cevecs(sol[k - 1].second, k, c) = 1.0;
        }
        system_data::inow = c;
        ce::sortmodes();
    }
    // The first point follows the structural modes; at the second the light
    // root takes the shown place of the overdamped one.
    EXPECT_EQ(ceval(1, 1), light1);
    EXPECT_EQ(ceval(2, 1), zc(-3.1, 0.0));
    EXPECT_EQ(ceval(3, 1), light3);
    EXPECT_EQ(ceval(1, 2), light1);
    EXPECT_EQ(ceval(2, 2), light3);
    EXPECT_EQ(ceval(3, 2), zc(-3.2, 0.0));
}

TEST_F(AeroelasticSort, FewerSolutionsThanModalCoordinatesAreRefused) {
    // Two oscillators (four states) cannot fill three modal coordinates.
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    ce::nphis_modal = 3;
    allocate_store(4, 1);
    quenmarglobals::error_flag = false;
    solve(1, msd_state_matrix(diag({1.0, 4.0}), diag({0.1, 0.1})));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: only 2 eigensolutions of non-negative frequency for 3 modal coordinates; "
                        "the modes of operational point 1 are not sorted."));
    quenmarglobals::error_flag = false;
}

TEST_F(AeroelasticSort, QuietWithoutVerbose) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    allocate_store(4, 1);
    solve(1, msd_state_matrix(diag({1.0, 4.0}), diag({0.1, 0.1})));
    EXPECT_EQ(log.text(), "");
}

}  // namespace
