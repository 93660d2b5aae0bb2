// The interactive time-series reader and the PSD reader of the noise tools:
// answers typed on standard input, the chosen columns, the constant-step
// test with its step file, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/aeroload/aeroload_noise/read_file_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"
#include "utils/utils/ffmt.h"

namespace rfm = read_file_mod;

namespace {

// Standard input from a file, the console to a file, inside a dying run.
void console(const test_support::scratch_dir& dir, const std::string& typed) {
    const std::string in = dir.write("typed.txt", typed);
    // Exit code 3 marks a failed redirection, apart from the 4 that the runs use for wrong values.
    // EXPECT_EXIT runs its statement in a child process, so the streams of the test program itself
    // stay as they are.
    if (std::freopen(in.c_str(), "r", stdin) == nullptr) std::exit(3);
    if (std::freopen(dir.file("console.txt").c_str(), "w", stdout) == nullptr) std::exit(3);
}

// The reader arrays are globals, so each run frees what may be left in them before it calls a
// reader. Otherwise a check that no time array was allocated could see an old one.
void release() {
    if (rfm::data_in_read_file.allocated()) rfm::data_in_read_file.deallocate();
    if (rfm::time_in_read_file.allocated()) rfm::time_in_read_file.deallocate();
}

// The step line of the step files.
std::string step_line(int i, double t, double dt, double rel) {
    // The fields are the index, the start time of the step, the step itself and its relative
    // distance from the mean. Widths and digits matter because the step files are compared as
    // text.
    return ffmt::i(i, 8) + ffmt::e(t, 22, 14) + ffmt::e(dt, 22, 14) + ffmt::e(rel, 22, 14) + "\n";
}

}  // namespace

TEST(NoiseSeriesReadersDeath, TimeColumnAndTwoSeries) {
    test_support::scratch_dir dir;
    std::string text = "# 100\n";
    // The factor on r tells the columns apart: row 4 is 1.5, 4, 12, 0, 20, 99. Whole numbers and
    // multiples of 0.5 survive the six decimals of to_string, so the checks can compare with ==.
    for (int r = 1; r <= 100; ++r)
        text += std::to_string(0.5 * (r - 1)) + " " + std::to_string(r) + " " + std::to_string(3 * r) + " 0 " +
                std::to_string(5 * r) + " 99\n";
    const std::string path = dir.write("ts.dat", text);
    // A wrong answer, then 1 (time column), column 1, two series, columns 3 and 5.
    EXPECT_EXIT(
        {
            console(dir, "7\n1\n1\n2\n3\n5\n");
            release();
            int nrows = 0; int nf = 0;
            rfm::read_time_data_ts(path, nrows, nf);
            bool ok = nrows == 100 && nf == 2 && rfm::data_in_read_file.size(2) == 2;
            for (int r = 1; r <= 100; ++r)
                ok = ok && rfm::time_in_read_file(r) == 0.5 * (r - 1) && rfm::data_in_read_file(r, 1) == 3 * r &&
                     rfm::data_in_read_file(r, 2) == 5 * r;
            std::fflush(stdout);
            std::exit(ok ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    // The console text is read before the next run, because console() opens the same file with "w"
    // and empties it.
    const std::string shown = noise_test::read_file(dir.file("console.txt"));
    EXPECT_NE(shown.find(" !! Wrong choice (Answer: '0' or '1') !! Try again...\n"), std::string::npos);
    // Time step typed, one series (singular prompt), a series count below 1 asked again.
    EXPECT_EXIT(
        {
            console(dir, "0\n0.25\n5 9\n");
            release();
            int nrows = 0;
            rfm::read_time_data_1ts(path, nrows);
            bool ok = rfm::data_in_read_file.size(2) == 1 && rfm::time_in_read_file(3) == 0.5 &&
                      rfm::data_in_read_file(4, 1) == 20.0 && !rfm::f_one_ts;
            std::exit(ok ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    // Here 0 is the refused series count and 2 the accepted one. "5 5" answers both column
    // questions on one line, and a column may be chosen twice: both series hold 5 * 2 = 10 in row
    // 2. This reader leaves the time array unallocated.
    EXPECT_EXIT(
        {
            console(dir, "0\n2\n5 5\n");
            release();
            int nrows = 0; int nf = 0;
            rfm::read_data_ts(path, nrows, nf);
            bool ok = nf == 2 && !rfm::time_in_read_file.allocated() && rfm::f_read_time &&
                      rfm::data_in_read_file(2, 1) == 10.0 && rfm::data_in_read_file(2, 2) == 10.0;
            std::exit(ok ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_NE(noise_test::read_file(dir.file("console.txt")).find("!! Wrong number of time-series"), std::string::npos);
}

TEST(NoiseSeriesReadersDeath, UnevenTimeStepsWriteTheStepFileAndStop) {
    test_support::scratch_dir dir;
    // The step file is named without a folder, so the test works inside its scratch folder.
    noise_test::in_folder here(dir.path());
    const std::string path = dir.write("ts.dat", "# 5\n0 1\n0.1 2\n0.2 3\n0.3 4\n0.35 5\n");
    // The answers are time column present, column 1, one series, column 2. The steps read are 0.1,
    // 0.1, 0.1 and 0.05.
    EXPECT_NOISE_STOP(console(dir, "1\n1\n1\n2\n"); release(); int nrows = 0; int nf = 0;
                      rfm::read_time_data_ts(path, nrows, nf),
                      {" !!", " !! Time step between two samples not constant", " !! in subroutine 'READ_TIME_DATA_TS' ",
                       " !! Read time history of time step in file 'dt.dat'", " !!! STOP PROGRAM !!!"});
    const double t[] = {0.0, 0.1, 0.2, 0.3, 0.35};
    // The steps are added one by one instead of taking 0.35 / 4, since another order of operations
    // may round differently and the result goes into lines that are compared digit by digit.
    const double mean = ((((0.1 - 0.0) + (0.2 - 0.1)) + (0.3 - 0.2)) + (0.35 - 0.3)) / 4.0;
    EXPECT_NEAR(mean, 0.0875, 1e-15);
    std::string expected = "# N, Time, Dt(Time), (Dt(Time)-Dt_average)/Dt_average\n";
    for (int i = 1; i <= 4; ++i) {
        // Step i runs from sample i - 1 to sample i, so five samples give four lines. The relative
        // distance is 0.0125 / 0.0875 = 0.143 for the steps of 0.1 and 0.0375 / 0.0875 = 0.429 for
        // the last one.
        const double d = t[i] - t[i - 1];
        expected += step_line(i, t[i - 1], d, std::abs(d - mean) / mean);
    }
    EXPECT_EQ(noise_test::read_file("dt.dat"), expected);
    EXPECT_NEAR(std::abs(0.05 - mean) / mean, 0.43, 0.01);

    // Steps alternating 1.00 and 1.02 pass; so does an evenly decreasing time.
    for (const char* file : {"# 5\n0 1\n1 1\n2.02 1\n3.02 1\n4.04 1\n", "# 3\n2 1\n1 1\n0 1\n"}) {
        const std::string p = dir.write("pass.dat", file);
        // The alternating steps have the mean 1.01, so each is off by 0.01 / 1.01, about 1
        // percent, against the 43 percent refused above. For the decreasing time both step and
        // mean are -1, which gives a distance of 0.
        EXPECT_EXIT(
            {
                console(dir, "1\n1\n1\n2\n");
                release();
                int nrows = 0; int nf = 0;
                rfm::read_time_data_ts(p, nrows, nf);
                std::exit(0);
            },
            ::testing::ExitedWithCode(0), "");
    }

    // A symbolic link in place of the step file is not followed: one log line, no file.
    std::filesystem::remove("dt.dat");
    // The old file has to go first, as a link cannot be created over an existing name. The target
    // does not exist, so a writer that followed the link would create it and be found out by the
    // last check.
    std::filesystem::create_symlink(dir.file("elsewhere.txt"), "dt.dat");
    // The refused write adds its line after the stop text; the five lines before it are the same
    // as in the ordinary case.
    EXPECT_NOISE_STOP(console(dir, "1\n1\n1\n2\n"); release(); int nrows = 0; int nf = 0;
                      rfm::read_time_data_ts(path, nrows, nf),
                      {" !!", " !! Time step between two samples not constant", " !! in subroutine 'READ_TIME_DATA_TS' ",
                       " !! Read time history of time step in file 'dt.dat'", " !!! STOP PROGRAM !!!",
                       " !! Cannot write the file 'dt.dat'"});
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere.txt")));
}

TEST(NoiseSeriesReadersDeath, PsdFile) {
    test_support::scratch_dir dir;
    noise_test::in_folder here(dir.path());
    std::string text = "# 1024 513 spectrum\n";
    // N = 1024 goes with 1024 / 2 + 1 = 513 spectrum lines. Row 513 (k = 512) holds frequency 256
    // and value 513. Both arrays are sized by N, not by the number of lines read.
    for (int k = 0; k <= 512; ++k) text += std::to_string(0.5 * k) + " " + std::to_string(k + 1) + " 77\n";
    const std::string path = dir.write("psd.dat", text);
    EXPECT_EXIT(
        {
            console(dir, "");
            release();
            int n = 0; int npsd = 0;
            rfm::read_psd_file(path, n, npsd);
            bool ok = n == 1024 && npsd == 513 && rfm::time_in_read_file.size(1) == 1024 &&
                      rfm::data_in_read_file.size(1) == 1024 && rfm::time_in_read_file(513) == 256.0 &&
                      rfm::data_in_read_file(513, 1) == 513.0;
            std::exit(ok ? 0 : 4);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string bad = dir.write("bad.dat", "# 8 5\n0 1\n1 1\n2 1\n3 1\n5 1\n");
    // The stop line ends in two exclamation marks here and in three in the time-series reader.
    EXPECT_NOISE_STOP(console(dir, ""); release(); int n = 0; int npsd = 0; rfm::read_psd_file(bad, n, npsd),
                      {" !!", " !! Frequency-step between two samples not constant", " !! in subroutine 'READ_PSD_FILE' ",
                       " !! Read frequency-step in file 'df.dat' ", " !!! STOP PROGRAM !!"});
    std::string expected = " # Step, Freq, Df(Freq), (Df(Freq)-Df_average)/Df_average\n";
    const double f[] = {0, 1, 2, 3, 5};
    // The steps 1, 1, 1, 2 have the mean 1.25, so the distances are 0.25 / 1.25 = 0.2 three times
    // and 0.75 / 1.25 = 0.6 for the last.
    for (int i = 1; i <= 4; ++i) expected += step_line(i, f[i - 1], f[i] - f[i - 1], std::abs(f[i] - f[i - 1] - 1.25) / 1.25);
    EXPECT_EQ(noise_test::read_file("df.dat"), expected);
    // The file has no rows at all, so the refusal rests on the two counts of the header.
    const std::string big = dir.write("big.dat", "# 4 5\n");
    EXPECT_NOISE_STOP(console(dir, ""); release(); int n = 0; int npsd = 0; rfm::read_psd_file(big, n, npsd),
                      {" !!", " !! NPSD=           5  is larger than N=           4", " !! in subroutine 'READ_PSD_FILE' ",
                       " !!! STOP PROGRAM !!"});
    // No spectrum line, or a negative count down to the end of the integer
    // range: no step, a mean step of -0, and the test fails as for no rows,
    // with the header line alone in the step file.
    for (const char* header : {"# 8 0\n", "# 8 -3\n", "# 8 -2147483648\n"}) {
        // The step file of an earlier run is removed, so that the comparison below can only be met
        // by a file this run wrote.
        std::filesystem::remove("df.dat");
        const std::string none = dir.write("none.dat", std::string(header) + "0.0 1.0\n0.5 2.0\n");
        EXPECT_NOISE_STOP(console(dir, ""); release(); int n = 0; int npsd = 0; rfm::read_psd_file(none, n, npsd),
                          {" !!", " !! Frequency-step between two samples not constant",
                           " !! in subroutine 'READ_PSD_FILE' ", " !! Read frequency-step in file 'df.dat' ",
                           " !!! STOP PROGRAM !!"});
        EXPECT_EQ(noise_test::read_file("df.dat"), " # Step, Freq, Df(Freq), (Df(Freq)-Df_average)/Df_average\n")
            << header;
    }
    // A series length whose arrays could not be held (two of 16 GB).
    const std::string huge = dir.write("huge.dat", "# 2147483647 2\n0 1\n1 1\n");
    // NPSD = 2 is below N, which keeps the NPSD check out of the way and leaves the limit on N as
    // the reason for the stop.
    EXPECT_NOISE_STOP(console(dir, ""); release(); int n = 0; int npsd = 0; rfm::read_psd_file(huge, n, npsd),
                      {" !!", " !! N=  2147483647  is larger than the    100000000  samples a series can have",
                       " !! in subroutine 'READ_PSD_FILE' ", " !!! STOP PROGRAM !!"});
}

TEST(NoiseSeriesReadersDeath, MalformedOrMissingAnswersEndTheRun) {
    test_support::scratch_dir dir;
    const std::string path = dir.write("ts.dat", "# 1\n0 1\n");
    // An answer that is no number ends the run, unlike the 7 in the first test, which is a number
    // out of range and is asked again. The log counts the typed lines from 1.
    EXPECT_NOISE_STOP(console(dir, "1\nx\n"); release(); int nrows = 0; int nf = 0;
                      rfm::read_time_data_ts(path, nrows, nf), {" !! Input error in standard input at line 2"});
    EXPECT_NOISE_STOP(console(dir, "1\n1\n"); release(); int nrows = 0; int nf = 0;
                      rfm::read_time_data_ts(path, nrows, nf), {" !! Input error in standard input at line 3"});
}
