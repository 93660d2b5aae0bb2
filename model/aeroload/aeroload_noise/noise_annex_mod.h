// Band tables, air properties and sound levels of the aerodynamic noise code:
// fractional-octave band tables about 1000 Hz, the density, viscosity and
// speed of sound of the air, and band levels, A-weighted levels and overall
// levels of a one-sided sound-pressure PSD (dB re 20 uPa).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "utils/utils/farray.h"

namespace noise_annex_mod {

// ---- Band tables -------------------------------------------------------------

// Octave fraction last requested from define_octave_bands (-1 at load).
extern int noct_in_noise;
// Current band table: centres and widths, Hz (entries 1 to NFOCT valid).
extern fixed_array<double, 95> freq_oct;
extern fixed_array<double, 95> dfreq_oct;
// Label of the current table: "1Hz ", "1/1 ", "1/3 ", "1/12" or "1/24".
extern std::string txt_oct;
// Ratio between neighbouring centres of the table built last.
extern double band_ratio_oct;
extern fixed_array<double, 11> freq_11oct, dfreq_11oct;
extern fixed_array<double, 34> freq_3rdoct, dfreq_3rdoct;
extern fixed_array<double, 95> freq_12thoct, dfreq_12thoct;
extern fixed_array<double, 81> freq_24thoct, dfreq_24thoct;

// Loads the band table of the octave fraction noct (1, 3, 12, 24; 0 for
// 1 Hz wide bands at the 1/12-octave centres) and gives its band count.
// Any other fraction stops the run.
void define_octave_bands(int noct, int& nfoct);
void define_11_octave();
void define_3rd_octave();
void define_12th_octave();
void define_24th_octave();

// ---- Air properties ----------------------------------------------------------

extern double t0kelv;
extern double rspecp;
extern double tempc_in_noise;
extern double patmp_in_noise;
extern double rhop;
extern double mup;
extern double nup;
extern double c0p;
extern double humid_in_noise;

// Density, viscosity and speed of sound of the air at tempc (deg C) and
// patm (Pa); an impossible temperature or pressure falls back to 20 deg C
// or 101325 Pa.
void calc_airprop_noise(double tempc, double patm);

// ---- Sound levels ------------------------------------------------------------

// Band levels, A-weighted band levels, their overall levels and maxima of a
// band spectrum; a first centre frequency of zero stops the run.
void calc_spls_from_psd(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& dfreq,
                        const farray<double, 1>& psd_1s_fq, farray<double, 1>& spl, double& spl_tot,
                        double& spl_max, farray<double, 1>& spla, double& spla_tot, double& spla_max);
// A-weighted band levels from band levels.
void a_weighting(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& spl_db,
                 farray<double, 1>& spl_dba);
// Overall level (energy sum) of a set of band levels.
void integrate_spl(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& spl_db, double& spl_tot);
// Level and A-weighted level of one spectrum integrated between fmin and
// fmax (0 or below: no limit on that side).
void calc_splint_from_psd(int nf, const farray<double, 1>& freq, const farray<double, 1>& dfreq,
                          const farray<double, 1>& psd_1s_fq, double fmin, double fmax, double& spl_int,
                          double& spla_int);

// ---- Further weightings and octave-band aggregation ------------------------------

void b_weighting(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& spl_db,
                 farray<double, 1>& spl_dbb);
void c_weighting(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& spl_db,
                 farray<double, 1>& spl_dbc);
// ITU-R BS.468-4 noise weighting, interpolated in log frequency between its
// 21 tabulated points.
void itur468_weighting(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& spl_db,
                       farray<double, 1>& spl_itu);
// Band levels and A-weighted band levels of a narrow-band PSD collected into
// the bands of centres frq_oct; bands without lines take values of nearby bands.
void calc_sploct_from_psd(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& psd_1s, int nfoct,
                          const farray<double, 1>& frq_oct, farray<double, 1>& spl_oct, farray<double, 1>& spla_oct);
// Band-average PSD of the same collection.
void calc_psd_in_octb(int nfreq, const farray<double, 1>& freq, const farray<double, 1>& psd_1s, int nfoct,
                      const farray<double, 1>& frq_oct, farray<double, 1>& psd_oct);

// ---- Band widths and atmospheric absorption ------------------------------------

// Widths of bands of any list of centres, the ratio taken from the neighbours.
void calc_dfreq_oct(int nfrq, const farray<double, 1>& frq, farray<double, 1>& dfrq);
// Attenuation by atmospheric absorption (ISO 9613-1, reference pressure) at
// freq1 Hz, dtemp K above 20 deg C and the molar concentration hmol % of
// water vapour, dB/m.
void calc_airabsorption(double freq1, double dtemp, double hmol, double& alpha);
// The same from a table of octave-band coefficients, interpolated in
// frequency, relative humidity and temperature, dB/m.
void calc_airabsorption_frq(int nfrq, const farray<double, 1>& frq, double tempc, double humid,
                            farray<double, 1>& alpha_abs);

// ---- Messages of the noise code -----------------------------------------------

// Writes the lines to the log, one record each.
void log_lines(std::initializer_list<std::string> lines);
// Writes the lines to the log, then ends the run with exit status 1.
[[noreturn]] void stop_computing(std::initializer_list<std::string> lines);

}  // namespace noise_annex_mod
