// A host of its own runs a small model through the time loop with HDF5
// time-series outputs: a coded file in blocks, a 64-bit file in a window and
// a 64-bit file without a last step, closed when the run ends. The files are
// read back through the format's reader and checked against the closed form.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "genout_test_support.h"
#include "model/general/global_vars.h"
#include "model/dispatch/genout_calls.h"
#include "model/genout/gtsdf/gtsdf.h"
#include "model/genout/gtsdf/hl_hdf5.h"
#include "model/modules/body.h"
#include "model/modules/esys.h"
#include "model/multibodyproto.h"
#include "tests/model/topologi/structure_build_support.h"
#include "tests/support/host_model.h"
#include "utils/utils/string_utils.h"

namespace {

using genout_test::captured_log;
using genout_test::open_model;
using genout_test::scratch_dir;

const double pi = 3.141592653589793;

std::string trimmed(const std::string& s) { return std::string(stringutils::trim_trailing_blanks(s)); }

class GtsdfEndToEnd : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override {
        reset();
        quenmarglobals::error_flag = false;
    }
    void reset() {
        structure_test::reset_structure();
        multibodyproto::strc = structur_type{};
        structure_typesnvars::gpstrc = nullptr;
        multibodyproto::bsimulate = true;
        global_vars::global = global_vars::global_type{};
        global_vars::global_vars_init();
        body::newmark = body::newmark_type{};
        body::solver_var = body::solver_var_type{};
        esys::esyss = farray<esys_type, 1>{};
        esys::nesys = 0;
        genout_typesnvars::gloutputs = output_list_type{};
    }
    // The host's reader: the simulation block and each output block.
    void read_model(const std::string& path) {
        test_support::read_host_blocks(path);
    }
    // Rows of each block of a file.
    static std::vector<int> block_rows(const std::string& file) {
        std::vector<int> rows;
        const hid_t f = hl_hdf5::h5_open_file(file);
        const int n = hl_hdf5::h5_read_int_att(f, "no_blocks", 0);
        for (int k = 0; k < n; ++k) {
            char name[16];
            std::snprintf(name, sizeof name, "block%04d", k);
            const hid_t g = hl_hdf5::h5_open_group(f, name);
            int r = 0, c = 0;
            hl_hdf5::h5_get_ds_size(g, "data", r, c);
            rows.push_back(r);
            hl_hdf5::h5_close_group(g);
        }
        hl_hdf5::h5_close_file(f);
        return rows;
    }
    scratch_dir dir;
};

TEST_F(GtsdfEndToEnd, SimulationWritesHdf5TimeSeries) {
    const std::string res = dir.file("res");
    const std::string model =
        "begin simulation;\n"
        "  time_stop 1.0;\n"
        "  begin newmark;\n"
        "    deltat 0.01;\n"
        "  end newmark;\n"
        "end simulation;\n"
        "begin output;\n"
        "  filename " + res + "/hdf/coded;\n"
        "  data_format gtsdf;\n"
        "  buffer 20;\n"
        "  deltat 0.02;\n"
        "  general time;\n"
        "  general harmonic 2.0 0.5 1.0 $calc(*2=+1) $name(Harmonic x2+1);\n"
        "  general constant 3.5 $unit(kN);\n"
        "end output;\n"
        "begin output;\n"
        "  filename " + res + "/hdf/double;\n"
        "  data_format gtsdf64;\n"
        "  time 0.2 0.6;\n"
        "  general time;\n"
        "  general harmonic 2.0 0.5 1.0;\n"
        "end output;\n"
        "begin output;\n"
        "  filename " + res + "/open_end;\n"
        "  data_format gtsdf64;\n"
        "  time 0 0.004;\n"
        "  general time;\n"
        "  general constant 1.5;\n"
        "end output;\n"
        "exit;\n";
    const std::string path = dir.write("e2e.wmx", model);
    {
        captured_log log(dir);
        read_model(path);
        ASSERT_EQ(genout_typesnvars::gloutputs.count, 3);
        EXPECT_EQ(genout_typesnvars::gloutputs.output(3).last_step, 0);
        body::newmark_initialise(body::newmark);
        genout_calls::init_output();
        multibodyproto::simulate();
        EXPECT_EQ(global_vars::global.timestep_nr, 100);
        EXPECT_EQ(log.count("*** ERROR"), 0);
    }
    farray<double, 1> t;
    farray<double, 2> data;
    farray<std::string, 1> names, units;

    // Coded: rows every second step from step 2 to 100 (50 rows) in blocks of
    // 20; 4 sin(pi t) + 3 within half a coding step of a block (its values
    // span at most 8), the constant exactly.
    const std::string coded = res + "/hdf/coded.hdf5";
    EXPECT_EQ(block_rows(coded), (std::vector<int>{20, 20, 10}));
    gtsdf::gtsdf_load(coded, t, data, nullptr, nullptr, &names, &units);
    ASSERT_EQ(data.size(1), 50);
    ASSERT_EQ(data.size(2), 2);
    EXPECT_EQ(trimmed(names(1)), "Harmonic x2+1");
    EXPECT_EQ(trimmed(units(2)), "kN");
    for (int j = 1; j <= 50; ++j) {
        const double tj = 0.02 * j;
        EXPECT_NEAR(t(j), tj, 1e-12) << j;
        EXPECT_NEAR(data(j, 1), 4.0 * std::sin(pi * tj) + 3.0, 0.5 * 8.0 / 65534 + 1e-9) << j;
        EXPECT_EQ(data(j, 2), 3.5) << j;
    }

    // 64-bit in the window 0.2 to 0.6 s: steps 21 to 60 in one block.
    const std::string dbl = res + "/hdf/double.hdf5";
    EXPECT_EQ(block_rows(dbl), (std::vector<int>{40}));
    gtsdf::gtsdf_load(dbl, t, data);
    ASSERT_EQ(data.size(1), 40);
    ASSERT_EQ(data.size(2), 1);
    for (int j = 1; j <= 40; ++j) {
        const double tj = 0.01 * (20 + j);
        EXPECT_NEAR(t(j), tj, 1e-12) << j;
        EXPECT_NEAR(data(j, 1), 2.0 * std::sin(pi * tj) + 1.0, 1e-12) << j;
    }

    // No last step: every step, written when the run ends.
    gtsdf::gtsdf_load(res + "/open_end.hdf5", t, data);
    ASSERT_EQ(data.size(1), 100);
    EXPECT_EQ(data(100, 1), 1.5);
    EXPECT_NEAR(t(100), 1.0, 1e-12);
}

}  // namespace
