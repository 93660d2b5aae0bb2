// Whole runs of the program on a copy of the example turbine: the case folder
// (the model and its data files, cut to one operational point and a short
// list of analysis commands), the run of the built program in it as a child
// process bounded in time, memory and file size, and what the end of a run
// means.
//
// A run passes when it ends with exit status 1 and an error line in its log
// that names its cause, or with exit status 0, no error line and only finite
// numbers in the result files its commands wrote. Anything else is a fault: a
// sanitizer report, a signal (a bounds abort among them), a run past its time,
// exit status 1 without an error line or with error lines that name no cause,
// exit status 0 with an error line or with a number that is not finite in a
// result file, or any other exit status.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace program_fuzz {

namespace fs = std::filesystem;

// The analysis commands of a case: the steady state alone; then the
// structural modes; then the aeroelastic stability analysis.
enum class block { steady, modal, stability };
const char* block_name(block b);
std::string block_commands(block b);

// The model and data files of a case, by their names relative to the case
// folder ("nrel5mw.wmx", "data/nrel5mw_ae.dat", ...), as text.
struct case_files {
    std::map<std::string, std::string> files;
    std::string& model() { return files.at(model_name); }
    static constexpr const char* model_name = "nrel5mw.wmx";
    static constexpr const char* op_name = "data/nrel5mw_op.dat";
};

// The example's files with the analysis commands of `b` and the operational
// data cut to row `op_row` (1-based) of the example's table.
case_files example_case(block b, int op_row);
// The number of rows of the example's operational data table.
int example_op_rows();
// One row of the example's operational data table, as written there.
std::string example_op_row(int op_row);

// A fresh folder /tmp/tarvik_prog_XXXXXX with the files written into it.
fs::path write_case(const case_files& c);

// How a run ended.
struct run_end {
    bool timed_out = false;
    bool signalled = false;
    int signal = 0;
    int exit_status = -1;
    double seconds = 0;
};

// Runs the program on the model file of the folder, in the folder, its
// standard output and error in stdout.txt and stderr.txt there; killed after
// `timeout_s` seconds of wall time.
run_end run_program(const fs::path& dir, int timeout_s);

// The wall-time bound of a run (TARVIK_FUZZ_TIMEOUT overrides it).
int default_timeout();

// ---- What the log says -----------------------------------------------------------

// A line of the log whose text starts with "Error", "ERROR" or "*** ERROR ***"
// after blanks.
bool is_error_line(const std::string& line);
// Whether an error line says what is wrong beyond where: not only "Error in
// command line 12 Masterfile name: x.wmx", a bare line number, a "name:" with
// nothing after it, or one of the driver's summary lines that follow the
// reader's or the translation's own line ("Error in reading the Tarvik2
// model.").
bool names_cause(const std::string& error_line);
std::vector<std::string> error_lines(const std::string& log);
// The first error line of the log with what the lines right after it tell of
// it ("Line content: ..." and the cause after it, the reasons a data-file
// reader gives below its "Error reading" line), joined by " - ".
std::string first_error_message(const std::string& log);
// The first error that the program's closing console lines name ("... (first
// error: X)" or "First error of the run: X"); empty when they name none.
std::string console_first_error(const std::string& console);
// The first warning line of the log that contains all of `words`.
bool has_warning_with(const std::string& log, const std::vector<std::string>& words);

// ---- Outcome ----------------------------------------------------------------------

struct outcome {
    bool fault = false;
    std::string kind;    // "ok", "error", or the fault's class
    std::string detail;  // the message text that identifies it (numbers cut)
    std::string first_error;
};

// The files of the folder that the run wrote (every file but the inputs, the
// log and the captured output) with a word that is not a finite number
// ("NaN", "Infinity", ...); the first such file and word.
bool nonfinite_result(const fs::path& dir, const case_files& inputs, std::string& where);

outcome classify(const fs::path& dir, const case_files& inputs, const run_end& end);

// A message text with its numbers and file names taken out, for grouping.
std::string message_key(const std::string& line);

}  // namespace program_fuzz
