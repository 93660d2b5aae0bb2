/*
 * Checks how the lines of a main-body block become a stored main body, and which errors stop the
 * run. The first half hands lines straight to the sub-block reader, with a filled-in source body
 * in slot 1 to copy from. The second half sends whole blocks, with centre lines and a
 * cross-section file, through the structure reader. Both leave their results in the shared
 * structure input, so the fixtures reset it around each test and the tests pick bodies from it by
 * input order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "model/general/global_vars.h"
#include "model/topologi/topologi_calls.h"
#include "model/topologi/topologi_mainbody.h"
#include "model/topologi/topologi_timoschenko_types.h"
#include "model/topologi/topologi_visualization_profile.h"
#include "model/topologi/topologi_c2def.h"
#include "structure_test_support.h"
#include "utils/utils/string_utils.h"

namespace {

using structure_test::at_line;
using structure_test::captured_log;
using structure_test::read_snippet;
using structure_test::scratch_dir;
using topologi_typesnvars::main_body_input_type;

// Main bodies read by the sub-block reader in these tests are copies of a
// source main body that the test puts in the list, so that no centre line or
// cross-section file is needed.
class MainBody : public ::testing::Test {
protected:
    // Entry 1 carries what the check at the end of a block asks for: name, type, body and node
    // counts, centre line and cross-section input. A block that copies it therefore passes that
    // check without further lines, and a test needs to write just the lines it is about.
    void SetUp() override {
        structure_test::reset_structure();
        topologi_typesnvars::structure_input = std::make_unique<topologi_typesnvars::structure_input_type>();
        auto& s = *topologi_typesnvars::structure_input;
        topologi_calls::inc_main_body(s);
        main_body_input_type& b1 = s.main_body(1);
        b1.name = "b1";
        b1.type = "timoschenko";
        b1.nbodies = 2;
        b1.node_distribution = "c2_def";
        b1.nnodes = 8;
        b1.c2def_input = std::make_shared<c2def_input_type>();
        b1.c2def_input->nsec = 8;
        b1.timoschenko_input = std::make_shared<timoschenko_input_type>();
        b1.gravity = 9.81;
        // Six different values, so that a copy that mixes up or drops a position shows.
        b1.damping = fixed_array<double, 6>{1, 2, 3, 4, 5, 6};
        b1.damp_type = "kbw";
        // The call raises nconc_mass to 1 and makes room for the entry, so it has to come before
        // conc_mass(1) is written.
        topologi_mainbody::inc_conc_mass_array(b1.conc_mass, b1.nconc_mass);
        b1.conc_mass(1).mass = 50.0;
    }
    void TearDown() override { structure_test::reset_structure(); }

    // Reads the lines as the sub-block of a new main body; returns it.
    main_body_input_type& read(const std::string& lines) {
        auto& s = *topologi_typesnvars::structure_input;
        // The entry is added before its lines are read. It therefore already stands in the list
        // when a copy_main_body line searches there, and the search has to leave it out.
        topologi_calls::inc_main_body(s);
        main_body_input_type& mb = s.main_body(s.nmain_body);
        read_snippet(dir, lines, [&](masterfile_type*& mf) { topologi_mainbody::topologi_main_body_input(mf, mb); });
        return s.main_body(s.nmain_body);
    }
    const main_body_input_type& source() const { return topologi_typesnvars::structure_input->main_body(1); }
    scratch_dir dir;
};

TEST_F(MainBody, CopyTakesEveryValueOfItsSourceAndKeepsItsName) {
    captured_log log(dir);
    const main_body_input_type& b2 = read("name b2 ;\ncopy_main_body b1 ;\nend main_body ;\n");
    EXPECT_EQ(b2.name, "b2");
    EXPECT_EQ(b2.copy_name, "b1");
    EXPECT_EQ(b2.type, "timoschenko");
    EXPECT_EQ(b2.nbodies, 2);
    EXPECT_EQ(b2.nnodes, 8);
    // Equal pointers: the copy shares the centre-line input with its source instead of duplicating
    // it.
    EXPECT_EQ(b2.c2def_input, source().c2def_input);
    EXPECT_EQ(b2.gravity, 9.81);
    EXPECT_EQ(b2.damping(6), 6.0);
    EXPECT_EQ(b2.damp_type, "kbw");
    ASSERT_EQ(b2.nconc_mass, 1);
    EXPECT_EQ(b2.conc_mass(1).mass, 50.0);
    const auto lines = log.lines();
    // Two lines and no more: the copied damping type kbw is not blank, so the note about missing
    // damping must stay away.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], " Reading data of main body : b2");
    EXPECT_EQ(lines[1], " Topologi main body b2 commands read with succes");
}

TEST_F(MainBody, LinesAfterTheCopyChangeOnlyTheCopy) {
    // The copy line acts at its place in the block: it overwrites what came before it, apart from
    // the name, and later lines change the result.
    const main_body_input_type& b2 = read("nbodies 5 ;\n"
                                          "copy_main_body b1 ;\n"
                                          "name b2 ;\n"
                                          "gravity 1.5 ;\n"
                                          "gravity 3.5 ;\n"
                                          "concentrated_mass 2 0 0 0 10 1 1 1 ;\n"
                                          "damping_aniso 6 5 4 3 2 1 ;\n"
                                          "end ;\n");
    EXPECT_EQ(b2.name, "b2");  // a name after the copy line names the copy
    EXPECT_EQ(b2.nbodies, 2);  // a line before the copy is overwritten by it
    // Of two gravity lines the later one counts.
    EXPECT_EQ(b2.gravity, 3.5);
    // The mass line adds to the copied list: one mass from b1 and one of its own make 2.
    EXPECT_EQ(b2.nconc_mass, 2);
    EXPECT_EQ(b2.damp_type, "ani");
    EXPECT_EQ(b2.damping(1), 6.0);
    // Plain values and the mass list must be separate from those of the source. The array size is
    // checked besides the counter, because growing a shared array would leave the counter of b1 at
    // 1 and still change its storage.
    EXPECT_EQ(source().gravity, 9.81);
    EXPECT_EQ(source().nconc_mass, 1);
    EXPECT_EQ(source().conc_mass.size(1), 1);
    EXPECT_EQ(source().damp_type, "kbw");
    EXPECT_EQ(source().damping(1), 1.0);
}

TEST_F(MainBody, CopyFindsOnlyEarlierMainBodies) {
    // b2 is already listed under this name when its copy line is read. Finding it would make the
    // block copy itself, so the run has to stop.
    auto itself = [&] { read("name b2 ;\ncopy_main_body b2 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(itself(), "*** ERROR *** Main body not found, name: b2", "\n1\n");
    // A repeated name is accepted; a copy by that name finds the earlier one.
    read("name b1 ;\ncopy_main_body b1 ;\ngravity 2 ;\nend ;\n");
    // Two earlier entries are named b1, with gravity 9.81 and 2. The first match is taken, hence
    // 9.81.
    const main_body_input_type& b3 = read("name b3 ;\ncopy_main_body b1 ;\nend ;\n");
    EXPECT_EQ(b3.gravity, 9.81);
}

// A mass line takes 8 parameters (node, three offsets, mass, three inertias) or 11, with three
// inertia products added; left out, these are zero. The node word last stands for the node count
// known at that moment, so the uniform line has to come first. Mass 1 arrives with the copy, which
// makes the two lines here masses 2 and 3.
TEST_F(MainBody, ConcentratedMasses) {
    const main_body_input_type& b = read("name b2 ;\ncopy_main_body b1 ;\n"
                                         "node_distribution uniform 11 ;\n"
                                         "concentrated_mass last 0 0 0 100 1 1 1 ;\n"
                                         "concentrated_mass 3.7 0.1 0.2 0.3 40 4 5 6 7 8 9 ;\n"
                                         "end ;\n");
    EXPECT_EQ(b.nnodes, 11);
    ASSERT_EQ(b.nconc_mass, 3);
    const auto& last = b.conc_mass(2);
    EXPECT_EQ(last.node, 11);
    EXPECT_EQ(last.offset, (vec3{0.0, 0.0, 0.0}));
    EXPECT_EQ(last.mass, 100.0);
    EXPECT_EQ(last.inertia, (vec3{1.0, 1.0, 1.0}));
    EXPECT_EQ(last.inertia_product, (vec3{0.0, 0.0, 0.0}));
    const auto& full = b.conc_mass(3);
    // The node number may be written as a real number and is cut, not rounded: 3.7 gives 3.
    EXPECT_EQ(full.node, 3);
    EXPECT_EQ(full.offset, (vec3{0.1, 0.2, 0.3}));
    EXPECT_EQ(full.mass, 40.0);
    EXPECT_EQ(full.inertia, (vec3{4.0, 5.0, 6.0}));
    EXPECT_EQ(full.inertia_product, (vec3{7.0, 8.0, 9.0}));
}

TEST_F(MainBody, ConcentratedMassErrorsStop) {
    // Ten parameters: two of the three inertia products are given, which fits neither accepted
    // length.
    auto ten = [&] { read("name b2 ;\ncopy_main_body b1 ;\nconcentrated_mass 2 0 0 0 10 1 1 1 7 8 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(ten(), "*** ERROR *** in concentrated_mass number of parameters (8 or 11 needed!)",
                          "*** ERROR *** Error in command line  3  Masterfile name: ", "\n1\n");
    // Without a copy line or a node_distribution line the new body has no node count for last to
    // refer to.
    auto last_unknown = [&] { read("name b2 ;\nconcentrated_mass last 0 0 0 1 1 1 1 ;\nend ;\n"); };
    EXPECT_STRUCTURE_STOP(last_unknown(),
                          "*** ERROR *** In concentrated node : Last node is requested but not defined yet",
                          "Error in command line  2  Masterfile name: ");
    // With c2_def the node count comes from the centre line, which has not been read at this
    // point. The block needs no end line, as the run stops before it would be reached.
    auto c2_def = [&] { read("name b2 ;\nnode_distribution c2_def ;\nconcentrated_mass last 0 0 0 1 1 1 1 ;\n"); };
    EXPECT_STRUCTURE_STOP(c2_def(), "Last node is requested but not defined yet");
}

// The copied type is kbw and the first damping line sets 1 to 6, so the second line has to replace
// the code as well as the coefficients. For the plain damping keyword the code is kbw before and
// after, and just the reversed coefficients show that its second line was taken.
TEST_F(MainBody, DampingLinesTheLastOneWins) {
    const struct {
        const char* keyword;
        const char* code;
    } cases[] = {{"damping", "kbw"},
                 {"damping_posdef", "pos"},
                 {"damping_aniso", "ani"},
                 {"damping_aniso_v2", "an2"},
                 {"damping_stiffprop", "stf"}};
    for (const auto& c : cases) {
        const main_body_input_type& b = read(std::string("name b2 ;\ncopy_main_body b1 ;\ndamping 1 2 3 4 5 6 ;\n") +
                                             c.keyword + " 6 5 4 3 2 1 ;\nend ;\n");
        EXPECT_EQ(b.damp_type, c.code) << c.keyword;
        EXPECT_EQ(b.damping, (fixed_array<double, 6>{6, 5, 4, 3, 2, 1})) << c.keyword;
    }
}

// The type follows from a 32-bit integer in the first four bytes of the file: 1 gives fie and 2
// gives fib. Another number, a file that is too short and a missing file leave the copied kbw in
// place. The file name is stored in all five cases, whether or not the file could be used.
TEST_F(MainBody, DampingFiles) {
    captured_log log(dir);
    auto damping_file = [&](const std::string& name, std::int32_t format) {
        // The stream is a temporary, so the file is closed at the end of this statement and
        // complete before the reader opens it.
        std::ofstream(dir.file(name), std::ios::binary).write(reinterpret_cast<const char*>(&format), 4);
        return dir.file(name);
    };
    const std::string fie = damping_file("fie.bin", 1);
    const std::string fib = damping_file("fib.bin", 2);
    const std::string odd = damping_file("odd.bin", 7);
    // Two bytes, too few for the format number.
    const std::string short_file = dir.write("short.bin", "ab");
    const struct {
        std::string name;
        const char* code;
    } cases[] = {{fie, "fie"}, {fib, "fib"}, {odd, "kbw"}, {short_file, "kbw"}, {dir.file("none.bin"), "kbw"}};
    for (const auto& c : cases) {
        // The quotes let the path reach the reader with its capitals, which the comparison of the
        // stored name relies on.
        const main_body_input_type& b =
            read("name b2 ;\ncopy_main_body b1 ;\ndamping_file '" + c.name + "' ;\nend ;\n");
        EXPECT_EQ(b.damp_type, c.code) << c.name;
        ASSERT_TRUE(b.damp_file) << c.name;
        EXPECT_EQ(*b.damp_file, c.name);
    }
    // The unknown number and the short file make two. The missing file gets the warning below
    // instead.
    EXPECT_EQ(log.count(" *** ERROR *** Damping file format unknown"), 2);
    EXPECT_EQ(log.count(" *** WARNING *** Damping file '" + dir.file("none.bin") + "' not found"), 1);
}

// Unquoted, the name comes lower-cased from the line reader: the file in a
// folder with capitals is found without regard to letter case, and the name
// is kept as the line gave it.
TEST_F(MainBody, DampingFileNamedInOtherLetterCase) {
    captured_log log(dir);
    std::filesystem::create_directories(dir.path() / "Fits");
    const std::int32_t format = 2;
    std::ofstream(dir.file("Fits/Blade_Damping.BIN"), std::ios::binary).write(reinterpret_cast<const char*>(&format), 4);
    const std::string written = dir.file("Fits/Blade_Damping.BIN");
    // On a file system that tells letter cases apart, the lower-cased path names no existing file.
    // Code fib shows that the right file was opened and its format number read.
    const main_body_input_type& b = read("name b2 ;\ncopy_main_body b1 ;\ndamping_file " + written + " ;\nend ;\n");
    EXPECT_EQ(b.damp_type, "fib");
    ASSERT_TRUE(b.damp_file);
    EXPECT_EQ(*b.damp_file, stringutils::string2lowercase(written));
    // Both the unknown-format error and the not-found warning contain these words, so a count of 0
    // rules out either.
    EXPECT_EQ(log.count("Damping file"), 0) << log.text();
}

TEST_F(MainBody, NoDampingIsNotedAtTheEnd) {
    captured_log log(dir);
    // A type of blanks counts as no damping. The copy takes the blanks over and the missing
    // damping file sets no type, so the note is due at the end of the block, once.
    topologi_typesnvars::structure_input->main_body(1).damp_type = "   ";
    read("name b2 ;\ncopy_main_body b1 ;\ndamping_file nowhere.bin ;\nend ;\n");
    EXPECT_EQ(log.count(" *** INFO *** No damping applied to main_body b2\n"), 1);
    // Missing damping is a note and not an error: the block still ends as successfully read.
    EXPECT_EQ(log.count("commands read with succes"), 1);
}

TEST_F(MainBody, PositiveDefiniteDampingRefusesTheFullyPopulatedModel) {
    // Set on the source before any copy is made, so that b2 and b3 both carry the flag.
    topologi_typesnvars::structure_input->main_body(1).timoschenko_input->fpm = 1;
    auto posdef = [&] { read("name b2 ;\ncopy_main_body b1 ;\ndamping_posdef 1 2 3 4 5 6 ;\nend ;\n"); };
    // The refusal makes the block count as incomplete, so the general message is expected along
    // with the specific one.
    EXPECT_STRUCTURE_STOP(posdef(),
                          "*** ERROR *** damping_posdef cannot be used with the Timoshenko FPM model. Use "
                          "damping_aniso_v2 or damping_aniso instead.",
                          "*** ERROR *** Not all needed topologi main body commands present - error", "\n1\n");
    // Another damping model is accepted with it.
    const main_body_input_type& b = read("name b3 ;\ncopy_main_body b1 ;\ndamping_aniso_v2 1 2 3 4 5 6 ;\nend ;\n");
    EXPECT_EQ(b.damp_type, "an2");
}

TEST_F(MainBody, DistributionsAndTheirErrors) {
    const main_body_input_type& b =
        read("name b2 ;\ncopy_main_body b1 ;\nbody_distribution AUTO_OLD ;\nnode_distribution uniform 5.9 ;\nend ;\n");
    // The value arrives lower-cased from the line reader, so AUTO_OLD is accepted and stored in
    // small letters.
    EXPECT_EQ(b.body_distribution, "auto_old");
    EXPECT_EQ(b.node_distribution, "uniform");
    EXPECT_EQ(b.nnodes, 5);  // cut toward zero
    auto body = [&] { read("name b2 ;\nbody_distribution even ;\n"); };
    EXPECT_STRUCTURE_STOP(body(), "*** ERROR *** Error in command line  2  Masterfile name: ");
    auto node = [&] { read("name b2 ;\nnode_distribution cosine ;\n"); };
    EXPECT_STRUCTURE_STOP(node(), "*** ERROR *** Error in command line  2  Masterfile name: ");
    // The word uniform is known but needs a count after it. The failed number read gives its own
    // message, which quotes the command.
    auto count = [&] { read("name b2 ;\nnode_distribution uniform ;\n"); };
    EXPECT_STRUCTURE_STOP(count(), "Error reading parameters in command line: node_distribution uniform");
}

TEST_F(MainBody, NameWithTwoValuesStops) {
    auto two = [&] { read("name b2 b3 ;\nend ;\n"); };
    // The keyword is counted too: name, b2 and b3 make 3 where 2 are expected.
    EXPECT_STRUCTURE_STOP(two(), "Expected 2 parameters, but received 3", "Error in command line  1  Masterfile name: ");
}

// The end line starts the check for needed commands. The second block gives name, type, body count
// and nodes and still fails, because centre line and cross-section input are needed as well.
TEST_F(MainBody, IncompleteBlocksStop) {
    const char* incomplete[] = {
        "end ;\n",                                                                    // no name
        "name b2 ;\ntype timoschenko ;\nnbodies 1 ;\nnode_distribution uniform 3 ;\nend ;\n",  // no sub-blocks
    };
    for (const char* text : incomplete) {
        auto run = [&] { read(text); };
        EXPECT_STRUCTURE_STOP(run(), "*** ERROR *** Not all needed topologi main body commands present - error",
                              "\n1\n")
            << text;
    }
}

TEST_F(MainBody, UnknownLinesStop) {
    // The sub-block is spelled c2_def, so the word without the underscore is unknown.
    auto begin = [&] { read("name b2 ;\nbegin c2def ;\n"); };
    EXPECT_STRUCTURE_STOP(begin(), "*** ERROR *** Unknown begin command in topologi main body. Line number: " +
                                       at_line(2) + "  Masterfile name: ");
    // The node count is set through node_distribution; nnodes is a field of the main body but no
    // command.
    auto word = [&] { read("name b2 ;\nnnodes 3 ;\n"); };
    EXPECT_STRUCTURE_STOP(word(), "*** ERROR *** Error in command line  2  Masterfile name: ");
    // A block without its end line runs into the end of the file, which is reported as an error in
    // the command line too.
    auto end_of_file = [&] { read("name b2 ;\n"); };
    EXPECT_STRUCTURE_STOP(end_of_file(), "End of file reached", "*** ERROR *** Error in command line");
}

// The call raises the count it is given by one and enlarges the list. Entries already filled in
// must survive this, and the new last entry must start with zero values.
TEST_F(MainBody, ConcentratedMassListGrows) {
    farray<topologi_typesnvars::conc_mass_input_type, 1> list;
    int n = 0;
    topologi_mainbody::inc_conc_mass_array(list, n);
    list(1).mass = 3.0;
    topologi_mainbody::inc_conc_mass_array(list, n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(list(1).mass, 3.0);
    EXPECT_EQ(list(2).mass, 0.0);
    EXPECT_EQ(list(2).node, 0);
}

}  // namespace

// ---- Whole main-body sub-blocks with centre lines and cross-section files,
// read through the structure block.

namespace {

using structure_test::literal;

// Builds a row of 19 columns: z and 100, then 14 columns that hold their own column number from 3
// to 16, then 0, 0.1 and 0.2.
std::string classic_row(double z) {
    std::string row = std::to_string(z) + " 100";
    for (int c = 3; c <= 16; ++c) row += " " + std::to_string(c);
    return row + " 0 0.1 0.2";
}

// A straight centre line with sections numbered from 1 and steps of -2 in the third coordinate:
// c2_def(3) has its points at 0, -2 and -4. The nsec line is written from the same argument as the
// loop bound, so the announced and the given number of sections agree.
std::string c2_def(int nsec) {
    std::string text = "    begin c2_def ;\n      nsec " + std::to_string(nsec) + " ;\n";
    for (int i = 1; i <= nsec; ++i) text += "      sec " + std::to_string(i) + " 0 0 " + std::to_string(-2 * (i - 1)) + " 0 ;\n";
    return text + "    end c2_def ;\n";
}

// The file name is relative, so it is found just while the working directory is the folder where
// MainBodyBlock writes st.dat.
const std::string cross_sections = "    begin timoschenko_input ;\n      filename st.dat ;\n      set 1 1 ;\n"
                                   "    end timoschenko_input ;\n";

// Starts with no main body to copy from, so each block has to bring its own centre line and
// cross-sections.
class MainBodyBlock : public ::testing::Test {
protected:
    void SetUp() override {
        structure_test::reset_structure();
        global_vars::global_vars_init();
        saved = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        // The 2 after $1 agrees with the two rows that follow, and the check of nrow depends on
        // it.
        dir.write("st.dat", "#1\n$1 2\n" + classic_row(0) + "\n" + classic_row(20) + "\n");
    }
    void TearDown() override {
        // The working directory belongs to the whole process. Without this step later tests would
        // start in the folder of this one.
        std::filesystem::current_path(saved);
        structure_test::reset_structure();
    }
    // The structure block of the given main-body sub-blocks.
    void read(const std::string& main_bodies) {
        // The text starts inside the structure block, so it has a closing line but no begin line.
        read_snippet(dir, main_bodies + "end new_wmx_structure ;\n",
                     [](masterfile_type*& mf) { topologi_calls::topologi_input(mf); });
    }
    const main_body_input_type& body(int i) const { return topologi_typesnvars::structure_input->main_body(i); }
    scratch_dir dir;
    std::filesystem::path saved;
};

std::string main_body(const std::string& name, const std::string& lines) {
    return "  begin main_body ;\n    name " + name + " ;\n" + lines + "  end main_body ;\n";
}

// Type and body count. A complete block also needs a node_distribution line, cross_sections and a
// centre line from c2_def.
const std::string required = "    type timoschenko ;\n    nbodies 2 ;\n";

TEST_F(MainBodyBlock, UniformNodesWithoutDamping) {
    captured_log log(dir);
    // The centre line has 3 points, but with a uniform distribution the node count is the 11 of
    // the line.
    read(main_body("tower", required + "    node_distribution uniform 11 ;\n" + cross_sections + c2_def(3)));
    ASSERT_EQ(topologi_typesnvars::structure_input->nmain_body, 1);
    const main_body_input_type& b = body(1);
    EXPECT_EQ(b.nnodes, 11);
    EXPECT_EQ(b.nbodies, 2);
    EXPECT_EQ(b.type, "timoschenko");
    ASSERT_TRUE(b.c2def_input);
    EXPECT_EQ(b.c2def_input->nsec, 3);
    ASSERT_TRUE(b.timoschenko_input);
    EXPECT_EQ(b.timoschenko_input->nrow, 2);
    // Gravity and damping file are optional. Left out, they stay unset, which differs from a
    // gravity of zero.
    EXPECT_FALSE(b.gravity);
    EXPECT_FALSE(b.damp_file);
    const std::string t = log.text();
    const auto reading = t.find(" Reading data of main body : tower\n");
    const auto no_damping = t.find(" *** INFO *** No damping applied to main_body tower\n");
    const auto read_ok = t.find(" Topologi main body tower commands read with succes\n");
    // Each text must be found before positions are compared: npos is the largest value, so a
    // missing last text would pass the order checks.
    ASSERT_NE(reading, std::string::npos);
    ASSERT_NE(no_damping, std::string::npos);
    ASSERT_NE(read_ok, std::string::npos);
    EXPECT_LT(reading, no_damping);
    EXPECT_LT(no_damping, read_ok);
}

TEST_F(MainBodyBlock, NodesOfTheCentreLineAndALaterCentreLineReplacesTheFirst) {
    // In both blocks node_distribution comes before the centre line, so the node count is filled
    // in when the centre line is read. For shaft it goes to 2 and then to 3, as the second centre
    // line takes over both the input and the count.
    read(main_body("tower", required + "    node_distribution c2_def ;\n" + cross_sections + c2_def(8)) +
         main_body("shaft", required + "    node_distribution c2_def ;\n" + c2_def(2) + cross_sections + c2_def(3)));
    EXPECT_EQ(body(1).nnodes, 8);
    EXPECT_EQ(body(2).nnodes, 3);
    EXPECT_EQ(body(2).c2def_input->nsec, 3);
}

TEST_F(MainBodyBlock, DistributedDampingTakesTheCodeAndKeepsTheCoefficients) {
    const std::string distributed = "    begin damping_distributed ;\n      nsec 2 ;\n      sec 0 0.001 0.001 0.001 ;\n"
                                    "      sec 1 0.002 0.002 0.002 ;\n    end damping_distributed ;\n";
    const std::string posdef = "    begin damping_posdef_distributed ;\n      nsec 2 ;\n      sec 0 1 1 1 ;\n"
                               "      sec 1 2 2 2 ;\n    end damping_posdef_distributed ;\n";
    const std::string lines = required + "    node_distribution uniform 3 ;\n" + cross_sections + c2_def(2) +
                              "    damping 1 2 3 4 5 6 ;\n    damping_aniso 6 5 4 3 2 1 ;\n";
    // Body a has the single-line damping, b adds one distributed sub-block and c adds both. Each
    // sub-block changes the type from what the lines before it set: ani to kbw in b, then on to
    // pos in c.
    read(main_body("a", lines) + main_body("b", lines + distributed) + main_body("c", lines + distributed + posdef));
    EXPECT_EQ(body(1).damp_type, "ani");
    EXPECT_EQ(body(1).damping, (fixed_array<double, 6>{6, 5, 4, 3, 2, 1}));
    EXPECT_FALSE(body(1).damping_input);
    EXPECT_EQ(body(2).damp_type, "kbw");
    // The six coefficients of the last damping line stay, although the type now comes from the
    // distributed input.
    EXPECT_EQ(body(2).damping, (fixed_array<double, 6>{6, 5, 4, 3, 2, 1}));
    ASSERT_TRUE(body(2).damping_input);
    EXPECT_EQ(body(2).damping_input->nsec, 2);
    EXPECT_EQ(body(3).damp_type, "pos");
    // The second sub-block gives 2.0 here and the first would give 0.002, so the later input has
    // replaced the earlier one.
    EXPECT_EQ(body(3).damping_input->sec(2).coef(1), 2.0);
}

TEST_F(MainBodyBlock, VisualizationProfileIsKeptWithItsMainBody) {
    read(main_body("tower", required + "    node_distribution uniform 3 ;\n" + cross_sections + c2_def(2) +
                                "    begin visualization_profile ;\n      type cylinder ;\n      nsec 2 ;\n"
                                "      sec 0 6 ;\n      sec 1 4 ;\n    end visualization_profile ;\n"));
    ASSERT_TRUE(body(1).visualization_profile_input);
    // Sections are counted from 1, so sec(2) is the line "sec 1 4", and param(2) is the second
    // number on it.
    EXPECT_EQ(body(1).visualization_profile_input->sec(2).param(2), 4.0);
}

TEST_F(MainBodyBlock, ThreeMainBodiesInInputOrder) {
    read(main_body("tower", required + "    node_distribution uniform 4 ;\n    gravity 9.8 ;\n" + cross_sections +
                                c2_def(2)) +
         main_body("shaft", required + "    node_distribution uniform 5 ;\n" + cross_sections + c2_def(2)) +
         main_body("blade1", required + "    node_distribution uniform 6 ;\n" + cross_sections + c2_def(2)));
    ASSERT_EQ(topologi_typesnvars::structure_input->nmain_body, 3);
    const auto* mbds = topologi_mainbody_typesnvars::mbds;
    // The shared pointer must refer to the list itself and not to a copy, so that an index means
    // the same main body through either.
    ASSERT_EQ(mbds, &topologi_typesnvars::structure_input->main_body);
    EXPECT_EQ((*mbds)(1).name, "tower");
    EXPECT_EQ((*mbds)(2).name, "shaft");
    EXPECT_EQ((*mbds)(3).name, "blade1");
    EXPECT_EQ((*mbds)(1).gravity, 9.8);
    // The gravity line of tower must not carry over to the next block.
    EXPECT_FALSE((*mbds)(2).gravity);
    EXPECT_EQ((*mbds)(3).nnodes, 6);
}

TEST_F(MainBodyBlock, MissingCentreLineOrCrossSectionsStops) {
    // Cross-sections are present and the profile is read without error, so the missing centre line
    // is what stops the run.
    auto profile_only = [&] {
        read(main_body("tower", required + "    node_distribution uniform 3 ;\n" + cross_sections +
                                    "    begin visualization_profile ;\n      type cylinder ;\n      nsec 2 ;\n"
                                    "      sec 0 6 ;\n      sec 1 4 ;\n    end visualization_profile ;\n"));
    };
    EXPECT_STRUCTURE_STOP(profile_only(), "visualization_profile read with succes",
                          "*** ERROR *** Not all needed topologi main body commands present - error", "\n1\n");
    // Positive definite damping without a cross-section input: only the
    // incomplete block is reported.
    auto posdef = [&] {
        read(main_body("tower", required + "    node_distribution uniform 3 ;\n" + c2_def(2) +
                                    "    damping_posdef 1 2 3 4 5 6 ;\n"));
    };
    // Both messages stand in one expected text, so nothing may come between them. A refusal of
    // damping_posdef printed there would break the match.
    EXPECT_STRUCTURE_STOP(posdef(), "topologi_c2def_inputs read with succes\n"
                                    " *** ERROR *** Not all needed topologi main body commands present - error\n1\n");
}

}  // namespace
