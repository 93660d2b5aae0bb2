#include <gtest/gtest.h>

#include <string>

#include "tests/model/dll/dll_test_support.h"
#include "model/aerodrag/aerodrag_typesnvars.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/dispatch/dll_calls.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/modules/force_data.h"
#include "model/modules/structur.h"
#include "model/multibodyproto.h"
#include "model/soil/soil_typesnvars.h"
#include "model/windturb/user_wind_dll.h"
#include "tests/model/topologi/structure_build_support.h"
#include "tests/support/host_model.h"

namespace {

using namespace dll_test;

// A host of the model library: an empty structure, the simulation block and
// a dll block read from a model file of the test's own, then the time loop.
class DllTimeLoop : public ::testing::Test {
protected:
    state_guard state;
    scratch_dir dir;
    // No rotor, drag, hydrodynamic or soil object, user wind library or force
    // element: the structure is empty.
    set_aside<rotor_list_type*> rotors{aeroload_typesnvars::rotors_gl};
    loads_aside loads;

    void SetUp() override {
        reset();
        if (auto r = probe<void (*)()>("tarvik_echo", "probe_reset")) r();
        if (auto r = probe<void (*)()>("tarvik_echo", "probe_reset_init")) r();
    }
    void TearDown() override { reset(); }
    static void reset() {
        structure_test::reset_structure();
        multibodyproto::strc = structur_type{};
        body_typesnvars::bodies = vec_view_t<body_type>{};
        structure_typesnvars::gpstrc = nullptr;
        multibodyproto::bsimulate = true;
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        body::newmark = body::newmark_type{};
        body::newmark_initialise(body::newmark);
        body::solver_var = body::solver_var_type{};
        esys::esyss = farray<esys_type, 1>{};
        esys::nesys = 0;
    }
    // Reads the blocks of the model file the way a host does: the simulation
    // block and the dll block go to their readers.
    void read_model(const std::string& text) {
        test_support::read_host_blocks(dir.write("host.wmx", text), [](const std::string& block, masterfile_type*& mf) {
            if (block == "dll") dll_calls::dll_input(mf);
        });
    }
};

// The echo library is handed the simulation time and a constant every third
// step (0.06 s at a time step of 0.02 s): at 0.02, 0.08, 0.14 and 0.20 s.
// It returns them; the first drives the quake acceleration, the second is
// printed.
TEST_F(DllTimeLoop, EchoLibraryDrivesGeneralActions) {
    const std::string model =
        "begin simulation ;\n  time_stop 0.2 ;\n  begin newmark ;\n    deltat 0.02 ;\n  end newmark ;\nend simulation ;\n"
        "begin dll ;\n  begin tarvik_dll ;\n    name echo ;\n    filename " + plugin("tarvik_echo") + " ;\n"
        "    dll_subroutine echo ;\n    deltat 0.06 ;\n    arraysizes 2 2 ;\n"
        "    begin output ;\n      general time ;\n      general constant 2.5 ;\n    end output ;\n"
        "    begin actions ;\n      general quake 1 ;\n      general printvar ;\n    end actions ;\n"
        "  end tarvik_dll ;\nend dll ;\nexit ;\n";
    captured_log log(dir);
    read_model(model);
    ASSERT_EQ(dll_vars::dll_info_all.count, 1);
    const tarvik_dll_type& d = *dll_vars::dll_info_all.dll_info(1).tarvik_dll;
    EXPECT_EQ(d.output->nsensor, 2);
    EXPECT_EQ(d.input->actions.count, 2);
    EXPECT_EQ(global_vars::global.deltat, 0.02);

    // The library pass of the driver's post-initialisation (the model has no
    // rotor, wind or force element to set up).
    dll_calls::call_dll_init_all();
    EXPECT_EQ(d.nstep, 3);
    multibodyproto::simulate();
    EXPECT_EQ(global_vars::global.timestep_nr, 10);
    EXPECT_EQ(probe<int (*)()>("tarvik_echo", "probe_calls")(), 4);
    // The last call was at 0.20 s, handed over in single precision.
    EXPECT_EQ(global_vars::global.quake(1), static_cast<double>(static_cast<float>(0.2)));
    EXPECT_EQ(log.count("local_test_var = 2.50000000000000"), 4);
    EXPECT_EQ(log.count("echo call "), 4);
    EXPECT_TRUE(log.has("echo call 4"));
    EXPECT_TRUE(log.has("Closing of external tarvik DLL"));
    EXPECT_EQ(d.dll_handle, 0);
}

}  // namespace
