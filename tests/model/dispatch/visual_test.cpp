// The visual block and its sections: the block reader, the section store,
// the built-in circle outline and a visualisation library built with the
// tests, on a model of three straight main bodies of 1, 3 and 2 bodies of
// four elements each, read by the model reader.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/dispatch/visual.h"
#include "model/multibodyproto.h"
#include "tests/model/aeroload/aero_test_support.h"
#include "tests/model/dispatch/general_test_support.h"
#include "tests/model/genout/genout_test_support.h"
#include "tests/model/topologi/structure_test_support.h"
#include "tests/support/host_model.h"
#include "tests/support/test_files.h"
#include "tests/support/test_data.h"

namespace {

namespace fs = std::filesystem;
using test_support::captured_log;
using test_support::scratch_dir;

// A main body along global -z from (x, 0, 0), nbodies bodies of four
// elements of 1 m each.
std::string main_body(const std::string& name, int nbodies, double x) {
    // One node more than elements: nbodies 3 gives 12 elements and 13 sec lines, the last at z =
    // -12.
    const int nelem = 4 * nbodies;
    std::string s = "  begin main_body;\n    name " + name + ";\n    type timoschenko;\n    nbodies " +
                    std::to_string(nbodies) + ";\n    gravity 0.0;\n    node_distribution c2_def;\n"
                    "    begin timoschenko_input;\n      filename ./tower_st.dat;\n      set 1 1;\n"
                    "    end timoschenko_input;\n    begin c2_def;\n      nsec " + std::to_string(nelem + 1) + ";\n";
    for (int k = 1; k <= nelem + 1; ++k)
        s += "      sec " + std::to_string(k) + " 0.0 0.0 " + std::to_string(-1.0 * (k - 1)) + " 0.0;\n";
    s += "    end c2_def;\n  end main_body;\n";
    (void)x;
    return s;
}

// Each of the six bodies has five nodes, and the tests count on this numbering: the mast is body 1
// of the structure, the tower bodies 2 to 4 and the boom bodies 5 and 6. A change in the order or
// the sizes here moves the section numbers expected below.
std::string model_text() {
    std::string s = "begin new_wmx_structure;\n" + main_body("mast", 1, 0.0) + main_body("tower", 3, 10.0) +
                    main_body("boom", 2, 20.0) + "  begin orientation;\n";
    const char* names[] = {"mast", "tower", "boom"};
    // The base position sets the bodies apart: i = 0, 1, 2 puts them at x = 0, 10 and 20, all
    // without rotation.
    for (int i = 0; i < 3; ++i)
        s += std::string("    begin base;\n      mbdy ") + names[i] + ";\n      inipos " + std::to_string(10.0 * i) +
             " 0.0 0.0;\n      mbdy_eulerang 0.0 0.0 0.0;\n    end base;\n";
    s += "  end orientation;\n  begin constraint;\n";
    for (const char* n : names) s += std::string("    begin fix0;\n      mbdy ") + n + ";\n    end fix0;\n";
    return s + "  end constraint;\nend new_wmx_structure;\nexit;\n";
}

// Runs each test in a scratch directory, because the model and visual files are opened by bare
// names and the model itself refers to ./tower_st.dat. The reader, the store and the structure
// live in namespace variables, so they are put back both before and after a test.
class Visual : public ::testing::Test {
protected:
    void SetUp() override {
        reset();
        saved_path = fs::current_path();
        // The copy comes before the change of directory, so that a test data path given relative
        // to the old directory still resolves.
        fs::copy_file(fs::path(test_support::test_data_dir()) / "physics/tower_st.dat", dir.path() / "tower_st.dat");
        dir.write("m.wmx", model_text());
        fs::current_path(dir.path());
    }
    void TearDown() override {
        // The fixture destroys dir only after TearDown, so the process has to leave that directory
        // here.
        fs::current_path(saved_path);
        reset();
    }
    // Puts the globals back by assigning freshly constructed objects. The array visual_sections
    // and its two numbers, adim and nvisual_sections, belong together: clearing the array alone
    // would leave a count of sections that no longer exist.
    static void reset() {
        general_test::reset_analysis_state();
        structure_test::reset_structure();
        aero_test::reset_lists();
        test_support::reset_time_loop();
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        quenmarglobals::error_flag = false;
        visual::nh_visual = visual::nh_visual_type{};
        visual::visual_output = output_type{};
        visual::visual_nrbodies = 0;
        visual::visual_rbody_input = farray<visual::visual_rbody_input_type, 1>{};
        visual::visual_sections = farray<visual::visual_section_type, 1>{};
        visual::adim = 0;
        visual::nvisual_sections = 0;
        visual::visual_rbody = farray<visual::visual_rbody_type, 1>{};
    }
    // Hands the text straight to the block reader, without the model reader around it. The text is
    // what follows the opening line of the block, so it must bring its own closing "end;".
    void read_block(const std::string& text) {
        dir.write("v.wmx", text);
        genout_test::open_model m("v.wmx");
        visual::visual_input(m.mf);
    }
    // Needed before visual_init in the tests that check sections against bodies, since the
    // sections hold pointers into the structure built here.
    void load() {
        multibodyproto::readinput("m.wmx");
        multibodyproto::initialize();
    }
    scratch_dir dir;
    fs::path saved_path;
};

TEST_F(Visual, BlockSettingsRigidBodiesAndOutput) {
    captured_log log(dir);
    read_block("end;\n");
    EXPECT_TRUE(visual::nh_visual.active);
    EXPECT_EQ(visual::nh_visual.sec_points, 20);
    EXPECT_TRUE(visual::nh_visual.default_section);
    EXPECT_EQ(visual::visual_nrbodies, 0);
    EXPECT_TRUE(log.has(" Visual commands read with succes"));

    global_vars::global.deltat = 0.04;
    // The unknown "begin other" is the sixth line of this text, after the lone semicolon, which is
    // accepted. It is only logged: the boom line after it is still read as the second rigid body.
    read_block("sec_points 24;\ndll First.dll one;\nDLL 'Second' Two;\nrigid_body tower 5 1;\n;\n"
               "begin other;\nrigid_body boom 8 2;\nbegin output;\n  general time;\nend output;\nend;\n");
    EXPECT_EQ(visual::nh_visual.sec_points, 24);
    EXPECT_FALSE(visual::nh_visual.default_section);
    // The later of the two dll lines counts. Quotes keep the capital of Second, while the unquoted
    // Two is stored in lower case.
    EXPECT_EQ(visual::nh_visual.dll_name, "Second");
    EXPECT_EQ(visual::nh_visual.proc_name, "two");
    ASSERT_EQ(visual::visual_nrbodies, 2);
    EXPECT_EQ(visual::visual_rbody_input(1).mbdy_name, "tower");
    EXPECT_EQ(visual::visual_rbody_input(1).elem_nr, 5);
    EXPECT_EQ(visual::visual_rbody_input(2).node_nr, 2);
    EXPECT_TRUE(log.has("*** ERROR *** Error in command line            6  Masterfile name: v.wmx")) << log.text();
    // The output sub-block: its sensors stay, the format is the library's.
    EXPECT_EQ(visual::visual_output.nsensor, 1);
    EXPECT_EQ(visual::visual_output.data_format, "tarvik_dll");
    // After the block is read the time equals the deltat of 0.04 set above, although no time step
    // has been run.
    EXPECT_EQ(global_vars::global.time, 0.04);

    // In turn: no value, one value too many, no number, a dll without a procedure, a rigid body
    // without its node, an unknown command, a fractional element number and a block without its
    // end. Unlike the unknown sub-block above, each of these ends the program.
    for (const char* bad : {"sec_points;\nend;\n", "sec_points 2 3;\nend;\n", "sec_points x;\nend;\n",
                            "dll lib;\nend;\n", "rigid_body tower 2;\nend;\n", "strange;\nend;\n",
                            "rigid_body tower 2.5 1;\nend;\n", "sec_points 3;\n"}) {
        // The reader ends the process itself, so it runs in a child process. The exit with 0 is
        // reached only if the reader returns, and then the expected status 1 is not met.
        EXPECT_EXIT(
            {
                read_block(bad);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), "")
            << bad;
    }
}

TEST_F(Visual, StoreGrowsByTenAndKeepsItsSections) {
    for (int i = 1; i <= 10; ++i) {
        visual::visual_section_type& s = visual::visual_add_section();
        s.elem_nr = i;
        s.xy.allocate(2, 1);
        s.xy(1, 1) = 0.5 * i;
    }
    // adim is the number of slots allocated and nvisual_sections the number in use. Ten sections
    // fill the first ten slots exactly; the eleventh brings ten more, giving 20 slots with 11
    // used.
    EXPECT_EQ(visual::adim, 10);
    visual::visual_add_section();
    EXPECT_EQ(visual::adim, 20);
    EXPECT_EQ(visual::nvisual_sections, 11);
    // Growing has to carry over the plain members and also the xy array that each section
    // allocated for itself.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(visual::visual_sections(i).elem_nr, i);
        EXPECT_EQ(visual::visual_sections(i).xy(1, 1), 0.5 * i);
    }
    // Section 11 was added but not filled in, so this is the starting value of elem_pos. Slot 12
    // is allocated but not yet in use.
    EXPECT_EQ(visual::visual_sections(11).elem_pos, 1.0);
    EXPECT_EQ(visual::visual_sections(12).elem_nr, 0);
}

TEST_F(Visual, BuiltInCircleAtEveryNodeAndRigidBodies) {
    captured_log log(dir);
    load();
    read_block("rigid_body tower 5 1;\nrigid_body boom 8 2;\nrigid_body mast 9 1;\nend;\n");
    visual::visual_init();
    // Six bodies with five nodes each give 30 sections, which fill three lots of ten without a
    // spare slot.
    ASSERT_EQ(visual::nvisual_sections, 30);
    EXPECT_EQ(visual::adim, 30);
    const structur_type& st = *structure_typesnvars::gpstrc;
    // Sections in main-body and body order; per body one per node.
    const visual::visual_section_type& first = visual::visual_sections(1);
    EXPECT_EQ(first.body_ref, &st.body(1));
    EXPECT_EQ(first.elem_nr, 1);
    // The first two nodes of a body both belong to element 1; after that node n belongs to element
    // n - 1, so node 5 gives element 4.
    EXPECT_EQ(visual::visual_sections(2).elem_nr, 1);
    EXPECT_EQ(visual::visual_sections(5).elem_nr, 4);
    EXPECT_EQ(visual::visual_sections(6).body_ref, &st.body(2));
    EXPECT_EQ(visual::visual_sections(6).main_body_ref, &st.body(2));
    // Section 12 is the second node of the tower's second body. Its body_ref moves on to body 3,
    // but main_body_ref stays at body 2, the first body of the tower.
    EXPECT_EQ(visual::visual_sections(12).main_body_ref, &st.body(2));
    EXPECT_EQ(visual::visual_sections(12).body_ref, &st.body(3));
    for (int i = 1; i <= 30; ++i) {
        const visual::visual_section_type& s = visual::visual_sections(i);
        EXPECT_EQ(s.npoints, 20);
        // The outline starts at (0, 2) on a circle of radius 2. Point 6 lies five steps of 18
        // degrees further, a quarter turn, at (2, 0); its second coordinate carries rounding and
        // so gets a tolerance.
        EXPECT_EQ(s.xy(1, 1), 0.0);
        EXPECT_EQ(s.xy(2, 1), 2.0);
        EXPECT_EQ(s.xy(1, 6), 2.0);
        EXPECT_LT(std::abs(s.xy(2, 6)), 1e-15);
        // Main body 2 (tower, sections 6 to 20) is turned, the others not.
        const bool turned = i >= 6 && i <= 20;
        // Turned means a quarter turn about the first axis: (2,3) becomes -1, (3,3) becomes 0 and
        // (1,1) stays 1.
        EXPECT_EQ(s.matrix(2, 3), turned ? -1.0 : 0.0) << i;
        EXPECT_EQ(s.matrix(3, 3), turned ? 0.0 : 1.0) << i;
        EXPECT_EQ(s.matrix(1, 1), 1.0);
    }
    EXPECT_FALSE(log.has("SEC_POINTS"));
    EXPECT_EQ(visual::visual_output.data_format, "tarvik_dll");

    // Every rigid_body line keeps its slot in input order, even one whose element does not exist;
    // such a slot shows by its null body_ref.
    ASSERT_EQ(visual::visual_rbody.size(1), 3);
    EXPECT_EQ(visual::visual_rbody(1).body_ref, &st.body(3));  // tower element 5: its second body
    EXPECT_EQ(visual::visual_rbody(1).elem_nr, 1);
    EXPECT_EQ(visual::visual_rbody(1).elem_pos, 0.0);
    // Boom element 8 is the fourth element of the boom's second body, which is body 6 of the
    // structure. Node 2 is the far end of the element, position 1, where node 1 above gave
    // position 0.
    EXPECT_EQ(visual::visual_rbody(2).body_ref, &st.body(6));
    EXPECT_EQ(visual::visual_rbody(2).elem_nr, 4);
    EXPECT_EQ(visual::visual_rbody(2).elem_pos, 1.0);
    EXPECT_EQ(visual::visual_rbody(3).body_ref, nullptr);  // mast has 4 elements
}

TEST_F(Visual, LibrarySectionsAndAMissingLibrary) {
    captured_log log(dir);
    load();
    read_block("sec_points 10;\ndll '" + std::string(TARVIK_TEST_PLUGINS) + "/visual_lib.so' square;\nend;\n");
    visual::visual_init();
    ASSERT_EQ(visual::nvisual_sections, 30);
    // The node positions in the frame of the main body's first body: the
    // tower's third body starts 8 m down its main body.
    const visual::visual_section_type& s = visual::visual_sections(16);
    // Section 16 follows the 5 of the mast and the 10 of the tower's first two bodies, so it is
    // the first node of the tower's third body. Its four points come from the library and not from
    // the circle.
    EXPECT_EQ(s.npoints, 4);
    EXPECT_NEAR(s.xy(2, 1), -8.0, 1e-12);
    EXPECT_EQ(s.matrix(2, 2), 2.0);
    EXPECT_EQ(s.xy.size(2), 20);  // room for the built-in outline
    EXPECT_FALSE(log.has("could not be loaded"));

    // A library that is not there: both lines, then the built-in circle,
    // whose 20 points exceed the setting of 10.
    visual::nh_visual_type settings;
    settings.sec_points = 10;
    settings.default_section = false;
    settings.dll_name = "no_such_visual_lib";
    settings.proc_name = "square";
    // Settings passed by pointer take the place of those read from the block, which still name the
    // library that loads.
    visual::visual_init(&settings);
    EXPECT_TRUE(log.has("DLL no_such_visual_lib could not be loaded - error!"));
    // The second line names the procedure, square, in the same words as the library.
    EXPECT_TRUE(log.has("DLL square could not be loaded - error!"));
    // visual_init adds to the store without emptying it: the 30 sections of the first call stay
    // and 30 more follow, so section 60 comes from the second call.
    EXPECT_EQ(visual::nvisual_sections, 60);
    EXPECT_EQ(visual::visual_sections(60).npoints, 20);
    EXPECT_TRUE(log.has("In \"VISUAL\" input, \"SEC_POINTS\" must be >=           20")) << log.text();
}

}  // namespace
