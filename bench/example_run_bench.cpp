// The whole run of the example turbine (model reading, steady state over its
// operational points, structural modal, aeroelastic and aero-servo-elastic
// analyses with their result files) by the program itself on a private copy
// of examples/nrel5mw, and beside it the bare real eigen-solution with
// vectors (LAPACK dgeev) of one random matrix of the order of the example's
// open-loop state matrix, so that one run prints both. The order and the
// number of operational points are read from what the run wrote: the lines of
// the first open-loop eigenvalue file and the number of those files.
//
// Counters: wall and processor time of the run, its peak resident memory
// (getrusage of the finished program), its exit status; for the
// eigen-solution the order, 22-fold (points-fold) time and the ratio of the
// whole run to it, and the peak memory of this benchmark program.
// Build with -DCMAKE_BUILD_TYPE=Release -DTARVIK_BUILD_BENCHMARKS=ON and run
// build/bench/bench_example_run (the whole run takes several minutes).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "NUM_LIB/source/lapack_prototypes.h"
#include "NUM_LIB/source/lapack_work.h"
#include "farray.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// What the whole run left for the eigen-solution beside it.
struct run_record {
    bool done = false;
    double wall_s = 0.0;
    double cpu_s = 0.0;
    double peak_mb = 0.0;
    int exit_status = -1;
    int nstates = 0;  // order of the open-loop state matrix
    int npoints = 0;  // operational points with an open-loop eigenvalue file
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

double peak_of_this_program_mb() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_maxrss) / 1024.0;
}

void BM_ExampleTurbineWholeRun(benchmark::State& state) {
    for (auto _ : state) {
        scratch_folder scratch;
        if (!scratch.make()) {
            state.SkipWithError("the example could not be copied to a scratch folder");
            return;
        }
        run_record r;
        if (!run_program(scratch.path, r)) {
            state.SkipWithError("the program could not be run");
            return;
        }
        state.SetIterationTime(r.wall_s);
        r.nstates = count_lines(scratch.path / "nrel5mw_Eigenvalues_ops_1.dat");
        r.npoints = count_open_loop_files(scratch.path);
        r.done = true;
        last_run = r;
    }
    state.counters["wall_s"] = last_run.wall_s;
    state.counters["cpu_s"] = last_run.cpu_s;
    state.counters["peak_MB"] = last_run.peak_mb;
    state.counters["exit_status"] = last_run.exit_status;
    state.counters["open_loop_states"] = last_run.nstates;
    state.counters["points"] = last_run.npoints;
}
BENCHMARK(BM_ExampleTurbineWholeRun)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();

// dgeev with right vectors of a random matrix of the run's open-loop order.
void BM_BareEigenSolutionOfOpenLoopOrder(benchmark::State& state) {
    if (!last_run.done || last_run.nstates < 1) {
        state.SkipWithError("no open-loop eigenvalue file from the whole run (run both benchmarks together)");
        return;
    }
    const int n = last_run.nstates;
    farray<double, 2> a, work_a, vr;
    farray<double, 1> wr, wi;
    a.allocate(n, n);
    work_a.allocate(n, n);
    vr.allocate(n, n);
    wr.allocate(n);
    wi.allocate(n);
    double vl = 0.0;
    const int ldvl = 1;
    std::mt19937_64 gen(31);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) a(i, j) = u(gen);
    double total = 0.0;
    int count = 0;
    int info = 0;
    for (auto _ : state) {
        lapack_work::copy_columns(n, n, a.data(), n, work_a.data(), n);
        const auto t0 = std::chrono::steady_clock::now();
        lapack_work::with_queried_workspace<double>([&](double* work, const int* lwork) {
            dgeev_("N", "V", &n, work_a.data(), &n, wr.data(), wi.data(), &vl, &ldvl, vr.data(), &n, work, lwork,
                   &info);
        });
        const double dt = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(dt);
        total += dt;
        ++count;
    }
    if (info != 0) state.SkipWithError("dgeev did not converge");
    const double one = count > 0 ? total / count : 0.0;
    const int points = last_run.npoints > 0 ? last_run.npoints : 22;
    state.counters["order"] = n;
    state.counters["points_times_dgeev_s"] = points * one;
    state.counters["whole_run_over_points_dgeev"] = one > 0.0 ? last_run.wall_s / (points * one) : 0.0;
    state.counters["peak_MB"] = peak_of_this_program_mb();
}
BENCHMARK(BM_BareEigenSolutionOfOpenLoopOrder)->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
