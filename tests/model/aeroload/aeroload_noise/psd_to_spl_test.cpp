// Integrated levels between two frequencies and their result file.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/psd_to_spl_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"

using noise_test::read_file;

namespace psm = psd_to_spl_mod;

namespace {

// Divisor behind the levels checked here: level = 10 log10(integrated psd / pref2). The value is
// 2e-5 squared as a double, a hair above 4e-10, so a psd of 4e-10 over 10 Hz gives 10 dB within
// the tolerances used.
constexpr double pref2 = 4.0000000000000007e-10;

// Input and output arrays of one psd_to_splint call. Indices start at 1; psd takes the frequency
// line first and the spectrum second, and spl and spla hold one level per spectrum.
struct spectra {
    farray<double, 1> freq;
    farray<double, 2> psd;
    farray<double, 1> spl, spla;
    spectra(int nf, int n) {
        freq.allocate(nf);
        psd.allocate(nf, n);
        spl.allocate(n);
        spla.allocate(n);
    }
};


// The flag as the noise step leaves it: no files.
class PsdToSpl : public ::testing::Test {
protected:
    // The flag is a global of the module, so it is set before each test and put back to true
    // afterwards. Left on, a plain level test would also write spl_int.dat into the current
    // folder.
    void SetUp() override { psm::write_to_file_in_psd2spl = false; }
    void TearDown() override { psm::write_to_file_in_psd2spl = true; }
};

}  // namespace

TEST_F(PsdToSpl, FlatSpectrumOnOneHertzLinesSkipsTheZeroLine) {
    spectra s(101, 1);
    for (int i = 1; i <= 101; ++i) {
        s.freq(i) = i - 1.0;
        s.psd(i, 1) = 4e-10;
    }
    // Counted over 1 Hz, this line alone would raise the result to about 94 dB, so a failure to
    // skip it cannot go unnoticed.
    s.psd(1, 1) = 1.0;  // the 0 Hz line is skipped, its energy with it
    // A limit of 0.0 works as no limit: the upper one does not cut off the lines above it.
    psm::psd_to_splint(101, 1, s.freq, s.psd, 0.0, 0.0, s.spl, s.spla);
    EXPECT_NEAR(s.spl(1), 20.0, 1e-12);
}

// An inner line stands for half the distance between its neighbours, (40 - 10) / 2 = 15 Hz. An end
// line has one neighbour and takes the full distance to it, 10 Hz at the bottom and 20 Hz at the
// top. Together that is 45 Hz, or about 50.5 dB.
TEST_F(PsdToSpl, UnevenLinesGetWidthsFromTheirNeighbours) {
    spectra s(3, 1);
    s.freq(1) = 10.0;
    s.freq(2) = 20.0;
    s.freq(3) = 40.0;
    for (int i = 1; i <= 3; ++i) s.psd(i, 1) = 1e-6;
    psm::psd_to_splint(3, 1, s.freq, s.psd, -1.0, -1.0, s.spl, s.spla);
    // Widths 10, 15 and 20 Hz.
    EXPECT_NEAR(s.spl(1), 10.0 * std::log10(45.0 * 1e-6 / pref2), 1e-12);
    // A-weighted: each line's level plus its correction, summed by energy.
    farray<double, 1> one, a;
    one.allocate(3);
    a.allocate(3);
    const double w[3] = {10.0, 15.0, 20.0};
    for (int i = 1; i <= 3; ++i) one(i) = 10.0 * std::log10(1e-6 * w[i - 1] / pref2);
    // The routine fills a with weighted levels, not with bare corrections, so a can be summed
    // below without adding one again.
    noise_annex_mod::a_weighting(3, s.freq, one, a);
    double e = 0.0;
    // Levels cannot be added directly: each goes back to an energy ratio first, so two equal lines
    // come out 3 dB above one.
    for (int i = 1; i <= 3; ++i) e += std::pow(10.0, a(i) / 10.0);
    EXPECT_NEAR(s.spla(1), 10.0 * std::log10(e), 1e-11);
}

TEST_F(PsdToSpl, LinesOutsideTheLimitsKeepMinus99dB) {
    // 1000 lines, 10 of them inside the limits, all without energy.
    spectra s(1000, 1);
    for (int i = 1; i <= 1000; ++i) {
        s.freq(i) = i;
        s.psd(i, 1) = 0.0;
    }
    psm::psd_to_splint(1000, 1, s.freq, s.psd, 101.0, 110.0, s.spl, s.spla);
    // A line inside the limits with no energy is floored at 1e-98 before the logarithm, which
    // gives about -886 dB instead of minus infinity.
    const double inside = 10.0 * std::log10(1e-98 / pref2);
    const double expected = 10.0 * std::log10(990.0 * std::pow(10.0, -9.9) + 10.0 * std::pow(10.0, inside / 10.0));
    EXPECT_NEAR(s.spl(1), expected, 1e-10);
    // The lines outside decide this result: 990 of them at -99 dB add up to -99 + 29.96 = -69.04
    // dB, while the ten floored ones contribute nothing visible.
    EXPECT_NEAR(s.spl(1), -69.0, 0.05);
    // Lines exactly at the limits count: two spectra, the second with energy at 101 and 110 Hz only.
    spectra t(1000, 2);
    for (int i = 1; i <= 1000; ++i) {
        t.freq(i) = i;
        t.psd(i, 1) = 4e-10;
        // Each of the two lines gives 4e-6 / 4e-10 = 1e4, so together they reach 43 dB. If one
        // limit were exclusive, half the energy would go missing and the level would drop to 40
        // dB.
        t.psd(i, 2) = (i == 101 || i == 110) ? 4e-6 : 0.0;
    }
    psm::psd_to_splint(1000, 2, t.freq, t.psd, 101.0, 110.0, t.spl, t.spla);
    EXPECT_NEAR(t.spl(1), 10.0 * std::log10(10.0 + 990.0 * std::pow(10.0, -9.9)), 1e-10);
    EXPECT_NEAR(t.spl(2), 10.0 * std::log10(2e4 + 8.0 * std::pow(10.0, inside / 10.0) + 990.0 * std::pow(10.0, -9.9)),
                1e-10);
}

TEST_F(PsdToSpl, WarningsForLimitsBeyondTheLines) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    spectra s(3, 2);
    for (int i = 1; i <= 3; ++i) {
        s.freq(i) = 10.0 * i;
        s.psd(i, 1) = s.psd(i, 2) = 1e-6;
    }
    psm::psd_to_splint(3, 2, s.freq, s.psd, 5.0, -1.0, s.spl, s.spla);
    // The blank before the line end tells the two sources apart. The outer routine writes three
    // such lines for its single warning; the spectrum routine writes them without the blank, three
    // per spectrum.
    EXPECT_EQ(log.count(" !! WARNING \n"), 3);
    EXPECT_TRUE(log.has((ffmt::line() << "!! INPUT FMIN=" << 5.0 << " < FREQ_min=" << 10.0).str() + "\n"));
    // The lower-limit warning of the spectrum routine, once per spectrum.
    EXPECT_EQ(log.count(" !! WARNING\n"), 6);
    EXPECT_EQ(log.count((ffmt::line() << "!! PROBLEM WITH FREQ(1)=" << 10.0 << " > FMIN=" << 5.0).str()), 2);
    EXPECT_EQ(log.count(" !! IN SUBROUTINE 'CALC_SPLINT_FROM_PSD' \n"), 2);
    EXPECT_EQ(log.count(" !! IN SUBROUTINE 'PSD_TO_SPLINT' \n"), 1);
    // A lower limit of 5 Hz under the first line at 10 Hz only warns. It does not widen that line,
    // so the three widths stay at 10 Hz.
    EXPECT_NEAR(s.spl(1), 10.0 * std::log10((10.0 + 10.0 + 10.0) * 1e-6 / pref2), 1e-12);

    test_support::captured_log log2(dir, 97002);
    // Limits may miss the end lines slightly without a warning: 5e-6 Hz below the first and 2e-5
    // Hz above the last pass in silence, while 5e-5 Hz below the first, in the next call, is
    // reported.
    psm::psd_to_splint(3, 1, s.freq, s.psd, 9.999995, 30.00002, s.spl, s.spla);
    EXPECT_EQ(log2.text(), "");
    psm::psd_to_splint(3, 1, s.freq, s.psd, 9.99995, 40.0, s.spl, s.spla);
    EXPECT_TRUE(log2.has(" !! INPUT FMIN="));
    EXPECT_TRUE(log2.has(" !! INPUT FMAX="));
    EXPECT_TRUE(log2.has((ffmt::line() << "!! PROBLEM WITH FREQ(NF)=" << 30.0 << " < FMAX=" << 40.0).str()));
}

TEST_F(PsdToSpl, LimitsInTheWrongOrderStop) {
    spectra s(3, 1);
    for (int i = 1; i <= 3; ++i) s.freq(i) = 10.0 * i;
    // The second value equals the lower limit: an empty band of zero width is refused like a
    // reversed one, although the message says FMIN > FMAX.
    for (double fmax : {50.0, 100.0}) {
        const std::string v = (ffmt::line() << "!! FMIN > FMAX=" << 100.0 << fmax).str();
        EXPECT_NOISE_STOP(psm::psd_to_splint(3, 1, s.freq, s.psd, 100.0, fmax, s.spl, s.spla),
                          {" !! ", " !! PROBLEM WITH LIMIT FREQUENCIES:", v, " !! IN SUBROUTINE 'PSD_TO_SPLINT' ",
                           " !!! STOP COMPUTING !!!"});
    }
    // No upper limit: runs.
    psm::psd_to_splint(3, 1, s.freq, s.psd, 100.0, -1.0, s.spl, s.spla);
    // Two zero lines: the spectrum routine refuses the first usable one.
    s.freq(1) = 0.0;
    // Just one leading 0 Hz line is skipped. The second one reaches the spectrum routine as its
    // first line, which is why the message names FREQ(1).
    s.freq(2) = 0.0;
    const std::string v = (ffmt::line() << "!! PROBLEM WITH FREQ(1) = " << 0.0 << " = 0").str();
    EXPECT_NOISE_STOP(psm::psd_to_splint(3, 1, s.freq, s.psd, 0.0, 0.0, s.spl, s.spla),
                      {" !!", v, " !! IN SUBROUTINE 'CALC_SPLINT_FROM_PSD' ", " !!! STOP COMPUTING !!!"});
    // A single usable line gives no widths.
    spectra one(2, 1);
    one.freq(2) = 5.0;
    // A width needs at least one neighbour. The message gives NF as passed in by the caller, 2,
    // not the number of lines left after the skip.
    EXPECT_NOISE_STOP(psm::psd_to_splint(2, 1, one.freq, one.psd, 0.0, 0.0, one.spl, one.spla),
                      {" !!", (ffmt::line() << "!! TOO FEW FREQUENCY LINES: NF=" << 2).str(),
                       " !! IN SUBROUTINE 'PSD_TO_SPLINT' ", " !!! STOP COMPUTING !!!"});
}

TEST_F(PsdToSpl, ResultFileByteForByte) {
    test_support::scratch_dir dir;
    // The result file has a relative name, so the test has to work inside the scratch folder to
    // find it and to leave nothing elsewhere.
    noise_test::in_folder here(dir.path());
    spectra s(3, 2);
    for (int i = 1; i <= 3; ++i) {
        s.freq(i) = 10.0 * i;
        s.psd(i, 1) = 4e-10;
        s.psd(i, 2) = 0.0;
    }
    psm::psd_to_splint(3, 2, s.freq, s.psd, 20.0, -1.0, s.spl, s.spla);
    EXPECT_FALSE(std::filesystem::exists("spl_int.dat"));
    psm::write_to_file_in_psd2spl = true;
    // Levels of the run without a file, kept to show that switching the output on does not change
    // them.
    farray<double, 1> spl = s.spl, spla = s.spla;
    psm::psd_to_splint(3, 2, s.freq, s.psd, 20.0, -1.0, s.spl, s.spla);
    EXPECT_EQ(s.spl(1), spl(1));
    EXPECT_EQ(s.spla(2), spla(2));
    // Levels: 10 log10(10 + 10) and the -99 dB line plus two floored lines.
    const double l1 = 10.0 * std::log10(20.0 + std::pow(10.0, -9.9));
    EXPECT_NEAR(s.spl(1), l1, 1e-12);
    const std::string row = ffmt::es(s.spl(1), 12, 4) + ffmt::es(s.spl(2), 12, 4) + " " + ffmt::es(s.spla(1), 12, 4) +
                            ffmt::es(s.spla(2), 12, 4);
    // Four fields of 12 characters and the one blank between the plain and the weighted levels: 4
    // * 12 + 1 = 49.
    EXPECT_EQ(row.size(), 49u);
    EXPECT_EQ(ffmt::es(s.spl(1), 12, 4), "  1.3010E+01");
    const std::string expected =
        "# Integrated SPL[dB](N=1,  2), Integrated SPL(A)[dB(A)](N=1,  2)\n"
        "# Integration within: FMIN= 2.0000000E+01 < Freq.[Hz] < FMAX=-1.0000000E+00 (if FMIN or FMAX <0, it is not "
        "used!)\n" +
        row + "\n";
    EXPECT_EQ(read_file("spl_int.dat"), expected);
    // Rewritten, not appended.
    psm::psd_to_splint(3, 2, s.freq, s.psd, 20.0, -1.0, s.spl, s.spla);
    EXPECT_EQ(read_file("spl_int.dat"), expected);
}

TEST_F(PsdToSpl, ThreeDigitExponentsAndMoreThan999Spectra) {
    test_support::scratch_dir dir;
    noise_test::in_folder here(dir.path());
    test_support::captured_log log(dir);
    psm::write_to_file_in_psd2spl = true;
    const int n = 1000;
    spectra s(2, n);
    s.freq(1) = 10.0;
    s.freq(2) = 20.0;
    psm::psd_to_splint(2, n, s.freq, s.psd, 1e-120, -1.0, s.spl, s.spla);
    const std::string text = read_file("spl_int.dat");
    std::istringstream in(text);
    std::string l1, l2, l3;
    std::getline(in, l1);
    std::getline(in, l2);
    std::getline(in, l3);
    // The count is padded to three places for small numbers, as in "N=1,  2", and the field grows
    // for 1000 instead of being cut or filled with stars.
    EXPECT_EQ(l1, "# Integrated SPL[dB](N=1,1000), Integrated SPL(A)[dB(A)](N=1,1000)");
    // A three-digit exponent pushes out the letter E, as in Fortran output, so 1e-120 reads
    // 1.0000000-120. A reader of this file must accept that form.
    EXPECT_NE(l2.find("FMIN= 1.0000000-120 < Freq."), std::string::npos) << l2;
    // All 1000 spectra stay on one row without wrapping: 2 * 1000 * 12 + 1 = 24001 characters.
    EXPECT_EQ(l3.size(), static_cast<std::size_t>(2 * n * 12 + 1));
}

TEST_F(PsdToSpl, SymbolicLinkInPlaceOfTheFileIsRefused) {
    test_support::scratch_dir dir;
    noise_test::in_folder here(dir.path());
    psm::write_to_file_in_psd2spl = true;
    const std::string target = dir.write("target.txt", "keep me\n");
    std::filesystem::create_symlink(target, "spl_int.dat");
    spectra s(3, 1);
    for (int i = 1; i <= 3; ++i) s.freq(i) = 10.0 * i;
    // The statement runs in a child process, so redirecting the log unit there does not affect
    // later tests. The log has to go to standard error because that is the stream the pattern is
    // matched against.
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            psm::psd_to_splint(3, 1, s.freq, s.psd, 0.0, 0.0, s.spl, s.spla);
        },
        ::testing::ExitedWithCode(1), "CANNOT OPEN FILE 'spl_int\\.dat' FOR WRITING.*IN SUBROUTINE 'PSD_TO_SPLINT'");
    // The refusal must come before anything is opened for writing through the link; otherwise the
    // target would already be emptied or overwritten.
    EXPECT_EQ(read_file(target), "keep me\n");
    EXPECT_TRUE(std::filesystem::is_symlink("spl_int.dat"));
    // A folder in its place is refused as well.
    std::filesystem::remove("spl_int.dat");
    std::filesystem::create_directory("spl_int.dat");
    EXPECT_EXIT(
        {
            logging::logfile_unit = units::stderr_unit;
            psm::psd_to_splint(3, 1, s.freq, s.psd, 0.0, 0.0, s.spl, s.spla);
        },
        ::testing::ExitedWithCode(1), "CANNOT OPEN FILE 'spl_int\\.dat'");
}
