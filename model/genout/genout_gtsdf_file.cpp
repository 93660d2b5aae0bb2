#include "model/genout/genout_gtsdf_file.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>

#include "COMMON_LIB/quenmarglobals.h"
#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tools2.h"
#include "model/genout/gtsdf/gtsdf.h"
#include "utils/io/logging.h"
#include "utils/portability/filesystem_tools.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace genout_gtsdf_file {

namespace {

// Widths of the channel texts and of the file name in the file.
constexpr int name_width = 30;
constexpr int unit_width = 10;
constexpr int desc_width = 512;
constexpr int filename_width = 256;

// A text as a blank-padded field of w characters.
std::string field(const std::string& s, int w) { return stringutils::cstring2text(s.c_str(), static_cast<std::size_t>(w)); }

std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

int rows_of(const gtsdf_file_type& g) { return g.dat.allocated() ? g.dat.size(1) : 0; }
int columns_of(const gtsdf_file_type& g) { return g.dat.allocated() ? g.dat.size(2) : 0; }

// The row size of the block buffer: the "buffer" size of the output block
// when one was given. A size below 1 leaves no row to fill and is refused.
void take_buffer_size(gtsdf_file_type& g, const output_type& object) {
    if (!object.tf) return;
    const int size = object.tf->buffer_size;
    if (size >= 1) {
        g.buffer_size = size;
        return;
    }
    logging::log_plain_line((ffmt::line() << "*** ERROR *** Buffer size below 1 for output "
                                          << trimmed(object.filename) << " - buffer of" << g.buffer_size
                                          << " rows used")
                                .str());
    quenmarglobals::error_flag = true;
}

// The version text, the local date dd/mm/yyyy and the local time hh:mm:ss.
std::string file_description() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string stamp = ffmt::i(local.tm_mday, 2, 2) + "/" + ffmt::i(local.tm_mon + 1, 2, 2) + "/" +
                              ffmt::i(local.tm_year + 1900, 4, 4) + " " + ffmt::i(local.tm_hour, 2, 2) + ":" +
                              ffmt::i(local.tm_min, 2, 2) + ":" + ffmt::i(local.tm_sec, 2, 2);
    const std::string version = trimmed(global_vars::global.version);
    return version.empty() ? stamp : version + " " + stamp;
}

// The channels written to the file: every channel but the one named "Time".
std::vector<int> written_channels(const gtsdf_file_type& g) {
    std::vector<int> out;
    for (int c = 1; c <= columns_of(g); ++c)
        if (c != g.time_channel) out.push_back(c);
    return out;
}

farray<std::string, 1> channel_texts(const farray<std::string, 1>& texts, const std::vector<int>& channels) {
    farray<std::string, 1> out;
    out.allocate(static_cast<int>(channels.size()));
    for (int k = 1; k <= out.size(); ++k) out(k) = texts(channels[static_cast<std::size_t>(k - 1)]);
    return out;
}

// Whether a file could not take a block.
bool failed = false;

}  // namespace

bool write_failed() { return failed; }

void write_gtsdf_file(output_type& object) {
    if (!object.gtsdf) return;
    gtsdf_file_type& g = *object.gtsdf;
    if (g.write_failed) return;
    const std::vector<int> channels = written_channels(g);
    const int rows = std::clamp(g.row, 0, rows_of(g));

    // The block as handed to the format: a copy, which the 16-bit coding
    // uses as its working storage.
    farray<double, 2> data_values;
    data_values.allocate(rows, static_cast<int>(channels.size()));
    for (int k = 1; k <= data_values.size(2); ++k)
        for (int r = 1; r <= rows; ++r) data_values(r, k) = g.dat(r, channels[static_cast<std::size_t>(k - 1)]);

    const std::string file = trimmed(object.filename) + ".hdf5";
    int status = 0;
    const double time_step = object.interval * global_vars::global.deltat;
    if (!g.file_created) {
        const std::string description = file_description();
        genout_tools2::create_dirs_of_model_path(file);
        const int code = trimmed(object.data_format) == "gtsdf64" ? 8 : 2;
        const farray<std::string, 1> att_names = channel_texts(g.sensor_names, channels);
        const farray<std::string, 1> att_units = channel_texts(g.sensor_units, channels);
        const farray<std::string, 1> att_descriptions = channel_texts(g.sensor_descriptions, channels);
        status = gtsdf::gtsdf_save(file, &data_values, field(object.filename, filename_width), description,
                                   &att_names, &att_units, &att_descriptions, nullptr, time_step, g.block_start, code);
        g.file_created = true;
    } else if (!filesystem_tools::regular_file_exists(file)) {
        // The file gone since its last block (its folder removed or put
        // aside): the format would stop the run inside itself.
        status = 2;
    } else {
        status = gtsdf::gtsdf_append(file, data_values, nullptr, time_step, g.block_start);
    }
    if (status != 0) {
        logging::log_info_c("*** ERROR *** Error writing result file " + file + (status == 2 ? ": the file is gone" : ""));
        g.write_failed = true;
        failed = true;
    }
}

void put_gtsdf_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object) {
    const std::string_view action = stringutils::trim_trailing_blanks(status);
    const double t = global_vars::global.time;

    if (action == "open") {
        if (!object.gtsdf) object.gtsdf = std::make_shared<gtsdf_file_type>();
        gtsdf_file_type& g = *object.gtsdf;
        take_buffer_size(g, object);
        const int n = std::max(object.nchannel, 0);
        g.dat.allocate(std::max(g.buffer_size, 0), n);
        g.sensor_names.allocate(n);
        g.sensor_units.allocate(n);
        g.sensor_descriptions.allocate(n);
        g.sensor_names = std::string(name_width, ' ');
        g.sensor_units = std::string(unit_width, ' ');
        g.sensor_descriptions = std::string(desc_width, ' ');
        g.row = 0;
        g.file_created = false;
        return;
    }
    // Without an open writer (before "open" or after "close") nothing is held.
    if (!object.gtsdf) return;
    gtsdf_file_type& g = *object.gtsdf;
    const int c = sensor.number;
    const bool in_block = c >= 1 && c <= columns_of(g);

    if (action == "1") {
        if (g.time_channel == 0 && stringutils::trim_trailing_blanks(ov.name) == "Time") g.time_channel = c;
        g.block_start = t;
        if (in_block) {
            g.sensor_names(c) = field(ov.name, name_width);
            g.sensor_units(c) = field(ov.unit, unit_width);
            g.sensor_descriptions(c) = field(ov.desc, desc_width);
        }
        g.row = 1;
        if (in_block && rows_of(g) >= 1) g.dat(1, c) = ov.value;
    } else if (action == "close") {
        write_gtsdf_file(object);
        object.gtsdf.reset();
    } else if (action == "newstep") {
        const int step = input_tools::nint(t / global_vars::global.deltat);
        if (step < object.first_step) return;
        if (g.row < g.buffer_size) {
            g.row += 1;
        } else {
            write_gtsdf_file(object);
            g.block_start = t;
            g.row = 1;
        }
    } else if (in_block && g.row >= 1 && g.row <= rows_of(g)) {
        g.dat(g.row, c) = ov.value;
    }
}

void reset_state() {
    failed = false;
}

}  // namespace genout_gtsdf_file
