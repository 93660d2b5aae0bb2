// Loading and thickness noise: the panel state and the time-domain surface
// terms of a section's profile panels.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <span>

#include "model/aeroload/aeroload_noise/loading_thickness_noise_model.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "noise_test_support.h"

namespace {

namespace lt = loading_thickness_noise_model;
using noise_test::filled;
using noise_test::vec;

constexpr double pi = 3.141592653589793;

// Views of the test's arrays as the model takes them.
template <class A>
std::span<const double> cs(const A& a) {
    return {a.data(), static_cast<std::size_t>(a.size())};
}
template <class A>
std::span<double> ms(A& a) {
    return {a.data(), static_cast<std::size_t>(a.size())};
}

struct air_guard {
    double c0 = noise_annex_mod::c0p, rho = noise_annex_mod::rhop;
    air_guard() {
        noise_annex_mod::c0p = 340.0;
        noise_annex_mod::rhop = 1.2;
    }
    ~air_guard() {
        noise_annex_mod::c0p = c0;
        noise_annex_mod::rhop = rho;
    }
};

// One call's arguments: a contour of npr points (rows of xyzp), the previous
// step, the section's frame and the observer.
struct lt_call {
    double timec = 1.0, timem1 = 0.9;
    bool first = true;
    int mode = 1, datamod = 1, npr = 3;
    mat33 tr{1, 0, 0, 0, 1, 0, 0, 0, 1};
    double dspan = 2.0;
    vec3 span{0.0, 1.0, 0.0}, spanm1{0.0, 1.0, 0.0};
    fixed_array<double, 2> prn{0.0, 0.0}, prnm1{0.0, 0.0};
    farray<double, 2> p, v, pm1, vm1;
    farray<double, 1> prld, prldm1;
    double ox = 0.5, oy = 0.0, oz = 2.0;
    double load = -9.0, thick = -9.0;
    void contour(std::initializer_list<vec3> pts) {
        npr = static_cast<int>(pts.size());
        p.allocate(npr, 3);
        v.allocate(npr, 3);
        pm1.allocate(npr, 3);
        vm1.allocate(npr, 3);
        prld.allocate(npr);
        prldm1.allocate(npr);
        int k = 1;
        for (const vec3& q : pts) {
            for (int i = 1; i <= 3; ++i) p(k, i) = q(i);
            ++k;
        }
    }
    void run() {
        lt::lt_noise_timeseries(timec, timem1, first, load, thick, mode, datamod, tr, 1.0, dspan, cs(span), ms(spanm1),
                                cs(prn), cs(prnm1), npr, cs(p), ms(v), cs(prld), ms(pm1), ms(vm1), cs(prldm1), 0.0,
                                0.0, 0.0, ox, oy, oz);
    }
};

struct state_guard {
    state_guard() { lt::lt_noise_alloc(1, 5, 1, 1); }
    ~state_guard() { lt::lt_noise_dealloc(); }
};

TEST(LoadingThicknessState, AllocationRenewalAndRelease) {
    lt::lt_noise_alloc(2, 4, 3, 5);
    EXPECT_EQ(lt::nprf_in_lt, 4);
    EXPECT_EQ(lt::nblds_in_lt, 3);
    EXPECT_EQ(lt::nscts_in_lt, 5);
    EXPECT_EQ(lt::timem1_in_lt, 0.0);
    EXPECT_EQ(lt::xyzprf_in_lt.size(1), 4);
    EXPECT_EQ(lt::xyzvelm1_in_lt.size(4), 5);
    EXPECT_EQ(lt::nvct_in_lt.size(1), 3);
    EXPECT_EQ(lt::dsurf_in_lt.size(1), 3);
    for (const auto* a : {&lt::xyzprf_in_lt, &lt::xyzprfm1_in_lt, &lt::xyzvel_in_lt, &lt::xyzvelm1_in_lt})
        for (double x : *a) EXPECT_EQ(x, 0.0);
    for (const auto* a : {&lt::pload_in_lt, &lt::ploadm1_in_lt, &lt::pnrm_in_lt, &lt::pnrmm1_in_lt})
        for (double x : *a) EXPECT_EQ(x, 0.0);
    // Renewal: time, span vector, positions, velocities and the pressures of
    // the model.
    const farray<double, 2> xp = [] {
        farray<double, 2> a;
        a.allocate(2, 3);
        for (int k = 1; k <= 6; ++k) a.data()[k - 1] = k;
        return a;
    }();
    farray<double, 2> xv = xp, pm1, vm1;
    for (double& x : xv) x *= 10.0;
    pm1.allocate(2, 3);
    vm1.allocate(2, 3);
    farray<double, 1> pl = vec({7.0, 8.0}), plm1 = filled(2, -1.0);
    fixed_array<double, 2> pn{3.0, 4.0}, pnm1{-1.0, -1.0};
    vec3 sp{0, 0, 1}, spm1{};
    double tm1 = 0.0;
    lt::lt_noise_renew_m1(2, 2, 5.5, cs(sp), cs(pn), cs(xp), cs(xv), cs(pl), tm1, ms(spm1), ms(pnm1), ms(pm1), ms(vm1),
                          ms(plm1));
    EXPECT_EQ(tm1, 5.5);
    EXPECT_EQ(spm1, sp);
    EXPECT_EQ(pm1(2, 3), 6.0);
    EXPECT_EQ(vm1(1, 2), 30.0);
    EXPECT_EQ(plm1(2), 8.0);
    EXPECT_EQ(pnm1(1), -1.0);  // model 2 keeps the panel pressures
    lt::lt_noise_renew_m1(1, 0, 6.0, cs(sp), cs(pn), cs(xp), cs(xv), cs(pl), tm1, ms(spm1), ms(pnm1), ms(pm1), ms(vm1),
                          ms(plm1));
    EXPECT_EQ(pnm1(2), 4.0);
    lt::lt_noise_dealloc();
    EXPECT_EQ(lt::nprf_in_lt, -1);
    EXPECT_FALSE(lt::xyzprf_in_lt.allocated());
    EXPECT_FALSE(lt::prloadm1_in_lt.allocated());
    lt::lt_noise_dealloc();  // nothing allocated: only the sizes
    EXPECT_EQ(lt::nscts_in_lt, -1);
    lt::lt_noise_alloc(1, 1, 2, 2);  // one contour point: no panel rows
    EXPECT_EQ(lt::nvct_in_lt.size(1), 0);
    lt::lt_noise_dealloc();
}

TEST(LoadingThicknessStateDeath, SecondAllocation) {
    EXPECT_NOISE_STOP(
        {
            lt::lt_noise_alloc(1, 3, 1, 1);
            lt::lt_noise_alloc(1, 3, 1, 1);
        },
        {" !!", " !! ARRAYS ALREADY ALLOCATED IN SUBROUTINE 'LT_NOISE_ALLOC' ",
         " !! THEY SHOULD HAVE BEEN DEALLOCATED USING 'LT_NOISE_DEALLOC' BEFORE CALLING THIS SUB.",
         " !!! STOP COMPUTING !!!"});
}

// A section at rest under a steady load: the near field of the steady
// dipoles, sum over the panels of p n.r A/(4 pi r^3) with r from the panel
// centre; thickness 0.
TEST(LoadingThicknessNoise, SteadyLoadAtRest) {
    air_guard air;
    state_guard st;
    lt_call c;
    c.mode = 2;
    lt::nprf_in_lt = 3;
    // Panel 1 from (0,0,0) to (1,0,0): normal (1,0,0) x (0,1,0) = +z;
    // panel 2 from (1,0,0) to (1,0,1): normal (0,0,1) x (0,1,0) = -x.
    c.contour({vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{1, 0, 1}});
    c.prld = vec({100.0, 300.0, 500.0});
    c.prldm1 = c.prld;
    c.ox = 3.0;
    c.oy = 1.0;
    c.oz = 2.0;
    c.first = false;
    c.pm1 = c.p;
    c.run();
    // Panel 1: centre (0.5,0,0), pressure 200, area 2; panel 2: centre (1,0,0.5), pressure 400, area 2.
    const double r1[] = {2.5, 1.0, 2.0}, r2[] = {2.0, 1.0, 1.5};
    const double n1 = std::sqrt(2.5 * 2.5 + 1.0 + 4.0), n2 = std::sqrt(4.0 + 1.0 + 2.25);
    const double want = (200.0 * r1[2] * 2.0 / (n1 * n1 * n1) + 400.0 * (-r2[0]) * 2.0 / (n2 * n2 * n2)) / (4.0 * pi);
    EXPECT_NEAR(c.load, want, 1e-13);
    EXPECT_EQ(c.thick, 0.0);
    // Velocities returned as differences of the positions: zero here.
    for (double x : c.v) EXPECT_EQ(x, 0.0);
    // Twice the span width, twice the load; the span direction reversed
    // (now and before) flips every normal.
    const double base = c.load;
    c.dspan = 4.0;
    c.run();
    EXPECT_NEAR(c.load, 2.0 * base, 1e-13);
    c.span = vec3{0.0, -3.0, 0.0};
    c.spanm1 = vec3{0.0, -0.5, 0.0};
    c.run();
    EXPECT_NEAR(c.load, -2.0 * base, 1e-13);
}

// The flat three-point contour of models 1 and 3: both sides coincide with
// opposite normals, so the thickness cancels and the loading is that of
// panel 1 under the pressure difference.
TEST(LoadingThicknessNoise, FlatContourAndFirstStep) {
    air_guard air;
    state_guard st;
    lt_call c;
    c.mode = 3;
    c.contour({vec3{0, 0, 0}, vec3{1.0, 0.0, 0.2}, vec3{0, 0, 0}});
    for (int k = 1; k <= 3; ++k) {
        c.v(k, 1) = -60.0;
        c.v(k, 3) = 5.0;
    }
    c.prn = {1500.0, -800.0};
    c.prnm1 = {1400.0, -700.0};
    c.ox = -20.0;
    c.oy = 4.0;
    c.oz = 15.0;
    c.first = true;
    c.run();
    EXPECT_EQ(c.thick, 0.0);
    // On the first step the previous state is the current one.
    EXPECT_EQ(c.pm1(2, 3), 0.2);
    EXPECT_EQ(c.vm1(3, 1), -60.0);
    EXPECT_EQ(c.spanm1, c.span);
    EXPECT_EQ(c.v(1, 1), -60.0);
    const double flat = c.load;
    // Panel 1 alone (a two-point contour) under the pressure difference.
    lt_call one = c;
    one.mode = 2;
    lt::nprf_in_lt = 2;
    one.contour({vec3{0, 0, 0}, vec3{1.0, 0.0, 0.2}});
    for (int k = 1; k <= 2; ++k) {
        one.v(k, 1) = -60.0;
        one.v(k, 3) = 5.0;
    }
    one.prld = vec({2300.0, 2300.0});
    one.prldm1 = vec({2100.0, 2100.0});
    one.run();
    EXPECT_NEAR(flat, one.load, 1e-12 * std::abs(flat));
    // First-step loading without derivatives, by hand: M = v/c0, Mr, F = c0 (Mr - M^2).
    const double len = std::sqrt(1.04);
    const double nx = -0.2 / len, nz = 1.0 / len;  // (1, 0, 0.2) x (0, 1, 0) / |.|
    const double rx = -20.5, ry = 4.0, rz = 14.9, r = std::sqrt(rx * rx + ry * ry + rz * rz);
    const double mx = -60.0 / 340.0, mz = 5.0 / 340.0;
    const double mr = (mx * rx + mz * rz) / r, m2 = mx * mx + mz * mz, d = 1.0 - mr;
    const double p = 2300.0;
    const double lr = p * (nx * rx + nz * rz) / r, lm = p * (nx * mx + nz * mz);
    const double f = 340.0 * (mr - m2);
    const double lhand = ((lr - lm) / (r * r * d * d) + lr * f / (r * r * d * d * d) / 340.0) * len * 2.0 / (4.0 * pi);
    EXPECT_NEAR(one.load, lhand, 1e-12 * std::abs(lhand));
    // First-step thickness of the single panel: rho vn c0 (Mr - M^2)/(r^2 D^3) only.
    const double vn = -60.0 * nx + 5.0 * nz;
    EXPECT_NEAR(one.thick, 1.2 * vn * f / (r * r * d * d * d) * len * 2.0 / (4.0 * pi), 1e-12);
}

// A compact panel at rest whose load changes, and one moving slowly along its
// normal with a changing speed, heard far away along the normal: the dipole
// F/(4 pi r^2) + dF/dt/(4 pi c0 r) and the monopole rho dQ/dt/(4 pi r) of the
// volume flux Q = v A.
TEST(LoadingThicknessNoise, CompactDipoleAndMonopole) {
    air_guard air;
    state_guard st;
    lt::nprf_in_lt = 2;
    lt_call c;
    c.mode = 2;
    c.dspan = 0.5;
    c.contour({vec3{0, 0, 0}, vec3{1, 0, 0}});
    c.first = false;
    c.timem1 = 1.0;
    c.timec = 1.01;
    c.pm1 = c.p;
    c.prld = vec({900.0, 900.0});
    c.prldm1 = vec({700.0, 700.0});
    c.ox = 0.5;
    c.oy = 0.0;
    c.oz = 50.0;
    c.run();
    const double a = 0.5, r = 50.0;
    EXPECT_NEAR(c.load, a * (900.0 / (r * r) + 200.0 / 0.01 / (340.0 * r)) / (4.0 * pi), 1e-14);
    EXPECT_EQ(c.thick, 0.0);

    lt_call m;
    m.mode = 2;
    m.dspan = 0.5;
    m.contour({vec3{0, 0, 0.0002}, vec3{1, 0, 0.0002}});  // moved 0.02 m/s x 0.01 s
    m.pm1 = m.p;
    for (int k = 1; k <= 2; ++k) {
        m.pm1(k, 3) = 0.0;
        m.vm1(k, 3) = 0.01;  // the speed one step before
    }
    m.first = false;
    m.timem1 = 1.0;
    m.timec = 1.01;
    m.ox = 0.5;
    m.oz = 1000.0;
    m.run();
    const double qdot = (0.02 - 0.01) / 0.01 * a;
    EXPECT_NEAR(m.thick / (1.2 * qdot / (4.0 * pi * 1000.0)), 1.0, 1e-3);
    EXPECT_EQ(m.load, 0.0);
}

// The section's slab of the panel arrays (more rows than points) gives the
// same result as a table of exactly the points, and renewal copies only the
// rows in use.
TEST(LoadingThicknessNoise, SlabOfThePanelArrays) {
    air_guard air;
    lt::lt_noise_alloc(1, 5, 2, 2);
    for (int k = 1; k <= 3; ++k)
        for (int i = 1; i <= 3; ++i) {
            lt::xyzprf_in_lt(k, i, 2, 1) = 0.3 * k + 0.1 * i;
            lt::xyzvel_in_lt(k, i, 2, 1) = 10.0 * i - k;
        }
    lt::xyzprf_in_lt(3, 1, 2, 1) = lt::xyzprf_in_lt(1, 1, 2, 1);
    lt::xyzprf_in_lt(3, 2, 2, 1) = lt::xyzprf_in_lt(1, 2, 2, 1);
    lt::xyzprf_in_lt(3, 3, 2, 1) = lt::xyzprf_in_lt(1, 3, 2, 1);
    lt::xyzprf_in_lt(4, 1, 2, 1) = 99.0;  // beyond the contour: not read
    lt::spvct_in_lt(1, 2, 1) = 0.2;
    lt::spvct_in_lt(2, 2, 1) = 1.0;
    lt::pnrm_in_lt(1, 2, 1) = 500.0;
    lt::pnrm_in_lt(2, 2, 1) = -200.0;
    auto slab = [](farray<double, 4>& t) { return std::span<double>(t.ptr(1, 1, 2, 1), 15); };
    auto col = [](farray<double, 3>& t, int n) { return std::span<double>(t.ptr(1, 2, 1), n); };
    double load = 0.0, thick = 0.0;
    const mat33 tr{1, 0, 0, 0, 1, 0, 0, 0, 1};
    lt::lt_noise_timeseries(1.0, 0.9, true, load, thick, 1, 1, tr, 1.0, 2.0, col(lt::spvct_in_lt, 3),
                            col(lt::spvctm1_in_lt, 3), col(lt::pnrm_in_lt, 2), col(lt::pnrmm1_in_lt, 2), 3,
                            slab(lt::xyzprf_in_lt), slab(lt::xyzvel_in_lt), col(lt::pload_in_lt, 5),
                            slab(lt::xyzprfm1_in_lt), slab(lt::xyzvelm1_in_lt), col(lt::ploadm1_in_lt, 5), 0, 0, 0, 4.0,
                            -3.0, 7.0);
    EXPECT_EQ(lt::xyzprfm1_in_lt(2, 3, 2, 1), lt::xyzprf_in_lt(2, 3, 2, 1));
    EXPECT_EQ(lt::xyzprfm1_in_lt(4, 1, 2, 1), 0.0);
    lt_call c;
    c.mode = 1;
    c.contour({vec3{0, 0, 0}, vec3{0, 0, 0}, vec3{0, 0, 0}});
    for (int k = 1; k <= 3; ++k)
        for (int i = 1; i <= 3; ++i) {
            c.p(k, i) = lt::xyzprf_in_lt(k, i, 2, 1);
            c.v(k, i) = lt::xyzvel_in_lt(k, i, 2, 1);
        }
    c.span = vec3{0.2, 1.0, 0.0};
    c.prn = {500.0, -200.0};
    c.ox = 4.0;
    c.oy = -3.0;
    c.oz = 7.0;
    c.run();
    EXPECT_DOUBLE_EQ(load, c.load);
    EXPECT_NE(load, 0.0);
    double tm1 = 0.0;
    lt::lt_noise_renew_m1(1, 3, 1.0, col(lt::spvct_in_lt, 3), col(lt::pnrm_in_lt, 2), slab(lt::xyzprf_in_lt),
                          slab(lt::xyzvel_in_lt), col(lt::pload_in_lt, 5), tm1, col(lt::spvctm1_in_lt, 3),
                          col(lt::pnrmm1_in_lt, 2), slab(lt::xyzprfm1_in_lt), slab(lt::xyzvelm1_in_lt),
                          col(lt::ploadm1_in_lt, 5));
    EXPECT_EQ(lt::pnrmm1_in_lt(2, 2, 1), -200.0);
    EXPECT_EQ(lt::xyzvelm1_in_lt(3, 2, 2, 1), lt::xyzvel_in_lt(3, 2, 2, 1));
    EXPECT_EQ(lt::xyzprfm1_in_lt(4, 1, 2, 1), 0.0);
    EXPECT_EQ(lt::xyzprfm1_in_lt(1, 1, 1, 1), 0.0);  // another section untouched
    lt::lt_noise_dealloc();
}

TEST(LoadingThicknessNoise, LaterStepsDifferenceThePositions) {
    air_guard air;
    state_guard st;
    lt_call c;
    c.mode = 1;
    c.contour({vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{0, 0, 0}});
    c.first = false;
    c.pm1 = c.p;
    for (int k = 1; k <= 3; ++k) {
        c.pm1(k, 1) += 0.5;  // moved by -0.5 in x over 0.1 s
        c.v(k, 2) = 99.0;    // discarded
    }
    c.run();
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(c.v(k, 1), -5.0, 1e-12);
        EXPECT_EQ(c.v(k, 2), 0.0);
    }
    // A contour at rest without load: nothing.
    lt_call z;
    z.contour({vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{0, 0, 0}});
    z.first = false;
    z.pm1 = z.p;
    z.run();
    EXPECT_EQ(z.load, 0.0);
    EXPECT_EQ(z.thick, 0.0);
    // No span width: no surface, whatever the span vector.
    lt_call w = z;
    w.dspan = 0.0;
    w.span = vec3{};
    w.run();
    EXPECT_EQ(w.load, 0.0);
    EXPECT_EQ(w.thick, 0.0);
}

TEST(LoadingThicknessNoiseDeath, ChecksAndGuards) {
    air_guard air;
    lt_call c;
    c.contour({vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{0, 0, 0}});
    const char* where = " !! in subroutine 'LT_NOISE_TIMESERIES' ";
    auto expect = [&](lt_call k, const std::string& line) {
        EXPECT_NOISE_STOP(
            {
                lt::lt_noise_alloc(1, 41, 1, 1);
                k.run();
            },
            {" !!", line, where, " !!! STOP COMPUTING !!!"});
    };
    lt_call k = c;
    k.mode = 0;
    k.datamod = 7;
    expect(k, " !! PROBLEM WITH NOISEMOD=           0  NOT DEFINED");
    k = c;
    k.mode = 2;
    k.datamod = 3;
    expect(k, " !! PROBLEM WITH DATAMOD=           3  NOT DEFINED");
    k = c;
    k.contour({vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{0, 0, 0}, vec3{1, 0, 0}});
    expect(k, " !! PROBLEM WITH NOISEMOD=           1  AND NPR=           4  !=3");
    k.mode = 2;
    expect(k, " !! PROBLEM WITH COUNTOUR SIZE: NPR,NPRF_IN_LT=           4          41");
    k = c;
    k.first = false;
    k.timem1 = k.timec;
    k.pm1 = k.p;
    expect(k, " !! PROBLEM WITH TIME STEP: DT= 0.000000000000000E+000");
    k = c;
    k.ox = 0.5;
    k.oy = 0.0;
    k.oz = 0.0;
    expect(k, " !! PROBLEM WITH OBSERVER AT PANEL CENTRE: PANEL,R=           1 0.000000000000000E+000");
    k = c;
    k.span = vec3{};
    expect(k, " !! PROBLEM WITH SPAN DIRECTION OF ZERO LENGTH: SPNDIR,SPNDIRM1= 0.000000000000000E+000 "
              "0.000000000000000E+000 0.000000000000000E+000 0.000000000000000E+000 0.000000000000000E+000 "
              "0.000000000000000E+000");
    k = c;
    k.contour({vec3{0, 0, 0}, vec3{0, 1, 0}, vec3{0, 0, 0}});  // along the span
    expect(k, " !! PROBLEM WITH PANEL NORMAL OF ZERO LENGTH: PANEL,|N|,|NM1|=           1 0.000000000000000E+000 "
              "0.000000000000000E+000");
    // Moving at the speed of sound straight towards the observer.
    k = c;
    for (int j = 1; j <= 3; ++j) k.v(j, 3) = 340.0;
    k.ox = 0.5;
    k.oz = 3.0;
    expect(k, " !! PROBLEM WITH SONIC MOTION TOWARDS THE OBSERVER: PANEL,MR=           1 1.00000000000000");
}

}  // namespace
