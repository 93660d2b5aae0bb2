// The HDF5 time-series result writer at the size of a long simulation: 300
// channels over 20,000 output steps, written block by block ("gtsdf": 16-bit
// codes, "gtsdf64": 64-bit floats). Three levels, each beside one bare
// H5Dwrite of the same bytes (the codes or the floats of all rows) into a
// fresh file, timed in the same iteration; the counter "ratio" is the time
// of the level over the time of the bare write. For the first two levels
// "step_ms" is the same run with the data format "none" (the values and the
// routing, no writer) and "writer_ratio" the writer's own share, (time -
// step time) over the bare write:
//  - MakeOutput: the exported output step of an object of 300 general time
//    sensors (the first, named "Time", is left out of the file), as a host
//    calls it at every step;
//  - Routing: the values handed one by one through the output routing with
//    the actions of the output step, as the sensor owners hand them;
//  - Blocks: the format layer alone, the rows handed over as the writer's
//    blocks of 3000 rows.
#include <benchmark/benchmark.h>
#include <hdf5.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/dispatch/general_output.h"
#include "model/general/global_vars.h"
#include "model/dispatch/genout_calls.h"
#include "model/genout/genout_tools.h"
#include "model/genout/gtsdf/gtsdf.h"

namespace {

constexpr int nchannels = 300;
constexpr int nsteps = 20000;
constexpr int block_rows = 3000;
constexpr double dt = 0.02;

// A folder of its own for the files, removed at the end.
struct scratch_folder {
    std::filesystem::path path;
    scratch_folder() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarvik_bench_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) != nullptr) path = tmpl;
    }
    ~scratch_folder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// Channel values that change from row to row at no cost worth timing.
double value(int h, int c) { return (10.0 + c) + 0.001 * (c + 1) * (h % 1000); }

void set_run() {
    global_vars::global.deltat = dt;
    global_vars::global.time_stop = nsteps * dt;
    global_vars::global.version = "bench";
    genout_calls::install_result_writers();
}

// An object of the run's window writing every step into filename.
output_type new_object(const std::string& filename, const std::string& format) {
    output_type o;
    o.filename = filename;
    o.data_format = format;
    o.first_step = 1;
    o.last_step = nsteps;
    return o;
}

void level_make_output(const std::string& filename, const std::string& format) {
    output_type o = new_object(filename, format);
    command_words_type words;
    words.word_vec(1) = "general";
    words.word_vec(2) = "time";
    words.nwords = 2;
    masterfile_type mf;
    for (int c = 1; c <= nchannels; ++c) general_output::gen_output(words, &mf, o);
    const std::int32_t flag = 0;
    for (int h = 1; h <= nsteps; ++h) {
        global_vars::global.time = h * dt;
        MAKE_OUTPUT(&o, &flag);
    }
}

void level_routing(const std::string& filename, const std::string& format) {
    output_type o = new_object(filename, format);
    genout_tools::inc_output_sensor(o, nchannels);
    genout_tools::update_output_numbers(o);
    for (int c = 1; c <= nchannels; ++c) {
        o.sensor(c).ov.name = "Channel " + std::to_string(c);
        o.sensor(c).ov.unit = "kNm";
        o.sensor(c).ov.desc = "Load of channel " + std::to_string(c);
    }
    output_value_type blank;
    for (int h = 1; h <= nsteps; ++h) {
        global_vars::global.time = h * dt;
        if (h == 1) genout_tools::put_output(1, blank, "open", o);
        genout_tools::put_output(1, blank, "newstep", o);
        const char* action = h == 1 ? "1" : " ";
        for (int c = 1; c <= nchannels; ++c) {
            output_value_type& ov = o.sensor(c).ov;
            ov.value = value(h, c);
            genout_tools::put_output(c, ov, action, o);
        }
    }
    genout_tools::put_output(1, blank, "close", o);
}

void level_blocks(const std::string& filename, const std::string& format) {
    const std::string file = filename + ".hdf5";
    farray<std::string, 1> names;
    names.allocate(nchannels);
    for (int c = 1; c <= nchannels; ++c) names(c) = "Channel " + std::to_string(c);
    farray<double, 2> block;
    for (int first = 1; first <= nsteps; first += block_rows) {
        const int rows = std::min(block_rows, nsteps - first + 1);
        block.allocate(rows, nchannels);
        for (int c = 1; c <= nchannels; ++c)
            for (int r = 1; r <= rows; ++r) block(r, c) = value(first + r - 1, c);
        if (first == 1)
            gtsdf::gtsdf_save(file, &block, "bench", "bench", &names, &names, &names, nullptr, dt, first * dt,
                              format == "gtsdf64" ? 8 : 2);
        else
            gtsdf::gtsdf_append(file, block, nullptr, dt, first * dt);
    }
}

// One dataset of all rows written with one H5Dwrite.
void bare_write(const std::string& file, hid_t type, const void* bytes) {
    const hid_t f = H5Fcreate(file.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
    const hsize_t dims[2] = {nsteps, nchannels};
    const hid_t space = H5Screate_simple(2, dims, nullptr);
    const hid_t ds = H5Dcreate2(f, "data", type, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    H5Dwrite(ds, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, bytes);
    H5Dclose(ds);
    H5Sclose(space);
    H5Fclose(f);
}

void run_level(benchmark::State& state, void (*level)(const std::string&, const std::string&),
               const std::string& format, bool with_step) {
    scratch_folder scratch;
    if (scratch.path.empty()) {
        state.SkipWithError("no scratch folder");
        return;
    }
    set_run();

    // The bytes of the bare write: codes or floats of every row.
    const bool coded = format == "gtsdf";
    std::vector<std::uint16_t> codes;
    std::vector<double> floats;
    if (coded) {
        codes.resize(static_cast<std::size_t>(nsteps) * nchannels);
        for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::uint16_t>(i % 65535);
    } else {
        floats.resize(static_cast<std::size_t>(nsteps) * nchannels);
        for (int h = 1; h <= nsteps; ++h)
            for (int c = 1; c <= nchannels; ++c)
                floats[static_cast<std::size_t>(h - 1) * nchannels + static_cast<std::size_t>(c - 1)] = value(h, c);
    }

    const std::string filename = (scratch.path / "writer").string();
    const std::string bare = (scratch.path / "bare.h5").string();
    double level_s = 0.0, bare_s = 0.0, step_s = 0.0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        level(filename, format);
        const auto t1 = std::chrono::steady_clock::now();
        bare_write(bare, coded ? H5T_STD_U16LE : H5T_NATIVE_DOUBLE,
                   coded ? static_cast<const void*>(codes.data()) : static_cast<const void*>(floats.data()));
        const auto t2 = std::chrono::steady_clock::now();
        if (with_step) level(filename, "none");
        const auto t3 = std::chrono::steady_clock::now();
        step_s += std::chrono::duration<double>(t3 - t2).count();
        const double w = std::chrono::duration<double>(t1 - t0).count();
        state.SetIterationTime(w);
        level_s += w;
        bare_s += std::chrono::duration<double>(t2 - t1).count();
        ++n;
    }
    state.counters["level_ms"] = 1e3 * level_s / n;
    state.counters["bare_ms"] = 1e3 * bare_s / n;
    state.counters["ratio"] = level_s / bare_s;
    if (with_step) {
        state.counters["step_ms"] = 1e3 * step_s / n;
        state.counters["writer_ratio"] = (level_s - step_s) / bare_s;
    }
    state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(filename + ".hdf5")) / 1.0e6;
    state.counters["bare_MB"] = static_cast<double>(std::filesystem::file_size(bare)) / 1.0e6;
}

void BM_MakeOutput(benchmark::State& state, const std::string& format) {
    run_level(state, level_make_output, format, true);
}
void BM_Routing(benchmark::State& state, const std::string& format) { run_level(state, level_routing, format, true); }
void BM_Blocks(benchmark::State& state, const std::string& format) { run_level(state, level_blocks, format, false); }

#define GTSDF_LEVEL(fn)                                                                                         \
    BENCHMARK_CAPTURE(fn, gtsdf, std::string("gtsdf"))->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3); \
    BENCHMARK_CAPTURE(fn, gtsdf64, std::string("gtsdf64"))->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)

GTSDF_LEVEL(BM_MakeOutput);
GTSDF_LEVEL(BM_Routing);
GTSDF_LEVEL(BM_Blocks);

}  // namespace

BENCHMARK_MAIN();
