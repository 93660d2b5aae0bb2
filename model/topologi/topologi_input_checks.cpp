#include "model/topologi/topologi_input_checks.h"

#include <cctype>
#include <cstdio>

#include "model/genout/input_tools.h"
#include "utils/io/units.h"
#include "utils/utils/string_utils.h"

namespace topologi_input_checks {

namespace {

constexpr std::string_view include_keyword = "continue_in_file";

// Counts the lines after the reading position of the unit's file, and tells
// whether one of them has "continue_in_file" as its first word (in any letter
// case). -1 when the file cannot be measured.
long scan_after(int unit, bool& includes) {
    includes = false;
    std::FILE* fp = units::file(unit);
    if (fp == nullptr) return -1;
    const long pos = std::ftell(fp);
    if (pos < 0) return -1;
    long n = 0;
    bool in_line = false;   // characters of an unfinished line were read
    bool leading = true;    // only blanks and tabs so far on this line
    std::size_t matched = 0;  // characters of the keyword matched at the line's first word
    bool candidate = false;   // the first word may still be the keyword
    int c = 0;
    while ((c = std::fgetc(fp)) != EOF) {
        if (c == '\n') {
            ++n;
            if (candidate && matched == include_keyword.size()) includes = true;
            in_line = false;
            leading = true;
            matched = 0;
            candidate = false;
            continue;
        }
        in_line = true;
        const bool blank = c == ' ' || c == '\t' || c == '\r';
        if (leading) {
            if (blank) continue;
            leading = false;
            // A line that starts with ";" holds no command.
            candidate = c != ';';
        }
        if (!candidate) continue;
        if (blank || c == ';') {
            if (matched == include_keyword.size()) includes = true;
            candidate = false;
        } else if (matched < include_keyword.size() &&
                   std::tolower(static_cast<unsigned char>(c)) == include_keyword[matched]) {
            ++matched;
        } else {
            candidate = false;
        }
    }
    if (in_line) {
        ++n;
        if (candidate && matched == include_keyword.size()) includes = true;
    }
    std::clearerr(fp);
    if (std::fseek(fp, pos, SEEK_SET) != 0) return -1;
    return n;
}

}  // namespace

long lines_after(int unit) {
    bool includes = false;
    return scan_after(unit, includes);
}

long model_lines_after(const masterfile_type* mf) {
    long total = 0;
    for (const masterfile_type* m = mf; m != nullptr; m = m->mother) {
        bool includes = false;
        const long n = scan_after(m->unit, includes);
        if (n < 0 || includes) return -1;
        total += n;
    }
    return total;
}

std::string where(const masterfile_type* mf) {
    return "line " + std::to_string(mf->line_nr) + " of " + std::string(stringutils::trim_blanks_and_tabs(mf->name));
}

count_line model_count(const masterfile_type* mf, int count) {
    return count_line{count, model_lines_after(mf), where(mf)};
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
    input_tools::log_error_in_command_line(mf);
    log_unknown_command(w1, block, commands);
    input_tools::stop_run();
}

}  // namespace topologi_input_checks
