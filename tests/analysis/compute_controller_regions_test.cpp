// Controller operating regions of the operational points: classification,
// power-curve fit of the variable-speed range, rated values and log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_controller_input_mod.h"
#include "analysis/model_controller_matrices_mod.h"
#include "tests/support/analysis_model.h"
#include "tests/support/test_files.h"

namespace {

namespace cc = compute_controller_input_mod;

// Runs compute_controller_regions on small hand-made rotor curves and compares region bounds,
// power-curve factors, rated values and log lines with hand results. Tests fill the operational
// points of substructure 3, may preset bounds in system_data, call the routine and read its
// results back from globals. A bound of 0 on entry is derived from the curve; another value is
// kept, or clipped to the point range. The bounds outlive a call, so the fixture clears them
// around each test, and a repeated call starts from the previous result.
class ControllerRegions : public ::testing::Test {
protected:
    void SetUp() override {
        quenmarglobals::error_flag = false;
        system_data::iregion1 = system_data::iregion2 = system_data::iregion3 = system_data::iregion4 = 0;
        // Both start values differ from the 2000 kW and 1.0 rad/s of the ten-point curve, so an
        // update by the routine is visible.
        system_data::maxpow = 2150.0;
        system_data::maxgen = 1.5;
    }
    void TearDown() override {
        quenmarglobals::error_flag = false;
        system_data::iregion1 = system_data::iregion2 = system_data::iregion3 = system_data::iregion4 = 0;
    }
    // Points with wind speed v, rotor speed w and power p [kW], radius 63 m.
    void points(const std::vector<double>& v, const std::vector<double>& w, const std::vector<double>& p) {
        const int n = static_cast<int>(v.size());
        test_support::build_analysis_model({{}, {}, {}}, n);
        // Operational points count from 1, the vectors from 0.
        for (int i = 1; i <= n; ++i) {
            auto& op = model_data::substructure(3).opstate(i);
            op.wind_speed = v[i - 1];
            op.rotor_speed = w[i - 1];
            // The model holds the power in W, while maxpow is in kW.
            op.aero_power = 1000.0 * p[i - 1];
            op.rotor_radius = 63.0;
        }
    }
    void ten_points() {
        // Rotor speed is constant up to point 3, rises to point 7 and is constant again; w/v is
        // 0.1 at points 3 to 7.
        points({4, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {0.6, 0.6, 0.6, 0.7, 0.8, 0.9, 1.0, 1.0, 1.0, 1.0},
               {100, 200, 350, 550, 820, 1170, 1600, 2000, 2000, 2000});
    }
    std::vector<int> regions() const {
        return {system_data::iregion1, system_data::iregion2, system_data::iregion3, system_data::iregion4};
    }
    test_support::scratch_dir dir;
};

// Least-squares slope of y over x.
double slope(const std::vector<double>& x, const std::vector<double>& y) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    // The line has a free intercept. For two points this reduces to dy/dx, e.g. 270000 / (512 -
    // 343) = 1597.6. The x values must not all be equal, or the denominator is zero.
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

TEST_F(ControllerRegions, TenPointExample) {
    ten_points();
    test_support::captured_log log(dir);
    cc::compute_controller_regions();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(regions(), (std::vector<int>{3, 7, 7, 10}));
    // The fit has iregion2 - iregion1 - 1 entries, here 7 - 3 - 1 = 3.
    ASSERT_EQ(cc::kfactor_fit.size(1), 3);
    // Power is fitted over the cube of the wind speed. Entry j covers the points from iregion1 + 1
    // to iregion1 + 1 + j, so the first uses points 4 and 5 (7 and 8 m/s) and the third points 4
    // to 7.
    EXPECT_NEAR(cc::kfactor_fit(1), 270000.0 / (512.0 - 343.0), 1e-6);
    EXPECT_NEAR(cc::kfactor_fit(2), slope({343, 512, 729}, {550e3, 820e3, 1170e3}), 1e-6);
    EXPECT_NEAR(cc::kfactor_fit(3), slope({343, 512, 729, 1000}, {550e3, 820e3, 1170e3, 1600e3}), 1e-6);
    // Tip-speed ratio R w / v, the same at all points of the fit.
    EXPECT_NEAR(cc::lambda_opt, 63.0 * 0.1, 1e-12);
    EXPECT_NEAR(system_data::maxpow, 2000.0, 1e-9);
    EXPECT_NEAR(system_data::maxgen, 1.0, 1e-12);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], " iregions:           3           7           7          10");
    EXPECT_EQ(lines[1].rfind(" maxpow [kW]: 2000.0000000000", 0), 0u) << lines[1];
    // 1.0 rad/s is 60 / (2 pi) = 9.549 rpm.
    EXPECT_EQ(lines[2].rfind(" maxgen [rpm]: 9.549", 0), 0u) << lines[2];

    // Region of every point by the rule of the controller assembly.
    std::vector<int> r;
    for (int i = 1; i <= 10; ++i) r.push_back(model_controller_matrices_mod::controller_region(i));
    // Region 2 is empty because iregion2 equals iregion3; a point equal to a bound already belongs
    // to the region above it.
    EXPECT_EQ(r, (std::vector<int>{0, 0, 1, 1, 1, 1, 3, 3, 3, 3}));

    // A second call keeps the indices and repeats the fit.
    cc::compute_controller_regions();
    EXPECT_EQ(regions(), (std::vector<int>{3, 7, 7, 10}));
    EXPECT_EQ(cc::kfactor_fit.size(1), 3);
}

TEST_F(ControllerRegions, GivenIndicesAreKeptOrClipped) {
    ten_points();
    system_data::iregion1 = 2;
    system_data::iregion2 = 4;
    system_data::iregion3 = 8;
    system_data::iregion4 = 9;
    cc::compute_controller_regions();
    EXPECT_EQ(regions(), (std::vector<int>{2, 4, 8, 9}));
    // 4 - 2 - 1 = 1 entry, fitted over points 3 and 4.
    EXPECT_EQ(cc::kfactor_fit.size(1), 1);
    EXPECT_NEAR(system_data::maxpow, 2000.0, 1e-9);
    EXPECT_FALSE(quenmarglobals::error_flag);

    test_support::captured_log log(dir);
    system_data::iregion4 = 20;
    system_data::iregion1 = -1;
    cc::compute_controller_regions();
    // The -1 ends as 0 and is not derived anew, which would give 3; bounds 2 and 3 stay from the
    // first call.
    EXPECT_EQ(regions(), (std::vector<int>{0, 4, 8, 10}));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: controller region bound iregion4    20 lies outside the operational points 0 to"
                        "    10; it is taken as    10."));
}

TEST_F(ControllerRegions, FewPointsAndRatedSpeedNeverReached) {
    points({4, 5}, {0.6, 0.7}, {100, 200});
    cc::compute_controller_regions();
    EXPECT_EQ(system_data::iregion4, 2);

    // One point: nothing to compare, no error.
    system_data::iregion1 = system_data::iregion4 = 0;
    // iregion2 and iregion3 are not cleared between these calls, yet the last one expects 5 for
    // both, so what the short curves leave in them matters.
    points({4}, {0.6}, {100});
    cc::compute_controller_regions();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(system_data::iregion4, 1);

    // Rotor speed varying to the last point: rated values kept.
    system_data::iregion1 = system_data::iregion4 = 0;
    system_data::maxpow = 2150.0;
    points({4, 5, 6, 7, 8}, {0.5, 0.6, 0.7, 0.8, 0.9}, {100, 200, 350, 550, 820});
    cc::compute_controller_regions();
    EXPECT_EQ(regions(), (std::vector<int>{1, 5, 5, 5}));
    EXPECT_EQ(cc::kfactor_fit.size(1), 3);
    // The power of the last point, 820 kW, must not replace the preset value.
    EXPECT_EQ(system_data::maxpow, 2150.0);
}

TEST_F(ControllerRegions, ExactlyOnePercentIsNeitherChangeNorStay) {
    // Rotor speed 101 to 100: exactly 1 % of the later value, no change; so
    // the variable-speed range does not start at point 1, and the constant
    // speed from point 2 to 3 with rising power puts all bounds at the end.
    points({4, 5, 6}, {101.0, 100.0, 100.0}, {100, 200, 300});
    // |100 - 101| / 100 is exactly 0.01, so the result depends on strict comparisons against the
    // limit.
    cc::compute_controller_regions();
    EXPECT_EQ(regions(), (std::vector<int>{3, 3, 3, 3}));
    // With iregion1 equal to iregion2 no point lies between them, so there is nothing to fit.
    EXPECT_EQ(cc::kfactor_fit.size(1), 0);
    EXPECT_EQ(cc::lambda_opt, 0.0);
}

TEST_F(ControllerRegions, SingularFitIsReportedAndLeftZero) {
    // Equal wind speeds give equal cubes of 8, so the fit denominator is exactly zero: 2 * 128 -
    // 16 * 16 = 0 for two points.
    points({2, 2, 2, 2}, {0.6, 0.7, 0.8, 0.9}, {100, 200, 300, 400});
    system_data::iregion1 = 1;
    system_data::iregion2 = 4;
    system_data::iregion3 = 4;
    system_data::iregion4 = 4;
    test_support::captured_log log(dir);
    cc::compute_controller_regions();
    ASSERT_EQ(cc::kfactor_fit.size(1), 2);
    EXPECT_EQ(cc::kfactor_fit(1), 0.0);
    EXPECT_TRUE(quenmarglobals::error_flag);
    // Entry 1 is reported under its point number, iregion1 + 1 = 2.
    EXPECT_TRUE(log.has("Error: the power-curve fit of operational point     2 is singular; its factor is set to 0."));
}

}  // namespace
