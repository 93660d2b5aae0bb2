// Sparse matrices: a coordinate list of entries that one conversion turns
// into the one-based three-array compressed-row form (values VALS, columns
// CINDEX, row starts VINDEX) that the sparse direct solver takes. The
// conversion also gives the map UINDEX from the order in which entries were
// appended to their positions, so that a caller with a fixed pattern can
// overwrite the values in place at every iteration. Duplicates and zeros are
// stored as they come; nothing is merged.
#pragma once

#include <string_view>

#include "utils/utils/farray.h"

struct sparsemat_type {
    char storage = 'G';           // 'L' lower, 'U' upper triangle stored, otherwise the whole matrix
    bool flag = false;
    int nrows = 0;
    int ncols = 0;                // also the step by which the capacity grows
    int nelem = 0;                // stored entries
    int maxelem = 0;              // capacity: the length of vals, rindex, cindex and uindex
    farray<double, 1> vals;       // value of each entry
    farray<int, 1> rindex;        // row of each entry
    farray<int, 1> vindex;        // nrows + 1 row starts; all 1 until the entries are ordered by rows
    farray<int, 1> cindex;        // column of each entry
    farray<double, 2> d;          // dense copy, when made
    farray<int, 1> uindex;        // insertion number of each entry, or its position after the ordering
};

namespace sparsemat {

// Sets the sizes and the capacity; for a capacity of at least 1 makes vals
// (zero), cindex, rindex and uindex of that length; always makes vindex with
// nrows + 1 entries, all 1. storage, flag, nelem and d are left as they are.
void sparsemat_initialise(sparsemat_type& matrix, int nrows, int ncols, int capacity);

// Appends one entry; a full record grows by ncols entries first.
void sparsemat_add_element(sparsemat_type& matrix, int row, int col, double value);

// The coordinate list in compressed rows, in place: entries by row and, in a
// row, by column; vindex the row starts; uindex(m) the position of the m-th
// appended entry. Called once, after the last entry.
void sparsemat_make_csr3(sparsemat_type& matrix);

// The value stored at (row, col), mirrored for triangle storage; false and 0
// when none is stored. Needs the compressed form.
bool sparsemat_get_element(const sparsemat_type& matrix, int row, int col, double& value);

// The compressed form of every element of the dense array (nrows x ncols,
// column-major) that is not exactly zero.
void sparsemat_define(sparsemat_type& matrix, int nrows, int ncols, const farray<double, 2>& a);

// Releases the arrays; the counts stay.
void sparsemat_delete(sparsemat_type& matrix);

// The sub-matrix of the rows irows(1..n) and the columns icols(1..m) of the
// source (in compressed form), in compressed form, into a record without
// arrays. An index outside the source ends the run.
void sparsemat_submatrix(const sparsemat_type& source, int n, const farray<int, 1>& irows, int m,
                         const farray<int, 1>& icols, sparsemat_type& result);

// The dense copy d (nrows x ncols) of the stored entries; a later entry of
// the same position wins.
void sparsemat_make_dense(sparsemat_type& matrix);

// Stream files of one matrix: storage, flag (all bits set for true), nrows,
// ncols, nelem, maxelem, then vals, rindex, cindex (nelem each) and vindex
// (nrows + 1), little-endian, without record marks. Save replaces the file;
// load and fill read an existing file, never create one, check its length
// against its header; fill reads into the record's existing arrays. A failure
// of the file ends the run with its report.
void sparsemat_save(const sparsemat_type& matrix, std::string_view filename);
void sparsemat_load(sparsemat_type& matrix, std::string_view filename);
void sparsemat_fill(sparsemat_type& matrix, std::string_view filename);

// Elements per read when a stream file is filled into a matrix.
constexpr int fill_piece = 20000;

}  // namespace sparsemat
