// The two builds of a stretch's pass over the basis functions of its load
// function: bit for bit against each other, and both against plain loops
// over the definitions of the sums.
#include "model/loadlinker/distload_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "model/loadlinker/distloadlink.h"
#include "small_blas.h"
#include "tests/support/lane_values.h"

namespace {

using distloadlink::gs_rows;

struct pass_input {
    int np = 0;
    int ngp = 0;
    std::vector<double> gs;   // gs_rows x np
    std::vector<double> c;    // 6 x np
    std::vector<double> fzi;  // np x ngp
    double am[9] = {};
    double dofs[12] = {};
};

// Entries of random sign over many orders of magnitude, some of them zero
// (of either sign), so that the sums of every lane round in their own way.
pass_input random_input(std::mt19937& gen, int np, int ngp) {
    test_support::lane_values value(gen, 5.0, 12, true);
    pass_input in;
    in.np = np;
    in.ngp = ngp;
    in.gs.resize(static_cast<std::size_t>(gs_rows * np));
    in.c.resize(static_cast<std::size_t>(6 * np));
    in.fzi.resize(static_cast<std::size_t>(np * ngp));
    for (double& v : in.gs) v = value();
    for (double& v : in.c) v = value();
    for (double& v : in.fzi) v = value();
    for (double& v : in.am) v = value();
    for (double& v : in.dofs) v = value();
    return in;
}

struct pass_output {
    double t3[3] = {}, ub[3] = {}, out[12] = {};
    std::vector<double> fmi;  // 6 x ngp
};

pass_output run(const pass_input& in, bool avx, const pass_output& start = {}) {
    pass_output o = start;
    o.fmi.assign(static_cast<std::size_t>(6 * in.ngp), 0.0);
    distload::kernels::basis_pass_args a;
    a.np = in.np;
    a.gs = in.gs.data();
    a.c = in.c.data();
    a.ldc = 6;
    a.am = in.am;
    a.dofs = in.dofs;
    a.ngp = in.ngp;
    a.fzi = in.fzi.data();
    a.fmi = o.fmi.data();
    if (avx)
        distload::kernels::basis_pass_avx(a, o.t3, o.ub, o.out);
    else
        distload::kernels::basis_pass_sse2(a, o.t3, o.ub, o.out);
    return o;
}

// The sums from their definitions, one term after the other: A^T c_p,
// Q_p = q0_p + mq_p dofs, t3 = sum_p s0_p c_p(1:3), ub = sum_p s0_p
// (A^T c_p)(4:6) + Q_p x (A^T c_p)(1:3), out = sum_p mq_p^T (A^T c_p)(1:3)
// + hm_p (A^T c_p)(4:6), with mq_p by rows and hm_p by columns.
pass_output reference(const pass_input& in, const pass_output& start) {
    using namespace distloadlink;
    pass_output o = start;
    for (int i = 0; i < 12; ++i) o.out[i] = 0.0;
    // The point loads, each component summed from zero over the basis.
    o.fmi.assign(static_cast<std::size_t>(6 * in.ngp), 0.0);
    for (int k = 0; k < in.ngp; ++k)
        for (int m = 0; m < 6; ++m) {
            double s = 0.0;
            for (int p = 0; p < in.np; ++p) s += in.fzi[in.np * k + p] * in.c[6 * p + m];
            o.fmi[6 * k + m] = s;
        }
    const auto a = [&](int i, int j) { return in.am[i + 3 * j]; };  // 0-based
    for (int p = 0; p < in.np; ++p) {
        const double* g = in.gs.data() + gs_rows * p;
        const auto mq = [&](int i, int j) { return g[gs_mq - 1 + 12 * i + j]; };
        const auto hm = [&](int j, int k) { return g[gs_hm - 1 + j + 12 * k]; };
        const double* c = in.c.data() + 6 * p;
        const double s0 = g[gs_s0 - 1];
        double lb[6];
        for (int h = 0; h < 2; ++h)
            for (int i = 0; i < 3; ++i) {
                double s = 0.0;
                for (int k = 0; k < 3; ++k) s += a(k, i) * c[3 * h + k];
                lb[3 * h + i] = s;
            }
        double q[3];
        for (int i = 0; i < 3; ++i) {
            double s = g[gs_q0 - 1 + i];
            for (int j = 0; j < 12; ++j) s += mq(i, j) * in.dofs[j];
            q[i] = s;
        }
        const double cr[3] = {q[1] * lb[2] - q[2] * lb[1], q[2] * lb[0] - q[0] * lb[2],
                              q[0] * lb[1] - q[1] * lb[0]};
        for (int i = 0; i < 3; ++i) {
            o.t3[i] += s0 * c[i];
            o.ub[i] += s0 * lb[3 + i] + cr[i];
        }
        for (int j = 0; j < 12; ++j)
            for (int k = 0; k < 3; ++k) o.out[j] += mq(k, j) * lb[k] + hm(j, k) * lb[3 + k];
    }
    return o;
}

// Scale of the terms of each sum, for the rounding bound of the reference.
double magnitude(const pass_input& in) {
    double m = 0.0;
    for (double v : in.gs) m = std::max(m, std::abs(v));
    double mc = 0.0, ma = 0.0, md = 0.0;
    for (double v : in.c) mc = std::max(mc, std::abs(v));
    for (double v : in.am) ma = std::max(ma, std::abs(v));
    for (double v : in.dofs) md = std::max(md, std::abs(v));
    return m * mc * ma * std::max(1.0, m * std::max(1.0, md));
}

void expect_same_bits(const pass_output& a, const pass_output& b) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::memcmp(&a.t3[i], &b.t3[i], sizeof(double)), 0) << "t3 " << i << ": " << a.t3[i] << " " << b.t3[i];
        EXPECT_EQ(std::memcmp(&a.ub[i], &b.ub[i], sizeof(double)), 0) << "ub " << i << ": " << a.ub[i] << " " << b.ub[i];
    }
    for (int j = 0; j < 12; ++j)
        EXPECT_EQ(std::memcmp(&a.out[j], &b.out[j], sizeof(double)), 0)
            << "out " << j << ": " << a.out[j] << " " << b.out[j];
    ASSERT_EQ(a.fmi.size(), b.fmi.size());
    for (std::size_t m = 0; m < a.fmi.size(); ++m)
        EXPECT_EQ(std::memcmp(&a.fmi[m], &b.fmi[m], sizeof(double)), 0)
            << "fmi " << m << ": " << a.fmi[m] << " " << b.fmi[m];
}

TEST(DistloadKernels, BothBuildsAgreeBitForBitAndWithThePlainSums) {
    if (!small_blas::avx_available()) GTEST_SKIP() << "this processor has no AVX";
    std::mt19937 gen(20261219);
    for (int np = 1; np <= 4; ++np)
        for (int trial = 0; trial < 200; ++trial) {
            SCOPED_TRACE("basis functions " + std::to_string(np) + ", trial " + std::to_string(trial));
            // No point loads asked for, and up to four points.
            const pass_input in = random_input(gen, np, trial % 5);
            // Totals carried in from earlier stretches are added to.
            pass_output start;
            for (int i = 0; i < 3; ++i) {
                start.t3[i] = 0.5 * (i + 1);
                start.ub[i] = -0.25 * (i + 1);
            }
            const pass_output a = run(in, false, start), b = run(in, true, start);
            expect_same_bits(a, b);
            const pass_output r = reference(in, start);
            const double tol = 1e-13 * magnitude(in) + 1e-15;
            for (int i = 0; i < 3; ++i) {
                EXPECT_NEAR(a.t3[i], r.t3[i], tol);
                EXPECT_NEAR(a.ub[i], r.ub[i], tol);
            }
            for (int j = 0; j < 12; ++j) EXPECT_NEAR(a.out[j], r.out[j], tol);
            // The point loads are the plain sums, in their order.
            ASSERT_EQ(a.fmi.size(), r.fmi.size());
            for (std::size_t m = 0; m < a.fmi.size(); ++m)
                EXPECT_EQ(std::memcmp(&a.fmi[m], &r.fmi[m], sizeof(double)), 0)
                    << "fmi " << m << ": " << a.fmi[m] << " " << r.fmi[m];
        }
}

// The nodal loads start at their first term, not at a zero added to: with
// no load (A^T c = +0) and the entries of a row's terms all -0, that row's
// sum stays -0 in both builds, as zero + -0 would not.
TEST(DistloadKernels, NodalLoadsStartAtTheirFirstTerm) {
    if (!small_blas::avx_available()) GTEST_SKIP() << "this processor has no AVX";
    pass_input in;
    in.np = 1;
    in.gs.assign(gs_rows, 0.0);
    in.c.assign(6, 0.0);
    for (int i = 0; i < 3; ++i) in.am[4 * i] = 1.0;
    for (int k = 0; k < 3; ++k) {
        in.gs[distloadlink::gs_mq - 1 + 12 * k] = -0.0;     // mq(k, 1)
        in.gs[distloadlink::gs_mq - 1 + 1 + 12 * k] = 3.0;  // mq(k, 2)
        in.gs[distloadlink::gs_hm - 1 + 12 * k] = -0.0;     // hm(1, k)
        in.gs[distloadlink::gs_hm - 1 + 1 + 12 * k] = 3.0;  // hm(2, k)
    }
    for (bool avx : {false, true}) {
        SCOPED_TRACE(avx ? "avx" : "sse2");
        const pass_output o = run(in, avx);
        EXPECT_EQ(o.out[0], 0.0);
        EXPECT_TRUE(std::signbit(o.out[0]));
        EXPECT_EQ(o.out[1], 0.0);
        EXPECT_FALSE(std::signbit(o.out[1]));
    }
}

}  // namespace
