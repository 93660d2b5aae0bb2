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
inline void reset_noise() { aeroload_noise::reset_state(); }

}  // namespace noise_rotor
