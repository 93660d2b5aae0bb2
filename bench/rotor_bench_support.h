// The rotor of the induction benchmarks: three blades of radius 63 m coned
// upwind, turning at 1.2 rad/s about the global y axis in a slightly skewed
// wind, with the BEM polar grid set up.
#pragma once

#include <cmath>
#include <memory>

#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_induction_bem_types.h"
#include "model/aeroload/aeroload_typesnvars.h"

namespace bench_support {

// A lift curve sin 2a, five times steeper within 0.2 rad of zero incidence;
// drag 0.01 + sin^2 a, no moment.
inline std::shared_ptr<profdata_type> lifting_profile(double chord) {
    constexpr double pi = 3.141592653589793;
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

// The three blades with nsec sections each, spaced closer at root and tip
// from 1.5 m to 63 m, coned upwind by 0.05 rad, chord 4.5 m at the centre
// falling linearly with the radius; the induction state empty.
inline void coned_rotor(rotor_type& rotor, int nsec) {
    constexpr double pi = 3.141592653589793;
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
        // The blade's frame is that of its root section: spanwise axis radial.
        bl.base_link.tbase_t = bl.sec(1).tsg;
        bl.base_link.tbase = bl.sec(1).tgs;
    }
}

// The BEM induction of the rotor set up for the input, every point of its
// polar grid in the free wind (0.5, 10, 0) m/s.
inline void bem_grid_in_wind(rotor_type& rotor, aeinp_type& aeinp) {
    aeroload_induction_bem::get_induction_bem_init(rotor, aeinp);
    aeroload_induction_bem::get_induction_bem_post_init(rotor, aeinp);
    for (bem_grid_point_type& g : rotor.dyn_induc->bem->grid) {
        g.vfree_gl = vec3{0.5, 10.0, 0.0};
        g.wsp_loc = std::sqrt(100.25);
    }
}

}  // namespace bench_support
