// Sections and small checks shared by the tests of the beam elements.
#pragma once

#include <algorithm>
#include <cmath>

#include "model/topologi/topologi_timoschenko_types.h"

namespace timoshenko_test {

// A steel-like classic section with distinct properties in both bending
// planes and shear correction factors below one.
inline element_section_type classic_section() {
    element_section_type s;
    s.emod = 2.1e11;
    s.gmod = 8.1e10;
    s.ix = 3.0e-4;
    s.iy = 5.0e-4;
    s.iz = 6.0e-4;
    s.kx = 0.6;
    s.ky = 0.45;
    s.area = 0.02;
    return s;
}

// A diagonal section stiffness equal to a classic section's properties.
inline element_section_type classic_as_fpm(const element_section_type& c) {
    element_section_type s = c;
    s.fpm_flag = 1.0;
    s.k11 = c.kx * c.gmod * c.area;
    s.k22 = c.ky * c.gmod * c.area;
    s.k33 = c.emod * c.area;
    s.k44 = c.emod * c.ix;
    s.k55 = c.emod * c.iy;
    s.k66 = c.gmod * c.iz;
    return s;
}

// The geometry of an element of length l and nothing else.
inline element_geometry_type length(double l) {
    element_geometry_type g;
    g.l = l;
    return g;
}

// Largest absolute entry of a matrix.
template <class M>
double max_abs(const M& a) {
    double m = 0.0;
    for (double v : a) m = std::max(m, std::abs(v));
    return m;
}

}  // namespace timoshenko_test
