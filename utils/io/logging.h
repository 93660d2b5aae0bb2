// One log file per process and one line format for every deliverable.
// Information lines are written as they are, warnings and errors get their
// marker; an error line is fatal: it is echoed to standard error and the
// process ends with exit status 1.
#pragma once

#include <string>
#include <string_view>

namespace logging {

// Unit of the log file; 0 (standard error) until the program opens the log.
extern int logfile_unit;
// Source name of the writing deliverable (50 characters, blank-padded);
// blank in the program, so no line of the program carries a prefix.
extern std::string dll_name;
// dll_name as handed to a host's extern_write_log (50 bytes).
extern std::string c_dll_name;

void open_log(std::string_view filename, int unit = 0);
void close_log();

void write_log(std::string_view message, bool error_flag, bool warning_flag);
void main_write_log(std::string_view message, bool error_flag, bool warning_flag, std::string_view source_name);
void dll_write_log(std::string_view message, bool error_flag, bool warning_flag);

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
