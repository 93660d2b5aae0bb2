// Shape functions of the beam elements of the analysis model.
#include <gtest/gtest.h>

#include <cmath>

#include "COMMON_LIB/constants.h"
#include "analysis/model_shape_functions_mod.h"
#include "tests/support/test_files.h"

namespace {

using model_shape_functions_mod::mat69;

element_data_type timoshenko_element(double length = 2.0) {
    element_data_type e;
    e.length = length;
    e.e_mod = 2.1e11;
    e.g_mod = 8.0e10;
    e.i_x = 3.0e-4;
    e.i_y = 1.0e-4;
    e.k_x = 0.5;
    e.k_y = 0.6;
    e.area = 0.02;
    return e;
}

TEST(ShapeFunctions, NodesGiveTheNodalDegreesOfFreedom) {
    element_data_type e = timoshenko_element();
    e.x_sc = 0.1;
    e.y_sc = -0.05;
    const mat69 n0 = model_shape_functions_mod::nsb_shape_fcn(e, 0.0);
    const mat69 n1 = model_shape_functions_mod::nsb_shape_fcn(e, 1.0);
    for (int r = 1; r <= 6; ++r)
        for (int c = 1; c <= 9; ++c) {
            // First node: its rotations only; second node: translations and rotations.
            EXPECT_NEAR(n0(r, c), (r >= 4 && c == r - 3) ? 1.0 : 0.0, 1e-15) << r << "," << c;
            EXPECT_NEAR(n1(r, c), (c == r + 3) ? 1.0 : 0.0, 1e-15) << r << "," << c;
        }
}

TEST(ShapeFunctions, CubicHermiteWithoutShearAndTwistCoupling) {
    // A very stiff shear (phi -> 0) gives the cubic Hermite functions.
    element_data_type e = timoshenko_element(2.0);
    e.g_mod = 1e30;
    const double xi = 0.3, l = 2.0;
    const mat69 n = model_shape_functions_mod::nsb_shape_fcn(e, xi);
    EXPECT_NEAR(n(1, 4), 3 * xi * xi - 2 * xi * xi * xi, 1e-14);
    EXPECT_NEAR(n(1, 2), l * xi * (1 - xi) * (1 - xi), 1e-14);
    EXPECT_NEAR(n(1, 8), l * xi * xi * (xi - 1), 1e-14);
    EXPECT_NEAR(n(5, 4), 6 * xi * (1 - xi) / l, 1e-14);
    EXPECT_NEAR(n(2, 1), -l * xi * (1 - xi) * (1 - xi), 1e-14);
    EXPECT_DOUBLE_EQ(n(3, 6), xi);
    EXPECT_DOUBLE_EQ(n(6, 3), 1 - xi);
    // The rotation row is the derivative of the displacement row (Euler-Bernoulli).
    const double h = 1e-6;
    const mat69 np = model_shape_functions_mod::nsb_shape_fcn(e, xi + h);
    const mat69 nm = model_shape_functions_mod::nsb_shape_fcn(e, xi - h);
    for (int c = 1; c <= 9; ++c) EXPECT_NEAR(n(5, c), (np(1, c) - nm(1, c)) / (2 * h * l), 1e-8) << c;
}

TEST(ShapeFunctions, ShearCentreOffsetsCoupleTwistIntoBending) {
    element_data_type e = timoshenko_element();
    const mat69 n = model_shape_functions_mod::n_shape_fcn_ucpl(e, 0.25);
    e.x_sc = 0.1;
    e.y_sc = -0.05;
    const mat69 nsb = model_shape_functions_mod::nsb_shape_fcn(e, 0.25);
    // Twist about the shear centre moves the axis by the rotated offset: a unit
    // twist at both nodes gives the rigid motion (y_sc, -x_sc) of the axis.
    for (int r = 1; r <= 2; ++r) EXPECT_NEAR(nsb(r, 3) + nsb(r, 9) - n(r, 3) - n(r, 9), 0.0, 1e-15);
    EXPECT_NE(nsb(1, 3), n(1, 3));
    EXPECT_EQ(nsb(3, 6), n(3, 6));
    // At mid-element the translations carry no coupling, the rotations do.
    const mat69 mid = model_shape_functions_mod::nsb_shape_fcn(e, 0.5);
    EXPECT_EQ(mid(1, 3), model_shape_functions_mod::n_shape_fcn_ucpl(e, 0.5)(1, 3));
    EXPECT_NE(mid(4, 3), 0.0);
}

TEST(ShapeFunctions, FullyPopulatedPolynomials) {
    element_data_type e;
    e.length = 2.0;
    e.beam_model = 1.0;
    // Section component 2 of nodal entry 5 (theta_y of the first node... column 2) is 1 + 3 z^2.
    e.nalpha(0 * 6 + 2, 5) = 1.0;
    e.nalpha(2 * 6 + 2, 5) = 3.0;
    // Component 6 of nodal entry 12 is z^5.
    e.nalpha(5 * 6 + 6, 12) = 1.0;
    const mat69 n = model_shape_functions_mod::nsb_shape_fcn(e, 0.5);  // z = 1
    EXPECT_DOUBLE_EQ(n(2, 2), 4.0);
    EXPECT_DOUBLE_EQ(n(6, 9), 1.0);
    const mat69 n2 = model_shape_functions_mod::nsb_shape_fcn(e, 1.0);  // z = 2
    EXPECT_DOUBLE_EQ(n2(2, 2), 13.0);
    EXPECT_DOUBLE_EQ(n2(6, 9), 32.0);
    EXPECT_DOUBLE_EQ(n2(1, 1), 0.0);
}

TEST(ShapeFunctions, UnknownBeamModelWarnsAndTakesTheUncoupledFunctions) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    element_data_type e = timoshenko_element();
    e.beam_model = 2.0;
    const mat69 n = model_shape_functions_mod::nsb_shape_fcn(e, 0.4);
    model_shape_functions_mod::nsb_shape_fcn(e, 0.6);
    EXPECT_EQ(n, model_shape_functions_mod::nsb_shape_fcn_ucpl(e, 0.4));
    EXPECT_EQ(log.count("Warning: beam model can only be 0 (original) or 1 (FPM). Using original.\n"), 2);
}

TEST(ShapeFunctions, AxialDerivativesAreCentralDifferencesOfTheFunctions) {
    namespace sf = model_shape_functions_mod;
    element_data_type t = timoshenko_element(1.7);
    t.x_sc = 0.07;
    t.y_sc = -0.03;
    element_data_type f;
    f.length = 1.7;
    f.beam_model = 1.0;
    for (int c = 1; c <= 12; ++c)
        for (int r = 1; r <= 36; ++r) f.nalpha(r, c) = std::sin(0.37 * r + 1.3 * c);
    const double h = 1e-6;
    for (double xi : {0.0, 0.21, 0.5, 0.88, 1.0}) {
        for (const element_data_type* e : {&t, &f}) {
            const double l = e->length;
            const mat69 dn = sf::n_dshape_dz_fcn(*e, xi);
            const mat69 dnsb = sf::nsb_dshape_dz_fcn(*e, xi);
            const mat69 np = sf::n_shape_fcn(*e, xi + h), nm = sf::n_shape_fcn(*e, xi - h);
            const mat69 sp = sf::nsb_shape_fcn(*e, xi + h), sm = sf::nsb_shape_fcn(*e, xi - h);
            for (int c = 1; c <= 9; ++c)
                for (int r = 1; r <= 6; ++r) {
                    EXPECT_NEAR(dn(r, c), (np(r, c) - nm(r, c)) / (2 * h * l), 1e-7) << xi << " " << r << "," << c;
                    EXPECT_NEAR(dnsb(r, c), (sp(r, c) - sm(r, c)) / (2 * h * l), 1e-7) << xi << " " << r << "," << c;
                }
        }
    }
    // Axial and twist rows: 1/L and -1/L, +1/L at every point.
    const mat69 dn = sf::n_dshape_dz_fcn(t, 0.3);
    EXPECT_DOUBLE_EQ(dn(3, 6), 1.0 / 1.7);
    EXPECT_DOUBLE_EQ(dn(6, 3), -1.0 / 1.7);
    EXPECT_DOUBLE_EQ(dn(6, 9), 1.0 / 1.7);
}

TEST(ShapeFunctions, ShearParameterLimitsAndTheFullyPopulatedIdentities) {
    namespace sf = model_shape_functions_mod;
    // A very soft shear (large phi_x): the tip translation turns linear and
    // leaves no rotation.
    element_data_type e = timoshenko_element(2.0);
    e.g_mod = 1e-3;
    const mat69 n = sf::n_shape_fcn(e, 0.3);
    EXPECT_NEAR(n(1, 4), 0.3, 1e-9);
    EXPECT_NEAR(n(5, 4), 0.0, 1e-9);
    // The shear-centre transformation: identity with the offsets in column 6.
    element_data_type o = timoshenko_element();
    o.x_sc = 0.2;
    o.y_sc = -0.4;
    const mat66 t = sf::tsb_fcn(o);
    for (int c = 1; c <= 6; ++c)
        for (int r = 1; r <= 6; ++r) {
            double want = r == c ? 1.0 : 0.0;
            if (r == 1 && c == 6) want = 0.4;
            if (r == 2 && c == 6) want = 0.2;
            EXPECT_EQ(t(r, c), want) << r << "," << c;
        }
    // A fully populated element: both shape-function matrices alike, and its
    // (zero) offsets give the identity.
    element_data_type f;
    f.length = 1.5;
    f.beam_model = 1.0;
    for (int c = 1; c <= 12; ++c)
        for (int r = 1; r <= 36; ++r) f.nalpha(r, c) = std::cos(0.7 * r - 0.2 * c);
    EXPECT_EQ(sf::nsb_shape_fcn(f, 0.4), sf::n_shape_fcn(f, 0.4));
    EXPECT_EQ(sf::nsb_dshape_dz_fcn(f, 0.4), sf::n_dshape_dz_fcn(f, 0.4));
    EXPECT_EQ(sf::tsb_fcn(f), constants::i_6);
}

TEST(ShapeFunctions, EveryDispatcherWarnsAtEveryCallWithAnUnknownBeamModel) {
    namespace sf = model_shape_functions_mod;
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    element_data_type e = timoshenko_element();
    e.beam_model = std::nan("");
    EXPECT_EQ(sf::n_shape_fcn(e, 0.4), sf::n_shape_fcn_ucpl(e, 0.4));
    EXPECT_EQ(sf::n_dshape_dz_fcn(e, 0.4), sf::n_dshape_dz_fcn_ucpl(e, 0.4));
    EXPECT_EQ(sf::nsb_dshape_dz_fcn(e, 0.4), sf::nsb_dshape_dz_fcn_ucpl(e, 0.4));
    EXPECT_EQ(log.count("Warning: beam model can only be 0 (original) or 1 (FPM). Using original.\n"), 3);
}

}  // namespace
