// Frequency responses: the sweep and the phase unwrap against the closed forms
// of a one-state system and of a lightly damped oscillator behind a lag, the
// layout of the frequency-response files, the local-flow file names, the
// local-flow responses, and the refusals of the closed-loop response.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_transfer_fcn_mod.h"
#include "tests/support/test_files.h"

namespace {

namespace tf = compute_transfer_fcn_mod;
using zc = std::complex<double>;
using mat = farray<double, 2>;

// Either extent may be zero: the empty-grid test passes n = 0 to describe a system without inputs.
mat filled(int m, int n, double v) {
    mat a;
    a.allocate(m, n);
    a.fill(v);
    return a;
}

// The binary mode keeps a carriage return in the string, so the exact comparisons of text and line
// length below would show one. A file that cannot be opened gives an empty vector, which is why
// the callers assert the number of lines before they index.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Reading stops at the first token that is not a number, so a field of asterisks or a header line
// cuts the result short. The callers compare the count with the number of columns they expect.
std::vector<double> numbers(const std::string& line) {
    std::istringstream ss(line);
    std::vector<double> v;
    for (double x; ss >> x;) v.push_back(x);
    return v;
}

// Blanks, then the text: a right-aligned field built by hand.
std::string field(const std::string& text, int width) {
    // The text must not be longer than the width, because the difference is unsigned. For example,
    // "2" in a width of 3 becomes two blanks and the digit.
    return std::string(static_cast<std::size_t>(width) - text.size(), ' ') + text;
}

// With x = X exp(i w t) the state equation gives (a + i w) X = b u + bv v, so each response is c
// times b or bv over zc(a, w), plus its feedthrough. The matrix passed as A therefore holds -a.
TEST(TransferFunction, OneStateMatchesItsClosedFormOnTheDefaultGrid) {
    // x' = -a x + b u + bv v, y = c x + d u + dv v.
    const double a = 0.8, b = 2.0, bv = -0.5, c = 3.0, d = 0.1, dv = 0.2;
    farray<zc, 3> yvec;
    const double maxfreq = 4.0 * constants::pi;
    // This has to be the fatal form of the check, since the loops below index yvec on the strength
    // of its success and of the sizes asserted next.
    ASSERT_TRUE(tf::frequency_sweep(50, maxfreq, filled(1, 1, -a), filled(1, 1, b), filled(1, 3, bv),
                                    filled(1, 1, c), filled(1, 1, d), filled(1, 3, dv), yvec));
    ASSERT_EQ(yvec.size(1), 50);
    // The system input comes first and the three wind inputs follow it, so column 1 is u and
    // columns 2 to 4 are v.
    ASSERT_EQ(yvec.size(3), 4);
    for (int k = 1; k <= 50; ++k) {
        // The grid starts at one step and not at zero: point 1 is maxfreq / 50 and point 50 is
        // maxfreq itself.
        const double w = k * maxfreq / 50;
        const zc gu = c * b / zc(a, w) + d;
        const zc gv = c * bv / zc(a, w) + dv;
        EXPECT_NEAR(std::abs(yvec(k, 1, 1) - gu), 0.0, 1e-12) << k;
        // The three wind columns share one closed form because bv and dv were filled with a single
        // value.
        for (int m = 2; m <= 4; ++m) EXPECT_NEAR(std::abs(yvec(k, 1, m) - gv), 0.0, 1e-12) << k;
    }
    // The sweep leaves the number of its last frequency in this global; the empty-grid test checks
    // the opposite case, where it stays untouched.
    EXPECT_EQ(quenmarglobals::iprog, 50);
}

TEST(TransferFunction, ResonanceBehindALagUnwrapsPastMinusPi) {
    // States: an oscillator (x1, x2) of w0 = 2 pi rad/s and damping ratio
    // zeta driven by u, and a lag x3' = -p x3 + x1. Outputs: x3, x1 and a
    // row of zeros. Wind inputs: 1 and 2 times the force input, and a third
    // that only feeds through to output 2.
    const double w0 = 2.0 * constants::pi, zeta = 0.02, p = 1.5;
    mat a = filled(3, 3, 0.0);
    a(1, 2) = 1.0;
    // Rows 1 and 2 are x1' = x2 and x2' = -w0^2 x1 - 2 zeta w0 x2 plus the force, the second-order
    // oscillator written as two first-order equations.
    a(2, 1) = -w0 * w0;
    a(2, 2) = -2.0 * zeta * w0;
    a(3, 1) = 1.0;
    a(3, 3) = -p;
    mat b = filled(3, 1, 0.0);
    b(2, 1) = 1.0;
    mat bv = filled(3, 3, 0.0);
    bv(2, 1) = 1.0;
    // Wind input 2 lands in column 3 of yvec, after the system input and wind input 1, and this
    // factor is the gain of 2 that the loop expects for j = 3.
    bv(2, 2) = 2.0;
    mat c = filled(3, 3, 0.0);
    c(1, 3) = 1.0;
    c(2, 1) = 1.0;
    mat dv = filled(3, 3, 0.0);
    // Wind input 3 has no entry in bv, so this feedthrough is its whole effect: a constant 0.5 on
    // output 2 in column 4 and nothing on output 1.
    dv(2, 3) = 0.5;
    farray<zc, 3> yvec;
    const double maxfreq = 4.0 * constants::pi;
    ASSERT_TRUE(tf::frequency_sweep(50, maxfreq, a, b, bv, c, filled(3, 1, 0.0), dv, yvec));
    // From here on the real part of an entry is the amplitude and the imaginary part the phase in
    // radians; before this call yvec holds the plain complex responses. The unwrap follows the
    // phase along the frequency index, so it needs the completed sweep.
    tf::unwrap_responses(50, yvec);
    for (int k = 1; k <= 50; ++k) {
        const double w = k * maxfreq / 50;
        // The oscillator's response is 1 / (re + i im). As im is positive over the whole grid,
        // atan2 stays between 0 and pi and its negative runs without a jump, even where re changes
        // sign at w0.
        const double re = w0 * w0 - w * w, im = 2.0 * zeta * w0 * w;
        const double osc_amp = 1.0 / std::hypot(re, im);
        const double osc_phase = -std::atan2(im, re);  // 0 down to -pi
        const double lag_amp = 1.0 / std::hypot(p, w);
        const double lag_phase = -std::atan2(w, p);  // 0 down to -pi/2
        // The unwrap shifts by whole turns of the stored (single-precision)
        // pi: the principal value of the closed form, so shifted.
        auto unwrapped = [](double exact) {
            // Take exact = -4.5: the principal value is about 1.783, the rounded quotient is one
            // turn, and the result is 1.783 less twice the stored pi. With a pi of single
            // precision that differs from -4.5 by about 1.7e-7, far more than the 1e-10 allowed
            // below, so comparing with the exact sum directly would fail.
            const double principal = std::atan2(std::sin(exact), std::cos(exact));
            return principal - std::round((principal - exact) / (2.0 * M_PI)) * 2.0 * constants::pi;
        };
        for (int j : {1, 2, 3}) {
            const double gain = j == 3 ? 2.0 : 1.0;  // input 3 is the second wind input
            // The tolerance is scaled by the amplitude, which makes the check relative; near the
            // resonance and far above it the amplitudes differ by orders of magnitude.
            EXPECT_NEAR(yvec(k, 1, j).real(), gain * osc_amp * lag_amp, 1e-12 * osc_amp * lag_amp) << k;
            EXPECT_NEAR(yvec(k, 1, j).imag(), unwrapped(osc_phase + lag_phase), 1e-10) << k;
            EXPECT_NEAR(yvec(k, 2, j).real(), gain * osc_amp, 1e-12 * osc_amp) << k;
            // Output 2 is the oscillator alone, whose phase stays above -pi, so no whole turn is
            // expected here.
            EXPECT_NEAR(yvec(k, 2, j).imag(), osc_phase, 1e-10) << k;
        }
        EXPECT_NEAR(yvec(k, 2, 4).real(), 0.5, 1e-14);
        EXPECT_NEAR(yvec(k, 2, 4).imag(), 0.0, 1e-14);
        for (int j = 1; j <= 4; ++j) {
            // The comparison is exact: a response of zero must come out with amplitude 0 and phase
            // 0, not with a phase made of rounding noise or carried over from a neighbouring
            // entry.
            EXPECT_EQ(yvec(k, 3, j), zc(0.0, 0.0)) << k;  // an output row of zeros
            // Inputs 1 to 3 do reach output 1 and were compared above, so the zero check on that
            // output applies to column 4 alone.
            if (j != 4) continue;
            EXPECT_EQ(yvec(k, 1, j), zc(0.0, 0.0)) << k;  // an input that never reaches output 1
        }
    }
    // Grid point 25 is the natural frequency: amplitude 1 / (2 zeta w0^2),
    // phase -pi/2, the peak of the grid.
    EXPECT_NEAR(yvec(25, 2, 1).real(), 1.0 / (2.0 * zeta * w0 * w0), 1e-12);
    // acos(0) gives pi / 2 in double precision. Half the stored pi would miss by more than the
    // 1e-12 allowed, and no turn has been added at this point.
    EXPECT_NEAR(yvec(25, 2, 1).imag(), -std::acos(0.0), 1e-12);
    // The true maximum lies at w0 sqrt(1 - 2 zeta^2), about 0.9996 w0. The grid step is 0.04 w0,
    // so point 25 is still the highest sample.
    for (int k = 1; k <= 50; ++k) EXPECT_LE(yvec(k, 2, 1).real(), yvec(25, 2, 1).real());
    // The lagged output leaves (-pi, pi] and is not folded back.
    EXPECT_LT(yvec(50, 1, 1).imag(), -constants::pi - 1.0);
}

TEST(TransferFunction, SingularMatrixEndsTheSweepWithTheFactorisationLine) {
    // The directory has to exist before the log that is captured in it, and the capture has to
    // start before the sweep that writes the message.
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    // Cleared first, so that the flag found set below can be put down to this sweep.
    quenmarglobals::error_flag = false;
    farray<zc, 3> yvec;
    // An undamped oscillator of 1 rad/s: i omega I - A is singular at the
    // first frequency of the grid, omega_1 = 1.
    mat amat = filled(2, 2, 0.0);
    // At omega = 1 the matrix i omega I - A has the rows (i, -1) and (1, i), whose determinant i *
    // i + 1 is exactly zero. A grid of 2 points up to 2.0 places its first point there.
    amat(1, 2) = 1.0;
    amat(2, 1) = -1.0;
    EXPECT_FALSE(tf::frequency_sweep(2, 2.0, amat, filled(2, 1, 1.0), filled(2, 3, 0.0), filled(1, 2, 1.0),
                                     filled(1, 1, 0.0), filled(1, 3, 0.0), yvec));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has(" error with routine dlftcg, ier =   2\n"));
}

TEST(TransferFunction, EmptyGridComputesNothing) {
    farray<zc, 3> yvec;
    // An arbitrary marker: it must survive both calls, which shows that no frequency was counted.
    quenmarglobals::iprog = 7;
    // A negative count is to behave like zero, giving an empty first extent instead of a failed
    // allocation.
    for (int nfreqs : {0, -2}) {
        ASSERT_TRUE(tf::frequency_sweep(nfreqs, 1.0, filled(1, 1, -1.0), filled(1, 0, 0.0), filled(1, 3, 1.0),
                                        filled(2, 1, 1.0), filled(2, 0, 0.0), filled(2, 3, 0.0), yvec));
        // The other two extents still follow from the matrices, so code that reads the numbers of
        // outputs and inputs from yvec works on an empty grid too.
        EXPECT_EQ(yvec.size(1), 0);
        EXPECT_EQ(yvec.size(2), 2);
        EXPECT_EQ(yvec.size(3), 3);  // no system inputs: the wind inputs alone
        // The unwrap must accept the same count and leave an array without rows alone.
        tf::unwrap_responses(nfreqs, yvec);
    }
    EXPECT_EQ(quenmarglobals::iprog, 7);
}

// ---- Files -----------------------------------------------------------------

class FrfFiles : public ::testing::Test {
protected:
    void SetUp() override { quenmarglobals::error_flag = false; }
    // These are globals that outlive a test. A file name or a local-flow switch left behind would
    // change what a later test in the same process computes or writes.
    void TearDown() override {
        tf::frf_file_name.clear();
        tf::compute_for_local_flow = false;
        quenmarglobals::error_flag = false;
    }
    // The order of these two members matters: log is built from dir, and as members are destroyed
    // in reverse order it is gone before the directory object is.
    test_support::scratch_dir dir;
    test_support::captured_log log{dir};
};

TEST_F(FrfFiles, MainFileOfOneInputAndTwoOutputsOnTheDefaultGrid) {
    // Amplitude i + 10 (input + 1) reads back which pair a column holds;
    // phase -k / 100 which row.
    farray<zc, 3> yvec;
    yvec.allocate(50, 2, 4);
    // Input 1 with output 1 gives 21 and input 4 with output 2 gives 52, so a swapped pair shows
    // as a wrong number. The writer takes real and imaginary part as amplitude and phase as they
    // stand, so no unwrap is called.
    for (int k = 1; k <= 50; ++k)
        for (int i = 1; i <= 2; ++i)
            for (int j = 1; j <= 4; ++j) yvec(k, i, j) = zc(i + 10.0 * (j + 1), -k / 100.0);
    const std::string name = dir.file("frf.dat");
    tf::write_frf_file(name, tf::frf_layout::main, 50, 4.0 * constants::pi, yvec, tf::openloop_pairs(2, 1));
    const auto lines = read_lines(name);
    // Two header lines come before the 50 rows, so frequency k is found at lines[k + 1].
    ASSERT_EQ(lines.size(), 52u);

    const std::string blanks20(20, ' ');
    const std::string legend = std::string(16, ' ') + "#" + blanks20 + "y( 1) <- u( 1)" + blanks20 + "y( 2) <- u( 1)" +
                               blanks20 + "y( 1) <- v( 1)" + blanks20 + "y( 2) <- v( 1)" + blanks20 +
                               "y( 1) <- v( 2)" + blanks20 + "y( 2) <- v( 2)" + blanks20 + "y( 1) <- v( 3)" +
                               blanks20 + "y( 2) <- v( 3)";
    // The legend is 17 characters up to the "#" and 34 for each of the 8 pairs: 17 + 272 = 289.
    EXPECT_EQ(legend.size(), 289u);
    EXPECT_EQ(lines[0], legend);
    // Column 1 is the frequency, so pair m owns columns 2m and 2m + 1. This first field is 18
    // characters wide, one more than in the legend and in the rows, and the offsets used on this
    // line further down start at 18 for that reason.
    std::string columns = "# 1     Freq. [Hz]";
    for (int m = 1; m <= 8; ++m)
        columns += field(std::to_string(2 * m), 3) + "     Amplitude" + field(std::to_string(2 * m + 1), 3) +
                   "   Phase [rad]";
    EXPECT_EQ(lines[1], columns);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 34), " 16     Amplitude 17   Phase [rad]");

    // The file gives Hz while the sweep is in rad/s: 4 pi / 50 divided by 2 pi is 0.04. The
    // mantissa starts with a zero, so 21 is written as 0.21 times 10^2.
    std::string row1 = "  0.400000000E-01";
    for (const char* amp : {"21", "22", "31", "32", "41", "42", "51", "52"})
        row1 += std::string("  0.") + amp + "0000000E+02" + " -0.100000000E-01";
    EXPECT_EQ(lines[2], row1);
    EXPECT_EQ(lines[51].substr(0, 17), "  0.200000000E+01");
    EXPECT_EQ(lines[51].substr(17, 34), "  0.210000000E+02 -0.500000000E+00");
    for (int k = 1; k <= 50; ++k) {
        // The two factors are different things that happen to be equal: 17 characters a field, and
        // 1 + 2 * 8 = 17 fields.
        ASSERT_EQ(lines[k + 1].size(), 17u * 17u) << k;
        const auto v = numbers(lines[k + 1]);
        ASSERT_EQ(v.size(), 17u);
        EXPECT_NEAR(v[0], 0.04 * k, 1e-9);
    }
}

// The row and column are the indices into yvec. Plant inputs taken as outputs are stored below the
// plant outputs, at row 2 + i, and the wind inputs stand after the system inputs, at column 2 + m.
TEST(FrfPairs, ClosedLoopBlocksOfTwoAndFourInputsAndOutputs) {
    struct pair {
        std::string out;
        int i;
        std::string in;
        int j;
        int row, col;
    };
    // The blocks follow one another as y from u, u from u, y from v and u from v, with 4 + 4 + 6 +
    // 6 = 20 pairs. Within a block the output runs fastest.
    std::vector<pair> expected;
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i) expected.push_back({"y(", i, ") <- u(", j, i, j});
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i) expected.push_back({"u(", i, ") <- u(", j, 2 + i, j});
    for (int m = 1; m <= 3; ++m)
        for (int i = 1; i <= 2; ++i) expected.push_back({"y(", i, ") <- v(", m, i, 2 + m});
    for (int m = 1; m <= 3; ++m)
        for (int i = 1; i <= 2; ++i) expected.push_back({"u(", i, ") <- v(", m, 2 + i, 2 + m});
    const auto pairs = tf::closedloop_pairs(2, 2);
    ASSERT_EQ(pairs.size(), 20u);
    for (std::size_t n = 0; n < 20; ++n) {
        EXPECT_EQ(pairs[n].output_text, expected[n].out) << n;
        EXPECT_EQ(pairs[n].output, expected[n].i) << n;
        EXPECT_EQ(pairs[n].input_text, expected[n].in) << n;
        EXPECT_EQ(pairs[n].input, expected[n].j) << n;
        EXPECT_EQ(pairs[n].row, expected[n].row) << n;
        EXPECT_EQ(pairs[n].col, expected[n].col) << n;
    }
    // The open-loop pairs are blocks 1 and 3 of the closed loop.
    const auto open = tf::openloop_pairs(2, 2);
    ASSERT_EQ(open.size(), 10u);
    for (std::size_t n = 0; n < 4; ++n) EXPECT_EQ(open[n].col, pairs[n].col);
    // The open loop lacks the second block of four pairs, so its entries 4 to 9 match the
    // closed-loop entries 8 to 13.
    for (std::size_t n = 4; n < 10; ++n) EXPECT_EQ(open[n].col, pairs[n + 4].col);

    // Four of each: 56 pairs; the plant-input rows never interleave with the
    // plant-output rows.
    const auto four = tf::closedloop_pairs(4, 4);
    ASSERT_EQ(four.size(), 56u);
    for (std::size_t n = 0; n < 56; ++n) {
        // With four of each the blocks hold 16, 16, 12 and 12 pairs, so they begin at 0, 16, 32
        // and 44; the second and the fourth have a plant input as output.
        const bool plant_input = (n >= 16 && n < 32) || n >= 44;
        EXPECT_EQ(std::string(four[n].output_text), plant_input ? "u(" : "y(") << n;
        EXPECT_EQ(four[n].row > 4, plant_input) << n;
        EXPECT_EQ(std::string(four[n].input_text), n < 32 ? ") <- u(" : ") <- v(") << n;
    }
}

TEST_F(FrfFiles, ClosedLoopFileOfTwentyAndFiftySixPairs) {
    struct row {
        int n, pairs;
    };
    for (const row r : {row{2, 20}, row{4, 56}}) {
        farray<zc, 3> yvec;
        // 2n outputs by n + 3 inputs gives 2 * 2 * 5 = 20 and 2 * 4 * 7 = 56 pairs.
        yvec.allocate(1, 2 * r.n, r.n + 3);
        yvec.fill(zc(1.0, 0.0));
        // Both passes use the same name. Three lines after the second pass show that the file is
        // replaced and not appended to, and the check after the loop reads the case of four.
        const std::string name = dir.file("cl.dat");
        tf::write_frf_file(name, tf::frf_layout::main, 1, 4.0 * constants::pi, yvec, tf::closedloop_pairs(r.n, r.n));
        const auto lines = read_lines(name);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].size(), 17u + 34u * r.pairs) << r.n;
        ASSERT_EQ(lines[1].size(), 18u + 34u * r.pairs) << r.n;
        // The last columns are 40 and 41 for 20 pairs and 112 and 113 for 56, where the number
        // fills its three characters completely.
        EXPECT_EQ(lines[1].substr(lines[1].size() - 34), field(std::to_string(2 * r.pairs), 3) + "     Amplitude" +
                                                               field(std::to_string(2 * r.pairs + 1), 3) +
                                                               "   Phase [rad]")
            << r.n;
        EXPECT_EQ(numbers(lines[2]).size(), 1u + 2u * r.pairs) << r.n;
    }
    // A legend entry of a plant input as output: "u(" in the place of "y(".
    const auto lines = read_lines(dir.file("cl.dat"));
    EXPECT_NE(lines[0].find(std::string(20, ' ') + "u( 4) <- v( 3)"), std::string::npos);
}

TEST_F(FrfFiles, LocalFlowLayoutAndEmptyFiles) {
    farray<zc, 3> yvec;
    yvec.allocate(50, 2, 9);
    yvec.fill(zc(0.5, -2.0));
    const std::string name = dir.file("loc.dat");
    // The arguments are 2 outputs, 3 sections and block 2, the cosine one. Here the input runs
    // fastest, unlike the main layout: entries 0 to 2 are output 1 with sections 1 to 3, in
    // columns 4 to 6 of yvec.
    const auto pairs = tf::local_flow_pairs(2, 3, 2);
    ASSERT_EQ(pairs.size(), 6u);
    for (std::size_t n = 0; n < 6; ++n) {
        EXPECT_EQ(pairs[n].output, static_cast<int>(n / 3 + 1));
        EXPECT_EQ(pairs[n].input, static_cast<int>(n % 3 + 1));
        EXPECT_EQ(pairs[n].col, static_cast<int>(3 + n % 3 + 1));  // the cosine block
    }
    tf::write_frf_file(name, tf::frf_layout::local_flow, 50, 4.0 * constants::pi, yvec, pairs);
    auto lines = read_lines(name);
    ASSERT_EQ(lines.size(), 52u);
    // The longer input name makes an entry 14 + 22 = 36 characters wide instead of 34, matching
    // two data fields of 18 characters.
    EXPECT_EQ(lines[0].substr(0, 17 + 36), std::string(16, ' ') + "#" + std::string(14, ' ') + "y( 1) <- cos_loc_v( 1)");
    EXPECT_EQ(lines[0].size(), 17u + 6u * 36u);
    EXPECT_EQ(lines[1].substr(0, 18 + 36), "# 1     Freq. [Hz]   2     Amplitude   3   Phase [rad]");
    EXPECT_EQ(lines[2].substr(0, 54), "   0.400000000E-01   0.500000000E+00  -0.200000000E+01");
    EXPECT_EQ(lines[51].substr(0, 18), "   0.200000000E+01");
    EXPECT_EQ(lines[2].size(), 18u * 13u);

    // No frequencies: the two header lines. No pairs: their first fields only.
    tf::write_frf_file(name, tf::frf_layout::local_flow, 0, 4.0 * constants::pi, yvec, pairs);
    // yvec still has 50 rows, so it is the count passed in, not the size of the array, that
    // decides how many are written.
    EXPECT_EQ(read_lines(name).size(), 2u);
    // Zero outputs give an empty list of pairs, and each row is then reduced to its frequency: 1
    // and 2 Hz for two points up to 4 pi rad/s.
    tf::write_frf_file(name, tf::frf_layout::main, 2, 4.0 * constants::pi, yvec, tf::openloop_pairs(0, 1));
    lines = read_lines(name);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string(16, ' ') + "#");
    EXPECT_EQ(lines[1], "# 1     Freq. [Hz]");
    EXPECT_EQ(lines[2], "  0.100000000E+01");
    EXPECT_EQ(lines[3], "  0.200000000E+01");
}

TEST_F(FrfFiles, IndicesAndColumnNumbersTooWideShowAsterisks) {
    // 125 outputs of one input: 500 pairs, the last columns 1000 and 1001.
    farray<zc, 3> yvec;
    yvec.allocate(0, 125, 4);
    const std::string name = dir.file("wide.dat");
    tf::write_frf_file(name, tf::frf_layout::main, 0, 1.0, yvec, tf::openloop_pairs(125, 1));
    const auto lines = read_lines(name);
    ASSERT_EQ(lines.size(), 2u);
    const std::string& legend = lines[0];
    // Offsets count from zero, so entry 98 is output 99, the last index that fits two digits.
    // Output 100 in the next entry turns into asterisks without widening the field.
    EXPECT_EQ(legend.substr(17 + 98 * 34, 34), std::string(20, ' ') + "y(99) <- u( 1)");
    EXPECT_EQ(legend.substr(17 + 99 * 34, 34), std::string(20, ' ') + "y(**) <- u( 1)");
    // Pair 499 has columns 998 and 999, which fill the three characters; pair 500 would need 1000
    // and 1001.
    EXPECT_EQ(lines[1].substr(18 + 498 * 34, 34), "998     Amplitude999   Phase [rad]");
    EXPECT_EQ(lines[1].substr(18 + 499 * 34, 34), "***     Amplitude***   Phase [rad]");
}

TEST_F(FrfFiles, FileThatCannotBeCreatedEndsTheRun) {
    farray<zc, 3> yvec;
    yvec.allocate(0, 1, 4);
    // The statement runs in a child process, so the exit does not end the test program. The empty
    // pattern accepts whatever is written to the error stream; the exit code is what counts.
    EXPECT_EXIT(tf::write_frf_file(dir.file("no_such_folder/frf.dat"), tf::frf_layout::main, 0, 1.0, yvec,
                                   tf::openloop_pairs(1, 1)),
                ::testing::ExitedWithCode(1), "");
}

TEST(FrfNames, LocalFlowNamesFromTheMainName) {
    struct row {
        std::string name;
        std::string col, cos, sin;
    };
    // The suffix goes before the last "." of the file name, surrounding blanks are dropped and the
    // extension is cut to three characters, so "text" becomes "tex". A name without a "." yields
    // an empty stem and its own first three characters as extension, which also loses the folder
    // in the "run.1/frf" row.
    const std::vector<row> rows = {
        {"results/frf.dat", "results/frf_col_loc_v.dat", "results/frf_cos_loc_v.dat", "results/frf_sin_loc_v.dat"},
        {"frf.text", "frf_col_loc_v.tex", "frf_cos_loc_v.tex", "frf_sin_loc_v.tex"},
        {"frf", "_col_loc_v.frf", "_cos_loc_v.frf", "_sin_loc_v.frf"},
        {"   frf.dat  ", "frf_col_loc_v.dat", "frf_cos_loc_v.dat", "frf_sin_loc_v.dat"},
        // A "." of a folder is not the extension's: the files stay beside
        // the main file.
        {"run.1/frf.dat", "run.1/frf_col_loc_v.dat", "run.1/frf_cos_loc_v.dat", "run.1/frf_sin_loc_v.dat"},
        // Without a "." in the file name itself the no-dot rule holds.
        {"run.1/frf", "_col_loc_v.run", "_cos_loc_v.run", "_sin_loc_v.run"},
        {"a.b.c", "a.b_col_loc_v.c", "a.b_cos_loc_v.c", "a.b_sin_loc_v.c"},
        {"frf.", "frf_col_loc_v.", "frf_cos_loc_v.", "frf_sin_loc_v."},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(tf::local_flow_file_name(r.name, 1), r.col) << r.name;
        EXPECT_EQ(tf::local_flow_file_name(r.name, 2), r.cos) << r.name;
        EXPECT_EQ(tf::local_flow_file_name(r.name, 3), r.sin) << r.name;
    }
}

// ---- Local-flow responses ----------------------------------------------------

TEST_F(FrfFiles, LocalFlowResponsesOfOneStateAgainstTheClosedForm) {
    // x' = -a x + sum_c b_c w_c, outputs y1 = c x + sum_c d_c w_c and a row of
    // zeros; two sections, so columns 1-2 collective, 3-4 cosine, 5-6 sine.
    const double a = 0.8, c = 3.0;
    mat bloc = filled(1, 6, 0.0), dloc = filled(2, 6, 0.0), cmat = filled(2, 1, 0.0);
    for (int k = 1; k <= 6; ++k) {
        // A different value in each column makes a mix-up of sections or of blocks visible in the
        // responses.
        bloc(1, k) = k;
        dloc(1, k) = 0.1 * k;
    }
    cmat(1, 1) = c;
    // The leading blanks check that the name is trimmed before the three file names are derived
    // from it.
    tf::frf_file_name = "  " + dir.file("frf.dat");
    const double maxfreq = 4.0 * constants::pi;
    ASSERT_TRUE(tf::local_flow_responses(50, maxfreq, filled(1, 1, -a), bloc, cmat, dloc, 2));
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_FALSE(std::filesystem::exists(dir.file("frf.dat")));  // the main file is not theirs
    const char* kinds[3] = {"col", "cos", "sin"};
    for (int b = 1; b <= 3; ++b) {
        const auto lines = read_lines(dir.file(std::string("frf_") + kinds[b - 1] + "_loc_v.dat"));
        ASSERT_EQ(lines.size(), 52u) << b;
        EXPECT_NE(lines[0].find(std::string("y( 2) <- ") + kinds[b - 1] + "_loc_v( 2)"), std::string::npos);
        for (int k = 1; k <= 50; ++k) {
            const auto v = numbers(lines[k + 1]);
            // One frequency plus amplitude and phase for 2 outputs by 2 sections makes 9 numbers.
            ASSERT_EQ(v.size(), 9u);
            const double w = k * maxfreq / 50;
            for (int s = 1; s <= 2; ++s) {
                // The blocks follow one another by section count: sine (b = 3) at section 2 is
                // column 4 + 2 = 6.
                const int col = 2 * (b - 1) + s;
                const zc g = c * bloc(1, col) / zc(a, w) + dloc(1, col);
                // Nine significant digits in the file.
                EXPECT_NEAR(v[2 * s - 1], std::abs(g), 1e-8 * std::abs(g)) << b << " " << k;
                // Gain and feedthrough are both positive, so the phase stays between -pi/2 and 0
                // and arg needs no unwrapping. Below 1 rad the tolerance becomes absolute.
                EXPECT_NEAR(v[2 * s], std::arg(g), 1e-8 * std::max(1.0, std::abs(std::arg(g)))) << b << " " << k;
                // The section runs fastest, so output 2 starts after the two pairs of output 1, at
                // numbers 5 to 8 of the row.
                EXPECT_EQ(v[2 * (2 + s) - 1], 0.0);  // output 2
                EXPECT_EQ(v[2 * (2 + s)], 0.0);
            }
        }
    }
}

TEST_F(FrfFiles, LocalFlowFailuresWriteNoFile) {
    tf::frf_file_name = dir.file("frf.dat");
    // i omega I - A singular at the first frequency (1 rad/s).
    mat amat = filled(2, 2, 0.0);
    amat(1, 2) = 1.0;
    amat(2, 1) = -1.0;
    EXPECT_FALSE(tf::local_flow_responses(2, 2.0, amat, filled(2, 3, 1.0), filled(1, 2, 1.0), filled(1, 3, 0.0), 1));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has(" error with routine dlftcg, ier = "));
    // Matrices without the columns of the sections.
    quenmarglobals::error_flag = false;
    // Two sections need 3 * 2 = 6 columns, and these matrices have 3.
    EXPECT_FALSE(
        tf::local_flow_responses(2, 1.0, filled(1, 1, -1.0), filled(1, 3, 1.0), filled(1, 1, 1.0), filled(1, 3, 0.0), 2));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: the local inflow-velocity matrices do not have the columns of   2 aerodynamic sections"));
    for (const char* f : {"frf_col_loc_v.dat", "frf_cos_loc_v.dat", "frf_sin_loc_v.dat"})
        EXPECT_FALSE(std::filesystem::exists(dir.file(f))) << f;
}

// ---- Closed-loop refusals --------------------------------------------------

TEST_F(FrfFiles, ClosedLoopIsRefusedWithoutItsControllerOrLabels) {
    using namespace system_data;
    struct row {
        bool include_controller;
        int ndim_y, ndim_u, ndim_ztcl, ndim_utcl;
        std::string line;
    };
    // The message prints its counts in another order than the fields of row: 2, 2, 1, 2 here
    // appears as 1, 2, 2, 2 there. The second row breaks the match of ndim_ztcl with ndim_y, the
    // third that of ndim_utcl with ndim_u.
    const std::vector<row> rows = {
        {false, 2, 2, 2, 2, "Error: the closed-loop frequency response needs the controller"},
        {true, 2, 2, 1, 2, "NDIM_ZTCL, NDIM_Y, NDIM_UTCL and NDIM_U are     1     2     2     2; nothing is computed."},
        {true, 2, 3, 2, 2, "NDIM_ZTCL, NDIM_Y, NDIM_UTCL and NDIM_U are     2     2     2     3; nothing is computed."},
    };
    tf::frf_file_name = dir.file("frf.dat");
    // Switched on so that the directory count at the end also covers the three local-flow files.
    tf::compute_for_local_flow = true;
    for (const auto& r : rows) {
        quenmarglobals::error_flag = false;
        // Starts as false, so that finding it true below shows that a refused run hands drawing
        // back.
        quenmarglobals::can_draw = false;
        include_controller = r.include_controller;
        ndim_y = r.ndim_y;
        ndim_u = r.ndim_u;
        ndim_ztcl = r.ndim_ztcl;
        ndim_utcl = r.ndim_utcl;
        tf::start_compute_transfer_fcn();
        tf::compute_closedloop_transfer_fcn();
        // The log collects the output of all passes, but the expected lines differ, so none can be
        // satisfied by an earlier pass.
        EXPECT_TRUE(log.has(r.line)) << r.line;
        EXPECT_TRUE(quenmarglobals::error_flag);
        EXPECT_TRUE(quenmarglobals::can_draw);
        EXPECT_FALSE(quenmarglobals::runcomputation);
        // The refusal has to come before the system matrices are set up, so nothing half-built
        // stays in the module.
        EXPECT_FALSE(amat.allocated());
        EXPECT_FALSE(amat_ase.allocated());
    }
    EXPECT_TRUE(log.has("******************* Computing open loop transfer function *******************\n"));
    EXPECT_TRUE(log.has("******************* Computing closed loop transfer function *******************\n"));
    // Nothing but the log in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator{}), 1);
    // The fixture does not restore these module variables, so the test does it itself.
    include_controller = false;
    ndim_y = ndim_u = ndim_ztcl = ndim_utcl = 0;
}

}  // namespace
