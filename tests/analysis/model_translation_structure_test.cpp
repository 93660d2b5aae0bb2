// Structure stages of the model translation: substructures, frames,
// bearings, elements, masses, operational states, degrees of freedom and
// target logarithmic decrements.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_translator_stages.h"
#include "model/modules/utils.h"
#include "tests/analysis/translation_model.h"
#include "tests/support/analysis_model.h"
#include "tests/support/test_files.h"

namespace {

using namespace translation_test;
namespace st = model_translator_mod::stages;

// The stage functions take no arguments: they read module data that a model object has filled
// beforehand and report through a bool, the module's error flag and the log. Each test therefore
// builds a model, calls a stage and looks at the module data or at the last log line.
class StructureStage : public ::testing::Test {
protected:
    // Must stay declared before the log, which is constructed from it; members are built in this
    // order and destroyed in reverse.
    test_support::scratch_dir dir;
    test_support::captured_log log{dir};
    // Gives an empty string for an empty log, because back() on an empty list is undefined.
    std::string last_line() const { return log.lines().empty() ? "" : log.lines().back(); }
};

// One model is altered between three calls, so each call has to judge the input afresh after an
// earlier failure.
TEST_F(StructureStage, BaseNodeAndSubstructureDefinitions) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    // A count of zero fails before the substructures are allocated, which the last check of this
    // block pins down.
    topologi_typesnvars::structure_input->orientation->nori_base = 0;
    EXPECT_FALSE(st::structure());
    EXPECT_EQ(last_line(), "Error: There is no base node defined.");
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_FALSE(model_data::substructure.allocated());

    topologi_typesnvars::structure_input->orientation->nori_base = 2;
    EXPECT_FALSE(st::structure());
    EXPECT_EQ(last_line(), "Error: There is more than one base node defined.");

    // The base node count goes back to a valid 1, otherwise its error would hide the one for
    // substructure 2.
    topologi_typesnvars::structure_input->orientation->nori_base = 1;
    quenmar2_calls::substructure_mbdys(2).nnames = 0;
    EXPECT_FALSE(st::structure());
    EXPECT_EQ(last_line(), "Error: There is no definition of substructure no. 2");
}

TEST_F(StructureStage, FramesBearingsAndElements) {
    auto bearings = turbine_bearings();
    // The tilted vector still has to give a direction of exactly 1.0, so the direction is a sign
    // and not the z component 0.995. The third bearing, with z at -1.0, gives -1.0 in the same
    // way.
    bearings[0].vector = vec3{0.1, 0.0, 0.995};
    bearings[2].vector = vec3{0.0, 0.0, -1.0};
    bearings.push_back({"pitch_act", "hub", "blade", true, {0.0, 0.0, 2.0}});
    // The two bodies stand in the opposite order to the other pitch bearing's, and the checks
    // below expect the hub to stay without a bearing.
    bearings.push_back({"reversed", "blade", "hub"});
    model m(turbine_bodies(), turbine_substructures(), bearings);
    // Two operating points give states 1 and 2; index 0 is the reference state, which is why the
    // upper bound is 2 and not 3.
    m.set_points({{8.0, 0.0, 1.0}, {12.0, 0.1, 1.2}});
    // A fatal check, since the lines below index arrays that a failed stage may not have
    // allocated.
    ASSERT_TRUE(st::structure());
    const auto& subs = model_data::substructure;
    EXPECT_EQ(subs(3).opstate.ubound(1), 2);
    EXPECT_EQ(system_data::opstate_mat.ubound(1), 2);
    // The frames: substructure 1 the model frame turned into analysis axes,
    // the shaft turned upwind; every body straight in its own frame.
    EXPECT_EQ(subs(1).unit_vectors, constants::tmat_tarvik2_to_qm2);
    EXPECT_EQ(subs(2).unit_vectors, rx90());
    EXPECT_EQ(subs(1).body_data(2).rotation, constants::i_3);
    EXPECT_EQ(subs(3).body_data(1).rotation, constants::i_3);
    EXPECT_TRUE(model_data::upwind_turbine);
    // Bearings: only z is tested; the blade has its bearing1 first, then its bearing2.
    const auto& yaw = subs(1).body_data(2).bear_data(1);
    EXPECT_EQ(yaw.name, "yaw_rot");
    EXPECT_EQ(yaw.direction, 1.0);
    EXPECT_EQ(yaw.model_type, 1);
    EXPECT_FALSE(yaw.bear_model.allocated());
    EXPECT_EQ(subs(1).body_data(1).nbear, 0);
    // A body with no bearings still gets an allocated array, so allocation says nothing about the
    // count; nbear has to be read for that.
    EXPECT_TRUE(subs(1).body_data(1).bear_data.allocated());
    const auto& blade = subs(3).body_data(2);
    ASSERT_EQ(blade.nbear, 2);
    EXPECT_EQ(blade.bear_data(1).name, "pitch1");
    EXPECT_EQ(blade.bear_data(1).direction, -1.0);
    EXPECT_EQ(blade.bear_data(2).model_type, 2);
    // No actuator is named for this substructure, so these are the default values: 200 pi is 2 pi
    // times 100, with damping 0.7. Compare the next test, where the definition supplies both
    // numbers.
    EXPECT_DOUBLE_EQ(blade.bear_data(2).bear_model(1), constants::pi * 200.0);
    EXPECT_EQ(blade.bear_data(2).bear_model(2), 0.7);
    EXPECT_EQ(subs(3).body_data(1).nbear, 0);  // the reversed bearing belongs to no body
    // Elements: lengths summed along the main body, frames relative to the element before.
    EXPECT_EQ(blade.nelem, 4);
    EXPECT_DOUBLE_EQ(blade.element_data(3).s_end, 15.0);
    EXPECT_EQ(blade.element_data(2).rotation_rel, constants::i_3);
    EXPECT_EQ(subs(3).opstate(0).body_kine(2).element_kine(4).defl_rotations(2, 2, 3), 1.0);
    // The input bodies are numbered straight through the substructures: tower 1, towertop 2, shaft
    // 3, hub 4, blade 5. The blade is thus flex(5) here but body 2 of substructure 3 in the
    // result.
    EXPECT_EQ(blade.damping_code, m.flex(5).damping_type);
    EXPECT_EQ(blade.gravity, m.flex(5).gravity);
    EXPECT_FALSE(blade.has_mhyd);
}

// The actuator line of a substructure is matched to a bearing by name and turns that bearing from
// model type 1 into type 2 with the given frequency and damping.
TEST_F(StructureStage, ActuatorOfTheSubstructure) {
    auto bearings = turbine_bearings();
    bearings.push_back({"pitch_drive", "hub", "blade", true});
    model m(turbine_bodies(), turbine_substructures(), bearings);
    auto& def = quenmar2_calls::substructure_mbdys(3);
    def.actuator_name = "pitch1";
    // Stored as an angular frequency: 2 pi times 2.0 gives the 4 pi expected below.
    def.actuator_freq = 2.0;
    def.actuator_damping = 0.6;
    ASSERT_TRUE(st::structure());
    const auto& bd = model_data::substructure(3).body_data(2).bear_data(1);
    EXPECT_EQ(bd.model_type, 2);
    EXPECT_DOUBLE_EQ(bd.bear_model(1), 4.0 * constants::pi);
    EXPECT_EQ(bd.bear_model(2), 0.6);
    // A bearing named in another substructure's actuator line stays free.
    EXPECT_EQ(model_data::substructure(2).body_data(1).bear_data(1).model_type, 1);
}

// One way of breaking a valid model. The spoil member is a plain function pointer, so the lambdas
// in the table cannot capture anything and get the model as their argument.
struct error_case {
    const char* what;
    void (*spoil)(model&);
    const char* line;
};

TEST_F(StructureStage, ErrorLinesEndTheLog) {
    const error_case cases[] = {
        {"bearing off z",
         [](model&) { topologi_typesnvars::structure_input->constraint->ctr_bea1_input(2).bearing_vector = {0, 1, 0}; },
         "Error: Bearings must be in the z-direction and bearing 'shaft_rot' is not."},
        {"shaft not axisymmetric", [](model& m) { m.flex(3).elem(2).section.x_cg = 1e-12; },
         "Error: The elements of main_body shaft must axisymmetric."},
        {"shaft downwind",
         [](model& m) {
             // The transpose of a rotation is its inverse, so the shaft is turned the opposite way
             // from the valid model and points downwind.
             const mat33 down = utils::transpose(rx90());
             for (int j = 1; j <= 3; ++j)
                 for (int i = 1; i <= 3; ++i) m.flex(3).amat(i, j) = down(i, j);
         },
         "Error: The e3 vector (unit vector of z-coordinate) of shaft substructure system must go upwind."},
        {"first body at 45 degrees",
         [](model& m) {
             // At 45 degrees the matrix has entries of about 0.707, so no body axis falls on a
             // coordinate axis.
             const mat33 r = misc_mat_fcn_mod::rotation_matrix(vec3{0.0, 0.0, 1.0}, constants::pi / 4.0);
             for (int j = 1; j <= 3; ++j)
                 for (int i = 1; i <= 3; ++i) m.flex(1).amat(i, j) = r(i, j);
         },
         "Error: The first main body of substructure no. 1 is not aligned with the coordinate axes."},
    };
    // The model is rebuilt for each case, so the damage of one case cannot cause the error
    // expected in the next.
    for (const auto& c : cases) {
        model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
        c.spoil(m);
        EXPECT_FALSE(st::structure()) << c.what;
        EXPECT_TRUE(quenmarglobals::error_flag) << c.what;
        EXPECT_EQ(last_line(), c.line) << c.what;
    }
}

// The limit of the upwind test: a y component of exactly zero is no error, yet it does not count
// as upwind either.
TEST_F(StructureStage, ShaftAxisExactlyPerpendicularPasses) {
    auto bodies = turbine_bodies();
    bodies[2].amat = constants::i_3;  // shaft along the model's z: y component 0 in analysis axes
    model m(bodies, turbine_substructures(), turbine_bearings());
    EXPECT_TRUE(st::structure());
    EXPECT_FALSE(model_data::upwind_turbine);
}

// A mass is given by node and stored by element. Node 1 goes to element 1 at zeta 0, and node 3 to
// element 2 at zeta 1, the end of that element.
TEST_F(StructureStage, ConcentratedMassesOnTheirElements) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    auto& tower = m.main_body(1);
    tower.nconc_mass = 3;
    tower.conc_mass.allocate(3);
    // The values are the mass, the node, the offset, the three moments of inertia and the three
    // products. The last two groups are joined into the six inertia values checked below.
    tower.conc_mass(1) = {10.0, 3, {0.1, 0.2, 0.3}, {1.0, 2.0, 3.0}, {0.1, 0.2, 0.3}};
    tower.conc_mass(2) = {20.0, 1, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {}};
    // Shares node 3 with the first mass, so element 2 must hold both, in input order: 10.0 and
    // then 30.0.
    tower.conc_mass(3) = {30.0, 3, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {}};
    auto& blade = m.main_body(5);
    blade.nconc_mass = 2;
    blade.conc_mass.allocate(2);
    blade.conc_mass(1) = {1.0, 2, {}, {}, {}};
    // Node 5 is the far end of the blade's four elements, hence the highest valid number.
    blade.conc_mass(2) = {1.0, 5, {}, {}, {}};
    ASSERT_TRUE(st::structure());
    // Runs after the structure stage, because the masses are attached to the elements which that
    // stage creates.
    ASSERT_TRUE(st::concentrated_masses());
    const auto& t = model_data::substructure(1).body_data(1);
    ASSERT_EQ(t.element_data(2).nconc, 2);
    EXPECT_EQ(t.element_data(2).mass_data(1).mass, 10.0);
    EXPECT_EQ(t.element_data(2).mass_data(2).mass, 30.0);
    EXPECT_EQ(t.element_data(2).mass_data(1).zeta, 1.0);
    EXPECT_EQ(t.element_data(1).mass_data(1).zeta, 0.0);
    // Element frame equal to the body frame: offset and inertia unchanged.
    EXPECT_EQ(t.element_data(2).mass_data(1).position, (vec3{0.1, 0.2, 0.3}));
    EXPECT_EQ(t.element_data(2).mass_data(1).inertia, (fixed_array<double, 6>{1.0, 2.0, 3.0, 0.1, 0.2, 0.3}));
    // The warning comes once for each of the two blade masses and does not make the stage fail.
    EXPECT_EQ(log.count("Warning: The concentrated masses on rotor are not implemented."), 2);
}

TEST_F(StructureStage, ConcentratedMassErrors) {
    struct mass_case {
        int body;
        topologi_typesnvars::conc_mass_input_type mass;
        const char* line;
    };
    // Tower node 3 is accepted in the test above, so 4 is the first number out of range. On the
    // shaft even an offset of 1e-9 is refused, while the inertias have a tolerance: a product of
    // 2e-6 is already too large.
    const mass_case cases[] = {
        {1, {1.0, 4, {}, {}, {}}, "Error: The requested node for concentrated mass does not exist."},
        {3, {1.0, 2, {0.0, 0.0, 1e-9}, {}, {}}, "Error: The concentrated mass on shaft must placed in (0,0,0)."},
        {3, {1.0, 2, {}, {1.0, 1.1, 1.0}, {}}, "Error: The concentrated mass on shaft must axis-symmetric."},
        {3, {1.0, 2, {}, {1.0, 1.0, 1.0}, {0.0, 2e-6, 0.0}}, "Error: The concentrated mass on shaft must axis-symmetric."},
    };
    for (const auto& c : cases) {
        model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
        auto& mb = m.main_body(c.body);
        mb.nconc_mass = 1;
        mb.conc_mass.allocate(1);
        mb.conc_mass(1) = c.mass;
        // The structure stage has to pass with the faulty mass in place; the error belongs to the
        // second stage.
        ASSERT_TRUE(st::structure());
        EXPECT_FALSE(st::concentrated_masses());
        EXPECT_EQ(last_line(), c.line);
    }
    // A shaft mass whose inertias differ by less than 1e-6 passes.
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    auto& shaft = m.main_body(3);
    shaft.nconc_mass = 1;
    shaft.conc_mass.allocate(1);
    // The first two moments differ by 5e-7. The third, 2.0, may differ freely, as it is the one
    // about the shaft's own axis.
    shaft.conc_mass(1) = {1.0, 3, {}, {1.0, 1.0000005, 2.0}, {}};
    ASSERT_TRUE(st::structure());
    EXPECT_TRUE(st::concentrated_masses());
    // A main body without elements has no element for its mass.
    auto bodies = turbine_bodies();
    model m2(bodies, turbine_substructures(), turbine_bearings());
    // One node and no elements: node 1 exists, so the node check passes and the missing element is
    // what stops the stage.
    m2.main_body(2).nnodes = 1;
    m2.flex(2).nelem = 0;
    m2.main_body(2).nconc_mass = 1;
    m2.main_body(2).conc_mass.allocate(1);
    m2.main_body(2).conc_mass(1) = {1.0, 1, {}, {}, {}};
    ASSERT_TRUE(st::structure());
    EXPECT_FALSE(st::concentrated_masses());
    EXPECT_EQ(last_line(), "Error: The concentrated mass on main_body towertop has no element to sit on.");
}

TEST_F(StructureStage, OperationalStatesTurnTheBladeByThePitch) {
    model m(turbine_bodies(), turbine_substructures(), turbine_bearings());
    // The middle value of a point is the pitch in radians: 0.1 goes unconverted into the rotation
    // matrix expected below.
    m.set_points({{8.0, 0.0, 1.0}, {12.0, 0.1, 1.2}});
    ASSERT_TRUE(st::structure());
    ASSERT_TRUE(st::concentrated_masses());
    st::operational_states();
    const auto& s3 = model_data::substructure(3);
    // The pitch rotation is multiplied on the right of this reference, which makes it a turn about
    // the blade's own z axis. With pitch 0.0 at point 1 the reference must come back exactly.
    const mat33 ref = s3.body_data(2).rotation;
    EXPECT_EQ(s3.opstate(1).body_kine(2).rotation, ref);
    EXPECT_EQ(s3.opstate(2).body_kine(2).rotation, utils::matmul(ref, misc_mat_fcn_mod::rot3_matrix(0.1)));
    EXPECT_EQ(s3.opstate(2).body_kine(1).rotation, s3.opstate(0).body_kine(1).rotation);
    // The blade tip at point 2 is the reference tip turned about the blade root's z axis.
    EXPECT_NEAR(s3.opstate(2).rotor_radius, s3.opstate(0).rotor_radius, 1e-12);
    EXPECT_EQ(model_data::substructure(1).opstate(2).body_kine(2).element_kine(1).rotation_rel,
              model_data::substructure(1).opstate(0).body_kine(2).element_kine(1).rotation_rel);
}

TEST(GlobalDofs, NumberingOfBearingsAndElements) {
    // Substructure 1: one body of 10 elements; substructure 2: one bearing and 5 elements.
    test_support::build_analysis_model({{{0, 10, 1.0}}, {{1, 5, 1.0}}, {{1, 2, 1.0}}});
    // Type 1 is a free bearing and receives a degree of freedom. Type 2 adds to the bearing count
    // but not to the free ones, so the totals below are 2 and 1.
    model_data::substructure(2).body_data(1).bear_data(1).model_type = 1;
    model_data::substructure(3).body_data(1).bear_data(1).model_type = 2;
    system_data::phi_per_node = 3;
    st::global_dofs();
    const auto& s1 = model_data::substructure(1);
    EXPECT_EQ(s1.idof_first, 1);
    // Ten elements with six degrees of freedom each give 60, and three phis for each element give
    // 30. Substructure 2 therefore starts at 61 and its bearing takes phi 31.
    EXPECT_EQ(s1.idof_last, 60);
    EXPECT_EQ(s1.ndofs, 60);
    EXPECT_EQ(s1.body_data(1).nphis, 30);
    const auto& gd = model_data::global_dof_data;
    // A bearing is numbered ahead of its body's elements. It carries element 0 and direction 3,
    // the z axis.
    EXPECT_EQ(gd(61).dof_type, 1);
    EXPECT_EQ(gd(61).isub, 2);
    EXPECT_EQ(gd(61).ibody, 1);
    EXPECT_EQ(gd(61).ielem, 0);
    EXPECT_EQ(gd(61).idir, 3);
    EXPECT_EQ(model_data::substructure(2).body_data(1).bear_data(1).iphi, 31);
    // The six that follow belong to element 1: 62 to 64 are type 2, translations, and 65 to 67 are
    // type 3, rotations. Number 65 is thus type 3 in direction 1.
    for (int k = 62; k <= 67; ++k) {
        EXPECT_EQ(gd(k).dof_type, k <= 64 ? 2 : 3);
        EXPECT_EQ(gd(k).ielem, 1);
        EXPECT_EQ(gd(k).idir, k <= 64 ? k - 61 : k - 64);
    }
    EXPECT_EQ(model_data::substructure(2).body_data(1).element_data(1).idof_global(4), 65);
    EXPECT_EQ(system_data::nbearings, 2);
    EXPECT_EQ(system_data::nfree_bearings, 1);
    EXPECT_EQ(model_data::substructure(3).nnodes, 2);
    // The blade's DOFs wait for their section links; the others point at 1.
    EXPECT_EQ(gd(60).iaero_link, 1);
    system_data::phi_per_node = 2;
    // Numbering again must restart the counts: 10 times 2 gives 20 phis, and the bearing total
    // stays 2 rather than growing to 4.
    st::global_dofs();
    EXPECT_EQ(model_data::substructure(1).body_data(1).nphis, 20);
    EXPECT_EQ(system_data::nbearings, 2);
    // The setting is module data that outlives the test, so the value 3 is put back.
    system_data::phi_per_node = 3;
}

TEST(LogDecrements, EveryBodyOfTheSubstructureGetsTheList) {
    // The triples are bearings, elements and element length. The last body has neither bearing nor
    // element and so covers the empty case.
    test_support::build_analysis_model({{{0, 1, 1.0}}, {{1, 1, 1.0}}, {{1, 10, 1.0}, {1, 2, 1.0}, {0, 0, 1.0}}});
    auto& def = quenmar2_calls::substructure_mbdys(3);
    def.nlog_decrements = 3;
    def.log_decrements.allocate(3);
    def.log_decrements(1) = 0.03;
    def.log_decrements(2) = 0.05;
    def.log_decrements(3) = 0.08;
    st::global_dofs();
    st::log_decrements();
    const auto& s3 = model_data::substructure(3);
    // The matrix covers the element degrees of freedom, 10 times 6 here and 2 times 6 for the next
    // body. The bearing of each body is not counted in.
    EXPECT_EQ(s3.body_data(1).spectral_dmp_mat.size(1), 60);
    EXPECT_EQ(s3.body_data(2).spectral_dmp_mat.size(2), 12);
    EXPECT_EQ(s3.body_data(2).log_decrements(3), 0.08);
    EXPECT_TRUE(s3.body_data(2).update_spectral_dmp);
    EXPECT_TRUE(s3.body_data(3).update_spectral_dmp);
    EXPECT_EQ(s3.body_data(3).spectral_dmp_mat.size(1), 0);
    const auto& b1 = model_data::substructure(1).body_data(1);
    // Without a list in its definition a substructure gets no array and no update request.
    EXPECT_EQ(b1.nlog_decrements, 0);
    EXPECT_FALSE(b1.log_decrements.allocated());
    EXPECT_FALSE(b1.update_spectral_dmp);
    // The reference points into module data, so assigning an empty definition removes the list for
    // later tests.
    def = substructure_type{};
}

}  // namespace
