#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "../dispatch/general_test_support.h"
#include "model/modules/utils.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "model/modules/constraint_typesnvars.h"
#include "model/modules/handle.h"
#include "model/modules/pitchsensor.h"
#include "model/multibodyproto.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_timoschenko_types.h"
#include "structure_test_support.h"
#include "tests/support/rotation_reference.h"

namespace {

namespace fs = std::filesystem;
using topologi_typesnvars::structure_input;

constexpr double deg = 3.141592653589793 / 180.0;

using test_support::axis_rotation;
using test_support::mul;

// The example turbine read through the model library's entry point, from its
// own folder (its data file names are relative to the working directory).
class StructureExample : public ::testing::Test {
protected:
    void SetUp() override {
        general_test::reset_analysis_state();
        structure_test::reset_structure();
        saved = fs::current_path();
        fs::current_path(fs::path(TARVIK_SOURCE_DIR) / "examples" / "nrel5mw");
    }
    void TearDown() override {
        fs::current_path(saved);
        structure_test::reset_structure();
        general_test::reset_analysis_state();
    }
    structure_test::scratch_dir dir;
    fs::path saved;
};

TEST_F(StructureExample, Nrel5mwStructureBlockReadsWithoutErrors) {
    structure_test::captured_log log(dir);
    multibodyproto::readinput("nrel5mw.wmx");

    EXPECT_EQ(log.count("*** ERROR ***"), 0) << log.text();
    EXPECT_EQ(log.count("Block new_wmx_structure skipped whole"), 0);
    EXPECT_EQ(log.count("skipped whole"), 0);
    EXPECT_EQ(log.count("constraint input commands read with succes"), 10);
    EXPECT_EQ(log.count("Topologi commands read with succes"), 1);
    EXPECT_EQ(log.count("Topologi main body "), 9);
    EXPECT_EQ(log.count("relative orientation input commands read with succes"), 8);
    EXPECT_EQ(log.count("No structure read"), 0);

    ASSERT_TRUE(structure_input);
    const auto& s = *structure_input;
    const char* names[] = {"tower", "towertop", "shaft", "hub1", "hub2", "hub3", "blade1", "blade2", "blade3"};
    ASSERT_EQ(s.nmain_body, 9);
    for (int i = 1; i <= 9; ++i) EXPECT_EQ(s.main_body(i).name, names[i - 1]);
    ASSERT_EQ(topologi_mainbody_typesnvars::mbds, &s.main_body);

    const auto& tower = s.main_body(1);
    EXPECT_EQ(tower.nnodes, 21);  // the sections of its centre line
    EXPECT_EQ(tower.damp_type, "pos");
    EXPECT_EQ(tower.damping(4), 9.9472e-03);
    EXPECT_EQ(tower.gravity, 9.80665);
    const auto& towertop = s.main_body(2);
    ASSERT_EQ(towertop.nconc_mass, 1);
    EXPECT_EQ(towertop.conc_mass(1).node, 2);
    EXPECT_EQ(towertop.conc_mass(1).mass, 240000.0);
    EXPECT_EQ(towertop.conc_mass(1).inertia(3), 1741490.0);
    EXPECT_EQ(s.main_body(3).nconc_mass, 2);
    EXPECT_EQ(s.main_body(5).copy_name, "hub1");
    EXPECT_EQ(s.main_body(5).nnodes, 2);
    EXPECT_EQ(s.main_body(9).copy_name, "blade1");
    EXPECT_EQ(s.main_body(9).nnodes, 37);
    EXPECT_EQ(s.main_body(7).damp_type, "an2");
    ASSERT_TRUE(s.main_body(7).timoschenko_input);
    EXPECT_EQ(s.main_body(7).timoschenko_input->fpm, 1);

    // Orientations: one base, eight relative.
    ASSERT_TRUE(s.orientation);
    const auto& o = *s.orientation;
    ASSERT_EQ(o.nori_base, 1);
    ASSERT_EQ(o.nori_rel, 8);
    EXPECT_EQ(o.ori_base_input(1).mbdy_name, "tower");
    EXPECT_EQ(o.ori_rel_input(1).mbdy1_nodenr, 21);  // "last" of the tower
    EXPECT_EQ(o.ori_rel_input(2).mbdy1_nodenr, 2);
    // The shaft: 95 degrees about x, turning at 12.1 rpm about its -z axis.
    const auto& shaft = o.ori_rel_input(2);
    EXPECT_NEAR(shaft.eulerpar(1), std::cos(47.5 * deg), 1e-15);
    EXPECT_NEAR(shaft.eulerpar(2), std::sin(47.5 * deg), 1e-15);
    EXPECT_EQ(shaft.ini_rotvec_d1, (vec3{0.0, 0.0, -1.2671}));
    // Hub 2: about z by -120 degrees, then about x by 90 and z by 180, then
    // coned about the new x by 2.5 degrees.
    mat33 hub2;
    utils::camat(o.ori_rel_input(4).eulerpar, hub2);
    const mat33 expected = mul(mul(mul(axis_rotation(3, -120 * deg), axis_rotation(1, 90 * deg)),
                                   axis_rotation(3, 180 * deg)),
                               axis_rotation(1, 2.5 * deg));
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(hub2(i, j), expected(i, j), 1e-14) << i << "," << j;

    ASSERT_TRUE(s.constraint);
    const auto& c = *s.constraint;
    EXPECT_EQ(c.nctr_fix0, 1);
    EXPECT_EQ(c.nctr_fix1, 3);
    EXPECT_EQ(c.nctr_bea1, 1);
    EXPECT_EQ(c.nctr_bea2, 4);
    EXPECT_EQ(c.nctr_fix2 + c.nctr_fix3 + c.nctr_fix4 + c.nctr_bea3 + c.nctr_bea4 + c.nctr_bea5, 0);
    EXPECT_EQ(c.ctr_fix1_input(2).mbdy2_name, "hub2");
    EXPECT_EQ(c.ctr_fix1_input(2).node1, s.main_body(3).nnodes);  // "last" of the shaft
    EXPECT_EQ(c.ctr_bea2_input(1).name, "yaw_rot");
    EXPECT_EQ(c.ctr_bea2_input(1).node1, 21);  // "last" of the tower
    EXPECT_EQ(c.ctr_bea2_input(1).vector_frame, 2);
    EXPECT_EQ(c.ctr_bea2_input(1).bearing_vector, (vec3{0.0, 0.0, -1.0}));
    EXPECT_EQ(c.ctr_bea1_input(1).name, "shaft_rot");

    // The substructures of the analysis block were checked against these main bodies.
    ASSERT_NE(quenmar2_calls::main_body_lookup, nullptr);
    EXPECT_TRUE(quenmar2_calls::main_body_lookup("towertop"));
    EXPECT_EQ(quenmar2_calls::substructure_mbdys(1).nnames, 2);
    EXPECT_EQ(quenmar2_calls::substructure_mbdys(2).names(1), "shaft");
    EXPECT_EQ(quenmar2_calls::substructure_mbdys(3).names(2), "blade1");
}

// A substructure that names a main body the structure block does not have
// fails the analysis block, now that the names are checked.
TEST_F(StructureExample, SubstructureMainBodiesAreChecked) {
    structure_test::captured_log log(dir);
    const std::string model = dir.write("m.wmx",
                                        "begin new_wmx_structure ;\nend new_wmx_structure ;\n"
                                        "begin quenmar2 ;\n"
                                        "  begin ground_fixed_substructure ;\n    main_body tower ;\n"
                                        "  end ground_fixed_substructure ;\n"
                                        "end quenmar2 ;\nexit ;\n");
    multibodyproto::readinput(model);
    EXPECT_EQ(log.count("No structure read"), 0);
    EXPECT_EQ(quenmar2_calls::substructure_mbdys(1).nnames, 0);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed Quenmar2 commands present - error"), 1);
}

TEST_F(StructureExample, Nrel5mwInitialisationSplitsAndPlacesEveryMainBody) {
    multibodyproto::strc = structur_type{};
    structure_test::captured_log log(dir);
    multibodyproto::readinput("nrel5mw.wmx");
    multibodyproto::initialize();
    quenmarglobals::error_flag = false;

    EXPECT_EQ(structure_typesnvars::gpstrc, &multibodyproto::strc);
    EXPECT_EQ(log.count("unused relative orientations"), 0);
    EXPECT_EQ(log.count("Base node not defined"), 0);
    const auto& s = *structure_input;
    const structur_type& strc = multibodyproto::strc;
    int nbody = 0;
    for (int i = 1; i <= s.nmain_body; ++i) {
        const auto& mb = s.main_body(i);
        ASSERT_EQ(mb.nbody_nr_vec, mb.nbodies) << mb.name;  // copies are split as well
        nbody += mb.nbodies;
    }
    EXPECT_EQ(strc.nbody, nbody);
    ASSERT_TRUE(s.orientation);
    for (int i = 1; i <= s.orientation->nori_rel; ++i) EXPECT_TRUE(s.orientation->ori_rel_input(i).used) << i;

    // The towertop body starts at the tower's last section.
    const auto& tower = s.main_body(1);
    const auto& top = s.main_body(2);
    const c2def_section_type& last = tower.c2def_input->sec(tower.c2def_input->nsec);
    const body_type& b = strc.body(top.body_nr_vec(1));
    EXPECT_EQ(b.name, "towertop");
    EXPECT_NEAR(b.qall(3), -87.6, 1e-9);
    EXPECT_NEAR(b.qall(1), last.x, 1e-9);
    EXPECT_NEAR(b.qall(2), last.y, 1e-9);
    EXPECT_NEAR(b.qall(3), last.z, 1e-9);
    // The copied blades keep their counterpart's name for the damping files.
    EXPECT_EQ(strc.body(s.main_body(9).body_nr_vec(1)).damp_file_body, "blade1_1");
    multibodyproto::strc = structur_type{};
    body_typesnvars::bodies = vec_view_t<body_type>{};
    structure_typesnvars::gpstrc = nullptr;
}

}  // namespace

namespace {

// The example turbine's constraints after the model initialisation: the
// tower clamped, three hub joints, the shaft bearing, the yaw bearing and
// three pitch bearings, with their sensors and the handles of the driven
// bearings.
TEST_F(StructureExample, Nrel5mwInitialisationMakesTheConstraints) {
    multibodyproto::strc = structur_type{};
    structure_test::captured_log log(dir);
    multibodyproto::readinput("nrel5mw.wmx");
    multibodyproto::initialize();
    quenmarglobals::error_flag = false;

    const structur_type& strc = multibodyproto::strc;
    EXPECT_EQ(strc.nbody, 9);
    ASSERT_EQ(strc.ncstr, 32);
    int neq = 0;
    for (int i = 1; i <= strc.ncstr; ++i) neq += strc.cstr(i).neq;
    EXPECT_EQ(neq, 53);
    EXPECT_EQ(constraint_typesnvars::nceq, 53);
    // In kind order: fix0, 3 x fix1, bearing1, 4 x bearing2 (yaw first).
    std::string types;
    for (int i = 1; i <= strc.ncstr; ++i) types += std::to_string(strc.cstr(i).type) + " ";
    EXPECT_EQ(types, "3 4 6 6 6 4 6 6 6 4 6 6 6 4 6 6 4 6 6 13 4 6 6 13 4 6 6 13 4 6 6 13 ");

    ASSERT_EQ(pitchsensor::npitchsensor, 5);
    const char* sensors[] = {"shaft_rot", "yaw_rot", "pitch1", "pitch2", "pitch3"};
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(pitchsensor::pitchsensors(i).name, sensors[i - 1]);
    ASSERT_EQ(handle::nhandles, 4);
    const char* handles[] = {"yaw_rot", "pitch1", "pitch2", "pitch3"};
    for (int i = 1; i <= 4; ++i) {
        EXPECT_EQ(handle::handles(i).name, handles[i - 1]);
        EXPECT_EQ(handle::handles(i).unit, "NON-DIM");
    }
    // The yaw handle is the imposed angle of the yaw bearing's driving constraint.
    const auto& c = *structure_input->constraint;
    EXPECT_EQ(c.ctr_bea2_input(1).cstr_index, 20);
    EXPECT_EQ(handle::handles(1).val, &multibodyproto::strc.cstr(20).fix(1));
    multibodyproto::strc = structur_type{};
    body_typesnvars::bodies = vec_view_t<body_type>{};
    structure_typesnvars::gpstrc = nullptr;
}

}  // namespace
