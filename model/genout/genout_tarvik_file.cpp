/*
 * Collects the channel values of a run in single precision and writes them as text rows, a block
 * at a time, beside a list that describes the channels. Calls arrive through put_tarvik_output:
 * "open" makes the buffer and both files, "1" stores the first row and the channel lines,
 * "newstep" moves to the next row, later values fill it, and "close" writes what is left. The list
 * is finished at the first value after the first row and written again at the close if its scan
 * count no longer holds. Failed data files are kept in failed_files, shared by the objects until
 * reset_state.
 */
#include "model/genout/genout_tarvik_file.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/general/global_vars.h"
#include "model/genout/genout_tools2.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/string_utils.h"

namespace genout_tarvik_file {

namespace {

constexpr std::size_t channel_line_length = 1024;

std::string trimmed(std::string_view s) { return std::string(stringutils::trim_trailing_blanks(s)); }

// A text as a field of fixed width: blank-padded or cut.
std::string field(std::string_view s, std::size_t w) {
    std::string out(s.substr(0, std::min(s.size(), w)));
    out.resize(w, ' ');
    return out;
}

std::string two(int v) { return ffmt::i(v, 2, 2); }

// Values are kept in single precision, as the file carries them.
void store(output_file_type& tf, int channel, double value) {
    // Without a buffer both sizes count as 0, and after "open" the row stays 0 until the first
    // "newstep" or "1"; a value that comes too early is therefore ignored instead of landing
    // outside the array.
    const int rows = tf.dat.allocated() ? tf.dat.size(1) : 0;
    const int cols = tf.dat.allocated() ? tf.dat.size(2) : 0;
    if (tf.row < 1 || tf.row > rows || channel < 1 || channel > cols) return;
    tf.dat(tf.row, channel) = static_cast<float>(value);
    // One value is enough to make a row count as filled. The buffer is not cleared between blocks,
    // so each channel has to be put at each output time; otherwise its place keeps the number of
    // the block before.
    tf.rows_filled = std::max(tf.rows_filled, tf.row);
}

// The files that took no more rows, with the rows each holds.
std::vector<std::pair<const output_file_type*, int>> failed_files;

// A file is known by the address of its record, not by its name. The pointer returned leads into
// the vector and holds only until the next failure is added.
const std::pair<const output_file_type*, int>* failed_entry(const output_file_type& tf) {
    for (const auto& f : failed_files)
        if (f.first == &tf) return &f;
    return nullptr;
}

// The rows of the buffer, then the file flushed; the status of the first
// failure.
int write_rows(const output_file_type& tf, int nrows) {
    const int cols = tf.dat.size(2);
    std::string line;
    for (int r = 1; r <= nrows; ++r) {
        line.clear();
        for (int c = 1; c <= cols; ++c) {
            // A blank and a 12-wide field for each value: 3 channels make a line of 39 characters.
            line += ' ';
            line += ffmt::es(static_cast<double>(tf.dat(r, c)), 12, 5);
        }
        if (const int st = units::write_line(tf.dat_unit, line); st != 0) return st;
    }
    // Lines may still sit in a buffer after they were written, so a full disk can show up only
    // here; a failed flush counts as a failed block.
    return units::flush(tf.dat_unit);
}

// A data file that takes no more rows: the error line, the file closed and
// cut back to its last whole row, so that it reads as the rows it holds.
void give_up(const output_file_type& tf, const output_type& object) {
    const std::string path = trimmed(object.filename) + ".dat";
    logging::log_info_c("*** ERROR *** Error writing result file " + path);
    // Closed before the size is taken, so that the count below sees the file as it will stay.
    units::close(tf.dat_unit);
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    int rows = 0;
    if (!ec) {
        std::ifstream in(path, std::ios::binary);
        // keep ends just after the last line feed: the 5 bytes "ab", line feed, "cd" give keep 3
        // and 1 row, and the file is cut to 3 bytes. The rows are counted in the file because
        // earlier blocks have left the buffer and part of the failed block may have got through.
        // If the size cannot be read, the file stays uncut and counts 0 rows.
        std::uintmax_t keep = 0, at = 0;
        for (char c; in.get(c); ++at)
            if (c == '\n') {
                keep = at + 1;
                ++rows;
            }
        if (keep < size) std::filesystem::resize_file(path, keep, ec);
    }
    failed_files.emplace_back(&tf, rows);
}

}  // namespace

std::tm local_now() {
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    return now;
}

// Steps 1 to 10 with interval 3 give 9 / 3 + 1 = 4 scans. A span that is no multiple of the
// interval is rounded up: steps 1 to 11 give ceil(3.33) + 1 = 5.
int scan_count(const output_type& object) {
    const float span = static_cast<float>(object.last_step - object.first_step);
    const float interval = static_cast<float>(object.interval);
    return static_cast<int>(std::ceil(span / interval)) + 1;
}

// The parts add up to 1 + 6 + 6 + 30 + 1 + 10 + 1 + 512 = 567 characters, within the limit of
// 1024, with the name at column 14, the unit at 45 and the description at 56.
std::string channel_line(int number, const output_value_type& ov) {
    std::string line = " " + ffmt::i(number, 6) + std::string(6, ' ') + field(ov.name, 30) + " " + field(ov.unit, 10) +
                       " " + field(ov.desc, 512);
    if (line.size() > channel_line_length) line.resize(channel_line_length);
    return trimmed(line);
}

bool write_failed() { return !failed_files.empty(); }

void open_sel_file(int& unit, const output_type& object, std::string_view format_word, const std::tm& now,
                   int given_scans) {
    const std::string path = trimmed(object.filename) + ".sel";
    genout_tools2::create_dirs_of_model_path(path);
    genout_tools2::getfreeunit(unit);
    if (units::open(unit, path, units::action::write) != 0) logging::log_error_c("Error opening out .sel file");

    const auto& g = global_vars::global;
    const std::string rule(120, '_');
    // Only a negative count asks for the planned window; 0 is a real count, that of a data file
    // that failed before its first whole row.
    const int scans = given_scans >= 0 ? given_scans : scan_count(object);
    // The interval is added because each scan stands for a whole interval: steps 1 to 10 with
    // interval 1 and a time step of 0.01 give 10 * 0.01 = 0.1 s, not 0.09.
    const double duration =
        static_cast<double>(object.last_step - object.first_step + object.interval) * g.deltat;
    const std::string time = "Time : " + two(now.tm_hour) + ":" + two(now.tm_min) + ":" + two(now.tm_sec);
    // tm_mon counts from 0 and tm_year from 1900.
    const std::string date =
        "Date : " + two(now.tm_mday) + ":" + two(now.tm_mon + 1) + "." + ffmt::i(now.tm_year + 1900, 4, 4);
    units::write_line(unit, rule);
    units::write_line(unit, "  Version ID : " + trimmed(g.version));
    units::write_line(unit, std::string(55, ' ') + ffmt::a(time, 20));
    units::write_line(unit, std::string(57, ' ') + ffmt::a(date, 20));
    units::write_line(unit, rule);
    units::write_line(unit, "  Result file : " + trimmed(object.filename) + ".dat");
    units::write_line(unit, rule);
    units::write_line(unit, "   Scans    Channels    Time [sec]        Format");
    units::write_line(unit, "   " + ffmt::i(scans, 8) + "  " + ffmt::i(object.nchannel, 6) + std::string(7, ' ') +
                                ffmt::f(duration, 10, 3) + std::string(7, ' ') + std::string(format_word));
    units::write_line(unit, "");
    units::write_line(unit, "  Channel   Variable Description               ");
    units::write_line(unit, "");
}

void write_tarvik_sel_file(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object) {
    output_file_type& tf = *object.tf;
    const std::string st = trimmed(status);
    if (st == "open") {
        // Both are kept for the close: the count shows whether the header still holds, and the
        // time lets a rewritten list carry the stamp of the first one.
        tf.sel_time = local_now();
        tf.sel_scans = scan_count(object);
        open_sel_file(tf.sel_unit, object, "ASCII", tf.sel_time);
        tf.sel_open = true;
        tf.sel_buf.allocate(std::max(object.nchannel, 0));
    } else if (st == "close") {
        // The lines stay in sel_buf afterwards, since "rewrite" needs them a second time.
        for (int c = 1; c <= object.nchannel && c <= tf.sel_buf.size(1); ++c) units::write_line(tf.sel_unit, tf.sel_buf(c));
        units::write_line(tf.sel_unit, std::string(120, '_'));
        units::close(tf.sel_unit);
        tf.sel_open = false;
    } else if (st == "rewrite") {
        // A run that stopped early has moved the window's last step back, or
        // the data file took no more rows: the list written at the first row
        // is written again with the scans of the rows the data file holds.
        const auto* failed = failed_entry(tf);
        tf.sel_scans = failed != nullptr ? failed->second : scan_count(object);
        open_sel_file(tf.sel_unit, object, "ASCII", tf.sel_time, tf.sel_scans);
        write_tarvik_sel_file(sensor, ov, "close", object);
    } else if (sensor.number >= 1 && sensor.number <= tf.sel_buf.size(1)) {
        tf.sel_buf(sensor.number) = channel_line(sensor.number, ov);
    }
}

void write_tarvik_dat_file(output_file_type& tf, std::string_view status, output_type& object) {
    const std::string st = trimmed(status);
    if (st == "open") {
        const std::string path = trimmed(object.filename) + ".dat";
        genout_tools2::create_dirs_of_model_path(path);
        genout_tools2::getfreeunit(tf.dat_unit);
        if (units::open(tf.dat_unit, path, units::action::write) != 0) logging::log_error_c("Error opening out .dat file");
    } else if (failed_entry(tf) != nullptr) {
        // The file took no more rows and is closed.
    } else if (st == "close") {
        // Rows that never received a value (a window that had not begun) are
        // not written.
        if (write_rows(tf, std::min(tf.rows_filled, tf.dat.size(1))) != 0)
            give_up(tf, object);
        else
            units::close(tf.dat_unit);
    } else if (write_rows(tf, tf.dat.size(1)) != 0) {
        give_up(tf, object);
    }
}

void put_tarvik_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object) {
    const std::string st = trimmed(status);
    if (st == "open") {
        if (!object.tf) object.tf = std::make_shared<output_file_type>();
        output_file_type& tf = *object.tf;
        tf.dat.allocate(std::max(tf.buffer_size, 1), std::max(object.nchannel, 0));
        tf.row = 0;
        tf.rows_filled = 0;
        write_tarvik_dat_file(tf, "open", object);
        write_tarvik_sel_file(sensor, ov, "open", object);
        return;
    }
    output_file_type& tf = *object.tf;
    if (st == "newstep") {
        tf.row += 1;
    } else if (st == "1") {
        write_tarvik_sel_file(sensor, ov, "1", object);
        // Set, not counted, so the first output needs no "newstep" and the calls for the other
        // channels leave it at 1.
        tf.row = 1;
        store(tf, sensor.number, ov.value);
    } else if (st == "close") {
        write_tarvik_dat_file(tf, "close", object);
        // A list still open here means that no value came after the first row. A closed one is
        // replaced only if its header is wrong, as when 101 scans were planned and the last step
        // was then moved back.
        if (tf.sel_open)
            write_tarvik_sel_file(sensor, ov, "close", object);
        else if ((tf.sel_scans != scan_count(object) || failed_entry(tf) != nullptr) && tf.sel_buf.allocated())
            write_tarvik_sel_file(sensor, ov, "rewrite", object);
    } else {
        // The first value of a row after a full buffer writes the buffer.
        if (tf.row > tf.dat.size(1)) {
            write_tarvik_dat_file(tf, status, object);
            tf.row = 1;
            tf.rows_filled = 0;
        }
        store(tf, sensor.number, ov.value);
        // By the second row each channel must have sent its line with "1"; a line stored later
        // reaches the file only through a "rewrite".
        if (tf.sel_open) write_tarvik_sel_file(sensor, ov, "close", object);
    }
}

void reset_state() {
    // Needed between models: a new record could get the address of an old one and would then be
    // taken for a failed file.
    failed_files.clear();
}

}  // namespace genout_tarvik_file
