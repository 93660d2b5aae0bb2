// Sparse matrices: the coordinate list, its conversion to compressed rows
// with the insertion map, look-ups, the dense builder, sub-matrices, dense
// copies and stream files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "model/modules/sparsemat.h"
#include "tests/model/topologi/structure_test_support.h"

namespace {

using test_support::scratch_dir;

// The length is passed in because an array can be longer than the part in use.
std::vector<int> ints(const farray<int, 1>& a, int n) {
    std::vector<int> v;
    for (int i = 1; i <= n; ++i) v.push_back(a(i));
    return v;
}

// Appends the entries in the order given and leaves the matrix as a coordinate list; tests that
// need compressed rows convert it themselves. A negative capacity means exactly as many places as
// there are entries.
sparsemat_type from_entries(int nrows, int ncols, const std::vector<std::tuple<int, int, double>>& entries,
                            int capacity = -1) {
    sparsemat_type m;
    sparsemat::sparsemat_initialise(m, nrows, ncols, capacity < 0 ? static_cast<int>(entries.size()) : capacity);
    for (const auto& [r, c, v] : entries) sparsemat::sparsemat_add_element(m, r, c, v);
    return m;
}

// ---- Coordinate list and compressed rows -------------------------------------------------

TEST(SparseMatrix, ConversionOfEntriesOutOfRowOrder) {
    sparsemat_type m = from_entries(3, 3, {{3, 1, 31.0}, {1, 2, 12.0}, {2, 2, 22.0}, {1, 1, 11.0}});
    sparsemat::sparsemat_make_csr3(m);
    // Entries are sorted by row, then by column. vindex holds where each row starts plus a closing
    // value one past the last entry: row 1 is at 1 and 2, row 2 at 3, row 3 at 4, end at 5.
    EXPECT_EQ(ints(m.rindex, 4), (std::vector<int>{1, 1, 2, 3}));
    EXPECT_EQ(ints(m.cindex, 4), (std::vector<int>{1, 2, 2, 1}));
    EXPECT_EQ(ints(m.vindex, 4), (std::vector<int>{1, 3, 4, 5}));
    // uindex maps the order of appending to the sorted place: (3, 1) was appended first and ends
    // in place 4, while (1, 1) was appended last and ends in place 1.
    EXPECT_EQ(ints(m.uindex, 4), (std::vector<int>{4, 2, 3, 1}));
    EXPECT_EQ(m.vals(1), 11.0);
    EXPECT_EQ(m.vals(4), 31.0);
}

TEST(SparseMatrix, InsertionMapFindsEveryAppendedEntry) {
    // A scrambled pattern with a duplicate and an empty row (row 4).
    std::vector<std::tuple<int, int, double>> entries;
    for (int k = 0; k < 40; ++k) {
        // The row repeats every 6 steps and the column every 9, so k and k + 18 hit the same
        // position. The term 0.001 k keeps their values apart: (1, 1) receives 101.0, 101.018 and
        // 101.036.
        const int r = 1 + (k * 7) % 6, c = 1 + (k * 11) % 9;
        if (r == 4) continue;
        entries.emplace_back(r, c, 100.0 * r + c + 0.001 * k);
    }
    // The loop never produces (2, 5), so these two are the only entries there and the look-up at
    // the end has a known answer.
    entries.emplace_back(2, 5, -1.0);
    entries.emplace_back(2, 5, -2.0);
    sparsemat_type m = from_entries(6, 9, entries);
    sparsemat::sparsemat_make_csr3(m);
    const int n = static_cast<int>(entries.size());
    for (int k = 1; k <= n; ++k) {
        const auto& [r, c, v] = entries[static_cast<std::size_t>(k - 1)];
        // Since every value is different, comparing values as well as positions proves that the
        // map finds the very entry appended, even among duplicates.
        const int p = m.uindex(k);
        EXPECT_EQ(m.rindex(p), r);
        EXPECT_EQ(m.cindex(p), c);
        EXPECT_EQ(m.vals(p), v);
    }
    for (int i = 1; i <= 6; ++i)
        for (int p = m.vindex(i); p < m.vindex(i + 1); ++p) {
            EXPECT_EQ(m.rindex(p), i);
            if (p > m.vindex(i)) {
                // Equal neighbours are allowed because duplicates are kept side by side, not added
                // together.
                EXPECT_LE(m.cindex(p - 1), m.cindex(p));
            }
        }
    // An empty row is one whose start equals the start of the next row.
    EXPECT_EQ(m.vindex(4), m.vindex(5));
    EXPECT_EQ(m.vindex(7), n + 1);
    // Out of row order: the two entries at (2, 5) come out reversed.
    double v = 0.0;
    // The look-up returns the first match in the row. After the reversal that is the entry
    // appended last.
    EXPECT_TRUE(sparsemat::sparsemat_get_element(m, 2, 5, v));
    EXPECT_EQ(v, -2.0);
}

// Rows and columns already ascend, so the map is the identity and the duplicates at (1, 3) keep
// their order. The look-up therefore finds 2.0, the one appended first, unlike in the scrambled
// case.
TEST(SparseMatrix, EntriesInOrderAreNotMoved) {
    sparsemat_type m = from_entries(3, 3, {{1, 1, 1.0}, {1, 3, 2.0}, {1, 3, 3.0}, {3, 2, 4.0}});
    sparsemat::sparsemat_make_csr3(m);
    EXPECT_EQ(ints(m.uindex, 4), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(ints(m.vindex, 4), (std::vector<int>{1, 4, 4, 5}));
    double v = 0.0;
    EXPECT_TRUE(sparsemat::sparsemat_get_element(m, 1, 3, v));
    EXPECT_EQ(v, 2.0);
    // A missing entry is reported by the return value, and v is set to 0.0 instead of keeping the
    // 2.0 from the call before.
    EXPECT_FALSE(sparsemat::sparsemat_get_element(m, 2, 2, v));
    EXPECT_EQ(v, 0.0);
}

TEST(SparseMatrix, EmptyMatrixAndCapacityZero) {
    sparsemat_type m;
    // With capacity 0 the entry arrays stay unallocated, but the row starts are still made, one
    // more than there are rows. Conversion and look-up must cope without entry arrays.
    sparsemat::sparsemat_initialise(m, 3, 3, 0);
    EXPECT_FALSE(m.vals.allocated());
    EXPECT_FALSE(m.uindex.allocated());
    ASSERT_EQ(m.vindex.size(1), 4);
    sparsemat::sparsemat_make_csr3(m);
    EXPECT_EQ(ints(m.vindex, 4), (std::vector<int>{1, 1, 1, 1}));
    // Starting from 5.0 shows that a failed look-up overwrites its output.
    double v = 5.0;
    EXPECT_FALSE(sparsemat::sparsemat_get_element(m, 2, 1, v));
    EXPECT_EQ(v, 0.0);
    // Appending to it starts the entry arrays with one row's worth.
    sparsemat::sparsemat_add_element(m, 2, 1, 7.0);
    EXPECT_EQ(m.maxelem, 3);
    EXPECT_EQ(m.nelem, 1);
}

TEST(SparseMatrix, FullRecordGrowsByOneRowsWorth) {
    // Four rows and five columns tell the growth step apart: a full record grows by the number of
    // columns, from 5 to 10 places.
    sparsemat_type m = from_entries(4, 5, {{4, 1, 1.0}, {3, 2, 2.0}, {2, 3, 3.0}, {1, 4, 4.0}, {1, 5, 5.0}}, 5);
    EXPECT_EQ(m.maxelem, 5);
    sparsemat::sparsemat_add_element(m, 2, 2, 6.0);
    EXPECT_EQ(m.maxelem, 10);
    EXPECT_EQ(m.vals.size(1), 10);
    EXPECT_EQ(m.nelem, 6);
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(m.vals(k), static_cast<double>(k));
        // Growing must carry the old entries over. Before conversion the map is simply the order
        // of appending.
        EXPECT_EQ(m.uindex(k), k);
    }
}

TEST(SparseMatrix, TriangleStorageMirrorsTheLookUp) {
    // The two mirrored positions hold different values, which a symmetric matrix would not have,
    // so the result shows which one was read.
    sparsemat_type m = from_entries(3, 3, {{3, 1, 31.0}, {1, 3, 13.0}});
    sparsemat::sparsemat_make_csr3(m);
    double v = 0.0;
    // With 'L' a request above the diagonal is answered from below it, so (1, 3) reads (3, 1). 'U'
    // does the reverse, and 'G' reads the position as asked.
    m.storage = 'L';
    EXPECT_TRUE(sparsemat::sparsemat_get_element(m, 1, 3, v));
    EXPECT_EQ(v, 31.0);
    m.storage = 'U';
    EXPECT_TRUE(sparsemat::sparsemat_get_element(m, 3, 1, v));
    EXPECT_EQ(v, 13.0);
    m.storage = 'G';
    EXPECT_TRUE(sparsemat::sparsemat_get_element(m, 3, 1, v));
    EXPECT_EQ(v, 31.0);
}

TEST(SparseMatrix, DenseBuilderSkipsZerosOnly) {
    farray<double, 2> a;
    a.allocate(2, 3);
    a(1, 1) = 0.0;
    // Negative zero compares equal to zero and is dropped, while NaN compares unequal and is
    // stored. The elements not set here must count as zeros, or nelem would exceed 2.
    a(1, 2) = -0.0;
    a(1, 3) = std::numeric_limits<double>::quiet_NaN();
    a(2, 1) = 4.0;
    sparsemat_type m;
    sparsemat::sparsemat_define(m, 2, 3, a);
    ASSERT_EQ(m.nelem, 2);
    EXPECT_TRUE(std::isnan(m.vals(1)));
    EXPECT_EQ(m.cindex(1), 3);
    EXPECT_EQ(m.vals(2), 4.0);
    // The builder goes row by row and leaves finished compressed rows, so no conversion call is
    // needed.
    EXPECT_EQ(ints(m.vindex, 3), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ints(m.uindex, 2), (std::vector<int>{1, 2}));
}

TEST(SparseMatrix, DeleteKeepsTheCounts) {
    sparsemat_type m = from_entries(3, 3, {{1, 1, 1.0}});
    sparsemat::sparsemat_make_dense(m);
    sparsemat::sparsemat_delete(m);
    EXPECT_FALSE(m.vals.allocated());
    EXPECT_FALSE(m.rindex.allocated());
    EXPECT_FALSE(m.vindex.allocated());
    EXPECT_FALSE(m.cindex.allocated());
    EXPECT_FALSE(m.uindex.allocated());
    EXPECT_FALSE(m.d.allocated());
    // The counts survive a delete, so nelem alone does not tell whether entries can be read;
    // allocated() does.
    EXPECT_EQ(m.nelem, 1);
    EXPECT_EQ(m.nrows, 3);
}

// ---- Sub-matrices and dense copies --------------------------------------------------------

farray<int, 1> list(const std::vector<int>& v) {
    farray<int, 1> a;
    a.allocate(static_cast<int>(v.size()));
    for (std::size_t i = 0; i < v.size(); ++i) a(static_cast<int>(i) + 1) = v[i];
    return a;
}

std::vector<std::tuple<int, int, double>> entries_of(const sparsemat_type& m) {
    std::vector<std::tuple<int, int, double>> out;
    // Runs to nelem, not to the capacity, so spare places are left out.
    for (int k = 1; k <= m.nelem; ++k) out.emplace_back(m.rindex(k), m.cindex(k), m.vals(k));
    return out;
}

using entry_list = std::vector<std::tuple<int, int, double>>;

TEST(SparseSubmatrix, GeneralPathCopiesTheSelectedEntries) {
    // 3 x 4 with an explicit zero at (2, 4) and (1, 2) stored twice.
    sparsemat_type src = from_entries(3, 4, {{1, 2, 12.0}, {1, 2, 120.0}, {2, 1, 21.0}, {2, 4, 0.0}, {3, 3, 33.0}});
    sparsemat::sparsemat_make_csr3(src);
    sparsemat_type r;
    // Result row 1 is source row 2, whose explicit zero at column 4 goes to column 3. Result row 2
    // is source row 1, where both duplicates at column 2 are copied. Result row 3 repeats source
    // row 2, so a repeated row is filled each time. The entry at (3, 3) is not selected.
    sparsemat::sparsemat_submatrix(src, 3, list({2, 1, 2}), 3, list({4, 2, 4}), r);
    EXPECT_EQ(r.nrows, 3);
    EXPECT_EQ(r.ncols, 3);
    // Column 4 listed twice: only its later position receives it.
    EXPECT_EQ(entries_of(r), (entry_list{{1, 3, 0.0}, {2, 2, 12.0}, {2, 2, 120.0}, {3, 3, 0.0}}));

    sparsemat_type none;
    // An empty row list is valid and gives a matrix of 0 rows and 2 columns.
    sparsemat::sparsemat_submatrix(src, 0, list({}), 2, list({1, 2}), none);
    EXPECT_EQ(none.nelem, 0);
    EXPECT_EQ(none.nrows, 0);
    EXPECT_EQ(none.ncols, 2);
}

TEST(SparseSubmatrix, TrianglePathMirrorsTheStoredTriangle) {
    sparsemat_type src = from_entries(3, 3, {{1, 1, 1.0}, {1, 2, 5.0}, {1, 2, 6.0}, {2, 3, 0.0}});
    sparsemat::sparsemat_make_csr3(src);
    src.storage = 'U';
    sparsemat_type r;
    // Position (2, 1) is not stored and is read from (1, 2). Only the first of the two duplicates
    // there is taken, whereas the general path copies both. The result is marked 'G' because a
    // selection of rows and columns need not be a triangle.
    sparsemat::sparsemat_submatrix(src, 1, list({2}), 1, list({1}), r);
    EXPECT_EQ(entries_of(r), (entry_list{{1, 1, 5.0}}));
    EXPECT_EQ(r.storage, 'G');
    sparsemat_type both;
    // (3, 2) is read from (2, 3), which holds the stored zero. (2, 2) is stored nowhere, so the
    // second result row stays empty.
    sparsemat::sparsemat_submatrix(src, 2, list({3, 2}), 2, list({2, 2}), both);
    // Column listed twice: both result columns get it; the zero is copied.
    EXPECT_EQ(entries_of(both), (entry_list{{1, 1, 0.0}, {1, 2, 0.0}}));
}

TEST(SparseSubmatrix, IndexOutsideTheSourceStops) {
    sparsemat_type src = from_entries(2, 2, {{1, 1, 1.0}});
    sparsemat::sparsemat_make_csr3(src);
    sparsemat_type r;
    EXPECT_EXIT(sparsemat::sparsemat_submatrix(src, 1, list({3}), 1, list({1}), r), ::testing::ExitedWithCode(1),
                "Sub-matrix row outside the sparse matrix");
}

TEST(SparseDense, CopyAssignsTheEntriesInOrder) {
    sparsemat_type m = from_entries(2, 3, {{2, 3, 1.0}, {2, 3, 2.0}, {1, 1, 3.0}});
    // The dense copy works on the unconverted list. Duplicates overwrite one another, so (2, 3)
    // ends as 2.0, not the sum 3.0. A look-up takes the first duplicate instead, so the two can
    // disagree.
    sparsemat::sparsemat_make_dense(m);
    ASSERT_EQ(m.d.size(1), 2);
    ASSERT_EQ(m.d.size(2), 3);
    EXPECT_EQ(m.d(2, 3), 2.0);
    EXPECT_EQ(m.d(1, 1), 3.0);
    EXPECT_EQ(m.d(1, 2), 0.0);
    sparsemat_type empty;
    sparsemat::sparsemat_initialise(empty, 2, 2, 0);
    // The entry arrays are not allocated here, so the copy must not touch them and still has to
    // return a matrix of zeros.
    sparsemat::sparsemat_make_dense(empty);
    for (int j = 1; j <= 2; ++j)
        for (int i = 1; i <= 2; ++i) EXPECT_EQ(empty.d(i, j), 0.0);
}

// ---- Stream files ------------------------------------------------------------------------

std::string bytes_of(const std::string& path) {
    // Binary mode keeps the bytes as they are; text mode could translate line ends on some
    // platforms.
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

template <class T>
void put(std::string& s, T x) {
    // Appending each number's bytes singly avoids the padding a struct would bring. The bytes
    // follow the machine's own order.
    char b[sizeof(T)];
    std::memcpy(b, &x, sizeof(T));
    s.append(b, sizeof(T));
}

class SparseStream : public ::testing::Test {
protected:
    scratch_dir dir;
};

TEST_F(SparseStream, FileOfThreeRowsAndFiveEntries) {
    sparsemat_type m = from_entries(3, 4, {{3, 4, 0.5}, {1, 1, 1.5}, {2, 3, 2.5}, {1, 4, -3.0}, {3, 1, 4.0}});
    sparsemat::sparsemat_make_csr3(m);
    m.flag = true;
    const std::string path = dir.file("m.bin");
    // The blanks at the end of the name must be dropped, since the file is read back under the
    // name without them.
    sparsemat::sparsemat_save(m, path + "   ");
    const std::string got = bytes_of(path);
    // The header takes 1 + 5 x 4 = 21 bytes, the values 40, the row and column numbers 20 each,
    // and the four row starts 16, which makes 117.
    ASSERT_EQ(got.size(), 117u);
    std::string expect = "G";
    // A true flag is written as -1 in four bytes, not as 1.
    put<std::int32_t>(expect, -1);
    for (std::int32_t v : {3, 4, 5, 5}) put(expect, v);
    EXPECT_EQ(expect.size(), 21u);
    for (int k = 1; k <= 5; ++k) put(expect, m.vals(k));
    EXPECT_EQ(expect.size(), 61u);
    for (int k = 1; k <= 5; ++k) put<std::int32_t>(expect, m.rindex(k));
    EXPECT_EQ(expect.size(), 81u);
    for (int k = 1; k <= 5; ++k) put<std::int32_t>(expect, m.cindex(k));
    EXPECT_EQ(expect.size(), 101u);
    for (int k = 1; k <= 4; ++k) put<std::int32_t>(expect, m.vindex(k));
    EXPECT_EQ(got, expect);
    EXPECT_EQ(ints(m.vindex, 4), (std::vector<int>{1, 3, 4, 6}));

    sparsemat_type back;
    sparsemat::sparsemat_load(back, path);
    EXPECT_EQ(back.storage, 'G');
    EXPECT_TRUE(back.flag);
    EXPECT_EQ(back.nrows, 3);
    EXPECT_EQ(back.ncols, 4);
    EXPECT_EQ(back.nelem, 5);
    EXPECT_EQ(back.maxelem, 5);
    // The loaded matrix is usable for look-ups at once, without a conversion, because the row
    // starts come from the file. The insertion map is not among the bytes written.
    EXPECT_EQ(entries_of(back), entries_of(m));
    EXPECT_EQ(ints(back.vindex, 4), ints(m.vindex, 4));
    double v = 0.0;
    EXPECT_TRUE(sparsemat::sparsemat_get_element(back, 1, 4, v));
    EXPECT_EQ(v, -3.0);
}

TEST_F(SparseStream, LoadTakesTheEntryCountAsCapacity) {
    // The record has room for 50 entries but holds 2. The spare places are not restored: the
    // loaded arrays are sized to the 2 entries.
    sparsemat_type m = from_entries(2, 2, {{1, 1, 1.0}, {2, 2, 2.0}}, 50);
    sparsemat::sparsemat_make_csr3(m);
    const std::string path = dir.file("cap.bin");
    sparsemat::sparsemat_save(m, path);
    sparsemat_type back;
    sparsemat::sparsemat_load(back, path);
    EXPECT_EQ(back.maxelem, 2);
    EXPECT_EQ(back.vals.size(1), 2);
    EXPECT_EQ(back.uindex.size(1), 2);
}

TEST_F(SparseStream, SaveReplacesALongerFile) {
    const std::string path = dir.write("old.bin", std::string(1000, 'x'));
    sparsemat_type m = from_entries(1, 1, {{1, 1, 1.0}});
    sparsemat::sparsemat_make_csr3(m);
    sparsemat::sparsemat_save(m, path);
    // The whole old content has to go. A matrix of one entry needs 21 + 8 + 4 + 4 + 8 = 45 bytes,
    // and anything left of the 1000 would show in the size.
    EXPECT_EQ(std::filesystem::file_size(path), 25u + 16u + 4u);
}

TEST_F(SparseStream, FillReadsLargeArraysInPiecesAndKeepsTheRest) {
    for (int n : {20000, 20001, 40000}) {
        sparsemat_type m;
        sparsemat::sparsemat_initialise(m, n, 1, n);
        for (int k = 1; k <= n; ++k) sparsemat::sparsemat_add_element(m, k, 1, 0.5 * k);
        sparsemat::sparsemat_make_csr3(m);
        m.storage = 'U';
        const std::string path = dir.file("big.bin");
        sparsemat::sparsemat_save(m, path);

        sparsemat_type target;
        // The target is larger than the file in rows and capacity, and its values are preset to
        // -1.0, so the part that the fill must not touch can be recognised.
        sparsemat::sparsemat_initialise(target, n + 5, 3, n + 10);
        for (int k = 1; k <= n + 10; ++k) target.vals(k) = -1.0;
        sparsemat::sparsemat_fill(target, path);
        EXPECT_EQ(target.storage, 'U');
        EXPECT_EQ(target.nelem, n);
        // The fill takes storage and entry count from the file but keeps the target's own shape
        // and capacity.
        EXPECT_EQ(target.nrows, n + 5);
        EXPECT_EQ(target.ncols, 3);
        EXPECT_EQ(target.maxelem, n + 10);
        // One flag gathers all comparisons, so a fault gives one message for each n, not
        // thousands.
        bool same = true;
        for (int k = 1; k <= n; ++k)
            same = same && target.vals(k) == 0.5 * k && target.rindex(k) == k && target.cindex(k) == 1;
        for (int k = 1; k <= n + 1; ++k) same = same && target.vindex(k) == k;
        EXPECT_TRUE(same) << n;
        EXPECT_EQ(target.vals(n + 1), -1.0);
        // Only n + 1 row starts are read; the next keeps its initial 1. Row n + 1 therefore runs
        // from n + 1 to below 1, which makes a loop over it empty.
        EXPECT_EQ(target.vindex(n + 2), 1);
    }
}

TEST_F(SparseStream, DamagedOrMissingFilesStop) {
    sparsemat_type m = from_entries(3, 4, {{1, 1, 1.0}, {2, 2, 2.0}, {3, 3, 3.0}});
    sparsemat::sparsemat_make_csr3(m);
    const std::string path = dir.file("ok.bin");
    sparsemat::sparsemat_save(m, path);
    const std::string whole = bytes_of(path);
    const std::string missing = dir.file("missing.bin");
    // The cut file has a whole header but lacks the last three bytes of its arrays. The 10 bytes
    // of the next file end inside the 21-byte header.
    const std::string cut = dir.write("cut.bin", whole.substr(0, whole.size() - 3));
    const std::string header = dir.write("header.bin", whole.substr(0, 10));
    std::string negative = whole;
    const std::int32_t minus = -4;
    // Byte 13 comes after the storage letter, the flag and the two dimensions, so -4 replaces the
    // next count.
    std::memcpy(negative.data() + 13, &minus, 4);
    const std::string neg = dir.write("neg.bin", negative);

    sparsemat_type r;
    EXPECT_EXIT(sparsemat::sparsemat_load(r, missing), ::testing::ExitedWithCode(1), "missing.bin");
    // A failed read must not leave an empty file behind, which a later run could mistake for a
    // damaged one.
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EXIT(sparsemat::sparsemat_fill(r, missing), ::testing::ExitedWithCode(1), "missing.bin");
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EXIT(sparsemat::sparsemat_load(r, cut), ::testing::ExitedWithCode(1), "shorter than its header");
    EXPECT_EXIT(sparsemat::sparsemat_load(r, header), ::testing::ExitedWithCode(1), "shorter than its header");
    EXPECT_EXIT(sparsemat::sparsemat_load(r, neg), ::testing::ExitedWithCode(1), "negative counts");
    // A record too small for the file's entries or rows.
    sparsemat_type small;
    // Each limit is tested alone: this record has enough rows but only 2 places for 3 entries,
    // while the next has places to spare but only 2 rows for 3.
    sparsemat::sparsemat_initialise(small, 3, 4, 2);
    EXPECT_EXIT(sparsemat::sparsemat_fill(small, path), ::testing::ExitedWithCode(1), "more entries or rows");
    sparsemat_type few_rows;
    sparsemat::sparsemat_initialise(few_rows, 2, 4, 10);
    EXPECT_EXIT(sparsemat::sparsemat_fill(few_rows, path), ::testing::ExitedWithCode(1), "more entries or rows");
}

}  // namespace
