// Damaged structure input: counts that no file could fill, cross-section
// quantities that cannot be negative, refused lines that name their word, and
// blank names. Each ends the run with exit status 1 and a line naming the
// cause (never an abort, an exhausted memory or a line that stops where the
// name should stand).
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "model/genout/input_tools.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_calls.h"
#include "model/topologi/topologi_constraint_dll.h"
#include "model/topologi/topologi_input_checks.h"
#include "model/topologi/topologi_mainbody.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_timoschenko.h"
#include "model/topologi/topologi_visualization_profile.h"
#include "utils/io/units.h"
#include "structure_test_support.h"
#include "topologi_test_support.h"

namespace {

using topologi_test::captured_log;
using topologi_test::in_folder;
using topologi_test::snippet_reader;

class DamagedStructure : public topologi_test::topologi_fixture {
protected:
    // Reads the snippet (its first line the sub-block's begin line) with the
    // reader in a child process, which must end with exit status 1; the log
    // then holds each of `lines`, in this order.
    template <class Reader>
    void expect_stop(const std::string& text, Reader reader, const std::vector<std::string>& lines) {
        captured_log log(dir);
        EXPECT_EXIT(
            {
                in_folder here(dir.path());
                snippet_reader r(dir.write("m.wmx", text));
                reader(r.mf);
            },
            ::testing::ExitedWithCode(1), "");
        topologi_test::expect_lines_in_order(log.text(), lines);
    }
};

void read_c2def(masterfile_type*& mf) {
    c2def_input_type c2;
    topologi_c2def::c2_def_input(mf, c2, "blade1");
}
void read_damping(masterfile_type*& mf) {
    damping_input_type d;
    topologi_timoschenko::damping_input(mf, d, "blade1");
}
void read_profile(masterfile_type*& mf) {
    topologi_visualization_profile::visualization_profile_input_type vp;
    topologi_visualization_profile::visualization_profile_input(mf, vp);
}
void read_dll(masterfile_type*& mf) {
    constraint_dll_type r;
    topologi_constraint_dll::constraint_dll_input(mf, r);
}
void read_sections(masterfile_type*& mf) {
    timoschenko_input_type ti;
    topologi_timoschenko::timoschenko_input(mf, ti);
}

// A count of entries larger than the lines after it used to size its list
// at once (std::bad_alloc, an abort) or to end on a line that did not name
// it; now the entries are gathered as their lines come and the count is
// named with the lines that followed it.
TEST_F(DamagedStructure, CountBeyondTheLinesThatFollowIsNamed) {
    using reader_fn = void (*)(masterfile_type*&);
    struct count_case {
        std::string text;
        reader_fn reader;
        std::vector<std::string> lines;
    } cases[] = {
        {"begin c2_def ;\n nsec 2147483647 ;\n sec 1 0 0 0 0 ;\n sec 2 0 0 1 0 ;\nend c2_def ;\n", read_c2def,
         {"*** ERROR *** In c2_def of main body blade1, nsec 2147483647 at line 2 of ",
          "m.wmx is more than the 3 lines that follow in the model file can hold (one sec line per section)",
          "*** ERROR *** Not all needed topologi_c2def_input commands present - error"}},
        // The count of the last nsec line is the one that counts.
        {"begin c2_def ;\n nsec 2 ;\n nsec 400000000 ;\n sec 1 0 0 0 0 ;\nend c2_def ;\n", read_c2def,
         {"nsec 400000000 at line 3 of ", "is more than the 2 lines that follow"}},
        {"begin damping_posdef_distributed ;\n nsec 2147483647 ;\n sec 0 1 1 1 ;\n sec 1 1 1 1 ;\nend ;\n",
         read_damping,
         {"*** ERROR *** In damping_posdef_dist element data of main body blade1, nsec 2147483647 at line 2 of ",
          "is more than the 3 lines that follow in the model file can hold (one sec line per section)",
          "*** ERROR *** Not all needed damping_posdef_dist commands present - error"}},
        {"begin damping_posdef_distributed ;\n nsec 0 ;\nend ;\n", read_damping,
         {"*** ERROR *** In damping_posdef_dist element data of main body blade1, nsec 0 at line 2 of ",
          "is less than 1", "*** ERROR *** Not all needed damping_posdef_dist commands present - error"}},
        {"begin visualization_profile ;\n type cylinder ;\n nsec 2000000000 ;\n sec 1 2 ;\nend ;\n", read_profile,
         {"*** ERROR *** In visualization_profile, nsec 2000000000 at line 3 of ",
          "is more than the 2 lines that follow in the model file can hold (one sec line per section)",
          "*** ERROR *** Not all needed visualization_profile commands present - error"}},
        {"begin dll ;\n filename user.so ;\n neq 1 ;\n nbodies 2147483647 ;\n mbdy_node tower 1 ;\nend ;\n", read_dll,
         {"*** ERROR *** In constraint dll, nbodies 2147483647 at line 4 of ",
          "is more than the 2 lines that follow in the model file can hold (one mbdy_node line per body)",
          "*** ERROR *** Not all needed dll constraint commands present - error"}},
        {"begin dll ;\n neq 1 ;\n nbodies -2 ;\nend ;\n", read_dll,
         {"*** ERROR *** In constraint dll, nbodies -2 at line 3 of ", "is less than 0",
          "*** ERROR *** Not all needed dll constraint commands present - error"}},
        {"begin dll ;\n neq 1 ;\n nesys 1000000000 ;\n esys_node ctrl 1 ;\nend ;\n", read_dll,
         {"*** ERROR *** In constraint dll, nesys 1000000000 at line 3 of ",
          "(one esys_node line per external system)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expect_stop(c.text, c.reader, c.lines);
    }
}

// A cross-section table whose row count is beyond the lines of the file is
// named after the row that ran out.
TEST_F(DamagedStructure, RowCountBeyondTheCrossSectionFile) {
    std::ostringstream o;
    o << "#1\n$1 2147483647\n";
    for (int r = 0; r < 3; ++r) {
        o << r;
        for (int c = 2; c <= 19; ++c) o << " 1";
        o << "\n";
    }
    o << "#2\n$1 2\n";
    dir.write("blade.dat", o.str());
    expect_stop("begin timoschenko_input ;\n filename blade.dat ;\n set 1 1 ;\nend ;\n", read_sections,
                {"*** ERROR *** Row 4 cut short in datafile blade.dat Line nr: 6",
                 "*** ERROR *** The number of rows of set #1 $1 2147483647 at line 2 of datafile blade.dat is more "
                 "than the 5 lines that follow in the file can hold (each row starts a line)"});
    // A header without a readable count names what stands there.
    dir.write("blade.dat", "#1\n$1 many\n" + o.str().substr(o.str().find('0')));
    expect_stop("begin timoschenko_input ;\n filename blade.dat ;\n set 1 1 ;\nend ;\n", read_sections,
                {"*** ERROR *** The header of set #1 $1 in datafile blade.dat Line nr: 2 holds \"many\" where the "
                 "number of rows should stand",
                 "Error reading parameters"});
}

// The lines that follow the current one, in the file and in the files it was
// included from; unknown when an included file follows.
TEST_F(DamagedStructure, LinesThatFollowInTheModelInput) {
    // The last line has no line end; the first is read.
    snippet_reader r(dir.write("a.wmx", "begin c2_def ;\n nsec 3 ;\n\n sec 1 0 0 0 0 ;\nend"));
    EXPECT_EQ(units::lines_after(r.main.unit), 4);
    EXPECT_EQ(input_tools::lines_left(r.mf), 4);
    // The reading position is kept.
    std::string line;
    ASSERT_EQ(units::read_line(r.main.unit, line), 0);
    EXPECT_EQ(line, " nsec 3 ;");

    snippet_reader inc(dir.write("b.wmx", "begin c2_def ;\n nsec 3 ;\n  Continue_In_File c.wmx ;\nend c2_def ;\n"),
                       97603);
    EXPECT_EQ(units::lines_after(inc.main.unit), 3);
    EXPECT_EQ(input_tools::lines_left(inc.mf), -1);
    // A comment line that mentions an included file includes none.
    snippet_reader comment(dir.write("d.wmx", "begin c2_def ;\n; continue_in_file c.wmx ;\nend c2_def ;\n"), 97604);
    EXPECT_EQ(input_tools::lines_left(comment.mf), 2);
}

// A c2_def whose sections come from an included file reads as before: the
// count is not held against the lines of the including file alone.
TEST_F(DamagedStructure, SectionsInAnIncludedFileAreCounted) {
    in_folder here(dir.path());
    dir.write("secs.inc", "sec 1 0 0 0 0 ;\nsec 2 0 0 1 0 ;\nsec 3 0 0 3 0 ;\nexit ;\n");
    snippet_reader r(dir.write("m.wmx", "begin c2_def ;\n nsec 3 ;\n continue_in_file secs.inc ;\nend c2_def ;\n"));
    c2def_input_type c2;
    captured_log log(dir);
    topologi_c2def::c2_def_input(r.mf, c2, "tower");
    ASSERT_EQ(c2.nsec, 3);
    EXPECT_EQ(c2.sec(3).z, 3.0);
    EXPECT_EQ(log.count("ERROR"), 0) << log.text();
}

// ---- Cross-section quantities that cannot be negative ----------------------------

// A classic row at z with every column 1 except column `col`, which holds v.
std::string classic_row(double z, int col = 0, double v = 0.0) {
    std::ostringstream o;
    o << z;
    for (int c = 2; c <= 19; ++c) o << ' ' << (c == col ? v : 1.0);
    return o.str();
}
// A fully populated row likewise (30 columns).
std::string fpm_row(double z, int col = 0, double v = 0.0) {
    std::ostringstream o;
    o << z;
    for (int c = 2; c <= 30; ++c) o << ' ' << (c == col ? v : 1.0);
    return o.str();
}

TEST_F(DamagedStructure, NegativeSectionQuantityIsRefusedWithItsColumn) {
    struct sign_case {
        bool fpm;
        int col;
        const char* what;
    } refused[] = {
        {false, 2, "mass per length"},
        {false, 5, "radius of gyration ri_x"},
        {false, 6, "radius of gyration ri_y"},
        {false, 9, "modulus of elasticity E"},
        {false, 10, "shear modulus G"},
        {false, 11, "area moment of inertia Ix"},
        {false, 12, "area moment of inertia Iy"},
        {false, 13, "torsion constant K"},
        {false, 14, "shear factor kx"},
        {false, 15, "shear factor ky"},
        {false, 16, "area A"},
        {true, 2, "mass per length"},
        {true, 6, "radius of gyration ri_y"},
        {true, 10, "stiffness K11"},
        {true, 16, "stiffness K22"},
        {true, 21, "stiffness K33"},
        {true, 25, "stiffness K44"},
        {true, 28, "stiffness K55"},
        {true, 30, "stiffness K66"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(std::string(c.what) + (c.fpm ? " (fully populated)" : " (classic)"));
        auto row = c.fpm ? fpm_row : classic_row;
        // Row 2 of the set, on line 5 of the file, holds the negative value.
        dir.write("st.dat", "title\n#1\n$1 3\n" + row(0, 0, 0) + "\n" + row(1, c.col, -2.5) + "\n" + row(2, 0, 0) +
                                "\n");
        expect_stop(std::string("begin timoschenko_input ;\n filename st.dat ;\n") + (c.fpm ? " fpm 1 ;\n" : "") +
                        " set 1 1 ;\nend ;\n",
                    read_sections,
                    {"*** ERROR *** Negative " + std::string(c.what) + " in datafile st.dat Line nr: 5, set #1 $1 row 2 "
                     "column " + std::to_string(c.col) + ":",
                     "-2.5"});
    }
}

// Offsets, the structural pitch and the off-diagonal stiffness may be
// negative, and every column may be zero: such tables load.
TEST_F(DamagedStructure, SignedAndZeroColumnsStillLoad) {
    in_folder here(dir.path());
    const struct {
        bool fpm;
        int col;
        double v;
    } kept[] = {{false, 3, -0.4}, {false, 4, -0.4}, {false, 7, -0.2}, {false, 8, -0.2}, {false, 17, -8.0},
                {false, 18, -0.1}, {false, 19, -0.1}, {false, 16, 0.0},  {false, 2, 0.0},   {true, 11, -3.0},
                {true, 7, -5.0},  {true, 9, -0.3},  {true, 10, 0.0}};
    for (const auto& c : kept) {
        auto row = c.fpm ? fpm_row : classic_row;
        dir.write("st.dat", "#1\n$1 2\n" + row(0, c.col, c.v) + "\n" + row(1, c.col, c.v) + "\n");
        captured_log log(dir);
        snippet_reader r(dir.write("m.wmx", std::string("begin timoschenko_input ;\n filename st.dat ;\n") +
                                               (c.fpm ? " fpm 1 ;\n" : "") + " set 1 1 ;\nend ;\n"));
        timoschenko_input_type ti;
        topologi_timoschenko::timoschenko_input(r.mf, ti);
        EXPECT_EQ(ti.nrow, 2) << c.col;
        EXPECT_EQ(log.count("ERROR"), 0) << c.col << log.text();
    }
}

// A decimal comma in a row of a cross-section file gives one warning that
// names the file and the line (the first such line), however many rows hold
// one.
TEST_F(DamagedStructure, DecimalCommaInACrossSectionFileIsWarnedOnce) {
    in_folder here(dir.path());
    dir.write("st.dat", "#1\n$1 3\n" + classic_row(0) + "\n1 1,5 " + classic_row(1).substr(2) + "\n2 2,5 " +
                            classic_row(2).substr(2) + "\n");
    captured_log log(dir);
    snippet_reader r(dir.write("m.wmx", "begin timoschenko_input ;\n filename st.dat ;\n set 1 1 ;\nend ;\n"));
    timoschenko_input_type ti;
    topologi_timoschenko::timoschenko_input(r.mf, ti);
    EXPECT_EQ(log.count("*** WARNING ***"), 1) << log.text();
    EXPECT_EQ(log.count("A comma \",\" stands between two digits in file st.dat line nr. 4 (\"1,5\")"), 1)
        << log.text();
}

// ---- Refused lines name their word -------------------------------------------------

TEST_F(DamagedStructure, RefusedLineNamesTheWordAndWhatItTakes) {
    using reader_fn = void (*)(masterfile_type*&);
    struct word_case {
        std::string text;
        reader_fn reader;
        std::vector<std::string> lines;
    } cases[] = {
        {"begin c2_def ;\n nsec 2 ;\n nsex 3 ;\nend ;\n", read_c2def,
         {topologi_test::command_line_error_at(3),
          "*** ERROR *** \"nsex\" is not a command of the c2_def sub-block of main body blade1 (nsec, sec or end "
          "expected)"}},
        {"begin damping_posdef_distributed ;\n nsec 2 ;\n sex 0 1 1 1 ;\nend ;\n", read_damping,
         {topologi_test::command_line_error_at(3), "*** ERROR *** \"sex\" is not a command of the "
                                                   "damping_posdef_dist element data of main body blade1"}},
        {"begin timoschenko_input ;\n filenam st.dat ;\nend ;\n", read_sections,
         {topologi_test::command_line_error_at(2),
          "*** ERROR *** \"filenam\" is not a command of the timoschenko_input sub-block (filename, fpm, "
          "mass_scale_method, var_element, set or end expected)"}},
        {"begin timoschenko_input ;\n filename ;\n set 1 1 ;\nend ;\n", read_sections,
         {"*** ERROR ***  opening timoschenko data file (blank: no file name given) - ERROR"}},
        {"begin timoschenko_input ;\n filename ;\n fpm 1 ;\n set 1 1 ;\nend ;\n", read_sections,
         {"*** ERROR *** Error opening timoschenko data file (blank: no file name given)"}},
        {"begin visualization_profile ;\n type sphere ;\nend ;\n", read_profile,
         {"type not recognized", "*** ERROR *** \"sphere\" is not a visualization_profile type (cylinder, cube or "
                                 "blade expected)"}},
        {"begin visualization_profile ;\n typ cube ;\nend ;\n", read_profile,
         {topologi_test::command_line_error_at(2), "*** ERROR *** \"typ\" is not a command of the "
                                                   "visualization_profile sub-block"}},
        {"begin dll ;\n nbody 2 ;\nend ;\n", read_dll,
         {"*** ERROR ***  in command line            2",
          "*** ERROR *** \"nbody\" is not a command of the dll constraint sub-block"}},
        {"begin dll ;\n nbodies 1 ;\n mbdy_node tower 1 ;\n mbdy_node blade1 2 ;\nend ;\n", read_dll,
         {"*** ERROR ***  in command line            4",
          "*** ERROR *** More mbdy_node lines than the count 1 given before the first of them"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expect_stop(c.text, c.reader, c.lines);
    }
}

// A structure block that the model file ends inside says so.
TEST_F(DamagedStructure, StructureBlockWithoutItsEndLine) {
    structure_test::reset_structure();
    expect_stop("begin new_wmx_structure ;\n beam_output_file_name beams.dat ;\n", topologi_calls::topologi_input,
                {"*** ERROR *** The model file ends inside the structure block (its end line is missing)",
                 "*** ERROR ***  in command line "});
    structure_test::reset_structure();
}

TEST_F(DamagedStructure, RefusedMainBodyLineNamesTheWord) {
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"node_distribution even 5", "*** ERROR *** \"even\" is not a node_distribution (uniform or c2_def expected)"},
        {"body_distribution manual", "*** ERROR *** \"manual\" is not a body_distribution (auto or auto_old expected)"},
        {"nodes 5", "*** ERROR *** \"nodes\" is not a command of the main_body block of main body tower (name, type,"},
        {"name tower tower2", "*** ERROR *** The name line of a main body takes one name, \"tower\" is followed by "
                              "\"tower2\""},
        {"nbodies 0", "*** ERROR *** nbodies 0 of main body tower is less than 1 (one body or more expected)"},
        {"nbodies -3", "*** ERROR *** nbodies -3 of main body tower is less than 1"},
        {"node_distribution uniform 2000000000",
         "*** ERROR *** node_distribution uniform 2000000000 of main body tower is more than the 10000 nodes a uniform "
         "distribution may have"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string text = std::string("begin main_body ;\n name tower ;\n ") + c.line + " ;\nend ;\n";
        expect_stop(
            text,
            [](masterfile_type*& mf) {
                topologi_typesnvars::main_body_input_type mb;
                topologi_mainbody::topologi_main_body_input(mf, mb);
            },
            {c.why, "*** ERROR *** Error in command line  3  Masterfile name: "});
    }
}

// A look-up by a blank main-body name says that the name is blank.
TEST_F(DamagedStructure, BlankMainBodyNameIsSaidToBeBlank) {
    captured_log log(dir);
    EXPECT_EXIT(topologi_mainbody_typesnvars::get_main_body_input_by_name(""), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(log.count("*** ERROR *** Main body not found, name: (blank: no name given)"), 1) << log.text();
    EXPECT_EQ(topologi_mainbody_typesnvars::shown_name("blade1"), "blade1");
}

}  // namespace
