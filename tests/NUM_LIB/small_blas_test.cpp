// The small-operand products against a product worked out entry by entry,
// for every transpose, with leading dimensions larger than the rows, and
// the BLAS rules for alpha and beta (a beta of zero does not read the output).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "NUM_LIB/source/small_blas.h"

namespace {

// Column-major m x n matrix with leading dimension ld: entry (i, j) is
// a small integer pattern, so that every product is exact in doubles.
std::vector<double> pattern(int m, int n, int ld, int seed) {
    std::vector<double> a(static_cast<std::size_t>(ld) * n, 1e300);  // padding that must never be read
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < m; ++i) a[static_cast<std::size_t>(j) * ld + i] = ((i * 7 + j * 3 + seed) % 11) - 5;
    return a;
}

double entry(const std::vector<double>& a, int ld, bool t, int i, int j) {
    return t ? a[static_cast<std::size_t>(i) * ld + j] : a[static_cast<std::size_t>(j) * ld + i];
}

struct product_case {
    char ta, tb;
    int m, n, k;
};

class SmallBlasProduct : public testing::TestWithParam<product_case> {};

TEST_P(SmallBlasProduct, GemmEqualsTheSumOverTheInnerIndex) {
    const auto c = GetParam();
    const bool at = c.ta == 'T', bt = c.tb == 'T';
    const int ar = at ? c.k : c.m, ac = at ? c.m : c.k;
    const int br = bt ? c.n : c.k, bc = bt ? c.k : c.n;
    const int lda = ar + 2, ldb = br + 1, ldc = c.m + 3;
    const auto a = pattern(ar, ac, lda, 1), b = pattern(br, bc, ldb, 4);
    auto out = pattern(c.m, c.n, ldc, 9);
    const auto before = out;
    small_blas::gemm(c.ta, c.tb, c.m, c.n, c.k, 2.0, a.data(), lda, b.data(), ldb, -0.5, out.data(), ldc);
    for (int j = 0; j < c.n; ++j)
        for (int i = 0; i < c.m; ++i) {
            double s = 0.0;
            for (int l = 0; l < c.k; ++l) s += entry(a, lda, at, i, l) * entry(b, ldb, bt, l, j);
            const std::size_t p = static_cast<std::size_t>(j) * ldc + i;
            EXPECT_EQ(out[p], 2.0 * s - 0.5 * before[p]) << i << "," << j;
        }
    // Rows below m of each column of C are left as they were.
    for (int j = 0; j < c.n; ++j)
        for (int i = c.m; i < ldc; ++i) EXPECT_EQ(out[static_cast<std::size_t>(j) * ldc + i], 1e300);
}

TEST_P(SmallBlasProduct, GemvEqualsTheSumOverTheColumnsOrRows) {
    const auto c = GetParam();
    const bool t = c.ta == 'T';
    const int lda = c.m + 2;
    const auto a = pattern(c.m, c.n, lda, 2);
    const int nx = t ? c.m : c.n, ny = t ? c.n : c.m;
    std::vector<double> x(static_cast<std::size_t>(nx)), y(static_cast<std::size_t>(ny));
    for (int i = 0; i < nx; ++i) x[static_cast<std::size_t>(i)] = (i % 5) - 2;
    for (int i = 0; i < ny; ++i) y[static_cast<std::size_t>(i)] = (i % 3) + 1;
    const auto y0 = y;
    small_blas::gemv(c.ta, c.m, c.n, 3.0, a.data(), lda, x.data(), 2.0, y.data());
    for (int i = 0; i < ny; ++i) {
        double s = 0.0;
        for (int l = 0; l < nx; ++l) s += (t ? entry(a, lda, false, l, i) : entry(a, lda, false, i, l)) * x[l];
        EXPECT_EQ(y[static_cast<std::size_t>(i)], 3.0 * s + 2.0 * y0[static_cast<std::size_t>(i)]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Transposes, SmallBlasProduct,
                         testing::Values(product_case{'N', 'N', 3, 4, 5}, product_case{'N', 'T', 4, 3, 6},
                                         product_case{'T', 'N', 12, 2, 12}, product_case{'T', 'T', 2, 5, 3},
                                         product_case{'N', 'N', 1, 1, 1}, product_case{'T', 'N', 6, 6, 0}));

TEST(SmallBlas, ZeroBetaOverwritesWithoutReadingTheOutput) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double a[4] = {1.0, 2.0, 3.0, 4.0};  // [[1 3], [2 4]]
    const double x[2] = {1.0, -1.0};
    double y[2] = {nan, nan};
    small_blas::gemv('N', 2, 2, 1.0, a, 2, x, 0.0, y);
    EXPECT_EQ(y[0], -2.0);
    EXPECT_EQ(y[1], -2.0);
    double yt[2] = {nan, nan};
    small_blas::gemv('T', 2, 2, 1.0, a, 2, x, 0.0, yt);
    EXPECT_EQ(yt[0], -1.0);
    EXPECT_EQ(yt[1], -1.0);
    double c[4] = {nan, nan, nan, nan};
    small_blas::gemm('N', 'N', 2, 2, 2, 1.0, a, 2, a, 2, 0.0, c, 2);
    EXPECT_EQ(c[0], 7.0);
    EXPECT_EQ(c[1], 10.0);
    EXPECT_EQ(c[2], 15.0);
    EXPECT_EQ(c[3], 22.0);
    EXPECT_EQ(small_blas::dot(2, a, x), -1.0);
}

// The gathered sums against the plain sum of every output in the order of
// its rows, bit for bit: random values (the sums round), rows lists of
// different lengths (one empty), every pair of widths, and two tasks that
// add to the same outputs, where a's sums must come in before b's.
TEST(GatheredSums, PairsAreEachTaskAloneInTheirOrderBitForBit) {
    constexpr int nrows = 40, ncols = 4, ldx = nrows + 3, ldo = 7;
    std::vector<double> g(nrows + 1), x(static_cast<std::size_t>(ldx) * ncols * 2);
    unsigned seed = 12345u;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<double>((seed >> 8) % 100000) / 7919.0 - 6.0;
    };
    for (auto& v : g) v = next();
    for (auto& v : x) v = next();
    // Ascending row lists (1-based rows into g, x[row - 1 + c*ldx] as the
    // solver stores them: x points one before the column).
    std::vector<int> rows_a, rows_b;
    for (int k = 1; k <= nrows; k += 2) rows_a.push_back(k);
    for (int k = 3; k <= 20; k += 3) rows_b.push_back(k);
    const int lens_a[] = {static_cast<int>(rows_a.size()), 0, 5};
    const int lens_b[] = {static_cast<int>(rows_b.size()), 0, 19};
    auto plain = [&](const small_blas::gathered_sums_task& t, double* out) {
        for (int c = 0; c < t.width; ++c) {
            double s = 0.0;
            for (int e = 0; e < t.len; ++e) s += t.g[t.row[e]] * t.x[t.row[e] + c * t.ldx];
            out[c * ldo] += s;
        }
    };
    for (int wa = 1; wa <= 4; ++wa)
        for (int wb = 1; wb <= 4; ++wb)
            for (const int la : lens_a)
                for (const int lb : lens_b)
                    for (const bool same_out : {false, true}) {
                        std::vector<double> out(static_cast<std::size_t>(ldo) * 8, 0.5), ref = out;
                        small_blas::gathered_sums_task a, b;
                        a.row = rows_a.data();
                        a.len = std::min(la, static_cast<int>(rows_a.size()));
                        a.g = g.data();
                        a.x = x.data() - 1;
                        a.ldx = ldx;
                        a.width = wa;
                        a.out = out.data() + 1;
                        b.row = rows_b.data();
                        b.len = std::min(lb, static_cast<int>(rows_b.size()));
                        b.g = g.data() + 1;
                        b.x = x.data() + static_cast<long>(ldx) * ncols - 1;
                        b.ldx = ldx;
                        b.width = wb;
                        b.out = same_out ? a.out : out.data() + 2;
                        small_blas::gathered_sums_task ra = a, rb = b;
                        ra.out = ref.data() + (a.out - out.data());
                        rb.out = ref.data() + (b.out - out.data());
                        plain(ra, ra.out);
                        plain(rb, rb.out);
                        small_blas::gathered_sums_pair(a, b, ldo);
                        for (std::size_t k = 0; k < out.size(); ++k)
                            ASSERT_EQ(out[k], ref[k]) << wa << " " << wb << " " << la << " " << lb << " " << k;
                    }
}

// Tasks through the queue, two at a time: tasks of every width, lengths
// that differ and one empty, an odd count with one left for flush and an
// even one, several tasks adding to one output; the outputs those of the
// tasks one by one in their order, bit for bit.
TEST(GatheredSums, QueueIsTheTasksOneByOne) {
    constexpr int nrows = 30, ldx = nrows, ldo = 5;
    std::vector<double> g(nrows + 1), x(static_cast<std::size_t>(ldx) * 4);
    for (int k = 0; k <= nrows; ++k) g[static_cast<std::size_t>(k)] = 1.0 / (k + 3.0);
    for (std::size_t k = 0; k < x.size(); ++k) x[k] = std::sin(0.37 * static_cast<double>(k)) * 1e3;
    std::vector<int> rows;
    for (int k = 1; k <= nrows; ++k)
        if (k % 3 != 0) rows.push_back(k);
    const int nrow = static_cast<int>(rows.size());
    const std::vector<int> widths = {1, 1, 1, 1, 1, 1, 1, 1, 1, 3, 1, 4, 2, 1, 1};
    for (int rest = 0; rest < 4; ++rest) {
        const std::size_t ntask = widths.size() - 3 + static_cast<std::size_t>(rest);
        std::vector<double> out(static_cast<std::size_t>(ldo) * 4, 0.25), ref = out;
        std::vector<small_blas::gathered_sums_task> tasks;
        for (std::size_t t = 0; t < ntask; ++t) {
            small_blas::gathered_sums_task task;
            const int from = static_cast<int>(t % 5);
            task.row = rows.data() + from;
            task.len = t == 5 ? 0 : nrow - from - static_cast<int>(t % 7);
            task.g = g.data();
            task.x = x.data() - 1;
            task.ldx = ldx;
            task.width = widths[t];
            task.out = out.data() + t % 3;  // several tasks add to one output
            tasks.push_back(task);
        }
        small_blas::gathered_sums_queue queue(ldo);
        for (const auto& t : tasks) queue.add(t);
        queue.flush();
        for (const auto& t : tasks) {
            double* o = ref.data() + (t.out - out.data());
            for (int c = 0; c < t.width; ++c) {
                double s = 0.0;
                for (int e = 0; e < t.len; ++e) s += t.g[t.row[e]] * t.x[t.row[e] + c * t.ldx];
                o[c * ldo] += s;
            }
        }
        for (std::size_t k = 0; k < out.size(); ++k) EXPECT_EQ(out[k], ref[k]) << rest << " " << k;
    }
}

}  // namespace
