// Section matrices of the beam elements of the analysis model: the section
// stiffness, the inertia coefficients of a section or a concentrated mass for
// one pair of degrees of freedom on each kind of substructure, the steady
// centrifugal force of a blade section and the section aerodynamic force
// terms in multi-blade coordinates.
//
// Coefficients are per unit length of the element (per mass for a
// concentrated mass) and free of the rotor speed: gyroscopic ones per unit
// rotor speed, centrifugal ones per unit rotor speed squared. DOF kinds: 1 a
// DOF upstream of the section's substructure (it moves the substructure
// frame), 2 a DOF of the substructure itself.
#pragma once

#include <array>

#include "COMMON_LIB/analysis_model_types.h"
#include "analysis/section_kine_type.h"
#include "utils/utils/farray.h"

namespace model_section_matrices_mod {

// Section stiffness K, S^T K S and K S of an element, S carrying the section
// rotations into the shear strains (S(1,5) = -1, S(2,4) = +1). Beam model 0
// the uncoupled Timoshenko section, 1 the fully populated one; another value
// logs the beam-model warning and takes the uncoupled section.
void potential_energy_mat(const element_data_type& elem, mat66& kmat_sym1, mat66& kmat_sym2, mat66& kmat_asym);
void potential_energy_mat_ucpl(const element_data_type& elem, mat66& kmat_sym1, mat66& kmat_sym2, mat66& kmat_asym);
void potential_energy_mat_cpl(const element_data_type& elem, mat66& kmat_sym1, mat66& kmat_sym2, mat66& kmat_asym);

// Mass coefficient of the pair (I, J) of a beam section (per unit length) or a
// concentrated mass of the ground-fixed substructure; on the rotating
// axisymmetric substructure also the gyroscopic coefficient.
void sect_inertia_mat_ground_fixed_body(const section_kine_type& a, const element_data_type& elem, double& m_ij,
                                        int kind_i, int kind_j);
void mass_inertia_mat_ground_fixed_body(const section_kine_type& a, const mass_data_type& mass, double& m_ij,
                                        int kind_i, int kind_j);
void sect_inertia_mat_rotating_axissym_body(const section_kine_type& a, const element_data_type& elem, double& m_ij,
                                            double& g_ij, int kind_i, int kind_j);
void mass_inertia_mat_rotating_axissym_body(const section_kine_type& a, const mass_data_type& mass, double& m_ij,
                                            double& g_ij, int kind_i, int kind_j);

// Mass, gyroscopic and centrifugal blocks in multi-blade coordinates of a
// blade section for the pair (I, J): row r component r of DOF I, column c
// component c of DOF J (1 collective, 2 cosine, 3 sine). Entries below the
// diagonal are zero.
void sect_inertia_mat_rotating_3bladed_body(const section_kine_type& a, const element_data_type& elem, mat33& mb_ij,
                                            mat33& gb_ij, mat33& sb_ij, int kind_i, int kind_j);

// The products that every pair of blade DOFs at one section point shares,
// worked out once: section_weighted_field holds Q b and the first two
// columns of Q W of a field b + W s; blade_dof_weights the fields of one
// DOF (dr1, dt1) under the three weights Q = I, B1, A1 of the blade terms,
// with Q^T dr1 for its place on the left of a pair; blade_point_weights the
// mass moments of the section and its pose (r1, t1) under A1.
struct section_weighted_field {
    double qb[3];
    double qw1[3];
    double qw2[3];
};
struct blade_dof_weights {
    section_weighted_field right[3];
    double left[3][3];
};
struct blade_point_weights {
    double mu = 0.0, x_cg = 0.0, y_cg = 0.0, xx = 0.0, yy = 0.0, xy = 0.0;
    section_weighted_field pose_a1;
};
blade_point_weights blade_point_weights_of(const section_kine_type& a, const element_data_type& elem);
blade_dof_weights blade_dof_weights_of(const vec3& dr1, const mat33& dt1);
// The blocks of sect_inertia_mat_rotating_3bladed_body for two blade DOFs
// (kinds 2 and 2) from the shared products of the point and of the two DOFs;
// a holds the fields of the pair as for that routine.
void sect_inertia_mat_blade_pair(const section_kine_type& a, const blade_point_weights& p,
                                 const blade_dof_weights& wi, const blade_dof_weights& wj, mat33& mb_ij,
                                 mat33& gb_ij, mat33& sb_ij);
// The same section integrals of a pair of blade DOFs as bilinear forms of
// their section fields: with f = (dr1, dt1 column 1, dt1 column 2) of a DOF
// as a 9-vector, the integrals under the weights I, B1 and A1 are
// f_i^T G f_j with G = mu S (x) Q, S the section's mass moments
// [1 x_cg y_cg; x_cg xx xy; y_cg xy yy]; g receives the three G side by side
// (9 x 27, column-major). The pose term of the pair is dd_ij^T z with dd_ij
// the 9-vector of its second derivatives and z = G_A1 (r1, t1 columns 1, 2),
// which blade_pair_pose_weight gives.
void blade_pair_field_weights(const blade_point_weights& p, double* g);
void blade_pair_pose_weight(const blade_point_weights& p, double* z);
// The blocks of a frame DOF I (a.dr0dxi, a.dt0dxi, with the point's t0, r1
// and t1) and a blade DOF J as rows acting on J's section fields f_j (as
// above): row e dotted with f_j gives mb_ij(1, e) for e = 1..3 and
// gb_ij(1, e - 3) for e = 4..6 of sect_inertia_mat_rotating_3bladed_body
// (kinds 1 and 2). rows(e, k), e = 1..6, k = 1..9 is written with leading
// dimension ld, so that the rows of many frame DOFs stand in one matrix.
void blade_frame_pair_rows(const section_kine_type& a, const blade_point_weights& p, double* rows, int ld);

// Steady centrifugal force coefficient of a blade section on DOF J.
void sect_inertia_force_rotating_3bladed_body(const section_kine_type& a, const element_data_type& elem, double& f);

// Generalised steady force of one aerodynamic section on DOF I, from its
// force f0 (substructure frame) and its moment m0 about the section axis.
void sect_steady_aerodynamic_forces(const section_kine_type& a, const vec3& f0, double m0, double& q0, int kind_i);
// Block carrying the derivatives of a section's force and moment (collective,
// cosine and sine parts) onto DOF I.
void sect_aero_force(const section_kine_type& a, int kind_i, const vec3& dfmdxj_a0, const vec3& dfmdxj_a1,
                     const vec3& dfmdxj_b1, mat33& k_ij);
// The weights of a frame DOF I in the steady-force stiffness of its row:
// with t0 the frame of the rotor's base and dt0dxi its derivative by DOF I,
// the collective, cosine and sine blocks of the pair (I, blade DOF J) are
// -(dr1dxj . W_m f0), m = 1, 2, 3.
std::array<mat33, 3> steadyforce_base_weights(const mat33& t0, const mat33& dt0dxi);
// Steady-force stiffness block of the pair (I, J).
void sect_steadyforce_tk(const section_kine_type& a, int kind_i, int kind_j, const vec3& f0, mat33& k_ij);
// The block of sect_steadyforce_tk for two blade DOFs (kinds 2 and 2) from
// f0_ddr1, the steady force dotted with the pair's second derivative of the
// section point (a.ddr1dxidxj . f0).
void sect_steadyforce_tk_blade_pair(double f0_ddr1, mat33& k_ij);
// Projection of a moment vector on the rotation of DOF I.
void bearing_moment(const section_kine_type& a, int kind_i, int kind_j, const vec3& mom, mat33& b_ij);

}  // namespace model_section_matrices_mod
