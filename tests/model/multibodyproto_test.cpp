/*
 * Checks the driver of the multibody model from its convergence norms and log texts up to the time
 * loop, the initialisation, the reading of bad model lines and the hub links. Most tests build a
 * tiny structure by hand in the global strc, set a few solver values, call one driver routine and
 * compare the changed globals or the captured log. Because that state is shared, the fixtures
 * clear it before and after each test. Cases that end the program are run as expected exits, with
 * their message and exit code compared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/structur.h"
#include "model/multibodyproto.h"
#include "model/multibodyproto_detail.h"
#include "modules/body_test_support.h"
#include "tests/support/test_files.h"
#include "topologi/structure_build_support.h"

namespace {

using multibodyproto::strc;

// An empty model with the default settings; bodies and constraints are added
// by the tests.
class ModelDriver : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        // reset() does not touch this flag, so it is cleared here; tests that make the reader
        // report an error would otherwise leave it set for later ones.
        quenmarglobals::error_flag = false;
    }
    void reset() {
        structure_test::reset_structure();
        strc = structur_type{};
        body_typesnvars::bodies = vec_view_t<body_type>{};
        // The pointer is cleared along with strc. Tests that call a routine needing it set it
        // themselves or go through pre_init.
        structure_typesnvars::gpstrc = nullptr;
        multibodyproto::bsimulate = true;
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        body::newmark = body::newmark_type{};
        // The derived factors are computed from the fresh default record, so a test that changes
        // deltat or beta has to have them computed again, as pre_init does.
        body::newmark_initialise(body::newmark);
        body::solver_var = body::solver_var_type{};
        esys::esyss = farray<esys_type, 1>{};
        esys::nesys = 0;
    }
    // A body that only carries a residual and an increment.
    body_type& add_residual_body(const std::string& name, double totres, double inc) {
        structur::inc_body_array(strc);
        body_type& b = strc.body(strc.nbody);
        b.name = name;
        b.totres.allocate(2);
        b.inc.allocate(2);
        // The residual and the increment sit at different places, and the other entries count as
        // zero. A body thus adds exactly one known number to each norm.
        b.totres(2) = totres;
        b.inc(1) = inc;
        return b;
    }
    // A constraint record without a kind whose residuals stay as set.
    void add_constraint_residual(double geq) {
        structur::inc_constraint_array(strc);
        strc.cstr(strc.ncstr).geq.allocate(1);
        strc.cstr(strc.ncstr).geq(1) = geq;
    }
    structure_test::scratch_dir dir;
};

// ---- Convergence checks ----------------------------------------------------------------------

TEST_F(ModelDriver, NormsAreRootsOfSumsOfSquaresBelowTenToTheTen) {
    add_residual_body("b1", 3.0, 0.3);
    add_residual_body("b2", 4.0, 0.4);
    add_constraint_residual(1.0e-8);
    bool converged = false;
    double f = -1, c = -1, inc = -1;
    multibodyproto::check_convergence(converged, f, c, inc);
    EXPECT_DOUBLE_EQ(f, 5.0);
    EXPECT_DOUBLE_EQ(inc, 0.5);
    EXPECT_DOUBLE_EQ(c, 1.0e-8);
    // All three norms have to be below their default limits: 5 is below 10 for the force, 0.5
    // below 1.0 for the increment and 1e-8 below 1e-7 for the constraint.
    EXPECT_TRUE(converged);

    // Exactly at a limit is not below it.
    body::solver_var.convergence_limits(1) = 5.0;
    multibodyproto::check_convergence(converged, f, c, inc);
    EXPECT_FALSE(converged);

    // A sum of squares of 4e10 is handed out as it is, without the root.
    strc.body(1).totres(2) = 2.0e5;
    strc.body(2).totres(2) = 0.0;
    // With the other body at zero the sum is (2.0e5)^2 = 4e10, beyond 1e10. The limit is set to
    // the same number, so the result is again at the limit and not below it.
    body::solver_var.convergence_limits(1) = 4.0e10;
    multibodyproto::check_convergence(converged, f, c, inc);
    EXPECT_EQ(f, 4.0e10);
    EXPECT_FALSE(converged);

    // A residual that is not a number never converges.
    strc.body(1).totres(2) = std::numeric_limits<double>::quiet_NaN();
    // A comparison with a value that is not a number is false, so even this huge limit cannot let
    // it pass.
    body::solver_var.convergence_limits(1) = 1.0e300;
    multibodyproto::check_convergence(converged, f, c, inc);
    EXPECT_TRUE(std::isnan(f));
    EXPECT_FALSE(converged);
}

TEST_F(ModelDriver, EmptyStructureConvergesWithZeroNorms) {
    bool converged = false;
    // Starting from -1 shows that the routine really writes the zeros and does not just leave its
    // outputs alone.
    double f = -1, c = -1, inc = -1;
    multibodyproto::check_convergence(converged, f, c, inc);
    EXPECT_TRUE(converged);
    EXPECT_EQ(f, 0.0);
    EXPECT_EQ(c, 0.0);
    EXPECT_EQ(inc, 0.0);
}

TEST_F(ModelDriver, LargestContributionsLocated) {
    add_residual_body("b1", 1.0, 2.0);
    add_residual_body("b2", 3.0, 2.0);  // equal increments: the first keeps the place
    add_residual_body("b3", std::numeric_limits<double>::quiet_NaN(), 0.0);
    add_constraint_residual(0.0);
    add_constraint_residual(-4.0);
    int bf = -1, ef = -1, bi = -1, ei = -1, c = -1;
    // The NaN of b3 does not take the place of the 3.0 in b2. Constraints are ranked by size
    // without sign, so -4 in the second wins over 0 in the first.
    multibodyproto::check_convergence_loc(bf, ef, bi, ei, c);
    EXPECT_EQ(bf, 2);
    EXPECT_EQ(bi, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(ef, -1);  // no external systems: not written
    EXPECT_EQ(ei, -1);
}

// ---- Corrector step reports -------------------------------------------------------------------

TEST_F(ModelDriver, GeneralNotation) {
    using multibodyproto::detail::general;
    // The second argument is the number of significant digits. Values from 0.1 up to 10 to that
    // power are written plainly: 12.5 with four digits is 12.50, and 10 with two is "10." with no
    // decimals left. Outside that range the form is 0.ddE: 123456 is beyond 10^4 and becomes
    // 0.1235E+06.
    EXPECT_EQ(general(12.5, 4), "12.50");
    EXPECT_EQ(general(0.5, 4), "0.5000");
    EXPECT_EQ(general(10.0, 2), "10.");
    EXPECT_EQ(general(1.0e-7, 2), "0.10E-06");
    EXPECT_EQ(general(123456.0, 4), "0.1235E+06");
}

TEST_F(ModelDriver, IterationStatisticsOverThreeSteps) {
    structure_test::captured_log log(dir);
    auto& g = global_vars::global;
    g.log_nsteps = 3;
    g.time = 0.02;
    multibodyproto::detail::iteration_statistics(2);
    multibodyproto::detail::iteration_statistics(5);
    // Nothing is logged until log_nsteps calls have been counted; the third call writes one line
    // with the time of that call.
    EXPECT_TRUE(log.text().empty());
    g.time = 0.06;
    multibodyproto::detail::iteration_statistics(3);
    ASSERT_EQ(log.lines().size(), 1u);
    // The mean of 2, 5 and 3 iterations is 10 / 3 = 3.33.
    EXPECT_EQ(log.lines()[0], "Global time    0.06000    Iterations: Min   2  Mean   3.33  Max   5");
    // Writing the line starts the collection again: the minimum goes back to a high value and the
    // maximum to zero, so that the next count replaces both.
    EXPECT_EQ(g.iter_min, 500);
    EXPECT_EQ(g.iter_max, 0);
    EXPECT_EQ(g.iter_mean, 0.0);
    multibodyproto::detail::iteration_statistics(4);  // a new cycle
    EXPECT_EQ(g.log_counter, 1);
    EXPECT_EQ(g.iter_min, 4);
    EXPECT_EQ(g.iter_mean, 4.0);
}

TEST_F(ModelDriver, NonConvergenceReportNamesTheLargestContributions) {
    add_residual_body("tower_1", 12.5, 0.0);
    add_residual_body("tower_2", 0.0, 0.5);
    add_constraint_residual(1.0e-7);
    structure_test::captured_log log(dir);
    multibodyproto::detail::convergence_report(12.5, 1.0e-7, 0.5);
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], " Solver seems not to converge:");
    // The number comes with four digits and the limit with two. The limit is "10." and the
    // sentence adds its own full stop, hence the two dots.
    EXPECT_EQ(lines[1], "Force residual is 12.50 >= 10.. Max residual in body tower_1");
    EXPECT_EQ(lines[2], "Increment residual is 0.5000 < 1.0. Max residual in body tower_2");
    // 1.0e-7 equals the default limit, so the report shows >= here, in line with the check that
    // asks for a norm strictly below it.
    EXPECT_EQ(lines[3], "Constraint residual is 0.1000E-06 >= 0.10E-06. Max residual in constraint 1");
}

// ---- Time loop ----------------------------------------------------------------------------------

TEST_F(ModelDriver, FiftyStepsToOneSecond) {
    auto& g = global_vars::global;
    g.time_stop = 1.0;
    structure_test::captured_log log(dir);
    multibodyproto::simulate();
    // The default step is 0.02 s, so 1.0 / 0.02 = 50 steps. Rounding in the summed time must not
    // lead to a step 51.
    EXPECT_EQ(g.timestep_nr, 50);
    EXPECT_DOUBLE_EQ(g.time, 1.0);
    EXPECT_EQ(log.count(" Global time = "), 50);
    EXPECT_EQ(log.count(" Iter =            0"), 50);
    EXPECT_TRUE(log.has(" Starting simulation"));
    // With no constraint in the model there is no largest one to name, and the report gives number
    // 0.
    EXPECT_TRUE(log.has("Constraint residual is 0.000 < 0.10E-06. Max residual in constraint 0"));
    EXPECT_TRUE(log.has(" Elapsed time : "));
}

TEST_F(ModelDriver, NoStepBeforeTheStopTime) {
    structure_test::captured_log log(dir);
    // The stop time is left at its default, which the start time already meets, so the loop logs
    // its start and takes no step.
    multibodyproto::simulate();
    EXPECT_EQ(global_vars::global.timestep_nr, 0);
    EXPECT_EQ(log.count("Global time"), 0);
    EXPECT_TRUE(log.has(" Starting simulation"));
}

TEST_F(ModelDriver, PredictorExtrapolatesWithVelocityAndAcceleration) {
    structur::inc_body_array(strc);
    body_test::make_beam(strc.body(1), 2);
    body_type& b = strc.body(1);
    for (int k = 1; k <= b.ntot; ++k) {
        b.qall(k) = 0.1 * k;
        b.qalldot(k) = 0.01 * k;
        b.qalldot2(k) = -0.5;
    }
    b.tdot(3) = 0.25;
    const double dt = body::newmark.deltat;
    // A copy of the coordinates, since the predictor overwrites them in place.
    const farray<double, 1> q0 = b.qall;
    multibodyproto::predictorstep();
    EXPECT_EQ(global_vars::global.timestep_nr, 1);
    EXPECT_DOUBLE_EQ(global_vars::global.time, dt);
    for (int k = 7; k <= b.ntot; ++k)  // elastic coordinates
        EXPECT_NEAR(b.qall(k), q0(k) + dt * 0.01 * k - dt * dt / 2.0 * 0.5, 1e-14) << k;
    // The frame's rate before the step is kept as the old one. The first six coordinates are left
    // out of the loop above, which covers only those that follow the plain formula q + dt v + dt^2
    // / 2 a. For k = 8 that is 0.8 + 0.0016 - 0.0001 = 0.8015.
    EXPECT_EQ(b.tdotold(3), 0.25);

    // Frozen: only the step and the time move.
    multibodyproto::bsimulate = false;
    const farray<double, 1> q1 = b.qall;
    multibodyproto::predictorstep();
    EXPECT_EQ(global_vars::global.timestep_nr, 2);
    EXPECT_DOUBLE_EQ(global_vars::global.time, 2 * dt);
    // With bsimulate false the predictor still counts the step and moves the time on, but must
    // leave every coordinate exactly as it was.
    for (int k = 1; k <= b.ntot; ++k) EXPECT_EQ(b.qall(k), q1(k));
}

TEST_F(ModelDriver, CorrectorUpdateFromThePrediction) {
    structur::inc_body_array(strc);
    body_test::make_beam(strc.body(1), 2);
    body_type& b = strc.body(1);
    // The predictor fills predq first; the loop below then puts the coordinates exactly on the
    // prediction.
    structur::structure_update_predictor(strc);
    for (int k = 1; k <= b.ntot; ++k) {
        b.predqdot(k) = 0.5;
        b.qall(k) = b.predq(k);
        // Values the update has to overwrite. With no distance between q and its prediction, the
        // acceleration must become 0 and the velocity the predicted 0.5.
        b.qalldot2(k) = 9.0;
        b.qextall(k) = 3.0;
    }
    multibodyproto::correctorandupdate(true);
    for (int k = 1; k <= b.ntot; ++k) {
        EXPECT_EQ(b.qalldot2(k), 0.0);
        EXPECT_EQ(b.qalldot(k), 0.5);
    }
    // A static update leaves the rates alone.
    body::newmark.deltat = 0.0;
    // A step of zero length marks a static solution. In a dynamic step this change of 1.0 would
    // alter velocity and acceleration; here both must stay.
    b.qall(8) += 1.0;
    multibodyproto::correctorandupdate(false);
    EXPECT_EQ(b.qalldot2(8), 0.0);
    EXPECT_EQ(b.qalldot(8), 0.5);
}

TEST_F(ModelDriver, IterationLimitGoesOnOrStops) {
    auto& sv = body::solver_var;
    // With no iteration allowed, the limit is reached before any convergence check, so this tests
    // the handling of the limit alone.
    sv.max_iterations = 0;
    sv.on_no_convergence = true;
    global_vars::global.timestep_nr = 7;
    {
        structure_test::captured_log log(dir);
        multibodyproto::correctorstep();
        EXPECT_TRUE(log.has(" Maximum iterations exceeded at time step:            7   ! Continuing")) << log.text();
    }
    // The same switch decides both ways: true logs and goes on with the next step, false ends the
    // run with exit code 1.
    sv.on_no_convergence = false;
    EXPECT_STRUCTURE_STOP(multibodyproto::correctorstep(), "Maximum iterations exceeded ! Stopping",
                          "Time step :            7", "\n1\n");
}

TEST_F(ModelDriver, OneIterationWithoutConvergence) {
    add_constraint_residual(1.0);
    auto& sv = body::solver_var;
    // The residual of 1.0 can never pass the limit of 1e-7, and the first iteration is also the
    // last. The step is then reported and accepted, which is a different path from exceeding the
    // maximum.
    sv.max_iterations = 1;
    sv.on_no_convergence = true;
    structure_test::captured_log log(dir);
    multibodyproto::correctorstep();
    EXPECT_TRUE(log.has("Solver seems not to converge:"));
    EXPECT_TRUE(log.has("Constraint residual is 1.000 >= 0.10E-06. Max residual in constraint 1"));
    EXPECT_TRUE(log.has(" continuing..."));
    EXPECT_EQ(global_vars::global.niter, 0);  // accepted without a solve
    EXPECT_EQ(log.count("Maximum iterations exceeded"), 0);
}

TEST_F(ModelDriver, SystemEigenanalysisRunsOnceWhenDue) {
    topologi_typesnvars::structure_input = std::make_unique<topologi_typesnvars::structure_input_type>();
    auto& s = *topologi_typesnvars::structure_input;
    s.system_eigenanalysis = true;
    s.system_eigenanalysis_time = 0.04;
    // The test does not create the folder eig, so the result can only be read below if the
    // analysis makes it.
    s.system_eigenanalysis_file_name = dir.file("eig/empty.dat");
    structure_typesnvars::gpstrc = &strc;
    structure_test::captured_log log(dir);
    global_vars::global.time = 0.02;
    multibodyproto::correctorstep();
    // At 0.02 s the analysis is not yet due and the request stays. At 0.04 s it runs and clears
    // the request, so the third call does not repeat it.
    EXPECT_TRUE(s.system_eigenanalysis);
    global_vars::global.time = 0.04;
    multibodyproto::correctorstep();
    multibodyproto::correctorstep();
    EXPECT_FALSE(s.system_eigenanalysis);
    // The structure without bodies has no modes: a result file of its header alone.
    EXPECT_EQ(log.count(" Eigenanalysis performed on entire structure"), 1);
    std::ifstream in(dir.file("eig/empty.dat"));
    int lines = 0;
    for (std::string l; std::getline(in, l);) ++lines;
    EXPECT_EQ(lines, 8);
}

// ---- Initialisation ----------------------------------------------------------------------------

TEST_F(ModelDriver, PreInitBindsExternalSystemsToNewmarkRecords) {
    body::newmark.deltat = 0.05;
    body::newmark_type own;
    own.beta = 0.3;
    own.deltat = 1.0;
    esys::esyss.allocate(2);
    esys::nesys = 2;
    esys::esyss(1).newmark = &own;
    structure_test::captured_log log(dir);
    multibodyproto::pre_init();
    EXPECT_TRUE(log.has("Initialization of structure"));
    EXPECT_EQ(structure_typesnvars::gpstrc, &strc);
    // The factor is 1 / (beta dt^2). With the shared beta of 0.27 and dt = 0.05 it is 1 /
    // 0.000675, about 1481.5.
    EXPECT_DOUBLE_EQ(body::newmark.acc_per_dq, 1.0 / (0.27 * 0.05 * 0.05));
    // A system with its own record keeps its beta but takes over the common time step, and its
    // factor is computed again: 1 / (0.3 * 0.0025), about 1333.3. A system without a record is
    // pointed at the shared one.
    EXPECT_EQ(own.deltat, 0.05);
    EXPECT_EQ(own.beta, 0.3);
    EXPECT_DOUBLE_EQ(own.acc_per_dq, 1.0 / (0.3 * 0.05 * 0.05));
    EXPECT_EQ(esys::esyss(2).newmark, &body::newmark);
    EXPECT_EQ(global_vars::global.deltat, 0.05);
}

TEST_F(ModelDriver, StaticSolutionRestoresTheTimeStepOrStops) {
    structure_typesnvars::gpstrc = &strc;
    // This setting asks for a static solution before the time loop.
    global_vars::global.initial_condition = 2;
    global_vars::global.timestep_nr = 3;
    {
        structure_test::captured_log log(dir);
        multibodyproto::post_init();
        EXPECT_EQ(log.count("Static solution has not converged"), 0);
    }
    // The static solution changes the time step and the step number while it runs. Both must be
    // set back, the step to its default of 0.02 and the number to 0, or the time loop would start
    // wrongly.
    EXPECT_EQ(body::newmark.deltat, 0.02);
    EXPECT_EQ(global_vars::global.timestep_nr, 0);
    EXPECT_TRUE(multibodyproto::bsimulate);

    add_constraint_residual(1.0);
    // A residual of 1.0 that nothing reduces, with a single iteration, makes the static solution
    // fail. Unlike a time step, it then ends the run.
    body::solver_var.max_iterations = 1;
    EXPECT_STRUCTURE_STOP(multibodyproto::post_init(), "*** ERROR *** Static solution has not converged!", "\n1\n");
}

// A model whose reading refuses a line: the log shows the line as written
// after the line that refuses it, and where the reader knows it, the word
// that is wrong. Through the whole reader of the model file.
TEST_F(ModelDriver, RefusedModelLinesAreShownInTheLog) {
    // An unknown block: the model reader refuses its "begin" line and goes on.
    {
        test_support::captured_log log(dir);
        const std::string model =
            dir.write("unknown.wmx", "; a model\nBegin Nosuch_Block ;\nend nosuch_block ;\nexit ;\n");
        multibodyproto::readinput(model);
        const std::vector<std::string> lines = log.lines();
        std::size_t at = 0;
        while (at < lines.size() && lines[at].find("*** ERROR *** Error in command line") == std::string::npos)
            ++at;
        // Covers two cases at once: the error line was not found, or nothing follows it. Without
        // this check the next line could read past the end of the list.
        ASSERT_LT(at + 1, lines.size()) << log.text();
        EXPECT_EQ(lines[at + 1], " Line content: Begin Nosuch_Block ;");
    }
    // A number that is no number ends the run, naming the word and the line.
    const std::string model = dir.write("word.wmx", "begin wind ;\n  wsp Ten ;\nend wind ;\nexit ;\n");
    // The statement runs in a child process that ends with code 1. The log is opened inside it,
    // and the parent reads the file from disk afterwards.
    EXPECT_EXIT(
        {
            test_support::captured_log log(dir);
            multibodyproto::readinput(model);
        },
        ::testing::ExitedWithCode(1), "Error reading parameters in command line: wsp ten");
    const std::string text = test_support::read_file(dir.file("captured.log"));
    // The line is shown as written, with Ten, while the word is named in the lower case the reader
    // works with. Words are counted from 1, so wsp is the first and ten the second.
    EXPECT_NE(text.find("\n Line content:   wsp Ten ;\n word 2 \"ten\" is not a number\n"), std::string::npos)
        << text;
}

TEST_F(ModelDriver, VersionTextOfTheModelCode) {
    structure_test::captured_log log(dir);
    multibodyproto::echo_version();
    const std::string& v = global_vars::global.version;
    // A search that may match only at position 0 tests for a beginning, so further text may follow
    // the version number.
    EXPECT_EQ(v.rfind("Tarvik2MB v2.16.0", 0), 0u) << v;
    EXPECT_LE(v.size(), 64u);
    EXPECT_TRUE(log.has(" Tarvik2MB version: Tarvik2MB v2.16.0"));
}

// ---- Hub links ---------------------------------------------------------------------------------------

class HubLink : public structure_build::structure_fixture {
protected:
    void SetUp() override {
        structure_fixture::SetUp();
        multibodyproto::strc = structur_type{};
        structure_build::add_main_body(input(), "shaft", structure_build::z_points(3), 1);
        // Turns the input of one shaft with three nodes into body 1 of strc, which the hub links
        // then point at.
        topologi_mainbody::mbody_fillinputdata(multibodyproto::strc, input());
    }
    void TearDown() override {
        // The structure is cleared before the base fixture takes down the input it was built from.
        multibodyproto::strc = structur_type{};
        structure_fixture::TearDown();
    }
};

TEST_F(HubLink, FilledFromTheHubCommand) {
    hublink_type hub;
    multibodyproto::fill_hub_link(hub, "shaft", -3, 0);
    // The link holds the address of the shaft's body in strc. The sign of the axis number is kept,
    // and node 0 is accepted as it stands.
    EXPECT_EQ(hub.shaft, &multibodyproto::strc.body(1));
    EXPECT_EQ(hub.hubvec, -3);
    EXPECT_EQ(hub.hubnode, 0);
    EXPECT_EQ(multibodyproto::mbdy, &input().main_body(1));
    multibodyproto::fill_hub_link(hub, "shaft", 1, 3);
    EXPECT_EQ(hub.hubnode, 3);

    structure_build::add_main_body(input(), "hub", structure_build::z_points(2), 1);
    // Filled again after the second main body was added, so that strc holds a body 2; the old form
    // of the command takes that one, with axis 2 whatever number is passed.
    topologi_mainbody::mbody_fillinputdata(multibodyproto::strc, input());
    hublink_type old;
    multibodyproto::fill_hub_link(old, "old_input", 3, 2);  // the axis number is not used
    EXPECT_EQ(old.shaft, &multibodyproto::strc.body(2));
    EXPECT_EQ(old.hubvec, 2);
    EXPECT_EQ(old.hubnode, 2);
}

TEST_F(HubLink, BadHubCommandsEndTheRun) {
    hublink_type hub;
    // Only the shaft exists here, so the old form finds no second body.
    EXPECT_STRUCTURE_STOP(multibodyproto::fill_hub_link(hub, "old_input", 2, 0), "old_input needs a second body",
                          "\n1\n");
    // One value from each gap in the allowed numbers: zero between the signs, and the first beyond
    // either end.
    for (int axis : {0, 4, -4}) {
        EXPECT_STRUCTURE_STOP(multibodyproto::fill_hub_link(hub, "shaft", axis, 0),
                              "hub_vec axis must be 1, 2, 3, -1, -2 or -3", "\n1\n");
    }
    // The shaft has three nodes, so 0 to 3 are accepted, and -1 and 4 are the nearest numbers
    // outside.
    for (int node : {-1, 4}) {
        EXPECT_STRUCTURE_STOP(multibodyproto::fill_hub_link(hub, "shaft", 2, node),
                              "hub_vec node lies outside the shaft body shaft", "\n1\n");
    }
}

}  // namespace
