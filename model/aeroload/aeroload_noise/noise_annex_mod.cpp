#include "model/aeroload/aeroload_noise/noise_annex_mod.h"

#include <cmath>
#include <limits>

#include "model/general/input_tools.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"

namespace noise_annex_mod {

int noct_in_noise = -1;
fixed_array<double, 95> freq_oct;
fixed_array<double, 95> dfreq_oct;
std::string txt_oct;
double band_ratio_oct = 0.0;
fixed_array<double, 11> freq_11oct, dfreq_11oct;
fixed_array<double, 34> freq_3rdoct, dfreq_3rdoct;
fixed_array<double, 95> freq_12thoct, dfreq_12thoct;
fixed_array<double, 81> freq_24thoct, dfreq_24thoct;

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
constexpr double psd_floor = 1e-98;

// Centres 1000 * r^(k - k0) and widths centre * w of one fractional-octave table.
template <int N>
void fill_band_table(double r, int k0, double w, fixed_array<double, N>& f, fixed_array<double, N>& df) {
    band_ratio_oct = r;
    for (int k = 1; k <= N; ++k) {
        f(k) = 1000.0 * std::pow(r, static_cast<double>(k - k0));
        df(k) = f(k) * w;
    }
}

template <int N>
void load_current(int& nfoct, const fixed_array<double, N>& f, const fixed_array<double, N>& df) {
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
    log_lines(lines);
    input_tools::stop_run();
}

void define_11_octave() {
    band_ratio_oct = 2.0;
    for (int k = 1; k <= 11; ++k) {
        freq_11oct(k) = 1000.0 * std::pow(2.0, static_cast<double>(k - 7));
        dfreq_11oct(k) = freq_11oct(k) * 0.7071067811865477;
    }
    freq_11oct(7) = 1000.0;
    dfreq_11oct(7) = 707.1067811865477;
}

void define_3rd_octave() { fill_band_table(1.2599210498948732, 21, 0.23156333016903374, freq_3rdoct, dfreq_3rdoct); }

void define_12th_octave() {
    fill_band_table(1.0594630943592953, 59, 0.057770295489886214, freq_12thoct, dfreq_12thoct);
}

void define_24th_octave() {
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
    if (std::abs(freq(1)) < 1e-16)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! PROBLEM WITH FREQ(1) = " << freq(1) << " = 0",
                        ffmt::line() << "!! IN SUBROUTINE 'CALC_SPLS_FROM_PSD' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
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
    spl_max = -std::numeric_limits<double>::infinity();
    for (int i = 1; i <= nfreq; ++i)
        if (spl(i) > spl_max) spl_max = spl(i);
    spla_max = -std::numeric_limits<double>::infinity();
    for (int i = 1; i <= nfreq; ++i)
        if (spla(i) > spla_max) spla_max = spla(i);
}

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

void integrate_spl(int nfreq, const farray<double, 1>&, const farray<double, 1>& spl_db, double& spl_tot) {
    double sum = 0.0;
    for (int i = 1; i <= nfreq; ++i) sum += std::exp(spl_db(i) * 0.2302585092994046);
    spl_tot = 10.0 * std::log10(sum);
}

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
        if (fmin < 0.999999 * freq(1))
            log_lines({ffmt::line() << "!! WARNING", ffmt::line() << "!! WARNING", ffmt::line() << "!! WARNING",
                       ffmt::line() << "!! PROBLEM WITH FREQ(1)=" << freq(1) << " > FMIN=" << fmin,
                       ffmt::line() << "!! IN SUBROUTINE 'CALC_SPLINT_FROM_PSD' "});
    }
    double hi = 9.99e+99;
    if (fmax > 0.0) {
        hi = fmax;
        if (fmax > 1.000001 * freq(nf))
            log_lines({ffmt::line() << "!! WARNING", ffmt::line() << "!! WARNING", ffmt::line() << "!! WARNING",
                       ffmt::line() << "!! PROBLEM WITH FREQ(NF)=" << freq(nf) << " < FMAX=" << fmax,
                       ffmt::line() << "!! IN SUBROUTINE 'CALC_SPLINT_FROM_PSD' "});
    }
    farray<double, 1> spl, spla;
    spl.allocate(nf);
    spla.allocate(nf);
    spl = -99.0;
    spla = -99.0;
    for (int i = 1; i <= nf; ++i)
        if (lo <= freq(i) && freq(i) <= hi)
            spl(i) = 10.0 * std::log10(std::max(psd_1s_fq(i), psd_floor) * dfreq(i) / pref2);
    a_weighting(nf, freq, spl, spla);
    integrate_spl(nf, freq, spl, spl_int);
    integrate_spl(nf, freq, spla, spla_int);
}

}  // namespace noise_annex_mod
