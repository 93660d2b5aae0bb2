// Closed-loop aero-servo-elastic system: the open loop of a point coupled
// with the linear controller through the measured outputs and the driven
// inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "COMMON_LIB/system_data.h"
#include "analysis/model_reduction_mod.h"
#include "tests/support/test_files.h"

namespace {

using mat = farray<double, 2>;
using vec = std::vector<double>;  // 1-based: entry 0 unused

// Deterministic entries, scale * sin(1.3 i + 0.7 j + seed), so a failure repeats with the same
// numbers. Different seeds keep the matrices of one case distinct, and scale 0 gives a zero matrix
// of the full shape. With rows or columns 0, as for a controller without states, the array is
// allocated empty and the loops do not run.
mat filled(int rows, int cols, double seed, double scale = 1.0) {
    mat m;
    m.allocate(rows, cols);
    for (int j = 1; j <= cols; ++j)
        for (int i = 1; i <= rows; ++i) m(i, j) = scale * std::sin(1.3 * i + 0.7 * j + seed);
    return m;
}

mat scalar(double x) {
    mat m;
    m.allocate(1, 1);
    m(1, 1) = x;
    return m;
}

// y += m x
void add_product(vec& y, const mat& m, const vec& x) {
    // Adds to y instead of overwriting it, so a sum of several products is built by repeated calls
    // on a vector that starts at zero. y and x need one entry more than the matrix has rows and
    // columns, because entry 0 is unused. A matrix without columns leaves y as it was.
    for (int i = 1; i <= m.size(1); ++i)
        for (int j = 1; j <= m.size(2); ++j) y[i] += m(i, j) * x[j];
}

// Fixed cosine values despite the name; entry 0 stays zero. For n = 0 only that unused entry
// remains.
vec random_vector(int n, double seed) {
    vec v(n + 1, 0.0);
    for (int i = 1; i <= n; ++i) v[i] = std::cos(2.1 * i + seed);
    return v;
}

// Solves g z = r by Gaussian elimination with partial pivoting.
vec solve(mat g, vec r) {
    // g and r are copies, so the elimination overwrites them without touching the caller's system.
    // The matrix must be nonsingular, since a zero pivot is divided by without a check.
    const int n = g.size(1);
    for (int k = 1; k <= n; ++k) {
        int piv = k;
        for (int i = k + 1; i <= n; ++i)
            if (std::abs(g(i, k)) > std::abs(g(piv, k))) piv = i;
        for (int j = 1; j <= n; ++j) std::swap(g(k, j), g(piv, j));
        std::swap(r[k], r[piv]);
        for (int i = k + 1; i <= n; ++i) {
            // The factor is stored before the row update, because the update starts at column k
            // and turns g(i, k) itself into zero.
            const double f = g(i, k) / g(k, k);
            for (int j = k; j <= n; ++j) g(i, j) -= f * g(k, j);
            r[i] -= f * r[k];
        }
    }
    vec z(n + 1, 0.0);
    // Back substitution from the last row up: row i needs the entries of z after i, which are
    // already final at that point.
    for (int i = n; i >= 1; --i) {
        double s = r[i];
        for (int j = i + 1; j <= n; ++j) s -= g(i, j) * z[j];
        z[i] = s / g(i, i);
    }
    return z;
}

// The loop's inputs and results are globals in system_data, so each test sets the dimensions and
// the open-loop and controller matrices before the setup call. The teardown releases the
// closed-loop matrices and resets the verbosity, so that neither carries over to the next test.
class ClosedLoop : public ::testing::Test {
protected:
    void SetUp() override { system_data::verbose = 0; }
    void TearDown() override {
        model_reduction_mod::deallocate_closedloop_matrices();
        system_data::verbose = 0;
    }
    // n, m and p are the plant's states, inputs and outputs, s the aerodynamic sections and nc the
    // controller states. utcl and ztcl hold 1-based positions: with utcl {3, 1} the first
    // controller output drives plant input 3 and the second drives input 1. The index arrays are
    // released before they are allocated with the new lengths.
    static void sizes(int n, int m, int p, int s, int nc, const std::vector<int>& utcl, const std::vector<int>& ztcl) {
        using namespace system_data;
        ndim = n;
        ndim_u = m;
        ndim_y = p;
        naerosections = s;
        ndim_xc = nc;
        ndim_ase = n + nc;
        ndim_utcl = static_cast<int>(utcl.size());
        ndim_ztcl = static_cast<int>(ztcl.size());
        // Rows of the signal output: the measured signals and the controller outputs together. The
        // second output set keeps all p plant outputs.
        ndim_y_ase = ndim_utcl + ndim_ztcl;
        ndim_z_ase = p;
        indx_utcl.deallocate();
        indx_ztcl.deallocate();
        indx_utcl.allocate(ndim_utcl);
        indx_ztcl.allocate(ndim_ztcl);
        for (int i = 1; i <= ndim_utcl; ++i) indx_utcl(i) = utcl[i - 1];
        for (int i = 1; i <= ndim_ztcl; ++i) indx_ztcl(i) = ztcl[i - 1];
    }
};

// Traced by hand: I - Fz Dc = 1 - 0.5 * 0.5 = 0.75, so z = (3 x + 0.5 * 2 xc + 0.5 u) / 0.75 = 4 x
// + 4/3 xc + 2/3 u. Then uc = 2 xc + 0.5 z = 2 x + 8/3 xc + 1/3 u, and the state row becomes -x +
// 2 (u + uc) = 3 x + 16/3 xc + 8/3 u.
TEST_F(ClosedLoop, OneByOneExample) {
    using namespace system_data;
    sizes(1, 1, 1, 1, 1, {1}, {1});
    amat = scalar(-1.0);
    bmat = scalar(2.0);
    cmat = scalar(3.0);
    dmat = scalar(0.5);
    acmat = scalar(-4.0);
    bcmat = scalar(1.0);
    ccmat = scalar(2.0);
    dcmat = scalar(0.5);
    bvmat = filled(1, 3, 0.0, 0.0);
    bvmat_loc_v = filled(1, 3, 0.0, 0.0);
    dvmat = filled(1, 3, 0.0, 0.0);
    dvmat(1, 1) = 0.25;
    dvmat_loc_v = filled(1, 3, 0.0, 0.0);
    // Set beforehand so that the check after the call shows that a successful setup clears the
    // flag.
    model_reduction_mod::model_red_error = true;
    model_reduction_mod::setup_closedloop_matrices();
    EXPECT_FALSE(model_reduction_mod::model_red_error);
    const double tol = 1e-14;
    EXPECT_NEAR(amat_ase(1, 1), 3.0, tol);
    EXPECT_NEAR(amat_ase(1, 2), 16.0 / 3.0, tol);
    EXPECT_NEAR(amat_ase(2, 1), 4.0, tol);
    EXPECT_NEAR(amat_ase(2, 2), -8.0 / 3.0, tol);
    EXPECT_NEAR(bmat_ase(1, 1), 8.0 / 3.0, tol);
    EXPECT_NEAR(bmat_ase(2, 1), 2.0 / 3.0, tol);
    EXPECT_NEAR(cmat_ase(1, 1), 4.0, tol);
    EXPECT_NEAR(cmat_ase(1, 2), 4.0 / 3.0, tol);
    EXPECT_NEAR(cmat_ase(2, 1), 2.0, tol);
    EXPECT_NEAR(cmat_ase(2, 2), 8.0 / 3.0, tol);
    EXPECT_NEAR(dmat_ase(1, 1), 2.0 / 3.0, tol);
    EXPECT_NEAR(dmat_ase(2, 1), 1.0 / 3.0, tol);
    EXPECT_NEAR(emat_ase(1, 1), 4.0, tol);
    EXPECT_NEAR(emat_ase(1, 2), 4.0 / 3.0, tol);
    EXPECT_NEAR(fmat_ase(1, 1), 2.0 / 3.0, tol);
    // The wind entry 0.25 passes through the same loop: z = 0.25 / 0.75 = 1/3 and uc = 0.5 / 3 =
    // 1/6. The plant output then gets 0.25 + 0.5 / 6 = 1/3.
    EXPECT_NEAR(dvmat_ase(1, 1), 1.0 / 3.0, tol);
    EXPECT_NEAR(dvmat_ase(2, 1), 1.0 / 6.0, tol);
    EXPECT_NEAR(fvmat_ase(1, 1), 1.0 / 3.0, tol);
    EXPECT_EQ(fvmat_ase(1, 2), 0.0);
    EXPECT_EQ(bvmat_loc_v_ase.size(2), 3);
}

struct loop_case {
    const char* name;
    int n, m, p, s, nc;
    std::vector<int> utcl, ztcl;
    bool dc_zero;    // strictly proper controller
    bool feed_zero;  // no feed-through from the plant inputs
};

// Every matrix of the closed loop against the loop solved directly for one
// state and input vector: z from (I - Fz Dc) z = E x + Fz Cc xc + F u + ...,
// uc = Cc xc + Dc z added to the plant inputs.
TEST_F(ClosedLoop, AgreesWithTheLoopSolvedDirectly) {
    // The unordered index lists would expose a mix-up of controller channel and plant channel. The
    // last case leaves three of its five inputs undriven, and the third has only the direct gain
    // Dc, with empty matrices for the controller states.
    const loop_case cases[] = {
        {"general", 3, 4, 5, 1, 2, {3, 1}, {5, 2, 4}, false, false},
        {"strictly proper", 3, 4, 5, 2, 2, {3, 1}, {5, 2, 4}, true, false},
        {"no controller states", 4, 3, 3, 1, 0, {2}, {3, 1}, false, false},
        {"no feed-through", 3, 4, 5, 1, 2, {1, 2}, {1, 2}, false, true},
        {"first inputs of five", 2, 5, 3, 1, 1, {1, 2}, {1, 2}, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        using namespace system_data;
        sizes(c.n, c.m, c.p, c.s, c.nc, c.utcl, c.ztcl);
        const int mu = ndim_utcl, pz = ndim_ztcl, nw = 3 * c.s;
        amat = filled(c.n, c.n, 0.1);
        bmat = filled(c.n, c.m, 0.2);
        bvmat = filled(c.n, 3, 0.3);
        bvmat_loc_v = filled(c.n, nw, 0.4);
        cmat = filled(c.p, c.n, 0.5);
        dmat = filled(c.p, c.m, 0.6, c.feed_zero ? 0.0 : 0.4);
        dvmat = filled(c.p, 3, 0.7);
        dvmat_loc_v = filled(c.p, nw, 0.8);
        acmat = filled(c.nc, c.nc, 0.9);
        bcmat = filled(c.nc, pz, 1.0);
        ccmat = filled(mu, c.nc, 1.1);
        dcmat = filled(mu, pz, 1.2, c.dc_zero ? 0.0 : 0.5);
        model_reduction_mod::setup_closedloop_matrices();
        // Ends the whole test here, since the direct solution below divides by pivots of the same
        // matrix I - Fz Dc.
        ASSERT_FALSE(model_reduction_mod::model_red_error);

        const vec x = random_vector(c.n, 0.1), xc = random_vector(c.nc, 0.2), u = random_vector(c.m, 0.3),
                  v = random_vector(3, 0.4), w = random_vector(nw, 0.5);
        // The loop solved directly.
        mat g;
        g.allocate(pz, pz);
        vec rhs(pz + 1, 0.0);
        vec uc0(mu + 1, 0.0);  // Cc xc
        add_product(uc0, ccmat, xc);
        for (int i = 1; i <= pz; ++i) {
            // Fz consists of the rows indx_ztcl and the columns indx_utcl of dmat. In the general
            // case i = 1 and k = 1 pick dmat(5, 3).
            const int yi = indx_ztcl(i);
            for (int j = 1; j <= pz; ++j) {
                double fzdc = 0.0;
                for (int k = 1; k <= mu; ++k) fzdc += dmat(yi, indx_utcl(k)) * dcmat(k, j);
                g(i, j) = (i == j ? 1.0 : 0.0) - fzdc;
            }
            double r = 0.0;
            for (int k = 1; k <= c.n; ++k) r += cmat(yi, k) * x[k];
            for (int k = 1; k <= c.m; ++k) r += dmat(yi, k) * u[k];
            // Only the Cc xc part of the controller output belongs on the right-hand side; the Dc
            // z part depends on the unknown z and is already in g.
            for (int k = 1; k <= mu; ++k) r += dmat(yi, indx_utcl(k)) * uc0[k];
            for (int k = 1; k <= 3; ++k) r += dvmat(yi, k) * v[k];
            for (int k = 1; k <= nw; ++k) r += dvmat_loc_v(yi, k) * w[k];
            rhs[i] = r;
        }
        const vec z = solve(g, rhs);
        vec uc = uc0;
        add_product(uc, dcmat, z);
        vec utot = u;
        // The controller output is added to the external input, so a driven channel still responds
        // to u. Undriven channels keep u alone.
        for (int k = 1; k <= mu; ++k) utot[indx_utcl(k)] += uc[k];
        vec xdot(c.n + 1, 0.0), xcdot(c.nc + 1, 0.0), y(c.p + 1, 0.0);
        add_product(xdot, amat, x);
        add_product(xdot, bmat, utot);
        add_product(xdot, bvmat, v);
        add_product(xdot, bvmat_loc_v, w);
        add_product(xcdot, acmat, xc);
        add_product(xcdot, bcmat, z);
        add_product(y, cmat, x);
        add_product(y, dmat, utot);
        add_product(y, dvmat, v);
        add_product(y, dvmat_loc_v, w);

        // The closed loop.
        vec xx(c.n + c.nc + 1, 0.0);
        // Closed-loop state order: the plant states first, then the controller states. The
        // derivative dx is split the same way below.
        for (int k = 1; k <= c.n; ++k) xx[k] = x[k];
        for (int k = 1; k <= c.nc; ++k) xx[c.n + k] = xc[k];
        vec dx(c.n + c.nc + 1, 0.0), sig(pz + mu + 1, 0.0), yy(c.p + 1, 0.0);
        auto apply = [&](vec& out, const mat& ms, const mat& mu_, const mat& mv, const mat& mw) {
            add_product(out, ms, xx);
            add_product(out, mu_, u);
            add_product(out, mv, v);
            add_product(out, mw, w);
        };
        apply(dx, amat_ase, bmat_ase, bvmat_ase, bvmat_loc_v_ase);
        // The signal vector holds z in entries 1 to pz and uc after them, in the general case
        // three measurements followed by two controller outputs.
        apply(sig, cmat_ase, dmat_ase, dvmat_ase, dvmat_loc_v_ase);
        apply(yy, emat_ase, fmat_ase, fvmat_ase, fvmat_loc_v_ase);
        const double tol = 1e-12;
        for (int k = 1; k <= c.n; ++k) EXPECT_NEAR(dx[k], xdot[k], tol);
        for (int k = 1; k <= c.nc; ++k) EXPECT_NEAR(dx[c.n + k], xcdot[k], tol);
        for (int k = 1; k <= pz; ++k) EXPECT_NEAR(sig[k], z[k], tol);
        for (int k = 1; k <= mu; ++k) EXPECT_NEAR(sig[pz + k], uc[k], tol);
        for (int k = 1; k <= c.p; ++k) EXPECT_NEAR(yy[k], y[k], tol);
        // Shapes of the twelve matrices.
        EXPECT_EQ(amat_ase.size(1), c.n + c.nc);
        EXPECT_EQ(cmat_ase.size(1), pz + mu);
        EXPECT_EQ(emat_ase.size(2), c.n + c.nc);
        EXPECT_EQ(fvmat_loc_v_ase.size(2), nw);
        // Exact equality is intended: the feedback reaches the plant block only through terms with
        // the factor Dc, which are zero here. The controller still acts on the plant through Cc
        // xc, outside this block.
        if (c.dc_zero) {
            // Strictly proper: the plant block is the open loop's.
            for (int j = 1; j <= c.n; ++j)
                for (int i = 1; i <= c.n; ++i) EXPECT_EQ(amat_ase(i, j), amat(i, j));
        }
    }
}

TEST_F(ClosedLoop, SingularFeedbackIsReportedByTheFlag) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    using namespace system_data;
    verbose = 2;
    sizes(1, 1, 1, 1, 1, {1}, {1});
    amat = scalar(-1.0);
    bmat = scalar(2.0);
    cmat = scalar(3.0);
    dmat = scalar(2.0);
    acmat = scalar(-4.0);
    bcmat = scalar(1.0);
    ccmat = scalar(2.0);
    dcmat = scalar(0.5);  // Fz Dc = 1
    bvmat = filled(1, 3, 0.0);
    bvmat_loc_v = filled(1, 3, 0.0);
    dvmat = filled(1, 3, 0.0);
    dvmat_loc_v = filled(1, 3, 0.0);
    model_reduction_mod::setup_closedloop_matrices();
    EXPECT_TRUE(model_reduction_mod::model_red_error);
    // The result matrices are allocated even when the setup fails, so allocation says nothing
    // about success; the flag has to be read.
    EXPECT_TRUE(amat_ase.allocated());
    // Verbosity 2 would give a timing line after a successful setup, but the failed one writes
    // none.
    EXPECT_EQ(log.count("Time used for setting up first order equations:"), 0);
    // A good controller afterwards clears the flag.
    dcmat = scalar(0.25);
    // Fz Dc is now 2 * 0.25 = 0.5, so the loop can be solved again without releasing anything in
    // between.
    model_reduction_mod::setup_closedloop_matrices();
    EXPECT_FALSE(model_reduction_mod::model_red_error);
}

TEST_F(ClosedLoop, NewShapesEachCallTimingLineAndRelease) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    using namespace system_data;
    model_reduction_mod::deallocate_closedloop_matrices();  // nothing allocated: nothing happens
    EXPECT_FALSE(amat_ase.allocated());
    // The state count goes from 5 to 3 to 4, so the setup must replace matrices left by the
    // previous call with both smaller and larger ones.
    for (int nc : {2, 0, 1}) {
        for (int v : {0, 1, 2}) {
            verbose = v;
            sizes(3, 2, 2, 1, nc, {1, 2}, {1, 2});
            amat = filled(3, 3, 0.1);
            bmat = filled(3, 2, 0.2);
            bvmat = filled(3, 3, 0.3);
            bvmat_loc_v = filled(3, 3, 0.4);
            cmat = filled(2, 3, 0.5);
            // With factors 0.2 and 0.3 each entry of Fz Dc is at most 2 * 0.2 * 0.3 = 0.12 in
            // size, so I - Fz Dc stays diagonally dominant and no call fails.
            dmat = filled(2, 2, 0.6, 0.2);
            dvmat = filled(2, 3, 0.7);
            dvmat_loc_v = filled(2, 3, 0.8);
            acmat = filled(nc, nc, 0.9);
            bcmat = filled(nc, 2, 1.0);
            ccmat = filled(2, nc, 1.1);
            dcmat = filled(2, 2, 1.2, 0.3);
            model_reduction_mod::setup_closedloop_matrices();
            EXPECT_EQ(amat_ase.size(1), 3 + nc);
            EXPECT_EQ(amat_ase.size(2), 3 + nc);
            EXPECT_EQ(cmat_ase.size(2), 3 + nc);
        }
    }
    const auto lines = log.lines();
    // Nine calls but three lines: one for each controller size, at the highest of the three
    // verbosity levels.
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& l : lines) {
        // A search limited to position 0 makes this a prefix test. The prefix has 47 characters,
        // and the length check fixes the remainder at 15 whatever time was measured.
        EXPECT_EQ(l.rfind("Time used for setting up first order equations:", 0), 0u);
        EXPECT_EQ(l.size(), 47u + 12u + 3u);
    }
    model_reduction_mod::deallocate_closedloop_matrices();
    for (auto* m : {&amat_ase, &bmat_ase, &bvmat_ase, &bvmat_loc_v_ase, &cmat_ase, &dmat_ase, &dvmat_ase,
                    &dvmat_loc_v_ase, &emat_ase, &fmat_ase, &fvmat_ase, &fvmat_loc_v_ase})
        EXPECT_FALSE(m->allocated());
}

}  // namespace
