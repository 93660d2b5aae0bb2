// Kinematics of one section point of a beam element (a Gauss point or the
// place of a concentrated mass) for one pair of global degrees of freedom I
// and J: the steady pose of the point and of its substructure frame and their
// first and second derivatives by the two DOFs. The structural set-up fills
// it for the inertia routines, the steady aerodynamic force routines fill
// their own for the section aerodynamic terms.
//
// The record is the 3 x 32 work array of the section routines: its fields
// are the columns in this order, so it can be handed on as one block.
#pragma once

#include "utils/utils/farray.h"

struct section_kine_type {
    mat33 t0;          // orientation of the substructure frame
    vec3 r1;           // section point in the substructure frame
    mat33 t1;          // section orientation in the substructure frame (column 3: section axis)
    vec3 dphidxi;      // rotation of the section per unit of DOF I (steady aerodynamic forces only)
    vec3 dr0dxi;       // derivative of the substructure frame's origin by DOF I
    vec3 dr0dxj;       // the same by DOF J
    mat33 dt0dxi;      // derivative of t0 by DOF I
    mat33 dt0dxj;      // the same by DOF J
    vec3 dr1dxi;       // derivative of r1 by DOF I, inside the substructure
    vec3 dr1dxj;       // the same by DOF J
    mat33 dt1dxi;      // derivative of t1 by DOF I, inside the substructure
    mat33 dt1dxj;      // the same by DOF J
    vec3 ddr0dxidxj;   // second derivative of the frame's origin (steady-force stiffness only)
    mat33 ddt0dxidxj;  // second derivative of t0; kept for the column layout, read by no routine
    vec3 ddr1dxidxj;   // second derivative of r1 by DOFs I and J
    mat33 ddt1dxidxj;  // second derivative of t1 by DOFs I and J
};

static_assert(sizeof(section_kine_type) == 3 * 32 * sizeof(double), "section record is a 3 x 32 array");
