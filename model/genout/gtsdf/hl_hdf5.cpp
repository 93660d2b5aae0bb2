/*
 * Moves files, groups, attributes and datasets between HDF5 and the program, where farray matrices
 * lie column by column in memory while HDF5 stores them row by row. A matrix is transposed into a
 * copy before it is written and transposed back after it is read, so a dataset {R, C} means R rows
 * by C columns on both sides; vectors go straight through. The h5_ functions clear the shared
 * status hdferr on entry and carry on after a failed library call, so the caller must look at it
 * before the next h5_ call. Reading a missing attribute or dataset yields a default, whereas the
 * two dataset queries end the run.
 */
#include "model/genout/gtsdf/hl_hdf5.h"

#include <algorithm>
#include <cfloat>
#include <type_traits>
#include <vector>

#include "model/genout/input_tools.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace hl_hdf5 {

// Zero after a clean operation, negative after a failed one. A close is an operation too:
// h5_close_group straight after a failed write would wipe that failure, so gtsdf.cpp checks after
// each write and again after the close.
int hdferr = 0;

namespace {

// Every operation starts with a clean status and keeps the first failure.
void start() { hdferr = 0; }
// Once hdferr is negative it stays as it is. A dataset that fails to open makes the read and close
// on its invalid id fail as well, and those later failures must not replace the first.
void note(herr_t status) {
    if (status < 0 && hdferr >= 0) hdferr = static_cast<int>(status);
}
// Hands the id back unchanged, so that it can wrap a library call in place. A negative id is
// passed on to the following calls, which fail on it in their turn.
hid_t note_id(hid_t id) {
    if (id < 0) note(-1);
    return id;
}

// Object names reach the library without their trailing blanks.
std::string object_name(std::string_view name) { return std::string(stringutils::trim_trailing_blanks(name)); }

// A blank-padded string type of len characters (one byte each, no terminator).
hid_t string_type(std::size_t len) {
    // The predefined type cannot be modified, hence the copy. The caller owns the result and
    // closes it with H5Tclose; len must be at least 1, as the library refuses a size of zero.
    const hid_t t = note_id(H5Tcopy(H5T_FORTRAN_S1));
    note(H5Tset_size(t, len));
    return t;
}

// Only a positive answer counts: a query the library cannot answer counts as
// missing.
bool attribute_exists(hid_t loc_id, const std::string& name) {
    // The object name "." stands for loc_id itself, so the attribute is looked up on the file or
    // group passed in.
    const htri_t e = H5Aexists_by_name(loc_id, ".", name.c_str(), H5P_DEFAULT);
    // A failed query returns false like a missing attribute, so the caller takes its default path;
    // only hdferr tells the two apart.
    note(e < 0 ? -1 : 0);
    return e > 0;
}
bool link_exists(hid_t loc_id, const std::string& name) {
    // This tests the link, not the object behind it, and only the last part of a path may be
    // missing: an absent group on the way is a failed query.
    const htri_t e = H5Lexists(loc_id, name.c_str(), H5P_DEFAULT);
    note(e < 0 ? -1 : 0);
    return e > 0;
}

// The shape of a dataspace as (rows, columns): {R, C} for two dimensions, a
// vector {n} as n rows of one column, a scalar as 1 x 1, and more dimensions
// as the first by the product of the others, so that rows x columns is
// always the number of stored elements.
void space_shape(hid_t space, int& rows, int& columns) {
    // Sized for the highest rank the library allows, so the call below cannot overrun it.
    hsize_t dims[H5S_MAX_RANK] = {};
    const int rank = H5Sget_simple_extent_dims(space, dims, nullptr);
    note(rank < 0 ? -1 : 0);
    // A scalar has rank 0 and passes both steps below untouched, which leaves 1 x 1.
    rows = 1;
    columns = 1;
    if (rank >= 1) rows = static_cast<int>(dims[0]);
    // For example {5, 3, 4} gives 5 rows and 3 * 4 = 12 columns.
    for (int d = 1; d < rank; ++d) columns *= static_cast<int>(dims[d]);
    // An unreadable shape becomes 0 x 0, so that a caller allocating from it gets an empty matrix.
    if (rank < 0) rows = columns = 0;
}

// A dataset that does not exist ends the run with one line on standard output.
void require_dataset(hid_t loc_id, std::string_view name) {
    if (link_exists(loc_id, object_name(name))) return;
    units::write_line(units::stdout_unit, (ffmt::line() << "Dataset " << name << " does not exist").str());
    input_tools::stop_run();
}

// A whole dataset has no selection; the library still wants a buffer address
// when the dataset holds no element.
template <class A>
auto buffer_of(A& a) {
    using T = typename std::remove_const_t<A>::value_type;
    // Static because its address outlives this call. No element is transferred for an empty
    // dataset, so the shared value is only an address.
    static T none{};
    using P = std::conditional_t<std::is_const_v<A>, const void*, void*>;
    // A const array gives the const pointer that writes take, a non-const one the writable pointer
    // that H5Dread needs.
    return a.size() > 0 ? static_cast<P>(a.data()) : static_cast<P>(&none);
}

// Number of values an attribute holds (1 for a scalar).
std::size_t attribute_points(hid_t att) {
    const hid_t space = note_id(H5Aget_space(att));
    const hssize_t npoints = H5Sget_simple_extent_npoints(space);
    note(H5Sclose(space));
    // At least 1, even for an empty or unreadable attribute: the readers size a buffer with this
    // and then take its first element.
    return static_cast<std::size_t>(std::max<hssize_t>(npoints, 1));
}

// arrT(j, i) = arr(i, j). Both are held column by column whatever their
// bounds, so the copy works on the storage, in tiles that stay in cache.
template <class T>
void transpose(const farray<T, 2>& arr, farray<T, 2>& arrT) {
    // arr and arrT must be different objects, since arrT is freed before arr is read. An
    // unallocated arr gives an allocated 0 x 0 result.
    if (arrT.allocated()) arrT.deallocate();
    const int r = arr.allocated() ? std::max(0, arr.size(1)) : 0;
    const int c = arr.allocated() ? std::max(0, arr.size(2)) : 0;
    arrT.allocate(c, r);
    if (r == 0 || c == 0) return;
    constexpr int tile = 32;
    const T* in = arr.data();
    T* out = arrT.data();
    const auto rows = static_cast<std::size_t>(r);
    const auto columns = static_cast<std::size_t>(c);
    for (std::size_t j0 = 0; j0 < columns; j0 += tile) {
        // The last tile is cut at the edge: 70 columns are taken as 0 to 31, 32 to 63 and 64 to
        // 69.
        const std::size_t j1 = std::min(columns, j0 + tile);
        for (std::size_t i0 = 0; i0 < rows; i0 += tile) {
            const std::size_t i1 = std::min(rows, i0 + tile);
            // Indices count from zero here. With 2 rows and 3 columns, the element in row 0,
            // column 2 moves from in[2 * 2 + 0] = in[4] to out[0 * 3 + 2] = out[2].
            for (std::size_t i = i0; i < i1; ++i)
                for (std::size_t j = j0; j < j1; ++j) out[i * columns + j] = in[j * rows + i];
        }
    }
}

// A matrix as a dataset {R, C} of file_type, written from its row-major copy.
template <class T>
void write_matrix(hid_t loc_id, std::string_view name, const farray<T, 2>& ds_values, hid_t file_type,
                  hid_t mem_type) {
    // No call to start() here or in write_vector: the public writers clear the status before they
    // delegate, while read_matrix and read_vector do it themselves.
    farray<T, 2> ds_valuesT;
    transpose(ds_values, ds_valuesT);
    // The sizes are swapped back: 10 rows by 3 columns become a 3 x 10 copy, and the dataset is
    // declared as {10, 3}.
    const hsize_t dims[2] = {static_cast<hsize_t>(ds_valuesT.size(2)), static_cast<hsize_t>(ds_valuesT.size(1))};
    const hid_t space = note_id(H5Screate_simple(2, dims, nullptr));
    // Creation fails when the name is already taken, so an existing dataset is not overwritten;
    // the failure is left in hdferr.
    const hid_t ds = note_id(
        H5Dcreate2(loc_id, object_name(name).c_str(), file_type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    // The library converts from mem_type to file_type during the write, which is how int codes in
    // memory become 16-bit values in the file.
    note(H5Dwrite(ds, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer_of(ds_valuesT)));
    ds_valuesT.deallocate();
    note(H5Dclose(ds));
    note(H5Sclose(space));
}

// One dimension has the same order in memory and in the file, so no copy is needed. An unallocated
// vector is written as a dataset of length zero.
template <class T>
void write_vector(hid_t loc_id, std::string_view name, const farray<T, 1>& ds_values, hid_t file_type,
                  hid_t mem_type) {
    const hsize_t dims[1] = {static_cast<hsize_t>(ds_values.allocated() ? ds_values.size(1) : 0)};
    const hid_t space = note_id(H5Screate_simple(1, dims, nullptr));
    const hid_t ds = note_id(
        H5Dcreate2(loc_id, object_name(name).c_str(), file_type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    note(H5Dwrite(ds, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer_of(ds_values)));
    note(H5Dclose(ds));
    note(H5Sclose(space));
}

// A whole dataset read as a matrix of mem_type in the caller's shape; when
// it is missing, the default or a 1 x 1 matrix holding missing_value.
template <class T>
void read_matrix(hid_t loc_id, std::string_view name, farray<T, 2>& data_values, const farray<T, 2>* default_value,
                 hid_t mem_type, T missing_value) {
    start();
    // Freed before the default is looked at, so default_value must not point to the same array as
    // data_values.
    if (data_values.allocated()) data_values.deallocate();
    const std::string n = object_name(name);
    if (!link_exists(loc_id, n)) {
        // Absence is not an error: hdferr stays 0, and the result takes the shape of the default,
        // whatever the caller expected.
        if (default_value != nullptr) {
            data_values = *default_value;
        } else {
            data_values.allocate(1, 1);
            data_values(1, 1) = missing_value;
        }
        return;
    }
    const hid_t ds = note_id(H5Dopen2(loc_id, n.c_str(), H5P_DEFAULT));
    const hid_t space = note_id(H5Dget_space(ds));
    int rows = 0;
    int columns = 0;
    space_shape(space, rows, columns);
    farray<T, 2> data_valuesT;
    // Allocated as columns by rows so that the file's row-by-row order fits the storage: a dataset
    // {10, 3} is read into a 3 x 10 matrix and then turned.
    data_valuesT.allocate(columns, rows);
    note(H5Dread(ds, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer_of(data_valuesT)));
    note(H5Dclose(ds));
    note(H5Sclose(space));
    transpose(data_valuesT, data_values);
}

// Reads all elements in file order whatever the rank. That lets gtsdf_load read "time" as a vector
// although gtsdf_append writes it as a matrix of n rows by one column.
template <class T>
void read_vector(hid_t loc_id, std::string_view name, farray<T, 1>& data_values, const farray<T, 1>* default_value,
                 hid_t mem_type) {
    start();
    if (data_values.allocated()) data_values.deallocate();
    const std::string n = object_name(name);
    if (!link_exists(loc_id, n)) {
        if (default_value != nullptr) {
            data_values = *default_value;
        } else {
            data_values.allocate(1);
            data_values(1) = T(-1);
        }
        return;
    }
    const hid_t ds = note_id(H5Dopen2(loc_id, n.c_str(), H5P_DEFAULT));
    const hid_t space = note_id(H5Dget_space(ds));
    const hssize_t npoints = H5Sget_simple_extent_npoints(space);
    note(npoints < 0 ? -1 : 0);
    note(H5Sclose(space));
    // A failed count is negative and becomes an empty vector, with the failure already noted.
    data_values.allocate(static_cast<int>(std::max<hssize_t>(npoints, 0)));
    note(H5Dread(ds, mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, buffer_of(data_values)));
    note(H5Dclose(ds));
}

}  // namespace

// ---- Files and groups ----------------------------------------------------------

hid_t h5_create_file(std::string_view filename) {
    start();
    note(H5open());
    // An existing file of that name loses its contents here, before anything new is written.
    return note_id(H5Fcreate(object_name(filename).c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT));
}

// Opens for reading and writing in either case, so callers that only read, such as gtsdf_load,
// need write permission on the file too.
hid_t h5_open_file(std::string_view filename) {
    start();
    note(H5open());
    return note_id(H5Fopen(object_name(filename).c_str(), H5F_ACC_RDWR, H5P_DEFAULT));
}

// Closing can itself fail while buffered data are written out, so the status afterwards matters.
// By default the library keeps the file open until the last group or dataset in it is closed as
// well.
void h5_close_file(hid_t file_id) {
    start();
    note(H5Fclose(file_id));
}

// The caller owns the returned id and releases it with h5_close_group. A name already in use gives
// a negative id.
hid_t h5_create_group(hid_t loc_id, std::string_view name) {
    start();
    return note_id(H5Gcreate2(loc_id, object_name(name).c_str(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
}

hid_t h5_open_group(hid_t loc_id, std::string_view name) {
    start();
    return note_id(H5Gopen2(loc_id, object_name(name).c_str(), H5P_DEFAULT));
}

void h5_close_group(hid_t group_id) {
    start();
    note(H5Gclose(group_id));
}

// ---- Attributes -------------------------------------------------------------------

void h5_write_str_att(hid_t loc_id, std::string_view name, std::string_view value) {
    start();
    if (value.empty()) {  // the library has no string type of zero length
        // Refused before anything is created, so no attribute appears. gtsdf_save skips empty
        // texts for this reason.
        note(-1);
        return;
    }
    const hid_t space = note_id(H5Screate(H5S_SCALAR));
    // The type is exactly as long as the text, so value needs no terminator and none is stored.
    const hid_t type = string_type(value.size());
    const hid_t att = note_id(H5Acreate2(loc_id, object_name(name).c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT));
    note(H5Awrite(att, type, value.data()));
    note(H5Aclose(att));
    note(H5Sclose(space));
    note(H5Tclose(type));
}

std::string h5_read_str_att(hid_t loc_id, std::string_view name, std::optional<std::string_view> default_value) {
    start();
    const std::string n = object_name(name);
    // Without a default, a missing attribute reads as an empty string, with hdferr still 0.
    if (!attribute_exists(loc_id, n)) return default_value ? std::string(*default_value) : std::string();
    const hid_t att = note_id(H5Aopen_by_name(loc_id, ".", n.c_str(), H5P_DEFAULT, H5P_DEFAULT));
    const hid_t stored = note_id(H5Aget_type(att));
    const std::size_t size = H5Tget_size(stored);
    note(H5Tclose(stored));
    // Read whole (a string array attribute gives its first element).
    std::string value(size * attribute_points(att), ' ');
    if (size > 0) {
        // Same length as the stored type, so nothing is cut off; blanks that pad the stored text
        // are kept.
        const hid_t type = string_type(size);
        note(H5Aread(att, type, value.data()));
        note(H5Tclose(type));
    } else {
        note(-1);
    }
    note(H5Aclose(att));
    // Keeps the first element only: three strings of 8 bytes are read as 24 bytes and cut to 8.
    value.resize(size);
    return value;
}

// Creates the attribute or overwrites its value in place. gtsdf relies on this for "no_blocks",
// which is written as 0 and then raised by one after each block.
void h5_write_int_att(hid_t loc_id, std::string_view name, int value) {
    start();
    const std::string n = object_name(name);
    const hid_t space = note_id(H5Screate(H5S_SCALAR));
    const hid_t att = attribute_exists(loc_id, n)
                          ? note_id(H5Aopen_by_name(loc_id, ".", n.c_str(), H5P_DEFAULT, H5P_DEFAULT))
                          : note_id(H5Acreate2(loc_id, n.c_str(), H5T_NATIVE_INT, space, H5P_DEFAULT, H5P_DEFAULT));
    note(H5Awrite(att, H5T_NATIVE_INT, &value));
    note(H5Aclose(att));
    note(H5Sclose(space));
}

int h5_read_int_att(hid_t loc_id, std::string_view name, std::optional<int> default_value) {
    start();
    const std::string n = object_name(name);
    // A caller that must recognise absence passes its own default, as gtsdf_checktype does with
    // -1; without one this fixed number comes back and hdferr stays 0.
    if (!attribute_exists(loc_id, n)) return default_value ? *default_value : 538976288;
    const hid_t att = note_id(H5Aopen_by_name(loc_id, ".", n.c_str(), H5P_DEFAULT, H5P_DEFAULT));
    std::vector<int> values(attribute_points(att), 0);  // an array attribute gives its first value
    note(H5Aread(att, H5T_NATIVE_INT, values.data()));
    note(H5Aclose(att));
    return values[0];
}

// Stored as an array of one element. Unlike h5_write_int_att it only creates, so writing the same
// name twice on one object fails.
void h5_write_double_att(hid_t loc_id, std::string_view name, double value) {
    start();
    const hsize_t dims[1] = {1};
    const hid_t space = note_id(H5Screate_simple(1, dims, nullptr));
    const hid_t att =
        note_id(H5Acreate2(loc_id, object_name(name).c_str(), H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, H5P_DEFAULT));
    note(H5Awrite(att, H5T_NATIVE_DOUBLE, &value));
    note(H5Aclose(att));
    note(H5Sclose(space));
}

double h5_read_double_att(hid_t loc_id, std::string_view name, std::optional<double> default_value) {
    start();
    const std::string n = object_name(name);
    if (!attribute_exists(loc_id, n)) return default_value ? *default_value : DBL_MAX;
    const hid_t att = note_id(H5Aopen_by_name(loc_id, ".", n.c_str(), H5P_DEFAULT, H5P_DEFAULT));
    std::vector<double> values(attribute_points(att), 0.0);  // an array attribute gives its first value
    note(H5Aread(att, H5T_NATIVE_DOUBLE, values.data()));
    note(H5Aclose(att));
    // The buffer starts as zeros, so an attribute that exists but cannot be opened gives 0.0 with
    // hdferr negative.
    return values[0];
}

// ---- Dataset queries --------------------------------------------------------------

void h5_get_ds_dtype(hid_t loc_id, std::string_view name, int& type_class, int& precision) {
    start();
    require_dataset(loc_id, name);
    const hid_t ds = note_id(H5Dopen2(loc_id, object_name(name).c_str(), H5P_DEFAULT));
    const hid_t type = note_id(H5Dget_type(ds));
    type_class = static_cast<int>(H5Tget_class(type));
    // Counted in bits. gtsdf_append tells its codes apart by this pair: integer with 16 is code 2,
    // float with 32 is code 4, float with 64 is code 8.
    precision = static_cast<int>(H5Tget_precision(type));
    note(H5Tclose(type));
    note(H5Dclose(ds));
}

// Reads only the shape, not the values, so gtsdf_load can add up the rows of all blocks and
// allocate once before it reads any data.
void h5_get_ds_size(hid_t loc_id, std::string_view name, int& rows, int& columns) {
    start();
    require_dataset(loc_id, name);
    const hid_t ds = note_id(H5Dopen2(loc_id, object_name(name).c_str(), H5P_DEFAULT));
    const hid_t space = note_id(H5Dget_space(ds));
    space_shape(space, rows, columns);
    note(H5Sclose(space));
    note(H5Dclose(ds));
}

// ---- Dataset writers -------------------------------------------------------------------

void h5_write_int_ds(hid_t loc_id, std::string_view name, const farray<int, 2>& ds_values,
                     std::optional<hid_t> file_type) {
    start();
    // Without file_type the values are stored as native int. With a narrower type they must fit
    // its range: the codes from gtsdf run from 0 to 65535, just what unsigned 16 bits hold.
    write_matrix(loc_id, name, ds_values, file_type ? *file_type : H5T_NATIVE_INT, H5T_NATIVE_INT);
}

void h5_write_real_ds(hid_t loc_id, std::string_view name, const farray<float, 2>& ds_values) {
    start();
    write_matrix(loc_id, name, ds_values, H5T_NATIVE_FLOAT, H5T_NATIVE_FLOAT);
}

void h5_write_double_ds(hid_t loc_id, std::string_view name, const farray<double, 2>& ds_values) {
    start();
    write_matrix(loc_id, name, ds_values, H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE);
}

void h5_update_double_ds(hid_t loc_id, std::string_view name, const farray<double, 2>& ds_values) {
    h5_write_double_ds(loc_id, name, ds_values);
}

// The values are widened on the way: the file holds double precision although the caller's array
// is single.
void h5_write_real_1d_ds(hid_t loc_id, std::string_view name, const farray<float, 1>& ds_values) {
    start();
    write_vector(loc_id, name, ds_values, H5T_NATIVE_DOUBLE, H5T_NATIVE_FLOAT);
}

void h5_write_double_1d_ds(hid_t loc_id, std::string_view name, const farray<double, 1>& ds_values) {
    start();
    write_vector(loc_id, name, ds_values, H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE);
}

void h5_write_str_ds(hid_t loc_id, std::string_view name, const farray<std::string, 1>& ds_values) {
    start();
    const int n = ds_values.allocated() ? ds_values.size(1) : 0;
    std::size_t len = 0;
    for (const std::string& s : ds_values) len = std::max(len, s.size());
    if (n == 0) len = 1;  // an empty list still gets its (empty) dataset
    if (len == 0) {       // the library has no string type of zero length
        // A list holding nothing but empty strings is refused and creates no dataset, whereas a
        // list of no strings is accepted.
        note(-1);
        return;
    }
    // One width for all, that of the longest string: "ab" and "wind" give len 4 and lie at 0 and 4
    // as "ab  wind". The extra byte keeps the buffer non-empty when n is 0.
    std::string bytes(len * static_cast<std::size_t>(n) + 1, ' ');
    std::size_t at = 0;
    for (const std::string& s : ds_values) {
        // Replaces as many bytes as s has, so the buffer keeps its length and the blanks after a
        // shorter string remain as its padding.
        bytes.replace(at, s.size(), s);
        at += len;
    }
    const hsize_t dims[1] = {static_cast<hsize_t>(n)};
    const hid_t space = note_id(H5Screate_simple(1, dims, nullptr));
    const hid_t type = string_type(len);
    const hid_t ds =
        note_id(H5Dcreate2(loc_id, object_name(name).c_str(), type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT));
    note(H5Dwrite(ds, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()));
    note(H5Dclose(ds));
    note(H5Sclose(space));
    note(H5Tclose(type));
}

// ---- Dataset readers ---------------------------------------------------------------------

void h5_read_int_ds(hid_t loc_id, std::string_view name, farray<int, 2>& data_values,
                    const farray<int, 2>* default_value) {
    read_matrix(loc_id, name, data_values, default_value, H5T_NATIVE_INT, -1);
}

void h5_read_real_ds(hid_t loc_id, std::string_view name, farray<float, 2>& data_values,
                     const farray<float, 2>* default_value) {
    read_matrix(loc_id, name, data_values, default_value, H5T_NATIVE_FLOAT, -1.0f);
}

void h5_read_double_ds(hid_t loc_id, std::string_view name, farray<double, 2>& data_values,
                       const farray<double, 2>* default_value) {
    // Integer datasets are converted to double by the library, so a stored code 65535 arrives as
    // exactly 65535.0, which gtsdf_load compares against.
    read_matrix(loc_id, name, data_values, default_value, H5T_NATIVE_DOUBLE, -1.0);
}

void h5_read_real_1d_ds(hid_t loc_id, std::string_view name, farray<float, 1>& data_values,
                        const farray<float, 1>* default_value) {
    read_vector(loc_id, name, data_values, default_value, H5T_NATIVE_FLOAT);
}

// gtsdf_load passes ones and zeros as defaults for "gains" and "offsets", so blocks stored without
// them decode to their plain values.
void h5_read_double_1d_ds(hid_t loc_id, std::string_view name, farray<double, 1>& data_values,
                          const farray<double, 1>* default_value) {
    read_vector(loc_id, name, data_values, default_value, H5T_NATIVE_DOUBLE);
}

void h5_read_str_ds(hid_t loc_id, std::string_view name, farray<std::string, 1>& data_values,
                    const farray<std::string, 1>* default_value) {
    start();
    if (data_values.allocated()) data_values.deallocate();
    const std::string n = object_name(name);
    if (!link_exists(loc_id, n)) {
        if (default_value != nullptr) {
            data_values = *default_value;
        } else {
            data_values.allocate(1);
            // A missing list without a default becomes one string of a single blank, not an empty
            // list.
            data_values(1) = std::string(1, ' ');
        }
        return;
    }
    const hid_t ds = note_id(H5Dopen2(loc_id, n.c_str(), H5P_DEFAULT));
    const hid_t space = note_id(H5Dget_space(ds));
    const hssize_t npoints = H5Sget_simple_extent_npoints(space);
    note(npoints < 0 ? -1 : 0);
    const int count = static_cast<int>(std::max<hssize_t>(npoints, 0));
    const hid_t stored = note_id(H5Dget_type(ds));
    const std::size_t size = H5Tget_size(stored);
    note(H5Tclose(stored));
    // Allocated before the size is checked, so even an unusable string type leaves the caller with
    // count strings.
    data_values.allocate(count);
    if (size > 0) {
        std::string bytes(size * static_cast<std::size_t>(count) + 1, ' ');
        const hid_t type = string_type(size);
        note(H5Dread(ds, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes.data()));
        note(H5Tclose(type));
        // Each string keeps the full stored width, padding included: with size 4, the second
        // starts at byte 4, and a stored "ab" returns as "ab" and two blanks. Callers trim if they
        // need to.
        for (int i = 1; i <= count; ++i) data_values(i) = bytes.substr(static_cast<std::size_t>(i - 1) * size, size);
    } else {
        note(-1);
    }
    note(H5Dclose(ds));
    note(H5Sclose(space));
}

// ---- Transposes ----------------------------------------------------------------------------

void heaptranspose_i(const farray<int, 2>& arr, farray<int, 2>& arrT) { transpose(arr, arrT); }
// These wrappers leave hdferr alone, as no library call is involved.
void heaptranspose_f(const farray<float, 2>& arr, farray<float, 2>& arrT) { transpose(arr, arrT); }
void heaptranspose_d(const farray<double, 2>& arr, farray<double, 2>& arrT) { transpose(arr, arrT); }

}  // namespace hl_hdf5
