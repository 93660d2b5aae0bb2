// The demonstration routine of the HDF5 time-series format writes a file of
// a fixed name into the current folder, so it is kept out of the model
// library's exported interface; this program compiles the format module in
// and runs the routine in a scratch folder of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "model/genout/gtsdf/gtsdf.h"
#include "model/genout/gtsdf/hl_hdf5.h"
#include "tests/support/test_files.h"

namespace {

TEST(GtsdfDemo, WritesTheFileWithItsGroupInTheCurrentFolder) {
    test_support::scratch_dir dir;
    const std::filesystem::path here = std::filesystem::current_path();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    gtsdf::test();
    gtsdf::test();  // an existing file is replaced
    ASSERT_EQ(chdir(here.c_str()), 0);

    const std::string file = dir.file("groupf.h5");
    ASSERT_TRUE(std::filesystem::exists(file));
    const hid_t f = hl_hdf5::h5_open_file(file);
    ASSERT_GE(f, 0);
    const hid_t g = hl_hdf5::h5_open_group(f, "MyGroup");
    EXPECT_GE(g, 0);
    hl_hdf5::h5_close_group(g);
    // The library stays usable after the demonstration.
    EXPECT_EQ(hl_hdf5::hdferr, 0);
    hl_hdf5::h5_close_file(f);
}

}  // namespace
