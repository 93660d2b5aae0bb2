// The constraint record: creation by type code, initialisation, the equation
// numbering of the structure, the activity window, reactions, the dump, and
// the storage that a user library keeps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "constraint_test_support.h"
#include "model/modules/handle.h"
#include "model/modules/structur.h"
#include "model/topologi/topologi_constraint_dll.h"
#include "tests/support/test_files.h"
#include "utils/io/dll_utils.h"

namespace {

using constraint_test::synthetic_body;

TEST(ConstraintRecord, NewRecordOfTheStructureList) {
    structur_type s;
    structur::inc_constraint_array(s);
    ASSERT_EQ(s.ncstr, 1);
    ASSERT_EQ(s.cstr.size(1), 1);
    const constraint_type& c = s.cstr(1);
    EXPECT_TRUE(c.active);
    // A time of -1 stands for "not set": with both times at -1 the record stays active. Zero would
    // not do as the default, because it is a real time that switches the record off from the
    // start.
    EXPECT_EQ(c.disable_at, -1.0);
    EXPECT_EQ(c.enable_at, -1.0);
    EXPECT_EQ(c.type, 0);
    EXPECT_EQ(c.neq + c.nbodies + c.nesys + c.idll + c.dof(1) + c.dof(2), 0);
    EXPECT_EQ(c.dot0, 0.0);
    EXPECT_FALSE(c.g.allocated() || c.geq.allocated() || c.fix.allocated() || c.node.allocated() ||
                 c.reaction.allocated() || c.body.allocated());
    EXPECT_FALSE(c.lambda.associated());

    // Earlier records keep their contents when the list grows.
    s.cstr(1).neq = 7;
    structur::inc_constraint_array(s);
    EXPECT_EQ(s.ncstr, 2);
    EXPECT_EQ(s.cstr(1).neq, 7);
    EXPECT_EQ(s.cstr(2).neq, 0);
}

// One row per type code with the sizes that creation must give. The gradient, work, body and
// reaction arrays have one entry per body, while node has two entries even for the kinds on a
// single body. An nfix of -1 marks a kind without a fix array.
TEST(ConstraintRecord, CreationSizesOfTheTypeTable) {
    struct row {
        int code, neq, nbodies, nfix, ng;
    } table[] = {
        {1, 3, 1, 3, 1},  {2, 1, 1, 1, 1},  {3, 6, 1, 6, 1},  {4, 3, 2, 2, 2},   {5, 3, 2, 3, 2},
        {6, 1, 2, 6, 2},  {7, 1, 2, -1, 2}, {8, 3, 2, 1, 2},  {9, 3, 1, 4, 1},   {10, 1, 1, 1, 1},
        {11, 3, 2, 8, 2}, {12, 1, 2, 17, 2}, {13, 1, 2, 17, 2},
    };
    for (const row& r : table) {
        SCOPED_TRACE(r.code);
        constraint_type c;
        constraint::constraint_create(c, r.code);
        EXPECT_EQ(c.type, r.code);
        EXPECT_EQ(c.neq, r.neq);
        EXPECT_EQ(c.nbodies, r.nbodies);
        EXPECT_EQ(c.g.size(1), r.ng);
        EXPECT_EQ(c.wrk.size(1), r.nbodies);
        EXPECT_EQ(c.body.size(1), r.nbodies);
        EXPECT_EQ(c.reaction.size(1), r.nbodies);
        EXPECT_EQ(c.node.size(1), 2);
        if (r.nfix < 0) {
            EXPECT_FALSE(c.fix.allocated());
        } else {
            EXPECT_EQ(c.fix.size(1), r.nfix);
        }
        // Residuals exist at zero from creation on: a record that is never
        // evaluated hands zeros to the solver.
        ASSERT_EQ(c.geq.size(1), r.neq);
        for (double x : c.geq) EXPECT_EQ(x, 0.0);
        // Creation only makes room for the body pointers; the caller attaches the bodies before
        // constraint_initialise, which takes the gradient sizes from them.
        for (int k = 1; k <= r.nbodies; ++k) EXPECT_EQ(c.body(k).b, nullptr);
    }
    constraint_type c4;
    constraint::constraint_create(c4, 4);
    EXPECT_EQ(c4.fix(1), 0.0);  // no ramp
    EXPECT_EQ(c4.fix(2), 1.0);  // the whole offset on body 1
    constraint_type c13;
    constraint::constraint_create(c13, 13);
    EXPECT_EQ(c13.fix(17), 0.0);
}

TEST(ConstraintRecord, CodesWithoutATypeBranch) {
    // Code 0 skips even the common part of the creation, so reaction and node stay unallocated,
    // and initialisation must accept such a record.
    constraint_type c0;
    constraint::constraint_create(c0, 0);
    EXPECT_EQ(c0.type, 0);
    EXPECT_FALSE(c0.reaction.allocated() || c0.node.allocated());
    constraint::constraint_initialise(c0);
    EXPECT_FALSE(c0.reaction.allocated());

    // These codes lie outside the table, two of them just past a known one: 14 after 13 and 101
    // after 100. They still pass through the common part, which gives two nodes and, with no
    // bodies, a reaction array of length zero.
    for (int code : {50, -3, 14, 101}) {
        constraint_type c;
        constraint::constraint_create(c, code);
        EXPECT_EQ(c.type, code);
        EXPECT_TRUE(c.reaction.allocated());
        EXPECT_EQ(c.reaction.size(1), 0);
        EXPECT_EQ(c.node.size(1), 2);
        EXPECT_FALSE(c.g.allocated() || c.geq.allocated() || c.fix.allocated());
        constraint::constraint_initialise(c);
        // geq is not allocated here, so the update has to cope with a record that has no residual
        // storage.
        constraint::constraint_update(c);  // no equations
        EXPECT_EQ(c.neq, 0);
    }
}

TEST(ConstraintRecord, PresetBodyCountOfTheRotationKinds) {
    for (int code : {6, 12, 13}) {
        constraint_type one;
        // For these kinds a body count set before creation is kept and sizes the arrays; a count
        // of zero is replaced by 2. Setting it after creation would be too late for the arrays.
        one.nbodies = 1;
        constraint::constraint_create(one, code);
        EXPECT_EQ(one.nbodies, 1);
        EXPECT_EQ(one.g.size(1), 1);
        constraint_type fresh;
        constraint::constraint_create(fresh, code);
        EXPECT_EQ(fresh.nbodies, 2);
    }
}

TEST(ConstraintRecord, InitialisationZeroesGradientsAndReactions) {
    body_type b1, b2;
    synthetic_body(b1, 1);
    synthetic_body(b2, 2);
    constraint_type c;
    constraint::constraint_create(c, 4);
    c.body(1).b = &b1;
    c.body(2).b = &b2;
    c.node(1) = 2;
    c.node(2) = 1;
    constraint::constraint_initialise(c);
    // A synthetic body has 6*(elements + 1) coordinates: 12 for one element and 18 for two. Each
    // gradient block has one row per coordinate of its body and one column per equation, here 3.
    ASSERT_EQ(c.g(1).v.size(1), 12);
    ASSERT_EQ(c.g(1).v.size(2), 3);
    ASSERT_EQ(c.g(2).v.size(1), 18);
    EXPECT_EQ(c.wrk(2).v.size(1), 18);
    EXPECT_EQ(c.reaction(1).v.size(1), 12);
    EXPECT_EQ(c.reaction(2).v.size(1), 18);
    for (int k = 1; k <= 2; ++k) {
        for (double x : c.g(k).v) EXPECT_EQ(x, 0.0);
        for (double x : c.reaction(k).v) EXPECT_EQ(x, 0.0);
    }
}

// Type 100: the counts come from the creator; bodies first, then external systems.
TEST(ConstraintRecord, UserLibraryStorage) {
    body_type b1, b2;
    synthetic_body(b1, 4);  // 30 coordinates
    synthetic_body(b2, 6);  // 42 coordinates
    esys_type e;
    e.ndof = 5;
    e.qall.allocate(5);
    e.wrkndof.allocate(5);

    // The counts must be set before creation, because code 100 has no sizes of its own in the type
    // table. Creation must also leave the library index and the two switching times as the creator
    // set them.
    constraint_type c;
    c.neq = 4;
    c.nbodies = 2;
    c.nesys = 1;
    c.idll = 3;
    c.disable_at = 7.0;
    c.enable_at = 2.0;
    constraint::constraint_create(c, 100);
    EXPECT_EQ(c.idll, 3);
    EXPECT_EQ(c.disable_at, 7.0);
    EXPECT_EQ(c.enable_at, 2.0);
    // Two bodies and one external system share one run of blocks: entries 1 and 2 are the bodies,
    // entry 3 is the system.
    EXPECT_EQ(c.g.size(1), 3);
    EXPECT_EQ(c.wrk.size(1), 3);
    EXPECT_EQ(c.node.size(1), 3);  // kept by the common part
    EXPECT_EQ(c.reaction.size(1), 3);
    EXPECT_EQ(c.geq.size(1), 4);
    EXPECT_EQ(c.esys.size(1), 1);
    EXPECT_FALSE(c.fix.allocated());
    c.body(1).b = &b1;
    c.body(2).b = &b2;
    c.esys(1).e = &e;
    constraint::constraint_initialise(c);
    const int rows[] = {30, 42, 5};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(c.g(k).v.size(1), rows[k - 1]);
        EXPECT_EQ(c.g(k).v.size(2), 4);
        EXPECT_EQ(c.wrk(k).v.size(1), rows[k - 1]);
        EXPECT_EQ(c.reaction(k).v.size(1), rows[k - 1]);
        for (double x : c.g(k).v) EXPECT_EQ(x, 0.0);
    }

    // Without external systems esys stays unallocated rather than getting length zero, and the
    // blocks count the bodies alone.
    constraint_type no_esys;
    no_esys.neq = 1;
    no_esys.nbodies = 2;
    constraint::constraint_create(no_esys, 100);
    EXPECT_FALSE(no_esys.esys.allocated());
    EXPECT_EQ(no_esys.g.size(1), 2);

    constraint_type no_body;
    no_body.neq = 2;
    no_body.nesys = 1;
    constraint::constraint_create(no_body, 100);
    EXPECT_FALSE(no_body.body.allocated());
    no_body.esys(1).e = &e;
    constraint::constraint_initialise(no_body);
    EXPECT_EQ(no_body.g(1).v.size(1), 5);  // G(1) belongs to the external system
}

TEST(ConstraintRecord, EquationNumberingOverTheList) {
    structur_type s;
    // The record without equations sits in the middle to show that it takes no entry and does not
    // shift its successor: the last record starts at 3 + 1 + 0 + 1 = 5.
    const int neqs[] = {3, 1, 0, 6};
    for (int n : neqs) {
        structur::inc_constraint_array(s);
        s.cstr(s.ncstr).neq = n;
    }
    // A leftover array of another size with a nonzero value must be replaced by the numbering, not
    // reused or extended.
    constraint_typesnvars::lambda.allocate(2);
    constraint_typesnvars::lambda(1) = 5.0;
    structur::structure_initialise_globals(s);
    EXPECT_EQ(constraint_typesnvars::nceq, 10);
    ASSERT_EQ(constraint_typesnvars::lambda.size(1), 10);
    EXPECT_EQ(constraint_typesnvars::dlambda.size(1), 10);
    for (double x : constraint_typesnvars::lambda) EXPECT_EQ(x, 0.0);
    for (int i = 1; i <= 10; ++i) constraint_typesnvars::lambda(i) = i;
    // The records' multipliers are entries 1-3, 4 and 5-10 of the one array.
    EXPECT_EQ(s.cstr(1).lambda.size(), 3);
    EXPECT_EQ(s.cstr(1).lambda(1), 1.0);
    EXPECT_EQ(s.cstr(1).lambda(3), 3.0);
    EXPECT_EQ(s.cstr(2).lambda.size(), 1);
    EXPECT_EQ(s.cstr(2).lambda(1), 4.0);
    // A record without equations gets no view into the shared array, so its lambda must not be
    // indexed.
    EXPECT_FALSE(s.cstr(3).lambda.associated());
    EXPECT_EQ(s.cstr(4).lambda.size(), 6);
    EXPECT_EQ(s.cstr(4).lambda(1), 5.0);
    EXPECT_EQ(s.cstr(4).lambda(6), 10.0);
    // The views alias the shared array in both directions: local entry 2 of a record starting at 5
    // is global entry 6.
    s.cstr(4).lambda(2) = -1.0;
    EXPECT_EQ(constraint_typesnvars::lambda(6), -1.0);

    // A second numbering starts from zero multipliers again.
    structur::structure_initialise_globals(s);
    EXPECT_EQ(s.cstr(4).lambda(6), 0.0);

    // An empty list still leaves an allocated array of length zero, so code that loops over the
    // multipliers needs no special case.
    structur_type empty;
    structur::structure_initialise_globals(empty);
    EXPECT_EQ(constraint_typesnvars::nceq, 0);
    EXPECT_TRUE(constraint_typesnvars::lambda.allocated());
    EXPECT_EQ(constraint_typesnvars::lambda.size(1), 0);
}

// Records move when the list grows; the storage of their arrays stays where
// a library or a handle keeps its address.
TEST(ConstraintRecord, ArraysStayWhenTheListGrows) {
    body_type b1, b2;
    synthetic_body(b1, 1);
    synthetic_body(b2, 1);
    structur_type s;
    structur::inc_constraint_array(s);
    constraint_type& c = s.cstr(1);
    constraint::constraint_create(c, 13);
    c.body(1).b = &b1;
    c.body(2).b = &b2;
    c.node(1) = 1;
    c.node(2) = 1;
    c.fix(2) = 1.0;
    c.fix(6) = 1.0;
    constraint::constraint_initialise(c);
    // The addresses are taken after initialisation, since the gradient blocks get their size
    // there.
    const double* geq = c.geq.data();
    const double* g1 = c.g(1).v.data();
    double* fix1 = c.fix.data();
    const constraint_type* before = &s.cstr(1);
    // The handle is tied to the address of fix(1), so it stays usable only while that storage
    // stays in place.
    handle::handle_export_var(c.fix(1), "record storage test", "NON-DIM");
    for (int i = 0; i < 40; ++i) structur::inc_constraint_array(s);
    // This proves that the growth really moved the record; without it the equal addresses below
    // would show nothing.
    EXPECT_NE(&s.cstr(1), before);
    EXPECT_EQ(s.cstr(1).geq.data(), geq);
    EXPECT_EQ(s.cstr(1).g(1).v.data(), g1);
    EXPECT_EQ(s.cstr(1).fix.data(), fix1);
    // A write through the handle has to arrive in the moved record, not in storage left behind.
    handle::handle_get_by_name("record storage test")->val[0] = 0.75;
    EXPECT_EQ(s.cstr(1).fix(1), 0.75);
}

// A type-3 record on one body, with its multipliers attached.
struct window_rig {
    // The constraint keeps a pointer to b, so a rig has to stay where it was built.
    body_type b;
    structur_type s;
    window_rig(double disable_at, double enable_at) {
        synthetic_body(b, 1, constraint_test::rotation(vec3{0.0, 0.0, 1.0}, 0.2), vec3{1.0, 2.0, 3.0});
        structur::inc_constraint_array(s);
        constraint_type& c = s.cstr(1);
        constraint::constraint_create(c, 3);
        c.body(1).b = &b;
        constraint::constraint_initialise(c);
        c.disable_at = disable_at;
        c.enable_at = enable_at;
        // Multipliers are attached only here, and the tests write to lambda. The array behind them
        // is global, so building another rig takes it over; use one rig at a time.
        structur::structure_initialise_globals(s);
        // The shift comes after initialisation, which takes the starting pose as the reference;
        // made earlier, it would become part of that reference and leave a zero residual.
        b.qall(2) += 0.5;  // GEQ(2) = 0.5 while active
    }
    constraint_type& c() { return s.cstr(1); }
};

TEST(ConstraintEvaluation, ActivityWindowDependsOnTimeAndOrder) {
    struct step {
        double t;
        bool active;
    };
    // Both limits include their own instant: with enable_at 5 the record is off at 4.999 and on at
    // 5.0, and with disable_at 10 it is off at 10.0. In the rows that set both times the record is
    // off at 5 and follows enable_at alone, staying on at 25 even with disable_at 20. The last row
    // steps back in time to show that a record switched off does not return by itself.
    struct row {
        double disable_at, enable_at;
        std::vector<step> steps;
    } table[] = {
        {-1.0, -1.0, {{0.0, true}, {1e9, true}}},
        {0.0, -1.0, {{0.0, false}, {5.0, false}}},
        {-1.0, 5.0, {{0.0, false}, {4.999, false}, {5.0, true}, {6.0, true}}},
        {10.0, 20.0, {{5.0, false}, {15.0, false}, {20.0, true}, {25.0, true}}},
        {20.0, 10.0, {{5.0, false}, {10.0, true}, {25.0, true}}},
        {10.0, -1.0, {{5.0, true}, {10.0, false}, {5.0, false}}},  // never back on
    };
    for (const row& r : table) {
        // The active flag carries over from step to step, so each row needs a fresh rig, while the
        // steps within a row must run in order.
        window_rig rig(r.disable_at, r.enable_at);
        for (const step& st : r.steps) {
            SCOPED_TRACE(std::to_string(r.disable_at) + " " + std::to_string(r.enable_at) + " t " +
                         std::to_string(st.t));
            // An inactive update zeroes the multipliers, so they are filled again before each
            // step; otherwise a later active step would find zeros instead of 3.
            for (int i = 1; i <= 6; ++i) rig.c().lambda(i) = 3.0;
            constraint::constraint_update_t(rig.c(), st.t);
            EXPECT_EQ(rig.c().active, st.active);
            EXPECT_EQ(rig.c().geq(2), st.active ? 0.5 : 0.0);
            EXPECT_EQ(rig.c().lambda(2), st.active ? 3.0 : 0.0);
        }
    }
}

TEST(ConstraintEvaluation, InactiveRecordKeepsItsLastGradient) {
    window_rig rig(1.0, -1.0);
    constraint::constraint_update_t(rig.c(), 0.5);
    EXPECT_EQ(rig.c().g(1).v(2, 2), 1.0);
    constraint::constraint_update_t(rig.c(), 1.5);
    EXPECT_FALSE(rig.c().active);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(rig.c().geq(i), 0.0);
    // Only residuals and multipliers are cleared on switching off. The old gradient does no harm
    // in a reaction, which multiplies it by zero multipliers, but code that reads g directly must
    // look at active first.
    EXPECT_EQ(rig.c().g(1).v(2, 2), 1.0);
}

TEST(ConstraintEvaluation, ReactionsFromGradientsAndMultipliers) {
    body_type b1, b2;
    synthetic_body(b1, 1, constraint_test::rotation(vec3{0.6, 0.0, 0.8}, 0.4), vec3{0.0, 1.0, 0.0});
    synthetic_body(b2, 2);
    structur_type s;
    structur::inc_constraint_array(s);
    constraint_type& c = s.cstr(1);
    constraint::constraint_create(c, 4);
    c.body(1).b = &b1;
    c.body(2).b = &b2;
    c.node(1) = 2;
    c.node(2) = 3;
    constraint::constraint_initialise(c);
    structur::structure_initialise_globals(s);
    // The update has to come before the reactions: initialisation leaves the gradients at zero,
    // and the sums below would then agree trivially.
    constraint::constraint_update(c);
    // The numbering has just zeroed the multipliers, so this first call must give zero reactions
    // despite filled gradients.
    constraint::constraint_reaction(c);
    ASSERT_EQ(c.reaction(1).v.size(1), 12);
    ASSERT_EQ(c.reaction(2).v.size(1), 18);
    for (int k = 1; k <= 2; ++k)
        for (double x : c.reaction(k).v) EXPECT_EQ(x, 0.0);
    c.lambda(1) = 1.0;
    c.lambda(2) = -2.0;
    c.lambda(3) = 0.5;
    constraint::constraint_reaction(c);
    for (int k = 1; k <= 2; ++k)
        for (int i = 1; i <= c.g(k).v.size(1); ++i)
            EXPECT_DOUBLE_EQ(c.reaction(k).v(i), c.g(k).v(i, 1) - 2.0 * c.g(k).v(i, 2) + 0.5 * c.g(k).v(i, 3));
    // The frame position rows carry the multipliers themselves, with the sign of the body.
    EXPECT_EQ(c.reaction(1).v(2), -2.0);
    // The second equation has gradient +1 in row 2 of body 1 and -1 in row 2 of body 2; with
    // lambda(2) = -2 the reactions are -2 and +2, equal and opposite.
    EXPECT_EQ(c.reaction(2).v(2), 2.0);
}

TEST(ConstraintEvaluation, DumpToTheLog) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    constraint_type c;
    // Code 10 has a single equation, so the dump is a heading, the type and one value line. It
    // needs no attached body.
    constraint::constraint_create(c, 10);
    c.geq(1) = 2.5;
    constraint::constraint_dump(c);
    const std::vector<std::string> lines = log.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], " ***CONSTRAINT DUMP BEGIN****");
    EXPECT_EQ(lines[1].find(" TYPE     : "), 3u);
    EXPECT_NE(lines[1].find("10"), std::string::npos);
    EXPECT_EQ(lines[2].find(" VALUE(S) : "), 3u);
    EXPECT_NE(lines[2].find("2.5"), std::string::npos);
}

// A type-100 record lends its residuals and gradient blocks to a user
// library, which writes them at each update, also after the list moved the record.
TEST(ConstraintUserLibrary, LibraryWritesThroughTheLentStorage) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    body_type b1, b2;
    synthetic_body(b1, 1);
    synthetic_body(b2, 2);
    structur_type s;
    structur::inc_constraint_array(s);
    {
        // The reference is confined to this block because the list grows later and moves the
        // record, which would leave it dangling.
        constraint_type& c = s.cstr(1);
        c.neq = 2;
        c.nbodies = 2;
        c.idll = 1;
        constraint::constraint_create(c, 100);
        c.body(1).b = &b1;
        c.body(2).b = &b2;
        c.node(1) = 2;
        c.node(2) = 3;
        constraint::constraint_initialise(c);
    }
    const std::intptr_t h = dll_utils::loaddll2(std::string(TARVIK_TEST_PLUGINS) + "/constraint_user.so");
    ASSERT_NE(h, 0);
    using init_proc = void(std::int64_t*, const std::int32_t*, const double*, const double*, const double*, double*,
                           double*, const char*, std::int64_t);
    using update_proc = void(std::int64_t*, const double*);
    auto* init = reinterpret_cast<init_proc*>(dll_utils::loadsymbol2(h, "constraint_init"));
    auto* update = reinterpret_cast<update_proc*>(dll_utils::loadsymbol2(h, "constraint_update"));
    ASSERT_NE(init, nullptr);
    ASSERT_NE(update, nullptr);
    std::int64_t slot = 0;
    // The text travels as a blank-filled buffer with its length as the last argument, not as a
    // null-terminated string.
    std::string user(256, ' ');
    double scratch = 0.0;
    {
        constraint_type& c = s.cstr(1);
        const std::int32_t general = 0;
        const double neq = c.neq, nb = c.nbodies, ne = c.nesys;
        // Index 0 is the general call: it hands over the three counts and lends the residuals. The
        // counts go as doubles because the signature takes them by double pointer, and scratch
        // fills the place where the later calls pass a gradient block.
        init(&slot, &general, &neq, &nb, &ne, c.geq.data(), &scratch, user.data(), 256);
        for (std::int32_t i = 1; i <= 2; ++i) {
            body_type& b = *c.body(i).b;
            // n and node live for one pass only, so a library that needs them later has to copy
            // them during the call; the state, rotation and gradient addresses stay valid.
            const double n = b.ntot, node = c.node(i);
            init(&slot, &i, &n, b.qall.data(), b.amat.data(), const_cast<double*>(&node), c.g(i).v.data(),
                 user.data(), 256);
        }
    }
    // Growing the list between init and update moves the record while the library holds the lent
    // addresses.
    for (int i = 0; i < 25; ++i) structur::inc_constraint_array(s);
    const double time = 1.5;
    // The update gets no arrays, only its slot and the time, so whatever it writes must go through
    // the addresses given to init.
    update(&slot, &time);
    const constraint_type& c = s.cstr(1);
    // The expected residuals are the time plus the equation number: 1.5 + 1 and 1.5 + 2.
    EXPECT_EQ(c.geq(1), 2.5);
    EXPECT_EQ(c.geq(2), 3.5);
    // Each gradient entry encodes its place as 100*body + 10*column + row, so a mixed-up block,
    // row or column would show: 132 here and 228 below.
    EXPECT_EQ(c.g(1).v(12, 2), 100.0 + 20.0 + 12.0);
    EXPECT_EQ(c.g(2).v(18, 1), 200.0 + 10.0 + 18.0);
    dll_utils::closedll(h);
}

// The library update runs only for an active record.
int update_calls = 0;
// Only counts its calls and writes nothing, so the test sees the decision to call and not its
// effects.
void count_update(std::int64_t*, double*) { ++update_calls; }

TEST(ConstraintUserLibrary, UpdateOnlyWhileActive) {
    body_type b;
    synthetic_body(b, 1);
    structur_type s;
    structur::inc_constraint_array(s);
    constraint_type& c = s.cstr(1);
    c.neq = 1;
    c.nbodies = 1;
    c.idll = 1;
    c.enable_at = 5.0;
    constraint::constraint_create(c, 100);
    c.body(1).b = &b;
    constraint::constraint_initialise(c);
    auto& dlls = topologi_constraint_dll::constraint_dlls;
    topologi_constraint_dll::constraint_dll_inc(dlls);
    // Entry 1 of the library list and the record refer to each other, through cstr_index here and
    // idll in the record.
    dlls(1).cstr_index = 1;
    dlls(1).update_proc = count_update;
    dlls(1).q0.allocate(1);
    dlls(1).q.allocate(1);
    dlls(1).q0(1).v.allocate(b.ntot);
    // With a zero reference the state passed to the library equals qall itself, which the last
    // check relies on.
    dlls(1).q0(1).v.fill(0.0);
    dlls(1).q(1).v.allocate(b.ntot);
    // The global pointer gives access to the structure holding the record. It points at a local
    // object, so it has to be cleared before the test ends.
    structure_typesnvars::gpstrc = &s;
    update_calls = 0;
    constraint::constraint_update_t(c, 1.0);
    EXPECT_EQ(update_calls, 0);
    // Time 6 lies past enable_at = 5, so the record becomes active and the library is called once
    // in that same update.
    constraint::constraint_update_t(c, 6.0);
    EXPECT_EQ(update_calls, 1);
    // The library reads the body's whole state on its reference.
    EXPECT_EQ(dlls(1).q(1).v(7), b.qall(7));
    structure_typesnvars::gpstrc = nullptr;
    // The library list is global; emptying it keeps this entry and its callback out of later
    // tests.
    dlls.deallocate();
}

}  // namespace
