// The whole run of the example turbine (model reading, steady state over its
// operational points, structural modal, aeroelastic and aero-servo-elastic
// analyses with their result files) by the program itself on a private copy
// of examples/nrel5mw, and beside it the bare real eigen-solutions with
// vectors (LAPACK dgeev, serial OpenBLAS) that the run cannot avoid: one of a
// random matrix of the open-loop order for each operational point of each of
// the two aeroelastic sweeps, and one of the structural order. The orders and
// the number of operational points are read from what the run wrote: the
// lines of the first open-loop and of the structural eigenvalue file and the
// number of open-loop eigenvalue files.
//
// Benchmarks, in the order they run:
//   BM_ExampleTurbineWholeRun: wall and processor time of the run, its peak
//     resident memory (getrusage of the finished program), its exit status;
//   BM_ExampleTurbineSteadyState: the steady state's time per operational
//     point (a run of the commands up to the steady state less a run of the
//     commands before it, over the points);
//   BM_ExampleTurbineTwiceThePoints: the whole run on a copy whose operational
//     data hold the same points twice, its peak memory and the ratio of that
//     to the peak of the whole run;
//   BM_BareEigenSolutions: one dgeev of each order, the sum
//     2 x points x dgeev(open-loop order) + dgeev(structural order) and the
//     ratio of the whole run to it (wall and processor time).
// Build with -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_BENCHMARKS=ON and run
// build/bench/bench_example_run (about five minutes; --benchmark_filter=-Twice
// leaves out the run of twice the points).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "NUM_LIB/source/lapack_prototypes.h"
#include "NUM_LIB/source/lapack_work.h"
#include "farray.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// What a run of the program left.
struct run_record {
    bool done = false;
    double wall_s = 0.0;
    double cpu_s = 0.0;
    double peak_mb = 0.0;
    int exit_status = -1;
    int nstates = 0;      // order of the open-loop state matrix
    int nstructural = 0;  // order of the structural eigen-problem
    int npoints = 0;      // operational points with an open-loop eigenvalue file
};
run_record last_run;

// A private copy of the example in a folder of its own, removed at the end.
struct scratch_folder {
    fs::path path;
    bool make() {
        std::string pattern = (fs::temp_directory_path() / "tarvik_example_run_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) return false;
        path = pattern;
        std::error_code ec;
        fs::copy(fs::path(TARVIK_SOURCE_DIR) / "examples" / "nrel5mw", path, fs::copy_options::recursive, ec);
        return !ec;
    }
    ~scratch_folder() {
        if (path.empty()) return;
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool write_text(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

// The model's command list cut at its steady-state command: with it as the
// last command, or without it and the commands after it.
bool cut_commands_at_steady_state(const fs::path& model, bool keep_steady_state) {
    std::string text = read_text(model);
    const std::string command = "  compute_steadystate;\n";
    const std::size_t k = text.find(command);
    const std::size_t e = text.find("end quenmar2;", k == std::string::npos ? 0 : k);
    if (k == std::string::npos || e == std::string::npos) return false;
    const std::size_t from = keep_steady_state ? k + command.size() : k;
    text.erase(from, e - from);
    return write_text(model, text);
}

// The operational data file holding each of its points twice (the count on
// its first line doubled, the point lines written twice in their order).
bool twice_the_points(const fs::path& data) {
    std::istringstream in(read_text(data));
    std::string first, line, points;
    if (!std::getline(in, first)) return false;
    int n = 0;
    while (std::getline(in, line))
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            points += line + "\n";
            ++n;
        }
    std::istringstream count(first);
    int declared = 0;
    if (!(count >> declared) || declared != n) return false;
    const std::size_t k = first.find(std::to_string(n));
    first.replace(k, std::to_string(n).size(), std::to_string(2 * n));
    return write_text(data, first + "\n" + points + points);
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1.0e-6 * static_cast<double>(t.tv_usec); }

// Runs the program on the model in `dir`, its console output into a file
// there; false when it could not be started.
bool run_program(const fs::path& dir, run_record& r) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    const std::string out = (dir / "console.txt").string();
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::string program = TARVIK_PROGRAM;
    std::string model = "nrel5mw.wmx";
    char* argv[] = {program.data(), model.data(), nullptr};
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    int status = 0;
    rusage ru{};
    if (::wait4(pid, &status, 0, &ru) != pid) return false;
    const auto t1 = std::chrono::steady_clock::now();
    r.wall_s = std::chrono::duration<double>(t1 - t0).count();
    r.cpu_s = seconds(ru.ru_utime) + seconds(ru.ru_stime);
    r.peak_mb = static_cast<double>(ru.ru_maxrss) / 1024.0;
    r.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int count_lines(const fs::path& file) {
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) ++n;
    return n;
}

int count_open_loop_files(const fs::path& dir) {
    const std::string prefix = "nrel5mw_Eigenvalues_ops_";
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
    return n;
}

// Lines of the structural eigenvalue file (the one file whose name holds "struc_ops_1").
int structural_order(const fs::path& dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name.find("_Eigenvalues") != std::string::npos && name.find("struc_ops_1.") != std::string::npos)
            return count_lines(e.path());
    }
    return 0;
}

double peak_of_this_program_mb() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void put_run_counters(benchmark::State& state, const run_record& r) {
    state.counters["wall_s"] = r.wall_s;
    state.counters["cpu_s"] = r.cpu_s;
    state.counters["peak_MB"] = r.peak_mb;
    state.counters["exit_status"] = r.exit_status;
    state.counters["points"] = r.npoints;
}

// The example, prepared by `prepare` in a scratch folder, run once.
template <class Prepare>
bool run_example(benchmark::State& state, Prepare prepare, run_record& r) {
    scratch_folder scratch;
    if (!scratch.make()) {
        state.SkipWithError("the example could not be copied to a scratch folder");
        return false;
    }
    if (!prepare(scratch.path)) {
        state.SkipWithError("the example's copy could not be prepared");
        return false;
    }
    if (!run_program(scratch.path, r)) {
        state.SkipWithError("the program could not be run");
        return false;
    }
    r.nstates = count_lines(scratch.path / "nrel5mw_Eigenvalues_ops_1.dat");
    r.nstructural = structural_order(scratch.path);
    r.npoints = count_open_loop_files(scratch.path);
    r.done = true;
    return true;
}

void BM_ExampleTurbineWholeRun(benchmark::State& state) {
    for (auto _ : state) {
        run_record r;
        if (!run_example(state, [](const fs::path&) { return true; }, r)) return;
        state.SetIterationTime(r.wall_s);
        last_run = r;
    }
    put_run_counters(state, last_run);
    state.counters["open_loop_states"] = last_run.nstates;
    state.counters["structural_order"] = last_run.nstructural;
}
BENCHMARK(BM_ExampleTurbineWholeRun)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_ExampleTurbineSteadyState(benchmark::State& state) {
    run_record with, without;
    for (auto _ : state) {
        if (!run_example(state, [](const fs::path& d) { return cut_commands_at_steady_state(d / "nrel5mw.wmx", true); },
                         with))
            return;
        if (!run_example(state, [](const fs::path& d) { return cut_commands_at_steady_state(d / "nrel5mw.wmx", false); },
                         without))
            return;
        state.SetIterationTime(with.wall_s - without.wall_s);
    }
    const int points = last_run.npoints > 0 ? last_run.npoints : 22;
    state.counters["points"] = points;
    state.counters["steady_state_wall_s"] = with.wall_s - without.wall_s;
    state.counters["steady_state_cpu_s"] = with.cpu_s - without.cpu_s;
    state.counters["wall_s_per_point"] = (with.wall_s - without.wall_s) / points;
    state.counters["cpu_s_per_point"] = (with.cpu_s - without.cpu_s) / points;
    state.counters["exit_status"] = std::max(with.exit_status, without.exit_status);
}
BENCHMARK(BM_ExampleTurbineSteadyState)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

void BM_ExampleTurbineTwiceThePoints(benchmark::State& state) {
    run_record r;
    for (auto _ : state) {
        if (!run_example(state, [](const fs::path& d) { return twice_the_points(d / "data" / "nrel5mw_op.dat"); }, r))
            return;
        state.SetIterationTime(r.wall_s);
    }
    put_run_counters(state, r);
    state.counters["peak_over_whole_run_peak"] = last_run.peak_mb > 0.0 ? r.peak_mb / last_run.peak_mb : 0.0;
}
BENCHMARK(BM_ExampleTurbineTwiceThePoints)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

double cpu_now() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1.0e-9 * static_cast<double>(t.tv_nsec);
}

// Wall and processor time of one dgeev with right vectors of a random matrix of order n.
struct solve_time {
    double wall_s = 0.0;
    double cpu_s = 0.0;
    int info = 0;
};
solve_time bare_eigen_solution(int n) {
    farray<double, 2> a, vr;
    farray<double, 1> wr, wi;
    a.allocate(n, n);
    vr.allocate(n, n);
    wr.allocate(n);
    wi.allocate(n);
    double vl = 0.0;
    const int ldvl = 1;
    std::mt19937_64 gen(31);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) a(i, j) = u(gen);
    solve_time t;
    const auto w0 = std::chrono::steady_clock::now();
    const double c0 = cpu_now();
    lapack_work::with_queried_workspace<double>([&](double* work, const int* lwork) {
        dgeev_("N", "V", &n, a.data(), &n, wr.data(), wi.data(), &vl, &ldvl, vr.data(), &n, work, lwork, &t.info);
    });
    t.cpu_s = cpu_now() - c0;
    t.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
    return t;
}

void BM_BareEigenSolutions(benchmark::State& state) {
    if (!last_run.done || last_run.nstates < 1 || last_run.nstructural < 1) {
        state.SkipWithError("no eigenvalue files from the whole run (run it first, in the same program)");
        return;
    }
    double ol_wall = 0.0, ol_cpu = 0.0, st_wall = 0.0, st_cpu = 0.0;
    int count = 0;
    for (auto _ : state) {
        const solve_time ol = bare_eigen_solution(last_run.nstates);
        const solve_time st = bare_eigen_solution(last_run.nstructural);
        if (ol.info != 0 || st.info != 0) {
            state.SkipWithError("dgeev did not converge");
            return;
        }
        state.SetIterationTime(ol.wall_s + st.wall_s);
        ol_wall += ol.wall_s;
        ol_cpu += ol.cpu_s;
        st_wall += st.wall_s;
        st_cpu += st.cpu_s;
        ++count;
    }
    ol_wall /= count;
    ol_cpu /= count;
    st_wall /= count;
    st_cpu /= count;
    const int points = last_run.npoints;
    const double bare_wall = 2.0 * points * ol_wall + st_wall;
    const double bare_cpu = 2.0 * points * ol_cpu + st_cpu;
    state.counters["open_loop_order"] = last_run.nstates;
    state.counters["structural_order"] = last_run.nstructural;
    state.counters["points"] = points;
    state.counters["dgeev_open_loop_s"] = ol_wall;
    state.counters["dgeev_structural_s"] = st_wall;
    state.counters["bare_solutions_wall_s"] = bare_wall;
    state.counters["bare_solutions_cpu_s"] = bare_cpu;
    state.counters["whole_run_over_bare_wall"] = bare_wall > 0.0 ? last_run.wall_s / bare_wall : 0.0;
    state.counters["whole_run_over_bare_cpu"] = bare_cpu > 0.0 ? last_run.cpu_s / bare_cpu : 0.0;
    state.counters["peak_MB"] = peak_of_this_program_mb();
}
BENCHMARK(BM_BareEigenSolutions)->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
