// The aero block, its vertical-axis sub-block, and the aero input and rotor lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model/aeroload/aeroload_calls.h"
#include "model/aeroload/aeroload_dynstall_ateflap_types.h"
#include "model/aeroload/aeroload_dynstall_so_types.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "tests/model/aeroload/aero_test_support.h"
#include "tests/support/memory_limit.h"

namespace {

using aero_test::scratch_dir;
using aero_test::snippet;
namespace atv = aeroload_typesnvars;

// Feeds aero blocks to the reader and checks the input record, the rotor record, the log and the
// point where reading stopped. Each block appends one record to the aero input list and one to the
// rotor list, and both are global. A second read without a reset therefore fills record 2, while
// the stored log text covers the latest read alone. Lines that end the program are tested in child
// processes.
class AeroBlock : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        aero_test::reset_lists();
    }
    void TearDown() override { aero_test::reset_lists(); }
    // Reads one block; the log of the reading stays in log_text.
    void read(const std::string& body) {
        test_support::captured_log log(dir, 98102);
        // The "next" line behind the block shows where the reader stopped: after holds "next" when
        // the block ended at its own end line, and another word when it ended early.
        snippet s(dir, "begin aero ;\n" + body + "end aero ;\nnext ;\n");
        aeroload_calls::aeroinput(s.mf);
        log_text = log.text();
        after = s.next_word();
    }
    // Looks the record up in the global list at each call, so it stays valid after a reset
    // followed by a new read. Numbering starts at 1.
    const aeinp_type& in(int i = 1) const { return atv::aeinps_gl->aeinp(i); }
    const rotor_type& rot(int i = 1) const { return atv::rotors_gl->rotor(i); }
    int count(const std::string& what) const {
        int n = 0;
        for (std::size_t at = log_text.find(what); at != std::string::npos; at = log_text.find(what, at + 1)) ++n;
        return n;
    }
    scratch_dir dir;
    std::string log_text;
    std::string after;
};

// Holds what the final check asks for. Other tests cut or replace parts by searching for exact
// text such as " link 3", so spacing and line order matter, and link 3 must remain the last line.
const std::string complete =
    " name rotor1 ;\n nblades 3 ;\n ae_filename ./data/Ae.dat ;\n pc_filename ./data/pc.dat ;\n"
    " induction_method 1 ;\n tiploss_method 1 ;\n aerocalc_method 1 ;\n aerosections 20 ;\n"
    " ae_sets 1 1 2 ;\n hub_vec shaft -3 ;\n link 1 mbdy_c2_def blade1 ;\n link 2 mbdy_c2_def blade2 ;\n"
    " link 3 blade_c2_def ;\n";

TEST_F(AeroBlock, CompleteBlockFillsTheRecords) {
    read(complete);
    EXPECT_EQ(count("Aerodynamic commands read with succes"), 1) << log_text;
    EXPECT_EQ(count("*** ERROR ***"), 0);
    EXPECT_EQ(after, "next");
    // These are assertions that stop the test, because the checks below index record 1 of both
    // lists.
    ASSERT_EQ(atv::aeinps_gl->naeinp, 1);
    ASSERT_EQ(atv::rotors_gl->nrotor, 1);
    EXPECT_EQ(rot().nblades, 3);
    EXPECT_EQ(rot().name, "rotor1");
    EXPECT_EQ(in().name, "rotor1");
    // File names keep the case of the model file.
    EXPECT_EQ(in().ae_filename, "./data/Ae.dat");
    EXPECT_EQ(in().blade_input(3).ae_set, 2);
    EXPECT_EQ(in().blade_input(1).link, "blade1");
    // A blade_c2_def link has no body name, so the keyword itself is stored in its place.
    EXPECT_EQ(in().blade_input(3).link, "blade_c2_def");
    EXPECT_EQ(in().hub_vec_mbdy, "shaft");
    EXPECT_EQ(in().hub_vec_coo, -3);
    EXPECT_EQ(in().hub_vec_node, 0);
    // "aerosections 20" is a short form: it creates the distribution record with kind "default"
    // and 20 sections.
    EXPECT_EQ(in().distribution->kind, "default");
    EXPECT_EQ(in().distribution->number, 20);
    // Commands that were not given keep their initial values.
    EXPECT_EQ(in().dynstall_method, 0);
    EXPECT_EQ(in().correct_3d_method, 0);
    EXPECT_FALSE(in().only_update_r_mono_incr);
    EXPECT_FALSE(in().output_prof_coef_filename);
    EXPECT_TRUE(in().update_sec_freewind);
    EXPECT_TRUE(in().nw_curved_bound);
    EXPECT_EQ(in().fast_nwm, 1);
    EXPECT_FLOAT_EQ(in().fixed_kfw, 1000.0f);
    EXPECT_EQ(rot().no_sec_rotation, 1);
    EXPECT_FALSE(rot().post_init_done);
    EXPECT_FALSE(rot().dyn_induc);
}

TEST_F(AeroBlock, MissingOrMiscountedCommandsFailTheFinalCheck) {
    const std::string fail = "*** ERROR *** Not all needed aerodynamic commands present - error";
    const std::string without_link3 = complete.substr(0, complete.find(" link 3"));
    // The first case has two link lines for three blades. The second has four, and although every
    // blade is then linked, it fails too: the check compares the number of link lines with the
    // number of blades.
    const char* cases[] = {"", " link 3 blade_c2_def ;\n link 1 blade_c2_def ;\n"};
    read(without_link3 + cases[0]);
    EXPECT_EQ(count(fail), 1);
    EXPECT_EQ(after, "next");
    // Without the reset the next block would become record 2 of the lists.
    aero_test::reset_lists();
    read(without_link3 + cases[1]);
    EXPECT_EQ(count(fail), 1);
    // A block with no blades never passes.
    aero_test::reset_lists();
    read(" nblades 0 ; ae_filename a ; pc_filename p ; induction_method 0 ; tiploss_method 0 ; aerocalc_method 1 ;"
         " aerosections 3 ; ae_sets ; hub_vec s 2 ;\n");
    EXPECT_EQ(count(fail), 1);
    // A missing hub_vec.
    aero_test::reset_lists();
    std::string no_hub = complete;
    no_hub.erase(no_hub.find(" hub_vec"), std::string(" hub_vec shaft -3 ;\n").size());
    read(no_hub);
    EXPECT_EQ(count(fail), 1);
}

// An ae_sets line holds the sets of 49 blades at most: a larger blade count
// is refused at its line and takes no memory, however large.
TEST_F(AeroBlock, BladeCountBeyondAnAeSetsLineIsRefused) {
    const std::string refused = "*** ERROR *** In aero, nblades";
    // 49 is the largest accepted count, and 50 below is the first one refused.
    read(" nblades 49 ;\n");
    EXPECT_EQ(in().nblades_inp, 49);
    EXPECT_EQ(count(refused), 0);
    read(" nblades 50 ;\n ae_sets 1 1 ;\n");
    // Nothing was reset, so this block is record 2. The refused line leaves the count at 0, and
    // the ae_sets line after it is then treated as if nblades had not been given.
    EXPECT_EQ(in(2).nblades_inp, 0);
    EXPECT_EQ(count(refused + " 50 larger than the 49 blades of an ae_sets line - error"), 1)
        << log_text;
    EXPECT_EQ(count("*** ERROR *** In aero, ae_sets called before nblades is defined - error"), 1);
    // A count below the integer range makes no blades.
    read(" nblades -2147483649 ;\n link 1 mbdy_c2_def blade1 ;\n");
    EXPECT_EQ(in(3).blade_input.size(1), 0);
    EXPECT_EQ(count("*** ERROR *** In aero, link blade number"), 1);
    if (test_support::address_cap_works) {
        // 4294967296 is 2 to the power 32 and would become 0 in a 32-bit integer. The record shows
        // 0 either way, so the logged refusal is what proves that the value was not wrapped. The
        // cap applies to the child alone, and its block is record 4 after the three read above.
        EXPECT_EXIT(
            {
                test_support::cap_address_space(256);
                read(" nblades 4294967296 ;\n");
                std::exit(count(refused) == 1 && in(4).nblades_inp == 0 ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

TEST_F(AeroBlock, NumbersTruncatedOrRounded) {
    // Two conversions are told apart. nblades, induction_method and dynstall_method are cut
    // towards zero (2.9 gives 2, -1.5 gives -1, 2.99 gives 2), while aerosections is rounded (20.5
    // gives 21, and 20.4 below gives 20).
    read(" nblades 2.9 ;\n induction_method -1.5 ;\n aerosections 20.5 ;\n dynstall_method 2.99 ;\n"
         " 3d_correct_method 1 ;\n");
    EXPECT_EQ(in().nblades_inp, 2);
    EXPECT_EQ(in().blade_input.size(1), 2);
    EXPECT_EQ(in().induction_method, -1);
    EXPECT_EQ(in().distribution->number, 21);
    EXPECT_EQ(in().dynstall_method, 2);
    EXPECT_EQ(in().correct_3d_method, 1);
    aero_test::reset_lists();
    read(" aerosections 20.4 ;\n");
    EXPECT_EQ(in().distribution->number, 20);
}

TEST_F(AeroBlock, FirstDistributionWins) {
    // aerosections counts as the first definition, so both aero_distribution lines are warned
    // about and dropped, even the one of the same kind.
    read(" aerosections 20 ;\n aero_distribution ae_file 1 ;\n aero_distribution default 7 ;\n");
    EXPECT_EQ(count("*** WARNING *** In aero, aero distribution type defined more than once, first definition will be used"),
              2);
    EXPECT_EQ(in().distribution->kind, "default");
    EXPECT_EQ(in().distribution->number, 20);
    aero_test::reset_lists();
    // With no earlier definition the same line is accepted, which shows that the order decided
    // above and not the kind.
    read(" aero_distribution ae_file 1 ;\n");
    EXPECT_EQ(in().distribution->kind, "ae_file");
    EXPECT_EQ(in().distribution->number, 1);
}

TEST_F(AeroBlock, UnknownDistributionKindIsFatal) {
    // The reader ends the program on this error, so it runs in a child process, whose error output
    // is matched against the text.
    EXPECT_EXIT(
        {
            snippet s(dir, "begin aero ;\n aero_distribution ae_fil 1 ;\nend aero ;\n");
            aeroload_calls::aeroinput(s.mf);
        },
        ::testing::ExitedWithCode(1), "Unknown input parameter to 'aero_distribution': ae_fil");
}

TEST_F(AeroBlock, HubVectorWords) {
    struct hub_case {
        const char* line;
        const char* body;
        int coo;
        int node;
    };
    // The last two cases show what a second hub_vec line replaces. The word "last" sets the node
    // to 0. A line with just the body name resets the coordinate to 0 but leaves node 5 from the
    // line before.
    const hub_case cases[] = {{" hub_vec shaft -3 ;\n", "shaft", -3, 0},
                              {" hub_vec shaft 2 5 ;\n", "shaft", 2, 5},
                              {" hub_vec shaft 2 5 ;\n hub_vec hub 1 last ;\n", "hub", 1, 0},
                              {" hub_vec shaft 2 5 ;\n hub_vec hub ;\n", "hub", 0, 5}};
    for (const hub_case& c : cases) {
        aero_test::reset_lists();
        read(c.line);
        EXPECT_EQ(in().hub_vec_mbdy, c.body) << c.line;
        EXPECT_EQ(in().hub_vec_coo, c.coo) << c.line;
        EXPECT_EQ(in().hub_vec_node, c.node) << c.line;
    }
}

TEST_F(AeroBlock, SectionRotation) {
    const double pi = global_vars::global.pi;
    struct rot_case {
        const char* line;
        vec3 axis;
        double angle;
        int no_sec_rotation;
        bool error;
    };
    // The 90 degree line is reported and falls back to no rotation, with axis (1,0,0) and angle 0.
    // A tiny deviation from 180 is accepted, and the angle is then converted as written instead of
    // being set to exactly pi.
    const rot_case cases[] = {{" rotate_sec 0 180 0 ;\n", {0, 1, 0}, pi, 0, false},
                              {" rotate_sec 0 0 0 ;\n", {1, 0, 0}, 0.0, 1, false},
                              {" rotate_sec 0 90 0 ;\n", {1, 0, 0}, 0.0, 1, true},
                              {" rotate_sec 0 180.0000001 0 ;\n", {0, 1, 0}, 180.0000001 / 180.0 * pi, 0, false},
                              // A later line does not give the rotor its sections back.
                              {" rotate_sec 0 180 0 ;\n rotate_sec 0 0 0 ;\n", {1, 0, 0}, 0.0, 0, false}};
    for (const rot_case& c : cases) {
        aero_test::reset_lists();
        read(c.line);
        for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(in().rotate_sec_axis(k), c.axis(k)) << c.line;
        EXPECT_DOUBLE_EQ(in().rotate_sec_angle, c.angle) << c.line;
        EXPECT_EQ(rot().no_sec_rotation, c.no_sec_rotation) << c.line;
        EXPECT_EQ(count("*** ERROR *** rotate_sec must be either [0,0,0] or [0,180,0]. Now it is set to [0,0,0]"),
                  c.error ? 1 : 0)
            << c.line;
    }
}

TEST_F(AeroBlock, BladeSetsAndLinks) {
    // ae_sets before nblades: the line, nothing stored, the mark set.
    read(" ae_sets 1 2 ;\n nblades 3 ;\n link 4 mbdy_c2_def b ;\n link 0 mbdy_c2_def b ;\n"
         " link 1 mbdy_c2_def ;\n link 2 blade_c2_deff ;\n");
    EXPECT_EQ(count("*** ERROR *** In aero, ae_sets called before nblades is defined - error"), 1);
    EXPECT_EQ(count("*** ERROR *** In aero, link blade number "), 1);
    EXPECT_EQ(count("4  larger than nblades - error"), 1);
    EXPECT_EQ(count("*** ERROR *** In aero, link command not understood - error"), 1);
    // The sets were given before the blades existed, so the blades made afterwards keep set 0.
    for (int b = 1; b <= 3; ++b) EXPECT_EQ(in().blade_input(b).ae_set, 0);
    EXPECT_EQ(in().blade_input(1).link, "");
    EXPECT_EQ(in().blade_input(2).link, "");

    // More sets than blades: the first ones; a second nblades drops sets and links.
    aero_test::reset_lists();
    // Each nblades line makes the blade records anew, even with the same count. Sets 4 and 5 and
    // link b1 are lost, and b2 survives because it comes later.
    read(" nblades 2 ;\n ae_sets 4 5 6 ;\n link 1 mbdy_c2_def b1 ;\n nblades 2 ;\n link 2 mbdy_c2_def b2 ;\n");
    EXPECT_EQ(in().blade_input(1).ae_set, 0);
    EXPECT_EQ(in().blade_input(1).link, "");
    EXPECT_EQ(in().blade_input(2).link, "b2");
    aero_test::reset_lists();
    // The third set has no blade and is dropped. The later "only_update_r_mono_incr 0" does not
    // switch the option off again, so it stays true.
    read(" nblades 2 ;\n ae_sets 4 5 6 ;\n only_update_r_mono_incr 1 ;\n only_update_r_mono_incr 0 ;\n"
         " output_profile_coef_filename ./Out/Pc.txt ;\n");
    EXPECT_EQ(in().blade_input(1).ae_set, 4);
    EXPECT_EQ(in().blade_input(2).ae_set, 5);
    EXPECT_TRUE(in().only_update_r_mono_incr);
    ASSERT_TRUE(in().output_prof_coef_filename);
    EXPECT_EQ(*in().output_prof_coef_filename, "./Out/Pc.txt");
}

TEST_F(AeroBlock, FailedLinkLinesCountForTheFinalCheck) {
    // Blade 5 does not exist, but its line still counts as the third link line. The final check
    // therefore passes while blade 3 has no link.
    std::string body = complete;
    body.replace(body.find(" link 3 blade_c2_def"), std::string(" link 3 blade_c2_def").size(), " link 5 blade_c2_def");
    read(body);
    EXPECT_EQ(count("Aerodynamic commands read with succes"), 1);
    EXPECT_EQ(in().blade_input(3).link, "");
}

TEST_F(AeroBlock, UnknownLinesAndSubBlocks) {
    // The three errors come from "strange", from "begin nonsense" and from "x", which is read as
    // an aero command because the unknown sub-block is not skipped. The lone semicolon and the
    // blank line cause none. "end nonsense" then closes the aero block, so nblades is never read
    // by it.
    read(" Name R ;\n strange 1 ;\n ;\n\n begin nonsense ;\n x 1 ;\n end nonsense ;\n nblades 1 ;\n");
    // The unknown sub-block's end line ends the aero block.
    EXPECT_EQ(count("*** ERROR *** Error in command line "), 3);
    // Names are turned to lower case, unlike the file names.
    EXPECT_EQ(in().name, "r");
    EXPECT_EQ(in().nblades_inp, 0);
    EXPECT_EQ(after, "nblades");
    // Each error line is followed by the line as read, then the word that was
    // not understood and what was expected.
    const std::size_t at = log_text.find("\n unknown command \"strange\" of the aero block, expected one of: name, nblades,");
    // The position is used in the searches below, so the test must stop if the text was not found.
    ASSERT_NE(at, std::string::npos) << log_text;
    // Between them the line as read.
    const std::size_t content_start = log_text.rfind('\n', at - 1) + 1;
    EXPECT_EQ(log_text.substr(content_start, at - content_start), " Line content:  strange 1 ;") << log_text;
    const std::size_t line_start = log_text.rfind('\n', content_start - 2) + 1;
    EXPECT_EQ(log_text.substr(line_start, content_start - line_start).find(" *** ERROR *** Error in command line            3"),
              0u)
        << log_text;
    EXPECT_EQ(count("\n unknown command \"nonsense\" of the aero block's sub-blocks, expected one of: bemwake_method,"),
              1);
    EXPECT_EQ(count("\n unknown command \"x\" of the aero block, expected one of: "), 1);
}

TEST_F(AeroBlock, LaterSubBlocksAreSkippedWithAWarningAndDynamicStallRead) {
    // The block is complete before the sub-blocks start, so the success message shows that each
    // sub-block reader consumed its own end line and gave control back to the aero block.
    read(complete + " begin bemwake_method ;\n nazi 20 ;\n end bemwake_method ;\n"
                    " begin dynstall_so ;\n alfs 10 ;\n end dynstall_so ;\n begin dynstall_vek ;\n taubly 5 ;\n"
                    " end dynstall_vek ;\n"
                    " begin nearwake_method ;\n end nearwake_method ;\n begin aero_noise ;\n end aero_noise ;\n");
    EXPECT_EQ(count("Aerodynamic commands read with succes"), 1) << log_text;
    EXPECT_EQ(count("skipped whole"), 0);  // the near-wake and the noise sub-blocks have their readers
    EXPECT_EQ(count("Nearwake commands read with succes"), 1);
    EXPECT_EQ(count("In aero. noise input: observer location not present"), 1);
    EXPECT_EQ(count("dynamic inflow commands read with succes"), 1);  // the BEM sub-block has its reader
    EXPECT_EQ(count("Reading input data for dynamic stall model:"), 1);
    EXPECT_EQ(count("Ulvar Ostrand dynamic stall commands read with succes"), 1);
    EXPECT_EQ(count("Dynamic stall input command block read with success"), 1);
    EXPECT_EQ(in().nazi, 20);
    ASSERT_TRUE(in().dsso_input);
    // alfs is given in degrees and stored in radians, so 10 becomes about 0.1745; taubly below is
    // stored as given.
    EXPECT_DOUBLE_EQ(in().dsso_input->alfs, 10.0 * 0.017453292519943295);
    ASSERT_TRUE(in().dsateflap_input);
    EXPECT_DOUBLE_EQ(in().dsateflap_input->taubly, 5.0);
}

TEST_F(AeroBlock, EndOfFileInsideTheBlockEndsIt) {
    test_support::captured_log log(dir, 98103);
    // The text is handed over directly because read would append an end line. The file stops
    // inside the sub-block: both open blocks report an error, the final check still runs, and the
    // value read before the end is kept.
    snippet s(dir, "begin aero ;\n nblades 1 ;\n begin vawtwake_method ;\n nazi 12 ;\n");
    aeroload_calls::aeroinput(s.mf);
    EXPECT_EQ(log.count("*** ERROR *** Error in command line "), 2);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed aerodynamic commands present - error"), 1);
    EXPECT_EQ(atv::aeinps_gl->aeinp(1).nazi, 12);
}

TEST_F(AeroBlock, VerticalAxisSubBlock) {
    // The five numbers are a weight, three time coefficients and a time factor. The blank line is
    // accepted, and the second nw line replaces the first, so 0.6 and 0.5 remain.
    read(" begin vawtwake_method ;\n nazi 24 ;\n\n fw 0.3 0 0 0 1.5 ;\n nw 0.7 1 2 3 0.25 ;\n nw 0.6 1 2 3 0.5 ;\n"
         " end vawtwake_method ;\n nblades 2 ;\n");
    EXPECT_EQ(count("dynamic inflow VAWT commands read with succes"), 1);
    // nblades stands after the sub-block, so this shows that the aero block goes on reading once
    // the sub-block has ended.
    EXPECT_EQ(in().nblades_inp, 2);
    EXPECT_EQ(in().nazi, 24);
    ASSERT_TRUE(in().bem_fw);
    EXPECT_DOUBLE_EQ(in().bem_fw->weight, 0.3);
    EXPECT_DOUBLE_EQ(in().bem_fw->tau_fac, 1.5);
    for (int k = 1; k <= 3; ++k) EXPECT_DOUBLE_EQ(in().bem_fw->tau_coef(k), 0.0);
    ASSERT_TRUE(in().bem_nw);
    EXPECT_DOUBLE_EQ(in().bem_nw->weight, 0.6);
    EXPECT_DOUBLE_EQ(in().bem_nw->tau_fac, 0.5);
    EXPECT_DOUBLE_EQ(in().bem_nw->tau_coef(3), 3.0);
}

TEST_F(AeroBlock, VerticalAxisSubBlockFatalLines) {
    EXPECT_EXIT(
        {
            snippet s(dir, "begin aero ;\n begin vawtwake_method ;\n nazi ;\n");
            aeroload_calls::aeroinput(s.mf);
        },
        ::testing::ExitedWithCode(1), "Error reading parameters");
    // An unknown command in this sub-block ends the program, whereas the aero block itself just
    // logs one and reads on. The tau line is the third line of the file, which the message must
    // name.
    EXPECT_EXIT(
        {
            snippet s(dir, "begin aero ;\n begin vawtwake_method ;\n tau 3 ;\n");
            aeroload_calls::aeroinput(s.mf);
        },
        ::testing::ExitedWithCode(1), "Error in command line 3 Masterfile name: ");
}

TEST_F(AeroBlock, ListsGrowPerBlockAndLookUpByName) {
    read(" name first ;\n nblades 2 ;\n ae_sets 3 4 ;\n aerosections 9 ;\n begin dynstall_so ;\n end dynstall_so ;\n");
    // The address is kept so that, after the list has grown, the check can tell that record 1
    // still refers to the same stall input and not to a new one.
    const dsso_input_type* so = in(1).dsso_input.get();
    const std::string second = " name second ;\n nblades 1 ;\n";
    {
        // The inner scope closes this log and snippet before the next log is opened.
        test_support::captured_log log(dir, 98104);
        snippet s(dir, "begin aero ;\n" + second + "end aero ;\nbegin aero ;\n name first ;\nend aero ;\n");
        aeroload_calls::aeroinput(s.mf);
        // Reads the "begin" line of the next block, because aeroinput expects to start just inside
        // it.
        EXPECT_EQ(s.next_word(), "begin");
        aeroload_calls::aeroinput(s.mf);
    }
    ASSERT_EQ(atv::aeinps_gl->naeinp, 3);
    ASSERT_EQ(atv::rotors_gl->nrotor, 3);
    // Earlier records and what they refer to are carried over unchanged.
    EXPECT_EQ(in(1).blade_input(2).ae_set, 4);
    EXPECT_EQ(in(1).distribution->number, 9);
    EXPECT_EQ(in(1).dsso_input.get(), so);
    EXPECT_EQ(rot(2).name, "second");
    EXPECT_EQ(rot(2).nblades, 1);

    test_support::captured_log log(dir, 98105);
    // Trailing blanks in the name are ignored, but a leading blank or a different case is not, as
    // the failed look-ups below show.
    EXPECT_EQ(atv::get_rotor("second   "), &atv::rotors_gl->rotor(2));
    EXPECT_EQ(atv::get_aeinp("second"), &atv::aeinps_gl->aeinp(2));
    // The lower index wins among equal names.
    EXPECT_EQ(atv::get_rotor("first"), &atv::rotors_gl->rotor(1));
    EXPECT_EQ(log.count("not found"), 0);
    EXPECT_EQ(atv::get_rotor(" second"), nullptr);
    EXPECT_EQ(atv::get_aeinp("Second"), nullptr);
    EXPECT_EQ(log.count("*** ERROR *** Aero rotor  second not found"), 1);
    // The failed aero input look-up also reports "Aero rotor", so both look-ups share the same
    // message text.
    EXPECT_EQ(log.count("*** ERROR *** Aero rotor Second not found"), 1);
    aero_test::reset_lists();
    // A look-up after the reset must return null and log the name instead of failing on the
    // missing records.
    EXPECT_EQ(atv::get_rotor("any"), nullptr);
    EXPECT_EQ(log.count("*** ERROR *** Aero rotor any not found"), 1);
}

TEST_F(AeroBlock, NewRecordsHoldTheirInitialValues) {
    // Calls the append functions directly, so the values checked are those of a new record before
    // a reader has touched it.
    atv::new_rotor(atv::rotors_gl);
    atv::new_aeinp(atv::aeinps_gl);
    ASSERT_EQ(atv::rotors_gl->nrotor, 1);
    EXPECT_EQ(rot().no_sec_rotation, 1);
    EXPECT_EQ(rot().radius, 0.0);
    EXPECT_FALSE(rot().blade.allocated());
    EXPECT_EQ(in().only_one_nw_function, 1);
    EXPECT_FALSE(in().distribution);
}

}  // namespace
