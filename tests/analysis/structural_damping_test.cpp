// Structural damping: element damping blocks of the damping codes, spectral
// damping from logarithmic decrements and the Rayleigh reference.
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/lapack_prototypes.h"
#include "analysis/model_structural_matrices_mod.h"
#include "tests/analysis/blade_aero_model.h"
#include "tests/support/analysis_model.h"
#include "tests/support/test_files.h"

namespace {

namespace smm = model_structural_matrices_mod;

// A tower element on substructure 1 and a blade element on substructure 3
// with three multi-blade sets; mass and elastic stiffness with random
// symmetric element blocks.
class ElementDamping : public ::testing::Test {
protected:
    // The matrices need room for two more copies of the blade's degrees of freedom behind the
    // global ones, hence n = ndofs_global + 2 * ndofs of substructure 3. The generator has a fixed
    // seed, so runs repeat. Entries are positive, 0.5 to 2 for mass and 500 to 2000 for stiffness,
    // which keeps the square roots of mass times stiffness real.
    void SetUp() override {
        test_support::build_analysis_model({{{0, 1, 1.0}}, {}, {{0, 2, 1.0}}}, 1);
        model_data::substructure(3).nextra_copies = 2;
        n = model_data::ndofs_global + 2 * model_data::substructure(3).ndofs;
        system_data::ndofs = n;
        system_data::opstate_mat.deallocate();
        system_data::opstate_mat.allocate(bnd{0, 1});
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> u(0.5, 2.0);
        for (int iop = 0; iop <= 1; ++iop) {
            auto& op = system_data::opstate_mat(iop);
            op.tm.allocate(n, n);
            op.tkelas.allocate(n, n);
            op.tcelas.allocate(n, n);
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= j; ++i) {
                    op.tm(i, j) = op.tm(j, i) = u(gen);
                    op.tkelas(i, j) = op.tkelas(j, i) = 1000.0 * u(gen);
                }
        }
    }
    // The element number counts within body 1 of the substructure. The blade has two elements and
    // the tower one, so e = 2 is valid for substructure 3 only.
    element_data_type& element(int isub, int e = 1) { return model_data::substructure(isub).body_data(1).element_data(e); }
    // Row 1 of damping_coef holds the mass factors and row 2 the stiffness factors, with the
    // columns in the order x, y, z.
    void coefficients(element_data_type& el, double mx, double my, double mz, double kx, double ky, double kz) {
        el.damping_coef(1, 1) = mx;
        el.damping_coef(1, 2) = my;
        el.damping_coef(1, 3) = mz;
        el.damping_coef(2, 1) = kx;
        el.damping_coef(2, 2) = ky;
        el.damping_coef(2, 3) = kz;
    }
    // The three accessors refer to slot 1, the point whose number the tests pass to
    // setup_damping_part.
    farray<double, 2>& tm() { return system_data::opstate_mat(1).tm; }
    farray<double, 2>& tk() { return system_data::opstate_mat(1).tkelas; }
    farray<double, 2>& tc() { return system_data::opstate_mat(1).tcelas; }
    int n = 0;
};

// An entry is sqrt(m_i m_j) times mass plus sqrt(k_i k_j) times stiffness. With equal coefficients
// the roots reduce to 0.3 and 0.002, which is plain Rayleigh damping. The blade's copies lie nd
// apart, so c = 0, 1, 2 covers the three sets.
TEST_F(ElementDamping, KbwWithEqualCoefficientsIsRayleighDampingOfTheBlockInEveryMultiBladeSet) {
    auto& el = element(3, 2);
    coefficients(el, 0.3, 0.3, 0.3, 0.002, 0.002, 0.002);
    smm::setup_damping_part(3, el, "kbw", 1);
    const int nd = model_data::substructure(3).ndofs;
    for (int c = 0; c <= 2; ++c)
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) {
                const int gi = el.idof_global(i) + c * nd;
                const int gj = el.idof_global(j) + c * nd;
                EXPECT_NEAR(tc()(gi, gj), 0.3 * tm()(gi, gj) + 0.002 * tk()(gi, gj), 1e-12);
            }
    // Couplings with the other element are not written.
    EXPECT_EQ(tc()(element(3, 1).idof_global(1), el.idof_global(1)), 0.0);
}

// Different squares as coefficients make a wrong pairing visible. For DOFs 1 and 2 the mass factor
// is sqrt(4 * 1) = 2 and the stiffness factor sqrt(0.04 * 0.01) = 0.02. For DOFs 6 and 1 they are
// sqrt(9 * 4) = 6 and sqrt(0.09 * 0.04) = 0.06.
TEST_F(ElementDamping, KbwPairsEachDofWithItsOwnCoefficients) {
    auto& el = element(1);
    coefficients(el, 1.0, 4.0, 9.0, 0.01, 0.04, 0.09);
    smm::setup_damping_part(1, el, "kbw", 1);
    // DOF 1 takes (m_y, k_y), DOF 2 (m_x, k_x), DOF 6 (m_z, k_z).
    const int g1 = el.idof_global(1), g2 = el.idof_global(2), g6 = el.idof_global(6);
    EXPECT_NEAR(tc()(g1, g2), tm()(g1, g2) * 2.0 + tk()(g1, g2) * 0.02, 1e-12);
    EXPECT_NEAR(tc()(g6, g1), tm()(g6, g1) * 6.0 + tk()(g6, g1) * 0.06, 1e-12);
    // Substructure 1 has no cyclic sets: only the collective block.
    EXPECT_EQ(tc()(g1 + model_data::substructure(1).ndofs, g1 + model_data::substructure(1).ndofs), 0.0);
}

TEST_F(ElementDamping, PosHasItsMassPartOnTheDiagonalAndTheOppositeStiffnessPairing) {
    auto& el = element(3);
    coefficients(el, 1.0, 4.0, 9.0, 0.01, 0.04, 0.09);
    smm::setup_damping_part(3, el, "pos", 1);
    // DOFs 1 and 5 take m_y, DOFs 2 and 4 take m_x, and DOF 6 takes m_z. DOF 3 has no axis of its
    // own and takes the mean (1 + 4) / 2 = 2.5.
    const fixed_array<double, 6> alpha{4.0, 1.0, 2.5, 1.0, 4.0, 9.0};
    // The bending axes are swapped against alpha: DOFs 1 and 5 take k_x, DOFs 2 and 4 take k_y.
    // DOF 3 again takes the mean, (0.01 + 0.04) / 2 = 0.025.
    const fixed_array<double, 6> beta{0.01, 0.04, 0.025, 0.04, 0.01, 0.09};
    const int nd = model_data::substructure(3).ndofs;
    for (int c = 0; c <= 2; ++c)
        for (int j = 1; j <= 6; ++j)
            for (int i = 1; i <= 6; ++i) {
                const int gi = el.idof_global(i) + c * nd;
                const int gj = el.idof_global(j) + c * nd;
                // The stiffness part fills the whole block, while the mass part adds sqrt(M_ii
                // K_ii) * alpha_i on the diagonal. That term is not multiplied by the mass entry
                // as in "kbw".
                double expected = tk()(gi, gj) * std::sqrt(beta(i) * beta(j));
                if (i == j) expected += std::sqrt(tm()(gi, gi) * tk()(gi, gi)) * alpha(i);
                EXPECT_NEAR(tc()(gi, gj), expected, 1e-11) << i << "," << j << " set " << c;
            }
}

TEST_F(ElementDamping, AnisotropicCodesAgreeAndIgnoreTheMassCoefficients) {
    auto& el = element(3);
    coefficients(el, 5.0, 6.0, 7.0, 0.01, 0.02, 0.03);
    smm::setup_damping_part(3, el, "ani", 1);
    // A copy is needed because tc() is a reference to the matrix that the second call writes.
    const farray<double, 2> ani = tc();
    // Clearing the matrix makes sure that the comparison sees what "an2" writes and not what "ani"
    // left. The mass coefficients are changed to zero as well, so exact equality shows that
    // neither code uses them.
    tc() = 0.0;
    coefficients(el, 0.0, 0.0, 0.0, 0.01, 0.02, 0.03);
    smm::setup_damping_part(3, el, "an2", 1);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) ASSERT_EQ(tc()(i, j), ani(i, j)) << i << "," << j;
    // Entries by hand: DOF 3 alone, the pairs (1,5), (2,4) and the (6,6) formula.
    auto k = [&](int i, int j) { return tk()(el.idof_global(i), el.idof_global(j)); };
    auto c = [&](int i, int j) { return tc()(el.idof_global(i), el.idof_global(j)); };
    // DOF 3 takes the mean of k_x and k_y, (0.01 + 0.02) / 2 = 0.015.
    EXPECT_DOUBLE_EQ(c(3, 3), 0.015 * k(3, 3));
    // The stiffness entries (1,3) and (1,2) are nonzero here, so the zeros show that these
    // couplings are dropped.
    EXPECT_EQ(c(1, 3), 0.0);
    EXPECT_EQ(c(1, 2), 0.0);
    EXPECT_DOUBLE_EQ(c(5, 1), 0.02 * k(1, 5));
    EXPECT_DOUBLE_EQ(c(4, 2), 0.01 * k(2, 4));
    // The coupling terms account for the differences between the three coefficients. If all three
    // were 0.03, the k(1,6) and k(2,6) terms would cancel and 0.03 * k(6,6) would remain.
    EXPECT_DOUBLE_EQ(c(6, 6), 0.03 * (k(1, 6) - k(2, 6) + k(6, 6)) - 0.02 * k(1, 6) + 0.01 * k(2, 6));
}

TEST_F(ElementDamping, KnownCodesAssignTheBlockOtherCodesLeaveIt) {
    auto& el = element(3);
    const int g = el.idof_global(2);
    // With zero coefficients a known code must still write its block, so the 7.0 turns into 0.
    // Adding to the old content would leave 7.0.
    coefficients(el, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    for (const std::string code : {"kbw", "pos", "ani", "an2"}) {
        tc() = 7.0;
        smm::setup_damping_part(3, el, code, 1);
        EXPECT_EQ(tc()(g, g), 0.0) << code;
        // This column lies just before the element's first DOF. It exists because the tower's
        // degrees of freedom come before the blade's.
        EXPECT_EQ(tc()(g, el.idof_global(1) - 1), 7.0) << code;  // outside the element's block
    }
    // Nonzero coefficients rule out that a block stays at 7.0 for lack of damping input. "KBW" is
    // among the unknown codes because the comparison is case sensitive.
    coefficients(el, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0);
    for (const std::string code : {"stf", "", "KBW"}) {
        tc() = 7.0;
        smm::setup_damping_part(3, el, code, 1);
        EXPECT_EQ(tc()(g, g), 7.0) << code;
    }
}

TEST_F(ElementDamping, NegativeProductsGiveZeroTermsAndAWarning) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    auto& el = element(3);
    // Mass coefficients of different signs.
    coefficients(el, -1.0, 1.0, 1.0, 0.01, 0.01, 0.01);
    // For DOFs 1 and 2 the mass product is 1 * -1 = -1, whose square root would be NaN and spread
    // through later sums. The term is taken as 0, and the stiffness part sqrt(0.01 * 0.01) = 0.01
    // remains.
    smm::setup_damping_part(3, el, "kbw", 1);
    const int g1 = el.idof_global(1), g2 = el.idof_global(2);
    // DOF 1 takes m_y = 1, DOF 2 m_x = -1: their mass term is 0.
    EXPECT_DOUBLE_EQ(tc()(g1, g2), 0.01 * tk()(g1, g2));
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) ASSERT_TRUE(std::isfinite(tc()(i, j)));
    EXPECT_TRUE(log.has("Warning: structural damping of an element of substructure 3"));
}

// ---- Spectral damping --------------------------------------------------------

farray<double, 2> square(int n, double v = 0.0) {
    farray<double, 2> a;
    a.allocate(n, n);
    a = v;
    return a;
}
// Indices start at 1, so the counter is incremented before each store.
farray<double, 1> list(std::initializer_list<double> v) {
    farray<double, 1> a;
    a.allocate(static_cast<int>(v.size()));
    int i = 0;
    for (double x : v) a(++i) = x;
    return a;
}

// Turns a logarithmic decrement in percent into a damping ratio, logd / (2 pi) / 100. It is the
// small-damping form, without the sqrt(1 - zeta^2) term: 5 percent gives about 0.00796.
double ratio(double logd) { return ((logd * 0.5) / constants::pi) / 100.0; }

TEST(SpectralDamping, OneDegreeOfFreedom) {
    auto m = square(1, 2.0), k = square(1, 8.0), c = square(1);
    smm::spectral_damp(1, m, k, 1, list({5.0}), c);
    // omega = 2, zeta = 0.0079577..., C = 2 zeta sqrt(K M).
    EXPECT_NEAR(c(1, 1), 0.0636619754, 1e-10);
    EXPECT_NEAR(ratio(5.0), 0.0079577469, 1e-10);
}

TEST(SpectralDamping, RatiosGrowByTenPercentPerModeAboveTheLastGivenOne) {
    // Four uncoupled modes of frequencies 3, 1, 4, 2 rad/s with masses 1.
    auto m = square(4), k = square(4), c = square(4);
    // The frequencies are out of order on purpose: decrements go to modes by ascending frequency
    // and not by DOF number. DOF 2 is mode 1, DOF 4 mode 2, DOF 1 mode 3 and DOF 3 mode 4.
    const double w[] = {3.0, 1.0, 4.0, 2.0};
    for (int i = 1; i <= 4; ++i) {
        m(i, i) = 1.0;
        k(i, i) = w[i - 1] * w[i - 1];
    }
    smm::spectral_damp(4, m, k, 2, list({3.0, 4.0}), c);
    const double z1 = ratio(3.0), z2 = ratio(4.0);
    EXPECT_NEAR(z1, 0.00477464816, 1e-11);
    EXPECT_NEAR(z2, 0.0063661975, 1e-10);
    EXPECT_NEAR(c(2, 2), 2.0 * z1 * 1.0, 1e-14);
    EXPECT_NEAR(c(4, 4), 2.0 * z2 * 2.0, 1e-14);
    // Mode 3 has no decrement of its own and takes 1.1 times the last ratio, mode 4 takes 1.1^2 =
    // 1.21 times. With unit mass C = 2 zeta omega, here 2 * 1.1 * 0.0063662 * 3 = 0.0420.
    EXPECT_NEAR(c(1, 1), 2.0 * 1.1 * z2 * 3.0, 1e-14);
    EXPECT_NEAR(c(3, 3), 2.0 * 1.21 * z2 * 4.0, 1e-14);
    EXPECT_NEAR(c(1, 2), 0.0, 1e-15);
}

TEST(SpectralDamping, MoreDecrementsThanModesUseTheFirstOnes) {
    auto m = square(2), k = square(2), c = square(2);
    m(1, 1) = m(2, 2) = 1.0;
    k(1, 1) = 4.0;
    k(2, 2) = 1.0;
    // DOF 2 has the lower frequency and gets the first decrement, DOF 1 the second. The value 50
    // would stand out if the third were used.
    smm::spectral_damp(2, m, k, 3, list({1.0, 2.0, 50.0}), c);
    EXPECT_NEAR(c(2, 2), 2.0 * ratio(1.0) * 1.0, 1e-15);
    EXPECT_NEAR(c(1, 1), 2.0 * ratio(2.0) * 2.0, 1e-15);
}

TEST(SpectralDamping, ExtrapolatedRatiosAreCappedFromThe52ndModeAndNegativeOnesAreNot) {
    const int n = 60;
    auto m = square(n), k = square(n), c = square(n);
    for (int i = 1; i <= n; ++i) {
        m(i, i) = 1.0;
        // Stiffness i^2 with unit mass gives omega = i, so DOF number and mode number agree, and
        // c(i, i) / (2 i) is the ratio of mode i.
        k(i, i) = static_cast<double>(i) * i;
    }
    // A decrement of pi percent gives the ratio 0.005.
    smm::spectral_damp(n, m, k, 1, list({constants::pi}), c);
    EXPECT_NEAR(c(1, 1), 2.0 * 0.005, 1e-15);
    // Mode 52 reaches 1.1^51 * 0.005 = 0.646, still under the limit of 0.7. Mode 53 would reach
    // 0.710 and is cut to 0.7, as are the higher ones.
    EXPECT_NEAR(c(52, 52) / (2.0 * 52.0), std::pow(1.1, 51) * 0.005, 1e-12);
    EXPECT_LT(c(52, 52) / (2.0 * 52.0), 0.7);
    EXPECT_NEAR(c(53, 53) / (2.0 * 53.0), 0.7, 1e-12);
    EXPECT_NEAR(c(60, 60) / (2.0 * 60.0), 0.7, 1e-12);
    // Zero and negative last decrements.
    smm::spectral_damp(n, m, k, 1, list({0.0}), c);
    // The matrix still held the previous result, so an exact zero also shows that the call
    // overwrites it and does not add to it.
    EXPECT_EQ(c(40, 40), 0.0);
    smm::spectral_damp(n, m, k, 1, list({-10.0 * constants::pi}), c);
    // The limit works upward only: a ratio of -0.05 grows to 1.1^59 * -0.05, about -13.8, in mode
    // 60.
    EXPECT_NEAR(c(60, 60) / (2.0 * 60.0), std::pow(1.1, 59) * -0.05, 1e-9);
}

// Phi^T C Phi = diag(2 zeta omega m) for random definite blocks, checked
// with an eigen-solution of the test's own.
TEST(SpectralDamping, EachModeGetsItsRatioAndNoTwoModesCouple) {
    const int n = 6;
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    auto m = square(n), k = square(n), c = square(n);
    auto a = square(n), b = square(n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            a(i, j) = u(gen);
            b(i, j) = u(gen);
        }
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            for (int l = 1; l <= n; ++l) {
                // Sums of this form give A^T A and 100 B^T B, which are symmetric and have no
                // negative eigenvalues. The diagonal shifts below make both matrices definite, as
                // the eigen-solver requires of its second matrix.
                m(i, j) += a(l, i) * a(l, j);
                k(i, j) += 100.0 * b(l, i) * b(l, j);
            }
            if (i == j) {
                m(i, j) += 0.5;
                k(i, j) += 10.0;
            }
        }
    const auto logds = list({2.0, 3.0, 5.0});
    smm::spectral_damp(n, m, k, 3, logds, c);
    // K phi = omega^2 M phi, ascending.
    auto phi = k, mm = m;
    farray<double, 1> w2;
    w2.allocate(n);
    const int itype = 1;
    int info = 0, lwork = 200;
    std::vector<double> work(200);
    // The solver overwrites both input matrices, the first with the eigenvectors, which is why
    // copies are passed. Its eigenvalues are omega^2 in ascending order, matching the order in
    // which the decrements are assigned. The work array of 200 is well above the minimum of 3 n -
    // 1 = 17.
    dsygv_(&itype, "V", "U", &n, phi.data(), &n, mm.data(), &n, w2.data(), work.data(), &lwork, &info);
    ASSERT_EQ(info, 0);
    for (int p = 1; p <= n; ++p) {
        // The first three modes use their own decrements. Mode 4 takes 1.1 times the ratio of the
        // third, and mode 6 takes 1.1^3 = 1.331 times.
        const double z = p <= 3 ? ratio(logds(p)) : std::pow(1.1, p - 3) * ratio(5.0);
        for (int q = 1; q <= n; ++q) {
            double pcq = 0.0, pmq = 0.0;
            for (int i = 1; i <= n; ++i)
                for (int j = 1; j <= n; ++j) {
                    pcq += phi(i, p) * c(i, j) * phi(j, q);
                    pmq += phi(i, p) * m(i, j) * phi(j, q);
                }
            // On the diagonal pmq is the modal mass, so the check holds for eigenvectors of any
            // scaling. Off the diagonal, damping must not couple two modes.
            if (p == q)
                EXPECT_NEAR(pcq, 2.0 * z * std::sqrt(w2(p)) * pmq, 1e-9) << p;
            else
                EXPECT_NEAR(pcq, 0.0, 1e-9) << p << "," << q;
        }
    }
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(c(i, j), c(j, i), 1e-12);
    // Scaling mass and stiffness by one factor scales C by it.
    auto m3 = m, k3 = k, c3 = square(n);
    // One common factor leaves the frequencies and ratios as they are but triples the modal
    // masses, and C = 2 zeta omega m follows the mass.
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            m3(i, j) *= 3.0;
            k3(i, j) *= 3.0;
        }
    smm::spectral_damp(n, m3, k3, 3, logds, c3);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) EXPECT_NEAR(c3(i, j), 3.0 * c(i, j), 1e-10);
}

TEST(SpectralDamping, FailuresLeaveTheMatrixAndWriteOneLine) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    quenmarglobals::error_flag = false;
    // The value 5.0 marks the matrix, so a failed call that had cleared or partly filled it would
    // be noticed.
    auto m = square(2), k = square(2), c = square(2, 5.0);
    m(1, 1) = m(2, 2) = 1.0;
    k(1, 1) = -1.0;  // leading minor of order 1 not positive definite
    k(2, 2) = 1.0;
    smm::spectral_damp(2, m, k, 1, list({1.0}), c);
    EXPECT_EQ(c(1, 2), 5.0);
    // LAPACK's solvers for definite pencils report n + i when the leading minor of order i of the
    // second matrix fails, here 2 + 1 = 3.
    EXPECT_TRUE(log.has(" Damping matrix not set up. Error with IMSL routine dgvscp, info =   3\n"));
    // A mass block with a negative eigenvalue.
    k(1, 1) = 1.0;
    m(1, 1) = -1.0;
    // The stiffness now factorizes, but the negative mass gives a negative eigenvalue and
    // therefore no real frequency. This case has its own message.
    smm::spectral_damp(2, m, k, 1, list({1.0}), c);
    EXPECT_EQ(c(1, 1), 5.0);
    EXPECT_TRUE(log.has(" Damping matrix not set up. Elastic stiffness matrix not positive definite.\n"));
    // Neither failure raises the error flag: the damping matrix is left as it was and the caller
    // is not told to stop.
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST(SpectralDamping, AModeWithoutMassAddsNothing) {
    auto m = square(2), k = square(2), c = square(2);
    // DOF 1 keeps zero mass, so its frequency is infinite and the mass matrix is singular. The
    // mode ranks last and must contribute exactly 0 and no NaN or infinity. DOF 2 has omega =
    // sqrt(8 / 2) = 2.
    m(2, 2) = 2.0;
    k(1, 1) = k(2, 2) = 8.0;
    smm::spectral_damp(2, m, k, 1, list({5.0}), c);
    // The massed mode (omega 2) is the lowest and takes the given ratio.
    EXPECT_NEAR(c(2, 2), 0.0636619754, 1e-10);
    EXPECT_EQ(c(1, 1), 0.0);
    EXPECT_EQ(c(1, 2), 0.0);
}

// ---- Rayleigh reference ------------------------------------------------------

// A small turbine with the kinematics of its reference state: every body
// with mass- and stiffness-proportional damping, the blade with target
// decrements.
class RayleighReference : public ::testing::Test {
protected:
    // All bodies get the same coefficients, 0.2 for mass and 0.003 for stiffness, so a damping
    // block can be compared directly with its mass and stiffness blocks. The section properties
    // are set before the kinematics run. Both "calculated" flags start cleared, as if no reference
    // had been computed yet.
    void SetUp() override {
        test_support::build_blade_aero_model(3, 2.0, {0.5, 1.5, 3.0, 5.0});
        for (int k = 1; k <= 3; ++k)
            for (auto& bd : model_data::substructure(k).body_data) {
                bd.damping_code = "kbw";
                for (auto& ed : bd.element_data) {
                    ed.mass_per_length = 50.0;
                    ed.ri_x = ed.ri_y = 0.1;
                    for (int c = 1; c <= 3; ++c) {
                        ed.damping_coef(1, c) = 0.2;
                        ed.damping_coef(2, c) = 0.003;
                    }
                }
            }
        test_support::blade_aero_kinematics();
        system_data::blade_only = false;
        system_data::rayleigh_damp_calculated = false;
        system_data::rayleigh_damp_blade_only_calculated = false;
    }
    // These flags are global, and one left set would claim a reference that belongs to this
    // fixture's model.
    void TearDown() override {
        system_data::blade_only = false;
        system_data::rayleigh_damp_calculated = false;
        system_data::rayleigh_damp_blade_only_calculated = false;
    }
};

TEST_F(RayleighReference, ElementDampingOfTheNonRotatingReference) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    auto& ref = model_data::substructure(3).opstate(0);
    // The nonzero operating values show that the reference is brought to standstill: speed, pitch
    // and wind of substructure 3 go to 0. The wind speed stored for the tower is not touched.
    ref.rotor_speed = 1.2;
    ref.pitch = 0.1;
    ref.wind_speed = 11.0;
    model_data::substructure(1).opstate(0).wind_speed = 5.0;
    // The blade-only flag is set to see it withdrawn, since both models keep their reference in
    // slot 0. The error flag is set to see it cleared at the start.
    system_data::rayleigh_damp_blade_only_calculated = true;
    quenmarglobals::error_flag = true;
    smm::init_struct_damp_rayleigh();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(log.count("********************* Computing structural damping (Rayleigh) *********************\n"), 1);
    EXPECT_EQ(ref.rotor_speed, 0.0);
    EXPECT_EQ(ref.pitch, 0.0);
    EXPECT_EQ(ref.wind_speed, 0.0);
    EXPECT_EQ(model_data::substructure(1).opstate(0).wind_speed, 5.0);
    EXPECT_TRUE(system_data::rayleigh_damp_calculated);
    EXPECT_FALSE(system_data::rayleigh_damp_blade_only_calculated);
    // Classic Rayleigh damping of an element block, 0.2 TM + 0.003 TKELAS, of
    // the matrices as they stand after the element: the blade's tip element,
    // to which nothing is added later.
    const auto& op = system_data::opstate_mat(0);
    const auto& el = model_data::substructure(3).body_data(1).element_data(3);
    double largest = 0.0;
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) {
            const int gi = el.idof_global(i), gj = el.idof_global(j);
            // The tolerance grows with the stiffness entry, because rounding errors scale with the
            // size of the terms.
            EXPECT_NEAR(op.tcelas(gi, gj), 0.2 * op.tm(gi, gj) + 0.003 * op.tkelas(gi, gj),
                        1e-9 * (1.0 + std::abs(op.tkelas(gi, gj))));
            largest = std::max(largest, std::abs(op.tcelas(gi, gj)));
        }
    // Guards against an empty comparison: blocks of zeros would satisfy the check above.
    EXPECT_GT(largest, 0.0);
}

TEST_F(RayleighReference, TheOtherModelsReferenceIsGoneWithTheRebuiltSlot) {
    // Two runs in a row with different models show that slot 0 is rebuilt each time. The flag of
    // the model just computed is set, and that of the other is cleared.
    system_data::blade_only = true;
    smm::init_struct_damp_rayleigh();
    EXPECT_TRUE(system_data::rayleigh_damp_blade_only_calculated);
    EXPECT_FALSE(system_data::rayleigh_damp_calculated);
    // The tower's block belongs to the full model only.
    const auto& tower = model_data::substructure(1).body_data(1).element_data(1);
    const int g = tower.idof_global(1);
    EXPECT_EQ(system_data::opstate_mat(0).tcelas(g, g), 0.0);
    system_data::blade_only = false;
    smm::init_struct_damp_rayleigh();
    EXPECT_TRUE(system_data::rayleigh_damp_calculated);
    EXPECT_FALSE(system_data::rayleigh_damp_blade_only_calculated);
    EXPECT_GT(system_data::opstate_mat(0).tcelas(g, g), 0.0);
}

TEST_F(RayleighReference, SpectralBlocksReplaceTheElementDampingOfBodiesWithDecrements) {
    auto& blade = model_data::substructure(3).body_data(1);
    // The two decrements lead to a spectral matrix for the blade although its damping code is
    // still "kbw". The test allocates the matrix itself, without the bearing degrees of freedom,
    // so n = ndofs - nbear.
    blade.nlog_decrements = 2;
    blade.log_decrements.allocate(2);
    blade.log_decrements(1) = 3.0;
    blade.log_decrements(2) = 4.0;
    const int n = blade.ndofs - blade.nbear;
    blade.spectral_dmp_mat.allocate(n, n);
    // Requests the computation of the spectral matrix; the flag is cleared once that is done.
    blade.update_spectral_dmp = true;
    smm::init_struct_damp_rayleigh();
    EXPECT_FALSE(blade.update_spectral_dmp);
    const auto& c = system_data::opstate_mat(0).tcelas;
    // The spectral block starts behind the bearing degrees of freedom, so f is the matrix index
    // that belongs to entry 1 of spectral_dmp_mat.
    const int f = blade.idof_first + blade.nbear;
    const int nd = model_data::substructure(3).ndofs;
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            ASSERT_TRUE(std::isfinite(c(f + i - 1, f + j - 1)));
            // Exact equality shows replacement: any "kbw" contribution still in the block would
            // change the sum.
            EXPECT_EQ(c(f + i - 1, f + j - 1), blade.spectral_dmp_mat(i, j));
            // The next multi-blade set, nd further on, holds the same block at half size.
            EXPECT_EQ(c(f + i - 1 + nd, f + j - 1 + nd), 0.5 * blade.spectral_dmp_mat(i, j));
            EXPECT_NEAR(c(f + i - 1, f + j - 1), c(f + j - 1, f + i - 1), 1e-9 * (1.0 + std::abs(c(f + i - 1, f + j - 1))));
        }
    // A spectral matrix left at zero would pass the comparisons above, so one entry is checked to
    // be nonzero.
    EXPECT_GT(std::abs(blade.spectral_dmp_mat(1, 1)), 0.0);
}

}  // namespace
