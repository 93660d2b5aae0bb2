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

// Every element of the three substructures gets the section of timoshenko()
// at its own length (its global DOFs kept), every substructure frame the
// identity.
void uniform_elements_in_unturned_substructures() {
    for (int s = 1; s <= 3; ++s) {
        auto& sub = model_data::substructure(s);
        sub.rotation = constants::i_3;
        for (int b = 1; b <= sub.nbodies; ++b)
            for (int e = 1; e <= sub.body_data(b).nelem; ++e) {
                auto& ed = sub.body_data(b).element_data(e);
                const auto dofs = ed.idof_global;
                ed = timoshenko(ed.length);
                ed.idof_global = dofs;
            }
    }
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
    // The rotor speed times the Coriolis damping of the cosine and sine
    // blocks: + in the cosine row, - in the sine row.
    EXPECT_EQ(op.tk(20, 14), -op.tk(14, 20));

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

// ------------------------------------------- set-up of operational points

#include "analysis/model_translator_mod.h"
#include "model/modules/esys.h"

namespace {

// Substructure 1: a tower of two elements (DOFs 1-12); 2: a shaft with a
// bearing and one element (13-19); 3: a hub with a bearing and one element
// (20-26) and a blade with a bearing and two elements (27-39), with cosine
// and sine components at +20 and +40. Points 0 to 2.
void small_turbine(int extra_dofs = 0) {
    test_support::build_analysis_model({{{0, 2, 2.0}}, {{1, 1, 1.5}}, {{1, 1, 0.5}, {1, 2, 3.0}}}, 2);
    auto& s3 = model_data::substructure(3);
    s3.nextra_copies = 2;
    system_data::ndofs3 = model_data::ndofs_global + 2 * s3.ndofs;
    system_data::ndofs = system_data::ndofs3 + extra_dofs;
    system_data::naerostates_ds = 0;
    system_data::naerostates_di = 0;
    system_data::naeroforces = 0;
    system_data::naerosections = 0;
    system_data::nflaps_dof = 0;
    system_data::nbearings = 3;
    system_data::opstate_mat.deallocate();
    system_data::opstate_mat.allocate(bnd{0, 2});
    uniform_elements_in_unturned_substructures();
    for (int iop = 0; iop <= 2; ++iop) model_kinematics_mod::element_position_rotation(iop);
    model_translator_mod::allocate_matrices();
    s3.opstate(1).rotor_speed = 1.2;
    s3.opstate(2).rotor_speed = 0.9;
    system_data::blade_only = false;
    system_data::standstill = false;
    system_data::groundfixedsubstructure = true;
    system_data::rayleigh_damp_calculated = true;
    system_data::rayleigh_damp_blade_only_calculated = true;
    system_data::verbose = 0;
    model_data::idof_gen_global = 0;
    esys::nesys = 0;
    quenmarglobals::error_flag = false;
}

struct SetUp : testing::Test {
    test_support::scratch_dir dir;
    test_support::captured_log log{dir};
    void TearDown() override {
        system_data::verbose = 0;
        system_data::blade_only = false;
        system_data::rayleigh_damp_calculated = false;
        system_data::rayleigh_damp_blade_only_calculated = false;
        system_data::groundfixedsubstructure = true;
        esys::nesys = 0;
        esys::esyss.deallocate();
    }
};

TEST(SetUpLines, TimingAndRotorInertia) {
    EXPECT_EQ(smm::timing_line(125.0), "Time used in setting up structural matrices:   125.00000 ms");
    EXPECT_EQ(smm::rotor_inertia_line(3.5e7), "Total rotor inertia .35000E+08 kg*m*m");
}

TEST_F(SetUp, APointIsBuiltOnceAndKept) {
    small_turbine();
    system_data::verbose = 1;
    int iop = 1;
    smm::setup_structural_matrices_3b(iop);
    auto& op = system_data::opstate_mat(1);
    EXPECT_TRUE(op.setup_done);
    EXPECT_TRUE(op.full_model_done);
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(log.count("Total rotor inertia "), 1);
    EXPECT_EQ(log.count("Time used in setting up"), 0);
    const auto& op3 = model_data::substructure(3).opstate(1);
    // Rotor inertia on the shaft's last DOF, drivetrain inertia on its sixth
    // DOF without a generator DOF.
    EXPECT_EQ(op3.rotor_inertia, op.tm(19, 19));
    EXPECT_EQ(op3.generator_inertia, op.tm(13 + 5, 13 + 5));
    EXPECT_GT(op3.rotor_inertia, 0.0);
    EXPECT_EQ(smm::om, 1.2);
    // A second request returns what is there, writing nothing.
    op.tm(1, 1) += 1.0;
    const double tm11_kept = op.tm(1, 1);
    const double f = system_data::fint0(30);
    system_data::verbose = 2;
    system_data::standstill = true;
    smm::setup_structural_matrices_3b(iop);
    EXPECT_EQ(op.tm(1, 1), tm11_kept);
    EXPECT_EQ(system_data::fint0(30), f);
    EXPECT_EQ(log.count("Total rotor inertia "), 1);
    EXPECT_EQ(smm::om, 1.2);
    // After the flags are cleared it is rebuilt, here at standstill: no
    // gyroscopic terms, no steady inertia forces.
    const double tm11 = op.tm(1, 1) - 1.0;
    op.setup_done = op.full_model_done = false;
    smm::setup_structural_matrices_3b(iop);
    EXPECT_NEAR(op.tm(1, 1), tm11, 1e-9 * tm11);
    EXPECT_EQ(smm::om, 0.0);
    EXPECT_EQ(log.count("Time used in setting up structural matrices:"), 1);
    for (int j = 1; j <= system_data::ndofs; ++j)
        for (int i = 1; i <= system_data::ndofs; ++i) {
            EXPECT_EQ(op.tk(i, j), 0.0);
            EXPECT_EQ(op.tc(i, j), op.tcelas(i, j));
        }
    // Masses and elastic stiffness symmetric, the gyroscopic part skew.
    system_data::standstill = false;
    op.setup_done = false;
    smm::setup_structural_matrices_3b(iop);
    double gyro = 0.0;
    for (int j = 1; j <= system_data::ndofs; ++j)
        for (int i = 1; i <= system_data::ndofs; ++i) {
            EXPECT_NEAR(op.tm(i, j), op.tm(j, i), 1e-9);
            EXPECT_NEAR(op.tkelas(i, j), op.tkelas(j, i), 1e-6);
            EXPECT_NEAR(op.tk(i, j), op.tk(j, i), 1e-9);
            if (i != j) {
                EXPECT_NEAR(op.tc(i, j), -op.tc(j, i), 1e-9);
            }
            gyro = std::max(gyro, std::abs(op.tc(i, j)));
        }
    EXPECT_GT(gyro, 0.0);
}

TEST_F(SetUp, BladeOnlyAndReferencePointsAreRebuiltAtEveryRequest) {
    small_turbine();
    system_data::verbose = 1;
    system_data::blade_only = true;
    int iop = 2;
    smm::setup_structural_matrices_3b(iop);
    auto& op = system_data::opstate_mat(2);
    EXPECT_FALSE(op.setup_done);
    EXPECT_FALSE(op.full_model_done);
    EXPECT_EQ(log.count("Total rotor inertia "), 0);
    EXPECT_EQ(model_data::substructure(3).opstate(2).generator_inertia, 0.0);
    // Nothing of substructures 1 and 2.
    for (int j = 1; j <= system_data::ndofs; ++j)
        for (int i = 1; i <= 19; ++i) {
            EXPECT_EQ(op.tm(i, j), 0.0);
            EXPECT_EQ(op.tkelas(i, j), 0.0);
        }
    EXPECT_GT(op.tm(30, 30), 0.0);
    EXPECT_NE(system_data::fint0(30), 0.0);
    op.tm(30, 30) = -1.0;
    smm::setup_structural_matrices_3b(iop);
    EXPECT_GT(op.tm(30, 30), 0.0);
    // Point 0 is never flagged.
    system_data::blade_only = false;
    int zero = 0;
    smm::setup_structural_matrices_3b(zero);
    EXPECT_FALSE(system_data::opstate_mat(0).setup_done);
    EXPECT_EQ(log.count("Total rotor inertia "), 1);
}

TEST_F(SetUp, DampingReferenceCopyOrElementDamping) {
    small_turbine();
    auto& ref = system_data::opstate_mat(0).tcelas;
    for (int j = 1; j <= system_data::ndofs; ++j)
        for (int i = 1; i <= system_data::ndofs; ++i) ref(i, j) = 0.001 * (i + j);
    int iop = 1;
    smm::setup_structural_matrices_3b(iop);
    auto& op = system_data::opstate_mat(1);
    EXPECT_EQ(op.tcelas(5, 9), 0.014);
    EXPECT_EQ(log.count("is not available in this build."), 0);
    // Without the reference every element gets its own damping block, and
    // entries between elements stay zero.
    system_data::rayleigh_damp_calculated = false;
    auto& body = model_data::substructure(1).body_data(1);
    body.element_data(1).nconc = 2;
    body.element_data(1).mass_data.allocate(2);
    body.damping_code = "kbw";
    for (int c = 1; c <= 3; ++c) body.element_data(1).damping_coef(2, c) = 0.01;
    op.setup_done = false;
    smm::setup_structural_matrices_3b(iop);
    EXPECT_EQ(log.count("is not available in this build."), 0);
    const int g = body.element_data(1).idof_global(1);
    EXPECT_GT(op.tcelas(g, g), 0.0);
    EXPECT_EQ(op.tcelas(5, 9), 0.0);
}

// The blade damping acts on the velocities in the rotating frame: in the
// cosine equation it brings C (a1' + Omega b1), in the sine equation
// C (b1' - Omega a1), so the stiffness gets +Omega C at the cosine rows and
// sine columns and -Omega C at the sine rows and cosine columns; nothing else
// changes, and at standstill there is no such term.
TEST_F(SetUp, BladeDampingCouplesTheCosineAndSineCoordinatesAtTheRotorSpeed) {
    small_turbine();
    const auto& s3 = model_data::substructure(3);
    const int n = s3.ndofs, f = s3.idof_first;
    ASSERT_GT(n, 0);
    ASSERT_EQ(f + 3 * n - 1, system_data::ndofs);
    int iop = 1;
    smm::setup_structural_matrices_3b(iop);
    auto& op = system_data::opstate_mat(1);
    const auto tk_undamped = op.tk;

    // A damping reference with distinct entries everywhere, the cosine and
    // sine blocks different from each other.
    auto& ref = system_data::opstate_mat(0).tcelas;
    for (int j = 1; j <= system_data::ndofs; ++j)
        for (int i = 1; i <= system_data::ndofs; ++i) ref(i, j) = 0.001 * i + 0.0001 * j + (i >= f + 2 * n ? 0.5 : 0.0);
    op.setup_done = op.full_model_done = false;
    smm::setup_structural_matrices_3b(iop);
    const double omega = 1.2;
    ASSERT_EQ(smm::om, omega);
    for (int j = 1; j <= system_data::ndofs; ++j)
        for (int i = 1; i <= system_data::ndofs; ++i) {
            double coupling = 0.0;
            const int a = i - f, b = j - f;  // 0-based within the rotor's DOFs
            if (a >= n && a < 2 * n && b >= 2 * n) coupling = omega * ref(i, j - n);
            if (a >= 2 * n && b >= n && b < 2 * n) coupling = -omega * ref(i, j + n);
            // Rounding of the sum with the centrifugal terms already there.
            const double tol = 4.0e-16 * (std::abs(op.tk(i, j)) + std::abs(tk_undamped(i, j))) + 1e-15;
            EXPECT_NEAR(op.tk(i, j) - tk_undamped(i, j), coupling, tol) << i << ", " << j;
        }

    // At standstill the stiffness holds no term of the damping.
    system_data::standstill = true;
    op.setup_done = op.full_model_done = false;
    smm::setup_structural_matrices_3b(iop);
    for (int j = 1; j <= system_data::ndofs; ++j)
        for (int i = 1; i <= system_data::ndofs; ++i) EXPECT_EQ(op.tk(i, j), 0.0);
    system_data::standstill = false;
}

// One blade seen in the rotating frame obeys M q'' + G q' + K q with the
// Coriolis damping G skew. With q = a0 + a1 cos psi + b1 sin psi, psi = Omega t,
// the cosine equation is M (a1'' + 2 Omega b1' - Omega^2 a1) + G (a1' + Omega b1)
// + K a1 and the sine equation M (b1'' - 2 Omega a1' - Omega^2 b1) + G (b1' -
// Omega a1) + K b1, each at half the collective scale. So, between the rotor's
// DOFs (no structural damping here): the cosine and sine blocks of tm and tc
// are half the collective ones, tc couples them by +-2 Omega M and tk by
// +-Omega G, which is skew like G itself.
TEST_F(SetUp, BladeCoriolisDampingCouplesTheCosineAndSineCoordinatesAtTheRotorSpeed) {
    small_turbine();
    const auto& s3 = model_data::substructure(3);
    const int n = s3.ndofs, f = s3.idof_first;
    ASSERT_EQ(f + 3 * n - 1, system_data::ndofs);
    int iop = 1;
    smm::setup_structural_matrices_3b(iop);
    const auto& op = system_data::opstate_mat(1);
    const double omega = 1.2;
    ASSERT_EQ(smm::om, omega);
    double largest_g = 0.0;
    for (int j = f; j < f + n; ++j)
        for (int i = f; i < f + n; ++i) {
            const int c = n, s = 2 * n;  // offsets of the cosine and sine partners
            const double m = op.tm(i + c, j + c);
            const double g = op.tc(i + c, j + c);
            if (i != j) largest_g = std::max(largest_g, std::abs(g));
            const double tol = 1e-12 * (std::abs(op.tm(i, j)) + std::abs(op.tc(i, j))) * omega * omega + 1e-12;
            EXPECT_NEAR(m, 0.5 * op.tm(i, j), tol) << i << ", " << j;
            EXPECT_NEAR(op.tm(i + s, j + s), m, tol) << i << ", " << j;
            EXPECT_NEAR(g, 0.5 * op.tc(i, j), tol) << i << ", " << j;
            EXPECT_NEAR(op.tc(i + s, j + s), g, tol) << i << ", " << j;
            EXPECT_NEAR(op.tc(i + c, j + s), 2.0 * omega * m, tol) << i << ", " << j;
            EXPECT_NEAR(op.tc(i + s, j + c), -2.0 * omega * m, tol) << i << ", " << j;
            EXPECT_NEAR(op.tk(i + c, j + s), omega * g, tol) << i << ", " << j;
            EXPECT_NEAR(op.tk(i + s, j + c), -omega * g, tol) << i << ", " << j;
        }
    // The blade's Coriolis damping couples its DOFs: the check is not empty.
    EXPECT_GT(largest_g, 1.0);
}

// The steady state's Newton stiffness: the collective blade block of tk and
// tkelas and the steady internal force as the whole blade-only set-up gives
// them, nothing else; the whole set-up while a blade body's spectral damping
// is still to be derived.
TEST_F(SetUp, NewtonStiffnessIsTheCollectiveBladeBlockOfTheBladeOnlySetUp) {
    small_turbine();
    system_data::blade_only = true;
    int iop = 1;
    smm::setup_structural_matrices_3b(iop);
    const auto& op = system_data::opstate_mat(1);
    const auto tk = op.tk;
    const auto tkelas = op.tkelas;
    const auto fint0 = system_data::fint0;
    const auto tm = op.tm;
    smm::setup_blade_newton_stiffness(iop);
    const auto& s3 = model_data::substructure(3);
    const int first = s3.idof_first, last = s3.idof_first + s3.ndofs - 1;
    auto collective = [&](int i) { return i >= first && i <= last; };
    double largest = 0.0;
    for (int j = first; j <= last; ++j)
        for (int i = first; i <= last; ++i) largest = std::max(largest, std::abs(tk(i, j)));
    ASSERT_GT(largest, 0.0);
    for (int j = 1; j <= system_data::ndofs; ++j) {
        for (int i = 1; i <= system_data::ndofs; ++i) {
            if (collective(i) && collective(j)) {
                EXPECT_NEAR(op.tk(i, j), tk(i, j), 1e-13 * largest) << i << "," << j;
                EXPECT_EQ(op.tkelas(i, j), tkelas(i, j)) << i << "," << j;
            } else {
                EXPECT_EQ(op.tk(i, j), 0.0) << i << "," << j;
                EXPECT_EQ(op.tkelas(i, j), 0.0) << i << "," << j;
            }
            EXPECT_EQ(op.tm(i, j), 0.0);
            EXPECT_EQ(op.tc(i, j), 0.0);
            EXPECT_EQ(op.tcelas(i, j), 0.0);
        }
        if (collective(j)) {
            EXPECT_NEAR(system_data::fint0(j), fint0(j), 1e-13 * std::abs(fint0(j))) << j;
        }
    }
    EXPECT_FALSE(op.setup_done);
    // A blade body whose spectral damping is still to be derived from the
    // blade-only mass: the whole set-up, once.
    auto& blade = model_data::substructure(3).body_data(2);
    blade.nlog_decrements = 1;
    blade.log_decrements.allocate(1);
    blade.log_decrements(1) = 0.05;
    blade.spectral_dmp_mat.allocate(blade.ndofs - blade.nbear, blade.ndofs - blade.nbear);
    blade.update_spectral_dmp = true;
    smm::setup_blade_newton_stiffness(iop);
    EXPECT_FALSE(blade.update_spectral_dmp);
    EXPECT_TRUE(same(op.tm, tm));
    // A later whole set-up is not cut short.
    smm::setup_structural_matrices_3b(iop);
    EXPECT_TRUE(same(op.tm, tm));
}

TEST_F(SetUp, SpectralDampingReplacesTheBodyBlock) {
    small_turbine();
    auto& blade = model_data::substructure(3).body_data(2);
    const int n = blade.ndofs - blade.nbear;  // 12 nodal DOFs, 28-39
    blade.nlog_decrements = 1;
    blade.log_decrements.allocate(1);
    blade.spectral_dmp_mat.allocate(n, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) blade.spectral_dmp_mat(i, j) = 10.0 * i + j;
    auto& ref = system_data::opstate_mat(0).tcelas;
    for (int j = 1; j <= system_data::ndofs; ++j)
        for (int i = 1; i <= system_data::ndofs; ++i) ref(i, j) = 0.5;
    int iop = 1;
    smm::setup_structural_matrices_3b(iop);
    const auto& c = system_data::opstate_mat(1).tcelas;
    const int r0 = blade.idof_first + blade.nbear;
    EXPECT_EQ(r0, 28);
    EXPECT_EQ(c(r0, r0), 11.0);
    EXPECT_EQ(c(r0 + 2, r0 + 1), 32.0);
    EXPECT_EQ(c(r0 + 20 + 2, r0 + 20 + 1), 16.0);
    EXPECT_EQ(c(r0 + 40 + 2, r0 + 40 + 1), 16.0);
    EXPECT_EQ(c(r0 - 1, r0), 0.5);          // the bearing keeps the copy
    EXPECT_EQ(c(r0 + 20, r0), 0.5);         // between the blocks: untouched
    EXPECT_FALSE(quenmarglobals::error_flag);
    // A body still to be computed gets its matrix once; later points reuse it.
    blade.update_spectral_dmp = true;
    blade.log_decrements(1) = 2.0;
    system_data::opstate_mat(1).setup_done = false;
    smm::setup_structural_matrices_3b(iop);
    EXPECT_FALSE(blade.update_spectral_dmp);
    EXPECT_NE(blade.spectral_dmp_mat(1, 1), 11.0);
    EXPECT_EQ(c(r0, r0), blade.spectral_dmp_mat(1, 1));
    blade.spectral_dmp_mat(1, 1) = 99.0;
    system_data::opstate_mat(1).setup_done = false;
    smm::setup_structural_matrices_3b(iop);
    EXPECT_EQ(c(r0, r0), 99.0);
}

TEST_F(SetUp, GeneratorDofAndAShaftEndingInABodyWithoutElements) {
    test_support::build_analysis_model({{{0, 1, 2.0}}, {{1, 1, 1.5}, {1, 0, 1.0}}, {{1, 1, 1.0}}}, 1);
    auto& s3 = model_data::substructure(3);
    s3.nextra_copies = 2;
    system_data::ndofs3 = system_data::ndofs = model_data::ndofs_global + 2 * s3.ndofs;
    system_data::opstate_mat.deallocate();
    system_data::opstate_mat.allocate(bnd{0, 1});
    uniform_elements_in_unturned_substructures();
    system_data::nbearings = 3;
    for (int iop = 0; iop <= 1; ++iop) model_kinematics_mod::element_position_rotation(iop);
    model_translator_mod::allocate_matrices();
    system_data::rayleigh_damp_calculated = true;
    model_data::idof_gen_global = 7;
    quenmarglobals::error_flag = false;
    int iop = 1;
    smm::setup_structural_matrices_3b(iop);
    const auto& tm = system_data::opstate_mat(1).tm;
    // The shaft's last DOF is the bearing of its element-less last body.
    EXPECT_EQ(model_data::substructure(2).idof_last, 14);
    EXPECT_EQ(s3.opstate(1).rotor_inertia, tm(14, 14));
    EXPECT_EQ(s3.opstate(1).generator_inertia, tm(7, 7));
    EXPECT_GT(tm(7, 7), 0.0);
}

// ------------------------------------------------ external systems

// Attachment blocks and internal DOFs of a system of ndof DOFs, entries
// distinct by matrix.
void external_system(esys_type& es, int ndof, double base) {
    es.ndof = ndof;
    es.name = "sys" + std::to_string(ndof);
    for (auto* m : {&es.meff, &es.ceff, &es.keff}) m->allocate(ndof, ndof);
    for (int j = 1; j <= ndof; ++j)
        for (int i = 1; i <= ndof; ++i) {
            es.meff(i, j) = base + 100.0 * i + j;
            es.ceff(i, j) = 2.0 * (base + 100.0 * i + j);
            es.keff(i, j) = 3.0 * (base + 100.0 * i + j);
        }
}

TEST_F(SetUp, ExternalSystemsOnTheBaseAndTheirInternalDofs) {
    small_turbine(5);
    esys::nesys = 2;
    esys::esyss.allocate(2);
    external_system(esys::esyss(1), 8, 0.0);
    external_system(esys::esyss(2), 9, 5000.0);
    // The structure's own share, without the systems.
    int iop = 1;
    esys::nesys = 0;
    smm::setup_structural_matrices_3b(iop);
    auto& op = system_data::opstate_mat(1);
    const auto tm0 = op.tm, tc0 = op.tc, tk0 = op.tkelas, tcel0 = op.tcelas;
    esys::nesys = 2;
    op.setup_done = op.full_model_done = false;
    smm::setup_structural_matrices_3b(iop);
    const double s[7] = {0.0, -1.0, 1.0, -1.0, -1.0, 1.0, -1.0};
    const int n3 = system_data::ndofs3;
    for (int q = 1; q <= 6; ++q)
        for (int p = 1; p <= 6; ++p) {
            const double m = s[p] * s[q] * (esys::esyss(1).meff(p, q) + esys::esyss(2).meff(p, q));
            EXPECT_NEAR(op.tm(p, q) - tm0(p, q), m, 1e-9) << p << "," << q;
            EXPECT_NEAR(op.tc(p, q) - tc0(p, q), 2.0 * m, 1e-9);
            EXPECT_NEAR(op.tkelas(p, q) - tk0(p, q), 3.0 * m, 1e-6);
            EXPECT_EQ(op.tcelas(p, q), tcel0(p, q));
        }
    // Entry (1,3) keeps its sign, (1,2) changes it.
    EXPECT_GT(op.tm(1, 3) - tm0(1, 3), 0.0);
    EXPECT_LT(op.tm(1, 2) - tm0(1, 2), 0.0);
    EXPECT_GT(op.tm(2, 5) - tm0(2, 5), 0.0);
    EXPECT_LT(op.tm(1, 5) - tm0(1, 5), 0.0);
    // Internal DOFs: the first system's at n3+1, n3+2, the second's n3+3..n3+5;
    // couplings with the attachment sign on the attachment side.
    const auto& m1 = esys::esyss(1).meff;
    const auto& m2 = esys::esyss(2).meff;
    EXPECT_EQ(op.tm(n3 + 2, n3 + 1), m1(8, 7));
    EXPECT_EQ(op.tm(n3 + 5, n3 + 3), m2(9, 7));
    EXPECT_EQ(op.tm(n3 + 3, n3 + 2), 0.0);
    EXPECT_EQ(op.tm(1, n3 + 2), -m1(1, 8));
    EXPECT_EQ(op.tm(2, n3 + 4), m2(2, 8));
    EXPECT_EQ(op.tm(n3 + 4, 3), -m2(8, 3));
    EXPECT_EQ(op.tkelas(n3 + 1, 5), 3.0 * m1(7, 5));
    EXPECT_EQ(op.tc(6, n3 + 5), -2.0 * m2(6, 9));
    EXPECT_EQ(op.tk(1, n3 + 1), 0.0);
    EXPECT_FALSE(quenmarglobals::error_flag);
    // A blade-only set-up leaves them out.
    system_data::blade_only = true;
    smm::setup_structural_matrices_3b(iop = 2);
    const auto& op2 = system_data::opstate_mat(2);
    for (int j = 1; j <= system_data::ndofs; ++j)
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(op2.tm(i, j), 0.0);
}

TEST_F(SetUp, AnExternalSystemWithFewerThanSixDofsIsRefused) {
    small_turbine();
    esys::nesys = 1;
    esys::esyss.allocate(1);
    external_system(esys::esyss(1), 5, 0.0);
    int iop = 1;
    smm::setup_structural_matrices_3b(iop);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(log.count("Error: external system sys5 "), 1);
}

TEST_F(SetUp, WithoutAGroundFixTheBaseBlocksAreCleared) {
    small_turbine();
    system_data::groundfixedsubstructure = false;
    int iop = 1;
    smm::setup_structural_matrices_3b(iop);
    const auto& op = system_data::opstate_mat(1);
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(op.tc(i, j), 0.0);
            EXPECT_EQ(op.tk(i, j), 0.0);
            EXPECT_EQ(op.tkelas(i, j), 0.0);
        }
    EXPECT_GT(op.tm(1, 1), 0.0);
    EXPECT_GT(op.tkelas(7, 7), 0.0);
}

TEST_F(SetUp, HydrodynamicAddedMassOfAGroundFixedBody) {
    small_turbine();
    auto& tower = model_data::substructure(1).body_data(1);
    int iop = 1;
    smm::setup_structural_matrices_3b(iop);
    auto& op = system_data::opstate_mat(1);
    const auto tm0 = op.tm;
    tower.has_mhyd = true;
    tower.mhyd_mat.allocate(12, 12);
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 12; ++i) tower.mhyd_mat(i, j) = (i == j ? 50.0 : 0.0) + 1.0 / (i + j);
    op.setup_done = op.full_model_done = false;
    smm::setup_structural_matrices_3b(iop);
    const auto& l = model_data::substructure(1).opstate(1).body_kine(1).linear_motion_mat_full;
    double lnorm = 0.0;
    for (int j = 1; j <= 12; ++j)
        for (int i = 1; i <= 12; ++i) {
            double want = 0.0;
            for (int a = 1; a <= 12; ++a)
                for (int b = 1; b <= 12; ++b) want += l(a, i) * tower.mhyd_mat(a, b) * l(b, j);
            EXPECT_NEAR(op.tm(i, j) - tm0(i, j), want, 1e-9) << i << "," << j;
            lnorm += std::abs(l(i, j));
        }
    EXPECT_GT(lnorm, 0.0);
    EXPECT_EQ(op.tm(13, 13), tm0(13, 13));
}

}  // namespace
