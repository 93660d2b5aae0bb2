// Straight uniform beam bodies for the tests of the flexible bodies, built
// the way the structure input fills a body before its initialisation.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/general/global_vars.h"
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

// Saves the global run state and the Newmark settings before each test and
// puts them back after it; each test starts from the default Newmark settings.
class saved_run_state : public ::testing::Test {
protected:
    void SetUp() override {
        saved_global = global_vars::global;
        saved_newmark = body::newmark;
        default_newmark();
    }
    void TearDown() override {
        global_vars::global = saved_global;
        body::newmark = saved_newmark;
    }
    global_vars::global_type saved_global;
    body::newmark_type saved_newmark;
};

// The diagonal 3x3 matrix diag(a, b, c).
inline mat33 diag3(double a, double b, double c) { return mat33{a, 0.0, 0.0, 0.0, b, 0.0, 0.0, 0.0, c}; }

// Appends a concentrated mass m with inertia j at offset from the node; the
// new record is returned.
inline body_conc_mass_type& add_mass(body_type& b, int node, const vec3& offset, double m, const mat33& j) {
    body::inc_body_conc_mass_array(b.conc_mass, b.nconc_mass);
    body_conc_mass_type& cm = b.conc_mass(b.nconc_mass);
    cm.node = node;
    cm.offset = offset;
    cm.mass = m;
    cm.inertia = j;
    return cm;
}

// Elastic coordinates and rates of the body away from zero and the frame
// moving at 0.3 along axis 1 and spinning at 1.1 about axis 3, then one
// update.
inline void deflect_and_spin(body_type& b) {
    for (int i = 7; i <= b.ntot; ++i) {
        b.qall(i) = 1e-3 * std::sin(0.7 * i);
        b.qalldot(i) = 1e-2 * std::cos(0.3 * i);
    }
    b.qalldot(4) = 0.3;
    b.qalldot(6) = 1.1;
    body::body_update_t(b, false, true);
}

}  // namespace body_test
