// Readers of the noise tools' column data files and the two module arrays
// they fill; the caller owns the filled arrays and frees them before the
// next reader call.
#pragma once

#include <string>

#include "utils/utils/farray.h"

namespace read_file_mod {

// Values read: (data row, column).
extern farray<double, 2> data_in_read_file;
// Time samples or frequencies of the series readers.
extern farray<double, 1> time_in_read_file;
// Unit of the progress lines, format descriptions and prompts.
extern int iout_in_read_file;
extern bool f_read_time;
extern bool f_one_ts;

// Reads a column data file: the row count from characters 3 to 60 of its
// first line (returned as read), then nrows rows of ncols values each into
// data_in_read_file. A file that cannot be opened stops the run.
void read_file(const std::string& filename, int& nrows, int ncols);
// Asks for a data file name on the console.
void read_filename(std::string& filename);
// Asks for a file name after the given prompt.
void read_filename_text(const std::string& prompt_text, std::string& filename);
// Asks for a file name after the prompt and reads that file.
void read_name_file(const std::string& prompt_text, std::string& filename, int& nrows, int ncols);

// Interactive time-series reader: asks for a time column (or a time step),
// the series count and their columns, reads the file, keeps the chosen
// columns in data_in_read_file and the times in time_in_read_file; times
// read from the file must have a constant step, else "dt.dat" and a stop.
void read_time_data_ts(const std::string& filename, int& nrows, int& nf);
// The same without times.
void read_data_ts(const std::string& filename, int& nrows, int& nf);
// One series, with times.
void read_time_data_1ts(const std::string& filename, int& nrows);
// One series, without times.
void read_data_1ts(const std::string& filename, int& nrows);
// Reads a PSD file: the series length n and the line count npsd from the
// header, then frequencies into time_in_read_file and values into
// data_in_read_file (both of n entries); the frequency step must be
// constant, else "df.dat" and a stop.
void read_psd_file(const std::string& filename, int& n, int& npsd);

}  // namespace read_file_mod
