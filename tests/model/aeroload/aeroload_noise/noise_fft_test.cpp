// The split-radix transform of the noise tools against the direct sums of
// the discrete Fourier transform, its closed-form cases and its stops.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "model/aeroload/aeroload_noise/fft_qx_vn_spectrum_inv_mod.h"
#include "model/aeroload/aeroload_noise/rand_gauss_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"

namespace fm = fft_qx_vn_spectrum_inv_mod;
using noise_test::filled;
using noise_test::vec;

namespace {

// Pseudo-random test values in (-1, 1).
void random_values(int n, farray<double, 1>& x, farray<double, 1>& y) {
    // The generator keeps its state in rand_gauss_mod itself, so the flag is cleared and the same
    // seeds are passed on each call, before the first draw. Every test then asks for its data from
    // the same starting point, whatever ran before it.
    rand_gauss_mod::init_rmar = false;
    rand_gauss_mod::random_mar_init(17, 29);
    x.allocate(n);
    y.allocate(n);
    rand_gauss_mod::vrandom_mar(n, x);
    rand_gauss_mod::vrandom_mar(n, y);
    for (int i = 1; i <= n; ++i) {
        // Stretches the unit interval about its middle: 0.25 becomes -0.5 and 0.75 becomes 0.5.
        x(i) = 2.0 * x(i) - 1.0;
        y(i) = 2.0 * y(i) - 1.0;
    }
}

// The direct sum, with the sign and scaling of the transform type.
std::vector<std::complex<double>> direct_dft(const farray<double, 1>& x, const farray<double, 1>& y, int itype) {
    // The length comes from x alone, so y must hold at least as many values.
    const int n = x.size(1);
    const double pi = std::acos(-1.0);
    std::vector<std::complex<double>> z(n);
    for (int k = 0; k < n; ++k) {
        std::complex<long double> s = 0.0L;
        for (int j = 0; j < n; ++j) {
            // The phase repeats every n steps, so j * k is reduced modulo n to keep the angle
            // within one turn, where cos and sin lose the least accuracy. With n = 8, j = 3 and k
            // = 5 the product 15 becomes 7, which is 7/8 of a turn, negative for itype 1. The
            // product is formed in long long so that it cannot overflow int at larger n.
            const long double a = -itype * 2.0L * pi * static_cast<long double>((static_cast<long long>(j) * k) % n) / n;
            s += std::complex<long double>(x(j + 1), y(j + 1)) * std::complex<long double>(std::cos(a), std::sin(a));
        }
        // Only the forward type carries 1/n, so a forward and a backward pass together have unit
        // gain.
        if (itype == 1) s /= static_cast<long double>(n);
        z[k] = std::complex<double>(static_cast<double>(s.real()), static_cast<double>(s.imag()));
    }
    return z;
}

}  // namespace

TEST(NoiseFft, LengthTwoIsOneButterfly) {
    for (int itype : {1, -1}) {
        auto x = vec({3.0, 1.0});
        auto y = vec({-2.0, 5.0});
        fm::fft_splitradix(x, y, 2, 1, itype);
        // The sums are 3 + 1 = 4 and -2 + 5 = 3, the differences 3 - 1 = 2 and -2 - 5 = -7.
        // Halving them is exact in binary, which allows EXPECT_EQ here.
        const double h = itype == 1 ? 0.5 : 1.0;
        EXPECT_EQ(x(1), 4.0 * h);
        EXPECT_EQ(x(2), 2.0 * h);
        EXPECT_EQ(y(1), 3.0 * h);
        EXPECT_EQ(y(2), -7.0 * h);
    }
}

TEST(NoiseFft, ConstantAndDelta) {
    // Forward transform of a constant: the constant in the first line only.
    auto x = filled(16, 2.5);
    auto y = filled(16, 0.0);
    fm::fft_splitradix(x, y, 16, 4, 1);
    EXPECT_NEAR(x(1), 2.5, 1e-15);
    for (int i = 2; i <= 16; ++i) {
        EXPECT_NEAR(x(i), 0.0, 1e-15);
        EXPECT_NEAR(y(i), 0.0, 1e-15);
    }
    // Backward transform of a delta: ones everywhere.
    auto dx = filled(32, 0.0);
    auto dy = filled(32, 0.0);
    // A delta at the first sample meets the phase factor exp(0) = 1 in every line, and the
    // backward type does not scale.
    dx(1) = 1.0;
    fm::fft_splitradix(dx, dy, 32, 5, -1);
    for (int i = 1; i <= 32; ++i) {
        EXPECT_NEAR(dx(i), 1.0, 1e-15);
        EXPECT_NEAR(dy(i), 0.0, 1e-15);
    }
}

TEST(NoiseFft, AgreesWithTheDirectSumAndParseval) {
    for (int m : {2, 3, 5, 10}) {
        const int n = 1 << m;
        for (int itype : {1, -1}) {
            farray<double, 1> x, y;
            random_values(n, x, y);
            // The reference and the input energy must be taken before the transform, which
            // overwrites x and y with its result.
            const auto z = direct_dft(x, y, itype);
            double energy_in = 0.0;
            for (int i = 1; i <= n; ++i) energy_in += x(i) * x(i) + y(i) * y(i);
            fm::fft_splitradix(x, y, n, m, itype);
            double scale = 0.0, energy_out = 0.0;
            // The tolerance follows the largest line, since rounding from large terms also reaches
            // lines that are nearly zero.
            for (int k = 0; k < n; ++k) scale = std::max(scale, std::abs(z[k]));
            for (int k = 0; k < n; ++k) {
                EXPECT_NEAR(x(k + 1), z[k].real(), 1e-12 * scale) << n << " " << itype << " " << k;
                EXPECT_NEAR(y(k + 1), z[k].imag(), 1e-12 * scale) << n << " " << itype << " " << k;
                energy_out += x(k + 1) * x(k + 1) + y(k + 1) * y(k + 1);
            }
            // Parseval: sum |z|^2 = N sum |Z|^2 forward, (1/N) sum |Z|^2 backward.
            const double expected = itype == 1 ? energy_in / n : energy_in * n;
            // For example, sixteen samples of 2.5 have energy 100, and their single forward line
            // has 2.5^2 = 6.25 = 100 / 16.
            EXPECT_NEAR(energy_out, expected, 1e-12 * expected);
        }
    }
}

TEST(NoiseFft, ForwardThenBackwardAndBackwardThenForwardReturnTheInput) {
    for (int order : {1, -1}) {
        farray<double, 1> x, y;
        random_values(256, x, y);
        const auto x0 = x, y0 = y;
        fm::fft_splitradix(x, y, 256, 8, order);
        fm::fft_splitradix(x, y, 256, 8, -order);
        for (int i = 1; i <= 256; ++i) {
            EXPECT_NEAR(x(i), x0(i), 1e-13);
            EXPECT_NEAR(y(i), y0(i), 1e-13);
        }
    }
}

TEST(NoiseFft, RealInputGivesConjugateSymmetricLines) {
    farray<double, 1> x, y;
    random_values(64, x, y);
    // The symmetry holds for real input only, so the random imaginary part is dropped.
    y.fill(0.0);
    fm::fft_splitradix(x, y, 64, 6, 1);
    for (int k = 1; k <= 63; ++k) {
        EXPECT_NEAR(x(k + 1), x(64 - k + 1), 1e-15);
        EXPECT_NEAR(y(k + 1), -y(64 - k + 1), 1e-15);
    }
}

TEST(NoiseFft, ShiftOutOfRangeOnlyPassesALengthOfZero) {
    farray<double, 1> x, y;
    x.allocate(0);
    y.allocate(0);
    // Neither 32 nor -1 is a usable shift for a 32-bit integer. Reaching the check below shows
    // that both calls returned instead of stopping.
    fm::fft_splitradix(x, y, 0, 32, 1);
    fm::fft_splitradix(x, y, 0, -1, -1);
    EXPECT_EQ(x.size(1), 0);
}

TEST(NoiseFftDeath, RefusedLengthsAndTypesStop) {
    auto x = filled(8, 1.0);
    auto y = filled(8, 0.0);
    // N = 1 with M = 0 does satisfy N = 2**M, so this length needs a refusal of its own. The next
    // two calls each break one other rule: 8 is not 2**4, and with a matching 8 and 3 only the
    // type 0 is left to refuse.
    EXPECT_NOISE_STOP(fm::fft_splitradix(x, y, 1, 0, 1),
                      {" !!", " !! N=1 not allowed in subourine 'FFT_SPLITRADIX'", " !!! STOP PROGRAM !!!"});
    EXPECT_NOISE_STOP(fm::fft_splitradix(x, y, 8, 4, 1),
                      {" !!", " !! N should be equal to 2**M in subroutine 'FFT_SPLITRADIX'",
                       " !! N=           8  * M=           4   ** 2**M=          16", " !!! STOP PROGRAM !!!"});
    EXPECT_NOISE_STOP(fm::fft_splitradix(x, y, 8, 3, 0),
                      {" !!", " !! ITYPE should be +/-1 in subroutine 'FFT_SPLITRADIX'",
                       " !! ITYPE=           0", " !!! STOP PROGRAM !!!"});
}
