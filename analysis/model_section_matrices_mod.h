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

// Steady centrifugal force coefficient of a blade section on DOF J.
void sect_inertia_force_rotating_3bladed_body(const section_kine_type& a, const element_data_type& elem, double& f);

// Generalised steady force of one aerodynamic section on DOF I, from its
// force f0 (substructure frame) and its moment m0 about the section axis.
void sect_steady_aerodynamic_forces(const section_kine_type& a, const vec3& f0, double m0, double& q0, int kind_i);
// Block carrying the derivatives of a section's force and moment (collective,
// cosine and sine parts) onto DOF I.
void sect_aero_force(const section_kine_type& a, int kind_i, const vec3& dfmdxj_a0, const vec3& dfmdxj_a1,
                     const vec3& dfmdxj_b1, mat33& k_ij);
// Steady-force stiffness block of the pair (I, J).
void sect_steadyforce_tk(const section_kine_type& a, int kind_i, int kind_j, const vec3& f0, mat33& k_ij);
// Projection of a moment vector on the rotation of DOF I.
void bearing_moment(const section_kine_type& a, int kind_i, int kind_j, const vec3& mom, mat33& b_ij);

}  // namespace model_section_matrices_mod
