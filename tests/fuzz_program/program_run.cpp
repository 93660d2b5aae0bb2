// Whole runs of the program on a copy of the example turbine.
#include "tests/fuzz_program/program_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "tests/support/memory_limit.h"

namespace program_fuzz {

namespace {

// Builds a small case from the example folder, runs the program on it in a bounded child process
// and sorts the end of that run into a kind. example_case gathers the files as text, write_case
// puts them into a fresh folder, run_program starts the program there and reports how it ended,
// and classify judges the result. That order matters, because classify finds most of its evidence
// in the files that the run left in the folder. The helpers that read log and console lines work
// on plain text and need no folder.
const fs::path example_dir = fs::path(TARVIK_SOURCE_DIR) / "examples" / "nrel5mw";

// The bytes are taken as they stand, so binary files survive a copy. A file that cannot be opened
// gives an empty string, not a failure; classify depends on this when a run ended before it wrote
// its log.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Empty lines inside the text are kept, but a final newline adds no line. One carriage return at
// the end of a line is dropped, so both kinds of line ending compare alike.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        out.push_back(l);
    }
    return out;
}

std::vector<std::string> words_of(const std::string& s) {
    std::vector<std::string> w;
    std::stringstream ss(s);
    for (std::string t; ss >> t;) w.push_back(t);
    return w;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const std::size_t b = s.find_first_not_of(" \t\r\n");
    // Empty or blank text ends here; substr would throw if it were given npos as its start.
    if (b == std::string::npos) return {};
    const std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

bool starts_with(const std::string& s, const std::string& p) { return s.compare(0, p.size(), p) == 0; }

// An unset or empty variable gives the fallback, while text that does not start with a number is
// read by strtol as 0.
long env_long(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

}  // namespace

const char* block_name(block b) {
    switch (b) {
        case block::steady:
            return "steady";
        case block::modal:
            return "modal";
        default:
            return "stability";
    }
}

// Each block starts with the steady state, and the modal or stability commands come after it. The
// text replaces whole lines of the model, so each command brings its own indent, semicolon and
// newline.
std::string block_commands(block b) {
    std::string c = "  compute_steadystate;\n  save_power;\n  save_induction;\n";
    if (b == block::modal) c += "  compute_structural_modal_analysis nobladeonly 20;\n  save_eigenvalues;\n";
    if (b == block::stability)
        c += "  degrees_of_freedom false false false false dynamic;\n"
             "  compute_stability_analysis nobladeonly 30;\n  save_eigenvalues;\n";
    return c;
}

int example_op_rows() { return static_cast<int>(lines_of(read_file(example_dir / case_files::op_name)).size()) - 1; }

// The first line of the table is a heading, so the 1-based op_row is already the right index. A
// number out of range moves to the nearest row: with three rows, 0 gives row 1 and 9 gives row 3.
// The clamp needs a table with at least one row.
std::string example_op_row(int op_row) {
    const auto rows = lines_of(read_file(example_dir / case_files::op_name));
    return rows.at(static_cast<std::size_t>(std::clamp(op_row, 1, static_cast<int>(rows.size()) - 1)));
}

case_files example_case(block b, int op_row) {
    case_files c;
    std::string model = read_file(example_dir / case_files::model_name);
    // The analysis commands of the example (from its first save_ command to
    // the end of the block) replaced by the short list.
    const std::size_t from = model.find("  save_beam_data;");
    const std::size_t to = model.find("end quenmar2;");
    // Without both markers in this order the example's own commands would stay in the model, so
    // the process stops here.
    if (from == std::string::npos || to == std::string::npos || to < from) std::abort();
    model.replace(from, to - from, block_commands(b));
    c.files[case_files::model_name] = model;
    for (const auto& e : fs::directory_iterator(example_dir / "data"))
        c.files["data/" + e.path().filename().string()] = read_file(e.path());
    // This must come after the loop, which has just stored the whole operational table under the
    // same name. The entry is overwritten with a table that states one row and holds it.
    c.files[case_files::op_name] = "1\n" + example_op_row(op_row) + "\n";
    return c;
}

// The folder stays until the caller removes it.
fs::path write_case(const case_files& c) {
    // mkdtemp replaces the six X characters in place, so the string must be writable and holds the
    // real name afterwards.
    std::string tmpl = "/tmp/tarvik_prog_XXXXXX";
    if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
    const fs::path dir = tmpl;
    for (const auto& [name, text] : c.files) {
        // A name such as data/x needs its subfolder first; for a name without one the parent is
        // the case folder, which is already there.
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    return dir;
}

int default_timeout() {
#if defined(__SANITIZE_ADDRESS__)
    constexpr long fallback = 90;
#else
    constexpr long fallback = 60;
#endif
    return static_cast<int>(env_long("TARVIK_FUZZ_TIMEOUT", fallback));
}

// The parent polls the child without blocking, so that it can watch the clock meanwhile. A failed
// fork aborts the calling process, while a failure in the child before the program starts shows as
// exit status 120, 121 or 127, none of which classify accepts.
run_end run_program(const fs::path& dir, int timeout_s) {
    run_end end;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        // The child: its own process group (so that a kill reaches whatever
        // it starts), the case folder as working folder, output to files,
        // bounded file size, CPU time and (outside the sanitizer build)
        // address space.
        ::setpgid(0, 0);
        // The folder change comes first because the output files and the model are named relative
        // to it. _exit leaves without running exit handlers or flushing buffers copied from the
        // parent.
        if (::chdir(dir.c_str()) != 0) _exit(120);
        const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0) _exit(121);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // A program that asks for input reads end of file at once and does not wait until the time
        // limit.
        const int in = ::open("/dev/null", O_RDONLY);
        if (in >= 0) ::dup2(in, 0);
        const rlimit fsize{256L << 20, 256L << 20};
        ::setrlimit(RLIMIT_FSIZE, &fsize);
        // CPU time adds up over threads, so this limit can be reached before the wall time. With a
        // timeout of 60 s the soft limit is 90 s, where SIGXCPU is sent, and the hard limit is 95
        // s, where the process is killed.
        const rlim_t cpu = static_cast<rlim_t>(timeout_s) + 30;
        const rlimit cpu_limit{cpu, cpu + 5};
        ::setrlimit(RLIMIT_CPU, &cpu_limit);
        if (test_support::address_cap_works) {
            // The variable counts MiB and the shift turns it into bytes, so the default of 4096 is
            // 4 GiB.
            const rlim_t as = static_cast<rlim_t>(env_long("TARVIK_FUZZ_MEMORY_MB", 4096)) << 20;
            const rlimit as_limit{as, as};
            ::setrlimit(RLIMIT_AS, &as_limit);
        } else {
            // The sanitizer's allocator refuses (and reports) a reservation
            // past this size in place of the address-space bound.
            std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
            // Options already in the environment are kept and only missing ones are added. With
            // nothing set the result is max_allocation_size_mb=4096:detect_leaks=0.
            if (asan.find("max_allocation_size_mb") == std::string::npos)
                asan += std::string(asan.empty() ? "" : ":") + "max_allocation_size_mb=4096";
            // The text cannot be empty here, so the leading colon is a separator. With leak
            // reports left on, classify would count a leak as a fault.
            if (asan.find("detect_leaks") == std::string::npos) asan += ":detect_leaks=0";
            ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        }
        ::execl(TARVIK_PROGRAM, TARVIK_PROGRAM, case_files::model_name, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid) break;
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The negative pid kills the whole process group, and the plain one covers a child that
        // has not yet made its group. The blocking wait then collects the child, so no zombie
        // stays behind.
        if (s > timeout_s) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            end.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    end.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFSIGNALED(status)) {
        end.signalled = true;
        end.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        end.exit_status = WEXITSTATUS(status);
    }
    return end;
}

// ---- What the log says -----------------------------------------------------------

bool is_error_line(const std::string& line) {
    const std::string t = trim(line);
    return starts_with(t, "Error") || starts_with(t, "ERROR") || starts_with(t, "*** ERROR ***");
}

std::vector<std::string> error_lines(const std::string& log) {
    std::vector<std::string> out;
    for (const std::string& l : lines_of(log))
        if (is_error_line(l)) out.push_back(trim(l));
    return out;
}

std::string console_first_error(const std::string& console) {
    for (const std::string& l : lines_of(console)) {
        const std::string t = trim(l);
        if (starts_with(t, "First error of the run: ")) return trim(t.substr(24));
        const std::size_t at = t.find("(first error: ");
        // 14 is the length of the opening label, and 15 adds the closing parenthesis, which is cut
        // off.
        if (at != std::string::npos && !t.empty() && t.back() == ')') return trim(t.substr(at + 14, t.size() - at - 15));
    }
    return {};
}

// Joins at most two lines to the first error line and stops at the first that does not belong to
// it. After a "Line content:" line one more is taken as its cause if it is indented or is itself
// an error line. After a reader's line, indented lines that are not error lines are taken.
std::string first_error_message(const std::string& log) {
    const std::vector<std::string> lines = lines_of(log);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!is_error_line(lines[i])) continue;
        const std::string head = trim(lines[i]);
        std::string message = head;
        const bool reader_line =
            starts_with(head, "Error reading") || starts_with(head, "ERROR reading") || starts_with(head, "Error opening");
        bool after_content = false;
        for (std::size_t k = i + 1; k < lines.size() && k <= i + 2; ++k) {
            const std::string t = trim(lines[k]);
            const bool indented = !lines[k].empty() && lines[k][0] == ' ';
            const bool content = starts_with(t, "Line content:");
            // The line as read, the cause that follows it, or the reasons
            // that the data-file readers give on the lines after theirs.
            if (content || (after_content && (indented || is_error_line(t))) ||
                (reader_line && indented && !is_error_line(t))) {
                message += " - " + t;
                after_content = content;
            } else {
                break;
            }
        }
        return message;
    }
    return {};
}

bool names_cause(const std::string& error_line) {
    std::string t = trim(error_line);
    // The lines of the driver that follow a failed reading or translation:
    // the cause is in the line before them, if anywhere.
    static const std::vector<std::string> summaries = {
        "Error in reading the Tarvik2 model.", "Error in opening the operational data file.",
        "Error in initiating the dynamic stall model.", "ERROR reading the Quenmar2 input command."};
    // The whole line must match, so a longer one that adds a file name or a reason goes on to the
    // word check. Without this list a word such as "model" would count as a cause.
    for (const std::string& s : summaries)
        if (t == s) return false;
    if (starts_with(t, "*** ERROR ***")) t = t.substr(13);
    // "... Masterfile name: <file>" says where only; text after the file
    // name still counts.
    const std::size_t mf = t.find("Masterfile name:");
    if (mf != std::string::npos) {
        std::vector<std::string> tail = words_of(t.substr(mf + 16));
        std::string rest;
        for (std::size_t k = 1; k < tail.size(); ++k) rest += " " + tail[k];
        t = t.substr(0, mf) + rest;
    }
    t = trim(t);
    // A label with nothing after it ("... name:").
    if (!t.empty() && t.back() == ':') return false;
    // Words are looked up in lower case with digits and punctuation removed, so "Line:" matches
    // "line". A single word outside this set is enough to count as a cause, so each word added
    // makes the check stricter.
    static const std::set<std::string> where_words = {
        "error", "errors",     "in",   "the",   "a",       "an",       "at",    "of",       "on",     "to",
        "for",   "from",       "line", "lines", "command", "commands", "nr",    "no",       "number", "reading",
        "read",  "masterfile", "name", "file",  "while",   "when",     "found", "occurred", "input",  "see",
        "log",   "by",         "is",   "there", "was",     "has",      "been"};
    for (const std::string& w : words_of(t)) {
        // File names and numbers say where, not what.
        if (w.find('/') != std::string::npos) continue;
        std::string letters;
        for (char c : w)
            if (std::isalpha(static_cast<unsigned char>(c))) letters.push_back(static_cast<char>(std::tolower(c)));
        if (letters.empty()) continue;
        // A dot with a letter after it and something before it marks a file name, as in
        // nrel5mw.wmx; the full stop in "found." does not.
        const std::size_t dot = w.find('.');
        if (dot != std::string::npos && dot > 0 && dot + 1 < w.size() &&
            std::isalpha(static_cast<unsigned char>(w[dot + 1])))
            continue;  // name.ext
        if (where_words.count(letters) == 0) return true;
    }
    return false;
}

// "warning" may be in any case, but the given words must match exactly. An empty list accepts the
// first warning line.
bool has_warning_with(const std::string& log, const std::vector<std::string>& words) {
    for (const std::string& l : lines_of(log)) {
        const std::string low = lower(l);
        if (low.find("warning") == std::string::npos) continue;
        bool all = true;
        for (const std::string& w : words) all = all && l.find(w) != std::string::npos;
        if (all) return true;
    }
    return false;
}

// ---- Outcome ----------------------------------------------------------------------

std::string message_key(const std::string& line) {
    std::string key;
    for (const std::string& w : words_of(line)) {
        std::string k;
        if (w.find('/') != std::string::npos || w.find(".dat") != std::string::npos ||
            w.find(".wmx") != std::string::npos) {
            k = "<file>";
        } else {
            bool digit_run = false;
            for (char c : w) {
                const bool d = std::isdigit(static_cast<unsigned char>(c)) != 0;
                if (d && !digit_run) k += '#';
                if (!d) k += c;
                digit_run = d;
            }
        }
        key += (key.empty() ? "" : " ") + k;
        if (key.size() > 110) break;
    }
    return key.substr(0, 110);
}

bool nonfinite_result(const fs::path& dir, const case_files& inputs, std::string& where) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); ++it) {
        if (!it->is_regular_file(ec)) continue;
        const std::string rel = fs::relative(it->path(), dir, ec).string();
        // Paths relative to the folder have the same form as the keys of the inputs. The log and
        // the captured output are skipped because they may quote such a word without it being a
        // result.
        if (inputs.files.count(rel) || rel == "nrel5mw.log" || rel == "stdout.txt" || rel == "stderr.txt" ||
            rel == "mutation.txt")
            continue;
        const std::string text = read_file(it->path());
        if (text.find('\0') != std::string::npos) continue;  // a binary file
        std::size_t line = 1, at = 0;
        while (at < text.size()) {
            std::size_t e = text.find('\n', at);
            if (e == std::string::npos) e = text.size();
            for (const std::string& w : words_of(text.substr(at, e - at))) {
                const std::string l = lower(w);
                // Two or more asterisks and nothing else are what Fortran-style output writes for
                // a number too wide for its field.
                const bool stars = l.size() >= 2 && l.find_first_not_of('*') == std::string::npos;
                if (l == "nan" || l == "-nan" || l == "+nan" || l == "inf" || l == "-inf" || l == "+inf" ||
                    l == "infinity" || l == "-infinity" || stars) {
                    where = rel + " line " + std::to_string(line) + ": " + w;
                    return true;
                }
            }
            ++line;
            at = e + 1;
        }
    }
    return false;
}

// The first test that matches decides, so their order is part of the result. first_error is filled
// before them and is therefore carried by every outcome.
outcome classify(const fs::path& dir, const case_files& inputs, const run_end& end) {
    outcome o;
    const std::string err = read_file(dir / "stderr.txt") + read_file(dir / "stdout.txt");
    const std::string log = read_file(dir / "nrel5mw.log");
    const std::vector<std::string> errors = error_lines(log);
    if (!errors.empty()) o.first_error = first_error_message(log);
    // The program counts some lines as errors by how they were written, not
    // by their text ("The operational data file x does not exist."): the
    // first error that the console names is the one the user sees.
    const std::string shown = console_first_error(read_file(dir / "stderr.txt"));
    if (!shown.empty()) o.first_error = shown;
    auto fault = [&](const std::string& kind, const std::string& detail) {
        o.fault = true;
        o.kind = kind;
        o.detail = detail;
        return o;
    };
    // The sanitizer marks count whatever the exit status. The marks after them can be ordinary
    // words, such as "bounds", and count only when the run ended by a signal or with a status
    // other than 0 or 1.
    for (const char* mark :
         {"AddressSanitizer", "runtime error:", "LeakSanitizer", "terminate called", "Bounds", "bounds", "Assertion"}) {
        const std::size_t at = err.find(mark);
        if (at == std::string::npos) continue;
        const std::size_t b = err.rfind('\n', at);
        const std::size_t e = err.find('\n', at);
        const std::string l = err.substr(b == std::string::npos ? 0 : b + 1, (e == std::string::npos ? err.size() : e) -
                                                                                 (b == std::string::npos ? 0 : b + 1));
        // Sanitizer reports and aborts are told by their first line.
        if (std::string(mark) == "AddressSanitizer" || std::string(mark) == "runtime error:" ||
            std::string(mark) == "LeakSanitizer")
            return fault("sanitizer", message_key(l));
        if (end.signalled || (end.exit_status != 0 && end.exit_status != 1)) return fault("abort", message_key(l));
    }
    // This comes before the signal test because a run killed at the time limit is normally marked
    // as signalled too.
    if (end.timed_out) return fault("hang", "no end within the time limit");
    if (end.signalled) {
        if (end.signal == SIGXFSZ) return fault("runaway", "a file grew beyond 256 MiB");
        if (end.signal == SIGXCPU) return fault("hang", "CPU time limit");
        return fault("signal",
                     std::string("signal ") + std::to_string(end.signal) + " (" + strsignal(end.signal) + ")");
    }
    if (end.exit_status == 0) {
        if (!errors.empty()) return fault("exit 0 with an error line", message_key(errors.front()));
        std::string where;
        if (nonfinite_result(dir, inputs, where)) return fault("exit 0 with a result that is not finite", where);
        o.kind = "ok";
        return o;
    }
    if (end.exit_status == 1) {
        if (errors.empty()) {
            // The program's own first lines (a missing argument, a log that
            // would replace the model) go to standard error.
            return fault("exit 1 without an error line", message_key(trim(err).substr(0, 200)));
        }
        // The first error line with the lines after it that tell more of
        // it (the line as read, the word that could not be read).
        const std::string first = o.first_error;
        // first may hold lines joined from below the error line, or text from the console, so it
        // is tested beside the bare error lines of the log.
        bool any = names_cause(first);
        for (const std::string& e : errors) any = any || names_cause(e);
        if (!any) return fault("exit 1, no error line names its cause", message_key(errors.front()));
        // Some other error line names a cause but the one shown first does not, which gets a kind
        // of its own.
        if (!names_cause(first))
            return fault("exit 1, the first error line names no cause", message_key(errors.front()));
        o.kind = "error";
        o.detail = message_key(errors.front());
        return o;
    }
    return fault("exit status " + std::to_string(end.exit_status), message_key(trim(err).substr(0, 200)));
}

}  // namespace program_fuzz
