// Index sort: the permutation that orders positive integers by value, ties
// in reversed order of position.
#include <gtest/gtest.h>

#include <vector>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/modules/indexsort.h"
#include "tests/support/test_files.h"

namespace {

// Copies zero-based vector entries into a farray indexed from 1.
farray<int, 1> ints(const std::vector<int>& v) {
    farray<int, 1> a;
    a.allocate(static_cast<int>(v.size()));
    for (std::size_t k = 0; k < v.size(); ++k) a(static_cast<int>(k) + 1) = v[k];
    return a;
}

std::vector<int> sorted_positions(const std::vector<int>& vals) {
    const farray<int, 1> v = ints(vals);
    // The output starts as -9, which is no valid position, so an entry left unwritten shows in the
    // result.
    farray<int, 1> s = ints(std::vector<int>(vals.size(), -9));
    indexsort::indexsort_sort(static_cast<int>(vals.size()), v, s);
    EXPECT_EQ(v.size(1), static_cast<int>(vals.size()));
    for (std::size_t k = 0; k < vals.size(); ++k) EXPECT_EQ(v(static_cast<int>(k) + 1), vals[k]) << "value moved";
    std::vector<int> out;
    for (int k = 1; k <= s.size(1); ++k) out.push_back(s(k));
    return out;
}

TEST(IndexSort, OrdersByValueWithTiesReversed) {
    struct c {
        std::vector<int> vals, want;
    };
    // In the first case 1 stands at position 2, 2 at position 4, and the two 3s at positions 1 and
    // 3 come out as 3, 1, which gives 2, 4, 3, 1.
    for (const c& k : {c{{3, 1, 3, 2}, {2, 4, 3, 1}},
                       c{{5, 5, 5, 5, 5}, {5, 4, 3, 2, 1}},
                       c{{1, 2, 4, 7}, {1, 2, 3, 4}},
                       c{{9}, {1}},
                       c{{7, 6, 5, 4, 3, 2, 1}, {7, 6, 5, 4, 3, 2, 1}},
                       // Rows of a sparse matrix's entries as they were added.
                       c{{2, 1, 2, 3, 1, 3, 2}, {5, 2, 7, 3, 1, 6, 4}}}) {
        EXPECT_EQ(sorted_positions(k.vals), k.want);
    }
}

TEST(IndexSort, NothingToSortLeavesTheOutputAlone) {
    farray<int, 1> v = ints({4, 2});
    farray<int, 1> s = ints({-9, -9});
    // The count, not the array size, sets how much is sorted: with 0 both entries keep -9.
    indexsort::indexsort_sort(0, v, s);
    EXPECT_EQ(s(1), -9);
    EXPECT_EQ(s(2), -9);
}

TEST(IndexSort, RefusesAValueBelowOne) {
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    // The flag is global, so it is cleared before the call and again after the check; otherwise
    // the refusal would leak into later tests.
    quenmarglobals::error_flag = false;
    farray<int, 1> v = ints({2, 0, 1});
    farray<int, 1> s = ints({-9, -9, -9});
    indexsort::indexsort_sort(3, v, s);
    EXPECT_TRUE(quenmarglobals::error_flag);
    quenmarglobals::error_flag = false;
    EXPECT_TRUE(log.has("value below 1 at position")) << log.text();
    // The 0 sits at position 2, yet position 1 is not written either: a refusal leaves the whole
    // output alone.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(s(k), -9);
}

}  // namespace
