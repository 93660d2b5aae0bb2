// The lumped initial soil stiffness in the added stiffness of a foundation
// body, against closed forms and against central differences of the soil
// loads themselves.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "model/modules/structure_typesnvars.h"
#include "model/soil/soil_calls.h"
#include "model/soil/soil_element.h"
#include "model/soil/soil_typesnvars.h"
#include "model/topologi/topologi_mainbody_typesnvars.h"
#include "model/topologi/topologi_typesnvars.h"
#include "tests/model/modules/structure_rig.h"
#include "tests/support/test_files.h"

namespace {

namespace tt = topologi_typesnvars;
using soil_typesnvars::soil_object;

// A spring table of slope k0 + dk * z (N/m per m) at every deflection, over
// the depths z0 .. z1.
force_input_type table(const std::string& component, double z0, double z1, double k0, double dk) {
    force_input_type t;
    t.component = component;
    t.ndefl = 3;
    t.defls.allocate(3);
    t.defls(1) = 0.0;
    t.defls(2) = 0.5;
    t.defls(3) = 1.0;
    t.nz = 2;
    t.zlist.allocate(2);
    t.zlist(1) = z0;
    t.zlist(2) = z1;
    t.f.allocate(2, 3);
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 3; ++j) t.f(i, j) = (k0 + dk * t.zlist(i)) * t.defls(j);
    return t;
}

class SoilAddedStiffness : public body_test::saved_run_state {
protected:
    void SetUp() override {
        body_test::saved_run_state::SetUp();
        saved_gpstrc = structure_typesnvars::gpstrc;
        structure_typesnvars::gpstrc = &st;
        saved_input = std::move(tt::structure_input);
        tt::structure_input = std::make_unique<tt::structure_input_type>();
        topologi_mainbody_typesnvars::mbds = &tt::structure_input->main_body;
        soil_object = std::make_shared<soil_object_type>();
    }
    void TearDown() override {
        soil_object.reset();
        structure_typesnvars::gpstrc = saved_gpstrc;
        tt::structure_input = std::move(saved_input);
        topologi_mainbody_typesnvars::mbds = tt::structure_input ? &tt::structure_input->main_body : nullptr;
        body_test::saved_run_state::TearDown();
    }
    // One main body of one beam body of nelem elements of length len along
    // z, its frame origin at depth z0.
    body_type& pile(const std::string& name, int nelem, double len, double z0) {
        body_test::beam_data d;
        d.length = len;
        structur::inc_body_array(st);
        body_type& b = st.body(st.nbody);
        body_test::make_beam(b, nelem, d, name);
        b.qall(3) = z0;
        tt::structure_input_type& s = *tt::structure_input;
        s.main_body.grow(s.nmain_body + 1);
        s.nmain_body += 1;
        tt::main_body_input_type& mb = s.main_body(s.nmain_body);
        mb.name = name;
        mb.nbodies = 1;
        mb.nbody_nr_vec = 1;
        mb.body_nr_vec.allocate(1);
        mb.body_nr_vec(1) = st.nbody;
        return b;
    }
    soil_element_type& element(const std::string& body, std::initializer_list<force_input_type> tables) {
        soil_element::soilelement_add(*soil_object);
        soil_element_type& e = soil_object->elm(soil_object->nelm);
        e.body_name = body;
        for (const auto& t : tables) {
            soil_element::force_input_add(e.input);
            e.input.fi(e.input.nfi) = t;
        }
        return e;
    }
    structur_type st;
    structur_type* saved_gpstrc = nullptr;
    std::unique_ptr<tt::structure_input_type> saved_input;
};

TEST_F(SoilAddedStiffness, UniformLateralSpringOnOneElement) {
    const double k0 = 4.0e5, len = 2.0, z0 = 5.0;
    body_type& b = pile("pile", 1, len, z0);
    element("pile", {table("lateral", -100.0, 100.0, k0, 0.0), table("rotation_z", -100.0, 100.0, 7.0, 0.0)});
    soil_calls::soil_update_added_stiff();
    ASSERT_TRUE(b.kadd.allocated());
    const double kk = 0.5 * k0 * len;
    // Node 2 alone at the nodal DOFs; both nodes about the frame origin, whose
    // node 1 lies at the origin and node 2 at z = len in frame axes.
    EXPECT_NEAR(b.kadd(7, 7), kk, 1e-6 * kk);
    EXPECT_NEAR(b.kadd(8, 8), kk, 1e-6 * kk);
    EXPECT_EQ(b.kadd(9, 9), 0.0);
    EXPECT_NEAR(b.kadd(1, 1), 2.0 * kk, 1e-6 * kk);
    EXPECT_NEAR(b.kadd(2, 2), 2.0 * kk, 1e-6 * kk);
    EXPECT_NEAR(b.kadd(1, 5), kk * len, 1e-6 * kk);
    EXPECT_NEAR(b.kadd(5, 1), kk * len, 1e-6 * kk);
    EXPECT_NEAR(b.kadd(2, 4), -kk * len, 1e-6 * kk);
    EXPECT_NEAR(b.kadd(4, 2), -kk * len, 1e-6 * kk);
    EXPECT_NEAR(b.kadd(4, 4), kk * len * len, 1e-6 * kk);
    EXPECT_NEAR(b.kadd(5, 5), kk * len * len, 1e-6 * kk);
    EXPECT_EQ(b.kadd(6, 6), 0.0);
    EXPECT_EQ(b.kadd(3, 3), 0.0);
    EXPECT_FALSE(soil_object->elm(1).added_stiff_pending);
    // Once per element.
    soil_calls::soil_update_added_stiff();
    EXPECT_NEAR(b.kadd(7, 7), kk, 1e-6 * kk);
}

// Slope growing with depth: the mean over an element is the slope at its
// middle, and it equals the central difference of the soil load there.
TEST_F(SoilAddedStiffness, DepthDependentSlopeAgainstTheSoilLoads) {
    const double k0 = 1.0e5, dk = 2.0e4, len = 2.0;
    body_type& b = pile("pile", 2, len, 1.0);  // nodes at depths 1, 3 and 5
    soil_element_type& e = element("pile", {table("lateral", 0.0, 10.0, k0, dk), table("axial", 0.0, 10.0, k0, dk)});
    soil_calls::soil_update_added_stiff();
    // Element 2 (depths 3 .. 5) gives half its share to node 2 and node 3.
    const double mid2 = k0 + dk * 4.0, mid1 = k0 + dk * 2.0;
    EXPECT_NEAR(b.kadd(13, 13), 0.5 * mid2 * len, 1e-6 * mid2);
    EXPECT_NEAR(b.kadd(15, 15), 0.5 * mid2 * len, 1e-6 * mid2);
    EXPECT_NEAR(b.kadd(7, 7), 0.5 * (mid1 + mid2) * len, 1e-6 * mid2);

    // A section at depth 4 moved sideways by -h and +h.
    e.nsec = 1;
    e.sec.allocate(1);
    soil_section_type& s = e.sec(1);
    s.point.tsg = utils::imat3();
    s.point.pos_g = vec3{0.0, 0.0, 4.0};
    soil_element::soilelement_postinit(e);
    const double h = 1.0e-3;
    double f[2];
    for (int side = 0; side < 2; ++side) {
        s.point.pos_g(1) = side == 0 ? -h : h;
        soil_calls::get_soilload();
        f[side] = s.point.force_sec(1);
    }
    const double slope = -(f[1] - f[0]) / (2.0 * h);
    EXPECT_NEAR(slope, mid2, 1e-6 * mid2);
    EXPECT_NEAR(b.kadd(13, 13) * 2.0 / len, slope, 1e-6 * mid2);
}

TEST_F(SoilAddedStiffness, ElementsAboveTheTablesAddNothingAndStraddlingOnesTheirShare) {
    const double k0 = 3.0e5;
    pile("above", 1, 2.0, -10.0);   // depths -10 .. -8
    pile("across", 1, 2.0, -1.0);  // depths -1 .. 1
    body_type& above = st.body(1);
    body_type& across = st.body(2);
    element("above", {table("lateral", 0.0, 50.0, k0, 0.0)});
    element("across", {table("lateral", 0.0, 50.0, k0, 0.0)});
    soil_calls::soil_update_added_stiff();
    EXPECT_EQ(above.kadd(7, 7), 0.0);
    EXPECT_EQ(above.kadd(1, 1), 0.0);
    // Half of the 100 samples lie inside the depth range.
    EXPECT_NEAR(across.kadd(7, 7), 0.5 * (0.5 * k0) * 2.0, 1e-6 * k0);
}

}  // namespace
