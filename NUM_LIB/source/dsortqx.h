// Sort with a permutation index: the order in which the elements of a vector
// ascend (or descend), the vector itself left unchanged.
#pragma once

#include <string_view>

// ORDER: "A" or "a" (first character) ascending, anything else descending.
// INDX(1..N) receives the permutation with X(INDX(1)), X(INDX(2)), ... in
// order; equal values keep their input order. The stride is not used (X is
// read with stride 1). The error code becomes the status of the sort: 0, or
// -2 for N < 0 (nothing touched).
void dsortqx(std::string_view order, const int& n, const double* x, const int& stride, int* indx);
