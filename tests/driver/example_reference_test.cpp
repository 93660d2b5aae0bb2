// The comparison of result files with a stored reference: what passes (sums
// taken in another order, a last written digit on a rounding boundary) and
// what does not (a changed value, a changed text, a line more or less).
#include <gtest/gtest.h>

#include "example_reference_checks.h"

namespace {

using example_reference::differences;
using example_reference::read_field;

TEST(ExampleReference, FieldsAndTheirLastDigit) {
    const auto e = read_field("-0.123456E+03");
    ASSERT_TRUE(e.number);
    EXPECT_FALSE(e.integer);
    EXPECT_DOUBLE_EQ(e.value, -123.456);
    EXPECT_DOUBLE_EQ(e.last_digit, 1e-3);
    // A three-digit exponent is written without its letter.
    const auto small = read_field("0.250000-100");
    ASSERT_TRUE(small.number);
    EXPECT_DOUBLE_EQ(small.value, 0.25e-100);
    EXPECT_DOUBLE_EQ(small.last_digit, 1e-106);
    const auto f = read_field("12.50");
    ASSERT_TRUE(f.number);
    EXPECT_DOUBLE_EQ(f.last_digit, 1e-2);
    EXPECT_TRUE(read_field("22").integer);
    for (const char* text : {"Wind", "[m/s]", "#", "1.2.3", "E+03", "-", "12a", "nrel5mw_1_at_1.361m.pcs"})
        EXPECT_FALSE(read_field(text).number) << text;
}

TEST(ExampleReference, SumsInAnotherOrderPass) {
    const std::string ref = "# Wind [m/s]   1   2\n"
                            "  4.0000000000000000  1.0000000000000000  -250.00000000000000\n"
                            "  5.0000000000000000  2.0000000000000002  -300.00000000000000\n";
    // Changes within 1e-9 of the column's largest magnitude (2 in column 2,
    // 300 in column 3), though larger than 1e-9 of the value itself.
    const std::string fresh = "# Wind [m/s]   1   2\n"
                              "  4.0000000000000000  1.0000000015000000  -250.00000002000000\n"
                              "  5.0000000000000000  2.0000000000000000  -300.00000000000000\n";
    EXPECT_TRUE(differences(ref, fresh, 1e-9).empty());
    // The same change is too large for a tighter tolerance.
    EXPECT_EQ(differences(ref, fresh, 1e-10).size(), 1u);
}

TEST(ExampleReference, LastWrittenDigitMayFlip) {
    const std::string ref = "  0.123456E+01  0.500000E-03\n";
    EXPECT_TRUE(differences(ref, "  0.123457E+01  0.500000E-03\n", 1e-9).empty());
    EXPECT_TRUE(differences(ref, "  0.123455E+01  0.499999E-03\n", 1e-9).empty());
    // Two units of the last digit are a changed result.
    const auto d = differences(ref, "  0.123458E+01  0.500000E-03\n", 1e-9);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0], "line 1, column 1: 0.123458E+01 instead of 0.123456E+01");
}

TEST(ExampleReference, ChangedResultsAreFound) {
    const std::string ref = "# Speed[rad/s]  1  2\n  0.100000E+01  0.300000E+01  22\n";
    EXPECT_EQ(differences(ref, "# Speed[rad/s]  1  3\n  0.100000E+01  0.300000E+01  22\n", 1e-7).size(), 1u);
    EXPECT_EQ(differences(ref, "# Speed[rad/s]  1  2\n  0.100000E+01  0.300000E+01  23\n", 1e-7).size(), 1u);
    EXPECT_EQ(differences(ref, "# Speed[rad/s]  1  2\n  0.100000E+01  0.310000E+01  22\n", 1e-7).size(), 1u);
    EXPECT_EQ(differences(ref, "# Speed[rad/s]  1  2\n  0.100000E+01  0.300000E+01\n", 1e-7).size(), 1u);
    EXPECT_EQ(differences(ref, "# Speed[rad/s]  1  2\n", 1e-7).size(), 1u);
    EXPECT_EQ(differences(ref, "# Speed[rad/s]  1  2\n  0.100000E+01  nan  22\n", 1e-7).size(), 1u);
    EXPECT_TRUE(differences(ref, ref, 0.0).empty());
}

TEST(ExampleReference, EigenvaluesAfterTheTrackedModesCountAsASet) {
    using example_reference::layout;
    const std::string ref = "  0.100000E+01  0.500000E+01\n"
                            " -0.200000E+01  0.100000E+01\n"
                            " -0.300000E+02  0.100000E+01\n"
                            " -0.400000E+01  0.000000E+00\n";
    // The tail in another order, a rounding apart in the imaginary parts.
    const std::string tail_reordered = "  0.100000E+01  0.500000E+01\n"
                                       " -0.400000E+01  0.000000E+00\n"
                                       " -0.300000E+02  0.100001E+01\n"
                                       " -0.200000E+01  0.100000E+01\n";
    EXPECT_TRUE(differences(ref, tail_reordered, 1e-9, layout::eigenvalues, 1).empty());
    // The tracked modes keep their order.
    EXPECT_FALSE(differences(ref, tail_reordered, 1e-9, layout::eigenvalues, 2).empty());
    // A changed eigenvalue in the tail is found.
    const std::string tail_changed = "  0.100000E+01  0.500000E+01\n"
                                     " -0.400000E+01  0.000000E+00\n"
                                     " -0.310000E+02  0.100000E+01\n"
                                     " -0.200000E+01  0.100000E+01\n";
    EXPECT_EQ(differences(ref, tail_changed, 1e-9, layout::eigenvalues, 1).size(), 1u);
}

TEST(ExampleReference, DampingOfAZeroRootInSizeOnly) {
    using example_reference::layout;
    // Two modes: frequencies, damping ratios, real parts. Mode 1 a zero root,
    // mode 2 an over-damped real root.
    const std::string ref = "# Wind [m/s]  1  2  1  2  1  2\n"
                            "  0.400000E+01  0.000000E+00  0.000000E+00 -0.100000E+03  0.100000E+03"
                            "  0.399921E-09 -0.500000E+01\n";
    const std::string zero_flipped = "# Wind [m/s]  1  2  1  2  1  2\n"
                                     "  0.400000E+01  0.000000E+00  0.000000E+00  0.100000E+03  0.100000E+03"
                                     " -0.354173E-09 -0.500000E+01\n";
    EXPECT_TRUE(differences(ref, zero_flipped, 1e-7, layout::aeroelastic_modes).empty());
    // A growing real root instead of a decaying one is a changed result.
    const std::string real_root_flipped = "# Wind [m/s]  1  2  1  2  1  2\n"
                                          "  0.400000E+01  0.000000E+00  0.000000E+00 -0.100000E+03 -0.100000E+03"
                                          "  0.399921E-09  0.500000E+01\n";
    EXPECT_EQ(differences(ref, real_root_flipped, 1e-7, layout::aeroelastic_modes).size(), 2u);
    // Read as a plain table, the zero root's damping sign counts.
    EXPECT_FALSE(differences(ref, zero_flipped, 1e-7).empty());
}

}  // namespace
