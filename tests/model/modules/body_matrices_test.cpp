#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "body_test_support.h"
#include "model/modules/body_detail.h"
#include "small_blas.h"
#include "imsl.h"
#include "imsl_ev.h"
#include "model/general/global_vars.h"

namespace {

using body_test::beam_data;
using body_test::make_beam;

class BodyMatrices : public body_test::saved_run_state {};

// Ten classic elements clamped at node 1: the lowest bending frequencies of
// KQQ and MQQ against the Euler-Bernoulli cantilever,
// (beta_n L)^2 sqrt(EI/(m L^4)) / (2 pi).
TEST_F(BodyMatrices, CantileverBendingFrequencies) {
    body_type b;
    const beam_data d;
    make_beam(b, 10, d);
    body::body_update_t(b, false, true);
    const int n = b.nq;
    std::vector<double> eval(static_cast<std::size_t>(n));
    farray<double, 2> evec;
    evec.allocate(n, n);
    imsl_ev::dgvcsp(n, b.kqq.data(), n, b.mqq.data(), n, eval.data(), evec.data(), n);
    ASSERT_EQ(imsl::iercd(), 0);
    std::sort(eval.begin(), eval.end());
    // Bending about both section axes gives every frequency twice.
    std::vector<double> distinct;
    for (double l : eval) {
        const double f = std::sqrt(l) / (2.0 * M_PI);
        if (distinct.empty() || f > distinct.back() * 1.01) distinct.push_back(f);
    }
    const double len = 10.0 * d.length;
    const double ei = d.emod * d.ix;
    const double scale = std::sqrt(ei / (d.m * std::pow(len, 4))) / (2.0 * M_PI);
    ASSERT_GE(distinct.size(), 2u);
    EXPECT_NEAR(distinct[0] / (1.8751 * 1.8751 * scale), 1.0, 0.005);
    EXPECT_NEAR(distinct[1] / (4.6941 * 4.6941 * scale), 1.0, 0.005);
}

// The first update builds the constant matrices; a later update at another
// state leaves them and rebuilds the frame terms.
TEST_F(BodyMatrices, ConstantPassRunsOnceAndFrameTermsFollowTheState) {
    body_type b;
    make_beam(b, 3);
    body::body_update_t(b, false, true);
    EXPECT_FALSE(b.rebuild_matrices);
    ASSERT_TRUE(b.bfackeffqq.allocated());
    const farray<double, 2> k = b.kqq, m = b.mqq, keff = b.keffqq, fac = b.bfackeffqq;
    const farray<double, 2> mrr0 = b.mrr;
    b.qall(7) = 0.01;         // node 2 deflection along frame x
    b.qalldot(6) = 2.0;       // spin about frame z
    b.qextall.fill(0.0);
    body::body_update_t(b, false, true);
    EXPECT_EQ(b.kqq.data()[5], k.data()[5]);
    EXPECT_TRUE(std::equal(k.begin(), k.end(), b.kqq.begin()));
    EXPECT_TRUE(std::equal(m.begin(), m.end(), b.mqq.begin()));
    EXPECT_TRUE(std::equal(keff.begin(), keff.end(), b.keffqq.begin()));
    EXPECT_TRUE(std::equal(fac.begin(), fac.end(), b.bfackeffqq.begin()));
    EXPECT_FALSE(std::equal(mrr0.begin(), mrr0.end(), b.mrr.begin()));
    EXPECT_NE(b.qvall(1), 0.0);  // centrifugal load of the deflected beam
    // Two updates at the same state give the same sums.
    const farray<double, 2> mrr1 = b.mrr, mqr1 = b.mqr;
    const farray<double, 1> qv1 = b.qvall;
    body::body_update_t(b, false, true);
    EXPECT_TRUE(std::equal(mrr1.begin(), mrr1.end(), b.mrr.begin()));
    EXPECT_TRUE(std::equal(mqr1.begin(), mqr1.end(), b.mqr.begin()));
    EXPECT_TRUE(std::equal(qv1.begin(), qv1.end(), b.qvall.begin()));
    EXPECT_FALSE(b.keff_condensed);
}

// Frame mass of a straight beam along frame z from the origin: total mass on
// the translations, m L^3/3 about the transverse frame axes (plus the small
// rotary inertia), and gravity g = (0, 0, 9.816) on the frame and the nodes.
TEST_F(BodyMatrices, FrameMassAndGravityLoads) {
    body_type b;
    const beam_data d;
    make_beam(b, 4, d);
    body::body_update_t(b, false, true);
    const double len = 4.0 * d.length;
    const double mass = d.m * len;
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(b.mrr(i, i), mass, 1e-9 * mass);
    EXPECT_NEAR(b.mrr(4, 4), d.m * std::pow(len, 3) / 3.0 + mass * d.ri * d.ri, 1e-9 * b.mrr(4, 4));
    EXPECT_NEAR(b.mrr(6, 6), 2.0 * mass * d.ri * d.ri, 1e-9);
    // Coupling of translation along x with rotation about y: first moment m L^2/2.
    EXPECT_NEAR(std::fabs(b.mrr(1, 5)), d.m * len * len / 2.0, 1e-9);
    EXPECT_EQ(b.mrr(1, 5), b.mrr(5, 1));

    // Gravity: the weight on the frame translation, nothing sideways, and the
    // node loads of a beam along the gravity add up to the weight of all but
    // the clamped half element.
    EXPECT_NEAR(b.qextall(3), 9.816 * mass, 1e-9 * mass);
    EXPECT_NEAR(b.qextall(1), 0.0, 1e-12);
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(b.qextr(i), 9.816 * b.mrr(3, i), 1e-9);
    double nodes_z = 0.0;
    for (int n = 2; n <= 5; ++n) nodes_z += b.qextall(6 * n - 3);
    EXPECT_NEAR(nodes_z, 9.816 * (mass - d.m * d.length / 2.0), 1e-8);
    double elem_z = 0.0;
    for (int e = 1; e <= 4; ++e) elem_z += b.elem(e).elem_load(3) + b.elem(e).elem_load(9);
    EXPECT_NEAR(elem_z, 9.816 * mass, 1e-8);

    // A zero gravity on a zero run-state vector: no loads at all; the run
    // state's vector is added to it.
    body_type w;
    make_beam(w, 2, d);
    w.gravity = 0.0;
    global_vars::global.quake = vec3{1.0, 0.0, 0.0};
    body::body_update_t(w, false, true);
    EXPECT_EQ(w.gravity_vector(1), 1.0);
    EXPECT_NEAR(w.qextall(1), 2.0 * d.m, 1e-12);
    EXPECT_EQ(w.qextall(3), 0.0);
}

// The frame blocks of an update against plain sums, from cleared arrays, of
// the element records' blocks in element order and then the concentrated
// masses', bit for bit: MRR, MQR (each element's twelve rows), QVALL, the
// gravity loads onto the loads that were there, and KEFFRR, KEFFQR and
// KEFFRQ with an added stiffness.
TEST_F(BodyMatrices, FrameBlocksAreTheElementSumsInOrder) {
    body_type b;
    make_beam(b, 3);
    body_test::add_mass(b, 3, vec3{0.1, 0.2, 0.0}, 4.0, body_test::diag3(1.0, 2.0, 3.0));
    body_test::add_mass(b, 1, vec3{0.0, 0.3, 0.0}, 2.0, body_test::diag3(1.0, 1.0, 1.0));
    body::body_allocate_additional_stiffness(b);
    for (int j = 1; j <= b.ntot; ++j)
        for (int i = 1; i <= b.ntot; ++i) b.kadd(i, j) = 0.01 * std::sin(1.0 + i + 3.0 * j);
    body_test::deflect_and_spin(b);
    for (int i = 1; i <= b.ntot; ++i) b.qextall(i) = 0.5 * std::cos(0.2 * i);
    const farray<double, 1> qext0 = b.qextall;
    body::body_update_t(b, false, true);

    const int nq = b.nq, nr = b.nr;
    farray<double, 2> mrr, mqr;
    farray<double, 1> qv;
    mrr.allocate(nr, nr);
    mqr.allocate(nq, nr);
    qv.allocate(b.ntot);
    for (int e = 1; e <= b.nelem; ++e) {
        const inertia_integrals_type& in = b.elem(e).inertia;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                mrr(i, 3 + j) += in.mrt(i, j);
                mrr(3 + j, i) += in.mrt(i, j);
            }
        for (int i = 1; i <= 3; ++i) mrr(i, i) += in.mrr(i, i);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) mrr(3 + i, 3 + j) += in.mtt(i, j);
        for (int k = e == 1 ? 7 : 1; k <= 12; ++k) {
            const int row = 6 * (e - 2) + k;
            for (int i = 1; i <= 3; ++i) {
                mqr(row, i) += in.mrq(i, k);
                mqr(row, 3 + i) += in.mtq(i, k);
            }
            qv(6 + row) += in.qvq(k);
        }
        for (int i = 1; i <= 3; ++i) {
            qv(i) += in.qvr(i);
            qv(3 + i) += in.qvt(i);
        }
    }
    for (int c = 1; c <= b.nconc_mass; ++c) {
        const body_conc_mass_type& cm = b.conc_mass(c);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                mrr(i, j) += cm.m_trans_trans(i, j);
                mrr(i, 3 + j) += cm.m_trans_rot(i, j);
                mrr(3 + i, j) += cm.m_trans_rot(j, i);
                mrr(3 + i, 3 + j) += cm.m_rot_rot(i, j);
            }
        if (cm.node >= 2)
            for (int k = 1; k <= 6; ++k) {
                const int row = 6 * (cm.node - 2) + k;
                for (int i = 1; i <= 3; ++i) {
                    mqr(row, i) += cm.m_trans_q(i, k);
                    mqr(row, 3 + i) += cm.m_rot_q(i, k);
                }
                qv(6 + row) += cm.qv_q(k);
            }
        for (int i = 1; i <= 3; ++i) {
            qv(i) += cm.qv_trans(i);
            qv(3 + i) += cm.qv_rot(i);
        }
    }
    EXPECT_TRUE(std::equal(mrr.begin(), mrr.end(), b.mrr.begin()));
    EXPECT_TRUE(std::equal(mqr.begin(), mqr.end(), b.mqr.begin()));
    EXPECT_TRUE(std::equal(qv.begin(), qv.end(), b.qvall.begin()));
    const double g[3] = {0.0, 0.0, 9.816};
    farray<double, 1> qext = qext0;
    for (int r = 1; r <= 3; ++r)
        for (int i = 1; i <= nr; ++i) qext(i) += mrr(r, i) * g[r - 1];
    for (int c = 1; c <= 3; ++c)
        for (int i = 1; i <= nq; ++i) qext(nr + i) += mqr(i, c) * g[c - 1];
    for (int i = 1; i <= b.ntot; ++i) EXPECT_EQ(qext(i), b.qextall(i)) << i;

    const double cm_f = body::newmark.bdynamic * body::newmark.acc_per_dq;
    for (int j = 1; j <= nr; ++j) {
        for (int i = 1; i <= nr; ++i)
            EXPECT_EQ(b.keffrr(i, j), cm_f * mrr(std::min(i, j), std::max(i, j)) + b.kadd(i, j));
        for (int i = 1; i <= nq; ++i) {
            EXPECT_EQ(b.keffqr(i, j), cm_f * mqr(i, j) + b.kadd(nr + i, j));
            EXPECT_EQ(b.keffrq(j, i), cm_f * mqr(i, j) + b.kadd(j, nr + i));
        }
    }
}

// The frame terms of an update by the AVX passes and by the plain passes,
// bit for bit: MRR, MQR, QVALL, the gravity loads, the element load
// vectors, KEFFRR, KEFFQR and KEFFRQ, on bodies of one to five elements
// (elastic rows a multiple of four and not), with concentrated masses at
// the frame node, an inner node and the last node, a gravity with all
// three components, the loads cleared or added onto, and later updates at
// a new state.
TEST_F(BodyMatrices, FrameTermsPassesGiveThePlainPassesBits) {
    if (!small_blas::avx_available()) GTEST_SKIP() << "no AVX on this processor";
    struct update_case {
        int nelem;
        bool masses;
        bool clear_loads;
    };
    const update_case cases[] = {{1, false, true}, {1, true, false}, {2, true, true},
                                 {3, true, false}, {3, false, true}, {5, true, true}};
    const bool saved = body::detail::frame_terms_avx;
    global_vars::global.quake = vec3{0.7, -1.3, 0.4};
    for (const update_case& c : cases) {
        body_type bodies[2];
        for (int pass = 0; pass < 2; ++pass) {
            body::detail::frame_terms_avx = pass == 1;
            body_type& b = bodies[pass];
            make_beam(b, c.nelem);
            if (c.masses) {
                body_test::add_mass(b, 1, vec3{0.0, 0.3, 0.0}, 2.0, body_test::diag3(1.0, 1.0, 1.0));
                body_test::add_mass(b, c.nelem + 1, vec3{0.1, 0.2, -0.1}, 4.0, body_test::diag3(1.0, 2.0, 3.0));
                if (c.nelem >= 2)
                    body_test::add_mass(b, 2, vec3{-0.2, 0.1, 0.05}, 3.0, body_test::diag3(0.5, 0.7, 0.9));
            }
            body_test::deflect_and_spin(b);
            for (int step = 0; step < 2; ++step) {
                for (int i = 1; i <= b.ntot; ++i) {
                    b.qall(i) += 1e-3 * std::cos(0.4 * i + step);
                    b.qalldot(i) += 1e-2 * std::sin(0.9 * i - step);
                    b.qextall(i) = 0.5 * std::cos(0.2 * i + step);
                }
                body::body_update_t(b, false, true, c.clear_loads);
            }
        }
        const body_type& p = bodies[0];
        const body_type& a = bodies[1];
        const auto same = [](const auto& x, const auto& y) { return std::equal(x.begin(), x.end(), y.begin()); };
        EXPECT_TRUE(same(p.mrr, a.mrr)) << c.nelem;
        EXPECT_TRUE(same(p.mqr, a.mqr)) << c.nelem;
        EXPECT_TRUE(same(p.qvall, a.qvall)) << c.nelem;
        EXPECT_TRUE(same(p.qextall, a.qextall)) << c.nelem;
        EXPECT_TRUE(same(p.keffrr, a.keffrr)) << c.nelem;
        EXPECT_TRUE(same(p.keffqr, a.keffqr)) << c.nelem;
        EXPECT_TRUE(same(p.keffrq, a.keffrq)) << c.nelem;
        for (int e = 1; e <= c.nelem; ++e) EXPECT_TRUE(same(p.elem(e).elem_load, a.elem(e).elem_load)) << e;
    }
    body::detail::frame_terms_avx = saved;
}

// The rows pass of the frame terms against its formula row by row, bit for
// bit, on 6 to 18 rows (the last rows after the groups of four) and with
// the loads cleared or added onto.
TEST(BodyFrameRows, RowsPassIsTheFormulaRowByRow) {
    if (!small_blas::avx_available()) GTEST_SKIP() << "no AVX on this processor";
    const double g[3] = {0.3, -9.81, 1.7};
    const double cm_f = 2500.0 / 3.0;
    for (int nq : {6, 12, 18}) {
        for (bool clear : {true, false}) {
            std::vector<double> mq(6 * nq), qq(nq), kqr(6 * nq, -1.0), krq(6 * nq, -1.0);
            for (int i = 0; i < 6 * nq; ++i) mq[i] = std::sin(0.37 * i + 0.1) * (i % 7 == 3 ? -0.0 : 1.0);
            for (int i = 0; i < nq; ++i) qq[i] = std::cos(0.11 * i);
            const std::vector<double> qq0 = qq;
            body::detail::frame_rows_avx(nq, cm_f, g, clear, mq.data(), qq.data(), kqr.data(), krq.data());
            for (int i = 0; i < nq; ++i) {
                const double* m = mq.data() + i;
                const double want = (((clear ? 0.0 : qq0[i]) + m[0] * g[0]) + m[nq] * g[1]) + m[2 * nq] * g[2];
                EXPECT_EQ(qq[i], want) << nq << " " << i;
                for (int j = 0; j < 6; ++j) {
                    const double v = cm_f * m[j * nq];
                    EXPECT_EQ(kqr[j * nq + i], v) << i << " " << j;
                    EXPECT_EQ(krq[i * 6 + j], v) << i << " " << j;
                }
            }
        }
    }
}

}  // namespace
