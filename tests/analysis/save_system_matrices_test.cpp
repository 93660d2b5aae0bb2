// Text files of the open-loop, closed-loop and structural system matrices:
// names, number fields, point loop, selections, gain matrices and failures,
// run on matrices that a set-up of the tests fills per point.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/result_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/compute_eigensol_mod.h"
#include "analysis/model_reduction_mod.h"
#include "analysis/save_system_matrices_mod.h"
#include "tests/support/test_files.h"

namespace {

namespace ssm = save_system_matrices_mod;

// A file that cannot be opened gives an empty list, so the tests that index into a result mostly
// assert its size first.
std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream f(path);
    for (std::string l; std::getline(f, l);) lines.push_back(l);
    return lines;
}

// Reads in binary mode so that comparisons cover the line ends byte for byte.
std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The values of one line of E24.16 fields.
std::vector<double> values(const std::string& line) {
    std::vector<double> v;
    // Steps through whole 24-character fields and ignores a shorter rest. The conversion stops at
    // the first character it cannot use, so a field with a three-digit exponent and no E would
    // lose its exponent here; such fields are compared as text instead.
    for (std::size_t at = 0; at + 24 <= line.size(); at += 24) v.push_back(std::stod(line.substr(at, 24)));
    return v;
}

// Each element encodes its own place as base + 10 i + j, so a transposed, shifted or mixed-up
// matrix shows in the numbers: with base 200, row 1 and column 2 hold 212.
void fill(farray<double, 2>& a, int r, int c, double base) {
    a.allocate(r, c);
    for (int j = 1; j <= c; ++j)
        for (int i = 1; i <= r; ++i) a(i, j) = base + 10 * i + j;
}

// The set-up of the tests: what `setup` does for a point, the point that
// fails, and the calls made.
std::function<void(int)> setup;
// Compared with system_data::inow in test_setup. SetUp puts it to 0, which matches none of the
// points, as they count from 1.
int failing_point = 0;
std::vector<std::tuple<int, bool, bool>> setup_calls;
std::vector<std::tuple<int, int, int>> motion_calls;

// Stands in for the set-up of a point. The call is recorded before the failure is decided, so a
// failing point counts as a call too, and the error flag is written at each call, which also
// clears it again. The matrices are filled only when the point does not fail.
void test_setup(int iop, int, int, int, int, bool no_aero, bool no_io) {
    setup_calls.emplace_back(iop, no_aero, no_io);
    model_reduction_mod::model_red_error = system_data::inow == failing_point;
    if (!model_reduction_mod::model_red_error && setup) setup(iop);
}

// Motion matrix of a body: 6 ne square, every value 100 isub + 10 ibody + iop.
void test_body_motion(int isub, int iop, int ibody) {
    motion_calls.emplace_back(isub, iop, ibody);
    auto& sub = model_data::substructure(isub);
    // Six rows and columns per element: a body of one element gives a 6 x 6 matrix, one of two
    // elements 12 x 12.
    const int n = 6 * sub.body_data(ibody).nelem;
    auto& m = sub.opstate(iop).body_kine(ibody).linear_motion_mat_full;
    m.allocate(n, n);
    m.fill(100.0 * isub + 10.0 * ibody + iop);
}

// Open-loop matrices of point p with the sizes of system_data.
void open_loop(int p) {
    using namespace system_data;
    // The base carries the point number in the hundreds, so a file written from another point's
    // matrices is recognised by its values.
    const double b = 100.0 * p;
    fill(amat, ndim, ndim, b);
    fill(bmat, ndim, ndim_u, b);
    fill(bvmat, ndim, 3, b);
    fill(bvmat_loc_v, ndim, 3 * naerosections, b);
    fill(cmat, ndim_y, ndim, b);
    fill(dmat, ndim_y, ndim_u, b);
    fill(dvmat, ndim_y, 3, b);
    fill(dvmat_loc_v, ndim_y, 3 * naerosections, b);
    fill(vtmtotv, nphis, nphis, b);
    fill(vtctotv, nphis, nphis, b);
    fill(vtktotv, nphis, nphis, b);
}

// Fills the record of the given state, not shared matrices: iop may be 0, as in the rotor speed
// sweep, and the values then have base 0.
void structure(int iop) {
    using namespace system_data;
    auto& o = opstate_mat(iop);
    fill(o.phi_mat, ndofs, nphis, 100.0 * iop);
    for (auto* a : {&o.tm, &o.tc, &o.tk, &o.tkelas}) fill(*a, ndofs, ndofs, 100.0 * iop);
}

void aero() {
    using namespace system_data;
    // The state counts may be zero, in which case the matrices over these states are allocated
    // with no rows or no columns.
    const int nf = naeroforces, nds = naerostates_ds, ndi = naerostates_di;
    for (auto* a : {&aero_tk, &steadyforce_tk, &aero_tc}) fill(*a, ndofs, ndofs, 0.0);
    fill(aero_force_tmat, ndofs, nf, 0.0);
    fill(aero_fmat_displ, nf, ndofs, 0.0);
    fill(aero_fmat_vel, nf, ndofs, 0.0);
    fill(aero_fmat_ds, nf, nds, 0.0);
    fill(aero_ku2ds, nds, ndofs, 0.0);
    fill(aero_cu2ds, nds, ndofs, 0.0);
    fill(aero_fds2u, ndofs, nds, 0.0);
    fill(aero_fmat_di, nf, ndi, 0.0);
}

void closed_loop(int p) {
    using namespace system_data;
    // The closed-loop outputs stack the ndim_ztcl and ndim_utcl signals, so cmat_ase and its
    // companions have the sum of both as row count. The local wind inputs have three columns per
    // aerodynamic section.
    const int nz = ndim_ztcl + ndim_utcl, ns = 3 * naerosections;
    const double b = 100.0 * p;
    fill(amat_ase, ndim_ase, ndim_ase, b);
    fill(bmat_ase, ndim_ase, ndim_u, b);
    fill(bvmat_ase, ndim_ase, 3, b);
    fill(bvmat_loc_v_ase, ndim_ase, ns, b);
    fill(cmat_ase, nz, ndim_ase, b);
    fill(dmat_ase, nz, ndim_u, b);
    fill(dvmat_ase, nz, 3, b);
    fill(dvmat_loc_v_ase, nz, ns, b);
    fill(emat_ase, ndim_y, ndim_ase, b);
    fill(fmat_ase, ndim_y, ndim_u, b);
    fill(fvmat_ase, ndim_y, 3, b);
    fill(fvmat_loc_v_ase, ndim_y, ns, b);
    fill(acmat, ndim_xc, ndim_xc, b);
    fill(bcmat, ndim_xc, ndim_ztcl, b);
    fill(ccmat, ndim_utcl, ndim_xc, b);
    fill(dcmat, ndim_utcl, ndim_ztcl, b);
}

class SystemMatrices : public testing::Test {
protected:
    void SetUp() override {
        saved_setup = ssm::point_setup;
        saved_motion = ssm::body_motion;
        saved_dims = ssm::dims_setup;
        // Does nothing, so that the sizes which a test writes into system_data stay as they are.
        ssm::dims_setup = [](int, int, int) {};
        ssm::point_setup = test_setup;
        ssm::body_motion = test_body_motion;
        setup = nullptr;
        failing_point = 0;
        setup_calls.clear();
        motion_calls.clear();
        // These flags carry over between tests in one process. A false runcomputation or an error
        // left by an earlier test would change what the next one sees.
        quenmarglobals::runcomputation = true;
        quenmarglobals::error_flag = false;
        model_reduction_mod::model_red_error = false;
        using namespace system_data;
        ndofs = 2;
        nphis = 1;
        ndim = 2;
        ndim_u = 1;
        ndim_y = 1;
        naerosections = 1;
        naeroforces = 3;
        naerostates_ds = 0;
        naerostates_di = 0;
        dyninflow = 0;
        quasi_steady_ds = false;
        include_controller = false;
        matrixwriteout = 1;
        // Three points unless a test says otherwise. With the 11 state-space names this gives 33
        // files.
        model_data::nopstate = 3;
        model_data::substructure.deallocate();
        // The output name lies in the scratch directory, so files() sees exactly what a run leaves
        // there.
        ssm::matrix_filename = dir.file("turbine.dat");
    }
    void TearDown() override {
        ssm::point_setup = saved_setup;
        ssm::body_motion = saved_motion;
        ssm::dims_setup = saved_dims;
        model_data::substructure.deallocate();
        system_data::opstate_mat.deallocate();
    }

    // Substructures with 1, 0 and 3 bodies; the first blade body has two
    // elements, every other body one; operational states 0..nop.
    void bodies(int nop) {
        auto& s = model_data::substructure;
        s.allocate(3);
        // The middle substructure has no bodies, which checks that the loop over the substructures
        // passes over an empty one; its body arrays stay unallocated.
        const int nb[3] = {1, 0, 3};
        for (int k = 1; k <= 3; ++k) {
            s(k).nbodies = nb[k - 1];
            if (nb[k - 1] > 0) s(k).body_data.allocate(nb[k - 1]);
            for (int b = 1; b <= nb[k - 1]; ++b) s(k).body_data(b).nelem = (k == 3 && b == 1) ? 2 : 1;
            // The states start at 0 because the rotor speed sweep works on record 0, while the
            // operational points use 1 and up.
            s(k).opstate.allocate(bnd{0, nop});
            for (int o = 0; o <= nop; ++o)
                if (nb[k - 1] > 0) s(k).opstate(o).body_kine.allocate(nb[k - 1]);
        }
        system_data::opstate_mat.allocate(bnd{0, nop});
    }

    std::set<std::string> files() const {
        std::set<std::string> f;
        // The captured log lies in the same directory and is not an output of the module, so it is
        // left out.
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename() != "captured.log") f.insert(e.path().filename().string());
        return f;
    }

    test_support::scratch_dir dir;
    // Declared after dir because it is built from it: members are constructed in the order of
    // declaration and destroyed in reverse, so the log goes before its directory.
    test_support::captured_log log{dir};
    ssm::point_setup_fn saved_setup = nullptr;
    ssm::body_motion_fn saved_motion = nullptr;
    ssm::dims_setup_fn saved_dims = nullptr;
};

// Builds the expected file names as the product of name parts and points: two parts over points 1
// to 3 give six names. The point number is written without leading zeros or blanks.
std::set<std::string> names(const std::vector<std::string>& tokens, int first, int last) {
    std::set<std::string> s;
    for (int p = first; p <= last; ++p)
        for (const auto& t : tokens) s.insert("turbine" + t + std::to_string(p) + ".dat");
    return s;
}

const std::vector<std::string> state_space = {"_amat_ops_",  "_bmat_ops_",  "_bvmat_ops_",      "_bvmat_loc_v_ops_",
                                              "_cmat_ops_",  "_dmat_ops_",  "_dvmat_ops_",      "_dvmat_loc_v_ops_",
                                              "_gmat_ops_",  "_gvmat_ops_", "_gvmat_loc_v_ops_"};

TEST_F(SystemMatrices, NumberFieldsAndRows) {
    // A 3 x 2 input matrix: 3 lines of 48 characters, values as E24.16.
    system_data::ndim = 3;
    system_data::ndim_u = 2;
    model_data::nopstate = 1;
    setup = [](int p) {
        open_loop(p);
        auto& b = system_data::bmat;
        b(1, 1) = 1.0;
        b(1, 2) = -0.5;
        // In normalised form this is 0.15E-119. An exponent of three digits leaves no room for the
        // letter E, so the expected field drops it and keeps its width of 24.
        b(2, 1) = 1.5e-120;
        b(2, 2) = 0.0;
        b(3, 1) = -2.5e-7;
        b(3, 2) = 123456.789;
    };
    ssm::save_openloop_matrices();
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(read_file(dir.file("turbine_bmat_ops_1.dat")),
              "  0.1000000000000000E+01 -0.5000000000000000E+00\n"
              "  0.1500000000000000-119  0.0000000000000000E+00\n"
              " -0.2500000000000000E-06  0.1234567890000000E+06\n");
    EXPECT_EQ(files(), names(state_space, 1, 1));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Processing computation no.  1 of  1"});
    EXPECT_FALSE(system_data::amat.allocated());  // released after the loop
    // The sizes used by the eigensolver module are taken over from ndofs = 2 and nphis = 1 of the
    // fixture.
    EXPECT_EQ(compute_eigensol_mod::ndofs_modal, 2);
    EXPECT_EQ(compute_eigensol_mod::nphis_modal, 1);
}

TEST_F(SystemMatrices, ThreePointsOfStateSpaceFiles) {
    setup = open_loop;
    ssm::save_openloop_matrices();
    EXPECT_FALSE(quenmarglobals::error_flag);
    // Eleven state-space files at each of three points.
    EXPECT_EQ(files().size(), 33u);
    EXPECT_EQ(files(), names(state_space, 1, 3));
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Processing computation no.  1 of  3",
                                                     "Processing computation no.  2 of  3",
                                                     "Processing computation no.  3 of  3"}));
    EXPECT_EQ(system_data::inow, 3);
    // Every point's set-up builds everything.
    EXPECT_EQ(setup_calls, (std::vector<std::tuple<int, bool, bool>>{{1, false, false}, {2, false, false},
                                                                       {3, false, false}}));
    // Point 2's own matrix, row by row.
    const auto c = read_lines(dir.file("turbine_cmat_ops_2.dat"));
    ASSERT_EQ(c.size(), 1u);
    // Base 200 for point 2, plus 10 for row 1, plus the column number.
    EXPECT_EQ(values(c[0]), (std::vector<double>{211.0, 212.0}));
}

TEST_F(SystemMatrices, GainMatricesInClosedForm) {
    // A = diag(-1, -2), B = C = I, D = 0: G = diag(1/1.001, 1/2.001). The
    // wind inputs see the same; D adds to the product.
    system_data::ndim_u = 2;
    system_data::ndim_y = 2;
    model_data::nopstate = 1;
    setup = [](int p) {
        using namespace system_data;
        open_loop(p);
        // open_loop is called first for the allocation and sizes; its values are then cleared so
        // that the gains can be worked out by hand.
        for (auto* a : {&amat, &bmat, &cmat, &dmat, &bvmat, &dvmat, &bvmat_loc_v, &dvmat_loc_v}) a->fill(0.0);
        amat(1, 1) = -1.0;
        amat(2, 2) = -2.0;
        bmat(1, 1) = bmat(2, 2) = cmat(1, 1) = cmat(2, 2) = 1.0;
        // Wind input 3 drives state 1 with unit gain, so the gain matrix holds 1/1.001 in row 1,
        // column 3. The direct term 0.25 below reaches state 2's output without passing through A.
        bvmat(1, 3) = 1.0;
        dvmat(2, 1) = 0.25;
        // Enters state 2, whose shifted diagonal is 0.001 + 2, so the local wind gain in row 2,
        // column 2 becomes 3/2.001.
        bvmat_loc_v(2, 2) = 3.0;
    };
    ssm::save_openloop_matrices();
    const auto g = read_lines(dir.file("turbine_gmat_ops_1.dat"));
    ASSERT_EQ(g.size(), 2u);
    const auto g1 = values(g[0]), g2 = values(g[1]);
    EXPECT_NEAR(g1[0], 1.0 / 1.001, 1e-15);
    EXPECT_EQ(g1[1], 0.0);
    EXPECT_EQ(g2[0], 0.0);
    EXPECT_NEAR(g2[1], 1.0 / 2.001, 1e-15);
    const auto gv = read_lines(dir.file("turbine_gvmat_ops_1.dat"));
    ASSERT_EQ(gv.size(), 2u);
    EXPECT_NEAR(values(gv[0])[2], 1.0 / 1.001, 1e-15);
    EXPECT_EQ(values(gv[1])[0], 0.25);
    const auto gl = read_lines(dir.file("turbine_gvmat_loc_v_ops_1.dat"));
    EXPECT_NEAR(values(gl[1])[1], 3.0 / 2.001, 1e-15);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(SystemMatrices, ZeroEigenvalueGivesFiniteGain) {
    model_data::nopstate = 1;
    setup = [](int p) {
        using namespace system_data;
        open_loop(p);
        // With A zero, the shift of 0.001 alone keeps the matrix invertible, and the gain is
        // 1/0.001 = 1000 instead of a division by zero.
        for (auto* a : {&amat, &bmat, &cmat, &dmat}) a->fill(0.0);
        bmat(1, 1) = cmat(1, 1) = 1.0;
    };
    ssm::save_openloop_matrices();
    EXPECT_NEAR(values(read_lines(dir.file("turbine_gmat_ops_1.dat"))[0])[0], 1000.0, 1e-9);
}

TEST_F(SystemMatrices, SingularShiftedStateMatrixWritesNoGains) {
    // A = 0.001 I at point 2: 0.001 I - A cannot be inverted there.
    setup = [](int p) {
        open_loop(p);
        if (p == 2) {
            system_data::amat.fill(0.0);
            // Makes 0.001 I - A exactly zero at point 2, while points 1 and 3 keep matrices that
            // can be inverted.
            system_data::amat(1, 1) = system_data::amat(2, 2) = 0.001;
        }
    };
    ssm::save_openloop_matrices();
    EXPECT_TRUE(quenmarglobals::error_flag);
    // Just the three gain files of point 2 are missing. Its other eight files are still written
    // and the loop goes on to point 3, so 30 files remain, although the error flag is set.
    auto expected = names(state_space, 1, 3);
    for (const char* t : {"_gmat_ops_2.dat", "_gvmat_ops_2.dat", "_gvmat_loc_v_ops_2.dat"})
        expected.erase(std::string("turbine") + t);
    EXPECT_EQ(files(), expected);
    EXPECT_TRUE(log.has("Error in saving system matrices: 0.001 I - A of point 2 is singular"));
}

TEST_F(SystemMatrices, FailedSetUpKeepsEarlierPoints) {
    setup = open_loop;
    failing_point = 2;
    ssm::save_openloop_matrices();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(files(), names(state_space, 1, 1));
    // Point 2 is announced and its set-up called before the failure shows; point 3 is not reached.
    // The matrices are released on this path as well.
    EXPECT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(setup_calls.size(), 2u);
    EXPECT_FALSE(system_data::amat.allocated());
}

TEST_F(SystemMatrices, NothingWhenNotRunningOrNoPoints) {
    setup = open_loop;
    // Allocates the matrices beforehand, so that the checks below show that they are released even
    // when no point is processed.
    open_loop(1);
    quenmarglobals::runcomputation = false;
    ssm::save_openloop_matrices();
    // SetUp does not reset inow, so the value 0 is expected here even if an earlier test in the
    // same process left it at its last point.
    EXPECT_EQ(system_data::inow, 0);
    EXPECT_TRUE(files().empty());
    EXPECT_TRUE(log.lines().empty());
    EXPECT_FALSE(system_data::amat.allocated());

    quenmarglobals::runcomputation = true;
    model_data::nopstate = 0;
    // Allocated again because the call above released them; the closed-loop routine has to release
    // the open-loop matrices too.
    open_loop(1);
    ssm::save_closedloop_matrices();
    EXPECT_TRUE(files().empty());
    EXPECT_FALSE(system_data::amat.allocated());
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(SystemMatrices, SelectionOutsideTheGroupsWritesNothing) {
    setup = open_loop;
    // An unknown selection is not an error: each of the three points is still announced and set
    // up, but no group of files matches.
    system_data::matrixwriteout = 7;
    ssm::save_openloop_matrices();
    EXPECT_TRUE(files().empty());
    EXPECT_EQ(log.lines().size(), 3u);
    EXPECT_EQ(setup_calls.size(), 3u);
}

TEST_F(SystemMatrices, StructuralAndMotionFiles) {
    // Selection 2 at 12 points: the structural and modal files, then one
    // motion file per body, tower first, blades last.
    model_data::nopstate = 12;
    bodies(12);
    system_data::matrixwriteout = 2;
    setup = [](int p) {
        open_loop(p);
        structure(p);
    };
    ssm::save_openloop_matrices();
    EXPECT_FALSE(quenmarglobals::error_flag);
    std::set<std::string> expected =
        names({"_phi_mat_ops_", "_tm_mat_ops_", "_tc_mat_ops_", "_tk_mat_ops_", "_tk_elas_mat_ops_", "_vtmtotv_ops_",
               "_vtctotv_ops_", "_vtktotv_ops_"},
              1, 12);
    // Four motion files per point: one for the tower body and three for the blade bodies. The
    // substructure without bodies contributes none.
    for (int p = 1; p <= 12; ++p) {
        expected.insert("turbine_linear_motion_mat_tower_body_1_ops_" + std::to_string(p) + ".dat");
        for (int b = 1; b <= 3; ++b)
            expected.insert("turbine_linear_motion_mat_blade_body_" + std::to_string(b) + "_ops_" + std::to_string(p) +
                            ".dat");
    }
    EXPECT_EQ(files(), expected);
    EXPECT_TRUE(std::filesystem::exists(dir.file("turbine_tk_mat_ops_12.dat")));
    // A body of two elements: 12 lines of 12 values, built for its own point.
    const auto m = read_lines(dir.file("turbine_linear_motion_mat_blade_body_1_ops_2.dat"));
    ASSERT_EQ(m.size(), 12u);
    // Substructure 3, body 1, point 2 give 300 + 10 + 2 = 312, which shows that the motion matrix
    // was built for this body and point and not left from another.
    for (const auto& l : m) EXPECT_EQ(values(l), std::vector<double>(12, 312.0));
    EXPECT_EQ(values(read_lines(dir.file("turbine_linear_motion_mat_blade_body_3_ops_2.dat"))[5]),
              std::vector<double>(6, 332.0));
    // Four bodies at 12 points. The first four calls belong to point 1, so index 3 is its last
    // blade body.
    EXPECT_EQ(motion_calls.size(), 48u);
    EXPECT_EQ(motion_calls[0], std::make_tuple(1, 1, 1));
    EXPECT_EQ(motion_calls[3], std::make_tuple(3, 1, 3));
    EXPECT_EQ(read_lines(dir.file("turbine_tk_elas_mat_ops_12.dat")).size(), 2u);
}

TEST_F(SystemMatrices, AerodynamicFilesBySelectionAndStateModel) {
    // Selection 4: the reduction basis and the aerodynamic files; stall states
    // after one inflow state of the dynamic inflow model.
    model_data::nopstate = 1;
    bodies(1);
    // One inflow state, two stall states and two states for the single mode, its displacement and
    // velocity, add up to five.
    system_data::ndim = 5;
    system_data::naerostates_ds = 2;
    system_data::naerostates_di = 1;
    system_data::dyninflow = 2;
    system_data::matrixwriteout = 4;
    setup = [](int p) {
        open_loop(p);
        structure(p);
        aero();
    };
    ssm::save_openloop_matrices();
    EXPECT_EQ(files(), names({"_phi_mat_ops_", "_aero_tk_ops_", "_steadyforce_tk_ops_", "_aero_tc_ops_",
                              "_aero_force_tmat_ops_", "_aero_fmat_displ_ops_", "_aero_fmat_vel_ops_",
                              "_aero_a_ds_ops_", "_aero_ku2ds_ops_", "_aero_cu2ds_ops_", "_aero_fds2u_ops_"},
                             1, 1));
    // -A(1 + r, 1 + c) with A(i, j) = 100 + 10 i + j.
    const auto ads = read_lines(dir.file("turbine_aero_a_ds_ops_1.dat"));
    ASSERT_EQ(ads.size(), 2u);
    // The stall block starts after one inflow state, so its first element is A(2, 2) = 100 + 20 +
    // 2 = 122, written with the opposite sign; the second row starts at A(3, 2) = 132.
    EXPECT_EQ(values(ads[0]), (std::vector<double>{-122.0, -123.0}));
    EXPECT_EQ(values(ads[1]), (std::vector<double>{-132.0, -133.0}));

    // Quasi-steady stall and inflow: the force derivatives of the condensed
    // states instead, the inflow ones last; with selection 3 all groups.
    for (const auto& f : files()) std::filesystem::remove(dir.file(f));
    system_data::quasi_steady_ds = true;
    system_data::dyninflow = 1;
    system_data::matrixwriteout = 3;
    ssm::save_openloop_matrices();
    const auto f = files();
    EXPECT_TRUE(f.count("turbine_aero_fmat_ds_ops_1.dat"));
    EXPECT_TRUE(f.count("turbine_aero_fmat_di_ops_1.dat"));
    EXPECT_FALSE(f.count("turbine_aero_a_ds_ops_1.dat"));
    EXPECT_FALSE(f.count("turbine_aero_ku2ds_ops_1.dat"));
    EXPECT_TRUE(f.count("turbine_amat_ops_1.dat"));
    EXPECT_TRUE(f.count("turbine_vtktotv_ops_1.dat"));
    // State space 11, structural and modal 8, motion 4, aerodynamic 8. The basis phi_mat belongs
    // to two groups but is one file, so it is counted once, with the structural ones.
    EXPECT_EQ(f.size(), 11u + 8u + 4u + 8u);
}

TEST_F(SystemMatrices, NamesFromTheFileNameStem) {
    setup = open_loop;
    model_data::nopstate = 1;
    // The directory name contains a dot as well, which checks that the extension is cut from the
    // last part of the path and not at the first dot.
    std::filesystem::create_directory(dir.file("run.7"));
    ssm::matrix_filename = dir.file("run.7/model.dat");
    ssm::save_openloop_matrices();
    EXPECT_TRUE(std::filesystem::exists(dir.file("run.7/model_amat_ops_1.dat")));

    // A stem longer than 252 characters is refused before any point.
    ssm::matrix_filename = dir.file(std::string(260, 'm') + ".dat");
    setup_calls.clear();
    ssm::save_openloop_matrices();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(setup_calls.empty());
    EXPECT_TRUE(log.has("is longer than 252 characters"));
}

TEST_F(SystemMatrices, PointsAbove99HaveTheirOwnFiles) {
    // One state keeps the matrices small, since 100 points with 11 files each are written.
    system_data::ndim = 1;
    model_data::nopstate = 100;
    setup = open_loop;
    ssm::save_openloop_matrices();
    EXPECT_EQ(files().size(), 1100u);
    // Point 100 gives 10000 + 10 + 1 and point 10 gives 1000 + 10 + 1, so neither file has been
    // overwritten by the other, as a number cut to two digits could do.
    EXPECT_EQ(values(read_lines(dir.file("turbine_amat_ops_100.dat"))[0])[0], 10011.0);
    EXPECT_EQ(values(read_lines(dir.file("turbine_amat_ops_10.dat"))[0])[0], 1011.0);
    // The progress line has two characters for each number. The value 100 does not fit and is
    // shown as asterisks, while the file names are not limited in this way.
    EXPECT_EQ(log.lines().back(), "Processing computation no. ** of **");
}

TEST_F(SystemMatrices, ClosedLoopGroups) {
    using namespace system_data;
    include_controller = true;
    ndim_ase = 3;
    ndim_xc = 1;
    ndim_ztcl = 1;
    ndim_utcl = 1;
    model_data::nopstate = 2;
    setup = [](int p) {
        open_loop(p);
        closed_loop(p);
    };
    const std::vector<std::string> cl = {"_amat_ase_ops_", "_bmat_ase_ops_", "_bvmat_ase_ops_",
                                         "_cmat_ase_ops_", "_dmat_ase_ops_", "_dvmat_ase_ops_",
                                         "_emat_ase_ops_", "_fmat_ase_ops_", "_fvmat_ase_ops_"};
    const std::vector<std::string> ctrl = {"_acmat_ops_", "_bcmat_ops_", "_ccmat_ops_", "_dcmat_ops_"};
    const std::vector<std::string> loc = {"_bvmat_loc_v_ase_ops_", "_dvmat_loc_v_ase_ops_", "_fvmat_loc_v_ase_ops_"};
    // Nine basic files per point, then 9 + 4 with the controller matrices, 9 + 3 with the local
    // wind matrices, and 9 + 4 + 3 with both.
    const std::size_t per_point[4] = {9, 13, 12, 16};
    for (int sel = 1; sel <= 4; ++sel) {
        // Each selection starts from an empty directory, otherwise files of the previous one would
        // be counted again.
        for (const auto& f : files()) std::filesystem::remove(dir.file(f));
        matrixwriteout = sel;
        ssm::save_closedloop_matrices();
        auto expected = names(cl, 1, 2);
        if (sel == 2 || sel == 4) expected.merge(names(ctrl, 1, 2));
        if (sel >= 3) expected.merge(names(loc, 1, 2));
        EXPECT_EQ(files(), expected) << "selection " << sel;
        EXPECT_EQ(files().size(), 2 * per_point[sel - 1]);
        // Checks one matrix from each kind: open loop, closed loop, controller and local wind. The
        // release takes place in each run, so `setup` has to allocate them anew.
        for (const auto* a : {&amat, &amat_ase, &acmat, &fvmat_loc_v_ase}) EXPECT_FALSE(a->allocated());
    }
    // (ndim_ztcl + ndim_utcl) rows of ndim_ase values.
    const auto c = read_lines(dir.file("turbine_cmat_ase_ops_2.dat"));
    // One row for each of the two output signals; three values of 24 characters make the 72
    // characters of a row.
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].size(), 72u);
    EXPECT_FALSE(quenmarglobals::error_flag);
}

TEST_F(SystemMatrices, StructuralSweepOverRotorSpeed) {
    using namespace system_data;
    npoints = 3;
    modal_vs_wind = false;
    // Upper end of the sweep. The three points are spread evenly from standstill: 1.2 (p - 1)/2
    // gives 0, 0.6 and 1.2.
    result_data::omega2 = 1.2;
    result_data::modal_oper_data.allocate(3, 3);
    bodies(2);
    // Pitch and wind speed of record 0 are held through the sweep and copied into rows 2 and 3 of
    // the table at each point; row 1 receives the rotor speed.
    model_data::substructure(3).opstate(0).pitch = 0.25;
    model_data::substructure(3).opstate(0).wind_speed = 8.0;
    setup = structure;
    ssm::save_structural_matrices();
    EXPECT_FALSE(quenmarglobals::error_flag);
    for (int p = 1; p <= 3; ++p) {
        EXPECT_NEAR(result_data::modal_oper_data(1, p), 0.6 * (p - 1), 1e-15);
        EXPECT_EQ(result_data::modal_oper_data(2, p), 0.25);
        EXPECT_EQ(result_data::modal_oper_data(3, p), 8.0);
        // The set-up is asked for record 0 each time, without aerodynamics and without inputs and
        // outputs. Only the rotor speed changes between the calls.
        EXPECT_EQ(setup_calls[p - 1], std::make_tuple(0, true, true));
    }
    // The sweep writes the speed into record 0 itself and leaves it at the last point's value.
    EXPECT_EQ(model_data::substructure(3).opstate(0).rotor_speed, 1.2);
    // Five structural matrices and four motion matrices per point. The files carry the sweep point
    // in their names, although the data come from record 0.
    EXPECT_EQ(files().size(), 3u * (5 + 4));
    EXPECT_TRUE(std::filesystem::exists(dir.file("turbine_linear_motion_mat_blade_body_2_ops_3.dat")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("turbine_vtmtotv_ops_1.dat")));
    EXPECT_EQ(std::get<1>(motion_calls.back()), 0);
    EXPECT_EQ(read_lines(dir.file("turbine_linear_motion_mat_blade_body_1_ops_1.dat")).size(), 12u);

    // One point: at standstill.
    npoints = 1;
    ssm::save_structural_matrices();
    EXPECT_EQ(result_data::modal_oper_data(1, 1), 0.0);
}

TEST_F(SystemMatrices, StructuralAtOperationalPoints) {
    using namespace system_data;
    npoints = 2;
    modal_vs_wind = true;
    model_data::nopstate = 2;
    result_data::modal_oper_data.allocate(3, 2);
    bodies(2);
    auto& s3 = model_data::substructure(3);
    // A marker in record 0: this mode reads the records of the points themselves and must leave
    // the 9.0 untouched.
    s3.opstate(0).rotor_speed = 9.0;
    s3.opstate(2).rotor_speed = 1.1;
    s3.opstate(2).wind_speed = 12.0;
    setup = structure;
    ssm::save_structural_matrices();
    EXPECT_EQ(setup_calls[1], std::make_tuple(2, true, true));
    EXPECT_EQ(result_data::modal_oper_data(1, 2), 1.1);
    EXPECT_EQ(result_data::modal_oper_data(3, 2), 12.0);
    EXPECT_EQ(s3.opstate(0).rotor_speed, 9.0);
    // Point 2's own structural matrices.
    EXPECT_EQ(values(read_lines(dir.file("turbine_tm_mat_ops_2.dat"))[0])[0], 211.0);

    // More points than operational states, or a table too small: an error
    // before any point.
    setup_calls.clear();
    npoints = 3;
    // The table is large enough for three points, so the refusal can only come from the two
    // operational states.
    result_data::modal_oper_data.allocate(3, 3);
    ssm::save_structural_matrices();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(setup_calls.empty());
    // Cleared so that the second refusal has to set the flag by itself. This time the points
    // exist, but the table has one column for two of them.
    quenmarglobals::error_flag = false;
    npoints = 2;
    result_data::modal_oper_data.allocate(3, 1);
    ssm::save_structural_matrices();
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(setup_calls.empty());
    EXPECT_EQ(log.count("Error in saving system matrices"), 2);
}

TEST_F(SystemMatrices, BannersAndFlags) {
    quenmarglobals::runcomputation = false;
    system_data::wind_computation = false;
    ssm::start_save_system_matrices();
    EXPECT_TRUE(quenmarglobals::runcomputation);
    EXPECT_TRUE(system_data::wind_computation);
    system_data::include_controller = true;
    // The same start routine chooses between the open-loop and closed-loop banner by
    // include_controller; the structural start has a banner of its own.
    ssm::start_save_system_matrices();
    ssm::start_save_system_matrices_structural();
    quenmarglobals::can_draw = false;
    // Ending allows drawing and stops the computation, and it adds no line to the log.
    ssm::done_save_system_matrices();
    EXPECT_TRUE(quenmarglobals::can_draw);
    EXPECT_FALSE(quenmarglobals::runcomputation);
    EXPECT_EQ(log.lines(),
              (std::vector<std::string>{"******************* Saving open loop system matrices *******************",
                                        "******************* Saving closed loop system matrices *******************",
                                        "******************* Saving structural matrices *******************"}));
}

}  // namespace
