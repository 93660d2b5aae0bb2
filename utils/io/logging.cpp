#include "logging.h"

#include <dlfcn.h>

#include <cstdlib>
#include <optional>

#include "buildinfo.h"
#include "ffmt.h"
#include "string_utils.h"
#include "units.h"

namespace logging {

// The log state exists once in the process; every deliverable reads and
// writes these instances, whose values are the program's: the source name is
// blank, so no line carries a source prefix.
int logfile_unit = 0;
std::string dll_name(source_name_length, ' ');
std::string c_dll_name(source_name_length, ' ');
int error_lines = 0;
std::string first_error_line;
std::string first_error_detail;

namespace {

void own_banner(int unit) { buildinfo::buildinfo_echo(std::nullopt, unit); }

// State of the forwarding to a host: looked up on the first forwarded line.
bool bfirstcall = true;
void* pdll = nullptr;
host_write_log_type* pfunc = nullptr;

// The log unit, or standard error while no file is open on it.
int line_unit() { return units::is_open(logfile_unit) ? logfile_unit : units::stderr_unit; }

std::string two_digits(int v) { return ffmt::i(v, 2, 2); }

[[noreturn]] void stop_with_error() {
    units::write_line(units::stderr_unit, "1");
    std::exit(1);
}

}  // namespace

void (*log_banner)(int unit) = &own_banner;

std::vector<std::string> header_lines(const std::tm& now) {
    const std::string time = two_digits(now.tm_hour) + ":" + two_digits(now.tm_min) + ":" + two_digits(now.tm_sec);
    const std::string date = two_digits(now.tm_mday) + "." + two_digits(now.tm_mon + 1) + "." +
                             ffmt::i(now.tm_year + 1900, 4, 4);
    return {
        std::string(72, '_'),
        "  Log file output",
        std::string(50, ' ') + ffmt::a("Time : " + time, 20),
        std::string(52, ' ') + ffmt::a("Date : " + date, 20),
        std::string(72, '_'),
    };
}

void open_log(std::string_view filename, int unit) {
    const std::string name(stringutils::trim_trailing_blanks(filename));
    logfile_unit = unit;
    error_lines = 0;
    first_error_line.clear();
    first_error_detail.clear();
    units::write_line(units::stderr_unit, (ffmt::line() << "Logfile: " << name).str());
    const int status = units::open(unit, name, units::action::write);
    if (status > 0) {
        // Without a log file every line goes to standard error.
        logfile_unit = units::stderr_unit;
        log_warning_c("Error opening logfile:" + name);
        log_info_c("IO-Stat:" + ffmt::i(status, 9) + std::string(3, ' '));
        return;
    }
    units::write_line(units::stderr_unit, (ffmt::line() << "Logfile: " << name << " is open for log outputs").str());
    log_banner(unit);
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    for (const auto& line : header_lines(now)) units::write_line(unit, line);
    units::flush(unit);
}

void close_log() {
    if (logfile_unit != 0) units::close(logfile_unit);
}

std::string log_line(std::string_view message, bool error_flag, bool warning_flag, std::string_view source_name) {
    const std::string_view name = stringutils::trim_trailing_blanks(source_name);
    std::string line = name.empty() ? std::string() : std::string(name) + ": ";
    if (error_flag)
        line += "*** ERROR *** ";
    else if (warning_flag)
        line += "*** WARNING *** ";
    line += message;
    return line;
}

bool is_error_line(std::string_view line) {
    std::string_view t = stringutils::trim_blanks(line);
    if (t.starts_with("*** ")) t.remove_prefix(4);
    return t.starts_with("ERROR") || t.starts_with("Error");
}

void note_error_line(std::string_view line) {
    if (error_lines == 0) {
        first_error_line = std::string(line);
        first_error_detail.clear();
    }
    ++error_lines;
}

void note_error_detail(std::string_view text) {
    if (error_lines != 1) return;
    const std::string_view t = stringutils::trim_blanks(text);
    if (t.empty()) return;
    if (!first_error_detail.empty()) first_error_detail += "; ";
    first_error_detail += t;
}

void log_plain_line(std::string_view line) {
    units::write_line(logfile_unit, line);
    if (is_error_line(line)) note_error_line(line);
}

void log_error_line(std::string_view text) {
    log_info_c(text);
    // A text that reads as an error was noted as it was written.
    if (!is_error_line(text)) note_error_line(text);
}

void main_write_log(std::string_view message, bool error_flag, bool warning_flag, std::string_view source_name) {
    const std::string line = log_line(message, error_flag, warning_flag, source_name);
    const int unit = line_unit();
    units::write_line(unit, line);
    // Each line reaches the file at once, so that a run that breaks down
    // (in a user library, say) leaves its last lines in the log.
    units::flush(unit);
    if (!error_flag && !warning_flag && is_error_line(message)) note_error_line(line);
    if (!error_flag) return;
    close_log();
    // An error line before this one named the cause (a refused count, say,
    // before the line that the reading stopped): the console gets it too,
    // where the log is a file.
    const std::string_view first = stringutils::trim_blanks(first_error_line);
    if (unit != units::stderr_unit && !first.empty() && first != stringutils::trim_blanks(line))
        units::write_line(units::stderr_unit, "First error of the run: " + std::string(first) +
                                                  (first_error_detail.empty() ? "" : " - " + first_error_detail));
    units::write_line(units::stderr_unit, line);
    stop_with_error();
}

void write_log(std::string_view message, bool error_flag, bool warning_flag) {
    if (stringutils::trim_trailing_blanks(dll_name).empty())
        main_write_log(message, error_flag, warning_flag, dll_name);
    else
        dll_write_log(message, error_flag, warning_flag);
}

void dll_write_log(std::string_view message, bool error_flag, bool warning_flag) {
    if (bfirstcall) {
        bfirstcall = false;
        pdll = dlopen(nullptr, RTLD_LAZY);
        std::string name = dll_name.substr(0, source_name_length);
        name.resize(source_name_length, ' ');
        c_dll_name.assign(source_name_length, ' ');
        stringutils::text2cstring(name, c_dll_name.data());
        pfunc = pdll ? reinterpret_cast<host_write_log_type*>(dlsym(pdll, "extern_write_log")) : nullptr;
        if (pfunc == nullptr)
            units::write_line(units::stdout_unit, (ffmt::line() << "*** WARNING *** extern_write_log not found in main program").str());
    }
    if (pfunc == nullptr) {
        main_write_log(message, error_flag, warning_flag, dll_name);
        return;
    }
    const std::string buffer(message);  // lives for the call only
    const std::int32_t length = static_cast<std::int32_t>(buffer.size());
    const std::int8_t eflag = error_flag ? -1 : 0;  // all bits set
    const std::int8_t wflag = warning_flag ? -1 : 0;
    pfunc(buffer.data(), &length, c_dll_name.data(), &eflag, &wflag);
    // An error line ends the process whatever the host did with it.
    if (error_flag) stop_with_error();
}

std::string int2str(int i) { return std::to_string(i); }

std::string real2str(double x) { return ffmt::list_real(x); }

std::string ci2str(std::string_view text, int i) { return std::string(text) + " " + int2str(i); }

std::string cd2str(std::string_view text, double x) { return std::string(text) + " " + real2str(x); }

std::string cic2str(std::string_view text1, int i, std::string_view text2) {
    return std::string(text1) + " " + int2str(i) + " " + std::string(text2);
}

std::string cici2str(std::string_view text1, int i1, std::string_view text2, int i2) {
    return std::string(text1) + " " + int2str(i1) + " " + std::string(text2) + " " + int2str(i2);
}

void log_info_c(std::string_view text) { write_log(text, false, false); }
void log_info_ci(std::string_view text, int i) { write_log(ci2str(text, i), false, false); }
void log_info_cd(std::string_view text, double x) { write_log(cd2str(text, x), false, false); }
void log_info_cic(std::string_view text1, int i, std::string_view text2) {
    write_log(cic2str(text1, i, text2), false, false);
}
void log_info_cici(std::string_view text1, int i1, std::string_view text2, int i2) {
    write_log(cici2str(text1, i1, text2, i2), false, false);
}

void log_warning_c(std::string_view text) { write_log(text, false, true); }
void log_warning_ci(std::string_view text, int i) { write_log(ci2str(text, i), false, true); }
void log_warning_cd(std::string_view text, double x) { write_log(cd2str(text, x), false, true); }
void log_warning_cic(std::string_view text1, int i, std::string_view text2) {
    write_log(cic2str(text1, i, text2), false, true);
}
void log_warning_cici(std::string_view text1, int i1, std::string_view text2, int i2) {
    write_log(cici2str(text1, i1, text2, i2), false, true);
}

// The error routines never return: write_log ends the process on an error
// line; the stop below only guards that promise.
void log_error_c(std::string_view text) {
    write_log(text, true, false);
    stop_with_error();
}
void log_error_ci(std::string_view text, int i) {
    write_log(ci2str(text, i), true, false);
    stop_with_error();
}
void log_error_cd(std::string_view text, double x) {
    write_log(cd2str(text, x), true, false);
    stop_with_error();
}
void log_error_cic(std::string_view text1, int i, std::string_view text2) {
    write_log(cic2str(text1, i, text2), true, false);
    stop_with_error();
}
void log_error_cici(std::string_view text1, int i1, std::string_view text2, int i2) {
    write_log(cici2str(text1, i1, text2, i2), true, false);
    stop_with_error();
}

}  // namespace logging
