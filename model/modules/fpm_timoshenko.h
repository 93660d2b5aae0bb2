// The beam element with a fully populated 6 x 6 section stiffness (the FPM
// element). Its six section displacements are polynomials of degree 5 in the
// axial position s, 36 coefficients in all; the set-up integrates the
// element in those coefficients and condenses them to the 12 nodal degrees
// of freedom, so that the interpolation follows the element's own section
// stiffness, couplings included.
//
// Section components, in the order of every 6 x 6 section matrix: shear
// strains along x and y, axial strain, bending curvatures about x and y, rate
// of twist; the matching displacements are the translations along x, y, z and
// the rotations about x, y, z of the element frame.
//
// Coefficient vector a (6*nip): entry 6*(j-1)+i is the coefficient of
// s^(j-1) in section displacement i.
#pragma once

#include "model/modules/timoshenko.h"
#include "model/topologi/topologi_timoschenko_types.h"
#include "utils/utils/farray.h"

// FPM data of one element; the allocated fields live to the end of the run.
struct fpm_element_type {
    mat66 a;                    // section stiffness, full symmetric
    mat66 msec;                 // section mass matrix; zero
    farray<double, 3> a_2;      // (6, 6, nip): section stiffness at each Gauss point
    farray<double, 2> d;        // (6*nip, 6*nip): stiffness in polynomial coefficients
    farray<double, 2> e;        // (6*nip, 6*nip): mass in polynomial coefficients
    timoshenko::mat12 kelem;    // element stiffness, element frame
    timoshenko::mat12 melem;    // element mass, element frame
    farray<double, 2> nalpha;   // (6*nip, 12): coefficients of unit nodal displacements
    double var_element = 0.0;   // copy of the section's var_element_flag
};

namespace fpm_timoshenko {

// Gauss points of the set-up and polynomial terms per section displacement.
extern int nip;
// Work arrays that exist only while one element is set up.
extern farray<double, 1> xgauss;  // (nip) Gauss abscissae, then positions on [0, L]
extern farray<double, 1> wgauss;  // (nip) Gauss weights, then scaled to [0, L]
extern farray<double, 1> f;       // (nip) monomials at the last point
extern farray<double, 1> df;      // (nip) their derivatives
extern farray<double, 2> nmat;    // (6, 6*nip) displacement interpolation at one point
extern farray<double, 2> bmat;    // (6, 6*nip) strain interpolation at one point
// Read by the visualisation output; nothing here writes it.
extern double k55;

// Section matrices of the element from its 21 stiffness terms, and the
// module work arrays allocated.
void fpm_timoshenko_initialise(const element_section_type& section, fpm_element_type& fpm_data);
// Releases the module work arrays.
void fpm_timoshenko_exit();

// F(i) = s^(i-1), DF(i) = (i-1) s^(i-2), i = 1..nip.
void get_intfunc(double s, farray<double, 1>& f, farray<double, 1>& df);
// N(s) (6 x 6*nip): section displacements from the coefficients.
void get_n_matrix_diff(double s, farray<double, 2>& n);
// B(s) (6 x 6*nip): section strains from the coefficients.
void get_b_matrix_diff(double s, farray<double, 2>& b);

// Set-up of one FPM element: D, E and NALPHA of fpm_data. An element whose
// end-node matrix or condensed stiffness cannot be inverted (a length of 0,
// a section stiffness that leaves the higher coefficients free) ends the run
// with an error line naming element `element_id`.
void nbe_nitialise(const element_section_type& section, const element_geometry_type& geometry,
                   fpm_element_type& fpm_data, int element_id = 0);

// KELEM = NALPHA^T D NALPHA and MELEM = NALPHA^T E NALPHA.
void fpm_timoshenko_create(fpm_element_type& fpm_data);

}  // namespace fpm_timoshenko
