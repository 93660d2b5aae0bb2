// A thin, typed layer over the HDF5 library for the HDF5 result files: files,
// groups, scalar attributes and whole one- and two-dimensional datasets of
// integers, floats and fixed-length strings, each written or read by one
// call that closes again every library object it opened on the way. Only
// file and group identifiers are handed back to the caller.
//
// Storage conventions:
// - strings are fixed-length, blank-padded, without terminator; a string is
//   stored with its full length, trailing blanks included, and read back
//   with the stored length;
// - object names are handed to the library without their trailing blanks;
// - a matrix m(R, C) of the caller (column-major, 1-based) is stored as a
//   dataset of dimensions {R, C}, element [r][c] being m(r+1, c+1), and is
//   read back in the same shape;
// - integer and string attributes are scalars, double attributes
//   one-element arrays;
// - a reader that finds no object of the name returns the caller's default,
//   or a fixed value when no default is given.
//
// Failures of the library do not stop an operation: it goes on with its
// next call and returns normally (a failed creation leaves an existing
// object of that name as it was). hdferr tells the caller how the last
// operation went.
#pragma once

#include <hdf5.h>

#include <optional>
#include <string>
#include <string_view>

#include "utils/utils/farray.h"

namespace hl_hdf5 {

// 0 after an operation whose library calls all succeeded, otherwise the
// (negative) status of its first call that failed.
extern int hdferr;

// ---- Files and groups --------------------------------------------------------

// Creates the file, replacing an existing one; negative when the library
// refuses (a missing folder, no permission).
hid_t h5_create_file(std::string_view filename);
// Opens an existing file for reading and writing.
hid_t h5_open_file(std::string_view filename);
// Closes the file. The library itself stays initialised, so that other
// HDF5 objects of the process are left alone.
void h5_close_file(hid_t file_id);

// Create or open a group under a file or group; negative for a group that
// exists already (create) or does not exist (open).
hid_t h5_create_group(hid_t loc_id, std::string_view name);
hid_t h5_open_group(hid_t loc_id, std::string_view name);
void h5_close_group(hid_t group_id);

// ---- Attributes ---------------------------------------------------------------

// A scalar string attribute of the value's full length; an existing
// attribute of that name keeps its value. An empty value cannot be stored.
void h5_write_str_att(hid_t loc_id, std::string_view name, std::string_view value);
// The stored text with its stored length; missing: the default, else "".
std::string h5_read_str_att(hid_t loc_id, std::string_view name,
                            std::optional<std::string_view> default_value = std::nullopt);

// A scalar 32-bit integer attribute; an existing attribute of that name is
// rewritten in place (keeping its stored type).
void h5_write_int_att(hid_t loc_id, std::string_view name, int value);
// Missing: the default, else 538976288 (four blanks read as an integer).
int h5_read_int_att(hid_t loc_id, std::string_view name, std::optional<int> default_value = std::nullopt);

// A one-element double attribute; an existing attribute keeps its value.
void h5_write_double_att(hid_t loc_id, std::string_view name, double value);
// Missing: the default, else the largest finite double.
double h5_read_double_att(hid_t loc_id, std::string_view name, std::optional<double> default_value = std::nullopt);

// ---- Dataset queries ------------------------------------------------------------

// HDF5 type class (integer 0, float 1, string 3) and precision in bits of a
// dataset. A missing dataset: the line "Dataset <name> does not exist" on
// standard output, and the run stops.
void h5_get_ds_dtype(hid_t loc_id, std::string_view name, int& type_class, int& precision);
// Rows and columns of a two-dimensional dataset (a vector {n} counts as n
// rows of one column); a missing dataset stops the run as above.
void h5_get_ds_size(hid_t loc_id, std::string_view name, int& rows, int& columns);

// ---- Dataset writers (each creates a new dataset) -----------------------------------

// Integers, stored as file_type (native 32-bit integers when none is given):
// the library converts, e.g. to 16-bit unsigned codes.
void h5_write_int_ds(hid_t loc_id, std::string_view name, const farray<int, 2>& ds_values,
                     std::optional<hid_t> file_type = std::nullopt);
// 4-byte floats.
void h5_write_real_ds(hid_t loc_id, std::string_view name, const farray<float, 2>& ds_values);
// 8-byte floats.
void h5_write_double_ds(hid_t loc_id, std::string_view name, const farray<double, 2>& ds_values);
// The same as h5_write_double_ds: it creates, it does not rewrite.
void h5_update_double_ds(hid_t loc_id, std::string_view name, const farray<double, 2>& ds_values);
// A vector {n}; float vectors are stored as 8-byte floats.
void h5_write_real_1d_ds(hid_t loc_id, std::string_view name, const farray<float, 1>& ds_values);
void h5_write_double_1d_ds(hid_t loc_id, std::string_view name, const farray<double, 1>& ds_values);
// n strings {n}, each stored blank-padded to the length of the longest.
void h5_write_str_ds(hid_t loc_id, std::string_view name, const farray<std::string, 1>& ds_values);

// ---- Dataset readers ----------------------------------------------------------------
// Each (re)allocates data_values. Missing dataset: a copy of the default when
// one is given, otherwise the fixed value named.

// Any integer type as 32-bit integers; missing: 1 x 1 holding -1.
void h5_read_int_ds(hid_t loc_id, std::string_view name, farray<int, 2>& data_values,
                    const farray<int, 2>* default_value = nullptr);
// Any float type; missing: 1 x 1 holding -1.0.
void h5_read_real_ds(hid_t loc_id, std::string_view name, farray<float, 2>& data_values,
                     const farray<float, 2>* default_value = nullptr);
void h5_read_double_ds(hid_t loc_id, std::string_view name, farray<double, 2>& data_values,
                       const farray<double, 2>* default_value = nullptr);
// The whole dataset in stored order; missing: one element -1.0.
void h5_read_real_1d_ds(hid_t loc_id, std::string_view name, farray<float, 1>& data_values,
                        const farray<float, 1>* default_value = nullptr);
void h5_read_double_1d_ds(hid_t loc_id, std::string_view name, farray<double, 1>& data_values,
                          const farray<double, 1>* default_value = nullptr);
// Strings of the stored length; missing: one string " ".
void h5_read_str_ds(hid_t loc_id, std::string_view name, farray<std::string, 1>& data_values,
                    const farray<std::string, 1>* default_value = nullptr);

// ---- Transposes -------------------------------------------------------------------------

// arrT(j, i) = arr(i, j) in a fresh (C, R) array; a previous arrT is released.
void heaptranspose_i(const farray<int, 2>& arr, farray<int, 2>& arrT);
void heaptranspose_f(const farray<float, 2>& arr, farray<float, 2>& arrT);
void heaptranspose_d(const farray<double, 2>& arr, farray<double, 2>& arrT);

}  // namespace hl_hdf5
