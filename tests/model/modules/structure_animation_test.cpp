// The structure animation file: header, first step record and the step
// records after it, read back byte by byte against a layout built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model/general/global_vars.h"
#include "model/modules/esys.h"
#include "model/modules/structur.h"
#include "tests/model/modules/structure_rig.h"
#include "tests/support/test_files.h"
#include "utils/io/units.h"

namespace {

// Expected bytes, appended item by item in native order.
struct bytes {
    std::vector<unsigned char> b;
    void put(const void* p, std::size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        b.insert(b.end(), c, c + n);
    }
    void i(int v) { put(&v, 4); }
    void d(double v) { put(&v, 8); }
    void s(const std::string& t) { put(t.data(), t.size()); }
};

std::vector<unsigned char> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The visual procedure of the test system: mode 2 fills three header
// values, mode 1 two values that count the calls.
int visual_calls = 0;
void visual(std::int64_t*, int* mode, double* v) {
    if (*mode == 2) {
        v[0] = 1.5;
        v[1] = 2.5;
        v[2] = 3.5;
    } else {
        ++visual_calls;
        v[0] = visual_calls;
        v[1] = -visual_calls;
    }
}

class Animation : public ::testing::Test {
protected:
    void SetUp() override {
        global_vars::global_vars_init();
        global_vars::global.esys_in_animation = true;
        structure_typesnvars::animationpoints = 4;
        visual_calls = 0;
        esys::nesys = 2;
        esys::esyss.allocate(2);
        esys::esyss(1).filename = "sys.so   ";
        esys::esyss(1).proc_name_visual = "draw";
        esys::esyss(1).proc_visual = &visual;
        esys::esyss(1).nvis = 2;
        esys::esyss(1).nvis_init = 3;
        esys::esyss(2).nvis = 4;  // no visual procedure: left out
        structure_rig::add_bodies(s, 1, 2);
        body_type& b = s.body(1);
        b.qall(1) = 1.0;
        b.qall(2) = 2.0;
        b.qall(3) = 3.0;
        b.euler = utils::vec4{0.5, 0.5, 0.5, 0.5};  // 120 degrees about (1,1,1)
        body::body_transformations_t(b, false);
        // The second node moved by (0.01, 0.02, 0.03) in frame axes.
        b.q(1) = 0.01;
        b.q(2) = 0.02;
        b.q(3) = 0.03;
    }
    void TearDown() override {
        esys::nesys = 0;
        esys::esyss.deallocate();
        if (structure_typesnvars::fid_animation != 0) units::close(structure_typesnvars::fid_animation);
        structure_typesnvars::fid_animation = 0;
    }
    structur_type s;
    test_support::scratch_dir dir;
};

TEST_F(Animation, HeaderAndStepRecordsReadBack) {
    const std::string path = dir.file("anim/sub/run.bin");
    const body_type& b = s.body(1);
    structur::structure_animation_header(s, path + "   ");

    bytes e;
    e.d(body::newmark.deltat);
    e.i(2);  // elements
    e.i(4);  // points per element
    e.i(1);  // bodies
    for (int k = 1; k <= 3; ++k) e.d(b.qall(k));
    e.i(2);
    for (int el = 1; el <= 2; ++el)
        for (int p = 0; p < 4; ++p) {
            const double x[3] = {0.0, 0.0, (el - 1) + p / 3.0};  // unit elements along frame z
            for (double v : x) e.d(v);
            // The frame turned 120 degrees about (1,1,1) maps z to x.
            e.d(b.qall(1) + x[2]);
            e.d(b.qall(2));
            e.d(b.qall(3));
        }
    e.s(std::string("ESYS\0", 5));
    e.i(1);
    e.s(std::string("sys.so\0\n", 8));
    e.s(std::string("draw\0\n", 6));
    e.i(3);
    e.d(1.5);
    e.d(2.5);
    e.d(3.5);
    e.i(2);
    const std::size_t header = e.b.size();

    units::flush(structure_typesnvars::fid_animation);
    std::vector<unsigned char> got = read_file(path);
    ASSERT_EQ(got.size(), header + 56 + 2 * 4 * 24 + 16);
    // The header byte by byte; the points in body and global axes to rounding.
    for (std::size_t k = 0; k < 44; ++k) ASSERT_EQ(got[k], e.b[k]) << k;
    for (int p = 0; p < 8; ++p)
        for (int c = 0; c < 6; ++c) {
            double g, x;
            std::memcpy(&g, &got[44 + 48 * p + 8 * c], 8);
            std::memcpy(&x, &e.b[44 + 48 * p + 8 * c], 8);
            EXPECT_NEAR(g, x, 1e-14) << p << " " << c;
        }
    for (std::size_t k = 44 + 8 * 48; k < header; ++k) ASSERT_EQ(got[k], e.b[k]) << k;

    // The first step record: the displacement at node 1 is 0 and reaches the
    // node's motion at the end of element 1; element 2 starts there.
    auto real_at = [&](std::size_t pos) {
        double v;
        std::memcpy(&v, &got[pos], 8);
        return v;
    };
    std::size_t pos = header;
    for (int k = 1; k <= 4; ++k, pos += 8) EXPECT_EQ(real_at(pos), b.euler(k));
    for (int k = 1; k <= 3; ++k, pos += 8) EXPECT_EQ(real_at(pos), b.qall(k));
    const double node2[3] = {0.01, 0.02, 0.03};
    for (int c = 0; c < 3; ++c) EXPECT_EQ(real_at(pos + 8 * c), 0.0);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(real_at(pos + 3 * 24 + 8 * c), node2[c], 1e-14);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(real_at(pos + 4 * 24 + 8 * c), node2[c], 1e-14);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(real_at(pos + 7 * 24 + 8 * c), 0.0, 1e-14);
    pos += 8 * 24;
    EXPECT_EQ(real_at(pos), 1.0);
    EXPECT_EQ(real_at(pos + 8), -1.0);

    // Every later record has the same size; the visual values follow.
    structur::structure_animation_write(s);
    units::flush(structure_typesnvars::fid_animation);
    got = read_file(path);
    ASSERT_EQ(got.size(), header + 2 * (56 + 2 * 4 * 24 + 16));
    EXPECT_EQ(real_at(got.size() - 16), 2.0);
    EXPECT_EQ(real_at(got.size() - 8), -2.0);
}

// An existing longer file is cut to what is written.
TEST_F(Animation, ExistingFileIsReplaced) {
    const std::string path = dir.write("old.bin", std::string(5000, 'x'));
    structure_typesnvars::animationpoints = 1;
    global_vars::global.esys_in_animation = false;
    structur::structure_animation_header(s, path);
    units::flush(structure_typesnvars::fid_animation);
    // Header: 8 + 3*4 + 24 + 4 + 2 points of 48; step: 56 + 2 points of 24.
    EXPECT_EQ(read_file(path).size(), 8u + 12u + 28u + 96u + 56u + 48u);
}

TEST_F(Animation, WithoutBodiesOnlyTheSystems) {
    structur_type empty;
    const std::string path = dir.file("empty.bin");
    structur::structure_animation_header(empty, path);
    units::flush(structure_typesnvars::fid_animation);
    // 8 + 3*4, tag and count, the system block, then its two step values.
    EXPECT_EQ(read_file(path).size(), 20u + 9u + 8u + 6u + 4u + 24u + 4u + 16u);
}

// A write that fails (a full device) ends the run.
TEST_F(Animation, FailedWriteEndsTheRun) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device";
    structure_typesnvars::animationpoints = 200;
    EXPECT_EXIT(structur::structure_animation_header(s, "/dev/full"), ::testing::ExitedWithCode(1),
                "Error writing animation file");
}

TEST_F(Animation, OpenFailureEndsTheRun) {
    const std::string path = dir.file("folder");
    std::filesystem::create_directory(path);
    EXPECT_EXIT(structur::structure_animation_header(s, path), ::testing::ExitedWithCode(1),
                "Error opening animation file " + path);
}

}  // namespace
