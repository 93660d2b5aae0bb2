// Frequency responses of the linear model of one operational point, open
// loop or closed with the controller: the complex gain of every system and
// wind input to every output over an even frequency grid, as amplitude and
// continuous phase, written to text files; on request also the responses to
// the local inflow velocities at the aerodynamic sections.
#pragma once

#include <complex>
#include <string>
#include <string_view>
#include <vector>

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
// Frequency response of the turbine with its controller at operational point
// system_data::inow; refused without the controller, or when the measured
// outputs and commanded inputs of the controller are not the system outputs
// and inputs that the file labels.
void compute_closedloop_transfer_fcn();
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

// Every response yvec(1..nfreqs, i, j) becomes (amplitude, phase in radians),
// the phase continuous along the frequencies; inputs outer, outputs inner.
void unwrap_responses(int nfreqs, farray<std::complex<double>, 3>& yvec);

// One transfer function of a frequency-response file: its legend entry
// (output text and index, input text and index) and the response it reads,
// yvec(k, row, col).
struct frf_pair {
    const char* output_text = "y(";
    int output = 0;
    const char* input_text = ") <- u(";
    int input = 0;
    int row = 0;
    int col = 0;
};

// Field widths of the two kinds of file: the main file of the system and
// wind inputs, and the files of the local inflow velocities.
enum class frf_layout { main, local_flow };

// Pairs of the open-loop file: for each system input, then each wind input
// (outer), every output (inner).
std::vector<frf_pair> openloop_pairs(int ndim_y, int ndim_u);
// Pairs of the closed-loop file: plant outputs from the system inputs, plant
// inputs from the system inputs, plant outputs from the wind inputs, plant
// inputs from the wind inputs; rows ndim_y + i of yvec are the plant inputs.
std::vector<frf_pair> closedloop_pairs(int ndim_y, int ndim_u);
// Pairs of the local-flow file of block 1 (collective), 2 (cosine) or 3
// (sine): for each output (outer), every aerodynamic section (inner).
std::vector<frf_pair> local_flow_pairs(int noutputs, int nsections, int block);

// Writes a frequency-response file: the legend, the column numbers and one
// row per frequency (in Hz) with amplitude and phase of every pair. A file
// that cannot be created or written ends the run.
void write_frf_file(const std::string& name, frf_layout layout, int nfreqs, double maxfreq,
                    const farray<std::complex<double>, 3>& yvec, const std::vector<frf_pair>& pairs);

// Name of the local-flow file of block 1, 2 or 3 made from the name of the
// main file: its stem, "_col_loc_v.", "_cos_loc_v." or "_sin_loc_v.", and
// up to three characters of its extension. Only a "." of the file name
// itself counts; a name without one gives an empty stem and its first three
// characters as the extension.
std::string local_flow_file_name(std::string_view frf_name, int block);

// Responses of the outputs of C to the local inflow velocities (the 3 nsections
// columns of bvmat_loc and dvmat_loc, collective, cosine and sine blocks),
// unwrapped and written to the three local-flow files named after
// frf_file_name. False, with an error line and the error flag, when a solve
// fails or the matrices do not have their sizes; no local-flow file is then
// written.
bool local_flow_responses(int nfreqs, double maxfreq, const farray<double, 2>& amat,
                          const farray<double, 2>& bvmat_loc, const farray<double, 2>& cmat,
                          const farray<double, 2>& dvmat_loc, int nsections);

}  // namespace compute_transfer_fcn_mod
