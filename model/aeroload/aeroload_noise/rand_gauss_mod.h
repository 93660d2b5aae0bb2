// The one pseudo-random generator of the noise tools: the universal generator
// of Marsaglia, Zaman and Tsang (a lagged-Fibonacci table of 97 terms combined
// with an arithmetic sequence), seeded by two integers or from the clock, with
// uniform draws in (0, 1) and standard normal draws by the polar method.
#pragma once

#include "utils/utils/farray.h"

namespace rand_gauss_mod {

// Generator state; every table value is an exact multiple of 2**-24.
extern fixed_array<double, 97> u;
extern int i97;
extern int j97;
extern double c;
extern double cd;
extern double cm;
extern bool init_rmar;

// Seeds the generator (nothing when it is seeded already). Seeds out of
// 0..31328 and 0..30081 are reduced by their absolute value.
void random_mar_init(int ij, int kl);
// Seeds the generator from the seconds and milliseconds of the clock
// (nothing when it is seeded already).
void my_random_mar_init();
// A fresh seeding from the clock.
void my_random_mar_init_restart();
// One uniform draw in (0, 1).
void random_mar(double& uni);
// count uniform draws into r(1..count).
void vrandom_mar(int count, farray<double, 1>& r);
// One standard normal draw, the first coordinate of the accepted pair.
void my_randgauss_mar(double& rg);
// count standard normal draws, each the second coordinate of its own pair.
void my_vrandgauss_mar(int count, farray<double, 1>& rg);
// The stop for a draw from an unseeded generator.
[[noreturn]] void rmar_init_stop();

}  // namespace rand_gauss_mod
