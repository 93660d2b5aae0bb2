// Dynamic-stall data of the blade sections, the profile functions and the
// unsteady state-space matrices of a section, on small rotors held in memory
// whose airfoil tables are closed-form curves.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "NUM_LIB/source/imsl_cs.h"
#include "analysis/model_dynamic_stall_mod.h"
#include "tests/support/rotor_model.h"
#include "tests/support/test_files.h"

namespace {

namespace ds = model_dynamic_stall_mod;
using curve = std::function<double(double)>;
const double pi = constants::pi;

// Airfoil table of one section: lift, drag and moment tabulated every degree
// over the whole circle.
void set_table(int isec, const curve& cl, const curve& cd = [](double a) { return 0.01 + 0.1 * a * a; },
               const curve& cm = [](double a) { return -0.05 + 0.02 * a; }) {
    auto& sd = model_data::substructure(3).body_aero_data(model_data::substructure(3).nbodies).aerosec_data(isec);
    // 361 points give 360 intervals of 2 pi / 360, so the grid runs from -pi to pi with both ends
    // included and a step of one degree.
    const int n = 361;
    std::vector<double> x(n), l(n), d(n), m(n);
    for (int k = 0; k < n; ++k) {
        x[k] = -pi + k * (2.0 * pi / (n - 1));
        l[k] = cl(x[k]);
        d[k] = cd(x[k]);
        m[k] = cm(x[k]);
    }
    // The arrays are allocated anew on each call, so a test can give a section a second table. The
    // section's angle limits are taken from the grid and must match the first and last breakpoint.
    sd.npoints = n;
    sd.aoa_min = x.front();
    sd.aoa_max = x.back();
    sd.aoa_break.allocate(n);
    sd.cl_cs.allocate(4, n);
    sd.cd_cs.allocate(4, n);
    sd.cm_cs.allocate(4, n);
    // Akima splines reproduce straight lines, which lets tests with linear curves use tight
    // tolerances. The three fits write the same breakpoints into aoa_break, so lift, drag and
    // moment have to be tabulated on one common grid.
    imsl_cs::dcsakm(n, x.data(), l.data(), sd.aoa_break.data(), sd.cl_cs.data());
    imsl_cs::dcsakm(n, x.data(), d.data(), sd.aoa_break.data(), sd.cd_cs.data());
    imsl_cs::dcsakm(n, x.data(), m.data(), sd.aoa_break.data(), sd.cm_cs.data());
}

// Returns a reference into the global model: the blade sections are those of the last body of
// substructure 3, and a change made through the result is seen by the functions under test.
aerosec_data_type& section_data(int isec) {
    auto& sub = model_data::substructure(3);
    return sub.body_aero_data(sub.nbodies).aerosec_data(isec);
}

// Lift of a thin airfoil with trailing-edge stall: pi sin(2a).
double stall_lift(double a) { return pi * std::sin(2.0 * a); }

// Base fixture for tests that build a rotor, fill the section tables, run initial_ds_data and then
// read the module's results. Model, tables and error flag are global, so a test has to call
// rotor() before it touches a section.
class DynamicStall : public ::testing::Test {
protected:
    void SetUp() override {
        // degrad is a writable global used in the tests' own expected angles, so it is set before
        // a test body runs.
        constants::degrad = pi / 180.0;
        quenmarglobals::error_flag = false;
    }
    // A test that provokes an error leaves the global flag set; clearing it here keeps that from
    // reaching tests outside this fixture.
    void TearDown() override { quenmarglobals::error_flag = false; }
    // Sections are placed at radii 15, 20, 25 and so on; nsec = 0 passes an empty list. The 63 and
    // 10 come back as rotor radius and wind speed in the expected inflow time constants.
    void rotor(int nsec) {
        std::vector<double> radii;
        for (int i = 1; i <= nsec; ++i) radii.push_back(10.0 + 5.0 * i);
        test_support::build_rotor_model(radii, 63.0, 10.0, 1.2);
    }
    // Rows of a section's column: 1 zero-lift angle, 2 and 3 drag and moment at that angle, 4
    // slope of the linear lift, 5 and 6 upper and lower full-separation angle, 7 and 8 lower and
    // upper end of the linear region.
    double row(int r, int s) const { return ds::blade_ds_data(r, s); }
    test_support::scratch_dir dir;
};

// Puts three kinds of section on one rotor: linear lift, no lift, and lift without a zero in the
// searched range, so that one call of initial_ds_data goes through all three outcomes.
TEST_F(DynamicStall, LinearTableCylinderAndPositiveLift) {
    rotor(7);
    const double a0 = -2.0 * constants::degrad;
    for (int s = 1; s <= 6; ++s) set_table(s, [a0](double a) { return 2.0 * pi * (a - a0); });
    // Has to follow the loop, which gave section 2 the linear table as well.
    set_table(2, [](double) { return 0.0; }, [](double) { return 0.5; }, [](double) { return 0.0; });
    // At -15 and 15 degrees this lift is about 0.974 and 1.026. Both are positive, so the two ends
    // do not bracket a zero.
    set_table(7, [](double a) { return 1.0 + 0.1 * a; });
    // The capture has to exist before initial_ds_data runs, because the banner is the first line
    // expected below.
    test_support::captured_log log(dir);
    ds::initial_ds_data();
    EXPECT_FALSE(quenmarglobals::error_flag);
    // The section index is left one past the last of the 7 sections. Code that calls the profile
    // functions afterwards must set it first.
    EXPECT_EQ(ds::iap, 8);
    ASSERT_EQ(ds::blade_ds_data.size(2), 7);

    // Exactly linear: both linear-region passes stop at once at +-20 degrees,
    // the line is the table's and the lift never falls to a quarter of it.
    const auto& sd = section_data(1);
    EXPECT_NEAR(row(1, 1), a0, 1e-12);
    EXPECT_NEAR(row(4, 1), 2.0 * pi, 1e-9);
    EXPECT_NEAR(row(2, 1), 0.01 + 0.1 * a0 * a0, 1e-6);
    EXPECT_NEAR(row(3, 1), -0.05 + 0.02 * a0, 1e-9);
    EXPECT_DOUBLE_EQ(row(7, 1), -20.0 * constants::degrad);
    EXPECT_DOUBLE_EQ(row(8, 1), 20.0 * constants::degrad);
    // On an exact line the lift less a quarter of the linear lift is three quarters of that line,
    // which has no zero besides a0. The full-separation angles therefore fall back to the ends of
    // the table.
    EXPECT_EQ(row(5, 1), sd.aoa_max);
    EXPECT_EQ(row(6, 1), sd.aoa_min);
    EXPECT_EQ(ds::zerolift(1), 0);

    // Cylinder: no lift, no log line.
    EXPECT_EQ(ds::zerolift(2), 1);
    // The limits are read from section 1, which works because set_table gives all sections the
    // same grid. The 0.5 is the constant drag of the cylinder's table.
    const std::vector<double> cyl = {0.0, 0.5, 0.0, 0.0, sd.aoa_max, sd.aoa_min, 0.0, 0.0};
    for (int r = 1; r <= 8; ++r) EXPECT_NEAR(row(r, 2), cyl[r - 1], 1e-12) << r;

    // Positive lift at both ends: warning with " 7", fully separated column.
    EXPECT_EQ(ds::zerolift(7), 0);
    // The column holds fixed values, not results of a search, hence the exact comparison. The
    // slope stays at 2 pi although the angles are zero, and zerolift stays 0, which sets this
    // section apart from the cylinder.
    const std::vector<double> sep = {0.0, 0.0, 0.0, 2.0 * pi, 0.0, 0.0, 0.0, 0.0};
    for (int r = 1; r <= 8; ++r) EXPECT_EQ(row(r, 7), sep[r - 1]) << r;
    const auto lines = log.lines();
    // Asserted, not just expected, since the next checks index both lines. The count also proves
    // that the cylinder logged nothing.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "********************* Initiating dynamic stall model *********************");
    EXPECT_EQ(lines[1], "Warning: Zero lift aoa not between -15 and 15 deg at sect  7. Treated as fully separated.");

    // A second call rebuilds the same data.
    const double before = row(1, 1);
    ds::initial_ds_data();
    EXPECT_EQ(row(1, 1), before);
}

TEST_F(DynamicStall, NoSectionsGiveEmptyDataAndTheBanner) {
    rotor(0);
    test_support::captured_log log(dir);
    ds::initial_ds_data();
    EXPECT_EQ(ds::blade_ds_data.size(2), 0);
    EXPECT_EQ(ds::zerolift.size(1), 0);
    // The single line is the banner; an empty rotor is neither warned about nor treated as an
    // error.
    EXPECT_EQ(log.lines().size(), 1u);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(DynamicStall, LiftZeroAtZeroEndsTheBisectionAtItsFirstPoint) {
    rotor(1);
    // The searched range from -15 to 15 degrees is symmetric, so its midpoint is already the zero
    // of this lift.
    set_table(1, [](double a) { return 2.0 * pi * a; });
    ds::initial_ds_data();
    EXPECT_NEAR(row(1, 1), 0.0, 1e-15);
}

TEST_F(DynamicStall, FallingLiftTakesItsOwnEndAngles) {
    // A lift that falls with the angle has no positive secant slope on
    // either side: each limit is that side's own end angle, whatever the
    // section before left, and every row is set.
    rotor(2);
    // The zero lies at 0.01 rad, about 0.57 degrees, well inside the searched range, so the
    // section is not taken as fully separated.
    const curve falling = [](double a) { return -2.0 * pi * (a - 0.01); };
    std::vector<std::vector<double>> runs;
    // Section 1 is processed before section 2. Running it once with a stalling and once with a
    // straight lift of slope 4 would expose any value carried over into section 2's column.
    for (const curve& first : {curve(stall_lift), curve([](double a) { return 4.0 * (a + 0.05); })}) {
        set_table(1, first);
        set_table(2, falling);
        ds::initial_ds_data();
        std::vector<double> col;
        for (int r = 1; r <= 8; ++r) col.push_back(row(r, 2));
        runs.push_back(col);
    }
    // Exact equality is intended: the same table must give the same bits whatever came before it.
    // A NaN in a column would fail here too, as it compares unequal to itself.
    EXPECT_EQ(runs[0], runs[1]);
    for (double v : runs[0]) EXPECT_TRUE(std::isfinite(v));
    EXPECT_GE(row(7, 2), -20.0 * constants::degrad);
    EXPECT_LE(row(8, 2), 20.0 * constants::degrad);
}

TEST_F(DynamicStall, StallTableSeparationAnglesAndProfileFunctions) {
    rotor(1);
    set_table(1, stall_lift);
    ds::initial_ds_data();
    ASSERT_FALSE(quenmarglobals::error_flag);
    // The profile functions take no section argument but read ds::iap, which initial_ds_data has
    // left at 2 for this one-section rotor.
    ds::iap = 1;
    const double a0 = row(1, 1), k = row(4, 1), lo = row(7, 1), up = row(8, 1);
    EXPECT_NEAR(a0, 0.0, 1e-9);
    // The lift curve has slope 2 pi at zero and flattens from there. Its secant from 0 to 20
    // degrees is 2.019 / 0.349 = 5.79, so a fitted slope belongs between 5 and 2 pi.
    EXPECT_GT(k, 5.0);
    EXPECT_LT(k, 2.0 * pi + 1e-9);
    ASSERT_LT(lo, 0.0);
    ASSERT_GT(up, 0.0);
    // The full-separation angles are the zeros of the lift less a quarter of
    // the linear lift, found to the root finder's tolerance.
    for (int r : {5, 6}) {
        double a = row(r, 1);
        // This compares with the closed-form curve and so allows for the interpolation error of
        // the spline. The next check uses the module's own function and can be tighter.
        EXPECT_NEAR(stall_lift(a) - 0.25 * k * (a - a0), 0.0, 1e-5) << r;
        EXPECT_NEAR(ds::fcn_fullsep(a), 0.0, 1e-8) << r;
    }
    EXPECT_GT(row(5, 1), up);
    EXPECT_LT(row(6, 1), lo);

    // Linear window: the line itself, half of it and half its slope.
    for (double a : {lo, 0.5 * (lo + up), up}) {
        EXPECT_EQ(ds::cl_iap(a), (a - a0) * k);
        EXPECT_EQ(ds::clp_iap(a), k);
        // Where f is 1, the relation cl = f cl_lin + (1 - f) cl_fs says nothing about cl_fs, and
        // solving for it would divide zero by zero. Half the linear lift is the value used there.
        EXPECT_EQ(ds::cl_fullsep(a), 0.5 * ((a - a0) * k));
        EXPECT_EQ(ds::dclfs_da(a), 0.5 * k);
    }
    EXPECT_EQ(ds::f_point(a0), 1.0);
    EXPECT_EQ(ds::dfda(a0), 0.0);
    // At and beyond the separation angles f and its slope are 0.
    for (double a : {row(5, 1), row(6, 1), row(5, 1) + 0.1}) {
        EXPECT_EQ(ds::f_point(a), 0.0);
        EXPECT_EQ(ds::dfda(a), 0.0);
    }
    // Outside the linear window the slopes are those of the functions.
    const double h = 1e-6;
    // The points keep a distance from the window limits and separation angles much larger than h,
    // so a central difference does not straddle two branches.
    for (double a : {up + 0.05, 0.5 * (up + row(5, 1)), row(5, 1) - 0.02, lo - 0.05}) {
        const double fd = (ds::f_point(a + h) - ds::f_point(a - h)) / (2.0 * h);
        // The tolerance is relative for slopes above 1 and absolute below, so that a small slope
        // does not demand more than the difference quotient can give.
        EXPECT_NEAR(ds::dfda(a), fd, 1e-5 * std::max(1.0, std::abs(fd))) << a;
        const double fs = (ds::cl_fullsep(a + h) - ds::cl_fullsep(a - h)) / (2.0 * h);
        EXPECT_NEAR(ds::dclfs_da(a), fs, 1e-4 * std::max(1.0, std::abs(fs))) << a;
        // cl = f cl_lin + (1 - f) cl_fs
        const double f = ds::f_point(a);
        EXPECT_NEAR(f * k * (a - a0) + (1.0 - f) * ds::cl_fullsep(a), ds::cl_iap(a), 1e-12) << a;
    }
}

TEST_F(DynamicStall, ProfileFunctionsWithoutDataReport) {
    rotor(1);
    // Empties the data after the model is built, so the section exists but its column does not.
    // f_point must then return NaN and raise the flag without reading the array.
    ds::blade_ds_data.deallocate();
    test_support::captured_log log(dir);
    ds::iap = 1;
    EXPECT_TRUE(std::isnan(ds::f_point(0.1)));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: f_point has no dynamic-stall data of section   1."));
}

// Section state of the rotor's first section at point 1.
aerosec_state_type& state(int isec = 1) {
    // The state belongs to operational point 1, unlike the tables, which belong to the section
    // itself. The matrices under test are written into it.
    auto& sub = model_data::substructure(3);
    return sub.opstate(1).body_aero_state(sub.nbodies).aerosec_state(isec);
}

// Fixture for the matrix tests: section 1 stalls, section 2 has no lift. A test sets the inflow,
// calls compute_aero_model_coefficients to fill c, then passes c to compute_force_sect_tmat, which
// writes the matrices into the section state.
class SectionMatrices : public DynamicStall {
protected:
    void SetUp() override {
        DynamicStall::SetUp();
        // Builds the model first; the state counts, matrices and tables below are stored inside
        // it.
        rotor(2);
        auto& sub = model_data::substructure(3);
        auto& body = sub.body_aero_data(sub.nbodies);
        // With 4 stall and 2 inflow states the system matrices are 4 x 4 and 2 x 2, and the
        // couplings between them 2 x 4 and 4 x 2. These counts and the allocations below have to
        // agree.
        body.nds_states = 4;
        body.ndi_states = 2;
        for (int s = 1; s <= 2; ++s) {
            auto& st = state(s);
            st.tmat_fx.allocate(3, 4);
            st.tmat_ds2di.allocate(2, 4);
            st.tmat_di2ds.allocate(4, 2);
            st.amat_ds.allocate(4, 4);
            st.inv_amat_ds.allocate(4, 4);
            st.amat_di.allocate(2, 2);
            st.inv_amat_di.allocate(2, 2);
            st.tmat_xv_ac.allocate(4, 3);
            st.tmat_xv_34.allocate(4, 3);
            st.tmat_xdott.allocate(4);
        }
        set_table(1, stall_lift);
        // Drag and moment keep their default curves, so this section still has forces although its
        // lift is zero.
        set_table(2, [](double) { return 0.0; });
        model_data::a1coef = 0.165;
        model_data::a2coef = 0.335;
        model_data::b1coef = 0.0455;
        model_data::b2coef = 0.3;
        model_data::taupre = 1.5;
        model_data::taubly = 6.0;
        model_data::rho = 1.225;
        model_data::a_nw = 0.6;
        model_data::a_fw = 0.4;
        model_data::k0_nw = 0.5;
        // With these terms at zero the inflow time constants reduce to k0 R / ((1 - factor a) V0),
        // the form the tests compute by hand.
        model_data::k1_nw = model_data::k2_nw = model_data::k3_nw = 0.0;
        model_data::k0_fw = 2.0;
        model_data::k1_fw = model_data::k2_fw = model_data::k3_fw = 0.0;
        system_data::use_a_ct_table = false;
        // Comes last because it reads the tables. If the assertion fails, the framework skips the
        // test body, so no test runs on incomplete data.
        ds::initial_ds_data();
        ASSERT_FALSE(quenmarglobals::error_flag);
    }
    // Steady inflow of a section: speed v at angle aoa.
    void inflow(int s, double v, double aoa) {
        auto& st = state(s);
        // Angle, speed and chord components are stored separately and must describe one flow. For
        // v = 40 and aoa = 0.1 the components are -39.80 and 3.99, whose length is again 40.
        st.aoa = aoa;
        st.v_rel = v;
        st.v_rel_chord(1) = -v * std::cos(aoa);
        st.v_rel_chord(2) = v * std::sin(aoa);
    }
    // Shared hand-over between the two calls, indexed from 1. Entry 1 is the time constant; 6, 7
    // and 8 are lift, drag and moment coefficient; 12 and 17 vanish where f does not vary with the
    // angle.
    fixed_array<double, 17> c;
};

TEST_F(SectionMatrices, CoefficientsInsideAndBeyondTheLinearRegion) {
    const double chord = section_data(1).chord;
    // Half the upper limit lies inside the linear region, where f is 1 and flat.
    inflow(1, 40.0, 0.5 * ds::blade_ds_data(8, 1));
    ds::compute_aero_model_coefficients(1, 1, c);
    EXPECT_EQ(ds::iap, 1);
    // Time the flow needs to travel half a chord; the rates in entries 2, 4 and 5 are scaled by
    // its inverse.
    const double tau = 0.5 * chord / 40.0;
    EXPECT_DOUBLE_EQ(c(1), tau);
    EXPECT_DOUBLE_EQ(c(2), 0.0455 / tau);
    EXPECT_DOUBLE_EQ(c(4), 1.0 / (1.5 * tau));
    EXPECT_DOUBLE_EQ(c(5), 1.0 / (6.0 * tau));
    const double k = ds::blade_ds_data(4, 1), a0 = ds::blade_ds_data(1, 1);
    const double a = state(1).aoa;
    EXPECT_NEAR(c(13), k, 1e-9);
    // Entry 16 is the linear lift less the fully separated lift. In the linear region the latter
    // is half the former, which leaves one half.
    EXPECT_NEAR(c(16), 0.5 * k * (a - a0), 1e-12);
    EXPECT_NEAR(c(12), 0.0, 1e-9);
    EXPECT_NEAR(c(17), 0.0, 1e-9);
    EXPECT_NEAR(c(14), c(10), 1e-9);
    EXPECT_EQ(c(11), c(15));
    EXPECT_NEAR(c(6), stall_lift(a), 1e-4);

    // Beyond full separation: f = 0.
    inflow(1, 40.0, ds::blade_ds_data(5, 1) + 0.1);
    ds::compute_aero_model_coefficients(1, 1, c);
    EXPECT_EQ(c(12), 0.0);
    EXPECT_EQ(c(17), 0.0);
    EXPECT_DOUBLE_EQ(c(14), c(10) - c(6));
    EXPECT_DOUBLE_EQ(c(13), c(9));
    // With f = 0 the fully separated lift is the table lift itself, so the difference becomes
    // linear lift minus c(6). For the section without lift the linear part is zero and -c(6)
    // remains.
    EXPECT_DOUBLE_EQ(c(16), k * (state(1).aoa - a0) - c(6));

    // A section without lift.
    inflow(2, 30.0, 0.3);
    ds::compute_aero_model_coefficients(2, 1, c);
    EXPECT_EQ(c(12), 0.0);
    EXPECT_DOUBLE_EQ(c(16), -c(6));
    EXPECT_DOUBLE_EQ(c(14), c(10) - c(6));
}

TEST_F(SectionMatrices, DynamicStallMatricesOfASectionWithLift) {
    inflow(1, 40.0, 0.3);
    auto& st = state(1);
    // The flap derivatives are inputs to the force matrices and must be set before
    // compute_force_sect_tmat is called.
    st.dcl_dbeta = 0.02;
    st.dcd_dbeta = 0.001;
    st.dcm_dbeta = -0.003;
    ds::compute_aero_model_coefficients(1, 1, c);
    ds::compute_force_sect_tmat(c, 1, 1);
    EXPECT_FALSE(quenmarglobals::error_flag);
    const double chord = section_data(1).chord;
    const double k0 = 0.5 * 1.225 * chord;
    const double v = 40.0, u1 = st.v_rel_chord(1), u2 = st.v_rel_chord(2);

    // The first two stall states act through their sum, both on the third state and on the forces,
    // so their columns must be identical.
    EXPECT_EQ(st.amat_ds(3, 1), st.amat_ds(3, 2));
    for (int r = 1; r <= 3; ++r) EXPECT_EQ(st.tmat_fx(r, 1), st.tmat_fx(r, 2));
    // The first two entries are proportional to (u2, -u1), which is at right angles to the
    // relative velocity. The third is a moment and carries one more factor of the chord.
    EXPECT_NEAR(st.tvec_f_dott(1), k0 * pi * c(1) * v * u2, 1e-9);
    EXPECT_NEAR(st.tvec_f_dott(2), -k0 * pi * c(1) * v * u1, 1e-9);
    EXPECT_NEAR(st.tvec_f_dott(3), -k0 * 0.5 * pi * c(1) * chord * v * v, 1e-9);
    for (int l = 1; l <= 4; ++l)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(st.tmat_xv_ac(l, j), 0.0);
    for (int r = 1; r <= 3; ++r) {
        // The third velocity component does not change the section forces, so its column is zero.
        EXPECT_EQ(st.tmat_fv_ac(r, 3), 0.0);
        EXPECT_EQ(st.tmat_fv_34(r, 3), 0.0);
    }
    // Flap: minus the force change per flap angle.
    EXPECT_NEAR(st.tvec_f_beta(1), -k0 * (v * u2 * 0.02 + v * u1 * 0.001), 1e-12);
    EXPECT_NEAR(st.tvec_f_beta(3), -k0 * chord * v * v * -0.003, 1e-9);
    // State rows.
    const double k = ds::blade_ds_data(4, 1);
    EXPECT_EQ(st.amat_ds(1, 1), c(2));
    EXPECT_EQ(st.amat_ds(3, 1), -c(4) * k);
    // This entry divides by the lift slope, which a section without lift does not have; such a
    // section gets identity matrices instead.
    EXPECT_DOUBLE_EQ(st.amat_ds(4, 3), -c(5) * c(12) / k);
    EXPECT_DOUBLE_EQ(st.tmat_xdott(3), pi * c(1) * c(4));
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            double s = 0.0;
            for (int l = 1; l <= 4; ++l) s += st.amat_ds(i, l) * st.inv_amat_ds(l, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }

    // The velocity derivative at fixed coefficients is that of the force
    // F = K0 (V (cd u1 + cl u2), V (cd u2 - cl u1), c V^2 cm).
    auto force = [&](double w1, double w2, int row) {
        const double vv = std::sqrt(w1 * w1 + w2 * w2);
        if (row == 1) return k0 * vv * (c(7) * w1 + c(6) * w2);
        if (row == 2) return k0 * vv * (c(7) * w2 - c(6) * w1);
        return k0 * chord * vv * vv * c(8);
    };
    const double h = 1e-5;
    for (int row = 1; row <= 3; ++row) {
        const double d1 = (force(u1 + h, u2, row) - force(u1 - h, u2, row)) / (2.0 * h);
        const double d2 = (force(u1, u2 + h, row) - force(u1, u2 - h, row)) / (2.0 * h);
        // tmat_fv_ac also contains the part that comes from the angle changing with the velocity.
        // Subtracting tmat_fv_alpha leaves the part the lambda can reproduce. The added 1e-8
        // covers derivatives close to zero.
        EXPECT_NEAR(st.tmat_fv_ac(row, 1) - st.tmat_fv_alpha(row, 1), d1, 1e-5 * std::abs(d1) + 1e-8);
        EXPECT_NEAR(st.tmat_fv_ac(row, 2) - st.tmat_fv_alpha(row, 2), d2, 1e-5 * std::abs(d2) + 1e-8);
    }
}

TEST_F(SectionMatrices, SectionWithoutLift) {
    inflow(2, 30.0, 0.2);
    ds::compute_aero_model_coefficients(2, 1, c);
    ds::compute_force_sect_tmat(c, 2, 1);
    const auto& st = state(2);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            // The identity keeps the stall system invertible where the regular entries would need
            // a lift slope.
            EXPECT_EQ(st.amat_ds(i, j), i == j ? 1.0 : 0.0);
            EXPECT_EQ(st.inv_amat_ds(i, j), i == j ? 1.0 : 0.0);
        }
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_EQ(st.inv_amat_di(i, j), i == j ? -1.0 : 0.0);
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(st.tmat_div_wind(1, j), 0.0);
    EXPECT_EQ(st.tmat_xdott(3), 0.0);
    // Drag still depends on the speed, so the velocity derivatives must not be zeroed together
    // with the stall matrices.
    EXPECT_NE(st.tmat_fv_ac(1, 1), 0.0);
}

TEST_F(SectionMatrices, InflowMatricesWithoutThrustSlope) {
    // d = 0: no inflow gain; time constants k0 R / ((1 - 0.50802 a) V0).
    auto& sd = section_data(1);
    // All coefficients of the thrust polynomial are zero, hence its slope is zero at any thrust;
    // the nonzero ct_local and ct_f below cannot bring the gain back.
    sd.dyn_inflow_coef = fixed_array<double, 4>{0.0, 0.0, 0.0, 0.0};
    auto& op = model_data::substructure(3).opstate(1);
    // Stored with the opposite sign to the a of the formula, which is 0.2 here. This gives tau_nw
    // = 31.5 / 8.984 = 3.51 and tau_fw = 126 / 6.147 = 20.50.
    op.mean_induction = -0.2;
    inflow(1, 40.0, 0.1);
    state(1).ct_local = 0.8;
    state(1).ct_f = 0.7;
    ds::compute_aero_model_coefficients(1, 1, c);
    ds::compute_force_sect_tmat(c, 1, 1);
    const auto& st = state(1);
    const double tau_nw = 0.5 * 63.0 / ((1.0 - 0.50802 * 0.2) * 10.0);
    const double tau_fw = 2.0 * 63.0 / ((1.0 - 1.9266 * 0.2) * 10.0);
    EXPECT_DOUBLE_EQ(st.amat_di(1, 1), -1.0 / tau_nw);
    EXPECT_DOUBLE_EQ(st.amat_di(2, 2), -1.0 / tau_fw);
    EXPECT_EQ(st.amat_di(1, 2), 0.0);
    EXPECT_EQ(st.amat_di(2, 1), 0.0);
    EXPECT_DOUBLE_EQ(st.inv_amat_di(1, 1), -tau_nw);
    for (int m = 1; m <= 4; ++m) EXPECT_EQ(st.tmat_ds2di(1, m), 0.0);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(st.tmat_div_wind(1, j), 0.0);
        EXPECT_EQ(st.tmat_div_ac(2, j), 0.0);
    }
    EXPECT_EQ(st.tvec_di_beta(1), 0.0);
    EXPECT_EQ(st.tvec_di_dott(2), 0.0);
    // Force per inflow state: minus the rotor-axis column of the velocity
    // derivatives (chord frame = rotor frame here).
    for (int l = 1; l <= 3; ++l) EXPECT_DOUBLE_EQ(st.tvec_f_di(l), -(st.tmat_fv_ac(l, 2) + st.tmat_fv_34(l, 2)));
}

TEST_F(SectionMatrices, InflowMatricesWithThePolynomialSlope) {
    auto& sd = section_data(1);
    sd.dyn_inflow_coef = fixed_array<double, 4>{0.0, 0.25, 0.06, 0.09};
    inflow(1, 40.0, 0.1);
    state(1).ct_local = 3.0;  // slope taken at 2.5
    state(1).ct_f = 2.0;
    ds::compute_aero_model_coefficients(1, 1, c);
    ds::compute_force_sect_tmat(c, 1, 1);
    const auto& st = state(1);
    // Slope 0.25 + 2 x 0.06 x + 3 x 0.09 x^2 at x = 2.5: 0.25 + 0.3 + 1.6875 = 2.2375. With it q
    // is 33.5625.
    const double d = 18.75 * 0.09 + 5.0 * 0.06 + 0.25;
    const double q = d * 10.0 * 3.0 / 2.0;
    const double r = 15.0;
    // 15 is the radius of the first section, 100 the square of the wind speed and 1.225 the
    // density set by the fixture.
    const double n = -3.0 / (1.225 * pi * r * 100.0);
    const double g = (st.tmat_fv_ac(2, 2) + st.tmat_fv_34(2, 2)) * n * q;
    const double tau_nw = 0.5 * 63.0 / 10.0, tau_fw = 2.0 * 63.0 / 10.0;
    // Both inflow states are driven by the same gain g, weighted 0.6 for the first and 0.4 for the
    // second. The -1 is the state's own decay and so appears on the diagonal alone.
    EXPECT_NEAR(st.amat_di(1, 1), (0.6 * g - 1.0) / tau_nw, 1e-12);
    EXPECT_NEAR(st.amat_di(2, 1), 0.4 * g / tau_fw, 1e-12);
    // Both rows of the stall-to-inflow coupling are one vector, scaled.
    for (int m = 1; m <= 4; ++m)
        EXPECT_NEAR(st.tmat_ds2di(1, m) * (0.4 / tau_fw), st.tmat_ds2di(2, m) * (0.6 / tau_nw), 1e-12);
    // The section feels the sum of the two inflow states, so both columns must be equal.
    for (int l = 1; l <= 4; ++l) EXPECT_EQ(st.tmat_di2ds(l, 1), st.tmat_di2ds(l, 2));
    // The polynomial itself is taken at the full ct_local of 3, while its slope is held at 2.5:
    // 0.75 + 0.54 + 2.43 = 3.72.
    const double poly = 0.25 * 3.0 + 0.06 * 9.0 + 0.09 * 27.0;
    EXPECT_NEAR(st.tmat_div_wind(1, 1), (0.6 / tau_nw) * (0.0 - poly), 1e-12);
    // The slope term appears in the second column, the rotor axis: 13.425 - 3.72 = 9.705, times
    // 0.6 / 3.15, gives about 1.85. The first column has the polynomial alone.
    EXPECT_NEAR(st.tmat_div_wind(1, 2), (0.6 / tau_nw) * (2.0 * 2.0 * q / 10.0 - poly), 1e-12);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            double s = 0.0;
            for (int l = 1; l <= 2; ++l) s += st.amat_di(i, l) * st.inv_amat_di(l, j);
            EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
        }
}

TEST_F(SectionMatrices, ZeroSpeedsAreReportedAndLeaveFiniteMatrices) {
    test_support::captured_log log(dir);
    inflow(1, 0.0, 0.1);
    ds::compute_aero_model_coefficients(1, 1, c);
    // The time constant divides by the speed, so a speed of zero must be caught before it turns
    // the rates into infinities.
    for (int i = 1; i <= 17; ++i) EXPECT_TRUE(std::isfinite(c(i)));
    ds::compute_force_sect_tmat(c, 1, 1);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: zero relative inflow speed at aerodynamic section   1 of operational point   1."));
    const auto& st = state(1);
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(std::isfinite(st.inv_amat_ds(i, i)));
    // After the report the inflow matrix holds its fallback, -1 on the diagonal, and so stays
    // invertible.
    EXPECT_EQ(st.amat_di(1, 1), -1.0);

    // Cleared so that the second check of the flag proves the wind-speed error and not the one
    // before it. The inflow is also set back to 40 to rule out the first cause.
    quenmarglobals::error_flag = false;
    model_data::substructure(3).opstate(1).wind_speed = 0.0;
    inflow(1, 40.0, 0.1);
    ds::compute_aero_model_coefficients(1, 1, c);
    ds::compute_force_sect_tmat(c, 1, 1);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: zero wind speed at aerodynamic section   1 of operational point   1."));
    for (int j = 1; j <= 3; ++j) EXPECT_TRUE(std::isfinite(st.tmat_div_wind(1, j)));
    EXPECT_EQ(st.amat_di(2, 2), -1.0);
}

}  // namespace

namespace {

// A lift that drops almost like a step at 40 degrees: the root search over
// the drop exhausts its 20 evaluations.
void set_step_table(int isec) {
    auto& sd = section_data(isec);
    std::vector<double> x, l;
    const double d = pi / 180.0;
    for (int k = -180; k <= 180; ++k) {
        const double a = k * d;
        x.push_back(a);
        l.push_back(a < 40.0 * d ? 2.0 * pi * a : 0.5 * pi * a - 1e-9 * (1.0 + a));
        if (k == 40) {
            // Splits the 40-degree point in two, 2e-13 apart, with the old lift before and the new
            // lift after the drop. Inserting ahead of the last element keeps the angles ascending,
            // as the spline fit requires.
            x.back() = a + 1e-13;
            x.insert(x.end() - 1, a - 1e-13);
            l.insert(l.end() - 1, 2.0 * pi * a);
        }
    }
    // The split point makes this 362, so the count is taken from the vector.
    const int n = static_cast<int>(x.size());
    std::vector<double> d0(n, 0.01), m0(n, 0.0);
    sd.npoints = n;
    sd.aoa_min = x.front();
    sd.aoa_max = x.back();
    sd.aoa_break.allocate(n);
    sd.cl_cs.allocate(4, n);
    sd.cd_cs.allocate(4, n);
    sd.cm_cs.allocate(4, n);
    imsl_cs::dcsakm(n, x.data(), l.data(), sd.aoa_break.data(), sd.cl_cs.data());
    imsl_cs::dcsakm(n, x.data(), d0.data(), sd.aoa_break.data(), sd.cd_cs.data());
    imsl_cs::dcsakm(n, x.data(), m0.data(), sd.aoa_break.data(), sd.cm_cs.data());
}

TEST_F(DynamicStall, RootSearchFailureTakesTheTableLimitAndGoesOn) {
    rotor(2);
    set_step_table(1);
    set_table(2, stall_lift);
    test_support::captured_log log(dir);
    ds::initial_ds_data();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Failure to converge in  20 function evaluations"));
    // An error line that names the section and what was looked for follows.
    EXPECT_TRUE(log.has("Failure to converge in  20 function evaluations\nError: the full-separation angle of "
                        "aerodynamic section   1 was not found between"));
    // The search failed, so the upper separation angle takes the end of the table, as for a lift
    // that never falls to a quarter of the line.
    EXPECT_EQ(row(5, 1), section_data(1).aoa_max);
    // One past the second section: the loop was not abandoned after the failure in the first.
    EXPECT_EQ(ds::iap, 3);
    // The next section is set up all the same.
    EXPECT_GT(row(5, 2), row(8, 2));
    EXPECT_GT(ds::blade_ds_data(4, 2), 5.0);
}

}  // namespace

namespace {

TEST_F(DynamicStall, SectionWithoutStateMatricesIsReported) {
    rotor(1);
    set_table(1, stall_lift);
    ds::initial_ds_data();
    auto& sub = model_data::substructure(3);
    // The counts announce 4 and 2 states, but this test uses the base fixture and allocates none
    // of the matrices that SectionMatrices sets up.
    sub.body_aero_data(sub.nbodies).nds_states = 4;
    sub.body_aero_data(sub.nbodies).ndi_states = 2;
    auto& st = sub.opstate(1).body_aero_state(sub.nbodies).aerosec_state(1);
    // A nonzero speed rules out the zero-inflow report, so the flag and message below stem from
    // the matrices.
    st.v_rel = 30.0;
    st.v_rel_chord(1) = -30.0;
    fixed_array<double, 17> c;
    ds::compute_aero_model_coefficients(1, 1, c);
    test_support::captured_log log(dir);
    ds::compute_force_sect_tmat(c, 1, 1);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: no unsteady state matrices at aerodynamic section   1 of operational point   1."));
}

}  // namespace
