// The structure data files: the common header, the body initial data, beam,
// constraint, inertia and body eigenanalysis reports, the body matrix binary
// files and the element matrix file, each from bodies built by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/modules/structur.h"
#include "model/topologi/topologi_tools.h"
#include "structure_test_support.h"

namespace {

namespace fs = std::filesystem;
using structure_test::captured_log;
using structure_test::scratch_dir;

// The tests compare this rule as a whole line, so its length of 168 counts as much as its
// characters.
const std::string sep(168, '_');

// 09:05:03 on 16 December 2026.
std::tm fixed_time() {
    // Value initialisation zeroes the fields that are not set below. tm_year counts from 1900 and
    // tm_mon from 0, so month 11 is December and the header shows the date as 16:12.2026.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 16;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 3;
    return t;
}

// Binary mode keeps a carriage return as part of its line, so a report with other line ends would
// fail the comparisons. The newline that ends the last line adds no empty line, which is why the
// expected line counts have no extra one. A file that can't be opened gives an empty list.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The whole file in one string, including zero bytes, which the matrix files need. A file that
// can't be opened gives an empty string, so the tests check the size before they read numbers out
// of it.
std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The header of a report with these title lines at the fixed time.
std::vector<std::string> header(std::initializer_list<std::string> titles, const std::string& version = "") {
    // One title gives 7 lines and three titles give 9. The tests use these counts as the index of
    // the first line after the header, as in lines[7] and lines[9].
    std::vector<std::string> h{"Version ID : " + version, sep};
    h.insert(h.end(), titles.begin(), titles.end());
    h.insert(h.end(), {sep, "Time : 09:05:03", "Date : 16:12.2026", sep});
    return h;
}

// The first list is taken by value, so it can grow here and be returned while the caller's own
// list stays as it was.
std::vector<std::string> concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Numbers of a line cut into fields of width w after skip characters.
std::vector<double> fields(const std::string& line, std::size_t skip, std::size_t w, int n) {
    // Cutting by column instead of by blanks also works when two numbers touch. For example skip
    // 16, width 14 and n 7 read columns 16 to 113. A line too short for the fields makes substr or
    // stod throw, which fails the test.
    std::vector<double> out;
    for (int k = 0; k < n; ++k) out.push_back(std::stod(line.substr(skip + static_cast<std::size_t>(k) * w, w)));
    return out;
}

// Fixture for the report tests: a fresh structure, a scratch folder and a fixed clock for each
// test. The clock, the global variables and the error flag are shared by the whole process, so
// SetUp gives them known values and TearDown puts the clock back and clears the rest.
class StructureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The reset has to come before the init call, as it would otherwise wipe the values which
        // that call sets.
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        strc = structur_type{};
        // The clock is a replaceable function pointer. It is saved before it is overwritten so
        // that TearDown can restore it; with fixed_time in its place the time and date lines of a
        // header can be compared as text.
        saved_clock = topologi_tools::local_time;
        topologi_tools::local_time = fixed_time;
        // Cleared here and again in TearDown, because a test with refused body names leaves the
        // flag set and the next test must not start with it.
        quenmarglobals::error_flag = false;
    }
    void TearDown() override {
        topologi_tools::local_time = saved_clock;
        global_vars::global = global_vars::global_type{};
        quenmarglobals::error_flag = false;
    }

    // A body with the state vectors, orientation and frame mass block of a
    // body of nelem elements; the elements along body z, each of length l.
    body_type& add_body(const std::string& name, int nelem, double l = 1.0) {
        // Adding a body can move the records already in the list. The reference returned by this
        // helper therefore holds only until the next call; a test with several bodies finishes one
        // before it adds the next, or fetches it again with strc.body.
        structur::inc_body_array(strc);
        body_type& b = strc.body(strc.nbody);
        b.name = name;
        b.nelem = nelem;
        // Six flexible degrees of freedom per element, placed after the six of the body frame in
        // the state vectors. Two elements give nq = 12 and ntot = 18. The first three entries of
        // qall are the global position of the body's origin.
        b.nq = 6 * nelem;
        b.nr = 6;
        b.ntot = 6 + b.nq;
        b.qall.allocate(b.ntot);
        b.qalldot.allocate(b.ntot);
        b.amat.allocate(3, 3);
        // The identity matrix: the body axes lie along the global ones until a test changes the
        // diagonal.
        for (int i = 1; i <= 3; ++i) b.amat(i, i) = 1.0;
        b.mrr.allocate(6, 6);
        // A body without elements has nq = 0. The lower limit of 1 gives it small blocks that are
        // allocated, rather than blocks of size zero.
        b.mqr.allocate(std::max(b.nq, 1), 6);
        for (auto* m : {&b.mqq, &b.cqq, &b.kqq}) m->allocate(std::max(b.nq, 1), std::max(b.nq, 1));
        if (nelem > 0) b.elem.allocate(nelem);
        // Elements count from 1 and join end to end: element e starts at (e - 1) * l and r12 leads
        // to its far node. With l = 2 the first element runs from z = 0 to z = 2. The element axes
        // equal the body axes.
        for (int e = 1; e <= nelem; ++e) {
            element_geometry_type& g = b.elem(e).geometry;
            g.l = l;
            g.r1 = vec3{0.0, 0.0, (e - 1) * l};
            g.r12 = vec3{0.0, 0.0, l};
            for (int i = 1; i <= 3; ++i) g.local_vec(i, i) = 1.0;
        }
        return b;
    }
    // A point-like body of mass m at the global position p.
    body_type& add_point_mass(const std::string& name, double m, const vec3& p) {
        body_type& b = add_body(name, 0);
        // The mass goes on the three translation entries alone. The rotation and coupling entries
        // stay zero, which puts the centre of gravity at the body's origin, with no inertia of its
        // own about it.
        for (int i = 1; i <= 3; ++i) {
            b.qall(i) = p(i);
            b.mrr(i, i) = m;
        }
        return b;
    }

    structur_type strc;
    scratch_dir dir;
    // Null until SetUp stores the real clock here.
    std::tm (*saved_clock)() = nullptr;
};

// ---- Rounding -------------------------------------------------------------------------

TEST(StructureRoundup, FractionAboveTheToleranceRoundsUp) {
    // The fraction decides: 3.000000001 has 1e-9, under the tolerance, and stays 3, while
    // 3.00000002 has 2e-8 and becomes 4. The fraction of 2.00000001, once stored as a double, is
    // 9.99999993922529e-9, equal to the tolerance itself, and it stays 2. So the fraction must be
    // greater than the tolerance, not equal to it. A negative value also goes up, from -2.5 to -2.
    const struct {
        double x;
        int n;
    } cases[] = {{3.0, 3}, {3.5, 4}, {3.000000001, 3}, {3.00000002, 4}, {2.00000001, 2}, {0.0, 0}, {-2.5, -2}};
    for (const auto& c : cases) EXPECT_EQ(topologi_tools::roundup(c.x), c.n) << c.x;
    // The tolerance is 1e-8 in single precision, just below 1e-8.
    EXPECT_EQ(topologi_tools::roundup(9.99999993922529e-9), 0);
    // In double precision 1e-8 is slightly larger than the single precision tolerance, so this
    // value already rounds up.
    EXPECT_EQ(topologi_tools::roundup(1.0e-8), 1);
}

// ---- Common header ---------------------------------------------------------------------

TEST_F(StructureFiles, HeaderWithTimeDateAndBlankVersion) {
    const std::string f = dir.file("a/b/constraints.txt");
    // The blanks after the name stand for a padded text field. The report is read back under the
    // name without them, so they must not become part of the file name. With no constraints in the
    // structure the report is the header alone.
    topologi_tools::write_constraint_initial_data(strc, f + "      ");
    EXPECT_EQ(read_lines(f), header({"Constraint initial conditions in global coordinates"}));

    // The padding of the version is dropped as well, so the first line ends right after the last
    // digit.
    global_vars::global.version = "2.7.1   ";
    topologi_tools::write_constraint_initial_data(strc, f);
    EXPECT_EQ(read_lines(f)[0], "Version ID : 2.7.1");
}

TEST_F(StructureFiles, ExistingReportIsReplacedWhole) {
    // The old content is far longer than the new report. If the writer only wrote over the start
    // of the file, a tail of x characters would remain and both checks would catch it.
    const std::string f = dir.write("c.txt", std::string(5000, 'x') + "\n");
    topologi_tools::write_constraint_initial_data(strc, f);
    EXPECT_EQ(read_bytes(f).find('x'), std::string::npos);
    EXPECT_EQ(read_lines(f).size(), 7u);
}

TEST_F(StructureFiles, ReportThatCannotBeOpenedEndsTheRun) {
    const std::string f = dir.file("taken");
    fs::create_directory(f);  // a folder of the report's name
    // EXPECT_EXIT runs the call in a child process, so the exit with code 1 does not end the test
    // program. The text is a regular expression that is searched for in the error output, so the
    // message may go on after the file name.
    EXPECT_EXIT(topologi_tools::write_structure_inertia(strc, f), ::testing::ExitedWithCode(1),
                "Error opening out file " + f);
}

// The line names why the file could not be opened, and says so when the
// model gave no file name at all (it used to end where the name stands).
TEST_F(StructureFiles, ReportWithoutANameOrInAFolderNamesTheCause) {
    const std::string f = dir.file("taken");
    fs::create_directory(f);
    EXPECT_EXIT(topologi_tools::write_structure_inertia(strc, f), ::testing::ExitedWithCode(1),
                "Error opening out file " + f + ": is a folder");
    // The parentheses belong to the message and are escaped because the expected text is a regular
    // expression.
    EXPECT_EXIT(topologi_tools::write_structure_inertia(strc, ""), ::testing::ExitedWithCode(1),
                "Error opening out file \\(blank: no file name given\\)");
    // The element matrix file has no common header, yet it must fail with the same message as the
    // reports.
    EXPECT_EXIT(topologi_tools::write_element_matrices(strc, ""), ::testing::ExitedWithCode(1),
                "Error opening out file \\(blank: no file name given\\)");
}

// ---- Body initial data -------------------------------------------------------------------

TEST_F(StructureFiles, BodyInitialDataOfAUniformTower) {
    // 25 m, 25 t spread evenly along body z; body y and z along global -y and -z.
    body_type& b = add_body("tower", 2);
    // Elements of unequal length replace the 1 m ones from add_body. The nodes then lie at 0, 4.5
    // and 4.5 + 20.5 = 25 m along body z, so a mix-up between nodes would show in the node table.
    b.elem(1).geometry.r12 = vec3{0.0, 0.0, 4.5};
    b.elem(2).geometry.r1 = vec3{0.0, 0.0, 4.5};
    b.elem(2).geometry.r12 = vec3{0.0, 0.0, 20.5};
    // Together with the next line this is half a turn about x, a proper rotation. It makes the
    // sign visible: the node at 25 m along body z is reported at -25 m in global Z.
    b.amat(2, 2) = -1.0;
    b.amat(3, 3) = -1.0;
    const double m = 25000.0, l = 25.0, c = 12.5;
    for (int i = 1; i <= 3; ++i) b.mrr(i, i) = m;
    // Inertia of a slender rod about its end, m l^2 / 3 = 25000 * 625 / 3 = 5.20833E+06. The
    // report prints this value unchanged, so its inertia refers to the origin of the body and not
    // to the centre of gravity.
    b.mrr(4, 4) = b.mrr(5, 5) = m * l * l / 3.0;
    b.mrr(6, 6) = 3000.0;
    // Coupling block -m A [c x] with c = (0, 0, 12.5): A [c x] = [[0, -c, 0], [-c, 0, 0], [0, 0, 0]].
    b.mrr(1, 5) = m * c;
    // From -m A [c x] both entries are -25000 * -12.5 = 312500. The report must get the centre of
    // gravity back from this block and the mass, as 12.5 m in body axes and as -12.5 m in global
    // ones.
    b.mrr(2, 4) = m * c;
    // The mass matrix is symmetric, so the lower left block mirrors the coupling block.
    for (int i = 1; i <= 3; ++i)
        for (int j = 4; j <= 6; ++j) b.mrr(j, i) = b.mrr(i, j);

    const std::string f = dir.file("body.txt");
    topologi_tools::write_body_initial_data(strc, f);
    // Node positions are global: the position of the body plus the orientation matrix times the
    // node's place in the body. For node 2 that gives 0 + (-1 * 4.5) = -4.5 in Z.
    const std::vector<std::string> body = {
        sep,
        "Body data for body number :  1 with the name :tower",
        "Body initial position:                  0.00000E+00  0.00000E+00  0.00000E+00",
        "Body initial velocity:                  0.00000E+00  0.00000E+00  0.00000E+00",
        "Body initial rotation velocity vector:  0.00000E+00  0.00000E+00  0.00000E+00",
        "Body mass     [kg]   :                  2.50000E+04",
        "Body inertia  [kg m^2]:                 Ixx          Iyy          Izz          Ixy          Ixz          Iyz",
        "                                        5.20833E+06  5.20833E+06  3.00000E+03  0.00000E+00  0.00000E+00  "
        "0.00000E+00",
        "Body Center of gravity (Gl) [m]:        COG_x        COG_y        COG_z",
        "                                        0.00000E+00  0.00000E+00 -1.25000E+01",
        "Body Center of gravity (Body) [m]:      COG_x        COG_y        COG_z",
        "                                        0.00000E+00  0.00000E+00  1.25000E+01",
        "Body coo orientation (the A-matrix):",
        "         xvec         yvec         zvec",
        "  1.00000E+00  0.00000E+00  0.00000E+00",
        "  0.00000E+00 -1.00000E+00  0.00000E+00",
        "  0.00000E+00  0.00000E+00 -1.00000E+00",
        sep,
        "NODE POSITIONS OF BODY NODES IN GLOBAL COORDINATES:",
        "           Body name    node              X              Y              Z",
        sep,
        "tower                      1   0.000000E+00   0.000000E+00   0.000000E+00",
        "tower                      2   0.000000E+00   0.000000E+00  -4.500000E+00",
        "tower                      3   0.000000E+00   0.000000E+00  -2.500000E+01",
    };
    EXPECT_EQ(read_lines(f), concat(header({"Body initial positions and orientations in global coordinates"}), body));
}

TEST_F(StructureFiles, BodyInitialDataEdgeCases) {
    const std::string f = dir.file("body.txt");
    // Without bodies the report still holds the header and the heading of the node table, with no
    // rows below it.
    topologi_tools::write_body_initial_data(strc, f);
    EXPECT_EQ(read_lines(f), concat(header({"Body initial positions and orientations in global coordinates"}),
                                    {sep, "NODE POSITIONS OF BODY NODES IN GLOBAL COORDINATES:",
                                     "           Body name    node              X              Y              Z", sep}));

    // A long name whole in the section, cut to 20 in the node rows; a body
    // without elements has its section and no node rows.
    body_type& b = add_body("a_rather_long_body_name_x", 1);
    b.mrr(1, 1) = 1.0;
    // Moves the whole body by 2 m in X, so both of its nodes show 2.0 there, while only the second
    // node has the element length of 1 m in Z.
    b.qall(1) = 2.0;
    add_point_mass("mass", 3.0, vec3{0.0, 0.0, 0.0});
    topologi_tools::write_body_initial_data(strc, f);
    const auto lines = read_lines(f);
    // 7 header lines, 17 for each of the two body sections, 4 for the heading of the node table
    // and 2 node rows. The assertion stops the test before the fixed indices below could run past
    // the end of the list.
    ASSERT_EQ(lines.size(), 7u + 17u + 17u + 4u + 2u);
    EXPECT_EQ(lines[8], "Body data for body number :  1 with the name :a_rather_long_body_name_x");
    EXPECT_EQ(lines[25], "Body data for body number :  2 with the name :mass");
    EXPECT_EQ(lines[45], "a_rather_long_body_n       1   2.000000E+00   0.000000E+00   0.000000E+00");
    EXPECT_EQ(lines[46], "a_rather_long_body_n       2   2.000000E+00   0.000000E+00   1.000000E+00");
}

// ---- Beam data -----------------------------------------------------------------------------

TEST_F(StructureFiles, BeamDataOfOneElement) {
    // The blanks after the name must not appear in the report, which shows the name as plain
    // "blade".
    body_type& b = add_body("blade  ", 1, 2.0);
    // Half a turn about x again. The table in body coordinates keeps the unit vectors of the
    // element, while the global table turns the y and z vectors round to -1.
    b.amat(2, 2) = -1.0;
    b.amat(3, 3) = -1.0;
    element_section_type& s = b.elem(1).section;
    s.m = 100.0;
    s.x_cg = 0.5;
    s.ri_x = 0.2;
    s.ri_y = 0.3;
    s.emod = 2.1e11;
    s.ix = 1.0e-3;
    s.kx = 0.5;
    s.area = 0.04;
    // Given in radians but printed in degrees: pi / 2 has to appear as 9.00000E+01 under the deg
    // heading.
    s.strc_p = global_vars::global.pi / 2.0;
    b.elem(1).id = 17;  // the running number of the element formulation is not the ID column
    const std::string f = dir.file("beam.txt");
    topologi_tools::write_body_beam_data(strc, f);

    // Each number takes 13 characters, with two leading blanks or one blank and a minus sign.
    // These cells and the two integer columns of five build the expected rows without any further
    // separator.
    const std::string z = "  0.00000E+00", one = "  1.00000E+00", mone = " -1.00000E+00";
    const std::string cells10 = "    1    0";
    // Each group label right-justified over the middle of its three cells.
    const std::string group = std::string(15, ' ') + "Local x-vec" + std::string(28, ' ') + "Local y-vec" +
                              std::string(28, ' ') + "Local z-vec";
    std::string ax_b, ax_g;
    for (int r = 0; r < 3; ++r) {
        ax_b += "          x_B          y_B          z_B";
        ax_g += "          x_G          y_G          z_G";
    }
    const std::vector<std::string> body = {
        sep,
        "Beam data for body number :  1 with the name :blade",
        "Element positions in body coordinates:",
        " nr_l   ID            L         r1_x         r1_y         r1_z        r12_x        r12_y        r12_z",
        "    -    -            m            m            m            m            m            m            m",
        cells10 + "  2.00000E+00" + z + z + z + z + z + "  2.00000E+00",
        "Element orientation in body coordinates",
        " nr_l   ID" + group,
        "    -    -" + ax_b,
        cells10 + one + z + z + z + one + z + z + z + one,
        "Element orientation in global coordinates",
        " nr_l   ID" + group,
        "    -    -" + ax_g,
        cells10 + one + z + z + z + mone + z + z + z + mone,
        " nr_l   ID            M         x_cg         y_cg         ri_x         ri_y          XSC          YSC"
        "         EMOD         GMOD           IX           IY           IZ           KX           KY         AREA"
        "       STRC_P",
        "    -    -         kg/m            m            m            m            m            m            m"
        "        N/m^2        N/m^2          m^4          m^4          m^4            -            -          m^2"
        "          deg",
        cells10 + "  1.00000E+02  5.00000E-01" + z + "  2.00000E-01  3.00000E-01" + z + z + "  2.10000E+11" + z +
            "  1.00000E-03" + z + z + "  5.00000E-01" + z + "  4.00000E-02  9.00000E+01",
        sep,
    };
    EXPECT_EQ(read_lines(f), concat(header({"Beam element data in used bodies"}), body));
}

// ---- Constraint initial data -------------------------------------------------------------

TEST_F(StructureFiles, ConstraintSections) {
    add_body("tower", 1);
    add_body("shaft", 1);
    add_body("hub", 1);
    body_type& b2 = strc.body(2);  // records move while the list grows
    // The shaft starts at z = 10 and its z axis points down, so a point given in body coordinates
    // has to be turned before it is added.
    b2.qall(3) = 10.0;
    b2.amat(2, 2) = -1.0;
    b2.amat(3, 3) = -1.0;
    // The list is grown to its full size before references to its records are taken, since growing
    // it could move them.
    for (int k = 1; k <= 3; ++k) structur::inc_constraint_array(strc);
    // Node to node: positions R + A x0 on each body, 51 stored values.
    constraint_type& c1 = strc.cstr(1);
    c1.type = 4;
    c1.nbodies = 2;
    c1.body.allocate(2);
    // The constraint stores the address of the body record, so no body may be added after this
    // point; the three bodies are already in place.
    c1.body(1).b = &strc.body(1);
    c1.body(2).b = &strc.body(2);
    c1.x0(3, 1) = 1.0;
    // On the shaft this point lies at 10 - 1 * 2 = 8 in global z. On the tower, whose axes are not
    // turned, the point of the line before lies at 0 + 1 = 1.
    c1.x0(3, 2) = 2.0;
    c1.r0(1, 1) = 0.25;
    c1.r0(2, 2) = -0.5;
    c1.fix.allocate(51);
    // Each value equals its own number, so a skipped or repeated one shows at once where the line
    // breaks.
    for (int i = 1; i <= 51; ++i) c1.fix(i) = i;
    // Frame held to the ground: one body, no stored values.
    constraint_type& c2 = strc.cstr(2);
    c2.type = 3;
    // Nothing is allocated for fix here, and the expected section has no "Fix 1 values" heading.
    // The two r0 lines are written all the same, as zeros.
    c2.nbodies = 1;
    c2.body.allocate(1);
    c2.body(1).b = &strc.body(1);
    // A library constraint on three bodies: positions only for the first two.
    constraint_type& c3 = strc.cstr(3);
    c3.type = 100;
    c3.nbodies = 3;
    c3.body.allocate(3);
    // The third body gets its "attached" line but no position line after it.
    for (int k = 1; k <= 3; ++k) c3.body(k).b = &strc.body(k);

    const std::string f = dir.file("cstr.txt");
    topologi_tools::write_constraint_initial_data(strc, f);
    const std::string z = "  0.00000E+00";
    const auto lines = read_lines(f);
    const std::vector<std::string> want_c1 = {
        sep,
        "Constraint nr :  1 with the type :  4",
        "Body   1 attached : tower",
        "Constraint initial position   1 :  " + z + z + "  1.00000E+00",
        "Body   2 attached : shaft",
        "Constraint initial position   2 :  " + z + z + "  8.00000E+00",
        "Fix 1 values",
    };
    // After the 7 header lines and the 7 lines compared here come 5 more: two of stored values,
    // the r0 heading and two r0 rows. That places the next section at line index 19.
    ASSERT_GE(lines.size(), 7u + want_c1.size() + 5u);
    for (std::size_t k = 0; k < want_c1.size(); ++k) EXPECT_EQ(lines[7 + k], want_c1[k]);
    // 51 values: a line of 50 cells, then one of the last value.
    const std::string& full = lines[14];
    ASSERT_EQ(full.size(), 50u * 13u);
    EXPECT_EQ(full.substr(0, 26), "  1.00000E+00  2.00000E+00");
    // Cell 50 starts at 49 * 13 and holds the value 50, the last one that fits on the line.
    EXPECT_EQ(full.substr(49 * 13), "  5.00000E+01");
    EXPECT_EQ(lines[15], "  5.10000E+01");
    EXPECT_EQ(lines[16], "r0 values (Fix1 values in local coordinates)");
    EXPECT_EQ(lines[17], "  2.50000E-01" + z + z);
    EXPECT_EQ(lines[18], z + " -5.00000E-01" + z);
    const std::vector<std::string> rest = {
        sep,
        "Constraint nr :  2 with the type :  3",
        "Body   1 attached : tower",
        "Constraint initial position   1 :  " + z + z + z,
        "r0 values (Fix1 values in local coordinates)",
        z + z + z,
        z + z + z,
        sep,
        "Constraint nr :  3 with the type :100",
        "Body   1 attached : tower",
        "Constraint initial position   1 :  " + z + z + z,
        "Body   2 attached : shaft",
        "Constraint initial position   2 :  " + z + z + "  1.00000E+01",
        "Body   3 attached : hub",
        "r0 values (Fix1 values in local coordinates)",
        z + z + z,
        z + z + z,
    };
    // An exact count, which also proves that nothing follows the r0 rows of the last constraint.
    ASSERT_EQ(lines.size(), 19u + rest.size());
    for (std::size_t k = 0; k < rest.size(); ++k) EXPECT_EQ(lines[19 + k], rest[k]) << k;
}

// ---- Structure inertia -----------------------------------------------------------------------

TEST_F(StructureFiles, InertiaOfTwoPointMasses) {
    // 10 kg at the origin and 2.5 kg at x = -2: 12.5 kg with its centre of
    // gravity at x = -0.4; about it Iyy = Izz = 10 * 0.4^2 + 2.5 * 1.6^2 = 8.
    add_point_mass("heavy_mass_of_the_model", 10.0, vec3{0.0, 0.0, 0.0});
    // The total is 12.5 kg and the first moment in x is 2.5 * -2 = -5, which gives the centre of
    // gravity at -5 / 12.5 = -0.4.
    add_point_mass("light", 2.5, vec3{-2.0, 0.0, 0.0});
    const std::string f = dir.file("inertia.txt");
    topologi_tools::write_structure_inertia(strc, f);
    const auto lines = read_lines(f);
    // 7 header lines, 4 for the body table (heading, rule and two rows), then 9 for each of the
    // two matrices and 2 closing lines. A matrix block is one leading line, its title, six rows
    // and the COG line.
    ASSERT_EQ(lines.size(), 7u + 4u + 9u + 9u + 2u);
    EXPECT_EQ(lines[7], "Body name                 mass  cog_global_x  cog_global_y  cog_global_z   cog_local_x"
                        "   cog_local_y   cog_local_z");
    EXPECT_EQ(lines[8], sep);
    // The name column is 16 wide and shows 15 characters at most, so a long name is cut and can't
    // run into the mass.
    EXPECT_EQ(lines[9].substr(0, 30), "heavy_mass_of_t     0.1000E+02");
    EXPECT_EQ(lines[10].substr(0, 44), "light               0.2500E+01   -0.2000E+01");
    EXPECT_EQ(lines[9].size(), 114u);
    // In order the mass, the global and the local centre of gravity. The local one is zero because
    // the mass sits at the body's origin.
    EXPECT_EQ(fields(lines[10], 16, 14, 7), (std::vector<double>{2.5, -2.0, 0.0, 0.0, 0.0, 0.0, 0.0}));

    EXPECT_EQ(lines[12], "MASS MATRIX REFERRED TO GLOBAL ORIGIN");
    EXPECT_EQ(lines[13].substr(0, 14), "|   0.1250E+02");
    // 2 characters in front, six cells of 12 and 2 behind make 76. The number of cells and their
    // width are thus checked along with the closing bar.
    EXPECT_EQ(lines[13].size(), 76u);
    EXPECT_EQ(lines[13].substr(74), " |");
    // Coupling -m [(g - P) x]: entry (2, 6) is m * x = -5.
    EXPECT_EQ(fields(lines[14], 2, 12, 6)[5], -5.0);
    EXPECT_EQ(lines[19].substr(0, 19), "COG: (  -0.4000E+00");
    EXPECT_EQ(lines[19].size(), 45u);
    EXPECT_EQ(lines[19].substr(43), " )");

    EXPECT_EQ(lines[21], "MASS MATRIX REFERRED TO COG");
    // About the centre of gravity the coupling entries must vanish. Entry (4, 4) is zero too,
    // because both masses lie on the x axis and have no inertia about it. The small tolerance
    // allows for what rounding leaves when the matrix is moved.
    for (int i = 1; i <= 6; ++i) {
        const auto row = fields(lines[static_cast<std::size_t>(21 + i)], 2, 12, 6);
        for (int j = 1; j <= 6; ++j) {
            double want = 0.0;
            if (i == j && i <= 3) want = 12.5;
            if (i == j && i >= 5) want = 8.0;
            EXPECT_NEAR(row[static_cast<std::size_t>(j - 1)], want, 1e-12) << i << " " << j;
        }
    }
    // Seen from the centre of gravity, the centre itself is at the origin.
    EXPECT_EQ(fields(lines[28], 7, 12, 3), (std::vector<double>{0.0, 0.0, 0.0}));
    EXPECT_EQ(lines[29], sep);
    EXPECT_EQ(lines[30], "Hydro added mass (lateral) - if defined");
}

// ---- Body eigenanalysis ------------------------------------------------------------------------

// One element's six degrees of freedom, each its own mass-spring-damper.
struct dof_case {
    double m, c, k;
};

TEST_F(StructureFiles, EigenanalysisOfADiagonalSystem) {
    const double pi = 3.141592653589793, twopi = 2.0 * pi;
    // Five lightly damped oscillators of 1 to 5 Hz in shuffled order, one overdamped.
    const dof_case dofs[6] = {{2.0, 0.4, 2.0 * std::pow(twopi * 3.0, 2)},
                              {1.0, 0.0, std::pow(twopi * 1.0, 2)},
                              {1.0, 3.0, 1.0},  // c^2 > 4mk: roots (3 -+ sqrt 5)/2
                              {0.5, 0.2, 0.5 * std::pow(twopi * 5.0, 2)},
                              {1.0, 0.3, std::pow(twopi * 2.0, 2)},
                              {4.0, 1.0, 4.0 * std::pow(twopi * 4.0, 2)}};
    // The matrices are diagonal, so each degree of freedom is an oscillator on its own with
    // frequency sqrt(k / m) / (2 pi). The results can then be worked out by hand and each mode
    // traced to one degree of freedom.
    body_type& b = add_body("tower", 1);
    for (int i = 1; i <= 6; ++i) {
        b.mqq(i, i) = dofs[i - 1].m;
        b.cqq(i, i) = dofs[i - 1].c;
        b.kqq(i, i) = dofs[i - 1].k;
    }
    // A body without elements has nothing to solve. It must still be named in the log and get its
    // heading in both sections, with no mode rows.
    add_body("empty", 0);
    const std::string f = dir.file("eig.txt");
    captured_log log(dir);
    topologi_tools::write_body_eigenanalysis_data(strc, f);
    std::vector<std::string> analysed;
    for (const auto& l : log.lines())
        if (l.find("Eigenanalysis") != std::string::npos) analysed.push_back(l);
    EXPECT_EQ(analysed, (std::vector<std::string>{" Eigenanalysis performed on body : tower",
                                                  " Eigenanalysis performed on body : empty"}));
    const auto lines = read_lines(f);

    // Expected rows in order of increasing natural frequency.
    struct row {
        double fd, fn, logd;
    };
    std::vector<row> want;
    // The two real roots, about 0.382 and 2.618, count as two separate modes with no damped
    // frequency. Divided by 2 pi they are 0.061 and 0.417 Hz, below the slowest oscillator, so
    // these rows come first.
    for (double root : {(3.0 - std::sqrt(5.0)) / 2.0, (3.0 + std::sqrt(5.0)) / 2.0})
        want.push_back({0.0, root / twopi, 100.0 * twopi});
    // The outer loop runs through the frequencies in rising order and the inner one looks for the
    // oscillator that has this frequency, which sorts the rows without a sort call.
    for (int f0 : {1, 2, 3, 4, 5})
        for (const dof_case& d : dofs) {
            const double w = std::sqrt(d.k / d.m);
            // Leaves out the overdamped entry, whose two rows are already in the list, and each
            // oscillator that belongs to another frequency.
            if (d.c * d.c >= 4.0 * d.m * d.k || std::abs(w / twopi - f0) > 1e-9) continue;
            const double zeta = d.c / (2.0 * std::sqrt(d.k * d.m));
            // The log decrement is 2 pi times the damping ratio, in percent. For the 3 Hz
            // oscillator the ratio is 0.4 / (4 * 18.85) = 0.0053, which gives about 3.33 %.
            want.push_back({std::sqrt(d.k / d.m - d.c * d.c / (4.0 * d.m * d.m)) / twopi, w / twopi,
                            100.0 * twopi * zeta});
        }
    // Two rows from the overdamped entry and one from each of the five oscillators. A complex pair
    // of eigenvalues is listed once.
    ASSERT_EQ(want.size(), 7u);

    const auto head = header({"Body eigenanalysis output",
                              "In the analysis is assumed that the body is rigidly connected at the first node",
                              "and completely free in the last node"});
    ASSERT_GE(lines.size(), head.size() + 3u + want.size());
    for (std::size_t k = 0; k < head.size(); ++k) EXPECT_EQ(lines[k], head[k]);
    EXPECT_EQ(lines[9], "Results:         fd [Hz]       fn [Hz]       log.decr [%]");
    EXPECT_EQ(lines[10], sep);
    EXPECT_EQ(lines[11], "Body data for body number : 1 with the name :tower");
    for (std::size_t r = 0; r < want.size(); ++r) {
        const std::string& l = lines[12 + r];
        // 14 characters for the mode number, then three cells of 12 with 3 blanks between them: 14
        // + 12 + 3 + 12 + 3 + 12 = 56.
        ASSERT_EQ(l.size(), 56u);
        EXPECT_EQ(l.substr(0, 14), "Mode nr:  " + std::to_string(r + 1) + ":  ");
        EXPECT_EQ(l.substr(26, 3), "   ");
        EXPECT_EQ(l.substr(41, 3), "   ");
        const double fd = std::stod(l.substr(14, 12)), fn = std::stod(l.substr(29, 12)),
                     logd = std::stod(l.substr(44, 12));
        // Five printed decimals can be off by 5e-6 of the value, so 6e-6 leaves a little room. The
        // limit scales with fn and not with fd, since fd is zero for the overdamped modes and a
        // limit of zero would be too strict.
        EXPECT_NEAR(fd, want[r].fd, 6e-6 * want[r].fn) << r;
        EXPECT_NEAR(fn, want[r].fn, 6e-6 * want[r].fn) << r;
        // The undamped mode has a decrement of zero, so the limit must not shrink below 6e-6.
        EXPECT_NEAR(logd, want[r].logd, 6e-6 * std::max(1.0, std::abs(want[r].logd))) << r;
    }
    EXPECT_EQ(lines[12].substr(44), " 6.28319E+02");  // overdamped: 100 * 2 pi
    EXPECT_EQ(lines[13].substr(44), " 6.28319E+02");
    EXPECT_EQ(lines[12].substr(14, 12), " 0.00000E+00");
    EXPECT_EQ(lines[14].substr(14, 12), " 1.00000E+00");  // undamped 1 Hz: fd = fn
    EXPECT_EQ(lines[14].substr(29, 12), " 1.00000E+00");

    // Rows start at index 12 and there are seven of them, so the next part begins at 19. From here
    // k moves on with each line read and ends as the expected length of the file.
    std::size_t k = 19;
    EXPECT_EQ(lines[k++], sep);
    EXPECT_EQ(lines[k++], "Body data for body number : 2 with the name :empty");
    EXPECT_EQ(lines[k++], sep);
    EXPECT_EQ(lines[k++], "Body eigenanalysis output - Eigenvectors");
    EXPECT_EQ(lines[k++], "In the analysis is assumed that the body is rigidly connected at the first node");
    EXPECT_EQ(lines[k++], "and completely free in the last node");
    EXPECT_EQ(lines[k++], sep);
    EXPECT_EQ(lines[k++], sep);
    EXPECT_EQ(lines[k++], sep);
    EXPECT_EQ(lines[k++], " Eigenvectors for body : tower");
    // Each mode moves its own degree of freedom only: the second mode is the
    // faster overdamped root of degree of freedom 3, the third is 1 Hz (dof 2).
    const int mode_dof[7] = {3, 3, 2, 5, 1, 6, 4};
    for (int mode = 1; mode <= 7; ++mode) {
        EXPECT_EQ(lines[k++], "Mode nr:  " + std::to_string(mode));
        EXPECT_EQ(lines[k++], "Complex Eigenvector: (each line contains 6*(real part) followed by 6*(imag part) for "
                              "each node)");
        const std::string& l = lines[k++];
        // Twelve cells of 15 characters. One element has a single free node, so each mode takes
        // one line of six real and then six imaginary parts.
        ASSERT_EQ(l.size(), 180u);
        const auto v = fields(l, 0, 15, 12);
        for (int i = 1; i <= 6; ++i) {
            // The magnitude is used because an eigenvector is fixed only up to a complex factor,
            // which leaves the split into real and imaginary parts open. The real part of entry i
            // is at index i - 1 and its imaginary part six further on, at i + 5.
            const double mag = std::hypot(v[static_cast<std::size_t>(i - 1)], v[static_cast<std::size_t>(i + 5)]);
            if (i == mode_dof[mode - 1])
                EXPECT_GT(mag, 0.0) << mode;
            else
                EXPECT_EQ(mag, 0.0) << mode << " " << i;
        }
    }
    EXPECT_EQ(lines[k++], sep);
    EXPECT_EQ(lines[k++], " Eigenvectors for body : empty");
    // The second body ends with its heading, and nothing may follow it.
    EXPECT_EQ(lines.size(), k);
}

TEST_F(StructureFiles, EigenanalysisWithoutResultsNotesTheBodyAndGoesOn) {
    // A zero stiffness diagonal and a singular stiffness: each body gets one
    // note and no rows; the last body is analysed.
    const struct {
        const char* name;
        // These entries replace the ones of a plain diagonal body. In the second case the upper
        // left corner of the stiffness becomes 4, 4 / 4, 4: no diagonal entry is zero, yet the
        // determinant is 16 - 16 = 0, so the test of the diagonal can't find it.
        double m12, k12, k11;
        const char* note;
    } cases[] = {
        {"zero_k", 0.0, 0.0, 0.0, "a diagonal entry of its mass or stiffness matrix is zero or not finite"},
        {"singular_k", 0.0, 4.0, 4.0, "its stiffness matrix is singular"},
    };
    for (const auto& c : cases) {
        body_type& b = add_body(c.name, 1);
        for (int i = 1; i <= 6; ++i) {
            b.mqq(i, i) = 1.0;
            b.kqq(i, i) = 4.0;
        }
        // Must come after the loop, which sets the whole diagonal to 4.
        b.kqq(1, 1) = c.k11;
        b.mqq(1, 2) = b.mqq(2, 1) = c.m12;
        b.kqq(1, 2) = b.kqq(2, 1) = c.k12;
    }
    body_type& ok = add_body("ok", 1);
    for (int i = 1; i <= 6; ++i) {
        ok.mqq(i, i) = 1.0;
        ok.kqq(i, i) = 4.0 * 3.141592653589793 * 3.141592653589793;  // 1 Hz
    }
    const std::string f = dir.file("eig.txt");
    captured_log log(dir);
    topologi_tools::write_body_eigenanalysis_data(strc, f);
    const auto lines = read_lines(f);
    // Three title lines make a header of 9 lines and index 9 is the heading of the results, so the
    // first body section starts at 10.
    std::size_t k = 10;
    for (const auto& c : cases) {
        EXPECT_EQ(lines[k++], sep);
        // The distance of c from the start of the array gives the body number. This works because
        // c is a reference to the element and not a copy.
        EXPECT_EQ(lines[k++], std::string("Body data for body number : ") + std::to_string(&c - cases + 1) +
                                  " with the name :" + c.name);
        EXPECT_EQ(lines[k++], std::string("No eigenanalysis of this body: ") + c.note);
        // The reason must stand both in the report and in the log.
        EXPECT_TRUE(log.has(std::string("No eigenanalysis of body ") + c.name + ": " + c.note));
    }
    EXPECT_EQ(lines[k++], sep);
    EXPECT_EQ(lines[k++], "Body data for body number : 3 with the name :ok");
    // The mode numbers start at 1 for this body. Six equal oscillators have to give six rows, so
    // equal frequencies must not be merged.
    for (int mode = 1; mode <= 6; ++mode) {
        // Undamped: fd = fn = 1 Hz, the log decrement zero up to rounding.
        EXPECT_EQ(lines[k].substr(0, 44), "Mode nr:  " + std::to_string(mode) + ":   1.00000E+00    1.00000E+00   ");
        EXPECT_NEAR(std::stod(lines[k++].substr(44)), 0.0, 1e-10);
    }
    EXPECT_EQ(lines[k++], sep);
    // Passes over the title, the two lines on the assumptions and two rules, which the test of the
    // diagonal system compares in full.
    k += 5;
    for (const auto& c : cases) {
        EXPECT_EQ(lines[k++], sep);
        EXPECT_EQ(lines[k++], std::string(" Eigenvectors for body : ") + c.name);
    }
    EXPECT_EQ(lines[k++], sep);
    EXPECT_EQ(lines[k++], " Eigenvectors for body : ok");
    // Each mode takes three lines: its number, the caption and the vector. The bodies without
    // results have their heading alone.
    EXPECT_EQ(lines.size(), k + 6u * 3u);
    // A body that can't be analysed is a note and not an error of the run.
    EXPECT_EQ(log.count("*** ERROR"), 0);
}

// ---- Body matrices ---------------------------------------------------------------------------

TEST_F(StructureFiles, BodyMatrixFilesHoldTheFullMatricesColumnByColumn) {
    body_type& b = add_body("tower", 1);
    // Every entry its own value: 100 * row + column of its block, a sign per block.
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) b.mrr(i, j) = 100.0 * i + j;
    // Entry (2, 3) is 203 in the frame block, -203 in the coupling block, and 1203, 2203 and 3203
    // in the flexible ones. A swapped block or exchanged indices, such as 302 for 203, would give
    // another number.
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) {
            b.mqr(i, j) = -(100.0 * i + j);
            b.mqq(i, j) = 1000.0 + 100.0 * i + j;
            b.cqq(i, j) = 2000.0 + 100.0 * i + j;
            b.kqq(i, j) = 3000.0 + 100.0 * i + j;
        }
    const std::string prefix = dir.file("out/sub/b_");
    // The blanks at the end of the prefix are dropped, and the body name then follows it directly,
    // as in b_tower_m.bin.
    topologi_tools::write_body_matrices(strc, prefix + "   ");
    const int n = 12;
    for (char kind : {'m', 'c', 'k'}) {
        const std::string bytes = read_bytes(prefix + "tower_" + kind + ".bin");
        // Two 4-byte integers for the size, then 12 * 12 doubles: 8 + 8 * 144 = 1160 bytes, with
        // no record marks in between.
        ASSERT_EQ(bytes.size(), 8u + 8u * n * n) << kind;
        std::int32_t head[2];
        std::memcpy(head, bytes.data(), 8);
        EXPECT_EQ(head[0], n);
        EXPECT_EQ(head[1], n);
        for (int j = 1; j <= n; ++j)
            for (int i = 1; i <= n; ++i) {
                double v = 0.0;
                // Rows run fastest: entry (2, 1) is at byte 16, right after (1, 1), and entry (1,
                // 2) is at 8 + 8 * 12 = 104. The bytes are copied out because a string gives no
                // alignment for a double.
                std::memcpy(&v, bytes.data() + 8 + 8 * (n * (j - 1) + (i - 1)), 8);
                double want = 0.0;
                // The mass matrix joins four blocks, the upper right one being the coupling block
                // transposed: entry (1, 8) is mqr(2, 1) = -201. Damping and stiffness have just
                // the flexible block, and their first six rows and columns are zero.
                if (kind == 'm') {
                    if (i <= 6 && j <= 6) want = b.mrr(i, j);
                    if (i > 6 && j <= 6) want = b.mqr(i - 6, j);
                    if (i <= 6 && j > 6) want = b.mqr(j - 6, i);
                    if (i > 6 && j > 6) want = b.mqq(i - 6, j - 6);
                } else if (i > 6 && j > 6) {
                    want = kind == 'c' ? b.cqq(i - 6, j - 6) : b.kqq(i - 6, j - 6);
                }
                EXPECT_EQ(v, want) << kind << " " << i << " " << j;
            }
    }
    // Written again: replaced, not appended to.
    topologi_tools::write_body_matrices(strc, prefix);
    // The same size as after one writing shows that the second call did not add to the file.
    EXPECT_EQ(fs::file_size(prefix + "tower_k.bin"), 8u + 8u * n * n);
}

TEST_F(StructureFiles, BodyMatrixFileNamesFromUnsafeBodyNamesAreRefused) {
    add_body("../escape", 0);
    add_body("sub/tower", 0);
    add_body(std::string(500, 'n'), 0);  // with the prefix and suffix over 512 characters
    add_body("blade", 0);
    add_body("blade", 0);
    // Marks each body with its own number, so that a file tells which body it was written from.
    for (int b = 1; b <= strc.nbody; ++b) strc.body(b).mrr(1, 1) = b;
    fs::create_directory(dir.file("m"));
    const std::string prefix = dir.file("m") + "/";
    captured_log log(dir);
    topologi_tools::write_body_matrices(strc, prefix);
    EXPECT_TRUE(log.has("Error in body_matrix_output: the name of body ../escape holds \"/\" or \"..\"; its matrix "
                        "files are not written"));
    EXPECT_TRUE(log.has("Error in body_matrix_output: the name of body sub/tower holds \"/\" or \"..\""));
    EXPECT_TRUE(log.has("Error in body_matrix_output: the file names of body " + std::string(500, 'n') +
                        " are longer than 512 characters; its matrix files are not written"));
    // Two bodies share this name and so share their file names. One message is enough for the
    // pair.
    EXPECT_EQ(log.count("body_matrix_output: more than one body is named blade"), 1);
    // The refused names set the flag but do not end the run, and the bodies after them are still
    // written.
    EXPECT_TRUE(quenmarglobals::error_flag);
    // Only the files of the two bodies named blade, the later one's.
    std::vector<std::string> names;
    // The search starts at the scratch folder and not in m, so a file that "../escape" had placed
    // beside m would be found as well.
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        if (e.path().extension() == ".bin") names.push_back(e.path().filename().string());
    // The order in which a folder is listed is not fixed, so the names are sorted before the
    // comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"blade_c.bin", "blade_k.bin", "blade_m.bin"}));
    double m11 = 0.0;
    // The first 8 bytes are the size, so entry (1, 1) follows them. The temporary string lives
    // until the end of the statement, which is long enough for the copy. The value 5 is the number
    // of the later body named blade.
    std::memcpy(&m11, read_bytes(prefix + "blade_m.bin").data() + 8, 8);
    EXPECT_EQ(m11, 5.0);
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape_m.bin"));
}

// ---- Element matrices ------------------------------------------------------------------------

TEST_F(StructureFiles, ElementMatricesFortyLinesPerElement) {
    body_type& b = add_body("tower", 3);
    for (int e = 1; e <= 3; ++e) {
        // add_body leaves these two matrices without storage, so they get it here before any entry
        // is set.
        b.elem(e).kbody.allocate(12, 12);
        b.elem(e).cbody.allocate(12, 12);
    }
    // The marked entries are all in the second element and at unequal row and column numbers,
    // except for corners. This shows whether the right element is written and whether rows and
    // columns are kept apart.
    b.elem(2).kbody(1, 1) = 123.456;
    b.elem(2).kbody(1, 2) = -0.0025;
    b.elem(2).kbody(1, 12) = 1.0e100;
    b.elem(2).cbody(3, 4) = 2.0;
    b.elem(2).inertia.mqq(12, 12) = -7.5;
    add_body("empty", 0);
    const std::string f = dir.file("elem/matrices.txt");
    topologi_tools::write_element_matrices(strc, f);
    const auto lines = read_lines(f);
    // The body line: " BODY: " and the name in 256 characters, over four lines.
    const std::string tower_line = " BODY: tower" + std::string(68, ' ');
    // Each element takes 1 line for its number and 13 for each of its three matrices, 40 in all,
    // so three elements make 120. Each of the two bodies adds a name of 4 lines, also the one
    // without elements.
    ASSERT_EQ(lines.size(), 4u + 120u + 4u);
    EXPECT_EQ(lines[0], tower_line);
    EXPECT_EQ(lines[1], std::string(80, ' '));
    EXPECT_EQ(lines[2], std::string(80, ' '));
    // The lengths fit lines of 80 that each start with a blank: "BODY: " and the padded name are 6
    // + 256 = 262 characters, three lines take 79 each, and the 25 left over plus the blank make
    // 26.
    EXPECT_EQ(lines[3], std::string(26, ' '));
    for (int e = 1; e <= 3; ++e) {
        const std::size_t at = 4 + 40 * static_cast<std::size_t>(e - 1);
        EXPECT_EQ(lines[at], " ELEMENT:            " + std::to_string(e));
        EXPECT_EQ(lines[at + 1], " STIFFNESS MATRIX");
        EXPECT_EQ(lines[at + 14], " DAMPING MATRIX");
        EXPECT_EQ(lines[at + 27], " MASS MATRIX");
        // The first rows of the three matrices, each one line below its title. A row has 12 cells
        // of 15 characters, which makes 180.
        for (std::size_t r : {2, 15, 28})
            for (std::size_t i = 0; i < 12; ++i) EXPECT_EQ(lines[at + r + i].size(), 180u);
    }
    // The second element starts at 4 + 40 = 44, and its first stiffness row is two lines further
    // on. Column c of a row starts at 15 * (c - 1), so column 12 is at 165.
    const std::string& k1 = lines[44 + 2];
    EXPECT_EQ(k1.substr(0, 30), "   1.234560E+02  -2.500000E-03");
    EXPECT_EQ(k1.substr(30, 15), "   0.000000E+00");
    // An exponent of three digits leaves no room for the letter E, which is dropped so that the
    // cell keeps its width of 15.
    EXPECT_EQ(k1.substr(165), "   1.000000+100");
    EXPECT_EQ(lines[44 + 15 + 2].substr(45, 15), "   2.000000E+00");
    // Row 12 of the mass matrix, the last line of the element's 40.
    EXPECT_EQ(lines[44 + 28 + 11].substr(165), "  -7.500000E+00");
    EXPECT_EQ(lines[124], " BODY: empty" + std::string(68, ' '));

    // No bodies: an empty file.
    strc = structur_type{};
    topologi_tools::write_element_matrices(strc, f);
    // This file has no header, so without bodies nothing is written, and the longer file from the
    // call before must be gone.
    EXPECT_EQ(fs::file_size(f), 0u);
}

}  // namespace
