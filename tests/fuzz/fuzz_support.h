// What the random-mutation runs of the model-file readers share: a reading in
// a child process and what its end means, the mutations of model lines, and
// the scratch folder of a run with its tally of findings.
//
// Every input is read in a child process, so that a fatal error of the log
// (exit status 1 with its message) ends only that child; its time, the size
// of its files and its memory are bounded. A child that dies by a signal
// (bounds abort, segmentation fault), throws, runs past its time, writes a
// runaway log, reports a sanitizer finding, stops without a log line or
// leaves the reading state inconsistent is a fault; the input is kept for a
// regression test.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/memory_limit.h"
#include "utils/io/logging.h"
#include "utils/io/units.h"

namespace fuzz_support {

namespace fs = std::filesystem;

// A child of the sanitizer build costs far more to start (its shadow memory
// is copied with it): its short pass reads a quarter of the cases.
#if defined(__SANITIZE_ADDRESS__)
constexpr long short_pass_share = 4;
#else
constexpr long short_pass_share = 1;
#endif

long env_long(const char* name, long fallback);
std::string read_file(const fs::path& p);
void write_file(const fs::path& p, const std::string& text);
std::vector<std::string> split_lines(const std::string& text);

// ---- One reading in a child process ---------------------------------------------

struct outcome {
    std::string kind;    // "ok", "fatal", "crash", "hang", "runaway", "sanitizer", "state", "other"
    std::string detail;  // what identifies the finding
};

// Runs one reading in the child: the folder is the working folder, standard
// error and output go to files there, the log to reader.log; the time and
// the size of every file written are bounded.
// With TARVIK_FUZZ_EXIT set (for a coverage build) the child ends through
// the exit handlers, which write the counts of the libraries.
[[noreturn]] void child_exit(int code);

template <class Reading>
[[noreturn]] void child_run(const fs::path& dir, int timeout, Reading&& reading) {
    if (::chdir(dir.c_str()) != 0) _exit(90);
    const int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || out < 0) _exit(91);
    ::dup2(err, 2);
    ::dup2(out, 1);
    rlimit fsize{64L << 20, 64L << 20};
    ::setrlimit(RLIMIT_FSIZE, &fsize);
    if (test_support::address_cap_works)
        test_support::cap_address_space(static_cast<std::size_t>(env_long("TARVIK_FUZZ_MEMORY_MB", 2048)));
    ::alarm(static_cast<unsigned>(timeout));
    const int log_unit = 97901;
    units::open(log_unit, (dir / "reader.log").string(), units::action::write);
    logging::logfile_unit = log_unit;
    // An exception leaving the reading (an allocation refused at the bound
    // above among them) is a finding; it must not unwind into the parent's
    // test in this copy of the process.
    std::string why;
    try {
        why = reading();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "EXCEPTION: %s\n", e.what());
        child_exit(78);
    } catch (...) {
        std::fprintf(stderr, "EXCEPTION: unknown\n");
        child_exit(78);
    }
    units::close(log_unit);
    if (!why.empty()) {
        std::fprintf(stderr, "STATE: %s\n", why.c_str());
        child_exit(77);
    }
    child_exit(0);
}

// What the child's end means: its signal, exit status, standard error and log.
outcome child_outcome(const fs::path& dir, int status);

template <class Reading>
outcome run_child(const fs::path& dir, int timeout, Reading&& reading) {
    std::cout.flush();
    std::cerr.flush();
    const pid_t pid = ::fork();
    if (pid == 0) child_run(dir, timeout, reading);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return child_outcome(dir, status);
}

// ---- Mutations -----------------------------------------------------------------------

extern const std::vector<std::string> hostile_numbers;

class mutator {
public:
    explicit mutator(unsigned seed) : rng_(seed) {}

    std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_); }
    bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }
    template <class T>
    const T& any(const std::vector<T>& v) { return v[pick(v.size())]; }

    std::string hostile_token();
    std::string random_line();
    // Word positions of a line (start, length) up to its ";".
    static std::vector<std::pair<std::size_t, std::size_t>> words_of(const std::string& l);
    void mutate(std::vector<std::string>& lines);
    std::string serialise(const std::vector<std::string>& lines);

private:
    std::mt19937 rng_;
};

// ---- The scratch folder of a run and its findings ------------------------------------

struct finding {
    int count = 0;
    std::string example;
};

class fuzz_run {
public:
    fuzz_run();
    ~fuzz_run();

    fs::path dir() const { return dir_; }

    void record(const outcome& o, const std::string& label);
    // Clears the scratch folder for the next input.
    void clear();
    void report() const;
    bool clean() const { return faults_.empty(); }

private:
    fs::path dir_;
    fs::path keep_;
    long runs_ = 0;
    std::map<std::string, long> benign_;
    std::map<std::string, finding> faults_;
};

inline const int timeout_s = static_cast<int>(env_long("TARVIK_FUZZ_TIMEOUT", 20));

}  // namespace fuzz_support
