// Vector sorting and uniform random numbers of the numerical library.
#pragma once

namespace imsl_sv {
// DSVRGP: RB = RA sorted ascending, RB(i) = RA(IPERM(i)); RA and RB may be the
// same array. Sets the error code to the status of the sort.
void dsvrgp(const int& n, const double* ra, double* rb, int* iperm);
// DSVRGN: RB = RA sorted ascending; RA and RB may be the same array.
void dsvrgn(const int& n, const double* ra, double* rb);
// RNSET: seeds the process-wide uniform generator.
void rnset(const int& iseed);
// DRNUN: NR uniform numbers in [0, 1) into R.
void drnun(const int& nr, double* r);
}  // namespace imsl_sv
