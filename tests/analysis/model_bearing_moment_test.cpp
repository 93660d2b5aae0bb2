// Bearing-moment transformation and the second-order actuators of the blade
// and tower bearings on a small model of three substructures of one body,
// one bearing and one element each.
#include <gtest/gtest.h>

#include <string>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_bearing_moment_mod.h"
#include "tests/support/analysis_model.h"
#include "tests/support/test_files.h"

namespace {

namespace bm = model_bearing_moment_mod;
const int n = 35;  // room for the cosine and sine blocks of the blade

class BearingInputs : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts from a freshly built model, because the functions under test write into
        // shared matrices of system_data.
        test_support::build_analysis_model({{{1, 1}}, {{1, 1}}, {{1, 1}}}, 1);
        system_data::ndofs = n;
        system_data::nbearings = 5;
        system_data::nblades3 = 3;
        system_data::coleman_sym_factor = 3.0;
        system_data::coleman_assym_factor = 0.5;
        // There are five columns for three bearings: one each for the first two, and three for the
        // blade bearing, which acts in collective, cosine and sine form.
        system_data::bearing_moment_bmat.allocate(n, 5);
        system_data::opstate_mat.allocate(bnd{0, 1});
        auto& om = system_data::opstate_mat(1);
        for (auto* m : {&om.tm, &om.tc, &om.tcelas, &om.tk, &om.tkelas, &system_data::aero_tk, &system_data::aero_tc,
                        &system_data::steadyforce_tk}) {
            m->allocate(n, n);
            // Every entry starts out nonzero, so an entry that should be cleared but is missed
            // shows up in the checks for zero.
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i) (*m)(i, j) = 0.01 * i + 0.001 * j;
        }
        system_data::aero_fds2u.allocate(n, 0);
        for (int s = 1; s <= 3; ++s) {
            auto& bear = model_data::substructure(s).body_data(1).bear_data(1);
            // The global bearing number is the column in the moment matrix; the blade bearing
            // comes last so that its two further columns, 4 and 5, can follow it.
            bear.ibear_global = s;
            bear.direction = 1.0;
            bear.model_type = 1;
        }
        model_data::substructure(3).opstate(1).rotor_speed = 1.0;
        system_data::verbose = 0;
    }
    void TearDown() override { system_data::verbose = 0; }
    bear_data_type& bear(int s) { return model_data::substructure(s).body_data(1).bear_data(1); }
    // Turns a bearing into a second-order actuator with frequency w and damping ratio zeta. The
    // mass goes on the diagonal of tm at the bearing's degree of freedom, from where the functions
    // under test take it, so bear must already have its global number.
    void actuator(int s, double m, double w, double zeta) {
        auto& b = bear(s);
        b.model_type = 2;
        b.bear_model.allocate(2);
        b.bear_model(1) = w;
        b.bear_model(2) = zeta;
        system_data::opstate_mat(1).tm(b.idof_global, b.idof_global) = m;
    }
    test_support::scratch_dir dir;
};

TEST_F(BearingInputs, MomentColumnsFreeAndActuatorBearings) {
    // The blade's degrees of freedom form three blocks of this length, so r3, r3 + nd and r3 + 2
    // nd are the collective, cosine and sine rows of one bearing.
    const int nd = model_data::substructure(3).ndofs;
    const int r3 = bear(3).idof_global;
    bear(3).direction = -1.0;
    actuator(1, 2.0, 10.0, 0.7);
    actuator(2, 2.0, 10.0, 0.7);
    bm::setup_bearing_moment_tmat(1);
    const auto& b = system_data::bearing_moment_bmat;
    // An actuator takes a commanded angle, so its entry is the stiffness m w^2 = 2 * 100 = 200 and
    // not a unit moment.
    EXPECT_EQ(b(bear(1).idof_global, 1), 200.0);
    EXPECT_EQ(b(bear(2).idof_global, 2), 200.0);
    // A free blade bearing gets its direction times the symmetric factor, -1 * 3 = -3; the cosine
    // and sine columns are scaled by 0.5 as well, giving -1.5.
    EXPECT_EQ(b(r3, 3), -3.0);
    EXPECT_EQ(b(r3 + nd, 4), -1.5);
    EXPECT_EQ(b(r3 + 2 * nd, 5), -1.5);
    double sum = 0.0;
    for (int j = 1; j <= 5; ++j)
        for (int i = 1; i <= n; ++i) sum += std::abs(b(i, j));
    // Absolute values cannot cancel, so a sum equal to that of the five known entries proves that
    // all others are zero.
    EXPECT_EQ(sum, 200.0 + 200.0 + 3.0 + 1.5 + 1.5);

    // An actuator on the blade: m omega^2 sigma in all three, no Coleman factor.
    bear(3).direction = 1.0;
    actuator(3, 2.0, 10.0, 0.7);
    // The matrix is built anew: b refers to the same storage, and the -3 and -1.5 of the first
    // call must be replaced, not added to.
    bm::setup_bearing_moment_tmat(1);
    EXPECT_EQ(b(r3, 3), 200.0);
    EXPECT_EQ(b(r3 + nd, 4), 200.0);
    EXPECT_EQ(b(r3 + 2 * nd, 5), 200.0);
}

TEST_F(BearingInputs, TimingLine) {
    // The arguments are start and end in seconds, so 0.00025 s is printed as 0.25 ms.
    EXPECT_EQ(bm::bearing_moment_timing_line(0.0f, 0.00025f),
              "Time used for setting up bearing moment transformation matrices:     0.25000 ms");
    test_support::captured_log log(dir);
    system_data::verbose = 1;
    bm::setup_bearing_moment_tmat(1);
    // Level 1 is still silent; the line appears from level 2.
    EXPECT_TRUE(log.lines().empty());
    system_data::verbose = 2;
    bm::setup_bearing_moment_tmat(1);
    ASSERT_EQ(log.lines().size(), 1u);
    // Only the start of the line is compared, because the measured time differs from run to run.
    EXPECT_EQ(log.lines()[0].rfind("Time used for setting up bearing moment transformation matrices:", 0), 0u);
}

TEST_F(BearingInputs, BladeActuatorInMultiBladeCoordinates) {
    actuator(3, 2.0, 10.0, 0.5);
    const int r = bear(3).idof_global;
    const int nd = model_data::substructure(3).ndofs;
    const int rc = r + nd, rs = r + 2 * nd;
    auto& om = system_data::opstate_mat(1);
    // Column rc in another row is noted so that the test can show that only the actuator's rows
    // are replaced, not its columns.
    const double col_before = om.tk(1, rc);
    bm::setup_second_order_blade_actuator(1, bear(3));
    // The second pass repeats the checks after the call at the end of the loop body. The mass is
    // read from the matrix that the call rewrites, so a repeated call must find and leave the same
    // values.
    for (int pass = 1; pass <= 2; ++pass) {
        EXPECT_EQ(om.tk(r, r), 200.0);
        // In multi-blade coordinates the rotation lowers the stiffness of the cosine and sine rows
        // to m (w^2 - Omega^2) = 2 * (100 - 1) = 198, while the collective row keeps 200.
        EXPECT_EQ(om.tk(rc, rc), 198.0);
        EXPECT_EQ(om.tk(rs, rs), 198.0);
        // The damping 2 zeta w m = 20 times the rotor speed 1 couples the cosine and sine rows,
        // with opposite signs in the two.
        EXPECT_EQ(om.tk(rc, rs), 20.0);
        EXPECT_EQ(om.tk(rs, rc), -20.0);
        for (int row : {r, rc, rs}) {
            EXPECT_EQ(om.tc(row, row), 20.0);
            EXPECT_EQ(om.tm(row, row), 2.0);
        }
        // The coupling in the damping matrix is 2 m Omega = 2 * 2 * 1 = 4, again with opposite
        // signs.
        EXPECT_EQ(om.tc(rc, rs), 4.0);
        EXPECT_EQ(om.tc(rs, rc), -4.0);
        // Every other entry of the three rows is 0 in all matrices.
        for (int row : {r, rc, rs})
            for (int j = 1; j <= n; ++j) {
                const bool kept = j == r || j == rc || j == rs;
                if (!kept) {
                    ASSERT_EQ(om.tk(row, j), 0.0);
                    ASSERT_EQ(om.tkelas(row, j), 0.0);
                    ASSERT_EQ(om.tcelas(row, j), 0.0);
                    ASSERT_EQ(system_data::aero_tk(row, j), 0.0);
                    ASSERT_EQ(system_data::steadyforce_tk(row, j), 0.0);
                    ASSERT_EQ(system_data::aero_tc(row, j), 0.0);
                }
            }
        EXPECT_EQ(om.tm(r, rc), 0.0);
        EXPECT_EQ(om.tk(r, rc), 0.0);
        EXPECT_EQ(om.tk(1, rc), col_before);
        bm::setup_second_order_blade_actuator(1, bear(3));
    }
    // Standstill: no coupling of the cosine and sine rows.
    model_data::substructure(3).opstate(1).rotor_speed = 0.0;
    // With Omega = 0 the three rows become equal and independent, and the coupling terms left by
    // the earlier calls must be overwritten with zero.
    bm::setup_second_order_blade_actuator(1, bear(3));
    EXPECT_EQ(om.tk(rc, rc), 200.0);
    EXPECT_EQ(om.tk(rc, rs), 0.0);
    EXPECT_EQ(om.tc(rc, rs), 0.0);
}

TEST_F(BearingInputs, TowerActuatorReplacesOneRow) {
    actuator(1, 2.0, 10.0, 0.5);
    const int r = bear(1).idof_global;
    auto& om = system_data::opstate_mat(1);
    const double col = om.tk(r + 1, r);
    bm::setup_second_order_tower_actuator(1, bear(1));
    // The second call must not add to the first or lose the mass, which both calls read from the
    // diagonal of tm.
    bm::setup_second_order_tower_actuator(1, bear(1));
    EXPECT_EQ(om.tm(r, r), 2.0);
    // The damping is 2 zeta w m = 2 * 0.5 * 10 * 2 = 20 and the stiffness m w^2 = 200; a tower
    // bearing has no cosine and sine rows, so no rotor speed enters.
    EXPECT_EQ(om.tc(r, r), 20.0);
    EXPECT_EQ(om.tk(r, r), 200.0);
    for (int j = 1; j <= n; ++j) {
        if (j == r) continue;
        ASSERT_EQ(om.tm(r, j), 0.0);
        ASSERT_EQ(om.tc(r, j), 0.0);
        ASSERT_EQ(om.tk(r, j), 0.0);
        ASSERT_EQ(system_data::aero_tc(r, j), 0.0);
    }
    // The loop above skips the diagonal, but the aerodynamic part must vanish there too, or it
    // would add to the actuator's own stiffness.
    EXPECT_EQ(system_data::aero_tk(r, r), 0.0);
    EXPECT_EQ(om.tk(r + 1, r), col);
    // Zero damping ratio: the damping row is empty.
    bear(1).bear_model(2) = 0.0;
    bm::setup_second_order_tower_actuator(1, bear(1));
    // The diagonal is included this time: with zeta = 0 the 20 of the earlier calls must go as
    // well.
    for (int j = 1; j <= n; ++j) ASSERT_EQ(om.tc(r, j), 0.0);
}

}  // namespace
