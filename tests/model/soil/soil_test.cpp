// The soil block and its data file, spring-table interpolation, the set-up of
// the soil sections and the soil loads on them.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/genout/genout_tools.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "model/modules/utils.h"
#include "model/soil/soil_calls.h"
#include "model/soil/soil_element.h"
#include "model/soil/soil_typesnvars.h"
#include "tests/support/rotation_reference.h"
#include "tests/support/test_files.h"
#include "units.h"

namespace {

using soil_typesnvars::soil_object;
using test_support::scratch_dir;

struct snippet {
    masterfile_type main;
    masterfile_type* mf = &main;
    line_type line;
    snippet(const scratch_dir& dir, const std::string& text) {
        main.name = dir.write("soil.wmx", text);
        main.unit = 98951;
        units::open(main.unit, main.name, units::action::read);
        genout_tools::readline(mf, line, -1);
    }
    ~snippet() { units::close(main.unit); }
};

// The two sets of a pile: lateral over three depths, axial over two.
const char* const two_sets =
    "soil springs of a pile\n"
    "#2\n"
    "axial\n"
    "2 3\n"
    "0.0 0.005 0.02\n"
    "30.0 0.0 20.0 32.0\n"
    "0.0  0.0 5.0 8.0\n"
    "#1   lateral set\n"
    "lateral\n"
    "3 4\n"
    "0.0 0.01\n 0.05 0.2\n"
    "0.0  0.0 10.0 30.0 40.0\n"
    "30.0 0.0 90.0 270.0 360.0\n"
    "10.0 0.0 50.0,150.0 200.0\n";

class Soil : public ::testing::Test {
protected:
    void SetUp() override { soil_object.reset(); }
    void TearDown() override { soil_object.reset(); }
    scratch_dir dir;
};

TEST_F(Soil, BlockReadsElementsAndTheirTables) {
    const std::string data = dir.write("Soil.dat", two_sets);
    test_support::captured_log log(dir, 98952);
    snippet s(dir,
              "begin soil ;\n"
              " begin soil_element ;\n  mbdy_name monopile ;\n  datafile " + data + " ;\n"
              "  soilsections uniform 2.5 ;\n  set 1 ;\n  set 2.9 ;\n  damping_k_factor 0.01 ;\n end soil_element ;\n"
              " ;\n"
              " begin soil_element ;\n  body_name pile ;\n  datafile " + data + " ;\n  soilsections uniform -0.4 ;\n"
              "  end whatever ;\n"
              "end soil ;\n");
    soil_calls::soil_input(s.mf);
    ASSERT_TRUE(soil_object);
    ASSERT_EQ(soil_object->nelm, 2);
    const soil_element_type& e = soil_object->elm(1);
    EXPECT_EQ(e.body_name, "monopile");
    EXPECT_EQ(e.nsec, 3);
    EXPECT_EQ(e.input.set, 2);
    EXPECT_DOUBLE_EQ(e.input.damping_k_factor, 0.01);
    ASSERT_EQ(e.input.nfi, 2);
    const force_input_type& lat = e.input.fi(1);
    EXPECT_EQ(lat.component, "lateral");
    ASSERT_EQ(lat.nz, 3);
    ASSERT_EQ(lat.ndefl, 4);
    EXPECT_DOUBLE_EQ(lat.defls(3), 0.05);
    // Rows sorted by depth, the loads moved with them, kN to N.
    EXPECT_DOUBLE_EQ(lat.zlist(2), 10.0);
    EXPECT_DOUBLE_EQ(lat.f(2, 3), 150000.0);
    EXPECT_DOUBLE_EQ(lat.zlist(3), 30.0);
    EXPECT_DOUBLE_EQ(lat.f(3, 4), 360000.0);
    const force_input_type& ax = e.input.fi(2);
    EXPECT_EQ(ax.component, "axial");
    EXPECT_DOUBLE_EQ(ax.zlist(1), 0.0);
    EXPECT_DOUBLE_EQ(ax.f(1, 2), 5000.0);
    // The second element: two sections, no set, so not complete.
    EXPECT_EQ(soil_object->elm(2).body_name, "pile");
    EXPECT_EQ(soil_object->elm(2).nsec, 2);
    EXPECT_EQ(log.count("*** ERROR *** Number of soil sections less than 2 - ERROR"), 1);
    EXPECT_EQ(log.count("*** ERROR *** Number of soil sections is set to 2 - continuing"), 1);
    EXPECT_EQ(log.count("Soil element commands read with succes"), 1);
    EXPECT_EQ(log.count("*** ERROR *** Not all needed soil element commands present - ERROR"), 1);
    EXPECT_FALSE(log.has("in command line"));
    EXPECT_EQ(log.count("Succes opening " + data), 2);
    EXPECT_EQ(log.count("Soil commands read with succes"), 1);
    // A second block adds to the same list.
    snippet s2(dir, "begin soil ;\n begin soil_element ;\n  mbdy_name third ;\n end ;\nend soil ;\n");
    soil_calls::soil_input(s2.mf);
    EXPECT_EQ(soil_object->nelm, 3);
    EXPECT_EQ(soil_object->elm(1).input.nfi, 2);
}

TEST_F(Soil, SubBlockRefusals) {
    const std::string data = dir.write("soil.dat", two_sets);
    test_support::captured_log log(dir, 98953);
    soil_object = std::make_shared<soil_object_type>();
    // A set before the data file; the rest falls to the block reader.
    snippet s(dir, "begin soil ;\n begin soil_element ;\n  set 3.9 ;\n  mbdy_name a ;\n end soil_element ;\n");
    soil_calls::soil_input(s.mf);
    ASSERT_EQ(soil_object->nelm, 1);
    EXPECT_EQ(soil_object->elm(1).input.set, 3);
    EXPECT_EQ(soil_object->elm(1).input.nfi, 0);
    EXPECT_TRUE(log.has("*** ERROR *** Error in soil element input, filename not specified before set, line           3\n"));
    EXPECT_EQ(log.count("*** ERROR ***  in command line "), 1) << log.text();
    EXPECT_TRUE(log.has("Soil commands read with succes"));
    // A second section count is refused; the first stays.
    soil_element_type e;
    snippet s2(dir, "begin soil_element ;\n soilsections uniform 4 ;\n soilsections uniform 9 ;\n end ;\n");
    soil_element::soilelement_input(s2.mf, e);
    EXPECT_EQ(e.nsec, 4);
    EXPECT_EQ(log.count("*** ERROR ***  in command line "), 2) << log.text();
    // Another distribution ends the sub-block at that line.
    soil_element_type l;
    snippet s3(dir, "begin soil_element ;\n soilsections linear 10 ;\n mbdy_name x ;\n end ;\n");
    soil_element::soilelement_input(s3.mf, l);
    EXPECT_EQ(l.input.section_distribution, "linear");
    EXPECT_EQ(l.nsec, 0);
    EXPECT_EQ(l.body_name, "") << log.text();
}

TEST_F(Soil, EndOfFileInsideTheBlockStops) {
    EXPECT_EXIT(
        {
            test_support::captured_log log(dir, 98954);
            snippet s(dir, "begin soil ;\n begin soil_element ;\n  mbdy_name a ;\n");
            soil_calls::soil_input(s.mf);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(
        {
            snippet s(dir, "begin soil ;\n");
            soil_calls::soil_input(s.mf);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(Soil, DataFileErrorsAreFatal) {
    const std::string missing_header = dir.write("a.dat", "#10\nlateral\n2 2\n0 1\n0 0 1\n1 0 1\n#01\n");
    const std::string header_last = dir.write("b.dat", "x\n#1\n");
    soil_input_type in;
    in.filename = missing_header;
    in.set = 1;
    soil_element::force_input_add(in);
    EXPECT_EXIT(soil_element::read_soil_data(in), ::testing::ExitedWithCode(1), "End of file before soil set 1 was found");
    in.filename = header_last;
    EXPECT_EXIT(soil_element::read_soil_data(in), ::testing::ExitedWithCode(1), "End of file before soil set 1 was found");
    in.filename = dir.file("none.dat");
    EXPECT_EXIT(soil_element::read_soil_data(in), ::testing::ExitedWithCode(1), "Error opening soil data file");

    // Counts far beyond what the file holds end at its end with the read
    // error, before a table of their size is made (a memory cap of 1 GB
    // shows it outside the sanitizer build, whose allocator refuses such a
    // size itself).
    const auto capped_read = [&](const std::string& file) {
#if !defined(__SANITIZE_ADDRESS__)
        const rlimit cap{rlim_t{1} << 30, rlim_t{1} << 30};
        ::setrlimit(RLIMIT_AS, &cap);
#endif
        in.filename = file;
        soil_element::read_soil_data(in);
    };
    for (const char* table : {"#1\nlateral\n3 2147483647\n0.0 0.01\n0 0 10\n", "#1\nlateral\n2147483647 2\n0 1\n0 0 1\n5 0 2\n"})
        EXPECT_EXIT(capped_read(dir.write("huge.dat", table)), ::testing::ExitedWithCode(1), "Error in reading of file");
}

// The counts of a table that its file cannot fill are named with the values
// they need and what the rest of the file holds; a section count beyond what
// a main body is given is refused by the reader, naming what is allowed.
TEST_F(Soil, DamagedCountsAreNamedWithWhatIsAllowed) {
    struct table_case {
        const char* table;
        std::string cause;
    } tables[] = {
        // 2147483647 deflections and 3 rows of a depth and as many forces:
        // 2147483647 + 3 x 2147483648 values, of which the file holds 5.
        {"#1\nlateral\n3 2147483647\n0.0 0.01\n0 0 10\n",
         " the table of nz=3 rows and ndefl=2147483647 deflections needs 8589934591 values, the file holds 5 after "
         "line 3\n"},
        // 2 x (1 + 2) + 2 = 8 values needed, 7 given.
        {"#1\nlateral\n2 2\n0 1\n0 0 1\n5 0\n", " the table of nz=2 rows and ndefl=2 deflections needs 8 values, "
                                                  "the file holds 7 after line 3\n"},
    };
    for (const table_case& c : tables) {
        soil_input_type in;
        in.set = 1;
        soil_element::force_input_add(in);
        in.filename = dir.write("short.dat", c.table);
        EXPECT_EXIT(
            {
                test_support::captured_log log(dir, 98960);
                soil_element::read_soil_data(in);
            },
            ::testing::ExitedWithCode(1), "Error in reading of file")
            << c.table;
        const std::string text = test_support::read_file(dir.file("captured.log"));
        EXPECT_NE(text.find(" *** ERROR *** In soil data file " + in.filename + c.cause), std::string::npos) << text;
    }
    test_support::captured_log log(dir, 98961);
    soil_element_type e;
    snippet s(dir, "begin soil_element ;\n soilsections uniform 2147483647 ;\n end ;\n");
    soil_element::soilelement_input(s.mf, e);
    EXPECT_EQ(e.nsec, 0);
    EXPECT_TRUE(log.has(" *** ERROR *** Error in command line            2  Masterfile name: " + s.main.name +
                        "\n Line content:  soilsections uniform 2147483647 ;\n word 3: 2147483647 sections, allowed "
                        "are 2 to 100000\n"))
        << log.text();
}

// A data file whose folder and name are written in other letter case than on
// disk is found; one that matches no file in any case stays missing.
TEST_F(Soil, DataFileFoundWithoutRegardToLetterCase) {
    std::filesystem::create_directories(dir.path() / "Piles");
    dir.write("Piles/Soil_Springs.dat", two_sets);
    soil_input_type in;
    in.filename = dir.file("PILES/soil_springs.DAT");
    in.set = 1;
    soil_element::force_input_add(in);
    soil_element::read_soil_data(in);
    const force_input_type& lat = in.fi(1);
    EXPECT_EQ(lat.component, "lateral");
    ASSERT_EQ(lat.nz, 3);
    EXPECT_DOUBLE_EQ(lat.f(3, 4), 360000.0);
    in.filename = dir.file("PILES/soil_spring.DAT");
    EXPECT_EXIT(soil_element::read_soil_data(in), ::testing::ExitedWithCode(1),
                "Error opening soil data file .*PILES/soil_spring.DAT");
}

TEST_F(Soil, ShortTablesAreLoggedAndGiveNoLoad) {
    const std::string data = dir.write("c.dat", "#7\naxial\n1 3\n0 0.01 0.02\n5.0 0 1 2\n");
    test_support::captured_log log(dir, 98955);
    soil_input_type in;
    in.filename = data;
    in.set = 7;
    soil_element::force_input_add(in);
    soil_element::read_soil_data(in);
    EXPECT_TRUE(log.has("*** ERROR *** In soil data file number of rows too low: nz=           1\n")) << log.text();
    const force_input_type& t = in.fi(1);
    EXPECT_DOUBLE_EQ(t.f(1, 3), 2000.0);
    EXPECT_EQ(soil_element::interpol_table(5.0, 0.015, t.zlist, t.defls, t.f, "linear"), 0.0);
    EXPECT_EQ(soil_element::interpol_table_d1(5.0, 0.0, t.zlist, t.defls, t.f, "linear"), 0.0);
}

// A table over depths 0 .. 30 m with loads that grow with depth.
force_input_type pile_table(const std::string& component, double k_per_m_depth) {
    force_input_type t;
    t.component = component;
    t.nz = 2;
    t.ndefl = 3;
    t.zlist.allocate(2);
    t.zlist(1) = 0.0;
    t.zlist(2) = 30.0;
    t.defls.allocate(3);
    t.defls(1) = 0.0;
    t.defls(2) = 0.01;
    t.defls(3) = 0.05;
    t.f.allocate(2, 3);
    // Linear springs: load = k(z) * deflection with k(z) = k_per_m_depth * (z + 10).
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) t.f(i, j) = k_per_m_depth * (t.zlist(i) + 10.0) * t.defls(j);
    return t;
}

TEST_F(Soil, TableInterpolation) {
    force_input_type t = pile_table("lateral", 1000.0);
    // Softening beyond 0.01 m at the deep row: 1e4 per m there instead of 4e4.
    t.f(2, 3) = t.f(2, 2) + 1e4 * 0.04;
    auto T = [&](double z, double x) { return soil_element::interpol_table(z, x, t.zlist, t.defls, t.f, "linear"); };
    struct hand_case {
        double z, x, load;
    };
    const hand_case cases[] = {
        {0.0, 0.005, 1e4 * 0.005},                 // first row
        {30.0, 0.005, 4e4 * 0.005},                // last row
        {15.0, 0.005, 2.5e4 * 0.005},              // between rows
        {30.0, 0.03, 400.0 + 1e4 * 0.02},          // second column interval
        {30.0, 0.07, 400.0 + 1e4 * 0.06},          // beyond the last column
        {15.0, 0.03, 0.5 * (1e4 * 0.03) + 0.5 * (400.0 + 1e4 * 0.02)},
        {30.0 + 1e-9, 0.005, 0.0},                 // below the table
        {-1e-9, 0.005, 0.0},                       // above it
    };
    for (const hand_case& c : cases) {
        EXPECT_NEAR(T(c.z, c.x), c.load, 1e-9 * (1.0 + std::fabs(c.load))) << c.z << " " << c.x;
        EXPECT_EQ(T(c.z, -c.x), -T(c.z, c.x)) << c.z << " " << c.x;
    }
    // Slope at 0: the first column interval.
    EXPECT_NEAR(soil_element::interpol_table_d1(15.0, 0.0, t.zlist, t.defls, t.f, "linear"), 2.5e4, 1e-4);
    // A first deflection above 0 is extrapolated down to 0.
    force_input_type u = pile_table("lateral", 1000.0);
    u.defls(1) = 0.002;
    u.f(1, 1) = 1e4 * 0.002;
    EXPECT_NEAR(soil_element::interpol_table(0.0, 0.0, u.zlist, u.defls, u.f, "linear"), 0.0, 1e-9);
    // Two rows of one depth: defined and within the table.
    force_input_type d = pile_table("axial", 1000.0);
    d.zlist(2) = 0.0;
    EXPECT_NEAR(soil_element::interpol_table(0.0, 0.005, d.zlist, d.defls, d.f, "linear"), 4e4 * 0.005, 1e-9);
    test_support::captured_log log(dir, 98956);
    EXPECT_EQ(soil_element::interpol_table(15.0, 0.005, t.zlist, t.defls, t.f, "cubic"), 0.0);
    EXPECT_TRUE(log.has("*** ERROR *** Interpolation method not known in soil element table interpolation routine"));
}

// One element of one section at depth z, linear tables in all three components.
soil_element_type one_section(double z, double c) {
    soil_element_type e;
    e.nsec = 1;
    e.sec.allocate(1);
    e.input.damping_k_factor = c;
    for (const char* comp : {"lateral", "axial", "rotation_z"}) {
        soil_element::force_input_add(e.input);
        e.input.fi(e.input.nfi) = pile_table(comp, 1000.0);
    }
    aero_section_type& p = e.sec(1).point;
    // Section frame turned 90 degrees about global z: section x is global y.
    p.tsg(2, 1) = 1.0;
    p.tsg(1, 2) = -1.0;
    p.tsg(3, 3) = 1.0;
    p.pos_g(1) = 2.0;
    p.pos_g(3) = z;
    soil_element::soilelement_postinit(e);
    return e;
}

TEST_F(Soil, LoadsOfLinearSpringsByHand) {
    const double z = 20.0, k = 1000.0 * (z + 10.0), c = 0.01;
    soil_element_type e = one_section(z, c);
    ASSERT_EQ(e.sec(1).nfi_k0, 3);
    for (int j = 1; j <= 3; ++j) EXPECT_NEAR(e.sec(1).fi_k0(j), k, 1e-4);
    aero_section_type& p = e.sec(1).point;
    soil_element::soilelement_getload(e);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(p.force_sec(i), 0.0);
    // 0.02 m along section +y (global -x): force (0, -k d, 0).
    p.pos_g(1) = 2.0 - 0.02;
    soil_element::soilelement_getload(e);
    EXPECT_NEAR(p.force_sec(1), 0.0, 1e-9);
    EXPECT_NEAR(p.force_sec(2), -k * 0.02, 1e-6);
    // Along section -x (global -y) plus an axial 0.003 m: (+k d, 0, -k 0.003).
    p.pos_g(1) = 2.0;
    p.pos_g(2) = -0.02;
    p.pos_g(3) = z + 0.003;
    soil_element::soilelement_getload(e);
    EXPECT_NEAR(p.force_sec(1), k * 0.02, 1e-6);
    EXPECT_NEAR(p.force_sec(2), 0.0, 1e-9);
    EXPECT_NEAR(p.force_sec(3), -k * 0.003, 1e-6);
    // At set-up position, moving: pure damping -k0 c u.
    p.pos_g(2) = 0.0;
    p.pos_g(3) = z;
    p.vel_g(1) = 0.5;   // section -y
    p.vel_g(2) = 0.4;   // section +x
    p.vel_g(3) = 0.2;
    soil_element::soilelement_getload(e);
    EXPECT_NEAR(p.force_sec(1), -k * c * 0.4, 1e-6);
    EXPECT_NEAR(p.force_sec(2), k * c * 0.5, 1e-6);
    EXPECT_NEAR(p.force_sec(3), -k * c * 0.2, 1e-6);
    p.vel_g(1) = 0.0;
    p.vel_g(2) = 0.0;
    p.vel_g(3) = 0.0;
    // Turning about the section's z axis at 0.3 rad/s: -k0 c w3.
    p.omega_g(3) = 0.3;
    soil_element::soilelement_getload(e);
    EXPECT_NEAR(p.moment_sec(3), -k * c * 0.3, 1e-6);
    p.omega_g(3) = 0.0;
    // Twist of +-0.01 rad about the section's z axis.
    for (double th : {0.01, -0.01}) {
        p.tsg = test_support::mul(e.sec(1).amat_g0, test_support::rz(th));
        soil_element::soilelement_getload(e);
        EXPECT_NEAR(p.moment_sec(3), -k * th, 1e-6) << th;
    }
    // Twists as small as the steps of the numerical stiffness keep their size.
    for (double th : {1.0e-8, -1.0e-8}) {
        p.tsg = test_support::mul(e.sec(1).amat_g0, test_support::rz(th));
        soil_element::soilelement_getload(e);
        EXPECT_NEAR(p.moment_sec(3) / (-k * th), 1.0, 1e-6) << th;
    }
}

TEST_F(Soil, InitialStiffnessAgainstCentralDifferences) {
    // A softening lateral table: the set-up stiffness is the slope of the load at 0.
    soil_element_type e = one_section(12.0, 0.0);
    aero_section_type& p = e.sec(1).point;
    const double h = 1e-5;
    for (int dir_ = 1; dir_ <= 2; ++dir_) {
        // Section x is global y, section y is global -x.
        const int g = dir_ == 1 ? 2 : 1;
        const double sg = dir_ == 1 ? 1.0 : -1.0;
        p.pos_g(g) += sg * h;
        soil_element::soilelement_getload(e);
        const double fp = p.force_sec(dir_);
        p.pos_g(g) -= 2.0 * sg * h;
        soil_element::soilelement_getload(e);
        const double fm = p.force_sec(dir_);
        p.pos_g(g) += sg * h;
        EXPECT_NEAR(-(fp - fm) / (2.0 * h), e.sec(1).fi_k0(1), 1e-3 * e.sec(1).fi_k0(1));
    }
}

TEST_F(Soil, UnknownComponentAndNoTables) {
    soil_element_type e = one_section(5.0, 0.0);
    e.input.fi(1).component = "Lateral";
    aero_section_type& p = e.sec(1).point;
    p.pos_g(2) = 0.01;
    test_support::captured_log log(dir, 98957);
    soil_element::soilelement_getload(e);
    soil_element::soilelement_getload(e);
    EXPECT_EQ(log.count("*** ERROR *** Not known soil spring component - Lateral - ERROR"), 2);
    EXPECT_EQ(p.force_sec(1), 0.0);
    // Without any object the entries do nothing.
    soil_calls::soil_preinit();
    soil_calls::soil_postinit();
    soil_calls::get_soilload();
}

// A main body whose centre line runs straight along its z axis from 0 to length.
void add_straight_body(const std::string& name, double length) {
    namespace tt = topologi_typesnvars;
    if (!tt::structure_input) tt::structure_input = std::make_unique<tt::structure_input_type>();
    tt::structure_input_type& s = *tt::structure_input;
    topologi_mainbody_typesnvars::mbds = &s.main_body;
    s.main_body.grow(s.nmain_body + 1);
    s.nmain_body += 1;
    tt::main_body_input_type& mb = s.main_body(s.nmain_body);
    mb.name = name;
    mb.c2def_input = std::make_shared<c2def_input_type>();
    mb.c2def_input->nsec = 3;
    mb.c2def_input->sec.allocate(3);
    for (int i = 1; i <= 3; ++i) {
        c2def_section_type& p = mb.c2def_input->sec(i);
        p.z = length * (i - 1) / 2.0;
        p.defined = true;
    }
}

TEST_F(Soil, SectionsSpreadOverTheCentreLine) {
    topologi_typesnvars::structure_input.reset();
    add_straight_body("pile", 40.0);
    add_straight_body("point", 0.0);
    soil_object = std::make_shared<soil_object_type>();
    soil_element::soilelement_add(*soil_object);
    soil_element::soilelement_add(*soil_object);
    soil_object->elm(1).body_name = "pile";
    soil_object->elm(1).nsec = 5;
    soil_object->elm(2).body_name = "point";
    soil_object->elm(2).nsec = 3;
    quenmarglobals::error_flag = false;
    test_support::captured_log log(dir, 98958);
    soil_calls::soil_preinit();
    const soil_element_type& e = soil_object->elm(1);
    ASSERT_EQ(e.sec.size(1), 5);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_NEAR(e.sec(i).point.radius, 10.0 * (i - 1), 1e-12);
        EXPECT_NEAR(e.sec(i).point.radius_rel, 0.25 * (i - 1), 1e-12);
        EXPECT_NEAR(e.sec(i).point.pos_b(3), 10.0 * (i - 1), 1e-9);
    }
    // A centre line of no length is refused at set-up.
    EXPECT_EQ(soil_object->elm(2).nsec, 0);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("*** ERROR *** Soil element on main body point has a centre line of length 0 - no soil sections"));
    quenmarglobals::error_flag = false;
    topologi_typesnvars::structure_input.reset();
    topologi_mainbody_typesnvars::mbds = nullptr;
}

}  // namespace
