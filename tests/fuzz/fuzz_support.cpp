// The shared parts of the random-mutation runs of the model-file readers.
#include "tests/fuzz/fuzz_support.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <sstream>

#if defined(__SANITIZE_ADDRESS__)
// In the sanitizer build a reading that asks for unbounded memory meets the
// allocator's own limit (ASAN_OPTIONS may set another).
extern "C" const char* __asan_default_options() { return "max_allocation_size_mb=2048"; }
#endif

namespace fuzz_support {

namespace {

// Returns the whole line holding the first occurrence of what, without its newline. An empty
// result means the mark does not occur, and child_outcome relies on that to tell the two cases
// apart.
std::string first_line_with(const std::string& text, const std::string& what) {
    const std::size_t at = text.find(what);
    if (at == std::string::npos) return {};
    // A missing newline on either side means the line touches the start or end of the text. For
    // "ab\ncd\n" and "d", at is 4, b is 2 and e is 5, so the substring starts at 3 with length 2:
    // "cd".
    const std::size_t b = text.rfind('\n', at);
    const std::size_t e = text.find('\n', at);
    return text.substr(b == std::string::npos ? 0 : b + 1,
                       (e == std::string::npos ? text.size() : e) - (b == std::string::npos ? 0 : b + 1));
}

}  // namespace

// An unset and an empty variable both give the fallback. Text without a leading number is not the
// same as unset: strtol makes it 0.
long env_long(const char* name, long fallback) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0' ? std::strtol(v, nullptr, 10) : fallback;
}

// A file that cannot be opened reads as empty text, so child_outcome needs no separate check for a
// child that ended before creating its log.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The temporary stream closes at the end of the statement, so the text is on disk before a child
// is forked to read it.
void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// A final newline adds no empty line, while empty lines inside the text are kept: "a\n\nb\n" gives
// "a", "" and "b". A carriage return stays at the end of its line.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) out.push_back(l);
    return out;
}

// _exit skips the exit handlers and the output buffers that the child inherited from the test
// process, so they do not run or print twice. It flushes nothing itself, hence the explicit flush.
[[noreturn]] void child_exit(int code) {
    std::fflush(stderr);
    if (std::getenv("TARVIK_FUZZ_EXIT") != nullptr) std::exit(code);
    _exit(code);
}

// The sanitizer marks are looked for before the status: a sanitizer report may end the process
// with a plain exit status or a signal, and would otherwise be counted as a fatal message or a
// crash. Kind and detail together become the key under which fuzz_run tallies the result.
outcome child_outcome(const fs::path& dir, int status) {
    const std::string err = read_file(dir / "stderr.txt");
    for (const char* mark : {"AddressSanitizer", "runtime error:", "LeakSanitizer"}) {
        const std::string l = first_line_with(err, mark);
        if (!l.empty()) return {"sanitizer", l.substr(0, 200)};
    }
    // child_run arms both limits: alarm() raises SIGALRM, and the file size limit of 64 << 20
    // bytes raises SIGXFSZ.
    if (WIFSIGNALED(status)) {
        const int sig = WTERMSIG(status);
        if (sig == SIGALRM) return {"hang", "no end within the time limit"};
        if (sig == SIGXFSZ) return {"runaway", "log grew beyond 64 MB"};
        // The text of the abort tells crashes with the same signal apart. If neither word occurs
        // in standard error, the detail is just the signal number and such crashes share one
        // finding.
        std::string l = first_line_with(err, "bounds");
        if (l.empty()) l = first_line_with(err, "allocated");
        return {"crash", "signal " + std::to_string(sig) + " " + l.substr(0, 200)};
    }
    // The exit status has a meaning only for a child that ended by itself, so this must follow the
    // signal branch. 77 and 78 are the codes child_run passes to child_exit; its set-up failures,
    // 90 and 91, end up under "other".
    const int code = WEXITSTATUS(status);
    if (code == 0) return {"ok", ""};
    if (code == 77) return {"state", first_line_with(err, "STATE:")};
    if (code == 78) return {"exception", first_line_with(err, "EXCEPTION:")};
    if (code == 1) {
        const std::string log = read_file(dir / "reader.log");
        // A stop says why.
        if (log.find_first_not_of(" \t\r\n") == std::string::npos) return {"silent", "exit status 1 without a log line"};
        std::string l = first_line_with(log, "*** ERROR *** Error");
        // The last error mark in the log decides, and the text before it on that line is dropped.
        // Without a closing newline the length becomes huge and substr cuts it at the end of the
        // log.
        const std::size_t last = log.rfind("*** ERROR *");
        if (last != std::string::npos) l = log.substr(last, log.find('\n', last) - last);
        // A block of "!!" lines (the noise tools) names its cause in its
        // first line that is not a warning.
        if (l.empty())
            for (const std::string& line : split_lines(log)) {
                const std::size_t b = line.find_first_not_of(' ');
                // The last condition skips ruler lines made up of blanks and exclamation marks,
                // which name no cause.
                if (b != std::string::npos && line.compare(b, 3, "!! ") == 0 &&
                    line.find("WARNING") == std::string::npos && line.find_first_not_of(" !", b) != std::string::npos) {
                    l = line.substr(b);
                    break;
                }
            }
        // Numbers and names vary: keep the message text.
        std::string key;
        // Cutting at the first digit lets messages that differ in a line number or value share one
        // entry: "word 12 is missing" and "word 7 is missing" both give "word ".
        for (char c : l) {
            if (std::isdigit(static_cast<unsigned char>(c))) break;
            key.push_back(c);
        }
        return {"fatal", key.substr(0, 80)};
    }
    return {"other", "exit status " + std::to_string(code)};
}

// The values sit at or beyond the edges of 32-bit integers and doubles, or are broken or
// Fortran-style notations such as 1d308 and 3*. The extern declaration in the header gives this
// constant external linkage, which the test files need.
const std::vector<std::string> hostile_numbers = {
    "1e400",       "-1e400",     "nan",     "-nan",    "inf",     "2147483648", "-2147483649", "2147483647",
    "-2147483648", "1,5",        "1.5.5",   "-1",      "0",       "-0",         "99999999999", "1d308",
    "1e308",       "-1e308",     "1e-400",  ".",       "-",       "+",          "e",           "1e",
    "0x10",        "1*2",        "3*",      "2*1.5",   "1.5e+",   "--1",        "1.",          ".5",
    "4294967296",  "1e9",        "-1e9",    "21",      "201",     "11",         "51",          "100",
    "1/2",         "1e10",       "-1e10",   "0.5",     "-0.5",    "2.5",        "1e19",        "-1e19",
};

namespace {

const std::vector<std::string> hostile_words = {
    "'",         "''",     "'abc",   "abc'",  "#",      "@",       "x#y",         "a@b",    ",",     "a,b",
    ";",         ";;",     "begin",  "end",   "exit",   "only",    "filename",    "datafile", "\"",    "/",
    "\t",        "\t\t",   "\r",     "\xff\xfe", "\xc3\x28", "\xEF\xBB\xBF", "continue_in_file", "scale",
    "collective", "cosine", "sine",  "no",    "local",  "global",  "bearing1",    "bearing2", "forcevec",
    "momentvec", "state",  "state_rot", "pos", "vel",   "acc",     "acg",         "eulerang_xyz", "omega",
    "force_ext", "moment_ext", "force_input", "beta",  "quenmar2", "controller", "input",   "output",
};

// First words for random_line. As begin, end, exit and continue_in_file are among them, block
// commands also turn up with random arguments behind them.
const std::vector<std::string> first_words = {
    "operational_data_filename", "verbose", "print_full_precision", "steady_state_convergence_limits",
    "factor_eigenvalue_distance", "phi_per_node", "basic_kvn_we_controller", "pi_pitch_controller",
    "drivetrain_damper", "pi_cyclic_pitch_controller", "degrees_of_freedom", "compute_structural_modal_analysis",
    "compute_steadystate", "compute_steady_states", "compute_optimal_pitch_angle", "compute_stability_analysis",
    "compute_aeroservoelastic", "compute_controller_input", "save_cl_matrices_all", "save_ol_matrices",
    "save_modal_binary", "save_eigenvectors", "main_body", "log_decrements", "second_order_actuator",
    "beta_lin_range", "save_gradflaps", "autogenerate", "windspeed", "genspeed", "gearratio", "minpitch",
    "opt_lambda", "maxpow", "prvs_turbine", "include_torsiondeform", "operational_data_file_wind",
    "set_torque_limit", "partial_load", "full_load", "gain_scheduling", "constant_power", "rotorspeed_gs",
    "regions", "constraint", "esys", "mbdy", "aero", "end", "exit", "begin", "continue_in_file",
};

const std::vector<std::string> block_names = {
    "quenmar2", "ground_fixed_substructure", "rotating_axissym_substructure", "rotating_threebladed_substructure",
    "controller_tuning", "operational_data", "controller", "ateflap_lin_input", "input", "output",
    "new_wmx_structure", "main_body", "aero", "wind", "blade_c2_def", "old_wmx_structure", "super_element",
    "damping_fit", "newmark", "", "unknown_block",
};

// The quoted name holds a blank, so words_of sees it as two words, and a later mutation can
// replace one half of it.
const std::vector<std::string> include_names = {
    "inc_missing.wmx", "inc_empty.wmx", "inc_dir", "inc_self.wmx", "inc_a.wmx", "inc_frag.wmx",
    "inc_noend.wmx", "inc_exit.wmx", "Inc_Case.wmx", "", "'inc frag.wmx'", "./inc_frag.wmx",
};

}  // namespace

// Five kinds, equally likely. The run of letters has 1 to 40 characters, or in a quarter of its
// cases 300 to 599, to overrun fixed word lengths.
std::string mutator::hostile_token() {
    switch (pick(5)) {
        case 0:
            if (chance(25)) return std::string(300 + pick(300), 'w');
            return std::string(1 + pick(40), 'w');
        case 1: {
            const char c = static_cast<char>(pick(256));
            // A newline would split the line in two once serialised, so nine times in ten it is
            // turned into an ordinary letter.
            return std::string(1, c == '\n' && !chance(10) ? 'n' : c);
        }
        // The explicit length is needed: built from the literal alone, the string would end at the
        // null character and be empty.
        case 2: return std::string("\0", 1);
        case 3: return any(hostile_words);
        default: return any(hostile_numbers);
    }
}

std::string mutator::random_line() {
    std::string l;
    switch (pick(6)) {
        case 0: l = "begin " + any(block_names) + " ;"; break;
        case 1: l = "end " + any(block_names) + " ;"; break;
        case 2: l = "continue_in_file " + any(include_names) + " ;"; break;
        case 3: l = "exit ;"; break;
        // Values 4 and 5 both land here, so a third of the lines are commands, with 0 to 15
        // arguments. About 15 in 100 of them lack the closing ";".
        default: {
            l = any(first_words);
            const std::size_t n = pick(16);
            for (std::size_t k = 0; k < n; ++k) l += " " + (chance(50) ? any(hostile_numbers) : any(hostile_words));
            if (chance(85)) l += " ;";
        }
    }
    return l;
}

// Word positions of a line (start, length) up to its ";".
std::vector<std::pair<std::size_t, std::size_t>> mutator::words_of(const std::string& l) {
    std::vector<std::pair<std::size_t, std::size_t>> w;
    // Without a ";" find returns npos and the minimum is the line length. "gap 1.5 ; x" gives
    // (0,3) and (4,3); the x behind the ";" is not seen.
    const std::size_t end = std::min(l.find(';'), l.size());
    std::size_t k = 0;
    while (k < end) {
        while (k < end && (l[k] == ' ' || l[k] == '\t')) ++k;
        if (k >= end) break;
        const std::size_t b = k;
        while (k < end && l[k] != ' ' && l[k] != '\t') ++k;
        w.emplace_back(b, k - b);
    }
    return w;
}

void mutator::mutate(std::vector<std::string>& lines) {
    // An earlier deletion may have emptied the model; with one blank line, lines[i] below exists
    // again.
    if (lines.empty()) lines.push_back("");
    const std::size_t i = pick(lines.size());
    // This reference dangles once the vector is erased from, inserted into or resized, so a case
    // that changes the vector must not use l afterwards.
    std::string& l = lines[i];
    // Weights: the ";" and long-line mutations stop most readings at once,
    // so they come rarely.
    static const int weight_table[] = {0, 0, 1, 2, 3, 3, 4, 4, 5, 5, 6, 6, 6, 7, 7, 7, 8, 9, 10, 11, 11, 12,
                                       13, 14, 14, 15, 15, 5, 6, 7, 16, 16};
    // A kind is as likely as the number of times it stands in the table: 7 has four of the 32
    // entries, 8 has one. 15 has no label of its own and goes to the default case.
    switch (weight_table[pick(sizeof weight_table / sizeof weight_table[0])]) {
        case 0: lines.erase(lines.begin() + static_cast<long>(i)); break;
        case 1: lines.insert(lines.begin() + static_cast<long>(i), l); break;
        case 2: std::swap(l, lines[pick(lines.size())]); break;
        case 3:
        case 4: lines.insert(lines.begin() + static_cast<long>(i), random_line()); break;
        case 5:
        case 6: {  // a word replaced
            auto w = words_of(l);
            if (w.empty()) break;
            const auto [b, n] = w[pick(w.size())];
            l.replace(b, n, hostile_token());
            break;
        }
        case 7: {  // a number replaced by a hostile one
            auto w = words_of(l);
            std::vector<std::pair<std::size_t, std::size_t>> nums;
            // A word counts as a number by its first character alone, so one starting with "-"
            // qualifies whatever follows, and one starting with "+" does not.
            for (auto [b, n] : w)
                if (std::isdigit(static_cast<unsigned char>(l[b])) || l[b] == '-' || l[b] == '.') nums.push_back({b, n});
            if (nums.empty()) break;
            const auto [b, n] = nums[pick(nums.size())];
            l.replace(b, n, any(hostile_numbers));
            break;
        }
        case 8: {  // ";" removed
            const std::size_t s = l.find(';');
            if (s != std::string::npos) l.erase(s, 1);
            break;
        }
        case 9: {  // many words, short enough to keep the ";" on the line
            std::string more;
            // 45 to 74 extra words, placed before the first ";" so that they belong to the
            // command.
            const std::size_t n = 45 + pick(30);
            for (std::size_t k = 0; k < n; ++k) more += " " + std::to_string(pick(20) - 5);
            const std::size_t s = l.find(';');
            l.insert(s == std::string::npos ? l.size() : s, more + " ");
            break;
        }
        case 10: {  // a long line
            // 500 to 699 characters, or 100000 in 30 of 100 cases. They go before the ";", which
            // moves far to the right; a run of x may also fuse with the word in front of it.
            const std::size_t n = chance(70) ? 500 + pick(200) : 100000;
            const std::size_t s = l.find(';');
            l.insert(s == std::string::npos ? l.size() : s, std::string(n, chance(50) ? ' ' : 'x'));
            break;
        }
        case 11: l.insert(pick(l.size() + 1), hostile_token()); break;
        case 12:  // the model cut off
            // Line i stays as the last one, so blocks still open there never get their end.
            lines.resize(i + 1);
            break;
        case 13:
            for (char& c : l)
                if (c == ' ' && chance(50)) c = '\t';
            break;
        case 14: {  // a block opened or closed more than it should be
            lines.insert(lines.begin() + static_cast<long>(i),
                         chance(50) ? "begin " + any(block_names) + " ;" : std::string("end ;"));
            break;
        }
        case 16: {  // a line repeated until the tables overflow
            const std::string copy = l;
            lines.insert(lines.begin() + static_cast<long>(i), 1 + pick(chance(50) ? 30 : 260), copy);
            break;
        }
        default: {  // a span of lines moved elsewhere
            // The span starts at the later of the two lines and is inserted before the earlier;
            // its original lines stay. With 10 lines, i = 2, j = 8 and a wish for 6 lines, n is
            // min(6, 2) = 2. The separate vector is required, since a vector may not insert a
            // range of its own elements.
            const std::size_t j = pick(lines.size());
            const std::size_t n = std::min<std::size_t>(1 + pick(8), lines.size() - std::max(i, j));
            std::vector<std::string> span(lines.begin() + static_cast<long>(std::max(i, j)),
                                          lines.begin() + static_cast<long>(std::max(i, j) + n));
            lines.insert(lines.begin() + static_cast<long>(std::min(i, j)), span.begin(), span.end());
        }
    }
}

std::string mutator::serialise(const std::vector<std::string>& lines) {
    const bool crlf = chance(15);
    std::string text;
    if (chance(5)) text = "\xEF\xBB\xBF";
    for (std::size_t k = 0; k < lines.size(); ++k) {
        text += lines[k];
        // The draw happens for the last line alone, so one text in five ends without a newline.
        if (k + 1 < lines.size() || chance(80)) text += crlf ? "\r\n" : "\n";
    }
    // pick stays below the size, so at least one byte is lost; the cut may fall inside a word or
    // between "\r" and "\n".
    if (chance(3) && !text.empty()) text.resize(pick(text.size()));
    return text;
}

fuzz_run::fuzz_run() {
    // mkdtemp writes the unique name into this array, so it must be writable. Runs in parallel
    // thereby get separate folders.
    char tmpl[] = "/tmp/tarvik_fuzz_XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    const char* keep = std::getenv("TARVIK_FUZZ_KEEP");
    if (keep != nullptr && *keep != '\0') {
        keep_ = keep;
        fs::create_directories(keep_);
    }
}

fuzz_run::~fuzz_run() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

// Call it before clear(), because a new finding copies the scratch folder as the child left it.
// Outcomes of the same kind and detail share one entry, and the first of them supplies the
// example.
void fuzz_run::record(const outcome& o, const std::string& label) {
    ++runs_;
    if (o.kind == "ok" || o.kind == "fatal") {
        ++benign_[o.kind + " " + o.detail];
        return;
    }
    finding& f = faults_[o.kind + ": " + o.detail];
    if (++f.count == 1) {
        f.example = label;
        if (!keep_.empty()) {
            // The entry is already in the map, so the first finding gets find_1. Numbering
            // restarts with each fuzz_run, and a folder left under the same name is replaced.
            const fs::path to = keep_ / ("find_" + std::to_string(faults_.size()));
            std::error_code ec;
            fs::remove_all(to, ec);
            fs::create_directories(to);
            for (const auto& e : fs::directory_iterator(dir_))
                fs::copy(e.path(), to / e.path().filename(), fs::copy_options::recursive, ec);
            std::cerr << "kept " << o.kind << " in " << to << " (" << label << ")\n";
        }
    }
}

// Clears the scratch folder for the next input.
void fuzz_run::clear() {
    for (const auto& e : fs::directory_iterator(dir_)) {
        std::error_code ec;
        // Owner rights are restored first, as a folder without them could not be emptied.
        fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(e.path(), ec);
    }
}

void fuzz_run::report() const {
    std::cout << runs_ << " readings\n";
    for (const auto& [k, n] : benign_) std::cout << "  " << n << "  " << k << "\n";
    for (const auto& [k, f] : faults_) std::cout << "FAULT " << f.count << "  " << k << "  e.g. " << f.example << "\n";
}

}  // namespace fuzz_support
