// The two builds of a body's vector in the relative-rotation constraints:
// bit for bit against each other on random operands, and both against the
// cross products that the derivatives stand for on a turned frame.
#include "model/modules/constraint_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "model/modules/utils.h"
#include "small_blas.h"
#include "tests/support/lane_values.h"

namespace {

struct vector_output {
    double r[3] = {};
    double drdb[9] = {};
    double drde[9] = {};
};

void expect_same_bits(const vector_output& x, const vector_output& y) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(std::memcmp(&x.r[i], &y.r[i], sizeof(double)), 0) << "r " << i;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(std::memcmp(&x.drdb[i], &y.drdb[i], sizeof(double)), 0) << "drdb " << i;
        EXPECT_EQ(std::memcmp(&x.drde[i], &y.drde[i], sizeof(double)), 0) << "drde " << i;
    }
}

TEST(ConstraintKernels, BothBuildsAgreeBitForBit) {
    if (!small_blas::avx_available()) GTEST_SKIP() << "this processor has no AVX";
    std::mt19937 gen(20261219);
    test_support::lane_values value(gen, 5.0, 10, true);
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        double a[9], damat[27], r0[3], r0rot[3];
        for (double& v : a) v = value();
        for (double& v : damat) v = value();
        for (double& v : r0) v = value();
        for (double& v : r0rot) v = value();
        for (const double* d : {static_cast<const double*>(nullptr), static_cast<const double*>(damat)}) {
            vector_output plain, avx;
            constraint::kernels::body_vector_plain(a, d, r0, r0rot, plain.r, plain.drdb, plain.drde);
            constraint::kernels::body_vector_avx(a, d, r0, r0rot, avx.r, avx.drdb, avx.drde);
            expect_same_bits(plain, avx);
        }
    }
}

// On a frame A turned about a skew axis, with DAMAT(:, :, i) = A asym(e_i)
// (the frame rotation derivatives): r = A r0rot, column j of the node
// rotation derivative A (e_j x r0), column i of the frame rotation
// derivative A (e_i x r0rot), with DAMAT and without it.
TEST(ConstraintKernels, DerivativesAreTheCrossProductsOfTheTurnedFrame) {
    const utils::vec4 e{std::cos(0.35), std::sin(0.35) * 0.48, std::sin(0.35) * 0.6, std::sin(0.35) * 0.64};
    mat33 am;
    utils::camat(e, am);
    double a[9], damat[27];
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) a[i - 1 + 3 * (j - 1)] = am(i, j);
    for (int k = 1; k <= 3; ++k) {
        mat33 ek;
        utils::asym(vec3{k == 1 ? 1.0 : 0.0, k == 2 ? 1.0 : 0.0, k == 3 ? 1.0 : 0.0}, ek);
        const mat33 d = utils::matmul(am, ek);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) damat[i - 1 + 3 * (j - 1) + 9 * (k - 1)] = d(i, j);
    }
    const vec3 r0{0.3, -1.2, 0.7};
    const vec3 r0rot{0.25, -1.1, 0.85};
    auto turned = [&](const vec3& v) { return utils::matmul(am, v); };
    for (int build = 0; build < 2; ++build) {
        if (build == 1 && !small_blas::avx_available()) continue;
        for (const double* d : {static_cast<const double*>(nullptr), static_cast<const double*>(damat)}) {
            SCOPED_TRACE(std::string(build == 0 ? "plain" : "AVX") + (d == nullptr ? ", no DAMAT" : ", DAMAT"));
            vector_output o;
            if (build == 0)
                constraint::kernels::body_vector_plain(a, d, r0.data(), r0rot.data(), o.r, o.drdb, o.drde);
            else
                constraint::kernels::body_vector_avx(a, d, r0.data(), r0rot.data(), o.r, o.drdb, o.drde);
            const vec3 r = turned(r0rot);
            for (int i = 1; i <= 3; ++i) EXPECT_NEAR(o.r[i - 1], r(i), 1e-15);
            for (int j = 1; j <= 3; ++j) {
                const vec3 ej{j == 1 ? 1.0 : 0.0, j == 2 ? 1.0 : 0.0, j == 3 ? 1.0 : 0.0};
                const vec3 de = turned(utils::crossprod(ej, r0));
                const vec3 db = turned(utils::crossprod(ej, r0rot));
                for (int i = 1; i <= 3; ++i) {
                    EXPECT_NEAR(o.drde[i - 1 + 3 * (j - 1)], de(i), 1e-15) << i << " " << j;
                    EXPECT_NEAR(o.drdb[i - 1 + 3 * (j - 1)], db(i), 1e-15) << i << " " << j;
                }
            }
        }
    }
}

}  // namespace
