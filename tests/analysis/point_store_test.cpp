// The per-point store: arrays of a point written to the run's scratch file and
// read back unchanged, the scratch file made safely and removed when the
// process ends, normally or on a fatal stop.
#include <sys/stat.h>
#include <unistd.h>

#include <complex>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/point_store_mod.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"

namespace {

namespace fs = std::filesystem;
using zcomplex = std::complex<double>;

// Counts by the start of the name, so other files in the folder, such as the plain file one test
// makes, do not add to the result.
int scratch_files_in(const fs::path& dir) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("tarvik2s_scratch_", 0) == 0) ++n;
    return n;
}

class PointStore : public ::testing::Test {
protected:
    // Each test gets a folder of its own, and the model path is pointed into it because the store
    // puts its scratch file beside the model. Any scratch file still open is dropped first, so
    // that the next write makes a new one in this folder.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tarvik_store_XXXXXX").string();
        // mkdtemp replaces the six X's in the string itself, so `pattern` holds the real folder
        // name only after this call.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        saved_wmx = system_data::wmxfile;
        system_data::wmxfile = (dir / "model.wmx").string();
        point_store_mod::remove_scratch();
        quenmarglobals::error_flag = false;
    }
    void TearDown() override {
        point_store_mod::remove_scratch();
        system_data::wmxfile = saved_wmx;
        system_data::opstate_mat.deallocate();
        quenmarglobals::error_flag = false;
        fs::remove_all(dir);
    }
    // Five n x n matrices of distinct values, shifted by `s`.
    static opstate_mat_type matrices(int n, double s) {
        // Each value encodes its matrix, row and column: with s = 0, entry (2, 3) of the second
        // matrix is 1000 + 20 + 3 + 0.125 = 1023.125. A swapped matrix or a transposed read
        // therefore shows up. The fractions used are exact in binary, which allows comparison
        // without a tolerance.
        opstate_mat_type m;
        int k = 0;
        for (auto* a : {&m.tm, &m.tc, &m.tcelas, &m.tk, &m.tkelas}) {
            a->allocate(n, n);
            for (int j = 1; j <= n; ++j)
                for (int i = 1; i <= n; ++i) (*a)(i, j) = s + 1000.0 * k + 10.0 * i + j + 0.125;
            ++k;
        }
        return m;
    }
    // Sizes are compared before elements, so a wrong shape ends the helper before anything is
    // indexed outside its bounds.
    static void expect_equal(const opstate_mat_type& a, const opstate_mat_type& b) {
        const farray<double, 2>* x[5] = {&a.tm, &a.tc, &a.tcelas, &a.tk, &a.tkelas};
        const farray<double, 2>* y[5] = {&b.tm, &b.tc, &b.tcelas, &b.tk, &b.tkelas};
        for (int k = 0; k < 5; ++k) {
            ASSERT_TRUE(y[k]->allocated());
            ASSERT_EQ(x[k]->size(1), y[k]->size(1));
            ASSERT_EQ(x[k]->size(2), y[k]->size(2));
            for (int j = 1; j <= x[k]->size(2); ++j)
                for (int i = 1; i <= x[k]->size(1); ++i) EXPECT_EQ((*x[k])(i, j), (*y[k])(i, j));
        }
    }
    fs::path dir;
    std::string saved_wmx;
};

TEST_F(PointStore, MatricesOfAPointComeBackUnchanged) {
    const opstate_mat_type a = matrices(5, 0.0);
    const opstate_mat_type b = matrices(5, 0.5);
    ASSERT_TRUE(point_store_mod::write_matrices(3, a));
    ASSERT_TRUE(point_store_mod::write_matrices(7, b));
    opstate_mat_type r;
    ASSERT_TRUE(point_store_mod::read_matrices(3, r));
    expect_equal(a, r);
    ASSERT_TRUE(point_store_mod::read_matrices(7, r));
    expect_equal(b, r);
    // Asking for a point that was never written is an ordinary answer of false, not an error, so
    // the flag stays clear.
    EXPECT_FALSE(point_store_mod::read_matrices(4, r));
    EXPECT_FALSE(quenmarglobals::error_flag);
}

// Point 5 is written after point 2, so a rewrite of point 2 that grew or moved would change the
// file size or damage point 5. Both are checked.
TEST_F(PointStore, APointWrittenAgainReplacesItsArraysInPlace) {
    ASSERT_TRUE(point_store_mod::write_matrices(2, matrices(4, 0.0)));
    ASSERT_TRUE(point_store_mod::write_matrices(5, matrices(4, 1.0)));
    const auto size = fs::file_size(point_store_mod::scratch_path);
    const opstate_mat_type c = matrices(4, 2.0);
    ASSERT_TRUE(point_store_mod::write_matrices(2, c));
    EXPECT_EQ(fs::file_size(point_store_mod::scratch_path), size);
    opstate_mat_type r;
    ASSERT_TRUE(point_store_mod::read_matrices(2, r));
    expect_equal(c, r);
    ASSERT_TRUE(point_store_mod::read_matrices(5, r));
    expect_equal(matrices(4, 1.0), r);
}

// The third index runs from 4 to 5, and a computation is stored under that index, not under its
// position in the array. Writing 5 before 4 shows that the order of writing is free. Entry (2, 3)
// of computation 5 is 5.2 - 3.02i.
TEST_F(PointStore, EigenvectorsOfAComputationComeBackUnchanged) {
    farray<zcomplex, 3> v;
    v.allocate(3, 3, bnd{4, 5});
    for (int c = 4; c <= 5; ++c)
        for (int k = 1; k <= 3; ++k)
            for (int r = 1; r <= 3; ++r) v(r, k, c) = zcomplex(c + 0.1 * r, -k - 0.01 * r);
    ASSERT_TRUE(point_store_mod::write_eigenvectors(5, v));
    ASSERT_TRUE(point_store_mod::write_eigenvectors(4, v));
    EXPECT_TRUE(point_store_mod::has_eigenvectors(5));
    farray<zcomplex, 2> r;
    ASSERT_TRUE(point_store_mod::read_eigenvectors(5, r));
    ASSERT_EQ(r.size(1), 3);
    ASSERT_EQ(r.size(2), 3);
    for (int k = 1; k <= 3; ++k)
        for (int i = 1; i <= 3; ++i) EXPECT_EQ(r(i, k), v(i, k, 5));
    point_store_mod::forget_eigenvectors();
    EXPECT_FALSE(point_store_mod::has_eigenvectors(4));
    EXPECT_FALSE(point_store_mod::read_eigenvectors(4, r));
}

TEST_F(PointStore, ScratchFileIsTheOwnersAloneInTheModelFolderAndRemoved) {
    ASSERT_TRUE(point_store_mod::write_matrices(1, matrices(2, 0.0)));
    // A copy is taken because the path is still needed after remove_scratch.
    const fs::path p = point_store_mod::scratch_path;
    EXPECT_EQ(p.parent_path(), dir);
    struct stat st {};
    // lstat does not follow a symbolic link, so the regular-file check holds for the path itself
    // and not for something it points to.
    ASSERT_EQ(::lstat(p.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    point_store_mod::remove_scratch();
    EXPECT_FALSE(fs::exists(p));
    EXPECT_EQ(scratch_files_in(dir), 0);
}

TEST_F(PointStore, TwoScratchFilesInOneFolderGetDifferentNames) {
    ASSERT_TRUE(point_store_mod::open_scratch(dir.string() + "/"));
    const std::string first = point_store_mod::scratch_path;
    // A second scratch file beside the first (another run in the same
    // folder) gets a name of its own.
    units::close(point_store_mod::scratch_unit);
    // Clearing the path and unit makes the store forget the first file while it stays on disk,
    // which stands for a second run starting in the same folder.
    point_store_mod::scratch_path.clear();
    point_store_mod::scratch_unit = 0;
    ASSERT_TRUE(point_store_mod::open_scratch(dir.string() + "/"));
    EXPECT_NE(point_store_mod::scratch_path, first);
    EXPECT_EQ(scratch_files_in(dir), 2);
    // The store now knows only the second file, so the first has to be removed by name.
    std::remove(first.c_str());
}

TEST_F(PointStore, RefusedWhereTheFileCannotBeMade) {
    EXPECT_FALSE(point_store_mod::open_scratch((dir / "no_such_folder").string() + "/"));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_TRUE(point_store_mod::scratch_path.empty());
    // A regular file where the folder should be.
    const fs::path f = dir / "plain";
    std::FILE* fp = std::fopen(f.c_str(), "w");
    ASSERT_NE(fp, nullptr);
    std::fclose(fp);
    // The flag is cleared between the two attempts, so the second check cannot pass on the error
    // left by the first.
    quenmarglobals::error_flag = false;
    EXPECT_FALSE(point_store_mod::open_scratch(f.string() + "/"));
    EXPECT_TRUE(quenmarglobals::error_flag);
    EXPECT_EQ(scratch_files_in(dir), 0);
}

// Moving to point 2 would normally write point 1 out and release it. Here the write cannot
// succeed, so the error flag is raised and point 1 stays allocated; releasing it anyway would lose
// the only copy of its values.
TEST_F(PointStore, AModelInAFolderThatCannotHoldTheFileKeepsItsMatricesInMemory) {
    system_data::wmxfile = (dir / "no_such_folder" / "model.wmx").string();
    system_data::ndofs = 3;
    system_data::opstate_mat.allocate(bnd{0, 2});
    point_store_mod::reset();
    auto& one = point_store_mod::point(1);
    one.tm(2, 2) = 7.0;
    point_store_mod::point(2);
    EXPECT_TRUE(quenmarglobals::error_flag);
    ASSERT_TRUE(system_data::opstate_mat(1).tm.allocated());
    EXPECT_EQ(point_store_mod::point(1).tm(2, 2), 7.0);
}

// Asking for another point writes out the one in memory, changes included, and releases its
// arrays. The caller makes no explicit write, and arrays of a point are to be fetched through
// point() again after such a switch.
TEST_F(PointStore, OnePointAtATimeStaysInMemory) {
    system_data::ndofs = 3;
    system_data::opstate_mat.allocate(bnd{0, 3});
    point_store_mod::reset();
    auto& one = point_store_mod::point(1);
    ASSERT_EQ(one.tm.size(1), 3);
    one.tm(1, 2) = 4.5;
    one.tkelas(3, 3) = -2.0;
    // The basis is optional: point() supplies the square matrices of size ndofs, while phi_mat
    // exists only for a point that was given one.
    one.phi_mat.allocate(3, 1);
    one.phi_mat(2, 1) = 1.5;
    auto& two = point_store_mod::point(2);
    two.tc(1, 1) = 9.0;
    EXPECT_FALSE(system_data::opstate_mat(1).tm.allocated());
    EXPECT_FALSE(system_data::opstate_mat(1).phi_mat.allocated());
    // The basis of the point before, as the mode tracking reads it, leaves
    // the point in memory as it is.
    farray<double, 2> phi;
    ASSERT_TRUE(point_store_mod::reduction_basis(1, phi));
    ASSERT_EQ(phi.size(1), 3);
    ASSERT_EQ(phi.size(2), 1);
    EXPECT_EQ(phi(2, 1), 1.5);
    EXPECT_EQ(point_store_mod::resident_point, 2);
    EXPECT_FALSE(point_store_mod::reduction_basis(3, phi));
    const auto& back = point_store_mod::point(1);
    EXPECT_EQ(back.tm(1, 2), 4.5);
    EXPECT_EQ(back.tkelas(3, 3), -2.0);
    EXPECT_EQ(back.phi_mat(2, 1), 1.5);
    EXPECT_EQ(point_store_mod::point(2).tc(1, 1), 9.0);
    // Point 2 never had a basis, so the one read back with point 1 must not remain with it after
    // the switch.
    EXPECT_FALSE(system_data::opstate_mat(2).phi_mat.allocated());
    EXPECT_FALSE(system_data::opstate_mat(1).tm.allocated());
    EXPECT_FALSE(quenmarglobals::error_flag);
}

using PointStoreDeathTest = PointStore;

TEST_F(PointStoreDeathTest, ScratchFileRemovedAtANormalEnd) {
    // The block runs in a child process, and the parent counts files in the shared folder once it
    // has ended. _Exit(3) skips the exit handlers and gives a code the test does not accept, so a
    // scratch file that was never made fails the test instead of passing as removed.
    EXPECT_EXIT(
        {
            point_store_mod::write_matrices(1, matrices(2, 0.0));
            if (scratch_files_in(dir) != 1) std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(scratch_files_in(dir), 0);
}

TEST_F(PointStoreDeathTest, ScratchFileRemovedWhenTheRunStopsOnAnError) {
    // log_error_c ends the process itself with code 1, so cleanup has to work on this path too,
    // without the caller reaching a normal return.
    EXPECT_EXIT(
        {
            point_store_mod::write_matrices(1, matrices(2, 0.0));
            if (scratch_files_in(dir) != 1) std::_Exit(3);
            logging::log_error_c("Fatal stop for the test");
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(scratch_files_in(dir), 0);
}

}  // namespace
