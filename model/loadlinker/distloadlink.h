// One stretch of one beam element under one distributed-load function, with
// the Gauss rule over the stretch and the element's shape functions at the
// Gauss points.
#pragma once

#include "model/loadlinker/distloadfunction.h"
#include "model/modules/body_typesnvars.h"
#include "utils/utils/farray.h"

struct distloadlink_type {
    body_type* b = nullptr;               // body that holds the element
    body_element_type* e = nullptr;       // element that carries the stretch
    distloadfunction_type* f = nullptr;   // load function on the stretch
    double zscale = 0.0;                  // function coordinate z = zscale*x + zoffset
    double zoffset = 0.0;
    double zlow = 0.0;                    // stretch start, element coordinate (m)
    double zhigh = 0.0;                   // stretch end, element coordinate (m)
    int ngp = 0;                          // Gauss points
    farray<double, 1> ze;                 // Gauss points, element coordinate
    farray<double, 1> zl;                 // the same, function coordinate
    farray<double, 1> wi;                 // Gauss weights on [-1, 1]
    farray<double, 2> fzi;                // (npts, ngp): basis of f at each point
    farray<double, 2> fmi;                // (6, ngp): load per unit length at each point
    farray<double, 3> nzi;                // (6, 12, ngp): element shape functions at each point
    // The Gauss sums that do not change with the motion, one column per basis
    // function p of f (weight w_k times the basis value fzi(p, k)), held in one
    // block so that an update reads them in one stream:
    //   gs(1, p)       sum_k w_k fzi(p, k)
    //   gs(2:4, p)     sum_k w_k fzi(p, k) (r1 + ze(k) r12 / l): reference arm, body axes
    //   gs(5:40, p)    mq, 3 x 12 by rows (row i at 5 + 12 (i - 1)): sum_k w_k fzi(p, k)
    //                  ae NZI(1:3, :, k) E^T, E = diag(ae, ae, ae, ae): displacement of
    //                  the arm from the node coordinates, body axes; its transpose gives
    //                  the consistent nodal loads of a force given in body axes
    //   gs(41:76, p)   (12, 3): sum_k w_k fzi(p, k) E NZI(4:6, :, k)^T ae^T: consistent
    //                  nodal loads, body axes, of a moment given in body axes
    farray<double, 2> gs;
};

namespace distloadlink {

// Gauss rule, basis vectors and shape functions of a record whose body,
// element, function, coordinate map and stretch are set. The Gauss sums
// follow with distloadlink_gauss_sums (the link creation forms them for all
// its records after their rules, so that they lie together in memory; a
// record without them gets them at its first update).
void distloadlink_initialise(distloadlink_type& dll);
// The Gauss sums gs of an initialised record (from its rule, basis vectors,
// shape functions and its element's reference geometry).
void distloadlink_gauss_sums(distloadlink_type& dll);
// Rows of gs per basis function and the first row of each part.
constexpr int gs_rows = 76;
constexpr int gs_s0 = 1, gs_q0 = 2, gs_mq = 5, gs_hm = 41;

}  // namespace distloadlink
