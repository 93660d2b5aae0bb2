// Section matrices of the beam elements: section stiffness, inertia of a pair
// of degrees of freedom on the three kinds of substructure against explicit
// sums over point masses and blades, the steady centrifugal force of a blade
// section and the section aerodynamic force terms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_section_matrices_mod.h"
#include "model/modules/utils.h"
#include "tests/support/test_files.h"

namespace {

namespace sm = model_section_matrices_mod;
using misc_mat_fcn_mod::dotproduct;
using utils::matmul;

// Deterministic filler values.
double val(int seed, int k) { return std::sin(1.37 * seed + 0.61 * k * k + 0.3 * k); }
vec3 vfill(int seed) { return vec3{val(seed, 1), val(seed, 2), val(seed, 3)}; }
mat33 mfill(int seed) {
    mat33 m;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) m(i, j) = val(seed, 3 * j + i);
    return m;
}
vec3 vsum(const vec3& a, const vec3& b) { return vec3{a(1) + b(1), a(2) + b(2), a(3) + b(3)}; }

section_kine_type filled_record() {
    section_kine_type a;
    a.t0 = misc_mat_fcn_mod::rotation_matrix(utils::vec_norm(vec3{0.3, -1.0, 0.5}), 0.8);
    a.r1 = vfill(1);
    a.t1 = misc_mat_fcn_mod::rotation_matrix(utils::vec_norm(vec3{1.0, 0.2, -0.4}), -0.6);
    a.dphidxi = vfill(2);
    a.dr0dxi = vfill(3);
    a.dr0dxj = vfill(4);
    a.dt0dxi = mfill(5);
    a.dt0dxj = mfill(6);
    a.dr1dxi = vfill(7);
    a.dr1dxj = vfill(8);
    a.dt1dxi = mfill(9);
    a.dt1dxj = mfill(10);
    a.ddr0dxidxj = vfill(11);
    a.ddr1dxidxj = vfill(12);
    a.ddt1dxidxj = mfill(13);
    return a;
}

// A section as a few point masses in its plane, and the element whose mass
// data have the same moments.
struct point_mass {
    double m;
    double x;
    double y;
};
const std::vector<point_mass> section_points{{2.0, 0.3, -0.1}, {1.5, -0.2, 0.4}, {0.7, 0.5, 0.25}};

element_data_type element_of(const std::vector<point_mass>& pts) {
    element_data_type e;
    double mu = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (const auto& p : pts) {
        mu += p.m;
        sx += p.m * p.x;
        sy += p.m * p.y;
        sxx += p.m * p.x * p.x;
        syy += p.m * p.y * p.y;
        sxy += p.m * p.x * p.y;
    }
    e.mass_per_length = mu;
    e.x_cg = sx / mu;
    e.y_cg = sy / mu;
    e.ri_y = std::sqrt(sxx / mu);
    e.ri_x = std::sqrt(syy / mu);
    e.inertia_axis_angle = 0.5 * std::atan(2.0 * (sxy / mu) / (sxx / mu - syy / mu));
    return e;
}

// Motion of the section point s for a DOF of kind 1 (frame) or 2 (section).
vec3 motion(const section_kine_type& a, bool frame_i, bool i_side, const vec3& s, const mat33& psi = constants::i_3) {
    const vec3 ts = vsum(a.r1, matmul(a.t1, s));
    if (frame_i) {
        const vec3& dr0 = i_side ? a.dr0dxi : a.dr0dxj;
        const mat33& dt0 = i_side ? a.dt0dxi : a.dt0dxj;
        return vsum(dr0, matmul(dt0, matmul(psi, ts)));
    }
    const vec3& dr1 = i_side ? a.dr1dxi : a.dr1dxj;
    const mat33& dt1 = i_side ? a.dt1dxi : a.dt1dxj;
    return matmul(a.t0, matmul(psi, vsum(dr1, matmul(dt1, s))));
}

mat33 azimuth(double psi) {
    mat33 r;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i)
            r(i, j) = constants::a0(i, j) + constants::a1(i, j) * std::cos(psi) + constants::b1(i, j) * std::sin(psi);
    return r;
}
mat33 azimuth_rate(double psi) {
    mat33 r;
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) r(i, j) = -constants::a1(i, j) * std::sin(psi) + constants::b1(i, j) * std::cos(psi);
    return r;
}
const double blade_azimuths[3] = {0.0, 2.0 * M_PI / 3.0, 4.0 * M_PI / 3.0};

// ----------------------------------------------------------------- stiffness

element_data_type uncoupled_section() {
    element_data_type e;
    e.e_mod = 2.0e11;
    e.g_mod = 8.0e10;
    e.i_x = 2.0e-4;
    e.i_y = 3.0e-4;
    e.i_z = 4.0e-4;
    e.k_x = 0.6;
    e.k_y = 0.7;
    e.area = 0.05;
    return e;
}

// Index of K(i, j), i <= j, in the upper triangle stored by rows.
int upper(int i, int j) {
    int k = 0;
    for (int r = 1; r < i; ++r) k += 7 - r;
    return k + j - i + 1;
}

TEST(SectionStiffness, UncoupledDiagonalAndFullyPopulatedEquivalent) {
    const element_data_type u = uncoupled_section();
    mat66 k1, k2, ka;
    k1.fill(9.0);
    k2.fill(9.0);
    ka.fill(9.0);
    sm::potential_energy_mat(u, k1, k2, ka);
    const double gax = 0.6 * 8.0e10 * 0.05, gay = 0.7 * 8.0e10 * 0.05;
    const double diag[6] = {gax, gay, 2.0e11 * 0.05, 2.0e11 * 2.0e-4, 2.0e11 * 3.0e-4, 8.0e10 * 4.0e-4};
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) EXPECT_EQ(k1(i, j), i == j ? diag[i - 1] : 0.0);
    EXPECT_EQ(k2(4, 4), gay);
    EXPECT_EQ(k2(5, 5), gax);
    EXPECT_EQ(ka(2, 4), gay);
    EXPECT_EQ(ka(1, 5), -gax);
    // The same diagonal as a fully populated section gives the same three
    // matrices; the beam model chooses which data are read.
    element_data_type f = u;
    f.beam_model = 1.0;
    for (int i = 1; i <= 6; ++i) f.stiffness_fpm(upper(i, i)) = diag[i - 1];
    f.e_mod = 1.0;
    mat66 f1, f2, fa;
    sm::potential_energy_mat(f, f1, f2, fa);
    EXPECT_EQ(f1, k1);
    EXPECT_EQ(f2, k2);
    EXPECT_EQ(fa, ka);
    element_data_type u2 = u;
    u2.stiffness_fpm(upper(1, 2)) = 1e9;
    sm::potential_energy_mat(u2, f1, f2, fa);
    EXPECT_EQ(f1, k1);
}

TEST(SectionStiffness, FullyPopulatedCouplingIsStransposedKS) {
    element_data_type f;
    f.beam_model = 1.0;
    for (int i = 1; i <= 6; ++i)
        for (int j = i; j <= 6; ++j) f.stiffness_fpm(upper(i, j)) = (i == j ? 10.0 * i : 0.1 * (i + 2 * j));
    mat66 k1, k2, ka;
    sm::potential_energy_mat(f, k1, k2, ka);
    const double k12 = 0.1 * (1 + 4);
    EXPECT_EQ(k2(4, 5), -k12);
    EXPECT_EQ(k2(5, 4), -k12);
    EXPECT_EQ(ka(1, 4), k12);
    EXPECT_EQ(ka(2, 5), -k12);
    // Against S^T K S and K S formed in full.
    mat66 s;
    s(1, 5) = -1.0;
    s(2, 4) = 1.0;
    for (int j = 1; j <= 6; ++j)
        for (int i = 1; i <= 6; ++i) {
            EXPECT_EQ(k1(i, j), k1(j, i));
            double ks = 0.0, sks = 0.0;
            for (int l = 1; l <= 6; ++l) {
                ks += k1(i, l) * s(l, j);
                for (int m = 1; m <= 6; ++m) sks += s(l, i) * k1(l, m) * s(m, j);
            }
            EXPECT_DOUBLE_EQ(ka(i, j), ks);
            EXPECT_DOUBLE_EQ(k2(i, j), sks);
        }
}

TEST(SectionStiffness, UnknownBeamModelWarnsAtEveryCall) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    element_data_type e = uncoupled_section();
    mat66 k1, k2, ka, u1, u2, ua;
    sm::potential_energy_mat_ucpl(e, u1, u2, ua);
    for (double bm : {2.0, 0.5}) {
        e.beam_model = bm;
        sm::potential_energy_mat(e, k1, k2, ka);
        EXPECT_EQ(k1, u1);
        EXPECT_EQ(ka, ua);
    }
    EXPECT_EQ(log.count("Warning: beam model can only be 0 (original) or 1 (FPM). Using original.\n"), 2);
}

// ------------------------------------------- inertia, substructures 1 and 2

TEST(SectionInertia, GroundFixedSectionIsTheSumOverItsMaterial) {
    const element_data_type e = element_of(section_points);
    const section_kine_type a = filled_record();
    for (auto [ki, kj] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 2}}) {
        double m_ij = 0.0;
        sm::sect_inertia_mat_ground_fixed_body(a, e, m_ij, ki, kj);
        double want = 0.0;
        for (const auto& p : section_points) {
            const vec3 s{p.x, p.y, 0.0};
            want += p.m * dotproduct(motion(a, ki == 1, true, s), motion(a, kj == 1, false, s));
        }
        EXPECT_NEAR(m_ij, want, 1e-11 * (1 + std::abs(want))) << ki << kj;
    }
    // Pair (2,2) does not see the frame's orientation.
    section_kine_type b = a;
    b.t0 = constants::i_3;
    double m1 = 0, m2 = 0;
    sm::sect_inertia_mat_ground_fixed_body(a, e, m1, 2, 2);
    sm::sect_inertia_mat_ground_fixed_body(b, e, m2, 2, 2);
    EXPECT_NEAR(m1, m2, 1e-12);
    // Translating frame DOFs only: m dr0i . dr0j.
    section_kine_type t = a;
    t.dt0dxi.fill(0.0);
    t.dt0dxj.fill(0.0);
    sm::sect_inertia_mat_ground_fixed_body(t, e, m1, 1, 1);
    EXPECT_NEAR(m1, e.mass_per_length * dotproduct(a.dr0dxi, a.dr0dxj), 1e-12);
}

TEST(SectionInertia, AxisymmetricSectionIgnoresItsCentreOfGravity) {
    element_data_type e = element_of(section_points);
    const section_kine_type a = filled_record();
    double m1, g1, m2, g2, m0;
    sm::sect_inertia_mat_rotating_axissym_body(a, e, m1, g1, 1, 2);
    element_data_type c = e;
    c.x_cg = 0.0;
    c.y_cg = 0.0;
    sm::sect_inertia_mat_rotating_axissym_body(a, c, m2, g2, 1, 2);
    sm::sect_inertia_mat_ground_fixed_body(a, c, m0, 1, 2);
    EXPECT_EQ(m1, m2);
    EXPECT_EQ(g1, g2);
    EXPECT_NEAR(m1, m0, 1e-12);
    // Exchanging the DOFs of a pair turns the sign of the gyroscopic term only.
    section_kine_type s = a;
    std::swap(s.dr1dxi, s.dr1dxj);
    std::swap(s.dt1dxi, s.dt1dxj);
    double ma, ga, mb, gb;
    sm::sect_inertia_mat_rotating_axissym_body(a, e, ma, ga, 2, 2);
    sm::sect_inertia_mat_rotating_axissym_body(s, e, mb, gb, 2, 2);
    EXPECT_NEAR(ma, mb, 1e-12);
    EXPECT_NEAR(ga, -gb, 1e-12);
    EXPECT_NE(ga, 0.0);
    // A massless section gives nothing.
    element_data_type z = e;
    z.mass_per_length = 0.0;
    sm::sect_inertia_mat_rotating_axissym_body(a, z, ma, ga, 1, 1);
    EXPECT_EQ(ma, 0.0);
    EXPECT_EQ(ga, 0.0);
}

TEST(SectionInertia, ConcentratedMasses) {
    // A spin about the shaft axis: the axisymmetric mass gives I_zz as mass
    // coefficient; a translation gives the mass; the gyroscopic term of a spin
    // pair with a tilt is I_zz times the cross product.
    section_kine_type a;
    a.t0 = constants::i_3;
    a.t1 = constants::i_3;
    a.dt1dxi = utils::asymmat(vec3{0.0, 0.0, 1.0});
    a.dt1dxj = a.dt1dxi;
    mass_data_type m;
    m.mass = 50.0;
    m.inertia(1) = 7.0;
    m.inertia(2) = 8.0;
    m.inertia(3) = 3.0;
    double m_ij, g_ij;
    sm::mass_inertia_mat_rotating_axissym_body(a, m, m_ij, g_ij, 2, 2);
    EXPECT_DOUBLE_EQ(m_ij, 3.0);
    EXPECT_DOUBLE_EQ(g_ij, 0.0);
    // Tilts about x and y of the spinning mass couple by -I_zz.
    a.dt1dxi = utils::asymmat(vec3{1.0, 0.0, 0.0});
    a.dt1dxj = utils::asymmat(vec3{0.0, 1.0, 0.0});
    sm::mass_inertia_mat_rotating_axissym_body(a, m, m_ij, g_ij, 2, 2);
    EXPECT_DOUBLE_EQ(g_ij, -3.0);
    section_kine_type t;
    t.t0 = constants::i_3;
    t.dr0dxi = vec3{1.0, 0.0, 0.0};
    t.dr0dxj = vec3{1.0, 0.0, 0.0};
    m.position = vec3{0.2, 0.3, -0.1};
    sm::mass_inertia_mat_ground_fixed_body(t, m, m_ij, 1, 1);
    EXPECT_DOUBLE_EQ(m_ij, 50.0);
    // Ground-fixed mass spinning about x with an offset: M (oy^2 + oz^2) + I_xx.
    section_kine_type r;
    r.t0 = constants::i_3;
    r.t1 = constants::i_3;
    r.dt1dxi = utils::asymmat(vec3{1.0, 0.0, 0.0});
    r.dt1dxj = r.dt1dxi;
    sm::mass_inertia_mat_ground_fixed_body(r, m, m_ij, 2, 2);
    EXPECT_NEAR(m_ij, 50.0 * (0.09 + 0.01) + 7.0, 1e-12);
    // Rotations about x and about y couple by minus the product integral of
    // x y over the mass about the section point: -(M ox oy - I_xy), the same
    // whichever DOF of the pair comes first.
    r.dt1dxj = utils::asymmat(vec3{0.0, 1.0, 0.0});
    m.inertia(4) = 0.5;
    double mab, mba;
    sm::mass_inertia_mat_ground_fixed_body(r, m, mab, 2, 2);
    section_kine_type rs = r;
    std::swap(rs.dt1dxi, rs.dt1dxj);
    sm::mass_inertia_mat_ground_fixed_body(rs, m, mba, 2, 2);
    EXPECT_NEAR(mab, -(50.0 * 0.2 * 0.3 - 0.5), 1e-13);
    EXPECT_NEAR(mba, mab, 1e-13);
    // A mass without mass or moments gives nothing.
    mass_data_type z;
    sm::mass_inertia_mat_rotating_axissym_body(a, z, m_ij, g_ij, 2, 2);
    EXPECT_EQ(m_ij, 0.0);
    EXPECT_EQ(g_ij, 0.0);
}

TEST(SectionInertia, GroundFixedConcentratedMassIsTheSumOverItsMaterial) {
    // A lumpy mass away from the section point along all three axes: its mass,
    // centre and inertia tensor about the centre from a cloud of points, then
    // the coefficient of every kind of pair against the sum over the points.
    struct point {
        double m;
        vec3 s;
    };
    const std::vector<point> cloud{{3.0, vec3{1.2, 2.1, -0.4}},
                                   {2.0, vec3{0.7, 1.6, 0.3}},
                                   {1.5, vec3{1.5, 1.9, -0.9}},
                                   {0.8, vec3{0.9, 2.6, 0.1}}};
    mass_data_type md;
    vec3 c;
    for (const auto& p : cloud) {
        md.mass += p.m;
        for (int k = 1; k <= 3; ++k) c(k) += p.m * p.s(k);
    }
    for (int k = 1; k <= 3; ++k) c(k) /= md.mass;
    md.position = c;
    double j[4][4] = {};
    for (const auto& p : cloud)
        for (int k = 1; k <= 3; ++k)
            for (int l = 1; l <= 3; ++l) j[k][l] += p.m * (p.s(k) - c(k)) * (p.s(l) - c(l));
    md.inertia(1) = j[2][2] + j[3][3];
    md.inertia(2) = j[1][1] + j[3][3];
    md.inertia(3) = j[1][1] + j[2][2];
    md.inertia(4) = -j[1][2];
    md.inertia(5) = -j[1][3];
    md.inertia(6) = -j[2][3];
    const section_kine_type a = filled_record();
    for (auto [ki, kj] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 2}}) {
        double m_ij = 0.0;
        sm::mass_inertia_mat_ground_fixed_body(a, md, m_ij, ki, kj);
        double want = 0.0;
        for (const auto& p : cloud) want += p.m * dotproduct(motion(a, ki == 1, true, p.s), motion(a, kj == 1, false, p.s));
        EXPECT_NEAR(m_ij, want, 1e-11 * (1 + std::abs(want))) << ki << kj;
    }
    // The pair's coefficient does not depend on which DOF comes first.
    section_kine_type s = a;
    std::swap(s.dr1dxi, s.dr1dxj);
    std::swap(s.dt1dxi, s.dt1dxj);
    double mij = 0.0, mji = 0.0;
    sm::mass_inertia_mat_ground_fixed_body(a, md, mij, 2, 2);
    sm::mass_inertia_mat_ground_fixed_body(s, md, mji, 2, 2);
    EXPECT_NEAR(mij, mji, 1e-12 * (1 + std::abs(mij)));
}

// ------------------------------------------------------- blade sections

struct coleman_factors {
    double sym = system_data::coleman_sym_factor;
    double assym = system_data::coleman_assym_factor;
    double nb = system_data::dnblades;
    ~coleman_factors() {
        system_data::coleman_sym_factor = sym;
        system_data::coleman_assym_factor = assym;
        system_data::dnblades = nb;
    }
};

TEST(BladeSectionInertia, FramePairsAreTheSumOverThreeBlades) {
    coleman_factors keep;
    system_data::coleman_sym_factor = 3.0;
    system_data::coleman_assym_factor = 0.5;
    const element_data_type e = element_of(section_points);
    const section_kine_type a = filled_record();
    mat33 mb, gb, sb;
    sm::sect_inertia_mat_rotating_3bladed_body(a, e, mb, gb, sb, 1, 1);
    double m = 0.0, g = 0.0;
    for (double psi : blade_azimuths)
        for (const auto& p : section_points) {
            const vec3 s{p.x, p.y, 0.0};
            const vec3 ts = vsum(a.r1, matmul(a.t1, s));
            const vec3 ui = vsum(a.dr0dxi, matmul(a.dt0dxi, matmul(azimuth(psi), ts)));
            const vec3 uj = vsum(a.dr0dxj, matmul(a.dt0dxj, matmul(azimuth(psi), ts)));
            m += p.m * dotproduct(ui, uj);
            // Coriolis coupling through the turning of the blade points.
            g += p.m * (dotproduct(matmul(a.dt0dxi, matmul(azimuth(psi), ts)),
                                   matmul(a.dt0dxj, matmul(azimuth_rate(psi), ts))) -
                        dotproduct(matmul(a.dt0dxi, matmul(azimuth_rate(psi), ts)),
                                   matmul(a.dt0dxj, matmul(azimuth(psi), ts))));
        }
    EXPECT_NEAR(mb(1, 1), m, 1e-11 * (1 + std::abs(m)));
    EXPECT_NEAR(gb(1, 1), g, 1e-11 * (1 + std::abs(g)));
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(sb(i, j), 0.0);
            if (i + j > 2) {
                EXPECT_EQ(mb(i, j), 0.0);
            }
        }
    // Frame and blade DOF: component k of the blade DOF weighs blade b by
    // 1, cos and sin of its azimuth; the rotor's position is averaged out
    // (the three-blade sums keep a third harmonic of it).
    sm::sect_inertia_mat_rotating_3bladed_body(a, e, mb, gb, sb, 1, 2);
    for (int k = 1; k <= 3; ++k) {
        double want = 0.0;
        for (int r = 0; r < 4; ++r)
        for (double psi_b : blade_azimuths) {
            const double psi = psi_b + r * M_PI / 6.0;
            const double wk = k == 1 ? 1.0 : (k == 2 ? std::cos(psi) : std::sin(psi));
            for (const auto& p : section_points) {
                const vec3 s{p.x, p.y, 0.0};
                want += 0.25 * wk * p.m *
                        dotproduct(motion(a, true, true, s, azimuth(psi)), motion(a, false, false, s, azimuth(psi)));
            }
        }
        EXPECT_NEAR(mb(1, k), want, 1e-11 * (1 + std::abs(want))) << k;
    }
    for (int j = 1; j <= 3; ++j)
        for (int i = 2; i <= 3; ++i) EXPECT_EQ(mb(i, j), 0.0);
    // A frame that only translates: N mu dr0i.dr0j and no Coriolis term.
    section_kine_type t = a;
    t.dt0dxi.fill(0.0);
    t.dt0dxj.fill(0.0);
    sm::sect_inertia_mat_rotating_3bladed_body(t, e, mb, gb, sb, 1, 1);
    EXPECT_NEAR(mb(1, 1), 3.0 * e.mass_per_length * dotproduct(a.dr0dxi, a.dr0dxj), 1e-12);
    EXPECT_EQ(gb(1, 1), 0.0);
}

TEST(BladeSectionInertia, BladePairsInMultiBladeCoordinates) {
    coleman_factors keep;
    system_data::coleman_sym_factor = 3.0;
    const element_data_type e = element_of(section_points);
    const section_kine_type a = filled_record();
    mat33 mb, gb, sb;
    sm::sect_inertia_mat_rotating_3bladed_body(a, e, mb, gb, sb, 2, 2);
    double m = 0.0;
    for (const auto& p : section_points) {
        const vec3 s{p.x, p.y, 0.0};
        m += p.m * dotproduct(vsum(a.dr1dxi, matmul(a.dt1dxi, s)), vsum(a.dr1dxj, matmul(a.dt1dxj, s)));
    }
    EXPECT_NEAR(mb(1, 1), 3.0 * m, 1e-11);
    EXPECT_NEAR(mb(2, 2), 0.5 * mb(1, 1), 1e-13);
    EXPECT_EQ(mb(2, 2), mb(3, 3));
    EXPECT_NEAR(gb(2, 2), 0.5 * gb(1, 1), 1e-13);
    EXPECT_EQ(gb(2, 2), sb(2, 3));
    EXPECT_EQ(gb(2, 3), mb(1, 1));
    EXPECT_NEAR(sb(2, 2), 0.5 * sb(1, 1) - 0.5 * mb(1, 1), 1e-12);
    EXPECT_EQ(mb(1, 2), 0.0);
    EXPECT_EQ(gb(1, 3), 0.0);
    // Independent of the frame, of the frame derivatives and of the cosine
    // factor; any blade kind above 1 alike; (2,1) gives nothing.
    section_kine_type b = a;
    b.t0 = constants::i_3;
    b.dt0dxi.fill(0.0);
    b.dr0dxj = vec3{};
    system_data::coleman_assym_factor = 0.3;
    mat33 mb2, gb2, sb2;
    sm::sect_inertia_mat_rotating_3bladed_body(b, e, mb2, gb2, sb2, 2, 5);
    system_data::coleman_assym_factor = 0.5;
    EXPECT_EQ(mb2, mb);
    EXPECT_EQ(gb2, gb);
    EXPECT_EQ(sb2, sb);
    sm::sect_inertia_mat_rotating_3bladed_body(a, e, mb2, gb2, sb2, 2, 1);
    EXPECT_EQ(mb2, mat33{});
    EXPECT_EQ(gb2, mat33{});
    EXPECT_EQ(sb2, mat33{});
    // Second derivatives alone give the centrifugal stiffening only.
    section_kine_type c = a;
    c.dr1dxi = vec3{};
    c.dr1dxj = vec3{};
    c.dt1dxi.fill(0.0);
    c.dt1dxj.fill(0.0);
    sm::sect_inertia_mat_rotating_3bladed_body(c, e, mb, gb, sb, 2, 2);
    double cc = 0.0;
    for (const auto& p : section_points) {
        const vec3 s{p.x, p.y, 0.0};
        cc += p.m * dotproduct(vsum(c.ddr1dxidxj, matmul(c.ddt1dxidxj, s)),
                               matmul(constants::a1, vsum(c.r1, matmul(c.t1, s))));
    }
    EXPECT_NEAR(sb(1, 1), -3.0 * cc, 1e-11);
    EXPECT_NEAR(sb(2, 2), 0.5 * sb(1, 1), 1e-12);
    EXPECT_EQ(mb, mat33{});
    EXPECT_EQ(gb, mat33{});
    EXPECT_EQ(sb(2, 3), 0.0);
}

TEST(BladeSectionInertia, ProductsSharedByThePointAndItsDofsServeEveryPair) {
    // The products of each DOF and of the point are worked out once and used
    // for every pair they are in: each pair gets what the pair routine gives,
    // and its mass, gyroscopic and centrifugal coefficients are the sums over
    // the section's material points.
    coleman_factors keep;
    system_data::coleman_sym_factor = 3.0;
    const element_data_type e = element_of(section_points);
    section_kine_type a = filled_record();
    const vec3 dr[3] = {vfill(21), vfill(22), vfill(23)};
    const mat33 dt[3] = {mfill(24), mfill(25), mfill(26)};
    const sm::blade_point_weights point = sm::blade_point_weights_of(a, e);
    std::vector<sm::blade_dof_weights> dof;
    for (int k = 0; k < 3; ++k) dof.push_back(sm::blade_dof_weights_of(dr[k], dt[k]));
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i <= j; ++i) {
            SCOPED_TRACE(testing::Message() << "pair " << i << ", " << j);
            a.dr1dxi = dr[i];
            a.dt1dxi = dt[i];
            a.dr1dxj = dr[j];
            a.dt1dxj = dt[j];
            a.ddr1dxidxj = vfill(30 + 3 * i + j);
            a.ddt1dxidxj = mfill(40 + 3 * i + j);
            mat33 mb, gb, sb, mb1, gb1, sb1;
            sm::sect_inertia_mat_blade_pair(a, point, dof[static_cast<std::size_t>(i)],
                                            dof[static_cast<std::size_t>(j)], mb, gb, sb);
            sm::sect_inertia_mat_rotating_3bladed_body(a, e, mb1, gb1, sb1, 2, 2);
            EXPECT_EQ(mb, mb1);
            EXPECT_EQ(gb, gb1);
            EXPECT_EQ(sb, sb1);
            double m = 0.0, g = 0.0, c = 0.0;
            for (const auto& p : section_points) {
                const vec3 s{p.x, p.y, 0.0};
                const vec3 ui = vsum(a.dr1dxi, matmul(a.dt1dxi, s));
                const vec3 uj = vsum(a.dr1dxj, matmul(a.dt1dxj, s));
                m += p.m * dotproduct(ui, uj);
                g += p.m * dotproduct(ui, matmul(constants::b1, uj));
                c += p.m * (dotproduct(ui, matmul(constants::a1, uj)) +
                            dotproduct(vsum(a.ddr1dxidxj, matmul(a.ddt1dxidxj, s)),
                                       matmul(constants::a1, vsum(a.r1, matmul(a.t1, s)))));
            }
            EXPECT_NEAR(mb(1, 1), 3.0 * m, 1e-11);
            EXPECT_NEAR(gb(1, 1), 6.0 * g, 1e-11);
            EXPECT_NEAR(sb(1, 1), -3.0 * c, 1e-11);
        }
}

TEST(BladeSectionInertia, PairsAsBilinearFormsOfTheSectionFields) {
    // With the fields of a DOF as the 9-vector (dr1, dt1 columns 1 and 2),
    // each blade term of a pair is f_i^T G f_j under its weight, and the pose
    // term dd_ij^T z: both against the sums over the section's material points.
    const element_data_type e = element_of(section_points);
    section_kine_type a = filled_record();
    const sm::blade_point_weights point = sm::blade_point_weights_of(a, e);
    double g[9 * 27], z[9];
    sm::blade_pair_field_weights(point, g);
    sm::blade_pair_pose_weight(point, z);
    auto fields = [](const vec3& dr, const mat33& dt) {
        std::vector<double> f(9);
        for (int r = 1; r <= 3; ++r) {
            f[static_cast<std::size_t>(r - 1)] = dr(r);
            f[static_cast<std::size_t>(r + 2)] = dt(r, 1);
            f[static_cast<std::size_t>(r + 5)] = dt(r, 2);
        }
        return f;
    };
    const vec3 dri = vfill(21), drj = vfill(22), ddr = vfill(30);
    const mat33 dti = mfill(24), dtj = mfill(25), ddt = mfill(40);
    const auto fi = fields(dri, dti), fj = fields(drj, dtj), dd = fields(ddr, ddt);
    double form[3] = {0.0, 0.0, 0.0}, pose = 0.0;
    for (int w = 0; w < 3; ++w)
        for (int c = 0; c < 9; ++c)
            for (int r = 0; r < 9; ++r)
                form[w] += fi[static_cast<std::size_t>(r)] * g[81 * w + r + 9 * c] * fj[static_cast<std::size_t>(c)];
    for (std::size_t r = 0; r < 9; ++r) pose += dd[r] * z[r];
    double m = 0.0, gy = 0.0, c1 = 0.0, c2 = 0.0;
    for (const auto& p : section_points) {
        const vec3 s{p.x, p.y, 0.0};
        const vec3 ui = vsum(dri, matmul(dti, s));
        const vec3 uj = vsum(drj, matmul(dtj, s));
        m += p.m * dotproduct(ui, uj);
        gy += p.m * dotproduct(ui, matmul(constants::b1, uj));
        c1 += p.m * dotproduct(ui, matmul(constants::a1, uj));
        c2 += p.m * dotproduct(vsum(ddr, matmul(ddt, s)), matmul(constants::a1, vsum(a.r1, matmul(a.t1, s))));
    }
    EXPECT_NEAR(form[0], m, 1e-11 * std::abs(m));
    EXPECT_NEAR(form[1], gy, 1e-11 * std::abs(gy));
    EXPECT_NEAR(form[2], c1, 1e-11 * std::abs(c1));
    EXPECT_NEAR(pose, c2, 1e-11 * std::abs(c2));
    EXPECT_NE(gy, 0.0);
}

TEST(BladeSectionInertia, FrameAndBladePairsAsRowsOnTheBladeFields) {
    // The rows of a frame DOF dotted with the blade DOF's section fields give
    // the blocks of the pair routine for a frame DOF and a blade DOF.
    coleman_factors keep;
    system_data::coleman_sym_factor = 3.0;
    system_data::coleman_assym_factor = 0.5;
    const element_data_type e = element_of(section_points);
    section_kine_type a = filled_record();
    a.dr1dxj = vfill(22);
    a.dt1dxj = mfill(25);
    mat33 mb, gb, sb;
    sm::sect_inertia_mat_rotating_3bladed_body(a, e, mb, gb, sb, 1, 2);
    double rows[6 * 9];
    sm::blade_frame_pair_rows(a, sm::blade_point_weights_of(a, e), rows, 6);
    double f[9];
    for (int r = 1; r <= 3; ++r) {
        f[r - 1] = a.dr1dxj(r);
        f[r + 2] = a.dt1dxj(r, 1);
        f[r + 5] = a.dt1dxj(r, 2);
    }
    for (int k = 1; k <= 6; ++k) {
        double v = 0.0;
        for (int c = 0; c < 9; ++c) v += rows[k - 1 + 6 * c] * f[c];
        const double want = k <= 3 ? mb(1, k) : gb(1, k - 3);
        EXPECT_NEAR(v, want, 1e-11 * std::max(1.0, std::abs(want))) << "block " << k;
    }
    EXPECT_NE(gb(1, 1), 0.0);
    EXPECT_NE(mb(1, 2), 0.0);
}

TEST(BladeSectionInertia, SteadyCentrifugalForce) {
    const element_data_type e = element_of(section_points);
    const section_kine_type a = filled_record();
    double f;
    sm::sect_inertia_force_rotating_3bladed_body(a, e, f);
    double want = 0.0;
    for (const auto& p : section_points) {
        const vec3 s{p.x, p.y, 0.0};
        want += p.m * dotproduct(matmul(constants::a1, vsum(a.r1, matmul(a.t1, s))), vsum(a.dr1dxj, matmul(a.dt1dxj, s)));
    }
    EXPECT_NEAR(f, want, 1e-12);
    section_kine_type z = a;
    z.dr1dxj = vec3{};
    z.dt1dxj.fill(0.0);
    sm::sect_inertia_force_rotating_3bladed_body(z, e, f);
    EXPECT_EQ(f, 0.0);
}

// ----------------------------------------------------- aerodynamic terms

TEST(SectionAerodynamics, SteadyForceOfAFrameDofIsTheSumOverThreeBlades) {
    coleman_factors keep;
    system_data::coleman_sym_factor = 3.0;
    system_data::coleman_assym_factor = 0.5;
    system_data::dnblades = 3.0;
    const section_kine_type a = filled_record();
    const vec3 f0{120.0, -40.0, 15.0};
    const double m0 = 35.0;
    double q0;
    sm::sect_steady_aerodynamic_forces(a, f0, 0.0, q0, 1);
    double want = 0.0, moment = 0.0;
    const vec3 e3{a.t1(1, 3), a.t1(2, 3), a.t1(3, 3)};
    for (double psi : blade_azimuths) {
        want += dotproduct(matmul(a.t0, matmul(azimuth(psi), f0)),
                           vsum(a.dr0dxi, matmul(a.dt0dxi, matmul(azimuth(psi), a.r1))));
        moment += m0 * dotproduct(a.dphidxi, matmul(azimuth(psi), e3));
    }
    EXPECT_NEAR(q0, want, 1e-10);
    double qm;
    sm::sect_steady_aerodynamic_forces(a, f0, m0, qm, 1);
    EXPECT_NEAR(qm - q0, moment, 1e-10);
    // A blade DOF without section rotation: dr1/dxi . F0.
    section_kine_type b = a;
    b.dphidxi = vec3{};
    sm::sect_steady_aerodynamic_forces(b, f0, m0, q0, 2);
    EXPECT_NEAR(q0, dotproduct(a.dr1dxi, f0), 1e-12);
    // Two blades counted on a three-bladed transformation scale by nb / cs.
    system_data::dnblades = 2.0;
    sm::sect_steady_aerodynamic_forces(b, f0, m0, qm, 2);
    EXPECT_NEAR(qm, 2.0 / 3.0 * q0, 1e-12);
}

TEST(SectionAerodynamics, BlocksKeepTheirLowerTriangleZero) {
    coleman_factors keep;
    system_data::coleman_sym_factor = 2.0;  // the stiffness block keeps 3 and 1.5
    system_data::coleman_assym_factor = 0.5;
    const section_kine_type a = filled_record();
    const vec3 d0{1.0, 2.0, 3.0}, d1{-1.0, 0.5, 0.2}, d2{0.3, 0.3, -0.7};
    mat33 k;
    k.fill(7.0);
    sm::sect_aero_force(a, 2, d0, d1, d2, k);
    EXPECT_EQ(k(2, 1) + k(3, 1) + k(3, 2) + k(1, 2) + k(1, 3) + k(2, 3), 0.0);
    EXPECT_DOUBLE_EQ(k(2, 2), 0.5 * k(1, 1));
    mat33 k2;
    sm::sect_aero_force(a, 2, d0, vec3{9, 9, 9}, vec3{9, 9, 9}, k2);
    EXPECT_EQ(k, k2);
    const double e = dotproduct(vsum(matmul(a.t1, vec3{d0(1), d0(2), 0.0}), vec3{}), a.dr1dxi) +
                     d0(3) * dotproduct(a.dphidxi, vec3{a.t1(1, 3), a.t1(2, 3), a.t1(3, 3)});
    EXPECT_NEAR(k(1, 1), -2.0 * e, 1e-12);
    k.fill(7.0);
    sm::sect_aero_force(a, 1, d0, d1, d2, k);
    EXPECT_EQ(k(2, 1) + k(3, 1) + k(3, 2) + k(2, 2) + k(2, 3) + k(3, 3), 0.0);

    const vec3 f0{10.0, 20.0, -5.0};
    k.fill(7.0);
    sm::sect_steadyforce_tk(a, 2, 1, f0, k);
    EXPECT_EQ(k, mat33{});
    sm::sect_steadyforce_tk(a, 2, 2, f0, k);
    EXPECT_DOUBLE_EQ(k(1, 1), -3.0 * dotproduct(a.ddr1dxidxj, f0));
    EXPECT_DOUBLE_EQ(k(2, 2), 0.5 * k(1, 1));
    EXPECT_EQ(k(3, 3), k(2, 2));
    sm::sect_steadyforce_tk(a, 1, 1, f0, k);
    EXPECT_DOUBLE_EQ(k(1, 1), -3.0 * dotproduct(utils::matmul_t(a.t0, a.ddr0dxidxj), f0));
    sm::sect_steadyforce_tk(a, 1, 2, f0, k);
    EXPECT_EQ(k(2, 1) + k(3, 1) + k(3, 2) + k(2, 2) + k(2, 3) + k(3, 3), 0.0);

    const vec3 mom{1.0, -2.0, 4.0};
    sm::bearing_moment(a, 1, 1, mom, k);
    EXPECT_DOUBLE_EQ(k(1, 1), dotproduct(a.dphidxi, mom));
    sm::bearing_moment(a, 2, 2, mom, k);
    EXPECT_DOUBLE_EQ(k(1, 1), 2.0 * dotproduct(a.dphidxi, mom));
    EXPECT_DOUBLE_EQ(k(2, 2), 0.5 * k(1, 1));
    sm::bearing_moment(a, 1, 2, mom, k);
    EXPECT_DOUBLE_EQ(k(1, 1), 2.0 * dotproduct(a.dphidxi, matmul(matmul(a.t0, constants::a0), mom)));
    EXPECT_EQ(k(2, 1) + k(3, 1) + k(3, 2), 0.0);
}

}  // namespace
