// A small bent analysis model and the finite-difference motions of its
// degrees of freedom, for the tests of the kinematic derivatives: each DOF is
// applied to the relative rotations and elongations that the forward
// kinematics reads, so that central differences of its positions and
// rotations give the derivatives independently of their closed forms.
#pragma once

#include <cmath>

#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/system_data.h"
#include "analysis/misc_mat_fcn_mod.h"
#include "analysis/model_kinematics_mod.h"
#include "analysis/model_translator_mod.h"
#include "tests/support/analysis_model.h"
#include "tests/support/rotation_reference.h"

namespace test_support {

// Elementary rotation about axis c.
inline mat33 elementary_rotation(int c, double a) {
    vec3 x;
    x(c) = a;
    return misc_mat_fcn_mod::t_matrix(x);
}

// Two bodies in substructure 1 (the first with a bearing), a shaft with a
// bearing, a hub and a blade with bearings; every relative rotation bent,
// lengths and elongations all different, states 0..nopstate alike.
inline void build_bent_model(int nopstate = 0) {
    build_analysis_model({{{1, 2, 1.5}, {0, 2, 2.0}}, {{1, 2, 1.2}}, {{1, 1, 0.8}, {1, 3, 2.5}}}, nopstate);
    int n = 0;
    for (int s = 1; s <= 3; ++s) {
        auto& sub = model_data::substructure(s);
        sub.unit_vectors = misc_mat_fcn_mod::t_matrix(vec3{0.1 * s, -0.3, 0.2 * s});
        for (int b = 1; b <= sub.nbodies; ++b) {
            auto& bd = sub.body_data(b);
            for (int e = 1; e <= bd.nelem; ++e) bd.element_data(e).length += 0.1 * e;
            for (int iop = 0; iop <= nopstate; ++iop) {
                auto& bk = sub.opstate(iop).body_kine(b);
                bk.rotation = misc_mat_fcn_mod::t_matrix(vec3{0.3 * b, 0.2 - 0.1 * s, -0.4});
                for (int e = 1; e <= bd.nelem; ++e) {
                    ++n;
                    auto& ek = bk.element_kine(e);
                    ek.rotation_rel = misc_mat_fcn_mod::t_matrix(vec3{0.05 * (n % 5), -0.07 * (n % 3), 0.11 * n});
                    ek.elongation() = 0.01 * n;
                }
            }
        }
    }
}

// The bent model with its analysis matrices allocated and its derivatives
// computed, as the translation leaves it.
inline void allocate_bent_model(int nopstate = 0) {
    build_bent_model(nopstate);
    system_data::ndofs = model_data::ndofs_global;
    model_translator_mod::deallocate_matrices();
    system_data::opstate_mat.allocate(bnd{0, nopstate});
    for (int iop = 0; iop <= nopstate; ++iop) model_kinematics_mod::element_position_rotation(iop);
    model_translator_mod::allocate_matrices();
}

// Whether DOF q can be applied to the forward kinematics (a translation of
// an end node across its element cannot: the chain only lengthens).
inline bool dof_applicable(int q) {
    const auto& g = model_data::global_dof_data(q);
    return g.dof_type != 2 || g.idir == 3;
}

// Applies amount a of DOF q at state iop to the relative rotations and
// elongations (the DOF must be applicable).
inline void apply_dof(int q, double a, int iop) {
    const auto& g = model_data::global_dof_data(q);
    auto& sub = model_data::substructure(g.isub);
    auto& bk = sub.opstate(iop).body_kine(g.ibody);
    if (g.dof_type == 1) {
        bk.rotation = mul(bk.rotation, elementary_rotation(g.idir, a));
    } else if (g.dof_type == 2) {
        bk.element_kine(g.ielem).elongation() += a;
    } else {
        // Everything after the end node turns about the element's axis there.
        const mat33 r = elementary_rotation(g.idir, a);
        if (g.ielem < sub.body_data(g.ibody).nelem) {
            auto& next = bk.element_kine(g.ielem + 1);
            next.rotation_rel = mul(r, next.rotation_rel);
        } else if (g.ibody < sub.nbodies) {
            auto& nb = sub.opstate(iop).body_kine(g.ibody + 1);
            nb.rotation = mul(r, nb.rotation);
        } else if (g.isub < 3) {
            auto& ns = model_data::substructure(g.isub + 1);
            ns.unit_vectors = mul(r, ns.unit_vectors);
        }
    }
}

// Applies the amounts a1 of DOF q1 and a2 of DOF q2 at state iop. Two
// rotations of one end node turn it as one node rotation R1 R2 R3 of their
// angles (the rotation with the lower DOF number the outer one).
inline void apply_dofs(int q1, double a1, int q2, double a2, int iop) {
    const auto& g1 = model_data::global_dof_data(q1);
    const auto& g2 = model_data::global_dof_data(q2);
    const bool same_node = q1 != q2 && g1.dof_type == 3 && g2.dof_type == 3 && g1.isub == g2.isub &&
                           g1.ibody == g2.ibody && g1.ielem == g2.ielem;
    if (!same_node) {
        apply_dof(q1, a1, iop);
        apply_dof(q2, a2, iop);
        return;
    }
    // The node's rotation as a whole, put in place by a DOF of that node.
    vec3 theta;
    theta(g1.idir) += a1;
    theta(g2.idir) += a2;
    const mat33 r = misc_mat_fcn_mod::t_matrix(theta);
    auto& sub = model_data::substructure(g1.isub);
    auto& bk = sub.opstate(iop).body_kine(g1.ibody);
    if (g1.ielem < sub.body_data(g1.ibody).nelem) {
        auto& next = bk.element_kine(g1.ielem + 1);
        next.rotation_rel = mul(r, next.rotation_rel);
    } else if (g1.ibody < sub.nbodies) {
        auto& nb = sub.opstate(iop).body_kine(g1.ibody + 1);
        nb.rotation = mul(r, nb.rotation);
    } else if (g1.isub < 3) {
        auto& ns = model_data::substructure(g1.isub + 1);
        ns.unit_vectors = mul(r, ns.unit_vectors);
    }
}

}  // namespace test_support
