// Exponential integral, the Q function and the plane-bounded shear spectra.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "model/aeroload/aeroload_noise/mannturb_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"

namespace mtm = mannturb_mod;
using cx = std::complex<double>;

namespace {
// e^x E1(x) for real x > 0, E1(x) = -Ei(-x).
double scaled_e1(double x) { return -std::exp(x) * std::expint(-x); }
}  // namespace

TEST(NoiseExponentialIntegral, StepFunction) {
    EXPECT_EQ(mtm::heaviside(0.0), 0.5);
    // Negative zero compares equal to zero, so it must take the midpoint value and not the value
    // for negative arguments.
    EXPECT_EQ(mtm::heaviside(-0.0), 0.5);
    // No tolerance surrounds zero: the smallest step to the positive side already gives 1.
    EXPECT_EQ(mtm::heaviside(1e-300), 1.0);
    EXPECT_EQ(mtm::heaviside(-3.0), 0.0);
}

TEST(NoiseExponentialIntegral, RealAxisAgainstTheStandardLibrary) {
    // exp_e1 and expe1zzhangjin return e^z E1(z), e1zzhangjin returns E1(z) itself. The scaled
    // form stays moderate at x = 40, where E1 alone is tiny. Tolerances are relative, with a
    // looser one for exp_e1.
    for (double x : {0.1, 0.5, 1.0, 2.0, 5.0, 9.0, 15.0, 40.0}) {
        cx v, w, u;
        mtm::exp_e1(v, cx(x, 0.0));
        mtm::expe1zzhangjin(w, cx(x, 0.0));
        mtm::e1zzhangjin(u, cx(x, 0.0));
        EXPECT_NEAR(v.real(), scaled_e1(x), 1e-7 * scaled_e1(x)) << x;
        EXPECT_NEAR(w.real(), scaled_e1(x), 1e-9 * scaled_e1(x)) << x;
        EXPECT_NEAR(u.real(), -std::expint(-x), 1e-9 * std::abs(std::expint(-x))) << x;
        EXPECT_EQ(v.imag(), 0.0);
    }
    // Negative real axis: E1(-x + i0) = -Ei(x) - i pi.
    for (double x : {0.5, 3.0, 15.0, 25.0}) {
        // E1 has a branch cut on the negative real axis. An imaginary part of +0 selects the upper
        // side, so the scaled result carries -pi e^(-x) as its imaginary part.
        cx w;
        mtm::expe1zzhangjin(w, cx(-x, 0.0));
        EXPECT_NEAR(w.real(), -std::exp(-x) * std::expint(x), 1e-9 * std::exp(-x) * std::expint(x)) << x;
        EXPECT_NEAR(w.imag(), -M_PI * std::exp(-x), 1e-12 * M_PI * std::exp(-x)) << x;
    }
}

TEST(NoiseExponentialIntegral, MethodsAgreeWhereTheirRegionsMeet) {
    for (const cx z : {cx(3.0, 2.0), cx(0.6, 0.8), cx(-2.0, 1.0), cx(1.0, 1.0), cx(-12.0, 1.5), cx(5.0, -7.0),
                       cx(11.0, 3.0), cx(0.0, 15.0)}) {
        cx a, b, c;
        mtm::exp_e1(a, z);
        mtm::expe1zzhangjin(b, z);
        EXPECT_NEAR(std::abs(a - b), 0.0, 1e-6 * std::abs(b)) << z;
        // The continued fraction is compared only where it converges well. For example, -2 + i has
        // an angle of 153 degrees, beyond the limit of 144, and is left out; the next test expects
        // it to fail there.
        if (std::abs(z) > 1.0 && std::abs(z.imag()) >= 1.0 && std::abs(std::arg(z)) <= 0.8 * M_PI) {
            mtm::expe1zcfr(c, z);
            EXPECT_NEAR(std::abs(c - b), 0.0, 1e-6 * std::abs(b)) << z;
        }
        cx u;
        mtm::e1zzhangjin(u, z);
        // Multiplying by e^z turns the unscaled result into the scaled one, so both can be
        // compared directly.
        EXPECT_NEAR(std::abs(u * std::exp(z) - b), 0.0, 1e-12 * std::abs(b)) << z;
    }
}

TEST(NoiseExponentialIntegral, FailedSeriesAndFractionGiveNotANumber) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    // A finite starting value, set again before the second call, proves that the NaN was written
    // by the routine under test.
    cx v(1.0, 1.0);
    // At 60 the terms of the power series grow enormously before the factorial wins, so it does
    // not settle.
    mtm::e1zseries(v, cx(60.0, 0.0));
    EXPECT_TRUE(std::isnan(v.real()) && std::isnan(v.imag()));
    v = cx(1.0, 1.0);
    mtm::expe1zcfr(v, cx(-2.0, 1.0));
    EXPECT_TRUE(std::isnan(v.real()) && std::isnan(v.imag()));
    const auto lines = log.lines();
    // Each failure writes three lines, two warnings and then the reason, which puts the reasons at
    // positions 2 and 5.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], " !! WARNING !!");
    EXPECT_EQ(lines[1], " !! WARNING !!");
    EXPECT_EQ(lines[2], " !! Series failed in function 'E1zseries' ");
    EXPECT_EQ(lines[5], " !! Continued fraction failed in function 'expE1zcfr' ");
}

TEST(NoiseExponentialIntegral, QFunctionWithEqualSecondArguments) {
    for (double y : {0.7, -1.3}) {
        cx q;
        // With equal second and third arguments the result cancels to zero, whichever sign they
        // have.
        mtm::qval(q, 0.8, y, y, 2.0);
        EXPECT_NEAR(std::abs(q), 0.0, 1e-14);
    }
    cx q;
    mtm::qval(q, 0.8, 0.0, 0.0, 2.0);
    EXPECT_NEAR(q.real(), 0.0, 1e-15);
    // Both arguments zero is the exception: a term -i pi e^(-1.6) remains, with 1.6 = 0.8 * 2.0.
    EXPECT_NEAR(q.imag(), -M_PI * std::exp(-1.6), 1e-14);
}

TEST(NoisePlaneBoundedSpectra, FarFromThePlaneAndOnIt) {
    const double k1 = 0.4, k2 = -0.2, l = 3.0, g = 1.5, ae = 1.0;
    double f[6];
    // The spectra without a plane serve as reference. Element 2 is the vertical, or 33, component,
    // and its size sets the tolerance for all six components below.
    mtm::mann_turb_k12(k1, k2, l, g, ae, f[0], f[1], f[2], f[3], f[4], f[5]);
    cx b[6];
    // kh za = 894: the blocked terms vanish in double precision.
    mtm::mann_turb_k12_b(k1, k2, l, g, ae, 2000.0, 2000.0, b[0], b[1], b[2], b[3], b[4], b[5]);
    for (int c = 0; c < 6; ++c) {
        EXPECT_NEAR(b[c].real(), f[c], 1e-12 * std::abs(f[2])) << c;
        EXPECT_NEAR(b[c].imag(), 0.0, 1e-12 * std::abs(f[2])) << c;
    }
    // The point b on the plane: no vertical velocity there.
    mtm::mann_turb_k12_b(k1, k2, l, g, ae, 1.0, 0.0, b[0], b[1], b[2], b[3], b[4], b[5]);
    // Components 2, 4 and 5 contain the vertical velocity at the second point, whose height is 0
    // here, so they must vanish.
    EXPECT_NEAR(std::abs(b[2]), 0.0, 1e-15 * std::abs(f[2]));
    EXPECT_NEAR(std::abs(b[4]), 0.0, 1e-15 * std::abs(f[2]));
    EXPECT_NEAR(std::abs(b[5]), 0.0, 1e-15 * std::abs(f[2]));
    // Equal heights: the 33 spectrum is real and below the unblocked one.
    mtm::mann_turb_k12_b(k1, k2, l, g, ae, 2.0, 2.0, b[0], b[1], b[2], b[3], b[4], b[5]);
    EXPECT_EQ(b[2].imag(), 0.0);
    EXPECT_GT(b[2].real(), 0.0);
    // Here kh z is 0.447 * 2 = 0.89, small enough for the plane to reduce the vertical motion
    // noticeably, unlike the far case above.
    EXPECT_LT(b[2].real(), f[2]);
}
