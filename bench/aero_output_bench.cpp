// One evaluation of about 300 "aero" channels of the built families on a
// three-bladed rotor of 50 sections per blade with a BEM grid, beside the
// evaluation of the same channels through the multi-rotor ("aero_mr")
// group on the same rotor. The ratio is reported at the end; nothing is
// asserted.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_output.h"
#include "model/aeroload/aeroload_output_mr.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"
#include "model/genout/genout_tools.h"
#include "model/genout/genout_typesnvars.h"

namespace {

struct line {
    const char* kw;
    std::vector<double> p;
};

// The sensor lines, each at the radii 5, 15, ..., 45 m where they take one.
std::vector<line> lines() {
    std::vector<line> out;
    for (double r = 5.0; r < 50.0; r += 10.0)
        for (int b = 1; b <= 3; ++b) {
            for (const char* kw : {"vrel", "alfa", "cl", "cd", "lift", "drag", "inflow_angle", "gamma"})
                out.push_back({kw, {double(b), r}});
            for (int k = 1; k <= 3; ++k) {
                out.push_back({"secforce", {double(b), double(k), r, 4}});
                out.push_back({"induc", {4, double(b), double(k), r}});
                out.push_back({"velocity", {3, double(b), double(k), r}});
                out.push_back({"int_force", {3, double(b), double(k), r}});
            }
        }
    for (const char* kw : {"omega", "torque", "power", "thrust"}) out.push_back({kw, {}});
    return out;
}

void build_rotor() {
    global_vars::global_vars_init();
    aeroload_typesnvars::new_rotor(aeroload_typesnvars::rotors_gl);
    aeroload_typesnvars::new_aeinp(aeroload_typesnvars::aeinps_gl);
    rotor_type& r = aeroload_typesnvars::rotors_gl->rotor(1);
    r.name = "rotor1";
    aeroload_typesnvars::aeinps_gl->aeinp(1).name = "rotor1";
    r.nblades = 3;
    r.blade.allocate(3);
    r.tgr = mat33{1, 0, 0, 0, 1, 0, 0, 0, 1};
    r.trg = r.tgr;
    r.omega_r = vec3{0.0, 1.2, 0.0};
    for (int b = 1; b <= 3; ++b) {
        rotor_blade_type& bl = r.blade(b);
        const double psi = 2.0943951023931953 * (b - 1);
        bl.base_link.tbase_t = mat33{std::cos(psi), 0, -std::sin(psi), 0, 1, 0, std::sin(psi), 0, std::cos(psi)};
        bl.base_link.tbase = mat33{std::cos(psi), 0, std::sin(psi), 0, 1, 0, -std::sin(psi), 0, std::cos(psi)};
        bl.nsec = 50;
        bl.sec.allocate(50);
        for (int k = 1; k <= 50; ++k) {
            aero_section_type& s = bl.sec(k);
            s.radius = k;
            s.pos_g = vec3{std::sin(psi) * (k + 2.0), 0.0, std::cos(psi) * (k + 2.0)};
            s.tsg = bl.base_link.tbase_t;
            s.tgs = bl.base_link.tbase;
            s.force_sec = vec3{100.0 * k, 20.0 * k, 0.0};
            s.vel_g = vec3{1.2 * (k + 2.0), 0.0, 0.0};
            s.vrel = 10.0 + k;
            s.lift = 100.0 * k;
        }
    }
    r.dyn_induc = std::make_shared<induction_state_type>();
    r.dyn_induc->bem = std::make_shared<bem_state_type>();
}

output_type& object(bool multi) {
    static output_type single, mr;
    static bool ready = false;
    if (!ready) {
        build_rotor();
        for (output_type* o : {&single, &mr}) {
            o->data_format = "none";
            for (const line& l : lines()) {
                genout_tools::inc_output_sensor(*o, 1);
                sensor_type& s = o->sensor(o->nsensor);
                s.words(1) = o == &single ? "aero" : "aero_mr";
                s.words(2) = l.kw;
                s.words(3) = "rotor1";
                for (std::size_t k = 0; k < l.p.size(); ++k) s.params(static_cast<int>(k) + 1) = l.p[k];
            }
        }
        ready = true;
    }
    return multi ? mr : single;
}

void evaluate_single() {
    aeroload_output::aero_calc_output(aeroload_typesnvars::rotors_gl, aeroload_typesnvars::aeinps_gl, " ",
                                      object(false));
}
void evaluate_multi() { aeroload_output_mr::aero_calc_output_mr(" ", object(true)); }

void BM_aero_calc_output(benchmark::State& state) {
    object(false);
    for (auto _ : state) evaluate_single();
    state.counters["channels"] = object(false).nsensor;
}
void BM_aero_calc_output_mr(benchmark::State& state) {
    object(true);
    for (auto _ : state) evaluate_multi();
}
BENCHMARK(BM_aero_calc_output)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_aero_calc_output_mr)->Unit(benchmark::kMicrosecond);

template <class F>
double seconds(F f, int reps) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double single = seconds(evaluate_single, 200);
    const double multi = seconds(evaluate_multi, 200);
    std::printf("channels: %d\n", object(false).nsensor);
    std::printf("aero evaluation / aero_mr evaluation of the same channels: %.3f\n", single / multi);
    std::fflush(stdout);
    benchmark::Shutdown();
    return 0;
}
