// Time of the turbulence boxes and the wake model, each beside a bare
// library call of the same size run in the same loop:
// - an 8192 x 32 x 32 Mann box from a trivial stand-in generator: the
//   generation with its files and the initialisation, and the look-up at a
//   three-bladed rotor of 50 sections a blade over a thousand steps with
//   buffer refills, both as ratios to one real 3-D transform (FFTW) of
//   8192 x 32 x 32;
// - one eddy-viscosity march of the wake at its defaults;
// - the wake wind at the same rotor (two sources, micro turbulence) beside a
//   plain free-wind query at the same points.
#include <benchmark/benchmark.h>
#include <fftw3.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/timing_bench_support.h"
#include "dll_utils.h"
#include "model/general/global_vars.h"
#include "model/modules/utils.h"
#include "model/windturb/ainslie.h"
#include "model/windturb/windturb_calls.h"
#include "model/windturb/windturb_mann.h"
#include "model/windturb/windturb_typesnvars.h"
#include "model/windturb/windturb_wake_calls.h"

namespace {

using bench_support::clock_type;
using bench_support::seconds;
using windturb_typesnvars::gwsd;
using windturb_typesnvars::gwv;

std::filesystem::path scratch() {
    const std::filesystem::path p = std::filesystem::temp_directory_path() / ("tarvik_windturb_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(p);
    return p;
}

void plain_wind(double wsp) {
    gwsd = wind_data_type{};
    gwv = wind_transform_type{};
    global_vars::global_vars_init();
    gwsd.wsp = wsp;
    gwsd.tint = 0.1;
    gwsd.shear_format = 1;
    gwsd.center_pos0 = vec3{0.0, 0.0, -90.0};
    windturb_calls::getwindspeed_init();
}

// The 150 section points of a three-bladed rotor of radius 60 m at the wind-field centre,
// turned by the rotor speed over the steps.
std::vector<vec3> rotor_points(double azimuth) {
    std::vector<vec3> p;
    for (int b = 0; b < 3; ++b)
        for (int s = 1; s <= 50; ++s) {
            const double psi = azimuth + b * 2.0943951023931953, r = 1.2 * s;
            p.push_back(vec3{r * std::sin(psi), 0.0, -90.0 - r * std::cos(psi)});
        }
    return p;
}

void BM_MannBoxBesideThreeDTransform(benchmark::State& state) {
    const int nx = 8192, ny = 32, nz = 32;
    const std::filesystem::path dir = scratch();
    std::vector<double> in(static_cast<std::size_t>(nx) * ny * nz);
    std::vector<fftw_complex> out(static_cast<std::size_t>(nx) * ny * (nz / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_3d(nx, ny, nz, in.data(), out.data(), FFTW_ESTIMATE);
    double t_fft = 0.0, t_init = 0.0, t_look = 0.0, t_gen = 0.0;
    // The stand-in generator's own time on a work array of the same size, kept apart
    // from the system's share.
    const std::intptr_t lib = dll_utils::loaddll2(TARVIK_BENCH_BOX_GENERATOR);
    const auto generator =
        reinterpret_cast<windturb_mann::generator_procedure_type>(dll_utils::loadsymbol2(lib, "DoTheSimulationP"));
    for (auto _ : state) {
        {
            std::vector<float> data(static_cast<std::size_t>(12) * nx * ny * nz);
            const auto g0 = clock_type::now();
            generator(nx, ny, nz, nx * 1.0f, ny * 4.0f, nz * 4.0f, 1.0f, 30.0f, 3.9f, 0, 1, data.data());
            benchmark::DoNotOptimize(data.data());
            t_gen += seconds(g0, clock_type::now());
        }
        plain_wind(10.0);
        global_vars::global.deltat = 0.02;
        global_vars::global.time_stop = 600.0;
        windturb_mann::read_capacity = 32.0 * 32.0 * 1024.0;  // 1024 planes a pass: refills within the run
        mann_input_type mi;
        mi.box_points = fixed_array<std::int64_t, 3>{nx, ny, nz};
        mi.box_spacing = vec3{1.0, 4.0, 4.0};
        for (int k = 1; k <= 3; ++k) {
            mi.windfilename(k) = (dir / (std::string("box_") + "uvw"[k - 1] + ".bin")).string();
            mi.turbcomp_exist(k) = true;
            std::filesystem::remove(mi.windfilename(k));
        }
        mi.ctp = std::make_shared<create_turb_parameters_type>();
        mi.ctp->generator_library = TARVIK_BENCH_BOX_GENERATOR;
        mann_runtime_type ms;
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = std::sin(0.001 * static_cast<double>(i));
        const auto t0 = clock_type::now();
        fftw_execute(plan);
        benchmark::DoNotOptimize(out.data());
        const auto t1 = clock_type::now();
        windturb_mann::turb_mann_init(mi, ms, 0.1, 600.0, 0.0);
        const auto t2 = clock_type::now();
        vec3 sum{};
        for (int step = 1; step <= 1000; ++step) {
            global_vars::global.time = step * 0.1;  // 1 m of box a step: 1000 planes, refills on the way
            for (const vec3& p : rotor_points(step * 0.12)) {
                vec3 posm{p(2), p(1), -(p(3) + 90.0)};
                vec3 turb{};
                windturb_mann::get_turb_mann(posm, mi, ms, turb);
                for (int i = 1; i <= 3; ++i) sum(i) += turb(i);
            }
        }
        benchmark::DoNotOptimize(sum.data());
        const auto t3 = clock_type::now();
        windturb_mann::close_turb_mann(mi);
        t_fft += seconds(t0, t1);
        t_init += seconds(t1, t2);
        t_look += seconds(t2, t3);
    }
    fftw_destroy_plan(plan);
    dll_utils::closedll(lib);
    std::filesystem::remove_all(dir);
    windturb_mann::read_capacity = 50000000.0;
    const double k = static_cast<double>(state.iterations());
    state.counters["fft3d_ms"] = t_fft / k * 1e3;
    state.counters["generation_init_ms"] = t_init / k * 1e3;
    state.counters["lookups_ms"] = t_look / k * 1e3;
    state.counters["generator_ms"] = t_gen / k * 1e3;
    state.counters["generation_init_ratio"] = t_init / t_fft;
    state.counters["own_generation_init_ratio"] = (t_init - t_gen) / t_fft;
    state.counters["lookups_ratio"] = t_look / t_fft;
}
BENCHMARK(BM_MannBoxBesideThreeDTransform)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_AinslieMarchAtItsDefaults(benchmark::State& state) {
    ainslie_param_type p;
    // A near-rotor profile of a 30 % deficit out to the rotor radius, marched to 10 radii.
    const int n = 51;
    for (int j = 1; j <= n; ++j) {
        p.inihast(1, j) = 1.2 * (j - 1) / (n - 1);
        p.inihast(2, j) = p.inihast(1, j) < 1.0 ? 0.7 : 1.0;
    }
    p.ninihast = n;
    p.xmax = 10.0;
    p.npos = 1;
    p.pos(1) = 10.0;
    p.amb_level = 0.23000000417232513 * std::pow(0.1, 0.30000001192092896);
    for (auto _ : state) {
        farray<double, 3> out;
        ainslie::ainslie_all(p, out, 0);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_AinslieMarchAtItsDefaults)->Unit(benchmark::kMillisecond);

void BM_WakeWindBesideFreeWind(benchmark::State& state) {
    const std::filesystem::path dir = scratch();
    plain_wind(8.0);
    global_vars::global.deltat = 0.02;
    global_vars::global.time_stop = 600.0;
    // Two sources 400 m and 700 m upwind, profiles of 500 points to 5 R, R = 60 m.
    wake_data_type w;
    w.nsource = 2;
    w.ws.allocate(2);
    for (int i = 1; i <= 2; ++i) {
        wake_source_type& s = w.ws(i);
        s.meander.transport_time = (i == 1 ? 400.0 : 700.0) / 8.0;
        s.meander.npos = 3;
        s.meander.pos_all_m.allocate(3, 3);
        s.meander.pos_all_m.fill(0.0);
        s.source_pos = vec3{i == 1 ? 10.0 : -20.0, i == 1 ? -400.0 : -700.0, -90.0};
        for (int k = 1; k <= 3; ++k) s.meander.pos_all_m(2, k) = s.source_pos(1);
        wake_deficit_type& d = s.deficit;
        d.nrad = 500;
        d.dr = 0.6;
        d.rad.allocate(500);
        d.ivu.allocate(500);
        d.ivdudr.allocate(500);
        for (int j = 1; j <= 500; ++j) {
            d.rad(j) = (j - 1) * 0.6;
            const double x = d.rad(j) / 60.0;
            d.ivu(j) = -2.0 * std::exp(-x * x);
            d.ivdudr(j) = 4.0 * x * std::exp(-x * x) / 8.0;
        }
    }
    w.dt_meander = 600.0;
    // Micro turbulence from a 1024 x 32 x 32 box of stand-in values.
    w.microturb = std::make_shared<wake_microturb_type>();
    auto mi = std::make_shared<mann_input_type>();
    mi->box_points = fixed_array<std::int64_t, 3>{1024, 32, 32};
    mi->box_spacing = vec3{2.0, 4.0, 4.0};
    for (int k = 1; k <= 3; ++k) {
        mi->windfilename(k) = (dir / (std::string("micro_") + "uvw"[k - 1] + ".bin")).string();
        mi->turbcomp_exist(k) = true;
    }
    mi->ctp = std::make_shared<create_turb_parameters_type>();
    mi->ctp->generator_library = TARVIK_BENCH_BOX_GENERATOR;
    w.microturb->tmid = mi;
    w.microturb->tmod = std::make_shared<mann_runtime_type>();
    windturb_mann::turb_mann_init(*mi, *w.microturb->tmod, 1.0 / 8.0, 1023.0 * 2.0 / 8.0, 0.0);
    const std::int32_t no_shadow = 0;
    double t_wake = 0.0, t_free = 0.0;
    int step = 0;
    for (auto _ : state) {
        ++step;
        global_vars::global.time = 0.02 * (step % 10000);
        const std::vector<vec3> pts = rotor_points(step * 0.05);
        const auto t0 = clock_type::now();
        vec3 sum{};
        for (const vec3& p : pts) {
            const vec3 posm = utils::matmul(gwv.global_to_wind, vec3{p(1), p(2), p(3) + 90.0});
            vec3 wsp{8.0, 0.0, 0.0};
            windturb_wake_calls::windturb_wake_getwsp(global_vars::global.time, w, 1.0, posm, p, wsp);
            sum(1) += wsp(1);
        }
        const auto t1 = clock_type::now();
        for (const vec3& p : pts) {
            double wg[3];
            GETWINDSPEED(p.data(), wg, &no_shadow);
            sum(2) += wg[1];
        }
        const auto t2 = clock_type::now();
        benchmark::DoNotOptimize(sum.data());
        t_wake += seconds(t0, t1);
        t_free += seconds(t1, t2);
    }
    windturb_mann::close_turb_mann(*mi);
    std::filesystem::remove_all(dir);
    const double k = static_cast<double>(state.iterations());
    state.counters["wake_us"] = t_wake / k * 1e6;
    state.counters["free_wind_us"] = t_free / k * 1e6;
    state.counters["ratio"] = t_wake / t_free;
}
BENCHMARK(BM_WakeWindBesideFreeWind)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
