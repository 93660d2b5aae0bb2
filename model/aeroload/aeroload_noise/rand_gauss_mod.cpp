/*
 * Produces all random numbers from one shared state, so the values a caller gets depend on every
 * draw made before. Seeding must come first: the drawing functions stop the run while init_rmar is
 * false, and a second seeding is ignored until my_random_mar_init_restart clears that flag. Normal
 * draws use up uniform draws in pairs, rejected pairs included, so their number varies.
 */
#include "model/aeroload/aeroload_noise/rand_gauss_mod.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "utils/utils/ffmt.h"

namespace rand_gauss_mod {

fixed_array<double, 97> u{};
int i97 = 0;
int j97 = 0;
double c = 0.0;
double cd = 0.0;
double cm = 0.0;
bool init_rmar = false;

namespace {

// One uniform draw from a seeded generator; an exact zero becomes 2.0e-38.
double draw_uniform() {
    double uni = u(i97) - u(j97);
    if (uni < 0.0) uni += 1.0;
    u(i97) = uni;
    // Both indices step down and wrap from 1 to 97, which keeps their starting distance of 64
    // round the table.
    if (--i97 == 0) i97 = 97;
    if (--j97 == 0) j97 = 97;
    c -= cd;
    // Adding cm keeps c from 0 up to below cm. In units of 2**-24, the first draw gives 362436 -
    // 7654321 + 16777213 = 9485328.
    if (c < 0.0) c += cm;
    uni -= c;
    if (uni < 0.0) uni += 1.0;
    return uni == 0.0 ? 2.0e-38 : uni;
}

// One accepted pair of the polar method and its factor.
void polar_pair(double& x1, double& x2, double& f) {
    double s = 0.0;
    do {
        const double u1 = draw_uniform();
        const double u2 = draw_uniform();
        x1 = 2.0 * u1 - 1.0;
        x2 = 2.0 * u2 - 1.0;
        s = x1 * x1 + x2 * x2;
    } while (s >= 1.0 || s == 0.0);
    f = std::sqrt(-(2.0 * std::log(s)) / s);
}

}  // namespace

void rmar_init_stop() {
    noise_annex_mod::stop_computing({ffmt::line() << "!!",
                                     ffmt::line() << "!! A SUBROUTINE RELATED TO '*RANDOM_MAR' WAS NOT INITIALIZED",
                                     ffmt::line() << "!!! STOP COMPUTATION !!!"});
}

void random_mar_init(int ij_in, int kl_in) {
    if (init_rmar) return;
    int ij = ij_in;
    int kl = kl_in;
    // Widening before taking the absolute value avoids overflow for the lowest int. Thus -5
    // becomes 5 and 31329 becomes 1.
    if (ij < 0 || ij > 31328) ij = static_cast<int>(std::llabs(static_cast<long long>(ij)) % 31328);
    if (kl < 0 || kl > 30081) kl = static_cast<int>(std::llabs(static_cast<long long>(kl)) % 30081);
    int i = ((ij / 177) % 177) + 2;
    int j = (ij % 177) + 2;
    int k = ((kl / 169) % 178) + 1;
    int l = kl % 169;
    for (int ii = 1; ii <= 97; ++ii) {
        double s = 0.0;
        double t = 0.5;
        for (int jj = 1; jj <= 24; ++jj) {
            const int m = (((i * j) % 179) * k) % 179;
            i = j;
            j = k;
            k = m;
            l = (53 * l + 1) % 169;
            // Each pass decides one binary digit of the table value, from 1/2 down to 2**-24.
            if ((l * m) % 64 >= 32) s += t;
            t *= 0.5;
        }
        u(ii) = s;
    }
    c = 362436.0 / 16777216.0;
    cd = 7654321.0 / 16777216.0;
    cm = 16777213.0 / 16777216.0;
    i97 = 97;
    j97 = 33;
    init_rmar = true;
}

void my_random_mar_init() {
    if (init_rmar) return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long msec = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    const int ms = static_cast<int>(msec % 1000);
    const int s = static_cast<int>((msec / 1000) % 60);
    // The largest results, 31283 here and 29968 for kl, lie within the seed ranges, so no
    // reduction takes place.
    const int ij = 31 * ms + 5 * s + (ms % 20);
    const int kl = (s % 20) + 100 * (ms % 300) + (ms % 50);
    random_mar_init(ij, kl);
}

void my_random_mar_init_restart() {
    init_rmar = false;
    my_random_mar_init();
}

void random_mar(double& uni) {
    if (!init_rmar) rmar_init_stop();
    uni = draw_uniform();
}

void vrandom_mar(int count, farray<double, 1>& r) {
    if (!init_rmar) rmar_init_stop();
    for (int i = 1; i <= count; ++i) r(i) = draw_uniform();
}

void my_randgauss_mar(double& rg) {
    if (!init_rmar) rmar_init_stop();
    double x1 = 0.0, x2 = 0.0, f = 0.0;
    polar_pair(x1, x2, f);
    rg = x1 * f;
}

void my_vrandgauss_mar(int count, farray<double, 1>& rg) {
    if (!init_rmar) rmar_init_stop();
    for (int i = 1; i <= count; ++i) {
        double x1 = 0.0, x2 = 0.0, f = 0.0;
        polar_pair(x1, x2, f);
        rg(i) = x2 * f;
    }
}

}  // namespace rand_gauss_mod
