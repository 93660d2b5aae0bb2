// Defaults of new records of the analysis settings and the analysis model.
#include <gtest/gtest.h>

#include "analysis_model_types.h"
#include "analysis_types.h"

TEST(RecordDefaults, SubstructureDefinition) {
    const substructure_type s;
    EXPECT_EQ(s.nnames, 0);
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(s.names(i).empty());
    EXPECT_EQ(s.nlog_decrements, 0);
    EXPECT_FALSE(s.log_decrements.allocated());
    EXPECT_TRUE(s.actuator_name.empty());
    EXPECT_EQ(s.actuator_freq, 12.0);
    EXPECT_EQ(s.actuator_damping, 0.7);
}

TEST(RecordDefaults, FlapLinearisationRange) {
    const ateflap_lin_type f;
    EXPECT_EQ(f.beta_lin_range(1), -10.0);
    EXPECT_EQ(f.beta_lin_range(2), 10.0);
    EXPECT_EQ(f.save_gradflaps, 0);
}

// Connection tables of a controller block: inputs and outputs 1 to 20 in
// regions 0 to 3, present and empty in a new block; the position tables are
// made only when needed.
TEST(RecordDefaults, ControllerBlockConnectionTables) {
    sub_system_type b;
    EXPECT_FALSE(b.ix.allocated());
    EXPECT_FALSE(b.iy.allocated());
    EXPECT_FALSE(b.iu.allocated());
    EXPECT_EQ(b.nx + b.ny + b.nu, 0);
    EXPECT_TRUE(b.type_name.empty());
    EXPECT_TRUE(b.system_name.empty());
    for (double p : b.parameters) EXPECT_EQ(p, 0.0);

    const farray<int, 2>* tables[] = {&b.input_sysno, &b.input_portno, &b.output_portno};
    for (const auto* t : tables) {
        ASSERT_TRUE(t->allocated());
        EXPECT_EQ(t->lbound(1), 1);
        EXPECT_EQ(t->ubound(1), 20);
        EXPECT_EQ(t->lbound(2), 0);
        EXPECT_EQ(t->ubound(2), 3);
        for (int x : *t) EXPECT_EQ(x, 0);
    }
    ASSERT_TRUE(b.input_sysname.allocated());
    EXPECT_EQ(b.input_sysname.lbound(2), 0);
    EXPECT_EQ(b.input_sysname.ubound(2), 3);
    for (const auto& s : b.input_sysname) EXPECT_TRUE(s.empty());

    // Region 0 and region 3 are distinct columns: wiring one leaves the other.
    b.input_sysno(20, 0) = 7;
    b.input_sysno(1, 3) = 2;
    EXPECT_EQ(b.input_sysno(20, 0), 7);
    EXPECT_EQ(b.input_sysno(1, 3), 2);
    EXPECT_EQ(b.input_sysno(1, 0), 0);

    // A copied block owns its own tables.
    sub_system_type c = b;
    c.input_sysno(20, 0) = 9;
    EXPECT_EQ(b.input_sysno(20, 0), 7);
}

TEST(RecordDefaults, AnalysisModelRecords) {
    EXPECT_EQ(body_data_type{}.damping_code, "pos");
    EXPECT_EQ(bear_data_type{}.direction, 1.0);
    EXPECT_FALSE(bear_data_type{}.bear_model.allocated());
    EXPECT_TRUE(opstate_type{}.derivatives_pending);

    const aerosec_data_type a;
    EXPECT_EQ(a.dyn_inflow_coef(1), 0.0);
    EXPECT_EQ(a.dyn_inflow_coef(2), 0.24604);
    EXPECT_EQ(a.dyn_inflow_coef(3), 0.058593);
    EXPECT_EQ(a.dyn_inflow_coef(4), 0.088251);
    EXPECT_FALSE(a.aoa_break.allocated());

    const model_substructure_type s;
    EXPECT_EQ(s.nbodies, 0);
    EXPECT_FALSE(s.locked);
    EXPECT_FALSE(s.body_data.allocated());
    EXPECT_FALSE(s.opstate.allocated());
    EXPECT_FALSE(s.first_derivative.allocated());
    EXPECT_FALSE(s.body_aero_data.allocated());

    const opstate_mat_type m;
    EXPECT_FALSE(m.setup_done);
    EXPECT_FALSE(m.full_model_done);
    EXPECT_FALSE(m.tm.allocated());
    EXPECT_FALSE(m.phi_mat.allocated());
}

// New elements of an array of records start at the record's defaults, and
// operational states can be indexed from the reference state 0.
TEST(RecordDefaults, ArraysOfRecordsStartAtDefaults) {
    farray<opstate_type, 1> op;
    op.allocate(bnd{0, 2});
    for (int k = 0; k <= 2; ++k) EXPECT_TRUE(op(k).derivatives_pending) << k;

    farray<body_data_type, 1> bodies;
    bodies.allocate(2);
    bodies(1).damping_code = "neg";
    bodies.grow(3);
    EXPECT_EQ(bodies(1).damping_code, "neg");
    EXPECT_EQ(bodies(3).damping_code, "pos");
}
