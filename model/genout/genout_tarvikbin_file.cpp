/*
 * Keeps a whole run in memory and, at the close, writes it channel by channel as 16-bit integers,
 * with a channel list that ends in the scale factors. put_tarvikbin_output sizes the array for the
 * planned scans at "open", fills the rows that "newstep" advances, and at "close" writes the data
 * before the list, because the factors come out of the data. channel_factor and code belong
 * together: the first finds the factor that brings the largest magnitude to 32000, the second
 * divides by it, and a reader multiplies the integer by the factor again.
 */
#include "model/genout/genout_tarvikbin_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "model/genout/input_tools.h"
#include "model/genout/genout_tarvik_file.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/portability/filesystem_tools.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace genout_tarvikbin_file {

namespace {

std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// A row beyond the planned scans (a step repeated at one time, a window that
// was never given a last step) has no place in the file: it is dropped, and
// the first one is logged.
void store(tarvikbin_file_type& tfb, int channel, double value, const output_type& object) {
    const int rows = tfb.dat.allocated() ? tfb.dat.size(1) : 0;
    const int cols = tfb.dat.allocated() ? tfb.dat.size(2) : 0;
    // Tested ahead of the row, so that a channel out of range is ignored without using up the one
    // warning about rows.
    if (channel < 1 || channel > cols) return;
    if (tfb.row < 1 || tfb.row > rows) {
        if (!tfb.rows_dropped)
            input_tools::log_text("*** WARNING *** Output rows beyond the planned number of scans are dropped in file " +
                                  trimmed(object.filename) + ".dat");
        tfb.rows_dropped = true;
        return;
    }
    tfb.dat(tfb.row, channel) = static_cast<float>(value);
}

}  // namespace

// A channel holding -64 and 16 gets 64 / 32000 = 0.002, which code() turns into -32000 and 8000.
// NaN fails both comparisons, so it does not become an extreme as long as the channel also has a
// finite value.
double channel_factor(const farray<float, 2>& dat, int k, int nrows, bool& overflow) {
    overflow = false;
    if (nrows < 1) return 1.0;
    int imax = 1, imin = 1;
    float vmax = -std::numeric_limits<float>::infinity();
    float vmin = std::numeric_limits<float>::infinity();
    for (int s = 1; s <= nrows; ++s) {
        const float x = dat(s, k);
        if (x > vmax) {
            vmax = x;
            imax = s;
        }
        if (x < vmin) {
            vmin = x;
            imin = s;
        }
    }
    const float a = std::fabs(dat(imax, k));
    const float b = std::fabs(dat(imin, k));
    const float m = a > b ? a : b;
    // A channel of zeros would otherwise get the factor 0 and a division by zero in code(). With
    // 1.0, values this small are coded as 0.
    double factor = static_cast<double>(m) < 1.0e-7 ? 1.0 : static_cast<double>(m / 32000.0f);
    // The largest finite single is about 3.4e38, which gives a factor near 1e34, so only an
    // infinite extreme gets past this limit.
    if (factor > 1.0e300) {
        const int s = std::isinf(a) ? imax : imin;
        input_tools::log_text("*** ERROR *** Overflow for single precision of output value in writing of");
        input_tools::log_line(ffmt::line() << "binary result file in sensor " << k << " at time step number "
                                           << (s - 1));
        input_tools::log_text("Outputs for this sensor is set to 9.9e37!");
        factor = static_cast<double>(9.9e37f);
        overflow = true;
    }
    return factor;
}

std::int16_t code(float value, double factor) {
    const double q = static_cast<double>(value) / factor;
    // NaN would pass both range tests below and reach an integer conversion that is undefined for
    // it.
    if (std::isnan(q)) return 0;
    const double r = std::round(q);
    // Limited to 32 bits first, since converting a double outside that range is undefined.
    const std::int32_t n = r >= 2147483647.0 ? 2147483647 : r <= -2147483648.0 ? -2147483647 - 1 : static_cast<std::int32_t>(r);
    // With a factor from the same rows the result stays near 32000 at most and fits. Larger
    // results wrap: 40000 becomes 40000 - 65536 = -25536.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(n) & 0xFFFFu));
}

void write_tarvik_sel_file(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object) {
    tarvikbin_file_type& tfb = *object.tfb;
    const std::string st = trimmed(status);
    if (st == "open") {
        // This list stays open until the close, as its last section needs the factors. Its header
        // takes the scan count from the same "open" that sizes the array, so the two agree.
        genout_tarvik_file::open_sel_file(tfb.sel_unit, object, "BINARY", genout_tarvik_file::local_now());
        tfb.sel_open = true;
        tfb.sel_buf.allocate(std::max(object.nchannel, 0));
    } else if (st == "close") {
        for (int c = 1; c <= object.nchannel && c <= tfb.sel_buf.size(1); ++c)
            units::write_line(tfb.sel_unit, tfb.sel_buf(c));
        units::write_line(tfb.sel_unit, std::string(120, '_'));
        units::write_line(tfb.sel_unit, "Scale factors:");
        for (int c = 1; c <= object.nchannel && tfb.factor.allocated() && c <= tfb.factor.size(1); ++c)
            units::write_line(tfb.sel_unit, " " + ffmt::es(tfb.factor(c), 12, 5));
        units::close(tfb.sel_unit);
        tfb.sel_open = false;
    } else if (sensor.number >= 1 && sensor.number <= tfb.sel_buf.size(1)) {
        tfb.sel_buf(sensor.number) = genout_tarvik_file::channel_line(sensor.number, ov);
    }
}

void write_tarvikbin_dat_file(tarvikbin_file_type& tfb, std::string_view status, output_type& object) {
    const std::string st = trimmed(status);
    if (st == "open") {
        const std::string path = trimmed(object.filename) + ".dat";
        filesystem_tools::delete_file(path);
        genout_tools2::create_dirs_of_model_path(path);
        genout_tools2::getfreeunit(tfb.dat_unit);
        if (units::open(tfb.dat_unit, path, units::action::write) != 0) logging::log_error_c("Error opening out .dat file");
    } else if (st == "close") {
        // The planned rows are all written, even after an early stop, to match the count already
        // in the list's header. Each channel is one run of 2-byte integers: with 1001 scans it
        // takes 2002 bytes, and channel k starts at byte (k - 1) * 2002.
        const int scans = tfb.dat.size(1);
        const int n = tfb.dat.size(2);
        tfb.factor.allocate(n);
        std::vector<std::int16_t> record(static_cast<std::size_t>(scans));
        for (int k = 1; k <= n; ++k) {
            bool overflow = false;
            tfb.factor(k) = channel_factor(tfb.dat, k, scans, overflow);
            // After an overflow the whole channel is coded as 1, which reads back as 1 * 9.9e37,
            // the value announced in the log.
            for (int s = 1; s <= scans; ++s)
                record[static_cast<std::size_t>(s - 1)] = overflow ? std::int16_t{1} : code(tfb.dat(s, k), tfb.factor(k));
            units::write_bytes(tfb.dat_unit, record.data(), record.size() * sizeof(std::int16_t));
        }
        units::close(tfb.dat_unit);
    } else {
        // No block can be written early, because a factor depends on the channel's values over the
        // whole run.
        input_tools::log_text("*** ERROR *** Binary Tarvik output attempted before simulation is complete");
        input_tools::stop_run();
    }
}

void put_tarvikbin_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object) {
    const std::string st = trimmed(status);
    if (st == "open") {
        if (!object.tfb) object.tfb = std::make_shared<tarvikbin_file_type>();
        tarvikbin_file_type& tfb = *object.tfb;
        // The size is fixed here, so the window must be set before "open". Memory is 4 bytes a
        // value: 60001 scans of 100 channels take about 24 MB.
        tfb.dat.allocate(std::max(genout_tarvik_file::scan_count(object), 0), std::max(object.nchannel, 0));
        tfb.row = 0;
        write_tarvikbin_dat_file(tfb, "open", object);
        write_tarvik_sel_file(sensor, ov, "open", object);
        return;
    }
    tarvikbin_file_type& tfb = *object.tfb;
    if (st == "newstep") {
        tfb.row += 1;
    } else if (st == "1") {
        write_tarvik_sel_file(sensor, ov, "1", object);
        tfb.row = 1;
        store(tfb, sensor.number, ov.value, object);
    } else if (st == "close") {
        write_tarvikbin_dat_file(tfb, "close", object);
        write_tarvik_sel_file(sensor, ov, "close", object);
    } else {
        store(tfb, sensor.number, ov.value, object);
    }
}

}  // namespace genout_tarvikbin_file
