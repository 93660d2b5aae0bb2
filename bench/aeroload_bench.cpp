// Times of the rotor aerodynamics of a three-bladed rotor of 50 sections per
// blade on the example turbine's blade-layout and profile-coefficient files:
// the profile data of every section (3601-angle tables), and one load
// evaluation of the rotor without induction (section free winds, angles of
// attack, static coefficients and section forces).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>

#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_calls.h"
#include "model/aeroload/aeroload_tools.h"
#include "model/general/global_vars.h"
#include "model/windturb/windturb_calls.h"
#include "model/windturb/windturb_typesnvars.h"

namespace {

constexpr int nblades = 3;
constexpr int nsec = 50;
const std::string data = std::string(TARVIK_SOURCE_DIR) + "/examples/nrel5mw/data/";

aeinp_type rotor_input() {
    aeinp_type in;
    in.name = "rotor";
    in.ae_filename = data + "nrel5mw_ae.dat";
    in.pc_filename = data + "nrel5mw_pc.dat";
    in.induction_method = 0;
    in.aerocalc_method = 1;
    return in;
}

// Blades of 61.5 m in the rotor plane, 120 degrees apart, sections cosine spaced.
rotor_type three_blades() {
    const double pi = global_vars::global.pi;
    rotor_type r;
    r.nblades = nblades;
    r.blade.allocate(nblades);
    for (int i = 1; i <= 3; ++i) r.tgr(i, i) = r.trg(i, i) = 1.0;
    r.center_g = vec3{0.0, 0.0, -90.0};
    for (int b = 1; b <= nblades; ++b) {
        rotor_blade_type& bl = r.blade(b);
        bl.ae_set = 1;
        bl.nsec = nsec;
        bl.sec.allocate(nsec);
        const double psi = 2.0 * pi * (b - 1) / nblades;
        for (int k = 1; k <= nsec; ++k) {
            aero_section_type& s = bl.sec(k);
            s.radius = 61.5 * (1.0 - std::cos(pi * (k - 1) / (nsec - 1))) / 2.0;
            const double rr = 1.5 + s.radius;
            s.pos_g = vec3{rr * std::sin(psi), 0.0, -90.0 - rr * std::cos(psi)};
            // Chord along x, span along the blade.
            s.tsg(1, 1) = 1.0;
            s.tsg(3, 2) = std::cos(psi);
            s.tsg(1, 2) = 0.0;
            s.tsg(2, 3) = 1.0;
            s.tgs = s.tsg;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) s.tgs(i, j) = s.tsg(j, i);
            s.vel_g = vec3{-1.2 * rr * std::cos(psi), 0.0, -1.2 * rr * std::sin(psi)};
        }
    }
    return r;
}

void BM_ProfileDataOfTheRotor(benchmark::State& state) {
    global_vars::global_vars_init();
    aeinp_type in = rotor_input();
    for (auto _ : state) {
        rotor_type r = three_blades();
        ae_data_type ae;
        aeroload_tools::read_ae_data_from_file(ae, in.ae_filename);
        aeroload_calcforces::get_aeroloads_normal_init(r, in, ae);
        benchmark::DoNotOptimize(r.blade(3).sec(nsec).profdata->cl(1801));
    }
}
BENCHMARK(BM_ProfileDataOfTheRotor)->Unit(benchmark::kMillisecond);

void BM_LoadEvaluationWithoutInduction(benchmark::State& state) {
    global_vars::global_vars_init();
    windturb_typesnvars::gwsd.wsp = 11.4;
    windturb_typesnvars::gwsd.shear_format = 1;
    windturb_typesnvars::gwsd.density = 1.225;
    windturb_calls::make_trans_matrices(0.0, 0.0, 0.0, windturb_typesnvars::gwv.wind_to_global,
                                        windturb_typesnvars::gwv.global_to_wind);
    aeinp_type in = rotor_input();
    rotor_type r = three_blades();
    ae_data_type ae;
    aeroload_tools::read_ae_data_from_file(ae, in.ae_filename);
    aeroload_calcforces::get_aeroloads_normal_init(r, in, ae);
    r.post_init_done = true;
    for (auto _ : state) {
        aeroload_calls::get_aeroload(r, in, true, false);
        benchmark::DoNotOptimize(r.blade(2).sec(30).force_sec(2));
    }
}
BENCHMARK(BM_LoadEvaluationWithoutInduction)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
