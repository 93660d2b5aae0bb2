// Small analysis models built in memory for the tests of the analysis library:
// three substructures of bodies with bearings and straight elements along
// axis 3, every relative rotation the identity, DOFs numbered bearing first,
// then six per element, substructure after substructure.
#pragma once

#include <vector>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"

namespace test_support {

// Turns short body descriptions into the global model_data state that analysis tests read. One
// pass over substructures, bodies, bearings and elements advances a single DOF counter, which
// supplies the global indices and the first and last DOF of each body and substructure. A
// descriptor is stored at each count, and these become the global DOF table once the total is
// known. Each call replaces the substructures and table of the previous one.
struct body_shape {
    int nbear = 0;
    int nelem = 0;
    double elem_length = 1.0;
};

// Builds model_data::substructure from the bodies of the three substructures,
// with operational states 0..nopstate (model_data::nopstate is set) and
// model_data::global_dof_data.
inline void build_analysis_model(const std::vector<std::vector<body_shape>>& subs, int nopstate = 0) {
    model_data::nopstate = nopstate;
    // Dropping the old array first gives fresh substructures, which the += totals further down
    // rely on.
    model_data::substructure.deallocate();
    model_data::substructure.allocate(3);
    int n = 0;
    std::vector<global_dof_type> dofs;
    // subs must hold at least three entries, as it is indexed unchecked; an empty entry gives a
    // substructure without bodies.
    for (int s = 1; s <= 3; ++s) {
        auto& sub = model_data::substructure(s);
        const auto& bodies = subs[s - 1];
        sub.nbodies = static_cast<int>(bodies.size());
        sub.unit_vectors = constants::i_3;
        sub.body_data.allocate(sub.nbodies);
        sub.opstate.allocate(bnd{0, nopstate});
        for (int iop = 0; iop <= nopstate; ++iop) sub.opstate(iop).body_kine.allocate(sub.nbodies);
        sub.idof_first = n + 1;
        for (int b = 1; b <= sub.nbodies; ++b) {
            const auto& shape = bodies[b - 1];
            auto& body = sub.body_data(b);
            body.nbear = shape.nbear;
            body.nelem = shape.nelem;
            // One bearing and two elements give 1 + 6 * 2 = 13 DOFs, but 1 + 3 * 2 = 7 in nphis.
            body.ndofs = shape.nbear + 6 * shape.nelem;
            body.nphis = shape.nbear + 3 * shape.nelem;
            body.rotation = constants::i_3;
            body.idof_first = n + 1;
            body.bear_data.allocate(shape.nbear);
            for (int k = 1; k <= shape.nbear; ++k) {
                body.bear_data(k).idof_global = ++n;
                body.bear_data(k).axis = 3;
                // Every ++n is paired with one push_back, so DOF n is described by dofs[n - 1];
                // element 0 marks a bearing.
                dofs.push_back({1, s, b, 0, 3, 1});
            }
            body.element_data.allocate(shape.nelem);
            double s_end = 0.0;
            for (int e = 1; e <= shape.nelem; ++e) {
                auto& ed = body.element_data(e);
                ed.length = shape.elem_length;
                // Running sum along the body: three elements of length 2 end at 2, 4 and 6.
                s_end += shape.elem_length;
                ed.s_end = s_end;
                ed.rotation_rel = constants::i_3;
                ed.idof_global.allocate(6);
                for (int k = 1; k <= 6; ++k) {
                    ed.idof_global(k) = ++n;
                    // The first three DOFs get kind 2 and the last three kind 3, each with
                    // components 1 to 3; k = 5 gives kind 3, component 2.
                    dofs.push_back({k <= 3 ? 2 : 3, s, b, e, k <= 3 ? k : k - 3, 1});
                }
            }
            // A body without DOFs ends with idof_last one below idof_first.
            body.idof_last = n;
            sub.nbear += shape.nbear;
            sub.nnodes += shape.nelem;
            sub.ndofs += body.ndofs;
            for (int iop = 0; iop <= nopstate; ++iop) {
                auto& bk = sub.opstate(iop).body_kine(b);
                bk.rotation = constants::i_3;
                bk.element_kine.allocate(shape.nelem);
                for (int e = 1; e <= shape.nelem; ++e) {
                    auto& ek = bk.element_kine(e);
                    ek.rotation_rel = constants::i_3;
                    // Sets only the diagonals of the three matrices.
                    for (int k = 1; k <= 3; ++k) ek.defl_rotations(k, k, 1) = ek.defl_rotations(k, k, 2) =
                        ek.defl_rotations(k, k, 3) = 1.0;
                }
            }
        }
        sub.idof_last = n;
    }
    model_data::ndofs_global = n;
    model_data::global_dof_data.deallocate();
    model_data::global_dof_data.allocate(n);
    for (int k = 1; k <= n; ++k) model_data::global_dof_data(k) = dofs[k - 1];
}

}  // namespace test_support
