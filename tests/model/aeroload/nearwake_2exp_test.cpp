// One pass of the near-wake states with two exponential decay functions:
// trailed circulation, axial and tangential split, states and induced
// velocity, checked on small hand-worked rotors.
#include <gtest/gtest.h>

#include <vector>

#include "model/aeroload/aeroload_induction_nearwake.h"

namespace {

namespace nw = aeroload_induction_nearwake;

// Arrays of a rotor of nb blades, nt trailed vortices and np points, with
// both component planes of the states.
struct nearwake_arrays {
    int nb, nt, np;
    std::vector<double> gammael, cos_t, sin_t, fac_x, fac_y, xw_dec, yw_dec, xw_iter, yw_iter, w_iter;
    nearwake_arrays(int b, int t, int p)
        : nb(b), nt(t), np(p), gammael((t + 1) * b, 0.0), cos_t(t * b, 1.0), sin_t(t * b, 0.0),
          fac_x(t * p * b, 0.0), fac_y(t * p * b, 0.0), xw_dec(2 * t * p * b, 0.0),
          yw_dec(2 * t * p * b, 0.0), xw_iter(2 * t * p * b, -77.0), yw_iter(2 * t * p * b, -77.0),
          w_iter(2 * p * b, -77.0) {}
    double& gam(int i, int b) { return gammael[i + (nt + 1) * (b - 1)]; }
    double& tb(std::vector<double>& a, int i, int b) { return a[(i - 1) + nt * (b - 1)]; }
    double& tpb(std::vector<double>& a, int i, int k, int b, int c = 1) {
        return a[(i - 1) + nt * ((k - 1) + np * ((b - 1) + nb * (c - 1)))];
    }
    double& w(int k, int b, int c = 1) { return w_iter[(k - 1) + np * ((b - 1) + nb * (c - 1))]; }
    void run_ax() {
        nw::cal_w_iter_2exp_ax(nb, nt, np, gammael.data(), cos_t.data(), xw_dec.data(), fac_x.data(),
                               yw_dec.data(), fac_y.data(), xw_iter.data(), yw_iter.data(), w_iter.data());
    }
    void run_ax_tan() {
        nw::cal_w_iter_2exp_ax_tan(nb, nt, np, gammael.data(), cos_t.data(), sin_t.data(), xw_dec.data(),
                                   fac_x.data(), yw_dec.data(), fac_y.data(), xw_iter.data(),
                                   yw_iter.data(), w_iter.data());
    }
};

// With unit gains in the X state only and no decayed state, the X state of
// vortex i at any point is the trailed circulation of vortex i.
TEST(NearWake2Exp, TrailedCirculationIsInboardMinusOutboard) {
    nearwake_arrays a(1, 3, 2);
    a.gam(0, 1) = 0.0; a.gam(1, 1) = 2.0; a.gam(2, 1) = 5.0; a.gam(3, 1) = 0.0;
    for (auto& f : a.fac_x) f = 1.0;
    a.run_ax();
    const double expected[3] = {-2.0, -3.0, 5.0};
    for (int k = 1; k <= 2; ++k) {
        for (int i = 1; i <= 3; ++i) {
            EXPECT_DOUBLE_EQ(a.tpb(a.xw_iter, i, k, 1), expected[i - 1]);
            EXPECT_DOUBLE_EQ(a.tpb(a.yw_iter, i, k, 1), 0.0);
        }
        EXPECT_DOUBLE_EQ(a.w(k, 1), 0.0);  // the trailed circulations sum to zero
    }
}

// Hand-worked two-blade pass: states = decayed + gain * dgamma * cos tilt,
// velocity the sum of both states; the second plane is left as it was.
TEST(NearWake2Exp, AxialStatesAndVelocityKeepTheTangentialPlane) {
    nearwake_arrays a(2, 2, 1);
    // blade 1: gammael 0, 4, 0 -> dgamma -4, 4; blade 2: 0, 1, 0 -> -1, 1
    a.gam(1, 1) = 4.0;
    a.gam(1, 2) = 1.0;
    a.tb(a.cos_t, 1, 1) = 0.5; a.tb(a.cos_t, 2, 1) = 1.0;
    a.tb(a.cos_t, 1, 2) = 1.0; a.tb(a.cos_t, 2, 2) = 0.25;
    for (int b = 1; b <= 2; ++b)
        for (int i = 1; i <= 2; ++i) {
            a.tpb(a.fac_x, i, 1, b) = 0.1 * i;
            a.tpb(a.fac_y, i, 1, b) = 0.01 * b;
            a.tpb(a.xw_dec, i, 1, b) = 1.0;
            a.tpb(a.yw_dec, i, 1, b) = 2.0;
            a.tpb(a.xw_dec, i, 1, b, 2) = 1000.0;  // never read
        }
    a.run_ax();
    // blade 1: dgamma_ax = -2, 4
    EXPECT_DOUBLE_EQ(a.tpb(a.xw_iter, 1, 1, 1), 1.0 + 0.1 * -2.0);
    EXPECT_DOUBLE_EQ(a.tpb(a.xw_iter, 2, 1, 1), 1.0 + 0.2 * 4.0);
    EXPECT_DOUBLE_EQ(a.tpb(a.yw_iter, 1, 1, 1), 2.0 + 0.01 * -2.0);
    EXPECT_DOUBLE_EQ(a.tpb(a.yw_iter, 2, 1, 1), 2.0 + 0.01 * 4.0);
    EXPECT_NEAR(a.w(1, 1), 0.8 + 1.8 + 1.98 + 2.04, 1e-14);
    // blade 2: dgamma_ax = -1, 0.25
    EXPECT_NEAR(a.w(1, 2), (1.0 - 0.1) + (1.0 + 0.05) + (2.0 - 0.02) + (2.0 + 0.005), 1e-14);
    // the tangential plane of the caller's arrays keeps its contents
    for (int b = 1; b <= 2; ++b) {
        EXPECT_EQ(a.w(1, b, 2), -77.0);
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(a.tpb(a.xw_iter, i, 1, b, 2), -77.0);
            EXPECT_EQ(a.tpb(a.yw_iter, i, 1, b, 2), -77.0);
        }
    }
    // a second call over the written outputs gives the same values
    const auto w1 = a.w_iter;
    a.run_ax();
    EXPECT_EQ(a.w_iter, w1);
}

// Counts below 1: no blades write nothing, no points touch nothing, no
// trailed vortices give zero velocity and leave the states alone.
TEST(NearWake2Exp, EmptyCounts) {
    struct row { int b, t, p; bool w_zero; };
    const row cases[] = {{0, 2, 2, false}, {-1, 2, 2, false}, {2, 2, 0, false}, {2, 0, 2, true}};
    for (const row& c : cases) {
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<double> g(8, 1.0), ct(8, 1.0), st(8, 1.0), f(16, 1.0), d(32, 1.0);
            std::vector<double> xi(32, -5.0), yi(32, -5.0), w(16, -5.0);
            if (pass == 0)
                nw::cal_w_iter_2exp_ax(c.b, c.t, c.p, g.data(), ct.data(), d.data(), f.data(), d.data(),
                                       f.data(), xi.data(), yi.data(), w.data());
            else
                nw::cal_w_iter_2exp_ax_tan(c.b, c.t, c.p, g.data(), ct.data(), st.data(), d.data(),
                                           f.data(), d.data(), f.data(), xi.data(), yi.data(), w.data());
            for (double v : xi) EXPECT_EQ(v, -5.0);
            for (double v : yi) EXPECT_EQ(v, -5.0);
            const int written = c.w_zero ? c.p * c.b * (pass + 1) : 0;
            for (int n = 0; n < 16; ++n) EXPECT_EQ(w[n], n < written ? 0.0 : -5.0) << c.b << c.t << c.p;
        }
    }
}

// A random-ish rotor: plane 1 of the two-component pass equals the axial
// pass; no sine leaves plane 2 at the decayed states; swapping the tilts
// and the decayed planes swaps the outputs.
TEST(NearWake2Exp, TangentialPassAgainstAxialPass) {
    nearwake_arrays a(3, 4, 3);
    double x = 0.3;
    auto next = [&x]() { x = x * 3.7 - static_cast<int>(x * 3.7) + 0.01; return x - 0.5; };
    for (auto& v : a.gammael) v = next();
    for (int b = 1; b <= 3; ++b) { a.gam(0, b) = 0.0; a.gam(4, b) = 0.0; }
    for (auto& v : a.cos_t) v = next();
    for (auto& v : a.sin_t) v = next();
    for (auto& v : a.fac_x) v = next();
    for (auto& v : a.fac_y) v = next();
    for (auto& v : a.xw_dec) v = next();
    for (auto& v : a.yw_dec) v = next();

    nearwake_arrays ax = a;
    ax.run_ax();
    a.run_ax_tan();
    const std::size_t plane = 4 * 3 * 3;
    for (std::size_t n = 0; n < plane; ++n) {
        EXPECT_DOUBLE_EQ(a.xw_iter[n], ax.xw_iter[n]);
        EXPECT_DOUBLE_EQ(a.yw_iter[n], ax.yw_iter[n]);
    }
    for (std::size_t n = 0; n < 9; ++n) EXPECT_NEAR(a.w_iter[n], ax.w_iter[n], 1e-13);

    nearwake_arrays sw = a;
    std::swap(sw.cos_t, sw.sin_t);
    for (std::size_t n = 0; n < plane; ++n) {
        std::swap(sw.xw_dec[n], sw.xw_dec[n + plane]);
        std::swap(sw.yw_dec[n], sw.yw_dec[n + plane]);
    }
    sw.run_ax_tan();
    for (std::size_t n = 0; n < plane; ++n) {
        EXPECT_DOUBLE_EQ(sw.xw_iter[n], a.xw_iter[n + plane]);
        EXPECT_DOUBLE_EQ(sw.yw_iter[n + plane], a.yw_iter[n]);
    }
    for (std::size_t n = 0; n < 9; ++n) EXPECT_NEAR(sw.w_iter[n + 9], a.w_iter[n], 1e-13);

    nearwake_arrays ns = a;
    for (auto& v : ns.sin_t) v = 0.0;
    ns.run_ax_tan();
    for (int b = 1; b <= 3; ++b)
        for (int k = 1; k <= 3; ++k) {
            double s = 0.0;
            for (int i = 1; i <= 4; ++i) {
                EXPECT_EQ(ns.tpb(ns.xw_iter, i, k, b, 2), ns.tpb(ns.xw_dec, i, k, b, 2));
                EXPECT_EQ(ns.tpb(ns.yw_iter, i, k, b, 2), ns.tpb(ns.yw_dec, i, k, b, 2));
                s += ns.tpb(ns.xw_dec, i, k, b, 2) + ns.tpb(ns.yw_dec, i, k, b, 2);
            }
            EXPECT_NEAR(ns.w(k, b, 2), s, 1e-14);
        }
}

}  // namespace
