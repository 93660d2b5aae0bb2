// The run of tarvik2s: start-up, model reading, operational data,
// translation, and the commands of the analysis block in their order.
#pragma once

#include <string>

#include "model/analysis_block/quenmar2_calls.h"

namespace tarvik2s_driver {

// Runs the program on its command line and returns the exit status: 0 for a
// run that ends normally, 1 for a run that ends on an error or that
// reported an error on its way.
int run(int argc, const char* const argv[]);

// The result-file base name: the model-file path up to its file name's last
// "." (the whole path when the file name has none).
std::string base_name();

// Errors reported in this run (a non-zero count makes the exit status 1).
extern int run_errors;

// What follows a command: the next command, or the end of the run.
enum class outcome { next, stop };

// Executes one command of the analysis block.
outcome execute_command(const quenmar2_calls::analysis_command_type& cmd);

}  // namespace tarvik2s_driver
