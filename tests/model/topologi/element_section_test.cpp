#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/topologi/topologi_timoschenko.h"
#include "topologi_test_support.h"

namespace {

using topologi_test::make_c2;
namespace tt = topologi_timoschenko;

// A table of rows as the readers leave it (z already relative).
timoschenko_input_type table(const std::vector<timoschenko_row_type>& rows) {
    timoschenko_input_type ti;
    ti.nrow = static_cast<int>(rows.size());
    ti.row.allocate(ti.nrow);
    for (int i = 1; i <= ti.nrow; ++i) ti.row(i) = rows[static_cast<std::size_t>(i - 1)];
    return ti;
}

timoschenko_row_type row(double z, double m) {
    timoschenko_row_type r;
    r.z = z;
    r.m = m;
    return r;
}

struct element {
    element_geometry_type geo;
    element_section_type sec;
};

element section(const timoschenko_input_type& ti, c2def_input_type& c2, double pos1, double pos2,
                const vec3& r0 = vec3{0, 0, 0}) {
    element e;
    tt::get_timoschenko_data_section(ti, c2, pos1, pos2, r0, e.geo, e.sec, "tower");
    return e;
}

void expect_vec(const vec3& v, double x, double y, double z, double tol = 1e-12) {
    EXPECT_NEAR(v(1), x, tol);
    EXPECT_NEAR(v(2), y, tol);
    EXPECT_NEAR(v(3), z, tol);
}

// Straight centre line along z from 0 to 10 m, twist (rad) at both ends.
c2def_input_type z_line(double twist0 = 0.0, double twist1 = 0.0) {
    return make_c2({{0, 0, 0, twist0}, {0, 0, 10, twist1}});
}

TEST(ElementSection, StraightBeamMassAndGeometry) {
    c2def_input_type c2 = z_line();
    timoschenko_input_type ti = table({row(0, 100), row(1, 300)});
    const element e = section(ti, c2, 0.2, 0.4, vec3{0, 0, 1});
    EXPECT_NEAR(e.geo.l, 2.0, 1e-12);
    expect_vec(e.geo.r12, 0, 0, 2);
    expect_vec(e.geo.r1, 0, 0, 1);  // node 1 at z = 2, relative to the body's first node at z = 1
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(e.geo.local_vec(i, j), i == j ? 1.0 : 0.0, 1e-15);
    // Scaled mass: static moment of m(z) = 100 + 20 z about the x and y axes
    // over z = 2..4 by the midpoint rule of 100 parts (the exact 973.3333
    // less h^2 (b - a) f''/24 = 0.0013333), lumped at the chord midpoint z = 3.
    const double ste = 600.0 + 1120.0 / 3.0 - 0.02 * 0.02 * 2.0 * 40.0 / 24.0;
    EXPECT_NEAR(e.sec.m, ste / (3.0 * 2.0), 1e-9);
    EXPECT_NEAR(e.sec.m, 162.222, 5e-4);
    EXPECT_EQ(e.sec.fpm_flag, 0.0);
    EXPECT_EQ(e.sec.ri_xy, 0.0);
    expect_vec(e.sec.c2_offset_1, 0, 0, 0);

    // Mean mass when the scaling is switched off, or the element varies along itself.
    ti.mass_scale_method = 0;
    EXPECT_NEAR(section(ti, c2, 0.2, 0.4).sec.m, 160.0, 1e-10);
    ti.mass_scale_method = 1;
    ti.var_element = 1;
    EXPECT_NEAR(section(ti, c2, 0.2, 0.4).sec.m, 160.0, 1e-10);
    // Constant mass on the z axis: the scaled mass is the row mass.
    timoschenko_input_type flat = table({row(0, 250), row(1, 250)});
    EXPECT_NEAR(section(flat, c2, 0.3, 0.7).sec.m, 250.0, 1e-9);
}

TEST(ElementSection, ElasticCentreOffsetsInSectionAxes) {
    timoschenko_row_type a = row(0, 100), b = row(1, 100);
    a.xec = b.xec = 0.1;
    const timoschenko_input_type ti = table({a, b});
    c2def_input_type straight = z_line();
    element e = section(ti, straight, 0.2, 0.4);
    expect_vec(e.geo.r1, 0.1, 0, 2);
    expect_vec(e.geo.r12, 0, 0, 2);
    expect_vec(e.sec.c2_offset_1, -0.1, 0, 0);
    expect_vec(e.sec.c2_offset_2, -0.1, 0, 0);
    // A constant twist of 0.1 rad turns the offset with the section, and the
    // section offset meets the element frame without a change of frame.
    c2def_input_type twisted = z_line(0.1, 0.1);
    e = section(ti, twisted, 0.2, 0.4);
    expect_vec(e.geo.r1, 0.1 * std::cos(0.1), 0.1 * std::sin(0.1), 2);
    EXPECT_NEAR(e.geo.r1(1), 0.099500, 5e-7);
    EXPECT_NEAR(e.geo.r1(2), 0.009983, 5e-7);
    expect_vec(e.sec.c2_offset_1, -0.1 * std::cos(0.1), 0.1 * std::sin(0.1), 0);
    EXPECT_NEAR(e.sec.strc_p, 0.1, 1e-14);
}

TEST(ElementSection, PitchTurnsFrameAndShearCentreButNotCentreOfGravity) {
    timoschenko_row_type a = row(0, 100), b = row(1, 100);
    a.strc_p = b.strc_p = 0.05;
    a.xsc = b.xsc = 0.2;
    a.x_cg = b.x_cg = 0.2;
    a.ri_x = 0.3;
    b.ri_x = 0.5;
    const timoschenko_input_type ti = table({a, b});
    c2def_input_type c2 = z_line(0.1, 0.1);
    const element e = section(ti, c2, 0.0, 0.5);
    EXPECT_NEAR(e.sec.strc_p, 0.15, 1e-14);
    EXPECT_NEAR(e.geo.local_vec(1, 1), std::cos(0.15), 1e-14);
    EXPECT_NEAR(e.geo.local_vec(2, 1), std::sin(0.15), 1e-14);
    EXPECT_NEAR(e.geo.local_vec(1, 2), -std::sin(0.15), 1e-14);
    EXPECT_NEAR(e.sec.xsc, 0.2 * std::cos(0.05), 1e-14);
    EXPECT_NEAR(e.sec.ysc, -0.2 * std::sin(0.05), 1e-14);
    EXPECT_NEAR(e.sec.xsc, 0.199750, 5e-7);
    EXPECT_NEAR(e.sec.ysc, -0.009996, 5e-7);
    EXPECT_NEAR(e.sec.x_cg, 0.2, 1e-14);
    EXPECT_NEAR(e.sec.y_cg, 0.0, 1e-14);
    EXPECT_NEAR(e.sec.ri_x, 0.35, 1e-14);  // linear rows: the value at the element's middle
}

TEST(ElementSection, MeansOverSeveralRowsAndFullyPopulatedRows) {
    // Rows at 0, 0.3 and 1; the kink at 0.3 lies on a boundary of the 100
    // parts of the element 0.2..0.4, so the midpoint means are exact.
    timoschenko_row_type r1 = row(0, 100), r2 = row(0.3, 400), r3 = row(1, 400);
    r1.k33 = 0;
    r2.k33 = 3000;
    r3.k33 = 3000;
    r1.xec = r2.xec = r3.xec = 0.1;
    r1.yec = r2.yec = r3.yec = -0.2;
    r1.strc_p = r2.strc_p = r3.strc_p = std::acos(-1.0) / 2;
    timoschenko_input_type ti = table({r1, r2, r3});
    ti.fpm = 1;
    ti.mass_scale_method = 0;
    c2def_input_type c2 = z_line();
    const element e = section(ti, c2, 0.2, 0.4);
    EXPECT_NEAR(e.sec.m, (350.0 + 400.0) / 2, 1e-10);
    EXPECT_NEAR(e.sec.k33, (2500.0 + 3000.0) / 2, 1e-9);  // 10000 s up to 0.3, then 3000
    EXPECT_EQ(e.sec.emod, 0.0);
    EXPECT_EQ(e.sec.fpm_flag, 1.0);
    // Shear centre of fully populated rows: (-xec, -yec) turned by the pitch (90 degrees).
    EXPECT_NEAR(e.sec.xsc, 0.2, 1e-12);
    EXPECT_NEAR(e.sec.ysc, 0.1, 1e-12);
    EXPECT_NEAR(e.sec.x_cg, -0.1, 1e-12);
}

TEST(ElementSection, NodesNearRowsAndBeforeTheFirstRow) {
    // Two rows closer than 1e-7: a node between them takes the lower row.
    std::vector<timoschenko_row_type> rows = {row(0, 1), row(0.5, 1), row(0.50000005, 1), row(1, 1)};
    rows[2].xec = rows[3].xec = 1.0;
    timoschenko_input_type ti = table(rows);
    c2def_input_type c2 = z_line();
    element e = section(ti, c2, 0.50000002, 0.7);
    EXPECT_NEAR(e.geo.r1(1), 0.0, 1e-15);
    EXPECT_NEAR(e.geo.r1(1) + e.geo.r12(1), 1.0, 1e-15);  // node 2 between the last two rows
    // A table that starts above zero: node 1 at 0 is extrapolated from rows 1 and 2.
    timoschenko_row_type a = row(0.2, 1), b = row(1, 1);
    a.xec = 0.2;
    b.xec = 1.0;
    ti = table({a, b});
    e = section(ti, c2, 0.0, 1.0);
    EXPECT_NEAR(e.geo.r1(1), 0.0, 1e-15);
    EXPECT_NEAR(e.geo.r1(1) + e.geo.r12(1), 1.0, 1e-15);
}

TEST(ElementSection, ChordAlongTheMainBodyXAxis) {
    c2def_input_type c2 = make_c2({{0, 0, 0, 0}, {10, 0, 0, 0}});
    const timoschenko_input_type ti = table({row(0, 10), row(1, 10)});
    const element e = section(ti, c2, 0.0, 0.25);
    const mat33 want{0, 0, -1, 0, 1, 0, 1, 0, 0};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(e.geo.local_vec(i, j), want(i, j), 1e-15);
    expect_vec(e.geo.r12, 2.5, 0, 0);
}

TEST(ElementSection, UnformableElementsStopTheRun) {
    // Chord midpoint at the main-body origin under the scaled mass.
    c2def_input_type c2 = make_c2({{0, 0, -1, 0}, {0, 0, 1, 0}});
    const timoschenko_input_type ti = table({row(0, 10), row(1, 10)});
    EXPECT_EXIT(section(ti, c2, 0.0, 1.0), ::testing::ExitedWithCode(1),
                "main body tower has its chord midpoint at the main-body origin.*mass_scale_method 0");
    timoschenko_input_type one = table({row(1, 10)});
    EXPECT_EXIT(section(one, c2, 0.0, 1.0), ::testing::ExitedWithCode(1), "fewer than two rows");
}

// ---- Stiffness at the integration points

TEST(ElementStiffnessAtPoints, LinearRowsAtTheGaussPoints) {
    timoschenko_row_type a = row(0, 1), b = row(1, 1);
    a.k11 = 100;
    b.k11 = 300;
    a.k45 = -5;
    b.k45 = 5;
    timoschenko_input_type ti = table({a, b});
    ti.fpm = 1;
    ti.var_element = 1;
    c2def_input_type c2 = z_line();
    const element e = section(ti, c2, 0.2, 0.4);
    ASSERT_EQ(e.sec.k11_2.size(1), 6);
    // Six-point Gauss-Legendre abscissae on [-1, 1].
    const double x[] = {-0.9324695142031521, -0.6612093864662645, -0.2386191860831969,
                        0.2386191860831969,  0.6612093864662645,  0.9324695142031521};
    const double k11[] = {141.3506, 146.7758, 155.2276, 164.7724, 173.2242, 178.6494};
    for (int i = 1; i <= 6; ++i) {
        const double s = 0.3 + 0.1 * x[i - 1];
        EXPECT_NEAR(e.sec.k11_2(i), 100 + 200 * s, 1e-10);
        EXPECT_NEAR(e.sec.k11_2(i), k11[i - 1], 5e-5);
        EXPECT_NEAR(e.sec.k45_2(i), -5 + 10 * s, 1e-12);
        EXPECT_EQ(e.sec.k66_2(i), 0.0);
    }
    EXPECT_EQ(e.sec.var_element_flag, 1.0);
}

TEST(ElementStiffnessAtPoints, ClassicRowsGiveZeroArrays) {
    timoschenko_input_type ti = table({row(0, 1), row(1, 1)});
    c2def_input_type c2 = z_line();
    const element e = section(ti, c2, 0.5, 1.0);
    for (const farray<double, 1>* a : {&e.sec.k11_2, &e.sec.k23_2, &e.sec.k66_2}) {
        ASSERT_EQ(a->size(1), 6);
        for (int i = 1; i <= 6; ++i) EXPECT_EQ((*a)(i), 0.0);
    }
    EXPECT_EQ(e.sec.var_element_flag, 0.0);
    EXPECT_EQ(e.sec.fpm_flag, 0.0);
}

TEST(ElementStiffnessAtPoints, RowsCloserThanTheToleranceGiveTheLowerRow) {
    timoschenko_row_type a = row(0, 1), b = row(0.5, 1), c = row(0.5 + 5e-8, 1), d = row(1, 1);
    a.k22 = b.k22 = 7;
    c.k22 = d.k22 = 9;
    timoschenko_input_type ti = table({a, b, c, d});
    c2def_input_type c2 = z_line();
    // An element so short that all its points lie between rows b and c.
    const element e = section(ti, c2, 0.5 + 1e-8, 0.5 + 4e-8);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(e.sec.k22_2(i), 7.0);
}

}  // namespace
