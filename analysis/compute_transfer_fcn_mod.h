// Frequency responses of the linear model of one operational point: the
// complex gain of every system and wind input to every output over an even
// frequency grid, as amplitude and continuous phase.
#pragma once

#include <complex>
#include <string>

#include "utils/utils/farray.h"

namespace compute_transfer_fcn_mod {

// Name from which the frequency-response file names are made (set by a host).
extern std::string frf_file_name;
// Also compute the responses to the local inflow velocities.
extern bool compute_for_local_flow;

// Sets the run switch and announces the computation in the log.
void start_compute_transfer_fcn();
// Open-loop frequency response of operational point system_data::inow.
void compute_openloop_transfer_fcn();
// Results may be drawn, the run switch is off.
void done_compute_transfer_fcn();

// Gains G(i omega_k) = C (i omega_k I - A)^-1 b + d of the columns b of
// bmat and bvmat (system inputs first, then the wind inputs) and d of dmat
// and dvmat, omega_k = k maxfreq / nfreqs, into yvec(k, output, input). One
// factorisation per frequency. False after a failed factorisation or solve,
// with its log line and the error flag.
bool frequency_sweep(int nfreqs, double maxfreq, const farray<double, 2>& amat, const farray<double, 2>& bmat,
                     const farray<double, 2>& bvmat, const farray<double, 2>& cmat, const farray<double, 2>& dmat,
                     const farray<double, 2>& dvmat, farray<std::complex<double>, 3>& yvec);

}  // namespace compute_transfer_fcn_mod
