// Derivatives of the element and base positions and rotations by the degrees
// of freedom, against central differences of the forward kinematics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_translator_mod.h"
#include "model/modules/utils.h"
#include "tests/support/kinematics_fd.h"
#include "tests/support/test_files.h"

namespace {

using misc_mat_fcn_mod::ij2k;
using test_support::apply_dof;
using test_support::dof_applicable;

constexpr double h = 1e-5;
constexpr double tol = 2e-7;

// Rotation and first-node position of an element.
struct frame {
    mat33 r;
    vec3 x;
};

element_kine_type& element(int s, int b, int e, int iop = 0) {
    return model_data::substructure(s).opstate(iop).body_kine(b).element_kine(e);
}

// Forward kinematics and all derivatives of state iop (the bases' from state 0).
void kinematics(int iop = 0) {
    model_kinematics_mod::element_position_rotation(iop);
    model_data::substructure(1).opstate(iop).derivatives_pending = true;
    model_kinematics_mod::element_position_rotation_derivatives(iop);
    model_kinematics_mod::substructure_position_rotation_derivatives();
}

void allocate_model(int nopstate = 0) { test_support::allocate_bent_model(nopstate); }

// Central difference of a derivative-sized quantity f of the state by DOF q.
template <class F>
kine_derivative_type central(int q, F f) {
    apply_dof(q, h, 0);
    kinematics();
    const kine_derivative_type p = f();
    apply_dof(q, -2.0 * h, 0);
    kinematics();
    const kine_derivative_type m = f();
    apply_dof(q, h, 0);
    kinematics();
    kine_derivative_type d;
    for (int j = 1; j <= 3; ++j) {
        d.position(j) = (p.position(j) - m.position(j)) / (2.0 * h);
        for (int i = 1; i <= 3; ++i) d.rotation(i, j) = (p.rotation(i, j) - m.rotation(i, j)) / (2.0 * h);
    }
    return d;
}

void expect_near(const kine_derivative_type& a, const kine_derivative_type& b, const std::string& what) {
    for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(a.position(j), b.position(j), tol) << what << " position " << j;
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(a.rotation(i, j), b.rotation(i, j), tol) << what << " rotation " << i << j;
    }
}

bool is_zero(const kine_derivative_type& a) {
    for (int j = 1; j <= 3; ++j) {
        if (a.position(j) != 0.0) return false;
        for (int i = 1; i <= 3; ++i)
            if (a.rotation(i, j) != 0.0) return false;
    }
    return true;
}

// A translation of an end node and a rotation of the same end node.
bool same_node_translation_rotation(int l, int k) {
    const auto& a = model_data::global_dof_data(l);
    const auto& b = model_data::global_dof_data(k);
    return a.dof_type == 2 && b.dof_type == 3 && a.isub == b.isub && a.ibody == b.ibody && a.ielem == b.ielem;
}

struct element_ref {
    int s, b, e;
};
// Elements with second derivatives: the last of every body, every one of substructure 3.
const element_ref second_elements[] = {{1, 1, 2}, {1, 2, 2}, {2, 1, 2}, {3, 1, 1}, {3, 2, 1}, {3, 2, 3}};

TEST(ElementDerivatives, FirstDerivativesMatchCentralDifferences) {
    allocate_model();
    for (int s = 1; s <= 3; ++s) {
        const auto& sub = model_data::substructure(s);
        for (int b = 1; b <= sub.nbodies; ++b)
            for (int e = 1; e <= sub.body_data(b).nelem; ++e) {
                const int m = model_kinematics_mod::last_upstream_dof(sub, b, e);
                for (int k = sub.idof_first; k <= m; ++k) {
                    const std::string what = "element " + std::to_string(s) + "." + std::to_string(b) + "." +
                                             std::to_string(e) + " dof " + std::to_string(k);
                    const auto& fd = element(s, b, e).first_derivative(k);
                    if (!dof_applicable(k)) {
                        // Across the element: column c of the DOF's element frame, no turn.
                        const auto& g = model_data::global_dof_data(k);
                        const auto& t = element(g.isub, g.ibody, g.ielem).rotation;
                        for (int i = 1; i <= 3; ++i) EXPECT_EQ(fd.position(i), t(i, g.idir)) << what;
                        EXPECT_TRUE(is_zero(kine_derivative_type{fd.rotation, vec3{}})) << what;
                        continue;
                    }
                    const auto d = central(k, [&] {
                        const auto& ek = element(s, b, e);
                        return kine_derivative_type{ek.rotation, ek.position};
                    });
                    expect_near(fd, d, what);
                }
            }
    }
}

// Second central difference of f by DOFs l and k of the forward kinematics
// at state 0; the model is left as it was.
template <class F>
kine_derivative_type second_central(int l, int k, F f) {
    constexpr double h2 = 1e-4;
    const auto saved = model_data::substructure;
    const auto at = [&](double al, double ak) {
        if (l == k)
            apply_dof(l, al + ak, 0);
        else
            test_support::apply_dofs(l, al, k, ak, 0);
        model_kinematics_mod::element_position_rotation(0);
        const kine_derivative_type v = f();
        model_data::substructure = saved;
        return v;
    };
    kine_derivative_type d;
    const auto combine = [&](const kine_derivative_type& pp, const kine_derivative_type& pm,
                             const kine_derivative_type& mp, const kine_derivative_type& mm, double den) {
        for (int j = 1; j <= 3; ++j) {
            d.position(j) = (pp.position(j) - pm.position(j) - mp.position(j) + mm.position(j)) / den;
            for (int i = 1; i <= 3; ++i)
                d.rotation(i, j) = (pp.rotation(i, j) - pm.rotation(i, j) - mp.rotation(i, j) + mm.rotation(i, j)) / den;
        }
    };
    if (l == k) {
        const auto p = at(h2, 0.0), z = at(0.0, 0.0), m = at(-h2, 0.0);
        combine(p, z, z, m, h2 * h2);
    } else {
        combine(at(h2, h2), at(h2, -h2), at(-h2, h2), at(-h2, -h2), 4.0 * h2 * h2);
    }
    model_kinematics_mod::element_position_rotation(0);
    return d;
}

constexpr double tol2 = 2e-6;

void expect_near2(const kine_derivative_type& a, const kine_derivative_type& b, const std::string& what) {
    for (int j = 1; j <= 3; ++j) {
        EXPECT_NEAR(a.position(j), b.position(j), tol2) << what << " position " << j;
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(a.rotation(i, j), b.rotation(i, j), tol2) << what << " rotation " << i << j;
    }
}

// Second derivative of pair (l, k) against differences: of the forward
// kinematics when both DOFs apply to it, else of the first derivative by the
// one that does; zero when neither does.
template <class F, class G>
void check_pair(int l, int k, const kine_derivative_type& sd, F value, G first, const std::string& what) {
    if (dof_applicable(l) && dof_applicable(k)) {
        expect_near2(sd, second_central(l, k, value), what);
        return;
    }
    int by = l, of = k;
    if (!dof_applicable(l)) std::swap(by, of);
    if (!dof_applicable(by)) {
        EXPECT_TRUE(is_zero(sd)) << what;
        return;
    }
    expect_near(sd, central(by, [&] { return first(of); }), what);
}

TEST(ElementDerivatives, SecondDerivativesMatchCentralDifferences) {
    allocate_model();
    int same_node_pairs = 0;
    for (const auto& el : second_elements) {
        const auto& sub = model_data::substructure(el.s);
        const int f = sub.idof_first;
        const int m = model_kinematics_mod::last_upstream_dof(sub, el.b, el.e);
        for (int k = f; k <= m; ++k)
            for (int l = f; l <= k; ++l) {
                const std::string what = "element " + std::to_string(el.s) + "." + std::to_string(el.b) + "." +
                                         std::to_string(el.e) + " pair " + std::to_string(l) + "," + std::to_string(k);
                auto& ek = element(el.s, el.b, el.e);
                const kine_derivative_type sd = model_kinematics_mod::element_second_derivative(el.s, 0, ek, l, k);
                // A translation and a rotation of the same end node are checked
                // like every other pair: the rotation turns the downstream
                // chain about the node where the translation has put it.
                same_node_pairs += same_node_translation_rotation(l, k) ? 1 : 0;
                check_pair(
                    l, k, sd,
                    [&] {
                        const auto& e = element(el.s, el.b, el.e);
                        return kine_derivative_type{e.rotation, e.position};
                    },
                    [&](int q) { return element(el.s, el.b, el.e).first_derivative(q); }, what);
            }
    }
    EXPECT_GT(same_node_pairs, 0);
}

// The weighted second derivatives of all pairs at once against the second
// derivative of each pair contracted with the same weights.
TEST(ElementDerivatives, WeightedSecondDerivativesMatchThePairByPairContraction) {
    allocate_model();
    const vec3 zp{0.3, -1.2, 0.7};
    mat33 zr;
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 3; ++r) zr(r, c) = 0.25 * r - 0.4 * c + 0.1 * r * c;
    int rotation_pairs = 0;
    for (const auto& el : second_elements) {
        const auto& sub = model_data::substructure(el.s);
        const int f = sub.idof_first;
        const int m = model_kinematics_mod::last_upstream_dof(sub, el.b, el.e);
        const int n = m - f + 1;
        ASSERT_GT(n, 0);
        const auto& ek = element(el.s, el.b, el.e);
        std::vector<double> w(static_cast<std::size_t>(n * n), std::nan(""));
        model_kinematics_mod::element_second_derivative_weighted(el.s, 0, ek, f, m, zp, zr, w.data(), n);
        for (int k = f; k <= m; ++k)
            for (int l = f; l <= k; ++l) {
                const kine_derivative_type sd = model_kinematics_mod::element_second_derivative(el.s, 0, ek, l, k);
                double expected = 0.0, size = 0.0;
                for (int r = 1; r <= 3; ++r) {
                    expected += zp(r) * sd.position(r);
                    size += std::abs(zp(r) * sd.position(r));
                    for (int c = 1; c <= 3; ++c) {
                        expected += zr(r, c) * sd.rotation(r, c);
                        size += std::abs(zr(r, c) * sd.rotation(r, c));
                        if (sd.rotation(r, c) != 0.0) ++rotation_pairs;
                    }
                }
                EXPECT_NEAR(w[static_cast<std::size_t>((l - f) + n * (k - f))], expected, 1e-13 * size)
                    << "element " << el.s << "." << el.b << "." << el.e << " pair " << l << "," << k;
            }
    }
    EXPECT_GT(rotation_pairs, 0);
}

TEST(ElementDerivatives, WorkedRangesAndKinds) {
    allocate_model();
    // A kind-2 DOF: no turn, and as motion column c of its element's frame,
    // the same for every element it moves.
    const auto& s1 = model_data::substructure(1);
    const int q = s1.body_data(1).element_data(1).idof_global(2);
    const auto& t = element(1, 1, 1).rotation;
    for (const auto& el : {element_ref{1, 1, 2}, element_ref{1, 2, 1}, element_ref{1, 2, 2}}) {
        const auto& fd = element(el.s, el.b, el.e).first_derivative(q);
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(fd.position(i), t(i, 2));
            for (int j = 1; j <= 3; ++j) EXPECT_EQ(fd.rotation(i, j), 0.0);
        }
    }
    // A rotation of the node just before the element: no lever, only the turn.
    const int r = s1.body_data(1).element_data(1).idof_global(5);
    const auto& fd = element(1, 1, 2).first_derivative(r);
    for (int i = 1; i <= 3; ++i) EXPECT_NEAR(fd.position(i), 0.0, 1e-15);
    // Diagonal entry of a kind-2 DOF: zero.
    EXPECT_TRUE(is_zero(model_kinematics_mod::element_second_derivative(1, 0, element(1, 2, 2), q, q)));
}

TEST(ElementDerivatives, LaterCallsRecomputeTheRotorOnly) {
    allocate_model(1);
    auto& op1 = model_data::substructure(1).opstate(1);
    EXPECT_FALSE(op1.derivatives_pending);
    // Change a frame of every substructure; only substructure 3's derivatives follow.
    auto& e12 = element(1, 1, 2, 1);
    auto& e32 = element(3, 2, 2, 1);
    const kine_derivative_type before1 = e12.first_derivative(1);
    const kine_derivative_type before3 = e32.first_derivative(e32.first_derivative.lbound(1));
    element(1, 1, 1, 1).rotation_rel = misc_mat_fcn_mod::rot3_matrix(1.0);
    element(3, 1, 1, 1).rotation_rel = misc_mat_fcn_mod::rot3_matrix(1.0);
    model_kinematics_mod::element_position_rotation(1);
    model_kinematics_mod::element_position_rotation_derivatives(1);
    EXPECT_EQ(e12.first_derivative(1).rotation, before1.rotation);
    EXPECT_NE(e32.first_derivative(e32.first_derivative.lbound(1)).rotation, before3.rotation);
    // The flags of substructures 2 and 3 are neither read nor cleared.
    EXPECT_TRUE(model_data::substructure(3).opstate(1).derivatives_pending);
}

TEST(ElementDerivatives, PairsBelowTheFirstDofReadAsZero) {
    // Substructure 3 from DOF 25, its element with last upstream DOF 31.
    test_support::build_analysis_model({{{0, 4, 1.0}}, {}, {{1, 1, 1.0}, {0, 1, 1.0}}}, 0);
    system_data::ndofs = model_data::ndofs_global;
    model_translator_mod::deallocate_matrices();
    system_data::opstate_mat.allocate(bnd{0, 0});
    model_kinematics_mod::element_position_rotation(0);
    model_translator_mod::allocate_matrices();
    const auto& ek = element(3, 2, 1);
    ASSERT_EQ(ek.first_derivative.lbound(1), 25);
    ASSERT_EQ(ek.first_derivative.ubound(1), 31);
    using model_kinematics_mod::element_second_derivative;
    // A DOF of substructure 1 moves the rotor's base, not the element in it:
    // in either order, with a DOF of the rotor or of its own substructure.
    for (int k : {25, 26, 31}) {
        EXPECT_TRUE(is_zero(element_second_derivative(3, 0, ek, 24, k))) << k;
        EXPECT_TRUE(is_zero(element_second_derivative(3, 0, ek, k, 1))) << k;
    }
    EXPECT_TRUE(is_zero(element_second_derivative(3, 0, ek, 1, 24)));
    // The rotor bearing (25) twice: the axis matrix squared on the first
    // derivative, A (A T) with A the cross-product matrix of the axis.
    const kine_derivative_type d = element_second_derivative(3, 0, ek, 25, 25);
    EXPECT_FALSE(is_zero(d));
    const auto& f = ek.first_derivative(25);
    const mat33 a = utils::matmul(f.rotation, utils::transpose(ek.rotation));
    const mat33 expected = utils::matmul(a, f.rotation);
    for (int j = 1; j <= 3; ++j)
        for (int i = 1; i <= 3; ++i) EXPECT_NEAR(d.rotation(i, j), expected(i, j), 1e-14) << i << j;
}

TEST(ElementDerivatives, EachPointKeepsItsOwnAxes) {
    // The second derivatives of a point are formed with the DOF axes of that
    // point: computing another, differently turned point changes none of them.
    allocate_model(1);
    const element_ref el{3, 2, 3};
    const auto& sub = model_data::substructure(el.s);
    const int f = sub.idof_first;
    const int m = model_kinematics_mod::last_upstream_dof(sub, el.b, el.e);
    using model_kinematics_mod::element_second_derivative;
    const auto pairs = [&] {
        std::vector<kine_derivative_type> v;
        for (int k = f; k <= m; ++k)
            for (int l = f; l <= k; ++l) v.push_back(element_second_derivative(el.s, 0, element(el.s, el.b, el.e, 0), l, k));
        return v;
    };
    const auto before = pairs();
    element(3, 1, 1, 1).rotation_rel = misc_mat_fcn_mod::rot3_matrix(1.0);
    model_kinematics_mod::element_position_rotation(1);
    model_kinematics_mod::element_position_rotation_derivatives(1);
    const auto after = pairs();
    ASSERT_EQ(before.size(), after.size());
    for (std::size_t p = 0; p < before.size(); ++p) {
        EXPECT_EQ(before[p].rotation, after[p].rotation) << p;
        EXPECT_EQ(before[p].position, after[p].position) << p;
    }
    // ... while the turned point's own pairs differ.
    int differ = 0;
    for (int k = f; k <= m; ++k) {
        const auto d0 = element_second_derivative(el.s, 0, element(el.s, el.b, el.e, 0), f, k);
        const auto d1 = element_second_derivative(el.s, 1, element(el.s, el.b, el.e, 1), f, k);
        if (!(d0.rotation == d1.rotation)) ++differ;
    }
    EXPECT_GT(differ, 0);
}

TEST(ElementDerivatives, TimingLine) {
    EXPECT_EQ(model_kinematics_mod::derivative_timing_line(12.5),
              "Time used in routine element_position_rotation_derivatives:    12.50000 ms");
    EXPECT_EQ(model_kinematics_mod::derivative_timing_line(1.0e9),
              "Time used in routine element_position_rotation_derivatives:************ ms");
    allocate_model();
    test_support::scratch_dir dir;
    test_support::captured_log log(dir);
    const int saved = system_data::verbose;
    for (int v : {0, 1, 2, 3, 4}) {
        system_data::verbose = v;
        model_kinematics_mod::element_position_rotation_derivatives(0);
    }
    system_data::verbose = saved;
    EXPECT_EQ(log.count("Time used in routine element_position_rotation_derivatives:"), 2);
    for (const auto& line : log.lines()) EXPECT_EQ(line.substr(line.size() - 3), " ms");
}

// Base of substructure 2 and 3 in the analysis frame at the reference state.
kine_derivative_type base(int s) {
    const auto& subs = model_data::substructure;
    const auto carried = [&](int c) {
        const auto& sub = subs(c);
        const auto& bd = sub.body_data(sub.nbodies);
        const auto& ek = sub.opstate(0).body_kine(sub.nbodies).element_kine(bd.nelem);
        const vec3 v{0.0, 0.0, bd.element_data(bd.nelem).length + ek.elongation()};
        const vec3 tv = utils::matmul(ek.rotation, v);
        return vec3{tv(1) + ek.position(1), tv(2) + ek.position(2), tv(3) + ek.position(3)};
    };
    kine_derivative_type r;
    const mat33& m1 = subs(1).rotation;
    const vec3 x2 = utils::matmul(m1, carried(1));
    r.rotation = utils::matmul(m1, subs(2).rotation);
    r.position = x2;
    if (s == 3) {
        const mat33 m12 = utils::matmul(m1, subs(2).rotation);
        const vec3 x3 = utils::matmul(m12, carried(2));
        r.rotation = utils::matmul(m12, subs(3).rotation);
        for (int i = 1; i <= 3; ++i) r.position(i) = x2(i) + x3(i);
    }
    return r;
}

bool end_translation_of_substructure1(int q) {
    const auto& s1 = model_data::substructure(1);
    return q >= s1.idof_last - 5 && q <= s1.idof_last - 3;
}

TEST(SubstructureDerivatives, FirstAndSecondDerivativesMatchCentralDifferences) {
    allocate_model();
    auto& subs = model_data::substructure;
    for (int s = 2; s <= 3; ++s) {
        const int last = subs(s - 1).idof_last;
        for (int i = subs(1).idof_first; i <= last; ++i) {
            const std::string what = "base " + std::to_string(s) + " dof " + std::to_string(i);
            if (dof_applicable(i)) expect_near(subs(s).first_derivative(i), central(i, [&] { return base(s); }), what);
            for (int j = subs(1).idof_first; j <= i; ++j) {
                const std::string pair = what + " pair " + std::to_string(j);
                const kine_derivative_type sd = subs(s).second_derivative(ij2k(j, i));
                if (end_translation_of_substructure1(i) || end_translation_of_substructure1(j)) {
                    // The carrying end node's translations have no pair terms.
                    EXPECT_TRUE(is_zero(sd)) << pair;
                    continue;
                }
                check_pair(
                    j, i, sd, [&] { return base(s); },
                    [&](int q) { return subs(s).first_derivative(q); },
                    pair);
            }
        }
    }
}

TEST(SubstructureDerivatives, WorkedRanges) {
    // F1 1, L1 12, F2 13, L2 24.
    test_support::build_analysis_model({{{0, 2, 1.0}}, {{0, 2, 1.0}}, {{1, 1, 1.0}}}, 0);
    system_data::ndofs = model_data::ndofs_global;
    model_translator_mod::deallocate_matrices();
    system_data::opstate_mat.allocate(bnd{0, 0});
    model_kinematics_mod::element_position_rotation(0);
    model_translator_mod::allocate_matrices();
    const auto& s2 = model_data::substructure(2);
    const auto& s3 = model_data::substructure(3);
    EXPECT_EQ(s2.first_derivative.lbound(1), 1);
    EXPECT_EQ(s2.first_derivative.ubound(1), 12);
    EXPECT_EQ(s2.second_derivative.ubound(1), 78);
    EXPECT_EQ(s3.first_derivative.ubound(1), 24);
    EXPECT_EQ(s3.second_derivative.ubound(1), 300);
    EXPECT_EQ(ij2k(3, 10), 48);
    EXPECT_EQ(ij2k(10, 3), 48);
    // Translation 7 of substructure 1's end node along its axis 1: no turn,
    // and the end node's frame column as motion; its pairs are zero.
    const auto& fd7 = s2.first_derivative(7);
    EXPECT_EQ(fd7.position(1), 1.0);
    EXPECT_TRUE(is_zero(kine_derivative_type{fd7.rotation, vec3{}}));
    for (int j = 1; j <= 7; ++j) EXPECT_TRUE(is_zero(s2.second_derivative(ij2k(j, 7))));
    // Rotation 10 of that node: no motion of the base point.
    EXPECT_EQ(s2.first_derivative(10).position, vec3{});
    // Two rotations of substructure 2's end node about the same axis (j = i):
    // M1 M2 T2 A_c A_c S3.
    const auto& sd = s3.second_derivative(ij2k(24, 24));
    EXPECT_NEAR(sd.rotation(1, 1), -1.0, 1e-15);
    EXPECT_NEAR(sd.rotation(2, 2), -1.0, 1e-15);
    EXPECT_NEAR(sd.rotation(3, 3), 0.0, 1e-15);
}

}  // namespace
