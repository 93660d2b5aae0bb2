// Aerodynamic stages of the model translation: rotor settings, a(CT) table,
// sections with their coefficient splines, flap sections, per-point states
// and the placement of the sections on the blade's elements.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_ateflap_inp_mod.h"
#include "analysis/model_translator_stages.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/modules/utils.h"
#include "tests/analysis/translation_model.h"
#include "tests/support/test_files.h"

namespace {

using namespace translation_test;
namespace st = model_translator_mod::stages;

// Each test gets its own scratch directory and log capture. The directory is declared before the
// log because members are initialised in declaration order and the log is built from it. The
// stages work on shared module data and build on each other, so tests call them in a fixed order:
// structure(), rotor_settings(), aero_sections(), flap_sections(), aero_states() and
// place_aero_sections(), stopping at the stage under test.
class AeroStage : public ::testing::Test {
protected:
    test_support::scratch_dir dir;
    test_support::captured_log log{dir};
    std::string last_line() const { return log.lines().empty() ? "" : log.lines().back(); }
    // The structure stages up to the target decrements.
    static void structure() {
        // A failed ASSERT here returns from this helper only; the calling test carries on with its
        // next statement.
        ASSERT_TRUE(st::structure());
        ASSERT_TRUE(st::concentrated_masses());
        st::operational_states();
        st::global_dofs();
        st::log_decrements();
    }
};

// Distances along the blade in metres. The first and last point carry no section, so five points
// give three sections, at 2.5, 7.5 and 12.5. On a blade of four 5 m elements these fall on
// elements 1, 2 and 3 and leave element 4 empty.
const std::vector<double> five_points = {0.0, 2.5, 7.5, 12.5, 20.0};

TEST_F(AeroStage, CountsOfTheAssembledTurbine) {
    for (int nblades : {3, 2}) {
        model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
        // Ten points less the two ends leave 8 sections. Each has 4 dynamic stall states, 2 inflow
        // states and 3 forces, which gives 32, 16 and 24 per blade.
        rotor r(m, nblades, std::vector<double>{0, 2, 4, 6, 8, 10, 12, 14, 16, 20});
        structure();
        const int ndofs_global = model_data::ndofs_global;
        const int s3 = model_data::substructure(3).ndofs;
        ASSERT_TRUE(st::rotor_settings());
        using namespace system_data;
        EXPECT_EQ(naerosections, 8);
        EXPECT_EQ(naerostates_ds_bld, 32);
        EXPECT_EQ(naerostates_di_bld, 16);
        EXPECT_EQ(naeroforces_bld, 24);
        // Counts without the _n suffix are for three blades whatever nblades is: 3 * 32 = 96 and 3
        // * 24 = 72 also hold in the two-bladed pass. Those with the suffix follow the actual
        // number of blades.
        EXPECT_EQ(naerostates_ds, 96);
        EXPECT_EQ(naeroforces, 72);
        EXPECT_EQ(naerostates_ds_n, 32 * nblades);
        EXPECT_EQ(naerostates_di_n, 16 * nblades);
        EXPECT_EQ(naeroforces_n, 24 * nblades);
        // The loop variable hides the name brought in by the using directive, so the module's
        // value has to be qualified.
        EXPECT_EQ(nblades, system_data::nblades);
        EXPECT_EQ(dnblades, static_cast<double>(nblades));
        // The global count already includes one blade, substructure 3, so three blades add two
        // more copies and nblades blades add nblades - 1. The bearings follow the same rule, with
        // one of the three repeated per blade.
        EXPECT_EQ(ndofs3, ndofs_global + 2 * s3);
        EXPECT_EQ(ndofs_n, ndofs_global + (nblades - 1) * s3);
        EXPECT_EQ(nbearings, 3 + 2 * 1);
        EXPECT_EQ(nbearings_n, 3 + (nblades - 1) * 1);
        const auto& aero = model_data::substructure(3).body_aero_data;
        EXPECT_EQ(aero(1).naerosections, 0);
        EXPECT_EQ(aero(2).naerosections, 8);
        EXPECT_EQ(aero(2).aerosec_data(8).dyn_inflow_coef(2), 0.24604);
    }
}

TEST_F(AeroStage, DensitySwitchesAndDefaults) {
    struct density_case {
        double given, used;
        bool warned;
    };
    // The limit is between the last two cases: 0.0009 is replaced by the default, while 0.001 is
    // kept as given and raises no warning.
    for (const density_case c : {density_case{0.0, 1.225, true}, {0.0009, 1.225, true}, {0.001, 0.001, false}}) {
        model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
        rotor r(m, 3, five_points);
        windturb_typesnvars::gwsd.density = c.given;
        r.input().tiploss_method = 2;
        r.input().induction_method = 0;
        structure();
        // The log keeps growing over the three cases, so only the difference from this count tells
        // whether the current case warned.
        const int before = log.count("WARNING! Missing wind input block. Setting air density to 1.225km/m3.");
        ASSERT_TRUE(st::rotor_settings());
        EXPECT_EQ(model_data::rho, c.used);
        EXPECT_EQ(log.count("WARNING! Missing wind input block. Setting air density to 1.225km/m3.") - before,
                  c.warned ? 1 : 0);
        EXPECT_TRUE(system_data::include_tipcorrect);
        EXPECT_FALSE(system_data::include_induction);
    }
    // Method 2 was set in all three cases, hence three messages. It is not an error: the stage
    // succeeds and tip correction stays on.
    EXPECT_EQ(log.count(" Unknown tip correction in TK2 AERO section - Normal tiploss enabled"), 3);
    EXPECT_EQ(model_data::a1coef, 0.165);
    EXPECT_EQ(model_data::taubly, 6.0);
    EXPECT_EQ(model_data::k0_fw, 2.0214);
    EXPECT_EQ(model_data::k2_nw, -0.7048);
}

TEST_F(AeroStage, WakeRecordsAreTakenApart) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    rotor r(m, 3, five_points);
    auto fw = std::make_shared<wake_filter_type>();
    fw->weight = 0.5;
    // The order is reversed on the way into the model: the first coefficient ends up in k3_fw and
    // the third in k1_fw, while tau_fac becomes k0_fw.
    fw->tau_coef = {0.1, 0.2, 0.3};
    fw->tau_fac = 1.5;
    r.input().bem_fw = fw;
    structure();
    ASSERT_TRUE(st::rotor_settings());
    EXPECT_EQ(model_data::a_fw, 0.5);
    EXPECT_EQ(model_data::k3_fw, 0.1);
    EXPECT_EQ(model_data::k1_fw, 0.3);
    EXPECT_EQ(model_data::k0_fw, 1.5);
    // Only the bem_fw record was supplied, so a_nw keeps its own value; one record does not
    // disturb the other's constants.
    EXPECT_EQ(model_data::a_nw, 0.5847);
}

TEST_F(AeroStage, RotorErrors) {
    {
        model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
        structure();
        EXPECT_FALSE(st::rotor_settings());
        EXPECT_EQ(last_line(), "Error: There is no aerodynamic rotor defined.");
    }
    {
        model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
        rotor r(m, 3, five_points);
        // The rotor helper has already registered one rotor, so this makes two.
        aeroload_typesnvars::new_rotor(aeroload_typesnvars::rotors_gl);
        structure();
        EXPECT_FALSE(st::rotor_settings());
        EXPECT_EQ(last_line(), "Error: There is more than one aerodynamic rotor defined.");
    }
    {
        model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
        // Two points are just the two ends and would leave no section between them; three is the
        // smallest accepted number.
        rotor r(m, 3, std::vector<double>{0.0, 20.0});
        structure();
        EXPECT_FALSE(st::rotor_settings());
        EXPECT_EQ(last_line(),
                  "Error: The blade of the aerodynamic rotor has fewer than 3 aerodynamic calculation points.");
    }
}

TEST_F(AeroStage, AxialInductionTable) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    rotor r(m, 3, five_points);
    auto table = std::make_shared<a_ct_table_type>();
    table->filename = "act.dat";
    table->nrow = 3;
    table->a_ct_table_raw.allocate(3, 2);
    // Each row is an induction factor followed by its thrust coefficient. The fit runs the other
    // way, with the second column as breakpoints and the first as values, so the breakpoint 0.64
    // returns 0.2.
    const double rows[3][2] = {{0.0, 0.0}, {0.2, 0.64}, {0.4, 0.96}};
    for (int i = 1; i <= 3; ++i)
        for (int c = 1; c <= 2; ++c) table->a_ct_table_raw(i, c) = rows[i - 1][c - 1];
    r.input().a_ct_table = table;
    r.input().a_ct_table_read = true;
    structure();
    // The second pass finds the table and spline of the first already in place and must give the
    // same sizes and values.
    for (int pass = 1; pass <= 2; ++pass) {
        ASSERT_TRUE(st::rotor_settings());
        EXPECT_TRUE(system_data::use_a_ct_table);
        EXPECT_EQ(system_data::a_ct_table.nrow, 3);
        EXPECT_EQ(system_data::akima_a_ct_break.size(1), 3);
        EXPECT_EQ(system_data::akima_a_ct_break(2), 0.64);
        EXPECT_DOUBLE_EQ(system_data::akima_a_ct_coef(1, 2), 0.2);  // a at CT = 0.64
    }
    // Thrust coefficients that do not ascend are refused by the fit.
    table->a_ct_table_raw(3, 2) = 0.5;
    // The breakpoints are now 0, 0.64, 0.5. The failure comes back through the stage's return
    // value, and the message names the table by its filename.
    EXPECT_FALSE(st::rotor_settings());
    EXPECT_EQ(last_line(), "Error: The thrust coefficients of the a-CT table act.dat must ascend.");
    // The switch is module data and would otherwise stay on for later tests that have no table.
    system_data::use_a_ct_table = false;
}

TEST_F(AeroStage, SectionsOnTheBlade) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    rotor r(m, 3, five_points);
    // Point 3 turned by 0.1 rad about its span axis, with an offset.
    r.get().blade(1).sec(3).tsb = misc_mat_fcn_mod::rot3_matrix(0.1);
    r.asec(3).rsec = vec3{0.3, -0.1, 0.0};
    structure();
    ASSERT_TRUE(st::rotor_settings());
    ASSERT_TRUE(st::aero_sections());
    const auto& aero = model_data::substructure(3).body_aero_data(2);
    ASSERT_EQ(system_data::naerosections, 3);
    const auto& s1 = aero.aerosec_data(1);  // point 2 at 2.5 m: element 1
    EXPECT_EQ(s1.ielem, 1);
    // zrel is a fraction of the element and s a length along the blade: 2.5 m on a 5 m element
    // gives 0.5. Section numbers are one less than point numbers because the first point is
    // skipped.
    EXPECT_DOUBLE_EQ(s1.zrel, 0.5);
    EXPECT_DOUBLE_EQ(s1.s, 2.5);
    EXPECT_EQ(s1.chord, 2.0);
    EXPECT_DOUBLE_EQ(s1.rel_thickness, 0.24);
    EXPECT_EQ(s1.twist, 0.0);
    const auto& s2 = aero.aerosec_data(2);  // point 3 at 7.5 m: element 2
    EXPECT_EQ(s2.ielem, 2);
    EXPECT_DOUBLE_EQ(s2.s, 7.5);
    EXPECT_NEAR(s2.twist, 0.1, 1e-15);
    // The two offsets differ by exactly 1.0 along the first column of chord_mat, so the shift
    // turns with the section's twist instead of following a fixed axis.
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(s2.offset(k) - s2.aero_offset(k), 1.0 * s2.chord_mat(k, 1), 1e-15);
    EXPECT_NE(s2.aero_offset(1), 0.0);
    EXPECT_EQ(s2.nsb_mat(3, 6), s2.zrel);
    // Splines of straight lines: every interval (a + b*break, b, 0, 0).
    for (int k = 1; k <= s1.npoints; ++k) {
        // Breakpoints run from -pi in steps of 10 degrees, so k = 19 lies at zero angle, where the
        // lift value is 0.3. Row 1 of the coefficients is the value at the breakpoint and row 2
        // the slope. The tolerance widens with the order because each derivative divides rounding
        // errors by the step once more.
        EXPECT_NEAR(s1.aoa_break(k), (k - 1) * 2.0 * constants::pi / 36.0 - constants::pi, 1e-15);
        EXPECT_NEAR(s1.cl_cs(1, k), 0.3 + 2.0 * s1.aoa_break(k), 1e-13);
        EXPECT_NEAR(s1.cl_cs(2, k), 2.0, 1e-12);
        EXPECT_NEAR(s1.cl_cs(3, k), 0.0, 1e-11);
        EXPECT_NEAR(s1.cm_cs(2, k), -0.05, 1e-12);
    }
    EXPECT_EQ(s1.aoa_min, -constants::pi);
}

TEST_F(AeroStage, SectionEndsAndForeignPoints) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    rotor r(m, 3, std::vector<double>{0.0, 5.0, 20.0});
    // The position 5.0 could be read as the end of element 1 or the start of element 2. The point
    // is tied to element 1 explicitly, and zrel is pulled back by 1.0e-10 m so that it stays below
    // 1.
    r.asec(2).elem = &m.flex(5).elem(1);
    r.asec(2).zel = 5.0;  // exactly at the element's second node
    structure();
    ASSERT_TRUE(st::rotor_settings());
    ASSERT_TRUE(st::aero_sections());
    const auto& sec = model_data::substructure(3).body_aero_data(2).aerosec_data(1);
    EXPECT_DOUBLE_EQ(sec.zrel, (5.0 - 1.0e-10) / 5.0);
    // A point linked to another main body.
    r.asec(2).body = &m.flex(4);
    // Body and element are moved together, so they agree with each other and only the mismatch
    // with the blade is left to be refused.
    r.asec(2).elem = &m.flex(4).elem(1);
    EXPECT_FALSE(st::aero_sections());
    EXPECT_EQ(last_line(), "Error: Aerodynamic calculation point   2 of the blade does not lie on an element of main_body "
                           "blade.");
}

TEST_F(AeroStage, StatesPlacementAndLinks) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    m.set_points({{8.0, 0.0, 1.0}, {10.0, 0.05, 1.1}, {12.0, 0.1, 1.2}});
    rotor r(m, 3, five_points);
    structure();
    ASSERT_TRUE(st::rotor_settings());
    ASSERT_TRUE(st::aero_sections());
    st::flap_sections();
    st::aero_states();
    ASSERT_TRUE(st::place_aero_sections());
    const auto& s3 = model_data::substructure(3);
    EXPECT_EQ(s3.opstate(2).wind_speed, 10.0);
    EXPECT_EQ(s3.opstate(2).pitch, 0.05);
    // Index 0 is an extra state besides the three given points, which start at 1; its rotor speed
    // is zero.
    EXPECT_EQ(s3.opstate(0).rotor_speed, 0.0);
    const auto& aero = s3.body_aero_data(2);
    // The breakpoints include both blade ends, so there are two more than sections, and section i
    // sits at breakpoint i + 1.
    EXPECT_EQ(aero.s_break.size(1), 5);
    EXPECT_EQ(aero.s_break(1), 0.0);
    EXPECT_DOUBLE_EQ(aero.s_break(3), 7.5);
    EXPECT_DOUBLE_EQ(aero.s_break(5), 20.0);
    for (int iop = 0; iop <= 3; ++iop) {
        const auto& st1 = s3.opstate(iop).body_aero_state(2).aerosec_state(1);
        EXPECT_DOUBLE_EQ(st1.position_elem(3), 2.5);
        EXPECT_EQ(st1.position_init, st1.position);
        EXPECT_EQ(st1.tmat_fx.size(2), 4);
        EXPECT_EQ(st1.inv_amat_di.size(1), 2);
    }
    // The first body of the substructure has no sections, so its array is never allocated; test
    // for that before indexing it.
    EXPECT_FALSE(s3.opstate(0).body_aero_state(1).aerosec_state.allocated());
    // Sections 1, 2, 3 on elements 1, 2, 3; element 4 carries none.
    const auto& blade = s3.body_data(2);
    EXPECT_EQ(blade.element_data(2).iaero(1), 2);
    // zbreak is measured from the start of the element, in metres: 7.5 - 5.0 = 2.5.
    EXPECT_DOUBLE_EQ(blade.element_data(2).zbreak(1), 2.5);
    EXPECT_FALSE(blade.element_data(4).iaero.allocated());
    const auto& gd = model_data::global_dof_data;
    // No section lies on element 4 or further out, so its link is one past the last section, 3 + 1
    // = 4. Code that uses iaero_link as an index must allow for this value.
    EXPECT_EQ(gd(blade.element_data(4).idof_global(3)).iaero_link, 4);
    EXPECT_EQ(gd(blade.element_data(3).idof_global(6)).iaero_link, 3);
    // The body inboard of the blade links to section 1, the first one outward of it.
    EXPECT_EQ(gd(s3.body_data(1).element_data(1).idof_global(1)).iaero_link, 1);
}

TEST_F(AeroStage, TwoSectionsOnOneElementLinkItsDofsToTheLowerOne) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    // Sections at 2.5, 6.0, 8.5 and 17.0 m on the four 5 m elements of the
    // blade: two on element 2, none on element 3.
    rotor r(m, 3, std::vector<double>{0.0, 2.5, 6.0, 8.5, 17.0, 20.0});
    structure();
    ASSERT_TRUE(st::rotor_settings());
    ASSERT_TRUE(st::aero_sections());
    st::flap_sections();
    st::aero_states();
    ASSERT_TRUE(st::place_aero_sections());
    const auto& s3 = model_data::substructure(3);
    const auto& blade = s3.body_data(2);
    const int naero[] = {1, 2, 0, 1};
    for (int e = 1; e <= 4; ++e) EXPECT_EQ(blade.element_data(e).naero, naero[e - 1]) << e;
    const auto& e2 = blade.element_data(2);
    ASSERT_EQ(e2.iaero.size(1), 2);
    EXPECT_EQ(e2.iaero(1), 2);
    EXPECT_EQ(e2.iaero(2), 3);
    // The positions 6.0 and 8.5 lose the 5.0 m start of element 2, and 17.0 loses the 15.0 m start
    // of element 4.
    EXPECT_DOUBLE_EQ(e2.zbreak(1), 1.0);
    EXPECT_DOUBLE_EQ(e2.zbreak(2), 3.5);
    EXPECT_EQ(blade.element_data(4).iaero(1), 4);
    EXPECT_DOUBLE_EQ(blade.element_data(4).zbreak(1), 2.0);
    // Every DOF of an element links to the lowest section on it or outward
    // of it: element 2 to its lower section, element 3 to the next one out.
    const int link[] = {1, 2, 4, 4};
    const auto& gd = model_data::global_dof_data;
    for (int e = 1; e <= 4; ++e)
        for (int k = 1; k <= 6; ++k) EXPECT_EQ(gd(blade.element_data(e).idof_global(k)).iaero_link, link[e - 1]) << e;
}

TEST_F(AeroStage, RotorRadiusIgnoresTheRotorAxis) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    rotor r(m, 3, five_points);
    structure();
    ASSERT_TRUE(st::rotor_settings());
    ASSERT_TRUE(st::aero_sections());
    st::flap_sections();
    // Put the blade's last element so that its tip lies at (3, 7, 4).
    auto& ek = model_data::substructure(3).opstate(0).body_kine(2).element_kine(4);
    // This must come after structure() has filled the kinematics and before aero_states(), which
    // takes the radius from them. With no rotation the 5 m element runs along z, from -1 to 4.
    ek.position = vec3{3.0, 7.0, -1.0};
    ek.rotation = constants::i_3;
    st::aero_states();
    // Only x and z count: sqrt(3 * 3 + 4 * 4) = 5. Including y = 7 would give about 8.6.
    EXPECT_DOUBLE_EQ(model_data::substructure(3).opstate(0).rotor_radius, 5.0);
}

TEST_F(AeroStage, SectionsOutOfElementOrder) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    // Section 1 falls on element 3 and section 2 on element 2. Each is valid by itself, so
    // aero_sections() accepts them, and the wrong order only shows when they are placed along the
    // blade.
    rotor r(m, 3, std::vector<double>{0.0, 12.5, 7.5, 20.0});
    structure();
    ASSERT_TRUE(st::rotor_settings());
    ASSERT_TRUE(st::aero_sections());
    st::flap_sections();
    st::aero_states();
    EXPECT_FALSE(st::place_aero_sections());
    EXPECT_EQ(last_line(), "Error: An aerodynamic calculation point is placed outside the element it should be on.");
}

TEST_F(AeroStage, FlapWarnings) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    rotor r(m, 3, five_points);
    r.input().dynstall_method = 1;
    r.input().dsateflap_input = std::make_shared<dsateflap_input_type>();
    model_data::nbeta_inputs = 2;
    structure();
    ASSERT_TRUE(st::rotor_settings());
    ASSERT_TRUE(st::aero_sections());
    st::flap_sections();
    const auto lines = log.lines();
    // The size is checked first because n is unsigned: with fewer than six lines, n - 6 would wrap
    // around to a huge index.
    ASSERT_GE(lines.size(), 6u);
    const std::size_t n = lines.size();
    EXPECT_EQ(lines[n - 6], " ");
    // rfind with position 0 can only match at the start of the line, so this compares the
    // beginning and leaves the rest of the text open.
    EXPECT_EQ(lines[n - 5].rfind("*** WARNING *** ATEFlap model is inactive BUT flap sections were defined.", 0), 0u);
    EXPECT_EQ(lines[n - 4], " ");
    EXPECT_EQ(lines[n - 2].rfind("*** WARNING *** ATEFlap model is inactive BUT flap input commands were defined.", 0), 0u);
    // The inactive flap model is also emptied, not just reported: the two commands set above drop
    // to 0, and the flap record still exists but holds no sections.
    EXPECT_EQ(model_data::nbeta_inputs, 0);
    EXPECT_EQ(system_data::nflaps_dof, 0);
    EXPECT_EQ(model_ateflap_inp_mod::aero_flapinp_all->nflapsec, 0);
    // The unsteady coefficients come from the flap-capable input record.
    EXPECT_EQ(model_data::a1coef, 0.1784);
    EXPECT_EQ(model_data::b2coef, 0.01815);
}

}  // namespace
