#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "body_test_support.h"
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

}  // namespace
