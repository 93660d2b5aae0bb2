// Times of the matrix update of a blade-sized flexible body of 45 elements
// with fully populated section stiffness (276 elastic coordinates): the first
// update (element matrices, the effective elastic block and its factor), a
// later update at a moving state, and the numerical added stiffness
// (ntot + 1 updates).
#include <benchmark/benchmark.h>

#include <cmath>

#include "model/modules/body.h"
#include "model/modules/timoshenko.h"

namespace {

constexpr int nelem = 45;

void blade_body(body_type& b) {
    timoshenko::init_stiff_damp();
    b = body_type{};
    b.name = "blade";
    b.nelem = nelem;
    b.damping_type = "kbw";
    b.elem.allocate(nelem);
    const double len = 61.5 / nelem;
    for (int e = 1; e <= nelem; ++e) {
        body_element_type& el = b.elem(e);
        element_section_type& s = el.section;
        // Mass and stiffness falling off towards the tip.
        const double f = 1.0 - 0.8 * (e - 1) / static_cast<double>(nelem);
        s.m = 600.0 * f;
        s.ri_x = 0.5 * f;
        s.ri_y = 0.3 * f;
        s.k11 = 2.0e9 * f;
        s.k22 = 2.0e9 * f;
        s.k33 = 1.0e10 * f;
        s.k44 = 1.8e10 * f * f;
        s.k55 = 6.0e9 * f * f;
        s.k66 = 1.0e9 * f * f;
        s.k45 = 1.0e8 * f * f;
        s.fpm_flag = 1.0;
        for (int k = 1; k <= 3; ++k) {
            s.coefdp(1, k) = 0.0;
            s.coefdp(2, k) = 1.0e-3;
        }
        element_geometry_type& g = el.geometry;
        g.l = len;
        g.r1 = vec3{0.0, 0.0, (e - 1) * len};
        g.r12 = vec3{0.0, 0.0, len};
        const double twist = 0.2 * (1.0 - (e - 0.5) / nelem);
        g.local_vec = mat33{std::cos(twist), std::sin(twist), 0.0, -std::sin(twist), std::cos(twist), 0.0,
                            0.0, 0.0, 1.0};
    }
    body::body_initialise(b);
    b.qalldot(6) = 1.27;  // rotor speed about the frame axis
    body::body_transformations_t(b, false);
}

void set_newmark() {
    body::newmark = body::newmark_type{};
    body::newmark_initialise(body::newmark);
}

void BM_BodyFirstUpdate(benchmark::State& state) {
    set_newmark();
    body_type b;
    for (auto _ : state) {
        state.PauseTiming();
        blade_body(b);
        state.ResumeTiming();
        body::body_update_t(b, false, true);
        benchmark::DoNotOptimize(b.bfackeffqq.data());
    }
    state.counters["ntot"] = b.ntot;
}
BENCHMARK(BM_BodyFirstUpdate)->Unit(benchmark::kMillisecond);

void BM_BodyLaterUpdate(benchmark::State& state) {
    set_newmark();
    body_type b;
    blade_body(b);
    body::body_update_t(b, false, true);
    int k = 0;
    for (auto _ : state) {
        b.qall(7 + (k % b.nq)) += 1.0e-4;
        b.qextall.fill(0.0);
        body::body_update_t(b, false, true);
        benchmark::DoNotOptimize(b.keffqr.data());
        ++k;
    }
}
BENCHMARK(BM_BodyLaterUpdate)->Unit(benchmark::kMicrosecond);

void BM_BodyAddedStiffness(benchmark::State& state) {
    set_newmark();
    body_type b;
    blade_body(b);
    body::body_update_t(b, false, true);
    farray<double, 2> k;
    k.allocate(b.ntot, b.ntot);
    for (auto _ : state) {
        body::body_added_stiffness(b, k);
        benchmark::DoNotOptimize(k.data());
    }
}
BENCHMARK(BM_BodyAddedStiffness)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
