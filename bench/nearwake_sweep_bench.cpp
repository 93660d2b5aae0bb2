// Time of one pass of the swept-blade near-wake workers over every pair of
// trailing point and control point of a three-bladed rotor with 19 sections
// per blade: the two-term decay factors, the curved bound vortex, the
// relaxation with its residual and the influence coefficients of the first
// two trailed layers (stand-in fit tables); and of one swept-blade update
// step with its geometry set-up; beside one BEM update of a rotor of the
// same size.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench/rotor_bench_support.h"
#include "model/aeroload/aeroload_calcforces.h"
#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_induction_nearwake_sweep.h"
#include "model/aeroload/aeroload_typesnvars.h"
#include "model/general/global_vars.h"

namespace {

namespace sw = aeroload_induction_nearwake_sweep;
constexpr int nb = 3, nsec = 19, ncp = nsec - 2, ntp = nsec - 1;
constexpr double pi = 3.141592653589793;

// The rotor of the BEM benchmark without its cone and with a plain sin 2a lift
// curve, 19 sections per blade, its BEM grid set up.
void straight_bem_rotor(rotor_type& rotor, aeinp_type& aeinp) {
    rotor = rotor_type{};
    rotor.name = "rotor1";
    rotor.nblades = nb;
    rotor.blade.allocate(nb);
    for (int i = 1; i <= 3; ++i) rotor.tgr(i, i) = rotor.trg(i, i) = 1.0;
    rotor.radius = 63.0;
    rotor.omega_r(2) = 1.2;
    rotor.dyn_induc = std::make_shared<induction_state_type>();
    for (int b = 1; b <= nb; ++b) {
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
            sec.tsg(2, 2) = 1.0;
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) sec.tgs(i, j) = sec.tsg(j, i);
            auto p = std::make_shared<profdata_type>();
            p->chord = 4.5 - 3.0 * r / 63.0;
            p->cl.allocate(p->nalfa);
            p->cd.allocate(p->nalfa);
            p->cm.allocate(p->nalfa);
            for (int k = 1; k <= p->nalfa; ++k) {
                const double a = (k - 1) * p->dalfa - pi;
                p->cl(k) = std::sin(2.0 * a);
                p->cd(k) = 0.01 + std::sin(a) * std::sin(a);
            }
            sec.profdata = p;
        }
        // The blade's frame is that of its root section: spanwise axis radial.
        bl.base_link.tbase_t = bl.sec(1).tsg;
        bl.base_link.tbase = bl.sec(1).tgs;
    }
    aeinp = aeinp_type{};
    aeinp.induction_method = 1;
    aeinp.nazi = 16;
    bench_support::bem_grid_in_wind(rotor, aeinp);
}

void BM_BemUpdateStep(benchmark::State& state) {
    global_vars::global_vars_init();
    global_vars::global.deltat = 0.02;
    global_vars::global.time = 20.0;
    rotor_type rotor;
    aeinp_type aeinp;
    straight_bem_rotor(rotor, aeinp);
    for (auto _ : state) {
        global_vars::global.time += global_vars::global.deltat;
        vec3 vinf{0.5, 10.0, 0.0};
        aeroload_induction_bem::get_induction_bem_update(rotor, aeinp, true, vinf);
        benchmark::DoNotOptimize(rotor.blade(2).sec(10).induc_g(2));
    }
}
BENCHMARK(BM_BemUpdateStep)->Unit(benchmark::kMicrosecond);

void BM_SweepWorkersOnePass(benchmark::State& state) {
    const std::size_t pairs = static_cast<std::size_t>(ntp * ncp * nb);
    std::vector<double> beta(ntp * nb), phi(pairs), dx(pairs), dy(pairs), xw(2 * pairs), yw(2 * pairs),
        xd(2 * pairs), yd(2 * pairs), fx(pairs), fy(pairs), bx(ncp * ncp * nb), by(ncp * ncp * nb),
        bz(ncp * ncp * nb), gammael((ntp + 1) * nb), wb(3 * ncp * nb), w(2 * ncp * nb), wi(2 * ncp * nb),
        a7(7 * pairs);
    for (std::size_t e = 0; e < pairs; ++e) {
        phi[e] = 0.5 + 0.001 * e;
        dx[e] = 0.1;
        dy[e] = 0.02;
        xw[e] = xw[e + pairs] = 0.3;
        yw[e] = yw[e + pairs] = -0.1;
    }
    for (std::size_t e = 0; e < beta.size(); ++e) beta[e] = 0.02 + 0.001 * e;
    for (std::size_t e = 0; e < bx.size(); ++e) bx[e] = by[e] = bz[e] = 0.01;
    for (std::size_t e = 0; e < gammael.size(); ++e) gammael[e] = 10.0;
    inf_coeff_data_type d;
    for (int t = 1; t <= 5; ++t)
        for (double& v : d.table(t)) v = 0.01 * t;
    double res = 0.0;
    for (auto _ : state) {
        sw::cal_xw_yw_dec_facxy(nb, ntp, ncp, beta.data(), phi.data(), dx.data(), dy.data(), xw.data(), yw.data(),
                                xd.data(), yd.data(), fx.data(), fy.data());
        sw::cal_w_bound_3d(nb, ntp, ncp, bx.data(), by.data(), bz.data(), gammael.data(), wb.data());
        for (std::size_t e = 0; e < wi.size(); ++e) wi[e] = 1.0 + 0.01 * e;
        sw::cal_resmax(nb, ncp, 0.3, w.data(), wi.data(), res);
        for (std::size_t p = 0; p < pairs; ++p)
            sw::cal_first_two_layers_inf_coeff_trans(d.table(1 + static_cast<int>(p % 5)).data(), 0.3, -0.2,
                                                     a7.data() + 7 * p);
        benchmark::DoNotOptimize(res);
        benchmark::DoNotOptimize(a7.data());
    }
}
BENCHMARK(BM_SweepWorkersOnePass)->Unit(benchmark::kMicrosecond);

void BM_SweptUpdateWithGeometrySetUp(benchmark::State& state) {
    global_vars::global_vars_init();
    global_vars::global.deltat = 0.02;
    global_vars::global.time = 20.0;
    rotor_type rotor;
    aeinp_type aeinp;
    straight_bem_rotor(rotor, aeinp);
    aeinp.induction_method = 2;
    aeinp.nw_sweep = true;
    // Stand-in fit tables: every table zero, so that the convection
    // correction of the fit is 1.
    inf_coeff_data_type d;
    for (int t = 1; t <= 5; ++t) d.given(t).fill(true);
    sw::get_induction_nearwake_sweep_init(rotor, d);
    vec3 vinf{0.5, 10.0, 0.0};
    aeroload_induction_bem::get_induction_bem_update(rotor, aeinp, true, vinf);
    aeroload_calcforces::calc_alfavrel(rotor);
    nearwake_sweep_state_type& s = *rotor.dyn_induc->nearwake_sweep;
    sw::get_induction_nearwake_sweep_update(rotor, aeinp, true);
    for (auto _ : state) {
        global_vars::global.time += global_vars::global.deltat;
        s.r_tip_old.fill(0.0);
        sw::get_induction_nearwake_sweep_update(rotor, aeinp, true);
        benchmark::DoNotOptimize(rotor.blade(2).sec(10).induc_nw_g(2));
    }
}
BENCHMARK(BM_SweptUpdateWithGeometrySetUp)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
