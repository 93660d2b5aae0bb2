/*
 * Exercises an index sort, real Fourier transforms, a bounded least-squares solver and a
 * constrained minimiser against hand-worked results. Errors travel through one global code, set in
 * imsl_error_transfer_ and read by imsl::iercd(), so tests preset it before the calls they judge.
 * The transforms share a second global, fft_descriptor: dfftri sets it up for one length, and
 * df2trf and df2trb then rely on it, while dfftrf needs no such call first. solve_ls answers the
 * least-squares solver's requests for residuals and Jacobians until a negative one ends the loop;
 * dnconf instead calls a plain function itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsortqx.h"
#include "fft_mkl.h"
#include "imsl.h"
#include "imsl_opt.h"

namespace {

// ---- Sort with a permutation index --------------------------------------------

TEST(Dsortqx, PermutationAscendingAndDescendingWithStableTies) {
    // indx[k] is the 1-based place in x of the value that comes k-th: {3, 1, 2} ascending gives
    // {2, 3, 1}, as 1 is second, 2 third and 3 first.
    struct scase {
        const char* order;
        std::vector<double> x;
        std::vector<int> indx;
    };
    // Ties keep input order in both directions, so descending is not the ascending index reversed:
    // {2, 1, 2, 1} gives {1, 3, 2, 4}, not {3, 1, 4, 2}. The "x" and " " cases expect descending
    // order.
    const scase cases[] = {
        {"A", {3, 1, 2}, {2, 3, 1}},        {"D", {3, 1, 2}, {1, 3, 2}},
        {"a", {2, 1, 2, 1}, {2, 4, 1, 3}},  {"D", {2, 1, 2, 1}, {1, 3, 2, 4}},
        {"d", {2, 1, 2, 1}, {1, 3, 2, 4}},  {"x", {1, 2}, {2, 1}},
        {" ", {1, 2}, {2, 1}},              {"Ascending", {5.5}, {1}},
    };
    for (const auto& c : cases) {
        std::vector<double> x = c.x;
        std::vector<int> indx(x.size(), 0);
        // Starting from a non-zero code makes the check for 0 below prove that a successful sort
        // clears it.
        imsl_error_transfer_ = 99;
        dsortqx(c.order, static_cast<int>(x.size()), x.data(), 1, indx.data());
        EXPECT_EQ(indx, c.indx) << c.order;
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(imsl::iercd(), 0);
    }
    // A count of zero is valid even with null data, while a negative one gives code -2; neither
    // may write to the index.
    int untouched[2] = {7, 7};
    dsortqx("A", 0, nullptr, 1, untouched);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(imsl::iercd(), 0);
    dsortqx("A", -1, nullptr, 1, untouched);
    EXPECT_EQ(untouched[0], 7);
    EXPECT_EQ(imsl::iercd(), -2);
    // The last call left -2 in the global code, which would otherwise reach later tests in the
    // same process.
    imsl_error_transfer_ = 0;
}

// ---- Real FFT -------------------------------------------------------------------

TEST(RealFft, FullAndPackedLayouts) {
    imsl_error_transfer_ = 0;
    const double x4[] = {1, 2, 3, 4};
    double full[6] = {}, back[4] = {}, work = 0;
    fft_mkl::dfftri(4, &work);
    fft_mkl::df2trf(4, x4, full, &work);
    // Real and imaginary parts alternate for n/2 + 1 terms. The middle term is 1 - 2i - 3 + 4i =
    // -2 + 2i, which also fixes the negative exponent of the forward transform.
    const double want_full[] = {10, 0, -2, 2, -2, 0};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(full[k], want_full[k], 1e-14) << k;
    fft_mkl::df2trb(4, full, back, &work);
    // Neither direction scales, so a round trip multiplies the input by n, here 4.
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(back[k], 4 * x4[k], 1e-13);
    EXPECT_EQ(full[2], -2);  // the backward input is left intact
    EXPECT_EQ(x4[0], 1);

    double packed[6] = {};
    fft_mkl::dfftrf(4, x4, packed);
    // The packed layout drops the two imaginary parts that vanish for even n, those of the first
    // and last terms, and so moves the rest down one place.
    const double want_packed[] = {10, -2, 2, -2, 0, 0};
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(packed[k], want_packed[k], 1e-14) << k;

    const double x3[] = {1, 2, 3};
    double f3[4] = {};
    fft_mkl::dfftri(3, &work);
    fft_mkl::df2trf(3, x3, f3, &work);
    const double s = std::sqrt(3.0) / 2;
    const double want3[] = {6, 0, -1.5, s};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(f3[k], want3[k], 1e-14) << k;
    fft_mkl::dfftrf(3, x3, f3);
    // Only three values are packed for n = 3. The fourth slot still reads s, the value the full
    // layout put there in the call before.
    const double want3p[] = {6, -1.5, s, s};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(f3[k], want3p[k], 1e-14) << k;

    const double x2[] = {5, 2};
    double f2[4] = {};
    fft_mkl::dfftrf(2, x2, f2);
    const double want2[] = {7, 3, 0, 0};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(f2[k], want2[k], 1e-14) << k;
    const double x1[] = {4.5};
    // Filled with 9 so that the zero expected in the second slot must have been written by the
    // transform, even for length 1.
    double f1[2] = {9, 9};
    fft_mkl::dfftrf(1, x1, f1);
    EXPECT_EQ(f1[0], 4.5);
    EXPECT_EQ(f1[1], 0.0);
    EXPECT_EQ(imsl::iercd(), 0);
}

TEST(RealFft, LongerSequenceRoundTripAndReplacedDescriptor) {
    imsl_error_transfer_ = 0;
    double work = 0;
    std::vector<double> x(17), c(18), y(17);
    for (int j = 0; j < 17; ++j) x[static_cast<std::size_t>(j)] = std::sin(0.3 * j) + 0.1 * j;
    fft_mkl::dfftri(17, &work);
    fft_mkl::dfti_descriptor_handle first = fft_mkl::fft_descriptor;
    fft_mkl::dfftri(17, &work);
    EXPECT_NE(fft_mkl::fft_descriptor, nullptr);
    (void)first;  // released by the second initialisation
    fft_mkl::df2trf(17, x.data(), c.data(), &work);
    // R(1) against the direct sum.
    double r1 = 0;
    for (int j = 0; j < 17; ++j) r1 += x[static_cast<std::size_t>(j)] * std::cos(2 * M_PI * j / 17);
    EXPECT_NEAR(c[2], r1, 1e-12);
    fft_mkl::df2trb(17, c.data(), y.data(), &work);
    // The tolerance is wider than for the short cases because the values are larger after the
    // factor of 17 and more rounding adds up.
    for (int j = 0; j < 17; ++j) EXPECT_NEAR(y[static_cast<std::size_t>(j)], 17 * x[static_cast<std::size_t>(j)], 1e-11);
    EXPECT_EQ(imsl::iercd(), 0);
}

TEST(RealFft, FailuresSetTheErrorCodeAndLeaveTheOutput) {
    imsl_error_transfer_ = 0;
    double work = 0;
    fft_mkl::dfftri(0, &work);
    EXPECT_EQ(imsl::iercd(), fft_mkl::dfti_invalid_configuration);
    // With no descriptor left behind, the transform below has to report a bad descriptor instead
    // of reusing an earlier length.
    EXPECT_EQ(fft_mkl::fft_descriptor, nullptr);
    imsl_error_transfer_ = 0;
    const double x[] = {1, 2};
    double c[4] = {7, 7, 7, 7};
    fft_mkl::df2trf(2, x, c, &work);
    EXPECT_EQ(imsl::iercd(), fft_mkl::dfti_bad_descriptor);
    EXPECT_EQ(c[0], 7);
    // Without this reset the check for a non-zero code below would pass on the error left by
    // df2trf.
    imsl_error_transfer_ = 0;
    fft_mkl::dfftrf(0, x, c);
    EXPECT_NE(imsl::iercd(), 0);
    EXPECT_EQ(c[0], 7);
    // A later initialisation works again.
    imsl_error_transfer_ = 0;
    fft_mkl::dfftrf(2, x, c);
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_EQ(c[0], 3);
    EXPECT_EQ(c[1], -1);
}

// ---- Bounded least squares and DNCONF -------------------------------------------

// Drives the reverse-communication solver on a residual function.
template <class F>
int solve_ls(int n, int m, std::vector<double>& x, std::vector<double> lw, std::vector<double> up, F resid,
             int iter1 = 200) {
    const double eps[6] = {1e-10, 1e-10, 1e-10, 1e-12, 1e-14, 1e-10};
    imsl_opt::trnlspbc_handle h = nullptr;
    // x is handed over only here, yet the residuals below are taken at its current values: the
    // solver moves the point through this pointer. The vector must therefore not be resized before
    // the handle is deleted.
    EXPECT_EQ(imsl_opt::dtrnlspbc_init(h, n, m, x.data(), lw.data(), up.data(), eps, iter1, 100, 100.0),
              imsl_opt::tr_success);
    std::vector<double> f(static_cast<std::size_t>(m)), jac(static_cast<std::size_t>(m * n)), xp;
    int req = 0;
    // The bound keeps a solver that never finishes from hanging the test; req is then returned
    // without being negative.
    for (int guard = 0; guard < 100000; ++guard) {
        EXPECT_EQ(imsl_opt::dtrnlspbc_solve(h, f.data(), jac.data(), req), imsl_opt::tr_success);
        if (req < 0) break;
        if (req == 1) resid(x, f);
        if (req == 2) {
            std::vector<double> f0(static_cast<std::size_t>(m)), f1(static_cast<std::size_t>(m));
            resid(x, f0);
            for (int j = 0; j < n; ++j) {
                xp = x;
                xp[static_cast<std::size_t>(j)] += 1e-7;
                resid(xp, f1);
                // Forward differences, stored column by column with m rows each. In the line fit,
                // the slope's derivative at t = 2 (j = 1, i = 2) goes to jac[1 * 4 + 2] and is
                // about 2.
                for (int i = 0; i < m; ++i)
                    jac[static_cast<std::size_t>(j * m + i)] = (f1[static_cast<std::size_t>(i)] - f0[static_cast<std::size_t>(i)]) / 1e-7;
            }
        }
    }
    EXPECT_EQ(imsl_opt::dtrnlspbc_delete(h), imsl_opt::tr_success);
    return req;
}

TEST(BoundedLeastSquares, LineFitWithAndWithoutActiveBound) {
    // Points (0,0), (1,1), (2,1), (3,3): the normal equations give y = -0.1 + 0.9 t.
    const double t[] = {0, 1, 2, 3}, y[] = {0, 1, 1, 3};
    auto resid = [&](const std::vector<double>& x, std::vector<double>& f) {
        for (int i = 0; i < 4; ++i) f[static_cast<std::size_t>(i)] = x[0] + x[1] * t[i] - y[i];
    };
    std::vector<double> x{5, -5};
    int req = solve_ls(2, 4, x, {-10, -10}, {10, 10}, resid);
    EXPECT_LT(req, 0);
    // A stop code of -1 means the iteration limit was hit, as the one-iteration run in the next
    // test shows.
    EXPECT_NE(req, -1);
    EXPECT_NEAR(x[0], -0.1, 1e-6);
    EXPECT_NEAR(x[1], 0.9, 1e-6);
    // With the slope at most 0.5 the best intercept is mean(y) - 0.5 mean(t) = 0.5.
    x = {0, 0};
    req = solve_ls(2, 4, x, {-10, -10}, {10, 0.5}, resid);
    EXPECT_NE(req, -1);
    EXPECT_NEAR(x[1], 0.5, 1e-9);
    EXPECT_NEAR(x[0], 0.5, 1e-6);
}

TEST(BoundedLeastSquares, ExponentialFitAndIterationLimit) {
    // y = 2 exp(-0.5 t) exactly.
    auto resid = [](const std::vector<double>& x, std::vector<double>& f) {
        for (int i = 0; i < 5; ++i) f[static_cast<std::size_t>(i)] = x[0] * std::exp(x[1] * i) - 2 * std::exp(-0.5 * i);
    };
    std::vector<double> x{1, 0};
    int req = solve_ls(2, 5, x, {-100, -100}, {100, 100}, resid);
    EXPECT_NE(req, -1);
    EXPECT_NEAR(x[0], 2, 1e-6);
    EXPECT_NEAR(x[1], -0.5, 1e-6);
    x = {1, 0};
    EXPECT_EQ(solve_ls(2, 5, x, {-100, -100}, {100, 100}, resid, 1), -1);
    // Invalid set-up is refused.
    imsl_opt::trnlspbc_handle h = nullptr;
    const double eps[6] = {1e-5, 1e-5, 1e-5, 1e-5, 1e-5, 1e-5};
    // The lower bound 1 lies above the upper bound 0, so no point is feasible; a solve on the
    // resulting handle is refused too.
    double lw[1] = {1}, up[1] = {0}, xx[1] = {0};
    EXPECT_EQ(imsl_opt::dtrnlspbc_init(h, 1, 1, xx, lw, up, eps, 10, 10, 1.0), imsl_opt::tr_invalid_option);
    int req2 = 0;
    double f[1], j[1];
    EXPECT_EQ(imsl_opt::dtrnlspbc_solve(h, f, j, req2), imsl_opt::tr_invalid_option);
}

// Evaluations counted across the three problem functions below. It is a global because dnconf is
// given plain function pointers, which cannot carry state of their own.
int calls = 0;

// g1 = x1 + x2 - 3, f = x1 - 2 x2: zero residual at (2, 1).
void linear_problem(const int&, const int&, const int&, const double* x, const int* active, double& f, double* g) {
    ++calls;
    EXPECT_EQ(active[0], -1);
    g[0] = x[0] + x[1] - 3;
    f = x[0] - 2 * x[1];
}

// Rosenbrock's valley as a constraint and an objective: zero at (1, 1).
void valley(const int&, const int&, const int&, const double* x, const int*, double& f, double* g) {
    ++calls;
    // The squares of g and f add up to Rosenbrock's function, 100 (x2 - x1^2)^2 + (1 - x1)^2.
    g[0] = 10 * (x[1] - x[0] * x[0]);
    f = 1 - x[0];
}

// No constraints: f = x1 - 3 alone.
void objective_only(const int&, const int&, const int&, const double* x, const int*, double& f, double*) {
    ++calls;
    // The last parameter stays unnamed and unwritten, as there is no constraint value to return.
    f = x[0] - 3;
}

TEST(Dnconf, EqualityConstrainedProblems) {
    imsl_error_transfer_ = 0;
    const double guess[] = {0, 0}, lb[] = {-10, -10}, ub[] = {10, 10}, scale[] = {1, 1};
    double x[2] = {}, f = 9;
    imsl_opt::dnconf(&linear_problem, 1, 1, 2, guess, 0, lb, ub, scale, 3, 100, x, f);
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_NEAR(x[0], 2, 1e-5);
    EXPECT_NEAR(x[1], 1, 1e-5);
    // The returned f must belong to the returned x and not to an earlier trial point, hence the
    // much tighter tolerance.
    EXPECT_NEAR(f, x[0] - 2 * x[1], 1e-12);

    // The bound x2 <= 0.5 is active: then x1 = 1.75 and f = 0.75.
    const double ub2[] = {10, 0.5};
    // Constraint and objective are balanced as equal least-squares residuals: with x2 = 0.5 they
    // are x1 - 2.5 and x1 - 1, whose squares sum to a minimum at x1 = 1.75. The constraint is then
    // missed by 0.75.
    imsl_opt::dnconf(&linear_problem, 1, 1, 2, guess, 0, lb, ub2, scale, 3, 100, x, f);
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_NEAR(x[1], 0.5, 1e-9);
    EXPECT_NEAR(x[0], 1.75, 1e-4);
    EXPECT_NEAR(f, 0.75, 1e-4);

    // Without constraints the objective alone is minimised within the bounds.
    const double lb1[] = {0}, ub1[] = {2}, g1[] = {0.5}, s1[] = {1};
    double x1[1] = {};
    // The result shows that the square of f is minimised: on [0, 2] the smallest f would be -3 at
    // x1 = 0, but the f nearest zero is -1 at x1 = 2.
    imsl_opt::dnconf(&objective_only, 0, 0, 1, g1, 0, lb1, ub1, s1, 3, 100, x1, f);
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_NEAR(x1[0], 2, 1e-9);
    EXPECT_NEAR(f, -1, 1e-9);

    const double start[] = {-1.2, 1};
    imsl_opt::dnconf(&valley, 1, 1, 2, start, 0, lb, ub, scale, 3, 100, x, f);
    EXPECT_EQ(imsl::iercd(), 0);
    EXPECT_NEAR(x[0], 1, 1e-3);
    // Along the valley x2 = x1^2, so near 1 an error in x1 appears about doubled in x2, hence
    // twice the tolerance.
    EXPECT_NEAR(x[1], 1, 2e-3);
}

TEST(Dnconf, FailuresAreReportedThroughTheErrorCode) {
    const double start[] = {-1.2, 1}, lb[] = {-10, -10}, ub[] = {10, 10}, scale[] = {1, 1};
    double x[2] = {5, 5}, f = 9;
    calls = 0;
    imsl_error_transfer_ = 0;
    testing::internal::CaptureStdout();
    // Two constraints of which one is an equality leave an inequality, which is refused before the
    // problem is evaluated once; x and f keep their presets.
    imsl_opt::dnconf(&valley, 2, 1, 2, start, 0, lb, ub, scale, 3, 100, x, f);
    EXPECT_EQ(imsl::iercd(), 1);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(x[0], 5);
    EXPECT_EQ(f, 9);
    // One iteration cannot reach the bottom of the valley.
    imsl_error_transfer_ = 0;
    imsl_opt::dnconf(&valley, 1, 1, 2, start, 0, lb, ub, scale, 3, 1, x, f);
    EXPECT_EQ(imsl::iercd(), 4);
    // No variables: the solver cannot be set up; the point is untouched.
    imsl_error_transfer_ = 0;
    imsl_opt::dnconf(&valley, 0, 0, 0, start, 0, lb, ub, scale, 3, 100, x, f);
    EXPECT_EQ(imsl::iercd(), 2);
    // One capture spans all three calls, so both messages are looked for in the same text.
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(" Sorry, DNCONF can presently only solve with equality constraints"), std::string::npos);
    EXPECT_NE(out.find(" Error in DTNLSPBC_INIT"), std::string::npos);
    imsl_error_transfer_ = 0;
}

}  // namespace
