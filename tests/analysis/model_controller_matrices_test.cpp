// Controller matrices: block state spaces, collective gains, assembly of the
// block diagram with its algebraic loops, user-given matrices and the cyclic
// pitch controller entries. The blocks are numbered by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_controller_matrices_mod.h"
#include "tests/support/analysis_model.h"
#include "tests/support/test_files.h"

namespace {

namespace cm = model_controller_matrices_mod;
const double pi = constants::pi;

// A block of the given type and counts whose states and ports take the next
// positions x, u, y in region r.
sub_system_type block(const std::string& type, int nx, int nu, int ny, std::vector<double> par, int r, int& x,
                      int& u, int& y) {
    // The counters x, u and y are passed by reference and run on from block to block, so blocks
    // made one after another occupy adjoining places in the overall state, input and output
    // vectors.
    sub_system_type b;
    b.type_name = type;
    b.nx = nx;
    b.nu = nu;
    b.ny = ny;
    // Parameters that are not given become zero, so a short list leaves no unset value.
    for (int k = 1; k <= 4; ++k) b.parameters(k) = k <= static_cast<int>(par.size()) ? par[k - 1] : 0.0;
    b.ix.allocate(nx, bnd{0, 3});
    b.iu.allocate(nu, bnd{0, 3});
    b.iy.allocate(ny, bnd{0, 3});
    // The counter is raised before it is stored, so positions start at 1 when it starts at 0. Only
    // column r is set; a block made here is usable in that region alone.
    for (int k = 1; k <= nx; ++k) b.ix(k, r) = ++x;
    for (int k = 1; k <= nu; ++k) b.iu(k, r) = ++u;
    for (int k = 1; k <= ny; ++k) b.iy(k, r) = ++y;
    return b;
}

// Sizes the four matrices into which the block functions write their entries, and has to come
// before them. A new allocation also clears what the previous block left, on which the checks for
// zero rely.
void allocate_uncoupled(int nx, int nu, int ny) {
    cm::amat_uncoupled.allocate(nx, nx);
    cm::bmat_uncoupled.allocate(nx, nu);
    cm::cmat_uncoupled.allocate(ny, nx);
    cm::dmat_uncoupled.allocate(ny, nu);
}

class ControllerMatrices : public ::testing::Test {
protected:
    void SetUp() override {
        quenmarglobals::error_flag = false;
        // Point 1 lies in region 0.
        system_data::inow = 1;
        // With inow = 1 below the first bound of 2, update_controller works in region 0, the
        // column that the test blocks fill.
        system_data::iregion1 = 2;
        system_data::iregion2 = 3;
        system_data::iregion3 = 4;
        model_data::is_user_defined_controller = false;
    }
    void TearDown() override {
        quenmarglobals::error_flag = false;
        // Blocks, matrices and region bounds are shared by the whole process and would otherwise
        // reach the next test.
        model_data::sub_system.deallocate();
        model_data::nsub_system = 0;
        cm::deallocate_controller_matrices();
        system_data::iregion1 = system_data::iregion2 = system_data::iregion3 = 0;
        model_data::is_user_defined_controller = false;
    }
    // Installs the blocks with the overall counts that would otherwise be derived from the model:
    // states, block inputs and block outputs, then the inputs nv and outputs nz of the whole
    // controller.
    void blocks(const std::vector<sub_system_type>& b, int nx, int nu, int ny, int nv, int nz) {
        model_data::sub_system.allocate(static_cast<int>(b.size()));
        for (std::size_t i = 0; i < b.size(); ++i) model_data::sub_system(static_cast<int>(i) + 1) = b[i];
        model_data::nsub_system = static_cast<int>(b.size());
        system_data::ndim_xc = nx;
        system_data::ndim_uc = nu;
        system_data::ndim_yc = ny;
        system_data::ndim_ztcl = nv;
        system_data::ndim_utcl = nz;
    }
    int x = 0, u = 0, y = 0;
    test_support::scratch_dir dir;
};

TEST(ControllerRegion, RuleOfTheBounds) {
    system_data::iregion1 = 3;
    system_data::iregion2 = 5;
    system_data::iregion3 = 7;
    // Each bound is the first point of its region: points 1 and 2 lie below 3 and give 0, point 3
    // gives 1, point 5 gives 2 and point 7 gives 3.
    const std::vector<int> expect = {0, 0, 1, 1, 2, 2, 3, 3};
    for (int i = 1; i <= 8; ++i) EXPECT_EQ(cm::controller_region(i), expect[i - 1]) << i;
    // Bounds out of order: iregion2 <= i < iregion1 is region 0.
    system_data::iregion1 = 6;
    system_data::iregion2 = 2;
    EXPECT_EQ(cm::controller_region(4), 0);
    EXPECT_EQ(cm::controller_region(7), 3);
    // This test does not use the fixture, so it has to clear the bounds itself.
    system_data::iregion1 = system_data::iregion2 = system_data::iregion3 = 0;
}

TEST_F(ControllerMatrices, FilterBlocks) {
    allocate_uncoupled(2, 1, 1);
    // Gain 1 and time constant 10 give A = -1/10 and B = 1/10, with the gain in C.
    auto b = block("lowpass_filter1", 1, 1, 1, {1.0, 10.0}, 0, x, u, y);
    cm::update_sub_system(b, 0.3, 1.0, 1e6, 0);
    EXPECT_DOUBLE_EQ(cm::amat_uncoupled(1, 1), -0.1);
    EXPECT_DOUBLE_EQ(cm::bmat_uncoupled(1, 1), 0.1);
    EXPECT_EQ(cm::cmat_uncoupled(1, 1), 1.0);

    allocate_uncoupled(2, 1, 1);
    x = u = y = 0;
    // The parameters are gain, frequency and damping ratio. The expected entries take the
    // frequency in cycles per unit time: 1 gives w = 2 pi, so w^2 = 4 pi^2 and 2 zeta w = 2.8 pi.
    b = block("lowpass_filter2", 2, 1, 1, {-1.0, 1.0, 0.7}, 0, x, u, y);
    cm::update_sub_system(b, 0.0, 0.0, 0.0, 0);
    EXPECT_EQ(cm::amat_uncoupled(1, 2), 1.0);
    EXPECT_DOUBLE_EQ(cm::amat_uncoupled(2, 1), -4.0 * pi * pi);
    EXPECT_DOUBLE_EQ(cm::amat_uncoupled(2, 2), -2.8 * pi);
    EXPECT_DOUBLE_EQ(cm::bmat_uncoupled(2, 1), 4.0 * pi * pi);
    EXPECT_EQ(cm::cmat_uncoupled(1, 1), -1.0);
    // Static gain -C A^-1 B = K.
    EXPECT_NEAR(cm::cmat_uncoupled(1, 1) * cm::bmat_uncoupled(2, 1) / -cm::amat_uncoupled(2, 1), -1.0, 1e-12);

    allocate_uncoupled(2, 1, 1);
    // The assignments among the arguments reset the counters and pass them on by reference, so the
    // block again starts at position 1.
    b = block("bandpass_filter", 2, 1, 1, {2.0, 1.0, 0.0}, 0, x = 0, u = 0, y = 0);
    cm::update_sub_system(b, 0.0, 0.0, 0.0, 0);
    // Zero damping removes both the damping term and the output gain, which is proportional to it;
    // -0.0 compares equal to 0.0.
    EXPECT_EQ(cm::amat_uncoupled(2, 2), -0.0);
    EXPECT_EQ(cm::cmat_uncoupled(1, 2), 0.0);
    EXPECT_EQ(cm::bmat_uncoupled(2, 1), 1.0);

    allocate_uncoupled(2, 1, 1);
    // The last two parameters are the damping ratios of the denominator and the notch. When they
    // are equal the output term 2 K (zeta_n - zeta) w vanishes and only the direct gain K = 3 is
    // left.
    b = block("bandstop_filter", 2, 1, 1, {3.0, 2.0, 0.1, 0.1}, 0, x = 0, u = 0, y = 0);
    cm::update_sub_system(b, 0.0, 0.0, 0.0, 0);
    EXPECT_EQ(cm::cmat_uncoupled(1, 2), 0.0);
    EXPECT_EQ(cm::dmat_uncoupled(1, 1), 3.0);
    // Gain at the notch: K + C (j w I - A)^-1 B = K zeta_n / zeta.
    allocate_uncoupled(2, 1, 1);
    b = block("bandstop_filter", 2, 1, 1, {3.0, 2.0, 0.1, 0.001}, 0, x = 0, u = 0, y = 0);
    cm::update_sub_system(b, 0.0, 0.0, 0.0, 0);
    const double w = 4.0 * pi;
    // At s = j w: (sI - A)^-1 B, second component = s / (s^2 + 2 zeta w s + w^2) = 1 / (2 zeta w).
    EXPECT_NEAR(3.0 + cm::cmat_uncoupled(1, 2) / (2.0 * 0.1 * w), 3.0 * 0.001 / 0.1, 1e-12);

    // Integrator, and names that are not recognised.
    allocate_uncoupled(2, 1, 1);
    // Trailing blanks in the name are ignored, while the names below show that a leading blank or
    // a capital letter is not.
    b = block("integrator      ", 1, 1, 1, {}, 0, x = 0, u = 0, y = 0);
    cm::update_sub_system(b, 0.0, 0.0, 0.0, 0);
    EXPECT_EQ(cm::bmat_uncoupled(1, 1), 1.0);
    EXPECT_EQ(cm::cmat_uncoupled(1, 1), 1.0);
    EXPECT_EQ(cm::amat_uncoupled(1, 1), 0.0);
    for (const char* name : {" integrator", "Integrator"}) {
        allocate_uncoupled(2, 1, 1);
        b = block(name, 1, 1, 1, {}, 0, x = 0, u = 0, y = 0);
        cm::update_sub_system(b, 0.0, 0.0, 0.0, 0);
        // An unknown name leaves the matrices at the zeros of their allocation.
        EXPECT_EQ(cm::bmat_uncoupled(1, 1), 0.0) << name;
        EXPECT_EQ(cm::cmat_uncoupled(1, 1), 0.0) << name;
    }
}

TEST_F(ControllerMatrices, CollectiveGainsPerRegion) {
    auto& tq = model_data::pi_torque_controller;
    auto& pc = model_data::pi_pitch_controller;
    tq.kp = 100.0;
    tq.ki = 20.0;
    tq.k = 0.2;
    pc.kp = 0.5;
    pc.ki = 0.1;
    pc.kp2 = 0.2;
    pc.ko1 = 2.0;
    pc.ko2 = 0.0;
    pc.k1 = 4.0;
    pc.k2 = 0.0;
    sub_system_type b;
    // The collective controller has no states of its own: it maps four inputs to two outputs by
    // gains alone, so every result appears in dmat_uncoupled.
    b.type_name = "pi_pitch_col";
    b.ix.allocate(0, bnd{0, 3});
    b.iu.allocate(4, bnd{0, 3});
    b.iy.allocate(2, bnd{0, 3});
    for (int r = 0; r <= 3; ++r) {
        for (int k = 1; k <= 4; ++k) b.iu(k, r) = k;
        for (int k = 1; k <= 2; ++k) b.iy(k, r) = k;
    }
    auto& d = cm::dmat_uncoupled;
    // Regions 0 and 2 share one rule: the proportional and integral torque gains act in row 1, and
    // the pitch row stays empty.
    for (int r : {0, 2}) {
        allocate_uncoupled(0, 4, 2);
        cm::update_collective_controller(b, 0.3, 1.5, 1e6, r);
        EXPECT_EQ(d(1, 1), 100.0);
        EXPECT_EQ(d(1, 2), 20.0);
        EXPECT_EQ(d(2, 1), 0.0);
    }
    allocate_uncoupled(0, 4, 2);
    cm::update_collective_controller(b, 0.3, 1.5, 1e6, 1);
    // Here the torque gain is the slope of k Omega^2, that is 2 * 0.2 * 1.5 = 0.6, and there is no
    // integral term.
    EXPECT_DOUBLE_EQ(d(1, 1), 0.6);
    EXPECT_EQ(d(1, 2), 0.0);

    // Region 3 at theta = K1: eta = 0.5; constant power P / Omega^2.
    system_data::rotorspeed_gs = true;
    system_data::constant_power = true;
    allocate_uncoupled(0, 4, 2);
    cm::update_collective_controller(b, 0.25, 2.0, 2.0e6, 3);
    // The sum is 0.5 * (0.5 + 0.2 * 1.5) = 0.4; the integral gain below is scaled by the same 0.5.
    EXPECT_DOUBLE_EQ(d(2, 1), 0.5 * (0.5 + 0.2 * (1.0 + 0.25 * 2.0)));
    EXPECT_DOUBLE_EQ(d(2, 2), 0.05);
    // The value is 2e6 / 2^2 = 5e5: at constant power the torque changes with rotor speed.
    EXPECT_DOUBLE_EQ(d(1, 3), 5.0e5);
    EXPECT_EQ(d(1, 1), 0.0);
    // theta = 0 without scheduling on rotor speed: the plain gains; constant torque.
    system_data::rotorspeed_gs = false;
    system_data::constant_power = false;
    allocate_uncoupled(0, 4, 2);
    // A value is planted to show that constant torque writes a zero here and does not merely leave
    // the entry alone.
    d(1, 3) = 9.0;
    cm::update_collective_controller(b, 0.0, 2.0, 2.0e6, 3);
    EXPECT_EQ(d(2, 1), 0.5);
    EXPECT_EQ(d(2, 2), 0.1);
    EXPECT_EQ(d(1, 3), 0.0);
    // Another region value writes nothing.
    allocate_uncoupled(0, 4, 2);
    cm::update_collective_controller(b, 0.0, 2.0, 2.0e6, 4);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 4; ++j) EXPECT_EQ(d(i, j), 0.0);
}

TEST_F(ControllerMatrices, TwoFeedThroughBlocksInSeries) {
    // Band-stop blocks with equal damping ratios are pure gains d1, d2.
    auto b1 = block("bandstop_filter", 2, 1, 1, {2.0, 1.0, 0.3, 0.3}, 0, x, u, y);
    auto b2 = block("bandstop_filter", 2, 1, 1, {-1.5, 1.0, 0.3, 0.3}, 0, x, u, y);
    // A source block number of 0 means an input of the controller itself, here its input 1; any
    // other number names the block whose output is connected.
    b1.input_sysno(1, 0) = 0;
    b1.input_portno(1, 0) = 1;
    b2.input_sysno(1, 0) = 1;
    b2.input_portno(1, 0) = 1;
    // Makes the output of block 2 the first output of the whole controller.
    b2.output_portno(1, 0) = 1;
    blocks({b1, b2}, 4, 2, 2, 1, 1);
    cm::update_controller(0.0, 1.0, 1e6);
    EXPECT_FALSE(quenmarglobals::error_flag);
    ASSERT_EQ(system_data::dcmat.size(1), 1);
    ASSERT_EQ(system_data::dcmat.size(2), 1);
    // The direct gains multiply along the chain, 2 * -1.5 = -3.
    EXPECT_DOUBLE_EQ(system_data::dcmat(1, 1), -3.0);
    // Block 2 sees d1 times the controller input.
    EXPECT_DOUBLE_EQ(system_data::bcmat(2, 1), 1.0);
    // State 4 is the second state of block 2. Its input entry is 1, and its input is block 1's
    // output, 2 times the controller input.
    EXPECT_DOUBLE_EQ(system_data::bcmat(4, 1), 2.0);
    for (int j = 1; j <= 4; ++j) EXPECT_EQ(system_data::ccmat(1, j), 0.0);
    // The uncoupled matrices are working storage and are released once the coupled ones are
    // formed.
    EXPECT_FALSE(cm::amat_uncoupled.allocated());
    EXPECT_FALSE(cm::kz_uncoupled.allocated());
}

TEST_F(ControllerMatrices, SelfLoops) {
    // One state, no feed-through: A + B c.
    auto b = block("lowpass_filter1", 1, 1, 1, {0.5, 10.0}, 0, x, u, y);
    // The source is the block's own number, so its output is fed back to its input.
    b.input_sysno(1, 0) = 1;
    b.input_portno(1, 0) = 1;
    b.output_portno(1, 0) = 1;
    blocks({b}, 1, 1, 1, 1, 1);
    cm::update_controller(0.0, 1.0, 1e6);
    EXPECT_NEAR(system_data::acmat(1, 1), -0.1 + 0.1 * 0.5, 1e-15);

    // With feed-through K: A + B C / (1 - K).
    x = u = y = 0;
    auto s = block("bandstop_filter", 2, 1, 1, {0.5, 1.0, 0.2, 0.05}, 0, x, u, y);
    s.input_sysno(1, 0) = 1;
    s.input_portno(1, 0) = 1;
    blocks({s}, 2, 1, 1, 1, 1);
    cm::update_controller(0.0, 1.0, 1e6);
    const double w = 2.0 * pi;
    const double c2 = 2.0 * 0.5 * (0.05 - 0.2) * w;
    // Closing the loop gives u = C x + K u, so u = C x / (1 - K). In numbers, -0.8 pi - 0.3 pi /
    // 0.5 = -1.4 pi.
    EXPECT_NEAR(system_data::acmat(2, 2), -2.0 * 0.2 * w + c2 / (1.0 - 0.5), 1e-12);
    // The first state does not enter the output, so the loop leaves its entry unchanged.
    EXPECT_NEAR(system_data::acmat(2, 1), -w * w, 1e-12);

    // Unit loop gain: the loop matrix is singular.
    test_support::captured_log log(dir);
    // With K = 1 the factor 1 - K is zero and the equation for u has no unique solution.
    model_data::sub_system(1).parameters(1) = 1.0;
    cm::update_controller(0.0, 1.0, 1e6);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: the loop matrix of the controller blocks is singular"));
    // The working matrices must be released on the error path too.
    EXPECT_FALSE(cm::amat_uncoupled.allocated());
}

TEST_F(ControllerMatrices, NoBlocks) {
    blocks({}, 0, 0, 0, 2, 3);
    cm::update_controller(0.0, 1.0, 1e6);
    EXPECT_EQ(system_data::acmat.size(1), 0);
    // Without blocks the matrices still take the controller's outer sizes, 2 inputs and 3 outputs,
    // with the state dimension zero and a zero direct gain.
    EXPECT_EQ(system_data::bcmat.size(2), 2);
    EXPECT_EQ(system_data::ccmat.size(1), 3);
    EXPECT_EQ(system_data::dcmat.size(1), 3);
    EXPECT_EQ(system_data::dcmat.size(2), 2);
    EXPECT_EQ(system_data::dcmat(3, 2), 0.0);
}

TEST_F(ControllerMatrices, UserDefinedRecord) {
    test_support::build_analysis_model({{}, {}, {}}, 2);
    model_data::is_user_defined_controller = true;
    system_data::nops_x = 2;
    system_data::nops_y = 1;
    system_data::nops_u = 1;
    system_data::ndim_xc = 0;  // recounted from the blocks; the file's count holds
    system_data::ndim_ztcl = 1;
    system_data::ndim_utcl = 1;
    // The record has 3 leading values, then A, B, C and D column by column: 3 + 4 + 2 + 2 + 1 = 12
    // for two states, one input and one output.
    system_data::operation_data.allocate(12, 2);
    // Each value equals its position, so every matrix element tells where it was read; only column
    // 2, the operating point asked for below, is filled.
    for (int j = 1; j <= 12; ++j) system_data::operation_data(j, 2) = j;
    cm::setup_controller_matrices(2);
    EXPECT_FALSE(quenmarglobals::error_flag);
    EXPECT_EQ(system_data::ndim_xc, 2);
    const auto& a = system_data::acmat;
    // The matrices start at position 4, after the leading values.
    EXPECT_EQ(a(1, 1), 4.0);
    EXPECT_EQ(a(2, 1), 5.0);
    EXPECT_EQ(a(1, 2), 6.0);
    EXPECT_EQ(a(2, 2), 7.0);
    EXPECT_EQ(system_data::bcmat(1, 1), 8.0);
    EXPECT_EQ(system_data::bcmat(2, 1), 9.0);
    EXPECT_EQ(system_data::ccmat(1, 1), 10.0);
    EXPECT_EQ(system_data::ccmat(1, 2), 11.0);
    EXPECT_EQ(system_data::dcmat(1, 1), 12.0);

    // A count unlike the model's, and a record too short: refused.
    test_support::captured_log log(dir);
    // The model has one output, so a count of two must be refused; the message shows that nops_y
    // counts the inputs and nops_u the outputs.
    system_data::nops_u = 2;
    cm::setup_controller_matrices(2);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: the user-defined controller has   1 inputs and   2 outputs"));
    quenmarglobals::error_flag = false;
    system_data::nops_u = 1;
    // Three states need 3 + 9 + 3 + 3 + 1 = 19 values, and the record holds 12.
    system_data::nops_x = 3;
    cm::setup_controller_matrices(2);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("holds fewer than      19 values."));
    system_data::operation_data.deallocate();
    system_data::nops_x = system_data::nops_u = system_data::nops_y = 0;

    cm::deallocate_controller_matrices();
    // The second call finds nothing allocated and has to pass without effect.
    cm::deallocate_controller_matrices();
    EXPECT_FALSE(system_data::acmat.allocated());
}

TEST_F(ControllerMatrices, CyclicPitchEntries) {
    model_data::pi_cyclic_controller.filter_frequency = 3.0;
    model_data::pi_cyclic_controller.filter_damping = 0.5;
    system_data::acmat.allocate(10, 10);
    system_data::bcmat.allocate(10, 4);
    system_data::ccmat.allocate(4, 10);
    // This entry belongs to the other controllers and must come through the update untouched.
    system_data::ccmat(1, 1) = 7.0;
    // The three values are the gain on the filtered signal, the gain on its integral and a phase
    // angle.
    const double g[3] = {2.0, 0.5, 0.0};
    cm::update_cyclic_controller(0.0, 1.0, 3, g);
    const auto& a = system_data::acmat;
    const auto& c = system_data::ccmat;
    EXPECT_EQ(a(5, 6), 1.0);
    // The filter frequency enters as an angular one, without 2 pi: -3^2 = -9, and the damping term
    // of the second filter is -2 * 0.5 * 3 = -3.
    EXPECT_EQ(a(6, 5), -9.0);
    EXPECT_EQ(a(9, 9), -3.0);
    // State 10 integrates state 8, the output of the second filter, so it can carry the integral
    // gain.
    EXPECT_EQ(a(10, 8), 1.0);
    EXPECT_EQ(system_data::bcmat(6, 3), 9.0);
    EXPECT_EQ(system_data::bcmat(9, 4), 9.0);
    EXPECT_EQ(c(3, 5), 2.0);
    EXPECT_EQ(c(3, 7), 0.5);
    EXPECT_EQ(c(4, 8), 2.0);
    EXPECT_EQ(c(4, 10), 0.5);
    // With phase zero each cyclic output depends on its own filter only, and the cross terms
    // vanish.
    for (auto [i, j] : {std::pair{4, 5}, {4, 7}, {3, 8}, {3, 10}}) EXPECT_EQ(std::abs(c(i, j)), 0.0);
    EXPECT_EQ(c(1, 1), 7.0);
    const double h[3] = {1.0, 0.0, pi / 2.0};
    cm::update_cyclic_controller(0.0, 1.0, 3, h);
    // A phase of a quarter turn moves the gain wholly into the cross terms, with opposite signs,
    // as in a plane rotation. The matrices are not allocated again, so the call has to overwrite
    // the entries of the first one.
    EXPECT_NEAR(c(4, 5), -1.0, 1e-7);
    EXPECT_NEAR(c(3, 8), 1.0, 1e-7);

    // Too few states: reported, nothing written.
    test_support::captured_log log(dir);
    // Nine states fall one short of the highest position used, 10, so the call must stop before it
    // writes out of range.
    system_data::acmat.allocate(9, 9);
    system_data::bcmat.allocate(9, 4);
    system_data::ccmat.allocate(4, 9);
    cm::update_cyclic_controller(0.0, 1.0, 3, g);
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(log.has("Error: the cyclic pitch controller needs at least 10 controller states"));
    EXPECT_EQ(system_data::acmat(5, 6), 0.0);
}

}  // namespace
