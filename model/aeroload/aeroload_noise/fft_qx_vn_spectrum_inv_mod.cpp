/*
 * Turns a one-sided power spectrum into a random time series by giving its lines random phases and
 * transforming them backward with an in-place split-radix FFT. The series entries stretch the
 * period by a power of two, pad the sample count to a power of two, place the given lines on the
 * finer frequency grid and pass the result to one common generator. The two length-based entries
 * take their sizes from the _invt variables, so the matching init must run first and the latest
 * init wins. The entry by sample count works its sizes out locally.
 */
#include "model/aeroload/aeroload_noise/fft_qx_vn_spectrum_inv_mod.h"

#include <cmath>
#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/rand_gauss_mod.h"
#include "utils/utils/ffmt.h"

namespace fft_qx_vn_spectrum_inv_mod {

namespace {

// The 32-bit integer power of two: zero outside shifts 0 to 31.
int power_of_two(int m) { return (m >= 0 && m <= 31) ? static_cast<int>(static_cast<unsigned>(1) << m) : 0; }

std::string trim_right(const std::string& s) {
    const auto e = s.find_last_not_of(' ');
    return e == std::string::npos ? std::string() : s.substr(0, e + 1);
}

}  // namespace

// A backward transform is the conjugate of the forward transform of the conjugate, so one set of
// butterflies serves both directions. The passes leave the result in bit-reversed order and the
// swap loop sorts it. Element 1 holds the zero frequency, element k+1 harmonic k and element n+1-k
// harmonic -k.
void fft_splitradix(farray<double, 1>& x, farray<double, 1>& y, int n, int m, int itype) {
    using noise_annex_mod::stop_computing;
    if (n == 1)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! N=1 not allowed in subourine 'FFT_SPLITRADIX'",
                        ffmt::line() << "!!! STOP PROGRAM !!!"});
    const int pow2m = power_of_two(m);
    if (n != pow2m)
        stop_computing({ffmt::line() << "!!",
                        ffmt::line() << "!! N should be equal to 2**M in subroutine 'FFT_SPLITRADIX'",
                        ffmt::line() << "!! N=" << n << " * M=" << m << "  ** 2**M=" << pow2m,
                        ffmt::line() << "!!! STOP PROGRAM !!!"});
    if (itype != 1 && itype != -1)
        stop_computing({ffmt::line() << "!!",
                        ffmt::line() << "!! ITYPE should be +/-1 in subroutine 'FFT_SPLITRADIX'",
                        ffmt::line() << "!! ITYPE=" << itype, ffmt::line() << "!!! STOP PROGRAM !!!"});

    if (itype == -1)
        for (int i = 1; i <= n; ++i) y(i) = -y(i);

    // L-shaped butterflies, decimation in frequency.
    int n2 = 2 * n;
    // The block length n2 runs from n down to 4. A pass splits a block into one half-length and
    // two quarter-length blocks, so the layout becomes uneven. With m = 1 this loop is skipped and
    // the closing butterflies do the work.
    for (int k = 1; k <= m - 1; ++k) {
        n2 /= 2;
        const int n4 = n2 / 4;
        const double e = 6.283185307179586 / n2;
        double a = 0.0;
        for (int j = 1; j <= n4; ++j) {
            const double a3 = 3.0 * a;
            const double cc1 = std::cos(a);
            const double ss1 = std::sin(a);
            const double cc3 = std::cos(a3);
            const double ss3 = std::sin(a3);
            a = j * e;
            // is and id walk over the blocks that still have length n2. For n = 32, n2 = 8 and j =
            // 1 the starts are 1 and 17 (id = 16), then is = 2*16 - 8 + 1 = 25 (id = 64), and the
            // next is passes n. Elements 9 to 16 are skipped because they already form two blocks
            // of length 4.
            int is = j;
            int id = 2 * n2;
            while (is < n) {
                for (int i0 = is; i0 <= n - 1; i0 += id) {
                    const int i1 = i0 + n4;
                    const int i2 = i1 + n4;
                    const int i3 = i2 + n4;
                    // Sums stay in place for the half-length block; differences, twisted by one
                    // and three times the angle, fill the quarter blocks. The differences are
                    // saved before their sources are overwritten, so the statement order matters.
                    double r1 = x(i0) - x(i2);
                    x(i0) = x(i0) + x(i2);
                    double r2 = x(i1) - x(i3);
                    x(i1) = x(i1) + x(i3);
                    const double s1 = y(i0) - y(i2);
                    y(i0) = y(i0) + y(i2);
                    double s2 = y(i1) - y(i3);
                    y(i1) = y(i1) + y(i3);
                    const double s3 = r1 - s2;
                    r1 = r1 + s2;
                    s2 = r2 - s1;
                    r2 = r2 + s1;
                    x(i2) = r1 * cc1 - s2 * ss1;
                    y(i2) = -(s2 * cc1 + r1 * ss1);
                    x(i3) = s3 * cc3 + r2 * ss3;
                    y(i3) = r2 * cc3 - s3 * ss3;
                }
                is = 2 * id - n2 + j;
                id = 4 * id;
            }
        }
    }

    // Closing length-2 butterflies.
    {
        // For n = 8 the pairs start at 1 and 5, then at 7; elements 3 and 4 are already finished.
        int is = 1;
        int id = 4;
        while (is < n) {
            for (int i0 = is; i0 <= n; i0 += id) {
                const int i1 = i0 + 1;
                const double r1 = x(i0);
                x(i0) = r1 + x(i1);
                x(i1) = r1 - x(i1);
                const double t1 = y(i0);
                y(i0) = t1 + y(i1);
                y(i1) = t1 - y(i1);
            }
            is = 2 * id - 1;
            id = 4 * id;
        }
    }

    // Bit reversal into natural order.
    int j = 1;
    // j is the bit-reversed partner of i, both counted from 1: for n = 8 it runs 1, 5, 3, 7, so 2
    // swaps with 5 and 4 with 7. The test i < j keeps a pair from being swapped back. The loop
    // must end at n - 1, because with j = n the inner loop would bring k to zero and not finish.
    for (int i = 1; i <= n - 1; ++i) {
        if (i < j) {
            std::swap(x(i), x(j));
            std::swap(y(i), y(j));
        }
        int k = n / 2;
        while (k < j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }

    if (itype == -1) {
        for (int i = 1; i <= n; ++i) y(i) = -y(i);
    } else {
        const double scale = 1.0 / n;
        for (int i = 1; i <= n; ++i) {
            x(i) *= scale;
            y(i) *= scale;
        }
    }
}

// Even n has a Nyquist line and odd n has none: n = 8 gives 5 lines, n = 7 gives 4 and n = 1 gives
// 1.
void calc_npsd(int n, int& npsd) { npsd = n % 2 == 0 ? n / 2 + 1 : (n + 1) / 2; }

void check_npsd(int n, int npsd, const std::string& routine_name) {
    int npsd_n = 0;
    calc_npsd(n, npsd_n);
    if (npsd_n == npsd) return;
    noise_annex_mod::stop_computing(
        {"!!", "!! N AND NPSD ARE NOT COHERENT IN SUBROUTINE '" + trim_right(routine_name) + "' ",
         "!! N=" + std::to_string(n) + " * NPSD=" + std::to_string(npsd) + " BUT SHOULD BE=" + std::to_string(npsd_n),
         "!!! STOP COMPUTING !!!"});
}

void check_freq(int /*n*/, int npsd, const farray<double, 1>& freq, const std::string& routine_name) {
    // Dividing by the frequency range makes the test independent of units. A single line at zero
    // gives 0/0, and the negated comparison below lets that NaN pass.
    const double test = std::abs(freq(1) / (freq(npsd) - freq(1)));
    if (!(test > 1.0e-8)) return;
    noise_annex_mod::stop_computing({"!! ",
                                     "!! Frequency(i=1) IS NOT EQUAL TO 0.0 * Freq(1)=" + ffmt::list_real(freq(1)),
                                     "!! IN SUBROUTINE '" + trim_right(routine_name) + "' ", "!!! STOP COMPUTING !!!"});
}

void calc_tperiod(int /*n*/, int npsd, const farray<double, 1>& freq, double& t_period,
                  const std::string& routine_name) {
    farray<double, 1> t_period_freq;
    t_period_freq.allocate(bnd{2, npsd});
    double sum = 0.0;
    for (int k = 2; k <= npsd; ++k) {
        t_period_freq(k) = static_cast<double>(k - 1) / freq(k);
        sum += t_period_freq(k);
    }
    t_period = sum / static_cast<double>(npsd - 1);
    double spread = 0.0;
    double tmin = 0.0, tmax = 0.0;
    for (int k = 2; k <= npsd; ++k) {
        spread = std::max(spread, std::abs(t_period_freq(k) - t_period));
        tmin = k == 2 ? t_period_freq(k) : std::min(tmin, t_period_freq(k));
        tmax = k == 2 ? t_period_freq(k) : std::max(tmax, t_period_freq(k));
    }
    spread /= t_period;
    if (spread > 1.0e-6)
        noise_annex_mod::log_lines({"!! WARNING !!", "!! Frequency interval between two frequency samples not constant",
                                    "!! in subroutine '" + trim_right(routine_name) + "' ",
                                    "!! Computed time period =" + ffmt::es(t_period, 15, 7),
                                    "!! Minimum  time period =" + ffmt::es(tmin, 15, 7),
                                    "!! Maximum  time period =" + ffmt::es(tmax, 15, 7), std::string(55, '!')});
}

// Builds the two-sided spectrum in preal and pimag and keeps the real part of its backward
// transform. A line and its mirror add up, so psd = 4 between zero frequency and Nyquist has
// magnitude 2 and appears as a cosine of amplitude 4. n = 1 stops in the transform.
void genrts_from_psd_randph_sr(int n, int npsd, int m, const farray<double, 1>& freq, const farray<double, 1>& psd,
                               int nts, farray<double, 1>& timets, farray<double, 1>& datats) {
    using noise_annex_mod::stop_computing;
    const std::string me = "GENRTS_FROM_PSD_RANDPH_SR";
    const int pow2m = power_of_two(m);
    if (pow2m != n)
        stop_computing({ffmt::line() << "!! ", ffmt::line() << "!! N should be equal to 2**M",
                        ffmt::line() << "!! in subroutine 'GENRTS_FROM_PSD_RANDPH_SR' ",
                        ffmt::line() << "!! N=" << n << " * M=" << m << "  ** 2**M=" << pow2m,
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    if (nts > n)
        stop_computing({ffmt::line() << "!! ", ffmt::line() << "!! NTS=" << nts << " should be lower than N=" << n,
                        ffmt::line() << "!! in subroutine 'GENRTS_FROM_PSD_RANDPH_SR' ",
                        ffmt::line() << "!!! STOP COMPUTING !!!"});
    check_npsd(n, npsd, me);
    check_freq(n, npsd, freq, me);
    double t_period = 0.0;
    calc_tperiod(n, npsd, freq, t_period, me);
    const double dt = t_period / static_cast<double>(n);

    // The same phases at every call.
    rand_gauss_mod::init_rmar = false;
    rand_gauss_mod::random_mar_init(621, 744);
    farray<double, 1> random_phase, preal, pimag;
    random_phase.allocate(n);
    preal.allocate(n);
    pimag.allocate(n);
    if (npsd >= 2) {
        farray<double, 1> draws;
        draws.allocate(npsd - 1);
        rand_gauss_mod::vrandom_mar(npsd - 1, draws);
        for (int k = 2; k <= npsd; ++k) random_phase(k) = (draws(k - 1) * 2.0 - 1.0) * 3.141592653589793;
    }
    random_phase(1) = 0.0;
    for (int k = 1; k <= npsd; ++k) {
        const double a = std::sqrt(psd(k));
        preal(k) = a * std::cos(random_phase(k));
        pimag(k) = a * std::sin(random_phase(k));
    }
    for (int k = 2; k <= n - npsd + 1; ++k) {
        preal(n + 2 - k) = preal(k);
        pimag(n + 2 - k) = -pimag(k);
    }
    fft_splitradix(preal, pimag, n, m, -1);
    for (int i = 1; i <= nts; ++i) {
        timets(i) = static_cast<double>(i - 1) * dt;
        datats(i) = preal(i);
    }
}

// Both length-based pairs share these values, so an init for one pair overwrites those of the
// other; finish the entry calls of one spectrum before the next init. nr_invt and npsdr_invt
// change just when a time step is given, and entry_by_length does not read them.
int n2_invt = 0;
int m2_invt = 0;
int np_invt = 0;
int ip_invt = 0;
int npsd2_invt = 0;
int npsdp_invt = 0;
double t_periodp_invt = 0.0;
int nr_invt = 0;
int npsdr_invt = 0;
int n_invt = 0;

namespace {

constexpr int two_pow_30 = 1 << 30;

// Sizes that the 32-bit counts cannot hold, or that leave nothing to draw.
[[noreturn]] void stop_sizes(std::string_view routine, const std::string& what) {
    noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                     ffmt::line() << "!! " << what << " in subroutine '" << routine << "'",
                                     ffmt::line() << "!!! STOP COMPUTING !!!"});
}

// Doubles the period until keep_on says enough: ip and np = ip (np0 - 1) + 1.
template <class F>
void extend_period(std::string_view routine, int np0, int& ip, int& np, F keep_on) {
    // Neighbouring periods share their end sample, so doubling gives 2 np - 1 samples. From np0 =
    // 5 the pairs (ip, np) are (1, 5), (2, 9), (4, 17).
    ip = 1;
    np = np0;
    while (keep_on(ip, np)) {
        if (ip >= two_pow_30) stop_sizes(routine, "The period would be repeated more than 2**30 times");
        if (np > two_pow_30) stop_sizes(routine, "The sample count would pass 2**31-1");
        ip = 2 * ip;
        np = 2 * np - 1;
    }
}

// The smallest 2**m2 >= np (at least 2); false when none lies below 2**31.
bool m2_search(int np, int& m2, int& n2) {
    if (np <= 2) {
        m2 = 1;
        n2 = 2;
        return true;
    }
    // np = 17 gives m2 = 5 and n2 = 32. From shift 31 on power_of_two returns a negative number or
    // zero, so np above 2**30 finds no match.
    for (m2 = 2; m2 < 64; ++m2) {
        n2 = power_of_two(m2);
        if (n2 >= np) return true;
    }
    return false;
}

// The given lines on the extended grid, then the series.
void place_and_draw(const farray<double, 1>& psd, int m2, int n2, int np, int ip, int npsd2, int npsdp,
                    double t_periodp, int nts, farray<double, 1>& timets, farray<double, 1>& datats) {
    // A period ip times longer has a frequency step ip times finer, so given line j+1 lands at 1 +
    // j*ip with zeros between. Going from np to n2 samples adds zero lines at the top, which
    // refines the time step to t_periodp / n2.
    farray<double, 1> freq2, psd2;
    freq2.allocate(n2);
    psd2.allocate(n2);
    freq2.fill(0.0);
    for (int i = 1; i <= npsd2; ++i) freq2(i) = static_cast<double>(i - 1) / t_periodp;
    psd2.fill(0.0);
    // g recovers the sample count before stretching: np = 17 and ip = 4 give 20/4 = 5, and psd(1)
    // to psd(5) go to 1, 5, 9, 13 and 17. psd must therefore hold that many elements, more than
    // its one-sided lines.
    const int g = (np + ip - 1) / ip;
    for (int j = 0; j <= g - 1; ++j) psd2(1 + j * ip) = psd(j + 1);
    for (int i = npsdp; i <= n2; ++i) psd2(i) = 0.0;
    genrts_from_psd_randph_sr(n2, npsd2, m2, freq2, psd2, nts, timets, datats);
    freq2.deallocate();
    psd2.deallocate();
}

void init_by_length(int n, int npsd, const farray<double, 1>& freq, double time_length,
                    const std::optional<double>& time_step, int& n2) {
    const std::string routine =
        time_step ? "INV_RAND_EXT_TDT_SPCTRM_SR_INIT" : "INV_RAND_EXT_T_SPCTRM_SR_INIT";
    check_npsd(n, npsd, routine);
    check_freq(n, npsd, freq, routine);
    double t_period = 0.0;
    calc_tperiod(n, npsd, freq, t_period, routine);
    // A NaN would make the length comparison below false and pass as a length already covered.
    if (!std::isfinite(time_length)) stop_sizes(routine, "TIME_LENGTH is not a finite number");
    int nr = n;
    int npsdr = 0;
    if (time_step) {
        if (!std::isfinite(*time_step)) stop_sizes(routine, "TIME_STEP is not a finite number");
        // Guarantees that the loop below ends, at the latest at b = 1, where the step is the whole
        // period.
        if (*time_step > t_period) stop_sizes(routine, "TIME_STEP is above the period of the spectrum");
        // A period of 10 with n = 100 and a step of 0.3 ends at b = 33, since 10/34 = 0.294 is
        // still too fine and 10/33 = 0.303 is not.
        int b = n;
        while (t_period / static_cast<double>(b) < *time_step) b = b - 1;
        nr = b;
        calc_npsd(nr, npsdr);
    }
    int ip = 1, np = nr;
    // Repetitions go by powers of two, so the covered time may far exceed the request: a period of
    // 10 and a length of 45 give ip = 8, which covers 80.
    extend_period(routine, nr, ip, np,
                  [&](int ip_now, int) { return static_cast<double>(ip_now) * t_period < time_length; });
    const double t_periodp = static_cast<double>(ip) * t_period;
    int npsdp = 0;
    calc_npsd(np, npsdp);
    int m2 = 0;
    if (!m2_search(np, m2, n2)) {
        if (time_step)
            noise_annex_mod::stop_computing({ffmt::line() << "!!!", ffmt::line() << "!!! No M2 was found in subroutine 'INV_RAND_EXT_TDT_SPCTRM_SR'",
                 ffmt::line() << "!!! such that M2 minimum and 2**M2 >= NP=" << np,
                 ffmt::line() << "!!! STOP_COMPUTING !!!"});
        noise_annex_mod::stop_computing({ffmt::line() << "!!!", ffmt::line() << "!!! No M2 was found in subroutine 'INV_RAND_EXT_T_SPCTRM_SR'",
                 ffmt::line() << "!!! such that M2 minimum and 2**M2 >= NP=" << np,
                 ffmt::line() << "!!! STOP COMPUTING !!!"});
    }
    int npsd2 = 0;
    calc_npsd(n2, npsd2);
    m2_invt = m2;
    ip_invt = ip;
    np_invt = np;
    npsdp_invt = npsdp;
    n2_invt = n2;
    npsd2_invt = npsd2;
    t_periodp_invt = t_periodp;
    n_invt = n;
    if (time_step) {
        nr_invt = nr;
        npsdr_invt = npsdr;
    }
}

void entry_by_length(const std::string& routine, int n, const farray<double, 1>& psd, int n2,
                     farray<double, 1>& timets, farray<double, 1>& datats) {
    // These checks catch a missing init or one made for other counts. They do not compare
    // frequencies: the time axis comes from the init through t_periodp_invt.
    if (n2 != n2_invt)
        noise_annex_mod::stop_computing(
            {ffmt::line() << "!!", ffmt::line() << "!! Compatibility problem in subroutine '" << routine << "'",
             ffmt::line() << "!! between N2 passed as argument        N2=" << n2,
             ffmt::line() << "!! and N2_INVT which has been computed  N2INVT=" << n2_invt,
             ffmt::line() << "!! previously in subroutine '" << routine << "_INIT'",
             ffmt::line() << "!!! STOP COMPUTING !!!"});
    // The spectrum must be the one the sizes were computed for.
    if (n != n_invt)
        noise_annex_mod::stop_computing(
            {ffmt::line() << "!!", ffmt::line() << "!! Compatibility problem in subroutine '" << routine << "'",
             ffmt::line() << "!! between N passed as argument        N=" << n,
             ffmt::line() << "!! and N given to the spectrum init    NINVT=" << n_invt,
             ffmt::line() << "!! previously in subroutine '" << routine << "_INIT'",
             ffmt::line() << "!!! STOP COMPUTING !!!"});
    place_and_draw(psd, m2_invt, n2, np_invt, ip_invt, npsd2_invt, npsdp_invt, t_periodp_invt, n2, timets, datats);
}

}  // namespace

void inv_rand_ext_t_spctrm_sr_init(int n, int npsd, const farray<double, 1>& freq, const farray<double, 1>& /*psd*/,
                                   double time_length, int& n2) {
    init_by_length(n, npsd, freq, time_length, std::nullopt, n2);
}

void inv_rand_ext_tdt_spctrm_sr_init(int n, int npsd, const farray<double, 1>& freq, const farray<double, 1>& /*psd*/,
                                     double time_length, double time_step, int& n2) {
    init_by_length(n, npsd, freq, time_length, time_step, n2);
}

void inv_rand_ext_t_spctrm_sr(int n, int /*npsd*/, const farray<double, 1>& /*freq*/, const farray<double, 1>& psd,
                              int n2, farray<double, 1>& timets, farray<double, 1>& datats) {
    entry_by_length("INV_RAND_EXT_T_SPCTRM_SR", n, psd, n2, timets, datats);
}

void inv_rand_ext_tdt_spctrm_sr(int n, int /*npsd*/, const farray<double, 1>& /*freq*/, const farray<double, 1>& psd,
                                int n2, farray<double, 1>& timets, farray<double, 1>& datats) {
    entry_by_length("INV_RAND_EXT_TDT_SPCTRM_SR", n, psd, n2, timets, datats);
}

// Doubling until np >= nts ensures n2 >= np >= nts, as genrts_from_psd_randph_sr requires. For n =
// 5 and nts = 12 this gives ip = 4, np = 17 and n2 = 32, and the first 12 samples are returned.
void inv_rand_ext_n_spctrm_sr(int n, int npsd, const farray<double, 1>& freq, const farray<double, 1>& psd, int nts,
                              farray<double, 1>& timets, farray<double, 1>& datats) {
    const std::string routine = "INV_RAND_EXT_N_SPCTRM_SR";
    check_npsd(n, npsd, routine + "_INIT");
    check_freq(n, npsd, freq, routine + "_INIT");
    double t_period = 0.0;
    calc_tperiod(n, npsd, freq, t_period, routine);
    if (nts > two_pow_30) stop_sizes(routine, "NTS is above 2**30");
    // Doubling leaves a count of 1 at 1, so nts would not be reached.
    if (n == 1 && nts >= 2) stop_sizes(routine, "One sample cannot be repeated to NTS samples");
    int ip = 1, np = n;
    extend_period(routine, n, ip, np, [&](int, int np_now) { return np_now < nts; });
    int npsdp = 0;
    calc_npsd(np, npsdp);
    const double t_periodp = static_cast<double>(ip) * t_period;
    int m2 = 0, n2 = 0;
    if (!m2_search(np, m2, n2))
        noise_annex_mod::stop_computing(
              {ffmt::line() << "!!", ffmt::line() << "!! No M2 was found in subroutine 'INV_RAND_EXT_N_SPCTRM_SR'",
               ffmt::line() << "!! such that M2 minimum and 2**M2 >= NP=" << np, ffmt::line() << "!!! STOP COMPUTING !!!"});
    int npsd2 = 0;
    calc_npsd(n2, npsd2);
    place_and_draw(psd, m2, n2, np, ip, npsd2, npsdp, t_periodp, nts, timets, datats);
}

}  // namespace fft_qx_vn_spectrum_inv_mod
