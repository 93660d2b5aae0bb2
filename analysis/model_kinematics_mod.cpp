#include "model_kinematics_mod.h"

#include <cmath>

#include "COMMON_LIB/constants.h"
#include "COMMON_LIB/model_data.h"
#include "COMMON_LIB/quenmarglobals.h"
#include "model/modules/utils.h"
#include "utils/io/logging.h"

namespace model_kinematics_mod {

void element_position_rotation(int iop) {
    auto& subs = model_data::substructure;
    mat33 unitmat = constants::i_3;
    // The last element passed gives the blade tip.
    const element_kine_type* last_ek = nullptr;
    double last_length = 0.0;
    for (int s = 1; s <= 3; ++s) {
        auto& sub = subs(s);
        vec3 rvec;
        sub.rotation = utils::matmul(unitmat, sub.unit_vectors);
        unitmat = constants::i_3;
        auto& op = sub.opstate(iop);
        for (int b = 1; b <= sub.nbodies; ++b) {
            auto& bk = op.body_kine(b);
            const auto& bd = sub.body_data(b);
            bk.position_sub = rvec;
            bk.rotation_sub = utils::matmul(unitmat, bk.rotation);
            unitmat = bk.rotation_sub;
            for (int i = 1; i <= bd.nelem; ++i) {
                auto& ek = bk.element_kine(i);
                ek.position = rvec;
                ek.rotation = utils::matmul(unitmat, ek.rotation_rel);
                unitmat = ek.rotation;
                // The element runs along its axis 3 over its length plus elongation.
                const double l = bd.element_data(i).length + ek.steady_dofs(1);
                const vec3 v{0.0, 0.0, l};
                const vec3 dv = utils::matmul(unitmat, v);
                for (int k = 1; k <= 3; ++k) rvec(k) = rvec(k) + dv(k);
                last_ek = &ek;
                last_length = l;
            }
        }
    }
    if (last_ek == nullptr) return;
    vec3 tip;
    for (int k = 1; k <= 3; ++k) tip(k) = last_ek->position(k) + last_ek->rotation(k, 3) * last_length;
    auto& op3 = subs(3).opstate(iop);
    op3.rotor_radius = std::sqrt(tip(1) * tip(1) + tip(3) * tip(3));
    op3.tip_position = tip;
}

void element_position_rotation_derivatives(int) {
    quenmarglobals::not_available("model_kinematics_mod::element_position_rotation_derivatives");
}

void substructure_position_rotation_derivatives() {
    quenmarglobals::not_available("model_kinematics_mod::substructure_position_rotation_derivatives");
}

void chord_position_rotation(int iop) {
    auto& sub = model_data::substructure(3);
    const int b = sub.nbodies;
    const auto& aero = sub.body_aero_data(b);
    auto& op = sub.opstate(iop);
    for (int i = 1; i <= aero.naerosections; ++i) {
        const auto& ek = op.body_kine(b).element_kine(aero.aerosec_data(i).ielem);
        auto& st = op.body_aero_state(b).aerosec_state(i);
        const vec3 p = utils::matmul(ek.rotation, st.position_elem);
        for (int k = 1; k <= 3; ++k) st.position(k) = p(k) + ek.position(k);
        st.rotation = utils::matmul(ek.rotation, st.rotation_elem);
    }
}

void create_linear_body_motion_matrix(int, int, int) {
    logging::log_info_c("Linear motion matrices of the bodies are not available in this build.");
    quenmarglobals::error_flag = true;
}

void create_linear_substructure_motion_matrix(int, int) {
    logging::log_info_c("Linear motion matrices of the substructures are not available in this build.");
    quenmarglobals::error_flag = true;
}

}  // namespace model_kinematics_mod
