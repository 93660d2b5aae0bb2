// The user-library constraint: set-up through a recording library, the
// update, and the failures of loading.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "model/modules/constraint.h"
#include "model/modules/esys.h"
#include "model/topologi/topologi_constraint.h"
#include "model/topologi/topologi_constraint_dll.h"
#include "structure_build_support.h"
#include "utils/io/dll_utils.h"

namespace {

using recorded_calls_proc = int (*)(std::int32_t*, double*, double*, const double**, std::int64_t**);
using recorded_user_proc = const char* (*)();
using recorded_updates_proc = int (*)(double*);
using recorder_reset_proc = void (*)();

// A library that notes the arguments it is called with. Its symbols are cast to the pointer types
// above, and the compiler cannot check those casts, so the types must be kept in step with the
// library by hand.
const std::string recorder = std::string(TARVIK_TEST_PLUGINS) + "/constraint_recorder.so";

// Main body "tower" (5 nodes: two bodies of two elements, no joint between
// them here) and one external system "sys" of four states.
class ConstraintDll : public structure_build::structure_fixture {
protected:
    // The external systems and the list of library constraints are globals, so they are filled
    // here for each test. The bodies must be split before the set-up can bind nodes to them.
    void SetUp() override {
        structure_fixture::SetUp();
        structure_build::add_main_body(input(), "tower", structure_build::z_points(5), 2);
        split();
        // Leaves the library constraint as the only one, so that it becomes constraint 1.
        input().constraint->nctr_fix1 = 0;
        esys::esyss.allocate(1);
        esys::nesys = 1;
        esys_type& es = esys::esyss(1);
        es.name = "sys";
        es.ndof = 4;
        es.qall.allocate(4);
        es.qall.fill(0.0);
        es.data_slot = 77;
        auto& dlls = topologi_constraint_dll::constraint_dlls;
        // Adds the entry that the reference below binds to, so it has to come first.
        topologi_constraint_dll::constraint_dll_inc(dlls);
        constraint_dll_type& r = dlls(1);
        r.filename = recorder;
        r.neq = 2;
        r.nbodies = 2;
        r.nesys = 1;
        r.mbdy_names.allocate(2);
        r.mbdy_nodes.allocate(2);
        r.mbdy_names(1) = "tower";
        r.mbdy_nodes(1) = 3;  // the junction: the earlier body's last node
        r.mbdy_names(2) = "tower";
        r.mbdy_nodes(2) = -1;  // "last"
        r.esys_names.allocate(1);
        r.esys_nodes.allocate(1);
        r.esys_names(1) = "sys";
        r.esys_nodes(1) = 5;
        r.user = " abc ";
        r.enable_at = 1.0;
        // The library keeps its recordings between tests, so they are cleared here. The set-up
        // loads the same file and gets the same instance, which is why h can later read what was
        // recorded.
        h = dll_utils::loaddll2(recorder);
        reinterpret_cast<recorder_reset_proc>(dll_utils::loadsymbol2(h, "recorder_reset"))();
    }
    void TearDown() override {
        esys::esyss.deallocate();
        esys::nesys = 0;
        // The global pointer was set to the fixture's own structure and must not outlive it.
        structure_typesnvars::gpstrc = nullptr;
        structure_fixture::TearDown();
    }
    void setup() { topologi_constraint::constraint_init(strc, *input().constraint); }
    constraint_dll_type& rec() { return topologi_constraint_dll::constraint_dlls(1); }
    std::intptr_t h = 0;
};

TEST_F(ConstraintDll, SetUpHandsTheLibraryItsStorage) {
    structure_test::captured_log log(dir);
    setup();
    ASSERT_EQ(strc.ncstr, 1);
    const constraint_type& c = strc.cstr(1);
    EXPECT_EQ(c.type, 100);
    EXPECT_EQ(c.idll, 1);
    EXPECT_EQ(rec().cstr_index, 1);
    EXPECT_EQ(c.enable_at, 1.0);
    // The -1 for "last" has been replaced by the node count of the tower.
    EXPECT_EQ(rec().mbdy_nodes(2), 5);
    EXPECT_EQ(c.body(1).b, &strc.body(1));
    EXPECT_EQ(c.body(2).b, &strc.body(2));
    EXPECT_EQ(c.esys(1).e, &esys::esyss(1));
    // Nodes are stored as numbers within the body: main-body node 5 is node 3 of the second body.
    // The external system follows the bodies, so its node comes third.
    EXPECT_EQ(c.node(1), 3);
    EXPECT_EQ(c.node(2), 3);
    EXPECT_EQ(c.node(3), 5);
    // One row per state of the external system and one column per equation.
    EXPECT_EQ(c.g(3).v.size(1), 4);
    EXPECT_EQ(c.g(3).v.size(2), 2);
    EXPECT_TRUE(log.has(" Succes opening external DLL " + recorder));

    // The reference state: node k+1 of a body at its place in the body frame.
    const body_type& b1 = strc.body(1);
    // A body of two elements has 6 + 6 x 2 = 18 coordinates. Node k+1 starts at 6k + 1 with its
    // position, so its z is at 6k + 3: 9 for the second node and 15 for the third.
    const farray<double, 1>& q0 = rec().q0(1).v;
    ASSERT_EQ(q0.size(1), b1.ntot);
    EXPECT_EQ(q0(9), 1.0);
    EXPECT_EQ(q0(15), 2.0);
    EXPECT_EQ(q0(7) + q0(8) + q0(10), 0.0);
    for (int j = 1; j <= 6; ++j) EXPECT_EQ(rec().q(1).v(j), b1.qall(j));
    EXPECT_EQ(rec().q(1).v(15), 2.0);

    std::int32_t sel[16];
    double a3[16], node[16];
    const double* a4[16];
    std::int64_t* slot[16];
    auto calls = reinterpret_cast<recorded_calls_proc>(dll_utils::loadsymbol2(h, "recorded_calls"));
    // One opening call, one for each of the two bodies and one for the external system, which is
    // told apart by its negative selector. The bodies report their number of coordinates, the
    // system its 4 states.
    ASSERT_EQ(calls(sel, a3, node, a4, slot), 4);
    const std::int32_t sels[] = {0, 1, 2, -1};
    const double counts[] = {2.0, static_cast<double>(b1.ntot), static_cast<double>(strc.body(2).ntot), 4.0};
    const double nodes[] = {1.0, 3.0, 3.0, 5.0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sel[i], sels[i]) << i;
        EXPECT_EQ(a3[i], counts[i]) << i;
        EXPECT_EQ(node[i], nodes[i]) << i;
        // The body calls share the slot of the constraint, while the external system passes its
        // own.
        EXPECT_EQ(slot[i], i < 3 ? &rec().data_slot : &esys::esyss(1).data_slot) << i;
    }
    // The library receives the address of the storage, not a copy. The arrays must therefore stay
    // where they are after the set-up, or the library would read stale memory.
    EXPECT_EQ(a4[1], rec().q(1).v.data());
    EXPECT_EQ(a4[3], esys::esyss(1).qall.data());
    const std::string user = reinterpret_cast<recorded_user_proc>(dll_utils::loadsymbol2(h, "recorded_user"))();
    // The text is handed over at a fixed length of 256, here 5 characters and 251 blanks.
    EXPECT_EQ(user, " abc " + std::string(251, ' '));

    // The update: only while active, with the whole body state on its reference.
    structure_typesnvars::gpstrc = &strc;
    strc.body(1).qall(15) = 0.5;
    auto updates = reinterpret_cast<recorded_updates_proc>(dll_utils::loadsymbol2(h, "recorded_updates"));
    double t = 0.0;
    // Time 0.5 lies before enable_at = 1.0, so the library is not called. At 1.5 it is, after the
    // state has been refreshed to 2.0 + 0.5 = 2.5.
    constraint::constraint_update_t(strc.cstr(1), 0.5);
    EXPECT_EQ(updates(&t), 0);
    constraint::constraint_update_t(strc.cstr(1), 1.5);
    EXPECT_EQ(updates(&t), 1);
    EXPECT_EQ(t, 1.5);
    EXPECT_EQ(rec().q(1).v(15), 2.5);
}

// The set-up stops at its first failure, so one fault is put right before the next is made. Each
// stop happens in its own run, but the changes to rec() carry over.
TEST_F(ConstraintDll, FailuresOfTheSetUpEndTheRun) {
    rec().esys_names(1) = "other";
    EXPECT_STRUCTURE_STOP(setup(), "*** ERROR *** External system of the dll constraint not found, name: other");
    rec().esys_names(1) = "sys";
    rec().filename = "nowhere_constraint.so";
    EXPECT_STRUCTURE_STOP(setup(), "DLL load failed with warning",
                          " *** ERROR *** DLL nowhere_constraint.so could not be loaded - error!");
    rec().filename = recorder;
    // Symbol names are matched with case: the library has init, not Init.
    rec().init_name = "Init";
    EXPECT_STRUCTURE_STOP(setup(), "Symbol not found in dll: Init",
                          " *** ERROR *** The DLL subroutineInit could not be loaded - error!");
    rec().init_name = "init";
    rec().update_name = "step";
    EXPECT_STRUCTURE_STOP(setup(), " *** ERROR *** The DLL subroutinestep could not be loaded - error!");
}

// More equations than the coordinates the constraint binds are refused
// before anything is sized from them: the two bodies of two elements have
// 6 + 6 x 2 = 18 coordinates each, the external system 4, 40 in all (a count
// of 2147483647 used to size the equation vector and end in std::bad_alloc).
TEST_F(ConstraintDll, EquationsBeyondTheBoundCoordinatesAreRefused) {
    // 41 is the smallest count that is refused, and 2147483647 the largest a 32-bit int can hold.
    for (const int neq : {41, 2147483647}) {
        rec().neq = neq;
        EXPECT_STRUCTURE_STOP(setup(), "*** ERROR *** The dll constraint " + recorder + " has neq " +
                                           std::to_string(neq) +
                                           " equations, more than the 40 coordinates of its 2 bodies and 1 external "
                                           "systems");
    }
}

}  // namespace
