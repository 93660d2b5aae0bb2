// Permutation that orders a list of positive integers by value, the values
// left where they are: a bucket sort with one list per value, in time and
// memory proportional to the number of values plus the largest value.
#pragma once

#include "utils/utils/farray.h"

namespace indexsort {

// SINDEX(1..N) receives the positions 1..N of VALS with
// VALS(SINDEX(1)) <= VALS(SINDEX(2)) <= ... <= VALS(SINDEX(N)). Among equal
// values the later position comes first (the order of ties is reversed).
// Every value must be at least 1: a smaller one is reported in the log, sets
// the global error flag and leaves SINDEX unchanged. N = 0 writes nothing.
void indexsort_sort(int n, const farray<int, 1>& vals, farray<int, 1>& sindex);

}  // namespace indexsort
