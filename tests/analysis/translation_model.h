// A small aeroelastic model held in memory for the tests of the model
// translation: main bodies of straight, uniform beam elements (one flexible
// body each), their orientations, bearings and the substructure definitions
// of the analysis block.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/model_translator_mod.h"
#include "model/analysis_block/quenmar2_calls.h"
#include "model/modules/body_typesnvars.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"

namespace translation_test {

struct main_body_shape {
    std::string name;
    int nelem = 1;
    double elem_length = 1.0;
    mat33 amat = constants::i_3;  // frame of the flexible body in the model's global axes
};

struct bearing_shape {
    std::string name, mbdy1, mbdy2;
    bool driven = false;  // bearing2
    vec3 vector{0.0, 0.0, 1.0};
};

// Rotation about model axis 1 by +90 degrees: the z axis turned to -y.
inline mat33 rx90() {
    mat33 r;
    r(1, 1) = 1.0;
    r(2, 3) = -1.0;
    r(3, 2) = 1.0;
    return r;
}

// The model and its storage; the module views point into it while it lives.
class model {
public:
    // Substructure s lists the main bodies by name.
    model(std::vector<main_body_shape> bodies, std::vector<std::vector<std::string>> subs,
          std::vector<bearing_shape> bearings = {}) {
        constants::degrad = constants::pi / 180.0;
        quenmarglobals::error_flag = false;
        auto& si = topologi_typesnvars::structure_input;
        si = std::make_unique<topologi_typesnvars::structure_input_type>();
        si->orientation = std::make_unique<topologi_typesnvars::orientation_input_type>();
        si->orientation->nori_base = 1;
        si->constraint = std::make_unique<topologi_typesnvars::constraint_input_type>();
        si->constraint->nctr_fix0 = 1;
        const int n = static_cast<int>(bodies.size());
        si->nmain_body = n;
        si->main_body.allocate(n);
        flex_.allocate(n);
        for (int k = 1; k <= n; ++k) {
            const auto& shape = bodies[static_cast<std::size_t>(k - 1)];
            auto& mb = si->main_body(k);
            mb.name = shape.name;
            mb.nnodes = shape.nelem + 1;
            mb.nbody_nr_vec = 1;
            mb.body_nr_vec.allocate(1);
            mb.body_nr_vec(1) = k;
            auto& b = flex_(k);
            b.nelem = shape.nelem;
            b.amat.allocate(3, 3);
            for (int j = 1; j <= 3; ++j)
                for (int i = 1; i <= 3; ++i) b.amat(i, j) = shape.amat(i, j);
            b.elem.allocate(shape.nelem);
            for (int e = 1; e <= shape.nelem; ++e) {
                auto& el = b.elem(e);
                el.number = e;
                el.geometry.l = shape.elem_length;
                el.geometry.local_vec = constants::i_3;
                auto& sec = el.section;
                sec.m = 100.0;
                sec.ri_x = sec.ri_y = 0.5;
                sec.emod = 2.1e11;
                sec.gmod = 8.0e10;
                sec.ix = sec.iy = 1.0e-2;
                sec.iz = 2.0e-2;
                sec.kx = sec.ky = 0.5;
                sec.area = 0.1;
            }
        }
        topologi_mainbody_typesnvars::mbds = &si->main_body;
        body_typesnvars::bodies.p = flex_.data();
        body_typesnvars::bodies.n = n;
        for (const auto& bs : bearings) {
            auto& c = *si->constraint;
            auto fill = [&](auto& rec) {
                rec.name = bs.name;
                rec.mbdy1_name = bs.mbdy1;
                rec.mbdy2_name = bs.mbdy2;
                rec.bearing_vector = bs.vector;
            };
            if (bs.driven) {
                c.ctr_bea2_input.grow(++c.nctr_bea2);
                fill(c.ctr_bea2_input(c.nctr_bea2));
            } else {
                c.ctr_bea1_input.grow(++c.nctr_bea1);
                fill(c.ctr_bea1_input(c.nctr_bea1));
            }
        }
        for (int s = 1; s <= 3; ++s) {
            auto& def = quenmar2_calls::substructure_mbdys(s);
            def = substructure_type{};
            const auto& names = subs[static_cast<std::size_t>(s - 1)];
            def.nnames = static_cast<int>(names.size());
            for (int k = 1; k <= def.nnames; ++k) def.names(k) = names[static_cast<std::size_t>(k - 1)];
        }
        model_data::nopstate = 0;
        system_data::operation_data.deallocate();
        system_data::phi_per_node = 3;
    }
    ~model() {
        // A translation of this model that failed says nothing of the next
        // test's model.
        model_translator_mod::translation_failed = false;
        body_typesnvars::bodies = {};
        topologi_mainbody_typesnvars::mbds = nullptr;
        topologi_typesnvars::structure_input.reset();
        for (int s = 1; s <= 3; ++s) quenmar2_calls::substructure_mbdys(s) = substructure_type{};
        model_data::substructure.deallocate();
        quenmarglobals::error_flag = false;
    }
    model(const model&) = delete;
    model& operator=(const model&) = delete;

    body_type& flex(int k) { return flex_(k); }
    topologi_typesnvars::main_body_input_type& main_body(int k) { return topologi_typesnvars::structure_input->main_body(k); }

    // Operational points (wind speed, pitch, rotor speed).
    void set_points(const std::vector<vec3>& points) {
        model_data::nopstate = static_cast<int>(points.size());
        system_data::operation_data.deallocate();
        system_data::operation_data.allocate(3, model_data::nopstate);
        for (int i = 1; i <= model_data::nopstate; ++i)
            for (int k = 1; k <= 3; ++k) system_data::operation_data(k, i) = points[static_cast<std::size_t>(i - 1)](k);
    }

private:
    farray<body_type, 1> flex_;
};

// The turbine of the tests: a tower of two elements and a tower top of one
// (yaw bearing between them), a shaft of two elements pointing upwind (shaft
// bearing from the tower top), a hub of one element and a blade of four
// (pitch bearing from the hub).
inline std::vector<main_body_shape> turbine_bodies() {
    return {{"tower", 2, 10.0, constants::i_3},
            {"towertop", 1, 2.0, constants::i_3},
            {"shaft", 2, 2.5, rx90()},
            {"hub", 1, 1.5, constants::i_3},
            {"blade", 4, 5.0, constants::i_3}};
}
inline std::vector<std::vector<std::string>> turbine_substructures() {
    return {{"tower", "towertop"}, {"shaft"}, {"hub", "blade"}};
}
inline std::vector<bearing_shape> turbine_bearings() {
    return {{"yaw_rot", "tower", "towertop"}, {"shaft_rot", "towertop", "shaft"}, {"pitch1", "hub", "blade"}};
}

}  // namespace translation_test

#include "model/aeroload/aeroload_typesnvars.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/windturb/windturb_typesnvars.h"

namespace translation_test {

// One aerodynamic rotor on the turbine's blade (main body 5): npoints
// calculation points on blade 1 at the distances dist along the blade (the
// element and its local distance found from the blade's uniform elements),
// each with a profile of chord c, thickness 24 %, and coefficient tables of
// straight lines over the full circle.
class rotor {
public:
    rotor(model& m, int nblades, const std::vector<double>& dist, double chord = 2.0) {
        aeroload_typesnvars::new_rotor(aeroload_typesnvars::rotors_gl);
        aeroload_typesnvars::new_aeinp(aeroload_typesnvars::aeinps_gl);
        auto& r = aeroload_typesnvars::rotors_gl->rotor(1);
        r.nblades = nblades;
        r.blade.allocate(nblades);
        auto& inp = aeroload_typesnvars::aeinps_gl->aeinp(1);
        inp.induction_method = 0;
        inp.tiploss_method = 1;
        const int n = static_cast<int>(dist.size());
        auto& blade = r.blade(1);
        blade.nsec = n;
        blade.sec.allocate(n);
        gen_mbdy_link::rotorslink.deallocate();
        gen_mbdy_link::rotorslink.allocate(1);
        auto& link = gen_mbdy_link::rotorslink(1);
        link.bladelinks.allocate(nblades);
        link.bladelinks(1).nsecs = n;
        link.bladelinks(1).asec.allocate(n);
        body_type& flex = m.flex(5);
        const double l = flex.elem(1).geometry.l;
        for (int j = 1; j <= n; ++j) {
            auto& sec = blade.sec(j);
            sec.tsb = constants::i_3;
            auto p = std::make_shared<profdata_type>();
            p->chord = chord;
            p->thickness = 24.0;
            p->nalfa = 37;
            p->dalfa = 2.0 * constants::pi / 36.0;
            p->cl.allocate(37);
            p->cd.allocate(37);
            p->cm.allocate(37);
            for (int k = 1; k <= 37; ++k) {
                const double a = (k - 1) * p->dalfa - constants::pi;
                p->cl(k) = 0.3 + 2.0 * a;
                p->cd(k) = 0.01;
                p->cm(k) = -0.05 * a;
            }
            sec.profdata = p;
            auto& as = link.bladelinks(1).asec(j);
            const double d = dist[static_cast<std::size_t>(j - 1)];
            const int e = std::min(flex.nelem, static_cast<int>(d / l) + 1);
            as.secl = &sec;
            as.body = &flex;
            as.elem = &flex.elem(e);
            as.zel = d - (e - 1) * l;
        }
        windturb_typesnvars::gwsd.density = 1.225;
    }
    ~rotor() {
        delete aeroload_typesnvars::aeinps_gl;
        delete aeroload_typesnvars::rotors_gl;
        aeroload_typesnvars::aeinps_gl = nullptr;
        aeroload_typesnvars::rotors_gl = nullptr;
        gen_mbdy_link::rotorslink.deallocate();
        windturb_typesnvars::gwsd.density = 0.0;
    }
    rotor(const rotor&) = delete;
    rotor& operator=(const rotor&) = delete;

    rotor_type& get() { return aeroload_typesnvars::rotors_gl->rotor(1); }
    aeinp_type& input() { return aeroload_typesnvars::aeinps_gl->aeinp(1); }
    genlink_section_type& asec(int j) { return gen_mbdy_link::rotorslink(1).bladelinks(1).asec(j); }
};

}  // namespace translation_test
