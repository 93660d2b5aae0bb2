// Times of the hydrodynamic loads of a 100-section monopile in a current and
// linear waves (the stand-in water-kinematics library), beside the load
// linker's distributed-load update of the same element: the loads at every
// section against the transfer of those loads to the pile's 25 elements.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "model/general/global_vars.h"
#include "model/hydroload/hydroload_calls.h"
#include "model/hydroload/hydroload_typesnvars.h"
#include "model/hydroload/hydroload_water.h"
#include "model/loadlinker/gen_mbdy_link.h"
#include "model/modules/body.h"
#include "model/modules/timoshenko.h"
#include "model/modules/utils.h"

namespace {

constexpr int nelem = 25;
constexpr int nsec = 100;
constexpr double length = 30.0;  // pile from the sea bed at z = 20 up to z = -10

struct monopile_fixture {
    body_type pile;
    genlink_type link;

    monopile_fixture() {
        global_vars::global_vars_init();
        timoshenko::init_stiff_damp();
        auto obj = std::make_shared<hydro_object_type>();
        obj->water.mudlevel = 20.0;
        obj->water.current = current_type{1, 0.5, 0.0, 0.3};
        obj->water.wkin_dll = std::make_shared<wkin_dll_type>();
        obj->water.wkin_dll->dllname = TARVIK_WAVES_LIBRARY;
        obj->water.wkin_dll->init_string = "1.0_9.0_20.0";
        obj->nelm = 1;
        obj->elm.allocate(1);
        hydroload_typesnvars::hydro_object = obj;
        hydroload_water::water_init(obj->water);

        // The pile: one body along global -z from the sea bed.
        const double len = length / nelem;
        pile.name = "pile";
        pile.nelem = nelem;
        pile.elem.allocate(nelem);
        for (int e = 1; e <= nelem; ++e) {
            body_element_type& el = pile.elem(e);
            element_section_type& s = el.section;
            s.m = 5000.0;
            s.emod = 2.1e11;
            s.gmod = 8.1e10;
            s.ix = s.iy = 2.0;
            s.iz = 4.0;
            s.kx = s.ky = 0.5;
            s.area = 0.6;
            s.ri_x = s.ri_y = 2.0;
            el.geometry.l = len;
            el.geometry.r1 = vec3{0.0, 0.0, -(e - 1) * len};
            el.geometry.r12 = vec3{0.0, 0.0, -len};
            el.geometry.local_vec = utils::imat3();
        }
        body::body_initialise(pile);
        pile.qall(3) = 20.0;
        body::body_transformations_t(pile, false);

        // The sections: a 6 m cylinder, 1 m thick wall, buoyancy on.
        hydro_element_type& el = obj->elm(1);
        el.buoyancy = true;
        el.nsections = nsec;
        el.sec.allocate(nsec);
        for (int k = 1; k <= nsec; ++k) {
            hydro_section_type& s = el.sec(k);
            const double z = length * (k - 1) / (nsec - 1.0);
            s.point.radius = z;
            s.point.pos_b = vec3{0.0, 0.0, -z};
            mat33 t{};
            t(1, 1) = 1.0;
            t(2, 2) = -1.0;
            t(3, 3) = -1.0;
            s.point.tsb = t;
            s.point.tbs = t;
            s.cm(1) = s.cm(2) = 1.0;
            s.cd(1) = s.cd(2) = 1.0;
            s.diameter = 6.0;
            s.radius = 3.0;
            s.thickness = 0.06;
            s.a_out = 3.141592653589793 * 9.0;
            s.a_fk(1) = s.a_fk(2) = s.a_out;
            s.a_cm = s.a_out;
            s.a_wall = 2.0 * 3.141592653589793 * 3.0 * 0.06;
        }
        vec_view_t<body_type> v;
        v.p = &pile;
        v.n = 1;
        gen_mbdy_link::genlink_create_link(link, el.sec, &hydro_section_type::point, el.link_data, v, nelem + 1);
        gen_mbdy_link::genlink_update_input(link);
    }
    ~monopile_fixture() { hydroload_typesnvars::hydro_object.reset(); }
};

// The loads of every section at a new time: water surface and kinematics from
// the library, then the Morison, buoyancy and pressure terms.
void BM_HydroLoads(benchmark::State& state) {
    monopile_fixture f;
    double t = 0.0;
    for (auto _ : state) {
        t += 0.02;
        global_vars::global.time = t;
        hydroload_calls::get_hydroload(true);
        benchmark::DoNotOptimize(hydroload_typesnvars::hydro_object->elm(1).sec(50).point.force_sec(1));
    }
}
BENCHMARK(BM_HydroLoads);

// The linker's transfer of the same section loads to the pile's elements.
void BM_LinkerForceUpdate(benchmark::State& state) {
    monopile_fixture f;
    hydroload_calls::get_hydroload(true);
    for (auto _ : state) {
        f.pile.qextall.fill(0.0);
        gen_mbdy_link::genlink_update_distforce(f.link);
        benchmark::DoNotOptimize(f.pile.qextall(1));
    }
}
BENCHMARK(BM_LinkerForceUpdate);

}  // namespace

BENCHMARK_MAIN();
