/*
 * Supplies the noise routines with fractional-octave tables, air properties, sound levels from
 * pressure spectra, weighting curves and air absorption. Band centres and widths are filled on
 * request, and define_octave_bands copies the chosen set into the shared current table. Level
 * routines turn density times band width into decibels, weight the result and then sum energies.
 * Narrow-band spectra first pass through collect_into_bands, which averages lines per band and
 * fills gaps. Invalid input mostly ends the run through stop_computing, after its message is
 * logged.
 */
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"

#include <cmath>
#include <limits>

#include "model/genout/input_tools.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace noise_annex_mod {

// -1 until define_octave_bands runs. The current table has 95 entries because the twelfth-octave
// set is the longest one copied into it.
int noct_in_noise = -1;
fixed_array<double, 95> freq_oct;
fixed_array<double, 95> dfreq_oct;
std::string txt_oct;
double band_ratio_oct = 0.0;
fixed_array<double, 11> freq_11oct, dfreq_11oct;
fixed_array<double, 34> freq_3rdoct, dfreq_3rdoct;
fixed_array<double, 95> freq_12thoct, dfreq_12thoct;
fixed_array<double, 81> freq_24thoct, dfreq_24thoct;

// Starting values for about 20 deg C and 101325 Pa, in use until calc_airprop_noise replaces them.
// They are rounded: a call at 20 deg C gives a density near 1.2041 instead of 1.2047.
double t0kelv = 273.15;
double rspecp = 287.058;
double tempc_in_noise = 20.0;
double patmp_in_noise = 101325.0;
double rhop = 1.2047;
double mup = 1.8204e-05;
double nup = 1.5111e-05;
double c0p = 343.22;
double humid_in_noise = 75.0;

namespace {

// Squared reference pressure (2e-05 Pa)^2 and the PSD floor.
constexpr double pref2 = 4.0000000000000007e-10;
// Keeps the logarithm finite for a zero density: with a 1 Hz width the floor gives about -886 dB.
constexpr double psd_floor = 1e-98;

// Centres 1000 * r^(k - k0) and widths centre * w of one fractional-octave table.
template <int N>
void fill_band_table(double r, int k0, double w, fixed_array<double, N>& f, fixed_array<double, N>& df) {
    // k0 is the index of the 1000 Hz band. The width factor w equals sqrt(r) - 1/sqrt(r), the
    // distance between the edges centre / sqrt(r) and centre * sqrt(r), so neighbouring bands meet
    // without gaps.
    band_ratio_oct = r;
    for (int k = 1; k <= N; ++k) {
        f(k) = 1000.0 * std::pow(r, static_cast<double>(k - k0));
        df(k) = f(k) * w;
    }
}

template <int N>
void load_current(int& nfoct, const fixed_array<double, N>& f, const fixed_array<double, N>& df) {
    // Entries beyond N keep whatever an earlier, longer table left there, so readers must stop at
    // nfoct.
    nfoct = N;
    for (int k = 1; k <= N; ++k) {
        freq_oct(k) = f(k);
        dfreq_oct(k) = df(k);
    }
}

}  // namespace

void log_lines(std::initializer_list<std::string> lines) {
    for (const std::string& l : lines) units::write_line(logging::logfile_unit, l);
}

void stop_computing(std::initializer_list<std::string> lines) {
    // Logged before the stop, so the reason is on record when the run ends.
    log_lines(lines);
    input_tools::stop_run();
}

void define_11_octave() {
    // Centres run from 15.625 Hz (k = 1) to 16000 Hz (k = 11), with 1000 Hz at k = 7.
    band_ratio_oct = 2.0;
    for (int k = 1; k <= 11; ++k) {
        freq_11oct(k) = 1000.0 * std::pow(2.0, static_cast<double>(k - 7));
        dfreq_11oct(k) = freq_11oct(k) * 0.7071067811865477;
    }
    freq_11oct(7) = 1000.0;
    dfreq_11oct(7) = 707.1067811865477;
}

// Centres run from about 9.84 Hz to 20159 Hz.
void define_3rd_octave() { fill_band_table(1.2599210498948732, 21, 0.23156333016903374, freq_3rdoct, dfreq_3rdoct); }

void define_12th_octave() {
    // Centres run from about 35.1 Hz to 8000 Hz.
    fill_band_table(1.0594630943592953, 59, 0.057770295489886214, freq_12thoct, dfreq_12thoct);
}

void define_24th_octave() {
    // Centres run from 500 Hz to about 5040 Hz, a narrower range than the other tables.
    fill_band_table(1.029302236643492, 25, 0.02888213629733627, freq_24thoct, dfreq_24thoct);
}

void define_octave_bands(int noct, int& nfoct) {
    noct_in_noise = noct;
    switch (noct) {
        case 1:
            define_11_octave();
            load_current(nfoct, freq_11oct, dfreq_11oct);
            txt_oct = "1/1 ";
            break;
        case 3:
            define_3rd_octave();
            load_current(nfoct, freq_3rdoct, dfreq_3rdoct);
            txt_oct = "1/3 ";
            break;
        case 12:
            define_12th_octave();
            load_current(nfoct, freq_12thoct, dfreq_12thoct);
            txt_oct = "1/12";
            break;
        case 24:
            define_24th_octave();
            load_current(nfoct, freq_24thoct, dfreq_24thoct);
            txt_oct = "1/24";
            break;
        case 0:
            // Uses the twelfth-octave centres with a width of 1 Hz, so a level computed from this
            // table is the level of the density itself. The stored band ratio remains that of
            // twelfth octaves.
            define_12th_octave();
            nfoct = 95;
            for (int k = 1; k <= 95; ++k) {
                freq_oct(k) = freq_12thoct(k);
                dfreq_oct(k) = 1.0;
            }
            txt_oct = "1Hz ";
            break;
        default:
            stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Octave band number not defined" << noct,
                            ffmt::line() << "!! in subroutine 'DEFINE_OCTAVE_BANDS' ",
                            ffmt::line() << "!!! STOP COMPUTING !!!"});
    }
}

// A temperature below absolute zero or a pressure not above zero selects the defaults of 20 deg C
// and 101325 Pa. Density comes first because the kinematic viscosity divides by it; the dynamic
// viscosity follows Sutherland's law. At 20 deg C the speed of sound is about 343.2 m/s.
void calc_airprop_noise(double tempc, double patm) {
    tempc_in_noise = tempc < -t0kelv ? 20.0 : tempc;
    patmp_in_noise = patm <= 0.0 ? 101325.0 : patm;
    const double t = t0kelv + tempc_in_noise;
    rhop = patmp_in_noise / (rspecp * t);
    mup = 1.458e-06 * std::pow(t, 1.5) / (t + 110.4);
    nup = mup / rhop;
    c0p = 331.3 * std::sqrt(1.0 + tempc_in_noise / t0kelv);
}

void calc_spls_from_psd(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& dfreq,
                        const farray<double, 1>& psd_1s_fq, farray<double, 1>& spl, double& spl_tot,
                        double& spl_max, farray<double, 1>& spla, double& spla_tot, double& spla_max) {
    // A zero first frequency would send the A-weighting to log10(0), so it ends the run before any
    // level is computed.
    if (std::abs(freq(1)) < 1e-16)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! PROBLEM WITH FREQ(1) = " << freq(1) << " = 0",
                        ffmt::line() << "!! IN SUBROUTINE 'CALC_SPLS_FROM_PSD' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    // Band level from density times width: 4e-10 Pa^2/Hz over 100 Hz is 100 times the squared
    // reference pressure, hence 20 dB.
    for (int i = 1; i <= nfreq; ++i)
        spl(i) = 10.0 * std::log10(std::max(psd_1s_fq(i), psd_floor) * dfreq(i) / pref2);
    a_weighting(nfreq, freq, spl, spla);
    integrate_spl(nfreq, freq, spl, spl_tot);
    integrate_spl(nfreq, freq, spla, spla_tot);
    if (nfreq < 1) {
        spl_max = -std::numeric_limits<double>::max();
        spla_max = -std::numeric_limits<double>::max();
        return;
    }
    // Starting at minus infinity lets any finite level win; a not-a-number level fails the
    // comparison and is passed over.
    spl_max = -std::numeric_limits<double>::infinity();
    for (int i = 1; i <= nfreq; ++i)
        if (spl(i) > spl_max) spl_max = spl(i);
    spla_max = -std::numeric_limits<double>::infinity();
    for (int i = 1; i <= nfreq; ++i)
        if (spla(i) > spla_max) spla_max = spla(i);
}

// The constants added to s are squared frequencies, so freq must be in Hz. The leading factor
// makes r very nearly 1 at 1000 Hz, which leaves levels there unchanged; at 100 Hz the correction
// is about -19.1 dB. A zero frequency gives r = 0 and minus infinity.
void a_weighting(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& spl_db,
                 farray<double, 1>& spl_dba) {
    for (int i = 1; i <= nfreq; ++i) {
        const double f = freq(i);
        const double s = f * f;
        const double r = 187193495.043 * s * s /
                         ((s + 424.31867740600904) * (s + 148699001.40839997) *
                          std::sqrt((s + 11589.0930520225) * (s + 544440.6704605728)));
        spl_dba(i) = spl_db(i) + 20.0 * std::log10(r);
    }
}

// Adds energies, with ln(10)/10 turning decibels into a power: two bands of 60 dB give 63.01 dB.
// The inputs must already be band levels, as no width is applied here, and an empty list yields
// minus infinity.
void integrate_spl(int nfreq, const farray<double, 1>&, const farray<double, 1>& spl_db, double& spl_tot) {
    double sum = 0.0;
    for (int i = 1; i <= nfreq; ++i) sum += std::exp(spl_db(i) * 0.2302585092994046);
    spl_tot = 10.0 * std::log10(sum);
}

// A limit that is zero or negative means no limit on that side. Bands are taken or dropped whole
// by their centre: with exact third-octave centres, fmin = 100 leaves out the band at 99.21 Hz.
void calc_splint_from_psd(int nf, const farray<double, 1>& freq, const farray<double, 1>& dfreq,
                          const farray<double, 1>& psd_1s_fq, double fmin, double fmax, double& spl_int,
                          double& spla_int) {
    if (std::abs(freq(1)) < 1e-16)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! PROBLEM WITH FREQ(1) = " << freq(1) << " = 0",
                        ffmt::line() << "!! IN SUBROUTINE 'CALC_SPLINT_FROM_PSD' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    double lo = -9.99e+99;
    if (fmin > 0.0) {
        lo = fmin;
        // A limit outside the table is only reported; the sum goes on with the bands that exist.
        // The factor tolerates rounding in the first centre.
        if (fmin < 0.999999 * freq(1))
            log_lines({ffmt::line() << "!! WARNING", ffmt::line() << "!! WARNING", ffmt::line() << "!! WARNING",
                       ffmt::line() << "!! PROBLEM WITH FREQ(1)=" << freq(1) << " > FMIN=" << fmin,
                       ffmt::line() << "!! IN SUBROUTINE 'CALC_SPLINT_FROM_PSD' "});
    }
    double hi = 9.99e+99;
    if (fmax > 0.0) {
        hi = fmax;
        if (nf >= 1 && fmax > 1.000001 * freq(nf))
            log_lines({ffmt::line() << "!! WARNING", ffmt::line() << "!! WARNING", ffmt::line() << "!! WARNING",
                       ffmt::line() << "!! PROBLEM WITH FREQ(NF)=" << freq(nf) << " < FMAX=" << fmax,
                       ffmt::line() << "!! IN SUBROUTINE 'CALC_SPLINT_FROM_PSD' "});
    }
    farray<double, 1> spl, spla;
    spl.allocate(nf);
    spla.allocate(nf);
    // Bands outside the limits keep -99 dB and still enter the sum, so the total stays finite when
    // no band is selected: ten such bands give -89 dB.
    spl = -99.0;
    spla = -99.0;
    for (int i = 1; i <= nf; ++i)
        if (lo <= freq(i) && freq(i) <= hi)
            spl(i) = 10.0 * std::log10(std::max(psd_1s_fq(i), psd_floor) * dfreq(i) / pref2);
    a_weighting(nf, freq, spl, spla);
    integrate_spl(nf, freq, spl, spl_int);
    integrate_spl(nf, freq, spla, spla_int);
}

void b_weighting(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& spl_db,
                 farray<double, 1>& spl_dbb) {
    for (int i = 1; i <= nfreq; ++i) {
        const double f = freq(i);
        const double s = f * f;
        // Same scheme as the A curve but with f cubed on top, so the far low end falls by 18 dB
        // per octave instead of 24. The factor again gives about 0 dB at 1000 Hz.
        const double r = 151631788.482 * f * f * f /
                         (std::sqrt(s + 25118.8645540624) * (s + 424.31867740600904) * (s + 148699001.40839997));
        spl_dbb(i) = spl_db(i) + 20.0 * std::log10(r);
    }
}

void c_weighting(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& spl_db,
                 farray<double, 1>& spl_dbc) {
    for (int i = 1; i <= nfreq; ++i) {
        const double f = freq(i);
        const double s = f * f;
        // With f squared on top the far low end falls by 12 dB per octave, and 1000 Hz again stays
        // at about 0 dB.
        const double r = 149762512.0 * s / ((s + 424.31867740600904) * (s + 148699001.40839997));
        spl_dbc(i) = spl_db(i) + 20.0 * std::log10(r);
    }
}

void itur468_weighting(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& spl_db,
                       farray<double, 1>& spl_itu) {
    // ITU-R BS.468-4 weighting curve: frequency (Hz) and response (dB).
    static const double fitu[21] = {31.5,  63.0,   100.0,  200.0,  400.0,   800.0,   1000.0,
                                    2000.0, 3150.0, 4000.0, 5000.0, 6300.0,  7100.0,  8000.0,
                                    9000.0, 10000.0, 12500.0, 14000.0, 16000.0, 20000.0, 31500.0};
    // Entries pair by position with the frequencies above, which must stay ascending for the
    // interval search.
    static const double ritu[21] = {-29.9, -23.9, -19.8, -13.8, -7.8, -1.9, 0.0,   5.6,   9.0,   10.5, 11.7,
                                    12.2,  12.0,  11.4,  10.1,  8.1,  0.0,  -5.3, -11.7, -22.2, -42.7};
    farray<double, 1> dspl;
    dspl.allocate(std::max(nfreq, 0));
    for (int i = 1; i <= nfreq; ++i) {
        const double f = freq(i);
        if (f < 31.5) {
            // Below the table the response drops 6 dB per octave: 15.75 Hz gives -35.9 dB.
            dspl(i) = -29.9 - 6.0 * std::log10(31.5 / f) / 0.3010299956639812;
        } else if (f > 31500.0) {
            // Above the table the slope of the last segment continues: 20.5 dB over log10(31500 /
            // 20000) = 0.1973, which gives about -74 dB at 63000 Hz.
            dspl(i) = -42.7 - 20.500000000000004 * std::log10(f / 31500.0) / 0.19728055812561932;
        } else {
            int seg = 0;
            for (int j = 1; j <= 20; ++j)
                if (fitu[j - 1] <= f && f <= fitu[j]) {
                    seg = j;
                    break;
                }
            // A number within the table range finds a segment, so this stop catches a frequency
            // that is not a number, for which both range tests above are false.
            if (seg == 0)
                stop_computing({ffmt::line() << "!!", ffmt::line() << "!! Problem in subroutine 'ITUR468_WEIGHTING' ",
                                ffmt::line() << "!!! STOP COMPUTING !!!"});
            const int j = seg - 1;
            // Linear in the logarithm of frequency: 1414.2 Hz lies midway between 1000 and 2000 Hz
            // on that scale and gets 2.8 dB.
            dspl(i) = ritu[j] + std::log10(f / fitu[j]) * (ritu[j + 1] - ritu[j]) / std::log10(fitu[j + 1] / fitu[j]);
        }
    }
    for (int i = 1; i <= nfreq; ++i) spl_itu(i) = spl_db(i) + dspl(i);
}

namespace {

// Lines of a narrow-band PSD collected into bands: the first-centre and
// band-ratio checks, the scan, the band means and the filling of empty bands.
// acc holds the start value of every band on entry and the band values on
// return; sqbr the square roots of the band ratios.
void collect_into_bands(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& psd_1s, int n,
                        const farray<double, 1>& f, double start, farray<double, 1>& acc, farray<double, 1>& sqbr,
                        const char* routine_line) {
    if (std::abs(f(1)) < 1.0e-16)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! PROBLEM WITH FRQ_OCT(1) = " << f(1) << " = 0",
                        ffmt::line() << routine_line, ffmt::line() << "!!! STOP COMPUTING !!!"});
    if (n < 2)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! TOO FEW BANDS: NFOCT=" << n,
                        ffmt::line() << routine_line, ffmt::line() << "!!! STOP COMPUTING !!!"});
    sqbr.allocate(n);
    farray<int, 1> ncnt;
    ncnt.allocate(n);
    sqbr(1) = std::sqrt(f(2) / f(1));
    // The outer centres lie two steps apart, so the square root is taken twice: octave centres 500
    // and 2000 give a ratio of 4 and a half-step of 1.414. The end bands have one neighbour and
    // need one root.
    for (int i = 2; i <= n - 1; ++i) sqbr(i) = std::sqrt(std::sqrt(f(i + 1) / f(i - 1)));
    sqbr(n) = std::sqrt(f(n) / f(n - 1));
    double smax = sqbr(1), smin = sqbr(1);
    for (int i = 2; i <= n; ++i) {
        smax = std::max(smax, sqbr(i));
        smin = std::min(smin, sqbr(i));
    }
    if (smax - smin > 1.0e-6 * smax)
        stop_computing({ffmt::line() << "!!",
                        ffmt::line() << "!! INCONSISTENCY OF BAND WIDTH RATIOS - max(BAND RATIO)=" << smax * smax,
                        ffmt::line() << "!!                                      min(BAND RATIO)=" << smin * smin,
                        ffmt::line() << routine_line, ffmt::line() << "!!! STOP COMPUTING !!!"});
    acc.allocate(n);
    acc = start;
    // One forward scan; both band edges inclusive.
    int k = 1, j = 1;
    double upper = f(1) * sqbr(1);
    // freq must ascend, since neither index moves back. A line above the current band is tested
    // again with the next one, so j stays put. A line on a shared edge counts in the lower band
    // alone. With octave centres 1000 and 2000 the edge is 1414.2, so a line at 1500 Hz goes to
    // the second band.
    while (j <= nfreq) {
        const double fl = freq(j);
        if (fl > upper) {
            ++k;
            if (k > n) break;
            upper = f(k) * sqbr(k);
            continue;
        }
        if (f(k) / sqbr(k) <= fl) {
            ncnt(k) = ncnt(k) + 1;
            acc(k) = acc(k) + psd_1s(j);
        }
        ++j;
    }
    for (int i = 1; i <= n; ++i)
        if (ncnt(i) > 0) acc(i) = acc(i) / ncnt(i);
    // Empty bands take values from bands that received lines.
    farray<double, 1> mean = acc;
    // Only bands that received lines act as sources, so a filled value is not passed on. Adjacent
    // bands are tried before those two places away, and the upper neighbour before the lower. Wide
    // gaps remain partly open: if bands 4 to 7 of 10 are empty, 4 takes the value of 3 and 7 that
    // of 8, while 5 and 6 keep the start value.
    for (int i = 1; i <= n; ++i) {
        if (ncnt(i) > 0) continue;
        if (i == 1) {
            if (ncnt(2) > 0) acc(i) = mean(2);
        } else if (i == n) {
            if (ncnt(n - 1) > 0) acc(i) = mean(n - 1);
        } else if (ncnt(i - 1) > 0 && ncnt(i + 1) > 0) {
            acc(i) = (mean(i - 1) + mean(i + 1)) * 0.5;
        } else if (ncnt(i + 1) > 0) {
            acc(i) = mean(i + 1);
        } else if (ncnt(i - 1) > 0) {
            acc(i) = mean(i - 1);
        } else if (i == 2 && i < n - 2) {
            // The bound i < n - 2 guarantees that band 4 exists.
            if (ncnt(4) > 0) acc(i) = mean(4);
        } else if (i >= 3 && i < n - 2) {
            if (ncnt(i - 2) > 0 && ncnt(i + 2) > 0) acc(i) = (mean(i + 2) + mean(i - 2)) * 0.5;
        } else if (i >= n - 2 && i >= 3) {
            if (ncnt(i - 2) > 0) acc(i) = mean(i - 2);
        }
    }
}

}  // namespace

void calc_sploct_from_psd(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& psd_1s, int nfoct,
                          const farray<double, 1>& frq_oct, farray<double, 1>& spl_oct, farray<double, 1>& spla_oct) {
    farray<double, 1> psdoct, sqbr;
    collect_into_bands(nfreq, freq, psd_1s, nfoct, frq_oct, 0.0, psdoct, sqbr,
                       "!! IN SUBROUTINE 'CALC_SPLOCT_FROM_PSD' ");
    for (int i = 1; i <= nfoct; ++i) {
        // Width between the band edges, 707.1 Hz for an octave at 1000 Hz. A band left at its
        // start value of zero gets -100 dB instead of the logarithm of zero.
        const double dfrq = frq_oct(i) * (sqbr(i) - 1.0 / sqbr(i));
        spl_oct(i) = psdoct(i) < 1.0e-98 ? -100.0 : 10.0 * std::log10(psdoct(i) * dfrq / pref2);
    }
    a_weighting(nfoct, frq_oct, spl_oct, spla_oct);
}

void calc_psd_in_octb(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& psd_1s, int nfoct,
                      const farray<double, 1>& frq_oct, farray<double, 1>& psd_oct) {
    farray<double, 1> acc, sqbr;
    // The small positive start value, unlike the zero used for the levels, keeps bands without
    // lines positive for a later logarithm.
    collect_into_bands(nfreq, freq, psd_1s, nfoct, frq_oct, 1.0e-98, acc, sqbr, "!! IN SUBROUTINE 'CALC_PSD_IN_OCTB' ");
    for (int i = 1; i <= nfoct; ++i) psd_oct(i) = acc(i);
}

void calc_dfreq_oct(int nfrq, const farray<double, 1>& frq, farray<double, 1>& dfrq) {
    if (nfrq < 1) return;
    if (std::abs(frq(1)) < 1e-16)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! PROBLEM WITH FRQ(1) = " << frq(1) << " = 0",
                        ffmt::line() << "!! IN SUBROUTINE 'CALC_DFREQ_OCT' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
    // A single band has no neighbour to take its ratio from.
    if (nfrq < 2)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! TOO FEW BANDS: NFRQ=" << nfrq,
                        ffmt::line() << "!! IN SUBROUTINE 'CALC_DFREQ_OCT' ", ffmt::line() << "!!! STOP COMPUTING !!!"});
    // Same half-step rule as in collect_into_bands, though without the check for a constant ratio.
    // Centres 500, 1000 and 2000 give widths of 353.6, 707.1 and 1414.2.
    for (int i = 1; i <= nfrq; ++i) {
        double r = 0.0;
        if (i == 1)
            r = std::sqrt(frq(2) / frq(1));
        else if (i == nfrq)
            r = std::sqrt(frq(nfrq) / frq(nfrq - 1));
        else
            r = std::sqrt(std::sqrt(frq(i + 1) / frq(i - 1)));
        dfrq(i) = frq(i) * (r - 1.0 / r);
    }
}

// ISO 9613-1 formula without a pressure term. dtemp is the departure from 20 deg C, not the
// temperature, and hmol the molar water vapour concentration in percent. fro and frn are the
// relaxation frequencies of oxygen and nitrogen. The factor 869 gives dB per 100 m, and the final
// division makes it dB/m. With f = 1000, dtemp = 0 and hmol = 1 the result is about 0.0046 dB/m.
void calc_airabsorption(double freq1, double dtemp, double hmol, double& alpha) {
    const double f = freq1;
    const double h = hmol;
    const double t0 = t0kelv + 20.0;
    const double t = dtemp + t0;
    const double fro = 24.0 + 4.04e4 * h * (0.02 + h) / (0.391 + h);
    const double frn = std::sqrt(t0 / t) * (9.0 + 280.0 * h * std::exp(-4.17 * (std::pow(t0 / t, 1.0 / 3.0) - 1.0)));
    alpha = 869.0 * f * f *
            (1.84e-11 * std::sqrt(t / t0) +
             std::pow(t0 / t, 2.5) * (0.01275 * std::exp(-2239.1 / t) / (fro + f * f / fro) +
                                      0.1068 * std::exp(-3352.0 / t) / (frn + f * f / frn))) /
            100.0;
}

namespace {

// Lower node i and the weight x of the lower node of the interval of a
// sorted table t(0 .. n-1) holding v; the end values outside. false for a
// value in no interval (not a number).
bool table_interval(const double* t, int n, double v, int& i, double& x) {
    // Nodes are counted from 1, and i stays at most n - 1 so that node i + 1 exists. Values
    // outside are clamped through the weight: in the temperatures 0, 10, 20, 30 a value of 35
    // gives i = 3, x = 0, hence the last node, while 15 gives i = 2, x = 0.5.
    if (v <= t[0]) {
        i = 1;
        x = 1.0;
        return true;
    }
    if (v >= t[n - 1]) {
        i = n - 1;
        x = 0.0;
        return true;
    }
    for (int k = 1; k <= n - 1; ++k)
        if (t[k - 1] <= v && v <= t[k]) {
            i = k;
            x = (t[k] - v) / (t[k] - t[k - 1]);
            return true;
        }
    return false;
}

}  // namespace

void calc_airabsorption_frq(int nfrq, const farray<double, 1>& frq, double tempc, double humid,
                            farray<double, 1>& alpha_abs) {
    static const double tfreq[8] = {62.5, 125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0};
    static const double thumd[6] = {10.0, 20.0, 30.0, 50.0, 70.0, 90.0};
    static const double tttmpc[4] = {0.0, 10.0, 20.0, 30.0};
    // ISO 9613-1 attenuation coefficients, dB/km: frequency fastest, then
    // relative humidity, then temperature.
    static const double aa[4][6][8] = {
        0.424, 1.3, 4.0, 9.25, 14.0, 16.6, 19.0, 26.4,  // 0 deg C, 10 %
        0.256, 0.614, 1.85, 6.16, 17.7, 34.6, 47.0, 58.1,  // 0 deg C, 20 %
        0.219, 0.469, 1.17, 3.73, 12.7, 36.0, 69.0, 95.2,  // 0 deg C, 30 %
        0.181, 0.411, 0.821, 2.08, 6.83, 23.8, 71.0, 147.0,  // 0 deg C, 50 %
        0.151, 0.39, 0.763, 1.61, 4.64, 16.1, 55.5, 153.0,  // 0 deg C, 70 %
        0.127, 0.367, 0.76, 1.45, 3.66, 12.1, 43.2, 138.0,  // 0 deg C, 90 %
        0.342, 0.788, 2.29, 7.52, 21.6, 42.3, 57.3, 69.4,  // 10 deg C, 10 %
        0.271, 0.579, 1.2, 3.27, 11.0, 36.2, 91.5, 154.0,  // 10 deg C, 20 %
        0.225, 0.551, 1.05, 2.28, 6.77, 23.5, 76.6, 187.0,  // 10 deg C, 30 %
        0.16, 0.486, 1.05, 1.9, 4.26, 13.2, 46.7, 155.0,  // 10 deg C, 50 %
        0.122, 0.411, 1.04, 1.93, 3.66, 9.66, 32.8, 117.0,  // 10 deg C, 70 %
        0.097, 0.348, 0.996, 2.0, 3.54, 8.14, 25.7, 92.4,  // 10 deg C, 90 %
        0.37, 0.775, 1.58, 4.25, 14.1, 45.3, 109.0, 175.0,  // 20 deg C, 10 %
        0.26, 0.712, 1.39, 2.6, 6.53, 21.5, 74.1, 215.0,  // 20 deg C, 20 %
        0.192, 0.615, 1.42, 2.52, 5.01, 14.1, 48.5, 166.0,  // 20 deg C, 30 %
        0.123, 0.445, 1.32, 2.73, 4.66, 9.86, 29.4, 104.0,  // 20 deg C, 50 %
        0.09, 0.339, 1.13, 2.8, 4.98, 9.02, 22.9, 76.6,  // 20 deg C, 70 %
        0.071, 0.272, 0.966, 2.71, 5.3, 9.06, 20.2, 62.6,  // 20 deg C, 90 %
        0.362, 0.958, 1.82, 3.4, 8.67, 28.5, 96.0, 260.0,  // 30 deg C, 10 %
        0.212, 0.725, 1.87, 3.41, 6.0, 14.5, 47.1, 165.0,  // 30 deg C, 20 %
        0.147, 0.543, 1.68, 3.67, 6.15, 11.8, 32.7, 113.0,  // 30 deg C, 30 %
        0.091, 0.351, 1.25, 3.57, 7.03, 11.7, 24.5, 73.1,  // 30 deg C, 50 %
        0.065, 0.256, 0.963, 3.14, 7.41, 12.7, 23.1, 59.3,  // 30 deg C, 70 %
        0.051, 0.202, 0.775, 2.71, 7.32, 13.8, 23.5, 53.5,  // 30 deg C, 90 %
    };
    if (nfrq < 1) return;
    int itmp = 0, ihum = 0;
    double xtmp = 0.0, xhum = 0.0;
    // A temperature or humidity that is not a number makes the whole result not a number; values
    // outside the tables use the nearest end.
    const bool known = table_interval(tttmpc, 4, tempc, itmp, xtmp) && table_interval(thumd, 6, humid, ihum, xhum);
    // Takes indices from 1, in the order frequency, humidity, temperature, the reverse of the
    // array's own.
    auto a = [&](int m, int h, int t) { return aa[t - 1][h - 1][m - 1]; };
    for (int k = 1; k <= nfrq; ++k) {
        int ifrq = 0;
        double xfrq = 0.0;
        if (!known || !table_interval(tfreq, 8, frq(k), ifrq, xfrq)) {
            alpha_abs(k) = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        double am[2];
        for (int l = 0; l < 2; ++l) {
            const int m = ifrq + l;
            // Bilinear in temperature and humidity, done at both frequency nodes; the line after
            // the loop is linear in frequency. For 20 deg C, 50 % and 1500 Hz, the nodes at 1000
            // and 2000 Hz give 4.66 and 9.86, and the half weight gives 7.26 dB/km.
            am[l] = xhum * (xtmp * a(m, ihum, itmp) + (1.0 - xtmp) * a(m, ihum, itmp + 1)) +
                    (1.0 - xhum) * (xtmp * a(m, ihum + 1, itmp) + (1.0 - xtmp) * a(m, ihum + 1, itmp + 1));
        }
        alpha_abs(k) = xfrq * am[0] + (1.0 - xfrq) * am[1];
    }
    // Converts dB/km to dB/m, the unit calc_airabsorption also returns.
    for (int k = 1; k <= nfrq; ++k) alpha_abs(k) = alpha_abs(k) * 0.001;
}

}  // namespace noise_annex_mod
