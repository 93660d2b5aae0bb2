/*
 * Tests the 12 x 12 matrices of a two-node beam element and the reader of a binary damping file.
 * Freedoms 1 to 3 are the translations and 4 to 6 the rotations of the first node; 7 to 12 repeat
 * them for the second. Stiffness is compared with a textbook matrix built here, and the damping
 * tests then combine such stiffness, or a synthetic matrix, with a synthetic mass matrix. The
 * fixture calls init_stiff_damp before its tests, while the file tests run without it. Those write
 * small files whose entries encode their own position, then read them back or expect the process
 * to exit.
 */
#include "model/modules/timoshenko.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/memory_limit.h"
#include "tests/support/test_files.h"
#include "timoshenko_test_support.h"
#include "utils/io/logging.h"

namespace {

using timoshenko::mat12;
using timoshenko::pos12;
using timoshenko_test::length;
using timoshenko_test::max_abs;

class TimoshenkoTables : public ::testing::Test {
protected:
    // Runs before each test of the fixture, so a test can be filtered out or run alone without
    // depending on an earlier one.
    void SetUp() override { timoshenko::init_stiff_damp(); }
};

// A section with distinct properties in both planes and an offset shear centre.
element_section_type section_a() {
    element_section_type s = timoshenko_test::classic_section();
    // The offsets differ in size and sign, so exchanging the two or losing a sign changes the
    // reference matrix.
    s.xsc = 0.03;
    s.ysc = -0.05;
    return s;
}

// Returns a b, or a-transposed times b when at is set. The sums are accumulated in place, so the
// result relies on a new mat12 starting at zero.
mat12 product(const mat12& a, const mat12& b, bool at = false) {
    mat12 c;
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j)
            for (int k = 1; k <= 12; ++k) c(i, j) += (at ? a(k, i) : a(i, k)) * b(k, j);
    return c;
}


// The textbook two-node Timoshenko beam (shear centre on the axis), written
// for a bending pair (w, dw/dz) of one plane: 4 x 4, EI/((1+phi) L^3) times
// the integer pattern.
void add_bending(mat12& k, std::array<int, 4> dof, std::array<double, 4> sign, double ei, double phi, double l) {
    // The length factors in m make one common factor serve force and moment entries alike: the
    // last diagonal term becomes (4 + phi) EI / ((1 + phi) L), which is 4 EI / L at phi = 0.
    const double c = ei / ((1.0 + phi) * l * l * l);
    const double m[4][4] = {{12, 6 * l, -12, 6 * l},
                            {6 * l, (4 + phi) * l * l, -6 * l, (2 - phi) * l * l},
                            {-12, -6 * l, 12, -6 * l},
                            {6 * l, (2 - phi) * l * l, -6 * l, (4 + phi) * l * l}};
    // Each sign flips a row and the matching column, so diagonal terms keep their value. Adding to
    // k lets both planes share one matrix, because their freedoms do not overlap.
    for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b) k(dof[a], dof[b]) += c * sign[a] * sign[b] * m[a][b];
}

mat12 textbook_stiffness(const element_section_type& s, double l) {
    mat12 k0;
    // Bending in the x-z plane turns about y, so phi_x pairs iy with kx, and phi_y pairs ix with
    // ky. Exchanging them would still give a symmetric matrix, but with wrong values.
    const double phi_x = 12 * s.emod * s.iy / (s.kx * s.gmod * s.area * l * l);
    const double phi_y = 12 * s.emod * s.ix / (s.ky * s.gmod * s.area * l * l);
    // x-z plane: theta_y = +du_x/dz.
    add_bending(k0, {1, 5, 7, 11}, {1, 1, 1, 1}, s.emod * s.iy, phi_x, l);
    // y-z plane: theta_x = -du_y/dz.
    add_bending(k0, {2, 4, 8, 10}, {1, -1, 1, -1}, s.emod * s.ix, phi_y, l);
    // Axial force and torsion are two-node springs: the opposite signs across the nodes make an
    // equal displacement of both nodes free of force.
    const double a = s.emod * s.area / l, t = s.gmod * s.iz / l;
    k0(3, 3) = k0(9, 9) = a;
    k0(3, 9) = k0(9, 3) = -a;
    k0(6, 6) = k0(12, 12) = t;
    k0(6, 12) = k0(12, 6) = -t;
    // Lateral motion of the shear centre: u_x - y_s theta_z, u_y + x_s theta_z.
    mat12 tr;
    for (int i = 1; i <= 12; ++i) tr(i, i) = 1.0;
    // n is the freedom offset of the node, 0 for the first and 6 for the second.
    for (int n = 0; n <= 6; n += 6) {
        tr(1 + n, 6 + n) = -s.ysc;
        tr(2 + n, 6 + n) = s.xsc;
    }
    // The congruence tr' k0 tr keeps the matrix symmetric and carries the offset into the twist
    // rows and columns. With ysc = -0.05, entry (1,6) becomes 0.05 k0(1,1), and (6,6) gains ysc^2
    // k0(1,1) + xsc^2 k0(2,2).
    return product(tr, product(k0, tr), true);
}

// The upper triangle is numbered row by row from 1. Row i holds 13 - i entries, so row 2 starts at
// 13 and row 3 at 13 + 11 = 24; the last position is 12 * 13 / 2 = 78.
TEST_F(TimoshenkoTables, PackedIndex) {
    EXPECT_EQ(pos12(1, 1), 1);
    EXPECT_EQ(pos12(1, 12), 12);
    EXPECT_EQ(pos12(2, 2), 13);
    EXPECT_EQ(pos12(6, 6), 51);
    EXPECT_EQ(pos12(7, 7), 58);
    EXPECT_EQ(pos12(12, 12), 78);
    const std::array<int, 12> diag = {1, 13, 24, 34, 43, 51, 58, 64, 69, 73, 76, 78};
    std::set<int> seen;
    for (int i = 1; i <= 12; ++i) {
        EXPECT_EQ(pos12(i, i), diag[static_cast<std::size_t>(i - 1)]);
        for (int j = 1; j <= 12; ++j) EXPECT_EQ(pos12(i, j), pos12(j, i));
        for (int j = i; j <= 12; ++j) seen.insert(pos12(i, j));
    }
    // Every packed position is the image of exactly one upper entry.
    EXPECT_EQ(seen.size(), 78u);
    // With 78 distinct integers, a least value of 1 and a greatest of 78 leave no gap in the
    // numbering.
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), 78);
}

TEST_F(TimoshenkoTables, GroupCodes) {
    EXPECT_EQ(timoshenko::dpstfp(pos12(1, 7)), 2);
    EXPECT_EQ(timoshenko::dpstfp(pos12(7, 1)), 2);
    EXPECT_EQ(timoshenko::dpstfp(pos12(6, 6)), 0);
    EXPECT_EQ(timoshenko::dpstfp(pos12(12, 12)), 0);
    EXPECT_EQ(timoshenko::dpstfp(pos12(7, 12)), 2);
    EXPECT_EQ(timoshenko::dpstfp(pos12(6, 8)), 1);
    // The comparison adds 0 or 1, so this counts the positions with a nonzero code and not the sum
    // of the codes.
    int coded = 0;
    for (int p = 1; p <= 78; ++p) coded += timoshenko::dpstfp(p) != 0;
    EXPECT_EQ(coded, 39);
    // Diagonal groups by freedom: 1 for the y-z plane (2 and 4), 2 for the x-z plane (1 and 5), 3
    // for twist and 4 for the axial direction. The second node repeats the first.
    const std::array<int, 12> group = {2, 1, 4, 1, 2, 3, 2, 1, 4, 1, 2, 3};
    for (int k = 1; k <= 12; ++k) {
        EXPECT_EQ(timoshenko::dmp_mas_prop(pos12(k, k)), group[static_cast<std::size_t>(k - 1)]);
        EXPECT_EQ(timoshenko::dpmasp(pos12(k, k)), group[static_cast<std::size_t>(k - 1)]);
    }
    EXPECT_EQ(timoshenko::dmp_mas_prop(pos12(1, 5)), 0);
    EXPECT_EQ(timoshenko::dpmasp(pos12(1, 7)), 0);
}

TEST_F(TimoshenkoTables, StiffnessIsTextbookBeamAboutTheShearCentre) {
    const element_section_type s = section_a();
    // The lengths span shear-dominated to slender elements: phi_x is about 1.296 / l^2 for this
    // section, so roughly 8.1 at 0.4, 0.21 at 2.5 and 0.011 at 11.
    for (double l : {0.4, 2.5, 11.0}) {
        mat12 k;
        timoshenko::elstif_sym(s, length(l), k);
        const mat12 ref = textbook_stiffness(s, l);
        // Entries differ by orders of magnitude, and some are zero, so the tolerance is taken
        // relative to the largest one instead of to each entry.
        const double scale = max_abs(ref);
        for (int i = 1; i <= 12; ++i)
            for (int j = 1; j <= 12; ++j) {
                EXPECT_NEAR(k(i, j), ref(i, j), 1e-13 * scale) << l << " (" << i << "," << j << ")";
                // Compared without tolerance: both triangles must hold the same bits, not merely
                // values that agree to rounding.
                EXPECT_EQ(k(i, j), k(j, i));
            }
        // Cross-plane and axial couplings are exactly zero.
        EXPECT_EQ(k(1, 2), 0.0);
        EXPECT_EQ(k(1, 4), 0.0);
        EXPECT_EQ(k(2, 5), 0.0);
        EXPECT_EQ(k(4, 5), 0.0);
        EXPECT_EQ(k(1, 3), 0.0);
        EXPECT_EQ(k(3, 6), 0.0);
    }
}

TEST_F(TimoshenkoTables, StiffnessLimitsAndRigidMotions) {
    element_section_type s = section_a();
    const double l = 3.0;
    // Shear centre on the axis: no couplings, plain torsion.
    s.xsc = s.ysc = 0.0;
    mat12 k;
    timoshenko::elstif_sym(s, length(l), k);
    // With no offset the translational terms drop out of (6,6), leaving 8.1e10 * 6e-4 / 3 =
    // 1.62e7.
    EXPECT_DOUBLE_EQ(k(6, 6), s.gmod * s.iz / l);
    EXPECT_DOUBLE_EQ(k(6, 12), -s.gmod * s.iz / l);
    for (int i : {1, 2, 4, 5, 7, 8, 10, 11}) EXPECT_EQ(k(i, 6), 0.0);

    // Stiff in shear: the Euler-Bernoulli element.
    s.gmod = 1e25;
    timoshenko::elstif_sym(s, length(l), k);
    const double ei = s.emod * s.iy;
    EXPECT_NEAR(k(1, 1), 12 * ei / (l * l * l), 1e-9 * k(1, 1));
    EXPECT_NEAR(k(1, 5), 6 * ei / (l * l), 1e-9 * k(1, 5));
    EXPECT_NEAR(k(5, 5), 4 * ei / l, 1e-9 * k(5, 5));
    EXPECT_NEAR(k(5, 11), 2 * ei / l, 1e-9 * k(5, 11));

    // phi_x = 2 gives (5,11) = 0, phi_x = 3 a negative entry.
    s = section_a();
    // This is the definition of phi_x solved for kx. Rounding leaves phi_x only close to 2, hence
    // the small tolerance on the entry below.
    s.kx = 12 * s.emod * s.iy / (2.0 * s.gmod * s.area * l * l);
    timoshenko::elstif_sym(s, length(l), k);
    EXPECT_NEAR(k(5, 11), 0.0, 1e-12 * k(5, 5));
    // phi_x is inversely proportional to kx, so two thirds of kx raises it from 2 to 3 and the
    // factor 2 - phi_x turns to -1.
    s.kx *= 2.0 / 3.0;
    timoshenko::elstif_sym(s, length(l), k);
    EXPECT_LT(k(5, 11), 0.0);

    // No bending stiffness in the x-z plane: only axial, torsion and y-z terms.
    s = section_a();
    s.iy = 0.0;
    timoshenko::elstif_sym(s, length(l), k);
    // Columns 6 and 12 belong to the list because the shear-centre coupling of row 1 is a multiple
    // of its bending terms and must vanish with them.
    for (int j : {1, 5, 6, 7, 11, 12}) EXPECT_EQ(k(1, j), 0.0);
    EXPECT_GT(k(3, 3), 0.0);
    EXPECT_GT(k(2, 2), 0.0);

    // The six rigid motions (shear centre offset included) give no forces.
    s = section_a();
    timoshenko::elstif_sym(s, length(l), k);
    // One vector of twelve displacements per motion, starting at zero. The arrays count from 0, so
    // index 3 is freedom 4 and index 6 is freedom 7.
    std::vector<std::array<double, 12>> rigid(6);
    for (int d = 0; d < 3; ++d) rigid[static_cast<std::size_t>(d)][d] = rigid[static_cast<std::size_t>(d)][d + 6] = 1.0;
    // About x: u_y = -theta z; about y: u_x = +theta z; about the element axis.
    rigid[3][3] = rigid[3][9] = 1.0;
    // The first node sits at z = 0 and does not move; the second sits at z = l, so a unit turn
    // about x shifts it by -l in y.
    rigid[3][7] = -l;
    rigid[4][4] = rigid[4][10] = 1.0;
    rigid[4][6] = l;
    // Turning about the element axis moves the shear centre sideways, but equally at both nodes,
    // so the offset terms must cancel between the nodes.
    rigid[5][5] = rigid[5][11] = 1.0;
    for (const auto& r : rigid)
        for (int i = 1; i <= 12; ++i) {
            double f = 0.0;
            for (int j = 1; j <= 12; ++j) f += k(i, j) * r[static_cast<std::size_t>(j - 1)];
            EXPECT_NEAR(f, 0.0, 1e-12 * max_abs(k)) << i;
        }
}

// Symmetric test matrices with every entry distinct.
mat12 sym_matrix(double seed) {
    mat12 m;
    // Fills the lower triangle and mirrors it. Adding 3 puts the diagonal between 2 and 4, so it
    // stays positive whatever the seed.
    for (int j = 1; j <= 12; ++j)
        for (int i = j; i <= 12; ++i) m(i, j) = m(j, i) = std::sin(seed * i + 0.37 * j) + (i == j ? 3.0 : 0.0);
    return m;
}
// Copies the six weights in storage order. Below, w1 to w6 mean these positions counted from 1.
timoshenko::coef_type coefs(std::array<double, 6> w) {
    timoshenko::coef_type c;
    for (int k = 0; k < 6; ++k) c.data()[k] = w[static_cast<std::size_t>(k)];
    return c;
}

TEST_F(TimoshenkoTables, ProportionalDamping) {
    const mat12 m = sym_matrix(1.3), k = sym_matrix(0.7);
    mat12 c;
    const double a = 0.8, b = 0.004;
    // Three equal pairs make the choice of group irrelevant, so the result must be a m + b k
    // throughout.
    timoshenko::eldamp_sym(coefs({a, b, a, b, a, b}), m, k, c);
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j) EXPECT_NEAR(c(i, j), a * m(i, j) + b * k(i, j), 1e-15);

    // The pair belongs to the row of the upper entry.
    const auto w = coefs({1, 2, 3, 4, 5, 6});
    timoshenko::eldamp_sym(w, m, k, c);
    EXPECT_DOUBLE_EQ(c(1, 6), 3 * m(1, 6) + 4 * k(1, 6));
    EXPECT_DOUBLE_EQ(c(6, 1), c(1, 6));
    EXPECT_DOUBLE_EQ(c(6, 7), 5 * m(6, 7) + 6 * k(6, 7));
    EXPECT_DOUBLE_EQ(c(2, 2), 1 * m(2, 2) + 2 * k(2, 2));

    // Only upper triangles are read; the result is symmetric.
    mat12 mu = m, ku = k;
    // The huge values below the diagonal act as a marker: reading even one of them would break the
    // exact comparison with the earlier result.
    for (int j = 1; j <= 12; ++j)
        for (int i = j + 1; i <= 12; ++i) mu(i, j) = ku(i, j) = 1e9;
    mat12 c2;
    timoshenko::eldamp_sym(w, mu, ku, c2);
    EXPECT_EQ(c2, c);
}

TEST_F(TimoshenkoTables, PositiveDefiniteDamping) {
    const element_section_type s = section_a();
    const element_geometry_type g = length(2.0);
    mat12 k;
    timoshenko::elstif_sym(s, g, k);
    const mat12 m = sym_matrix(0.9);
    mat12 c;

    // Diagonal terms only: sqrt(|k m|) times the group's first coefficient.
    timoshenko::vek_damp(m, k, coefs({0.1, 0, 0.3, 0, 0.5, 0}), c, s, g);
    // Expected factors by freedom: 0.1 for the y-z plane, 0.3 for the x-z plane and 0.5 for twist.
    // The axial freedoms 3 and 9 take the mean of the two planes, (0.1 + 0.3) / 2 = 0.2.
    const std::array<double, 12> f = {0.3, 0.1, 0.2, 0.1, 0.3, 0.5, 0.3, 0.1, 0.2, 0.1, 0.3, 0.5};
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j)
            EXPECT_DOUBLE_EQ(c(i, j), i == j ? std::sqrt(std::abs(k(i, i) * m(i, i))) * f[static_cast<std::size_t>(i - 1)] : 0.0);

    // One stiffness coefficient for all terms: beta times the element stiffness.
    const double beta = 0.002;
    timoshenko::vek_damp(m, k, coefs({0, beta, 0, beta, 0, beta}), c, s, g);
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j) EXPECT_NEAR(c(i, j), beta * k(i, j), 1e-12 * beta * max_abs(k));

    // The y-z plane's shear part carries (w2 + w4)/2, so it is not zero for w4 = 0.
    timoshenko::vek_damp(m, k, coefs({0, beta, 0, 0, 0, 0}), c, s, g);
    EXPECT_NE(c(2, 2), 0.0);
    EXPECT_NE(c(4, 4), 0.0);
    // "damping_posdef 0 0 0 a b c": w2 = a serves x-z bending in full.
    EXPECT_GT(c(1, 1), c(2, 2));
}

TEST_F(TimoshenkoTables, AnisotropicDamping) {
    const element_section_type s = section_a();
    mat12 k;
    timoshenko::elstif_sym(s, length(2.0), k);
    const mat12 m = sym_matrix(0.5);
    const auto w = coefs({0.1, 0.002, 0.3, 0.004, 0.5, 0.006});
    mat12 c1, c2;
    timoshenko::welk_damp(m, k, w, c1, "ani");
    timoshenko::welk_damp(m, k, w, c2, "an2");
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j) {
            // The two variants may differ just in the four entries that join the twist freedoms 6
            // and 12; elsewhere they must agree exactly.
            const bool torsion = (i == 6 || i == 12) && (j == 6 || j == 12);
            if (!torsion) {
                EXPECT_EQ(c1(i, j), c2(i, j)) << i << "," << j;
            }
            EXPECT_EQ(c1(i, j), c1(j, i));
        }
    EXPECT_NE(c1(6, 6), c2(6, 6));
    // Bending entries by plane: w4 for x-z, w2 for y-z, their mean axially.
    const double c66 = std::sqrt(std::abs(k(6, 6) * m(6, 6))) * 0.5;
    EXPECT_DOUBLE_EQ(c1(1, 5), 0.004 * k(1, 5));
    EXPECT_DOUBLE_EQ(c1(2, 4), 0.002 * k(2, 4));
    EXPECT_DOUBLE_EQ(c1(3, 9), 0.003 * k(3, 9));
    EXPECT_DOUBLE_EQ(c1(6, 7), 0.004 * k(6, 7));
    // For this section k16 and k26 are both positive, since -ysc and xsc are. The "ani" form takes
    // magnitudes and the "an2" form keeps signs, so the two expected values differ by 0.004 k16.
    const double k16 = k(1, 6), k26 = k(2, 6), k66 = k(6, 6);
    EXPECT_DOUBLE_EQ(c1(6, 6), c66 + 0.006 * (k66 - std::abs(k16 + k26)) + 0.004 * std::abs(k16) + 0.002 * std::abs(k26));
    EXPECT_DOUBLE_EQ(c2(12, 12), c66 + 0.006 * (k66 + k16 - k26) - 0.004 * k16 + 0.002 * k26);
    // The off-diagonal term cancels the diagonal one, square-root part included, so equal twist
    // rates at both nodes give no torsional damping moment from this block.
    EXPECT_DOUBLE_EQ(c2(6, 12), -c2(6, 6));

    // Without shear-centre couplings both versions give c66 + w6 k66.
    element_section_type s0 = section_a();
    s0.xsc = s0.ysc = 0.0;
    timoshenko::elstif_sym(s0, length(2.0), k);
    timoshenko::welk_damp(m, k, w, c1, "ani");
    timoshenko::welk_damp(m, k, w, c2, "an2");
    // Recomputed because k(6,6) included the offset contributions before and is now G Iz / l
    // alone.
    const double c66b = std::sqrt(std::abs(k(6, 6) * m(6, 6))) * 0.5;
    EXPECT_DOUBLE_EQ(c1(6, 6), c66b + 0.006 * k(6, 6));
    EXPECT_DOUBLE_EQ(c2(6, 6), c66b + 0.006 * k(6, 6));
}

TEST_F(TimoshenkoTables, StiffnessProportionalRowScaling) {
    const element_section_type s = section_a();
    mat12 kf;
    timoshenko::elstif_sym(s, length(2.0), kf);
    // A second container type with the same numbers: both overloads of stiffdamp must return
    // identical results.
    farray<double, 2> kbody;
    kbody.allocate(12, 12);
    std::copy(kf.begin(), kf.end(), kbody.begin());
    // Here the weights act as single factors on whole rows, not as pairs: row 1 takes 2, row 2
    // takes 1, and rows 9, 10, 11 and 6 take 3, 4, 5 and 6. Scaling rows alone makes the result
    // unsymmetric, as (1,6) and (6,1) show.
    const auto w = coefs({1, 2, 3, 4, 5, 6});
    mat12 c, c2;
    timoshenko::stiffdamp(kbody, w, c);
    timoshenko::stiffdamp(kf, w, c2);
    EXPECT_EQ(c, c2);
    EXPECT_DOUBLE_EQ(c(1, 1), 2 * kf(1, 1));
    EXPECT_DOUBLE_EQ(c(2, 2), 1 * kf(2, 2));
    EXPECT_DOUBLE_EQ(c(1, 6), 2 * kf(1, 6));
    EXPECT_DOUBLE_EQ(c(6, 1), 6 * kf(6, 1));
    EXPECT_NE(c(1, 6), c(6, 1));
    EXPECT_DOUBLE_EQ(c(9, 9), 3 * kf(9, 9));
    EXPECT_DOUBLE_EQ(c(10, 4), 4 * kf(10, 4));
    EXPECT_DOUBLE_EQ(c(11, 11), 5 * kf(11, 11));
}

// ---- Damping file ----------------------------------------------------------------

struct block {
    // Padded with blanks, or cut, to the name length of the file when written.
    std::string name;
    // Written as given, so a test can claim a negative or impossibly large number of matrices.
    std::int32_t count;
    int matrices;  // matrices written (may be fewer than count)
};

// Matrix number n of a block: entry (i, j) = 1000 b + 100 n + i + j / 100.
double entry(int b, int n, int i, int j) { return 1000.0 * b + 100.0 * n + i + j / 100.0; }

// Layout: three 4-byte integers (format, number of bodies, name length), then per body the name, a
// 4-byte count and the matrices as 8-byte reals, column by column. A negative nbody means the true
// number of blocks. Each call in the same folder replaces damping.bin, so a path returned earlier
// then leads to the new contents.
std::string write_damp_file(const test_support::scratch_dir& dir, std::int32_t format, std::int32_t namelen,
                            const std::vector<block>& blocks, std::int32_t nbody = -1) {
    const std::string path = dir.file("damping.bin");
    std::ofstream out(path, std::ios::binary);
    const auto put = [&](std::int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    put(format);
    put(nbody < 0 ? static_cast<std::int32_t>(blocks.size()) : nbody);
    put(namelen);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        std::string name = blocks[b].name;
        name.resize(static_cast<std::size_t>(namelen), ' ');
        out.write(name.data(), namelen);
        put(blocks[b].count);
        for (int n = 1; n <= blocks[b].matrices; ++n)
            for (int j = 1; j <= 12; ++j)
                for (int i = 1; i <= 12; ++i) {
                    const double v = entry(static_cast<int>(b) + 1, n, i, j);
                    out.write(reinterpret_cast<const char*>(&v), 8);
                }
    }
    return path;
}

// The 12 x 12 array is allocated here, before the reader is called; the reader gets it to fill.
farray<double, 2> read(const std::string& path, const std::string& body, int element) {
    farray<double, 2> c;
    c.allocate(12, 12);
    timoshenko::read_damp_file_edamp(path, body, element, c);
    return c;
}

// ASSERT_EQ leaves this helper at the first mismatch, which avoids up to 144 messages, but it does
// not end the calling test.
void expect_matrix(const farray<double, 2>& c, int b, int n) {
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 12; ++i) ASSERT_EQ(c(i, j), entry(b, n, i, j)) << i << "," << j;
}

TEST(DampingFile, ElementMatrixOfANamedBody) {
    test_support::scratch_dir dir;
    std::string one = write_damp_file(dir, 1, 256, {{"blade_1", 3, 3}});
    expect_matrix(read(one, "blade_1", 2), 1, 2);
    // The name as a model line gives it, in other letter case than on disk.
    expect_matrix(read(dir.file("DAMPING.Bin"), "blade_1", 2), 1, 2);
    // 7 characters and 249 blanks make the full name length of 256; trailing blanks must not
    // affect the match.
    expect_matrix(read(one, std::string("blade_1") + std::string(249, ' '), 3), 1, 3);

    // To reach blade_1 the reader has to pass over tower_1 with its two matrices, 2 * 144 * 8 =
    // 2304 bytes of data.
    const std::string two = write_damp_file(dir, 1, 20, {{"tower_1", 2, 2}, {"blade_1", 3, 3}});
    expect_matrix(read(two, "blade_1", 3), 2, 3);
    expect_matrix(read(two, "tower_1", 1), 1, 1);
}

TEST(DampingFile, WrongFormatGivesLogLineAndZeroMatrix) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    const std::string path = write_damp_file(dir, 2, 8, {{"blade_1", 1, 1}});
    farray<double, 2> c;
    c.allocate(12, 12);
    // Preset to a nonzero value so that the zeros below prove the reader cleared the matrix.
    c = 7.0;
    timoshenko::read_damp_file_edamp(path, "blade_1", 1, c);
    for (double v : c) EXPECT_EQ(v, 0.0);
    const auto lines = log.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " *** ERROR *** Error when reading element matrix (wrong file format)");
}

// EXPECT_EXIT runs its statement in a child process and matches the text against its error output.
// The files share one name, so every check has to come before the next write_damp_file call.
TEST(DampingFileDeathTest, BadFilesEndTheRun) {
    test_support::scratch_dir dir;
    const std::string missing = dir.file("none.bin");
    EXPECT_EXIT(read(missing, "blade_1", 1), ::testing::ExitedWithCode(1), "none.bin cannot be opened \\(body blade_1\\)");

    // A leading blank is part of the name.
    const std::string good = write_damp_file(dir, 1, 10, {{"blade_1", 3, 3}});
    EXPECT_EXIT(read(good, " blade_1", 1), ::testing::ExitedWithCode(1), "no block of this body");
    EXPECT_EXIT(read(good, "tower_1", 1), ::testing::ExitedWithCode(1), "damping.bin holds no block.*body tower_1");
    // Elements count from 1, so 4 lies just above and 0 just below the valid range of three
    // matrices.
    EXPECT_EXIT(read(good, "blade_1", 4), ::testing::ExitedWithCode(1), "element 4 is asked for");
    EXPECT_EXIT(read(good, "blade_1", 0), ::testing::ExitedWithCode(1), "element 0 is asked for");

    // Element 1 is present in full, yet the file is refused: the promised count is held against
    // the file size, not just the element asked for.
    const std::string short_file = write_damp_file(dir, 1, 10, {{"blade_1", 3, 2}});
    EXPECT_EXIT(read(short_file, "blade_1", 1), ::testing::ExitedWithCode(1), "shorter than an element count");
    // 2000000000 matrices of 1152 bytes come to about 2.3e12 bytes, more than 32-bit arithmetic
    // can hold.
    const std::string huge = write_damp_file(dir, 1, 10, {{"blade_1", 2000000000, 1}});
    EXPECT_EXIT(read(huge, "blade_1", 1), ::testing::ExitedWithCode(1), "shorter than an element count");
    const std::string negative = write_damp_file(dir, 1, 10, {{"blade_1", -1, 0}});
    EXPECT_EXIT(read(negative, "blade_1", 1), ::testing::ExitedWithCode(1), "negative element count");
    // The body asked for comes first and is complete, but a header that promises 1000 bodies must
    // still be rejected.
    const std::string many = write_damp_file(dir, 1, 10, {{"blade_1", 1, 1}}, 1000);
    EXPECT_EXIT(read(many, "blade_1", 1), ::testing::ExitedWithCode(1), "shorter than its number of bodies");
    const std::string longname = write_damp_file(dir, 1, 10, {}, 1);
    EXPECT_EXIT(read(longname, "blade_1", 1), ::testing::ExitedWithCode(1), "shorter than its number of bodies");
    // No bodies: a name length of 2 GB reserves nothing.
    const std::string none = write_damp_file(dir, 1, 2000000000, {}, 0);
    if (test_support::address_cap_works) {
        EXPECT_EXIT(
            {
                test_support::cap_address_space(64);
                read(none, "blade_1", 1);
            },
            ::testing::ExitedWithCode(1), "holds no block of this body");
    }
    // Three of the four bytes of the format number. The explicit length is needed because the
    // literal contains zero bytes, at which a plain conversion would stop.
    const std::string header = dir.write("header.bin", std::string("\x01\x00\x00", 3));
    EXPECT_EXIT(read(header, "blade_1", 1), ::testing::ExitedWithCode(1), "ends before its format number");
}

TEST(DampingFileDeathTest, NegativeCountsEndTheRun) {
    test_support::scratch_dir dir;
    std::ofstream out(dir.file("neg.bin"), std::ios::binary);
    // Format, number of bodies and name length, with no blocks after them.
    const std::int32_t v[3] = {1, -1, 8};
    out.write(reinterpret_cast<const char*>(v), sizeof v);
    // Closing flushes the header to disk before the reader opens the file.
    out.close();
    EXPECT_EXIT(read(dir.file("neg.bin"), "blade_1", 1), ::testing::ExitedWithCode(1), "negative number of bodies");
    std::ofstream out2(dir.file("neg2.bin"), std::ios::binary);
    const std::int32_t v2[3] = {1, 1, -8};
    out2.write(reinterpret_cast<const char*>(v2), sizeof v2);
    out2.close();
    EXPECT_EXIT(read(dir.file("neg2.bin"), "blade_1", 1), ::testing::ExitedWithCode(1), "name length");
}

TEST(DampingFile, UnitIsClosedAfterEveryCall) {
    test_support::scratch_dir dir;
    const std::string path = write_damp_file(dir, 1, 10, {{"blade_1", 1, 1}});
    for (int n = 0; n < 3; ++n) read(path, "blade_1", 1);
    EXPECT_EQ(units::unit_of(path), -1);
    // The early return on a wrong format must release the unit too. This write reuses the file
    // name, so both checks concern the same path.
    const std::string wrong = write_damp_file(dir, 3, 10, {{"blade_1", 1, 1}});
    test_support::captured_log log(dir);
    read(wrong, "blade_1", 1);
    EXPECT_EQ(units::unit_of(wrong), -1);
}

}  // namespace
