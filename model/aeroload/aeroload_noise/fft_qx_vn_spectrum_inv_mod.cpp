#include "model/aeroload/aeroload_noise/fft_qx_vn_spectrum_inv_mod.h"

#include <cmath>
#include <utility>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "utils/utils/ffmt.h"

namespace fft_qx_vn_spectrum_inv_mod {

void fft_splitradix(farray<double, 1>& x, farray<double, 1>& y, int n, int m, int itype) {
    using noise_annex_mod::stop_computing;
    if (n == 1)
        stop_computing({ffmt::line() << "!!", ffmt::line() << "!! N=1 not allowed in subourine 'FFT_SPLITRADIX'",
                        ffmt::line() << "!!! STOP PROGRAM !!!"});
    // The 32-bit integer power of two: zero outside shifts 0 to 31.
    const int pow2m = (m >= 0 && m <= 31) ? static_cast<int>(static_cast<unsigned>(1) << m) : 0;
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
            int is = j;
            int id = 2 * n2;
            while (is < n) {
                for (int i0 = is; i0 <= n - 1; i0 += id) {
                    const int i1 = i0 + n4;
                    const int i2 = i1 + n4;
                    const int i3 = i2 + n4;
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

}  // namespace fft_qx_vn_spectrum_inv_mod
