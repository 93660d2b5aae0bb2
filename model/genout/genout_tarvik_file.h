// The text result file ("tarvik_ascii"): one line per output time with the
// channels in channel-number order, written a block of rows at a time, and
// its channel list file (".sel"), whose header and channel lines the binary
// result file's list shares.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "model/genout/genout_typesnvars.h"

namespace genout_tarvik_file {

// The writer of the protocol's actions for one channel of the object.
void put_tarvik_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object);

// "open": the ".dat" file created; "close": the rows that hold values written
// and the file closed; any other action: the whole buffer written.
void write_tarvik_dat_file(output_file_type& tf, std::string_view status, output_type& object);

// "open": the ".sel" file created with its header; "close": the channel lines
// and the closing line written and the file closed; any other action: the
// channel line of the sensor's channel stored.
void write_tarvik_sel_file(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object);

// ---- Shared with the binary result file's channel list ----

// Scans of the planned window: ceiling of (last - first) / interval, in
// single precision, plus one.
int scan_count(const output_type& object);

// A channel line: number, name (30), unit (10) and description (512), without
// trailing blanks.
std::string channel_line(int number, const output_value_type& ov);

// Creates the channel list file of the object on a free unit and writes its
// header lines 1 to 12 for the local time now; format_word "ASCII" or
// "BINARY"; scans of the planned window unless given. A file that cannot be
// opened ends the run.
void open_sel_file(int& unit, const output_type& object, std::string_view format_word, const std::tm& now,
                   int scans = -1);

// Whether a text result file has taken no more rows in this run (the disk
// full, the file-size limit reached): its error line is in the log, the file
// holds the whole rows written before and is closed.
bool write_failed();

// The local time of the system clock.
std::tm local_now();

// No file that failed to take a row, as before any model was read.
void reset_state();

}  // namespace genout_tarvik_file
