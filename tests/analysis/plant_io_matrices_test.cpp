// Plant input matrix and sensor output rows of the open loop on a small
// model: a tower body and a blade body, each with one bearing and one
// element, and two external-system DOFs.
#include <gtest/gtest.h>

#include <string>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_controller_matrices_mod.h"
#include "analysis/model_reduction_mod.h"
#include "tests/support/analysis_model.h"
#include "tests/support/test_files.h"

namespace {

namespace cmm = model_controller_matrices_mod;
namespace mrm = model_reduction_mod;
using test_support::body_shape;

// DOFs: tower bearing 1, tower node 2..7; blade groups 8..14, 15..21, 22..28;
// external systems 29, 30. Reduced coordinates: tower 1..4, blade groups
// 5..8, 9..12, 13..16, external systems 17, 18.
class PlantIo : public testing::Test {
protected:
    // The tower contributes 1 bearing and 6 node DOFs, and each of the three blade groups the same
    // 7, so ndofs3 is 7 + 3 x 7 = 28 and the two external-system DOFs bring ndofs to 30. These
    // counts are set by hand and have to agree with the model built on the first line.
    void SetUp() override {
        test_support::build_analysis_model({{{1, 1}}, {}, {{1, 1}}}, 1);
        using namespace system_data;
        nblades3 = 3;
        coleman_sym_factor = 3.0;
        coleman_assym_factor = 0.5;
        // With three coordinates for the element and one for the bearing, each body has 4. The
        // reduced system then has 4 + 3 x 4 + 2 = 18 coordinates, which is the nphis the expected
        // columns below rely on.
        phi_per_node = 3;
        verbose = 0;
        blade_only = false;
        dyninflow = 0;
        naerostates_ds = 0;
        naerostates_di = 0;
        naerosections = 0;
        ndofs3 = 28;
        ndofs_esys_assembled = 2;
        ndofs = 30;
        nbearings = 4;
        auto& s = model_data::substructure;
        s(1).body_data(1).bear_data(1).ibear_global = 1;
        s(3).body_data(1).bear_data(1).ibear_global = 2;
        for (int k : {1, 3})
            for (int iop = 0; iop <= 1; ++iop) {
                auto& bk = s(k).opstate(iop).body_kine(1);
                // Unit rotations make the element, body and global frames coincide, so a test sees
                // a frame change only where it sets a rotation itself.
                bk.rotation_sub = constants::i_3;
                bk.element_kine(1).rotation = constants::i_3;
            }
        auto& e = s(1).body_data(1).element_data(1);
        e.e_mod = 2.1e11;
        e.g_mod = 8.0e10;
        e.i_x = 3.0e-4;
        e.i_y = 1.0e-4;
        e.k_x = 0.5;
        e.k_y = 0.6;
        e.area = 0.02;
        // The order matters here: the counts above go in first, and phi_mat below takes its number
        // of columns from nphis.
        mrm::setup_phi_indices();
        opstate_mat.deallocate();
        opstate_mat.allocate(bnd{0, 1});
        for (int iop = 0; iop <= 1; ++iop) {
            auto& m = opstate_mat(iop);
            for (auto* x : {&m.tm, &m.tc, &m.tk, &m.tkelas, &m.tcelas}) x->allocate(ndofs, ndofs);
            m.phi_mat.allocate(ndofs, nphis);
        }
        bearing_moment_bmat.allocate(ndofs, nbearings);
        aero_tb_beta.allocate(ndofs, 0);
        // The lists get room for several lines but every count starts at zero. A test fills
        // entries and then raises the matching count; an entry whose count stays at zero does not
        // take part.
        model_data::nb_inputs = model_data::nf_inputs = model_data::nm_inputs = 0;
        model_data::nesys_force_input = model_data::nbeta_inputs = 0;
        model_data::nb_outputs = model_data::nf_outputs = model_data::nm_outputs = model_data::ns_outputs = 0;
        model_data::b_input.allocate(20);
        model_data::f_input.allocate(5);
        model_data::m_input.allocate(5);
        model_data::esys_force_input.allocate(5);
        model_data::beta_input.allocate(5);
        model_data::b_output.allocate(5);
        model_data::f_output.allocate(5);
        model_data::m_output.allocate(5);
        model_data::s_output.allocate(8);
        // Both flags are globals that outlive a test, so a refusal provoked in one test would
        // otherwise show up in the next.
        quenmarglobals::error_flag = false;
        mrm::model_red_error = false;
    }
    // Sizes the open-loop matrices for `ny` sensor rows, one input and 2 x 18 = 36 states,
    // displacements and velocities of the reduced coordinates. A test calls this before it writes
    // to amat, bmat or the wind matrices, and before setup_output_matrices fills the sensor rows.
    void open_loop(int ny) {
        system_data::ndim_y = ny;
        system_data::ndim_u = 1;
        system_data::naerosections = 1;
        mrm::allocate_openloop_matrices(false, 2 * system_data::nphis, system_data::nphis);
    }
};

TEST_F(PlantIo, InputColumnsInLineOrderWithoutDroppedFlapLines) {
    using namespace model_data;
    nb_inputs = 2;
    b_input(1) = {"bearing1", "pitch", "cosine", 2, 1, 1};
    f_input(1).global_dof = 5;
    f_input(1).input_no = 2;
    nf_inputs = 1;
    beta_input(1).input_no = 3;  // the flap model is off: the line was dropped
    m_input(1).global_dof = 6;
    m_input(1).input_no = 4;
    nm_inputs = 1;
    esys_force_input(1).esys_dof = 2;
    esys_force_input(1).input_no = 5;
    nesys_force_input = 1;
    b_input(2) = {"bearing1", "pitch", "sine", 2, 2, 6};
    system_data::ndim_u = 5;
    cmm::setup_input_matrices(1);
    ASSERT_FALSE(quenmarglobals::error_flag);
    const auto& b = system_data::dofbmat;
    ASSERT_EQ(b.size(1), 30);
    ASSERT_EQ(b.size(2), 5);
    // Blade bearing (DOF 8): cosine group one block on, sine two; factor 3 x 0.5.
    EXPECT_EQ(b(15, 1), 1.5);
    EXPECT_EQ(b(5, 2), 1.0);
    EXPECT_EQ(b(6, 3), 1.0);
    EXPECT_EQ(b(30, 4), 1.0);
    EXPECT_EQ(b(22, 5), 1.5);
    // The sum shows that nothing else was written: 1.5 + 1 + 1 + 1 + 1.5 = 6.
    double total = 0.0;
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= 30; ++i) total += b(i, j);
    EXPECT_EQ(total, 6.0);
}

// External-system DOF 3 would need row 28 + 3 = 31 of a matrix with 30 rows. The valid force line
// ahead of it must leave no entry either, which the last check shows by reading row 5 of column 1
// as zero.
TEST_F(PlantIo, ExternalSystemDofBeyondTheModelIsRefusedBeforeWriting) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    using namespace model_data;
    f_input(1).global_dof = 5;
    f_input(1).input_no = 1;
    nf_inputs = 1;
    esys_force_input(1).esys_dof = 3;
    esys_force_input(1).input_no = 2;
    nesys_force_input = 1;
    system_data::ndim_u = 2;
    cmm::setup_input_matrices(1);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(mrm::model_red_error);
    EXPECT_TRUE(log.has("Error: Plant input number   2 lies outside the plant input matrix (external-system DOF     3)."));
    EXPECT_EQ(system_data::dofbmat(5, 1), 0.0);
}

// Three sensors on one blade bearing differ only in component and mbc_code. The bearing is reduced
// coordinate 5; the cosine group lies one block of 4 further on, at 9, and component 2 reads the
// velocity, nphis = 18 columns later, at 27. The scale 57 goes into the row unchanged.
TEST_F(PlantIo, BearingRowsNphisApartAndCosineOneGroupOn) {
    open_loop(3);
    using namespace model_data;
    b_output(1) = {"bearing1", "pitch", "cosine", 8, 3, 1, 1, 1, 1, 1, 1, 57.0};
    b_output(2) = b_output(1);
    b_output(2).component = 2;
    b_output(2).sensor_no = 2;
    b_output(3) = b_output(1);
    b_output(3).mbc_code = 0;
    b_output(3).sensor_no = 3;
    nb_outputs = 3;
    cmm::setup_output_matrices(1, system_data::nphis);
    ASSERT_FALSE(quenmarglobals::error_flag);
    const auto& c = system_data::cmat;
    EXPECT_EQ(c(1, 9), 57.0);
    EXPECT_EQ(c(2, 18 + 9), 57.0);
    EXPECT_EQ(c(3, 5), 57.0);
    double total = 0.0;
    for (int j = 1; j <= c.size(2); ++j)
        for (int i = 1; i <= 3; ++i) total += c(i, j);
    EXPECT_EQ(total, 3 * 57.0);
}

// Rows come from the elastic stiffness times the basis, scaled by 1/1000. Coordinate 2 gives a
// force of 1000 x 1 and so 1.0 in the row, and coordinate 3 a moment of 1000 x 2 and so 2.0.
TEST_F(PlantIo, ForceAndMomentRowsInTheAskedFrame) {
    open_loop(4);
    auto& m = system_data::opstate_mat(1);
    for (int i = 2; i <= 7; ++i) m.tkelas(i, i) = 1000.0;
    m.tkelas(2, 1) = 5.0e6;  // outside the node's own block: never read
    m.phi_mat(2, 2) = 1.0;   // coordinate 2 moves the node along element x
    m.phi_mat(6, 3) = 2.0;   // coordinate 3 turns it about element y
    m.phi_mat(2, 6) = 9.0;   // a blade coordinate: not in the tower's rows
    const mat33 quarter{0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0};  // column-major: x to y
    auto& bk = model_data::substructure(1).opstate(1).body_kine(1);
    // The element is turned a quarter against the substructure, and the body frame is turned with
    // it. A force along element x is therefore component 1 in the local and body frames but
    // component 2 in the global one.
    bk.element_kine(1).rotation = quarter;
    bk.rotation_sub = quarter;
    using namespace model_data;
    vector_output_type f;
    f.substructure_no = 1;
    f.mbdy_no = 1;
    f.element = 1;
    f.component = 1;
    f.sensor_no = 1;
    f.coordinate_system = "local";
    f_output(1) = f;
    f.coordinate_system = "global";
    f.component = 2;
    f.sensor_no = 2;
    f_output(2) = f;
    f.coordinate_system = "body";
    f.component = 1;
    f.sensor_no = 3;
    f_output(3) = f;
    nf_outputs = 3;
    f.coordinate_system = "tower";
    f.component = 1;
    f.sensor_no = 4;
    m_output(1) = f;
    nm_outputs = 1;
    cmm::setup_output_matrices(1, system_data::nphis);
    const auto& c = system_data::cmat;
    EXPECT_DOUBLE_EQ(c(1, 2), 1.0);
    EXPECT_DOUBLE_EQ(c(2, 2), 1.0);
    EXPECT_DOUBLE_EQ(c(3, 2), 1.0);
    // Moment about element y, turned into the substructure frame: about -x there.
    EXPECT_DOUBLE_EQ(c(4, 3), -2.0);
    // Column 6 would read 9.0 if the blade coordinate were let into the tower's rows, since 1000 x
    // 9 / 1000 = 9.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(c(i, 6), 0.0);
        EXPECT_EQ(c(i, 1), 0.0);
    }
    EXPECT_EQ(c(2, 3), 0.0);
}

// Rows 1 to 3 ask for position, velocity and rotation, row 5 for acceleration. An acceleration is
// no state, so its row is built from the velocity rows of amat, and the matching rows of the input
// and wind matrices pass into dmat, dvmat and dvmat_loc_v.
TEST_F(PlantIo, StateRowsAndAccelerationFromTheModalVelocityRows) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    open_loop(7);
    auto& m = system_data::opstate_mat(1);
    m.phi_mat(1, 1) = 1.0;
    m.phi_mat(2, 2) = 1.0;
    m.phi_mat(3, 3) = 1.0;
    auto& ek = model_data::substructure(1).opstate(1).body_kine(1).element_kine(1);
    ek.first_derivative.allocate(1);
    // The bearing turns the element about z.
    ek.first_derivative(1).rotation(2, 1) = 1.0;
    ek.first_derivative(1).rotation(1, 2) = -1.0;
    using namespace system_data;
    const int n = amat.size(1);
    const int np = nphis;
    // The velocity equations are the last nphis rows, so with n = 36 and np = 18 this is row 20,
    // the equation of coordinate 2. The basis moves the node along x by exactly that coordinate,
    // so the x acceleration in row 5 must equal this row, for example 0.5 x 4 = 2.0 in column 4.
    for (int c = 1; c <= amat.size(2); ++c) amat(n - np + 2, c) = 0.5 * c;
    bmat(n - np + 2, 1) = 3.0;
    bvmat(n - np + 2, 3) = -2.0;
    bvmat_loc_v(n - np + 2, 2) = 4.0;
    using namespace model_data;
    state_output_type s;
    s.substructure_no = 1;
    s.mbdy_no = 1;
    s.element = 1;
    // Relative position 1.0 is the second node of the element and 0.0 the first.
    s.relative_position = 1.0;
    s.coordinate_system = "global";
    s.component = 1;
    s.state_kind = 1;
    s.sensor_no = 1;
    s_output(1) = s;
    s.state_kind = 2;
    s.sensor_no = 2;
    s_output(2) = s;
    s.state_kind = 4;
    s.component = 3;
    s.sensor_no = 3;
    s_output(3) = s;
    s.state_kind = 7;  // unknown kind: a zero row, the later records still count
    s.sensor_no = 4;
    s_output(4) = s;
    s.state_kind = 3;
    s.component = 1;
    s.sensor_no = 5;
    s_output(5) = s;
    // A blade sensor is logged once and leaves a zero row, but it does not raise the error flag,
    // and the record after it is still handled.
    s.substructure_no = 3;
    s.state_kind = 1;
    s.sensor_no = 6;
    s_output(6) = s;
    s.substructure_no = 1;
    s.relative_position = 0.0;
    s.sensor_no = 7;
    s_output(7) = s;
    ns_outputs = 7;
    cmm::setup_output_matrices(1, nphis);
    ASSERT_FALSE(quenmarglobals::error_flag);
    // The second node moves with its own translations.
    EXPECT_NEAR(cmat(1, 2), 1.0, 1e-12);
    EXPECT_NEAR(cmat(1, 3), 0.0, 1e-12);
    EXPECT_NEAR(cmat(2, np + 2), 1.0, 1e-12);
    EXPECT_EQ(cmat(2, 2), 0.0);
    EXPECT_NEAR(cmat(3, 1), 1.0, 1e-12);
    for (int c = 1; c <= cmat.size(2); ++c) {
        EXPECT_EQ(cmat(4, c), 0.0);
        EXPECT_EQ(cmat(6, c), 0.0);
        EXPECT_NEAR(cmat(5, c), 0.5 * c, 1e-12);
    }
    EXPECT_NEAR(dmat(5, 1), 3.0, 1e-12);
    EXPECT_NEAR(dvmat(5, 3), -2.0, 1e-12);
    EXPECT_NEAR(dvmat_loc_v(5, 2), 4.0, 1e-12);
    // A position depends on the states alone, so its row has no direct input term.
    EXPECT_EQ(dmat(1, 1), 0.0);
    // At the first node the element's own translations do not move the point.
    EXPECT_NEAR(cmat(7, 2), 0.0, 1e-12);
    EXPECT_EQ(log.count(" *** ERROR *** Only isubs = 1 output sensors supported\n"), 1);
}

// The storage is made first, with 36 state columns, and the aerodynamic count is raised to 40
// afterwards. The column worked out from that count then falls past the end of cmat, and the row
// has to be refused rather than written.
TEST_F(PlantIo, RowsOutsideTheSystemBeingBuiltAreRefused) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    open_loop(1);
    // Aerodynamic counts of the whole model against storage of one blade.
    system_data::naerostates_ds = 40;
    using namespace model_data;
    b_output(1) = {"bearing1", "pitch", "sine", 8, 3, 1, 1, 2, 1, 2, 1, 1.0};
    nb_outputs = 1;
    cmm::setup_output_matrices(1, system_data::nphis);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(mrm::model_red_error);
    EXPECT_TRUE(log.has("Error: Output sensor number   1 lies outside the system being built."));
}

}  // namespace
