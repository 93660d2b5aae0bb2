// Straight uniform beam bodies for the tests of the flexible bodies, built
// the way the structure input fills a body before its initialisation.
#pragma once

#include <string>

#include "model/modules/body.h"
#include "model/modules/timoshenko.h"

namespace body_test {

// Section and geometry of the test beams: steel-like stiffness numbers chosen
// so that EI = 1e6 N m^2 about both section axes, a shear stiffness far above
// the bending stiffness over the length, and a small rotary inertia.
struct beam_data {
    double m = 10.0;         // kg/m
    double emod = 1.0e10;
    double gmod = 1.0e12;
    double ix = 1.0e-4;
    double iy = 1.0e-4;
    double iz = 2.0e-4;
    double area = 0.01;
    double ri = 0.01;        // radius of gyration about both section axes
    double length = 1.0;     // element length
};

// The record as the structure input leaves it: nelem elements along frame
// axis 3 (element axes = frame axes), node 1 at the frame origin.
inline void fill_beam(body_type& body, int nelem, const beam_data& d = beam_data{}, const std::string& name = "beam") {
    body = body_type{};
    body.name = name;
    body.nelem = nelem;
    body.elem.allocate(nelem);
    for (int e = 1; e <= nelem; ++e) {
        body_element_type& el = body.elem(e);
        element_section_type& s = el.section;
        s.m = d.m;
        s.emod = d.emod;
        s.gmod = d.gmod;
        s.ix = d.ix;
        s.iy = d.iy;
        s.iz = d.iz;
        s.kx = 1.0;
        s.ky = 1.0;
        s.area = d.area;
        s.ri_x = d.ri;
        s.ri_y = d.ri;
        element_geometry_type& g = el.geometry;
        g.l = d.length;
        g.r1 = vec3{0.0, 0.0, (e - 1) * d.length};
        g.r12 = vec3{0.0, 0.0, d.length};
        g.local_vec = utils::imat3();
    }
}

// The Newmark settings of a run with the default parameters.
inline void default_newmark() {
    body::newmark = body::newmark_type{};
    body::newmark_initialise(body::newmark);
}

// A beam body initialised and placed at the global origin without rotation.
inline void make_beam(body_type& body, int nelem, const beam_data& d = beam_data{},
                      const std::string& name = "beam") {
    timoshenko::init_stiff_damp();
    fill_beam(body, nelem, d, name);
    body::body_initialise(body);
    body::body_transformations_t(body, false);
}

}  // namespace body_test
