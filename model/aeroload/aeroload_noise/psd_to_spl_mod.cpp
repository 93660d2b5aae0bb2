/*
 * Turns pressure spectra, held one per column, into levels: each column is copied into a scratch
 * array, handed to the calculations of noise_annex_mod, and the results are stored under the same
 * column index. The two band routines first have the band table selected and then read its centres
 * back through freq_oct, so that table must stay selected until their rows are written. Files are
 * written last, once the output arrays are filled. Contradictory limits, too few lines or too
 * small an array stop the run, while limits beyond the available lines only log a warning.
 */
#include "model/aeroload/aeroload_noise/psd_to_spl_mod.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace psd_to_spl_mod {

bool write_to_file_in_psd2spl = true;

namespace {

// A count in at least three characters, wider when it needs more.
std::string count_field(int n) {
    const int digits = static_cast<int>(std::to_string(n).size());
    // n = 7 has one digit and gets width 3; n = 12345 has five and gets width 5.
    return ffmt::i(n, std::max(3, digits));
}

// Selects the band table, checks the caller's row count and loads the centres.
void select_bands(int noct, int nfoctmax, int& nfoct, farray<double, 1>& frqoct, const char* routine_line) {
    // This call also sets nfoct, so it has to come before the size check.
    noise_annex_mod::define_octave_bands(noct, nfoct);
    if (nfoct > nfoctmax)
        noise_annex_mod::stop_computing(
            {ffmt::line() << "!! ", ffmt::line() << "!! PROBLEM WITH MAX. SIZE OF OCT. FREQUENCIES:",
             ffmt::line() << "!! NFOCTMAX=" << nfoctmax << " < NFOCT=" << nfoct, ffmt::line() << routine_line,
             ffmt::line() << "!!! STOP COMPUTING !!!"});
    // The whole column is first set to a tiny negative value, so the rows past nfoct cannot be
    // taken for a real frequency. The second loop then overwrites rows 1 to nfoct, which the check
    // above has shown to fit.
    for (int i = 1; i <= nfoctmax; ++i) frqoct(i) = -1.0e-10;
    for (int i = 1; i <= nfoct; ++i) frqoct(i) = noise_annex_mod::freq_oct(i);
}

// The three header lines of a band file.
void write_band_header(int unit, const std::string& first, const std::string& second, int n, int nfoct) {
    units::write_line(unit, first + count_field(n) + ")");
    units::write_line(unit, second);
    units::write_line(unit, "# " + ffmt::i(nfoct, 6) + "   = Nb. of frequencies");
}

// One row of a band file: the centre frequency and the band values of every spectrum.
void write_band_row(int unit, int i, int n, const farray<double, 2>& v) {
    // The centre comes from the module's table and not from the caller's frqoct, so a row is right
    // only while the table chosen by select_bands is still in force.
    std::string row = ffmt::es(noise_annex_mod::freq_oct(i), 16, 8);
    for (int j = 1; j <= n; ++j) row += ffmt::es(v(i, j), 12, 4);
    units::write_line(unit, row);
}

std::string band_label() {
    // The blanks are cut from a copy, which leaves the shared text as it is; a text of blanks
    // alone gives an empty label.
    std::string t = noise_annex_mod::txt_oct;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

}  // namespace

// The unit returned is open and belongs to the caller, who must close it. A failed opening does
// not return, so callers need no check of their own.
int open_result_file(const char* file_name, const char* routine) {
    int unit = 0;
    genout_tools2::getfreeunit(unit);
    const int status = units::open_regular_write(unit, file_name);
    if (status != 0)
        noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                         ffmt::line() << "!! CANNOT OPEN FILE '" << file_name << "' FOR WRITING, STATUS="
                                                      << status,
                                         ffmt::line() << "!! IN SUBROUTINE '" << routine << "' ",
                                         ffmt::line() << "!!! STOP COMPUTING !!!"});
    return unit;
}

void psd_to_splint(int nf, int n, const farray<double, 1>& freq, const farray<double, 2>& psd, double fmin,
                   double fmax, farray<double, 1>& spl_int, farray<double, 1>& spla_int) {
    // The limits are compared only when both are in use: 100 and 100 stops the run, since equal
    // limits enclose no band, while -1 and 100 passes.
    if (fmin > 0.0 && fmax > 0.0 && fmin >= fmax)
        noise_annex_mod::stop_computing({ffmt::line() << "!! ", ffmt::line() << "!! PROBLEM WITH LIMIT FREQUENCIES:",
                                         ffmt::line() << "!! FMIN > FMAX=" << fmin << fmax,
                                         ffmt::line() << "!! IN SUBROUTINE 'PSD_TO_SPLINT' ",
                                         ffmt::line() << "!!! STOP COMPUTING !!!"});
    // A first line at 0 Hz is left out of the integration, and everything below counts from i0.
    const int i0 = std::abs(freq(1)) < 1e-16 ? 2 : 1;
    // Line widths need two usable lines at least.
    if (nf - i0 + 1 < 2)
        noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                         ffmt::line() << "!! TOO FEW FREQUENCY LINES: NF=" << nf,
                                         ffmt::line() << "!! IN SUBROUTINE 'PSD_TO_SPLINT' ",
                                         ffmt::line() << "!!! STOP COMPUTING !!!"});
    // The factor leaves room for rounding: with a first line at 10 Hz the warning starts below
    // 9.99999 Hz. The calculation goes on with the limit as given.
    if (fmin > 0.0 && fmin < 0.999999 * freq(i0))
        noise_annex_mod::log_lines({ffmt::line() << "!! WARNING ", ffmt::line() << "!! WARNING ",
                                    ffmt::line() << "!! WARNING ",
                                    ffmt::line() << "!! INPUT FMIN=" << fmin << " < FREQ_min=" << freq(i0),
                                    ffmt::line() << "!! IN SUBROUTINE 'PSD_TO_SPLINT' "});
    // The same margin at the upper end: with a last line at 1000 Hz the warning starts above
    // 1000.001 Hz.
    if (fmax > 0.0 && fmax > 1.000001 * freq(nf))
        noise_annex_mod::log_lines({ffmt::line() << "!! WARNING ", ffmt::line() << "!! WARNING ",
                                    ffmt::line() << "!! WARNING ",
                                    ffmt::line() << "!! INPUT FMAX=" << fmax << " > FREQ_max=" << freq(nf),
                                    ffmt::line() << "!! IN SUBROUTINE 'PSD_TO_SPLINT' "});

    // The usable lines from i0 on, their widths from the spacing of the lines.
    const int nu = nf - i0 + 1;
    farray<double, 1> f, df, p;
    f.allocate(nu);
    df.allocate(nu);
    p.allocate(nu);
    for (int i = 1; i <= nu; ++i) f(i) = freq(i0 + i - 1);
    // An inner line gets half the distance between its neighbours, an end line the full distance
    // to its only neighbour. Lines at 10, 20 and 40 Hz get widths 10, 15 and 20. With two usable
    // lines the loop is empty and both get the same width.
    df(1) = f(2) - f(1);
    for (int i = 2; i <= nu - 1; ++i) df(i) = (f(i + 1) - f(i - 1)) / 2.0;
    df(nu) = f(nu) - f(nu - 1);
    for (int j = 1; j <= n; ++j) {
        // The shift by i0 keeps each density beside its own frequency: with i0 = 2, p(1) is psd(2,
        // j) and belongs to f(1) = freq(2).
        for (int i = 1; i <= nu; ++i) p(i) = psd(i0 + i - 1, j);
        noise_annex_mod::calc_splint_from_psd(nu, f, df, p, fmin, fmax, spl_int(j), spla_int(j));
    }

    // The caller's arrays are complete at this point, so the switch affects the file alone.
    if (!write_to_file_in_psd2spl) return;
    const int unit = open_result_file("spl_int.dat", "PSD_TO_SPLINT");
    const std::string cnt = count_field(n);
    units::write_line(unit, "# Integrated SPL[dB](N=1," + cnt + "), Integrated SPL(A)[dB(A)](N=1," + cnt + ")");
    units::write_line(unit, "# Integration within: FMIN=" + ffmt::es(fmin, 14, 7) + " < Freq.[Hz] < FMAX=" +
                                ffmt::es(fmax, 14, 7) + " (if FMIN or FMAX <0, it is not used!)");
    std::string row;
    // All n levels go on a single row, followed by one extra blank and the n A-weighted levels.
    for (int j = 1; j <= n; ++j) row += ffmt::es(spl_int(j), 12, 4);
    row += ' ';
    for (int j = 1; j <= n; ++j) row += ffmt::es(spla_int(j), 12, 4);
    units::write_line(unit, row);
    units::close(unit);
}

void psd_to_sploct(int nfreq, int n, const farray<double, 1>& freq, const farray<double, 2>& psd, int noct,
                   int nfoctmax, int& nfoct, farray<double, 1>& frqoct, farray<double, 2>& spl, farray<double, 2>& spla) {
    select_bands(noct, nfoctmax, nfoct, frqoct, "!! IN SUBROUTINE 'PSD_TO_SPLOCT' ");
    farray<double, 1> centres, col, s1, sa1;
    // The scratch arrays have exactly nfoct rows, while the caller's have nfoctmax; rows past
    // nfoct in spl and spla are not touched.
    centres.allocate(nfoct);
    col.allocate(std::max(nfreq, 0));
    s1.allocate(nfoct);
    sa1.allocate(nfoct);
    for (int i = 1; i <= nfoct; ++i) centres(i) = noise_annex_mod::freq_oct(i);
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= nfreq; ++i) col(i) = psd(i, j);
        // All nfreq lines are passed on here, including a first one at 0 Hz, which psd_to_splint
        // leaves out.
        noise_annex_mod::calc_sploct_from_psd(nfreq, freq, col, nfoct, centres, s1, sa1);
        for (int i = 1; i <= nfoct; ++i) {
            spl(i, j) = s1(i);
            spla(i, j) = sa1(i);
        }
    }
    if (!write_to_file_in_psd2spl) return;
    const std::string label = band_label();
    const int u1 = open_result_file("spl_oct.dat", "PSD_TO_SPLOCT");
    write_band_header(u1, "# Frequency[Hz], Sound Pressure Level[dB](N=1,", "# in " + label + " octave bands", n,
                      nfoct);
    // The first file is already open when this unit is requested, and both stay open so that one
    // loop can write them in step.
    const int u2 = open_result_file("splA_oct.dat", "PSD_TO_SPLOCT");
    write_band_header(u2, "# Frequency[Hz], A-weighted Sound Pressure Level[dB(A)](N=1,",
                      "# in " + label + " octave bands", n, nfoct);
    for (int i = 1; i <= nfoct; ++i) {
        write_band_row(u1, i, n, spl);
        write_band_row(u2, i, n, spla);
    }
    units::close(u1);
    units::close(u2);
}

void psd_to_psdoct(int nfreq, int n, const farray<double, 1>& freq, const farray<double, 2>& psd, int noct,
                   int nfoctmax, int& nfoct, farray<double, 1>& frqoct, farray<double, 2>& psdoct) {
    select_bands(noct, nfoctmax, nfoct, frqoct, "!! IN SUBROUTINE 'PSD_TO_PSDOCT' ");
    farray<double, 1> centres, col, p1;
    centres.allocate(nfoct);
    col.allocate(std::max(nfreq, 0));
    p1.allocate(nfoct);
    for (int i = 1; i <= nfoct; ++i) centres(i) = noise_annex_mod::freq_oct(i);
    for (int j = 1; j <= n; ++j) {
        for (int i = 1; i <= nfreq; ++i) col(i) = psd(i, j);
        // This yields a density for each band and not a level, hence a single result array and a
        // single file without an A-weighted partner.
        noise_annex_mod::calc_psd_in_octb(nfreq, freq, col, nfoct, centres, p1);
        for (int i = 1; i <= nfoct; ++i) psdoct(i, j) = p1(i);
    }
    if (!write_to_file_in_psd2spl) return;
    const int u = open_result_file("psd_inoctb.dat", "PSD_TO_PSDOCT");
    write_band_header(u, "# Frequency[Hz], PSD[Pa^2.Hz^-1](N=1,",
                      "# using (but NOT integrated in...!) " + band_label() + " octave bands frequency distribution", n,
                      nfoct);
    for (int i = 1; i <= nfoct; ++i) write_band_row(u, i, n, psdoct);
    units::close(u);
}

}  // namespace psd_to_spl_mod
