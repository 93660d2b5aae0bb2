// Elements of the example turbine built through the cross-section readers:
// a classic tower element and a fully populated blade element.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lapack_prototypes.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/fpm_timoshenko.h"
#include "model/modules/mbe_timoshenko.h"
#include "model/modules/timoshenko.h"
#include "model/topologi/topologi_timoschenko.h"
#include "tests/model/topologi/topologi_test_support.h"

namespace {

using timoshenko::mat12;

using topologi_test::example_bodies;

// The example's main bodies, read with the log captured.
example_bodies read_example(const test_support::scratch_dir& dir) {
    // The named local keeps the capture alive until the return expression has been evaluated, so
    // what the reader logs is caught.
    topologi_test::captured_log log(dir);
    return topologi_test::read_example_bodies();
}

// Eigenvalues of a symmetric 12 x 12 matrix, ascending.
std::vector<double> eigenvalues(mat12 k) {
    // The matrix comes in by value because dsyev overwrites its input, and the caller still needs
    // its stiffness. The work length of 200 lies above the minimum of 3n - 1 = 35.
    std::vector<double> w(12), work(200);
    const int n = 12, lwork = 200;
    int info = 0;
    // "N" skips the eigenvectors and "U" reads just the upper triangle, so an unsymmetric matrix
    // would go unnoticed here; the caller checks symmetry first.
    dsyev_("N", "U", &n, k.data(), &n, w.data(), work.data(), &lwork, &info);
    EXPECT_EQ(info, 0);
    return w;
}

// Symmetric, six rigid-body modes and six positive stiffnesses.
void expect_element_stiffness(const mat12& k) {
    double kmax = 0.0;
    for (double v : k) kmax = std::max(kmax, std::abs(v));
    // A zero matrix would make the relative tolerances below zero as well and prove nothing.
    ASSERT_GT(kmax, 0.0);
    for (int i = 1; i <= 12; ++i)
        for (int j = 1; j <= 12; ++j) EXPECT_NEAR(k(i, j), k(j, i), 1e-12 * kmax) << i << "," << j;
    const std::vector<double> w = eigenvalues(k);
    // The values ascend, so w[11] is the largest. Rounding can give the rigid-body zeros either
    // sign, hence the absolute value. With w[11] = 1e10 the first six must stay below 0.01 and the
    // others above 1e7.
    for (int i = 0; i < 6; ++i) EXPECT_LT(std::abs(w[static_cast<std::size_t>(i)]), 1e-12 * w[11]) << i;
    for (int i = 6; i < 12; ++i) EXPECT_GT(w[static_cast<std::size_t>(i)], 1e-3 * w[11]) << i;
}

class ExampleElements : public topologi_test::topologi_fixture {
protected:
    void SetUp() override {
        topologi_test::topologi_fixture::SetUp();
        timoshenko::init_stiff_damp();
        bodies = read_example(dir);
        // The tests index bodies 0 and 4. A fatal failure in SetUp keeps the test body from
        // running with a short list.
        ASSERT_EQ(bodies.tis.size(), 5u);
        ASSERT_EQ(bodies.c2s.size(), 5u);
    }
    body_element_type element(std::size_t body, double pos1, double pos2) {
        body_element_type e;
        topologi_test::captured_log log(dir);
        topologi_timoschenko::get_timoschenko_data_section(bodies.tis[body], bodies.c2s[body], pos1, pos2,
                                                           vec3{}, e.geometry, e.section, "example");
        farray<double, 2> eye, zero;
        eye.allocate(3, 3);
        zero.allocate(3, 3);
        for (int i = 1; i <= 3; ++i) eye(i, i) = 1.0;
        mbe_timoshenko::mbe_timoshenko_initialise(e, 3, 3, eye, eye, zero);
        if (e.section.fpm_flag == 1.0) fpm_timoshenko::nbe_nitialise(e.section, e.geometry, e.fpm_data, e.id);
        // This comes last because it takes fpm_data, which nbe_nitialise fills when the flag is
        // exactly 1.0; otherwise the default record goes in.
        mbe_timoshenko::createinertiashapeintegrals(e.geometry, e.section, e.fpm_data, e.inertia);
        return e;
    }
    example_bodies bodies;
};

TEST_F(ExampleElements, ClassicTowerElement) {
    body_element_type e = element(0, 0.2, 0.25);
    ASSERT_NE(e.section.fpm_flag, 1.0);
    // The positions are fractions of the body length: 0.25 - 0.2 = 0.05 of 87.6 gives 4.38.
    EXPECT_NEAR(e.geometry.l, 0.05 * 87.6, 1e-6);
    mat12 k;
    timoshenko::elstif_sym(e.section, e.geometry, k);
    expect_element_stiffness(k);
    EXPECT_NEAR(e.inertia.mass, e.section.m * e.geometry.l, 1e-9 * e.inertia.mass);
    EXPECT_GT(e.inertia.mass, 0.0);
}

TEST_F(ExampleElements, FullyPopulatedBladeElement) {
    body_element_type e = element(4, 0.3, 0.35);
    ASSERT_EQ(e.section.fpm_flag, 1.0);
    EXPECT_GT(e.geometry.l, 0.0);
    // kelem is formed here from the data that nbe_nitialise left in fpm_data, so element() has to
    // run first.
    fpm_timoshenko::fpm_timoshenko_create(e.fpm_data);
    expect_element_stiffness(e.fpm_data.kelem);
    for (double v : e.fpm_data.melem) EXPECT_EQ(v, 0.0);
    // The consistent mass from the shape integrals carries the element mass.
    std::vector<double> q(12, 0.0), qd(12, 0.0);
    farray<double, 2> eye, zero;
    eye.allocate(3, 3);
    zero.allocate(3, 3);
    for (int i = 1; i <= 3; ++i) eye(i, i) = 1.0;
    const std::vector<double> t(3, 0.0);
    mbe_timoshenko::setcurrentconfiguration(t, t, eye, eye, zero);
    mbe_timoshenko::calcmassmatrices(e, q, qd, false);
    double along = 0.0;  // a unit translation along body x
    // Entries 1 and 7 are the x translations of the two end nodes. Moving both by one unit sums
    // four entries; in a uniform bar these are m/3 + m/6 + m/6 + m/3 = m.
    for (int i : {1, 7})
        for (int j : {1, 7}) along += e.inertia.mqq(i, j);
    EXPECT_NEAR(along, e.inertia.mass, 1e-9 * e.inertia.mass);
}

}  // namespace
