/*
 * Collects the channel values of a run in memory and, at the close, writes them as a binary .int
 * file of 16-bit codes, with a text file named sensor that describes the channels.
 * put_plyxint_output is called per channel with an action: "open" sizes the buffer from the
 * planned scans, "newstep" moves to the next row, "1" also records the channel texts, and other
 * text stores a value. The data waits for "close" because a channel's factor is derived from its
 * stored rows. "open" has to come first, since the later actions use the record it creates.
 */
#include "model/genout/genout_plyxint_file.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "model/general/global_vars.h"
#include "model/genout/input_tools.h"
#include "model/genout/genout_tarvik_file.h"
#include "model/genout/genout_tarvikbin_file.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/portability/filesystem_tools.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace genout_plyxint_file {

// Codes waiting to be written. It is filled and emptied within one write of the .int file and
// keeps no storage afterwards.
std::vector<std::int16_t> tmp_dat;

namespace {

// Codes per write: 2000 of 2 bytes each, so 4000 bytes go out at a time.
constexpr std::size_t staging_size = 2000;

std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// A text as a field of fixed width: blank-padded or cut.
std::string field(std::string_view s, std::size_t w) {
    std::string out(s.substr(0, std::min(s.size(), w)));
    out.resize(w, ' ');
    return out;
}

// The default calibration columns of every channel.
const std::string calibration = "   1.0    0.0    0.00      1.0       ";

// A row beyond the planned scans has no place in the file: it is dropped,
// and the first one is logged.
void store(plyxint_file_type& pi, int channel, double value, const output_type& object) {
    // An unallocated buffer counts as zero rows and columns, so the channel check below turns
    // every value away without a warning.
    const int rows = pi.dat.allocated() ? pi.dat.size(1) : 0;
    const int cols = pi.dat.allocated() ? pi.dat.size(2) : 0;
    if (channel < 1 || channel > cols) return;
    if (pi.row < 1 || pi.row > rows) {
        if (!pi.rows_dropped)
            input_tools::log_text("*** WARNING *** Output rows beyond the planned number of scans are dropped in file " +
                                  trimmed(object.filename) + ".int");
        pi.rows_dropped = true;
        return;
    }
    pi.dat(pi.row, channel) = static_cast<float>(value);
}

// The header as little-endian items one after another, no framing.
class header_bytes {
public:
    // The size is fixed here and the bytes start at zero; put never grows the buffer, so the
    // caller has to work out the exact length beforehand.
    explicit header_bytes(std::size_t size) : bytes_(size, 0) {}
    template <class T>
    void put(T x) {
        // An item that does not fit whole is left out and the position stays where it was.
        if (at_ + sizeof(T) > bytes_.size()) return;
        std::memcpy(bytes_.data() + at_, &x, sizeof(T));
        at_ += sizeof(T);
    }
    void put_text(std::string_view s) {
        for (char c : s) put(c);
    }
    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
    std::size_t at_ = 0;
};

}  // namespace

// Does its work only for "close": "open" returns at once, and any other status stops the run,
// because the factors need the finished rows.
void write_plyxint_dat_file(plyxint_file_type& pi, std::string_view status, output_type& object) {
    const std::string st = trimmed(status);
    if (st == "open") return;
    if (st != "close") {
        input_tools::log_text("*** ERROR *** Binary Plyx format output attempted before simulation is complete");
        input_tools::stop_run();
    }
    const auto& g = global_vars::global;
    // The scans of the window as it stands now: an early end of the run has
    // moved its last step back.
    const int scans = std::max(genout_tarvik_file::scan_count(object), 0);
    const int stored = pi.dat.allocated() ? pi.dat.size(1) : 0;
    const int n = pi.dat.allocated() ? pi.dat.size(2) : 0;
    // Only rows that are both in the window and in the buffer count. With 1000 stored rows and a
    // run cut to 600 scans, 600 are used, so the factors ignore the rest.
    const int rows = std::min(scans, stored);
    pi.factor.allocate(n);
    // One element more than the channels, so that the 1-based channel number is the index; element
    // 0 stays unused.
    std::vector<bool> overflow(static_cast<std::size_t>(n) + 1, false);
    for (int k = 1; k <= n; ++k) {
        bool o = false;
        pi.factor(k) = genout_tarvikbin_file::channel_factor(pi.dat, k, rows, o);
        overflow[static_cast<std::size_t>(k)] = o;
    }

    const std::string path = trimmed(object.filename) + ".int";
    filesystem_tools::delete_file(path);
    genout_tools2::create_dirs_of_model_path(path);
    genout_tools2::getfreeunit(pi.dat_unit);
    if (units::open(pi.dat_unit, path, units::action::write) != 0) logging::log_error_c("Error opening out .dat file");
    // The fixed part is 7 integers (28 bytes), 40 characters, 3 integers (12), 2 integers (8) and
    // 2 floats (8), together 96. Each channel adds a 4-byte number and a 4-byte factor, so 3
    // channels give 120 bytes. A new header item needs this sum raised too, or the last factors no
    // longer fit.
    header_bytes header(96 + 8 * static_cast<std::size_t>(n));
    header.put<std::int32_t>(0);
    for (int i = 1; i <= 6; ++i) header.put<std::int32_t>(1);
    header.put_text("1234567890123456789012345678901234567890");
    header.put<std::int32_t>(0);
    header.put<std::int32_t>(0);
    header.put<std::int32_t>(n);
    for (int k = 1; k <= n; ++k) header.put<std::int32_t>(k);
    header.put<std::int32_t>(0);
    header.put<std::int32_t>(0);
    // A given initial time wins; otherwise the start follows from the first step, so step 100 at
    // 0.01 s gives 1.0 s.
    const double start = object.ini_time ? *object.ini_time : static_cast<double>(object.first_step) * g.deltat;
    header.put<float>(static_cast<float>(start));
    header.put<float>(static_cast<float>(static_cast<double>(object.interval) * g.deltat));
    for (int k = 1; k <= n; ++k) header.put<float>(static_cast<float>(pi.factor(k)));
    units::write_bytes(pi.dat_unit, header.bytes().data(), header.bytes().size());
    units::close(pi.dat_unit);

    // Reopened for appending, so that the codes follow directly after the header.
    if (units::open(pi.dat_unit, path, units::action::append) != 0) logging::log_error_c("Error opening out .dat file");
    tmp_dat.clear();
    tmp_dat.reserve(staging_size);
    auto flush = [&] {
        units::write_bytes(pi.dat_unit, tmp_dat.data(), tmp_dat.size() * sizeof(std::int16_t));
        tmp_dat.clear();
    };
    // Codes go out scan by scan, with all channels of one scan together. An overflowing channel
    // gets the constant 1 in every scan, and scans past the stored rows get 0 in the other
    // channels, so the file holds scans times n codes in any case.
    for (int j = 1; j <= scans; ++j) {
        for (int k = 1; k <= n; ++k) {
            std::int16_t c = 0;
            if (overflow[static_cast<std::size_t>(k)])
                c = 1;
            else if (j <= rows)
                c = genout_tarvikbin_file::code(pi.dat(j, k), pi.factor(k));
            tmp_dat.push_back(c);
            if (tmp_dat.size() == staging_size) flush();
        }
    }
    // Writes the remainder that did not fill a whole staging block.
    flush();
    units::close(pi.dat_unit);
    // Swapping with an empty vector gives the storage back, which clear() need not do.
    std::vector<std::int16_t>().swap(tmp_dat);
}

// Channel lines are kept in sel_buf as they arrive and written together at "close", in channel
// order whatever the order of the calls.
void write_plyxint_sel_file(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object) {
    plyxint_file_type& pi = *object.pi;
    const std::string st = trimmed(status);
    if (st == "open") {
        pi.sel_buf.allocate(std::max(object.nchannel, 0));
    } else if (st == "close") {
        genout_tools2::create_dirs_of_model_path(trimmed(object.filename) + ".sel");
        const std::string path = trimmed(genout_tools2::get_path(trimmed(object.filename))) + "sensor";
        genout_tools2::getfreeunit(pi.sel_unit);
        // A failure here only warns and returns, so the .int file is still written after it.
        if (units::open(pi.sel_unit, path, units::action::write) != 0) {
            input_tools::log_text("*** WARNING *** Plyxint sensor file unaccessible, not written!");
            return;
        }
        pi.sel_open = true;
        units::write_line(pi.sel_unit, "  Version ID : " + trimmed(global_vars::global.version));
        units::write_line(pi.sel_unit,
                          " No   forst  offset  korr. c  Volt    Unit   Navn    Beskrivelse---------------");
        for (int c = 1; c <= object.nchannel && c <= pi.sel_buf.size(1); ++c)
            units::write_line(pi.sel_unit, trimmed(pi.sel_buf(c)));
        units::close(pi.sel_unit);
        pi.sel_open = false;
    } else if (sensor.number >= 1 && sensor.number <= pi.sel_buf.size(1)) {
        // Fixed columns: the number takes 1 to 4, the calibration 6 to 39, the unit 40 to 45, the
        // name 47 to 53, and the description starts at 55. Longer units and names are cut to keep
        // the columns aligned.
        pi.sel_buf(sensor.number) = ffmt::i(sensor.number, 4) + " " + calibration.substr(0, 34) +
                                    field(ov.unit, 10).substr(0, 6) + " " + field(ov.name, 30).substr(0, 7) + " " +
                                    field(ov.desc, 512);
    }
}

void put_plyxint_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object) {
    const std::string st = trimmed(status);
    if (st == "open") {
        if (!object.pi) object.pi = std::make_shared<plyxint_file_type>();
        plyxint_file_type& pi = *object.pi;
        // Room for the whole planned run is taken at once; store drops rows beyond it.
        pi.dat.allocate(std::max(genout_tarvik_file::scan_count(object), 0), std::max(object.nchannel, 0));
        pi.row = 0;
        write_plyxint_dat_file(pi, "open", object);
        write_plyxint_sel_file(sensor, ov, "open", object);
        return;
    }
    plyxint_file_type& pi = *object.pi;
    if (st == "newstep") {
        pi.row += 1;
    } else if (st == "1") {
        write_plyxint_sel_file(sensor, ov, "1", object);
        // The first row comes without a "newstep" before it. Each channel sets the row to 1 again,
        // which changes nothing after the first.
        pi.row = 1;
        store(pi, sensor.number, ov.value, object);
    } else if (st == "close") {
        // The texts are written before the data, as the data write can end the run when its file
        // does not open.
        write_plyxint_sel_file(sensor, ov, "close", object);
        write_plyxint_dat_file(pi, "close", object);
    } else {
        store(pi, sensor.number, ov.value, object);
    }
}

}  // namespace genout_plyxint_file
