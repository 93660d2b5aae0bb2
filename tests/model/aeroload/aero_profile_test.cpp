// Section profile data from ae and pc sets, and the profile data of a rotor.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_tools.h"
#include "tests/model/aeroload/aero_test_support.h"

namespace {

using aero_test::scratch_dir;

const double pi = 3.141592653589793;

// A profile in 10-degree steps from -180 degrees to end_deg: cl = slope*sin,
// cd = 0.01 + thickness/1000, cm = -0.001*thickness.
profile_table_type profile(double thickness, double slope, double end_deg = 180.0) {
    profile_table_type p;
    p.rel_thickness = thickness;
    // The 1 counts both end angles: 180 gives 37 rows, 170 gives 36, and -180 leaves a single row.
    p.nrows = static_cast<int>((end_deg + 180.0) / 10.0) + 1;
    p.alfa.allocate(p.nrows);
    p.cl.allocate(p.nrows);
    p.cd.allocate(p.nrows);
    p.cm.allocate(p.nrows);
    for (int k = 1; k <= p.nrows; ++k) {
        // Angles are stored in radians, although the steps and the calls use degrees.
        p.alfa(k) = (-180.0 + 10.0 * (k - 1)) * pi / 180.0;
        p.cl(k) = slope * std::sin(p.alfa(k));
        p.cd(k) = 0.01 + thickness / 1000.0;
        p.cm(k) = -0.001 * thickness;
    }
    return p;
}

// The profiles keep the order given; the tests pass them by rising thickness. The target array
// counts from 1 and the vector from 0.
pc_set_type pc_set(std::vector<profile_table_type> profs) {
    pc_set_type s;
    s.nprof = static_cast<int>(profs.size());
    s.sec.allocate(s.nprof);
    for (int i = 1; i <= s.nprof; ++i) s.sec(i) = profs[static_cast<std::size_t>(i - 1)];
    return s;
}

// One row of an ae set. The radius r is relative to the blade length, 0 to 1, while blade_at takes
// absolute radii.
struct ae_row {
    double r, chord, thickness;
    int pc;
    int stall = -99;  // none
};

// Needs at least one row, since the first row decides whether the set has stall models at all.
// Without them the array stays unallocated, and the sections end up with no stall model.
ae_set_type ae_set(const std::vector<ae_row>& rows) {
    ae_set_type s;
    s.nrows = static_cast<int>(rows.size());
    s.radius.allocate(s.nrows);
    s.chord.allocate(s.nrows);
    s.thickness.allocate(s.nrows);
    s.pc_set.allocate(s.nrows);
    if (rows[0].stall != -99) s.stall_model.allocate(s.nrows);
    for (int i = 1; i <= s.nrows; ++i) {
        const ae_row& r = rows[static_cast<std::size_t>(i - 1)];
        s.radius(i) = r.r;
        s.chord(i) = r.chord;
        s.thickness(i) = r.thickness;
        s.pc_set(i) = r.pc;
        if (s.stall_model.allocated()) s.stall_model(i) = r.stall;
    }
    return s;
}

// The last radius serves as the blade length: for {0, 5, 7.5, 10} the relative radii are 0, 0.5,
// 0.75 and 1.
rotor_blade_type blade_at(const std::vector<double>& radii, int ae_set_nr = 1) {
    rotor_blade_type b;
    b.ae_set = ae_set_nr;
    b.nsec = static_cast<int>(radii.size());
    b.sec.allocate(b.nsec);
    for (int i = 1; i <= b.nsec; ++i) {
        b.sec(i).radius = radii[static_cast<std::size_t>(i - 1)];
        // Every section owns its profile data, so the tables of one section can't overwrite those
        // of another.
        b.sec(i).profdata = std::make_shared<profdata_type>();
    }
    return b;
}

// The fixture holds an ae set and two pc sets that tests pass straight to get_ae_data, replacing
// only the part they examine.
class AeroProfile : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        aeinp.name = "r1";
        aeinp.ae_filename = "blade.ae";
        aeinp.pc_filename = "blade.pc";
        aeinp.induction_method = 1;
        pc.nset = 2;
        pc.set.allocate(2);
        // Each profile has its own cl slope, so cl at 90 degrees, where the sine is 1, tells which
        // set and thickness were used. Set 1 spans slopes 1 to 2 and set 2 spans 3 to 4.
        pc.set(1) = pc_set({profile(20.0, 1.0), profile(40.0, 2.0)});
        pc.set(2) = pc_set({profile(20.0, 3.0), profile(40.0, 4.0)});
        ae.nset = 1;
        ae.set.allocate(1);
        ae.set(1) = ae_set({{0.0, 3.0, 40.0, 1}, {0.5, 2.0, 30.0, 2}, {1.0, 1.0, 20.0, 2}});
    }
    // cl of a section at the grid index of a table angle (degrees).
    static double cl_at(const profdata_type& p, double deg) { return p.cl(static_cast<int>(std::lround((deg + 180.0) * 10.0)) + 1); }
    aeinp_type aeinp;
    ae_data_type ae;
    pc_data_type pc;
    scratch_dir dir;
};

TEST_F(AeroProfile, ChordThicknessAndTablesFromTheBracketingRows) {
    // Radius 7.5 is 0.75 of the blade, halfway between rows 2 and 3: chord 1.5 and thickness 25.
    // In set 2 that thickness is a quarter of the way from 20 to 40, so the slope is 3.25.
    rotor_blade_type b = blade_at({0.0, 5.0, 7.5, 10.0});
    aeroload_calcforces::get_ae_data(aeinp, b, ae, pc);
    struct expect {
        double chord, thickness, slope;
    };
    // Section 1: rows 1 and 2, so set 1 at r = 0; section 2 at row 2 exactly:
    // set 2 at its thickness; sections 3 and 4 between rows 2 and 3 of set 2.
    const expect e[] = {{3.0, 40.0, 2.0}, {2.0, 30.0, 3.5}, {1.5, 25.0, 3.25}, {1.0, 20.0, 3.0}};
    for (int i = 1; i <= 4; ++i) {
        const profdata_type& p = *b.sec(i).profdata;
        const expect& x = e[i - 1];
        EXPECT_DOUBLE_EQ(p.chord, x.chord) << i;
        EXPECT_DOUBLE_EQ(p.thickness, x.thickness) << i;
        EXPECT_FALSE(p.stall_model.has_value());
        // With induction method 1 the first component of the offset is half the chord; method 3,
        // used in the next test, leaves all three at zero.
        EXPECT_DOUBLE_EQ(p.force_offset(1), x.chord / 2.0);
        // The grid runs from -180 to 180 degrees in steps of 0.1, counted from 1: index 1801 is 0
        // degrees, 1851 is 5 and 3601 is 180.
        ASSERT_EQ(p.cl.size(1), 3601);
        // These angles are all multiples of 10 degrees and so fall on profile rows, where the sine
        // holds without interpolation error.
        for (double deg : {-180.0, -90.0, -10.0, 0.0, 30.0, 170.0, 180.0})
            EXPECT_NEAR(cl_at(p, deg), x.slope * std::sin(deg * pi / 180.0), 1e-12) << i << " " << deg;
        EXPECT_NEAR(p.cd(1801), 0.01 + x.thickness / 1000.0, 1e-15);
        EXPECT_NEAR(p.cm(3601), -0.001 * x.thickness, 1e-15);
        // Between table angles the tables are linear in angle.
        const double a5 = 5.0 * pi / 180.0, a10 = 10.0 * pi / 180.0;
        // At 5 degrees the value is half of sin(10 deg), 0.0868, not sin(5 deg), 0.0872; the
        // tolerance tells them apart.
        EXPECT_NEAR(p.cl(1851), x.slope * std::sin(a10) * a5 / a10, 1e-12);
    }
}

TEST_F(AeroProfile, ExtrapolationStallModelAndForceOffset) {
    // The first row starts at 0.2, so the section at radius 0 is extrapolated: the chord falls 2.5
    // per unit of relative radius, which gives 3 + 0.2 * 2.5 = 3.5.
    ae.set(1) = ae_set({{0.2, 3.0, 40.0, 1, 1}, {1.0, 1.0, 40.0, 1, 2}});
    rotor_blade_type b = blade_at({0.0, 2.5, 5.92, 10.0});
    aeinp.induction_method = 3;
    aeroload_calcforces::get_ae_data(aeinp, b, ae, pc);
    EXPECT_DOUBLE_EQ(b.sec(1).profdata->chord, 3.5);
    // Interpolated stall models 0.75, 1.0625, 1.49 and 2 round half away.
    const int models[] = {1, 1, 1, 2};
    for (int i = 1; i <= 4; ++i) {
        ASSERT_TRUE(b.sec(i).profdata->stall_model.has_value());
        EXPECT_EQ(*b.sec(i).profdata->stall_model, models[i - 1]) << i;
        for (int k = 1; k <= 3; ++k) EXPECT_EQ(b.sec(i).profdata->force_offset(k), 0.0);
    }
    // With rows at 0 and 1 the middle section gets a stall model of exactly 1.5, the limit that
    // 1.49 stayed just below.
    ae.set(1) = ae_set({{0.0, 3.0, 40.0, 1, 1}, {1.0, 1.0, 40.0, 1, 2}});
    rotor_blade_type c = blade_at({0.0, 5.0, 10.0});
    aeroload_calcforces::get_ae_data(aeinp, c, ae, pc);
    EXPECT_EQ(*c.sec(2).profdata->stall_model, 2);  // exactly 1.5
}

TEST_F(AeroProfile, CloseRowsAndProfilesGiveTheFirst) {
    // Rows 2 and 3 are only 1e-8 apart but differ widely in chord. The middle section lies halfway
    // between them, at 0.5 + 5e-9, where plain interpolation would give a chord of 5.5 instead of
    // 2.
    ae.set(1) = ae_set({{0.0, 3.0, 40.0, 1}, {0.5, 2.0, 20.0, 1}, {0.5 + 1e-8, 9.0, 40.0, 1}, {1.0, 1.0, 40.0, 1}});
    pc.set(1) = pc_set({profile(20.0, 1.0), profile(20.0 + 1e-8, 5.0), profile(40.0, 2.0)});
    rotor_blade_type b = blade_at({0.0, 5.0 + 5e-8, 10.0});
    aeroload_calcforces::get_ae_data(aeinp, b, ae, pc);
    EXPECT_DOUBLE_EQ(b.sec(2).profdata->chord, 2.0);
    // Thickness 20 lies within 1e-7 of both thin profiles: the first one's table.
    EXPECT_NEAR(cl_at(*b.sec(2).profdata, 90.0), 1.0, 1e-12);
}

TEST_F(AeroProfile, ThicknessTolerance) {
    // 40.00005 is just above the thickest profile and is still accepted. The table is extrapolated
    // a little rather than held at the last profile, hence the extra 0.00005 / 20.
    ae.set(1) = ae_set({{0.0, 1.0, 40.00005, 1}, {1.0, 1.0, 40.00005, 1}});
    rotor_blade_type b = blade_at({0.0, 10.0});
    aeroload_calcforces::get_ae_data(aeinp, b, ae, pc);
    EXPECT_NEAR(cl_at(*b.sec(1).profdata, 90.0), 2.0 + 0.00005 / 20.0, 1e-12);
    // Below the thinnest profile: extrapolated from the first two.
    ae.set(1) = ae_set({{0.0, 1.0, 10.0, 1}, {1.0, 1.0, 10.0, 1}});
    // The same blade is used again, so this call must replace the tables of the first one.
    aeroload_calcforces::get_ae_data(aeinp, b, ae, pc);
    // Thickness 10 lies half an interval below 20, so the slope is 1 - 10 / 20 = 0.5. The thin
    // side has no such narrow limit.
    EXPECT_NEAR(cl_at(*b.sec(1).profdata, 90.0), 0.5, 1e-12);

    ae.set(1) = ae_set({{0.0, 1.0, 40.0002, 1}, {1.0, 1.0, 40.0002, 1}});
    // The exit happens in a child process, so the test itself goes on. The expected text is a
    // regular expression.
    EXPECT_EXIT(aeroload_calcforces::get_ae_data(aeinp, b, ae, pc), ::testing::ExitedWithCode(1),
                "Error finding thickness 40.000.* in profile coefficient file");
}

// One profile leaves nothing to interpolate with, so its table is used unchanged for thinner
// sections and for those within the small tolerance above it. A thickness of 25 is refused.
TEST_F(AeroProfile, SetOfOneProfileServesTheThicknessesItCovers) {
    pc.set(1) = pc_set({profile(20.0, 1.5)});
    ae.set(1) = ae_set({{0.0, 1.0, 15.0, 1}, {1.0, 1.0, 20.00005, 1}});
    rotor_blade_type b = blade_at({0.0, 10.0});
    aeroload_calcforces::get_ae_data(aeinp, b, ae, pc);
    for (int i = 1; i <= 2; ++i) EXPECT_NEAR(cl_at(*b.sec(i).profdata, 90.0), 1.5, 1e-12);
    ae.set(1) = ae_set({{0.0, 1.0, 25.0, 1}, {1.0, 1.0, 25.0, 1}});
    EXPECT_EXIT(aeroload_calcforces::get_ae_data(aeinp, b, ae, pc), ::testing::ExitedWithCode(1),
                "Error finding thickness");
}

TEST_F(AeroProfile, InputTheTablesCannotBeBuiltFromIsRefused) {
    // The message is matched as a regular expression, which is why its parentheses are escaped.
    struct bad_case {
        const char* what;
        int ae_set_nr;
        ae_set_type set;
        pc_set_type pcset;
        const char* message;
    };
    // Each case breaks one thing in otherwise usable input. The fixture's second pc set stays in
    // place, so pc set 3 is the first number above the range.
    const std::vector<bad_case> cases = {
        {"set above the sets", 2, ae_set({{0, 1, 20, 1}, {1, 1, 20, 1}}), pc_set({profile(20, 1), profile(40, 2)}),
         "Requested blade _ae set number not found in _ae file"},
        {"set below 1", 0, ae_set({{0, 1, 20, 1}, {1, 1, 20, 1}}), pc_set({profile(20, 1), profile(40, 2)}),
         "below 1 for _ae file blade.ae"},
        {"one ae row", 1, ae_set({{1, 1, 20, 1}}), pc_set({profile(20, 1), profile(40, 2)}),
         "fewer than two rows \\(aero rotor r1\\)"},
        {"pc set outside", 1, ae_set({{0, 1, 20, 3}, {1, 1, 20, 3}}), pc_set({profile(20, 1), profile(40, 2)}),
         "Pc set number 3 not found in pc file blade.pc"},
        {"pc set 0", 1, ae_set({{0, 1, 20, 0}, {1, 1, 20, 0}}), pc_set({profile(20, 1), profile(40, 2)}),
         "Pc set number 0 not found"},
        {"short profile", 1, ae_set({{0, 1, 20, 1}, {1, 1, 20, 1}}), pc_set({profile(20, 1, -180), profile(40, 2)}),
         "Profile 1 of pc set 1 in pc file blade.pc \\(aero rotor r1\\) has fewer than two rows"},
        {"profile to 170", 1, ae_set({{0, 1, 20, 1}, {1, 1, 20, 1}}), pc_set({profile(20, 1), profile(40, 2, 170)}),
         "Profile 2 of pc set 1 .* ends below 180 degrees"},
    };
    for (const bad_case& c : cases) {
        ae.set(1) = c.set;
        pc.set(1) = c.pcset;
        // The fixture has one ae set, so blade set numbers 2 and 0 fall on either side of the
        // valid range.
        rotor_blade_type b = blade_at({0.0, 10.0}, c.ae_set_nr);
        EXPECT_EXIT(aeroload_calcforces::get_ae_data(aeinp, b, ae, pc), ::testing::ExitedWithCode(1), c.message)
            << c.what;
    }
    // A blade whose last section lies at radius 0 has no relative radius.
    rotor_blade_type b = blade_at({0.0, 0.0});
    EXPECT_EXIT(aeroload_calcforces::get_ae_data(aeinp, b, ae, pc), ::testing::ExitedWithCode(1),
                "Error related to blade radius aerodynamic module");
}

TEST_F(AeroProfile, RotorProfileDataFromThePcFile) {
    test_support::captured_log log(dir, 98201);
    const std::string pcfile = dir.write("p.pc", "1\n2\n" + aero_test::pc_profile(1, 20.0, 1.0) +
                                                     aero_test::pc_profile(2, 40.0, 2.0));
    aeinp.pc_filename = pcfile;
    // The tip has thickness 20, the first profile of the file, so its cl at 90 degrees is 1.
    ae.set(1) = ae_set({{0.0, 3.0, 40.0, 1}, {1.0, 1.0, 20.0, 1}});
    rotor_type rotor;
    rotor.nblades = 2;
    rotor.blade.allocate(2);
    for (int b = 1; b <= 2; ++b) {
        rotor.blade(b) = blade_at({0.0, 10.0});
        // The pointers are cleared so that the initialisation has to create the profile data
        // itself.
        for (int s = 1; s <= 2; ++s) rotor.blade(b).sec(s).profdata.reset();
    }
    // This reads the pc sets from the named file; the fixture's own pc sets play no part.
    aeroload_calcforces::get_aeroloads_normal_init(rotor, aeinp, ae);
    // The ae sets are released by the call, so they must be allocated again before each further
    // one.
    EXPECT_FALSE(ae.set.allocated());
    // Neither two blades nor two sections of a blade may share one profile data object.
    EXPECT_NE(rotor.blade(1).sec(1).profdata, rotor.blade(2).sec(1).profdata);
    EXPECT_NE(rotor.blade(1).sec(1).profdata, rotor.blade(1).sec(2).profdata);
    EXPECT_NEAR(cl_at(*rotor.blade(2).sec(2).profdata, 90.0), 1.0, 1e-12);
    EXPECT_EQ(log.count("Succes opening "), 1);

    // No blades: the pc file is still read and both sets are released.
    rotor_type none;
    ae.set.allocate(1);
    ae.nset = 1;
    aeroload_calcforces::get_aeroloads_normal_init(none, aeinp, ae);
    EXPECT_FALSE(ae.set.allocated());
    // The count covers the whole log, so 2 means one more opening since the check above.
    EXPECT_EQ(log.count("Succes opening "), 2);

    // A pc file read only in part stops the initialisation.
    aeinp.pc_filename = dir.write("bad.pc", "1\n2\n" + aero_test::pc_profile(1, 20.0, 1.0) + "1 37 40\n0 x\n");
    ae.set.allocate(1);
    // The message takes the name from the rotor, which was never given one here, and not r1 from
    // aeinp.
    EXPECT_EXIT(aeroload_calcforces::get_aeroloads_normal_init(rotor, aeinp, ae), ::testing::ExitedWithCode(1),
                "Profile coefficient file .*bad.pc of aero rotor \\(blank name\\) not read whole");
}

}  // namespace
