// System eigenanalysis of the initialised example turbine: the definition of
// the linearised system over all bodies, the undamped and the damped
// solution, each solution beside a bare LAPACK call of the same order on
// random matrices. The ratios are reported at the end; nothing is asserted.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstdio>
#include <random>

#include "NUM_LIB/source/lapack_prototypes.h"
#include "NUM_LIB/source/lapack_work.h"
#include "bench/example_bench_support.h"
#include "model/modules/esys.h"
#include "model/modules/modalsys.h"
#include "model/modules/structure_typesnvars.h"

namespace {

// Builds the example turbine and its linearised system on the first call and hands out the same
// record afterwards. Benchmarks and main share it, so each solution or definition acts on the
// record the others use.
modalsys::modalsys_type& system_record() {
    static modalsys::modalsys_type sys;
    static bool ready = false;
    if (!ready) {
        bench_support::translate_example();
        const structur_type& st = *structure_typesnvars::gpstrc;
        sys.ibody_subset.allocate(st.nbody);
        // The subsets are 1-based lists of numbers; filling them with 1, 2, 3 and so on selects
        // every body and every entry up to nesys. Both counts are read only after the example has
        // been translated.
        for (int i = 1; i <= st.nbody; ++i) sys.ibody_subset(i) = i;
        sys.iesys_subset.allocate(esys::nesys);
        for (int i = 1; i <= esys::nesys; ++i) sys.iesys_subset(i) = i;
        // Defined here once so that nind is ready for any benchmark, even when a filter skips the
        // one that times the definition.
        modalsys::modalsys_defsys(sys);
        ready = true;
    }
    return sys;
}

// A fixed seed gives the same matrix on each call. Adding n to the diagonal keeps it dominant: for
// n = 100 the diagonal is at least 99, while the other 99 entries of a row are at most 1 in size.
// The inner loop runs down a column, the storage order LAPACK expects.
farray<double, 2> random_matrix(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    farray<double, 2> a;
    a.allocate(n, n);
    for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) a(i, j) = u(gen) + (i == j ? n : 0.0);
    return a;
}

// The matrices are made anew on each call because dggev overwrites both; filling them is therefore
// part of the measured time.
void bare_dggev(int n) {
    farray<double, 2> a = random_matrix(n, 1), b = random_matrix(n, 2), vr;
    farray<double, 1> wr, wi, beta, work;
    vr.allocate(n, n);
    wr.allocate(n);
    wi.allocate(n);
    beta.allocate(n);
    double vl = 0.0, wq = 0.0;
    int one = 1, lwork = -1, info = 0;
    // With lwork = -1 this is only a workspace query: the best length comes back in wq and the
    // matrices stay intact for the real call. Left vectors are not asked for, so the single number
    // vl with leading dimension 1 is enough.
    dggev_("N", "V", &n, a.data(), &n, b.data(), &n, wr.data(), wi.data(), beta.data(), &vl, &one, vr.data(), &n,
           &wq, &lwork, &info);
    lwork = std::max(lapack_work::workspace_length(wq), 1);
    work.allocate(lwork);
    dggev_("N", "V", &n, a.data(), &n, b.data(), &n, wr.data(), wi.data(), beta.data(), &vl, &one, vr.data(), &n,
           work.data(), &lwork, &info);
}

void bare_dgeev(int n) {
    farray<double, 2> a = random_matrix(n, 3), vr;
    farray<double, 1> wr, wi, work;
    vr.allocate(n, n);
    wr.allocate(n);
    wi.allocate(n);
    double vl = 0.0, wq = 0.0;
    int one = 1, lwork = -1, info = 0;
    dgeev_("N", "V", &n, a.data(), &n, wr.data(), wi.data(), &vl, &one, vr.data(), &n, &wq, &lwork, &info);
    lwork = std::max(lapack_work::workspace_length(wq), 1);
    work.allocate(lwork);
    dgeev_("N", "V", &n, a.data(), &n, wr.data(), wi.data(), &vl, &one, vr.data(), &n, work.data(), &lwork, &info);
}

void BM_modalsys_defsys(benchmark::State& state) {
    modalsys::modalsys_type& sys = system_record();
    for (auto _ : state) modalsys::modalsys_defsys(sys);
    state.counters["nind"] = sys.nind;
}
void BM_modalsys_solve_undamped(benchmark::State& state) {
    modalsys::modalsys_type& sys = system_record();
    for (auto _ : state) modalsys::modalsys_solve(sys, false, sys.nind);
}
void BM_bare_dggev(benchmark::State& state) {
    const int n = system_record().nind;
    for (auto _ : state) bare_dggev(n);
}
void BM_modalsys_solve_damped(benchmark::State& state) {
    modalsys::modalsys_type& sys = system_record();
    for (auto _ : state) modalsys::modalsys_solve(sys, true, sys.nind);
}
void BM_bare_dgeev(benchmark::State& state) {
    // The damped problem is compared at state order, two unknowns per independent coordinate: nind
    // = 100 would give a 200 x 200 matrix.
    const int n = 2 * system_record().nind;
    for (auto _ : state) bare_dgeev(n);
}

// The result and animation files of 50 undamped modes, in a private scratch folder.
std::string& scratch_folder() {
    static std::string dir;
    if (dir.empty()) {
        // mkdtemp replaces the six X characters in place, so the template must be a writable
        // string; afterwards it holds the name of the new folder.
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarvik_bench_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        dir = tmpl;
    }
    return dir;
}
// Writes the modes that the last solution left in the shared record, so an undamped solve for at
// least this many modes must come first. With fewer than 50 coordinates, all nind modes are
// written.
void write_50_modes() {
    modalsys::modalsys_type& sys = system_record();
    modalsys::modalsys_output(sys, false, std::min(50, sys.nind), scratch_folder() + "/eig.dat");
}
void BM_modalsys_output_50(benchmark::State& state) {
    modalsys::modalsys_type& sys = system_record();
    modalsys::modalsys_solve(sys, false, std::min(50, sys.nind));
    for (auto _ : state) write_50_modes();
}

BENCHMARK(BM_modalsys_defsys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_modalsys_solve_undamped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_dggev)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_modalsys_solve_damped)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_dgeev)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_modalsys_output_50)->Unit(benchmark::kMillisecond);

// Mean wall time of reps calls; reps must be at least 1, since it is the divisor.
template <class F>
double seconds(F f, int reps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // The ratios come from separate single runs after the registered benchmarks, so they are
    // printed whatever filter was given.
    modalsys::modalsys_type& sys = system_record();
    const int n = sys.nind;
    const double undamped = seconds([&] { modalsys::modalsys_solve(sys, false, n); }, 1);
    const double dggev = seconds([&] { bare_dggev(n); }, 1);
    const double damped = seconds([&] { modalsys::modalsys_solve(sys, true, n); }, 1);
    const double dgeev = seconds([&] { bare_dgeev(2 * n); }, 1);
    // Must stay between the damped solve and the file writing: it puts the undamped modes back
    // into the record that write_50_modes reads.
    const double solve50 = seconds([&] { modalsys::modalsys_solve(sys, false, std::min(50, n)); }, 1);
    const double files50 = seconds(write_50_modes, 1);
    int elements = 0;
    for (int i = 1; i <= structure_typesnvars::gpstrc->nbody; ++i) elements += structure_typesnvars::gpstrc->body(i).nelem;
    std::printf("independent coordinates: %d, elements: %d\n", n, elements);
    std::printf("files of 50 modes / undamped solution for 50 modes: %.3f\n", files50 / solve50);
    std::printf("undamped solution / bare dggev: %.3f (goal 1.5)\n", undamped / dggev);
    std::printf("damped solution / bare dgeev:   %.3f (goal 1.5)\n", damped / dgeev);
    std::fflush(stdout);
    // The error code overload reports a failed removal through ec instead of throwing, so clean-up
    // cannot end the program early.
    std::error_code ec;
    std::filesystem::remove_all(scratch_folder(), ec);
    benchmark::Shutdown();
    return 0;
}
