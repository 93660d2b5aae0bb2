// The 16-bit binary result file ("tarvik_binary"): every value of the run
// kept in memory and, at the close, each channel scaled by its largest
// magnitude over 32000 and written as one record of 16-bit integers; the
// channel list file (".sel") carries the scale factors.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/genout/genout_typesnvars.h"

namespace genout_tarvikbin_file {

// The writer of the protocol's actions for one channel of the object.
void put_tarvikbin_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object);

// "open": any old file of the name deleted and an empty one created;
// "close": every channel scaled, coded and written, the file closed. Any other
// action ends the run.
void write_tarvikbin_dat_file(tarvikbin_file_type& tfb, std::string_view status, output_type& object);

// The channel list file: as the text result file's, with "BINARY" and the
// scale factor section after the channel lines.
void write_tarvik_sel_file(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object);

// ---- Shared with the plyx_int writer ----

// Scale factor of channel k from rows 1 .. nrows of dat: the larger magnitude
// of the first largest and the first smallest value over 32000 (in single
// precision), 1.0 below 1e-7. An infinite extreme logs the overflow lines and
// gives the factor 9.9e37 with overflow set.
double channel_factor(const farray<float, 2>& dat, int k, int nrows, bool& overflow);

// The 16-bit code of a value: nearest integer of value / factor, halves away
// from zero, its low 16 bits; a NaN quotient gives 0.
std::int16_t code(float value, double factor);

}  // namespace genout_tarvikbin_file
