/*
 * Checks how a main body, given as a centre line with a number of bodies, is divided into bodies
 * of whole elements. Each test adds main bodies to the fixture's input, adjusts them if needed and
 * then calls split(), which fills strc with the bodies and writes node positions and body numbers
 * back to the input. Where two bodies meet, split() also adds a relative orientation and a fix1
 * constraint, so that the parts stay joined. Changes to a main body must be made before split().
 * Input that cannot be divided is expected to end the run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "structure_build_support.h"

namespace {

using structure_build::add_main_body;
using structure_build::z_points;

class MainBodySplit : public structure_build::structure_fixture {};

std::vector<int> element_counts(const structur_type& s) {
    std::vector<int> n;
    for (int i = 1; i <= s.nbody; ++i) n.push_back(s.body(i).nelem);
    return n;
}

TEST_F(MainBodySplit, BodyDistributionsShareTheElements) {
    // Junctions are node numbers of the main body: counts {3, 3, 4} give 1 + 3 = 4 and 4 + 3 = 7.
    // The "auto" counts follow the rounded-down running share, 11 * k / 4 = 2, 5, 8, 11, hence 2,
    // 3, 3, 3. With "auto_old" every body gets 11 / 4 = 2 and the first also takes the remaining
    // 3.
    const struct {
        int nsec, nbodies;
        const char* rule;
        std::vector<int> counts;
        std::vector<int> junctions;
    } cases[] = {
        {11, 3, "auto", {3, 3, 4}, {4, 7}},
        {11, 3, "auto_old", {4, 3, 3}, {5, 8}},
        {12, 4, "auto", {2, 3, 3, 3}, {3, 6, 9}},
        {12, 4, "auto_old", {5, 2, 2, 2}, {6, 8, 10}},
        {5, 4, "auto", {1, 1, 1, 1}, {2, 3, 4}},
    };
    for (const auto& c : cases) {
        // Run again for each case, since body numbers and junction records are expected to start
        // from 1 every time.
        SetUp();
        add_main_body(input(), "tower", z_points(c.nsec), c.nbodies, c.rule);
        split();
        EXPECT_EQ(element_counts(strc), c.counts) << c.rule << " " << c.nsec;
        const auto& mb = input().main_body(1);
        ASSERT_EQ(mb.nbody_nr_vec, c.nbodies);
        for (int k = 1; k <= c.nbodies; ++k) {
            EXPECT_EQ(mb.body_nr_vec(k), k);
            EXPECT_EQ(strc.body(k).name, "tower_" + std::to_string(k));
            // Six coordinates for the body's frame and six per element, so a body of 3 elements
            // has 24.
            EXPECT_EQ(strc.body(k).ntot, 6 + 6 * c.counts[static_cast<std::size_t>(k - 1)]);  // initialised
        }
        const auto& ori = *input().orientation;
        const auto& cin = *input().constraint;
        // N bodies meet at N - 1 junctions, each with one orientation record and one constraint.
        ASSERT_EQ(ori.nori_rel, static_cast<int>(c.junctions.size()));
        ASSERT_EQ(cin.nctr_fix1, static_cast<int>(c.junctions.size()));
        for (int j = 1; j <= ori.nori_rel; ++j) {
            const int junction = c.junctions[static_cast<std::size_t>(j - 1)];
            const auto& rel = ori.ori_rel_input(j);
            EXPECT_EQ(rel.mbdy1_name, "tower");
            EXPECT_EQ(rel.mbdy2_name, "tower");
            EXPECT_EQ(rel.mbdy1_nodenr, junction);
            EXPECT_EQ(rel.mbdy2_nodenr, junction);
            // No rotation and no offset: the later body simply continues the earlier one.
            EXPECT_EQ(rel.eulerpar, (fixed_array<double, 4>{1, 0, 0, 0}));
            EXPECT_EQ(rel.relpos, (vec3{0, 0, 0}));
            EXPECT_TRUE(rel.esys_name.empty());
            EXPECT_FALSE(rel.used);
            const auto& fix = cin.ctr_fix1_input(j);
            EXPECT_EQ(fix.mbdy1_name, "tower");
            EXPECT_EQ(fix.mbdy2_name, "tower");
            EXPECT_EQ(fix.node1, junction);
            EXPECT_EQ(fix.node2, junction);
            // Both ends name the same main body and the same node, so these two values are what
            // tells them apart: 0 for the earlier body and 1 for the later one that starts there.
            EXPECT_EQ(fix.next_body1, 0);
            EXPECT_EQ(fix.next_body2, 1);
            EXPECT_EQ(fix.disable_at, -1.0);
            EXPECT_EQ(fix.enable_at, -1.0);
        }
    }
}

TEST_F(MainBodySplit, OneBodyKeepsTheMainBodyNameAndAddsNoJunction) {
    auto& mb = add_main_body(input(), "shaft", z_points(11), 1);
    mb.copy_name = "b1";
    split();
    ASSERT_EQ(strc.nbody, 1);
    EXPECT_EQ(strc.body(1).name, "shaft");
    EXPECT_EQ(strc.body(1).nelem, 10);
    EXPECT_EQ(strc.body(1).damp_file_body, "b1_1");  // the copy's counterpart, numbered also for one body
    // The two input blocks are created only when there is a junction to record, so they stay unset
    // for a single body.
    EXPECT_FALSE(input().orientation);
    EXPECT_FALSE(input().constraint);
}

// r is the running sum of straight distances between points, 3 and then 3 + 4 = 7, and rr is r
// divided by the total, which ends at exactly 1.
TEST_F(MainBodySplit, CurvePositionsAreChordSumsOfTheCentreLine) {
    add_main_body(input(), "bent", {{0, 0, 0}, {0, 0, 3}, {0, 4, 3}}, 1);
    split();
    const auto& mb = input().main_body(1);
    ASSERT_EQ(mb.r.size(1), 3);
    EXPECT_EQ(mb.r(1), 0.0);
    EXPECT_EQ(mb.r(2), 3.0);
    EXPECT_EQ(mb.r(3), 7.0);
    EXPECT_EQ(mb.rr(2), 3.0 / 7.0);
    EXPECT_EQ(mb.rr(3), 1.0);
}

TEST_F(MainBodySplit, LaterBodiesStartAtTheLastNodeOfTheEarlierOne) {
    add_main_body(input(), "tower", z_points(7, 2.0, -4.0), 2);  // z = -4 .. 8, 3 + 3 elements
    split();
    // Body 1's first node lies at the centre line's first point in main-body
    // coordinates; body 2 is measured from its own first node, z = 2.
    EXPECT_NEAR(strc.body(1).elem(1).geometry.r1(3), -4.0, 1e-12);
    // z = 2 is the origin of body 2, so its elements start at 0, 2 and 4 there, although they lie
    // at 2, 4 and 6 in the main body.
    for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(strc.body(2).elem(j).geometry.r1(3), 2.0 * (j - 1), 1e-12);
        EXPECT_NEAR(strc.body(2).elem(j).geometry.r12(3), 2.0, 1e-12);
    }
    // Damping of the six values, rows of three.
    EXPECT_EQ(strc.body(2).elem(1).section.coefdp(1, 3), 3.0);
    EXPECT_EQ(strc.body(2).elem(1).section.coefdp(2, 1), 4.0);
}

TEST_F(MainBodySplit, ConcentratedMassesGoToTheBodyOfTheirNode) {
    auto& mb = add_main_body(input(), "tower", z_points(7), 2);  // nodes 1..7, junction 4
    // Each call makes room for one more mass and raises the count, so records 1 to 4 exist before
    // they are filled.
    for (int i = 0; i < 4; ++i) topologi_mainbody::inc_conc_mass_array(mb.conc_mass, mb.nconc_mass);
    mb.conc_mass(1).node = 4, mb.conc_mass(1).mass = 1.0;
    mb.conc_mass(2).node = 7, mb.conc_mass(2).mass = 2.0;
    mb.conc_mass(3).node = 4, mb.conc_mass(3).mass = 3.0;
    mb.conc_mass(4).node = 2, mb.conc_mass(4).mass = 4.0;
    mb.conc_mass(4).offset = vec3{0.5, 0, 0};
    mb.conc_mass(4).inertia = vec3{10, 20, 30};
    mb.conc_mass(4).inertia_product = vec3{2, 3, 4};
    split();
    const body_type& b1 = strc.body(1);
    const body_type& b2 = strc.body(2);
    ASSERT_EQ(b1.nconc_mass, 1);
    EXPECT_EQ(b1.conc_mass(1).mass, 4.0);
    EXPECT_EQ(b1.conc_mass(1).node, 2);
    EXPECT_EQ(b1.conc_mass(1).offset, (vec3{0.5, 0, 0}));
    // The products of inertia, given as xy, xz and yz, enter the symmetric matrix with a minus
    // sign.
    const double j[3][3] = {{10, -2, -3}, {-2, 20, -4}, {-3, -4, 30}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c) EXPECT_EQ(b1.conc_mass(1).inertia(r, c), j[r - 1][c - 1]);
    // Main-body node n becomes node n - 3 in the second body, so node 4 is its node 1 and node 7
    // its node 4. A mass on the junction belongs to the later body alone and is not counted twice.
    ASSERT_EQ(b2.nconc_mass, 3);
    EXPECT_EQ(b2.conc_mass(1).mass, 1.0);  // junction: node 1 of the later body, in input order
    EXPECT_EQ(b2.conc_mass(1).node, 1);
    EXPECT_EQ(b2.conc_mass(2).mass, 3.0);
    EXPECT_EQ(b2.conc_mass(2).node, 1);
    EXPECT_EQ(b2.conc_mass(3).mass, 2.0);  // the main body's last node
    EXPECT_EQ(b2.conc_mass(3).node, 4);
}

// A uniform distribution replaces the three centre line points by five evenly spaced nodes, 2.5 m
// apart. Node numbers of masses then refer to these new nodes, which is why node 5 is accepted.
TEST_F(MainBodySplit, UniformNodesAndDamping) {
    structure_test::captured_log log(dir);
    auto& mb = add_main_body(input(), "blade", z_points(3, 5.0), 2);  // centre line 10 m long
    mb.node_distribution = "uniform";
    mb.nnodes = 5;
    topologi_mainbody::inc_conc_mass_array(mb.conc_mass, mb.nconc_mass);
    mb.conc_mass(1).node = 5;
    split();
    ASSERT_EQ(mb.rr.size(1), 5);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_DOUBLE_EQ(mb.rr(i), (i - 1) / 4.0);
        EXPECT_DOUBLE_EQ(mb.r(i), 10.0 * (i - 1) / 4.0);
    }
    EXPECT_EQ(element_counts(strc), (std::vector<int>{2, 2}));
    // Measured from body 2's own first node, so its second element starts one spacing, 2.5 m,
    // away.
    EXPECT_NEAR(strc.body(2).elem(2).geometry.r1(3), 2.5, 1e-12);
    EXPECT_EQ(strc.body(1).elem(2).section.coefdp(2, 3), 6.0);
    EXPECT_EQ(log.count("*** WARNING *** Concentrated mass on body with uniform node distribution"), 1);
    EXPECT_EQ(log.count("                Position might be uncertain - continuing"), 1);
}

// Zero bodies is valid input: the node positions are still worked out, but no body, body number or
// junction is made.
TEST_F(MainBodySplit, NoBodiesGivesNodePositionsOnly) {
    add_main_body(input(), "ghost", z_points(4), 0);
    split();
    EXPECT_EQ(strc.nbody, 0);
    EXPECT_EQ(input().main_body(1).nbody_nr_vec, 0);
    EXPECT_EQ(input().main_body(1).r(4), 3.0);
    EXPECT_FALSE(input().orientation);
}

// The "kbw" damping needs the shear centre in the elastic centre, so a section with an x offset is
// corrected to zero. The warning comes once for each of the three elements, and none is given for
// y.
TEST_F(MainBodySplit, KbwShearCentreMovedToTheElasticCentre) {
    structure_test::captured_log log(dir);
    auto& mb = add_main_body(input(), "blade", z_points(4), 1);
    mb.timoschenko_input = structure_build::uniform_table(0.01);
    mb.damp_type = "kbw";
    split();
    const std::string x_line =
        " *** WARNING *** Shear center x location not in elastic center, set to zero internally!";
    EXPECT_EQ(log.count(x_line), 3);
    EXPECT_EQ(log.count("                To avoid this limitation use DAMPING_POSDEF instead!"), 3);
    EXPECT_EQ(log.count("Shear center y"), 0);
    for (int e = 1; e <= 3; ++e) EXPECT_EQ(strc.body(1).elem(e).section.xsc, 0.0);
}

TEST_F(MainBodySplit, JunctionRecordsFollowThoseOfTheInput) {
    input().orientation = std::make_unique<topologi_typesnvars::orientation_input_type>();
    // This call only extends the array. The number of records in use is kept separately and has to
    // be set by hand.
    topologi_orientation_relative::inc_ori_rel(input().orientation->ori_rel_input);
    input().orientation->nori_rel = 1;
    input().orientation->ori_rel_input(1).mbdy1_name = "given";
    add_main_body(input(), "a", z_points(3), 2);
    add_main_body(input(), "b", z_points(4), 3);
    split();
    const auto& ori = *input().orientation;
    // One given record, one junction for "a" with two bodies and two for "b" with three: 1 + 1 + 2
    // = 4. The constraint count is 3 because no constraint was given beforehand.
    ASSERT_EQ(ori.nori_rel, 4);
    EXPECT_EQ(ori.ori_rel_input(1).mbdy1_name, "given");
    EXPECT_EQ(ori.ori_rel_input(2).mbdy1_name, "a");
    EXPECT_EQ(ori.ori_rel_input(3).mbdy1_nodenr, 2);
    EXPECT_EQ(ori.ori_rel_input(4).mbdy1_nodenr, 3);
    EXPECT_EQ(input().main_body(2).body_nr_vec(1), 3);  // b's bodies follow a's
    EXPECT_EQ(input().constraint->nctr_fix1, 3);
}

// Each case is wrapped in a lambda so that building the input and splitting it form one call that
// is expected to stop.
TEST_F(MainBodySplit, BadCountsAndMassNodesEndTheRun) {
    auto too_many = [&] {
        // Four points make three elements, one too few for four bodies, since each body needs at
        // least one.
        add_main_body(input(), "tower", z_points(4), 4);
        split();
    };
    EXPECT_STRUCTURE_STOP(too_many(), "*** ERROR *** ERROR - More bodies than elements on main_body: tower",
                          "*** ERROR *** The program will stop", "\n1\n");
    for (const char* dist : {"c2_def", "uniform"}) {
        // The centre line has nodes 1 to 5, so 0 and 6 are the nearest numbers outside on either
        // side.
        for (int node : {0, 6}) {
            auto lost_mass = [&] {
                auto& mb = add_main_body(input(), "tower", z_points(5), 2);
                mb.node_distribution = dist;
                topologi_mainbody::inc_conc_mass_array(mb.conc_mass, mb.nconc_mass);
                mb.conc_mass(1).node = node;
                split();
            };
            EXPECT_STRUCTURE_STOP(lost_mass(), "*** ERROR *** Concentrated mass linked to non-existing node", "\n1\n");
        }
    }
    auto one_node = [&] {
        // With zero bodies there is nothing to divide, yet a single uniform node is still refused,
        // as it leaves no interval to space the nodes over.
        auto& mb = add_main_body(input(), "short", z_points(2), 0);
        mb.node_distribution = "uniform";
        mb.nnodes = 1;
        split();
    };
    EXPECT_STRUCTURE_STOP(one_node(), "Uniform node distribution needs at least 2 nodes on main_body: short", "\n1\n");
}

}  // namespace
