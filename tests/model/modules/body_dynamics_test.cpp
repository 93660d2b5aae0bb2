#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "body_test_support.h"
#include "model/general/global_vars.h"
#include "model/modules/body_detail.h"
#include "model/modules/mbe_timoshenko_kernels.h"
#include "small_blas.h"
#include "tests/support/lane_values.h"

namespace {

using body_test::beam_data;
using body_test::make_beam;

// A beam of nelem elements with stiffness-proportional damping, with or
// without a concentrated mass at node 3, initialised and placed.
void damped_beam(body_type& b, int nelem, bool with_mass) {
    timoshenko::init_stiff_damp();
    body_test::fill_beam(b, nelem);
    b.damping_type = "kbw";
    for (int e = 1; e <= nelem; ++e)
        for (int k = 1; k <= 3; ++k) {
            b.elem(e).section.coefdp(1, k) = 0.2;
            b.elem(e).section.coefdp(2, k) = 0.003;
        }
    if (with_mass) body_test::add_mass(b, 3, vec3{0.1, 0.2, 0.3}, 5.0, body_test::diag3(1.0, 2.0, 3.0));
    body::body_initialise(b);
    body::body_transformations_t(b, false);
}

class BodyDynamics : public body_test::saved_run_state {};

// A damped beam body with some deflection, velocity and spin, updated once.
void deflected_beam(body_type& b, int nelem) {
    damped_beam(b, nelem, false);
    body_test::deflect_and_spin(b);
}

// deflected_beam of four elements without spin about axes 1 and 3 and at
// rest in q, updated again, under the given symmetry setting: the body of
// the solve tests.
void spinning_beam_for_solves(body_type& b, int symmetry) {
    body::newmark.symmetry = symmetry;
    body::newmark.symmetric = symmetry == 1;
    deflected_beam(b, 4);
    b.qalldot(4) = 0.0;
    b.qalldot(6) = 0.0;
    b.qall.fill(0.0);
    body::body_update_t(b, false, true);
}

// Whole effective matrix from the four assembled blocks.
farray<double, 2> assembled_keff(const body_type& b) {
    farray<double, 2> k;
    k.allocate(b.ntot, b.ntot);
    for (int j = 1; j <= b.ntot; ++j)
        for (int i = 1; i <= b.ntot; ++i) {
            if (i <= 6 && j <= 6) k(i, j) = b.keffrr(i, j);
            else if (i <= 6) k(i, j) = b.keffrq(i, j - 6);
            else if (j <= 6) k(i, j) = b.keffqr(i - 6, j);
            else k(i, j) = b.keffqq(i - 6, j - 6);
        }
    return k;
}

double max_abs(const farray<double, 2>& a) {
    double m = 0.0;
    for (double x : a) m = std::max(m, std::fabs(x));
    return m;
}

// The forward differences of the residual against acc_per_dq*M + vel_per_dq*C
// + K built from the body's matrices, and against the assembled effective
// matrix, whose four blocks it checks.
TEST_F(BodyDynamics, DifferenceMatrixOfTheResidualIsTheEffectiveMatrix) {
    body_type b;
    deflected_beam(b, 3);
    // "kbw" with equal pairs: C = a M + b K of the elements.
    for (int j = 1; j <= b.nq; ++j)
        for (int i = 1; i <= b.nq; ++i)
            EXPECT_NEAR(b.cqq(i, j), 0.2 * b.mqq(i, j) + 0.003 * b.kqq(i, j), 1e-9 * (1.0 + std::fabs(b.kqq(i, j))));
    body::body_update_predictor(b);
    farray<double, 2> diff;
    body::check_keff(b, &diff);
    const double apd = body::newmark.acc_per_dq, vpd = body::newmark.vel_per_dq;
    farray<double, 2> expect;
    expect.allocate(b.ntot, b.ntot);
    for (int j = 1; j <= b.ntot; ++j)
        for (int i = 1; i <= b.ntot; ++i) {
            double mij = 0.0;
            if (i <= 6 && j <= 6) mij = i <= j ? b.mrr(i, j) : b.mrr(j, i);
            else if (i <= 6) mij = b.mqr(j - 6, i);
            else if (j <= 6) mij = b.mqr(i - 6, j);
            else mij = b.mqq(i - 6, j - 6);
            expect(i, j) = apd * mij;
            if (i > 6 && j > 6) expect(i, j) += vpd * b.cqq(i - 6, j - 6) + b.kqq(i - 6, j - 6);
        }
    const farray<double, 2> keff = assembled_keff(b);
    const double tol = 1e-7 * max_abs(expect);
    for (int j = 1; j <= b.ntot; ++j)
        for (int i = 1; i <= b.ntot; ++i) {
            EXPECT_NEAR(diff(i, j), expect(i, j), tol) << i << " " << j;
            EXPECT_NEAR(diff(i, j), keff(i, j), tol) << i << " " << j;
        }
    // The body keeps the last perturbed state.
    EXPECT_NEAR(b.qall(b.ntot) - 1e-3 * std::sin(0.7 * b.ntot), 1e-4, 1e-12);
}

TEST_F(BodyDynamics, FrameOnlyBodyResidualAndDifferences) {
    body_type b;
    deflected_beam(b, 2);
    body::body_update_predictor(b);
    b.rigid = true;
    b.qextall.fill(1.0);
    body::body_allocate_mhyd(b);
    b.mhyd.fill(3.0);
    farray<double, 2> diff;
    body::check_keff(b, &diff);
    const double apd = body::newmark.acc_per_dq;
    for (int j = 1; j <= b.ntot; ++j)
        for (int i = 1; i <= b.ntot; ++i) {
            double e = 0.0;
            if (i <= 6 && j <= 6) e = apd * (i <= j ? b.mrr(i, j) : b.mrr(j, i));
            EXPECT_NEAR(diff(i, j), e, 1e-7 * apd * b.mrr(4, 4)) << i << " " << j;
        }
    for (int i = 7; i <= b.ntot; ++i) EXPECT_EQ(b.qres(i), 0.0);
}

// At the predicted coordinates the accelerations vanish: the elastic rows are
// KQQ q + CQQ qdot + QV - QEXT, the frame rows QV - QEXT.
TEST_F(BodyDynamics, ResidualAtThePrediction) {
    body_type b;
    deflected_beam(b, 2);
    body::body_update_predictor(b);
    b.qextall(8) = 5.0;
    std::vector<double> q(b.predq.begin(), b.predq.end());
    body::body_residual_q(b, q);
    for (int i = 1; i <= b.ntot; ++i) {
        EXPECT_EQ(b.qalldot2(i), 0.0);
        EXPECT_EQ(b.qalldot(i), b.predqdot(i));
    }
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(b.qres(i), b.qvall(i) - b.qextall(i), 1e-12);
    for (int i = 1; i <= b.nq; ++i) {
        double e = b.qvall(6 + i) - b.qextall(6 + i);
        for (int j = 1; j <= b.nq; ++j) e += b.kqq(i, j) * b.predq(6 + j) + b.cqq(i, j) * b.predqdot(6 + j);
        EXPECT_NEAR(b.qres(6 + i), e, 1e-9 * (1.0 + std::fabs(e)));
    }
    // Only the upper triangle of MRR is read; the residual does not accumulate.
    for (int i = 1; i <= b.ntot; ++i) b.qalldot2(i) = 0.1 * i;
    body::body_residual(b);
    const farray<double, 1> r1 = b.qres;
    b.mrr(5, 1) += 100.0;
    body::body_residual(b);
    EXPECT_TRUE(std::equal(r1.begin(), r1.end(), b.qres.begin()));
}

// The elastic products of the residual read the band of KQQ, CQQ and MQQ,
// kept by column groups when the matrices are built: element blocks of 12
// rows at steps of 6 leave at most 11 rows beside the diagonal, at least the
// 6 of the coupling of neighbouring nodes. Against the products of the full
// matrices, the path of a body whose band is not known.
TEST_F(BodyDynamics, BandedElasticProductsMatchTheFullMatrices) {
    body_type b;
    deflected_beam(b, 4);
    ASSERT_EQ(b.nq, 24);
    const int kb = b.qq_band;
    EXPECT_GE(kb, 6);
    EXPECT_LE(kb, 11);
    for (int j = 1; j <= b.nq; ++j)
        for (int i = 1; i <= b.nq; ++i)
            if (std::abs(i - j) > kb) {
                EXPECT_EQ(b.kqq(i, j), 0.0);
                EXPECT_EQ(b.cqq(i, j), 0.0);
                EXPECT_EQ(b.mqq(i, j), 0.0);
            }
    for (int i = 1; i <= b.ntot; ++i) b.qalldot2(i) = 0.05 * std::cos(0.9 * i);
    body::body_residual(b);
    const farray<double, 1> banded = b.qres;
    b.qq_band = -1;
    body::body_residual(b);
    double scale = 0.0;
    for (double v : b.qres) scale = std::max(scale, std::fabs(v));
    ASSERT_GT(scale, 0.0);
    for (int i = 1; i <= b.ntot; ++i) EXPECT_NEAR(banded(i), b.qres(i), 1e-14 * scale) << i;
    // The group blocks hold the matrices' entries on the groups' rows.
    for (int g = 1; g <= b.qq_groups.size(2); ++g) {
        int o = b.qq_groups(5, g);
        for (int j = b.qq_groups(1, g); j <= b.qq_groups(2, g); ++j)
            for (int i = b.qq_groups(3, g); i <= b.qq_groups(4, g); ++i, ++o) {
                EXPECT_EQ(b.qq_blocks(o, 1), b.kqq(i, j));
                EXPECT_EQ(b.qq_blocks(o, 2), b.cqq(i, j));
                EXPECT_EQ(b.qq_blocks(o, 3), b.mqq(i, j));
            }
    }
}

// The band product over the band of half-width kb column by column, as
// res(i) += (K(i, j) x(j) + C(i, j) xd(j)) + M(i, j) xdd(j) for each column j
// in turn (0-based vectors).
void band_product_by_columns(int nq, int kb, const farray<double, 2>& k, const farray<double, 2>& c,
                             const farray<double, 2>& m, const double* x, const double* xd, const double* xdd,
                             double* res) {
    for (int j = 1; j <= nq; ++j)
        for (int i = std::max(1, j - kb); i <= std::min(nq, j + kb); ++i)
            res[i - 1] += (k(i, j) * x[j - 1] + c(i, j) * xd[j - 1]) + m(i, j) * xdd[j - 1];
}

// The groups of a body's band: consecutive from column 1 to nq, at most
// band_group_columns each, every nonzero entry of a group's columns in its
// run of rows, the run inside the band of each of its columns.
void expect_valid_groups(const body_type& b) {
    const farray<int, 2>& g = b.qq_groups;
    ASSERT_TRUE(g.allocated());
    ASSERT_EQ(g.size(1), 5);
    int next = 1;
    for (int k = 1; k <= g.size(2); ++k) {
        EXPECT_EQ(g(1, k), next) << k;
        EXPECT_GE(g(2, k), g(1, k));
        EXPECT_LE(g(2, k) - g(1, k) + 1, body::detail::band_group_columns);
        next = g(2, k) + 1;
        for (int j = g(1, k); j <= g(2, k); ++j) {
            if (g(4, k) >= g(3, k)) {
                EXPECT_GE(g(3, k), j - b.qq_band) << k << " " << j;
                EXPECT_LE(g(4, k), j + b.qq_band) << k << " " << j;
            }
            for (int i = 1; i <= b.nq; ++i)
                if (b.kqq(i, j) != 0.0 || b.cqq(i, j) != 0.0 || b.mqq(i, j) != 0.0) {
                    EXPECT_GE(i, g(3, k)) << i << " " << j;
                    EXPECT_LE(i, g(4, k)) << i << " " << j;
                }
        }
    }
    EXPECT_EQ(next, b.nq + 1);
}

// Both builds of the band product of a column group against the product
// column by column, bit for bit: one to eight columns, runs of no row to
// 33 rows from several first rows (every remainder of the steps of sixteen,
// eight, four and two rows), the rows outside the run left as they were.
TEST_F(BodyDynamics, BandGroupProductBuildsEqualTheColumnLoop) {
    const long step = 40;
    std::vector<double> k(320), c(320), m(320), x(8), xd(8), xdd(8);
    for (std::size_t i = 0; i < k.size(); ++i) {
        k[i] = std::sin(0.37 * i + 0.1);
        c[i] = 1e-3 * std::cos(0.11 * i);
        m[i] = 0.5 + std::sin(1.3 * i);
    }
    for (int p = 0; p < 8; ++p) {
        x[p] = std::cos(0.9 * p) - 0.3;
        xd[p] = std::sin(2.1 * p + 0.4);
        xdd[p] = 3.0 * std::cos(1.7 * p);
    }
    const bool avx = small_blas::avx_available();
    for (int ncol = 1; ncol <= 8; ++ncol)
        for (int r0 = 0; r0 <= 3; ++r0)
            for (int n = 0; n <= 33; ++n) {
                const int r1 = r0 + n - 1;
                std::vector<double> ref(40), sse(40), wide(40);
                for (int i = 0; i < 40; ++i) ref[i] = sse[i] = wide[i] = 0.25 * i - 1.0;
                for (int p = 0; p < ncol; ++p)
                    for (int i = r0; i <= r1; ++i) {
                        const long o = p * step + i;
                        ref[i] += (k[o] * x[p] + c[o] * xd[p]) + m[o] * xdd[p];
                    }
                body::detail::band_group_rows_sse2(k.data(), c.data(), m.data(), step, ncol, x.data(), xd.data(),
                                                   xdd.data(), r0, r1, sse.data());
                EXPECT_TRUE(std::equal(ref.begin(), ref.end(), sse.begin())) << ncol << " " << r0 << " " << n;
                if (!avx) continue;
                body::detail::band_group_rows_avx(k.data(), c.data(), m.data(), step, ncol, x.data(), xd.data(),
                                                  xdd.data(), r0, r1, wide.data());
                EXPECT_TRUE(std::equal(ref.begin(), ref.end(), wide.begin())) << ncol << " " << r0 << " " << n;
            }
}

// The residual's band product by column groups equals the product column by
// column over the whole band bit for bit, on beams with and without a
// concentrated mass (its block lies on a node's columns): each group of the
// element blocks is one node's six columns, its run the rows of that node
// and its two neighbours, also where the corner entries of the element
// blocks are zero (the groups' band is then a row wider than the band).
TEST_F(BodyDynamics, GroupedBandProductIsTheColumnByColumnProduct) {
    for (int with_mass = 0; with_mass <= 1; ++with_mass) {
        body_type b;
        damped_beam(b, 4, with_mass == 1);
        for (int i = 7; i <= b.ntot; ++i) {
            b.qall(i) = 1e-3 * std::sin(0.7 * i);
            b.qalldot(i) = 1e-2 * std::cos(0.3 * i);
            b.qalldot2(i) = 0.05 * std::cos(0.9 * i);
        }
        body::body_update_t(b, false, true);
        // At rest in the frame the products after the band one add zeros.
        for (int i = 1; i <= 6; ++i) b.qalldot2(i) = 0.0;
        // The path of the column groups: that of matrices without the
        // pattern of the node blocks.
        ASSERT_TRUE(b.qq_nodes.allocated());
        b.qq_nodes.deallocate();
        expect_valid_groups(b);
        const int nq = b.nq;
        ASSERT_EQ(b.qq_groups.size(2), 4);
        for (int g = 1; g <= 4; ++g) {
            EXPECT_EQ(b.qq_groups(1, g), 6 * g - 5);
            EXPECT_EQ(b.qq_groups(2, g), 6 * g);
            EXPECT_EQ(b.qq_groups(3, g), std::max(1, 6 * g - 11));
            EXPECT_EQ(b.qq_groups(4, g), std::min(nq, 6 * g + 6));
        }
        body::body_residual(b);
        const farray<double, 1> grouped = b.qres;
        // The residual with zero group blocks, then the product column by column.
        const farray<double, 2> blocks = b.qq_blocks;
        b.qq_blocks.fill(0.0);
        body::body_residual(b);
        farray<double, 1> ref = b.qres;
        band_product_by_columns(nq, b.qq_band, b.kqq, b.cqq, b.mqq, b.q.data(), b.qdot.data(), b.qdot2.data(),
                                ref.data() + 6);
        b.qq_blocks = blocks;
        EXPECT_TRUE(std::equal(ref.begin(), ref.end(), grouped.begin())) << with_mass;
    }
}

// The elastic rows of the residual take MQR times the frame accelerations
// last, each row its six columns in order: bit for bit the column passes of
// the small gemv onto the rows at zero frame acceleration.
TEST_F(BodyDynamics, ElasticRowsTakeTheFrameAccelerationsLast) {
    body_type b;
    deflected_beam(b, 3);
    for (int i = 7; i <= b.ntot; ++i) b.qalldot2(i) = 0.05 * std::cos(0.9 * i);
    for (int i = 1; i <= 6; ++i) b.qalldot2(i) = 0.0;
    body::body_residual(b);
    std::vector<double> ref(b.qres.begin() + 6, b.qres.end());
    const double a[6] = {0.3, -1.2, 0.7, 2.5, -0.4, 1.9};
    for (int i = 1; i <= 6; ++i) b.qalldot2(i) = a[i - 1];
    body::body_residual(b);
    small_blas::gemv('N', b.nq, 6, 1.0, b.mqr.data(), b.nq, a, 1.0, ref.data());
    EXPECT_TRUE(std::equal(ref.begin(), ref.end(), b.qres.begin() + 6));
}

// Groups of other band patterns: a diagonal, zero columns inside and at the
// end of the band, a full band, a band with gaps and a zero matrix; the band
// storage they take is at least the band; their product by groups equals
// the product column by column bit for bit.
TEST_F(BodyDynamics, BandColumnGroupsOfOtherPatterns) {
    const int nq = 14;
    auto pattern = [](int kind, int i, int j) {
        switch (kind) {
        case 0: return i == j;
        case 1: return std::abs(i - j) <= 2 && j != 5 && j != 6 && i != 5 && i != 6 && j != 14 && i != 14;
        case 2: return std::abs(i - j) <= 3;
        case 3: return std::abs(i - j) <= 1 && (i + j) % 3 != 0;
        default: return false;
        }
    };
    for (int kind = 0; kind <= 4; ++kind) {
        body_type b;
        b.nq = nq;
        b.kqq.allocate(nq, nq);
        b.cqq.allocate(nq, nq);
        b.mqq.allocate(nq, nq);
        int kb = 0;
        for (int j = 1; j <= nq; ++j)
            for (int i = 1; i <= nq; ++i)
                if (pattern(kind, i, j)) {
                    b.kqq(i, j) = 1.0 + 0.1 * i + 0.01 * j;
                    if ((i + j) % 2 == 0) b.cqq(i, j) = 0.3 * std::sin(1.0 * i * j);
                    if (i != j + 1) b.mqq(i, j) = 2.0 + std::cos(0.5 * i + j);
                    kb = std::max(kb, std::abs(i - j));
                }
        b.qq_band = kb;
        body::detail::band_column_groups(b);
        EXPECT_GE(b.qq_band, kb);
        EXPECT_LE(b.qq_band, std::max(kb, std::min(nq - 1, kb + 6)));
        expect_valid_groups(b);
        if (kind == 0)
            for (int g = 1; g <= b.qq_groups.size(2); ++g) {
                EXPECT_EQ(b.qq_groups(3, g), b.qq_groups(1, g));
                EXPECT_EQ(b.qq_groups(4, g), b.qq_groups(2, g));
            }
        if (kind == 4) {
            for (int g = 1; g <= b.qq_groups.size(2); ++g) EXPECT_LT(b.qq_groups(4, g), b.qq_groups(3, g));
        }
        std::vector<double> x(nq), xd(nq), xdd(nq), ref(nq), grouped(nq);
        for (int i = 0; i < nq; ++i) {
            x[i] = std::sin(0.3 * i + 0.2);
            xd[i] = std::cos(1.1 * i);
            xdd[i] = 0.7 - 0.1 * i;
            ref[i] = grouped[i] = 0.5 * i - 2.0;
        }
        band_product_by_columns(nq, kb, b.kqq, b.cqq, b.mqq, x.data(), xd.data(), xdd.data(), ref.data());
        const long nb = b.qq_blocks.size(1);
        for (int g = 1; g <= b.qq_groups.size(2); ++g) {
            const int j0 = b.qq_groups(1, g) - 1, r0 = b.qq_groups(3, g) - 1;
            const int nrow = b.qq_groups(4, g) - r0;
            if (nrow < 1) continue;
            const double* k = &b.qq_blocks(b.qq_groups(5, g), 1);
            body::detail::band_group_rows_sse2(k, k + nb, k + 2 * nb, nrow, b.qq_groups(2, g) - j0, x.data() + j0,
                                               xd.data() + j0, xdd.data() + j0, 0, nrow - 1, grouped.data() + r0);
        }
        EXPECT_TRUE(std::equal(ref.begin(), ref.end(), grouped.begin())) << kind;
    }
}

// The pass over the node blocks: the plain and the AVX build bit for bit,
// and both against the residual's rows and the frame sums from the whole
// symmetric block-tridiagonal matrices by plain loops, within a few units
// of the last place of the sums of the terms' sizes; one to six nodes.
TEST_F(BodyDynamics, NodeBandRowsBuildsAgreeAndMatchTheWholeMatrices) {
    std::mt19937 gen(71);
    test_support::lane_values value(gen, 4.0, 12, true);
    const bool avx = small_blas::avx_available();
    for (int nnode = 1; nnode <= 6; ++nnode) {
        const int nq = 6 * nnode;
        const long ldmq = nq + 3;
        std::vector<double> w(216 * nnode), x(nq), xd(nq), xdd(nq), qext(nq), qv(nq), mq(6 * ldmq), a(6);
        for (double& v : w) v = value();
        // The rows of node 0 are zero.
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 6; ++c)
                for (int r = 0; r < 6; ++r) w[72 * k + 12 * c + r] = 0.0;
        for (std::vector<double>* v : {&x, &xd, &xdd, &qext, &qv, &mq, &a})
            for (double& e : *v) e = value();
        // The whole matrices: node n's block in the columns of node n, its
        // upper rows also as their transpose in the rows of node n.
        std::vector<std::vector<double>> full(3, std::vector<double>(static_cast<std::size_t>(nq * nq), 0.0));
        auto at = [nq](std::vector<double>& f, int i, int j) -> double& { return f[static_cast<std::size_t>(j * nq + i)]; };
        for (int k = 0; k < 3; ++k)
            for (int n = 0; n < nnode; ++n)
                for (int c = 0; c < 6; ++c)
                    for (int r = 0; r < 12; ++r) {
                        const int i = 6 * (n - 1) + r, j = 6 * n + c;
                        if (i < 0) continue;
                        const double v = w[static_cast<std::size_t>(216 * n + 72 * k + 12 * c + r)];
                        at(full[k], i, j) = v;
                        if (r < 6) at(full[k], j, i) = v;
                    }
        std::vector<double> ref(nq), size(nq), fref(6, 0.0), fsize(6, 0.0);
        const double* vec[3] = {x.data(), xd.data(), xdd.data()};
        for (int i = 0; i < nq; ++i) {
            ref[i] = -qext[i] + qv[i];
            size[i] = std::fabs(qext[i]) + std::fabs(qv[i]);
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < nq; ++j) {
                    ref[i] += at(full[k], i, j) * vec[k][j];
                    size[i] += std::fabs(at(full[k], i, j) * vec[k][j]);
                }
            for (int j = 0; j < 6; ++j) {
                ref[i] += a[j] * mq[j * ldmq + i];
                size[i] += std::fabs(a[j] * mq[j * ldmq + i]);
                fref[j] += mq[j * ldmq + i] * xdd[i];
                fsize[j] += std::fabs(mq[j * ldmq + i] * xdd[i]);
            }
        }
        std::vector<double> res(nq, 7.0), frame(6, 7.0);
        body::detail::node_band_rows(nnode, w.data(), x.data(), xd.data(), xdd.data(), qext.data(), qv.data(),
                                     mq.data(), ldmq, a.data(), res.data(), frame.data());
        const double eps = std::numeric_limits<double>::epsilon();
        for (int i = 0; i < nq; ++i) EXPECT_NEAR(res[i], ref[i], 40 * eps * size[i]) << nnode << " " << i;
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(frame[j], fref[j], 20 * eps * fsize[j]) << nnode << " " << j;
        if (!avx) continue;
        std::vector<double> wres(nq, -7.0), wframe(6, -7.0);
        body::detail::node_band_rows_avx(nnode, w.data(), x.data(), xd.data(), xdd.data(), qext.data(), qv.data(),
                                         mq.data(), ldmq, a.data(), wres.data(), wframe.data());
        for (int i = 0; i < nq; ++i)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(wres[i]), std::bit_cast<std::uint64_t>(res[i])) << nnode << " " << i;
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(std::bit_cast<std::uint64_t>(wframe[j]), std::bit_cast<std::uint64_t>(frame[j])) << nnode;
    }
}

// The node blocks of beams with and without a concentrated mass hold the
// matrices' entries; the residual from them equals, within rounding, the
// one from the whole matrices and the one by column groups, frame rows
// included.
TEST_F(BodyDynamics, NodeBlocksOfBeamsAndTheirResidual) {
    for (int with_mass = 0; with_mass <= 1; ++with_mass) {
        body_type b;
        damped_beam(b, 5, with_mass == 1);
        body_test::deflect_and_spin(b);
        ASSERT_TRUE(b.qq_nodes.allocated());
        ASSERT_EQ(b.qq_nodes.size(2), 5);
        const farray<double, 2>* mats[3] = {&b.kqq, &b.cqq, &b.mqq};
        for (int n = 1; n <= 5; ++n)
            for (int k = 0; k < 3; ++k)
                for (int c = 1; c <= 6; ++c)
                    for (int r = 1; r <= 12; ++r) {
                        const int row = 6 * (n - 2) + r;
                        EXPECT_EQ(b.qq_nodes(72 * k + 12 * (c - 1) + r, n),
                                  row >= 1 ? (*mats[k])(row, 6 * (n - 1) + c) : 0.0);
                    }
        for (int i = 1; i <= b.ntot; ++i) {
            b.qalldot2(i) = 0.05 * std::cos(0.9 * i);
            b.qextall(i) = 0.3 * std::sin(1.7 * i);
        }
        body::body_residual(b);
        const farray<double, 1> by_nodes = b.qres;
        const farray<double, 2> nodes = b.qq_nodes;
        b.qq_nodes.deallocate();
        body::body_residual(b);
        const farray<double, 1> by_groups = b.qres;
        b.qq_band = -1;
        body::body_residual(b);
        double scale = 0.0;
        for (double v : b.qres) scale = std::max(scale, std::fabs(v));
        ASSERT_GT(scale, 0.0);
        for (int i = 1; i <= b.ntot; ++i) {
            EXPECT_NEAR(by_nodes(i), b.qres(i), 1e-14 * scale) << with_mass << " " << i;
            EXPECT_NEAR(by_nodes(i), by_groups(i), 1e-14 * scale) << with_mass << " " << i;
        }
        b.qq_nodes = nodes;
    }
}

// Matrices without the pattern of the node blocks keep the column groups:
// an entry two nodes from the diagonal, a block beside the diagonal that
// is not the transpose of its partner by one bit or by the sign of a zero.
TEST_F(BodyDynamics, NodeBlocksOnlyForTheirPattern) {
    body_type b;
    deflected_beam(b, 4);
    ASSERT_TRUE(b.qq_nodes.allocated());
    struct change {
        farray<double, 2>* m;
        int i, j;
        double v;
    };
    std::vector<change> changes = {{&b.mqq, 13, 1, 1e-9}};
    // Entries of the block of node 3's rows in node 2's columns.
    for (int j = 7; j <= 12; ++j)
        for (int i = 13; i <= 18; ++i) {
            const double v = b.kqq(i, j);
            if (v != 0.0 && changes.size() == 1) changes.push_back({&b.kqq, i, j, std::nextafter(v, 2.0 * v)});
            if (b.cqq(i, j) == 0.0 && changes.size() == 2) changes.push_back({&b.cqq, i, j, -b.cqq(i, j)});
        }
    ASSERT_EQ(changes.size(), 3u);
    for (const change& ch : changes) {
        const double keep = (*ch.m)(ch.i, ch.j);
        (*ch.m)(ch.i, ch.j) = ch.v;
        EXPECT_FALSE(body::detail::band_node_blocks(b)) << ch.i << " " << ch.j;
        EXPECT_FALSE(b.qq_nodes.allocated());
        (*ch.m)(ch.i, ch.j) = keep;
        EXPECT_TRUE(body::detail::band_node_blocks(b));
    }
}

// An update that starts the external loads from zero gives, bit for bit,
// the loads of clearing them and updating.
TEST_F(BodyDynamics, UpdateFromClearedLoadsEqualsClearingFirst) {
    body_type b, c;
    deflected_beam(b, 3);
    deflected_beam(c, 3);
    b.gravity = c.gravity = 9.81;
    for (int i = 1; i <= b.ntot; ++i) b.qextall(i) = 3.0 + i;
    for (int e = 1; e <= b.nelem; ++e) b.elem(e).elem_load = -2.0;
    c.qextall.fill(0.0);
    for (int e = 1; e <= c.nelem; ++e) c.elem(e).elem_load = 0.0;
    body::body_update_t(b, false, true, true);
    body::body_update_t(c, false, true);
    for (int i = 1; i <= b.ntot; ++i)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(b.qextall(i)), std::bit_cast<std::uint64_t>(c.qextall(i))) << i;
    double any = 0.0;
    for (int e = 1; e <= b.nelem; ++e)
        for (int k = 1; k <= 12; ++k) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(b.elem(e).elem_load(k)),
                      std::bit_cast<std::uint64_t>(c.elem(e).elem_load(k)));
            any = std::max(any, std::fabs(c.elem(e).elem_load(k)));
        }
    EXPECT_GT(any, 0.0);
}

TEST_F(BodyDynamics, PredictorOfCoordinatesAndEulerParameters) {
    body_type b;
    make_beam(b, 1);
    for (int i = 1; i <= b.ntot; ++i) {
        b.qall(i) = 1.0;
        b.qalldot(i) = 2.0;
        b.qalldot2(i) = 3.0;
    }
    const double s = std::sqrt(0.5);
    b.euler = utils::vec4{s, 0.0, 0.0, s};
    b.eulerdot = utils::vec4{0.0, 0.5, 0.0, 0.0};
    body::body_update_predictor(b);
    for (int i = 1; i <= b.ntot; ++i) {
        EXPECT_NEAR(b.predq(i), 1.040276, 1e-12);
        EXPECT_NEAR(b.predqdot(i), 2.0294, 1e-12);
    }
    EXPECT_EQ(b.qall(3), 1.0);
    EXPECT_NEAR(b.predeuler(2), 0.01, 1e-15);
    const double len = std::sqrt(b.predeuler(1) * b.predeuler(1) + b.predeuler(2) * b.predeuler(2) +
                                 b.predeuler(4) * b.predeuler(4));
    EXPECT_GT(len, 1.0);  // not scaled back
}

// DAMAT(:, :, k) bit for bit the product AMAT (e_k x) summed in full, at a
// general orientation and at two with zero entries in AMAT.
TEST_F(BodyDynamics, RotationDerivativesAreTheSkewProducts) {
    body_type b;
    make_beam(b, 1);
    const double h = std::sqrt(0.5);
    const utils::vec4 orientations[] = {{0.8, 0.1, -0.5, 0.3}, {h, 0.0, 0.0, h}, {0.0, 1.0, 0.0, 0.0}};
    for (const utils::vec4& e : orientations) {
        const double len = std::sqrt(e(1) * e(1) + e(2) * e(2) + e(3) * e(3) + e(4) * e(4));
        for (int i = 1; i <= 4; ++i) b.euler(i) = e(i) / len;
        body::body_transformations_t(b, false);
        for (int k = 1; k <= 3; ++k) {
            vec3 ek;
            ek(k) = 1.0;
            mat33 et;
            utils::asym(ek, et);
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) {
                    double s = 0.0;
                    for (int l = 1; l <= 3; ++l) s += b.amat(i, l) * et(l, j);
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(b.damat(i, j, k)), std::bit_cast<std::uint64_t>(s))
                        << i << " " << j << " " << k;
                }
        }
    }
}

TEST_F(BodyDynamics, FrameTransformations) {
    body_type b;
    make_beam(b, 1);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(b.amat(i, j), i == j ? 1.0 : 0.0);
    const double d3[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 0}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(b.damat(i, j, 3), d3[i - 1][j - 1]);

    // 90 degrees about z: the frame x axis along global y.
    const double c = std::cos(M_PI / 4.0);
    b.euler = utils::vec4{c, 0.0, 0.0, c};
    body::body_transformations_t(b, false);
    const double a90[3][3] = {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(b.amat(i, j), a90[i - 1][j - 1], 1e-15);

    // Static update: the increment of the frame rotation composes the orientation.
    body::newmark.deltat = 0.0;
    b.euler = utils::vec4{1.0, 0.0, 0.0, 0.0};
    b.inc(6) = M_PI / 2.0;
    body::body_transformations(b);
    EXPECT_NEAR(b.euler(1), c, 1e-15);
    EXPECT_NEAR(b.euler(4), c, 1e-15);
    b.euler = utils::vec4{1.0, 0.0, 0.0, 0.0};
    b.inc(6) = 0.0;
    b.inc(4) = 1e-15;
    body::body_transformations(b);
    EXPECT_EQ(b.euler(1), 1.0);
    EXPECT_NEAR(b.euler(2), 5e-16, 1e-30);

    // Dynamic update at rest, and from a predicted set of length 2.
    body_test::default_newmark();
    b.predeuler = utils::vec4{1.0, 0.0, 0.0, 0.0};
    b.predeulerdot.fill(0.0);
    body::body_transformations(b);
    EXPECT_EQ(b.euler, (utils::vec4{1.0, 0.0, 0.0, 0.0}));
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(b.eulerdot(i), 0.0);
        EXPECT_EQ(b.eulerdot2(i), 0.0);
    }
    b.predeuler = utils::vec4{2.0, 0.0, 0.0, 0.0};
    body::body_transformations(b);
    EXPECT_NEAR(b.euler(1), 1.0, 1e-15);
    EXPECT_NEAR(b.eulerdot2(1), body::newmark.acc_per_dq * (1.0 - 2.0), 1e-9);

    // A constant spin: the Euler parameters follow the kinematic equation,
    // de/dt = W(omega) e / 2 at the new state.
    b.euler = utils::vec4{1.0, 0.0, 0.0, 0.0};
    b.eulerdot.fill(0.0);
    b.eulerdot2.fill(0.0);
    b.qalldot(6) = 0.5;
    body::body_update_predictor(b);
    body::body_transformations(b);
    EXPECT_NEAR(b.eulerdot(4), 0.5 * 0.5 * b.euler(1), 1e-3);
}

TEST_F(BodyDynamics, ForcesAndMomentsAtNodes) {
    body_type b;
    make_beam(b, 3);
    const vec3 f{1.0, 2.0, 3.0};
    // Node 1 at the frame origin: only the frame translation.
    body::body_external_force(b, 1, f);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(b.qextall(i), f(i));
    for (int i = 4; i <= b.ntot; ++i) EXPECT_EQ(b.qextall(i), 0.0);

    // Node 3 (undeformed at z = 2) deflected by (0.1, 0, 0) in a frame turned
    // 90 degrees about z.
    b.qextall.fill(0.0);
    const double c = std::cos(M_PI / 4.0);
    b.euler = utils::vec4{c, 0.0, 0.0, c};
    body::body_transformations_t(b, false);
    b.qall(13) = 0.1;
    body::body_external_force(b, 3, f);
    const vec3 fb{2.0, -1.0, 3.0};  // A^T f
    const vec3 u{0.1, 0.0, 2.0};
    const vec3 m = utils::crossprod(u, fb);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(b.qextall(i), f(i), 1e-14);
        EXPECT_NEAR(b.qextall(3 + i), m(i), 1e-14);
        EXPECT_NEAR(b.qextall(12 + i), fb(i), 1e-14);
    }
    body::body_external_moment(b, 4, f);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(b.qextall(21 + i), fb(i), 1e-14);
        EXPECT_NEAR(b.qextall(3 + i), m(i) + fb(i), 1e-14);
    }
    // Opposite loads cancel.
    body::body_external_moment(b, 4, vec3{-1.0, -2.0, -3.0});
    body::body_external_force(b, 3, vec3{-1.0, -2.0, -3.0});
    for (double x : b.qextall) EXPECT_NEAR(x, 0.0, 1e-14);

    vec3 pos;
    body::body_get_nodepos(b, 4, pos);
    EXPECT_EQ(pos, (vec3{0.0, 0.0, 3.0}));
    body::body_get_nodepos(b, 0, pos);
    EXPECT_EQ(pos, (vec3{0.0, 0.0, 0.0}));
}

TEST_F(BodyDynamics, LoadOutsideTheNodesEndsTheRun) {
    body_type b;
    make_beam(b, 2, beam_data{}, "tower");
    EXPECT_EXIT(body::body_external_force(b, 4, vec3{1.0, 0.0, 0.0}), ::testing::ExitedWithCode(1),
                "Force at node 4 outside the nodes 1 to 3 of body tower");
    EXPECT_EXIT(body::body_external_moment(b, 0, vec3{1.0, 0.0, 0.0}), ::testing::ExitedWithCode(1),
                "Moment at node 0 outside the nodes 1 to 3 of body tower");
}

// The three factorisation paths solve the same symmetric effective matrix.
TEST_F(BodyDynamics, BlockSolvePathsAgree) {
    struct path {
        int symmetry;
        bool symmetric;
    } paths[] = {{1, true}, {1, false}, {2, false}};
    const int nrhs = 3;
    std::vector<std::vector<double>> solutions;
    for (const path& p : paths) {
        body::newmark.symmetry = p.symmetry;
        body::newmark.symmetric = p.symmetric;
        body_type b;
        deflected_beam(b, 3);
        b.qalldot(4) = 0.0;
        b.qalldot(6) = 0.0;
        b.qall.fill(0.0);
        body::body_update_t(b, false, true);
        EXPECT_EQ(b.bfackeffqq.allocated(), p.symmetry == 1 && p.symmetric);
        const int n = b.ntot;
        std::vector<double> rhs(static_cast<std::size_t>(n * nrhs)), x(rhs.size(), 0.0);
        for (std::size_t i = 0; i < rhs.size(); ++i) rhs[i] = std::cos(1.3 * static_cast<double>(i));
        body::body_solve(b, nrhs, rhs.data(), n, x.data(), n);
        EXPECT_TRUE(b.keff_condensed);
        const farray<double, 2> k = assembled_keff(b);
        for (int c = 0; c < nrhs; ++c)
            for (int i = 1; i <= n; ++i) {
                double s = 0.0;
                for (int j = 1; j <= n; ++j) s += k(i, j) * x[static_cast<std::size_t>(c * n + j - 1)];
                EXPECT_NEAR(s, rhs[static_cast<std::size_t>(c * n + i - 1)], 1e-8) << p.symmetry << " " << i;
            }
        // A second call reuses the condensation and gives the same solution.
        std::vector<double> x2(x.size(), 0.0);
        body::body_solve(b, nrhs, rhs.data(), n, x2.data(), n);
        EXPECT_EQ(x, x2);
        solutions.push_back(x);
    }
    for (std::size_t i = 0; i < solutions[0].size(); ++i) {
        EXPECT_NEAR(solutions[1][i], solutions[0][i], 1e-9 * (1.0 + std::fabs(solutions[0][i])));
        EXPECT_NEAR(solutions[2][i], solutions[0][i], 1e-9 * (1.0 + std::fabs(solutions[0][i])));
    }
}

// The banded path asked for the elastic rows from a node on gives the frame
// rows and those rows of the whole solution to the last digit, for the
// right-hand sides of a constraint at the frame (zero elastic part), at the
// last node and for a residual; the other paths solve for every row.
TEST_F(BodyDynamics, SolveOfTheRowsFromANodeOnIsPartOfTheWholeSolve) {
    for (const int symmetry : {1, 2}) {
        body_type b;
        spinning_beam_for_solves(b, symmetry);
        const int n = b.ntot, nr = b.nr, nrhs = 3;
        ASSERT_GT(b.nq, 12);
        std::vector<double> rhs(static_cast<std::size_t>(n * nrhs), 0.0);
        for (int i = 0; i < nr; ++i) rhs[static_cast<std::size_t>(i)] = 1.0 + i;
        for (int i = n - 6; i < n; ++i) rhs[static_cast<std::size_t>(n + i)] = std::sin(1.0 + i);
        for (int i = 0; i < n; ++i) rhs[static_cast<std::size_t>(2 * n + i)] = std::cos(0.7 * i);
        std::vector<double> whole(rhs.size(), 0.0);
        body::body_solve(b, nrhs, rhs.data(), n, whole.data(), n);
        for (const int q_first : {b.nq - 5, b.nq + 1, 1}) {
            std::vector<double> part(rhs.size(), -7.0);
            body::body_solve_rows(b, nrhs, rhs.data(), n, part.data(), n, q_first);
            const int from = symmetry == 1 ? nr + q_first - 1 : nr;
            for (int k = 0; k < nrhs; ++k)
                for (int i = 0; i < n; ++i)
                    if (i < nr || i >= from) {
                        EXPECT_EQ(part[static_cast<std::size_t>(k * n + i)], whole[static_cast<std::size_t>(k * n + i)])
                            << symmetry << " " << q_first << " " << k << " " << i;
                    }
        }
        const farray<double, 2> keff = assembled_keff(b);
        for (int k = 0; k < nrhs; ++k)
            for (int i = 1; i <= n; ++i) {
                double s = 0.0;
                for (int j = 1; j <= n; ++j) s += keff(i, j) * whole[static_cast<std::size_t>(k * n + j - 1)];
                EXPECT_NEAR(s, rhs[static_cast<std::size_t>(k * n + i - 1)], 1e-8) << symmetry << " " << i;
            }
    }
}

// On the banded path the columns of one call (forward solve eight at a
// time, the frame block's solve two at a time, the backward solve one at a
// time) are each the column solved alone, to the last digit, for the rows
// asked for; with a single right-hand side first, so that the condensation
// takes it along.
TEST_F(BodyDynamics, ColumnsOfOneBandedSolveAreEachSolvedAlone) {
    body_type b;
    spinning_beam_for_solves(b, 1);
    const int n = b.ntot, nr = b.nr, nq = b.nq;
    ASSERT_GT(nq, 12);
    const int nrhs = 5;
    std::vector<double> rhs(static_cast<std::size_t>(n * nrhs), 0.0);
    for (int k = 0; k < nrhs; ++k)
        for (int i = 0; i < n; ++i)
            if (i < nr || k % 2 == 0 || i >= n - 6 * k)
                rhs[static_cast<std::size_t>(k * n + i)] = std::sin(0.3 + 0.9 * k + 0.37 * i);
    std::vector<double> first(static_cast<std::size_t>(n));
    body::body_solve(b, 1, rhs.data(), n, first.data(), n);
    for (const int q_first : {1, nq - 5, nq + 1}) {
        std::vector<double> x(rhs.size(), -7.0);
        body::body_solve_rows(b, nrhs, rhs.data(), n, x.data(), n, q_first);
        for (int k = 0; k < nrhs; ++k) {
            std::vector<double> one(static_cast<std::size_t>(n), -7.0);
            body::body_solve_rows(b, 1, rhs.data() + k * n, n, one.data(), n, q_first);
            for (int i = 0; i < n; ++i) {
                if (i < nr || i >= nr + q_first - 1) {
                    EXPECT_EQ(x[static_cast<std::size_t>(k * n + i)], one[static_cast<std::size_t>(i)])
                        << q_first << " " << k << " " << i;
                }
            }
            if (q_first == 1 && k == 0) {
                EXPECT_EQ(one, first);
            }
        }
    }
}

// The solve of right-hand sides whose elastic rows before q_first are zero
// (constraint gradients) is body_solve_rows to the last digit on the rows
// asked for; on the banded path it neither reads those rows of B (here not
// numbers) nor writes those of X; the general path solves the whole.
TEST_F(BodyDynamics, SolveOfGradientsFromARowIsTheSolveOfTheRows) {
    for (const int symmetry : {1, 2}) {
        body_type b;
        spinning_beam_for_solves(b, symmetry);
        const int n = b.ntot, nr = b.nr, nq = b.nq, nrhs = 4;
        ASSERT_GT(nq, 12);
        for (const int q_first : {1, nq - 8, nq + 1}) {
            std::vector<double> rhs(static_cast<std::size_t>(n * nrhs), 0.0);
            for (int k = 0; k < nrhs; ++k) {
                for (int i = 0; i < nr; ++i) rhs[static_cast<std::size_t>(k * n + i)] = std::cos(1.0 + k + i);
                for (int i = nr + q_first - 1 + k; i < n && k < 3; ++i)
                    rhs[static_cast<std::size_t>(k * n + i)] = std::sin(0.5 + k + 0.3 * i);
            }
            std::vector<double> expect(rhs.size(), -7.0);
            body::body_solve_rows(b, nrhs, rhs.data(), n, expect.data(), n, q_first);
            std::vector<double> given = rhs;
            if (symmetry == 1)
                for (int k = 0; k < nrhs; ++k)
                    for (int i = nr; i < nr + q_first - 1; ++i)
                        given[static_cast<std::size_t>(k * n + i)] = std::numeric_limits<double>::quiet_NaN();
            std::vector<double> x(rhs.size(), -7.0);
            body::body_solve_rows_from(b, nrhs, given.data(), n, x.data(), n, q_first);
            for (int k = 0; k < nrhs; ++k)
                for (int i = 0; i < n; ++i) {
                    const std::size_t e = static_cast<std::size_t>(k * n + i);
                    if (i < nr || i >= nr + q_first - 1 || symmetry != 1) {
                        EXPECT_EQ(x[e], expect[e]) << symmetry << " " << q_first << " " << k << " " << i;
                    } else {
                        EXPECT_EQ(x[e], -7.0) << q_first << " " << k << " " << i;
                    }
                }
        }
    }
}

// The solve of gradient columns handed over one by one, each at a place of
// its own and in any order, is body_solve_rows_from on the columns of one
// matrix to the last digit, on the rows that one gives; on the other paths
// it is the column solved alone. The backward solves of the banded path go
// up to four columns side by side: eleven columns make groups of four,
// four and three, and a twelfth column of zeros (whose backward solve
// passes over its zero rows alone) goes between them.
TEST_F(BodyDynamics, SolveOfGradientColumnsAtTheirOwnPlacesIsTheSolveOfOneMatrix) {
    for (const int symmetry : {1, 2}) {
        body_type b;
        spinning_beam_for_solves(b, symmetry);
        const int n = b.ntot, nr = b.nr, nq = b.nq, nrhs = 12;
        for (const int q_first : {1, nq - 8, nq + 1}) {
            std::vector<double> rhs(static_cast<std::size_t>(n * nrhs), 0.0);
            for (int k = 0; k < nrhs; ++k) {
                if (k == 6) continue;  // the column of zeros
                for (int i = 0; i < nr; ++i) rhs[static_cast<std::size_t>(k * n + i)] = std::cos(1.0 + k + i);
                for (int i = nr + q_first - 1 + k % 4; i < n && k % 5 != 3; ++i)
                    rhs[static_cast<std::size_t>(k * n + i)] = std::sin(0.5 + k + 0.3 * i);
            }
            std::vector<double> expect(rhs.size(), -7.0);
            body::body_solve_rows_from(b, nrhs, rhs.data(), n, expect.data(), n, q_first);
            std::vector<std::vector<double>> given(nrhs), x(nrhs);
            std::vector<const double*> bp(nrhs);
            std::vector<double*> xp(nrhs);
            for (int k = 0; k < nrhs; ++k) {
                given[k].assign(rhs.begin() + k * n, rhs.begin() + (k + 1) * n);
                x[k].assign(static_cast<std::size_t>(n), -7.0);
                bp[nrhs - 1 - k] = given[k].data();
                xp[nrhs - 1 - k] = x[k].data();
            }
            body::body_solve_columns_from(b, nrhs, bp.data(), xp.data(), q_first);
            for (int k = 0; k < nrhs; ++k) {
                std::vector<double> alone(static_cast<std::size_t>(n), -7.0);
                body::body_solve_rows_from(b, 1, given[k].data(), n, alone.data(), n, q_first);
                for (int i = 0; i < n; ++i) {
                    EXPECT_EQ(x[k][i], expect[static_cast<std::size_t>(k * n + i)])
                        << symmetry << " " << q_first << " " << k << " " << i;
                    EXPECT_EQ(x[k][i], alone[static_cast<std::size_t>(i)]) << symmetry << " " << q_first << " " << k;
                }
            }
        }
    }
}

// The elastic rows' pass of the banded condensation, in its plain build and
// in its AVX build (where the processor has AVX), both with and without a
// right-hand side along: the same bits, and V = U^-T KEFFQR, y = U^-T b_q,
// V^T V and V^T y as a plain forward solve and plain sums give them.
TEST_F(BodyDynamics, CondensationPassesAgreeBitForBitAndWithPlainLoops) {
    body_type b;
    spinning_beam_for_solves(b, 1);
    const int kd = b.band_rows - 1, ldab = b.band_rows;
    ASSERT_EQ(b.nr, 6);
    // The whole elastic block and leading blocks of it (whose factor is the
    // leading block of the factor), of every remainder by four rows.
    for (const int nq : {b.nq, b.nq - 1, b.nq - 2, b.nq - 3}) {
        std::vector<double> bq(static_cast<std::size_t>(nq));
        for (int i = 0; i < nq; ++i) bq[static_cast<std::size_t>(i)] = i < 5 ? 0.0 : std::sin(0.7 * i + 0.2);
        // KEFFQR with leading zero rows in some columns.
        std::vector<double> kqr(static_cast<std::size_t>(nq) * 6);
        for (int k = 0; k < 6; ++k)
            for (int i = 0; i < nq; ++i) kqr[static_cast<std::size_t>(i + k * nq)] = b.keffqr(i + 1, k + 1);
        for (int i = 0; i < 3; ++i) kqr[static_cast<std::size_t>(i + 2 * nq)] = 0.0;
        // The reference: the forward solve U^T x = b with U written out, by
        // plain loops, and the sums in row order.
        std::vector<double> vref = kqr, yref = bq;
        auto uij = [&](int i, int j) {  // U(i, j), 0-based
            return j >= i && j - i <= kd ? b.bfackeffqq.data()[kd + i - j + static_cast<long>(j) * ldab] : 0.0;
        };
        auto forward = [&](double* x) {
            for (int i = 0; i < nq; ++i) {
                double s = x[i];
                for (int j = 0; j < i; ++j) s -= uij(j, i) * x[j];
                x[i] = s / uij(i, i);
            }
        };
        for (int k = 0; k < 6; ++k) forward(vref.data() + k * nq);
        forward(yref.data());
        double big = 0.0;
        for (double v : vref) big = std::max(big, std::abs(v));
        for (const bool joint : {true, false}) {
            std::vector<double> v1(kqr.size(), -7.0), v2 = v1, y1(bq.size(), -7.0), y2 = y1;
            double vtv1[6][6] = {}, vtv2[6][6] = {}, vty1[6] = {}, vty2[6] = {};
            if (joint)
                body::detail::condense_band_rows<true>(nq, kd, b.bfackeffqq.data(), ldab, kqr.data(), bq.data(),
                                                       v1.data(), y1.data(), vtv1, vty1);
            else
                body::detail::condense_band_rows<false>(nq, kd, b.bfackeffqq.data(), ldab, kqr.data(), nullptr,
                                                        v1.data(), nullptr, vtv1, vty1);
            for (std::size_t e = 0; e < v1.size(); ++e) EXPECT_NEAR(v1[e], vref[e], 1e-12 * big) << e;
            for (int p = 0; p < 6; ++p)
                for (int q = p; q < 6; ++q) {
                    double sum = 0.0;
                    for (int i = 0; i < nq; ++i)
                        sum += vref[static_cast<std::size_t>(i + p * nq)] * vref[static_cast<std::size_t>(i + q * nq)];
                    EXPECT_NEAR(vtv1[p][q], sum, 1e-12 * big * big * nq) << p << " " << q;
                }
            if (joint)
                for (int p = 0; p < 6; ++p) {
                    double sum = 0.0;
                    for (int i = 0; i < nq; ++i)
                        sum += vref[static_cast<std::size_t>(i + p * nq)] * yref[static_cast<std::size_t>(i)];
                    EXPECT_NEAR(vty1[p], sum, 1e-12 * big * nq) << p;
                    for (int i = 0; i < nq; ++i) EXPECT_NEAR(y1[i], yref[i], 1e-12 * big) << i;
                }
            if (!small_blas::detail::solves_have_avx) continue;
            if (joint)
                body::detail::condense_band_rows_avx<true>(nq, kd, b.bfackeffqq.data(), ldab, kqr.data(), bq.data(),
                                                           v2.data(), y2.data(), vtv2, vty2);
            else
                body::detail::condense_band_rows_avx<false>(nq, kd, b.bfackeffqq.data(), ldab, kqr.data(), nullptr,
                                                            v2.data(), nullptr, vtv2, vty2);
            auto same = [](double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; };
            for (std::size_t e = 0; e < v1.size(); ++e)
                EXPECT_TRUE(same(v1[e], v2[e])) << nq << " " << joint << " " << e;
            for (std::size_t e = 0; e < y1.size(); ++e)
                EXPECT_TRUE(same(y1[e], y2[e])) << nq << " " << joint << " " << e;
            for (int p = 0; p < 6; ++p) {
                EXPECT_TRUE(same(vty1[p], vty2[p])) << joint << " " << p;
                for (int q = p; q < 6; ++q) EXPECT_TRUE(same(vtv1[p][q], vtv2[p][q])) << joint << " " << p << q;
            }
        }
    }
}

// The residual solves of several bodies in one call, three of one shape
// (whose condensations go side by side where the processor has AVX) beside
// one of another, are each body's solve alone to the last digit, and so are
// the condensations themselves.
TEST_F(BodyDynamics, ResidualSolvesOfBodiesSideBySideAreEachBodysSolve) {
    for (const int symmetry : {1, 2}) {
        const int m = 4;
        // Two sets of the same bodies: one solved together, one alone.
        std::vector<body_type> together(m), alone(m);
        for (int k = 0; k < m; ++k)
            for (std::vector<body_type>* set : {&together, &alone}) {
                body_type& b = (*set)[static_cast<std::size_t>(k)];
                spinning_beam_for_solves(b, symmetry);
                b.qalldot(4) = 0.2 * k;
                if (k == 2) {
                    b = body_type{};
                    deflected_beam(b, 3);
                }
                b.qall.fill(0.0);
                body::body_update_t(b, false, true);
            }
        std::vector<std::vector<double>> rhs(m), x(m);
        std::vector<body_type*> bp(m);
        std::vector<const double*> rp(m);
        std::vector<double*> xp(m);
        std::vector<int> q_first(m);
        for (int k = 0; k < m; ++k) {
            const int n = together[static_cast<std::size_t>(k)].ntot;
            std::vector<double>& r = rhs[static_cast<std::size_t>(k)];
            r.resize(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) r[static_cast<std::size_t>(i)] = std::cos(0.3 * i + k);
            x[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(n), -7.0);
            bp[static_cast<std::size_t>(k)] = &together[static_cast<std::size_t>(k)];
            rp[static_cast<std::size_t>(k)] = rhs[static_cast<std::size_t>(k)].data();
            xp[static_cast<std::size_t>(k)] = x[static_cast<std::size_t>(k)].data();
            q_first[static_cast<std::size_t>(k)] = k == 3 ? together[3].nq + 1 : 1 + 2 * k;
        }
        body::body_solve_rows_side_by_side(m, bp.data(), rp.data(), xp.data(), q_first.data());
        for (int k = 0; k < m; ++k) {
            body_type& b = alone[static_cast<std::size_t>(k)];
            std::vector<double> one(static_cast<std::size_t>(b.ntot), -7.0);
            body::body_solve_rows(b, 1, rhs[static_cast<std::size_t>(k)].data(), b.ntot, one.data(), b.ntot,
                                  q_first[static_cast<std::size_t>(k)]);
            EXPECT_EQ(x[static_cast<std::size_t>(k)], one) << symmetry << " " << k;
            const body_type& t = together[static_cast<std::size_t>(k)];
            for (int j = 1; j <= 6; ++j)
                for (int i = 1; i <= 6; ++i) EXPECT_EQ(t.workrr(i, j), b.workrr(i, j)) << symmetry << " " << k;
            if (symmetry == 1) {
                for (int j = 1; j <= 6; ++j)
                    for (int i = 1; i <= t.nq; ++i) EXPECT_EQ(t.workqr(i, j), b.workqr(i, j)) << k << " " << i;
            }
        }
    }
}

// The pass of the condensation for bodies side by side is each body's pass
// alone, bit for bit (where the processor has AVX).
TEST_F(BodyDynamics, CondensationPassOfBodiesSideBySideIsEachBodysPass) {
    if (!small_blas::detail::solves_have_avx) GTEST_SKIP() << "this processor has no AVX";
    const int m = 3;
    std::vector<body_type> bodies(m);
    for (int k = 0; k < m; ++k) {
        body_type& b = bodies[static_cast<std::size_t>(k)];
        spinning_beam_for_solves(b, 1);
        b.qalldot(6) = 0.4 * k;
        body::body_update_t(b, false, true);
    }
    const int nq = bodies[0].nq, kd = bodies[0].band_rows - 1, ldab = bodies[0].band_rows;
    std::vector<std::vector<double>> bq(m), v(m), y(m);
    const double *ab[m], *kqr[m], *bqp[m];
    double *vp[m], *yp[m];
    double vtv[m][6][6], vty[m][6];
    for (int k = 0; k < m; ++k) {
        bq[k].resize(static_cast<std::size_t>(nq));
        for (int i = 0; i < nq; ++i) bq[k][static_cast<std::size_t>(i)] = std::sin(0.4 * i + k);
        v[k].assign(static_cast<std::size_t>(nq) * 6, -7.0);
        y[k].assign(static_cast<std::size_t>(nq), -7.0);
        ab[k] = bodies[static_cast<std::size_t>(k)].bfackeffqq.data();
        kqr[k] = bodies[static_cast<std::size_t>(k)].keffqr.data();
        bqp[k] = bq[k].data();
        vp[k] = v[k].data();
        yp[k] = y[k].data();
    }
    ASSERT_TRUE(body::detail::condense_band_rows_avx_side_by_side(m, nq, kd, ldab, ab, kqr, bqp, vp, yp, vtv, vty));
    auto same = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int k = 0; k < m; ++k) {
        std::vector<double> v1(v[k].size()), y1(y[k].size());
        double vtv1[6][6], vty1[6];
        body::detail::condense_band_rows_avx<true>(nq, kd, ab[k], ldab, kqr[k], bqp[k], v1.data(), y1.data(), vtv1,
                                                   vty1);
        for (std::size_t e = 0; e < v1.size(); ++e) EXPECT_TRUE(same(v1[e], v[k][e])) << k << " " << e;
        for (std::size_t e = 0; e < y1.size(); ++e) EXPECT_TRUE(same(y1[e], y[k][e])) << k << " " << e;
        for (int p = 0; p < 6; ++p) {
            EXPECT_TRUE(same(vty1[p], vty[k][p])) << k << " " << p;
            for (int q = p; q < 6; ++q) EXPECT_TRUE(same(vtv1[p][q], vtv[k][p][q])) << k << " " << p << q;
        }
    }
    // Bodies whose leading zero rows differ are refused.
    std::vector<double> kz(kqr[1], kqr[1] + static_cast<std::size_t>(nq) * 6);
    for (int c = 0; c < 6; ++c) kz[static_cast<std::size_t>(c) * nq] = 0.0;
    std::vector<double> bz = bq[1];
    bz[0] = 0.0;
    kqr[1] = kz.data();
    bqp[1] = bz.data();
    EXPECT_FALSE(body::detail::condense_band_rows_avx_side_by_side(m, nq, kd, ldab, ab, kqr, bqp, vp, yp, vtv, vty));
}

// The increment solves of several bodies in one call, three of one shape
// (whose backward solves go side by side) beside one of another, are each
// body's solve alone to the last digit, on every path.
TEST_F(BodyDynamics, IncrementSolvesOfBodiesSideBySideAreEachBodysSolve) {
    for (const int symmetry : {1, 2}) {
        body::newmark.symmetry = symmetry;
        body::newmark.symmetric = symmetry == 1;
        const int m = 4;
        std::vector<body_type> bodies(m);
        for (int k = 0; k < m; ++k) {
            body_type& b = bodies[static_cast<std::size_t>(k)];
            deflected_beam(b, k == 2 ? 3 : 4);
            b.qalldot(4) = 0.2 * k;
            b.qall.fill(0.0);
            body::body_update_t(b, false, true);
        }
        std::vector<std::vector<double>> rhs(m), known(m), given(m), alone(m);
        std::vector<body_type*> bp(m);
        std::vector<const double*> rp(m), kp(m);
        std::vector<double*> xp(m);
        std::vector<int> n0(m);
        for (int k = 0; k < m; ++k) {
            body_type& b = bodies[static_cast<std::size_t>(k)];
            const int n = b.ntot, nr = b.nr;
            std::vector<double>& r = rhs[static_cast<std::size_t>(k)];
            r.resize(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) r[static_cast<std::size_t>(i)] = std::cos(0.7 * i + k) + 0.1;
            // The forward solve of the first elastic rows, from the whole solve's.
            n0[static_cast<std::size_t>(k)] = symmetry == 1 ? 5 + k : 0;
            std::vector<double> xr(r.size(), 0.0);
            body::body_solve_rows(b, 1, r.data(), n, xr.data(), n, 6 + k);
            known[static_cast<std::size_t>(k)].assign(static_cast<std::size_t>(b.nq + 1), 1e30);
            for (int i = 0; i < n0[static_cast<std::size_t>(k)]; ++i)
                known[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)] = xr[static_cast<std::size_t>(nr + i)];
            alone[static_cast<std::size_t>(k)].assign(r.size(), -7.0);
            body::body_solve_forward_known(b, r.data(), alone[static_cast<std::size_t>(k)].data(),
                                           known[static_cast<std::size_t>(k)].data(), n0[static_cast<std::size_t>(k)]);
            given[static_cast<std::size_t>(k)].assign(r.size(), -7.0);
            bp[static_cast<std::size_t>(k)] = &b;
            rp[static_cast<std::size_t>(k)] = r.data();
            kp[static_cast<std::size_t>(k)] = known[static_cast<std::size_t>(k)].data();
            xp[static_cast<std::size_t>(k)] = given[static_cast<std::size_t>(k)].data();
        }
        body::body_solve_forward_known_side_by_side(m, bp.data(), rp.data(), xp.data(), kp.data(), n0.data());
        for (int k = 0; k < m; ++k) {
            EXPECT_EQ(given[static_cast<std::size_t>(k)], alone[static_cast<std::size_t>(k)]) << symmetry << " " << k;
            // Each is the solve of its own body's system.
            const body_type& b = bodies[static_cast<std::size_t>(k)];
            const farray<double, 2> keff = assembled_keff(b);
            for (int i = 1; i <= b.ntot; ++i) {
                double sum = 0.0;
                for (int j = 1; j <= b.ntot; ++j) sum += keff(i, j) * given[static_cast<std::size_t>(k)][j - 1];
                EXPECT_NEAR(sum, rhs[static_cast<std::size_t>(k)][i - 1], 1e-8) << symmetry << " " << k << " " << i;
            }
        }
    }
}

// The increment solve that is given the forward solve of its first elastic
// rows (those of the negated residual, taken from the residual's solve asked
// only from a node on) is the whole solve to the last digit; on the other
// paths the given rows are not used.
TEST_F(BodyDynamics, SolveWithAKnownForwardSolveIsTheWholeSolve) {
    for (const int symmetry : {1, 2}) {
        body::newmark.symmetry = symmetry;
        body::newmark.symmetric = symmetry == 1;
        body_type b;
        deflected_beam(b, 4);
        b.qall.fill(0.0);
        body::body_update_t(b, false, true);
        const int n = b.ntot, nr = b.nr, nq = b.nq;
        ASSERT_GT(nq, 12);
        std::vector<double> residual(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i) residual[static_cast<std::size_t>(i)] = std::cos(0.7 * i) + 0.1;
        for (const int q_first : {nq - 5, nq + 1, 1}) {
            std::vector<double> xr(residual.size(), 0.0);
            body::body_solve_rows(b, 1, residual.data(), n, xr.data(), n, q_first);
            const int n0 = q_first - 1;
            std::vector<double> known(static_cast<std::size_t>(nq + 1), 1e30);
            if (symmetry == 1)
                for (int k = 0; k < n0; ++k) known[static_cast<std::size_t>(k)] = -xr[static_cast<std::size_t>(nr + k)];
            // The increment's right-hand side: the negated residual, changed
            // in the rows from elastic row q_first on and in the frame rows.
            std::vector<double> rhs(residual.size());
            for (int i = 0; i < n; ++i) rhs[static_cast<std::size_t>(i)] = -residual[static_cast<std::size_t>(i)];
            for (int i = 0; i < nr; ++i) rhs[static_cast<std::size_t>(i)] += 0.5 * i;
            for (int i = nr + n0; i < n; ++i) rhs[static_cast<std::size_t>(i)] += std::sin(1.0 + i);
            std::vector<double> whole(rhs.size(), 0.0), given(rhs.size(), -7.0);
            body::body_solve(b, 1, rhs.data(), n, whole.data(), n);
            body::body_solve_forward_known(b, rhs.data(), given.data(), known.data(), symmetry == 1 ? n0 : 0);
            EXPECT_EQ(given, whole) << symmetry << " " << q_first;
            const farray<double, 2> keff = assembled_keff(b);
            for (int i = 1; i <= n; ++i) {
                double s = 0.0;
                for (int j = 1; j <= n; ++j) s += keff(i, j) * given[static_cast<std::size_t>(j - 1)];
                EXPECT_NEAR(s, rhs[static_cast<std::size_t>(i - 1)], 1e-8) << symmetry << " " << i;
            }
        }
    }
}

TEST_F(BodyDynamics, WorkColumnsGrowAndFrameOnlyGeneralPath) {
    body::newmark.symmetry = 2;
    body::newmark.symmetric = false;
    body_type b;
    deflected_beam(b, 2);
    const int n = b.ntot;
    std::vector<double> rhs(static_cast<std::size_t>(n * 13), 1.0), x(rhs.size(), 7.0);
    body::body_solve(b, 0, rhs.data(), n, x.data(), n);
    EXPECT_TRUE(b.keff_condensed);
    EXPECT_EQ(x[0], 7.0);
    body::body_solve(b, 13, rhs.data(), n, x.data(), n);
    EXPECT_EQ(b.work_columns, 13);
    EXPECT_EQ(b.workrn.size(2), 13);
    body::body_solve(b, 5, rhs.data(), n, x.data(), n);
    EXPECT_EQ(b.work_columns, 13);

    // Frame-only: zero elastic part, frame part from the condensed matrix.
    b.rigid = true;
    body::body_solve(b, 1, rhs.data(), n, x.data(), n);
    for (int i = 7; i <= n; ++i) EXPECT_EQ(x[static_cast<std::size_t>(i - 1)], 0.0);
    farray<double, 2> s;
    s.allocate(6, 6);
    // S = KEFFRR - KEFFRQ KEFFQQ^-1 KEFFQR, checked through S x_r = b_r.
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) s(i, j) = b.keffrr(i, j);
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j)
            for (int k = 1; k <= b.nq; ++k) s(i, j) -= b.keffrq(i, k) * b.workqr(k, j);
    for (int i = 1; i <= 6; ++i) {
        double r = 0.0;
        for (int j = 1; j <= 6; ++j) r += s(i, j) * x[static_cast<std::size_t>(j - 1)];
        EXPECT_NEAR(r, 1.0, 1e-8);
    }
}

// Without inertia factors the frame block carries nothing: its condensed
// matrix cannot be factorised and the run ends naming the body.
TEST_F(BodyDynamics, SingularCondensedFrameMatrixEndsTheRun) {
    body::newmark.bdynamic = 0.0;
    body_type b;
    make_beam(b, 2, beam_data{}, "hub");
    body::body_update_t(b, false, true);
    std::vector<double> rhs(static_cast<std::size_t>(b.ntot), 1.0), x(rhs.size(), 0.0);
    EXPECT_EXIT(body::body_solve(b, 1, rhs.data(), b.ntot, x.data(), b.ntot), ::testing::ExitedWithCode(1),
                "CONDENSED FRAME MATRIX IS NOT POSITIVE DEFINITE IN BODY: hub");
    body::newmark.symmetry = 2;
    body::newmark.symmetric = false;
    body_type l;
    make_beam(l, 2, beam_data{}, "hub");
    body::body_update_t(l, false, true);
    EXPECT_EXIT(body::body_solve(l, 1, rhs.data(), l.ntot, x.data(), l.ntot), ::testing::ExitedWithCode(1),
                "CONDENSED FRAME MATRIX IS SINGULAR IN BODY: hub");
}

}  // namespace
