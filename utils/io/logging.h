// One log file per process and one line format for every deliverable.
// Information lines are written as they are, warnings and errors get their
// marker; an error line is fatal: it is echoed to standard error and the
// process ends with exit status 1.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace logging {

// Unit of the log file; 0 (standard error) until the program opens the log.
extern int logfile_unit;
// Source name of the writing deliverable (50 characters, blank-padded);
// blank in the program, so no line of the program carries a prefix.
extern std::string dll_name;
// dll_name as handed to a host's extern_write_log (50 bytes).
extern std::string c_dll_name;

// Length of the source name texts.
constexpr int source_name_length = 50;

// Writer of the build banner at the head of the log. It is this library's
// banner until the program installs its own when it starts.
extern void (*log_banner)(int unit);

// The log entry that a host program offers to the libraries it runs: the
// message and its length, the source name (50 bytes, blank-padded, no zero
// byte) and the error and warning flags as one byte each (0 false, all bits
// set true; the host tests the lowest bit).
extern "C" typedef void host_write_log_type(const char* message, const std::int32_t* length, const char* source_name,
                                            const std::int8_t* error_flag, const std::int8_t* warning_flag);

// Opens the log on `unit` (replacing an existing file) and writes its
// header. When the file cannot be opened, the failure is reported and the
// log unit falls back to standard error (0), so that no line is lost.
void open_log(std::string_view filename, int unit = 0);
void close_log();
// The header lines after the banner, for the local time `now`.
std::vector<std::string> header_lines(const std::tm& now);

// Error lines after which the run went on (an error line of the levels
// below ends it): how many the log received since it was opened, and the
// first of them as written. A program tells from them whether its run ended
// in error and what caused it.
extern int error_lines;
extern std::string first_error_line;
// A line that reports an error by its text: after its leading blanks and an
// optional "*** " it begins with "ERROR" or "Error" ("*** ERROR *** ...",
// "*** Error *** ...", "Error in command line ...", "ERROR reading ...").
bool is_error_line(std::string_view line);
// Counts one error line of the log, keeping it when it is the first.
void note_error_line(std::string_view line);
// What the lines right after the first error line tell of it (the command
// line as read, the word that could not be read), joined by "; "; empty when
// they tell nothing more.
extern std::string first_error_detail;
// A line that tells more of the error line just noted: kept with the first
// error line while that is the only one noted.
void note_error_detail(std::string_view text);
// A plain line of the log, written as it stands (the readers' own lines);
// an error line among them is noted.
void log_plain_line(std::string_view line);
// An information line that reports an error after which the run goes on:
// written as log_info_c writes it and noted, whatever its text.
void log_error_line(std::string_view text);

void write_log(std::string_view message, bool error_flag, bool warning_flag);
// The line writer proper. An error line ends the process with exit status 1;
// an information line whose text reports an error is noted.
void main_write_log(std::string_view message, bool error_flag, bool warning_flag, std::string_view source_name);
// Forwards a line to the host's extern_write_log, or writes it here with the
// source prefix when the host offers none. An error line ends the process
// with exit status 1 also after it was forwarded.
void dll_write_log(std::string_view message, bool error_flag, bool warning_flag);
// The line of a level: source prefix, level marker, message.
std::string log_line(std::string_view message, bool error_flag, bool warning_flag, std::string_view source_name);

// Message builders: the text, one blank, the number (texts keep their trailing blanks).
std::string ci2str(std::string_view text, int i);
std::string cd2str(std::string_view text, double x);
std::string cic2str(std::string_view text1, int i, std::string_view text2);
std::string cici2str(std::string_view text1, int i1, std::string_view text2, int i2);
// The number parts on their own.
std::string int2str(int i);
std::string real2str(double x);

void log_info_c(std::string_view text);
void log_info_ci(std::string_view text, int i);
void log_info_cd(std::string_view text, double x);
void log_info_cic(std::string_view text1, int i, std::string_view text2);
void log_info_cici(std::string_view text1, int i1, std::string_view text2, int i2);

void log_warning_c(std::string_view text);
void log_warning_ci(std::string_view text, int i);
void log_warning_cd(std::string_view text, double x);
void log_warning_cic(std::string_view text1, int i, std::string_view text2);
void log_warning_cici(std::string_view text1, int i1, std::string_view text2, int i2);

[[noreturn]] void log_error_c(std::string_view text);
[[noreturn]] void log_error_ci(std::string_view text, int i);
[[noreturn]] void log_error_cd(std::string_view text, double x);
[[noreturn]] void log_error_cic(std::string_view text1, int i, std::string_view text2);
[[noreturn]] void log_error_cici(std::string_view text1, int i1, std::string_view text2, int i2);

}  // namespace logging
