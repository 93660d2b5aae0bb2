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
    // The Gauss sums that do not change with the motion, one slice per basis
    // function p of f (weight w_k times the basis value fzi(p, k)):
    farray<double, 1> s0;                 // (npts): sum_k w_k fzi(p, k)
    farray<double, 3> mq;                 // (3, 12, npts): sum_k w_k fzi(p, k) ae NZI(1:3, :, k) E^T, E = diag(ae, ae, ae, ae)
    farray<double, 2> q0;                 // (3, npts): sum_k w_k fzi(p, k) (r1 + ze(k) r12 / l)
    farray<double, 3> hn;                 // (12, 6, npts): sum_k w_k fzi(p, k) E NZI(:, :, k)^T
};

namespace distloadlink {

// Gauss rule, basis vectors and shape functions of a record whose body,
// element, function, coordinate map and stretch are set.
void distloadlink_initialise(distloadlink_type& dll);
// The Gauss sums s0, mq, q0 and hn of an initialised record (from its rule,
// basis vectors, shape functions and its element's reference geometry).
void distloadlink_gauss_sums(distloadlink_type& dll);

}  // namespace distloadlink
