#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "body_test_support.h"
#include "tests/support/test_files.h"

namespace {

// A damping file of format 1 whose bodies carry element matrices d*I.
std::string damping_file(const test_support::scratch_dir& dir, const std::vector<std::pair<std::string, double>>& b,
                         int nmat) {
    const std::string path = dir.file("damp.bin");
    std::ofstream out(path, std::ios::binary);
    const auto put = [&](std::int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    const std::int32_t namelen = 16;
    put(1);
    put(static_cast<std::int32_t>(b.size()));
    put(namelen);
    for (const auto& [name, d] : b) {
        std::string n = name;
        n.resize(namelen, ' ');
        out.write(n.data(), namelen);
        put(nmat);
        for (int m = 1; m <= nmat; ++m)
            for (int j = 1; j <= 12; ++j)
                for (int i = 1; i <= 12; ++i) {
                    const double v = i == j ? d : 0.0;
                    out.write(reinterpret_cast<const char*>(&v), 8);
                }
    }
    return path;
}

class BodyDamping : public ::testing::Test {
protected:
    void SetUp() override {
        saved = body::newmark;
        body_test::default_newmark();
        timoshenko::init_stiff_damp();
    }
    void TearDown() override { body::newmark = saved; }
    body::newmark_type saved;
};

TEST_F(BodyDamping, DampingCodesOfTheBody) {
    test_support::scratch_dir dir;
    const std::string file = damping_file(dir, {{"tower_1", 5.0}, {"blade_1", 2.0}}, 2);

    body_type b;
    body_test::fill_beam(b, 2, body_test::beam_data{}, "blade_1");
    b.damping_type = "fie";
    b.damp_file = &file;
    body::body_initialise(b);
    body::body_transformations_t(b, false);
    body::body_update_t(b, false, true);
    EXPECT_EQ(b.cqq(1, 1), 4.0);   // node 2, shared by both elements
    EXPECT_EQ(b.cqq(7, 7), 2.0);   // node 3
    EXPECT_EQ(b.cqq(1, 2), 0.0);
    EXPECT_EQ(b.elem(2).cbody(5, 5), 2.0);

    // A body of a copied main body looks itself up under the copied name.
    body_type c;
    body_test::fill_beam(c, 2, body_test::beam_data{}, "blade_2");
    c.damping_type = "fie";
    c.damp_file = &file;
    c.damp_file_body = "tower_1";
    body::body_initialise(c);
    body::body_transformations_t(c, false);
    body::body_update_t(c, false, true);
    EXPECT_EQ(c.cqq(1, 1), 10.0);

    // "fib" sums the element damping as it stands; no damping command gives none.
    body_type f;
    body_test::fill_beam(f, 2);
    f.damping_type = "fib";
    body::body_initialise(f);
    body::body_transformations_t(f, false);
    for (int i = 1; i <= 12; ++i) f.elem(2).cbody(i, i) = 3.0;
    body::body_update_t(f, false, true);
    EXPECT_EQ(f.cqq(1, 1), 3.0);
    EXPECT_EQ(f.cqq(7, 7), 3.0);
    EXPECT_EQ(f.elem(1).cbody(7, 7), 0.0);

    body_type n;
    body_test::fill_beam(n, 2);
    n.damping_type = "";
    for (int e = 1; e <= 2; ++e) n.elem(e).section.coefdp(2, 1) = 0.5;
    body::body_initialise(n);
    body::body_transformations_t(n, false);
    body::body_update_t(n, false, true);
    for (double x : n.cqq) EXPECT_EQ(x, 0.0);
}

// Element axes turned about the beam axis: the element stiffness in frame
// axes is R K R^T, and the body stiffness keeps its symmetry.
TEST_F(BodyDamping, TurnedElementAxes) {
    body_type a, t;
    body_test::fill_beam(a, 1);
    body_test::fill_beam(t, 1);
    body::body_initialise(a);
    // Turn the section by 90 degrees: element x along frame y.
    t.elem(1).geometry.local_vec = mat33{0.0, 1.0, 0.0, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    t.elem(1).section.iy = 4.0e-4;
    body::body_initialise(t);
    for (body_type* b : {&a, &t}) {
        body::body_transformations_t(*b, false);
        body::body_update_t(*b, false, true);
    }
    // Bending in the element x-z plane (the stiffer one) now moves the tip
    // along frame y: 12 EI / (L^3 (1 + phi)), phi = 12 EI / (k G A L^2).
    const double ei = 1.0e10 * 4.0e-4;
    const double phi = 12.0 * ei / (1.0e12 * 0.01);
    EXPECT_NEAR(t.kqq(2, 2), 12.0 * ei / (1.0 + phi), 1e-6 * t.kqq(2, 2));
    EXPECT_NEAR(t.kqq(1, 1), a.kqq(1, 1), 1e-6 * a.kqq(1, 1));
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j) EXPECT_EQ(t.kqq(i, j), t.kqq(j, i));
}

}  // namespace
