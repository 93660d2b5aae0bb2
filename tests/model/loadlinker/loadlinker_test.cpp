// Load linker: load functions, stretch links, link creation, motion and force
// transfer, hub frame, added matrices and the link dump, on straight beams.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_output.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/loadlinker/distload.h"
#include "model/loadlinker/distloadfunction.h"
#include "model/loadlinker/distloadlink.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/body.h"
#include "model/modules/utils.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "small_blas.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "model/aerodrag/aerodrag_element_types.h"
#include "model/hydroload/hydroload_calls.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/soil/soil_calls.h"
#include "model/soil/soil_typesnvars.h"
#include "tests/model/aeroload/aero_test_support.h"
#include "tests/model/dispatch/general_test_support.h"
#include "tests/model/modules/body_test_support.h"
#include "tests/model/topologi/structure_test_support.h"
#include "tests/support/test_files.h"
#include "utils/io/units.h"

namespace {

using namespace gen_mbdy_link;

vec_view_t<body_type> view(body_type* b, int n) {
    vec_view_t<body_type> v;
    v.p = b;
    v.n = n;
    return v;
}

// Load points along the beam axis (frame z) at the given span coordinates,
// section axes equal to the frame axes, each offset by off in frame x.
farray<aero_section_type, 1> sections(std::initializer_list<double> spans, double off = 0.0) {
    farray<aero_section_type, 1> s;
    s.allocate(static_cast<int>(spans.size()));
    int j = 0;
    for (double r : spans) {
        aero_section_type& a = s(++j);
        a.radius = r;
        a.pos_b = vec3{off, 0.0, r};
        a.tsb = utils::imat3();
        a.tbs = utils::imat3();
    }
    return s;
}

class LoadLinker : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        body_test::default_newmark();
    }
};

// ---- Load functions and stretch links -----------------------------------------

// The refit and the evaluation against the general small products they
// replace in the stretch updates (c = pcm fcm, y = c x), bit for bit, for
// one to four fit points and six or an odd number of components.
TEST_F(LoadLinker, RefitAndValuesEqualTheSmallProducts) {
    const struct {
        int ncomp, npts;
    } cases[] = {{6, 1}, {6, 2}, {6, 3}, {6, 4}, {5, 3}, {1, 2}};
    for (const auto& cs : cases) {
        SCOPED_TRACE("components " + std::to_string(cs.ncomp) + ", points " + std::to_string(cs.npts));
        distloadfunction_type f;
        f.ncomp = cs.ncomp;
        f.npts = cs.npts;
        distloadfunction::distloadfunction_create(f);
        for (int i = 1; i <= cs.npts; ++i) f.za(i) = 0.7 * i - 0.4 + 0.05 * i * i;
        farray<double, 2> pcm;
        pcm.allocate(cs.ncomp, cs.npts);
        for (int j = 1; j <= cs.npts; ++j)
            for (int m = 1; m <= cs.ncomp; ++m) pcm(m, j) = 30.0 * std::sin(1.1 * m - 0.6 * j) + 0.3 * m * j;
        distloadfunction::distloadfunction_update(f, pcm);
        std::vector<double> c(static_cast<std::size_t>(cs.ncomp * cs.npts));
        small_blas::gemm('N', 'N', cs.ncomp, cs.npts, cs.npts, 1.0, pcm.data(), cs.ncomp, f.fcm.data(), cs.npts, 0.0,
                         c.data(), cs.ncomp);
        for (int j = 1; j <= cs.npts; ++j)
            for (int m = 1; m <= cs.ncomp; ++m)
                EXPECT_EQ(f.c(m, j), c[static_cast<std::size_t>(m - 1 + (j - 1) * cs.ncomp)]) << m << " " << j;
        // The fit reproduces its values (independent of the products' order).
        for (int i = 1; i <= cs.npts; ++i) {
            distloadfunction::distloadfunction_calcfz(f, f.za(i));
            std::vector<double> y(static_cast<std::size_t>(cs.ncomp)), yr(y.size());
            distloadfunction::distloadfunction_get(f, f.za(i), f.fz.data(), y.data());
            small_blas::gemv('N', cs.ncomp, cs.npts, 1.0, f.c.data(), cs.ncomp, f.fz.data(), 0.0, yr.data());
            for (int m = 1; m <= cs.ncomp; ++m) {
                EXPECT_EQ(y[static_cast<std::size_t>(m - 1)], yr[static_cast<std::size_t>(m - 1)]) << m;
                EXPECT_NEAR(y[static_cast<std::size_t>(m - 1)], pcm(m, i), 1e-9 * (1.0 + std::abs(pcm(m, i)))) << m;
            }
        }
    }
}

TEST_F(LoadLinker, LinearFunctionThroughTwoPoints) {
    distloadfunction_type f;
    distloadfunction::distloadfunction_create(f);
    f.za(1) = 0.0;
    f.za(2) = 2.0;
    double y[6];
    const double basis1[2] = {1.0, 1.0};
    distloadfunction::distloadfunction_get(f, 0.0, basis1, y);
    EXPECT_EQ(y[0], 0.0);  // before the first refit
    farray<double, 2> pcm;
    pcm.allocate(6, 2);
    pcm(1, 1) = 10.0;
    pcm(1, 2) = 20.0;
    distloadfunction::distloadfunction_update(f, pcm);
    EXPECT_NEAR(f.c(1, 1), 10.0, 1e-13);
    EXPECT_NEAR(f.c(1, 2), 5.0, 1e-13);
    distloadfunction::distloadfunction_get(f, 99.0, basis1, y);
    EXPECT_NEAR(y[0], 15.0, 1e-13);
    const double basis4[2] = {1.0, 4.0};
    distloadfunction::distloadfunction_get(f, 0.0, basis4, y);
    EXPECT_NEAR(y[0], 30.0, 1e-13);  // extrapolation
    // A later refit uses only its own values; the fit positions are kept.
    f.za(2) = 100.0;
    pcm(1, 1) = 0.0;
    pcm(1, 2) = 2.0;
    distloadfunction::distloadfunction_update(f, pcm);
    EXPECT_NEAR(f.c(1, 2), 1.0, 1e-13);

    distloadfunction_type g;
    g.npts = 1;
    distloadfunction::distloadfunction_create(g);
    g.za(1) = 3.0;
    pcm.allocate(6, 1);
    pcm(4, 1) = 7.0;
    distloadfunction::distloadfunction_update(g, pcm);
    EXPECT_DOUBLE_EQ(g.fcm(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(g.c(4, 1), 7.0);
}

TEST_F(LoadLinker, StretchGaussRule) {
    body_type b;
    body_test::make_beam(b, 1, body_test::beam_data{.length = 2.0});
    distloadfunction_type f;
    distloadfunction::distloadfunction_create(f);
    distloadlink_type d;
    d.b = &b;
    d.e = &b.elem(1);
    d.f = &f;
    d.zscale = 1.0;
    d.zoffset = 3.0;
    d.zlow = 0.0;
    d.zhigh = 2.0;
    distloadlink::distloadlink_initialise(d);
    ASSERT_EQ(d.ngp, 3);
    const double r = std::sqrt(0.6);
    const double z[3] = {1.0 - r, 1.0, 1.0 + r};
    const double w[3] = {5.0 / 9.0, 8.0 / 9.0, 5.0 / 9.0};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_NEAR(d.ze(k), z[k - 1], 1e-14);
        EXPECT_NEAR(d.wi(k), w[k - 1], 1e-14);
        EXPECT_NEAR(d.zl(k), z[k - 1] + 3.0, 1e-14);
        EXPECT_DOUBLE_EQ(d.fzi(1, k), 1.0);
        EXPECT_DOUBLE_EQ(d.fzi(2, k), d.zl(k));
    }
    // Shape functions: a unit translation of both nodes moves every point by one.
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(d.nzi(1, 1, k) + d.nzi(1, 7, k), 1.0, 1e-12);
}

// The update of a stretch against the loads summed point by point straight
// from their definition: a turned element on a turned and displaced body,
// a linear load with all six components.
TEST_F(LoadLinker, StretchUpdateMatchesPointByPointSums) {
    body_type b;
    body_test::make_beam(b, 1, body_test::beam_data{.length = 2.0});
    body_element_type& el = b.elem(1);
    el.geometry.local_vec = utils::trans_gb(0.3, -0.7, 1.1, 0.0, 0.0);
    el.geometry.r1 = vec3{0.2, -0.1, 0.4};
    const mat33 am = utils::trans_gb(-0.4, 0.9, 0.25, 0.0, 0.0);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) b.amat(i, j) = am(i, j);
    for (int i = 1; i <= 6; ++i) {
        el.dof1(i) = 0.01 * i - 0.02;
        el.dof2(i) = 0.03 - 0.004 * i * i;
    }
    distloadfunction_type f;
    distloadfunction::distloadfunction_create(f);
    for (int p = 1; p <= 2; ++p)
        for (int m = 1; m <= 6; ++m) f.c(m, p) = std::sin(1.3 * m + 0.7 * p) * (p == 1 ? 50.0 : 20.0);
    distloadlink_type d;
    d.b = &b;
    d.e = &el;
    d.f = &f;
    d.zscale = 1.0;
    d.zoffset = 0.5;
    d.zlow = 0.3;
    d.zhigh = 1.6;
    distloadlink::distloadlink_initialise(d);

    // Point by point: load c fz(k), arm at the displaced point, nodal loads
    // by the transposed shape functions.
    const mat33& ae = el.geometry.local_vec;
    const double h = (d.zhigh - d.zlow) * 0.5;
    fixed_array<double, 12> qe;
    for (int blk = 0; blk < 4; ++blk)
        for (int l = 1; l <= 3; ++l) {
            double s = 0.0;
            for (int c = 1; c <= 3; ++c) s += ae(c, l) * (blk < 2 ? el.dof1(3 * blk + c) : el.dof2(3 * (blk - 2) + c));
            qe(3 * blk + l) = s;
        }
    double force[3] = {}, moment[3] = {}, nodal[12] = {};
    for (int k = 1; k <= d.ngp; ++k) {
        double fm[6];
        for (int m = 1; m <= 6; ++m) fm[m - 1] = f.c(m, 1) + f.c(m, 2) * d.zl(k);
        vec3 ue{};
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 12; ++j) ue(i) += d.nzi(i, j, k) * qe(j);
        vec3 pos = utils::matmul(ae, ue);
        for (int i = 1; i <= 3; ++i) pos(i) += el.geometry.r1(i) + d.ze(k) * el.geometry.r12(i) / el.geometry.l;
        const vec3 arm = utils::matmul(am, pos);
        const vec3 tf = utils::crossprod(arm, vec3{fm[0], fm[1], fm[2]});
        vec3 t6a = utils::matmul_t(ae, utils::matmul_t(am, vec3{fm[0], fm[1], fm[2]}));
        vec3 t6b = utils::matmul_t(ae, utils::matmul_t(am, vec3{fm[3], fm[4], fm[5]}));
        const double t6[6] = {t6a(1), t6a(2), t6a(3), t6b(1), t6b(2), t6b(3)};
        double t12[12] = {};
        for (int j = 1; j <= 12; ++j)
            for (int i = 1; i <= 6; ++i) t12[j - 1] += d.nzi(i, j, k) * t6[i - 1];
        for (int i = 0; i < 3; ++i) {
            force[i] += h * d.wi(k) * fm[i];
            moment[i] += h * d.wi(k) * (fm[3 + i] + tf(i + 1));
        }
        for (int blk = 0; blk < 4; ++blk) {
            const vec3 v = utils::matmul(ae, vec3{t12[3 * blk], t12[3 * blk + 1], t12[3 * blk + 2]});
            for (int i = 0; i < 3; ++i) nodal[3 * blk + i] += h * d.wi(k) * v(i + 1);
        }
    }

    b.qextall.fill(0.0);
    for (int i = 1; i <= 6; ++i) el.qext1(i) = el.qext2(i) = 0.0;
    el.elem_load = fixed_array<double, 12>{};
    farray<double, 1> tot;
    tot.allocate(6);
    distload::distload_update(d, tot, b);
    const vec3 mb = utils::matmul_t(am, vec3{moment[0], moment[1], moment[2]});
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(b.qextall(i), force[i - 1], 1e-11) << i;
        EXPECT_NEAR(tot(i), force[i - 1], 1e-11) << i;
        EXPECT_NEAR(tot(3 + i), moment[i - 1], 1e-11) << i;  // body1 is the body itself
        EXPECT_NEAR(b.qextall(3 + i), mb(i), 1e-11) << i;
    }
    for (int j = 1; j <= 12; ++j) {
        const double q = j <= 6 ? el.qext1(j) : el.qext2(j - 6);
        EXPECT_NEAR(q, nodal[j - 1], 1e-11) << j;
        EXPECT_NEAR(el.elem_load(j), nodal[j - 1], 1e-11) << j;
    }
    // The point loads the record keeps for its own use.
    for (int k = 1; k <= d.ngp; ++k) EXPECT_NEAR(d.fmi(2, k), f.c(2, 1) + f.c(2, 2) * d.zl(k), 1e-12);
    // Element 1's first node views the shared zero coordinates of the frame:
    // back to zero for the tests that follow in this process.
    for (int i = 1; i <= 6; ++i) el.dof1(i) = 0.0;
}

// The update of a stretch against the loads summed point by point, for load
// functions of one, two and three coefficients (the Gauss order following the
// degree), with the totals carried to the origin of another body.
TEST_F(LoadLinker, StretchUpdateMatchesPointByPointSumsForEachDegree) {
    const struct {
        int npts, ndegree;
    } cases[] = {{1, 0}, {2, 1}, {3, 2}};
    for (const auto& cs : cases) {
        SCOPED_TRACE("coefficients " + std::to_string(cs.npts));
        body_type b, b1;
        // The second element: both its nodes move, and its node views are
        // entries of its own body.
        body_test::make_beam(b, 2, body_test::beam_data{.length = 3.0});
        body_test::make_beam(b1, 1);
        for (int i = 1; i <= 3; ++i) {
            b.qall(i) = 0.3 * i - 0.5;
            b1.qall(i) = -0.2 * i * i + 0.1;
        }
        body_element_type& el = b.elem(2);
        el.geometry.local_vec = utils::trans_gb(-0.6, 0.2, 2.1, 0.0, 0.0);
        el.geometry.r1 = vec3{-0.3, 0.25, 0.1};
        const mat33 am = utils::trans_gb(0.7, -0.35, 1.4, 0.0, 0.0);
        for (int j = 1; j <= 3; ++j)
            for (int i = 1; i <= 3; ++i) b.amat(i, j) = am(i, j);
        for (int i = 1; i <= 6; ++i) {
            el.dof1(i) = 0.02 * std::cos(0.9 * i);
            el.dof2(i) = -0.015 * std::sin(1.7 * i) + 0.01;
        }
        distloadfunction_type f;
        f.npts = cs.npts;
        f.ndegree = cs.ndegree;
        distloadfunction::distloadfunction_create(f);
        for (int p = 1; p <= cs.npts; ++p)
            for (int m = 1; m <= 6; ++m) f.c(m, p) = 40.0 * std::cos(0.8 * m - 1.1 * p) / p;
        distloadlink_type d;
        d.b = &b;
        d.e = &el;
        d.f = &f;
        d.zscale = -1.0;
        d.zoffset = 2.0;
        d.zlow = 0.2;
        d.zhigh = 1.1;
        distloadlink::distloadlink_initialise(d);
        ASSERT_EQ(d.ngp, (cs.ndegree + 3) / 2 + 1);

        // Point by point straight from the definition, global axes.
        const mat33& ae = el.geometry.local_vec;
        const double h = (d.zhigh - d.zlow) * 0.5;
        double qe[12];
        for (int blk = 0; blk < 4; ++blk)
            for (int l = 1; l <= 3; ++l) {
                double s = 0.0;
                for (int c = 1; c <= 3; ++c)
                    s += ae(c, l) * (blk < 2 ? el.dof1(3 * blk + c) : el.dof2(3 * (blk - 2) + c));
                qe[3 * blk + l - 1] = s;
            }
        vec3 force{}, moment{};
        double nodal[12] = {};
        for (int k = 1; k <= d.ngp; ++k) {
            double fm[6];
            for (int m = 1; m <= 6; ++m) {
                fm[m - 1] = 0.0;
                for (int p = 1; p <= cs.npts; ++p) fm[m - 1] += f.c(m, p) * std::pow(d.zl(k), p - 1);
            }
            vec3 ue{};
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 12; ++j) ue(i) += d.nzi(i, j, k) * qe[j - 1];
            vec3 pos = utils::matmul(ae, ue);
            for (int i = 1; i <= 3; ++i) pos(i) += el.geometry.r1(i) + d.ze(k) * el.geometry.r12(i) / el.geometry.l;
            const vec3 fk{fm[0], fm[1], fm[2]};
            const vec3 tf = utils::crossprod(utils::matmul(am, pos), fk);
            const vec3 t6a = utils::matmul_t(ae, utils::matmul_t(am, fk));
            const vec3 t6b = utils::matmul_t(ae, utils::matmul_t(am, vec3{fm[3], fm[4], fm[5]}));
            const double t6[6] = {t6a(1), t6a(2), t6a(3), t6b(1), t6b(2), t6b(3)};
            for (int i = 1; i <= 3; ++i) {
                force(i) += h * d.wi(k) * fm[i - 1];
                moment(i) += h * d.wi(k) * (fm[2 + i] + tf(i));
            }
            for (int blk = 0; blk < 4; ++blk) {
                vec3 t{};
                for (int i = 1; i <= 3; ++i)
                    for (int c = 1; c <= 6; ++c) t(i) += d.nzi(c, 3 * blk + i, k) * t6[c - 1];
                const vec3 v = utils::matmul(ae, t);
                for (int i = 1; i <= 3; ++i) nodal[3 * blk + i - 1] += h * d.wi(k) * v(i);
            }
        }
        vec3 dr;
        for (int i = 1; i <= 3; ++i) dr(i) = b.qall(i) - b1.qall(i);
        const vec3 carried = utils::crossprod(dr, force);

        b.qextall.fill(0.0);
        farray<double, 1> tot;
        tot.allocate(6);
        distload::distload_update(d, tot, b1);
        const vec3 mb = utils::matmul_t(am, moment);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_NEAR(b.qextall(i), force(i), 1e-11) << i;
            EXPECT_NEAR(b.qextall(3 + i), mb(i), 1e-11) << i;
            EXPECT_NEAR(tot(i), force(i), 1e-11) << i;
            EXPECT_NEAR(tot(3 + i), moment(i) + carried(i), 1e-11) << i;
        }
        for (int j = 1; j <= 12; ++j) {
            EXPECT_NEAR(j <= 6 ? el.qext1(j) : el.qext2(j - 6), nodal[j - 1], 1e-11) << j;
            EXPECT_NEAR(el.elem_load(j), nodal[j - 1], 1e-11) << j;
        }
        // A second update adds the same loads again.
        distload::distload_update(d, tot, b1);
        EXPECT_NEAR(b.qextall(4), 2.0 * mb(1), 1e-11);
        EXPECT_NEAR(el.elem_load(12), 2.0 * nodal[11], 1e-11);
    }
}

// ---- Link creation ------------------------------------------------------------

TEST_F(LoadLinker, CreationPlacesMergesAndCutsStretches) {
    body_type b;
    body_test::make_beam(b, 4);
    auto secs = sections({0.0, 1.5, 4.0}, 0.25);
    base_link_type base;
    genlink_type link;
    genlink_create_link(link, secs, base, view(&b, 1), 5, "test beam");
    EXPECT_EQ(link.npoints, 8);
    EXPECT_EQ(link.nmerged, 2);
    EXPECT_EQ(link.ndlfs, 2);
    EXPECT_EQ(link.ndlls, 5);
    EXPECT_EQ(link.baselink, &base);
    // Sorted list: node 1 with load point 1 (its entry merged away), node 2,
    // load point 2, nodes 3, 4, node 5 with load point 3 (merged away).
    const int types[8] = {3, 0, 1, 2, 1, 1, 3, 0};
    for (int i = 1; i <= 8; ++i) {
        EXPECT_EQ(link.pts(i).ptype, types[i - 1]) << i;
        if (i > 1) {
            EXPECT_GE(link.pts(i).zrel, link.pts(i - 1).zrel);
        }
    }
    EXPECT_DOUBLE_EQ(link.asec(2).zrel, 0.375);
    EXPECT_EQ(link.asec(2).elem, &b.elem(2));
    EXPECT_NEAR(link.asec(2).zel, 0.5, 1e-14);
    EXPECT_EQ(link.asec(1).elem, &b.elem(1));
    EXPECT_DOUBLE_EQ(link.asec(1).zel, 0.0);
    EXPECT_EQ(link.asec(3).elem, &b.elem(4));
    EXPECT_DOUBLE_EQ(link.asec(3).zel, 1.0);
    // Offsets: the load points lie 0.25 off the axis in x.
    for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(link.asec(j).rsec(1), 0.25, 1e-14);
        EXPECT_NEAR(link.asec(j).relem(1), 0.25, 1e-14);
        EXPECT_NEAR(link.asec(j).xbody(1), 0.25, 1e-14);
        EXPECT_NEAR(link.asec(j).transf(2, 6), 0.25, 1e-14);  // (-r) x v picks -r1*v3 ... y row
    }
    const struct {
        body_element_type* e;
        double lo, hi, off;
        int f;
    } want[5] = {{&b.elem(1), 0.0, 1.0, 0.0, 1}, {&b.elem(2), 0.0, 0.5, 1.0, 1}, {&b.elem(2), 0.5, 1.0, 1.0, 2},
                 {&b.elem(3), 0.0, 1.0, 2.0, 2}, {&b.elem(4), 0.0, 1.0, 3.0, 2}};
    for (int k = 1; k <= 5; ++k) {
        EXPECT_EQ(link.dll(k).e, want[k - 1].e) << k;
        EXPECT_NEAR(link.dll(k).zlow, want[k - 1].lo, 1e-14) << k;
        EXPECT_NEAR(link.dll(k).zhigh, want[k - 1].hi, 1e-14) << k;
        EXPECT_NEAR(link.dll(k).zoffset, want[k - 1].off, 1e-14) << k;
        EXPECT_EQ(link.dll(k).f, &link.dlf(want[k - 1].f)) << k;
    }
    EXPECT_DOUBLE_EQ(link.dlf(1).za(1), 0.0);
    EXPECT_DOUBLE_EQ(link.dlf(1).za(2), 1.5);
    EXPECT_DOUBLE_EQ(link.dlf(2).za(2), 4.0);
    // Structure points: ends and the first interval holding a node's coordinate.
    vec3 p;
    genlink_get_structure_point(link, 0.0, p);
    EXPECT_DOUBLE_EQ(p(3), 0.0);
    genlink_get_structure_point(link, 1.0, p);
    EXPECT_NEAR(p(3), 4.0, 1e-14);
    genlink_get_structure_point(link, 0.625, p);
    EXPECT_NEAR(p(3), 2.5, 1e-14);
}

TEST_F(LoadLinker, NodeChainOverTwoBodiesAndOddCounts) {
    farray<body_type, 1> bodies;
    bodies.allocate(2);
    body_test::make_beam(bodies(1), 2);
    body_test::make_beam(bodies(2), 1);
    auto none = sections({});
    base_link_type base;
    genlink_type link;
    genlink_create_link(link, none, base, view(&bodies(1), 2), 4);
    EXPECT_EQ(link.npoints, 4);
    EXPECT_EQ(link.ndlfs, -1);
    EXPECT_EQ(link.ndlls, 0);
    EXPECT_EQ(link.node(3).sbody, &bodies(2));
    EXPECT_EQ(link.node(3).sbody2, &bodies(1));
    EXPECT_EQ(link.node(3).selem2, &bodies(1).elem(2));
    EXPECT_DOUBLE_EQ(link.node(3).zloc2, 1.0);
    EXPECT_NEAR(link.node(4).xnode(3), 3.0, 1e-14);
    EXPECT_EQ(link.node(1).sbody2, &bodies(1));
    // A lone load point at span 0 sits at the start of the body.
    auto lone = sections({0.0});
    genlink_type l2;
    genlink_create_link(l2, lone, base, view(&bodies(1), 2), 4);
    EXPECT_DOUBLE_EQ(l2.asec(1).zrel, 0.0);
    EXPECT_EQ(l2.ndlfs, 0);
    EXPECT_EQ(l2.ndlls, 0);
    EXPECT_EQ(l2.pts(1).ptype, 3);
}

TEST_F(LoadLinker, LoadPointsHeldInsideLargerRecords) {
    body_type b;
    body_test::make_beam(b, 2);
    farray<aerodrag_section_type, 1> drag;
    drag.allocate(3);
    for (int j = 1; j <= 3; ++j) {
        drag(j).point.radius = j - 1.0;
        drag(j).point.pos_b = vec3{0.0, 0.0, j - 1.0};
        drag(j).point.tsb = utils::imat3();
        drag(j).point.tbs = utils::imat3();
    }
    base_link_type base;
    genlink_type link;
    genlink_create_link(link, drag, &aerodrag_section_type::point, base, view(&b, 1), 3, "drag");
    EXPECT_EQ(link.nsecs, 3);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(link.asec(j).secl, &drag(j).point);
    EXPECT_EQ(link.nmerged, 3);
    genlink_update_input(link);
    EXPECT_NEAR(drag(3).point.pos_g(3), 2.0, 1e-14);
}

TEST_F(LoadLinker, CoincidentLoadPointsStopTheCreation) {
    body_type b;
    body_test::make_beam(b, 2);
    auto secs = sections({0.0, 1.0, 1.0, 2.0});
    base_link_type base;
    genlink_type link;
    EXPECT_EXIT(genlink_create_link(link, secs, base, view(&b, 1), 3, "blade 2 of rotor 1"),
                ::testing::ExitedWithCode(1), "blade 2 of rotor 1");
}

// ---- Motion transfer -------------------------------------------------------------

TEST_F(LoadLinker, MotionOfALoadPointOnATurningBody) {
    body_type b;
    body_test::make_beam(b, 2);
    auto secs = sections({0.0, 2.0}, 0.5);
    base_link_type base;
    genlink_type link;
    genlink_create_link(link, secs, base, view(&b, 1), 3);
    // Frame at x0, turned 90 deg about global z, turning at w about frame z.
    const vec3 x0{1.0, 2.0, 3.0};
    for (int i = 1; i <= 3; ++i) b.qall(i) = x0(i);
    b.amat.fill(0.0);
    b.amat(1, 2) = -1.0;
    b.amat(2, 1) = 1.0;
    b.amat(3, 3) = 1.0;
    const double w = 2.0;
    b.qalldot(6) = w;
    genlink_update_input(link);
    const aero_section_type& p = secs(2);
    // Body-axes point (0.5, 0, 2): global (0, 0.5, 2) from x0.
    EXPECT_NEAR(p.pos_g(1), 1.0, 1e-14);
    EXPECT_NEAR(p.pos_g(2), 2.5, 1e-14);
    EXPECT_NEAR(p.pos_g(3), 5.0, 1e-14);
    // w x U = (0, w*0.5, 0) in body axes -> global (-w*0.5, 0, 0).
    EXPECT_NEAR(p.vel_g(1), -w * 0.5, 1e-14);
    EXPECT_NEAR(p.vel_g(2), 0.0, 1e-14);
    // Centripetal: -w^2 * 0.5 along body x -> global y.
    EXPECT_NEAR(p.acc_g(2), -w * w * 0.5, 1e-13);
    EXPECT_NEAR(p.omega_g(3), w, 1e-14);
    EXPECT_NEAR(p.omegadot_g(3), 0.0, 1e-14);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            EXPECT_NEAR(p.tsg(i, j), b.amat(i, j), 1e-14);
            EXPECT_NEAR(p.tgs(j, i), b.amat(i, j), 1e-14);
            EXPECT_NEAR(base.tbase_t(i, j), b.amat(i, j), 1e-14);
            EXPECT_NEAR(base.tbase(j, i), b.amat(i, j), 1e-14);
        }
    // A link without load points still refreshes its base frame.
    auto none = sections({});
    base_link_type base2;
    genlink_type empty;
    genlink_create_link(empty, none, base2, view(&b, 1), 3);
    genlink_update_input(empty);
    EXPECT_DOUBLE_EQ(base2.tbase_t(2, 1), 1.0);
}

TEST_F(LoadLinker, ElasticDisplacementMovesTheLoadPoint) {
    body_type b;
    body_test::make_beam(b, 2);
    auto secs = sections({0.0, 2.0});
    base_link_type base;
    genlink_type link;
    genlink_create_link(link, secs, base, view(&b, 1), 3);
    // Node 3 (the tip) moved 0.01 in x: dof 13.
    b.qall(13) = 0.01;
    b.qalldot(13) = 0.2;
    b.qalldot2(14) = 3.0;
    genlink_update_input(link);
    EXPECT_NEAR(secs(2).pos_g(1), 0.01, 1e-12);
    EXPECT_NEAR(secs(2).vel_g(1), 0.2, 1e-12);
    EXPECT_NEAR(secs(2).vel_g(2), 0.0, 1e-12);
    // Each of position, rate and acceleration takes its own node values.
    EXPECT_NEAR(secs(2).acc_g(2), 3.0, 1e-12);
    EXPECT_NEAR(secs(2).acc_g(1), 0.0, 1e-12);
    EXPECT_NEAR(secs(2).pos_g(2), 0.0, 1e-12);
    EXPECT_NEAR(secs(1).pos_g(1), 0.0, 1e-15);
}

// All six shape-function rows of position, rate and acceleration, each from
// its own node values, against plain sums over the record's shape functions:
// a frame at rest at the origin, both nodes of the element moving in every
// coordinate.
TEST_F(LoadLinker, EveryShapeRowOfEachMotionQuantity) {
    body_type b;
    body_test::make_beam(b, 2);
    auto secs = sections({0.0, 0.7, 2.0}, 0.3);
    base_link_type base;
    genlink_type link;
    genlink_create_link(link, secs, base, view(&b, 1), 3);
    for (int k = 7; k <= b.ntot; ++k) {
        b.qall(k) = 0.002 * std::sin(0.9 * k);
        b.qalldot(k) = 0.05 * std::cos(1.3 * k);
        b.qalldot2(k) = 0.4 * std::sin(2.1 * k + 0.5);
    }
    genlink_update_input(link);
    for (int j = 1; j <= link.nsecs; ++j) {
        SCOPED_TRACE("load point " + std::to_string(j));
        const genlink_section_type& s = link.asec(j);
        const body_element_type& e = *s.elem;
        double q[3][6] = {};
        for (int i = 1; i <= 6; ++i)
            for (int c = 1; c <= 12; ++c) {
                const double n = s.nshape(i, c);
                q[0][i - 1] += n * (c <= 6 ? e.dof1(c) : e.dof2(c - 6));
                q[1][i - 1] += n * (c <= 6 ? e.dofdot1(c) : e.dofdot2(c - 6));
                q[2][i - 1] += n * (c <= 6 ? e.dofdot21(c) : e.dofdot22(c - 6));
            }
        const aero_section_type& p = *s.secl;
        for (int i = 1; i <= 3; ++i) {
            double u[3] = {s.xbody(i), 0.0, 0.0};
            for (int c = 1; c <= 6; ++c)
                for (int v = 0; v < 3; ++v) u[v] += s.transf(i, c) * q[v][c - 1];
            EXPECT_NEAR(p.pos_g(i), u[0], 1e-15) << i;
            EXPECT_NEAR(p.vel_g(i), u[1], 1e-15) << i;
            EXPECT_NEAR(p.acc_g(i), u[2], 1e-14) << i;
            EXPECT_NEAR(p.omega_g(i), q[1][2 + i], 1e-15) << i;
            EXPECT_NEAR(p.omegadot_g(i), q[2][2 + i], 1e-15) << i;
        }
        mat33 t;
        utils::rot2amat(vec3{q[0][3], q[0][4], q[0][5]}, t);
        for (int i = 1; i <= 3; ++i)
            for (int c = 1; c <= 3; ++c) EXPECT_NEAR(p.tsg(i, c), t(i, c), 1e-15) << i << " " << c;
    }
    // The element's nodes really move in every coordinate.
    EXPECT_NE(link.asec(2).secl->omega_g(1), 0.0);
    EXPECT_NE(link.asec(2).secl->pos_g(2), link.asec(2).xbody(2));
}

// ---- Hub link ---------------------------------------------------------------------

TEST_F(LoadLinker, HubFrameFromTheShaftAxis) {
    body_type shaft;
    body_test::make_beam(shaft, 2);
    rotor_type rotor;
    hublink_type hub;
    hub.hld = &rotor;
    hub.shaft = &shaft;
    hub.hubvec = 2;
    hub.hubnode = 0;
    const double d = 5.0 * global_vars::global.deg2rad;
    shaft.amat.fill(0.0);
    shaft.amat(1, 1) = 1.0;
    shaft.amat(2, 2) = std::cos(d);
    shaft.amat(3, 2) = std::sin(d);
    shaft.amat(2, 3) = -std::sin(d);
    shaft.amat(3, 3) = std::cos(d);
    hublink_update_input(hub);
    const vec3 yr{0.0, std::cos(d), std::sin(d)};
    const vec3 h = utils::matmul(rotor.tgr, yr);
    EXPECT_NEAR(h(1), 0.0, 1e-15);
    EXPECT_NEAR(h(2), 1.0, 1e-15);
    EXPECT_NEAR(h(3), 0.0, 1e-15);
    EXPECT_NEAR(std::asin(rotor.trg(3, 2)), d, 1e-15);  // the hub's second axis carries the tilt
    EXPECT_NEAR(rotor.trg(3, 1), 0.0, 1e-15);           // first axis horizontal
    // Last node of the shaft, two unit elements along its frame z.
    EXPECT_NEAR(rotor.center_g(2), -2.0 * std::sin(d), 1e-14);
    EXPECT_NEAR(rotor.center_g(3), 2.0 * std::cos(d), 1e-14);

    // Reversed second axis of a shaft aligned with the global frame.
    shaft.amat.fill(0.0);
    for (int i = 1; i <= 3; ++i) shaft.amat(i, i) = 1.0;
    hub.hubvec = -2;
    hub.hubnode = 1;
    shaft.qalldot(5) = 3.0;  // spin about the frame's y axis
    hublink_update_input(hub);
    EXPECT_NEAR(rotor.tgr(1, 1), -1.0, 1e-15);
    EXPECT_NEAR(rotor.tgr(2, 2), -1.0, 1e-15);
    EXPECT_NEAR(rotor.tgr(3, 3), 1.0, 1e-15);
    EXPECT_NEAR(std::abs(rotor.tgr(1, 2)), 0.0, 1e-15);
    EXPECT_NEAR(rotor.center_g(3), 0.0, 1e-15);  // first node
    EXPECT_NEAR(rotor.omega_r(2), -3.0, 1e-14);
}

TEST_F(LoadLinker, HubAlongMinusX) {
    body_type shaft;
    body_test::make_beam(shaft, 1);
    rotor_type rotor;
    hublink_type hub{&rotor, 0, &shaft, -1};
    hublink_update_input(hub);
    const vec3 x1{rotor.trg(1, 1), rotor.trg(2, 1), rotor.trg(3, 1)};
    EXPECT_NEAR(x1(1), 0.0, 1e-15);
    EXPECT_NEAR(x1(2), 1.0, 1e-15);
}

// Three blades linked to their bodies, 120 degrees apart about the rotor axis
// (global y), each body's z axis along its blade and its x axis tangential.
// The load points sit 2, 3 and 4 m out along the blade and `off` metres
// ahead of the pitch axis along the chord (body x), as the quarter-chord
// points of a wide, twisted root do. The blade's polar frame follows the
// blade (its pitch axis), not the direction of its offset root section.
TEST_F(LoadLinker, BladeAxesGiveEachBladeItsAzimuth) {
    const double pi = 3.141592653589793;
    for (double off : {0.0, 1.5, -0.8}) {
        SCOPED_TRACE("chordwise offset " + std::to_string(off));
        body_type shaft;
        body_test::make_beam(shaft, 1);
        shaft.amat.fill(0.0);
        for (int i = 1; i <= 3; ++i) shaft.amat(i, i) = 1.0;
        rotor_type rotor;
        hublink_type hub{&rotor, 0, &shaft, 2};
        hublink_update_input(hub);
        const vec3 hubpos = rotor.center_g;
        rotor.nblades = 3;
        rotor.blade.allocate(3);
        farray<body_type, 1> blades;
        blades.allocate(3);
        farray<genlink_type, 1> links;
        links.allocate(3);
        for (int b = 1; b <= 3; ++b) {
            const double psi = (b - 1) * 2.0 * pi / 3.0;
            body_type& body = blades(b);
            body_test::make_beam(body, 4);
            for (int i = 1; i <= 3; ++i) body.qall(i) = hubpos(i);
            // Turned by psi about global y: x tangential, y the rotor axis, z along the blade.
            body.amat.fill(0.0);
            body.amat(1, 1) = std::cos(psi);
            body.amat(3, 1) = -std::sin(psi);
            body.amat(2, 2) = 1.0;
            body.amat(1, 3) = std::sin(psi);
            body.amat(3, 3) = std::cos(psi);
            rotor_blade_type& blade = rotor.blade(b);
            blade.sec = sections({2.0, 3.0, 4.0}, off);
            blade.nsec = 3;
            genlink_create_link(links(b), blade.sec, blade.base_link, view(&body, 1), 5);
            genlink_update_input(links(b));
        }
        hublink_update_input(hub);
        for (int b = 1; b <= 3; ++b) {
            SCOPED_TRACE("blade " + std::to_string(b));
            const double psi = (b - 1) * 2.0 * pi / 3.0;
            // The root section's own direction in the rotor plane is turned by
            // atan(off / 2) from the blade.
            const vec3& root = rotor.blade(b).sec(1).pos_g;
            const double psi_root = std::atan2(root(1) - hubpos(1), root(3) - hubpos(3));
            EXPECT_NEAR(std::remainder(psi_root - psi, 2.0 * pi), std::atan2(off, 2.0), 1e-12);
            mat33 trpg, tgrp, trpg_root, tgrp_root;
            for (int s = 1; s <= 3; ++s) {
                aeroload_tools::get_trpg_n_tgrp(rotor, b, s, trpg, tgrp);
                // Radial axis along the blade, tangential axis along the body's x, rotor axis kept.
                EXPECT_NEAR(trpg(1, 3), std::sin(psi), 1e-12);
                EXPECT_NEAR(trpg(2, 3), 0.0, 1e-12);
                EXPECT_NEAR(trpg(3, 3), std::cos(psi), 1e-12);
                EXPECT_NEAR(trpg(1, 1), std::cos(psi), 1e-12);
                EXPECT_NEAR(trpg(3, 1), -std::sin(psi), 1e-12);
                EXPECT_NEAR(trpg(2, 2), 1.0, 1e-12);
            }
            aeroload_tools::get_trpg_n_tgrp_bladeroot(rotor, b, trpg_root, tgrp_root);
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) {
                    EXPECT_NEAR(trpg_root(i, j), trpg(i, j), 1e-15);
                    EXPECT_NEAR(tgrp(i, j), trpg(j, i), 1e-15);
                }
            // The azimuth channel names the same direction.
            EXPECT_NEAR(std::remainder(aeroload_output::blade_azimuth(rotor, b) * pi / 180.0 - psi, 2.0 * pi), 0.0,
                        1e-12);
        }
        mat33 t1, g1, t2, g2;
        aeroload_tools::get_trpg_n_tgrp(rotor, 1, 1, t1, g1);
        aeroload_tools::get_trpg_n_tgrp(rotor, 2, 1, t2, g2);
        const double c = t1(1, 3) * t2(1, 3) + t1(2, 3) * t2(2, 3) + t1(3, 3) * t2(3, 3);
        EXPECT_NEAR(std::acos(c) * 180.0 / pi, 120.0, 1e-9);
    }
}

// ---- Force transfer ------------------------------------------------------------------

TEST_F(LoadLinker, UniformLoadReachesTheBody) {
    body_type b;
    body_test::make_beam(b, 4);
    auto secs = sections({0.0, 1.5, 4.0});
    base_link_type base;
    genlink_type link;
    genlink_create_link(link, secs, base, view(&b, 1), 5);
    link.totfrc.allocate(6);
    genlink_update_input(link);
    const double fx = 3.0, my = 0.5;
    for (int j = 1; j <= 3; ++j) {
        secs(j).force_sec = vec3{fx, 0.0, 0.0};
        secs(j).moment_sec = vec3{0.0, my, 0.0};
    }
    b.qextall.fill(0.0);
    genlink_update_distforce(link);
    EXPECT_NEAR(b.qextall(1), 4.0 * fx, 1e-12);
    EXPECT_NEAR(b.qextall(2), 0.0, 1e-12);
    // Moment about the origin: integral of z*fx over 0..4 plus the distributed moment.
    EXPECT_NEAR(b.qextall(5), 8.0 * fx + 4.0 * my, 1e-12);
    EXPECT_NEAR(link.totfrc(1), 4.0 * fx, 1e-12);
    EXPECT_NEAR(link.totfrc(5), 8.0 * fx + 4.0 * my, 1e-12);
    // The consistent nodal loads add up to the total force.
    double sum = 0.0;
    for (int e = 1; e <= 4; ++e) sum += b.elem(e).elem_load(1) + b.elem(e).elem_load(7);
    EXPECT_NEAR(sum, 4.0 * fx, 1e-12);
    // A second pass adds again; totals are cleared first.
    genlink_update_distforce(link);
    EXPECT_NEAR(b.qextall(1), 8.0 * fx, 1e-12);
    EXPECT_NEAR(link.totfrc(1), 4.0 * fx, 1e-12);
}

TEST_F(LoadLinker, ConcentratedLoadsAtTheNearestNode) {
    body_type b;
    body_test::make_beam(b, 2);
    auto secs = sections({0.0, 0.5, 0.50001, 2.0});
    base_link_type base;
    genlink_type link;
    genlink_create_link(link, secs, base, view(&b, 1), 3);
    link.totfrc.allocate(6);
    genlink_update_input(link);
    b.qextall.fill(0.0);
    secs(1).fconc = vec3{1.0e-8, 0.0, 0.0};  // exactly the threshold: skipped
    secs(1).mconc = vec3{0.0, 0.0, 9.0};
    secs(2).fconc = vec3{0.0, 2.0, 0.0};     // half the element: first node
    secs(3).fconc = vec3{0.0, 0.0, 0.0};
    secs(3).mconc = vec3{5.0, 0.0, 0.0};     // moment without force: nothing
    secs(4).fconc = vec3{1.1e-8, 0.0, 0.0};  // applied at the last node
    genlink_update_cforce(link);
    EXPECT_NEAR(b.qextall(1), 1.1e-8, 1e-20);
    EXPECT_NEAR(b.qextall(2), 2.0, 1e-14);
    EXPECT_DOUBLE_EQ(b.qextall(6), 0.0);
    for (int k = 7; k <= 12; ++k) EXPECT_DOUBLE_EQ(b.qextall(k), 0.0) << k;  // node 2 untouched
    EXPECT_NEAR(b.qextall(13), 1.1e-8, 1e-20);                                // node 3
    EXPECT_NEAR(link.totfrc(2), 2.0, 1e-14);
    // Force 2 in y at the origin node and 1.1e-8 in x at (0, 0, 2).
    EXPECT_NEAR(link.totfrc(5), 2.2e-8, 1e-20);
    EXPECT_NEAR(link.totfrc(4), 0.0, 1e-14);
}

// ---- Numerical added matrices ------------------------------------------------------

aero_section_type* spring_point = nullptr;
double spring_c = 0.0;

// A linear spring from the load point to its place at rest, with a preload.
void spring_load() {
    aero_section_type& p = *spring_point;
    for (int i = 1; i <= 3; ++i) p.fconc(i) = -spring_c * (p.pos_g(i) - p.pos_b(i));
    p.fconc(1) += 5.0;
}
void no_load() {}

TEST_F(LoadLinker, AddedStiffnessOfASpring) {
    body_type b;
    body_test::make_beam(b, 2);
    auto secs = sections({0.0, 2.0});
    base_link_type base;
    genlink_type link;
    genlink_create_link(link, secs, base, view(&b, 1), 3);
    spring_point = &secs(2);
    spring_c = 1000.0;
    b.qextall.fill(0.0);
    b.qextall(3) = 7.0;
    numerical_update_added_stiffness(&link, spring_load);
    const farray<double, 2>& a = link.added_kcm(1).kadd;
    EXPECT_NEAR(a(1, 1), spring_c, 1e-3);
    EXPECT_NEAR(a(13, 13), spring_c, 1e-3);
    EXPECT_NEAR(a(1, 13), spring_c, 1e-3);
    EXPECT_NEAR(a(2, 1), 0.0, 1e-3);
    EXPECT_NEAR(b.kadd(13, 13), spring_c, 1e-3);
    // The state and the load vector are back as they were.
    EXPECT_DOUBLE_EQ(b.qextall(3), 7.0);
    EXPECT_DOUBLE_EQ(b.qall(1), 0.0);
    EXPECT_DOUBLE_EQ(b.euler(1), 1.0);
    // A second call replaces the contribution instead of adding to it.
    const double k1 = b.kadd(1, 13);
    numerical_update_added_stiffness(&link, spring_load);
    EXPECT_NEAR(b.kadd(1, 13), k1, 1e-6);
    // Damping of a load without velocity dependence: zero, allocated.
    numerical_update_added_damping(&link, spring_load);
    EXPECT_TRUE(b.cadd.allocated());
    EXPECT_NEAR(link.added_kcm(1).cadd(1, 1), 0.0, 1e-6);
    numerical_update_added_mass(&link, no_load);
    EXPECT_TRUE(link.added_kcm(1).madd.allocated());
}

TEST_F(LoadLinker, AddedStiffnessGoesInAsItIsWithoutSymmetry) {
    body_type b;
    body_test::make_beam(b, 2);
    auto secs = sections({0.0, 2.0});
    base_link_type base;
    genlink_type link;
    genlink_create_link(link, secs, base, view(&b, 1), 3);
    spring_point = &secs(2);
    spring_c = 1000.0;
    body::newmark.symmetry = 0;
    numerical_update_added_stiffness(&link, spring_load);
    const farray<double, 2>& a = link.added_kcm(1).kadd;
    for (int i = 1; i <= b.ntot; ++i)
        for (int j = 1; j <= b.ntot; ++j) EXPECT_DOUBLE_EQ(b.kadd(i, j), a(i, j));
    body::newmark.symmetry = 1;
}

// ---- Link dump -----------------------------------------------------------------------

TEST_F(LoadLinker, DumpOnOpenUnitsOnly) {
    test_support::scratch_dir dir;
    body_type b;
    body_test::make_beam(b, 1);
    b.qall(1) = 1500.0;
    auto secs = sections({0.0, 1.0}, -0.5);
    base_link_type base;
    genlink_type link;
    genlink_create_link(link, secs, base, view(&b, 1), 2);
    genlink_dump_definition(link);  // neither unit open: nothing, no failure
    units::open(98, dir.file("nodes.txt"), units::action::write);
    units::open(99, dir.file("points.txt"), units::action::write);
    genlink_dump_definition(link);
    genlink_dump_definition(link);
    units::close(98);
    units::close(99);
    std::ifstream n(dir.file("nodes.txt")), p(dir.file("points.txt"));
    std::string l1, l2, l3;
    std::getline(n, l1);
    EXPECT_EQ(l1, "    1.50000E+03    0.00000E+00    0.00000E+00    0.00000E+00    0.00000E+00    0.00000E+00");
    int nn = 1;
    while (std::getline(n, l2)) ++nn;
    EXPECT_EQ(nn, 4);
    std::getline(p, l3);
    EXPECT_EQ(l3, "   -5.00000E-01    0.00000E+00    0.00000E+00   -5.00000E-01    0.00000E+00    0.00000E+00"
                  "   -5.00000E-01    0.00000E+00    0.00000E+00");
}

}  // namespace

// ---- The example turbine through the model driver ------------------------------------

namespace {

TEST(LoadLinkerExample, Nrel5mwBladeAndHubLinks) {
    general_test::reset_analysis_state();
    structure_test::reset_structure();
    aero_test::reset_lists();
    multibodyproto::strc = structur_type{};
    test_support::scratch_dir dir;
    test_support::captured_log log(dir, 98504);
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(std::string(TARVIK_SOURCE_DIR) + "/examples/nrel5mw");
    multibodyproto::readinput("nrel5mw.wmx");
    multibodyproto::initialize();
    std::filesystem::current_path(saved);
    EXPECT_EQ(log.count("Creating link between structure and aerodynamics"), 1);
    EXPECT_EQ(log.count("*** ERROR ***"), 0) << log.text();
    ASSERT_EQ(gen_mbdy_link::rotorslink.size(1), 1);
    rotor_link_type& rl = gen_mbdy_link::rotorslink(1);
    ASSERT_EQ(rl.bladelinks.size(1), 3);
    rotor_type& rotor = aeroload_typesnvars::rotors_gl->rotor(1);
    for (int b = 1; b <= 3; ++b) {
        genlink_type& l = rl.bladelinks(b);
        EXPECT_EQ(l.nsecs, 19);
        EXPECT_EQ(l.ndlfs, 18);
        EXPECT_EQ(l.baselink, &rotor.blade(b).base_link);
        EXPECT_DOUBLE_EQ(l.asec(19).zrel, 1.0);
        // The sections sit on the blade: the tip section at the far end.
        EXPECT_GT(utils::vec3_length(rotor.blade(b).sec(19).pos_g), 60.0);
    }
    // The hub frame: its second axis along the shaft's negative z axis, its tilt the shaft's.
    const hublink_type& hub = rl.hublink;
    ASSERT_NE(hub.shaft, nullptr);
    EXPECT_EQ(hub.hld, &rotor);
    EXPECT_EQ(hub.hubvec, -3);
    const body_type& shaft = *hub.shaft;
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(rotor.trg(i, 2), -shaft.amat(i, 3), 1e-12) << i;
    const double tilt = std::asin(-shaft.amat(3, 3));
    EXPECT_NEAR(std::asin(rotor.trg(3, 2)), tilt, 1e-12);
    EXPECT_NEAR(std::abs(tilt), 5.0 * global_vars::global.deg2rad, 1e-6);
    EXPECT_NEAR(rotor.trg(3, 1), 0.0, 1e-14);  // the hub's first axis is horizontal
    multibodyproto::strc = structur_type{};
    body_typesnvars::bodies = vec_view_t<body_type>{};
    structure_typesnvars::gpstrc = nullptr;
    structure_test::reset_structure();
    aero_test::reset_lists();
    gen_mbdy_link::rotorslink.deallocate();
}

}  // namespace

namespace {

TEST(LoadLinkerNeighbours, HydroAndSoilWithoutTheirObjects) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir, 98505);
    quenmarglobals::error_flag = false;
    hydroload_calls::hydroload_init();
    hydroload_calls::get_hydroload(true);
    soil_calls::soil_preinit();
    soil_calls::get_soilload();
    EXPECT_FALSE(quenmarglobals::error_flag);
    // The hydro initialisation names itself also without hydrodynamics.
    EXPECT_EQ(log.text(), " Initialization of hydro loads\n");
    // An object without elements gives no loads and no message.
    soil_typesnvars::soil_object = std::make_shared<soil_object_type>();
    soil_calls::get_soilload();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(log.text(), " Initialization of hydro loads\n");
    soil_typesnvars::soil_object.reset();
    quenmarglobals::error_flag = false;
}

}  // namespace
