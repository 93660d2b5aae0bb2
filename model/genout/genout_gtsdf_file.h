// The HDF5 time-series result writer of the data formats "gtsdf" (16-bit
// codes) and "gtsdf64" (64-bit floats): the rows of a run are collected in a
// buffer of a fixed number of rows, and each full buffer, and the rest at
// the close, becomes one block of the file "<filename>.hdf5". A channel
// named "Time" is left out: the times of a block follow from its start time
// and the output time step.
#pragma once

#include <string_view>

#include "model/genout/genout_typesnvars.h"

namespace genout_gtsdf_file {

// One action of the output step for one channel: "open", "newstep", "1" (a
// value of the first row), " " (a value of a later row) or "close".
void put_gtsdf_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object);

// Writes the rows held in the buffer as one block: the first block creates
// the file with the channel texts, every later one is appended. A file that
// cannot take the block logs the error line naming it and takes no more
// blocks; it keeps the blocks written before.
void write_gtsdf_file(output_type& object);

// True once a file of this format could not take a block: the run ends.
bool write_failed();

// No file that failed to take a block, as before any model was read.
void reset_state();

}  // namespace genout_gtsdf_file
