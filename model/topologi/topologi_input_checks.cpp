/*
 * Builds and logs the error messages for structure input that is refused. The count checks work in
 * two steps: model_count stores a count with the lines left and its place in the file, and a
 * caller that finds it too large passes it to log_beyond_lines, which only logs. end_of_sub_block,
 * by contrast, ends the run itself.
 */
#include "model/topologi/topologi_input_checks.h"

#include "model/genout/input_tools.h"
#include "utils/io/units.h"
#include "utils/utils/string_utils.h"

namespace topologi_input_checks {

std::string where(const masterfile_type* mf) {
    return "line " + std::to_string(mf->line_nr) + " of " + std::string(stringutils::trim_blanks_and_tabs(mf->name));
}

count_line model_count(const masterfile_type* mf, int count) {
    // A negative result means the lines left are not known; it becomes -1, with which
    // beyond_lines() is false whatever the count.
    const long long left = input_tools::lines_left(mf);
    return count_line{count, left < 0 ? -1L : static_cast<long>(left), where(mf)};
}

void log_beyond_lines(const count_line& c, std::string_view what, std::string_view per_line,
                      std::string_view file_kind) {
    input_tools::log_text("*** ERROR *** " + std::string(what) + " " + std::to_string(c.count) + " at " + c.where +
                          " is more than the " + std::to_string(c.lines_after) + " lines that follow in " +
                          std::string(file_kind) + " can hold (" + std::string(per_line) + ")");
}

std::string quoted(std::string_view word) {
    const std::string_view w = stringutils::trim_blanks_and_tabs(word);
    return w.empty() ? std::string("(blank)") : "\"" + std::string(w) + "\"";
}

void log_unknown_command(std::string_view w1, std::string_view block, std::string_view commands) {
    input_tools::log_text("*** ERROR *** " + quoted(w1) + " is not a command of the " + std::string(block) +
                          (commands.empty() ? std::string() : " (" + std::string(commands) + " expected)"));
}

bool end_of_sub_block(std::string_view w1, const masterfile_type* mf, std::string_view block,
                      std::string_view commands) {
    if (w1.empty()) return false;
    if (w1 == "end") return true;
    // The two log calls come first, since stop_run does not return.
    input_tools::log_error_in_command_line(mf);
    log_unknown_command(w1, block, commands);
    input_tools::stop_run();
}

}  // namespace topologi_input_checks
