// The classic two-node Timoshenko beam element: the packed storage of its
// symmetric 12 x 12 matrices, its closed-form stiffness, the element damping
// models chosen by a body's damping code, and the reader of element damping
// matrices from a damping file.
//
// Element degrees of freedom, in the element frame (z along the element from
// node 1 to node 2, x and y the principal axes of the section):
//   1..6  node 1: u_x, u_y, u_z, theta_x, theta_y, theta_z
//   7..12 node 2: the same six.
// Groups: 1 bending in the y-z plane {2, 4, 8, 10}, 2 bending in the x-z plane
// {1, 5, 7, 11}, 3 torsion {6, 12}, 4 axial {3, 9}.
//
// Damping coefficients w1..w6 are the element's COEFDP (2 x 3) in its storage
// order: w(2k-1) = COEFDP(1, k), w(2k) = COEFDP(2, k).
#pragma once

#include <string_view>

#include "model/topologi/topologi_timoschenko_types.h"
#include "utils/utils/farray.h"

namespace timoshenko {

// Full 12 x 12 element matrix and the packed upper triangle (78 entries).
using mat12 = fixed_array<double, 12, 12>;
using packed78 = fixed_array<double, 78>;
// The six damping coefficients of an element, w1..w6 in storage order.
using coef_type = fixed_array<double, 2, 3>;

// Packed position 1..78 of entry (i, j); symmetric.
extern fixed_array<int, 12, 12> cindex;
// Stiffness, mass and damping-coefficient group code 0..4 of each packed entry.
extern fixed_array<int, 78> dpstfp;
extern fixed_array<int, 78> dpmasp;
extern fixed_array<int, 78> dmp_mas_prop;

// Fills the index and code tables; called once before any body is built.
void init_stiff_damp();
// Packed position of entry (i, j), both in 1..12.
int pos12(int i, int j);

// Element stiffness in the element frame, packed (78) or full (12 x 12).
void elstif(const element_section_type& section, const element_geometry_type& geometry, packed78& elstfv);
void elstif_sym(const element_section_type& section, const element_geometry_type& geometry, mat12& elstfv);

// Damping code "kbw": mass and stiffness proportional damping by group of the
// row of the upper entry. eldamp is the packed kernel.
void eldamp(const coef_type& w, const mat12& elmasm, const packed78& elstfm, packed78& eldmpv);
void eldamp_sym(const coef_type& w, const mat12& elmasm, const mat12& elstfm, mat12& eldmpv);
// Damping code "pos": diagonal terms sqrt(|k m|) plus a stiffness-like term
// with separate bending, shear, axial and torsion coefficients.
void vek_damp(const mat12& mloc, const mat12& kloc, const coef_type& coefdp, mat12& cloc,
              const element_section_type& section, const element_geometry_type& geometry);
// Damping codes "ani" and "an2" (damp_version).
void welk_damp(const mat12& mloc, const mat12& kloc, const coef_type& coefdp, mat12& cloc,
               std::string_view damp_version);
// Damping code "stf": every row of K scaled by the coefficient of its degree
// of freedom; not symmetrised.
void stiffdamp(const farray<double, 2>& k, const coef_type& w, mat12& cloc);
void stiffdamp(const mat12& k, const coef_type& w, mat12& cloc);

// Damping code "fie": the damping matrix of element `element` of the body
// `body_name` from the binary damping file `file_name`, into `cbody`
// (12 x 12). A file of another format number gives a line in the log and a
// zero matrix; a file that cannot be opened or read, a body that the file
// does not hold and an element number beyond the body's count end the run.
void read_damp_file_edamp(std::string_view file_name, std::string_view body_name, int element,
                          farray<double, 2>& cbody);

}  // namespace timoshenko
