// Result-file writers driven through the exported output step: a few hundred
// channels over ten thousand output steps into a text, a binary and a
// plyx_int file, each beside a bare write of the same bytes (formatted lines,
// 16-bit records) run in the same iteration. The counter "ratio" is the
// output step's time over the bare write's; "step_s" is the time of the same
// output step with no file (the sensors' values and the routing alone), and
// "writer_ratio" the writer's own share, (time - step_s) over the bare write.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model/dispatch/general_output.h"
#include "model/general/global_vars.h"
#include "model/dispatch/genout_calls.h"
#include "model/genout/genout_tools.h"

namespace {

constexpr int nchannels = 300;
constexpr int nsteps = 10000;

// A folder of its own for the files of one run.
std::string scratch_folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tarvik_bench_XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) return ".";
    return tmpl;
}

output_type make_object(const std::string& format, const std::string& filename) {
    output_type o;
    o.data_format = format;
    o.filename = filename;
    o.first_step = 1;
    o.last_step = nsteps;
    masterfile_type mf;
    for (int k = 1; k <= nchannels; ++k) {
        command_words_type w;
        w.word_vec(1) = "general";
        w.word_vec(2) = "harmonic";
        w.word_vec(3) = std::to_string(1.0 + k);
        w.word_vec(4) = std::to_string(0.1 * k);
        w.word_vec(5) = "0.5";
        w.nwords = 5;
        general_output::gen_output(w, &mf, o);
    }
    return o;
}

// The channel values of step h, as the general sensors compute them.
void values(int h, std::vector<double>& v) {
    const double t = h * global_vars::global.deltat;
    const double two_pi = 2.0 * global_vars::global.pi;
    for (int k = 1; k <= nchannels; ++k) v[k - 1] = (1.0 + k) * std::sin(two_pi * 0.1 * k * t) + 0.5;
}

double run_writer(const std::string& format, const std::string& file) {
    output_type o = make_object(format, file);
    const auto start = std::chrono::steady_clock::now();
    const std::int32_t flag = 0;
    for (int h = 1; h <= nsteps; ++h) {
        global_vars::global.time = h * global_vars::global.deltat;
        MAKE_OUTPUT(&o, &flag);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same rows as text lines of one blank and 1P,E12.5 per value.
double bare_text(const std::string& file) {
    std::vector<double> v(nchannels);
    const auto start = std::chrono::steady_clock::now();
    std::FILE* f = std::fopen(file.c_str(), "w");
    for (int h = 1; h <= nsteps; ++h) {
        values(h, v);
        for (double x : v) std::fprintf(f, " %12.5E", static_cast<double>(static_cast<float>(x)));
        std::fputc('\n', f);
    }
    std::fclose(f);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same values kept, scaled per channel and written as 16-bit records.
double bare_binary(const std::string& file) {
    std::vector<double> v(nchannels);
    std::vector<float> all(static_cast<std::size_t>(nchannels) * nsteps);
    const auto start = std::chrono::steady_clock::now();
    for (int h = 1; h <= nsteps; ++h) {
        values(h, v);
        for (int k = 0; k < nchannels; ++k) all[static_cast<std::size_t>(k) * nsteps + h - 1] = static_cast<float>(v[k]);
    }
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::vector<std::int16_t> rec(nsteps);
    for (int k = 0; k < nchannels; ++k) {
        const float* col = &all[static_cast<std::size_t>(k) * nsteps];
        float m = 0.0f;
        for (int s = 0; s < nsteps; ++s) m = std::fmax(m, std::fabs(col[s]));
        const double factor = static_cast<double>(m / 32000.0f);
        for (int s = 0; s < nsteps; ++s) rec[s] = static_cast<std::int16_t>(std::round(col[s] / factor));
        std::fwrite(rec.data(), sizeof(std::int16_t), rec.size(), f);
    }
    std::fclose(f);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void run(benchmark::State& state, const std::string& format, double (*bare)(const std::string&)) {
    global_vars::global_vars_init();
    global_vars::global.deltat = 0.01;
    global_vars::global.time_stop = nsteps * 0.01;
    const std::string dir = scratch_folder();
    double writer_total = 0.0, bare_total = 0.0, step_total = 0.0;
    for (auto _ : state) {
        const double w = run_writer(format, dir + "/writer");
        const double b = bare(dir + "/bare.dat");
        step_total += run_writer("none", dir + "/none");
        writer_total += w;
        bare_total += b;
        state.SetIterationTime(w);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_s"] = bare_total / n;
    state.counters["step_s"] = step_total / n;
    state.counters["ratio"] = writer_total / bare_total;
    state.counters["writer_ratio"] = (writer_total - step_total) / bare_total;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

void BM_TextResultFile(benchmark::State& state) { run(state, "tarvik_ascii", bare_text); }
void BM_BinaryResultFile(benchmark::State& state) { run(state, "tarvik_binary", bare_binary); }
void BM_PlyxIntResultFile(benchmark::State& state) { run(state, "plyx_int", bare_binary); }

BENCHMARK(BM_TextResultFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_BinaryResultFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PlyxIntResultFile)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
