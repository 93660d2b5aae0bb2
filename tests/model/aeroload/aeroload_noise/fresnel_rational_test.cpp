// Machine constants and error reports, sine and cosine of pi x, and the
// Fresnel integrals by rational approximations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "d1mach.h"
#include "model/aeroload/aeroload_noise/special_integrals_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"

namespace sim = special_integrals_mod;

TEST(NoiseMachineConstants, TablesAgreeWithTheNumericalLibrary) {
    // The local functions and the library ones share their names, so the leading :: is needed to
    // reach the library version.
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(sim::d1mach(i), ::d1mach(i)) << i;
    EXPECT_EQ(sim::d1mach(1), std::numeric_limits<double>::min());
    EXPECT_EQ(sim::d1mach(2), std::numeric_limits<double>::max());
    EXPECT_EQ(sim::d1mach(3), std::ldexp(1.0, -53));
    EXPECT_EQ(sim::d1mach(4), std::ldexp(1.0, -52));
    EXPECT_EQ(sim::d1mach(5), 0.3010299956639812);
    // Entry 9 is the largest 32-bit integer. Entries 11 to 13 are the digits and exponent limits
    // of float, 14 to 16 those of double.
    const int iv[16] = {5, 6, 7, 6, 32, 4, 2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};
    for (int i = 1; i <= 16; ++i) EXPECT_EQ(sim::i1mach(i), iv[i - 1]) << i;
    EXPECT_EQ(sim::r1mach(1), std::numeric_limits<float>::min());
    EXPECT_EQ(sim::r1mach(2), std::numeric_limits<float>::max());
    EXPECT_EQ(sim::r1mach(3), std::ldexp(1.0f, -24));
    EXPECT_EQ(sim::r1mach(4), std::numeric_limits<float>::epsilon());
    EXPECT_EQ(sim::r1mach(5), static_cast<float>(std::log10(2.0)));
    // The odd starting value shows that the 0 is written by the call. amach answers index 17 with
    // 0, whereas i1mach stops on it in the next test.
    int i1 = -5;
    float r1 = 0;
    double d1 = 0;
    sim::amach(0, 17, i1, r1, d1);
    EXPECT_EQ(i1, 0);
    double test = -1;
    sim::amtest(test, std::ldexp(1.0, -53));
    EXPECT_EQ(test, 1.0000000000000002);
    EXPECT_EQ(sim::amsub1(1.0 + std::ldexp(1.0, -52)), std::ldexp(1.0, -52));
}

TEST(NoiseMachineConstantsDeath, IndexOutOfRangeStops) {
    // 0 and 6 lie directly outside the valid range of 1 to 5, so both ends of the check are
    // covered.
    for (int i : {0, 6}) {
        EXPECT_NOISE_STOP(sim::d1mach(i), {(ffmt::line() << "D1MACH.. Bad argument: I = " << i).str(), "D1MACH error"});
    }
    EXPECT_NOISE_STOP(sim::i1mach(17), {(ffmt::line() << "I1MACH.. Bad argument: I =" << 17).str(), "I1MACH error"});
    EXPECT_NOISE_STOP(sim::r1mach(-1), {(ffmt::line() << "R1MACH.. Bad argument: I = " << -1).str(), "R1MACH error"});
    // The expected messages above use the same line formatter, so one literal string pins how it
    // pads an integer.
    EXPECT_EQ((ffmt::line() << "I1MACH.. Bad argument: I =" << 17).str(), " I1MACH.. Bad argument: I =          17");
}

TEST(NoiseErrorReports, LevelsDecideWhatIsWrittenAndWhetherTheRunEnds) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    // A level of -2 keeps the report silent. The level stays in module state, where the following
    // derv1 call finds it and prints nothing either, so the order of these two calls matters.
    sim::ermsg("SUBX", 3, -2, "quiet", ".");
    sim::derv1("X", 1.0, ".");
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(sim::ialpha, -2);
    // Level 1 writes the report but returns to the caller. The final "." ends the message and
    // brings the closing line of dollar signs.
    sim::ermsg("SUBX", 3, 1, "Something odd", ".");
    EXPECT_EQ(sim::idelta, 0);
    const std::string dollars(72, '$');
    EXPECT_EQ(log.text(), "\n " + dollars + "\n SUBPROGRAM SUBX REPORTS ERROR NO.    3\n Something odd\n" + dollars + "\n \n");
}

TEST(NoiseErrorReportsDeath, LevelTwoReportStops) {
    const std::string dollars(72, '$');
    // derm1 joins a message with one named value. The value line therefore comes before the
    // closing dollars, and level 2 then ends the run.
    EXPECT_NOISE_STOP(sim::derm1("DSUB", 12, 2, "Bad value", "Y", 2.5, "."),
                      {"", " " + dollars, " SUBPROGRAM DSUB REPORTS ERROR NO.   12", " Bad value",
                       (ffmt::line() << "  " << "Y" << " = " << 2.5).str(), dollars, " "});
    // From 2^53 on, a double has no fraction bits and cannot hold odd integers, so neither the
    // fraction nor the parity of x is known and the sine would mean nothing.
    EXPECT_NOISE_STOP(sim::dsinpx(std::ldexp(1.0, 53)),
                      {"", " " + dollars, " SUBPROGRAM DSINPX REPORTS ERROR NO.    1",
                       " No precision because ABS(X) is too large",
                       (ffmt::line() << "  " << "X" << " = " << std::ldexp(1.0, 53)).str(), dollars, " "});
    // The limit applies to the magnitude, so a large negative argument has to stop as well.
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            sim::dcospx(-std::ldexp(1.0, 60));
        },
        ::testing::ExitedWithCode(1), "SUBPROGRAM DCOSPX REPORTS ERROR NO.    1");
}

TEST(NoiseTrigOfPiX, ExactValuesSymmetryAndLargeArguments) {
    // Exact comparison is possible because x is reduced before multiplying by pi. std::sin(M_PI)
    // by contrast gives about 1.2e-16, not 0.
    EXPECT_EQ(sim::dsinpx(0.5), 1.0);
    EXPECT_EQ(sim::dcospx(0.5), 0.0);
    EXPECT_EQ(sim::dsinpx(1.0), 0.0);
    // The zero at an integer keeps the sign from the parity of that integer: negative at 1,
    // positive at 2.
    EXPECT_TRUE(std::signbit(sim::dsinpx(1.0)));
    EXPECT_FALSE(std::signbit(sim::dsinpx(2.0)));
    EXPECT_EQ(sim::dcospx(1.0), -1.0);
    for (double x : {0.1, 0.25, 0.3, 0.75, 0.9, 1.3, 7.77, 123.456}) {
        // The tolerance grows with x because the product M_PI * x in the reference value is itself
        // rounded.
        EXPECT_NEAR(sim::dsinpx(x), std::sin(M_PI * x), 1e-15 * (1.0 + x)) << x;
        EXPECT_NEAR(sim::dcospx(x), std::cos(M_PI * x), 1e-15 * (1.0 + x)) << x;
        EXPECT_EQ(sim::dsinpx(-x), -sim::dsinpx(x));
        EXPECT_EQ(sim::dcospx(-x), sim::dcospx(x));
        EXPECT_NEAR(sim::dcspxx(x), std::cos(M_PI * x * x / 2.0), 1e-15 * (1.0 + x * x)) << x;
        EXPECT_NEAR(sim::dsnpxx(x), std::sin(M_PI * x * x / 2.0), 1e-15 * (1.0 + x * x)) << x;
    }
    // Integer parts beyond 32 bits keep their parity.
    const double t31 = std::ldexp(1.0, 31), t40 = std::ldexp(1.0, 40);
    EXPECT_EQ(sim::dsinpx(t31 + 0.5), 1.0);
    // The integer part 2^31 + 1 is odd, which flips the sign of sin(pi / 2). A conversion to a
    // 32-bit integer would overflow here.
    EXPECT_EQ(sim::dsinpx(t31 + 1.5), -1.0);
    EXPECT_EQ(sim::dcospx(t40 + 1.0), -1.0);
    EXPECT_EQ(sim::dsinpx(-(t40 + 3.5)), 1.0);
    // x^2/2 of 2^31 + 1 is an odd multiple of 1/2 plus an even integer: cos 0, sin 1.
    EXPECT_NEAR(sim::dcspxx(t31 + 1.0), 0.0, 1e-15);
    // The square is 2^62 + 2^32 + 1 and needs 63 bits, more than a double holds. Squaring directly
    // would drop the 1 and give a sine of 0, so x must be split first.
    EXPECT_EQ(sim::dsnpxx(t31 + 1.0), 1.0);
    EXPECT_EQ(sim::dcspxx(1.0), 0.0);
    EXPECT_EQ(sim::dsnpxx(1.0), 1.0);
    EXPECT_EQ(sim::dcspxx(2.0), 1.0);
    EXPECT_EQ(sim::dsnpxx(2.0), 0.0);
    // Unlike dsinpx at this size, no report is made: x^2 / 2 is 2^105, an even integer, so cosine
    // 1 and sine 0 are exact.
    EXPECT_EQ(sim::dcspxx(std::ldexp(1.0, 53)), 1.0);
    EXPECT_EQ(sim::dsnpxx(-std::ldexp(1.0, 53)), 0.0);
}

// The first call of the rational Fresnel routines, in a fresh run of this test
// alone: the kept values of x = 0, nothing computed.
TEST(NoiseFresnelRationalDeath, FirstCallAtZeroReturnsTheKeptValues) {
    // The threadsafe style starts the test program again for the child. A plain fork would inherit
    // the values kept by Fresnel calls in earlier tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool ok = sim::dfrenf(0.0) == 0.5 && sim::dfreng(0.0) == 0.5 && sim::dfrenc(0.0) == 0.0 &&
                            sim::dfrens(0.0) == 0.0;
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    // The style is a global setting, so it is put back for the death tests that follow.
    GTEST_FLAG_SET(death_test_style, "fast");
}

TEST(NoiseFresnelRational, ValuesReflectionAndAgreementWithTheSeries) {
    EXPECT_NEAR(sim::dfrenc(1.0), 0.7798934004, 5e-11);
    EXPECT_NEAR(sim::dfrens(1.0), 0.4382591474, 5e-11);
    // At x = 1 the cosine of pi x^2 / 2 is 0 and the sine is 1, so f = C - 0.5 and g = 0.5 - S.
    EXPECT_NEAR(sim::dfrenf(1.0), 0.2798934004, 5e-11);
    EXPECT_NEAR(sim::dfreng(1.0), 0.0617408526, 5e-11);
    EXPECT_NEAR(sim::dfrenc(-1.0), -0.7798934004, 5e-11);
    // C and S are odd, but f and g are not. The same relations at -1 give f = -0.7799 - 0.5 =
    // -1.2799 and g = 0.5 + 0.4383 = 0.9383.
    EXPECT_NEAR(sim::dfrenf(-1.0), -1.2798934004, 5e-11);
    EXPECT_NEAR(sim::dfreng(-1.0), 0.9382591474, 5e-11);
    for (double x : {0.3, 1.2, 1.6, 1.7, 1.9, 2.0, 2.4, 3.0, 6.5, 10.0}) {
        for (double sx : {x, -x}) {
            double c = 0, s = 0;
            sim::calc_fresnel_integral(sx, c, s);
            EXPECT_NEAR(sim::dfrenc(sx), c, 1e-15) << sx;
            EXPECT_NEAR(sim::dfrens(sx), s, 1e-15) << sx;
            // The defining relations of f and g.
            const double cs = std::cos(M_PI * sx * sx / 2), sn = std::sin(M_PI * sx * sx / 2);
            const double f = sim::dfrenf(sx), g = sim::dfreng(sx);
            EXPECT_NEAR(0.5 + f * sn - g * cs, c, 1e-14) << sx;
            EXPECT_NEAR(0.5 - f * cs - g * sn, s, 1e-14) << sx;
        }
    }
    // Asymptotic region.
    EXPECT_NEAR(sim::dfrenc(1e80), 0.5, 1e-16);
    EXPECT_NEAR(sim::dfrens(1e80), 0.5, 1e-16);
    // For large x, f approaches 1 / (pi x), so it is compared in relative terms; an absolute
    // tolerance would accept 0.
    EXPECT_DOUBLE_EQ(sim::dfrenf(1e80), 0.3183098861837907 / 1e80);
    EXPECT_EQ(sim::dfrenc(-1e80), -0.5);
    EXPECT_EQ(sim::dfrens(-1e80), -0.5);
    // At this size x^2 / 2 is an even integer, so the cosine is 1 and the sine 0. With C = S =
    // -0.5 the relations then leave f = g = 1.
    EXPECT_EQ(sim::dfrenf(-1e80), 1.0);
    EXPECT_EQ(sim::dfreng(-1e80), 1.0);
}

TEST(NoiseFresnelRational, KeptValuesOfANegativeArgument) {
    // f first, then C of the same negative argument beyond 1.6: C must be the
    // odd reflection of C(|x|), not a mix with the reflected f.
    for (double x : {-2.0, -3.3, -1.2}) {
        double c = 0, s = 0;
        sim::calc_fresnel_integral(x, c, s);
        // The result is ignored on purpose: the call matters for the values it leaves behind,
        // which the next call with the same argument may reuse.
        sim::dfrenf(x);
        EXPECT_NEAR(sim::dfrenc(x), c, 1e-15) << x;
        // The same check for g followed by S. The argument -1.2 covers the range below 1.6, where
        // the other values of the list do not go.
        sim::dfreng(x);
        EXPECT_NEAR(sim::dfrens(x), s, 1e-15) << x;
    }
}

TEST(NoiseFresnelRationalDeath, UnknownModeStops) {
    // The message must name the rejected mode, so the expected line is built anew for each one.
    for (int mode : {0, 5}) {
        const std::string v = (ffmt::line() << "!! MODE:" << mode << " NOT REFERENCED IN FUNCTION 'DFREN1' ").str();
        EXPECT_NOISE_STOP(sim::dfren1(mode, 1.0), {" !!", v, " !!! STOP COMPUTING !!!"});
    }
}
