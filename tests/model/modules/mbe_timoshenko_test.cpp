/*
 * Checks the inertia of a two-node beam element from its shape functions up to the mass blocks and
 * velocity loads of a moving body. An element is built once: section and geometry lead to the
 * shape integrals, which stay constant. Each update then combines these integrals with the elastic
 * coordinates q, their rates and the body's rotation and angular velocity. The rotation and
 * angular velocity are state of the module, so they must be set before an update and hold for the
 * updates that follow. Expected values come from closed forms, rigid motions, finite differences
 * and plain loops over the full integrals.
 */
#include "model/modules/mbe_timoshenko.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "lapack_prototypes.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/fpm_timoshenko.h"
#include "model/modules/timoshenko.h"
#include "model/modules/utils.h"
#include "timoshenko_test_support.h"

namespace {

using mbe_timoshenko::mat3x12;
using mbe_timoshenko::mat3x6;
using mbe_timoshenko::mat6x12;
using timoshenko::mat12;

// The classic test section with its mass and radii of gyration.
element_section_type classic_section() {
    element_section_type s = timoshenko_test::classic_section();
    s.m = 120.0;
    s.ri_x = 0.08;
    s.ri_y = 0.05;
    return s;
}

mat33 rotation(double a, double b, double c) {
    // Rz(a) Ry(b) Rx(c).
    const vec3 phi{a, b, c};
    // The angles go to ev2amat in the order z, y, x, so rotation(0.4, -0.3, 1.1) turns by 1.1
    // about x first and by 0.4 about z last.
    mat33 r;
    utils::ev2amat(phi, r);
    return r;
}

// The columns of r are the element axes in body axes. The third one runs along the beam, so the
// vector r12 from end 1 to end 2 is l times that column and cannot disagree with the length.
element_geometry_type geometry(double l, const mat33& r, const vec3& r1) {
    element_geometry_type g;
    g.l = l;
    g.local_vec = r;
    g.r1 = r1;
    for (int i = 1; i <= 3; ++i) g.r12(i) = l * r(i, 3);
    return g;
}

farray<double, 2> matrix3(const mat33& m) {
    farray<double, 2> a;
    a.allocate(3, 3);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) a(i, j) = m(i, j);
    return a;
}
farray<double, 2> identity3() { return matrix3(utils::imat3()); }
// No entry is assigned here: the zeros come from allocate.
farray<double, 2> zero3() {
    farray<double, 2> a;
    a.allocate(3, 3);
    return a;
}

// The order matters. Section and geometry must be in place before the initialisation, and the FPM
// data must exist before the shape integrals, which read them when the flag is exactly 1. For
// other flags the FPM data stay empty and the classic interpolation is used.
body_element_type make_element(const element_section_type& s, const element_geometry_type& g) {
    body_element_type e;
    e.section = s;
    e.geometry = g;
    mbe_timoshenko::mbe_timoshenko_initialise(e, 3, 3, identity3(), identity3(), zero3());
    if (e.section.fpm_flag == 1.0) fpm_timoshenko::nbe_nitialise(e.section, e.geometry, e.fpm_data, e.id);
    mbe_timoshenko::createinertiashapeintegrals(e.geometry, e.section, e.fpm_data, e.inertia);
    return e;
}

// ---- Shape functions -------------------------------------------------------------------

TEST(BeamShapeFunctions, ClassicElementAtEndsAndMiddle) {
    element_section_type s = classic_section();
    s.xsc = 0.03;
    s.ysc = -0.02;
    const element_geometry_type g = geometry(2.0, utils::imat3(), vec3{});
    mat6x12 nz;
    // At the first end the six rows must return the six degrees of freedom of node 1, and at z = L
    // those of node 2 in columns 7 to 12. The shear centre offsets set above may couple bending
    // and twist inside the element, but not at its ends.
    mbe_timoshenko::getshapefunction_ori(0.0, s, g, nz);
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 12; ++c) EXPECT_NEAR(nz(r, c), r == c ? 1.0 : 0.0, 1e-15) << r << "," << c;
    mbe_timoshenko::getshapefunction_ori(2.0, s, g, nz);
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 12; ++c) EXPECT_NEAR(nz(r, c), c == r + 6 ? 1.0 : 0.0, 1e-15) << r << "," << c;
    // The 4.0 is the squared length, L being 2. The call writes the shear factors into the section
    // it is given, which is why s is not const.
    const double phi_x = 12 * s.emod * s.iy / (s.kx * s.gmod * s.area * 4.0);
    EXPECT_DOUBLE_EQ(s.shear_factor_x, 1.0 / (1.0 + phi_x));
    EXPECT_LT(s.shear_factor_y, 1.0);

    // Slender limit, no offsets: the cubic Hermite functions at L/2.
    s.xsc = s.ysc = 0.0;
    // A huge shear modulus drives phi_x to zero and the shear factors to 1, which leaves pure
    // bending.
    s.gmod = 1e300;
    const double l = 2.0;
    mbe_timoshenko::getshapefunction_ori(l / 2, s, g, nz);
    // With L = 2 the end displacements count half each, a unit end rotation gives 2 / 8 = 0.25,
    // and the slope from a unit displacement of end 1 is -1.5 / 2 = -0.75.
    EXPECT_NEAR(nz(1, 1), 0.5, 1e-15);
    EXPECT_NEAR(nz(1, 7), 0.5, 1e-15);
    EXPECT_NEAR(nz(1, 5), l / 8, 1e-15);
    EXPECT_NEAR(nz(1, 11), -l / 8, 1e-15);
    EXPECT_NEAR(nz(5, 1), -1.5 / l, 1e-15);
    EXPECT_NEAR(nz(5, 5), -0.25, 1e-15);
    EXPECT_NEAR(nz(5, 11), -0.25, 1e-15);
    EXPECT_NEAR(nz(2, 4), -l / 8, 1e-15);  // theta_x = -du_y/dz
    // Columns 6 and 12 are the twists of the two ends. Without shear centre offsets they must not
    // move any of the other five rows, exactly and not just to rounding.
    for (int r = 1; r <= 5; ++r) {
        EXPECT_EQ(nz(r, 6), 0.0);
        EXPECT_EQ(nz(r, 12), 0.0);
    }
    // Extrapolation is the same polynomial.
    mbe_timoshenko::getshapefunction_ori(3.0 * l, s, g, nz);
    // The axial function of end 2 is z / L, so z = 3 L gives 3 and nothing is clamped to the
    // element.
    EXPECT_NEAR(nz(3, 9), 3.0, 1e-15);
}

TEST(BeamShapeFunctions, FpmInterpolationOfADiagonalSectionIsTheClassicOne) {
    const element_section_type c = classic_section();
    element_section_type f = timoshenko_test::classic_as_fpm(c);
    const element_geometry_type g = geometry(0.8, utils::imat3(), vec3{});
    fpm_element_type d;
    fpm_timoshenko::nbe_nitialise(f, g, d);
    mat6x12 nf, nc;
    // At s = 0 just the first six rows of the nodal map nalpha are left, so the result must equal
    // them bit for bit.
    mbe_timoshenko::getshapefunction(0.0, d, nf);
    for (int r = 1; r <= 6; ++r)
        for (int k = 1; k <= 12; ++k) EXPECT_EQ(nf(r, k), d.nalpha(r, k));
    // A copy is needed because getshapefunction_ori writes the shear factors into its section.
    element_section_type cc = c;
    for (double s : {0.0, 0.13, 0.4, 0.77, 0.8}) {
        mbe_timoshenko::getshapefunction(s, d, nf);
        mbe_timoshenko::getshapefunction_ori(s, cc, g, nc);
        for (int r = 1; r <= 6; ++r)
            for (int k = 1; k <= 12; ++k) EXPECT_NEAR(nf(r, k), nc(r, k), 1e-8) << s << " " << r << "," << k;
    }
}

TEST(BeamShapeFunctions, SectionPointDisplacement) {
    mat3x6 nt;
    mbe_timoshenko::getnt(0.0, 0.0, nt);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 6; ++c) EXPECT_EQ(nt(r, c), r == c ? 1.0 : 0.0);
    // u + theta x (x, y, 0).
    mbe_timoshenko::getnt(0.3, -0.7, nt);
    // Here theta x p = (0.63, 0.27, 0.01), so the point must move by (1.63, 2.27, 3.01). The first
    // three columns of nt carry the displacement u and the last three the rotation.
    const vec3 theta{0.2, -0.5, 0.9}, u{1, 2, 3}, p{0.3, -0.7, 0.0};
    const vec3 ref = utils::crossprod(theta, p);
    for (int r = 1; r <= 3; ++r) {
        double v = 0.0;
        for (int c = 1; c <= 3; ++c) v += nt(r, c) * u(c) + nt(r, c + 3) * theta(c);
        EXPECT_NEAR(v, u(r) + ref(r), 1e-15);
    }
}

TEST(BeamShapeFunctions, BodyAxesShapeMatrixMovesRigidly) {
    element_section_type s = classic_section();
    s.xsc = 0.04;
    s.ysc = -0.03;
    body_element_type e;
    e.section = s;
    e.geometry = geometry(1.5, utils::imat3(), vec3{});
    mat3x12 sm;
    mat6x12 nz;
    // On the axis and with element axes equal to body axes, the point matrix reduces to the first
    // three rows of the section's shape functions.
    mbe_timoshenko::gets(e, 0.0, 0.0, 0.6, sm);
    mbe_timoshenko::getshapefunction_ori(0.6, s, e.geometry, nz);
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 12; ++c) EXPECT_NEAR(sm(r, c), nz(r, c), 1e-15);

    // Any orientation: a small rigid rotation theta about the body origin
    // moves every section point by theta x p.
    const mat33 r = rotation(0.4, -0.3, 1.1);
    e.geometry = geometry(1.5, r, vec3{0.5, -1.0, 2.0});
    const vec3 theta{1e-3, -2e-3, 0.5e-3};
    const vec3 p1 = e.geometry.r1;
    vec3 p2;
    for (int i = 1; i <= 3; ++i) p2(i) = p1(i) + e.geometry.r12(i);
    // A small rotation about the body origin moves each end by theta x p, with p the position of
    // the end and not its distance from the other end.
    const vec3 u1 = utils::crossprod(theta, p1), u2 = utils::crossprod(theta, p2);
    std::array<double, 12> q{};
    for (int i = 0; i < 3; ++i) {
        // The coordinates run as displacement of end 1, rotation of end 1, displacement of end 2,
        // rotation of end 2, all in body axes. Both ends get the same theta, since a rigid motion
        // does not bend the element.
        q[static_cast<std::size_t>(i)] = u1(i + 1);
        q[static_cast<std::size_t>(i + 3)] = theta(i + 1);
        q[static_cast<std::size_t>(i + 6)] = u2(i + 1);
        q[static_cast<std::size_t>(i + 9)] = theta(i + 1);
    }
    for (double sp : {0.0, 0.5, 1.5})
        for (auto xy : {std::array<double, 2>{0.0, 0.0}, std::array<double, 2>{0.2, -0.1}}) {
            // The section offsets xy are in element axes, so the reference turns them with columns
            // 1 and 2 of r before adding them to the axis point. Since the motion is rigid, the
            // match must hold off the axis and between the ends, whatever the shear centre
            // offsets.
            mbe_timoshenko::gets(e, xy[0], xy[1], sp, sm);
            vec3 point;
            for (int i = 1; i <= 3; ++i)
                point(i) = p1(i) + sp / 1.5 * e.geometry.r12(i) + r(i, 1) * xy[0] + r(i, 2) * xy[1];
            const vec3 ref = utils::crossprod(theta, point);
            for (int i = 1; i <= 3; ++i) {
                double v = 0.0;
                for (int c = 1; c <= 12; ++c) v += sm(i, c) * q[static_cast<std::size_t>(c - 1)];
                EXPECT_NEAR(v, ref(i), 1e-15) << sp << " " << i;
            }
        }
}

// ---- Inertia shape integrals -------------------------------------------------------------

TEST(InertiaShapeIntegrals, UniformElementClosedForms) {
    timoshenko::init_stiff_damp();
    const double l = 2.0;
    element_section_type s = classic_section();
    const vec3 r1{1.0, -2.0, 0.5};
    element_geometry_type g = geometry(l, utils::imat3(), r1);
    body_element_type e = make_element(s, g);
    const inertia_integrals_type& in = e.inertia;
    const double m = s.m;
    // With 120 per unit length and L = 2 the mass is 240, and the first moment along z is 240 (0.5
    // + 1) = 360.
    EXPECT_DOUBLE_EQ(in.mass, m * l);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(in.ik(i), m * l * (r1(i) + g.r12(i) / 2), 1e-12);
        for (int j = 1; j <= 3; ++j) {
            // This is the integral of r r^T along r1 + (z / L) r12, where z / L averages to 1/2
            // and its square to 1/3. For (3, 3) it gives 240 (0.25 + 1 + 4/3) = 620.
            double ref = m * l *
                         (r1(i) * r1(j) + (r1(i) * g.r12(j) + g.r12(i) * r1(j)) / 2 + g.r12(i) * g.r12(j) / 3);
            // The radii are crossed: ri_y measures the spread along x and so adds 240 * 0.05^2 =
            // 0.6 to (1, 1), while ri_x adds 240 * 0.08^2 = 1.536 to (2, 2).
            if (i == j && i == 1) ref += l * m * s.ri_y * s.ri_y;
            if (i == j && i == 2) ref += l * m * s.ri_x * s.ri_x;
            EXPECT_NEAR(in.ikl(i, j), ref, 1e-12) << i << "," << j;
            EXPECT_EQ(in.ikl(i, j), in.ikl(j, i));
        }
    }
    // Axial degrees of freedom: the consistent mass of a bar.
    EXPECT_NEAR(in.sklb(3, 3, 3, 3), m * l / 3, 1e-12);
    EXPECT_NEAR(in.sklb(9, 9, 3, 3), m * l / 3, 1e-12);
    // The diagonal terms are 80 and the coupling terms 40. All four add up to 240, so a uniform
    // axial motion carries the whole mass.
    EXPECT_NEAR(in.sklb(3, 9, 3, 3), m * l / 6, 1e-12);
    EXPECT_NEAR(in.sklb(9, 3, 3, 3), m * l / 6, 1e-12);

    // Centre of gravity off the axis.
    element_section_type sc = s;
    sc.x_cg = 0.07;
    sc.y_cg = -0.04;
    const body_element_type ec = make_element(sc, g);
    // This is the first moment per unit length, (8.4, -4.8, 0). Over L = 2 the first moments of
    // the element shift by 16.8 and -9.6.
    const vec3 c{m * sc.x_cg, m * sc.y_cg, 0.0};
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(ec.inertia.ik(i) - in.ik(i), l * c(i), 1e-12);
        for (int j = 1; j <= 3; ++j) {
            // The offset enters the second moments through its products with the midpoint r0
            // alone. No term in x_cg squared appears, so the radii of gyration refer to the
            // element axis and not to the centre of gravity.
            const double r0i = r1(i) + g.r12(i) / 2, r0j = r1(j) + g.r12(j) / 2;
            EXPECT_NEAR(ec.inertia.ikl(i, j) - in.ikl(i, j), l * (c(i) * r0j + r0i * c(j)), 1e-12);
        }
    }

    // No mass: every integral is zero. The product radius enters squared.
    element_section_type s0 = s;
    s0.m = 0.0;
    const body_element_type e0 = make_element(s0, g);
    for (double v : e0.inertia.sklb) EXPECT_EQ(v, 0.0);
    for (double v : e0.inertia.iklb) EXPECT_EQ(v, 0.0);
    for (double v : e0.inertia.sbar) EXPECT_EQ(v, 0.0);
    // The two sections differ in the sign of ri_xy alone. Equal integrals show that the sign is
    // lost in the square, and the comparison with ec shows that the radius has an effect at all.
    element_section_type sp = sc, sn = sc;
    sp.ri_xy = 0.02;
    sn.ri_xy = -0.02;
    const body_element_type ep = make_element(sp, g), en = make_element(sn, g);
    EXPECT_EQ(ep.inertia.ikl, en.inertia.ikl);
    EXPECT_EQ(ep.inertia.sklb, en.inertia.sklb);
    EXPECT_EQ(ep.inertia.iklb, en.inertia.iklb);
    EXPECT_NE(ep.inertia.ikl, ec.inertia.ikl);
}

TEST(InertiaShapeIntegrals, RigidTranslationAndSymmetryInAnyOrientation) {
    element_section_type s = classic_section();
    s.x_cg = 0.05;
    s.y_cg = 0.02;
    s.xsc = 0.03;
    s.ysc = -0.01;
    s.ri_xy = 0.01;
    const element_geometry_type g = geometry(1.3, rotation(0.7, 0.2, -0.4), vec3{2.0, 1.0, -0.5});
    const body_element_type e = make_element(s, g);
    const inertia_integrals_type& in = e.inertia;
    const vec3 u{0.3, -0.4, 0.25};
    std::array<double, 12> q{};
    // Both ends move by the same u and do not rotate, which is a rigid translation. SBAR then has
    // to give mass times u, the linear integrals IK times u, and the quadratic ones mass times u
    // u^T, in any orientation and with any section offsets.
    for (int i = 0; i < 3; ++i) q[static_cast<std::size_t>(i)] = q[static_cast<std::size_t>(i + 6)] = u(i + 1);
    const double tol = 1e-11 * in.mass;
    for (int k = 1; k <= 3; ++k) {
        double sq = 0.0;
        for (int j = 1; j <= 12; ++j) sq += in.sbar(k, j) * q[static_cast<std::size_t>(j - 1)];
        EXPECT_NEAR(sq, in.mass * u(k), tol);
        for (int l = 1; l <= 3; ++l) {
            double lin = 0.0, quad = 0.0;
            for (int i = 1; i <= 12; ++i) {
                // The first index of IKLB is the coordinate, k the axis of the position and l the
                // axis of the displacement, so the sum has to be ik(k) u(l) and not the reverse.
                lin += in.iklb(i, k, l) * q[static_cast<std::size_t>(i - 1)];
                for (int j = 1; j <= 12; ++j)
                    quad += q[static_cast<std::size_t>(i - 1)] * in.sklb(i, j, k, l) * q[static_cast<std::size_t>(j - 1)];
            }
            EXPECT_NEAR(lin, in.ik(k) * u(l), 10 * tol);
            EXPECT_NEAR(quad, in.mass * u(k) * u(l), tol);
        }
    }
    // The tolerance follows the largest entry, because the entries mix displacements and rotations
    // and differ widely in size. Swapping the coordinates needs the swap of the axes too: for k
    // different from l a single block is not symmetric.
    double scale = 0.0;
    for (double v : in.sklb) scale = std::max(scale, std::abs(v));
    for (int k = 1; k <= 3; ++k)
        for (int l = 1; l <= 3; ++l)
            for (int i = 1; i <= 12; ++i)
                for (int j = 1; j <= 12; ++j) EXPECT_NEAR(in.sklb(i, j, k, l), in.sklb(j, i, l, k), 1e-13 * scale);
    for (int a = 1; a <= 3; ++a)
        for (int i = 1; i <= 12; ++i)
            for (int j = 1; j <= 12; ++j) EXPECT_NEAR(in.sklb_skew(i, j, a), -in.sklb_skew(j, i, a), 1e-13 * scale);
    // The antisymmetric parts follow the cyclic pairs (2, 3), (3, 1), (1, 2), so part 1 is block
    // 23 minus block 32 and part 2 is block 31 minus block 13. A reversed pair would flip the sign
    // of the coupling terms.
    EXPECT_EQ(in.sklb_skew(1, 2, 1), in.sklb(1, 2, 2, 3) - in.sklb(1, 2, 3, 2));
    EXPECT_EQ(in.iklb_skew(5, 2), in.iklb(5, 3, 1) - in.iklb(5, 1, 3));
}

// The store of the symmetric blocks SKLB_kk that the update reads: column j
// (from 1) holds rows 1 to the end of its diagonal 4 x 4 tile (4, 8 or 12
// rows), right after the rows of the columns before, 96 entries a block;
// every entry the one of the upper triangle, bit for bit, also below the
// diagonal of a diagonal tile (where SKLB_kk is symmetric only to rounding).
// The off-diagonal blocks are SKLB_23, SKLB_31, SKLB_12 whole.
TEST(InertiaShapeIntegrals, UpdateStoreHoldsTheUpperTrianglesTileByTile) {
    element_section_type s = classic_section();
    s.x_cg = 0.06;
    s.y_cg = -0.05;
    s.ri_xy = 0.03;
    const body_element_type e = make_element(s, geometry(1.4, rotation(0.7, -0.4, 1.9), vec3{0.3, -0.8, 2.0}));
    const inertia_integrals_type& in = e.inertia;
    for (int k = 1; k <= 3; ++k) {
        // The running index is never reset between columns, which is what makes the store
        // contiguous.
        int at = 1;
        for (int j = 1; j <= 12; ++j) {
            // Column 6, for example, lies in the second tile and stores rows 1 to 8. Rows 7 and 8
            // are below the diagonal and are taken from (6, 7) and (6, 8).
            const int rows = j <= 4 ? 4 : j <= 8 ? 8 : 12;
            for (int i = 1; i <= rows; ++i, ++at) {
                const double upper = i <= j ? in.sklb(i, j, k, k) : in.sklb(j, i, k, k);
                EXPECT_EQ(std::memcmp(&in.sklb_diag(at, k), &upper, sizeof(double)), 0)
                    << "block " << k << " (" << i << ", " << j << ")";
            }
        }
        // Four columns each of 4, 8 and 12 rows make 16 + 32 + 48 = 96 entries, so the index must
        // stop one past that.
        EXPECT_EQ(at, 97);
    }
    constexpr int kl[3][2] = {{2, 3}, {3, 1}, {1, 2}};
    for (int a = 1; a <= 3; ++a)
        for (int j = 1; j <= 12; ++j)
            for (int i = 1; i <= 12; ++i)
                EXPECT_EQ(in.sklb_pair(i, j, a), in.sklb(i, j, kl[a - 1][0], kl[a - 1][1]));
}

TEST(InertiaShapeIntegrals, FormulationSwitchIsExactlyOne) {
    element_section_type s = classic_section();
    // The next double above 1 must still choose the classic formulation, since the flag is
    // compared for equality with 1.
    s.fpm_flag = std::nextafter(1.0, 2.0);
    const element_geometry_type g = geometry(1.0, utils::imat3(), vec3{});
    const body_element_type ec = make_element(s, g);
    // An FPM element whose nodal map is zero has no shape integrals.
    body_element_type ef;
    ef.section = s;
    ef.section.fpm_flag = 1.0;
    ef.geometry = g;
    // The map is allocated but not filled, so its entries are zero and so are all the shape
    // functions. This makes it visible which formulation was used.
    ef.fpm_data.nalpha.allocate(36, 12);
    mbe_timoshenko::createinertiashapeintegrals(ef.geometry, ef.section, ef.fpm_data, ef.inertia);
    for (double v : ef.inertia.sbar) EXPECT_EQ(v, 0.0);
    EXPECT_NE(ec.inertia.sbar(1, 1), 0.0);
    // The mass comes from the section and the length, so it is the same even with no shape
    // functions.
    EXPECT_EQ(ef.inertia.mass, ec.inertia.mass);
}

// Cantilever of n elements along the body x axis: the consistent mass from
// the shape integrals and the classic stiffness give the bending frequencies
// of the slender beam.
TEST(InertiaShapeIntegrals, CantileverBendingFrequencies) {
    timoshenko::init_stiff_damp();
    element_section_type s = classic_section();
    // Large shear coefficients remove the shear deformation and small radii of gyration remove the
    // rotary inertia. Both would lower the frequencies below the slender beam formula used as
    // reference.
    s.kx = s.ky = 1e9;  // slender: no shear deformation
    s.ri_x = s.ri_y = 1e-3;
    const int ne = 12;
    const double length = 10.0, l = length / ne;
    // Element z along body x, element x along body y, element y along body z.
    mat33 r;
    r(2, 1) = 1.0;
    r(3, 2) = 1.0;
    r(1, 3) = 1.0;
    // Twelve elements have 13 nodes. The clamped one drops out, which leaves 6 * 12 = 72 unknowns.
    const int n = 6 * ne;
    std::vector<double> kg(static_cast<std::size_t>(n * n)), mg(static_cast<std::size_t>(n * n));
    for (int e = 1; e <= ne; ++e) {
        const body_element_type el = make_element(s, geometry(l, r, vec3{(e - 1) * l, 0.0, 0.0}));
        mat12 ke, kb;
        timoshenko::elstif_sym(s, el.geometry, ke);
        // Element to body axes, triple by triple.
        for (int i = 1; i <= 12; ++i)
            for (int j = 1; j <= 12; ++j) {
                // The stiffness comes in element axes while the mass integrals are already in body
                // axes, so only the stiffness is turned. Each 3 x 3 block becomes r K r^T. For i =
                // 5 the triple is bi = 1 and the row within it is 2.
                double v = 0.0;
                const int bi = (i - 1) / 3, bj = (j - 1) / 3;
                for (int a = 1; a <= 3; ++a)
                    for (int b = 1; b <= 3; ++b)
                        v += r((i - 1) % 3 + 1, a) * ke(3 * bi + a, 3 * bj + b) * r((j - 1) % 3 + 1, b);
                kb(i, j) = v;
            }
        for (int i = 1; i <= 12; ++i)
            for (int j = 1; j <= 12; ++j) {
                // Element 1 maps its first six coordinates to -5 to 0, which are skipped as the
                // clamped end, and its last six to 1 to 6. Element 2 starts at 1 and so shares
                // that node.
                const int gi = 6 * (e - 2) + i, gj = 6 * (e - 2) + j;
                if (gi < 1 || gj < 1) continue;
                // The mass matrix is the trace of the second moments over the three body axes,
                // since the kinetic energy sums the squared velocities along them.
                const double mq = el.inertia.sklb(i, j, 1, 1) + el.inertia.sklb(i, j, 2, 2) + el.inertia.sklb(i, j, 3, 3);
                kg[static_cast<std::size_t>((gj - 1) * n + gi - 1)] += kb(i, j);
                mg[static_cast<std::size_t>((gj - 1) * n + gi - 1)] += mq;
            }
    }
    std::vector<double> w(static_cast<std::size_t>(n)), work(static_cast<std::size_t>(10 * n));
    // Type 1 is the problem K x = lambda M x. LAPACK returns the eigenvalues in ascending order,
    // here squared frequencies, and overwrites both matrices.
    const int itype = 1, lwork = 10 * n;
    int info = 0;
    dsygv_(&itype, "N", "U", &n, kg.data(), &n, mg.data(), &n, w.data(), work.data(), &lwork, &info);
    ASSERT_EQ(info, 0);
    const double ei_min = s.emod * std::min(s.ix, s.iy), ei_max = s.emod * std::max(s.ix, s.iy);
    const auto omega = [&](double beta, double ei) { return beta * beta * std::sqrt(ei / (s.m * std::pow(length, 4))); };
    // The betas are the roots of the clamped-free beam. The first two eigenvalues are the first
    // mode in the weak and in the strong plane, the third is the second mode in the weak plane.
    // This order needs the stiffness ratio of the planes to stay below (4.694 / 1.875)^4, about
    // 39.
    EXPECT_NEAR(std::sqrt(w[0]), omega(1.8751040687, ei_min), 1e-4 * omega(1.875, ei_min));
    EXPECT_NEAR(std::sqrt(w[1]), omega(1.8751040687, ei_max), 1e-4 * omega(1.875, ei_max));
    EXPECT_NEAR(std::sqrt(w[2]), omega(4.6940911330, ei_min), 1e-3 * omega(4.694, ei_min));
}

// ---- Configuration and mass matrices ---------------------------------------------------

class MassMatrices : public ::testing::Test {
protected:
    void SetUp() override {
        element_section_type s = classic_section();
        s.x_cg = 0.05;
        s.y_cg = -0.03;
        s.ri_xy = 0.01;
        e = make_element(s, geometry(1.7, rotation(0.3, -0.6, 0.9), vec3{1.0, 0.5, -0.2}));
        for (int i = 0; i < 12; ++i) {
            // The values are small, fixed and different for each coordinate, so that a swapped
            // index changes the result while runs stay repeatable.
            q[static_cast<std::size_t>(i)] = 0.01 * std::sin(1.0 + i);
            qd[static_cast<std::size_t>(i)] = 0.2 * std::cos(2.0 + 0.5 * i);
        }
    }
    // Sets the module's rotation and angular velocity, which calcmassmatrices reads, so it has to
    // be called first. The rates td are filled with omega and go with an identity matrix, so the
    // angular velocity is omega itself, as the last test reads back from om_v.
    void configure(const vec3& omega, const mat33& a) {
        const std::array<double, 3> t{}, td{omega(1), omega(2), omega(3)};
        mbe_timoshenko::setcurrentconfiguration(t, td, matrix3(a), identity3(), zero3());
    }
    body_element_type e;
    std::array<double, 12> q{}, qd{}, zero{};
};

TEST_F(MassMatrices, InitialiseNumbersElementsAndAllocatesBlocks) {
    // The element number is a counter of the module that earlier tests have already moved, so just
    // the steps of one can be checked.
    const int first = mbe_timoshenko::id;
    body_element_type a, b;
    mbe_timoshenko::mbe_timoshenko_initialise(a, 3, 3, identity3(), identity3(), zero3());
    mbe_timoshenko::mbe_timoshenko_initialise(b, 3, 3, identity3(), identity3(), zero3());
    EXPECT_EQ(a.id, first + 1);
    EXPECT_EQ(b.id, first + 2);
    EXPECT_TRUE(a.first_call);
    ASSERT_EQ(a.kbody.size(1), 12);
    ASSERT_EQ(a.cbody.size(2), 12);
    for (double v : a.kbody) EXPECT_EQ(v, 0.0);
    for (double v : a.cbody) EXPECT_EQ(v, 0.0);
    EXPECT_EQ(a.inertia.mrt.size(2), 3);
    EXPECT_EQ(a.inertia.mtq.size(2), 12);
    EXPECT_EQ(a.inertia.qvt.size(1), 3);
    EXPECT_EQ(mbe_timoshenko::ndimt, 3);
}

TEST_F(MassMatrices, UndeformedElementAtRest) {
    const mat33 a = rotation(-0.2, 0.4, 0.1);
    const vec3 omega{0.3, -1.2, 0.7};
    configure(omega, a);
    mbe_timoshenko::calcmassmatrices(e, zero, zero, false);
    const inertia_integrals_type& in = e.inertia;
    mat33 sk;
    utils::asym(in.ik, sk);
    // With q = 0 the deformed first moment is IK itself, and with q' = 0 the Coriolis part
    // vanishes. What is left for the translation is the centrifugal term omega x (omega x IK),
    // turned by A.
    const vec3 wik = utils::crossprod(omega, utils::crossprod(omega, in.ik));
    for (int i = 1; i <= 3; ++i) {
        double qvr = 0.0;
        for (int j = 1; j <= 3; ++j) {
            double mrt = 0.0;
            for (int k = 1; k <= 3; ++k) mrt -= a(i, k) * sk(k, j);
            EXPECT_NEAR(in.mrt(i, j), mrt, 1e-12);
            qvr += a(i, j) * wik(j);
            EXPECT_EQ(in.mtt(i, j), in.mtt(j, i));
        }
        EXPECT_NEAR(in.qvr(i), qvr, 1e-10);
        // Without elastic coordinates the coupling is the antisymmetric part of the linear
        // integrals alone, stored transposed: the integral has the coordinate first, the block has
        // the axis first.
        for (int j = 1; j <= 12; ++j) EXPECT_EQ(in.mtq(i, j), in.iklb_skew(j, i));
    }
    // Inertia tensor from the second moments.
    EXPECT_DOUBLE_EQ(in.mtt(1, 1), in.ikl(2, 2) + in.ikl(3, 3));
    // The tensor is tr(IKL) I - IKL, hence the other two second moments on the diagonal and a
    // minus sign off it.
    EXPECT_DOUBLE_EQ(in.mtt(1, 2), -in.ikl(1, 2));
    // Gyroscopic terms omega x (J omega).
    vec3 jw;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) jw(i) += in.mtt(i, j) * omega(j);
    const vec3 gyro = utils::crossprod(omega, jw);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(in.qvt(i), gyro(i), 1e-10);
    // Centrifugal load of the elastic coordinates.
    const mat33& w2 = mbe_timoshenko::om_tilde2;
    // The load is the sum over all nine blocks of IKLB weighted with skew(omega)^2. At q = 0 the
    // second-moment integrals add nothing.
    for (int j = 1; j <= 12; ++j) {
        double ref = 0.0;
        for (int p = 1; p <= 3; ++p)
            for (int r = 1; r <= 3; ++r) ref += w2(p, r) * in.iklb(j, p, r);
        EXPECT_NEAR(in.qvq(j), ref, 1e-10);
    }
}

TEST_F(MassMatrices, NoRotationNoVelocityLoadsAndConstantBlocks) {
    configure(vec3{}, utils::imat3());
    mbe_timoshenko::calcmassmatrices(e, q, qd, false);
    const inertia_integrals_type& in = e.inertia;
    for (int i = 1; i <= 3; ++i) {
        // The rates q' are not zero here. The velocity loads still vanish because each of their
        // terms carries omega as a factor.
        EXPECT_EQ(in.qvr(i), 0.0);
        EXPECT_EQ(in.qvt(i), 0.0);
    }
    for (int j = 1; j <= 12; ++j) EXPECT_EQ(in.qvq(j), 0.0);
    // With A the identity the turn to global axes must not change a bit.
    EXPECT_EQ(in.mrq, in.sbar);
    vec3 us = in.ik;
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 12; ++j) us(k) += in.sbar(k, j) * q[static_cast<std::size_t>(j - 1)];
    mat33 sk;
    utils::asym(us, sk);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(in.mrt(i, j), -sk(i, j), 1e-13);
    // The first update clears the flag, and from then on the constant blocks are not formed again.
    EXPECT_FALSE(e.first_call);
    EXPECT_DOUBLE_EQ(in.mrr(2, 2), in.mass);
    EXPECT_EQ(in.mrr(1, 2), 0.0);

    // MQQ is the consistent mass, kept after the first call.
    const mat12 mqq = in.mqq;
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j)
            EXPECT_EQ(mqq(i, j), in.sklb(i, j, 1, 1) + in.sklb(i, j, 2, 2) + in.sklb(i, j, 3, 3));
    // The integrals are changed behind the element's back to show which blocks are kept. MQQ stays
    // as it was and MRR still holds the old mass, one less than the new one. Code that changes the
    // integrals of an element in use would therefore not see these blocks follow.
    e.inertia.sklb(1, 1, 1, 1) += 5.0;
    e.inertia.mass += 1.0;
    mbe_timoshenko::calcmassmatrices(e, q, qd, false);
    EXPECT_EQ(e.inertia.mqq, mqq);
    EXPECT_DOUBLE_EQ(e.inertia.mrr(1, 1), e.inertia.mass - 1.0);
}

// The rate of the inertia tensor: ITTDOT + ITTDOT^T is dJ/dt along q', J the
// inertia tensor at q. ITTDOT is recovered column by column from the
// gyroscopic vector QVT = 2 ITTDOT omega + omega x (J omega) at omega = e_k.
TEST_F(MassMatrices, InertiaTensorRateMatchesFiniteDifferences) {
    const mat33 a = rotation(0.1, 0.2, 0.3);
    mat33 ittdot;
    for (int k = 1; k <= 3; ++k) {
        vec3 omega;
        omega(k) = 1.0;
        configure(omega, a);
        // Updates run on a copy, so the fixture's element keeps its state from before the first
        // call.
        body_element_type x = e;
        mbe_timoshenko::calcmassmatrices(x, q, qd, false);
        vec3 jw;
        // For omega = e_k the product J omega is column k of J. Taking the gyroscopic part from
        // QVT and halving the rest leaves column k of ITTDOT.
        for (int i = 1; i <= 3; ++i) jw(i) = x.inertia.mtt(i, k);
        const vec3 gyro = utils::crossprod(omega, jw);
        for (int i = 1; i <= 3; ++i) ittdot(i, k) = (x.inertia.qvt(i) - gyro(i)) / 2.0;
    }
    // Gives the inertia tensor at q + h q'. The rates passed are zero because the tensor depends
    // on the position alone.
    const auto itt_at = [&](double h) {
        std::array<double, 12> qh{};
        for (std::size_t i = 0; i < 12; ++i) qh[i] = q[i] + h * qd[i];
        body_element_type x = e;
        mbe_timoshenko::calcmassmatrices(x, qh, zero, false);
        return x.inertia.mtt;
    };
    // The tensor is quadratic in q, so the central difference has no truncation error and the step
    // can be fairly large, which keeps rounding small.
    const double h = 1e-3;
    const mat33 plus = itt_at(h), minus = itt_at(-h);
    double scale = 0.0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) scale = std::max(scale, std::abs(ittdot(i, j)));
    // A zero scale would mean that the rate was never exercised and the comparison below would say
    // nothing.
    ASSERT_GT(scale, 0.0);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            EXPECT_NEAR(ittdot(i, j) + ittdot(j, i), (plus(i, j) - minus(i, j)) / (2 * h), 1e-8 * scale) << i << "," << j;

    // The Coriolis load of the frame translation: A (2 omega x (SBAR q')).
    const vec3 omega{0.4, 0.9, -0.3};
    configure(omega, a);
    // The two copies differ in q' alone. Their centrifugal parts depend on q and cancel in the
    // difference, which leaves the Coriolis term.
    body_element_type x = e, y = e;
    mbe_timoshenko::calcmassmatrices(x, q, qd, false);
    mbe_timoshenko::calcmassmatrices(y, q, zero, false);
    vec3 sqd;
    for (int k = 1; k <= 3; ++k)
        for (int j = 1; j <= 12; ++j) sqd(k) += x.inertia.sbar(k, j) * qd[static_cast<std::size_t>(j - 1)];
    const vec3 cor = utils::crossprod(omega, sqd);
    for (int i = 1; i <= 3; ++i) {
        double ref = 0.0;
        for (int k = 1; k <= 3; ++k) ref += a(i, k) * 2.0 * cor(k);
        EXPECT_NEAR(x.inertia.qvr(i) - y.inertia.qvr(i), ref, 1e-12);
    }
}

// The update reads the second-moment integrals once, through the six blocks
// kept side by side; its mass blocks and quadratic-velocity vectors are those
// of the defining formulas over the full integrals SKLB and SKLB_SKEW, here
// on an offset section in a general orientation at random q, q', omega and
// frame rotation.
TEST_F(MassMatrices, OnePassOverSixBlocksGivesTheFormulasOfTheFullIntegrals) {
    element_section_type s = classic_section();
    s.x_cg = 0.07;
    s.y_cg = -0.04;
    s.xsc = 0.03;
    s.ysc = -0.02;
    s.ri_xy = 0.02;
    // A fixed seed makes each run use the same elements and motions.
    std::mt19937 gen(20261219);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    // The last two elements lie along a body axis with their centres of
    // gravity and shear centres on it: their blocks are mostly zeros.
    element_section_type s_axis = classic_section();
    s_axis.x_cg = s_axis.y_cg = s_axis.xsc = s_axis.ysc = s_axis.ri_xy = 0.0;
    mat33 along_x;  // element z along body x
    along_x(2, 1) = 1.0;
    along_x(3, 2) = 1.0;
    along_x(1, 3) = 1.0;
    for (int trial = 0; trial < 6; ++trial) {
        // Trials 0 to 3 use the offset section in random orientations. Trial 4 lies along body z
        // with length 2.9 and trial 5 along body x with length 3.3.
        const bool on_axis = trial >= 4;
        body_element_type x =
            on_axis ? make_element(s_axis, geometry(1.3 + 0.4 * trial, trial == 4 ? utils::imat3() : along_x,
                                                    vec3{0.0, 0.0, 2.0 * trial}))
                    : make_element(s, geometry(0.8 + 0.5 * trial, rotation(3 * u(gen), u(gen), 3 * u(gen)),
                                               vec3{u(gen), u(gen), 5 * u(gen)}));
        const inertia_integrals_type& in = x.inertia;
        std::array<double, 12> qr{}, qdr{};
        for (std::size_t i = 0; i < 12; ++i) {
            qr[i] = 0.05 * u(gen);
            qdr[i] = 0.5 * u(gen);
        }
        const vec3 om{2 * u(gen), 2 * u(gen), 2 * u(gen)};
        const mat33 a = rotation(3 * u(gen), u(gen), 3 * u(gen));
        configure(om, a);
        mbe_timoshenko::calcmassmatrices(x, qr, qdr, false);
        const auto qv = [&](int j) { return qr[static_cast<std::size_t>(j - 1)]; };
        const auto qdv = [&](int j) { return qdr[static_cast<std::size_t>(j - 1)]; };

        // SKLB_kl^T q and the deformed moments with the shape rows.
        fixed_array<double, 12, 3, 3> stq, xb;
        // Summing over the first index of SKLB applies the transposed block. This matters for k
        // different from l, where the block is not symmetric. The sum xb is the position moment of
        // the deformed element with the shape functions.
        for (int k = 1; k <= 3; ++k)
            for (int l = 1; l <= 3; ++l)
                for (int j = 1; j <= 12; ++j) {
                    for (int i = 1; i <= 12; ++i) stq(j, k, l) += in.sklb(i, j, k, l) * qv(i);
                    xb(j, k, l) = in.iklb(j, k, l) + stq(j, k, l);
                }
        vec3 us = in.ik, sqd;
        for (int k = 1; k <= 3; ++k)
            for (int j = 1; j <= 12; ++j) {
                us(k) += in.sbar(k, j) * qv(j);
                sqd(k) += in.sbar(k, j) * qdv(j);
            }
        mat33 u2, u2dot;
        // U2 is the second moment of the deformed positions, the integral of (r + S q)(r + S q)^T:
        // a constant part, two linear parts and one quadratic part. U2DOT holds one half of its
        // rate, and adding the transpose gives the full rate.
        for (int k = 1; k <= 3; ++k)
            for (int l = 1; l <= 3; ++l) {
                double v = in.ikl(k, l);
                for (int i = 1; i <= 12; ++i) {
                    v += (in.iklb(i, k, l) + in.iklb(i, l, k)) * qv(i);
                    for (int j = 1; j <= 12; ++j) v += qv(i) * in.sklb(i, j, k, l) * qv(j);
                    u2dot(k, l) += xb(i, k, l) * qdv(i);
                }
                u2(k, l) = v;
            }
        // Inertia tensor J = tr(U2) I - U2 and its rate from U2DOT alike (transposed off the diagonal).
        mat33 jt, jdot;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                const double d = i == j ? 1.0 : 0.0;
                jt(i, j) = d * (u2(1, 1) + u2(2, 2) + u2(3, 3)) - u2(i, j);
                // The transpose is needed because U2DOT is not symmetric. The trace is the same
                // either way, so just the entries off the diagonal would show a mix-up.
                jdot(i, j) = d * (u2dot(1, 1) + u2dot(2, 2) + u2dot(3, 3)) - u2dot(j, i);
            }

        // Compares an m x n block with its reference, both given as functions of one-based
        // indices; vectors pass n = 1 and ignore the second index. The tolerance is relative to
        // the largest reference entry. An all-zero reference fails, but the assertion leaves just
        // this lambda, so the other blocks are still checked.
        const auto expect_block = [](auto got, auto ref, int m, int n, const char* what) {
            double scale = 0.0;
            for (int i = 1; i <= m; ++i)
                for (int j = 1; j <= n; ++j) scale = std::max(scale, std::abs(ref(i, j)));
            ASSERT_GT(scale, 0.0) << what;
            for (int i = 1; i <= m; ++i)
                for (int j = 1; j <= n; ++j) EXPECT_NEAR(got(i, j), ref(i, j), 1e-12 * scale) << what << " " << i << "," << j;
        };
        mat33 skus;
        utils::asym(us, skus);
        expect_block([&](int i, int j) { return in.mrt(i, j); },
                     [&](int i, int j) {
                         double v = 0.0;
                         for (int k = 1; k <= 3; ++k) v -= a(i, k) * skus(k, j);
                         return v;
                     },
                     3, 3, "mrt");
        expect_block([&](int i, int j) { return in.mrq(i, j); },
                     [&](int i, int j) {
                         double v = 0.0;
                         for (int k = 1; k <= 3; ++k) v += a(i, k) * in.sbar(k, j);
                         return v;
                     },
                     3, 12, "mrq");
        expect_block([&](int i, int j) { return in.mtt(i, j); }, [&](int i, int j) { return jt(i, j); }, 3, 3, "mtt");
        expect_block([&](int i, int j) { return in.mqq(i, j); },
                     [&](int i, int j) { return in.sklb(i, j, 1, 1) + in.sklb(i, j, 2, 2) + in.sklb(i, j, 3, 3); }, 12,
                     12, "mqq");
        // Coupling IKLB_SKEW + SKLB_SKEW^T q.
        expect_block([&](int k, int j) { return in.mtq(k, j); },
                     [&](int k, int j) {
                         // The indices of the coupling block are swapped against the integrals:
                         // row k is the axis and column j the elastic coordinate.
                         double v = in.iklb_skew(j, k);
                         for (int i = 1; i <= 12; ++i) v += in.sklb_skew(i, j, k) * qv(i);
                         return v;
                     },
                     3, 12, "mtq");
        // Quadratic velocities: R rows A (omega x (omega x us) + 2 omega x (SBAR q')).
        const vec3 fr = utils::crossprod(om, utils::crossprod(om, us)), cr = utils::crossprod(om, sqd);
        // The first moment us already includes the deformation, so the centrifugal part follows
        // the deformed shape. The Coriolis part uses the rate SBAR q' and enters twice.
        expect_block([&](int i, int) { return in.qvr(i); },
                     [&](int i, int) {
                         double v = 0.0;
                         for (int k = 1; k <= 3; ++k) v += a(i, k) * (fr(k) + 2.0 * cr(k));
                         return v;
                     },
                     3, 1, "qvr");
        // Theta rows 2 JDOT omega + omega x (J omega).
        vec3 jw, jdw;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) {
                // The sums use the reference tensors and not the computed MTT, so an error in that
                // block cannot hide in this one.
                jw(i) += jt(i, j) * om(j);
                jdw(i) += jdot(i, j) * om(j);
            }
        const vec3 gy = utils::crossprod(om, jw);
        expect_block([&](int i, int) { return in.qvt(i); }, [&](int i, int) { return 2.0 * jdw(i) + gy(i); }, 3, 1,
                     "qvt");
        // q rows: sum over (k, l) of (omega omega^T - |omega|^2 I)_kl XB_kl - 2 sum_k omega_k SKLB_SKEW_k q'.
        const double w2 = om(1) * om(1) + om(2) * om(2) + om(3) * om(3);
        expect_block([&](int j, int) { return in.qvq(j); },
                     [&](int j, int) {
                         double v = 0.0;
                         for (int k = 1; k <= 3; ++k)
                             for (int l = 1; l <= 3; ++l)
                                 v += (om(k) * om(l) - (k == l ? w2 : 0.0)) * xb(j, k, l);
                         // The Coriolis part uses the row j of the antisymmetric integrals. They
                         // change sign when i and j are swapped, so summing over the other index
                         // would flip the load.
                         for (int k = 1; k <= 3; ++k)
                             for (int i = 1; i <= 12; ++i) v -= 2.0 * om(k) * in.sklb_skew(j, i, k) * qdv(i);
                         return v;
                     },
                     12, 1, "qvq");
    }
}

TEST_F(MassMatrices, EachBodyUsesItsOwnConfiguration) {
    const mat33 a1 = rotation(0.3, 0.0, 0.0), a2 = rotation(0.0, 0.0, -0.8);
    configure(vec3{0.0, 0.0, 1.0}, a1);
    body_element_type x = e;
    mbe_timoshenko::calcmassmatrices(x, q, qd, false);
    // The block is copied because the second update overwrites it in the same element.
    const fixed_array<double, 3, 12> mrq1 = x.inertia.mrq;
    configure(vec3{2.0, 0.0, 0.0}, a2);
    mbe_timoshenko::calcmassmatrices(x, q, qd, false);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 12; ++j) {
            // The second update must use a2 throughout, although it is not the first call for this
            // element. MRQ depends on the rotation and so cannot be among the blocks kept from the
            // first call.
            double ref = 0.0;
            for (int k = 1; k <= 3; ++k) ref += a2(i, k) * x.inertia.sbar(k, j);
            EXPECT_NEAR(x.inertia.mrq(i, j), ref, 1e-12);
        }
    EXPECT_NE(x.inertia.mrq, mrq1);
    EXPECT_EQ(mbe_timoshenko::om_v(1), 2.0);
}

}  // namespace
