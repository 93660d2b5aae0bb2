// The HDF5 time-series format: the 16-bit coding against hand-computed
// codes, the choice of the stored type, the block sequence and the times
// read back, and the refusals that stop the run.
#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "model/genout/gtsdf/gtsdf.h"
#include "model/genout/gtsdf/hl_hdf5.h"
#include "tests/support/test_files.h"
#include "utils/portability/filesystem_tools.h"

namespace {

using test_support::scratch_dir;

// A NaN differs from itself, so the checks on read-back values use std::isnan, while an infinity
// can be compared with EXPECT_EQ.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A rows x columns matrix from its rows.
farray<double, 2> matrix(const std::vector<std::vector<double>>& rows) {
    farray<double, 2> m;
    const int nr = static_cast<int>(rows.size());
    // The width comes from the first row, so every other row must be at least as long. An empty
    // list gives a 0 x 0 matrix. The farray counts from 1 and the vectors from 0, hence the shifts
    // by one in the loop.
    const int nc = nr > 0 ? static_cast<int>(rows[0].size()) : 0;
    m.allocate(nr, nc);
    for (int r = 1; r <= nr; ++r)
        for (int c = 1; c <= nc; ++c) m(r, c) = rows[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(c - 1)];
    return m;
}

// A column of n rows counting value0, value0 + 1, ...
farray<double, 2> ramp(int n, int columns, double value0) {
    // Each further column lies 100 higher: ramp(5, 2, 3.0) holds 3 .. 7 in column 1 and 103 .. 107
    // in column 2. A swapped row or column therefore shows in the values.
    farray<double, 2> m;
    m.allocate(n, columns);
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= columns; ++c) m(r, c) = value0 + (r - 1) + 100.0 * (c - 1);
    return m;
}

// The texts are copied as they stand, trailing blanks included, because some tests check that the
// blanks survive.
farray<std::string, 1> texts(const std::vector<std::string>& v) {
    farray<std::string, 1> a;
    a.allocate(static_cast<int>(v.size()));
    for (int i = 1; i <= a.size(); ++i) a(i) = v[static_cast<std::size_t>(i - 1)];
    return a;
}

// What a block holds, read back through the layer.
struct block_view {
    // Neither start value is one that the checks expect, so a type query that filled in nothing
    // would be noticed.
    int type_class = -1, precision = -1;
    farray<int, 2> codes;
    farray<double, 1> gains, offsets;
};

block_view look(const std::string& file, const std::string& block) {
    block_view v;
    const hid_t f = hl_hdf5::h5_open_file(file);
    const hid_t g = hl_hdf5::h5_open_group(f, block);
    hl_hdf5::h5_get_ds_dtype(g, "data", v.type_class, v.precision);
    // Class 0 is HDF5's integer class. For a floating-point block the codes stay unallocated, so a
    // test may index them only after a coded save.
    if (v.type_class == 0) hl_hdf5::h5_read_int_ds(g, "data", v.codes);
    hl_hdf5::h5_read_double_1d_ds(g, "gains", v.gains);
    hl_hdf5::h5_read_double_1d_ds(g, "offsets", v.offsets);
    hl_hdf5::h5_close_group(g);
    hl_hdf5::h5_close_file(f);
    return v;
}

int stored_blocks(const std::string& file) {
    const hid_t f = hl_hdf5::h5_open_file(file);
    // The default of -99 differs from an empty file's 0 and from a stored -1, so a missing count
    // cannot pass for either of them.
    const int n = hl_hdf5::h5_read_int_att(f, "no_blocks", -99);
    hl_hdf5::h5_close_file(f);
    return n;
}

bool has_link(const std::string& file, const std::string& name) {
    const hid_t f = hl_hdf5::h5_open_file(file);
    // H5Lexists gives a positive number for a link, zero for none and a negative one on failure. A
    // file that cannot be queried therefore counts as not having the link.
    const bool e = H5Lexists(f, name.c_str(), H5P_DEFAULT) > 0;
    hl_hdf5::h5_close_file(f);
    return e;
}

TEST(Gtsdf, SixteenBitCodesOfHandComputedColumns) {
    scratch_dir dir;
    const std::string file = dir.file("coded.hdf5");
    // Column 1: 10 .. 10 + 65534 * 0.5 -> offset 10, gain 0.5; 11.25 lies
    // halfway between codes 2 and 3 and goes to 3.
    // Column 2: all equal -> gain 0, every code 0.
    // Column 3: NaN in row 2, -inf in row 3.
    std::vector<std::vector<double>> rows(13, std::vector<double>{10.0, 7.25, 1.0});
    // The span is 65534 * 0.5 = 32767, so dividing it by the highest ordinary code, 65534, gives
    // back the gain of 0.5 exactly.
    rows[1] = {10.0 + 65534 * 0.5, 7.25, nan};
    rows[2] = {11.25, 7.25, -inf};
    rows[3] = {10.5, 7.25, 3.0};
    farray<double, 2> m = matrix(rows);
    // Code 2 asks for the 16-bit coding, and thirteen rows are just enough to get it: with twelve
    // the block would be stored in single precision and there would be no codes to check.
    gtsdf::gtsdf_save(file, &m, std::nullopt, std::nullopt, nullptr, nullptr, nullptr, nullptr, std::nullopt,
                      std::nullopt, 2);

    const block_view b = look(file, "block0000");
    EXPECT_EQ(b.type_class, 0);
    EXPECT_EQ(b.precision, 16);
    ASSERT_EQ(b.codes.size(1), 13);
    EXPECT_EQ(b.offsets(1), 10.0);
    EXPECT_EQ(b.gains(1), 0.5);
    EXPECT_EQ(b.codes(1, 1), 0);
    EXPECT_EQ(b.codes(2, 1), 65534);
    EXPECT_EQ(b.codes(3, 1), 3);
    // (10.5 - 10) / 0.5 = 1, a value that falls exactly on a code.
    EXPECT_EQ(b.codes(4, 1), 1);
    EXPECT_EQ(b.offsets(2), 7.25);
    EXPECT_EQ(b.gains(2), 0.0);
    for (int r = 1; r <= 13; ++r) EXPECT_EQ(b.codes(r, 2), 0);
    EXPECT_EQ(b.offsets(3), 1.0);
    // Only the finite values 1 and 3 make up the range. Had -inf been taken as the minimum,
    // neither the offset nor the gain would be finite.
    EXPECT_EQ(b.gains(3), 2.0 / 65534);
    // 65535 is kept for values that have no finite number, which is why ordinary values end at
    // 65534.
    EXPECT_EQ(b.codes(2, 3), 65535);
    EXPECT_EQ(b.codes(3, 3), 65535);
    EXPECT_EQ(b.codes(4, 3), 65534);

    // The encoder worked in place: each column less its offset.
    EXPECT_EQ(m(4, 1), 0.5);
    EXPECT_EQ(m(1, 2), 0.0);

    farray<double, 1> t;
    farray<double, 2> back;
    gtsdf::gtsdf_load(file, t, back);
    ASSERT_EQ(back.size(1), 13);
    ASSERT_EQ(back.size(2), 3);
    // Decoding is code * gain + offset, here 65534 * 0.5 + 10 = 32777. This is exact because the
    // gain is a power of two, so no tolerance is needed.
    EXPECT_EQ(back(2, 1), 10.0 + 65534 * 0.5);
    EXPECT_EQ(back(3, 1), 11.5);  // 11.25 within one coding step
    for (int r = 1; r <= 13; ++r) EXPECT_EQ(back(r, 2), 7.25);
    EXPECT_TRUE(std::isnan(back(2, 3)));
    EXPECT_TRUE(std::isnan(back(3, 3)));  // an infinity has no code of its own
    // The gain 2 / 65534 has no exact binary form, so the top value needs a tolerance. Row 1 has
    // code 0 and gives back the offset itself, so it is compared exactly.
    EXPECT_NEAR(back(4, 3), 3.0, 1e-12);
    EXPECT_EQ(back(1, 3), 1.0);
}

TEST(Gtsdf, ColumnOfNaNOnlyIsAllNaNCodes) {
    scratch_dir dir;
    const std::string file = dir.file("nan.hdf5");
    farray<double, 2> m = matrix(std::vector<std::vector<double>>(13, std::vector<double>{nan, 2.0}));
    gtsdf::gtsdf_save(file, &m);
    const block_view b = look(file, "block0000");
    for (int r = 1; r <= 13; ++r) EXPECT_EQ(b.codes(r, 1), 65535);
    // These are the values that a search for minimum and maximum leaves when it starts at inf and
    // -inf and meets no finite value: the gain is then (-inf - inf) / 65534 = -inf.
    EXPECT_EQ(b.offsets(1), inf);
    EXPECT_EQ(b.gains(1), -inf);
    farray<double, 1> t;
    farray<double, 2> back;
    gtsdf::gtsdf_load(file, t, back);
    for (int r = 1; r <= 13; ++r) {
        // With this gain and offset the decoding formula gives NaN too, so this check alone does
        // not show that code 65535 is singled out. Column 3 of the test above does, as its gain is
        // finite.
        EXPECT_TRUE(std::isnan(back(r, 1)));
        EXPECT_EQ(back(r, 2), 2.0);
    }
}

TEST(Gtsdf, FirstBlockRowCountChoosesTheStoredType) {
    struct {
        int rows;
        // An empty code means that the argument is left to the default of gtsdf_save. Class 1 is
        // HDF5's floating-point class. Codes 4 and 8 fix the precision whatever the row count;
        // with code 2 the row count decides, the change lying between 12 and 13 rows.
        std::optional<int> code;
        int type_class, precision;
    } cases[] = {
        {12, 2, 1, 32},           // few rows: single precision for the whole file
        {13, 2, 0, 16},           // coded
        {12, std::nullopt, 0, 16},  // no code given: coded whatever the rows
        {3, 8, 1, 64},
        {30, 4, 1, 32},
    };
    for (const auto& c : cases) {
        // A new folder for each case lets the file name be used again without meeting the file of
        // the case before.
        scratch_dir dir;
        const std::string file = dir.file("type.hdf5");
        farray<double, 2> first = ramp(c.rows, 2, 0.0);
        gtsdf::gtsdf_save(file, &first, std::nullopt, std::nullopt, nullptr, nullptr, nullptr, nullptr, std::nullopt,
                          std::nullopt, c.code);
        // A later block follows the first, whatever code it is given.
        farray<double, 2> later = ramp(40, 2, 1.0);
        // Forty rows lie above the limit of the 16-bit choice and code 8 asks for double
        // precision, so a type chosen anew for this block would differ from the first one in most
        // of the cases.
        gtsdf::gtsdf_append(file, later, nullptr, std::nullopt, std::nullopt, 8);
        for (const char* block : {"block0000", "block0001"}) {
            const block_view b = look(file, block);
            EXPECT_EQ(b.type_class, c.type_class) << c.rows << " rows, block " << block;
            EXPECT_EQ(b.precision, c.precision) << c.rows << " rows, block " << block;
        }
    }
}

TEST(Gtsdf, BlocksReadBackWithTheirTimes) {
    scratch_dir dir;
    const std::string file = dir.file("blocks.hdf5");
    const auto names = texts({"Omega", "Pitch"});
    const auto units = texts({"rad/s", "deg  "});
    const auto descs = texts({"rotor speed", "pitch angle"});
    // The blocks start at 0, 3, 8 and 10, the number of rows written before each of them. Read
    // back in order they form one unbroken count, so a lost, repeated or swapped block breaks the
    // sequence.
    farray<double, 2> b0 = ramp(3, 2, 0.0);
    // The last three arguments are the time step, the start time and the type code: rows 1 to 3
    // get 2.0, 2.1 and 2.2. Code 8 keeps all blocks in double precision, so the values can be
    // compared exactly.
    gtsdf::gtsdf_save(file, &b0, "run 1   ", "five blocks", &names, &units, &descs, nullptr, 0.1, 2.0, 8);
    farray<double, 2> b1 = ramp(5, 2, 3.0);
    gtsdf::gtsdf_append(file, b1, nullptr, 0.5, 10.0);
    farray<double, 2> b2 = ramp(2, 2, 8.0);
    gtsdf::gtsdf_append(file, b2);  // no times at all: 0, 1, ... within the block
    farray<double, 2> b3 = ramp(2, 2, 10.0);
    farray<double, 1> s;
    s.allocate(2);
    s(1) = 4.0;
    s(2) = 6.0;
    // With stored times the step is a factor and the start an addend: 4 * 0.25 + 1 = 2.0 and 6 *
    // 0.25 + 1 = 2.5.
    gtsdf::gtsdf_append(file, b3, &s, 0.25, 1.0);

    farray<double, 1> t;
    farray<double, 2> back;
    std::string name, description;
    farray<std::string, 1> n, u, d;
    gtsdf::gtsdf_load(file, t, back, &name, &description, &n, &u, &d);
    ASSERT_EQ(back.size(1), 12);
    ASSERT_EQ(back.size(2), 2);
    for (int r = 1; r <= 12; ++r) {
        EXPECT_EQ(back(r, 1), r - 1.0);
        EXPECT_EQ(back(r, 2), r - 1.0 + 100.0);
    }
    // Times are worked out block by block and are neither sorted nor continued: after 12.0 the
    // third block starts again at 0.0.
    const std::vector<double> expected = {2.0, 2.1, 2.2, 10.0, 10.5, 11.0, 11.5, 12.0, 0.0, 1.0, 2.0, 2.5};
    ASSERT_EQ(t.size(), 12);
    // Products such as 2 * 0.1 are rounded, so the comparison allows a few units in the last
    // place.
    for (int r = 1; r <= 12; ++r) EXPECT_DOUBLE_EQ(t(r), expected[static_cast<std::size_t>(r - 1)]) << r;
    EXPECT_EQ(name, "run 1   ");
    EXPECT_EQ(description, "five blocks");
    ASSERT_EQ(n.size(), 2);
    EXPECT_EQ(n(1), "Omega");
    EXPECT_EQ(n(2), "Pitch");
    EXPECT_EQ(u(2), "deg  ");
    EXPECT_EQ(u(1), "rad/s");
    EXPECT_EQ(d(1), "rotor speed");
    EXPECT_EQ(stored_blocks(file), 4);
}

TEST(Gtsdf, FileWithoutBlocksAndMissingDescription) {
    scratch_dir dir;
    const std::string file = dir.file("empty.hdf5");
    gtsdf::gtsdf_save(file);
    EXPECT_EQ(stored_blocks(file), 0);
    EXPECT_FALSE(has_link(file, "block0000"));
    farray<double, 1> t;
    farray<double, 2> back;
    // The name starts as "x" to show that loading overwrites it with an empty text when the file
    // has none.
    std::string name = "x", description;
    gtsdf::gtsdf_load(file, t, back, &name, &description);
    EXPECT_EQ(t.size(), 0);
    EXPECT_EQ(back.size(1), 0);
    EXPECT_EQ(name, "");
    // A missing description is replaced by the current folder, a backslash and the file name just
    // as it was passed, even if that name already holds a folder.
    EXPECT_EQ(description, filesystem_tools::current_directory() + "\\" + file);
}

TEST(Gtsdf, BlockNamesCountFromZeroWithFourDigits) {
    scratch_dir dir;
    const std::string file = dir.file("names.hdf5");
    farray<double, 2> m = ramp(1, 1, 0.0);
    gtsdf::gtsdf_save(file, &m);
    // Setting the count by hand reaches the high block numbers without writing thousands of
    // blocks. The name comes from the count alone, with four digits as a minimum: 9999 gives
    // block9999 and 10000 gives block10000. The blocks in between do not exist, so this file must
    // not be loaded.
    for (int k : {9999, 10000, 12345}) {
        const hid_t f = hl_hdf5::h5_open_file(file);
        hl_hdf5::h5_write_int_att(f, "no_blocks", k);
        hl_hdf5::h5_close_file(f);
        farray<double, 2> more = ramp(1, 1, 0.0);
        gtsdf::gtsdf_append(file, more);
        EXPECT_EQ(stored_blocks(file), k + 1);
    }
    EXPECT_TRUE(has_link(file, "block9999"));
    EXPECT_TRUE(has_link(file, "block10000"));
    EXPECT_TRUE(has_link(file, "block12345"));
}

TEST(Gtsdf, IntegerBlockWithoutGainsReadsItsCodes) {
    scratch_dir dir;
    const std::string file = dir.file("ints.hdf5");
    // Saving without data writes a valid header, so only the block has to be built by hand.
    gtsdf::gtsdf_save(file);
    const hid_t f = hl_hdf5::h5_open_file(file);
    const hid_t g = hl_hdf5::h5_create_group(f, "block0000");
    farray<int, 2> codes;
    // codes(2, 2) is never set. The test counts on allocate leaving it at zero and expects 0.0 for
    // it below.
    codes.allocate(2, 2);
    codes(1, 1) = 7;
    codes(1, 2) = 65535;
    codes(2, 1) = 65534;
    // The unsigned 16-bit type is needed here, since the default of this writer stores 32-bit
    // integers, which are not taken as codes.
    hl_hdf5::h5_write_int_ds(g, "data", codes, H5T_STD_U16LE);
    hl_hdf5::h5_close_group(g);
    // The group becomes part of the series only through the count; while it is 0 the load would
    // not look at the block.
    hl_hdf5::h5_write_int_att(f, "no_blocks", 1);
    hl_hdf5::h5_close_file(f);

    farray<double, 1> t;
    farray<double, 2> back;
    gtsdf::gtsdf_load(file, t, back);
    ASSERT_EQ(back.size(1), 2);
    // Without gains and offsets a code stands for itself, yet 65535 still reads as NaN.
    EXPECT_EQ(back(1, 1), 7.0);
    EXPECT_TRUE(std::isnan(back(1, 2)));
    EXPECT_EQ(back(2, 1), 65534.0);
    EXPECT_EQ(back(2, 2), 0.0);
    EXPECT_EQ(t(1), 0.0);
    EXPECT_EQ(t(2), 1.0);
}

TEST(Gtsdf, TypeTestIgnoresLetterCaseAndTrailingBlanks) {
    scratch_dir dir;
    const std::string file = dir.file("case.hdf5");
    const hid_t f = hl_hdf5::h5_create_file(file);
    hl_hdf5::h5_write_str_att(f, "type", "GENERAL Time Series data format   ");
    hl_hdf5::h5_write_int_att(f, "no_blocks", 0);
    hl_hdf5::h5_close_file(f);
    gtsdf::gtsdf_checktype(file);  // returns
    farray<double, 2> m = ramp(2, 1, 5.0);
    // Appending makes the same type test before it writes, and with a count of 0 it writes the
    // first block of the file.
    gtsdf::gtsdf_append(file, m);
    EXPECT_EQ(stored_blocks(file), 1);
}

// ---- Refusals: one line on standard output and the stop code ---------------

// Standard output goes to the error stream in the dying child, so that the
// line can be matched.
#define EXPECT_STOP(statement, line)                                                              \
    EXPECT_EXIT(                                                                                  \
        {                                                                                         \
            dup2(2, 1);                                                                           \
            statement;                                                                            \
        },                                                                                        \
        ::testing::ExitedWithCode(1), line)

TEST(GtsdfDeathTest, ForeignOrMissingFilesAreRefused) {
    scratch_dir dir;
    const std::string missing = dir.file("missing.hdf5");
    farray<double, 2> m = ramp(2, 1, 0.0);
    // The path becomes part of a regular expression, so a dot in it matches any character. The
    // group in front ties the message, with its leading blank, to the start of a line.
    EXPECT_STOP(gtsdf::gtsdf_checktype(missing), "(^|\n) File '" + missing + "' does not exist\n");
    EXPECT_STOP(gtsdf::gtsdf_append(missing, m), "File '" + missing + "' does not exist");

    const std::string foreign = dir.file("foreign.hdf5");
    hid_t f = hl_hdf5::h5_create_file(foreign);
    // Trailing blanks are ignored, but a leading one makes the type a different text.
    hl_hdf5::h5_write_str_att(f, "type", " General time series data format");  // a leading blank
    hl_hdf5::h5_write_int_att(f, "no_blocks", 0);
    hl_hdf5::h5_close_file(f);
    EXPECT_STOP(gtsdf::gtsdf_append(foreign, m),
                "(^|\n) HDF5 file must contain a 'type'-attribute with the value 'General time series data format'\n");
    // The child process works on the same file on disk, so anything it had written before stopping
    // would be seen here.
    EXPECT_FALSE(has_link(foreign, "block0000"));
    EXPECT_EQ(stored_blocks(foreign), 0);

    const std::string text = dir.write("text.hdf5", "not an HDF5 file\n");
    // A file that is not HDF5 at all gets the message of a wrong type, not one of its own.
    EXPECT_STOP(gtsdf::gtsdf_checktype(text), "HDF5 file must contain a 'type'-attribute");

    const std::string counted = dir.file("counted.hdf5");
    f = hl_hdf5::h5_create_file(counted);
    hl_hdf5::h5_write_str_att(f, "type", "General time series data format");
    hl_hdf5::h5_write_int_att(f, "no_blocks", -1);  // stored -1 reads like a missing count
    hl_hdf5::h5_close_file(f);
    EXPECT_STOP(gtsdf::gtsdf_checktype(counted), "(^|\n) HDF5 file must contain an attribute named 'no_blocks'\n");
}

TEST(GtsdfDeathTest, BlocksOfAnotherWidthOrTypeAreRefused) {
    scratch_dir dir;
    const std::string file = dir.file("width.hdf5");
    farray<double, 2> a = ramp(2, 2, 0.0);
    gtsdf::gtsdf_save(file, &a);
    farray<double, 2> b = ramp(2, 3, 0.0);
    gtsdf::gtsdf_append(file, b);  // writing does not test the width
    farray<double, 1> t;
    farray<double, 2> back;
    // The difference between 2 and 3 columns comes to light only when the blocks are joined on
    // loading.
    EXPECT_STOP(gtsdf::gtsdf_load(file, t, back), "(^|\n) The number of attributes differs in the blocks\n");

    // A first block of 32-bit integers: class 0, precision 32.
    const std::string ints = dir.file("ints.hdf5");
    gtsdf::gtsdf_save(ints);
    hid_t f = hl_hdf5::h5_open_file(ints);
    const hid_t g = hl_hdf5::h5_create_group(f, "block0000");
    farray<int, 2> codes;
    codes.allocate(1, 1);
    hl_hdf5::h5_write_int_ds(g, "data", codes);
    hl_hdf5::h5_close_group(g);
    hl_hdf5::h5_write_int_att(f, "no_blocks", 1);
    hl_hdf5::h5_close_file(f);
    farray<double, 2> m = ramp(1, 1, 0.0);
    // The plus signs belong to the regular expression: one or more blanks before each number, so
    // the width in which the numbers are printed is not tested.
    EXPECT_STOP(gtsdf::gtsdf_append(ints, m), "(^|\n) Datatype not understood +0 +32\n");
    EXPECT_FALSE(has_link(ints, "block0001"));  // refused before anything is written
    EXPECT_EQ(stored_blocks(ints), 1);
}

TEST(GtsdfDeathTest, UnknownCodeForTheFirstBlockIsRefused) {
    scratch_dir dir;
    const std::string file = dir.file("code.hdf5");
    farray<double, 2> m = ramp(2, 1, 0.0);
    // Here too the plus sign stands for repeated blanks. The code is refused although the two rows
    // themselves could be stored.
    EXPECT_STOP(gtsdf::gtsdf_save(file, &m, std::nullopt, std::nullopt, nullptr, nullptr, nullptr, nullptr,
                                  std::nullopt, std::nullopt, 3),
                "(^|\n) Datatype not understood +3\n");
}

// A write that fails prints the line naming the file and the object and
// returns 1 to the caller, which ends the run in its own way.
TEST(GtsdfDeathTest, FailedWritesAreReportedNamingFileAndObject) {
    scratch_dir dir;
    const std::string nowhere = dir.file("no/folder/x.hdf5");
    farray<double, 2> m = ramp(2, 1, 0.0);
    // The function returns here instead of stopping, so std::exit turns its result into the exit
    // code that EXPECT_STOP looks for; a returned 0 would fail the test. The child has its own
    // copy of m, so it is still unchanged for the save below.
    EXPECT_STOP(std::exit(gtsdf::gtsdf_save(nowhere, &m)),
                "(^|\n) Error in HDF5 file '" + nowhere + "': the file could not be created\n");

    // A block group left behind by an earlier run that stopped: its name
    // exists, so the new block cannot be created.
    const std::string file = dir.file("left.hdf5");
    gtsdf::gtsdf_save(file, &m);
    const hid_t f = hl_hdf5::h5_open_file(file);
    // The group is made without raising the count, which stays at 1, so the next append picks just
    // this name.
    hl_hdf5::h5_close_group(hl_hdf5::h5_create_group(f, "block0001"));
    hl_hdf5::h5_close_file(f);
    farray<double, 2> more = ramp(2, 1, 0.0);
    EXPECT_STOP(std::exit(gtsdf::gtsdf_append(file, more)),
                "(^|\n) Error in HDF5 file '" + file + "': 'block0001' could not be created\n");
    // A failed append must leave the count alone, or a later load would look for a block that was
    // not written.
    EXPECT_EQ(stored_blocks(file), 1);
}

// A block the file cannot take (here the process's file-size limit, as a
// full disk) is not begun: the file keeps its earlier blocks, readable.
TEST(GtsdfDeathTest, BlockWithoutRoomLeavesTheFileReadable) {
    scratch_dir dir;
    const std::string file = dir.file("full.hdf5");
    farray<double, 2> first = ramp(100, 4, 0.0);
    ASSERT_EQ(gtsdf::gtsdf_save(file, &first, std::nullopt, std::nullopt, nullptr, nullptr, nullptr, nullptr,
                                std::nullopt, std::nullopt, 8),
              0);
    // The size is taken before the child starts, so the limit is measured from the file as the
    // first block left it.
    const auto size = std::filesystem::file_size(file);
    // This runs only in the child, so the ignored signal and the lowered limit end with it and do
    // not reach later tests. Unless SIGXFSZ is ignored, passing the limit kills the process before
    // the write can report its error.
    const auto append_within_limit = [&] {
        ::signal(SIGXFSZ, SIG_IGN);
        // 20000 bytes leave room for small changes to the file but not for the 2000 * 4 * 8 =
        // 64000 bytes of the block.
        const rlimit r{size + 20000, size + 20000};
        ::setrlimit(RLIMIT_FSIZE, &r);
        farray<double, 2> big = ramp(2000, 4, 1.0);  // 64 kB of values
        return gtsdf::gtsdf_append(file, big);
    };
    EXPECT_STOP(std::exit(append_within_limit()),
                "(^|\n) Error in HDF5 file '" + file + "': no room for 'block0001': File too large\n");
    farray<double, 1> t;
    farray<double, 2> back;
    gtsdf::gtsdf_load(file, t, back);
    ASSERT_EQ(back.size(1), 100);
    // The values are stored as doubles, so the last one, 99 + 300 = 399, comes back exactly.
    EXPECT_EQ(back(100, 4), first(100, 4));
}

TEST(Gtsdf, DemonstrationRoutineIsNotExported) {
    // The format's own operations are reachable by name, the routine that
    // writes a fixed file name into the current folder is not.
    EXPECT_NE(dlsym(RTLD_DEFAULT, "_ZN7hl_hdf56hdferrE"), nullptr);
    // The lookup before this one shows that exported names can be found in this way. Without it, a
    // null pointer here could just as well mean that the search itself does not work.
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "_ZN5gtsdf4testEv"), nullptr);
}

}  // namespace
