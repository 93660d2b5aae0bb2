// Visualisation file of the initialised example turbine: the rows of a
// window of 1001 steps stored one by one and saved at its end; beside it a
// bare write through the HDF5 layer of float32 arrays of the same shapes
// (every body's and blade's four time buffers) into a new file. The ratio is
// reported at the end; nothing is asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/example_bench_support.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/gtsdf/hl_hdf5.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/structure_typesnvars.h"
#include "model/modules/visualization.h"

namespace {

constexpr int steps = 1000;  // rows after the initial one
constexpr double dt = 0.01;

// The folder of the result files.
const std::string& folder() {
    static bench_support::scratch_folder s("tarvik_vis");
    return s.path;
}

structur_type& structure() {
    static bool ready = false;
    if (!ready) {
        bench_support::translate_example();
        ready = true;
    }
    return *structure_typesnvars::gpstrc;
}

// The window [0, 10] s at 0.01 s: 1001 rows; set up and the first row stored.
void open_window() {
    structur_type& st = structure();
    auto& g = global_vars::global;
    g.time_stop = steps * dt;
    g.deltat = dt;
    g.time = 0.0;
    g.visualization = global_vars::visualization_type{folder() + "/window.h5", 0.0, steps * dt};
    visualization::init_visualization(st, gen_mbdy_link::rotorslink);
    visualization::structure_visualization(st, gen_mbdy_link::rotorslink);
}

// The remaining 1000 rows and the save.
void fill_and_save() {
    structur_type& st = structure();
    auto& g = global_vars::global;
    for (int k = 1; k <= steps; ++k) {
        g.time = k == steps ? steps * dt : k * dt;
        visualization::structure_visualization_write(st);
    }
    visualization::structure_visualization_save(st);
}

// Float32 arrays of the shapes of the buffers.
std::vector<farray<float, 2>>& bare_arrays() {
    static std::vector<farray<float, 2>> arrays;
    if (!arrays.empty()) return arrays;
    const int rows = steps + 1;
    auto add = [&](int cols) {
        farray<float, 2> a;
        a.allocate(rows, cols);
        for (int j = 1; j <= cols; ++j)
            for (int i = 1; i <= rows; ++i) a(i, j) = static_cast<float>(i + 0.5 * j);
        arrays.push_back(std::move(a));
    };
    const structur_type& st = structure();
    for (int b = 1; b <= st.nbody; ++b) {
        const int n = st.body(b).nelem;
        for (int c : {3, 4, 3 * n, 4 * (n + 1)}) add(c);
    }
    if (const rotor_list_type* rl = aeroload_typesnvars::rotors_gl)
        for (int r = 1; r <= rl->nrotor; ++r)
            for (int b = 1; b <= rl->rotor(r).nblades; ++b) {
                const int s = rl->rotor(r).blade(b).nsec;
                for (int c : {3, 4, 3 * (s - 1), 4 * s}) add(c);
            }
    return arrays;
}

void bare_write() {
    const auto& arrays = bare_arrays();
    const hid_t f = hl_hdf5::h5_create_file(folder() + "/bare.h5");
    for (std::size_t k = 0; k < arrays.size(); ++k) hl_hdf5::h5_write_real_ds(f, "a" + std::to_string(k), arrays[k]);
    hl_hdf5::h5_close_file(f);
}

void BM_visualization_window(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        open_window();
        state.ResumeTiming();
        fill_and_save();
    }
    state.counters["rows"] = visualization::rows;
}
void BM_bare_float32_write(benchmark::State& state) {
    bare_arrays();
    for (auto _ : state) bare_write();
    state.counters["datasets"] = static_cast<double>(bare_arrays().size());
}

BENCHMARK(BM_visualization_window)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_bare_float32_write)->Unit(benchmark::kMillisecond);

template <class F>
double seconds(F f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    double window = 0.0, bare = 0.0;
    for (int rep = 0; rep < 3; ++rep) {
        open_window();
        window += seconds(fill_and_save);
        bare += seconds(bare_write);
    }
    std::printf("rows: %d, float32 datasets: %zu\n", visualization::rows, bare_arrays().size());
    std::printf("window of rows stored and saved / bare write: %.3f (goal 1.5)\n", window / bare);
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
