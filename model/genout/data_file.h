// Opening of existing input files (included model files, blade layouts,
// profile coefficients, cross-section files) for reading.
#pragma once

#include <cstddef>
#include <string_view>

namespace data_file {

// Status of open_file for a file that does not exist.
constexpr int status_missing = 29;

// Opens the file for reading on a new unit of the I/O layer (such units are
// negative, so they never meet the units of genout_tools2::getfreeunit).
// status: 0 when the file is open; status_missing when it does not exist,
// in which case a plain error line goes to the log and unit becomes
// no_unit, so that no earlier file is read by mistake. A file that exists
// but cannot be opened (a folder, a device among them) ends the run with a
// line that says why. Trailing blanks of the name are ignored.
void open_file(int& unit, std::string_view filename, int& status, std::string_view action = "read");

// A unit on which no file is ever open.
constexpr int no_unit = -1;

// A free unit of the I/O layer: the first unit from -10 downwards on which no
// file is open.
int newunit();

// A data file of free-format numbers in which a comma stands between two
// digits ("9,1552") was likely written with a decimal comma: the free format
// reads the comma as a separator of two values. One warning for the file,
// naming it and its first such line; the reading itself is not changed
// (files may use commas between values).
void warn_decimal_comma(std::string_view filename);
// The place of the first comma between two digits of a line, or npos.
std::size_t first_decimal_comma(std::string_view line);

}  // namespace data_file
