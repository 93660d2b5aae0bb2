// Stable sort of a real vector with an integer key array carried along: the
// ordering step of the eigen-solvers and of the mode sorting of the analysis.
#pragma once

extern "C" {
// ID: "I"/"i" increasing, "D"/"d" decreasing (first character only).
// N entries of D are sorted in place; every exchange is applied to KEY too.
// Equal values keep their input order. INFO: 0, -1 (bad ID) or -2 (N < 0);
// argument errors are also reported through the LAPACK error handler.
void dlasrt2_(const char* id, const int& n, double* d, int* key, int& info);
}
