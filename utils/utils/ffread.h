// Free-format (list-directed) reading of numbers and words: values separated
// by blanks, commas or tabs; exponents written with E or D; r*value repeats
// a value r times; a "/" ends the values of a read. A read that needs more
// values than a line holds goes on with the next line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ffread {

// Splits a line into value texts (quotes keep blanks inside a text).
// Returns false when a "/" ended the line early.
bool split(std::string_view line, std::vector<std::string>& items);

// Number texts: "1.5", "-2", "1.5D3", "1.5e-3", ".5", "5.", "+3".
bool to_real(std::string_view text, double& x);
bool to_int(std::string_view text, int& v);

// Reads n reals (or integers) from a unit, continuing on further lines as
// needed. Returns 0, units::iostat_end when the file ends first, or a
// positive status for a value that is not a number or a bad repeat count.
// On success out holds n elements (zeros for the values that a "/" left
// unread); on failure it holds only the values read before it, so that a
// large n asked of a short file takes no memory beyond what the file holds.
int read_reals(int unit, int n, std::vector<double>& out);
int read_ints(int unit, int n, std::vector<int>& out);
// The same from one text (no continuation); returns 0, iostat_end when the
// text holds fewer values, or a positive status.
int reals_from(std::string_view line, int n, std::vector<double>& out);
int ints_from(std::string_view line, int n, std::vector<int>& out);

// The number of value texts in the rest of the file on the unit, from its
// position on (a repeat r*value counts r, the texts after a "/" of a line
// none), at most limit; the position is kept. For a reader that must know
// that a count taken from the file can be filled before it sizes a table by
// it. -1 when the unit has no open file or its position cannot be kept.
long long values_left(int unit, long long limit);
// The same for one text.
long long values_in(std::string_view line, long long limit);

}  // namespace ffread
