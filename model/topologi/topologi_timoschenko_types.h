// Records of a main body's cross-section input and damping sections, and the
// section and geometry parts of a beam element record that the element
// section step fills from them.
//
// Lengths in metres, angles in radians, masses per length in kg/m. Arrays are
// 1-based; every array starts unallocated.
#pragma once

#include <array>
#include <string>

#include "utils/utils/farray.h"

// ---- Cross-section input ---------------------------------------------------------

// One row of a cross-section table. The classic layout fills the first 19
// fields, the fully populated layout z, m, x_cg, y_cg, ri_x, ri_y, strc_p,
// xec, yec and the 21 stiffness terms; the others stay 0.
struct timoschenko_row_type {
    double z = 0.0;       // curve position, as a fraction of the last row's position
    double m = 0.0;       // mass per length
    double x_cg = 0.0;    // centre of gravity in the section
    double y_cg = 0.0;
    double ri_x = 0.0;    // radii of gyration
    double ri_y = 0.0;
    double xsc = 0.0;     // shear centre in the section
    double ysc = 0.0;
    double emod = 0.0;    // modulus of elasticity
    double gmod = 0.0;    // shear modulus
    double ix = 0.0;      // area moments of inertia about the section's x and y axes
    double iy = 0.0;
    double iz = 0.0;      // torsion constant
    double kx = 0.0;      // shear factors
    double ky = 0.0;
    double area = 0.0;    // cross-section area
    double strc_p = 0.0;  // structural pitch (rad)
    double xec = 0.0;     // elastic centre in the section
    double yec = 0.0;
    // Upper triangle of the 6x6 section stiffness, row by row.
    double k11 = 0.0, k12 = 0.0, k13 = 0.0, k14 = 0.0, k15 = 0.0, k16 = 0.0;
    double k22 = 0.0, k23 = 0.0, k24 = 0.0, k25 = 0.0, k26 = 0.0;
    double k33 = 0.0, k34 = 0.0, k35 = 0.0, k36 = 0.0;
    double k44 = 0.0, k45 = 0.0, k46 = 0.0;
    double k55 = 0.0, k56 = 0.0;
    double k66 = 0.0;
};

// A main body's cross-section input (the timoschenko_input sub-block) and the
// table loaded from its cross-section data file.
struct timoschenko_input_type {
    std::string filename;                // cross-section data file, case kept, trimmed
    int set = 0;                         // main set number
    int subset = 0;                      // subset number in the main set
    int nrow = 0;                        // rows loaded
    double z_last = 0.0;                 // last row's curve position as written in the file
    double z_range = 0.0;                // last minus first curve position as written
    farray<timoschenko_row_type, 1> row; // (1:nrow), in file order
    int fpm = 0;                         // 1: fully populated layout and element
    int var_element = 0;                 // 1: stiffness at the integration points
    int mass_scale_method = 1;           // 1: scaled mass per length, 0: mean mass per length
};

// ---- Damping sections ----------------------------------------------------------------

// One damping section: position and the three stiffness-proportional coefficients.
struct damping_section_type {
    double z = 0.0;  // position; a fraction of the main body once the table is complete (nsec > 1)
    vec3 coef;       // coefficients in place of the 4th to 6th damping values
};

// A main body's distributed damping sections.
struct damping_input_type {
    int nsec = 0;
    farray<damping_section_type, 1> sec;  // (1:nsec), in input order
};

// ---- Beam element record parts ------------------------------------------------------

// The cross-section part of a beam element record.
struct element_section_type {
    double m = 0.0;       // mass per length (kg/m)
    double x_cg = 0.0;    // centre of gravity from the elastic centre (m)
    double y_cg = 0.0;
    double ri_y = 0.0;    // radii of gyration (m)
    double ri_x = 0.0;
    double xsc = 0.0;     // shear centre from the elastic centre, turned by the mean pitch (m)
    double ysc = 0.0;
    double emod = 0.0;    // N/m^2
    double gmod = 0.0;    // N/m^2
    double ix = 0.0;      // m^4
    double iy = 0.0;
    double iz = 0.0;
    double kx = 0.0;      // shear factors
    double ky = 0.0;
    double area = 0.0;    // m^2
    double strc_p = 0.0;  // structural pitch of the element: mean twist + mean row pitch (rad)
    double ri_xy = 0.0;   // product radius of gyration; 0
    // Damping coefficients: coefdp(1, k) times the mass terms plus coefdp(2, k)
    // times the stiffness terms of degree-of-freedom group k.
    fixed_array<double, 2, 3> coefdp;
    double shear_factor_x = 0.0;
    double shear_factor_y = 0.0;
    vec3 c2_offset_1;     // centre-line point from the elastic axis at node 1, element axes (m)
    vec3 c2_offset_2;     // the same at node 2
    // Element means of the fully populated section stiffness, upper triangle row by row.
    double k11 = 0.0, k12 = 0.0, k13 = 0.0, k14 = 0.0, k15 = 0.0, k16 = 0.0;
    double k22 = 0.0, k23 = 0.0, k24 = 0.0, k25 = 0.0, k26 = 0.0;
    double k33 = 0.0, k34 = 0.0, k35 = 0.0, k36 = 0.0;
    double k44 = 0.0, k45 = 0.0, k46 = 0.0;
    double k55 = 0.0, k56 = 0.0;
    double k66 = 0.0;
    double fpm_flag = 0.0;  // 1.0: fully populated element
    int nip = 6;            // integration points of the element
    // Section stiffness at the integration points (1:nip).
    farray<double, 1> k11_2, k12_2, k13_2, k14_2, k15_2, k16_2;
    farray<double, 1> k22_2, k23_2, k24_2, k25_2, k26_2;
    farray<double, 1> k33_2, k34_2, k35_2, k36_2;
    farray<double, 1> k44_2, k45_2, k46_2;
    farray<double, 1> k55_2, k56_2;
    farray<double, 1> k66_2;
    double var_element_flag = 0.0;  // 1.0: the element uses the stiffness at its points
};

// The geometry part of a beam element record.
struct element_geometry_type {
    double l = 0.0;   // distance between the two nodes (m)
    vec3 r1;          // node 1 relative to the body's first node, main-body axes (m)
    vec3 r12;         // node 2 minus node 1, main-body axes (m)
    mat33 local_vec;  // element frame: columns the element's x, y and z axes in main-body axes
};

// The 21 stiffness terms of a cross-section row or of an element section,
// upper triangle of the 6x6 section stiffness row by row.
template <class T>
constexpr std::array<double T::*, 21> stiffness_terms = {
    &T::k11, &T::k12, &T::k13, &T::k14, &T::k15, &T::k16, &T::k22, &T::k23, &T::k24, &T::k25, &T::k26,
    &T::k33, &T::k34, &T::k35, &T::k36, &T::k44, &T::k45, &T::k46, &T::k55, &T::k56, &T::k66};

// The section stiffness at the integration points, in the order of
// stiffness_terms.
inline constexpr std::array<farray<double, 1> element_section_type::*, 21> stiffness_point_terms = {
    &element_section_type::k11_2, &element_section_type::k12_2, &element_section_type::k13_2,
    &element_section_type::k14_2, &element_section_type::k15_2, &element_section_type::k16_2,
    &element_section_type::k22_2, &element_section_type::k23_2, &element_section_type::k24_2,
    &element_section_type::k25_2, &element_section_type::k26_2, &element_section_type::k33_2,
    &element_section_type::k34_2, &element_section_type::k35_2, &element_section_type::k36_2,
    &element_section_type::k44_2, &element_section_type::k45_2, &element_section_type::k46_2,
    &element_section_type::k55_2, &element_section_type::k56_2, &element_section_type::k66_2};
