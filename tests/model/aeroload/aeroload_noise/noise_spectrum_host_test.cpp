// A host of the noise tools: a PSD file read by the PSD reader and turned
// into a random series by the sample-count entry; the series carries the
// power of the spectrum lines it was given.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/aeroload/aeroload_noise/fft_qx_vn_spectrum_inv_mod.h"
#include "model/aeroload/aeroload_noise/read_file_mod.h"
#include "tests/model/aeroload/aeroload_noise/noise_test_support.h"
#include "tests/support/test_files.h"

TEST(NoiseSpectrumHost, SeriesFromAPsdFileHasTheSummedPower) {
    test_support::scratch_dir dir;
    // 16 samples over 2 s: lines every 0.5 Hz up to 4 Hz; flat one-sided
    // PSD of 3 units per Hz, no mean.
    const double p = 3.0, df = 0.5;
    std::string text = "# 16 9\n";
    for (int k = 0; k <= 8; ++k) text += std::to_string(df * k) + " " + (k == 0 ? "0" : "3") + "\n";
    const std::string path = dir.write("flat_psd.dat", text);
    const int saved = read_file_mod::iout_in_read_file;
    read_file_mod::iout_in_read_file = units::stderr_unit;
    if (read_file_mod::data_in_read_file.allocated()) read_file_mod::data_in_read_file.deallocate();
    if (read_file_mod::time_in_read_file.allocated()) read_file_mod::time_in_read_file.deallocate();
    int n = 0, npsd = 0;
    read_file_mod::read_psd_file(path, n, npsd);
    read_file_mod::iout_in_read_file = saved;
    ASSERT_EQ(n, 16);
    ASSERT_EQ(npsd, 9);
    // The host prepares each line as the squared magnitude of its two
    // mirrored bins: PSD df / 2.
    auto psd = noise_test::filled(16, 0.0);
    for (int k = 1; k <= npsd; ++k) psd(k) = read_file_mod::data_in_read_file(k, 1) * df / 2.0;
    auto t = noise_test::filled(16, 0.0), x = noise_test::filled(16, 0.0);
    fft_qx_vn_spectrum_inv_mod::inv_rand_ext_n_spctrm_sr(16, 9, read_file_mod::time_in_read_file, psd, 16, t, x);
    double mean = 0.0, sq = 0.0;
    for (int i = 1; i <= 16; ++i) {
        mean += x(i);
        sq += x(i) * x(i);
    }
    // The entry keeps the lines below the band edge: 0.5 to 3.5 Hz, seven
    // lines of p df each (the Nyquist line at 4 Hz is cleared).
    EXPECT_NEAR(mean / 16.0, 0.0, 1e-13);
    EXPECT_NEAR(sq / 16.0, 7.0 * p * df, 1e-12);
    EXPECT_EQ(t(16), 15.0 * 2.0 / 16.0);
    read_file_mod::data_in_read_file.deallocate();
    read_file_mod::time_in_read_file.deallocate();
}
