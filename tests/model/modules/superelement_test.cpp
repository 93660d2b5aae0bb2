// Superelements: the block reader, the build stages on spring chains of known
// stiffness and mass, the files and the per-step update.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools.h"
#include "model/modules/esys.h"
#include "model/modules/modalsys.h"
#include "model/modules/structure_typesnvars.h"
#include "model/modules/superelement.h"
#include "tests/model/modules/structure_rig.h"
#include "tests/support/memory_limit.h"
#include "tests/support/test_files.h"
#include "utils/io/units.h"

namespace {

using superelement::superelement_type;
namespace stages = superelement::stages;

using test_support::read_file;

// Cuts the text at line feeds. Blank lines are kept as empty strings, but the final line feed
// opens no further entry, so the empty string that ends the expected list in
// EmptyBlockBuildsAnEmptyModel stands for a real blank line in the file.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
}

// An external system of n coordinates with mass and stiffness (column-major
// lists), no damping.
void set_esys(esys_type& es, int nr, const std::string& name, int n, const std::vector<double>& m,
              const std::vector<double>& k) {
    // Start from a default record, so that nothing of an earlier system in this slot is carried
    // over. The arrays below are made for n coordinates.
    es = esys_type{};
    es.iesys = nr;
    es.name = name;
    es.ndof = n;
    es.meff.allocate(n, n);
    es.ceff.allocate(n, n);
    es.keff.allocate(n, n);
    es.qall.allocate(n);
    es.qres.allocate(n);
    es.wrkndof.allocate(n);
    es.wrkndofndof.allocate(n, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) {
            // Column-major position, the order chain_k and diag use: with n = 2, entry (2, 1) is
            // element 1 of the list and entry (1, 2) is element 2.
            const std::size_t p = static_cast<std::size_t>((j - 1) * n + (i - 1));
            // An empty list leaves the matrix as allocate made it. A list that is given must have
            // n * n entries, as its length is not checked.
            if (!m.empty()) es.meff(i, j) = m[p];
            if (!k.empty()) es.keff(i, j) = k[p];
        }
}

// Wall - k - m - k - m ... : n masses in a chain, fixed at the first when
// fixed, free at both ends otherwise.
std::vector<double> chain_k(int n, double k, bool fixed) {
    // Each spring between masses i and i + 1 adds k to two diagonal entries and takes k from the
    // two entries that couple them. For n = 3 the free matrix has the rows (k, -k, 0), (-k, 2k,
    // -k) and (0, -k, k). These sum to zero, so a uniform motion needs no force, and the matrix is
    // singular until the wall spring is added.
    std::vector<double> x(static_cast<std::size_t>(n * n), 0.0);
    auto at = [&](int i, int j) -> double& { return x[static_cast<std::size_t>((j - 1) * n + (i - 1))]; };
    for (int i = 1; i < n; ++i) {
        at(i, i) += k;
        at(i + 1, i + 1) += k;
        at(i, i + 1) -= k;
        at(i + 1, i) -= k;
    }
    // The wall spring touches the first mass only, making entry (1, 1) 2k for n > 1, and with it
    // the stiffness can be factorised.
    if (fixed) at(1, 1) += k;
    return x;
}

// Diagonal entries lie n + 1 apart in the list, so the result is the same read by rows or by
// columns.
std::vector<double> diag(int n, double m) {
    std::vector<double> x(static_cast<std::size_t>(n * n), 0.0);
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i * n + i)] = m;
    return x;
}

// Undamped frequencies (rad/s) of k x = w^2 m x, ascending.
std::vector<double> omegas(const farray<double, 2>& k, const farray<double, 2>& m) {
    // The solver works on matrices built here from the arguments, so the caller's stay unchanged.
    // The eigenvalues of an undamped system are purely imaginary, plus or minus i w, which is why
    // the imaginary part is taken as the frequency in rad/s.
    modalsys::modalsys_type s;
    const int n = k.size(1);
    s.nind = n;
    s.k = std::make_shared<modalsys::real_matrix>(k);
    s.m = std::make_shared<modalsys::real_matrix>(m);
    s.c = std::make_shared<modalsys::real_matrix>(k);
    modalsys::modalsys_solve(s, false, n);
    std::vector<double> w;
    for (int i = 1; i <= n; ++i) w.push_back((*s.eval)(i).imag());
    return w;
}

// Turns a column-major list, as chain_k and diag give it, into a matrix that omegas accepts.
farray<double, 2> from(int n, const std::vector<double>& v) {
    farray<double, 2> x;
    x.allocate(n, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) x(i, j) = v[static_cast<std::size_t>((j - 1) * n + (i - 1))];
    return x;
}

template <class... T>
farray<int, 1> ints(T... v) {
    // The braces refuse narrowing, so a floating-point argument does not compile. The order and
    // any repeated values are kept, which the shape lists of the tests rely on.
    const std::vector<int> x{v...};
    farray<int, 1> a;
    a.allocate(static_cast<int>(x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) a(static_cast<int>(i) + 1) = x[i];
    return a;
}

farray<std::string, 1> names(std::initializer_list<std::string> v) {
    farray<std::string, 1> a;
    a.allocate(static_cast<int>(v.size()));
    // The index is raised before it is used, since the array counts from 1.
    int i = 0;
    for (const auto& s : v) a(++i) = s;
    return a;
}

// The test's own structure, external systems and superelements, in a scratch
// folder that is the working folder while the test runs.
class Superelement : public body_test::saved_run_state {
protected:
    // Replaces the global state the library works on with that of the test, and keeps the old one
    // for TearDown. The counts are set to zero together with moving the arrays away, so that no
    // count speaks of records that are gone.
    void SetUp() override {
        body_test::saved_run_state::SetUp();
        saved_gpstrc = structure_typesnvars::gpstrc;
        // The library reaches the structure through this pointer. It points into the fixture, so
        // it has to be put back before the fixture is destroyed.
        structure_typesnvars::gpstrc = &st;
        saved_esyss = std::move(esys::esyss);
        saved_nesys = esys::nesys;
        esys::nesys = 0;
        saved_se = std::move(superelement::superelements);
        saved_nse = superelement::nsuperelement;
        superelement::nsuperelement = 0;
        quenmarglobals::error_flag = false;
        cwd = std::filesystem::current_path();
        // Relative names such as cb.dat or se/ now land in the scratch folder.
        std::filesystem::current_path(dir.path());
    }
    // Puts back what SetUp took. The working folder is left first, because the scratch folder
    // belongs to the fixture and goes with it, and the base class restores its own state last, in
    // the reverse of the order in SetUp.
    void TearDown() override {
        std::filesystem::current_path(cwd);
        structure_typesnvars::gpstrc = saved_gpstrc;
        esys::esyss = std::move(saved_esyss);
        esys::nesys = saved_nesys;
        superelement::superelements = std::move(saved_se);
        superelement::nsuperelement = saved_nse;
        quenmarglobals::error_flag = false;
        body_test::saved_run_state::TearDown();
    }
    // Array and count are set together. The systems still have to be filled with set_esys.
    void make_esyss(int n) {
        esys::esyss.allocate(n);
        esys::nesys = n;
    }
    // A record with the given external-system interface nodes.
    superelement_type record(const std::string& name, const std::vector<std::pair<std::string, int>>& iface) {
        // The record is returned by value and not entered in superelement::superelements, so a
        // test hands it to the build or to a single stage itself. An empty list gives zero
        // interface nodes and arrays of extent zero.
        superelement_type s;
        s.name = name;
        s.nesys_iface = static_cast<int>(iface.size());
        s.esys_iface_body.allocate(s.nesys_iface);
        s.esys_iface_node.allocate(s.nesys_iface);
        for (int i = 1; i <= s.nesys_iface; ++i) {
            s.esys_iface_body(i) = iface[static_cast<std::size_t>(i - 1)].first;
            s.esys_iface_node(i) = iface[static_cast<std::size_t>(i - 1)].second;
        }
        return s;
    }
    // Reads one superelement block from the text (after its opening line).
    void read_block(const std::string& text) {
        // The opening line is put in front of the text and read off with readline, because
        // superelement_input starts with the line after it. The text must bring its own end line:
        // without one the reader runs into the end of the file and stops the process, as
        // SuperelementDeath shows.
        masterfile_type main;
        main.name = dir.write("se.wmx", "begin superelement ;\n" + text);
        main.unit = 98961;
        units::open(main.unit, main.name, units::action::read);
        masterfile_type* mf = &main;
        line_type line;
        genout_tools::readline(mf, line, -1);
        superelement::superelement_input(mf);
        units::close(main.unit);
    }

    structur_type st;
    structur_type* saved_gpstrc = nullptr;
    farray<esys_type, 1> saved_esyss;
    int saved_nesys = 0;
    farray<superelement_type, 1> saved_se;
    int saved_nse = 0;
    std::filesystem::path cwd;
    test_support::scratch_dir dir;
};

// ---- The block reader ---------------------------------------------------------------

TEST_F(Superelement, ReaderListsCommandsAndSubBlocks) {
    test_support::captured_log log(dir, 98962);
    read_block(
        "  name SE/Tower ;\n  INIT_AT 10.0 ;\n  rigid_shapes 1 2 ;\n  rigid_shapes 5 ;\n  rigid_shapes ;\n"
        "  static_shapes_fixed 1 2 ;\n  static_shapes_fixed_ifnodes 3 ;\n  CB_shapes 4 4 ;\n  gravity_shapes 1 ;\n"
        "  gravity_shapes 2 3 ;\n  eigen_shapes 3 1 ;\n  static_shapes_free_ifnodes 2 ;\n"
        "  write_semi_full ./out/semi.bin ;\n  write_shapes ./out/shapes.dat ;\n  exclude_kadd ;\n  data_format ascii ;\n"
        "  begin body_iface_nodes ;\n    body_node a 1 ;\n    nnodes 2 ;\n    body_node b 2 ;\n    body_node c 1 ;\n"
        "  end body_iface_nodes ;\n"
        "  begin exclude_bodies ;\n    nbodies 3 ;\n    body x ;\n    body y ;\n  end exclude_bodies ;\n"
        "  begin exclude_esys ;\n    nesys 1 ;\n    esys p ;\n    esys q ;\n  end exclude_esys ;\n"
        "  begin esys_iface_nodes ;\n    nnodes 1 ;\n    nnodes 4 ;\n    nof_rigid_modes 6 ;\n    esys_node tmd 3 ;\n"
        "  end esys_iface_nodes ;\n"
        "  begin output ;\n    nout 1 ;\n    body_node \"tower_1\" 5 ;\n    ;\n  end output ;\n"
        "  begin body_iface_nodes ;\n    nnodes 9 ;\n  end ;\n"
        "  begin nothing ;\n  exclude_mhyd ;\n"
        "  ;\n  unknown 1 ;\nend superelement ;\n");
    ASSERT_EQ(superelement::nsuperelement, 1);
    const superelement_type& s = superelement::superelements(1);
    EXPECT_EQ(s.index, 1);
    // The name is turned to lower case, and the folder in it is made while the block is read, well
    // before a data file is written.
    EXPECT_EQ(s.name, "se/tower");
    EXPECT_TRUE(std::filesystem::is_directory("se"));
    EXPECT_DOUBLE_EQ(s.init_at, 10.0);
    // Repeated lines add to the list: 1 and 2, then 5. The line without numbers adds nothing.
    ASSERT_EQ(s.rshape_index.size(1), 3);
    EXPECT_EQ(s.rshape_index(1), 1);
    EXPECT_EQ(s.rshape_index(2), 2);
    EXPECT_EQ(s.rshape_index(3), 5);
    // static_shapes_fixed and static_shapes_fixed_ifnodes fill the same list, 1 2 from the first
    // and 3 from the second.
    ASSERT_EQ(s.sfshape_index.size(1), 3);
    EXPECT_EQ(s.sfshape_index(3), 3);
    // A number given twice stays in the list twice.
    ASSERT_EQ(s.cshape_index.size(1), 2);
    EXPECT_EQ(s.cshape_index(2), 4);
    ASSERT_EQ(s.gshape_index.size(1), 1);  // the second line is refused
    ASSERT_EQ(s.dshape_index.size(1), 2);
    // The shapes stay in the order given, 3 before 1, and are not sorted.
    EXPECT_EQ(s.dshape_index(1), 3);
    ASSERT_EQ(s.sshape_index.size(1), 1);
    // Without quotes this path ends at its first slash, so "./out/semi.bin" leaves ".". The quoted
    // path in TwoBlocksTwoRecordsAndASecondNameRefused comes through whole, and write_shapes takes
    // an unquoted path whole.
    EXPECT_EQ(s.write_semi_full, ".");
    EXPECT_EQ(s.write_shapes, "./out/shapes.dat");
    EXPECT_TRUE(s.exclude_kadd);
    EXPECT_TRUE(s.exclude_mhyd);
    EXPECT_EQ(s.data_format, "ascii");
    EXPECT_EQ(s.nbody_iface, 2);  // the second sub-block is refused
    EXPECT_EQ(s.body_iface_body(2), "b");
    // The node number 2 draws an error, as only the first node of a body may be an interface node,
    // but it is still stored.
    EXPECT_EQ(s.body_iface_node(2), 2);
    // The announced count stays although only x and y follow. The shortfall gives a warning, not
    // an error.
    EXPECT_EQ(s.nexclude_body, 3);
    EXPECT_EQ(s.exclude_body(2), "y");
    EXPECT_EQ(s.exclude_esys(1), "p");
    EXPECT_EQ(s.nesys_iface, 1);  // the second count line is refused
    EXPECT_EQ(s.esys_iface_body(1), "tmd");
    EXPECT_EQ(s.nof_rigid_modes, 6);
    EXPECT_EQ(s.output_body(1), "tower_1");
    EXPECT_EQ(s.output_node(1), 5);
    // The refused line before the count still counts: b is entry 2, c too many.
    EXPECT_EQ(s.body_iface_body(1), "");
    // One message is for a, which came while the count was still zero, the other for c, the third
    // line against a count of two.
    EXPECT_EQ(log.count("*** ERROR *** Too many body interface nodes specified "), 2);
    EXPECT_EQ(log.count("*** ERROR *** Only 1st node af body allowed as interface node, "), 1);
    EXPECT_EQ(log.count("WARNING: Too few exclude bodies read compared to specified number, line"), 1);
    EXPECT_EQ(log.count("*** ERROR *** Too many ESYS excluded, line"), 1);
    // The surplus q gives the message for too many and not the one for too few.
    EXPECT_FALSE(log.has("Too few exclude ESYS"));
    EXPECT_EQ(log.count("*** ERROR *** Second count line"), 1);
    EXPECT_EQ(log.count("*** ERROR *** Second sub-block body_iface_nodes"), 1);
    EXPECT_EQ(log.count("*** ERROR *** Second gravity_shapes line"), 1);
    // The empty line of the output sub-block and the unknown command.
    EXPECT_EQ(log.count("*** ERROR *** Error in command line "), 2);
}

// A count far beyond the lines of its sub-block takes no memory for the
// entries announced: the lines given are kept, followed by a blank entry as
// the announced list has, so that the build refuses the list alike. A list
// longer than is made at once grows as its lines come.
TEST_F(Superelement, CountsFarBeyondTheLinesGiven) {
    // The first half runs only where the address space can be limited, for without the limit it
    // would prove nothing about memory.
    if (test_support::address_cap_works) {
        // The block runs in a child process, so the limit and the record read there do not reach
        // the rest of the test. The child leaves with code 3 when a value is wrong, which tells
        // this case from a failed allocation.
        EXPECT_EXIT(
            {
                test_support::cap_address_space(256);
                read_block("  begin body_iface_nodes ;\n    nnodes 2147483647 ;\n    body_node a 1 ;\n"
                           "    body_node b 1 ;\n  end body_iface_nodes ;\n"
                           "  begin output ;\n    nout 2000000000 ;\n    body_node t 3 ;\n  end output ;\n"
                           "end superelement ;\n");
                const superelement_type& r = superelement::superelements(1);
                const bool ok = r.nbody_iface == 2147483647 && r.body_iface_body.size(1) >= 3 &&
                                r.body_iface_body(1) == "a" && r.body_iface_body(2) == "b" &&
                                r.body_iface_body(3).empty() && r.body_iface_node(2) == 1 &&
                                r.nout == 2000000000 && r.output_node.size(1) >= 2 && r.output_body(1) == "t" &&
                                r.output_node(1) == 3 && r.output_body(2).empty();
                std::exit(ok ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "");
    }
    // The second half has more lines than are made room for at once. Names are compared on both
    // sides of entry 10000 and at the end, where entries would be lost or shifted if growing did
    // not keep them.
    std::string many = "  begin exclude_bodies ;\n    nbodies 1000000000 ;\n";
    for (int k = 1; k <= 20001; ++k) many += "    body x" + std::to_string(k) + " ;\n";
    read_block(many + "  end exclude_bodies ;\nend superelement ;\n");
    // The record read in the child process does not exist here, so this block is number 1.
    const superelement_type& s = superelement::superelements(1);
    // 20001 names and the blank entry after them. The upper bound below shows that the announced
    // 1000000000 entries are not made.
    ASSERT_GE(s.exclude_body.size(1), 20002);
    EXPECT_LT(s.exclude_body.size(1), 100000);
    EXPECT_EQ(s.exclude_body(1), "x1");
    EXPECT_EQ(s.exclude_body(10000), "x10000");
    EXPECT_EQ(s.exclude_body(10001), "x10001");
    EXPECT_EQ(s.exclude_body(20001), "x20001");
    EXPECT_EQ(s.exclude_body(20002), "");
}

// Three blocks give two records. The third repeats the name of the first and is refused, with one
// error line and no stop.
TEST_F(Superelement, TwoBlocksTwoRecordsAndASecondNameRefused) {
    test_support::captured_log log(dir, 98963);
    read_block("  name one ;\n  write_semi_full \"./a/b.bin\" ;\n  rigid_shapes 1 ;\nend ;\n");
    read_block("  name two ;\n  eigen_shapes 2 ;\nend ;\n");
    read_block("  name one ;\n  eigen_shapes 7 ;\nend ;\n");
    ASSERT_EQ(superelement::nsuperelement, 2);
    EXPECT_EQ(superelement::superelements(1).index, 1);
    EXPECT_EQ(superelement::superelements(2).index, 2);
    EXPECT_EQ(superelement::superelements(1).write_semi_full, "./a/b.bin");
    EXPECT_EQ(superelement::superelements(1).rshape_index.size(1), 1);
    // The eigen_shapes line of the refused block must not end up in the record that already has
    // its name.
    EXPECT_FALSE(superelement::superelements(1).dshape_index.allocated());
    EXPECT_EQ(log.count("*** ERROR *** A superelement named one exists already"), 1);
}

// The reader has to end the process with code 1 when the file stops inside a nested sub-block,
// rather than wait for an end line. No fixture is needed, because the state changes in the child
// process alone.
TEST(SuperelementDeath, EndOfFileInsideTheBlock) {
    test_support::scratch_dir dir;
    EXPECT_EXIT(
        {
            test_support::captured_log log(dir, 98964);
            masterfile_type main;
            main.name = dir.write("se.wmx", "begin superelement ;\n name x ;\n begin output ;\n nout 1 ;\n");
            main.unit = 98965;
            units::open(main.unit, main.name, units::action::read);
            masterfile_type* mf = &main;
            line_type line;
            genout_tools::readline(mf, line, -1);
            superelement::superelement_input(mf);
        },
        ::testing::ExitedWithCode(1), "");
    // The folder is made by the parent, so the log that the child wrote there can be read after
    // the child has ended.
    EXPECT_NE(read_file(dir.file("captured.log")).find("*** ERROR ***  in command line "), std::string::npos);
}

// ---- Set-up of a build ------------------------------------------------------------------------

TEST_F(Superelement, InterfaceDofsInStructureOrder) {
    structure_rig::add_bodies(st, 1, 19);  // 120 DOFs
    st.body(1).name = "b";
    make_esyss(2);
    set_esys(esys::esyss(1), 1, "first", 12, {}, {});
    set_esys(esys::esyss(2), 2, "second", 4, {}, {});
    superelement_type s = record("x", {{"second", 3}});
    stages::set_up(s);
    ASSERT_EQ(s.iface_global_dofs.size(1), 1);
    // Bodies come first, then the external systems in their order: 120 coordinates of the body, 12
    // of the first system, and the third of the second system, 120 + 12 + 3 = 135.
    EXPECT_EQ(s.iface_global_dofs(1), 135);
    // Body interface nodes listed for A then B, B standing first.
    structure_rig::add_bodies(st, 1, 1);
    st.body(2).name = "a";
    superelement_type t;
    t.nbody_iface = 2;
    t.body_iface_body = names({"a", "b"});
    t.body_iface_node = ints(1, 1);
    stages::set_up(t);
    // Two nodes of six DOFs. The numbers follow the order of the bodies in the structure and not
    // the order of the names in the list.
    ASSERT_EQ(t.iface_global_dofs.size(1), 12);
    EXPECT_EQ(t.iface_global_dofs(1), 1);   // b, node 1
    EXPECT_EQ(t.iface_global_dofs(7), 121);  // a, node 1
    // With nothing excluded, both bodies and both external systems go into the modal system.
    EXPECT_EQ(t.modal_system.ibody_subset.size(1), 2);
    EXPECT_EQ(t.modal_system.iesys_subset.size(1), 2);
}

TEST_F(Superelement, NamesMatchingNothingStopTheBuild) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, "chain", 2, diag(2, 1.0), chain_k(2, 1.0, true));
    test_support::captured_log log(dir, 98966);
    superelement_type s = record("x", {{"nothing", 1}});
    // The stop happens in a child process, so the test goes on afterwards and finds the error
    // lines of both attempts in the log.
    EXPECT_EXIT(stages::set_up(s), ::testing::ExitedWithCode(1), "");
    superelement_type t = record("x", {});
    t.nexclude_esys = 1;
    t.exclude_esys = names({"gone"});
    EXPECT_EXIT(stages::set_up(t), ::testing::ExitedWithCode(1), "");
    const std::string text = log.text();
    EXPECT_NE(text.find("*** ERROR *** Superelement x: esys_iface_nodes: the name nothing matches no external"),
              std::string::npos);
    EXPECT_NE(text.find("*** ERROR *** Excluded ESYS gone not found !"), std::string::npos);
}

// ---- The build on spring chains -------------------------------------------------------------

// A fixed-free chain of four masses, its tip the interface: the constraint
// shape and all internal shapes span the whole system, so the reduced matrices
// have the chain's own frequencies.
TEST_F(Superelement, CraigBamptonOfAChainKeepsItsFrequencies) {
    const int n = 4;
    const double k = 1000.0, m = 2.0;
    make_esyss(1);
    set_esys(esys::esyss(1), 1, "chain", n, diag(n, m), chain_k(n, k, true));
    superelement_type s = record("cb", {{"chain", n}});
    // The build waits for this time. The call at 9.99 leaves the record unbuilt, the one at
    // exactly 10.0 builds it.
    s.init_at = 10.0;
    s.sfshape_index = ints(1);
    s.cshape_index = ints(1, 2, 3);
    // Clamping the tip leaves 3 of the 4 coordinates free, so the file checked below has 8 + 8 *
    // (27 + 24 + 4) = 448 bytes.
    s.write_semi_full = "semi.bin";
    test_support::captured_log log(dir, 98967);
    superelement::superelement_initialise(s, 9.99);
    EXPECT_FALSE(s.built);
    superelement::superelement_initialise(s, 10.0);
    ASSERT_TRUE(s.built);
    // One constraint shape and three internal shapes for four coordinates: the reduction is only a
    // change of coordinates and loses nothing.
    ASSERT_EQ(s.nshapes, 4);
    // Reduced coordinate 1 is the tip itself.
    EXPECT_NEAR(s.rmatr(4, 1), 1.0, 1e-12);
    // The internal shapes are found with the tip held, so they do not move it. This keeps
    // coordinate 1 equal to the tip motion.
    for (int j = 2; j <= 4; ++j) EXPECT_NEAR(s.rmatr(4, j), 0.0, 1e-12);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j) {
            // The tolerances are scaled with k and m, as the products are symmetric only to
            // rounding.
            EXPECT_NEAR(s.kr(i, j), s.kr(j, i), 1e-9 * k);
            EXPECT_NEAR(s.mr(i, j), s.mr(j, i), 1e-12 * m);
        }
    const std::vector<double> full = omegas(from(n, chain_k(n, k, true)), from(n, diag(n, m)));
    const std::vector<double> red = omegas(s.kr, s.mr);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(red[static_cast<std::size_t>(i)] / full[static_cast<std::size_t>(i)], 1.0, 1e-9);
    // The data file: the reduced model and the build's load vector.
    EXPECT_EQ(std::filesystem::file_size("cb.dat"), 8u + 8u * 3u * 16u + 8u * 4u);
    superelement::superelement_initialise(s, 10.01);  // built: nothing
    esys::esyss(1).qres(1) = 2.5;
    superelement::superelement_update(s);
    // The external load is the residual with its sign turned. Only coordinate 1 is loaded, so the
    // reduced load fr(j), the sum over i of rmatr(i, j) * fext(i), keeps the single term -2.5 *
    // rmatr(1, j).
    EXPECT_DOUBLE_EQ(s.fext(1), -2.5);
    for (int j = 1; j <= 4; ++j) EXPECT_DOUBLE_EQ(s.fr(j), -2.5 * s.rmatr(1, j));
    // The build left 8 + 384 + 32 = 424 bytes, and the update adds one vector of four doubles to
    // make 456. The initialise call at 10.01 has therefore written nothing.
    EXPECT_EQ(std::filesystem::file_size("cb.dat"), 8u + 8u * 3u * 16u + 2u * 8u * 4u);
    // The semi-full file of the clamped system: nfree 3, ndof 4.
    EXPECT_EQ(std::filesystem::file_size("semi.bin"), 8u + 8u * (3u * 9u + 2u * 4u * 3u + 4u));
    EXPECT_FALSE(log.has("*** ERROR ***"));
}

// Without interface and shapes the build still goes through: the arrays exist with extent zero and
// the file has its headings with no numbers under them.
TEST_F(Superelement, EmptyBlockBuildsAnEmptyModel) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, "chain", 2, diag(2, 1.0), chain_k(2, 1.0, true));
    superelement_type s = record("empty", {});
    s.data_format = "ascii";
    test_support::captured_log log(dir, 98972);
    superelement::superelement_initialise(s, 0.0);
    ASSERT_TRUE(s.built);
    EXPECT_EQ(s.nshapes, 0);
    EXPECT_EQ(s.kr.size(1), 0);
    EXPECT_EQ(s.output_t.size(1), 0);
    EXPECT_EQ(s.fr.size(1), 0);
    // The unit stays open after the build for the loads of later steps. It is closed here so that
    // the whole text is on disk before it is read.
    units::close(s.data_unit);
    const std::vector<std::string> expected = {"Number of Mode Shapes: nshapes",
                                               "   00",
                                               "Generalized Mass Matrix: M",
                                               "Generalized Damping Matrix: C",
                                               "Generalized Stiffness Matrix: K",
                                               "Number of Output Channels: noutput",
                                               "   00",
                                               "Generalized Transformation Matrix: T",
                                               "Generalized Force: F",
                                               ""};
    // Counts have at least two digits in a field of five, hence "   00". The blank last line is
    // the load vector of the build, which has no fields.
    EXPECT_EQ(lines_of(read_file("empty.dat")), expected);
    EXPECT_FALSE(log.has("ERROR"));
}

TEST_F(Superelement, RigidShapeCarriesNoStrainEnergy) {
    const int n = 3;
    const double k = 500.0;
    make_esyss(1);
    set_esys(esys::esyss(1), 1, "free", n, diag(n, 1.0), chain_k(n, k, false));
    superelement_type s = record("rg", {});
    s.data_format = "none";
    s.rshape_index = ints(1);
    // Mode 1 of a free chain is the uniform motion, which the rigid shape already supplies.
    // Listing it here as well would make the shape set linearly dependent, so only modes 2 and 3
    // are taken.
    s.dshape_index = ints(2, 3);
    superelement::superelement_initialise(s, 0.0);
    ASSERT_EQ(s.revec.size(2), 1);
    // The unit rigid vector, up to its sign.
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(std::abs(s.revec(i, 1)), 1.0 / std::sqrt(3.0), 1e-12);
    // The stiffness times a uniform motion is zero, so the rigid shape has no energy of its own
    // and no coupling with the other shapes either.
    EXPECT_NEAR(s.kr(1, 1), 0.0, 1e-9 * k);
    EXPECT_NEAR(s.kr(1, 2), 0.0, 1e-9 * k);
    // Mode 2 is (1, 0, -1) up to sign once its largest entry is scaled to 1, which gives 2 * k =
    // 1000, far from zero.
    EXPECT_GT(s.kr(2, 2), 1.0);
    // No interface: rmatr is the scaled shape set.
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= n; ++i) EXPECT_EQ(s.rmatr(i, j), s.shapes(i, j));
}

TEST_F(Superelement, EigenShapesLoggedWithTheirFrequencies) {
    // This is the frequency itself and not its square: 1.5 Hz, about 9.42 rad/s. Its square goes
    // into the stiffness, so the two uncoupled unit masses have 1 rad/s and 1.5 Hz.
    const double w2 = 2.0 * 3.14159265 * 1.5;
    make_esyss(1);
    set_esys(esys::esyss(1), 1, "pair", 2, diag(2, 1.0), {1.0, 0.0, 0.0, w2 * w2});
    superelement_type s = record("eg", {});
    s.data_format = "none";
    // Mode 2 is listed first, so it has to come first both in the log and in the columns of devec.
    s.dshape_index = ints(2, 1);
    test_support::captured_log log(dir, 98968);
    superelement::superelement_initialise(s, 0.0);
    const std::string text = log.text();
    const std::size_t two = text.find("superelement mode - 002 =    0.150000E+01 Hz");
    const std::size_t one = text.find("superelement mode - 001 = ");
    ASSERT_NE(two, std::string::npos);
    ASSERT_NE(one, std::string::npos);
    EXPECT_LT(two, one);
    // Column 1 holds mode 2, in which only the second mass moves. The sign of an eigenvector is
    // free, hence the absolute value.
    EXPECT_NEAR(std::abs(s.devec(2, 1)), 1.0, 1e-12);
    EXPECT_NEAR(s.devec(1, 1), 0.0, 1e-12);
    // The full set of eigenvectors is released once the listed ones have been copied to devec.
    EXPECT_FALSE(s.modal_system.evec);
}

TEST_F(Superelement, StaticFixedShapesLeaveNoInternalForce) {
    const int n = 4;
    const double k = 300.0;
    make_esyss(1);
    set_esys(esys::esyss(1), 1, "chain", n, diag(n, 1.0), chain_k(n, k, true));
    superelement_type s = record("sf", {{"chain", 1}, {"chain", 3}});
    s.data_format = "none";
    // Shape 2 moves the second interface DOF, mass 3, by one and holds mass 1, and shape 1 does
    // the reverse. The first two columns are thus independent at the interface, as the build
    // needs, and the repeated third one is allowed.
    s.sfshape_index = ints(2, 1, 2);
    superelement::superelement_initialise(s, 0.0);
    ASSERT_EQ(s.sfevec.size(2), 3);
    // The interface rows 1 and 3 carry the forces that hold the shape. Rows 2 and 4 have no
    // support, so the stiffness times the shape must vanish there. Shape 2 is (0, 0.5, 1, 1): mass
    // 2 lies halfway between its neighbours.
    const auto& gk = *s.modal_system.gk;
    for (int c = 1; c <= 3; ++c)
        for (int row : {2, 4}) {
            double f = 0.0;
            for (int j = 1; j <= n; ++j) f += gk(row, j) * s.sfevec(j, c);
            EXPECT_NEAR(f, 0.0, 1e-9 * k) << "row " << row << " shape " << c;
        }
    EXPECT_NEAR(s.sfevec(3, 1), 1.0, 1e-12);
    EXPECT_NEAR(s.sfevec(1, 1), 0.0, 1e-12);
    EXPECT_NEAR(s.sfevec(1, 2), 1.0, 1e-12);
    // Node 4 follows node 3 without a spring beyond it.
    EXPECT_NEAR(s.sfevec(4, 1), 1.0, 1e-12);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(s.sfevec(i, 1), s.sfevec(i, 3));
}

// The stiffness of a free chain is singular, so a static solution exists only once the rigid
// motion is taken out. The first build finds the number of rigid modes itself and warns, the
// second is told the number, and both must give the same shape.
TEST_F(Superelement, StaticFreeShapesFindTheRigidMode) {
    const int n = 3;
    make_esyss(1);
    set_esys(esys::esyss(1), 1, "free", n, diag(n, 1.0), chain_k(n, 100.0, false));
    superelement_type s = record("sx", {{"free", 1}});
    s.data_format = "none";
    s.sshape_index = ints(1);
    test_support::captured_log log(dir, 98969);
    superelement::superelement_initialise(s, 0.0);
    EXPECT_EQ(log.count("*** WARNING ***    1 rigid mode shapes were found when calculating static modes for "
                        "superelement - use keyword 'nof_rigid_modes' if this is not correct"),
              1);
    ASSERT_EQ(s.sevec.size(2), 1);
    // No rigid-body part: the shape is orthogonal to the uniform motion.
    EXPECT_NEAR(s.sevec(1, 1) + s.sevec(2, 1) + s.sevec(3, 1), 0.0, 1e-6 * std::abs(s.sevec(1, 1)));
    superelement_type t = record("sy", {{"free", 1}});
    t.data_format = "none";
    t.sshape_index = ints(1);
    t.nof_rigid_modes = 1;
    superelement::superelement_initialise(t, 0.0);
    // Still one message after the second build: a given nof_rigid_modes does not bring up the
    // warning.
    EXPECT_EQ(log.count("rigid mode shapes were found"), 1);
    for (int i = 1; i <= n; ++i) EXPECT_NEAR(t.sevec(i, 1), s.sevec(i, 1), 1e-9 * std::abs(s.sevec(1, 1)));
}

TEST_F(Superelement, GravityShapeOfTheClampedChain) {
    const int n = 3;
    const double k = 200.0, w = 5.0;
    make_esyss(1);
    set_esys(esys::esyss(1), 1, "chain", n, diag(n, 1.0), chain_k(n, k, true));
    // The load is the negative of the residual, so -w here pulls each mass with +w.
    for (int i = 1; i <= n; ++i) esys::esyss(1).qres(i) = -w;
    superelement_type s = record("gr", {{"chain", 1}});
    s.data_format = "none";
    s.sfshape_index = ints(1);
    // The number 5 selects nothing. One entry in the list asks for the one gravity shape there is.
    s.gshape_index = ints(5);
    superelement::superelement_initialise(s, 0.0);
    ASSERT_EQ(s.gext.size(1), 3);
    EXPECT_DOUBLE_EQ(s.gext(2), w);
    // Mass 1 is the interface and held. The spring to mass 2 carries the load of two masses and
    // stretches 2w / k = 0.05, the next one carries one mass and adds w / k = 0.025, so mass 3
    // moves 3w / k = 0.075.
    EXPECT_NEAR(s.gevec(1, 1), 0.0, 1e-12);
    EXPECT_NEAR(s.gevec(2, 1), 2.0 * w / k, 1e-12);
    EXPECT_NEAR(s.gevec(3, 1), 3.0 * w / k, 1e-12);
    // One static shape and the gravity shape.
    EXPECT_EQ(s.nshapes, 2);
    EXPECT_EQ(s.modal_system.add_cstr.size(1), 1);
}

TEST_F(Superelement, TooFewShapesForTheInterfaceStop) {
    make_esyss(1);
    set_esys(esys::esyss(1), 1, "chain", 3, diag(3, 1.0), chain_k(3, 1.0, true));
    test_support::captured_log log(dir, 98970);
    // Two interface DOFs but only one shape: the interface motions cannot each have a reduced
    // coordinate of their own, so the build has to stop.
    superelement_type s = record("few", {{"chain", 1}, {"chain", 2}});
    s.data_format = "none";
    s.sfshape_index = ints(1);
    EXPECT_EXIT(superelement::superelement_initialise(s, 0.0), ::testing::ExitedWithCode(1), "");
    const std::string text = log.text();
    EXPECT_NE(text.find(" *** ERROR *** To build a superelement the number of deflection shapes"), std::string::npos);
    EXPECT_NE(text.find("(here"), std::string::npos);
    // A shape number beyond the interface DOFs.
    superelement_type t = record("far", {{"chain", 1}});
    // The interface has a single DOF, so the only shape number allowed is 1.
    t.sfshape_index = ints(2);
    EXPECT_EXIT(superelement::superelement_initialise(t, 0.0), ::testing::ExitedWithCode(1), "");
    EXPECT_TRUE(log.has("*** ERROR *** Superelement far: static_shapes_fixed: shape number 2 outside 1 .. 1"));
}

// Builds that cannot give a sound reduced model stop with one error line
// naming the superelement and what is wrong, before any file is written.
TEST_F(Superelement, RefusedBuilds) {
    const int n = 3;
    // The three systems have 3 + 1 + 1 = 5 coordinates, the 5 in the expected lines below. Two of
    // them share the name twin, so that a search by name finds more than one.
    make_esyss(3);
    set_esys(esys::esyss(1), 1, "free", n, diag(n, 1.0), chain_k(n, 10.0, false));
    set_esys(esys::esyss(2), 2, "twin", 1, diag(1, 1.0), diag(1, 1.0));
    set_esys(esys::esyss(3), 3, "twin", 1, diag(1, 1.0), diag(1, 1.0));
    // A case is a text for the failure message, a function that spoils a fresh record in one way,
    // and the error line expected after the name of the superelement. The functions capture
    // nothing, which lets them be stored as plain pointers.
    struct refused {
        const char* what;
        void (*edit)(superelement_type&);
        const char* line;
    };
    const refused cases[] = {
        {"too many rigid modes", [](superelement_type& s) { s.nof_rigid_modes = 6; s.dshape_index = ints(1); },
         "nof_rigid_modes: 6 above the 5 independent coordinates"},
        {"two gravity shapes", [](superelement_type& s) { s.gshape_index = ints(1, 2); },
         "gravity_shapes: one gravity shape is made, 2 are listed"},
        {"eigen shape beyond the modes", [](superelement_type& s) { s.dshape_index = ints(6); },
         "eigen_shapes: shape number 6 outside 1 .. 5"},
        {"a name of two external systems", [](superelement_type& s) {
             s.nesys_iface = 1;
             s.esys_iface_body = names({"twin"});
             s.esys_iface_node = ints(1);
         },
         "esys_iface_nodes: the name twin matches several external systems"},
        {"excluded twice over", [](superelement_type& s) {
             s.nexclude_esys = 1;
             s.exclude_esys = names({"twin"});
             s.dshape_index = ints(1);
         },
         "exclude_esys: the name twin matches several external systems"},
        {"interface node outside its system", [](superelement_type& s) {
             s.nesys_iface = 1;
             s.esys_iface_body = names({"free"});
             // The system free has three coordinates, so 4 is the first number past its end.
             s.esys_iface_node = ints(4);
         },
         "esys_iface_nodes: node 4 outside external system free"},
        {"interface values of the first shapes dependent", [](superelement_type& s) {
             // The rigid shape of the free chain twice: it moves both
             // interface DOFs alike, so the two cannot be moved one by one.
             s.nesys_iface = 2;
             s.esys_iface_body = names({"free", "free"});
             s.esys_iface_node = ints(1, 3);
             // With value a at both interface nodes in both shapes, the matrix to factorise is (a,
             // a; a, a), whose determinant is zero.
             s.rshape_index = ints(1, 1);
         },
         "shape set: LU factorisation of the interface values of the first shapes failed"},
        {"a free chain's gravity shape", [](superelement_type& s) { s.gshape_index = ints(1); },
         "gravity shape: LU factorisation of the clamped stiffness matrix failed"},
    };
    for (const refused& c : cases) {
        test_support::captured_log log(dir, 98971);
        // The record is made anew for each case, so the settings of one do not mix with those of
        // the next.
        superelement_type s = record("no", {});
        s.data_format = "none";
        c.edit(s);
        EXPECT_EXIT(superelement::superelement_initialise(s, 0.0), ::testing::ExitedWithCode(1), "") << c.what;
        EXPECT_TRUE(log.has(std::string("*** ERROR *** Superelement no: ") + c.line)) << c.what << "\n" << log.text();
    }
}

// ---- Shape set in interface coordinates: scaling of the groups --------------------------

TEST_F(Superelement, GroupsScaledByOneFactor) {
    superelement_type s;
    // Only the fields that shape_set reads are filled, by hand and without the earlier stages.
    // There is no interface, so the scaled shapes are the result as they stand.
    s.modal_system.ndof = 3;
    s.rshape_index = ints(1, 2);
    s.revec.allocate(3, 2);
    s.revec(1, 1) = 2.0;
    s.revec(2, 2) = 0.5;
    s.dshape_index = ints(1);
    s.devec.allocate(3, 1);
    s.devec(1, 1) = -1.0;
    s.devec(2, 1) = -4.0;
    s.devec(3, 1) = -2.0;
    s.gshape_index = ints(1);
    s.gevec.allocate(3, 1);
    s.gevec(3, 1) = 0.0;
    s.gevec(2, 1) = -2.0;
    stages::shape_set(s);
    EXPECT_EQ(s.nshapes, 4);
    // Both rigid shapes are divided by 2, the largest entry of the group, so their relative size
    // stays: 2 becomes 1 and 0.5 becomes 0.25. A factor for each column would have made both 1.
    EXPECT_DOUBLE_EQ(s.shapes(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(s.shapes(2, 2), 0.25);
    // All negative: divided by the largest (-1), so the signs turn.
    EXPECT_DOUBLE_EQ(s.shapes(2, 3), 4.0);
    // Largest entry 0: divided by the entry of largest magnitude.
    EXPECT_DOUBLE_EQ(s.shapes(2, 4), 1.0);
    // A group of zeros has no entry to divide by, and the stage stops instead of producing
    // undefined values.
    s.gevec(2, 1) = 0.0;
    EXPECT_EXIT(stages::shape_set(s), ::testing::ExitedWithCode(1), "");
}

// ---- The data file and the per-step update ---------------------------------------------

TEST_F(Superelement, TextDataFileFieldsAndRows) {
    superelement_type s;
    s.name = "txt/se";
    s.data_format = "ascii";
    // One more than the 30 fields that fit on a line, so each matrix row takes two lines, the
    // second with a single field.
    s.nshapes = 31;
    for (auto* x : {&s.mr, &s.cr, &s.kr}) {
        x->allocate(31, 31);
        x->fill(0.0);
    }
    s.mr(1, 1) = 12.5;
    // Written with a leading zero, this number needs the exponent +100. Three digits leave no room
    // for the letter E, which is dropped so that the field keeps its 15 characters.
    s.kr(1, 2) = 1.23457e99;
    s.output_t.allocate(0, 31);
    stages::data_file(s);
    make_esyss(1);
    set_esys(esys::esyss(1), 1, "e", 31, {}, {});
    // The modal system is set by hand, because no build has been run, and the update needs the
    // list of systems, the size and the transformation.
    s.modal_system.iesys_subset = ints(1);
    s.modal_system.ndof = 31;
    s.rmatr.allocate(31, 31);
    s.rmatr.fill(0.0);
    // With the identity the reduced load equals the load on the coordinates, here zero throughout.
    for (int i = 1; i <= 31; ++i) s.rmatr(i, i) = 1.0;
    superelement::superelement_update(s);
    units::close(s.data_unit);
    const std::vector<std::string> l = lines_of(read_file("txt/se.dat"));
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(l[0], "Number of Mode Shapes: nshapes");
    EXPECT_EQ(l[1], "   31");
    EXPECT_EQ(l[2], "Generalized Mass Matrix: M");
    EXPECT_EQ(l[3].substr(0, 15), "   0.125000E+02");
    // 30 fields of 15 characters, then the 31st alone on the next line.
    EXPECT_EQ(l[3].size(), 450u);
    EXPECT_EQ(l[4].size(), 15u);
    // Index of the first stiffness line, counted from 0: three lines up to the mass heading, 62 of
    // the mass matrix, the damping heading, 62 of the damping matrix and the stiffness heading, 3
    // + 62 + 1 + 62 + 1 = 129.
    const std::size_t kline = 3 + 2 * 31 + 1 + 2 * 31 + 1;
    EXPECT_EQ(l[kline - 1], "Generalized Stiffness Matrix: K");
    EXPECT_EQ(l[kline].substr(15, 15), "   0.123457+100");
    // 129 + 62 = 191. The heading and count of the channels, the empty transformation, the force
    // heading and one step of two lines follow, which makes 197 lines in total.
    const std::size_t out = kline + 2 * 31;
    EXPECT_EQ(l[out], "Number of Output Channels: noutput");
    EXPECT_EQ(l[out + 1], "   00");
    EXPECT_EQ(l[out + 2], "Generalized Transformation Matrix: T");
    EXPECT_EQ(l[out + 3], "Generalized Force: F");
    // One step: two lines of 30 and 1 fields.
    ASSERT_EQ(l.size(), out + 6);
    EXPECT_EQ(l[out + 4].size(), 450u);
    EXPECT_EQ(l[out + 5], "   0.000000E+00");
}

TEST_F(Superelement, BinaryDataFileSize) {
    superelement_type s;
    s.name = "bin";
    s.nshapes = 7;
    for (auto* x : {&s.mr, &s.cr, &s.kr}) {
        x->allocate(7, 7);
        x->fill(1.0);
    }
    s.output_node = ints(1);
    // Six rows for the one output node, a column for each shape.
    s.output_t.allocate(6, 7);
    s.output_t.fill(0.0);
    stages::data_file(s);
    units::close(s.data_unit);
    // The file holds 8 + 8 * (147 + 42) = 1520 bytes. data_file writes no load vector by itself,
    // unlike a full build.
    EXPECT_EQ(std::filesystem::file_size("bin.dat"), 8u + 8u * (3u * 49u + 6u * 7u));
    // The count of the text form in an integer field of five.
    s.name = "seven";
    s.data_format = "ascii";
    stages::data_file(s);
    units::close(s.data_unit);
    EXPECT_EQ(lines_of(read_file("seven.dat"))[1], "   07");
    superelement_type t;
    t.name = "none";
    // A word that is neither of the two forms stops nothing: no file is made and the unit number
    // stays 0, which tells later steps that there is no file.
    t.data_format = "binery";
    stages::data_file(t);
    EXPECT_FALSE(std::filesystem::exists("none.dat"));
    EXPECT_EQ(t.data_unit, 0);
}

// ---- Shape file, output nodes and interface frame on beam bodies -------------------------

TEST_F(Superelement, ShapeFileLinesAndExcludedRows) {
    structure_rig::add_bodies(st, 1, 1);
    st.body(1).name = "beam";
    make_esyss(1);
    set_esys(esys::esyss(1), 1, "tmd", 5, diag(5, 1.0), diag(5, 1.0));
    superelement_type s;
    s.name = "sh";
    stages::set_up(s);
    // set_up chooses the bodies and systems, and only then can defsys count the coordinates: two
    // nodes of six and the five of the system make 17.
    modalsys::modalsys_defsys(s.modal_system);
    const int nd = s.modal_system.ndof;
    ASSERT_EQ(nd, 17);
    s.nshapes = 2;
    s.rmatr.allocate(nd, 2);
    for (int i = 1; i <= nd; ++i) s.rmatr(i, 1) = s.rmatr(i, 2) = 0.5 * i;
    s.rmatr(13, 2) = 1.23457e99;
    s.exclude_iesys = ints(1);
    s.write_shapes = "shp/se.txt";
    // The rows of the excluded system, 13 to 17, are set to zero before the file is written, so
    // its line shows zeros and the large value put in row 13 is gone as well.
    stages::excluded_rows_and_shape_file(s);
    for (int i = 13; i <= 17; ++i) EXPECT_EQ(s.rmatr(i, 1), 0.0);
    const std::vector<std::string> l = lines_of(read_file("shp/se.txt"));
    // For each of the two modes a heading, two node lines and one line for the external system.
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0], "mode            1");
    EXPECT_EQ(l[4], "mode            2");
    for (int i : {1, 2, 3}) {
        // Nine fields of 15 characters end at 135, two blanks follow and the name starts at 137,
        // leaving 256 characters for it.
        EXPECT_EQ(l[static_cast<std::size_t>(i)].size(), 393u);
        EXPECT_EQ(l[static_cast<std::size_t>(i)].substr(135, 2), "  ");
    }
    EXPECT_EQ(l[1].substr(137, 4), "beam");
    // An external system has no values for the first three fields. Its coordinates start at
    // position 45, and five of them end at 120, so the sixth motion field stays blank too.
    EXPECT_EQ(l[3].substr(0, 45), std::string(45, ' '));
    EXPECT_EQ(l[3].substr(45, 15), "   0.000000E+00");
    EXPECT_EQ(l[3].substr(120, 15), std::string(15, ' '));
    // Node 1 moves with the frame: the translation values as they stand.
    EXPECT_EQ(l[1].substr(45, 15), "   0.500000E+00");
}

TEST_F(Superelement, OutputNodeBlocksFromTheElementStiffness) {
    structure_rig::add_bodies(st, 1, 2);
    st.body(1).name = "beam";
    superelement_type s;
    s.nshapes = 1;
    s.modal_system.ndof = 18;
    s.rmatr.allocate(18, 1);
    for (int i = 1; i <= 18; ++i) s.rmatr(i, 1) = structure_rig::wave(3, i, 1);
    s.output_body = names({"beam", "beam", "beam"});
    // The first node, an inner node and the last node: each takes its forces from a different
    // element or element end.
    s.output_node = ints(1, 2, 3);
    stages::output_transformation(s);
    ASSERT_EQ(s.output_t.size(1), 18);
    const auto& k1 = st.body(1).elem(1).kbody;
    const auto& k2 = st.body(1).elem(2).kbody;
    for (int a = 1; a <= 6; ++a) {
        double n1 = 0.0, n2 = 0.0, n3 = 0.0;
        // Node 1 moves with the body frame and so does not strain the first element. Only the
        // columns of node 2, which are 7 to 12, contribute.
        for (int c = 1; c <= 6; ++c) n1 += k1(a, 6 + c) * s.rmatr(6 + c, 1);
        for (int c = 1; c <= 12; ++c) {
            // Element 2 joins nodes 2 and 3, whose coordinates are 7 to 18, so its column c
            // belongs to row 6 + c. Its first six rows give the forces at node 2 and its last six
            // those at node 3.
            n2 += k2(a, c) * s.rmatr(6 + c, 1);
            n3 += k2(6 + a, c) * s.rmatr(6 + c, 1);
        }
        EXPECT_NEAR(s.output_t(a, 1), n1, 1e-9 * std::abs(n1) + 1e-9);
        EXPECT_NEAR(s.output_t(6 + a, 1), n2, 1e-9 * std::abs(n2) + 1e-9);
        EXPECT_NEAR(s.output_t(12 + a, 1), n3, 1e-9 * std::abs(n3) + 1e-9);
    }
}

TEST_F(Superelement, RigidBodyTransformationOfTwoInterfaceNodes) {
    structure_rig::add_bodies(st, 2, 1);
    st.body(1).name = "a";
    st.body(2).name = "b";
    const double h = 3.0;
    // The interface node of b stands h above that of a, and this lever arm is what makes the
    // rotation columns below differ from plain sums.
    st.body(2).qall(3) = st.body(1).qall(3) + h;
    superelement_type s;
    s.nbody_iface = 2;
    s.body_iface_body = names({"a", "b"});
    s.body_iface_node = ints(1, 1);
    // The first nodes of the two bodies. Body a has 12 coordinates, so those of b start at 13.
    s.iface_global_dofs = ints(1, 2, 3, 4, 5, 6, 13, 14, 15, 16, 17, 18);
    s.csys_body_iface_nodes = "global";
    s.use_rigid_body_transformation = true;
    s.nshapes = 13;
    s.rmatr.allocate(24, 13);
    for (int j = 1; j <= 13; ++j)
        for (int i = 1; i <= 24; ++i) s.rmatr(i, j) = structure_rig::wave(1, i, j);
    // interface_frame changes rmatr in place, so the values before it are kept for the comparison.
    const farray<double, 2> r0 = s.rmatr;
    stages::interface_frame(s);
    for (int i = 1; i <= 24; ++i) {
        // A common translation moves both nodes alike: column c of node a plus column c + 6 of
        // node b.
        for (int c = 1; c <= 3; ++c) EXPECT_NEAR(s.rmatr(i, c), r0(i, c) + r0(i, c + 6), 1e-12);
        // A small turn about x through node a takes node b, h above it, by -h along y. The y
        // column of b, 8, therefore comes in with -h. A turn about y gives +h along x, column 7,
        // and a turn about z leaves b where it is.
        EXPECT_NEAR(s.rmatr(i, 4), r0(i, 4) + r0(i, 10) - h * r0(i, 8), 1e-12);
        EXPECT_NEAR(s.rmatr(i, 5), r0(i, 5) + r0(i, 11) + h * r0(i, 7), 1e-12);
        EXPECT_NEAR(s.rmatr(i, 6), r0(i, 6) + r0(i, 12), 1e-12);
        // Only the first six columns are combined. Those of the second node and the internal shape
        // stay as they were.
        for (int c = 7; c <= 13; ++c) EXPECT_EQ(s.rmatr(i, c), r0(i, c));
    }
}

// ---- Reduced matrices ------------------------------------------------------------------

TEST_F(Superelement, ExcludedAddedMassAndStiffnessLeaveTheReducedMatrices) {
    structure_rig::add_bodies(st, 1, 1);
    superelement_type s;
    s.modal_system.ibody_subset = ints(1);
    s.modal_system.iesys_subset.allocate(0);
    modalsys::modalsys_defsys(s.modal_system);
    const int nd = s.modal_system.ndof;
    ASSERT_EQ(nd, 12);
    body_type& b = st.body(1);
    // The added matrices are put on the body after defsys has assembled the system, so gk and gm
    // do not contain them. What is taken off then shows as a plain difference from the values
    // before.
    b.kadd.allocate(nd, nd);
    b.kadd.fill(0.0);
    b.mhyd.allocate(nd, nd);
    b.mhyd.fill(0.0);
    for (int i = 1; i <= nd; ++i) {
        // The two added stiffnesses, 1 on the body and 2 on its modal record, together give the 3
        // expected below.
        b.kadd(i, i) = 1.0;
        s.modal_system.modal_bodies(1).kadd(i, i) = 2.0;
        b.mhyd(i, i) = 0.25;
    }
    // Copies taken beforehand, because the stage subtracts in the system matrices themselves.
    const modalsys::real_matrix gk0 = *s.modal_system.gk, gm0 = *s.modal_system.gm;
    s.nshapes = 2;
    s.rmatr.allocate(nd, 2);
    s.rmatr.fill(0.0);
    // Two unit columns pick DOFs 7 and 8, so the reduced matrices are simply the entries of gk and
    // gm in those rows and columns.
    s.rmatr(7, 1) = 1.0;
    s.rmatr(8, 2) = 1.0;
    s.exclude_kadd = true;
    s.exclude_mhyd = true;
    stages::reduced_matrices(s);
    // Both added stiffnesses come off the body's block, and its added mass.
    EXPECT_DOUBLE_EQ(s.kr(1, 1), gk0(7, 7) - 3.0);
    // The added matrices are diagonal, so the coupling entry does not change.
    EXPECT_DOUBLE_EQ(s.kr(1, 2), gk0(7, 8));
    EXPECT_DOUBLE_EQ(s.mr(2, 2), gm0(8, 8) - 0.25);
    EXPECT_DOUBLE_EQ((*s.modal_system.gk)(1, 1), gk0(1, 1) - 3.0);
    // The view of the first body must still refer to the start of the system matrix and not to a
    // copy left over from the subtraction.
    EXPECT_EQ(s.modal_system.modal_bodies(1).k.p, s.modal_system.gk->data());
}

// ---- Gravity load -----------------------------------------------------------------------

TEST_F(Superelement, GravityLoadKeepsTheThirdTranslation) {
    structure_rig::add_bodies(st, 1, 2);
    make_esyss(1);
    set_esys(esys::esyss(1), 1, "e", 2, {}, {});
    esys::esyss(1).qres(1) = 4.0;
    esys::esyss(1).qres(2) = -1.5;
    // The load equals its own index, so a value that lands in the wrong place is noticed.
    for (int i = 1; i <= 18; ++i) st.body(1).qextall(i) = i;
    superelement_type s;
    s.modal_system.ibody_subset = ints(1);
    s.modal_system.iesys_subset = ints(1);
    s.modal_system.ndof = 20;
    superelement::superelement_gravity(s);
    // Of the six loads of a node only the third translation is kept: 3, 9 and 15 stay, the rest
    // become zero.
    for (int i = 1; i <= 18; ++i) EXPECT_EQ(s.gext(i), i % 6 == 3 ? i : 0.0) << i;
    // An external system keeps its loads in full, as the negative of its residual, behind the 18
    // coordinates of the body.
    EXPECT_EQ(s.gext(19), -4.0);
    EXPECT_EQ(s.gext(20), 1.5);
}

}  // namespace
