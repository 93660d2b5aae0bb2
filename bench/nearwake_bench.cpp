// Time of one update step of the near-wake induction of a three-bladed rotor
// of radius 63 m with 19 aerodynamic sections per blade (tangential
// induction on, the decay parameters in every pass), with one and with two
// decay functions, with and without a geometry refresh, beside one BEM
// update of the same rotor. The counter "passes" is the mean number of
// iterations of a step.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_induction_nearwake.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"

namespace {

constexpr int nsec = 19;
constexpr double pi = 3.141592653589793;

std::shared_ptr<profdata_type> lifting_profile(double chord) {
    auto p = std::make_shared<profdata_type>();
    p->chord = chord;
    p->cl.allocate(p->nalfa);
    p->cd.allocate(p->nalfa);
    p->cm.allocate(p->nalfa);
    for (int k = 1; k <= p->nalfa; ++k) {
        const double a = (k - 1) * p->dalfa - pi;
        p->cl(k) = std::sin(2.0 * a) * (std::abs(a) < 0.2 ? 5.0 : 1.0);
        p->cd(k) = 0.01 + std::sin(a) * std::sin(a);
        p->cm(k) = 0.0;
    }
    return p;
}

void build(rotor_type& rotor, aeinp_type& aeinp) {
    rotor = rotor_type{};
    rotor.name = "rotor1";
    rotor.nblades = 3;
    rotor.blade.allocate(3);
    for (int i = 1; i <= 3; ++i) rotor.tgr(i, i) = rotor.trg(i, i) = 1.0;
    rotor.radius = 63.0;
    rotor.omega_r(2) = 1.2;
    rotor.dyn_induc = std::make_shared<induction_state_type>();
    const double cone = 0.05;
    for (int b = 1; b <= 3; ++b) {
        const double psi = 2.0 * pi * (b - 1) / 3.0;
        const vec3 radial{std::sin(psi), 0.0, std::cos(psi)};
        const vec3 tang{std::cos(psi), 0.0, -std::sin(psi)};
        rotor_blade_type& bl = rotor.blade(b);
        bl.nsec = nsec;
        bl.sec.allocate(nsec);
        for (int s = 1; s <= nsec; ++s) {
            aero_section_type& sec = bl.sec(s);
            const double r = 1.5 + 61.5 * (1.0 - std::cos(pi * (s - 1) / (nsec - 1))) / 2.0;
            for (int k = 1; k <= 3; ++k) {
                sec.pos_g(k) = r * radial(k);
                sec.tsg(k, 1) = tang(k);
                sec.tsg(k, 3) = radial(k);
                sec.vel_g(k) = -1.2 * r * tang(k);
            }
            sec.pos_g(2) = -cone * r;
            sec.tsg(2, 2) = 1.0;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) sec.tgs(i, j) = sec.tsg(j, i);
            sec.profdata = lifting_profile(4.5 - 3.0 * r / 63.0);
        }
        bl.pos_root = bl.sec(1).pos_g;
    }
    aeinp = aeinp_type{};
    aeinp.induction_method = 2;
    aeinp.tiploss_method = 0;
    aeinp.nazi = 16;
    aeroload_induction_bem::get_induction_bem_init(rotor, aeinp);
    aeroload_induction_bem::get_induction_bem_post_init(rotor, aeinp);
    for (bem_grid_point_type& g : rotor.dyn_induc->bem->grid) {
        g.vfree_gl = vec3{0.5, 10.0, 0.0};
        g.wsp_loc = std::sqrt(100.25);
    }
}

// The rotor after one BEM update and one near-wake step.
void prepare(rotor_type& rotor, aeinp_type& aeinp, int one_function) {
    global_vars::global_vars_init();
    global_vars::global.deltat = 0.02;
    global_vars::global.time = 20.0;
    global_vars::global.log_nsteps = 2;
    global_vars::global.log_counter = 1;
    build(rotor, aeinp);
    aeinp.only_one_nw_function = one_function;
    aeinp.fast_nwm = 0;
    aeinp.nw_log_output = 1;
    aeroload_induction_nearwake::get_induction_nearwake_init(rotor);
    vec3 vinf{0.5, 10.0, 0.0};
    aeroload_induction_bem::get_induction_bem_update(rotor, aeinp, true, vinf);
    aeroload_calcforces::calc_alfavrel(rotor);
    aeroload_induction_nearwake::get_induction_nearwake_update(rotor, aeinp, true);
    rotor.dyn_induc->nearwake->iter_sum = 0.0;
}

void BM_BemUpdateStep(benchmark::State& state) {
    rotor_type rotor;
    aeinp_type aeinp;
    prepare(rotor, aeinp, 1);
    for (auto _ : state) {
        global_vars::global.time += global_vars::global.deltat;
        vec3 vinf{0.5, 10.0, 0.0};
        aeroload_induction_bem::get_induction_bem_update(rotor, aeinp, true, vinf);
        benchmark::DoNotOptimize(rotor.blade(2).sec(10).induc_g(2));
    }
}
BENCHMARK(BM_BemUpdateStep)->Unit(benchmark::kMicrosecond);

// Argument 0: one decay function (1) or two (0); argument 1: geometry refresh in every step.
void BM_NearwakeUpdateStep(benchmark::State& state) {
    rotor_type rotor;
    aeinp_type aeinp;
    prepare(rotor, aeinp, static_cast<int>(state.range(0)));
    nearwake_type& nw = *rotor.dyn_induc->nearwake;
    const bool refresh = state.range(1) != 0;
    for (auto _ : state) {
        global_vars::global.time += global_vars::global.deltat;
        if (refresh) nw.r_rotor_last = 0.0;
        aeroload_induction_nearwake::get_induction_nearwake_update(rotor, aeinp, true);
        benchmark::DoNotOptimize(rotor.blade(2).sec(10).induc_nw_g(2));
    }
    state.counters["passes"] = nw.iter_sum / static_cast<double>(state.iterations());
}
BENCHMARK(BM_NearwakeUpdateStep)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
