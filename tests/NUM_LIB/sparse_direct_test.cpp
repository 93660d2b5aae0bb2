// Sparse direct solutions: symmetric positive definite and unsymmetric
// systems in compressed rows against dense LU solutions, reuse of one
// analysis for new values, repeated positions, the error codes and the log.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "imsl.h"
#include "imsl_ls.h"
#include "pardiso_layer.h"
#include "tests/support/memory_limit.h"
#include "tests/support/test_files.h"

namespace {

using namespace pardiso_layer;

// A matrix in one-based compressed rows.
struct csr {
    int n = 0;
    std::vector<int> ia, ja;
    std::vector<double> a;
};

// Dense column-major n x n matrix to compressed rows: the upper triangle
// (diagonal always stored) or the whole matrix (nonzero entries only),
// the columns of a row ascending or, when reversed, descending.
csr to_csr(const std::vector<double>& dense, int n, bool upper, bool reversed = false) {
    csr m;
    m.n = n;
    m.ia.push_back(1);
    for (int i = 0; i < n; ++i) {
        std::vector<int> cols;
        for (int j = upper ? i : 0; j < n; ++j)
            if (dense[i + j * n] != 0.0 || j == i) cols.push_back(j);
        if (reversed) cols = std::vector<int>(cols.rbegin(), cols.rend());
        for (int j : cols) {
            m.ja.push_back(j + 1);
            m.a.push_back(dense[i + j * n]);
        }
        m.ia.push_back(static_cast<int>(m.ja.size()) + 1);
    }
    return m;
}

// Reproducible numbers in (-0.5, 0.5).
struct lcg {
    unsigned s;
    double next() {
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(s >> 8) / 16777216.0 - 0.5;
    }
};

// Symmetric matrix of the given density with a positive, dominant diagonal,
// hence positive definite.
std::vector<double> spd_matrix(int n, double density, unsigned seed) {
    lcg r{seed};
    std::vector<double> d(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < j; ++i)
            if (r.next() + 0.5 < density) d[i + j * n] = d[j + i * n] = r.next();
    for (int i = 0; i < n; ++i) {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) sum += std::abs(d[i + j * n]);
        d[i + i * n] = 1.0 + sum;
    }
    return d;
}

// Unsymmetric matrix of the given density with a dominant diagonal.
std::vector<double> unsymmetric_matrix(int n, double density, unsigned seed) {
    lcg r{seed};
    std::vector<double> d(static_cast<std::size_t>(n) * n, 0.0);
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i)
            if (i != j && r.next() + 0.5 < density) d[i + j * n] = r.next();
    for (int i = 0; i < n; ++i) d[i + i * n] = 2.0 + r.next();
    return d;
}

std::vector<double> rhs(int n) {
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i) b[i] = std::cos(0.7 * i) + 0.1 * i;
    return b;
}

std::vector<double> dense_solve(const std::vector<double>& d, int n, const std::vector<double>& b) {
    std::vector<double> x(n);
    imsl_ls::dlslrg(n, d.data(), n, b.data(), 1, x.data());
    EXPECT_EQ(imsl::iercd(), 0);
    return x;
}

// One handle with its parameters, as a caller keeps them.
struct solver {
    pardiso_handle pt{};
    int iparm[iparm_size] = {};
    int mtype;
    int msglvl = 0;
    explicit solver(int type) : mtype(type) {
        pardisoinit(pt, mtype, iparm);
        iparm[26] = 1;
    }
    int phase(int ph, const csr& m, const std::vector<double>& b, std::vector<double>& x) {
        int error = 99;
        pardiso(pt, 1, 1, mtype, ph, m.n, m.a.data(), m.ia.data(), m.ja.data(), nullptr, 1, iparm, msglvl,
                b.data(), x.data(), error);
        return error;
    }
    int analyse(const csr& m) {
        std::vector<double> b(m.n, 0.0), x(m.n, 0.0);
        return phase(phase_analysis, m, b, x);
    }
    int solve(const csr& m, const std::vector<double>& b, std::vector<double>& x) {
        return phase(phase_factorise_solve, m, b, x);
    }
};

void expect_near_rel(const std::vector<double>& got, const std::vector<double>& want, double tol) {
    ASSERT_EQ(got.size(), want.size());
    double scale = 0.0;
    for (double w : want) scale = std::max(scale, std::abs(w));
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], tol * scale) << i;
}

TEST(SparseDirectInit, DefaultsLeaveOnlyTheCheckToTheCaller) {
    pardiso_handle pt{};
    int iparm[iparm_size];
    for (int& p : iparm) p = -7;
    pardisoinit(pt, mtype_real_spd, iparm);
    for (int k = 1; k <= iparm_size; ++k) {
        const int want = k == 1 ? 1 : k == 8 ? 2 : 0;
        EXPECT_EQ(iparm[k - 1], want) << "iparm(" << k << ")";
    }
    for (void* slot : pt) EXPECT_EQ(slot, nullptr);
}

// Hand-solved systems: [[4, 1], [1, 3]] x = (1, 2) gives x = (1/11, 7/11);
// [[2, 1], [4, 3]] x = (5, 13) gives x = (1, 3), which tells A from A**T.
TEST(SparseDirectSolve, SolvesSmallSystemsByHand) {
    {
        solver s(mtype_real_spd);
        const csr m{2, {1, 3, 4}, {1, 2, 2}, {4.0, 1.0, 3.0}};
        ASSERT_EQ(s.analyse(m), 0);
        const std::vector<double> b{1.0, 2.0};
        std::vector<double> x(2);
        ASSERT_EQ(s.solve(m, b, x), 0);
        EXPECT_NEAR(x[0], 1.0 / 11.0, 1e-15);
        EXPECT_NEAR(x[1], 7.0 / 11.0, 1e-15);
        EXPECT_EQ(b, (std::vector<double>{1.0, 2.0}));
    }
    {
        solver s(mtype_real_unsymmetric);
        const csr m{2, {1, 3, 5}, {2, 1, 1, 2}, {1.0, 2.0, 4.0, 3.0}};
        ASSERT_EQ(s.analyse(m), 0);
        const std::vector<double> b{5.0, 13.0};
        std::vector<double> x(2);
        ASSERT_EQ(s.solve(m, b, x), 0);
        EXPECT_NEAR(x[0], 1.0, 1e-14);
        EXPECT_NEAR(x[1], 3.0, 1e-14);
        EXPECT_EQ(b, (std::vector<double>{5.0, 13.0}));
    }
}

// Against dense LU: a sparse and a full (53 equations, the Schur complement's
// size) positive definite matrix, and unsymmetric matrices with ascending and
// descending columns in their rows.
TEST(SparseDirectSolve, MatchesDenseSolutions) {
    struct c {
        int mtype, n;
        double density;
        bool reversed;
    };
    for (const c& k : {c{2, 40, 0.08, false}, c{2, 53, 1.0, false}, c{11, 60, 0.06, false},
                       c{11, 60, 0.06, true}, c{11, 30, 1.0, true}}) {
        SCOPED_TRACE(std::to_string(k.mtype) + " n " + std::to_string(k.n) + (k.reversed ? " reversed" : ""));
        const std::vector<double> d = k.mtype == 2 ? spd_matrix(k.n, k.density, 11u) : unsymmetric_matrix(k.n, k.density, 5u);
        const csr m = to_csr(d, k.n, k.mtype == 2, k.reversed);
        const std::vector<double> b = rhs(k.n);
        solver s(k.mtype);
        ASSERT_EQ(s.analyse(m), 0);
        EXPECT_GE(s.iparm[17], k.n);
        std::vector<double> x(k.n);
        ASSERT_EQ(s.solve(m, b, x), 0);
        expect_near_rel(x, dense_solve(d, k.n, b), 1e-12);
        EXPECT_EQ(b, rhs(k.n));
        EXPECT_GE(s.iparm[6], 0);
        EXPECT_LE(s.iparm[6], 2);
    }
}

// One analysis, three sets of values on the same pattern; the values of the
// last set were never seen by the analysis.
TEST(SparseDirectSolve, ReusesTheAnalysisForNewValues) {
    for (int mtype : {mtype_real_spd, mtype_real_unsymmetric}) {
        SCOPED_TRACE(mtype);
        const int n = 30;
        std::vector<double> d = mtype == 2 ? spd_matrix(n, 0.1, 3u) : unsymmetric_matrix(n, 0.1, 3u);
        csr m = to_csr(d, n, mtype == 2);
        solver s(mtype);
        ASSERT_EQ(s.analyse(m), 0);
        s.iparm[26] = 0;
        const std::vector<double> b = rhs(n);
        for (int round = 0; round < 3; ++round) {
            // Scale every stored entry by its own factor, keeping symmetry
            // and the dominant diagonal.
            std::vector<double> dn = d;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    if (i != j) dn[i + j * n] *= 1.0 + 0.3 * round * std::sin(1.0 + i + j);
            const csr mn = to_csr(dn, n, mtype == 2);
            ASSERT_EQ(mn.ja, m.ja);
            std::vector<double> x(n);
            ASSERT_EQ(s.solve(mn, b, x), 0);
            expect_near_rel(x, dense_solve(dn, n, b), 1e-12);
        }
    }
}

// A column repeated within a row stands for the sum of its values.
TEST(SparseDirectSolve, SumsRepeatedPositions) {
    // Type 2: [[4, 1], [1, 3]] with the diagonal of row 1 and the (1, 2)
    // entry each split in two.
    {
        solver s(mtype_real_spd);
        const csr m{2, {1, 5, 6}, {1, 1, 2, 2, 2}, {3.0, 1.0, 0.25, 0.75, 3.0}};
        ASSERT_EQ(s.analyse(m), 0);
        std::vector<double> x(2);
        ASSERT_EQ(s.solve(m, {1.0, 2.0}, x), 0);
        EXPECT_NEAR(x[0], 1.0 / 11.0, 1e-15);
        EXPECT_NEAR(x[1], 7.0 / 11.0, 1e-15);
    }
    // Type 11: [[2, 1], [4, 3]] with (2, 1) given three times, out of order.
    {
        solver s(mtype_real_unsymmetric);
        const csr m{2, {1, 3, 7}, {1, 2, 1, 2, 1, 1}, {2.0, 1.0, 1.0, 3.0, 2.5, 0.5}};
        ASSERT_EQ(s.analyse(m), 0);
        std::vector<double> x(2);
        ASSERT_EQ(s.solve(m, {5.0, 13.0}, x), 0);
        EXPECT_NEAR(x[0], 1.0, 1e-14);
        EXPECT_NEAR(x[1], 3.0, 1e-14);
    }
}

// Every failure leaves the solution as it was.
constexpr double untouched = -123.5;

TEST(SparseDirectErrors, RefusesInvalidInput) {
    struct c {
        const char* what;
        int mtype;
        csr m;
    };
    const std::vector<c> cases{
        {"column 0", 11, {2, {1, 3, 4}, {1, 0, 2}, {1, 1, 1}}},
        {"column above n", 11, {2, {1, 2, 4}, {1, 2, 3}, {1, 1, 1}}},
        {"row starts not from 1", 11, {2, {0, 2, 3}, {1, 2}, {1, 1}}},
        {"row starts decreasing", 11, {2, {1, 3, 2}, {1, 2}, {1, 1}}},
        {"entry below the diagonal", 2, {2, {1, 2, 4}, {1, 1, 2}, {1, 1, 1}}},
        {"columns descending", 2, {2, {1, 3, 4}, {2, 1, 2}, {1, 4, 3}}},
    };
    for (const c& k : cases) {
        SCOPED_TRACE(k.what);
        solver s(k.mtype);
        EXPECT_EQ(s.analyse(k.m), error_invalid_input);
        std::vector<double> x(2, untouched);
        EXPECT_EQ(s.solve(k.m, {1.0, 1.0}, x), error_no_analysis);
        EXPECT_EQ(x, std::vector<double>(2, untouched));
    }

    // Arguments outside the calls described.
    const csr good{2, {1, 3, 4}, {1, 2, 2}, {4.0, 1.0, 3.0}};
    const std::vector<double> b{1.0, 2.0};
    std::vector<double> x(2, untouched);
    solver s(mtype_real_spd);
    auto call = [&](int maxfct, int mnum, int mtype, int phase, int n, int nrhs) {
        int error = 99;
        pardiso(s.pt, maxfct, mnum, mtype, phase, n, good.a.data(), good.ia.data(), good.ja.data(), nullptr, nrhs,
                s.iparm, 0, b.data(), x.data(), error);
        return error;
    };
    EXPECT_EQ(call(2, 1, 2, 11, 2, 1), error_invalid_input);
    EXPECT_EQ(call(1, 2, 2, 11, 2, 1), error_invalid_input);
    EXPECT_EQ(call(1, 1, 1, 11, 2, 1), error_invalid_input);
    EXPECT_EQ(call(1, 1, 2, 12, 2, 1), error_invalid_input);
    EXPECT_EQ(call(1, 1, 2, 11, 0, 1), error_invalid_input);
    EXPECT_EQ(call(1, 1, 2, 11, 2, 2), error_invalid_input);

    // At phase 23: another matrix type or order than analysed, or (with the
    // check on) another pattern.
    ASSERT_EQ(call(1, 1, 2, 11, 2, 1), 0);
    EXPECT_EQ(call(1, 1, 11, 23, 2, 1), error_invalid_input);
    EXPECT_EQ(call(1, 1, 2, 23, 1, 1), error_invalid_input);
    csr moved = good;
    moved.ja = {1, 1, 2};
    EXPECT_EQ(s.solve(moved, b, x), error_invalid_input);
    EXPECT_EQ(x, std::vector<double>(2, untouched));
    ASSERT_EQ(s.solve(good, b, x), 0);
    EXPECT_NEAR(x[1], 7.0 / 11.0, 1e-15);
}

TEST(SparseDirectErrors, FactorisationNeedsAGoodAnalysis) {
    const csr good{2, {1, 3, 4}, {1, 2, 2}, {4.0, 1.0, 3.0}};
    const std::vector<double> b{1.0, 2.0};
    std::vector<double> x(2, untouched);
    solver s(mtype_real_spd);
    EXPECT_EQ(s.solve(good, b, x), error_no_analysis);
    // A handle whose first slot the layer never filled.
    int stranger = 0;
    s.pt[0] = &stranger;
    EXPECT_EQ(s.solve(good, b, x), error_no_analysis);
    s.pt = {};
    // A good analysis, then a failed one on the same handle: the first is gone.
    ASSERT_EQ(s.analyse(good), 0);
    const csr bad{2, {1, 3, 4}, {1, 3, 2}, {4.0, 1.0, 3.0}};
    EXPECT_EQ(s.analyse(bad), error_invalid_input);
    EXPECT_EQ(s.solve(good, b, x), error_no_analysis);
    EXPECT_EQ(x, std::vector<double>(2, untouched));
    // A new analysis replaces a good one.
    ASSERT_EQ(s.analyse(good), 0);
    ASSERT_EQ(s.analyse(good), 0);
    ASSERT_EQ(s.solve(good, b, x), 0);
    EXPECT_NEAR(x[0], 1.0 / 11.0, 1e-15);
}

// Singular and indefinite values fail; the same handle then solves good
// values.
TEST(SparseDirectErrors, SingularAndIndefiniteValues) {
    struct c {
        const char* what;
        int mtype;
        csr bad, good;
        int code;
        std::vector<double> b, want;
    };
    const std::vector<c> cases{
        {"type 11 singular", 11, {2, {1, 3, 5}, {1, 2, 1, 2}, {1, 2, 2, 4}},
         {2, {1, 3, 5}, {1, 2, 1, 2}, {2, 1, 4, 3}}, error_singular, {5, 13}, {1, 3}},
        {"type 2 indefinite", 2, {2, {1, 3, 4}, {1, 2, 2}, {1, 2, 1}}, {2, {1, 3, 4}, {1, 2, 2}, {4, 1, 3}},
         error_not_positive_definite, {1, 2}, {1.0 / 11.0, 7.0 / 11.0}},
        {"type 2 zero pivot", 2, {2, {1, 3, 4}, {1, 2, 2}, {1, 1, 1}}, {2, {1, 3, 4}, {1, 2, 2}, {4, 1, 3}},
         error_not_positive_definite, {1, 2}, {1.0 / 11.0, 7.0 / 11.0}},
    };
    for (const c& k : cases) {
        SCOPED_TRACE(k.what);
        solver s(k.mtype);
        ASSERT_EQ(s.analyse(k.bad), 0);
        std::vector<double> x(2, untouched);
        EXPECT_EQ(s.solve(k.bad, k.b, x), k.code);
        EXPECT_EQ(x, std::vector<double>(2, untouched));
        ASSERT_EQ(s.solve(k.good, k.b, x), 0);
        expect_near_rel(x, k.want, 1e-14);
    }
    // A full indefinite matrix of the Schur complement's size (its last
    // diagonal entry made negative).
    const int n = 53;
    std::vector<double> d = spd_matrix(n, 1.0, 17u);
    d[n * n - 1] = -1.0;
    solver s(mtype_real_spd);
    const csr m = to_csr(d, n, true);
    ASSERT_EQ(s.analyse(m), 0);
    std::vector<double> x(n, untouched);
    EXPECT_EQ(s.solve(m, rhs(n), x), error_not_positive_definite);
    EXPECT_EQ(x, std::vector<double>(n, untouched));
}

TEST(SparseDirectErrorsDeathTest, ReportsMemoryThatIsNotThere) {
    if (!test_support::address_cap_works) GTEST_SKIP();
    // A diagonal matrix of three million equations whose arrays exist before
    // the cap; the solver's own copies of them do not fit under it.
    for (int mtype : {mtype_real_spd, mtype_real_unsymmetric}) {
        EXPECT_EXIT(
            {
                const int n = 3000000;
                csr m;
                m.n = n;
                m.ia.resize(n + 1);
                m.ja.resize(n);
                m.a.assign(n, 2.0);
                for (int i = 0; i <= n; ++i) m.ia[i] = i + 1;
                for (int i = 0; i < n; ++i) m.ja[i] = i + 1;
                const std::vector<double> b(n, 1.0);
                std::vector<double> x(n);
                solver s(mtype);
                test_support::cap_address_space(16);
                const int error = s.phase(phase_analysis, m, b, x);
                std::fprintf(stderr, "error %d\n", error);
                std::exit(error == error_out_of_memory ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "error -2");
    }
}

TEST(SparseDirectLog, MessageLevelOneLogsOneLinePerCall) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    const csr m{2, {1, 3, 5}, {1, 2, 1, 2}, {2.0, 1.0, 4.0, 3.0}};
    std::vector<double> x(2);
    solver s(mtype_real_unsymmetric);
    ASSERT_EQ(s.analyse(m), 0);
    ASSERT_EQ(s.solve(m, {5.0, 13.0}, x), 0);
    EXPECT_EQ(log.text(), "");
    s.msglvl = 1;
    ASSERT_EQ(s.analyse(m), 0);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_TRUE(log.has("Sparse solver analysis")) << log.text();
    ASSERT_EQ(s.solve(m, {5.0, 13.0}, x), 0);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_TRUE(log.has("Sparse solver factorisation and solution")) << log.text();
}

// The factorisation libraries reach BLAS and LAPACK by their generic names;
// those must resolve to the build the program itself links, so that one BLAS
// serves the process.
TEST(SparseDirectLibraries, OneBlasInTheProcess) {
    solver s(mtype_real_unsymmetric);
    const csr m{2, {1, 3, 5}, {1, 2, 1, 2}, {2.0, 1.0, 4.0, 3.0}};
    std::vector<double> x(2);
    ASSERT_EQ(s.analyse(m), 0);
    ASSERT_EQ(s.solve(m, {5.0, 13.0}, x), 0);
    std::set<std::string> openblas_dirs, other_dirs;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t at = line.find('/');
        if (at == std::string::npos) continue;
        const std::filesystem::path file(line.substr(at));
        const std::string name = file.filename().string();
        if (name.rfind("libopenblas", 0) == 0) openblas_dirs.insert(file.parent_path().string());
        else if (name.rfind("libblas", 0) == 0 || name.rfind("liblapack", 0) == 0)
            other_dirs.insert(file.parent_path().string());
    }
    EXPECT_LE(openblas_dirs.size(), 1u);
    if (openblas_dirs.size() == 1) {
        for (const std::string& d : other_dirs) EXPECT_EQ(d, *openblas_dirs.begin());
    }
}

}  // namespace
