// Machine constants of 64-bit reals and pi for the numerical routines.
// C-callable, arguments by reference. Each function is known under two
// spellings, with and without the trailing underscore; both name one function.
#pragma once

extern "C" {
// d1mach(i): 1 the smallest positive normalised number (2^-1022), 2 the
// largest finite number, 3 2^-53, 4 2^-52 (the distance from 1.0 to the next
// larger value), 5 log10(2). Any other index writes
// " D1MACH - I OUT OF BOUNDS" and the index (10 wide) to standard output and
// ends the process with exit status 1.
double d1mach(const int& i);
double d1mach_(const int& i);

// pi as the double nearest to it, 3.141592653589793.
double d_pi();
double d_pi_();
}
