// Section geometry and steady section loads at a point of the blade, and the
// break-point interpolation of load tables.
#include <cmath>

#include <gtest/gtest.h>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_aerodynamic_force_mod.h"
#include "model/modules/utils.h"
#include "tests/analysis/blade_aero_model.h"

namespace {

namespace afm = model_aerodynamic_force_mod;

aerosec_state_type& state(int i, int iop = 1) {
    auto& sub = model_data::substructure(3);
    return sub.opstate(iop).body_aero_state(sub.nbodies).aerosec_state(i);
}
aerosec_data_type& section(int i) {
    auto& sub = model_data::substructure(3);
    return sub.body_aero_data(sub.nbodies).aerosec_data(i);
}
element_kine_type& kine(int e, int iop = 1) {
    auto& sub = model_data::substructure(3);
    return sub.opstate(iop).body_kine(sub.nbodies).element_kine(e);
}

void expect_near(const vec3& a, const vec3& b, double tol) {
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(a(i), b(i), tol) << i;
}
void expect_near(const mat33& a, const mat33& b, double tol) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(a(i, j), b(i, j), tol) << i << "," << j;
}

// Two elements of 2 m; sections at 0.5, 1.5 (element 1) and 3.0 (element 2).
class SectionPoint : public ::testing::Test {
protected:
    void SetUp() override {
        test_support::build_blade_aero_model(2, 2.0, {0.5, 1.5, 3.0});
        section(1).offset = vec3{0.1, 0.2, 0.3};
        section(2).offset = vec3{0.3, 0.6, 0.5};
        section(3).offset = vec3{1.0, 0.0, 0.0};
        // Element 2 turned a quarter turn about axis 3.
        kine(2).rotation = misc_mat_fcn_mod::rot3_matrix(2.0 * std::atan(1.0));
    }
};

TEST_F(SectionPoint, BreakPointsOfTheFixtureAreTheSectionPositions) {
    const auto& body = model_data::substructure(3).body_data(model_data::substructure(3).nbodies);
    ASSERT_EQ(body.element_data(1).naero, 2);
    EXPECT_DOUBLE_EQ(body.element_data(1).zbreak(2), 1.5);
    EXPECT_DOUBLE_EQ(body.element_data(2).zbreak(1), 1.0);
}

TEST_F(SectionPoint, OffsetAtAndBeyondTheEndSectionsIsTheStoredOneInAnyElement) {
    // Whatever element is asked for, the end offsets are not turned.
    expect_near(afm::local_ac_pos(1, 2, 0.2), section(1).offset, 0.0);
    expect_near(afm::local_ac_pos(1, 2, 0.5), section(1).offset, 0.0);
    expect_near(afm::local_ac_pos(1, 1, 3.0), section(3).offset, 0.0);
    expect_near(afm::local_ac_pos(1, 1, 3.9), section(3).offset, 0.0);
}

TEST_F(SectionPoint, OffsetBetweenSectionsOfOneElementIsLinear) {
    expect_near(afm::local_ac_pos(1, 1, 1.0), vec3{0.2, 0.4, 0.4}, 1e-15);
    // Exactly at the interior section: that section's offset.
    expect_near(afm::local_ac_pos(1, 1, 1.5), section(2).offset, 1e-15);
}

TEST_F(SectionPoint, OffsetAcrossElementsIsCarriedThroughTheElementFrames) {
    // Section 3's (1, 0, 0) in element 2 is (0, 1, 0) in element 1's axes;
    // halfway from section 2: (0.15, 0.8, 0.25) in element 1, and in
    // element 2's axes (turned +90 degrees) (0.8, -0.15, 0.25).
    expect_near(afm::local_ac_pos(1, 1, 2.25), vec3{0.15, 0.8, 0.25}, 1e-15);
    expect_near(afm::local_ac_pos(1, 2, 2.25), vec3{0.8, -0.15, 0.25}, 1e-15);
}

TEST_F(SectionPoint, ChordTriadIsTurnedAsARotation) {
    const double q = std::atan(1.0);
    state(1).rotation = constants::i_3;
    state(2).rotation = misc_mat_fcn_mod::rot3_matrix(2.0 * q);
    state(3).rotation = misc_mat_fcn_mod::rot3_matrix(2.0 * q);
    // Halfway between two triads 90 degrees apart: 45 degrees, orthonormal.
    const mat33 half = afm::interpolated_subloc_chord_system(1, 1.0);
    expect_near(half, misc_mat_fcn_mod::rot3_matrix(q), 1e-15);
    expect_near(utils::matmul(utils::transpose(half), half), constants::i_3, 1e-15);
    // Ends and an interior section position.
    expect_near(afm::interpolated_subloc_chord_system(1, 0.5), constants::i_3, 0.0);
    expect_near(afm::interpolated_subloc_chord_system(1, 0.0), constants::i_3, 0.0);
    expect_near(afm::interpolated_subloc_chord_system(1, 1.5), state(2).rotation, 1e-15);
    expect_near(afm::interpolated_subloc_chord_system(1, 3.5), state(3).rotation, 0.0);
}

TEST_F(SectionPoint, SteadyLoadsAreInterpolatedComponentWise) {
    state(1).force_sub = vec3{100.0, -20.0, 0.0};
    state(1).moment = -4.0;
    state(2).force_sub = vec3{300.0, -40.0, 2.0};
    state(2).moment = -8.0;
    state(3).force_sub = vec3{500.0, -90.0, 4.0};
    state(3).moment = -10.0;
    // Halfway: the mean of both.
    const auto mid = afm::steady_local_force_moment(1, 1.0);
    EXPECT_DOUBLE_EQ(mid(1), 200.0);
    EXPECT_DOUBLE_EQ(mid(2), -30.0);
    EXPECT_DOUBLE_EQ(mid(3), 1.0);
    EXPECT_DOUBLE_EQ(mid(4), -6.0);
    // At and below the first section, at and above the last.
    EXPECT_DOUBLE_EQ(afm::steady_local_force_moment(1, 0.5)(1), 100.0);
    EXPECT_DOUBLE_EQ(afm::steady_local_force_moment(1, 0.1)(4), -4.0);
    EXPECT_DOUBLE_EQ(afm::steady_local_force_moment(1, 3.0)(2), -90.0);
    EXPECT_DOUBLE_EQ(afm::steady_local_force_moment(1, 4.0)(4), -10.0);
    // Exactly at an interior section.
    EXPECT_DOUBLE_EQ(afm::steady_local_force_moment(1, 1.5)(1), 300.0);
}

TEST(SectionPointCases, OneSectionGivesItsValuesEverywhere) {
    test_support::build_blade_aero_model(2, 2.0, {1.0});
    section(1).offset = vec3{0.4, 0.1, 0.0};
    state(1).force_sub = vec3{7.0, 8.0, 9.0};
    for (double s : {0.0, 1.0, 2.5, 4.0}) {
        expect_near(afm::local_ac_pos(1, 2, s), section(1).offset, 0.0);
        EXPECT_EQ(afm::steady_local_force_moment(1, s)(3), 9.0);
    }
}

TEST(SectionPointCases, CoincidingSectionsAreNeverBracketed) {
    test_support::build_blade_aero_model(1, 4.0, {1.0, 2.0, 2.0, 3.0});
    for (int i = 1; i <= 4; ++i) state(i).moment = 10.0 * i;
    // At the double position the interval that ends there: section 2's value.
    EXPECT_DOUBLE_EQ(afm::steady_local_force_moment(1, 2.0)(4), 20.0);
    // Just above it, the interval from section 3.
    EXPECT_NEAR(afm::steady_local_force_moment(1, 2.5)(4), 35.0, 1e-12);
}

TEST(ForceInterpolate, TableOfBreaks) {
    farray<double, 1> b;
    b.allocate(4);
    b(1) = 0.0;
    b(2) = 1.0;
    b(3) = 1.0;
    b(4) = 3.0;
    farray<double, 2> v;
    v.allocate(3, 4);
    for (int j = 1; j <= 4; ++j)
        for (int k = 1; k <= 3; ++k) v(k, j) = 10.0 * j + k;
    expect_near(afm::force_interpolate(0.0, b, 4, v), vec3{11.0, 12.0, 13.0}, 0.0);
    expect_near(afm::force_interpolate(3.0, b, 4, v), vec3{41.0, 42.0, 43.0}, 0.0);
    expect_near(afm::force_interpolate(0.5, b, 4, v), vec3{16.0, 17.0, 18.0}, 1e-14);
    // At an interior break: the column of that break.
    expect_near(afm::force_interpolate(1.0, b, 4, v), vec3{21.0, 22.0, 23.0}, 0.0);
    expect_near(afm::force_interpolate(2.0, b, 4, v), vec3{36.0, 37.0, 38.0}, 1e-14);
    // Outside the breaks: the nearest end column, never an extrapolation.
    expect_near(afm::force_interpolate(-1.0, b, 4, v), vec3{11.0, 12.0, 13.0}, 0.0);
    expect_near(afm::force_interpolate(9.0, b, 4, v), vec3{41.0, 42.0, 43.0}, 0.0);
}

TEST(ForceInterpolate, TwoBreaksAndAZeroLengthFirstInterval) {
    farray<double, 1> b;
    b.allocate(2);
    b(1) = 2.0;
    b(2) = 6.0;
    farray<double, 2> v;
    v.allocate(3, 2);
    v(1, 1) = 1.0;
    v(1, 2) = 5.0;
    EXPECT_DOUBLE_EQ(afm::force_interpolate(3.0, b, 2, v)(1), 2.0);
    // Both breaks at one position: the first column, never 0/0.
    b(2) = 2.0;
    const vec3 r = afm::force_interpolate(2.0, b, 2, v);
    EXPECT_EQ(r(1), 1.0);
    EXPECT_TRUE(std::isfinite(r(2)));
}

}  // namespace
