// Sparse matrices: a coordinate list of entries that one conversion turns
// into the one-based three-array compressed-row form (values VALS, columns
// CINDEX, row starts VINDEX) that the sparse direct solver takes.
#pragma once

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

}  // namespace sparsemat
