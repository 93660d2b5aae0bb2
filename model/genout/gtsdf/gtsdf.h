// The General time series data format: an HDF5 file of channels (their
// names, units and descriptions, written once) and a sequence of blocks of
// rows, each block a matrix of rows (output times) by columns (channels)
// with the information from which the times of its rows follow.
//
// Root attributes "type" ("General time series data format"), "no_blocks"
// and optionally "name" and "description"; root datasets "attribute_names",
// "attribute_units", "attribute_descriptions" (one per channel). Block k is
// the group "block" + k with at least four digits ("block0000"), holding
// "data" (rows x columns) and, as written, "gains" and "offsets" (16-bit
// coded data), "time", "time_step" and "time_start".
//
// Data type codes: 2 16-bit codes with a gain and an offset per column and
// block, 4 single precision, 8 double precision. The first block fixes the
// type of the whole file.
//
// Every failure prints one line on standard output and ends the run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "utils/utils/farray.h"

namespace gtsdf {

// Creates the file (an existing one is replaced) with its root attributes
// and channel lists, and, when data are given, its first block (as
// gtsdf_append). data is the encoder's working storage (see gtsdf_append).
// 0 when written; 1 when the file could not be written, the line naming it
// printed (see gtsdf_append).
int gtsdf_save(std::string_view filename, farray<double, 2>* data = nullptr,
                std::optional<std::string_view> name = std::nullopt,
                std::optional<std::string_view> description = std::nullopt,
                const farray<std::string, 1>* attribute_names = nullptr,
                const farray<std::string, 1>* attribute_units = nullptr,
                const farray<std::string, 1>* attribute_descriptions = nullptr,
                const farray<double, 1>* time = nullptr, std::optional<double> time_step = std::nullopt,
                std::optional<double> time_start = std::nullopt, std::optional<int> dtype = std::nullopt);

// Adds one block of rows to an existing file of this format. The column
// count must be that of the earlier blocks. With 16-bit coding each column
// of data holds its values less the column's offset on return. dtype counts
// only for the first block (none: 2; a 2 for a first block of 12 rows or
// fewer is stored as 4).
//
// The block is written only when the file can grow by its size and the
// metadata's: 0 when written; 1, with the line naming the file and the
// block printed, when the file cannot take it (the file then holds its
// earlier blocks, readable) or a write of the library fails. A missing or
// foreign file, or a code not understood, ends the run.
int gtsdf_append(std::string_view filename, farray<double, 2>& data, const farray<double, 1>* time = nullptr,
                  std::optional<double> time_step = std::nullopt, std::optional<double> time_start = std::nullopt,
                  std::optional<int> dtype = std::nullopt);

// Returns only when the file exists and is of this format.
void gtsdf_checktype(std::string_view filename);

// Reads a whole file: the times and the rows of all blocks in block order,
// decoded; the texts asked for as stored.
void gtsdf_load(std::string_view filename, farray<double, 1>& time, farray<double, 2>& data,
                std::string* name = nullptr, std::string* description = nullptr,
                farray<std::string, 1>* attribute_names = nullptr, farray<std::string, 1>* attribute_units = nullptr,
                farray<std::string, 1>* attribute_descriptions = nullptr);

// Demonstration of the library calls: the file "groupf.h5" with the empty
// group "MyGroup", in the current folder. Kept inside the model library:
// a fixed name in whatever folder the caller stands in is no service to offer.
__attribute__((visibility("hidden"))) void test();

}  // namespace gtsdf
