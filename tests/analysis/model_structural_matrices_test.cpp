// Structural matrices of the analysis model: the inertia terms of a DOF pair
// placed in the matrices of a point, the elastic part of a Gauss point
// against the closed-form Timoshenko element, and the external systems.
#include <gtest/gtest.h>

#include <cmath>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_section_matrices_mod.h"
#include "analysis/model_shape_functions_mod.h"
#include "analysis/model_structural_matrices_mod.h"
#include "model/modules/utils.h"
#include "tests/support/analysis_model.h"
#include "tests/support/test_files.h"

namespace {

namespace smm = model_structural_matrices_mod;
using test_support::body_shape;

bool same(const farray<double, 2>& x, const farray<double, 2>& y) {
    if (x.size(1) != y.size(1) || x.size(2) != y.size(2)) return false;
    for (int j = 1; j <= x.size(2); ++j)
        for (int i = 1; i <= x.size(1); ++i)
            if (x(i, j) != y(i, j)) return false;
    return true;
}

// Matrices of points 0..nop of order n, all zero, and a zero fint0.
void allocate_point_matrices(int n, int nop = 0) {
    system_data::ndofs = n;
    system_data::opstate_mat.deallocate();
    system_data::opstate_mat.allocate(bnd{0, nop});
    for (int iop = 0; iop <= nop; ++iop) {
        auto& m = system_data::opstate_mat(iop);
        m.tm.allocate(n, n);
        m.tc.allocate(n, n);
        m.tcelas.allocate(n, n);
        m.tk.allocate(n, n);
        m.tkelas.allocate(n, n);
    }
    system_data::fint0.deallocate();
    system_data::fint0.allocate(n);
}

element_data_type timoshenko(double l) {
    element_data_type e;
    e.length = l;
    e.e_mod = 2.1e11;
    e.g_mod = 8.1e10;
    e.i_x = 4.0e-3;
    e.i_y = 2.5e-3;
    e.i_z = 5.0e-3;
    e.k_x = 0.5;
    e.k_y = 0.55;
    e.area = 0.08;
    e.mass_per_length = 600.0;
    e.ri_x = 0.3;
    e.ri_y = 0.2;
    e.idof_global.allocate(6);
    return e;
}

// Three-point Gauss-Legendre rule on [-1, 1].
const double gauss_x[3] = {-std::sqrt(0.6), 0.0, std::sqrt(0.6)};
const double gauss_w[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};

void add_elastic_part(const element_data_type& e, int isub, const smm::vec9& x0, int iop = 0) {
    const mat66 tsb = model_shape_functions_mod::tsb_fcn(e);
    for (int g = 0; g < 3; ++g)
        smm::setup_potential_part(gauss_w[g] * 0.5 * e.length, tsb, isub, e, 0.5 * (gauss_x[g] + 1.0), x0, iop);
}

TEST(ElasticPart, ThreeGaussPointsGiveTheClampedFreeTimoshenkoElement) {
    const double l = 2.5;
    test_support::build_analysis_model({{{0, 1, l}}, {}, {}});
    allocate_point_matrices(6);
    element_data_type e = timoshenko(l);
    for (int k = 1; k <= 6; ++k) e.idof_global(k) = k;
    add_elastic_part(e, 1, smm::vec9{});
    const auto& k = system_data::opstate_mat(0).tkelas;
    // Bending in x-z (u_x, theta_y) with EI_y and phi_x, in y-z (u_y,
    // theta_x) with EI_x, phi_y and the opposite coupling sign.
    const double px = 12.0 * e.e_mod * e.i_y / (e.g_mod * e.k_x * e.area * l * l);
    const double py = 12.0 * e.e_mod * e.i_x / (e.g_mod * e.k_y * e.area * l * l);
    const double eiy = e.e_mod * e.i_y, eix = e.e_mod * e.i_x;
    mat66 want;
    want(1, 1) = 12.0 * eiy / ((1 + px) * l * l * l);
    want(1, 5) = want(5, 1) = -6.0 * eiy / ((1 + px) * l * l);
    want(5, 5) = (4.0 + px) * eiy / ((1 + px) * l);
    want(2, 2) = 12.0 * eix / ((1 + py) * l * l * l);
    want(2, 4) = want(4, 2) = 6.0 * eix / ((1 + py) * l * l);
    want(4, 4) = (4.0 + py) * eix / ((1 + py) * l);
    want(3, 3) = e.e_mod * e.area / l;
    want(6, 6) = e.g_mod * e.i_z / l;
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i)
            EXPECT_NEAR(k(i, j), want(i, j), 1e-12 * std::abs(want(1, 1)) + 1e-11 * std::abs(want(i, j))) << i << "," << j;
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(system_data::fint0(i), 0.0);
}

TEST(ElasticPart, BladeComponentsAndSteadyElasticForce) {
    const double l = 1.6;
    test_support::build_analysis_model({{}, {}, {{0, 1, l}}});
    model_data::substructure(3).nextra_copies = 2;
    allocate_point_matrices(18);
    element_data_type e = timoshenko(l);
    e.x_sc = 0.05;
    e.y_sc = -0.02;
    for (int k = 1; k <= 6; ++k) e.idof_global(k) = k;
    // One Gauss point with the default factors: 3 w, 1.5 w, 1.5 w on the
    // collective, cosine and sine blocks, no coupling between them.
    const mat66 tsb = model_shape_functions_mod::tsb_fcn(e);
    const double w = 0.7;
    smm::setup_potential_part(w, tsb, 3, e, 0.3, smm::vec9{}, 0);
    const auto& k = system_data::opstate_mat(0).tkelas;
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) {
            EXPECT_NEAR(k(i, j), k(j, i), 1e-14 * std::abs(k(3, 3)));
            EXPECT_NEAR(k(i + 6, j + 6), 0.5 * k(i, j), 1e-12 * std::abs(k(i, j)));
            EXPECT_EQ(k(i + 12, j + 12), k(i + 6, j + 6));
            EXPECT_EQ(k(i, j + 6), 0.0);
            EXPECT_EQ(k(i + 12, j + 6), 0.0);
        }
    // Axial diagonal: EA / L^2 per unit weight, times 3.
    EXPECT_NEAR(k(3, 3), 3.0 * w * e.e_mod * e.area / (l * l), 1e-14 * k(3, 3));
    // A steady elongation e0 over the element: fint0 on the axial DOF loses
    // EA e0 / L, only on the collective component.
    allocate_point_matrices(18);
    smm::vec9 x0;
    x0(6) = 1e-3;
    add_elastic_part(e, 3, x0);
    EXPECT_NEAR(system_data::fint0(3), -e.e_mod * e.area * 1e-3 / l, 1e-6);
    for (int i = 7; i <= 18; ++i) EXPECT_EQ(system_data::fint0(i), 0.0);
    // Without steady deflection fint0 stays zero; a zero weight adds nothing.
    allocate_point_matrices(18);
    add_elastic_part(e, 3, smm::vec9{});
    smm::setup_potential_part(0.0, tsb, 3, e, 0.5, x0, 0);
    for (int i = 1; i <= 18; ++i) EXPECT_EQ(system_data::fint0(i), 0.0);
}

// ------------------------------------------------------- pair placement

section_kine_type moving_record() {
    section_kine_type a;
    a.t0 = constants::i_3;
    a.r1 = vec3{0.5, 3.0, 0.2};
    a.t1 = constants::i_3;
    a.dr0dxi = vec3{0.3, 0.1, -0.2};
    a.dr0dxj = vec3{-0.4, 0.6, 0.1};
    a.dt0dxi = utils::asymmat(vec3{0.1, 0.2, 0.3});
    a.dt0dxj = utils::asymmat(vec3{-0.3, 0.5, 0.2});
    a.dr1dxi = vec3{1.0, 0.2, 0.0};
    a.dr1dxj = vec3{0.1, -0.3, 0.9};
    a.dt1dxi = utils::asymmat(vec3{0.0, 0.4, 1.0});
    a.dt1dxj = utils::asymmat(vec3{0.7, 0.0, -0.2});
    a.ddr1dxidxj = vec3{0.2, 0.2, 0.1};
    a.ddt1dxidxj = utils::asymmat(vec3{0.3, 0.1, 0.0});
    return a;
}

TEST(InertiaPart, GroundFixedAndShaftPairs) {
    test_support::build_analysis_model({{{0, 1, 1.0}}, {{0, 1, 1.0}}, {}});
    allocate_point_matrices(12);
    const element_data_type e = timoshenko(1.0);
    const section_kine_type a = moving_record();
    const double w = 0.4, om = 1.3;
    double m, g;
    model_section_matrices_mod::sect_inertia_mat_ground_fixed_body(a, e, m, 2, 2);
    smm::setup_structural_matrix_sub(w, 1, om, 1, &e, nullptr, a, 3, 3, 2, 2, 0);
    const auto& op = system_data::opstate_mat(0);
    EXPECT_EQ(op.tm(3, 3), w * m);
    model_section_matrices_mod::sect_inertia_mat_rotating_axissym_body(a, e, m, g, 1, 2);
    smm::setup_structural_matrix_sub(w, 1, om, 2, &e, nullptr, a, 2, 9, 1, 2, 0);
    EXPECT_EQ(op.tm(2, 9), w * m);
    EXPECT_EQ(op.tm(9, 2), w * m);
    EXPECT_EQ(op.tc(2, 9), w * g * om);
    EXPECT_EQ(op.tc(9, 2), -w * g * om);
    smm::setup_structural_matrix_sub(w, 1, om, 2, &e, nullptr, a, 8, 8, 2, 2, 0);
    model_section_matrices_mod::sect_inertia_mat_rotating_axissym_body(a, e, m, g, 2, 2);
    EXPECT_EQ(op.tc(8, 8), w * g * om);
    // An unknown point kind or substructure, or a zero weight, adds nothing.
    const auto before = op.tm;
    smm::setup_structural_matrix_sub(w, 3, om, 1, &e, nullptr, a, 1, 1, 2, 2, 0);
    smm::setup_structural_matrix_sub(w, 1, om, 4, &e, nullptr, a, 1, 1, 2, 2, 0);
    smm::setup_structural_matrix_sub(0.0, 1, om, 1, &e, nullptr, a, 1, 4, 2, 2, 0);
    EXPECT_TRUE(same(op.tm, before));
}

TEST(InertiaPart, BladePairsInMultiBladeComponents) {
    // Substructure 1 has DOFs 1-6; the blade 7-12 with cosine and sine
    // components at +6 and +12.
    test_support::build_analysis_model({{{0, 1, 1.0}}, {}, {{0, 1, 1.0}}});
    const int n = model_data::substructure(3).ndofs;
    ASSERT_EQ(n, 6);
    allocate_point_matrices(24);
    const element_data_type e = timoshenko(1.0);
    const section_kine_type a = moving_record();
    const double w = 0.25, om = 2.0;
    mat33 mb, gb, sb;
    const auto& op = system_data::opstate_mat(0);

    model_section_matrices_mod::sect_inertia_mat_rotating_3bladed_body(a, e, mb, gb, sb, 2, 2);
    smm::setup_structural_matrix_sub(w, 1, om, 3, &e, nullptr, a, 8, 8, 2, 2, 0);
    int changed = 0;
    for (int j = 1; j <= 24; ++j)
        for (int i = 1; i <= 24; ++i) changed += (op.tm(i, j) != 0.0) + (op.tc(i, j) != 0.0) + (op.tk(i, j) != 0.0);
    EXPECT_EQ(changed, 3 * 3 + 2 + 2);  // three diagonals in each matrix, two sine-cosine entries in tc and tk
    for (int k = 1; k <= 3; ++k) {
        const int d = 8 + (k - 1) * n;
        EXPECT_EQ(op.tm(d, d), w * mb(k, k));
        EXPECT_EQ(op.tc(d, d), w * gb(k, k) * om);
        EXPECT_EQ(op.tk(d, d), w * sb(k, k) * om * om);
    }
    EXPECT_EQ(op.tc(14, 20), w * gb(2, 3) * om);
    EXPECT_EQ(op.tc(20, 14), -w * gb(2, 3) * om);
    EXPECT_EQ(op.tk(14, 20), w * sb(2, 3) * om * om);
    EXPECT_EQ(op.tk(20, 14), op.tk(14, 20));

    allocate_point_matrices(24);
    const auto& op2 = system_data::opstate_mat(0);
    // Frame DOF 2 with blade DOF 9: row 2 gets the three components, column 2
    // their transposes, tk nothing.
    model_section_matrices_mod::sect_inertia_mat_rotating_3bladed_body(a, e, mb, gb, sb, 1, 2);
    smm::setup_structural_matrix_sub(w, 1, om, 3, &e, nullptr, a, 2, 9, 1, 2, 0);
    for (int k = 1; k <= 3; ++k) {
        const int c = 9 + (k - 1) * n;
        EXPECT_EQ(op2.tm(2, c), w * mb(1, k));
        EXPECT_EQ(op2.tm(c, 2), w * mb(1, k));
        EXPECT_EQ(op2.tc(2, c), w * gb(1, k) * om);
        EXPECT_EQ(op2.tc(c, 2), -w * gb(1, k) * om);
    }
    // Two frame DOFs: no expansion.
    model_section_matrices_mod::sect_inertia_mat_rotating_3bladed_body(a, e, mb, gb, sb, 1, 1);
    smm::setup_structural_matrix_sub(w, 1, om, 3, &e, nullptr, a, 1, 3, 1, 1, 0);
    EXPECT_EQ(op2.tm(1, 3), w * mb(1, 1));
    EXPECT_EQ(op2.tm(3, 1), w * mb(1, 1));
    for (int j = 1; j <= 24; ++j)
        for (int i = 1; i <= 24; ++i) EXPECT_EQ(op2.tk(i, j), 0.0);
    // A concentrated mass on the blades adds nothing; at standstill only the
    // mass matrix changes.
    const auto tm_before = op2.tm;
    mass_data_type pm;
    pm.mass = 10.0;
    smm::setup_structural_matrix_sub(1.0, 2, om, 3, nullptr, &pm, a, 8, 10, 2, 2, 0);
    EXPECT_TRUE(same(op2.tm, tm_before));
    const auto tc_before = op2.tc;
    smm::setup_structural_matrix_sub(w, 1, 0.0, 3, &e, nullptr, a, 8, 10, 2, 2, 0);
    EXPECT_TRUE(same(op2.tc, tc_before));
    EXPECT_FALSE(same(op2.tm, tm_before));
}

}  // namespace

namespace {

// ------------------------------------------------- element set-up

element_data_type steel_tube(double l, int first_dof) {
    element_data_type e = timoshenko(l);
    for (int k = 1; k <= 6; ++k) e.idof_global(k) = first_dof + k - 1;
    return e;
}

// The last body of substructure isub holds one element on DOFs 7-12, driven
// by the six DOFs 1-6 before it, of which 1-3 translate it along the three
// axes: on substructure 1 through the element's own derivatives (a body
// before it), on the others through the substructure frame.
element_kine_type& translating_frame_model(int isub) {
    std::vector<std::vector<body_shape>> subs(3);
    subs[0] = {{0, 1, 1.0}};
    subs[isub - 1].push_back({0, 1, 2.0});
    test_support::build_analysis_model(subs);
    auto& sub = model_data::substructure(isub);
    auto& ek = sub.opstate(0).body_kine(sub.nbodies).element_kine(1);
    auto& d = isub == 1 ? ek.first_derivative : sub.first_derivative;
    d.allocate(6);
    for (int k = 1; k <= 3; ++k) d(k).position(k) = 1.0;
    ek.rotation = constants::i_3;
    allocate_point_matrices(isub == 3 ? 24 : 12);
    return ek;
}

TEST(ElementSetUp, RigidTranslationGivesTheMassWithItsPointMasses) {
    for (int isub : {1, 2, 3}) {
        SCOPED_TRACE(isub);
        const element_kine_type& ek = translating_frame_model(isub);
        element_data_type e = steel_tube(2.0, 7);
        e.nconc = 2;
        e.mass_data.allocate(2);
        e.mass_data(1).mass = 150.0;
        e.mass_data(1).zeta = 0.3;
        e.mass_data(1).position = vec3{0.2, -0.1, 0.05};
        e.mass_data(1).inertia = fixed_array<double, 6>{3.0, 4.0, 5.0, 0.5, 0.2, 0.1};
        e.mass_data(2).mass = 70.0;
        e.mass_data(2).zeta = 1.0;
        const mat66 tsb = model_shape_functions_mod::tsb_fcn(e);
        section_kine_type a;
        a.t0 = constants::i_3;
        const smm::vec9 x0 = model_kinematics_mod::steady_state_nodal_dofs(ek);
        for (int g = 0; g < 3; ++g)
            smm::setup_structural_matrix(gauss_w[g] * 0.5 * e.length, 1, 0.0, tsb, isub, e, 0.5 * (gauss_x[g] + 1.0), ek, nullptr, a, x0, 0);
        for (int m = 1; m <= 2; ++m)
            smm::setup_structural_matrix(1.0, 2, 0.0, tsb, isub, e, e.mass_data(m).zeta, ek, &e.mass_data(m), a, x0, 0);
        const auto& tm = system_data::opstate_mat(0).tm;
        // Beam mass 600 kg/m over 2 m; on the blades three copies and no
        // point masses.
        const double want = isub == 3 ? 3.0 * 1200.0 : 1200.0 + 220.0;
        for (int k = 1; k <= 3; ++k) {
            EXPECT_NEAR(tm(k, k), want, 1e-9) << k;
            for (int l = 1; l <= 3; ++l) {
                if (l != k) {
                    EXPECT_NEAR(tm(k, l), 0.0, 1e-9);
                }
            }
        }
        for (int k = 1; k <= tm.size(1); ++k) EXPECT_EQ(system_data::fint0(k), 0.0);
    }
}

TEST(ElementSetUp, BladeCentrifugalForceEntersFint0OnTheCollectiveDofs) {
    // A blade element along the substructure's axis 1, in the rotor plane:
    // its centrifugal force on the axial translation of its tip is, for mass
    // points on the axis, m Omega^2 times the integral of the radius times the
    // axial shape function.
    element_kine_type& ek = translating_frame_model(3);
    ek.rotation = mat33{};
    ek.rotation(3, 1) = -1.0;  // element x along -z
    ek.rotation(2, 2) = 1.0;
    ek.rotation(1, 3) = 1.0;   // element axis along substructure axis 1
    ek.position = vec3{5.0, 0.0, 0.0};
    element_data_type e = steel_tube(2.0, 7);
    e.ri_x = 0.0;
    e.ri_y = 0.0;
    const mat66 tsb = model_shape_functions_mod::tsb_fcn(e);
    section_kine_type a;
    a.t0 = constants::i_3;
    const smm::vec9 x0{};
    const double om = 1.5;
    for (int g = 0; g < 3; ++g)
        smm::setup_structural_matrix(gauss_w[g] * 0.5 * e.length, 1, om, tsb, 3, e, 0.5 * (gauss_x[g] + 1.0), ek, nullptr, a, x0, 0);
    // Radius 5 + 2 xi, axial shape xi, over dz = 2 dxi: integral of (5 + 2 xi) xi 2 dxi = 5 + 4/3.
    EXPECT_NEAR(system_data::fint0(9), 600.0 * om * om * (5.0 + 4.0 / 3.0), 1e-9);
    for (int k = 13; k <= 24; ++k) EXPECT_EQ(system_data::fint0(k), 0.0);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(system_data::fint0(k), 0.0);
}

}  // namespace
