// Text files of the system matrices of the linear model, one file per matrix
// and point: the open-loop state-space and gain matrices with the matrices
// behind them, the closed-loop and controller matrices, and the structural
// matrices of the points of the structural modal analysis.
//
// A file is named <stem><token><point>.<ext> (the body files
// <stem><token><body>_ops_<point>.<ext>) from matrix_filename, whose stem is
// its text before the last "." of the file name; it holds one line per matrix
// row, each value in an E24.16 field, and nothing else.
#pragma once

#include <cstddef>
#include <string>

namespace save_system_matrices_mod {

// Name from which the matrix files are named (256 characters in the files of
// the system): the model file's stem followed by ".dat".
extern std::string matrix_filename;

// Longest stem of matrix_filename that the writers accept.
constexpr std::size_t max_stem = 252;

// Announce a save in the log and set the run flags.
void start_save_system_matrices();
void start_save_system_matrices_structural();
void done_save_system_matrices();

// The writers: the open-loop matrices of every operational point (selection
// system_data::matrixwriteout 1 to 4), the closed-loop matrices of every
// operational point (selection 1 to 4), and the structural matrices of the
// points of the structural modal analysis. A failed point sets
// quenmarglobals::error_flag and ends the writer; the files of the earlier
// points stay.
void save_openloop_matrices();
void save_closedloop_matrices();
void save_structural_matrices();

// The builders the writers run: the dimensions of the total system (once
// before the points), the set-up of the linear system of a point (the
// total-system set-up) and the linear motion matrix of a body. Replaceable,
// so that the writers can be run on matrices filled by hand.
using dims_setup_fn = void (*)(int nphis_modal, int nds, int ndi);
using point_setup_fn = void (*)(int iop, int nphis_modal, int ndofs_modal, int nds, int ndi, bool no_aero,
                                bool no_io);
using body_motion_fn = void (*)(int isub, int iop, int ibody);
extern dims_setup_fn dims_setup;
extern point_setup_fn point_setup;
extern body_motion_fn body_motion;

}  // namespace save_system_matrices_mod
