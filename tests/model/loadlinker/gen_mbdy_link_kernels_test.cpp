// The two builds of the shape-function products of a load point's motion
// transfer, bit for bit against each other and against a plain loop with
// the same sums in the same order.
#include "model/loadlinker/gen_mbdy_link_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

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
    const bool avx = gen_mbdy_link::kernels::avx_available();
    std::mt19937 gen(1219);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> zero(0, 9);
    // Values over many orders of magnitude, some zeros of either sign.
    const auto value = [&] {
        const int z = zero(gen);
        if (z == 0) return 0.0;
        if (z == 1) return -0.0;
        return u(gen) * std::pow(10.0, 6.0 * u(gen));
    };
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

}  // namespace
