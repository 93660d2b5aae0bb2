// The "plyx_int" result files: a ".int" byte stream (header with channel
// numbers, start time, time step and scale factors, then every value of the
// run as a 16-bit integer, row by row) and the channel list "sensor" in the
// folder of the result file. Both are written when the object closes.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/genout/genout_typesnvars.h"

namespace genout_plyxint_file {

// Staging of the coded data, at most 2000 values; in use only within a close.
extern std::vector<std::int16_t> tmp_dat;

// The writer of the protocol's actions for one channel of the object.
void put_plyxint_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object);

// "open": nothing; "close": the whole ".int" file. Any other action ends the
// run.
void write_plyxint_dat_file(plyxint_file_type& pi, std::string_view status, output_type& object);

// "open": the channel lines made ready; "close": the "sensor" file written;
// any other action: the line of the sensor's channel stored.
void write_plyxint_sel_file(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object);

}  // namespace genout_plyxint_file
