// Rotor aerodynamics initialisation and the induction set-up dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <vector>
#include <memory>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "logging.h"
#include "model/aeroload/aeroload_calls2.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_induction_calls.h"
#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/aeroload/aeroload_induction_vawt_typesnvars.h"
#include "model/aeroload/blade_c2_def.h"
#include "model/dispatch/master_input.h"
#include "model/modules/body_typesnvars.h"
#include "model/modules/structure_typesnvars.h"
#include "model/multibodyproto.h"
#include "tests/model/dispatch/general_test_support.h"
#include "tests/model/topologi/structure_test_support.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "tests/model/aeroload/aero_test_support.h"

namespace {

using aero_test::scratch_dir;
namespace tt = topologi_typesnvars;

const double pi = 3.141592653589793;

// A main body whose centre line runs straight along its z axis from 0 to length.
void add_straight_body(const std::string& name, double length, int npoints = 5) {
    // SetUp drops the structure input before adding bodies, so the first call after a reset has to
    // create it; later calls append to the same one.
    if (!tt::structure_input) tt::structure_input = std::make_unique<tt::structure_input_type>();
    tt::structure_input_type& s = *tt::structure_input;
    // The pointer is set anew on each call because a reset followed by a new structure input moves
    // the body list to another address, and the old one would dangle.
    topologi_mainbody_typesnvars::mbds = &s.main_body;
    // The list is grown before the counter rises, so that the 1-based index nmain_body used below
    // lies within it.
    s.main_body.grow(s.nmain_body + 1);
    s.nmain_body += 1;
    tt::main_body_input_type& mb = s.main_body(s.nmain_body);
    mb.name = name;
    mb.c2def_input = std::make_shared<c2def_input_type>();
    mb.c2def_input->nsec = npoints;
    mb.c2def_input->sec.allocate(npoints);
    for (int i = 1; i <= npoints; ++i) {
        c2def_section_type& p = mb.c2def_input->sec(i);
        // With length 40 and five points this gives z = 0, 10, 20, 30, 40. The product with the
        // double comes first, so nothing is lost to integer division. At least two points are
        // needed, since one point would divide by zero; a length of 0 is allowed and puts the
        // points on top of each other.
        p.z = length * (i - 1) / (npoints - 1);
        p.defined = true;
    }
}

// Gives the tests a valid two-blade rotor on straight 40 m bodies, with five sections per blade
// and induction method 1. A test changes the one or two inputs it is about and then calls init(),
// or calls aeroload_init directly when it expects the run to stop.
class AeroInit : public ::testing::Test {
protected:
    void SetUp() override {
        // The model keeps its state in globals, which outlive a test in the same process. They are
        // put back here so that the outcome does not depend on which tests ran before.
        global_vars::global_vars_init();
        quenmarglobals::error_flag = false;
        tt::structure_input.reset();
        // Emptied so that a link to blade_c2_def finds no centre line unless the test supplies
        // one; the first check of BladeCentreLineLinks relies on this.
        blade_c2_def::bc2_input.c2di.deallocate();
        add_straight_body("blade1", 40.0);
        add_straight_body("blade2", 40.0);
        // One set of four rows at the radii 0, 10, 30 and 40. The uneven spacing gives relative
        // stations 0, 0.25, 0.75 and 1, which cannot be mistaken for cosine spacing. The chord of
        // 2.0 makes the quarter chord 0.5, the offset checked in the tests.
        aefile = dir.write("r.ae", "1\n1 4\n0 2.0 30 1\n10 2.0 30 1\n30 2.0 30 1\n40 2.0 30 1\n");
        pcfile = dir.write("r.pc", "1\n2\n" + aero_test::pc_profile(1, 20.0, 1.0) + aero_test::pc_profile(2, 40.0, 2.0));
        in.name = "rot";
        in.ae_filename = aefile;
        in.pc_filename = pcfile;
        in.induction_method = 1;
        // The number is read according to the kind: a count of sections for "default", the number
        // of a blade for "ae_file".
        in.distribution = std::make_shared<aero_distribution_type>(aero_distribution_type{"default", 5});
        in.nblades_inp = 2;
        in.blade_input.allocate(2);
        in.blade_input(1) = blade_input_type{1, "blade1"};
        in.blade_input(2) = blade_input_type{1, "blade2"};
        rotor.name = "rot";
        // The blade count is held by the rotor as well as by the input. A test that replaces the
        // rotor with a fresh one has to set it again before init().
        rotor.nblades = 2;
    }
    // Runs the initialisation with the log captured. The text is kept in log_text because the
    // capture ends with this function, while the tests look at the log afterwards.
    void init() {
        test_support::captured_log log(dir, 98301);
        aeroload_calls2::aeroload_init(rotor, in);
        log_text = log.text();
    }
    scratch_dir dir;
    std::string aefile, pcfile, log_text;
    aeinp_type in;
    rotor_type rotor;
};

// Checks where the sections fall along the blade, their frames and their reference points, for two
// induction methods that space the sections differently.
TEST_F(AeroInit, CosineSpacedSectionsOnAStraightBody) {
    struct spacing_case {
        int method;
        int n;
        std::vector<double> x;
    };
    // Method 0 takes equal angle steps from 0 to pi: for n = 5 the second section is at (1 - cos
    // 45°)/2 = 0.1464. Method 2 fixes the two ends and puts the n - 2 inner sections at the
    // middles of equal angle steps: for n = 5 at 30°, 90° and 150°, so the second is at 0.0670.
    // With n = 2 only the ends remain.
    const std::vector<spacing_case> cases = {
        {0, 5, {0.0, 0.1464466094067262, 0.5, 0.8535533905932737, 1.0}},
        {2, 5, {0.0, (1.0 - std::cos(pi / 6.0)) / 2.0, 0.5, (1.0 - std::cos(5.0 * pi / 6.0)) / 2.0, 1.0}},
        {2, 2, {0.0, 1.0}},
    };
    for (const spacing_case& c : cases) {
        // A fresh rotor for each case, so that blades and induction state from the case before
        // cannot satisfy the checks.
        rotor = rotor_type{};
        rotor.nblades = 2;
        in.induction_method = c.method;
        in.distribution->number = c.n;
        init();
        ASSERT_EQ(rotor.blade.size(1), 2);
        for (int b = 1; b <= 2; ++b) {
            const rotor_blade_type& bl = rotor.blade(b);
            ASSERT_EQ(bl.nsec, c.n);
            EXPECT_EQ(bl.ae_set, 1);
            for (int k = 1; k <= c.n; ++k) {
                const aero_section_type& s = bl.sec(k);
                const double x = c.x[static_cast<std::size_t>(k - 1)];
                EXPECT_NEAR(s.radius, 40.0 * x, 1e-9) << c.method << " " << k;
                EXPECT_NEAR(s.radius_rel, x, 1e-12);
                // Straight along z without twist: the section frame is the body frame, and the
                // reference point lies a quarter chord against the chord direction.
                for (int i = 1; i <= 3; ++i)
                    for (int j = 1; j <= 3; ++j) {
                        EXPECT_NEAR(s.tsb(i, j), i == j ? 1.0 : 0.0, 1e-12);
                        // Compared exactly, unlike the line above: one matrix has to be the
                        // transpose of the other element by element, not a separately rounded
                        // result.
                        EXPECT_EQ(s.tbs(i, j), s.tsb(j, i));
                    }
                // A quarter of the chord 2.0 is 0.5, taken in the negative x direction of the
                // body.
                EXPECT_NEAR(s.pos_b(1), -0.5, 1e-12);
                EXPECT_NEAR(s.pos_b(3), 40.0 * x, 1e-9);
                ASSERT_TRUE(s.profdata);
                EXPECT_DOUBLE_EQ(s.profdata->chord, 2.0);
            }
            // The two ends are compared without a tolerance, so root and tip must come out as
            // exactly 0 and 1 and not as the rounded result of a cosine.
            EXPECT_EQ(bl.sec(1).radius, 0.0);
            EXPECT_EQ(bl.sec(c.n).radius_rel, 1.0);
        }
        EXPECT_NEAR(rotor.radius, 40.0, 1e-9);
        EXPECT_EQ(log_text.find("Initialization of rotor aerodynamics") != std::string::npos, true);
    }
}

// Takes the stations from the ae set of blade 2 for both blades, on bodies longer than the set
// reaches.
TEST_F(AeroInit, StationsOfTheAeFileAndTheTurbulenceBuffer) {
    in.distribution = std::make_shared<aero_distribution_type>(aero_distribution_type{"ae_file", 2});
    // Bodies are appended, so without this reset the 50 m bodies would stand beside 40 m ones of
    // the same name.
    tt::structure_input.reset();
    add_straight_body("blade1", 50.0);
    add_straight_body("blade2", 50.0);
    global_vars::global.max_rotor_diameter = 80.0;
    init();
    // The radii 10 and 30 divided by the last radius of the set, 40, give 0.25 and 0.75. Dividing
    // by the body length of 50 would give 0.2 and 0.6, so this also pins down which length the
    // stations are relative to.
    const double x[] = {0.0, 0.25, 0.75, 1.0};
    for (int b = 1; b <= 2; ++b) {
        ASSERT_EQ(rotor.blade(b).nsec, 4);
        for (int k = 1; k <= 4; ++k) EXPECT_NEAR(rotor.blade(b).sec(k).radius_rel, x[k - 1], 1e-12);
    }
    EXPECT_NEAR(rotor.radius, 50.0, 1e-9);
    // The diameter of this rotor, 2 x 50 = 100, exceeds the stored 80 and replaces it. The second
    // run below starts from 400 and leaves it alone: the global is raised, not overwritten.
    EXPECT_NEAR(global_vars::global.max_rotor_diameter, 100.0, 1e-9);
    rotor = rotor_type{};
    rotor.nblades = 2;
    global_vars::global.max_rotor_diameter = 400.0;
    init();
    EXPECT_EQ(global_vars::global.max_rotor_diameter, 400.0);
}

TEST_F(AeroInit, HalfTurnOfTheSectionsAndVerticalAxisPlacement) {
    in.rotate_sec_axis = vec3{0.0, 1.0, 0.0};
    in.rotate_sec_angle = pi;
    init();
    const aero_section_type& s = rotor.blade(1).sec(3);
    // A turn by pi about y reverses x and z and keeps y. The sine of the rounded pi is not exactly
    // zero, hence the tolerance in the comparison.
    const double expect[3][3] = {{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}};
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(s.tsb(i, j), expect[i - 1][j - 1], 1e-12);
    // The quarter-chord offset follows the turned section frame, so the -0.5 of the unturned case
    // becomes +0.5.
    EXPECT_NEAR(s.pos_b(1), 0.5, 1e-12);

    // A vertical-axis rotor keeps the centre-line point for a main-body link.
    rotor = rotor_type{};
    rotor.nblades = 2;
    in.rotate_sec_angle = 0.0;
    in.induction_method = 3;
    init();
    // With induction method 3 the 0.5 offset is not applied, so the section stays on the body's z
    // axis.
    EXPECT_NEAR(rotor.blade(2).sec(3).pos_b(1), 0.0, 1e-12);
    EXPECT_EQ(rotor.blade(2).sec(3).profdata->force_offset(1), 0.0);
    ASSERT_TRUE(rotor.dyn_induc);
    ASSERT_TRUE(rotor.dyn_induc->vawt);
    EXPECT_EQ(rotor.dyn_induc->vawt->ndisc, 5);
}

TEST_F(AeroInit, BladeCentreLineLinks) {
    in.blade_input(2).link = "blade_c2_def";
    // EXPECT_EXIT runs the call in a child process. The exit and whatever the call changed before
    // it stay there, so the rotor and the globals are still as set up for the rest of the test.
    EXPECT_EXIT(aeroload_calls2::aeroload_init(rotor, in), ::testing::ExitedWithCode(1),
                "Aero rotor rot: blade 2 is linked to blade_c2_def, which holds no centre line for it");

    // A blade centre line along z: placed like the main body, but never turned,
    // and moved by the quarter chord also for a vertical-axis rotor.
    blade_c2_def::bc2_input.c2di.allocate(2);
    // The entry is found by blade number. Only blade 2 gets a centre line, since blade 1 stays
    // linked to its main body; its points are at z = 0, 10, 20, 30, 40, the same as those of the
    // body.
    blade_c2_input_type& c = blade_c2_def::bc2_input.c2di(2);
    c.nsec = 5;
    c.sec.allocate(5);
    for (int i = 1; i <= 5; ++i) {
        c.sec(i).z = 10.0 * (i - 1);
        c.sec(i).defined = true;
    }
    in.rotate_sec_axis = vec3{0.0, 1.0, 0.0};
    in.rotate_sec_angle = pi;
    in.induction_method = 3;
    init();
    const aero_section_type& s = rotor.blade(2).sec(5);
    EXPECT_NEAR(s.radius, 40.0, 1e-9);
    // The half turn asked for above leaves this blade's frame at identity, and its offset stays
    // -0.5 although the method is 3.
    EXPECT_NEAR(s.tsb(1, 1), 1.0, 1e-12);
    EXPECT_NEAR(s.pos_b(1), -0.5, 1e-12);
    // Blade 1, set up by the same call, is turned. This shows that the rotation was in force and
    // that blade 2 was exempt because of its link.
    EXPECT_NEAR(rotor.blade(1).sec(5).tsb(1, 1), -1.0, 1e-12);
}

TEST_F(AeroInit, InputARotorCannotBeBuiltFromIsRefused) {
    struct bad_case {
        const char* what;
        std::string kind;
        // A section count in the "default" cases, a blade number in the "ae_file" cases. With two
        // blades, 0 and 3 are the nearest numbers outside the range.
        int number;
        std::string message;
    };
    const bad_case cases[] = {
        {"one section", "default", 1, "Aero rotor rot: blade 1 has fewer than two aerodynamic sections"},
        {"blade outside", "ae_file", 3, "aero_distribution ae_file names blade 3 outside the blades"},
        {"blade zero", "ae_file", 0, "aero_distribution ae_file names blade 0 outside the blades"},
        // A count that sizes every blade's sections (and their tables) before any is made.
        {"too many", "default", 2147483647,
         "Aero rotor rot: blade 1 has 2147483647 aerodynamic sections, at most 1000 are allowed"},
    };
    for (const bad_case& c : cases) {
        in.distribution->kind = c.kind;
        in.distribution->number = c.number;
        EXPECT_EXIT(aeroload_calls2::aeroload_init(rotor, in), ::testing::ExitedWithCode(1), c.message) << c.what;
    }
    in.distribution->kind = "ae_file";
    in.distribution->number = 1;
    // The file written in SetUp holds set 1 only, so asking for set 2 must fail in the lookup.
    in.blade_input(1).ae_set = 2;
    EXPECT_EXIT(aeroload_calls2::aeroload_init(rotor, in), ::testing::ExitedWithCode(1), "_ae set 2 not found in _ae file");

    // A centre line of no length stops the run (its splines refuse it first).
    in.distribution->kind = "default";
    in.distribution->number = 3;
    in.blade_input(1).ae_set = 1;
    // Five points, each at z = 0: the body exists and can be found by name, but has no length to
    // place sections along.
    add_straight_body("point", 0.0);
    in.blade_input(1).link = "point";
    EXPECT_EXIT(aeroload_calls2::aeroload_init(rotor, in), ::testing::ExitedWithCode(1), "");
    in.blade_input(1).link = "nobody";
    EXPECT_EXIT(aeroload_calls2::aeroload_init(rotor, in), ::testing::ExitedWithCode(1), "");

    // An ae file read only in part.
    in.blade_input(1).link = "blade1";
    // The header promises four rows, but the second breaks off at a value that is not a number.
    // The link was put back to a valid body first, so that the file is the only thing wrong.
    in.ae_filename = dir.write("bad.ae", "1\n1 4\n0 2.0 30 1\n10 x\n");
    EXPECT_EXIT(aeroload_calls2::aeroload_init(rotor, in), ::testing::ExitedWithCode(1),
                "_ae file .*bad.ae not read whole");
}

// The radii of an ae set are lengths along the blade's centre line: a set
// reaching beyond the 40 m blade (by more than the 1 % tolerance) is refused
// with both lengths; a tip within the tolerance is taken.
TEST_F(AeroInit, AeSetLongerThanTheBladeIsRefused) {
    // The two kinds get their stations in different ways, so the length check is tried with both.
    // The number is 5 sections for one and blade 1 for the other.
    for (const char* kind : {"default", "ae_file"}) {
        in.distribution->kind = kind;
        in.distribution->number = std::string(kind) == "default" ? 5 : 1;
        in.ae_filename = dir.write("long.ae", "1\n1 3\n0 2.0 30 1\n30 2.0 30 1\n60 2.0 30 1\n");
        EXPECT_EXIT(aeroload_calls2::aeroload_init(rotor, in), ::testing::ExitedWithCode(1),
                    "Aero rotor rot: _ae set 1 of _ae file .*long.ae reaches the radius 60.000 m, beyond the length "
                    "40.000 m of the centre line of blade 1 \\(blade1\\)")
            << kind;
    }
    in.distribution->kind = "default";
    in.distribution->number = 5;
    // The tolerance of 1 % on 40 m allows radii up to 40.4, so 40.3 passes where the 60 above did
    // not.
    in.ae_filename = dir.write("near.ae", "1\n1 3\n0 2.0 30 1\n30 2.0 30 1\n40.3 2.0 30 1\n");
    init();
    // The tip section sits at the length of the centre line, 40.0, and not at the 40.3 of the
    // file.
    EXPECT_NEAR(rotor.blade(2).sec(5).radius, 40.0, 1e-9);
}

// A rotor without a name is said to have a blank name.
TEST_F(AeroInit, BlankRotorNameIsSaidToBeBlank) {
    // Only the rotor's own name is blanked; the input keeps the name "rot". The message must
    // therefore take the name from the rotor.
    rotor.name = "";
    in.blade_input(2).link = "blade_c2_def";
    EXPECT_EXIT(aeroload_calls2::aeroload_init(rotor, in), ::testing::ExitedWithCode(1),
                "Aero rotor \\(blank name\\): blade 2 is linked to blade_c2_def");
}

TEST_F(AeroInit, InductionSetUpByMethod) {
    // 0: zero induction, no state; the post-initialisation does nothing.
    in.induction_method = 0;
    init();
    EXPECT_FALSE(rotor.dyn_induc);
    for (int b = 1; b <= 2; ++b)
        for (int k = 1; k <= 5; ++k)
            for (int c = 1; c <= 3; ++c) EXPECT_EQ(rotor.blade(b).sec(k).induc_g(c), 0.0);
    // Called with no induction state present, which this method must tolerate.
    aeroload_induction_calls::get_induction_post_init(rotor, in);
    EXPECT_FALSE(quenmarglobals::error_flag);

    // An unknown code: nothing.
    in.induction_method = 5;
    // The rotor still has no state from the run above, so an unknown code must neither create one
    // nor raise the error flag.
    aeroload_induction_calls::get_induction_init(rotor, in);
    aeroload_induction_calls::get_induction_post_init(rotor, in);
    EXPECT_FALSE(rotor.dyn_induc);
    EXPECT_FALSE(quenmarglobals::error_flag);

    // 1: the state and the BEM set-up.
    test_support::captured_log log(dir, 98302);
    in.induction_method = 1;
    aeroload_induction_calls::get_induction_init(rotor, in);
    ASSERT_TRUE(rotor.dyn_induc);
    // Kept to compare addresses further down: a second set-up has to add to the existing state,
    // not replace it.
    const induction_state_type* state = rotor.dyn_induc.get();
    EXPECT_EQ(log.count("Initialization of rotor induction"), 1);
    ASSERT_TRUE(rotor.dyn_induc->bem);
    EXPECT_EQ(rotor.dyn_induc->bem->nrad, 5);
    EXPECT_FALSE(quenmarglobals::error_flag);

    // 2: no tip loss, and the plain near wake; the state is kept.
    in.induction_method = 2;
    in.tiploss_method = 1;
    aeroload_induction_calls::get_induction_init(rotor, in);
    // The set-up writes to the input it is given: the 1 set just above is turned into 0. Code that
    // reads tiploss_method afterwards sees the changed value.
    EXPECT_EQ(in.tiploss_method, 0);
    EXPECT_EQ(rotor.dyn_induc.get(), state);
    ASSERT_TRUE(rotor.dyn_induc->nearwake);
    EXPECT_EQ(rotor.dyn_induc->nearwake->n_cp, 3);
    EXPECT_FALSE(rotor.dyn_induc->nearwake_sweep);
    // The swept near wake instead: refused while its fit tables are incomplete.
    in.nw_sweep = true;
    EXPECT_EXIT(aeroload_induction_calls::get_induction_init(rotor, in), ::testing::ExitedWithCode(1),
                "The swept-blade near-wake model \\(nw_sweep 1\\) of rotor rot is not available in this build");
}

// The example turbine: its aero block on its main-body centre lines.
TEST(AeroInitExample, Nrel5mwRotor) {
    // The whole model file is read, from the state that reading a model starts from.
    multibodyproto::reset_model_state();
    global_vars::global_vars_init();
    scratch_dir dir;
    test_support::captured_log log(dir, 98303);
    // The model names its data files relative to its own directory, so the test has to work from
    // there. The path is restored only after aeroload_init, the call that reads the ae and pc
    // files.
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(std::string(TARVIK_SOURCE_DIR) + "/examples/nrel5mw");
    master_input::read_inputfile("nrel5mw.wmx");
    EXPECT_EQ(log.count("Aerodynamic commands read with succes"), 1);
    EXPECT_EQ(log.count("Block aero skipped"), 0);
    ASSERT_TRUE(aeroload_typesnvars::rotors_gl);
    ASSERT_EQ(aeroload_typesnvars::rotors_gl->nrotor, 1);
    // Taken after the model has been read, so that the comparison below counts only error lines
    // added by the rotor initialisation.
    const int errors = logging::error_lines;
    rotor_type& rotor = aeroload_typesnvars::rotors_gl->rotor(1);
    aeroload_calls2::aeroload_init(rotor, aeroload_typesnvars::aeinps_gl->aeinp(1));
    std::filesystem::current_path(saved);
    EXPECT_EQ(logging::error_lines, errors);
    EXPECT_EQ(log.count("*** ERROR ***"), 0) << log.text();
    ASSERT_EQ(rotor.nblades, 3);
    for (int b = 1; b <= 3; ++b) {
        const rotor_blade_type& bl = rotor.blade(b);
        ASSERT_EQ(bl.nsec, 19);
        EXPECT_EQ(bl.sec(1).radius, 0.0);
        EXPECT_EQ(bl.sec(19).radius_rel, 1.0);
        // The tables have 3601 entries, while the first profile in the data file has 127 rows: the
        // coefficients are resampled and not stored row by row.
        for (int k = 1; k <= 19; ++k) EXPECT_EQ(bl.sec(k).profdata->cl.size(1), 3601);
    }
}

// The same rotor set up by the model driver's initialisation, after the
// structure has been split and placed.
TEST(AeroInitExample, Nrel5mwRotorThroughTheModelDriver) {
    // Reading and initialising go through the whole model, so analysis, structure, aero lists and
    // strc are cleared first; leftovers of another test would otherwise mix with the example.
    general_test::reset_analysis_state();
    structure_test::reset_structure();
    aero_test::reset_lists();
    multibodyproto::strc = structur_type{};
    scratch_dir dir;
    test_support::captured_log log(dir, 98304);
    const std::filesystem::path saved = std::filesystem::current_path();
    std::filesystem::current_path(std::string(TARVIK_SOURCE_DIR) + "/examples/nrel5mw");
    multibodyproto::readinput("nrel5mw.wmx");
    // Depends on readinput having filled the model, and still needs the example directory as the
    // current one, because the aero data files are opened from here.
    multibodyproto::initialize();
    std::filesystem::current_path(saved);
    EXPECT_EQ(log.count("Initializing of aero rotor..."), 1);
    EXPECT_EQ(log.count("Initialization of rotor aerodynamics"), 1);
    EXPECT_EQ(log.count("*** ERROR ***"), 0) << log.text();
    ASSERT_TRUE(aeroload_typesnvars::rotors_gl);
    const rotor_type& rotor = aeroload_typesnvars::rotors_gl->rotor(1);
    ASSERT_EQ(rotor.nblades, 3);
    for (int b = 1; b <= 3; ++b) {
        const rotor_blade_type& bl = rotor.blade(b);
        ASSERT_EQ(bl.nsec, 19);
        EXPECT_EQ(bl.sec(1).radius, 0.0);
        EXPECT_EQ(bl.sec(19).radius_rel, 1.0);
        for (int k = 1; k <= 19; ++k) EXPECT_EQ(bl.sec(k).profdata->cl.size(1), 3601);
    }
    // The view of the bodies and the plain pointer are cleared together with strc, so that a later
    // test cannot reach this model through them.
    multibodyproto::strc = structur_type{};
    body_typesnvars::bodies = vec_view_t<body_type>{};
    structure_typesnvars::gpstrc = nullptr;
    structure_test::reset_structure();
}

// The example turbine read and initialised whole, with one damage in its
// blade layout or profile coefficient file at a time: the run ends with exit
// status 1, and the first error line of the log names the cause (file, set,
// profile, row and the values), where before a count of 2147483647 rows ended
// in an allocation failure and rows out of order were taken silently.
TEST(AeroInitExample, DamagedDataFilesOfTheExampleEndTheRunNamingTheCause) {
    struct damage_case {
        const char* file;             // in data/
        std::function<void(std::vector<std::string>&)> damage;
        std::string fatal;            // the line the run stops with (a regular expression)
        std::string cause;            // the start of the first error line of the log
    };
    const std::string example = std::string(TARVIK_SOURCE_DIR) + "/examples/nrel5mw";
    std::vector<std::string> pc_lines;
    {
        std::ifstream in(example + "/data/nrel5mw_pc.dat");
        for (std::string l; std::getline(in, l);) pc_lines.push_back(l);
    }
    // The damages below address lines by position. If the layout of the example file changes, this
    // stops the test instead of letting it damage the wrong line.
    ASSERT_EQ(pc_lines[2].substr(0, 11), "1 127 18.00");
    // The lines after the third, the first line of the first profile.
    const std::string more = std::to_string(pc_lines.size() - 3);
    const std::vector<damage_case> cases = {
        {"nrel5mw_pc.dat", [](std::vector<std::string>& l) { l[2] = "1 2147483647 18.00   NACA64_A17"; },
         "Profile coefficient file ./data/nrel5mw_pc.dat of aero rotor \\(blank name\\) not read whole",
         "*** ERROR *** Profile coefficient file ./data/nrel5mw_pc.dat: set 1 profile 1 has 2147483647 rows, the "
         "file holds at most " + more + " more lines"},
        {"nrel5mw_pc.dat", [](std::vector<std::string>& l) { std::swap(l[4], l[5]); },
         "Profile coefficient file ./data/nrel5mw_pc.dat of aero rotor \\(blank name\\) not read whole",
         "*** ERROR *** Profile coefficient file ./data/nrel5mw_pc.dat, line 6: set 1 profile 1 row 3 has the angle "
         "of attack -175 deg, below the -170 deg of row 2 (the angles must not decrease)"},
        {"nrel5mw_ae.dat", [](std::vector<std::string>& l) { std::swap(l[3], l[4]); },
         "_ae file ./data/nrel5mw_ae.dat not read whole",
         "*** ERROR *** Blade layout file ./data/nrel5mw_ae.dat, line 5: set 1 row 3 has the radius 1.3667, below "
         "the radius 4.10013 of row 2 (the radii must not decrease)"},
        {"nrel5mw_ae.dat", [](std::vector<std::string>& l) { l[20] = "123.0 1.4190 18.00 1"; },
         "Aero rotor \\(blank name\\): _ae set 1 of _ae file ./data/nrel5mw_ae.dat reaches the radius 123.000 m, "
         "beyond the length 6[0-9].[0-9]+ m of the centre line of blade 1 \\(blade1\\)",
         "*** ERROR *** Aero rotor (blank name): _ae set 1 of _ae file ./data/nrel5mw_ae.dat reaches the radius "
         "123.000 m, beyond the length 6"},
    };
    for (const damage_case& c : cases) {
        scratch_dir dir;
        const std::string work = dir.file("nrel5mw");
        // Each case damages its own copy, so the example in the source tree stays intact and
        // damages do not add up.
        std::filesystem::copy(example, work, std::filesystem::copy_options::recursive);
        const std::string data = work + "/data/" + c.file;
        std::vector<std::string> lines;
        {
            std::ifstream in(data);
            for (std::string l; std::getline(in, l);) lines.push_back(l);
        }
        c.damage(lines);
        {
            std::ofstream out(data, std::ios::trunc);
            for (const std::string& l : lines) out << l << "\n";
        }
        // Must be the name under which the captured log is written in this directory. The child
        // process writes the file and this process reads it after the child has ended.
        const std::string log_path = dir.file("captured.log");
        // The resets, the change of directory and the capture happen in the child process, so
        // nothing has to be restored here. The closing exit with status 0 makes a run that accepts
        // the damaged file fail the check for status 1.
        EXPECT_EXIT(
            {
                general_test::reset_analysis_state();
                structure_test::reset_structure();
                aero_test::reset_lists();
                multibodyproto::strc = structur_type{};
                test_support::captured_log log(dir, 98305);
                std::filesystem::current_path(work);
                multibodyproto::readinput("nrel5mw.wmx");
                multibodyproto::initialize();
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), c.fatal)
            << c.cause;
        std::string first_error;
        std::ifstream in(log_path);
        for (std::string l; std::getline(in, l);)
            if (l.find("ERROR") != std::string::npos) {
                first_error = l;
                break;
            }
        // A plain error line starts with a blank, the line a run stops with does not.
        EXPECT_LE(first_error.find(c.cause), 1u) << first_error;
    }
}

}  // namespace
