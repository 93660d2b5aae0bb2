// The two builds of the kernels of a load point's motion transfer: the
// shape-function products bit for bit against each other and against a
// plain loop with the same sums in the same order; the point's motion bit
// for bit against each other and against the rigid-body formulas evaluated
// with the 3 x 3 helpers.
#include "model/loadlinker/gen_mbdy_link_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "model/modules/utils.h"
#include "small_blas.h"
#include "tests/support/lane_values.h"

namespace {

struct products {
    double q[3][6] = {};  // q, qd, qd2
};

products run(const double* n, const double (&v)[6][6], bool avx) {
    const double* const p[6] = {v[0], v[1], v[2], v[3], v[4], v[5]};
    products o;
    if (avx)
        gen_mbdy_link::kernels::shape_products_avx(n, p, o.q[0], o.q[1], o.q[2]);
    else
        gen_mbdy_link::kernels::shape_products_sse2(n, p, o.q[0], o.q[1], o.q[2]);
    return o;
}

// Row r of N(:, 1:6) a + N(:, 7:12) b summed from zero, column by column.
products plain(const double* n, const double (&v)[6][6]) {
    products o;
    for (int w = 0; w < 3; ++w)
        for (int r = 0; r < 6; ++r) {
            double s = 0.0;
            for (int j = 0; j < 6; ++j) s += n[r + 6 * j] * v[2 * w][j] + n[r + 6 * (6 + j)] * v[2 * w + 1][j];
            o.q[w][r] = s;
        }
    return o;
}

void expect_same_bits(const products& a, const products& b, const char* what) {
    for (int w = 0; w < 3; ++w)
        for (int r = 0; r < 6; ++r)
            EXPECT_EQ(std::memcmp(&a.q[w][r], &b.q[w][r], sizeof(double)), 0)
                << what << " vector " << w << " row " << r << ": " << a.q[w][r] << " " << b.q[w][r];
}

TEST(GenlinkKernels, ShapeProductsOfBothBuildsAndThePlainLoopAgreeBitForBit) {
    const bool avx = small_blas::avx_available();
    std::mt19937 gen(1219);
    // Values over many orders of magnitude, some zeros of either sign.
    test_support::lane_values value(gen, 6.0, 10, true);
    for (int trial = 0; trial < 500; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        double n[72];
        double v[6][6];
        for (double& x : n) x = value();
        for (auto& row : v)
            for (double& x : row) x = value();
        const products ref = plain(n, v);
        expect_same_bits(run(n, v, false), ref, "two-double build");
        if (avx) expect_same_bits(run(n, v, true), ref, "AVX build");
    }
    if (!avx) GTEST_SKIP() << "this processor has no AVX: the two-double build only";
}

struct motion {
    double pos[3], vel[3], acc[3], omega[3], omegadot[3], tsg[9], tgs[9];
};

struct motion_input {
    double amat[9], om[3], omd[3], r[3], v[3], a[3];
    double transf[18], xbody[3], q[6], qd[6], qd2[6], tt[9], tsb[9];
};

motion run_motion(const motion_input& in, bool avx) {
    gen_mbdy_link::kernels::frame_columns f;
    gen_mbdy_link::kernels::set_frame_columns(in.amat, in.om, in.omd, in.r, in.v, in.a, f);
    motion m;
    const gen_mbdy_link::kernels::point_motion_out out{m.pos, m.vel, m.acc, m.omega, m.omegadot, m.tsg, m.tgs};
    if (avx)
        gen_mbdy_link::kernels::point_motion_avx(f, in.transf, in.xbody, in.q, in.qd, in.qd2, in.tt, in.tsb, out);
    else
        gen_mbdy_link::kernels::point_motion_sse2(f, in.transf, in.xbody, in.q, in.qd, in.qd2, in.tt, in.tsb, out);
    return m;
}

mat33 matrix(const double* p) {
    mat33 m;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) m(i, j) = p[i - 1 + 3 * (j - 1)];
    return m;
}
vec3 vector(const double* p) { return vec3{p[0], p[1], p[2]}; }

// The point's motion from the rigid-body formulas: u = xbody + T q, r + A u,
// v + A (w x u + u'), a + A (u'' + 2 w x u' + w' x u + w x (w x u)),
// A (w + q'(4:6)), A (w' + q''(4:6)), (A tt) tsb.
motion formulas(const motion_input& in) {
    const mat33 a = matrix(in.amat);
    const auto tq = [&](const double* x) {
        vec3 y{};
        for (int j = 0; j < 6; ++j)
            for (int i = 0; i < 3; ++i) y(i + 1) += in.transf[i + 3 * j] * x[j];
        return y;
    };
    const vec3 w = vector(in.om), wd = vector(in.omd);
    vec3 u = tq(in.q);
    for (int i = 1; i <= 3; ++i) u(i) += in.xbody[i - 1];
    const vec3 ud = tq(in.qd), udd = tq(in.qd2);
    const vec3 wu = utils::crossprod(w, u);
    vec3 vrel, arel, w1, w2;
    for (int i = 1; i <= 3; ++i) {
        vrel(i) = wu(i) + ud(i);
        arel(i) = udd(i) + 2.0 * utils::crossprod(w, ud)(i) + utils::crossprod(wd, u)(i) + utils::crossprod(w, wu)(i);
        w1(i) = w(i) + in.qd[2 + i];
        w2(i) = wd(i) + in.qd2[2 + i];
    }
    motion m;
    const vec3 p = utils::matmul(a, u), v = utils::matmul(a, vrel), ac = utils::matmul(a, arel);
    const vec3 o = utils::matmul(a, w1), od = utils::matmul(a, w2);
    const mat33 tsg = utils::matmul(utils::matmul(a, matrix(in.tt)), matrix(in.tsb));
    for (int i = 0; i < 3; ++i) {
        m.pos[i] = in.r[i] + p(i + 1);
        m.vel[i] = in.v[i] + v(i + 1);
        m.acc[i] = in.a[i] + ac(i + 1);
        m.omega[i] = o(i + 1);
        m.omegadot[i] = od(i + 1);
    }
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) {
            m.tsg[i + 3 * j] = tsg(i + 1, j + 1);
            m.tgs[j + 3 * i] = tsg(i + 1, j + 1);
        }
    return m;
}

template <class F>
void each_value(const motion& a, const motion& b, F f) {
    const double* pa[] = {a.pos, a.vel, a.acc, a.omega, a.omegadot, a.tsg, a.tgs};
    const double* pb[] = {b.pos, b.vel, b.acc, b.omega, b.omegadot, b.tsg, b.tgs};
    const int n[] = {3, 3, 3, 3, 3, 9, 9};
    for (int k = 0; k < 7; ++k)
        for (int i = 0; i < n[k]; ++i) f(pa[k][i], pb[k][i], k, i);
}

TEST(GenlinkKernels, PointMotionOfBothBuildsAgreesBitForBitAndWithTheRigidBodyFormulas) {
    const bool avx = small_blas::avx_available();
    std::mt19937 gen(771);
    test_support::lane_values value(gen, 1.0, 10, true);
    for (int trial = 0; trial < 500; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        motion_input in;
        for (double* p : {in.amat, in.tt, in.tsb})
            for (int i = 0; i < 9; ++i) p[i] = value();
        for (double* p : {in.om, in.omd, in.r, in.v, in.a, in.xbody})
            for (int i = 0; i < 3; ++i) p[i] = value();
        for (double* p : {in.q, in.qd, in.qd2})
            for (int i = 0; i < 6; ++i) p[i] = value();
        for (double& t : in.transf) t = value();
        const motion narrow = run_motion(in, false);
        if (avx)
            each_value(narrow, run_motion(in, true), [](double x, double y, int k, int i) {
                EXPECT_EQ(std::memcmp(&x, &y, sizeof(double)), 0) << "output " << k << " entry " << i << ": " << x
                                                                  << " " << y;
            });
        // Entries up to 10 and products of up to five of them (terms up to
        // 1e5): rounding below 1e-13 of the largest term.
        each_value(narrow, formulas(in), [](double x, double y, int k, int i) {
            EXPECT_NEAR(x, y, 1e-8) << "output " << k << " entry " << i;
        });
    }
    if (!avx) GTEST_SKIP() << "this processor has no AVX: the two-double build only";
}

}  // namespace
