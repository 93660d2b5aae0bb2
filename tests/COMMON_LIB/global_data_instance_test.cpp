// The module variables exist once in a process: the common library's own code
// and a program linked with it reach the same storage.
#include <gtest/gtest.h>

#include "constants.h"
#include "global_data_addresses.h"
#include "model_data.h"
#include "quenmarglobals.h"
#include "result_data.h"
#include "system_data.h"

// Compares addresses and not values: two separate copies of a variable would both hold the same
// initial value and pass a value check, but they cannot share an address.
TEST(GlobalDataInstance, LibraryAndProgramSeeTheSameVariables) {
    struct {
        const char* name;
        // A pointer to const void lets variables of unrelated types share one table.
        const void* here;
    } const cases[] = {
        {"quenmarglobals::error_flag", &quenmarglobals::error_flag},
        {"quenmarglobals::textversion", &quenmarglobals::textversion},
        {"constants::pi", &constants::pi},
        {"constants::raddeg", &constants::raddeg},
        {"constants::i_3", &constants::i_3},
        {"model_data::substructure", &model_data::substructure},
        {"model_data::nopstate", &model_data::nopstate},
        {"model_data::pi_pitch_controller", &model_data::pi_pitch_controller},
        {"result_data::nmodes", &result_data::nmodes},
        {"result_data::modalfreq", &result_data::modalfreq},
        {"system_data::wmxfile", &system_data::wmxfile},
        {"system_data::nblades", &system_data::nblades},
        {"system_data::steady_state_convergence_limits", &system_data::steady_state_convergence_limits},
        {"system_data::opstate_mat", &system_data::opstate_mat},
        {"system_data::amat", &system_data::amat},
    };
    for (const auto& c : cases) EXPECT_EQ(global_data_addresses::address_of(c.name), c.here) << c.name;
    // An unknown name gives null. A misspelt name in the table above therefore fails, since the
    // address beside it is never null.
    EXPECT_EQ(global_data_addresses::address_of("system_data::no_such_variable"), nullptr);
}

TEST(GlobalDataInstance, WritesThroughTheLibraryAreSeenByTheProgram) {
    // The lookup returns an untyped address, so the cast must name the variable's exact declared
    // type; the compiler cannot check it.
    auto* nblades = static_cast<int*>(global_data_addresses::address_of("system_data::nblades"));
    auto* substructure = static_cast<farray<model_substructure_type, 1>*>(
        global_data_addresses::address_of("model_data::substructure"));
    auto* error_flag = static_cast<bool*>(global_data_addresses::address_of("quenmarglobals::error_flag"));
    // ASSERT leaves the test at once, before a null pointer is dereferenced below.
    ASSERT_NE(nblades, nullptr);
    ASSERT_NE(substructure, nullptr);
    ASSERT_NE(error_flag, nullptr);

    *nblades = 2;
    // Allocates elements 1 to 3, so index 3 is the last one.
    substructure->allocate(3);
    (*substructure)(3).nbodies = 4;
    EXPECT_EQ(system_data::nblades, 2);
    ASSERT_TRUE(model_data::substructure.allocated());
    EXPECT_EQ(model_data::substructure(3).nbodies, 4);

    // Now the other direction: the program writes and the library's address reads.
    quenmarglobals::error_flag = true;
    EXPECT_TRUE(*error_flag);

    // Puts back the load-time values for tests that run later in the same process.
    quenmarglobals::error_flag = false;
    model_data::substructure.deallocate();
    system_data::nblades = 3;
    EXPECT_FALSE(substructure->allocated());
    EXPECT_EQ(*nblades, 3);
}
