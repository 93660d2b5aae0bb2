// The constraint kinds on small rigs of one or two bodies: closed-form
// residuals of each kind, and the analytic gradients of every kind against
// the forward differences of the gradient check.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "body_test_support.h"
#include "constraint_test_support.h"
#include "model/general/global_vars.h"

namespace {

using constraint_test::node_dof;
using constraint_test::rotation;
using constraint_test::set_frame;
using constraint_test::synthetic_body;

const vec3 ex{1.0, 0.0, 0.0};
const vec3 ey{0.0, 1.0, 0.0};
const vec3 ez{0.0, 0.0, 1.0};

// The constraints read the simulation time and the Newmark coefficients from globals. The fixture
// saves both before each test and puts them back afterwards, so a test may change them freely
// without affecting the next one.
class ConstraintTypes : public ::testing::Test {
protected:
    void SetUp() override {
        saved_global = global_vars::global;
        saved_newmark = body::newmark;
        // The saves come first, because this call and the line below overwrite the global state.
        // Time zero then holds for each constraint_update that runs before a test sets another
        // time.
        global_vars::global_vars_init();
        global_vars::global.time = 0.0;
    }
    void TearDown() override {
        global_vars::global = saved_global;
        body::newmark = saved_newmark;
    }
    global_vars::global_type saved_global;
    body::newmark_type saved_newmark;
};

// Writes three consecutive entries of fix, counted from 1: first = 5 fills entries 5, 6 and 7. The
// kinds place their vectors differently. Type 6 takes its two vectors at 1 and 4, types 12 and 13
// at 2 and 5, since entry 1 holds their speed or angle.
void set_fix(constraint_type& c, int first, const vec3& v) {
    for (int i = 1; i <= 3; ++i) c.fix(first + i - 1) = v(i);
}

// A two-body record of the given kind on bodies 1 and 2 and their nodes.
constraint_type two_body(int code, body_type& b1, int n1, body_type& b2, int n2) {
    // The record keeps plain pointers to the two bodies, so both must outlive it. Kind-specific
    // input such as fix and dof is still to be set by the caller before constraint_initialise.
    constraint_type c;
    constraint::constraint_create(c, code);
    c.body(1).b = &b1;
    c.body(2).b = &b2;
    c.node(1) = n1;
    c.node(2) = n2;
    return c;
}

// ---- Node-to-node position (type 4) -------------------------------------------------------

TEST_F(ConstraintTypes, NodeToNodeOffsetRampedOutOverItsTime) {
    // Body 1 turned and displaced; node 2 of body 1 and node 3 of body 2 apart
    // by DRG at initialisation. With the whole offset on body 1 the residual
    // is (c - 1)*DRG with the ramp factor c.
    struct row {
        // The factor follows c = 0.5*(cos(pi*t/ramp_time) + 1) and stays 0 once the ramp time has
        // passed. For a ramp of 2, t = 1 gives 0.5 and t = 1.5 gives about 0.146. Ramp times of
        // 1e-6 and less, zero and negative ones included, mean no ramp: the factor is still 1 at t
        // = 5.
        double ramp_time, t, c;
    } table[] = {
        {2.0, 0.0, 1.0}, {2.0, 1.0, 0.5}, {2.0, 1.5, 0.5 * (std::cos(0.75 * 3.141592653589793) + 1.0)},
        {2.0, 2.0, 0.0}, {2.0, 7.0, 0.0}, {1e-6, 5.0, 1.0}, {1e-7, 5.0, 1.0}, {-3.0, 5.0, 1.0}, {0.0, 5.0, 1.0},
    };
    for (const row& r : table) {
        SCOPED_TRACE(std::to_string(r.ramp_time) + " at " + std::to_string(r.t));
        body_type b1, b2;
        synthetic_body(b1, 2, rotation(vec3{0.0, 0.6, 0.8}, 0.7), vec3{1.0, -2.0, 0.5});
        synthetic_body(b2, 2, rotation(ex, -0.3), vec3{0.2, 0.4, 3.0});
        constraint_type c = two_body(4, b1, 2, b2, 3);
        // The ramp time is set before initialisation, which runs at time zero and records the
        // offset between the nodes as they stand then.
        c.fix(1) = r.ramp_time;
        constraint::constraint_initialise(c);
        // DRG from the node of body 1 (at (0,0,1)) to the node of body 2 (at (0,0,2)).
        vec3 p1, p2;
        // The elements are one unit long along frame axis 3, so an undeformed node n lies at n - 1
        // on that axis. Its global position is the frame position plus that distance times the
        // third column of amat.
        for (int i = 1; i <= 3; ++i) {
            p1(i) = b1.qall(i) + b1.amat(i, 3) * 1.0;
            p2(i) = b2.qall(i) + b2.amat(i, 3) * 2.0;
        }
        global_vars::global.time = r.t;
        constraint::constraint_update(c);  // the ramp runs on the simulation time
        // At c = 1 the full offset is kept and the residual is zero. At c = 0 it becomes p1 - p2,
        // the bare distance that the constraint then closes.
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(c.geq(i), (r.c - 1.0) * (p2(i) - p1(i)), 1e-14);
        // Column 2 of r0 belongs to body 2. It must hold no offset, as the residual above assumes
        // that body 1 carries all of it.
        EXPECT_EQ(c.r0(1, 2) + c.r0(2, 2) + c.r0(3, 2), 0.0);
    }
}

TEST_F(ConstraintTypes, NodeToNodeHoldsTheInitialOffsetAsTheBodiesMove) {
    body_type b1, b2;
    synthetic_body(b1, 1);
    synthetic_body(b2, 1, rotation(ey, 0.5), vec3{3.0, 0.0, 0.0});
    constraint_type c = two_body(4, b1, 0, b2, 2);  // frame origin of body 1 to the tip of body 2
    constraint::constraint_initialise(c);
    constraint::constraint_update(c);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(c.geq(i), 0.0, 1e-15);
    // Body 1 turns a quarter about z: the attachment point turns with it.
    set_frame(b1, rotation(ez, 0.5 * 3.141592653589793));
    constraint::constraint_update(c);
    // Turning axis 3 by 0.5 about y gives (sin 0.5, 0, cos 0.5), and the frame of body 2 starts at
    // x = 3, so the tip is at about (3.479, 0, 0.878).
    const vec3 tip{3.0 + std::sin(0.5), 0.0, std::cos(0.5)};  // node 2 of body 2
    // A quarter turn about z maps (x, y, z) to (-y, x, z), so the attachment point goes to about
    // (0, 3.479, 0.878). The residual is the point on body 1 less the point on body 2, here about
    // (-3.479, 3.479, 0).
    const vec3 turned{-tip(2), tip(1), tip(3)};
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(c.geq(i), turned(i) - tip(i), 1e-14);
    // Frame rows only on body 1: its node 0 has no coordinates of its own.
    for (int i = 7; i <= 12; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(c.g(1).v(i, j), 0.0);
}

TEST_F(ConstraintTypes, NodeToNodeOfCoincidentNodesOnEqualBodies) {
    body_type b1, b2;
    synthetic_body(b1, 2, rotation(vec3{0.0, 0.6, 0.8}, 0.4), vec3{1.0, 1.0, 1.0});
    synthetic_body(b2, 2, rotation(vec3{0.0, 0.6, 0.8}, 0.4), vec3{1.0, 1.0, 1.0});
    constraint_type c = two_body(4, b1, 3, b2, 3);
    // A ramp is active here, with a factor of about 0.945 at t = 0.3, but it scales an offset of
    // zero and must not disturb the residual.
    c.fix(1) = 2.0;
    constraint::constraint_initialise(c);
    // Both nodes get the same elastic shift at the same coordinate, 6 + 6*(3 - 2) + 1 = 13, so
    // they still coincide. With equal frames the two gradient blocks must then be exact negatives
    // of each other.
    b1.qall(node_dof(b1, 3)) = 0.01;
    b2.qall(node_dof(b2, 3)) = 0.01;
    global_vars::global.time = 0.3;
    constraint::constraint_update(c);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(c.geq(i), 0.0, 1e-15);
    for (int i = 1; i <= 18; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(c.g(1).v(i, j), -c.g(2).v(i, j));
}

// ---- Relative rotation (type 6) ----------------------------------------------------------

TEST_F(ConstraintTypes, RelativeRotationRemovesOneRotation) {
    const double alpha = 0.35;
    // The residual is the dot product of v1, carried by body 1, and v2, carried by body 2. A turn
    // by alpha about axis 3 takes axis 2 to (-sin, cos, 0), which gives -sin(0.35), about -0.343.
    // A turn about axis 1 moves axis 2 within the plane normal to v1, and one about axis 2 leaves
    // it alone, so both give zero.
    struct row {
        vec3 axis;
        bool by_node;  // turned by the node's rotation vector instead of the frame
        double geq;
    } table[] = {
        {ez, false, -std::sin(alpha)}, {ez, true, -std::sin(alpha)}, {ex, false, 0.0},
        {ey, false, 0.0},              {ex, true, 0.0},
    };
    for (const row& r : table) {
        body_type b1, b2;
        synthetic_body(b1, 2, rotation(vec3{0.6, 0.0, 0.8}, 0.9));
        synthetic_body(b2, 2, rotation(vec3{0.6, 0.0, 0.8}, 0.9), vec3{0.0, 0.0, 2.0});
        constraint_type c = two_body(6, b1, 3, b2, 2);
        // v1 and v2: axes 1 and 2 of the frame of body 1.
        for (int i = 1; i <= 3; ++i) {
            // The vectors in fix are given in global axes, hence the columns of amat and not plain
            // unit vectors.
            c.fix(i) = b1.amat(i, 1);
            c.fix(3 + i) = b1.amat(i, 2);
        }
        constraint::constraint_initialise(c);
        constraint::constraint_update(c);
        EXPECT_NEAR(c.geq(1), 0.0, 1e-15);
        // Turn body 2 about the body axis (body 2's frame equals body 1's).
        if (r.by_node) {
            // The first three coordinates of a node are translations, so its rotation vector
            // starts three further on: 7 + 3 = 10 for node 2. It is expressed in body axes, which
            // is why the frame and the node can be turned about the same axis and give the same
            // residual.
            const int t = node_dof(b2, 2) + 3;
            for (int i = 1; i <= 3; ++i) b2.qall(t + i - 1) = alpha * r.axis(i);
        } else {
            utils::vec4 e;
            // sumrotrel composes the turn about the body's own axes. The table gives its axes in
            // the body frame, so the other composition, sumrot, would turn about the wrong
            // direction on this tilted frame.
            utils::sumrotrel(b2.euler, rotation(r.axis, alpha), e);
            set_frame(b2, e);
        }
        constraint::constraint_update(c);
        EXPECT_NEAR(c.geq(1), r.geq, 1e-14) << r.axis(1) << r.axis(2) << r.axis(3) << r.by_node;
    }
}

TEST_F(ConstraintTypes, RelativeRotationToAFixedGlobalVector) {
    // One body (fix3): r2 = e_z x r1, body turned about e_z by alpha gives sin(alpha).
    body_type b;
    synthetic_body(b, 1);
    constraint_type c;
    constraint::constraint_create(c, 6);
    c.body(1).b = &b;
    c.node(1) = 2;
    // With one body the second vector is not attached to anything and stays fixed in global axes.
    // The count is set before constraint_initialise, and no gradient block for a second body may
    // exist afterwards.
    c.nbodies = 1;
    set_fix(c, 1, ex);
    set_fix(c, 4, ey);
    constraint::constraint_initialise(c);
    constraint::constraint_update(c);
    EXPECT_EQ(c.geq(1), 0.0);
    set_frame(b, rotation(ez, 0.4));
    constraint::constraint_update(c);
    // The turned first vector is (cos 0.4, sin 0.4, 0), and its product with the fixed y axis is
    // sin(0.4), about 0.389. The sign is opposite to the two-body case because here the first
    // vector turns and the second one stays.
    EXPECT_NEAR(c.geq(1), std::sin(0.4), 1e-15);
    EXPECT_FALSE(c.g(2).v.allocated());
}

// ---- Imposed rotation and imposed angle (types 12 and 13) -------------------------------------

TEST_F(ConstraintTypes, ImposedAngleResidualIsTheSineOfTheAngleError) {
    const double pi = 3.141592653589793;
    // theta is the turn given to body 2 and phi the turn demanded of it. The pair 1.2 and 0.4
    // gives sin(0.8), about 0.717. The pair 0.4 + pi and 0.4 gives zero as well: the sine cannot
    // tell the demanded angle from one half a turn away.
    struct row {
        double theta, phi;
    } table[] = {{0.0, 0.0}, {0.3, 0.0}, {0.0, 0.5 * pi}, {0.5 * pi, 0.5 * pi}, {1.2, 0.4}, {0.4 + pi, 0.4}, {-2.0, 1.0}};
    for (const row& r : table) {
        SCOPED_TRACE(std::to_string(r.theta) + " " + std::to_string(r.phi));
        body_type b1, b2;
        synthetic_body(b1, 1, rotation(ex, 0.3));
        synthetic_body(b2, 1, rotation(ex, 0.3), vec3{0.0, 0.0, 1.0});
        constraint_type c = two_body(13, b1, 2, b2, 1);
        // Bearing axis n = body axis 3 in global axes; u, w = n x u.
        vec3 n, u, w;
        // The columns of a rotation matrix form a right-handed set, so column 2 is the cross
        // product of columns 3 and 1 and serves directly as w.
        for (int i = 1; i <= 3; ++i) {
            n(i) = b1.amat(i, 3);
            u(i) = b1.amat(i, 1);
            w(i) = b1.amat(i, 2);
        }
        // Entries 1 and 17 start equal, so the demanded turn is zero at initialisation. Raising
        // entry 1 alone by phi afterwards makes phi the demand, and the common value of 0.25 must
        // drop out of the residual.
        c.fix(1) = 0.25;
        c.fix(17) = 0.25;
        set_fix(c, 2, u);
        set_fix(c, 5, w);
        constraint::constraint_initialise(c);
        c.fix(1) = 0.25 + r.phi;
        utils::vec4 e;
        // Here n is given in global axes, so the turn is composed with sumrot and not with
        // sumrotrel.
        utils::sumrot(b2.euler, rotation(n, r.theta), e);
        set_frame(b2, e);
        constraint::constraint_update(c);
        EXPECT_NEAR(c.geq(1), std::sin(r.theta - r.phi), 1e-14);
        EXPECT_EQ(c.dot0, 0.0);
    }
}

TEST_F(ConstraintTypes, ImposedSpeedAngleRunsOnTheTimeArgument) {
    body_type b1, b2;
    synthetic_body(b1, 1);
    synthetic_body(b2, 1);
    constraint_type c = two_body(12, b1, 1, b2, 1);
    c.fix(1) = 2.0;
    set_fix(c, 2, ex);
    set_fix(c, 5, ey);
    constraint::constraint_initialise(c);
    constraint::constraint_update_t(c, 0.5);  // phi = 1 rad, theta = 0
    EXPECT_NEAR(c.geq(1), std::sin(-1.0), 1e-15);
    // The second column of r0 is rewritten on each update as u*cos(phi) - w*sin(phi). With u and w
    // along x and y and phi = 1 that is about (0.540, -0.841).
    EXPECT_NEAR(c.r0(1, 2), std::cos(1.0), 1e-15);
    EXPECT_NEAR(c.r0(2, 2), -std::sin(1.0), 1e-15);
    constraint::constraint_update(c);  // t = 0: phi = 0 whatever the speed
    EXPECT_EQ(c.geq(1), 0.0);
}

// ---- Fixed constraints (types 2 and 3) -----------------------------------------------------

TEST_F(ConstraintTypes, FixedFrameAndFixedPositionCoordinate) {
    body_type b;
    synthetic_body(b, 2, rotation(ey, 0.2), vec3{1.0, 2.0, 3.0});
    // A rotation coordinate that is not zero at initialisation shows that type 3 measures from the
    // recorded start and not from zero.
    b.qall(4) = 0.1;
    constraint_type c3;
    constraint::constraint_create(c3, 3);
    c3.body(1).b = &b;
    constraint::constraint_initialise(c3);
    constraint_type c2;
    constraint::constraint_create(c2, 2);
    c2.body(1).b = &b;
    c2.dof(1) = 3;
    constraint::constraint_initialise(c2);
    // Both records are first evaluated at the unchanged state, where the residuals must be exactly
    // zero: each coordinate is compared with its own stored value.
    constraint::constraint_update(c3);
    constraint::constraint_update(c2);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(c3.geq(i), 0.0);
    EXPECT_EQ(c2.geq(1), 0.0);
    const double d[6] = {0.1, -0.2, 0.3, 0.01, 0.02, -0.03};
    // The increments differ from each other, so a residual that picked up a neighbouring
    // coordinate would show. The type 2 record holds coordinate 3 and must return the third
    // increment, 0.3.
    for (int i = 1; i <= 6; ++i) b.qall(i) += d[i - 1];
    for (int i = 7; i <= b.ntot; ++i) b.qall(i) = 0.5;  // elastic coordinates do not enter
    constraint::constraint_update(c3);
    constraint::constraint_update(c2);
    for (int i = 1; i <= 6; ++i) EXPECT_NEAR(c3.geq(i), d[i - 1], 1e-15);
    EXPECT_NEAR(c2.geq(1), 0.3, 1e-15);
    // Each residual is a coordinate less a constant, so the gradient is the identity over the six
    // frame rows and zero in the elastic rows, with no rounding.
    for (int i = 1; i <= b.ntot; ++i) {
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(c3.g(1).v(i, j), i == j ? 1.0 : 0.0);
        EXPECT_EQ(c2.g(1).v(i, 1), i == 3 ? 1.0 : 0.0);
    }
}

// ---- Node to ground (type 1) --------------------------------------------------------------

TEST_F(ConstraintTypes, NodeHeldAtItsInitialGlobalPosition) {
    // Nodes 0 and 1 both lie at the frame origin, and node 3 is the last one, at distance 2 along
    // axis 3. Node 0 differs from node 1 in the gradient, checked at the end.
    for (int node : {0, 1, 3}) {
        SCOPED_TRACE(node);
        body_type b;
        synthetic_body(b, 2, rotation(vec3{0.0, 0.6, 0.8}, 0.5), vec3{1.0, 0.0, -1.0});
        constraint_type c;
        constraint::constraint_create(c, 1);
        c.body(1).b = &b;
        c.node(1) = node;
        constraint::constraint_initialise(c);
        const double z = node == 3 ? 2.0 : 0.0;
        // The caller leaves fix unset. constraint_initialise stores the global position of the
        // node there as the target.
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(c.fix(i), b.qall(i) + b.amat(i, 3) * z, 1e-15);
        constraint::constraint_update(c);
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(c.geq(i), 0.0, 1e-15);
        // An elastic translation d of the last node gives A*d.
        const vec3 d{0.01, -0.02, 0.03};
        // Only node 3 moves, through its translations 13 to 15. Records on nodes 0 and 1 must keep
        // a zero residual.
        for (int i = 1; i <= 3; ++i) b.qall(node_dof(b, 3) + i - 1) = d(i);
        constraint::constraint_update(c);
        for (int i = 1; i <= 3; ++i) {
            const double ad = b.amat(i, 1) * d(1) + b.amat(i, 2) * d(2) + b.amat(i, 3) * d(3);
            EXPECT_NEAR(c.geq(i), node == 3 ? ad : 0.0, 1e-15);
        }
        // Turning the frame does not move its origin, so the rows of the frame rotation, 4 to 6,
        // stay zero for node 0.
        if (node == 0) {
            for (int i = 4; i <= 6; ++i)
                for (int j = 1; j <= 3; ++j) EXPECT_EQ(c.g(1).v(i, j), 0.0);
        }
    }
}

// ---- Node DOF coupling (type 7) -------------------------------------------------------------

TEST_F(ConstraintTypes, NodeDofCouplingAddressesOneCoordinateOfEachBody) {
    body_type b1, b2;
    synthetic_body(b1, 2);
    synthetic_body(b2, 2);
    constraint_type c = two_body(7, b1, 2, b2, 3);
    // The coordinate index is nr + 6*(node - 2) + dof. Node 2 with DOF 1 gives 7, and node 3 with
    // DOF 6 gives 18, which is ntot for two elements.
    c.dof(1) = 1;
    c.dof(2) = 6;
    constraint::constraint_initialise(c);
    b1.qall(7) = 0.4;    // node 2, DOF 1: NFRAME + 1
    b2.qall(18) = 0.25;  // last node, DOF 6: the last coordinate
    constraint::constraint_update(c);
    // The residual is the coordinate of the first body less that of the second, here 0.15, which
    // gives the gradient entries +1 and -1.
    EXPECT_DOUBLE_EQ(c.geq(1), 0.4 - 0.25);
    for (int i = 1; i <= 18; ++i) {
        EXPECT_EQ(c.g(1).v(i, 1), i == 7 ? 1.0 : 0.0);
        EXPECT_EQ(c.g(2).v(i, 1), i == 18 ? -1.0 : 0.0);
    }
    // Node 1 addresses the frame coordinates, as the index rule gives.
    constraint_type f = two_body(7, b1, 1, b1, 2);
    // For node 1 the index is 6 - 6 + 2 = 2, a frame translation, and for node 2 it is 8. Both
    // slots point to the same body, yet each keeps its own gradient block.
    f.dof(1) = 2;
    f.dof(2) = 2;
    constraint::constraint_initialise(f);
    b1.qall(2) = 0.5;
    b1.qall(8) = 0.5;
    constraint::constraint_update(f);
    EXPECT_EQ(f.geq(1), 0.0);
    EXPECT_EQ(f.g(1).v(2, 1), 1.0);
    EXPECT_EQ(f.g(2).v(8, 1), -1.0);
}

TEST_F(ConstraintTypes, NodeDofCouplingOutsideTheBodyIsRefused) {
    // A body of two elements has coordinates 1 to 18. Node 4 with DOF 1 and node 3 with DOF 7 both
    // give 19, one past the end, and node 0 with DOF 1 gives 6 - 12 + 1 = -5.
    const struct {
        int node, dof;
    } bad[] = {{4, 1}, {3, 7}, {0, 1}};
    for (const auto& p : bad) {
        // The statement of an exit test runs in a child process, so the whole rig is built inside
        // the lambda. The expected message contains the name that synthetic_body gives to each
        // body.
        const auto refuse = [&p]() {
            body_type b1, b2;
            synthetic_body(b1, 2);
            synthetic_body(b2, 2);
            constraint_type c = two_body(7, b1, 2, b2, p.node);
            c.dof(1) = 1;
            c.dof(2) = p.dof;
            constraint::constraint_initialise(c);
        };
        EXPECT_EXIT(refuse(), ::testing::ExitedWithCode(1), "address no coordinate of body synthetic");
    }
}

// ---- Imposed shaft rotation at the tower top (types 8 and 11) -----------------------------------

TEST_F(ConstraintTypes, ShaftTurnedAboutTheTowerAxis) {
    // The demanded angle is 0.4*0.75 = 0.3 and the shaft stands at 0.9, both about y. The third
    // residual is therefore sin(0.6), about 0.565, while the first two, which see only tilts away
    // from that axis, stay zero.
    const double a_speed = 0.4, t = 0.75, phi = 0.9;
    body_type tower, shaft;
    synthetic_body(tower, 2);
    synthetic_body(shaft, 1, rotation(ey, phi), vec3{0.0, 0.0, 2.0});
    constraint_type c8 = two_body(8, tower, 3, shaft, 1);
    c8.fix(1) = a_speed;
    constraint::constraint_initialise(c8);
    constraint::constraint_update_t(c8, t);
    EXPECT_NEAR(c8.geq(1), 0.0, 1e-15);
    EXPECT_NEAR(c8.geq(2), 0.0, 1e-15);
    EXPECT_NEAR(c8.geq(3), std::sin(phi - a_speed * t), 1e-15);
    // At the angle itself all three vanish.
    set_frame(shaft, rotation(ey, a_speed * t));
    constraint::constraint_update_t(c8, t);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(c8.geq(i), 0.0, 1e-15);

    // Type 11 about (0, 1, 0) from the global axes is type 8.
    set_frame(shaft, rotation(vec3{0.3, 0.9, std::sqrt(1.0 - 0.9)}, 0.2));
    // Node 3 starts at coordinate 13, so its rotations are 16 to 18. With the tower top turned and
    // the shaft about a skew axis, no residual is trivially zero and the two kinds are compared in
    // a general state.
    for (int i = 1; i <= 3; ++i) tower.qall(12 + 3 + i) = 0.01 * i;  // tower-top rotation
    constraint_type c11 = two_body(11, tower, 3, shaft, 1);
    c11.fix(1) = a_speed;
    // Entries 2 to 4 hold the shaft axis and 5 to 8 the Euler parameters of the starting
    // orientation, (1, 0, 0, 0) for no rotation.
    set_fix(c11, 2, ey);
    c11.fix(5) = 1.0;
    c11.fix(6) = c11.fix(7) = c11.fix(8) = 0.0;
    constraint::constraint_initialise(c11);
    // The type 8 record was last updated before the bodies moved, so it has to be evaluated again
    // before the comparison.
    constraint::constraint_update_t(c8, t);
    constraint::constraint_update_t(c11, t);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(c11.geq(i), c8.geq(i), 1e-15);
        for (int k = 1; k <= 2; ++k)
            for (int r = 1; r <= c8.g(k).v.size(1); ++r) EXPECT_NEAR(c11.g(k).v(r, i), c8.g(k).v(r, i), 1e-15);
    }
}

// ---- Frame holds (types 9 and 10) -------------------------------------------------------------

TEST_F(ConstraintTypes, FrameOrientationAndPositionHolds) {
    body_type b;
    synthetic_body(b, 1);
    constraint_type c9;
    constraint::constraint_create(c9, 9);
    c9.body(1).b = &b;
    constraint::constraint_initialise(c9);
    c9.fix(1) = 5.0;  // not read
    constraint::constraint_update(c9);
    for (int j = 1; j <= 3; ++j) {
        EXPECT_EQ(c9.geq(j), 0.0);
        // The residuals are the last three Euler parameters less their targets. Near zero rotation
        // such a parameter is sin(angle/2), about half the angle, hence the 0.5 on the diagonal.
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(c9.g(1).v(3 + i, j), i == j ? 0.5 : 0.0);
    }
    // The negated target is the same orientation, but compared entry by entry.
    const utils::vec4 e = rotation(vec3{0.0, 0.6, 0.8}, 0.6);
    set_frame(b, e);
    // Each residual becomes e + e, twice the current parameter. For the second one that is
    // 2*0.6*sin(0.3), about 0.355, although the body already has the wanted orientation.
    for (int i = 1; i <= 4; ++i) c9.fix(i) = -e(i);
    constraint::constraint_update(c9);
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(c9.geq(k), -2.0 * c9.fix(k + 1), 1e-15);

    constraint_type c10;
    constraint::constraint_create(c10, 10);
    EXPECT_EQ(c10.fix(1), 0.0);
    c10.body(1).b = &b;
    // idll selects the held frame coordinate. The target is zero after creation and is taken from
    // that coordinate by constraint_initialise, so idll and the position must be set before that
    // call.
    c10.idll = 3;
    b.qall(3) = 4.0;
    constraint::constraint_initialise(c10);
    EXPECT_EQ(c10.fix(1), 4.0);
    b.qall(3) = 4.5;
    constraint::constraint_update(c10);
    EXPECT_EQ(c10.geq(1), 0.5);
    for (int i = 1; i <= b.ntot; ++i) EXPECT_EQ(c10.g(1).v(i, 1), i == 3 ? 1.0 : 0.0);
}

// ---- Two-body direction record (type 5) -------------------------------------------------------

TEST_F(ConstraintTypes, DirectionRecordInTheFrameOfEachBody) {
    body_type b1, b2;
    synthetic_body(b1, 1);
    synthetic_body(b2, 1, rotation(ez, 0.5 * 3.141592653589793));
    constraint_type c = two_body(5, b1, 1, b2, 1);
    set_fix(c, 1, ex);
    constraint::constraint_initialise(c);
    // The global direction is stored once in the axes of each body. Body 2 is turned a quarter
    // about z, so the global x axis is its negative y axis, (0, -1, 0).
    EXPECT_EQ(c.r0(1, 1), 1.0);
    EXPECT_EQ(c.r0(2, 1), 0.0);
    EXPECT_NEAR(c.r0(1, 2), 0.0, 1e-15);
    EXPECT_NEAR(c.r0(2, 2), -1.0, 1e-15);
    EXPECT_NEAR(c.r0(3, 2), 0.0, 1e-15);
    // This kind only records a direction and imposes nothing, so updates at several times must
    // leave the residuals and both gradient blocks at zero.
    for (int i = 0; i < 3; ++i) constraint::constraint_update_t(c, i);
    for (double x : c.geq) EXPECT_EQ(x, 0.0);
    for (int k = 1; k <= 2; ++k)
        for (double x : c.g(k).v) EXPECT_EQ(x, 0.0);
}

// ---- Analytic gradients against forward differences ---------------------------------------------

// Two initialised beams with turned frames, displaced nodes and zero node
// rotations, in a state that the Newmark relations leave unchanged.
struct gradient_rig {
    body_type b1, b2;
    gradient_rig() {
        body_test::default_newmark();
        body_test::make_beam(b1, 2);
        body_test::make_beam(b2, 2);
        place(b1, rotation(vec3{0.0, 0.6, 0.8}, 0.7), vec3{1.0, -2.0, 0.5});
        place(b2, rotation(vec3{0.48, 0.6, 0.64}, -0.4), vec3{0.2, 0.4, 3.0});
    }
    // Makes the present state its own prediction: predicted positions equal the positions, and the
    // rates are zero. A correction computed from the Newmark relations is then zero, and the
    // gradient check starts from the state set here.
    static void place(body_type& b, const utils::vec4& e, const vec3& r) {
        for (int i = 1; i <= 3; ++i) b.qall(i) = r(i);
        // Node translations vary with node and axis, 0.02, 0.03, 0.04 for node 2 and 0.03, 0.04,
        // 0.05 for node 3, so a mix-up of indices changes the result. The rotations are left as
        // they are.
        for (int n = 2; n <= b.nelem + 1; ++n)
            for (int i = 0; i < 3; ++i) b.qall(node_dof(b, n) + i) = 0.01 * (n + i);
        for (int i = 1; i <= b.ntot; ++i) {
            b.predq(i) = b.qall(i);
            b.predqdot(i) = 0.0;
            b.qalldot(i) = 0.0;
            b.qalldot2(i) = 0.0;
        }
        b.predeuler = e;
        b.predeulerdot.fill(0.0);
        // This comes after the predicted parameters are set and refreshes the rotation matrix and
        // its derivatives, which would otherwise still belong to the previous orientation.
        set_frame(b, e);
    }
};

TEST_F(ConstraintTypes, AnalyticGradientsMatchForwardDifferences) {
    constexpr double pi = 3.141592653589793;
    struct kind {
        std::string name;
        int code;
        // The time handed to the check. The ramp of type 4 runs on the global time instead, so its
        // setup sets that itself.
        double t;
        std::function<void(constraint_type&, gradient_rig&)> setup;
    };
    // Builds a setup function for a record on two bodies. The node numbers are captured by value,
    // because the returned function is stored in the table and called after this one has returned.
    auto two = [](int n1, int n2) {
        return [n1, n2](constraint_type& c, gradient_rig& r) {
            c.body(1).b = &r.b1;
            c.body(2).b = &r.b2;
            c.node(1) = n1;
            c.node(2) = n2;
        };
    };
    const std::vector<kind> kinds = {
        {"node to ground", 1, 0.0,
         [](constraint_type& c, gradient_rig& r) {
             c.body(1).b = &r.b1;
             c.node(1) = 3;
         }},
        {"frame coordinate", 2, 0.0,
         [](constraint_type& c, gradient_rig& r) {
             c.body(1).b = &r.b1;
             c.dof(1) = 2;
         }},
        {"frame", 3, 0.0, [](constraint_type& c, gradient_rig& r) { c.body(1).b = &r.b2; }},
        {"node to node with ramp", 4, 0.0,
         [two](constraint_type& c, gradient_rig& r) {
             two(3, 2)(c, r);
             c.fix(1) = 2.0;
             // A quarter of the ramp time gives a factor of about 0.854, so the check runs with
             // the offset partly removed.
             global_vars::global.time = 0.5;
         }},
        {"node to node", 4, 0.0, two(2, 3)},
        {"direction record", 5, 0.0, [two](constraint_type& c, gradient_rig& r) {
             two(1, 1)(c, r);
             c.fix(1) = 1.0;
         }},
        {"relative rotation", 6, 0.0,
         [two](constraint_type& c, gradient_rig& r) {
             two(3, 2)(c, r);
             set_fix(c, 1, vec3{0.6, 0.0, 0.8});
             // The two vectors are perpendicular, as the zero residual at the start requires. The
             // later move of both bodies takes the record away from that state.
             set_fix(c, 4, vec3{0.0, 1.0, 0.0});
         }},
        {"relative rotation to a global vector", 6, 0.0,
         [](constraint_type& c, gradient_rig& r) {
             c.body(1).b = &r.b1;
             c.node(1) = 2;
             c.nbodies = 1;
             set_fix(c, 1, vec3{0.0, 0.0, 1.0});
             set_fix(c, 4, vec3{0.0, 1.0, 0.0});
         }},
        {"DOF coupling", 7, 0.0,
         [two](constraint_type& c, gradient_rig& r) {
             two(2, 3)(c, r);
             c.dof(1) = 2;
             c.dof(2) = 5;
         }},
        {"shaft about y", 8, 0.7, [two](constraint_type& c, gradient_rig& r) {
             two(3, 1)(c, r);
             c.fix(1) = 0.4;
         }},
        {"orientation hold", 9, 0.0,
         [](constraint_type& c, gradient_rig& r) {
             c.body(1).b = &r.b1;
             for (int i = 1; i <= 4; ++i) c.fix(i) = 0.1 * i;
         }},
        {"position component", 10, 0.0,
         [](constraint_type& c, gradient_rig& r) {
             c.body(1).b = &r.b2;
             c.idll = 3;
         }},
        {"shaft about an axis", 11, 0.7,
         [two](constraint_type& c, gradient_rig& r) {
             two(3, 1)(c, r);
             c.fix(1) = 0.4;
             set_fix(c, 2, vec3{0.3, 0.8, 0.2});
             const utils::vec4 e = rotation(vec3{0.0, 0.6, 0.8}, 0.3);
             for (int i = 1; i <= 4; ++i) c.fix(4 + i) = e(i);
         }},
        {"imposed speed", 12, 0.5,
         [two](constraint_type& c, gradient_rig& r) {
             two(2, 3)(c, r);
             c.fix(1) = 2.0;
             set_fix(c, 2, vec3{1.0, 0.0, 0.0});
             set_fix(c, 5, vec3{0.0, 0.6, 0.8});
         }},
        {"imposed angle", 13, 0.0,
         [two](constraint_type& c, gradient_rig& r) {
             two(3, 3)(c, r);
             c.fix(1) = 0.5 * pi;
             set_fix(c, 2, vec3{0.0, 0.0, 1.0});
             set_fix(c, 5, vec3{0.8, 0.6, 0.0});
         }},
    };
    for (const kind& k : kinds) {
        SCOPED_TRACE(k.name);
        gradient_rig rig;
        // Set before the setup runs, as the ramp case leaves the global time at 0.5 for the kinds
        // that follow.
        global_vars::global.time = 0.0;
        constraint_type c;
        // The one-body form is declared before creation here, and its setup function repeats the
        // count.
        if (k.name == "relative rotation to a global vector") c.nbodies = 1;
        constraint::constraint_create(c, k.code);
        k.setup(c, rig);
        constraint::constraint_initialise(c);
        // Move away from the initial configuration, node rotations kept zero.
        for (body_type* b : {&rig.b1, &rig.b2}) {
            utils::vec4 e;
            // The initial state alone would be a weak check, since many residuals are zero there.
            // The turn of 0.2 about a skew unit axis is relative to each body's present
            // orientation.
            utils::sumrotrel(b->euler, rotation(vec3{0.36, 0.48, 0.8}, 0.2), e);
            gradient_rig::place(*b, e, vec3{b->qall(1) + 0.1, b->qall(2), b->qall(3) - 0.2});
            // place writes the same node translations as at the start, so this extra 0.05 along
            // axis 2 is what actually moves the nodes within the body.
            for (int n = 2; n <= b->nelem + 1; ++n) b->qall(node_dof(*b, n) + 1) += 0.05;
            // The prediction must follow the last shift. Otherwise the state would lie off its
            // prediction and no longer be at rest under the Newmark relations.
            for (int i = 1; i <= b->ntot; ++i) b->predq(i) = b->qall(i);
        }
        // Fills wrk with the difference quotients, one block for each object in the layout of g,
        // so the two can be compared entry by entry.
        constraint::constraint_check_gradients(c, k.t);
        // Guards against an empty success: two blocks of zeros would agree as well. Type 5 is
        // exempt below because its gradient really is zero.
        double largest = 0.0;
        for (int o = 1; o <= c.nbodies; ++o)
            for (int i = 1; i <= c.g(o).v.size(1); ++i)
                for (int j = 1; j <= c.neq; ++j) {
                    // The frame hold compares the rotation coordinates T, which
                    // the check does not move: it turns the Euler parameters.
                    if (k.code == 3 && i >= 4 && i <= 6) {
                        EXPECT_EQ(c.wrk(o).v(i, j), 0.0);
                        continue;
                    }
                    // The tolerance leaves room for the truncation error of a one-sided
                    // difference, which grows with the step and the curvature of the residual.
                    EXPECT_NEAR(c.g(o).v(i, j), c.wrk(o).v(i, j), 1e-5) << "object " << o << " row " << i << " eq " << j;
                    largest = std::max(largest, std::fabs(c.g(o).v(i, j)));
                }
        if (k.code != 5) {
            EXPECT_GT(largest, 0.01);
        }
        // Outside the rows that the type says it writes, the gradient and
        // its forward differences are zero; inside, some entry is not.
        for (int o = 1; o <= c.nbodies; ++o) {
            // Each run is an inclusive range of gradient rows, counted from 1.
            constraint::gradient_runs_type runs;
            constraint::constraint_gradient_runs(c, o, runs);
            const int nd = c.g(o).v.size(1);
            // An assertion that ends the test, since the loops below use the count to index the
            // runs.
            ASSERT_LE(runs.count, 2);
            int covered = 0;
            for (int r = 1; r <= runs.count; ++r) {
                covered += runs.to(r) - runs.from(r) + 1;
                EXPECT_LE(1, runs.from(r));
                EXPECT_LE(runs.from(r), runs.to(r));
                EXPECT_LE(runs.to(r), nd);
                // Runs are ascending and separated by at least one row. Ranges 1 to 6 and 7 to 12
                // would fail, as 7 is not greater than 6 + 1; they belong in a single run.
                if (r > 1) EXPECT_GT(runs.from(r), runs.to(r - 1) + 1);
            }
            double inside = 0.0;
            for (int i = 1; i <= nd; ++i) {
                bool in = false;
                for (int r = 1; r <= runs.count; ++r) in = in || (i >= runs.from(r) && i <= runs.to(r));
                for (int j = 1; j <= c.neq; ++j) {
                    if (in) {
                        inside = std::max(inside, std::fabs(c.g(o).v(i, j)));
                        continue;
                    }
                    // Exact zeros are required here. A coordinate outside the runs must not enter
                    // the residual at all, so moving it leaves the same bits and a quotient of
                    // exactly zero.
                    EXPECT_EQ(c.g(o).v(i, j), 0.0) << "object " << o << " row " << i << " eq " << j;
                    EXPECT_EQ(c.wrk(o).v(i, j), 0.0) << "object " << o << " row " << i << " eq " << j;
                }
            }
            // Every kind reaches a part of the body's coordinates only.
            EXPECT_LT(covered, nd) << "object " << o;
            if (k.code != 5) {
                EXPECT_GT(inside, 0.0) << "object " << o;
            }
        }
    }
}

// A user library's blocks, and those of an external system, are taken whole.
TEST_F(ConstraintTypes, GradientRunsOfAUserLibraryAreTheWholeBlocks) {
    body_type b;
    synthetic_body(b, 3);
    esys_type e;
    e.ndof = 5;
    constraint_type c;
    // For this code the numbers of bodies, external systems and equations come from the caller and
    // are set before creation.
    c.nbodies = 1;
    c.nesys = 1;
    c.neq = 2;
    constraint::constraint_create(c, 100);
    c.body(1).b = &b;
    c.esys(1).e = &e;
    constraint::gradient_runs_type runs;
    // Objects are counted with the bodies first and the external systems after them. Number 1 is
    // the body with 6 + 6*3 = 24 rows, number 2 the external system with 5, and number 3 lies past
    // the end and yields no runs.
    constraint::constraint_gradient_runs(c, 1, runs);
    ASSERT_EQ(runs.count, 1);
    EXPECT_EQ(runs.from(1), 1);
    EXPECT_EQ(runs.to(1), b.ntot);
    constraint::constraint_gradient_runs(c, 2, runs);
    ASSERT_EQ(runs.count, 1);
    EXPECT_EQ(runs.from(1), 1);
    EXPECT_EQ(runs.to(1), 5);
    constraint::constraint_gradient_runs(c, 3, runs);
    EXPECT_EQ(runs.count, 0);
}

// The check perturbs positions and orientations and restores them; the
// rotation coordinates are never incremented.
TEST_F(ConstraintTypes, GradientCheckRestoresTheBodies) {
    gradient_rig rig;
    constraint_type c = two_body(4, rig.b1, 3, rig.b2, 2);
    constraint::constraint_initialise(c);
    // A rotation coordinate with a recognisable value, equal to its prediction. The check turns
    // the Euler parameters instead, so this value has to survive untouched.
    rig.b1.qall(4) = 0.125;
    rig.b1.predq(4) = 0.125;
    // Coordinate 8 is now 1e-4 away from its prediction and has a predicted velocity of 0.3. The
    // relations must turn this into an acceleration of 1e-4*acc_per_dq and add vel_per_dacc times
    // that to the velocity.
    rig.b1.predq(8) = rig.b1.qall(8) - 1e-4;  // a position off the prediction
    rig.b1.predqdot(8) = 0.3;
    const farray<double, 1> q = rig.b1.qall;
    const utils::vec4 e = rig.b1.euler;
    constraint::constraint_check_gradients(c, 0.0);
    // The rates follow the positions by the Newmark relations, and stay so.
    const double acc = 1e-4 * body::newmark.acc_per_dq;
    EXPECT_NEAR(rig.b1.qalldot2(8), acc, 1e-9 * acc);
    EXPECT_NEAR(rig.b1.qalldot(8), 0.3 + body::newmark.vel_per_dacc * acc, 1e-9);
    // Positions must come back bit for bit, which adding and then subtracting a step would not
    // ensure. The saved values remain in wrkndof, while the Euler parameters are only required to
    // agree within rounding.
    for (int i = 1; i <= rig.b1.ntot; ++i) EXPECT_EQ(rig.b1.qall(i), q(i));
    for (int i = 1; i <= 4; ++i) EXPECT_NEAR(rig.b1.euler(i), e(i), 1e-15);
    for (int i = 1; i <= rig.b1.ntot; ++i) EXPECT_EQ(rig.b1.wrkndof(i), q(i));

    // Inactive at the time of the check: every quotient is zero.
    c.enable_at = 10.0;
    // The time of 1 lies before enable_at, so the constraint is inactive. The quotients left by
    // the first check must be replaced by zeros and not kept.
    constraint::constraint_check_gradients(c, 1.0);
    for (int k = 1; k <= 2; ++k)
        for (double x : c.wrk(k).v) EXPECT_EQ(x, 0.0);
}

// External systems: the quotients of their states, and GEQ left at the last
// perturbed evaluation.
TEST_F(ConstraintTypes, GradientCheckOfAnExternalSystem) {
    esys_type e;
    e.ndof = 3;
    e.qall.allocate(3);
    // The check saves the states of the external system here before it perturbs them, so the array
    // needs the same length as qall.
    e.wrkndof.allocate(3);
    e.qall(2) = 0.5;
    constraint_type c;
    c.neq = 1;
    c.nesys = 1;
    constraint::constraint_create(c, 100);
    c.esys(1).e = &e;
    constraint::constraint_initialise(c);
    c.enable_at = 10.0;  // the library is not called while inactive
    constraint::constraint_check_gradients(c, 0.0);
    // The record has no bodies, so the external system is object 1 and its block has ndof = 3
    // rows.
    EXPECT_EQ(c.wrk(1).v.size(1), 3);
    for (double x : c.wrk(1).v) EXPECT_EQ(x, 0.0);
    // The state is restored exactly, and its saved copy stays behind in wrkndof, just as for the
    // bodies.
    EXPECT_EQ(e.qall(2), 0.5);
    EXPECT_EQ(e.wrkndof(2), 0.5);
}

}  // namespace
