#include "model/genout/genout_tools.h"

#include <cerrno>
#include <deque>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "model/genout/data_file.h"
#include "model/genout/input_tools.h"
#include "utils/io/logging.h"
#include "path_utils.h"
#include "utils/io/units.h"
#include "filesystem_tools.h"
#include "utils/utils/ffmt.h"
#include "utils/utils/ffread.h"
#include "utils/utils/string_utils.h"

namespace genout_tools {

using genout_typesnvars::line_length;
using genout_typesnvars::max_words;
using genout_typesnvars::word_length;

namespace {

// Records of included files: they live as long as the model.
std::deque<std::unique_ptr<masterfile_type>> included_files;

// Work records of the sensors: they live as long as the model and never
// move, since sensors point at them.
std::deque<sensor_work_type> sensor_work_records;

// Line read by getwords when it enters or leaves an included file.
line_type include_line;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::string padded(std::string_view text) {
    std::string s(text.substr(0, std::min<std::size_t>(text.size(), line_length)));
    s.resize(line_length, ' ');
    return s;
}

// A line of the reader's own, written to the log file as it stands.
void plain_log_line(const std::string& text) { logging::log_plain_line(text); }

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
    const std::string name(stringutils::trim_trailing_blanks(words.word_vec(2)));
    logging::log_info_c("Main input file is continued in file :" + name);

    included_files.push_back(std::make_unique<masterfile_type>());
    masterfile_type* child = included_files.back().get();
    masterfile->child = child;
    child->mother = masterfile;
    child->name = name;
    child->nesting = masterfile->nesting + 1;
    masterfile = child;

    // The name as written on disk, else the entry that matches it without
    // regard to letter case, folder by folder.
    const std::string path(stringutils::trim_trailing_blanks(path_utils::fix_path("", name)));
    if (!filesystem_tools::file_exists(path)) logging::log_error_c("Error opening file: " + input_tools::shown_name(name));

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
    logging::log_info_c("Main input file is returned to :" +
                        std::string(stringutils::trim_trailing_blanks(mother->name)));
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
        masterfile->at_end = true;
        masterfile->line_kept = true;
        logging::log_info_cic("*** INFO *** End of file reached. Line number", masterfile->line_nr,
                              " Masterfile name: " + std::string(stringutils::trim_trailing_blanks(masterfile->name)));
        line(1) = padded("exit ;");
        return;
    }
    if (status != 0)
        logging::log_error_c("Error reading file: " + std::string(stringutils::trim_trailing_blanks(masterfile->name)));
    // A byte-order mark that an editor put in front of a file's first line is
    // no part of its text, in the main file and in included files alike.
    if (masterfile->line_nr == 0 && raw.compare(0, byte_order_mark.size(), byte_order_mark) == 0)
        raw.erase(0, byte_order_mark.size());
    masterfile->line_nr += 1;
    masterfile->at_end = false;
    line(2) = padded(raw);
    masterfile->last_line = std::string(stringutils::trim_trailing_blanks(line(2)));
    masterfile->line_kept = true;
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
        line = padded(stringutils::trim_blanks(padded(line)));

        // 2. The command ends at the first ";".
        const std::size_t semi = line.find(';');
        if (semi == std::string::npos) {
            if (line.find_first_not_of(' ') != std::string::npos) {
                input_tools::log_line_content(masterfile);
                logging::log_error_ci("No line termination in command line ", masterfile->line_nr);
            }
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
                    plain_log_line(ffmt::line()
                                   << "*** WARNING *** A comma \",\" is written within the command line. File "
                                   << stringutils::trim_trailing_blanks(masterfile->name) << " line nr."
                                   << masterfile->line_nr);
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
                        plain_log_line(ffmt::line() << " Line content: " << stringutils::trim_trailing_blanks(line));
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

bool holds_value(std::string_view word) {
    // A "/" ends a free-format read: one that comes before any value leaves
    // the word without a number (it would otherwise read as 0).
    std::vector<std::string> items;
    return ffread::split(word, items) || !items.empty();
}

bool read_real(std::string_view word, double& x) {
    std::vector<double> v;
    if (!holds_value(word) || ffread::reals_from(word, 1, v) != 0 || v.empty()) return false;
    x = v[0];
    return true;
}

namespace {

// The failure of a parameter read: the place, the line as read and, when
// known, what is wrong with it, then the fatal error naming the command.
[[noreturn]] void parameter_failure(const command_words_type& words, const masterfile_type* masterfile,
                                    const std::string& cause) {
    if (masterfile != nullptr) {
        logging::log_info_cic("Error in command line ", masterfile->line_nr,
                              " Masterfile name: " + std::string(stringutils::trim_trailing_blanks(masterfile->name)));
        input_tools::log_line_content(masterfile);
    }
    if (!cause.empty()) input_tools::log_text(cause);
    logging::log_error_c("Error reading parameters in command line: " +
                         std::string(stringutils::trim_trailing_blanks(words.word_vec(1))) + " " +
                         std::string(stringutils::trim_trailing_blanks(words.word_vec(2))));
}

}  // namespace

void get_parameters(const command_words_type& words, int first, int npar, double* out_vec,
                    const masterfile_type* masterfile) {
    if (npar <= 0) return;
    const int last = first + npar - 1;
    if (words.nwords < last) {
        logging::log_info_cici("Expected", npar, "parameters, but received", words.nwords - first + 1);
        parameter_failure(words, masterfile,
                          input_tools::word_cause(words, std::max(words.nwords + 1, first), "a number"));
    }
    for (int i = first; i <= last; ++i) {
        double x = 0.0;
        if (i < 1 || i > max_words || !read_real(words.word_vec(i), x))
            parameter_failure(words, masterfile, input_tools::word_cause(words, i, "a number"));
        out_vec[i - first] = x;
    }
}

void parameter_error(const command_words_type& words, const masterfile_type* masterfile) {
    parameter_failure(words, masterfile, {});
}

result_writers_type result_writers;

namespace {

template <class L>
void grow_list_by_one(L& list, farray<output_type, 1>& arr) {
    if (list.count < 1) {
        list.count = 1;
        arr.allocate(1);
        return;
    }
    farray<output_type, 1> grown;
    grown.allocate(list.count + 1);
    for (int i = 1; i <= list.count; ++i) grown(i) = arr(i);  // objects copied with their sensors
    arr = std::move(grown);
    list.count += 1;
}

// Removes the last n of count records: the first count - n remain in an array
// of exactly that size. Below two records, or when nothing would remain, the
// array is released and count becomes 0.
template <class T>
void remove_last(int& count, farray<T, 1>& arr, int n) {
    const int m = std::min(count - n, count);
    if (count < 2 || m < 1) {
        arr.deallocate();
        count = 0;
        return;
    }
    farray<T, 1> kept;
    kept.allocate(m);
    for (int i = 1; i <= m; ++i) kept(i) = std::move(arr(i));
    arr = std::move(kept);
    count = m;
}

std::string cut(std::string s, std::size_t n) {
    if (s.size() > n) s.resize(n);
    return s;
}

// Index of the first word equal to key, 0 when there is none.
int find_word(const command_words_type& words, std::string_view key) {
    for (int i = 1; i <= max_words; ++i)
        if (words.word_vec(i) == key) return i;
    return 0;
}

std::string next_word(const command_words_type& words, int i) {
    return i >= 1 && i < max_words ? std::string(stringutils::trim_trailing_blanks(words.word_vec(i + 1)))
                                   : std::string();
}

}  // namespace

// ---- Output objects and the sensor registry --------------------------------

void inc_outputs(output_list_type& list) { grow_list_by_one(list, list.output); }

void inc_output_at(output_at_list_type& list) { grow_list_by_one(list, list.out); }

void inc_output_sensor(output_type& object, int n) {
    if (n < 1) return;
    if (object.nsensor == 0) {
        object.nsensor = n;
        object.sensor.allocate(n);
        return;
    }
    object.nsensor += n;
    const int capacity = object.sensor.allocated() ? object.sensor.size(1) : 0;
    if (object.nsensor > capacity) {
        farray<sensor_type, 1> grown;
        grown.allocate(2 * object.nsensor);
        for (int i = 1; i <= capacity; ++i) grown(i) = std::move(object.sensor(i));
        object.sensor = std::move(grown);
    }
}

void decr_output_sensor(output_type& object, int n) { remove_last(object.nsensor, object.sensor, n); }

void inc_action_sensor(action_list_type& list, int n) {
    if (n < 1) return;
    if (list.count < 1) {
        list.count = n;
        list.sensor.allocate(n);
        return;
    }
    farray<action_sensor_type, 1> grown;
    grown.allocate(list.count + n);
    for (int i = 1; i <= list.count; ++i) grown(i) = std::move(list.sensor(i));
    list.sensor = std::move(grown);
    list.count += n;
}

void decr_action_sensor(action_list_type& list, int n) { remove_last(list.count, list.sensor, n); }

void update_output_numbers(output_type& object) {
    int k = 0;
    for (int i = 1; i <= object.nsensor; ++i) {
        if (!object.sensor(i).excluded) {
            k += 1;
            object.sensor(i).number = k;
        }
    }
    object.nchannel = k;
}

// ---- Output command options ----------------------------------------------------

void get_label(const command_words_type& words, std::string& label) {
    label.clear();
    const int at = find_word(words, "#");
    if (at == 0) return;
    for (int i = at + 1; i <= max_words; ++i) {
        const std::string w(stringutils::trim_trailing_blanks(words.word_vec(i)));
        if (w == "#")
            label = std::string(stringutils::trim_trailing_blanks(label)) + "#";
        else
            label = std::string(stringutils::trim_trailing_blanks(label)) + " " + w;
        label = cut(label, word_length);
    }
    label = std::string(stringutils::trim_trailing_blanks(label));
}

void get_id(const command_words_type& words, std::string& id) {
    id.clear();
    const int at = find_word(words, "@");
    if (at == 0) return;
    for (int i = at + 1; i <= max_words; ++i) {
        const std::string w(stringutils::trim_trailing_blanks(words.word_vec(i)));
        if (w == "@") continue;
        id = cut(id + w + " ", word_length);
    }
    id = std::string(stringutils::trim_trailing_blanks(id));
}

namespace {

// The component selected by "only": 0 when there is no "only"; -1 after the
// error line when the selection is unreadable or outside 1..ncomp.
int only_component(const command_words_type& words, int ncomp) {
    const int at = find_word(words, "only");
    if (at == 0) return 0;
    std::vector<int> v;
    const std::string w = next_word(words, at);
    const bool read = !w.empty() && holds_value(w) && ffread::ints_from(w, 1, v) == 0 && !v.empty();
    if (read && v[0] >= 1 && v[0] <= ncomp) return v[0];
    plain_log_line(ffmt::line() << "*** ERROR *** Error reading \"only\" parameter in command line: " +
                                       std::string(stringutils::trim_trailing_blanks(words.word_vec(1))) + " " +
                                       std::string(stringutils::trim_trailing_blanks(words.word_vec(2))));
    return -1;
}

}  // namespace

void get_only_exclude(const command_words_type& words, std::span<sensor_type> sensors, int& status) {
    status = 0;
    const int k = only_component(words, static_cast<int>(sensors.size()));
    if (k < 0) status = -1;
    if (k <= 0) return;
    for (std::size_t i = 0; i < sensors.size(); ++i) sensors[i].excluded = static_cast<int>(i) + 1 != k;
}

void get_only_exclude(const command_words_type& words, std::span<bool> only_excl, int& status) {
    status = 0;
    const int k = only_component(words, static_cast<int>(only_excl.size()));
    if (k < 0) status = -1;
    if (k <= 0) return;
    for (std::size_t i = 0; i < only_excl.size(); ++i) only_excl[i] = static_cast<int>(i) + 1 != k;
}

void get_scale_factor(const command_words_type& words, double& scale, int& status) {
    const int at = find_word(words, "scale");
    if (at == 0) return;
    const std::string w = next_word(words, at);
    if (w.empty()) return;
    double x = 0.0;
    if (read_real(w, x)) {
        scale = x;
        return;
    }
    plain_log_line(ffmt::line() << "*** ERROR *** Error reading \"scale\" parameter in command line: " +
                                       std::string(stringutils::trim_trailing_blanks(words.word_vec(1))) + " " +
                                       std::string(stringutils::trim_trailing_blanks(words.word_vec(2))));
    status = -1;
}

std::string onoff(std::string_view word, const masterfile_type* masterfile) {
    const std::string w(stringutils::trim_blanks(word));
    const std::string result(stringutils::trim_trailing_blanks(cut(w, 3)));
    if (result == "on" || result == "off") return result;
    plain_log_line(ffmt::line() << "*** ERROR *** Error in regarding on/off parameter in line "
                                << (masterfile != nullptr ? masterfile->line_nr : 0));
    return result;
}

// ---- Output routing --------------------------------------------------------------

double calc_chain_value(const sensor_calc_type* chain, double value) {
    for (const sensor_calc_type* node = chain; node != nullptr; node = node->next) {
        if (node->oper == nullptr) continue;
        double operand = node->operand;
        value = node->oper(value, operand);
    }
    return value;
}

namespace {

void more_sensors_than_defined(const output_type& object) {
    std::string fmt = object.data_format;
    if (fmt.size() < 50) fmt.resize(50, ' ');
    plain_log_line(ffmt::line() << "More sensors in output than defined for output format: " + fmt);
}

void call_writer(output_writer writer, sensor_type& sensor, output_value_type& ov, std::string_view status,
                 output_type& object) {
    if (writer != nullptr) {
        writer(sensor, ov, status, object);
        return;
    }
    plain_log_line(ffmt::line() << "*** ERROR *** No result file writer available for output format: " +
                                       std::string(stringutils::trim_trailing_blanks(object.data_format)));
}

void put_dll_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object) {
    const int k = sensor.number;
    // A channel without a place among the library's inputs is dropped.
    const int places = object.dllout ? (object.dllout->allocated() ? object.dllout->ubound(1) : 0) : 0;
    if (k > object.ndllout || k < 1 || k > places) {
        more_sensors_than_defined(object);
        return;
    }
    const std::string st(stringutils::trim_trailing_blanks(status));
    if (st.empty() || st == "1") (*object.dllout)(k).ov = ov;
}

}  // namespace

void put_output(int n, output_value_type& ov, std::string_view status, output_type& object) {
    const int stored = object.sensor.allocated() ? object.sensor.ubound(1) : 0;
    if (n > object.nsensor || n < 1 || n > stored) {
        more_sensors_than_defined(object);
        return;
    }
    sensor_type& sensor = object.sensor(n);
    const char first = status.empty() ? ' ' : status.front();
    if ((first == ' ' || first == '1') && sensor.calc != nullptr) ov.value = calc_chain_value(sensor.calc, ov.value);

    const std::string fmt(stringutils::trim_trailing_blanks(object.data_format));
    if (fmt == "tarvik_ascii") {
        call_writer(result_writers.tarvik_ascii, sensor, ov, status, object);
    } else if (fmt == "tarvik_binary") {
        call_writer(result_writers.tarvik_binary, sensor, ov, status, object);
    } else if (fmt == "plyx_int") {
        call_writer(result_writers.plyx_int, sensor, ov, status, object);
    } else if (fmt == "gtsdf" || fmt == "gtsdf64") {
        call_writer(result_writers.gtsdf, sensor, ov, status, object);
    } else if (fmt == "tarvik_dll") {
        put_tarvik_dll_output(sensor, ov, status, object);
    } else if (fmt == "type2_dll") {
        put_type2_dll_output(sensor, ov, status, object);
    } else if (fmt == "none") {
        // no output; the chain has run
    } else {
        plain_log_line(ffmt::line() << "*** ERROR *** Unknown data format for output - ignoring");
    }
}

void put_tarvik_dll_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object) {
    put_dll_output(sensor, ov, status, object);
}

void put_type2_dll_output(sensor_type& sensor, output_value_type& ov, std::string_view status, output_type& object) {
    put_dll_output(sensor, ov, status, object);
}

sensor_work_type* new_sensor_work() {
    sensor_work_records.emplace_back();
    return &sensor_work_records.back();
}

void reset_state() {
    included_files.clear();
    sensor_work_records.clear();
}

}  // namespace genout_tools
