// The decay-function solvers of the near wake, one and two exponentials,
// straight and swept blades: hand-worked passes of small rotors and the
// rules that every member of the family keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/aeroload/aeroload_induction_nearwake_sweep.h"

namespace {

namespace nw = aeroload_induction_nearwake;
namespace sw = aeroload_induction_nearwake_sweep;

const double nan = std::numeric_limits<double>::quiet_NaN();

// Arrays of a rotor of nb blades, nt trailed vortices and np sections, the
// states and velocities with both component planes, as the near-wake state
// holds them.
struct rotor_arrays {
    int nb, nt, np;
    std::vector<double> gammael, cos_t, sin_t, fac_x, fac_y, ratio, xw_dec, yw_dec, xw_iter, yw_iter, w_iter;
    rotor_arrays(int b, int t, int p)
        : nb(b), nt(t), np(p), gammael((t + 1) * b, 0.0), cos_t(t * b, 1.0), sin_t(t * b, 0.0),
          fac_x(t * p * b, 0.0), fac_y(t * p * b, 0.0), ratio(t * p * b, 1.0), xw_dec(2 * t * p * b, 0.0),
          yw_dec(2 * t * p * b, 0.0), xw_iter(2 * t * p * b, -77.0), yw_iter(2 * t * p * b, -77.0),
          w_iter(2 * p * b, -77.0) {}
    double& gam(int i, int b) { return gammael[i + (nt + 1) * (b - 1)]; }
    double& tb(std::vector<double>& a, int i, int b) { return a[(i - 1) + nt * (b - 1)]; }
    double& tpb(std::vector<double>& a, int i, int k, int b, int c = 1) {
        return a[(i - 1) + nt * ((k - 1) + np * ((b - 1) + nb * (c - 1)))];
    }
    double& w(int k, int b, int c = 1) { return w_iter[(k - 1) + np * ((b - 1) + nb * (c - 1))]; }
    // Every input filled with a distinct, irregular value.
    void fill_irregular() {
        double x = 0.3;
        auto next = [&x]() { x = x * 3.7 - std::floor(x * 3.7) + 0.01; return x - 0.5; };
        for (auto* a : {&gammael, &cos_t, &sin_t, &fac_x, &fac_y, &ratio, &xw_dec, &yw_dec})
            for (auto& v : *a) v = next();
    }
};

// One member of the solver family and what it computes.
struct member {
    const char* name;
    bool two_exp;  // second decay function Y
    bool tan;      // tangential component
    bool ratio;    // convection-correction ratio on the tangential component
    void (*run)(rotor_arrays&);
};

const member members[] = {
    {"straight 1exp ax", false, false, false,
     [](rotor_arrays& a) {
         nw::cal_w_iter_1exp_ax(a.nb, a.nt, a.np, a.gammael.data(), a.cos_t.data(), a.xw_dec.data(),
                                a.fac_x.data(), a.xw_iter.data(), a.w_iter.data());
     }},
    {"straight 1exp ax tan", false, true, false,
     [](rotor_arrays& a) {
         nw::cal_w_iter_1exp_ax_tan(a.nb, a.nt, a.np, a.gammael.data(), a.cos_t.data(), a.sin_t.data(),
                                    a.xw_dec.data(), a.fac_x.data(), a.xw_iter.data(), a.w_iter.data());
     }},
    {"swept 2exp ax", true, false, false,
     [](rotor_arrays& a) {
         sw::cal_w_iter_2exp_ax(a.nb, a.nt, a.np, a.gammael.data(), a.cos_t.data(), a.xw_dec.data(),
                                a.fac_x.data(), a.yw_dec.data(), a.fac_y.data(), a.xw_iter.data(),
                                a.yw_iter.data(), a.w_iter.data());
     }},
    {"swept 1exp ax tan", false, true, true,
     [](rotor_arrays& a) {
         sw::cal_w_iter_1exp_ax_tan(a.nb, a.nt, a.np, a.gammael.data(), a.cos_t.data(), a.sin_t.data(),
                                    a.xw_dec.data(), a.fac_x.data(), a.xw_iter.data(), a.w_iter.data(),
                                    a.ratio.data());
     }},
    {"swept 2exp ax tan", true, true, true,
     [](rotor_arrays& a) {
         sw::cal_w_iter_2exp_ax_tan(a.nb, a.nt, a.np, a.gammael.data(), a.cos_t.data(), a.sin_t.data(),
                                    a.xw_dec.data(), a.fac_x.data(), a.yw_dec.data(), a.fac_y.data(),
                                    a.xw_iter.data(), a.yw_iter.data(), a.w_iter.data(), a.ratio.data());
     }},
    {"swept 1exp ax", false, false, false,
     [](rotor_arrays& a) {
         sw::cal_w_iter_1exp_ax(a.nb, a.nt, a.np, a.gammael.data(), a.cos_t.data(), a.xw_dec.data(),
                                a.fac_x.data(), a.xw_iter.data(), a.w_iter.data());
     }},
};

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// One blade, two trailed vortices, one section: circulation 0, 3, 1 gives
// the trailed vorticity -3, 2.
rotor_arrays one_blade_031() {
    rotor_arrays a(1, 2, 1);
    a.gam(0, 1) = 0.0; a.gam(1, 1) = 3.0; a.gam(2, 1) = 1.0;
    return a;
}

// ---- Hand-worked passes --------------------------------------------------

// Straight, one exponential: all tilt axial, weight 0.5, nothing decayed.
// Axial states (-1.5, 1), velocity -0.5, tangential states and velocity 0.
TEST(NearWakeSolvers, OneExponentialWorkedPass) {
    for (int tan = 0; tan < 2; ++tan) {
        rotor_arrays a = one_blade_031();
        for (auto& v : a.fac_x) v = 0.5;
        if (tan)
            members[1].run(a);
        else
            members[0].run(a);
        EXPECT_EQ(a.tpb(a.xw_iter, 1, 1, 1), -1.5);
        EXPECT_EQ(a.tpb(a.xw_iter, 2, 1, 1), 1.0);
        EXPECT_EQ(a.w(1, 1), -0.5);
        EXPECT_EQ(a.tpb(a.xw_iter, 1, 1, 1, 2), tan ? 0.0 : -77.0);
        EXPECT_EQ(a.tpb(a.xw_iter, 2, 1, 1, 2), tan ? 0.0 : -77.0);
        EXPECT_EQ(a.w(1, 1, 2), tan ? 0.0 : -77.0);
    }
}

// Swept, two exponentials, axial: circulation 0, 1, 0, tilt cosines 1 and
// 0.5, X decayed 0.1 and 0.2 with weight 2, Y nothing decayed with weight 1.
TEST(NearWakeSolvers, SweptTwoExponentialAxialWorkedPass) {
    rotor_arrays a(1, 2, 1);
    a.gam(1, 1) = 1.0;
    a.tb(a.cos_t, 2, 1) = 0.5;
    a.tpb(a.xw_dec, 1, 1, 1) = 0.1;
    a.tpb(a.xw_dec, 2, 1, 1) = 0.2;
    for (auto& v : a.fac_x) v = 2.0;
    for (auto& v : a.fac_y) v = 1.0;
    members[2].run(a);
    EXPECT_DOUBLE_EQ(a.tpb(a.xw_iter, 1, 1, 1), -1.9);
    EXPECT_DOUBLE_EQ(a.tpb(a.xw_iter, 2, 1, 1), 1.2);
    EXPECT_EQ(a.tpb(a.yw_iter, 1, 1, 1), -1.0);
    EXPECT_EQ(a.tpb(a.yw_iter, 2, 1, 1), 0.5);
    EXPECT_DOUBLE_EQ(a.w(1, 1), -1.2);
}

// Swept, one exponential, both components: cosine 0.5, sine 0.75, weight
// 0.5, ratio 0.5, axial decayed 1. Axial states (0.25, 1.5) and velocity
// 1.75; tangential vorticity (-2.25, 1.5) * 0.5 * 0.5 gives the states
// (-0.5625, 0.375) and velocity -0.1875.
TEST(NearWakeSolvers, SweptOneExponentialWorkedPass) {
    rotor_arrays a = one_blade_031();
    for (auto& v : a.cos_t) v = 0.5;
    for (auto& v : a.sin_t) v = 0.75;
    for (auto& v : a.fac_x) v = 0.5;
    for (auto& v : a.ratio) v = 0.5;
    a.tpb(a.xw_dec, 1, 1, 1) = 1.0;
    a.tpb(a.xw_dec, 2, 1, 1) = 1.0;
    members[3].run(a);
    EXPECT_EQ(a.tpb(a.xw_iter, 1, 1, 1), 0.25);
    EXPECT_EQ(a.tpb(a.xw_iter, 2, 1, 1), 1.5);
    EXPECT_EQ(a.w(1, 1), 1.75);
    EXPECT_EQ(a.tpb(a.xw_iter, 1, 1, 1, 2), -0.5625);
    EXPECT_EQ(a.tpb(a.xw_iter, 2, 1, 1, 2), 0.375);
    EXPECT_EQ(a.w(1, 1, 2), -0.1875);
}

// Swept, two exponentials, both components: the pass above with a Y
// function of weight 0.25 whose decayed states are 2 axial, 0.5 tangential.
// Y axial: (-1.5, 1) * 0.25 + 2 = (1.625, 2.25); Y tangential:
// (-1.125, 0.75) * 0.25 + 0.5 = (0.21875, 0.6875). Velocities
// 0.25 + 1.625 + 1.5 + 2.25 = 5.625 and -0.5625 + 0.21875 + 0.375 + 0.6875
// = 0.71875.
TEST(NearWakeSolvers, SweptTwoExponentialWorkedPass) {
    rotor_arrays a = one_blade_031();
    for (auto& v : a.cos_t) v = 0.5;
    for (auto& v : a.sin_t) v = 0.75;
    for (auto& v : a.fac_x) v = 0.5;
    for (auto& v : a.fac_y) v = 0.25;
    for (auto& v : a.ratio) v = 0.5;
    for (int i = 1; i <= 2; ++i) {
        a.tpb(a.xw_dec, i, 1, 1) = 1.0;
        a.tpb(a.yw_dec, i, 1, 1) = 2.0;
        a.tpb(a.yw_dec, i, 1, 1, 2) = 0.5;
    }
    members[4].run(a);
    EXPECT_EQ(a.tpb(a.xw_iter, 1, 1, 1), 0.25);
    EXPECT_EQ(a.tpb(a.xw_iter, 2, 1, 1), 1.5);
    EXPECT_EQ(a.tpb(a.yw_iter, 1, 1, 1), 1.625);
    EXPECT_EQ(a.tpb(a.yw_iter, 2, 1, 1), 2.25);
    EXPECT_EQ(a.tpb(a.xw_iter, 1, 1, 1, 2), -0.5625);
    EXPECT_EQ(a.tpb(a.xw_iter, 2, 1, 1, 2), 0.375);
    EXPECT_EQ(a.tpb(a.yw_iter, 1, 1, 1, 2), 0.21875);
    EXPECT_EQ(a.tpb(a.yw_iter, 2, 1, 1, 2), 0.6875);
    EXPECT_EQ(a.w(1, 1), 5.625);
    EXPECT_EQ(a.w(1, 1, 2), 0.71875);
}

// ---- Rules of the whole family -------------------------------------------

// Counts below 1. No blades: no array is touched (none is even given). No
// sections: nothing is written. No trailed vortices: the velocity of every
// section is exactly 0, in each component the member forms, and the states
// have no elements.
TEST(NearWakeSolvers, CountsBelowOne) {
    struct row { int b, t, p; bool w_zero; };
    const row cases[] = {{0, 2, 2, false}, {-1, 2, 2, false}, {2, 2, 0, false},
                         {2, 2, -3, false}, {2, 0, 2, true}, {2, -1, 2, true}};
    for (const member& m : members)
        for (const row& c : cases) {
            SCOPED_TRACE(m.name);
            rotor_arrays a(3, 3, 3);
            if (c.b < 1) {
                // nothing is read or written: null storage would fault
                rotor_arrays e(0, 0, 0);
                e.nb = c.b; e.nt = c.t; e.np = c.p;
                m.run(e);
                continue;
            }
            a.nb = c.b; a.nt = c.t; a.np = c.p;
            for (auto& v : a.xw_iter) v = nan;
            m.run(a);
            for (double v : a.xw_iter) EXPECT_TRUE(std::isnan(v));
            for (double v : a.yw_iter) EXPECT_EQ(v, -77.0);
            const int written = c.w_zero ? c.p * c.b * (m.tan ? 2 : 1) : 0;
            for (int n = 0; n < static_cast<int>(a.w_iter.size()); ++n)
                EXPECT_EQ(a.w_iter[n], n < written ? 0.0 : -77.0) << c.b << ' ' << c.t << ' ' << c.p;
        }
}

// With unit tilt, unit X weight, no Y weight, unit ratio and nothing
// decayed, the trailed vorticity telescopes: the velocity of every section
// is the root circulation minus the tip circulation (exact in these
// eighths), in each component the member forms.
TEST(NearWakeSolvers, TrailedVorticityTelescopes) {
    for (const member& m : members) {
        SCOPED_TRACE(m.name);
        rotor_arrays a(2, 5, 3);
        for (int b = 1; b <= 2; ++b)
            for (int i = 0; i <= 5; ++i) a.gam(i, b) = 0.125 * ((7 * i + 3 * b) % 11) - 0.5 * b;
        for (auto& v : a.sin_t) v = 1.0;
        for (auto& v : a.fac_x) v = 1.0;
        m.run(a);
        for (int b = 1; b <= 2; ++b)
            for (int k = 1; k <= 3; ++k) {
                const double root_minus_tip = a.gam(0, b) - a.gam(5, b);
                EXPECT_EQ(a.w(k, b), root_minus_tip);
                if (m.tan) { EXPECT_EQ(a.w(k, b, 2), root_minus_tip); }
                if (m.two_exp) {
                    for (int i = 1; i <= 5; ++i) EXPECT_EQ(a.tpb(a.yw_iter, i, k, b), 0.0);
                }
            }
    }
}

// A blade of constant circulation sheds no vorticity: its new states are its
// decayed states bit for bit, and its velocity the sum of those.
TEST(NearWakeSolvers, ConstantCirculationKeepsDecayedStates) {
    for (const member& m : members) {
        SCOPED_TRACE(m.name);
        rotor_arrays a(2, 4, 3);
        a.fill_irregular();
        for (int i = 0; i <= 4; ++i) a.gam(i, 2) = 1.75;
        m.run(a);
        const int nc = m.tan ? 2 : 1;
        for (int c = 1; c <= nc; ++c)
            for (int k = 1; k <= 3; ++k) {
                double s = 0.0;
                for (int i = 1; i <= 4; ++i) {
                    EXPECT_EQ(a.tpb(a.xw_iter, i, k, 2, c), a.tpb(a.xw_dec, i, k, 2, c));
                    s += a.tpb(a.xw_dec, i, k, 2, c);
                    if (m.two_exp) {
                        EXPECT_EQ(a.tpb(a.yw_iter, i, k, 2, c), a.tpb(a.yw_dec, i, k, 2, c));
                        s += a.tpb(a.yw_dec, i, k, 2, c);
                    }
                }
                EXPECT_NEAR(a.w(k, 2, c), s, 1e-14);
            }
    }
}

// Each new state is the rounded product plus the decayed state: trailed
// vorticity and weight 1 + 2^-30 give the product 1 + 2^-29 + 2^-60, which
// rounds to 1 + 2^-29 and cancels the decayed state exactly; a fused
// multiply-add would leave 2^-60.
TEST(NearWakeSolvers, ProductRoundedBeforeDecayedStateIsAdded) {
    const double e = std::ldexp(1.0, -30);
    for (const member& m : members) {
        SCOPED_TRACE(m.name);
        rotor_arrays a(1, 1, 2);
        a.gam(0, 1) = 1.0 + e;
        for (auto& v : a.sin_t) v = 1.0;
        for (auto* f : {&a.fac_x, &a.fac_y}) for (auto& v : *f) v = 1.0 + e;
        for (auto* d : {&a.xw_dec, &a.yw_dec}) for (auto& v : *d) v = -(1.0 + 2.0 * e);
        m.run(a);
        const int nc = m.tan ? 2 : 1;
        for (int c = 1; c <= nc; ++c)
            for (int k = 1; k <= 2; ++k) {
                EXPECT_EQ(a.tpb(a.xw_iter, 1, k, 1, c), 0.0);
                if (m.two_exp) { EXPECT_EQ(a.tpb(a.yw_iter, 1, k, 1, c), 0.0); }
                EXPECT_EQ(a.w(k, 1, c), 0.0);
            }
    }
}

// Outputs are assigned: whatever they held (NaN included) leaves no trace,
// a repeated call gives the same bits, and the tangential plane of the
// axial members' states and velocities is never touched.
TEST(NearWakeSolvers, OutputsAssignedAndAxialMembersKeepTangentialPlane) {
    for (const member& m : members) {
        SCOPED_TRACE(m.name);
        rotor_arrays a(3, 4, 2);
        a.fill_irregular();
        rotor_arrays b = a;
        for (auto* o : {&b.xw_iter, &b.yw_iter, &b.w_iter}) for (auto& v : *o) v = nan;
        m.run(a);
        const rotor_arrays first = a;
        m.run(a);
        m.run(b);
        EXPECT_TRUE(same_bits(a.w_iter, first.w_iter));
        EXPECT_TRUE(same_bits(a.xw_iter, first.xw_iter));
        EXPECT_TRUE(same_bits(a.yw_iter, first.yw_iter));
        const std::size_t sp = 4 * 2 * 3, wp = 2 * 3;
        for (std::size_t n = 0; n < sp; ++n) {
            EXPECT_EQ(a.xw_iter[n], b.xw_iter[n]);
            if (m.two_exp) { EXPECT_EQ(a.yw_iter[n], b.yw_iter[n]); }
            if (m.tan) {
                EXPECT_EQ(a.xw_iter[sp + n], b.xw_iter[sp + n]);
                if (m.two_exp) { EXPECT_EQ(a.yw_iter[sp + n], b.yw_iter[sp + n]); }
            } else {
                EXPECT_EQ(a.xw_iter[sp + n], -77.0);
                EXPECT_TRUE(std::isnan(b.xw_iter[sp + n]));
            }
            if (!m.two_exp) { EXPECT_EQ(a.yw_iter[n], -77.0); }
        }
        for (std::size_t n = 0; n < wp; ++n) {
            EXPECT_EQ(a.w_iter[n], b.w_iter[n]);
            if (m.tan) {
                EXPECT_EQ(a.w_iter[wp + n], b.w_iter[wp + n]);
            } else {
                EXPECT_EQ(a.w_iter[wp + n], -77.0);
            }
        }
    }
}

// Blades never mix: changing every input of blade 2 changes only blade 2's
// states and velocities.
TEST(NearWakeSolvers, OneBladeChangedChangesOnlyThatBlade) {
    for (const member& m : members) {
        SCOPED_TRACE(m.name);
        rotor_arrays a(3, 3, 2);
        a.fill_irregular();
        rotor_arrays b = a;
        for (int i = 0; i <= 3; ++i) b.gam(i, 2) += 0.5 * i;
        for (int i = 1; i <= 3; ++i) {
            b.tb(b.cos_t, i, 2) *= -1.0;
            b.tb(b.sin_t, i, 2) += 0.25;
            for (int k = 1; k <= 2; ++k) {
                for (auto* f : {&b.fac_x, &b.fac_y, &b.ratio}) b.tpb(*f, i, k, 2) += 0.375;
                for (int c = 1; c <= 2; ++c)
                    for (auto* d : {&b.xw_dec, &b.yw_dec}) b.tpb(*d, i, k, 2, c) -= 0.125;
            }
        }
        m.run(a);
        m.run(b);
        const int nc = m.tan ? 2 : 1;
        for (int blade = 1; blade <= 3; ++blade)
            for (int c = 1; c <= nc; ++c)
                for (int k = 1; k <= 2; ++k) {
                    const bool changed = blade == 2;
                    EXPECT_EQ(a.w(k, blade, c) != b.w(k, blade, c), changed) << blade << k << c;
                    for (int i = 1; i <= 3; ++i) {
                        EXPECT_EQ(a.tpb(a.xw_iter, i, k, blade, c) != b.tpb(b.xw_iter, i, k, blade, c), changed);
                        if (m.two_exp) {
                            EXPECT_EQ(a.tpb(a.yw_iter, i, k, blade, c) != b.tpb(b.yw_iter, i, k, blade, c),
                                      changed);
                        }
                    }
                }
    }
}

// One trailed vortex: the velocity is the single state (X + Y) exactly.
TEST(NearWakeSolvers, OneTrailedVortexVelocityIsItsState) {
    for (const member& m : members) {
        SCOPED_TRACE(m.name);
        rotor_arrays a(2, 1, 3);
        a.fill_irregular();
        m.run(a);
        const int nc = m.tan ? 2 : 1;
        for (int c = 1; c <= nc; ++c)
            for (int b = 1; b <= 2; ++b)
                for (int k = 1; k <= 3; ++k) {
                    const double s = m.two_exp ? a.tpb(a.xw_iter, 1, k, b, c) + a.tpb(a.yw_iter, 1, k, b, c)
                                               : a.tpb(a.xw_iter, 1, k, b, c);
                    EXPECT_EQ(a.w(k, b, c), s);
                }
    }
}

// Without a Y weight and Y decayed states the Y states are 0 and the
// velocity is the sum of the X states alone.
TEST(NearWakeSolvers, NoSecondFunctionGivesZeroYStates) {
    for (const member& m : members) {
        if (!m.two_exp) continue;
        SCOPED_TRACE(m.name);
        rotor_arrays a(2, 4, 3);
        a.fill_irregular();
        for (auto& v : a.fac_y) v = 0.0;
        for (auto& v : a.yw_dec) v = 0.0;
        m.run(a);
        const int nc = m.tan ? 2 : 1;
        for (int c = 1; c <= nc; ++c)
            for (int b = 1; b <= 2; ++b)
                for (int k = 1; k <= 3; ++k) {
                    double s = 0.0;
                    for (int i = 1; i <= 4; ++i) {
                        EXPECT_EQ(a.tpb(a.yw_iter, i, k, b, c), 0.0);
                        s += a.tpb(a.xw_iter, i, k, b, c);
                    }
                    EXPECT_NEAR(a.w(k, b, c), s, 1e-14);
                }
    }
}

// The swept members without the ratio compute what the straight members
// compute, and the ratio 1 changes no bit: the swept tangential members
// then equal the straight ones of the same functions.
TEST(NearWakeSolvers, SweptMembersMatchStraightOnesWithUnitRatio) {
    rotor_arrays s(3, 4, 3);
    s.fill_irregular();
    for (auto& v : s.ratio) v = 1.0;
    rotor_arrays t = s;

    members[2].run(s);
    nw::cal_w_iter_2exp_ax(t.nb, t.nt, t.np, t.gammael.data(), t.cos_t.data(), t.xw_dec.data(), t.fac_x.data(),
                           t.yw_dec.data(), t.fac_y.data(), t.xw_iter.data(), t.yw_iter.data(), t.w_iter.data());
    EXPECT_TRUE(same_bits(s.xw_iter, t.xw_iter));
    EXPECT_TRUE(same_bits(s.yw_iter, t.yw_iter));
    EXPECT_TRUE(same_bits(s.w_iter, t.w_iter));

    members[3].run(s);
    members[1].run(t);
    EXPECT_TRUE(same_bits(s.xw_iter, t.xw_iter));
    EXPECT_TRUE(same_bits(s.w_iter, t.w_iter));

    members[4].run(s);
    nw::cal_w_iter_2exp_ax_tan(t.nb, t.nt, t.np, t.gammael.data(), t.cos_t.data(), t.sin_t.data(),
                               t.xw_dec.data(), t.fac_x.data(), t.yw_dec.data(), t.fac_y.data(),
                               t.xw_iter.data(), t.yw_iter.data(), t.w_iter.data());
    EXPECT_TRUE(same_bits(s.xw_iter, t.xw_iter));
    EXPECT_TRUE(same_bits(s.yw_iter, t.yw_iter));
    EXPECT_TRUE(same_bits(s.w_iter, t.w_iter));
}

// Swept, one exponential, axial: two blades of four trailed vortices and
// three sections. Blade 1 carries the equal circulation 2 on its sections:
// only its root vortex (-2) and tip vortex (+2) are strong; with tilt
// cosines 1, 0.5, 0.25, -0.5, weights 0.25 and decayed states 1, 2, 3, 4
// (plus 0.5 per section) its states are 0.5, 2, 3, 3.75 and the velocity at
// section 1 is 9.25 (plus 2 at each next section). Blade 2 has tilt cosine
// 0 on vortex 2: that vortex keeps its decayed state; circulation 0, 1, 3,
// 2, 0 gives vorticity -1, -2, 1, 2, axial shares -1, 0, 0.25, -1.
TEST(NearWakeSolvers, SweptOneExponentialAxialWorkedPass) {
    rotor_arrays a(2, 4, 3);
    const double cos1[] = {1.0, 0.5, 0.25, -0.5}, cos2[] = {1.0, 0.0, 0.25, -0.5};
    const double gam2[] = {0.0, 1.0, 3.0, 2.0, 0.0};
    for (int i = 0; i <= 4; ++i) {
        a.gam(i, 1) = (i == 0 || i == 4) ? 0.0 : 2.0;
        a.gam(i, 2) = gam2[i];
    }
    for (int i = 1; i <= 4; ++i) {
        a.tb(a.cos_t, i, 1) = cos1[i - 1];
        a.tb(a.cos_t, i, 2) = cos2[i - 1];
    }
    for (auto& v : a.fac_x) v = 0.25;
    for (int b = 1; b <= 2; ++b)
        for (int k = 1; k <= 3; ++k)
            for (int i = 1; i <= 4; ++i) a.tpb(a.xw_dec, i, k, b) = i + 0.5 * (k - 1);
    members[5].run(a);
    const double x1[] = {0.5, 2.0, 3.0, 3.75};
    const double x2[] = {0.75, 2.0, 3.0625, 3.75};
    for (int k = 1; k <= 3; ++k) {
        for (int i = 1; i <= 4; ++i) {
            EXPECT_EQ(a.tpb(a.xw_iter, i, k, 1), x1[i - 1] + 0.5 * (k - 1));
            EXPECT_EQ(a.tpb(a.xw_iter, i, k, 2), x2[i - 1] + 0.5 * (k - 1));
        }
        EXPECT_EQ(a.w(k, 1), 9.25 + 2.0 * (k - 1));
        EXPECT_EQ(a.w(k, 2), 9.5625 + 2.0 * (k - 1));
        EXPECT_EQ(a.w(k, 1, 2), -77.0);
    }
    for (double v : std::vector<double>(a.xw_iter.begin() + 24, a.xw_iter.end())) EXPECT_EQ(v, -77.0);
}

// The swept one-exponential axial member is the straight one bit for bit.
TEST(NearWakeSolvers, SweptOneExponentialAxialMatchesStraight) {
    rotor_arrays s(3, 5, 4);
    s.fill_irregular();
    rotor_arrays t = s;
    members[5].run(s);
    members[0].run(t);
    EXPECT_TRUE(same_bits(s.xw_iter, t.xw_iter));
    EXPECT_TRUE(same_bits(s.w_iter, t.w_iter));
}

// The ratio weights the tangential component only: at a zero ratio the
// tangential states stay at their decayed values, and the axial plane is
// the same as with any other ratio.
TEST(NearWakeSolvers, ZeroRatioKeepsTangentialStatesDecayed) {
    for (const member& m : members) {
        if (!m.ratio) continue;
        SCOPED_TRACE(m.name);
        rotor_arrays a(2, 3, 2);
        a.fill_irregular();
        rotor_arrays z = a;
        for (auto& v : z.ratio) v = 0.0;
        m.run(a);
        m.run(z);
        const std::size_t sp = 3 * 2 * 2, wp = 2 * 2;
        for (std::size_t n = 0; n < sp; ++n) {
            EXPECT_EQ(z.xw_iter[sp + n], z.xw_dec[sp + n]);
            EXPECT_EQ(z.xw_iter[n], a.xw_iter[n]);
            if (m.two_exp) {
                EXPECT_EQ(z.yw_iter[sp + n], z.yw_dec[sp + n]);
                EXPECT_EQ(z.yw_iter[n], a.yw_iter[n]);
            }
        }
        for (std::size_t n = 0; n < wp; ++n) EXPECT_EQ(z.w_iter[n], a.w_iter[n]);
    }
}

}  // namespace
