// Time of the noise computation step, each beside a reference run in the
// same loop:
// - one computed step of a rotor of 3 blades with 50 sections each, 4
//   observers and 34 one-third octave bands, every source model off so that
//   the blocks leave their floors, beside the 80 band-level calls that the
//   step makes, run alone (goal: the step at most 3 times the calls);
// - the same step with the inflow-turbulence (von Karman) and tip models
//   on, beside the same level calls: the cost of the source models in it;
// - the store writer for that rotor, beside a bare record write of the same
//   bytes (goal: at most 1.5 times).
// Each pair reports both times and their ratio (ours over the reference).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_noise/noise_annex_mod.h"
#include "units.h"

namespace {

namespace an = aeroload_noise;
using clock_type = std::chrono::steady_clock;

double seconds(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void report(benchmark::State& state, double ours, double reference) {
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n * 1e6;
    state.counters["reference_us"] = reference / n * 1e6;
    state.counters["ratio"] = ours / reference;
}

// A noise state as the set-up leaves it for a rotor of nb blades of ns
// sections, no observers' files but those of the step, in a folder of its
// own (./log and ./res).
void prepare(int nb, int ns, int nobs, int mode) {
    static std::string folder;
    if (folder.empty()) {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tarvik_noise_bench_XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        folder = tmpl;
        std::filesystem::create_directories(folder + "/log");
        std::filesystem::create_directories(folder + "/res");
        std::filesystem::current_path(folder);
    }
    an::noise_input_type& in = an::tanid;
    an::noise_state_type& st = an::tanod;
    in = an::noise_input_type{};
    st = an::noise_state_type{};
    in.noise_active = true;
    in.noise_mode = mode;
    an::aeroload_noise_init = true;
    st.iolog = 97900;
    units::open(st.iolog, "/dev/null", units::action::write);
    int nf = 0;
    noise_annex_mod::define_octave_bands(3, nf);
    st.nfreq = nf;
    st.freq.allocate(nf);
    st.dfreq.allocate(nf);
    st.omega.allocate(nf);
    for (int i = 1; i <= nf; ++i) {
        st.freq(i) = noise_annex_mod::freq_oct(i);
        st.dfreq(i) = noise_annex_mod::dfreq_oct(i);
        st.omega(i) = an::twopi * st.freq(i);
    }
    in.nobs = nobs;
    an::nobsl = nobs;
    for (farray<double, 1>* a : {&an::xobsl, &an::yobsl, &an::zobsl, &an::xobsh, &an::yobsh, &an::zobsh})
        a->allocate(nobs);
    st.obsloc.allocate(3, nobs);
    for (int o = 1; o <= nobs; ++o) {
        in.xobs(o) = st.obsloc(1, o) = 100.0 * o;
        in.zobs(o) = st.obsloc(3, o) = -2.0;
    }
    st.nblades = st.nblades_orig = nb;
    st.nscts.allocate(nb);
    st.nscts.fill(ns);
    st.nscts_max = ns;
    an::alloc_dealloc_tk2data(nb, ns, true);
    for (int b = 1; b <= nb; ++b)
        for (int s = 1; s <= ns; ++s) {
            const double psi = (b - 1) * an::twopi / nb, r = 1.0 * s;
            st.radius(b, s) = r;
            st.chord(b, s) = 2.0;
            st.thick(b, s) = 24.0;
            st.aoa(b, s) = 5.0;
            st.pos_g(b, s, 1) = -r * std::sin(psi);
            st.pos_g(b, s, 3) = -80.0 - r * std::cos(psi);
            st.vel_g(b, s, 2) = 0.3 * r;
            st.wsp(b, s, 1) = 8.0;
            for (int c = 1; c <= 3; ++c) st.tgs(b, s, c, c) = 1.0;
        }
    st.hub_pos = vec3{0.0, 0.0, -80.0};
    st.hub_height = 80.0;
    st.hub_wsp = 8.0;
    if (mode != 2) an::open_observer_files(nb);
    an::alloc_dealloc_noise(nf, nb, ns, true);
    noise_annex_mod::calc_airprop_noise(20.0, 101325.0);
}

void BM_NoiseStepBesideItsLevelCalls(benchmark::State& state) {
    prepare(3, 50, 4, 1);
    const int nf = an::tanod.nfreq, calls = (3 + 1) * 5 * 4;
    farray<double, 1> psd, spl, spla;
    psd.allocate(nf);
    spl.allocate(nf);
    spla.allocate(nf);
    for (int f = 1; f <= nf; ++f) psd(f) = 1e-6 / f;
    double ours = 0.0, reference = 0.0, tot = 0.0, tota = 0.0, mx = 0.0, mxa = 0.0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        an::timer += 0.1;
        an::noise_step_compute();
        const auto t1 = clock_type::now();
        for (int k = 0; k < calls; ++k) {
            noise_annex_mod::calc_spls_from_psd(nf, an::tanod.freq, an::tanod.dfreq, psd, spl, tot, mx, spla, tota,
                                                mxa);
            benchmark::DoNotOptimize(tot);
        }
        const auto t2 = clock_type::now();
        ours += seconds(t0, t1);
        reference += seconds(t1, t2);
    }
    report(state, ours, reference);
    an::close_io_obs();
}
BENCHMARK(BM_NoiseStepBesideItsLevelCalls)->Unit(benchmark::kMicrosecond);

void BM_NoiseStepWithSourceModels(benchmark::State& state) {
    prepare(3, 50, 4, 1);
    an::tanid.ti_model_type = 1;
    an::tanid.tp_model_type = 1;
    // Observers off the plane of chord and span, where the sources radiate.
    for (int o = 1; o <= an::nobsl; ++o) an::tanod.obsloc(2, o) = 50.0;
    const int nf = an::tanod.nfreq, calls = (3 + 1) * 5 * 4;
    farray<double, 1> psd, spl, spla;
    psd.allocate(nf);
    spl.allocate(nf);
    spla.allocate(nf);
    for (int f = 1; f <= nf; ++f) psd(f) = 1e-6 / f;
    double ours = 0.0, reference = 0.0, tot = 0.0, tota = 0.0, mx = 0.0, mxa = 0.0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        an::timer += 0.1;
        if (!an::noise_step_compute()) state.SkipWithError("noise switched off");
        const auto t1 = clock_type::now();
        for (int k = 0; k < calls; ++k) {
            noise_annex_mod::calc_spls_from_psd(nf, an::tanod.freq, an::tanod.dfreq, psd, spl, tot, mx, spla, tota,
                                                mxa);
            benchmark::DoNotOptimize(tot);
        }
        const auto t2 = clock_type::now();
        ours += seconds(t0, t1);
        reference += seconds(t1, t2);
    }
    report(state, ours, reference);
    an::close_io_obs();
}
BENCHMARK(BM_NoiseStepWithSourceModels)->Unit(benchmark::kMicrosecond);

void BM_StoreWriterBesideBareRecords(benchmark::State& state) {
    prepare(3, 50, 4, 2);
    an::io_store = 97901;
    units::open(an::io_store, "/dev/null", units::action::write);
    const int bare = 97902;
    units::open(bare, "/dev/null", units::action::write);
    std::vector<double> bytes(6 + 28 * 50, 0.5);
    double ours = 0.0, reference = 0.0;
    for (auto _ : state) {
        const auto t0 = clock_type::now();
        an::store_write_step();
        const auto t1 = clock_type::now();
        for (int b = 1; b <= 3; ++b) units::write_record(bare, bytes.data(), bytes.size() * sizeof(double));
        const auto t2 = clock_type::now();
        ours += seconds(t0, t1);
        reference += seconds(t1, t2);
    }
    report(state, ours, reference);
    units::close(bare);
    units::close(an::io_store);
}
BENCHMARK(BM_StoreWriterBesideBareRecords)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
