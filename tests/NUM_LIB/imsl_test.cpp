// The numerical library's process-wide error code, IERCD and ERSET.
#include "imsl.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <vector>

#include "imsl_ls.h"
#include "imsl_sv.h"

namespace {

TEST(ImslErrorCode, IsZeroWhenTheProcessStarts) {
    // A fresh process: the death-test child re-runs this test from the start.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT({ std::exit(imsl::iercd() == 0 ? 0 : 3); }, testing::ExitedWithCode(0), "");
}

TEST(ImslErrorCode, IsOneExportedDefinition) {
    void* sym = dlsym(RTLD_DEFAULT, "imsl_error_transfer_");
    ASSERT_NE(sym, nullptr);
    EXPECT_EQ(sym, static_cast<void*>(&imsl_error_transfer_));
}

TEST(ImslErrorCode, ErsetPrintsItsLineAndSetsOne) {
    imsl_error_transfer_ = 0;
    int a = 7, b = 8, c = 9;
    testing::internal::CaptureStdout();
    imsl::erset(a, b, c);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " ERSET not implemented, ignored\n");
    EXPECT_EQ(imsl::iercd(), 1);
    EXPECT_EQ(imsl::iercd(), 1);  // reading does not reset
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 8);
    EXPECT_EQ(c, 9);
}

TEST(ImslErrorCode, RoutinesThatDoNotTouchItLeaveTheLastFailure) {
    // A singular system: the first zero pivot is at position 2.
    const int n = 2;
    const std::vector<double> a{1.0, 2.0, 2.0, 4.0};
    const std::vector<double> rhs{1.0, 1.0};
    std::vector<double> x(2, 0.0);
    imsl_ls::dlslrg(n, a.data(), n, rhs.data(), 1, x.data());
    ASSERT_EQ(imsl::iercd(), 2);

    imsl_sv::rnset(5);
    EXPECT_EQ(imsl::iercd(), 2);

    // A successful singular value decomposition leaves the code alone.
    const int nra = 2, nca = 2;
    const std::vector<double> m{3.0, 0.0, 0.0, 1.0};
    std::vector<double> s(2), u(4), v(4);
    int irank = -1;
    imsl_ls::dlsvrr(nra, nca, m.data(), nra, 0, 1e-10, irank, s.data(), u.data(), nra, v.data(), nca);
    EXPECT_EQ(irank, 2);
    EXPECT_EQ(imsl::iercd(), 2);
}

TEST(ImslErrorCode, InvalidLeadingDimensionGivesTheArgumentPosition) {
    // The LU factorisation's fourth argument is the leading dimension.
    const int n = 3;
    const std::vector<double> a(9, 1.0);
    std::vector<double> fac(9, 0.0);
    std::vector<int> ipvt(3);
    testing::internal::CaptureStdout();
    imsl_ls::dlftrg(n, a.data(), n, fac.data(), 2, ipvt.data());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(imsl::iercd(), -4);
}

}  // namespace
