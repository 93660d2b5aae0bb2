// Times of one pass of the load linker over a three-bladed rotor: 50 load
// points on each blade of 25 elements; the motion transfer to the load
// points, the distributed-load transfer with its element forces, and both.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/body.h"
#include "model/modules/timoshenko.h"
#include "model/modules/utils.h"

namespace {

constexpr int nelem = 25;
constexpr int nsec = 50;
constexpr int nblades = 3;

// The update calls below get nothing but a link, so they must reach the blade and its load points
// through it. The arrays are sized once, before the first link is made, and not resized
// afterwards.
struct rotor_fixture {
    farray<body_type, 1> blades;
    farray<farray<aero_section_type, 1>, 1> secs;
    farray<base_link_type, 1> bases;
    farray<genlink_type, 1> links;

    rotor_fixture() {
        timoshenko::init_stiff_damp();
        blades.allocate(nblades);
        secs.allocate(nblades);
        bases.allocate(nblades);
        links.allocate(nblades);
        // 25 elements of 2.46 m laid end to end: element e starts at (e - 1) * 2.46, so the last
        // one ends at 61.5 m, where the last load point lies too.
        const double len = 61.5 / nelem;
        for (int b = 1; b <= nblades; ++b) {
            body_type& bd = blades(b);
            bd.name = "blade";
            bd.nelem = nelem;
            bd.elem.allocate(nelem);
            for (int e = 1; e <= nelem; ++e) {
                body_element_type& el = bd.elem(e);
                element_section_type& s = el.section;
                s.m = 400.0;
                s.emod = 1.0e10;
                s.gmod = 4.0e9;
                s.ix = 0.1;
                s.iy = 0.05;
                s.iz = 0.15;
                s.kx = 0.5;
                s.ky = 0.5;
                s.area = 0.2;
                s.ri_x = 0.4;
                s.ri_y = 0.2;
                el.geometry.l = len;
                el.geometry.r1 = vec3{0.0, 0.0, (e - 1) * len};
                el.geometry.r12 = vec3{0.0, 0.0, len};
                el.geometry.local_vec = utils::imat3();
            }
            body::body_initialise(bd);
            body::body_transformations_t(bd, false);
            // Needs ntot, so it follows the initialisation. The first six coordinates keep their
            // values; the others get uneven values of at most 0.001.
            for (int k = 7; k <= bd.ntot; ++k) bd.qall(k) = 1.0e-3 * std::sin(0.1 * k);
            bd.qalldot(6) = 1.2;
            farray<aero_section_type, 1>& s = secs(b);
            s.allocate(nsec);
            for (int j = 1; j <= nsec; ++j) {
                // Cosine spacing, dense at both ends: j = 1 gives 0, j = 2 about 0.063 m and j =
                // 50 the full 61.5 m, with steps of about 1.97 m near mid-span. The first element
                // alone holds seven points.
                const double r = 61.5 * (1.0 - std::cos(3.141592653589793 * (j - 1) / (nsec - 1))) / 2.0;
                s(j).radius = r;
                // The points lie 0.3 off the element axis, so the force of 400 in y has a moment
                // of 0.3 * 400 = 120 about z, beside the 50 given directly.
                s(j).pos_b = vec3{0.3, 0.0, r};
                s(j).tsb = utils::imat3();
                s(j).tbs = utils::imat3();
                s(j).force_sec = vec3{100.0, 400.0, 0.0};
                s(j).moment_sec = vec3{0.0, 0.0, 50.0};
            }
            // A view of one body that points at the array element itself, not at a copy.
            vec_view_t<body_type> v;
            v.p = &bd;
            v.n = 1;
            gen_mbdy_link::genlink_create_link(links(b), s, bases(b), v, nelem + 1);
        }
    }
};

void BM_MotionTransfer(benchmark::State& state) {
    rotor_fixture f;
    for (auto _ : state)
        for (int b = 1; b <= nblades; ++b) gen_mbdy_link::genlink_update_input(f.links(b));
}
BENCHMARK(BM_MotionTransfer);

void BM_ForceTransfer(benchmark::State& state) {
    rotor_fixture f;
    // Run once, untimed, so that the motion transfer precedes the load transfer as in a full pass.
    // The loop does not clear qextall and so times the linker call alone.
    for (int b = 1; b <= nblades; ++b) gen_mbdy_link::genlink_update_input(f.links(b));
    for (auto _ : state)
        for (int b = 1; b <= nblades; ++b) gen_mbdy_link::genlink_update_distforce(f.links(b));
}
BENCHMARK(BM_ForceTransfer);

void BM_MotionAndForcePass(benchmark::State& state) {
    rotor_fixture f;
    for (auto _ : state)
        for (int b = 1; b <= nblades; ++b) {
            f.blades(b).qextall.fill(0.0);
            gen_mbdy_link::genlink_update_input(f.links(b));
            gen_mbdy_link::genlink_update_distforce(f.links(b));
        }
}
BENCHMARK(BM_MotionAndForcePass);

// The same pass after other work has taken the core's own caches (a sweep
// over 4 MB between passes, not timed), as in a time step, where the bodies,
// the aerodynamics and the solver run between two load transfers.
void BM_MotionAndForcePassAfterOtherWork(benchmark::State& state) {
    rotor_fixture f;
    std::vector<double> other(std::size_t{1} << 19, 1.0);
    double sum = 0.0;
    for (auto _ : state) {
        for (double& v : other) v += 1.0;
        benchmark::DoNotOptimize(other.data());
        const auto t0 = std::chrono::steady_clock::now();
        for (int b = 1; b <= nblades; ++b) {
            f.blades(b).qextall.fill(0.0);
            gen_mbdy_link::genlink_update_input(f.links(b));
            gen_mbdy_link::genlink_update_distforce(f.links(b));
        }
        // With UseManualTime each iteration must report its own time; the interval ends here, so
        // neither the sweep nor the sum counts.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        sum += f.blades(1).qextall(1);
    }
    benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_MotionAndForcePassAfterOtherWork)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
