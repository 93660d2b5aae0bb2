#include "model/genout/genout_tools.h"

#include <cerrno>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>

#include "model/general/data_file.h"
#include "utils/io/logging.h"
#include "path_utils.h"
#include "utils/io/units.h"
#include "filesystem_tools.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/ffread.h"

namespace genout_tools {

using genout_typesnvars::line_length;
using genout_typesnvars::max_words;
using genout_typesnvars::word_length;

namespace {

// Records of included files: they live to the end of the run.
std::deque<std::unique_ptr<masterfile_type>> included_files;

// Line read by getwords when it enters or leaves an included file.
line_type include_line;

std::string padded(std::string_view text) {
    std::string s(text.substr(0, std::min<std::size_t>(text.size(), line_length)));
    s.resize(line_length, ' ');
    return s;
}

std::string trimmed(std::string_view text) {
    std::size_t e = text.find_last_not_of(' ');
    return e == std::string_view::npos ? std::string() : std::string(text.substr(0, e + 1));
}

// A line of the reader's own, written to the log file as it stands.
void plain_log_line(const std::string& text) { units::write_line(logging::logfile_unit, text); }

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// True when both names reach the same file.
bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    bool eq = std::filesystem::equivalent(a, b, ec);
    return !ec && eq;
}

// Opens the file named on a "continue_in_file" line and makes its record the
// current one; the first line of the file goes to line.
void enter_included_file(std::string& line, const command_words_type& words, masterfile_type*& masterfile) {
    const std::string name = trimmed(words.word_vec(2));
    logging::log_info_c("Main input file is continued in file :" + name);

    included_files.push_back(std::make_unique<masterfile_type>());
    masterfile_type* child = included_files.back().get();
    masterfile->child = child;
    child->mother = masterfile;
    child->name = name;
    child->nesting = masterfile->nesting + 1;
    masterfile = child;

    if (name.empty() || !filesystem_tools::file_exists(name)) logging::log_error_c("Error opening file: " + name);
    const std::string path = trimmed(path_utils::fix_path("", name));

    // A file that includes itself, directly or through other files, would be
    // read without end; so would a chain deeper than any model needs.
    for (const masterfile_type* m = child->mother; m != nullptr; m = m->mother) {
        const std::string open_name = units::name(m->unit);
        if (!open_name.empty() && same_file(open_name, path))
            logging::log_error_c("Included file is already being read (include cycle): " + name);
    }
    if (child->nesting > max_include_nesting)
        logging::log_error_ci("Included files nested too deep: " + name + " Maximum nesting:", max_include_nesting);

    int status = 0;
    data_file::open_file(child->unit, path, status, "read");
    if (status != 0) logging::log_error_c("Error opening file: " + name);

    readline(child, include_line, 0);
    line = include_line(1);
}

// Closes an included file at its end (or its "exit" line) and goes on with
// the including file's next line.
void leave_included_file(std::string& line, masterfile_type*& masterfile) {
    masterfile_type* mother = masterfile->mother;
    logging::log_info_c("Main input file is returned to :" + trimmed(mother->name));
    units::close(masterfile->unit);
    masterfile = mother;
    mother->child = nullptr;
    readline(mother, include_line, 0);
    line = include_line(1);
}

}  // namespace

void readline(masterfile_type* masterfile, line_type& line, int& init) {
    if (init == -1) {
        masterfile->line_nr = 0;
        init = 0;
    }
    std::string raw;
    const int status = units::read_line(masterfile->unit, raw);
    if (status == units::iostat_end) {
        logging::log_info_cic("*** INFO *** End of file reached. Line number", masterfile->line_nr,
                              " Masterfile name: " + trimmed(masterfile->name));
        line(1) = padded("exit ;");
        return;
    }
    if (status != 0) logging::log_error_c("Error reading file: " + trimmed(masterfile->name));
    masterfile->line_nr += 1;
    line(2) = padded(raw);
    line(1) = line(2);
    lowercase(line);
}

void readline(masterfile_type* masterfile, line_type& line, int&& init) {
    int i = init;
    readline(masterfile, line, i);
}

void lowercase(line_type& line) {
    std::string& work = line(1);
    work = padded(work);
    const std::string raw = padded(line(2));

    bool quoted = false;
    for (char& c : work) {
        if (c == '\'') {
            quoted = !quoted;
            c = ' ';
        } else if (!quoted && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }

    // File names keep the case in which they were written.
    std::size_t at = std::string::npos;
    std::size_t len = 0;
    for (std::string_view key : {"filename", "continue_in_file", "datafile"}) {
        at = work.find(key);
        if (at != std::string::npos) {
            len = key.size();
            break;
        }
    }
    if (at == std::string::npos) return;
    const std::size_t after = at + len;  // 0-based position of the character after the keyword
    if (after >= static_cast<std::size_t>(line_length)) return;
    if (!is_blank_or_tab(work[after])) return;
    work.replace(after, std::string::npos, raw, after, std::string::npos);
}

void getwords(std::string& line, command_words_type& words, masterfile_type*& masterfile) {
    for (;;) {
        // 1. Clear the words; remove the leading blanks of the line.
        for (int i = 1; i <= max_words; ++i) words.word_vec(i).clear();
        words.nwords = 0;
        line = padded(line);
        {
            const std::size_t b = line.find_first_not_of(' ');
            line = padded(b == std::string::npos ? std::string() : line.substr(b));
        }

        // 2. The command ends at the first ";".
        const std::size_t semi = line.find(';');
        if (semi == std::string::npos) {
            if (line.find_first_not_of(' ') != std::string::npos)
                logging::log_error_ci("No line termination in command line ", masterfile->line_nr);
        } else if (semi > 0) {
            // 3. Split the text before the ";" (positions 0-based here).
            std::size_t s = 0;
            for (;;) {
                // a. Nearest blank, tab, "#" or "@" between s and the ";".
                std::size_t q = std::string::npos;
                for (std::size_t k = s; k <= semi; ++k) {
                    const char c = line[k];
                    if (c == ' ' || c == '\t' || c == '#' || c == '@') {
                        q = k;
                        break;
                    }
                }
                if (line.find(',', s) < semi)
                    plain_log_line(ffmt::line() << "*** WARNING *** A comma \",\" is written within the command line. File "
                                                << trimmed(masterfile->name) << " line nr." << masterfile->line_nr);
                std::string word;
                bool have_word = true;
                std::size_t next = 0;
                if (q == std::string::npos) {
                    // b. The last word runs up to the ";".
                    word = line.substr(s, semi - s);
                    next = semi;
                } else if (q == s) {
                    // c. A "#" or "@" at the start is a word of its own; a tab gives none.
                    if (line[q] == '#' || line[q] == '@') {
                        word = std::string(1, line[q]);
                    } else {
                        have_word = false;
                    }
                    next = s + 1;
                } else {
                    word = line.substr(s, q - s);
                    next = q + 1;
                }
                if (have_word) {
                    // d. Store the word; a 51st word ends the splitting.
                    if (words.nwords >= max_words) {
                        plain_log_line(ffmt::line() << "*** ERROR *** More than " << max_words
                                                    << " words in line. Exceeding words ignored");
                        plain_log_line(ffmt::line() << " Line content: " << trimmed(line));
                        return;
                    }
                    if (word.size() > static_cast<std::size_t>(word_length)) word.resize(word_length);
                    words.nwords += 1;
                    words.word_vec(words.nwords) = word;
                }
                if (q == std::string::npos) break;
                // e. Skip blanks and tabs up to the next word or the ";".
                if (next >= semi) break;
                while (next < semi && is_blank_or_tab(line[next])) ++next;
                if (next >= semi) break;
                s = next;
            }
        }

        // 4. Inclusion and return, decided on the first word.
        const std::string& first = words.word_vec(1);
        if (first == "continue_in_file") {
            enter_included_file(line, words, masterfile);
            continue;
        }
        if (first == "exit" && masterfile->nesting >= 1) {
            leave_included_file(line, masterfile);
            continue;
        }
        return;
    }
}

void getwords2(std::string& text, command_words_type& words) {
    for (int i = 1; i <= max_words; ++i) words.word_vec(i).clear();
    words.nwords = 0;
    const std::size_t b = text.find_first_not_of(' ');
    if (b == std::string::npos) {
        text = std::string(text.size(), ' ');
        return;
    }
    text = text.substr(b) + std::string(b, ' ');

    std::size_t k = 0;
    const std::size_t n = text.size();
    while (k < n) {
        while (k < n && is_blank_or_tab(text[k])) ++k;
        if (k >= n) break;
        const std::size_t start = k;
        while (k < n && !is_blank_or_tab(text[k])) ++k;
        if (words.nwords >= max_words) return;
        std::string word = text.substr(start, k - start);
        if (word.size() > static_cast<std::size_t>(word_length)) word.resize(word_length);
        words.nwords += 1;
        words.word_vec(words.nwords) = word;
    }
}

bool read_real(std::string_view word, double& x) {
    std::vector<double> v;
    if (ffread::reals_from(word, 1, v) != 0 || v.empty()) return false;
    x = v[0];
    return true;
}

void get_parameters(const command_words_type& words, int first, int npar, double* out_vec,
                    const masterfile_type* masterfile) {
    if (npar <= 0) return;
    const int last = first + npar - 1;
    bool ok = true;
    if (words.nwords < last) {
        logging::log_info_cici("Expected", npar, "parameters, but received", words.nwords - first + 1);
        ok = false;
    } else {
        for (int i = first; i <= last; ++i) {
            double x = 0.0;
            if (i < 1 || i > max_words || !read_real(words.word_vec(i), x)) {
                ok = false;
                break;
            }
            out_vec[i - first] = x;
        }
    }
    if (ok) return;
    if (masterfile != nullptr)
        logging::log_info_cic("Error in command line ", masterfile->line_nr,
                              " Masterfile name: " + trimmed(masterfile->name));
    logging::log_error_c("Error reading parameters in command line: " + trimmed(words.word_vec(1)) + " " +
                         trimmed(words.word_vec(2)));
}

}  // namespace genout_tools
