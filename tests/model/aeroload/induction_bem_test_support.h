// A small rotor for the BEM induction tests: straight blades in the rotor
// plane of a rotor whose non-rotating frame is the global frame (rotor axis
// along global y), sections whose chord axis lies along the rotor axis and
// whose profile has cl = 0 and cd = 1 at every angle. Blown axially at U with
// the sections at rest, a section then sees vrel = U, its force coefficient
// lies along the rotor axis, and the local thrust coefficient of ring i is
// B c_i / (2 pi r_i) exactly.
#pragma once

#include <cmath>
#include <memory>
#include <vector>

#include "model/aeroload/aeroload_induction_bem.h"
#include "model/aeroload/aeroload_typesnvars.h"

namespace bem_test {

inline std::shared_ptr<profdata_type> drag_profile(double chord) {
    auto p = std::make_shared<profdata_type>();
    p->chord = chord;
    p->cl.allocate(p->nalfa);
    p->cd.allocate(p->nalfa);
    p->cm.allocate(p->nalfa);
    p->cl.fill(0.0);
    p->cd.fill(1.0);
    p->cm.fill(0.0);
    return p;
}

// Blade b at the azimuth azi(b) (rad, from the rotor frame's third axis
// towards its first), sections at the in-plane radii r with chords c.
inline rotor_type straight_rotor(const std::vector<double>& azi, const std::vector<double>& r,
                                 const std::vector<double>& c, double radius) {
    rotor_type rotor;
    rotor.name = "rotor1";
    rotor.nblades = static_cast<int>(azi.size());
    rotor.blade.allocate(rotor.nblades);
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            rotor.tgr(i, j) = i == j ? 1.0 : 0.0;
            rotor.trg(i, j) = i == j ? 1.0 : 0.0;
        }
    rotor.radius = radius;
    rotor.dyn_induc = std::make_shared<induction_state_type>();
    for (int b = 1; b <= rotor.nblades; ++b) {
        const double psi = azi[static_cast<std::size_t>(b - 1)];
        const vec3 radial{std::sin(psi), 0.0, std::cos(psi)};
        const vec3 tang{std::cos(psi), 0.0, -std::sin(psi)};
        rotor_blade_type& bl = rotor.blade(b);
        bl.nsec = static_cast<int>(r.size());
        bl.sec.allocate(bl.nsec);
        for (int s = 1; s <= bl.nsec; ++s) {
            aero_section_type& sec = bl.sec(s);
            const double rs = r[static_cast<std::size_t>(s - 1)];
            for (int k = 1; k <= 3; ++k) sec.pos_g(k) = rs * radial(k);
            // Columns: chord axis (rotor axis), second axis, spanwise axis.
            const vec3 e2{0.0, 1.0, 0.0};
            for (int k = 1; k <= 3; ++k) {
                sec.tsg(k, 1) = e2(k);
                sec.tsg(k, 2) = -tang(k);
                sec.tsg(k, 3) = radial(k);
            }
            for (int i = 1; i <= 3; ++i)
                for (int j = 1; j <= 3; ++j) sec.tgs(i, j) = sec.tsg(j, i);
            sec.profdata = drag_profile(c[static_cast<std::size_t>(s - 1)]);
        }
        // The blade's frame is that of its sections: its spanwise axis, radial, gives its azimuth.
        bl.base_link.tbase_t = bl.sec(1).tsg;
        bl.base_link.tbase = bl.sec(1).tgs;
    }
    return rotor;
}

// The free wind U along the rotor axis at every grid point, as the rotor's
// free-wind step leaves it.
inline void axial_wind(rotor_type& rotor, double u) {
    bem_state_type& bem = *rotor.dyn_induc->bem;
    for (bem_grid_point_type& g : bem.grid) {
        g.vfree_gl = vec3{0.0, u, 0.0};
        g.wsp_loc = std::max(std::abs(u), 0.01);
    }
}

}  // namespace bem_test
