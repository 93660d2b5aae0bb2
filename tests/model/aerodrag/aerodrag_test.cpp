// The drag block and element sub-block, and the drag loads of the sections.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/aerodrag/aerodrag_calls.h"
#include "model/aerodrag/aerodrag_element.h"
#include "model/aerodrag/aerodrag_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/windturb/windturb_calls.h"
#include "model/windturb/windturb_typesnvars.h"
#include "tests/support/memory_limit.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace {

using test_support::scratch_dir;
using aerodrag_typesnvars::aerodrag_object;

// Drives the drag block reader, the element sub-block reader and the load calculation, and
// compares the filled records and the log text with expected values. A snippet writes model text
// to the scratch directory, opens it and reads its first line, so the reader under test starts
// just inside the block. The load tests skip the readers and build an element by hand. Drag
// object, wind data and simulation globals are shared state, which the fixture resets around each
// test.
struct snippet {
    masterfile_type main;
    // Points into the same object, so a copied snippet would still refer to the original's main,
    // and its destructor would close the shared unit as well.
    masterfile_type* mf = &main;
    line_type line;
    snippet(const scratch_dir& dir, const std::string& text) {
        main.name = dir.write("drag.wmx", text);
        // The unit number is the same for each snippet, so two of them must not be open together.
        // The logs use other numbers for the same reason.
        main.unit = 97951;
        units::open(main.unit, main.name, units::action::read);
        genout_tools::readline(mf, line, -1);
    }
    // Closing here frees the unit for the next snippet, which the loop over the error cases needs
    // on each pass.
    ~snippet() { units::close(main.unit); }
};

class Aerodrag : public ::testing::Test {
protected:
    void SetUp() override {
        aerodrag_object.reset();
        global_vars::global_vars_init();
        windturb_typesnvars::gwsd = wind_data_type{};
        windturb_typesnvars::gwv = wind_transform_type{};
    }
    // Running the set-up again leaves no drag object or wind settings behind for tests that run
    // later in the same process.
    void TearDown() override { SetUp(); }
    scratch_dir dir;
};

TEST_F(Aerodrag, BlockWithTwoElements) {
    test_support::captured_log log(dir, 97952);
    snippet s(dir,
              "begin aerodrag ;\n"
              " begin aerodrag_element ;\n  mbdy_name tower ;\n  aerodrag_sections uniform 9.5 ;\n"
              "  nsec 2.5 ;\n  sec 0 1.0 6 ;\n  sec 40 0.8 5 ;\n  sec 80 0.6 4 ;\n  update_states 0.9 ;\n end aerodrag_element ;\n"
              " ;\n"
              " begin aerodrag_element ;\n  body_name pile ;\n  aerodrag_sections uniform 3 ;\n  nsec 1 ;\n"
              "  sec 0 1 2 ;\n  update_states 1.7 ;\n end aerodrag_element ;\n"
              "end aerodrag ;\n");
    aerodrag_calls::aerodrag_input(s.mf);
    ASSERT_TRUE(aerodrag_object);
    ASSERT_EQ(aerodrag_object->nelm, 2);
    const aerodrag_element_type& e1 = aerodrag_object->elm(1);
    EXPECT_EQ(e1.mbdy_name, "tower");
    // The section count comes from "uniform 9.5", rounded up to 10. It is separate from ndata, the
    // number of input rows, where 2.5 gives 3.
    EXPECT_EQ(e1.nsec, 10);
    EXPECT_EQ(e1.input.ndata, 3);
    EXPECT_DOUBLE_EQ(e1.input.sec(3).diameter, 4.0);
    // The values 0.9 and 1.7 give false and true, as they do when the number is cut to 0 and 1;
    // rounding would have turned 0.9 into true.
    EXPECT_FALSE(e1.update_states);
    EXPECT_TRUE(aerodrag_object->elm(2).update_states);
    // The second element names its body with body_name, which fills the same field as mbdy_name
    // does in the first.
    EXPECT_EQ(aerodrag_object->elm(2).mbdy_name, "pile");
    EXPECT_EQ(log.count("aerodrag element commands read with succes"), 2);
    EXPECT_FALSE(log.has("ERROR"));
    EXPECT_EQ(log.count("Aerodrag commands read with succes"), 1);
}

TEST_F(Aerodrag, SubBlockErrors) {
    struct error_case {
        std::string lines;
        const char* message;
        int line_errors;  // "Error in command line" lines from the sub-block reader
    };
    // The order matters: after the loop the object of the last case is still in place, and the
    // check on ndata reads it. The row at -2e-6 is refused here while -0.5e-6 passes further down,
    // so the limit for a first row lies between them.
    const error_case cases[] = {
        {"  nsec 2 ;\n  sec 0 1 1 ;\n  sec 0 1 1 ;\n  mbdy_name a ;\n",
         "*** ERROR **** Z in aerodrag element section data not continously increasing - Error", 3},
        {"  sec 0 1 1 ;\n", "*** ERROR *** Error in aerodrag element data command - ndata not specifyed before data", 0},
        {"  nsec 1 ;\n  sec 0 1 1 ;\n  sec 1 1 1 ;\n", "*** ERROR *** More input sections rows than specified in nsec", 0},
        {"  nsec 1 ;\n  sec -2e-6 1 1 ;\n", "*** ERROR *** Z in aerodrag element section 1 <0.0 - Error", 0},
        {"  nsec 1 ;\n  nsec 4 ;\n", "*** ERROR *** Not all needed aerodrag element commands present - error", 1},
    };
    for (const error_case& c : cases) {
        // A new object for each case makes the element added below number 1 and keeps rows of the
        // previous case out of it.
        aerodrag_object = std::make_shared<aerodrag_object_type>();
        test_support::captured_log log(dir, 97953);
        snippet s(dir, "begin aerodrag_element ;\n" + c.lines + " end aerodrag_element ;\n");
        aerodrag_element::aerodragelement_add(*aerodrag_object);
        // The sub-block reader is called directly, so the text needs no enclosing aerodrag block.
        aerodrag_element::aerodragelement_input(s.mf, aerodrag_object->elm(1));
        EXPECT_TRUE(log.has(c.message)) << c.lines << log.text();
        EXPECT_EQ(log.count("*** ERROR *** Error in command line "), c.line_errors) << c.lines;
    }
    // The second nsec line keeps the first table.
    EXPECT_EQ(aerodrag_object->elm(1).input.ndata, 1);
    // A first row just below zero is accepted.
    test_support::captured_log log(dir, 97954);
    snippet s(dir, "begin aerodrag_element ;\n nsec 1 ;\n sec -0.5e-6 1 1 ;\n end ;\n");
    aerodrag_element_type e;
    aerodrag_element::aerodragelement_input(s.mf, e);
    EXPECT_FALSE(log.has("<0.0"));
}

// Counts that no model can hold are refused by the reader, naming the count
// and what is allowed, before anything is sized by them: the rows of "nsec"
// by the lines left in the model file, the sections placed along the main
// body by their range.
TEST_F(Aerodrag, DamagedCountsAreRefusedWithTheirLimits) {
    // lines holds the body of the sub-block and cause the explanation that must follow the quoted
    // line in the log. In the first case the file has four lines and nsec stands on the second,
    // which leaves the sec and end lines: at most 2 rows.
    struct count_case {
        std::string lines, cause;
    } cases[] = {
        {"  nsec 2147483647 ;\n  sec 0 1 1 ;\n",
         " nsec 2147483647 exceeds the 2 lines left in the model file after this line (at most 2 allowed)"},
        {"  nsec -3 ;\n", " nsec -3 is below the least allowed, 0"},
        {"  aerodrag_sections uniform 2147483647 ;\n", " word 3: 2147483647 sections, allowed are 2 to 100000"},
        // One section would divide the centre line by zero.
        {"  aerodrag_sections uniform 1 ;\n", " word 3: 1 sections, allowed are 2 to 100000"},
    };
    for (const count_case& c : cases) {
        // The child process takes the address cap, so the test process keeps its own memory limit.
        // Exit code 0 means that the line was refused with its cause and that nothing was sized; a
        // reader that tried to allocate the huge count first would not get there.
        EXPECT_EXIT(
            {
                test_support::captured_log log(dir, 97956);
                snippet s(dir, "begin aerodrag_element ;\n" + c.lines + " end aerodrag_element ;\n");
                if (test_support::address_cap_works) test_support::cap_address_space(512);
                aerodrag_element_type e;
                aerodrag_element::aerodragelement_input(s.mf, e);
                const bool refused = log.has(" *** ERROR *** Error in command line            2  Masterfile name: ") &&
                                     log.has(" Line content: " + c.lines.substr(0, c.lines.find('\n')) + "\n" +
                                             c.cause + "\n");
                std::exit(refused && e.nsec == 0 && e.input.ndata == 0 && !e.input.sec.allocated() ? 0 : 2);
            },
            ::testing::ExitedWithCode(0), "")
            << c.lines;
    }
}

TEST_F(Aerodrag, EndOfFileEndsTheReaders) {
    test_support::captured_log log(dir, 97955);
    // Neither block has an end line. The inner and the outer reader must both stop at the end of
    // the file, and two error lines are expected.
    snippet s(dir, "begin aerodrag ;\n begin aerodrag_element ;\n nsec 1 ;\n");
    aerodrag_calls::aerodrag_input(s.mf);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line "), 2);
}

TEST_F(Aerodrag, InitialisationWithoutBlockLogsOnly) {
    test_support::captured_log log(dir, 97956);
    // SetUp has left the drag object empty, so both calls must cope without one. The exact
    // comparison also shows that the load call writes nothing.
    aerodrag_calls::aerodrag_init();
    aerodrag_calls::get_aerodragload(true);
    EXPECT_EQ(log.text(), " Initialization of Aerodrag\n");
}

// One section in a uniform wind along global y, with identity orientation.
aerodrag_element_type one_section(double cd, double diameter) {
    aerodrag_element_type e;
    e.nsec = 1;
    // No reader runs here, so the sections must be allocated before one can be referred to and
    // filled.
    e.sec.allocate(1);
    aerodrag_section_type& s = e.sec(1);
    s.cd = cd;
    s.diameter = diameter;
    for (int i = 1; i <= 3; ++i) s.point.tgs(i, i) = 1.0;
    return e;
}

TEST_F(Aerodrag, DragLoadsAndStartUp) {
    windturb_typesnvars::gwsd.density = 1.25;
    windturb_typesnvars::gwsd.shear_format = 1;
    windturb_typesnvars::gwsd.wsp = 4.0;
    windturb_calls::getwindspeed_init();
    aerodrag_element_type e = one_section(0.8, 2.0);
    // Relative wind (-3, 4, 7): the section moves with (3, 0, -7).
    e.sec(1).point.vel_g = vec3{3.0, 0.0, -7.0};
    // Each component is squared on its own and keeps its sign: q is 0.625, so the loads are
    // -3*3*0.625*2*0.8 = -9 and 4*4*0.625*2*0.8 = 16. Using the in-plane speed of 5 would give -15
    // and 20 instead. The 7 along the third axis gives no drag.
    const double q = 0.5 * 1.25;
    global_vars::global.time = 7.5;
    aerodrag_element::aerodragelement_getload(true, e);
    EXPECT_DOUBLE_EQ(e.sec(1).flocal(1), -9.0 * q * 2.0 * 0.8);
    EXPECT_DOUBLE_EQ(e.sec(1).flocal(2), 16.0 * q * 2.0 * 0.8);
    EXPECT_DOUBLE_EQ(e.sec(1).flocal(3), 0.0);
    EXPECT_NEAR(e.sec(1).point.force_sec(2), 0.5 * e.sec(1).flocal(2), 1e-13);
    // The start-up factor acts on force_sec alone: half the load at 7.5 and none at 4.9, while
    // flocal keeps its full value.
    global_vars::global.time = 4.9;
    aerodrag_element::aerodragelement_getload(true, e);
    EXPECT_DOUBLE_EQ(e.sec(1).point.force_sec(2), 0.0);
    EXPECT_NE(e.sec(1).flocal(2), 0.0);
    // Without a new look-up the stored wind is used.
    windturb_typesnvars::gwsd.wsp = 8.0;
    global_vars::global.time = 20.0;
    aerodrag_element::aerodragelement_getload(false, e);
    EXPECT_DOUBLE_EQ(e.sec(1).wsp_gl(2), 4.0);
    // The initial variant looks the wind up again, so the new speed of 8 appears without another
    // getwindspeed_init.
    aerodrag_element::aerodragelement_getload_ini(e);
    EXPECT_DOUBLE_EQ(e.sec(1).wsp_gl(2), 8.0);
    EXPECT_DOUBLE_EQ(e.sec(1).point.force_sec(2), e.sec(1).flocal(2));
}

}  // namespace
