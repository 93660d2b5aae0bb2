// The generator of the noise tools: the published test values of the
// universal generator, seed reduction, vector and scalar draws, the polar
// method's two coordinates and the stop of an unseeded draw.
#include <gtest/gtest.h>

#include <cmath>

#include "model/aeroload/aeroload_noise/rand_gauss_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"

namespace rgm = rand_gauss_mod;

namespace {

// The generator state is global and seeding is ignored while init_rmar is set, so the flag is
// cleared first. Tests call this to start from a known stream, whatever ran before them.
void reseed(int ij, int kl) {
    rgm::init_rmar = false;
    rgm::random_mar_init(ij, kl);
}

// Each call moves the shared stream on by one, so the number and order of calls matter. The
// generator must be seeded, otherwise the draw stops the program.
double next_uniform() {
    double x = 0.0;
    rgm::random_mar(x);
    return x;
}

}  // namespace

TEST(NoiseRandomNumbers, PublishedTestValuesOfTheUniversalGenerator) {
    // Seeds 1802 and 9373: after 20000 draws the next six, times 2**24,
    // are the published integers.
    reseed(1802, 9373);
    for (int i = 0; i < 20000; ++i) next_uniform();
    const double expected[] = {6533892.0, 14220222.0, 7275067.0, 6172232.0, 8354498.0, 10633180.0};
    // Draws are multiples of 2**-24 and 4096 * 4096 = 2**24, so the product is exact and needs no
    // tolerance.
    for (double e : expected) EXPECT_EQ(next_uniform() * 4096.0 * 4096.0, e);
}

TEST(NoiseRandomNumbers, SeedsOutOfRangeAreReducedByTheirAbsoluteValue) {
    struct seeds { int a, b, ra, rb; };
    // Each row gives the seeds passed and the pair they must act as. The moduli are 31328 and
    // 30081: 31329 becomes 1, and -31330 becomes 31330 - 31328 = 2.
    const seeds cases[] = {{31329, 5, 1, 5}, {-5, 7, 5, 7}, {11, 30082, 11, 1}, {-31330, -30083, 2, 2}};
    for (const auto& s : cases) {
        reseed(s.ra, s.rb);
        const double a1 = next_uniform(), a2 = next_uniform();
        reseed(s.a, s.b);
        EXPECT_EQ(next_uniform(), a1) << s.a << " " << s.b;
        EXPECT_EQ(next_uniform(), a2);
    }
    // The upper ends 31328 and 30081 are used as they are (0 would differ).
    reseed(0, 0);
    // Reducing the upper ends too would turn both into 0 and reproduce this value.
    const double z = next_uniform();
    reseed(31328, 30081);
    EXPECT_NE(next_uniform(), z);
}

TEST(NoiseRandomNumbers, SecondSeedingIsIgnoredAndResetRestartsTheStream) {
    reseed(12, 34);
    const double first = next_uniform();
    const double second = next_uniform();
    rgm::random_mar_init(56, 78);  // ignored: already seeded
    // Taken after the ignored call; the replay below proves that the call neither restarted nor
    // shifted the stream.
    const double third = next_uniform();
    reseed(12, 34);
    EXPECT_EQ(next_uniform(), first);
    EXPECT_EQ(next_uniform(), second);
    EXPECT_EQ(next_uniform(), third);
}

TEST(NoiseRandomNumbers, VectorDrawEqualsRepeatedScalarDraws) {
    reseed(100, 200);
    farray<double, 1> r;
    r.allocate(50);
    rgm::vrandom_mar(50, r);
    reseed(100, 200);
    for (int i = 1; i <= 50; ++i) {
        EXPECT_EQ(next_uniform(), r(i));
        EXPECT_GT(r(i), 0.0);
        EXPECT_LT(r(i), 1.0);
    }
    // A count of 0 draws nothing.
    reseed(100, 200);
    rgm::vrandom_mar(0, r);
    rgm::my_vrandgauss_mar(-1, r);
    // Still the first value of the stream, so neither the count 0 nor the count -1 used up a draw.
    EXPECT_EQ(next_uniform(), r(1));
}

TEST(NoiseRandomNumbers, ExactZeroBecomesTheSmallestValue) {
    reseed(1, 1);
    // uni = 0.75 - 0.25 = 0.5; the arithmetic term becomes 0.5 as well.
    rgm::u(rgm::i97) = 0.75;
    rgm::u(rgm::j97) = 0.25;
    rgm::c = 0.5 + rgm::cd;
    EXPECT_EQ(next_uniform(), 2.0e-38);
}

TEST(NoiseRandomNumbers, NormalDrawsTakeTheFirstOrSecondCoordinateOfTheAcceptedPair) {
    // The accepted pair worked out by hand from the uniform stream.
    reseed(4711, 815);
    double x1 = 0.0, x2 = 0.0, s = 0.0;
    // Points outside the unit circle are rejected, and so is s = 0, where the logarithm and the
    // division below break down. Every rejected pair still uses two draws, so the loop keeps in
    // step with the routine.
    do {
        x1 = 2.0 * next_uniform() - 1.0;
        x2 = 2.0 * next_uniform() - 1.0;
        s = x1 * x1 + x2 * x2;
    } while (s >= 1.0 || s == 0.0);
    const double f = std::sqrt(-(2.0 * std::log(s)) / s);

    reseed(4711, 815);
    double g = 0.0;
    rgm::my_randgauss_mar(g);
    // The scalar routine returns the first coordinate and the vector routine the second, so from
    // equal seeds a vector of one differs from a scalar draw, unlike the uniform routines.
    EXPECT_EQ(g, x1 * f);

    reseed(4711, 815);
    farray<double, 1> v;
    v.allocate(1);
    rgm::my_vrandgauss_mar(1, v);
    EXPECT_EQ(v(1), x2 * f);
}

TEST(NoiseRandomNumbers, NormalDrawsHaveUnitVariance) {
    reseed(3, 5);
    farray<double, 1> v;
    v.allocate(100000);
    rgm::my_vrandgauss_mar(100000, v);
    double m = 0.0, q = 0.0;
    for (int i = 1; i <= 100000; ++i) {
        m += v(i);
        q += v(i) * v(i);
    }
    // The mean of 100000 draws scatters by about 0.003 and the mean square by about 0.0045, so
    // 0.02 leaves room for both. Fixed seeds make the outcome repeatable.
    EXPECT_NEAR(m / 100000.0, 0.0, 0.02);
    EXPECT_NEAR(q / 100000.0, 1.0, 0.02);
}

TEST(NoiseRandomNumbers, ClockSeedingSeedsOnceAndRestartReseeds) {
    // Earlier tests may have left the flag set, and the clock seeding would then be ignored. Its
    // stream differs from run to run, so only the flag, the range and the indices are checked.
    rgm::init_rmar = false;
    rgm::my_random_mar_init();
    EXPECT_TRUE(rgm::init_rmar);
    const double a = next_uniform();
    EXPECT_GT(a, 0.0);
    rgm::my_random_mar_init_restart();
    EXPECT_TRUE(rgm::init_rmar);
    // These are the starting positions; the draw above had moved them, so finding them again shows
    // that the restart seeded anew although the flag was set.
    EXPECT_EQ(rgm::i97, 97);
    EXPECT_EQ(rgm::j97, 33);
}

TEST(NoiseRandomNumbersDeath, DrawFromUnseededGeneratorStops) {
    const std::vector<std::string> lines{" !!", " !! A SUBROUTINE RELATED TO '*RANDOM_MAR' WAS NOT INITIALIZED",
                                         " !!! STOP COMPUTATION !!!"};
    farray<double, 1> v;
    v.allocate(1);
    double x = 0.0;
    // The flag is cleared inside each checked statement, so no case depends on another.
    EXPECT_NOISE_STOP(rgm::init_rmar = false; rgm::random_mar(x), {lines[0], lines[1], lines[2]});
    // Counts of 0 and -3 stop as well: the seeding check comes before the count is looked at.
    EXPECT_NOISE_STOP(rgm::init_rmar = false; rgm::vrandom_mar(0, v), {lines[0], lines[1], lines[2]});
    EXPECT_NOISE_STOP(rgm::init_rmar = false; rgm::my_randgauss_mar(x), {lines[0], lines[1], lines[2]});
    EXPECT_NOISE_STOP(rgm::init_rmar = false; rgm::my_vrandgauss_mar(-3, v), {lines[0], lines[1], lines[2]});
}
