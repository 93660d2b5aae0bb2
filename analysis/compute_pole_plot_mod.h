// Root locus of the closed-loop poles at one operational point over the
// proportional gain of the cyclic-pitch controller, from 0 to 4 deg/MNm,
// written to "poletest.dat" with the plot script "poletest.gnu".
#pragma once

#include <complex>

#include "utils/utils/farray.h"

namespace compute_pole_plot_mod {

// Number of gain values (at least 2), set by the host.
extern int nps;

// Sets the run switch and announces the pole plot in the log.
void start_compute_pole_plot();
// The closed-loop poles of operational point system_data::inow for nps gains
// and their two files; failures set quenmarglobals::error_flag.
void compute_pole_plot();
// Results may be drawn, the run switch is off.
void done_compute_pole_plot();

// Selection sort of eval (n values) by ascending imaginary part, the columns
// of evec moved along; among equal imaginary parts the last one found wins.
void sort_poles(int n, farray<std::complex<double>, 1>& eval, farray<std::complex<double>, 2>& evec);
// Writes "poletest.dat" (one line per pole rank, real and imaginary part of
// every gain) and "poletest.gnu" in the working directory; false when a file
// cannot be created.
bool write_pole_files(const farray<std::complex<double>, 2>& sorted_poles);

}  // namespace compute_pole_plot_mod
