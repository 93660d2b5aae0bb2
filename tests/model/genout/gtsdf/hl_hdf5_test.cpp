// The typed HDF5 layer, checked through the bare library calls: shapes,
// stored types, padding and the defaults for missing objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "model/genout/gtsdf/hl_hdf5.h"
#include "tests/support/test_files.h"

namespace {

using test_support::scratch_dir;

// Dimensions of a dataset or attribute space, slowest first.
std::vector<hsize_t> dims_of(hid_t space) {
    // The space must be open, and it stays the caller's to close. A scalar space has rank 0 and
    // gives an empty list, so it cannot be confused with a one-element vector, which gives {1}.
    const int rank = H5Sget_simple_extent_ndims(space);
    std::vector<hsize_t> d(static_cast<std::size_t>(rank));
    if (rank > 0) H5Sget_simple_extent_dims(space, d.data(), nullptr);
    return d;
}

std::vector<hsize_t> dataset_dims(hid_t loc, const char* name) {
    const hid_t ds = H5Dopen2(loc, name, H5P_DEFAULT);
    const hid_t space = H5Dget_space(ds);
    // The dimensions are copied out before the handles are closed, so the result does not depend
    // on them.
    auto d = dims_of(space);
    H5Sclose(space);
    H5Dclose(ds);
    return d;
}

// The stored values in the file's own order, read as doubles.
std::vector<double> raw_doubles(hid_t loc, const char* name, std::size_t n) {
    // H5Dread fills the buffer with the whole dataset, so n must be at least its number of
    // elements. The library converts other numeric types to double on the way.
    std::vector<double> v(n);
    const hid_t ds = H5Dopen2(loc, name, H5P_DEFAULT);
    H5Dread(ds, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data());
    H5Dclose(ds);
    return v;
}

// Number of attributes of an object.
int attribute_count(hid_t loc) {
    // The library calls the function below once for each attribute and hands it the address of n.
    // The lambda captures nothing, as only then can it be passed as a plain C callback.
    int n = 0;
    hsize_t at = 0;
    H5Aiterate2(
        loc, H5_INDEX_NAME, H5_ITER_NATIVE, &at,
        [](hid_t, const char*, const H5A_info_t*, void* count) -> herr_t {
            ++*static_cast<int*>(count);
            // Zero lets the iteration go on; a positive value would end it early and the count
            // would be too small.
            return 0;
        },
        &n);
    return n;
}

bool dataset_type_is(hid_t loc, const char* name, hid_t expected) {
    const hid_t ds = H5Dopen2(loc, name, H5P_DEFAULT);
    const hid_t t = H5Dget_type(ds);
    // The comparison is with the type in the file, byte order and size included, not with the type
    // in memory. H5Tequal can also return a negative number on failure, which counts as not equal.
    const bool same = H5Tequal(t, expected) > 0;
    H5Tclose(t);
    H5Dclose(ds);
    return same;
}

// Each test gets its own folder with an open, empty file in it. The file is closed in TearDown,
// before the folder object is destroyed. A test that closes the file itself must set the handle
// back to -1, or it would be closed twice.
class HlHdf5 : public ::testing::Test {
protected:
    void SetUp() override { file = hl_hdf5::h5_create_file(dir.file("layer.h5")); }
    void TearDown() override {
        if (file >= 0) hl_hdf5::h5_close_file(file);
    }
    scratch_dir dir;
    hid_t file = -1;
};

TEST_F(HlHdf5, MatrixIsStoredRowsFirstAndReadBackInItsShape) {
    farray<double, 2> m;
    m.allocate(3, 2);
    // The digits of each value give its row and column, so a transposed result can be told from a
    // correct one.
    m(1, 1) = 11.0;
    m(1, 2) = 12.0;
    m(2, 1) = 21.0;
    m(2, 2) = 22.0;
    m(3, 1) = 31.0;
    m(3, 2) = 32.0;
    hl_hdf5::h5_write_double_ds(file, "m", m);
    // hdferr holds the outcome of the latest call of the layer, so it has to be looked at before
    // the next one.
    EXPECT_EQ(hl_hdf5::hdferr, 0);

    EXPECT_EQ(dataset_dims(file, "m"), (std::vector<hsize_t>{3, 2}));
    // Reading through the bare library matters here: if writer and reader of the layer both
    // swapped the dimensions, their round trip would still agree while the file was wrong.
    EXPECT_EQ(raw_doubles(file, "m", 6), (std::vector<double>{11, 12, 21, 22, 31, 32}));
    EXPECT_TRUE(dataset_type_is(file, "m", H5T_IEEE_F64LE));

    farray<double, 2> back;
    hl_hdf5::h5_read_double_ds(file, "m", back);
    ASSERT_EQ(back.size(1), 3);
    ASSERT_EQ(back.size(2), 2);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 2; ++j) EXPECT_EQ(back(i, j), m(i, j));
    int rows = 0, cols = 0;
    hl_hdf5::h5_get_ds_size(file, "m", rows, cols);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(cols, 2);
}

TEST(HlHdf5Transpose, TransposesIntoAFreshArray) {
    farray<int, 2> a;
    a.allocate(2, 3);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) a(i, j) = 10 * i + j;
    farray<int, 2> t;
    t.allocate(5, 5);  // an earlier content of another shape
    t = 99;
    // The target must take the shape 3 x 2 and keep nothing of the old 5 x 5 content, whose 99 is
    // no value of the source.
    hl_hdf5::heaptranspose_i(a, t);
    ASSERT_EQ(t.size(1), 3);
    ASSERT_EQ(t.size(2), 2);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_EQ(t(j, i), 10 * i + j);

    farray<int, 2> empty;
    empty.allocate(0, 3);
    hl_hdf5::heaptranspose_i(empty, t);
    // An empty source gives an allocated 3 x 0 array, not an unallocated one, so the shape is
    // still swapped.
    EXPECT_TRUE(t.allocated());
    EXPECT_EQ(t.size(1), 3);
    EXPECT_EQ(t.size(2), 0);

    // Shapes that do not fill whole tiles of the copy.
    farray<double, 2> d;
    d.allocate(70, 45);
    for (int i = 1; i <= 70; ++i)
        for (int j = 1; j <= 45; ++j) d(i, j) = 1000.0 * i + j;
    farray<double, 2> dt;
    hl_hdf5::heaptranspose_d(d, dt);
    ASSERT_EQ(dt.size(1), 45);
    ASSERT_EQ(dt.size(2), 70);
    // An ASSERT ends the test at the first wrong element instead of printing up to 3150 failures.
    // Since j stays below 1000, each value belongs to one place only.
    for (int i = 1; i <= 70; ++i)
        for (int j = 1; j <= 45; ++j) ASSERT_EQ(dt(j, i), 1000.0 * i + j);

    // Floats move bit for bit, NaN payloads included.
    farray<float, 2> f;
    f.allocate(1, 2);
    // This is a quiet NaN with a payload. It is put in and taken out as bytes because a NaN never
    // compares equal to itself, so a comparison of floats could not show that the bits were kept.
    const unsigned bits = 0x7fc01234u;
    std::memcpy(&f(1, 2), &bits, 4);
    farray<float, 2> ft;
    hl_hdf5::heaptranspose_f(f, ft);
    unsigned got = 0;
    std::memcpy(&got, &ft(2, 1), 4);
    EXPECT_EQ(got, bits);
}

TEST_F(HlHdf5, IntegersStoredAsSixteenBitCodes) {
    farray<int, 2> codes;
    codes.allocate(2, 2);
    codes(1, 1) = 0;
    codes(1, 2) = 65534;
    codes(2, 1) = 65535;
    // 300 needs both bytes of the code, so it would come back changed if they were swapped. 65534
    // and 65535 would turn negative if the stored type were read as signed.
    codes(2, 2) = 300;
    hl_hdf5::h5_write_int_ds(file, "data", codes, H5T_STD_U16LE);
    EXPECT_TRUE(dataset_type_is(file, "data", H5T_STD_U16LE));
    int cls = -1, prec = -1;
    hl_hdf5::h5_get_ds_dtype(file, "data", cls, prec);
    EXPECT_EQ(cls, 0);
    EXPECT_EQ(prec, 16);
    farray<int, 2> back;
    hl_hdf5::h5_read_int_ds(file, "data", back);
    ASSERT_EQ(back.size(1), 2);
    EXPECT_EQ(back(1, 2), 65534);
    EXPECT_EQ(back(2, 1), 65535);
    EXPECT_EQ(back(2, 2), 300);

    // Without a type argument the values are stored in the native int.
    hl_hdf5::h5_write_int_ds(file, "plain", codes);
    EXPECT_TRUE(dataset_type_is(file, "plain", H5T_NATIVE_INT));
}

TEST_F(HlHdf5, TypeQueryOfEachWriter) {
    // The matrices are left unfilled since only their stored types are queried.
    farray<float, 2> f;
    f.allocate(2, 2);
    farray<double, 2> d;
    d.allocate(2, 2);
    farray<float, 1> v;
    v.allocate(3);
    v(2) = 1.5f;
    hl_hdf5::h5_write_real_ds(file, "f", f);
    hl_hdf5::h5_write_double_ds(file, "d", d);
    hl_hdf5::h5_write_real_1d_ds(file, "v", v);
    struct {
        const char* name;
        // The float vector is expected with 64 bits: its writer stores doubles, unlike the float
        // matrix writer, which keeps 32 bits.
        int cls, prec;
    } cases[] = {{"f", 1, 32}, {"d", 1, 64}, {"v", 1, 64}};
    for (const auto& c : cases) {
        int cls = -1, prec = -1;
        hl_hdf5::h5_get_ds_dtype(file, c.name, cls, prec);
        EXPECT_EQ(cls, c.cls) << c.name;
        EXPECT_EQ(prec, c.prec) << c.name;
    }
    // The float vector comes back through the float reader unchanged.
    farray<float, 1> back;
    hl_hdf5::h5_read_real_1d_ds(file, "v", back);
    ASSERT_EQ(back.size(1), 3);
    // 1.5 is exact in both precisions, so the way through double and back must not change it.
    EXPECT_EQ(back(2), 1.5f);
}

TEST_F(HlHdf5, IntegerAttributeRewrittenStringAttributeKept) {
    hl_hdf5::h5_write_int_att(file, "no_blocks", 3);
    hl_hdf5::h5_write_int_att(file, "no_blocks", 7);
    EXPECT_EQ(hl_hdf5::hdferr, 0);
    EXPECT_EQ(hl_hdf5::h5_read_int_att(file, "no_blocks"), 7);
    // The second write takes the place of the first and does not add another attribute. A counter
    // such as no_blocks relies on this to be raised again and again.
    EXPECT_EQ(attribute_count(file), 1);

    hl_hdf5::h5_write_str_att(file, "type", "first");
    EXPECT_EQ(hl_hdf5::hdferr, 0);
    hl_hdf5::h5_write_str_att(file, "type", "second");
    EXPECT_LT(hl_hdf5::hdferr, 0);  // the name exists: nothing created
    EXPECT_EQ(hl_hdf5::h5_read_str_att(file, "type"), "first");

    hl_hdf5::h5_write_double_att(file, "time_step", 0.25);
    hl_hdf5::h5_write_double_att(file, "time_step", 0.5);
    // Like the text attribute, a floating-point attribute keeps its first value; only the integer
    // writer replaces.
    EXPECT_EQ(hl_hdf5::h5_read_double_att(file, "time_step"), 0.25);
}

TEST_F(HlHdf5, AttributeShapesAndStringPadding) {
    hl_hdf5::h5_write_str_att(file, "s", "abc  ");
    hl_hdf5::h5_write_int_att(file, "i", 4);
    hl_hdf5::h5_write_double_att(file, "d", 2.5);

    const hid_t s = H5Aopen(file, "s", H5P_DEFAULT);
    const hid_t st = H5Aget_type(s);
    // The size is the length of the text with its two trailing blanks. No byte is added for a
    // terminator, as the padding is declared to be blanks.
    EXPECT_EQ(H5Tget_size(st), 5u);
    EXPECT_EQ(H5Tget_strpad(st), H5T_STR_SPACEPAD);
    const hid_t ss = H5Aget_space(s);
    EXPECT_EQ(H5Sget_simple_extent_type(ss), H5S_SCALAR);
    H5Sclose(ss);
    H5Tclose(st);
    H5Aclose(s);

    const hid_t i = H5Aopen(file, "i", H5P_DEFAULT);
    const hid_t is = H5Aget_space(i);
    EXPECT_EQ(H5Sget_simple_extent_type(is), H5S_SCALAR);
    H5Sclose(is);
    H5Aclose(i);

    const hid_t d = H5Aopen(file, "d", H5P_DEFAULT);
    const hid_t ds = H5Aget_space(d);
    // The floating-point attribute is a vector of one element, while the integer and text
    // attributes are scalars. Programs that read the file may depend on the difference.
    EXPECT_EQ(H5Sget_simple_extent_type(ds), H5S_SIMPLE);
    EXPECT_EQ(dims_of(ds), (std::vector<hsize_t>{1}));
    H5Sclose(ds);
    H5Aclose(d);

    EXPECT_EQ(hl_hdf5::h5_read_str_att(file, "s"), "abc  ");
    EXPECT_EQ(hl_hdf5::h5_read_double_att(file, "d"), 2.5);

    // A zero-length text cannot be stored.
    hl_hdf5::h5_write_str_att(file, "empty", "");
    EXPECT_LT(hl_hdf5::hdferr, 0);
    // H5Aexists gives zero for a missing attribute and a negative number on failure; either shows
    // that nothing was left behind under the name.
    EXPECT_LE(H5Aexists(file, "empty"), 0);
}

TEST_F(HlHdf5, StringListIsFixedLengthBlankPadded) {
    farray<std::string, 1> names;
    names.allocate(3);
    names(1) = "Time    ";
    names(2) = "Omega   ";
    names(3) = "Pitch 1 ";
    hl_hdf5::h5_write_str_ds(file, "attribute_names", names);
    EXPECT_EQ(dataset_dims(file, "attribute_names"), (std::vector<hsize_t>{3}));
    const hid_t ds = H5Dopen2(file, "attribute_names", H5P_DEFAULT);
    const hid_t t = H5Dget_type(ds);
    EXPECT_EQ(H5Tget_size(t), 8u);
    EXPECT_EQ(H5Tget_strpad(t), H5T_STR_SPACEPAD);
    // Three texts of eight characters make 24 bytes, with no terminators between them.
    std::string raw(24, '\0');
    // Reading with the stored type itself avoids any conversion, so the buffer shows the bytes as
    // they are in the file.
    H5Dread(ds, t, H5S_ALL, H5S_ALL, H5P_DEFAULT, raw.data());
    EXPECT_EQ(raw, "Time    Omega   Pitch 1 ");
    H5Tclose(t);
    H5Dclose(ds);

    farray<std::string, 1> back;
    hl_hdf5::h5_read_str_ds(file, "attribute_names", back);
    ASSERT_EQ(back.size(1), 3);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(back(i), names(i));
}

TEST_F(HlHdf5, MissingObjectsGiveDefaultsOrFixedValues) {
    EXPECT_EQ(hl_hdf5::h5_read_str_att(file, "none"), "");
    // A default comes back as given, its trailing blank included.
    EXPECT_EQ(hl_hdf5::h5_read_str_att(file, "none", "abc "), "abc ");
    EXPECT_EQ(hl_hdf5::h5_read_int_att(file, "none"), 538976288);
    EXPECT_EQ(hl_hdf5::h5_read_int_att(file, "none", -1), -1);
    EXPECT_EQ(hl_hdf5::h5_read_double_att(file, "none"), DBL_MAX);
    EXPECT_EQ(hl_hdf5::h5_read_double_att(file, "none", 1.0), 1.0);

    farray<int, 2> im;
    hl_hdf5::h5_read_int_ds(file, "none", im);
    // A missing dataset gives one element of -1, not an unallocated array. A caller therefore
    // cannot tell from the size alone that nothing was found.
    ASSERT_EQ(im.size(), 1);
    EXPECT_EQ(im(1, 1), -1);
    farray<float, 2> fm;
    hl_hdf5::h5_read_real_ds(file, "none", fm);
    ASSERT_EQ(fm.size(), 1);
    EXPECT_EQ(fm(1, 1), -1.0f);
    farray<double, 2> dm;
    hl_hdf5::h5_read_double_ds(file, "none", dm);
    ASSERT_EQ(dm.size(), 1);
    EXPECT_EQ(dm(1, 1), -1.0);
    farray<double, 1> dv;
    hl_hdf5::h5_read_double_1d_ds(file, "none", dv);
    ASSERT_EQ(dv.size(), 1);
    EXPECT_EQ(dv(1), -1.0);
    farray<float, 1> fv;
    hl_hdf5::h5_read_real_1d_ds(file, "none", fv);
    ASSERT_EQ(fv.size(), 1);
    EXPECT_EQ(fv(1), -1.0f);
    farray<std::string, 1> sv;
    hl_hdf5::h5_read_str_ds(file, "none", sv);
    ASSERT_EQ(sv.size(), 1);
    // In a text list the fixed value is a single blank, whereas a missing text attribute gives an
    // empty text.
    EXPECT_EQ(sv(1), " ");

    // With a default: exactly the default, shape included.
    farray<double, 2> def;
    def.allocate(2, 3);
    def(2, 3) = 4.0;
    // dm still has the single element from the read before, so this also shows that an earlier
    // shape gives way to that of the default.
    hl_hdf5::h5_read_double_ds(file, "none", dm, &def);
    ASSERT_EQ(dm.size(1), 2);
    ASSERT_EQ(dm.size(2), 3);
    EXPECT_EQ(dm(2, 3), 4.0);
    farray<double, 1> dvdef;
    dvdef.allocate(4);
    dvdef = 1.0;
    hl_hdf5::h5_read_double_1d_ds(file, "none", dv, &dvdef);
    ASSERT_EQ(dv.size(), 4);
    EXPECT_EQ(dv(4), 1.0);
    farray<std::string, 1> sdef;
    sdef.allocate(2);
    sdef(2) = "x  ";
    hl_hdf5::h5_read_str_ds(file, "none", sv, &sdef);
    ASSERT_EQ(sv.size(), 2);
    EXPECT_EQ(sv(2), "x  ");

    // A location that failed to open gives the defaults too.
    EXPECT_EQ(hl_hdf5::h5_read_int_att(-1, "no_blocks", -1), -1);
}

TEST_F(HlHdf5, VectorReaderGivesTheStoredCount) {
    farray<double, 1> five;
    five.allocate(5);
    for (int i = 1; i <= 5; ++i) five(i) = 0.5 * i;
    hl_hdf5::h5_write_double_1d_ds(file, "five", five);
    EXPECT_EQ(dataset_dims(file, "five"), (std::vector<hsize_t>{5}));
    farray<double, 2> column;
    // A matrix with one column counts as a vector too: the reader must give its three rows. The
    // middle element is not set and not checked.
    column.allocate(3, 1);
    column(1, 1) = 7.0;
    column(3, 1) = 9.0;
    hl_hdf5::h5_write_double_ds(file, "column", column);

    farray<double, 1> v;
    // The size must come down from 40 to the stored count; an array that kept its old length would
    // have stale elements at its end.
    v.allocate(40);  // whatever was read before
    hl_hdf5::h5_read_double_1d_ds(file, "five", v);
    ASSERT_EQ(v.size(), 5);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(v(i), 0.5 * i);
    hl_hdf5::h5_read_double_1d_ds(file, "column", v);
    ASSERT_EQ(v.size(), 3);
    EXPECT_EQ(v(1), 7.0);
    EXPECT_EQ(v(3), 9.0);
}

TEST_F(HlHdf5, BlankPaddedNamesFindTheTrimmedObjects) {
    const hid_t g = hl_hdf5::h5_create_group(file, "block0000   ");
    ASSERT_GE(g, 0);
    farray<double, 2> m;
    m.allocate(1, 1);
    m(1, 1) = 3.0;
    hl_hdf5::h5_write_double_ds(g, "data  ", m);
    hl_hdf5::h5_write_int_att(g, "n  ", 2);
    hl_hdf5::h5_close_group(g);
    // The bare library does not trim names, so this shows that the object was stored without the
    // blanks and not merely found through the same padding.
    EXPECT_GT(H5Lexists(file, "block0000", H5P_DEFAULT), 0);

    // One blank is used here and three at creation, so the two names agree only after trimming.
    const hid_t g2 = hl_hdf5::h5_open_group(file, "block0000 ");
    ASSERT_GE(g2, 0);
    EXPECT_GT(H5Lexists(g2, "data", H5P_DEFAULT), 0);
    farray<double, 2> back;
    hl_hdf5::h5_read_double_ds(g2, "data ", back);
    EXPECT_EQ(back(1, 1), 3.0);
    EXPECT_EQ(hl_hdf5::h5_read_int_att(g2, "n"), 2);
    hl_hdf5::h5_close_group(g2);
}

TEST_F(HlHdf5, CreatingAnExistingNameFailsAndKeepsTheObject) {
    farray<double, 2> m;
    m.allocate(1, 2);
    m(1, 2) = 5.0;
    hl_hdf5::h5_write_double_ds(file, "d", m);
    m(1, 2) = 6.0;
    // On an existing name this call fails just as a second creation would and does not replace the
    // values, so the 5.0 must still be there.
    hl_hdf5::h5_update_double_ds(file, "d", m);
    EXPECT_LT(hl_hdf5::hdferr, 0);
    EXPECT_EQ(raw_doubles(file, "d", 2)[1], 5.0);

    const hid_t g = hl_hdf5::h5_create_group(file, "g");
    hl_hdf5::h5_close_group(g);
    // A successful call sets the status back to 0, so an error that was not looked at in time is
    // lost.
    EXPECT_EQ(hl_hdf5::hdferr, 0);
    // Failure shows in two ways, a negative handle and a negative status; callers that keep only
    // the handle can test that.
    EXPECT_LT(hl_hdf5::h5_create_group(file, "g"), 0);
    EXPECT_LT(hl_hdf5::hdferr, 0);
    EXPECT_LT(hl_hdf5::h5_open_group(file, "missing"), 0);
    // The folders of the path are not made on the way, so a missing one makes the creation fail.
    EXPECT_LT(hl_hdf5::h5_create_file(dir.file("no/such/folder/x.h5")), 0);
}

TEST_F(HlHdf5, EmptyMatrixAndEmptyListAreStored) {
    farray<double, 2> none;
    none.allocate(0, 4);
    hl_hdf5::h5_write_double_ds(file, "data", none);
    EXPECT_EQ(hl_hdf5::hdferr, 0);
    // The column count is kept even without rows, so a reader still learns the width of the
    // matrix.
    EXPECT_EQ(dataset_dims(file, "data"), (std::vector<hsize_t>{0, 4}));
    farray<double, 2> back;
    hl_hdf5::h5_read_double_ds(file, "data", back);
    EXPECT_EQ(back.size(1), 0);
    EXPECT_EQ(back.size(2), 4);

    farray<std::string, 1> names;
    // With no element there is no text to take a length from, and yet the list must be written and
    // read back with size 0.
    names.allocate(0);
    hl_hdf5::h5_write_str_ds(file, "attribute_names", names);
    EXPECT_EQ(hl_hdf5::hdferr, 0);
    farray<std::string, 1> nback;
    hl_hdf5::h5_read_str_ds(file, "attribute_names", nback);
    EXPECT_EQ(nback.size(), 0);
}

TEST_F(HlHdf5, ClosingAFileLeavesOtherHdf5ObjectsOpen) {
    // This file is opened through the bare library, so it stands for handles that other code in
    // the same process holds.
    const hid_t other = H5Fcreate(dir.file("other.h5").c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    ASSERT_GE(other, 0);
    hl_hdf5::h5_close_file(file);
    // This keeps TearDown from closing the handle a second time.
    file = -1;
    EXPECT_GT(H5Iis_valid(other), 0);
    // A valid handle is not quite enough: creating a group shows that the other file can still be
    // written.
    const hid_t g = H5Gcreate2(other, "still", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    EXPECT_GE(g, 0);
    H5Gclose(g);
    H5Fclose(other);
}

using HlHdf5DeathTest = HlHdf5;

// The readers fall back on defaults, but these two queries have no value to give for a missing
// dataset, so they end the process with code 1. Since that happens in the child, the file of the
// fixture stays open in the parent for the second check.
TEST_F(HlHdf5DeathTest, QueriesOfAMissingDatasetStopTheRun) {
    // Standard output goes to the error stream inside the dying child, so
    // that the message can be matched.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            int r = 0;
            int c = 0;
            hl_hdf5::h5_get_ds_size(file, "data", r, c);
        },
        ::testing::ExitedWithCode(1), "(^|\n) Dataset data does not exist\n");
    // The type query must stop with the same message as the size query.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            int cls = 0;
            int p = 0;
            hl_hdf5::h5_get_ds_dtype(file, "data", cls, p);
        },
        ::testing::ExitedWithCode(1), "(^|\n) Dataset data does not exist\n");
}

}  // namespace
