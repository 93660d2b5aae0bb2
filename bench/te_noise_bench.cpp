// Time of the trailing-edge noise parts of one noise step:
// - the boundary-layer table interpolation for 150 blade sections of a
//   profile table of 200 points per side;
// - one trailing-edge spectrum call for one section side, 34 third-octave
//   bands, 50 wall points and 40 wavenumbers (tables created beforehand),
//   per model number, reported per call and per band.
// They report, they assert nothing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"

namespace {

namespace an = aeroload_noise;
namespace te = trailing_edge_noise_model;

// A profile table: 3 thicknesses, 3 Reynolds numbers, 8 angles, 200 points.
void prepare_table() {
    // The library enters a benchmark function several times while it settles the iteration count,
    // so this flag keeps the table from being written and read again on each entry.
    static bool done = false;
    if (done) return;
    done = true;
    const int ny = 200;
    const std::string path = (std::filesystem::temp_directory_path() / "te_noise_bench_table.dat").string();
    {
        // The stream lives in its own block so that it is flushed and closed before the table is
        // read back below.
        std::ofstream o(path);
        o << "#\n#\n#\n#\n2 " << ny << "\n#\n3\n";
        for (int t = 0; t < 3; ++t) {
            // Thicknesses 15, 21 and 27, each with Reynolds numbers 1e6, 2e6 and 3e6 and angles
            // from -4 to 10 in steps of 2.
            o << "#\n" << 15 + 6 * t << std::string(46, ' ') << "0.02 0.1\n#\n3\n";
            for (int r = 0; r < 3; ++r) {
                o << "#\n" << 1e6 * (r + 1) << "\n#\n8\n";
                for (int a = 0; a < 8; ++a) {
                    o << -4 + 2 * a << "\n";
                    for (int s = 0; s < 2; ++s) {
                        o << "1.1 0.004 -0.5 0.02 0.006 0.003 0.2 1.0";
                        // The first two columns grow linearly to 0.03 and 1 at the last point,
                        // while the fourth falls from 10 to 0.05. Both sides get the same values.
                        for (int j = 1; j <= ny; ++j)
                            o << " " << 0.03 * j / ny << " " << 1.0 * j / ny << " 0.001 " << 10.0 / j;
                        o << "\n";
                    }
                }
            }
        }
    }
    // The reader takes no arguments: the switch and the file name reach it through the shared
    // tanid, so both are set before the call.
    an::tanid.noise_active = true;
    an::tanid.bldata_filename = path;
    an::read_input_bldata();
    std::remove(path.c_str());
}

void BM_BoundaryLayerTable150Sections(benchmark::State& state) {
    prepare_table();
    fixed_array<double, 2> ue{}, cf{}, dc{}, de{}, ds{}, th{}, xt{}, xs{};
    for (auto _ : state) {
        // The sections sweep all three table coordinates at once: thickness 16 to 27.92, Reynolds
        // number 1.2e6 to 2.69e6 and angle -3 to 11.9, so the last ones lie past the largest
        // tabulated thickness and angle.
        for (int k = 0; k < 150; ++k)
            an::interp_input_bldata(16.0 + 0.08 * k, 1.2e6 + 1e4 * k, -3.0 + 0.1 * k, ue, cf, dc, de, ds, th, xt, xs,
                                    an::ny, an::yd, an::uy, an::kine, an::epsi);
        benchmark::DoNotOptimize(an::yd(an::ny, 2));
    }
    // The inverted rate is the measured time divided by 150 times the iterations, held in seconds:
    // 300 us per iteration gives 2e-6.
    state.counters["us_per_section"] =
        benchmark::Counter(150.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BoundaryLayerTable150Sections)->Unit(benchmark::kMicrosecond);

void BM_TrailingEdgeSpectrum(benchmark::State& state) {
    const int model = static_cast<int>(state.range(0));
    noise_annex_mod::c0p = 340.0;
    noise_annex_mod::rhop = 1.2;
    noise_annex_mod::nup = 1.5e-5;
    int nbands = 0;
    noise_annex_mod::define_octave_bands(3, nbands);
    // The allocation is skipped on later entries and for the other model numbers, which share the
    // tables; its sizes must match the 34 bands used below.
    if (!te::k1_tab.allocated()) te::te_noise_alloc(34, 50, 40);
    te::lwrt_in_te_noise_model = false;
    std::vector<double> omega(34), pres(34);
    // Angular frequency from the band frequency in Hz; the band array counts from one, the vector
    // from zero.
    for (int i = 0; i < 34; ++i) omega[i] = 2.0 * 3.141592653589793 * noise_annex_mod::freq_3rdoct(i + 1);
    const double y0 = 0.0;
    for (auto _ : state) {
        te::te_noise_spectrum(34, omega.data(), pres.data(), 1, model, 1, 1, 1, 0.0, &y0, &y0, &y0, &y0, 1.5, 1.0, 60.0,
                              66.0, 0, 0.0, 0.0, 0.012, 0.004, 0.003, 800.0, -55.0, 12.0, 5.0, 40.0, 60.0, -20.0);
        benchmark::DoNotOptimize(pres.data());
    }
    state.counters["us_per_band"] =
        benchmark::Counter(34.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TrailingEdgeSpectrum)->Arg(1)->Arg(41)->Arg(51)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
