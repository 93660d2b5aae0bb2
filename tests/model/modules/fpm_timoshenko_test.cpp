/*
 * Checks how the fully populated beam element gets from 21 section stiffness terms to its 12 x 12
 * matrices. nbe_nitialise turns a section and a length into the 36 x 36 coefficient matrix d and
 * the map nalpha from nodal displacements to polynomial coefficients, and fpm_timoshenko_create
 * then multiplies these into kelem and melem, so it has to come second. The references are an
 * exact integral, strain-free rigid motions and the classic element. The interpolation routines
 * share work arrays held by the module, so tests that allocate them through the helpers also free
 * them.
 */
#include "model/modules/fpm_timoshenko.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "model/modules/timoshenko.h"
#include "timoshenko_test_support.h"

namespace {

using dmat = farray<double, 2>;
using timoshenko_test::classic_as_fpm;
using timoshenko_test::classic_section;
using timoshenko_test::length;
using timoshenko_test::max_abs;

// The 21 section stiffness terms in their storage order.
std::array<double element_section_type::*, 21> terms() { return stiffness_terms<element_section_type>; }
// The order has to match terms(), because the variable section test pairs the two lists by index.
std::array<farray<double, 1> element_section_type::*, 21> point_terms() { return stiffness_point_terms; }
// Six values per term, one for each Gauss point. Terms a test does not fill count as zero.
void allocate_points(element_section_type& s) {
    for (auto t : point_terms()) (s.*t).allocate(6);
}

// A fully coupled, positive definite section stiffness: diagonal dominant
// with every coupling present.
element_section_type coupled_section() {
    element_section_type s;
    s.fpm_flag = 1.0;
    const std::array<double, 6> diag = {4e8, 3e8, 5e9, 2e7, 3e7, 1e7};
    int n = 0;
    // n walks the upper triangle row by row, the storage order of the terms: (1,1) is 0, (1,6) is
    // 5, (2,2) is 6 and (3,5) is 13.
    for (int i = 1; i <= 6; ++i)
        for (int j = i; j <= 6; ++j, ++n) {
            // A coupling is at most 0.1 of the geometric mean of its two diagonal terms. Scaled to
            // a unit diagonal, a row's five couplings sum to at most 0.5, which is below 1, so the
            // matrix is positive definite.
            const double v = i == j ? diag[static_cast<std::size_t>(i - 1)]
                                    : 0.1 * std::sqrt(diag[static_cast<std::size_t>(i - 1)] * diag[static_cast<std::size_t>(j - 1)]) *
                                          std::sin(1.0 + i + 2.0 * j);
            s.*terms()[static_cast<std::size_t>(n)] = v;
        }
    return s;
}

// The sums start from what allocate leaves in c, which has to be zero. The columns of a must match
// the rows of b; this is not checked.
dmat mul(const dmat& a, const dmat& b) {
    dmat c;
    c.allocate(a.size(1), b.size(2));
    for (int i = 1; i <= a.size(1); ++i)
        for (int j = 1; j <= b.size(2); ++j)
            for (int k = 1; k <= a.size(2); ++k) c(i, j) += a(i, k) * b(k, j);
    return c;
}
// A 6 x 36 interpolation matrix of the fully populated element at s, formed
// by get (the displacement or the strain interpolation).
dmat matrix_at(void (*get)(double, dmat&), double s) {
    dmat m;
    m.allocate(6, 36);
    // The get routines work on the module's own f and df, which element set-up leaves freed. They
    // are allocated here for each call, and the tests free them when done.
    fpm_timoshenko::f.allocate(6);
    fpm_timoshenko::df.allocate(6);
    get(s, m);
    return m;
}
dmat n_at(double s) { return matrix_at(fpm_timoshenko::get_n_matrix_diff, s); }
dmat b_at(double s) { return matrix_at(fpm_timoshenko::get_b_matrix_diff, s); }

TEST(FpmSection, StiffnessMatrixFromItsTerms) {
    element_section_type s;
    s.k11 = 10.0;
    s.k12 = 3.0;
    fpm_element_type d;
    fpm_timoshenko::fpm_timoshenko_initialise(s, d);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) {
            // Row plus column equal to 3 picks (1,2) and (2,1), so the single term k12 has to
            // appear on both sides of the diagonal.
            const double ref = (i == 1 && j == 1) ? 10.0 : ((i + j == 3) ? 3.0 : 0.0);
            EXPECT_EQ(d.a(i, j), ref) << i << "," << j;
            EXPECT_EQ(d.msec(i, j), 0.0);
        }
    // The point stiffness exists with zeros, and the work arrays are allocated.
    ASSERT_TRUE(d.a_2.allocated());
    // The third dimension runs over the Gauss points and is present for a constant section too.
    EXPECT_EQ(d.a_2.size(3), 6);
    for (double v : d.a_2) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(fpm_timoshenko::bmat.size(2), 36);
    EXPECT_EQ(fpm_timoshenko::nmat.size(1), 6);
    EXPECT_EQ(fpm_timoshenko::xgauss.size(1), 6);
    // Exit frees the work arrays of the module but not the element's own data: dc.a below is read
    // after it.
    fpm_timoshenko::fpm_timoshenko_exit();
    EXPECT_FALSE(fpm_timoshenko::bmat.allocated());
    EXPECT_FALSE(fpm_timoshenko::nmat.allocated());
    EXPECT_FALSE(fpm_timoshenko::f.allocated());
    EXPECT_FALSE(fpm_timoshenko::df.allocated());
    EXPECT_FALSE(fpm_timoshenko::xgauss.allocated());
    EXPECT_FALSE(fpm_timoshenko::wgauss.allocated());

    const element_section_type c = coupled_section();
    fpm_element_type dc;
    fpm_timoshenko::fpm_timoshenko_initialise(c, dc);
    fpm_timoshenko::fpm_timoshenko_exit();
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(dc.a(i, j), dc.a(j, i));
    EXPECT_EQ(dc.a(1, 1), c.k11);
    EXPECT_EQ(dc.a(4, 4), c.k44);
    EXPECT_EQ(dc.a(6, 6), c.k66);
    // Below the diagonal, row 5 and column 3 must show the upper term k35.
    EXPECT_EQ(dc.a(5, 3), c.k35);
}

TEST(FpmSection, StiffnessPerGaussPointOnlyForExactlyOne) {
    // 0.999 rules out a threshold or a tolerance in the flag test, and NaN compares unequal to
    // everything, so it has to count as a constant section.
    for (double flag : {1.0, 0.999, 0.0, std::numeric_limits<double>::quiet_NaN()}) {
        element_section_type s;
        allocate_points(s);
        // The element value 99 and the point values 1 to 6 have no number in common, so a(1,1)
        // tells which source was used.
        s.k11 = 99.0;
        for (int ip = 1; ip <= 6; ++ip) s.k11_2(ip) = ip;
        s.var_element_flag = flag;
        fpm_element_type d;
        fpm_timoshenko::fpm_timoshenko_initialise(s, d);
        fpm_timoshenko::fpm_timoshenko_exit();
        if (flag == 1.0) {
            for (int ip = 1; ip <= 6; ++ip) EXPECT_EQ(d.a_2(1, 1, ip), ip);
            EXPECT_EQ(d.a_2(2, 2, 3), 0.0);
            EXPECT_EQ(d.a(1, 1), 6.0);  // the last point's stiffness
        } else {
            for (double v : d.a_2) EXPECT_EQ(v, 0.0);
            EXPECT_EQ(d.a(1, 1), 99.0);
        }
    }
}

TEST(FpmPointMatrices, MonomialsAndInterpolation) {
    farray<double, 1> f, df;
    f.allocate(6);
    df.allocate(6);
    fpm_timoshenko::get_intfunc(0.0, f, df);
    for (int i = 1; i <= 6; ++i) {
        EXPECT_EQ(f(i), i == 1 ? 1.0 : 0.0);
        EXPECT_EQ(df(i), i == 2 ? 1.0 : 0.0);
    }
    fpm_timoshenko::get_intfunc(1.5, f, df);
    for (int i = 1; i <= 6; ++i) {
        // f(i) is s to the power i - 1 and df(i) its derivative: at s = 1.5, f(3) = 2.25 and df(3)
        // = 3. The max keeps the exponent from going negative at i = 1, where the factor is zero
        // anyway.
        EXPECT_DOUBLE_EQ(f(i), std::pow(1.5, i - 1));
        EXPECT_DOUBLE_EQ(df(i), (i - 1) * std::pow(1.5, std::max(i - 2, 0)));
    }

    const dmat n0 = n_at(0.0);
    const dmat b0 = b_at(0.0);
    for (int i = 1; i <= 6; ++i)
        for (int c = 1; c <= 36; ++c) {
            // The 36 columns come in blocks of six per power of s. At s = 0 the constant block
            // alone is left, as an identity.
            EXPECT_EQ(n0(i, c), c == i ? 1.0 : 0.0);
            // At s = 0 the derivative picks the linear block, columns 7 to 12. The shear strains
            // also contain the rotations themselves: the first has minus rotation 5, the second
            // plus rotation 4.
            double ref = c == i + 6 ? 1.0 : 0.0;
            if (i == 1 && c == 5) ref = -1.0;
            if (i == 2 && c == 4) ref = 1.0;
            EXPECT_EQ(b0(i, c), ref) << i << "," << c;
        }
    // The arrays belong to the module and would outlive this test, while others expect to find
    // them freed.
    fpm_timoshenko::f.deallocate();
    fpm_timoshenko::df.deallocate();
}

// Exact integral of B^T A B over [0, L], monomial by monomial.
dmat exact_d(const mat66& a, double l) {
    // One monomial of the strain matrix: coef times s to the given power, in strain component row.
    struct term {
        int row;
        double coef;
        int power;
    };
    // 37 entries, so that columns can be numbered from 1 to 36; entry 0 stays empty.
    std::vector<std::vector<term>> col(37);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) {
            auto& t = col[static_cast<std::size_t>(6 * (j - 1) + i)];
            // The constant block, j = 1, has no derivative and adds nothing here; it enters
            // through the rotations in the next two lines.
            if (j >= 2) t.push_back({i, static_cast<double>(j - 1), j - 2});
            if (i == 5) t.push_back({1, -1.0, j - 1});
            if (i == 4) t.push_back({2, 1.0, j - 1});
        }
    dmat d;
    d.allocate(36, 36);
    for (int c1 = 1; c1 <= 36; ++c1)
        for (int c2 = 1; c2 <= 36; ++c2)
            for (const term& t1 : col[static_cast<std::size_t>(c1)])
                for (const term& t2 : col[static_cast<std::size_t>(c2)]) {
                    // The product of two monomials integrates to l^p / p. For column 13, which is
                    // 2s in the first strain, the diagonal entry is 4 a(1,1) l^3 / 3.
                    const int p = t1.power + t2.power + 1;
                    d(c1, c2) += a(t1.row, t2.row) * t1.coef * t2.coef * std::pow(l, p) / p;
                }
    return d;
}

TEST(FpmElementSetUp, CoefficientStiffnessAndNodalMap) {
    const element_section_type s = coupled_section();
    const double l = 1.7;
    fpm_element_type d;
    fpm_timoshenko::nbe_nitialise(s, length(l), d, 4);
    // Set-up frees the module's work arrays itself, so no exit call is needed after it.
    EXPECT_FALSE(fpm_timoshenko::xgauss.allocated());
    EXPECT_FALSE(fpm_timoshenko::bmat.allocated());
    ASSERT_EQ(d.nalpha.size(1), 36);
    ASSERT_EQ(d.nalpha.size(2), 12);

    // D is the exact integral; E is zero.
    const dmat ref = exact_d(d.a, l);
    // The strain polynomials reach degree 5, so the integrand reaches degree 10. Six-point Gauss
    // quadrature is exact up to degree 11, which leaves just rounding for the tolerance.
    const double scale = max_abs(ref);
    for (int i = 1; i <= 36; ++i)
        for (int j = 1; j <= 36; ++j) {
            EXPECT_NEAR(d.d(i, j), ref(i, j), 1e-12 * scale) << i << "," << j;
            EXPECT_EQ(d.e(i, j), 0.0);
        }

    // The interpolation passes through the nodal displacements.
    const dmat at0 = mul(n_at(0.0), d.nalpha);
    const dmat atl = mul(n_at(l), d.nalpha);
    for (int i = 1; i <= 6; ++i)
        for (int c = 1; c <= 12; ++c) {
            // At s = 0 the interpolation must return the first node's six displacements, and at s
            // = l those of the second, each without any influence of the other node.
            EXPECT_NEAR(at0(i, c), c == i ? 1.0 : 0.0, 1e-9) << i << "," << c;
            EXPECT_NEAR(atl(i, c), c == i + 6 ? 1.0 : 0.0, 1e-9) << i << "," << c;
        }

    // Rigid motions: a translation and rotations about x and y are strain free.
    const double phi = 1e-3;
    std::vector<std::array<double, 12>> rigid(3);
    rigid[0] = {0.3, -0.2, 0.5, 0, 0, 0, 0.3, -0.2, 0.5, 0, 0, 0};
    // The element lies along z. A small turn phi about x moves the far end by -phi l in y, and a
    // turn about y moves it by +phi l in x, which is 1.7e-3 here. With other signs the shear
    // strains would not cancel.
    rigid[1] = {0, 0, 0, phi, 0, 0, 0, -phi * l, 0, phi, 0, 0};
    rigid[2] = {0, 0, 0, 0, phi, 0, phi * l, 0, 0, 0, phi, 0};
    for (std::size_t r = 0; r < rigid.size(); ++r) {
        dmat q;
        q.allocate(12, 1);
        for (int i = 1; i <= 12; ++i) q(i, 1) = rigid[r][static_cast<std::size_t>(i - 1)];
        const dmat a = mul(d.nalpha, q);
        if (r == 0) {
            // A pure translation needs no more than the constant coefficients 1 to 3; rotations
            // and higher powers must vanish.
            for (int i = 4; i <= 36; ++i) EXPECT_NEAR(a(i, 1), 0.0, 1e-9) << i;
        }
        const dmat da = mul(d.d, a);
        // Strain-free motion also means no generalised force from the integrated matrix. The
        // tolerance includes phi because the motions themselves are that small.
        for (int i = 1; i <= 36; ++i) EXPECT_NEAR(da(i, 1), 0.0, 1e-9 * scale * phi) << r << " " << i;
        for (double s2 : {0.0, 0.3 * l, l}) {
            const dmat strain = mul(b_at(s2), a);
            for (int i = 1; i <= 6; ++i) EXPECT_NEAR(strain(i, 1), 0.0, 1e-9 * phi) << r << " " << i;
        }
    }
    fpm_timoshenko::f.deallocate();
    fpm_timoshenko::df.deallocate();
}

TEST(FpmElementSetUp, VariableSectionIntegratesThePointStiffness) {
    // Point values all equal to c give the element of the constant section c.
    element_section_type var = coupled_section();
    allocate_points(var);
    element_section_type plain = coupled_section();
    // Doubling k33 sets the point values apart from the element terms of var, which stay as they
    // were. A match with plain can then come from the point values alone.
    plain.k33 *= 2.0;
    for (std::size_t t = 0; t < 21; ++t)
        for (int ip = 1; ip <= 6; ++ip) (var.*point_terms()[t])(ip) = plain.*terms()[t];
    var.var_element_flag = 1.0;
    fpm_element_type dv, dp, dn;
    fpm_timoshenko::nbe_nitialise(var, length(2.0), dv);
    fpm_timoshenko::nbe_nitialise(plain, length(2.0), dp);
    for (int i = 1; i <= 36; ++i)
        for (int j = 1; j <= 36; ++j) EXPECT_NEAR(dv.d(i, j), dp.d(i, j), 1e-12 * std::abs(dp.d(1, 1)) + 1e-6);
    // A flag other than exactly 1.0 integrates the element mean.
    var.var_element_flag = std::numeric_limits<double>::quiet_NaN();
    fpm_element_type dc;
    fpm_timoshenko::nbe_nitialise(var, length(2.0), dn);
    fpm_timoshenko::nbe_nitialise(coupled_section(), length(2.0), dc);
    // Both elements take the same path with the same numbers, so the results agree bit for bit.
    EXPECT_TRUE(std::equal(dn.d.begin(), dn.d.end(), dc.d.begin()));
    // Entry 15 is the quadratic coefficient of displacement 3, whose stiffness 4 k33 l^3 / 3
    // depends on k33 alone. It is therefore twice as large in dp.
    EXPECT_NE(dn.d(15, 15), dp.d(15, 15));
}

TEST(FpmElementMatrices, DiagonalSectionGivesTheClassicElement) {
    timoshenko::init_stiff_damp();
    const element_section_type c = classic_section();
    // Bending and shear flexibility weigh differently in a short and a long element, so two
    // lengths test both parts.
    for (double l : {0.5, 3.0}) {
        fpm_element_type d;
        fpm_timoshenko::nbe_nitialise(classic_as_fpm(c), length(l), d);
        fpm_timoshenko::fpm_timoshenko_create(d);
        timoshenko::mat12 k;
        timoshenko::elstif_sym(c, length(l), k);
        double scale = 0.0;
        for (double v : k) scale = std::max(scale, std::abs(v));
        for (int i = 1; i <= 12; ++i)
            for (int j = 1; j <= 12; ++j) {
                EXPECT_NEAR(d.kelem(i, j), k(i, j), 1e-8 * scale) << l << " (" << i << "," << j << ")";
                EXPECT_EQ(d.melem(i, j), 0.0);
            }
    }
}

TEST(FpmElementMatrices, ProductsWithTheNodalMap) {
    fpm_element_type d;
    d.d.allocate(36, 36);
    d.e.allocate(36, 36);
    d.nalpha.allocate(36, 12);
    for (int i = 1; i <= 36; ++i)
        for (int j = i; j <= 36; ++j) {
            // The matrices are made up, with no element behind them, to test the product alone.
            // Both are filled symmetrically.
            d.d(i, j) = d.d(j, i) = std::cos(0.3 * i + 0.7 * j);
            d.e(i, j) = d.e(j, i) = std::sin(0.2 * i - 0.5 * j);
        }
    // With an identity in the first 12 rows and zeros below, the product picks out the leading 12
    // x 12 block. Multiplying by ones and zeros is exact, hence the exact comparison.
    for (int i = 1; i <= 12; ++i) d.nalpha(i, i) = 1.0;
    fpm_timoshenko::fpm_timoshenko_create(d);
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j) {
            EXPECT_EQ(d.kelem(i, j), d.d(i, j));
            EXPECT_EQ(d.melem(i, j), d.e(i, j));
        }

    const element_section_type s = coupled_section();
    fpm_element_type f;
    fpm_timoshenko::nbe_nitialise(s, length(1.2), f);
    fpm_timoshenko::fpm_timoshenko_create(f);
    const timoshenko::mat12 k1 = f.kelem;
    // A second call on the same element must replace the stiffness, not add to it.
    fpm_timoshenko::fpm_timoshenko_create(f);
    EXPECT_EQ(f.kelem, k1);
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j) {
            EXPECT_NEAR(k1(i, j), k1(j, i), 1e-9 * std::abs(k1(3, 3)));
            EXPECT_EQ(f.melem(i, j), 0.0);
        }
}

TEST(FpmElementSetUpDeathTest, SingularElementsEndTheRun) {
    // The code runs in a child process, as it ends the program. At length 0 both end nodes sit at
    // the same point, so their rows in the end-node matrix are equal and it cannot be inverted.
    // The message is a regular expression, hence the escaped brackets.
    EXPECT_EXIT(
        {
            fpm_element_type d;
            fpm_timoshenko::nbe_nitialise(coupled_section(), length(0.0), d, 17);
        },
        ::testing::ExitedWithCode(1), "FPM element 17: the end-node displacement matrix \\(element length 0\\)");
    // The length is fine here, but a section without stiffness makes the coefficient matrix zero,
    // so the higher coefficients cannot be solved for.
    EXPECT_EXIT(
        {
            fpm_element_type d;
            element_section_type zero;
            zero.fpm_flag = 1.0;
            fpm_timoshenko::nbe_nitialise(zero, length(1.0), d, 3);
        },
        ::testing::ExitedWithCode(1), "FPM element 3: the stiffness of the higher polynomial coefficients");
}

}  // namespace
