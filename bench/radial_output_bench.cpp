// One two-exponential near-wake pass of a three-bladed rotor of 50 sections,
// straight and swept blade, and one due radial request of 20 columns on such
// a rotor, file written.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/aeroload/aeroload_induction_nearwake_sweep.h"
#include "model/aeroload/aeroload_output_at.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/dispatch/output_at.h"

namespace {

// Both constants set the array sizes of the two near-wake passes and the rotor of the radial
// request, so a change here shifts all three times.
constexpr int nblades = 3;
constexpr int nsec = 50;

// With 50 sections there are t = 49 trailing points and p = 48 control points per blade. That
// makes 49 * 48 * 3 = 7056 pairs for fx and fy, twice as many entries for the arrays holding two
// exponential terms, and 2 * 48 * 3 = 288 entries in w.
void BM_NearWake2ExpAxTan(benchmark::State& state) {
    const int t = nsec - 1, p = nsec - 2, b = nblades;
    std::vector<double> gam((t + 1) * b), ct(t * b, 0.99), st(t * b, 0.1), fx(t * p * b, 0.01), fy(t * p * b, 0.02);
    std::vector<double> xd(2 * t * p * b, 0.1), yd(2 * t * p * b, 0.2), xi(2 * t * p * b), yi(2 * t * p * b),
        w(2 * p * b);
    // The argument runs from 0 to 14.9 over the 150 entries, so the values vary from section to
    // section and change sign.
    for (std::size_t k = 0; k < gam.size(); ++k) gam[k] = std::sin(0.1 * static_cast<double>(k));
    for (auto _ : state) {
        // None of the arrays is reset between passes, so whatever a call leaves in xi, yi and w is
        // what the next one finds there.
        aeroload_induction_nearwake::cal_w_iter_2exp_ax_tan(b, t, p, gam.data(), ct.data(), st.data(), xd.data(),
                                                            fx.data(), yd.data(), fy.data(), xi.data(), yi.data(),
                                                            w.data());
        benchmark::DoNotOptimize(w.data());
    }
}
BENCHMARK(BM_NearWake2ExpAxTan);

// Sizes and fill values match the straight-blade pass; the one extra input is ratio, with 0.9 for
// each pair, so the two times can be compared directly.
void BM_NearWakeSweep2ExpAxTan(benchmark::State& state) {
    const int t = nsec - 1, p = nsec - 2, b = nblades;
    std::vector<double> gam((t + 1) * b), ct(t * b, 0.99), st(t * b, 0.1), fx(t * p * b, 0.01), fy(t * p * b, 0.02),
        ratio(t * p * b, 0.9);
    std::vector<double> xd(2 * t * p * b, 0.1), yd(2 * t * p * b, 0.2), xi(2 * t * p * b), yi(2 * t * p * b),
        w(2 * p * b);
    for (std::size_t k = 0; k < gam.size(); ++k) gam[k] = std::sin(0.1 * static_cast<double>(k));
    for (auto _ : state) {
        aeroload_induction_nearwake_sweep::cal_w_iter_2exp_ax_tan(b, t, p, gam.data(), ct.data(), st.data(),
                                                                  xd.data(), fx.data(), yd.data(), fy.data(),
                                                                  xi.data(), yi.data(), w.data(), ratio.data());
        benchmark::DoNotOptimize(w.data());
    }
}
BENCHMARK(BM_NearWakeSweep2ExpAxTan);

void BM_RadialRequest(benchmark::State& state) {
    global_vars::global_vars_init();
    // Set after the init call, which therefore cannot overwrite it.
    global_vars::global.deltat = 0.01;
    aeroload_typesnvars::new_rotor(aeroload_typesnvars::rotors_gl);
    aeroload_typesnvars::new_aeinp(aeroload_typesnvars::aeinps_gl);
    rotor_type& r = aeroload_typesnvars::rotors_gl->rotor(1);
    r.nblades = nblades;
    r.blade.allocate(nblades);
    for (int i = 1; i <= 3; ++i) r.tgr(i, i) = r.trg(i, i) = 1.0;
    for (int b = 1; b <= nblades; ++b) {
        rotor_blade_type& bl = r.blade(b);
        bl.nsec = nsec;
        bl.sec.allocate(nsec);
        // Blade frame turned by 2 b rad about the rotor axis (global y).
        const double psi = 2.0 * b;
        bl.base_link.tbase_t(1, 1) = std::cos(psi);
        bl.base_link.tbase_t(3, 1) = -std::sin(psi);
        bl.base_link.tbase_t(2, 2) = 1.0;
        bl.base_link.tbase_t(1, 3) = std::sin(psi);
        bl.base_link.tbase_t(3, 3) = std::cos(psi);
        // The inverse of a rotation is its transpose, so copying with swapped indices gives the
        // opposite transformation.
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) bl.base_link.tbase(i, j) = bl.base_link.tbase_t(j, i);
        for (int s = 1; s <= nsec; ++s) {
            aero_section_type& sec = bl.sec(s);
            sec.radius = 0.5 * (s - 1);
            for (int i = 1; i <= 3; ++i) sec.tsg(i, i) = sec.tgs(i, i) = 1.0;
            // Sections lie along global z at radii 0 to 24.5 in steps of 0.5, the same for every
            // blade; only the blade frames differ.
            sec.pos_g = vec3{0.0, 0.0, sec.radius};
            sec.force_sec = vec3{100.0 * s, 20.0 * s, 1.0};
        }
    }
    output_type o;
    o.at_kind = "aero";
    // Equal to the time passed to calc_output_at below, which makes the request due.
    o.at_time = 0.0;
    o.filename = (std::filesystem::temp_directory_path() / "radial_output_bench").string();
    // Twenty columns from 17 different keys, as int_force appears twice and int_moment three
    // times.
    const char* keys[] = {"alfa", "vrel", "cl", "cd", "lift", "drag", "int_force", "int_moment", "secforce",
                          "int_force", "int_moment", "position", "velocity", "induc", "windspeed", "secmoment",
                          "int_moment", "acceleration", "cm", "moment"};
    for (const char* k : keys) {
        genout_tools::inc_output_sensor(o, 1);
        // Fetched only after the list has grown, when nsensor points at the new last entry.
        sensor_type& s = o.sensor(o.nsensor);
        s.words(1) = k;
        s.params(1) = 1.0;
        s.params(2) = 2.0;
        s.params(3) = 4.0;
        s.params(4) = 1.0;
    }
    output_at_list_type list;
    genout_tools::inc_output_at(list);
    // The list needs its first entry before this assignment; o stays in use for its filename.
    list.out(1) = o;
    for (auto _ : state) output_at::calc_output_at(list, 0.0);
    // The request's filename has no extension, so .dat is added here. Removal comes after the loop
    // and is not timed.
    std::filesystem::remove(o.filename + ".dat");
    delete aeroload_typesnvars::rotors_gl;
    delete aeroload_typesnvars::aeinps_gl;
    // Clearing the pointers after the delete means that a repeated entry of this function does not
    // start from dangling ones.
    aeroload_typesnvars::rotors_gl = nullptr;
    aeroload_typesnvars::aeinps_gl = nullptr;
}
BENCHMARK(BM_RadialRequest);

}  // namespace

BENCHMARK_MAIN();
