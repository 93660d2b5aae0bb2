// Main bodies built in memory (straight or bent centre lines, a uniform
// cross-section table) for the tests of the split, the look-ups and the
// positioning.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "model/general/global_vars.h"
#include "model/modules/body.h"
#include "model/modules/constraint_typesnvars.h"
#include "model/modules/structur.h"
#include "model/modules/timoshenko.h"
#include "model/topologi/topologi_c2def.h"
#include "model/topologi/topologi_calls.h"
#include "model/topologi/topologi_mainbody.h"
#include "model/topologi/topologi_orientation_base.h"
#include "model/topologi/topologi_orientation_relative.h"
#include "structure_test_support.h"

namespace structure_build {

using topologi_typesnvars::main_body_input_type;
using topologi_typesnvars::structure_input_type;

// Two rows of one steel-like section, curve positions 0 and 1.
inline std::shared_ptr<timoschenko_input_type> uniform_table(double xsc = 0.0) {
    auto ti = std::make_shared<timoschenko_input_type>();
    ti->nrow = 2;
    ti->row.allocate(2);
    for (int i = 1; i <= 2; ++i) {
        timoschenko_row_type& r = ti->row(i);
        r.z = i - 1.0;
        r.m = 100.0;
        r.ri_x = r.ri_y = 0.1;
        r.xsc = xsc;
        r.emod = 2.1e11;
        r.gmod = 8.1e10;
        r.ix = r.iy = 1.0e-3;
        r.iz = 2.0e-3;
        r.kx = r.ky = 0.5;
        r.area = 0.05;
    }
    return ti;
}

// A centre line through the points.
inline std::shared_ptr<c2def_input_type> centre_line(const std::vector<std::array<double, 3>>& pts) {
    auto c2 = std::make_shared<c2def_input_type>();
    c2->nsec = static_cast<int>(pts.size());
    c2->sec.allocate(c2->nsec);
    for (int i = 1; i <= c2->nsec; ++i) {
        const auto& p = pts[static_cast<std::size_t>(i - 1)];
        c2->sec(i) = c2def_section_type{p[0], p[1], p[2], 0.0, true};
    }
    return c2;
}

// n points along z, spaced dz, from z0.
inline std::vector<std::array<double, 3>> z_points(int n, double dz = 1.0, double z0 = 0.0) {
    std::vector<std::array<double, 3>> p;
    for (int i = 0; i < n; ++i) p.push_back({0.0, 0.0, z0 + i * dz});
    return p;
}

// Appends a main body with a c2_def node distribution over the points.
inline main_body_input_type& add_main_body(structure_input_type& s, const std::string& name,
                                           const std::vector<std::array<double, 3>>& pts, int nbodies,
                                           const std::string& body_distribution = "auto") {
    topologi_calls::inc_main_body(s);
    main_body_input_type& mb = s.main_body(s.nmain_body);
    mb.name = name;
    mb.type = "timoschenko";
    mb.nbodies = nbodies;
    mb.body_distribution = body_distribution;
    mb.node_distribution = "c2_def";
    mb.c2def_input = centre_line(pts);
    mb.nnodes = mb.c2def_input->nsec;
    mb.timoschenko_input = uniform_table();
    mb.damping = fixed_array<double, 6>{1, 2, 3, 4, 5, 6};
    mb.damp_type = "pos";
    return mb;
}

// Fresh structure input, structure and Newmark settings for each test.
class structure_fixture : public ::testing::Test {
protected:
    void SetUp() override {
        structure_test::reset_structure();
        global_vars::global_vars_init();
        timoshenko::init_stiff_damp();
        body::newmark = body::newmark_type{};
        body::newmark_initialise(body::newmark);
        topologi_typesnvars::structure_input = std::make_unique<structure_input_type>();
        strc = structur_type{};
    }
    void TearDown() override {
        structure_test::reset_structure();
        body_typesnvars::bodies = vec_view_t<body_type>{};
    }
    structure_input_type& input() { return *topologi_typesnvars::structure_input; }
    void split() { topologi_mainbody::mbody_fillinputdata(strc, input()); }
    int nelem(int body) { return strc.body(body).nelem; }

    structure_test::scratch_dir dir;
    structur_type strc;
};

}  // namespace structure_build
