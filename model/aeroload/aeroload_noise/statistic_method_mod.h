// Conditional simulation of the noise tools: the values of unknown series
// drawn from their normal distribution given known series at the same
// instant, with the means and the lower Cholesky factor of the joint
// covariance read once from a text file.
#pragma once

#include <string>

#include "utils/utils/farray.h"

namespace statistic_method_mod {

extern int nb_of_k;
extern int nb_of_u;
extern farray<double, 1> kts_mean_condisim;
extern farray<double, 1> uts_mean_condisim;
extern farray<double, 2> l11_cholesky_condisim;
extern farray<double, 2> l21_cholesky_condisim;
extern farray<double, 2> l22_cholesky_condisim;
extern farray<double, 1> z1_mmean;
extern farray<double, 1> y1_nrand;
extern int iout_in_statistic_method;

// Reads the model file: counts, the caller's three integers and real, the
// means and the blocks L11, L21, L22 of the factor; then seeds the generator
// from the clock unless it is seeded already.
void conditional_simulation_read(const std::string& filename, int& nbk, int& nbu, int& i4, int& i5, int& i6,
                                 double& r7);
// Creates the model arrays.
void conditional_simulation_alloc(int nbk, int nbu);
// One draw of the unknown values z2 given the known values z1.
void conditional_simulation_step(int nbk, int nbu, const farray<double, 1>& z1, farray<double, 1>& z2);
// Releases the model.
void conditional_simulation_end();

}  // namespace statistic_method_mod
