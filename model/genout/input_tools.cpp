/*
 * Reads command lines of the model file as words, turns words into numbers, checks counts and
 * ranges, and logs errors together with the offending line. A caller has next_line fill the line
 * and its words, picks words by 1-based position with word, and converts them with read_real_word
 * or read_int_word, whose nonzero status marks a blank or malformed word. The reports take line
 * number, name and text from the masterfile record, so they describe the line where that record
 * stands when they are called. Error details noted in logging along the way are what stop_run
 * prints on the console beside the first error line.
 */
#include "model/genout/input_tools.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "ffread.h"
#include "logging.h"
#include "model/genout/genout_tools.h"
#include "string_utils.h"
#include "units.h"
#include "utils/utils/string_utils.h"

namespace input_tools {
namespace {

// A whole number held within the 32-bit range.
int clamp_int(double t) {
    // The negated test also catches NaN, which compares false with everything; casting NaN or an
    // out-of-range double to int would be undefined behaviour. So 3e9 becomes 2147483647, and NaN
    // becomes the smallest int.
    if (!(t > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (t > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(t);
}

}  // namespace

// The masterfile pointer is passed by reference, so callers must go on with the pointer as it
// stands after the call, not with a copy saved before it.
void next_line(masterfile_type*& masterfile, line_type& line, command_words_type& words, int init) {
    genout_tools::readline(masterfile, line, init);
    genout_tools::getwords(line(1), words, masterfile);
}

// A position outside 1..nwords gives an empty string instead of an error, which the number readers
// below report as iostat_end. The result is a reference, into words itself for a valid position,
// so copy it if it must outlive the next filling of words.
const std::string& word(const command_words_type& words, int i) {
    // Static, so that the returned reference stays valid after the call.
    static const std::string empty;
    if (i < 1 || i > words.nwords || i > words.word_vec.size(1)) return empty;
    return words.word_vec(i);
}

// A text shorter than n comes back whole, since substr limits the length itself.
std::string cut(std::string_view text, std::size_t n) { return std::string(text.substr(0, n)); }

void log_line(const ffmt::line& line) { logging::log_plain_line(line.str()); }

void log_text(std::string_view text) { log_line(ffmt::line() << text); }

void log_command_line_error(const masterfile_type* masterfile) {
    log_line(ffmt::line() << "*** ERROR *** Error in command line " << masterfile->line_nr
                          << " Masterfile name: " << stringutils::trim_blanks_and_tabs(masterfile->name));
    log_line_content(masterfile);
}

// The cause follows the line content both in the log and in the noted details; an empty cause
// leaves just the plain report.
void log_command_line_error(const masterfile_type* masterfile, std::string_view cause) {
    log_command_line_error(masterfile);
    if (!cause.empty()) {
        log_text(cause);
        logging::note_error_detail(cause);
    }
}

// The line number is appended directly to text, so text has to bring its own trailing blank.
void log_at_line(std::string_view text, const masterfile_type* masterfile) {
    log_line(ffmt::line() << text << masterfile->line_nr << " Masterfile name: "
                          << stringutils::trim_trailing_blanks(masterfile->name));
    log_line_content(masterfile);
}

void log_line_content(const masterfile_type* masterfile) {
    // A record whose lines were not read by the line reader has no text to show.
    if (masterfile == nullptr || !masterfile->line_kept) return;
    std::string shown;
    if (masterfile->at_end) {
        shown = "Line content: none, the file ends after line " + std::to_string(masterfile->line_nr);
    } else {
        const std::string_view text = stringutils::trim_trailing_blanks(masterfile->last_line);
        shown = text.find_first_not_of(" \t") == std::string_view::npos ? std::string("Line content: (blank)")
                                                                          : "Line content: " + std::string(text);
    }
    log_text(shown);
    // The console's closing line shows it beside the error line.
    logging::note_error_detail(shown);
}

std::string shown_name(std::string_view name) {
    const std::string_view t = stringutils::trim_blanks_and_tabs(name);
    return t.empty() ? std::string("(blank)") : std::string(t);
}

// With two words on the line, position 3 and "an integer" give: word 3 (an integer) is missing. If
// the third word is abc, the result is: word 3 "abc" is not an integer.
std::string word_cause(const command_words_type& words, int i, std::string_view expected) {
    const std::string n = std::to_string(i);
    if (i < 1 || i > words.nwords) return "word " + n + " (" + std::string(expected) + ") is missing";
    return "word " + n + " \"" + std::string(stringutils::trim_trailing_blanks(word(words, i))) + "\" is not " +
           std::string(expected);
}

void log_error_in_command_line(const masterfile_type* masterfile) {
    log_at_line("*** ERROR ***  in command line ", masterfile);
}

namespace {

// Must stay in lower case: the scan lowers the file's characters before comparing, but not these.
constexpr std::string_view include_keyword = "continue_in_file";

// Counts the lines after the reading position of the unit's file, and tells
// whether one of them has "continue_in_file" as its first word (in any letter
// case). -1 when the file cannot be measured. The position is kept.
long scan_after(int unit, bool& includes) {
    includes = false;
    std::FILE* fp = units::file(unit);
    if (fp == nullptr) return -1;
    const long pos = std::ftell(fp);
    if (pos < 0) return -1;
    long n = 0;
    bool in_line = false;     // characters of an unfinished line were read
    bool leading = true;      // only blanks and tabs so far on this line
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
        // Carriage return counts as blank, so the keyword is also recognised at the end of a line
        // that closes with CR LF.
        const bool blank = c == ' ' || c == '\t' || c == '\r';
        if (leading) {
            if (blank) continue;
            leading = false;
            // A line that starts with ";" holds no command.
            candidate = c != ';';
        }
        if (!candidate) continue;
        // The keyword has to end here to count: "continue_in_file;" matches, while
        // "continue_in_files" fails at the extra letter, because matched has already reached the
        // full length.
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
    // A last line without a newline still counts as a line and may still hold the keyword.
    if (in_line) {
        ++n;
        if (candidate && matched == include_keyword.size()) includes = true;
    }
    // The scan ran into the end of the file; clearing that state and going back to pos lets normal
    // reading continue as if nothing had been read.
    std::clearerr(fp);
    if (std::fseek(fp, pos, SEEK_SET) != 0) return -1;
    return n;
}

}  // namespace

// Adds up the rest of the current file and of each file up the mother chain: 10 lines left here
// and 40 in the mother give 50. The answer is -1, meaning unknown, when a file cannot be measured
// or another include lies ahead, as that would bring in lines not counted here.
long long lines_left(const masterfile_type* masterfile) {
    long long total = 0;
    for (const masterfile_type* m = masterfile; m != nullptr; m = m->mother) {
        bool includes = false;
        const long n = scan_after(m->unit, includes);
        if (n < 0 || includes) return -1;
        total += n;
    }
    return total;
}

// An unknown number of lines left (-1) switches off the upper check, so then just least applies.
// With 10 lines left, a count of 12 is logged and refused, while 10 passes.
bool count_of_lines_ok(const masterfile_type* masterfile, std::string_view what, long long count,
                       long long least) {
    const long long left = lines_left(masterfile);
    if (count >= least && (left < 0 || count <= left)) return true;
    const std::string head = std::string(what) + " " + std::to_string(count);
    if (count < least)
        log_command_line_error(masterfile, head + " is below the least allowed, " + std::to_string(least));
    else
        log_command_line_error(masterfile, head + " exceeds the " + std::to_string(left) +
                                               " lines left in the model file after this line (at most " +
                                               std::to_string(left) + " allowed)");
    return false;
}

// Both limits are inclusive; i serves only to name the word in the message.
bool placed_sections_ok(const masterfile_type* masterfile, int i, int count,
                        int least) {
    if (count >= least && count <= max_placed_sections) return true;
    log_command_line_error(masterfile, "word " + std::to_string(i) + ": " + std::to_string(count) +
                                           " sections, allowed are " + std::to_string(least) + " to " +
                                           std::to_string(max_placed_sections));
    return false;
}

// An empty word means the block goes on, "end" closes it, and anything else is logged and ends the
// run. The comparison is exact, so "END" would stop the run unless it was lowered beforehand.
bool end_of_sub_block(std::string_view w1, const masterfile_type* masterfile) {
    if (w1.empty()) return false;
    if (w1 == "end") return true;
    log_error_in_command_line(masterfile);
    stop_run();
}

// True means the value was refused, the reverse of the _ok checks above; the run goes on, and the
// caller decides what follows. Values equal to lo or hi are accepted.
bool general_out_of_range(std::string_view what, int value, int lo, int hi) {
    if (value > hi)
        log_line(ffmt::line() << "*** ERROR *** general " << what << value << " > " << hi);
    else if (value < lo)
        log_line(ffmt::line() << "*** ERROR *** general " << what << value << " < " << lo);
    else
        return false;
    return true;
}

// x is written only on success, so a default set beforehand survives a blank word (iostat_end) or
// a malformed one (EINVAL).
int read_real_word(std::string_view word, double& x) {
    word = stringutils::trim_blanks_and_tabs(word);
    if (word.empty()) return units::iostat_end;
    double v = 0.0;
    if (!genout_tools::read_real(word, v)) return EINVAL;
    x = v;
    return 0;
}

// Uses the same status scheme as read_real_word, and likewise leaves v untouched on failure; other
// nonzero codes of the integer reader are passed through.
int read_int_word(std::string_view word, int& v) {
    word = stringutils::trim_blanks_and_tabs(word);
    if (word.empty()) return units::iostat_end;
    if (!genout_tools::holds_value(word)) return EINVAL;
    std::vector<int> out;
    const int st = ffread::ints_from(word, 1, out);
    if (st == units::iostat_end) return EINVAL;  // a word of separators only holds no integer
    if (st != 0) return st;
    v = out[0];
    return 0;
}

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Values beyond the int range stop at its
// limits.
int nint(double x) { return clamp_int(std::round(x)); }

// Drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2, with the same limits as nint.
int trunc_int(double x) { return clamp_int(std::trunc(x)); }

// Does not return. std::exit skips the destructors of the callers' local objects, so nothing may
// rely on them for cleanup.
void stop_run() {
    // The cause stands in the log; the console gets the first error line of
    // the run too, as a fatal line of the log routines goes there (where the
    // log is the console itself it stands there already).
    const bool log_is_console = logging::logfile_unit == units::stderr_unit;
    logging::close_log();
    const std::string_view first = stringutils::trim_blanks(logging::first_error_line);
    if (!first.empty() && !log_is_console)
        units::write_line(units::stderr_unit, std::string(first) + (logging::first_error_detail.empty()
                                                                         ? std::string()
                                                                         : " - " + logging::first_error_detail));
    // Written in every case, even when no error line was recorded, and equal to the exit status.
    units::write_line(units::stderr_unit, "1");
    std::exit(1);
}

}  // namespace input_tools
