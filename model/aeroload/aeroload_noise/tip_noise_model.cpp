/*
 * Computes the noise spectrum of a blade tip as a level in dB per band and turns it into a squared
 * pressure per unit frequency at the observer. Types 1 and 2 share a parabola in the logarithm of
 * the Strouhal number and differ in the vortex size, while type 10 uses a bell curve in a
 * chord-based Strouhal number. The band widths, directivity and motion factors are applied
 * afterwards. Sound speed and band settings come from noise_annex_mod and must be set before the
 * call.
 */
#include "model/aeroload/aeroload_noise/tip_noise_model.h"

#include <cmath>
#include <initializer_list>

#include "ffmt.h"
#include "logging.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/genout/input_tools.h"

namespace tip_noise_model {

// Directivity and motion amplification of the latest call. Both entries get the same value, and
// the spectrum uses the second.
fixed_array<double, 2> direct_lhf_in_tip{};
fixed_array<double, 2> cvampl_lhf_in_tip{};

namespace {

[[noreturn]] void stop_lines(std::initializer_list<ffmt::line> lines) {
    for (const auto& l : lines) logging::log_plain_line(l.str());
    input_tools::stop_run();
}

constexpr double twopi = 6.283185307179586;
constexpr double fourpi = 12.566370614359172;
// Square of the reference pressure 2e-5 Pa.
constexpr double pref2 = 2.0e-5 * 2.0e-5;

}  // namespace

void tip_noise_spectrum(int nw, const farray<double, 1>& omega, std::span<double> pres_spctrm, int noisemod,
                        double chord, double aoa, double uinf_x, double uinf_y, double uinf_z, double vsec_x,
                        double vsec_y, double vsec_z, double xobsl, double yobsl, double zobsl) {
    if (noisemod != 1 && noisemod != 2 && noisemod != 10)
        stop_lines({ffmt::line() << "!!", ffmt::line() << "!! PROBLEM WITH NOISEMOD=" << noisemod << " NOT DEFINED",
                    ffmt::line() << "!! in subroutine 'TIP_NOISE_SPECTRUM' ",
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
    const double c0 = noise_annex_mod::c0p;
    const double uinf = std::sqrt(uinf_x * uinf_x + uinf_y * uinf_y + uinf_z * uinf_z);
    const double ma = uinf / c0, ma_x = std::abs(uinf_x) / c0;
    const double robs2 = xobsl * xobsl + yobsl * yobsl + zobsl * zobsl;
    const double robs = std::sqrt(robs2);
    if (ma >= 1.0 || ma_x >= 1.0)
        stop_lines({ffmt::line() << "!!", ffmt::line() << "!! SUPERSONIC FLOW NOT ALLOWED - Ma,Ma_x=" << ma << ma_x,
                    ffmt::line() << "!! IN SUBROUTINE 'TIP_NOISE_SPECTRUM' ",
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
    // The peak speed near the tip rises linearly with the angle in degrees: at 10 degrees it is
    // 1.36 times the flow speed.
    const double ma_max = (1.0 + 0.036 * aoa) * ma;
    const double umax = ma_max * c0;
    const double vsec = std::sqrt(vsec_x * vsec_x + vsec_y * vsec_y + vsec_z * vsec_z);
    const double ma_sec = vsec / c0;

    double lvortex = 0.0;
    // The two lines of type 2 meet at 2 degrees, where both give 0.0568 chords. Type 1 at zero
    // angle has no vortex, so the level falls to minus infinity and the band comes out as zero.
    // Type 10 leaves the size at zero and works with the chord.
    if (noisemod == 1)
        lvortex = std::abs(0.008 * aoa * chord);
    else if (noisemod == 2)
        lvortex = aoa < 2.0 ? std::abs(chord * (0.023 + 0.0169 * aoa)) : std::abs(chord * (0.0378 + 0.0095 * aoa));
    const double lvortex2 = lvortex * lvortex;

    // Below a section Mach number of 0.001 motion is ignored, which also avoids dividing by a zero
    // vsec. At Mach 0.2 straight towards the observer, dfac is 0.8, doppler 1.25 and the
    // amplification 0.8 to the power -4, about 2.44.
    double dfac = 1.0, doppler = 1.0;
    if (ma_sec >= 0.001) {
        const double cos_sec = (vsec_x * xobsl + vsec_y * yobsl + vsec_z * zobsl) / (robs * vsec);
        dfac = 1.0 - ma_sec * cos_sec;
        doppler = 1.0 / dfac;
    }
    const double theta_tip = std::atan2(std::sqrt(xobsl * xobsl + zobsl * zobsl), yobsl);
    const double phi_tip = std::atan2(zobsl, xobsl);
    const double sp = std::sin(phi_tip / 2.0);
    // Zero for an observer on the positive x axis side (phi 0) and largest, 2, on the opposite
    // side in the plane y = 0.
    const double d = 2.0 * std::sin(theta_tip) * sp * sp;
    const double ca = 1.0 / std::pow(dfac, 4);
    direct_lhf_in_tip(1) = direct_lhf_in_tip(2) = d;
    cvampl_lhf_in_tip(1) = cvampl_lhf_in_tip(2) = ca;

    double lcoef = 0.0, klev10 = 0.0;
    const double a2 = 22.0, a3 = 3.2, a4 = 138.0;
    if (noisemod != 10) {
        lcoef = 10.0 * std::log10(ma * ma * ma_max * ma_max * ma_max * lvortex2 / robs2) + 126.0;
    } else {
        const double a1 = std::pow(aoa * ma, 2.5);
        klev10 = std::pow(ma, 5) * chord * chord * a1 / (3.0 * robs2);
    }
    for (int i = 1; i <= nw; ++i) {
        // Bands are given at the observer, so each is shifted back to the frequency emitted at the
        // source.
        const double omega_s = omega(i) / doppler;
        double spl = 0.0;
        if (noisemod != 10) {
            const double strh = omega_s * lvortex / (twopi * umax);
            // The peak lies where log10 of the Strouhal number is -0.3, about 0.5. A factor of ten
            // away from it costs 30.5 dB.
            spl = lcoef - 30.5 * (std::log10(strh) + 0.3) * (std::log10(strh) + 0.3);
        } else {
            const double stc = omega_s * chord / (twopi * uinf);
            spl = a4 + 10.0 * std::log10(klev10 * std::exp(-((stc - a2) / a3) * ((stc - a2) / a3)));
        }
        pres_spctrm[i - 1] = std::pow(10.0, spl / 10.0) * pref2;
    }
    for (int i = 1; i <= nw; ++i) pres_spctrm[i - 1] /= fourpi;

    const int noct = noise_annex_mod::noct_in_noise;
    if (noct == 3) {
        // Negative noct takes the widths from the frequency grid: central differences inside,
        // one-sided ones at both ends. The factor twopi turns widths in rad/s into Hz. Frequencies
        // must be strictly rising, or a width is zero or negative.
        for (int i = 1; i <= nw; ++i) pres_spctrm[i - 1] /= noise_annex_mod::dfreq_oct(i);
    } else if (noct < 0) {
        // Widths from the angular-frequency grid need two frequencies at least.
        if (nw < 2)
            stop_lines({ffmt::line() << "!!",
                        ffmt::line() << "!! PROBLEM WITH NW=" << nw << " : NO BAND WIDTH WITHOUT A BAND TABLE (NOCT="
                                     << noct << ")",
                        ffmt::line() << "!! in subroutine 'TIP_NOISE_SPECTRUM' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
        const double p1 = pres_spctrm[1 - 1], pn = pres_spctrm[nw - 1];
        for (int i = 2; i <= nw - 1; ++i)
            pres_spctrm[i - 1] = twopi * pres_spctrm[i - 1] / ((omega(i + 1) - omega(i - 1)) / 2.0);
        pres_spctrm[1 - 1] = twopi * p1 / (omega(2) - omega(1));
        pres_spctrm[nw - 1] = twopi * pn / (omega(nw) - omega(nw - 1));
    } else {
        stop_lines({ffmt::line() << "!!",
                    ffmt::line() << "!! NOCT <> 3 NOT IMPLEMENTED IN SUBROUTINE 'TIP_NOISE_SPECTRUM' YET",
                    ffmt::line() << "!!! STOP COMPUTING !!!"});
    }
    for (int i = 1; i <= nw; ++i) pres_spctrm[i - 1] = pres_spctrm[i - 1] * direct_lhf_in_tip(2) * cvampl_lhf_in_tip(2);
}

}  // namespace tip_noise_model
