// A blade-sized flexible body for the body and element benchmarks: 45 beam
// elements over 61.5 m with fully populated section stiffness, spinning about
// its frame axis.
#pragma once

#include <cmath>
#include <string>

#include "model/modules/body.h"
#include "model/modules/timoshenko.h"

namespace bench_support {

constexpr int blade_elements = 45;

// With cg_offset the elements' centres of gravity lie off the beam axis.
inline void blade_body(body_type& b, bool cg_offset = false, const std::string& name = "blade") {
    timoshenko::init_stiff_damp();
    b = body_type{};
    b.name = name;
    b.nelem = blade_elements;
    b.damping_type = "kbw";
    b.elem.allocate(blade_elements);
    const double len = 61.5 / blade_elements;
    for (int e = 1; e <= blade_elements; ++e) {
        body_element_type& el = b.elem(e);
        element_section_type& s = el.section;
        // Mass and stiffness falling off towards the tip.
        const double f = 1.0 - 0.8 * (e - 1) / static_cast<double>(blade_elements);
        s.m = 600.0 * f;
        s.ri_x = 0.5 * f;
        s.ri_y = 0.3 * f;
        s.k11 = 2.0e9 * f;
        s.k22 = 2.0e9 * f;
        s.k33 = 1.0e10 * f;
        s.k44 = 1.8e10 * f * f;
        s.k55 = 6.0e9 * f * f;
        s.k66 = 1.0e9 * f * f;
        s.k45 = 1.0e8 * f * f;
        if (cg_offset) {
            s.x_cg = 0.05 * f;
            s.y_cg = -0.02 * f;
        }
        s.fpm_flag = 1.0;
        for (int k = 1; k <= 3; ++k) {
            s.coefdp(1, k) = 0.0;
            s.coefdp(2, k) = 1.0e-3;
        }
        element_geometry_type& g = el.geometry;
        g.l = len;
        g.r1 = vec3{0.0, 0.0, (e - 1) * len};
        g.r12 = vec3{0.0, 0.0, len};
        const double twist = 0.2 * (1.0 - (e - 0.5) / blade_elements);
        g.local_vec = mat33{std::cos(twist), std::sin(twist), 0.0, -std::sin(twist), std::cos(twist), 0.0,
                            0.0, 0.0, 1.0};
    }
    body::body_initialise(b);
    b.qalldot(6) = 1.27;  // rotor speed about the frame axis
    body::body_transformations_t(b, false);
}

}  // namespace bench_support
