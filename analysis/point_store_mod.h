// Store of the per-point arrays that the later commands read after a sweep:
// the structural matrices of every operational point and the eigenvectors of
// every computation of an eigen-analysis. They are kept in a scratch file of
// the run (made in the model file's folder, readable by the owner only, and
// removed when the process ends, also on a fatal stop), so that memory holds
// the arrays of one point at a time and does not grow with the points.
#pragma once

#include <complex>
#include <string>

#include "COMMON_LIB/analysis_model_types.h"
#include "utils/utils/farray.h"

namespace point_store_mod {

extern std::string scratch_path;  // path of the scratch file; empty while there is none
extern int scratch_unit;          // its unit; 0 while there is none
extern int resident_point;        // operational point whose matrices the store keeps in memory; 0 for none

// Makes the scratch file in `folder` (empty: the current directory) unless it
// is open. False, with an error line and the error flag, when it cannot be
// made.
bool open_scratch(const std::string& folder);
// Closes and deletes the scratch file, forgetting every stored point; also
// runs when the process ends.
void remove_scratch();
// Forgets every stored point (a new translation made new per-point records).
void reset();

// Structural matrices of one operational point: writes the five matrices
// (mass, damping, structural damping, stiffness, elastic stiffness) of `m`
// and its reduction basis as point iop's, and reads them back into `m`, the
// matrices allocated n x n and the basis in its own shape (unallocated when
// it was). False when the point is not stored or the file fails (error line
// and flag).
bool write_matrices(int iop, const opstate_mat_type& m);
bool read_matrices(int iop, opstate_mat_type& m);
// The reduction basis of point iop, from memory or from the store, without
// changing which point is in memory; false (phi unallocated) when neither
// holds it.
bool reduction_basis(int iop, farray<double, 2>& phi);

// Eigenvectors of computation c: slice c of the n x n x computations array
// `v`, and read back as an n x n array. A new eigen-analysis forgets those of
// the one before (forget_eigenvectors).
bool write_eigenvectors(int c, const farray<std::complex<double>, 3>& v);
bool read_eigenvectors(int c, farray<std::complex<double>, 2>& v);
bool has_eigenvectors(int c);
void forget_eigenvectors();

// The per-point record of operational point iop with its structural matrices
// and reduction basis in memory. Those of the point that the store held in
// memory before go to the scratch file and are released; point 0 (the reference) and a
// point whose matrices were placed in memory by other means stay where they
// are. A point never set up gets zero matrices of the DOF count.
opstate_mat_type& point(int iop);

}  // namespace point_store_mod
