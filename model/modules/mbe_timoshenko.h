// The multibody (floating-frame) beam element: shape functions of both
// element formulations, the inertia shape integrals computed once per
// element, and from them at every body update the element's mass blocks and
// quadratic-velocity (centrifugal and Coriolis) vectors in the coordinates of
// the body frame.
//
// A material point of an element sits at u = u0 + S q in body axes: u0 its
// undeformed position, S the 3 x 12 shape matrix at the point and q the
// element's twelve nodal coordinates in body axes (node 1 translations and
// rotations, then node 2). The frame coordinates are R (3, global axes) and
// theta (3), whose rates are the body-frame angular velocity omega.
#pragma once

#include <span>

#include "model/modules/fpm_timoshenko.h"
#include "model/modules/timoshenko.h"
#include "model/topologi/topologi_timoschenko_types.h"
#include "utils/utils/farray.h"

struct body_element_type;

// Inertia shape integrals of one element (written once at set-up), its mass
// blocks and quadratic-velocity vectors (written at every update), and the
// full second-moment integrals, which the update reads only through
// sklb_diag and sklb_pair. The fields that every update reads or writes come
// first, in the order the update takes them, so that an element's update
// streams through one contiguous stretch of its record; what only the set-up
// and the output read follows. The theta blocks have the fixed extent of the
// three rotation coordinates that every body frame has (ndimt is 3).
struct inertia_integrals_type {
    // Read and written by every update.
    double mass = 0.0;                         // element mass
    vec3 ik;                                   // first moment of mass, body axes
    fixed_array<double, 3, 12> sbar;           // integral of rho S
    mat33 mrr;                                 // translation-translation block
    mat33 mrt;                                 // (3, ndimt) translation-theta block
    fixed_array<double, 3, 12> mrq;            // translation-q block
    // What the update reads of sklb, which carries all in six blocks
    // (sklb(:, :, l, k) is sklb(:, :, k, l)^T to rounding), next to each
    // other: the symmetric sklb(:, :, k, k) by the 4 x 4 tiles of their
    // upper triangles, column by column, each column down to the end of its
    // diagonal tile (4, 8 or 12 rows; the diagonal tiles whole, their
    // entries below the diagonal those above it), then sklb(:, :, 2, 3),
    // sklb(:, :, 3, 1), sklb(:, :, 1, 2).
    fixed_array<double, 96, 3> sklb_diag;
    fixed_array<double, 12, 12, 3> sklb_pair;
    fixed_array<double, 12, 3, 3> iklb;        // (:, k, l): integral of rho p_k S_l^T
    fixed_array<double, 12> qvq;               // quadratic-velocity vector, q rows
    fixed_array<double, 3, 12> mtq;            // (ndimt, 12) theta-q block
    mat33 ikl;                                 // second moments of mass; symmetric
    mat33 mtt;                                 // (ndimt, ndimt) theta-theta block
    vec3 qvr;                                  // quadratic-velocity vector, R rows
    vec3 qvt;                                  // (ndimt) quadratic-velocity vector, theta rows
    // Set-up and output only.
    fixed_array<double, 12, 3> iklb_skew;      // antisymmetric parts of iklb
    timoshenko::mat12 mqq;                     // q-q block
    fixed_array<double, 12, 12, 3, 3> sklb;    // (:, :, k, l): integral of rho S_k^T S_l
    fixed_array<double, 12, 12, 3> sklb_skew;  // antisymmetric parts of sklb
};

namespace mbe_timoshenko {

using mat6x12 = fixed_array<double, 6, 12>;
using mat3x6 = fixed_array<double, 3, 6>;
using mat3x12 = fixed_array<double, 3, 12>;

// Configuration of the body whose elements are computed next: copies of its
// rotation matrix (body to global axes) and G matrices, and its angular
// velocity with the products the mass blocks need.
extern farray<double, 2> amat;
extern farray<double, 2> gmat;
extern farray<double, 2> gdot;
extern vec3 om_v;        // omega, body components
extern mat33 om_2;       // omega omega^T
extern mat33 om_tilde;   // skew(omega)
extern mat33 om_tilde2;  // skew(omega) skew(omega)
extern int ndimr;
extern int ndimt;
// Running element number over all bodies; never reset.
extern int id;

// ---- Shape functions -----------------------------------------------------------

// FPM element: the 6 x 12 section motions at s from NALPHA.
void getshapefunction(double s, const fpm_element_type& fpm_data, mat6x12& nz);
// Classic element: the 6 x 12 section motions at s; stores the shear
// factors mu_x, mu_y in the section.
void getshapefunction_ori(double s, element_section_type& section, const element_geometry_type& geometry,
                          mat6x12& nz);
// Displacement of the section point (x, y) from the section translation and
// rotation: [I3 | -skew(x, y, 0)].
void getnt(double x, double y, mat3x6& nt);
// Displacement of the section point (x, y) at s in body axes from the nodal
// coordinates in body axes.
void gets(body_element_type& element, double x, double y, double s, mat3x12& smat);

// ---- Inertia shape integrals ---------------------------------------------------

// The integral fields of `inertia`: mass to sklb_pair, sklb and sklb_skew.
void createinertiashapeintegrals(const element_geometry_type& geometry, element_section_type& section,
                                 const fpm_element_type& fpm_data, inertia_integrals_type& inertia);
// Integral over the section of rho NT^T Theta NT.
void getinttnt(const mat33& theta, const element_section_type& section, mat66& q);
// Integral over the section of rho NT^T Theta^T (x, y, 0).
void getirxytnt(const mat33& theta, const element_section_type& section, fixed_array<double, 6>& ires);

// ---- Configuration and mass matrices ---------------------------------------------

// Once per element at body set-up: keeps the body's counts and frame
// matrices, allocates the element's KBODY and CBODY (zero) and numbers the
// element.
void mbe_timoshenko_initialise(body_element_type& element, int ndimr_body, int ndimt_body,
                               const farray<double, 2>& amat_body, const farray<double, 2>& gmat_body,
                               const farray<double, 2>& gdot_body);
// Once per body update, before its elements: the frame rotation matrix and
// the angular velocity tdot(1..3); t is not read.
void setcurrentconfiguration(std::span<const double> t, std::span<const double> tdot,
                             const farray<double, 2>& amat_body, const farray<double, 2>& gmat_body,
                             const farray<double, 2>& gdot_body);
// Mass blocks and quadratic-velocity vectors of an element at its nodal
// coordinates qf (12) and their rates qfdot (12), for the body configured
// last. fpm_mass: take MQQ from the FPM element mass on the first call.
void calcmassmatrices(body_element_type& element, std::span<const double> qf, std::span<const double> qfdot,
                      bool fpm_mass);

}  // namespace mbe_timoshenko
