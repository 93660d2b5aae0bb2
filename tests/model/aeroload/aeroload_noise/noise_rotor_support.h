// A small rotor for the noise tests, and the noise state set back to its
// starting values between tests.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <memory>

#include "model/aeroload/aeroload_noise/aeroload_noise.h"
#include "model/aeroload/aeroload_noise/inflow_turb_noise_amiet_model.h"
#include "model/aeroload/aeroload_noise/loading_thickness_noise_model.h"
#include "model/aeroload/aeroload_noise/stall_noise_model.h"
#include "model/aeroload/aeroload_noise/trailing_edge_noise_model.h"

namespace noise_rotor {

using aeroload_noise::tanid;
using aeroload_noise::tanod;

// A rotor with the given section counts; section k of blade b sits at
// (b, k, -90) with free wind (3, 4, 0) and angle of attack 0.1 rad.
inline rotor_type make_rotor(std::initializer_list<int> nsec) {
    rotor_type r;
    r.nblades = static_cast<int>(nsec.size());
    r.blade.allocate(r.nblades);
    int b = 0;
    for (int n : nsec) {
        rotor_blade_type& bl = r.blade(++b);
        bl.nsec = n;
        bl.sec.allocate(n);
        for (int k = 1; k <= n; ++k) {
            aero_section_type& s = bl.sec(k);
            s.radius = 10.0 * k;
            s.alfa = 0.1;
            s.cl = 1.1;
            s.cd = 0.01 * k;
            s.pos_g = vec3{double(b), double(k), -90.0};
            s.vel_g = vec3{0.0, -5.0 * k, 0.0};
            s.wsp_g = vec3{3.0, 4.0, 0.0};
            s.induc_g = vec3{-1.0, 0.0, 0.5};
            for (int c = 1; c <= 3; ++c)
                for (int d = 1; d <= 3; ++d) s.tgs(c, d) = 10.0 * c + d;
            s.profdata = std::make_shared<profdata_type>();
            s.profdata->chord = 3.0 - 0.1 * k;
            s.profdata->thickness = 24.0 + k;
        }
    }
    return r;
}

// The snapshot set up for a rotor the way the set-up does it.
inline void set_counts(const rotor_type& r) {
    tanod.nblades = tanod.nblades_orig = r.nblades;
    tanod.nscts.allocate(r.nblades);
    tanod.nscts_max = 0;
    for (int b = 1; b <= r.nblades; ++b) {
        tanod.nscts(b) = r.blade(b).nsec;
        tanod.nscts_max = std::max(tanod.nscts_max, tanod.nscts(b));
    }
    aeroload_noise::alloc_dealloc_tk2data(tanod.nblades, tanod.nscts_max, true);
}

// Every noise variable back to its value at load.
inline void reset_noise() {
    namespace an = aeroload_noise;
    an::tanid = an::noise_input_type{};
    an::tanod = an::noise_state_type{};
    an::aeroload_noise_init = false;
    an::aeroload_noise_stop_postproc = false;
    an::io_store = 0;
    an::nobsl = 0;
    an::nprf = 0;
    an::ny = 1;
    an::wriosp = an::wrioav = an::wriolt = false;
    an::first_lt_calc = true;
    for (farray<int, 1>* a : {&an::ioal, &an::ioti, &an::iote, &an::iost, &an::iotp, &an::ioaf, &an::ioav, &an::ioaz, &an::iolt})
        a->deallocate();
    an::alloc_dealloc_noise(0, 0, 0, false);
    an::plt_rotor.deallocate();
    an::plt_blade.deallocate();
    an::pac_load_sct.deallocate();
    an::pac_thick_sct.deallocate();
    an::xyprof.deallocate();
    an::cpload.deallocate();
    for (farray<double, 2>* a : {&an::yd, &an::uy, &an::kine, &an::epsi}) a->deallocate();
    for (farray<double, 1>* a : {&an::xobsl, &an::yobsl, &an::zobsl, &an::xobsh, &an::yobsh, &an::zobsh}) a->deallocate();
    trailing_edge_noise_model::te_noise_dealloc();
    stall_noise_model::stall_noise_dealloc();
    loading_thickness_noise_model::lt_noise_dealloc();
    // The noise step's own state.
    an::iter_wait_1it = true;
    an::last_calc_timer = -1e99;
    an::timer = 0.0;
    an::sect = an::noise_section_type{};
    an::turb = an::noise_turbulence_type{};
    an::blst = an::noise_boundary_layer_type{};
    an::itenoisemod = 0;
    an::istnoisemod = an::itpnoisemod = an::itab = 1;
    an::xserfact.deallocate();
    an::npmx = 0;
    an::ratio_nbsectors = 1.0;
    an::spl_avg.deallocate();
    an::spla_avg.deallocate();
    an::as_dspan.deallocate();
    an::rpm_cnt = -1;
    an::rpm = an::rtip = 0.0;
    an::yd.deallocate();
    an::uy.deallocate();
    an::kine.deallocate();
    an::epsi.deallocate();
    inflow_turb_noise_amiet_model::rotate_turbmat_in_amiet = false;
    inflow_turb_noise_amiet_model::rotmat_turbmat_in_amiet = mat33{};
    trailing_edge_noise_model::lwrt_in_te_noise_model = false;
}

}  // namespace noise_rotor
