// Record types that travel through every reader of the model file and every
// owner of output channels, and the two lists of output objects of the model.
#pragma once

#include <ctime>

#include <memory>
#include <string>

#include "utils/utils/farray.h"

// One open model file (the main file or a file included from it). A reader
// holds a pointer to the record of the file being read; the line reader moves
// that pointer into an included file and back to the including one.
struct masterfile_type {
    std::string name;                  // file name as given (case kept), trimmed
    int unit = 0;                      // unit on which the file is open for reading
    int line_nr = 0;                   // number of the last line read from this file
    masterfile_type* child = nullptr;  // file included from this one while it is read
    masterfile_type* mother = nullptr; // including file; none for the main file
    int nesting = 0;                   // 0 for the main file, mother's nesting + 1 otherwise
    std::string last_line;             // text of line line_nr as read (first line_length characters, trailing
                                       // blanks cut), for the messages that refuse it
    bool line_kept = false;            // last_line holds a line the line reader read
    bool at_end = false;               // the last read found the end of the file
};

// Line buffer of a reader: line(2) is the raw copy of the line as read,
// line(1) the working copy that is lower-cased and split. Both hold exactly
// line_length characters, blank-padded.
using line_type = fixed_array<std::string, 2>;

// The words of one command line: word_vec(1..nwords) in line order, trimmed
// and cut to 256 characters; the entries beyond nwords are empty.
struct command_words_type {
    fixed_array<std::string, 50> word_vec;
    int nwords = 0;
};

// ---- Output channels -----------------------------------------------------------

// What the result writers see of one channel: its texts and current value.
struct output_value_type {
    std::string desc;   // channel description (512 characters in result files)
    std::string name;   // channel name (30)
    std::string unit;   // unit (10)
    double value = 0.0; // value of the current output step
};

// One node of a channel's calculation chain: value = oper(value, operand),
// then the next node. Chains are never released.
struct sensor_calc_type {
    double operand = 0.0;
    double (*oper)(double& value, double& operand) = nullptr;
    sensor_calc_type* next = nullptr;
};

struct body_type;

// Work record of a sensor, made by the sensor set-ups after the model is
// read; pout points at the ov.value of the channel the sensor copies. The
// main-body sensors keep in it the frames and the located point of their
// interpolated section loads and state vectors (arrays allocated when used).
struct sensor_work_type {
    double* pout = nullptr;
    farray<double, 2> mat;          // centre-line section axes to element axes
    farray<double, 2> tae;          // output axes of a state vector to element axes
    farray<double, 2> tab;          // output axes at set-up in body axes
    body_type* b = nullptr;         // body that holds the point
    body_type* coo_b = nullptr;     // body whose frame is the output frame
    int e_nr = 0;                   // element number within b
    double reldist = 0.0;           // position along that element, 0 to 1
    farray<double, 1> vec3;         // undeformed position of the point
    farray<double, 1> xyz;          // offset of the point from the element axis, element axes
};

// One output channel of an output object.
struct sensor_type {
    int number = 0;                       // channel number (not excluded sensors, in order)
    fixed_array<std::string, 10> words;   // first ten words of the command (50 characters each)
    fixed_array<double, 10> params;       // numeric parameters of the command
    std::string label;                    // words after "#" (256 characters)
    std::string id;                       // words after "@" (256 characters)
    double scale = 1.0;                   // "scale" option; values reach the writers unscaled
    bool excluded = false;                // computed but neither numbered nor written ("only")
    int seed = 0;                         // generator state of the general "random" sensor
    sensor_work_type* work = nullptr;     // work record, made by the set-ups; lives as long as the model
    output_value_type ov;                 // what the writers see
    sensor_calc_type* calc = nullptr;     // calculation chain, empty when none
};

// State of the text result writer ("tarvik_ascii"): a buffer of rows that is
// written to the ".dat" file a block at a time, and the channel list.
struct output_file_type {
    int buffer_size = 3000;               // rows the buffer holds ("buffer" keyword)
    farray<float, 2> dat;                 // dat(row, channel), buffer_size rows
    int row = 0;                          // current row of the buffer
    int sel_unit = 0;                     // unit of the channel list file
    bool sel_open = false;                // channel list file open, its list not yet written
    farray<std::string, 1> sel_buf;       // channel lines, by channel number
    int dat_unit = 0;                     // unit of the ".dat" file
    int rows_filled = 0;                  // rows of the buffer that hold values
    int sel_scans = 0;                    // scans the channel list file gives
    std::tm sel_time{};                   // time stamp of the channel list file
};

// State of the 16-bit binary result writer ("tarvik_binary"): every value of
// the run, scaled and written at the close.
struct tarvikbin_file_type {
    farray<float, 2> dat;                 // dat(scan, channel), the planned scans
    int row = 0;                          // current scan
    int sel_unit = 0;
    bool sel_open = false;
    farray<std::string, 1> sel_buf;
    farray<double, 1> factor;             // scale factors, by channel, set at the close
    int dat_unit = 0;
    bool rows_dropped = false;            // a row beyond the planned scans was dropped (logged once)
};

// State of the "plyx_int" writer: the fields of the binary writer's state.
struct plyxint_file_type {
    farray<float, 2> dat;                 // dat(scan, channel)
    int row = 0;
    int sel_unit = 0;                     // unit of the "sensor" file while it is written
    bool sel_open = false;
    farray<std::string, 1> sel_buf;       // lines of the "sensor" file, by channel number
    farray<double, 1> factor;
    int dat_unit = 0;                     // unit of the ".int" file while it is written
    bool rows_dropped = false;            // a row beyond the planned scans was dropped (logged once)
};

// State of the HDF5 time-series writer ("gtsdf", "gtsdf64") of one output
// object, from its "open" to its "close": the rows of the block being
// filled and the channel texts of the file.
struct gtsdf_file_type {
    int buffer_size = 3000;                      // rows per block
    farray<double, 2> dat;                       // dat(row, channel) of the block being filled
    int row = 0;                                 // current row of dat
    farray<std::string, 1> sensor_descriptions;  // by channel (512 characters)
    farray<std::string, 1> sensor_names;         // by channel (30)
    farray<std::string, 1> sensor_units;         // by channel (10)
    int time_channel = 0;                        // channel named "Time", left out of the file; 0: none
    double block_start = 0.0;                    // simulation time of the first row of the block
    bool file_created = false;                   // the first block has created the file
    bool write_failed = false;                   // a block could not be written: no more are
};

// One output block of the model file: one result file, or the input set of
// one user library.
struct output_type {
    farray<sensor_type, 1> sensor;        // the sensors; the capacity may exceed nsensor
    int nsensor = 0;                      // sensors defined
    int nchannel = 0;                     // channels numbered (sensors not excluded)
    std::string filename = "default";     // result file name without extension
    std::string data_format = "tarvik_ascii";  // writer keyword (50 characters)
    int first_step = 1;
    int last_step = 0;
    double deltat = 0.0;
    bool first_call = true;
    bool closed = false;                  // "close" has been sent; later steps write nothing
    int interval = 1;
    int step_counter = 0;
    double count_time = 0.0;
    std::shared_ptr<double> ini_time;     // start time of a plyx_int file, when given
    std::shared_ptr<output_file_type> tf;
    std::shared_ptr<tarvikbin_file_type> tfb;
    std::shared_ptr<plyxint_file_type> pi;
    std::shared_ptr<gtsdf_file_type> gtsdf;
    double at_time = 0.0;                 // output_at request: time of its table
    std::string at_kind;                  // output_at request: kind word
    std::string rotor_name;               // output_at request: rotor reported
    int ndllout = 0;                      // input channels of the user library fed
    std::shared_ptr<farray<sensor_type, 1>> dllout;  // those input channels, dllout(1..ndllout)
};

// The two lists of output objects.
struct output_list_type {
    int count = 0;
    farray<output_type, 1> output;        // output(1..count)
};

struct output_at_list_type {
    int count = 0;
    farray<output_type, 1> out;           // out(1..count)
};

// One action of a user library: takes the value at its position of the
// library's output array.
struct action_sensor_type {
    fixed_array<std::string, 10> words;   // word 1 the group ("general"), word 2 the kind
    fixed_array<double, 10> params;
    int index = 0;                        // component of the quake action
};

struct action_list_type {
    int count = 0;
    farray<action_sensor_type, 1> sensor; // sensor(1..count)
};

// Names of the same records in the general output system.
using toutput = output_type;
using toutput_sensor = sensor_type;
using sensor_value_type = output_value_type;

namespace genout_typesnvars {

// Limits of the line reader.
constexpr int line_length = 512;
constexpr int word_length = 256;
constexpr int max_words = 50;

// Width of the sensor and action word fields.
constexpr int sensor_word_length = 50;

// The output objects of the model and the output_at requests.
extern output_list_type gloutputs;
extern output_at_list_type gloutput_at;

// No output block and no radial output request, as before any model was
// read.
void reset_state();

}  // namespace genout_typesnvars
