// The stable key sort and the vector sorts and uniform numbers built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "dlasrt2.h"
#include "imsl.h"
#include "imsl_sv.h"

namespace {

// One case for the key sort. Since the keys start as 1..n, key[i] ends as the 1-based place in d
// of the value now at i: {3, 1, 2} sorted ascending carries the keys to {2, 3, 1}.
struct sort_case {
    const char* id;
    std::vector<double> d;
    std::vector<double> sorted;
    std::vector<int> key;  // keys after the sort, starting from 1..n
};

TEST(Dlasrt2, SortsAndCarriesTheKeys) {
    const double nan = std::nan("");
    // Only the first letter of the direction counts, in either case. A NaN stays where it is and
    // no value crosses it: in {5, nan, 2, 1} the 5 remains first although smaller values follow,
    // and only 2 and 1 change places.
    const std::vector<sort_case> cases{
        {"I", {3, 1, 2}, {1, 2, 3}, {2, 3, 1}},
        {"D", {1, 2, 1}, {2, 1, 1}, {2, 1, 3}},  // equal values keep their order
        {"I", {2, 2, 2}, {2, 2, 2}, {1, 2, 3}},
        {"D", {2, 2, 2}, {2, 2, 2}, {1, 2, 3}},
        {"i", {3, 1, 2}, {1, 2, 3}, {2, 3, 1}},
        {"d", {1, 3, 2}, {3, 2, 1}, {2, 3, 1}},
        {"Decreasing", {1, 3, 2}, {3, 2, 1}, {2, 3, 1}},
        {"I", {0.0, -0.0, 0.0}, {0.0, -0.0, 0.0}, {1, 2, 3}},  // +0 and -0 compare equal
        {"I", {3, nan, 1, 2}, {3, nan, 1, 2}, {1, 2, 3, 4}},   // runs between NaNs sorted apart
        {"I", {5, nan, 2, 1}, {5, nan, 1, 2}, {1, 2, 4, 3}},
        {"I", {7}, {7}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " case of " + std::to_string(c.d.size()));
        std::vector<double> d = c.d;
        std::vector<int> key(d.size());
        std::iota(key.begin(), key.end(), 1);
        // A preset other than 0 shows that info is written on success as well.
        int info = 99;
        dlasrt2_(c.id, static_cast<int>(d.size()), d.data(), key.data(), info);
        EXPECT_EQ(info, 0);
        EXPECT_EQ(key, c.key);
        for (std::size_t i = 0; i < d.size(); ++i) {
            // NaN is unequal even to itself, so it needs its own test here.
            if (std::isnan(c.sorted[i])) {
                EXPECT_TRUE(std::isnan(d[i]));
            } else {
                EXPECT_EQ(d[i], c.sorted[i]);
                // 0.0 == -0.0 holds, so the comparison above would miss two zeros that swapped
                // places; the sign bit reveals it.
                EXPECT_EQ(std::signbit(d[i]), std::signbit(c.sorted[i]));
            }
            // D(i) is the input value D(KEY(i)).
            if (!std::isnan(d[i])) {
                EXPECT_EQ(d[i], c.d[key[i] - 1]);
            }
        }
    }
}

TEST(Dlasrt2, IsStableOnLongListsWithManyTies) {
    // Independent reference: the standard library's stable sort of (value, key).
    std::vector<double> d(500);
    // Just 11 distinct values, from -5 to 5, over 500 entries: each occurs 45 or 46 times, so a
    // sort that disturbs ties can hardly match the reference keys.
    for (int i = 0; i < 500; ++i) d[i] = static_cast<double>((i * 37) % 11) - 5.0;
    for (const char* id : {"I", "D"}) {
        std::vector<std::pair<double, int>> ref;
        for (int i = 0; i < 500; ++i) ref.emplace_back(d[i], i + 1);
        if (id[0] == 'I') {
            std::stable_sort(ref.begin(), ref.end(), [](auto& x, auto& y) { return x.first < y.first; });
        } else {
            // Descending needs its own comparison: reversing the ascending result would also
            // reverse the order of equal values.
            std::stable_sort(ref.begin(), ref.end(), [](auto& x, auto& y) { return x.first > y.first; });
        }
        std::vector<double> v = d;
        std::vector<int> key(500);
        std::iota(key.begin(), key.end(), 1);
        int info = -9;
        dlasrt2_(id, 500, v.data(), key.data(), info);
        ASSERT_EQ(info, 0);
        for (int i = 0; i < 500; ++i) {
            EXPECT_EQ(v[i], ref[i].first);
            EXPECT_EQ(key[i], ref[i].second);
        }
    }
}

TEST(Dlasrt2, RefusesABadDirectionOrCountAndTouchesNothing) {
    struct bad {
        const char* id;
        int n;
        int info;
        const char* arg;
    };
    // info is minus the number of the refused argument, and the printed message names that number.
    // "X" with -5 gives -1, so the direction is checked before the count; an empty direction is
    // refused as well.
    for (const bad& c : {bad{"X", -5, -1, " 1 "}, bad{"I", -1, -2, " 2 "}, bad{"", 3, -1, " 1 "}}) {
        SCOPED_TRACE(c.id);
        std::vector<double> d{3, 2, 1};
        std::vector<int> key{7, 8, 9};
        int info = 0;
        testing::internal::CaptureStdout();
        dlasrt2_(c.id, c.n, d.data(), key.data(), info);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(info, c.info);
        EXPECT_NE(out.find("DLASRT2"), std::string::npos) << out;
        EXPECT_NE(out.find(c.arg), std::string::npos) << out;
        EXPECT_EQ(d, (std::vector<double>{3, 2, 1}));
        EXPECT_EQ(key, (std::vector<int>{7, 8, 9}));
    }
}

TEST(Dlasrt2, EmptyAndSingleListsAreLeftAlone) {
    std::vector<double> d{4.0};
    // The 42 must survive because the sort only moves the keys it is given and does not number
    // them itself.
    std::vector<int> key{42};
    int info = 5;
    dlasrt2_("I", 0, d.data(), key.data(), info);
    EXPECT_EQ(info, 0);
    dlasrt2_("D", 1, d.data(), key.data(), info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(d[0], 4.0);
    EXPECT_EQ(key[0], 42);
}

TEST(ImslSv, DsvrgpSortsAscendingWithThePermutation) {
    const std::vector<double> ra{0.5, -1.0, 0.5};
    std::vector<double> rb(3, 0.0);
    // Unlike dlasrt2_, dsvrgp starts the permutation from 1..n on its own, so the result {2, 1, 3}
    // does not depend on these values. The two 0.5 entries keep their order, 1 before 3.
    std::vector<int> iperm{-7, 100, 3};  // whatever it holds has no influence
    imsl_error_transfer_ = 9;
    imsl_sv::dsvrgp(3, ra.data(), rb.data(), iperm.data());
    EXPECT_EQ(rb, (std::vector<double>{-1.0, 0.5, 0.5}));
    EXPECT_EQ(iperm, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(imsl::iercd(), 0);

    // In place, as the spectral damping uses it.
    std::vector<double> same{0.5, -1.0, 0.5};
    std::vector<int> p(3);
    // Input and output may be the same array.
    imsl_sv::dsvrgp(3, same.data(), same.data(), p.data());
    EXPECT_EQ(same, (std::vector<double>{-1.0, 0.5, 0.5}));
    EXPECT_EQ(p, (std::vector<int>{2, 1, 3}));
}

TEST(ImslSv, NegativeCountsAreRefusedThroughTheErrorCode) {
    std::vector<double> rb{1.0};
    std::vector<int> p{5};
    testing::internal::CaptureStdout();
    imsl_sv::dsvrgp(-1, rb.data(), rb.data(), p.data());
    // The same -2 that dlasrt2_ gives in info for a bad count arrives here through the global
    // error code.
    EXPECT_EQ(imsl::iercd(), -2);
    imsl_sv::dsvrgn(-1, rb.data(), rb.data());
    EXPECT_EQ(imsl::iercd(), -2);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("DLASRT2"), std::string::npos);
    // The trailing space matters: without it the text would also be found inside "DLASRT2", and
    // the message of dsvrgn would go unchecked.
    EXPECT_NE(out.find("DLASRT "), std::string::npos);
    EXPECT_EQ(rb[0], 1.0);
    EXPECT_EQ(p[0], 5);

    // Zero is a valid count, and this call must clear the -2 left by the refusals above.
    imsl_sv::dsvrgp(0, rb.data(), rb.data(), p.data());
    EXPECT_EQ(imsl::iercd(), 0);
}

TEST(ImslSv, DsvrgnSortsAscending) {
    const std::vector<double> ra{3.0, -2.0, 8.0, 0.0};
    std::vector<double> rb(4);
    imsl_error_transfer_ = 4;
    imsl_sv::dsvrgn(4, ra.data(), rb.data());
    EXPECT_EQ(rb, (std::vector<double>{-2.0, 0.0, 3.0, 8.0}));
    EXPECT_EQ(imsl::iercd(), 0);
}

TEST(ImslSv, UniformNumbersLieInTheUnitIntervalAndFollowTheSeed) {
    // -1 lies outside the unit interval, so an element that drnun fails to fill is caught by the
    // range check; a count of zero must leave all three alone.
    std::vector<double> r{-1.0, -1.0, -1.0};
    imsl_error_transfer_ = 6;
    imsl_sv::drnun(0, r.data());
    EXPECT_EQ(r, (std::vector<double>{-1.0, -1.0, -1.0}));
    imsl_sv::rnset(1234);
    imsl_sv::drnun(3, r.data());
    for (double v : r) {
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, 1.0);
    }
    std::vector<double> again(3);
    imsl_sv::rnset(1234);
    imsl_sv::drnun(3, again.data());
    // Setting the same seed again restarts the sequence, so the numbers agree exactly.
    EXPECT_EQ(r, again);
    // The preset 6 is still there: unlike the sorts, rnset and drnun leave the error code as it
    // was.
    EXPECT_EQ(imsl::iercd(), 6);
}

}  // namespace
